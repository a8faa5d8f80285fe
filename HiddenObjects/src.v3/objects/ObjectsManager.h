// Objects manager: the game objects of the construction file, the current object and the
// pending object change.
#pragma once

#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
struct ObjectTypeRecord;
class CObjectsBase;
struct FramePass;
class CStream;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CDraggingInertia;
class CObjectsManagerServices;
class CChapterAccess;
class CProfileGames;
class CSceneChange;
class CTutorialCue;

// One pointer walk: the operation offered to each object, and the question put first to the
// tutorial object when the tutorial restricts the offered object.
struct SPointerWalk {
    QSTATUS (*offer)(CObjectsBase* object, float x, float y, int pointer, SPickRecord* record);
    QSTATUS (*askTutorial)(CObjectsBase* tutorial, float x, float y, int pointer, SPickRecord* record);
    bool completesStep;   // when the tutorial object misses, a step waiting for any action completes
};
// How a pointer walk ended.
enum { WALK_NOBODY = 0, WALK_TAKEN = 1, WALK_TUTORIAL = 2, WALK_STEP_COMPLETED = 3 };

// Object index or chapter of a change request that stays as it is.
constexpr int32_t OBJECT_CHANGE_KEEP = -1;

class CObjectsManager : public CManagedObject {
public:
    explicit CObjectsManager(WorldContext* context);
    ~CObjectsManager() override;

    // The objects, then the drag-inertia tracker.
    QSTATUS Release() override;
    // The objects and every pointer to them; the tracker stays.
    void ReleaseObjects();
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
    // A new game, or the current profile's saved game; QS_FAIL leaves everything as it was.
    QSTATUS StartGame(int32_t newGame);
    // Starts the object again with the script of a step: its commands and script state go.
    QSTATUS RestartObject(int32_t objectIndex, int32_t step);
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
    uint32_t m_nConstructionIds[3];

    // --- Object change and memory budget ---
    // Ends the current profile's game and goes back to the menu: QS_WAIT, or QS_FAIL.
    QSTATUS ReturnToMenu();
    // Clears what the managers hold for the scene; the objectives too when asked.
    QSTATUS ResetManagers(bool objectives);
    // Drops the pending click effects of the effects object and rewinds its effect element.
    void ClearClickEffects();
    // Release the models of the least recently used objects until the textures (or the loaded
    // objects) come down to the target: first those not in use, then optional dependencies.
    QSTATUS OnReleaseTexturesMemory(int64_t target);
    QSTATUS OnReleaseObjectsMemory(int64_t target);
    // Called by the objects when their model is loaded or released.
    void AddLoadedObject(CObjectsBase* object);
    void RemoveLoadedObject(CObjectsBase* object);
    // How many models may stay loaded: 28, a quarter of the objects of a large game.
    uint32_t GetObjectBudget() const;
    // The pending change shows the current object again (same object, chapter and profile).
    bool IsReshowingCurrent() const;
    // After a failed change: the game restarts; when the restart fails too, the menu is shown;
    // QS_FAIL when even the menu could not be shown.
    QSTATUS RecoverFailedChange();
    // Change of the current object once it succeeded.
    void OnChangeSucceeded() { m_nRecovery = CHANGE_RECOVERY_NONE; }

    // The shown and in-use objects in draw order: other levels, the current level, other
    // interface objects, the current interface object.
    CFIFOList* GetActiveList() { return &m_listActive; }

    enum { CHANGE_RECOVERY_NONE = 0, CHANGE_RECOVERY_RESTART = 1, CHANGE_RECOVERY_MENU = 2 };

    CFIFOList m_listActive;

    // ---- Frame walks, pointer routing and the scene camera ----------------------------------
    // (ObjectsManager_Frame, ObjectsManager_Input, ObjectsManager_Zoom)

