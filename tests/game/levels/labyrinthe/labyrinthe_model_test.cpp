// The labyrinthe's rules on the model alone: the parameters that build a maze and the limits they
// enforce, moves with slides, pushes, switches and gates, and a solution found by a search.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/game/levels/labyrinthe/LabyrintheFixture.h"

namespace {

// Drives the labyrinthe model through a fake host, with no game or renderer, in three stages:
// single parameter calls, moves on small mazes, and a whole maze solved by search. A maze is built
// in a fixed order: size and pieces first, then the rows, whose characters are looked up among the
// pieces, then PrepareMaze, which places and measures them. RequestMove settles the outcome of a
// move at once, while Step only plays the slide; until that has ended a further move is refused.
// The move tests and the search both judge the maze by the text that Picture draws of it.
typedef std::vector<std::string> Rows;

// ---------------------------------------------------------------------------------------------
// Parameters

struct ParameterCase {
    const char* name;
    // Prepares the model and returns the status of the call under test. Preparing calls normally
    // pass nullptr for the error, so that the report compared is the tested call's.
    std::function<QSTATUS(CLabyrintheModel&, SLabyrintheError*)> call;
    QSTATUS status;
    // Only the start has to match, but "" demands that nothing at all was reported.
    const char* report;   // start of the reported text, "" for none
    // Left empty by cases that have nothing to check in the model.
    std::function<bool(const CLabyrintheModel&)> state;
};

// Sets a size while preparing a case and drops its report, which would otherwise mix with that of
// the tested call.
QSTATUS Sized(CLabyrintheModel& m, const char* size)
{
    return m.SetSize(size, nullptr);
}

TEST(LabyrintheParameters, EachCallGivesItsResultReportAndState)
{
    // Each case is a name, the calls, the status, the report and a check of the model. In the
    // first one, "5x4" makes 20 cells and 60 occupancy entries, three slots a cell.
    const ParameterCase cases[] = {
        {"size", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("5x4", e); }, QS_OK, "",
         [](const CLabyrintheModel& m) { return m.m_nColumns == 5 && m.m_nRows == 4 && m.m_occupancy.size() == 60; }},
        {"size with blanks", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize(" 3 x 2 ", e); }, QS_OK, "",
         [](const CLabyrintheModel& m) { return m.m_nColumns == 3 && m.m_nRows == 2; }},
        {"zero columns", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("0x4", e); }, QS_FAIL,
         "invalid size", [](const CLabyrintheModel& m) { return m.m_nColumns == 0 && m.m_layout.empty(); }},
        {"zero rows", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("4x0", e); }, QS_FAIL,
         "invalid size", [](const CLabyrintheModel& m) { return m.m_nRows == 0; }},
        {"not a number", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("five", e); }, QS_FAIL,
         "invalid size", [](const CLabyrintheModel& m) { return m.m_nColumns == 0; }},
        {"negative", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("-3x4", e); }, QS_FAIL,
         "invalid size", nullptr},
        {"text after the size", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("3x4y", e); }, QS_FAIL,
         "invalid size", nullptr},
        {"no rows", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("3x", e); }, QS_FAIL,
         "invalid size", nullptr},
        {"too large", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.SetSize("257x2", e); }, QS_FAIL,
         "invalid size", nullptr},
        {"resize keeps the old size on failure",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The first size is valid, so the refused one has something to destroy: the 3 columns
             // and all 9 cells must survive it.
             Sized(m, "3x3");
             return m.SetSize("0x0", e);
         },
         QS_FAIL, "invalid size", [](const CLabyrintheModel& m) { return m.m_nColumns == 3 && m.m_layout.size() == 9; }},
        {"row before any size", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.AddRow("#.#", e); }, QS_FAIL,
         "too many call of \"labyrinthe_add_row\"", nullptr},
        {"row with blanks",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The row given has seven characters but fits four columns, because blanks are
             // skipped.
             Sized(m, "4x1");
             m.RegisterPiece(PIECE_WALL, "char=#", nullptr);
             return m.AddRow("# . . #", e);
         },
         QS_OK, "",
         [](const CLabyrintheModel& m) {
             // nPiece is the index of the piece in order of registration, so the wall is 0. The
             // '.' was never registered and counts as floor: piece -1 and character 0.
             return m.m_nRowsGiven == 1 && m.m_layout[0].nPiece == 0 && m.m_layout[1].nPiece == -1 &&
                    m.m_layout[1].cChar == 0 && m.m_layout[2].nPiece == -1 && m.m_layout[3].nPiece == 0;
         }},
        {"row longer than the columns",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // Four characters for three columns. The row is refused as a whole: it is not
             // counted, and even its first cell stays without a piece.
             Sized(m, "3x2");
             m.RegisterPiece(PIECE_WALL, "char=#", nullptr);
             return m.AddRow("####", e);
         },
         QS_FAIL, "too many elements in \"labyrinthe_add_row\"",
         [](const CLabyrintheModel& m) { return m.m_nRowsGiven == 0 && m.m_layout[0].nPiece == -1; }},
        {"one row too many",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The maze has a single row, so the second call is the one too many, and the count of
             // given rows stays at 1.
             Sized(m, "2x1");
             m.AddRow("..", nullptr);
             return m.AddRow("..", e);
         },
         QS_FAIL, "too many call of \"labyrinthe_add_row\"", [](const CLabyrintheModel& m) { return m.m_nRowsGiven == 1; }},
        {"last piece of a character wins",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // Wall and goal share '#' as pieces 0 and 1; the cell must hold 1, the one registered
             // later.
             Sized(m, "1x1");
             m.RegisterPiece(PIECE_WALL, "char=#", nullptr);
             m.RegisterPiece(PIECE_GOAL, "char=#", nullptr);
             return m.AddRow("#", e);
         },
         QS_OK, "", [](const CLabyrintheModel& m) { return m.m_layout[0].nPiece == 1; }},
        {"second token",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // A maze has one token. The refused second one is not added, and the model still
             // points at 'T'.
             m.RegisterPiece(PIECE_TOKEN, "char=T", nullptr);
             return m.RegisterPiece(PIECE_TOKEN, "char=U", e);
         },
         QS_FAIL, "already configured element \"labyrinthe_register_token\"",
         [](const CLabyrintheModel& m) { return m.m_pieces.size() == 1 && m.m_pToken->m_cChar == 'T'; }},
        {"second goal",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The same limit holds for the goal, even under another character.
             m.RegisterPiece(PIECE_GOAL, "char=G", nullptr);
             return m.RegisterPiece(PIECE_GOAL, "char=H", e);
         },
         QS_FAIL, "already configured element \"labyrinthe_register_goal\"",
         [](const CLabyrintheModel& m) { return m.m_pieces.size() == 1; }},
        {"token of an unknown item", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.RegisterPiece(PIECE_TOKEN, "char=T, item=ghost", e); },
         QS_FAIL, "", [](const CLabyrintheModel& m) { return m.m_pieces.empty() && !m.m_pToken; }},
        {"token words",
         [](CLabyrintheModel& m, SLabyrintheError* e) { return m.RegisterPiece(PIECE_TOKEN, " char=T , item=token,function_name=F, other=1", e); },
         QS_OK, "",
         [](const CLabyrintheModel& m) {
             // Item 6 is "token" in the fake host's list. Blanks around the words are dropped and
             // the unknown word "other" is ignored without a report.
             const auto* t = static_cast<const CLabyrintheToken*>(m.m_pToken);
             return t && t->m_cChar == 'T' && t->m_nFirstItem == 6 && t->m_sFunction == "F";
         }},
        {"block modes",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The error goes to all four calls, so the case also shows that the unknown mode
             // "diagonal" reports nothing.
             for (const char* w : {"char=a, mode=slide_xy", "char=b, mode=slide_x", "char=c, mode=slide_y", "char=d, mode=diagonal"})
                 m.RegisterPiece(PIECE_BLOCK, w, e);
             return QS_OK;
         },
         QS_OK, "",
         [](const CLabyrintheModel& m) {
             // The mask has a bit for each direction: slide_x gives 12, slide_y gives 3, slide_xy
             // gives both, 12 + 3 = 15. An unknown mode gives 0, a block that cannot be pushed.
             const uint8_t want[] = {15, 12, 3, 0};
             for (int i = 0; i < 4; i++)
                 if (static_cast<const CLabyrintheSlidingBlock*>(m.m_pieces[(size_t)i].get())->m_nAxisMask != want[i])
                     return false;
             return true;
         }},
        {"switch and gate",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // One call registers two pieces, and the items that are left out are no error.
             return m.RegisterSwitchAndGate("char_switch=s, char_gate=g, mode=switch_opened, item_gate_on=gate_on", e);
         },
         QS_OK, "",
         [](const CLabyrintheModel& m) {
             // The gate comes before its switch, so it has the lower index.
             if (m.m_pieces.size() != 2 || m.m_pieces[0]->m_nType != PIECE_GATE || m.m_pieces[1]->m_nType != PIECE_SWITCH)
                 return false;
             const auto* gate = static_cast<const CLabyrintheGate*>(m.m_pieces[0].get());
             const auto* sw = static_cast<const CLabyrintheSwitch*>(m.m_pieces[1].get());
             // switch_opened makes the switch a toggle and the gate open at first. Item 8 is
             // "gate_on" in the fake host's list.
             return sw->m_pGate == gate && gate->m_bInitialOpen == 1 && sw->m_bToggle == 1 && gate->m_cChar == 'g' &&
                    sw->m_cChar == 's' && gate->m_nFirstItem == 8;
         }},
        {"switch of an unknown mode",
         [](CLabyrintheModel& m, SLabyrintheError* e) { return m.RegisterSwitchAndGate("char_switch=s, char_gate=g, mode=sometimes", e); },
         QS_FAIL, "", [](const CLabyrintheModel& m) { return m.m_pieces.empty(); }},
        {"gate of an unknown item",
         [](CLabyrintheModel& m, SLabyrintheError* e) { return m.RegisterSwitchAndGate("char_switch=s, char_gate=g, item_gate_off=ghost", e); },
         QS_FAIL, "", [](const CLabyrintheModel& m) { return m.m_pieces.empty(); }},
        {"reset without a size", [](CLabyrintheModel& m, SLabyrintheError* e) { return m.PrepareMaze(64, 64, e); }, QS_FAIL,
         "the maze has no size", nullptr},
        {"reset without a goal",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // Only the token is registered, so no character of the rows could be a goal.
             m.RegisterPiece(PIECE_TOKEN, "char=T", nullptr);
             Sized(m, "2x1");
             m.AddRow("T.", nullptr);
             return m.PrepareMaze(128, 64, e);
         },
         QS_FAIL, "the maze needs a token and a goal", nullptr},
        {"reset without a token",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             m.RegisterPiece(PIECE_GOAL, "char=G", nullptr);
             Sized(m, "2x1");
             m.AddRow("G.", nullptr);
             return m.PrepareMaze(128, 64, e);
         },
         QS_FAIL, "the maze needs a token and a goal", nullptr},
        {"reset with the goal missing from the rows",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // Here the goal is registered but stands in no row, which gives the same report as
             // having none. The token has been given its cell by then.
             m.RegisterPiece(PIECE_TOKEN, "char=T", nullptr);
             m.RegisterPiece(PIECE_GOAL, "char=G", nullptr);
             Sized(m, "2x1");
             m.AddRow("T.", nullptr);
             return m.PrepareMaze(128, 64, e);
         },
         QS_FAIL, "the maze needs a token and a goal", [](const CLabyrintheModel& m) { return m.m_pToken->m_cells.size() == 1; }},
        {"reset of a token whose item has no size",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             // The fake host gives "flat" a width of 0, which PrepareMaze refuses with a status
             // alone and no report.
             m.RegisterPiece(PIECE_TOKEN, "char=T, item=flat", nullptr);
             m.RegisterPiece(PIECE_GOAL, "char=G", nullptr);
             Sized(m, "2x1");
             m.AddRow("TG", nullptr);
             return m.PrepareMaze(128, 64, e);
         },
         QS_FAIL, "", nullptr},
        {"reset places and measures the pieces",
         [](CLabyrintheModel& m, SLabyrintheError* e) {
             m.RegisterPiece(PIECE_TOKEN, "char=T, item=token", nullptr);
             m.RegisterPiece(PIECE_GOAL, "char=G", nullptr);
             m.RegisterPiece(PIECE_WALL, "char=#", nullptr);
             Sized(m, "4x3");
             // The four T form a single token of two by two cells, in columns 0 and 1 of the lower
             // two rows.
             m.AddRow("#..#", nullptr);
             m.AddRow("TT.G", nullptr);
             m.AddRow("TT.#", nullptr);
             // A board of 256 by 96 over 4 by 3 cells makes each cell 64 by 32.
             return m.PrepareMaze(256, 96, e);
         },
         QS_OK, "",
         [](const CLabyrintheModel& m) {
             const auto* t = static_cast<const CLabyrintheToken*>(m.m_pToken);
             // The token covers 2 x 64 = 128 by 2 x 32 = 64 units and its item measures 64 by 64,
             // hence the scales 2 and 1 and the half width 64. Walls stand in the slots, as piece
             // 2 does at (0, 0), but keep no list of their cells.
             return m.m_fCellWidth == 64.0f && m.m_fCellHeight == 32.0f && m.m_fHalfBoardWidth == 128.0f &&
                    t->m_cells.size() == 4 && t->m_nAnchor == 0 && t->m_nWidthCells == 2 && t->m_nHeightCells == 2 &&
                    t->m_fScaleX == 2.0f && t->m_fScaleY == 1.0f && t->m_fHalfWidth == 64.0f &&
                    m.m_pieces[2]->m_cells.empty() && m.Slots(0, 0)[0] == 2 && m.Slots(3, 1)[0] == 1;
         }},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the model, which works through a pointer to it, so the host is also
        // destroyed after the model.
        CFakeLabyrintheHost host;
        CLabyrintheModel model(&host);
        SLabyrintheError error;
        EXPECT_EQ(c.call(model, &error), c.status);
        // A null format means that nothing was reported, and is compared as an empty text.
        const std::u16string reported = error.szFormat ? std::u16string(error.szFormat) : std::u16string();
        const std::string narrow(reported.begin(), reported.end());
        // Compares as many characters as the expected start has. For "" that is none and always
        // matches, so the next line has to rule out an unexpected report.
        EXPECT_EQ(narrow.compare(0, std::string(c.report).size(), c.report), 0) << narrow;
        EXPECT_EQ(narrow.empty(), std::string(c.report).empty()) << narrow;
        // Calling an empty std::function would throw.
        if (c.state) {
            EXPECT_TRUE(c.state(model));
        }
    }
}

