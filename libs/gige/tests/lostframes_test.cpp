#include "LostFrameCounter.h"

#include "FilterRequestBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

using pellago::LostFrameCounter;
using Frame = LostFrameCounter::Frame;

namespace {

constexpr int64_t kMs = 1000000;          // times in ns
constexpr int64_t kTimeout = 1000 * kMs;  // the driver's frame time-out
constexpr int64_t kLatency = kMs / 10;
constexpr int64_t kReadNs = 2000;  // a frame read from the socket's backlog

uint16_t nextId(uint16_t id)
{
    return id == 65535 ? 1 : static_cast<uint16_t>(id + 1);
}

enum class Stamps { Fine, None, Coarse2, Coarse3, Frozen };

const char* nameOf(Stamps s)
{
    switch (s) {
    case Stamps::Fine:
        return "stamped";
    case Stamps::None:
        return "unstamped";
    case Stamps::Coarse2:
        return "two frames a stamp tick";
    case Stamps::Coarse3:
        return "three frames a stamp tick";
    case Stamps::Frozen:
        return "one stamp for all";
    }
    return "";
}

// A camera's frames as the driver takes them, in the order they began:
// ids in the cycle that skips 0, the camera's stamps and the driver's times
// (frames waiting while the receiver is held up complete as it reads them,
// microseconds apart) and the numbers the driver gives frames as they begin
// (frames it dropped take theirs too); beside each, the frames really lost
// by it (whole frames, those the driver reported dropped, and itself when
// abandoned) and whether its id was given within the time-out.
class Camera {
public:
    Camera(Stamps stamps, uint16_t firstId, int64_t period, std::mt19937* jitter = nullptr, uint32_t sequence = 0)
        : stamps_(stamps), id_(firstId), period_(period), jitter_(jitter), sequence_(sequence)
    {
    }

