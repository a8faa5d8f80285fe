// Objectives: the current objective after each operation, and the profile chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Counts the change notices, so that tests can tell an operation that altered something from one
// that merely returned QS_OK.
class CCountingObjectives : public CObjectiveManager {
public:
    CCountingObjectives() : CObjectiveManager(nullptr) {}
    void OnChanged() override { ++changes; }
    int changes = 0;
};

// One operation: S start, T stop, P put to top; lower case for sub-objectives (id, sub).
struct Step {
    char op;
    // The sub value is ignored by the upper case operations; the tables put 0 there.
    int32_t id, sub;
    int32_t current;   // expected afterwards
};

// Checks the current objective after each step, not just at the end. The status of the operations
// is not looked at here; a test of its own covers it.
void RunSteps(CObjectiveManager& m, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.op) {
        case 'S': m.StartObjective(s.id); break;
        case 'T': m.StopObjective(s.id); break;
        case 'P': m.PutObjectiveToTop(s.id); break;
        case 's': m.StartSubObjective(s.id, s.sub); break;
        case 't': m.StopSubObjective(s.id, s.sub); break;
        case 'p': m.PutSubObjectiveToTop(s.id, s.sub); break;
        }
        EXPECT_EQ(s.current, m.GetCurrentObjective()) << s.op << " " << s.id << " " << s.sub;
    }
}

std::vector<uint8_t> Save(CObjectiveManager& m)
{
    return SaveOneChunk(OBJECTIVES_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return m.SaveToProfile(&doc, chunk) == QS_OK;
    });
}

// Objectives in list order as "id:implicit,done,sequence[subs]".
std::string Describe(CObjectiveManager& m)
{
    std::string out;
    CFIFOList* list = m.GetObjectives();
    // The list keeps its own position for GetNext, so a second walk of the same list inside this
    // loop would disturb it. The inner loop is fine because it walks the separate list of
    // sub-objectives. Values are entry pointers stored as integers, with 0 as the end.
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext()) {
        const ObjectiveEntry* e = (const ObjectiveEntry*)v;
        out += std::to_string(e->nId) + ":" + std::to_string(e->bImplicit) + std::to_string(e->bDone) + "," +
               std::to_string(e->nSequence);
        if (e->plistSubs) {
            out += "[";
            for (uintptr_t s = e->plistSubs->GetFirst(); s; s = e->plistSubs->GetNext()) {
                const ObjectiveEntry* sub = (const ObjectiveEntry*)s;
                out += std::to_string(sub->nId) + ":" + std::to_string(sub->bDone) + "," + std::to_string(sub->nSequence) + " ";
            }
            out += "]";
        }
        out += " ";
    }
    return out;
}

}  // namespace

