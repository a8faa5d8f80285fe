// Script manager: lifetimes of scripts, registered functions, events, calls under call tags,
// the built-in registration and dispatch, the global built-ins and the entry points.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/support/ScriptWorld.h"

namespace {

// f parks inside waitClick and then notes the value it is resumed with, so a trace of "22;" proves
// both that the event arrived and which argument it carried. g has no wait and serves as the plain
// call.
const char* const kWaiter =
    "function f() { note(\"f\"); var r = waitClick(); noteInt(r); }\n"
    "function g() { note(\"g\"); }\n";

// Object i with the waiter script, waiting in f.
void StartWaiting(ScriptWorld& w, int i)
{
    // An ASSERT in this helper returns from the helper alone, so the calling test goes on after a
    // failure here and may report further errors.
    ASSERT_EQ(QS_OK, w.LoadObjectScript(i, "waiter.script"));
    ASSERT_EQ(BRIXSCRIPT_WAIT, w.Object(i)->CallScriptFunction("f", 0x0FFFFFFF, false, nullptr, 0));
    // Taking the trace also empties it, so the caller's next TakeTrace shows just what happened
    // after the wait began.
    ASSERT_EQ("f;", w.TakeTrace());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifetimes

TEST(ScriptLifetimes, ChildrenShareTheMainContextAndGoFirst)
{
    // shared lives in the main script and is exported; each child calls it by its bare name. That
    // resolves because parent and children use one context, which the pointer comparison below
    // checks directly.
    ScriptWorld w({{ScriptWorld::kMainName, "export function shared(n) { noteInt(n); }"},
                   {"child.script", "function f() { shared(5); }"}},
                  3);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(QS_OK, w.LoadObjectScript(i, "child.script"));
    CScriptBase* main = w.scripts->GetMainScript();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(main->GetContext(), w.Object(i)->m_pScript->GetContext());
        EXPECT_EQ(i, w.Object(i)->m_pScript->m_nOwnerId);
    }
    ASSERT_EQ(QS_OK, w.Object(1)->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("5;", w.TakeTrace());
    // The main script cannot go while it has children.
    EXPECT_EQ(QS_FAIL, w.scripts->DeleteScript(main));
    // The refused delete must leave the main script in place, not half removed.
    EXPECT_EQ(main, w.scripts->GetMainScript());
    // A deleted child leaves the context to the others.
    ASSERT_EQ(QS_OK, w.scripts->DeleteScript(w.Object(0)->m_pScript));
    // The object still points at the script just deleted through the manager, so the test clears
    // that pointer by hand. The same step follows each direct DeleteScript of an object's script
    // here.
    w.Object(0)->m_pScript = nullptr;
    ASSERT_EQ(QS_OK, w.Object(2)->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("5;", w.TakeTrace());
    // Release frees the children before the main script (ASan checks it).
    w.scripts->Release();
    EXPECT_EQ(nullptr, w.scripts->GetMainScript());
    EXPECT_EQ(0u, w.scripts->GetRecordCount());
    // Release has freed the scripts these pointers named, so they are cleared before the world and
    // its objects are torn down.
    for (int i = 0; i < 3; i++)
        w.Object(i)->m_pScript = nullptr;
}

// Two objects wait in the same function, each with one event queued. Deleting the first script has
// to take out its own event and leave the other's; the distinct arguments 11 and 22 show which one
// survived.
TEST(ScriptLifetimes, DeletedScriptLosesItsQueuedEvents)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}, {"waiter.script", kWaiter}}, 2);
    StartWaiting(w, 0);
    StartWaiting(w, 1);
    w.Object(0)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 11, 0, 0);
    w.Object(1)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 22, 0, 0);
    // BurnCommands just queues the resume events. The scripts run when a frame delivers them,
    // which leaves room to delete one script in between.
    EXPECT_EQ(2u, w.scripts->GetEventCount());
    ASSERT_EQ(QS_OK, w.scripts->DeleteScript(w.Object(0)->m_pScript));
    w.Object(0)->m_pScript = nullptr;
    EXPECT_EQ(1u, w.scripts->GetEventCount());
    w.Frames(1);
    EXPECT_EQ("22;", w.TakeTrace());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
}

// deleteSelf is called while the script's own code is running, so the deletion has to wait until
// the call has unwound: "b" and "c" are noted after it. Freeing the script at once would pull the
// running frames from under the call.
TEST(ScriptLifetimes, ScriptDeletingItselfFromABuiltin)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"self.script", "function f() { note(\"a\"); deleteSelf(); note(\"b\"); }\n"
                                   "function r() { var x = waitClick(); note(\"resumed\"); deleteSelf(); "
                                   "note(\"c\"); }"}},
                  2);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "self.script"));
    // The record index is read before the call, because m_pScript is null once the script has
    // gone.
    uint32_t record = w.Object(0)->m_pScript->m_nRecordIndex;
    // The call finishes, then the script goes.
    EXPECT_EQ(QS_OK, w.Object(0)->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("a;b;", w.TakeTrace());
    EXPECT_EQ(nullptr, w.scripts->GetRecord(record));
    EXPECT_EQ(nullptr, w.Object(0)->m_pScript);

    // The same from an event delivered by the update.
    ASSERT_EQ(QS_OK, w.LoadObjectScript(1, "self.script"));
    record = w.Object(1)->m_pScript->m_nRecordIndex;
    ASSERT_EQ(BRIXSCRIPT_WAIT, w.Object(1)->CallScriptFunction("r", 0, false, nullptr, 0));
    w.Object(1)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 0, 0, 0);
    // Within these two frames the click event resumes r and the deletion it asked for is carried
    // out.
    w.Frames(2);
    EXPECT_EQ("resumed;c;", w.TakeTrace());
    EXPECT_EQ(nullptr, w.scripts->GetRecord(record));
}

