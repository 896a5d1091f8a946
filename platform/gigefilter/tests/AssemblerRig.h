// A scripted camera, the wire between it and the frame assembler, and the
// test's clock, shared by the frame assembly tests; and a plain per-id
// assembler to compare with.
#pragma once

#include "FilterRequestBlock.h"
#include "FrameAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace assemblerrig {

using namespace gigefilter;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 64, kHeight = 64;
constexpr uint32_t kImageBytes = kWidth * kHeight;
constexpr uint32_t kPayload = 1400;  // three data packets a frame
constexpr uint32_t kPackets = 5;     // leader, data 1..3, trailer
constexpr uint32_t kMaxHeight = 2 * kHeight;
constexpr uint32_t kMaxImageBytes = kWidth * kMaxHeight;
constexpr uint32_t kMaxPatternBytes = 1u << 20;  // the largest image any test sends
constexpr int64_t kUs = 1000, kMs = 1000000;
constexpr int64_t kFrameTimeout = 1000 * kMs;

// How a camera stamps its leaders.
enum class Stamps { Each, None, Frozen, Coarse };

inline const char* nameOf(Stamps s)
{
    switch (s) {
    case Stamps::Each:
        return "stamped";
    case Stamps::None:
        return "unstamped";
    case Stamps::Frozen:
        return "one stamp for all";
    case Stamps::Coarse:
        break;
    }
    return "coarse clock";
}

// How the camera answers resend requests.
enum class Answers { Never, AtOnce, AfterNextFrame, Twice, AfterRetry, PastTimeout, AfterTwoFrames };

inline const char* nameOf(Answers a)
{
    switch (a) {
    case Answers::Never:
        return "unanswered";
    case Answers::AtOnce:
        return "answered at once";
    case Answers::AfterNextFrame:
        return "answered after the next frame";
    case Answers::Twice:
        return "answered twice";
    case Answers::AfterRetry:
        return "answered from the second request on";
    case Answers::PastTimeout:
        return "answered 1.2 s after each request";
    case Answers::AfterTwoFrames:
        break;
    }
    return "answered after two frames";
}

// Answers that come too late to complete anything.
inline bool answersTooLate(Answers a)
{
    return a == Answers::Never || a == Answers::PastTimeout;
}

// Pixel i of pattern c is c + i * 7. As 7 * 183 = 1 (mod 256), that is
// entry i + 183 * c of one table of i * 7: one table serves all 256.
inline const uint8_t* patternOf(uint32_t serial)
{
    static const Bytes table = [] {
        Bytes t(kMaxPatternBytes + 256);
        for (uint32_t i = 0; i < t.size(); ++i)
            t[i] = uint8_t(i * 7);
        return t;
    }();
    return table.data() + uint8_t(uint8_t(serial * 131) * 183);
}

// What a still scene shows: the same bytes in every frame, no serial.
constexpr uint32_t kStillScene = 77;

