// The GigE frame assembler's bookkeeping on its own, as the user-space
// driver runs it: packets of our sender's camera handed over in batches of
// the driver's 64 datagrams, each batch followed by what the driver does
// once its socket is drained (timers, events, resend requests), the time
// from a clock the case sets, advanced by what each packet takes on the
// wire at 10 GbE. The camera answers no resend request. Figures:
//   ns/packet        the assembler's time per packet received, its
//                    bookkeeping included: the CPU time of the thread that
//                    runs it, which a loaded machine does not stretch (the
//                    time of the case is that too);
//   wall_ns/packet   the same on the wall clock, for comparison;
//   bound_ns/packet  what a 1,500-byte packet takes at 10 GbE: 1,200 ns. A
//                    receiver that takes longer falls behind the link;
//                    above it the line reads MISSED and the program fails;
//   completed, abandoned, resend_requests  what the assembler gave back and
//                    asked for in the last run.
#include "Bounds.h"
#include "FilterRequestBlock.h"
#include "FrameAssembler.h"
#include "GvspSender.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using gigefilter::FrameAssembler;
using gvsp::Bytes;

constexpr double kBoundNsPerPacket = 1200;  // 1,500 bytes at 1.25 bytes a nanosecond
constexpr int kBatch = 64;                  // datagrams the driver takes from its socket at once

// The assembler, fed as the driver feeds it; the library releases every
// frame as soon as it is given.
class Receiver {
public:
    Receiver(uint32_t payloadSize, uint32_t buffers, uint32_t bufferBytes)
        : memory_(size_t(buffers) * bufferBytes), assembler_([this] { return now_; })
    {
        assembler_.configure(payloadSize, gigefilter::AssemblerTiming());
        assembler_.createBuffers(memory_.data(), buffers, bufferBytes);
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // One datagram, arriving after the `ns` the one before took on the wire.
    void packet(const Bytes& p, int64_t ns)
    {
        now_ += ns;
        assembler_.packet(p.data(), p.size());
        if (++batched_ == kBatch)
            drained();
    }

    // What the driver does once its socket is drained.
    void drained()
    {
        batched_ = 0;
        assembler_.checkTimers();
        FrameAssembler::Event e;
        while (assembler_.nextEvent(&e)) {
            if (e.type == gigefilter::kEventFrameCompleted)
                ++completed;
            else if (e.type == gigefilter::kEventFrameAbandoned)
                ++abandoned;
            else
                continue;
            assembler_.release(e.frame.blockId);
        }
        FrameAssembler::ResendRun run;
        while (assembler_.nextResendRun(&run)) {
            for (uint32_t i = run.first; i <= run.last; ++i)
                run.status[i] -= 1;  // asked once more, as the library counts
            assembler_.requestsSent();
            ++requests;
        }
    }

    uint64_t completed = 0;
    uint64_t abandoned = 0;
    uint64_t requests = 0;

private:
    int64_t now_ = 1000000000;
    std::vector<uint8_t> memory_;  // the buffers, kept while the assembler is
    FrameAssembler assembler_;
    int batched_ = 0;
};

// The packets of one image of `camera`, leader to trailer, each with a
// stamp and payload of its own. `fill` reuses the storage of the packets
// given.
struct Image {
    std::vector<Bytes> packets;

