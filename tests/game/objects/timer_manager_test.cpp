// Timers: modes, counting while the object is shown, the three call forms, timers added or
// removed by a timer's own call, and the profile chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/game/support/ScriptWorld.h"
#include "tests/support/ChunkRoundTrip.h"

TEST(Timers, ModeNames)
{
    // Names must match exactly, including case and trailing spaces. Anything else, null and the
    // empty string included, falls back to 1, the value of "single_resume", rather than reporting
    // an error.
    const struct {
        const char* name;
        int32_t mode;
    } cases[] = {{"single", 0}, {"single_resume", 1}, {"multi", 2}, {"multi_resume", 3},
                 {"Single", 1}, {"", 1},              {nullptr, 1}, {"multi ", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.mode, GetTimerModeByName(c.name)) << (c.name ? c.name : "(null)");
}

TEST(Timers, HalfASecondFiresAtFifteenTicksShown)
{
    // Frame steps in ticks and whether the object is shown; the timer fires on the frame marked.
    struct Frame {
        double step;
        bool shown;
        bool fires;
    };
    // Time runs at 30 ticks a second, so 0.5 seconds is 15 ticks, and only steps of shown frames
    // count. In the third run 14.5 + 0.5 reaches 15 while the hidden step of 30 adds nothing; in
    // the last, 16 overshoots and still fires just once.
    const std::vector<std::vector<Frame>> runs = {
        {{5, true, false}, {5, true, false}, {5, true, true}},
        {{5, true, false}, {5, false, false}, {5, false, false}, {5, true, false}, {5, true, true}},
        {{14.5, true, false}, {30, false, false}, {0.5, true, true}},
        {{16, true, true}},
    };
    for (size_t r = 0; r < runs.size(); r++) {
        SCOPED_TRACE("run " + std::to_string(r));
        ScriptWorld w({{ScriptWorld::kMainName, ""}, {"o.script", "function f() { note(\"fired\"); }"}}, 1);
        ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
        ASSERT_EQ(QS_OK, w.timers->AddTimer("f", nullptr, TIMER_MODE_SINGLE, SCRIPT_TAG_TIMER, 0.5f, 0, -1));
        for (const Frame& f : runs[r]) {
            // Set before the frame runs, since this frame's step counts or not according to it.
            w.Object(0)->m_bShown = f.shown;
            w.Frames(1, f.step, false);
            // The trace is emptied after each frame, so firing too early or twice fails on the
            // frame where it happens.
            EXPECT_EQ(f.fires ? "fired;" : "", w.TakeTrace());
        }
        EXPECT_EQ(0u, w.timers->GetCount());
    }
}

TEST(Timers, CallFormsAndTheirCallTag)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "function p(b) { note(b); noteInt(callTag()); }\n"
                                "function q() { note(\"q\"); }\n"
                                "function w() { note(\"before\"); _waitSeconds(1.0); note(\"after\"); }"}},
                  1);
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    CTestObject* o = w.Object(0);
    // A wait of 0.1 seconds is 3 ticks, so the single frame of 3.0 below makes both timers due,
    // and they fire in the order they were added. The tag 0x0ABCDEF0 is 180150000 in decimal, the
    // number the script notes from callTag().
    w.timers->AddTimer("p", "param", TIMER_MODE_MULTI, 0x0ABCDEF0, 0.1f, 0, -1);
    w.timers->AddTimer("q", nullptr, TIMER_MODE_SINGLE, SCRIPT_TAG_TIMER, 0.1f, 0, -1);
    w.Frames(1, 3.0);
    // With a parameter the call gets the integer 0 (its return slot) and the text.
    EXPECT_EQ("param;180150000;q;", w.TakeTrace());
    EXPECT_EQ(0u, o->m_pScript->m_nCallTag);  // put back after each call

    // A wait: _waitSeconds adds a timer keyed to the waiting function and resumes it.
    ASSERT_EQ(BRIXSCRIPT_WAIT, o->CallScriptFunction("w", 0x0FFFFFFF, false, nullptr, 0));
    // Both earlier timers, the multi one included, left the list after firing once, so the wait's
    // timer is the only one.
    ASSERT_EQ(1u, w.timers->GetCount());
    const TimerRecord* t = w.timers->GetTimer(0);
    // No name is stored for a wait; the key identifies the function to resume.
    EXPECT_EQ(nullptr, t->szFunction);
    EXPECT_EQ(TIMER_MODE_SINGLE_RESUME, t->nMode);
    // The tag passed to CallScriptFunction is carried over into the wait's timer.
    EXPECT_EQ(0x0FFFFFFFu, t->nStepMask);
    // Copied out because the record leaves the manager when the wait ends, while the key is still
    // needed for the last check.
    int32_t key = t->nKey;
    EXPECT_STREQ("w", w.scripts->GetFunctionName(o->m_pScript, key));
    EXPECT_EQ("before;", w.TakeTrace());
    // One second is 30 ticks: after 29 nothing may happen, and the thirtieth resumes the function
    // behind its wait.
    w.Frames(29, 1.0);
    EXPECT_EQ("", w.TakeTrace());
    w.Frames(1, 1.0);
    EXPECT_EQ("after;", w.TakeTrace());
    // The finished function's registration is gone.
    EXPECT_EQ(nullptr, w.scripts->GetFunctionName(o->m_pScript, key));
}

