// The pipe level's script interface on the sample game's level: each parameter call with its
// answer, its report and the state it leaves, the limits of the lines included; the script events
// and the command words.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/game/levels/tubing/TubingWorld.h"

namespace {

// CatchReport appends here and Call empties it before each handler, so a report made outside Call,
// such as one from ExecuteCommand, is dropped by the next Call and never compared.
std::vector<std::string> g_reports;

// The format is kept as written and not expanded, with the argument appended in brackets. That is
// why the table expects "unrecognize element %S [nothing]" and not the finished message.
void CatchReport(const char16_t* builtin, const char16_t* format, const char* argument)
{
    std::string text = QUtf16ToUtf8(builtin) + ": " + QUtf16ToUtf8(format);
    // A report without an argument arrives as null, and adding a null pointer to a std::string is
    // undefined, hence the test.
    if (argument)
        text += std::string(" [") + argument + "]";
    g_reports.push_back(text);
}

// Calls a handler with two text arguments; the report it made ("" none).
QSTATUS Call(const std::function<QSTATUS(ScriptCallRecord*)>& handler, const std::string& name,
             const std::string& value, std::string* report)
{
    // The record carries raw pointers into the caller's strings. Both are const references that
    // outlive the handler call, so the pointers stay valid while it runs; the remaining slots are
    // zero.
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)name.c_str(), (uintptr_t)value.c_str()};
    ScriptCallRecord call = {};
    call.pArgs = args;
    call.nArgCount = 2;
    // Without this, a handler that reports nothing would seem to have made the previous call's
    // report. If one handler reports several times, only the last text is returned.
    g_reports.clear();
    const QSTATUS status = handler(&call);
    *report = g_reports.empty() ? "" : g_reports.back();
    return status;
}

// Builds a parameter line of n equal values: Repeat("*1", 3) gives "*1, *1, *1", with no separator
// at either end. An n of 0 gives an empty string.
std::string Repeat(const std::string& word, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += (i ? ", " : "") + word;
    return out;
}

// One call and what must hold after it. The status alone is not enough: unknown words such as
// "sideways" or "green" still answer QS_HANDLED without a report, so only the check shows which
// value was stored.
struct ParameterRow {
    const char* key;
    std::string value;
    QSTATUS status;
    const char* report;  // "" none
    // May be nullptr for rows whose answer and report say it all; the loop then skips it.
    std::function<bool(CObjectsLevelTubing&)> check;
};

}  // namespace