// A resize after a reset leaves no piece with cells of the old grid.
TEST(LabyrintheParameters, ResizeAfterResetEmptiesThePieces)
{
    MazeFixture f;
    ASSERT_EQ(f.Build({"#####", "#T.G#", "#####"}), QS_OK);
    // 2x2 has 4 cells where the old grid had 15, so cell numbers kept from before could point
    // outside the new one.
    ASSERT_EQ(f.model.SetSize("2x2", nullptr), QS_OK);
    for (const auto& p : f.model.m_pieces)
        EXPECT_TRUE(p->m_cells.empty());
    // The way to the right was open in the old maze; the move fails now because the token stands
    // nowhere.
    EXPECT_EQ(f.model.MoveToken(LABY_RIGHT), QS_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Moves

struct MoveCase {
    const char* name;
    Rows rows;
    // Each move: direction, whether it is taken, the picture after it.
    struct Step {
        int32_t direction;
        QSTATUS status;
        // Given for refused moves too, where it repeats the picture before, so a refusal must
        // change nothing.
        Rows picture;
    };
    // Played one after the other on the same maze, each from the picture the last one left.
    std::vector<Step> steps;
};

TEST(LabyrintheMoves, TokenBlocksAndGatesAfterEachMove)
{
    // The characters are those of MazeFixture, with '/' for an open gate. Where a case is not
    // about the goal, G stands in a row apart, because PrepareMaze fails without one. In the side
    // opening case the token leaves column 1 and stops at column 3, where the floor opens below
    // it. In the toggle case it rolls over s, which opens d ahead of it, and runs to the wall; on
    // the way back it is already through the gate when it crosses s and closes it.
    const MoveCase cases[] = {
        {"a corridor is slid to its end",
         {"######", "#T...#", "######", "G....."},
         {{LABY_RIGHT, QS_OK, {"######", "#...T#", "######", "G....."}},
          {LABY_RIGHT, QS_FAIL, {"######", "#...T#", "######", "G....."}},
          {LABY_LEFT, QS_OK, {"######", "#T...#", "######", "G....."}}}},
        {"a side opening stops the slide",
         {"#######", "#T....#", "###.###", "G######"},
         {{LABY_RIGHT, QS_OK, {"#######", "#..T..#", "###.###", "G######"}},
          {LABY_DOWN, QS_OK, {"#######", "#.....#", "###T###", "G######"}}}},
        {"a block with a block behind it stays",
         {"#TBX.#", "G#####"},
         {{LABY_RIGHT, QS_FAIL, {"#TBX.#", "G#####"}}}},
        {"a pushed block moves one cell and stops the token",
         {"#TB..#", "G#####"},
         {{LABY_RIGHT, QS_OK, {"#.TB.#", "G#####"}},
          {LABY_RIGHT, QS_OK, {"#..TB#", "G#####"}},
          {LABY_RIGHT, QS_FAIL, {"#..TB#", "G#####"}}}},
        {"a left-right block is not pushed up; a block with no mode not at all",
         {"#.#.#", "#X#N#", "#T#T#", "G####"},
         {{LABY_UP, QS_FAIL, {"#.#.#", "#X#N#", "#T#T#", "G####"}}}},
        {"a push switch holds its gate open under the token only",
         {"#T.SD.#", "G######"},
         {{LABY_RIGHT, QS_OK, {"#..T/.#", "G######"}},
          {LABY_RIGHT, QS_OK, {"#..SDT#", "G######"}},
          {LABY_LEFT, QS_FAIL, {"#..SDT#", "G######"}}}},
        {"a toggle switch turns its gate at each arrival and is rolled over",
         {"#T.s.d..#", "G########"},
         {{LABY_RIGHT, QS_OK, {"#..s./.T#", "G########"}},
          {LABY_LEFT, QS_OK, {"#T.s.d..#", "G########"}}}},
        {"a gate that starts open",
         {"#T.O.#", "G#####"},
         {{LABY_RIGHT, QS_OK, {"#../T#", "G#####"}}}},
        {"a block pushed onto a toggle switch stops there without pressing it",
         {"#TB.s.d#", "G#######"},
         {{LABY_RIGHT, QS_OK, {"#.TBs.d#", "G#######"}},
          {LABY_RIGHT, QS_OK, {"#..TB.d#", "G#######"}}}},
        {"a block resting on a push switch holds its gate until the switch is left bare",
         {"##########", "#TBB.SS..#", "#.......D#", "G#########"},
         {{LABY_RIGHT, QS_OK, {"##########", "#.TBBSS..#", "#.......D#", "G#########"}},
          {LABY_RIGHT, QS_OK, {"##########", "#..TBBS..#", "#.......D#", "G#########"}},
          {LABY_RIGHT, QS_OK, {"##########", "#...TBB..#", "#......./#", "G#########"}},
          {LABY_DOWN, QS_OK, {"##########", "#....BB..#", "#...T.../#", "G#########"}},
          {LABY_UP, QS_OK, {"##########", "#...TBB..#", "#......./#", "G#########"}},
          {LABY_RIGHT, QS_OK, {"##########", "#....TBB.#", "#......./#", "G#########"}},
          {LABY_LEFT, QS_OK, {"##########", "#T...SBB.#", "#.......D#", "G#########"}}}},
        {"the goal ends the slide and the level",
         {"#T..G.#", "#######"},
         {{LABY_RIGHT, QS_OK, {"#...T.#", "#######"}},
          {LABY_LEFT, QS_FAIL, {"#...T.#", "#######"}}}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        MazeFixture f;
        // Fatal, as the moves of a maze that was not built would only give misleading failures.
        ASSERT_EQ(f.Build(c.rows), QS_OK);
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE("move " + std::to_string(i + 1));
            // Move plays the slide out as well, so the picture is taken at rest and the next move
            // is not refused for a token still sliding.
            EXPECT_EQ(f.Move(c.steps[i].direction), c.steps[i].status);
            EXPECT_EQ(Picture(f.model), c.steps[i].picture);
        }
    }
}

TEST(LabyrintheMoves, ArrowsFollowTheWaysOpen)
{
    MazeFixture f;
    ASSERT_EQ(f.Build({"#####", "#T.G#", "#####"}), QS_OK);
    // Items 1 to 4 are the up, down, left and right arrows, as Build assigns them. Walls close
    // every side of the token but the right.
    EXPECT_EQ(f.host.arrows, (std::map<int32_t, bool>{{1, false}, {2, false}, {3, false}, {4, true}}));
    EXPECT_EQ(f.Move(LABY_RIGHT), QS_OK);
    // The token went from column 1 to the goal in column 3. The floor to its left is free, yet
    // that arrow is switched off too.
    EXPECT_TRUE(f.model.m_bSolved);
    // Solved: no way is open any more.
    EXPECT_EQ(f.host.arrows, (std::map<int32_t, bool>{{1, false}, {2, false}, {3, false}, {4, false}}));
}

TEST(LabyrintheMoves, FunctionsOfTheMovedPiecesRunAfterTheMove)
{
    MazeFixture f;
    ASSERT_EQ(f.Build({"#TB..S.#", "#D######", "#G######"}), QS_OK);
    EXPECT_EQ(f.Move(LABY_RIGHT), QS_OK);
    // The token's function comes before that of the block it pushed. Nothing has reached the
    // switch in column 5, so OnSwitch is not among the calls.
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"OnToken T", "OnBlock B"}));
    f.host.failCalls = true;
    // The block has room to go from column 3 to column 4, so the failure comes from the piece's
    // function, whose status the move hands back.
    EXPECT_EQ(f.Move(LABY_RIGHT), QS_FAIL);
}

