// Starting a game from the current profile: a new game at its chapter's first scene, or the saved
// game with its state; and the end of a game, back to the menu.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "tests/game/support/ProfileWorld.h"

namespace {

constexpr int32_t kSlot = 1;

// A game saved in slot kSlot, in chapter 2 at scene 3; the game is in chapter 1 now.
void SaveGame(ProfileWorld& w)
{
    w.chapters->SetCurrentChapter(2);
    // A failed ASSERT in this helper returns from SaveGame only; the calling test carries on with
    // a half-prepared world.
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, 2, 3));
    w.profiles->SetCurrentProfile(kSlot);
    ASSERT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
    // The record keeps chapter 2 while the current chapter becomes 1, so a test can tell which of
    // the two StartGame used.
    w.chapters->SetCurrentChapter(1);
}

}  // namespace

TEST(StartGame, ANewGameOrTheSavedOne)
{
    // In the expected values -1 means none. A new game keeps the slot as current profile and has
    // no pending one; the saved game does the reverse. The saved scene 3 becomes the pending
    // object, whereas a new game over the same record starts at object 2 of chapter 2.
    const struct {
        const char* what;
        bool saved;
        int32_t newGame;
        int32_t object, chapter, pendingProfile, currentProfile;
    } cases[] = {
        {"a new game over a saved one starts its chapter again", true, 1, 2, 2, -1, kSlot},
        {"the saved game comes back with its state", true, 0, 3, 2, kSlot, -1},
        {"without a saved game, a new one from the first chapter", false, 0, 0, 0, -1, kSlot},
    };
    for (const auto& c : cases) {
        // Each case gets its own world and application-data folder, so a save made by one case
        // cannot turn up in the next.
        ProfileWorld w(FreshAppData());
        if (c.saved)
            SaveGame(w);
        w.profiles->SetCurrentProfile(kSlot);
        CObjectsManager* objects = w.objectsManager;
        ASSERT_EQ(QS_OK, objects->StartGame(c.newGame)) << c.what;
        EXPECT_EQ(c.object, objects->m_nPendingObject) << c.what;
        EXPECT_EQ(c.chapter, objects->m_nPendingChapter) << c.what;
        EXPECT_EQ(1, objects->m_bPendingFromProfile) << c.what;
        EXPECT_EQ(c.pendingProfile, objects->m_nPendingProfile) << c.what;
        EXPECT_EQ(c.currentProfile, w.profiles->GetCurrentIndex()) << c.what;
        // No chapter is current at this point: the target exists only in the pending fields while
        // the world is in its change-object state.
        EXPECT_EQ(-1, w.chapters->GetCurrentChapter()) << c.what;
        EXPECT_EQ(WORLD_STATE_CHANGE_OBJECT, w.world->GetState()) << c.what;
        EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bInProgress) << c.what;
    }
}

TEST(StartGame, AGameThatCannotStartLeavesEverythingAsItWas)
{
    ProfileWorld w(FreshAppData());
    SaveGame(w);
    // The record now names a scene that cannot be started. The checks after the failed call expect
    // the values SaveGame left, chapter 1 and slot kSlot, with the pending fields still at -1.
    w.profiles->GetProfile(kSlot)->nScene = 99;
    CObjectsManager* objects = w.objectsManager;
    EXPECT_EQ(QS_FAIL, objects->StartGame(0));
    EXPECT_EQ(-1, objects->m_nPendingObject);
    EXPECT_EQ(-1, objects->m_nPendingChapter);
    EXPECT_EQ(-1, objects->m_nPendingProfile);
    EXPECT_EQ(1, w.chapters->GetCurrentChapter());
    EXPECT_EQ(kSlot, w.profiles->GetCurrentIndex());

    // Without a current profile there is no record to start from, so even a new game is refused.
    w.profiles->SetCurrentProfile(-1);
    EXPECT_EQ(QS_FAIL, objects->StartGame(1));
}

TEST(StartGame, TheEndOfTheGameGoesBackToTheMenu)
{
    ProfileWorld w(FreshAppData());
    SaveGame(w);
    CObjectsManager* objects = w.objectsManager;
    EXPECT_EQ(QS_FAIL, objects->ReturnToMenu());   // no menu in the construction
    objects->m_nMenuObject = 0;
    // This call succeeds once a menu object is set, and answers QS_WAIT because the change is only
    // pending. The completed count of 1 below also shows that the refused call before it counted
    // nothing.
    EXPECT_EQ(QS_WAIT, objects->ReturnToMenu());
    const ProfileRecord* record = w.profiles->GetProfile(kSlot);
    EXPECT_FALSE(record->bInProgress);
    EXPECT_EQ(1u, record->nGamesCompleted);
    EXPECT_EQ(0, objects->m_nPendingObject);
    EXPECT_EQ(0, objects->m_bPendingFromProfile);
    EXPECT_EQ(WORLD_STATE_CHANGE_OBJECT, w.world->GetState());
}
