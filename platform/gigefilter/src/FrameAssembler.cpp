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
constexpr size_t kMaxGiven = 65536;  // frames remembered at most, however fast they come
constexpr size_t kMaxSkipped = 256;
constexpr int64_t kDefaultWaitNs = 100000000;

enum PacketFormat : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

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
        freeBuffers_.push_back(static_cast<int>(i));
    }
    active_.reserve(count * 2);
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
    givenBase_ = 0;
    latestGiven_.clear();
    skipped_.clear();
    repeats_.clear();
    newestId_ = 0;
    newestSeq_ = 0;
    newestAt_ = 0;
    epoch_ = 0;
    newestUnsure_ = false;
    newestStamp_ = 0;
    dropped_ = 0;
    frozen_ = false;
    lastStamp_ = 0;
    lastStampId_ = 0;
    sameStamps_ = 0;
    bufferlessTrial_ = {};
    shownBuffer_ = -1;
}

uint32_t FrameAssembler::expectedBytes(const Frame& f)
{
    const uint64_t bits = (f.values[0] >> 16) & 0xFF;
    return static_cast<uint32_t>(uint64_t(f.values[1]) * f.values[2] * bits / 8);
}

// ---------------------------------------------------------------------------
// Which frame a packet belongs to.
//
// On the wire a frame is known only by its 16-bit block id, which the camera
// uses again when its ids come round and when it begins them anew (a
// restart), while packets of earlier frames may still arrive: answers to
// resend requests, repeats by the network, strays. The rules, in order:
// - A stream that uses no id twice within the frame time-out is assembled as
//   a plain per-id assembler would: every packet of id X joins frame X, a
//   late leader joins its leaderless frame, a duplicate changes nothing,
//   whatever the camera stamps. Only ids given within the time-out, and
//   frames of a run before a restart, call for more.
// - A packet that answers a request still awaited belongs to the frame it
//   was asked for; a resent leader of a stamping camera must be stamped no
//   later than the frame begun after its own. A leader of a leaderless frame
//   that was not asked for joins it only while that frame is still being
//   sent (the newest, its trailer not yet come); otherwise it is a new send.
// - Within one id a stamp tells a repeat (the same stamp) from a new send
//   (another). Frames of different ids sharing a stamp are what a coarse
//   clock does; only a run of leaders with one stamp shows a clock that
//   stands still, whose stamps then tell nothing. Without stamps, a second
//   leader for a frame that has one is a new send only when the camera began
//   anew since that frame began and this id is the one it sends now.
// - A leader of an id given within the time-out, or far from the newest,
//   begins a frame on trial: it shows nothing and asks for nothing until a
//   second packet joins it, so a lone stray vanishes. Packets after an
//   ignored repeated leader, up to its trailer, are the repeat's.
// - Data of an id given within the time-out begins a frame on trial only
//   where it can be the frame the camera sends now, its leader lost: the id
//   follows the newest, which began after the id was given. A leader for a
//   frame on trial begun by data begins a frame of its own: the data was a
//   stray's, or the leader would have come first.
// - A frame is signalled once: what comes for a frame already ended (the
//   late answers it awaited, packets of ids skipped and counted lost) begins
//   nothing.
// A trial that does not come next, once confirmed, is the camera beginning
// anew: its run's frames replace earlier ones of their ids as they come.
// ---------------------------------------------------------------------------
FrameAssembler::Frame* FrameAssembler::frameOf(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp)
{
    const bool leader = kind == kLeader;
    Frame* f = active(blockId);
    if (!leader && f && repeats_.empty())
        return dataOfActive(*f, id);  // the common case, looked up once
    const Given* given = latestGiven(blockId);
    if (leader && given && stampTells(timestamp) && stampGiven(blockId, timestamp)) {
        // A frame given again: it and the packets up to its trailer.
        if (f && f->tentative && !f->leader)
            dropTrial();  // its data came first
        repeats_[blockId] = now_;
        return nullptr;
    }
    if (!leader && !repeats_.empty()) {
        const auto repeat = repeats_.find(blockId);
        if (repeat != repeats_.end()) {
            const bool recent = now_ - repeat->second < timing_.frameTimeoutNs;
            if (kind == kTrailer || !recent)
                repeats_.erase(repeat);
            if (recent)
                return nullptr;
        }
    }
    if (f)
        return leader ? leaderOfActive(*f, timestamp) : dataOfActive(*f, id);
    // A stamped leader of an id skipped and counted lost, stamped before the
    // newest frame, is that frame late: a restart's frames are stamped anew.
    const bool next = comesNext(blockId);
    if (leader && !next && stampTells(timestamp) && timestamp < newestStamp_ && skipped(blockId))
        return nullptr;
    // What may be a late answer to a frame of before begins a frame on trial
    // that only a packet of another kind confirms.
    if (leader) {
        const bool late = lateLeader(blockId, timestamp);
        if (late && stampTells(timestamp))
            return nullptr;
        return begin(blockId, given || !next, timestamp, late);
    }
    const bool late = lateAnswer(blockId, id, false);
    if (bufferlessTrial_.blockId == blockId)
        return begin(blockId, false, bufferlessTrial_.timestamp);  // no packet of it is kept
    if (!given)
        return begin(blockId, !next, 0);
    if (follows(blockId) && newestAt_ > given->at)
        return begin(blockId, true, 0, late);
    return nullptr;
}

