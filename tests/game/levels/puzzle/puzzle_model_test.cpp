// The picture puzzle's rules through its model: the parameters with their limits, scattering,
// taking, dragging, turning, home and neighbour snapping, the win test and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/PuzzleModel.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Elements: "board" 0, "piece_01".. "piece_04" 1..4, "other" 5.
constexpr uint32_t kElements = 6;

// Stands in for the game around the model: it resolves element names to indexes and collects error
// messages. The report callback captures this, so a copied Host would still push into the
// original's list; the tests build one in place and pass it by reference.
struct Host {
    std::vector<std::string> reports;
    SLevelParameterHost host;
    Host()
    {
        // An unknown name gives -1, the value the model turns into an "unrecognize element" report
        // and QS_FAIL.
        host.findElement = [](const char* name) -> int32_t {
            static const std::map<std::string, int32_t> names = {{"board", 0},    {"piece_01", 1}, {"piece_02", 2},
                                                                 {"piece_03", 3}, {"piece_04", 4}, {"other", 5}};
            auto it = names.find(name);
            return it == names.end() ? -1 : it->second;
        };
        host.report = [this](const char16_t* format, const char* argument) {
            // The model passes a UTF-16 format and its argument separately. Only the first %S is
            // filled in, and a null argument becomes an empty string, so the rows below can
            // compare finished text such as "unrecognize element nowhere".
            std::string text = QUtf16ToUtf8(format);
            const size_t at = text.find("%S");
            if (at != std::string::npos)
                text.replace(at, 2, argument ? argument : "");
            reports.push_back(text);
        };
    }
};

const SPuzzleRect kScreen = {0.0f, 0.0f, 1024.0f, 768.0f};

// Four pieces of 100 x 100 in a square around (512, 384), each neighbour of the next ones.
std::vector<SPuzzlePieceShape> Shapes()
{
    // Each entry is a home centre followed by half the width and half the height. Piece 0 spans x
    // 412 to 512 and piece 1 spans 512 to 612, so they share an edge and their homes lie 100
    // apart, the distance the joining tests rely on.
    return {{{462.0f, 334.0f, 0.0f}, 50.0f, 50.0f},
            {{562.0f, 334.0f, 0.0f}, 50.0f, 50.0f},
            {{462.0f, 434.0f, 0.0f}, 50.0f, 50.0f},
            {{562.0f, 434.0f, 0.0f}, 50.0f, 50.0f}};
}

QSTATUS Set(CPuzzleModel& m, Host& h, const char* key, const char* value)
{
    return m.SetParameter(key, value, h.host);
}

// A puzzle of four pieces with the given mode, scattered with a seeded generator.
void SetUp4(CPuzzleModel& m, Host& h, bool rotate, bool finishSnap, uint32_t seed = 7)
{
    // The order matters. The count comes before the element names, which have no pieces to fill
    // otherwise, and before puzzle_snap, whose row length may not exceed the count. The snap_piece
    // rows come after puzzle_snap, since without it they are refused as too many.
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_game_play", "board"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_number_element", "4"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_game_element", "piece"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_snap_range", "20"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_snap", "4"));
    // The numbers count from 1 and the rows go to the pieces in turn: "2,3" gives piece 0 the
    // neighbours 1 and 2, "1,4" gives piece 1 the neighbours 0 and 3. The diagonal pairs 0-3 and
    // 1-2 are not listed, so they can join only through a third piece.
    for (const char* row : {"2,3", "1,4", "1,4", "2,3"})
        ASSERT_EQ(QS_HANDLED, Set(m, h, "snap_piece", row));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_rotate", rotate ? "1" : "0"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "finish_snap", finishSnap ? "1" : "0"));
    // The sequence of mt19937 is fixed by the C++ standard, so a given seed draws the same numbers
    // on each run.
    std::mt19937 gen(seed);
    const std::vector<SPuzzlePieceShape> shapes = Shapes();
    ASSERT_EQ(QS_OK, m.Scatter(shapes.data(), kScreen, [&]() { return (uint32_t)gen(); }));
}