TEST(Timers, TimersAddedOrRemovedFromATimerCall)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "function again() { note(\"again\"); onTimerFunction(\"later\", \"\", \"single\", 0.0); }\n"
                                "function later(p) { note(\"later\"); }\n"
                                "function clear() { note(\"clear\"); deleteTimers(); }\n"
                                "function other() { note(\"other\"); }"}},
                  2, false);
    // deleteTimers: removes every timer of the object from inside a call.
    static CTimerManager* s_timers = nullptr;
    s_timers = w.timers;
    ASSERT_EQ(QS_OK, w.LoadScripts());
    CTestObject* o = w.Object(0);
    ASSERT_EQ(QS_OK, o->CreateScriptContext());
    // The context and its functions are set up by hand here so that deleteTimers is registered
    // before o.script runs.
    ASSERT_EQ(QS_OK, RegisterTestBuiltins(w.scripts, o->m_pScript));
    ASSERT_EQ(QS_OK, w.scripts->RegisterGlobalBuiltin(
                         o->m_pScript, "int deleteTimers()", "deleteTimers",
                         [](CScriptManager*, ScriptCallRecord*) {
                             s_timers->RemoveTimersOfObject(0);
                             return QS_NOTHANDLED;
                         },
                         0));
    ASSERT_EQ(QS_OK, o->m_pScript->RunFile(u"o.script"));

    // A timer added by a firing timer fires on the next frame at the earliest.
    w.timers->AddTimer("again", nullptr, TIMER_MODE_SINGLE, 0, 0.1f, 0, -1);
    // Five ticks exceed the 3 of the first timer. The new one has a delay of 0.0 and would be due
    // at once, so its absence from this trace shows that the walk leaves out timers added during
    // it.
    w.Frames(1, 5.0);
    EXPECT_EQ("again;", w.TakeTrace());
    w.Frames(1, 5.0);
    EXPECT_EQ("later;", w.TakeTrace());

    // Removing the object's timers from its own timer call spares the firing one and the other
    // object's, and the walk goes on.
    w.timers->AddTimer("clear", nullptr, TIMER_MODE_SINGLE, 0, 0.1f, 0, -1);
    w.timers->AddTimer("other", nullptr, TIMER_MODE_SINGLE, 0, 0.1f, 0, -1);
    w.timers->AddTimer("other", nullptr, TIMER_MODE_SINGLE, 0, 0.1f, 1, -1);
    // At 9 seconds, or 270 ticks, this timer can't be due in the frame below, so the final count
    // of 0 proves that it was removed and not fired.
    w.timers->AddTimer("other", nullptr, TIMER_MODE_SINGLE, 0, 9.0f, 0, -1);
    w.Frames(1, 5.0);
    EXPECT_EQ("clear;", w.TakeTrace());  // object 1 has no script: its call fails quietly
    EXPECT_EQ(0u, w.timers->GetCount());
}

// ---------------------------------------------------------------------------------------------
// Profile chunk

namespace {

std::vector<uint8_t> SaveTimers(CTimerManager* timers)
{
    return SaveOneChunk(TIMER_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(timers->SaveToProfile(&doc, chunk));
    });
}

// Builds a chunk from the first length bytes of data. A length of 0 skips the write and leaves the
// chunk empty.
std::vector<uint8_t> ChunkWith(const std::vector<uint8_t>& data, size_t length)
{
    return SaveOneChunk(TIMER_CHUNK_ID, [&](CChunkDocument&, CChunk* chunk) {
        return length == 0 || chunk->Write(data.data(), 1, (uint32_t)length);
    });
}

}  // namespace

