// GVSP receive through the GigE library and its user-space driver: images
// from our sender at 1 GbE, 10 GbE and line rate, and from the camera
// simulator of aravis-tools at its largest image. Figures: MB/s, images/s,
// receive-thread CPU per image, frames lost and abandoned, and the packets
// the receiver missed:
//   kernel_drops    datagrams the kernel dropped on the stream socket, its
//                   receive buffer full;
//   asked_again     packets the receiver asked for again (each request of a
//                   packet counts; for the camera simulator, which keeps no
//                   count, the resent packets that arrived);
//   resent_packets  packets that came only when asked for again;
//   never_arrived   packets that did not reach the socket (left out by our
//                   sender on purpose, or dropped by the kernel) and were not
//                   made good by a resend;
//   lost_packets    asked_again + never_arrived: 0 only when every packet
//                   came at its first send.
// Beside them, the machine's own ceiling: the same packets through a bare
// sendmmsg / recvmmsg pair. And the two side by side at 10 GbE, the sender
// on a core of its own and the machine's other cores busy, where a receiver
// that falls behind shows: the library may drop in no larger a share of
// its runs than the bare pair (a bound, see Bounds.h). And at 10 GbE with
// the sender leaving out packets and answering every request, against the
// same run without loss: no images may be lost where that run loses none.
// And the camera simulator at 640 x 480 every 1 ms in 8192-byte packets
// beside a spinning thread on every core: no frame id may be signalled
// twice, nor one skipped without a signal where the kernel dropped nothing.
#include "Bounds.h"
#include "CameraSimulator.h"
#include "GvspSender.h"
#include "Pellago.h"
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/udp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Datagrams the kernel dropped so far on this process's UDP socket bound to
// `port` (host order), its receive buffer full, from /proc/net/udp; -1 when
// no such socket is listed.
int64_t kernelDrops(uint16_t port)
{
    std::set<unsigned long> own;  // inodes of this process's sockets
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(fds)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            unsigned long inode = 0;
            if (::readlink(link.c_str(), target, sizeof target - 1) > 0
                && std::sscanf(target, "socket:[%lu]", &inode) == 1)
                own.insert(inode);
        }
        ::closedir(fds);
    }
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    int64_t drops = -1;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        std::string references, pointer;
        uint64_t dropped = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode
              >> references >> pointer >> dropped))
            continue;
        const size_t colon = local.find(':');
        if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port
            && own.count(inode))
            drops = std::max<int64_t>(drops, 0) + int64_t(dropped);
    }
    return drops;
}

// Counts what reaches the stream callback; the receive thread, which calls
// it, is known from its first call on.
struct Tally {
    std::mutex lock;
    std::condition_variable changed;
    int completed = 0;
    int abandoned = 0;
    uint32_t lostFrames = 0;
    uint64_t resentPackets = 0;
    uint64_t bytes = 0;
    ThreadClock receiver;
    double rxCpuSeconds = 0;     // of the receive thread, over the runs
    double rxWaitedSeconds = 0;  // that it waited for a core meanwhile

    // The receive thread's CPU time and wait so far; negative before its
    // first image, when the thread is not yet known.
    struct Mark {
        double cpu, waited;
    };
    Mark mark() const { return {receiver.cpuSeconds(), receiver.waitedSeconds()}; }
    // Adds what the receive thread used since `from` to the runs' figures
    // and returns it: before its first image, what it used is the run's.
    Mark addRunSince(const Mark& from)
    {
        const Mark now = mark();
        const Mark run = {now.cpu >= 0 ? now.cpu - std::max(from.cpu, 0.0) : 0,
                          now.waited >= 0 ? now.waited - std::max(from.waited, 0.0) : 0};
        std::lock_guard<std::mutex> hold(lock);
        rxCpuSeconds += run.cpu;
        rxWaitedSeconds += run.waited;
        return run;
    }

    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* self = static_cast<Tally*>(context);
        self->receiver.capture();
        if (s->type != OrvGigETL_SIGNAL_FRAME_COMPLETED && s->type != OrvGigETL_SIGNAL_FRAME_ABANDONED)
            return 0;
        const auto* r = static_cast<const ImageRecord*>(s->data);
        std::lock_guard<std::mutex> hold(self->lock);
        self->lostFrames = r->lostFrames;
        self->resentPackets += r->resentPackets;
        if (s->type == OrvGigETL_SIGNAL_FRAME_COMPLETED) {
            ++self->completed;
            self->bytes += r->frameSize;
        } else {
            ++self->abandoned;
        }
        self->changed.notify_all();
        return 0;
    }
    int delivered()
    {
        std::lock_guard<std::mutex> hold(lock);
        return completed + abandoned;
    }
    bool waitFor(int images, int ms)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(ms),
                                [&] { return completed + abandoned >= images; });
    }
};

// Packets that did not reach the receiver's socket: those the sender left
// out on purpose and those the kernel dropped; and the packets the receiver
// asked for again (negative: not known).
struct Misses {
    uint64_t skipped = 0;
    uint64_t kernelDrops = 0;
    int64_t askedAgain = -1;
};

void report(benchmark::State& state, Tally& t, double seconds, const Misses& m)
{
    const int images = t.completed + t.abandoned;
    const uint64_t missing = m.skipped + m.kernelDrops;
    const uint64_t neverArrived = missing > t.resentPackets ? missing - t.resentPackets : 0;
    const uint64_t askedAgain = m.askedAgain >= 0 ? uint64_t(m.askedAgain) : t.resentPackets;
    state.counters["MB/s"] = seconds > 0 ? double(t.bytes) / seconds / 1e6 : 0;
    state.counters["images/s"] = seconds > 0 ? images / seconds : 0;
    // The receive thread's own time, which a loaded machine does not stretch,
    // beside the wall figures above.
    state.counters["cpu_us/image"] = images > 0 ? t.rxCpuSeconds * 1e6 / images : 0;
    state.counters["rx_cpu_s"] = t.rxCpuSeconds;
    state.counters["rx_waited_ms"] = t.rxWaitedSeconds * 1e3;
    state.counters["abandoned"] = t.abandoned;
    state.counters["lost_frames"] = t.lostFrames;
    state.counters["kernel_drops"] = double(m.kernelDrops);
    state.counters["asked_again"] = double(askedAgain);
    state.counters["resent_packets"] = double(t.resentPackets);
    state.counters["never_arrived"] = double(neverArrived);
    state.counters["lost_packets"] = double(askedAgain + neverArrived);
}

