// The labyrinthe's record: a game in progress read back plays on as before, and damaged records
// (cut, out of range, inconsistent) fail the load and leave the model cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/game/levels/labyrinthe/LabyrintheFixture.h"

namespace {

// Plays a small maze to a mid-game state, saves the model as a record and loads that into a second
// model with its own host. A faithful record must give equal pictures, equal bytes and equal
// answers to further moves. Bad records are made in two ways: by spoiling a live model before it
// is saved, or by taking the chunk's data out, patching or shortening it and wrapping it again.
// Each of those loads must fail and, apart from the shortened ones, where only the result is
// checked, the target model must end up empty.
typedef std::vector<uint8_t> Bytes;

// Six rows of nine columns, 54 cells. The tests lean on this shape: piece numbers 3, 7 and 8 are
// the block, gate and switch, and bad values such as column 9, 7 given rows or a width of 10 lie
// just past its limits. Changing the maze means checking all of them again.
const std::vector<std::string> kRows = {"#########", "#T..#...#", "#.B.#.#.#", "#..S#.#G#", "#...D.#.#", "#########"};

// The data of the record's chunk.
Bytes RecordData(CLabyrintheModel& m)
{
    // An empty result stands both for a failed save or read and for a chunk without data, so a
    // caller has to check the size before using the bytes.
    LoadedChunk loaded(SaveRecord(m));
    if (!loaded.chunk)
        return {};
    const int64_t left = loaded.chunk->GetDataStream()->GetBytesLeft();
    Bytes data((size_t)left);
    if (left > 0 && !loaded.chunk->Read(data.data(), 1, (uint32_t)left))
        return {};
    return data;
}

Bytes Wrap(const Bytes& data)
{
    // Empty data skips the write and still counts as success, which lets the shortest cut record,
    // of zero bytes, reach the loader as a chunk with nothing in it.
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        return data.empty() || chunk->Write(data.data(), 1, (uint32_t)data.size());
    });
}

// A game in progress: the block pushed onto the switch, the gate open, the token away.
void PlayInProgress(MazeFixture& f)
{
    ASSERT_EQ(f.Build(kRows), QS_OK);
    for (int32_t d : {LABY_DOWN, LABY_RIGHT, LABY_DOWN})
        f.Move(d);
    // Set by hand after the moves so that the round trip has nonzero flags to bring back.
    f.model.m_bFlashlight = 1;
    f.model.m_bGestures = 1;
}

void ExpectCleared(const CLabyrintheModel& m)
{
    EXPECT_TRUE(m.m_pieces.empty());
    EXPECT_EQ(m.m_pToken, nullptr);
    EXPECT_EQ(m.m_nColumns, 0);
    EXPECT_TRUE(m.m_occupancy.empty());
    EXPECT_EQ(m.m_nBoard, -1);
}

TEST(LabyrintheRecord, AGameInProgressPlaysOnAfterARoundTrip)
{
    MazeFixture f;
    PlayInProgress(f);
    const Bytes saved = SaveRecord(f.model);
    ASSERT_FALSE(saved.empty());

    CFakeLabyrintheHost host;
    CLabyrintheModel back(&host);
    ASSERT_EQ(LoadRecord(back, saved), QS_OK);
    EXPECT_EQ(Picture(back), Picture(f.model));
    // Saving the loaded model again compares every stored field at once, including those the
    // checks below don't name.
    EXPECT_EQ(SaveRecord(back), saved);
    EXPECT_EQ(back.m_bFlashlight, 1);
    EXPECT_EQ(back.m_bGestures, 1);
    EXPECT_EQ(back.m_fCellWidth, 64.0f);
    // Must stop the test on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(back.m_pieces.size(), f.model.m_pieces.size());
    for (size_t i = 0; i < back.m_pieces.size(); i++) {
        EXPECT_EQ(back.m_pieces[i]->m_pLevel, &back);
        EXPECT_EQ(back.m_pieces[i]->m_nType, f.model.m_pieces[i]->m_nType);
    }
    auto* sw = static_cast<CLabyrintheSwitch*>(back.m_pieces[8].get());
    ASSERT_EQ(sw->m_nType, PIECE_SWITCH);
    // The link has to lead to the loaded model's own gate; a pointer into the saved model's pieces
    // would fail here.
    EXPECT_EQ(sw->m_pGate, back.m_pieces[7].get());
    // This host belongs to the loaded model alone, so its arrows can match only if loading set
    // them.
    EXPECT_EQ(host.arrows, f.host.arrows);
    // Both play on alike.
    for (int32_t d : {LABY_RIGHT, LABY_UP, LABY_RIGHT, LABY_DOWN, LABY_LEFT}) {
        EXPECT_EQ(f.Move(d), back.RequestMove(d));
        // A requested move is stepped until nothing is moving, so the pictures are compared at
        // rest.
        while (back.m_nMoving)
            back.Step(1.0f);
        EXPECT_EQ(Picture(back), Picture(f.model));
    }
    EXPECT_EQ(back.m_bSolved, f.model.m_bSolved);
}

