// GVSP 1.x frame assembly: which frame each packet belongs to, when a frame
// is complete or abandoned, and which packets to ask the camera for again.
// No socket, thread or sleep: the driver hands it datagrams, reads its
// events and resend runs, and tells it which requests the library sent; the
// time comes from the clock it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace gigefilter {

struct AssemblerTiming {
    int64_t frameTimeoutNs = 1000000000;  // a frame that gets no packet for this long is abandoned
    int64_t gapWaitNs = 5000000;          // a hole is asked for once nothing came for this long
    int64_t resendRetryNs = 50000000;     // a packet asked for again after this long; three times at most
    int64_t tailWaitNs = 50000000;        // packets after the last one count as missing after this long
};

class FrameAssembler {
public:
    using Clock = std::function<int64_t()>;

    struct Frame {
        int buffer = -1;  // -1: none was free
        uint16_t blockId = 0;
        bool done = false;
        uint32_t event = 0;
        uint64_t seq = 0;        // the order frames began in
        uint32_t epoch = 0;      // the camera's run it began in
        bool tentative = false;  // on trial: shows nothing until a second packet joins it
        bool lateOnly = false;   // on trial, holding only what may be late answers to a frame of before
        bool reused = false;     // its id was given within the time-out
        bool suspect = false;    // may hold packets of two sends: never completed, nothing asked for
        bool unanswerable = false;  // resends might come from another send: nothing asked for
        bool leader = false;
        bool trailer = false;
        uint32_t total = 0;  // packets with leader and trailer, once known
        uint32_t leaderTotal = 0;
        uint32_t highest = 0;
        uint32_t received = 0;
        uint32_t bytes = 0;
        uint32_t resent = 0;
        int64_t first = 0;
        int64_t last = 0;
        int64_t finished = 0;
        uint64_t timestamp = 0;
        uint32_t values[5] = {};
        std::vector<uint32_t> asked;  // the packets asked for again, in order
    };

    struct Event {
        uint32_t type = 0;
        Frame frame;
        uint32_t dropped = 0;  // frame events: frames not kept since the last one
    };

    // The first run of packets of one frame due to be asked for: the entries
    // `first`..`last` of `status` hold how often each was asked (0, -1, ...),
    // every other of its `count` entries shows as received.
    struct ResendRun {
        Frame frame;
        int32_t* status = nullptr;
        uint32_t count = 0;
        uint32_t first = 0;
        uint32_t last = 0;
    };

    explicit FrameAssembler(Clock clock);

    // A channel of packets of `payloadSize` data bytes.
    void configure(uint32_t payloadSize, const AssemblerTiming& timing);
    // Frames go into `count` buffers of `size` bytes at `memory`, which the
    // caller keeps until destroyBuffers().
    void createBuffers(uint8_t* memory, uint32_t count, uint32_t size);
    void destroyBuffers();
    size_t bufferCount() const { return buffers_.size(); }
    uint8_t* bufferData(int index) const { return buffers_[size_t(index)].data; }

    // One datagram of `size` bytes, of which `p` holds at least the header,
    // a leader's fields and, whenever it fits the payload size, all.
    void packet(const uint8_t* p, size_t size);
    // Abandons frames whose time ran out or whose packets were asked for too
    // often.
    void checkTimers();
    // The socket dropped datagrams.
    void bandwidthExceeded();

    // The next event, frames in the order they began.
    bool nextEvent(Event* event);
    // The next run of packets to ask for; the library counts its entries up
    // as it sends requests, and requestsSent() takes them back.
    bool nextResendRun(ResendRun* run);
    void requestsSent();
    // Frees the buffer handed out under `blockId`.
    void release(uint16_t blockId);

    bool receiving() const;
    // Nanoseconds until a timer may be due.
    int64_t nextTimer() const;

    static uint32_t expectedBytes(const Frame& f);

private:
    struct Buffer {
        uint8_t* data = nullptr;
        bool free = true;
        bool handed = false;  // its frame went to the library, which releases it
        uint16_t blockId = 0;
        std::vector<int32_t> status;  // per packet id: 1 received, 0 missing, -n asked n times
        std::vector<int64_t> askedAt;
        uint32_t firstHole = 0;  // every id below it is received
        int32_t mostAsked = 0;   // the lowest status any id reached
        std::vector<int32_t> shown;
    };

    // A frame given back, remembered for the frame time-out.
    struct Given {
        int64_t at = 0;
        uint64_t timestamp = 0;  // its leader's; 0: none came, or unstamped
        int64_t previous = -1;   // the record before it of its id
        std::vector<uint32_t> asked;  // the packets it asked for again, in order
        uint16_t blockId = 0;
        bool abandoned = false;
    };

