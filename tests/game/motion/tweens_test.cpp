// Fades, scale and position eases, their managers' slots and profile records, and the stopwatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "HiddenObjects/src.v3/core/Chronometer.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "tests/game/support/ScreenflowFixture.h"

namespace {

// Runs fades, scale and position eases, their saved records and a stopwatch against fake worlds,
// items, commands and clocks. A test builds a BareWorld, usually installs a FakeItemAccess over
// it, and then asks a manager to start a tween. Starting one already advances it once, so n later
// updates amount to n + 1 steps of 1/30 second. A tween that reaches its end stays listed until
// the next update, which removes it. Handles returned by the managers are slot numbers plus one,
// and 0 means that nothing was started. The hooks and the clock settings are globals, so tests
// that set them must keep the order shown.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------------------------------------
// AddFade: mode x item state

struct AddFadeCase {
    const char* name;
    // A sum of bits, as the keyword table further down shows: 1 shows, 2 hides, 4 inverts, 8
    // forces, 16 loops, 32 and 64 pick x or y, 128 is velocity, 256 superposition, 512 transition
    // and 1024 randomized. So 176 is 128 + 32 + 16.
    uint32_t mode;
    bool hidden;
    bool shaders;               // the renderer supports shaders
    bool noTransitionShader;    // the transition shader failed to load
    bool started;
    // Stays 0 in the rows where nothing starts, since there is no item to ask.
    uint32_t kind;              // of the started item
    uint8_t direction;          // of an alpha item
    float alpha;                // right after the add (a started item advanced once)
    // A started fade in leaves the hidden flag set while it runs, and a started fade out leaves it
    // clear. The forced modes change the flag at once.
    bool hiddenAfter;
    uint32_t fadeModeWord;
};

// Each row gets a fresh world with one item at alpha 0.5, so the result shows whether the mode
// wrote an end value, advanced one step or left alpha alone.
TEST(FadeManager, AddFadeFollowsTheModeAndTheItemState)
{
    const float step = 1.0f / 30.0f;   // one frame of a 1-second fade
    // Forced modes write alpha 0 or 1 directly and return no handle. A plain velocity mode leaves
    // alpha at 0.5, while 130 adds the hide bit and so also loses one step. A transition that
    // can't use its shader falls back to a plain alpha fade out and marks the item's fade mode;
    // with the force bit it hides the item immediately.
    const AddFadeCase cases[] = {
        {"force_invert shown", 12, false, true, false, false, 0, 0, 0.0f, true, 0},
        {"force_invert hidden", 12, true, true, false, false, 0, 0, 1.0f, false, 0},
        {"fade_invert hidden", 4, true, true, false, true, FADE_KIND_ALPHA, FADE_IN, 0.5f + step, true, 0},
        {"fade_invert shown", 4, false, true, false, true, FADE_KIND_ALPHA, FADE_OUT, 0.5f - step, false, 0},
        {"fade_show", 1, true, true, false, true, FADE_KIND_ALPHA, FADE_IN, 0.5f + step, true, 0},
        {"force_show", 9, true, true, false, false, 0, 0, 1.0f, false, 0},
        {"fade_hide", 2, false, true, false, true, FADE_KIND_ALPHA, FADE_OUT, 0.5f - step, false, 0},
        {"force_hide", 10, false, true, false, false, 0, 0, 0.0f, true, 0},
        {"fade_velocity", 128, false, true, false, true, FADE_KIND_VELOCITY, FADE_OUT, 0.5f, false, 0},
        {"fade_hide_velocity", 130, false, true, false, true, FADE_KIND_VELOCITY, FADE_OUT, 0.5f - step, false, 0},
        {"looped x", 176, false, true, false, true, FADE_KIND_VELOCITY_LOOPED, FADE_OUT, 0.5f, false, 0},
        {"looped y randomized", 1232, false, true, false, true, FADE_KIND_VELOCITY_LOOPED, FADE_OUT, 0.5f, false, 0},
        {"superposition", 256, false, true, false, false, 0, 0, 0.5f, false, 0},
        {"none", 0, false, true, false, false, 0, 0, 0.5f, false, 0},
        {"unknown bits", 0x1000, false, true, false, false, 0, 0, 0.5f, false, 0},
        {"transition", 512, false, true, false, true, FADE_KIND_TRANSITION, 0, 0.5f, false, 0},
        {"transition without shaders", 512, false, false, false, true, FADE_KIND_ALPHA_PLAIN, FADE_OUT,
         0.5f - step, false, FADE_MODE_OUT},
        {"transition shader missing", 512, false, true, true, true, FADE_KIND_ALPHA_PLAIN, FADE_OUT, 0.5f - step,
         false, FADE_MODE_OUT},
        {"forced transition", 512 | 8, false, true, false, false, 0, 0, 0.0f, true, 0},
    };
    for (const AddFadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BareWorld w;
        FakeItemAccess items(w.shared);
        w.engine->m_faults.shaders = c.shaders;
        w.shared->m_bNoTransitionShader = c.noTransitionShader ? 1 : 0;
        FakeItem& item = items.Item(1, 2);
        item.flags = c.hidden ? ITEM_FLAG_HIDDEN : 0;
        // Halfway between both ends, so a step up, a step down, a forced 0 and a forced 1 all give
        // different values.
        item.alpha = 0.5f;
        items.throwVelocity = {5.0f, 0.0f};
        CFadeManager fades(w.ctx);
        uint32_t handle = fades.AddFade(c.mode, 1.0f, 1, 2, nullptr);
        EXPECT_EQ(c.started, handle != 0);
        // Forced, superposition and empty modes return 0, which leaves no fade to inspect.
        if (handle) {
            ASSERT_NE(nullptr, fades.GetFade(handle));
            EXPECT_EQ(c.kind, fades.GetFade(handle)->GetKind());
            // Direction exists on alpha items; for kinds that fail this cast the direction column
            // is not checked.
            if (auto* alpha = dynamic_cast<CFadeItemAlpha*>(fades.GetFade(handle))) {
                EXPECT_EQ(c.direction, alpha->GetDirection());
            }
            EXPECT_EQ(1, fades.GetFadeCount());
        }
        EXPECT_NEAR(c.alpha, item.alpha, 1e-6f);
        EXPECT_EQ(c.hiddenAfter, (item.flags & ITEM_FLAG_HIDDEN) != 0);
        EXPECT_EQ(c.fadeModeWord, item.fadeMode);
    }
}

// A failed add must have no side effects: the handle is 0, the item keeps its alpha and not even
// an empty slot is left behind.
TEST(FadeManager, NothingIsStartedOrWrittenForAMissingItem)
{
    BareWorld w;
    FakeItemAccess items(w.shared, 1, 1);
    CFadeManager fades(w.ctx);
    CScalingManager scales(w.ctx);
    CPositionManager positions(w.ctx);
    // With one object holding one item, the pairs cover a negative object, an object one past the
    // end, a negative item and an item one past the end.
    const int32_t targets[][2] = {{-1, 0}, {1, 0}, {0, -2}, {0, 1}};
    for (const auto& t : targets) {
        EXPECT_EQ(0u, fades.AddFade(2, 1.0f, t[0], t[1], nullptr));
        // Mode 10 writes at once instead of starting a fade, so it needs its own check that a bad
        // target is caught before the write.
        EXPECT_EQ(0u, fades.AddFade(10, 1.0f, t[0], t[1], nullptr));
        EXPECT_EQ(0u, scales.AddScaling(1, 1, 1.0f, t[0], t[1], nullptr));
    }
    // Position eases accept WHOLE_OBJECT as the item, but the object must still exist.
    EXPECT_EQ(0u, positions.AddPosition(1, 1, 1.0f, 5, WHOLE_OBJECT, nullptr));
    EXPECT_EQ(0u, scales.AddScaling(9, 1, 1.0f, 0, 0, nullptr));   // no stored scale 9
    EXPECT_EQ(0u, scales.AddScaling(1, 0, 1.0f, 0, 0, nullptr));   // "none" is applied by the caller
    EXPECT_EQ(0u, positions.AddPosition(7, 1, 1.0f, 0, 0, nullptr));
    EXPECT_EQ(1.0f, items.Item(0, 0).alpha);
    // The slot count also includes freed slots, so 0 here proves that no slot was ever taken.
    EXPECT_EQ(0u, fades.GetSlotCount());
}

// A context whose shared block names no item access: nothing starts, and items started while an
// access was installed end at their next frame once it is gone.
TEST(FadeManager, WithoutTheItemAccessNothingStartsAndRunningItemsEnd)
{
    BareWorld w;
    CFadeManager fades(w.ctx);
    CScalingManager scales(w.ctx);
    CPositionManager positions(w.ctx);
    // One mode from each group: timed, inverted, forced, velocity, looped, superposition and
    // transition.
    const uint32_t modes[] = {1, 2, 4, 9, 10, 128, 130, 176, 256, 512};
    for (uint32_t mode : modes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(0u, fades.AddFade(mode, 1.0f, 1, 2, nullptr));
    }
    EXPECT_EQ(0u, scales.AddScaling(1, 1, 1.0f, 0, 0, nullptr));
    EXPECT_EQ(0u, positions.AddPosition(1, 1, 1.0f, 0, 0, nullptr));
    EXPECT_EQ(0u, positions.AddPosition(1, 1, 1.0f, 0, WHOLE_OBJECT, nullptr));
    // Counts can't be negative, so a zero sum means that all three are zero.
    EXPECT_EQ(0, fades.GetFadeCount() + scales.GetLiveCount() + positions.GetLiveCount());

    {
        // The access lives for this block alone. Leaving the block uninstalls it while the five
        // tweens are still running, which the assertion after the block confirms.
        FakeItemAccess items(w.shared);
        items.throwVelocity = {5.0f, 0.0f};
        EXPECT_NE(0u, fades.AddFade(2, 1.0f, 1, 2, nullptr));
        EXPECT_NE(0u, fades.AddFade(128, 1.0f, 1, 1, nullptr));
        EXPECT_NE(0u, fades.AddFade(176, 1.0f, 1, 0, nullptr));
        EXPECT_NE(0u, scales.AddScaling(1, 1, 1.0f, 0, 0, nullptr));
        EXPECT_NE(0u, positions.AddPosition(0, 1, 1.0f, 0, WHOLE_OBJECT, nullptr));
    }
    ASSERT_EQ(nullptr, GetItemAccess(w.ctx));
    // The tweens last a second, so finding them gone after two frames means that they ended for
    // lack of an item access and not because their time ran out.
    w.Frames(fades, 2);
    w.Frames(scales, 2);
    w.Frames(positions, 2);
    EXPECT_EQ(0, fades.GetFadeCount());
    EXPECT_EQ(0, scales.GetLiveCount());
    EXPECT_EQ(0, positions.GetLiveCount());
}

// Checks the two keyword tables against each other, then the helpers that sort mode words.
TEST(FadeManager, KeywordTablesAndModeHelpers)
{
    const struct {
        const char* word;
        uint32_t fade, velocity;
    } words[] = {
        {"none", 0, 0},
        {"fade_show", 1, 0},
        {"force_show", 9, 0},
        {"fade_hide", 2, 2},
        {"force_hide", 10, 10},
        {"fade_invert", 4, 0},
        {"force_invert", 12, 0},
        {"fade_transition", 512, 0},
        {"fade_velocity", 0, 128},
        {"fade_hide_velocity", 0, 130},
        {"fade_velocity_looped_x", 0, 176},
        {"fade_velocity_looped_y", 0, 208},
        {"fade_velocity_looped_randomized_x", 0, 1200},
        {"fade_velocity_looped_randomized_y", 0, 1232},
        {"superposition", 0, 256},
        {"Fade_Show", 0, 0},
        {"", 0, 0},
    };
    for (const auto& w : words) {
        EXPECT_EQ(w.fade, GetFadeModeByName(w.word)) << w.word;
        EXPECT_EQ(w.velocity, GetVelocityFadeModeByName(w.word)) << w.word;
    }
    // A null word is allowed and reads as no mode.
    EXPECT_EQ(0u, GetFadeModeByName(nullptr));

    const struct {
        uint32_t mode;
        bool timed;
        // Any bit in the low byte collapses to 1 and the higher bits are kept: 0x2C2 is 0x200 +
        // 0xC2 and becomes 0x201, and 1232 is 0x400 + 0xD0 and becomes 0x401. With an empty low
        // byte, 256 stays 256.
        uint32_t normalized;
    } modes[] = {{0, false, 0},        {1, true, 1},         {2, true, 1},        {10, false, 1},
                 {256, false, 256},    {257, true, 257},     {512, true, 512},    {0x2C2, true, 0x201},
                 {1232, true, 0x401}};
    for (const auto& m : modes) {
        // Modes with the force bit, such as 10, and superposition alone finish at once and are not
        // timed, whereas 257 is timed because of its show bit.
        EXPECT_EQ(m.timed, IsTimedFadeMode(m.mode)) << m.mode;
        EXPECT_EQ(m.normalized, NormalizeFadeFlags(m.mode)) << m.mode;
    }
}

// ---------------------------------------------------------------------------------------------
// Timing of the items

struct AlphaTimingCase {
    const char* name;
    uint32_t mode;
    float seconds;
    int frames;          // updates after the add
    float alpha;
    // A finished fade still counts as running here until the update after its last step.
    bool running;        // still listed after those updates
};

// Durations of zero, below zero or NaN must end the fade at its final alpha instead of dividing by
// them or running forever.
TEST(FadeItems, AlphaTimingTable)
{
    // The add supplies the first step, so 14 updates make 15 steps, and 15/30 is one half. Thirty
    // steps complete a second and one more update drops the fade; that is 30 updates after the
    // add, and the row allows one extra.
    const AlphaTimingCase cases[] = {
        {"0 s ends on its first advance", 1, 0.0f, 0, 1.0f, true},
        {"0 s leaves on the next frame", 1, 0.0f, 1, 1.0f, false},
        {"negative duration ends at once", 1, -2.0f, 1, 1.0f, false},
        {"NaN duration ends at once", 2, kNaN, 1, 0.0f, false},
        {"half of a 1 s fade in", 1, 1.0f, 14, 0.5f, true},
        {"a 1 s fade in ends within a second and a frame", 1, 1.0f, 31, 1.0f, false},
        {"half of a 1 s fade out", 2, 1.0f, 14, 0.5f, true},
    };
    for (const AlphaTimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        BareWorld w;
        FakeItemAccess items(w.shared);
        FakeItem& item = items.Item(0, 1);
        // The item starts at the opposite end from the one its mode leads to, so reaching the
        // expected alpha can't happen by itself.
        item.alpha = (c.mode & FADE_MODE_IN) ? 0.0f : 1.0f;
        item.flags = (c.mode & FADE_MODE_IN) ? ITEM_FLAG_HIDDEN : 0;
        CFadeManager fades(w.ctx);
        ASSERT_NE(0u, fades.AddFade(c.mode, c.seconds, 0, 1, nullptr));
        w.Frames(fades, c.frames);
        // Checked apart from the value so that a NaN that leaked from the duration is named as
        // such in the failure.
        EXPECT_FALSE(std::isnan(item.alpha));
        EXPECT_NEAR(c.alpha, item.alpha, 1e-5f);
        EXPECT_EQ(c.running ? 1 : 0, fades.GetFadeCount());
    }
}

// Stopping a fade early must leave the item as if the fade had run to its end, and the command
// must fire once however many times removal is tried.
TEST(FadeItems, AFadeInStartsFromTheCurrentAlphaAndStopWritesTheEndAndFiresOnce)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    CommandRecorder commands;
    FakeItem& item = items.Item(0, 0);
    item.alpha = 0.5f;
    // The second flag asks for the drag offset to be cleared when the fade ends. Both flags must
    // be gone afterwards.
    item.flags = ITEM_FLAG_HIDDEN | ITEM_FLAG_RESET_DRAG_AT_FADE_END;
    item.drag = {4.0f, 5.0f, 6.0f};
    CFadeManager fades(w.ctx);
    CommandHandle command = CommandRecorder::Handle(41);
    uint32_t handle = fades.AddFade(1, 1.0f, 0, 0, &command);
    // The test stores the handle in the item itself, so the later check for 0 shows that stopping
    // the fade clears it.
    item.fadeHandle = handle;
    // The fade holds a lock on the command for as long as it may still have to fire it.
    EXPECT_EQ(1, commands.Locks(41));
    w.Frames(fades, 10);
    // Eleven steps, one from the add and ten from the frames, on top of the starting 0.5: about
    // 0.867. A fade that restarted from 0 would stand at 0.367.
    EXPECT_NEAR(0.5f + 11.0f / 30.0f, item.alpha, 1e-5f);
    EXPECT_EQ(0, commands.Fires(41));
    // Removed midway: the final state is written and the command fires, once.
    EXPECT_EQ(QS_OK, fades.RemoveFade(handle));
    EXPECT_EQ(1.0f, item.alpha);
    EXPECT_EQ(0u, item.flags);
    EXPECT_EQ(0.0f, item.drag.x);
    EXPECT_EQ(0u, item.fadeHandle);
    EXPECT_EQ(1, commands.Fires(41));
    // The slot is already free, so a second removal fails, and releasing the manager must not fire
    // the command again either.
    EXPECT_EQ(QS_FAIL, fades.RemoveFade(handle));
    fades.Release();
    EXPECT_EQ(1, commands.Fires(41));
}