// The rates a case is run at, in bytes per second.
void atNetworkRates(benchmark::internal::Benchmark* b)
{
    b->Arg(125000000)   // 1 GbE
        ->Arg(1250000000)  // 10 GbE
        ->Arg(0)           // line rate of loopback
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
}

// Keeps the calling thread, and the threads it starts from then on, to
// `cores`; false when refused.
bool pinTo(const cpu_set_t& cores)
{
    return ::pthread_setaffinity_np(::pthread_self(), sizeof cores, &cores) == 0;
}

// The calling thread, and the threads it starts meanwhile, as a sender on
// `cores` (null: as it was) for the object's lifetime: on them alone, at the
// receive priority the library asks for, or `below` steps under it (refusal
// ignored), so that nothing else the machine runs holds up the camera.
class OnSenderCores {
public:
    explicit OnSenderCores(const cpu_set_t* cores, int below = 0)
    {
        moved_ = cores && ::pthread_getaffinity_np(::pthread_self(), sizeof before_, &before_) == 0
                 && ::pthread_getschedparam(::pthread_self(), &policy_, &priority_) == 0 && pinTo(*cores);
        if (!moved_)
            return;
        sched_param priority{};
        priority.sched_priority = sched_get_priority_max(SCHED_FIFO) - below;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
    }
    ~OnSenderCores()
    {
        if (!moved_)
            return;
        ::pthread_setschedparam(::pthread_self(), policy_, &priority_);
        pinTo(before_);
    }
    OnSenderCores(const OnSenderCores&) = delete;
    OnSenderCores& operator=(const OnSenderCores&) = delete;

private:
    cpu_set_t before_{};
    int policy_ = SCHED_OTHER;
    sched_param priority_{};
    bool moved_ = false;
};

// The buffers of a stream from our sender.
constexpr int32_t kStreamBuffers = 16;

// A stream of 5 MP Mono8 images at packet size 1500 from our sender to the
// library, paced to `bytesPerSecond` (0: as fast as it can send), losing
// packets at the ratio given (it resends what is asked for). With
// `senderCores`, the sender's threads, sending and resending, run as a
// camera's on a machine of its own (OnSenderCores), the resend thread
// above the sending one, on `resendCores` when given; the library's run
// where the caller's do.
class SenderStream {
public:
    SenderStream(uint64_t bytesPerSecond, int lossPerThousand, const cpu_set_t* senderCores = nullptr,
                 const cpu_set_t* resendCores = nullptr)
        : senderCores_(senderCores), bytesPerSecond_(bytesPerSecond),
          sender_(makeSender(options(bytesPerSecond, lossPerThousand), resendCores ? resendCores : senderCores))
    {
        openCamera(&camera_, 0x7F000001, sender_->controlPort());
        const uint32_t host = 0x7F000001;
        uint16_t port = 0;
        if (addStream(camera_, &stream_, &host, &port, int32_t(sender_->imageBytes()), kStreamBuffers, 1500, 0,
                      &Tally::callback, &tally)
            != 0) {
            stream_ = nullptr;
            error_ = "addStream failed";
            return;
        }
        port_ = port;
        sender_->setDestination(port);
        dropsBefore_ = kernelDrops(port);
        if (dropsBefore_ < 0)
            error_ = "the stream socket is not in /proc/net/udp";
    }
    ~SenderStream() { close(); }

    const char* error() const { return error_; }

