#include "FrameAssembler.h"

#include "FilterRequestBlock.h"

#include <algorithm>
#include <cstring>

namespace gigefilter {

namespace {

constexpr int kMaxRequests = 3;
constexpr uint32_t kReorderWindow = 32;
constexpr size_t kSpareEvents = 64;  // queued beyond one frame per buffer
constexpr uint32_t kAhead = 64;      // frames a camera may lose whole between two that arrive
constexpr int kFrozenRun = 4;        // leaders in a row with one stamp: the camera's clock stands still
constexpr size_t kOlderSends = 64;   // sends remembered besides the latest of each id
constexpr size_t kMaxAsked = 4096;   // frames whose requests are remembered at most
constexpr int64_t kAskedTimeouts = 2;  // frame time-outs an answer may come after the frame ended
constexpr size_t kLate = 8;          // packets out of order a frame keeps track of
constexpr int kTrials = 4;           // frames on trial at once at most
constexpr uint32_t kInterleaved = 4; // frames whose packets may come mixed
constexpr uint32_t kAskedMark = 2;   // in a send's mark: the send asked for packets
constexpr int64_t kDefaultWaitNs = 100000000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

enum PacketFormat : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A stamp in 32 bits, for telling stamps apart; 0 only for none.
uint32_t foldStamp(uint64_t stamp)
{
    const uint32_t folded = static_cast<uint32_t>(stamp ^ stamp >> 32);
    return stamp != 0 && folded == 0 ? 1 : folded;
}

}  // namespace

bool FrameAssembler::Asked::has(uint32_t id) const
{
    for (size_t i = 0; i < runs; ++i)
        if (id >= first[i] && id <= last[i])
            return true;
    return false;
}

FrameAssembler::FrameAssembler(Clock clock) : clock_(std::move(clock)) {}

void FrameAssembler::configure(uint32_t payloadSize, const AssemblerTiming& timing)
{
    payloadSize_ = payloadSize;
    timing_ = timing;
}

void FrameAssembler::createBuffers(uint8_t* memory, uint32_t count, uint32_t size)
{
    destroyBuffers();
    bufferSize_ = size;
    capacity_ = size / payloadSize_ + 3;
    buffers_.resize(count);
    for (uint32_t i = count; i-- > 0;) {
        buffers_[i].data = memory + uint64_t(i) * size;
        buffers_[i].status.assign(capacity_, 0);
        buffers_[i].shown.assign(capacity_ + 3, 1);  // room for the closing entry
        freeBuffers_.push_back(static_cast<int>(i));
    }
    active_.reserve(count * 2);
    given_.assign(65536, Given{});
    older_.assign(kOlderSends, OlderSend{});
}

void FrameAssembler::destroyBuffers()
{
    buffers_.clear();
    freeBuffers_.clear();
    frames_.clear();
    ready_.clear();
    active_.clear();
    lastActive_ = nullptr;
    held_ = nullptr;
    given_.clear();
    older_.clear();
    olderNext_ = 0;
    asked_.clear();
    askedOrder_.clear();
    repeats_.clear();
    newestId_ = 0;
    newestStamp_ = 0;
    newestAt_ = 0;
    epoch_ = 0;
    trials_ = 0;
    newestSeq_ = 0;
    dropped_ = 0;
    stampsChange_ = false;
    frozen_ = false;
    lastStamp_ = 0;
    lastStampId_ = 0;
    sameStamps_ = 0;
    bufferlessTrial_ = 0;
    shownBuffer_ = -1;
}

uint32_t FrameAssembler::expectedBytes(const Frame& f)
{
    const uint64_t bits = (f.values[0] >> 16) & 0xFF;
    return static_cast<uint32_t>(uint64_t(f.values[1]) * f.values[2] * bits / 8);
}

// ---------------------------------------------------------------------------
// Which frame a packet belongs to: join the frame open under its id, ignore
// it, begin a frame, or begin one on trial.
//
// On the wire a frame is known only by its 16-bit block id, which the camera
// uses again when its ids come round and when it begins them anew (a
// restart), while packets of earlier sends may still arrive: answers to
// resend requests, repeats by the network, strays. Where the wire cannot
// tell, in this order: no image of two sends is delivered; no send of which
// packets arrived vanishes unseen; a stream that uses no id twice is
// assembled as a plain per-id assembler would; a frame is signalled once; a
// whole frame repeated by the network is delivered once.
// - A packet of an id with an open frame joins it, whatever its order: a
//   late leader, data after the trailer. It shows a new send of the id only
//   where the frame already has that packet with other bytes, or another
//   stamp where stamps tell, or where it does not fit the frame (data past
//   its trailer); the frame then ends abandoned and the packet begins a
//   frame on trial.
// - A packet that completes a frame after its trailer came may be the first
//   of such a new send: the frame is held until the next packet, and that
//   packet, if it shows the new send, abandons it instead.
// - Without an open frame, the repeat of a frame given within the time-out
//   (the same stamp, or the same bytes) begins nothing, up to its trailer
//   or a pause.
// - Any other packet of an id given within the time-out, or asked for of a
//   frame given for as long as its answers may come, or far from the
//   newest, begins a frame on trial: it shows nothing and asks for nothing
//   until a second packet joins it that was not asked for before, so a lone
//   stray and late answers vanish; nor does a trial whose leader has the
//   stamp of a send given until its bytes show it another. A trial that
//   nothing joins for a while ends: the packets of one send come close
//   together. A trial that does not come next, once confirmed and shown a
//   new send, is the camera beginning anew, and the frames before it can
//   no longer ask for packets: answers could come from the new send.
// - Every other packet begins its frame.
// ---------------------------------------------------------------------------
FrameAssembler::Frame* FrameAssembler::frameOf(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp,
                                               const uint8_t* body, size_t length)
{
    if (Frame* f = active(blockId))
        return packetOfOpen(*f, id, kind, timestamp, body, length);
    if (!repeats_.empty()) {
        const auto repeat = repeats_.find(blockId);
        if (repeat != repeats_.end()) {
            const bool recent = now_ - repeat->second < timing_.gapWaitNs;
            if (kind == kLeader || kind == kTrailer || !recent)
                repeats_.erase(repeat);
            else
                repeat->second = now_;
            if (recent && kind != kLeader)
                return nullptr;
        }
    }
    if (givenRecently(blockId) || lateAnswer(blockId, id, timestamp)) {
        bool unlike = false;
        if (repeatOfGiven(blockId, id, kind, timestamp, body, length, &unlike)) {
            repeats_[blockId] = now_;
            return nullptr;
        }
        Frame* f = begin(blockId, true, timestamp);
        if (f && kind == kLeader)
            leaderOfTrial(*f, timestamp);
        if (f && unlike)
            unlikeGiven(*f);
        return f;
    }
    if (bufferlessTrial_ == blockId)
        return begin(blockId, false, timestamp);  // no packet of its trial was kept
    // A few ids before the newest, that began a moment ago: sent with it.
    const bool withNewest = justBefore(blockId) && blockIdSteps(blockId, newestId_) <= kInterleaved
                            && now_ - newestAt_ < timing_.gapWaitNs;
    return begin(blockId, !comesNext(blockId) && !withNewest, timestamp);
}

// A packet for frame `f`, open under its id.
FrameAssembler::Frame* FrameAssembler::packetOfOpen(Frame& f, uint32_t id, uint8_t kind, uint64_t timestamp,
                                                    const uint8_t* body, size_t length)
{
    bool unlike = false;
    if (f.reused && repeatOfGiven(f.blockId, id, kind, timestamp, body, length, &unlike)) {
        // Strays or a repeat of the frame given before, which the camera
        // answered from that send.
        const uint16_t blockId = f.blockId;
        if (f.tentative)
            dropTrial(f);
        else
            vanish(f);
        repeats_[blockId] = now_;
        return nullptr;
    }
    if (unlike)
        unlikeGiven(f);
    if (reachedAnew(f.blockId, f.epoch) && !f.tentative) {
        // The camera began anew and sends this id again.
        Frame* n = newSend(f);
        if (n)
            n->newBytes = true;
        return n;
    }
    if (f.tentative && kind == kLeader && !f.leader)
        leaderOfTrial(f, timestamp);
    if (kind == kLeader) {
        if (!f.leader)
            return &f;
        const bool another = stampTells(timestamp) && f.timestamp != 0 && timestamp != f.timestamp;
        if (another && !lateAnswer(f.blockId, 0, timestamp))
            return newSend(f);
        // Alike, and after data: the leader of a new send as much as a repeat.
        std::vector<uint32_t>& late = buffers_[size_t(f.buffer)].late;
        if (f.highest > 0 && late.size() < kLate && std::find(late.begin(), late.end(), 0u) == late.end())
            late.push_back(0);
        return nullptr;
    }
    if (id < capacity_ && buffers_[size_t(f.buffer)].status[id] == 1) {
        // In a trial, the packet it has may be a late answer: this one is
        // another send's as much.
        const bool another =
            kind == kPayload && differs(f, id, body, length) && (f.tentative || !lateAnswer(f.blockId, id));
        return another ? newSend(f) : nullptr;
    }
    if ((f.trailer && id >= f.total) || (kind == kTrailer && id <= f.highest))
        return newSend(f);  // does not fit the frame
    // What the library asked for of a frame before, out of this frame's
    // order, joins only where this frame asked for it too.
    const bool ownAnswer = id < capacity_ && buffers_[size_t(f.buffer)].status[id] < 0;
    if (id <= f.highest && !ownAnswer && lateAnswer(f.blockId, id, timestamp))
        return nullptr;
    return &f;
}

// A leader for frame `f`, on trial, stamped as a send given of its id whose
// bytes are known (alike stamps of a clock that stands still or began again,
// or none): its bytes decide whether it is a new send.
void FrameAssembler::leaderOfTrial(Frame& f, uint64_t timestamp)
{
    const uint32_t stamp = foldStamp(timestamp);
    const auto bytesKnown = [stamp](const Given& g) { return g.stamp == stamp && g.mark >> 24 != 0; };
    f.undecided = !f.unlike && anyGiven(f.blockId, bytesKnown);
}

// Frame `f` has data unlike every send given of its id: not a repeat. Where
// what the latest asked for is known, no late answer to it either.
void FrameAssembler::unlikeGiven(Frame& f)
{
    f.undecided = false;
    f.unlike = true;
    f.newBytes = f.newBytes || (given_[f.blockId].mark & kAskedMark);
}

// Ends frame `f`, which a new send of its id shows to be of another: the
// packets that came to it out of order may be the new send's, and go over.
FrameAssembler::Frame* FrameAssembler::newSend(Frame& f)
{
    const Frame old = f;
    endFrame(f);
    Frame* n = begin(old.blockId, true, old.timestamp);
    if (n && !old.tentative)
        moveLate(old, *n);  // a trial's buffer went back with it
    return n;
}

// Gives frame `to` the packets that came to `from` out of order.
void FrameAssembler::moveLate(const Frame& from, Frame& to)
{
    const Buffer& b = buffers_[size_t(from.buffer)];
    for (uint32_t id : b.late) {
        if (id == 0) {
            uint8_t leader[36] = {};
            for (int i = 0; i < 8; ++i)
                leader[4 + i] = uint8_t(from.timestamp >> (56 - 8 * i));
            for (int v = 0; v < 5; ++v)
                for (int i = 0; i < 4; ++i)
                    leader[12 + 4 * v + i] = uint8_t(from.values[v] >> (24 - 8 * i));
            store(to, 0, kLeader, leader, sizeof leader);
            to.leaderTotal = from.leaderTotal;
        } else if (id < from.total || !from.trailer) {
            const uint64_t offset = uint64_t(id - 1) * payloadSize_;
            const size_t length = std::min<uint64_t>(payloadSize_, std::max<uint64_t>(from.bytes, offset) - offset);
            store(to, id, kPayload, b.data + offset, length);
        }
        if (to.done)
            return;
    }
}

// Ends frame `f` without a word: it holds a send already given. (finish()
// ends it with its event.)
void FrameAssembler::vanish(Frame& f)
{
    f.done = true;
    f.event = 0;
    if (lastActive_ == &f)
        lastActive_ = nullptr;
    const auto it = active_.find(f.blockId);
    if (it != active_.end() && it->second == &f)
        active_.erase(it);
    if (held_ == &f)
        held_ = nullptr;
}

// Whether a packet of an id given within the time-out repeats a send given:
// a leader with its stamp where no bytes of that send are known, a data
// packet with its bytes. A frame whose packets came in turn from its leader,
// none asked for before, may be a new send alike in every byte, of a camera
// showing a still picture: where its data is like the latest send's, only a
// stamp of a send given, of a clock that moves, shows a repeat. Data like an
// earlier send's is that send's, and answers from the latest would mix them.
// `unlike`: the data is unlike every send given, or taken for a new send.
bool FrameAssembler::repeatOfGiven(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp,
                                   const uint8_t* body, size_t length, bool* unlike)
{
    *unlike = false;
    const Given* latest = givenRecently(blockId);
    if (!latest)
        return false;
    if (kind == kLeader) {
        const uint32_t stamp = foldStamp(timestamp);
        const auto bytesUnknown = [stamp](const Given& g) { return g.stamp == stamp && g.mark >> 24 == 0; };
        return stampTells(timestamp) && anyGiven(blockId, bytesUnknown);
    }
    if (kind != kPayload || id >= 256)
        return false;
    uint32_t mark = 0;  // made once, where a send given has a mark of this id
    const auto alike = [&](const Given& g) {
        if (g.mark >> 24 != id)
            return false;
        if (mark == 0)
            mark = markOf(id, body, length);
        return (g.mark & ~kAskedMark) == mark;
    };
    const Frame* open = active(blockId);
    if (alike(*latest)) {
        const bool inTurn = open && open->leaderFirst && open->received == id && open->highest + 1 == id
                            && !lateAnswer(blockId, id);
        if (!inTurn || (open->timestamp != 0 && !frozen_ && givenStamped(blockId, open->timestamp)))
            return true;
        *unlike = true;  // taken for a new send
        return false;
    }
    if (anyGiven(blockId, alike))
        return true;
    *unlike = latest->mark >> 24 == id;
    return false;
}

bool FrameAssembler::givenStamped(uint16_t blockId, uint64_t stamp) const
{
    const uint32_t folded = foldStamp(stamp);
    return anyGiven(blockId, [folded](const Given& g) { return g.stamp == folded; });
}

// Whether a send of `blockId` given within the time-out is as `same` says.
template <class Same>
bool FrameAssembler::anyGiven(uint16_t blockId, Same same) const
{
    if (recent(given_[blockId]) && same(given_[blockId]))
        return true;
    return std::any_of(older_.begin(), older_.end(),
                       [&](const OlderSend& o) { return o.blockId == blockId && recent(o.given) && same(o.given); });
}

// Whether data packet `id` of open frame `f` has other bytes than it holds.
bool FrameAssembler::differs(const Frame& f, uint32_t id, const uint8_t* body, size_t length) const
{
    const uint64_t offset = uint64_t(id - 1) * payloadSize_;
    if (id == 0 || length > payloadSize_ || offset + length > bufferSize_)
        return true;
    return std::memcmp(buffers_[size_t(f.buffer)].data + offset, body, length) != 0;
}

// Whether `blockId` is what the camera sends next: a little after the newest
// frame's, frames lost whole between them.
bool FrameAssembler::comesNext(uint16_t blockId) const
{
    return newestId_ == 0
           || (blockIdComesAfter(blockId, newestId_) && blockIdSteps(newestId_, blockId) <= kAhead);
}

// Whether `blockId` is a little before the newest frame's: a frame whose
// packets came behind those of the next, or a late packet of one skipped.
bool FrameAssembler::justBefore(uint16_t blockId) const
{
    return blockIdComesAfter(newestId_, blockId) && blockIdSteps(blockId, newestId_) <= kAhead;
}

// Whether packet `id` of `blockId` may answer what the library asked for
// of a frame given. A leader stamped after every frame so far is a new
// send's.
bool FrameAssembler::lateAnswer(uint16_t blockId, uint32_t id, uint64_t timestamp) const
{
    if (asked_.empty() || (stampTells(timestamp) && timestamp > newestStamp_))
        return false;
    const auto it = asked_.find(blockId);
    return it != asked_.end() && now_ - it->second.at < kAskedTimeouts * timing_.frameTimeoutNs
           && it->second.has(id);
}

// Whether the camera, begun anew since a frame of run `epoch`, sends
// `blockId` now: what comes of it is the new run's.
bool FrameAssembler::reachedAnew(uint16_t blockId, uint32_t epoch) const
{
    return epoch < epoch_ && blockIdSteps(newestId_, blockId) <= 1;
}

// Whether frame `f` shows itself a send after those given and asked for
// before: by a leader stamped unlike them, or by bytes they did not have.
bool FrameAssembler::shownNew(const Frame& f) const
{
    return f.newBytes || stampedUnlike(f);
}

// Whether frame `f` has a leader stamped unlike every send given of its id
// and every leader asked for.
bool FrameAssembler::stampedUnlike(const Frame& f) const
{
    const uint64_t stamp = f.timestamp;
    return f.leader && stampTells(stamp) && !lateAnswer(f.blockId, 0, stamp) && !givenStamped(f.blockId, stamp);
}

FrameAssembler::Frame* FrameAssembler::active(uint16_t blockId)
{
    if (lastActive_ && lastActive_->blockId == blockId)
        return lastActive_;
    const auto it = active_.find(blockId);
    if (it == active_.end())
        return nullptr;
    lastActive_ = it->second;
    return lastActive_;
}

// Begins a frame, on trial or not; null when no buffer takes it.
FrameAssembler::Frame* FrameAssembler::begin(uint16_t blockId, bool tentative, uint64_t timestamp)
{
    if (tentative && trials_ >= kTrials) {
        for (Frame& o : frames_) {
            if (o.tentative) {
                dropTrial(o);  // the oldest
                break;
            }
        }
    }
    bufferlessTrial_ = 0;
    repeats_.erase(blockId);
    Frame f;
    f.reused = givenRecently(blockId) != nullptr;
    f.seq = nextSeq_++;
    f.epoch = epoch_;
    f.blockId = blockId;
    f.first = f.last = now_;
    f.timestamp = timestamp;  // known even to a frame no buffer takes
    f.tentative = tentative;
    if (!tentative)
        asked_.erase(blockId);
    if (freeBuffers_.empty() || (tentative && !room())) {
        if (tentative) {
            bufferlessTrial_ = blockId;  // a flood of strays costs no memory
            return nullptr;
        }
        becomeNewest(f);
        if (!room()) {
            ++dropped_;
            remember(f);  // its other packets begin nothing
            return nullptr;
        }
        frames_.push_back(f);
        finish(frames_.back(), kEventFrameAbandoned);
        return nullptr;
    }
    f.buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    Buffer& b = buffers_[size_t(f.buffer)];
    b.free = false;
    b.handed = false;
    b.blockId = blockId;
    std::fill(b.status.begin(), b.status.end(), 0);
    b.holes.clear();
    b.listed = 0;
    b.cursor = 0;
    b.oldestUnasked = kNone;
    b.asked.clear();
    b.late.clear();
    trials_ += tentative;
    if (!tentative)
        becomeNewest(f);
    frames_.push_back(f);
    Frame* begun = &frames_.back();
    active_[blockId] = begun;
    lastActive_ = begun;
    return begun;
}

// A frame begun after the newest, or beginning a run: the newest now. The
// frames begun before it have had their last packets sent: their tails are
// looked at now.
void FrameAssembler::becomeNewest(const Frame& f, bool anew)
{
    if (!anew && !comesNext(f.blockId))
        return;
    newestId_ = f.blockId;
    newestSeq_ = f.seq;
    newestAt_ = now_;
    for (Frame& o : frames_)
        if (!o.done && !o.tentative)
            o.due = std::min(o.due, now_);
}

// A second packet joined a frame on trial: it is a frame. One that does not
// come next shows the camera beginning anew: one of an id given within the
// time-out where its bytes or stamp are unlike that send's, one of another
// id unless it is just before the newest.
void FrameAssembler::confirm(Frame& f)
{
    f.tentative = false;
    --trials_;
    const bool anew = !comesNext(f.blockId) && (f.reused ? f.unlike || stampedUnlike(f) : !justBefore(f.blockId));
    if (anew) {
        // Frames of ids given within the time-out just before this one, still
        // open, are this run's first.
        ++epoch_;
        for (Frame& o : frames_)
            if (!o.done && o.reused && blockIdComesAfter(f.blockId, o.blockId)
                && blockIdSteps(o.blockId, f.blockId) <= kAhead)
                o.epoch = epoch_;
    }
    f.epoch = epoch_;
    becomeNewest(f, anew);
    if (f.leader)
        startOfTransfer(f);
}

// Drops frame `f`, on trial: nothing of it reaches the library.
void FrameAssembler::dropTrial(Frame& f)
{
    --trials_;
    f.tentative = false;
    vanish(f);
    freeBuffer(f.buffer);
    f.buffer = -1;
}

// Ends a frame that a new send under its id replaces.
void FrameAssembler::endFrame(Frame& f)
{
    if (f.tentative)
        dropTrial(f);
    else
        finish(f, kEventFrameAbandoned);
}

void FrameAssembler::finish(Frame& f, uint32_t event)
{
    vanish(f);
    f.event = event;
    f.finished = now_;
    remember(f);
}

// Frames leave in the order they began.
void FrameAssembler::deliverInOrder()
{
    while (!frames_.empty() && frames_.front().done) {
        if (frames_.front().event != 0)
            ready_.push_back({frames_.front().event, frames_.front(), 0});
        else
            freeBuffer(frames_.front().buffer);
        frames_.pop_front();
    }
}

void FrameAssembler::freeBuffer(int index)
{
    if (index < 0)
        return;
    buffers_[size_t(index)].free = true;
    buffers_[size_t(index)].handed = false;
    freeBuffers_.push_back(index);
}

// Whether one more event or frame without a buffer may queue; what does not
// fit is dropped (a frame is counted), so a flood costs no memory.
bool FrameAssembler::room() const
{
    return frames_.size() + ready_.size() < buffers_.size() + kSpareEvents;
}

void FrameAssembler::startOfTransfer(const Frame& f)
{
    if (room())
        ready_.push_back({kEventStartOfTransfer, f, 0});
}

// Stamps tell sends apart once two leaders were seen to carry two stamps. A
// clock that stands still stamps every frame alike; one coarser than the
// frame period stamps a few frames in a row alike: stamps tell while no more
// than a few frames of consecutive ids in a row share one.
void FrameAssembler::noteStamp(uint16_t blockId, uint64_t timestamp)
{
    if (timestamp != lastStamp_) {
        stampsChange_ = stampsChange_ || lastStamp_ != 0;
        sameStamps_ = 1;
        lastStamp_ = timestamp;
    } else if (blockIdSteps(lastStampId_, blockId) == 1) {
        ++sameStamps_;
    }
    lastStampId_ = blockId;
    frozen_ = sameStamps_ >= kFrozenRun;
}

// ---------------------------------------------------------------------------
// Frames given.

// Data packet `id` (below 256), known by its bytes: a repeat by the network
// has the same, a new send of a real sensor not.
uint32_t FrameAssembler::markOf(uint32_t id, const uint8_t* body, size_t length)
{
    uint64_t h = 1469598103934665603ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, body + i, 8);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < length; ++i)
        h = (h ^ body[i]) * 1099511628211ull;
    return id << 24 | ((static_cast<uint32_t>(h ^ h >> 32) & 0xFFFFFC) | 1);
}

