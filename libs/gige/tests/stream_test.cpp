/*
 * Tests the stream API by driving a stream against a scripted driver and recording everything it
 * gives back. StreamDriver answers each device request the DeviceScope routes to it and records
 * it. A wait request takes the next event a test pushed, or gives an empty reply. SignalSink keeps
 * every signal the stream delivers, and the fixture's LineSink keeps the log lines. Each test
 * builds a StreamDriver before adding a stream, so the stream's requests reach it, and pushes
 * events. It then calls drain so the stream thread has handled them all, and only then takes the
 * signals and lines it checks.
 */
#include "PellagoTestSupport.h"


#include <gtest/gtest.h>

#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <set>

using namespace pellagotest;
using Block = gigefilter::FilterRequestBlock;

namespace {

// A scripted stream driver: answers open, create, buffer info, release,
// destroy and close at once; a wait takes the next scripted event, or
// gives an empty reply after 10 ms (or blocks until closed, when asked).
class StreamDriver {
public:
    using Event = std::function<void(Block&)>;

    // Index 0 answers the first open request and index 1 every later one. The opens counter picks
    // between them, so resetting it to 0 makes the next open use index 0 again.
    uint32_t openStatuses[2] = {0, 0};  // first and later opens
    uint32_t createStatus = 0;
    // The buffer index whose info request is answered with status 9. The default of -1 matches no
    // index.
    int failingBufferInfo = -1;
    // Copied into the oldStyleCounter of every open reply.
    uint32_t oldStyleBaseline = 0;
    // When set, a wait that finds no event blocks until an event is pushed or the scope closes,
    // rather than returning an empty reply after 10 ms.
    bool blockingWait = false;

    // The scope sends every request to answer. Its close callback sets closed_ and wakes any wait,
    // which is the only way a blocking wait with no events ends.
    StreamDriver()
        : scope_([this](uint32_t code, Block& b, uint32_t* returned) { return answer(code, b, returned); },
                 [this] {
                     std::lock_guard<std::mutex> hold(lock_);
                     closed_ = true;
                     changed_.notify_all();
                 })
    {
    }

    // `callFails`: the wait request itself fails instead of answering.
    void push(Event e, uint32_t status = 0, bool callFails = false)
    {
        // Appending and notifying under the lock lets a wait already parked on changed_ take the
        // event at once.
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back({std::move(e), status, callFails});
        changed_.notify_all();
    }
    // Events pushed but not yet taken by a wait. The thread-ending tests use it to see that the
    // stream stopped asking.
    size_t pending()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_.size();
    }
    bool closed()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return closed_;
    }
    // Waits until every scripted event has been taken and handled.
    void drain()
    {
        // Returns once the queue is empty and at least one wait has found it empty since the last
        // event was taken. That wait can only be issued after the stream has finished handling the
        // last event. After 5 seconds it returns anyway, and the test's own checks then fail.
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(5), [this] { return events_.empty() && waitsAfter_ >= 1; });
    }
    // Every request the scope recorded, in the order they came.
    std::vector<ScriptedDevice::Request> requests() { return scope_.taken(); }
    std::vector<ScriptedDevice::Request> requests(uint32_t code)
    {
        std::vector<ScriptedDevice::Request> out;
        for (auto& r : scope_.taken())
            if (r.code == code)
                out.push_back(r);
        return out;
    }
    // Wraps modulo 8, as answer does for BufferInfo, so index 3 and index 11 give the same
    // address.
    uint8_t* buffer(size_t i) { return buffers_[i % 8]; }
    // Counts open requests and picks the status in openStatuses; tests may set it back to 0.
    std::atomic<int> opens{0};

private:
    // The returned bool is whether the device call itself succeeds. Every reply first gets the
    // reply marker and the full block length, so an event that wants another marker must overwrite
    // it.
    bool answer(uint32_t code, Block& b, uint32_t* returned)
    {
        b.marker = gigefilter::kReplyMarker;
        *returned = sizeof b;
        switch (code) {
        case gigefilter::kOpenChannel:
            // opens++ == 0 holds only for the first open after construction or a reset; every
            // later open reads openStatuses[1].
            b.status = openStatuses[opens++ == 0 ? 0 : 1];
            b.oldStyleCounter = oldStyleBaseline;
            return true;
        case gigefilter::kCreateBuffers:
            b.status = createStatus;
            return true;
        case gigefilter::kBufferInfo:
            // The buffer address is taken from buffers_ so tests can compare what getBufferData
            // returns with buffer(i).
            b.status = int(b.bufferIndex) == failingBufferInfo ? 9 : 0;
            b.frameData = buffers_[b.bufferIndex % 8];
            return true;
        case gigefilter::kWaitForEvent:
            return wait(b);
        default:
            // Release, destroy, close and any other code succeed with status 0.
            b.status = 0;
            return true;
        }
    }

    // One wait request. An empty wait counts toward drain and then parks. Afterwards it either
    // gives an empty reply (status 0, event type 0) or takes the front event. It applies the event
    // with the scripted status and reports the call as failed if the event asks for that.
    bool wait(Block& b)
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Only waits that find the queue empty are counted, so drain cannot end while an event is
        // still queued or being handled.
        if (events_.empty())
            ++waitsAfter_;
        changed_.notify_all();
        if (blockingWait) {
            changed_.wait(hold, [this] { return closed_ || !events_.empty(); });
        } else {
            // A non-blocking wait ends after 10 ms even with nothing pushed, so the stream thread
            // keeps coming back and drain's count rises.
            changed_.wait_for(hold, std::chrono::milliseconds(10), [this] { return !events_.empty(); });
        }
        b.status = 0;
        b.eventType = 0;
        // An empty reply succeeds until the scope has closed; after that the call fails.
        if (events_.empty())
            return !closed_;
        // Taking an event restarts the count, so drain waits for one more empty wait after this
        // event has been handled.
        waitsAfter_ = 0;
        // Copied out before pop_front, since the event runs after the element is gone.
        const Scripted next = events_.front();
        events_.pop_front();
        // The status is set before the event runs, so an event may still overwrite the marker or
        // other fields of the reply.
        b.status = next.status;
        next.event(b);
        return !next.callFails;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    struct Scripted {
        Event event;
        uint32_t status;
        bool callFails;
    };
    // Scripted events in push order; each wait takes at most one.
    std::deque<Scripted> events_;
    int waitsAfter_ = 0;
    bool closed_ = false;
    // Eight 64-byte buffers whose addresses BufferInfo replies hand out.
    uint8_t buffers_[8][64] = {};
    // Declared last, so it is built after lock_, changed_ and closed_ and destroyed before them.
    // Its close callback uses all three.
    DeviceScope scope_;
};

// What the sink keeps of one signal: fields copied during the callback, the signal's own address
// and the delivering thread. The address lets tests tell apart the records used by different
// senders.
struct Delivered {
    int32_t type;
    int32_t value;
    ImageRecord record;
    OrvGigETL_MULTICAST_MESSAGE multicast;
    uint64_t stamp;
    const OrvGigETL_SIGNAL* signal;
    std::thread::id thread;
};