    void fill(const gvsp::Sender& camera, uint16_t blockId, uint32_t serial)
    {
        packets.resize(camera.dataPackets() + 2);
        for (uint32_t id = 0; id < packets.size(); ++id)
            camera.fill(packets[id], blockId, id, serial);
    }
    // The same image under another id and stamp, its payload kept: cheaper
    // than fill() where the assembler looks at no pixel.
    void renumber(const gvsp::Sender& camera, uint16_t blockId, uint32_t serial)
    {
        camera.fill(packets.front(), blockId, 0, serial);
        for (Bytes& p : packets) {
            p[2] = uint8_t(blockId >> 8);
            p[3] = uint8_t(blockId);
        }
    }
};

gvsp::Sender::Options cameraOptions(uint32_t width, uint32_t height, uint32_t packetSize)
{
    gvsp::Sender::Options o;
    o.width = width;
    o.height = height;
    o.packetSize = packetSize;
    o.markSends = true;
    return o;
}

// Nanoseconds a packet of `bytes` takes on the wire at 10 GbE.
int64_t wireNs(size_t bytes)
{
    return int64_t(double(bytes + 28) / 1.25);  // with IP and UDP headers
}

// Seconds the assembler took: the calling thread's CPU time, and the wall
// clock's.
struct Took {
    double cpu = 0;
    double wall = 0;
    Took& operator+=(const Took& other)
    {
        cpu += other.cpu;
        wall += other.wall;
        return *this;
    }
};

// Hands `image` over, the packets `skip` is true for left out.
template <typename Skip>
Took give(Receiver& receiver, const Image& image, Skip skip)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadClock::ownCpuSeconds();
    for (uint32_t id = 0; id < image.packets.size(); ++id)
        if (!skip(id))
            receiver.packet(image.packets[id], wireNs(image.packets[id].size()));
    return {ThreadClock::ownCpuSeconds() - cpuStart,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

Took give(Receiver& receiver, const Image& image)
{
    return give(receiver, image, [](uint32_t) { return false; });
}

void reportPerPacket(benchmark::State& state, const Took& took, uint64_t packets, const Receiver& receiver,
                     const std::string& what)
{
    const double nsPerPacket = packets ? took.cpu * 1e9 / double(packets) : 0;
    state.counters["ns/packet"] = nsPerPacket;
    state.counters["wall_ns/packet"] = packets ? took.wall * 1e9 / double(packets) : 0;
    state.counters["bound_ns/packet"] = kBoundNsPerPacket;
    state.counters["completed"] = double(receiver.completed);
    state.counters["abandoned"] = double(receiver.abandoned);
    state.counters["resend_requests"] = double(receiver.requests);
    if (nsPerPacket > kBoundNsPerPacket) {
        char figures[80];
        std::snprintf(figures, sizeof figures, ": %.0f ns a packet, above the %.0f ns of a packet at 10 GbE",
                      nsPerPacket, kBoundNsPerPacket);
        missBound(state, what + figures);
    }
}

// 5 MP Mono8 in packets of 1,500 bytes (3,444 of them).
constexpr uint32_t kWidth = 2592, kHeight = 1944, kPacketSize = 1500;
constexpr uint32_t kWholePerRun = 8;

// First state.range(0) images that each miss one data packet, which stay
// open: the camera does not answer and their retries are not used up within
// a run. The holes are spread over the image, or with state.range(1) all at
// its first data packet, where a loss leaves the most of a frame behind it.
// Then kWholePerRun whole images, back to back; ns/packet is theirs. Each
// run on a new assembler, of one buffer for each image.
void BM_BookkeepingWithOpenHoles(benchmark::State& state)
{
    const uint32_t holes = uint32_t(state.range(0));
    const bool early = state.range(1) != 0;
    const gvsp::Sender camera(cameraOptions(kWidth, kHeight, kPacketSize));
    Image image;
    image.fill(camera, 1, 1);
    uint64_t packets = 0;
    Took seconds;
    uint32_t serial = 0;
    std::unique_ptr<Receiver> receiver;
    for (auto _ : state) {
        receiver = std::make_unique<Receiver>(camera.payloadSize(), holes + kWholePerRun + 1, camera.imageBytes());
        uint16_t blockId = 1;
        for (uint32_t k = 0; k < holes; ++k) {
            image.renumber(camera, blockId++, ++serial);
            const uint32_t hole = early ? 1 : 1 + (k + 1) * camera.dataPackets() / (holes + 1);
            give(*receiver, image, [hole](uint32_t id) { return id == hole; });
        }
        Took run;
        for (uint32_t k = 0; k < kWholePerRun; ++k) {
            image.renumber(camera, blockId++, ++serial);
            run += give(*receiver, image);
        }
        state.SetIterationTime(run.cpu);
        seconds += run;
        packets += uint64_t(kWholePerRun) * image.packets.size();
    }
    reportPerPacket(state, seconds, packets, *receiver,
                    std::to_string(holes) + " open 5 MP frames with an unanswered hole each"
                        + (early ? " at its start" : ""));
    state.counters["open_with_hole"] = holes;
}
BENCHMARK(BM_BookkeepingWithOpenHoles)
    ->ArgNames({"holes", "early"})
    ->Args({0, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();

// state.range(0) whole 64 x 64 Mono8 images (leader, 3 data packets,
// trailer), each a new send of one block id, back to back within the frame
// time-out, then the leader of one more: ns/packet over them all, and
// last_leader_us, what that leader took.
void BM_FramesOfOneId(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    const gvsp::Sender camera(cameraOptions(64, 64, 1436));
    Image image;
    Took seconds;
    double leaderSeconds = 0;
    uint64_t packets = 0;
    std::unique_ptr<Receiver> receiver;
    for (auto _ : state) {
        receiver = std::make_unique<Receiver>(camera.payloadSize(), 16, camera.imageBytes());
        Took run;
        for (uint32_t serial = 1; serial <= frames; ++serial) {
            image.fill(camera, 1, serial);
            run += give(*receiver, image);
        }
        receiver->drained();
        image.fill(camera, 1, frames + 1);
        const Took leader = give(*receiver, image, [](uint32_t id) { return id != 0; });
        run += leader;
        state.SetIterationTime(run.cpu);
        seconds += run;
        leaderSeconds += leader.cpu;
        packets += uint64_t(frames) * image.packets.size() + 1;
    }
    reportPerPacket(state, seconds, packets, *receiver,
                    std::to_string(frames) + " frames of one id within the time-out");
    state.counters["last_leader_us"] = leaderSeconds * 1e6 / double(state.iterations());
}
BENCHMARK(BM_FramesOfOneId)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithBounds(argc, argv);
}
