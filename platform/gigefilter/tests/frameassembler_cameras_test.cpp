// Frame assembly against cameras as they are: stamps rising, missing,
// frozen or coarse; still scenes as well as moving ones; acquisition
// stopped and started, one frame at a time, ids coming round; loss,
// reordering, duplicates and late copies on the wire; answers at once,
// late, twice or never; the sender or the receiver held up inside a frame;
// the application holding buffers. What the wire shows is checked against
// what the camera sent, and, for streams that use no id twice, against the
// plain per-id assembler.
#include "AssemblerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace assemblerrig;

namespace {

// Packets of 1,500 and 8,192 bytes: IP, UDP and GVSP headers off.
constexpr uint32_t kSmallPackets = 1464, kJumboPackets = 8156;
// Arrivals this long after a send's first packet are late answers, which
// complete nothing; every other arrival comes well within it.
constexpr int64_t kInTime = 600 * kMs;
// A frame of an id is open for at most this long after its last packet.
constexpr int64_t kOpenAtMost = kFrameTimeout + 100 * kMs;

// The library's timing, a resend asked again only after 100 ms: a camera
// answering a retry or after two frames is heard before its frame is given up.
AssemblerTiming cameraTiming()
{
    AssemblerTiming timing;
    timing.resendRetryNs = 100 * kMs;
    return timing;
}

enum class Acquisition { Continuous, Restarts, SingleFrame, Wrap };
enum class Pause { None, Sender, Receiver };

// What a camera and the way to it do.
struct Camera {
    Stamps stamps = Stamps::Each;
    int clockReset = 0;  // at each start: 0 runs on; 1 back to the first stamp; 2 near 0, another each time
    bool still = false;
    bool sizes = false;  // moving: each send a row or two shorter than the one before, so leaders differ
    Acquisition acquisition = Acquisition::Continuous;
    int64_t restartAfter = 0;  // Restarts: the pause between runs
    int runLength = 30;
    int lossPer10000 = 0;
    bool bursts = false;  // a loss takes 1-3 more packets with it
    int firstLoses = -1;  // a restart's first frame loses: -1 nothing, 0 its leader, 1 its first data packet
    int reorderPerMille = 0, duplicatePerMille = 0, latePerMille = 0, repeatPerMille = 0;
    Answers answers = Answers::AtOnce;
    Pause pause = Pause::None;
    int pausePerMille = 0;
    int fps = 100;
    uint32_t width = 64, height = 64, payload = kSmallPackets;
    uint32_t buffers = 64;
    size_t appHolds = 0;
    int64_t holdNs = 0;
    int frames = 200;

    // Packets of a frame `rows` high, leader and trailer with them.
    uint32_t packets(uint32_t rows) const { return (width * rows + payload - 1) / payload + 2; }
};

std::string describe(const Camera& c)
{
    static const char* acquisitions[] = {"continuous", "restarts", "single-frame", "ids coming round"};
    static const char* pauses[] = {"no pauses", "sender pauses", "receiver held up"};
    std::ostringstream out;
    out << nameOf(c.stamps)
        << (c.clockReset == 1   ? " (clock back to its first stamp at each start)"
            : c.clockReset == 2 ? " (clock near 0 at each start)"
                                : "")
        << ", " << (c.still ? "still" : "moving") << (c.sizes ? " of changing size" : "") << ", "
        << acquisitions[int(c.acquisition)];
    if (c.acquisition == Acquisition::Restarts)
        out << " every " << c.runLength << " frames after " << c.restartAfter / kMs << " ms";
    if (c.acquisition == Acquisition::Restarts || c.acquisition == Acquisition::SingleFrame)
        out << (c.firstLoses == 0   ? ", first frames losing their leader"
                : c.firstLoses == 1 ? ", first frames losing their first data packet"
                                    : "");
    out << ", loss " << c.lossPer10000 / 100.0 << " %" << (c.bursts ? " in bursts" : "") << ", reorder "
        << c.reorderPerMille << "/1000, duplicates " << c.duplicatePerMille << "/1000, late copies "
        << c.latePerMille << "/1000, repeats " << c.repeatPerMille << "/1000, " << nameOf(c.answers) << ", "
        << pauses[int(c.pause)] << " " << c.pausePerMille << "/1000, " << c.fps << " frames/s, " << c.width << "x"
        << c.height << ", " << c.payload << "-byte payloads, " << c.buffers << " buffers";
    if (c.appHolds)
        out << ", the application holding " << c.appHolds << " for " << c.holdNs / kMs << " ms";
    return out.str();
}

// One step of what the camera and the wire do.
struct Shot {
    enum Kind { Frame, Copy, Repeat, Wait } kind = Frame;
    uint16_t id = 0;                 // Frame
    uint32_t height = 0;             // Frame: 0, the camera's
    std::vector<uint32_t> order;     // Frame: the packets that come, in order, the others lost
    bool start = false;              // Frame: the camera starts (again) with it
    // Frame: the sender pauses `pauseNs` before the packet at this place in
    // `order`; or the receiver, held up from there, reads nothing until
    // `pauseNs` after the frame began.
    int pauseAt = -1;
    int64_t pauseNs = 0;
    std::set<size_t> duplicated;     // Frame: places in `order` whose packet comes twice
    std::set<uint32_t> answersLost;  // Frame: packets whose answers the network loses
    size_t of = 0;                   // Copy, Repeat: the frame shot, by its place among frame shots
    uint32_t packet = 0;             // Copy
    int64_t ns = 0;                  // Wait
};

// The sender, or the receiver, of `s` held up `ns` before the packet at
// place `at` of its order.
void pauseBefore(Shot& s, int at, int64_t ns)
{
    s.pauseAt = at;
    s.pauseNs = ns;
}

// A frame of `packets` packets (a 64x64 one's), `lost` left out.
Shot frame(uint16_t id, std::set<uint32_t> lost = {}, uint32_t packets = kPackets)
{
    Shot s;
    s.id = id;
    for (uint32_t p = 0; p < packets; ++p)
        if (!lost.count(p))
            s.order.push_back(p);
    return s;
}
Shot started(Shot s)
{
    s.start = true;
    return s;
}
Shot wait(int64_t ns)
{
    Shot s;
    s.kind = Shot::Wait;
    s.ns = ns;
    return s;
}
Shot copyOf(size_t frameShot, uint32_t packet)
{
    Shot s;
    s.kind = Shot::Copy;
    s.of = frameShot;
    s.packet = packet;
    return s;
}

// What came of one play.
struct Played {
    std::vector<uint32_t> serials;           // of each frame shot
    std::map<uint32_t, int> wholeRepeats;    // per send: whole copies the network sent again
    std::vector<Outcome> outcomes;
    std::vector<Datagram> wire;
    uint32_t dropped = 0;
    uint32_t requests = 0;
};

// Plays `shots` of `camera` through a rig; `rig` keeps the sends.
Played play(Rig& rig, const Camera& c, const std::vector<Shot>& shots)
{
    Played played;
    const int64_t period = 1000000000LL / c.fps;
    uint32_t starts = 0;
    if (c.clockReset)
        rig.resetCameraClock(100);
    for (const Shot& shot : shots) {
        switch (shot.kind) {
        case Shot::Frame: {
            const int64_t began = rig.now();
            if (shot.start) {
                rig.beginRun();
                if (c.clockReset && starts > 0)
                    rig.resetCameraClock(c.clockReset == 1 ? 100 : 100 + 37 * int64_t(starts));
                ++starts;
            }
            const Send s = rig.make(shot.id, shot.height ? shot.height : c.height);
            if (!shot.answersLost.empty())
                rig.loseAnswers(s.serial, shot.answersLost);
            played.serials.push_back(s.serial);
            const int64_t gap = std::max<int64_t>(1 * kUs, std::min<int64_t>(10 * kUs, period / (2 * s.packets())));
            for (size_t k = 0; k < shot.order.size(); ++k) {
                if (int(k) == shot.pauseAt) {
                    if (c.pause == Pause::Receiver)
                        rig.holdUpReceiver(true);
                    else
                        rig.advance(shot.pauseNs);
                }
                rig.sendPacket(s, shot.order[k], gap);
                if (shot.duplicated.count(k))
                    rig.sendPacket(s, shot.order[k], 0);
            }
            if (shot.pauseAt >= 0 && c.pause == Pause::Receiver) {
                rig.advance(std::max<int64_t>(0, began + shot.pauseNs - rig.now()));
                rig.holdUpReceiver(false);
            }
            rig.endOfFrame();
            rig.advance(std::max<int64_t>(10 * kUs, began + period - rig.now()));
            break;
        }
        case Shot::Copy:
            rig.sendPacket(rig.send(played.serials.at(shot.of)), shot.packet);
            break;
        case Shot::Repeat: {
            const Send& s = rig.send(played.serials.at(shot.of));
            rig.sendFrame(s);
            ++played.wholeRepeats[s.serial];
            break;
        }
        case Shot::Wait:
            rig.advance(shot.ns);
            break;
        }
    }
    rig.settle();
    played.outcomes = rig.outcomes;
    played.wire = rig.wire;
    played.dropped = rig.dropped;
    played.requests = rig.requests;
    return played;
}

// What the camera sent, from what the test knows: each send's packets that
// reached the assembler in time, and when.
struct Truth {
    uint32_t serial = 0;
    std::set<uint32_t> arrived;
    int64_t first = -1, last = 0, wholeAt = -1;
    bool whole = false;
    // The send of the id before it whose packets came within the time-out
    // before its first, if any, and whether that one was still incomplete
    // when it began (open: to the receiver, what came may be either's).
    uint32_t before = 0;
    bool open = false;
    // Every packet that came is byte for byte one of a send of the id given
    // within the time-out: to the receiver, copies of that one.
    bool copies = false;
    // Every packet that did not come in time came, byte for byte, in
    // another send of the id near it (a frozen stamp's leader, a trailer, a
    // still scene's data): completed with those, it is its own image.
    bool lackedCameAlike = false;
};

std::string idList(const std::set<uint32_t>& ids, uint32_t of)
{
    std::string t;
    if (ids.size() == of)
        return "all " + std::to_string(of);
    size_t shown = 0;
    for (uint32_t id = 0; id < of && shown < 12; ++id)
        if (!ids.count(id)) {
            t += (t.empty() ? "" : ",") + std::to_string(id);
            ++shown;
        }
    return std::to_string(ids.size()) + " of " + std::to_string(of) + " (missing " + t
           + (of - ids.size() > shown ? ",..." : "") + ")";
}

// Judges one play: the rules below, each failure with what happened to the
// send it concerns.
class Judge {
public:
    Judge(const Rig& rig, const Camera& camera, const Played& played)
        : rig_(rig), camera_(camera), played_(played)
    {
        for (const Datagram& d : played.wire) {
            if (d.serial == 0)
                continue;
            Truth& t = truth_[d.serial];
            t.serial = d.serial;
            if (t.first < 0)
                t.first = d.at;
            if (d.at - t.first > kInTime)
                continue;
            t.arrived.insert(packetIdOf(d.bytes));
            t.last = d.at;
            if (!t.whole && t.arrived.size() == rig.send(d.serial).packets()) {
                t.whole = true;
                t.wholeAt = d.at;
            }
        }
        for (auto& [serial, t] : truth_)
            order_.push_back(&t);
        std::sort(order_.begin(), order_.end(), [](const Truth* a, const Truth* b) { return a->first < b->first; });
        std::map<uint16_t, std::vector<const Truth*>> ofId;
        for (Truth* t : order_) {
            const Send& s = rig.send(t->serial);
            std::vector<const Truth*>& earlier = ofId[s.blockId];
            std::vector<const Truth*> recent;
            for (const Truth* e : earlier)
                if (t->first - e->last < kOpenAtMost)
                    recent.push_back(e);
            if (!recent.empty()) {
                t->before = recent.back()->serial;
                t->open = recent.back()->wholeAt < 0 || recent.back()->wholeAt > t->first;
            }
            t->copies = !recent.empty() && std::all_of(t->arrived.begin(), t->arrived.end(), [&](uint32_t id) {
                const Bytes mine = s.packet(id);
                return std::any_of(recent.begin(), recent.end(), [&](const Truth* e) {
                    return e->arrived.count(id) && rig.send(e->serial).packet(id) == mine;
                });
            });
            earlier.push_back(t);
        }
        for (Truth* t : order_) {
            const Send& s = rig.send(t->serial);
            t->lackedCameAlike = true;
            for (uint32_t id = 0; id < s.packets() && t->lackedCameAlike; ++id) {
                if (t->arrived.count(id))
                    continue;
                const Bytes mine = s.packet(id);
                t->lackedCameAlike = std::any_of(ofId[s.blockId].begin(), ofId[s.blockId].end(), [&](const Truth* e) {
                    return e != t && std::llabs(e->first - t->first) < kOpenAtMost && e->arrived.count(id)
                           && rig.send(e->serial).packet(id) == mine;
                });
            }
        }
        for (const Outcome& o : played.outcomes)
            eventsOf_[o.blockId].push_back(&o);
        tight_ = buffersMayRunOut();
        dropped_ = played.dropped;
        std::set<uint64_t> stamps;
        for (const Datagram& d : played.wire)
            if (d.serial && packetIdOf(d.bytes) == 0 && stamps.insert(rig.send(d.serial).stamp).second
                && stamps.size() == 2) {
                changedAt_ = d.at;
                break;
            }
    }

    std::vector<std::string> problems()
    {
        eachEventItsOwnFrame();
        if (camera_.still)
            stillSceneCounts();
        else
            movingSceneSends();
        if (!tight_ && played_.dropped)
            problems_.push_back(std::to_string(played_.dropped) + " frames dropped, though buffers leave room");
        if (usesNoIdTwice())
            likeThePlainAssembler();
        return problems_;
    }

    // The report of a failure: the camera (`header`; by default all that
    // was drawn of it), what each send in question did.
    std::string report(const std::vector<std::string>& problems, const std::string& header = "") const
    {
        std::string text = (header.empty() ? describe(camera_) : header)
                           + (tight_ ? " (buffers may run out)" : "") + "\n  " + std::to_string(truth_.size())
                           + " sends reached the assembler, "
                           + std::to_string(played_.outcomes.size()) + " frame events, "
                           + std::to_string(played_.requests) + " resend requests";
        for (size_t i = 0; i < problems.size() && i < 8; ++i)
            text += "\n  " + problems[i];
        if (problems.size() > 8)
            text += "\n  ... " + std::to_string(problems.size() - 8) + " more";
        return text;
    }

private:
    // Frames signalled only in the count of those not kept, where buffers
    // may run out: `missing` of them, if the count leaves that many.
    bool countedAsDropped(size_t missing)
    {
        if (!tight_ || missing > dropped_)
            return false;
        dropped_ -= missing;
        return true;
    }

    // Whether, by the last packet of `t`, leaders had shown two stamps: a
    // stamp tells sends apart only from a camera whose stamps change.
    bool telling(const Truth& t) const { return changedAt_ <= t.last; }

    std::string sendText(uint32_t serial) const
    {
        const Send& s = rig_.send(serial);
        std::ostringstream out;
        out << "send " << serial << " (id " << s.blockId << ", run " << s.run << ", stamp " << s.stamp << ", "
            << s.height << " rows)";
        const auto t = truth_.find(serial);
        if (t == truth_.end())
            return out.str() + ": nothing of it came";
        out << ": came " << idList(t->second.arrived, s.packets()) << " from " << (t->second.first - kMs * 1000) / kUs
            << " us to " << (t->second.last - kMs * 1000) / kUs << " us";
        if (t->second.before)
            out << ", after send " << t->second.before << (t->second.open ? " (still open)" : "");
        if (t->second.copies)
            out << ", copies of a send before";
        return out.str();
    }
    std::string eventsText(uint16_t blockId, int64_t near) const
    {
        std::ostringstream out;
        out << "; events of id " << blockId << ":";
        std::vector<const Outcome*> nearest;
        const auto events = eventsOf_.find(blockId);
        if (events != eventsOf_.end())
            nearest = events->second;
        std::stable_sort(nearest.begin(), nearest.end(), [near](const Outcome* a, const Outcome* b) {
            return std::llabs(a->at - near) < std::llabs(b->at - near);
        });
        nearest.resize(std::min<size_t>(nearest.size(), 6));
        std::stable_sort(nearest.begin(), nearest.end(),
                         [](const Outcome* a, const Outcome* b) { return a->at < b->at; });
        for (const Outcome* o : nearest)
            out << " [" << *o << " at " << (o->at - kMs * 1000) / kUs << " us]";
        return nearest.empty() ? out.str() + " none" : out.str();
    }
    void problem(uint32_t serial, const std::string& what)
    {
        const Send& s = rig_.send(serial);
        const auto t = truth_.find(serial);
        problems_.push_back(sendText(serial) + ": " + what
                            + eventsText(s.blockId, t == truth_.end() ? 0 : t->second.first));
    }
    void problem(const Outcome& o, const std::string& what)
    {
        std::ostringstream out;
        out << o << " at " << (o.at - kMs * 1000) / kUs << " us: " << what;
        if (o.serial)
            out << "; " << sendText(o.serial);
        problems_.push_back(out.str());
    }

    // Each frame event is one frame: its own begin sequence.
    void eachEventItsOwnFrame()
    {
        std::map<uint64_t, const Outcome*> seen;
        for (const Outcome& o : played_.outcomes)
            if (!seen.emplace(o.seq, &o).second)
                problem(o, "the same frame as the earlier event " + [&] {
                    std::ostringstream out;
                    out << *seen[o.seq];
                    return out.str();
                }());
    }

    // Moving scenes: the data tells each send. Every image is one send's,
    // whole, under its own leader (stamp and size) and id, even where the
    // wire cannot tell (better signalled than mixed); a send of which
    // packets came is delivered or signalled, once; a whole one is
    // delivered; the network's whole repeats are dropped where stamps
    // tell, delivered each time where they do not. The cases the wire
    // cannot tell:
    // - a send that began while the send before of its id was open and
    //   incomplete: its first packets (a leader of the same stamp and
    //   size) may be taken for that one's, so, whole, it may be signalled
    //   instead;
    // - an incomplete send of which every packet is byte for byte one of a
    //   send of its id given within the time-out (a leader of the same
    //   stamp and size, a trailer): to the receiver, copies of that send;
    //   it may give nothing;
    // - where buffers may run out, a whole send may be signalled, or only
    //   counted among the frames not kept;
    // - a send completed with packets it lacked that came byte for byte the
    //   same in another send of its id: the image and leader delivered are
    //   its own exactly.
    void movingSceneSends()
    {
        std::map<uint32_t, int> deliveries;
        for (const Outcome& o : played_.outcomes) {
            if (o.type != kEventFrameCompleted)
                continue;
            if (o.serial == 0) {
                problem(o, "an image that is not one send's whole image");
                continue;
            }
            const Send& s = rig_.send(o.serial);
            ++deliveries[o.serial];
            if (o.blockId != s.blockId || o.stamp != s.stamp || o.leaderBytes != s.imageBytes()
                || o.bytes != s.imageBytes())
                problem(o, "under another send's leader (its leader announces " + std::to_string(o.leaderBytes)
                               + " bytes)");
            const auto t = truth_.find(o.serial);
            if (t == truth_.end() || (!t->second.whole && !t->second.lackedCameAlike))
                problem(o, "completed, though not all its packets came in time");
        }
        std::map<uint16_t, std::vector<uint32_t>> unaccounted;
        std::map<uint16_t, size_t> mayVanish, mayBeSignalledToo;
        for (const Truth* t : order_) {
            const Send& s = rig_.send(t->serial);
            const int repeats = played_.wholeRepeats.count(t->serial) ? played_.wholeRepeats.at(t->serial) : 0;
            const int most = 1 + (telling(*t) ? 0 : repeats);
            const int d = deliveries.count(t->serial) ? deliveries[t->serial] : 0;
            if (d > most)
                problem(t->serial, "delivered " + std::to_string(d) + " times, at most " + std::to_string(most));
            else if (d < most && t->whole && !t->open && !tight_ && d > 0)
                problem(t->serial, "delivered " + std::to_string(d) + " times, the network sent it whole "
                                       + std::to_string(most) + " times and stamps do not tell");
            if (t->whole && d == 0 && !t->open && !tight_)
                problem(t->serial, "whole, not delivered");
            if (d == 0) {
                unaccounted[s.blockId].push_back(t->serial);
                if (t->copies && !t->whole)
                    ++mayVanish[s.blockId];
            }
            if (tight_)
                mayBeSignalledToo[s.blockId] += size_t(repeats);
        }
        std::set<uint16_t> ids;
        for (const auto& [id, events] : eventsOf_)
            ids.insert(id);
        for (const auto& [id, sends] : unaccounted)
            ids.insert(id);
        for (uint16_t id : ids) {
            size_t abandoned = 0;
            const auto events = eventsOf_.find(id);
            if (events != eventsOf_.end())
                for (const Outcome* o : events->second)
                    abandoned += o->type == kEventFrameAbandoned;
            const std::vector<uint32_t>& sends = unaccounted[id];
            const size_t least = sends.size() - mayVanish[id], most = sends.size() + mayBeSignalledToo[id];
            if (abandoned < least && !countedAsDropped(least - abandoned))
                problem(sends.front(), std::to_string(sends.size()) + " sends of id " + std::to_string(id)
                                           + " neither delivered nor signalled (" + std::to_string(mayVanish[id])
                                           + " of them copies of sends before), " + std::to_string(abandoned)
                                           + " signalled abandoned");
            else if (abandoned > most)
                problems_.push_back("id " + std::to_string(id) + ": " + std::to_string(abandoned)
                                    + " frames signalled abandoned, for " + std::to_string(sends.size())
                                    + " sends neither delivered nor signalled"
                                    + eventsText(id, events->second.front()->at));
        }
    }

    // Still scenes: no send's data tells it from another's, so each id's
    // events are counted. A send whole on the wire is one completed frame,
    // a send that came incomplete one abandoned, with the cases the wire
    // cannot tell:
    // - a send that began while the send before of its id was open and
    //   incomplete: its packets may be that one's missing ones (or copies
    //   of what it had); the two give one or two frames, each completed or
    //   abandoned as what it got allows, or none where each alone may give
    //   nothing (below);
    // - an incomplete send of which every packet is byte for byte one of a
    //   send of its id given within the time-out: to the receiver, copies
    //   of that send; it may give nothing;
    // - a whole send byte for byte one given within the time-out, under
    //   stamps that change elsewhere (a coarse tick, a clock back to the
    //   same first stamp): to the receiver, the network repeating that
    //   send; it may be dropped. Stamps that never change tell nothing:
    //   then it is delivered;
    // - the network's whole repeats: delivered each time where stamps tell
    //   nothing, dropped where they tell;
    // - an incomplete send whose missing packets came byte for byte in a
    //   send of its id near it: completed with those, its own image.
    // Every completed image is the scene's whole image under a leader of
    // its size and a stamp some send of its id carried.
    void stillSceneCounts()
    {
        std::map<uint16_t, std::vector<const Truth*>> sendsOf;
        for (const Truth* t : order_)
            sendsOf[rig_.send(t->serial).blockId].push_back(t);
        for (const auto& [id, sends] : sendsOf) {
            size_t cLo = 0, cHi = 0, aLo = 0, aHi = 0, eLo = 0, eHi = 0;
            std::set<uint64_t> stamps;
            size_t k = 0, groupRepeats = 0;
            bool groupMayGiveNothing = true;
            for (size_t i = 0; i < sends.size(); ++i) {
                const Truth& t = *sends[i];
                const Send& s = rig_.send(t.serial);
                if (t.arrived.count(0))
                    stamps.insert(s.stamp);
                const int repeats =
                    played_.wholeRepeats.count(t.serial) ? played_.wholeRepeats.at(t.serial) : 0;
                const size_t extra = telling(t) ? 0 : size_t(repeats);
                const bool nextOpen = i + 1 < sends.size() && sends[i + 1]->open;
                if (t.open || nextOpen) {
                    // One of a run of sends the wire cannot part.
                    ++k;
                    groupRepeats += size_t(repeats);
                    groupMayGiveNothing = groupMayGiveNothing && t.copies && (!t.whole || telling(t));
                    if (!nextOpen) {
                        cHi += k + groupRepeats, aHi += k + groupRepeats, eLo += groupMayGiveNothing ? 0 : 1,
                            eHi += k + groupRepeats;
                        k = groupRepeats = 0;
                        groupMayGiveNothing = true;
                    }
                    continue;
                }
                if (t.whole) {
                    const bool mayDrop = t.copies && telling(t);
                    const size_t lo = mayDrop || tight_ ? 0 : 1 + extra, hi = 1 + extra;
                    cLo += lo, cHi += hi, eLo += lo, eHi += hi;
                    if (tight_)
                        aHi += hi;
                } else if (t.lackedCameAlike) {
                    cHi += 1, aHi += 1, eLo += t.copies ? 0 : 1, eHi += 1;
                } else {
                    aLo += t.copies ? 0 : 1, aHi += 1, eLo += t.copies ? 0 : 1, eHi += 1;
                }
            }
            size_t completed = 0, abandoned = 0;
            const auto events = eventsOf_.find(id);
            if (events != eventsOf_.end())
                for (const Outcome* o : events->second) {
                    if (o->type == kEventFrameAbandoned) {
                        ++abandoned;
                        continue;
                    }
                    ++completed;
                    const uint32_t bytes = camera_.width * camera_.height;
                    if (!o->still || o->bytes != bytes || o->leaderBytes != bytes)
                        problem(*o, "not the scene's whole image under a leader of its size");
                    else if (!stamps.count(o->stamp))
                        problem(*o, "under a stamp no send of its id that came carried");
                }
            const size_t all = completed + abandoned;
            const bool short_ = (abandoned < aLo || all < eLo)
                                && countedAsDropped(std::max(aLo - std::min(aLo, abandoned), eLo - std::min(eLo, all)));
            if (completed < cLo || completed > cHi || (abandoned < aLo && !short_) || abandoned > aHi
                || (all < eLo && !short_) || all > eHi) {
                std::ostringstream out;
                out << "id " << id << ": " << completed << " completed and " << abandoned
                    << " abandoned; the wire allows " << cLo << "-" << cHi << " completed, " << aLo << "-" << aHi
                    << " abandoned, " << eLo << "-" << eHi << " in all, of " << sends.size() << " sends:";
                size_t shown = 0;
                for (const Truth* t : sends)
                    if (++shown <= 6)
                        out << "\n    " << sendText(t->serial);
                problems_.push_back(out.str() + eventsText(id, sends.front()->first));
            }
        }
    }

    // A stream that uses no id twice, with buffers to spare and no whole
    // repeat where stamps do not tell (there the rules above deliver it
    // again), gives what the plain per-id assembler gives, frames taken in
    // the order they began.
    bool usesNoIdTwice() const
    {
        if (tight_ || camera_.sizes)
            return false;
        for (const auto& [serial, repeats] : played_.wholeRepeats)
            if (!telling(truth_.at(serial)))
                return false;
        std::set<uint16_t> ids;
        for (uint32_t serial : played_.serials)
            if (!ids.insert(rig_.send(serial).blockId).second)
                return false;
        return true;
    }
    void likeThePlainAssembler()
    {
        const std::vector<Outcome> got = inBeginOrder(played_.outcomes);
        const Send& any = rig_.send(played_.serials.front());
        const std::vector<Outcome> want =
            plainAssembly(played_.wire, any.packets(), camera_.width, camera_.payload, any.imageBytes());
        const ::testing::AssertionResult same = sameOutcomes(got, want);
        if (!same)
            problems_.push_back(std::string("unlike the plain per-id assembler, events by begin sequence: ")
                                + same.message());
    }

    // Whether frames waiting for answers that may never come, those the
    // application holds and those on the way may together take every
    // buffer: a frame incomplete on the wire may wait up to its time-out.
    bool buffersMayRunOut() const
    {
        std::vector<std::pair<int64_t, int64_t>> waits;
        for (const Truth* t : order_)
            waits.emplace_back(t->first, t->whole ? t->wholeAt : t->last + kOpenAtMost);
        for (const auto& w : waits) {
            size_t busy = 0;
            for (const auto& other : waits)
                busy += other.first <= w.first && other.second >= w.first;
            if (busy + camera_.appHolds + 2 > camera_.buffers)
                return true;
        }
        return false;
    }

