#include "FrameAssembler.h"

#include "FilterRequestBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gigefilter {

namespace {

constexpr int kMaxRequests = 3;
constexpr uint32_t kReorderWindow = 32;
constexpr size_t kSpareEvents = 64;    // queued beyond one frame per buffer
constexpr uint32_t kAhead = 64;        // ids a camera may lose whole between two frames of one run
constexpr int kFrozenRun = 4;          // leaders in a row with one stamp: the camera's clock stands still
constexpr size_t kOlderSends = 64;     // sends remembered besides the latest of each id
constexpr size_t kMaxAsked = 4096;     // frames whose requests are remembered at most
constexpr int64_t kAskedTimeouts = 4;  // frame time-outs an answer may come after the frame ended
constexpr uint32_t kAskedRuns = 8;     // runs of ids kept of what one frame asked
constexpr int kCandidates = 4;         // packets of reused ids not yet shown a send, frames at once
constexpr uint32_t kSendShown = 3;     // packets of a candidate not asked before: a send, not the network's copies
constexpr int kFilterTells = 128;      // bits set of a data filter that still tells packets apart
constexpr int kBufferless = 64;        // frames without a buffer taking their packets in silence
constexpr int64_t kDefaultWaitNs = 100000000;
// A new send's packets come within a hold-up of a sender or receiver (tens
// of ms) of each other: a frame held at a packet that may have been a new
// send's first is its own once nothing came for this long.
constexpr int64_t kHeldWaitNs = 100000000;
// A send's packets come closer together than this, unless its sender is
// held up: its leader comes right before its data.
constexpr int64_t kSendGapNs = 1000000;
// A candidate of late answers that took nothing for this long holds no more
// of them: answers to repeated requests come a retry apart.
constexpr int64_t kStaleCandidateNs = 200000000;
// In place of the data hash (odd) of a send given whole: one given
// incomplete, with its leader and trailer, and without.
constexpr uint32_t kEnds = 2;
constexpr uint32_t kNotWhole = 0;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

enum PacketFormat : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether packet `id` is among `ids`.
bool listed(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The middle of `count` values, which it reorders.
int64_t median(int64_t* values, int count)
{
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

bool isFrameEvent(uint32_t type)
{
    return type == kEventFrameCompleted || type == kEventFrameAbandoned;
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

// A leader in 32 bits, for telling leaders apart: its stamp and what it
// announces (format, size, offsets); 0 only for none.
uint32_t leaderMark(uint64_t stamp, const uint32_t* values)
{
    uint32_t mark = foldStamp(stamp);
    for (int i = 0; i < 5; ++i)
        mark = (mark ^ values[i]) * 0x9E3779B1u;
    return mark == 0 ? 1 : mark;
}

// Data packet `id` known by a few of its bytes; a frame's hash is the sum
// over its data packets, so the order they came in does not matter. Two
// sends of a still scene hash alike; a repeat by the network always does.
uint32_t shareHash(uint32_t id, const uint8_t* body, size_t length)
{
    const size_t n = std::min<size_t>(8, length);
    uint64_t head = 0, middle = 0, tail = 0;
    std::memcpy(&head, body, n);
    std::memcpy(&middle, body + (length - n) / 2, n);
    std::memcpy(&tail, body + length - n, n);
    uint64_t h = head * 0x9E3779B97F4A7C15ull ^ (middle + 0xC2B2AE3D27D4EB4Full) * 0x165667B19E3779F9ull ^ tail
                 ^ (uint64_t(id) << 32 | length);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

}  // namespace

FrameAssembler::FrameAssembler(Clock clock) : clock_(std::move(clock)), asked_(kMaxAsked) {}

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
        buffers_[i].status.assign(capacity_, kMissing);
        buffers_[i].shown.assign(capacity_ + 3, 1);  // room for the closing entry
        freeBuffers_.push_back(static_cast<int>(i));
    }
    open_.reserve(count + kCandidates + kBufferless + 8);
    slotOf_.assign(65536, -1);
    given_.assign(65536, Given{});
    older_.assign(kOlderSends, OlderSend{});
    sent_.assign(kOlderSends + 1, SentData{});
}

void FrameAssembler::destroyBuffers()
{
    buffers_.clear();
    freeBuffers_.clear();
    open_.clear();
    freeSlots_.clear();
    slotOf_.clear();
    ready_.clear();
    queuedFrames_ = 0;
    handed_.clear();
    held_ = -1;
    waiting_ = -1;
    lent_ = Lent::No;
    lentId_ = 0;
    spare_ = SpareTrailer{};
    given_.clear();
    older_.clear();
    olderNext_ = 0;
    sent_.clear();
    sentNext_ = 0;
    asked_.clear();
    newestId_ = 0;
    lastFresh_ = 0;
    begins_ = 0;
    nextSeq_ = 1;
    dropped_ = 0;
    stampsChange_ = false;
    still_ = false;
    moving_ = false;
    lastWholeHash_ = 0;
    frozen_ = false;
    lastStamp_ = 0;
    lastStampId_ = 0;
    sameStamps_ = 0;
    coarse_ = false;
    clockBack_ = false;
    pace_ = Pace{};
    sendGaps_ = SendGaps{};
    sendsBegun_ = 0;
    lastBegunId_ = 0;
    runBegunNo_ = 0;
    runBegunAt_ = 0;
    lastBlockId_ = 0;
    lastAt_ = 0;
    completedBy_ = Completed{};
    completedBefore_ = Completed{};
    shownBuffer_ = -1;
}

uint32_t FrameAssembler::expectedBytes(const Frame& f)
{
    return imageBytes(f.values);
}

// The bytes of an image of leader values `values` (pixel format, width,
// height, ...).
uint32_t FrameAssembler::imageBytes(const uint32_t* values)
{
    const uint64_t bits = (values[0] >> 16) & 0xFF;
    return static_cast<uint32_t>(uint64_t(values[1]) * values[2] * bits / 8);
}

// ---------------------------------------------------------------------------
// Which frame a packet belongs to.
//
// On the wire a frame is known only by its 16-bit block id, which the camera
// uses again when its ids come round, when it begins them anew (a restart)
// and for every frame of single-frame acquisition, while packets of earlier
// sends may still arrive: answers to resend requests, repeats by the
// network, strays. Where the wire cannot tell, in this order: no image of
// two sends, nor with another send's leader; no send of which packets
// arrived vanishes unseen; a stream that uses no id twice is assembled as a
// plain per-id assembler would; a frame is signalled once; a whole frame
// repeated by the network is delivered once where the stamps tell.
//
// Two paths, chosen by the id (and a late copy by its bytes):
// - An id not given within the frame time-out, near the ids the camera
//   sends now, begins a frame, which takes its packets in any order until
//   it is whole or its time runs out. Whole, byte for byte the send given of
//   its id within two time-outs, where stamps tell and the scene moves, it
//   is the network's repeat, come late, and dropped.
// - An id given within the time-out, or far from the camera's run, or a data
//   packet byte for byte one of a send of the id given whole within two
//   time-outs (the network's copy, come late; not, in a still scene, one come
//   on the camera's pace), begins a candidate that collects its packets like
//   any frame but asks for nothing and shows nothing until it shows itself a
//   send: three packets not asked of a frame given (a data packet no send given
//   held, asked of one given whole, counts where its leader's stamp tells), or
//   all but one (the network's copies come one or two at a time; not data after
//   its trailer that a send given held: a copy of a trailer, then a late one of
//   data), or its leader and all its data, unlike every send given (no answers
//   due under the id, or its leader asked of none), or its trailer right after
//   all its other packets where no send of the id was given whole (late answers
//   bring what a frame given up lacked, not its trailer). A lone stray or copy
//   vanishes at the time-out, or at a packet that comes after nothing came for
//   longer than a sender or receiver is held up (a send's packets come closer
//   together; after a late answer, longer than a retry, but at a leader not
//   asked: answers to a retry come alone, a new send's leader, as in a still
//   scene, may come before packets alike those answers), and, in a moving
//   scene, data copies alone at a leader stamped unlike every send given; these
//   are a send's, signalled if it ends incomplete: a leader unlike those of the
//   sends given of the id (its stamp, or the size it announces), not asked of
//   one (unless sent on the camera's pace), right after a send given whole or
//   with its two ends, or with its own trailer, or stamped on the camera's
//   pace, or of the id that comes next, or before a send of another id began,
//   or a period or more before a new send ended its frame (a flood brings
//   leaders alone, back to back); a trailer telling other lines than the
//   trailers of the sends given of the id told, one at least; a data packet not
//   asked that no send given of the id held (known by a filter of the data of
//   the last sends given), also where it stays after a new send took the
//   packets by which its frame showed a send (asked or not, of a send: a late
//   answer costs a signal at worst), or came after its frame showed one (then
//   against the sends given when its frame began, which may be more than a
//   time-out old by the time the new send comes). A candidate is decided once,
//   when it is whole: a repeat, dropped, only where its leader and data hash
//   are a send given's and the stamps tell or, the last two frames completed
//   holding two images (a moving scene), it took answers (the camera answers
//   from the send it holds), or where it holds but one packet not asked, unless
//   its leader tells it from every send given of the id, or its data is unlike
//   all of them and the frame that asked last under it got its answers or its
//   leader was asked of none, or its id comes next in the run, or after the
//   send begun last where it was given before the camera began anew (a still
//   scene begun anew); or a mix, dropped, where sends given whole held each of
//   its data packets but its image is none of theirs (copies of an earlier
//   send, answered by the latest) (either keeps what it asked, as a frame given
//   does: its answers come all the same); otherwise a new send, delivered, and
//   the camera beginning anew where its id does not come next in the run (not a
//   send given again in a moving scene: the network's repeat), after which
//   frames of before may no longer ask: their answers would come from the new
//   run's sends (not those of ids a few before it: the new run's, begun before
//   it).
// What was asked of a frame given and comes with no frame open under the id is
// a late answer (not a leader unlike the one that frame came with): it begins
// no frame (a candidate, once a later frame of the id was given whole: a new
// send may begin with it; so does a leader alike, whose send's data may follow
// it; a frame, where it comes a period after the send begun last: on the
// camera's pace, a send's), and a candidate it begins is no send by it (a
// leader, only where that frame was given without its own, one for each time it
// asked: one given with it had its answer; data right after packets of other
// ids show that leader alone, or one alike a send given under a stamp that
// tells, of a clock that never went back (the network's late copy), no leader
// of theirs: their frame asks for its own; so does data a pause after a leader
// byte for byte that of the frame given last, which asked for its leader, of a
// clock not coarser than the frames, where no later frame of the id was given
// whole (an answer, where that frame's own came out of turn: a send's leader
// comes right before its data, but for a sender held up, and the snap of a
// coarse clock's next frame bears that stamp too); a trailer not asked right
// after it shows it a send's, which lost its data). Once a later frame of the
// id is given whole, asking nothing, answers bring its packets or a later
// send's: a leader or data unlike it is a send's, as where the asking frame got
// its answers. Till then, where no send of the id was given within the
// time-out, data that all lies where that frame asked shows no send. A
// candidate of such answers alone, of the id right before a send that shows the
// camera began anew, come within a period before it (not where the network
// swapped the two sends' packets), is that run's first send. A whole frame
// whose leader's stamp shows a new send, but whose data is a send given's while
// the scene is not still, asks again for what came where a frame asked: those
// may be late copies of the send given. So does a whole candidate for the
// packets, come before its leader, that a send given held, where it holds data
// no send given held or the scene moves: the network's copies.
// A packet is not the open frame's own where it is a new send's: the frame
// holds that packet with other bytes (a trailer telling other lines); or it
// lies past the frame's trailer, past or short of the size its leader
// announces, or is a leader announcing another size, or other lines than the
// frame's trailer tells, or stamped as many steps on from the frame completed
// last as periods passed since, where the frame, a send, began as many sends
// and periods after it (a camera stamps its frames a step apart and sends them
// a period apart); or, for a candidate, it is a copy of a packet it holds,
// unasked, in turn from the leader or first data packet (a new send of a still
// scene, or the network's whole repeat: begun by a data packet, a candidate, as
// a lone late copy may begin it; not a data packet of a moving scene whose
// stamps tell, nor a leader at a send, the scene shown moving or still, of a
// clock not coarser than the frames that never went back, or not since the send
// began). A copy of an answer, of the trailer or of the packet just before is
// the network's (not a leader whose stamp tells, come after longer than a
// send's packets lie apart: a whole repeat's first, or, of a clock coarser than
// the frames, the next snap's in the same tick). The frame ends; the holes it
// filled last, in rising order below the packet (but for packets the network
// swapped; answers or not: a new send's packets may fill what it asked for),
// and the copies just before it go with the new send (a data packet right after
// the frame's leader, or the network's copy of it, takes that leader alone: the
// new send's own, alike in both, the holes filled before it the frame's);
// before a leader, so do data packets that filled holes in rising order from
// one come a pause after the frame's packets, the leader right after them (what
// stays, a trailer of another send than the one given last, is that send's,
// signalled); so do, in any order, all that filled holes from one come a pause
// after the frame's packets, the packet right after them, where what stays is
// data that sends given whole held (a late copy began the frame), the leader
// too, whatever its stamp, or, that packet a leader announcing other lines than
// the frame's trailer, that trailer alone, the last send given's (the network's
// copy began the frame); so do, where what stays is such data, packets beyond
// all the frame held, in turn from one come a pause after the rest (a still
// scene's next send, its trailer first); and, at a frame of no leader whose
// trailer tells other lines, a few data packets ending the image it announces
// where they end it, and those come a pause after a leader alike the sends
// given that began the frame right after the packet before (the network's
// copy); not a leader announcing another shape than the packet, nor one stamped
// as many steps on (or back, in its run) as the frame began sends and periods
// after (or before) the last (not where that leader made the frame a send: it
// counts from that leader), or, come unasked in the period the frame began, as
// many steps on as periods passed till then (a snap lost whole begins no send),
// nor a stamped one come with the frame's first packet, the new send's a pause
// after it. The packet after one that completed a frame by packets in turn from
// its leader or first data packet after its trailer (answers too; unasked ones
// also past packets the frame holds, which a new send lost; of a reused id,
// from any data packet come unasked right after a trailer that came in turn),
// or, of a reused id, by any answer, decides whether those were the frame's
// own: the frame is held until then, and delivered at a packet of another id, a
// copy out of turn or the network's (not its trailer in turn after such a run
// from amid its data, or from the first data packet where the leader's stamp
// tells, nor past data it held before such a run from a leader come a pause
// after the rest: a new send's, its first packets lost), other bytes at or
// before the one held (in a moving scene, a leader stamped another send's,
// where a data packet come after a pause, or right after a trailer that did,
// holds it, takes that one as lent, below), a packet its held leader does not
// announce, or once nothing came for longer than a sender or receiver is held
// up (a new send's packets come closer together than that); held by its leader
// (come unasked after its trailer, or the answer), by the answer to its first
// data packet come right after the request or after packets of other ids, or by
// a data packet come unasked right after its other packets, also at a packet of
// its id after longer than a send's packets lie apart (not a copy of the
// trailer after an unasked leader), unless that leader's stamp tells it a later
// send's (more steps on than sends began since the frame completed last: fewer,
// of a clock coarser than the frames, may be its own) or, telling nothing, the
// leader came alone after a pause, not right after a request (the next snap's,
// its sender held up after it); such a packet is placed again where it may be a
// new send's (not the network's copy, unless a data packet of a still scene, or
// a leader whose stamp tells nothing, or that a coarse clock gives the next
// snap too, where it did not come right after the answer it copies). In a
// moving scene a copy of the answer holding the frame tells nothing: the camera
// answering twice, or the network repeating a new send's packet (a data packet,
// or a leader right after it), nor one of a stamped leader come unasked after
// the trailer, right after it (of a coarse clock, not where a pause came before
// that leader or the trailer); of a still scene, neither does a data packet's
// copy right after an answer that came right after its request (a second
// answer). Nor, in a moving scene, does a copy of a data packet come unasked
// that holds it: a send sends each packet once. A new send that takes the
// answer to the leader, byte for byte one given before where stamps tell
// nothing, leaves it the frame too. So does one that takes only a leader of a
// telling stamp that came right after the frame asked for it: the camera
// answered at once, and the new send lost its own leader. Of a reused id, a
// trailer after a leader that alone came after the frame's trailer (or unasked,
// a pause after data that came there too) is a new send's: the leader and
// trailer of a send that lost its data (in a moving scene, or, where stamps
// tell nothing, before two frames show the scene, only where it came right
// after that leader, or that leader after a pause). A frame completed by
// packets beyond all it held, in turn from one come unasked a pause after the
// rest, its leader stamped on the pace, is held until the next packet: a leader
// stamped as many steps on from the frame's as periods passed, two or more,
// shows them a send's between, whose first packets were lost with the frame's
// last ones (both are signalled); anything else delivers it. So does such a
// leader where an answer since holds the frame: the camera answers from the
// send it holds; as does, whatever the pause, a leader a period or more after
// the run where an answer, not in a run after the frame's trailer, holds it.
// Such a run come a period after the packet before, nothing between (the
// camera's period by how far apart its sends began), holds the frame too,
// whether stamps tell or not: any packet a period or more after the run shows
// it a send's between (a sender held up goes on right after it). One held by an
// answer come a period after it began, meeting a leader stamped as many steps
// on as periods passed, two or more, or other bytes at the answer's place a
// period or more after it, ends without that answer: the next send's (both are
// signalled); the packet met is a send's, not a late answer. A frame held by
// answers in turn after its trailer, or by one come a period after it began,
// that meets another send's leader (in a moving scene also a copy of its own,
// not the network's: a coarse clock's next snap) waits, out of its id's reach,
// while that send shows whose they were: given up where it asks in vain for
// those packets (a camera that does not answer: they were its own, come before
// its leader), which go back to it where it is whole with them, or where a new
// send takes what came as their answers (the next send's, come before its
// leader: that one is a send); delivered where it ends otherwise, or where its
// trailer came after a pause (its sender was held up, and the answers after
// that trailer were its own), unless the new send takes them. One that meets
// its trailer again, not asked for, as does a frame just given an answer, ends:
// a camera answers only what was asked, so that is the next send's, whose first
// packets the answers were. One that a frame waits on, whole with what that
// frame took in place of the answers it took (or of a data packet come unasked
// after a trailer that came with the rest), meeting another send's leader (of a
// coarse clock, also one alike), is a chain of sends whose packets came before
// their leaders: it takes back its own, the waiting frame is given up, and its
// answers go with the new send. A frame held by its leader or a data packet,
// come unasked after its trailer, that meets a new send's packet lends that
// packet to the new send and waits likewise: one of the new send's own at its
// place before its trailer (a data packet, also right after that trailer, or
// after the trailer the new send began with; a new send whole with a lent data
// packet is held for it), the new send then whole, shows the lent one the
// waiting frame's; otherwise the waiting frame ends without it, unless the lent
// one is a leader byte for byte either's: of no stamp, the waiting frame's data
// a send's, or, where stamps tell nothing or a coarse clock stamps it alike,
// met again by the new send. A trailer taken for a copy is kept: the next send
// of its id, ended lacking only its trailer with its leader come last (in
// reverse), or also the data the frame waiting on it took, began with it (where
// a new send takes a leader of no stamp from it, both keep that leader). A
// frame of a reused id holding a send given's leader, where stamps tell, takes
// a leader of another stamp before its trailer as its own: the one it held was
// a late copy. A leader not asked for, come a period after the trailer of a
// frame of a reused id that lacks it, begins the next send: the frame's own
// comes out of turn right after its packets, or after a hold-up that is no
// period. Frames are handed out as they complete. A candidate takes no buffer a
// frame needs, nor does a frame waiting for answers: it is given up for a frame
// that finds no free buffer. A candidate given up (or timed out) of no leader,
// whose packets all follow those of the send of its id given last, incomplete
// and without its trailer, begun within a hold-up of that send's last packet,
// is that send's rest: signalled with it, not again. A frame that finds none at
// all is signalled at once and takes its later packets in silence, up to its
// trailer; so does a send that a packet too large for its buffer ends. A copy,
// right after a frame's packets, of a leader it took from an answer the frame
// before got, or that began it as the answer to what that frame asked, or, not
// held, that it took from the frame before right after the packet that began it
// (alike in both), is the network's too.
// ---------------------------------------------------------------------------
void FrameAssembler::place(uint16_t blockId, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                           size_t length)
{
    // A candidate that took nothing for longer than a send's packets lie
    // apart holds strays or copies: it ends as at its time-out (after late
    // answers, only after a retry, unless at a leader not asked). So does one
    // of a moving scene that holds data packets alone, each explained by a
    // send given, at a leader stamped unlike every send given: they were
    // copies (an answer come twice), and the leader a new send's first.
    // So, at once, does one holding a leader byte for byte a send given's,
    // its stamp telling, once a send began after that leader came: a late
    // copy (a sender held up after its leader sends nothing else meanwhile).
    if (const int slot = slotOf_[blockId]; slot >= 0 && slot != held_ && slot != waiting_) {
        Open& c = open_[size_t(slot)];
        const int64_t quiet = now_ - c.f.last;
        const auto leaderCopyPassed = [&] {
            if (!c.f.leader || c.leaderAt == 0 || sendGaps_.lastFirst <= c.leaderAt || !stampTells(c.f.timestamp))
                return false;
            const uint32_t mark = leaderMark(c.f.timestamp, c.f.values);
            return anyGiven(blockId, [&](const Given& g) { return g.leader == mark; });
        };
        const auto newLeaderAfterCopies = [&] {
            return kind == kLeader && moving_ && !c.f.leader && !c.f.trailer && !unexplained(c) && stampTells(timestamp)
                   && unlikeGiven(blockId, leaderMark(timestamp, leaderValues(body).data()), false);
        };
        // A send of the run before the camera began anew (or a candidate
        // its new leader shows one) ends where the new run's send of its
        // id comes, right after the id it sent last: the packets that would
        // fill it are that send's.
        const bool newRunsSend = c.runEnded && blockIdSteps(lastBegunId_, blockId) == 1;
        if ((!c.send && !c.bufferless
             && (((quiet >= heldWait() || leaderCopyPassed())
                  && (quiet >= std::min(kStaleCandidateNs, timing_.frameTimeoutNs) || !lateAnswer(blockId, c.lastId)
                      || (kind == kLeader && !lateAnswer(blockId, 0))))
                 || newLeaderAfterCopies()))
            || newRunsSend)
            giveUp(c);
    }
    // Not where this is a leader that shows a send of the held frame's id
    // between it and the packets come a pause after its own: those, and the
    // answers the camera gave from its latest send, are that send's (below).
    if (held_ >= 0 && slotOf_[blockId] == held_
        && !(kind == kLeader && sendOfIdBetween(open_[size_t(held_)], timestamp))
        && heldGotOwn(kind == kTrailer && copyOf(open_[size_t(held_)], id, kind, timestamp, body, length)))
        deliverHeld();
    if (slotOf_[blockId] >= 0) {
        const int slot = slotOf_[blockId];
        Open& o = open_[size_t(slot)];
        if (o.bufferless) {
            takeInSilence(o, kind, timestamp);
            return;
        }
        if (id >= capacity_) {
            giveUpInSilence(o);  // larger than its buffer: it cannot complete
            return;
        }
        const int32_t status = buffers_[size_t(o.f.buffer)].status[id];
        if (kind == kLeader && status == kCame && !o.f.trailer) {
            // A leader before its trailer where the one it holds came with
            // the frame waiting on it, after that frame's trailer, may be its
            // own: then that one was the waiting frame's (whole, it shows
            // that; a new send's packets take this leader with them). Where
            // the one it holds is a send given's, a late copy, it is.
            const bool lent = lent_ == Lent::Taken && lentId_ == 0 && waitingOn(o);
            if ((lent || (stampTells(timestamp) && timestamp != o.f.timestamp && staleLeader(o)))
                && !outOfShape(o, id, kind, body, length)) {
                if (lent)
                    lent_ = Lent::Own;
                dropLeader(o);
                store(o, id, kind, timestamp, body, length);
                return;
            }
        }
        const bool rightAfterTrailer = o.f.trailer && o.lastId + 1 == o.f.total && now_ - o.f.last < kSendGapNs;
        const bool lentData = lent_ == Lent::Taken && lentId_ != 0 && waitingOn(o);
        if (lentData
            && ((kind == kPayload && status == kCame
                 && (!o.f.trailer || (o.f.received == 2 && !lentAnswer_) || rightAfterTrailer)
                 && id == lentId_ && !copyOf(o, id, kind, timestamp, body, length))
                || (kind == kTrailer && lentWithTrailer_ && !o.f.trailer))) {
            // The same for a data packet lent: other bytes at its place
            // before the trailer, right after it, or after it where the new
            // send began with it and holds nothing else (not an answer lent:
            // the next snap's, a period on, may come there), are the new
            // send's own. So is a trailer where the one lent came with the
            // frame's: the frame's, both.
            lent_ = Lent::Own;
            dropData(o, lentId_);
            if (uint64_t(lentId_) * payloadSize_ >= o.f.bytes)
                o.f.bytes = (lentId_ - 1) * payloadSize_;  // it ended the image: this one may end it elsewhere
            store(o, id, kind, timestamp, body, length);
            return;
        }
        // Held, by packets come after a pause or by an answer since (which
        // the camera gives from the send it holds): a leader stamped as many
        // steps on from the frame's own as periods passed since that one came
        // unasked, two or more, shows them a send's between. So does, where
        // they came a period after the rest, any packet a period or more
        // after them: a sender held up goes on right after. Anything else
        // delivers the frame held by the pause.
        if (slot == held_ && o.afterPauseFrom != kNone && (heldByPause_ || kind == kLeader)) {
            const bool between = (kind == kLeader && sendsBetween(o, timestamp))
                                 || (heldByPeriod_ && sendGaps_.periodsIn(now_ - o.afterPauseAt) >= 1);
            // Of one data packet, that and its trailer come a period after
            // its leader, one after the other (not at one instant: the
            // receiver held up), and now right after them another send's
            // leader, in a moving scene: they may be that send's, come
            // before its leader. The data packet is lent; a trailer that
            // send meets after its leader shows both the frame's. (A leader
            // alike tells nothing: the image is the same under either.)
            if (!between && kind == kLeader && heldByPeriod_ && moving_ && o.f.total == 3 && o.afterPauseFrom == 1
                && o.f.last > o.afterPauseAt && now_ - o.f.last < kSendGapNs
                && !copyOf(o, id, kind, timestamp, body, length)) {
                heldId_ = 1;
                newSend(o, id, kind, timestamp, body, length, Takes::Held);
                lentWithTrailer_ = lent_ == Lent::Taken;
                return;
            }
            if (between || heldByPause_) {
                if (between)
                    splitAtPause(o);
                else
                    deliverHeld();
                place(blockId, id, kind, timestamp, body, length);
                return;
            }
        }
        if (status == kCame || status == kAnswered) {
            const bool copy = copyOf(o, id, kind, timestamp, body, length);
            const bool continues = copyRunOf_ == o.order && id == lastCopy_ + 1;
            // A new send of the id brings other bytes or, to a candidate,
            // copies of its packets in turn from its first. A copy of an
            // answer, of the trailer or of the packet just before is the
            // network's (not a leader whose stamp tells, longer than a
            // send's packets lie apart after it: a whole repeat's first).
            // So is a copy, right after the frame's packets, of a leader it
            // took from an answer the frame before got, or begun with as the
            // answer to what that frame asked, or, not held, that it took
            // from the frame before, where it came right before the packet
            // that began this one: alike in both, it is this one's own.
            const bool leaderTakenAlike = o.leaderFromAnswer || (o.leaderFromBefore && slot != held_);
            const bool network =
                status == kAnswered || kind == kTrailer
                || (kind == kLeader && leaderTakenAlike && now_ - o.f.last < kSendGapNs)
                || (id == o.lastId && !(stampTells(timestamp) && now_ - o.f.last >= kSendGapNs));
            const bool leaderAloneAfter =
                o.filledCount == 1 || (heldAfterPause_ && buffers_[size_t(o.f.buffer)].status[0] == kCame);
            if (slot == held_ && kind == kTrailer && heldId_ == 0 && o.trailerLines != 0
                && o.trailerLines == o.f.values[2] && trailerLines(body, length) != o.trailerLines) {
                // Held by its leader, which announces the lines its trailer
                // tells, and now a trailer of other lines: a new send's. The
                // leader was the frame's own.
                deliverHeld();
                place(blockId, id, kind, timestamp, body, length);
                return;
            }
            if (slot == held_ && kind == kTrailer && heldId_ == 0 && o.afterFrom == 0 && leaderAloneAfter
                && o.f.reused
                && (heldAfterPause_ || (stampTells(o.f.timestamp) ? !moving_ : still_)
                    || now_ - o.f.last < kSendGapNs)) {
                // Its leader alone came after its trailer (or unasked, a
                // pause after its data packets came there too), and now a
                // trailer again: a new send's leader and trailer, its data
                // lost. Not in a moving scene (nor, where stamps tell
                // nothing, in one not yet shown) where that leader came with
                // the frame's packets and this trailer a pause after it:
                // the next snap's, alike.
                newSend(o, id, kind, timestamp, body, length);
                return;
            }
            if (slot == held_ && kind == kTrailer && o.afterFrom != kNone
                && ((continues && (o.afterFrom > 1 || (o.afterFrom == 1 && o.f.reused && stampTells(o.f.timestamp))))
                    || (o.afterFrom == 0 && (o.leaderQuiet >= kSendGapNs || (o.trailerAfterPause && o.leaderAt != 0))
                        && id > lastCopy_ + 1))) {
                // Held by data unasked in turn after its trailer, from one
                // amid its data (or the first, of a reused id whose leader's
                // stamp tells: no new send shares it), and now its trailer in
                // turn after them: a new send's packets, its first ones lost.
                // So where they began with a leader come a pause after the
                // rest, or unasked after a trailer that came a pause after
                // the rest (a sender held up sent its leader long before),
                // and the trailer skips data the frame held before them:
                // those and the trailer were a send's that lost its first
                // packets.
                newSend(o, id, kind, timestamp, body, length);
                return;
            }
            const uint32_t last = slot == held_ ? heldId_ : o.lastId;
            const bool ownAnswerHeld = slot == held_ && heldLikeAnswer_ && now_ - o.f.last >= kSendGapNs;
            if (kind == kTrailer && copy && o.f.reused && last < capacity_ && last != id && status != kAnswered
                && buffers_[size_t(o.f.buffer)].status[last] == kAnswered && !ownAnswerHeld) {
                // Held by answers, or just given one, and now its trailer
                // again, not asked for: a camera answers only what was
                // asked, so this is the next send's, whose first packets
                // those answers were. Not where the answer that holds it
                // came right after its request and this trailer a pause
                // after it: the answer was the frame's own (the next send's
                // packets come together).
                newSend(o, id, kind, timestamp, body, length, Takes::Answers);
                return;
            }
            // What became of the packet that holds the frame, if it is held.
            const int32_t heldStatus = slot == held_ ? buffers_[size_t(o.f.buffer)].status[heldId_] : kMissing;
            const bool heldByAnswer = heldStatus == kAnswered;
            const bool heldByData = heldStatus == kCame && heldId_ != 0;  // come unasked
            // Held by answers where it lacked what the frame waiting on it
            // took, and now another send's leader (of a coarse clock, also
            // one alike: the next snap's, of the same tick): its packets came
            // before their leaders, and the answers it took are that send's.
            // So is a data packet that came unasked after its trailer in
            // place of the one that frame took (not a trailer come after a
            // pause: a sender held up sends its packets late, in any order):
            // the answer taken was its own.
            const bool answersInPlace = heldByAnswer && (!copy || coarse_);
            const bool packetInPlace = heldByData && !o.trailerAfterPause;
            if ((answersInPlace || packetInPlace) && kind == kLeader && waitingOn(o)
                && wholeWithWaiting(o, {heldId_})) {
                newSend(o, id, kind, timestamp, body, length, answersInPlace ? Takes::Answers : Takes::Held);
                return;
            }
            // The held answer, its last data packet, ends its image where its
            // leader says, and this leader announces another size.
            const uint32_t announced = heldByAnswer && kind == kLeader ? announcedBytes(body) : 0;
            const bool heldEndsOwn = announced != 0 && o.f.leader && heldId_ + 2 == o.f.total && announced != o.f.bytes;
            // Held by an answer come a period after the frame began, when the
            // next send begins.
            const bool answerAPeriodOn = heldByAnswer && sendGaps_.periodsIn(o.f.last - o.f.first) == 1;
            if (answerAPeriodOn
                && ((kind == kLeader && o.f.leader && sendsBetween(o, timestamp))
                    || (id == heldId_ && !copy && sendGaps_.periodsIn(now_ - o.f.last) >= 1))) {
                // And now a leader stamped as many steps on as periods
                // passed, two or more, or other bytes at the answer's place a
                // period or more after it (a copy is the frame's own, its
                // sender held up): that answer was the next send's, whose
                // other packets were lost. This one is a send's, not a late
                // answer to what the frame asked.
                splitOff(o, {heldId_}, o.f.last);
                place(blockId, id, kind, timestamp, body, length);
                if (const int n = slotOf_[blockId]; n >= 0 && !open_[size_t(n)].send)
                    showSend(open_[size_t(n)]);
                return;
            }
            if (heldByAnswer && kind == kLeader && (!copy || (moving_ && !network)) && waiting_ < 0
                && (o.afterFrom != kNone || answerAPeriodOn) && !heldEndsOwn) {
                // Held by answers in turn after its trailer, or by one come a
                // period after the frame began, and now another send's
                // leader: which send those answers were of, that send shows.
                // (One held by an answer among its data is otherwise
                // delivered: a new send's leader comes before its data. So is
                // one whose answer ends its image, at a leader of another
                // size.)
                waitFor(o, id, kind, timestamp, body, length);
                return;
            }
            const bool rightAfter = now_ - o.f.last < kSendGapNs;
            const bool heldByLeader =
                heldStatus == kCame && heldId_ == 0 && stampTells(timestamp) && (!coarse_ || !heldAfterPause_);
            if ((heldByAnswer || heldByLeader || heldByData) && copy && id == heldId_
                && (kind == kPayload ? moving_ || (heldLikeAnswer_ && rightAfter)
                                     : kind == kLeader && moving_ && rightAfter)) {
                // A copy of the answer held, in a moving scene: the camera
                // answering twice, or the network repeating a new send's
                // packet (the next snap's leader, of a coarse clock, comes
                // later). It tells nothing. Nor, of a still scene, a copy
                // right after an answer that came right after its request.
                // Nor a copy right after the leader, stamped, come unasked
                // after the trailer, that holds the frame (of a coarse clock,
                // not where that leader or the trailer came after a pause: a
                // sender held up sends the next snap's leader, alike, right
                // after its own), nor, in a moving scene, of the data packet
                // come unasked that holds it: a send sends each packet once.
                // A run of copies in turn goes on past it. (A leader not at
                // the instant of the one it copies, the network's copy
                // coming right behind, may be the next snap's, alike.)
                copied_ = true;
                o.lastId = id;
                o.leaderTwice = kind == kLeader && now_ != o.f.last;
                return;
            }
            if (moving_ && heldByData && kind == kLeader && !copy && heldAfterPause_
                && stampTells(timestamp) && timestamp != o.f.timestamp) {
                // Held by a data packet come unasked after a pause, or
                // right after a trailer that came after one, and now a
                // leader whose stamp tells it another send's: that packet
                // may be that send's, come before its leader. It is lent.
                newSend(o, id, kind, timestamp, body, length, Takes::Held);
                return;
            }
            if (slot == held_ && (copy ? network || !continues : id <= heldId_)) {
                // The held packet was the frame's own: no new send began
                // with it. This one may begin one, unless the network's; a
                // leader whose stamp tells nothing, or that a coarse clock
                // gives the next snap too (not right after the answer it
                // copies: a second answer), is any send's, as is a data
                // packet of a still scene. Byte for byte the leader lent it,
                // where stamps tell nothing or a coarse clock gives the next
                // snap that stamp too, it shows that one either's; of a
                // coarse clock it is the held frame's own and begins nothing.
                const bool leaderAgain = copy && kind == kLeader && lent_ == Lent::Taken && lentId_ == 0
                                         && waitingOn(o) && (!stampTells(timestamp) || coarse_);
                if (leaderAgain)
                    lent_ = Lent::Again;
                const bool secondAnswer = status == kAnswered && rightAfter;
                deliverHeld();
                if (leaderAgain && stampTells(timestamp))
                    return;
                if (!copy || !network || (kind == kPayload && still_)
                    || (kind == kLeader && (!stampTells(timestamp) || (coarse_ && !secondAnswer))))
                    place(blockId, id, kind, timestamp, body, length);
                else if (kind == kTrailer)
                    keepSpareTrailer(blockId, body, length);
                return;
            }
            // A leader byte for byte the frame's, long after its packets, of
            // a clock coarser than the frames: the next snap's.
            const bool nextTick =
                kind == kLeader && coarse_ && stampTells(timestamp) && now_ - o.f.last >= kSendGapNs;
            if (copy && network && !nextTick) {
                if (kind == kTrailer)
                    keepSpareTrailer(blockId, body, length);  // or the next send's, come first
                o.lastId = id;
                return;
            }
            if (!continues)
                copyRunFrom_ = id;
            copyRunOf_ = o.order;
            lastCopy_ = id;
            copied_ = true;
            // In a moving scene whose stamps tell, a new send brings other
            // data: a data packet alike is the network's copy. So is a leader
            // alike at a send, in a moving or still scene (before two frames
            // show which, a clock coarser than the frames is not yet known),
            // where the clock is not coarser than the frames and never went
            // back, or the camera did not begin anew since the send began.
            const bool sameSend =
                kind == kPayload ? moving_ && stampTells(o.f.timestamp)
                                 : kind == kLeader && (moving_ || still_) && o.send && stampTells(timestamp)
                                       && (!clockBack_ || runBegunAt_ < o.f.first) && !coarse_;
            if (!copy || (o.f.reused && copyRunFrom_ <= 1 && !sameSend) || nextTick)
                newSend(o, id, kind, timestamp, body, length, Takes::Filled, copy && kind == kPayload);
            else
                o.lastId = id;
            return;
        }
        // A leader not asked for, a period after the trailer of a frame of a
        // reused id, is the next send's, not the frame's own come last
        // (unless its stamp, on the camera's pace, tells it the frame's).
        const bool leaderAPeriodOn = kind == kLeader && status == kMissing && o.f.reused && o.f.trailer
                                     && sendGaps_.periodsIn(now_ - o.f.last) == 1 && !ownOnPace(o, timestamp);
        if (leaderAPeriodOn || outOfShape(o, id, kind, body, length)
            || (kind == kLeader && leaderOf(o, timestamp) == SendOf::Later)) {
            // Also a leader whose stamp is a later send's.
            newSend(o, id, kind, timestamp, body, length);
            return;
        }
        store(o, id, kind, timestamp, body, length);
        return;
    }
    // A trailer come at the instant right after the packet that completed
    // the frame of its id, telling that frame's lines, is the network's copy
    // of its trailer: it begins nothing (a candidate of it would take the
    // next send's first packets for a frame's begun a period before).
    if (kind == kTrailer && completedBefore_.blockId == blockId
        && trailerLines(body, length) == completedBefore_.lines)
        return;
    // What was asked of a frame given begins no frame; a candidate may take
    // it, as what may be a new send's first packets, but it shows no send.
    // Once a later frame of the id was given whole, it begins a candidate,
    // or, come on the camera's pace, a frame: a send's, whose first packets
    // were lost. A leader unlike the one that frame came with answers none of
    // its asks. One alike begins a candidate too: a send's data may follow
    // it, where that frame asked (answers alone show no send: `allDataNew`).
    // So, in a still scene, does a send's data come on the pace, alike the
    // network's late copy.
    const bool copyOfGiven = kind == kPayload && lateCopy(blockId, id, body, length);
    bool candidate =
        givenRecently(blockId) != nullptr || farFromRun(blockId) || (copyOfGiven && !(still_ && aPeriodOn()));
    if (!candidate && lateAnswer(blockId, id) && !(kind == kLeader && unlikeAsker(blockId, timestamp, body))) {
        if (kind != kLeader && !asked_.settled(blockId, askedSince()))
            return;
        candidate = !aPeriodOn();
    }
    Open* o = begin(blockId, candidate, -1);
    if (candidate && copyOfGiven)
        o->copyFirst = id;
    if (o->bufferless)
        takeInSilence(*o, kind, timestamp);
    else if (id >= capacity_)
        giveUpInSilence(*o);
    else
        store(*o, id, kind, timestamp, body, length);
}

// Whether packet `id`, which frame `o` holds, came again with the same bytes.
bool FrameAssembler::copyOf(const Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                            size_t length) const
{
    if (kind == kLeader) {
        const auto values = leaderValues(body);
        return id == 0 && o.f.leader && timestamp == o.f.timestamp && std::equal(values.begin(), values.end(), o.f.values);
    }
    const bool trailerSlot = o.f.trailer && id + 1 == o.f.total;
    if (kind == kTrailer || trailerSlot)
        return kind == kTrailer && trailerSlot && trailerLines(body, length) == o.trailerLines;
    const uint64_t offset = uint64_t(id - 1) * payloadSize_;
    return id != 0 && offset + length <= o.f.bytes
           && std::memcmp(buffers_[size_t(o.f.buffer)].data + offset, body, length) == 0;
}

// Whether packet `id` is not of what frame `o` is: past its trailer, past
// or short of the size its leader announced, a trailer before data it
// holds, or a leader announcing another size than its packets show.
bool FrameAssembler::outOfShape(const Open& o, uint32_t id, uint8_t kind, const uint8_t* body, size_t length) const
{
    if (kind == kTrailer)
        return o.f.highest > id || !fitsLeader(o.f, id, kind, length);
    if (kind == kPayload)
        return (o.f.trailer && id + 1 >= o.f.total) || !fitsLeader(o.f, id, kind, length);
    const auto values = leaderValues(body);
    const uint32_t bytes = imageBytes(values.data());
    const uint32_t total = packetsOf(body, bytes);
    if (total == 0 || o.f.received == 0)
        return false;
    if (o.trailerLines != 0 && values[2] != o.trailerLines)
        return true;  // its trailer tells other lines
    if (o.f.trailer ? total != o.f.total : o.f.highest + 2 > total)
        return true;  // its trailer, or data, elsewhere
    const bool lastCame =
        total >= 3 && total - 2 < capacity_ && buffers_[size_t(o.f.buffer)].status[total - 2] > 0;
    return lastCame && bytes != o.f.bytes;
}

// Whether packet `id` may be of the send that frame `f`'s leader announces.
bool FrameAssembler::fitsLeader(const Frame& f, uint32_t id, uint8_t kind, size_t length) const
{
    const uint32_t total = f.leaderTotal;
    if (kind == kLeader || total == 0)
        return true;
    if (kind == kTrailer)
        return id + 1 == total;
    return id + 1 < total && (id + 2 < total || uint64_t(id - 1) * payloadSize_ + length == expectedBytes(f));
}

// Whether frame `o`, of no leader, whose trailer tells other lines than
// leader `body` announces, holds a few data packets that end the image that
// leader announces, where it ends it.
bool FrameAssembler::endsAnnounced(const Open& o, const uint8_t* body) const
{
    if (o.f.leader || !o.f.trailer || o.trailerLines == 0 || o.f.received > Open::kFilled)
        return false;
    const uint32_t bytes = announcedBytes(body);
    return bytes != 0 && leaderValues(body)[2] != o.trailerLines && o.f.bytes == bytes;
}

// The bytes of the image leader `body` announces; 0 for other payload types.
uint32_t FrameAssembler::announcedBytes(const uint8_t* body) const
{
    const uint32_t bytes = imageBytes(leaderValues(body).data());
    return packetsOf(body, bytes) != 0 ? bytes : 0;
}

// Packets with leader and trailer of an image of `bytes` that leader `body`
// announces; 0 for other payload types.
uint32_t FrameAssembler::packetsOf(const uint8_t* body, uint64_t bytes) const
{
    if (be16(body + 2) != 1 || be16(body + 32) != 0 || be16(body + 34) != 0)
        return 0;
    return static_cast<uint32_t>((bytes + payloadSize_ - 1) / payloadSize_ + 2);
}

// A packet shows a new send of frame `o`'s id: `o` ends, and the new send
// begins with that packet in `o`'s buffer, with what `o` got last that was
// the new send's too.
void FrameAssembler::newSend(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                             size_t length, Takes takes, bool byCopy)
{
    const int slot = static_cast<int>(&o - open_.data());
    const Buffer& frameBuffer = buffers_[size_t(o.f.buffer)];
    const bool answersLeader = kind == kLeader && frameBuffer.status[0] < 0;  // a leader this frame asked for
    // The holes it filled last, in rising order below this packet, were the
    // new send's: its packets come in turn. So were the answers just before
    // a trailer come again, in any order.
    uint32_t moved[Open::kFilled];
    uint32_t count = 0;
    // A data packet right after the frame's leader, or a copy of it, begins
    // with that leader: alike in both, it is the new send's own. So is the
    // first data packet right before that leader, where the two filled holes
    // a pause after the frame's other packets and this one is not at its
    // place: the network swapped the new send's first two packets.
    const bool afterLeader = kind == kPayload && o.lastId == 0 && o.f.leader;
    if (afterLeader)
        moved[count++] = 0;
    if (afterLeader && id > 1 && o.filledCount >= 2 && o.pauseRunAt + 2 == o.filledCount
        && o.filled[(o.filledCount - 1) % Open::kFilled] == 0 && o.filled[(o.filledCount - 2) % Open::kFilled] == 1)
        moved[count++] = 1;
    for (uint32_t k = o.filledCount, below = kind == kLeader ? 0 : id;
         !afterLeader && k-- > 0 && o.filledCount - k <= Open::kFilled;) {
        const uint32_t f = o.filled[k % Open::kFilled];
        // One a little above the lowest taken, below the first, came out of
        // turn: the network swapped it.
        const bool swapped = count > 0 && f < moved[0] && f < below + kReorderWindow;
        if (f >= below && !swapped && !(takes == Takes::Answers && frameBuffer.status[f] == kAnswered))
            break;
        if (std::find(moved, moved + count, f) != moved + count)
            continue;  // filled again since
        moved[count++] = f;
        below = std::min(below, f);
    }
    // Data packets that filled holes in rising order from one that came a
    // pause after the frame's packets before it, this leader right after
    // the last of them, are the new send's, come before its leader.
    bool dataBeforeLeader = kind == kLeader && count == 0 && o.pauseRunAt < o.filledCount
                            && o.filledCount - o.pauseRunAt <= Open::kFilled && now_ - o.f.last < kSendGapNs
                            && o.lastId == o.filled[(o.filledCount - 1) % Open::kFilled];
    for (uint32_t k = o.pauseRunAt; dataBeforeLeader && k < o.filledCount; ++k) {
        const uint32_t f = o.filled[k % Open::kFilled];
        dataBeforeLeader = f != 0 && (k == o.pauseRunAt || f > o.filled[(k - 1) % Open::kFilled]);
    }
    for (uint32_t k = o.pauseRunAt; dataBeforeLeader && k < o.filledCount; ++k)
        moved[count++] = o.filled[k % Open::kFilled];
    // So are all that filled holes from one that came a pause after the
    // frame's packets before it, in any order, this packet right after
    // them, where what stays is data of sends given whole, or, at a leader
    // of other lines than the frame's trailer, that trailer alone, the last
    // send given's: a late copy began the frame.
    bool copiesStay = false;
    if (!dataBeforeLeader && o.pauseRunAt < o.filledCount && o.filledCount - o.pauseRunAt <= Open::kFilled
        && now_ - o.f.last < kSendGapNs && count < o.filledCount - o.pauseRunAt) {
        std::vector<uint32_t> run;
        for (uint32_t k = o.pauseRunAt; k < o.filledCount; ++k)
            if (!listed(run, o.filled[k % Open::kFilled]))
                run.push_back(o.filled[k % Open::kFilled]);
        const bool trailerStays = o.f.trailer && !listed(run, o.f.total - 1);
        const bool trailerCopyStays = trailerStays && kind == kLeader && o.trailerLines != 0
                                      && leaderValues(body)[2] != o.trailerLines && o.f.received == run.size() + 1
                                      && trailerOfLastGiven(o);
        copiesStay = (!o.f.leader || listed(run, 0))
                     && (trailerCopyStays || (!trailerStays && copiesBesides(o, run)));
        if (copiesStay)
            count = static_cast<uint32_t>(std::copy(run.begin(), run.end(), moved) - moved);
    }
    // So are packets beyond all the frame held, in turn from one come a
    // pause after the rest, where what stays is data of sends given whole.
    if (count == 0 && !copiesStay && !dataBeforeLeader && o.afterPauseFrom != kNone) {
        std::vector<uint32_t> run;
        for (uint32_t m = o.afterPauseFrom; m <= o.f.highest && run.size() < Open::kFilled; ++m)
            if (frameBuffer.status[m] > 0)
                run.push_back(m);
        copiesStay = !run.empty() && run.size() < Open::kFilled && copiesBesides(o, run);
        if (copiesStay)
            count = static_cast<uint32_t>(std::copy(run.begin(), run.end(), moved) - moved);
    }
    // What the frame holds from its first data packet up to, not with, `end`.
    const auto moveHeld = [&](uint32_t end) {
        for (uint32_t m = 1; m < end && count < Open::kFilled; ++m)
            if (frameBuffer.status[m] > 0)
                moved[count++] = m;
    };
    // So are those of a frame begun by what may be the network's copy of a
    // leader, come a pause after it.
    if (kind == kLeader && count == 0 && o.dataAfterCopy)
        moveHeld(o.f.highest + 1);
    // So is data that ends the image this leader announces where it ends
    // it, at a frame of no leader whose trailer tells other lines (that
    // trailer an earlier send's copy).
    if (kind == kLeader && count == 0 && endsAnnounced(o, body))
        moveHeld(o.f.total - 1);
    for (uint32_t i = 1; i < count; ++i)  // falling, answers too
        for (uint32_t j = i; j > 0 && moved[j - 1] < moved[j]; --j)
            std::swap(moved[j - 1], moved[j]);
    // So do the ones before them that filled holes in rising order, from
    // `spanFrom` up to the lowest moved: a new send's packets filling below
    // a stray far ahead.
    uint32_t spanFrom = kNone;
    if (count == Open::kFilled && o.runFrom < moved[count - 1])
        spanFrom = o.runFrom;
    const auto lowest = [&] { return spanFrom != kNone ? spanFrom : count > 0 ? moved[count - 1] : kNone; };
    // A leader that announces another shape than this packet shows was the
    // frame's own: a frame held whole by it is delivered.
    if (lowest() == 0 && !fitsLeader(o.f, id, kind, length)) {
        if (spanFrom == 0)
            spanFrom = moved[count - 1] > 1 ? 1 : kNone;
        else if (--count == 0 && held_ == slot) {
            const uint16_t blockId = o.f.blockId;
            deliverHeld();
            place(blockId, id, kind, timestamp, body, length);
            return;
        }
    }
    // So were copies in turn right before it: they are alike in both.
    if (copyRunOf_ == o.order && (lastCopy_ == id || lastCopy_ + 1 == id) && count == 0 && kind == kPayload) {
        for (uint32_t c = id; c-- > copyRunFrom_ && count < Open::kFilled;)
            moved[count++] = c;
    }
    std::vector<uint32_t>& taken = taken_;  // rising
    taken.clear();
    if (spanFrom != kNone) {
        for (uint32_t m = spanFrom; m < moved[count - 1]; ++m)
            if (frameBuffer.status[m] > 0)
                taken.push_back(m);
    }
    for (uint32_t i = count; i-- > 0;)
        taken.push_back(moved[i]);
    if (takes == Takes::Held)
        taken.assign(1, heldId_);
    // Other bytes at the place of the copy that began the candidate: all
    // else it holds came after that copy, the new send's.
    if (kind == kPayload && !byCopy && id == o.copyFirst && takes == Takes::Filled && taken.empty() && !copiesStay) {
        const uint32_t last = o.f.trailer ? std::max(o.f.highest, o.f.total - 1) : o.f.highest;
        for (uint32_t m = 0; m <= last && m < capacity_; ++m)
            if (m != id && frameBuffer.status[m] > 0)
                taken.push_back(m);
    }
    const uint16_t blockId = o.f.blockId;
    const bool answeredLeader = o.leaderJustAsked && taken.size() == 1;
    // A stamped leader that came with the frame's first packet, this one a
    // pause after it, is the frame's: a new send's leader comes right before
    // its data.
    const bool leaderWithFirst = stampTells(o.f.timestamp) && o.leaderAt != 0 && o.leaderAt - o.f.first < kSendGapNs
                                 && now_ - o.leaderAt >= kSendGapNs;
    if (!taken.empty() && taken[0] == 0 && !copiesStay
        && (answeredLeader || (leaderOf(o, o.f.timestamp) == SendOf::Own && !o.shownByLeader)
            || leaderInItsPeriod(o) || leaderWithFirst || answeredOwnAfterHoldUp(o))) {
        // Its stamp shows the leader the frame's own (not where the frame
        // became a send by it, counted from it, nor where copies began the
        // frame: they count no send), or it is the answer that came right
        // after the frame asked for it (whatever its stamp tells), and all
        // the new send would take: the new send lost its own.
        taken.erase(taken.begin());
        if (taken.empty() && held_ == slot) {
            deliverHeld();
            place(blockId, id, kind, timestamp, body, length);
            return;
        }
    }
    if (taken.empty() && takeSpareTrailer(o)) {
        place(blockId, id, kind, timestamp, body, length);
        return;
    }
    // A leader whose stamp tells nothing is byte for byte either's: the
    // frame keeps it where the spare trailer makes it whole, and the new send
    // a copy.
    const bool leaderAlone = taken.size() == 1 && taken[0] == 0 && !freeBuffers_.empty();
    const bool sharesLeader = leaderAlone && !stampTells(o.f.timestamp) && spareFits(o);
    // So is the answer that made the held frame whole, byte for byte a
    // leader given before, where stamps tell nothing: the frame keeps it. So
    // is the leader that holds it where this data packet came right after
    // that leader came again: the frame keeps one, the new send the other.
    const uint32_t mark = leaderMark(o.f.timestamp, o.f.values);
    const bool leaderAnswered = frameBuffer.status[0] == kAnswered;
    const bool keepsAnswer = leaderAlone && held_ == slot && heldId_ == 0
                             && ((afterLeader && o.leaderTwice)
                                 || (leaderAnswered && !stampTells(o.f.timestamp)
                                     && anyGiven(o.f.blockId, [&](const Given& g) { return g.leader == mark; })));
    const Frame before = o.f;
    const bool leaderUnlikeGiven = o.leaderUnlikeGiven, leaderNew = o.leaderNew;
    const int64_t leaderAt = o.leaderAt;
    const uint32_t lines = o.trailerLines;
    const int buffer = o.f.buffer;
    // A candidate shows a send only by what stays of it; so does a trailer
    // left of another send than the one given last.
    const bool wasSend = showsSendWithout(o, taken) || (dataBeforeLeader && o.f.trailer && !trailerOfLastGiven(o));
    // A leader unlike the sends given, a period or more before the new send
    // (on the camera's pace, not a flood's), was a send's: it is signalled.
    const bool leaderAPeriodBefore = o.f.leader && o.leaderNew && sendGaps_.periodsIn(now_ - o.f.last) >= 1;
    // Held by its leader or a data packet, come unasked after its trailer,
    // which this new send takes: whose it was, the new send shows (one of its
    // own at its place, or none). Till then the frame waits, out of its id's
    // reach. So, in a moving scene, where a data packet come as an answer a
    // pause after the rest (its sender held up) holds it, and the new send
    // takes it as its first, its trailer come again.
    const int32_t heldAs = held_ == slot ? buffers_[size_t(buffer)].status[heldId_] : kMissing;
    const bool lentAnswer =
        heldAs == kAnswered && takes == Takes::Answers && heldAfterPause_ && heldId_ != 0 && moving_;
    const bool lends = (heldAs == kCame || lentAnswer) && taken.size() == 1 && taken[0] == heldId_ && waiting_ < 0
                       && !freeBuffers_.empty();
    // The frame waiting on this one took this one's own packets for
    // answers: with them back, and without what the new send takes, it is
    // whole. Its trailer may have come before them, taken for a copy. Not
    // where the waiting frame's trailer came after a pause: its sender was
    // held up, and the answers after that trailer were its own.
    if (!lends && taken.empty() && waitingOn(o) && !freeBuffers_.empty())
        takeSpareTrailer(o, true);
    const bool givesBack = !lends && waitingOn(o) && !freeBuffers_.empty()
                           && !open_[size_t(waiting_)].trailerAfterPause && wholeWithWaiting(o, taken);
    int into = buffer;
    bool takesAnswers = false;
    if (lends || givesBack || sharesLeader || keepsAnswer) {
        // The new send goes into a buffer of its own.
        into = freeBuffers_.back();
        freeBuffers_.pop_back();
    }
    if (lends) {
        held_ = -1;
        slotOf_[before.blockId] = -1;
        waiting_ = slot;
        waitIds_.clear();
        lent_ = Lent::Taken;
        lentId_ = heldId_;
        lentWithTrailer_ = false;
        lentAnswer_ = lentAnswer;
        if (lentId_ != 0) {
            uint32_t end = 0;
            copyData(buffers_[size_t(buffer)], before.bytes, lentId_, buffers_[size_t(into)], &end);
        }
    } else if (givesBack) {
        Buffer& from = buffers_[size_t(buffer)];
        for (const uint32_t m : taken) {
            uint32_t end = 0;
            o.hash -= copyData(from, before.bytes, m, buffers_[size_t(into)], &end);
            from.status[m] = kMissing;
            --o.f.received;
        }
        takeBack(o);
        complete(o);
    } else if (sharesLeader) {
        takeSpareTrailer(o);
    } else if (keepsAnswer) {
        deliverHeld();
    } else {
        takesAnswers = settleWaiting(o, buffer, false, taken);
        endRest(o, taken, wasSend || leaderAPeriodBefore);
        o.f.buffer = -1;  // the new send's
        closeFrame(o);
    }
    Open* n = begin(before.blockId, true, into);
    Buffer& b = buffers_[size_t(into)];
    for (const uint32_t m : taken) {
        if (m == 0) {
            n->f.leader = true;
            n->f.timestamp = before.timestamp;
            std::copy(before.values, before.values + 5, n->f.values);
            n->f.leaderTotal = before.leaderTotal;
            n->leaderAt = leaderAt;
            n->leaderUnlikeGiven = leaderUnlikeGiven;
            n->leaderNew = leaderNew;
            n->leaderFromAnswer = leaderAnswered;
            n->leaderFromBefore = afterLeader;
        } else if (before.trailer && m + 1 == before.total) {
            n->f.trailer = true;
            n->f.total = m + 1;
            n->trailerLines = lines;
        } else {
            uint32_t end = 0;
            n->hash += heldHash(b, before.bytes, m, &end);
            n->f.bytes = std::max(n->f.bytes, end);
        }
        b.status[m] = kCame;
        countIn(*n, m);
        ++n->fresh;
    }
    // Begun by a copy of a data packet the frame holds, it is a candidate:
    // a whole repeat by the network shows itself a send, a lone late copy
    // vanishes. Begun by answers this frame got for packets the frame
    // waiting on it took, it is a send: those were this frame's own, and
    // these are the new send's.
    if ((wasSend && !byCopy) || takesAnswers)
        showSend(*n);
    if (lends)
        n->after = open_[size_t(slot)].order;
    store(*n, id, kind, timestamp, body, length);
    if (answersLeader)
        n->leaderFromAnswer = true;
}

// Whether a data packet that frame `o`, in buffer `b`, holds besides those of
// `besides` (come unasked, or `answered` too) is one `which` picks.
template <class Which>
bool FrameAssembler::anyDataBesides(const Open& o, const Buffer& b, const std::vector<uint32_t>& besides,
                                    bool answered, Which which) const
{
    for (uint32_t id = 1; id <= o.f.highest; ++id) {
        if (!(b.status[id] == kCame || (answered && b.status[id] == kAnswered)) || (o.f.trailer && id + 1 == o.f.total)
            || listed(besides, id))
            continue;
        if (which(id))
            return true;
    }
    return false;
}

// Whether `lines`, told by a trailer of `blockId`, are unlike those the
// trailers of the sends of the id given within the time-out told, one at
// least. A send given without its trailer tells nothing: its trailer's copy,
// lost on the way and come late, is rarer than a send of which only the
// trailer came.
bool FrameAssembler::linesUnlikeGiven(uint16_t blockId, uint32_t lines) const
{
    bool any = false;
    for (const SentData& s : sent_) {
        if (s.blockId != blockId || !recent(s.atMs) || !s.trailer)
            continue;
        if (s.lines == lines || s.lines == 0)
            return false;
        any = true;
    }
    return any;
}

// Whether candidate `o`, without a leader, holds only packets past those of
// the send of its id given last, given incomplete without its trailer, and
// began within a hold-up of that send's last packet: that send's rest, come
// late (a frame not yet shown a send is given up for another's slot), which
// was signalled with it.
bool FrameAssembler::restOfGiven(const Open& o) const
{
    if (o.f.leader || o.f.buffer < 0)
        return false;
    const SentData* s = lastSent(o.f.blockId, msOf(o.f.first));
    if (!s || s->heldUpTo == kNone || o.f.first - s->lastAt >= kHeldWaitNs)
        return false;
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    for (uint32_t id = 1; id <= std::min(s->heldUpTo, o.f.highest); ++id)
        if (b.status[id] > 0)
            return false;
    return true;
}

// Whether frame `o`'s trailer tells the lines of the send of its id given
// last: a copy of that send's, or alike.
bool FrameAssembler::trailerOfLastGiven(const Open& o) const
{
    const SentData* s = lastSent(o.f.blockId);
    return s && s->lines == o.trailerLines;
}

// The data of the send of `blockId` given last, within the frame time-out
// before `fromMs` (0: now) or since, where still kept.
const FrameAssembler::SentData* FrameAssembler::lastSent(uint16_t blockId, uint32_t fromMs) const
{
    for (size_t k = 1; k <= sent_.size(); ++k) {
        const SentData& s = sent_[(sentNext_ + sent_.size() - k) % sent_.size()];
        if (s.blockId == blockId && recent(s.atMs, fromMs))
            return &s;
    }
    return nullptr;
}

// Whether frame `o` shows a send by what stays once a new send takes
// `taken` from it.
bool FrameAssembler::showsSendWithout(const Open& o, const std::vector<uint32_t>& taken) const
{
    if (!o.send || !o.f.reused)
        return o.send;
    if (!showsSend(o, o.f.received - uint32_t(taken.size())))
        return false;
    // Not where what stays is data that sends given whole held, and no
    // leader: the network's copies, or a sender's packets come again after
    // their answers.
    if (o.f.leader && !listed(taken, 0))
        return true;
    return !copiesBesides(o, taken);
}

// Whether the data frame `o` holds besides `taken`, some at least, is all
// data that sends given whole of its id held: the network's copies.
bool FrameAssembler::copiesBesides(const Open& o, const std::vector<uint32_t>& taken) const
{
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    return anyDataBesides(o, b, taken, true, [](uint32_t) { return true; })
           && !anyDataBesides(o, b, taken, true, [&](uint32_t id) { return !isCopy(o, id); });
}

// Whether data packet `id` of frame `o` is byte for byte one of a send of its
// id given whole.
bool FrameAssembler::isCopy(const Open& o, uint32_t id) const
{
    return givenHolding(o.f.blockId, heldHash(buffers_[size_t(o.f.buffer)], o.f.bytes, id), true) == 1;
}

// What stays of frame `o` once a new send took `taken` from it is judged by
// its leader and data, also where they came after the frame showed a send
// (as one begun by a split does at once): signalled where it still shows a
// send (`wasSend`, before the split) or holds what no send given explains
// (all its data unlike theirs, only while it holds all of it).
void FrameAssembler::endRest(Open& o, const std::vector<uint32_t>& taken, bool wasSend)
{
    if (listed(taken, 0)) {
        o.f.leader = false;  // its abandoned event shows no other send's leader
        o.f.timestamp = 0;
    }
    if (o.packetUnlikeGiven || (o.send && o.f.reused))
        o.packetUnlikeGiven = holdsUnlikeGiven(o, buffers_[size_t(o.f.buffer)], taken);
    if (std::any_of(taken.begin(), taken.end(), [&](uint32_t id) { return id != 0 && id + 1 != o.f.total; }))
        o.dataUnlikeGiven = false;
    if (wasSend || unexplained(o) || (o.f.reused && (o.packetUnlikeGiven || newLeader(o)))) {
        remember(o, false);
        signalAbandoned(o);
    }
}

// Data packet `id` as buffer `b` holds it, of a frame of `bytes`: its hash,
// and in `*end`, where given, where it ends.
uint32_t FrameAssembler::heldHash(const Buffer& b, uint32_t bytes, uint32_t id, uint32_t* end) const
{
    const uint64_t offset = uint64_t(id - 1) * payloadSize_;
    const uint32_t share = static_cast<uint32_t>(std::min<uint64_t>(payloadSize_, bytes - offset));
    if (end)
        *end = static_cast<uint32_t>(offset + share);
    return shareHash(id, b.data + offset, share);
}

// Copies data packet `id` of a frame of `bytes` from buffer `from` to its
// place in `to`: its hash, and in `*end` where it ends.
uint32_t FrameAssembler::copyData(const Buffer& from, uint32_t bytes, uint32_t id, Buffer& to, uint32_t* end) const
{
    const uint32_t share = heldHash(from, bytes, id, end);
    const uint64_t offset = uint64_t(id - 1) * payloadSize_;
    std::memcpy(to.data + offset, from.data + offset, size_t(*end - offset));
    return share;
}

// The frame begun first of those open that `which` picks, and how many
// there are; null: none.
template <class Which>
FrameAssembler::Open* FrameAssembler::oldestOpen(Which which, int* count)
{
    Open* oldest = nullptr;
    for (Open& c : open_) {
        if (!c.used || !which(c))
            continue;
        ++*count;
        if (!oldest || c.order < oldest->order)
            oldest = &c;
    }
    return oldest;
}

// Begins a frame of `blockId`, a candidate when `reused`, in `buffer` or,
// for -1, one that is free; with no buffer it takes its packets in silence.
FrameAssembler::Open* FrameAssembler::begin(uint16_t blockId, bool reused, int buffer)
{
    if (reused) {
        int candidates = 0;
        Open* oldest = oldestOpen([](const Open& c) { return !c.send; }, &candidates);
        if (candidates >= kCandidates)
            giveUp(*oldest);  // a stray, most likely
    }
    int slot;
    if (freeSlots_.empty()) {
        slot = static_cast<int>(open_.size());
        open_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    Open& o = open_[size_t(slot)];
    o = Open{};
    o.used = true;
    o.order = ++begins_;
    o.send = !reused;
    o.f.blockId = blockId;
    o.f.reused = reused;
    o.f.first = o.f.last = now_;
    slotOf_[blockId] = slot;
    if (!reused) {
        takeSeq(o);
        advanceNewest(blockId);
        sendBegins(o);
    }
    if (buffer < 0)
        buffer = takeBuffer(o.send);
    if (buffer < 0) {
        o.bufferless = true;
        if (o.send)
            signalAbandoned(o);
        int bufferless = 0;
        Open* oldest = oldestOpen([](const Open& c) { return c.bufferless; }, &bufferless);
        if (bufferless > kBufferless)
            endBufferless(*oldest);
        return &o;
    }
    o.f.buffer = buffer;
    Buffer& b = buffers_[size_t(buffer)];
    std::fill(b.status.begin(), b.status.end(), kMissing);
    b.holes.clear();
    b.listed = 0;
    b.cursor = 0;
    b.oldestUnasked = kNone;
    b.asked.clear();
    return &o;
}

// A buffer from the free ones; a frame for good takes one, when none is
// free, from a candidate not yet shown a send or else from the oldest frame
// waiting for answers (given up: a camera that answers late or never must
// not cost the frames that come whole).
int FrameAssembler::takeBuffer(bool forSend)
{
    if (freeBuffers_.empty() && forSend) {
        int count = 0;
        if (Open* oldest = oldestOpen([](const Open& c) { return !c.send && !c.bufferless; }, &count))
            giveUp(*oldest);
        else if (Open* waiting = oldestOpen(
                     [this](const Open& c) {
                         return c.send && c.f.buffer >= 0 && &c - open_.data() != held_
                                && !buffers_[size_t(c.f.buffer)].asked.empty();
                     },
                     &count))
            giveUp(*waiting);
    }
    if (freeBuffers_.empty())
        return -1;
    const int index = freeBuffers_.back();
    freeBuffers_.pop_back();
    return index;
}

void FrameAssembler::freeBuffer(int index)
{
    if (index >= 0)
        freeBuffers_.push_back(index);
}

// A frame without a buffer: its packets only show when it ends; a second
// packet, or a leader unlike the sends given, shows a candidate a send.
void FrameAssembler::takeInSilence(Open& o, uint8_t kind, uint64_t timestamp)
{
    o.f.last = now_;
    ++o.f.received;
    if (kind == kLeader) {
        o.f.leader = true;
        o.f.timestamp = timestamp;
    }
    if (!o.send && o.f.received >= kSendShown) {
        o.send = true;
        signalAbandoned(o);
    }
    if (kind == kTrailer)
        endBufferless(o);
}

void FrameAssembler::endBufferless(Open& o)
{
    if (o.send)
        remember(o, false);
    closeFrame(o);
}

// Puts packet `id` into frame `o`.
void FrameAssembler::store(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                           size_t length)
{
    Frame& f = o.f;
    Buffer& b = buffers_[size_t(f.buffer)];
    const bool afterTrailer = f.trailer && kind != kTrailer;
    const int64_t lastBefore = f.last;
    if (kind == kPayload && !o.send && f.leader && f.received == 1) {
        // The candidate's leader alone, taken for a late answer of a frame
        // given or alike a send given under a stamp that tells (where the
        // clock never went back), and now data right after packets of other
        // ids: that leader was the answer, or the network's late copy; a new
        // send's data follow its own leader, which it asks for. So, a pause
        // after a leader byte for byte that of the frame given last, which
        // asked for its leader (it got its own out of turn), where no later
        // frame of the id came whole and the clock is not coarser than the
        // frames: a send's leader comes right before its data.
        const bool afterOthers = lastBlockId_ != f.blockId
                                 && (o.leaderAnswers || (!o.leaderNew && stampTells(f.timestamp) && !clockBack_));
        const bool afterAskedAlike = now_ - lastBefore >= kSendGapNs && stampTells(f.timestamp) && !coarse_
                                     && given_[f.blockId].leader == leaderMark(f.timestamp, f.values)
                                     && lateAnswer(f.blockId, 0) && !asked_.settled(f.blockId, askedSince());
        if (afterOthers || afterAskedAlike)
            dropLeader(o);
    }
    uint32_t share = 0;
    switch (kind) {
    case kLeader: {
        f.leader = true;
        f.timestamp = timestamp;
        const auto values = leaderValues(body);
        std::copy(values.begin(), values.end(), f.values);
        f.leaderTotal = packetsOf(body, expectedBytes(f));
        // Unlike the sends given; one sent on the camera's pace also where
        // a frame given without its leader may still have that answered:
        // an answer bears its own send's stamp, an earlier one.
        o.leaderNew =
            f.reused && unlikeGiven(f.blockId, leaderMark(f.timestamp, f.values), false, !sentNow(f.timestamp));
        // Only after a send given with its two ends: a flood of leaders,
        // each stamped anew, shows no more sends than the frame it ends.
        o.leaderUnlikeGiven = o.leaderNew && givenRecently(f.blockId)->hash != kNotWhole;
        // First, right after the packet before, alike the sends given: it
        // may be the network's copy.
        o.leaderCopied = f.received == 0 && now_ - lastAt_ < kSendGapNs && !o.leaderNew;
        if (o.send && !f.reused)
            startOfTransfer(o);
        break;
    }
    case kTrailer:
        if (spare_.blockId == f.blockId)
            spare_.kept = false;
        f.trailer = true;
        f.total = id + 1;
        o.trailerLines = trailerLines(body, length);
        o.trailerAfterPause = f.received > 0 && now_ - lastBefore >= kSendGapNs;
        // Only a candidate's trailer is weighed: a send is one already.
        o.trailerUnlikeGiven = !o.send && o.trailerLines != 0 && linesUnlikeGiven(f.blockId, o.trailerLines);
        break;
    default: {
        const uint64_t offset = uint64_t(id - 1) * payloadSize_;
        if (id == 0 || length == 0 || length > payloadSize_ || offset + length > bufferSize_) {
            giveUpInSilence(o);  // never written past the buffer
            return;
        }
        if (f.received == 1 && o.leaderCopied && now_ - lastBefore >= kSendGapNs)
            o.dataAfterCopy = true;
        std::memcpy(b.data + offset, body, length);
        f.bytes = std::max<uint32_t>(f.bytes, static_cast<uint32_t>(offset + length));
        share = shareHash(id, body, length);
        o.hash += share;
        break;
    }
    }
    const bool answer = b.status[id] < 0;
    // A candidate made whole by its trailer right after its other packets,
    // where no send of its id was given whole: the late answers of a frame
    // given up are of what it lacked, its trailer's copy comes apart from
    // them, so these were a send's.
    const bool wholeByTrailer = kind == kTrailer && !o.send && f.received == id && now_ - lastBefore < kSendGapNs
                                && !anyGiven(f.blockId, [](const Given& g) { return (g.hash & 1) != 0; });
    // A candidate whose leader was taken for a late answer, and now its
    // trailer, not asked, right after its packets: an answer comes alone, so
    // these are the ends of a send that lost its data.
    const bool endsAfterAnswer = kind == kTrailer && !o.send && o.leaderAnswers && now_ - lastBefore < kSendGapNs
                                 && !lateAnswer(f.blockId, id);
    b.status[id] = answer ? kAnswered : kCame;
    const bool justAsked = answer && askedJustNow(b, id);
    if (kind == kLeader) {
        o.leaderAt = answer ? 0 : now_;
        o.leaderQuiet = answer || f.received == 0 ? 0 : now_ - lastBefore;
        o.leaderJustAsked = justAsked;
    }
    // Packets beyond all the frame held, in turn from one come unasked a
    // pause after the rest: the frame's own, its sender held up, or the next
    // send's, the frame's last packets and that send's first ones lost.
    // (Answers below them, asked since, leave the run as it was.)
    if (!answer && f.received > 0 && id > f.highest && now_ - lastBefore >= kSendGapNs) {
        o.afterPauseFrom = id;
        o.afterPauseAt = now_;
        o.afterPauseQuiet = now_ - std::max(lastBefore, lastAt_);
    } else if (id != o.lastId + 1 && !(answer && o.afterPauseFrom != kNone && id < o.afterPauseFrom)) {
        o.afterPauseFrom = kNone;
    }
    // Packets in turn from the leader or first data packet after the
    // trailer, unasked or answers: a new send's (filling what was asked,
    // where the camera does not answer), or the frame's own. So, of a
    // reused id, from any data packet unasked right after a trailer that
    // came in turn: a new send's whose first packets were lost.
    const bool firstAfterTrailer =
        afterTrailer && f.reused && o.lastId + 1 == f.total && !answer && !o.trailerAfterPause;
    // In turn: the next packet, or, unasked, one past only packets the frame
    // holds (a new send's run skips what it lost where the frame holds it).
    const auto continuesRun = [&] {
        if (id == o.lastId + 1)
            return true;
        if (answer || id <= o.lastId)
            return false;
        for (uint32_t m = o.lastId + 1; m < id; ++m)
            if (b.status[m] <= 0)
                return false;
        return true;
    };
    if (afterTrailer && (id <= 1 || firstAfterTrailer || (o.afterFrom != kNone && continuesRun())))
        o.afterFrom = std::min(o.afterFrom, id);
    else
        o.afterFrom = kNone;
    o.lastId = id;
    if (answer || (f.received > 0 && id < f.highest)) {
        if (f.received > 0 && now_ - f.last >= kSendGapNs)
            o.pauseRunAt = o.filledCount;
        // A hole filled a little below the last, within the run, is one of
        // the run's that the network swapped.
        if (o.filledCount == 0 || id < o.runFrom || id + kReorderWindow < o.filled[(o.filledCount - 1) % Open::kFilled])
            o.runFrom = id;
        o.filled[o.filledCount % Open::kFilled] = id;
        ++o.filledCount;
    } else {
        o.filledCount = 0;  // its own packets in turn end what filled holes before
        o.pauseRunAt = kNone;
    }
    if (answer)
        ++f.resent;
    countIn(o, id);
    if (kind == kLeader && !o.send)
        o.leaderAnswers = asked_.takeLeader(f.blockId, askedSince());
    if (!o.send) {
        bool late = kind == kLeader ? o.leaderAnswers : lateAnswer(f.blockId, id);
        const bool stamped = f.leader && stampTells(f.timestamp);
        if (kind == kPayload && ((late && stamped) || !f.leader || !o.packetUnlikeGiven)) {
            const int holding = givenHolding(f.blockId, share);
            const bool unlike = unlikeGivenPacket(f.blockId, id, holding);
            // What was asked of a frame given may be a late answer. Not a
            // data packet that no send given held, the frame that asked
            // given whole, in a candidate whose leader's stamp tells: that
            // leader's send's.
            if (late && stamped && unlike)
                late = false;
            if (!f.leader && holding > 0)
                o.ahead.add(share);
            if (unlike)
                o.packetUnlikeGiven = true;
        }
        if (!late)
            ++o.fresh;
    }
    if (!o.send && !o.dataUnlikeGiven)
        o.dataUnlikeGiven = givenRecently(f.blockId) && allDataNew(o);
    if (!o.send && (showsSend(o, o.fresh) || newData(o) || wholeByTrailer || endsAfterAnswer)) {
        o.shownByLeader = kind == kLeader;
        showSend(o);
    }
    if (f.trailer && f.received == f.total && f.highest < f.total) {
        // A frame completed by packets in turn after its trailer, answers
        // too, or, of a reused id, by any answer, may have taken a new send's
        // first packets for its own.
        if (o.afterFrom != kNone || (f.reused && answer)) {
            // Held until the next packets show whose this one was: a run of
            // copies in turn after it, or other bytes further on, are a new
            // send's. Completed by an answer, not in a run after its trailer,
            // some of its packets come a pause after the rest: a leader a
            // period or more after them shows them another send's (not so a
            // copy of an answer come after its trailer: a camera answering
            // twice).
            hold(f.blockId, id, justAsked || (answer && lastBlockId_ != f.blockId),
                 now_ - lastBefore >= kSendGapNs || o.trailerAfterPause, false,
                 o.afterFrom == kNone && o.afterPauseFrom != kNone);
            copyRunOf_ = o.order;
            copyRunFrom_ = std::min(id, o.afterFrom);
            lastCopy_ = id;
            copied_ = true;
        } else if (lent_ == Lent::Taken && lentId_ != 0 && waitingOn(o)) {
            // Whole with a data packet lent: held until the next packets
            // show whose that one was (its own comes right after its
            // trailer).
            hold(f.blockId, lentId_, false, false, false);
        } else if (const bool aPeriodOn = o.afterPauseFrom != kNone && sendGaps_.periodsIn(o.afterPauseQuiet) == 1;
                   o.afterPauseFrom != kNone && (paceTells(f.timestamp) || aPeriodOn)) {
            // Completed by packets come a pause after the rest, its leader
            // stamped on the pace, or the pause a period, nothing between:
            // held until the next packet shows whether another send came
            // between.
            hold(f.blockId, id, false, true, true, aPeriodOn);
        } else {
            complete(o);
        }
        return;
    }
    if (!o.send)
        return;
    const bool reordered = b.oldestUnasked != kNone && f.highest > b.oldestUnasked + kReorderWindow;
    o.due = std::min(o.due, reordered ? now_ : f.last + (b.holes.empty() ? timing_.tailWaitNs : timing_.gapWaitNs));
}

// Frame `o` begins for good: the frames of ids before it have had their
// last packets sent, and their tails are looked at now.
void FrameAssembler::sendBegins(Open& o)
{
    if (lastBegunId_ != 0 && !inTurn(lastBegunId_, o.f.blockId))
        showRunBegun(o);
    o.sendNo = ++sendsBegun_;
    sendGaps_.note(o.f.first);
    // Asked again: a run's first send shown just now began the run, and this
    // one comes next to it.
    if (lastBegunId_ != 0 && !inTurn(lastBegunId_, o.f.blockId)) {
        runBegunNo_ = o.sendNo;  // the camera began anew
        runBegunAt_ = now_;
    }
    lastBegunId_ = o.f.blockId;
    for (Open& p : open_) {
        if (p.used && p.send && &p != &o && blockIdComesAfter(o.f.blockId, p.f.blockId)) {
            p.newerBegun = true;
            p.due = std::min(p.due, now_);
        }
    }
}

// Send `o`, begun now, does not come next: the camera began anew. A
// candidate of the id right before it, come within a period before it and
// holding only what a frame given asked, is the new run's first send: its
// packets were taken for late answers before the new run showed. Not where
// `o` began within a send's gap of the send begun before: the network
// swapped their packets.
void FrameAssembler::showRunBegun(const Open& o)
{
    if (o.f.first - sendGaps_.lastFirst <= kSendGapNs)
        return;
    for (Open& p : open_) {
        if (p.used && !p.send && !p.bufferless && p.fresh == 0 && blockIdSteps(p.f.blockId, o.f.blockId) == 1
            && o.f.first - p.f.last <= sendGaps_.period() + kSendGapNs) {
            showSend(p);
            return;
        }
    }
}

// Whether `count` packets of candidate `o` not asked before show a send: the
// network's copies come one or two at a time. All but one do too, unless
// its data came after its trailer and a send given held it: a copy of the
// trailer, and later of the data. A leader alone after the trailer is a
// send's that lost its data.
bool FrameAssembler::showsSend(const Open& o, uint32_t count) const
{
    const uint32_t total = o.f.trailer ? o.f.total : o.f.leaderTotal;
    const bool dataAfterTrailer = o.afterFrom != kNone && !(o.afterFrom == 0 && o.lastId == 0);
    return count >= kSendShown || (total && count + 1 >= total && (!dataAfterTrailer || o.packetUnlikeGiven));
}

// Whether candidate `o` holds all its data, unlike every send given.
bool FrameAssembler::newData(const Open& o) const
{
    return o.f.leader && allDataNew(o);
}

// Whether candidate `o` holds all its data, with or without its leader,
// unlike every send given. Not where no send of its id was given within
// the time-out to tell, and each data packet lies where a frame given asked,
// its answers not settled: late answers, which past it look new.
bool FrameAssembler::allDataNew(const Open& o) const
{
    const uint32_t total = o.f.trailer ? o.f.total : o.f.leaderTotal;
    if (total <= 2 || o.f.received - o.f.leader - o.f.trailer != total - 2 || !unlikeEveryGiven(o))
        return false;
    if (givenRecently(o.f.blockId) || asked_.settled(o.f.blockId, askedSince()))
        return true;
    for (uint32_t id = 1; id + 1 < total; ++id)
        if (!lateAnswer(o.f.blockId, id))
            return true;
    return false;
}

// Candidate `o` shows itself a send: it asks for what it misses.
void FrameAssembler::showSend(Open& o)
{
    o.send = true;
    sendBegins(o);
    o.due = now_;
}

// Counts packet `id` in as received by frame `o`.
void FrameAssembler::countIn(Open& o, uint32_t id)
{
    Buffer& b = buffers_[size_t(o.f.buffer)];
    ++o.f.received;
    if (id >= b.listed)
        listHoles(b, id + 1);
    o.f.highest = std::max(o.f.highest, id);
    o.f.last = now_;
}

std::array<uint32_t, 5> FrameAssembler::leaderValues(const uint8_t* body)
{
    std::array<uint32_t, 5> values;
    for (int i = 0; i < 5; ++i)
        values[size_t(i)] = be32(body + 12 + 4 * i);
    return values;
}

// The lines an image trailer tells were sent (size_y); 0 where it tells
// none.
uint32_t FrameAssembler::trailerLines(const uint8_t* body, size_t length)
{
    return length >= 8 && be16(body + 2) == 1 ? be32(body + 4) : 0;
}

// Frame `o` is whole. A candidate is decided now: a repeat of a send given
// vanishes; a new send that does not come next began a new run.
void FrameAssembler::complete(Open& o)
{
    // Copies and late answers are of ids sent already; a whole frame of
    // the id that comes next is a send, though a still scene begun anew
    // sends what the frames given held, where they asked. So is one of the
    // id after the send begun last, given last before the camera began
    // anew: the new run's first frames may still wait for answers. So is
    // one whose leader is unlike the sends given, whatever was given last: a
    // copy bears a given send's leader, and a new send's data may lie where
    // a frame asked long before.
    const bool nextInNewRun = lastBegunId_ && inTurn(lastBegunId_, o.f.blockId)
                              && given_[o.f.blockId].atMs < msOf(runBegunAt_);
    if (!o.send && o.fresh < 2 && !comesNext(o.f.blockId) && !nextInNewRun && !unlikeEveryGiven(o)
        && !o.leaderNew) {
        // A copy and late answers of a send given. The answers came: what
        // comes later where that send asked is no answer.
        asked_.forget(o.f.blockId);
        closeFrame(o);
        return;
    }
    if (!o.f.reused && moving_ && o.f.leader && stampTells(o.f.timestamp)) {
        const Given& g = given_[o.f.blockId];
        if (recent(g.atMs, msOf(now_ - timing_.frameTimeoutNs))
            && g.leader == leaderMark(o.f.timestamp, o.f.values) && g.hash == (o.hash | 1)) {
            closeFrame(o);  // the network's repeat of the send given, come after its time-out
            return;
        }
    }
    if (o.f.reused) {
        if (repeatOfGiven(o) || mixOfGiven(o)) {
            // What it asked is answered all the same.
            if (!buffers_[size_t(o.f.buffer)].asked.empty())
                rememberAsked(o, true);
            closeFrame(o);
            return;
        }
        if (askAgain(o) || askCopiesAgain(o))
            return;
        // A send given again, in a moving scene, is the network's repeat:
        // a camera begun anew sends another image.
        if (!comesNext(o.f.blockId) && !(moving_ && likeGiven(o)))
            beganAnew(o);
        if (o.f.leader) {
            startOfTransfer(o);  // a repeat does not start one
            // Another send under a stamp given, the stamp of the frame
            // completed last: a clock coarser than the frames (not one gone
            // back at a start, nor a late copy of a leader).
            const uint32_t mark = leaderMark(o.f.timestamp, o.f.values);
            coarse_ = coarse_
                      || (o.f.timestamp == pace_.stamp
                          && anyGiven(o.f.blockId, [&](const Given& g) { return g.leader == mark; }));
        }
    }
    o.f.finished = now_;
    if (placing_)
        completedBy_ = {o.f.blockId, o.trailerLines};
    noteStep(o);
    takeSeq(o);
    remember(o, true);
    still_ = (o.hash | 1) == lastWholeHash_;
    moving_ = lastWholeHash_ != 0 && !still_;
    lastWholeHash_ = o.hash | 1;
    const int buffer = o.f.buffer;
    if (push(kEventFrameCompleted, o.f))
        o.f.buffer = -1;  // the event holds it
    else
        o.f.buffer = buffer;
    settleWaiting(o, buffer, true);
    closeFrame(o);
}

// Whole frame `o`, a new send by its leader's stamp, holds the data of a
// send given: what of it came where a frame asked may be that send's late
// answers or copies, not the new send's. Those are asked for again; what
// comes as their answer stands.
bool FrameAssembler::askAgain(Open& o)
{
    if (still_ || !o.f.leader || !unlikeGiven(o.f, true) || !dataGiven(o))
        return false;
    return askAgainWhere(o, [&](uint32_t id, const Buffer&) { return lateAnswer(o.f.blockId, id); });
}

// Whole frame `o` holds, before its leader, data packets that a send given
// held, and others no send given held or the scene moves: the network's
// copies of that send's, taken for the new send's own. Those are asked for
// again.
bool FrameAssembler::askCopiesAgain(Open& o)
{
    if (o.ahead.empty() || !(o.packetUnlikeGiven || moving_))
        return false;
    return askAgainWhere(
        o, [&](uint32_t id, const Buffer& b) { return o.ahead.mayHold(heldHash(b, o.f.bytes, id)); });
}

// Marks the data packets of whole frame `o` that `again` picks missing, so
// that they are asked for again.
template <class Again>
bool FrameAssembler::askAgainWhere(Open& o, Again again)
{
    Buffer& b = buffers_[size_t(o.f.buffer)];
    bool asked = false;
    for (uint32_t id = 1; id + 1 < o.f.total; ++id) {
        if (b.status[id] != kCame || !again(id, b))
            continue;
        dropData(o, id);
        listAgain(b, id);
        asked = true;
    }
    if (asked)
        showSend(o);
    return asked;
}

// Lists packet `id` of buffer `b`, listed before, missing again.
void FrameAssembler::listAgain(Buffer& b, uint32_t id)
{
    if (id >= b.listed)
        return;  // listed missing when the frame gets that far
    const auto at =
        std::lower_bound(b.holes.begin(), b.holes.end(), id, [](const Hole& h, uint32_t i) { return h.id < i; });
    if (at == b.holes.end() || at->id != id)
        b.holes.insert(at, {id, 0});
    b.oldestUnasked = std::min(b.oldestUnasked, id);
    b.cursor = 0;
}

// Frame `o`, held whole by answers, meets the leader of another send: the
// answers were that send's own packets where it asks for them in vain, or
// ends not whole where they came a period after `o` began, and answers
// otherwise. The leader begins that send while `o` waits, out of its id's
// reach.
void FrameAssembler::waitFor(Open& o, uint32_t id, uint8_t kind, uint64_t timestamp, const uint8_t* body,
                             size_t length)
{
    const uint16_t blockId = o.f.blockId;
    const int slot = static_cast<int>(&o - open_.data());
    const uint64_t order = o.order;
    held_ = -1;
    waitAPeriodOn_ = sendGaps_.periodsIn(o.f.last - o.f.first) == 1;
    waitIds_.clear();
    lent_ = Lent::No;
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    for (uint32_t i = 0; i < o.f.total; ++i)
        if (b.status[i] == kAnswered)
            waitIds_.push_back(i);
    slotOf_[blockId] = -1;
    place(blockId, id, kind, timestamp, body, length);  // may move `o`
    Open& w = open_[size_t(slot)];
    if (!w.used || w.order != order)
        return;  // given up for the new send's room
    if (slotOf_[blockId] < 0) {
        complete(w);  // no frame the leader began is open
        return;
    }
    waiting_ = slot;
    Open& n = open_[size_t(slotOf_[blockId])];
    n.after = order;
    // The leader came right after the answer that held the waiting frame,
    // and the spare trailer before it: a send in reverse, whole with them.
    // The waiting frame, that answer taken back, is given up.
    if (now_ - w.f.last < kSendGapNs && takeSpareTrailer(n, true) && wholeWithWaiting(n, {})) {
        takeBack(n);
        complete(n);
    }
}

bool FrameAssembler::waitingOn(const Open& n) const
{
    return waiting_ >= 0 && n.after != 0 && open_[size_t(waiting_)].order == n.after;
}

// Send `n`, in `buffer`, ends, `whole` or not: the frame waiting on it is
// delivered, unless `n` asked in vain for the packets that frame took as
// answers, or got answers for them that a new send takes (`taken`: its own,
// come before its leader), or, where it lent `n` its leader, `n` kept that
// leader. Returns whether a new send took such answers.
bool FrameAssembler::settleWaiting(Open& n, int buffer, bool whole, const std::vector<uint32_t>& taken)
{
    if (!waitingOn(n))
        return false;
    Open& w = open_[size_t(waiting_)];
    waiting_ = -1;
    n.after = 0;
    if (lent_ != Lent::No) {
        // Whole with a leader of its own, it leaves the waiting frame its
        // leader; otherwise the leader it took was its own. A data packet of
        // its own at the lent one's place leaves that one the waiting
        // frame's, whole or not. Whole with a lent leader of no stamp, it
        // shows nothing: that leader is either's, and the waiting frame,
        // with data no send given explains, a send. So is one it met again
        // byte for byte, where stamps tell nothing.
        const bool own = lent_ == Lent::Own     ? whole || lentId_ != 0
                         : lent_ == Lent::Again ? whole
                                                : whole && lentId_ == 0 && n.f.timestamp == 0
                                                      && holdsUnlikeGiven(w, buffers_[size_t(w.f.buffer)], {});
        lent_ = Lent::No;
        if (own) {
            complete(w);
        } else {
            const std::vector<uint32_t> lent = {lentId_};
            endRest(w, lent, showsSendWithout(w, lent));
            closeFrame(w);
        }
    } else if (buffer >= 0) {
        const Buffer& b = buffers_[size_t(buffer)];
        const bool takesAnswers = std::any_of(waitIds_.begin(), waitIds_.end(), [&](uint32_t i) {
            return b.status[i] == kAnswered && listed(taken, i);
        });
        // Where the new send asked for them in vain, they were its own, come
        // before its leader; not where the waiting frame's trailer came
        // after a pause (its sender held up, they came late). So where they
        // came a period after the waiting frame began, when the new send
        // began, and it ends not whole; and, in a moving scene, where it got
        // a data packet alike one of them at its place (of data packets
        // alone: those have a place in both buffers): the camera answered
        // it from the send they were of.
        const bool askedInVain =
            std::any_of(waitIds_.begin(), waitIds_.end(), [&](uint32_t i) { return b.status[i] < 0; });
        const Buffer& waited = buffers_[size_t(w.f.buffer)];
        const bool sameAtPlace = moving_ && std::any_of(waitIds_.begin(), waitIds_.end(), [&](uint32_t i) {
            return i != 0 && i + 1 < w.f.total && b.status[i] > 0
                   && heldHash(waited, w.f.bytes, i, nullptr) == heldHash(b, n.f.bytes, i, nullptr);
        });
        if (takesAnswers || (askedInVain && !w.trailerAfterPause) || (waitAPeriodOn_ && !whole) || sameAtPlace)
            giveUp(w);
        else
            complete(w);
        return takesAnswers;
    } else {
        complete(w);
    }
    return false;
}

// Whether frame `o`, waited on, is whole with the packets the waiting frame
// took as answers in place of those it lacks or that `taken` leaves it: its
// leader and trailer its own, the waiting frame of as many packets, and of
// its size where its last data packet is among them.
bool FrameAssembler::wholeWithWaiting(const Open& o, const std::vector<uint32_t>& taken) const
{
    const Open& w = open_[size_t(waiting_)];
    if (lent_ != Lent::No || !o.f.leader || !o.f.trailer || w.f.buffer < 0 || w.f.total != o.f.total)
        return false;
    const bool otherSize = w.f.leader && expectedBytes(w.f) != expectedBytes(o.f);
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    bool lacks = false;
    for (uint32_t id = 0; id < o.f.total; ++id) {
        if (b.status[id] > 0 && !listed(taken, id))
            continue;
        if (id == 0 || id + 1 == o.f.total || !listed(waitIds_, id) || (otherSize && id + 2 == o.f.total))
            return false;
        lacks = true;
    }
    return lacks;
}

// The packets the frame waiting on `o` took as answers were `o`'s own, come
// before its leader: those `o` lacks go back to it, and the waiting frame,
// which asked for them in vain, is given up.
void FrameAssembler::takeBack(Open& o)
{
    Open& w = open_[size_t(waiting_)];
    waiting_ = -1;
    o.after = 0;
    Buffer& b = buffers_[size_t(o.f.buffer)];
    const Buffer& from = buffers_[size_t(w.f.buffer)];
    for (const uint32_t id : waitIds_) {
        if (id == 0 || id + 1 >= o.f.total || b.status[id] > 0)
            continue;
        uint32_t end = 0;
        o.hash += copyData(from, w.f.bytes, id, b, &end);
        o.f.bytes = std::max(o.f.bytes, end);
        b.status[id] = kCame;
        ++o.f.received;
    }
    giveUp(w);
}

// Frame `o` no longer holds its leader, which it misses again.
void FrameAssembler::dropLeader(Open& o)
{
    Buffer& b = buffers_[size_t(o.f.buffer)];
    b.status[0] = kMissing;
    listAgain(b, 0);
    if (!o.leaderAnswers && o.fresh > 0)
        --o.fresh;  // not counted twice where it comes again
    --o.f.received;
    o.f.leader = false;
    o.f.timestamp = 0;
    o.leaderAnswers = false;
}

// Frame `o` no longer holds data packet `id`.
void FrameAssembler::dropData(Open& o, uint32_t id)
{
    Buffer& b = buffers_[size_t(o.f.buffer)];
    o.hash -= heldHash(b, o.f.bytes, id);
    b.status[id] = kMissing;
    --o.f.received;
}

// Frame `o`, held, was two sends: its packets from the pause on were the
// next send's, whose own leader and first packets were lost, as were the
// frame's last ones. Both are signalled.
void FrameAssembler::splitAtPause(Open& o)
{
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    std::vector<uint32_t> taken;
    for (uint32_t m = o.afterPauseFrom; m < o.f.total; ++m)
        if (b.status[m] > 0)
            taken.push_back(m);
    splitOff(o, taken, o.afterPauseAt);
}

// Frame `o`, held, ends without `taken`, which a send between held, come
// from `first` on. Both are signalled.
void FrameAssembler::splitOff(Open& o, const std::vector<uint32_t>& taken, int64_t first)
{
    held_ = -1;
    Open between;
    between.f.blockId = o.f.blockId;
    between.f.reused = true;
    between.f.first = first;
    between.f.last = o.f.last;
    between.f.received = uint32_t(taken.size());
    between.f.total = o.f.total;
    between.f.trailer = o.f.trailer;
    endRest(o, taken, true);
    closeFrame(o);
    signalAbandoned(between);
}

// Whether a leader stamped `timestamp`, come now, lies as many steps on
// from frame `o`'s leader as periods passed since that came, two or more:
// sends came between.
bool FrameAssembler::sendsBetween(const Open& o, uint64_t timestamp) const
{
    if (!paceTells(timestamp))
        return false;
    const int64_t steps = pace_.stepsTo(timestamp) - pace_.stepsTo(o.f.timestamp);
    return steps >= 2 && Pace::nearest(now_ - o.leaderAt, pace_.perStep()) == steps;
}

// The same where no other send began since frame `o` did, and `o` took
// packets a pause after its leader: a send of its own id came between.
bool FrameAssembler::sendOfIdBetween(const Open& o, uint64_t timestamp) const
{
    return o.afterPauseFrom != kNone && sendsBegun_ == o.sendNo && sendsBetween(o, timestamp);
}

// The frame open under `blockId` is held by packet `id`, with what the
// next packets are weighed by.
void FrameAssembler::hold(uint16_t blockId, uint32_t id, bool likeAnswer, bool afterPause, bool byPause,
                          bool byPeriod)
{
    // One frame is held at a time: one held before, whose id a new frame
    // took since, is delivered as it is.
    if (held_ >= 0 && held_ != slotOf_[blockId])
        deliverHeld();
    held_ = slotOf_[blockId];
    heldId_ = id;
    heldLikeAnswer_ = likeAnswer;
    heldAfterPause_ = afterPause;
    heldByPause_ = byPause;
    heldByPeriod_ = byPeriod;
}

void FrameAssembler::deliverHeld()
{
    Open& h = open_[size_t(held_)];
    held_ = -1;
    complete(h);
}

void FrameAssembler::keepSpareTrailer(uint16_t blockId, const uint8_t* body, size_t length)
{
    if (length > spare_.body.size())
        return;
    spare_.kept = true;
    spare_.blockId = blockId;
    spare_.at = now_;
    spare_.length = length;
    std::copy(body, body + length, spare_.body.begin());
}

// Send `o`, ending, may lack only its trailer because it came in reverse,
// its trailer taken for a copy of the frame before it: where its leader
// came last, the spare trailer, of its lines, completes it. With `waited`,
// it may lack too the data packets the frame waiting on it took for
// answers.
bool FrameAssembler::spareFits(const Open& o, bool waited) const
{
    const uint32_t total = o.f.leaderTotal;
    if (!spare_.kept || spare_.blockId != o.f.blockId || o.f.first < spare_.at || o.f.buffer < 0 || !o.f.leader
        || o.lastId != 0 || o.f.trailer || total < 3 || trailerLines(spare_.body.data(), spare_.length) != o.f.values[2])
        return false;
    if (!waited)
        return o.send && o.f.received + 1 == total && o.f.highest + 2 == total;
    const Buffer& b = buffers_[size_t(o.f.buffer)];
    for (uint32_t id = 1; id + 1 < total; ++id)
        if (b.status[id] <= 0 && !listed(waitIds_, id))
            return false;
    return true;
}

bool FrameAssembler::takeSpareTrailer(Open& o, bool waited)
{
    if (!spareFits(o, waited))
        return false;
    spare_.kept = false;
    store(o, o.f.leaderTotal - 1, kTrailer, 0, spare_.body.data(), spare_.length);
    return true;
}

// Gives frame `o` up: signalled if it is a send, gone without a word if it
// is a candidate that showed nothing no send given explains. One whole with
// the packets the frame waiting on it took is delivered instead.
void FrameAssembler::giveUp(Open& o)
{
    if (waitingOn(o) && o.f.buffer >= 0 && wholeWithWaiting(o, {})) {
        takeBack(o);
        complete(o);
        return;
    }
    if (o.send || (unexplained(o) && !restOfGiven(o))) {
        remember(o, false);
        signalAbandoned(o);
    }
    closeFrame(o);
}

// Frame `o` cannot complete: a packet does not fit its buffer. A send is
// signalled now and takes its later packets in silence, up to its trailer,
// so that nothing of it begins again.
void FrameAssembler::giveUpInSilence(Open& o)
{
    if (!o.send) {
        giveUp(o);
        return;
    }
    signalAbandoned(o);
    releaseBuffer(o);
    o.bufferless = true;
}

void FrameAssembler::signalAbandoned(Open& o)
{
    o.f.finished = now_;
    takeSeq(o);
    Frame f = o.f;
    f.buffer = -1;
    push(kEventFrameAbandoned, f);
}

// Frees the buffer frame `o` still holds; it is held or waits no more, and
// the frame waiting on it is settled.
void FrameAssembler::releaseBuffer(Open& o)
{
    const int slot = static_cast<int>(&o - open_.data());
    if (held_ == slot)
        held_ = -1;
    if (waiting_ == slot) {
        waiting_ = -1;
        lent_ = Lent::No;
    }
    settleWaiting(o, o.f.buffer);
    freeBuffer(o.f.buffer);
    o.f.buffer = -1;
}

// Frees frame `o`'s slot and the buffer it still holds.
void FrameAssembler::closeFrame(Open& o)
{
    const int slot = static_cast<int>(&o - open_.data());
    releaseBuffer(o);
    o.used = false;
    if (slotOf_[o.f.blockId] == slot)
        slotOf_[o.f.blockId] = -1;
    freeSlots_.push_back(slot);
}

// Candidate `o`, a new send, does not come next: the camera began anew.
// Frames begun before it can no longer ask; one that has asked gives up, as
// its answers may be the new run's. A send of a reused id (or a candidate
// whose new leader came before), in a moving scene, waits on till the new
// run's send of its id comes.
void FrameAssembler::beganAnew(const Open& o)
{
    for (Open& p : open_) {
        if (!p.used || &p == &o || p.bufferless || p.order > o.order)
            continue;
        // A few ids before it: of the new run, begun before its begin was seen.
        if (inTurn(p.f.blockId, o.f.blockId))
            continue;
        if (p.f.reused) {
            // Of the run that ended: a send, or a candidate whose new
            // leader came before the new run began (one come since is the
            // new run's, taken by a candidate begun before).
            const bool newLeaderBefore = p.leaderAt != 0 && p.leaderAt < o.f.first && newLeader(p);
            p.runEnded = p.runEnded || ((p.send || newLeaderBefore) && !still_);
            continue;
        }
        p.stale = true;
        if (!buffers_[size_t(p.f.buffer)].asked.empty())
            giveUp(p);
    }
    newestId_ = o.f.blockId;
}

void FrameAssembler::takeSeq(Open& o)
{
    if (o.f.seq == 0)
        o.f.seq = nextSeq_++;
}

bool FrameAssembler::comesNext(uint16_t blockId) const
{
    return newestId_ == 0 || inTurn(newestId_, blockId);
}

// Whether `blockId` comes after `before` in one run, at most a few ids lost
// whole between.
bool FrameAssembler::inTurn(uint16_t before, uint16_t blockId)
{
    return blockIdComesAfter(blockId, before) && blockIdSteps(before, blockId) <= kAhead;
}

// Whether `blockId` lies far from the ids the camera sends now: a stray's,
// or the camera's after a jump, which its packets show.
bool FrameAssembler::farFromRun(uint16_t blockId) const
{
    return newestId_ != 0 && blockIdSteps(newestId_, blockId) > kAhead && blockIdSteps(blockId, newestId_) > kAhead;
}

// A frame of a fresh id: the newest of the run where it comes next or jumps
// far; a few ids behind, it was sent with the newest, unless it comes right
// after the fresh id before it: the camera began anew.
void FrameAssembler::advanceNewest(uint16_t blockId)
{
    if (comesNext(blockId) || blockIdSteps(blockId, newestId_) > kAhead
        || (lastFresh_ != 0 && blockIdSteps(lastFresh_, blockId) == 1))
        newestId_ = blockId;
    lastFresh_ = blockId;
}

// Queues an event. Frame events have room of their own: the other kinds
// (a start of transfer for every frame) never push a frame out; when those
// fill their share they are left out.
bool FrameAssembler::push(uint32_t type, const Frame& f)
{
    const size_t room = buffers_.size() + kSpareEvents;
    if (!isFrameEvent(type)) {
        if (ready_.size() - queuedFrames_ >= room)
            return false;
    } else if (queuedFrames_ >= room) {
        ++dropped_;
        return false;
    } else {
        ++queuedFrames_;
    }
    ready_.push_back({type, f, 0});
    return true;
}

void FrameAssembler::startOfTransfer(const Open& o)
{
    push(kEventStartOfTransfer, o.f);
}

// Stamps tell sends apart once two leaders were seen to carry two stamps. A
// clock that stands still stamps every frame alike; one coarser than the
// frame period stamps a few frames in a row alike: stamps tell while no more
// than a few frames of consecutive ids in a row share one, and then only
// that two stamps differ, not that two alike are one send's.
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

// A camera stamps its frames a step apart as it sends them a period apart,
// as seen between frames completed in turn. A frame's send began
// when its leader came unasked (its first packet may be the network's copy
// of the frame before); one whose leader was answered tells nothing. One
// sent later under an earlier stamp shows a clock that goes back.
void FrameAssembler::noteStep(const Open& o)
{
    const int64_t at = o.leaderAt;
    if (at == 0 || !stampTells(o.f.timestamp) || at <= pace_.at)
        return;
    clockBack_ = clockBack_ || (pace_.at != 0 && o.f.timestamp < pace_.stamp);
    if (pace_.at != 0 && o.f.timestamp > pace_.stamp) {
        pace_.steps[pace_.next] = o.f.timestamp - pace_.stamp;
        pace_.periods[pace_.next] = at - pace_.at;
        pace_.next = (pace_.next + 1) % Pace::kKept;
        pace_.count = std::min(pace_.count + 1, Pace::kKept);
    }
    pace_.stamp = o.f.timestamp;
    pace_.at = at;
    pace_.sendNo = o.sendNo;
}

// Whose leader of `timestamp` is, by the camera's pace, for frame `o`, a
// send of a reused id begun as many sends as periods after the frame
// completed last: `o`'s own where its stamp is as many steps on, and a send
// begun now would be more; that send's where its stamp is as many steps on
// as periods have passed. Of one begun as many sends and periods before
// that frame, in its run (a clock may begin anew with the camera), `o`'s
// own where its stamp is as many steps back. A candidate is taken for the
// send it would begin as, the next; it may be shown a later send's leader,
// never its own (its packets may be strays, and that leader the next
// send's). Untold where the stamps do not tell, or a frame began off the
// pace (lost frames, a sender or receiver held up, a repeat taken for a
// send); but a send begun more periods on than sends (snaps lost whole, or
// taken for others' packets) is shown a later send's leader by one stamped
// as sent now, periods after it began.
FrameAssembler::SendOf FrameAssembler::leaderOf(const Open& o, uint64_t timestamp) const
{
    if (!o.f.reused || pace_.count == 0 || coarse_)
        return SendOf::Untold;
    const int64_t steps = pace_.stepsTo(timestamp);
    const int64_t own = sendsOnFromPace(o);
    const int64_t began = pace_.periodsTo(o.f.first);
    if (own < 0) {
        // Begun before that frame, in the run it is of: its own leader
        // lies as many steps back.
        // Not one alike a leader a send of the id given bore: a clock back
        // to its first stamp at each start stamps each run's send of the id
        // alike.
        const uint32_t mark = leaderMark(timestamp, o.f.values);
        return runBegunNo_ <= o.sendNo && began == own && steps == own
                       && !anyGiven(o.f.blockId, [&](const Given& g) { return g.leader == mark; })
                   ? SendOf::Own
                   : SendOf::Untold;
    }
    const int64_t now = pace_.periodsTo(now_);
    if (timestamp <= pace_.stamp || own < 1)
        return SendOf::Untold;
    if (began != own || now == own)
        return o.send && own < began && now > began && steps == now ? SendOf::Later : SendOf::Untold;
    if (steps == own)
        return o.send ? SendOf::Own : SendOf::Untold;
    return steps == now ? SendOf::Later : SendOf::Untold;
}

// Whether a leader of `timestamp`, come after frame `o`'s other packets, is
// its own by the camera's pace: the frame began as many periods after the
// pace's frame as it is sends on (a candidate, taken for the next send), and
// the stamp is as many steps on. The next send's would be a step more.
bool FrameAssembler::ownOnPace(const Open& o, uint64_t timestamp) const
{
    if (o.f.leader || !paceTells(timestamp))
        return false;
    const int64_t own = sendsOnFromPace(o);
    return own >= 1 && pace_.periodsTo(o.f.first) == own && pace_.stepsTo(timestamp) == own;
}

// Whether send `o`, of a reused id, holds its own leader by the camera's
// pace, whatever the sends begun since the frame completed last (fewer
// where a snap was lost whole): come unasked in the period the frame
// began, stamped as many steps on as periods passed till then, and the
// next period come. One come later may be the next send's, on a pace its
// sender's hold-ups shifted.
bool FrameAssembler::leaderInItsPeriod(const Open& o) const
{
    if (!o.f.reused || !o.send || !paceTells(o.f.timestamp) || o.leaderAt == 0)
        return false;
    const int64_t began = pace_.periodsTo(o.f.first);
    return pace_.stepsTo(o.f.timestamp) == began && pace_.periodsTo(o.leaderAt) == began
           && pace_.periodsTo(now_) > began;
}

// Whether send `o`, its trailer come a pause after its other packets (its
// sender held up, so that when it began tells nothing of the pace), took
// for its leader an answer stamped as many steps on from the pace's frame as
// it is sends on: its own. A later send's would be stamped further on.
bool FrameAssembler::answeredOwnAfterHoldUp(const Open& o) const
{
    return o.send && o.trailerAfterPause && buffers_[size_t(o.f.buffer)].status[0] == kAnswered
           && paceTells(o.f.timestamp) && pace_.stepsTo(o.f.timestamp) == sendsOnFromPace(o);
}

// The sends frame `o` is on from the pace's frame; a candidate is taken for
// the next send.
int64_t FrameAssembler::sendsOnFromPace(const Open& o) const
{
    return int64_t((o.send ? o.sendNo : sendsBegun_ + 1) - pace_.sendNo);
}

// Whether the camera's pace tells, of a leader stamped `timestamp`, whose
// send it is: a stamp later than the pace's frame's, steps of a clock that
// ticks with the frames.
bool FrameAssembler::paceTells(uint64_t timestamp) const
{
    return pace_.count > 0 && !coarse_ && stampTells(timestamp) && timestamp > pace_.stamp;
}

// Whether the frame held by the answer to its leader or first data packet, by
// its leader come unasked after its trailer, or by a data packet come
// unasked right after its other packets, nothing come since for longer than
// a send's packets lie apart, got its own: a new send's first packet comes
// right before the rest. Not a leader whose stamp tells it a later
// send's: as many steps on from the frame completed last as periods passed
// till it came (sent on the camera's pace), or more steps on than the frame
// began sends after it (fewer: a coarse clock). Nor a data packet that came
// alone after a pause, as the next snap's first does (its sender may be held
// up after it): only one right after its request, or after packets of other
// ids (a camera may answer after its next frame). Nor, where its stamp tells
// nothing, a leader that came alone after a pause, not right after its
// request.
bool FrameAssembler::heldGotOwn(bool trailerCopy) const
{
    const Open& h = open_[size_t(held_)];
    const int32_t status = buffers_[size_t(h.f.buffer)].status[heldId_];
    // A copy of the trailer after an unasked leader is the network's.
    const bool leaderAfterTrailer = heldId_ == 0 && status == kCame && !trailerCopy;
    if (now_ - h.f.last < kSendGapNs)
        return false;
    if (heldId_ != 0 && status == kCame)
        return !heldAfterPause_;
    if (heldId_ > 1 || (status != kAnswered && !leaderAfterTrailer))
        return false;
    if (heldId_ == 1)
        return heldLikeAnswer_;
    const uint64_t timestamp = h.f.timestamp;
    if (pace_.count == 0 || coarse_ || !stampTells(timestamp))
        return !heldAfterPause_ || heldLikeAnswer_;
    if (timestamp <= pace_.stamp)
        return true;
    const int64_t steps = pace_.stepsTo(timestamp), own = int64_t(h.sendNo - pace_.sendNo);
    return steps != pace_.periodsTo(h.f.last) && (own < 1 || steps <= own);
}

// Stamp steps and periods from the pace's frame, to the nearest: by the
// least step seen, and by the middle of the times seen a step apart (a
// leader its sender held up comes late, and the next one right after it).
int64_t FrameAssembler::Pace::stepsTo(uint64_t timestamp) const
{
    return nearest(int64_t(timestamp - stamp), leastStep());
}

int64_t FrameAssembler::Pace::periodsTo(int64_t time) const
{
    return nearest(time - at, perStep());
}

// The time a stamp step takes: the middle of the times seen a step apart.
int64_t FrameAssembler::Pace::perStep() const
{
    const int64_t step = leastStep();
    int64_t each[kKept];
    for (int i = 0; i < count; ++i)
        each[i] = periods[i] / std::max<int64_t>(1, nearest(int64_t(steps[i]), step));
    return std::max<int64_t>(1, median(each, count));
}

int64_t FrameAssembler::Pace::leastStep() const
{
    return int64_t(*std::min_element(steps, steps + count));
}

void FrameAssembler::SendGaps::note(int64_t first)
{
    if (lastFirst != 0 && first > lastFirst) {
        gaps[next] = first - lastFirst;
        next = (next + 1) % kKept;
        count = std::min(count + 1, kKept);
    }
    lastFirst = std::max(lastFirst, first);
}

// The median gap; 0 until three are known.
int64_t FrameAssembler::SendGaps::period() const
{
    if (count < 3)
        return 0;
    int64_t each[kKept];
    std::copy(gaps, gaps + count, each);
    return median(each, count);
}

// The periods `span` lasts, where it ends within half a send's longest gap
// (and an eighth of a period) of one; 0 otherwise. Hold-ups last any time.
int64_t FrameAssembler::SendGaps::periodsIn(int64_t span) const
{
    const int64_t unit = period();
    if (unit <= 0)
        return 0;
    const int64_t periods = Pace::nearest(span, unit);
    return std::abs(span - periods * unit) <= std::min(unit / 8, kSendGapNs / 2) ? periods : 0;
}

int64_t FrameAssembler::Pace::nearest(int64_t d, int64_t unit)
{
    return d >= 0 ? (d + unit / 2) / unit : -((unit / 2 - d) / unit);
}

// ---------------------------------------------------------------------------
// Frames given.

// Whether leader `f`, come now, is no send given's: its mark (stamp and
// size) is unlike those of the sends given of its id within the time-out,
// and it was not asked of one; of an id not given within the time-out, a
// leader may be any earlier send's. `afterWhole`: only right after a send
// given whole (the answers to one given incomplete may come after the next
// send).
bool FrameAssembler::unlikeGiven(const Frame& f, bool afterWhole) const
{
    return unlikeGiven(f.blockId, leaderMark(f.timestamp, f.values), afterWhole);
}

bool FrameAssembler::unlikeGiven(uint16_t blockId, uint32_t mark, bool afterWhole, bool mayAnswer) const
{
    const Given* latest = givenRecently(blockId);
    if (!latest || (afterWhole && !(latest->hash & 1)) || (mayAnswer && lateLeader(blockId)))
        return false;
    return !anyGiven(blockId, [&](const Given& g) { return g.leader == mark; });
}

// Whether candidate `o` holds a packet no send given explains: a new
// leader; all its data, unlike theirs; or a data packet none of them held.
// Its data is judged when it came, and only while a send of its id given
// within the time-out is there to compare: late answers past it would look
// new.
bool FrameAssembler::unexplained(const Open& o) const
{
    return !o.send && (newLeader(o) || o.trailerUnlikeGiven || o.dataUnlikeGiven || o.packetUnlikeGiven);
}

// Whether frame `o` of a reused id holds a leader unlike those of the sends
// given, come right after a send given whole or with its two ends, or ended
// by its own trailer, or come unasked stamped on the camera's pace: as many
// steps on from the frame completed last as periods passed (a flood brings
// leaders alone, off the pace). Where the camera began anew the pace breaks;
// there a leader of the id that comes next in the run is a send's too, and so
// is one after which a send of another id began: the camera went on from it.
bool FrameAssembler::newLeader(const Open& o) const
{
    const bool onPace = o.leaderAt != 0 && sentOnPace(o.f.timestamp, o.leaderAt);
    const bool wentOn = sendGaps_.lastFirst > o.f.first;
    return o.f.leader
           && (o.leaderUnlikeGiven || (o.leaderNew && (o.f.trailer || onPace || comesNext(o.f.blockId) || wentOn)));
}

// Whether a leader stamped `timestamp`, come at `at`, was sent on the
// camera's pace: as many steps on from the frame completed last as periods
// passed.
bool FrameAssembler::sentOnPace(uint64_t timestamp, int64_t at) const
{
    return paceTells(timestamp) && pace_.stepsTo(timestamp) == pace_.periodsTo(at);
}

// The same of one come now, within a time-out of that frame: a camera
// silent for longer brings late answers on a pace of its silences.
bool FrameAssembler::sentNow(uint64_t timestamp) const
{
    return now_ - pace_.at < timing_.frameTimeoutNs && sentOnPace(timestamp, now_);
}

// Whether a packet come now came a period after the send begun last: on the
// camera's pace, a send's first.
bool FrameAssembler::aPeriodOn() const
{
    return sendGaps_.periodsIn(now_ - sendGaps_.lastFirst) == 1;
}

// Whether candidate `o`, whole, holds other data than every send given of
// its id, where the frame that last asked under the id got what it asked
// (no copies of those answers, nor late answers) or its leader was asked of
// none: late answers with a stray leader are far rarer than a new send.
bool FrameAssembler::unlikeEveryGiven(const Open& o) const
{
    return (asked_.whole(o.f.blockId, askedSince()) || (o.f.leader && !o.leaderAnswers)) && !dataGiven(o);
}

// Whether a send of frame `o`'s id given within the time-out had its data.
bool FrameAssembler::dataGiven(const Open& o) const
{
    const uint32_t hash = o.hash | 1;
    return anyGiven(o.f.blockId, [&](const Given& g) { return g.hash == hash; });
}

// Whether whole frame `o` is a mix of sends given whole: one of them surely
// held each of its data packets, but its image is none of theirs. Copies
// of an earlier send, answered by the latest, make one.
bool FrameAssembler::mixOfGiven(const Open& o) const
{
    if (dataGiven(o))
        return false;
    for (uint32_t id = 1; id + 1 < o.f.total; ++id)
        if (!isCopy(o, id))
            return false;
    return true;
}

// Whether frame `o`, of a reused id, holds a leader that a send given of its
// id had, where stamps tell and the clock is not coarser than the frames.
bool FrameAssembler::staleLeader(const Open& o) const
{
    if (!o.f.reused || !o.f.leader || !stampTells(o.f.timestamp) || coarse_)
        return false;
    const uint32_t mark = leaderMark(o.f.timestamp, o.f.values);
    return anyGiven(o.f.blockId, [&](const Given& g) { return g.leader == mark; });
}

// Whether whole frame `o` holds the leader and data of a send given of its id.
bool FrameAssembler::likeGiven(const Open& o) const
{
    if (!o.f.leader)
        return false;
    const uint32_t mark = leaderMark(o.f.timestamp, o.f.values), hash = o.hash | 1;
    return anyGiven(o.f.blockId, [&](const Given& g) { return g.leader == mark && g.hash == hash; });
}

// Whether whole frame `o` is a send given again: its leader and data, where
// stamps tell, or where it took answers in a moving scene.
bool FrameAssembler::repeatOfGiven(const Open& o) const
{
    return (stampTells(o.f.timestamp) || (moving_ && o.f.resent)) && likeGiven(o);
}

// The bits of a packet hashed `hash`: three 13-bit slices of it, mixed,
// each cut to the filter's size. With 8,192 bits a filter of a 640x480
// frame's 210 data packets still tells one of them from another packet
// nearly always.
template <uint32_t Words>
uint32_t FrameAssembler::DataSeen<Words>::bit(uint32_t hash, int slice)
{
    static_assert(Words * 64 <= 8192 && (Words & (Words - 1)) == 0, "a slice picks one of up to 8192 bits");
    const uint64_t mixed = uint64_t(hash) * 0x9E3779B97F4A7C15ull;
    return uint32_t(mixed >> (51 - 13 * slice)) & (Words * 64 - 1);
}

template <uint32_t Words>
void FrameAssembler::DataSeen<Words>::add(uint32_t hash)
{
    for (int slice = 0; slice < kBits; ++slice) {
        const uint32_t i = bit(hash, slice);
        bits[i / 64] |= uint64_t(1) << (i % 64);
    }
}

template <uint32_t Words>
bool FrameAssembler::DataSeen<Words>::mayHold(uint32_t hash) const
{
    for (int slice = 0; slice < kBits; ++slice) {
        const uint32_t i = bit(hash, slice);
        if (!(bits[i / 64] >> (i % 64) & 1))
            return false;
    }
    return true;
}

template <uint32_t Words>
bool FrameAssembler::DataSeen<Words>::empty() const
{
    return std::all_of(bits, bits + kWords, [](uint64_t w) { return w == 0; });
}

template <uint32_t Words>
bool FrameAssembler::DataSeen<Words>::tells() const
{
    int set = 0;
    for (const uint64_t w : bits)
        set += __builtin_popcountll(w);
    return set <= kFilterTells;
}

// Whether data packet `id` of `blockId`, of which `holding` tells whether a
// send given held it (`givenHolding`), is a new send's: none of them held
// it, and it is no late answer, as it may be where a frame asked for it and
// did not get it.
bool FrameAssembler::unlikeGivenPacket(uint16_t blockId, uint32_t id, int holding) const
{
    return holding == 0 && !(lateAnswer(blockId, id) && !asked_.whole(blockId, askedSince()));
}

// Whether a send of `blockId` given within the time-out (before `fromMs`, or
// since) may have held a data packet hashed `hash`: 1 yes, 0 no, -1 none is
// known to compare with. `surely`: only of sends given whole whose filter
// tells packets apart.
int FrameAssembler::givenHolding(uint16_t blockId, uint32_t hash, bool surely, uint32_t fromMs) const
{
    int holding = -1;
    for (const SentData& s : sent_) {
        if (s.blockId != blockId || !recent(s.atMs, fromMs) || (surely && !s.sure))
            continue;
        if (s.data.mayHold(hash))
            return 1;
        holding = 0;
    }
    return holding;
}

// Whether data packet `id` of `blockId` is byte for byte one of a send of
// the id given whole within two time-outs: the network's copy, come later
// than its send's time-out.
bool FrameAssembler::lateCopy(uint16_t blockId, uint32_t id, const uint8_t* body, size_t length) const
{
    const uint32_t fromMs = msOf(now_ - timing_.frameTimeoutNs);
    return length != 0 && givenHolding(blockId, shareHash(id, body, length), true, fromMs) == 1;
}

// Whether frame `o`, in buffer `b`, holds a data packet besides those of
// `besides` that no send given explains: of those given when it began,
// which may be more than a time-out old by now. Of a send, also one that a
// frame given asked for: a late answer costs an extra signal at worst, the
// send's own taken for one a send lost unseen.
bool FrameAssembler::holdsUnlikeGiven(const Open& o, const Buffer& b, const std::vector<uint32_t>& besides) const
{
    const uint32_t begunMs = msOf(o.f.first);
    return anyDataBesides(o, b, besides, false, [&](uint32_t id) {
        const int holding = givenHolding(o.f.blockId, heldHash(b, o.f.bytes, id), false, begunMs);
        return o.send ? holding == 0 : unlikeGivenPacket(o.f.blockId, id, holding);
    });
}

template <class Same>
bool FrameAssembler::anyGiven(uint16_t blockId, Same same) const
{
    if (recent(given_[blockId].atMs) && same(given_[blockId]))
        return true;
    return std::any_of(older_.begin(), older_.end(), [&](const OlderSend& s) {
        return s.blockId == blockId && recent(s.given.atMs) && same(s.given);
    });
}

// Keeps what tells a later send of the frame's id from a repeat of it, and
// what the library asked for of it.
void FrameAssembler::remember(const Open& o, bool whole)
{
    Given& slot = given_[o.f.blockId];
    if (recent(slot.atMs)) {
        older_[olderNext_] = {slot, o.f.blockId};
        olderNext_ = (olderNext_ + 1) % older_.size();
    }
    const uint32_t atMs = nowMs();
    const uint32_t lines = o.trailerLines != 0 ? o.trailerLines : o.f.leader ? o.f.values[2] : 0;
    SentData& sent = sent_[sentNext_];
    sentNext_ = (sentNext_ + 1) % sent_.size();
    sent = {o.f.blockId, false, atMs, {}, lines, o.f.trailer};
    if (!whole && !o.f.trailer) {
        sent.heldUpTo = o.f.highest;
        sent.lastAt = o.f.last;
    }
    if (o.f.buffer >= 0) {
        const Buffer& b = buffers_[size_t(o.f.buffer)];
        for (uint32_t id = 1; id <= o.f.highest; ++id)
            if (b.status[id] > 0 && !(o.f.trailer && id + 1 == o.f.total))
                sent.data.add(heldHash(b, o.f.bytes, id));
    }
    sent.sure = whole && sent.data.tells();
    const uint32_t hash = whole ? o.hash | 1 : o.f.leader && o.f.trailer ? kEnds : kNotWhole;
    slot = {o.f.leader ? leaderMark(o.f.timestamp, o.f.values) : 0, hash, atMs};
    if (o.f.buffer >= 0)
        rememberAsked(o, whole);
}

void FrameAssembler::rememberAsked(const Open& o, bool whole)
{
    std::vector<uint32_t>& asked = buffers_[size_t(o.f.buffer)].asked;
    if (asked.empty()) {
        if (whole)
            asked_.settle(o.f.blockId);  // answers would now bring this frame's packets
        return;
    }
    // It replaces what a frame before under the id asked for: what many
    // frames asked would, taken together, cover the new sends' packets.
    std::sort(asked.begin(), asked.end());
    AskedRecords::Run runs[kAskedRuns];
    uint32_t count = 0;
    for (uint32_t id : asked) {
        if (count > 0 && id <= runs[count - 1].last + 1) {
            runs[count - 1].last = std::max(runs[count - 1].last, id);
            continue;
        }
        if (count == kAskedRuns) {
            // The two runs closest together become one.
            uint32_t at = 1;
            for (uint32_t r = 2; r < count; ++r)
                if (runs[r].first - runs[r - 1].last < runs[at].first - runs[at - 1].last)
                    at = r;
            runs[at - 1].last = runs[at].last;
            std::copy(runs + at + 1, runs + count, runs + at);
            --count;
        }
        runs[count++] = {id, id};
    }
    asked.clear();
    // Each request for the leader may bring one late leader.
    const int32_t leader = buffers_[size_t(o.f.buffer)].status[0];
    asked_.add(o.f.blockId, now_, runs, count, o.f.leader ? 0u : unsigned(leader < 0 ? -leader : 1), whole);
}

// Whether packet `id` of buffer `b` was asked for less than a send's gap ago.
bool FrameAssembler::askedJustNow(const Buffer& b, uint32_t id) const
{
    const auto h = std::lower_bound(b.holes.begin(), b.holes.end(), id,
                                    [](const Hole& hole, uint32_t at) { return hole.id < at; });
    return h != b.holes.end() && h->id == id && h->askedAt != 0 && now_ - h->askedAt < kSendGapNs;
}

int64_t FrameAssembler::askedSince() const
{
    return now_ - kAskedTimeouts * timing_.frameTimeoutNs + 1;
}

bool FrameAssembler::lateAnswer(uint16_t blockId, uint32_t id) const
{
    return asked_.has(blockId, askedSince(), id);
}

// Whether leader `body` of `blockId`, stamped `timestamp`, is unlike the one
// the frame of its id given last came with: no answer to what it asked.
bool FrameAssembler::unlikeAsker(uint16_t blockId, uint64_t timestamp, const uint8_t* body) const
{
    const uint32_t asker = given_[blockId].leader;
    return asker != 0 && leaderMark(timestamp, leaderValues(body).data()) != asker;
}

// Whether a leader of `blockId` may answer a request of a frame given
// without its leader. One given with it had its answer: any other is a
// send's, or the network's copy. So is any beyond one a request: a candidate
// takes one (`AskedRecords::takeLeader`) when its leader comes.
bool FrameAssembler::lateLeader(uint16_t blockId) const
{
    return asked_.leaderLacked(blockId, askedSince());
}

// Whether a send given at `atMs` (as in `Given`) was given within the
// frame time-out (to the ms) before `fromMs` (0: now), or since.
bool FrameAssembler::recent(uint32_t atMs, uint32_t fromMs) const
{
    const uint32_t now = nowMs(), from = fromMs != 0 ? fromMs : now;
    const uint32_t age = from - atMs;
    return atMs != 0 && (atMs - from <= now - from || int64_t(age) * 1000000 < timing_.frameTimeoutNs);
}

const FrameAssembler::Given* FrameAssembler::givenRecently(uint16_t blockId) const
{
    return recent(given_[blockId].atMs) ? &given_[blockId] : nullptr;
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
    if (held_ >= 0 && open_[size_t(held_)].f.blockId != blockId)
        deliverHeld();
    copied_ = false;
    completedBefore_ = now_ == lastAt_ ? completedBy_ : Completed{};
    completedBy_ = Completed{};
    placing_ = true;
    place(blockId, id, kind, timestamp, body, length);
    placing_ = false;
    lastBlockId_ = blockId;
    lastAt_ = now_;
    if (!copied_)
        copyRunOf_ = 0;  // a run of copies ends

}

void FrameAssembler::bandwidthExceeded()
{
    push(kEventBandwidthExceeded, Frame{});
}

// ---------------------------------------------------------------------------
// Timers, events and resends. Each open frame keeps the ids it misses and
// when they are next due: what a batch costs follows the holes, not the
// size of the frames.

uint32_t FrameAssembler::knownTotal(const Open& o) const
{
    if (o.f.trailer)
        return o.f.total;
    if (o.f.leaderTotal)
        return o.f.leaderTotal;
    return o.f.highest + 2;  // the trailer, guessed right after the last
}

int64_t FrameAssembler::heldWait() const
{
    return std::min(kHeldWaitNs, timing_.frameTimeoutNs);
}

// Whether packets after the highest that came are missing by now.
bool FrameAssembler::tailOver(const Open& o) const
{
    return o.newerBegun || now_ - o.f.last >= timing_.tailWaitNs;
}

// Lists the ids from the last listed up to `end` that are missing.
void FrameAssembler::listHoles(Buffer& b, uint32_t end)
{
    end = std::min(end, capacity_);
    for (uint32_t id = b.listed; id < end; ++id) {
        if (b.status[id] > 0)
            continue;
        b.holes.push_back({id, 0});
        b.oldestUnasked = std::min(b.oldestUnasked, id);
    }
    b.listed = std::max(b.listed, end);
}

// Whether hole `h` of frame `o` is due to be asked for, or was asked for too
// often; `when`: when it next may be. One never asked is due once nothing
// came for the gap wait before the search began: answers to the runs the
// search gave, come at once, leave the rest of its holes due.
FrameAssembler::Due FrameAssembler::holeDue(const Open& o, const Buffer& b, const Hole& h, int64_t* when) const
{
    if (b.status[h.id] == kMissing) {
        // Past the highest id come, the tail is over (tailOver()).
        const bool settled = h.id > o.f.highest || o.f.highest > h.id + kReorderWindow;
        *when = settled ? now_ : b.searchFrom + timing_.gapWaitNs;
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
    if (held_ >= 0 && now_ - open_[size_t(held_)].f.last >= heldWait())
        deliverHeld();
    for (Open& o : open_) {
        if (!o.used || now_ - o.f.last < timing_.frameTimeoutNs)
            continue;
        if (o.bufferless)
            endBufferless(o);
        else
            giveUp(o);
    }
    asked_.forgetBefore(askedSince());
}

bool FrameAssembler::nextEvent(Event* event)
{
    if (ready_.empty())
        return false;
    *event = ready_.front();
    ready_.pop_front();
    if (isFrameEvent(event->type)) {
        --queuedFrames_;
        handed_.push_back({event->frame.blockId, event->frame.buffer});
        // What nobody releases is forgotten once it holds no buffer.
        while (handed_.size() > buffers_.size() + kSpareEvents && handed_.front().buffer < 0)
            handed_.pop_front();
        event->dropped = dropped_;
        dropped_ = 0;
    }
    return true;
}

// The next run of due holes of a frame that has one. A frame whose holes
// were asked for too often gives up, and so does one begun before the
// camera began anew that would have to ask now.
bool FrameAssembler::nextResendRun(ResendRun* run)
{
    now_ = clock_();
    for (Open& o : open_) {
        if (!o.used || !o.send || o.bufferless || o.due > now_ || &o - open_.data() == held_)
            continue;
        Buffer& b = buffers_[size_t(o.f.buffer)];
        if (tailOver(o))
            listHoles(b, knownTotal(o));
        if (b.cursor == 0) {
            b.searchFrom = o.f.last;
            b.holes.erase(std::remove_if(b.holes.begin(), b.holes.end(),
                                         [&b](const Hole& h) { return b.status[h.id] > 0; }),
                          b.holes.end());
            b.waveDue = kNever;
        }
        bool given = false;
        for (size_t i = b.cursor; i < b.holes.size() && !given; ++i) {
            int64_t when = 0;
            const Due due = b.status[b.holes[i].id] > 0 ? Due::No : holeDue(o, b, b.holes[i], &when);
            if (due == Due::GivenUp || (due == Due::Yes && o.stale)) {
                if (!takeSpareTrailer(o))  // all it lacked, asked in vain
                    giveUp(o);
                given = true;
            } else if (due == Due::No) {
                if (b.status[b.holes[i].id] <= 0)
                    b.waveDue = std::min(b.waveDue, when);
            } else {
                size_t j = i + 1;
                while (j < b.holes.size() && b.holes[j].id == b.holes[j - 1].id + 1
                       && b.status[b.holes[j].id] <= 0 && holeDue(o, b, b.holes[j], &when) == Due::Yes)
                    ++j;
                const uint32_t first = b.holes[i].id, last = b.holes[j - 1].id;
                for (uint32_t id = first; id <= last; ++id)
                    b.shown[id] = b.status[id];
                b.cursor = j;
                shownBuffer_ = o.f.buffer;
                shownFirst_ = first;
                shownLast_ = last;
                *run = {o.f, b.shown.data(), std::max<uint32_t>(last + 2, 3), first, last};
                return true;
            }
        }
        if (given)
            continue;
        b.cursor = 0;
        b.oldestUnasked = kNone;
        for (const Hole& h : b.holes)
            if (b.status[h.id] == kMissing)
                b.oldestUnasked = std::min(b.oldestUnasked, h.id);
        if (!tailOver(o) && o.f.received < knownTotal(o))
            b.waveDue = std::min(b.waveDue, o.f.last + timing_.tailWaitNs);
        o.due = b.waveDue;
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
    for (size_t i = b.cursor; i-- > 0 && b.holes[i].id >= shownFirst_;) {
        Hole& h = b.holes[i];
        if (h.id > shownLast_ || b.status[h.id] > 0)
            continue;
        if (b.shown[h.id] < b.status[h.id]) {
            if (b.status[h.id] == kMissing)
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

void FrameAssembler::release(uint16_t blockId)
{
    for (auto it = handed_.begin(); it != handed_.end(); ++it) {
        if (it->blockId == blockId) {
            freeBuffer(it->buffer);
            handed_.erase(it);
            return;
        }
    }
}

bool FrameAssembler::receiving() const
{
    return std::any_of(open_.begin(), open_.end(), [](const Open& o) { return o.used && !o.bufferless; });
}

int64_t FrameAssembler::nextTimer() const
{
    const int64_t now = clock_();
    int64_t next = kDefaultWaitNs;
    for (const Open& o : open_) {
        if (!o.used)
            continue;
        next = std::min(next, o.f.last + timing_.frameTimeoutNs - now);
        if (o.send && !o.bufferless && o.due != kNever)
            next = std::min(next, o.due - now);
    }
    if (held_ >= 0)
        next = std::min(next, open_[size_t(held_)].f.last + heldWait() - now);
    return std::max<int64_t>(next, 1000000);
}

}  // namespace gigefilter
