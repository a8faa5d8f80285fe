// The pipe level in the sample game, through the real world on the memory renderer: the door of
// the first scene opens the pipe scene, its script configures and resets the board, clicks at the
// tiles' places turn them, and the solved board finishes the level and brings the first scene
// back. The parameter keys and the script events are checked on the same level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/levels/tubing/TubingWorld.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

TEST(TubingLevel, TheDoorOpensThePipeSceneAndTheSolvedBoardLeadsBack)
{
    TubingWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.OpenTubing());
    CObjectsLevelTubing* level = w.Level();
    CTubingModel& m = level->Model();
    EXPECT_TRUE(m.HasStates());
    EXPECT_TRUE(m.m_bRunning);
    EXPECT_EQ(12u, m.CellCount());
    EXPECT_FALSE(m.WouldBeSolved());
    // The level draws one quad per tile; its title is the sample's string in the player's language.
    EXPECT_EQ(8u, level->TileObject()->GetMaterialCount());
    const SElementInfo* title = level->GetElement((uint32_t)level->FindElementIndex("title"));
    ASSERT_NE(nullptr, title->m_pText);
    EXPECT_EQ(u"Connect the pipes", std::u16string(w.f.world->m_pStringsManager->GetStrings()->GetString(
                                        (uint32_t)title->m_pText->GetStringId())));
    for (const SampleTubingClick& c : SampleTubingSolution())
        for (uint32_t k = 0; k < c.turns; k++) {
            w.ClickCell(c.column, c.row);
            ASSERT_NO_FATAL_FAILURE(w.Frames(4));
        }
    ASSERT_NO_FATAL_FAILURE(w.Frames(150));
    EXPECT_TRUE(m.m_bSuccess);
    uint32_t solved = 0, moves = 0;
    EXPECT_EQ(QS_OK, level->m_pScript->GetLong("g_nSolved", &solved, false));
    EXPECT_EQ(1u, solved);
    EXPECT_EQ(QS_OK, level->m_pScript->GetLong("g_nMoves", &moves, false));
    EXPECT_GT(moves, 0u);
    ASSERT_NO_FATAL_FAILURE(w.Frames(120));
    ASSERT_NE(nullptr, w.Current());
    EXPECT_STREQ("scene", w.Current()->m_pszName);
    // The door that led to the solved board is gone.
    const SElementInfo* door = w.Current()->GetElement((uint32_t)w.Current()->FindElementIndex(kSampleTubingDoor));
    EXPECT_TRUE(door->m_nFlags & ELEMENT_HIDDEN);
}
