/*
 * Passes the objects manager's questions and requests on to the popup, toolbox, tutorial, abuse,
 * flashlight, touch, cursor and sound managers of the world found through the context. World and
 * manager are looked up again on each of these calls, so no pointer is kept here that could go
 * stale. When either is missing, an action does nothing and a question gets a neutral answer:
 * false, -1, the idle state or a hot spot of zero. The tutorial restriction takes another way,
 * through the context's pointer services.
 */
#include "HiddenObjects/src.v3/ObjectsManagerServices.h"

#include "HiddenObjects/src.v3/Abuse.h"
#include "HiddenObjects/src.v3/Cursors.h"
#include "HiddenObjects/src.v3/Flashlight.h"
#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/PopupManager.h"
#include "HiddenObjects/src.v3/SurroundManager.h"
#include "HiddenObjects/src.v3/ToolboxManager.h"
#include "HiddenObjects/src.v3/TouchScreen.h"
#include "HiddenObjects/src.v3/TutoManager.h"

// A popup that is still pending counts as shown, as does a popup text; one of the two is enough.
bool CObjectsManagerServices::IsPopupShown()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CPopupManager* popups = world ? world->m_pPopupManager : nullptr;
    return popups && (popups->IsPopupPending() || popups->IsPopupTextShown());
}

int32_t CObjectsManagerServices::GetPopupOwner()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pPopupManager ? world->m_pPopupManager->GetPopupOwner() : -1;
}

// The owner is the object that opened the toolbox. -1 covers both "no opener" and "no toolbox
// manager", so a caller cannot tell them apart and must not use it as an index.
int32_t CObjectsManagerServices::GetToolboxOwner()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pToolboxManager ? world->m_pToolboxManager->GetOpener() : -1;
}

void CObjectsManagerServices::RenderPopup(int32_t owner)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pPopupManager)
        world->m_pPopupManager->RenderPopupMessage(owner);
}

void CObjectsManagerServices::RenderToolbox(int32_t owner)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pToolboxManager)
        world->m_pToolboxManager->RenderToolbox(owner);
}

STutoRestriction CObjectsManagerServices::GetTutoRestriction()
{
    // The result is used without a null test, unlike the world look-ups around it, so the pointer
    // services must be in place before this is called.
    return GetPointerServices(m_pContext)->GetTutoRestriction();
}

int32_t CObjectsManagerServices::GetTutoState()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    // Without a manager the state is idle, so callers need no separate case for it.
    return world && world->m_pTutoManager ? world->m_pTutoManager->GetState() : TUTO_STATE_IDLE;
}

bool CObjectsManagerServices::TutoWaitsForAnyAction()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pTutoManager && world->m_pTutoManager->WaitsForAnyAction();
}

void CObjectsManagerServices::CompleteTutoStep()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->RequestStepExit();
}

void CObjectsManagerServices::UpdateTutoFade(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->UpdateFade(objectIndex);
}

void CObjectsManagerServices::RenderTutoStep(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->RenderStep(objectIndex);
}

void CObjectsManagerServices::UpdateAbuse()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pAbuse)
        world->m_pAbuse->Update();
}

void CObjectsManagerServices::RenderAbuse()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pAbuse)
        world->m_pAbuse->Render();
}

void CObjectsManagerServices::CountAbuseClick()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pAbuse)
        world->m_pAbuse->OnClick();
}

void CObjectsManagerServices::FlashlightPress(float x, float y, int32_t pointer)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pFlashlight)
        world->m_pFlashlight->OnMouseDown(x, y, pointer);
}

void CObjectsManagerServices::FlashlightMove(float x, float y, int32_t pointer)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pFlashlight)
        world->m_pFlashlight->OnMouseMove(x, y, pointer);
}

void CObjectsManagerServices::AddTouch(float x, float y, int32_t ring)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    // Just the value 1 asks for the ring: 0, 2 and -1 all pass false.
    if (world && world->m_pTouchScreen)
        world->m_pTouchScreen->AddTouch(x, y, ring == 1);
}

void CObjectsManagerServices::GetCursorHotSpot(float* x, float* y)
{
    // These zeros remain when there is no world or no cursor manager, so both outputs are written
    // on every path; x and y themselves must not be null. A hot spot of 12, 7 comes back as 12.0
    // and 7.0.
    int32_t hx = 0, hy = 0;
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pCursors)
        world->m_pCursors->GetHotSpot(&hx, &hy);
    *x = (float)hx;
    *y = (float)hy;
}

void CObjectsManagerServices::PlayNullClick()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    // The returned status is dropped, so a sound that fails does not reach the caller.
    if (world && world->m_pSurroundManager)
        world->m_pSurroundManager->PlayNullClick();
}
