/*
 * Tests for StreamState, a simulated image stream whose buffers go through announce, queue, start,
 * wait, bufferInfo, queue back, stop, flush and revoke. The fixture supplies image settings and
 * timing to the stream through hooks that copy fixture fields under one mutex, and it records each
 * event's raw bytes. Manual mode is set in SetUp, so images appear only on requestFrames. Tests
 * that need free-running or triggered production switch manual off themselves. TearDown stops
 * acquisition, so an image producer never outlives a test.
 */
#include "EventRecords.h"
#include "SimPixelFormat.h"
#include "StreamState.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using quillan::StreamState;
namespace PF = SimPixelFormat;

namespace {

// One recorded event; the accessors parse its raw bytes, which must hold at least the record size
// or offset 13 that they read.
struct Event {
    int32_t type;
    std::vector<uint8_t> bytes;
    // memcpy into a local record avoids reading the struct through a misaligned or aliased
    // pointer.
    int32_t signal() const
    {
        ORV_EVENT_DS_ACQUISITION_DATA r;
        std::memcpy(&r, bytes.data(), sizeof r);
        return r.signalType;
    }
    uint32_t imageId() const
    {
        ORV_EVENT_DS_ACQUISITION_DATA r;
        std::memcpy(&r, bytes.data(), sizeof r);
        return r.imageId;
    }
    // Big-endian 16 bits at offsets 8 and 9: bytes 0x90 and 0x04 give 0x9004.
    uint16_t eventId() const { return uint16_t((bytes[8] << 8) | bytes[9]); }
    uint16_t blockId() const { return uint16_t((bytes[12] << 8) | bytes[13]); }
};

struct Stream : ::testing::Test {
    StreamState stream;
    // Guards settings, timing and events, which the hooks touch from the stream's side while the
    // test thread reads or changes them.
    std::mutex mutex;
    SimImageSettings settings;
    StreamState::Timing timing;
    std::vector<Event> events;
    // Distinct addresses used as each buffer's private pointer, so revoke and wait can be checked
    // to return the right one; n in announceAndQueue must stay at or below 8.
    int objects[8] = {};

    void SetUp() override
    {
        // 64 x 48 Mono8 makes 3072-byte images, the default buffer size in announceAndQueue.
        settings.sensorWidth = settings.width = 64;
        settings.sensorHeight = settings.height = 48;
        settings.pixelFormat = PF::Mono8;
        settings.pattern = SimImageSettings::GreyRamp;
        StreamState::Hooks hooks;
        // Returning a copy on every call lets a test change settings mid-run, as
        // PixelTypeAsDelivered does with the pixel format.
        hooks.imageSettings = [this](SimImageSettings& s) {
            std::lock_guard<std::mutex> lock(mutex);
            s = settings;
            return true;
        };
        hooks.timing = [this](StreamState::Timing& t) {
            std::lock_guard<std::mutex> lock(mutex);
            t = timing;
        };
        hooks.event = [this](int32_t type, const void* record, size_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            const uint8_t* b = static_cast<const uint8_t*>(record);
            events.push_back({type, std::vector<uint8_t>(b, b + size)});
        };
        stream.setHooks(hooks);
        stream.setManual(true);
    }
    void TearDown() override { stream.acquisitionStop(); }

    // Passes no memory of its own and the i-th address of objects as the private pointer; each
    // handle must come back nonzero.
    std::vector<ORV_BUFFER_HANDLE> announceAndQueue(int n, uint32_t size = 64 * 48)
    {
        std::vector<ORV_BUFFER_HANDLE> handles;
        for (int i = 0; i < n; ++i) {
            ORV_BUFFER_HANDLE h = 0;
            EXPECT_EQ(stream.announce(nullptr, size, &objects[i], &h), 0);
            EXPECT_NE(h, 0u);
            EXPECT_EQ(stream.queue(h), 0);
            handles.push_back(h);
        }
        return handles;
    }
    // Queues the buffer back right after reading its info, so a small pool keeps taking images; on
    // an expected failure the info stays zeroed.
    ORV_BUFFER_INFO next(int expectRc = 0)
    {
        void* user = nullptr;
        ORV_BUFFER_HANDLE h = 0;
        ORV_BUFFER_INFO info{};
        EXPECT_EQ(stream.wait(&user, &h, simtest::kAwaitMs), expectRc);
        if (expectRc == 0) {
            EXPECT_EQ(stream.bufferInfo(h, &info), 0);
            EXPECT_EQ(stream.queue(h), 0);
        }
        return info;
    }
    // Clears all recorded events, not only those of the given type, so a call also serves to
    // forget earlier events before a step is measured.
    std::vector<Event> takeEvents(int32_t type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.type == type)
                out.push_back(e);
        events.clear();
        return out;
    }
};

} // namespace