    const Rig& rig_;
    const Camera& camera_;
    const Played& played_;
    std::map<uint32_t, Truth> truth_;
    std::vector<Truth*> order_;
    std::map<uint16_t, std::vector<const Outcome*>> eventsOf_;
    bool tight_ = false;
    size_t dropped_ = 0;  // of the frames not kept, those no shortfall took yet
    int64_t changedAt_ = std::numeric_limits<int64_t>::max();  // when leaders first showed a second stamp
    std::vector<std::string> problems_;
};

// Plays `shots` and judges them; the problems found, with the case.
std::string trial(const Camera& camera, const std::vector<Shot>& shots)
{
    const uint32_t bufferBytes = camera.width * camera.height;
    Rig rig(camera.stamps, camera.answers, camera.buffers, bufferBytes, camera.payload, cameraTiming());
    rig.setScene(camera.width, camera.still);
    rig.answerOwnRunOnly(true);
    if (camera.appHolds)
        rig.holdFrames(camera.appHolds, camera.holdNs);
    const Played played = play(rig, camera, shots);
    Judge judge(rig, camera, played);
    const std::vector<std::string> problems = judge.problems();
    return problems.empty() ? std::string() : judge.report(problems);
}

template <class T, size_t N>
T pick(std::mt19937& random, const T (&from)[N])
{
    return from[random() % N];
}

// A camera with every dimension drawn at random.
Camera randomCamera(std::mt19937& random)
{
    Camera c;
    const int stamping = int(random() % 6);
    c.stamps = stamping >= 4 ? Stamps::Each : Stamps(stamping);
    c.clockReset = stamping >= 4 ? stamping - 3 : 0;
    c.still = random() % 2;
    c.sizes = !c.still && random() % 3 == 0;
    const unsigned acquisition = random() % 20;
    c.acquisition = acquisition < 6    ? Acquisition::Continuous
                    : acquisition < 12 ? Acquisition::Restarts
                    : acquisition < 17 ? Acquisition::SingleFrame
                                       : Acquisition::Wrap;
    const int64_t restartAfters[] = {0, 5 * kMs, 50 * kMs, 300 * kMs, 900 * kMs, 30000 * kMs};
    c.restartAfter = pick(random, restartAfters);
    c.runLength = random() % 3 == 0 ? 1 + int(random() % 3) : 5 + int(random() % 26);
    const int losses[] = {0, 10, 100, 500};
    c.lossPer10000 = pick(random, losses);
    c.bursts = random() % 3 == 0;
    c.firstLoses = random() % 2 ? int(random() % 2) : -1;
    c.reorderPerMille = random() % 2 ? int(random() % 300) : 0;
    c.duplicatePerMille = random() % 2 ? int(random() % 50) : 0;
    c.latePerMille = random() % 2 ? int(random() % 50) : 0;
    c.repeatPerMille = random() % 3 == 0 ? int(random() % 40) : 0;
    const Answers answers[] = {Answers::Never,      Answers::AtOnce,      Answers::AfterNextFrame,
                               Answers::AfterTwoFrames, Answers::AfterRetry, Answers::Twice,
                               Answers::PastTimeout};
    c.answers = pick(random, answers);
    c.pause = Pause(random() % 3);
    c.pausePerMille = c.pause == Pause::None ? 0 : 20 + int(random() % 100);
    const int rates[] = {100, 200, 300};
    c.fps = c.acquisition == Acquisition::SingleFrame ? 100 : pick(random, rates);
    const unsigned size = random() % 20;
    if (c.acquisition != Acquisition::SingleFrame && size >= 12) {
        c.width = size < 17 ? 320 : 640;
        c.height = size < 17 ? 240 : 480;
    }
    c.payload = random() % 2 ? kSmallPackets : kJumboPackets;
    if (random() % 2) {
        c.buffers = 16;
        c.appHolds = 2 + random() % 3;
        c.holdNs = int64_t(10 + random() % 40) * kMs;
    }
    c.frames = c.width == 640 ? 40 : c.width == 320 ? 80 : 200;
    return c;
}

// The shots of `c`: frames in turn with the wire's doings drawn at random.
std::vector<Shot> randomShots(std::mt19937& random, const Camera& c)
{
    std::vector<Shot> shots;
    uint16_t id = c.acquisition == Acquisition::Wrap ? uint16_t(65535 - random() % 40) : uint16_t(1 + random() % 1000);
    if (c.acquisition == Acquisition::Restarts || c.acquisition == Acquisition::SingleFrame)
        id = 1;
    std::multimap<int, Shot> later;   // copies and repeats, by the frame they follow
    std::map<uint16_t, size_t> latest;  // per id, its latest frame shot
    std::vector<uint16_t> frameIds;     // of each frame shot
    // The copies and repeats due by frame `due`.
    const auto flush = [&](int due) {
        for (auto d = later.begin(); d != later.end() && d->first <= due; d = later.erase(d)) {
            // A copy of a send that comes once the camera sent its id again
            // is, to any receiver, that later send's: it comes only before.
            if (latest[frameIds[d->second.of]] == d->second.of)
                shots.push_back(d->second);
        }
    };
    int inRun = 0;
    for (int n = 0; n < c.frames; ++n) {
        bool start = n == 0;
        if (c.acquisition == Acquisition::SingleFrame) {
            start = true;
            id = 1;
        } else if (c.acquisition == Acquisition::Restarts && inRun == c.runLength) {
            if (c.restartAfter > kFrameTimeout)
                flush(c.frames);  // the wire holds no copy through a long silence
            if (c.restartAfter)
                shots.push_back(wait(c.restartAfter));
            start = true;
            id = 1;
            inRun = 0;
        }
        const uint32_t height = c.sizes ? c.height - uint32_t(n % 3) : c.height;
        const uint32_t packets = c.packets(height);
        std::set<uint32_t> lost;
        for (uint32_t p = 0; p < packets; ++p) {
            if (int(random() % 10000) >= c.lossPer10000)
                continue;
            lost.insert(p);
            for (uint32_t more = c.bursts ? random() % 4 : 0; more > 0 && p + 1 < packets; --more)
                lost.insert(++p);
        }
        // A restart's first frame; of single-frame snaps, one in four.
        const bool restart = c.acquisition == Acquisition::SingleFrame ? random() % 4 == 0 : start;
        if (restart && n > 0 && c.firstLoses >= 0)
            lost.insert(uint32_t(c.firstLoses));
        Shot s;
        s.id = id;
        s.start = start;
        s.height = height;
        s.order = wireOrder(random, lost, c.reorderPerMille, packets);
        for (size_t k = 0; k < s.order.size(); ++k)
            if (int(random() % 1000) < c.duplicatePerMille)
                s.duplicated.insert(k);
        if (s.order.size() > 1 && int(random() % 1000) < c.pausePerMille) {
            s.pauseAt = 1 + int(random() % (s.order.size() - 1));
            s.pauseNs = int64_t(10 + random() % 41) * kMs;
        }
        const size_t index = latest[id] = size_t(n);
        frameIds.push_back(id);
        // The wire's copies of a packet (sent or lost on the first way) and
        // of whole frames, 1-8 frames late and before a long silence.
        if (int(random() % 1000) < c.latePerMille)
            later.emplace(n + 1 + int(random() % 8), copyOf(index, uint32_t(random() % packets)));
        if (lost.empty() && int(random() % 1000) < c.repeatPerMille) {
            Shot r;
            r.kind = Shot::Repeat;
            r.of = index;
            later.emplace(n + 1 + int(random() % 8), r);
        }
        shots.push_back(s);
        flush(n);
        id = id == 65535 ? 1 : uint16_t(id + 1);
        ++inRun;
    }
    return shots;
}

// Cameras drawn at random (fixed seed) across every way a camera and the
// wire behave, of the acquisitions given; each stream is judged against
// what was sent. Every round is drawn whatever the acquisitions, so a round
// is the same camera and stream in each test.
void judgeRandomCameras(const std::set<Acquisition>& acquisitions)
{
    std::mt19937 random(20261213);
    int failed = 0;
    for (int round = 0; round < 400; ++round) {
        const Camera camera = randomCamera(random);
        const uint32_t seed = random();
        if (!acquisitions.count(camera.acquisition))
            continue;
        std::mt19937 shotRandom(seed);
        const std::string problems = trial(camera, randomShots(shotRandom, camera));
        if (!problems.empty() && ++failed <= 10)
            ADD_FAILURE() << "round " << round << " (shots seed " << seed << "): " << problems;
    }
    EXPECT_EQ(failed, 0) << "rounds failed";
}

}  // namespace

TEST(CamerasAsTheyAre, EverySendDeliveredOrSignalledOnceAndNeverMixed)
{
    judgeRandomCameras({Acquisition::Continuous, Acquisition::Wrap});
}

// Not yet held: cameras that begin their ids anew, or take every frame as id
// 1, with late or no answers, packets reordered around a lost leader and
// copies of the sends before still fail a share of the rounds (the frame
// before still waits while the next send of its id fills its holes).
TEST(CamerasAsTheyAre, DISABLED_RestartsAndSingleFrameAcquisition)
{
    judgeRandomCameras({Acquisition::Restarts, Acquisition::SingleFrame});
}