    // Sends `images` images and waits up to 10 s for them; the seconds taken.
    double sendImages(int images)
    {
        const int before = tally.delivered();
        const Tally::Mark rxBefore = tally.mark();
        const auto start = std::chrono::steady_clock::now();
        const auto send = [this, images] {
            const auto begun = std::chrono::steady_clock::now();
            const uint64_t resentBefore = sender_->resendsServed();
            for (int i = 0; i < images; ++i)
                sender_->sendImage(id_++);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            // Resent packets counted as whole data packets: at most.
            const uint64_t bytes = uint64_t(images) * imageDatagramBytes()
                                   + (sender_->resendsServed() - resentBefore) * (8 + sender_->payloadSize());
            senderShare_ = bytesPerSecond_ > 0 && seconds > 0 ? double(bytes) / seconds / double(bytesPerSecond_) : 0;
        };
        if (senderCores_) {
            std::thread sending([&] {
                // Under the resend thread: a request is answered at once, as
                // a camera answers it, not once the images are sent.
                OnSenderCores on(senderCores_, 1);
                send();
            });
            sending.join();
        } else {
            send();
        }
        tally.waitFor(before + images, 10000);
        const Tally::Mark run = tally.addRunSince(rxBefore);
        lastRxCpu_ = run.cpu;
        lastRxWaited_ = run.waited;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Of the last images sent, the receive thread's CPU time, and the time
    // it was ready to run but waited for a core.
    double lastRxCpu() const { return lastRxCpu_; }
    double lastRxWaited() const { return lastRxWaited_; }

    // Of the last images sent, the share of the set rate the sender
    // reached: the bytes of the datagrams it sent, those it sent again
    // meanwhile included, over the time it took to send them.
    double senderShare() const { return senderShare_; }

    // Datagrams the kernel dropped on the stream socket so far.
    uint64_t socketDrops() const { return uint64_t(std::max<int64_t>(kernelDrops(port_) - dropsBefore_, 0)); }

    // Closes the stream; what was missed until then.
    Misses close()
    {
        if (stream_) {
            misses_.skipped = sender_->packetsLost();
            misses_.kernelDrops = socketDrops();
            misses_.askedAgain = int64_t(sender_->resendsServed());
            closeStream(stream_);
            stream_ = nullptr;
        }
        if (camera_)
            closeCamera(camera_);
        camera_ = nullptr;
        return misses_;
    }

    Tally tally;

private:
    static gvsp::Sender::Options options(uint64_t bytesPerSecond, int lossPerThousand)
    {
        gvsp::Sender::Options o;
        o.width = 2592;
        o.height = 1944;
        o.packetSize = 1500;
        o.bytesPerSecond = bytesPerSecond;
        o.lossPerThousand = lossPerThousand;
        return o;
    }
    // The bytes of an image's datagrams, each with its GVSP header.
    uint64_t imageDatagramBytes() const
    {
        const uint64_t leaderAndTrailer =
            sender_->packet(1, 0).size() + sender_->packet(1, sender_->dataPackets() + 1).size();
        return leaderAndTrailer + 8 * uint64_t(sender_->dataPackets()) + sender_->imageBytes();
    }
    // The sender's resend thread starts on `cores`.
    static std::unique_ptr<gvsp::Sender> makeSender(const gvsp::Sender::Options& o, const cpu_set_t* cores)
    {
        OnSenderCores on(cores);
        return std::make_unique<gvsp::Sender>(o);
    }

    const cpu_set_t* senderCores_;
    uint64_t bytesPerSecond_;
    std::unique_ptr<gvsp::Sender> sender_;
    void* camera_ = nullptr;
    void* stream_ = nullptr;
    uint16_t port_ = 0;
    int64_t dropsBefore_ = -1;
    uint16_t id_ = 1;
    double senderShare_ = 0;
    double lastRxCpu_ = 0;
    double lastRxWaited_ = 0;
    Misses misses_;
    const char* error_ = nullptr;
};

// The images of one run of a case.
constexpr int kImagesPerRun = 40;

void receiveFromSender(benchmark::State& state, uint64_t bytesPerSecond, int lossPerThousand)
{
    SenderStream stream(bytesPerSecond, lossPerThousand);
    if (stream.error()) {
        state.SkipWithError(stream.error());
        return;
    }
    double seconds = 0;
    for (auto _ : state)
        seconds += stream.sendImages(kImagesPerRun);
    const Misses misses = stream.close();
    std::lock_guard<std::mutex> hold(stream.tally.lock);
    report(state, stream.tally, seconds, misses);
    state.counters["sender_MB/s"] = double(bytesPerSecond) / 1e6;
    state.counters["sender_skipped"] = double(misses.skipped);
}

// Paced to state.range(0) bytes per second.
void BM_ReceiveFromSender(benchmark::State& state)
{
    receiveFromSender(state, uint64_t(state.range(0)), 0);
}
BENCHMARK(BM_ReceiveFromSender)->Apply(atNetworkRates);

// At 1 GbE, state.range(0) packets per thousand lost and asked for again.
void BM_ReceiveLossyFromSender(benchmark::State& state)
{
    receiveFromSender(state, 125000000, int(state.range(0)));
}
BENCHMARK(BM_ReceiveLossyFromSender)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Loopback UDP with nothing on top: a sender thread sending 44 datagrams a
// call as our GVSP sender does (one segmented send where the kernel offers
// it, else sendmmsg) and a receiver thread with recvmmsg in batches of 32 at
// the library's receive priority, the packets of 40 5 MP images at packet
// size 1500, the driver's receive buffer; paced to a rate in bytes per
// second (0: as fast as it can send). The receiver runs where the caller
// does, the sender there too or on cores given.
class BarePair {
public:
    static constexpr size_t kDatagram = 1500 - 28;  // without IP and UDP headers
    static constexpr size_t kPayload = 1500 - 36;   // without the GVSP header too
    static constexpr uint64_t kPerImage = (2592 * 1944 + kPayload - 1) / kPayload + 2;

