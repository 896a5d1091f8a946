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
        bool undecided = false;  // on trial, its leader stamped as a send given: its bytes tell
        bool unlike = false;     // it has data unlike every send given of its id
        bool newBytes = false;   // unlike too what the latest asked for
        bool freshFirst = false; // its first packet was not asked for of a frame before
        bool reused = false;     // its id was given within the time-out
        bool leader = false;
        bool leaderFirst = false;  // its leader was the first packet it got
        bool trailer = false;
        uint32_t total = 0;  // packets with leader and trailer, once the trailer came
        uint32_t leaderTotal = 0;
        uint32_t highest = 0;
        uint32_t received = 0;
        uint32_t bytes = 0;
        uint32_t resent = 0;
        int64_t first = 0;
        int64_t last = 0;
        int64_t finished = 0;
        int64_t due = std::numeric_limits<int64_t>::max();  // when its holes are next looked at
        uint64_t timestamp = 0;
        uint32_t values[5] = {};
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
    // Abandons frames whose time ran out.
    void checkTimers();
    // The socket dropped datagrams.
    void bandwidthExceeded();

    // The next event, frames in the order they began.
    bool nextEvent(Event* event);
    // The next run of packets to ask for; the library counts its entries up
    // as it sends requests, and requestsSent() takes them back. Frames whose
    // packets were asked for too often are abandoned on the way.
    bool nextResendRun(ResendRun* run);
    void requestsSent();
    // Frees the buffer handed out under `blockId`.
    void release(uint16_t blockId);

    bool receiving() const;
    // Nanoseconds until a timer may be due.
    int64_t nextTimer() const;

    static uint32_t expectedBytes(const Frame& f);

private:
    struct Hole {
        uint32_t id;
        int64_t askedAt;
    };

    struct Buffer {
        uint8_t* data = nullptr;
        bool free = true;
        bool handed = false;  // its frame went to the library, which releases it
        uint16_t blockId = 0;
        std::vector<int32_t> status;  // per packet id: 1 received, 0 missing, -n asked n times
        std::vector<Hole> holes;      // ids found missing, in order; filled ones drop out as they are met
        uint32_t listed = 0;          // every id below it that is missing is in `holes`
        size_t cursor = 0;            // where the search for due holes goes on
        int64_t waveDue = 0;          // the earliest of the holes passed by the search
        uint32_t oldestUnasked = 0;   // of the holes never asked for; UINT32_MAX: none
        std::vector<uint32_t> asked;  // ids asked for, in the order asked
        std::vector<uint32_t> late;   // ids that came unasked behind a later one: maybe a new send's
        std::vector<int32_t> shown;   // what the library counts down: 1 but for a run shown
    };

    // The latest frame given under an id, for as long as the frame time-out:
    // what tells a new send of the id from a repeat of that one.
    struct Given {
        uint32_t stamp = 0;      // its leader's, folded; 0: none came, or unstamped
        uint32_t mark = 0;       // of its first data packet (markOf()), and whether it asked for packets
        uint32_t atMs = 0;       // when, in ms of the clock, odd; 0: never
    };
    struct OlderSend {
        Given given;
        uint16_t blockId = 0;
    };

    // What the library asked for of the frames given under an id: runs of
    // ids, kept as long as their answers may come.
    struct Asked {
        static constexpr size_t kRuns = 4;
        int64_t at = 0;
        uint32_t first[kRuns] = {};
        uint32_t last[kRuns] = {};
        uint32_t runs = 0;
        bool has(uint32_t id) const;
    };

    enum class Due { No, Yes, GivenUp };

    Frame* frameOf(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                   size_t length);
    Frame* packetOfOpen(Frame& f, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body, size_t length);
    Frame* newSend(Frame& f);
    void moveLate(const Frame& from, Frame& to);
    void vanish(Frame& f);
    bool repeatOfGiven(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                       size_t length, bool* unlike);
    void unlikeGiven(Frame& f);
    void leaderOfTrial(Frame& f, uint64_t timestamp);
    template <class Same>
    bool anyGiven(uint16_t blockId, Same same) const;
    bool givenStamped(uint16_t blockId, uint64_t stamp) const;
    bool differs(const Frame& f, uint32_t id, const uint8_t* body, size_t length) const;
    bool stampTells(uint64_t timestamp) const { return timestamp != 0 && stampsChange_ && !frozen_; }
    bool comesNext(uint16_t blockId) const;
    bool justBefore(uint16_t blockId) const;
    bool reachedAnew(uint16_t blockId, uint32_t epoch) const;
    bool shownNew(const Frame& f) const;
    bool stampedUnlike(const Frame& f) const;
    bool lateAnswer(uint16_t blockId, uint32_t id, uint64_t timestamp = 0) const;
    Frame* active(uint16_t blockId);
    Frame* begin(uint16_t blockId, bool tentative, uint64_t timestamp);
    void becomeNewest(const Frame& f, bool anew = false);
    void confirm(Frame& f);
    void dropTrial(Frame& f);
    void endFrame(Frame& f);
    void finish(Frame& f, uint32_t event);
    void deliverInOrder();
    void freeBuffer(int index);
    bool room() const;
    void noteStamp(uint16_t blockId, uint64_t timestamp);
    void dropLateAnswers(Frame& f);
    void releaseHeld(uint16_t blockId, uint32_t id, uint8_t kind, const uint8_t* body, size_t length);
    void store(Frame& f, uint32_t id, uint8_t kind, const uint8_t* body, size_t length);
    void startOfTransfer(const Frame& f);

    void remember(const Frame& f);
    const Given* givenRecently(uint16_t blockId) const;
    void forgetOldestAsked();
    bool recent(const Given& g) const;
    static uint32_t markOf(uint32_t id, const uint8_t* body, size_t length);

    uint32_t knownTotal(const Frame& f) const;
    bool tailOver(const Frame& f) const;
    void listHoles(Buffer& b, uint32_t end);
    Due holeDue(const Frame& f, const Buffer& b, const Hole& h, int64_t* when) const;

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
    Frame* held_ = nullptr;  // complete by a packet after its trailer, which may be a new send's
    uint32_t heldId_ = 0;    // that packet
    std::vector<Given> given_;                   // per id
    std::vector<OlderSend> older_;               // sends given before the latest of their id, a ring
    size_t olderNext_ = 0;
    std::unordered_map<uint16_t, Asked> asked_;  // per id, of the latest frame given that asked
    std::deque<std::pair<uint16_t, int64_t>> askedOrder_;
    std::unordered_map<uint16_t, int64_t> repeats_;  // ids whose repeat is coming, since when
    uint16_t newestId_ = 0;                          // of the frame begun last; 0: none yet
    uint64_t newestSeq_ = 0;
    int64_t newestAt_ = 0;      // when the newest frame began
    uint64_t newestStamp_ = 0;  // the latest stamp a leader of a frame carried
    uint64_t nextSeq_ = 1;
    int trials_ = 0;  // frames on trial
    uint32_t epoch_ = 0;  // runs the camera began anew
    uint32_t dropped_ = 0;  // frames not kept since the last frame event
    bool stampsChange_ = false;  // two leaders have carried different stamps
    bool frozen_ = false;        // leaders of several frames in a row carry one stamp
    uint64_t lastStamp_ = 0;
    uint16_t lastStampId_ = 0;
    int sameStamps_ = 0;
    uint16_t bufferlessTrial_ = 0;  // the first packet of a frame on trial that no buffer took
    int shownBuffer_ = -1;
    uint32_t shownFirst_ = 0;
    uint32_t shownLast_ = 0;
};

}  // namespace gigefilter