// Each step moves the item by the current velocity and then multiplies that velocity by the
// friction.
TEST(FadeItems, AVelocitySlideMovesByTenNineEightThenSnaps)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    FakeItem& item = items.Item(0, 3);
    items.throwVelocity = {10.0f, 0.0f};
    items.throwFriction = 0.9f;
    CFadeManager fades(w.ctx);
    uint32_t handle = fades.AddFade(FADE_MODE_VELOCITY, 1.0f, 0, 3, nullptr);
    ASSERT_NE(0u, handle);
    // The add already applied the first step of 10. The next two add 9 and 8.1, giving 19 and
    // 27.1.
    EXPECT_NEAR(10.0f, item.drag.x, 1e-4f);
    fades.Update();
    EXPECT_NEAR(19.0f, item.drag.x, 1e-4f);
    fades.Update();
    EXPECT_NEAR(27.1f, item.drag.x, 1e-4f);
    EXPECT_EQ(0, item.snaps);
    // 10 x 0.9^n falls below 1 at the 22nd advance: snapped, and gone on the next frame.
    w.Frames(fades, 18);
    EXPECT_EQ(0, item.snaps);
    fades.Update();
    EXPECT_EQ(1, item.snaps);
    EXPECT_EQ(90.0f, item.drag.x);   // the fake grid is 10 units
    // Snapping and removal happen in different updates, so the slide is still counted here.
    EXPECT_EQ(1, fades.GetFadeCount());
    fades.Update();
    EXPECT_EQ(0, fades.GetFadeCount());
    // The drag command is due once per slide, not once per step.
    EXPECT_EQ(1, item.dragCommands);
    // A slide without the hide bit must not leave the item hidden at its end.
    EXPECT_EQ(0u, item.flags & ITEM_FLAG_HIDDEN);
}

