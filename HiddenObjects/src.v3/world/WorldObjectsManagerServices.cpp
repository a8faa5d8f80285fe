/*
 * Passes the requests of the objects manager on to the world's screen, tutorial, cursor and sound
 * parts. Each call finds its target afresh through the world pointer, so nothing is cached here
 * and the targets may come and go. When the target is missing, actions are skipped and questions
 * get a neutral answer such as false, -1 or the idle state. The tutorial restriction takes another
 * path, through the pointer services of the world's context. New objects are also built here, by
 * kind, with that context.
 */
#include "HiddenObjects/src.v3/world/WorldServices.h"

#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"

bool CWorldObjectsManagerServices::IsPopupShown()
{
    CHiddenObjectsWorld* world = m_pWorld;
    CPopupManager* popups = world ? world->m_pPopupManager : nullptr;
    // A popup counts as shown from the moment it is pending, before its text is up, so there is no
    // gap between the two states.
    return popups && (popups->IsPopupPending() || popups->IsPopupTextShown());
}

int32_t CWorldObjectsManagerServices::GetPopupOwner()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world && world->m_pPopupManager ? world->m_pPopupManager->GetPopupOwner() : -1;
}

int32_t CWorldObjectsManagerServices::GetToolboxOwner()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world && world->m_pToolboxManager ? world->m_pToolboxManager->GetOpener() : -1;
}

void CWorldObjectsManagerServices::RenderPopup(int32_t owner)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pPopupManager)
        world->m_pPopupManager->RenderPopupMessage(owner);
}

void CWorldObjectsManagerServices::RenderToolbox(int32_t owner)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pToolboxManager)
        world->m_pToolboxManager->RenderToolbox(owner);
}

STutoRestriction CWorldObjectsManagerServices::GetTutoRestriction()
{
    // The answer is taken from the pointer services so that both sides work with the same
    // restriction, including its fallback when there is no tutorial. The world must exist here;
    // this is the one method of this class that does not test for it.
    return GetPointerServices(m_pWorld->GetContext())->GetTutoRestriction();
}

int32_t CWorldObjectsManagerServices::GetTutoState()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // With no tutorial the state reads as idle, so callers need no separate test for a missing
    // manager.
    return world && world->m_pTutoManager ? world->m_pTutoManager->GetState() : TUTO_STATE_IDLE;
}

bool CWorldObjectsManagerServices::TutoWaitsForAnyAction()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world && world->m_pTutoManager && world->m_pTutoManager->WaitsForAnyAction();
}

void CWorldObjectsManagerServices::CompleteTutoStep()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->RequestStepExit();
}

void CWorldObjectsManagerServices::UpdateTutoFade(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->UpdateFade(objectIndex);
}

void CWorldObjectsManagerServices::RenderTutoStep(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->RenderStep(objectIndex);
}

void CWorldObjectsManagerServices::UpdateAbuse()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pAbuse)
        world->m_pAbuse->Update();
}

void CWorldObjectsManagerServices::RenderAbuse()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pAbuse)
        world->m_pAbuse->Render();
}

void CWorldObjectsManagerServices::CountAbuseClick()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // CWorldPointerServices::CountAbuseClick ends in the same OnClick, so a click must be sent
    // through only one of the two or it arrives twice.
    if (world && world->m_pAbuse)
        world->m_pAbuse->OnClick();
}

void CWorldObjectsManagerServices::FlashlightPress(float x, float y, int32_t pointer)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pFlashlight)
        world->m_pFlashlight->OnMouseDown(x, y, pointer);
}

void CWorldObjectsManagerServices::FlashlightMove(float x, float y, int32_t pointer)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pFlashlight)
        world->m_pFlashlight->OnMouseMove(x, y, pointer);
}

void CWorldObjectsManagerServices::AddTouch(float x, float y, int32_t ring)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Only the exact value 1 gives true; 0, 2 or -1 all give false.
    if (world && world->m_pTouchScreen)
        world->m_pTouchScreen->AddTouch(x, y, ring == 1);
}

void CWorldObjectsManagerServices::GetCursorHotSpot(float* x, float* y)
{
    // The hot spot starts at 0, 0, and those values are returned when there are no cursors. The
    // manager fills whole numbers, which is why they pass through locals before they become
    // floats.
    int32_t hx = 0, hy = 0;
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pCursors)
        world->m_pCursors->GetHotSpot(&hx, &hy);
    *x = (float)hx;
    *y = (float)hy;
}

void CWorldObjectsManagerServices::PlayNullClick()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pSurroundManager)
        world->m_pSurroundManager->PlayNullClick();
}

CObjectsBase* CWorldObjectsManagerServices::CreateObject(int32_t kind, int32_t objectIndex, int32_t constructValue)
{
    // The result is null without a world, so callers must test it before they store the object.
    return m_pWorld ? CreateObjectOfKind(m_pWorld->m_pContext, kind, objectIndex, constructValue) : nullptr;
}