// Keeps what tells a later send of the frame's id from a repeat of it, and
// what the library asked for of it.
void FrameAssembler::remember(const Frame& f)
{
    Given& slot = given_[f.blockId];
    if (recent(slot)) {
        older_[olderNext_] = {slot, f.blockId};
        olderNext_ = (olderNext_ + 1) % older_.size();
    }
    slot = {foldStamp(f.leader ? f.timestamp : 0), 0, static_cast<uint32_t>(now_ / 1000000) | 1};
    if (f.buffer < 0)
        return;
    Buffer& b = buffers_[size_t(f.buffer)];
    for (uint32_t id = 1; id < std::min<uint32_t>(256, capacity_); ++id) {
        const uint64_t offset = uint64_t(id - 1) * payloadSize_;
        if (b.status[id] == 1 && offset < f.bytes) {
            slot.mark = markOf(id, b.data + offset, std::min<uint64_t>(payloadSize_, f.bytes - offset));
            break;
        }
    }
    if (b.asked.empty())
        return;
    slot.mark |= kAskedMark;
    // Answers to a frame of before under the id may still come too.
    const auto before = asked_.find(f.blockId);
    if (before != asked_.end() && now_ - before->second.at < kAskedTimeouts * timing_.frameTimeoutNs) {
        for (uint32_t r = 0; r < before->second.runs; ++r)
            for (uint32_t id = before->second.first[r]; id <= before->second.last[r] && id < capacity_; ++id)
                b.asked.push_back(id);
    }
    std::sort(b.asked.begin(), b.asked.end());
    Asked a;
    a.at = now_;
    for (uint32_t id : b.asked) {
        if (a.runs > 0 && id <= a.last[a.runs - 1] + 1) {
            a.last[a.runs - 1] = std::max(a.last[a.runs - 1], id);
            continue;
        }
        if (a.runs == Asked::kRuns) {
            a.last[a.runs - 1] = id;  // the runs beyond the last are taken into it
            continue;
        }
        a.first[a.runs] = a.last[a.runs] = id;
        ++a.runs;
    }
    asked_[f.blockId] = a;
    askedOrder_.emplace_back(f.blockId, now_);
    while (askedOrder_.size() > kMaxAsked)
        forgetOldestAsked();
}