struct SignalSink {
    std::mutex lock;
    std::vector<Delivered> signals;
    int32_t result = 0;

    // Copies the signal, then returns the sink's result to the stream. Types up to 3 carry an
    // ImageRecord and type 9 a multicast message.
    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* sink = static_cast<SignalSink*>(context);
        Delivered d{s->type, s->value, {}, {}, s->stamp.value, s, std::this_thread::get_id()};
        // The null check matters because not every signal of these types need carry data.
        if (s->type <= 3 && s->data)
            d.record = *static_cast<const ImageRecord*>(s->data);
        if (s->type == 9)
            d.multicast = *static_cast<const OrvGigETL_MULTICAST_MESSAGE*>(s->data);
        // Runs after the record is copied, so Delivered keeps the driver's values. The five values
        // written here are what the stream sends back in the release: the frames test expects them
        // as 11, 12, 14, 13, 15.
        if (s->type == 1) {
            auto* r = static_cast<ImageRecord*>(s->data);
            r->sequence = 11, r->offset = 12, r->cycle = 13, r->count = 14, r->fifthReleaseValue = 15;
        }
        std::lock_guard<std::mutex> hold(sink->lock);
        sink->signals.push_back(d);
        // Whatever the test sets in result becomes the callback's return value, which the stream
        // logs as Ret.
        return sink->result;
    }
    // Swapping under the lock hands over everything since the last take and leaves the sink empty.
    std::vector<Delivered> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Delivered> out;
        out.swap(signals);
        return out;
    }
};

// The threads the process runs.
size_t threadCount()
{
    // Counts entries of /proc/self/task, one per thread. The failed-add cases use it to show no
    // stream thread was left running.
    size_t n = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* e = ::readdir(dir))
        n += e->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

// 2 << 30 = 2147483648 bytes. Installed as the physical-memory function for the 1.75 GiB cases,
// where 65536 × 28672 = 1879048192 is exactly 1.75 GiB, so 28673 buffers go just past it.
uint64_t twoGiB()
{
    return 2ull << 30;
}

// 256 << 20 = 268435456 bytes. Against it 129 buffers of 1048576 fail and 128 (exactly 128 MiB)
// pass.
uint64_t quarterGiB()
{
    return 256ull << 20;
}

// Each test gets a camera opened against a ScriptedPeer on loopback, a level-7 line collector and
// a signal sink. fake gives the tests control of the time the stream reads.
class Streams : public ::testing::Test {
protected:
    // The ScriptedPeer with an empty script answers the camera's control port. The first take
    // discards the lines openCamera wrote, so tests see only their own.
    void SetUp() override
    {
        peer = std::make_unique<ScriptedPeer>(Script{});
        ASSERT_EQ(openCamera(&camera, kLoopback, peer->port()), 0);
        ASSERT_EQ(registerMessageCallback(camera, 7, nullptr, &LineSink::callback, &lines), 0);
        lines.take();
    }
    // The physical-memory function is set back to the default, so a limit installed by a
    // failed-add case cannot reach the next test.
    void TearDown() override
    {
        closeCamera(camera);
        pellago::setPhysicalMemoryFunction(nullptr);
    }
    // Adds a stream from the loopback host with 1500-byte packets, driver parameter 77 and the
    // sink as callback. source 0 means the camera's own address, as the open-request test checks;
    // the returned port is thrown away.
    int32_t add(void** stream, int32_t size = 200000, int32_t count = 4, uint32_t source = 0)
    {
        const uint32_t host = kLoopback;
        uint16_t port = 0;
        return addStreamFromIP(camera, stream, &host, &port, source, size, count, 1500, 77,
                               &SignalSink::callback, &sink);
    }
    // Takes every line collected so far, not only the matching ones. It keeps those containing
    // text with their first 18 characters removed: the 16-character time "00:00:00.000.000" and
    // its two spaces.
    std::vector<std::string> linesWith(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines.take())
            if (l.find(text) != std::string::npos)
                out.push_back(l.substr(18));
        return out;
    }

    // fake is declared before clockScope, which takes its address, so the clock exists for the
    // scope's whole life.
    FakeClock fake;
    ClockScope clockScope{&fake};
    std::unique_ptr<ScriptedPeer> peer;
    void* camera = nullptr;
    LineSink lines;
    SignalSink sink;
};


}  // namespace

namespace {

// A completed (event 1) or abandoned (event 2) frame reply. A 1000-byte frame over 500 µs gives
// the peak rate of 2.0 the frames test expects, and the completion time drives the enable check
// and the time-bounded gap count.
StreamDriver::Event frame(uint16_t id, uint32_t event = 1, int64_t completion = 0)
{
    return [=](Block& b) {
        b.eventType = event;
        b.blockId = id;
        b.frameSize = 1000;
        b.frameData = nullptr;
        b.resentPackets = 2;
        b.transferDuration = 500;  // 500 µs at the test clock
        b.completionTime = completion;
        b.eventTime = 42;
        b.cameraTimestamp = 0x100000007ull;
        b.value112 = 112;
        b.value364 = 364;
    };
}

// A start-of-transfer reply (event 3); the stream reports startBlockId.
StreamDriver::Event start(uint16_t id)
{
    return [=](Block& b) {
        b.eventType = 3;
        b.startBlockId = id;
        b.frameSize = 1000;
    };
}

}  // namespace

