// The sample game played up to its scene on the memory renderer, with the pointer sent as the
// window's messages and the draws of one frame read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

struct InterfaceGame {
    FakeClock clock;
    GameFixture f;
    CObjectsManager* objects = nullptr;
    CObjectsBase* scene = nullptr;
    CMemEngine* engine = nullptr;

    // A new game each time: no save of the program's other worlds, and none of this one.
    void Start()
    {
        f.appData = ScratchDir() + "interface_appdata";
        ASSERT_EQ(QS_OK, f.Start());
        f.world->GetSharedInfos()->m_bNoProfileSave = 1;
        ASSERT_TRUE(f.PlayFromTitle([&] { return Frame(); })) << QUtf16ToUtf8(f.world->GetContext()->m_szLastError);
        ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
        objects = f.world->m_pObjectsManager;
        scene = objects->GetObject((int32_t)kSampleSceneObject);
        ASSERT_NE(nullptr, scene);
        ASSERT_EQ(scene, objects->m_pCurrent);
        engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
    }
    QSTATUS Frame()
    {
        clock.Advance(FakeClock::s_frequency / 30);
        return f.world->RunFrame();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            ASSERT_EQ(QS_OK, Frame()) << i;
    }
    CObjectsBase* Object(uint32_t index) const { return objects->GetObject((int32_t)index); }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    // A click at a screen point, and a frame for it to act.
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        ASSERT_EQ(QS_OK, Frame());
        Send(WORLDMSG_LBUTTONUP, x, y);
        ASSERT_EQ(QS_OK, Frame());
    }
    // The draws of the next frame.
    std::vector<MemDrawCall> FrameDraws()
    {
        engine->ClearRecords();
        EXPECT_EQ(QS_OK, Frame());
        return engine->m_draws;
    }
    // The ranges of an object's model drawn in those draws, with their matrices.
    static std::vector<MemDrawCall> DrawsOf(const std::vector<MemDrawCall>& draws, const CObjectsBase* o)
    {
        std::vector<MemDrawCall> mine;
        for (const MemDrawCall& d : draws)
            if (d.object == o->m_pModel)
                mine.push_back(d);
        return mine;
    }
    static bool Drawn(const std::vector<MemDrawCall>& draws, const CObjectsBase* o, int32_t element)
    {
        for (const MemDrawCall& d : DrawsOf(draws, o))
            if (d.range == (uint32_t)element)
                return true;
        return false;
    }
};
