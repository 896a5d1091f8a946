#include "AskedRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <random>
#include <vector>

using gigefilter::AskedRecords;

namespace {

// The plain behaviour: every record kept in a list, the latest of an id
// found by looking through all of them.
struct Reference {
    struct Record {
        uint16_t blockId;
        int64_t at;
        std::vector<AskedRecords::Run> runs;
        unsigned leaderAnswers;
        bool whole;
        bool settled = false;
        bool forgotten = false;
    };
    size_t capacity;
    std::deque<Record> records;

    void add(uint16_t blockId, int64_t at, std::vector<AskedRecords::Run> runs, unsigned leaderAnswers, bool whole)
    {
        records.push_back({blockId, at, std::move(runs), leaderAnswers, whole, false});
        while (records.size() > capacity)
            records.pop_front();
    }
    void forgetBefore(int64_t at)
    {
        while (!records.empty() && records.front().at < at)
            records.pop_front();
    }
    // Only the latest record of an id counts, and only while it is kept
    // and not forgotten.
    const Record* latest(uint16_t blockId, int64_t since) const
    {
        for (auto r = records.rbegin(); r != records.rend(); ++r)
            if (r->blockId == blockId)
                return r->at < since || r->forgotten ? nullptr : &*r;
        return nullptr;
    }
    void forget(uint16_t blockId)
    {
        for (Record& r : records)
            if (r.blockId == blockId)
                r.forgotten = true;
    }
    bool empty() const
    {
        return std::none_of(records.begin(), records.end(),
                            [&](const Record& r) { return latest(r.blockId, INT64_MIN) != nullptr; });
    }
    bool has(uint16_t blockId, int64_t since, uint32_t id) const
    {
        const Record* r = latest(blockId, since);
        return r && std::any_of(r->runs.begin(), r->runs.end(), [&](const AskedRecords::Run& run) {
                   return id >= run.first && id <= run.last;
               });
    }
    bool leaderLacked(uint16_t blockId, int64_t since) const
    {
        const Record* r = latest(blockId, since);
        return r && r->leaderAnswers > 0 && has(blockId, since, 0);
    }
    bool takeLeader(uint16_t blockId, int64_t since)
    {
        if (!leaderLacked(blockId, since))
            return false;
        --const_cast<Record*>(latest(blockId, since))->leaderAnswers;
        return true;
    }
    bool whole(uint16_t blockId, int64_t since) const
    {
        const Record* r = latest(blockId, since);
        return r && r->whole;
    }
    void settle(uint16_t blockId)
    {
        if (const Record* r = latest(blockId, INT64_MIN)) {
            const_cast<Record*>(r)->whole = true;
            const_cast<Record*>(r)->settled = true;
            const_cast<Record*>(r)->leaderAnswers = 0;
        }
    }
    bool settled(uint16_t blockId, int64_t since) const
    {
        const Record* r = latest(blockId, since);
        return r && r->settled;
    }
};

TEST(AskedRecords, LatestRecordOfAnIdReplacesTheOneBefore)
{
    AskedRecords records(8);
    const AskedRecords::Run first[] = {{3, 5}, {9, 9}};
    const AskedRecords::Run second[] = {{7, 7}};
    records.add(12, 100, first, 2);
    EXPECT_TRUE(records.has(12, 0, 4));
    EXPECT_TRUE(records.has(12, 0, 9));
    EXPECT_FALSE(records.has(12, 0, 6));
    EXPECT_FALSE(records.has(13, 0, 4));
    EXPECT_FALSE(records.has(12, 101, 4)) << "a record older than asked for counts for nothing";
    records.add(12, 200, second, 1);
    EXPECT_FALSE(records.has(12, 0, 4));
    EXPECT_TRUE(records.has(12, 0, 7));
    // Forgetting the replaced record leaves the one that replaced it.
    records.forgetBefore(150);
    EXPECT_TRUE(records.has(12, 0, 7));
    records.forgetBefore(201);
    EXPECT_FALSE(records.has(12, 0, 7));
    EXPECT_TRUE(records.empty());
}

// A later frame of the id given whole settles its latest record: whole,
// answered by no late leader, its runs kept; one given whole itself is not
// settled.
TEST(AskedRecords, SettledRecordIsWholeAndKeepsItsRuns)
{
    AskedRecords records(8);
    const AskedRecords::Run run[] = {{0, 2}};
    records.add(5, 100, run, 1, 1);
    records.add(6, 100, run, 1);
    records.add(8, 100, run, 1, 0, true);
    EXPECT_FALSE(records.whole(5, 0));
    EXPECT_TRUE(records.leaderLacked(5, 0));
    records.settle(5);
    records.settle(7);  // none: nothing made
    EXPECT_TRUE(records.whole(5, 0));
    EXPECT_FALSE(records.whole(6, 0));
    EXPECT_FALSE(records.whole(7, 0));
    EXPECT_TRUE(records.has(5, 0, 2));
    EXPECT_FALSE(records.leaderLacked(5, 0));
    EXPECT_FALSE(records.takeLeader(5, 0));
    EXPECT_FALSE(records.whole(5, 101)) << "a record older than asked for counts for nothing";
    EXPECT_TRUE(records.settled(5, 0));
    EXPECT_FALSE(records.settled(5, 101));
    EXPECT_FALSE(records.settled(6, 0));
    EXPECT_FALSE(records.settled(8, 0));
    EXPECT_TRUE(records.whole(8, 0));
    records.add(5, 200, run, 1);
    EXPECT_FALSE(records.settled(5, 0)) << "a new record of the id is not settled";
}

// A record forgotten (its answers came) counts for nothing, nor does the
// one it replaced; the next record of the id counts.
TEST(AskedRecords, ForgottenRecordCountsForNothing)
{
    AskedRecords records(8);
    const AskedRecords::Run first[] = {{1, 2}};
    const AskedRecords::Run second[] = {{4, 4}};
    records.add(3, 100, first, 1);
    records.add(3, 110, second, 1);
    records.add(4, 120, first, 1);
    records.forget(3);
    records.forget(9);  // none: nothing made
    EXPECT_FALSE(records.has(3, 0, 4));
    EXPECT_FALSE(records.has(3, 0, 1));
    EXPECT_TRUE(records.has(4, 0, 1));
    records.forget(4);
    EXPECT_TRUE(records.empty());
    records.add(3, 130, first, 1);
    EXPECT_TRUE(records.has(3, 0, 2));
    // The forgotten records go, oldest first, leaving the new one of the id.
    records.forgetBefore(125);
    EXPECT_TRUE(records.has(3, 0, 2));
}

TEST(AskedRecords, OldestGoesBeyondCapacityCountingReplacedOnes)
{
    AskedRecords records(3);
    const AskedRecords::Run run[] = {{1, 1}};
    records.add(1, 10, run, 1);
    records.add(2, 11, run, 1);
    records.add(2, 12, run, 1);
    EXPECT_TRUE(records.has(1, 0, 1));
    records.add(3, 13, run, 1);
    EXPECT_FALSE(records.has(1, 0, 1));
    EXPECT_TRUE(records.has(2, 0, 1));
    EXPECT_TRUE(records.has(3, 0, 1));
}

// Ids that share a place in the table, made and forgotten in every order:
// what the table moves back when one goes must still be found.
TEST(AskedRecords, AgreesWithAPlainListOfRecords)
{
    for (const size_t capacity : {size_t(4), size_t(64), size_t(4096)}) {
        std::mt19937 random(uint32_t(capacity) * 7919u);
        AskedRecords records(capacity);
        Reference reference{capacity, {}};
        int64_t now = 0;
        // Ids bunched about the table's last and first places, whatever
        // its size, so that runs of them wrap round its end; some spread
        // over the whole id space; a query mostly of an id kept.
        const auto anId = [&] {
            const uint32_t k = random() % 8 * 16;
            switch (random() % 5) {
            case 0:
                return uint16_t(65535 - k);
            case 1:
                return uint16_t(k + random() % 2);
            case 2:
                return uint16_t(1 + random() % 65535);
            default:
                return uint16_t(1 + random() % uint32_t(3 * capacity));
            }
        };
        const auto aKeptId = [&] {
            if (reference.records.empty() || random() % 4 == 0)
                return anId();
            return reference.records[random() % reference.records.size()].blockId;
        };
        for (int step = 0; step < 60000; ++step) {
            now += random() % 4;
            const uint32_t what = random() % 16;
            if (what < 6) {
                std::vector<AskedRecords::Run> runs;
                // Half of them asking for the leader.
                uint32_t id = random() % 2 == 0 ? 0 : 1 + random() % 8;
                for (uint32_t n = 1 + random() % 8; n > 0; --n) {
                    const uint32_t first = id == 0 ? 0 : id + random() % 5;
                    id = first + random() % 3;
                    runs.push_back({first, id});
                    id += 2;
                }
                const uint16_t blockId = anId();
                // Half of them given without their leader, answerable by a few.
                const unsigned leaderAnswers = random() % 2 == 0 ? 0 : 1 + random() % 4;
                const bool whole = random() % 3 == 0;
                records.add(blockId, now, runs.data(), runs.size(), leaderAnswers, whole);
                reference.add(blockId, now, runs, leaderAnswers, whole);
            } else if (what == 7) {
                const uint16_t blockId = aKeptId();
                const int64_t since = now - int64_t(random() % 300);
                ASSERT_EQ(records.takeLeader(blockId, since), reference.takeLeader(blockId, since))
                    << "capacity " << capacity << ", step " << step << ", block " << blockId;
            } else if (what == 8) {
                const uint16_t blockId = aKeptId();
                records.settle(blockId);
                reference.settle(blockId);
            } else if (what == 9) {
                const uint16_t blockId = aKeptId();
                records.forget(blockId);
                reference.forget(blockId);
            } else if (what == 6) {
                const int64_t before = now - int64_t(random() % 200);
                records.forgetBefore(before);
                reference.forgetBefore(before);
            } else {
                const uint16_t blockId = aKeptId();
                const int64_t since = now - int64_t(random() % 300);
                const uint32_t id = random() % 40;
                ASSERT_EQ(records.has(blockId, since, id), reference.has(blockId, since, id))
                    << "capacity " << capacity << ", step " << step << ", block " << blockId << ", packet " << id;
                ASSERT_EQ(records.leaderLacked(blockId, since), reference.leaderLacked(blockId, since))
                    << "capacity " << capacity << ", step " << step << ", block " << blockId;
                ASSERT_EQ(records.whole(blockId, since), reference.whole(blockId, since))
                    << "capacity " << capacity << ", step " << step << ", block " << blockId;
                ASSERT_EQ(records.settled(blockId, since), reference.settled(blockId, since))
                    << "capacity " << capacity << ", step " << step << ", block " << blockId;
            }
            if (step % 1000 == 0) {
                ASSERT_EQ(records.empty(), reference.empty());
            }
        }
        records.clear();
        EXPECT_TRUE(records.empty());
        EXPECT_FALSE(records.has(reference.records.empty() ? 1 : reference.records.back().blockId, 0, 0));
    }
}

}  // namespace