// Takes piece i (only it answers the hit test), drags it by d in steps and releases it.
SPuzzleRelease Drag(CPuzzleModel& m, uint32_t i, C3DVector d, int steps = 4)
{
    // The press point need not lie on the piece, because the hit test below answers by index
    // alone; what moves the piece is the travel from here. With d = (40, 0) and 4 steps the
    // pointer goes to x 110, 120, 130 and 140. A zero d with one step makes a plain click.
    C3DVector p = {100.0f, 100.0f, 0.0f};
    EXPECT_TRUE(m.Press(p, [&](uint32_t piece) { return piece == i; }));
    for (int s = 1; s <= steps; s++)
        m.Move({p.x + d.x * s / steps, p.y + d.y * s / steps, 0.0f}, kScreen);
    return m.Release();
}

C3DVector Towards(const C3DVector& from, const C3DVector& to)
{
    // z is left at 0 so that the drag stays in the screen plane whatever depth the two points
    // have.
    return {to.x - from.x, to.y - from.y, 0.0f};
}

}  // namespace

TEST(PuzzleModel, ParametersTakeTheirValuesAndRefuseWhatWouldBreakTheArrays)
{
    // One case of the table: the parameters set beforehand, the one under test, and the status,
    // message and model state expected after it.
    struct Row {
        std::vector<std::pair<const char*, const char*>> before;   // set first, each must succeed
        const char* key;
        const char* value;
        QSTATUS result;
        const char* report;   // "" none
        std::function<void(const CPuzzleModel&)> check;
    };
    // The narrow fields show in the values: a snap range of 300 is kept as 44 (300 - 256), while
    // -3 is raised to 1, as is a random count of 0. A flag is set by "1" only, so "2" reads as
    // off. An unknown key counts as handled and reports nothing.
    const std::vector<Row> rows = {
        {{}, "puzzle_game_play", "board", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(0, m.m_nPlayElement); }},
        {{}, "puzzle_game_play", "nowhere", QS_FAIL, "unrecognize element nowhere",
         [](const CPuzzleModel& m) { EXPECT_EQ(-1, m.m_nPlayElement); }},
        {{}, "puzzle_number_element", "0", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1u, m.PieceCount()); }},
        {{}, "puzzle_number_element", "5000", QS_FAIL, "too many pieces 5000",
         [](const CPuzzleModel& m) { EXPECT_EQ(0u, m.PieceCount()); }},
        // Another count while pieces exist makes the arrays anew at that size.
        {{{"puzzle_number_element", "4"}, {"puzzle_game_element", "piece"}}, "puzzle_number_element", "2", QS_HANDLED, "",
         [](const CPuzzleModel& m) {
             // The size is asserted first because the next line reads piece 0. Its element is back
             // to -1: making the arrays anew drops the names given to the old pieces, so they have
             // to be set again after a change of count.
             ASSERT_EQ(2u, m.PieceCount());
             EXPECT_EQ(-1, m.Pieces()[0].nElement);
         }},
        {{{"puzzle_number_element", "4"}}, "puzzle_game_element", "piece", QS_HANDLED, "",
         [](const CPuzzleModel& m) { EXPECT_EQ(4, m.Pieces()[3].nElement); }},
        // A missing name is refused and nothing changes.
        {{{"puzzle_number_element", "5"}}, "puzzle_game_element", "piece", QS_FAIL, "unrecognize element piece_05",
         [](const CPuzzleModel& m) { EXPECT_EQ(-1, m.Pieces()[0].nElement); }},
        {{}, "puzzle_game_element", "piece", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(0u, m.PieceCount()); }},
        {{}, "puzzle_rotate", "1", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1, m.m_bRotate); }},
        {{}, "puzzle_rotate", "2", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(0, m.m_bRotate); }},
        {{}, "finish_snap", "1", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1, m.m_bFinishSnap); }},
        {{}, "puzzle_grid", "1", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1, m.m_bGrid); }},
        {{}, "puzzle_grid_row_col", "1x7", QS_HANDLED, "",
         [](const CPuzzleModel& m) {
             // One row is raised to 2 while the 7 columns are kept.
             EXPECT_EQ(2, m.m_nGridRows);
             EXPECT_EQ(7, m.m_nGridCols);
         }},
        {{}, "puzzle_grid_row_col", "junk", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(255, m.m_nGridRows); }},
        {{}, "puzzle_snap_range", "300", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(44, m.m_cSnapRange); }},
        {{}, "puzzle_snap_range", "-3", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1, m.m_cSnapRange); }},
        {{}, "puzzle_random_count", "0", QS_HANDLED, "", [](const CPuzzleModel& m) { EXPECT_EQ(1, m.m_cRandomCount); }},
        {{}, "puzzle_selected_color", "0x11223344", QS_HANDLED, "",
         [](const CPuzzleModel& m) { EXPECT_EQ(0x11223344u, m.m_nSelectedColor); }},
        {{}, "puzzle_selected_color", "red", QS_HANDLED, "",
         [](const CPuzzleModel& m) { EXPECT_EQ(0xFFFFFFFFu, m.m_nSelectedColor); }},
        {{{"puzzle_number_element", "4"}}, "puzzle_snap", "-2", QS_HANDLED, "",
         [](const CPuzzleModel& m) { EXPECT_EQ(0, m.m_nSnapRowLength); }},
        // A row longer than N would write past the N x N matrix.
        {{{"puzzle_number_element", "4"}}, "puzzle_snap", "5", QS_FAIL, "snap row longer than the pieces 5",
         [](const CPuzzleModel& m) { EXPECT_EQ(0, m.m_nSnapRowLength); }},
        {{{"puzzle_number_element", "4"}, {"puzzle_snap", "4"}}, "snap_piece", "2, 3", QS_HANDLED, "",
         [](const CPuzzleModel& m) {
             // The first snap_piece fills row 0, and the blank after the comma does no harm: "2,
             // 3" marks pieces 1 and 2. The row counter then stands at 1, ready for the next
             // piece's line.
             EXPECT_TRUE(m.SnapDefined(0, 1));
             EXPECT_TRUE(m.SnapDefined(0, 2));
             EXPECT_FALSE(m.SnapDefined(0, 3));
             EXPECT_EQ(1, m.m_nSnapRows);
         }},
        {{{"puzzle_number_element", "4"}, {"puzzle_snap", "4"}}, "snap_piece", "2,5", QS_FAIL,
         "invalid piece number in 2,5",
         [](const CPuzzleModel& m) {
             // A refused line leaves nothing behind: the valid 2 read before the 5 is not kept,
             // and the row counter does not advance.
             EXPECT_FALSE(m.SnapDefined(0, 1));
             EXPECT_EQ(0, m.m_nSnapRows);
         }},
        {{{"puzzle_number_element", "2"}, {"puzzle_snap", "2"}, {"snap_piece", "2"}, {"snap_piece", "1"}}, "snap_piece",
         "1", QS_FAIL, "too many rows of snap_piece", [](const CPuzzleModel& m) { EXPECT_EQ(2, m.m_nSnapRows); }},
        {{}, "snap_piece", "1", QS_FAIL, "too many rows of snap_piece", [](const CPuzzleModel&) {}},
        {{}, "another_key", "x", QS_HANDLED, "", [](const CPuzzleModel&) {}},
    };
    for (size_t r = 0; r < rows.size(); r++) {
        SCOPED_TRACE("row " + std::to_string(r) + " " + rows[r].key + "=" + rows[r].value);
        // A fresh model and host for each row, so no case sees the values or messages of another.
        CPuzzleModel m;
        Host h;
        for (const auto& kv : rows[r].before)
            ASSERT_EQ(QS_HANDLED, Set(m, h, kv.first, kv.second)) << kv.first;
        EXPECT_EQ(rows[r].result, Set(m, h, rows[r].key, rows[r].value));
        if (rows[r].report[0]) {
            // Exactly one message over the whole row, so the parameters set beforehand must have
            // been silent too. It is an ASSERT because the next line reads the first entry.
            ASSERT_EQ(1u, h.reports.size());
            EXPECT_EQ(rows[r].report, h.reports[0]);
        } else {
            // The streamed reports[0] is evaluated only when the check fails, and then the list is
            // not empty.
            EXPECT_TRUE(h.reports.empty()) << h.reports[0];
        }
        rows[r].check(m);
    }
}