TEST_F(Streams, OpenRequestCarriesTheStreamByName)
{
    StreamDriver driver;
    void* stream = nullptr;
    const uint32_t host = kLoopback;
    uint16_t port = 0;
    ASSERT_EQ(addStream(camera, &stream, &host, &port, 200000, 4, 1500, 77, &SignalSink::callback, &sink), 0);
    EXPECT_NE(port, 0);
    const auto opens = driver.requests(gigefilter::kOpenChannel);
    ASSERT_EQ(opens.size(), 1u);
    const Block& b = opens[0].block;
    const auto record = pellago::findCamera(camera);
    // The version and marker identify the request layout; every request in this test carries the
    // same marker.
    EXPECT_EQ(b.version, 0x01050400u);
    EXPECT_EQ(b.marker, 0x2468u);
    EXPECT_EQ(b.cameraIp, kLoopback);
    EXPECT_EQ(b.cameraPort, peer->port());
    EXPECT_EQ(b.hostIp, kLoopback);
    EXPECT_EQ(b.controlPort, record->localPort);
    EXPECT_EQ(b.driverParameter, 77u);
    // The port goes into the first two bytes high byte first: port 0x1234 would be stored as 0x12,
    // 0x34.
    EXPECT_EQ(b.streamPort[0] << 8 | b.streamPort[1], port);
    EXPECT_EQ(b.streamPort[2] | b.streamPort[3], 0);
    EXPECT_EQ(b.sourceIpNet, htonl(kLoopback));  // source 0: the camera
    // 1500 − 36 = 1464, the payload size later used in the multicast signals.
    EXPECT_EQ(b.payloadSize, 1500u - 36);
    EXPECT_EQ(b.slotCount, 4u);
    EXPECT_EQ(b.bufferSize, 200000u);
    const uint32_t constants[5] = {2000, 4000, 8000, 13, 15};
    EXPECT_EQ(std::memcmp(b.openConstants, constants, sizeof constants), 0);
    // A non-zero instance id, then the check that every request of this stream carries the same
    // one.
    EXPECT_NE(b.instanceId, 0u);
    for (const auto& r : driver.requests())
        EXPECT_EQ(r.block.instanceId, b.instanceId);
    EXPECT_EQ(record->localIp.load(), kLoopback);

    const auto creates = driver.requests(gigefilter::kCreateBuffers);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates[0].block.scratch, nullptr);
    EXPECT_EQ(creates[0].block.slotCount, 4u);
    EXPECT_EQ(creates[0].block.bufferSize, 200000u);
    EXPECT_EQ(creates[0].block.marker, 0x2468u);
    const auto infos = driver.requests(gigefilter::kBufferInfo);
    ASSERT_EQ(infos.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        // Each of the 4 slots is asked for with request value −2 and its own index 0..3.
        EXPECT_EQ(infos[i].block.bufferInfoRequest, -2);
        EXPECT_EQ(infos[i].block.bufferIndex, i);
        EXPECT_EQ(infos[i].block.marker, 0x2468u);
    }
    // The key fields go with every request.
    for (const auto& r : driver.requests()) {
        EXPECT_EQ(r.block.sourceIpNet, htonl(kLoopback));
        EXPECT_EQ(r.block.streamPort[0] << 8 | r.block.streamPort[1], port);
        EXPECT_EQ(r.block.portField | r.block.addressField, 0u);
        EXPECT_EQ(std::memcmp(r.block.hostMac, b.hostMac, 6), 0);
    }
    // A wait sends the request marker, event type 0 and the accept flag; a
    // release the block id.
    driver.push(frame(0x4321));
    // drain returns only after the frame's release has been sent, so the release list below is
    // complete.
    driver.drain();
    const auto waits = driver.requests(gigefilter::kWaitForEvent);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits[0].block.marker, 0x2468u);
    EXPECT_EQ(waits[0].block.eventType, 0u);
    EXPECT_EQ(waits[0].block.accept, 1);
    const auto releases = driver.requests(gigefilter::kReleaseBlock);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].block.blockId, 0x4321);
    EXPECT_EQ(releases[0].block.marker, 0x2468u);
    // After disabling, one more event is pushed so at least one further wait is recorded, and that
    // wait must carry accept 0.
    enableStream(stream, false);
    driver.push([](Block&) {});
    driver.drain();
    EXPECT_EQ(driver.requests(gigefilter::kWaitForEvent).back().block.accept, 0);
    // Starting from 1 shows that a failed lookup writes nullptr, not that the value was left
    // alone.
    void* address = reinterpret_cast<void*>(1);
    EXPECT_EQ(getBufferData(stream, 3, &address), 0);
    EXPECT_EQ(address, driver.buffer(3));
    // Four slots are indices 0..3, so 4 and −1 are both outside.
    EXPECT_EQ(getBufferData(stream, 4, &address), OrvGigETL_FRAME_BUFFER_INFO_NOT_AVAILABLE);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(getBufferData(stream, -1, &address), OrvGigETL_FRAME_BUFFER_INFO_NOT_AVAILABLE);
    EXPECT_EQ(closeStream(stream), 0);
    const auto destroys = driver.requests(gigefilter::kDestroyBuffers);
    ASSERT_EQ(destroys.size(), 1u);
    // The create request carried a scratch pointer; the destroy carries none.
    EXPECT_EQ(destroys[0].block.scratch, nullptr);
    EXPECT_EQ(driver.requests(gigefilter::kCloseChannel).size(), 1u);
    // Unknown streams: nothing happens.
    EXPECT_EQ(getBufferData(stream, 0, &address), 0);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(closeStream(stream), 0);
    EXPECT_EQ(enableStream(stream, true), 0);
}

// With 4 asked, a 100000-byte buffer gets 6 slots while 200000 keeps 4, and a single 600000-byte
// slot stays 1.
TEST_F(Streams, SlotCountsForSmallBuffers)
{
    StreamDriver driver;
    pellago::StreamingChannel six(100000, 1464, 4), four(200000, 1464, 4), one(600000, 1464, 1);
    EXPECT_EQ(six.slotCount(), 6u);
    EXPECT_EQ(four.slotCount(), 4u);
    EXPECT_EQ(one.slotCount(), 1u);
}

// Each case fails an add at a different step and checks that nothing is left: no descriptor, no
// thread, and no stream that getBufferData knows. Failures at or after buffer creation must also
// have closed the channel.
TEST_F(Streams, FailedAddsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::function<void(StreamDriver&)> setup;
        int32_t size;
        int32_t count;
        int32_t result;
    };
    // Open statuses 2, 3, 14 and 9 each map to their own code. 17 on both the open and its retry
    // gives −226. A refused create, a failing buffer info or a memory limit gives −231, and a zero
    // size or count gives −229.
    const Case cases[] = {
        {"version", [](StreamDriver& d) { d.openStatuses[0] = 2; }, 200000, 4, -220},
        {"alignment", [](StreamDriver& d) { d.openStatuses[0] = 3; }, 200000, 4, -203},
        {"creation", [](StreamDriver& d) { d.openStatuses[0] = 14; }, 200000, 4, -224},
        {"other", [](StreamDriver& d) { d.openStatuses[0] = 9; }, 200000, 4, -223},
        {"pending twice", [](StreamDriver& d) { d.openStatuses[0] = d.openStatuses[1] = 17; }, 200000, 4, -226},
        {"create refused", [](StreamDriver& d) { d.createStatus = 5; }, 200000, 4, -231},
        {"buffer info", [](StreamDriver& d) { d.failingBufferInfo = 2; }, 200000, 4, -231},
        {"size 0", [](StreamDriver&) {}, 0, 4, -229},
        {"count 0", [](StreamDriver&) {}, 200000, 0, -229},
        {"over 1.75 GiB", [](StreamDriver&) { pellago::setPhysicalMemoryFunction(&twoGiB); }, 65536, 28673, -231},
        {"70000 x 65536", [](StreamDriver&) { pellago::setPhysicalMemoryFunction(&twoGiB); }, 65536, 70000, -231},
        {"over 128 MiB", [](StreamDriver&) { pellago::setPhysicalMemoryFunction(&quarterGiB); }, 1048576, 129, -231},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the driver exists, so the check after the scope also covers descriptors the
        // driver's scope opens.
        const std::set<int> before = openDescriptors();
        const size_t threadsBefore = threadCount();
        {
            // Scoped so the driver and its scope are gone before the descriptor check.
            StreamDriver driver;
            c.setup(driver);
            void* stream = nullptr;
            EXPECT_EQ(add(&stream, c.size, c.count), c.result);
            void* address = reinterpret_cast<void*>(1);
            EXPECT_EQ(getBufferData(stream, 0, &address), 0);  // not in the list
            EXPECT_EQ(address, nullptr);
            EXPECT_EQ(threadCount(), threadsBefore);
            if (c.result == -231) {
                EXPECT_FALSE(driver.requests(gigefilter::kCloseChannel).empty());
            }
        }
        // Restored before the descriptor check, and before the next case, which may install none.
        pellago::setPhysicalMemoryFunction(nullptr);
        EXPECT_EQ(openDescriptors(), before);
    }
    // Exactly at the limit passes.
    StreamDriver driver;
    // 1048576 × 128 = 134217728, exactly 128 MiB against a 256 MiB memory, the case one buffer
    // below the failing 129.
    pellago::setPhysicalMemoryFunction(&quarterGiB);
    void* stream = nullptr;
    EXPECT_EQ(add(&stream, 1048576, 128), 0);
    EXPECT_EQ(closeStream(stream), 0);
}

