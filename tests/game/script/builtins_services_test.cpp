// Game service built-ins: one row per built-in, from a script call to its answer, its report and
// what it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/BuiltinReports.h"
#include "tests/game/support/ScriptWorld.h"

namespace {


// A world with objectives and extra texts "goal", "sub" and "other"; object 0 runs the scripts,
// object 1 is an inventory.
struct ServiceWorld {
    // Declaration order matters here: the world comes first because objectives and texts are both
    // built from w.ctx, and it is destroyed after them.
    ScriptWorld w;
    CObjectiveManager objectives;
    CTestTexts texts;
    BuiltinReports reports;

    explicit ServiceWorld(const std::string& body)
        : w({{ScriptWorld::kMainName, ""}, {"o.script", body}}, 2),
          objectives(w.ctx),
          texts(w.ctx, {"goal", "sub", "other"})
    {
        // The world only borrows these two managers, which stay owned by this struct; the
        // built-ins reach them through the world's pointers.
        w.world->m_pObjectiveManager = &objectives;
        w.world->m_pExtraTextManager = &texts;
        w.Object(1)->m_nKind = OBJECT_KIND_INVENTORY;
    }
    ~ServiceWorld()
    {
        // The destructor body runs before the members are destroyed, so the world never holds
        // pointers to managers that are already gone while it is torn down itself.
        w.world->m_pObjectiveManager = nullptr;
        w.world->m_pExtraTextManager = nullptr;
    }
};

// Gives a name of an exact length for the rows at a limit: setMusic takes 259 characters and
// refuses 260, and setNegativeClickSound refuses 256.
std::string LongName(size_t length)
{
    return std::string(length, 'm');
}

}  // namespace