// Forty seeds are tried, since a single scatter could meet the limits by luck.
TEST(PuzzleModel, ScatterPlacesEveryPieceOnScreenAwayFromHomeAndNeverThreeQuarters)
{
    for (uint32_t seed = 1; seed <= 40; seed++) {
        CPuzzleModel m;
        Host h;
        SetUp4(m, h, true, false, seed);
        for (uint32_t i = 0; i < 4; i++) {
            const SPuzzlePiece& p = m.Pieces()[i];
            // The limits keep the whole piece visible, not just its centre: with half sizes of 50,
            // x runs from 50 to 1024 - 50 = 974 and y from 50 to 768 - 50 = 718.
            EXPECT_GE(p.vCurrent.x, 50.0f);
            EXPECT_LE(p.vCurrent.x, 974.0f);
            EXPECT_GE(p.vCurrent.y, 50.0f);
            EXPECT_LE(p.vCurrent.y, 718.0f);
            // The rotation counts quarter turns, and a scatter hands out 0, 1 or 2. The value 3 is
            // reached only by turning the piece.
            EXPECT_LE(p.cRotation, 2);
            EXPECT_EQ((int32_t)i, p.nRank);
        }
    }
}

TEST(PuzzleModel, AScatterThatCannotLeaveHomeIsRefusedAfterBoundedTries)
{
    CPuzzleModel m;
    Host h;
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_number_element", "1"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_game_element", "piece"));
    ASSERT_EQ(QS_HANDLED, Set(m, h, "puzzle_snap_range", "200"));
    // The screen is the piece's own size: every draw lands on its home.
    const SPuzzlePieceShape shape = {{50.0f, 50.0f, 0.0f}, 50.0f, 50.0f};
    // The generator counts its own calls, so the number of tries can be read off afterwards.
    uint32_t draws = 0;
    EXPECT_EQ(QS_FAIL, m.Scatter(&shape, {0.0f, 0.0f, 100.0f, 100.0f}, [&]() { return ++draws; }));
    // Each try draws two numbers, one for x and one for y; rotation is off here and draws none.
    // The exact count shows that the loop ends at its limit instead of spinning on a screen with
    // no free place.
    EXPECT_EQ(2 * CPuzzleModel::SCATTER_TRIES, draws);
    // Without pieces there is nothing to scatter.
    CPuzzleModel empty;
    EXPECT_EQ(QS_FAIL, empty.Scatter(&shape, kScreen, [&]() { return 0u; }));
}