TEST(LabyrintheMoves, TheSlideLastsOneTickACellAndEndsTheMove)
{
    MazeFixture f;
    ASSERT_EQ(f.Build({"#T...G#", "#######"}), QS_OK);
    // RequestMove is called directly, because the fixture's Move would play the whole slide before
    // it could be looked at.
    ASSERT_EQ(f.model.RequestMove(LABY_RIGHT), QS_OK);
    // The level counts as solved with the request, before the token has visibly moved.
    EXPECT_TRUE(f.model.m_bSolved);
    // The distance still to be shown, in cells: from column 1 to the goal in column 5.
    EXPECT_EQ(f.model.m_pToken->m_fSlideX, 4.0f);
    // Refused while the token slides.
    EXPECT_EQ(f.model.RequestMove(LABY_LEFT), QS_FAIL);
    int frames = 0;
    bool finished = false;
    // The limit of 20 ends the loop if the slide never finishes, and the count below then fails.
    while (!finished && frames < 20) {
        finished = f.model.Step(0.5f);
        frames++;
    }
    // Eight half ticks of slide, then the frame that sees it ended.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(f.model.m_nMoving, 0);
}

// ---------------------------------------------------------------------------------------------
// A solution found by a breadth-first search over copies of the model made through its record.

std::string StateKey(const CLabyrintheModel& m)
{
    // Two states are the same if their pictures are. The rows can be joined without a separator
    // because the size does not change during a search.
    std::string key;
    for (const std::string& r : Picture(m))
        key += r;
    return key;
}