// ---------------------------------------------------------------------------------------------
// Events

TEST(ScriptEvents, HoldRules)
{
    // An event goes out when its owner is in use and the current profile does not hold the game.
    // The menu kind ignores the profile's hold but still has to be in use, and without a profile
    // manager there is nothing to hold it.
    struct Case {
        const char* what;
        int32_t kind;
        bool inUse;
        bool profiles;   // a profile manager exists
        bool held;       // its current profile holds the game
        bool delivered;
    };
    const Case cases[] = {
        {"in use", 512, true, true, false, true},
        {"not in use", 512, false, true, false, false},
        {"held profile", 512, true, true, true, false},
        {"held profile, main menu", OBJECT_KIND_MENU, true, true, true, true},
        {"main menu not in use", OBJECT_KIND_MENU, false, true, true, false},
        {"no profile manager", 512, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWorld w({{ScriptWorld::kMainName, ""}, {"waiter.script", kWaiter}}, 1);
        StartWaiting(w, 0);
        CTestObject* o = w.Object(0);
        // Kind, use and hold are set after the script has begun to wait, so they act on the
        // delivery of the event and not on the first call of f.
        o->m_nKind = c.kind;
        o->m_bInUse = c.inUse;
        w.profiles->held = c.held;
        if (!c.profiles)
            w.world->m_pProfileManager = nullptr;
        o->clicks->BurnCommands(COMMAND_EVENT_ITEM, 7, 0, 0);
        // Several frames pass, so a held event is seen to stay queued from frame to frame and not
        // to be dropped after one failed try.
        w.Frames(3);
        EXPECT_EQ(c.delivered ? "7;" : "", w.TakeTrace());
        EXPECT_EQ(c.delivered ? 0u : 1u, w.scripts->GetEventCount());
        // A held event goes out once nothing holds it.
        o->m_bInUse = 1;
        w.profiles->held = false;
        w.Frames(1);
        // A case delivered earlier must show nothing now, which proves its event was used up once.
        // A held one shows "7;" here, so the hold delayed it without losing its argument.
        EXPECT_EQ(c.delivered ? "" : "7;", w.TakeTrace());
        // The manager pointer is put back before this pass's world is destroyed.
        w.world->m_pProfileManager = w.profiles;
    }
}

// The profile holds the game throughout, which would stop an ordinary object's event as in the
// table above. The main script has no owner to test, so its event must go out in the first frame.
TEST(ScriptEvents, TheMainScriptsEventsAreHeldByNothing)
{
    // No objects at all: the main script's owner index -1 names none.
    ScriptWorld w({{ScriptWorld::kMainName, "function g() { note(\"g\"); }"}}, 0);
    w.profiles->held = true;
    CScriptBase* main = w.scripts->GetMainScript();
    int32_t index = w.scripts->RegisterFunction(main, "g", false, 1);
    // Zero is a valid index; a negative one means that the function was not registered.
    ASSERT_GE(index, 0);
    ASSERT_EQ(QS_OK, w.scripts->QueueScriptEvent(main, index, 5));
    w.Frames(1);
    EXPECT_EQ("g;", w.TakeTrace());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
}

// The first call runs under 0x0FFFFFFF, which is 268435455. Resuming sets bit 28, so 0x0FFFFFFF |
// 0x10000000 = 0x1FFFFFFF = 536870911 is what callTag gives after the wait.
TEST(ScriptEvents, ResumedCallGetsTheArgumentUnderTheTaggedCallTag)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"tag.script", "function f() { noteInt(callTag()); var r = waitClick(); noteInt(r); "
                                  "noteInt(callTag()); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "tag.script"));
    CTestObject* o = w.Object(0);
    ASSERT_EQ(BRIXSCRIPT_WAIT, o->CallScriptFunction("f", 0x0FFFFFFF, false, nullptr, 0));
    // The tag belongs to the running call, so it is back to 0 as soon as f parks, although f has
    // not ended.
    EXPECT_EQ(0u, o->m_pScript->m_nCallTag);
    o->clicks->BurnCommands(COMMAND_EVENT_ITEM, 1234, 5, -1);
    w.Frames(1);
    // The tag of the function's registration with bit 28 set; the script's own tag comes back.
    EXPECT_EQ("268435455;1234;536870911;", w.TakeTrace());
    EXPECT_EQ(0u, o->m_pScript->m_nCallTag);
    // A run entry uses this same number, 536870911, as its tag. If the resumed call left its tag
    // behind, the script would wrongly look as if it were still inside OnRun.
    EXPECT_FALSE(w.scripts->IsScriptInEntry(o->m_pScript, SCRIPT_ENTRY_RUN));
}