TEST(LabyrintheRecord, ARecordBeforeAnyMazeReadsBack)
{
    CFakeLabyrintheHost host;
    CLabyrintheModel empty(&host);
    empty.m_nBoard = 0;
    CLabyrintheModel back(&host);
    ASSERT_EQ(LoadRecord(back, SaveRecord(empty)), QS_OK);
    // Board 0 tells a record that loaded without a maze from a cleared model, whose board is -1.
    EXPECT_EQ(back.m_nBoard, 0);
    EXPECT_TRUE(back.m_pieces.empty());
    EXPECT_EQ(back.UpdateArrows(), QS_FAIL);
}

// One way to spoil a model in memory. std::function lets lambdas that capture a value sit in the
// same table as those that don't.
struct ModelMutation {
    const char* name;
    std::function<void(CLabyrintheModel&)> change;
};

TEST(LabyrintheRecord, RecordsOutOfRangeFailTheLoad)
{
    // NaN compares false with any bound, so a check written as "below the minimum or above the
    // maximum" would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ModelMutation cases[] = {
        {"anchor outside the cells", [](CLabyrintheModel& m) { m.m_pToken->m_nAnchor = 5; }},
        {"anchor without cells", [](CLabyrintheModel& m) { m.m_pieces[3]->m_nAnchor = -1; }},
        {"cell outside the grid", [](CLabyrintheModel& m) { m.m_pToken->m_cells[0].nColumn = 9; }},
        {"cell at a negative row", [](CLabyrintheModel& m) { m.m_pToken->m_cells[0].nRow = -1; }},
        {"a cell twice", [](CLabyrintheModel& m) { m.m_pGoal->m_cells.push_back(m.m_pGoal->m_cells[0]); }},
        {"a wall with a cell", [](CLabyrintheModel& m) { m.m_pieces[2]->m_cells.push_back({0, 0}); }},
        {"token moved without the occupancy", [](CLabyrintheModel& m) { m.m_pToken->m_cells[0].nColumn = 1; }},
        {"occupancy naming no piece", [](CLabyrintheModel& m) { m.Slots(1, 1)[2] = 40; }},
        {"occupancy naming a piece elsewhere", [](CLabyrintheModel& m) { m.Slots(1, 1)[2] = 1; }},
        {"layout naming no piece", [](CLabyrintheModel& m) { m.m_layout[0].nPiece = 40; }},
        {"layout of another character", [](CLabyrintheModel& m) { m.m_layout[0].cChar = 'Z'; }},
        {"empty layout cell with a character", [](CLabyrintheModel& m) { m.m_layout[10].cChar = 'x'; }},
        {"token index naming the goal", [](CLabyrintheModel& m) { m.m_pToken = m.m_pGoal; }},
        {"no token while one is listed", [](CLabyrintheModel& m) { m.m_pToken = nullptr; }},
        {"item beyond the object's", [](CLabyrintheModel& m) { static_cast<CLabyrintheToken*>(m.m_pToken)->m_nFirstItem = 13; }},
        {"board beyond the object's items", [](CLabyrintheModel& m) { m.m_nBoard = 13; }},
        {"arrow beyond the object's items", [](CLabyrintheModel& m) { m.m_aDirections[2].nArrowItem = 99; }},
        {"opacity above one", [](CLabyrintheModel& m) { static_cast<CLabyrintheToken*>(m.m_pToken)->m_fFirstOpacity = 2.0f; }},
        {"slide not a number", [nan](CLabyrintheModel& m) { m.m_pToken->m_fSlideX = nan; }},
        {"slide beyond any grid", [](CLabyrintheModel& m) { m.m_pToken->m_fSlideY = 1.0e6f; }},
        {"scale endless", [](CLabyrintheModel& m) { static_cast<CLabyrintheToken*>(m.m_pToken)->m_fScaleX = INFINITY; }},
        {"cell width not a number", [nan](CLabyrintheModel& m) { m.m_fCellWidth = nan; }},
        {"negative board size", [](CLabyrintheModel& m) { m.m_fHalfBoardHeight = -4.0f; }},
        {"axis mask of no axis", [](CLabyrintheModel& m) { static_cast<CLabyrintheSlidingBlock*>(m.m_pieces[3].get())->m_nAxisMask = 5; }},
        {"event flag unknown", [](CLabyrintheModel& m) { m.m_pieces[8]->m_nCurrentEvents = 4; }},
        {"flag byte of 2", [](CLabyrintheModel& m) { m.m_bSolved = 2; }},
        {"gate open of 2", [](CLabyrintheModel& m) { static_cast<CLabyrintheGate*>(m.m_pieces[7].get())->m_bOpen = 2; }},
        {"more rows given than rows", [](CLabyrintheModel& m) { m.m_nRowsGiven = 7; }},
        {"width in cells beyond the grid", [](CLabyrintheModel& m) { m.m_pToken->m_nWidthCells = 10; }},
        {"switch without its gate before it",
         [](CLabyrintheModel& m) {
             std::swap(m.m_pieces[6], m.m_pieces[7]);
         }},
    };
    for (const ModelMutation& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh game for each case, so that only one thing is wrong in each record.
        MazeFixture f;
        PlayInProgress(f);
        c.change(f.model);
        const Bytes saved = SaveRecord(f.model);
        // The save has to accept the spoiled model: it is the load that must refuse it.
        ASSERT_FALSE(saved.empty());
        CFakeLabyrintheHost host;
        CLabyrintheModel back(&host);
        // Starts away from -1, so the board check in ExpectCleared shows that the failed load
        // reset it.
        back.m_nBoard = 3;
        EXPECT_EQ(LoadRecord(back, saved), QS_FAIL);
        ExpectCleared(back);
    }
}

