// GVSP 1.x frame assembly: which frame each packet belongs to, when a frame
// is complete or abandoned, and which packets to ask the camera for again.
// No socket, thread or sleep: the driver hands it datagrams, reads its
// events and resend runs, and tells it which requests the library sent; the
// time comes from the clock it is given.
#pragma once

#include "AskedRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

namespace gigefilter {

struct AssemblerTiming {
    int64_t frameTimeoutNs = 1000000000;  // a frame that gets no packet for this long is given up
    int64_t gapWaitNs = 5000000;          // a hole is asked for once nothing came for this long
    int64_t resendRetryNs = 50000000;     // a packet asked for again after this long; three times at most
    int64_t tailWaitNs = 50000000;        // packets after the last one count as missing after this long
};

class FrameAssembler {
public:
    using Clock = std::function<int64_t()>;

    struct Frame {
        int buffer = -1;  // -1: none (abandoned frames never hold one)
        uint16_t blockId = 0;
        uint64_t seq = 0;     // the order frames were taken as frames: a fresh id at its first packet, a
                              // reused id once it shows itself a new send
        bool reused = false;  // begun as a candidate: its id was given within the frame time-out, or
                              // lies far from the ids the camera sends now
        bool leader = false;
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
        uint64_t timestamp = 0;
        uint32_t values[5] = {};
    };

    struct Event {
        uint32_t type = 0;
        Frame frame;
        uint32_t dropped = 0;  // frame events: frames whose event found no room since the last one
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
    // Gives up frames whose time ran out.
    void checkTimers();
    // The socket dropped datagrams.
    void bandwidthExceeded();

    // The next event; frames in the order they complete or are given up.
    bool nextEvent(Event* event);
    // The next run of packets to ask for; the library counts its entries up
    // as it sends requests, and requestsSent() takes them back. Frames whose
    // packets were asked for too often are abandoned on the way.
    bool nextResendRun(ResendRun* run);
    void requestsSent();
    // Frees what the earliest frame event still held under `blockId` holds.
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

    // Packet states in a buffer's `status`.
    enum : int32_t { kMissing = 0, kCame = 1, kAnswered = 2 };  // asked n times: -n

    struct Buffer {
        uint8_t* data = nullptr;
        std::vector<int32_t> status;  // per packet id
        std::vector<Hole> holes;      // ids found missing, in order; filled ones drop out as they are met
        uint32_t listed = 0;          // every id below it that is missing is in `holes`
        size_t cursor = 0;            // where the search for due holes goes on
        int64_t waveDue = 0;          // the earliest of the holes passed by the search
        // The frame's last packet when the search began: a hole due then is
        // due till the search ends, though answers to the runs it gave came.
        int64_t searchFrom = 0;
        uint32_t oldestUnasked = 0;   // of the holes never asked for; UINT32_MAX: none
        std::vector<uint32_t> asked;  // ids asked for, in the order asked
        std::vector<int32_t> shown;   // what the library counts down: 1 but for a run shown
    };

    // Data packets known by their hashes in a Bloom filter of three bits a
    // packet: a frame of a few packets sets few of its bits and is told
    // almost surely, also among the many sends of single-frame acquisition;
    // one of thousands of packets fills it, and then it may hold any packet.
    template <uint32_t Words>
    struct DataSeen {
        static constexpr uint32_t kWords = Words;
        static constexpr int kBits = 3;
        uint64_t bits[kWords] = {};
        void add(uint32_t hash);
        bool mayHold(uint32_t hash) const;
        bool empty() const;
        bool tells() const;  // few enough bits set to tell packets apart
        static uint32_t bit(uint32_t hash, int slice);
    };

