// What drag and drop reads and asks of the game objects: names, the element state it changes
// (flags, drop rule, place count, drag offset), hit tests and the objects' feedback and script
// calls. The world's objects answer through CWorldDropObjects; tests put their own objects
// behind the same interface.
#pragma once

#include <cstdint>
#include <functional>

#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
struct SElementInfo;
class CObjectsBase;
class CSceneObjects;
class CScriptAccess;
class CTutorialCue;

// Element flags drag and drop reads or changes.
enum : uint32_t {
    ELEMENT_FLAG_CLICKABLE = 0x2,
    ELEMENT_FLAG_DRAGGABLE = 0x4,
    ELEMENT_FLAG_DROPPABLE = 0x8,
    ELEMENT_FLAG_DROP_PLACE = 0x10,
    ELEMENT_FLAG_TURNABLE = 0x20,
    ELEMENT_FLAG_RETURNING = 0x80,
    ELEMENT_FLAG_TUTORIAL = 0x400,
    ELEMENT_FLAG_NO_CLICK = 0x10000000,
};

// The fields of one element, in the element itself.
struct DropElement {
    uint32_t* pFlags;
    uint32_t* pDropRule;   // rule number + 1, 0 for none
    uint32_t* pDropRefs;   // rules that use the element as a place
    C3DVector* pOffset;    // drag offset
    int32_t nLinked;       // element that moves with it, -1 for none
};

class CDropObjects {
public:
    virtual ~CDropObjects() {}

    virtual int32_t GetCount() = 0;
    virtual int32_t GetKind(int32_t object) = 0;
    // In use, loaded and shown, and not disabled.
    virtual bool IsActive(int32_t object) = 0;
    // -1 when no object has that name.
    virtual int32_t FindObject(const char* name) = 0;
    virtual uint32_t GetElementCount(int32_t object) = 0;
    // -1 when the object has no element of that name.
    virtual int32_t FindElement(int32_t object, const char* name) = 0;
    virtual const char* GetElementName(int32_t object, int32_t element) = 0;
    // False for an object or element that does not exist.
    virtual bool GetElement(int32_t object, int32_t element, DropElement* out) = 0;
    // Every element a script's element list names (from the caller's object), in list order.
    virtual void WalkElements(const char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                              const std::function<void(int32_t object, int32_t element)>& visit) = 0;

    virtual bool HitTest(int32_t object, int32_t element, float x, float y) = 0;
    // The element of an active object under the point, other than the dropped item itself (which
    // lies under the pointer that carries it).
    virtual bool PickElement(float x, float y, int32_t droppedObject, int32_t droppedElement, int32_t* object,
                             int32_t* element) = 0;
    // The inventory uses up a dropped item.
    virtual QSTATUS UseElement(int32_t object, int32_t element) = 0;
    // Click feedback of a place used up by a drop, then its click list (event 1).
    virtual void ClickElement(int32_t object, int32_t element) = 0;
    virtual void OnElementDragged(int32_t object, int32_t element) = 0;
    virtual void ResetElementState(int32_t object, int32_t element) = 0;
    // The place became droppable-on while the tutorial watches it.
    virtual void NotifyTutorial(int32_t object, int32_t element) = 0;
    // A script function of the object with (0, dropped item's name, other element's name).
    virtual QSTATUS CallDropFunction(int32_t object, const char* function, const char* dropped,
                                     const char* other) = 0;
};

// The game objects of the world's objects manager and their element records: lists are walked by
// the script manager's element-list walk, hit tests and picks are the objects' own, and the
// feedback of a drop is the objects' item feedback.
class CWorldDropObjects : public CDropObjects {
public:
    // The world's objects, scripts and tutorial (from the shared block).
    explicit CWorldDropObjects(WorldContext* context);

    int32_t GetCount() override;
    int32_t GetKind(int32_t object) override;
    bool IsActive(int32_t object) override;
    int32_t FindObject(const char* name) override;
    uint32_t GetElementCount(int32_t object) override;
    int32_t FindElement(int32_t object, const char* name) override;
    const char* GetElementName(int32_t object, int32_t element) override;
    bool GetElement(int32_t object, int32_t element, DropElement* out) override;
    void WalkElements(const char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                      const std::function<void(int32_t object, int32_t element)>& visit) override;
    bool HitTest(int32_t object, int32_t element, float x, float y) override;
    bool PickElement(float x, float y, int32_t droppedObject, int32_t droppedElement, int32_t* object,
                     int32_t* element) override;
    QSTATUS UseElement(int32_t object, int32_t element) override;
    void ClickElement(int32_t object, int32_t element) override;
    void OnElementDragged(int32_t object, int32_t element) override;
    void ResetElementState(int32_t object, int32_t element) override;
    void NotifyTutorial(int32_t object, int32_t element) override;
    QSTATUS CallDropFunction(int32_t object, const char* function, const char* dropped, const char* other) override;

protected:
    // The element of an existing object (and the object), or NULL.
    SElementInfo* ElementOf(int32_t object, int32_t element, CObjectsBase** owner);
    CObjectsBase* WorldObject(int32_t object);

    WorldContext* m_pContext;
    CSceneObjects* m_pObjects;
    CScriptAccess* m_pScripts;
    CTutorialCue* m_pTutorial;
};