    BarePair()
        : rx_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), tx_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001);
        socklen_t length = sizeof address;
        const int receiveBuffer = 32 * 1024 * 1024, sendBuffer = 8 * 1024 * 1024;
        const timeval silence{0, 200000};
        if (rx_ < 0 || tx_ < 0 || ::bind(rx_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(rx_, reinterpret_cast<sockaddr*>(&address), &length) != 0
            || ::connect(tx_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ok_ = false;
            return;
        }
        port_ = ntohs(address.sin_port);
        if (::setsockopt(rx_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
            ::setsockopt(rx_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        ::setsockopt(rx_, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
        ::setsockopt(tx_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        const int segment = int(kDatagram);
        segmented_ = ::setsockopt(tx_, SOL_UDP, UDP_SEGMENT, &segment, sizeof segment) == 0;
    }
    ~BarePair()
    {
        if (rx_ >= 0)
            ::close(rx_);
        if (tx_ >= 0)
            ::close(tx_);
    }

    bool ok() const { return ok_; }

    struct Run {
        uint64_t packets = 0;
        uint64_t received = 0;
        uint64_t socketDrops = 0;  // datagrams the kernel dropped, the receive buffer full
        int imagesHit = 0;  // images a packet of which did not arrive
        double seconds = 0;  // from the first send to the last packet received
        double cpuSeconds = 0;  // of the receiver thread
        double waitedSeconds = 0;  // that the receiver thread waited for a core
        double senderShare = 0;  // of the set rate, that the sender reached
    };

    // The packets of `images` images at `bytesPerSecond`, sent as on
    // OnSenderCores from `senderCores` when given.
    Run send(int images, uint64_t bytesPerSecond, const cpu_set_t* senderCores = nullptr)
    {
        constexpr unsigned kBatch = 32, kSendBatch = 44;
        Run run;
        run.packets = uint64_t(images) * kPerImage;
        std::chrono::steady_clock::time_point last;
        double sendSeconds = 0;
        std::vector<uint32_t> arrived(size_t(images), 0);  // per image
        const int64_t dropsBefore = kernelDrops(port_);
        std::thread receiver([&] {
            // The priority the library asks for its receive thread.
            sched_param priority{};
            priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
            ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);  // refusal ignored
            static uint8_t data[kBatch][2048];
            mmsghdr messages[kBatch] = {};
            iovec vectors[kBatch];
            for (unsigned i = 0; i < kBatch; ++i) {
                vectors[i] = {data[i], sizeof data[i]};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const double before = ThreadClock::ownCpuSeconds(), waitedBefore = ThreadClock::ownWaitedSeconds();
            while (run.received < run.packets) {
                const int n = ::recvmmsg(rx_, messages, kBatch, MSG_WAITFORONE, nullptr);
                if (n <= 0)
                    break;  // silent for 200 ms: the rest is lost
                run.received += uint64_t(n);
                for (int i = 0; i < n; ++i) {
                    uint64_t number = 0;  // of the packet, put in by the sender
                    std::memcpy(&number, data[i], sizeof number);
                    if (number / kPerImage < arrived.size())
                        ++arrived[number / kPerImage];
                }
                last = std::chrono::steady_clock::now();
            }
            run.cpuSeconds = ThreadClock::ownCpuSeconds() - before;
            const double waitedAfter = ThreadClock::ownWaitedSeconds();
            run.waitedSeconds = waitedBefore >= 0 && waitedAfter >= 0 ? waitedAfter - waitedBefore : 0;
        });
        const auto start = std::chrono::steady_clock::now();
        std::thread sender([&] {
            OnSenderCores on(senderCores);
            const auto begun = std::chrono::steady_clock::now();
            auto paceFrom = begun;
            static uint8_t data[kSendBatch * kDatagram] = {};
            mmsghdr messages[kSendBatch] = {};
            iovec vectors[kSendBatch];
            for (unsigned i = 0; i < kSendBatch; ++i) {
                vectors[i] = {data + i * kDatagram, kDatagram};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            for (uint64_t sent = 0; sent < run.packets;) {
                const unsigned count = unsigned(std::min<uint64_t>(kSendBatch, run.packets - sent));
                for (unsigned i = 0; i < count; ++i) {
                    const uint64_t number = sent + i;
                    std::memcpy(data + i * kDatagram, &number, sizeof number);
                }
                const int n = segmented_ ? (::send(tx_, data, count * kDatagram, 0) < 0 ? 0 : int(count))
                                         : ::sendmmsg(tx_, messages, count, 0);
                if (n <= 0)
                    continue;
                sent += uint64_t(n);
                if (bytesPerSecond == 0)
                    continue;
                const auto due = paceFrom + std::chrono::nanoseconds(sent * kDatagram * 1000000000ull / bytesPerSecond);
                // Held up, it goes on at the rate, as the scripted camera does.
                const auto behind = std::chrono::steady_clock::now() - due;
                if (behind > std::chrono::microseconds(200))
                    paceFrom += behind - std::chrono::microseconds(200);
                if (due - std::chrono::steady_clock::now() > std::chrono::microseconds(200))
                    std::this_thread::sleep_until(due);
                while (std::chrono::steady_clock::now() < due) {
                }
            }
            sendSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        });
        sender.join();
        receiver.join();
        run.seconds = std::chrono::duration<double>(last - start).count();
        run.socketDrops = uint64_t(std::max<int64_t>(kernelDrops(port_) - std::max<int64_t>(dropsBefore, 0), 0));
        if (bytesPerSecond > 0 && sendSeconds > 0)
            run.senderShare = double(run.packets * kDatagram) / sendSeconds / double(bytesPerSecond);
        run.imagesHit = int(std::count_if(arrived.begin(), arrived.end(), [](uint32_t n) { return n < kPerImage; }));
        return run;
    }

private:
    int rx_ = -1;
    int tx_ = -1;
    uint16_t port_ = 0;  // of the receiver
    bool ok_ = true;
    bool segmented_ = false;
};

// The bare pair at state.range(0) bytes per second. MB/s counts the image
// bytes the packets carry, as the library's cases do.
void BM_LoopbackCeiling(benchmark::State& state)
{
    BarePair pair;
    if (!pair.ok()) {
        state.SkipWithError("loopback sockets");
        return;
    }
    const uint64_t bytesPerSecond = uint64_t(state.range(0));
    double seconds = 0, cpu = 0;
    uint64_t received = 0, lost = 0;
    for (auto _ : state) {
        const BarePair::Run run = pair.send(kImagesPerRun, bytesPerSecond);
        seconds += run.seconds;
        cpu += run.cpuSeconds;
        received += run.received;
        lost += run.packets - run.received;
    }
    state.counters["MB/s"] = seconds > 0 ? double(received) * BarePair::kPayload / seconds / 1e6 : 0;
    state.counters["cpu_us/image"] =
        received ? cpu * 1e6 / double(received) * double(BarePair::kPerImage) : 0;
    state.counters["receiver_cores"] = seconds > 0 ? cpu / seconds : 0;
    state.counters["lost_packets"] = double(lost);
    state.counters["sender_MB/s"] = double(bytesPerSecond) / 1e6;
}
BENCHMARK(BM_LoopbackCeiling)->Apply(atNetworkRates);

// Threads that run until the object goes: each loops while running().
class BackgroundThreads {
public:
    ~BackgroundThreads()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    size_t count() const { return threads_.size(); }

protected:
    bool running() const { return !stop_.load(std::memory_order_relaxed); }
    std::vector<std::thread> threads_;

private:
    std::atomic<bool> stop_{false};
};

// The cores of `all` but those of `keep` busy: one thread a core, writing
// over 16 MB of its own, so a receiver on the cores kept competes for the
// shared cache and memory as beside a host's image processing.
class BusyCores : public BackgroundThreads {
public:
    BusyCores(const cpu_set_t& all, const cpu_set_t& keep)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &all) || CPU_ISSET(cpu, &keep))
                continue;
            threads_.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
                std::vector<uint8_t> area(16 << 20);
                while (running())
                    for (size_t i = 0; i < area.size(); i += 64)
                        ++area[i];
                benchmark::DoNotOptimize(area.data());
            });
        }
    }
};