// Forgets the oldest record of what was asked for, unless a later frame of
// its id has replaced it.
void FrameAssembler::forgetOldestAsked()
{
    const auto oldest = asked_.find(askedOrder_.front().first);
    if (oldest != asked_.end() && oldest->second.at == askedOrder_.front().second)
        asked_.erase(oldest);
    askedOrder_.pop_front();
}

// Whether `g` was given within the frame time-out (to the ms).
bool FrameAssembler::recent(const Given& g) const
{
    const uint32_t age = (static_cast<uint32_t>(now_ / 1000000) | 1) - g.atMs;
    return g.atMs != 0 && int64_t(age) * 1000000 < timing_.frameTimeoutNs;
}

const FrameAssembler::Given* FrameAssembler::givenRecently(uint16_t blockId) const
{
    return recent(given_[blockId]) ? &given_[blockId] : nullptr;
}

// ---------------------------------------------------------------------------
// Packets.

void FrameAssembler::packet(const uint8_t* p, size_t size)
{
    if (size < 8 || buffers_.empty())
        return;
    const uint16_t blockId = be16(p + 2);
    const uint8_t format = p[4];
    const uint8_t kind = format & 0x0F;
    const uint32_t id = be32(p + 4) & 0xFFFFFF;
    if (blockId == 0 || (format & 0x80))
        return;  // not GVSP 1.x
    const uint8_t* body = p + 8;
    const size_t length = size - 8;
    if ((kind == kLeader && length < 36) || (kind != kLeader && kind != kTrailer && kind != kPayload))
        return;
    now_ = clock_();
    const uint64_t timestamp = kind == kLeader ? uint64_t(be32(body + 4)) << 32 | be32(body + 8) : 0;
    if (timestamp != 0)
        noteStamp(blockId, timestamp);
    if (held_)
        releaseHeld(blockId, id, kind, body, length);
    if (Frame* f = frameOf(blockId, id, kind, timestamp, body, length)) {
        if (id >= capacity_)
            endFrame(*f);  // beyond its buffer
        else
            store(*f, id, kind, body, length);
    }
    deliverInOrder();
}