    // `n` frames, one period apart.
    Camera& frames(int n)
    {
        for (int i = 0; i < n; ++i)
            send(false, true);
        return *this;
    }
    // The next frame comes `ns` later than at the camera's pace.
    Camera& pause(int64_t ns)
    {
        now_ += ns;
        return *this;
    }
    // From the next frame on, one every `ns`.
    Camera& pace(int64_t ns)
    {
        now_ += ns - period_;
        period_ = ns;
        return *this;
    }
    // The receiver reads nothing for `ns` from when the next frame arrives.
    Camera& holdUp(int64_t ns)
    {
        readFrom_ = std::max(readFrom_, now_ + kLatency + ns);
        return *this;
    }
    // The receiver, reading a backlog, stops for `ns` before the next frame.
    Camera& stall(int64_t ns)
    {
        readFrom_ += ns;
        return *this;
    }
    // The driver gives up frames after `ns`, and ids given within it are reused.
    Camera& timeout(int64_t ns)
    {
        timeout_ = ns;
        return *this;
    }
    // The camera went round its whole id cycle at its pace before the next frame.
    Camera& wentRound()
    {
        uint16_t id = id_;
        for (int64_t at = now_ - period_ + kLatency; id != 0; at -= period_) {
            id = id == 1 ? 65535 : static_cast<uint16_t>(id - 1);
            if (id == id_)
                break;
            given_[id] = at;
        }
        return *this;
    }
    // `n` frames lost whole, `dropped` of them by the driver, which reports
    // them with the event `reportedBack` events back (1: the last): one of a
    // frame begun before them.
    Camera& lose(uint32_t n, uint32_t dropped = 0, size_t reportedBack = 1)
    {
        const int before = wraps_;
        for (uint32_t i = 0; i < n; ++i)
            advance();
        lossesAcross_ += wraps_ != before;
        lost_ += n - dropped;
        for (uint32_t i = 0; i < dropped; ++i)
            sequence_ = sequence_ == UINT32_MAX ? 1 : sequence_ + 1;
        events[events.size() - reportedBack].dropped += dropped;
        lost[lost.size() - reportedBack] += dropped;
        return *this;
    }
    // Events since the last completed one that took in frames lost, and it:
    // the events whose gaps come before frames lost now. The gap before an
    // abandoned frame is taken in by the next completed one.
    size_t sinceLastGap() const
    {
        size_t n = 1;
        while (n < lost.size() && lost[lost.size() - n] == 0 && !events[events.size() - n].abandoned)
            ++n;
        return n > 1 && events[events.size() - n].abandoned ? n - 1 : n;
    }
    // The next frame completes `ns` later than it would have: it waited for
    // a resend.
    Camera& resent(int64_t ns)
    {
        resendWait_ = ns;
        return *this;
    }
    // The next frame, given up by the driver at the time-out; without its
    // leader it has no stamp.
    Camera& abandon(bool withLeader = true)
    {
        send(true, withLeader);
        return *this;
    }
    // The camera begins its ids anew at `id`; its clock too, when `clockAnew`.
    Camera& restart(uint16_t id, bool clockAnew = false)
    {
        id_ = id;
        if (clockAnew)
            clockBase_ = now_ - period_;
        return *this;
    }
    // A frame of id `id` that is none of this camera's run, between two of its frames.
    Camera& stray(uint16_t id)
    {
        const int64_t at = now_ - period_ / 2;
        emit({id, stampAt(at), at + kLatency, 0, false}, 0);
        return *this;
    }
    // `n` leaders of random ids and stamps right after the last frame, each
    // beginning a frame the driver gives up at the time-out.
    Camera& flood(int n, uint32_t seed)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < n; ++i) {
            const uint16_t id = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(random));
            const int64_t completion = now_ - period_ + kLatency + timeout_ + i;
            emit({id, std::uniform_int_distribution<uint64_t>()(random), completion, 0, true}, 1);
        }
        return *this;
    }
    // The frame `back` events ago, once more, between two frames.
    Camera& repeat(size_t back)
    {
        Frame f = events[events.size() - back];
        f.completion = now_ - period_ / 2 + kLatency;
        f.dropped = 0;
        f.abandoned = false;
        emit(f, 0);
        return *this;
    }

    uint16_t id() const { return id_; }
    bool heldUp() const { return readFrom_ > now_; }
    // Held up, and the last frame was read from the backlog right after the one before.
    bool readingBacklog() const
    {
        const size_t n = events.size();
        return heldUp() && n >= 2 && events[n - 1].completion - events[n - 2].completion <= kReadNs;
    }
    int wraps() const { return wraps_; }
    int lossesAcrossTheWrap() const { return lossesAcross_; }

    std::vector<Frame> events;
    std::vector<uint32_t> lost;  // really lost, by each event
    std::vector<bool> reused;

private:
    uint64_t stampAt(int64_t t) const
    {
        const uint64_t since = static_cast<uint64_t>(t - clockBase_);
        switch (stamps_) {
        case Stamps::Fine:
            return since;
        case Stamps::None:
            return 0;
        case Stamps::Coarse2:
            return since / uint64_t(2 * period_) + 1;
        case Stamps::Coarse3:
            return since / uint64_t(3 * period_) + 1;
        case Stamps::Frozen:
            return 0x5000;
        }
        return 0;
    }

    bool givenRecently(uint16_t id, int64_t at) const
    {
        return given_[id] != kNever && at - given_[id] <= timeout_;
    }

    void send(bool abandoned, bool withLeader)
    {
        int64_t arrived = now_ + kLatency;
        if (jitter_)
            arrived += std::uniform_int_distribution<int64_t>(0, period_ / 10)(*jitter_);
        const int64_t read = std::max(arrived, readFrom_);
        readFrom_ = read + kReadNs;
        const int64_t completion = abandoned ? arrived + timeout_ : read + resendWait_;
        resendWait_ = 0;
        Frame f{id_, withLeader ? stampAt(now_) : 0, completion, 0, abandoned};
        emit(f, lost_ + (abandoned ? 1 : 0));
        advance();
        lost_ = 0;
    }

    void advance()
    {
        wraps_ += id_ == 65535;
        id_ = nextId(id_);
        now_ += period_;
    }

    void emit(Frame f, uint32_t lost)
    {
        f.sequence = sequence_ = sequence_ == UINT32_MAX ? 1 : sequence_ + 1;
        events.push_back(f);
        this->lost.push_back(lost);
        reused.push_back(givenRecently(f.blockId, f.completion));
        given_[f.blockId] = f.completion;
    }

    Stamps stamps_;
    uint16_t id_;
    int64_t period_;
    std::mt19937* jitter_;
    int64_t now_ = 10000 * kMs;
    int64_t readFrom_ = 0;  // the receiver reads no frame before
    int64_t timeout_ = kTimeout;
    int64_t clockBase_ = 0;
    int64_t resendWait_ = 0;
    uint32_t sequence_;
    uint32_t lost_ = 0;
    int wraps_ = 0;
    int lossesAcross_ = 0;
    static constexpr int64_t kNever = INT64_MIN;
    std::vector<int64_t> given_ = std::vector<int64_t>(65536, kNever);
};