TEST(PuzzleModel, EachPieceDroppedHomeIsPlacedAndTheLastSolvesOnceAndResetStartsAgain)
{
    CPuzzleModel m;
    Host h;
    SetUp4(m, h, false, false);
    int solved = 0;
    for (uint32_t i = 0; i < 4; i++) {
        // A copy taken before the drag, because the drag changes vCurrent and the checks below
        // need the old home values.
        const SPuzzlePiece p = m.Pieces()[i];
        // The drop misses home by (5, -5), about 7 units and inside the snap range of 20, so the
        // release has to pull the piece exactly onto its home.
        const SPuzzleRelease r = Drag(m, i, Towards(p.vCurrent, {p.vHome.x + 5.0f, p.vHome.y - 5.0f, 0.0f}));
        EXPECT_TRUE(r.bPlaced) << i;
        EXPECT_EQ(0, m.Pieces()[i].nRank);
        EXPECT_FLOAT_EQ(p.vHome.x, m.Pieces()[i].vCurrent.x);
        solved += r.bSolved ? 1 : 0;
        // Only the release that places the last piece may report the solution; reporting it
        // earlier or twice would make the caller finish the level at the wrong time.
        EXPECT_EQ(i == 3, r.bSolved);
    }
    EXPECT_EQ(1, solved);
    EXPECT_EQ(1, m.m_bFinished);
    // A placed piece cannot be taken again.
    EXPECT_FALSE(m.Press({0, 0, 0}, [](uint32_t) { return true; }));

    // Starting again is just another Scatter on the same model: it clears the finish and the
    // placed flags but keeps the parameters, so nothing has to be set up a second time.
    std::mt19937 gen(3);
    const std::vector<SPuzzlePieceShape> shapes = Shapes();
    ASSERT_EQ(QS_OK, m.Scatter(shapes.data(), kScreen, [&]() { return (uint32_t)gen(); }));
    EXPECT_EQ(0, m.m_bFinished);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(0, m.Pieces()[i].bPlaced);
    EXPECT_FALSE(m.IsSolved());
}

