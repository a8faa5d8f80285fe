// The objects manager's frame walks, pointer routing and scene camera, over objects that record
// what they are asked and a double of the world's other managers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

using Log = std::vector<std::string>;

// Records each call as "<what> <object index>" and answers as set.
class CRecordingObject : public CObjectsBase {
public:
    // Starts shown, in use and unlocked, so a walk includes the object unless a test changes a
    // flag. The level mark follows from the kind: whatever is not an interface object counts as a
    // level.
    CRecordingObject(WorldContext* context, int32_t kind, int32_t index, Log* log)
        : CObjectsBase(context, kind, index), m_pLog(log)
    {
        m_bShown = m_bInUse = 1;
        m_bLocked = 0;
        m_bLevel = IsInterface() ? 0 : 1;
    }
    // By default an object refuses presses, clicks, hovers and picks, so a walk goes on to the
    // next one and the log shows all that were asked. Releases are accepted, which ends a gesture
    // without a click.
    QSTATUS press = QS_FAIL, release = QS_OK, click = QS_FAIL, hover = QS_FAIL, pick = QS_FAIL;

    QSTATUS Update() override { return Note("Update", QS_OK); }
    void Render() override { Note("Render", QS_OK); }
    QSTATUS OnMouseDown(float, float, int) override { return Note("Down", press); }
    QSTATUS OnMouseMove(float, float, int) override { return Note("Move", QS_OK); }
    QSTATUS OnMouseUp(float, float, int) override { return Note("Up", release); }
    QSTATUS OnClick(float, float, int) override { return Note("Click", click); }
    QSTATUS UpdateCursor(float, float, void*) override { return Note("Hover", hover); }
    QSTATUS PickElement(float, float, SPickRecord*, float, int32_t, float*, float*) override
    {
        return Note("Pick", pick);
    }
    // Logs the index it is given, not its own: the effects object is called on behalf of the
    // object being walked.
    void UpdateClickEffects(int32_t index) override { m_pLog->push_back("EffectsUpdate " + std::to_string(index)); }
    void RenderClickEffects(int32_t index) override { m_pLog->push_back("EffectsRender " + std::to_string(index)); }

private:
    QSTATUS Note(const char* what, QSTATUS result)
    {
        m_pLog->push_back(std::string(what) + " " + std::to_string(m_nObjectIndex));
        return result;
    }
    Log* m_pLog;
};

class CFakeFrame : public CObjectsManagerServices {
public:
    // Writes to the same log as the objects, so a test can check the order between calls to
    // objects and calls to the services.
    explicit CFakeFrame(Log* log) : m_pLog(log) {}
    bool popupShown = false;
    int32_t popupOwner = -1, toolboxOwner = -1;
    // The first value 0 means that no restriction is in force; the second is the restricted
    // object's index, -1 for none.
    STutoRestriction restriction{0, -1, -1, 0};
    int32_t tutoState = TUTO_STATE_IDLE;
    bool waitsForAnyAction = false;
    float hotX = 0.0f, hotY = 0.0f;

    bool IsPopupShown() override { return popupShown; }
    int32_t GetPopupOwner() override { return popupOwner; }
    int32_t GetToolboxOwner() override { return toolboxOwner; }
    void RenderPopup(int32_t owner) override { Note("RenderPopup " + std::to_string(owner)); }
    void RenderToolbox(int32_t owner) override { Note("RenderToolbox " + std::to_string(owner)); }
    STutoRestriction GetTutoRestriction() override { return restriction; }
    int32_t GetTutoState() override { return tutoState; }
    bool TutoWaitsForAnyAction() override { return waitsForAnyAction; }
    void CompleteTutoStep() override { Note("StepDone"); }
    void UpdateTutoFade(int32_t index) override { Note("TutoFade " + std::to_string(index)); }
    void RenderTutoStep(int32_t index) override { Note("TutoStep " + std::to_string(index)); }
    void UpdateAbuse() override { Note("AbuseUpdate"); }
    void RenderAbuse() override { Note("AbuseRender"); }
    void CountAbuseClick() override { Note("Abuse"); }
    void FlashlightPress(float, float, int32_t) override { Note("FlashlightPress"); }
    void FlashlightMove(float, float, int32_t) override { Note("FlashlightMove"); }
    void AddTouch(float x, float y, int32_t ring) override
    {
        // Coordinates are cut to whole numbers to keep the log text simple, so tests use whole
        // positions.
        Note("Touch " + std::to_string((int)x) + " " + std::to_string((int)y) + " " + std::to_string(ring));
    }
    void GetCursorHotSpot(float* x, float* y) override
    {
        *x = hotX;
        *y = hotY;
    }
    void PlayNullClick() override { Note("NullClick"); }
    // ManagerScene fills the object table itself, so there is nothing to create through the
    // services.
    CObjectsBase* CreateObject(int32_t, int32_t, int32_t) override { return nullptr; }

private:
    void Note(const std::string& text) { m_pLog->push_back(text); }
    Log* m_pLog;
};

