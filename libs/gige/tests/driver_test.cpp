// The user-space driver behind the library, fed by our GVSP sender on
// loopback: what reaches the stream callback for whole, reordered,
// repeated, lossy, oversized and foreign images.
#include "GvspSender.h"
#include "PellagoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <random>
#include <regex>

using namespace pellagotest;

namespace {

struct Got {
    int32_t type;
    uint32_t blockId;
    bool exact;
    bool hasData;
    uint32_t size;
    uint32_t lostFrames;
    uint32_t resent;
    int mark = -1;           // of the send the image is whole of (markSends)
    uint64_t timestamp = 0;
};

// What a host sees: frames checked against the pattern in the callback.
struct Frames {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Got> got;
    std::vector<Got> starts;                // start-of-transfer signals
    std::vector<size_t> framesBeforeStart;  // frames delivered before each
    uint32_t width = 0, height = 0;
    bool marked = false;  // images carry the mark of their send

    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* self = static_cast<Frames*>(context);
        if (s->type == OrvGigETL_SIGNAL_START_OF_TRANSFER) {
            const auto* r = static_cast<const ImageRecord*>(s->data);
            std::lock_guard<std::mutex> hold(self->lock);
            self->starts.push_back({s->type, r->blockId, false, r->frameData != nullptr, r->frameSize, 0, 0});
            self->framesBeforeStart.push_back(self->got.size());
            return 0;
        }
        if (s->type != OrvGigETL_SIGNAL_FRAME_COMPLETED && s->type != OrvGigETL_SIGNAL_FRAME_ABANDONED)
            return 0;
        const auto* r = static_cast<const ImageRecord*>(s->data);
        const auto* data = static_cast<const uint8_t*>(r->frameData);
        const bool whole = data && r->frameSize == self->width * self->height;
        const auto id = static_cast<uint16_t>(r->blockId);
        const int mark = whole && self->marked ? gvsp::markOf(data, self->width, self->height, id) : -1;
        const bool exact = self->marked ? mark >= 0 : whole && gvsp::isPattern(data, self->width, self->height, id);
        std::lock_guard<std::mutex> hold(self->lock);
        self->got.push_back({s->type, r->blockId, exact, r->frameData != nullptr, r->frameSize, r->lostFrames,
                             r->resentPackets, mark, r->cameraTimestamp});
        self->changed.notify_all();
        return 0;
    }
    std::vector<Got> waitFor(size_t count, int ms = 5000)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return got.size() >= count; });
        return got;
    }
};

class Driver : public ::testing::Test {
protected:
    void start(const gvsp::Sender::Options& options, int32_t bufferSize = -1, int32_t bufferCount = 4,
               int32_t driverParameter = 0)
    {
        sender = std::make_unique<gvsp::Sender>(options);
        frames.width = options.width;
        frames.height = options.height;
        frames.marked = options.markSends;
        ASSERT_EQ(openCamera(&camera, kLoopback, sender->controlPort()), 0);
        ASSERT_EQ(registerMessageCallback(camera, 4, nullptr, &LineSink::callback, &sink), 0);
        const uint32_t host = kLoopback;
        uint16_t port = 0;
        ASSERT_EQ(addStream(camera, &stream, &host, &port, bufferSize < 0 ? int32_t(sender->imageBytes()) : bufferSize,
                            bufferCount, int32_t(options.packetSize), driverParameter, &Frames::callback, &frames),
                  0);
        sender->setDestination(port);
        streamPort = port;
    }
    void TearDown() override { stop(); }
    // Closes the stream and the camera, so that a case can start anew.
    void stop()
    {
        if (stream) {
            EXPECT_EQ(closeStream(stream), 0);
        }
        if (camera) {
            EXPECT_EQ(closeCamera(camera), 0);
        }
        stream = camera = nullptr;
        frames.got.clear();
    }
    size_t linesWith(const std::string& text)
    {
        const std::vector<std::string> lines = sink.take();
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    // A loaded machine may stall the sender mid-image or keep its resend
    // thread waiting: the driver takes a silent tail as lost, and asks
    // again, only after 200 ms.
    static gigefilter::DriverOptions loadedMachineOptions()
    {
        gigefilter::DriverOptions options;
        options.resendRetryMs = 200;
        options.tailWaitMs = 200;
        return options;
    }
    DriverPathScope driver{[] { return gigefilter::makeUserSpaceDriver(loadedMachineOptions()); }};
    // The test's thread is the camera: its images and the pauses between
    // them keep their pace on a loaded machine.
    gvsp::Unheld cameraPace;
    std::unique_ptr<gvsp::Sender> sender;
    void* camera = nullptr;
    void* stream = nullptr;
    uint16_t streamPort = 0;
    Frames frames;
    LineSink sink;
};

struct ImageCase {
    const char* name;
    bool honourResend;
    std::function<void(gvsp::Sender&, uint16_t)> send;
    int32_t type;
    bool resendExpected;
};

}  // namespace