// Resuming f with 1 makes it queue a second event for itself and wait again. Were the queue
// drained until empty, the first frame would give "1;9;"; taking just the events present at its
// start gives "1;" and then "9;", and keeps a script that requeues itself from looping inside one
// frame.
TEST(ScriptEvents, EventsQueuedWhileDeliveringWaitForTheNextFrame)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"twice.script", "function f() { var r = waitClick(); noteInt(r); queueSelf(); "
                                    "var s = waitClick(); noteInt(s); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "twice.script"));
    CTestObject* o = w.Object(0);
    ASSERT_EQ(BRIXSCRIPT_WAIT, o->CallScriptFunction("f", 0, false, nullptr, 0));
    o->clicks->BurnCommands(COMMAND_EVENT_ITEM, 1, 0, 0);
    w.scripts->QueueScriptEvent(o->m_pScript, 99, 5);  // no such function: dropped quietly
    w.Frames(1);
    EXPECT_EQ("1;", w.TakeTrace());
    // Three events were queued in all: the click, the one for index 99 and the one from queueSelf.
    // The first two are gone after this frame, so the one left is queueSelf's.
    EXPECT_EQ(1u, w.scripts->GetEventCount());
    w.Frames(1);
    EXPECT_EQ("9;", w.TakeTrace());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
}

// ---------------------------------------------------------------------------------------------
// Registered functions

TEST(ScriptFunctions, EntriesLiveWhileTheirFunctionWaits)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}, {"waiter.script", kWaiter}}, 1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "waiter.script"));
    CScriptBase* s = w.Object(0)->m_pScript;
    // A call that ends frees its entry; one that waits keeps it, until a later call ends.
    ASSERT_EQ(QS_OK, w.scripts->CallFunctionByName(s, "g", false, nullptr, 0, -1));
    // g was the first function registered on this script and its call has ended, so slot 0 is
    // empty again.
    EXPECT_EQ(nullptr, w.scripts->GetFunctionName(s, 0));
    ASSERT_EQ(BRIXSCRIPT_WAIT, w.scripts->CallFunctionByName(s, "f", false, nullptr, 0, -1));
    // Registering f while its call waits gives back the index of the waiting entry, not a fresh
    // one. The call by index below proves it, because it resumes f where it stopped.
    int32_t f = w.scripts->RegisterFunction(s, "f", true, 0);
    EXPECT_STREQ("f", w.scripts->GetFunctionName(s, f));
    // The last argument becomes the result of waitClick, hence the "3;" in the trace. Now that f
    // has run to its end, its entry goes too.
    EXPECT_EQ(QS_OK, w.scripts->CallFunctionByIndex(s, f, false, nullptr, 0, 3));
    EXPECT_EQ(nullptr, w.scripts->GetFunctionName(s, f));
    EXPECT_EQ("g;f;3;", w.TakeTrace());
    // An index without an entry calls nothing.
    EXPECT_EQ(QS_OK, w.scripts->CallFunctionByIndex(s, 40, false, nullptr, 0, -1));
    // A kept entry stays after its call ends.
    int32_t g = w.scripts->RegisterFunction(s, "g", false, 1);
    ASSERT_EQ(QS_OK, w.scripts->CallFunctionByIndex(s, g, false, nullptr, 0, -1));
    EXPECT_STREQ("g", w.scripts->GetFunctionName(s, g));
    EXPECT_EQ("g;", w.TakeTrace());
}

// The global n counts the calls. The first call (n = 1) starts a timer and parks in waitClick; the
// second (n = 2) skips that branch and ends at once. So "resumed" or "timer" in the trace could
// come only from something the first call left behind.
TEST(ScriptFunctions, ReplacingAFunctionDropsItsWaitsTimersAndEvents)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "var n = 0;\n"
                                "function f() { n = n + 1; if (n == 1) { onTimerFunction(\"t\", \"\", \"single\", "
                                "1.0); var r = waitClick(); note(\"resumed\"); } note(\"f\"); }\n"
                                "function t(p) { note(\"timer\"); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    CTestObject* o = w.Object(0);
    CScriptBase* s = o->m_pScript;
    ASSERT_EQ(BRIXSCRIPT_WAIT, o->CallScriptFunction("f", 0, false, nullptr, 0));
    int32_t index = w.scripts->RegisterFunction(s, "f", true, 0);
    // A second resume command waiting on a manager (event 0) and an event already queued.
    CommandHandle done;
    // This command is added directly to the manager, not to the object's click list, so the
    // replacement has to find commands by the function they resume and not just by the list that
    // holds them.
    ASSERT_EQ(QS_OK, w.commands->AddCommand(0, COMMAND_KIND_SCRIPT, COMMAND_ACTION_SCRIPT_EVENT, 0, index, index, 0,
                                            &done));
    ASSERT_EQ(1u, o->clicks->GetCount());
    // The handle is copied while the list still has it, because its slot number is needed after
    // the command has been removed.
    CommandHandle click = *o->clicks->GetHandle(0);
    w.scripts->QueueScriptEvent(s, index, 5);
    ASSERT_EQ(1u, w.timers->GetCount());

    // Calling it again without resuming replaces it.
    ASSERT_EQ(QS_OK, o->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("f;", w.TakeTrace());
    // A zero nMagic marks a command slot that is free.
    EXPECT_EQ(0u, w.commands->GetRecord(click.nSlot)->nMagic);
    EXPECT_EQ(0u, w.commands->GetRecord(done.nSlot)->nMagic);
    EXPECT_EQ(0u, w.timers->GetCount());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
    // With the click list emptied, this burn has nothing to resume. The frames after it give any
    // leftover timer or event a chance to show itself.
    o->clicks->BurnCommands(COMMAND_EVENT_ITEM, 0, 0, 0);
    w.Frames(40);
    EXPECT_EQ("", w.TakeTrace());
}

