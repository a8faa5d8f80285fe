// What the pointer code of a game object reads and asks of the world: the pick record, the
// tutorial's restriction, drops, sounds, turns, click effects and the click-abuse count. The world
// puts its implementation in SharedInfosEx::m_pPointerServices; tests put a double there.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct CommandHandle;
class CObjectsBase;

// The item under a point: owner object, element, position in the draw order from the top and the
// point in the element's local space.
struct SPickRecord {
    int32_t nObject;
    int32_t nElement;
    int32_t nDrawPosition;
    float x, y, z;
};
constexpr SPickRecord PICK_NONE = {-1, -1, -1, 0.0f, 0.0f, 0.0f};

// Restriction flags of a tutorial step.
enum : uint32_t {
    TUTO_RESTRICT = 0x10000002,
    TUTO_ALLOW_CLICK = 0x10000004,
    TUTO_ALLOW_DRAG = 0x10000008,
    TUTO_ALLOW_DROP = 0x10000010,
};

struct STutoRestriction {
    uint8_t bInForce;
    int32_t nObject;
    int32_t nElement;
    uint32_t nFlags;

    bool Restricted() const { return bInForce && (nFlags & TUTO_RESTRICT) == TUTO_RESTRICT; }
    bool Names(int32_t object, int32_t element) const { return nObject == object && nElement == element; }
    bool Allows(uint32_t flag) const { return (nFlags & flag) == flag; }
};

class CPointerServices {
public:
    virtual ~CPointerServices() {}

    // Tutorial: the restriction of the current step, its step-done operation, and whether it
    // waits for a click anywhere on an object.
    virtual STutoRestriction GetTutoRestriction() = 0;
    virtual void CompleteTutoStep() = 0;
    virtual bool TutoWaitsClickOn(int32_t objectIndex) = 0;

    // Drag and drop: a drop of the item on its row (true on success, the place hit written),
    // and the end of any drag left over.
    virtual bool DropItem(float x, float y, uint32_t row, int32_t objectIndex, int32_t element,
                          int32_t* targetObject, int32_t* targetElement) = 0;
    virtual void EndDrag() = 0;

    // Sounds: an object's sound by its position (from 1) in the object's list, the default and
    // null click sounds, and the loading of an object's sound ahead of its first play.
    virtual void PlayObjectSound(int32_t objectIndex, uint32_t position) = 0;
    virtual void PlayDefaultClick() = 0;
    virtual void PlayNullClick() = 0;
    virtual QSTATUS PrepareObjectSound(int32_t objectIndex, uint32_t position) = 0;

    // A turn of an element by step radians; 1-based handle, 0 when none started.
    virtual uint32_t AddRotation(float step, float speed, int32_t objectIndex, int32_t element) = 0;
    // A click effect queued for a clicked item, when the click-effects object exists.
    virtual void AddClickEffect(int32_t objectIndex, int32_t element) = 0;
    // A refused or empty click of a level, counted by the click-abuse overlay.
    virtual void CountAbuseClick() = 0;

    // Command services: the object switch of a type-1 command, the queued event of a type-3
    // command and the firing of an object's finish command.
    virtual void RequestObjectChange(int32_t objectIndex) = 0;
    virtual void QueueScriptEvent(CObjectsBase* object, int32_t function, int32_t argument) = 0;
    virtual bool BurnCommand(const CommandHandle* handle, int32_t event, int32_t a, int32_t b, int32_t c) = 0;
};

// The pointer services in a world context's shared block (NULL when there are none).
CPointerServices* GetPointerServices(WorldContext* context);

// The turn from pointer vector a to b around a centre, in (-pi, pi]; 0 when either vector is
// (nearly) zero.
float TurnBetween(float ax, float ay, float bx, float by);