// How the driver hands the frames on: in the order they began, unnumbered
// (a driver that gives no numbers), or numbered in the order they complete.
enum class Order { Begun, Completed };

std::vector<Frame> handedOn(std::vector<Frame> events, Order order)
{
    if (order == Order::Begun) {
        for (Frame& f : events)
            f.sequence = 0;
    } else {
        std::stable_sort(events.begin(), events.end(),
                         [](const Frame& a, const Frame& b) { return a.completion < b.completion; });
    }
    return events;
}

uint32_t count(const std::vector<Frame>& events, Order order = Order::Begun)
{
    LostFrameCounter counter;
    for (const Frame& f : handedOn(events, order))
        counter.add(f);
    return counter.total();
}

bool chance(std::mt19937& random, double p)
{
    return std::uniform_real_distribution<double>(0, 1)(random) < p;
}

int64_t between(std::mt19937& random, int64_t low, int64_t high)
{
    return std::uniform_int_distribution<int64_t>(low, high)(random);
}

}  // namespace

TEST(LostFrameCounter, GapsCountAsFarAsTheTimeBetweenTheFramesAllows)
{
    struct Case {
        const char* name;
        std::vector<Stamps> stamps;  // each camera the case is tried with
        std::function<void(Camera&)> run;
        uint16_t firstId;
        int64_t period;
        uint32_t expected;
        bool unnumberedToo = true;  // holds when a driver hands frames on unnumbered, in the order begun
    };
    const std::vector<Stamps> all = {Stamps::Fine, Stamps::None, Stamps::Coarse2, Stamps::Coarse3, Stamps::Frozen};
    const Case cases[] = {
        {"a gap before the camera's pace is known", all, [](Camera& c) { c.frames(1).lose(3).frames(1); }, 5, kMs, 3},
        {"a gap of more than a guess before the pace is known: a jump", all,
         [](Camera& c) { c.frames(1).lose(1500).frames(1); }, 100, kMs, 0},
        {"3000 lost in the middle of the cycle", all, [](Camera& c) { c.frames(10).lose(3000).frames(10); }, 100, kMs,
         3000},
        {"just under half the cycle lost", {Stamps::Fine, Stamps::None},
         [](Camera& c) { c.frames(2).lose(32766).frames(1); }, 99, kMs, 32766},
        {"half the cycle: no gap forward", {Stamps::Fine, Stamps::None},
         [](Camera& c) { c.frames(2).lose(32767).frames(1); }, 99, kMs, 0},
        {"a triggered camera losing 65533 to 2 inside a burst", all,
         [](Camera& c) {
             for (int burst = 0; burst < 3; ++burst)
                 c.frames(10).pause(1000 * kMs);
             c.frames(2).lose(5).frames(3).pause(1000 * kMs).frames(10);
         },
         65501, kMs, 5},
        {"1500 lost across the wrap, right after a 5 ms delay", all,
         [](Camera& c) { c.frames(200).pause(5 * kMs).frames(1).lose(1500).frames(10); }, 64000, kMs, 1500},
        {"2534 lost across the wrap, right after a 21 ms delay", all,
         [](Camera& c) { c.frames(200).pause(21 * kMs).frames(1).lose(2534).frames(10); }, 64000, kMs, 2534},
        {"stamps coarser than the frames, frames lost at the start", {Stamps::Coarse3},
         [](Camera& c) { c.pause(kMs).frames(2).lose(300).frames(3); }, 1, kMs, 300},
        {"ids begun anew at once from 65000", all, [](Camera& c) { c.frames(11).restart(1).frames(10); }, 64990, kMs,
         0},
        {"ids begun anew at once, the first frame abandoned", all,
         [](Camera& c) { c.frames(11).restart(1).abandon().frames(10); }, 64990, kMs, 1},
        {"ids and clock begun anew after a pause", {Stamps::Fine, Stamps::Coarse2, Stamps::Coarse3},
         [](Camera& c) { c.frames(11).pause(3000 * kMs).restart(1, true).frames(10); }, 65300, kMs, 0},
        {"ids begun anew at once in the middle of the cycle", all,
         [](Camera& c) { c.frames(10).restart(3000).frames(10); }, 100, kMs, 0},
        {"back to back, a pause, a stray leader, then the run goes on", all,
         [](Camera& c) { c.frames(10).pause(1300 * kMs).stray(40000).frames(10); }, 1, kMs / 20, 0},
        {"back to back, a flood of stray leaders given up, a pause, then the run goes on", all,
         [](Camera& c) { c.frames(10).flood(256, 7).pause(1300 * kMs).frames(10); }, 1, kMs / 20, 256},
        {"a stray of an id ahead, then the run goes on", all,
         [](Camera& c) { c.frames(10).stray(5000).frames(10); }, 1, kMs, 0},
        {"a stray, then frames lost", all, [](Camera& c) { c.frames(10).stray(40000).lose(2).frames(5); }, 10, kMs,
         2},
        {"a recent frame repeated", all, [](Camera& c) { c.frames(10).repeat(3).frames(5); }, 10, kMs, 0},
        {"a recent frame repeated, then frames lost", all,
         [](Camera& c) { c.frames(10).repeat(3).lose(2).frames(5); }, 10, kMs, 2},
        {"frames lost, then an abandoned frame", all, [](Camera& c) { c.frames(5).lose(2).abandon().frames(3); }, 1,
         kMs, 3},
        {"frames lost, then an abandoned frame without its leader", all,
         [](Camera& c) { c.frames(5).lose(2).abandon(false).frames(3); }, 1, kMs, 3},
        {"frames lost around two abandoned frames", all,
         [](Camera& c) { c.frames(5).lose(2).abandon().lose(1).abandon(false).lose(3).frames(3); }, 1, kMs, 8},
        {"twenty abandoned frames in a row", all,
         [](Camera& c) {
             c.frames(5);
             for (int i = 0; i < 20; ++i)
                 c.abandon(i % 2 == 0);
             c.frames(3);
         },
         1, kMs, 20},
        {"ids begun anew at 1 from 300, then frames lost as they pass 300", all,
         [](Camera& c) { c.frames(10).restart(1).frames(297).lose(5).frames(3); }, 291, kMs, 5},
        {"1500 lost across the wrap right after an abandoned frame", all,
         [](Camera& c) { c.frames(5).abandon().lose(1500).frames(5); }, 65000, kMs, 1501},
        {"frames the driver could not keep, within a gap or none of the run's", all,
         [](Camera& c) { c.frames(5).lose(3, 2).frames(1).lose(0, 2).frames(1); }, 1, kMs, 5},
        {"frames lost across the wrap to ids given within the time-out, at the camera's pace", all,
         [](Camera& c) { c.frames(20).restart(1).frames(2).lose(2).frames(3); }, 65530, kMs, 2},
        {"frames the driver dropped, reported before the frames that precede their gap", all,
         [](Camera& c) { c.frames(10).lose(5, 3, 2).frames(1).lose(4, 4, 3).frames(1).lose(2, 1, 1).frames(3); },
         40, kMs, 11},
        {"frames dropped that were none of the run's, then frames lost long after", all,
         [](Camera& c) {
             c.frames(5).lose(0, 4).frames(int(LostFrameCounter::kDropMemory)).lose(3).frames(2);
         },
         40, kMs, 7},
        {"a slow first interval, then 3 lost", all,
         [](Camera& c) { c.frames(1).pause(4 * kMs).frames(3).lose(3).frames(4); }, 300, 2 * kMs, 3},
        {"17 lost among frames read from the backlog of a hold-up, early in the run", all,
         [](Camera& c) { c.frames(6).holdUp(50 * kMs).frames(3).lose(17).frames(5); }, 300, kMs, 17},
        {"17 lost among frames read from the backlog of a hold-up", all,
         [](Camera& c) { c.frames(40).holdUp(50 * kMs).frames(3).lose(17).frames(5); }, 300, kMs, 17},
        {"ids begun anew from 64999 among frames read from the backlog of a hold-up", all,
         [](Camera& c) { c.frames(20).holdUp(20 * kMs).frames(2).restart(1).frames(10); }, 64978, kMs, 0},
        {"ids begun anew from 64999 once a hold-up's backlog was read", all,
         [](Camera& c) { c.frames(20).holdUp(20 * kMs).frames(40).restart(1).frames(10); }, 64940, kMs, 0},
        {"held up twice in a row, then 10 lost among the backlog", all,
         [](Camera& c) { c.frames(20).holdUp(30 * kMs).frames(1).stall(2 * kMs).frames(3).lose(10).frames(5); }, 300,
         kMs, 10},
        {"held up, stalled for a period while reading the backlog, then 10 lost among it", all,
         [](Camera& c) { c.frames(20).holdUp(30 * kMs).frames(5).stall(kMs).frames(3).lose(10).frames(5); }, 300, kMs,
         10},
        {"ids begun anew from 65000, then frames lost", all,
         [](Camera& c) { c.frames(11).restart(1).frames(1).lose(2).frames(3); }, 64990, kMs, 2},
        {"a stray, a frame, then frames lost", all,
         [](Camera& c) { c.frames(10).stray(40000).frames(1).lose(2).frames(5); }, 10, kMs, 2},
        {"a camera going ten times faster, then losing frames", all,
         [](Camera& c) { c.frames(20).pace(kMs / 10).frames(40).lose(5).frames(5); }, 300, kMs, 5},
        {"a camera whose ids came round within a 30 s time-out, losing frames",
         all,
         [](Camera& c) { c.timeout(30000 * kMs).wentRound().frames(30).lose(3).frames(10).lose(40).frames(3); },
         300, 455000, 43},
        {"the same, losing frames before its stamps are known", all,
         [](Camera& c) { c.timeout(30000 * kMs).wentRound().pause(2388750).frames(2).lose(5).frames(5); }, 300,
         455000, 5},
        // Restarts and silences.
        {"ids 59901..60000, 30 s of silence, then ids begun anew at 1", all,
         [](Camera& c) { c.frames(100).pause(30000 * kMs).restart(1).frames(10); }, 59901, kMs, 0},
        {"the same at 50 frames/s", all,
         [](Camera& c) { c.frames(100).pause(30000 * kMs).restart(1).frames(10); }, 59901, 20 * kMs, 0},
        {"the same at 10,000 frames/s", all,
         [](Camera& c) { c.frames(100).pause(30000 * kMs).restart(1).frames(10); }, 59901, kMs / 10, 0},
        {"ids begun anew at once from 65533", all, [](Camera& c) { c.frames(34).restart(1).frames(10); }, 65500,
         kMs, 0},
        {"ids begun anew from 65533 after 300 ms, the new run's first frame lost whole", all,
         [](Camera& c) { c.frames(34).pause(300 * kMs).restart(1).lose(1).frames(10); }, 65500, kMs, 0},
        {"ids begun anew at once, the first frame given up without its leader", all,
         [](Camera& c) { c.frames(34).restart(1).abandon(false).frames(10); }, 65500, kMs, 1},
        {"11 runs of 1..30 begun 0-5 ms apart, each first frame given up without its leader", all,
         [](Camera& c) {
             for (int run = 0; run < 11; ++run)
                 c.pause(run % 6 * kMs).restart(1).abandon(false).frames(29);
         },
         1, kMs, 11},
        {"ids begun anew, the first frame completing after a resend", all,
         [](Camera& c) { c.frames(34).restart(1).resent(5 * kMs).frames(10); }, 65500, kMs, 0, false},
        {"frames lost at the camera's pace across the cycle's end", all,
         [](Camera& c) { c.frames(3).lose(4).frames(5); }, 65530, kMs, 4},
        {"a receiver slower than the camera at first, then frames lost across the cycle's end", {Stamps::Fine},
         [](Camera& c) {
             for (int i = 0; i < 3; ++i)
                 c.frames(1).stall(6 * kMs);
             c.frames(1).lose(3).frames(4);
         },
         65530, 2 * kMs, 3},
        {"single-frame acquisition: every frame id 1, some given up, some lost whole", all,
         [](Camera& c) {
             for (int i = 0; i < 30; ++i) {
                 c.restart(1).pause(i * 7 * kMs);
                 if (i % 5 == 1)
                     c.abandon(i % 2 == 0);
                 else if (i % 7 == 3)
                     c.lose(1);
                 else
                     c.frames(1);
             }
         },
         1, 10 * kMs, 6},
        // Frames that complete out of the order they began in.
        {"a frame completing after the two behind it, then a frame lost", all,
         [](Camera& c) { c.frames(5).resent(5 * kMs / 2).frames(3).lose(1).frames(3); }, 1, kMs, 1},
        {"a frame given up at its time-out, a thousand frames and some lost after it", all,
         [](Camera& c) { c.frames(5).abandon().frames(500).lose(3).frames(500); }, 1, kMs, 4},
    };
    for (const Case& c : cases) {
        for (Stamps stamps : c.stamps) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(stamps));
            Camera camera(stamps, c.firstId, c.period);
            c.run(camera);
            if (c.unnumberedToo) {
                EXPECT_EQ(count(camera.events), c.expected) << "in the order begun";
            }
            EXPECT_EQ(count(camera.events, Order::Completed), c.expected) << "in the order completed";
        }
    }
}