// Puts packet `id` into frame `f`.
void FrameAssembler::store(Frame& f, uint32_t id, uint8_t kind, const uint8_t* body, size_t length)
{
    Buffer& b = buffers_[size_t(f.buffer)];
    if (b.status[id] == 1)
        return;  // a duplicate
    const bool afterTrailer = f.trailer && kind != kTrailer;
    const uint32_t highestBefore = f.highest;
    switch (kind) {
    case kLeader:
        f.leader = true;
        f.leaderFirst = f.received == 0;
        f.timestamp = uint64_t(be32(body + 4)) << 32 | be32(body + 8);
        for (int i = 0; i < 5; ++i)
            f.values[i] = be32(body + 12 + 4 * i);
        if (be16(body + 2) == 1 && be16(body + 32) == 0 && be16(body + 34) == 0) {
            const uint64_t bytes = expectedBytes(f);
            f.leaderTotal = static_cast<uint32_t>((bytes + payloadSize_ - 1) / payloadSize_ + 2);
        }
        newestStamp_ = std::max(newestStamp_, f.timestamp);
        if (!f.tentative)
            startOfTransfer(f);
        break;
    case kTrailer:
        f.trailer = true;
        f.total = id + 1;
        break;
    default: {
        const uint64_t offset = uint64_t(id - 1) * payloadSize_;
        if (id == 0 || length > payloadSize_ || offset + length > bufferSize_) {
            endFrame(f);  // never written past the buffer
            return;
        }
        std::memcpy(b.data + offset, body, length);
        f.bytes = std::max<uint32_t>(f.bytes, static_cast<uint32_t>(offset + length));
        break;
    }
    }
    if (b.status[id] < 0)
        ++f.resent;
    else if (id < f.highest && b.late.size() < kLate)
        b.late.push_back(id);
    b.status[id] = 1;
    ++f.received;
    if (id >= b.listed)
        listHoles(b, id + 1);
    f.highest = std::max(f.highest, id);
    f.last = now_;
    // What a frame of before asked for confirms no trial begun by what it
    // asked for too, unless the trial shows itself a new send: it may be a
    // late answer. Such packets that came before the packet that confirms
    // it, out of its order, leave it.
    const bool answerOfBefore = f.tentative && lateAnswer(f.blockId, id, kind == kLeader ? f.timestamp : 0);
    if (f.received == 1)
        f.freshFirst = !answerOfBefore;
    if (f.tentative && f.received > 1 && !f.undecided && (!answerOfBefore || f.freshFirst || shownNew(f))) {
        if (id < highestBefore)
            dropLateAnswers(f);
        confirm(f);
    }
    if (f.tentative)
        return;
    if (f.trailer && f.received == f.total && f.highest < f.total) {
        if (afterTrailer) {
            held_ = &f;  // until the next packet shows whose it was
            heldId_ = id;
        } else {
            finish(f, kEventFrameCompleted);
        }
        return;
    }
    const bool reordered = b.oldestUnasked != kNone && f.highest > b.oldestUnasked + kReorderWindow;
    f.due = std::min(f.due, reordered ? now_ : f.last + (b.holes.empty() ? timing_.tailWaitNs : timing_.gapWaitNs));
}