TEST_F(Driver, ImagesReorderedRepeatedOrLostArriveWholeOrAreAbandoned)
{
    const uint16_t id = 5;
    const std::vector<ImageCase> cases = {
        {"in order", true, [](gvsp::Sender& s, uint16_t b) { s.sendImage(b); }, 1, false},
        {"reordered", true,
         [](gvsp::Sender& s, uint16_t b) {
             s.send(s.packet(b, 0));
             s.send(s.packet(b, 2));
             s.send(s.packet(b, 1));
             s.sendImage(b, [](uint32_t i) { return i < 3; });
         },
         1, false},
        {"repeated", true,
         [](gvsp::Sender& s, uint16_t b) {
             s.sendImage(b, [](uint32_t i) { return i >= 5; });
             s.send(s.packet(b, 3));
             s.sendImage(b, [](uint32_t i) { return i < 5; });
             s.send(s.packet(b, 3));
         },
         1, false},
        {"lost payload", true, [](gvsp::Sender& s, uint16_t b) { s.sendImage(b, [](uint32_t i) { return i == 3; }); },
         1, true},
        {"lost leader", true, [](gvsp::Sender& s, uint16_t b) { s.sendImage(b, [](uint32_t i) { return i == 0; }); },
         1, true},
        {"lost trailer", true,
         [](gvsp::Sender& s, uint16_t b) { s.sendImage(b, [&s](uint32_t i) { return i == s.dataPackets() + 1; }); },
         1, true},
        {"lost payload, no resend", false,
         [](gvsp::Sender& s, uint16_t b) { s.sendImage(b, [](uint32_t i) { return i == 3; }); }, 2, true},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        gvsp::Sender::Options o;
        o.honourResend = c.honourResend;
        start(o);
        sink.take();
        c.send(*sender, id);
        const auto got = frames.waitFor(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, c.type);
        EXPECT_EQ(got[0].blockId, id);
        EXPECT_EQ(got[0].exact, c.type == 1);
        EXPECT_EQ(got[0].lostFrames, c.type == 1 ? 0u : 1u);
        EXPECT_EQ(sender->resendRequests() > 0, c.resendExpected);
        if (c.type == 1) {
            EXPECT_EQ(got[0].resent > 0, c.resendExpected);
        }
        if (!c.honourResend) {
            EXPECT_EQ(sender->resendRequests(), 3u);  // three requests, then given up
        }
        EXPECT_EQ(linesWith("ResendPacket for BlockID: 5") > 0, c.resendExpected);
        stop();
    }
}

// Every 20th image has one packet, a data packet or its leader, come right
// after its trailer, as the network may reorder them: each image arrives
// whole, nothing is asked for and nothing counts as lost, whatever the
// camera stamps.
TEST_F(Driver, PacketsAfterTheTrailerCompleteTheirImages)
{
    for (const auto stamps : {gvsp::Sender::Options::Stamps::Each, gvsp::Sender::Options::Stamps::None}) {
        for (const uint32_t moved : {2u, 0u}) {
            SCOPED_TRACE(std::string(stamps == gvsp::Sender::Options::Stamps::Each ? "stamped" : "unstamped")
                         + (moved == 0 ? ", leader" : ", data packet") + " after the trailer");
            gvsp::Sender::Options o;
            o.stamps = stamps;
            start(o, -1, 16);
            for (uint16_t id = 1; id <= 50; ++id) {
                if (id % 20 != 0) {
                    sender->sendImage(id);
                    continue;
                }
                sender->sendImage(id, [moved](uint32_t i) { return i == moved; });
                sender->send(sender->packet(id, moved));
            }
            const auto got = frames.waitFor(50);
            ASSERT_EQ(got.size(), 50u);
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].blockId, i + 1);
                EXPECT_EQ(got[i].type, OrvGigETL_SIGNAL_FRAME_COMPLETED) << got[i].blockId;
                EXPECT_TRUE(got[i].exact) << got[i].blockId;
                EXPECT_EQ(got[i].lostFrames, 0u) << got[i].blockId;
            }
            EXPECT_EQ(sender->resendRequests(), 0u);
            stop();
        }
    }
}

