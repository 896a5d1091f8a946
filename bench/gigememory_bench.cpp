// The memory an open GigE stream costs: state.range(0) streams at once, each
// of 16 buffers of 4 KiB, opened from one camera through the library's C
// interface and given 16 images of 64 x 48 Mono8. Each case runs in a
// process of its own, so that memory an earlier case freed does not hide
// what this one takes. Figures, bytes printed with SI prefixes (5.7M is
// 5.7 MB):
//   rss_bytes_per_stream   how much the resident memory grew from before the
//                          streams opened to when each had its images, by
//                          stream (the kernel sums its per-core counts only
//                          roughly: to within about 1 MB over all streams);
//   goal_bytes_per_stream  the goal: at most 2 MB a stream, what its buffers
//                          and thread need with room to spare; whatever it
//                          remembers of frames must follow the frames it
//                          is given, not the block-id space. Above it the
//                          line reads MISSED and the program fails;
//   images_whole           images completed, of the 16 each stream was sent.
#include "Bounds.h"
#include "GvspSender.h"
#include "Pellago.h"
#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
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

    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* self = static_cast<Completed*>(context);
        if (s->type != OrvGigETL_SIGNAL_FRAME_COMPLETED)
            return 0;
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->frames;
        self->changed.notify_all();
        return 0;
    }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return frames >= count; });
    }
};

// What a measuring process hands back; `error` empty when it measured.
struct Measured {
    double bytesPerStream = 0;
    int imagesWhole = 0;
    char error[120] = {};
};

// Opens a stream of `sender`'s camera and has it given its images; false
// with `m.error` set when it could not be opened.
bool openAndFill(void* camera, gvsp::Sender& sender, void** stream, Completed& completed, Measured& m)
{
    const uint32_t host = 0x7F000001;
    uint16_t port = 0;
    if (addStream(camera, stream, &host, &port, kBufferBytes, kBuffers, 1500, 0, &Completed::callback, &completed)
        != 0) {
        *stream = nullptr;
        std::snprintf(m.error, sizeof m.error, "addStream failed");
        return false;
    }
    sender.setDestination(port);
    for (int i = 0; i < kImagesPerStream; ++i)
        sender.sendImage(uint16_t(1 + i));
    completed.waitFor(kImagesPerStream);
    return true;
}

// In the measuring process: one stream opened first and kept open, so that
// what the first one costs only once (code paged in, the library's own
// state) stays out of the figure; then the streams measured.
Measured measure(int streams)
{
    Measured m;
    gvsp::Sender::Options o;
    o.width = 64;
    o.height = 48;
    o.packetSize = 1500;
    gvsp::Sender sender(o);
    void* camera = nullptr;
    if (openCamera(&camera, 0x7F000001, sender.controlPort()) != 0) {
        std::snprintf(m.error, sizeof m.error, "openCamera failed");
        return m;
    }
    std::vector<Completed> completed(size_t(streams) + 1);
    std::vector<void*> opened(size_t(streams) + 1, nullptr);
    if (openAndFill(camera, sender, &opened[0], completed[0], m)) {
        const double before = residentBytes();
        bool all = true;
        for (int i = 1; i <= streams && all; ++i)
            all = openAndFill(camera, sender, &opened[size_t(i)], completed[size_t(i)], m);
        const double after = residentBytes();
        if (all && (before < 0 || after < 0))
            std::snprintf(m.error, sizeof m.error, "no VmRSS in /proc/self/status");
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

// measure(streams) in a child process.
Measured measureApart(int streams)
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
        const Measured result = measure(streams);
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
        m = measureApart(streams);
    if (m.error[0]) {
        state.SkipWithError(m.error);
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

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithBounds(argc, argv);
}
