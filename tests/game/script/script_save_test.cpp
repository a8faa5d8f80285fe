// The scripts' profile chunk: a suspended main script saved and resumed in a fresh world, and
// every truncation of the chunk refused without leaving anything half loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/game/support/ScriptWorld.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

const char* const kMain =
    "var g = 5;\n"
    "function main() { var local = 7; note(\"start\"); var r = _waitSeconds(1.0); noteInt(r); noteInt(local); "
    "noteInt(g); }\n"
    "function e() { var r = _waitSeconds(100.0); noteInt(r); }\n"
    "function idle() { }\n";

struct Saved {
    std::vector<uint8_t> scripts;
    std::vector<uint8_t> timers;
};

// main waiting at 10 of its 30 ticks, e waiting with an event of argument 42 queued for it.
Saved SaveWaitingWorld()
{
    ScriptWorld w({{ScriptWorld::kMainName, kMain}}, 0);
    CScriptBase* main = w.scripts->GetMainScript();
    EXPECT_EQ(QS_OK, w.scripts->OnMain());
    EXPECT_EQ(BRIXSCRIPT_WAIT, w.scripts->CallFunctionByName(main, "e", false, nullptr, 0, -1));
    int32_t e = w.scripts->RegisterFunction(main, "e", true, 0);
    // A kept entry and a hole in the table travel too.
    w.scripts->RegisterFunction(main, "idle", false, 1);
    w.Frames(10, 1.0);
    EXPECT_EQ("start;", w.TakeTrace());
    w.scripts->QueueScriptEvent(main, e, 42);
    Saved s;
    s.scripts = SaveOneChunk(SCRIPT_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.scripts->SaveToProfile(&doc, chunk));
    });
    s.timers = SaveOneChunk(TIMER_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.timers->SaveToProfile(&doc, chunk));
    });
    return s;
}

std::vector<uint8_t> DataOf(CChunk* chunk)
{
    CStreamStatic* s = chunk ? chunk->GetDataStream() : nullptr;
    return s && s->GetSize() ? std::vector<uint8_t>(s->GetBuffer(), s->GetBuffer() + s->GetSize())
                             : std::vector<uint8_t>();
}

// A scripts chunk from its two data parts.
std::vector<uint8_t> Rebuild(const std::vector<uint8_t>& tables, size_t tablesLength, const std::vector<uint8_t>& state,
                             size_t stateLength)
{
    return SaveOneChunk(SCRIPT_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        CChunk* child = doc.CreateChunk(SCRIPT_MAIN_STATE_CHUNK_ID, chunk);
        return child && (tablesLength == 0 || chunk->Write(tables.data(), 1, (uint32_t)tablesLength)) &&
               (stateLength == 0 || child->Write(state.data(), 1, (uint32_t)stateLength));
    });
}

}  // namespace

TEST(ScriptSave, WaitingMainScriptResumesInAFreshWorldAfterTheTicksLeft)
{
    Saved saved = SaveWaitingWorld();
    ScriptWorld w({{ScriptWorld::kMainName, kMain}}, 0);
    LoadedChunk scripts(saved.scripts), timers(saved.timers);
    ASSERT_EQ(QS_OK, w.scripts->LoadFromProfile(scripts.doc.get(), scripts.chunk));
    ASSERT_EQ(QS_OK, w.timers->LoadFromProfile(timers.chunk));
    CScriptBase* main = w.scripts->GetMainScript();
    const ScriptRecord* record = w.scripts->GetRecord(main->m_nRecordIndex);
    ASSERT_EQ(3u, record->nEntryCount);
    EXPECT_STREQ("main", w.scripts->GetFunctionName(main, 0));
    EXPECT_STREQ("e", w.scripts->GetFunctionName(main, 1));
    EXPECT_EQ(1, record->ppEntries[2]->bKeep);
    EXPECT_EQ(1u, w.scripts->GetEventCount());
    // The queued event resumes e with its argument on the first frame.
    w.Frames(1, 1.0);
    EXPECT_EQ("42;", w.TakeTrace());
    w.Frames(18, 1.0);
    EXPECT_EQ("", w.TakeTrace());
    w.Frames(1, 1.0);
    EXPECT_EQ("0;7;5;", w.TakeTrace());
}

TEST(ScriptSave, EveryTruncationIsRefusedAndLeavesNothingBehind)
{
    Saved saved = SaveWaitingWorld();
    LoadedChunk whole(saved.scripts);
    std::vector<uint8_t> tables = DataOf(whole.chunk);
    std::vector<uint8_t> state = DataOf(whole.chunk->ReadFirstChild());
    ASSERT_FALSE(tables.empty());
    ASSERT_FALSE(state.empty());
    ScriptWorld w({{ScriptWorld::kMainName, kMain}}, 0);
    CScriptBase* main = w.scripts->GetMainScript();
    auto refused = [&](const std::vector<uint8_t>& bytes) {
        // A live wait and event before the load must not survive a failed one either.
        EXPECT_EQ(BRIXSCRIPT_WAIT, w.scripts->CallFunctionByName(main, "e", false, nullptr, 0, -1));
        w.scripts->QueueScriptEvent(main, 0, 1);
        LoadedChunk chunk(bytes);
        EXPECT_NE(QS_OK, w.scripts->LoadFromProfile(chunk.doc.get(), chunk.chunk));
        EXPECT_EQ(0u, w.scripts->GetEventCount());
        EXPECT_EQ(0u, w.scripts->GetRecord(main->m_nRecordIndex)->nEntryCount);
        for (uint32_t i = 0; i < main->GetModule()->frameCount; i++)
            EXPECT_EQ(nullptr, main->GetModule()->frames[i]->stack);
    };
    for (size_t n = 0; n < tables.size(); n++) {
        SCOPED_TRACE("tables cut at " + std::to_string(n));
        refused(Rebuild(tables, n, state, state.size()));
    }
    for (size_t n = 0; n < state.size(); n++) {
        SCOPED_TRACE("state cut at " + std::to_string(n));
        refused(Rebuild(tables, tables.size(), state, n));
    }
    // The whole chunk still loads.
    LoadedChunk chunk(Rebuild(tables, tables.size(), state, state.size()));
    EXPECT_EQ(QS_OK, w.scripts->LoadFromProfile(chunk.doc.get(), chunk.chunk));
}

TEST(ScriptSave, CountsAndIndexesOutOfRangeAreRefused)
{
    Saved saved = SaveWaitingWorld();
    LoadedChunk whole(saved.scripts);
    std::vector<uint8_t> tables = DataOf(whole.chunk);
    std::vector<uint8_t> state = DataOf(whole.chunk->ReadFirstChild());
    // Layout: records, entries of record 0, then per entry a presence byte (and its fields)...
    // the events come last: count, record, function, argument.
    size_t events = tables.size() - 16;
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t size;
    } cases[] = {
        {"more records than scripts", 0, 2, 4},
        {"entry count beyond the data", 4, 1000, 4},
        {"presence byte other than 0 or 1", 8, 2, 1},
        {"event of a missing script", events + 4, 1, 4},
        {"event of a function beyond the table", events + 8, 3, 4},
        {"event count beyond the data", events, 2, 4},
    };
    ScriptWorld w({{ScriptWorld::kMainName, kMain}}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = tables;
        std::memcpy(&bad[c.offset], &c.value, c.size);
        LoadedChunk chunk(Rebuild(bad, bad.size(), state, state.size()));
        EXPECT_EQ(QS_FAIL, w.scripts->LoadFromProfile(chunk.doc.get(), chunk.chunk));
        EXPECT_EQ(0u, w.scripts->GetEventCount());
    }
}