    // A frame being received.
    struct Open {
        Frame f;
        bool used = false;
        uint64_t order = 0;    // when it began, among all frames
        bool newerBegun = false;  // a frame of a later id began for good since: its last packets were sent
        bool send = true;      // a frame for good; false: a reused id's packets that may be strays or repeats
        bool stale = false;    // begun before the camera began anew: answers would come from the new run
        bool runEnded = false;  // a send of a reused id begun before the camera began anew
        bool bufferless = false;  // found no buffer: signalled, and takes its later packets in silence
        uint32_t lastId = 0xFFFFFFFF;  // of the packet of its id that came last
        uint32_t fresh = 0;    // packets not asked of a frame given
        uint32_t afterFrom = 0xFFFFFFFF;  // packets in turn after its trailer, from this
        uint32_t afterPauseFrom = 0xFFFFFFFF;  // packets in turn beyond all it held, from this one,
        int64_t afterPauseAt = 0;              // come then, longer than a send's packets lie apart after the rest
        int64_t afterPauseQuiet = 0;           // how long no packet had come before it
        uint32_t trailerLines = 0;        // the lines its image trailer tells; 0: none told
        bool trailerAfterPause = false;   // its trailer came longer than a send's packets lie apart after the rest
        bool leaderCopied = false;   // it began with a leader, alike the sends given, right after the packet before
        bool dataAfterCopy = false;  // its first data packet came a pause after that leader
        uint32_t copyFirst = 0xFFFFFFFF;  // a candidate begun by a data packet byte for byte a send given's: its id
        bool leaderFromAnswer = false;  // its leader, taken from the frame before, came there as an answer
        bool leaderFromBefore = false;  // its leader came to the frame before right before this one's first packet
        bool shownByLeader = false;  // a candidate shown a send by its leader: its place among sends is that one's
        int64_t leaderAt = 0;             // when its leader came unasked; 0: it did not
        int64_t leaderQuiet = 0;          // how long none of its packets had come before that leader
        bool leaderJustAsked = false;     // its leader came as an answer right after its request
        bool leaderTwice = false;         // the leader that holds it came again right after, not at once
        uint64_t sendNo = 0;              // sends begun up to it, once it began as one
        uint64_t after = 0;  // the frame waiting on it to show whose answers that one took, by order; 0: none
        bool leaderUnlikeGiven = false;  // its leader (of a reused id) came unlike every send given of the id
        bool leaderNew = false;          // the same, after a send given whole or not
        bool leaderAnswers = false;      // a candidate's leader was taken for a late answer of a frame given
        bool dataUnlikeGiven = false;    // a candidate's data came whole, unlike every send given of its id
        bool packetUnlikeGiven = false;  // a candidate holds a data packet, not asked, that no send given held
        bool trailerUnlikeGiven = false;  // a candidate's trailer told other lines than every send given of its id
        DataSeen<16> ahead;              // a candidate's data packets before its leader that a send given held
        static constexpr uint32_t kFilled = 8;
        uint32_t filled[kFilled] = {};  // the holes it filled, asked or not, since its packets last came in turn
        uint32_t filledCount = 0;
        uint32_t runFrom = 0;  // the first of the holes filled in rising order (but for swaps) up to the last filled
        uint32_t hash = 0;     // of its data, in any order
        // `filledCount` when a hole was filled a pause after the packet before;
        // all ones: none since its packets last came in turn
        uint32_t pauseRunAt = 0xFFFFFFFF;
        int64_t due = std::numeric_limits<int64_t>::max();  // when its holes are next looked at
    };

    // The data packets of a send given lately.
    struct SentData {
        uint16_t blockId = 0;
        bool sure = false;  // given whole, and its filter tells packets apart
        uint32_t atMs = 0;  // as in `Given`
        DataSeen<128> data;
        uint32_t lines = 0;  // its trailer's, or its leader's; 0: neither came
        bool trailer = false;  // its lines are its trailer's
        // Given incomplete and without its trailer: the highest packet id it
        // held, and when its last packet came (its rest may still come).
        uint32_t heldUpTo = 0xFFFFFFFF;
        int64_t lastAt = 0;
    };

    // A send given under an id: what tells a later send of the id from a
    // repeat of this one.
    struct Given {
        uint32_t leader = 0;  // its leader's mark (stamp, size); 0: none came
        uint32_t hash = 0;   // of its data, odd; not completed: 2 with its leader and trailer, else 0
        uint32_t atMs = 0;   // when, in ms of the clock, odd; 0: never
    };
    struct OlderSend {
        Given given;
        uint16_t blockId = 0;
    };

    struct Handed {
        uint16_t blockId;
        int buffer;
    };

    enum class Due { No, Yes, GivenUp };