TEST(ScriptFunctions, StopScriptForgetsEverything)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}, {"waiter.script", kWaiter}}, 1);
    StartWaiting(w, 0);
    CTestObject* o = w.Object(0);
    o->clicks->BurnCommands(COMMAND_EVENT_ITEM, 1, 0, 0);
    // The timer names g, so if it outlived the clearing it would show up as "g;" in the trace
    // taken after the frames.
    w.timers->AddTimer("g", nullptr, TIMER_MODE_SINGLE, 0, 0.1f, 0, 0);
    ASSERT_EQ(QS_OK, o->ClearScriptState());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
    EXPECT_EQ(0u, w.timers->GetCount());
    EXPECT_EQ(0u, w.scripts->GetRecord(o->m_pScript->m_nRecordIndex)->nEntryCount);
    w.Frames(2);
    EXPECT_EQ("", w.TakeTrace());
    // The built-ins stay registered.
    EXPECT_EQ(QS_OK, o->CallScriptFunction("g", 0, false, nullptr, 0));
    EXPECT_EQ("g;", w.TakeTrace());
}

TEST(ScriptFunctions, ClearStateAndResetScriptForgetFunctionsButKeepScripts)
{
    ScriptWorld w({{ScriptWorld::kMainName, "function m() { note(\"m\"); }"}, {"waiter.script", kWaiter}}, 2);
    StartWaiting(w, 0);
    StartWaiting(w, 1);
    CScriptBase* main = w.scripts->GetMainScript();
    int32_t kept = w.scripts->RegisterFunction(main, "m", false, 1);
    ASSERT_GE(kept, 0);
    w.Object(0)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 1, 0, 0);
    w.Object(1)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 2, 0, 0);
    ASSERT_EQ(2u, w.scripts->GetEventCount());

    // One script: its registered functions go; its queued event finds no function.
    ASSERT_EQ(QS_OK, w.scripts->ResetScript(w.Object(0)->m_pScript));
    EXPECT_EQ(0u, w.scripts->GetRecord(w.Object(0)->m_pScript->m_nRecordIndex)->nEntryCount);
    // Resetting one script must not touch the entries of another, not even those of the main
    // script that shares its context.
    EXPECT_STREQ("m", w.scripts->GetFunctionName(main, kept));
    w.Frames(1);
    EXPECT_EQ("2;", w.TakeTrace());

    // Every script: events and functions go, the scripts stay and run.
    StartWaiting(w, 1);
    w.Object(1)->clicks->BurnCommands(COMMAND_EVENT_ITEM, 3, 0, 0);
    // Unlike ResetScript, this empties the event queue as well, and it drops even the main
    // script's entry that was registered to be kept.
    ASSERT_EQ(QS_OK, w.scripts->ClearState());
    EXPECT_EQ(0u, w.scripts->GetEventCount());
    EXPECT_EQ(nullptr, w.scripts->GetFunctionName(main, kept));
    for (uint32_t i = 0; i < w.scripts->GetRecordCount(); i++)
        EXPECT_EQ(0u, w.scripts->GetRecord(i)->nEntryCount);
    w.Frames(2);
    EXPECT_EQ("", w.TakeTrace());
    // Calls by name still work after the clearing, because they register the function anew and the
    // scripts' code was left alone.
    EXPECT_EQ(QS_OK, w.scripts->CallFunctionByName(main, "m", false, nullptr, 0, -1));
    EXPECT_EQ(QS_OK, w.Object(0)->CallScriptFunction("g", 0, false, nullptr, 0));
    EXPECT_EQ("m;g;", w.TakeTrace());
    EXPECT_EQ(QS_FAIL, w.scripts->ResetScript(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Built-in registration and dispatch

TEST(ScriptBuiltins, TheObjectTableIsRegisteredInOrderWithItsTypeWords)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    // Just the context is created and no script is loaded. The test's own functions, such as note,
    // are added by a separate step, so they do not enter the count below.
    ASSERT_EQ(QS_OK, w.Object(0)->CreateScriptContext());
    BrixScriptModule* mod = w.Object(0)->m_pScript->GetModule();
    // The six global built-ins come first, then the 109 rows.
    ASSERT_EQ(6u + SCRIPT_BUILTIN_COUNT, mod->hostCount);
    const char* globals[] = {"qTRACE", "qASSERT", "randomFloat", "randomLong", "_command", "sendObjectMessage"};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_STREQ(globals[i], mod->hosts[i]->name);
    std::set<std::string> names;
    for (uint32_t i = 0; i < SCRIPT_BUILTIN_COUNT; i++) {
        const ScriptBuiltinRow& row = ObjectBuiltinTable[i];
        const BrixScriptHostFunction* host = mod->hosts[6 + i];
        SCOPED_TRACE(row.szName);
        EXPECT_STREQ(row.szName, host->name);
        // A host function's index equals its place in the module's array, so reordering the rows
        // changes the numbers by which built-ins are known.
        EXPECT_EQ(6 + i, host->index);
        names.insert(row.szName);
        // The count is that of the declaration's arguments; the codes follow their types.
        std::string decl = row.szDeclaration;
        // The expected type word is rebuilt from the text between the parentheses, so a row whose
        // declaration and codes disagree is caught.
        std::string args = decl.substr(decl.find('(') + 1, decl.find(')') - decl.find('(') - 1);
        uint32_t count = 0, codes = 0;
        for (size_t at = 0; !args.empty() && at != std::string::npos; count++) {
            std::string type = args.substr(at, args.find(' ', at) - at);
            // Each argument takes four bits with the first one lowest: int is 1, float 2, and text
            // 4. Two texts and a float give 0x244, and the count of 3 in the top digit makes
            // 0x30000244.
            codes |= (type == "int" ? 1u : type == "float" ? 2u : 4u) << (4 * count);
            at = args.find(", ", at);
            // npos has to be kept as it is to end the loop; adding 2 to it would wrap round to 1
            // and start parsing again inside the first type.
            at = at == std::string::npos ? at : at + 2;
        }
        EXPECT_EQ((count << 28) | codes, host->typeWord);
        // The first blank of the declaration must stand right before the name, so the return type
        // is a single word and the declared name equals the row's name.
        EXPECT_EQ(decl.find(std::string(" ") + row.szName + "("), decl.find(' '));
    }
    EXPECT_EQ(SCRIPT_BUILTIN_COUNT, names.size());
    // Fixed words for a few rows, independent of the parsing above. Row 86, 0x40002444, reads from
    // the low end as three texts and a float, which is how onTimerFunction is called elsewhere in
    // these tests.
    const struct {
        uint32_t row;
        const char* name;
        uint32_t typeWord;
    } known[] = {{0, "setItemsFade", 0x30000244}, {48, "pushTuto", 0x74442444}, {54, "_onGameOver", 0},
                 {86, "onTimerFunction", 0x40002444}, {108, "_waitSeconds", 0x10000002}};
    for (const auto& k : known) {
        EXPECT_STREQ(k.name, mod->hosts[6 + k.row]->name);
        EXPECT_EQ(k.typeWord, mod->hosts[6 + k.row]->typeWord);
    }
}

TEST(ScriptBuiltins, TypeWords)
{
    // In 0x40201 the digits from the low end are 1, 0, 2, 0, 4. The zero in second place ends the
    // list, so the word is 0x10000001 and the later codes are dropped.
    const struct {
        uint32_t codes, word;
    } cases[] = {{0, 0},
                 {0x4, 0x10000004},
                 {0x244, 0x30000244},
                 {0x4442444, 0x74442444},
                 {0x40201, 0x10000001},      // the first zero code ends the list
                 {0x44444444, 0x74444444}};  // at most seven
    for (const auto& c : cases)
        EXPECT_EQ(c.word, ScriptTypeWord(c.codes)) << std::hex << c.codes;
}

// A built-in that answers with a failure ends the whole script call, so "b" is not noted and the
// caller gets the failure.
TEST(ScriptBuiltins, LaterFamiliesAnswerNotAvailable)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "function f() { note(\"a\"); _onGameOver(); note(\"b\"); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    EXPECT_TRUE(QFailed(w.Object(0)->CallScriptFunction("f", 0, false, nullptr, 0)));
    EXPECT_EQ("a;", w.TakeTrace());
}