// A manager over recording objects of the given kinds, all active in that order (head first).
struct ManagerScene {
    ObjectWorld w;
    // Declared before the frame and the manager, which both lead to it, so it outlives them.
    Log log;
    CFakeFrame frame{&log};
    CObjectsManager manager{w.ctx.get()};

    explicit ManagerScene(const std::vector<int32_t>& kinds)
    {
        // The table is filled directly instead of through LoadObjects, so no files or models are
        // involved. The objects enter the active list in index order: object 0 is drawn first and
        // asked last.
        manager.m_ppObjects = (CObjectsBase**)QCALLOC(kinds.size(), sizeof(CObjectsBase*));
        manager.m_nObjectCount = (int32_t)kinds.size();
        for (size_t i = 0; i < kinds.size(); i++) {
            manager.m_ppObjects[i] = new CRecordingObject(w.ctx.get(), kinds[i], (int32_t)i, &log);
            manager.m_listActive.AddTail((uintptr_t)manager.m_ppObjects[i]);
        }
        manager.m_pServices = &frame;
        EXPECT_EQ(manager.Load(), QS_OK);
    }
    // The cast holds because the constructor puts nothing but recording objects in the table.
    CRecordingObject* O(int32_t i) { return static_cast<CRecordingObject*>(manager.GetObject(i)); }
    // The log entries that start with prefix, and the log emptied.
    Log Take(const std::string& prefix = "")
    {
        Log out;
        for (const std::string& s : log)
            if (s.compare(0, prefix.size(), prefix) == 0)
                out.push_back(s);
        // The whole log is emptied, entries that don't match the prefix included. A second Take
        // with another prefix finds nothing of the same step.
        log.clear();
        return out;
    }
    // Sets the button state that the manager reads from the context. OnMouseDown and OnMouseUp
    // don't set it for the test, so a drag needs Hold(true) before its moves.
    void Hold(bool held) { w.ctx->m_abButtonHeld[0] = held ? 1 : 0; }
};

constexpr int32_t LEVEL = 513;
constexpr int32_t HINT = 261;
constexpr int32_t LIST = 267;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Who is offered a press

TEST(ObjectsManagerPointer, PopupAndToolboxDecideWhoIsOffered)
{
    // 0 level, 1 interface below the popups object, 2 popups, 3 toolbox, 4 interface above both.
    const struct {
        // The objects all refuse the press, so the log lists everyone who was offered it, from the
        // top down. Popup text cuts off what lies below the popups object, an open toolbox what
        // lies below the toolbox, and a message of the level shuts out the level itself. A message
        // owned by an interface object shuts out nobody.
        const char* name;
        bool popupShown;
        int32_t popupOwner, toolboxOwner;
        Log offered;
    } cases[] = {
        {"nothing shown", false, -1, -1, {"Down 4", "Down 3", "Down 2", "Down 1", "Down 0"}},
        {"popup text shown", true, -1, -1, {"Down 4", "Down 3", "Down 2"}},
        {"toolbox open", false, -1, 1, {"Down 4", "Down 3"}},
        {"message of the level", false, 0, -1, {"Down 4", "Down 3", "Down 2", "Down 1"}},
        {"message of an interface", false, 1, -1, {"Down 4", "Down 3", "Down 2", "Down 1", "Down 0"}},
    };
    for (const auto& c : cases) {
        ManagerScene s({LEVEL, HINT, OBJECT_KIND_POPUPS, OBJECT_KIND_TOOLBOX, LIST});
        s.manager.m_nPopupsObject = 2;
        s.manager.m_nToolboxObject = 3;
        s.frame.popupShown = c.popupShown;
        s.frame.popupOwner = c.popupOwner;
        s.frame.toolboxOwner = c.toolboxOwner;
        EXPECT_EQ(s.manager.OnMouseDown(10.0f, 10.0f, 0), QS_OK);
        EXPECT_EQ(s.Take("Down"), c.offered) << c.name;
        // A press that nobody takes leaves no holder.
        EXPECT_FALSE(s.manager.IsCaptured()) << c.name;
    }
}

