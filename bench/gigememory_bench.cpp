// The memory an open GigE stream costs: state.range(0) streams at once, each
// of 16 buffers of 4 KiB, opened from one camera through the library's C
// interface and given 16 images of 64 x 48 Mono8. Each case runs in a
// process of its own, so that memory an earlier case freed does not hide
// what this one takes. Figures, bytes printed with SI prefixes (5.7M is
// 5.7 MB):
//   rss_bytes_per_stream   how much the resident memory grew from before the
//                          streams opened to when each had its images, by
//                          stream, counted page by page (smaps_rollup: the
//                          VmRSS sum of per-core counts is a few hundred KB
//                          off);
//   goal_bytes_per_stream  the goal: at most 2 MB a stream, what its buffers
//                          and thread need with room to spare; whatever it
//                          remembers of frames must follow the frames it
//                          is given, not the block-id space. Above it the
//                          line reads MISSED and the program fails;
//   images_whole           images completed, of the 16 each stream was sent.
// And one stream of 256 buffers given 64 x 48 Mono8 images at about 45,000
// a second for 2.5 s, longer than its 1 s frame time-out, the camera
// leaving out 1 % of its packets and answering every request, so that what
// a stream remembers of the frames it gave, those that had packets asked
// for again among them, grows as far as it will; below 90 % of that rate
// it measured nothing, and fails:
//   bytes_beyond_buffers   how much the resident memory grew from before the
//                          stream opened to the end, less its buffers;
//   goal_bytes             the same goal of 2 MB;
//   frames_per_s           the rate the camera reached;
//   images_whole, asked_again  images completed of those sent, and packets
//                          the camera was asked for again;
//   unanswered             requests for images older than the camera
//                          remembers (1 s of them, the frame time-out);
//   rx_cpu_s, rx_waited_ms  the receive thread's CPU time over the run,
//                          and the time it was ready but waited for a core
//                          (the machine's load, not the stream).
// The camera sends from a core of its own, paced by the clock.
#include "Bounds.h"
#include "GvspSender.h"
#include "Pellago.h"
#include "ResidentMemory.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double kGoalBytesPerStream = 2e6;
constexpr int32_t kBufferBytes = 4096;
constexpr int32_t kBuffers = 16;
constexpr int kImagesPerStream = 16;

// Frames a stream completed.
struct Completed {
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    ThreadClock receiver;  // the thread calling back, from its first call on

    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* self = static_cast<Completed*>(context);
        self->receiver.capture();
        if (s->type != OrvGigETL_SIGNAL_FRAME_COMPLETED)
            return 0;
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->frames;
        self->changed.notify_all();
        return 0;
    }
    bool waitFor(int count, std::chrono::milliseconds most = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, most, [&] { return frames >= count; });
    }
};

// What a measuring process hands back; `error` empty when it measured.
struct Measured {
    double bytesPerStream = 0;
    int imagesWhole = 0;
    double imagesSent = 0;
    double framesPerSecond = 0;
    double askedAgain = 0;
    double unanswered = 0;
    double rxCpuSeconds = 0;
    double rxWaitedSeconds = 0;
    char error[120] = {};
};

// Opens a stream of `sender`'s camera and points the sender at it; false
// with `m.error` set when it could not be opened.
bool openStream(void* camera, gvsp::Sender& sender, void** stream, Completed& completed, Measured& m,
                int32_t buffers = kBuffers)
{
    const uint32_t host = 0x7F000001;
    uint16_t port = 0;
    if (addStream(camera, stream, &host, &port, kBufferBytes, buffers, 1500, 0, &Completed::callback, &completed)
        != 0) {
        *stream = nullptr;
        std::snprintf(m.error, sizeof m.error, "addStream failed");
        return false;
    }
    sender.setDestination(port);
    return true;
}

// Opens a stream and has it given its images.
bool openAndFill(void* camera, gvsp::Sender& sender, void** stream, Completed& completed, Measured& m)
{
    if (!openStream(camera, sender, stream, completed, m))
        return false;
    for (int i = 0; i < kImagesPerStream; ++i)
        sender.sendImage(uint16_t(1 + i));
    completed.waitFor(kImagesPerStream);
    return true;
}

gvsp::Sender::Options smallImages()
{
    gvsp::Sender::Options o;
    o.width = 64;
    o.height = 48;
    o.packetSize = 1500;
    return o;
}