// Takes out of a frame on trial what may be late answers to a frame before.
void FrameAssembler::dropLateAnswers(Frame& f)
{
    Buffer& b = buffers_[size_t(f.buffer)];
    uint32_t highest = 0;
    for (uint32_t id = 0; id <= f.highest; ++id) {
        if (b.status[id] != 1)
            continue;
        if (!lateAnswer(f.blockId, id, id == 0 ? f.timestamp : 0)) {
            highest = id;
            continue;
        }
        b.status[id] = 0;
        --f.received;
        if (id == 0) {
            f.leader = false;
            f.leaderTotal = 0;
        }
        if (f.trailer && id + 1 == f.total) {
            f.trailer = false;
            f.total = 0;
        }
    }
    f.highest = highest;
    b.holes.clear();
    b.listed = 0;
    b.cursor = 0;
    listHoles(b, f.highest + 1);
}

// A frame completed by a packet after its trailer, which may have been the
// first of a new send of its id: a packet the frame has, with other bytes,
// shows that send going on, and the frame is abandoned.
void FrameAssembler::releaseHeld(uint16_t blockId, uint32_t id, uint8_t kind, const uint8_t* body, size_t length)
{
    Frame& h = *held_;
    held_ = nullptr;
    const bool newSend = blockId == h.blockId && kind == kPayload && id < capacity_
                         && buffers_[size_t(h.buffer)].status[id] == 1 && differs(h, id, body, length);
    if (newSend) {
        // The packet that completed it was the new send's too.
        std::vector<uint32_t>& late = buffers_[size_t(h.buffer)].late;
        if (std::find(late.begin(), late.end(), heldId_) == late.end())
            late.push_back(heldId_);
        this->newSend(h);
    } else {
        finish(h, kEventFrameCompleted);
    }
}

