// The pipe level's record in the profile: a game in progress comes back whole, and a damaged
// record (counts, indexes, sides, states, floats) fails the load and leaves the level cleared,
// never reading or writing outside its arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/game/levels/tubing/TubingBoards.h"
#include "tests/game/levels/tubing/TubingWorld.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Two levels are tested here. A bare CTubingModel is saved through Sync and read back, and the
// same bytes are damaged one field at a time to see each load refused. A whole level in the game
// world then goes through its profile calls. Both start from a board caught in the middle of play,
// so that every part of the record holds something. The results differ on failure: Sync leaves the
// model as it was, while the level's load ends up cleared.
constexpr int32_t CHUNK_ID = 20000;

}  // namespace

// Field by field: the records have padding.
static bool operator==(const STubingSheetCell& a, const STubingSheetCell& b)
{
    return a.movable == b.movable && a.number == b.number && a.reserved == b.reserved && a.openings == b.openings;
}
// These operators stand outside the unnamed namespace because std::vector's ==, which SameState
// relies on, finds them only by argument-dependent lookup in the namespace of the cell types.
static bool operator==(const STubingBoardCell& a, const STubingBoardCell& b)
{
    return a.tile == b.tile && a.home == b.home && a.startRotation == b.startRotation && a.random == b.random;
}
static bool operator==(const STubingEnd& a, const STubingEnd& b)
{
    return a.reserved == b.reserved && a.reached == b.reached && a.cell == b.cell && a.side == b.side;
}
static bool operator==(const STubingTileState& a, const STubingTileState& b)
{
    // Exact float comparison is right here: the record holds the four raw bytes of each float, so
    // a value that comes back must match to the last bit.
    return a.rotation == b.rotation && a.turnOffset == b.turnOffset && a.fillDelay == b.fillDelay &&
           a.fillLevel == b.fillLevel && a.fillState == b.fillState;
}