// In the measuring process, a camera of `sender`, one stream of it opened
// first and kept open, so that what the first one costs only once (code
// paged in, the library's own state) stays out of the figure; then
// `streams` streams opened by `run`, which returns the resident memory to
// count their growth from.
Measured measureStreams(gvsp::Sender& sender, int streams,
                        const std::function<double(void* camera, std::vector<Completed>&, std::vector<void*>&,
                                                   Measured&)>& run)
{
    Measured m;
    void* camera = nullptr;
    if (openCamera(&camera, 0x7F000001, sender.controlPort()) != 0) {
        std::snprintf(m.error, sizeof m.error, "openCamera failed");
        return m;
    }
    std::vector<Completed> completed(size_t(streams) + 1);
    std::vector<void*> opened(size_t(streams) + 1, nullptr);
    if (openAndFill(camera, sender, &opened[0], completed[0], m)) {
        const double before = run(camera, completed, opened, m);
        const double after = residentBytesExact();
        if (!m.error[0] && (before < 0 || after < 0))
            std::snprintf(m.error, sizeof m.error, "no Rss in /proc/self/smaps_rollup");
        m.bytesPerStream = (after - before) / streams;
        for (int i = 1; i <= streams; ++i) {
            std::lock_guard<std::mutex> hold(completed[size_t(i)].lock);
            m.imagesWhole += completed[size_t(i)].frames;
        }
    }
    for (void* stream : opened)
        if (stream)
            closeStream(stream);
    closeCamera(camera);
    return m;
}

// `streams` streams, each given kImagesPerStream images.
Measured measure(int streams)
{
    gvsp::Sender sender(smallImages());
    return measureStreams(sender, streams, [&](void* camera, std::vector<Completed>& completed,
                                               std::vector<void*>& opened, Measured& m) {
        const double before = residentBytesExact();
        for (int i = 1; i <= streams; ++i)
            if (!openAndFill(camera, sender, &opened[size_t(i)], completed[size_t(i)], m))
                break;
        return before;
    });
}

constexpr double kFramesPerSecond = 45000;
constexpr double kStreamSeconds = 2.5;
constexpr int kLossPerThousand = 10;
// Enough for the frames that come while one waits for the packets asked for
// again (5 ms), so that those are not dropped for want of room.
constexpr int32_t kBuffersAtFrameRate = 256;

// Keeps the calling thread to the last core the process may use, where
// allowed.
void onLastCore()
{
    cpu_set_t all, last;
    CPU_ZERO(&last);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof all, &all) != 0)
        return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &last);
            break;
        }
    ::pthread_setaffinity_np(::pthread_self(), sizeof last, &last);
}