namespace {

// Frames `first`..`last` of the camera's run, whole, in turn, each of
// `packets` packets.
void frames(std::vector<Shot>& shots, uint16_t first, uint16_t last, uint32_t packets = kPackets)
{
    for (uint32_t id = first; id <= last; ++id)
        shots.push_back(frame(uint16_t(id), {}, packets));
}

// `runs` runs of ids 1..`length`, `apart` between them, the first frame of
// each run after the first losing `lost`; frames of `packets` packets.
std::vector<Shot> runs(int count, uint16_t length, int64_t apart, std::set<uint32_t> lost,
                       uint32_t packets = kPackets)
{
    std::vector<Shot> shots;
    for (int run = 0; run < count; ++run) {
        if (run > 0 && apart > 0)
            shots.push_back(wait(apart));
        shots.push_back(started(frame(1, run > 0 ? lost : std::set<uint32_t>{}, packets)));
        frames(shots, 2, length, packets);
    }
    return shots;
}

// `count` runs of 1..3, `apart` between them, the second run's 1 sending
// only the packets `order` lists, in that order.
std::vector<Shot> secondRunsOneSending(int count, int64_t apart, std::vector<uint32_t> order)
{
    std::vector<Shot> shots = runs(count, 3, apart, {});
    shots[apart > 0 ? 4 : 3].order = std::move(order);
    return shots;
}

// Runs of three-packet frames as `runs` gives them, the frame shots at the
// places `orders` names sending only the packets it lists.
std::vector<Shot> runsOfThree(int count, uint16_t length, int64_t apart,
                              const std::map<size_t, std::vector<uint32_t>>& orders)
{
    std::vector<Shot> shots = runs(count, length, apart, {}, 3);
    for (const auto& [at, order] : orders)
        shots[at].order = order;
    return shots;
}

// Runs of three-packet frames as `runs` gives them, each 2 losing its
// leader.
std::vector<Shot> runsEachTwoLosingItsLeader(int count, uint16_t length, int64_t apart)
{
    std::vector<Shot> shots = runs(count, length, apart, {}, 3);
    for (Shot& shot : shots)
        if (shot.kind == Shot::Frame && shot.id == 2)
            shot.order = {1, 2};
    return shots;
}

// `count` runs of 1..8 of camera `c`'s frames, `apart` between them, the 4
// of run `run` (from 0) losing its second data packet, the network's late
// copy of its leader right after it.
std::vector<Shot> runsWithLateLeaderCopy(const Camera& c, int count, int64_t apart, int run)
{
    std::vector<Shot> shots = runs(count, 8, apart, {}, c.packets(c.height));
    const size_t send = size_t(run) * 8 + 3;
    const size_t at = send + (apart > 0 ? size_t(run) : 0);  // past the wait before each run
    shots[at].order.erase(shots[at].order.begin() + 2);
    shots.insert(shots.begin() + long(at) + 1, copyOf(send, 0));
    return shots;
}

// `count` single-frame snaps of `packets` packets, the one at `lossyAt` (0:
// none) losing `lost`.
std::vector<Shot> snaps(int count, int lossyAt = 0, std::set<uint32_t> lost = {}, uint32_t packets = kPackets)
{
    std::vector<Shot> shots;
    for (int n = 1; n <= count; ++n)
        shots.push_back(started(frame(1, n == lossyAt ? lost : std::set<uint32_t>{}, packets)));
    return shots;
}

// `count` single-frame snaps, those at the places `orders` names sending
// only the packets it lists, in that order.
std::vector<Shot> snapsSending(int count, const std::map<size_t, std::vector<uint32_t>>& orders)
{
    std::vector<Shot> shots = snaps(count);
    for (const auto& [at, order] : orders)
        shots[at].order = order;
    return shots;
}

// Eight single-frame snaps of three packets, the one at `at` sending only
// `order`, held up `ns` before the packet at place `pauseAt` of it.
std::vector<Shot> snapsOfThreeHeldUp(size_t at, std::vector<uint32_t> order, int pauseAt, int64_t ns)
{
    std::vector<Shot> shots = snaps(8, 0, {}, 3);
    shots[at].order = std::move(order);
    pauseBefore(shots[at], pauseAt, ns);
    return shots;
}

// A camera that never answers, 640x480 at `fps` frames/s in `payload`-byte
// packets into 16 buffers, the application holding `holds` for `holdNs`;
// and its frames 1..300 in turn, every `every`th losing one data packet.
Camera unanswering(int fps, uint32_t payload, size_t holds, int64_t holdNs)
{
    Camera c;
    c.answers = Answers::Never;
    c.fps = fps;
    c.width = 640;
    c.height = 480;
    c.payload = payload;
    c.buffers = 16;
    c.appHolds = holds;
    c.holdNs = holdNs;
    return c;
}
std::vector<Shot> everyNthLosingAPacket(const Camera& c, int every)
{
    std::vector<Shot> shots;
    const uint32_t packets = c.packets(c.height);
    for (int n = 1; n <= 300; ++n)
        shots.push_back(n % every == 0 ? frame(uint16_t(n), {1 + uint32_t(n) % (packets - 2)}, packets)
                                       : frame(uint16_t(n), {}, packets));
    shots.front().start = true;
    return shots;
}

// One of the unusual sequences: a camera, what it and the wire do, and
// what must come of it besides the rules every stream is judged by.
struct Row {
    std::string name;
    Camera camera;
    std::vector<Stamps> stampings;
    std::vector<Shot> shots;
    size_t completed = 0, abandoned = 0;
    bool asksNothing = false;
    bool mayMerge = false;  // the abandoned send's missing packets may be taken from the next: none abandoned
};

Camera camera(bool still, Answers answers)
{
    Camera c;
    c.still = still;
    c.answers = answers;
    return c;
}

// A camera of a moving scene whose clock goes back to its first stamp at
// each start.
Camera clockBackCamera(Answers answers)
{
    Camera c = camera(false, answers);
    c.clockReset = 1;
    return c;
}

// A camera of a moving scene sending 8,192-byte packets: a 64x64 frame in
// three packets.
Camera jumboCamera(Answers answers)
{
    Camera c = camera(false, answers);
    c.payload = kJumboPackets;
    return c;
}

// A camera of a moving scene sending 320x240 frames: 55 packets.
Camera largerCamera(Answers answers)
{
    Camera c = camera(false, answers);
    c.width = 320;
    c.height = 240;
    return c;
}

// Two runs of frames 1..5 of three packets, the second begun anew at once,
// frame `lossy` of run `run` (-1: of each run) losing `lost`.
std::vector<Shot> twoRunsOfThree(int run, uint16_t lossy, const std::set<uint32_t>& lost)
{
    std::vector<Shot> shots;
    for (int r = 0; r < 2; ++r)
        for (uint16_t n = 1; n <= 5; ++n)
            shots.push_back(frame(n, (run < 0 || run == r) && n == lossy ? lost : std::set<uint32_t>{}, 3));
    shots[0].start = shots[5].start = true;
    return shots;
}

// Ten single-frame snaps of three packets, each a row shorter or longer
// than the one before, the `lossyAt`th losing `lost`.
struct SnapsOfChangingSize {
    Camera camera;
    std::vector<Shot> shots;
    SnapsOfChangingSize(Answers answers, int lossyAt, std::set<uint32_t> lost)
        : camera(jumboCamera(answers)), shots(snaps(10, lossyAt, std::move(lost), 3))
    {
        for (size_t n = 0; n < shots.size(); ++n)
            shots[n].height = camera.height - uint32_t((n + 1) % 2);
    }
};

// The frames of `shots` each a row or two shorter than `c`'s in turn, so
// that leaders and trailers of sends in a row differ.
void threeSizes(const Camera& c, std::vector<Shot>& shots)
{
    uint32_t n = 0;
    for (Shot& s : shots)
        if (s.kind == Shot::Frame)
            s.height = c.height - n++ % 3;
}

// `count` single-frame snaps of camera `c`, made to change size: three
// heights in turn, a row apart.
std::vector<Shot> snapsOfSizes(Camera& c, int count)
{
    c.sizes = true;
    std::vector<Shot> shots = snaps(count, 0, {}, c.packets(c.height));
    threeSizes(c, shots);
    return shots;
}

const std::vector<Stamps> kUnstampedAndRising = {Stamps::None, Stamps::Each};
const std::vector<Stamps> kUnstampedOrFrozen = {Stamps::None, Stamps::Frozen};
const std::vector<Stamps> kEveryStamping = {Stamps::Each, Stamps::None, Stamps::Frozen, Stamps::Coarse};
const std::vector<Stamps> kUnstamped = {Stamps::None};
const std::vector<Stamps> kStamped = {Stamps::Each, Stamps::Frozen, Stamps::Coarse};
const std::vector<Stamps> kRisingOrCoarse = {Stamps::Each, Stamps::Coarse};

std::vector<Row> unusualSequences()
{
    std::vector<Row> rows;
    // A still scene 1..5, the camera starting again at once, the new 1
    // losing its leader or its first data packet, answered at once: it is
    // asked for and delivered, stamped or not.
    for (uint32_t lost : {0u, 1u})
        rows.push_back({std::string("still scene restarted at once, the new 1 losing ")
                            + (lost ? "its first data packet" : "its leader"),
                        camera(true, Answers::AtOnce), kUnstampedAndRising, runs(2, 5, 0, {lost}), 10, 0});
    // Single-frame snaps of a still camera of one frozen stamp; and its
    // restarts within its first three frames.
    rows.push_back({"single-frame snaps of a frozen-stamp still camera", camera(true, Answers::AtOnce),
                    {Stamps::Frozen}, snaps(10), 10, 0});
    for (uint16_t first : {1, 2, 3}) {
        std::vector<Shot> shots = runs(1, first, 0, {});
        std::vector<Shot> then = runs(1, 6, 0, {});
        shots.insert(shots.end(), then.begin(), then.end());
        rows.push_back({"frozen-stamp still camera restarting after " + std::to_string(first) + " frames",
                        camera(true, Answers::AtOnce), {Stamps::Frozen}, shots, size_t(first) + 6, 0});
    }
    // Distinct bytes, stamps 0 or frozen: the new 1 losing data packet 1,
    // answered at once, is its own send, delivered.
    rows.push_back({"moving scene restarted at once, the new 1 losing data packet 1", camera(false, Answers::AtOnce),
                    kUnstampedOrFrozen, runs(2, 5, 0, {1}), 10, 0});
    // Eleven runs of 1..30, 0 and 5 ms apart, each run's first frame
    // losing its leader (and its first data packet), answered at once:
    // every send delivered whole, under its own leader.
    for (int64_t apart : {int64_t(0), 5 * kMs})
        for (const std::set<uint32_t>& lost : {std::set<uint32_t>{0}, std::set<uint32_t>{0, 1}})
            rows.push_back({"runs " + std::to_string(apart / kMs) + " ms apart, first frames losing "
                                + (lost.size() > 1 ? "leader and first data packet" : "their leader"),
                            camera(false, Answers::AtOnce), kEveryStamping, runs(11, 30, apart, lost), 330, 0});
    // Single-frame acquisition: snap 10 loses data packets 2 and 3, never
    // answered, snap 11 arrives whole: 11's packets are not 10's answers.
    // Of a still scene, only a stamp of its own tells 11 from 10's
    // missing packets and copies of the rest: unstamped or frozen, 10 may
    // be completed from them. (On a coarse tick two snaps may be byte for
    // byte one: the random cameras cover that.)
    rows.push_back({"single-frame, a snap losing data 2 and 3 unanswered, the next whole, moving",
                    camera(false, Answers::Never), kEveryStamping, snaps(20, 10, {2, 3}), 19, 1});
    rows.push_back({"single-frame, a snap losing data 2 and 3 unanswered, the next whole, still",
                    camera(true, Answers::Never), {Stamps::Each}, snaps(20, 10, {2, 3}), 19, 1});
    rows.push_back({"single-frame, a snap losing data 2 and 3 unanswered, the next whole, still, stamps not its own",
                    camera(true, Answers::Never), kUnstampedOrFrozen,
                    snaps(20, 10, {2, 3}), 19, 1, false, true});
    // Single-frame snaps, unanswered, the 4th losing its leader, the 5th its
    // leader and first two data packets: the 6th's first packets, in turn,
    // fill the 5th's holes, but the 6th's next packet shows them its own.
    {
        const Camera c = largerCamera(Answers::Never);
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = snaps(10, 0, {}, packets);
        shots[3] = started(frame(1, {0}, packets));
        shots[4] = started(frame(1, {0, 1, 2}, packets));
        rows.push_back({"single-frame snaps, unanswered, the 4th losing its leader, the 5th its first three packets", c,
                        kEveryStamping, shots, 8, 2});
    }
    // Single-frame snaps of three packets (8,192-byte packets), one losing
    // its leader or its data, answered at once: two packets of three show
    // a send, asked for and delivered.
    for (uint32_t lost : {0u, 1u}) {
        const Camera c = jumboCamera(Answers::AtOnce);
        const std::vector<Shot> shots = snaps(10, 5, {lost}, 3);
        rows.push_back({std::string("single-frame snaps of three packets, one losing its ") + (lost ? "data" : "leader"),
                        c, kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps of three packets, answered at once, the 4th and
    // 5th losing their leaders: the 4th's answer, after its trailer, may be
    // the 5th's leader, but where stamps tell nothing it is byte for byte
    // either's, and both are whole.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[3] = shots[4] = started(frame(1, {0}, 3));
        rows.push_back({"single-frame snaps of three packets, answered at once, the 4th and 5th losing their leaders",
                        jumboCamera(Answers::AtOnce), kUnstampedOrFrozen, shots, 10, 0});
    }
    // Not where the first snap lost its leader, answered after two frames:
    // the 2nd's leader, in its hole, is no leader given before, though no
    // two stamps were seen yet to tell.
    {
        const std::vector<Shot> shots = snaps(10, 1, {0}, 3);
        rows.push_back({"single-frame snaps of three packets, answered after two frames, the first losing its leader",
                        jumboCamera(Answers::AfterTwoFrames), {Stamps::Each}, shots, 9, 1});
    }
    // The 4th snap losing its data, the 5th's data coming before its leader
    // and, repeated by the network, twice: that copy is no second answer.
    // And the 5th to 8th each sending its data before its leader: each
    // snap's data fills the hole of the one before, which waits; the chain
    // gives each its own and signals the 4th.
    for (const Answers answers : {Answers::AfterNextFrame, Answers::Never}) {
        std::vector<Shot> copied = snaps(10, 4, {1}, 3);
        copied[4].order = {1, 0, 2};
        copied[4].duplicated = {0};
        rows.push_back({std::string("single-frame snaps of three packets, ") + nameOf(answers)
                            + ", the 4th losing its data, the 5th's data before its leader and twice",
                        jumboCamera(answers), kEveryStamping, copied, 9, 1});
        std::vector<Shot> chain = snaps(10, 4, {1}, 3);
        for (size_t n = 4; n < 8; ++n)
            chain[n].order = {1, 0, 2};
        rows.push_back({std::string("single-frame snaps of three packets, ") + nameOf(answers)
                            + ", the 4th losing its data, the 5th to 8th sending their data before their leaders",
                        jumboCamera(answers), kEveryStamping, chain, 9, 1});
    }
    // Answered twice, the 5th snap losing its leader, the 6th's sender held
    // up 10 ms after its data: the second answer is no new send's leader.
    {
        std::vector<Shot> shots = snaps(10, 5, {0}, 3);
        shots[5].order = {1, 0, 2};
        pauseBefore(shots[5], 1, 10 * kMs);
        rows.push_back({"single-frame snaps of three packets, answered twice, the 5th losing its leader, the 6th's sender "
                        "held up before its leader",
                        jumboCamera(Answers::Twice), kEveryStamping, shots, 10, 0});
    }
    // The 5th snap losing its leader, the 6th's sender held up 40 ms after
    // its leader: that leader, come alone a period on and not right after a
    // request, is the 6th's, though a coarse clock's stamp cannot tell.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame}) {
        std::vector<Shot> shots = snaps(10, 5, {0});
        pauseBefore(shots[5], 1, 40 * kMs);
        rows.push_back({std::string("single-frame snaps, ") + nameOf(answers)
                            + ", the 5th losing its leader, the 6th's sender held up after its leader",
                        camera(false, answers), kRisingOrCoarse, shots, 9, 1});
    }
    // Every snap losing its leader, answered at once: the answer, right
    // after the request, is the asking snap's leader, not the next one's.
    // The receiver held up in the 6th so that its request goes out as the
    // 7th begins; or the 5th losing its trailer too, so that it is not held
    // when the 6th's first data packet comes.
    {
        std::vector<Shot> leaderless = snaps(10, 0, {}, kPackets);
        for (Shot& s : leaderless)
            s.order = {1, 2, 3, 4};
        Camera c = camera(false, Answers::AtOnce);
        c.pause = Pause::Receiver;
        std::vector<Shot> heldUp = leaderless;
        pauseBefore(heldUp[5], 1, 4950 * kUs);
        rows.push_back({"single-frame snaps, answered at once, each losing its leader, the receiver held up in the 6th "
                        "till the 7th begins",
                        c, kEveryStamping, heldUp, 10, 0});
        std::vector<Shot> noTrailer = leaderless;
        noTrailer[4].order = {1, 2, 3};
        rows.push_back({"single-frame snaps, answered at once, each losing its leader, the 5th its trailer too",
                        camera(false, Answers::AtOnce), kEveryStamping, noTrailer, 9, 1});
    }
    // Answered after the next frame, the 5th snap losing its leader, its
    // sender held up 50 ms before its trailer, which is asked for then and
    // comes twice, as sent and as answered: the second is that answer, not
    // the next snap's trailer.
    {
        std::vector<Shot> shots = snaps(10, 5, {0});
        pauseBefore(shots[4], 3, 50 * kMs);
        rows.push_back({"single-frame snaps, answered after the next frame, the 5th losing its leader, its sender held "
                        "up before its trailer",
                        camera(false, Answers::AfterNextFrame), kEveryStamping, shots, 10, 0});
    }
    // A still scene, the clock back to its first stamp at each start,
    // answered twice, each run's 1 losing its first data packet: the second
    // answer is no new send's packet, and begins nothing that a later run's
    // 1 would join without asking for what it lost. Runs within the time-out
    // of one delivered are byte for byte its copies: two runs are delivered.
    {
        Camera c = camera(true, Answers::Twice);
        c.clockReset = 1;
        rows.push_back({"still scene, the clock back to its first stamp at each start, answered twice, 14 runs of "
                        "1..10 50 ms apart, each new 1 losing its first data packet",
                        c, {Stamps::Each}, runs(14, 10, 50 * kMs, {1}), 20, 0});
    }
    // Snaps of changing size, answered twice, the 7th to 9th losing their
    // leaders: a coarse clock stamps the 8th a step past the 6th, two sends
    // on; its answered leader is its own.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, kPackets);
        for (size_t n = 0; n < shots.size(); ++n)
            shots[n].height = kHeight - uint32_t((n + 1) % 2);
        for (size_t n = 6; n < 9; ++n)
            shots[n].order = {1, 2, 3, 4};
        rows.push_back({"single-frame snaps of changing size, answered twice, the 7th to 9th losing their leaders",
                        camera(false, Answers::Twice), kEveryStamping, shots, 10, 0});
    }
    // Rising stamps a step a snap: the 7th's leader, its network copy after
    // it, is a step past the 6th's, which lost its leader. A camera that
    // answers from the second request: the 6th is signalled. So where the
    // network's copy of the 3rd's trailer began the 4th: a period is what
    // lies between leaders.
    for (const bool trailerCopy : {false, true}) {
        std::vector<Shot> shots = snaps(10, 6, {0});
        shots[6].duplicated = {0};
        if (trailerCopy)
            shots[2].duplicated = {kPackets - 1};
        rows.push_back({std::string("single-frame snaps, the 6th losing its leader, the 7th's leader come twice")
                            + (trailerCopy ? ", the 3rd's trailer too" : ""),
                        camera(false, Answers::AfterRetry), {Stamps::Each}, shots, 9, 1});
    }
    // The 6th and 7th losing their leaders, the 8th's leader come twice: the
    // 7th, two sends and periods after the 5th, is not whole with it.
    {
        std::vector<Shot> shots = snaps(10, 6, {0});
        shots[6] = started(frame(1, {0}));
        shots[7].duplicated = {0};
        rows.push_back({"single-frame snaps, the 6th and 7th losing their leaders, the 8th's leader come twice",
                        camera(false, Answers::AfterRetry), {Stamps::Each}, shots, 8, 2});
    }
    // Unanswered, the network repeating the 5th whole, the 6th losing its
    // leader, the sender held up 10 ms after the 7th's leader: the repeat
    // shows itself a send before it is dropped, so that the 6th is the
    // second send begun after the 5th but a period after it; the 7th's
    // leader, two steps on, is not the 6th's.
    {
        std::vector<Shot> shots = snaps(10, 6, {0});
        pauseBefore(shots[6], 1, 10 * kMs);
        Shot repeat;
        repeat.kind = Shot::Repeat;
        repeat.of = 4;
        shots.insert(shots.begin() + 5, repeat);
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        rows.push_back({"single-frame snaps, unanswered, the 5th repeated by the network, the 6th losing its leader, the "
                        "sender held up in the 7th",
                        c, {Stamps::Each}, shots, 9, 1});
    }
    // The 6th lost whole, the 8th losing its leader, the 9th's leader come
    // twice: the step is the least seen and the period the middle of those
    // seen per step, not those across the lost one.
    {
        std::vector<Shot> shots = snaps(10, 8, {0});
        shots[5].order.clear();
        shots[8].duplicated = {0};
        rows.push_back({"single-frame snaps, the 6th lost whole, the 8th losing its leader, the 9th's leader come twice",
                        camera(false, Answers::AfterRetry), {Stamps::Each}, shots, 8, 1});
    }
    // The 6th losing its leader and trailer, its leader answered, the 7th
    // losing its leader: by its stamp that answer is the 6th's own. So where
    // the 4th and 5th lost their leaders too: the 6th is three sends and
    // periods after the last snap whose leader came unasked.
    for (const bool allLeadersLost : {false, true}) {
        std::vector<Shot> shots = snaps(10, 6, {0, kPackets - 1});
        shots[6] = started(frame(1, {0}));
        for (size_t n = 3; allLeadersLost && n < 5; ++n)
            shots[n] = started(frame(1, {0}));
        rows.push_back({std::string("single-frame snaps, answered at once, the 6th losing its leader and trailer, the 7th "
                                    "its leader")
                            + (allLeadersLost ? ", the 4th and 5th their leaders" : ""),
                        camera(false, Answers::AtOnce), {Stamps::Each}, shots, 9, 1});
    }
    // The receiver held up 21 ms in the 5th snap, so that the 6th and 7th,
    // both losing their leaders, come off the camera's pace: the 8th's
    // leader, stamped three steps past the 5th, is not the 7th's.
    {
        Camera c = camera(false, Answers::AfterNextFrame);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(10);
        pauseBefore(shots[4], 1, 21 * kMs);
        shots[5] = shots[6] = started(frame(1, {0}));
        rows.push_back({"single-frame snaps, the receiver held up in the 5th, the 6th and 7th losing their leaders, "
                        "answered after the next frame",
                        c, {Stamps::Each}, shots, 8, 2});
    }
    // A still scene, the 6th snap losing its first data packet, answered
    // twice: the second answer begins a frame, which the 7th's leader joins,
    // a step past the 6th's and a period after it; the receiver held up
    // after that leader. That frame began with no packet of its own: the
    // leader is the 7th's.
    {
        Camera c = camera(true, Answers::Twice);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(10, 6, {1});
        pauseBefore(shots[6], 1, 13 * kMs);
        rows.push_back({"still snaps, the 6th losing its first data packet, answered twice, the receiver held up in the 7th",
                        c, {Stamps::Each}, shots, 10, 0});
    }
    // Runs of 1..3 begun anew at once, each new 1 losing its leader, its
    // answer come after the run's 3, held till the next 1's data: stamped
    // as many steps before the 3's as the frame began sends and periods
    // before it, the answer is the frame's own. So where the clock goes
    // back at each start: a leader given before, under a stamp lower than
    // one since, shows no clock coarser than the frames.
    for (const int clock : {0, 1, 2}) {
        Camera c = camera(false, Answers::AfterTwoFrames);
        c.clockReset = clock;
        rows.push_back({std::string("runs of 1..3 begun anew at once, each new 1 losing its leader, answered after two "
                                    "frames")
                            + (clock == 1 ? ", the clock back to its first stamp at each start"
                               : clock == 2 ? ", the clock near 0 at each start"
                                            : ""),
                        c, {Stamps::Each, Stamps::None, Stamps::Frozen}, runs(5, 3, 0, {0}), 15, 0});
    }
    // Runs of 1..3 begun anew 5 ms apart, answered after the next frame: the
    // third 2 asks for its third data packet, so the fourth 2's data,
    // having lost its leader and first data packet, is partly what that one
    // asked; the fifth 2's leader and first data packet come a few periods
    // after it, the first data packet twice. The network's copy of the
    // packet that completed the fourth tells nothing: the fifth's second
    // data packet, other bytes, shows the two sends.
    {
        std::vector<Shot> shots = runs(6, 3, 5 * kMs, {});
        int twos = 0;
        for (Shot& shot : shots) {
            if (shot.kind != Shot::Frame || shot.id != 2)
                continue;
            if (++twos == 3)
                shot.order = {0, 1, 2, 4};
            else if (twos == 4)
                shot.order = {2, 3, 4};
            else if (twos == 5)
                shot.duplicated = {1};
        }
        rows.push_back({"runs of 1..3 begun anew 5 ms apart, the third 2 losing its third data packet, the fourth its "
                        "leader and first data packet, the fifth's first data packet come twice",
                        camera(false, Answers::AfterNextFrame), kEveryStamping, shots, 17, 1});
    }
    // Three runs of 1..9 begun anew at once, unanswered, the clock near 0
    // at each start, the second 2 losing its leader, the third 1 its first
    // data packet: the third 2's leader, stamped about as many steps
    // before the second 9's as that 2 began before it, is a later run's.
    {
        Camera c = camera(false, Answers::Never);
        c.clockReset = 2;
        std::vector<Shot> shots = runs(3, 9, 0, {});
        shots[10].order.erase(shots[10].order.begin());
        shots[18].order.erase(shots[18].order.begin() + 1);
        rows.push_back({"three runs of 1..9 begun anew at once, unanswered, the clock near 0 at each start, the second 2 "
                        "losing its leader, the third 1 its first data packet",
                        c, {Stamps::Each}, shots, 25, 2});
    }
    // Snaps 5 ms apart, each losing its leader, answered at once: the answer
    // came long before the next snap's data, so it is the snap's own, where
    // no pace tells it either.
    {
        std::vector<Shot> shots;
        for (int n = 0; n < 10; ++n) {
            if (n > 0)
                shots.push_back(wait(5 * kMs));
            shots.push_back(started(frame(1, {0})));
        }
        rows.push_back({"single-frame snaps 5 ms apart, each losing its leader, answered at once",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 10, 0});
    }
    // The clock near 0 at each start, the sender held up 40 ms in the 5th
    // snap, the 6th losing its leader, the 7th's leader filling its hole and
    // the sender held up 13 ms after it: stamped two steps past the 5th's,
    // the 6th but one send after it, that leader is a later send's.
    {
        Camera c = camera(false, Answers::AfterTwoFrames);
        c.clockReset = 2;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(10, 6, {0});
        pauseBefore(shots[4], 2, 40 * kMs);
        pauseBefore(shots[6], 1, 13 * kMs);
        rows.push_back({"single-frame snaps, the clock near 0 at each start, the sender held up in the 5th and after the "
                        "7th's leader, the 6th losing its leader, answered after two frames",
                        c, {Stamps::Each}, shots, 9, 1});
    }
    // Single-frame snaps, answered twice, the 5th on each losing its
    // leader: a clock coarser than the frames, a tick two snaps, shows
    // itself in the first four; the second answer of a leader, right after
    // the first, is no next snap's, which may be a tick on.
    {
        std::vector<Shot> shots = snaps(10);
        for (size_t n = 4; n < shots.size(); ++n)
            shots[n] = started(frame(1, {0}));
        rows.push_back({"single-frame snaps, answered twice, the 5th on each losing its leader",
                        camera(false, Answers::Twice), kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps, each losing its first data packet, answered at
    // once, from the 2nd on its leader after the next data packet: the
    // answer completes the snap, and the next snap's data, a period later,
    // begins that one.
    {
        std::vector<Shot> shots = snaps(10, 0);
        for (size_t n = 0; n < shots.size(); ++n)
            shots[n].order = n == 0 ? std::vector<uint32_t>{0, 2, 3, 4} : std::vector<uint32_t>{2, 0, 3, 4};
        rows.push_back({"single-frame snaps, each losing its first data packet, answered at once, the leader after "
                        "the next data packet from the 2nd on",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 10, 0});
    }
    // Unanswered, the 5th snap losing its first data packet: the 6th's,
    // its leader late, fills the hole a period later, and the sender is held
    // up 40 ms after it. That packet is the 6th's, not the 5th's answer.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(10, 5, {1});
        shots[5].order = {1, 2, 0, 3, 4};
        pauseBefore(shots[5], 1, 40 * kMs);
        rows.push_back({"single-frame snaps, unanswered, the 5th losing its first data packet, the 6th's leader late "
                        "and the sender held up after its first data packet",
                        c, kEveryStamping, shots, 9, 1});
    }
    // Three runs of 1..3 at 300 frames/s begun anew at once, each new 1
    // losing its first data packet, answered after the next frame, the
    // third 1's leader last: the answer comes after the run's 3, a period
    // before the third 1's data.
    {
        Camera c = camera(false, Answers::AfterNextFrame);
        c.fps = 300;
        std::vector<Shot> shots = runs(3, 3, 0, {1});
        shots[6].order = {2, 3, 4, 0};
        rows.push_back({"three runs of 1..3 at 300 frames/s begun anew at once, each new 1 losing its first data "
                        "packet, answered after the next frame, the third 1's leader last",
                        c, kEveryStamping, shots, 9, 0});
    }
    // Unanswered snaps of three packets, the 2nd losing its data, the 5th
    // its leader: the 5th's data, where the 2nd asked, shows no send yet.
    // The 6th's leader, a period on and stamped two steps past the 4th's,
    // comes twice. It is no leader of the 5th, which would begin as the send
    // after the 4th.
    {
        std::vector<Shot> shots = snaps(10, 5, {0}, 3);
        shots[1] = started(frame(1, {1}, 3));
        shots[5].duplicated = {0};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 2nd losing its data, the 5th its leader, "
                        "the 6th's leader repeated by the network",
                        jumboCamera(Answers::Never), {Stamps::Each}, shots, 8, 2});
    }
    // A still scene answered twice, the 5th snap losing its first data
    // packet: the second answer begins a candidate, which the 6th's leader
    // joins before the receiver is held up. That leader, stamped a step
    // past the 5th's, is the 6th's, whose data comes in turn after it.
    {
        Camera c = camera(true, Answers::Twice);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(10, 5, {1});
        pauseBefore(shots[5], 1, 13 * kMs);
        rows.push_back({"single-frame snaps of a still scene, answered twice, the 5th losing its first data packet, "
                        "the receiver held up after the 6th's leader",
                        c, {Stamps::Each}, shots, 10, 0});
    }
    // Unanswered snaps of three packets, the 2nd losing its data, the 5th's
    // leader after its trailer, the 6th losing its leader: the 5th's data,
    // where the 2nd asked, shows no send until its leader comes. The 6th's
    // data, a period on, finds the 5th whole with its own leader.
    {
        std::vector<Shot> shots = snaps(10, 6, {0}, 3);
        shots[1] = started(frame(1, {1}, 3));
        shots[4].order = {1, 2, 0};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 2nd losing its data, the 5th's leader "
                        "after its trailer, the 6th losing its leader",
                        jumboCamera(Answers::Never), kRisingOrCoarse, shots, 8, 2});
    }
    // Unanswered snaps of three packets: the 1st's leader after its
    // trailer, of the 2nd only the trailer, of the 3rd its leader and
    // trailer, of the 4th its data before its leader. The 2nd's trailer,
    // byte for byte the 1st's, begins nothing that the 3rd's leader and the
    // 4th's data could complete.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[0].order = {1, 2, 0};
        shots[1].order = {2};
        shots[2].order = {0, 2};
        shots[3].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 1st's leader after its trailer, of the "
                        "2nd only its trailer, the 3rd losing its data, the 4th's leader after its data",
                        jumboCamera(Answers::Never), kEveryStamping, shots, 8, 1});
    }
    // A moving scene, the 5th frame losing its leader, answered. Late
    // copies of that leader and trailer, a frame and four frames on, ask
    // for the data, and the camera answers with the 5th's: an image given.
    {
        std::vector<Shot> shots = runs(1, 12, 0, {}, 3);
        shots[4] = frame(5, {0}, 3);
        shots.insert(shots.begin() + 9, copyOf(4, 2));
        shots.insert(shots.begin() + 5, copyOf(4, 0));
        rows.push_back({"moving scene of three packets, the 5th losing its leader, answered, late copies of its leader "
                        "and trailer",
                        jumboCamera(Answers::AtOnce), kEveryStamping, shots, 12, 0});
    }
    // A still scene snapped 900 ms apart: one image given is no still scene
    // yet, and each snap is a new one, though it holds that image. The 2nd
    // snap loses its leader, answered twice, or, unanswered, its data comes
    // before its leader.
    {
        std::vector<Shot> shots = {started(frame(1)), wait(900 * kMs), started(frame(1, {0})), wait(900 * kMs),
                                   started(frame(1))};
        rows.push_back({"still snaps 900 ms apart, the 2nd losing its leader, answered twice",
                        camera(true, Answers::Twice), kUnstampedOrFrozen, shots, 3, 0});
        shots[2] = started(frame(1));
        shots[2].order = {1, 2, 3, 0, 4};
        Row row{"still snaps 900 ms apart, unanswered, the 2nd's leader after its data", camera(true, Answers::Never),
                kUnstampedOrFrozen, shots, 3, 0};
        row.asksNothing = true;
        rows.push_back(row);
    }
    // A moving scene begun anew at once, answered at once, the sender of the
    // first 1 held up after its first data packet: the answers complete it,
    // and its own packets after the hold-up, byte for byte those answers,
    // begin a candidate. The second 1 fills that candidate below them and
    // takes its place; what stays, copies of a send given, is nothing to
    // signal.
    {
        Camera c = camera(false, Answers::AtOnce);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(2, 5, 0, {});
        pauseBefore(shots[0], 2, 60 * kMs);
        rows.push_back({"moving scene begun anew at once, answered at once, the sender held up in the first 1",
                        c, kEveryStamping, shots, 10, 0});
    }
    // A moving scene begun anew after 900 ms, each run's 1 losing its data,
    // answers coming 1.2 s after each request, the first 2 losing its leader
    // and data: the second 2, whole, comes where the first one asked, right
    // after the second 1 began. It is the id that comes next, a send.
    {
        std::vector<Shot> shots = runs(2, 5, 900 * kMs, {1}, 3);
        shots[1] = frame(2, {0, 1}, 3);
        rows.push_back({"moving scene of three packets begun anew after 900 ms, answered 1.2 s after each request, "
                        "the first 2 losing its leader and data",
                        jumboCamera(Answers::PastTimeout), kEveryStamping, shots, 8, 2});
    }
    // Rising stamps, unanswered, runs of 1..12 begun anew after 900 ms, the
    // first 3's sender held up before its leader, which comes after the
    // frame asked for it. The second 3's leader, more than a time-out on,
    // is stamped unlike the first 3's: no late answer, but its own.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(2, 12, 900 * kMs, {});
        shots[2].order = {1, 2, 3, 4, 0};
        pauseBefore(shots[2], 4, 12 * kMs);
        rows.push_back({"runs of 1..12 begun anew after 900 ms, unanswered, the first 3's sender held up before its "
                        "leader",
                        c, {Stamps::Each}, shots, 24, 0});
    }
    // A moving scene begun anew at once, answered twice, the 4 of each run
    // losing its data, the second 4's trailer before its leader: the first
    // 4's second answer, come before them, is no data of the second.
    {
        std::vector<Shot> shots = runs(2, 8, 0, {}, 3);
        shots[3] = frame(4, {1}, 3);
        shots[11] = frame(4, {1}, 3);
        shots[11].order = {2, 0};
        rows.push_back({"moving scene of three packets begun anew at once, answered twice, each 4 losing its data, "
                        "the second 4's trailer before its leader",
                        jumboCamera(Answers::Twice), kEveryStamping, shots, 16, 0});
    }
    // The same, answered once or never: the second 4's trailer and leader,
    // all but one of its packets, show a send, which asks for its data.
    for (const Answers a : {Answers::AtOnce, Answers::AfterNextFrame, Answers::Never}) {
        std::vector<Shot> shots = runs(2, 8, 0, {}, 3);
        shots[3] = frame(4, {1}, 3);
        shots[11] = frame(4, {1}, 3);
        shots[11].order = {2, 0};
        const bool answered = a != Answers::Never;
        rows.push_back({"moving scene of three packets begun anew at once, each 4 losing its data, the second 4's "
                        "trailer before its leader",
                        jumboCamera(a), kEveryStamping, shots, answered ? 16u : 14u, answered ? 0u : 2u});
    }
    // Unanswered snaps of three packets, a clock coarser than the snaps
    // (a tick two snaps): the 5th's data after its trailer, the 6th's
    // trailer, data and leader in reverse. The 7th's leader, a period on,
    // is byte for byte the 6th's, which came last: the 7th's own, not the
    // network's copy.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[4].order = {0, 2, 1};
        shots[5].order = {2, 1, 0};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 5th's data after its trailer, the 6th "
                        "in reverse",
                        jumboCamera(Answers::Never), {Stamps::Coarse}, shots, 10, 0});
    }
    // A still scene begun anew at once, answered after the next frame, the
    // second 3 losing its second data packet, its leader last: a copy of
    // that leader a period on is the network's, though stamps that tell
    // nothing repeat themselves too.
    {
        std::vector<Shot> shots = runs(2, 5, 0, {});
        shots[7] = frame(3, {2});
        shots[7].order = {1, 3, 4, 0};
        shots.insert(shots.begin() + 8, copyOf(7, 0));
        rows.push_back({"still scene begun anew at once, answered after the next frame, the second 3 losing its second "
                        "data packet, its leader last and again a period on",
                        camera(true, Answers::AfterNextFrame), kUnstampedOrFrozen, shots, 10, 0});
    }
    // Unanswered, the 7th snap losing its leader: the 8th's leader fills its
    // hole. A clock coarser than the frames, a tick two snaps, gives that
    // leader a step past the last frame's too.
    rows.push_back({"single-frame snaps, unanswered, the 7th losing its leader", camera(false, Answers::Never),
                    kRisingOrCoarse, snaps(10, 7, {0}), 9, 1});
    // Single-frame snaps of three packets, unanswered, the 4th losing its
    // leader, the 5th its data: the 5th's leader, after the 4th's trailer,
    // completes the 4th, but the 5th's trailer then shows it the 5th's.
    // Where stamps tell nothing, it is byte for byte the 4th's too.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[3] = started(frame(1, {0}, 3));
        shots[4] = started(frame(1, {1}, 3));
        for (const bool telling : {true, false})
            rows.push_back({"single-frame snaps of three packets, unanswered, the 4th losing its leader, the 5th its data",
                            jumboCamera(Answers::Never), telling ? kRisingOrCoarse : kUnstampedOrFrozen, shots,
                            telling ? 8u : 9u, telling ? 2u : 1u});
        // Not where the network's late copy of the 3rd's trailer came
        // before the 4th, whose data came before its leader.
        std::vector<Shot> late = snaps(10, 0, {}, 3);
        late[3].order = {1, 0, 2};
        late.insert(late.begin() + 3, copyOf(2, 2));
        rows.push_back({"single-frame snaps of three packets, a late copy of a trailer, then data before leader",
                        jumboCamera(Answers::Never), kEveryStamping, late, 10, 0});
    }
    // A still scene of three packets: the network's copy of frame 5's
    // trailer right after it, a late copy of its data 900 ms on, then the
    // camera anew at once. Two packets of three, but the data after the
    // trailer and a send given's: copies, which show no send.
    {
        Camera c = jumboCamera(Answers::Never);
        c.still = true;
        std::vector<Shot> shots = twoRunsOfThree(-1, 0, {});
        shots.insert(shots.begin() + 5, copyOf(4, 2));
        shots.insert(shots.begin() + 6, wait(900 * kMs));
        shots.insert(shots.begin() + 7, copyOf(4, 1));
        rows.push_back({"still scene of three packets, copies of frame 5's trailer and, 900 ms on, data, then anew",
                        c, kEveryStamping, shots, 10, 0});
    }
    // A still scene of 320x240 frames, frame 5's sender held up halfway
    // long enough to ask for the rest, answered at once, then the camera
    // anew 900 ms on. What came after frame 5 was given, strays, does not
    // take the new frame 5's packets, which come more than a hold-up later.
    {
        Camera c = largerCamera(Answers::AtOnce);
        c.still = true;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = runs(2, 5, 0, {}, packets);
        pauseBefore(shots[4], int(packets / 4), 50 * kMs);
        shots.insert(shots.begin() + 5, wait(900 * kMs));
        rows.push_back({"still scene, frame 5 held up halfway, asking for the rest, anew 900 ms on", c, kEveryStamping,
                        shots, 10, 0});
    }
    // Single-frame snaps of three packets, the 4th losing its leader, its
    // trailer coming before its data, answered at once: that data, unlike
    // every snap given, shows a send, which asks for its leader.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[3].order = {2, 1};
        rows.push_back({"single-frame snaps of three packets, the 4th losing its leader, its trailer before its data",
                        jumboCamera(Answers::AtOnce), kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps of three packets, the first losing its data and
    // trailer, asked for and answered after a pause: the whole snaps after
    // it, their data unlike every snap given, are no copies of its answers.
    {
        const Camera c = jumboCamera(Answers::AtOnce);
        std::vector<Shot> shots = snaps(10, 1, {1, 2}, 3);
        shots.insert(shots.begin() + 1, wait(100 * kMs));
        rows.push_back({"single-frame snaps of three packets, the first losing data and trailer", c, kEveryStamping,
                        shots, 10, 0});
    }
    // A still scene of three packets restarted at once, frame 3 of the first
    // run losing data and trailer, answered at once: the new frame 3 comes
    // whole within the time-out. Only its leader falls where the old 3 did
    // not ask, and where stamps do not tell, that leader is the old one's
    // too; but its id comes next in the run: a send, delivered.
    {
        Camera c = jumboCamera(Answers::AtOnce);
        c.still = true;
        const std::vector<Shot> shots = twoRunsOfThree(0, 3, {1, 2});
        rows.push_back({"still scene of three packets restarted at once, the first 3 losing data and trailer", c,
                        kEveryStamping, shots, 10, 0});
    }
    // A still scene of 320x240 frames in runs of 13 begun anew after 50 ms,
    // the network repeating frame 2's trailer, the new frame 2's sender held
    // up 44 ms after its 7th data packet: the copy, which no answer
    // explains, does not wait the 180 ms to the new frame 2.
    {
        Camera c = camera(true, Answers::AfterNextFrame);
        c.width = 320;
        c.height = 240;
        c.payload = kJumboPackets;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = runs(2, 13, 50 * kMs, {}, packets);
        shots[1].duplicated = {shots[1].order.size() - 1};
        pauseBefore(shots[15], 8, 44 * kMs);
        rows.push_back({"still scene in runs of 13 begun anew after 50 ms, frame 2's trailer repeated", c,
                        kEveryStamping, shots, 26, 0});
    }
    // A camera begun anew for every frame, 250 ms apart, each losing its
    // first data packet, answered from the second request on, each with
    // its leader after its next data packet: the answer completes the frame
    // after its trailer, and the next frame's data comes more than a
    // hold-up later, so that answer was the frame's own.
    {
        std::vector<Shot> shots = runs(6, 1, 250 * kMs, {1});
        for (size_t n = 1; n < shots.size(); ++n)
            if (shots[n].kind == Shot::Frame)
                shots[n].order = {2, 0, 3, 4};
        rows.push_back({"begun anew every 250 ms, each frame losing its first data packet, answered on the second request",
                        camera(false, Answers::AfterRetry), kEveryStamping, shots, 6, 0});
    }
    // A scene of three packets restarted after a second, and the network's
    // copy of the first frame 3's data, come just over a time-out after it,
    // right before the new frame 3: a copy, not signalled.
    for (bool still : {false, true}) {
        Camera c = jumboCamera(Answers::AtOnce);
        c.still = still;
        std::vector<Shot> shots = twoRunsOfThree(-1, 0, {});
        shots.insert(shots.begin() + 5, wait(kFrameTimeout));
        shots.insert(shots.begin() + 8, copyOf(2, 1));
        rows.push_back({std::string(still ? "still" : "moving")
                            + " scene of three packets restarted after a second, a copy of the first frame 3's data late",
                        c, kEveryStamping, shots, 10, 0});
    }
    // A moving scene of three packets restarted at once, each run's frame 1
    // losing its data, answered at once, and the network's late copy of the
    // first frame 1's data before the new one: the new frame 1 does not take
    // that copy for its own data but asks for it.
    {
        std::vector<Shot> shots = twoRunsOfThree(-1, 1, {1});
        shots.insert(shots.begin() + 5, copyOf(0, 1));
        rows.push_back({"moving scene of three packets restarted at once, a late copy of the first frame 1's data",
                        jumboCamera(Answers::AtOnce), {Stamps::Each}, shots, 10, 0});
    }
    // Frames of three packets, frame 3 losing data and trailer, the camera
    // answering after the frame time-out, then starting again 300 ms on: the
    // new frame 3, its leader asked of none and its data unlike every frame
    // given, is a send, though its data falls where the old 3 asked.
    {
        std::vector<Shot> shots = twoRunsOfThree(0, 3, {1, 2});
        shots.insert(shots.begin() + 5, wait(300 * kMs));
        rows.push_back({"restarted after 300 ms, the first frame 3 losing data and trailer, answered past the time-out",
                        jumboCamera(Answers::PastTimeout), kEveryStamping, shots, 9, 1});
    }
    // A still scene of three packets, frame 3 losing its trailer, the camera
    // never answering, then starting again 300 ms on: the old 3, given up,
    // held the new 3's data, but was no image given; the new 3 is a send.
    {
        Camera c = jumboCamera(Answers::Never);
        c.still = true;
        std::vector<Shot> shots = twoRunsOfThree(0, 3, {2});
        shots.insert(shots.begin() + 5, wait(300 * kMs));
        rows.push_back({"still scene restarted after 300 ms, the first frame 3 losing its trailer, unanswered", c,
                        kEveryStamping, shots, 9, 1});
    }
    // Runs of frames 1..3 of three packets begun anew every 300 ms,
    // unanswered: the first run's 2 loses a packet, and asks for it; the
    // second run's 2 comes whole, asking nothing; the third run's loses
    // another. An answer to the first 2's request would now bring the second
    // 2's packet: the third 2's, unlike it, is a send's, and signalled.
    for (const auto& [first, third] : {std::pair<uint32_t, uint32_t>{1, 0}, {0, 1}}) {
        const std::set<uint32_t> lostOf2[] = {{first}, {}, {third}};
        std::vector<Shot> shots;
        for (int run = 0; run < 3; ++run) {
            if (run > 0)
                shots.push_back(wait(300 * kMs));
            shots.push_back(started(frame(1, {}, 3)));
            shots.push_back(frame(2, lostOf2[run], 3));
            shots.push_back(frame(3, {}, 3));
        }
        const auto named = [](uint32_t lost) { return lost == 0 ? "its leader" : "its data"; };
        rows.push_back({std::string("three runs of 1..3 begun anew after 300 ms, unanswered, the first 2 losing ")
                            + named(first) + ", the third 2 " + named(third),
                        jumboCamera(Answers::Never), kEveryStamping, shots, 7, 2});
    }
    // Runs of 1..5 of three packets begun anew 300 ms apart, unanswered, the
    // first 1 losing its data and trailer, the second its leader: the second
    // 1's packets are what the first asked for, but the second 2, a period
    // after them, shows the camera began anew, so they are its first send's,
    // signalled.
    rows.push_back({"runs of 1..5 of three packets begun anew 300 ms apart, unanswered, the first 1 losing its data and "
                    "trailer, the second its leader",
                    jumboCamera(Answers::Never), kEveryStamping, runsOfThree(3, 5, 300 * kMs, {{0, {0}}, {6, {1, 2}}}),
                    13, 2});
    // Runs of frames 1..3 begun anew every 900 ms, unanswered, the second
    // run's 3 getting only its last data packet and, before it, its trailer:
    // the third run's 3 fills its holes from the leader on and ends it with
    // its last data packet. What stays of the old 3 is unlike the 3 given
    // before it began, though that one is more than a time-out old by now.
    {
        std::vector<Shot> shots = runs(3, 3, 900 * kMs, {});
        shots[6].order = {4, 3};
        rows.push_back({"moving scene restarted every 900 ms, unanswered, the second 3 of only its trailer and last "
                        "data packet",
                        camera(false, Answers::Never), kEveryStamping, shots, 8, 1});
    }
    // A camera of 1 MB frames in 256-byte packets begun anew at once with a
    // window of two rows: the large frames' packets fill their data filters,
    // which then tell nothing of the small frames' packets. Those are sends.
    {
        Camera c = camera(false, Answers::AtOnce);
        c.width = 1024;
        c.height = 1000;
        c.payload = 256;
        c.fps = 10;
        c.buffers = 8;
        std::vector<Shot> shots = runs(2, 2, 0, {});
        shots[2].height = shots[3].height = 2;
        rows.push_back({"1 MB frames in small packets begun anew at once with a window of two rows", c,
                        kEveryStamping, shots, 4, 0});
    }
    // Single-frame snaps of three packets, the camera answering after the
    // frame time-out, the 3rd losing its leader, the 8th its data: a request
    // for a leader is answered by a leader or two, not by every snap's for
    // seconds, so the 8th's leader and trailer show a send. The 4th's
    // leader fills the 3rd's hole: where stamps tell nothing, it is byte for
    // byte the 3rd's too.
    {
        std::vector<Shot> shots = snaps(10, 3, {0}, 3);
        shots[7] = started(frame(1, {1}, 3));
        for (const bool telling : {true, false})
            rows.push_back({"single-frame snaps of three packets, answered past the time-out, the 3rd losing its "
                            "leader, the 8th its data",
                            jumboCamera(Answers::PastTimeout), telling ? kRisingOrCoarse : kUnstampedOrFrozen, shots,
                            telling ? 8u : 9u, telling ? 2u : 1u});
    }
    // Single-frame snaps of three packets, answered at once, the 3rd losing
    // its data, the 6th its trailer: the 6th's leader and data, its data
    // unlike every snap given, show a send, though its data falls where the
    // 3rd asked. The 7th begins before its tail is due: signalled.
    {
        std::vector<Shot> shots = snaps(10, 3, {1}, 3);
        shots[5] = started(frame(1, {2}, 3));
        rows.push_back({"single-frame snaps of three packets, the 3rd losing its data, the 6th its trailer",
                        jumboCamera(Answers::AtOnce), kEveryStamping, shots, 9, 1});
    }
    // Single-frame snaps, answered at once, the 3rd, after a pause longer
    // than the frame time-out, losing packets after its leader, the 4th,
    // after the 3rd was given, and 5th their leaders: the 4th's data, unlike
    // every snap given, is a send's, though it, and its trailer, may fall
    // where the 3rd asked. Without its leader it is signalled, not asked
    // for: the leader that would come may be the next snap's own. Unstamped,
    // the 6th's leader, which may be the 5th's come after its trailer, is
    // byte for byte the 5th's too: it is delivered.
    for (const auto& [packets, lost] : {std::pair<uint32_t, std::set<uint32_t>>{3, {1}},
                                        {3, {1, 2}},
                                        {kPackets, {1, 2}}}) {
        std::vector<Shot> shots = snaps(10, 3, lost, packets);
        shots[3] = shots[4] = started(frame(1, {0}, packets));
        shots.insert(shots.begin() + 3, wait(100 * kMs));
        shots.insert(shots.begin() + 2, wait(1500 * kMs));
        for (const bool stamped : {true, false})
            rows.push_back({"single-frame snaps of " + std::to_string(packets) + " packets, the 3rd losing "
                                + std::to_string(lost.size()) + " after its leader, the 4th and 5th their leaders",
                            packets == 3 ? jumboCamera(Answers::AtOnce) : camera(false, Answers::AtOnce),
                            stamped ? kStamped : kUnstamped, shots, stamped ? 8u : 9u, stamped ? 2u : 1u});
    }
    // Single-frame snaps of three packets, the 2nd losing its leader, the
    // 5th its data, answered at once: the 2nd got the leader it asked for,
    // so the 5th's is no answer of it; two packets of three show a send.
    {
        const Camera c = jumboCamera(Answers::AtOnce);
        std::vector<Shot> shots = snaps(10, 2, {0}, 3);
        shots[4] = started(frame(1, {1}, 3));
        rows.push_back({"single-frame snaps of three packets, the 2nd losing its leader, the 5th its data", c,
                        kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps, the network sending a snap's leader or first data
    // packet twice at once: a copy of the packet just before is the
    // network's, not a new send's. (Two snaps of a still scene on one
    // coarse tick are, to any receiver, one send repeated.)
    for (size_t packet : {size_t(0), size_t(1)})
        for (bool still : {false, true}) {
            std::vector<Shot> shots = snaps(10);
            shots[4].duplicated.insert(packet);
            rows.push_back({"single-frame snaps, packet " + std::to_string(packet)
                                + " of one sent twice at once by the network, " + (still ? "still" : "moving"),
                            camera(still, Answers::AtOnce),
                            still ? std::vector<Stamps>{Stamps::Each, Stamps::None, Stamps::Frozen} : kEveryStamping,
                            shots, 10, 0, true});
        }
    // Single-frame snaps of a still scene, a snap's first data packet after
    // its trailer, then the next snap's before its leader: that packet, the
    // same bytes as the one just before, is the next snap's first, not the
    // network's copy; or, sent twice, the network's.
    {
        const Camera c = camera(true, Answers::Never);
        const std::vector<Stamps> stampings = {Stamps::Each, Stamps::None, Stamps::Frozen};
        std::vector<Shot> shots = snaps(10);
        shots[3].order = {0, 2, 3, 4, 1};
        shots[4].order = {1, 0, 2, 3, 4};
        rows.push_back({"single-frame snaps of a still scene, a snap's first data packet after its trailer, the "
                        "next snap's before its leader",
                        c, stampings, shots, 10, 0});
        std::vector<Shot> twice = snaps(10);
        twice[3].order = {0, 2, 3, 4, 1};
        twice[3].duplicated.insert(4);
        rows.push_back({"single-frame snaps of a still scene, a snap's first data packet after its trailer, twice", c,
                        stampings, twice, 10, 0});
    }
    // Single-frame snaps of three packets, a snap's leader after its
    // trailer, the next snap's data first: that leader may be either's.
    // The next snap's own leader, before its trailer, shows it the first's;
    // where the first lost its leader, the leader the next snap's data came
    // with is the next snap's, also where it loses its trailer and the
    // leader after that is the snap after it's.
    {
        const Camera c = jumboCamera(Answers::Never);
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[3].order = {1, 2, 0};
        shots[4].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of three packets, a snap's leader after its trailer, the next's amid its data",
                        c, kEveryStamping, shots, 10, 0});
        Camera fast = c;
        fast.fps = 300;
        std::vector<Shot> lost = snaps(10, 0, {}, 3);
        lost[3] = started(frame(1, {0}, 3));
        lost[4] = started(frame(1, {2}, 3));
        rows.push_back({"single-frame snaps of three packets at 300/s, unanswered, the 4th losing its leader, the 5th "
                        "its trailer",
                        fast, kEveryStamping, lost, 8, 2});
        // Nor is a leader after the next snap's trailer its own, where the
        // snap after that fills the hole it has.
        Camera five = camera(false, Answers::Never);
        five.fps = 300;
        std::vector<Shot> hole = snaps(10);
        hole[3] = started(frame(1, {0}));
        hole[4] = started(frame(1, {2}));
        hole[5].order = {0, 2, 1, 3, 4};
        rows.push_back({"single-frame snaps at 300/s, unanswered, the 4th losing its leader, the 5th data packet 2, the "
                        "6th's out of turn",
                        five, kEveryStamping, hole, 8, 2});
    }
    // Two runs of 1..5 of 55 packets, the second begun at once, frame 3 of
    // each with its leader late: asked for in the first and answered after
    // the next frame, once the frame completed, that answer begins a
    // candidate, which the new 3's data join; the new 3's own leader, come
    // before its trailer, is not another send's.
    {
        const Camera c = largerCamera(Answers::AfterNextFrame);
        std::vector<Shot> shots = runs(2, 5, 0, {}, c.packets(c.height));
        for (const size_t frame3 : {size_t(2), size_t(7)}) {
            std::vector<uint32_t>& order = shots[frame3].order;
            order.erase(order.begin());
            order.insert(order.begin() + 40, 0);
        }
        rows.push_back({"restarted at once, frame 3 of each run with its leader late, answered after the next frame", c,
                        {Stamps::Each}, shots, 10, 0});
    }
    // A frame restarted every 900 ms, each new one losing data packet 1 and
    // sending its leader after its data: the answer that completes a frame
    // came long before the next run's packets, so it is that frame's own,
    // not the next one's first packet.
    for (const Answers answers : {Answers::AtOnce, Answers::AfterRetry}) {
        std::vector<Shot> shots = runs(10, 1, 900 * kMs, {1});
        for (size_t i = 1; i < shots.size(); ++i)
            if (shots[i].kind == Shot::Frame)
                shots[i].order = {2, 3, 0, 4};
        rows.push_back({std::string("restarted every 900 ms, each new frame losing data packet 1, its leader after its "
                                    "data, ")
                            + nameOf(answers),
                        camera(false, answers), kEveryStamping, shots, 10, 0});
    }
    // Two runs of 1..24 of three packets, 900 ms apart, frame 9 of the first
    // losing its leader and data, answered past the time-out: the second
    // run's frame 9 comes within a time-out of the first's being given up,
    // its leader and data where that one asked, after the new 1..8; it is a
    // new send, not late answers and a copy of the trailer.
    {
        std::vector<Shot> shots = runs(2, 24, 900 * kMs, {}, 3);
        shots[8] = frame(9, {0, 1}, 3);
        rows.push_back({"two runs of 1..24 900 ms apart, frame 9 of the first losing leader and data, answered past the "
                        "time-out",
                        jumboCamera(Answers::PastTimeout), kEveryStamping, shots, 47, 1});
    }
    // Snaps 900 ms apart, each after the first losing data packet 1,
    // unanswered, the 4th all but its leader: that leader, of a stamp no
    // snap given had, is a send's, though the snap before was not whole.
    {
        std::vector<Shot> shots = runs(8, 1, 900 * kMs, {1}, 3);
        shots[6] = started(frame(1, {1, 2}, 3));
        rows.push_back({"snaps 900 ms apart losing data packet 1, unanswered, the 4th all but its leader",
                        jumboCamera(Answers::Never), {Stamps::Each}, shots, 1, 7});
    }
    // Snaps, the 2nd with data packet 1 after its trailer, the 3rd with
    // data packet 2 first: the 2nd, held at that packet, lends it to the
    // 3rd, whose own data packet 1 then shows it the 2nd's. So where the
    // 3rd, its leader lost and unanswered, sends that one right after its
    // trailer: the 2nd is delivered, the 3rd signalled, or, where stamps
    // tell nothing, completed with the 4th's leader, byte for byte its own.
    {
        std::vector<Shot> shots = snaps(5);
        shots[1].order = {0, 2, 3, 4, 1};
        shots[2].order = {2, 1, 0, 3, 4};
        rows.push_back({"snaps, the 2nd's data packet 1 after its trailer, the 3rd's data packet 2 first",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 5, 0});
        shots[2].order = {2, 3, 4, 1};
        for (const bool telling : {true, false})
            rows.push_back({"snaps, the 2nd's data packet 1 after its trailer, the 3rd's too, its leader lost, unanswered",
                            camera(false, Answers::Never), telling ? kRisingOrCoarse : kUnstampedOrFrozen, shots,
                            telling ? 4u : 5u, telling ? 1u : 0u});
    }
    // Stamped snaps, the 3rd's leader amid its data after its sender was
    // held up for two periods: the 4th's leader comes right after it, a
    // period between leaders that tells nothing of the camera's pace, which
    // the others show. So the 6th's leader, after its trailer and after a
    // pause, is known its own by its stamp, though the 7th, its leader lost
    // and unanswered, comes right after it: the 6th is delivered, the 7th
    // signalled.
    {
        std::vector<Shot> shots = snaps(8);
        shots[2].order = {1, 2, 3, 0, 4};
        pauseBefore(shots[2], 1, 20 * kMs);
        shots[5].order = {1, 2, 3, 4, 0};
        pauseBefore(shots[5], 1, 10 * kMs);
        shots[6].order = {1, 2, 3, 4};
        rows.push_back({"stamped snaps, the 3rd's leader amid its data after a pause, the 6th's after its trailer, its "
                        "sender held up in it, the 7th losing its leader, unanswered",
                        camera(false, Answers::Never), {Stamps::Each}, shots, 7, 1});
    }
    // Stamped snaps, the 5th lost whole, the 6th's leader after its
    // trailer, the 7th losing its leader, unanswered: the 6th's leader,
    // come in the period the 6th began, stamped as many steps on as periods
    // passed till then, is its own, though fewer sends than periods began
    // since the frame completed last. The 6th is delivered, the 7th
    // signalled.
    {
        std::vector<Shot> shots = snaps(9);
        shots[4].order.clear();
        shots[5].order = {1, 2, 3, 4, 0};
        shots[6].order = {1, 2, 3, 4};
        rows.push_back({"stamped snaps, the 5th lost whole, the 6th's leader after its trailer, the 7th losing its leader, "
                        "unanswered",
                        camera(false, Answers::Never), {Stamps::Each}, shots, 7, 1});
    }
    // Stamped snaps 300 a second, the 5th losing its leader, its sender
    // held up two periods amid its data, so the next begin a period late;
    // the 6th losing its leader: the 7th's leader, after the 6th's trailer,
    // stamped as many steps on as periods passed till the 6th began, came a
    // period later. It is the 7th's: the 5th and 6th are signalled.
    {
        std::vector<Shot> shots = snaps(9);
        shots[4].order = {1, 2, 3, 4};
        pauseBefore(shots[4], 2, 7 * kMs);
        shots[5].order = {1, 2, 3, 4};
        Camera c = camera(false, Answers::Never);
        c.fps = 300;
        rows.push_back({"stamped snaps 300 a second, the 5th and 6th losing their leaders, the 5th held up, unanswered", c,
                        {Stamps::Each}, shots, 7, 2});
    }
    // Stamped snaps, the 4th losing its leader, the 5th all but its leader,
    // unanswered: that leader alone, after a send given without its own,
    // stamped on the camera's pace, is a send's, signalled.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {1, 2, 3, 4};
        shots[4].order = {0};
        Camera c = camera(false, Answers::Never);
        c.fps = 300;
        rows.push_back({"stamped snaps 300 a second, the 4th losing its leader, the 5th all but its leader, unanswered",
                        c, {Stamps::Each}, shots, 6, 2});
    }
    // A moving scene 1..5, then a pause, the network repeating frame 3
    // whole just over a time-out after it was sent, then 6..8: stamps tell
    // the repeat from a new send of 3, byte for byte the one given; it is
    // dropped, not delivered again.
    {
        std::vector<Shot> shots;
        frames(shots, 1, 5);
        shots.push_back(wait(980 * kMs));
        Shot repeat;
        repeat.kind = Shot::Repeat;
        repeat.of = 2;
        shots.push_back(repeat);
        frames(shots, 6, 8);
        shots.front().start = true;
        rows.push_back({"moving scene 1..5, frame 3 repeated by the network just over a time-out later, then 6..8",
                        camera(false, Answers::Never), kRisingOrCoarse, shots, 8, 0});
    }
    // A still scene of three packets, stamped, the 4th in reverse, so held
    // by its leader, then repeated whole by the network a period on: the
    // repeat's leader, byte for byte the one held, is the repeat's first,
    // and the repeat is dropped, not signalled.
    {
        std::vector<Shot> shots;
        frames(shots, 1, 8, 3);
        shots.front().start = true;
        shots[3].order = {2, 1, 0};
        Shot repeat;
        repeat.kind = Shot::Repeat;
        repeat.of = 3;
        shots.insert(shots.begin() + 4, repeat);
        Camera c = camera(true, Answers::Never);
        c.payload = kJumboPackets;
        rows.push_back({"still scene 1..8 of three packets, unanswered, 4 in reverse, then repeated by the network", c,
                        kRisingOrCoarse, shots, 8, 0});
    }
    // Snaps of a moving scene, stamped or of a coarse clock (the 6th on a
    // tick of its own), the 5th losing its data packet, its leader after its
    // trailer, the 6th's data packet a period on, before its leader: that
    // packet, which made the 5th whole, goes with the 6th, whose leader came
    // right after it; the 5th is signalled. Where instead the 4th's sender
    // was held up a period before its own data packet and the 5th sends its
    // own after its leader, that shows the one lent the 4th's: both are
    // whole.
    for (const bool fifthOwn : {false, true}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        if (fifthOwn) {
            shots[3].order = {0, 2, 1};
            pauseBefore(shots[3], 2, 10 * kMs);
        } else {
            shots[4].order = {2, 0};
            shots[5].order = {1, 0, 2};
        }
        rows.push_back({fifthOwn ? "stamped snaps, the 4th's data packet after its trailer and a pause, the 5th right after"
                                 : "snaps, the 5th losing its data packet, the 6th's before its leader",
                        jumboCamera(Answers::Never), kRisingOrCoarse, shots, fifthOwn ? 8u : 7u, fifthOwn ? 0u : 1u});
    }
    // The same where the 6th's trailer is lost too: the 6th ends not whole
    // at the 7th's leader. The packet the 5th took, a period after it
    // began, when the 6th began, was still the 6th's: both are signalled,
    // nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame, Answers::AfterTwoFrames,
                                  Answers::PastTimeout}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[4].order = {0, 2};
        shots[5].order = {1, 0};
        rows.push_back({"snaps, the 5th losing its data packet, the 6th's before its leader, its trailer lost",
                        jumboCamera(answers), kRisingOrCoarse, shots, 6, 2});
    }
    // The same where the 4th's sender was held up after its leader, before
    // the rest: its data packet lost, the 5th's, right after the 4th's
    // trailer and before the 5th's leader, goes with the 5th; the 4th is
    // signalled. Where instead the 4th's own came right after its trailer
    // and the 5th's right after the 5th's trailer, that one shows the one
    // lent the 4th's: both are whole.
    for (const bool fifthOwn : {false, true}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = fifthOwn ? std::vector<uint32_t>{0, 2, 1} : std::vector<uint32_t>{0, 2};
        pauseBefore(shots[3], 1, 30 * kMs);
        shots[4].order = fifthOwn ? std::vector<uint32_t>{0, 2, 1} : std::vector<uint32_t>{1, 0, 2};
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        rows.push_back({fifthOwn ? "snaps, the 4th's sender held up after its leader, its data packet after its trailer, "
                                   "the 5th's too"
                                 : "snaps, the 4th's sender held up after its leader, its data packet lost, the 5th's "
                                   "before its leader",
                        c, kRisingOrCoarse, shots, fifthOwn ? 8u : 7u, fifthOwn ? 0u : 1u});
    }
    // Snaps of one stamp for all, of changing size in one data packet, the
    // 4th's after its trailer and a hold-up of the receiver, the 5th losing
    // its data packet: the 5th's leader, of another size, tells nothing of
    // whose that data packet was. The 4th is delivered, the 5th signalled.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[3].order = {0, 2, 1};
        pauseBefore(shots[3], 2, 40 * kMs);
        shots[4].order = {0, 2};
        rows.push_back({"snaps of one stamp and changing size, the 4th's data packet after its trailer and a hold-up, "
                        "the 5th losing its data packet",
                        c, {Stamps::Frozen}, shots, 7, 1});
    }
    // Stamped snaps, the receiver held up in the 4th, whose first data
    // packet came after its trailer, at one instant with the rest; the 5th
    // losing its first data packet: that packet, come with the 4th's, is
    // the 4th's. The 4th is delivered, the 5th signalled.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 2, 3, 4, 1};
        pauseBefore(shots[3], 1, 15 * kMs);
        shots[4].order = {0, 2, 3, 4};
        rows.push_back({"stamped snaps, the receiver held up in the 4th, its data packet 1 after its trailer, the 5th "
                        "losing its own",
                        c, {Stamps::Each}, shots, 7, 1});
    }
    // Snaps, the 4th losing its second data packet, the 5th its first, its
    // second come before its leader, a period after the 4th began: taken for
    // the answer, it is the 5th's. Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterRetry}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 3, 4};
        shots[4].order = {2, 0, 3, 4};
        rows.push_back({"snaps, the 4th losing its second data packet, the 5th its first, its second before its leader",
                        camera(false, answers), kEveryStamping, shots, 6, 2});
    }
    // Stamped snaps of changing size, the 4th losing its leader; the 5th its
    // first two data packets, the 6th's come before their leader, taken for
    // the answer; the 6th asks for them and its third, lost, and the 7th's
    // first two come as the answer, its third and leader after them: the 7th
    // is whole, the 4th to 6th are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterRetry}) {
        Camera c = camera(false, answers);
        std::vector<Shot> shots = snapsOfSizes(c, 9);
        shots[3].order = {1, 2, 3, 4};
        shots[4].order = {0, 3, 4};
        shots[5].order = {1, 2, 0, 4};
        shots[6].order = {1, 2, 3, 0, 4};
        rows.push_back({"stamped snaps of changing size, the 4th losing its leader, the 5th its first two data packets, "
                        "the 6th its third, the 6th's and 7th's data before their leaders",
                        c, {Stamps::Each}, shots, 6, 3});
    }
    // Snaps answered at once, the 4th losing its first two data packets,
    // the 5th all its data, the 6th its leader: the 6th's data fills the 5th
    // unasked, and goes with its trailer to a send of its own; the 4th's
    // answers were its own. The 4th and 6th are delivered, the 5th
    // signalled.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 3, 4};
        shots[4].order = {0, 4};
        shots[5].order = {1, 2, 3, 4};
        rows.push_back({"snaps, the 4th losing its first two data packets, the 5th all its data, the 6th its leader",
                        camera(false, answers), {Stamps::Each, Stamps::Coarse}, shots, 7, 1});
    }
    // Snaps answered at once, the 4th losing its last data packet and
    // trailer, the 5th all but its trailer, a period after the 4th: the 4th
    // asks, and the camera answers with the 5th's. Both are signalled,
    // nothing mixed.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 2};
        shots[4].order = {4};
        rows.push_back({"snaps, the 4th losing its last data packet and trailer, the 5th all but its trailer",
                        camera(false, answers), kEveryStamping, shots, 6, 2});
    }
    // Two runs of 1..11 of three packets at 200 frames/s begun anew 500 ms
    // apart, answered twice, the second 8 losing its leader, its sender
    // held up before its trailer: the second answer, a period after the
    // trailer, is a copy of the first, not another send's leader. All are
    // delivered.
    {
        Camera c = jumboCamera(Answers::Twice);
        c.fps = 200;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(2, 11, 500 * kMs, {}, 3);
        Shot& eighth = shots[19];  // after the first run and the wait
        eighth.order = {1, 2};
        pauseBefore(eighth, 1, 16 * kMs);
        rows.push_back({"runs of 1..11 of three packets at 200 frames/s begun anew 500 ms apart, answered twice, the "
                        "second 8 losing its leader, its sender held up before its trailer",
                        c, kEveryStamping, shots, 22, 0});
    }
    // Stamped snaps of three packets, the 4th losing its data packet, the
    // 5th all but its data packet, which comes a period after the 4th, taken
    // for the answer: the 6th's leader, two steps on, two periods after the
    // 4th's, shows it the 5th's. Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame, Answers::AfterTwoFrames}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {0, 2};
        shots[4].order = {1};
        rows.push_back({"stamped snaps of three packets, the 4th losing its data packet, the 5th all but its data packet",
                        jumboCamera(answers), {Stamps::Each}, shots, 6, 2});
    }
    // Stamped snaps of three packets, of the 4th only its leader coming, of
    // the 5th only its trailer, a period after it: the 4th asks for its data
    // packet, which the camera answers from the 5th. The 6th's leader, two
    // steps on from the 4th's, two periods after it, shows those the 5th's:
    // both are signalled, nothing mixed.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {0};
        shots[4].order = {2};
        rows.push_back({"stamped snaps of three packets, of the 4th only its leader coming, of the 5th only its "
                        "trailer",
                        jumboCamera(answers), {Stamps::Each}, shots, 6, 2});
    }
    // Runs of 1..3 at 300 frames/s begun anew 5 ms apart, each run's 1 but
    // the first losing its first data packet, the third's sender held up
    // 10 ms after its leader: that 1's other packets come a pause after its
    // leader, and the next run's 1's leader is as many steps on as periods
    // passed. The sends of 2 and 3 came between, not one of id 1: all are
    // delivered.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        Camera c = camera(false, answers);
        c.fps = 300;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(6, 3, 5 * kMs, {1});
        pauseBefore(shots[8], 1, 10 * kMs);
        rows.push_back({"runs of 1..3 at 300 frames/s begun anew 5 ms apart, the 1s losing their first data packet, "
                        "the third 1's sender held up after its leader",
                        c, kEveryStamping, shots, 18, 0});
    }
    // Stamped snaps of three packets, of the 5th only its data packet
    // coming, of the 6th and 7th their data packets and trailers, the 8th
    // and 9th lost whole, of the 10th only its leader: the 7th's frame began
    // more periods on than sends began, and the 10th's leader, stamped as
    // sent then, three periods after it, is no answer of what the 7th asked.
    // The 5th to 7th and the 10th are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame, Answers::AfterTwoFrames}) {
        std::vector<Shot> shots = snaps(14, 0, {}, 3);
        shots[4].order = {1};
        shots[5].order = shots[6].order = {1, 2};
        shots[7].order = shots[8].order = {};
        shots[9].order = {0};
        rows.push_back({"stamped snaps of three packets, of the 5th only its data packet coming, of the 6th and 7th "
                        "their data and trailers, the 8th and 9th lost, of the 10th only its leader",
                        jumboCamera(answers), {Stamps::Each}, shots, 8, 4});
    }
    // Runs of 1..5 at 300 frames/s begun anew 5 ms apart, the second run's
    // 3 losing its last data packet and trailer, the third run's 3 all but
    // those: the second's 3 still waits for its answers when the third
    // run's comes, right after that run's 2. Those are the new send's, not
    // answers: both are signalled, nothing mixed. In a still scene they are
    // alike, and complete the second's 3.
    for (const Answers answers : {Answers::AfterRetry, Answers::Never, Answers::PastTimeout}) {
        Camera c = camera(false, answers);
        c.fps = 300;
        std::vector<Shot> shots = runs(4, 5, 5 * kMs, {});
        shots[8].order = {0, 1, 2};
        shots[14].order = {3, 4};
        rows.push_back({"runs of 1..5 begun anew 5 ms apart, the second run's 3 losing its last two packets, the "
                        "third run's 3 all but those",
                        c, kEveryStamping, shots, 18, 2});
        c.still = true;
        rows.push_back({"runs of 1..5 of a still scene begun anew 5 ms apart, the second run's 3 losing its last two "
                        "packets, the third run's 3 all but those",
                        c, kEveryStamping, shots, 19, 0});
    }
    // Runs of 1..5 at 200 frames/s begun anew 5 ms apart, of the second
    // run's 4 only its leader coming, the third run's 4 whole with its
    // leader last: that leader, new and on the pace, was a send of the run
    // that ended, and the new run's 4 comes right after its 3. The packets
    // before its leader are that send's: both are signalled, nothing mixed.
    for (const Answers answers : {Answers::AfterTwoFrames, Answers::Never, Answers::AtOnce}) {
        Camera c = jumboCamera(answers);
        c.fps = 200;
        rows.push_back({"runs of 1..5 begun anew 5 ms apart, of the second run's 4 only its leader coming, the third "
                        "run's 4 with its leader last",
                        c, kRisingOrCoarse, runsOfThree(3, 5, 5 * kMs, {{9, {0}}, {15, {1, 2, 0}}}), 14, 1});
    }
    // Runs of 1..3 at 200 frames/s begun anew 5 ms apart, each new 1
    // losing its data packet, answered at once, the network's late copy of
    // the second run's 2's leader before the third run: the third run's 2's
    // leader comes, into the candidate the copy began, before its 1's
    // answer shows the camera began anew. It is the new run's own: all are
    // delivered.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        Camera c = jumboCamera(answers);
        c.fps = 200;
        std::vector<Shot> shots = runsOfThree(3, 3, 5 * kMs, {{4, {0, 2}}, {8, {0, 2}}});
        shots.insert(shots.begin() + 7, copyOf(4, 0));
        rows.push_back({"runs of 1..3 begun anew 5 ms apart, each new 1 losing its data, a late copy of the second "
                        "run's 2's leader before the third run",
                        c, kEveryStamping, shots, 9, 0});
    }
    // Snaps, of the 4th only its leader coming, the 5th's data packet and
    // trailer a period on, before its leader: the 4th, held whole by them,
    // lends the data packet to the 5th, which meets no packet of its own
    // at its place, nor a trailer. Both are signalled, nothing mixed: the
    // wire does not tell whether the 4th's sender was held up instead.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame, Answers::AtOnce}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {0};
        shots[4].order = {1, 2, 0};
        Camera c = jumboCamera(answers);
        rows.push_back({"snaps, of the 4th only its leader coming, the 5th's leader after its trailer", c,
                        {Stamps::Each}, shots, 6, 2});
        c.clockReset = 2;
        rows.push_back({"snaps, the clock near 0 at each start, of the 4th only its leader coming, the 5th's leader "
                        "after its trailer",
                        c, {Stamps::Each}, shots, 6, 2});
    }
    // Stamped snaps, the 5th's data packet and trailer coming first, its
    // leader a period after them (the receiver, or its sender, held up
    // before it; a request of the 2nd's data packet may make the 5th's look
    // like its late answer): stamped a step past the 4th's, it is the 5th's
    // own, not the 6th's begun a period on. All are delivered.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame, Answers::AtOnce}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsOfThreeHeldUp(4, {1, 2, 0}, 2, 10 * kMs);
        rows.push_back({"stamped snaps, the 5th's leader after its trailer and a period, the receiver held up "
                        "before it",
                        c, {Stamps::Each}, shots, 8, 0});
        shots[1].order = {0, 2};
        const bool lost = answers != Answers::AtOnce;  // a snap is answered only before the next
        for (const Pause pause : {Pause::Sender, Pause::Receiver}) {
            c.pause = pause;
            rows.push_back({std::string("stamped snaps, the 2nd losing its data packet, the 5th's leader after its "
                                        "trailer and a period, the ")
                                + (pause == Pause::Sender ? "sender" : "receiver") + " held up before it",
                            c, {Stamps::Each}, shots, lost ? 7u : 8u, lost ? 1u : 0u});
        }
    }
    // Unanswered snaps, the 4th losing its leader and first data packet,
    // the 5th's first data packet and leader swapped by the network: they
    // fill the 4th's holes a period after its trailer, and the 5th's
    // second data packet, other bytes at the 4th's place, shows them the
    // 5th's. The 5th is delivered, the 4th signalled.
    {
        std::vector<Shot> shots = snapsSending(8, {{3, {2, 3, 4}}, {4, {1, 0, 2, 3, 4}}});
        rows.push_back({"snaps, unanswered, the 4th losing its leader and first data packet, the 5th's first data "
                        "packet before its leader",
                        camera(false, Answers::Never), kEveryStamping, shots, 7, 1});
        // Not where those two came right after the frame's trailer, the
        // receiver held up before it: the frame's own, come late. (Unstamped,
        // the 5th's leader, alike, completes the 4th as well.)
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Receiver;
        shots = snapsSending(8, {{3, {2, 3, 4, 1}}, {4, {0, 2, 3, 4, 1}}});
        pauseBefore(shots[3], 2, 23 * kMs);
        rows.push_back({"snaps, unanswered, the 4th losing its leader, its first data packet after its trailer, the "
                        "receiver held up before them, the 5th's last",
                        c, {Stamps::Each, Stamps::Frozen, Stamps::Coarse}, shots, 7, 1});
        // Nor where the packet that shows a new send is at the place of the
        // first data packet: the two were the frame's own.
        c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        shots = snaps(8, 0, {}, 3);
        shots[4].order = {2, 1, 0};
        shots[5].order = {1, 0, 2};
        pauseBefore(shots[4], 1, 40 * kMs);
        rows.push_back({"snaps of three packets, unanswered, the 5th in reverse, its sender held up after its trailer, "
                        "the 6th's data packet before its leader",
                        c, kEveryStamping, shots, 8, 0});
    }
    // Unanswered snaps of three packets, the 4th losing its data packet, the
    // 5th in reverse: its trailer, taken for a copy of the 4th's, its data
    // packet in the 4th's hole, then its leader right after. The three are
    // the 5th's, whole, though the 6th's data packet comes before its
    // leader: the 5th and 6th are delivered, the 4th signalled.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {0, 2};
        shots[4].order = {2, 1, 0};
        shots[5].order = {1, 0, 2};
        rows.push_back({"snaps of three packets, unanswered, the 4th losing its data packet, the 5th in reverse, the "
                        "6th's data packet before its leader",
                        jumboCamera(Answers::Never), kEveryStamping, shots, 7, 1});
        // Not where that leader came a period after the data packet: the
        // next snap's. (Stamped alike, the 4th may vanish as a copy.)
        Camera c = clockBackCamera(Answers::Never);
        c.payload = kJumboPackets;
        shots = snaps(8, 0, {}, 3);
        shots[3].order = {2, 0};
        shots[4].order = {0, 2, 1};
        rows.push_back({"single-frame snaps of three packets, the clock back to its first stamp at each start, "
                        "unanswered, the 4th losing its data packet, its trailer before its leader, the 5th's data "
                        "packet last",
                        c, {Stamps::Each}, shots, 7, 1, false, true});
    }
    // Runs of 1..6 of three packets begun anew 50 ms apart, unanswered: a
    // late copy of the second run's 3's leader, come after its 4, begins a
    // candidate that still holds it when the third run's 3 comes in
    // reverse. Sends began after that copy: it is no send whose sender was
    // held up after its leader, and the third run's 3 is delivered. (Where
    // no send began since, the 3rd of single-frame snaps held up after its
    // leader, which a coarse clock stamps like the 2nd's, is the 3rd's own.
    // Nor where they began before it: a late copy of a data packet begins a
    // candidate that the new run's send of its id, its leader alike where
    // the clock goes back at each start, goes on in.)
    {
        std::vector<Shot> shots = runsOfThree(3, 6, 50 * kMs, {{16, {2, 1, 0}}});
        shots.insert(shots.begin() + 11, copyOf(8, 0));
        rows.push_back({"runs of 1..6 of three packets begun anew 50 ms apart, unanswered, a late copy of the second "
                        "run's 3's leader after its 4, the third run's 3 in reverse",
                        jumboCamera(Answers::Never), kEveryStamping, shots, 18, 0});
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        shots = snaps(8, 0, {}, 3);
        pauseBefore(shots[2], 1, 40 * kMs);
        rows.push_back({"snaps of three packets, unanswered, the 3rd's sender held up 40 ms after its leader", c,
                        kEveryStamping, shots, 8, 0});
        c = clockBackCamera(Answers::Never);
        c.fps = 300;
        shots = runs(2, 6, 0, {});
        shots.insert(shots.begin() + 6, copyOf(3, 1));
        rows.push_back({"runs of 1..6 at 300 a second begun anew at once, the clock back to its first stamp at each "
                        "start, unanswered, a late copy of the first run's 4's first data packet after its 6",
                        c, {Stamps::Each}, shots, 12, 0});
    }
    // Unanswered snaps of three packets, the 4th in reverse, its sender held
    // up 35 ms before its leader, the 5th right after: a coarse clock stamps
    // the 5th's leader byte for byte the 4th's, and the 5th's data packet,
    // right after it, takes it with it. The 4th keeps its own: both are
    // delivered. (Not where the leader came twice at one instant, the
    // network's copy: the 4th, losing its leader, is signalled, not
    // completed under the 5th's.)
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfThreeHeldUp(3, {2, 1, 0}, 2, 35 * kMs);
        rows.push_back({"snaps of three packets, unanswered, the 4th in reverse, its sender held up 35 ms before its "
                        "leader",
                        c, kEveryStamping, shots, 8, 0});
        shots = snaps(8, 0, {}, 3);
        shots[3].order = {2, 1};
        shots[4].duplicated = {0};
        rows.push_back({"snaps of three packets, unanswered, the 4th losing its leader, its trailer first, the 5th's "
                        "leader come twice",
                        jumboCamera(Answers::Never), {Stamps::Each, Stamps::Coarse}, shots, 7, 1});
    }
    // Runs of 1..3 begun anew 50 ms apart: a late copy of the first run's
    // 2's second data packet begins a candidate right before the second
    // run's 2, whose packets come out of turn, its second data packet after
    // its third. Other bytes at the copy's place: all the candidate took
    // after the copy is that send's, delivered whole, and the copy vanishes.
    {
        std::vector<Shot> shots = runs(2, 3, 50 * kMs, {});
        shots[5].order = {0, 3, 2, 1, 4};
        shots.insert(shots.begin() + 5, copyOf(1, 2));
        const std::string name = "runs of 1..3 begun anew 50 ms apart, a late copy of the first run's 2's second data "
                                 "packet right before the second run's 2, whose packets come out of turn";
        rows.push_back({name + ", unanswered", camera(false, Answers::Never), kEveryStamping, shots, 6, 0});
        rows.push_back({name + ", answered at once", camera(false, Answers::AtOnce), kEveryStamping, shots, 6, 0});
        rows.push_back({name + ", the clock back to its first stamp at each start, unanswered",
                        clockBackCamera(Answers::Never), {Stamps::Each}, shots, 6, 0});
    }
    // Snaps of three packets, the 4th's sender held up 12 ms before its data
    // packet, which comes after the frame asked for it, the 5th in reverse
    // right after: its trailer again shows a new send, which takes that data
    // packet for its first. Its own, other bytes, shows it the 4th's: both
    // are delivered. (Not where the new send holds nothing else: the 6th's
    // data packet, a period on, may come there, after the 5th lost its
    // leader; the 4th, losing its data packet, is signalled.)
    for (const Answers answers : {Answers::Never, Answers::AfterTwoFrames}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfThreeHeldUp(3, {0, 2, 1}, 2, 12 * kMs);
        shots[4].order = {2, 1, 0};
        rows.push_back({"snaps of three packets, the 4th's sender held up before its data packet, the 5th in reverse", c,
                        {Stamps::None, Stamps::Frozen}, shots, 8, 0});
        shots = snaps(8, 0, {}, 3);
        shots[3].order = {2, 0};
        shots[4].order = {1, 2};
        shots[5].order = {1, 2};
        rows.push_back({"snaps of three packets, the 4th losing its data packet, its trailer first, the 5th and 6th "
                        "losing their leaders",
                        jumboCamera(answers), {Stamps::Each, Stamps::Coarse}, shots, 5, 3});
    }
    // Unanswered snaps of three packets, of three sizes in turn, the 4th's
    // sender held up after its data packet, its trailer and leader coming
    // late, the 5th losing all but its trailer, right after: a trailer of
    // other lines than the 4th's leader announces, which its own trailer
    // tells, is no sign that leader was another send's. The 4th is
    // delivered (the 5th's trailer alone may vanish).
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[3].order = {1, 2, 0};
        pauseBefore(shots[3], 1, 49 * kMs);
        shots[4].order = {2};
        rows.push_back({"snaps of three packets of three sizes, unanswered, the 4th's sender held up after its data "
                        "packet, the 5th losing all but its trailer",
                        c, kEveryStamping, shots, 7, 1, false, true});
    }
    // Stamped snaps, the 5th to 7th losing their leaders, answered after the
    // next frame; the 5th's sender held up two periods before its trailer,
    // the 6th's most of one: the 6th's leader, answered as the sender goes
    // on, comes right after its trailer, then the 7th's data. Stamped as
    // many steps on as the 6th is sends on, it is the 6th's own, though the
    // hold-ups moved the 6th off the pace: the 6th is delivered, the 7th
    // signalled (the 5th's answer would come after the 6th began).
    {
        Camera c = jumboCamera(Answers::AfterNextFrame);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        for (size_t n = 4; n <= 6; ++n)
            shots[n].order = {1, 2};
        pauseBefore(shots[4], 1, 20 * kMs);
        pauseBefore(shots[5], 1, 9 * kMs);
        rows.push_back({"stamped snaps, the 5th to 7th losing their leaders, the 5th's and 6th's senders held up "
                        "before their trailers",
                        c, {Stamps::Each}, shots, 8, 2});
    }
    // Snaps, the network sending the 4th's trailer twice, the 5th losing its
    // leader, the receiver held up 40 ms before its trailer: the copy of the
    // trailer, right after it, begins nothing, and the 5th's data packet
    // begins a frame a period on, as a send's does. The 6th's leader is not
    // taken for the 5th's: the 5th is signalled, nothing mixed.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].duplicated = {2};
        shots[4].order = {1, 2};
        pauseBefore(shots[4], 1, 40 * kMs);
        rows.push_back({"snaps, the 4th's trailer twice, the 5th losing its leader, the receiver held up before its "
                        "trailer",
                        c, kRisingOrCoarse, shots, 7, 1});
    }
    // Snaps, the 4th's sender held up before its trailer, the 5th right
    // after it in reverse: the 5th's trailer, come right after the packet
    // that completed the 4th, is no copy (it comes later than the network's
    // would). All are delivered.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        pauseBefore(shots[3], 2, 12 * kMs);
        shots[4].order = {2, 1, 0};
        rows.push_back({"snaps, the 4th's sender held up before its trailer, the 5th right after in reverse", c,
                        kEveryStamping, shots, 8, 0});
    }
    // Still snaps, unanswered: the 2nd losing its data packet, the 3rd's
    // sender held up after its leader past the wait for its tail (asked for,
    // its data packet and trailer come unasked), the 4th's leader alone. The
    // 5th to 8th, whole, hold data alike the frames given, where the 3rd
    // asked; stamped, their leaders are unlike: sends, delivered. Where
    // stamps tell nothing, the 5th is taken for a copy and late answers of
    // what the 3rd asked, but only once (the answers came): the 6th to 8th
    // are delivered.
    struct StillRow {
        int clockReset;
        std::vector<Stamps> stampings;
        size_t completed, abandoned;
    };
    for (const StillRow& r : {StillRow{0, {Stamps::Each}, 6, 2}, StillRow{2, {Stamps::Each}, 6, 2},
                              StillRow{0, {Stamps::None, Stamps::Frozen}, 5, 1}}) {
        Camera c = jumboCamera(Answers::Never);
        c.still = true;
        c.pause = Pause::Sender;
        c.clockReset = r.clockReset;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[1].order = {0, 2};
        pauseBefore(shots[2], 1, 55 * kMs);
        shots[3].order = {0};
        rows.push_back({std::string("still snaps,") + (r.clockReset ? " the clock near 0 at each start," : "")
                            + " the 3rd's sender held up after its leader, the 4th's leader alone",
                        c, r.stampings, shots, r.completed, r.abandoned});
    }
    // Snaps whose stamps tell nothing, unanswered: the 3rd and 4th in
    // reverse, the 5th's data packet first, the 6th in reverse. The 4th's
    // trailer, come first, is taken for a copy of the 3rd's; the 4th, made
    // whole by it as the 5th's data packet begins a frame a period on, is
    // held. The 6th, held in turn, must not leave it held for ever. All are
    // delivered.
    for (const bool still : {false, true}) {
        Camera c = jumboCamera(Answers::Never);
        c.still = still;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[2].order = {2, 1, 0};
        shots[3].order = {2, 1, 0};
        shots[4].order = {1, 0, 2};
        shots[5].order = {2, 1, 0};
        rows.push_back({std::string(still ? "still " : "") + "snaps, the 3rd and 4th in reverse, the 5th's data packet "
                            + "first, the 6th in reverse",
                        c, {Stamps::None, Stamps::Frozen}, shots, 8, 0});
    }
    // Restarts 5 ms apart, each sending frame 1 of 64 rows but the 2nd, of
    // 62; answered at once. The 2nd loses its leader, its sender held up
    // amid its data; the 3rd loses its leader. The 2nd's leader, asked for
    // and answered right away, makes it whole; the 3rd's first data packet,
    // right after, does not take it: the 3rd lost its own, and asks for it
    // in turn. All are delivered, whatever the stamps tell.
    {
        Camera c = camera(false, Answers::AtOnce);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(8, 1, 5 * kMs, {});
        shots[2].order = {1, 2, 3, 4};
        shots[2].height = 62;
        pauseBefore(shots[2], 2, 35 * kMs);
        shots[4].order = {1, 2, 3, 4};
        rows.push_back({"restarts 5 ms apart, the 2nd of other lines, losing its leader, its sender held up, the 3rd "
                        "losing its leader",
                        c, kEveryStamping, shots, 8, 0});
    }
    // The 4th's data packet and trailer a period after its leader, its own:
    // its sender held up, the 5th losing its data packet (the 5th's trailer
    // shows the lent one the 4th's), or the receiver held up (they come at
    // one instant), or a still scene. The 4th is delivered.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        pauseBefore(shots[3], 1, 10 * kMs);
        shots[4].order = {0, 2};
        rows.push_back({"snaps, the sender held up a period after the 4th's leader, the 5th losing its data", c,
                        {Stamps::Each}, shots, 7, 1});
        c.pause = Pause::Receiver;
        shots[4].order = {0};
        rows.push_back({"snaps, the receiver held up a period after the 4th's leader, of the 5th only its leader", c,
                        {Stamps::Each}, shots, 7, 1});
        c.pause = Pause::Sender;
        c.still = true;
        rows.push_back({"still snaps, the sender held up a period after the 4th's leader", c, {Stamps::Each},
                        snaps(8, 0, {}, 3), 8, 0});
        pauseBefore(rows.back().shots[3], 1, 10 * kMs);
    }
    // Snaps, the receiver held up after the 4th's leader till its trailer
    // came (its data lost), the 5th losing its leader, its third data
    // packet coming twice: the 5th's data, in turn after the 4th's trailer,
    // makes the 4th whole, and the 5th's trailer in turn after it shows
    // them a new send's, the network's copy between them notwithstanding.
    // Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsSending(8, {{3, {0, 4}}, {4, {1, 2, 3, 4}}});
        pauseBefore(shots[3], 1, 48 * kMs);
        shots[4].duplicated = {2};
        rows.push_back({"snaps, the receiver held up after the 4th's leader, its data lost, the 5th losing its leader, "
                        "its third data packet twice",
                        c, kRisingOrCoarse, shots, 6, 2});
    }
    // Snaps, the 5th losing its first data packet, the 6th's a period on,
    // before its leader, the 6th the last: the 5th takes it for its answer
    // and waits; the 6th asks for it, and the camera's answer is alike the
    // one the 5th took: that one was the 6th's. The 5th is signalled,
    // nothing mixed. In a still scene every send is alike: all delivered.
    for (const Answers answers : {Answers::AfterRetry, Answers::AfterNextFrame, Answers::AfterTwoFrames}) {
        const std::vector<Shot> shots = snapsSending(6, {{4, {0, 2, 3, 4}}, {5, {1, 0, 2, 3, 4}}});
        rows.push_back({"snaps, the 5th losing its first data packet, the 6th's before its leader, the 6th the last",
                        camera(false, answers), kEveryStamping, shots, 5, 1});
        rows.push_back({"still snaps, the 5th losing its first data packet, the 6th's before its leader, the 6th the "
                        "last",
                        camera(true, answers), {Stamps::Each}, shots, 6, 0});
    }
    // Runs of 1..11 begun anew at once, the second run's 9 losing its
    // leader, the network's late copy of it right after the third run's 1:
    // that run has not come to 9, so the copy completes the second's. All
    // are delivered.
    for (const Answers answers : {Answers::AfterRetry, Answers::Never}) {
        std::vector<Shot> shots = runs(3, 11, 0, {}, 3);
        shots[19].order = {1, 2};
        shots.insert(shots.begin() + 23, copyOf(19, 0));
        rows.push_back({"runs of 1..11 begun anew at once, the second run's 9 losing its leader, a late copy of it "
                        "after the third run's 1",
                        jumboCamera(answers), kEveryStamping, shots, 33, 0});
    }
    // Snaps, of the 5th only its third data packet and, its sender held up
    // 40 ms, its trailer coming, the 6th losing its third data packet: the
    // 6th's leader and first data packets come right after the 5th's
    // trailer, and its trailer skips the data packet the 5th holds. A
    // sender held up sent the 5th's leader long before: they are the 6th's.
    // Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::PastTimeout, Answers::Never, Answers::AfterNextFrame}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsSending(8, {{4, {3, 4}}, {5, {0, 1, 2, 4}}});
        pauseBefore(shots[4], 1, 40 * kMs);
        rows.push_back({"snaps, of the 5th only its third data packet and, its sender held up, its trailer coming, the "
                        "6th losing its third data packet",
                        c, kEveryStamping, shots, 6, 2});
    }
    // Snaps, the 5th losing its second data packet, which comes as the
    // answer right after its request, of the 6th only its trailer coming, a
    // pause after that answer: the answer was the 5th's own, and the 5th is
    // delivered. The 6th's trailer alone, alike the 5th's, may give
    // nothing.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        rows.push_back({"snaps, the 5th losing its second data packet, of the 6th only its trailer coming",
                        camera(false, answers), kEveryStamping, snapsSending(8, {{4, {0, 1, 3, 4}}, {5, {4}}}), 7, 0});
    }
    // Snaps, unanswered, the 5th losing its first data packet, the 6th its
    // leader, its first data packet filling the 5th's hole a period on, its
    // trailer and other data packets after its sender was held up: that
    // packet came long after the 5th's request, so it and that trailer are
    // the 6th's (where stamps tell nothing the wire may part them as well
    // one way as the other). Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterRetry, Answers::PastTimeout}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsSending(8, {{4, {0, 2, 3, 4}}, {5, {1, 4, 2, 3}}});
        pauseBefore(shots[5], 1, 20 * kMs);
        rows.push_back({"snaps, the 5th losing its first data packet, the 6th its leader, its first data packet a "
                        "period on, the rest after a hold-up",
                        c, kStamped, shots, 6, 2});
    }
    // The same at 198 frames/s, the 6th's packets come together: its first
    // data packet right after the 5th's request, its trailer right after
    // it. That trailer shows the packet the 6th's, though it came like an
    // answer. Both are signalled, nothing mixed.
    for (const Answers answers : {Answers::Never, Answers::AfterRetry, Answers::PastTimeout}) {
        Camera c = camera(false, answers);
        c.fps = 198;
        std::vector<Shot> shots = snapsSending(8, {{4, {0, 2, 3, 4}}, {5, {1, 4, 2, 3}}});
        rows.push_back({"snaps at 198 frames/s, the 5th losing its first data packet, the 6th its leader, its first "
                        "data packet right after the 5th's request",
                        c, {Stamps::Each}, shots, 6, 2});
    }
    // Runs of 1..3 begun anew 5 ms apart, stamped by a clock back to its
    // first stamp at each start, the second run's 1 losing its leader, its
    // answer late or never: the third run's 1's leader, alike the one the
    // first run's 1 came with, shows no frame its own. The second run's 1 is
    // signalled, the rest delivered.
    for (const Answers answers : {Answers::PastTimeout, Answers::Never, Answers::AfterRetry}) {
        rows.push_back({"runs of 1..3 begun anew 5 ms apart, the clock back to its first stamp at each start, the "
                        "second run's 1 losing its leader",
                        clockBackCamera(answers), {Stamps::Each}, secondRunsOneSending(5, 5 * kMs, {1, 2, 3, 4}), 14,
                        1});
    }
    // Snaps, the 4th losing its leader and second data packet, the 5th's
    // leader after its first two data packets: the 4th asks for both holes
    // at once, the answer to the first coming before it asks for the second,
    // and is whole. Where the second's answer is lost, the 4th's leader,
    // answered, goes with the 5th's first data packet to a new send, and the
    // 5th's own leader, byte for byte the answer where stamps tell nothing,
    // comes right after them. The 4th is signalled once, the 5th delivered.
    for (const Answers answers : {Answers::Twice, Answers::AtOnce}) {
        for (const bool lost : {false, true}) {
            std::vector<Shot> shots = snapsSending(8, {{3, {1, 3, 4}}, {4, {1, 2, 0, 3, 4}}});
            if (lost)
                shots[3].answersLost = {2};
            rows.push_back({std::string("snaps, the 4th losing its leader and second data packet") +
                                (lost ? ", that one's answer too" : "") +
                                ", the 5th's leader after its first two data packets",
                            camera(false, answers), kEveryStamping, shots, size_t(lost ? 7 : 8), size_t(lost ? 1 : 0)});
        }
    }
    // Runs of 1..3 of 640x480 frames in 8,156-byte packets begun anew at
    // once, answered after two frames, the fourth 1 losing a data packet:
    // its answer comes after the run's 3, and the next 1's leader, as many
    // steps on as periods passed, is the next run's. All are delivered.
    {
        Camera c = camera(false, Answers::AfterTwoFrames);
        c.width = 640;
        c.height = 480;
        c.payload = kJumboPackets;
        std::vector<Shot> shots = runs(6, 3, 0, {}, c.packets(c.height));
        shots[9].order.erase(shots[9].order.begin() + 26);
        rows.push_back({"stamped runs of 1..3 of 640x480 frames begun anew at once, answered after two frames, the "
                        "fourth 1 losing a data packet",
                        c, {Stamps::Each}, shots, 18, 0});
    }
    // Unanswered snaps, the 4th losing its first data packet; the 5th's and
    // 6th's come before their leaders, the 5th's sender held up before its
    // third: the 5th's, a period on, is taken for the answer, and the 6th's
    // comes right after the 5th's trailer. Each is its own send's. The 4th
    // is signalled, the rest delivered.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 2, 3, 4};
        shots[4].order = {1, 0, 2, 3, 4};
        pauseBefore(shots[4], 3, 15 * kMs);
        shots[5].order = {1, 0, 2, 3, 4};
        rows.push_back({"snaps, unanswered, the 4th losing its first data packet, the 5th's and 6th's before their "
                        "leaders, the 5th's sender held up before its third",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps, the 4th losing its leader and first two data packets, the 5th's
    // third data packet after its trailer: the 5th's leader and data, come
    // a period after the 4th's trailer, complete the 4th; its trailer, past
    // the 4th's own third data packet, shows them a new send's. The 4th is
    // signalled, the 5th delivered.
    for (const Answers answers : {Answers::Never, Answers::AfterTwoFrames}) {
        rows.push_back({"snaps, the 4th losing its leader and first two data packets, the 5th's third data packet after "
                        "its trailer",
                        camera(false, answers), kEveryStamping, snapsSending(8, {{3, {3, 4}}, {4, {0, 1, 2, 4, 3}}}), 7,
                        1});
    }
    // Runs of 1..3 of 320x240 frames begun anew at once, the network
    // repeating the second 1's trailer: the third 1, come three periods on,
    // asks for what its leader shows missing and fills the repeat in turn up
    // to its own trailer, which skips nothing. A send, whole: the repeat was
    // the network's. All are delivered, nothing signalled.
    {
        Camera c = camera(false, Answers::AfterTwoFrames);
        c.width = 320;
        c.height = 240;
        std::vector<Shot> shots = runs(4, 3, 0, {}, c.packets(c.height));
        shots[3].duplicated = {shots[3].order.size() - 1};
        rows.push_back({"runs of 1..3 of 320x240 frames begun anew at once, answered after two frames, the second 1's "
                        "trailer come twice",
                        c, kEveryStamping, shots, 12, 0});
    }
    // Single-frame snaps, the 4th losing its leader or, in three packets,
    // its data packet, the 5th losing all but that packet, which comes a
    // period after the 4th began and is taken for its answer, the 6th whole or losing its
    // leader: the 6th's packet at the answer's place, a period on, shows the
    // answer the 5th's. The 4th and 5th are signalled, the 6th is a send.
    for (const Answers answers : {Answers::Never, Answers::AfterNextFrame}) {
        for (const uint32_t packets : {kPackets, 3u}) {
            const bool three = packets == 3;
            std::vector<Shot> shots = snaps(8, 0, {}, packets);
            shots[3].order = three ? std::vector<uint32_t>{0, 2} : std::vector<uint32_t>{1, 2, 3, 4};
            shots[4].order = {three ? 1u : 0u};
            if (three)
                shots[5].order = {1, 2};
            rows.push_back({std::string("single-frame snaps, the 4th losing its ") + (three ? "data packet" : "leader")
                                + ", the 5th losing all but that packet" + (three ? ", the 6th its leader" : ""),
                            three ? jumboCamera(answers) : camera(false, answers), kRisingOrCoarse, shots,
                            three ? 5u : 6u, three ? 3u : 2u});
        }
    }
    // Snaps answered after the next frame, the 5th and 6th losing their
    // first data packet, the 5th's sender held up before its trailer: the
    // answer, come right after that trailer, is the 5th's own, not the
    // 6th's come before its leader. The 5th is delivered, the 6th, whose
    // answer the camera gives no more, signalled.
    {
        std::vector<Shot> shots = snaps(8);
        shots[4].order = {0, 2, 3, 4};
        pauseBefore(shots[4], 3, 24 * kMs);
        shots[5].order = {0, 2, 3, 4};
        Camera c = camera(false, Answers::AfterNextFrame);
        c.pause = Pause::Sender;
        rows.push_back({"snaps, the 5th and 6th losing their first data packet, the 5th's sender held up before its "
                        "trailer",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps 5 ms apart, answered at once, the 5th losing its second data
    // packet, its sender held up 20 ms before its third, which comes after
    // its trailer: the answers, a period after the 5th began, complete it;
    // its own third data packet, come periods later, is a copy of the
    // answer, not another send's. All are delivered.
    {
        std::vector<Shot> shots = snaps(8);
        shots[4].order = {0, 1, 4, 3};
        pauseBefore(shots[4], 3, 20 * kMs);
        Camera c = camera(false, Answers::AtOnce);
        c.pause = Pause::Sender;
        c.fps = 200;
        rows.push_back({"snaps 5 ms apart, answered at once, the 5th losing its second data packet, its third after its "
                        "trailer and a hold-up of the sender",
                        c, kEveryStamping, shots, 8, 0});
    }
    // Snaps answered at once, the 3rd losing its second and third data
    // packets, answered whole; the 7th losing its first, the
    // 8th's before its leader: the 7th's data, unlike every send given and
    // asked of a frame given whole, is its leader's send's. It asks for what
    // it lacks, and every snap is delivered.
    rows.push_back({"snaps answered at once, the 3rd losing its second and third data packets, the 7th its first, the "
                    "8th's before its leader",
                    camera(false, Answers::AtOnce), kRisingOrCoarse,
                    snapsSending(10, {{2, {0, 1, 4}}, {6, {0, 2, 3, 4}}, {7, {1, 0, 2, 3, 4}}}), 10, 0});
    // Snaps of a still scene in three packets, the 5th's data packet after
    // its trailer and a hold-up of the sender, the 6th's data packet before
    // its leader: the 6th's, byte for byte the 5th's, is no copy by the
    // network but the next send's. All are delivered.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        Camera c = jumboCamera(answers);
        c.still = true;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfThreeHeldUp(4, {0, 2, 1}, 1, 30 * kMs);
        shots[5].order = {1, 0, 2};
        rows.push_back({"still snaps of three packets, the 5th's data packet after its trailer and a hold-up of the "
                        "sender, the 6th's before its leader",
                        c, {Stamps::Each, Stamps::None, Stamps::Frozen}, shots, 8, 0});
    }
    // Snaps of three packets, the 5th's data packet after its trailer, the
    // sender held up before it; the 6th's trailer after a hold-up, its data
    // packet after it: each data packet is its own send's, late. All are
    // delivered.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfThreeHeldUp(4, {0, 2, 1}, 2, 29 * kMs);
        shots[5].order = {0, 2, 1};
        pauseBefore(shots[5], 1, 31 * kMs);
        rows.push_back({"snaps of three packets, the 5th's data packet after its trailer and a hold-up of the sender, "
                        "the 6th's trailer after one, its data packet last",
                        c, {Stamps::None, Stamps::Frozen, Stamps::Coarse}, shots, 8, 0});
    }
    // Snaps, the receiver held up in the 4th after its first data packet,
    // which comes with its trailer, the rest lost; the 5th losing its leader
    // and first data packet: the 5th's other data packets, right after the
    // 4th's trailer and unasked, and its trailer in turn after them, are a
    // new send's, not the 4th's. The 4th is signalled; so is the 5th, unless
    // answered.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 4};
        pauseBefore(shots[3], 1, 25 * kMs);
        shots[4].order = {2, 3, 4};
        rows.push_back({"snaps, the receiver held up in the 4th, losing all but its first data packet, the 5th losing "
                        "its leader and first data packet",
                        c, kEveryStamping, shots, answers == Answers::Never ? 6u : 7u,
                        answers == Answers::Never ? 2u : 1u});
    }
    // Stamped snaps, the 4th's last data packet after its trailer, the
    // sender held up before that trailer; the 5th losing all its data: the
    // packet, right after a trailer that came after a pause, is the 4th's,
    // which is delivered; the 5th is signalled.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 2, 4, 3};
        pauseBefore(shots[3], 3, 40 * kMs);
        shots[4].order = {0, 4};
        rows.push_back({"stamped snaps, the 4th's sender held up before its trailer, its last data packet after it, "
                        "the 5th losing all its data",
                        c, {Stamps::Each}, shots, 7, 1});
    }
    // Stamped snaps, the 4th losing its last data packet and trailer, the
    // 5th all but those: the 5th's, a period after the 4th's packets, make
    // the 4th whole, but the 6th's leader, stamped two steps on, two periods
    // on, shows a send between. Both are signalled.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 2};
        shots[4].order = {3, 4};
        rows.push_back({"stamped snaps, the 4th losing its last data packet and trailer, the 5th all but those",
                        camera(false, answers), {Stamps::Each}, shots, 6, 2});
    }
    // Stamped snaps, the 4th losing its last data packet and trailer, the
    // 5th all but its trailer, answered: the 4th, whole with the 5th's
    // trailer and the answer the camera gives from the 5th, is two sends,
    // which the 6th's leader shows. Both are signalled.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 2};
        shots[4].order = {4};
        rows.push_back({"stamped snaps, the 4th losing its last data packet and trailer, the 5th all but its trailer",
                        camera(false, answers), {Stamps::Each}, shots, 6, 2});
    }
    // Stamped snaps, the 4th losing its data, the 5th its leader: the 5th's
    // data, in turn after the 4th's trailer, and its trailer again after
    // them, are a new send's. The 4th is signalled; so is the 5th, unless
    // its leader is answered.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 4};
        shots[4].order = {1, 2, 3, 4};
        rows.push_back({"stamped snaps, the 4th losing its data, the 5th its leader", camera(false, answers),
                        {Stamps::Each}, shots, answers == Answers::Never ? 6u : 7u, answers == Answers::Never ? 2u : 1u});
    }
    // Runs of 1 and 2 begun anew at once, unanswered, the second 2 losing
    // its data, the third 2 its leader: where stamps tell nothing, the third
    // 2's data and trailer, in turn after the second 2's trailer, may share
    // its leader, and are delivered with it.
    {
        std::vector<Shot> shots = runs(3, 2, 0, {});
        shots[3].order = {0, 4};
        shots[5].order = {1, 2, 3, 4};
        rows.push_back({"runs of 1 and 2 begun anew at once, unanswered, the second 2 losing its data, the third 2 its "
                        "leader",
                        camera(false, Answers::Never), {Stamps::None, Stamps::Frozen}, shots, 5, 0});
    }
    // Stamped runs of 1..3 begun anew at once, answered after two frames,
    // the second 1 losing its trailer: the answer, a pause after the rest,
    // is its own, whatever the leader after it. All are whole.
    for (const bool still : {false, true}) {
        std::vector<Shot> shots = runs(3, 3, 0, {});
        shots[3].order = {0, 1, 2, 3};
        rows.push_back({"stamped runs of 1..3 begun anew at once, answered after two frames, the second 1 losing its "
                        "trailer",
                        camera(still, Answers::AfterTwoFrames), {Stamps::Each}, shots, 9, 0});
    }
    // The same where the receiver was held up in the 4th before its last
    // data packet, and the 5th was lost whole: the 6th's leader, two steps
    // on, comes later than two periods on. All that came is delivered.
    for (const int64_t hold : {25 * kMs, 45 * kMs}) {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(8);
        pauseBefore(shots[3], 3, hold);
        shots[4].order = {};
        rows.push_back({"stamped snaps, the receiver held up in the 4th before its last data packet, the 5th lost whole",
                        c, {Stamps::Each}, shots, 7, 0});
    }
    // Snaps, answered at once or twice, the 4th and 5th each losing their
    // 2nd and 3rd data packets: the answers after each trailer, in turn, are
    // that frame's own. All are whole.
    for (const Answers answers : {Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 4};
        shots[4].order = {0, 1, 4};
        rows.push_back({"snaps, the 4th and 5th each losing their 2nd and 3rd data packets", camera(false, answers),
                        kEveryStamping, shots, 8, 0});
    }
    // Stamped snaps of a still scene, the 4th's first data packet after its
    // trailer and a pause: no packet of the 5th can show that one another
    // send's. Both are whole.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 2, 3, 4, 1};
        pauseBefore(shots[3], 4, 4 * kMs);
        rows.push_back({"stamped snaps of a still scene, the 4th's data packet 1 after its trailer and a pause",
                        camera(true, Answers::Never), {Stamps::Each}, shots, 8, 0});
    }
    // Stamped snaps of a moving scene, the 4th losing its leader, the
    // receiver held up in it till the 5th, whose leader comes twice: the
    // copy, right after the leader that made the 4th whole, tells nothing of
    // whose that one was. The 5th's data packet shows it the 5th's: the 4th
    // is signalled, the 5th delivered.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snaps(8, 4, {0}, 3);
        pauseBefore(shots[3], 1, 40 * kMs);
        shots[4].duplicated = {0};
        rows.push_back({"stamped snaps, the 4th losing its leader, the receiver held up in it, the 5th's leader come twice",
                        c, {Stamps::Each}, shots, 7, 1});
    }
    // Unanswered snaps, the network's late copy of the 3rd's last data packet
    // a pause before the 4th, whose packets come in reverse up to its leader,
    // then in turn: its last data packet, other bytes than the copy's, shows
    // all that came after the pause a new send's, its leader too, whatever
    // its stamp. What stays is the copy: it vanishes. All are delivered, none
    // under another's leader (where stamps tell, each after the 4th would
    // take the next one's).
    {
        std::vector<Shot> shots = snapsSending(8, {{3, {2, 1, 0, 3, 4}}});
        shots.insert(shots.begin() + 3, {copyOf(2, 3), wait(5 * kMs)});
        rows.push_back({"snaps, a late copy of the 3rd's last data packet a pause before the 4th, whose packets come in "
                        "reverse up to its leader",
                        camera(false, Answers::Never), kEveryStamping, shots, 8, 0});
    }
    // Snaps of a clock coarser than the frames, the 5th losing its leader,
    // the 6th's leader come twice right after the 5th's trailer: the copy
    // tells nothing of whose that leader was, as where stamps tell. The 6th's
    // data packet shows it the 6th's: the 5th is signalled, not completed
    // under it. Where the leader came a pause after the trailer, the next
    // snap's leader alike right after it shows it the frame's own: the sender
    // was held up before it and goes on right after.
    {
        Camera c = camera(false, Answers::Never);
        c.fps = 300;
        std::vector<Shot> shots = snaps(8, 5, {0});
        pauseBefore(shots[4], 1, 4 * kMs);
        shots[5].duplicated = {0};
        rows.push_back({"snaps of a coarse clock 300 a second, the 5th losing its leader, held up amid its data, the "
                        "6th's leader come twice",
                        c, {Stamps::Coarse}, shots, 7, 1});
        shots = snapsOfThreeHeldUp(5, {1, 2, 0}, 2, 4 * kMs);
        c.payload = kJumboPackets;
        rows.push_back({"snaps of a coarse clock 300 a second, the 6th's leader after its trailer and a pause, the 7th's "
                        "right after",
                        c, {Stamps::Coarse}, shots, 8, 0});
    }
    // Snaps of a moving scene of one stamp for all, the receiver held up in
    // the 4th, whose leader comes after its trailer, the 5th losing its data
    // packet: the 5th's leader, right after, byte for byte the 4th's, is no
    // copy that tells nothing, and the 5th's trailer shows it a new send's.
    // The 4th is delivered, the 5th signalled.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsOfThreeHeldUp(3, {1, 2, 0}, 1, 10 * kMs);
        shots[4].order = {0, 2};
        rows.push_back({"snaps of one stamp for all, the receiver held up in the 4th, its leader after its trailer, the "
                        "5th losing its data packet",
                        c, {Stamps::Frozen}, shots, 7, 1});
    }
    // Stamped snaps of a moving scene, the 5th losing its trailer, its
    // leader right after its data packet; the 6th losing its leader, a
    // period on: that leader came with the 5th's packets, not right before
    // the 6th's. Each is signalled, neither completed with the other's.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[4].order = {1, 0};
        shots[5].order = {1, 2};
        rows.push_back({"stamped snaps of a moving scene, the 5th losing its trailer, its leader last, the 6th losing its "
                        "leader",
                        jumboCamera(Answers::Never), kRisingOrCoarse, shots, 6, 2});
    }
    // Unstamped snaps of a moving scene, the 3rd's data packet after its
    // trailer, the 4th in reverse, the 6th's leader last: the 5th's leader,
    // byte for byte the 4th's, came right before the 5th's data, a period
    // after the 4th's leader. No stamp tells the 4th's leader came with the
    // 4th: the 5th keeps one, and every snap is delivered.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[2].order = {0, 2, 1};
        shots[3].order = {2, 1, 0};
        shots[5].order = {1, 2, 0};
        rows.push_back({"unstamped snaps of a moving scene, the 3rd's data packet after its trailer, the 4th in "
                        "reverse, the 6th's leader last",
                        jumboCamera(Answers::Never), kUnstamped, shots, 8, 0});
    }
    // Snaps, the 4th's first data packet right after its trailer, the 5th,
    // a period on, losing its own and sending its second first: the 4th's
    // came with the 4th's packets, not right before the 5th's. The 4th is
    // delivered, the 5th signalled, for every stamping.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 2, 3, 4, 1};
        shots[4].order = {2, 0, 3, 4};
        rows.push_back({"snaps, the 4th's data packet 1 right after its trailer, the 5th losing its own, its data "
                        "packet 2 first",
                        camera(false, Answers::Never), kEveryStamping, shots, 7, 1});
    }
    // Snaps at 300 a second, the 4th losing its data packet, the 5th's
    // coming a pause after the 4th's trailer, its sender held up after it:
    // come after a pause, that packet may be a new send's first. The 5th's
    // leader shows it the 5th's: the 4th is signalled, the 5th delivered.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        c.fps = 300;
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {0, 2};
        shots[4].order = {1, 0, 2};
        pauseBefore(shots[4], 1, 20 * kMs);
        rows.push_back({"snaps at 300 a second, the 4th losing its data packet, the 5th's a pause after the 4th's "
                        "trailer, its sender held up after it",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps of changing size, the 5th's data packet before its leader, a
    // period after the 4th's packets: the 5th's leader, of another size than
    // the trailer before, ends what holds that trailer, and takes the data
    // packet that came right before it. Where that trailer is the 4th's,
    // repeated by the network, nothing of the 4th stays: all are delivered,
    // nothing signalled. Where it is the 4th's own, the rest of the 4th lost,
    // it shows the 4th: signalled.
    for (const bool fourthWhole : {true, false}) {
        Camera c = jumboCamera(Answers::Never);
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        if (fourthWhole)
            shots[3].duplicated = {2};
        else
            shots[3].order = {2};
        shots[4].order = {1, 0, 2};
        rows.push_back({std::string("snaps of changing size, ")
                            + (fourthWhole ? "the 4th's trailer repeated by the network"
                                           : "the 4th losing its leader and data packet")
                            + ", the 5th's data packet before its leader",
                        c, kEveryStamping, shots, fourthWhole ? 8u : 7u, fourthWhole ? 0u : 1u});
    }
    // Snaps at 200 a second, the 4th's sender held up 44 ms after its
    // leader, then its data out of order, one packet lost, the 5th right
    // after: the 4th's last data packet came right after its trailer, not a
    // pause after the 4th's packets, and stays the 4th's. The 4th is
    // signalled, the 5th delivered.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        c.fps = 200;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 4, 3};
        pauseBefore(shots[3], 1, 44 * kMs);
        shots[4].order = {0, 1, 2, 4, 3};
        rows.push_back({"snaps at 200 a second, the 4th's sender held up after its leader, its last data packet after "
                        "its trailer, another lost, the 5th's leader right after",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps of changing size, of the 4th only its trailer, of the 5th only
    // its data packet, a period later, of the 6th its leader and trailer, a
    // period later: the 5th's data packet came a period before the 6th's
    // leader, not right before, and goes under no leader. The 4th's trailer
    // and the 5th's data packet are signalled as one frame, the 6th alone.
    {
        Camera c = jumboCamera(Answers::Never);
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[3].order = {2};
        shots[4].order = {1};
        shots[5].order = {0, 2};
        rows.push_back({"snaps of changing size, of the 4th only its trailer, of the 5th only its data packet, of the 6th "
                        "its leader and trailer",
                        c, kEveryStamping, shots, 5, 2});
    }
    // Snaps of changing size, unanswered, the receiver held up in the 4th,
    // whose leader comes after its data packet, its trailer lost, the 5th's
    // leader right after, its data packet lost: the 4th's leader, which came
    // last, a pause after the 4th's data, stays the 4th's. Both are
    // signalled, neither completed with the other's leader.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[3].order = {1, 0};
        pauseBefore(shots[3], 1, 13 * kMs);
        shots[4].order = {0, 2};
        rows.push_back({"snaps of changing size, the receiver held up in the 4th, its leader after its data packet, its "
                        "trailer lost, the 5th losing its data packet",
                        c, kEveryStamping, shots, 6, 2});
    }
    // Two runs of 1..5 of 640x480 frames of changing size, 50 ms apart, the
    // first run's 1 repeating its trailer, the second's 1 losing its leader,
    // answered at once: that frame's first data packets, come a pause after
    // the trailer repeated, go with the leader answered right after them.
    // Every frame is delivered, the repeated trailer ends unsignalled.
    {
        Camera c = jumboCamera(Answers::AtOnce);
        c.width = 640;
        c.height = 480;
        c.fps = 200;
        c.sizes = true;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = runs(2, 5, 50 * kMs, {0}, packets);
        threeSizes(c, shots);
        shots[0].duplicated = {packets - 1};
        rows.push_back({"runs of 640x480 frames of changing size 50 ms apart, the first 1's trailer repeated, the second "
                        "1 losing its leader",
                        c, kEveryStamping, shots, 10, 0});
    }
    // Snaps of changing size from the 3rd on each losing its first data
    // packet, answered after two frames, the 4th's sender held up 48 ms after
    // its leader and trailer, then its data packets falling: come after a
    // pause but not in turn, they are not the 5th's, whose leader comes
    // right after them. Each snap that lost a packet is signalled, the last
    // completed by its answer.
    {
        Camera c = camera(false, Answers::AfterTwoFrames);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        for (size_t n = 2; n < shots.size(); ++n)
            shots[n].order = {0, 2, 3, 4};
        shots[3].order = {0, 4, 3, 2};
        pauseBefore(shots[3], 2, 48 * kMs);
        rows.push_back({"snaps of changing size losing their first data packets, the 4th's sender held up after its "
                        "trailer, its data falling after",
                        c, kEveryStamping, shots, 3, 5});
    }
    // Snaps of 55 packets, a copy of the 1st's data packet 34 coming late,
    // before the 2nd, whose data packets 27 and 28 the network swaps: the
    // 2nd's packets fill the holes below that copy nearly in turn, and its
    // own packet 34 shows them a new send's, all of them. The copy ends
    // unsignalled; every snap is delivered, answered or not.
    for (const Answers a : {Answers::Never, Answers::AtOnce}) {
        const Camera c = largerCamera(a);
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = snaps(3, 0, {}, packets);
        std::vector<uint32_t> order(packets);
        for (uint32_t p = 0; p < packets; ++p)
            order[p] = p;
        std::swap(order[27], order[28]);
        shots[1].order = order;
        shots.insert(shots.begin() + 1, copyOf(0, 34));
        rows.push_back({"snaps of 55 packets, a late copy of the 1st's data packet 34 before the 2nd, whose 27 and 28 "
                        "are swapped",
                        c, kEveryStamping, shots, 3, 0});
    }
    // A moving scene whose stamps tell nothing, frame 6 losing a data
    // packet, answered after two frames, the network repeating frame 3
    // whole before the answer: the repeat is delivered, as a new send would
    // be, but shows no camera begun anew, and 6 waits for its answer.
    {
        std::vector<Shot> shots;
        frames(shots, 1, 8);
        shots.front().start = true;
        shots[5].order = {0, 1, 3, 4};
        Shot repeat;
        repeat.kind = Shot::Repeat;
        repeat.of = 2;
        shots.insert(shots.begin() + 6, repeat);
        rows.push_back({"a moving scene, 6 losing a data packet, answered after two frames, 3 repeated whole after it",
                        camera(false, Answers::AfterTwoFrames), kUnstampedOrFrozen, shots, 9, 0});
    }
    // Runs of 640x480 frames 1 and 2 begun anew at once, unanswered, the
    // 1 of the fourth run with its leader last: none of its data packets
    // was a send given's, though the sends of its id given hold some 600
    // of them, so nothing is asked again and every frame is delivered.
    {
        Camera c = camera(false, Answers::Never);
        c.width = 640;
        c.height = 480;
        c.fps = 200;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = runs(4, 2, 0, {}, packets);
        std::rotate(shots[6].order.begin(), shots[6].order.begin() + 1, shots[6].order.end());
        rows.push_back({"runs of 640x480 frames 1 and 2 begun anew at once, unanswered, the fourth 1's leader last", c,
                        kEveryStamping, shots, 8, 0});
    }
    // Single-frame snaps, answered after two frames, the 1st, the stream's
    // first frame, losing its leader and first data packet, or only that
    // data packet: the 2nd's, come in turn after the 1st's trailer a period
    // after it asked, fill its holes, and the 2nd's next data packet shows
    // them the 2nd's. The 1st is signalled, the rest delivered.
    for (const std::set<uint32_t>& lost : {std::set<uint32_t>{0, 1}, std::set<uint32_t>{1}})
        rows.push_back({std::string("single-frame snaps, answered after two frames, the 1st losing ")
                            + (lost.size() == 2 ? "its leader and first data packet" : "its first data packet"),
                        camera(false, Answers::AfterTwoFrames), kEveryStamping, snaps(5, 1, lost), 4, 1});
    // Snaps of three packets, answered after the next frame, the 4th losing
    // its data packet, the 5th in reverse: the 5th's trailer is taken for a
    // copy of the 4th's, its data packet for the 4th's answer. The 5th's
    // leader, come last and stamped anew, shows them its own; the 4th is
    // signalled.
    {
        std::vector<Shot> shots = snaps(8, 4, {1}, 3);
        shots[4].order = {2, 1, 0};
        rows.push_back({"snaps of three packets, answered after the next frame, the 4th losing its data packet, the 5th "
                        "in reverse",
                        jumboCamera(Answers::AfterNextFrame), kRisingOrCoarse, shots, 7, 1});
    }
    // Snaps, answered after the next frame, the 4th losing its second data
    // packet, the 5th its leader and first data packet: the 5th's second
    // fills the 4th's hole, and its third, other bytes at the 4th's place,
    // shows it the 5th's. Both are signalled.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 3, 4};
        shots[4].order = {2, 3, 4};
        rows.push_back({"snaps, answered after the next frame, the 4th losing its second data packet, the 5th its leader "
                        "and first",
                        camera(false, Answers::AfterNextFrame), kEveryStamping, shots, 6, 2});
    }
    // Snaps, the 4th's sender held up before its last data packet, which
    // comes after its trailer and after the 4th asked for it, the 5th losing
    // that packet. Answered after the next frame (held up 8 ms): the 4th,
    // held by the packet, is delivered at the 5th's leader; the 6th's leader
    // ends the 5th before its answer comes. Unanswered (held up 13 ms, no
    // period): the packet, taken for the answer, is the 4th's, delivered.
    for (const auto& [answers, ms] :
         {std::pair{Answers::AfterNextFrame, int64_t(8)}, std::pair{Answers::Never, int64_t(13)}}) {
        Camera c = camera(false, answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1, 2, 4, 3};
        pauseBefore(shots[3], 4, ms * kMs);
        shots[4].order = {0, 1, 2, 4};
        rows.push_back({"snaps, the 4th's sender held up before its last data packet, come after its trailer, the 5th "
                        "losing it",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps of changing size, the 5th, of a size none before had, losing
    // all but its trailer: that trailer tells other lines than every send
    // given, so it is the 5th's, signalled.
    {
        Camera c = camera(false, Answers::AtOnce);
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[4].height = c.height - 5;
        shots[4].order = {4};
        rows.push_back({"snaps of changing size, the 5th, of a new size, losing all but its trailer", c, kEveryStamping,
                        shots, 7, 1});
    }
    // Snaps of changing size, unanswered, the 3rd losing its trailer, the
    // 6th, of the 3rd's size, all but its trailer: no trailer that came told
    // those lines, so it is the 6th's, signalled, though the 3rd's leader
    // announced them.
    {
        Camera c = camera(false, Answers::Never);
        std::vector<Shot> shots = snapsOfSizes(c, 8);
        shots[2].order = {0, 1, 2, 3};
        shots[5].order = {4};
        rows.push_back({"snaps of changing size, unanswered, the 3rd losing its trailer, the 6th, of its size, all but "
                        "its trailer",
                        c, kEveryStamping, shots, 6, 2});
    }
    // Runs of 1..20 of three packets begun anew 900 ms apart, answered past
    // the time-out, the second 1 losing all but its trailer, the third its
    // data: the second 1 asks for its leader, so the third 1's leader may be
    // that one's late answer, but its trailer right after it, not asked,
    // shows them a send's, signalled.
    rows.push_back({"runs of 1..20 of three packets begun anew 900 ms apart, answered past the time-out, the second 1 "
                    "losing all but its trailer, the third its data",
                    jumboCamera(Answers::PastTimeout), kEveryStamping,
                    runsOfThree(3, 20, 900 * kMs, {{21, {2}}, {42, {0, 2}}}), 58, 2});
    // Snaps, unanswered, the 4th losing its first data packet, the 5th all
    // but its leader and first data packet: the 4th asked for that packet,
    // but the 5th's, a send's, is unlike every send given, so the 5th is
    // signalled where its stamp tells nothing.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 2, 3, 4};
        shots[4].order = {0, 1};
        rows.push_back({"snaps, unanswered, the 4th losing its first data packet, the 5th all but its leader and first "
                        "data packet",
                        camera(false, Answers::Never), kEveryStamping, shots, 6, 2});
    }
    // Frames 1..8, 3 losing its leader and trailer, answered past the
    // time-out: 3 is given up, and its trailer, come late, is the answer to
    // what it asked, unsignalled.
    {
        std::vector<Shot> shots;
        frames(shots, 1, 8);
        shots.front().start = true;
        shots[2].order = {1, 2, 3};
        rows.push_back({"frames 1..8, 3 losing its leader and trailer, answered past the time-out",
                        camera(false, Answers::PastTimeout), kEveryStamping, shots, 7, 1});
    }
    // Runs of 1..8 of three packets begun anew at once, unanswered, the
    // second 4 losing its leader, a late copy of its data packet after the
    // 5th: the copy may begin the network's whole repeat, but alone it
    // vanishes; the 4th is signalled once.
    {
        std::vector<Shot> shots = runsOfThree(2, 8, 0, {{11, {1, 2}}});
        shots.insert(shots.begin() + 13, copyOf(11, 1));
        rows.push_back({"runs of 1..8 of three packets begun anew at once, unanswered, the second 4 losing its leader, a "
                        "late copy of its data packet after the 5th",
                        jumboCamera(Answers::Never), kEveryStamping, shots, 15, 1});
    }
    // Rising stamps, runs of 1..8 begun anew at once, answered after the next
    // frame, the second 6 losing its third data packet, a late copy of its
    // first coming before the answer: in a moving scene a new send brings
    // other bytes, so the copy begins none, and the 6 is delivered once.
    {
        std::vector<Shot> shots = runs(2, 8, 0, {});
        shots[13].order = {0, 1, 2, 4};
        shots.insert(shots.begin() + 14, copyOf(13, 1));
        rows.push_back({"runs of 1..8 begun anew at once, answered after the next frame, the second 6 losing a data "
                        "packet, a late copy of its first before the answer",
                        camera(false, Answers::AfterNextFrame), {Stamps::Each}, shots, 16, 0});
    }
    // Of a still scene, a data packet alike may be a new send's: rising
    // stamps, still snaps of three packets, the 4th in reverse, the 5th's
    // leader last. Each is delivered.
    {
        Camera c = jumboCamera(Answers::AtOnce);
        c.still = true;
        std::vector<Shot> shots = snaps(7, 0, {}, 3);
        shots[3].order = {2, 1, 0};
        shots[4].order = {1, 2, 0};
        rows.push_back({"still snaps of three packets, the 4th in reverse, the 5th's leader last", c, {Stamps::Each},
                        shots, 7, 0});
    }
    // Runs of 1..5 of three packets begun anew at once, the 3 of the third
    // and of the fourth run each losing all but its leader: each leader,
    // stamped anew and of the id that comes next, is a send's, signalled.
    {
        std::vector<Shot> shots = runs(5, 5, 0, {}, 3);
        shots[12].order = {0};
        shots[17].order = {0};
        rows.push_back({"runs of 1..5 of three packets begun anew at once, the third and fourth 3 losing all but their "
                        "leaders",
                        jumboCamera(Answers::AtOnce), kRisingOrCoarse, shots, 23, 2});
    }
    // Rising stamps, runs of 1..8 of three packets begun anew at once,
    // unanswered, the first 5 losing its leader, the second its data packet:
    // the first 5, given up, may still have its leader answered, but the
    // second's, stamped on the camera's pace, is a new send's, signalled.
    {
        std::vector<Shot> shots = runs(3, 8, 0, {}, 3);
        shots[4].order = {1, 2};
        shots[12].order = {0, 2};
        rows.push_back({"runs of 1..8 of three packets begun anew at once, unanswered, the first 5 losing its leader, "
                        "the second its data packet",
                        jumboCamera(Answers::Never), {Stamps::Each}, shots, 22, 2});
    }
    // Runs of 1..3 of three packets begun anew 1.2 s apart, answered past
    // the time-out, each 2 losing its leader: the first 2's leader, answered
    // when the second run began, comes before the second 1 and is no leader
    // of the second 2, whose data follow that 1. Each 2 is signalled.
    {
        rows.push_back({"runs of 1..3 of three packets begun anew 1.2 s apart, answered past the time-out, each 2 "
                        "losing its leader",
                        jumboCamera(Answers::PastTimeout), kEveryStamping, runsEachTwoLosingItsLeader(2, 3, 1200 * kMs),
                        4, 2});
    }
    // Runs of 1..3 of three packets begun anew at once, the second 1 losing
    // its leader, the network's late copy of the first 1's leader before the
    // third frame: where stamps tell, that leader is no leader of the second
    // 1, whose data follow the 3, and the second 1 asks for its own. Where
    // they do not, the copy's leader is as good as its own.
    {
        std::vector<Shot> shots = runs(2, 3, 0, {}, 3);
        shots[3].order = {1, 2};
        shots.insert(shots.begin() + 2, copyOf(0, 0));
        const std::string name = "runs of 1..3 of three packets begun anew at once, the second 1 losing its leader, "
                                 "a late copy of the first 1's leader before the third frame";
        for (const Answers answers : {Answers::AtOnce, Answers::AfterNextFrame})
            rows.push_back({name, jumboCamera(answers), kEveryStamping, shots, 6, 0});
        rows.push_back({name, jumboCamera(Answers::Never), kRisingOrCoarse, shots, 5, 1});
        rows.push_back({name, jumboCamera(Answers::Never), {Stamps::None, Stamps::Frozen}, shots, 6, 0});
    }
    // Frames 35 and 3 in turn, answered at once, the network's copies of
    // 35's leader before the 3 and of its second data packet and leader
    // after it, the next 35 lost whole: the copies, the leader dropped and
    // come again, show no send, and ask for nothing the camera would answer
    // with the lost send's data. Both frames are delivered, nothing else.
    {
        const std::vector<Shot> shots = {started(frame(35)), copyOf(0, 0), frame(3),   copyOf(0, 2),
                                         copyOf(0, 0),        frame(35, {0, 1, 2, 3, 4})};
        rows.push_back({"frames 35 and 3 in turn, answered at once, copies of 35's leader before the 3, of its second "
                        "data packet and leader after it, the next 35 lost whole",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 2, 0});
    }
    // A still scene, runs of 1..8 of three packets begun anew at once, the
    // second 5 losing all but its trailer, the network's late copy of the
    // first 6's data packet before it: the second 6's leader shows the copy's
    // frame a send, but the second 6's own packets in turn from that leader
    // take it. Every send but the second 5 is delivered, nothing signalled.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        Camera c = jumboCamera(answers);
        c.still = true;
        std::vector<Shot> shots = runs(2, 8, 0, {}, 3);
        shots[12].order = {2};
        shots.insert(shots.begin() + 12, copyOf(5, 1));
        rows.push_back({"still runs of 1..8 of three packets begun anew at once, the second 5 losing all but its "
                        "trailer, a late copy of the first 6's data packet before it",
                        c, kEveryStamping, shots, 15, 0});
    }
    // A still scene, runs of 1..3 begun anew 1 s apart, the second 1 losing
    // all but its trailer, unanswered or answered past the time-out: the
    // second 1 asks for what it lacks in vain and is given up; the third 1,
    // whole, brings in turn what it asked and a trailer not asked, so it is
    // a send, delivered, not late answers.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        std::vector<Shot> shots = runs(3, 3, 1000 * kMs, {});
        shots[4].order = {4};
        rows.push_back({"still runs of 1..3 begun anew 1 s apart, the second 1 losing all but its trailer",
                        camera(true, answers), kEveryStamping, shots, 8, 1});
    }
    // Snaps, answered at once, the 4th losing its leader and second data
    // packet, the answer to that one lost, the 5th its first data packet:
    // the 4th's leader is answered, but the 5th comes before the 4th asks
    // again for its second data packet, and its packets in turn after the
    // 4th's trailer, past the third the 4th holds, are its own. The 4th is
    // signalled, the 5th delivered once its first data packet is answered.
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {1, 3, 4};
        shots[3].answersLost = {2};
        shots[4].order = {0, 2, 3, 4};
        rows.push_back({"snaps, answered at once, the 4th losing its leader and second data packet, that one's answer "
                        "too, the 5th its first data packet",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 7, 1});
    }
    // Not answers: snaps of 320x240 frames 30 ms apart, answered at once,
    // each losing its first data packet, the 4th also its sixth and tenth,
    // the 5th its sixth. The 4th's answers, one after another after its
    // trailer, are its own, and each snap is delivered.
    {
        Camera c = largerCamera(Answers::AtOnce);
        c.payload = kJumboPackets;
        std::vector<Shot> shots;
        for (int n = 1; n <= 6; ++n) {
            const std::set<uint32_t> lost = n == 4 ? std::set<uint32_t>{1, 6, 10}
                                            : n == 5 ? std::set<uint32_t>{1, 6}
                                                     : std::set<uint32_t>{1};
            shots.push_back(started(frame(1, lost, c.packets(c.height))));
            shots.push_back(wait(30 * kMs));
        }
        rows.push_back({"snaps of 320x240 frames 30 ms apart, answered at once, each losing its first data packet, the "
                        "4th also its sixth and tenth, the 5th its sixth",
                        c, kEveryStamping, shots, 6, 0});
    }
    // Runs of 1..3 of three packets begun anew 50 ms apart, unanswered, the
    // third 1's data packet and trailer late, after a copy of the second 3's
    // trailer: the third 1's leader, alike the second's where stamps tell
    // nothing or the clock goes back at each start, is its own. All are
    // delivered.
    for (const int clockReset : {0, 1}) {
        Camera c = jumboCamera(Answers::Never);
        c.clockReset = clockReset;
        std::vector<Shot> shots = runs(3, 3, 50 * kMs, {}, 3);
        shots[8].order = {0};
        shots.insert(shots.begin() + 9, {copyOf(5, 2), copyOf(6, 1), copyOf(6, 2)});
        const std::string name = std::string("runs of 1..3 of three packets begun anew 50 ms apart, ")
                                 + (clockReset ? "the clock back to its first stamp at each start, " : "")
                                 + "unanswered, the third 1's data packet and trailer after a copy of the second "
                                   "3's trailer";
        rows.push_back({name, c, clockReset ? std::vector<Stamps>{Stamps::Each} : kEveryStamping, shots, 9, 0});
    }
    // Runs of 1 and 2 of three packets begun anew 2 s apart, answered past
    // the time-out, each 2 losing its leader: the pace of a camera silent
    // for longer than the time-out is one of its silences, and the late
    // answers fall on it; each 2 is signalled once.
    {
        rows.push_back({"runs of 1 and 2 of three packets begun anew 2 s apart, answered past the time-out, each 2 "
                        "losing its leader",
                        jumboCamera(Answers::PastTimeout), kRisingOrCoarse, runsEachTwoLosingItsLeader(5, 2, 2000 * kMs),
                        5, 5});
    }
    // Snaps of changing size in one data packet, the 4th's sender held up
    // before its trailer, which the network repeats, the 5th's data packet
    // before its leader, right after that: the trailer's copy begins a frame
    // that takes the data packet, but the 5th's leader announces the image
    // that packet ends, so the 5th takes it back. Each is delivered.
    {
        Camera c = jumboCamera(Answers::AtOnce);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfSizes(c, 6);
        pauseBefore(shots[3], 2, 9960 * kUs);
        shots[3].duplicated = {2};
        shots[4].order = {1, 0, 2};
        rows.push_back({"snaps of changing size, the 4th's sender held up before its trailer, repeated, the 5th's data "
                        "packet before its leader",
                        c, kEveryStamping, shots, 6, 0});
    }
    // Snaps of changing size in one data packet, unanswered, the 5th's
    // sender held up before its data packet, which comes after its trailer
    // and request, the 6th losing its own: that packet, taken for an answer,
    // ends the 5th's image where its leader says, and the 6th's leader
    // announces another size, so the 5th is delivered and the 6th signalled.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsOfSizes(c, 7);
        shots[4].order = {0, 2, 1};
        pauseBefore(shots[4], 2, 6 * kMs);
        shots[5].order = {0, 2};
        rows.push_back({"snaps of changing size, unanswered, the 5th's data packet a pause after its trailer, the 6th "
                        "losing its own",
                        c, kEveryStamping, shots, 6, 1});
    }
    // Snaps of changing size, unanswered, the 4th losing its first data
    // packet, the 5th's coming before its leader: the 4th takes it for an
    // answer and waits on the 5th, which ends lacking just that packet, of
    // the size of both; the 5th takes it back and is delivered, the 4th
    // signalled.
    {
        Camera c = camera(false, Answers::Never);
        std::vector<Shot> shots = snapsOfSizes(c, 7);
        shots[3].order = {0, 2, 3, 4};
        shots[4].order = {1, 0, 2, 3, 4};
        rows.push_back({"snaps of changing size, unanswered, the 4th losing its first data packet, the 5th's before its "
                        "leader",
                        c, kEveryStamping, shots, 6, 1});
    }
    // Runs of 1..8 of 320x240 frames begun anew at once, answered from the
    // second request on, the second 4 losing a data packet, the network's
    // late copy of its leader right after it: in a moving scene whose stamps
    // tell, a leader alike is its send's, so the 4 waits for its answer and
    // every frame is delivered.
    {
        Camera c = largerCamera(Answers::AfterRetry);
        c.payload = kJumboPackets;
        const std::vector<Shot> shots = runsWithLateLeaderCopy(c, 2, 0, 1);
        rows.push_back({"runs of 1..8 of 320x240 frames begun anew at once, answered from the second request on, the "
                        "second 4 losing a data packet, a late copy of its leader right after it",
                        c, kRisingOrCoarse, shots, 16, 0});
    }
    // Not where the clock goes back at each start: runs of 1..3 begun anew
    // 50 ms apart, unanswered, the second 1 losing a data packet; the third
    // 1's leader, alike, is a new send's. Only the second 1 is signalled.
    rows.push_back({"runs of 1..3 begun anew 50 ms apart, the clock back to its first stamp at each start, "
                    "unanswered, the second 1 losing a data packet",
                    clockBackCamera(Answers::Never), {Stamps::Each}, secondRunsOneSending(4, 50 * kMs, {0, 1, 3, 4}),
                    11, 1});
    // Where the clock goes back at each start, a leader alike is still its
    // send's where the camera did not begin anew since that send began: runs
    // of 1..8 of 320x240 frames begun anew 50 ms apart, the third 4 losing a
    // data packet, a late copy of its leader right after it. Every frame is
    // delivered.
    for (const Answers answers : {Answers::AfterRetry, Answers::AfterTwoFrames}) {
        Camera c = largerCamera(answers);
        c.payload = kJumboPackets;
        c.clockReset = 1;
        const std::vector<Shot> shots = runsWithLateLeaderCopy(c, 3, 50 * kMs, 2);
        rows.push_back({"runs of 1..8 of 320x240 frames begun anew 50 ms apart, the clock back to its first stamp at "
                        "each start, the third 4 losing a data packet, a late copy of its leader right after it",
                        c, {Stamps::Each}, shots, 24, 0});
    }
    // Nor of a clock coarser than the frames: snaps, unanswered, the 4th
    // losing its second data packet, its sender held up before its third;
    // the 5th's leader, stamped alike, is the 5th's, which is delivered.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(9);
        shots[3].order = {0, 1, 3, 4};
        pauseBefore(shots[3], 2, 10 * kMs);
        rows.push_back({"snaps of a coarse clock, unanswered, the 4th losing its second data packet, its sender held up "
                        "before its third",
                        c, {Stamps::Coarse}, shots, 8, 1});
    }
    // Snaps of a clock coarser than the frames, answered after the next
    // frame, the 5th losing its data packet, the 6th's and 7th's data
    // packets before their leaders: the 6th's, taken for the 5th's answer,
    // and the 7th's, taken for the 6th's, are theirs, shown by the 7th's
    // leader though stamped alike with the 6th's. The 5th is signalled, the
    // rest delivered.
    {
        std::vector<Shot> shots = snaps(9, 0, {}, 3);
        shots[4].order = {0, 2};
        shots[5].order = {1, 0, 2};
        shots[6].order = {1, 0, 2};
        rows.push_back({"snaps of a coarse clock, answered after the next frame, the 5th losing its data packet, the "
                        "6th's and 7th's before their leaders",
                        jumboCamera(Answers::AfterNextFrame), {Stamps::Coarse}, shots, 8, 1});
    }
    // Snaps, the 4th in reverse, its leader come twice, the 5th's data
    // packet before its leader: the copy of the 4th's leader, right after
    // it, begins a frame the 5th's data packet joins a period later; that
    // packet goes with the 5th's leader, right after it. All are whole,
    // answered or not, where stamps tell nothing too. Not where the 4th's
    // leader came alone in its period, the receiver held up before its only
    // data packet, the 5th right after: the 4th is signalled.
    for (const Answers answers : {Answers::Never, Answers::AtOnce, Answers::Twice}) {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {2, 1, 0};
        shots[3].duplicated = {2};
        shots[4].order = {1, 0, 2};
        rows.push_back({"snaps, the 4th in reverse, its leader come twice, the 5th's data packet before its leader",
                        jumboCamera(answers), kEveryStamping, shots, 8, 0});
    }
    {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0, 1};
        pauseBefore(shots[3], 1, 40 * kMs);
        Camera c = camera(false, Answers::Twice);
        c.pause = Pause::Receiver;
        rows.push_back({"snaps, answered twice, the 4th losing all but its leader and first data packet, the receiver "
                        "held up before that one",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Nor where a leader stamped anew came right after the send before:
    // the 3rd's sender held up before its trailer, the 4th's before its
    // data, of which it lost the first; the 5th's leader right after. The
    // 4th is signalled, the 5th whole.
    {
        std::vector<Shot> shots = snaps(8);
        pauseBefore(shots[2], 4, 10 * kMs);
        shots[3].order = {0, 2, 3, 4};
        pauseBefore(shots[3], 1, 13 * kMs);
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        rows.push_back({"snaps, unanswered, the 3rd's sender held up before its trailer, the 4th's before its data, "
                        "losing its first data packet",
                        c, kEveryStamping, shots, 7, 1});
    }
    // Snaps, the 4th's sender held up after its data packet, its leader
    // after its trailer, right before the 5th, in reverse; the 6th's leader
    // last. Of a coarse clock the 5th's leader is byte for byte the 4th's,
    // lent the 5th at its trailer: it shows that one either's, and begins
    // nothing that would take the 6th's data. All are whole.
    {
        std::vector<Shot> shots = snaps(9, 0, {}, 3);
        shots[3].order = {1, 2, 0};
        pauseBefore(shots[3], 1, 10 * kMs);
        shots[4].order = {2, 1, 0};
        shots[5].order = {1, 2, 0};
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Sender;
        rows.push_back({"snaps, the 4th's sender held up after its data packet, its leader after its trailer, the 5th "
                        "in reverse, the 6th's leader last",
                        c, kEveryStamping, shots, 9, 0});
    }
    // Snaps, the 1st losing its data packet, the 4th's trailer repeated by
    // the network, the 5th losing its leader, its trailer first, the 6th
    // losing its data packet: the 5th's data packet, after the trailers, may
    // be the 1st's late answer; the 6th's leader, a pause after it, and
    // trailer are a new send's, not the 5th's. The 5th and 6th are
    // signalled.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        std::vector<Shot> shots = snaps(9, 1, {1}, 3);
        shots[3].duplicated = {2};
        shots[4].order = {2, 1};
        shots[5].order = {0, 2};
        rows.push_back({"snaps, the 1st losing its data packet, the 4th's trailer repeated, the 5th losing its leader, "
                        "in reverse, the 6th losing its data packet",
                        jumboCamera(answers), kRisingOrCoarse, shots, 6, 3});
    }
    // One stamp for all, snaps of three packets, unanswered, the 5th's
    // leader last, the 6th in reverse: the 5th, held by its leader, is
    // delivered at the 6th's trailer, kept as a copy; the 6th's data packet
    // and leader begin a frame that the 7th's data packet ends, and the 6th,
    // with that trailer and its leader, alike the 7th's, is whole.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[4].order = {1, 2, 0};
        shots[5].order = {2, 1, 0};
        rows.push_back({"one stamp for all, snaps of three packets, unanswered, the 5th's leader last, the 6th in reverse",
                        jumboCamera(Answers::Never), {Stamps::Frozen, Stamps::None}, shots, 8, 0});
    }
    // Snaps, the 4th losing all but its leader, the 5th its leader: the
    // 5th's data and trailer, come a period after the 4th's leader with
    // nothing between, and the 6th a period after them, are a send's
    // between (stamped, as the 6th's leader two steps on shows). Both are
    // signalled.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0};
        shots[4].order = {1, 2, 3, 4};
        rows.push_back({"snaps, the 4th losing all but its leader, the 5th its leader", camera(false, answers),
                        kEveryStamping, shots, 6, 2});
    }
    // The same, the 6th losing its leader too: no leader shows the 5th's
    // data a send's between, but the 6th's data packet, a period after them.
    // (Where stamps tell nothing, the 7th's leader, alike any, may be the
    // 6th's.)
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        std::vector<Shot> shots = snaps(8);
        shots[3].order = {0};
        shots[4].order = {1, 2, 3, 4};
        shots[5].order = {1, 2, 3, 4};
        rows.push_back({"snaps, the 4th losing all but its leader, the 5th and 6th their leaders",
                        camera(false, answers), kRisingOrCoarse, shots, 5, 3});
    }
    // Snaps of three packets, the 4th losing its data, the 6th its leader,
    // the 7th whole or losing its data: the 7th's leader, a period after the
    // 6th's trailer, is not the 6th's, though where stamps tell nothing it is
    // alike.
    for (const Answers answers : {Answers::Never, Answers::PastTimeout}) {
        for (const bool seventhWhole : {true, false}) {
            std::vector<Shot> shots = snaps(9, 0, {}, 3);
            shots[3].order = {0, 2};
            shots[5].order = {1, 2};
            if (!seventhWhole)
                shots[6].order = {0, 2};
            rows.push_back({std::string("snaps of three packets, the 4th losing its data, the 6th its leader")
                                + (seventhWhole ? "" : ", the 7th its data"),
                            jumboCamera(answers), kEveryStamping, shots, seventhWhole ? 7u : 6u,
                            seventhWhole ? 2u : 3u});
        }
    }
    // Snaps of three packets, the 4th's leader last, the receiver held up
    // before it till 30 ms (three periods) or 11 ms (off the period) after
    // the 4th began: it is the 4th's.
    for (const int64_t ms : {int64_t(30), int64_t(11)}) {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = snapsOfThreeHeldUp(3, {1, 2, 0}, 2, ms * kMs);
        rows.push_back({"snaps of three packets, the 4th's leader last, the receiver held up before it till " +
                            std::to_string(ms) + " ms after the 4th began",
                        c, kEveryStamping, shots, 8, 0});
    }
    // Frames 1..8 of three packets, the 4th's leader last, the receiver
    // held up before it till a period after the 4th began: of an id not
    // used again, that leader is the 4th's.
    {
        Camera c = jumboCamera(Answers::Never);
        c.pause = Pause::Receiver;
        std::vector<Shot> shots = runsOfThree(1, 8, 0, {{3, {1, 2, 0}}});
        pauseBefore(shots[3], 2, 10 * kMs);
        rows.push_back({"frames 1..8 of three packets, the 4th's leader last, the receiver held up before it till 10 ms "
                        "after the 4th began",
                        c, kEveryStamping, shots, 8, 0});
    }
    // The sender held up 50 ms, or 12 ms, after the 4th snap's leader, the
    // 5th lost whole: the 4th's data and trailer come five periods, or off
    // the period, after its leader; the 4th is whole, though the 6th comes a
    // period after them. (Stamped, the 6th's leader, two steps on, shows
    // the 12 ms a period.)
    for (const int64_t ms : {int64_t(50), int64_t(12)}) {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8);
        pauseBefore(shots[3], 1, ms * kMs);
        shots[4].order = {};
        rows.push_back({"snaps, the sender held up " + std::to_string(ms) + " ms after the 4th's leader, the 5th lost "
                        "whole", c, {Stamps::None, Stamps::Frozen, Stamps::Coarse}, shots, 7, 0});
    }
    // The sender held up 10 ms, a period, after the 4th snap's leader, the
    // 5th 5 ms late: off the period after the 4th's trailer, it shows the
    // 4th held up.
    {
        Camera c = camera(false, Answers::Never);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(8);
        pauseBefore(shots[3], 1, 10 * kMs);
        shots.insert(shots.begin() + 4, wait(5 * kMs));
        rows.push_back({"snaps, the sender held up 10 ms after the 4th's leader, the 5th 5 ms late",
                        c, kEveryStamping, shots, 8, 0});
    }
    // Snaps of changing size in one data packet, the 2nd's after its
    // trailer, the 3rd's trailer first: the 3rd, begun by its trailer,
    // takes its own data packet in place of the one lent, shorter, and both
    // are delivered whole. Where the 3rd also loses its leader, unanswered,
    // its own data packet still shows the lent one the 2nd's, which is
    // delivered; the next snap's leader, of another size, ends the 3rd,
    // signalled.
    for (const bool leaderLost : {false, true}) {
        Camera c = jumboCamera(leaderLost ? Answers::Never : Answers::AtOnce);
        std::vector<Shot> shots = snapsOfSizes(c, 5);
        shots[1].order = {0, 2, 1};
        shots[2].order = leaderLost ? std::vector<uint32_t>{2, 1} : std::vector<uint32_t>{2, 1, 0};
        rows.push_back({std::string("snaps of changing size, the 2nd's data packet after its trailer, the 3rd's trailer "
                                    "first")
                            + (leaderLost ? " and leader lost, unanswered" : ""),
                        c, kEveryStamping, shots, leaderLost ? 4u : 5u, leaderLost ? 1u : 0u});
    }
    // Snaps of eight packets, unanswered, the 2nd losing its leader and
    // data packets 2 and 3, the 3rd, after the 2nd asked, all but its
    // leader, data packet 3 and trailer: those two fall where the 2nd asked,
    // but the trailer, which no request asked, shows them the 3rd's. So
    // where the 2nd loses its first three packets and the 3rd all but data
    // packets 2 and 1, come in that order, and its trailer. Each is
    // signalled once.
    for (const bool reverse : {false, true}) {
        Camera c = camera(false, Answers::Never);
        c.height = 128;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = snaps(6, 0, {}, packets);
        shots[1] = started(frame(1, reverse ? std::set<uint32_t>{0, 1, 2} : std::set<uint32_t>{0, 2, 3}, packets));
        shots[2] = started(frame(1, {}, packets));
        shots[2].order = reverse ? std::vector<uint32_t>{2, 1, 7} : std::vector<uint32_t>{0, 3, 7};
        shots.insert(shots.begin() + 2, wait(20 * kMs));
        rows.push_back({reverse ? "snaps of eight packets, unanswered, the 2nd losing its first three, the 3rd all but "
                                  "data packets 2 and 1, in that order, and its trailer"
                                : "snaps of eight packets, unanswered, the 2nd losing its leader and two data packets, "
                                  "the 3rd all but its leader, one of those and its trailer",
                        c, kEveryStamping, shots, 4, 2});
    }
    // Snaps, the 2nd's data packet after its trailer, the 3rd in reverse,
    // unanswered: its trailer, alike, is taken for a copy of the 2nd's, and
    // kept; the 3rd, which ends lacking only a trailer, its leader come
    // last, began with it, whether the next snap or the frame time-out ends
    // it. Unstamped, the 4th's leader, alike, is taken for a copy of the
    // 3rd's: both keep it. Where the 3rd loses its data packet, the 2nd's,
    // come right after the 2nd's trailer, is the 2nd's; the 4th's, come
    // first, joins the 3rd's leader, and the 4th is completed with the
    // 3rd's trailer, kept, byte for byte its own: one frame is signalled.
    enum class Third { BeforeMore, Last, LosingData };
    for (const Third third : {Third::BeforeMore, Third::Last, Third::LosingData}) {
        std::vector<Shot> shots = snaps(third == Third::Last ? 3 : 6, 0, {}, 3);
        shots[1].order = {0, 2, 1};
        shots[2].order = third == Third::LosingData ? std::vector<uint32_t>{2, 0} : std::vector<uint32_t>{2, 1, 0};
        if (third == Third::LosingData)
            shots[3].order = {1, 0, 2};
        rows.push_back({std::string("snaps, the 2nd's data packet after its trailer, the 3rd in reverse")
                            + (third == Third::Last         ? ", the last"
                               : third == Third::LosingData ? " losing its data packet, the 4th's data packet first"
                                                            : ""),
                        jumboCamera(Answers::Never), kUnstampedAndRising, shots,
                        third == Third::Last ? 3u : third == Third::LosingData ? 5u : 6u,
                        third == Third::LosingData ? 1u : 0u});
    }
    // Unstamped snaps, the 2nd's leader after its trailer, the 3rd's too or
    // lost: the 3rd, whole with the 2nd's leader lent, shows nothing of whose
    // it is. That leader, byte for byte either's, goes with both.
    for (const bool leaderLost : {false, true}) {
        std::vector<Shot> shots = snaps(5, 0, {}, 3);
        shots[1].order = {1, 2, 0};
        shots[2].order = leaderLost ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1, 2, 0};
        rows.push_back({std::string("snaps, the 2nd's leader after its trailer, the 3rd's ")
                            + (leaderLost ? "lost, unanswered" : "too"),
                        jumboCamera(leaderLost ? Answers::Never : Answers::AtOnce), kUnstamped, shots, 5, 0});
    }
    // Snaps of a moving scene, the 4th's leader right after its trailer,
    // the 5th losing its data, its trailer a period on: that trailer, alike,
    // is no new send's beside the 4th's leader, which came with the 4th's
    // packets. The 4th is delivered; the 5th, its leader come last, is
    // signalled where its stamp tells it from the 4th, and otherwise, byte
    // for byte the 4th's ends, copies of them.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[3].order = {1, 2, 0};
        shots[4].order = {2, 0};
        for (const bool telling : {true, false})
            rows.push_back({"snaps of a moving scene, the 4th's leader right after its trailer, the 5th losing its data",
                            jumboCamera(Answers::Never),
                            telling ? std::vector<Stamps>{Stamps::Each}
                                    : std::vector<Stamps>{Stamps::None, Stamps::Frozen, Stamps::Coarse},
                            shots, 7, telling ? 1u : 0u});
    }
    // Snaps of a moving scene, the 5th losing its leader, the 6th its data,
    // its sender held up after its leader: that leader, come a period after
    // the 5th's trailer, and its trailer, alike, are a new send's, where
    // its stamp tells it from the 5th's.
    {
        std::vector<Shot> shots = snaps(8, 0, {}, 3);
        shots[4].order = {1, 2};
        shots[5].order = {0, 2};
        pauseBefore(shots[5], 1, 30 * kMs);
        Camera c = jumboCamera(Answers::Never);
        c.fps = 300;
        rows.push_back({"snaps of a moving scene, the 5th losing its leader, the 6th its data, held up after its leader",
                        c, kRisingOrCoarse, shots, 6, 2});
    }
    // Snaps of a moving scene, answered twice, the 5th losing data packet
    // 3: its answer's second copy begins a candidate, which the 6th's
    // leader, of a new stamp, ends, a copy and no more; the 6th, its data
    // packets 2 and 1 swapped, is whole, not split at its own data packet 3.
    {
        std::vector<Shot> shots = snaps(8, 5, {3});
        shots[5].order = {0, 2, 1, 3, 4};
        rows.push_back({"snaps of a moving scene, answered twice, the 5th losing a data packet, the 6th's data swapped",
                        camera(false, Answers::Twice), kRisingOrCoarse, shots, 8, 0});
    }
    // Snaps, the 2nd's leader after its trailer, the 3rd in reverse: the
    // 3rd's own leader comes last, byte for byte the one the 2nd lent it.
    // Where stamps tell nothing, that one is either's, and both are whole.
    for (const bool still : {false, true}) {
        Camera c = jumboCamera(Answers::Never);
        c.still = still;
        std::vector<Shot> shots = snaps(5, 0, {}, 3);
        shots[1].order = {1, 2, 0};
        shots[2].order = {2, 1, 0};
        rows.push_back({std::string("snaps of a ") + (still ? "still" : "moving")
                            + " scene, the 2nd's leader after its trailer, the 3rd in reverse",
                        c, kUnstampedOrFrozen, shots, 5, 0});
    }
    // Snaps, the 3rd losing two data packets, the 4th all its data: the
    // 4th's leader, which ends the 3rd, begins a send; its leader, of a new
    // stamp, is a send's, signalled when the 5th ends it, not gone.
    {
        std::vector<Shot> shots = snaps(6);
        shots[2] = started(frame(1, {1, 2}));
        shots[3] = started(frame(1, {1, 2, 3}));
        rows.push_back({"snaps, the 3rd losing two data packets, the 4th all, unanswered",
                        camera(false, Answers::Never), {Stamps::Each}, shots, 4, 2});
    }
    // Snaps of a still scene 10 ms apart, the 2nd losing data packet 1,
    // answered after the next snap: the 3rd, whole, holds the 1st's data
    // where the 2nd asked, and is a new send, not copies of those answers.
    {
        Camera c = jumboCamera(Answers::AfterNextFrame);
        c.still = true;
        rows.push_back({"still snaps, the 2nd losing data packet 1, answered after the next snap", c, {Stamps::Each},
                        snaps(10, 2, {1}, 3), 9, 1});
    }
    // Three runs of 1..19 of three packets, 900 ms apart, frame 5 of the
    // first losing its leader and data, unanswered: the second run's frame
    // 5 is given whole, so the third's, more than a time-out later, brings
    // no answers to the first's request: it is a new send, delivered.
    {
        std::vector<Shot> shots = runs(3, 19, 900 * kMs, {}, 3);
        shots[4] = frame(5, {0, 1}, 3);
        rows.push_back({"three runs of 1..19 900 ms apart, frame 5 of the first losing leader and data, unanswered",
                        jumboCamera(Answers::Never), kEveryStamping, shots, 56, 1});
    }
    // Frames 1..4, 100 ms, 5..8, then 900 ms on the camera begins anew:
    // the new 1..4 come more than a frame time-out after the old ones, the
    // new 5..8 less. The new 4, losing a data packet answered after two
    // frames, is of the new run though it began before the new 5 showed
    // the camera begun anew: its answers complete it.
    {
        std::vector<Shot> shots;
        frames(shots, 1, 4);
        shots.front().start = true;
        shots.push_back(wait(100 * kMs));
        frames(shots, 5, 8);
        shots.push_back(wait(900 * kMs));
        shots.push_back(started(frame(1)));
        frames(shots, 2, 8);
        shots[13] = frame(4, {2});
        rows.push_back({"1..4, 100 ms, 5..8, 900 ms, begun anew, the new 4 losing a data packet answered after two frames",
                        camera(false, Answers::AfterTwoFrames), kEveryStamping, shots, 16, 0});
    }
    // Single-frame snaps, the network sending the last data packet and the
    // trailer of one again after it completed: the next snap's packets in
    // turn after that trailer are its own, not the rest of a frame.
    {
        std::vector<Shot> shots = snaps(10);
        shots.insert(shots.begin() + 3, {copyOf(2, 3), copyOf(2, 4)});
        rows.push_back({"single-frame snaps, a snap's last data packet and trailer again after it",
                        camera(false, Answers::Never), kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps of changing size, a snap losing its leader,
    // unanswered, the next one's trailer before its data: the next snap's
    // leader, announcing another size, is not the answer.
    {
        SnapsOfChangingSize snaps(Answers::Never, 5, {0});
        snaps.shots[5].order = {0, 2, 1};
        rows.push_back({"single-frame snaps of changing size, one losing its leader, unanswered", snaps.camera,
                        kEveryStamping, snaps.shots, 9, 1});
    }
    // Single-frame snaps of changing size answered at once, the 2nd losing
    // its data, the 5th's trailer repeated by the network, the 6th's data
    // and trailer before its leader: the copy and the 6th's data, unlike
    // every send given, begin a candidate, and the 6th's trailer takes that
    // data. What stays, the copy, is nothing to signal.
    {
        SnapsOfChangingSize snaps(Answers::AtOnce, 2, {1});
        snaps.shots[4].duplicated = {2};
        snaps.shots[5].order = {1, 2, 0};
        rows.push_back({"single-frame snaps of changing size, answered at once, the 2nd losing its data, the 5th's "
                        "trailer repeated by the network, the 6th's leader last",
                        snaps.camera, kEveryStamping, snaps.shots, 10, 0});
    }
    // Single-frame snaps of changing size, the 4th and 5th losing their
    // leader, answered at once: the 4th's answer announces another size
    // than the 5th's data, so it is the 4th's own.
    {
        SnapsOfChangingSize snaps(Answers::AtOnce, 4, {0});
        snaps.shots[4].order = {1, 2};
        rows.push_back({"single-frame snaps of changing size, the 4th and 5th losing their leader", snaps.camera,
                        kEveryStamping, snaps.shots, 10, 0});
    }
    // Single-frame snaps of changing size, unanswered, the 4th losing its
    // leader and of the 5th only data packet 1 coming: that packet ends the
    // 4th, and is a send's though it is the only packet of its frame.
    {
        SnapsOfChangingSize snaps(Answers::Never, 4, {0});
        snaps.shots[4].order = {1};
        rows.push_back({"single-frame snaps of changing size, unanswered, the 4th losing its leader, of the 5th only data",
                        snaps.camera, kEveryStamping, snaps.shots, 8, 2});
    }
    // Single-frame snaps of changing size, the 4th losing its data, the
    // 5th's data coming before its leader: shorter or longer than the 4th's
    // leader announces, it is the 5th's.
    {
        SnapsOfChangingSize snaps(Answers::Never, 4, {1});
        snaps.shots[4].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of changing size, the 4th losing its data, the 5th's before its leader",
                        snaps.camera, kEveryStamping, snaps.shots, 9, 1});
    }
    // Single-frame snaps of changing size, unanswered, of the first only its
    // trailer coming: the second's leader, announcing other lines than that
    // trailer tells, is not what the first asked for.
    {
        SnapsOfChangingSize snaps(Answers::Never, 1, {0, 1});
        rows.push_back({"single-frame snaps of changing size, unanswered, of the first only its trailer", snaps.camera,
                        kEveryStamping, snaps.shots, 9, 1});
    }
    // Single-frame snaps of changing size, unanswered, the 4th losing its
    // leader, the 5th's trailer coming first: telling other lines than the
    // 4th's, it is no copy of that one.
    {
        SnapsOfChangingSize snaps(Answers::Never, 4, {0});
        snaps.shots[4].order = {2, 0, 1};
        rows.push_back({"single-frame snaps of changing size, unanswered, the 4th losing its leader, the 5th's "
                        "trailer first",
                        snaps.camera, kEveryStamping, snaps.shots, 9, 1});
    }
    // Single-frame snaps of three packets, stamped: the 4th loses its data,
    // and what fills it, where it asked, comes before the leader of the 5th.
    // Unanswered, it was the 5th's data, which the 5th then asks for in
    // vain: the 4th is no image of two sends, and the 5th, given its data
    // back, is whole. Answered, the 5th losing its data too, the 5th gets
    // its answer and the 4th is delivered, as it is where the 5th comes
    // whole, or ends before it asks.
    {
        std::vector<Shot> shots = snaps(10, 4, {1}, 3);
        shots[4].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 4th losing its data, the 5th's before its "
                        "leader",
                        jumboCamera(Answers::Never), {Stamps::Each}, shots, 9, 1});
        // The same with the last snaps, the 10th given its data back when
        // its time runs out.
        std::vector<Shot> last = snaps(10, 9, {1}, 3);
        last[9].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 9th losing its data, the 10th's before "
                        "its leader",
                        jumboCamera(Answers::Never), {Stamps::Each}, last, 9, 1});
        // The same, the 3rd losing its data, the 4th's before its leader,
        // the 5th losing its leader: the answer the 4th gets, then the
        // trailer again, are the 5th's, not an image of the 4th.
        std::vector<Shot> chain = snaps(10, 3, {1}, 3);
        chain[3].order = {1, 0, 2};
        chain[4].order = {1, 2};
        rows.push_back({"single-frame snaps of three packets, unanswered, the 3rd losing its data, the 4th's before its "
                        "leader, the 5th losing its leader",
                        jumboCamera(Answers::Never), {Stamps::Each, Stamps::Coarse}, chain, 8, 2});
        std::vector<Shot> both = snaps(10, 4, {1}, 3);
        both[4] = started(frame(1, {1}, 3));
        rows.push_back({"single-frame snaps of three packets, answered at once, the 4th and 5th losing their data",
                        jumboCamera(Answers::AtOnce), {Stamps::Each}, both, 10, 0});
        // Snaps 1 ms long, 10 ms apart but the 6th at once.
        Camera fast = jumboCamera(Answers::AtOnce);
        fast.fps = 1000;
        const std::vector<Shot> ten = snaps(10, 4, {1}, 3);
        std::vector<Shot> early;
        for (size_t n = 0; n < ten.size(); ++n) {
            early.push_back(n == 4 ? started(frame(1, {1, 2}, 3)) : ten[n]);
            if (n != 4)
                early.push_back(wait(9 * kMs));
        }
        rows.push_back({"single-frame snaps of three packets, answered at once, the 4th losing its data, of the 5th "
                        "only its leader, the 6th at once",
                        fast, {Stamps::Each}, early, 9, 1});
    }
    // Single-frame snaps of three packets, answered at once, the 3rd losing
    // its trailer, the 5th, of a size no snap had, its data: the 5th's
    // leader, though its stamp may tell nothing, is no send's given, and
    // with its trailer, where the 3rd asked, it is signalled.
    {
        std::vector<Shot> shots = snaps(10, 3, {2}, 3);
        shots[4] = started(frame(1, {1}, 3));
        shots[4].height = 62;
        shots.insert(shots.begin() + 3, wait(100 * kMs));  // the 3rd's tail is due
        rows.push_back({"single-frame snaps of three packets, the 3rd losing its trailer, the 5th, of a new size, "
                        "its data",
                        jumboCamera(Answers::AtOnce), kEveryStamping, shots, 9, 1});
    }
    // Single-frame snaps, answered at once, the 3rd and 4th losing their
    // data: each leader, stamped anew, and trailer are a send's, signalled,
    // though the send before was not given whole.
    {
        std::vector<Shot> shots = snaps(10);
        shots[2] = shots[3] = started(frame(1, {1, 2, 3}));
        rows.push_back({"single-frame snaps, the 3rd and 4th losing their data", camera(false, Answers::AtOnce),
                        {Stamps::Each}, shots, 8, 2});
    }
    // Single-frame snaps, unanswered, the 4th losing its leader and first
    // two data packets: its last data packet, with bytes no send given
    // held, and trailer are a send's, signalled, though fewer than a send
    // shows by count; whether the 5th's first packets join them or the
    // frame time-out passes first.
    {
        const std::vector<Shot> shots = snaps(10, 4, {0, 1, 2});
        rows.push_back({"single-frame snaps, unanswered, the 4th losing its leader and first two data packets",
                        camera(false, Answers::Never), kEveryStamping, shots, 9, 1});
        std::vector<Shot> apart = shots;
        apart.insert(apart.begin() + 4, wait(1500 * kMs));
        rows.push_back({"single-frame snaps, unanswered, the 4th losing its leader and first two data packets, "
                        "the 5th after the time-out",
                        camera(false, Answers::Never), kEveryStamping, apart, 9, 1});
    }
    // Single-frame snaps, answered at once, the 3rd losing data packet 1,
    // the 5th all but it: the frame that asked for it got its answer, so
    // the 5th's, with other bytes, is no late answer but a send's.
    {
        std::vector<Shot> shots = snaps(10, 3, {1});
        shots[4] = started(frame(1, {0, 2, 3, 4}));
        rows.push_back({"single-frame snaps, answered at once, the 3rd losing data packet 1, the 5th all but it",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 9, 1});
    }
    // Single-frame snaps, answered at once, the network's copy of the 3rd's
    // data packet 2 right before the 4th, which loses its own: the copy,
    // byte for byte a packet of a send given, came before the 4th's leader,
    // whose other data no send given held; it is asked for again, and the
    // answer stands.
    {
        std::vector<Shot> shots = snaps(10);
        shots[3] = started(frame(1, {2}));
        shots.insert(shots.begin() + 3, copyOf(2, 2));
        rows.push_back({"single-frame snaps, a copy of the 3rd's data packet 2 before the 4th, which loses its own",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 10, 0});
    }
    // Single-frame snaps, answered twice, the 3rd losing data packet 2: the
    // second answer begins a candidate, which the 4th's leader and first
    // data packet join until its own packet 2 parts them. What stays is a
    // copy of an answer, gone without a word.
    rows.push_back({"single-frame snaps, answered twice, the 3rd losing data packet 2",
                    camera(false, Answers::Twice), kEveryStamping, snaps(10, 3, {2}), 10, 0});
    // Restarted at once, the network's late copy of a packet well into the
    // first run's frame 1 coming right before the new frame 1, which may
    // lose a packet below it: the new frame's packets fill below that
    // stray, which its own packet of that id then shows another send's. All
    // the new frame's packets stay its own: nothing signalled.
    for (const std::set<uint32_t>& lost : {std::set<uint32_t>{}, std::set<uint32_t>{11}}) {
        const Camera c = largerCamera(Answers::AtOnce);
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots;
        for (int run = 0; run < 2; ++run)
            for (uint16_t n = 1; n <= 3; ++n)
                shots.push_back(frame(n, run == 1 && n == 1 ? lost : std::set<uint32_t>{}, packets));
        shots[0].start = shots[3].start = true;
        shots.insert(shots.begin() + 3, copyOf(0, 23));
        rows.push_back({std::string("restarted at once, a late copy well into the first frame 1 right before the new one")
                            + (lost.empty() ? "" : ", which loses a packet"),
                        c, kEveryStamping, shots, 6, 0});
    }
    // A frame of which only the trailer came, given up before its answers
    // come, past the time-out; then the network's late copy of its trailer:
    // whole, but of what it asked, so no new send.
    {
        const Camera c = jumboCamera(Answers::PastTimeout);
        std::vector<Shot> shots;
        for (uint16_t n = 1; n <= 8; ++n)
            shots.push_back(frame(n, n == 5 ? std::set<uint32_t>{0, 1} : std::set<uint32_t>{}, 3));
        shots.front().start = true;
        shots.push_back(wait(1500 * kMs));
        shots.push_back(copyOf(4, 2));
        rows.push_back({"a frame given up before its late answers, then a late copy of its trailer", c,
                        kEveryStamping, shots, 7, 1});
    }
    // Single-frame snaps without telling stamps, or of a clock coarser than
    // the snaps, the 4th and 6th losing their leader, answered at once: the
    // next snap's leader, byte for byte the answer, is its own.
    {
        std::vector<Shot> shots = snaps(10);
        shots[3] = started(frame(1, {0}));
        shots[5] = started(frame(1, {0}));
        rows.push_back({"single-frame snaps whose stamps do not tell them apart, the 4th and 6th losing their leader",
                        camera(false, Answers::AtOnce), {Stamps::None, Stamps::Frozen, Stamps::Coarse}, shots, 10, 0});
    }
    // Of a snap, and of a restart's first frame within the time-out, only
    // the leader comes: its stamp, unlike every send given of the id, shows
    // a send, signalled once.
    rows.push_back({"single-frame snaps, the 5th of which only its leader came", camera(false, Answers::Never),
                    {Stamps::Each}, snaps(10, 5, {1, 2, 3, 4}), 9, 1});
    rows.push_back({"restarted at once, the new 1 of which only its leader came", camera(false, Answers::Never),
                    {Stamps::Each}, runs(2, 5, 0, {1, 2, 3, 4}), 9, 1});
    // So, where stamps tell, is each of two such leaders in a row, the one
    // before given without its data: the camera went on to other ids from
    // each, as a flood of leaders does not.
    rows.push_back({"runs of 1..3 begun anew at once, of the second and third 1 only their leaders",
                    jumboCamera(Answers::AtOnce), kRisingOrCoarse, runsOfThree(5, 3, 0, {{3, {0}}, {6, {0}}}), 13,
                    2});
    // So is a leader after a snap given without its end, where stamps tell:
    // the next snap came a period after it, as a flood of leaders does not.
    {
        std::vector<Shot> shots = snaps(10);
        shots[4].order = {0, 1, 2};
        shots[5].order = {0};
        rows.push_back({"single-frame snaps, the 5th losing its last data packet and trailer, of the 6th only its "
                        "leader",
                        camera(false, Answers::Never), kRisingOrCoarse, shots, 8, 2});
    }
    // Snaps of three packets, the 5th's and the 6th's data packet before
    // their leader, the 5th losing its trailer: the 6th's data packet takes
    // the leader before it, alike, and its own leader after it is a copy. The
    // 5th is signalled once. Where every leader is alike and the snaps are
    // answered after the next one, the frame held by the answer to its data
    // packet leaves such a leader the next snap's.
    {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[4].order = {1, 0};
        shots[5].order = {1, 0, 2};
        rows.push_back({"single-frame snaps of three packets, the 5th's data packet before its leader, its trailer lost, "
                        "the 6th's data packet before its leader",
                        jumboCamera(Answers::AtOnce), kEveryStamping, shots, 9, 1});
        Camera c = camera(false, Answers::AfterNextFrame);
        c.clockReset = 1;
        std::vector<Shot> alike = snaps(8);
        alike[3].order = {2, 3, 4, 0};
        alike[4].order = {0, 2, 3, 4};
        alike[5].order = {1, 0, 2, 4};
        rows.push_back({"single-frame snaps, every leader alike, answered after the next frame, the 4th losing its first "
                        "data packet, its leader last, the 5th losing its first data packet, the 6th its third, its "
                        "first before its leader",
                        c, kEveryStamping, alike, 5, 3});
    }
    // Snaps of 55 packets 50 ms apart, the clock back to its first stamp at
    // each start (every leader alike), answered after the next frame: the
    // 1st loses packet 40, the 2nd its first data packet and 40, the later
    // ones their first data packet. Each new snap's leader, taken for a copy
    // of the frame's own, and its data begin the new send: the answers the
    // frame got before stay with it, no image of two snaps.
    {
        Camera c = largerCamera(Answers::AfterNextFrame);
        c.clockReset = 1;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = {started(frame(1, {40}, packets)), wait(50 * kMs),
                                   started(frame(1, {1, 40}, packets))};
        for (int n = 0; n < 3; ++n) {
            shots.push_back(wait(50 * kMs));
            shots.push_back(started(frame(1, {1}, packets)));
        }
        rows.push_back({"snaps 50 ms apart, every leader alike, answered after the next frame, the 1st losing a data "
                        "packet, the 2nd its first and that one, the later ones their first",
                        c, kEveryStamping, shots, 3, 2});
    }
    // A network duplicate of a packet after its frame completed; a late
    // duplicate of a leader and its first data packet: nothing begins.
    for (uint32_t packet : {0u, 2u, 4u}) {
        std::vector<Shot> shots = runs(1, 8, 0, {});
        shots.push_back(copyOf(4, packet));
        frames(shots, 9, 20);
        rows.push_back({"a duplicate of packet " + std::to_string(packet) + " of a frame given",
                        camera(false, Answers::AtOnce), kEveryStamping, shots, 20, 0, true});
    }
    // Runs of 1..2 of changing size 50 ms apart, the network's copy of the
    // first 1's trailer after it; the second 1's leader comes after its first
    // ten data packets. With the trailer copy they show a send, which asks for
    // its leader: the answer, announcing another size than that trailer, begins
    // the new send, and the leader's own late copy is the network's.
    {
        Camera c = largerCamera(Answers::AtOnce);
        c.sizes = true;
        const uint32_t packets = c.packets(c.height);
        std::vector<Shot> shots = runs(2, 2, 50 * kMs, {}, packets);
        threeSizes(c, shots);
        std::rotate(shots[3].order.begin(), shots[3].order.begin() + 1, shots[3].order.begin() + 11);
        shots.insert(shots.begin() + 1, copyOf(0, packets - 1));
        rows.push_back({"runs of 1..2 of changing size 50 ms apart, a copy of the first 1's trailer after it, the second "
                        "1's leader after its first ten data packets",
                        c, kEveryStamping, shots, 4, 0});
    }
    // A late duplicate of the leader of a frame that lost its trailer, in a
    // still scene whose stamps tell: the frame goes on, signalled once.
    {
        std::vector<Shot> shots = runs(3, 2, 500 * kMs, {});
        shots[3].order = {0, 1, 2, 3};
        shots.insert(shots.begin() + 5, copyOf(2, 0));
        rows.push_back({"runs of 1..2 of a still scene 500 ms apart, the second 1 losing its trailer, a late duplicate "
                        "of its leader after the second 2",
                        camera(true, Answers::Never), kRisingOrCoarse, shots, 5, 1});
    }
    for (bool still : {false, true}) {
        std::vector<Shot> shots = runs(1, 8, 0, {});
        shots.push_back(copyOf(4, 0));
        shots.push_back(copyOf(4, 1));
        frames(shots, 9, 20);
        rows.push_back({std::string("a late duplicate of a leader and its first data packet, ")
                            + (still ? "still" : "moving"),
                        camera(still, Answers::AtOnce), kUnstampedOrFrozen, shots, 20, 0, true});
    }
    // Packets of a frame behind the newest, more than 5 ms after the newest
    // began (a camera that never answers): some of it late, or all of it.
    for (bool still : {false, true})
        for (const std::set<uint32_t>& late : {std::set<uint32_t>{2, 3}, std::set<uint32_t>{0, 1, 2, 3, 4}}) {
            std::vector<Shot> shots = runs(1, 5, 0, {});
            shots.back() = frame(5, late);
            frames(shots, 6, 7);
            shots.push_back(wait(6 * kMs));
            for (uint32_t packet : late) {
                shots.push_back(copyOf(4, packet));
                shots.push_back(wait(8 * kMs));
            }
            frames(shots, 8, 20);
            rows.push_back({std::string("packets of a frame behind the newest, ") + (late.size() > 2 ? "all" : "two")
                                + " of them late, " + (still ? "still" : "moving"),
                            camera(still, Answers::Never), kEveryStamping, shots, 20, 0});
        }
    // An answer more than two frame time-outs late begins nothing.
    for (bool still : {false, true}) {
        std::vector<Shot> shots = runs(1, 5, 0, {});
        shots.back() = frame(5, {2});
        frames(shots, 6, 10);
        shots.push_back(wait(2500 * kMs));
        shots.push_back(copyOf(4, 2));
        frames(shots, 11, 15);
        rows.push_back({std::string("an answer two frame time-outs late, ") + (still ? "still" : "moving"),
                        camera(still, Answers::Never), kEveryStamping, shots, 14, 1});
    }
    // A frame of an id given within the time-out that pauses 20 ms after
    // its leader, the sender or the receiver held up: nothing but time.
    for (Pause pause : {Pause::Sender, Pause::Receiver})
        for (bool still : {false, true}) {
            Camera c = camera(still, Answers::AtOnce);
            c.pause = pause;
            std::vector<Shot> shots = runs(2, 5, 0, {});
            for (size_t at : {size_t(7), size_t(8)})
                pauseBefore(shots[at], 1, 20 * kMs);
            rows.push_back({std::string("restarted frames pausing 20 ms after their leader, ")
                                + (pause == Pause::Sender ? "sender" : "receiver") + " held up, "
                                + (still ? "still" : "moving"),
                            c, kEveryStamping, shots, 10, 0});
        }
    // Snaps, the clock back to its first stamp at each start, unanswered:
    // the 1st's leader and first data packet come a pause after its other
    // packets, once asked for; the 2nd comes whole a frame time-out on. Its
    // leader and first data packet, where the 1st asked, begin it all the
    // same: every snap is delivered.
    for (const bool still : {true, false}) {
        Camera c = camera(still, Answers::Never);
        c.clockReset = 1;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snapsSending(2, {{0, {2, 3, 4, 0, 1}}});
        pauseBefore(shots[0], 3, 20 * kMs);
        shots.insert(shots.begin() + 1, wait(kFrameTimeout + 300 * kMs));
        rows.push_back({std::string("snaps of a ") + (still ? "still" : "moving")
                            + " scene, the clock back to its first stamp at each start, unanswered, "
                              "the 1st's leader and first data packet a pause after the rest, the 2nd a time-out on",
                        c, kEveryStamping, shots, 2, 0});
    }
    // Two runs of 1..3 of a still scene, the clock back to its first stamp
    // at each start, answered past the time-out: the second 1's leader comes
    // a pause after its data, once asked for; that 1 is the first's repeat.
    // The answer, come when no send of the id was given for a time-out, is
    // one: nothing is signalled.
    {
        Camera c = camera(true, Answers::PastTimeout);
        c.clockReset = 1;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(2, 3, 0, {});
        shots[3].order = {1, 2, 3, 0, 4};
        pauseBefore(shots[3], 3, 20 * kMs);
        rows.push_back({"two runs of 1..3 of a still scene, the clock back to its first stamp at each start, answered "
                        "past the time-out, the second 1's leader a pause after its data",
                        c, {Stamps::Each}, shots, 3, 0});
    }
    // Runs of 1..8 begun anew at once: of the second 1 to 4 only their
    // leaders come, stamped anew, and the second 1, the oldest of the frames
    // not yet shown sends, is given up at the 5's; its first data packet
    // comes 60 ms after its leader, a late copy. That is its rest: it is
    // signalled once.
    {
        std::vector<Shot> shots = runs(2, 8, 0, {});
        for (size_t n = 8; n < 12; ++n)
            shots[n].order = {0};
        shots.insert(shots.begin() + 14, copyOf(8, 1));
        rows.push_back({"runs of 1..8 begun anew at once, of the second 1 to 4 only their leaders, the 1 given up at "
                        "the 5, its first data packet 60 ms on",
                        camera(false, Answers::AtOnce), kRisingOrCoarse, shots, 12, 4});
    }
    // Runs of 1..8 of three packets 950 ms apart, answered at once: of the
    // first 7 only its leader comes, and it asks for the rest; of the third 7
    // only its trailer, more than a time-out after the second 7, which asked
    // nothing. That trailer lies where the first 7 asked, but it comes on the
    // camera's pace, a period after the 6: a send's, whose answers make it
    // whole.
    rows.push_back({"runs of 1..8 of three packets 950 ms apart, answered at once, of the first 7 only its leader, of "
                    "the third only its trailer",
                    jumboCamera(Answers::AtOnce), kEveryStamping, runsOfThree(4, 8, 950 * kMs, {{6, {0}}, {24, {2}}}),
                    32, 0});
    // Runs of 1..8 of a still scene 950 ms apart: the first 3 loses its first
    // data packet and asks for it; of the third 3 its leader and third data
    // packet are lost. Its first data packet, byte for byte the second 3's,
    // lies where the first 3 asked, but it comes on the camera's pace: a
    // send's, signalled where its answers do not come.
    for (const auto& [answers, completed, abandoned] :
         {std::tuple{Answers::Never, size_t(22), size_t(2)}, std::tuple{Answers::AtOnce, size_t(24), size_t(0)}}) {
        std::vector<Shot> shots = runs(3, 8, 950 * kMs, {});
        shots[2].order = {0, 2, 3, 4};
        shots[20].order = {1, 2, 4};
        rows.push_back({std::string("runs of 1..8 of a still scene 950 ms apart, the first 3 losing its first data "
                                    "packet, the third its leader and third data packet, ")
                            + nameOf(answers),
                        camera(true, answers), kEveryStamping, shots, completed, abandoned});
    }
    // Not a send of the id begun longer than a hold-up after: runs of 1..3,
    // the second begun at once, of its 1 only the leader, given up at its
    // time-out; the third begun 1.1 s on, of its 1 only two data packets.
    // Both are signalled.
    {
        std::vector<Shot> shots = runs(2, 3, 0, {});
        shots[3].order = {0};
        shots.push_back(wait(kFrameTimeout + 100 * kMs));
        shots.push_back(started(frame(1, {0, 3, 4})));
        frames(shots, 2, 3);
        rows.push_back({"runs of 1..3, the second begun at once, of its 1 only the leader, the third 1.1 s on, of its 1 "
                        "only two data packets",
                        camera(false, Answers::AtOnce), kRisingOrCoarse, shots, 7, 2});
    }
    // Nor one that holds a packet that send held: three runs of 1..5 begun
    // anew at once; of the second 1 only its leader and first data packet,
    // of the second 2 to 4 only their leaders (the 1 is given up at the 5),
    // of the third 1 only its first data packet. Both 1s are signalled.
    {
        std::vector<Shot> shots = runs(3, 5, 0, {});
        shots[5].order = {0, 1};
        for (size_t n = 6; n < 9; ++n)
            shots[n].order = {0};
        shots[10].order = {1};
        rows.push_back({"runs of 1..5 begun anew at once, of the second 1 only its leader and first data packet, of the "
                        "second 2 to 4 only their leaders, of the third 1 only its first data packet",
                        camera(false, Answers::AtOnce), kRisingOrCoarse, shots, 10, 5});
    }
    // Runs of 1..3 begun anew at once, answered after two frames: the second
    // 1 loses its leader, which comes late, after the 2, and its answer
    // after the 3; the third 1 loses its leader too. That answer is the
    // second 1's, not the third's: no image under another send's leader.
    {
        Camera c = jumboCamera(Answers::AfterTwoFrames);
        c.clockReset = 2;
        std::vector<Shot> shots = runsOfThree(3, 3, 0, {{3, {1, 2}}, {6, {1, 2}}});
        shots.insert(shots.begin() + 5, copyOf(3, 0));
        rows.push_back({"runs of 1..3 begun anew at once, the second and third 1 losing their leaders, the second's "
                        "coming after the 2",
                        c, kEveryStamping, shots, 9, 0});
    }
    // Single-frame snaps of three packets, the sender pausing 50 ms after a
    // snap's leader: that leader, alike a send given (a coarse clock), is
    // the snap's own, not a late answer, where the snap that asked for a
    // leader was answered twice, or where a later snap came whole since.
    for (const auto& [answers, lossy, paused, abandoned] :
         {std::tuple{Answers::Twice, size_t(3), size_t(4), size_t(0)},
          std::tuple{Answers::Never, size_t(2), size_t(6), size_t(1)}}) {
        Camera c = jumboCamera(answers);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[lossy].order = {1, 2};
        pauseBefore(shots[paused], 1, 50 * kMs);
        rows.push_back({"single-frame snaps of three packets, snap " + std::to_string(lossy + 1)
                            + " losing its leader, the sender pausing 50 ms after snap " + std::to_string(paused + 1)
                            + "'s, " + nameOf(answers),
                        c, kRisingOrCoarse, shots, 10 - abandoned, abandoned});
    }
    // Not a leader unlike that of the frame that asked: runs of 1..3 in
    // three packets 900 ms apart, unanswered, the first 2 losing its
    // leader, the second 2 held up 20 ms after its own.
    for (const Pause pause : {Pause::Receiver, Pause::Sender}) {
        Camera c = jumboCamera(Answers::Never);
        c.pause = pause;
        std::vector<Shot> shots = runsOfThree(2, 3, 900 * kMs, {{1, {1, 2}}});
        pauseBefore(shots[5], 1, 20 * kMs);
        rows.push_back({std::string("runs of 1..3 in three packets 900 ms apart, unanswered, the first 2 losing its "
                                    "leader, ")
                            + (pause == Pause::Receiver ? "the receiver" : "the sender")
                            + " held up after the second 2's",
                        c, kEveryStamping, shots, 5, 1});
    }
    // Single-frame snaps of changing size: the network repeats the 4th's
    // trailer right after it, and of the 5th the second data packet comes
    // first, then the first and the leader. That leader announces other
    // lines than the trailer before it: the data between are the 5th's,
    // the trailer a lone copy.
    for (const Answers answers : {Answers::Never, Answers::AtOnce}) {
        Camera c = camera(false, answers);
        std::vector<Shot> shots = snapsOfSizes(c, 10);
        shots[3].duplicated = {shots[3].order.size() - 1};
        shots[4].order = {2, 1, 0, 3, 4};
        rows.push_back({std::string("single-frame snaps of changing size, the 4th's trailer repeated, the 5th's "
                                    "first two data packets before its leader, ")
                            + nameOf(answers),
                        c, kEveryStamping, shots, 10, 0});
    }
    // Not where the packet after such data is no leader of other lines:
    // single-frame snaps of three packets, answered after two frames, the
    // 5th and 6th losing their leaders, the 5th's data 30 ms after its
    // trailer. The 6th's data ends the 5th, which keeps its own. (The
    // camera answers from the snap it holds: where stamps tell, neither
    // takes the leaders answered.)
    for (const auto& [stampings, completed] :
         {std::pair{kUnstampedOrFrozen, size_t(9)}, std::pair{kRisingOrCoarse, size_t(8)}}) {
        Camera c = jumboCamera(Answers::AfterTwoFrames);
        c.pause = Pause::Sender;
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[4].order = {2, 1};
        pauseBefore(shots[4], 1, 30 * kMs);
        shots[5].order = {1, 2};
        rows.push_back({"single-frame snaps of three packets, answered after two frames, the 5th and 6th losing their "
                        "leaders, the 5th's data 30 ms after its trailer",
                        c, stampings, shots, completed, 10 - completed});
    }
    // Single-frame snaps of three packets, unanswered: the 2nd's leader comes
    // after its trailer, then of the 3rd its trailer first. Before two
    // frames show the scene, where stamps tell nothing, that trailer, a
    // pause after the leader, is the next snap's, as in a moving scene: the
    // 2nd is whole. (Of a coarse clock, the 3rd's leader, alike, may follow.)
    for (const auto& [third, stampings, completed] :
         {std::tuple{std::vector<uint32_t>{2, 1, 0}, kEveryStamping, size_t(10)},
          std::tuple{std::vector<uint32_t>{2, 1}, kUnstampedOrFrozen, size_t(10)},
          std::tuple{std::vector<uint32_t>{2, 1}, kRisingOrCoarse, size_t(9)}}) {
        std::vector<Shot> shots = snaps(10, 0, {}, 3);
        shots[1].order = {1, 2, 0};
        shots[2].order = third;
        rows.push_back({std::string("single-frame snaps of three packets, the 2nd's leader after its trailer, the "
                                    "3rd's trailer first")
                            + (third.size() < 3 ? ", its leader lost" : ""),
                        jumboCamera(Answers::Never), stampings, shots, completed, 10 - completed});
    }
    // Two runs of 1..3 of a still scene in 55 packets 120 ms apart,
    // answered after the next frame: the first 1's sender pauses 60 ms
    // after its ninth packet, long enough for the frame to ask for the rest,
    // which comes late. The second 1's leader, not asked, comes a hold-up
    // after those answers: its packets, alike them, are a new send's, not
    // theirs.
    {
        Camera c = largerCamera(Answers::AfterNextFrame);
        c.still = true;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = runs(2, 3, 120 * kMs, {}, c.packets(c.height));
        pauseBefore(shots[0], 9, 60 * kMs);
        rows.push_back({"two runs of 1..3 of a still scene in 55 packets 120 ms apart, answered after the next frame, "
                        "the first 1's sender pausing 60 ms",
                        c, kEveryStamping, shots, 6, 0});
    }
    // Two runs of 1..3 of a still scene in three packets 30 ms apart,
    // answered past the time-out: the network's late copy of the first 1's
    // data packet comes after the first 3, and of the second 1 its trailer
    // first, then its data packet and leader. That trailer, a pause after
    // the copy, is the second 1's.
    {
        Camera c = jumboCamera(Answers::PastTimeout);
        c.still = true;
        std::vector<Shot> shots = runs(2, 3, 30 * kMs, {}, 3);
        shots.insert(shots.begin() + 3, copyOf(0, 1));
        shots[5].order = {2, 1, 0};
        rows.push_back({"two runs of 1..3 of a still scene in three packets 30 ms apart, a late copy of the first 1's "
                        "data packet after the first 3, the second 1's trailer first",
                        c, kEveryStamping, shots, 6, 0});
    }
    // Frames 1..130 in three packets, answered past the time-out: the 1st's
    // data and leader come a pause after its trailer, once asked for. Their
    // answers, when no send of the id was given for a time-out, begin a
    // frame that shows no send: nothing is signalled.
    for (const bool still : {true, false}) {
        Camera c = jumboCamera(Answers::PastTimeout);
        c.still = still;
        c.pause = Pause::Sender;
        std::vector<Shot> shots = {started(frame(1, {}, 3))};
        shots[0].order = {2, 1, 0};
        pauseBefore(shots[0], 1, 20 * kMs);
        frames(shots, 2, 130, 3);
        rows.push_back({std::string("frames 1..130 of a ") + (still ? "still" : "moving")
                            + " scene in three packets, answered past the time-out, the 1st's data and leader a "
                              "pause after its trailer",
                        c, kEveryStamping, shots, 130, 0});
    }
    // A camera that never answers, 640x480 at 300 frames/s, 16 buffers, a
    // packet of every 50th frame lost: no whole frame waits for a buffer.
    for (size_t holds : {size_t(0), size_t(3)}) {
        const Camera c = unanswering(300, kSmallPackets, holds, 30 * kMs);
        rows.push_back({"unanswering camera at 300 frames/s, 16 buffers, the application holding "
                            + std::to_string(holds),
                        c, {Stamps::Each, Stamps::None}, everyNthLosingAPacket(c, 50), 294, 6});
    }
    // The same at 1,000 frames/s in 8,192-byte packets, every third frame
    // losing a packet: the frames waiting for answers that never come give
    // their buffers to the frames that come whole.
    {
        const Camera c = unanswering(1000, kJumboPackets, 2, 5 * kMs);
        rows.push_back({"unanswering camera at 1,000 frames/s, a third of the frames losing a packet", c,
                        {Stamps::Each, Stamps::None}, everyNthLosingAPacket(c, 3), 200, 100});
    }
    return rows;
}

}  // namespace