TEST(LabyrintheRecord, DamagedBytesFailTheLoad)
{
    MazeFixture f;
    PlayInProgress(f);
    const Bytes data = RecordData(f.model);
    ASSERT_GT(data.size(), 100u);
    CFakeLabyrintheHost host;
    {
        CLabyrintheModel back(&host);
        // Unchanged data must load after being unwrapped and wrapped again; otherwise the failures
        // below could come from the wrapping.
        ASSERT_EQ(LoadRecord(back, Wrap(data)), QS_OK);
    }
    const size_t cells = (size_t)kRows.size() * kRows[0].size();
    // Byte offsets into the chunk's data, which must follow any change to the record's format. The
    // 54 cells take 5 bytes each from offset 60, so the slot count is at 60 + 270 = 330.
    const size_t directions = 32, columns = 52, rows = 56, slots = 60 + cells * 5;
    // memcpy because an offset such as 330 is not a multiple of four.
    auto put = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // The huge row count times 9 columns doesn't fit in 32 bits, so the load has to limit the size
    // before relying on that product.
    const struct {
        const char* name;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"five directions", directions, 5},
        {"no direction", directions, 0},
        {"no columns with rows", columns, 0},
        {"columns beyond the limit", columns, 1000},
        {"a huge grid", rows, 0x7FFFFFFF},
        {"four slots a cell", slots, 4},
        {"two slots a cell", slots, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = data;
        put(damaged, c.offset, c.value);
        CLabyrintheModel back(&host);
        // Any error code will do here, while the cut records below must give exactly QS_FAIL.
        EXPECT_NE(LoadRecord(back, Wrap(damaged)), QS_OK);
        ExpectCleared(back);
    }
    // Every cut short record fails.
    for (size_t size = 0; size < data.size(); size++) {
        // The sizes run from 0 to one byte short of the whole, which would load. Each prefix gets
        // a chunk of its own, so it is the model's data that ends early and not the chunk around
        // it.
        CLabyrintheModel back(&host);
        ASSERT_EQ(LoadRecord(back, Wrap(Bytes(data.begin(), data.begin() + (long)size))), QS_FAIL) << size;
    }
}

}  // namespace
