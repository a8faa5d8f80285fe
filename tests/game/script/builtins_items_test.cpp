// Object, item-state and item-motion built-ins: one row per built-in, from a script call to its
// answer, its report and what it changed; the waits and their resumption; lists left whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DMath.h"
#include "tests/game/script/ItemWorld.h"

namespace {

// Runs "BEFORE var r = CALL; NOTE(r);" in the scene's script: "1;" is done with the value 1, ""
// failed, "wait" suspended.
struct Row {
    // Statements run ahead of the call in the same function. What they report is collected
    // together with the call's own report.
    const char* before;
    const char* call;
    const char* trace;
    // Compared whole with the collected reports, so a row with no text here also proves that
    // nothing was reported.
    const char* report;
    // Looks at the world after the call, also after a failed or suspended one; null when the
    // answer and the report say enough.
    std::function<void(ItemWorld&)> check;
    // Selects note instead of noteInt for the answer, since the two take different types.
    bool text = false;   // the answer is a text
};

void RunRows(const std::vector<Row>& rows, const std::function<void(ItemWorld&)>& setup = nullptr)
{
    // A row gets a world of its own, so flags, fades, commands and scores left by one row cannot
    // reach the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // For the call setItemsHide("a") the body reads: function f() { var r = setItemsHide("a");
        // noteInt(r); }. The answer is noted after the call, so a call that fails or suspends
        // leaves no trace of it.
        std::string body = std::string("function f() { ") + row.before + " var r = " + row.call + "; " +
                           (row.text ? "note(r); }" : "noteInt(r); }");
        ItemWorld s(body);
        if (setup)
            setup(s);
        // Without a loaded script the call below would fail for the wrong reason, and rows that
        // expect a failure would pass.
        ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
        QSTATUS status = s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0);
        // A suspended function has noted nothing yet, so the word "wait" stands in for its trace
        // and keeps it apart from a failure, whose trace is empty.
        std::string trace = status == BRIXSCRIPT_WAIT ? "wait" : s.w.TakeTrace();
        EXPECT_EQ(row.trace, trace);
        // Ties the trace to the status in both directions: an empty trace must come with a
        // failure, and a failure must leave the trace empty. Even an empty text answer notes ";",
        // so a done call is never mistaken for a failed one.
        EXPECT_EQ(trace.empty(), QFailed(status) && status != BRIXSCRIPT_WAIT);
        EXPECT_EQ(row.report, s.reports.Take());
        if (row.check)
            row.check(s);
    }
}

uint32_t Flags(ItemWorld& s, int object, int index)
{
    return s.Item(object, index)->m_nFlags;
}

// Handles of the item's clicked list still bound to a command.
uint32_t ClickedCount(ItemWorld& s, int index)
{
    // The item's list may be null when no wait or click function has been set on it; the loop then
    // does not run and the count is 0.
    CCommandList* list = s.Scene()->m_ppElementClicked[index];
    uint32_t n = 0;
    // A handle keeps its place in the list after its command is gone, so GetCount alone would be
    // too high; a magic of 0 marks the unbound ones.
    for (uint32_t i = 0; list && i < list->GetCount(); i++)
        n += list->GetHandle(i)->nMagic != 0;
    return n;
}

}  // namespace