TEST_F(Driver, ImageLargerThanItsBufferIsAbandonedUnwritten)
{
    gvsp::Sender::Options o;
    start(o, int32_t(o.width * o.height) - 100);
    sender->sendImage(7);
    sender->sendImage(8);
    const auto got = frames.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    for (const Got& g : got) {
        EXPECT_EQ(g.type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
        EXPECT_LE(g.size, o.width * o.height - 100);
    }
}

TEST_F(Driver, FrameWithoutAFreeBufferIsAbandonedAtOnceAndOnce)
{
    gvsp::Sender::Options o;
    o.width = 1024;
    o.height = 512;  // 512 KiB: one buffer is one slot
    o.packetSize = 1500;
    o.honourResend = false;
    start(o, int32_t(o.width * o.height), 1);
    const uint32_t last = sender->dataPackets();
    // 10 loses its tail, which it asks for only once 11 begins (or 50 ms on):
    // 11 finds no buffer.
    sender->sendImage(10, [last](uint32_t i) { return i >= last; });
    sender->sendImage(11);
    // 11 is signalled as it begins, not behind 10, which gives up later;
    // nothing of 11 begins again when 10's buffer comes back.
    const auto got = frames.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].blockId, 11u);
    EXPECT_EQ(got[0].type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
    EXPECT_FALSE(got[0].hasData);
    EXPECT_EQ(got[1].blockId, 10u);
    EXPECT_EQ(got[1].type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
    // The buffer came back: the next image is whole.
    sender->sendImage(12);
    const auto after = frames.waitFor(3);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].type, OrvGigETL_SIGNAL_FRAME_COMPLETED);
    EXPECT_TRUE(after[2].exact);
    // 13 loses a packet and asks for it (after 5 ms) from a camera that
    // never answers: 14 takes its buffer, and 13 is given up, once.
    sender->sendImage(13, [](uint32_t i) { return i == 4; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sender->sendImage(14);
    const auto more = frames.waitFor(5);
    ASSERT_EQ(more.size(), 5u);
    EXPECT_EQ(more[3].blockId, 13u);
    EXPECT_EQ(more[3].type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
    EXPECT_EQ(more[4].blockId, 14u);
    EXPECT_EQ(more[4].type, OrvGigETL_SIGNAL_FRAME_COMPLETED);
    EXPECT_TRUE(more[4].exact);
    EXPECT_TRUE(frames.waitFor(6, 300).size() == 5u) << "a frame signalled twice";
}

TEST_F(Driver, PacketsFromAnotherSourceAreIgnored)
{
    gvsp::Sender::Options o;
    start(o);
    gvsp::Sender::Options foreign = o;
    foreign.sourceIp = 0x7F000002;  // 127.0.0.2
    gvsp::Sender other(foreign);
    other.setDestination(streamPort);
    other.sendImage(20);
    EXPECT_TRUE(frames.waitFor(1, 400).empty());
    sender->sendImage(21);
    const auto got = frames.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].blockId, 21u);
    EXPECT_TRUE(got[0].exact);

    // A foreign packet in the middle of an image, with its block and
    // packet id, changes nothing.
    sender->send(sender->packet(22, 0));
    sender->send(sender->packet(22, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gvsp::Bytes stray = other.packet(22, 2);
    std::fill(stray.begin() + 8, stray.end(), 0xEE);
    other.send(stray);
    sender->sendImage(22, [](uint32_t i) { return i < 2; });
    const auto next = frames.waitFor(2);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1].blockId, 22u);
    EXPECT_TRUE(next[1].exact);
}

