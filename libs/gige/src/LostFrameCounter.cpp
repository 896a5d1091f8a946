#include "LostFrameCounter.h"

#include "FilterRequestBlock.h"

#include <algorithm>

namespace pellago {

using gigefilter::blockIdComesAfter;
using gigefilter::blockIdSteps;

namespace {

// Twice the periods in `elapsed`: the most frames a camera keeping its pace
// could have sent in it, with room for the pace to waver.
uint32_t periodsIn(uint64_t elapsed, uint64_t period)
{
    const double periods = 2.0 * static_cast<double>(elapsed) / static_cast<double>(period);
    return periods >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(periods);
}

// The most frames that can follow one another in `elapsed`, the last
// included: the periods in it, with room for an interval to waver by half.
uint32_t framesIn(uint64_t elapsed, uint64_t period)
{
    const double frames = 1.5 * static_cast<double>(elapsed) / static_cast<double>(period);
    return frames >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(frames);
}

// Steps forward from begin sequence number `from` to `to`; 0 is never used.
uint32_t sequenceSteps(uint32_t from, uint32_t to)
{
    return to - from - (to < from ? 1 : 0);
}

}  // namespace

void LostFrameCounter::Pace::learn(uint64_t interval)
{
    intervals[next] = interval;
    next = (next + 1) % kIntervals;
    count = std::min(count + 1, kIntervals);
}

uint64_t LostFrameCounter::Pace::period() const
{
    uint64_t shortest = 0;
    for (size_t i = 0; i < count; ++i)
        if (intervals[i] != 0 && (shortest == 0 || intervals[i] < shortest))
            shortest = intervals[i];
    return shortest;
}

bool LostFrameCounter::Pace::coarse() const
{
    return std::find(intervals, intervals + count, uint64_t(0)) != intervals + count;
}

// The most frames that can lie between the last completed frame and this
// one, which takes a period too. The camera's stamps tell where they stamp
// each frame apart: a clock that went back began anew, and so did the ids.
// Until a whole window of intervals shows that no two frames share a tick,
// the gap may take what either clock allows: a clock not yet known fine may
// be coarse, and a receiver slower than the camera at first makes the
// driver's times short.
uint32_t LostFrameCounter::limit(const Frame& frame) const
{
    bool stamped = false;
    if (frame.stamp != 0 && lastStamp_ != 0) {
        if (frame.stamp < lastStamp_)
            return 0;
        stamped = frame.stamp > lastStamp_ && stamps_.period() != 0 && !stamps_.coarse();
    }
    const uint32_t byStamps =
        stamped ? std::max<uint32_t>(framesIn(frame.stamp - lastStamp_, stamps_.period()), 1) - 1 : 0;
    if (stamped && stamps_.full())
        return byStamps;
    if (host_.period() != 0 && frame.completion > onTime_.at)
        return std::max(hostLimit(frame), byStamps);
    return stamped ? byStamps : kUnpacedGapLimit;
}

// On the driver's clock: the frames the time since the last frame known to
// have come on time holds, less those from it to the last completed one.
uint32_t LostFrameCounter::hostLimit(const Frame& frame) const
{
    const uint32_t periods = periodsIn(static_cast<uint64_t>(frame.completion - onTime_.at), host_.period());
    const uint64_t since = 2 * uint64_t(blockIdSteps(onTime_.id, lastId_));
    return periods > since ? static_cast<uint32_t>(periods - since) : 0;
}

// Whether the camera kept its pace through a gap of `span` frames to this
// one, the frame after it included, since the last completed frame: no
// faster than its pace (ids begun anew at once), and no slower (ids begun
// anew after a silence; on the driver's clock, plus what a held-up receiver
// adds). Without a pace, it may have.
bool LostFrameCounter::keptPace(uint32_t span, const Frame& frame) const
{
    const uint64_t frames = uint64_t(span) + 1;
    // Where the stamps tell, the limit has kept the gap no faster.
    if (frame.stamp > lastStamp_ && lastStamp_ != 0 && stamps_.period() != 0 && !stamps_.coarse())
        return frame.stamp - lastStamp_ <= 2 * frames * stamps_.period();
    const uint64_t period = host_.period();
    const int64_t elapsed = frame.completion - lastAt_;
    if (period == 0)
        return true;
    // A last frame read from a backlog came late: the time since it is short.
    const bool notFaster = !lastSteady_ || (elapsed > 0 && frames <= framesIn(uint64_t(elapsed), period));
    return notFaster && elapsed <= static_cast<int64_t>(2 * frames * period) + kHoldUpNs;
}

// The frames lost whole from `from` to the completed frame, counted forward
// in the id cycle (which skips 0) less the frames begun between, which
// account for themselves; none: a jump, backward, longer than the time
// allows, or across the cycle's end where the camera did not keep its pace.
std::optional<uint32_t> LostFrameCounter::gap(uint16_t from, const Frame& frame, uint32_t begunBetween) const
{
    if (!blockIdComesAfter(frame.blockId, from))
        return std::nullopt;
    const uint32_t span = blockIdSteps(from, frame.blockId) - 1;
    if (span != 0 && (span > limit(frame) || (frame.blockId < from && !keptPace(span, frame))))
        return std::nullopt;
    return span - std::min(span, begunBetween);
}

// The pace and the last frame on time, on the driver's clock, once the
// completed frame is counted.
// - A frame that completed within half a period of the last one was read
//   from a backlog (within an eighth, while fewer than `kKnownPace`
//   intervals are known: the pace may be one slow interval yet): the last
//   one came late, and neither the interval to it nor the one after it
//   (which a stall of the receiver may have made) is the camera's.
// - A frame that came later than that may have waited too: it came on time
//   when the next one comes steadily at the pace after it. A receiver that
//   stalls about a period right after the first frame it reads after a
//   hold-up, or twice in a row while it reads a backlog, looks the same and
//   is taken for a camera that paused.
// - `kFastRun` even intervals in a row closer than half the pace that
//   together take more than half of it show a faster camera (up to twice
//   `kFastRun` times as fast): a receiver reads a backlog far faster, or
//   unevenly.
void LostFrameCounter::followHost(const Frame& frame, bool jumped)
{
    const Mark now{frame.blockId, frame.completion};
    const uint64_t period = host_.period();
    const int64_t interval = now.at - lastAt_;
    const bool consecutive = known_ && lastId_ != 0 && blockIdSteps(lastId_, now.id) == 1 && interval > 0;
    if (jumped || !known_ || lastId_ == 0 || period == 0) {
        if (consecutive)
            host_.learn(static_cast<uint64_t>(interval));
        onTime_ = now;
        lastSteady_ = true;
        fast_ = {};
        return;
    }
    bool bunched = interval < static_cast<int64_t>(host_.count >= kKnownPace ? period / 2 : period / 8);
    bool faster = false;
    if (!bunched) {
        fast_ = {};
    } else {
        if (fast_.count++ == 0) {
            fast_.since = lastAt_;
            fast_.shortest = fast_.longest = interval;
        }
        fast_.shortest = std::min(fast_.shortest, interval);
        fast_.longest = std::max(fast_.longest, interval);
        if (fast_.count == kFastRun) {
            faster = static_cast<uint64_t>(now.at - fast_.since) > period / 2 && fast_.longest <= 2 * fast_.shortest;
            bunched = !faster;
            fast_ = {};
        }
    }
    if (bunched) {
        lastSteady_ = false;
        return;
    }
    if (consecutive && (lastSteady_ || faster))
        host_.learn(static_cast<uint64_t>(interval));
    const uint64_t pace = host_.period();
    if (lastSteady_ && static_cast<uint64_t>(interval) <= blockIdSteps(lastId_, now.id) * pace + pace / 2)
        onTime_ = {lastId_, lastAt_};
    lastSteady_ = true;
}

uint32_t LostFrameCounter::completed(const Frame& frame, uint32_t begunBetween)
{
    const uint16_t id = frame.blockId;

    uint32_t skipped = 0;
    bool jumped = false;
    bool goesOn = false;  // from before a jump: the jump's frame was no frame of the run
    if (id != 0 && known_ && lastId_ != 0) {
        const std::optional<uint32_t> fromLast = gap(lastId_, frame, begunBetween);
        // Soon after a jump (a repeat, a stray, a restart) ids may go on
        // from the one before it: a repeat's frames lost nothing.
        std::optional<uint32_t> fromAhead;
        if (ahead_ != 0 && (id == ahead_ || blockIdComesAfter(id, ahead_))) {
            fromAhead = id == ahead_ ? std::optional<uint32_t>(0) : gap(ahead_, frame, begunBetween);
            ahead_ = 0;
        }
        if (fromLast || fromAhead) {
            goesOn = fromAhead && (!fromLast || *fromAhead <= *fromLast);
            skipped = goesOn ? *fromAhead : *fromLast;
        } else {
            jumped = true;
            if (ahead_ == 0) {
                ahead_ = lastId_;
                aheadLeft_ = kJumpMemory + 1;
                onTimeBeforeJump_ = onTime_;
            }
        }
    }
    // Frames reported dropped lie in the gaps: counted once.
    const uint32_t placed = std::min(skipped, droppedUnplaced_);
    droppedUnplaced_ -= placed;

    if (known_ && lastId_ != 0 && blockIdSteps(lastId_, id) == 1 && frame.stamp != 0 && lastStamp_ != 0 &&
        frame.stamp >= lastStamp_)
        stamps_.learn(frame.stamp - lastStamp_);
    if (goesOn) {
        onTime_ = onTimeBeforeJump_;
        lastSteady_ = false;
    } else {
        followHost(frame, jumped);
    }
    known_ = true;
    lastId_ = id;
    lastStamp_ = frame.stamp;
    lastAt_ = frame.completion;
    return skipped - placed;
}

uint32_t LostFrameCounter::add(const Frame& frame)
{
    uint32_t added = frame.dropped;
    // Without a number, the event is taken as the next frame begun.
    uint32_t sequence = frame.sequence;
    if (sequence != 0)
        sequenced_ = true;
    else
        sequence = newest_ == UINT32_MAX ? 1 : newest_ + 1;
    const uint32_t steps = sequenceSteps(newest_, sequence);
    if (begun_ && (steps == 0 || steps >= 0x80000000u)) {
        // Late: its place was left in the gap around it.
        added += frame.abandoned;
        total_ += added;
        return added;
    }
    begun_ = true;
    newest_ = sequence;
    if (frame.abandoned) {
        added += 1;
    } else {
        added += completed(frame, known_ ? sequenceSteps(lastSequence_, sequence) - 1 : 0);
        lastSequence_ = sequence;
    }
    if (ahead_ != 0 && --aheadLeft_ == 0)
        ahead_ = 0;
    if (droppedUnplaced_ != 0 && --droppedEventsLeft_ == 0)
        droppedUnplaced_ = 0;
    // Without numbers, the gap of the dropped frames comes after this event.
    if (frame.dropped != 0 && !sequenced_) {
        droppedUnplaced_ += frame.dropped;
        droppedEventsLeft_ = kDropMemory;
    }
    total_ += added;
    return added;
}

}  // namespace pellago
