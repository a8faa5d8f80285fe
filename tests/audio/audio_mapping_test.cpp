// Volume, pan and pitch mappings, the stream ring's wrap rule and the elapsed time across a wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QualtroAudio/AudioMapping.h"

// Tables of inputs and expected results pin three pieces of arithmetic: the mappings between float
// settings and integer device levels, the plan for writing one block into a ring buffer, and the
// time between two positions on a wrapping clock. Inputs outside the valid range, NaN among them,
// sit in the same tables, so clamping is checked with the ordinary values. No audio device is
// opened.
TEST(AudioMapping, VolumePanAndPitch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float volume;
        int32_t level;
    } volumes[] = {{1.0f, 0}, {0.5f, -312}, {0.0f, -10000}, {-3.0f, -10000}, {nan, -10000}, {7.0f, 0}, {0.1f, -5000}};
    for (const auto& v : volumes)
        EXPECT_EQ(v.level, AudioVolumeToLevel(v.volume)) << v.volume;
    // Both values fit 1 + level / 2000, so this does not undo the mapping above: 0.5 gives -312,
    // and -312 gives 0.844.
    EXPECT_NEAR(0.844f, AudioLevelToVolume(-312), 1e-4f);
    EXPECT_NEAR(0.0f, AudioLevelToVolume(-2000), 1e-6f);

    struct {
        float pan;
        // NaN pans to the centre, while a NaN volume gives the same level as volume 0.
        int32_t level;
    } pans[] = {{1.5f, 10000}, {-0.25f, -2500}, {-9.0f, -10000}, {nan, 0}};
    for (const auto& p : pans)
        EXPECT_EQ(p.level, AudioPanToLevel(p.pan)) << p.pan;
    EXPECT_FLOAT_EQ(-0.25f, AudioLevelToPan(-2500));

    struct {
        float pitch;
        // Results are held between 0 and 200000, so pitch 10 stops there instead of reaching
        // 441000.
        uint32_t hz;
    } pitches[] = {{0.5f, 22050}, {1.0f, 44100}, {-1.0f, 0}, {10.0f, 200000}, {nan, 0}};
    for (const auto& p : pitches)
        EXPECT_EQ(p.hz, AudioPitchToFrequency(p.pitch)) << p.pitch;
    EXPECT_FLOAT_EQ(0.5f, AudioFrequencyToPitch(22050));
}

TEST(AudioMapping, StreamRingWrites)
{
    EXPECT_EQ(2u * 22050 * 2 * 4, AudioStreamRingBytes(2, 22050));
    struct {
        uint32_t write, play, block;
        bool ok;
        // The first part goes at the lock offset, the second at the ring's start, and next is
        // where the following block begins. Writing 400 bytes at 800 gives 200 + 200, and next is
        // 200.
        uint32_t lock, first, second, next;
        // Set when the block covers the play cursor, but not when the two cursors are equal at the
        // start.
        bool overrun;
    } rows[] = {
        {0, 0, 400, true, 0, 400, 0, 400, false},
        {600, 700, 300, true, 600, 300, 0, 900, true},      // covers the play cursor
        {600, 600, 300, true, 600, 300, 0, 900, false},     // starts on it
        {700, 100, 300, true, 700, 300, 0, 1000, false},    // ends exactly at the ring's end
        {1000, 500, 300, true, 0, 0, 300, 300, false},      // then starts at the ring's start
        {1000, 200, 300, true, 0, 0, 300, 300, true},
        {800, 500, 400, true, 800, 200, 200, 200, false},   // wraps
        {800, 900, 400, true, 800, 200, 200, 200, true},
        {800, 100, 400, true, 800, 200, 200, 200, true},
        {0, 0, 1001, false, 0, 0, 0, 0, false},             // longer than the ring
        {0, 0, 0, false, 0, 0, 0, 0, false},
        {1001, 0, 10, false, 0, 0, 0, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.write << " " << r.play << " " << r.block);
        AudioRingWrite w;
        ASSERT_EQ(r.ok, PlanAudioRingWrite(1000, r.write, r.play, r.block, &w));
        if (!r.ok)
            continue;
        EXPECT_EQ(r.lock, w.nLockOffset);
        EXPECT_EQ(r.first, w.nFirst);
        EXPECT_EQ(r.second, w.nSecond);
        EXPECT_EQ(r.next, w.nNextWrite);
        EXPECT_EQ(r.overrun, w.bOverrun);
    }
}

TEST(AudioMapping, ElapsedTimeCountsForwardAcrossAWrap)
{
    // The clock wraps at 4000 ms: 100 up to the wrap and 100 after it.
    EXPECT_EQ(200u, AudioElapsedMs(3900, 100));
    EXPECT_EQ(200u, AudioElapsedMs(100, 300));
    EXPECT_EQ(0u, AudioElapsedMs(100, 100));
}