TEST(ItemBuiltins, VisibilityAndFades)
{
    // The helpers return a check that runs later inside RunRows, so they capture their arguments
    // by value; references would dangle by then.
    auto hidden = [](std::vector<int> items, float alpha) {
        return [items, alpha](ItemWorld& s) {
            for (int i : items) {
                EXPECT_TRUE(Flags(s, 0, i) & ELEMENT_HIDDEN) << i;
                EXPECT_EQ(alpha, s.Item(0, i)->m_fAlpha) << i;
            }
        };
    };
    // Showing must restore both halves of the state: the hidden flag cleared and the alpha back at
    // exactly 1.
    auto shown = [](int i) {
        return [i](ItemWorld& s) {
            EXPECT_FALSE(Flags(s, 0, i) & ELEMENT_HIDDEN);
            EXPECT_EQ(1.0f, s.Item(0, i)->m_fAlpha);
        };
    };
    // Expects the fade handle on item i to be set just when fades is not 0, and compares the fade
    // count of the whole manager and the number of live commands. So fading(0, 1, 0) means one
    // running fade on item a that no script waits for.
    auto fading = [](int i, uint32_t fades, uint32_t commands) {
        return [=](ItemWorld& s) {
            EXPECT_EQ(fades != 0, s.Item(0, i)->m_hFade != 0);
            EXPECT_EQ((int32_t)fades, s.fades.GetFadeCount());
            EXPECT_EQ(commands, s.LiveCommands());
        };
    };
    // The names with a leading underscore suspend the script when there is something to wait for.
    // An unknown or empty name is reported yet leaves nothing to wait for, so the call is done
    // with 1. An item of another object makes the waiting form fail, but the fade already begun on
    // "a" stays, with no command left over. Times that are negative or not a number, and an
    // infinite score value, are refused.
    RunRows({
        {"", "setItemsHide(\"a, b\")", "1;", "", hidden({0, 1}, 0.0f)},
        {"setItemsHide(\"a\");", "setItemsShow(\"a,zz\")", "1;", "unrecognized element \"zz\"", shown(0)},
        {"setItemsHide(\"a\");", "setItemsInvert(\"a, b\")", "1;", "",
         [](ItemWorld& s) {
             // Only "a" was hidden before, so the inversion has to go both ways within one list:
             // "a" appears and "b" disappears.
             EXPECT_FALSE(Flags(s, 0, 0) & ELEMENT_HIDDEN);
             EXPECT_TRUE(Flags(s, 0, 1) & ELEMENT_HIDDEN);
         }},
        // A blank before a comma stays part of the name; one after it is skipped.
        {"", "setItemsHide(\"a ,b,  c\")", "1;", "unrecognized element \"a \"", hidden({1, 2}, 0.0f)},
        {"", "setItemsShow(\"@other@x, @OBJ002@y, @OBJ000@x\")", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(1.0f, s.Item(1, 1)->m_fAlpha); }},
        {"", "setItemsFade(\"a\", \"none\", 1.0)", "", "invalid item fade none", fading(0, 0, 0)},
        {"", "setItemsFade(\"a\", \"fade_hide\", 1.0)", "1;", "", fading(0, 1, 0)},
        {"", "setItemsFade(\"a\", \"fade_hide\", -1.0)", "", "invalid time", fading(0, 0, 0)},
        {"var zero = 0.0;", "setItemsFade(\"a\", \"fade_hide\", zero / zero)", "", "invalid time", fading(0, 0, 0)},
        {"var zero = 0.0;", "setItemTextScore(\"a\", \"add_score\", \"none\", 1.0 / zero, 0.0)", "", "invalid value",
         nullptr},
        {"", "_setItemsFade(\"a\", \"fade_hide\", 0.0)", "",
         "invalid time fade, use setItemsShow or setItemsHide instead", fading(0, 0, 0)},
        {"setItemsHide(\"a\");", "_setItemsFade(\"a\", \"force_show\", 1.0)", "1;", "", shown(0)},
        {"", "_setItemsFade(\"a, b\", \"fade_hide\", 1.0)", "wait", "",
         [](ItemWorld& s) {
             // Two items give two fades but share one command: the script resumes once for the
             // whole list, not once for each item.
             EXPECT_EQ(2u, s.Item(0, 0)->m_nMode);
             EXPECT_EQ(2, s.fades.GetFadeCount());
             EXPECT_EQ(1u, s.LiveCommands());
         }},
        {"", "_setItemsHide(\"a, @other@x\")", "", "invalid out of object item x", fading(0, 1, 0)},
        {"", "_setItemsHide(\"\")", "1;", "unrecognized element \"\"", fading(0, 0, 0)},
        {"", "_setItemsShow(\"zz\")", "1;", "unrecognized element \"zz\"", fading(0, 0, 0)},
        {"setItemsHide(\"a\");", "_setItemsShow(\"a\")", "wait", "", fading(0, 1, 1)},
    });
}