TEST(ServiceBuiltins, OneRowPerBuiltin)
{
    // Each call runs as "BEFORE var r = CALL; noteInt(r);": "1;" is done, "" failed, "wait" suspended.
    struct Row {
        const char* before;
        std::string call;
        const char* trace;
        // Compared with the whole reported text, so an empty string demands that the call reported
        // nothing.
        std::string report;
        // Runs last, while the row's world is still alive, to look at the state the call left
        // behind.
        std::function<void(ServiceWorld&)> check;
    };
    // Builds a check on the running objectives in list order: ids holds the expected entry ids and
    // subs the number of sub-objectives under each. For example, ({0}, {1}) means one objective
    // with id 0 that has one sub-objective. The vectors are captured by value because the check
    // runs long after this call has returned.
    auto objectives = [](std::vector<int32_t> ids, std::vector<uint32_t> subs) {
        return [ids, subs](ServiceWorld& s) {
            std::vector<int32_t> got;
            std::vector<uint32_t> gotSubs;
            CFIFOList* list = s.objectives.GetObjectives();
            // The list keeps the walk position itself and hands out entries as integers, with 0
            // marking the end, so nothing else may walk it during this loop.
            for (uintptr_t v = list->GetFirst(); v; v = list->GetNext()) {
                ObjectiveEntry* entry = (ObjectiveEntry*)v;
                got.push_back(entry->nId);
                // An entry may have no sub-objective list at all, which counts the same as an
                // empty one.
                gotSubs.push_back(entry->plistSubs ? (uint32_t)entry->plistSubs->GetCount() : 0u);
            }
            EXPECT_EQ(ids, got);
            EXPECT_EQ(subs, gotSubs);
        };
    };
    auto timers = [](uint32_t count) { return [count](ServiceWorld& s) { EXPECT_EQ(count, s.w.timers->GetCount()); }; };
    auto nothing = [](ServiceWorld&) {};
    // Setup for rows that need a running objective. Its result is not noted, so the trace shows
    // only the call under test.
    const char* goal = "startObjective(\"goal\");";
    // Objective ids follow the order of the texts in ServiceWorld: "goal" is 0 and "other" is 2.
    // An empty name succeeds with id -1, while an unknown one fails with a report. Result and
    // report are independent: putObjectiveToTop on an objective that is not running fails
    // silently, and _waitForVideo reports a missing file yet succeeds.
    const std::vector<Row> rows = {
        {"", "startObjective(\"other\")", "1;", "", objectives({2}, {0})},
        {"", "startObjective(\"\")", "1;", "", objectives({-1}, {0})},
        {"", "startObjective(\"nope\")", "", "unrecognize popup name nope", objectives({}, {})},
        {goal, "stopObjective(\"goal\")", "1;", "", objectives({0}, {0})},
        {"", "putObjectiveToTop(\"goal\")", "", "", objectives({}, {})},
        {goal, "startSubObjective(\"goal\", \"sub\")", "1;", "", objectives({0}, {1})},
        {goal, "startSubObjective(\"goal\", \"nope\")", "", "unrecognize sub popup name nope", objectives({0}, {0})},
        {"", "stopSubObjective(\"nope\", \"sub\")", "", "unrecognize popup name nope", objectives({}, {})},
        {"", "putSubObjectiveToTop(\"goal\", \"sub\")", "", "", objectives({}, {})},
        {"", "_showCurrentObjective()", "1;", "", nothing},
        {"", "setMusic(\"music/theme.ogg\")", "1;", "", nothing},
        {"", "setMusic(\"" + LongName(259) + "\")", "1;", "", nothing},
        {"", "setMusic(\"" + LongName(260) + "\")", "", "name too long " + LongName(260), nothing},
        {"", "setNullClickSound(\"click\")", "1;", "", nothing},
        {"", "setDefaultClickSound(\"click\")", "1;", "", nothing},
        {"", "setNegativeClickSound(\"" + LongName(256) + "\")", "", "name too long " + LongName(256), nothing},
        {"", "setSurroundSound(\"wind\", \"fade_play,loop\", 1, 1.0, 2.0)", "1;", "", nothing},
        {"", "setSurroundSound(\"wind\", \"loop\", 1, -1.0, 2.0)", "", "invalid time", nothing},
        {"", "playSound(\"bell\")", "1;", "", nothing},
        {"", "setCursor(\"hand\")", "1;", "", nothing},
        {"", "onTimerFunction(\"g\", \"p\", \"single\", 1.0)", "1;", "", timers(1)},
        {"", "onTimerFunction(\"g\", \"p\", \"single\", -0.5)", "", "invalid time", timers(0)},
        {"", "_waitSeconds(0.5)", "wait", "", timers(1)},
        {"", "_waitSeconds(0.0)", "1;", "", timers(0)},
        {"", "_waitSeconds(-2.0)", "", "invalid time", timers(0)},
        {"", "setHintPopup(\"hint\")", "", "object not found", nothing},
        {"", "setMonitorParameters(\"monitor\", \"reset\", \"\")", "", "unrecognized object monitor", nothing},
        {"", "onMonitorUpdate(\"monitor\", \"\", 2.0)", "", "unrecognized object monitor", nothing},
        {"", "_onToolbarList(\"a, b\", \"\", \"\")", "", "Toolbar List object was not found", nothing},
        {"", "onAddInventoryItems(\"a\", 0)", "", "you must specify count > 0!", nothing},
        {"", "onAddInventoryItems(\"a\", 0 - 3)", "", "you must specify count > 0!", nothing},
        {"", "_onAddInventoryItems(\"a\", 1)", "", "Deprecated function in blocked mode", nothing},
        {"", "_onRemoveInventoryItems(\"a\")", "", "Deprecated function in blocked mode", nothing},
        {"", "_waitForPopupText(\"tip\")", "", "object is not loaded (cf setObjectDependencies) tip", nothing},
        {"", "_waitForPopupMessage(\"frame\", \"a\", \"b\")", "",
         "object is not loaded (cf setObjectDependencies) frame", nothing},
        {"", "_waitForToolbox(\"box\")", "", "unrecognize toolbox name box ()", nothing},
        {"", "_waitForVideo(\"*intro\", \"\")", "1;", "can't load video file *intro", nothing},
        {"", "_waitForImage(\"end\", \"\")", "", "can't load image file end", nothing},
        {"", "pushTuto(\"default\", \"tip\", \"skippable\", -1.0, \"\", \"\", \"\")", "", "invalid time", nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Each row gets a fresh world, so objectives, timers and reports cannot leak from one row
        // into the next.
        ServiceWorld s(std::string("function f() { ") + row.before + " var r = " + row.call + "; noteInt(r); }");
        // A script that does not load ends the whole test, whereas a failed EXPECT below lets the
        // remaining rows run.
        ASSERT_EQ(QS_OK, s.w.LoadObjectScript(0, "o.script"));
        QSTATUS status = s.w.Object(0)->CallScriptFunction("f", 0, false, nullptr, 0);
        // A suspended script has not reached noteInt yet, so the word "wait" stands in for its
        // trace.
        std::string trace = status == BRIXSCRIPT_WAIT ? "wait" : s.w.TakeTrace();
        EXPECT_EQ(row.trace, trace);
        // Ties the status to the trace: nothing noted must mean failure, and "1;" must mean
        // success. A suspended call has the trace "wait", so it is taken out of the failures
        // whatever QFailed says about its status.
        EXPECT_EQ(trace.empty(), QFailed(status) && status != BRIXSCRIPT_WAIT);
        EXPECT_EQ(row.report, s.reports.Take());
        row.check(s);
    }
}