inline void writeSerial(uint8_t* at, uint32_t serial)
{
    for (uint32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(serial >> (8 * i));
}

inline uint32_t readSerial(const uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24;
}

// The send whose whole image of `bytes` bytes `data` is, each data packet's
// share of `payload` bytes beginning with the serial and the rest pixel i
// of its pattern; 0 when it is of none, or mixed.
inline uint32_t serialOf(const uint8_t* data, uint32_t bytes, uint32_t width = kWidth, uint32_t payload = kPayload,
                         uint32_t maxBytes = kMaxImageBytes)
{
    if (bytes == 0 || bytes > maxBytes || bytes % width != 0)
        return 0;
    const uint32_t serial = readSerial(data);
    const uint8_t* pattern = patternOf(serial);
    for (uint32_t first = 0; first < bytes; first += payload) {
        const uint32_t end = std::min(first + payload, bytes);
        if (readSerial(data + first) != serial || std::memcmp(data + first + 4, pattern + first + 4, end - first - 4))
            return 0;
    }
    return serial;
}

// Whether `data` is the still scene's whole image of `bytes` bytes.
inline bool stillImage(const uint8_t* data, uint32_t bytes)
{
    return bytes > 0 && bytes <= kMaxPatternBytes && std::memcmp(data, patternOf(kStillScene), bytes) == 0;
}

inline Bytes header(uint16_t blockId, uint8_t format, uint32_t id)
{
    return {0, 0, uint8_t(blockId >> 8), uint8_t(blockId), format, uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
}

inline uint16_t blockIdOf(const Bytes& p)
{
    return uint16_t(p[2] << 8 | p[3]);
}

inline uint32_t packetIdOf(const Bytes& p)
{
    return uint32_t(p[5]) << 16 | p[6] << 8 | p[7];
}

// One send of a frame by the camera.
struct Send {
    uint16_t blockId = 0;
    uint32_t serial = 0;
    uint64_t stamp = 0;
    uint32_t height = kHeight;
    uint32_t width = kWidth;
    uint32_t payload = kPayload;
    bool still = false;  // the still scene's bytes, no serial in them
    uint32_t run = 0;    // the camera's acquisition it was sent in
    uint32_t imageBytes() const { return width * height; }
    // Leader, data, trailer.
    uint32_t packets() const { return (imageBytes() + payload - 1) / payload + 2; }
    Bytes packet(uint32_t id) const
    {
        if (id == 0) {
            Bytes p = header(blockId, 1, 0);
            const uint8_t fields[36] = {0,
                                        0,
                                        0,
                                        1,
                                        uint8_t(stamp >> 56),
                                        uint8_t(stamp >> 48),
                                        uint8_t(stamp >> 40),
                                        uint8_t(stamp >> 32),
                                        uint8_t(stamp >> 24),
                                        uint8_t(stamp >> 16),
                                        uint8_t(stamp >> 8),
                                        uint8_t(stamp),
                                        0x01,
                                        0x08,
                                        0,
                                        0x01,
                                        uint8_t(width >> 24),
                                        uint8_t(width >> 16),
                                        uint8_t(width >> 8),
                                        uint8_t(width),
                                        uint8_t(height >> 24),
                                        uint8_t(height >> 16),
                                        uint8_t(height >> 8),
                                        uint8_t(height)};
            p.insert(p.end(), fields, fields + sizeof fields);
            return p;
        }
        if (id == packets() - 1) {
            Bytes p = header(blockId, 2, id);
            // An image trailer telling its lines, as cameras send it.
            const uint8_t fields[8] = {0, 0, 0, 1, uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8),
                                       uint8_t(height)};
            p.insert(p.end(), fields, fields + sizeof fields);
            return p;
        }
        Bytes p = header(blockId, 3, id);
        const uint32_t first = (id - 1) * payload;
        const uint8_t* image = patternOf(still ? kStillScene : serial);
        const size_t share = p.size();
        p.insert(p.end(), image + first, image + std::min(first + payload, imageBytes()));
        if (!still)
            writeSerial(p.data() + share, serial);
        return p;
    }
};

// What the assembler gave back for one frame.
struct Outcome {
    uint32_t type = 0;
    uint16_t blockId = 0;
    uint32_t serial = 0;  // completed: the send its image is whole of; 0: none
    uint64_t stamp = 0;
    uint32_t bytes = 0;
    bool reused = false;
    bool still = false;        // completed: the still scene's whole image
    uint32_t leaderBytes = 0;  // the size its leader announced
    uint64_t seq = 0;
    int64_t at = 0;
    bool operator==(const Outcome& o) const
    {
        return type == o.type && blockId == o.blockId && serial == o.serial && stamp == o.stamp && bytes == o.bytes;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << (o.type == kEventFrameCompleted ? "completed " : "abandoned ") << o.blockId << " (send "
               << o.serial << (o.still ? ", still scene" : "") << ", stamp " << o.stamp << ", " << o.bytes
               << " bytes, seq " << o.seq << ")";
}

// A datagram as it reached the assembler.
struct Datagram {
    int64_t at = 0;
    Bytes bytes;
    uint32_t serial = 0;  // the send it is of; 0: made up by the test
    bool answer = false;  // a resend
};

// The timing the rig's assembler runs with unless told otherwise.
inline AssemblerTiming rigTiming()
{
    AssemblerTiming timing;
    timing.frameTimeoutNs = kFrameTimeout;
    timing.gapWaitNs = 1 * kMs;
    timing.resendRetryNs = 5 * kMs;
    timing.tailWaitNs = 5 * kMs;
    return timing;
}

// A camera, the wire and the assembler, driven by the test's clock. Every
// datagram that reaches the assembler is also recorded, in order, for a
// reference model to assemble.
class Rig {
public:
    explicit Rig(Stamps stamps, Answers answers, uint32_t buffers = 64, uint32_t bufferBytes = kImageBytes,
                 uint32_t payload = kPayload, const AssemblerTiming& timing = rigTiming())
        : stamps_(stamps), answers_(answers), payload_(payload), bufferBytes_(bufferBytes),
          assembler_([this] { return now_; })
    {
        assembler_.configure(payload, timing);
        memory_.resize(size_t(buffers) * bufferBytes);
        assembler_.createBuffers(memory_.data(), buffers, bufferBytes);
    }

    // A new send of `blockId`; the camera keeps it for resends.
    Send make(uint16_t blockId, uint32_t height = kHeight)
    {
        Send s;
        s.blockId = blockId;
        s.serial = ++serials_;
        s.height = height;
        s.width = width_;
        s.payload = payload_;
        s.still = still_;
        s.run = run_;
        switch (stamps_) {
        case Stamps::Each:
            s.stamp = uint64_t(stampBase_ + int64_t(s.serial) * 1000);
            break;
        case Stamps::None:
            break;
        case Stamps::Frozen:
            s.stamp = 777;
            break;
        case Stamps::Coarse:
            s.stamp = uint64_t(stampBase_ + int64_t(s.serial / framesPerTick_) * 1000);
            break;
        }
        sends_[s.serial] = s;
        sendsOf_[blockId].push_back(s.serial);
        return s;
    }
    const Send& send(uint32_t serial) const { return sends_.at(serial); }
    uint32_t sends() const { return serials_; }
    // The camera's clock begins again near 0: the next stamp is `next`.
    void resetCameraClock(int64_t next = 100)
    {
        const int64_t after = stamps_ == Stamps::Coarse ? int64_t(serials_ + 1) / framesPerTick_ : serials_ + 1;
        stampBase_ = next - after * 1000;
    }
    // A coarse clock's frames a tick.
    void setFramesPerTick(int frames) { framesPerTick_ = frames; }
    // Whether the camera heeds resend requests at all.
    void setAnswering(bool answering) { deaf_ = !answering; }
    // The network loses the answers of packets `ids` of send `serial`.
    void loseAnswers(uint32_t serial, const std::set<uint32_t>& ids) { answersLost_[serial] = ids; }
    // Frames `width` pixels wide, of the still scene or each its own.
    void setScene(uint32_t width, bool still)
    {
        width_ = width;
        still_ = still;
    }
    // The camera stops and starts again. With `ownRunOnly`, it answers
    // only from the latest send of an id, and only while that is of its
    // current run: a frame it sent before starting again it no longer has.
    void beginRun() { ++run_; }
    void answerOwnRunOnly(bool on) { ownRunOnly_ = on; }
    // The application keeps up to `frames` completed frames, each for up to
    // `ns`. It releases every frame event in the order they came, as the
    // library does: an abandoned frame's as soon as those before it are.
    void holdFrames(size_t frames, int64_t ns)
    {
        holdCount_ = frames;
        holdNs_ = ns;
    }
    // While held up, the receiver reads nothing: packets pile up, and reach
    // the assembler at one instant once it runs again.
    void holdUpReceiver(bool on)
    {
        heldUp_ = on;
        if (on)
            return;
        const std::vector<Datagram> backlog = std::move(backlog_);
        backlog_.clear();
        for (const Datagram& d : backlog)
            take(d.bytes, d.serial, d.answer);
        poll();
    }

    // Sends packets `ids` of frame `s` in that order (those left out lost on
    // the way), then the answers the camera held back until after a frame.
    void sendFrame(const Send& s, const std::vector<uint32_t>& ids)
    {
        for (uint32_t id : ids)
            sendPacket(s, id);
        endOfFrame();
    }
    void sendFrame(const Send& s, const std::set<uint32_t>& lost = {})
    {
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < s.packets(); ++id)
            if (!lost.count(id))
                ids.push_back(id);
        sendFrame(s, ids);
    }
    // One packet, `gap` after the one before.
    void sendPacket(const Send& s, uint32_t id, int64_t gap = 10 * kUs)
    {
        advance(gap);
        deliver(s.packet(id), s.serial);
    }
    // The camera sends the answers it held back until after a frame.
    void endOfFrame()
    {
        std::deque<Held> held;
        held.swap(held_);
        held_.swap(heldTwo_);
        for (const Held& h : held)
            resend(h);
    }

    // Lets time pass in steps, the driver looking at its timers and asking
    // for resends as it would.
    void advance(int64_t ns)
    {
        const int64_t end = now_ + ns;
        while (now_ < end) {
            now_ = std::min(end, now_ + 500 * kUs);
            while (!due_.empty() && due_.begin()->first <= now_) {
                const Held h = due_.begin()->second;
                due_.erase(due_.begin());
                resend(h);
            }
            if (!heldUp_)
                poll();
        }
    }
    // Until nothing is in progress or due, answers held back sent.
    void settle()
    {
        holdUpReceiver(false);
        for (int i = 0; i < 4000 && (assembler_.receiving() || !held_.empty() || !heldTwo_.empty() || !due_.empty());
             ++i) {
            advance(1 * kMs);
            endOfFrame();
        }
        advance(1 * kMs);
        while (!holding_.empty())
            releaseOldest();
    }

    std::vector<Outcome> outcomes;  // frame events, in order
    std::vector<Datagram> wire;     // every datagram the assembler got
    uint32_t requests = 0;          // resend requests sent
    uint32_t dropped = 0;           // frames the assembler could not keep
    FrameAssembler& assembler() { return assembler_; }
    int64_t now() const { return now_; }

private:
    // An answer the camera owes: packet `id` of send `serial`.
    struct Held {
        uint32_t serial = 0;
        uint32_t id = 0;
    };

    void deliver(const Bytes& p, uint32_t serial, bool answer = false)
    {
        if (heldUp_) {
            backlog_.push_back({now_, p, serial, answer});
            return;
        }
        take(p, serial, answer);
        poll();
    }
    void take(const Bytes& p, uint32_t serial, bool answer)
    {
        wire.push_back({now_, p, serial, answer});
        assembler_.packet(p.data(), p.size());
    }

    // What the driver does between batches: timers, events, resends.
    void poll()
    {
        assembler_.checkTimers();
        FrameAssembler::Event e;
        while (assembler_.nextEvent(&e)) {
            if (e.type != kEventFrameCompleted && e.type != kEventFrameAbandoned)
                continue;
            dropped += e.dropped;
            Outcome o;
            o.type = e.type;
            o.blockId = e.frame.blockId;
            o.stamp = e.frame.timestamp;
            o.reused = e.frame.reused;
            o.seq = e.frame.seq;
            o.at = now_;
            o.leaderBytes = FrameAssembler::expectedBytes(e.frame);
            if (e.type == kEventFrameCompleted && e.frame.buffer >= 0) {
                const uint8_t* data = assembler_.bufferData(e.frame.buffer);
                o.bytes = e.frame.bytes;
                o.serial = serialOf(data, e.frame.bytes, width_, payload_, std::min(bufferBytes_, kMaxPatternBytes));
                o.still = o.serial == 0 && stillImage(data, e.frame.bytes);
            }
            outcomes.push_back(o);
            if (holdCount_ > 0) {
                const bool keeps = e.type == kEventFrameCompleted;
                holding_.push_back({e.frame.blockId, now_, keeps});
                kept_ += keeps;
            } else {
                assembler_.release(e.frame.blockId);
            }
        }
        while (!holding_.empty()
               && (!holding_.front().keeps || kept_ > holdCount_ || holding_.front().since + holdNs_ <= now_))
            releaseOldest();
        FrameAssembler::ResendRun run;
        while (assembler_.nextResendRun(&run)) {
            // The library counts the run down and sends one request for it.
            for (uint32_t i = run.first; i <= run.last; ++i)
                run.status[i] -= 1;
            assembler_.requestsSent();
            ++requests;
            answer(run.frame.blockId, run.first, run.last);
        }
    }

    void releaseOldest()
    {
        assembler_.release(holding_.front().blockId);
        kept_ -= holding_.front().keeps;
        holding_.pop_front();
    }

    // The camera resends from its latest send of the id. (One that began
    // the id anew before a request for its earlier send came mixes two
    // sends in a way no receiver can see, unless it answers from its own
    // run only.)
    void answer(uint16_t blockId, uint32_t first, uint32_t last)
    {
        const auto sends = sendsOf_.find(blockId);
        if (answers_ == Answers::Never || deaf_ || sends == sendsOf_.end())
            return;
        const uint32_t serial = sends->second.back();
        const Send& s = sends_.at(serial);
        if (ownRunOnly_ && s.run != run_)
            return;
        for (uint32_t id = first; id <= std::min(last, s.packets() - 1); ++id) {
            const Held h{serial, id};
            switch (answers_) {
            case Answers::Never:
                break;
            case Answers::AtOnce:
                pending_.push_back(h);
                break;
            case Answers::AfterNextFrame:
                held_.push_back(h);
                break;
            case Answers::AfterTwoFrames:
                heldTwo_.push_back(h);
                break;
            case Answers::Twice:
                pending_.push_back(h);
                pending_.push_back(h);
                break;
            case Answers::AfterRetry:
                if (++asked_[{serial, id}] > 1)
                    pending_.push_back(h);
                break;
            case Answers::PastTimeout:
                due_.emplace(now_ + kFrameTimeout + 200 * kMs, h);
                break;
            }
        }
        // Answers at once go out after this poll, not inside it.
        while (!pending_.empty() && !answering_) {
            answering_ = true;
            const Held h = pending_.front();
            pending_.pop_front();
            resend(h);
            answering_ = false;
        }
    }

    void resend(const Held& h)
    {
        const Send& s = sends_.at(h.serial);
        if (ownRunOnly_ && (s.run != run_ || sendsOf_.at(s.blockId).back() != h.serial))
            return;
        if (const auto lost = answersLost_.find(h.serial); lost != answersLost_.end() && lost->second.count(h.id))
            return;
        deliver(s.packet(h.id), h.serial, true);
    }

    Stamps stamps_;
    Answers answers_;
    uint32_t payload_;
    uint32_t bufferBytes_;
    int64_t now_ = 1000 * kMs;
    FrameAssembler assembler_;
    Bytes memory_;
    uint32_t serials_ = 0;
    int64_t stampBase_ = 1000000;
    int framesPerTick_ = 2;
    bool deaf_ = false;
    std::map<uint32_t, std::set<uint32_t>> answersLost_;
    uint32_t width_ = kWidth;
    bool still_ = false;
    uint32_t run_ = 0;
    bool ownRunOnly_ = false;
    size_t holdCount_ = 0;
    int64_t holdNs_ = 0;
    struct Holding {
        uint16_t blockId;
        int64_t since;
        bool keeps;  // a completed frame, kept; an abandoned one waits only for those before it
    };
    std::deque<Holding> holding_;  // frame events not yet released, in order
    size_t kept_ = 0;              // completed frames among them
    bool heldUp_ = false;
    std::vector<Datagram> backlog_;
    std::map<uint32_t, Send> sends_;
    std::map<uint16_t, std::vector<uint32_t>> sendsOf_;  // serials of each id, in order
    std::deque<Held> held_, heldTwo_, pending_;          // answers
    std::multimap<int64_t, Held> due_;                   // answers sent late, by when
    std::map<std::pair<uint32_t, uint32_t>, int> asked_;  // requests per packet of a send
    bool answering_ = false;
};

// The reference: a plain per-id assembler. Every packet of id X belongs to
// frame X, whatever the order it comes in; a frame completes once all its
// packets came within the frame time-out of its first, and is abandoned,
// once, if some came and never all in that time. What comes of it later (a
// camera answering past the time-out) is of a frame already abandoned and
// begins nothing. Frames are given in the order their first packet came.
// Right for a stream that uses no id twice, of frames of `packets` packets
// whose image `serialOf` reads.
inline std::vector<Outcome> plainAssembly(const std::vector<Datagram>& wire, uint32_t packets = kPackets,
                                          uint32_t width = kWidth, uint32_t payload = kPayload,
                                          uint32_t imageBytes = kImageBytes)
{
    struct Plain {
        int64_t first = 0;
        std::set<uint32_t> ids;
        uint64_t stamp = 0;
        Bytes image;
    };
    std::vector<uint16_t> order;
    std::map<uint16_t, Plain> frames;
    for (const Datagram& d : wire) {
        const Bytes& p = d.bytes;
        const uint16_t blockId = blockIdOf(p);
        const uint32_t id = packetIdOf(p);
        if (!frames.count(blockId)) {
            order.push_back(blockId);
            frames[blockId].first = d.at;
            frames[blockId].image.assign(imageBytes, 0);
        }
        Plain& f = frames[blockId];
        if (d.at - f.first > kFrameTimeout)
            continue;
        f.ids.insert(id);
        if (id == 0) {
            for (int i = 0; i < 8; ++i)
                f.stamp = f.stamp << 8 | p[12 + i];
        } else if (id < packets - 1) {
            std::copy(p.begin() + 8, p.end(), f.image.begin() + (id - 1) * payload);
        }
    }
    std::vector<Outcome> out;
    for (uint16_t blockId : order) {
        const Plain& f = frames[blockId];
        Outcome o;
        o.blockId = blockId;
        if (f.ids.size() == packets) {
            o.type = kEventFrameCompleted;
            o.stamp = f.stamp;
            o.serial = serialOf(f.image.data(), imageBytes, width, payload, kMaxPatternBytes);
            o.still = o.serial == 0 && stillImage(f.image.data(), imageBytes);
            o.bytes = imageBytes;
        } else {
            o.type = kEventFrameAbandoned;
            o.stamp = f.ids.count(0) ? f.stamp : 0;
        }
        out.push_back(o);
    }
    return out;
}

// Frame events in the order their frames began; they come in the order
// frames complete.
inline std::vector<Outcome> inBeginOrder(std::vector<Outcome> outcomes)
{
    std::stable_sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) { return a.seq < b.seq; });
    return outcomes;
}