// The number 3 is passed where note takes a text. The type check has to fail the call before the
// handler could treat the number as a pointer.
TEST(ScriptBuiltins, MissingTextArgumentFailsBeforeTheHandler)
{
    ScriptWorld w({{ScriptWorld::kMainName, "function f() { note(3); note(\"after\"); }"}}, 0);
    EXPECT_TRUE(QFailed(w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "f", false, nullptr, 0, -1)));
    EXPECT_EQ("", w.TakeTrace());
}

// With nothing left to run after the wait, the call answers QS_OK and not BRIXSCRIPT_WAIT, and
// must leave no command or timer to resume it. In h, a wait of 0.0 seconds does not park at all,
// so "h" is noted within the same call.
TEST(ScriptBuiltins, WaitsAsTheLastStatementAnswerDone)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "function f() { note(\"x\"); waitClick(); }\n"
                                "function g() { _waitSeconds(2.0); }\n"
                                "function h() { _waitSeconds(0.0); note(\"h\"); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    CTestObject* o = w.Object(0);
    EXPECT_EQ(QS_OK, o->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ(QS_OK, o->CallScriptFunction("g", 0, false, nullptr, 0));
    EXPECT_EQ(QS_OK, o->CallScriptFunction("h", 0, false, nullptr, 0));
    EXPECT_EQ("x;h;", w.TakeTrace());
    // No command or timer was left behind.
    EXPECT_EQ(0u, o->clicks->GetCount());
    EXPECT_EQ(0u, w.timers->GetCount());
    for (uint32_t i = 0; i < w.commands->GetRecordCount(); i++)
        EXPECT_EQ(0u, w.commands->GetRecord((int32_t)i)->nMagic);
}