// A missing driver path, a host address on no adapter, null output pointers and an unknown camera
// each fail the add without opening anything.
TEST_F(Streams, WithoutDriverOrAdapterTheAddFails)
{
    const std::set<int> before = openDescriptors();
    void* stream = nullptr;
    {
        // While none lives no driver path is set, so the open fails before any request.
        DriverPathScope none(nullptr);
        EXPECT_EQ(add(&stream), OrvGigETL_OPENING_STREAMING_CHANNEL_FAILED);
    }
    {
        StreamDriver driver;
        const uint32_t nowhere = 0x0AFFFFFE;  // 10.255.255.254, on no adapter
        uint16_t port = 0;
        EXPECT_EQ(addStream(camera, &stream, &nowhere, &port, 200000, 4, 1500, 0, nullptr, nullptr),
                  OrvGigETL_OPENING_STREAMING_CHANNEL_FAILED);
        // The adapter lookup fails first, so the driver sees no open at all and exactly one
        // MACAddressGet line is logged.
        EXPECT_TRUE(driver.requests(gigefilter::kOpenChannel).empty());
        const auto failed = linesWith("MACAddressGet(");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].rfind("--> openChannel MACAddressGet(", 0), 0u);
    }
    EXPECT_EQ(openDescriptors(), before);
    uint16_t port = 0;
    const uint32_t host = kLoopback;
    // A null stream pointer, host or port each gives −229 before the camera is even looked up.
    EXPECT_EQ(addStream(camera, nullptr, &host, &port, 1, 1, 1500, 0, nullptr, nullptr), -229);
    EXPECT_EQ(addStream(camera, &stream, nullptr, &port, 1, 1, 1500, 0, nullptr, nullptr), -229);
    EXPECT_EQ(addStream(camera, &stream, &host, nullptr, 1, 1, 1500, 0, nullptr, nullptr), -229);
    // An address no openCamera returned is treated as an unknown camera: −206.
    EXPECT_EQ(addStream(reinterpret_cast<void*>(0x7FFFFFF3), &stream, &host, &port, 1, 1, 1500, 0, nullptr, nullptr),
              -206);
}

// A pending-channel answer (status 17) to a new stream's open closes the older stream of the same
// source and then opens again. A stream added with another source (0x7F000002) survives.
TEST_F(Streams, PendingChannelClosesTheOlderStreamsOfItsSource)
{
    StreamDriver driver;
    void* older = nullptr;
    void* otherSource = nullptr;
    ASSERT_EQ(add(&older), 0);
    ASSERT_EQ(add(&otherSource, 200000, 4, 0x7F000002), 0);
    driver.openStatuses[1] = 17;
    driver.opens = 0;  // the next open answers 17, the one after it 17 too
    void* newer = nullptr;
    // These settings are what the next add sees: 17 for its first open (opens was reset to 0) and
    // 0 for the retry.
    driver.openStatuses[0] = 17;
    driver.openStatuses[1] = 0;
    ASSERT_EQ(add(&newer), 0);
    void* address = nullptr;
    // The older stream is no longer known, so its buffer lookup gives nullptr.
    EXPECT_EQ(getBufferData(older, 0, &address), 0);
    EXPECT_EQ(address, nullptr);  // gone
    EXPECT_EQ(getBufferData(otherSource, 0, &address), 0);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(getBufferData(newer, 0, &address), 0);
    EXPECT_NE(address, nullptr);
    closeStream(otherSource);
    closeStream(newer);
}


// Ids 65535, 1, 5, 9 complete and 10 is abandoned. lostFrames is a running total: 65535 to 1 loses
// none, since the wrap skips 0. 1 to 5 loses 3 (2..4), 5 to 9 brings it to 6, and the abandoned
// frame adds 1 for 7.
TEST_F(Streams, FramesLostFramesGapsAndRejection)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    lines.take();
    for (uint16_t id : {65535, 1, 5, 9})
        driver.push(frame(id));
    driver.push(frame(10, 2));
    driver.drain();
    auto got = sink.take();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].type, 1);
    EXPECT_EQ(got[0].value, 200000);
    EXPECT_EQ(got[0].record.blockId, 65535u);
    EXPECT_EQ(got[0].record.frameSize, 1000u);
    EXPECT_EQ(got[0].record.slotIndex, 1u);  // the pool hands out slot 1 first
    EXPECT_EQ(got[0].record.transferTime, 500u);
    // 1000 bytes in 500 µs: 2.0.
    EXPECT_FLOAT_EQ(got[0].record.peakTransferRate, 2.0f);
    EXPECT_EQ(got[0].record.value112, 112u);
    EXPECT_EQ(got[0].record.value364, 364u);
    EXPECT_EQ(got[0].record.resentPackets, 2u);
    EXPECT_EQ(got[0].record.magic, 0x92645470u);
    EXPECT_EQ(got[0].record.state, 1u);
    EXPECT_EQ(got[1].record.lostFrames, 0u);  // 65535 then 1
    EXPECT_EQ(got[2].record.lostFrames, 3u);  // 1 then 5
    EXPECT_EQ(got[3].record.lostFrames, 6u);  // 5 then 9
    EXPECT_EQ(got[4].type, 2);
    EXPECT_EQ(got[4].record.lostFrames, 7u);  // abandoned
    EXPECT_EQ(got[4].record.state, 2u);
    // Only the steps that are not one apart write a gap line; 65535 starts from 0 since no frame
    // came before it.
    const auto gaps = linesWith("gap");
    EXPECT_EQ(gaps, (std::vector<std::string>{"<-- ImageCallback(ID=65535): gap 0 - 65535",
                                              "<-- ImageCallback(ID=00005): gap 1 - 5",
                                              "<-- ImageCallback(ID=00009): gap 5 - 9"}));
    // The host's release values go back with the release.
    const auto releases = driver.requests(gigefilter::kReleaseBlock);
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ(releases[0].block.blockId, 65535);
    // The order sequence, offset, count, cycle, fifth is what the release expects from the values
    // the sink's callback wrote.
    const uint32_t values[5] = {11, 12, 14, 13, 15};
    EXPECT_EQ(std::memcmp(releases[0].block.releaseValues, values, sizeof values), 0);

    // Disabled: released with a rejection line, no signal; enabled again,
    // frames completed before the enable time are rejected too.
    enableStream(stream, false);
    // Frame 3 arrives while disabled and is released with a 'disabled' rejection line and no
    // signal.
    driver.push(frame(3));
    driver.drain();
    // The enable happens at tick 5000000. Frame 4 completed at 4000000, before it, and is rejected
    // (condition −1), while frame 5 at 6000000 is delivered.
    fake.now = 5000000;
    enableStream(stream, true);
    driver.push(frame(4, 1, 4000000));
    driver.push(frame(5, 1, 6000000));
    driver.drain();
    got = sink.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].record.blockId, 5u);
    const auto rejected = linesWith("ImageRejected");
    EXPECT_EQ(rejected, (std::vector<std::string>{"<-- ImageRejected(ID=00003): 'disabled' time condition=  0",
                                                   "<-- ImageRejected(ID=00004): 'enabled' time condition= -1"}));
    EXPECT_EQ(closeStream(stream), 0);
}