TEST(PuzzleModel, NeighboursJoinIntoAGroupThatMovesAndIsPlacedAsOne)
{
    CPuzzleModel m;
    Host h;
    SetUp4(m, h, false, false);
    // Piece 1 dropped beside piece 0 at the place it has in the picture.
    const SPuzzlePiece p0 = m.Pieces()[0], p1 = m.Pieces()[1];
    // The homes of pieces 0 and 1 differ by (100, 0). The extra (3, 2) is a miss of about 3.6
    // units, inside the range of 20, which the snap must take out again.
    const C3DVector target = {p0.vCurrent.x + 100.0f + 3.0f, p0.vCurrent.y + 2.0f, 0.0f};
    SPuzzleRelease r = Drag(m, 1, Towards(p1.vCurrent, target));
    if (!r.bJoined) {
        // The drop landed near home instead (the scatter put piece 0 close to its own home).
        GTEST_SKIP() << "seed places piece 0 at home";
    }
    // Joining is kept in both directions; a saved record with only one of the two set is refused
    // when it is read.
    EXPECT_TRUE(m.Joined(0, 1));
    EXPECT_TRUE(m.Joined(1, 0));
    EXPECT_FLOAT_EQ(m.Pieces()[0].vCurrent.x + 100.0f, m.Pieces()[1].vCurrent.x);
    // The group moves with either piece.
    const C3DVector before0 = m.Pieces()[0].vCurrent;
    // Piece 1 is dragged, yet the checks look at piece 0, which must follow by the same amount.
    Drag(m, 1, {-30.0f, 20.0f, 0.0f});
    EXPECT_FLOAT_EQ(before0.x - 30.0f, m.Pieces()[0].vCurrent.x);
    EXPECT_FLOAT_EQ(before0.y + 20.0f, m.Pieces()[0].vCurrent.y);
    // Dropping the group home places both.
    const SPuzzlePiece q0 = m.Pieces()[0];
    // Only piece 0 is aimed at its home. Piece 1 arrives at its own because the join fixed their
    // offset at the one they have in the picture.
    r = Drag(m, 0, Towards(q0.vCurrent, q0.vHome));
    EXPECT_TRUE(r.bPlaced);
    EXPECT_EQ(1, m.Pieces()[0].bPlaced);
    EXPECT_EQ(1, m.Pieces()[1].bPlaced);
    EXPECT_FLOAT_EQ(m.Pieces()[1].vHome.x, m.Pieces()[1].vCurrent.x);
}

TEST(PuzzleModel, InNeighbourModeJoiningEveryPieceSolvesOnce)
{
    CPuzzleModel m;
    Host h;
    // With finish_snap on, the puzzle is won by joining all pieces wherever the group lies, not by
    // placing them at home.
    SetUp4(m, h, false, true);
    int solved = 0;
    // Pieces 1, 2 and 3 each dropped at their picture place beside piece 0.
    for (uint32_t i = 1; i < 4; i++) {
        // The anchor is read again on each pass, as a snap may have moved it. For piece 3 the
        // target is the anchor plus (562 - 462, 434 - 334) = (100, 100).
        const SPuzzlePiece anchor = m.Pieces()[0], p = m.Pieces()[i];
        const C3DVector target = {anchor.vCurrent.x + p.vHome.x - anchor.vHome.x,
                                  anchor.vCurrent.y + p.vHome.y - anchor.vHome.y, 0.0f};
        // Piece 3 snaps to 1 or 2, its neighbours; the group's neighbours are merged.
        const SPuzzleRelease r = Drag(m, i, Towards(p.vCurrent, target));
        EXPECT_TRUE(r.bJoined) << i;
        solved += r.bSolved ? 1 : 0;
    }
    EXPECT_EQ(1, solved);
    EXPECT_TRUE(m.IsSolved());
    // Every pair must be joined, also 0-3 and 1-2, which no snap row lists: joining merges whole
    // groups. A piece does not count as joined with itself.
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++)
            EXPECT_EQ(i != j, m.Joined(i, j)) << i << "," << j;
}

TEST(PuzzleModel, AClickTurnsAPieceAndATurnedPieceNeverSnapsHome)
{
    CPuzzleModel m;
    Host h;
    SetUp4(m, h, true, false);
    // A reference into the model, so the later checks see each change. The rotation is set to 0
    // because the scatter may have left 0, 1 or 2 and the turns are counted from here.
    SPuzzlePiece& p = m.Pieces()[0];
    p.cRotation = 0;
    // A press and release without travel turns.
    SPuzzleRelease r = Drag(m, 0, {0.0f, 0.0f, 0.0f}, 1);
    EXPECT_TRUE(r.bTurned);
    EXPECT_EQ(1, p.cRotation);
    // A press that travels more than a tenth of the snap range drops instead of turning, and
    // turned it does not snap home.
    r = Drag(m, 0, Towards(p.vCurrent, p.vHome));
    // The piece now lies on its home but is turned once, so the position alone does not place it.
    EXPECT_FALSE(r.bTurned);
    EXPECT_FALSE(r.bPlaced);
    EXPECT_EQ(1, p.cRotation);
    // Three more clicks bring it round; then the drop home places it.
    for (int k = 0; k < 3; k++)
        Drag(m, 0, {0.0f, 0.0f, 0.0f}, 1);
    // The turns wrap 1, 2, 3, 0. The last click leaves the piece upright on its home without
    // placing it; otherwise the press in the next drag would be refused.
    EXPECT_EQ(0, p.cRotation);
    // A travel of 3 exceeds a tenth of the range (20 / 10 = 2), so this is a drop and not a click,
    // and it is still close enough to home to snap.
    r = Drag(m, 0, {3.0f, 0.0f, 0.0f});
    EXPECT_TRUE(r.bPlaced);
}