// ---------------------------------------------------------------------------------------------
// Global built-ins

namespace {

// Runs cmd(c, a, b) of the main script: "after" is noted when _command went on.
QSTATUS Command(ScriptWorld& w, const char* c, const char* a, const char* b)
{
    // Slot 0 comes before the script's own parameters, so c, a and b start at slot 1. The word
    // 0x40004441 says the same: four values, an int in the lowest digit and then three texts.
    uintptr_t values[4] = {0, (uintptr_t)c, (uintptr_t)a, (uintptr_t)b};
    return w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "cmd", false, values, 0x40004441, -1);
}

const char* const kCommandScript =
    "function cmd(c, a, b) { var r = _command(c, a, b); note(\"after\"); }\n"
    "function rnd(lo, hi) { noteInt(randomLong(lo, hi)); }\n"
    "function rndf() { var f = randomFloat(2.0, 3.0); if (f >= 2.0) { if (f < 3.0) { note(\"in\"); } } }\n";

}  // namespace

TEST(ScriptGlobals, CommandTable)
{
    // Numbers must be whole and plain: a trailing letter, a leading blank, an empty text and "nan"
    // are all refused. load_profile takes 0 and 1 and leaves the script waiting; 99999999999 does
    // not fit in 32 bits and is refused like any other bad number.
    struct Case {
        const char* c;
        const char* a;
        const char* b;
        QSTATUS status;
        float fade;
    };
    const Case cases[] = {
        {"set_parameter", "default_fade_seconds", "0.75", QS_OK, 0.75f},
        {"set_parameter", "default_fade_seconds", "1e-1", QS_OK, 0.1f},
        {"set_parameter", "default_fade_seconds", "0.75s", QS_FAIL, 0.5f},
        {"set_parameter", "default_fade_seconds", "", QS_FAIL, 0.5f},
        {"set_parameter", "default_fade_seconds", " 1", QS_FAIL, 0.5f},
        {"set_parameter", "default_fade_seconds", "nan", QS_FAIL, 0.5f},
        {"set_parameter", "other", "1", QS_FAIL, 0.5f},
        {"no_such_command", "", "", QS_FAIL, 0.5f},
        {"load_object", "nobody", "1", QS_FAIL, 0.5f},
        {"load_profile", "1", "", BRIXSCRIPT_WAIT, 0.5f},
        {"load_profile", "0", "", BRIXSCRIPT_WAIT, 0.5f},
        {"load_profile", "2", "", QS_FAIL, 0.5f},
        {"load_profile", "-1", "", QS_FAIL, 0.5f},
        {"load_profile", "1x", "", QS_FAIL, 0.5f},
        {"load_profile", "99999999999", "", QS_FAIL, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.c) + " " + c.a + " " + c.b);
        ScriptWorld w({{ScriptWorld::kMainName, kCommandScript}}, 1);
        // The fade starts at a known 0.5, so a refused command can be seen to have left it
        // unchanged.
        w.world->GetSharedInfos()->m_fDefaultFadeSeconds = 0.5f;
        QSTATUS st = Command(w, c.c, c.a, c.b);
        // Every failure code is folded into QS_FAIL, since the table does not care which one it
        // was. BRIXSCRIPT_WAIT is excluded first, so a waiting call is not mistaken for a failed
        // one.
        EXPECT_EQ(c.status, QFailed(st) && st != BRIXSCRIPT_WAIT ? QS_FAIL : st);
        EXPECT_EQ(st == QS_OK ? "after;" : "", w.TakeTrace());
        EXPECT_FLOAT_EQ(c.fade, w.world->GetSharedInfos()->m_fDefaultFadeSeconds);
    }
}

