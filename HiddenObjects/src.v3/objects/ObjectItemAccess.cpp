/*
 * Hands out pointers into the scene's objects and elements, so that motion code can read and
 * change them in place without knowing their classes. Each call looks the object up again by index
 * through the objects manager and falls back to false, null, zero or no action when it is not
 * there. The single access object has no fields; everything it reaches belongs to the world whose
 * context is passed in.
 */
#include "HiddenObjects/src.v3/objects/ObjectItemAccess.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// Gives null both when the world has no objects manager and when the manager returns no object, so
// callers need a single test.
CObjectsBase* FindObject(WorldContext* context, int32_t object)
{
    CSceneObjects* objects = GetSceneObjects(context);
    return objects ? objects->GetObject(object) : nullptr;
}

// The object model's items: their flags, opacity, drag offset, fade, draw order, the stored
// positions and scales that the position and scale eases move between, and the effect alpha and
// settings that the item effects read and write.
class CObjectModelItemAccess : public CItemAccess {
public:
    // Fills out with addresses, not copies: a write through them changes the element at once, and
    // they are good only as long as the element and its arrays exist. On false, out is left
    // untouched.
    bool GetItem(WorldContext* context, int32_t object, int32_t item, SItemFields* out) override
    {
        CObjectsBase* o = FindObject(context, object);
        // The sign is tested before the cast, because -1 would turn into 4294967295 as an unsigned
        // index.
        SElementInfo* e = o && item >= 0 ? o->GetElement((uint32_t)item) : nullptr;
        if (!e)
            return false;
        *out = SItemFields{};
        out->pFlags = &e->m_nFlags;
        out->pAlpha = &e->m_fAlpha;
        out->pDragOffset = &e->m_vDragOffset;
        out->pFadeHandle = &e->m_hFade;
        out->pFadeMode = &e->m_nMode;
        out->pDrawOrder = &e->m_nDrawOrderOverride;
        out->pScales = e->m_pScales;
        // The count follows the array: without an array it is 0, so a loop over the scales never
        // goes through a null pointer. The positions below keep the same rule.
        out->nScaleCount = e->m_pScales ? e->m_nScaleCount : 0;
        out->pScaleSlot = &e->m_nCurrentScale;
        out->pScaleOffset = &e->m_fScale;
        out->pScaleHandle = &e->m_hScale;
        out->pPositions = e->m_pPositions;
        out->nPositionCount = e->m_pPositions ? e->m_nPositionCount : 0;
        out->pPositionSlot = &e->m_nCurrentPosition;
        out->pPositionOffset = &e->m_vPositionMove;
        out->pPositionHandle = &e->m_hPositionMove;
        out->pScalePause = &e->m_bScaling;
        out->pRotationPause = &e->m_bRotating;
        out->pPositionPause = &e->m_bPositionMoving;
        out->pEffectAlpha = &e->m_fOpacityFactor;
        // The settings block is optional. Without it the four effect setting fields keep the
        // defaults of an empty SItemFields, so a user must check them before use.
        if (SEffectParams* p = e->m_pEffectParams) {
            out->pEffectPeriod = &p->fPeriod;
            out->pEffectLowAlpha = &p->bLow;
            out->pEffectHighAlpha = &p->bHigh;
            out->pEffectAngle = &p->fAngle;
        }
        return true;
    }
    // Describes the movement of the object as a whole in the same structure as an item, so one
    // position ease can serve both. Only the position fields are filled; the rest stay at their
    // defaults.
    bool GetObjectPosition(WorldContext* context, int32_t object, SItemFields* out) override
    {
        CObjectsBase* o = FindObject(context, object);
        if (!o)
            return false;
        *out = SItemFields{};
        out->pPositions = o->m_pPositions;
        out->nPositionCount = o->m_pPositions ? o->m_nPositionCount : 0;
        out->pPositionSlot = &o->m_nCurrentPosition;
        out->pPositionOffset = &o->m_vPositionMove;
        out->pPositionHandle = &o->m_hPositionMove;
        return true;
    }
    int32_t GetItemCount(WorldContext* context, int32_t object) override
    {
        CObjectsBase* o = FindObject(context, object);
        return o ? (int32_t)o->m_nElementCount : 0;
    }
    // Maps a place in the drawing sequence through the object's own order. A place outside the
    // elements comes back unchanged: with 3 elements, 5 gives 5 and -1 gives -1, as does a place
    // in an unknown object.
    int32_t GetDrawOrder(WorldContext* context, int32_t object, int32_t position) override
    {
        CObjectsBase* o = FindObject(context, object);
        return o && position >= 0 && (uint32_t)position < o->m_nElementCount ? o->GetDrawOrder((uint32_t)position)
                                                                              : position;
    }
    void SnapDragOffset(WorldContext* context, int32_t object, int32_t item) override
    {
        if (CObjectsBase* o = FindObject(context, object))
            o->SnapElementDragOffset(item);
    }
    void WrapDragOffset(WorldContext* context, int32_t object, int32_t item) override
    {
        if (CObjectsBase* o = FindObject(context, object))
            o->WrapElementDragOffset(item);
    }
    C3DObject* GetObjectMesh(WorldContext* context, int32_t object) override
    {
        CObjectsBase* o = FindObject(context, object);
        // The model pointer is given out only once the object reports its model as loaded.
        return o && o->IsModelLoaded() ? o->m_pModel : nullptr;
    }
    void FireDragCommands(WorldContext* context, int32_t object, int32_t item) override
    {
        CObjectsBase* o = FindObject(context, object);
        // Needs both a list of drag commands and the object services; the commands are burned for
        // the item event with this object and item.
        if (o && o->m_pDraggedList && o->Services())
            o->Services()->BurnCommands(o->m_pDraggedList, COMMAND_EVENT_ITEM, object, item, -1);
    }
    // The objects manager's tracker measured the last drag: its velocity at the release, and its
    // slow-down per frame as the friction.
    void GetThrow(WorldContext* context, C3DVector2* velocity, float* friction) override
    {
        *velocity = C3DVector2{0.0f, 0.0f};
        *friction = 0.0f;
        // Both outputs were zeroed above, so a world without an objects manager yields no throw
        // and no friction.
        if (CSceneObjects* objects = GetSceneObjects(context))
            objects->GetThrow(velocity, friction);
    }
};

// The object model's access keeps no state: one serves every game.
CObjectModelItemAccess g_objectModelAccess;

}  // namespace

CItemAccess* GetObjectModelItemAccess() { return &g_objectModelAccess; }