    // Creates the drag-inertia tracker; ReleaseFrameState deletes it and empties the active list.
    QSTATUS Load() override;
    void ReleaseFrameState();
    // Update and render walk the active list from head to tail.
    QSTATUS Update() override;
    void Render() override;
    // A press is offered from the topmost active object down; the object that takes it receives
    // the moves and the release. A release nobody captured is offered as a click.
    QSTATUS OnMouseDown(float x, float y, int pointer) override;
    QSTATUS OnMouseMove(float x, float y, int pointer) override;
    QSTATUS OnMouseUp(float x, float y, int pointer) override;
    QSTATUS OnPinch(float x1, float y1, float x2, float y2) override;
    QSTATUS OnPinchEnd(float x, float y, int pointer) override;
    void OnZoom(float speed) override;
    // The hover test of the active objects: 0 when one chose the cursor, else QS_FAIL.
    QSTATUS UpdateCursor(float x, float y);
    // The item under the point, topmost first; a record that names an object goes on below it.
    QSTATUS PickElement(float x, float y, SPickRecord* record, float radius, int32_t excluded, float* u, float* v);
    // Once a frame: the scene, popup and scroll matrices from the zoom and the pan.
    void UpdateZoom(bool reset);
    void StartUnzoom() { m_bUnzoom = 1; }
    void SetPointer(float x, float y);
    void PanScene(float x, float y);
    bool IsCaptured() const { return m_pCaptured != nullptr; }
    CDraggingInertia* GetInertia() const { return m_pInertia; }
    // The world's managers as the walks reach them; tests put a double in their place.
    CObjectsManagerServices* WorldServices();
    // The chapters, the profiles' games, the managers a scene change resets and the tutorial: the
    // world's (from the shared block) unless others are given.
    void SetSceneServices(CChapterAccess* chapters, CProfileGames* profiles, CSceneChange* change,
                          CTutorialCue* tutorial)
    {
        m_pChapters = chapters;
        m_pProfiles = profiles;
        m_pSceneChange = change;
        m_pTutorial = tutorial;
    }

    // Whether a pointer walk offers the pointer to the object (popups, toolbox, shown, in use).
    bool IsOfferedPointer(const CObjectsBase* object, bool popupShown, int32_t popupOwner, int32_t toolboxOwner) const;
    // Offers the pointer from the topmost active object down; the object that took it (or the
    // tutorial object) in taker. WALK_*.
    int32_t WalkPointer(const SPointerWalk& walk, float x, float y, int pointer, SPickRecord* record,
                        CObjectsBase** taker);
    // The active objects in draw order (head first); the walks run over such a copy.
    void CollectActive(std::vector<CObjectsBase*>* out);
    // One head-to-tail walk of the update or render pass.
    void WalkFrame(const FramePass& pass);

    CObjectsBase* m_pCaptured = nullptr;             // took the current press
    CDraggingInertia* m_pInertia = nullptr;
    CObjectsManagerServices* m_pServices = nullptr;  // NULL: the ones in the shared block
    CChapterAccess* m_pChapters = nullptr;
    CProfileGames* m_pProfiles = nullptr;
    CSceneChange* m_pSceneChange = nullptr;
    CTutorialCue* m_pTutorial = nullptr;
    float m_fZoom = 1.0f;
    float m_fZoomSpeed = 0.0f;
    float m_fPinchDistance = 0.0f;                   // 0: no pinch
    uint8_t m_bUnzoom = 0;
    C3DVector m_vPan = {0.0f, 0.0f, 0.0f};           // virtual units, before the zoom
    float m_fPointerX = 0.0f, m_fPointerY = 0.0f;
    C3DVector m_vPointerDelta = {0.0f, 0.0f, 0.0f};
    uint8_t m_bPanned = 0;                           // the press dragged the scene

    // ---- Object change and memory budget (ObjectsManager_Change) -----------------------------
    CFIFOList m_listLoaded;       // objects by last use, the most recent at the head
    CObjectsBase* m_pLastLevel;
    int32_t m_nPendingProfile;
    int32_t m_nTextureBudget;     // -1: none yet
    uint32_t m_nTextureUsed;
    uint32_t m_nLoadedCount;
    uint32_t m_nLoadedLevels;
    int32_t m_nRecovery;

private:
    // The chapters and the profiles when the world has them, else NULL.
    CChapterAccess* Chapters() const;
    CProfileGames* Profiles() const;
    // The current chapter (0 without chapters) and the chapters' flag.
    int32_t CurrentChapter() const;
    bool ChapterFlag() const;
    QSTATUS LoadObjectForScene(CObjectsBase* object, CObjectsBase* target, uint32_t* pending, bool start);
    void SendShowEvents(CObjectsBase* object);
    void RebuildActiveList(CObjectsBase* target);
    QSTATUS ReloadObjectsForChapter(bool chapterChanged, bool broken, bool restoring);
    QSTATUS PrepareActiveObjects(bool restoring);
    QSTATUS ReleaseLeastUsed(uint32_t CObjectsManager::*measure, int64_t target, const char16_t* line,
                             const char16_t* dependencyLine);
    void StepProgress();
};

// The special objects in the order of the construction file and of the profile record (menu,
// labels, popups, toolbox, tutorial, hint, effects), each with the kind it must have.
struct SpecialObjectRow {
    int32_t CObjectsManager::*pIndex;
    int32_t nKind;
};
constexpr uint32_t SPECIAL_OBJECT_COUNT = 7;
extern const SpecialObjectRow SpecialObjectTable[SPECIAL_OBJECT_COUNT];

// Enable flag of the budget's release lines (0: off, as in a normal run).
extern uint32_t g_nObjectsManagerLog;