// Flags are mostly compared for equality instead of being tested bit by bit, so a row also fails
// when a built-in sets or leaves a mark it should not.
TEST(ItemBuiltins, InteractionMarksAndQueries)
{
    // Becoming clickable replaces the draggable mark but must leave these two alone, as they tell
    // whether the item is seen and locked, not how it is used.
    const uint32_t kept = ELEMENT_HIDDEN | ELEMENT_LOCKED;
    // A list is worked through item by item: a foreign item makes onItemsClickFunction fail, yet
    // the handle already put on "a" remains. For the counts the scene has five items, so with "b"
    // and "c" consumed the unconsumed ones number 3. The operator "and" answers 1 when all the
    // listed items fit, and 0 for a list in which no item is found.
    RunRows({
        {"setItemsDraggable(\"a\", \"fade_velocity\", 0.0); setItemsHide(\"a\"); setItemsLocked(\"a\");",
         "setItemsClickable(\"a\", \"fade_hide\")", "1;", "",
         [&](ItemWorld& s) {
             // The equality holds only if the draggable mark set by the first statement is gone.
             EXPECT_EQ(ELEMENT_CLICKABLE | kept, Flags(s, 0, 0));
             EXPECT_EQ(2u, s.Item(0, 0)->m_nMode);
         }},
        {"", "_waitItemClicked(\"b\", \"\")", "wait", "", [](ItemWorld& s) { EXPECT_EQ(1u, ClickedCount(s, 1)); }},
        {"", "_waitItemClicked(\"@other@x\", \"\")", "", "Item must be contained in the current object",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.LiveCommands()); }},
        {"", "onItemsClickFunction(\"a, @other@y\", \"g\")", "",
         "Item list must contains only items contained in the current object",
         [](ItemWorld& s) { EXPECT_EQ(1u, ClickedCount(s, 0)); }},
        {"onItemsClickFunction(\"a, b\", \"h\");", "onItemsClickFunction(\"a, b\", \"g\")", "1;", "",
         [](ItemWorld& s) {
             // Two would mean that the click still runs "h" besides "g".
             EXPECT_EQ(1u, ClickedCount(s, 0));   // the earlier function's handle replaced
             EXPECT_EQ(1u, ClickedCount(s, 1));
         }},
        {"onItemsClickFunction(\"a\", \"g\");", "onItemsClickNull(\"a\")", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(0u, ClickedCount(s, 0)); }},
        {"", "setItemsClickableAndLoad(\"a\", \"nowhere\")", "", "unrecognized loadable object nowhere", nullptr},
        {"", "setItemsConsumed(\"a, b\")", "1;", "", [](ItemWorld& s) { EXPECT_TRUE(Flags(s, 0, 1) & ELEMENT_CONSUMED); }},
        {"setItemsLocked(\"a\");", "setItemsUnlocked(\"a\")", "1;", "",
         [](ItemWorld& s) { EXPECT_FALSE(Flags(s, 0, 0) & ELEMENT_LOCKED); }},
        {"", "setItemsRotable(\"c\", \"\")", "1;", "", [](ItemWorld& s) { EXPECT_EQ(ELEMENT_ROTABLE, Flags(s, 0, 2)); }},
        {"", "setItemsHintable(\"a\", 1)", "1;", "", [](ItemWorld& s) { EXPECT_EQ(ELEMENT_HINTABLE, Flags(s, 0, 0)); }},
        {"", "setItemsRollOverable(\"a\", 0)", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(ELEMENT_NO_ROLLOVER, Flags(s, 0, 0)); }},
        {"", "setItemsHintable(\"@other@x\", 1)", "", "Item list must contains only items contained in the current object",
         nullptr},
        {"setItemsHide(\"a, b\"); setItemsConsumed(\"b, c\");", "getItemsCount(\"*\", \"hidden, unconsumed\", \"count\")",
         "2;", "", nullptr},
        {"setItemsConsumed(\"b, c\");", "getItemsCount(\"*\", \"unconsumed\", \"count\")", "3;", "", nullptr},
        {"setItemsConsumed(\"a, b\");", "getItemsCount(\"a, b\", \"consumed\", \"and\")", "1;", "", nullptr},
        {"", "getItemsCount(\"\", \"none\", \"and\")", "0;", "unrecognized element \"\"", nullptr},
        {"", "getItemsCount(\"*\", \"bogus\", \"count\")", "", "unrecognize restriction bogus", nullptr},
        {"", "getItemsCount(\"*\", \"none\", \"xor\")", "", "unrecognize operator xor", nullptr},
        {"", "getItemsCount(\"a, @other@x\", \"none\", \"count\")", "",
         "Item list must contains only items contained in the current object", nullptr},
        {"", "setItemGroup(\"a\", \"b, c\")", "1;", "",
         [](ItemWorld& s) {
             // The group holds "b" and "c", and the members are flagged as well; index 2 is "c".
             // That flag is what lets the next grouping row refuse "c", and there "d" ends with no
             // group at all, not with "e" alone.
             EXPECT_EQ(2u, s.Item(0, 0)->m_nGroupCount);
             EXPECT_EQ(1, s.Item(0, 2)->m_bGroupFlag);
         }},
        {"setItemGroup(\"a\", \"b, c\");", "setItemGroup(\"d\", \"c, e\")", "1;", "item already grouped c",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.Item(0, 3)->m_nGroupCount); }},
        {"", "getItemParameters(\"a\", \"get_drag_x_pos_with_base=4\")", "",
         "get_drag_x_pos_with_base must specifies an item with fade_velocity_looped_(randomized)_x parameter", nullptr},
        {"setItemsDraggable(\"a\", \"fade_velocity_looped_x\", 0.25);",
         "getItemParameters(\"a\", \"get_drag_x_pos_with_base=0\")", "", "invalid base 0", nullptr},
        {"", "getItemParameters(\"a\", \"other\")", "0;", "", nullptr},
        {"", "setItemParameters(\"a\", \"anything\")", "1;", "", nullptr},
        {"", "setItemDraggable(\"a\", \"fade_velocity\", \"b\", \"b\")", "",
         "Rendered item and dragged item must't be same item", nullptr},
        {"", "setItemDraggable(\"a\", \"fade_velocity\", \"a\", \"b\")", "1;", "",
         [](ItemWorld& s) {
             // The third argument names the item itself, which is stored as -1, and the fourth is
             // "b", stored as its index 1.
             EXPECT_EQ(-1, s.Item(0, 0)->m_nDragPartner);
             EXPECT_EQ(1, s.Item(0, 0)->m_nDrawInstead);
             EXPECT_EQ(ELEMENT_DRAGGABLE, Flags(s, 0, 0));
         }},
        {"", "setItemsClickSound(\"a\", \"bell\")", "1;", "", nullptr},
        {"setItemsClickable(\"a\", \"\");",
         "setItemDroppable(\"a\", \"b, @other@x, nowhere\", \"consume_src_on_and\", \"\", \"\")", "1;",
         "unrecognized element \"nowhere\"",
         [](ItemWorld& s) {
             // The clickable mark from the first statement is replaced by the two drag-drop marks.
             EXPECT_EQ(ELEMENT_DRAGGABLE | ELEMENT_DROPPABLE, Flags(s, 0, 0));
             // The item's handle is 1 while its rule is read at index 0, so the two differ by one.
             EXPECT_EQ(1u, s.Item(0, 0)->m_hDropTarget);
             // Both places are marked, the one in the scene and the one in the other object.
             EXPECT_EQ(ELEMENT_DROP_TARGET, Flags(s, 0, 1));
             EXPECT_EQ(ELEMENT_DROP_TARGET, Flags(s, 1, 0));
             // The lines below read through the pointer, so a missing rule has to stop the check
             // here.
             ASSERT_NE(nullptr, s.drops.GetRule(0));
             // Three places were listed, but "nowhere" is unknown: it is reported and skipped, and
             // the rule keeps "b" and the other object's "x".
             EXPECT_EQ(2u, s.drops.GetRule(0)->nPlaceCount);
             EXPECT_EQ(2u, s.drops.GetRule(0)->nItemsToConsume);
         }},
        // Nothing changes for an unknown item or consumption word.
        {"setItemsClickable(\"a\", \"\");", "setItemDroppable(\"a\", \"b\", \"bogus\", \"\", \"\")", "", "",
         [](ItemWorld& s) {
             // The bad word has to be noticed before anything is written: "a" is still clickable
             // and not draggable, "b" is no drop target, and no rule was stored.
             EXPECT_EQ(ELEMENT_CLICKABLE, Flags(s, 0, 0));
             EXPECT_EQ(0u, Flags(s, 0, 1));
             EXPECT_EQ(0u, s.drops.GetRuleCount());
         }},
        {"", "setItemDroppable(\"zz\", \"b\", \"none\", \"\", \"\")", "", "",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.drops.GetRuleCount()); }},
    });
}

