// What the fade, scaling, rotation and position managers read and write on a game object's item
// (element) or on a whole object. The world installs the object model's access in the shared
// block, tests install their own; a context without one has no access, and the managers refuse
// what they would do to an item.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
class C3DObject;

// Item flag bits used by the managers.
constexpr uint32_t ITEM_FLAG_HIDDEN = 0x1;
constexpr uint32_t ITEM_FLAG_RESET_DRAG_AT_FADE_END = 0x800;
// Fade-mode word bit of items that take part in a superposition.
constexpr uint32_t ITEM_FADE_MODE_SUPERPOSED = 0x100;

// Stored position of an item or object, read from its element-info file.
struct SNamedPosition {
    float x, y, z;
    char* pszName;   // NULL: "default"
};

// Stored rotation (radians) or scale.
struct SNamedValue {
    float fValue;
    char* pszName;
};

// Pointers into one item, or into an object for its position fields; NULL where the target has
// no such field.
struct SItemFields {
    uint32_t* pFlags;
    float* pAlpha;
    C3DVector* pDragOffset;
    uint32_t* pFadeHandle;
    uint32_t* pFadeMode;
    int32_t* pDrawOrder;            // draw-order override

    const SNamedValue* pScales;     // stored scales
    uint32_t nScaleCount;
    int32_t* pScaleSlot;            // current scale slot
    float* pScaleOffset;
    uint32_t* pScaleHandle;         // running scale item

    const SNamedPosition* pPositions;   // stored positions (slot 0 is the origin, not an entry)
    uint32_t nPositionCount;
    int32_t* pPositionSlot;
    C3DVector* pPositionOffset;
    uint32_t* pPositionHandle;

    uint8_t* pScalePause;
    uint8_t* pRotationPause;
    uint8_t* pPositionPause;

    // Item effects: the alpha they write (multiplied into the alpha when drawn) and the item's
    // effect settings.
    float* pEffectAlpha;
    float* pEffectPeriod;           // seconds
    uint8_t* pEffectLowAlpha;       // 0..255
    uint8_t* pEffectHighAlpha;
    float* pEffectAngle;            // degrees
};

class CItemAccess {
public:
    virtual ~CItemAccess() {}

    // Fields of an item of an object; false when either does not exist.
    virtual bool GetItem(WorldContext* context, int32_t object, int32_t item, SItemFields* out) = 0;
    // Position fields of a whole object; false when it does not exist.
    virtual bool GetObjectPosition(WorldContext* context, int32_t object, SItemFields* out) = 0;
    // Items of an object (0 when it does not exist) and the item drawn at a draw position.
    virtual int32_t GetItemCount(WorldContext* context, int32_t object) = 0;
    virtual int32_t GetDrawOrder(WorldContext* context, int32_t object, int32_t position) = 0;
    // Rounds the item's drag offsets to whole grid steps; keeps a strip's offset wrapped.
    virtual void SnapDragOffset(WorldContext* context, int32_t object, int32_t item) = 0;
    virtual void WrapDragOffset(WorldContext* context, int32_t object, int32_t item) = 0;
    // Fires the object's list of drag commands (event 1, values object, item, -1).
    virtual void FireDragCommands(WorldContext* context, int32_t object, int32_t item) = 0;
    // The throw measured by the drag-inertia tracker: start velocity and friction.
    virtual void GetThrow(WorldContext* context, C3DVector2* velocity, float* friction) = 0;
    // The object's mesh, whose draw range n draws its item n; NULL when it has none.
    virtual C3DObject* GetObjectMesh(WorldContext* context, int32_t object) = 0;
};

// The access of a context's game: the one its shared block names; NULL when it names none.
CItemAccess* GetItemAccess(WorldContext* context);
