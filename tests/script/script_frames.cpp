// Deep call chains: frames are found without walking the frame table, and a chain longer than the
// table holds fails at once with a message naming the limit.
#include <gtest/gtest.h>

#include "tests/script/ScriptTestHost.h"

namespace {

const char* kMutual = "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
                      "function db(n) { if (n == 0) { return 0; } return da(n - 1) + 1; }";

QSTATUS Depth(ScriptHost& h, uint32_t n, uint32_t* result)
{
    uintptr_t values[2] = {0, n};
    QSTATUS st = BrixScriptCall(h.ctx, h.mod, "da", false, 0, values, 0x20000011u, -1);
    *result = (uint32_t)values[0];
    return st;
}

// Each level keeps one frame; a search that walked the table and the caller chains for every call
// and block would take minutes at this depth.
TEST(ScriptFrames, MutualRecursionNineThousandLevelsDeep)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kMutual), 0);
    uint32_t result = 0;
    ASSERT_EQ(Depth(h, 9000, &result), 0) << h.Error();
    EXPECT_EQ(result, 9000u);
    uint32_t frames = h.mod->frameCount;
    EXPECT_LE(frames, 9003u);
    ASSERT_EQ(Depth(h, 9000, &result), 0);
    EXPECT_EQ(h.mod->frameCount, frames);  // the second run reuses the ended frames
}

TEST(ScriptFrames, ChainLongerThanTheTableFailsWithTheLimit)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kMutual), 0);
    uint32_t result = 0;
    EXPECT_EQ(Depth(h, 12000, &result), QS_FAIL);
    EXPECT_EQ(h.Error(), "Script error! too many frames: a module runs at most 10000 functions and blocks at once "
                         "(\"unknown\" : line=2)");
    EXPECT_EQ(h.mod->frameCount, 10000u);
    // The failed chain ends with the next call, which runs normally.
    ASSERT_EQ(Depth(h, 100, &result), 0);
    EXPECT_EQ(result, 100u);
}

// A table loaded from a saved state, then grown past its loaded entries by a deeper chain (up to the
// limit), runs as the table that was saved.
TEST(ScriptFrames, LoadedTableGrowsPastItsEntries)
{
    for (uint32_t depth : {3000u, 12000u}) {
        ScriptHost saved, loaded;
        ASSERT_EQ(saved.Load(kMutual), 0);
        ASSERT_EQ(loaded.Load(kMutual), 0);
        uint32_t result = 0, loadedResult = 0;
        ASSERT_EQ(Depth(saved, 40, &result), 0);
        size_t size = 0;
        uint8_t* blob = BrixScriptSaveFrames(saved.ctx, saved.mod, &size);
        ASSERT_NE(blob, nullptr);
        QSTATUS st = BrixScriptLoadFrames(loaded.ctx, loaded.mod, blob, size);
        BrixScriptFree(blob);
        ASSERT_EQ(st, 0) << loaded.Error();

        st = Depth(saved, depth, &result);
        EXPECT_EQ(Depth(loaded, depth, &loadedResult), st) << depth;
        EXPECT_EQ(loaded.Error(), saved.Error());
        EXPECT_EQ(loaded.mod->frameCount, saved.mod->frameCount) << depth;
        EXPECT_GT(loaded.mod->frameCount, 2000u);
        EXPECT_EQ(loadedResult, result) << depth;
        ASSERT_EQ(Depth(loaded, 100, &loadedResult), 0) << loaded.Error();
        EXPECT_EQ(loadedResult, 100u);
    }
}

// Frames whose stacks outgrow the room they start with (more slots and symbols than a small
// function has), a text on each, reused after the chain ends and after every frame is freed.
TEST(ScriptFrames, StacksOutgrowTheirFirstRoom)
{
    std::string body = "(n) { var a = n; var b = a + 1; var c = b + 1; var d = c + 1; var e = d + 1; var f = e + 1;\n"
                       "  var g = f + 1; var k = g + 1; var i = k + 1; var j = i + 1; var t = \"level \"; t = t + n;\n"
                       "  if (n == 0) { return j; } return ";
    ScriptHost h;
    ASSERT_EQ(h.Load("function wa" + body + "wb(n - 1) + j - a; }\nfunction wb" + body + "wa(n - 1) + j - a; }"), 0)
        << h.Error();
    for (int run = 0; run < 3; ++run) {
        uintptr_t values[2] = {0, 300};
        ASSERT_EQ(BrixScriptCall(h.ctx, h.mod, "wa", false, 0, values, 0x20000011u, -1), 0) << h.Error();
        EXPECT_EQ(values[0], 9u * 301u) << run;
        if (run == 1) {
            ASSERT_EQ(BrixScriptStop(h.ctx, h.mod, ""), 0);
        }
    }
}

}  // namespace