// A leader for frame `f`, being received under its id.
FrameAssembler::Frame* FrameAssembler::leaderOfActive(Frame& f, uint64_t timestamp)
{
    bool unsure = false;
    if (f.tentative && f.lateOnly) {
        // What the trial holds may be answers to a frame of before: this
        // leader begins a send of its own.
    } else if (f.leader) {
        const bool stamped = stampTells(timestamp) && f.timestamp != 0;
        const bool newSend = stamped ? timestamp != f.timestamp : f.epoch < epoch_ && follows(f.blockId);
        // Unstamped, a leader unasked for a frame whose trailer came may be
        // the id's next send or a repeat: neither frame can be completed
        // from resends unmixed.
        const bool answered = wasAsked(f.asked, 0);
        unsure = !newSend && !stamped && f.trailer && !answered;
        if (!newSend && !unsure)
            return nullptr;  // a duplicate
    } else if (awaited(f, 0)) {
        if (leaderAnswersRequest(f, timestamp)) {
            answeredLeader_ = !stampTells(timestamp) && overtaken(f);
            return &f;
        }
    } else if (!f.trailer && !overtaken(f) && !f.tentative) {
        return &f;  // late within its own frame
    }
    const uint16_t blockId = f.blockId;
    endFrame(f);
    Frame* n = begin(blockId, true, timestamp, lateLeader(blockId, timestamp));
    if (n)
        n->unanswerable = unsure;
    return n;
}

// A data or trailer packet for frame `f`, being received under its id.
FrameAssembler::Frame* FrameAssembler::dataOfActive(Frame& f, uint32_t id)
{
    if (f.tentative && f.lateOnly && !lateAnswer(f.blockId, id, false)) {
        // A send of the id, after late answers to a frame of before. Where
        // stamps tell nothing, a leader is alike in every send: it stays.
        const Frame trial = f;
        dropTrial();
        Frame* n = begin(trial.blockId, true, 0);
        if (n && trial.leader && !stampTells(trial.timestamp))
            adoptLeader(*n, trial);
        return n;
    }
    // The camera, begun anew, sends this id now; or a hole of the newest
    // frame is filled after its trailer, unasked: the id is sent anew at
    // once. Where stamps tell nothing, a repeat of an earlier send would
    // look the same, and resends would fill the new frame from another
    // send: it ends abandoned.
    const bool anew = f.epoch < epoch_ && follows(f.blockId) && !awaited(f, id);
    const bool hole = f.trailer && !overtaken(f) && id < f.total && buffers_[size_t(f.buffer)].status[id] == 0;
    if (!f.tentative && (anew || hole)) {
        const uint16_t blockId = f.blockId;
        const bool suspect = !stampTells(lastStamp_);
        endFrame(f);
        Frame* n = begin(blockId, true, 0);
        if (n)
            n->suspect = suspect;
        return n;
    }
    return &f;
}