void FrameAssembler::bandwidthExceeded()
{
    if (room())
        ready_.push_back({kEventBandwidthExceeded, Frame{}, 0});
}

// ---------------------------------------------------------------------------
// Timers, events and resends. Each open frame keeps the ids it misses and
// when they are next due: what a batch costs follows the holes, not the
// size of the frames.

uint32_t FrameAssembler::knownTotal(const Frame& f) const
{
    if (f.trailer)
        return f.total;
    if (f.leaderTotal)
        return f.leaderTotal;
    return f.highest + 2;  // the trailer, guessed right after the last
}

// Whether packets after the highest that came are missing by now.
bool FrameAssembler::tailOver(const Frame& f) const
{
    return f.seq < newestSeq_ || now_ - f.last >= timing_.tailWaitNs;
}

// Lists the ids from the last listed up to `end` that are missing.
void FrameAssembler::listHoles(Buffer& b, uint32_t end)
{
    end = std::min(end, capacity_);
    for (uint32_t id = b.listed; id < end; ++id) {
        if (b.status[id] == 1)
            continue;
        b.holes.push_back({id, 0});
        b.oldestUnasked = std::min(b.oldestUnasked, id);
    }
    b.listed = std::max(b.listed, end);
}

// Whether hole `h` of frame `f` is due to be asked for, or was asked for too
// often; `when`: when it next may be.
FrameAssembler::Due FrameAssembler::holeDue(const Frame& f, const Buffer& b, const Hole& h, int64_t* when) const
{
    if (b.status[h.id] == 0) {
        // Past the highest id come, the tail is over (tailOver()).
        const bool settled = h.id > f.highest || f.highest > h.id + kReorderWindow;
        *when = settled ? now_ : f.last + timing_.gapWaitNs;
    } else {
        *when = h.askedAt + timing_.resendRetryNs;
        if (*when <= now_ && b.status[h.id] <= -kMaxRequests)
            return Due::GivenUp;
    }
    return *when <= now_ ? Due::Yes : Due::No;
}