TEST_F(Stream, AnnounceQueueWaitRevokeReturnsThePrivatePointers)
{
    // Five buffers, three images: the two left queued and the delivered ones are checked
    // separately below.
    const auto handles = announceAndQueue(5);
    EXPECT_EQ(stream.queue(handles[0]), -1006);  // already queued
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    EXPECT_EQ(stream.start(0, ~0ull), -1014);
    stream.acquisitionStart();
    stream.requestFrames(3);
    uint64_t lastTs = 0;
    for (int i = 0; i < 3; ++i) {
        void* user = nullptr;
        ORV_BUFFER_HANDLE h = 0;
        ASSERT_EQ(stream.wait(&user, &h, simtest::kAwaitMs), 0);
        // Buffers come back in the order they were queued, and each keeps its own private pointer.
        EXPECT_EQ(h, handles[i]);
        EXPECT_EQ(user, &objects[i]);
        ORV_BUFFER_INFO info{};
        ASSERT_EQ(stream.bufferInfo(h, &info), 0);
        EXPECT_EQ(info.width, 64u);
        EXPECT_EQ(info.height, 48u);
        EXPECT_EQ(info.size, 64u * 48u);
        EXPECT_EQ(info.status, 1u);
        EXPECT_EQ(info.imageId, uint64_t(i + 1));
        EXPECT_GT(info.timestamp, lastTs);
        lastTs = info.timestamp;
        EXPECT_EQ(info.pixelType, 0x101u);  // the SDK's Mono8 type
        // In the ramp, the first row's last byte (column 63) reaches 255.
        EXPECT_EQ(static_cast<uint8_t*>(info.pixels)[63], 255);  // grey ramp, last column
        EXPECT_EQ(info.secondBlock, nullptr);
    }
    void* user = nullptr;
    EXPECT_EQ(stream.revoke(handles[0], nullptr, &user), -1014);  // delivered while running
    EXPECT_EQ(stream.revoke(handles[4], nullptr, &user), -1014);  // queued while running
    stream.acquisitionStop();
    ASSERT_EQ(stream.stop(0), 0);
    // A second stop still returns 0.
    EXPECT_EQ(stream.stop(0), 0);
    ASSERT_EQ(stream.flush(0), 0);
    // After both flushes no buffer counts as queued, yet all five stay announced until revoked.
    ASSERT_EQ(stream.flush(1), 0);
    ORV_DS_INFO ds;
    ASSERT_EQ(stream.info(&ds), 0);
    EXPECT_EQ(ds.queuedBuffers, 0u);
    EXPECT_EQ(ds.announcedBuffers, 5u);
    EXPECT_EQ(ds.deliveredFrameCount, 3u);
    for (int i = 0; i < 5; ++i) {
        user = nullptr;
        ASSERT_EQ(stream.revoke(handles[i], nullptr, &user), 0);
        EXPECT_EQ(user, &objects[i]);
    }
    // Revoking a handle twice fails with -1002.
    EXPECT_EQ(stream.revoke(handles[0], nullptr, &user), -1002);
    EXPECT_EQ(stream.announcedCount(), 0u);
}

TEST_F(Stream, WaitsTimeOutBeforeStartWhenStalledAndWithoutImages)
{
    announceAndQueue(2);
    void* user;
    ORV_BUFFER_HANDLE h;
    EXPECT_EQ(stream.wait(&user, &h, 20), -1011);  // before the start
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    EXPECT_EQ(stream.wait(&user, &h, 20), -1011);  // camera not acquiring
    stream.setManual(false);
    stream.setStall(true);
    stream.acquisitionStart();
    EXPECT_EQ(stream.wait(&user, &h, 100), -1011);
    // A null user out-pointer is rejected with -1006 even with a zero timeout.
    EXPECT_EQ(stream.wait(nullptr, &h, 0), -1006);
}