// Random runs of a camera: whole frames lost, abandoned frames, pauses,
// frames the driver could not keep (reported with an event before their
// gap), the receiver held up and stalling while it reads the backlog, the id
// cycle's end, ids begun anew, and fast cameras that come round their ids
// within a long time-out. The count never takes in more than was lost; by each completed
// frame it has taken in all that was lost since the one before.
TEST(LostFrameCounter, RandomRunsCountAllTheFramesLostThatTheTimeAllowsAndNoMore)
{
    std::mt19937 random(55);
    const Stamps kinds[] = {Stamps::Fine, Stamps::None, Stamps::Coarse2, Stamps::Coarse3, Stamps::Frozen};
    uint64_t lostTotal = 0, restarts = 0, wraps = 0, lossesAcross = 0, holdUps = 0, stalls = 0, reusedLosses = 0;
    for (int run = 0; run < 1000; ++run) {
        const Stamps stamps = kinds[run % 5];
        const uint16_t first = static_cast<uint16_t>(chance(random, 0.8) ? between(random, 60000, 65535) : between(random, 1, 65535));
        const bool cameRound = run % 10 >= 8;
        Camera camera(stamps, first, cameRound ? between(random, 50000, 455000) : between(random, 50000, 5 * kMs), &random);
        if (cameRound)
            camera.timeout(30000 * kMs).wentRound();
        camera.frames(2);  // a pace to go by
        int framesSincePause = 2;
        for (int step = 0; step < 600; ++step) {
            const bool paused = chance(random, 0.03);
            if (paused)
                camera.pause(between(random, 5 * kMs, 1500 * kMs));
            if (chance(random, 0.02)) {
                camera.holdUp(between(random, kMs, 50 * kMs));
                ++holdUps;
            }
            // Between frames read from the backlog: a stall right after the
            // first frame read after a hold-up, or right after another stall,
            // looks like a camera that paused, and is taken for one.
            if (camera.readingBacklog() && chance(random, 0.3)) {
                camera.stall(between(random, kMs / 10, 5 * kMs));
                ++stalls;
            }
            const bool lost = chance(random, 0.04);
            if (lost) {
                const uint32_t n = static_cast<uint32_t>(chance(random, 0.1) ? between(random, 100, 3000) : between(random, 1, 8));
                const uint32_t dropped = chance(random, 0.3) ? static_cast<uint32_t>(between(random, 0, n)) : 0;
                camera.lose(n, dropped, static_cast<size_t>(between(random, 1, int64_t(camera.sinceLastGap()))));
            }
            // Ids begun anew at 1, from where the new run does not soon meet
            // the ids before it and not from the cycle's last few, right
            // after a frame that came at the pace after the one before, or
            // after a pause with the camera's clock begun anew: the time
            // between, or the stamps, tell them from frames lost. (Right
            // after the first frame after a pause, they look like frames
            // lost while the receiver held that frame, and count as such.)
            const bool stamping = stamps != Stamps::None && stamps != Stamps::Frozen;
            if (!lost && !camera.heldUp() && camera.id() > 20000 && camera.id() < 65500 &&
                chance(random, paused ? 0.05 : 0.003)) {
                const bool clockAnew = stamping && (paused || chance(random, 0.5));
                if ((!paused && framesSincePause >= 2) || clockAnew) {
                    camera.restart(1, clockAnew);
                    ++restarts;
                }
            }
            if (chance(random, 0.02))
                camera.abandon(chance(random, 0.7));
            const int n = static_cast<int>(between(random, 1, 6));
            camera.frames(n);
            framesSincePause = paused ? n : framesSincePause + n;
        }
        LostFrameCounter counter;
        uint32_t reallyLost = 0;
        uint32_t uncounted = 0;  // lost and not counted, by the last completed frame
        for (size_t i = 0; i < camera.events.size(); ++i) {
            const Frame& f = camera.events[i];
            counter.add(f);
            reallyLost += camera.lost[i];
            ASSERT_LE(counter.total(), reallyLost) << nameOf(stamps) << ", run " << run << ", event " << i;
            if (f.abandoned)
                continue;
            ASSERT_EQ(reallyLost - counter.total(), uncounted)
                << nameOf(stamps) << ", run " << run << ", event " << i << ", id " << f.blockId;
            uncounted = reallyLost - counter.total();
            reusedLosses += camera.reused[i] && camera.lost[i] != 0;
        }
        lostTotal += reallyLost;
        wraps += camera.wraps();
        lossesAcross += camera.lossesAcrossTheWrap();
    }
    // The runs did what they are for.
    EXPECT_GT(lostTotal, 1000000u);
    EXPECT_GT(restarts, 300u);
    EXPECT_GT(wraps, 150u);
    EXPECT_GT(lossesAcross, 100u);
    EXPECT_GT(holdUps, 10000u);
    EXPECT_GT(stalls, 1000u);
    EXPECT_GT(reusedLosses, 1000u);
}

