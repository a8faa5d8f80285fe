// Pointer input of the game world: the layer that owns a gesture is chosen at the press and
// receives the moves and the release that follow. Also pause, resume and the display switch.
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"

namespace {

// Synthetic input, and pointers other than the first, carry a non-zero low byte.
bool IsOwnPointer(int32_t flag)
{
    // Only the low byte decides: 0x100 passes as the first pointer, while 0x101 is turned away.
    return (flag & 0xFF) == 0;
}

}  // namespace

// Each manager is tested for null before it is asked, so this works while some are not made. A
// missing transitions manager counts as a faded capture, and a missing manager otherwise gives
// false.
SInputState CHiddenObjectsWorld::ReadInputState() const
{
    SInputState s;
    s.captureFaded = !m_pTransitions || m_pTransitions->IsCaptureFaded();
    s.popupText = m_pPopupManager && m_pPopupManager->IsPopupTextShown();
    s.popupMessage = m_pPopupManager && m_pPopupManager->IsPopupMessageShown();
    s.toolboxOpen = m_pToolboxManager && m_pToolboxManager->IsOpen();
    s.playing = m_pObjectsManager && m_nState == WORLD_STATE_PLAYING;
    s.abuseActive = m_pAbuse && m_pAbuse->IsActive();
    s.captured = m_pObjectsManager && m_pObjectsManager->IsCaptured();
    return s;
}

// The order of the tests is the priority: a visible capture blocks input, then a popup text wins
// even outside the playing state, then abuse wins over the objects. A popup message or an open
// toolbox does not change the layer; OnMouseUp settles those at the release.
int32_t CHiddenObjectsWorld::ChooseInputLayer() const
{
    SInputState s = ReadInputState();
    if (!s.captureFaded)
        return INPUT_LAYER_NONE;
    if (s.popupText)
        return INPUT_LAYER_POPUPS;
    if (!s.playing)
        return INPUT_LAYER_NONE;
    return s.abuseActive ? INPUT_LAYER_ABUSE : INPUT_LAYER_OBJECTS;
}