TEST(TubingParameters, EachCallAnswersReportsAndStoresAsTheTableSays)
{
    TubingWorld w;
    // A fatal failure inside a helper returns only from that helper. The wrapper ends this test
    // too, so a level that never started is not used below.
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelTubing* level = w.Level();
    ASSERT_NE(nullptr, level);
    level->PrepareStart();
    // The hook is global and is cleared at the end of the test. Between the two, use EXPECT and
    // not ASSERT: a fatal failure would leave the test early with the hook still set for the tests
    // that follow.
    g_pfnScriptErrorHook = CatchReport;
    const int32_t board = level->FindElementIndex("board");
    // The explicit return type keeps this a reference. With a deduced one each check would get a
    // copy of the whole model.
    auto model = [](CObjectsLevelTubing& l) -> CTubingModel& { return l.Model(); };
    // Shared by two rows, since the limit counts the inputs of the whole board and not of one
    // line: 17 in one line fail, and so does a single one after a line of 16.
    const char* tooManyInputs = "setObjectParameters: too many inputs in \"tubing_add_board_line\", must be <= 16";
    // The rows run in order on one level, and each builds on the state left by those before, so
    // moving or removing one changes what later rows see. For the sheet size, "1x1" becomes 2x2,
    // 300 columns become 44 (300 - 256), and "wide" gives 255 by 255, or 65025 entries. The "4x2"
    // row then sets the eight entries that the sheet lines fill.
    const ParameterRow rows[] = {
        {"tubing_first_item_name", "nothing", QS_FAIL, "setObjectParameters: unrecognize element %S [nothing]",
         [](CObjectsLevelTubing& l) { return l.FirstItem() == -1; }},
        {"tubing_first_item_name", "board", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return l.FirstItem() == board; }},
        {"tubing_game_type", "sideways", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nGameType == 0; }},
        {"tubing_game_type", "timed", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nGameType == 2; }},
        {"tubing_ref_row_col", "1x1", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSheetColumns == 2 && model(l).m_nSheetRows == 2; }},
        {"tubing_ref_row_col", "300x4", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSheetColumns == 44 && model(l).m_nSheetRows == 4; }},
        {"tubing_ref_row_col", "wide", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSheetColumns == 255 && model(l).SheetCount() == 65025u; }},
        {"tubing_ref_row_col", "4x2", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).SheetCount() == 8u; }},
        // A line longer than the row is refused whole.
        {"tubing_add_ref_line", "1, 2, 3, 4, 5", QS_FAIL,
         "setObjectParameters: too many values in \"tubing_add_ref_line\"",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSheetLines == 0 && model(l).m_sheet[4].number == 0; }},
        {"tubing_add_ref_line", "1, two", QS_FAIL, "setObjectParameters: invalid value in \"tubing_add_ref_line\"",
         [&](CObjectsLevelTubing& l) { return model(l).m_sheet[0].number == 0; }},
        {"tubing_add_ref_line", "1, 2, 3, 4", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_sheet[3].number == 4; }},
        {"tubing_add_ref_line", "5", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_sheet[4].number == 5; }},
        {"tubing_add_ref_line", "6", QS_FAIL, "setObjectParameters: too many call of \"tubing_add_ref_line\"",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSheetLines == 2; }},
        {"tubing_set_ref_type", "left", QS_FAIL, "setObjectParameters: undefined char call of \"tubing_set_ref_type\"",
         nullptr},
        {"tubing_set_ref_type", "char=9, left", QS_FAIL,
         "setObjectParameters: invalid char call of \"tubing_set_ref_type\"", nullptr},
        {"tubing_set_ref_type", "char=1, sideways", QS_FAIL,
         "setObjectParameters: invalid mode call of \"tubing_set_ref_type\"", nullptr},
        {"tubing_set_ref_type", "char=1, left, right, char=5, left, right, static", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) {
             // With four columns, char 1 is entry 0 and char 5, the first value of the second
             // line, is entry 4. One call describes both, and "static" applies only to the char it
             // follows: entry 0 stays movable.
             return model(l).m_sheet[0].openings == 3 && model(l).m_sheet[4].movable == 0 &&
                    model(l).m_sheet[0].movable == 1;
         }},
        {"tubing_board_row_col", "3x2", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).CellCount() == 6u; }},
        {"tubing_add_board_line", "*1, 1, @1, 1", QS_FAIL,
         "setObjectParameters: too many cells in \"tubing_add_board_line\"",
         [&](CObjectsLevelTubing& l) { return model(l).m_nBoardLines == 0 && model(l).m_inputs.empty(); }},
        {"tubing_add_board_line", "*1, 9", QS_FAIL,
         "setObjectParameters: invalid char call of \"tubing_add_board_line\"",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs.empty(); }},
        {"tubing_add_board_line", "*1=90, 1, @5", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) {
             // A tile stores the char's index in the sheet plus a flag for an end, so "@5" is 4
             // with the output flag. "=90" is stored as one quarter turn and clears random; the
             // second cell gives no angle and stays random. The single input also shows that the
             // two refused lines before left nothing behind.
             const CTubingModel& m = model(l);
             return m.m_inputs.size() == 1 && m.m_outputs.size() == 1 && m.m_board[0].startRotation == 1 &&
                    m.m_board[0].random == 0 && m.m_board[1].random == 1 &&
                    m.m_board[2].tile == (4 | TUBING_TILE_OUTPUT) && m.m_board[0].tile == (0 | TUBING_TILE_INPUT);
         }},
        {"tubing_add_board_line", "0, 0=180, 1", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) {
             // The second line starts at cell 3 of the three-wide board. Its plain 0 is not random
             // although it has no angle, and "0=180" is stored as two quarter turns.
             return model(l).m_board[3].random == 0 && model(l).m_board[4].startRotation == 2;
         }},
        {"tubing_add_board_line", "1", QS_FAIL, "setObjectParameters: too many call of \"tubing_add_board_line\"",
         nullptr},
        {"tubing_set_input_output_type", "*=top, @=right, @=bottom", QS_FAIL,
         "setObjectParameters: invalid inpout/output count in \"tubing_set_input_output_type\"",
         [&](CObjectsLevelTubing& l) {
             // The board has one input and one output, so the third side has no end to go to and
             // the call fails. Unlike a refused board line, it keeps the sides assigned before the
             // failure.
             return model(l).m_inputs[0].side == TUBE_TOP && model(l).m_outputs[0].side == TUBE_RIGHT;
         }},
        {"tubing_set_input_output_type", "*=left, junk, @=sideways", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs[0].side == TUBE_LEFT; }},
        // A new board drops the ends of the old one.
        {"tubing_board_row_col", "3x2", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs.empty() && model(l).m_outputs.empty(); }},
        {"tubing_board_row_col", "20x3", QS_HANDLED, "", nullptr},
        {"tubing_add_board_line", Repeat("*1", 17), QS_FAIL, tooManyInputs,
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs.empty() && model(l).m_nBoardLines == 0; }},
        {"tubing_add_board_line", Repeat("*1", 16), QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs.size() == 16; }},
        {"tubing_add_board_line", "*1", QS_FAIL, tooManyInputs,
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs.size() == 16; }},
        {"tubing_add_board_line", Repeat("@1", 17), QS_FAIL,
         "setObjectParameters: too many outputs in \"tubing_add_board_line\", must be <= 16", nullptr},
        // Sixteen inputs take their sides; a seventeenth side has no input to go to.
        {"tubing_set_input_output_type", Repeat("*=top", 16), QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs[15].side == TUBE_TOP; }},
        {"tubing_set_input_output_type", Repeat("*=bottom", 17), QS_FAIL,
         "setObjectParameters: invalid inpout/output count in \"tubing_set_input_output_type\", must be < 32",
         [&](CObjectsLevelTubing& l) { return model(l).m_inputs[15].side == TUBE_BOTTOM; }},
        {"tubing_response_callback", "OnPipes", QS_HANDLED, "",
         [](CObjectsLevelTubing& l) { return std::string(l.Callback()) == "OnPipes"; }},
        {"tubing_selected_color", "0xFF00FF00", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSelectedColor == 0xFF00FF00u; }},
        {"tubing_selected_color", "green", QS_HANDLED, "",
         [&](CObjectsLevelTubing& l) { return model(l).m_nSelectedColor == 0xFFFFFFFFu; }},
        {"tubing_something_else", "1", QS_HANDLED, "", nullptr},
    };
    for (const ParameterRow& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " = " + row.value);
        std::string report;
        const QSTATUS status =
            Call([&](ScriptCallRecord* c) { return level->SetObjectParameters(c); }, row.key, row.value, &report);
        EXPECT_EQ(row.status, status);
        EXPECT_EQ(row.report, report);
        // Calling an empty std::function throws, so rows without a check must be passed over.
        if (row.check) {
            EXPECT_TRUE(row.check(*level));
        }
    }
    g_pfnScriptErrorHook = nullptr;
}

