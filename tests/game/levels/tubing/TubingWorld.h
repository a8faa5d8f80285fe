// The sample game on the memory renderer, driven to its pipe scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

// Plays the sample game through window messages, with Frames moving the fake clock and running the
// world. StartToScene comes first, then OpenTubing, and after that ClickCell reaches the board,
// with Frames between clicks to let the game react. A failed assertion leaves only the method it
// is in, so callers wrap these calls in ASSERT_NO_FATAL_FAILURE.
struct TubingWorld {
    FakeClock clock;
    GameFixture f;

    TubingWorld()
    {
        // A new player: no profile of an earlier test of the program.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            // The clock moves before the frame runs, so 40 frames are about 1.3 seconds of game
            // time.
            clock.Advance(FakeClock::s_frequency / 30);  // one tick
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    CObjectsLevelTubing* Level() const
    {
        CObjectsManager* objects = f.world->m_pObjectsManager;
        CObjectsBase* o = objects->GetObject(objects->FindObjectIndex("tubing"));
        // The kind is checked before the cast, so an object of another kind under that name gives
        // null.
        return o && o->m_nKind == OBJECT_KIND_TUBING ? static_cast<CObjectsLevelTubing*>(o) : nullptr;
    }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage msg = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&msg);
    }
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
    }
    void ClickCell(uint32_t column, uint32_t row)
    {
        float x = 0, y = 0;
        SampleTubingCellCentre(column, row, &x, &y);
        Click(x, y);
    }
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        ASSERT_NO_FATAL_FAILURE(Frames(40));  // the transition ends
    }
    // Clicks the door where it is drawn and waits for the pipe scene.
    void OpenTubing()
    {
        CObjectsBase* scene = Current();
        const SElementInfo* door = scene->GetElement((uint32_t)scene->FindElementIndex(kSampleTubingDoor));
        ASSERT_NE(nullptr, door);
        // Elements 12 and 13 of the matrix are its x and y translation, so the click follows the
        // door wherever it is drawn.
        Click(door->m_mWorldView.m[12], door->m_mWorldView.m[13]);
        // Stops as soon as the level is current; after 200 frames without it the assertion below
        // fails.
        for (int i = 0; i < 200 && Current() != Level(); i++)
            ASSERT_NO_FATAL_FAILURE(Frames(1));
        ASSERT_EQ(Level(), Current());
        ASSERT_NO_FATAL_FAILURE(Frames(40));
    }
};