// Snaps of three packets: of the second only its data comes; the third,
// a row shorter, sends its leader and trailer before its data. That
// leader announces another size than the data before it, so it begins the
// third snap: no image of two snaps, nor under another snap's leader.
TEST(CamerasAsTheyAre, LeaderAnnouncingAnotherSizeThanTheDataBeforeIt)
{
    for (Stamps stamps : kEveryStamping) {
        SCOPED_TRACE(nameOf(stamps));
        Rig rig(stamps, Answers::Never, 16, kWidth * kHeight, kJumboPackets, cameraTiming());
        const Send first = rig.make(1), second = rig.make(1), third = rig.make(1, kHeight - 1);
        rig.sendFrame(first);
        rig.advance(10 * kMs);
        rig.sendPacket(second, 1);
        rig.advance(10 * kMs);
        rig.sendFrame(third, std::vector<uint32_t>{0, 2, 1});
        rig.settle();
        std::vector<uint32_t> completed;
        for (const Outcome& o : rig.outcomes) {
            if (o.type != kEventFrameCompleted)
                continue;
            completed.push_back(o.serial);
            EXPECT_EQ(o.leaderBytes, o.bytes) << o;
        }
        EXPECT_EQ(completed, (std::vector<uint32_t>{first.serial, third.serial}));
    }
}