// The cores of the loaded comparison, of those the process may use: the
// last for the sender, as a camera is a machine of its own; the two before
// it for the receiver, where the calling thread, and the threads it starts,
// keep for the object's lifetime; the rest to load. With five or more, the
// one before the receiver's may serve the sender's resends (`resender`,
// else the sender's own core), so that answering requests does not slow its
// sending, as a camera's link answers them beside its images.
class CoreLayout {
public:
    CoreLayout()
    {
        CPU_ZERO(&all);
        CPU_ZERO(&sender);
        CPU_ZERO(&receiver);
        CPU_ZERO(&resender);
        if (::pthread_getaffinity_np(::pthread_self(), sizeof all, &all) != 0)
            return;
        int taken = 0;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < 4; --cpu)
            if (CPU_ISSET(cpu, &all)) {
                cpu_set_t* role = taken == 0 ? &sender : taken < 3 ? &receiver : &resender;
                CPU_SET(cpu, role);
                ++taken;
            }
        if (CPU_COUNT(&all) < 5)
            resender = sender;
        ok_ = CPU_COUNT(&all) >= 4 && pinTo(receiver);
    }
    ~CoreLayout()
    {
        if (ok_)
            pinTo(all);
    }
    CoreLayout(const CoreLayout&) = delete;
    CoreLayout& operator=(const CoreLayout&) = delete;

    bool ok() const { return ok_; }
    int available() const { return CPU_COUNT(&all); }
    cpu_set_t taken() const
    {
        cpu_set_t both;
        CPU_OR(&both, &sender, &receiver);
        return both;
    }

    cpu_set_t all;  // the process's cores
    cpu_set_t sender;
    cpu_set_t receiver;
    cpu_set_t resender;  // not in taken(): busy where BusyCores loads the rest

private:
    bool ok_ = false;
};

// A run of the loaded comparison whose sender reached less of the set rate
// than this measured nothing: a receiver is only held to the rate when it
// was sent at it.
constexpr double kLeastSenderShare = 0.95;

// A run whose receive thread waited for a core longer than this in all
// measured nothing either: the stream socket holds some 25 ms at 10 GbE, so
// a receiver kept waiting a fifth of that may drop for the machine's load,
// not for what it does.
constexpr double kMostRxWaitedSeconds = 0.005;

// Whether a run says something of the receiver: its sender reached the rate
// and the machine did not keep the receive thread waiting.
bool measuredRun(double senderShare, double rxWaitedSeconds)
{
    return senderShare >= kLeastSenderShare && rxWaitedSeconds <= kMostRxWaitedSeconds;
}

// What one side of the loaded comparison saw.
struct LoadedSide {
    int runs = 0;  // measured (measuredRun)
    int slowRuns = 0;  // whose sender fell short of the rate, left out of the figures below but the share
    int heldUpRuns = 0;  // whose receiver the machine kept waiting, left out likewise
    int dropping = 0;  // runs in which the stream socket dropped packets
    uint64_t dropped = 0;
    uint64_t imagesLost = 0;  // that did not arrive whole
    double shareSum = 0;
    double leastShare = 0;
    int allRuns = 0;
    double rxCpuSeconds = 0;     // of the receive thread, over every run
    double rxWaitedSeconds = 0;  // that it waited for a core, over every run
    double mostRxWaited = 0;     // in one run

    void add(double senderShare, uint64_t drops, uint64_t lost, double rxCpu, double rxWaited)
    {
        shareSum += senderShare;
        leastShare = allRuns++ == 0 ? senderShare : std::min(leastShare, senderShare);
        rxCpuSeconds += rxCpu;
        rxWaitedSeconds += rxWaited;
        mostRxWaited = std::max(mostRxWaited, rxWaited);
        if (senderShare < kLeastSenderShare) {
            ++slowRuns;
            return;
        }
        if (!measuredRun(senderShare, rxWaited)) {
            ++heldUpRuns;
            return;
        }
        ++runs;
        dropping += drops > 0 ? 1 : 0;
        dropped += drops;
        imagesLost += lost;
    }
    // Of the runs measured, the share in which packets were dropped.
    double droppingShare() const { return runs > 0 ? double(dropping) / runs : 0; }
    double meanShare() const { return allRuns > 0 ? shareSum / allRuns : 0; }

    void report(benchmark::State& state, const std::string& side) const
    {
        state.counters[side + "_runs"] = runs;
        state.counters[side + "_runs_dropping"] = dropping;
        state.counters[side + "_dropped_packets"] = double(dropped);
        state.counters[side + "_images_lost"] = double(imagesLost);
        state.counters[side + "_sender_%"] = 100 * meanShare();
        state.counters[side + "_sender_least_%"] = 100 * leastShare;
        state.counters[side + "_runs_sender_slow"] = slowRuns;
        state.counters[side + "_runs_rx_held_up"] = heldUpRuns;
        state.counters[side + "_rx_cpu_ms/run"] = allRuns > 0 ? rxCpuSeconds * 1e3 / allRuns : 0;
        state.counters[side + "_rx_waited_ms_most"] = mostRxWaited * 1e3;
    }
    std::string text() const
    {
        char line[160];
        std::snprintf(line, sizeof line, "dropped in %d of %d runs (%llu packets, %llu images lost)", dropping, runs,
                      static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(imagesLost));
        return line;
    }
};

// The cores a line-rate case needs: false, with the case failed as not
// measured, when the process may use fewer than four.
bool haveCores(benchmark::State& state, const CoreLayout& cores)
{
    if (cores.ok())
        return true;
    failUnmeasured(state, "needs four cores, one for the sender, two for the receiver and one or more besides; "
                          "this process may use "
                              + std::to_string(cores.available()));
    return false;
}

// Whether at least half of a comparison's `rounds` rounds measured, the
// `measured` of them in which both sides' runs were measured (measuredRun);
// if not, the case is failed as not measured.
bool halfMeasured(benchmark::State& state, int measured, int rounds, const LoadedSide& a, const char* aName,
                  const LoadedSide& b, const char* bName)
{
    if (2 * measured >= rounds)
        return true;
    char why[400];
    std::snprintf(why, sizeof why,
                  "nothing measured: %d of %d rounds compared; %d %s and %d %s runs measured; the sender fell short "
                  "of %.0f %% of the set rate in %d and %d (mean %.0f %% and %.0f %%), the receive thread waited "
                  "for a core more than %.0f ms in %d and %d",
                  measured, rounds, a.runs, aName, b.runs, bName, 100 * kLeastSenderShare, a.slowRuns, b.slowRuns,
                  100 * a.meanShare(), 100 * b.meanShare(), kMostRxWaitedSeconds * 1e3, a.heldUpRuns, b.heldUpRuns);
    failUnmeasured(state, why);
    return false;
}

