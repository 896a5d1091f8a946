#include "UserSpaceDriver.h"

#include "FilterRequestBlock.h"
#include "FrameAssembler.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gigefilter {

const char* const kFilterDevicePath = "\\\\.\\OrvGigE";

namespace {

constexpr uint32_t kStatusNoSocket = kStatusCreationFailed;
constexpr uint32_t kStatusRefused = 4;
constexpr int kBatch = 64;
constexpr size_t kMaxDatagram = 9216;  // jumbo frames
constexpr size_t kMinSlot = 576;       // room for any leader
constexpr int kWaitMs = 100;
constexpr int64_t kGatherNs = 200000;    // packets flowing: the pause that lets a batch gather
constexpr int kBookkeepingBatches = 16;  // full batches in a row before timers are looked at

int64_t steadyTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The datagram socket of this process bound to `port`.
int findBoundSocket(uint16_t port)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    const int own = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const int fd = std::atoi(e->d_name);
        if (fd == own)
            continue;
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_in bound{};
        socklen_t boundLength = sizeof bound;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0
            && bound.sin_family == AF_INET && ntohs(bound.sin_port) == port) {
            found = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

DriverOptions withClock(DriverOptions options)
{
    if (!options.clock)
        options.clock = &steadyTicks;
    return options;
}

class UserSpaceDriver : public FilterDevice {
public:
    explicit UserSpaceDriver(const DriverOptions& options)
        : options_(withClock(options)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), assembler_(options_.clock)
    {
        for (int i = 0; i < kBatch; ++i) {
            messages_[i].msg_hdr.msg_iov = &vectors_[i];
            messages_[i].msg_hdr.msg_iovlen = 1;
            messages_[i].msg_hdr.msg_name = &from_[i];
            messages_[i].msg_hdr.msg_control = control_[i];
        }
        resetMessages(kBatch);
    }

    ~UserSpaceDriver() override
    {
        closeSocket();
        if (wake_ >= 0)
            ::close(wake_);
        freeMemory();
    }

    bool request(uint32_t code, void* data, uint32_t inSize, uint32_t outSize, uint32_t* returned) override
    {
        *returned = 0;
        if (closed_ || inSize < sizeof(FilterRequestBlock) || outSize < sizeof(FilterRequestBlock))
            return false;
        auto& block = *static_cast<FilterRequestBlock*>(data);
        assembler_.requestsSent();
        bool ok = true;
        switch (code) {
        case kOpenChannel:
            openChannel(block);
            break;
        case kCloseChannel:
            closeSocket();
            ended_ = true;
            block.status = kStatusOk;
            break;
        case kCreateBuffers:
            createBuffers(block);
            break;
        case kDestroyBuffers:
            destroyBuffers();
            block.status = kStatusOk;
            break;
        case kBufferInfo:
            if (block.bufferInfoRequest == kBufferInfoRequest)
                bufferInfo(block);
            else
                block.status = kStatusOk;  // the probe: answered
            break;
        case kReleaseBlock:
            assembler_.release(block.blockId);
            block.status = kStatusOk;
            break;
        case kWaitForEvent:
            ok = wait(block);
            break;
        default:
            block.status = kStatusRefused;
            break;
        }
        if (!ok)
            return false;
        block.marker = kReplyMarker;
        *returned = sizeof(FilterRequestBlock);
        return true;
    }

    void close() override
    {
        closed_ = true;
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
            // The flag alone ends the next wait within its poll period.
        }
    }

private:
    void openChannel(FilterRequestBlock& block)
    {
        if (block.version != kInterfaceVersion) {
            block.status = kStatusEnd;
            return;
        }
        closeSocket();
        const uint16_t port = static_cast<uint16_t>(block.streamPort[0] << 8 | block.streamPort[1]);
        socket_ = findBoundSocket(port);
        if (socket_ < 0) {
            block.status = kStatusNoSocket;
            return;
        }
        const int on = 1;
        ::setsockopt(socket_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
        const int size = 32 * 1024 * 1024;
        if (::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // A pause fills at most a fifth of the queue at 10 GbE (1.25 bytes a
        // nanosecond), where the queue could not be made large.
        int granted = 0;
        socklen_t length = sizeof granted;
        ::getsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &granted, &length);
        gatherNs_ = std::min<int64_t>(kGatherNs, std::max(granted, 0) / 5);
        sourceIp_ = block.sourceIpNet;
        payloadSize_ = block.payloadSize;
        layOutDatagrams();
        AssemblerTiming timing;
        const int64_t ms = 1000000;
        timing.frameTimeoutNs = (block.driverParameter > 0 ? int64_t(block.driverParameter) : options_.frameTimeoutMs) * ms;
        timing.gapWaitNs = options_.gapWaitMs * ms;
        timing.resendRetryNs = options_.resendRetryMs * ms;
        timing.tailWaitNs = options_.tailWaitMs * ms;
        assembler_.configure(payloadSize_, timing);
        ended_ = false;
        drops_ = 0;
        block.oldStyleCounter = 0;
        block.status = kStatusOk;
    }

    // One slot per datagram of a batch, as large as a packet of the
    // channel's payload size: longer datagrams are cut, and only their
    // length is looked at.
    void layOutDatagrams()
    {
        const size_t packet = (static_cast<size_t>(payloadSize_) + 8 + 63) / 64 * 64;
        slot_ = std::min(kMaxDatagram, std::max(kMinSlot, packet));
        datagrams_.resize(kBatch * slot_);
        for (int i = 0; i < kBatch; ++i)
            vectors_[i] = {&datagrams_[i * slot_], slot_};
    }

    // Readies the headers the last receive filled in.
    void resetMessages(int count)
    {
        for (int i = 0; i < count; ++i) {
            messages_[i].msg_hdr.msg_namelen = sizeof from_[i];
            messages_[i].msg_hdr.msg_controllen = sizeof control_[i];
            messages_[i].msg_hdr.msg_flags = 0;
        }
    }

    void closeSocket()
    {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    void createBuffers(FilterRequestBlock& block)
    {
        destroyBuffers();
        const uint64_t count = block.slotCount, size = block.bufferSize;
        if (count == 0 || size == 0 || payloadSize_ == 0 || static_cast<int32_t>(payloadSize_) < 0
            || count > UINT32_MAX || size > UINT32_MAX) {
            block.status = kStatusBufferAllocation;
            return;
        }
        // Backed by memory before the first frame, as a driver's locked
        // buffers are: a first touch while packets arrive would slow the
        // receive enough to overflow the socket at 10 GbE.
        void* memory = ::mmap(nullptr, count * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                              -1, 0);
        if (memory == MAP_FAILED) {
            block.status = kStatusBufferAllocation;
            return;
        }
        memory_ = static_cast<uint8_t*>(memory);
        memoryBytes_ = count * size;
        assembler_.createBuffers(memory_, static_cast<uint32_t>(count), static_cast<uint32_t>(size));
        block.status = kStatusOk;  // the scratch block is not kept
    }

    void destroyBuffers()
    {
        assembler_.destroyBuffers();
        freeMemory();
    }

    void freeMemory()
    {
        if (memory_)
            ::munmap(memory_, memoryBytes_);
        memory_ = nullptr;
        memoryBytes_ = 0;
    }

    void bufferInfo(FilterRequestBlock& block)
    {
        if (block.bufferIndex >= assembler_.bufferCount()) {
            block.status = kStatusRefused;
            return;
        }
        block.frameData = assembler_.bufferData(static_cast<int>(block.bufferIndex));
        block.status = kStatusOk;
    }

    bool wait(FilterRequestBlock& block)
    {
        if (ended_) {
            block.status = kStatusEnd;
            return true;
        }
        const int64_t start = options_.clock();
        for (;;) {
            if (closed_)
                return false;
            const int64_t now = options_.clock();
            const int received = receive();
            // While packets wait in the socket they come first: timers, whose
            // cost grows with the holes of the frames in progress, are looked
            // at once the queue is empty or after a while of full batches,
            // and resends are asked for once the queue is empty. A receiver
            // behind the camera that asked for more would only lose more.
            const bool drained = received < kBatch;
            if (drained || ++fullBatches_ >= kBookkeepingBatches) {
                assembler_.checkTimers();
                fullBatches_ = 0;
            }
            FrameAssembler::Event e;
            if (assembler_.nextEvent(&e)) {
                reply(block, e.type, e.frame, now);
                block.framesDropped = e.dropped;
                return true;
            }
            FrameAssembler::ResendRun run;
            if (drained && assembler_.nextResendRun(&run)) {
                reply(block, kEventResend, run.frame, now);
                block.packetStatus = run.status;
                block.packetCountLess3 = run.count - 3;
                return true;
            }
            const int64_t left = start + kWaitMs * 1000000LL - now;
            if (!drained && left > 0)
                continue;  // more may be queued
            if (left <= 0 || socket_ < 0) {
                emptyReply(block, now);
                return true;
            }
            if (received > 0 && assembler_.receiving()) {
                // Waking at each packet costs more than taking them in batches.
                pollfd wake{wake_, POLLIN, 0};
                const timespec gather{0, static_cast<long>(std::min(gatherNs_, left))};
                ::ppoll(&wake, 1, &gather, nullptr);
                continue;
            }
            // Asleep until a packet comes, a timer is due or the device
            // closes.
            const int64_t sleep = std::min(left, assembler_.nextTimer());
            pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const timespec timeout{static_cast<time_t>(sleep / 1000000000), static_cast<long>(sleep % 1000000000)};
            ::ppoll(fds, 2, &timeout, nullptr);
        }
    }

    void emptyReply(FilterRequestBlock& block, int64_t now)
    {
        block.status = kStatusOk;
        block.eventType = 0;
        block.eventTime = now;
    }

    void reply(FilterRequestBlock& block, uint32_t type, const FrameAssembler::Frame& f, int64_t now)
    {
        block.status = kStatusOk;
        block.eventType = type;
        block.eventTime = now;
        block.blockId = f.blockId;
        block.startBlockId = f.blockId;
        block.frameSize = type == kEventStartOfTransfer ? FrameAssembler::expectedBytes(f) : f.bytes;
        block.frameData = f.buffer >= 0 && type != kEventStartOfTransfer ? assembler_.bufferData(f.buffer) : nullptr;
        block.resentPackets = f.resent;
        block.completionTime = f.finished;
        block.transferDuration = f.last - f.first;
        block.cameraTimestamp = f.timestamp;
        std::memcpy(block.frameValues, f.values, sizeof f.values);
        block.packetStatus = nullptr;
        block.packetCountLess3 = 0;
        block.framesDropped = 0;
        // 0 tells the library nothing: the numbers come round from the
        // largest to 1.
        block.beginSequence = f.seq ? static_cast<uint32_t>((f.seq - 1) % 0xFFFFFFFFull + 1) : 0;
    }

    int receive()
    {
        if (socket_ < 0)
            return 0;
        // MSG_TRUNC: each length is the whole datagram's, even when cut.
        const int n = ::recvmmsg(socket_, messages_, kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        for (int i = 0; i < n; ++i) {
            const msghdr& h = messages_[i].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(const_cast<msghdr*>(&h)); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                    uint32_t dropped = 0;
                    std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                    if (dropped > drops_) {
                        drops_ = dropped;
                        assembler_.bandwidthExceeded();
                    }
                }
            }
            if (sourceIp_ != 0 && from_[i].sin_addr.s_addr != sourceIp_)
                continue;  // not from the channel's source
            if (messages_[i].msg_len > kMaxDatagram)
                continue;
            assembler_.packet(&datagrams_[i * slot_], messages_[i].msg_len);
        }
        resetMessages(n);
        return n;
    }

    DriverOptions options_;
    std::atomic<bool> closed_{false};
    int wake_ = -1;
    int socket_ = -1;
    bool ended_ = false;
    uint32_t sourceIp_ = 0;  // network byte order
    uint32_t payloadSize_ = 0;
    int64_t gatherNs_ = 0;
    int fullBatches_ = 0;  // received since timers were last looked at
    uint32_t drops_ = 0;
    uint8_t* memory_ = nullptr;
    uint64_t memoryBytes_ = 0;
    FrameAssembler assembler_;

    std::vector<uint8_t> datagrams_;
    size_t slot_ = 0;
    iovec vectors_[kBatch];
    mmsghdr messages_[kBatch] = {};
    sockaddr_in from_[kBatch];
    alignas(cmsghdr) uint8_t control_[kBatch][CMSG_SPACE(sizeof(uint32_t))];
};

}  // namespace

std::unique_ptr<FilterDevice> makeUserSpaceDriver(const DriverOptions& options)
{
    return std::make_unique<UserSpaceDriver>(options);
}

}  // namespace gigefilter