// The first difference of two lists of outcomes.
inline ::testing::AssertionResult sameOutcomes(const std::vector<Outcome>& got, const std::vector<Outcome>& want)
{
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i < got.size() && i < want.size() && got[i] == want[i])
            continue;
        auto result = ::testing::AssertionFailure() << "outcome " << i << " of " << got.size() << " (want "
                                                    << want.size() << "): got ";
        if (i < got.size())
            result << got[i];
        else
            result << "nothing";
        result << ", want ";
        if (i < want.size())
            result << want[i];
        else
            result << "nothing";
        return result;
    }
    return ::testing::AssertionSuccess();
}

// The order one frame's `packets` packets leave the camera in, `lost` left
// out: in turn, or, as the wire may reorder them, one packet (data or
// leader) after the trailer, the leader behind the first data packets, or
// two packets close together swapped.
inline std::vector<uint32_t> wireOrder(std::mt19937& random, const std::set<uint32_t>& lost, int reorderPerMille,
                                       uint32_t packets = kPackets)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < packets; ++id)
        ids.push_back(id);
    if (int(random() % 1000) < reorderPerMille) {
        switch (random() % 3) {
        case 0: {  // one packet after the trailer
            const auto moved = ids.begin() + long(random() % (packets - 1));
            std::rotate(moved, moved + 1, ids.end());
            break;
        }
        case 1:  // the leader behind the first data packets
            std::rotate(ids.begin(), ids.begin() + 1, ids.begin() + 2 + long(random() % (packets - 2)));
            break;
        default: {
            const size_t at = random() % (packets - 1);
            std::swap(ids[at], ids[std::min<size_t>(packets - 1, at + 1 + random() % 2)]);
            break;
        }
        }
    }
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint32_t id) { return lost.count(id) > 0; }), ids.end());
    return ids;
}

}  // namespace assemblerrig