// lostFrames is a running total. Across the wrap 0 is skipped: 65530 to 3 loses 65531..65535 and
// 1..2, 7 frames. 64535 to 24 counts 1000 + 23 = 1023, the most that counts. One more (25) is
// taken as ids begun anew. Forward, 100 to 1124 loses 1023 while 1125 is a jump, and half the
// cycle ahead counts nothing. In the jump-back case 10 to 15 loses 4, 65535 counts as a restart,
// and 1 to 3 adds 1 for 5.
TEST_F(Streams, LostFramesCountOnlyGapsForward)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> ids;
        std::vector<uint32_t> lost;  // the count each frame carries
    };
    const Case cases[] = {
        {"a gap", {5, 9}, {0, 3}},
        {"the wrap", {65534, 65535, 1, 2}, {0, 0, 0, 0}},
        {"a gap across the wrap, which skips 0", {65530, 3}, {0, 7}},
        {"ids begun anew", {65535, 1, 2, 65533, 65534}, {0, 0, 0, 0, 0}},
        {"ids begun anew from the middle of the cycle", {40099, 1, 2}, {0, 0, 0}},
        {"ids begun anew, the first frames lost", {40099, 4, 5}, {0, 0, 0}},
        {"the longest gap across the wrap that counts", {64535, 24}, {0, 1023}},
        {"a longer one is taken for ids begun anew", {64535, 25}, {0, 0}},
        {"a jump back from low ids", {10, 15, 65535, 1, 3}, {0, 4, 4, 4, 5}},
        {"the longest gap forward that counts before a pace is known", {100, 1124}, {0, 1023}},
        {"a longer one is taken for a jump", {100, 1125}, {0, 0}},
        {"half the cycle", {100, 32868}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamDriver driver;
        void* stream = nullptr;
        ASSERT_EQ(add(&stream), 0);
        for (uint16_t id : c.ids)
            driver.push(frame(id));
        driver.drain();
        const auto got = sink.take();
        ASSERT_EQ(got.size(), c.ids.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].record.blockId, c.ids[i]);
            EXPECT_EQ(got[i].record.lostFrames, c.lost[i]) << c.ids[i];
        }
        EXPECT_EQ(closeStream(stream), 0);
    }
}