// With such frictions the velocity would never decay below the stopping limit by itself, or would
// turn into NaN. The slide must still end, with an offset that is a finite number.
TEST(FadeItems, FrictionOfOneOrMoreStillStopsTheSlide)
{
    const float frictions[] = {1.0f, 1.5f, kNaN, -0.5f};
    for (float friction : frictions) {
        SCOPED_TRACE(friction);
        BareWorld w;
        FakeItemAccess items(w.shared);
        items.throwVelocity = {50.0f, -50.0f};
        items.throwFriction = friction;
        CFadeManager fades(w.ctx);
        ASSERT_NE(0u, fades.AddFade(FADE_MODE_VELOCITY, 1.0f, 0, 0, nullptr));
        // Far more frames than the one-second duration needs, so a slide that is still listed
        // would be one that never ends.
        w.Frames(fades, 2000);
        EXPECT_EQ(0, fades.GetFadeCount());
        EXPECT_TRUE(std::isfinite(items.Item(0, 0).drag.x));
    }
}

// Mode 208 carries the y bit, so the larger x velocity must be ignored altogether.
TEST(FadeItems, ALoopedSlideOnYLeavesXAndWrapsEveryFrame)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    FakeItem& item = items.Item(1, 1);
    items.throwVelocity = {30.0f, 8.0f};
    // The y velocity of 8 halves each step to 4, 2, 1 and 0.5, so it falls below 1 at the fourth
    // step. That is why at least four wraps are expected.
    items.throwFriction = 0.5f;
    CFadeManager fades(w.ctx);
    ASSERT_NE(0u, fades.AddFade(208, 1.0f, 1, 1, nullptr));
    w.Frames(fades, 10);
    EXPECT_EQ(0.0f, item.drag.x);
    EXPECT_EQ(1, item.snaps);
    EXPECT_GE(item.wraps, 4);
    EXPECT_EQ(0, fades.GetFadeCount());
}