// Object 2 is the tutorial object, 4 is hidden and 5 is locked, so three of the six are asked.
// Once object 1 is the current scene and scrolls, the walk ends with it and object 0 below is left
// out.
TEST(ObjectsManagerPointer, HiddenLockedTutorialAndUnderAScrollingSceneAreNotOffered)
{
    ManagerScene s({LEVEL, LEVEL, OBJECT_KIND_TUTO, LEVEL, LIST, LEVEL});
    s.manager.m_nTutoObject = 2;
    s.O(4)->m_bShown = 0;
    s.O(5)->m_bLocked = 1;
    s.manager.OnMouseDown(0.0f, 0.0f, 0);
    EXPECT_EQ(s.Take("Down"), (Log{"Down 3", "Down 1", "Down 0"}));

    s.manager.m_pCurrent = s.O(1);
    s.O(1)->m_bScrollCamera = 1;
    s.manager.OnMouseDown(0.0f, 0.0f, 0);
    EXPECT_EQ(s.Take("Down"), (Log{"Down 3", "Down 1"}));
}

// Object 2 refuses, object 1 takes the press, and object 0 is not asked although it would take it.
// From then on the moves and the release go straight to object 1.
TEST(ObjectsManagerPointer, TheTopmostTakerHoldsTheGestureUntilTheRelease)
{
    ManagerScene s({LEVEL, LIST, HINT});
    s.O(0)->press = QS_OK;
    s.O(1)->press = QS_OK;
    s.Hold(true);
    s.manager.OnMouseDown(5.0f, 5.0f, 0);
    EXPECT_EQ(s.manager.m_pCaptured, s.O(1));
    s.manager.OnMouseMove(45.0f, 5.0f, 0);
    s.Hold(false);
    s.manager.OnMouseUp(45.0f, 5.0f, 0);
    // The touch ring belongs to the moved gesture; the second gesture below has no move and logs
    // none.
    EXPECT_EQ(s.Take(), (Log{"Down 2", "Down 1", "Move 1", "Touch 45 5 0", "Up 1"}));
    EXPECT_FALSE(s.manager.IsCaptured());

    // A release the holder refuses is offered as a click.
    s.O(1)->release = QS_FAIL;
    // The click walk starts again from the top, not below the former holder, and stops at object
    // 0, which accepts it.
    s.O(0)->click = QS_OK;
    s.manager.OnMouseDown(5.0f, 5.0f, 0);
    s.manager.OnMouseUp(5.0f, 5.0f, 0);
    EXPECT_EQ(s.Take(), (Log{"Down 2", "Down 1", "Up 1", "Click 2", "Click 1", "Click 0"}));
}

// With the step visible, the tutorial object is tested first and a hit swallows the press. On a
// miss, a step that waits for any action is completed and the level hears nothing; otherwise the
// level gets the press. While the step is delayed or idle, or the restriction is for another
// object, the tutorial object is not asked at all.
TEST(ObjectsManagerPointer, TheTutorialObjectIsAskedFirstForTheRestrictedObject)
{
    // 0 level (the restricted object), 1 tutorial object.
    const struct {
        const char* name;
        STutoRestriction restriction;
        int32_t state;
        QSTATUS tutorialHit;
        bool waitsForAnyAction;
        Log press;
    } cases[] = {
        {"tutorial hit", {1, 0, -1, TUTO_RESTRICT}, TUTO_STATE_SHOWN, QS_OK, false, {"Pick 1"}},
        {"miss, any action ends the step", {1, 0, -1, TUTO_RESTRICT}, TUTO_STATE_SHOWN, QS_FAIL, true,
         {"Pick 1", "StepDone"}},
        {"miss, the object gets it", {1, 0, -1, TUTO_RESTRICT}, TUTO_STATE_FADING_IN, QS_FAIL, false,
         {"Pick 1", "Down 0"}},
        {"step not shown yet", {1, 0, -1, TUTO_RESTRICT}, TUTO_STATE_DELAY, QS_OK, true, {"Down 0"}},
        {"no step", {1, 0, -1, TUTO_RESTRICT}, TUTO_STATE_IDLE, QS_OK, true, {"Down 0"}},
        {"another object restricted", {1, 5, -1, TUTO_RESTRICT}, TUTO_STATE_SHOWN, QS_OK, true, {"Down 0"}},
        {"not in force", {0, 0, -1, TUTO_RESTRICT}, TUTO_STATE_SHOWN, QS_OK, true, {"Down 0"}},
    };
    for (const auto& c : cases) {
        ManagerScene s({LEVEL, OBJECT_KIND_TUTO});
        s.manager.m_nTutoObject = 1;
        s.frame.restriction = c.restriction;
        s.frame.tutoState = c.state;
        s.frame.waitsForAnyAction = c.waitsForAnyAction;
        s.O(1)->pick = c.tutorialHit;
        // The level would take a press, so an entry for it at the end of the log also means that
        // it holds the gesture.
        s.O(0)->press = QS_OK;
        s.manager.OnMouseDown(5.0f, 5.0f, 0);
        EXPECT_EQ(s.Take(), c.press) << c.name;
        EXPECT_EQ(s.manager.IsCaptured(), c.press.back() == "Down 0") << c.name;
    }
}