TEST(ItemBuiltins, MotionAnimationAndTexts)
{
    // With "none" the current entry changes at once; with an ease a move starts and the entry
    // waits for its end. The waiting forms are done with 1 when nothing was started. The two score
    // rows agree on a score of -1 at the start: adding 10 gives 9, and multiplying by 2.9 gives
    // -2, the fraction dropped.
    RunRows({
        {"", "setItemsPosition(\"a, b\", \"up\", \"none\", 0.0)", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(1, s.Item(0, 1)->m_nCurrentPosition); }},
        {"", "setItemsPosition(\"a\", \"nowhere\", \"none\", 0.0)", "", "invalid position name nowhere on a", nullptr},
        {"", "setItemsPosition(\"a\", \"up\", \"bogus\", 1.0)", "", "invalid position type bogus", nullptr},
        {"", "setItemsPosition(\"@other@x\", \"up\", \"none\", 0.0)", "", "invalid out of object item x", nullptr},
        {"", "setItemsScale(\"a\", \"big\", \"none\", 0.0)", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(1, s.Item(0, 0)->m_nCurrentScale); }},
        {"", "setItemsScale(\"a\", \"huge\", \"none\", 0.0)", "", "invalid scale name huge on a", nullptr},
        {"", "setItemsPosition(\"a, b\", \"up\", \"linear\", 1.0)", "1;", "",
         [](ItemWorld& s) {
             // One move for each listed item, while the current entry is still 0: it changes when
             // the move ends, not when it starts.
             EXPECT_EQ(2, s.positions.GetLiveCount());
             EXPECT_NE(0u, s.Item(0, 1)->m_hPositionMove);
             EXPECT_EQ(0, s.Item(0, 1)->m_nCurrentPosition);
         }},
        {"", "setItemsScale(\"a\", \"big\", \"inQuad\", 1.0)", "1;", "",
         [](ItemWorld& s) {
             EXPECT_EQ(1, s.scales.GetLiveCount());
             EXPECT_NE(0u, s.Item(0, 0)->m_hScale);
         }},
        {"", "setObjectsPosition(\"this, other\", \"up\", \"linear\", 1.0)", "1;", "",
         [](ItemWorld& s) {
             // "this" stands for the calling object, so the scene and the other object each get a
             // move, kept on the object and not on its items.
             EXPECT_EQ(2, s.positions.GetLiveCount());
             EXPECT_NE(0u, s.w.Object(1)->m_hPositionMove);
         }},
        {"", "_setItemsPosition(\"a\", \"up\", \"none\", 0.0)", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.LiveCommands()); }},
        {"", "_setItemsScale(\"\", \"big\", \"linear\", 1.0)", "1;", "unrecognized element \"\"",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.LiveCommands()); }},
        {"", "setItemsCommand(\"a\", \"pause\", \"position, scale\")", "1;", "",
         [](ItemWorld& s) {
             // In spite of the names, these fields are 1 after a pause and 0 again after a resume.
             // Rotation was not in the list and stays untouched.
             EXPECT_EQ(1, s.Item(0, 0)->m_bPositionMoving);
             EXPECT_EQ(1, s.Item(0, 0)->m_bScaling);
             EXPECT_EQ(0, s.Item(0, 0)->m_bRotating);
         }},
        {"setItemsCommand(\"a\", \"pause\", \"position\");", "setItemsCommand(\"a\", \"resume\", \"position\")", "1;",
         "", [](ItemWorld& s) { EXPECT_EQ(0, s.Item(0, 0)->m_bPositionMoving); }},
        {"setItemsPosition(\"a\", \"up\", \"none\", 0.0);", "isItemsPosition(\"a\", \"up\")", "1;", "", nullptr},
        {"", "isItemsPosition(\"a, b\", \"up\")", "0;", "", nullptr},
        {"", "setItemsRotation(\"a\", \"x\", \"none\", 0.0)", "", "", nullptr},
        {"", "_waitItemScale(\"a\", \"big\")", "", "", nullptr},
        {"", "_waitItemPosition(\"a\", \"up\")", "1;", "", nullptr},
        {"", "_waitItemAnimation(\"a\", \"pulse\")", "1;", "", nullptr},
        {"", "setItemsAnimation(\"a\", \"bogus\", \"\")", "", "invalid animation name bogus on a", nullptr},
        {"", "setItemsAnimation(\"a\", \"pulse\", \"invert, pause\")", "1;", "",
         [](ItemWorld& s) {
             // The options act together with the choice of the animation: "pulse" is the item's
             // entry 0, and it is selected although it is paused.
             EXPECT_EQ(1, s.Item(0, 0)->m_bAnimInverted);
             EXPECT_EQ(1, s.Item(0, 0)->m_bAnimPaused);
             EXPECT_EQ(0, s.Item(0, 0)->m_nCurrentAnimation);
         }},
        // Without a score font the score changes but its text cannot be drawn: the call fails.
        {"", "setItemTextScore(\"a\", \"add_score\", \"linear\", 10.0, 0.0)", "", "",
         [](ItemWorld& s) { EXPECT_EQ(9, s.Item(0, 0)->m_nScore); }},
        {"", "setItemTextScore(\"a\", \"mul_score\", \"none\", 2.9, 0.0)",
         "", "", [](ItemWorld& s) { EXPECT_EQ(-2, s.Item(0, 0)->m_nScore); }},
        {"", "setItemTextScore(\"a\", \"add_score\", \"wobbly\", 1.0, 0.0)", "", "invalid ease type wobbly", nullptr},
        {"", "setItemsTextColor(\"a\", \"0xFF112233\")", "1;", "",
         [](ItemWorld& s) {
             // The colour is kept apart from the flag that puts it to use, so "default" in the
             // next row has just the flag to clear.
             EXPECT_EQ(0xFF112233u, s.Item(0, 0)->m_nTextColor);
             EXPECT_EQ(1, s.Item(0, 0)->m_bTextColor);
         }},
        {"setItemsTextColor(\"a\", \"0xFF112233\");", "setItemsTextColor(\"a\", \"default\")", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(0, s.Item(0, 0)->m_bTextColor); }},
        {"", "setItemsText(\"a\", \"\")", "1;", "", [](ItemWorld& s) { EXPECT_EQ(-1, s.Item(0, 0)->m_nTextIndex); }},
        {"", "setItemsText(\"a\", \"nope\")", "", "unrecognize popup name nope", nullptr},
        {"", "addParticulesOnItems(\"a\", \"add_particule_star\", \"size=2, quarter=3\")", "1;", "", nullptr},
        {"", "onItemsClickParticules(\"a\", \"x\", \"y\")", "1;", "", nullptr},
        {"", "setMouseConfig(\"lock\")", "1;", "", [](ItemWorld& s) { EXPECT_EQ(1, s.Scene()->m_nMouseConfig); }},
        {"", "setMouseConfig(\"loose\")", "", "unrecognized configuration loose", nullptr},
    });
}