    void place(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body, size_t length);
    bool copyOf(const Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                size_t length) const;
    static uint32_t imageBytes(const uint32_t* values);
    bool endsAnnounced(const Open& o, const uint8_t* body) const;
    uint32_t announcedBytes(const uint8_t* body) const;
    bool outOfShape(const Open& o, uint32_t id, uint8_t kind, const uint8_t* body, size_t length) const;
    uint32_t packetsOf(const uint8_t* body, uint64_t bytes) const;
    uint32_t heldHash(const Buffer& b, uint32_t bytes, uint32_t id, uint32_t* end = nullptr) const;
    uint32_t copyData(const Buffer& from, uint32_t bytes, uint32_t id, Buffer& to, uint32_t* end) const;
    bool fitsLeader(const Frame& f, uint32_t id, uint8_t kind, size_t length) const;
    bool showsSendWithout(const Open& o, const std::vector<uint32_t>& taken) const;
    bool copiesBesides(const Open& o, const std::vector<uint32_t>& taken) const;
    bool isCopy(const Open& o, uint32_t id) const;
    void endRest(Open& o, const std::vector<uint32_t>& taken, bool wasSend);
    // What a new send takes of the frame it ends, besides copies in turn
    // right before it: the holes it filled last, in rising order below the
    // packet; also the answers among them; or the packet that holds it.
    enum class Takes { Filled, Answers, Held };
    void newSend(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body, size_t length,
                 Takes takes = Takes::Filled, bool byCopy = false);
    Open* begin(uint16_t blockId, bool reused, int buffer);
    template <class Which>
    Open* oldestOpen(Which which, int* count);
    int takeBuffer(bool forSend);
    void freeBuffer(int index);
    void takeInSilence(Open& o, uint8_t kind, uint64_t timestamp);
    void endBufferless(Open& o);
    void store(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body, size_t length);
    bool showsSend(const Open& o, uint32_t count) const;
    bool askedJustNow(const Buffer& b, uint32_t id) const;
    void showSend(Open& o);
    void sendBegins(Open& o);
    void showRunBegun(const Open& o);
    void countIn(Open& o, uint32_t id);
    static std::array<uint32_t, 5> leaderValues(const uint8_t* body);
    static uint32_t trailerLines(const uint8_t* body, size_t length);
    void complete(Open& o);
    void hold(uint16_t blockId, uint32_t id, bool likeAnswer, bool afterPause, bool byPause, bool byPeriod = false);
    void deliverHeld();
    void splitAtPause(Open& o);
    void splitOff(Open& o, const std::vector<uint32_t>& taken, int64_t first);
    bool sendsBetween(const Open& o, uint64_t timestamp) const;
    bool sendOfIdBetween(const Open& o, uint64_t timestamp) const;
    void keepSpareTrailer(uint16_t blockId, const uint8_t* body, size_t length);
    bool spareFits(const Open& o, bool waited = false) const;
    bool takeSpareTrailer(Open& o, bool waited = false);
    void waitFor(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body, size_t length);
    bool waitingOn(const Open& n) const;
    bool settleWaiting(Open& n, int buffer, bool whole = false, const std::vector<uint32_t>& taken = {});
    bool wholeWithWaiting(const Open& o, const std::vector<uint32_t>& taken) const;
    void takeBack(Open& o);
    void dropLeader(Open& o);
    void listAgain(Buffer& b, uint32_t id);
    void dropData(Open& o, uint32_t id);
    void giveUp(Open& o);
    void giveUpInSilence(Open& o);
    void signalAbandoned(Open& o);
    void releaseBuffer(Open& o);
    void closeFrame(Open& o);
    void beganAnew(const Open& o);
    void takeSeq(Open& o);
    bool comesNext(uint16_t blockId) const;
    static bool inTurn(uint16_t before, uint16_t blockId);
    bool farFromRun(uint16_t blockId) const;
    void advanceNewest(uint16_t blockId);
    bool push(uint32_t type, const Frame& f);
    void startOfTransfer(const Open& o);
    void noteStamp(uint16_t blockId, uint64_t timestamp);
    bool stampTells(uint64_t timestamp) const { return timestamp != 0 && stampsChange_ && !frozen_; }
    void noteStep(const Open& o);
    enum class SendOf { Untold, Own, Later };
    SendOf leaderOf(const Open& o, uint64_t timestamp) const;
    bool leaderInItsPeriod(const Open& o) const;
    bool ownOnPace(const Open& o, uint64_t timestamp) const;
    bool answeredOwnAfterHoldUp(const Open& o) const;
    int64_t sendsOnFromPace(const Open& o) const;
    bool paceTells(uint64_t timestamp) const;
    bool heldGotOwn(bool trailerCopy) const;