TEST(TubingParameters, ScriptEventsAndCommandWords)
{
    TubingWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.OpenTubing());
    CObjectsLevelTubing* level = w.Level();
    CTubingModel& m = level->Model();
    g_pfnScriptErrorHook = CatchReport;
    struct Row {
        const char* name;
        const char* value;
        QSTATUS status;
        const char* report;
    } rows[] = {
        {"tubing_action_line", "0", QS_FAIL, "setObjectExtraRender: invalid line in \"tubing_action_line\""},
        {"tubing_action_line", "4", QS_FAIL, "setObjectExtraRender: invalid line in \"tubing_action_line\""},
        {"tubing_action_row", "5", QS_FAIL, "setObjectExtraRender: invalid row in \"tubing_action_row\""},
        {"tubing_action_line", "3", QS_NOTHANDLED, ""},
        {"tubing_action_row", "4", QS_NOTHANDLED, ""},
        {"abuse", "on", QS_HANDLED, ""},
        {"event", "later", QS_NOTHANDLED, ""},
        {"something", "1", QS_NOTHANDLED, ""},
    };
    // Taken before the table runs, because the rotations are compared with these and not with
    // fixed numbers.
    std::vector<uint8_t> before;
    for (const STubingTileState& s : m.m_states)
        before.push_back(s.rotation);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " = " + row.value);
        std::string report;
        // The report is filled during this statement, so it may only be read in the next one.
        EXPECT_EQ(row.status, Call([&](ScriptCallRecord* c) { return level->SetObjectExtraRender(c); }, row.name,
                                   row.value, &report));
        EXPECT_EQ(row.report, report);
    }
    // Row 3 turned its movable tiles, column 4 its own; the corner shared by both turned twice.
    EXPECT_EQ((before[8] + 1) & 3, m.m_states[8].rotation);  // corner at (0, 2)
    // Cell 11 is 2 * 4 + 3, where the turned line and the turned column cross, and it keeps its
    // rotation.
    EXPECT_EQ(before[11], m.m_states[11].rotation);          // the fixed outlet
    // Cell 3 is the top of the turned column. The mask wraps a fourth quarter turn, from 3 back to
    // 0.
    EXPECT_EQ((before[3] + 1) & 3, m.m_states[3].rotation);  // cross at (3, 0)

    // Command words.
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("finished"));  // the normal game
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("shake"));
    EXPECT_EQ(QS_OK, level->ExecuteCommand("pause"));
    EXPECT_FALSE(m.IsActive());
    EXPECT_EQ(QS_OK, level->ExecuteCommand("resume"));
    EXPECT_TRUE(m.IsActive());
    std::string report;
    // "skip" is handled and ends the level as solved, whereas "later" in the table above was left
    // unhandled and made no report.
    EXPECT_EQ(QS_HANDLED,
              Call([&](ScriptCallRecord* c) { return level->SetObjectExtraRender(c); }, "event", "skip", &report));
    EXPECT_TRUE(m.m_bSuccess);
    EXPECT_TRUE(level->m_bFinished);
    g_pfnScriptErrorHook = nullptr;
}

TEST(TubingParameters, FinishedOnATimedBoardWithoutTilesFinishesAtOnceUnsolved)
{
    TubingWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelTubing* level = w.Level();
    level->PrepareStart();
    // The timed type is needed, since the normal game answers QS_FAIL to "finished", as the test
    // above shows.
    level->Model().SetGameType(TUBING_TYPE_TIMED);
    level->Reset();
    // Here the answer is QS_WAIT, not the QS_OK of "pause" and "resume". The level is finished as
    // soon as the call returns, with no step in between, and success stays false.
    EXPECT_EQ(QS_WAIT, level->ExecuteCommand("finished"));
    EXPECT_TRUE(level->m_bFinished);
    EXPECT_FALSE(level->Model().m_bSuccess);
    // No tile states: the board is an ordinary item for the pointer and the drawing.
    EXPECT_FALSE(level->Model().HasStates());
}
