#include "LostFrameCounter.h"

#include "FilterRequestBlock.h"

#include <algorithm>

namespace pellago {

using gigefilter::blockIdComesAfter;
using gigefilter::blockIdSteps;

// Frames lost between block id `last` and `id`, counted forward in the id
// cycle. A jump forward by half the cycle or more is a late id, or the camera
// beginning its ids anew, not frames lost. So is a jump to a lower id unless
// it crosses the end of the cycle with no more frames lost than `limit`, the
// most that the time between the two frames could hold: the wire cannot tell
// a camera that began anew from one whose ids came round while frames were
// lost, but a gap longer than the time allows is the first. The same holds
// for any jump to an id `reused` within the frame time-out (a restart, or a
// repeat of an earlier frame), where only the camera's timestamps are close
// enough to tell.
uint32_t LostFrameCounter::framesSkipped(uint16_t last, uint16_t id, uint32_t limit, bool reused)
{
    if (!blockIdComesAfter(id, last))
        return 0;
    const uint32_t skipped = blockIdSteps(last, id) - 1;
    return (id < last || reused) && skipped > limit ? 0 : skipped;
}

// The most frames that could have been sent between the last frame and one
// with camera timestamp `stamp` completed at `at`: twice the frame periods
// in between, by the camera's timestamps where it stamps its frames, else
// by the host's completion times (`byHost`). Without a period yet, a guess.
uint32_t LostFrameCounter::FramePace::limit(uint64_t stamp, int64_t at, bool byHost) const
{
    const auto periods = [](double elapsed, double period) {
        return static_cast<uint32_t>(std::min(2.0 * elapsed / period, double(kNoLimit)));
    };
    if (stamp != 0 && lastStamp != 0 && stamp != lastStamp && stampStep > 0)
        return stamp < lastStamp ? 0 : periods(double(stamp - lastStamp), stampStep);  // its clock began anew
    if (!byHost)
        return 0;
    if (at > lastAt && hostStep > 0)
        return periods(double(at - lastAt), hostStep);
    return kWrapGapLimit - 1;
}

// Learns the frame period from frames that follow each other.
void LostFrameCounter::FramePace::next(bool consecutive, uint64_t stamp, int64_t at)
{
    const auto learn = [](double& step, double elapsed) { step = step > 0 ? (3 * step + elapsed) / 4 : elapsed; };
    if (consecutive && stamp > lastStamp && lastStamp != 0)
        learn(stampStep, double(stamp - lastStamp));
    if (consecutive && at > lastAt && lastAt != 0)
        learn(hostStep, double(at - lastAt));
    lastStamp = stamp;
    lastAt = at;
}

uint32_t LostFrameCounter::add(const Frame& frame)
{
    const uint16_t id = frame.blockId;
    uint32_t skipped = 0;
    if (id != 0 && last_ != 0) {
        const bool reused = frame.idReused;
        const uint32_t limit = pace_.limit(frame.stamp, frame.completion, !reused);
        skipped = framesSkipped(last_, id, limit, reused);
        // After a jump (a repeat, or a restart) ids may go on from the one
        // before the jump: a repeat's frames lost nothing.
        if (ahead_ != 0 && (id == ahead_ || blockIdComesAfter(id, ahead_))) {
            skipped = std::min(skipped, framesSkipped(ahead_, id, limit, reused));
            ahead_ = 0;
        }
        const bool jumped = !blockIdComesAfter(id, last_) || (reused && skipped == 0 && blockIdSteps(last_, id) > 1);
        if (jumped && ahead_ == 0)
            ahead_ = last_;
    }
    // Frames the driver could not keep may lie in the gap: counted once.
    const uint32_t added = std::max(skipped, frame.dropped) + (frame.abandoned ? 1 : 0);
    total_ += added;
    pace_.next(last_ != 0 && blockIdSteps(last_, id) == 1, frame.stamp, frame.completion);
    last_ = id;
    return added;
}

}  // namespace pellago