TEST(ObjectsManagerPointer, ClicksAndHoverUnderTheTutorialRule)
{
    ManagerScene s({LEVEL, OBJECT_KIND_TUTO});
    s.manager.m_nTutoObject = 1;
    s.frame.restriction = {1, 0, -1, TUTO_RESTRICT};
    s.frame.tutoState = TUTO_STATE_SHOWN;
    s.frame.waitsForAnyAction = true;

    // A release nobody held: the tutorial object's click first; its miss completes the step.
    s.manager.OnMouseUp(5.0f, 5.0f, 0);
    EXPECT_EQ(s.Take(), (Log{"Click 1", "StepDone"}));
    s.O(1)->click = QS_OK;
    s.manager.OnMouseUp(5.0f, 5.0f, 0);
    EXPECT_EQ(s.Take(), (Log{"Click 1"}));

    // Hovering is no action: the step stays, and the restricted object is asked after.
    EXPECT_EQ(s.manager.UpdateCursor(5.0f, 5.0f), QS_FAIL);
    EXPECT_EQ(s.Take(), (Log{"Hover 1", "Hover 0"}));
    EXPECT_EQ(s.manager.m_nObjectUnderPointer, -1);
    s.O(1)->hover = QS_OK;
    EXPECT_EQ(s.manager.UpdateCursor(5.0f, 5.0f), QS_OK);
    EXPECT_EQ(s.manager.m_nObjectUnderPointer, 1);
}

// The walk stops at the first object that accepts the hover, so object 0 is not asked. A later
// miss must clear the index to -1, or the last object would stay marked as under the pointer.
TEST(ObjectsManagerPointer, HoverNamesTheObjectUnderThePointer)
{
    ManagerScene s({LEVEL, LIST, HINT});
    s.O(1)->hover = QS_OK;
    EXPECT_EQ(s.manager.UpdateCursor(1.0f, 1.0f), QS_OK);
    EXPECT_EQ(s.Take(), (Log{"Hover 2", "Hover 1"}));
    EXPECT_EQ(s.manager.m_nObjectUnderPointer, 1);
    s.O(1)->hover = QS_FAIL;
    EXPECT_EQ(s.manager.UpdateCursor(1.0f, 1.0f), QS_FAIL);
    EXPECT_EQ(s.manager.m_nObjectUnderPointer, -1);
}

