// The sample game on the memory renderer, started as a newcomer on its title screen, with the
// pointer and the keyboard sent as the window's messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

struct MenuGame {
    FakeClock clock;
    GameFixture f;
    CObjectsManager* objects = nullptr;
    CObjectsInterfaceMenu* menu = nullptr;
    CMemEngine* engine = nullptr;

    // A newcomer each time: the saves of the program's other games are gone.
    void Start(const std::string& folder = "menu_appdata", bool withAudio = false)
    {
        f.appData = ScratchDir() + folder;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(f.appData), ec);
        f.withAudio = withAudio;
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_NO_FATAL_FAILURE(RunToTitle());
    }
    void RunToTitle()
    {
        for (int frame = 0; frame < 300 && !(f.world->GetState() == WORLD_STATE_PLAYING && OnTitle()); frame++)
            ASSERT_EQ(QS_OK, Frame()) << QUtf16ToUtf8(f.world->GetContext()->m_szLastError);
        objects = f.world->m_pObjectsManager;
        ASSERT_TRUE(OnTitle()) << "state " << f.world->GetState() << " current "
                               << (objects->m_pCurrent ? objects->m_pCurrent->m_nObjectIndex : -1) << "\n"
                               << LogText();
        menu = static_cast<CObjectsInterfaceMenu*>(objects->GetMenuObject());
        engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
        ASSERT_NO_FATAL_FAILURE(Frames(40));
    }
    std::string LogText() const
    {
        std::string text;
        for (const std::string& l : f.LogLines())
            text += l + "\n";
        return text;
    }
    bool OnTitle() const
    {
        const CObjectsManager* o = f.world->m_pObjectsManager;
        return o && o->m_pCurrent && o->m_pCurrent->m_nKind == OBJECT_KIND_MENU;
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
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    void Move(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        ASSERT_EQ(QS_OK, Frame());
    }
    // A click at a screen point and a frame for the page to act on it.
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        ASSERT_EQ(QS_OK, Frame());
        Send(WORLDMSG_LBUTTONUP, x, y);
        ASSERT_EQ(QS_OK, Frame());
    }
    // A typed character (WM_CHAR) and a frame.
    void Type(char16_t c)
    {
        SWorldMessage m = {nullptr, WORLDMSG_CHAR, (uintptr_t)c, 0};
        f.world->OnMessage(&m);
        ASSERT_EQ(QS_OK, Frame());
    }
    // The title's button n (0 play, 1 options, 2 quit).
    void ClickTitleButton(uint32_t n) { Click(512.0f, SampleMenuButtonY(n)); }
    // A record of a page's list, at its anchor.
    void ClickRecord(const SMenuButton& r, float dx = 0.0f, float dy = 0.0f)
    {
        Click(r.afPosition[0] + dx, r.afPosition[1] + dy);
    }
    // A centred list record (its text begins at its anchor's height).
    void ClickListRecord(const SMenuButton& r) { Click(r.afPosition[0], r.afPosition[1] + 0.5f * r.fTextHeight); }
    void ClickClose() { Click(kSampleMenuCloseX, kSampleMenuCloseY); }
    // Frames until the scene is the current object.
    bool RunToScene(int frames = 300)
    {
        for (int i = 0; i < frames; i++) {
            if (f.world->GetState() == WORLD_STATE_PLAYING && objects->m_pCurrent &&
                objects->m_pCurrent->m_nObjectIndex == (int32_t)kSampleSceneObject)
                return true;
            if (QFailed(Frame()))
                return false;
        }
        return false;
    }
    // The draws of the next frame.
    std::vector<MemDrawCall> FrameDraws()
    {
        engine->ClearRecords();
        EXPECT_EQ(QS_OK, Frame());
        return engine->m_draws;
    }
};
