// The lost-frame count of a stream channel: what a gap in block ids between
// two consecutive frame events means, decided from each event's values with
// no socket, thread or clock of its own.
#pragma once

#include <cstdint>

namespace pellago {

class LostFrameCounter {
public:
    static constexpr uint32_t kWrapGapLimit = 1024;

    struct Frame {
        uint16_t blockId = 0;
        uint64_t stamp = 0;      // the camera's timestamp; 0: none
        int64_t completion = 0;  // the driver's clock: when it completed or gave up the frame
        bool idReused = false;   // its id was given within the frame time-out
        uint32_t dropped = 0;    // frames the driver could not keep since the last event
        bool abandoned = false;
    };

    // Counts the frame event: the frames lost before it, and itself when
    // abandoned. Returns what it added.
    uint32_t add(const Frame& frame);
    uint32_t total() const { return total_; }

private:
    static uint32_t framesSkipped(uint16_t last, uint16_t id, uint32_t limit, bool reused = false);
    // The pace of the frames given, by camera timestamps and host times.
    struct FramePace {
        static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
        uint64_t lastStamp = 0;
        int64_t lastAt = 0;
        double stampStep = 0;
        double hostStep = 0;
        uint32_t limit(uint64_t stamp, int64_t at, bool byHost) const;
        void next(bool consecutive, uint64_t stamp, int64_t at);
    };

    FramePace pace_;
    uint16_t last_ = 0;
    uint16_t ahead_ = 0;  // the last id before a jump; 0: none since
    uint32_t total_ = 0;
};

}  // namespace pellago