// A gap forward, across the end of the cycle or not, counts the frames
// between only as far as the time between the two frames could hold them: by
// the camera's timestamps where it stamps, else by the host's completion
// times, from the last frame that came on time where the frames after it
// completed bunched. Frames the driver reports dropped count once.
TEST_F(Streams, LostFramesAcrossAJumpAreBoundedByTheTimeBetween)
{
    // Either stamp or completion is set in each case, so a case exercises one time source.
    struct Sent {
        uint16_t id;
        uint64_t stamp;      // 0: unstamped
        int64_t completion;  // ticks
        uint32_t dropped = 0;  // reported with it
    };
    struct Case {
        const char* name;
        std::vector<Sent> frames;
        std::vector<uint32_t> lost;  // the count each frame carries
    };
    // Across the wrap 65001 to 967 misses 534 + 966 = 1500 frames. The 1501 frame periods between
    // them can hold all of them, so 1500 count. A restart at once leaves one period, room for
    // none, so 0. In the bunched case 5, 6 and 24 complete one tick apart. Timing from frame 4 at
    // 4000, the last on time, leaves room for the 17 frames 7..23. In the dropped case 11 reports
    // 3 dropped. The gap 12 to 17 misses 4 frames, and the 3 already counted count once, so the
    // total is 4, not 7.
    const Case cases[] = {
        {"1500 lost across the wrap, by stamps",
         {{65000, 1000, 0}, {65001, 2000, 0}, {967, 2000 + 1501 * 1000, 0}}, {0, 0, 1500}},
        {"a restart from 65000 at once, by stamps",
         {{64999, 1000, 0}, {65000, 2000, 0}, {1, 3000, 0}}, {0, 0, 0}},
        {"a restart whose clock began anew",
         {{64999, 5000, 0}, {65000, 6000, 0}, {1, 100, 0}}, {0, 0, 0}},
        {"1500 lost across the wrap, by host times",
         {{65000, 0, 1000}, {65001, 0, 2000}, {967, 0, 2000 + 1501 * 1000}}, {0, 0, 1500}},
        {"a restart from 65000 at once, by host times",
         {{64999, 0, 1000}, {65000, 0, 2000}, {1, 0, 3000}}, {0, 0, 0}},
        {"a jump forward at once, by host times",
         {{100, 0, 1000}, {101, 0, 2000}, {3000, 0, 3000}}, {0, 0, 0}},
        {"3000 lost forward, by host times",
         {{100, 0, 1000}, {101, 0, 2000}, {3102, 0, 2000 + 3001 * 1000}}, {0, 0, 3000}},
        {"an id used again ahead, unstamped: a repeat",
         {{10, 0, 1000}, {11, 0, 2000}, {40, 0, 3000}, {12, 0, 4000}}, {0, 0, 0, 0}},
        {"an id used again ahead, stamped: frames lost",
         {{10, 1000, 0}, {11, 2000, 0}, {14, 5000, 0}, {15, 6000, 0}}, {0, 0, 2, 2}},
        {"ids used within the time-out at the camera's pace, unstamped: frames lost",
         {{10, 0, 1000}, {11, 0, 2000}, {14, 0, 5000}}, {0, 0, 2}},
        {"17 lost among frames completed bunched after a hold-up, by host times",
         {{1, 0, 1000}, {2, 0, 2000}, {3, 0, 3000}, {4, 0, 4000}, {5, 0, 30000},
          {6, 0, 30001}, {24, 0, 30002}},
         {0, 0, 0, 0, 0, 0, 17}},
        {"frames dropped for want of room, reported before their gap",
         {{10, 0, 1000}, {11, 0, 2000, 3}, {12, 0, 3000}, {17, 0, 8000}}, {0, 3, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamDriver driver;
        void* stream = nullptr;
        ASSERT_EQ(add(&stream), 0);
        for (const Sent& f : c.frames) {
            // Reuses frame() for the common fields and overwrites only the stamp and the dropped
            // count per frame.
            driver.push([f, base = frame(f.id, 1, f.completion)](Block& b) {
                base(b);
                b.cameraTimestamp = f.stamp;
                b.framesDropped = f.dropped;
            });
        }
        driver.drain();
        const auto got = sink.take();
        ASSERT_EQ(got.size(), c.frames.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].record.lostFrames, c.lost[i]) << c.frames[i].id;
        EXPECT_EQ(closeStream(stream), 0);
    }
}

// Frames handed on as they complete carry the order they began in: a frame
// that completes after one begun behind it leaves no gap.
TEST_F(Streams, LostFramesFollowTheOrderFramesBeganIn)
{
    // Ids 5, 7, 6, 9 complete in that order but began as 1, 3, 2, 4. Taken in begin order they run
    // 5, 6, 7, 9, so only 8 is lost, and it counts at frame 9.
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    const std::pair<uint16_t, uint32_t> frames[] = {{5, 1}, {7, 3}, {6, 2}, {9, 4}};  // id, begun; 8 lost
    for (const auto& f : frames) {
        driver.push([f, base = frame(f.first)](Block& b) {
            base(b);
            // beginSequence is the order the frame began in, which the stream uses instead of
            // completion order.
            b.beginSequence = f.second;
        });
    }
    driver.drain();
    const auto got = sink.take();
    ASSERT_EQ(got.size(), 4u);
    std::vector<uint32_t> lost;
    for (const auto& d : got)
        lost.push_back(d.record.lostFrames);
    EXPECT_EQ(lost, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(closeStream(stream), 0);
}

// Starts 0, 7, 8, 9 give four start signals, and the fourth in a row also gives a type 9 multicast
// signal. Frame 10 ends the run, so start 11 gives only a start. Of the three status-5 replies
// only the first gives a signal, type 5 with value 50, against a baseline of 10.
TEST_F(Streams, StartsInARowAndOldStylePackets)
{
    StreamDriver driver;
    driver.oldStyleBaseline = 10;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    for (uint16_t id : {0, 7, 8, 9})
        driver.push(start(id));
    driver.push(frame(10));
    driver.push(start(11));
    driver.push([](Block& b) { b.oldStyleCounter = 50; }, 5);
    driver.push([](Block& b) { b.oldStyleCounter = 200; }, 5);
    driver.push([](Block& b) { b.oldStyleCounter = 900; }, 5);
    driver.drain();
    const auto got = sink.take();
    std::vector<int> types;
    for (const Delivered& d : got)
        types.push_back(d.type);
    EXPECT_EQ(types, (std::vector<int>{3, 3, 3, 3, 9, 1, 3, 5}));
    EXPECT_EQ(got[0].record.blockId, 1u);  // id 0 becomes 1, and later ids move up by 1
    EXPECT_EQ(got[1].record.blockId, 8u);
    EXPECT_EQ(got[0].record.frameData, nullptr);
    // Message 1 with payload 1464 (1500 − 36) and value 16 is the stream's own multicast notice.
    EXPECT_EQ(got[4].multicast.message, 1);
    EXPECT_EQ(got[4].multicast.payload, 1464);
    EXPECT_EQ(got[4].value, 16);
    EXPECT_EQ(got[7].value, 50);
    EXPECT_EQ(closeStream(stream), 0);
}

// A type 7 reply lists packet states for block 0x1234. Its two missing packets are resent as one
// request to the camera covering 1..2, and their entries are marked −1. The second reply, with
// nothing missing, sends nothing.
TEST_F(Streams, ResendRequestGoesToTheCamera)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    // packetCountLess3 = 2 means 2 + 3 = 5 entries; entries 1 and 2 are the missing ones.
    int32_t entries[5] = {1, 0, 0, 1, 3};
    // Captured by reference: the stream thread writes into entries, which outlives the drain that
    // waits for it.
    driver.push([&](Block& b) {
        b.eventType = 7;
        b.blockId = 0x1234;
        b.packetCountLess3 = 2;
        b.packetStatus = entries;
    });
    int32_t none[4] = {1, 1, 1, 1};
    driver.push([&](Block& b) {
        b.eventType = 7;
        b.blockId = 0;
        b.packetCountLess3 = 1;
        b.packetStatus = none;
    });
    driver.drain();
    for (int i = 0; i < 100 && peer->received().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One packet, so the second reply with every packet present sent nothing.
    const auto got = peer->received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{0x42, 0x00, 0x00, 0x40, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0, 0, 0, 1, 0,
                             0, 0, 2}));
    EXPECT_EQ(std::vector<int32_t>(entries, entries + 5), (std::vector<int32_t>{1, -1, -1, 1, 3}));
    EXPECT_EQ(linesWith("PacketResend ("),
              std::vector<std::string>{"    Image Incomplete (ID=04660) -> send PacketResend (1..2) total: 2  FrameLoss: 0"});
    EXPECT_EQ(closeStream(stream), 0);
}

// Each camera message type 7 and 12..20 becomes a signal of the same type with the given stamp,
// plus one log line naming it. The name strings are compared exactly, spaces included.
TEST_F(Streams, HostSignalsAndCameraMessageNames)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    lines.take();
    const std::pair<uint32_t, const char*> names[] = {
        {7, "OrvGigETL_SIGNAL_CAMERA_IMAGE_TRANSFER_DONE"}, {12, "OrvGigETL_SIGNAL_CAMERA_SEQ_DONE"},
        {13, "OrvGigETL_SIGNAL_CAMERA_TRIGGER_VIOLATION"},  {14, " OrvGigETL_SIGNAL_CAMERA_FRAMETRANSFER_START"},
        {15, "OrvGigETL_SIGNAL_CAMERA_FRAMETRANSFER_END "}, {16, " OrvGigETL_SIGNAL_CAMERA_FRAME_TRIGGER"},
        {17, " OrvGigETL_SIGNAL_CAMERA_FRAME_START"},       {18, " OrvGigETL_SIGNAL_CAMERA_FRAME_END"},
        {19, "OrvGigETL_SIGNAL_CAMERA_EXPOSURE_START "},    {20, " OrvGigETL_SIGNAL_CAMERA_EXPOSURE_END"},
    };
    for (const auto& [type, name] : names) {
        SCOPED_TRACE(type);
        // The stamp is passed through unchanged to the delivered signal.
        EXPECT_EQ(signalCameraMessage(stream, type, 0x1122334455667788ull), 0);
        const auto got = sink.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, int32_t(type));
        EXPECT_EQ(got[0].stamp, 0x1122334455667788ull);
        EXPECT_EQ(lines.take(), std::vector<std::string>{"00:00:00.000.000  signalCameraMessage() '" + std::string(name) + "'"});
    }
    // At level 4 only the trigger violation's line is written.
    ASSERT_EQ(registerMessageCallback(camera, 4, nullptr, &LineSink::callback, &lines), 0);
    lines.take();
    signalCameraMessage(stream, 12, 0);
    signalCameraMessage(stream, 13, 0);
    EXPECT_EQ(lines.take(), std::vector<std::string>{
                                "00:00:00.000.000  signalCameraMessage() 'OrvGigETL_SIGNAL_CAMERA_TRIGGER_VIOLATION'"});
    EXPECT_EQ(sink.take().size(), 2u);
    ASSERT_EQ(registerMessageCallback(camera, 7, nullptr, &LineSink::callback, &lines), 0);
    lines.take();

    // Type 8 is not a camera message: nothing is delivered and two lines are written, the unknown
    // type and a warning.
    EXPECT_EQ(signalCameraMessage(stream, 8, 0), 0);
    EXPECT_TRUE(sink.take().empty());
    EXPECT_EQ(lines.take(), (std::vector<std::string>{
                                "00:00:00.000.000  signalCameraMessage() 'unknown message type': 8",
                                "00:00:00.000.000  signalCameraMessage() 'OrvGigETL_LOGLEVEL_WARNING '"}));

    // Connection lost goes out as type 8. The multicast message goes out as type 9 with value 16
    // and its group, port and payload.
    EXPECT_EQ(signalCameraConnectionLost(stream), 0);
    EXPECT_EQ(signalMulticastMessage(stream, 9, 0xEFFF0001, 1769, 1464), 0);
    const auto got = sink.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 8);
    EXPECT_EQ(got[1].type, 9);
    EXPECT_EQ(got[1].value, 16);
    EXPECT_EQ(got[1].multicast.message, 9);
    EXPECT_EQ(got[1].multicast.group, 0xEFFF0001u);
    EXPECT_EQ(got[1].multicast.port, 1769);
    EXPECT_EQ(got[1].multicast.payload, 1464);
    EXPECT_EQ(closeStream(stream), 0);
    // Unknown stream: nothing delivered.
    EXPECT_EQ(signalCameraConnectionLost(stream), 0);
    EXPECT_TRUE(sink.take().empty());
}

