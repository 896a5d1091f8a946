// The lost-frame count of a stream channel: what a gap in block ids between
// frame events means, decided from each event's values with no socket,
// thread or clock of its own.
//
// Frames come in the order they complete, each with the sequence number of
// its beginning. The ids are read in the order frames began: a frame whose
// number is behind the newest seen completed late (it waited for a resend)
// or was given up at its time-out; it counts itself when abandoned and
// touches nothing else, as the gap around it already left its place. The
// frames begun between two completed ones (abandoned, late, or dropped by
// the driver, whose report counts them) lie in the ids between and account
// for themselves: only the rest of the gap is frames lost whole. Without
// sequence numbers events are taken as they come, and frames reported
// dropped take their place in the next gaps, within `kDropMemory` events.
//
// A forward gap is frames lost, or the camera jumping to other ids (it began
// anew, a stray or a repeat came between); the wire cannot tell the two
// apart, but the time between the frames can: a gap longer than that time
// could hold, the frame after it included, is a jump and counts nothing. A
// gap across the end of the id cycle counts only where the camera kept its
// pace through it: ids begun anew at 1 after a silence look like a gap to
// the cycle's end, and frames lost at the end of a run are not invented.
// An id given within the frame time-out tells nothing by itself: a fast
// camera comes round its ids at a steady pace, and its gaps are frames lost
// like any other. Soon after a jump, ids may go on from the one before it:
// a repeat or a stray lost nothing.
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
// when the driver gave it up, and its leader may be a stray's.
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
    // Without sequence numbers: frame events within which the gap of frames
    // reported dropped comes.
    static constexpr uint32_t kDropMemory = 1024;
    // On the driver's clock, how long the receiver may be held up: a gap
    // across the cycle's end that came this much later than its frames take
    // still counts.
    static constexpr int64_t kHoldUpNs = 100000000;

    struct Frame {
        uint16_t blockId = 0;
        uint64_t stamp = 0;      // the camera's timestamp; 0: none
        int64_t completion = 0;  // the driver's clock: when it completed or gave up the frame
        uint32_t dropped = 0;    // frames the driver could not keep since the last event
        bool abandoned = false;
        uint32_t sequence = 0;   // the order the frame began in; 0: not known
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
    bool keptPace(uint32_t span, const Frame& frame) const;
    std::optional<uint32_t> gap(uint16_t from, const Frame& frame, uint32_t begunBetween) const;
    uint32_t completed(const Frame& frame, uint32_t begunBetween);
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

    // Begin sequence numbers: the newest seen, and the last completed frame's.
    bool sequenced_ = false;  // the driver numbers its frames
    bool begun_ = false;
    uint32_t newest_ = 0;
    uint32_t lastSequence_ = 0;

    // Without sequence numbers: frames reported dropped that no gap took in yet.
    uint32_t droppedUnplaced_ = 0;
    uint32_t droppedEventsLeft_ = 0;

    uint16_t ahead_ = 0;  // the last id before a jump; 0: none since
    uint32_t aheadLeft_ = 0;
    Mark onTimeBeforeJump_;
    uint32_t total_ = 0;
};

}  // namespace pellago