// Whether a leader asked for is the answer for frame `f`: a stamped one is
// no later than the next frame that has a stamp.
bool FrameAssembler::leaderAnswersRequest(const Frame& f, uint64_t timestamp) const
{
    if (!stampTells(timestamp))
        return true;
    for (const Frame& next : frames_)
        if (next.seq > f.seq && !next.tentative && next.timestamp != 0)
            return timestamp <= next.timestamp;
    return true;
}

// Whether `blockId` is what the camera sends next: a little after the newest
// frame's, frames lost whole between them.
bool FrameAssembler::comesNext(uint16_t blockId) const
{
    return newestId_ == 0
           || (blockIdComesAfter(blockId, newestId_) && blockIdSteps(newestId_, blockId) <= kAhead);
}

// Whether `blockId` is right after the newest frame's.
bool FrameAssembler::follows(uint16_t blockId) const
{
    return newestId_ != 0 && blockIdSteps(newestId_, blockId) == 1;
}

bool FrameAssembler::awaited(const Frame& f, uint32_t id) const
{
    return f.buffer >= 0 && id < capacity_ && buffers_[size_t(f.buffer)].status[id] < 0;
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
FrameAssembler::Frame* FrameAssembler::begin(uint16_t blockId, bool tentative, uint64_t timestamp, bool lateOnly)
{
    dropTrial();  // a trial ends when another frame begins
    bufferlessTrial_ = {};
    repeats_.erase(blockId);
    Frame f;
    f.reused = givenRecently(blockId);
    f.seq = nextSeq_++;
    f.epoch = epoch_;
    f.blockId = blockId;
    f.first = f.last = now_;
    f.timestamp = timestamp;  // known even to a frame no buffer takes
    f.tentative = tentative;
    f.lateOnly = tentative && lateOnly;
    if (freeBuffers_.empty()) {
        if (tentative) {
            bufferlessTrial_ = {blockId, timestamp};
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
    b.status.assign(capacity_, 0);
    b.askedAt.assign(capacity_, 0);
    b.firstHole = 0;
    b.mostAsked = 0;
    b.shown.assign(capacity_ + 3, 1);  // room for the closing entry
    if (!tentative)
        becomeNewest(f);
    frames_.push_back(f);
    Frame* begun = &frames_.back();
    active_[blockId] = begun;
    lastActive_ = begun;
    return begun;
}

// The frame begun last: every frame begun before has had its last packet
// sent (overtaken()). Ids it skipped were lost whole, unless its own id was
// given within the time-out: then it may be a repeat, and skips nothing.
void FrameAssembler::becomeNewest(const Frame& f)
{
    if (newestId_ != 0 && !f.reused && blockIdComesAfter(f.blockId, newestId_)) {
        const uint32_t steps = blockIdSteps(newestId_, f.blockId);
        if (steps > 1 && steps <= kAhead) {
            if (skipped_.size() >= kMaxSkipped)
                skipped_.pop_front();
            skipped_.push_back({now_, static_cast<uint16_t>(newestId_ == 65535 ? 1 : newestId_ + 1),
                                static_cast<uint16_t>(f.blockId == 1 ? 65535 : f.blockId - 1)});
        }
    }
    newestId_ = f.blockId;
    newestSeq_ = f.seq;
    newestAt_ = now_;
    newestUnsure_ = f.unanswerable || f.suspect;
    if (f.timestamp != 0)
        newestStamp_ = f.timestamp;
}

// A second packet joined a frame on trial: it is a frame. One that does not
// come next shows the camera beginning anew.
void FrameAssembler::confirm(Frame& f)
{
    f.tentative = false;
    // Where stamps tell nothing, an id given within the time-out that does
    // not follow the newest is a restart or a repeat: resends would come
    // from the camera's latest send of the id, which may be another.
    f.unanswerable = f.unanswerable || (f.reused && !stampTells(lastStamp_) && (!follows(f.blockId) || newestUnsure_));
    if (!comesNext(f.blockId))
        ++epoch_;
    f.epoch = epoch_;
    becomeNewest(f);
    if (f.leader && room())
        ready_.push_back({kEventStartOfTransfer, f, 0});
}

// Drops the frame on trial, which is always the last begun: nothing of it
// reaches the library.
void FrameAssembler::dropTrial()
{
    if (frames_.empty() || !frames_.back().tentative)
        return;
    Frame& f = frames_.back();
    if (lastActive_ == &f)
        lastActive_ = nullptr;
    const auto it = active_.find(f.blockId);
    if (it != active_.end() && it->second == &f)
        active_.erase(it);
    freeBuffer(f.buffer);
    frames_.pop_back();
}

// Ends a frame that a new send under its id replaces.
void FrameAssembler::endFrame(Frame& f)
{
    if (f.tentative)
        dropTrial();
    else
        finish(f, kEventFrameAbandoned);
}

void FrameAssembler::finish(Frame& f, uint32_t event)
{
    f.done = true;
    f.event = event;
    f.finished = now_;
    if (lastActive_ == &f)
        lastActive_ = nullptr;
    const auto it = active_.find(f.blockId);
    if (it != active_.end() && it->second == &f)
        active_.erase(it);
    remember(f);
}

// A frame with all its packets; one that may hold two sends' is abandoned.
void FrameAssembler::complete(Frame& f)
{
    finish(f, f.suspect ? kEventFrameAbandoned : kEventFrameCompleted);
    if (!f.suspect && f.seq == newestSeq_)
        newestUnsure_ = false;  // whole: the frames after it may be asked for
}

// Frames leave in the order they began.
void FrameAssembler::deliverInOrder()
{
    while (!frames_.empty() && frames_.front().done) {
        ready_.push_back({frames_.front().event, frames_.front(), 0});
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

// A clock that stands still stamps every frame alike; one coarser than the
// frame period stamps a few frames in a row alike. Stamps tell frames apart
// while no more than a few frames of consecutive ids in a row share one.
void FrameAssembler::noteStamp(uint16_t blockId, uint64_t timestamp)
{
    if (timestamp != lastStamp_) {
        sameStamps_ = 1;
        lastStamp_ = timestamp;
    } else if (blockIdSteps(lastStampId_, blockId) == 1) {
        ++sameStamps_;
    }
    lastStampId_ = blockId;
    frozen_ = sameStamps_ >= kFrozenRun;
}

// ---------------------------------------------------------------------------
// Frames given within the time-out.

void FrameAssembler::remember(const Frame& f)
{
    forgetOld();
    Given g;
    g.at = now_;
    g.timestamp = f.leader ? f.timestamp : 0;
    g.blockId = f.blockId;
    const auto latest = latestGiven_.find(f.blockId);
    g.previous = latest != latestGiven_.end() ? latest->second : -1;
    g.asked = f.asked;
    g.abandoned = f.event == kEventFrameAbandoned;
    given_.push_back(g);
    latestGiven_[f.blockId] = givenBase_ + int64_t(given_.size()) - 1;
}

void FrameAssembler::forgetOld()
{
    while (!given_.empty()
           && (now_ - given_.front().at >= timing_.frameTimeoutNs || given_.size() >= kMaxGiven)) {
        const auto latest = latestGiven_.find(given_.front().blockId);
        if (latest != latestGiven_.end() && latest->second == givenBase_)
            latestGiven_.erase(latest);
        given_.pop_front();
        ++givenBase_;
    }
    while (!skipped_.empty() && now_ - skipped_.front().at >= timing_.frameTimeoutNs)
        skipped_.pop_front();
}

const FrameAssembler::Given* FrameAssembler::latestGiven(uint16_t blockId) const
{
    const auto latest = latestGiven_.find(blockId);
    if (latest == latestGiven_.end() || latest->second < givenBase_)
        return nullptr;
    const Given& g = given_[size_t(latest->second - givenBase_)];
    return now_ - g.at < timing_.frameTimeoutNs ? &g : nullptr;
}

const FrameAssembler::Given* FrameAssembler::previousGiven(const Given& g) const
{
    if (g.previous < givenBase_)
        return nullptr;
    const Given& p = given_[size_t(g.previous - givenBase_)];
    return now_ - p.at < timing_.frameTimeoutNs ? &p : nullptr;
}

bool FrameAssembler::stampGiven(uint16_t blockId, uint64_t timestamp) const
{
    for (const Given* g = latestGiven(blockId); g; g = previousGiven(*g))
        if (g->timestamp == timestamp)
            return true;
    return false;
}

// Whether packet `id` may be a late answer to a request of a frame given
// under `blockId`; `unanswered`: of one abandoned before the answers came.
bool FrameAssembler::lateAnswer(uint16_t blockId, uint32_t id, bool unanswered) const
{
    for (const Given* g = latestGiven(blockId); g; g = previousGiven(*g))
        if (wasAsked(g->asked, id) && (!unanswered || g->abandoned))
            return true;
    return false;
}

// Whether a leader may be the late answer of a frame given under its id: a
// stamped one tells by being stamped before the newest frame.
bool FrameAssembler::lateLeader(uint16_t blockId, uint64_t timestamp) const
{
    if (stampTells(timestamp))
        return timestamp < newestStamp_ && lateAnswer(blockId, 0, false);
    return lateAnswer(blockId, 0, true);
}

bool FrameAssembler::wasAsked(const std::vector<uint32_t>& asked, uint32_t id)
{
    return std::binary_search(asked.begin(), asked.end(), id);
}

bool FrameAssembler::skipped(uint16_t blockId) const
{
    for (const Skipped& s : skipped_)
        if (now_ - s.at < timing_.frameTimeoutNs && blockIdSteps(s.first, blockId) <= blockIdSteps(s.first, s.last))
            return true;
    return false;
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
    const bool leader = kind == kLeader;
    const uint64_t timestamp = leader ? uint64_t(be32(body + 4)) << 32 | be32(body + 8) : 0;
    if (leader && timestamp != 0)
        noteStamp(blockId, timestamp);
    if (held_)
        releaseHeld(blockId, id, kind);
    answeredLeader_ = false;
    Frame* f = frameOf(blockId, id, kind, timestamp);
    if (!f)
        return;
    if (id >= capacity_) {
        endFrame(*f);  // beyond its buffer
        return;
    }
    Buffer& b = buffers_[size_t(f->buffer)];
    if (b.status[id] == 1)
        return;  // a duplicate
    // What a frame of before asked for confirms no new one, unless a leader
    // stamped anew began it.
    const bool stampedAnew = f->leader && !f->lateOnly && stampTells(f->timestamp);
    if (f->tentative && (stampedAnew || !(f->reused && lateAnswer(blockId, id, false)))) {
        f->lateOnly = false;
        if (f->received > 0)
            confirm(*f);
    }
    switch (kind) {
    case kLeader:
        f->leader = true;
        f->timestamp = timestamp;
        for (int i = 0; i < 5; ++i)
            f->values[i] = be32(body + 12 + 4 * i);
        if (be16(body + 2) == 1 && be16(body + 32) == 0 && be16(body + 34) == 0) {
            const uint64_t bytes = expectedBytes(*f);
            f->leaderTotal = static_cast<uint32_t>((bytes + payloadSize_ - 1) / payloadSize_ + 2);
        }
        if (!f->tentative && room())
            ready_.push_back({kEventStartOfTransfer, *f, 0});
        break;
    case kTrailer:
        f->trailer = true;
        f->total = id + 1;
        break;
    default: {
        const uint64_t offset = uint64_t(id - 1) * payloadSize_;
        if (id == 0 || length > payloadSize_ || offset + length > bufferSize_) {
            endFrame(*f);  // never written past the buffer
            return;
        }
        std::memcpy(b.data + offset, body, length);
        f->bytes = std::max<uint32_t>(f->bytes, static_cast<uint32_t>(offset + length));
        break;
    }
    }
    if (b.status[id] < 0)
        ++f->resent;
    b.status[id] = 1;
    while (b.firstHole < capacity_ && b.status[b.firstHole] == 1)
        ++b.firstHole;
    ++f->received;
    f->highest = std::max(f->highest, id);
    f->last = now_;
    if (f->trailer && f->received == f->total && !f->tentative) {
        if (answeredLeader_)
            held_ = f;  // until the next packet shows whether it was the answer
        else
            complete(*f);
    }
    deliverInOrder();
}

// A frame completed by a leader that answered a request, which an unstamped
// camera's new send of the id would look the same as: the next packet tells.
// A packet of the same id the frame already has, not asked for, is that new
// send going on: the leader was its own, the frame of before lacks one.
void FrameAssembler::releaseHeld(uint16_t blockId, uint32_t id, uint8_t kind)
{
    Frame& f = *held_;
    held_ = nullptr;
    const bool newSend = blockId == f.blockId && kind != kLeader && id > 0 && id < capacity_
                         && !wasAsked(f.asked, id) && buffers_[size_t(f.buffer)].status[id] == 1;
    if (!newSend) {
        complete(f);
        return;
    }
    const Frame leader = f;
    finish(f, kEventFrameAbandoned);
    if (Frame* n = begin(blockId, false, leader.timestamp)) {
        adoptLeader(*n, leader);
        if (room())
            ready_.push_back({kEventStartOfTransfer, *n, 0});
    }
}

// Gives frame `f`, just begun, the leader that `from` received.
void FrameAssembler::adoptLeader(Frame& f, const Frame& from)
{
    f.leader = true;
    f.timestamp = from.timestamp;
    std::memcpy(f.values, from.values, sizeof f.values);
    f.leaderTotal = from.leaderTotal;
    Buffer& b = buffers_[size_t(f.buffer)];
    b.status[0] = 1;
    b.firstHole = 1;
    f.received = 1;
}

void FrameAssembler::bandwidthExceeded()
{
    if (room())
        ready_.push_back({kEventBandwidthExceeded, Frame{}, 0});
}

// ---------------------------------------------------------------------------
// Timers, events and resends.

uint32_t FrameAssembler::knownTotal(const Frame& f) const
{
    if (f.trailer)
        return f.total;
    if (f.leaderTotal)
        return f.leaderTotal;
    return f.highest + 2;  // the trailer, guessed right after the last
}

// Whether any packet of a frame may be missing now: a hole below the highest
// id, or a tail that is known to be over.
bool FrameAssembler::mayMiss(const Frame& f) const
{
    if (f.received < f.highest + 1)
        return true;
    const bool tailOver = overtaken(f) || now_ - f.last >= timing_.tailWaitNs;
    return tailOver && f.received < knownTotal(f);
}

// Whether packet `id` of a frame is missing and due to be asked for, or has
// been asked for too often.
FrameAssembler::Missing FrameAssembler::missing(const Frame& f, const Buffer& b, uint32_t id) const
{
    if (b.status[id] == 1)
        return Missing::No;
    const bool known = id < f.highest || overtaken(f) || now_ - f.last >= timing_.tailWaitNs;
    if (!known)
        return Missing::No;
    if (b.status[id] == 0) {
        const bool settled = now_ - f.last >= timing_.gapWaitNs || f.highest > id + kReorderWindow;
        return settled || id >= f.highest ? Missing::Due : Missing::Waiting;
    }
    if (now_ - b.askedAt[id] < timing_.resendRetryNs)
        return Missing::Waiting;
    return b.status[id] <= -kMaxRequests ? Missing::GivenUp : Missing::Due;
}

void FrameAssembler::checkTimers()
{
    now_ = clock_();
    if (held_ && now_ - held_->last >= timing_.gapWaitNs) {
        complete(*held_);
        held_ = nullptr;
    }
    if (!frames_.empty() && frames_.back().tentative && now_ - frames_.back().last >= timing_.frameTimeoutNs)
        dropTrial();
    for (Frame& f : frames_) {
        if (f.done || f.tentative)
            continue;
        if (now_ - f.last >= timing_.frameTimeoutNs) {
            finish(f, kEventFrameAbandoned);
            continue;
        }
        const Buffer* b = f.buffer >= 0 ? &buffers_[size_t(f.buffer)] : nullptr;
        if (!b || b->mostAsked > -kMaxRequests || !mayMiss(f))
            continue;  // nothing asked for often enough to give up
        const uint32_t total = std::min(knownTotal(f), capacity_);
        for (uint32_t id = b->firstHole; id < total; ++id) {
            if (missing(f, *b, id) == Missing::GivenUp) {
                finish(f, kEventFrameAbandoned);
                break;
            }
        }
    }
    deliverInOrder();
    forgetOld();
    for (auto it = repeats_.begin(); it != repeats_.end();)
        it = now_ - it->second >= timing_.frameTimeoutNs ? repeats_.erase(it) : std::next(it);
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

// The first run of due packets of the oldest frame that has one.
bool FrameAssembler::nextResendRun(ResendRun* run)
{
    now_ = clock_();
    for (Frame& f : frames_) {
        if (f.done || f.tentative || f.buffer < 0 || !mayMiss(f))
            continue;
        Buffer& b = buffers_[size_t(f.buffer)];
        if ((f.suspect || f.unanswerable) && missing(f, b, b.firstHole) != Missing::No) {
            finish(f, kEventFrameAbandoned);  // it could not be completed unmixed
            continue;
        }
        const uint32_t total = std::min(knownTotal(f), capacity_);
        uint32_t id = b.firstHole;
        while (id < total && missing(f, b, id) != Missing::Due)
            ++id;
        if (id >= total)
            continue;
        const uint32_t first = id;
        while (id < total && missing(f, b, id) == Missing::Due)
            ++id;
        const uint32_t last = id - 1;
        const uint32_t count = std::max<uint32_t>(last + 2, 3);
        std::fill(b.shown.begin(), b.shown.begin() + count, 1);
        for (uint32_t i = first; i <= last; ++i)
            b.shown[i] = b.status[i];
        shownBuffer_ = f.buffer;
        shownFirst_ = first;
        shownLast_ = last;
        *run = {f, b.shown.data(), count, first, last};
        return true;
    }
    return false;
}

// Entries the library counted down in the last run.
void FrameAssembler::requestsSent()
{
    if (shownBuffer_ < 0 || static_cast<size_t>(shownBuffer_) >= buffers_.size())
        return;
    now_ = clock_();
    Buffer& b = buffers_[size_t(shownBuffer_)];
    Frame* f = active(b.blockId);
    for (uint32_t id = shownFirst_; id <= shownLast_; ++id) {
        if (b.status[id] != 1 && b.shown[id] < b.status[id]) {
            b.status[id] = b.shown[id];
            b.askedAt[id] = now_;
            b.mostAsked = std::min(b.mostAsked, b.status[id]);
            if (f && f->buffer == shownBuffer_) {
                if (!wasAsked(f->asked, id))
                    f->asked.insert(std::upper_bound(f->asked.begin(), f->asked.end(), id), id);
            }
        }
    }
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
        next = std::min(next, f.last + timing_.frameTimeoutNs - now);
        if (f.tentative)
            continue;
        next = std::min(next, std::max<int64_t>(1000000, f.last + timing_.tailWaitNs - now));
        if (f.received != 0)
            next = std::min<int64_t>(next, timing_.resendRetryNs / 2);
    }
    return std::max<int64_t>(next, 1000000);
}

}  // namespace gigefilter