// The machine's load over the last minute, from the kernel: how busy the
// cores the case shares were.
double loadAverage()
{
    double load[1] = {-1};
    ::getloadavg(load, 1);
    return load[0];
}

// A stream from our sender at `bytesPerSecond`, the sender on `senderCores`
// (its resend thread on `resendCores` when given), that has first been given
// an image for each of its buffers: the runs then measure a stream
// receiving, not one filling its buffers.
class StartedStream : public SenderStream {
public:
    StartedStream(uint64_t bytesPerSecond, int lossPerThousand, const cpu_set_t* senderCores,
                  const cpu_set_t* resendCores = nullptr)
        : SenderStream(bytesPerSecond, lossPerThousand, senderCores, resendCores)
    {
        if (error())
            return;
        sendImages(kStreamBuffers);
        startDrops = socketDrops();
        startImagesLost = kStreamBuffers - completed();
    }

    int completed()
    {
        std::lock_guard<std::mutex> hold(tally.lock);
        return tally.completed;
    }

    // Sends kImagesPerRun images and adds the run to `side`.
    void run(LoadedSide& side)
    {
        const uint64_t dropsBefore = socketDrops();
        const int completedBefore = completed();
        sendImages(kImagesPerRun);
        lastImagesLost = kImagesPerRun - std::min(completed() - completedBefore, kImagesPerRun);
        lastMeasured = measuredRun(senderShare(), lastRxWaited());
        side.add(senderShare(), socketDrops() - dropsBefore, uint64_t(lastImagesLost), lastRxCpu(), lastRxWaited());
    }

    uint64_t startDrops = 0;
    int startImagesLost = 0;  // of kStreamBuffers
    int lastImagesLost = 0;   // of the last run
    bool lastMeasured = false;  // the last run was measured (measuredRun)
};

// 40 images at state.range(0) bytes per second, each round through the
// library and then through the bare pair, the sender on a core of its own,
// the receiver on two of its own, busy loops on all the others. The
// library's stream is a StartedStream: the runs compare a stream receiving
// with the bare pair, whose receiver has no buffers to fill; what its start
// lost is shown apart (lib_start_dropped_packets, lib_start_images_lost of
// 16). Per side ("lib", "bare"): the runs measured, those of them in which
// the stream socket dropped packets, the packets it dropped, the images
// that did not arrive whole, the share of the set rate the sender reached
// (mean and least, over every run), the runs whose sender fell short of
// kLeastSenderShare of it and those whose receive thread waited for a core
// longer than kMostRxWaitedSeconds, which measured nothing, and the receive
// thread's CPU time per run and its longest wait in a run. The library must
// drop in no larger a share of its runs than the bare pair does: where it
// does, the bound is missed. With fewer than half the runs of a side measured, or
// fewer than four cores, nothing could be compared: the case fails with an
// error instead of its figures.
void BM_LineRateUnderLoad(benchmark::State& state)
{
    CoreLayout cores;
    if (!haveCores(state, cores))
        return;
    const double load = loadAverage();
    BusyCores busy(cores.all, cores.taken());
    const uint64_t bytesPerSecond = uint64_t(state.range(0));
    StartedStream stream(bytesPerSecond, 0, &cores.sender);
    if (stream.error()) {
        failUnmeasured(state, stream.error());
        return;
    }
    LoadedSide library, bare;
    int rounds = 0;
    for (auto _ : state) {
        ++rounds;
        stream.run(library);
        BarePair pair;
        if (!pair.ok()) {
            failUnmeasured(state, "loopback sockets of the bare pair");
            return;
        }
        const BarePair::Run run = pair.send(kImagesPerRun, bytesPerSecond, &cores.sender);
        bare.add(run.senderShare, run.socketDrops, uint64_t(run.imagesHit), run.cpuSeconds, run.waitedSeconds);
    }
    if (!halfMeasured(state, std::min(library.runs, bare.runs), rounds, library, "library", bare, "bare"))
        return;
    state.counters["busy_cores"] = double(busy.count());
    state.counters["load_average"] = load;
    library.report(state, "lib");
    bare.report(state, "bare");
    state.counters["lib_start_dropped_packets"] = double(stream.startDrops);
    state.counters["lib_start_images_lost"] = stream.startImagesLost;
    if (library.droppingShare() > bare.droppingShare())
        missBound(state, "under load the library " + library.text() + ", the bare pair " + bare.text());
}
BENCHMARK(BM_LineRateUnderLoad)
    ->Arg(1250000000)  // 10 GbE
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->UseRealTime();

