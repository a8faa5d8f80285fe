// The objects manager's frame: update and render walk the active list from head to tail; the
// popups and toolbox objects are driven by their managers for the object that owns them. Pointer
// walks go the other way, under the popup, toolbox and tutorial rules.
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "HiddenObjects/src.v3/objects/TutoStep.h"
#include "Qualtro3D/3DWorld.h"

CObjectsManagerServices* CObjectsManager::WorldServices()
{
    if (m_pServices)
        return m_pServices;
    return m_pContext && m_pContext->m_pSharedInfos ? m_pContext->m_pSharedInfos->m_pObjectsManagerServices : nullptr;
}

void CObjectsManager::CollectActive(std::vector<CObjectsBase*>* out)
{
    out->clear();
    FIFONode* saved = m_listActive.GetCurrentNode();
    for (uintptr_t v = m_listActive.GetFirst(); v; v = m_listActive.GetNext())
        out->push_back((CObjectsBase*)v);
    m_listActive.SetCurrentNode(saved);
}

// ---------------------------------------------------------------------------------------------
// Update and render

namespace {

// What one head-to-tail walk met: the owners of the popup and the toolbox, and a level.
struct FrameWalk {
    int32_t popupOwner;
    int32_t toolboxOwner;
    bool popupOwnerMet = false;
    bool toolboxOwnerMet = false;
    bool levelMet = false;

    // The popups and toolbox objects take their turn only after their owner, at their own index.
    bool TakesManagedTurn(const CObjectsBase* o, int32_t popupsObject, int32_t toolboxObject) const
    {
        if (o->m_nKind == OBJECT_KIND_POPUPS)
            return popupOwnerMet && o->m_nObjectIndex == popupsObject;
        return toolboxOwnerMet && o->m_nObjectIndex == toolboxObject;
    }
    void Meet(const CObjectsBase* o)
    {
        levelMet = levelMet || o->m_bLevel;
        popupOwnerMet = popupOwnerMet || o->m_nObjectIndex == popupOwner;
        toolboxOwnerMet = toolboxOwnerMet || o->m_nObjectIndex == toolboxOwner;
    }
};

bool IsManagedFrame(const CObjectsBase* o)
{
    return o->m_nKind == OBJECT_KIND_POPUPS || o->m_nKind == OBJECT_KIND_TOOLBOX;
}

}  // namespace

// What a frame pass does to each object it meets, to the popups or toolbox object on its turn,
// and for the click effects, the tutorial and the abuse overlay.
struct FramePass {
    void (*object)(CObjectsBase* o);
    void (*managedFrame)(CObjectsManagerServices* world, CObjectsBase* o, const FrameWalk& walk);
    void (*clickEffects)(CObjectsBase* effects, int32_t objectIndex);
    void (*tutorial)(CObjectsManagerServices* world, int32_t objectIndex);
    void (*abuse)(CObjectsManagerServices* world);
};

namespace {

const FramePass kUpdatePass = {
    [](CObjectsBase* o) { o->Update(); },
    [](CObjectsManagerServices*, CObjectsBase* o, const FrameWalk&) { o->Update(); },
    [](CObjectsBase* effects, int32_t index) { effects->UpdateClickEffects(index); },
    [](CObjectsManagerServices* world, int32_t index) { world->UpdateTutoFade(index); },
    [](CObjectsManagerServices* world) { world->UpdateAbuse(); },
};

// The popups and toolbox objects are not drawn themselves: their managers draw for the owner.
const FramePass kRenderPass = {
    [](CObjectsBase* o) { o->Render(); },
    [](CObjectsManagerServices* world, CObjectsBase* o, const FrameWalk& walk) {
        if (o->m_nKind == OBJECT_KIND_POPUPS)
            world->RenderPopup(walk.popupOwner);
        else
            world->RenderToolbox(walk.toolboxOwner);
    },
    [](CObjectsBase* effects, int32_t index) { effects->RenderClickEffects(index); },
    [](CObjectsManagerServices* world, int32_t index) { world->RenderTutoStep(index); },
    [](CObjectsManagerServices* world) { world->RenderAbuse(); },
};

}  // namespace