    bool unlikeGiven(const Frame& f, bool afterWhole) const;
    bool unlikeGiven(uint16_t blockId, uint32_t mark, bool afterWhole, bool mayAnswer = true) const;
    bool unexplained(const Open& o) const;
    bool trailerOfLastGiven(const Open& o) const;
    bool restOfGiven(const Open& o) const;
    const SentData* lastSent(uint16_t blockId, uint32_t fromMs = 0) const;
    bool linesUnlikeGiven(uint16_t blockId, uint32_t lines) const;
    bool newLeader(const Open& o) const;
    bool sentOnPace(uint64_t timestamp, int64_t at) const;
    bool sentNow(uint64_t timestamp) const;
    bool aPeriodOn() const;
    bool staleLeader(const Open& o) const;
    bool likeGiven(const Open& o) const;
    bool repeatOfGiven(const Open& o) const;
    bool mixOfGiven(const Open& o) const;
    bool unlikeEveryGiven(const Open& o) const;
    bool dataGiven(const Open& o) const;
    bool unlikeGivenPacket(uint16_t blockId, uint32_t id, int holding) const;
    bool lateCopy(uint16_t blockId, uint32_t id, const uint8_t* body, size_t length) const;
    int givenHolding(uint16_t blockId, uint32_t hash, bool surely = false, uint32_t fromMs = 0) const;
    bool holdsUnlikeGiven(const Open& o, const Buffer& b, const std::vector<uint32_t>& besides) const;
    template <class Which>
    bool anyDataBesides(const Open& o, const Buffer& b, const std::vector<uint32_t>& besides, bool answered,
                        Which which) const;
    bool askAgain(Open& o);
    bool askCopiesAgain(Open& o);
    template <class Again>
    bool askAgainWhere(Open& o, Again again);
    bool newData(const Open& o) const;
    bool allDataNew(const Open& o) const;
    template <class Same>
    bool anyGiven(uint16_t blockId, Same same) const;
    void remember(const Open& o, bool whole);
    void rememberAsked(const Open& o, bool whole);
    bool lateAnswer(uint16_t blockId, uint32_t id) const;
    bool lateLeader(uint16_t blockId) const;
    bool unlikeAsker(uint16_t blockId, uint64_t timestamp, const uint8_t* body) const;
    // Records made since then are still kept: their answers may come.
    int64_t askedSince() const;
    bool recent(uint32_t atMs, uint32_t fromMs = 0) const;
    // A time in ms, odd, as `Given::atMs`.
    static uint32_t msOf(int64_t ns) { return static_cast<uint32_t>(ns / 1000000) | 1; }
    uint32_t nowMs() const { return msOf(now_); }
    const Given* givenRecently(uint16_t blockId) const;

    uint32_t knownTotal(const Open& o) const;
    bool tailOver(const Open& o) const;
    int64_t heldWait() const;
    void listHoles(Buffer& b, uint32_t end);
    Due holeDue(const Open& o, const Buffer& b, const Hole& h, int64_t* when) const;