// Scale eases follow the same clock as fades, but report progress as an offset from the current
// slot's scale and switch slots when they end.
TEST(EaseItems, TimingTable)
{
    struct Case {
        const char* name;
        const char* curve;
        float seconds;
        int frames;      // updates after the add
        // While the ease runs, the current slot stays at 0 and the offset grows towards 10. At the
        // end the slot becomes 1 and the offset returns to 0, so the visible scale doesn't jump.
        float offset;    // scale offset (delta 10)
        int32_t slot;    // current scale slot afterwards
    };
    // At half time outQuad gives 10 x 0.5 x 0.5 = 2.5, so here it starts slowly. After three steps
    // of a second, inQuad gives 10 x (1 - 0.81) = 1.9. The linear row makes 30 of 90 steps. The 0
    // s row has the full offset but still the old slot, because no update has followed the add.
    const Case cases[] = {
        {"outQuad at half time", "outQuad", 1.0f, 14, 2.5f, 0},
        {"linear at a third", "linear", 3.0f, 29, 10.0f / 3.0f, 0},
        {"inQuad starts fast", "inQuad", 1.0f, 2, 10.0f * (1.0f - 0.9f * 0.9f), 0},
        {"0 s ends at once", "outQuad", 0.0f, 0, 10.0f, 0},
        {"negative ends at once", "linear", -1.0f, 1, 0.0f, 1},
        {"the end writes the slot", "linear", 1.0f, 31, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareWorld w;
        FakeItemAccess items(w.shared);
        FakeItem& item = items.Item(0, 2);
        CScalingManager scales(w.ctx);
        uint32_t handle = scales.AddScaling(1, GetEaseIndexByName(c.curve), c.seconds, 0, 2, nullptr);
        ASSERT_NE(0u, handle);
        item.scaleHandle = handle;
        w.Frames(scales, c.frames);
        EXPECT_NEAR(c.offset, item.scaleOffset, 1e-4f);
        EXPECT_EQ(c.slot, item.scaleSlot);
    }
}

// Slot 0 means the origin whatever is stored in entry 0, both as a target and as a starting point.
TEST(EaseItems, PositionSlotZeroIsTheOriginAndObjectsMoveToo)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    FakeItem& item = items.Item(1, 0);   // current slot 1 at (10, 20, 30); entry 0 holds (100, 100, 0)
    FakeItem& object = items.objects[1].whole;
    CommandRecorder commands;
    CPositionManager positions(w.ctx);
    CommandHandle command = CommandRecorder::Handle(9);
    // A duration of 0 puts the whole offset in place during the add, so the target can be read
    // before any update.
    ASSERT_NE(0u, positions.AddPosition(0, GetEaseIndexByName("linear"), 0.0f, 1, 0, &command));
    // Going from (10, 20, 30) to the origin takes minus that vector. Using the stored entry 0
    // would have given 90, 80 and -30 instead.
    EXPECT_FLOAT_EQ(-10.0f, item.positionOffset.x);
    EXPECT_FLOAT_EQ(-20.0f, item.positionOffset.y);
    EXPECT_FLOAT_EQ(-30.0f, item.positionOffset.z);
    // Now slot 0 is the start: y moves from 0 to 20. Measured from the stored entry it would have
    // been -80.
    object.positionSlot = 0;
    ASSERT_NE(0u, positions.AddPosition(1, GetEaseIndexByName("linear"), 0.0f, 1, WHOLE_OBJECT, nullptr));
    EXPECT_FLOAT_EQ(20.0f, object.positionOffset.y);
    // The update after the last step writes the new slots, clears the offsets and fires the
    // command.
    positions.Update();
    EXPECT_EQ(0, item.positionSlot);
    EXPECT_EQ(1, object.positionSlot);
    EXPECT_EQ(0.0f, item.positionOffset.x);
    EXPECT_EQ(1, commands.Fires(9));
}