TEST(ObjectBuiltins, ObjectsSceneAndEvents)
{
    // Scripts count chapters from 1 and the pending index counts from 0, so chapter 1 is stored as
    // 0; chapter 0 ends at index 0 too. With one chapter, 2 lies outside the half-open range in
    // the report. A pending index of -1 means that no load was asked for. "pause" works on an
    // object without a script, but "restart" needs a loaded one, and the whole command fails
    // without it.
    RunRows({
        {"", "setObjectsHide(\"zz, other\")", "1;", "unrecognized object \"zz\"",
         [](ItemWorld& s) { EXPECT_EQ(0, s.w.Object(1)->m_bShown); }},
        {"", "setObjectsHideAndLock(\"this, other\")", "1;", "",
         [](ItemWorld& s) {
             // The call does both things to both objects; one half is read on the caller and the
             // other half on the second object.
             EXPECT_EQ(0, s.Scene()->m_bShown);
             EXPECT_EQ(1, s.w.Object(1)->m_bLocked);
         }},
        {"setObjectsLock(\"other\");", "setObjectsShowAndUnlock(\"other\")", "1;", "",
         [](ItemWorld& s) { EXPECT_EQ(0, s.w.Object(1)->m_bLocked); }},
        {"", "getGlobalInfos(\"this_object\", \"name\")", "scene;", "", nullptr, true},
        {"", "getGlobalInfos(\"chapter\", \"count\")", "1;", "", nullptr},
        {"", "getGlobalInfos(\"current_popup\", \"name\")", ";", "", nullptr, true},
        {"", "getGlobalInfos(\"weather\", \"name\")", "", "invalid parameters", nullptr},
        {"", "setGlobalInfos(\"anything\", \"x\")", "1;", "", nullptr},
        {"", "_onChapterLoad(2)", "", "invalid chapter index [1..2[",
         [](ItemWorld& s) { EXPECT_EQ(-1, s.w.objects->m_nPendingChapter); }},
        {"", "_onChapterLoad(1)", "wait", "", [](ItemWorld& s) { EXPECT_EQ(0, s.w.objects->m_nPendingChapter); }},
        {"", "_onChapterLoad(0)", "wait", "", [](ItemWorld& s) { EXPECT_EQ(0, s.w.objects->m_nPendingChapter); }},
        {"", "onObjectLoad(\"this\")", "", "can't load object on itself scene",
         [](ItemWorld& s) { EXPECT_EQ(-1, s.w.objects->m_nPendingObject); }},
        {"", "onObjectLoad(\"other, this\")", "1;", "", [](ItemWorld& s) { EXPECT_EQ(1, s.w.objects->m_nPendingObject); }},
        {"", "onObjectCommand(\"nobody\", \"restart\")", "", "unrecognized object nobody", nullptr},
        {"", "onObjectCommand(\"other\", \"pause, restart\")", "",
         "the specified object have no script loaded (cf setScriptDependencies) other", nullptr},
        {"", "onObjectCommand(\"other\", \"pause\")", "1;", "", nullptr},
        {"", "getObjectLong(\"other\", \"v\")", "",
         "the specified object have no script loaded (cf setScriptDependencies) other", nullptr},
        {"", "setObjectParameters(\"a\", \"b\")", "", "", nullptr},
        {"", "setObjectExtraRender(\"a\", \"b\")", "0;", "", nullptr},
        {"", "_waitForEvent(\"clicked\")", "wait", "",
         [](ItemWorld& s) { EXPECT_EQ(1u, s.Scene()->m_pClickedList->GetCount()); }},
        {"", "_waitForEvent(\"shaken\")", "", "invalid event name shaken",
         [](ItemWorld& s) { EXPECT_EQ(0u, s.LiveCommands()); }},
        {"", "_waitForEvent(\"finished\")", "wait", "", nullptr},
    });
    // Only levels other than the exploration scene finish.
    RunRows({{"", "_waitForEvent(\"finished\")", "", "command not allowed in this type of object finished", nullptr}},
            [](ItemWorld& s) { s.Scene()->m_nKind = OBJECT_KIND_MENU; });
}