namespace {

// Says nothing of the moves under way, such as m_nMoveA, because the record does not hold them. A
// field added to the record has to be added here too, or neither a lost value nor a half-done load
// would be noticed.
bool SameState(const CTubingModel& a, const CTubingModel& b)
{
    return a.m_sheet == b.m_sheet && a.m_board == b.m_board && a.m_inputs == b.m_inputs && a.m_outputs == b.m_outputs &&
           a.m_states == b.m_states && a.m_bHasStates == b.m_bHasStates && a.m_nGameType == b.m_nGameType &&
           a.m_nMoveKind == b.m_nMoveKind && a.m_nSelectedColor == b.m_nSelectedColor &&
           a.m_fCellWidth == b.m_fCellWidth && a.m_fOriginY == b.m_fOriginY && a.m_bRunning == b.m_bRunning &&
           a.m_bSuccess == b.m_bSuccess && a.m_bFinishedCommand == b.m_bFinishedCommand &&
           a.m_nSheetLines == b.m_nSheetLines && a.m_nBoardLines == b.m_nBoardLines &&
           a.m_nMovingTiles == b.m_nMovingTiles;
}

std::vector<uint8_t> SaveModel(CTubingModel& m)
{
    return SaveOneChunk(CHUNK_ID, [&](CChunkDocument&, CChunk* chunk) {
        // The flag picks the direction: true writes the model into the chunk, false reads it back.
        // The same Sync serves both, so the order of fields cannot differ between them.
        CChunkSync s(chunk, true);
        return m.Sync(s);
    });
}

// A timed game in progress on a 3 x 2 board: tiles exchanged, water released and filling.
void GameInProgress(CTubingModel& m)
{
    // A failed ASSERT only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1=0, 1=90, @1=0", "1=0, 3=0, 0"}, "*=left, @=right", TUBING_TYPE_TIMED}));
    m.SetGeometry(0, 0, 300, 200);
    ASSERT_EQ(QS_OK, m.Reset());
    m.StartMove(MOVE_EXCHANGE, 1, 3, 0, 0, 0);
    ASSERT_TRUE(m.ReleaseWater());
    m.QuarterTurn(4);
    // Five steps leave the water part of the way: the first test still settles both boards
    // afterwards.
    for (int i = 0; i < 5; i++)
        m.Step(1.0f);
}

// Where a field of the record lies: the fixed part, then the board, the sheet, the inputs and
// the outputs, the settings and the tile states.
struct RecordLayout {
    size_t start, board, sheet, inputs, outputs, settings, states;
    // Offsets are counted back from the end, since the bytes before the record belong to the chunk
    // around it. This holds only while the record is the last thing in the buffer.
    explicit RecordLayout(const CTubingModel& m, size_t bytes)
    {
        // A board or sheet cell takes 6 bytes, and so does an input or output, each list behind a
        // 4-byte count. A tile state takes 17: the rotation byte, three floats at 1, 5 and 9, and
        // the fill state at 13.
        const size_t size = 20 + 6 * m.CellCount() + 6 * m.SheetCount() + 4 + 6 * m.m_inputs.size() + 4 +
                            6 * m.m_outputs.size() + 12 + 16 + 4 + 1 + 17 * m.m_states.size();
        start = bytes - size;
        board = start + 20;
        // With the 3 x 2 board there are 6 cells, so the sheet begins 20 + 36 = 56 bytes after
        // start.
        sheet = board + 6 * m.CellCount();
        inputs = sheet + 6 * m.SheetCount();
        outputs = inputs + 4 + 6 * m.m_inputs.size();
        settings = outputs + 4 + 6 * m.m_outputs.size();
        // The settings take 33 bytes, and the last of them, at states - 1, is the flag that says
        // whether tile states follow.
        states = settings + 12 + 16 + 4 + 1;
    }
};

// memcpy is used because fields lie at odd offsets, where a direct 16-bit or 32-bit store would be
// misaligned. The offset is not checked, so the whole value must fit inside the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutFloat(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(TubingRecord, AGameInProgressComesBackWhole)
{
    CTubingModel m;
    ASSERT_NO_FATAL_FAILURE(GameInProgress(m));
    const std::vector<uint8_t> bytes = SaveModel(m);
    ASSERT_FALSE(bytes.empty());
    LoadedChunk loaded(bytes);
    ASSERT_NE(nullptr, loaded.chunk);
    CTubingModel read;
    CChunkSync s(loaded.chunk, false);
    ASSERT_TRUE(read.Sync(s));
    EXPECT_TRUE(SameState(m, read));
    // Moves are not kept; the board goes on filling from the saved states.
    EXPECT_EQ(-1, read.m_nMoveA);
    EXPECT_EQ(std::vector<int32_t>{1}, Settle(read));
    // The original is settled too, so the loaded copy is held to what the unsaved game really
    // does.
    EXPECT_EQ(std::vector<int32_t>{1}, Settle(m));
}

TEST(TubingRecord, ADamagedRecordFailsAndChangesNothing)
{
    CTubingModel m;
    ASSERT_NO_FATAL_FAILURE(GameInProgress(m));
    const std::vector<uint8_t> good = SaveModel(m);
    const RecordLayout at(m, good.size());
    {
        std::vector<uint8_t> probe = good;
        uint32_t moving = 0;
        std::memcpy(&moving, &probe[at.start], 4);
        // A field added to the record but not to RecordLayout would shift start onto other bytes,
        // and the cases below would then damage the wrong fields.
        ASSERT_EQ(m.m_nMovingTiles, moving);  // the layout is the record's
    }
    // Each case breaks one thing, so that one check has to catch it. Many values sit just past the
    // range: on 6 cells, a moving count of 7 or a home of 6. The count 0x7FFFFFFF would overflow
    // 32 bits when multiplied by the 6 bytes of an input. Cutting 3 bytes leaves one byte of the
    // last tile's fill state.
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"moving count above the cells", [&](std::vector<uint8_t>& b) { Put32(b, at.start, 7); }},
        {"sheet of one column", [&](std::vector<uint8_t>& b) { Put16(b, at.start + 4, 1); }},
        {"board of 300 columns", [&](std::vector<uint8_t>& b) { Put16(b, at.start + 8, 300); }},
        {"board of no rows", [&](std::vector<uint8_t>& b) { Put16(b, at.start + 10, 0); }},
        {"more sheet lines than rows", [&](std::vector<uint8_t>& b) { Put32(b, at.start + 12, 3); }},
        {"more board lines than rows", [&](std::vector<uint8_t>& b) { Put32(b, at.start + 16, 9); }},
        {"tile outside the sheet", [&](std::vector<uint8_t>& b) { Put16(b, at.board, 8); }},
        {"home outside the board", [&](std::vector<uint8_t>& b) { Put16(b, at.board + 2, 6); }},
        {"home given twice", [&](std::vector<uint8_t>& b) { Put16(b, at.board + 6 + 2, 0); }},
        {"start rotation 4", [&](std::vector<uint8_t>& b) { b[at.board + 4] = 4; }},
        {"random flag 2", [&](std::vector<uint8_t>& b) { b[at.board + 5] = 2; }},
        {"movable flag 2", [&](std::vector<uint8_t>& b) { b[at.sheet] = 2; }},
        {"openings beyond the sides", [&](std::vector<uint8_t>& b) { b[at.sheet + 5] = 0x10; }},
        {"17 inputs", [&](std::vector<uint8_t>& b) { Put32(b, at.inputs, 17); }},
        {"input count past the record", [&](std::vector<uint8_t>& b) { Put32(b, at.inputs, 0x7FFFFFFF); }},
        {"input cell outside the board", [&](std::vector<uint8_t>& b) { Put16(b, at.inputs + 4 + 3, 6); }},
        {"input side of two bits", [&](std::vector<uint8_t>& b) { b[at.inputs + 4 + 5] = 3; }},
        {"output reached by a missing input", [&](std::vector<uint8_t>& b) { Put16(b, at.outputs + 4 + 1, 2); }},
        {"game type 3", [&](std::vector<uint8_t>& b) { Put32(b, at.settings, 3); }},
        {"move kind 2", [&](std::vector<uint8_t>& b) { Put32(b, at.settings + 4, 2); }},
        {"cell width not a number", [&](std::vector<uint8_t>& b) { PutFloat(b, at.settings + 12, NAN); }},
        {"origin infinite", [&](std::vector<uint8_t>& b) { PutFloat(b, at.settings + 24, INFINITY); }},
        {"running flag 2", [&](std::vector<uint8_t>& b) { b[at.settings + 29] = 2; }},
        {"states flag 2", [&](std::vector<uint8_t>& b) { b[at.states - 1] = 2; }},
        {"rotation 5", [&](std::vector<uint8_t>& b) { b[at.states] = 5; }},
        {"turn offset -2", [&](std::vector<uint8_t>& b) { PutFloat(b, at.states + 1, -2.0f); }},
        {"fill delay negative", [&](std::vector<uint8_t>& b) { PutFloat(b, at.states + 5, -1.0f); }},
        {"fill level 2", [&](std::vector<uint8_t>& b) { PutFloat(b, at.states + 9, 2.0f); }},
        {"fill state 5", [&](std::vector<uint8_t>& b) { Put32(b, at.states + 13, 5); }},
        {"cut short", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // The damaged record alone in a chunk of its own size.
        const std::vector<uint8_t> record(bytes.begin() + (long)at.start, bytes.end());
        // Writing a fresh chunk makes its length agree with the damaged record, so the refusal
        // comes from reading the record and not from a broken chunk around it.
        LoadedChunk loaded(SaveOneChunk(CHUNK_ID, [&](CChunkDocument&, CChunk* chunk) {
            CChunkSync w(chunk, true);
            return w.Bytes((void*)record.data(), (uint32_t)record.size());
        }));
        ASSERT_NE(nullptr, loaded.chunk);
        CTubingModel read;
        // The target already holds a game, since on an empty model a load that wrongly cleared it
        // could not be told from one that left it alone.
        ASSERT_NO_FATAL_FAILURE(GameInProgress(read));
        const CTubingModel before = read;
        CChunkSync s(loaded.chunk, false);
        EXPECT_FALSE(read.Sync(s));
        EXPECT_FALSE(s.Ok());
        EXPECT_TRUE(SameState(before, read));
    }
}