// The pause flags belong to the item, and a position ease on its whole object must not take notice
// of them.
TEST(TweenSlots, PausedItemsWaitAndObjectsAreNeverPaused)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    FakeItem& item = items.Item(0, 0);
    CScalingManager scales(w.ctx);
    CPositionManager positions(w.ctx);
    ASSERT_NE(0u, scales.AddScaling(1, 1, 1.0f, 0, 0, nullptr));
    ASSERT_NE(0u, positions.AddPosition(0, 1, 1.0f, 0, WHOLE_OBJECT, nullptr));
    // Taken after the add, whose first step has already moved both values.
    float scale = item.scaleOffset, moved = items.objects[0].whole.positionOffset.x;
    item.scalePause = 1;
    item.positionPause = 1;
    // More than three times the ease's length, so an ease that ignored the pause would have
    // finished and left the list.
    w.Frames(scales, 100);
    // Few enough frames that the object's ease is still under way, with an offset different from
    // the one after the add.
    w.Frames(positions, 5);
    EXPECT_EQ(scale, item.scaleOffset);
    EXPECT_EQ(1, scales.GetLiveCount());
    EXPECT_NE(moved, items.objects[0].whole.positionOffset.x);
    item.scalePause = 0;
    scales.Update();
    // The ease survives the pause and moves again at the first update after the flag is cleared.
    EXPECT_GT(item.scaleOffset, scale);
}

// Reusing the lowest free slot keeps the table short, but it also means that an old handle can
// come to name a newer tween.
TEST(TweenSlots, HandlesAreSlotPlusOneAndFreedSlotsAreReusedAndCounted)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    CFadeManager fades(w.ctx);
    CScalingManager scales(w.ctx);
    CPositionManager positions(w.ctx);
    uint32_t a = fades.AddFade(2, 1.0f, 0, 0, nullptr), b = fades.AddFade(2, 1.0f, 0, 1, nullptr);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(2u, b);
    EXPECT_EQ(QS_OK, fades.RemoveFade(a));
    EXPECT_EQ(1, fades.GetFadeCount());
    // Slot 0 was freed and is taken before the table grows, so the handle is 1 again and not 3.
    EXPECT_EQ(1u, fades.AddFade(2, 1.0f, 0, 2, nullptr));
    EXPECT_EQ(2, fades.GetFadeCount());

    uint32_t s = scales.AddScaling(1, 1, 1.0f, 0, 0, nullptr);
    EXPECT_EQ(QS_OK, scales.RemoveScaling(s));
    EXPECT_EQ(s, scales.AddScaling(1, 1, 1.0f, 0, 1, nullptr));
    EXPECT_EQ(1, scales.GetLiveCount());
    uint32_t p = positions.AddPosition(0, 1, 1.0f, 0, 0, nullptr);
    EXPECT_EQ(QS_OK, positions.RemovePosition(p));
    EXPECT_EQ(p, positions.AddPosition(0, 1, 1.0f, 0, 1, nullptr));
    EXPECT_EQ(1, positions.GetLiveCount());

    // Handles out of range hold nothing.
    const uint32_t bad[] = {0u, 3u, 0xFFFFFFFFu};
    for (uint32_t h : bad) {
        EXPECT_EQ(nullptr, fades.GetFade(h)) << h;
        EXPECT_EQ(QS_FAIL, fades.RemoveFade(h)) << h;
        EXPECT_EQ(QS_FAIL, scales.RemoveScaling(h)) << h;
    }
}

