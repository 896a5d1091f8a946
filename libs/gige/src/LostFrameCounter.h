// The lost-frame count of a stream channel: what a gap in block ids between
// frame events means, decided from each event's values with no socket,
// thread or clock of its own.
//
// A forward gap is frames lost, or the camera jumping to other ids (it began
// anew, a stray or a repeat came between); the wire cannot tell the two
// apart, but the time between the frames can: a gap longer than that time
// could hold is a jump and counts nothing. An id given within the frame
// time-out tells nothing by itself: a fast camera comes round its ids at a
// steady pace, and its gaps are frames lost like any other.
//
// The time is read on the camera's timestamps where it stamps each frame
// apart, else on the driver's completion times, against the camera's pace:
// the shortest recent interval between completed frames of consecutive ids,
// so that pauses (a triggered camera) and late arrivals hide no frames lost
// at its own rate. Before a pace is known a gap may hold
// `kUnpacedGapLimit` frames.
//
// Completion times bunch when the receiver was held up: frames waiting in
// the socket complete microseconds apart. Such intervals say nothing of the
// camera's pace and are not learned, and the time a gap may take is read
// from the last frame known to have come on time (the next one came at the
// pace after it), not from a frame that waited. Frames that keep coming
// faster than the pace for longer than a backlog takes to read show a
// faster camera. Where the driver's times cannot tell a paused camera from
// a held-up receiver (ids begun anew right after the first frame after a
// pause), the gap counts: a frame lost is not left unseen.
//
// Only a completed frame vouches for its time: an abandoned one's time is
// when the driver gave it up, and its leader may be a stray's. An abandoned
// frame counts itself; the gap before it is counted with the next completed
// frame, as the ids from the last completed one run on to that one.
//
// Frames the driver dropped for want of room count when an event reports
// them. The driver drops only while frames begun before wait for their
// events, so the dropped ids lie in a gap after the reporting event: the
// next gaps count only what the drops do not already account for. Drops
// that no gap explains (strays, a repeat) stop holding back gaps after
// `kDropMemory` events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellago {

class LostFrameCounter {
public:
    static constexpr uint32_t kUnpacedGapLimit = 1023;
    // Frame events after a jump in which ids may still go on from before it.
    static constexpr uint32_t kJumpMemory = 64;
    // Frame events within which the gap of frames reported dropped comes.
    static constexpr uint32_t kDropMemory = 1024;

    struct Frame {
        uint16_t blockId = 0;
        uint64_t stamp = 0;      // the camera's timestamp; 0: none
        int64_t completion = 0;  // the driver's clock: when it completed or gave up the frame
        uint32_t dropped = 0;    // frames the driver could not keep since the last event
        bool abandoned = false;
    };

    // Counts the frame event. Returns what it added.
    uint32_t add(const Frame& frame);
    uint32_t total() const { return total_; }

private:
    // The intervals between the last completed frames of consecutive ids on
    // one clock (0: two frames that shared one tick).
    struct Pace {
        static constexpr size_t kIntervals = 16;
        uint64_t intervals[kIntervals] = {};
        size_t count = 0;
        size_t next = 0;

        void learn(uint64_t interval);
        uint64_t period() const;  // the shortest interval but 0; 0: none yet
        bool coarse() const;      // frames have shared a tick
        bool full() const { return count == kIntervals; }
    };

    // A completed frame on the driver's clock.
    struct Mark {
        uint16_t id = 0;
        int64_t at = 0;
    };

    uint32_t limit(const Frame& frame) const;
    uint32_t hostLimit(const Frame& frame) const;
    std::optional<uint32_t> gap(uint16_t from, const Frame& frame) const;
    uint32_t abandonedBetween(uint16_t from, uint16_t to) const;
    uint32_t completed(const Frame& frame);
    void followHost(const Frame& frame, bool jumped);

    // The last completed frame.
    bool known_ = false;
    uint16_t lastId_ = 0;
    uint64_t lastStamp_ = 0;
    int64_t lastAt_ = 0;
    Pace stamps_;
    Pace host_;

    // The last completed frame known to have come on time.
    Mark onTime_;
    bool lastSteady_ = false;  // the last completed frame was not read from a backlog
    static constexpr size_t kKnownPace = 4;
    static constexpr uint32_t kFastRun = 8;
    // Completed frames in a row closer than half the pace: since when, and
    // their shortest and longest intervals.
    struct {
        uint32_t count = 0;
        int64_t since = 0;
        int64_t shortest = 0;
        int64_t longest = 0;
    } fast_;

    // Abandoned frames since the last completed one.
    static constexpr size_t kAbandonedIds = 16;
    uint16_t abandoned_[kAbandonedIds] = {};
    uint32_t abandonedCount_ = 0;

    // Frames reported dropped that no gap took in yet.
    uint32_t droppedUnplaced_ = 0;
    uint32_t droppedEventsLeft_ = 0;

    uint16_t ahead_ = 0;  // the last id before a jump; 0: none since
    uint32_t aheadLeft_ = 0;
    Mark onTimeBeforeJump_;
    uint32_t total_ = 0;
};

}  // namespace pellago