// An empty record starts at the top. With nObject set to 1 the walk starts at object 1 itself,
// which is asked again, and goes on below it; object 2 above is skipped although it would accept.
TEST(ObjectsManagerPointer, PickGoesOnBelowTheObjectOfTheRecord)
{
    ManagerScene s({LEVEL, LIST, HINT});
    s.O(2)->pick = s.O(0)->pick = QS_OK;
    SPickRecord record = PICK_NONE;
    EXPECT_EQ(s.manager.PickElement(1.0f, 1.0f, &record, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(s.Take(), (Log{"Pick 2"}));
    record.nObject = 1;
    EXPECT_EQ(s.manager.PickElement(1.0f, 1.0f, &record, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(s.Take(), (Log{"Pick 1", "Pick 0"}));
    s.O(0)->pick = QS_FAIL;
    EXPECT_EQ(s.manager.PickElement(1.0f, 1.0f, &record, 0.0f, -1, nullptr, nullptr), QS_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Presses on nothing, pans and null clicks

TEST(ObjectsManagerPointer, APressOnNothingSetsThePointerAndATouchRing)
{
    ManagerScene s({LEVEL});
    s.frame.hotX = 4.0f;
    s.frame.hotY = 6.0f;
    s.manager.OnMouseDown(100.0f, 50.0f, 0);
    // The ring is placed at the pointer less the hot spot of the cursor, 100 - 4 and 50 - 6, while
    // the manager keeps the pointer position as given.
    EXPECT_EQ(s.Take("Touch"), (Log{"Touch 96 44 0"}));
    EXPECT_FLOAT_EQ(s.manager.m_fPointerX, 100.0f);
    EXPECT_FLOAT_EQ(s.manager.m_fPointerY, 50.0f);
    EXPECT_FALSE(s.manager.IsCaptured());
}

// A null click is heard in levels and in the menu, but the abuse count runs for the level only. A
// shown popup or an open toolbox silences both.
TEST(ObjectsManagerPointer, AReleaseOnNothingIsANullClickUnlessTheSceneWasDragged)
{
    const struct {
        const char* name;
        int32_t currentKind;
        bool drag;
        bool popupShown;
        int32_t toolboxOwner;
        Log heard;
    } cases[] = {
        {"click in a level", LEVEL, false, false, -1, {"NullClick", "Abuse"}},
        {"click in the menu", OBJECT_KIND_MENU, false, false, -1, {"NullClick"}},
        {"drag of the scene", LEVEL, true, false, -1, {}},
        {"popup shown", LEVEL, false, true, -1, {}},
        {"toolbox open", LEVEL, false, false, 0, {}},
    };
    for (const auto& c : cases) {
        ManagerScene s({c.currentKind});
        s.manager.m_pCurrent = s.O(0);
        s.frame.popupShown = c.popupShown;
        s.frame.toolboxOwner = c.toolboxOwner;
        s.manager.OnMouseDown(100.0f, 100.0f, 0);
        s.Hold(true);
        if (c.drag)
            s.manager.OnMouseMove(150.0f, 120.0f, 0);
        s.Hold(false);
        // The release is at another place than the press in the click cases too. Without a move
        // while the button is held it still counts as a click: the drag is told by the moves, not
        // by the distance.
        s.manager.OnMouseUp(150.0f, 120.0f, 0);
        // Presses, releases and touch rings are left out, since the cases differ in these two
        // sounds and counts alone.
        Log heard;
        for (const std::string& e : s.Take())
            if (e == "NullClick" || e == "Abuse")
                heard.push_back(e);
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

// Without the flag on the current object nothing reaches the flashlight. With it, press and
// release are both passed on as FlashlightPress, so the third entry comes from OnMouseUp, and
// moves count while the button is held.
TEST(ObjectsManagerPointer, TheFlashlightFollowsTheCurrentObjectThatAsksForIt)
{
    ManagerScene s({LEVEL});
    s.manager.m_pCurrent = s.O(0);
    s.manager.OnMouseDown(1.0f, 1.0f, 0);
    EXPECT_TRUE(s.Take("Flashlight").empty());
    s.O(0)->m_nObjectFlags |= OBJECT_FLAG_FLASHLIGHT;
    s.manager.OnMouseDown(1.0f, 1.0f, 0);
    s.manager.OnMouseMove(2.0f, 1.0f, 0);   // button up: no move
    s.Hold(true);
    s.manager.OnMouseMove(3.0f, 1.0f, 0);
    s.manager.OnMouseUp(3.0f, 1.0f, 0);
    EXPECT_EQ(s.Take("Flashlight"), (Log{"FlashlightPress", "FlashlightMove", "FlashlightPress"}));
}

// ---------------------------------------------------------------------------------------------
// Scene camera

namespace {

// A 1024 x 768 scene on a 1024 x 768 screen, zoomable up to 4.
void SetCamera(ManagerScene& s)
{
    // Entries 2 and 3 are the scene's size. With the scene as large as the screen, zoom 1 just
    // fills it and leaves no room to pan.
    s.w.shared->m_afSceneBounds[2] = 1024.0f;
    s.w.shared->m_afSceneBounds[3] = 768.0f;
    s.w.shared->m_fMaxZoom = 4.0f;
}

}  // namespace

TEST(ObjectsManagerCamera, TwoPinchesHundredUnitsApartZoomByHalfOnTheNextFrame)
{
    ManagerScene s({LEVEL});
    SetCamera(s);
    // The first pinch only sets the starting distance of 100. The second is 200 apart, and the 100
    // gained become a zoom step of 0.5, which waits for the next UpdateZoom. The centre is the
    // middle of the two fingers: (50 + 250) / 2 = 150.
    s.manager.OnPinch(100.0f, 300.0f, 200.0f, 300.0f);
    s.manager.OnPinch(50.0f, 300.0f, 250.0f, 300.0f);
    EXPECT_FLOAT_EQ(s.w.ctx->m_fZoomCentreX, 150.0f);
    EXPECT_FLOAT_EQ(s.w.ctx->m_fZoomCentreY, 300.0f);
    EXPECT_EQ(s.Take("Touch"), (Log{"Touch 100 300 0", "Touch 200 300 1", "Touch 50 300 0", "Touch 250 300 1"}));
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.0f);
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.5f);
    EXPECT_FLOAT_EQ(s.w.shared->m_fZoom, 1.5f);
    // The speed is used once.
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.5f);

    // After the pinch ends, the next pinch starts a new distance.
    s.manager.OnPinchEnd(0.0f, 0.0f, 0);
    s.manager.OnPinch(0.0f, 0.0f, 400.0f, 0.0f);
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.5f);
}

// The second finger ends the gesture of the first: the holder gets its release and doesn't stay
// captured while the scene zooms.
TEST(ObjectsManagerCamera, APinchReleasesTheHeldObjectFirst)
{
    ManagerScene s({LEVEL});
    s.O(0)->press = QS_OK;
    s.manager.OnMouseDown(1.0f, 1.0f, 0);
    s.manager.OnPinch(0.0f, 0.0f, 10.0f, 0.0f);
    EXPECT_FALSE(s.manager.IsCaptured());
    EXPECT_EQ(s.Take("Up"), (Log{"Up 0"}));
}

TEST(ObjectsManagerCamera, UnzoomFromTwoReachesOneAndStays)
{
    ManagerScene s({LEVEL});
    SetCamera(s);
    // OnZoom adds to the zoom on the next update: 1 + 1 = 2.
    s.manager.OnZoom(1.0f);
    s.manager.UpdateZoom(false);
    ASSERT_FLOAT_EQ(s.manager.m_fZoom, 2.0f);
    s.manager.StartUnzoom();
    float previous = s.manager.m_fZoom;
    int frames = 0;
    // The frame limit ends the loop should the zoom get stuck above 1. Each update must make it
    // smaller, and it must take more than one, so the way back is gradual.
    while (s.manager.m_fZoom > 1.0f && frames < 1000) {
        s.manager.UpdateZoom(false);
        EXPECT_LT(s.manager.m_fZoom, previous);
        previous = s.manager.m_fZoom;
        frames++;
    }
    EXPECT_GT(frames, 1);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.0f);
    EXPECT_EQ(s.manager.m_bUnzoom, 0);
    // Further updates must not push the zoom below 1 once the unzoom flag is cleared.
    for (int i = 0; i < 3; i++)
        s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.0f);
}

TEST(ObjectsManagerCamera, ZoomIsClampedAndResetPutsTheCameraBack)
{
    ManagerScene s({LEVEL});
    SetCamera(s);
    // 1 + 10 is cut to the maximum of 4, and 4 - 10 below to the minimum of 1.
    s.manager.OnZoom(10.0f);
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 4.0f);
    s.manager.OnZoom(-10.0f);
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.0f);
    // A scene twice as wide as the screen may zoom to its own size.
    s.w.shared->m_fMaxZoom = 1.0f;
    s.w.shared->m_afSceneBounds[2] = 3072.0f;
    // The limit is now the scene's width over the screen's, 3072 / 1024 = 3, which is above the
    // maximum zoom of 1 set for the scene.
    s.manager.OnZoom(10.0f);
    s.manager.UpdateZoom(false);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 3.0f);
    // Passing true resets the camera at once, with no gradual unzoom: scale 1 and no offset in the
    // scene matrix.
    s.manager.UpdateZoom(true);
    EXPECT_FLOAT_EQ(s.manager.m_fZoom, 1.0f);
    EXPECT_FLOAT_EQ(s.w.shared->m_matScene.m[0], 1.0f);
    EXPECT_FLOAT_EQ(s.w.shared->m_matScene.m[12], 0.0f);
}