// Clearing the list empties the slots without shrinking the table; the slot count stays at 2 while
// the live count drops to 0.
TEST(TweenSlots, RemoveAllFadesFreesTheSlotsSoNothingRunsTwice)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    CommandRecorder commands;
    CFadeManager fades(w.ctx);
    CommandHandle command = CommandRecorder::Handle(5);
    uint32_t handle = fades.AddFade(2, 1.0f, 0, 0, &command);
    fades.AddFade(1, 1.0f, 0, 1, nullptr);
    fades.RemoveAllFades();
    EXPECT_EQ(0, fades.GetFadeCount());
    EXPECT_EQ(2u, fades.GetSlotCount());
    EXPECT_EQ(nullptr, fades.GetFade(handle));
    // Update, removal by handle and release each get a chance to stop the removed fade a second
    // time. The single fire checked below shows that none does.
    fades.Update();
    EXPECT_EQ(QS_FAIL, fades.RemoveFade(handle));
    fades.Release();
    EXPECT_EQ(1, commands.Fires(5));
    // The manager can still be used after a release and hands out the first handle again.
    EXPECT_EQ(1u, fades.AddFade(2, 1.0f, 0, 0, nullptr));
}

// Removes every fade from inside the command that a finishing fade fires.
CFadeManager* g_pReentrantFades = nullptr;
// Passed as a plain function pointer, so it can't capture the manager and reads it from the
// global. The hook is told of other operations too, and acting on those would clear the fades too
// early.
void RemoveAllOnFire(int operation, const CommandHandle& handle)
{
    if (operation == MANAGED_COMMAND_FIRE && g_pReentrantFades)
        g_pReentrantFades->RemoveAllFades();
}

// The command clears the fade list while Update is still walking it, so the walk must cope with
// slots that empty under it.
TEST(TweenSlots, ACommandThatRemovesTheFadesWhileOneStopsIsSafe)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    CFadeManager fades(w.ctx);
    CommandHandle command = CommandRecorder::Handle(3);
    // With a duration of 0 this fade is finished by the add, so the very next Update stops it and
    // fires the command. The second fade lasts 5 seconds and can be gone only because the command
    // removed it.
    fades.AddFade(2, 0.0f, 0, 0, &command);
    fades.AddFade(2, 5.0f, 0, 1, nullptr);
    g_pReentrantFades = &fades;
    g_pfnManagedCommandHook = RemoveAllOnFire;
    fades.Update();
    // Both globals are cleared before the local manager is destroyed, so a command fired later
    // can't reach a dead pointer.
    g_pfnManagedCommandHook = nullptr;
    g_pReentrantFades = nullptr;
    EXPECT_EQ(0, fades.GetFadeCount());
    // Removal from inside the command still writes the end state: the interrupted fade out is at
    // 0, not partway.
    EXPECT_EQ(0.0f, items.Item(0, 1).alpha);
}

// Raising one item rearranges the superposed items among the draw positions they already hold. The
// other items keep their places.
TEST(FadeManager, SuperpositionMovesOnlyTheGroup)
{
    BareWorld w;
    FakeItemAccess items(w.shared, 1, 5);
    // Items 0, 2 and 4 are superposed; item 0 goes to the top of the group.
    for (int i : {0, 2, 4})
        items.Item(0, i).fadeMode = ITEM_FADE_MODE_SUPERPOSED;
    CFadeManager fades(w.ctx);
    // The reordering is done at once, so no fade is started and the handle is 0.
    EXPECT_EQ(0u, fades.AddFade(FADE_MODE_SUPERPOSITION, 1.0f, 0, 0, nullptr));
    // The group holds positions 0, 2 and 4 with items 0, 2, 4. Moving item 0 to the top gives 2,
    // 4, 0 in those positions, while items 1 and 3 stay at 1 and 3.
    const int32_t drawn[] = {2, 1, 4, 3, 0};
    for (int p = 0; p < 5; p++)
        EXPECT_EQ(drawn[p], items.GetDrawOrder(w.ctx, 0, p)) << p;
    // Item 2 next: order 4, 1, 0, 3, 2.
    fades.BringToTopOfSuperposition(0, 2);
    const int32_t again[] = {4, 1, 0, 3, 2};
    for (int p = 0; p < 5; p++)
        EXPECT_EQ(again[p], items.GetDrawOrder(w.ctx, 0, p)) << p;
    // An item outside the group changes nothing.
    fades.BringToTopOfSuperposition(0, 1);
    for (int p = 0; p < 5; p++)
        EXPECT_EQ(again[p], items.GetDrawOrder(w.ctx, 0, p)) << p;
}

// A rotation request returns a running count and not a reusable slot handle, and an empty chunk is
// a valid saved state.
TEST(RotationManager, CountsRequestsAndSavesNothing)
{
    BareWorld w;
    CRotationManager rotations(w.ctx);
    EXPECT_EQ(1, rotations.AddRotation(0.5f, 1.0f, 0, 0, nullptr));
    EXPECT_EQ(2, rotations.AddRotation(0.5f, 1.0f, 0, 1, nullptr));
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(ROTATION_PROFILE_CHUNK);
    EXPECT_EQ(QS_OK, rotations.SaveToProfile(&bench.document, chunk));
    EXPECT_EQ(0u, chunk->GetDataLength());
    EXPECT_EQ(QS_OK, rotations.LoadFromProfile(chunk));
}

// ---------------------------------------------------------------------------------------------
// Profile records

// Every fade kind and both eases, in one manager each.
struct SavedManagers {
    CFadeManager fades;
    CScalingManager scales;
    CPositionManager positions;
    explicit SavedManagers(WorldContext* ctx) : fades(ctx), scales(ctx), positions(ctx) {}
};