// Both objects run the same text, so each has its own exported v and t. The functions run in
// object 0 and name "other", so 7 and "yes" are written to and read from object 1.
TEST(ObjectBuiltins, ScriptVariablesOfOtherObjects)
{
    ItemWorld s("export var v = 3; export var t = \"x\";\n"
                "function f() { setObjectLong(\"other\", \"v\", 7); noteInt(getObjectLong(\"other\", \"v\"));"
                " setObjectString(\"other\", \"t\", \"yes\"); note(getObjectString(\"other\", \"t\")); }\n"
                "function g() { getObjectLong(\"other\", \"missing\"); }\n"
                "function h() { noteInt(onObjectCommand(\"other\", \"pause, restart\")); }\n");
    ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
    // Object 1 needs a loaded script of its own; without one the access fails with the report
    // about setScriptDependencies instead.
    ASSERT_EQ(QS_OK, s.w.LoadObjectScript(1, "o.script"));
    EXPECT_EQ(QS_OK, s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("7;yes;", s.w.TakeTrace());
    // An unknown variable ends the calling function with a failure; no default value is handed
    // back.
    EXPECT_TRUE(QFailed(s.Scene()->CallScriptFunction("g", 0, false, nullptr, 0)));
    EXPECT_EQ("the specified variable missing was not found (not local, or not export, or bad type) other",
              s.reports.Take());
    // A loaded script can be restarted from another object.
    EXPECT_EQ(QS_OK, s.Scene()->CallScriptFunction("h", 0, false, nullptr, 0));
    // The same command fails in the rows above, where object 1 has no script. Here it has one, and
    // the world also holds the text under the name that a restart loads.
    EXPECT_EQ("1;", s.w.TakeTrace());
}

TEST(ItemBuiltins, MovesAndScalesEaseTheItemsToTheirNamedEntries)
{
    ItemWorld s("function f() { setItemsPosition(\"b\", \"up\", \"linear\", 1.0); "
                "setItemsScale(\"b\", \"big\", \"linear\", 1.0); setObjectsPosition(\"this\", \"up\", \"linear\", 1.0); }\n"
                "function back() { setItemsPosition(\"b\", \"default\", \"linear\", 1.0); }\n");
    // With a fixed step of one tick, the number of updates alone decides how far a move has come.
    s.w.ctx->m_dFrameStep = 1.0;
    ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
    ASSERT_EQ(QS_OK, s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0));
    SElementInfo* b = s.Item(0, 1);
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            s.positions.Update();
            s.scales.Update();
        }
    };
    // Half way: offsets of half the distance between the entries.
    frames(14);
    // The entries of "b" are y 0 and y -50, its scales 1 and 2, and the x positions of the scene 0
    // and 30. Half of each distance is -25, 0.5 and 15. The scale is an offset as well, added to
    // the entry and not multiplied with it.
    EXPECT_NEAR(-25.0f, b->m_vPositionMove.y, 0.01f);
    EXPECT_NEAR(0.5f, b->m_fScale, 0.01f);
    EXPECT_NEAR(15.0f, s.Scene()->m_vPositionMove.x, 0.01f);
    // At the end the current entries change and the offsets return to zero.
    frames(20);
    // The change of entry and the return of the offset belong together: just before the end "b"
    // stands at 0 with an offset near -50, afterwards at -50 with an offset of 0, so it does not
    // jump.
    EXPECT_EQ(1, b->m_nCurrentPosition);
    EXPECT_EQ(1, b->m_nCurrentScale);
    EXPECT_EQ(1, s.Scene()->m_nCurrentPosition);
    EXPECT_EQ(0.0f, b->m_vPositionMove.y);
    EXPECT_EQ(0.0f, b->m_fScale);
    // A handle left behind would name a move that has ended.
    EXPECT_EQ(0u, b->m_hPositionMove);
    EXPECT_EQ(0, s.positions.GetLiveCount() + s.scales.GetLiveCount());
    // Back to "default", the stored entry 0: the offset runs from 0 towards +50.
    ASSERT_EQ(QS_OK, s.Scene()->CallScriptFunction("back", 0, false, nullptr, 0));
    frames(14);
    // The current entry is still "up" at -50, so an offset of 25 puts "b" at -25, half way home.
    EXPECT_NEAR(25.0f, b->m_vPositionMove.y, 0.01f);
}