TEST(Timers, ProfileRoundTripAndEveryTruncation)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 2);
    w.timers->AddTimer("fname", "param", TIMER_MODE_MULTI_RESUME, 0x1234, 1.5f, 1, 7);
    // Covers the other end of the ranges: no names, and -1 for no object, which is a valid index.
    w.timers->AddTimer(nullptr, nullptr, TIMER_MODE_SINGLE_RESUME, 0x0FFFFFFF, 2.0f, -1, 3);
    std::vector<uint8_t> saved = SaveTimers(w.timers);
    LoadedChunk first(saved);
    std::vector<uint8_t> data(first.chunk->GetDataStream()->GetBuffer(),
                              first.chunk->GetDataStream()->GetBuffer() + first.chunk->GetDataStream()->GetSize());
    // The names are stored bit-inverted.
    std::string bytes(data.begin(), data.end());
    EXPECT_EQ(std::string::npos, bytes.find("fname"));
    EXPECT_EQ(std::string::npos, bytes.find("param"));

    CTimerManager loaded(w.ctx);
    ASSERT_EQ(QS_OK, loaded.LoadFromProfile(first.chunk));
    ASSERT_EQ(2u, loaded.GetCount());
    const TimerRecord* a = loaded.GetTimer(0);
    // Time is saved as ticks left: 1.5 * 30 = 45.
    EXPECT_FLOAT_EQ(45.0f, a->fTicksLeft);
    EXPECT_EQ(TIMER_MODE_MULTI_RESUME, a->nMode);
    EXPECT_EQ(1, a->nObjectIndex);
    EXPECT_EQ(7, a->nKey);
    EXPECT_STREQ("fname", a->szFunction);
    EXPECT_STREQ("param", a->szParameter);
    EXPECT_EQ(0x1234u, a->nStepMask);
    const TimerRecord* b = loaded.GetTimer(1);
    // Missing names come back as null and not as empty strings, so a timer known only by its key
    // keeps that form.
    EXPECT_EQ(nullptr, b->szFunction);
    EXPECT_EQ(nullptr, b->szParameter);
    EXPECT_EQ(-1, b->nObjectIndex);

    // The manager still holds the two timers loaded above when n is 0, so the count check also
    // shows that a failed load drops what was there before.
    for (size_t n = 0; n < data.size(); n++) {
        LoadedChunk part(ChunkWith(data, n));
        EXPECT_NE(QS_OK, loaded.LoadFromProfile(part.chunk)) << n;
        EXPECT_EQ(0u, loaded.GetCount());
    }
}

TEST(Timers, ProfileValuesOutOfRangeAreRefused)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 2);
    // Without names, the offsets below are easy to place: four-byte fields for the count, the
    // ticks, the mode and the object index, in that order.
    w.timers->AddTimer(nullptr, nullptr, TIMER_MODE_SINGLE, 0, 1.0f, 1, 7);
    LoadedChunk good(SaveTimers(w.timers));
    CStreamStatic* s = good.chunk->GetDataStream();
    std::vector<uint8_t> data(s->GetBuffer(), s->GetBuffer() + s->GetSize());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    // The bits are copied so that the table can hold this case as a 32-bit value like the others.
    std::memcpy(&nanBits, &nan, 4);
    // Each value lies just outside what is accepted: modes end at 3, this world has objects 0 and
    // 1, and 0xFFFFFFFE reads as -2, one below the permitted -1. A count of 2 promises a second
    // timer that the data doesn't hold.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"count beyond the data", 0, 2},
        {"ticks that are not a number", 4, nanBits},
        {"mode outside the table", 8, 4},
        {"object that does not exist", 12, 2},
        {"object below -1", 12, 0xFFFFFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps exactly one field wrong, so a refusal can be put down
        // to that field.
        std::vector<uint8_t> bad = data;
        std::memcpy(&bad[c.offset], &c.value, 4);
        LoadedChunk chunk(ChunkWith(bad, bad.size()));
        CTimerManager loaded(w.ctx);
        EXPECT_EQ(QS_FAIL, loaded.LoadFromProfile(chunk.chunk));
        EXPECT_EQ(0u, loaded.GetCount());
    }
}