    // Ids the camera skipped, counted as lost frames: what comes for them
    // later begins nothing.
    struct Skipped {
        int64_t at;
        uint16_t first, last;
    };

    Frame* frameOf(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp);
    Frame* leaderOfActive(Frame& f, uint64_t timestamp);
    Frame* dataOfActive(Frame& f, uint32_t id);
    bool leaderAnswersRequest(const Frame& f, uint64_t timestamp) const;
    bool stampTells(uint64_t timestamp) const { return timestamp != 0 && !frozen_; }
    bool comesNext(uint16_t blockId) const;
    bool follows(uint16_t blockId) const;
    bool awaited(const Frame& f, uint32_t id) const;
    Frame* active(uint16_t blockId);
    Frame* begin(uint16_t blockId, bool tentative, uint64_t timestamp, bool lateOnly = false);
    void becomeNewest(const Frame& f);
    bool overtaken(const Frame& f) const { return f.seq < newestSeq_; }
    void confirm(Frame& f);
    void dropTrial();
    void endFrame(Frame& f);
    void finish(Frame& f, uint32_t event);
    void complete(Frame& f);
    void deliverInOrder();
    void freeBuffer(int index);
    bool room() const;
    void noteStamp(uint16_t blockId, uint64_t timestamp);
    void releaseHeld(uint16_t blockId, uint32_t id, uint8_t kind);
    void adoptLeader(Frame& f, const Frame& from);

    // Frames given within the time-out, oldest first.
    void remember(const Frame& f);
    void forgetOld();
    const Given* latestGiven(uint16_t blockId) const;
    const Given* previousGiven(const Given& g) const;
    bool givenRecently(uint16_t blockId) const { return latestGiven(blockId) != nullptr; }
    bool stampGiven(uint16_t blockId, uint64_t timestamp) const;
    bool lateAnswer(uint16_t blockId, uint32_t id, bool unanswered) const;
    bool lateLeader(uint16_t blockId, uint64_t timestamp) const;
    bool skipped(uint16_t blockId) const;
    static bool wasAsked(const std::vector<uint32_t>& asked, uint32_t id);

    uint32_t knownTotal(const Frame& f) const;
    bool mayMiss(const Frame& f) const;
    enum class Missing { No, Due, Waiting, GivenUp };
    Missing missing(const Frame& f, const Buffer& b, uint32_t id) const;

    Clock clock_;
    int64_t now_ = 0;
    AssemblerTiming timing_;
    uint32_t payloadSize_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t capacity_ = 0;  // packet ids a buffer can hold
    std::vector<Buffer> buffers_;
    std::vector<int> freeBuffers_;  // the last freed on top
    std::deque<Frame> frames_;      // begun and not yet handed on, in order
    std::deque<Event> ready_;
    std::unordered_map<uint16_t, Frame*> active_;  // the frame being received under each id
    Frame* lastActive_ = nullptr;
    Frame* held_ = nullptr;  // complete, its last packet a leader that may be a new send's
    bool answeredLeader_ = false;
    std::deque<Given> given_;
    int64_t givenBase_ = 0;  // the index of given_.front()
    std::unordered_map<uint16_t, int64_t> latestGiven_;
    std::deque<Skipped> skipped_;
    uint16_t newestId_ = 0;  // of the frame begun last; 0: none yet
    uint64_t newestSeq_ = 0;
    int64_t newestAt_ = 0;
    bool newestUnsure_ = false;
    uint64_t newestStamp_ = 0;  // of the last frame begun with a stamped leader  // the newest frame could not be asked for, and is not whole yet
    uint64_t nextSeq_ = 1;
    uint32_t epoch_ = 0;    // runs the camera began anew
    uint32_t dropped_ = 0;  // frames not kept since the last frame event
    bool frozen_ = false;  // leaders of several frames in a row carry one stamp
    uint64_t lastStamp_ = 0;
    uint16_t lastStampId_ = 0;
    int sameStamps_ = 0;
    std::unordered_map<uint16_t, int64_t> repeats_;  // ids whose repeated leader was ignored, since when
    struct {
        uint16_t blockId = 0;  // 0: none
        uint64_t timestamp = 0;
    } bufferlessTrial_;  // the first packet of a frame on trial that no buffer took
    int shownBuffer_ = -1;
    uint32_t shownFirst_ = 0;
    uint32_t shownLast_ = 0;
};

}  // namespace gigefilter