void CObjectsManager::WalkFrame(const FramePass& pass)
{
    CObjectsManagerServices* world = WorldServices();
    std::vector<CObjectsBase*> active;
    CollectActive(&active);
    FrameWalk walk{world->GetPopupOwner(), world->GetToolboxOwner()};
    CObjectsBase* effects = GetObject(m_nEffectsObject);
    for (CObjectsBase* o : active) {
        if (!o->m_bShown || !o->m_bInUse)
            continue;
        if (!IsManagedFrame(o)) {
            pass.object(o);
            walk.Meet(o);
        } else if (walk.TakesManagedTurn(o, m_nPopupsObject, m_nToolboxObject)) {
            pass.managedFrame(world, o, walk);
        }
        if (effects)
            pass.clickEffects(effects, o->m_nObjectIndex);
        if (!o->m_bBackground)
            pass.tutorial(world, o->m_nObjectIndex);
    }
    if (walk.levelMet)
        pass.abuse(world);
}

QSTATUS CObjectsManager::Update()
{
    WalkFrame(kUpdatePass);
    return QS_OK;
}

void CObjectsManager::Render()
{
    WalkFrame(kRenderPass);
}

// ---------------------------------------------------------------------------------------------
// Pointer walks

bool CObjectsManager::IsOfferedPointer(const CObjectsBase* o, bool popupShown, int32_t popupOwner,
                                       int32_t toolboxOwner) const
{
    if (!o->m_bShown || !o->m_bInUse || o->m_bLocked)
        return false;
    const bool toolboxOpen = toolboxOwner != -1;
    const bool overPopup = o->m_nKind == OBJECT_KIND_POPUPS || !popupShown ||
                           (o->IsInterface() && o->m_nObjectIndex >= m_nPopupsObject);
    const bool overToolbox = o->m_nKind == OBJECT_KIND_TOOLBOX || !toolboxOpen ||
                             (o->IsInterface() && o->m_nObjectIndex >= m_nToolboxObject);
    if (!overPopup || !overToolbox)
        return false;
    // The level whose popup message or toolbox is shown waits behind it.
    const bool owner = (popupOwner != -1 && o->m_nObjectIndex == popupOwner) ||
                       (toolboxOpen && o->m_nObjectIndex == toolboxOwner);
    return !(owner && o->IsLevel());
}

int32_t CObjectsManager::WalkPointer(const SPointerWalk& walk, float x, float y, int pointer, SPickRecord* record,
                                     CObjectsBase** taker)
{
    *taker = nullptr;
    CObjectsManagerServices* world = WorldServices();
    const bool popupShown = world->IsPopupShown();
    const int32_t popupOwner = world->GetPopupOwner();
    const int32_t toolboxOwner = world->GetToolboxOwner();
    CObjectsBase* tutorial = GetObject(m_nTutoObject);
    std::vector<CObjectsBase*> active;
    CollectActive(&active);
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        CObjectsBase* o = *it;
        // Nothing under a scene that follows the scroll camera takes the pointer.
        const bool lastOffered = o == m_pCurrent && o->m_bScrollCamera;
        if (o != tutorial && IsOfferedPointer(o, popupShown, popupOwner, toolboxOwner)) {
            const STutoRestriction r = world->GetTutoRestriction();
            const int32_t state = world->GetTutoState();
            if (r.bInForce && r.nObject == o->m_nObjectIndex && state != TUTO_STATE_DELAY &&
                state != TUTO_STATE_IDLE) {
                if (tutorial && QSucceeded(walk.askTutorial(tutorial, x, y, pointer, record))) {
                    *taker = tutorial;
                    return WALK_TUTORIAL;
                }
                if (walk.completesStep && world->TutoWaitsForAnyAction()) {
                    world->CompleteTutoStep();
                    return WALK_STEP_COMPLETED;
                }
            }
            if (QSucceeded(walk.offer(o, x, y, pointer, record))) {
                *taker = o;
                return WALK_TAKEN;
            }
        }
        if (lastOffered)
            break;
    }
    return WALK_NOBODY;
}
