#ifndef GIGEFILTER_ASKEDRECORDS_H
#define GIGEFILTER_ASKEDRECORDS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace gigefilter {

// What the library asked for of the frames given, by block id: a record of
// runs of packet ids per frame, the latest of an id replacing the one
// before. Records are kept in the order made, at most `capacity` of them
// counting replaced ones, so the oldest goes first; their runs lie in a
// second queue, as many as each has. An open-addressed table finds an id's
// record. Small for what it holds: a busy stream makes thousands a second.
class AskedRecords {
public:
    struct Run {
        uint32_t first;
        uint32_t last;
    };

    explicit AskedRecords(size_t capacity);

    void clear();
    // Records `runs` asked of a frame of `blockId` at `at`, given without
    // its leader where `leaderAnswers` (the late leaders that may answer it,
    // at most 63), given whole (every packet asked came) where `whole`, no
    // earlier than any record before; the oldest goes when more than
    // `capacity` are kept.
    void add(uint16_t blockId, int64_t at, const Run* runs, size_t count, unsigned leaderAnswers = 0,
             bool whole = false);
    // Forgets the records made before `at`.
    void forgetBefore(int64_t at);
    // Whether `blockId`'s record, made at `since` or later, holds packet `id`.
    bool has(uint16_t blockId, int64_t since, uint32_t id) const;
    // Whether that record asked for the leader of a frame given without it,
    // and a late leader may still answer it.
    bool leaderLacked(uint16_t blockId, int64_t since) const;
    // The same, and one such leader came.
    bool takeLeader(uint16_t blockId, int64_t since);
    // Whether that record's frame was given whole: what it asked came.
    bool whole(uint16_t blockId, int64_t since) const;
    // A later frame of `blockId` was given whole, asking nothing: answers to
    // the record now bring that frame's packets, or a later one's. The
    // record counts as given whole, and no late leader answers it.
    void settle(uint16_t blockId);
    // Whether that record was settled so.
    bool settled(uint16_t blockId, int64_t since) const;
    // Its answers came: `blockId` has no record till the next is made.
    void forget(uint16_t blockId);
    bool empty() const { return live_ == 0; }

private:
    struct Record {
        int64_t at;
        uint32_t runsFrom;  // serial of its first run
        uint16_t blockId;
        uint8_t runs;
        uint8_t flags;  // kWhole, kSettled, and the late leaders it may take times kLeaderAnswer
    };
    static constexpr uint8_t kWhole = 1, kSettled = 2, kLeaderAnswer = 4;
    static constexpr uint32_t kUsed = 0x80000000u;  // in a table entry: the serial's record

    void dropOldest();
    const Record* latest(uint16_t blockId, int64_t since) const;
    const Record* lacking(uint16_t blockId, int64_t since) const;  // latest, where a late leader may answer it
    bool holds(const Record& r, uint32_t id) const;
    size_t home(uint16_t blockId) const { return blockId & (table_.size() - 1); }
    size_t find(uint16_t blockId) const;  // the table entry of its record, or the empty one it would take
    const Record& recordAt(uint32_t entry) const { return records_[(entry - firstRecord_) & ~kUsed]; }
    void erase(size_t entry);

    size_t capacity_;
    std::deque<Record> records_;
    uint32_t firstRecord_ = 0;  // serial of records_.front()
    std::deque<Run> runs_;
    uint32_t firstRun_ = 0;     // serial of runs_.front()
    std::vector<uint32_t> table_;  // kUsed | record serial; 0: empty
    size_t live_ = 0;              // records not replaced
};

}  // namespace gigefilter

#endif
