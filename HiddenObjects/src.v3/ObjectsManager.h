// Objects manager: the game objects of the construction file, the current object and the
// pending object change.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
struct ObjectTypeRecord;
class CObjectsBase;
class CStream;
class CChunk;
class CChunkDocument;
class CChunkSync;

// Object index or chapter of a change request that stays as it is.
constexpr int32_t OBJECT_CHANGE_KEEP = -1;

class CObjectsManager : public CManagedObject {
public:
    explicit CObjectsManager(WorldContext* context);
    ~CObjectsManager() override;

    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;

    // Reads the construction file: its ids, the chapters, then the objects, which are built by
    // kind, loaded with their element-info files and laid out once.
    QSTATUS LoadRelease();
    // The object count, the special objects and the object table.
    QSTATUS LoadObjects(CStream* stream);
    // The kind factory: a new object of the row's kind, NULL when memory runs out.
    CObjectsBase* CreateObject(const ObjectTypeRecord* type, int32_t objectIndex, int32_t constructValue);
    // Each object's Load, element-info file and layer range, then every object's layout.
    QSTATUS PostLoadObjects();
    // The objects sorted by name for FindObjectIndex.
    QSTATUS BuildNameIndex();
    // Stores the pending change and starts the transition towards the object change.
    QSTATUS RequestObjectChange(int32_t objectIndex, int32_t chapter, int32_t fromProfile);
    QSTATUS ActivateObject(int32_t objectIndex, int32_t fromProfile, uint8_t* needsLoading);
    QSTATUS PrepareObjects(int32_t objectIndex, int32_t fromProfile, int32_t start);
    QSTATUS ChangeObject();
    QSTATUS StartGame(int32_t resume);
    // Starts the object again with the script of a step: its commands and script state go.
    QSTATUS RestartObject(int32_t objectIndex, int32_t step);
    void UpdateZoom(bool reset) {}
    QSTATUS UpdateCursor(float x, float y) { return QS_FAIL; }
    int32_t FindObjectIndex(const char* name) const;
    // First object of the kind (and of that exact name when one is given), -1 when none.
    int32_t FindObjectByKind(const char* name, int32_t kind) const;
    // "@object@element" -> both indexes; QS_FAIL for another form or an unknown name (the object
    // index is then -1 when the object is unknown).
    QSTATUS ResolveElementReference(const char* text, int32_t* objectIndex, int32_t* elementIndex) const;

    CObjectsBase* GetObject(int32_t index) const
    {
        return (index >= 0 && index < m_nObjectCount) ? m_ppObjects[index] : nullptr;
    }
    CObjectsBase* GetMenuObject() const { return GetObject(m_nMenuObject); }

    // Profile record (ObjectsManager_Save): the special objects' indexes, each read back -1 or
    // an object of the kind its row names.
    QSTATUS LoadFromProfile(CChunk* chunk);
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    bool SyncSpecialObjects(CChunkSync& sync);
    // Whether an index may be the special object of a row: -1, or an object of the row's kind.
    bool FitsSpecialObject(uint32_t row, int32_t index) const;

    WorldContext* m_pContext;
    CObjectsBase** m_ppObjects;
    int32_t m_nObjectCount;
    int32_t m_nMenuObject;
    int32_t m_nPopupsObject;
    int32_t m_nLabelsObject;
    int32_t m_nTutoObject;
    int32_t m_nToolboxObject;
    int32_t m_nHintObject;
    int32_t m_nEffectsObject;
    int32_t m_nLevelObject;
    int32_t* m_pNameIndex;       // object indexes in byte order of their names
    int32_t m_nPendingObject;
    int32_t m_nPendingChapter;
    int32_t m_bPendingFromProfile;
    CObjectsBase* m_pCurrent;
    int32_t m_nObjectUnderPointer;
    uint8_t m_bCaptured;
    uint32_t m_nConstructionIds[3];

    // --- Object change and memory budget ---
    // The shown and in-use objects in draw order: other levels, the current level, other
    // interface objects, the current interface object.
    CFIFOList* GetActiveList() { return &m_listActive; }

    CFIFOList m_listActive;
};

// The special objects in the order of the construction file and of the profile record (menu,
// labels, popups, toolbox, tutorial, hint, effects), each with the kind it must have.
struct SpecialObjectRow {
    int32_t CObjectsManager::*pIndex;
    int32_t nKind;
};
constexpr uint32_t SPECIAL_OBJECT_COUNT = 7;
extern const SpecialObjectRow SpecialObjectTable[SPECIAL_OBJECT_COUNT];