// The search starts at the tail and takes the first objective that is open and was started itself.
// If that has open sub-objectives, the id of the latest one is the answer, otherwise its own id,
// and -1 if nothing is open. In the implicit case, starting sub 5 of 3 leaves 1 current; starting
// 3 then gives 5, stopping 5 gives 3, and stopping 3 gives 1 again.
TEST(Objectives, TheCurrentObjectiveIsTheLatestOpenOneFromTheTail)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"empty", {{'P', 1, 0, -1}}},
        {"raise and stop", {{'S', 1, 0, 1}, {'S', 2, 0, 2}, {'P', 1, 0, 1}, {'T', 1, 0, 2}}},
        {"implicit objective",
         {{'S', 1, 0, 1}, {'s', 3, 5, 1}, {'S', 3, 0, 5}, {'t', 3, 5, 3}, {'T', 3, 0, 1}}},
        {"stopped before started", {{'S', 1, 0, 1}, {'T', 4, 0, 1}, {'S', 4, 0, 1}}},
        {"a done sub-objective is not raised again",
         {{'S', 1, 0, 1}, {'s', 1, 7, 7}, {'s', 1, 8, 8}, {'t', 1, 8, 7}, {'s', 1, 8, 7}, {'p', 1, 8, 7}}},
        {"raising a sub-objective raises its objective",
         {{'S', 1, 0, 1}, {'s', 1, 7, 7}, {'s', 1, 8, 8}, {'S', 2, 0, 2}, {'p', 1, 7, 7}}},
        {"stopping an objective closes its subs", {{'s', 1, 7, -1}, {'S', 1, 0, 7}, {'T', 1, 0, -1}, {'S', 1, 0, -1}}},
        {"a sub-objective stopped first is recorded done", {{'S', 6, 0, 6}, {'t', 6, 9, 6}, {'s', 6, 9, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObjectiveManager m(nullptr);
        RunSteps(m, c.steps);
    }
}

TEST(Objectives, OperationsReportChangesAndMissingEntries)
{
    CCountingObjectives m;
    // Raising an unknown objective fails, while raising an unknown sub-objective of a known one
    // further down returns QS_OK. Neither sends a change notice.
    EXPECT_EQ(QS_FAIL, m.PutObjectiveToTop(1));
    EXPECT_EQ(QS_FAIL, m.PutSubObjectiveToTop(1, 2));
    EXPECT_EQ(0, m.changes);
    EXPECT_EQ(QS_OK, m.StartObjective(1));
    EXPECT_EQ(1, m.changes);
    EXPECT_EQ(QS_OK, m.PutSubObjectiveToTop(1, 2));  // no such sub-objective: nothing
    EXPECT_EQ(1, m.changes);
    EXPECT_EQ(QS_OK, m.StopObjective(9));  // appended done without a change notice
    EXPECT_EQ(1, m.changes);
    // Entries 1 and 9 each took a number, so stopping an unknown objective also uses up a place in
    // the sequence.
    EXPECT_EQ(2u, m.GetCounter());
    m.Release();
    EXPECT_EQ(2, m.changes);
    EXPECT_EQ(0u, m.GetCounter());
    EXPECT_EQ(-1, m.GetCurrentObjective());
}

TEST(Objectives, TheProfileChunkKeepsListsFlagsAndSequences)
{
    CObjectiveManager m(nullptr);
    // The sequence numbers follow creation: objective 1 gets 1, 3 gets 2, its subs 5 and 6 get 3
    // and 4, objective 2 gets 5 and 4 gets 6. Raising 1 moves it to the tail but keeps its number.
    RunSteps(m, {{'S', 1, 0, 1}, {'s', 3, 5, 1}, {'t', 3, 6, 1}, {'S', 2, 0, 2}, {'T', 4, 0, 2}, {'P', 1, 0, 1}});
    std::vector<uint8_t> saved = Save(m);
    ASSERT_FALSE(saved.empty());
    // Counter, count, then per objective implicit, done, id, sequence, sub count and subs.
    const uint8_t expected[] = {
        6, 0, 0, 0, 4, 0, 0, 0,                                       // counter 6, four objectives
        1, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,                     // 3: implicit, sequence 2, two subs
        0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 0, 1, 6, 0, 0, 0, 4, 0, 0, 0,   // subs 5 (open) and 6 (done)
        0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,                     // 2
        0, 1, 4, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0,                     // 4: done
        0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,                     // 1, raised to the tail
    };
    // The chunk header takes the first 20 bytes. An objective needs 14 bytes with its sub count
    // and a sub-objective 10, so the data is 8 + 4 * 14 + 2 * 10 = 84 bytes.
    ASSERT_EQ(20 + sizeof(expected), saved.size());
    EXPECT_EQ(0, std::memcmp(expected, &saved[20], sizeof(expected)));

    CCountingObjectives back;
    {
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, back.LoadFromProfile(loaded.chunk));
    }
    EXPECT_EQ(Describe(m), Describe(back));
    EXPECT_EQ(6u, back.GetCounter());
    EXPECT_EQ(1, back.GetCurrentObjective());
    EXPECT_EQ(2, back.changes);  // the release, then the load
    // New entries continue the sequence.
    back.StartObjective(8);
    // The counter was restored to 6, so the new entry gets 7. Starting again from 1 would give two
    // entries the same number.
    EXPECT_NE(std::string::npos, Describe(back).find("8:00,7"));
}

TEST(Objectives, AShortChunkKeepsTheEntriesReadSoFar)
{
    CObjectiveManager m(nullptr);
    RunSteps(m, {{'S', 1, 0, 1}, {'s', 2, 5, 1}, {'S', 3, 0, 3}});
    std::vector<uint8_t> saved = Save(m);
    ASSERT_FALSE(saved.empty());
    // Here 60 bytes: 8 for the counters, 14 for objective 1, 24 for objective 2 with its sub, and
    // 14 for objective 3. Objective 2 is implicit, so reading it does not change the current
    // objective.
    size_t data = saved.size() - 20;
    for (size_t cut = 0; cut < data; cut++) {
        std::vector<uint8_t> shorter(saved.begin(), saved.end() - (data - cut));
        // The header's lengths shrink with the data.
        uint32_t size = (uint32_t)(20 + cut), length = (uint32_t)cut;
        // Offset 12 holds the size with the header and offset 16 the length of the data alone.
        // Both must fit the shortened bytes for the chunk to open, so that the failure comes from
        // reading the objectives.
        std::memcpy(&shorter[12], &size, 4);
        std::memcpy(&shorter[16], &length, 4);
        LoadedChunk loaded(shorter);
        ASSERT_NE(nullptr, loaded.chunk) << cut;
        CObjectiveManager back(nullptr);
        EXPECT_EQ(QS_FAIL, back.LoadFromProfile(loaded.chunk)) << cut;
        // An objective stays once its own ten bytes are in: the first at 18, the third at 56.
        EXPECT_EQ(cut >= 56 ? 3 : cut >= 18 ? 1 : -1, back.GetCurrentObjective()) << cut << " " << Describe(back);
    }
    // A count far beyond the chunk ends at the chunk's end, the objectives in it kept.
    std::vector<uint8_t> huge = saved;
    uint32_t count = 0x7FFFFFFF;
    // The objective count follows the 20 header bytes and the 4 bytes of the counter.
    std::memcpy(&huge[24], &count, 4);
    LoadedChunk loaded(huge);
    CObjectiveManager back(nullptr);
    EXPECT_EQ(QS_FAIL, back.LoadFromProfile(loaded.chunk));
    EXPECT_EQ(3, back.GetCurrentObjective());
}