QSTATUS CHiddenObjectsWorld::OnMouseDown(float x, float y, int32_t flag)
{
    if (!IsOwnPointer(flag) || m_pSharedInfos->m_bLoading)
        return QS_OK;
    // The release does not reset this value, so moves with no button held still go to the layer of
    // the last press. An abuse press does nothing more here; its click is handled at the release.
    m_nInputLayer = ChooseInputLayer();
    if (m_nInputLayer == INPUT_LAYER_OBJECTS && m_pObjectsManager)
        m_pObjectsManager->OnMouseDown(x, y, flag);
    else if (m_nInputLayer == INPUT_LAYER_POPUPS && m_pPopupManager)
        m_pPopupManager->OnMouseDown(x, y, flag);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnMouseMove(float x, float y, int32_t flag)
{
    if (!IsOwnPointer(flag) || m_pSharedInfos->m_bLoading)
        return QS_OK;
    // Done before the layer runs, so that a cursor chosen by the calls below has the last word.
    if (m_pCursors)
        m_pCursors->SetCursor(nullptr);
    if (m_nInputLayer == INPUT_LAYER_OBJECTS && m_pObjectsManager)
        m_pObjectsManager->OnMouseMove(x, y, flag);
    else if (m_nInputLayer == INPUT_LAYER_POPUPS && m_pPopupManager)
        m_pPopupManager->OnMouseMove(x, y, flag);
    // Hover in the scene is refreshed whichever layer owns the gesture, but not while abuse is
    // active.
    if (m_pAbuse && !m_pAbuse->IsActive() && m_pObjectsManager)
        m_pObjectsManager->UpdateCursor(x, y);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnMouseUp(float x, float y, int32_t flag)
{
    if (!IsOwnPointer(flag) || m_pSharedInfos->m_bLoading)
        return QS_OK;
    // Read before a handler runs, because a handler may close the popup or the toolbox that the
    // routing below depends on.
    SInputState s = ReadInputState();
    switch (m_nInputLayer) {
    case INPUT_LAYER_OBJECTS: {
        // A message or the toolbox over the scene takes the release unless an object holds it.
        QSTATUS result = QS_FAIL;
        bool offered = false;
        if (s.popupMessage && !s.captured && m_pPopupManager) {
            result = m_pPopupManager->OnMouseUp(x, y, flag);
            offered = true;
        } else if (s.toolboxOpen && !s.captured && m_pToolboxManager) {
            result = m_pToolboxManager->OnMouseUp(x, y, flag);
            offered = true;
        }
        // A popup or toolbox that fails the release hands it on to the scene. With a message and
        // the toolbox both up, only the message is offered it.
        if ((!offered || QFailed(result)) && m_pObjectsManager)
            m_pObjectsManager->OnMouseUp(x, y, flag);
        break;
    }
    case INPUT_LAYER_POPUPS:
        if (m_pPopupManager)
            m_pPopupManager->OnMouseUp(x, y, flag);
        break;
    case INPUT_LAYER_ABUSE:
        if (m_pSurroundManager)
            m_pSurroundManager->PlayNullClick();
        if (m_pAbuse)
            m_pAbuse->OnClick();
        break;
    default:
        break;
    }
    // Abuse is asked again here, since OnClick above may have changed its state.
    if (m_pAbuse && !m_pAbuse->IsActive())
        RefreshHover(x, y);
    return QS_OK;
}

void CHiddenObjectsWorld::RefreshHover(float x, float y)
{
    if (!m_pObjectsManager)
        return;
    // The hover test of the object a popup or the toolbox shows; the scene's when it fails while
    // that frame is still there.
    auto hover = [&](int32_t objectIndex) {
        // An index with no object counts as a failed hover, like an object that refuses the point.
        CObjectsBase* object = m_pObjectsManager->GetObject(objectIndex);
        return object && QSucceeded(object->UpdateCursor(x, y, nullptr));
    };
    SInputState s = ReadInputState();
    if (!s.popupText && !s.popupMessage) {
        // The state is read a second time because the hover call may have closed the toolbox.
        // Toolbox closed from the start: the scene is tested. Hover failed and still open: the
        // scene too. Hover failed but closed meanwhile: nothing more happens.
        if (!s.toolboxOpen || (!hover(m_pObjectsManager->m_nToolboxObject) && ReadInputState().toolboxOpen))
            m_pObjectsManager->UpdateCursor(x, y);
        return;
    }
    // Only a popup message lets a failed hover fall through to the scene; under a popup text alone
    // the scene is left as it is.
    if (!hover(m_pObjectsManager->m_nPopupsObject) && ReadInputState().popupMessage)
        m_pObjectsManager->UpdateCursor(x, y);
}

QSTATUS CHiddenObjectsWorld::OnPinch(float x1, float y1, float x2, float y2)
{
    if (m_nInputLayer == INPUT_LAYER_OBJECTS && m_pObjectsManager)
        m_pObjectsManager->OnPinch(x1, y1, x2, y2);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnPinchEnd(float x, float y, int32_t flag)
{
    if (m_nInputLayer == INPUT_LAYER_OBJECTS && m_pObjectsManager)
        m_pObjectsManager->OnPinchEnd(x, y, flag);
    return QS_OK;
}

// A zoom step has no press behind it, so the layer is not consulted.
QSTATUS CHiddenObjectsWorld::OnZoom(float step)
{
    if (m_pObjectsManager)
        m_pObjectsManager->OnZoom(step);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnPause()
{
    return QFailed(CManagedWorld::OnPause()) ? QS_FAIL : QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnResume()
{
    return QFailed(CManagedWorld::OnResume()) ? QS_FAIL : QS_OK;
}

QSTATUS CHiddenObjectsWorld::SwitchFullscreen(const char16_t* className, const char16_t* appName, bool fullscreen,
                                              bool force, void* menu)
{
    if (QFailed(CManagedWorld::SwitchFullscreen(className, appName, fullscreen, force, menu)))
        return QS_FAIL;
    // Laid out again only after a switch that succeeded, and the layout's own result does not
    // change the answer.
    Relayout();
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::ResizeDisplay(uint32_t width, uint32_t height)
{
    // The layout below runs even when the base call fails; the caller still gets the base result.
    QSTATUS result = CManagedWorld::ResizeDisplay(width, height);
    // The design area is laid out again on the new screen, with borders where its shape differs.
    Relayout();
    return result;
}