// Closes a stream in many states: in round 0 while the thread sits in a wait only the close ends,
// every third round with a frame pending, otherwise right after the add. Each time the stream must
// be unknown afterwards.
TEST_F(Streams, CloseDuringABlockedWaitRightAfterAddAndInACallback)
{
    for (int round = 0; round < 100; ++round) {
        StreamDriver driver;
        // A driver that never ends a wait by itself is woken by the close,
        // after the time the thread is given to end (once: it takes 3 s).
        driver.blockingWait = round == 0;
        void* stream = nullptr;
        ASSERT_EQ(add(&stream), 0);
        if (round == 0) {
            driver.drain();  // the thread is inside a wait only a close ends
        } else if (round % 3 == 0) {
            // Ids start at 4 and rise by 3; the frame may or may not be handled before the close.
            driver.push(frame(uint16_t(round + 1)));
        }
        // In round 0 the close must end the blocked wait itself, by closing the scope, after the
        // time it gives the thread to stop.
        EXPECT_EQ(closeStream(stream), 0);
        if (round == 0) {
            EXPECT_EQ(driver.requests(gigefilter::kWaitForEvent).size(), 1u);
        }
        void* address = nullptr;
        EXPECT_EQ(getBufferData(stream, 0, &address), 0);
        EXPECT_EQ(address, nullptr);
    }
    sink.take();

    // A close from inside the stream's own callback ends its thread; the
    // host's next close frees the stream.
    StreamDriver driver;
    // Shared with the callback: the stream to close and how many times the callback ran.
    struct Closer {
        void* stream = nullptr;
        std::atomic<int> calls{0};
    } closer;
    const uint32_t host = kLoopback;
    uint16_t port = 0;
    auto callback = [](const OrvGigETL_SIGNAL*, void* context) -> int32_t {
        auto* c = static_cast<Closer*>(context);
        ++c->calls;
        // Closing from inside the stream's own callback ends the thread, so the second pushed
        // frame is never delivered.
        closeStream(c->stream);
        return 0;
    };
    ASSERT_EQ(addStream(camera, &closer.stream, &host, &port, 200000, 4, 1500, 0, callback, &closer), 0);
    driver.push(frame(1));
    driver.push(frame(2));
    for (int i = 0; i < 200 && closer.calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives the second frame time to arrive if the thread were still running; calls must stay at
    // 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(closer.calls.load(), 1);
    // The host's close after the callback's close frees the stream, after which it is unknown.
    EXPECT_EQ(closeStream(closer.stream), 0);
    void* address = nullptr;
    EXPECT_EQ(getBufferData(closer.stream, 0, &address), 0);
    EXPECT_EQ(address, nullptr);
}

namespace {

// Formats a pointer as 0x followed by uppercase hex, the form the "<<<" delivery lines use.
std::string hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

// A reply carrying only an event type, for types with no frame data.
StreamDriver::Event event(uint32_t type)
{
    return [=](Block& b) { b.eventType = type; };
}

}  // namespace

// Every event type writes its log lines and delivers its signal in order. Frames give 1 and 2,
// starts give 3, event 4 gives 4 and event 5 gives 6, both resetting the count of starts in a row.
// The fourth start in a row adds a type 9, and event 6 gives nothing.
TEST_F(Streams, EachEventWritesItsLinesAndSignal)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    lines.take();
    driver.push(frame(1));
    driver.push(frame(2, 2));
    driver.push(start(7));
    driver.push(event(4));  // resets the starts in a row
    for (uint16_t id : {8, 9, 10})
        driver.push(start(id));
    driver.push(event(5));  // so does a test packet
    for (uint16_t id : {11, 12, 13, 14})
        driver.push(start(id));
    driver.push(event(6));  // ignored
    driver.drain();
    const auto got = sink.take();
    std::vector<int> types;
    for (const Delivered& d : got)
        types.push_back(d.type);
    // The final 9 comes from the fourth start in the 11..14 run; the 8..10 run was cut short by
    // event 5.
    ASSERT_EQ(types, (std::vector<int>{1, 2, 3, 4, 3, 3, 3, 6, 3, 3, 3, 3, 9}));
    double stamp = 0;
    // The stamp's 64 bits hold a double: the event time of 42 ticks at 1 MHz becomes 42.0.
    std::memcpy(&stamp, &got[0].stamp, sizeof stamp);
    EXPECT_DOUBLE_EQ(stamp, 42.0);  // 42 ticks of a 1 MHz counter

    const std::string who = "function= " + hex(reinterpret_cast<const void*>(&SignalSink::callback))
                            + "  context= " + hex(&sink) + "  signal= ";
    const auto delivered = [&](const char* name, size_t i) {
        return std::string("<<< ") + name + "() " + who + hex(got[i].signal);
    };
    // Each start line ends with how many starts came before it in the current row: 0, 1, 2 after
    // event 4.
    std::vector<std::string> expected = {
        "    ImgBuffer: 1  Transfer: 500 ",
        "<-- ImageCallback(ID=00001): 0.000 MB/s   Resend packets: 2",
        "<-- ImageCallback(ID=00001): signal->timestamp:42.000, img->timestamp:7",
        delivered("signalFrameCompleted", 0),
        "    Ret=0  Sequence=11  Offset=12  Count=14  Cycle=13",
        "    ImgBuffer: 2  Transfer: 500 ",
        "<-- ImageAbandoned(ID=00002)  PacketResend: 2",
        delivered("signalFrameAbandoned", 1),
        "<-- ImagesStart(ID=00007): 0",
        delivered("signalStartOfTransfer", 2),
        delivered("signalBandwidthExceeded", 3),
        "<-- ImagesStart(ID=00008): 0",
        delivered("signalStartOfTransfer", 4),
        "<-- ImagesStart(ID=00009): 1",
        delivered("signalStartOfTransfer", 5),
        "<-- ImagesStart(ID=00010): 2",
        delivered("signalStartOfTransfer", 6),
        delivered("SignalTestPacket", 7),
    };
    for (int i = 0; i < 4; ++i) {
        // "000" + "11" gives the five-digit id 00011; this holds for the two-digit ids 11..14
        // only.
        expected.push_back("<-- ImagesStart(ID=000" + std::to_string(11 + i) + "): " + std::to_string(i));
        expected.push_back(delivered("signalStartOfTransfer", size_t(8 + i)));
    }
    // The thread's own multicast signal logs group 0 and port 0 with payload 1464.
    expected.push_back("<<< signalMulticast() " + who + hex(got[12].signal)
                       + " message= 1 group= 0x00000000 port= 0 payload= 1464");
    std::vector<std::string> written;
    for (const std::string& l : lines.take())
        written.push_back(l.substr(18));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(closeStream(stream), 0);
}