TEST(TubingRecord, TheLevelKeepsItsGameInTheProfileAndRefusesABadItemIndex)
{
    TubingWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.OpenTubing());
    CObjectsLevelTubing* level = w.Level();
    w.ClickCell(1, 0);
    ASSERT_NO_FATAL_FAILURE(w.Frames(3));  // mid-turn
    const CTubingModel saved = level->Model();
    const int32_t first = level->FirstItem(), second = level->SecondItem();
    std::vector<uint8_t> bytes = SaveOneChunk(
        CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(level->SaveToProfile(&doc, chunk)); });
    ASSERT_FALSE(bytes.empty());
    {
        LoadedChunk loaded(bytes);
        ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    }
    EXPECT_TRUE(SameState(saved, level->Model()));
    EXPECT_EQ(first, level->FirstItem());
    EXPECT_EQ(second, level->SecondItem());
    EXPECT_STREQ("OnTubesMoving", level->Callback());
    // The same record naming an item the level does not have: the load fails, the level is
    // left cleared.
    const std::string name = "OnTubesMoving";
    // The name serves as a landmark, which spares the test from knowing the layout of the level's
    // common state.
    const auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(bytes.end(), found);
    // The two item indexes come just before the callback name's record.
    const int32_t pair[2] = {first, second};
    const uint8_t* pairBytes = (const uint8_t*)pair;
    // Two small integers can turn up earlier in the chunk by chance, so the last match before the
    // name is taken. find_end returns its end argument, here found, when there is no match.
    const auto items = std::find_end(bytes.begin(), found, pairBytes, pairBytes + 8);
    ASSERT_NE(found, items);
    // Valid indexes run from 0 to m_nElementCount - 1, so the count itself is the first bad one.
    // The second index stays good.
    Put32(bytes, (size_t)(items - bytes.begin()), (uint32_t)level->m_nElementCount);
    LoadedChunk loaded(bytes);
    EXPECT_EQ(QS_FAIL, level->LoadFromProfile(loaded.chunk));
    EXPECT_FALSE(level->Model().HasStates());
    EXPECT_EQ(-1, level->FirstItem());
    // The next frames draw and handle the board as ordinary items.
    ASSERT_NO_FATAL_FAILURE(w.Frames(3));
}