TEST_F(Driver, StreamOfLossyImagesRecoversEveryOne)
{
    gvsp::Sender::Options o;
    o.width = 640;
    o.height = 480;
    o.packetSize = 1500;
    o.lossPerThousand = 10;
    o.bytesPerSecond = 30000000;  // slow enough for a sanitizer build
    // Frames after one that waits for a resend wait too, in their buffers:
    // one buffer per image, however long a loaded machine keeps the resends.
    const int images = 40;
    start(o, int32_t(o.width * o.height), images);
    uint16_t id = 65520;  // across the wrap: 65535 is followed by 1
    for (int i = 0; i < images; ++i, id = id == 65535 ? 1 : uint16_t(id + 1))
        sender->sendImage(id);
    const auto got = frames.waitFor(images, 20000);
    ASSERT_EQ(got.size(), size_t(images));
    EXPECT_GT(sender->packetsLost(), 0u);
    for (const Got& g : got) {
        EXPECT_EQ(g.type, OrvGigETL_SIGNAL_FRAME_COMPLETED) << g.blockId;
        EXPECT_TRUE(g.exact) << g.blockId;
        EXPECT_EQ(g.lostFrames, 0u);
    }
}

TEST_F(Driver, OversizedPacketAbandonsItsImageAndAnOversizedDatagramIsIgnored)
{
    struct Case {
        const char* name;
        size_t bytes;  // of the datagram that stands for packet 2
        int32_t type;
    };
    gvsp::Sender::Options o;
    const Case cases[] = {
        {"one byte more than a packet", 8 + (o.packetSize - 36) + 1, OrvGigETL_SIGNAL_FRAME_ABANDONED},
        {"beyond any datagram", 10000, OrvGigETL_SIGNAL_FRAME_COMPLETED},
    };
    uint16_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(o);
        // In order: the leader and packet 1, the big datagram, then every
        // other packet.
        sender->sendImage(id, [](uint32_t i) { return i >= 2; });
        gvsp::Bytes big = sender->packet(id, 2);
        big.resize(c.bytes, 0xEE);
        sender->send(big);
        for (uint32_t i = 2; i <= sender->dataPackets() + 1; ++i)
            sender->send(sender->packet(id, i));
        const auto got = frames.waitFor(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, c.type);
        EXPECT_EQ(got[0].exact, c.type == OrvGigETL_SIGNAL_FRAME_COMPLETED);
        EXPECT_EQ(frames.waitFor(2, 200).size(), 1u);  // the packets after it begin nothing
        stop();
        ++id;
    }
}

TEST_F(Driver, ImageThatFallsSilentIsAbandonedAtItsTimeOut)
{
    gvsp::Sender::Options o;
    o.honourResend = false;
    start(o, -1, 4, 100);  // the driver parameter: a time-out of 100 ms
    sender->sendImage(40, [&](uint32_t i) { return i == sender->dataPackets() + 1; });
    const auto got = frames.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
    EXPECT_EQ(got[0].blockId, 40u);
    // Before the tail counted as lost (200 ms), so nothing was asked for.
    EXPECT_EQ(sender->resendRequests(), 0u);
}

TEST_F(Driver, LeaderGivesAStartOfTransferWithTheImageSize)
{
    gvsp::Sender::Options o;
    start(o);
    sender->sendImage(50);
    const auto got = frames.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, OrvGigETL_SIGNAL_FRAME_COMPLETED);
    std::lock_guard<std::mutex> hold(frames.lock);
    ASSERT_EQ(frames.starts.size(), 1u);
    EXPECT_EQ(frames.starts[0].blockId, 50u);
    EXPECT_EQ(frames.starts[0].size, o.width * o.height);
    EXPECT_FALSE(frames.starts[0].hasData);
    EXPECT_EQ(frames.framesBeforeStart[0], 0u);
}