TEST(ObjectsManagerCamera, ZoomKeepsTheCentreInPlaceAndPanStaysInTheScene)
{
    ManagerScene s({LEVEL});
    SetCamera(s);
    // A reference, so the checks below read the matrix as the latest update left it.
    const C3DMatrix& scene = s.w.shared->m_matScene;
    s.w.ctx->m_fZoomCentreX = 300.0f;
    s.w.ctx->m_fZoomCentreY = 200.0f;
    // Zoom 2 around (300, 200) gives offsets of 300 - 600 = -300 and 200 - 400 = -200, a pan of
    // (-150, -100) in scene units.
    s.manager.OnZoom(1.0f);
    s.manager.UpdateZoom(false);
    // The scene point under the centre is still there.
    EXPECT_FLOAT_EQ(300.0f * scene.m[0] + scene.m[12], 300.0f);
    EXPECT_FLOAT_EQ(200.0f * scene.m[5] + scene.m[13], 200.0f);

    // Dragging the scene: the pan follows the pointer at the zoom's scale and stops at the
    // scene's edges.
    const struct {
        float toX, toY;
        float panX, panY;
    } drags[] = {
        {900.0f, 500.0f, 0.0f, -100.0f},
        {-2000.0f, -2000.0f, -512.0f, -384.0f},
        {1000.0f, 600.0f, -262.0f, -334.0f},
    };
    // Each drag starts from the pan the one before left, so the order of the rows matters. The
    // first moves by 400 / 2 = 200 to 50, cut to 0. The second runs into the far edges, 512 - 1024
    // = -512 and 384 - 768 = -384. The third moves back by 250 and 50, to -262 and -334.
    for (const auto& d : drags) {
        s.manager.OnMouseDown(500.0f, 500.0f, 0);
        s.Hold(true);
        s.manager.OnMouseMove(d.toX, d.toY, 0);
        // Called while the button is still held, so the pan of the drag reaches the matrix before
        // the release.
        s.manager.UpdateZoom(false);
        s.Hold(false);
        s.manager.OnMouseUp(d.toX, d.toY, 0);
        EXPECT_FLOAT_EQ(s.manager.m_vPan.x, d.panX) << d.toX;
        EXPECT_FLOAT_EQ(s.manager.m_vPan.y, d.panY) << d.toX;
        // The pan is in scene units and the matrix offset in screen units, so they differ by the
        // zoom of 2.
        EXPECT_FLOAT_EQ(scene.m[12], d.panX * 2.0f);
        EXPECT_FLOAT_EQ(scene.m[13], d.panY * 2.0f);
        // The scene covers the screen.
        EXPECT_GE(1024.0f * scene.m[0] + scene.m[12], 1024.0f);
        EXPECT_GE(768.0f * scene.m[5] + scene.m[13], 768.0f);
    }
}