// Fills the managers for the profile tests. The order matters: the fades take handles 1 to 7 in
// turn, and the round trip test checks the kinds by handle.
void StartOneOfEach(BareWorld& w, FakeItemAccess& items, SavedManagers& m)
{
    CommandHandle command = CommandRecorder::Handle(77);
    items.throwVelocity = {12.0f, -7.0f};
    items.Item(0, 0).alpha = 0.0f;
    items.Item(0, 0).flags = ITEM_FLAG_HIDDEN;
    m.fades.AddFade(1, 2.0f, 0, 0, &command);
    m.fades.AddFade(130, 2.0f, 0, 1, nullptr);
    m.fades.AddFade(208, 2.0f, 0, 2, nullptr);
    m.fades.AddFade(512, 2.0f, 0, 3, nullptr);
    // Shaders are off for this one add, so the same mode 512 falls back to a plain alpha fade at
    // handle 5. They go back on for what follows.
    w.engine->m_faults.shaders = false;
    m.fades.AddFade(512, 2.0f, 1, 0, nullptr);
    w.engine->m_faults.shaders = true;
    uint32_t freed = m.fades.AddFade(2, 2.0f, 1, 1, nullptr);
    m.fades.AddFade(2, 2.0f, 1, 2, nullptr);
    // Handle 6 becomes a gap between live fades, so the record must keep empty slots for handle 7
    // to stay valid.
    m.fades.RemoveFade(freed);   // a free slot in the middle
    m.scales.AddScaling(1, GetEaseIndexByName("inEaseOutBack"), 2.0f, 1, 3, &command);
    m.positions.AddPosition(0, GetEaseIndexByName("outBounce"), 2.0f, 1, 1, nullptr);
    m.positions.AddPosition(1, GetEaseIndexByName("linear"), 2.0f, 0, WHOLE_OBJECT, nullptr);
    // Together with the add this makes four steps of a 2-second tween, so the saved records are
    // taken partway and not at the start.
    w.Frames(m.fades, 3);
    w.Frames(m.scales, 3);
    w.Frames(m.positions, 3);
}

// Saving, loading and saving again must give identical bytes, which also catches fields that are
// written but not read back.
TEST(TweenProfile, EveryKindRoundTripsByteForByte)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    SavedManagers saved(w.ctx), restored(w.ctx);
    // Shaders must be on before the tweens start, or handle 4 would be a plain alpha fade instead
    // of a transition.
    w.engine->m_faults.shaders = true;
    StartOneOfEach(w, items, saved);
    ChunkBench bench;
    // Through the base class one loop serves all three managers. They also share one chunk
    // identifier here, as each chunk is filled and read by managers of the same type.
    CTweenSlots* pairs[3][2] = {{&saved.fades, &restored.fades},
                                {&saved.scales, &restored.scales},
                                {&saved.positions, &restored.positions}};
    for (auto& pair : pairs) {
        CChunk* first = bench.NewChunk(FADE_PROFILE_CHUNK);
        ASSERT_EQ(QS_OK, pair[0]->SaveToProfile(&bench.document, first));
        // Saving leaves the position behind the written data, so loading has to go back to the
        // beginning.
        first->Rewind();
        ASSERT_EQ(QS_OK, pair[1]->LoadFromProfile(first));
        EXPECT_EQ(pair[0]->GetLiveCount(), pair[1]->GetLiveCount());
        // Equal slot counts matter as much as equal live counts, since handles held elsewhere are
        // derived from slot positions.
        EXPECT_EQ(pair[0]->GetSlotCount(), pair[1]->GetSlotCount());
        CChunk* second = bench.NewChunk(FADE_PROFILE_CHUNK);
        ASSERT_EQ(QS_OK, pair[1]->SaveToProfile(&bench.document, second));
        EXPECT_EQ(ChunkBench::Bytes(first), ChunkBench::Bytes(second));
    }
    // In handle order, as StartOneOfEach created them; the 0 at handle 6 stands for the freed
    // slot.
    const uint32_t kinds[] = {FADE_KIND_ALPHA, FADE_KIND_VELOCITY, FADE_KIND_VELOCITY_LOOPED, FADE_KIND_TRANSITION,
                              FADE_KIND_ALPHA_PLAIN, 0, FADE_KIND_ALPHA};
    for (uint32_t h = 1; h <= 7; h++) {
        CFadeItem* f = restored.fades.GetFade(h);
        EXPECT_EQ(kinds[h - 1], f ? f->GetKind() : 0u) << h;
    }
    auto* transition = dynamic_cast<CFadeItemTransition*>(restored.fades.GetFade(4));
    ASSERT_NE(nullptr, transition);
    // A restored transition starts over at progress 0, although the saved one had been running for
    // several frames.
    EXPECT_EQ(0.0f, transition->GetProgress());
    auto* ease = dynamic_cast<CEaseItem*>(restored.scales.GetItemByHandle(1));
    ASSERT_NE(nullptr, ease);
    EXPECT_STREQ("inEaseOutBack", ease->GetCurveName());
}

// The ease was started towards slot 1, but after a load it finishes by writing slot 0, so the
// target slot does not survive the round trip.
TEST(TweenProfile, ARestoredEaseEndsAtSlotZero)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    CScalingManager saved(w.ctx), restored(w.ctx);
    FakeItem& item = items.Item(0, 0);
    ASSERT_NE(0u, saved.AddScaling(1, 1, 1.0f, 0, 0, nullptr));
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(SCALING_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, saved.SaveToProfile(&bench.document, chunk));
    chunk->Rewind();
    ASSERT_EQ(QS_OK, restored.LoadFromProfile(chunk));
    // Set to 1 beforehand, because the item already stands at slot 0 and the final write would
    // otherwise not be visible.
    item.scaleSlot = 1;
    // Enough for the 30 steps of a second, the removing update and some margin.
    w.Frames(restored, 40);
    EXPECT_EQ(0, restored.GetLiveCount());
    EXPECT_EQ(0, item.scaleSlot);
    // The original ease was never updated after the save. It is ended after the checks, so that
    // stopping it can't affect the values they read.
    saved.RemoveAllItems();
}