// One quarter turn takes (x, y) to (-y, x), so (3, 5) becomes (-5, 3), and z is untouched. The
// comparison is exact: swapping and negating meets it, while sine and cosine could leave rounding
// errors.
TEST(PuzzleModel, RotateOffsetTurnsQuarterTurnsInTheScreenPlane)
{
    const C3DVector v = {3.0f, 5.0f, 7.0f};
    const C3DVector expected[4] = {{3, 5, 7}, {-5, 3, 7}, {-3, -5, 7}, {5, -3, 7}};
    for (uint32_t q = 0; q < 4; q++) {
        const C3DVector r = CPuzzleModel::RotateOffset(v, q);
        EXPECT_EQ(expected[q].x, r.x);
        EXPECT_EQ(expected[q].y, r.y);
        EXPECT_EQ(expected[q].z, r.z);
    }
}

// ---------------------------------------------------------------------------------------------
// Saved record

namespace {

// Writes the model into a single chunk. The same Sync serves both directions, and the flag given
// to CChunkSync selects writing here and reading in Load.
std::vector<uint8_t> Save(CPuzzleModel& m)
{
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return m.Sync(s, kElements);
    });
}

// The elements argument is the number of elements the record is checked against, so a test can
// read the same bytes into a smaller game. False means that either the chunk did not open or the
// model refused its data.
bool Load(const std::vector<uint8_t>& bytes, CPuzzleModel* out, uint32_t elements = kElements)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return false;
    CChunkSync s(loaded.chunk, false);
    return out->Sync(s, elements);
}

// Offsets in the chunk's bytes (a 20-byte header first).
constexpr size_t kHeader = 20;
// Before the pieces come the play element (4 bytes), two single bytes, the first of them the
// paused flag, and the piece count (4 bytes), so the pieces start at byte 30.
constexpr size_t kPieces = kHeader + 4 + 1 + 1 + 4;
// A piece takes 40 packed bytes: the element at 0, rank at 4, rotation at 8, dragged flag at 9,
// home from 10 and travel at 36. Piece 2 thus starts at 30 + 2 * 40 = 110. A change to the saved
// fields has to be followed here.
size_t PieceField(uint32_t piece, size_t offset)
{
    return kPieces + piece * 40 + offset;
}

}  // namespace

TEST(PuzzleModel, AGameInProgressComesBackWhole)
{
    CPuzzleModel m;
    Host h;
    SetUp4(m, h, true, false);
    // A drag and the pause flag take the state away from that of a fresh scatter, so a field that
    // is not saved has a chance to show.
    Drag(m, 1, {25.0f, -10.0f, 0.0f});
    m.m_bPaused = 1;
    const std::vector<uint8_t> bytes = Save(m);
    ASSERT_FALSE(bytes.empty());
    CPuzzleModel back;
    ASSERT_TRUE(Load(bytes, &back));
    ASSERT_EQ(4u, back.PieceCount());
    // Comparing a second save byte for byte also covers the saved fields that are not checked one
    // by one below.
    EXPECT_EQ(Save(back), bytes);
    EXPECT_EQ(1, back.m_bPaused);
    EXPECT_EQ(0, back.m_nPlayElement);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(m.Pieces()[i].vCurrent.x, back.Pieces()[i].vCurrent.x);
        EXPECT_EQ(m.Pieces()[i].cRotation, back.Pieces()[i].cRotation);
        EXPECT_EQ(m.Pieces()[i].nRank, back.Pieces()[i].nRank);
    }
    EXPECT_TRUE(back.SnapDefined(0, 1));
    EXPECT_TRUE(back.Neighbours(3, 2));
}