TEST(ScriptGlobals, LoadObjectTakesAChapterNumberFromOne)
{
    // Scripts count chapters from 1 while the pending chapter counts from 0: "2" gives 1 and "1"
    // gives 0. "0" also gives 0. 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to
    // 32 bits.
    struct Case {
        const char* object;
        const char* chapter;
        QSTATUS status;
        int32_t pendingChapter;
    };
    const Case cases[] = {
        {"scene", "1", BRIXSCRIPT_WAIT, 0},
        {"scene", "0", BRIXSCRIPT_WAIT, 0},
        {"scene", "2", BRIXSCRIPT_WAIT, 1},
        // Two chapters: a number past them, a negative one or a loose number is refused.
        {"scene", "3", QS_FAIL, -1},
        {"scene", "-1", QS_FAIL, -1},
        {"scene", "2 ", QS_FAIL, -1},
        {"scene", "", QS_FAIL, -1},
        {"scene", "4294967297", QS_FAIL, -1},
        {"nobody", "1", QS_FAIL, -1},
        {"", "1", QS_FAIL, -1},
    };
    // u32 count, (check value, first scene) per chapter, flag byte.
    const uint8_t rows[] = {2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.chapter);
        ScriptWorld w({{ScriptWorld::kMainName, kCommandScript}}, 2);
        // The target is object 1 and not 0, so the expected pending object differs both from a
        // zero default and from the -1 of a refusal.
        w.Object(1)->Name("scene", {});
        CChaptersManager chapters(w.ctx);
        CStreamStatic stream(STREAM_READ, (void*)rows, sizeof(rows), 0);
        stream.Open();
        ASSERT_EQ(QS_OK, chapters.LoadChapters(&stream));
        w.world->m_pChaptersManager = &chapters;
        QSTATUS st = Command(w, "load_object", c.object, c.chapter);
        // The chapters manager is a local declared after the world, so it is destroyed first. The
        // world must not keep a pointer to it.
        w.world->m_pChaptersManager = nullptr;
        EXPECT_EQ(c.status, QFailed(st) && st != BRIXSCRIPT_WAIT ? QS_FAIL : st);
        EXPECT_EQ("", w.TakeTrace());
        // A refused command must leave both pending values at -1, even when just one of its two
        // arguments was bad.
        EXPECT_EQ(c.status == BRIXSCRIPT_WAIT ? 1 : -1, w.objects->m_nPendingObject);
        EXPECT_EQ(c.pendingChapter, w.objects->m_nPendingChapter);
    }
}

TEST(ScriptGlobals, MessagesReachTheNamedObjectOnly)
{
    ScriptWorld w({{ScriptWorld::kMainName,
                    "function f(o) { sendObjectMessage(o, \"hello\", 1, 2); note(\"sent\"); }"}},
                  1);
    w.Object(0)->Name("room", {});
    // "room " with its trailing blank is not the object "room": names are compared as written,
    // without trimming.
    for (const char* name : {"nobody", "", "room "}) {
        SCOPED_TRACE(name);
        uintptr_t values[2] = {0, (uintptr_t)name};
        EXPECT_TRUE(QFailed(w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "f", false, values, 0x20000041, -1)));
        EXPECT_EQ("", w.TakeTrace());
    }
    // The one object there is got none of the three messages, so an unknown name does not fall
    // back to another receiver.
    EXPECT_EQ(0, w.Object(0)->m_listMessages.GetCount());

    uintptr_t values[2] = {0, (uintptr_t) "room"};
    EXPECT_FALSE(QFailed(w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "f", false, values, 0x20000041, -1)));
    EXPECT_EQ("sent;", w.TakeTrace());
    ASSERT_EQ(1, w.Object(0)->m_listMessages.GetCount());
    const SObjectMessage* message = (const SObjectMessage*)w.Object(0)->m_listMessages.GetFirst();
    EXPECT_STREQ("hello", message->pszText);
    EXPECT_EQ(1, message->nValueA);
    EXPECT_EQ(2, message->nValueB);
}

TEST(ScriptGlobals, RandomRanges)
{
    ScriptWorld w({{ScriptWorld::kMainName, kCommandScript}}, 0);
    // A fixed seed makes the draws below repeat from run to run, so a failure can be reproduced.
    RandomSeed(w.ctx, 1234);
    for (int i = 0; i < 20; i++) {
        // Slot 0 is again the leading one, so lo and hi are both 3. A range of a single number has
        // to work and give that number.
        uintptr_t values[3] = {0, 3, 3};
        ASSERT_EQ(QS_OK, w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "rnd", false, values, 0x30000111, -1));
    }
    std::string expected;
    for (int i = 0; i < 20; i++)
        expected += "3;";
    EXPECT_EQ(expected, w.TakeTrace());
    for (int i = 0; i < 200; i++) {
        // -2 goes through uint32_t so that the slot holds 0xFFFFFFFE without sign bits above it on
        // a 64-bit build. Both ends, -2 and 2, are allowed results.
        uintptr_t values[3] = {0, (uintptr_t)(uint32_t)-2, 2};
        w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "rnd", false, values, 0x30000111, -1);
        // The trace is taken after every draw, so it holds one number, and stoi stops at the ";"
        // behind it.
        int v = std::stoi(w.TakeTrace());
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 2);
    }
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(QS_OK, w.scripts->CallFunctionByName(w.scripts->GetMainScript(), "rndf", false, nullptr, 0, -1));
        EXPECT_EQ("in;", w.TakeTrace());
    }
}

// ---------------------------------------------------------------------------------------------
// Entry points

