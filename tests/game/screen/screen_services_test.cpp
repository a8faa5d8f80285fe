// The screen managers on a services double, without a game world: what they ask of the game goes
// through the services they were given, and without any they do without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "tests/game/support/ScreenflowFixture.h"
#include "tests/support/ScreenServicesDouble.h"

namespace {

// An object that notes the script events it is sent and its dim refreshes.
class CNotedObject : public CObjectsBase {
public:
    CNotedObject(WorldContext* context, int32_t kind, int32_t index) : CObjectsBase(context, kind, index) {}
    QSTATUS CallScriptEvent(int32_t event) override
    {
        events.push_back(event);
        return QS_OK;
    }
    void RefreshGlobalDim() override { dims++; }
    std::vector<int32_t> events;
    int dims = 0;
};

constexpr int32_t kScene = 0;
constexpr int32_t kPopups = 1;

struct ServedScreen {
    BareWorld b;
    CScreenServicesDouble services;
    CNotedObject scene{b.ctx, OBJECT_KIND_LEVEL, kScene};
    CNotedObject popupsObject{b.ctx, OBJECT_KIND_POPUPS, kPopups};
    ServedScreen()
    {
        services.objects = {&scene, &popupsObject};
        services.current = &scene;
    }
};

}  // namespace

TEST(ScreenServices, APopupMessageRequestWaitsForTheShownPopupThenShowsThroughThePopupService)
{
    ServedScreen s;
    s.services.popupShown = true;
    CToolboxManager toolbox(s.b.ctx);
    toolbox.SetServices(s.services.Services());
    ASSERT_EQ(QS_OK, toolbox.Load());
    EXPECT_EQ(QS_WAIT, toolbox.QueueRequest(TOOLBOX_REQUEST_POPUP_MESSAGE, kPopups, kScene, "note", "e1", 9, 0, false));
    EXPECT_EQ(1u, toolbox.GetRequestCount());
    EXPECT_TRUE(s.services.messages.empty());

    s.services.popupShown = false;
    EXPECT_EQ(QS_OK, toolbox.ProcessRequest());
    EXPECT_EQ(0u, toolbox.GetRequestCount());
    EXPECT_EQ(kPopups, s.services.roles[SCREEN_OBJECT_POPUPS]);
    EXPECT_EQ(std::vector<int32_t>({kPopups}), s.services.restarts);
    EXPECT_EQ(std::vector<std::string>({"0 note e1"}), s.services.messages);
    EXPECT_EQ(std::vector<std::string>({"0 9"}), s.services.resumes);
    EXPECT_EQ(1, s.services.popupCommands);
    EXPECT_EQ(0, s.services.removedCommands);

    // A popup that takes no command: the resume command made for it is taken back.
    s.services.popupCommandResult = QS_FAIL;
    EXPECT_EQ(QS_FAIL, toolbox.QueueRequest(TOOLBOX_REQUEST_POPUP_MESSAGE, kPopups, kScene, "more", "e1", 4, 0, false));
    EXPECT_EQ(1, s.services.removedCommands);
    toolbox.Release();
}

TEST(ScreenServices, ClosingAPopupFadesDimsTheSceneAgainAndRunsTheToolboxQueue)
{
    ServedScreen s;
    CPopupManager popups(s.b.ctx);
    popups.SetServices(s.services.Services());
    ASSERT_EQ(QS_OK, popups.Load());
    EXPECT_EQ(QS_OK, popups.HidePopupText(true));
    EXPECT_EQ(std::vector<int32_t>({TRANSITION_FADE}), s.services.transitions);
    EXPECT_EQ(1, s.scene.dims);
    EXPECT_EQ(1, s.services.queueRuns);

    // Closed at once no transition starts; a queue that fails fails the close.
    s.services.queueResult = QS_FAIL;
    EXPECT_EQ(QS_FAIL, popups.HidePopupText(false));
    EXPECT_EQ(1u, s.services.transitions.size());
    EXPECT_EQ(2, s.services.queueRuns);
    popups.Release();
}

TEST(ScreenServices, ManagersMadeWithoutServicesDoWithout)
{
    BareWorld b;
    CPopupManager popups(b.ctx);
    ASSERT_EQ(QS_OK, popups.Load());
    EXPECT_EQ(QS_FAIL, popups.ShowPopupMessage(kScene, "note", nullptr));
    EXPECT_EQ(QS_OK, popups.HidePopupText(true));
    popups.Release();

    CToolboxManager toolbox(b.ctx);
    ASSERT_EQ(QS_OK, toolbox.Load());
    EXPECT_EQ(QS_FAIL, toolbox.QueueRequest(TOOLBOX_REQUEST_TOOLBOX, kPopups, kScene, nullptr, nullptr, 5, 0, false));
    EXPECT_EQ(0u, toolbox.GetRequestCount());
    EXPECT_EQ(QS_OK, toolbox.CloseToolbox(false));
    toolbox.Release();
}