// 40 images at 10 GbE from a camera that leaves out state.range(0) packets
// per thousand and answers every request, against the same run without
// loss: each round one run of a stream without loss, then one of a stream
// with it, both StartedStreams, the sender on a core of its own (the lossy
// one's resends on another, CoreLayout::resender), the receiver on two of
// its own, the machine's other cores as they are
// (load_average: how busy). Per side ("whole", "lossy"), the figures of
// BM_LineRateUnderLoad's sides; lossy_left_out and lossy_asked_again, the
// packets its sender left out and those it was asked for again, over the
// whole case, start included; rounds_compared: rounds in which both runs
// were measured (measuredRun: the machine's load decides no round);
// rounds_lost_with_loss_only:
// of those, the rounds in which the run with loss lost images and the one
// without lost none. Bound: none such. With fewer than half the rounds
// compared, or fewer than four cores, the case fails as not measured.
void BM_LineRateLossy(benchmark::State& state)
{
    CoreLayout cores;
    if (!haveCores(state, cores))
        return;
    const double load = loadAverage();
    const uint64_t bytesPerSecond = 1250000000;  // 10 GbE
    StartedStream whole(bytesPerSecond, 0, &cores.sender);
    StartedStream lossy(bytesPerSecond, int(state.range(0)), &cores.sender, &cores.resender);
    if (whole.error() || lossy.error()) {
        failUnmeasured(state, whole.error() ? whole.error() : lossy.error());
        return;
    }
    LoadedSide wholeSide, lossySide;
    int rounds = 0, compared = 0, lostWithLossOnly = 0;
    for (auto _ : state) {
        ++rounds;
        whole.run(wholeSide);
        lossy.run(lossySide);
        if (!whole.lastMeasured || !lossy.lastMeasured)
            continue;
        ++compared;
        lostWithLossOnly += whole.lastImagesLost == 0 && lossy.lastImagesLost > 0 ? 1 : 0;
    }
    if (!halfMeasured(state, compared, rounds, wholeSide, "lossless", lossySide, "lossy"))
        return;
    state.counters["load_average"] = load;
    wholeSide.report(state, "whole");
    lossySide.report(state, "lossy");
    const Misses misses = lossy.close();
    state.counters["lossy_left_out"] = double(misses.skipped);
    state.counters["lossy_asked_again"] = double(misses.askedAgain);
    state.counters["rounds_compared"] = compared;
    state.counters["rounds_lost_with_loss_only"] = lostWithLossOnly;
    if (lostWithLossOnly > 0)
        missBound(state, "with " + std::to_string(state.range(0)) + " packets per thousand left out and answered, "
                             + std::to_string(lostWithLossOnly) + " of " + std::to_string(compared)
                             + " rounds lost images where the run without loss lost none; with loss the library "
                             + lossySide.text() + ", without " + wholeSide.text());
}
BENCHMARK(BM_LineRateLossy)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// The simulator's registers, as its description file names them.
constexpr uint32_t kWidth = 0x100, kHeight = 0x104, kAcquisition = 0x124, kPeriod = 0x138;

int writeRegister(void* camera, uint32_t address, uint32_t value)
{
    const uint32_t data[2] = {htonl(address), htonl(value)};
    uint32_t ack = 0;
    return GVCPTransport(camera, OrvGigETL_WRITEREG_CMD, 8, data, 4, &ack);
}

// 2048 x 2048 Mono8 from arv-fake-gv-camera-0.8 as fast as it makes them.
void BM_ReceiveFromFakeCamera(benchmark::State& state)
{
    const gvsp::SimulatorProcess simulator = gvsp::startCameraSimulator();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    void* camera = nullptr;
    openCamera(&camera, simulator.address, gvsp::kCameraSimulatorPort);
    Tally tally;
    void* stream = nullptr;
    const uint32_t host = 0x7F000001;
    uint16_t port = 0;
    const uint32_t size = 2048 * 2048;
    if (writeRegister(camera, 0x0A00, 2) != 0 || writeRegister(camera, kWidth, 2048) != 0
        || writeRegister(camera, kHeight, 2048) != 0 || writeRegister(camera, kPeriod, 1000) != 0
        || addStream(camera, &stream, &host, &port, int32_t(size), 16, 1500, 0, &Tally::callback, &tally) != 0) {
        state.SkipWithError("the simulator (aravis-tools) did not answer");
    } else {
        writeRegister(camera, 0x0D00, port);
        writeRegister(camera, 0x0D04, 1500);
        writeRegister(camera, 0x0D18, 0x7F000001);
        const int64_t dropsBefore = kernelDrops(port);
        if (dropsBefore < 0)
            state.SkipWithError("the stream socket is not in /proc/net/udp");
        double seconds = 0;
        for (auto _ : state) {
            const int before = tally.delivered();
            const Tally::Mark rxBefore = tally.mark();
            const auto start = std::chrono::steady_clock::now();
            writeRegister(camera, kAcquisition, 1);
            for (int i = 0; i < 20 && !tally.waitFor(before + 20, 300); ++i)
                writeRegister(camera, 0x0A00, 2);  // keeps control
            writeRegister(camera, kAcquisition, 0);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            tally.addRunSince(rxBefore);
        }
        Misses misses;
        misses.kernelDrops = uint64_t(std::max<int64_t>(kernelDrops(port) - dropsBefore, 0));
        closeStream(stream);
        std::lock_guard<std::mutex> hold(tally.lock);
        report(state, tally, seconds, misses);
    }
    closeCamera(camera);
    gvsp::stopCameraSimulator(simulator);
}
BENCHMARK(BM_ReceiveFromFakeCamera)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Every frame signal of a stream, in the order given, and the receive
// thread, known from its first signal on.
struct SignalLog {
    struct Signal {
        uint16_t blockId;
        bool completed;  // else abandoned
        uint32_t lostFrames;
    };
    std::mutex lock;
    std::vector<Signal> signals;
    ThreadClock receiver;

    static int32_t callback(const OrvGigETL_SIGNAL* s, void* context)
    {
        auto* self = static_cast<SignalLog*>(context);
        self->receiver.capture();
        if (s->type != OrvGigETL_SIGNAL_FRAME_COMPLETED && s->type != OrvGigETL_SIGNAL_FRAME_ABANDONED)
            return 0;
        const auto* r = static_cast<const ImageRecord*>(s->data);
        std::lock_guard<std::mutex> hold(self->lock);
        self->signals.push_back({uint16_t(r->blockId), s->type == OrvGigETL_SIGNAL_FRAME_COMPLETED, r->lostFrames});
        return 0;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return signals.size();
    }
};

// As many threads as the process has cores, each spinning, where the
// scheduler puts it: the host busy with work of its own beside the stream.
class SpinningThreads : public BackgroundThreads {
public:
    SpinningThreads()
    {
        cpu_set_t all;
        const int count = ::pthread_getaffinity_np(::pthread_self(), sizeof all, &all) == 0 ? CPU_COUNT(&all) : 2;
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                while (running()) {
                }
            });
    }
};

