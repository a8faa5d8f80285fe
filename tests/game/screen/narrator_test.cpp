// The narrator line: fade in, hold and fade out on game ticks, a replacing line that does not
// flash, and its record.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "HiddenObjects/src.v3/screen/NarratorLine.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/game/support/ScreenflowFixture.h"

namespace {

// Each phase is timed by the first tick that shows it. The limit of 400 is well past the expected
// end at tick 178, so a line that never goes away fails the test instead of hanging it.
TEST(NarratorLine, FadesInOverFourteenTicksHoldsOneHundredFiftyAndFadesOut)
{
    CNarratorLine line;
    // The speed is level per tick and the hold is in seconds: 5 seconds at 30 ticks each give 150.
    line.SetTiming(0.075f, 5.0f);
    EXPECT_EQ(150.0f, line.GetHoldTicks());
    line.Show(u"hello", 12);
    int full = 0, fadeOut = 0, gone = 0;
    for (int tick = 1; tick <= 400 && !gone; tick++) {
        line.Update(1.0f);
        if (!full && line.GetLevel() == 1.0f)
            full = tick;
        if (!fadeOut && !line.IsFadingIn())
            fadeOut = tick;
        if (!line.IsShown())
            gone = tick;
        ASSERT_GE(line.GetLevel(), 0.0f);
        ASSERT_LE(line.GetLevel(), 1.0f);
    }
    EXPECT_EQ(14, full);              // 14 x 0.075 passes 1
    EXPECT_EQ(14 + 150, fadeOut);     // then the whole hold
    EXPECT_EQ(14 + 150 + 14, gone);   // and the same fade down
    EXPECT_TRUE(line.GetText().empty());
}

// The 100 ticks cover the 14 of the fade in and about 86 of the hold, so a remaining hold of 150
// after the second Show can only come from a fresh start.
TEST(NarratorLine, ANewLineOverAShownOneKeepsItsLevelAndHoldsAgain)
{
    CNarratorLine line;
    line.Show(u"first", -1);
    for (int tick = 0; tick < 100; tick++)
        line.Update(1.0f);
    ASSERT_EQ(1.0f, line.GetLevel());
    line.Show(u"second", 3);
    EXPECT_EQ(1.0f, line.GetLevel());  // no flash
    EXPECT_EQ(150.0f, line.GetRemainingHold());
    EXPECT_EQ(u"second", line.GetText());
    line.Update(1.0f);
    EXPECT_EQ(1.0f, line.GetLevel());
    line.Clear();
    EXPECT_FALSE(line.IsShown());
    EXPECT_EQ(0.0f, line.GetLevel());

    // Timings of 0, below 0 or not a number keep the defaults; a still frame changes nothing.
    const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float v : bad) {
        CNarratorLine other;
        other.SetTiming(v, v);
        other.Show(u"x", -1);
        // The bad value is also used as a frame step, which must leave the level at 0. The next
        // whole tick then adds one default step, 0.075.
        other.Update(v);
        EXPECT_EQ(0.0f, other.GetLevel()) << v;
        other.Update(1.0f);
        EXPECT_FLOAT_EQ(0.075f, other.GetLevel()) << v;
        EXPECT_EQ(150.0f, other.GetHoldTicks()) << v;
    }
}

TEST(NarratorLine, TheRecordRoundTripsAndAValueOutOfRangeRestoresNothing)
{
    CNarratorLine line;
    line.SetTiming(0.1f, 2.0f);
    line.Show(u"the narrator speaks", 42);
    // Twenty ticks at 0.1 finish the fade and use part of the 60 tick hold, so the saved remaining
    // time differs from the full one.
    for (int tick = 0; tick < 20; tick++)
        line.Update(1.0f);
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(NARRATOR_PROFILE_CHUNK);
    CChunkSync save(chunk, true);
    ASSERT_TRUE(line.Sync(save));
    std::vector<uint8_t> good = ChunkBench::Bytes(chunk);

    CNarratorLine restored;
    CChunkSync load(bench.ChunkOf(good), false);
    ASSERT_TRUE(restored.Sync(load));
    EXPECT_EQ(line.GetText(), restored.GetText());
    EXPECT_TRUE(restored.IsShown());
    EXPECT_EQ(line.GetLevel(), restored.GetLevel());
    EXPECT_EQ(line.GetRemainingHold(), restored.GetRemainingHold());
    EXPECT_EQ(60.0f, restored.GetHoldTicks());
    EXPECT_EQ(42, restored.GetStringIndex());

    // The fields after the text: flag, level, speed, hold, remaining, string index.
    size_t after = good.size() - 21;
    // The last 21 bytes are a one-byte flag and five values of four bytes, which puts the level at
    // after + 1 and the string index at after + 17.
    const struct {
        const char* name;
        size_t at;
        float value;
        bool asFloat;
    } patches[] = {
        {"level above 1", after + 1, 2.0f, true},
        {"speed 0", after + 5, 0.0f, true},
        {"hold not a number", after + 9, std::numeric_limits<float>::quiet_NaN(), true},
        {"negative remaining hold", after + 13, -1.0f, true},
        {"string index below -1", after + 17, -5.0f, false},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> bad = good;
        if (p.asFloat) {
            std::memcpy(&bad[p.at], &p.value, 4);
        } else {
            // The string index is stored as an integer, so -5.0f is converted first; its float
            // bits would be another number.
            int32_t v = (int32_t)p.value;
            std::memcpy(&bad[p.at], &v, 4);
        }
        // A line already shown lets the test see that a failed read leaves the old text and index
        // alone.
        CNarratorLine kept;
        kept.Show(u"kept", 1);
        CChunkSync read(bench.ChunkOf(bad), false);
        EXPECT_FALSE(kept.Sync(read));
        EXPECT_EQ(u"kept", kept.GetText());
        EXPECT_EQ(1, kept.GetStringIndex());
    }
    // Every shorter prefix is tried, from no bytes at all to one byte missing, so a cut inside any
    // field has to fail.
    for (size_t n = 0; n < good.size(); n++) {
        CNarratorLine cut;
        std::vector<uint8_t> part(good.begin(), good.begin() + (long)n);
        CChunkSync read(bench.ChunkOf(part), false);
        EXPECT_FALSE(cut.Sync(read)) << n;
        EXPECT_FALSE(cut.IsShown()) << n;
    }
}

}  // namespace