// A load either restores the whole record or fails and leaves the manager empty; half a table
// would leave handles pointing at the wrong fades.
TEST(TweenProfile, DamagedRecordsFailAndRestoreNothing)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    SavedManagers saved(w.ctx);
    StartOneOfEach(w, items, saved);
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(FADE_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, saved.fades.SaveToProfile(&bench.document, chunk));
    std::vector<uint8_t> good = ChunkBench::Bytes(chunk);

    // Every truncation fails and leaves the manager empty.
    for (size_t n = 0; n < good.size(); n++) {
        CFadeManager fades(w.ctx);
        // A fade that exists before the load shows that a failed load also drops the old contents.
        fades.AddFade(2, 1.0f, 1, 3, nullptr);
        std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        EXPECT_TRUE(QFailed(fades.LoadFromProfile(bench.ChunkOf(cut)))) << n;
        EXPECT_EQ(0, fades.GetFadeCount()) << n;
        EXPECT_EQ(0u, fades.GetSlotCount()) << n;
    }

    struct Patch {
        const char* name;
        // Each patch overwrites one 32-bit field of an otherwise good record, so a failure is due
        // to that field alone.
        size_t at;
        uint32_t value;
    };
    // live count at 0, slot count at 4, first kind at 8, its object at 12 and item at 16.
    const Patch patches[] = {
        {"unknown kind", 8, 9},
        {"slot count beyond the bound", 4, 0xFFFFFFFFu},
        {"live count above the slots", 0, 100},
        {"negative live count", 0, 0xFFFFFFFFu},
        {"negative object", 12, 0xFFFFFFFFu},
        {"whole object in a fade", 16, 0xFFFFFFFFu},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[p.at], &p.value, 4);
        CFadeManager fades(w.ctx);
        EXPECT_TRUE(QFailed(fades.LoadFromProfile(bench.ChunkOf(bad))));
        EXPECT_EQ(0, fades.GetFadeCount());
    }

    // An unknown curve name fails the scale record.
    CChunk* scaleChunk = bench.NewChunk(SCALING_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, saved.scales.SaveToProfile(&bench.document, scaleChunk));
    std::vector<uint8_t> scaleBytes = ChunkBench::Bytes(scaleChunk);
    std::vector<uint8_t> renamed = scaleBytes;
    const char* name = "inEaseOutBack";
    // The curve is stored by name as plain characters, so it can be found in the bytes. Changing
    // one letter keeps the length, and the record stays well formed except for the unknown name.
    auto at = std::search(renamed.begin(), renamed.end(), name, name + std::strlen(name));
    // The write through the iterator below needs a real match; at the end position it would go
    // outside the vector.
    ASSERT_NE(renamed.end(), at);
    *at = 'X';
    CScalingManager scales(w.ctx);
    EXPECT_TRUE(QFailed(scales.LoadFromProfile(bench.ChunkOf(renamed))));
    EXPECT_EQ(0, scales.GetLiveCount());
}

// ---------------------------------------------------------------------------------------------
// Stopwatch

TEST(Chronometer, MicrosecondsAtAnyCounterFrequency)
{
    struct Case {
        uint64_t frequency;
        uint64_t counts;
        uint64_t microseconds;
    };
    // Results are rounded down: 7 counts at 10 MHz are 0.7 microseconds and read 0, and 1789772
    // counts at 3579545 Hz are about 499999.86. In the last row, multiplying the counts by 1000000
    // first would give about 2.8 x 10^20, beyond 64 bits, so whole seconds have to be split off
    // before scaling.
    const Case cases[] = {
        {10000000, 25000000, 2500000},   // 10 MHz, 2.5 s
        {10000000, 7, 0},
        {3579545, 3579545, 1000000},     // 3.58 MHz: one second is one second
        {3579545, 1789772, 499999},
        {500000, 1, 2},                  // below 1 MHz
        {500000, 750000, 1500000},
        {1000, 0xFFFFFFFFFFFFull, 281474976710655000ull},
    };
    FakeClock clock;
    for (const Case& c : cases) {
        // Both values are in place before the watch exists. The counter starts at 1000 and not at
        // 0, so a watch that ignored its start value would read too much.
        FakeClock::s_frequency = c.frequency;
        FakeClock::s_counter = 1000;
        CChronometer watch;
        watch.Start();
        clock.Advance(c.counts);
        EXPECT_EQ(c.microseconds, watch.GetElapsedMicroseconds()) << c.frequency << " " << c.counts;
    }
    // A counter that went back counts from its zero; without a frequency the watch reads 0.
    FakeClock::s_frequency = 500000;
    CChronometer back;
    FakeClock::s_counter = 900;
    back.Start();
    FakeClock::s_counter = 50;
    // The counter stands at 50, and at 500000 Hz each count is 2 microseconds, hence 100.
    // Subtracting the start of 900 unsigned would have wrapped to a huge time.
    EXPECT_EQ(100u, back.GetElapsedMicroseconds());
    FakeClock::s_failFrequency = true;
    CChronometer none;
    none.Start();
    // The counter does move on, so the 0 comes from the missing frequency and not from a watch
    // that saw no time pass.
    clock.Advance(5000);
    EXPECT_EQ(0u, none.GetElapsedMicroseconds());
}

}  // namespace