TEST(ItemBuiltins, ParticlesStartWhereTheItemIsDrawn)
{
    ItemWorld s("function f() { addParticulesOnItems(\"a, b\", \"add_particule_star\", \"size=2, quarter=3\"); }\n");
    // ItemWorld brings no particle manager, so the test makes one and hands it to the world
    // itself.
    CParticules particles(s.w.ctx);
    particles.SetKindFlags(GAME_PARTICULE_KINDS);
    s.w.world->m_pParticules = &particles;
    // The scene drawn at twice its size, moved by (10, 20).
    C3DMatrix& view = s.w.world->GetSharedInfos()->m_matScene;
    MatrixIdentity(&view);
    // Elements 0 and 5 scale x and y, and elements 12 and 13 move them.
    view.m[0] = view.m[5] = 2.0f;
    view.m[12] = 10.0f;
    view.m[13] = 20.0f;
    // "a" is given a place in its world matrix; "b" is left alone as a second case.
    s.Item(0, 0)->m_mWorld.m[12] = 100.0f;
    s.Item(0, 0)->m_mWorld.m[13] = 50.0f;
    ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
    EXPECT_EQ(QS_OK, s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0));
    // The list hands out its entries as integers that hold the pointers. The checks below rely on
    // their order, "a" before "b".
    std::vector<CParticule*> added;
    for (uintptr_t v = particles.GetList()->GetFirst(); v; v = particles.GetList()->GetNext())
        added.push_back((CParticule*)v);
    ASSERT_EQ(2u, added.size());
    // The item's place goes through the scene matrix: 100 * 2 + 10 = 210, and 50 * 2 + 20 = 120.
    // Leaving out the matrix would give 100 and 50.
    EXPECT_EQ(210.0f, added[0]->GetPosition().x);
    EXPECT_EQ(120.0f, added[0]->GetPosition().y);
    EXPECT_EQ(10.0f, added[1]->GetPosition().x);   // b at the origin
    EXPECT_EQ(10u, added[0]->GetSprite());
    // The manager is destroyed before the world, as it was declared later, and ItemWorld does not
    // clear this pointer, so it is taken back here.
    s.w.world->m_pParticules = nullptr;
    particles.Release();
}

TEST(ItemBuiltins, ListsAreWalkedOnACopy)
{
    // The walk of a list that fails half-way leaves the script's text as it was.
    ItemWorld s("var g_list = \"a,b, @other@x,c\";\n"
                "function f() { _setItemsHide(g_list); }\n"
                "function h() { note(g_list); setItemsHide(g_list); note(g_list); }\n");
    ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
    // The walk passes "a" and "b" and then fails at the other object's "x", in the middle of the
    // text.
    EXPECT_TRUE(QFailed(s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0)));
    EXPECT_EQ(QS_OK, s.Scene()->CallScriptFunction("h", 0, false, nullptr, 0));
    // setItemsHide accepts the foreign item and walks to the end. Both notes must show the full
    // text with its uneven blanks; a walk that cut the names apart in place would leave a
    // shortened one.
    EXPECT_EQ("a,b, @other@x,c;a,b, @other@x,c;", s.w.TakeTrace());
    // One report in all, from f; the two walks differ in whether they allow an item of another
    // object.
    EXPECT_EQ("invalid out of object item x", s.reports.Take());
}