TEST_F(Stream, InjectedDropsSkipIdsAndReportFrameLoss)
{
    announceAndQueue(3);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    stream.requestFrames(2);
    EXPECT_EQ(next().imageId, 1u);
    EXPECT_EQ(next().imageId, 2u);
    takeEvents(ORV_EVENT_TYPE_DS_ACQUISITION);
    // The next two ids, 3 and 4, are used up by drops, so of the three requested images only id 5
    // is delivered.
    stream.drop(2);
    stream.requestFrames(3);
    EXPECT_EQ(next().imageId, 5u);
    EXPECT_EQ(stream.frameLoss(), 2u);
    // Drops raise frameLoss but not lostFrameCount; the abandoned-image test shows the opposite
    // split.
    EXPECT_EQ(stream.lostFrameCount(), 0u);
    const auto ds = takeEvents(ORV_EVENT_TYPE_DS_ACQUISITION);
    ASSERT_EQ(ds.size(), 3u);
    // Each dropped id gets its own acquisition event with signal 7, and the delivered image gets
    // signal 1.
    EXPECT_EQ(ds[0].signal(), 7);
    EXPECT_EQ(ds[0].imageId(), 3u);
    EXPECT_EQ(ds[1].signal(), 7);
    EXPECT_EQ(ds[1].imageId(), 4u);
    EXPECT_EQ(ds[2].signal(), 1);
    EXPECT_EQ(ds[2].imageId(), 5u);
}

TEST_F(Stream, ImagesWithoutAQueuedBufferAreAbandoned)
{
    const auto handles = announceAndQueue(1);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    stream.requestFrames(2);  // image 1 fills the only buffer, image 2 finds none
    void* user;
    ORV_BUFFER_HANDLE h;
    ASSERT_EQ(stream.wait(&user, &h, simtest::kAwaitMs), 0);
    ORV_BUFFER_INFO info{};
    ASSERT_EQ(stream.bufferInfo(h, &info), 0);
    EXPECT_EQ(info.imageId, 1u);
    // Image 2 is lost while the buffer is out; queue it back for image 3.
    EXPECT_TRUE(simtest::eventually([&] { return stream.lostFrameCount() != 0; }));
    EXPECT_EQ(stream.lostFrameCount(), 1u);
    ASSERT_EQ(stream.queue(h), 0);
    stream.requestFrames(1);
    EXPECT_EQ(next().imageId, 3u);
    const auto ds = takeEvents(ORV_EVENT_TYPE_DS_ACQUISITION);
    ASSERT_EQ(ds.size(), 3u);
    // Event 1 belongs to the abandoned image 2 and carries signal 2; frameLoss stays 0 for this
    // kind of loss.
    EXPECT_EQ(ds[1].signal(), 2);
    EXPECT_EQ(ds[1].imageId(), 2u);
    EXPECT_EQ(stream.frameLoss(), 0u);
}

TEST_F(Stream, IncompleteAndTruncatedImages)
{
    announceAndQueue(1, 100);  // smaller than the 3072-byte image
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    stream.requestFrames(1);
    ORV_BUFFER_INFO a = next();
    // A 100-byte buffer gets the first 100 bytes and status 7, the same status as an image made
    // incomplete on purpose.
    EXPECT_EQ(a.size, 100u);
    EXPECT_EQ(a.status, 7u);

    // A second stream with no hooks, so settings from the fixture don't apply; it must be stopped
    // by hand because TearDown only stops the fixture's stream.
    StreamState other;
    other.setManual(true);
    ORV_BUFFER_HANDLE h;
    ASSERT_EQ(other.announce(nullptr, 64 * 48, nullptr, &h), 0);
    ASSERT_EQ(other.queue(h), 0);
    // incomplete(1) marks the next image: it comes back with status 7 and fewer bytes than a full
    // 1280 x 1024 Mono8 image.
    other.incomplete(1);
    ASSERT_EQ(other.start(0, ~0ull), 0);
    other.acquisitionStart();
    other.requestFrames(1);
    void* user;
    ASSERT_EQ(other.wait(&user, &h, simtest::kAwaitMs), 0);
    ORV_BUFFER_INFO b{};
    ASSERT_EQ(other.bufferInfo(h, &b), 0);
    EXPECT_EQ(b.status, 7u);
    EXPECT_LT(b.size, PF::imageBytes(PF::Mono8, 1280, 1024));
    other.acquisitionStop();
}