void FrameAssembler::checkTimers()
{
    now_ = clock_();
    if (held_ && now_ - held_->last >= timing_.gapWaitNs) {
        Frame& h = *held_;
        held_ = nullptr;
        finish(h, kEventFrameCompleted);
    }
    for (Frame& f : frames_) {
        if (f.tentative && now_ - f.last >= timing_.gapWaitNs)
            dropTrial(f);  // the packets of one send come close together
        else if (!f.done && !f.tentative && now_ - f.last >= timing_.frameTimeoutNs)
            finish(f, kEventFrameAbandoned);
    }
    deliverInOrder();
    for (auto it = repeats_.begin(); it != repeats_.end();)
        it = now_ - it->second >= timing_.gapWaitNs ? repeats_.erase(it) : std::next(it);
    while (!askedOrder_.empty() && now_ - askedOrder_.front().second >= kAskedTimeouts * timing_.frameTimeoutNs)
        forgetOldestAsked();
}

bool FrameAssembler::nextEvent(Event* event)
{
    if (ready_.empty())
        return false;
    *event = ready_.front();
    ready_.pop_front();
    if (event->type == kEventFrameCompleted || event->type == kEventFrameAbandoned) {
        if (event->frame.buffer >= 0)
            buffers_[size_t(event->frame.buffer)].handed = true;
        event->dropped = dropped_;
        dropped_ = 0;
    }
    return true;
}