TEST(ItemBuiltins, WaitsResumeAfterTheirEventAndAnswerDoneAsLastStatement)
{
    // Plays the part of the game by firing the list that the wait has put its command in. The
    // assertion leaves just this lambda, but it still marks the test as failed.
    auto burn = [](CCommandList* list) {
        ASSERT_NE(nullptr, list);
        list->BurnCommands(COMMAND_EVENT_ITEM, 0, 0, -1);
    };
    const struct {
        const char* call;
        // For the timed waits, 15 frames of one tick stand for their half second.
        int frames;   // frames of one tick before the event, or until the wait ends by itself
        // Null for the waits that end by themselves, through a fade, a move, a scaling or a timer.
        std::function<void(ItemWorld&)> event;
    } waits[] = {
        {"_setItemsFade(\"a, b\", \"fade_hide\", 0.5)", 15, nullptr},
        {"_setItemsHide(\"a\")", 15, nullptr},   // the default fade time: half a second
        {"_setItemsInvert(\"a\")", 15, nullptr},
        {"_waitSeconds(0.5)", 15, nullptr},
        {"_setItemsPosition(\"a, b\", \"up\", \"linear\", 0.5)", 15, nullptr},
        {"_setItemsScale(\"a\", \"big\", \"outQuad\", 0.5)", 15, nullptr},
        {"_setObjectsPosition(\"this\", \"up\", \"linear\", 0.5)", 15, nullptr},
        {"_waitItemClicked(\"b\", \"\")", 3, [&](ItemWorld& s) { burn(s.Scene()->m_ppElementClicked[1]); }},
        {"_waitForEvent(\"clicked\")", 3, [&](ItemWorld& s) { burn(s.Scene()->m_pClickedList); }},
        {"_waitForEvent(\"turned\")", 3, [&](ItemWorld& s) { burn(s.Scene()->m_pTurnedList); }},
        {"_waitItemTurned(\"c\", \"\")", 3, [&](ItemWorld& s) { burn(s.Scene()->m_pTurnedList); }},
        {"_onObjectLoad(\"other\")", 3, [&](ItemWorld& s) { burn(s.Scene()->m_pLoadedList); }},
        // A drop fires the drag-drop manager's list with event 0.
        {"_setItemDroppable(\"a\", \"b, @other@x\", \"consume_src\", \"\", \"\")", 3,
         [&](ItemWorld& s) { s.drops.GetCommands()->BurnCommands(COMMAND_EVENT_DONE, 0, 0, 0); }},
    };
    for (const auto& wait : waits) {
        SCOPED_TRACE(wait.call);
        // The same call appears twice: in f with a statement after it, which shows when the script
        // goes on, and in g as the last statement.
        const std::string body =
            std::string("function f() { ") + wait.call + "; note(\"after\"); }\nfunction g() { " + wait.call + "; }\n";
        {
            // As the last statement the call does its work and does not wait.
            ItemWorld s(body);
            ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
            EXPECT_EQ(QS_OK, s.Scene()->CallScriptFunction("g", 0, false, nullptr, 0));
            // Neither a command nor a timer may stay behind, since no script is left to be resumed
            // by it.
            EXPECT_EQ(0u, s.LiveCommands());
            EXPECT_EQ(0u, s.w.timers->GetCount());
        }
        ItemWorld s(body);
        // Set before the call, because _setItemsHide and _setItemsInvert are given no time and use
        // this one.
        s.w.world->GetSharedInfos()->m_fDefaultFadeSeconds = 0.5f;
        s.w.ctx->m_dFrameStep = 1.0;
        ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
        // Anything but a suspension makes the frames below meaningless, so the test stops here.
        ASSERT_EQ(BRIXSCRIPT_WAIT, s.Scene()->CallScriptFunction("f", 0, false, nullptr, 0));
        auto frame = [&] {
            // The motions are advanced first and the script world last, so that a motion's end can
            // reach the script update that follows it.
            s.fades.Update();
            s.positions.Update();
            s.scales.Update();
            s.w.Frames(1, 1.0);
        };
        // One frame short of the end, so that the empty trace below catches a wait that resumes
        // too early: 14 frames for the timed ones, 2 before an event is fired.
        for (int i = 0; i < wait.frames - 1; i++)
            frame();
        EXPECT_EQ("", s.w.TakeTrace());
        if (wait.event)
            wait.event(s);
        // A manager ends its work on the update after the last tick; the event is delivered on
        // the next script update.
        for (int i = 0; i < 3; i++)
            frame();
        // A single "after;" proves that the script went on, and that it did so once, although
        // several items or lists may have taken part in the wait.
        EXPECT_EQ("after;", s.w.TakeTrace());
        // The command that held the wait has to be gone once it has resumed the script.
        EXPECT_EQ(0u, s.LiveCommands());
    }
}