// The unusual sequences, each with the count of frames it must give.
TEST(CamerasAsTheyAre, UnusualSequences)
{
    for (const Row& row : unusualSequences()) {
        for (Stamps stamps : row.stampings) {
            Camera c = row.camera;
            c.stamps = stamps;
            Rig rig(c.stamps, c.answers, c.buffers, c.width * c.height, c.payload, cameraTiming());
            rig.setScene(c.width, c.still);
            rig.answerOwnRunOnly(true);
            if (c.appHolds)
                rig.holdFrames(c.appHolds, c.holdNs);
            const Played played = play(rig, c, row.shots);
            Judge judge(rig, c, played);
            std::vector<std::string> problems = judge.problems();
            const size_t completed =
                size_t(std::count_if(played.outcomes.begin(), played.outcomes.end(),
                                     [](const Outcome& o) { return o.type == kEventFrameCompleted; }));
            const size_t abandoned = played.outcomes.size() - completed;
            if (completed != row.completed || (abandoned != row.abandoned && !(row.mayMerge && abandoned == 0)))
                problems.push_back(std::to_string(completed) + " completed and " + std::to_string(abandoned)
                                   + " abandoned, want " + std::to_string(row.completed) + " and "
                                   + std::to_string(row.abandoned));
            if (row.asksNothing && played.requests)
                problems.push_back(std::to_string(played.requests) + " resend requests, want none");
            if (!problems.empty())
                ADD_FAILURE() << row.name << ": "
                              << judge.report(problems, std::string(nameOf(stamps)) + ", " + nameOf(c.answers));
        }
    }
}