// The next run of due holes of the oldest frame that has one. A frame whose
// holes were asked for too often is abandoned, and so is one begun before
// the camera began anew that would have to ask now: the answer could come
// from a later send.
bool FrameAssembler::nextResendRun(ResendRun* run)
{
    now_ = clock_();
    for (Frame& f : frames_) {
        if (f.done || f.tentative || f.buffer < 0 || f.due > now_ || &f == held_)
            continue;
        Buffer& b = buffers_[size_t(f.buffer)];
        if (tailOver(f))
            listHoles(b, knownTotal(f));
        if (b.cursor == 0) {
            b.holes.erase(std::remove_if(b.holes.begin(), b.holes.end(),
                                         [&b](const Hole& h) { return b.status[h.id] == 1; }),
                          b.holes.end());
            b.waveDue = kNever;
        }
        bool given = false;
        for (size_t i = b.cursor; i < b.holes.size() && !given; ++i) {
            int64_t when = 0;
            const Due due = b.status[b.holes[i].id] == 1 ? Due::No : holeDue(f, b, b.holes[i], &when);
            if (due == Due::GivenUp || (due == Due::Yes && f.epoch < epoch_)) {
                finish(f, kEventFrameAbandoned);
                given = true;
            } else if (due == Due::No) {
                if (b.status[b.holes[i].id] != 1)
                    b.waveDue = std::min(b.waveDue, when);
            } else {
                size_t j = i + 1;
                while (j < b.holes.size() && b.holes[j].id == b.holes[j - 1].id + 1
                       && b.status[b.holes[j].id] != 1 && holeDue(f, b, b.holes[j], &when) == Due::Yes)
                    ++j;
                const uint32_t first = b.holes[i].id, last = b.holes[j - 1].id;
                for (uint32_t id = first; id <= last; ++id)
                    b.shown[id] = b.status[id];
                b.cursor = j;
                shownBuffer_ = f.buffer;
                shownFirst_ = first;
                shownLast_ = last;
                *run = {f, b.shown.data(), std::max<uint32_t>(last + 2, 3), first, last};
                return true;
            }
        }
        if (given)
            continue;
        b.cursor = 0;
        b.oldestUnasked = kNone;
        for (const Hole& h : b.holes)
            if (b.status[h.id] == 0)
                b.oldestUnasked = std::min(b.oldestUnasked, h.id);
        if (!tailOver(f) && f.received < knownTotal(f))
            b.waveDue = std::min(b.waveDue, f.last + timing_.tailWaitNs);
        f.due = b.waveDue;
    }
    deliverInOrder();
    return false;
}

// Entries the library counted down in the last run.
void FrameAssembler::requestsSent()
{
    if (shownBuffer_ < 0 || static_cast<size_t>(shownBuffer_) >= buffers_.size())
        return;
    now_ = clock_();
    Buffer& b = buffers_[size_t(shownBuffer_)];
    for (size_t i = b.cursor; i-- > 0 && b.holes[i].id >= shownFirst_;) {
        Hole& h = b.holes[i];
        if (h.id > shownLast_ || b.status[h.id] == 1)
            continue;
        if (b.shown[h.id] < b.status[h.id]) {
            if (b.status[h.id] == 0)
                b.asked.push_back(h.id);
            b.status[h.id] = b.shown[h.id];
            h.askedAt = now_;
        }
    }
    for (uint32_t id = shownFirst_; id <= shownLast_; ++id)
        b.shown[id] = 1;
    b.waveDue = std::min(b.waveDue, now_ + timing_.resendRetryNs);
    shownBuffer_ = -1;
}

// Frees the buffer of the frame handed out under `blockId`; a buffer still
// being received or waiting to be handed out keeps its frame, even when the
// camera used the id again.
void FrameAssembler::release(uint16_t blockId)
{
    for (size_t i = 0; i < buffers_.size(); ++i) {
        const Buffer& b = buffers_[i];
        if (!b.free && b.handed && b.blockId == blockId) {
            freeBuffer(static_cast<int>(i));
            return;
        }
    }
}

bool FrameAssembler::receiving() const
{
    return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return !f.done; });
}

int64_t FrameAssembler::nextTimer() const
{
    const int64_t now = clock_();
    int64_t next = kDefaultWaitNs;
    for (const Frame& f : frames_) {
        if (f.done)
            continue;
        next = std::min(next, f.last + (f.tentative ? timing_.gapWaitNs : timing_.frameTimeoutNs) - now);
        if (!f.tentative && f.due != kNever)
            next = std::min(next, f.due - now);
    }
    if (held_)
        next = std::min(next, held_->last + timing_.gapWaitNs - now);
    return std::max<int64_t>(next, 1000000);
}

}  // namespace gigefilter