// Sends `images` images, as the camera's run will (gvsp::Unheld), to a
// socket of its own that reads none, and a packet as a resend would be:
// the sending code is paged in and its storage made before a figure starts.
// The sender is pointed elsewhere afterwards by openStream.
void sendAside(gvsp::Sender& sender, int images)
{
    const int aside = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    socklen_t length = sizeof a;
    if (aside < 0 || ::bind(aside, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(aside, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (aside >= 0)
            ::close(aside);
        return;
    }
    sender.setDestination(ntohs(a.sin_port));
    const gvsp::Unheld unheld;
    for (int i = 0; i < images; ++i)
        sender.repeatImage(uint16_t(1 + i));
    sender.send(sender.packet(1, 1));
    ::close(aside);
}

// One stream given images at kFramesPerSecond for kStreamSeconds, block ids
// 1 to 65535 in turn; measured while it is still open, its buffers left
// out.
Measured measureAtFrameRate()
{
    gvsp::Sender::Options o = smallImages();
    o.lossPerThousand = kLossPerThousand;
    // Every request within the stream's frame time-out (1 s) is answered.
    o.rememberedImages = uint32_t(kFramesPerSecond);
    gvsp::Sender sender(o);
    const int frames = int(kFramesPerSecond * kStreamSeconds);
    const auto next = [](uint16_t blockId) { return blockId == 65535 ? uint16_t(1) : uint16_t(blockId + 1); };
    return measureStreams(sender, 1, [&](void* camera, std::vector<Completed>& completed,
                                                    std::vector<void*>& opened, Measured& m) {
        // The camera on a core of its own, raised once for the whole run
        // (gvsp::Unheld), paced by the clock. Its thread starts before the
        // figure does, and makes its own record of each id there (the images
        // all left out) and sends aside: what the camera keeps, and the code
        // it pages in, are not the stream's.
        std::promise<void> ready;
        std::promise<bool> go;
        double seconds = 0;
        std::thread sending([&] {
            onLastCore();
            for (uint16_t blockId = 1; blockId != 0; ++blockId)
                sender.sendImage(blockId, [](uint32_t) { return true; });
            sendAside(sender, 100);
            ready.set_value();
            if (!go.get_future().get())
                return;
            const gvsp::Unheld unheld;
            const auto start = std::chrono::steady_clock::now();
            uint16_t blockId = 1;
            for (int i = 0; i < frames; ++i, blockId = next(blockId)) {
                const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(i / kFramesPerSecond));
                while (std::chrono::steady_clock::now() < due) {
                }
                sender.sendImage(blockId);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        ready.get_future().wait();
        std::thread([] {}).join();  // the code that joins a thread paged in
        const double before = residentBytesExact();
        const bool opened1 = openStream(camera, sender, &opened[1], completed[1], m, kBuffersAtFrameRate);
        const uint64_t askedBefore = sender.resendsServed();
        go.set_value(opened1);
        sending.join();
        if (!opened1)
            return before;
        // The last images, while the stream still remembers the frames of
        // its last time-out.
        completed[1].waitFor(frames, std::chrono::milliseconds(200));
        m.imagesSent = frames;
        m.framesPerSecond = frames / seconds;
        m.askedAgain = double(sender.resendsServed() - askedBefore);
        m.unanswered = double(sender.resendsRefused());
        m.rxCpuSeconds = completed[1].receiver.cpuSeconds();
        m.rxWaitedSeconds = completed[1].receiver.waitedSeconds();
        return before + double(kBuffersAtFrameRate) * kBufferBytes;
    });
}

// measure() in a child process.
Measured measureApart(const std::function<Measured()>& measure)
{
    Measured m;
    int channel[2];
    if (::pipe(channel) != 0) {
        std::snprintf(m.error, sizeof m.error, "pipe failed");
        return m;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Measured result = measure();
        const bool written = ::write(channel[1], &result, sizeof result) == ssize_t(sizeof result);
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    const bool read = child > 0 && ::read(channel[0], &m, sizeof m) == ssize_t(sizeof m);
    ::close(channel[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    if (!read)
        std::snprintf(m.error, sizeof m.error, "the measuring process ended without a result (status %d)", status);
    return m;
}

void BM_StreamMemory(benchmark::State& state)
{
    const int streams = int(state.range(0));
    Measured m;
    for (auto _ : state)
        m = measureApart([streams] { return measure(streams); });
    if (m.error[0]) {
        failUnmeasured(state, m.error);
        return;
    }
    state.counters["rss_bytes_per_stream"] = m.bytesPerStream;
    state.counters["goal_bytes_per_stream"] = kGoalBytesPerStream;
    state.counters["images_whole"] = double(m.imagesWhole) / streams;
    if (m.bytesPerStream > kGoalBytesPerStream) {
        char what[160];
        std::snprintf(what, sizeof what, "%d open streams took %.2f MB each, above the goal of %.0f MB", streams,
                      m.bytesPerStream / 1e6, kGoalBytesPerStream / 1e6);
        missBound(state, what);
    }
}
BENCHMARK(BM_StreamMemory)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_StreamMemoryAtFrameRate(benchmark::State& state)
{
    Measured m;
    for (auto _ : state)
        m = measureApart(measureAtFrameRate);
    if (m.error[0]) {
        failUnmeasured(state, m.error);
        return;
    }
    if (m.framesPerSecond < 0.9 * kFramesPerSecond) {
        char why[120];
        std::snprintf(why, sizeof why, "nothing measured: the camera sent %.0f frames a second, not %.0f",
                      m.framesPerSecond, kFramesPerSecond);
        failUnmeasured(state, why);
        return;
    }
    state.counters["bytes_beyond_buffers"] = m.bytesPerStream;
    state.counters["goal_bytes"] = kGoalBytesPerStream;
    state.counters["frames_per_s"] = m.framesPerSecond;
    state.counters["images_whole"] = m.imagesSent > 0 ? m.imagesWhole / m.imagesSent : 0;
    state.counters["asked_again"] = m.askedAgain;
    state.counters["unanswered"] = m.unanswered;
    state.counters["rx_cpu_s"] = m.rxCpuSeconds;
    state.counters["rx_waited_ms"] = m.rxWaitedSeconds * 1e3;
    if (m.bytesPerStream > kGoalBytesPerStream) {
        char what[160];
        std::snprintf(what, sizeof what,
                      "a stream given %.0f frames a second held %.2f MB beyond its buffers, above the goal of %.0f MB",
                      m.framesPerSecond, m.bytesPerStream / 1e6, kGoalBytesPerStream / 1e6);
        missBound(state, what);
    }
}
BENCHMARK(BM_StreamMemoryAtFrameRate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithBounds(argc, argv);
}