// Searches breadth first, so the directions returned are a shortest solution. The result is empty
// if none is found within maxDepth moves. The start's own model is saved but never moved; its host
// is shared by the copies.
std::vector<int32_t> FindSolution(MazeFixture& start, size_t maxDepth)
{
    struct Node {
        std::vector<uint8_t> record;
        // The moves that lead from the start to this record.
        std::vector<int32_t> path;
    };
    std::deque<Node> open{{SaveRecord(start.model), {}}};
    std::set<std::string> seen{StateKey(start.model)};
    while (!open.empty()) {
        // Copied, since pop_front destroys the element in the queue.
        Node node = open.front();
        open.pop_front();
        // A node with maxDepth moves is not extended, so with 12 the longest path returned has 12
        // moves.
        if (node.path.size() >= maxDepth)
            continue;
        for (int32_t d = 0; d < LABY_DIRECTIONS; d++) {
            CLabyrintheModel m(&start.host);
            // Each direction starts from a newly loaded model, because a move changes it. A
            // refused move leads to no new state.
            if (QFailed(LoadRecord(m, node.record)) || QFailed(m.RequestMove(d)))
                continue;
            // The slide is played out before saving, as a record taken in mid-slide would load
            // into a model that refuses the next move.
            while (m.m_nMoving)
                m.Step(1.0f);
            std::vector<int32_t> path = node.path;
            path.push_back(d);
            if (m.m_bSolved)
                return path;
            // insert tells whether the picture is new. States are marked when queued, not when
            // taken out, so none is queued twice and moves to and fro cannot keep the search going
            // for ever.
            if (seen.insert(StateKey(m)).second)
                open.push_back({SaveRecord(m), path});
        }
    }
    return {};
}