TEST(ObjectsManagerCamera, AnUnzoomedFrameKeepsTheMatricesOfTheLayout)
{
    ManagerScene s({LEVEL});
    SharedInfos* shared = s.w.shared;
    // Offsets first, then scales: these end up in m[12], m[13], m[0] and m[5] of the three
    // matrices.
    const SDesignLayout layout = {10.0f, 20.0f, 0.5f, 0.25f};
    UpdateObjectViews(shared, s.w.ctx.get(), &layout, 1.0f);
    const C3DMatrix* matrices[] = {&shared->m_matScene, &shared->m_matPopup, &shared->m_matScrollScene};
    // Copies, because UpdateZoom writes to the same matrices. At zoom 1 it must give back the
    // layout's values rather than an identity matrix.
    C3DMatrix laidOut[3];
    for (int i = 0; i < 3; i++)
        laidOut[i] = *matrices[i];
    s.manager.UpdateZoom(true);
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 16; k++)
            EXPECT_FLOAT_EQ(matrices[i]->m[k], laidOut[i].m[k]) << i << " " << k;
        EXPECT_FLOAT_EQ(matrices[i]->m[0], 0.5f);
        EXPECT_FLOAT_EQ(matrices[i]->m[5], 0.25f);
        EXPECT_FLOAT_EQ(matrices[i]->m[12], 10.0f);
        EXPECT_FLOAT_EQ(matrices[i]->m[13], 20.0f);
    }
    // A scrolling scene takes its matrix from the scroll values alone: the scale is 2, not 2 *
    // 0.5, and the offset is -30 without the layout's 10.
    shared->m_bScrolling = 1;
    shared->m_fScrollScale = 2.0f;
    shared->m_fScrollOffsetX = -30.0f;
    shared->m_fScrollOffsetY = 5.0f;
    s.manager.UpdateZoom(true);
    EXPECT_FLOAT_EQ(shared->m_matScrollScene.m[0], 2.0f);
    EXPECT_FLOAT_EQ(shared->m_matScrollScene.m[5], 2.0f);
    EXPECT_FLOAT_EQ(shared->m_matScrollScene.m[12], -30.0f);
    EXPECT_FLOAT_EQ(shared->m_matScrollScene.m[13], 5.0f);
}

// ---------------------------------------------------------------------------------------------
// Update and render walks