TEST(ScriptEntries, MainAndTheGameEntries)
{
    ScriptWorld w({{ScriptWorld::kMainName, "function main() { note(\"main\"); _waitSeconds(1.0); note(\"woke\"); }\n"
                                            "function OnStart() { note(\"start\"); }\n"
                                            "function OnEnableTutorial() { note(\"on\"); }"}},
                  0);
    // The state is set to playing first, so that the change to idle made by OnMain can be seen.
    w.world->SetState(WORLD_STATE_PLAYING);
    // A main that waits is done; the world goes idle.
    EXPECT_EQ(QS_OK, w.scripts->OnMain());
    EXPECT_EQ(WORLD_STATE_IDLE, w.world->GetState());
    EXPECT_EQ(QS_OK, w.scripts->OnStart());
    EXPECT_EQ(QS_OK, w.scripts->OnEnableTutorial());
    // The script defines no function for this entry, which is reported as a failure and not passed
    // over.
    EXPECT_EQ(QS_FAIL, w.scripts->OnDisableTutorial());
    EXPECT_EQ("main;start;on;", w.TakeTrace());
    // The main script's wait runs on its own timer.
    w.Frames(30, 1.0);
    EXPECT_EQ("woke;", w.TakeTrace());
}

TEST(ScriptEntries, MissingMainScriptOrMain)
{
    ScriptWorld none({{"other.script", ""}}, 0, false);
    EXPECT_EQ(QS_FAIL, none.scripts->Load());
    // Here the main script loads, but it has no main function. Having another entry, OnStart, does
    // not make up for that.
    ScriptWorld empty({{ScriptWorld::kMainName, "function OnStart() { }"}}, 0);
    EXPECT_EQ(QS_FAIL, empty.scripts->OnMain());
}

// OnDepedencies is looked up with exactly this spelling, so scripts have to use it. Its tag is 4,
// while OnRun's is 0x1FFFFFFF, printed as 536870911.
TEST(ScriptEntries, ObjectEntriesRunUnderTheirCallTags)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "function OnDepedencies() { noteInt(callTag()); }\n"
                                "function OnRun() { noteInt(callTag()); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    CTestObject* o = w.Object(0);
    EXPECT_EQ(QS_OK, o->CallScriptEvent(SCRIPT_ENTRY_DEPENDENCIES));
    EXPECT_EQ(QS_OK, o->CallScriptEvent(SCRIPT_ENTRY_RUN));
    EXPECT_TRUE(QFailed(o->CallScriptEvent(SCRIPT_ENTRY_SHOW)));
    // SCRIPT_ENTRY_COUNT lies one past the last entry and is refused as out of range.
    EXPECT_EQ(QS_FAIL, o->CallScriptEvent(SCRIPT_ENTRY_COUNT));
    EXPECT_EQ("4;536870911;", w.TakeTrace());
}

// ---------------------------------------------------------------------------------------------
// Adapter

TEST(ScriptAdapter, CompiledModuleRunsLikeItsSourceAndPendingIdsAreChecked)
{
    // k gets its 3 from the top-level code, so "3;" from the second object proves that running the
    // image also ran its initialisation and not just loaded f.
    const char* source = "var k = 3;\nfunction f() { noteInt(k); var r = waitClick(); noteInt(r); }";
    // The image is compiled with the same host functions registered in the same order.
    ScriptWorld w({{ScriptWorld::kMainName, ""}, {"src.script", source}}, 2);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "src.script"));
    CScriptBase* s0 = w.Object(0)->m_pScript;
    size_t size = 0;
    uint8_t* image = BrixScriptSaveCompiledToMemory(s0->GetContext(), s0->GetModule(), &size);
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(QS_OK, w.Object(1)->CreateScriptContext());
    // The image calls noteInt and waitClick, so these have to be registered before it runs.
    // Creating the context brought in the standard built-ins, and this adds the test's own after
    // them.
    ASSERT_EQ(QS_OK, RegisterTestBuiltins(w.scripts, w.Object(1)->m_pScript));
    CScriptBaseBrix* s1 = static_cast<CScriptBaseBrix*>(w.Object(1)->m_pScript);
    ASSERT_EQ(QS_OK, s1->RunBuffer(image, size));
    // The image belongs to the caller. It is freed before f is first called, so the loaded module
    // must not depend on that buffer.
    BrixScriptFree(image);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(BRIXSCRIPT_WAIT, w.Object(i)->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("3;3;", w.TakeTrace());
    // The waiting frame takes a pending result; the frame count itself is out of range.
    BrixScriptModule* mod = s1->GetModule();
    // frameCount itself stands for "not found". The loop looks for the innermost frame of a parked
    // call: one that has a stack and a caller but no child.
    uint32_t waiting = mod->frameCount;
    for (uint32_t i = 0; i < mod->frameCount; i++)
        if (mod->frames[i]->stack && !mod->frames[i]->child && mod->frames[i]->caller)
            waiting = i;
    ASSERT_LT(waiting, mod->frameCount);
    EXPECT_EQ(QS_OK, s1->SetPendingResult(waiting, 77));
    EXPECT_EQ(QS_FAIL, s1->SetPendingResult(mod->frameCount, 1));
    // The -1 does not overwrite the pending result, so f resumes with the 77 set above. Object 0
    // runs the same code but stays parked, which is why a single number is traced.
    ASSERT_EQ(QS_OK, w.scripts->CallFunctionByIndex(s1, w.scripts->RegisterFunction(s1, "f", true, 0), false, nullptr,
                                                    0, -1));
    EXPECT_EQ("77;", w.TakeTrace());
}