TEST(LabyrintheSolution, ASearchedSolutionSolvesTheMaze)
{
    // Right rolls over s in column 3, which opens d, and ends in column 5; down leads to the lower
    // corridor; left passes the open gate and reaches G. These three moves are well within the
    // limit of 12.
    const Rows rows = {"#######", "#T.s..#", "#####.#", "#G.d..#", "#######"};
    MazeFixture f;
    ASSERT_EQ(f.Build(rows), QS_OK);
    // The search works on copies, so the fixture is still at its start and the solution can be
    // replayed on it.
    const std::vector<int32_t> solution = FindSolution(f, 12);
    ASSERT_FALSE(solution.empty());
    int finishes = 0;
    for (int32_t d : solution) {
        // Holds before every move, so the solution must not contain moves after the one that
        // solves the maze.
        EXPECT_FALSE(f.model.m_bSolved);
        ASSERT_EQ(f.model.RequestMove(d), QS_OK);
        // Forty ticks of one cell each are more than any slide in a maze seven cells wide, so the
        // token is at rest before the next request.
        for (int i = 0; i < 40; i++)
            finishes += f.model.Step(1.0f) ? 1 : 0;
    }
    EXPECT_TRUE(f.model.m_bSolved);
    EXPECT_TRUE(f.model.IsTokenOnGoal());
    // At least one Step must have reported the end of a slide; how many do is left open.
    EXPECT_GT(finishes, 0);
    // Solved, nothing moves any more.
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        EXPECT_EQ(f.model.RequestMove(d), QS_FAIL);
}

}  // namespace