TEST_F(Stream, NextIdRestartsNumberingAndStartResetsIt)
{
    announceAndQueue(3);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    stream.requestFrames(2);
    EXPECT_EQ(next().imageId, 1u);
    EXPECT_EQ(next().imageId, 2u);
    // setNextId(1) makes the next two images reuse ids 1 and 2.
    stream.setNextId(1);
    stream.requestFrames(2);
    EXPECT_EQ(next().imageId, 1u);
    EXPECT_EQ(next().imageId, 2u);
    ASSERT_EQ(stream.stop(0), 0);
    // Restarting resets numbering to 1; acquisitionStart is not called again before the next
    // request.
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.requestFrames(1);
    EXPECT_EQ(next().imageId, 1u);
}

TEST_F(Stream, ImageCountStopsTheStreamByItself)
{
    announceAndQueue(4);
    // The second argument limits the stream to two images: the third request finds it stopped.
    ASSERT_EQ(stream.start(0, 2), 0);
    stream.acquisitionStart();
    stream.requestFrames(3);
    next();
    next();
    void* user;
    ORV_BUFFER_HANDLE h;
    EXPECT_EQ(stream.wait(&user, &h, 100), -1011);
    // Unlike the second start in the first test, which returns -1014, this start succeeds because
    // the stream stopped on its own.
    EXPECT_EQ(stream.start(0, 2), 0);  // stopped by itself, can start again
}

TEST_F(Stream, StopEndsAWaitInProgress)
{
    announceAndQueue(2);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    // A wait with a 60-second limit must end early with -1012 once stop is called from the other
    // side.
    EXPECT_EQ(simtest::waitEndedBy(
                  [this] {
                      void* user;
                      ORV_BUFFER_HANDLE h;
                      return stream.wait(&user, &h, 60000);
                  },
                  [this] { stream.stop(0); }),
              -1012);
}

TEST_F(Stream, CloseRevokesEverythingAndEndsWaits)
{
    announceAndQueue(3);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    EXPECT_EQ(simtest::waitEndedBy(
                  [this] {
                      void* user;
                      ORV_BUFFER_HANDLE h;
                      return stream.wait(&user, &h, 60000);
                  },
                  [this] { stream.close(); }),
              -1012);
    // close also revokes every announced buffer.
    EXPECT_EQ(stream.announcedCount(), 0u);
}

TEST_F(Stream, SoftwareTriggerMakesOneImageAndAnEvent)
{
    // Not manual and triggered: images come only from softwareTrigger, so the first 150 ms wait
    // times out.
    stream.setManual(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        timing.triggered = true;
    }
    announceAndQueue(2);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    void* user;
    ORV_BUFFER_HANDLE h;
    EXPECT_EQ(stream.wait(&user, &h, 150), -1011);
    // Forget device events from acquisitionStart so that only the trigger's events are counted.
    takeEvents(ORV_EVENT_TYPE_REMOTE_DEVICE);
    stream.softwareTrigger();
    ORV_BUFFER_INFO info = next();
    EXPECT_EQ(info.imageId, 1u);
    const auto dev = takeEvents(ORV_EVENT_TYPE_REMOTE_DEVICE);
    ASSERT_EQ(dev.size(), 3u);  // trigger, exposure start, exposure end
    EXPECT_EQ(dev[0].eventId(), 0x9004);
    EXPECT_EQ(dev[1].eventId(), 0x9007);
    // The exposure-start event's block id is 1, the same number as the delivered image's id.
    EXPECT_EQ(dev[1].blockId(), 1);
    EXPECT_EQ(dev[2].eventId(), 0x9008);
}