// The ids of signals first .. end - 1 of `log`, sorted and each once, as
// distances from an id 10,000 before the first one's (ids run 1 to 65535
// and wrap; a frame given up is signalled after frames sent behind it).
std::vector<uint32_t> idSteps(const std::vector<SignalLog::Signal>& log, size_t first, size_t end)
{
    const uint32_t base = (uint32_t(log[first].blockId) + 65535u - 10000u) % 65535u;
    std::vector<uint32_t> steps;
    for (size_t i = first; i < end; ++i)
        steps.push_back((uint32_t(log[i].blockId) + 65535u - base) % 65535u);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// 640 x 480 Mono8 from arv-fake-gv-camera-0.8 every 1 ms in packets of 8192
// bytes, beside as many spinning threads as the process has cores, in
// rounds of 5 s, acquisition running throughout. Figures: the frames the
// camera sent a second (ids spanned), over all rounds: frames signalled
// completed and abandoned, the ids between the lowest and highest signalled
// that got no signal at all (skipped_unsignalled, in skipped_runs runs, the
// longest longest_skipped_run), frames lost in a round (the ids its signals
// span less those completed; mean and most), ids signalled twice, datagrams
// the kernel dropped on the stream socket, the receive thread's CPU time and
// its wait for a core, and the load average before the case. The simulator
// does not resend, so a packet dropped loses its frame: losses follow the
// machine's load. Bounds: no id signalled twice; where the kernel dropped
// nothing, every id between the first and last has a signal.
void BM_FakeCameraBesideSpinning(benchmark::State& state)
{
    constexpr uint32_t kFrameWidth = 640, kFrameHeight = 480, kPacketSize = 8192;
    const double load = loadAverage();
    const gvsp::SimulatorProcess simulator = gvsp::startCameraSimulator();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    void* camera = nullptr;
    openCamera(&camera, simulator.address, gvsp::kCameraSimulatorPort);
    SignalLog log;
    void* stream = nullptr;
    const uint32_t host = 0x7F000001;
    uint16_t port = 0;
    if (!camera || writeRegister(camera, 0x0A00, 2) != 0 || writeRegister(camera, kWidth, kFrameWidth) != 0
        || writeRegister(camera, kHeight, kFrameHeight) != 0 || writeRegister(camera, kPeriod, 1000) != 0
        || addStream(camera, &stream, &host, &port, int32_t(kFrameWidth * kFrameHeight), 16, int32_t(kPacketSize), 0,
                     &SignalLog::callback, &log)
               != 0) {
        failUnmeasured(state, "the simulator (aravis-tools) did not answer");
        if (camera)
            closeCamera(camera);
        gvsp::stopCameraSimulator(simulator);
        return;
    }
    writeRegister(camera, 0x0D00, port);
    writeRegister(camera, 0x0D04, kPacketSize);
    writeRegister(camera, 0x0D18, 0x7F000001);
    const int64_t dropsBefore = kernelDrops(port);
    std::vector<size_t> roundEnds;
    double seconds = 0;
    size_t spinning = 0;
    {
        SpinningThreads spin;
        spinning = spin.count();
        writeRegister(camera, kAcquisition, 1);
        const auto begun = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                writeRegister(camera, 0x0A00, 2);  // keeps control
            }
            roundEnds.push_back(log.size());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        writeRegister(camera, kAcquisition, 0);
    }
    const double rxCpu = log.receiver.cpuSeconds(), rxWaited = log.receiver.waitedSeconds();
    const uint64_t drops = uint64_t(std::max<int64_t>(kernelDrops(port) - std::max<int64_t>(dropsBefore, 0), 0));
    closeStream(stream);
    closeCamera(camera);
    gvsp::stopCameraSimulator(simulator);

    std::lock_guard<std::mutex> hold(log.lock);
    const std::vector<SignalLog::Signal>& all = log.signals;
    if (all.empty()) {
        failUnmeasured(state, "no frame came from the simulator");
        return;
    }
    uint64_t completed = 0, abandoned = 0, twice = 0, skipped = 0, skippedRuns = 0, longestRun = 0, spanned = 0;
    double lostSum = 0, lostMost = 0;
    std::set<uint16_t> signalled;
    for (const SignalLog::Signal& s : all) {
        (s.completed ? completed : abandoned) += 1;
        twice += signalled.insert(s.blockId).second ? 0 : 1;
    }
    const std::vector<uint32_t> steps = idSteps(all, 0, all.size());
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i] - steps[i - 1] > 1) {
            const uint64_t run = steps[i] - steps[i - 1] - 1;
            skipped += run;
            ++skippedRuns;
            longestRun = std::max(longestRun, run);
        }
    size_t first = 0;
    for (const size_t end : roundEnds) {
        if (end <= first)
            continue;
        const std::vector<uint32_t> roundSteps = idSteps(all, first, end);
        uint64_t roundCompleted = 0;
        for (size_t i = first; i < end; ++i)
            roundCompleted += all[i].completed ? 1 : 0;
        const uint64_t span = roundSteps.back() - roundSteps.front() + 1;
        spanned += span;
        const double lost = double(span) - double(roundCompleted);
        lostSum += lost;
        lostMost = std::max(lostMost, lost);
        first = end;
    }
    const double rounds = double(roundEnds.size());
    state.counters["frames_per_s"] = seconds > 0 ? double(spanned) / seconds : 0;
    state.counters["completed"] = double(completed);
    state.counters["abandoned"] = double(abandoned);
    state.counters["skipped_unsignalled"] = double(skipped);
    state.counters["skipped_runs"] = double(skippedRuns);
    state.counters["longest_skipped_run"] = double(longestRun);
    state.counters["lost_per_round_mean"] = rounds > 0 ? lostSum / rounds : 0;
    state.counters["lost_per_round_most"] = lostMost;
    state.counters["signalled_twice"] = double(twice);
    state.counters["kernel_drops"] = double(drops);
    state.counters["rx_cpu_s"] = rxCpu;
    state.counters["rx_waited_ms"] = rxWaited * 1e3;
    state.counters["spinning_threads"] = double(spinning);
    state.counters["load_average"] = load;
    if (twice > 0)
        missBound(state, std::to_string(twice) + " frame ids signalled twice beside " + std::to_string(spinning)
                             + " spinning threads");
    if (drops == 0 && skipped > 0)
        missBound(state, std::to_string(skipped) + " frame ids in " + std::to_string(skippedRuns)
                             + " runs got no signal while the kernel dropped no packet, beside "
                             + std::to_string(spinning) + " spinning threads");
}
BENCHMARK(BM_FakeCameraBesideSpinning)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithBounds(argc, argv);
}