TEST_F(Driver, BlockIdsUsedAgainBeginNewFrames)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> before;  // sent first, then a pause
        int pauseMs;
        std::vector<uint16_t> ids;     // 50 ms apart, a frame lost taking its 50 ms too
        std::vector<uint32_t> lost;    // the count each frame of both carries
    };
    // Ids that come after the newest, or were given longer ago than the
    // frame time-out (1 s). A gap to an id used within the time-out (3 after
    // 1) at the camera's pace is frames lost, stamped or not.
    const Case cases[] = {
        {"ids come round again", {65534, 65535, 1, 2}, 50, {65533, 65534, 65535, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ids used a few frames earlier", {1, 3}, 50, {10, 15, 65535, 1, 3}, {0, 1, 7, 11, 11, 11, 12}},
        {"ids begun anew after a pause", {5, 6, 7}, 1200, {5, 6, 7}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto stamps : {gvsp::Sender::Options::Stamps::Each, gvsp::Sender::Options::Stamps::None})
    for (const Case& c : cases) {
        const bool stamped = stamps == gvsp::Sender::Options::Stamps::Each;
        SCOPED_TRACE(std::string(c.name) + (stamped ? ", stamped" : ", unstamped"));
        gvsp::Sender::Options o;
        o.stamps = stamps;
        start(o);
        std::vector<uint16_t> sent;
        for (uint16_t id : c.before) {
            sender->sendImage(id);
            sent.push_back(id);
        }
        ASSERT_EQ(frames.waitFor(sent.size()).size(), sent.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        for (uint16_t id : c.ids) {
            const uint32_t skipped = (id + 65535u - sent.back()) % 65535u - 1;
            if (id != c.ids.front() && skipped <= 8)
                std::this_thread::sleep_for(std::chrono::milliseconds(50 * skipped));
            sender->sendImage(id);
            sent.push_back(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto got = frames.waitFor(sent.size());
        ASSERT_EQ(got.size(), sent.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].blockId, sent[i]);
            EXPECT_EQ(got[i].type, OrvGigETL_SIGNAL_FRAME_COMPLETED) << sent[i];
            EXPECT_TRUE(got[i].exact) << sent[i];
            EXPECT_EQ(got[i].lostFrames, c.lost[i]) << sent[i];
        }
        // Late packets of frames just given are still ignored, and so are
        // stamped repeats.
        sender->send(sender->packet(c.ids.back(), 2));
        if (stamped)
            sender->repeatImage(c.ids[c.ids.size() - 2]);
        EXPECT_EQ(frames.waitFor(sent.size() + 1, 200).size(), sent.size());
        stop();
    }
}

namespace {

std::vector<uint16_t> idRange(uint16_t first, uint16_t last)
{
    std::vector<uint16_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        ids.push_back(static_cast<uint16_t>(id));
    return ids;
}

void expectEachOnceWhole(const std::vector<Got>& got, const std::vector<uint16_t>& sent)
{
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].blockId, sent[i]) << i;
        EXPECT_EQ(got[i].type, OrvGigETL_SIGNAL_FRAME_COMPLETED) << i;
        EXPECT_TRUE(got[i].exact) << i;
        EXPECT_EQ(got[i].lostFrames, 0u) << i;
    }
}

}  // namespace

// A camera begun anew while the stream stays open uses its ids again within
// the frame time-out (1 s): its new frames carry new leader timestamps.
TEST_F(Driver, CameraThatBeginsItsIdsAnewWithinTheTimeOutLosesNoFrame)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> before;
        int pauseMs;
        std::vector<uint16_t> after;
        int spacingMs;
    };
    const Case cases[] = {
        {"1..30, then 1..100 at once", idRange(1, 30), 0, idRange(1, 100), 10},
        {"1..30, then 1..100 after 500 ms", idRange(1, 30), 500, idRange(1, 100), 10},
        {"1..30, then 1..100, 2 ms apart", idRange(1, 30), 0, idRange(1, 100), 2},
        {"40000..40009, then 1..10", idRange(40000, 40009), 0, idRange(1, 10), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(gvsp::Sender::Options{}, -1, 16);
        std::vector<uint16_t> sent;
        for (const auto* run : {&c.before, &c.after}) {
            for (uint16_t id : *run) {
                sender->sendImage(id);
                sent.push_back(id);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.spacingMs));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        }
        expectEachOnceWhole(frames.waitFor(sent.size(), 10000), sent);
        EXPECT_EQ(frames.waitFor(sent.size() + 1, 200).size(), sent.size());
        stop();
    }
}