TEST_F(Stream, SingleFrameEndsTheAcquisition)
{
    stream.setManual(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // At 200 frames per second one frame takes 5 ms, well within the 100 ms wait; after it
        // acquisition must have turned itself off.
        timing.singleFrame = true;
        timing.frameRate = 200;
    }
    announceAndQueue(2);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    EXPECT_EQ(next().imageId, 1u);
    void* user;
    ORV_BUFFER_HANDLE h;
    EXPECT_EQ(stream.wait(&user, &h, 100), -1011);
    EXPECT_FALSE(stream.acquiring());
}

TEST_F(Stream, StreamInfoPayloadAndOverrides)
{
    ORV_DS_INFO ds;
    ASSERT_EQ(stream.info(&ds), 0);
    EXPECT_EQ(ds.payloadSize, 64u * 48u);
    EXPECT_EQ(ds.payloadSizeValid, 1);
    // Invalid clears the valid flag; Zero reports a payload of 0 yet marks it valid.
    stream.setInfoMode(StreamState::InfoMode::Invalid);
    ASSERT_EQ(stream.info(&ds), 0);
    EXPECT_EQ(ds.payloadSizeValid, 0);
    stream.setInfoMode(StreamState::InfoMode::Zero);
    ASSERT_EQ(stream.info(&ds), 0);
    EXPECT_EQ(ds.payloadSize, 0u);
    EXPECT_EQ(ds.payloadSizeValid, 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        settings.pixelFormat = PF::Mono12Packed;
    }
    // Mono12Packed uses 1.5 bytes per pixel: 64 * 48 * 3 / 2 = 4608.
    EXPECT_EQ(stream.payloadSize(true), 64u * 48u * 3 / 2);
    // The override shows only in payloadSize(true); payloadSize(false) still computes it from the
    // settings, and resetControls removes it.
    stream.setPayloadOverride(true, 0);
    EXPECT_EQ(stream.payloadSize(true), 0u);
    EXPECT_EQ(stream.payloadSize(false), 64u * 48u * 3 / 2);
    stream.resetControls();
    EXPECT_EQ(stream.payloadSize(true), 64u * 48u * 3 / 2);
}

TEST_F(Stream, PixelTypeAsDelivered)
{
    // Two bytes per pixel (6144 bytes) so unpacked Mono12 images fit; three of the four buffers
    // are used.
    announceAndQueue(4, 64 * 48 * 2);
    ASSERT_EQ(stream.start(0, ~0ull), 0);
    stream.acquisitionStart();
    {
        std::lock_guard<std::mutex> lock(mutex);
        settings.pixelFormat = PF::Mono12;
    }
    stream.requestFrames(1);
    // By default Mono12 is reported as 0x103, as Mono8 is reported as 0x101 in the first test.
    EXPECT_EQ(next().pixelType, 0x103u);
    stream.setPixelType(StreamState::PixelTypeMode::Pfnc, 0, 0);
    stream.requestFrames(1);
    EXPECT_EQ(next().pixelType, uint64_t(PF::Mono12));
    stream.setPixelType(StreamState::PixelTypeMode::Raw, 0x104, 7);
    stream.requestFrames(1);
    // Raw mode puts the second value in the upper 32 bits: 0x104 with 7 gives 0x0000000700000104.
    EXPECT_EQ(next().pixelType, 0x104u | (uint64_t(7) << 32));
}

TEST_F(Stream, AnnounceFailsOnRequestAndForBadArguments)
{
    // Only the third announce fails, with the given code; the fourth succeeds again.
    stream.failAnnounce(3, -1006);
    ORV_BUFFER_HANDLE h;
    EXPECT_EQ(stream.announce(nullptr, 10, nullptr, &h), 0);
    EXPECT_EQ(stream.announce(nullptr, 10, nullptr, &h), 0);
    EXPECT_EQ(stream.announce(nullptr, 10, nullptr, &h), -1006);
    EXPECT_EQ(stream.announce(nullptr, 10, nullptr, &h), 0);
    EXPECT_EQ(stream.announce(nullptr, 0, nullptr, &h), -1006);
    EXPECT_EQ(stream.announce(nullptr, 10, nullptr, nullptr), -1006);
    uint8_t own[16];
    ASSERT_EQ(stream.announce(own, sizeof own, nullptr, &h), 0);
    void* memory = nullptr;
    // With caller memory, revoke hands that same memory back.
    ASSERT_EQ(stream.revoke(h, &memory, nullptr), 0);
    EXPECT_EQ(memory, own);
    // Calls 1, 2 and 4 left three buffers, and the caller-memory buffer was revoked again, so
    // index 0 is valid and index 3 is past the end.
    EXPECT_EQ(stream.bufferId(0, &h), 0);
    EXPECT_EQ(stream.bufferId(3, &h), -1006);
}