TEST(ObjectsManagerFrame, PopupsAndToolboxObjectsTakeTheirTurnAfterTheirOwner)
{
    // 0 level, 1 popups, 2 toolbox, 3 list.
    const struct {
        // The popups and toolbox objects get no turn at their own place in the list. They follow
        // their owner, and without one they are skipped. An owner that comes after them in the
        // list, like object 3, brings no turn either. In rendering the services draw them, so the
        // log shows RenderPopup or RenderToolbox instead of the object's Render.
        const char* name;
        int32_t popupOwner, toolboxOwner;
        Log updated;
        Log rendered;
    } cases[] = {
        {"no owner", -1, -1, {"Update 0", "Update 3"}, {"Render 0", "Render 3"}},
        {"popup of the level", 0, -1, {"Update 0", "Update 1", "Update 3"},
         {"Render 0", "RenderPopup 0", "Render 3"}},
        {"toolbox of the level", -1, 0, {"Update 0", "Update 2", "Update 3"},
         {"Render 0", "RenderToolbox 0", "Render 3"}},
        {"owner after the frames", 3, 3, {"Update 0", "Update 3"}, {"Render 0", "Render 3"}},
    };
    for (const auto& c : cases) {
        ManagerScene s({LEVEL, OBJECT_KIND_POPUPS, OBJECT_KIND_TOOLBOX, LIST});
        s.manager.m_nPopupsObject = 1;
        s.manager.m_nToolboxObject = 2;
        s.frame.popupOwner = c.popupOwner;
        s.frame.toolboxOwner = c.toolboxOwner;
        s.manager.Update();
        EXPECT_EQ(s.Take("Update"), c.updated) << c.name;
        s.manager.Render();
        Log rendered;
        for (const std::string& e : s.Take())
            if (e.rfind("Render", 0) == 0 && e != "RenderAbuse")
                rendered.push_back(e);
        EXPECT_EQ(rendered, c.rendered) << c.name;
    }
}

// Effects are called for each object walked, the effects object itself included. The tutorial
// hooks skip the background level, the hidden object gets nothing, and the abuse overlay comes
// once, after the walk.
TEST(ObjectsManagerFrame, EachWalkedObjectGetsItsEffectsAndTutorialHooks)
{
    // 0 background level, 1 effects object, 2 list (hidden), 3 hint.
    ManagerScene s({LEVEL, 262, LIST, HINT});
    s.manager.m_nEffectsObject = 1;
    s.O(0)->m_bBackground = 1;
    s.O(2)->m_bShown = 0;
    s.manager.Update();
    EXPECT_EQ(s.Take(), (Log{"Update 0", "EffectsUpdate 0", "Update 1", "EffectsUpdate 1", "TutoFade 1", "Update 3",
                             "EffectsUpdate 3", "TutoFade 3", "AbuseUpdate"}));
    s.manager.Render();
    EXPECT_EQ(s.Take(), (Log{"Render 0", "EffectsRender 0", "Render 1", "EffectsRender 1", "TutoStep 1", "Render 3",
                             "EffectsRender 3", "TutoStep 3", "AbuseRender"}));

    // Without a level in the walk the abuse overlay rests.
    s.O(0)->m_bInUse = 0;
    s.manager.Update();
    s.manager.Render();
    EXPECT_TRUE(s.Take("Abuse").empty());
}

// The walk follows the list and not the indices. Drawing goes from head to tail and presses from
// tail to head, so the object drawn last, on top of the others, is asked first.
TEST(ObjectsManagerFrame, RenderOrderFollowsTheActiveList)
{
    ManagerScene s({LEVEL, LIST, HINT});
    s.manager.m_listActive.RemoveAll();
    for (int32_t i : {2, 0, 1})
        s.manager.m_listActive.AddTail((uintptr_t)s.O(i));
    s.manager.Render();
    // The space in the prefix keeps out entries such as RenderPopup.
    EXPECT_EQ(s.Take("Render "), (Log{"Render 2", "Render 0", "Render 1"}));
    s.manager.OnMouseDown(0.0f, 0.0f, 0);
    EXPECT_EQ(s.Take("Down"), (Log{"Down 1", "Down 0", "Down 2"}));
}

TEST(ObjectsManagerFrame, LoadMakesTheInertiaTrackerAndReleaseDropsIt)
{
    ManagerScene s({LEVEL});
    // The tracker exists already because the fixture's constructor calls Load. After Release the
    // getter must return null, and the active list must hold no pointers to released objects.
    ASSERT_NE(s.manager.GetInertia(), nullptr);
    s.manager.Release();
    EXPECT_EQ(s.manager.GetInertia(), nullptr);
    EXPECT_TRUE(s.manager.m_listActive.IsEmpty());
}