// The driver's numbers come round from the last to 1, skipping 0 (which
// stands for none): a gap there counts whole.
TEST(LostFrameCounter, BeginNumbersComeRoundSkippingZero)
{
    for (uint32_t first : {UINT32_MAX - 7, UINT32_MAX - 5, UINT32_MAX - 4}) {
        SCOPED_TRACE(first);
        Camera camera(Stamps::None, 100, kMs, nullptr, first);
        camera.frames(5).lose(2).frames(5);
        EXPECT_EQ(count(camera.events, Order::Completed), 2u);
    }
}

// Random runs of a camera as a driver that numbers its frames hands them on,
// in the order they complete: continuous at a steady pace with frames lost
// whole, given up (at the time-out, long after the frames behind them) and
// completing late after a resend, frames the driver dropped, a receiver held
// up; ids begun anew at 1 after 0-30 s, the camera's clock begun anew or
// not; single-frame acquisition (every frame id 1); every kind of stamps.
// Ids are begun anew while the receiver keeps up.
// The count is the frames really lost. Frames lost whole at the end or the
// start of a run are not among them: the wire cannot tell them, so the
// runs lose none there; ids are begun anew only where the new run's ids lie
// well behind the old one's (a restart from near the end of the cycle is the
// table's).
TEST(LostFrameCounter, RandomRunsHandedOnAsTheyCompleteCountTheFramesReallyLost)
{
    std::mt19937 random(65);
    const Stamps kinds[] = {Stamps::Fine, Stamps::None, Stamps::Coarse2, Stamps::Coarse3, Stamps::Frozen};
    uint64_t lostTotal = 0, abandoned = 0, late = 0, restarts = 0, singleFrames = 0, dropped = 0;
    for (int run = 0; run < 600; ++run) {
        const Stamps stamps = kinds[run % 5];
        const bool singleFrame = run % 6 == 5;
        const int64_t period = singleFrame ? between(random, 5 * kMs, 50 * kMs) : between(random, 50000, 20 * kMs);
        const uint32_t firstSequence = chance(random, 0.1) ? UINT32_MAX - uint32_t(between(random, 0, 50)) : 0;
        Camera camera(stamps, static_cast<uint16_t>(singleFrame ? 1 : between(random, 1, 65535)), period, &random,
                      firstSequence);
        camera.frames(2);  // a pace to go by
        for (int step = 0; step < 300; ++step) {
            if (singleFrame) {
                camera.restart(1).pause(between(random, 0, 20 * period));
                ++singleFrames;
                if (chance(random, 0.1)) {
                    camera.abandon(chance(random, 0.5));
                    ++abandoned;
                    continue;
                }
                if (chance(random, 0.1)) {
                    camera.resent(between(random, 0, 5 * period));
                    ++late;
                }
                camera.frames(1);
                continue;
            }
            if (chance(random, 0.02))
                camera.holdUp(between(random, kMs, 50 * kMs));
            // Not while the receiver is held up: a restart's first frames
            // read from a backlog give the driver's times nothing to go by;
            // nor where the new run soon meets the ids before it, which may
            // go on after a stray.
            if (camera.id() > 2000 && camera.id() < 32000 && !camera.heldUp() && chance(random, 0.02)) {
                const bool clockAnew = chance(random, 0.5);
                camera.pause(chance(random, 0.5) ? 0 : between(random, 0, 30000 * kMs)).restart(1, clockAnew);
                ++restarts;
                if (chance(random, 0.3)) {
                    camera.abandon(chance(random, 0.5));  // its leader lost, never answered
                    ++abandoned;
                }
                camera.frames(2);
                continue;
            }
            if (chance(random, 0.04)) {
                const uint32_t n = static_cast<uint32_t>(between(random, 1, 8));
                const uint32_t drops = chance(random, 0.2) ? static_cast<uint32_t>(between(random, 0, n)) : 0;
                camera.lose(n, drops);
                dropped += drops;
            }
            if (chance(random, 0.03)) {
                camera.abandon(chance(random, 0.7));
                ++abandoned;
            }
            if (chance(random, 0.05)) {
                camera.resent(between(random, 0, 30 * period));
                ++late;
            }
            camera.frames(static_cast<int>(between(random, 1, 6)));
        }
        uint32_t reallyLost = 0;
        for (uint32_t n : camera.lost)
            reallyLost += n;
        ASSERT_EQ(count(camera.events, Order::Completed), reallyLost)
            << nameOf(stamps) << ", run " << run << (singleFrame ? ", single frames" : "");
        lostTotal += reallyLost;
    }
    // The runs did what they are for.
    EXPECT_GT(lostTotal, 20000u);
    EXPECT_GT(abandoned, 2000u);
    EXPECT_GT(late, 3000u);
    EXPECT_GT(restarts, 200u);
    EXPECT_GT(singleFrames, 20000u);
    EXPECT_GT(dropped, 1000u);
}