// Start and stop many times while two threads wait and queue back, as the
// viewer's producer and consumer do.
TEST_F(Stream, ManyCyclesWithConcurrentWaits)
{
    stream.setManual(false);
    stream.setFrameRate(2000);
    for (int cycle = 0; cycle < 20; ++cycle) {
        // Each cycle announces five new buffers and reuses objects[0] to objects[4] as their
        // private pointers.
        const auto handles = announceAndQueue(5);
        ASSERT_EQ(stream.start(0, ~0ull), 0);
        std::atomic<bool> running{true};
        std::atomic<int> received{0};
        std::mutex idsMutex;
        std::set<uint64_t> ids;
        auto worker = [&] {
            while (running) {
                void* user;
                ORV_BUFFER_HANDLE h;
                // Any failure, -1012 from stop included, just loops, so workers leave only when
                // running turns false.
                const int rc = stream.wait(&user, &h, 1000);
                if (rc == -1012)
                    continue;
                if (rc != 0)
                    continue;
                ORV_BUFFER_INFO info{};
                if (stream.bufferInfo(h, &info) == 0) {
                    std::lock_guard<std::mutex> lock(idsMutex);
                    // Two waiters must never get the same image: a repeated id fails the insert.
                    EXPECT_TRUE(ids.insert(info.imageId).second) << "image " << info.imageId << " delivered twice";
                }
                ++received;
                stream.queue(h);
            }
        };
        std::thread a(worker), b(worker);
        stream.acquisitionStart();
        while (received < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Waiters are woken by stop only after running is false, so each ends its loop instead of
        // waiting again; joining comes after.
        stream.acquisitionStop();
        running = false;
        stream.stop(0);
        a.join();
        b.join();
        // Every buffer must be revocable after the flushes, whichever thread held it when the
        // stream stopped.
        ASSERT_EQ(stream.flush(0), 0);
        ASSERT_EQ(stream.flush(1), 0);
        for (size_t i = 0; i < handles.size(); ++i) {
            void* user = nullptr;
            ASSERT_EQ(stream.revoke(handles[i], nullptr, &user), 0) << "cycle " << cycle;
            EXPECT_EQ(user, &objects[i]);
        }
    }
}

// The last owner may let go while the camera runs; the producer, which holds
// the stream only during one step, ends by itself.
TEST(StreamLifetime, OwnerMayLetGoWhileTheCameraRuns)
{
    for (int round = 0; round < 20; ++round) {
        auto stream = std::make_shared<StreamState>();
        StreamState::Hooks hooks;
        hooks.imageSettings = [](SimImageSettings& s) {
            // 32 x 8 Mono-sized images fill the 256-byte buffer exactly.
            s.sensorWidth = s.width = 32;
            s.sensorHeight = s.height = 8;
            return true;
        };
        stream->setHooks(hooks);
        stream->setFrameRate(5000);
        ORV_BUFFER_HANDLE h;
        ASSERT_EQ(stream->announce(nullptr, 256, nullptr, &h), 0);
        ASSERT_EQ(stream->queue(h), 0);
        ASSERT_EQ(stream->start(0, ~0ull), 0);
        stream->acquisitionStart();
        // Sleeping 0, 1 or 2 ms varies where the producer is when the last owner lets go.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        std::weak_ptr<StreamState> weak = stream;
        // No acquisitionStop is called: once the pointer is reset, the stream must still be freed,
        // which the weak pointer expiring shows.
        stream.reset();
        EXPECT_TRUE(simtest::eventually([&] { return weak.expired(); })) << "round " << round;
    }
}