TEST_F(Streams, RatesFollowTheFrameClock)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    // Ticks since the previous frame (1 MHz counter) and the frame rate
    // that follows; the data rate adds 28 header bytes to each 1464.
    const double perPacket = 1492.0 / 1464.0;
    struct Step {
        int64_t ticks;
        double rate;
        double dataRate;
    };
    // −1 as the data rate means that step does not check it.
    const Step steps[] = {
        {10000, 100, 20 * perPacket},                                  // 100 fps
        {10000, 100, 20 * perPacket},                                  // steady
        {9524, 100 + (1e6 / 9524 - 100) * 0.005, -1},                   // 5 %: creeps
        {7692, 1e6 / 7692, 0.2 * 1e6 / 7692 * perPacket},              // 30 %: jumps
        {0, 0, 0.2 * 1e6 / 7692 * perPacket},                          // no time: 0, data rate stays
        {50000, 20, 4 * perPacket},                                    // 20 fps
        {48077, 20 + (1e6 / 48077 - 20) * 0.2, -1},                     // below 50 fps: β = 0.2
        {500, 0, -1},                                                  // above 1000: 0
    };
    for (const Step& s : steps) {
        // The clock moves before the frame is pushed, so ticks is the time between this frame and
        // the last.
        fake.now += s.ticks;
        driver.push(frame(7));
        driver.drain();
        const auto got = sink.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].record.frameRate, s.rate, 1e-3) << s.ticks;
        if (s.dataRate >= 0) {
            EXPECT_NEAR(got[0].record.dataRate, s.dataRate, 1e-3) << s.ticks;
        }
    }
    EXPECT_EQ(closeStream(stream), 0);
}

// A wait reply with status 2, without the reply marker, or whose call fails ends the stream
// thread. Other statuses are handled and the stream goes on. Either way closeStream must still
// close the channel exactly once.
TEST_F(Streams, WaitRepliesThatEndTheThread)
{
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t marker;
        bool callFails;
        bool ends;
    };
    const Case cases[] = {
        {"status 2", 2, gigefilter::kReplyMarker, false, true},
        {"other marker", 0, 0x2468, false, true},
        {"failed call", 0, gigefilter::kReplyMarker, true, true},
        {"status 5 without a jump", 5, gigefilter::kReplyMarker, false, false},
        {"status 5, other marker", 5, 0x2468, false, false},
        {"other status", 9, gigefilter::kReplyMarker, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamDriver driver;
        void* stream = nullptr;
        ASSERT_EQ(add(&stream), 0);
        // The event overwrites the marker answer already set, so "other marker" reaches the stream
        // as given.
        driver.push([&](Block& b) { b.marker = c.marker; }, c.status, c.callFails);
        driver.push(frame(3));
        // When the thread ends, the frame pushed after the failing reply stays queued and nothing
        // is delivered.
        if (c.ends) {
            // Nothing more is asked of the driver or delivered, silently.
            for (int i = 0; i < 20 && driver.pending() > 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The extra 100 ms gives a still-running thread time to take frame 3 and deliver it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(driver.pending(), 1u);
            EXPECT_TRUE(sink.take().empty());
        } else {
            driver.drain();
            const auto got = sink.take();
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].record.blockId, 3u);
        }
        EXPECT_EQ(closeStream(stream), 0);
        EXPECT_EQ(driver.requests(gigefilter::kCloseChannel).size(), 1u);
    }
}

// The stream thread and a host thread both send type 9 signals at once. The thread sends one per
// start from the fourth on (197), and the host sends 200 with payload 0..199 in order. No signal
// record may serve both senders.
TEST_F(Streams, HostMulticastMessagesUseTheirOwnRecords)
{
    StreamDriver driver;
    void* stream = nullptr;
    ASSERT_EQ(add(&stream), 0);
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i)
        driver.push(start(uint16_t(i + 1)));  // from the fourth on, each gives a type 9
    // The host calls run while the stream thread is still handling the starts, since drain comes
    // only after the join.
    std::thread host([&] {
        for (int i = 0; i < rounds; ++i)
            signalMulticastMessage(stream, 9, 0xEFFF0001, 1769, i);
    });
    host.join();
    driver.drain();
    std::set<const OrvGigETL_SIGNAL*> threadRecords, hostRecords;
    int fromHost = 0, fromThread = 0;
    for (const Delivered& d : sink.take()) {
        if (d.type != 9)
            continue;
        if (d.multicast.message == 9) {
            EXPECT_EQ(d.multicast.group, 0xEFFF0001u);
            EXPECT_EQ(d.multicast.port, 1769);
            // The host calls come from one thread in order, so the n-th host signal carries
            // payload n.
            EXPECT_EQ(d.multicast.payload, fromHost);
            hostRecords.insert(d.signal);
            ++fromHost;
        } else {
            EXPECT_EQ(d.multicast.message, 1);
            EXPECT_EQ(d.multicast.group, 0u);
            EXPECT_EQ(d.multicast.payload, 1464);
            threadRecords.insert(d.signal);
            ++fromThread;
        }
    }
    EXPECT_EQ(fromHost, rounds);
    // The first three starts in the row give no multicast signal, hence 200 − 3.
    EXPECT_EQ(fromThread, rounds - 3);
    // An address seen in both sets would mean one record was shared between the host's signals and
    // the thread's.
    for (const OrvGigETL_SIGNAL* s : hostRecords)
        EXPECT_EQ(threadRecords.count(s), 0u);
    EXPECT_EQ(closeStream(stream), 0);
}
