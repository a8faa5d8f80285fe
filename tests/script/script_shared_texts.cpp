// Values share text buffers instead of copying them: a shared buffer lives until its last holder
// lets it go, and a value holding one behaves as a copy would, whoever changes or drops which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/ScriptTestHost.h"

namespace {

std::string Long(char c, size_t n) { return std::string(n, c); }

}  // namespace

// Many texts each shared a few times, let go of in a random order: every text keeps its contents
// until its last holder frees it (the sanitizer build sees any buffer freed early or twice).
TEST(ScriptSharedTexts, BuffersLiveUntilTheirLastHolderFreesThem)
{
    struct Held {
        const char* text;
        std::string expected;
    };
    std::vector<Held> holders;
    std::mt19937 random(7);
    for (int i = 0; i < 600; ++i) {
        std::string contents = "text " + std::to_string(i) + Long('x', (size_t)(i % 150));
        const char* text = BrixScriptStrDup(contents.c_str());
        ASSERT_NE(text, nullptr);
        holders.push_back({text, contents});
        for (int extra = i % 4; extra > 0; --extra) {
            ASSERT_EQ(BsShareText(text), text);
            holders.push_back({text, contents});
        }
    }
    std::shuffle(holders.begin(), holders.end(), random);
    for (const Held& h : holders) {
        ASSERT_EQ(std::string(h.text), h.expected);
        BsFreeText(h.text);
    }
}

// Texts passed into calls, built and returned there, kept in globals and changed on either side:
// what every value reads is what it would read had each assignment copied its text.
TEST(ScriptSharedTexts, SharedTextsReadAsCopies)
{
    const std::string past = Long('q', 140);  // past the buffers kept for reuse
    const struct {
        const char* label;
        std::string source;
        std::string trace;
    } kCases[] = {
        {"callee_changes_its_parameter",
         "function f(t) { t = t + \"x\"; trace(t); return t; }\n"
         "function run() { var a = \"ab\"; var b = f(a); trace(a); trace(b); b = b + a; trace(b); trace(a); }",
         "abx;ab;abx;abxab;ab;"},
        {"callee_keeps_it_in_a_global_the_caller_changes_its_own",
         "var g;\n"
         "function keep(t) { g = t; }\n"
         "function run() { var a = \"one\"; keep(a); a = a + \"two\"; trace(g); trace(a); g = \"three\"; trace(a); }",
         "one;onetwo;onetwo;"},
        {"a_literal_shared_then_joined_with_itself",
         "function run() { var a = \"lit\"; var b = a; a = a + b; trace(a); trace(b); b = b + b; trace(b);\n"
         "  trace(\"lit\"); var c = \"lit\"; trace(c); }",
         "litlit;lit;litlit;lit;lit;"},
        {"passed_on_through_several_calls",
         "function c(t) { return t + \"c\"; }\n"
         "function b(t) { var u = c(t); return u + \"b\"; }\n"
         "function a(t) { return b(t); }\n"
         "function run() { var s = \"" + past + "\"; var r = a(s); trace(r); trace(s); var k = a(r); var e = r + \"cb\"; trace(k == e); }",
         past + "cb;" + past + ";1;"},
        {"caller_slot_dropped_while_the_callee_holds_it",
         "var g;\n"
         "function keep(t) { g = t; return 1; }\n"
         "function run() { { var a = \"inner\"; keep(a); } var b = \"other\"; trace(g); g = g + b; trace(g); }",
         "inner;innerother;"},
        {"a_global_read_by_a_callee_that_overwrites_it",
         "var g = \"start\";\n"
         "function swap(t) { g = \"swapped\"; return t + g; }\n"
         "function run() { var r = swap(g); trace(r); trace(g); }",
         "startswapped;swapped;"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        ScriptHost h;
        ASSERT_EQ(h.Load(c.source), 0) << h.Error();
        ASSERT_EQ(h.Call(nullptr), 0);
        ASSERT_EQ(h.Call("run"), 0) << h.Error();
        EXPECT_EQ(h.trace, c.trace);
    }
}

// A waiting frame holds a text a global shares: the host sets the global, saves and restores the
// state into another host and resumes it there; the local keeps its own text all along.
TEST(ScriptSharedTexts, HostSetsSavesAndRestoresSharedTexts)
{
    const char* source =
        "var g = \"\";\n"
        "function run() { var a = \"kept\"; g = a; var w = wait(); trace(a); trace(g); a = a + g; trace(a); }";
    ScriptHost h;
    ASSERT_EQ(h.Load(source), 0) << h.Error();
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("run"), BRIXSCRIPT_WAIT);
    ASSERT_EQ(BrixScriptSetString(h.ctx, h.mod, "g", "set by the host", false), 0);
    const char* read = nullptr;
    ASSERT_EQ(BrixScriptGetString(h.ctx, h.mod, "g", &read, false), 0);
    EXPECT_STREQ(read, "set by the host");

    size_t globalsSize = 0, framesSize = 0;
    uint8_t* globals = BrixScriptSaveGlobals(h.ctx, h.mod, &globalsSize);
    uint8_t* frames = BrixScriptSaveFrames(h.ctx, h.mod, &framesSize);
    ASSERT_NE(globals, nullptr);
    ASSERT_NE(frames, nullptr);
    ScriptHost restored;
    ASSERT_EQ(restored.Load(source), 0);
    EXPECT_EQ(BrixScriptLoadGlobals(restored.ctx, restored.mod, globals, globalsSize), 0);
    EXPECT_EQ(BrixScriptLoadFrames(restored.ctx, restored.mod, frames, framesSize), 0);
    BrixScriptFree(globals);
    BrixScriptFree(frames);

    for (ScriptHost* host : {&h, &restored}) {
        EXPECT_EQ(host->Call("run", true, 0), 0) << host->Error();
        EXPECT_EQ(host->trace, "kept;set by the host;keptset by the host;");
    }
}

// Texts shared and let go of again and again, some by more holders at once, among many others: the
// count of shared buffers follows, and a buffer made anew where a shared one was freed has one holder.
TEST(ScriptSharedTexts, CountsBuffersSharedAndLetGoAgain)
{
    const uint32_t before = BsSharedTextCount();
    std::vector<const char*> texts;
    for (int i = 0; i < 300; ++i) {
        texts.push_back(BrixScriptStrDup(("t" + std::to_string(i)).c_str()));
        ASSERT_NE(texts.back(), nullptr);
    }
    for (int round = 0; round < 6; ++round) {
        uint32_t shared = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            int extra = (int)((i + (size_t)round) % 3);  // 0, 1 or 2 more holders
            for (int k = 0; k < extra; ++k)
                ASSERT_EQ(BsShareText(texts[i]), texts[i]);
            shared += extra > 0;
        }
        EXPECT_EQ(BsSharedTextCount(), before + shared) << "round " << round;
        for (size_t i = 0; i < texts.size(); ++i)
            for (int extra = (int)((i + (size_t)round) % 3); extra > 0; --extra)
                BsFreeText(texts[i]);
        EXPECT_EQ(BsSharedTextCount(), before) << "round " << round;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(std::string(texts[i]), "t" + std::to_string(i));
        BsFreeText(texts[i]);
    }
    // Freed to its last holder and made again: one free lets it go.
    for (int i = 0; i < 50; ++i) {
        const char* text = BrixScriptStrDup("again");
        ASSERT_NE(text, nullptr);
        BsShareText(text);
        BsFreeText(text);
        EXPECT_EQ(BsSharedTextCount(), before);
        EXPECT_STREQ(text, "again");
        BsFreeText(text);
    }
}