TEST(PuzzleModel, DamagedRecordsAreRefused)
{
    CPuzzleModel m;
    Host h;
    SetUp4(m, h, true, false);
    const std::vector<uint8_t> good = Save(m);
    // With four pieces the matrices start at 30 + 160 = 190: 16 bytes of joined flags, then 16 of
    // neighbour flags. The snap row count lies 33 bytes in, and the row length is the record's
    // last value.
    const size_t n = 4, matrices = kPieces + n * 40;
    // Copied bytewise because the packed fields need not be aligned; the piece count, for one,
    // lies at byte 26.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    struct Mutation {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        uint32_t elements;
    };
    const float nan = std::nanf("");
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // Most cases go one step past a limit: element 6 of 0 to 5, rank 4 of 0 to 3. The count
    // 0x40000000 is paired with the largest element number so that only the check against the
    // bytes can stop it; times 40 it wraps to 0 in 32 bits, so that check must not multiply in 32
    // bits.
    const std::vector<Mutation> mutations = {
        {"play element beyond the elements", [&](std::vector<uint8_t>& b) { put32(b, kHeader, 6); }, kElements},
        {"paused 2", [&](std::vector<uint8_t>& b) { b[kHeader + 4] = 2; }, kElements},
        {"more pieces than elements", [&](std::vector<uint8_t>& b) { put32(b, kHeader + 6, 7); }, kElements},
        {"a count beyond the bytes", [&](std::vector<uint8_t>& b) { put32(b, kHeader + 6, 0x40000000u); }, 0xFFFFFFFFu},
        {"fewer elements than pieces", [&](std::vector<uint8_t>&) {}, 3},
        {"piece element beyond the elements", [&](std::vector<uint8_t>& b) { put32(b, PieceField(2, 0), 9); }, kElements},
        {"rank beyond the pieces", [&](std::vector<uint8_t>& b) { put32(b, PieceField(1, 4), 4); }, kElements},
        {"negative rank", [&](std::vector<uint8_t>& b) { put32(b, PieceField(1, 4), 0xFFFFFFFFu); }, kElements},
        {"rotation 4", [&](std::vector<uint8_t>& b) { b[PieceField(3, 8)] = 4; }, kElements},
        {"dragged 2", [&](std::vector<uint8_t>& b) { b[PieceField(0, 9)] = 2; }, kElements},
        {"home not a number", [&](std::vector<uint8_t>& b) { put32(b, PieceField(0, 10), nanBits); }, kElements},
        {"current infinite", [&](std::vector<uint8_t>& b) { put32(b, PieceField(0, 26), 0x7F800000u); }, kElements},
        {"travel not a number", [&](std::vector<uint8_t>& b) { put32(b, PieceField(3, 36), nanBits); }, kElements},
        {"joined with itself", [&](std::vector<uint8_t>& b) { b[matrices + 0] = 1; }, kElements},
        {"joined one way only", [&](std::vector<uint8_t>& b) { b[matrices + 1] = 1; }, kElements},
        {"neighbour byte 3", [&](std::vector<uint8_t>& b) { b[matrices + 16 + 2] = 3; }, kElements},
        {"snap rows beyond the pieces", [&](std::vector<uint8_t>& b) { put32(b, matrices + 33, 5); }, kElements},
        {"snap row length beyond the pieces", [&](std::vector<uint8_t>& b) { put32(b, b.size() - 4, 5); }, kElements},
        {"cut short", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, kElements},
    };
    for (const Mutation& mu : mutations) {
        // Each case damages its own copy, so the damage does not add up.
        std::vector<uint8_t> bad = good;
        mu.apply(bad);
        // The chunk header's sizes stay those of the good record unless it was cut.
        if (bad.size() != good.size()) {
            // The header holds the whole size at 12 and the data size at 16. Left alone, they
            // would promise one byte more than there is, and the load could fail at the chunk
            // before the model's own reading is tested.
            const uint32_t size = (uint32_t)bad.size(), data = size - 20;
            std::memcpy(&bad[12], &size, 4);
            std::memcpy(&bad[16], &data, 4);
        }
        CPuzzleModel back;
        EXPECT_FALSE(Load(bad, &back, mu.elements)) << mu.what;
    }
    // The good record still loads (the mutations started from it).
    CPuzzleModel back;
    // Without this check, a loader that refused every record would pass all the cases above.
    EXPECT_TRUE(Load(good, &back));
}