    Clock clock_;
    int64_t now_ = 0;
    AssemblerTiming timing_;
    uint32_t payloadSize_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t capacity_ = 0;  // packet ids a buffer can hold
    std::vector<Buffer> buffers_;
    std::vector<int> freeBuffers_;  // the last freed on top
    std::vector<Open> open_;        // slots; `used` ones are being received
    std::vector<int> freeSlots_;
    std::vector<int32_t> slotOf_;   // per block id: its open frame's slot, -1: none
    std::deque<Event> ready_;
    std::vector<uint32_t> taken_;  // what a new send takes from the frame it ends
    std::deque<Handed> handed_;     // what frame events hold until released, in the order handed
    int waiting_ = -1;               // a frame held whole by answers until the send after it shows whose they were
    std::vector<uint32_t> waitIds_;  // the answers it took
    bool waitAPeriodOn_ = false;     // its last came a period after its first: when the next send began
    // Or one whole but for a packet come after its trailer (`lentId_`: its leader or a data packet),
    // which the send after it took (`Taken`) and may since have met one of its own (`Own`), or,
    // a leader, one byte for byte the same (`Again`).
    enum class Lent { No, Taken, Own, Again } lent_ = Lent::No;
    uint32_t lentId_ = 0;
    bool lentAnswer_ = false;       // the data packet lent came as an answer
    bool lentWithTrailer_ = false;  // the lent data packet came with the frame's trailer: another trailer shows it its own
    // A trailer dropped as a copy of the held frame's: the next send of its id,
    // lacking only its trailer where it ends, began with it.
    struct SpareTrailer {
        bool kept = false;
        uint16_t blockId = 0;
        int64_t at = 0;
        size_t length = 0;
        std::array<uint8_t, 16> body{};
    } spare_;
    int held_ = -1;                 // a frame completed by a packet after its trailer: whole unless the next
                                    // packet of its id shows that packet a new send's
    std::vector<Given> given_;      // per id: the latest send given
    std::vector<OlderSend> older_;  // sends given before the latest of their id, a ring
    std::vector<SentData> sent_;    // the data of the sends given last, a ring
    size_t sentNext_ = 0;
    size_t olderNext_ = 0;
    AskedRecords asked_;    // what was asked of the frames given, kept as long as answers may come
    uint16_t newestId_ = 0;  // of the run the camera is in; 0: none yet
    uint16_t lastFresh_ = 0;  // the id of the last frame of a fresh id; 0: none yet
    uint64_t nextSeq_ = 1;
    uint64_t begins_ = 0;
    uint64_t copyRunOf_ = 0;      // the frame the packets just before were unasked copies of, in turn; 0: none
    uint32_t lastCopy_ = 0;
    uint32_t copyRunFrom_ = 0;
    uint32_t heldId_ = 0;  // the packet that completed the frame held
    bool heldLikeAnswer_ = false;  // it came right after its request, or after packets of other ids
    bool heldAfterPause_ = false;  // it came longer than a send's packets lie apart after the frame's before it,
                                   // or after a trailer that did
    bool heldByPause_ = false;     // it ended a run of packets come after a pause, of a send stamped on the pace,
    bool heldByPeriod_ = false;    // or a pause of a period, nothing between
    uint16_t lastBlockId_ = 0;     // of the packet placed before
    int64_t lastAt_ = 0;           // when it came
    struct Completed {
        uint16_t blockId = 0;  // 0: none
        uint32_t lines = 0;    // its trailer's
    };
    Completed completedBy_;      // the frame the packet being placed completed
    Completed completedBefore_;  // the one the packet before completed, at this instant
    bool placing_ = false;
    bool copied_ = false;         // the packet placed last goes on such a run
    uint32_t dropped_ = 0;   // frame events not queued since the last one
    size_t queuedFrames_ = 0;  // frame events in ready_
    bool stampsChange_ = false;  // two leaders have carried different stamps
    bool frozen_ = false;        // leaders of several frames in a row carry one stamp
    bool coarse_ = false;        // another send of an id completed under a stamp given: a clock coarser than the frames
    bool clockBack_ = false;     // a frame sent later completed under an earlier stamp: a clock that goes back
    uint64_t lastStamp_ = 0;
    // The camera's pace: the frame completed last with a stamp that tells
    // (its stamp, when its leader came unasked, the sends begun up to it),
    // and between it and those before, the stamp steps and times apart.
    struct Pace {
        static constexpr int kKept = 8;
        uint64_t stamp = 0;
        int64_t at = 0;
        uint64_t steps[kKept] = {};
        int64_t periods[kKept] = {};
        int count = 0;
        int next = 0;
        uint64_t sendNo = 0;
        int64_t stepsTo(uint64_t timestamp) const;
        int64_t periodsTo(int64_t time) const;
        int64_t perStep() const;
        int64_t leastStep() const;
        static int64_t nearest(int64_t d, int64_t unit);
    } pace_;
    // How far apart the sends' first packets came: the camera's period,
    // where its stamps do not tell it.
    struct SendGaps {
        static constexpr int kKept = 8;
        int64_t lastFirst = 0;
        int64_t gaps[kKept] = {};
        int count = 0;
        int next = 0;
        void note(int64_t first);
        int64_t period() const;
        int64_t periodsIn(int64_t span) const;
    } sendGaps_;
    uint64_t sendsBegun_ = 0;  // frames begun as sends, or shown sends
    uint16_t lastBegunId_ = 0;  // of the send begun last
    uint64_t runBegunNo_ = 0;   // the send that began the camera's run, by when it was begun
    int64_t runBegunAt_ = 0;    // when the camera began it
    uint32_t lastWholeHash_ = 0;  // of the frame completed last
    bool still_ = false;          // the last two frames completed hold one image: a still scene
    bool moving_ = false;         // they hold two images: a moving scene
    uint16_t lastStampId_ = 0;
    int sameStamps_ = 0;
    int shownBuffer_ = -1;
    uint32_t shownFirst_ = 0;
    uint32_t shownLast_ = 0;
};

}  // namespace gigefilter
