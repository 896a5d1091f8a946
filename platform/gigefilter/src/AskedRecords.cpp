/*
 * Remembers, per 16-bit block id, which packet ids were last asked for and when, with counters for
 * leader answers still owed and flags for whole and settled frames. Records sit in a queue in the
 * order they were added, with their runs of ids stored flat alongside in the same order. An
 * open-addressing table with linear probing maps each id to its newest record by serial number.
 * `firstRecord_` and `firstRun_` turn those absolute serials and run indexes into queue positions.
 * Eviction by capacity or age keeps the table entry only where a later record of the id replaced
 * it.
 */
#include "AskedRecords.h"

#include <algorithm>
#include <cstdint>

namespace gigefilter {

namespace {

size_t tableSizeFor(size_t capacity)
{
    // The smallest power of two, at least 16, that is no less than twice the capacity: for 4096
    // records, 8192 entries. The power of two lets `find` and `erase` wrap with a mask.
    size_t size = 16;
    while (size < 2 * capacity)
        size *= 2;
    return size;
}

}  // namespace

AskedRecords::AskedRecords(size_t capacity) : capacity_(capacity), table_(tableSizeFor(capacity), 0) {}

void AskedRecords::clear()
{
    records_.clear();
    runs_.clear();
    firstRecord_ = firstRun_ = 0;
    std::fill(table_.begin(), table_.end(), 0);
    live_ = 0;
}

size_t AskedRecords::find(uint16_t blockId) const
{
    const size_t mask = table_.size() - 1;
    size_t i = home(blockId);
    // Stops at the entry holding `blockId` or at the first empty one, which is where an absent id
    // would go. The table holds fewer live entries than its size, so an empty entry always ends
    // the search.
    while (table_[i] != 0 && recordAt(table_[i]).blockId != blockId)
        i = (i + 1) & mask;
    return i;
}

void AskedRecords::add(uint16_t blockId, int64_t at, const Run* runs, size_t count, unsigned leaderAnswers,
                       bool whole)
{
    // Serials count from `firstRecord_`, which `dropOldest` advances, so a serial keeps naming its
    // record after older ones leave the queue.
    const uint32_t serial = firstRecord_ + uint32_t(records_.size());
    // The leader-answer count is capped at 63 before it is scaled into the flags.
    const uint8_t flags = uint8_t(std::min(leaderAnswers, 63u) * kLeaderAnswer | (whole ? kWhole : 0));
    // `runsFrom` is an absolute run index, made relative again with `firstRun_` in `holds`.
    records_.push_back({at, firstRun_ + uint32_t(runs_.size()), blockId, uint8_t(count), flags});
    runs_.insert(runs_.end(), runs, runs + count);
    const size_t entry = find(blockId);
    if (table_[entry] == 0)
        ++live_;
    // Points the id at this record; an earlier record of the id stays queued but can no longer be
    // found.
    table_[entry] = kUsed | serial;
    while (records_.size() > capacity_)
        dropOldest();
}

void AskedRecords::forgetBefore(int64_t at)
{
    while (!records_.empty() && records_.front().at < at)
        dropOldest();
}

void AskedRecords::dropOldest()
{
    const Record& oldest = records_.front();
    const size_t entry = find(oldest.blockId);
    // Unless a later record of the id replaced it.
    if (table_[entry] == (kUsed | firstRecord_)) {
        erase(entry);
        --live_;
    }
    // Records and their runs are appended in the same order, so the oldest record's runs are the
    // first in `runs_`.
    runs_.erase(runs_.begin(), runs_.begin() + oldest.runs);
    firstRun_ += oldest.runs;
    records_.pop_front();
    ++firstRecord_;
}

// Empties `entry`, moving back the entries after it that would no longer
// be found past the gap (linear probing keeps no tombstones).
void AskedRecords::erase(size_t entry)
{
    const size_t mask = table_.size() - 1;
    size_t next = entry;
    for (;;) {
        next = (next + 1) & mask;
        if (table_[next] == 0)
            break;
        const size_t wanted = home(recordAt(table_[next]).blockId);
        // Stays where it is when its home lies after the gap, up to it.
        const bool stays = entry <= next ? entry < wanted && wanted <= next : entry < wanted || wanted <= next;
        if (stays)
            continue;
        table_[entry] = table_[next];
        entry = next;
    }
    table_[entry] = 0;
}

const AskedRecords::Record* AskedRecords::latest(uint16_t blockId, int64_t since) const
{
    if (live_ == 0)
        return nullptr;
    const size_t entry = find(blockId);
    if (table_[entry] == 0)
        return nullptr;
    const Record& r = recordAt(table_[entry]);
    // A record older than `since` counts as absent, though it stays queued until `forgetBefore`
    // drops it.
    return r.at < since ? nullptr : &r;
}

bool AskedRecords::holds(const Record& r, uint32_t id) const
{
    const size_t from = size_t(r.runsFrom - firstRun_);
    for (size_t i = from; i < from + r.runs; ++i)
        if (id >= runs_[i].first && id <= runs_[i].last)
            return true;
    return false;
}

bool AskedRecords::has(uint16_t blockId, int64_t since, uint32_t id) const
{
    const Record* r = latest(blockId, since);
    return r && holds(*r, id);
}

const AskedRecords::Record* AskedRecords::lacking(uint16_t blockId, int64_t since) const
{
    const Record* r = latest(blockId, since);
    // Only a record with leader answers still owed that also asked for packet 0, the leader.
    return r && r->flags >= kLeaderAnswer && holds(*r, 0) ? r : nullptr;
}

bool AskedRecords::leaderLacked(uint16_t blockId, int64_t since) const
{
    return lacking(blockId, since) != nullptr;
}

bool AskedRecords::takeLeader(uint16_t blockId, int64_t since)
{
    // The record lies in `records_`, which this may change.
    Record* r = const_cast<Record*>(lacking(blockId, since));
    if (!r)
        return false;
    // Each call uses up one owed leader answer; once none are left, `lacking` returns null.
    r->flags = uint8_t(r->flags - kLeaderAnswer);
    return true;
}

bool AskedRecords::whole(uint16_t blockId, int64_t since) const
{
    const Record* r = latest(blockId, since);
    return r && (r->flags & kWhole);
}

void AskedRecords::settle(uint16_t blockId)
{
    // The record lies in `records_`, which this may change.
    if (Record* r = const_cast<Record*>(latest(blockId, INT64_MIN)))
        r->flags = kWhole | kSettled;  // no late leader answers it either
}

bool AskedRecords::settled(uint16_t blockId, int64_t since) const
{
    const Record* r = latest(blockId, since);
    return r && (r->flags & kSettled);
}

void AskedRecords::forget(uint16_t blockId)
{
    if (live_ == 0)
        return;
    // The record stays queued till it is the oldest; only the table loses it.
    const size_t entry = find(blockId);
    if (table_[entry] != 0) {
        erase(entry);
        --live_;
    }
}

}  // namespace gigefilter