// Packets of frames given long after the last 64, but within the frame
// time-out (1 s), are late or repeated: they change nothing.
TEST_F(Driver, LatePacketsAndRepeatsOfFramesGivenWithinTheTimeOutChangeNothing)
{
    struct Case {
        const char* name;
        uint16_t count;  // frames 1..count, 1 ms apart
        uint16_t after;  // the stray comes after this frame
        uint16_t strayId;
        std::function<void(gvsp::Sender&)> stray;
    };
    const Case cases[] = {
        {"a data packet of a frame given 100 frames earlier", 200, 150, 50,
         [](gvsp::Sender& s) { s.send(s.packet(50, 2)); }},
        {"a leader of a frame given 100 frames earlier", 200, 150, 50,
         [](gvsp::Sender& s) { s.send(s.packet(50, 0)); }},
        {"the whole of a frame given 70 frames earlier", 120, 100, 30, [](gvsp::Sender& s) { s.repeatImage(30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(gvsp::Sender::Options{}, -1, 16);
        sink.take();
        const std::vector<uint16_t> sent = idRange(1, c.count);
        for (uint16_t id : sent) {
            sender->sendImage(id);
            if (id == c.after)
                c.stray(*sender);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        expectEachOnceWhole(frames.waitFor(sent.size(), 10000), sent);
        EXPECT_EQ(frames.waitFor(sent.size() + 1, 200).size(), sent.size());
        const std::regex resend("ResendPacket for BlockID: " + std::to_string(c.strayId) + "\\b");
        for (const std::string& line : sink.take())
            EXPECT_FALSE(std::regex_search(line, resend)) << line;
        stop();
    }
}

namespace {

using Stamps = gvsp::Sender::Options::Stamps;

const char* nameOf(Stamps stamps)
{
    switch (stamps) {
    case Stamps::Each:
        return "stamped";
    case Stamps::None:
        return "unstamped";
    case Stamps::Frozen:
        break;
    }
    return "one stamp for all";
}

// What the camera sends, step by step.
struct Step {
    enum Kind { Images, WithoutLeader, Lost, Repeat, Stray, Pause } kind;
    uint16_t first = 0, last = 0;  // ids first..last, one image each
    int ms = 0;                    // after each image; the pause
    int back = 0;                  // Repeat, Stray: that many sends of the id back from its latest
    uint32_t packet = 0;           // Stray: the packet id
};

Step images(uint16_t first, uint16_t last, int ms = 2)
{
    return {Step::Images, first, last, ms};
}
Step withoutLeader(uint16_t id)
{
    return {Step::WithoutLeader, id, id, 2};
}
Step lost(uint16_t id)
{
    return {Step::Lost, id, id, 2};
}
Step repeat(uint16_t id, int back = 0)
{
    return {Step::Repeat, id, id, 2, back};
}
Step stray(uint16_t id, uint32_t packet, int back = 0)
{
    return {Step::Stray, id, id, 2, back, packet};
}
Step pause(int ms)
{
    return {Step::Pause, 0, 0, ms};
}

std::string describe(const std::vector<Step>& steps)
{
    std::string text;
    for (const Step& s : steps) {
        const std::string id = std::to_string(s.first);
        switch (s.kind) {
        case Step::Images:
            text += id + (s.last != s.first ? ".." + std::to_string(s.last) : "");
            break;
        case Step::WithoutLeader:
            text += id + " without leader";
            break;
        case Step::Lost:
            text += id + " lost";
            break;
        case Step::Repeat:
            text += id + " repeated (" + std::to_string(s.back) + " back)";
            break;
        case Step::Stray:
            text += id + " packet " + std::to_string(s.packet) + " (" + std::to_string(s.back) + " back)";
            break;
        case Step::Pause:
            text += "pause " + std::to_string(s.ms) + " ms";
            break;
        }
        text += ", ";
    }
    return text;
}

}  // namespace

// Sends `steps` from a camera that stamps its leaders as `stamps` says, with
// resend requests unanswered, and checks what the host gets: every whole
// image sent once is delivered once, whole and of its own send, in any
// order; a whole repeat of the latest send of its id is delivered again
// only where stamps cannot tell it from a still camera's new send; strays
// begin nothing and ask for nothing; frames sent without their leader are
// abandoned, and the lost-frame count is the frames really lost.
class Sequences : public Driver {
protected:
    // The sequences are about which frame a packet belongs to, not about
    // time-outs: a resend answered late by a held-up sender is still in
    // time, and every id used again comes within the frame time-out (the
    // driver parameter of the stream, below).
    DriverPathScope patientDriver{[] {
        gigefilter::DriverOptions options = loadedMachineOptions();
        options.resendRetryMs = 1000;
        return gigefilter::makeUserSpaceDriver(options);
    }};

    void run(const std::vector<Step>& steps, Stamps stamps, bool answers)
    {
        SCOPED_TRACE(std::string(nameOf(stamps)) + (answers ? ", answering" : "") + ": " + describe(steps));
        gvsp::Sender::Options o;
        o.honourResend = answers;
        o.stamps = stamps;
        o.markSends = true;
        start(o, -1, 256, 30000);
        std::map<uint16_t, std::vector<uint32_t>> sendsOf;  // serials of each id, in order
        std::vector<std::pair<uint16_t, uint32_t>> expected;  // whole images to deliver, in order
        std::map<uint32_t, int> wholeSends;                   // per serial
        uint32_t reallyLost = 0;
        const auto sendOf = [&](const Step& s) {
            const std::vector<uint32_t>& sends = sendsOf.at(s.first);
            return sends.at(sends.size() - 1 - size_t(s.back));
        };
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Images:
                for (uint32_t id = s.first;; id = id == 65535 ? 1 : id + 1) {
                    const auto blockId = static_cast<uint16_t>(id);
                    const uint32_t serial = sender->sendImage(blockId);
                    sendsOf[blockId].push_back(serial);
                    expected.emplace_back(blockId, serial);
                    ++wholeSends[serial];
                    std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                    if (id == s.last)
                        break;
                }
                break;
            case Step::WithoutLeader: {
                const uint32_t serial = sender->sendImage(s.first, [](uint32_t i) { return i == 0; });
                sendsOf[s.first].push_back(serial);
                if (answers) {
                    expected.emplace_back(s.first, serial);  // its leader comes back
                    ++wholeSends[serial];
                } else {
                    ++reallyLost;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            }
            case Step::Lost:
                sendsOf[s.first].push_back(sender->sendImage(s.first, [](uint32_t) { return true; }));
                ++reallyLost;
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            case Step::Repeat: {
                const uint32_t serial = sendOf(s);
                sender->repeatImage(s.first, serial);
                ++wholeSends[serial];
                // Where stamps do not tell, a whole repeat is what a still
                // camera's new send looks like: delivered again.
                if (stamps != Stamps::Each)
                    expected.emplace_back(s.first, serial);
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            }
            case Step::Stray:
                sender->send(sender->packet(s.first, s.packet, sendOf(s)));
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            case Step::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            }
        }
        const size_t events = expected.size() + (answers ? 0 : std::count_if(steps.begin(), steps.end(), [](const Step& s) {
                                                     return s.kind == Step::WithoutLeader;
                                                 }));
        frames.waitFor(events, 15000);
        const auto got = frames.waitFor(events + 1, 400);
        std::vector<std::pair<uint16_t, uint32_t>> completed;
        std::map<uint32_t, int> deliveries;
        uint32_t lostCount = 0;
        for (const Got& g : got) {
            lostCount = std::max(lostCount, g.lostFrames);
            if (g.type != OrvGigETL_SIGNAL_FRAME_COMPLETED)
                continue;
            const auto id = static_cast<uint16_t>(g.blockId);
            EXPECT_TRUE(g.exact) << id << ": not one send's image";
            // The send it is whole of, by its mark; its leader must be the same send's.
            uint32_t serial = 0;
            for (uint32_t candidate : sendsOf[id])
                if (g.mark == gvsp::Sender::markOfSerial(candidate))
                    serial = candidate;
            EXPECT_NE(serial, 0u) << id << ": of no send";
            EXPECT_EQ(g.timestamp, gvsp::Sender::stampOf(stamps, serial)) << id << ": leader of another send";
            completed.emplace_back(id, serial);
            EXPECT_LE(++deliveries[serial], wholeSends[serial]) << id << ": delivered twice for one send";
        }
        // Frames are handed out as they complete: one that waited for a
        // resend may come after frames sent behind it. Each send, in the
        // order sent, is delivered as often as expected.
        const auto inSendOrder = [](std::vector<std::pair<uint16_t, uint32_t>> images) {
            std::stable_sort(images.begin(), images.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
            return images;
        };
        EXPECT_EQ(inSendOrder(completed), inSendOrder(expected));
        // Where stamps tell the camera's pace the count is the frames really
        // lost. Without them it reads the driver's times, which a loaded host
        // stretches: frames lost across the cycle's end may then look like
        // ids begun anew, and count nothing; never the reverse.
        if (stamps == Stamps::Each) {
            EXPECT_EQ(lostCount, reallyLost);
        } else {
            EXPECT_LE(lostCount, reallyLost);
        }
    }
};

// A few sequences end to end, through the socket and the library's count;
// the frame assembly itself is tested case by case on its own.
TEST_F(Sequences, RestartsAndLostLeadersEndToEnd)
{
    struct Case {
        std::vector<Step> steps;
        std::vector<bool> answering;
    };
    // Among them the first frame of a stream without its leader, begun anew
    // within the time-out by a camera that may never answer: the new run's
    // leader, coming where the old frame asked for its own, is the new
    // run's, shown by the new run's data after it.
    const std::vector<Case> cases = {
        {{images(1, 30, 10), images(1, 50, 10)}, {false, true}},
        {{withoutLeader(1), images(2, 30), images(1, 10)}, {false, true}},
        {{images(1, 30), images(1, 49), repeat(15, 1), images(50, 55)}, {false, true}},
        {{images(1, 60), images(1, 10), stray(50, 2), pause(50), images(11, 30)}, {false, true}},
        {{images(65530, 65533), lost(65534), lost(65535), lost(1), images(2, 5)}, {false, true}},
    };
    for (const Case& c : cases) {
        for (Stamps stamps : {Stamps::Each, Stamps::None}) {
            for (bool answers : c.answering) {
                run(c.steps, stamps, answers);
                stop();
            }
        }
    }
}

// Stray leaders of random ids between frames, then a pause: the frames
// arrive whole, and a stray begins a frame (abandoned, counted) only where
// its id is among those the camera sends next; the count is no more.
TEST_F(Driver, StrayLeadersOfRandomIdsBeginNoFrames)
{
    gvsp::Sender::Options o;
    o.honourResend = false;
    start(o, -1, 16);
    std::mt19937 random(55);
    const std::vector<uint16_t> before = idRange(1, 10), after = idRange(11, 20);
    for (uint16_t id : before)
        sender->sendImage(id);
    frames.waitFor(before.size(), 10000);
    size_t near = 0;  // strays among the ids that come next
    for (int i = 0; i < 256; ++i) {
        const auto id = uint16_t(1 + random() % 65535);
        near += id > 10 && id <= 10 + 64;
        sender->send(sender->packet(id, 0, uint32_t(1000 + i)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    for (uint16_t id : after)
        sender->sendImage(id);
    const size_t whole = before.size() + after.size();
    frames.waitFor(whole + near, 10000);
    const auto got = frames.waitFor(whole + near + 1, 1500);
    size_t completed = 0, abandoned = 0;
    uint32_t lost = 0;
    for (const Got& g : got) {
        completed += g.type == OrvGigETL_SIGNAL_FRAME_COMPLETED && g.exact;
        abandoned += g.type == OrvGigETL_SIGNAL_FRAME_ABANDONED;
        lost = std::max(lost, g.lostFrames);
    }
    EXPECT_EQ(completed, whole);
    EXPECT_EQ(abandoned, near);
    EXPECT_LE(lost, near);
}

// A burst of leaders of one id, each stamped anew, then whole images at
// once: one frame is abandoned, the images after it arrive whole.
TEST_F(Driver, BurstOfLeadersOfOneIdLeavesTheImagesRightAfterWhole)
{
    gvsp::Sender::Options o;
    o.honourResend = false;
    // A frame time-out far beyond the wait below: the images come right
    // after the burst, not once a frame of it timed out.
    start(o, -1, 16, 60000);
    gvsp::Bytes leader = sender->packet(7, 0);
    for (uint32_t stamp = 1; stamp <= 30000; ++stamp) {
        for (int b = 0; b < 4; ++b)
            leader[16 + b] = uint8_t(stamp >> (24 - 8 * b));  // the timestamp's low word
        sender->send(leader);
    }
    const std::vector<uint16_t> sent = idRange(8, 17);
    for (uint16_t id : sent)
        sender->sendImage(id);
    const auto got = frames.waitFor(sent.size() + 1, 10000);
    ASSERT_EQ(got.size(), sent.size() + 1);
    EXPECT_EQ(got[0].type, OrvGigETL_SIGNAL_FRAME_ABANDONED);
    EXPECT_EQ(got[0].blockId, 7u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i + 1].type, OrvGigETL_SIGNAL_FRAME_COMPLETED) << sent[i];
        EXPECT_EQ(got[i + 1].blockId, sent[i]);
        EXPECT_TRUE(got[i + 1].exact) << sent[i];
    }
    EXPECT_EQ(frames.waitFor(sent.size() + 2, 300).size(), sent.size() + 1);
}
