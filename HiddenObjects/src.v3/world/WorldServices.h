// The world's implementations of what the game objects and the objects manager ask of the other
// managers. The world makes one of each with itself and puts them in the shared block, where the
// objects find them; tests put their doubles there instead.
#pragma once

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/interface/MenuHost.h"
#include "HiddenObjects/src.v3/motion/MotionEffects.h"
#include "HiddenObjects/src.v3/motion/MotionServices.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"
#include "HiddenObjects/src.v3/objects/SceneChange.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptAccess.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"
#include "HiddenObjects/src.v3/profile/ProfileServices.h"
#include "HiddenObjects/src.v3/profile/ProfileSlots.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "HiddenObjects/src.v3/script/ScriptServices.h"
#include "HiddenObjects/src.v3/world/WorldScreenServices.h"

class CHiddenObjectsWorld;

// Gives the pointer code what it needs from other managers while clicks and drags go on: tutorial
// limits, drops, sounds, script events and commands. It adds no field but the world pointer, so it
// keeps no state of its own between calls.
class CWorldPointerServices final : public CPointerServices {
public:
    // The pointer is stored without a null check and is not owned: nothing here frees it, so the
    // world must outlive this object.
    explicit CWorldPointerServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    // The restriction comes back by value, so a caller that keeps it across CompleteTutoStep still
    // holds the earlier answer and has to ask again.
    STutoRestriction GetTutoRestriction() override;
    void CompleteTutoStep() override;
    bool TutoWaitsClickOn(int32_t objectIndex) override;
    bool DropItem(float x, float y, uint32_t row, int32_t objectIndex, int32_t element, int32_t* targetObject,
                  int32_t* targetElement) override;
    void EndDrag() override;
    void PlayObjectSound(int32_t objectIndex, uint32_t position) override;
    void PlayDefaultClick() override;
    void PlayNullClick() override;
    // Preparing reports a QSTATUS, while PlayObjectSound with the same object index and position
    // returns nothing, so of these two calls this is the one that can tell the caller of a
    // failure.
    QSTATUS PrepareObjectSound(int32_t objectIndex, uint32_t position) override;
    uint32_t AddRotation(float step, float speed, int32_t objectIndex, int32_t element) override;
    void AddClickEffect(int32_t objectIndex, int32_t element) override;
    void CountAbuseClick() override;
    void RequestObjectChange(int32_t objectIndex) override;
    void QueueScriptEvent(CObjectsBase* object, int32_t function, int32_t argument) override;
    // The handle is a pointer here but a reference in CWorldSceneServices::BurnCommand, so only
    // this form can be given null.
    bool BurnCommand(const CommandHandle* handle, int32_t event, int32_t a, int32_t b, int32_t c) override;

private:
    CHiddenObjectsWorld* m_pWorld;
};

// Serves the objects manager's input and drawing that belong to other managers. Popup and toolbox
// are drawn by owner: one call gives the owner's index and the render call takes an owner index,
// so the order of drawing stays with the caller.
class CWorldObjectsManagerServices final : public CObjectsManagerServices {
public:
    explicit CWorldObjectsManagerServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    bool IsPopupShown() override;
    int32_t GetPopupOwner() override;
    int32_t GetToolboxOwner() override;
    void RenderPopup(int32_t owner) override;
    void RenderToolbox(int32_t owner) override;
    STutoRestriction GetTutoRestriction() override;
    int32_t GetTutoState() override;
    bool TutoWaitsForAnyAction() override;
    void CompleteTutoStep() override;
    void UpdateTutoFade(int32_t objectIndex) override;
    void RenderTutoStep(int32_t objectIndex) override;
    void UpdateAbuse() override;
    void RenderAbuse() override;
    void CountAbuseClick() override;
    void FlashlightPress(float x, float y, int32_t pointer) override;
    void FlashlightMove(float x, float y, int32_t pointer) override;
    void AddTouch(float x, float y, int32_t ring) override;
    void GetCursorHotSpot(float* x, float* y) override;
    void PlayNullClick() override;
    CObjectsBase* CreateObject(int32_t kind, int32_t objectIndex, int32_t constructValue) override;

private:
    CHiddenObjectsWorld* m_pWorld;
};

// Gives a game object its way to scripts, commands, motion effects, sounds, fonts and page state.
// Some calls take the object's index and others the object itself, so a new call should follow the
// form its callers have at hand.
class CWorldObjectServices final : public CObjectServices {
public:
    explicit CWorldObjectServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    // Scripts are made and deleted through the same service, so a test double that hands out its
    // own scripts also gets them back. Pass a script to DeleteScript rather than deleting it
    // directly.
    CScriptBase* CreateScript(CObjectsBase* object) override;
    void DeleteScript(CScriptBase* script) override;
    QSTATUS RegisterBuiltins(CObjectsBase* object) override;
    // Arguments travel as pointer-sized words with typeWord beside them. The array pointer carries
    // no length and there is no count parameter, so values and typeWord have to be built together.
    QSTATUS CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                         uint32_t typeWord) override;
    // The bool before the values is keep here and resume in CallFunction. When a call is changed
    // from name to index, the old flag still compiles, though it then means something else.
    QSTATUS CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                const uintptr_t* values, uint32_t typeWord) override;
    QSTATUS StopScript(CScriptBase* script) override;
    QSTATUS RemoveObjectTimers(int32_t objectIndex) override;
    QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                       int32_t valueA, int32_t valueB, CommandHandle* out) override;
    void BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c) override;
    // Returns the number that GetFade and RemoveFade take as handle. The object has to keep it,
    // since neither of those can look a fade up by object and element.
    uint32_t AddFade(uint32_t mode, float seconds, int32_t objectIndex, int32_t element,
                     const CommandHandle* command) override;
    void RemoveFade(uint32_t handle) override;
    bool GetFade(uint32_t handle, int32_t* kind, float* value) override;
    void RemovePosition(uint32_t handle) override;
    void RemoveRotation(uint32_t handle) override;
    void RemoveScaling(uint32_t handle) override;
    void RemoveDropTarget(uint32_t row) override;
    bool IsCarried(int32_t objectIndex, int32_t element) override;
    void AddLoadedObject(CObjectsBase* object) override;
    void RemoveLoadedObject(CObjectsBase* object) override;
    bool IsCurrentObject(const CObjectsBase* object) override;
    CObjectsBase* FindObjectOfKind(int32_t kind) override;
    bool IsPopupPending() override;
    int32_t GetPopupOwner() override;
    int32_t GetToolboxOwner() override;
    bool GetPopupBandHeight(float* height) override;
    uint32_t GetObjectFileSource() override;
    uint32_t GetTextureSource() override;
    int32_t GetChapterCount() override;
    int32_t GetCurrentChapter() override;
    int32_t GetTextBaseIndex() override;
    CVessaFont* GetTextFont() override;
    CVessaFont* GetScoreFont() override;
    CStringsManager* GetStrings() override;
    void GetPageArrowSize(float* width, float* height) override;
    void DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag) override;
    QSTATUS SetCursor(const char* name) override;
    QSTATUS AddObjectSound(int32_t objectIndex, const char* name) override;
    void ReleaseObjectSounds(int32_t objectIndex) override;
    // Begin and end form a pair around drawing, so a path that returns early after this call still
    // has to reach EndTransitionShader.
    void BeginTransitionShader(const float* rect, float value) override;
    void EndTransitionShader() override;
    int32_t GetObjectCount() override;
    int32_t GetObjectElementCount(int32_t objectIndex) override;
    IMonitorService* GetMonitor(int32_t objectIndex) override;

private:
    CHiddenObjectsWorld* m_pWorld;
};

// The scene's objects, the command table, the scripts and the tutorial as the managers reach them,
// the managers as the script manager reaches them, and the sounds and font symbols of the motion
// layer and the profiles' chapters and chunks:
// each call goes to the world's manager of the moment, and does nothing (or fails) without one.
class CWorldSceneServices final : public CSceneObjects,
                                  public CCommandTable,
                                  public CScriptAccess,
                                  public CTutorialCue,
                                  public CScriptServices,
                                  public CMotionServices,
                                  public CProfileServices {
public:
    // This one object is handed out as several interfaces. An override here serves each base that
    // declares the same signature, so changing a shared one can change the answer for more than
    // one kind of caller. A base pointer may also differ in address from the object, so convert
    // through the real types and not through void pointers.
    explicit CWorldSceneServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    int32_t GetObjectCount() override;
    CObjectsBase* GetObject(int32_t objectIndex) override;
    int32_t FindObjectIndex(const char* name) override;
    int32_t FindObjectByKind(const char* name, int32_t kind) override;
    int32_t GetCurrentObjectIndex() override;
    void StartUnzoom() override;
    QSTATUS ResolveElementReference(const char* reference, int32_t* objectIndex, int32_t* elementIndex) override;
    QSTATUS PickElement(float x, float y, SPickRecord* pick) override;
    void GetThrow(C3DVector2* velocity, float* friction) override;

    bool HasCommands() override;
    // Lock, unlock and burn address a command by its handle, while RemoveCommand takes slot and
    // magic as two loose integers. Those convert into each other silently, so their order needs
    // care.
    void LockCommand(const CommandHandle& handle) override;
    void UnlockCommand(const CommandHandle& handle) override;
    bool BurnCommand(const CommandHandle& handle, int32_t event, int32_t a, int32_t b, int32_t c) override;
    void RemoveCommand(int32_t slot, uint32_t magic) override;

    QSTATUS CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                              uint32_t typeWord) override;
    QSTATUS CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep,
                                     const uintptr_t* values, uint32_t typeWord) override;
    // A lambda passed inline as visit becomes a temporary std::function that dies when the calling
    // statement ends, so the walk has to finish inside the call and must not store the reference.
    void WalkElementList(const char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                         const std::function<void(int32_t object, int32_t element)>& visit) override;

    void ShowNextStep() override;

    QSTATUS AddTimer(const char* function, const char* parameter, int32_t mode, uint32_t stepMask, float seconds,
                     int32_t objectIndex, int32_t key) override;
    void RemoveTimer(int32_t objectIndex, int32_t key) override;
    QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                       int32_t valueA, int32_t valueB, CommandHandle* out) override;
    void RemoveLastCommand() override;
    void RemoveFunctionCommands(int32_t objectIndex, int32_t action, int32_t event, int32_t waitTag) override;
    const GroupRecord* GetGroup(int32_t group) override;
    int32_t FindGroup(const char* name) override;
    bool IsCurrentProfileHeld() override;
    int32_t GetProfileCount() override;
    int32_t GetChapterCount() override;
    QSTATUS RequestObjectChange(int32_t objectIndex, int32_t chapter) override;
    QSTATUS StartProfileGame(int32_t profile) override;
    void OnMainStarted() override;
    // These getters return bare pointers to the managers of the moment. Ask again at each use
    // instead of keeping the pointer, and test it, since there may be no such manager at that
    // time.
    CScriptManager* GetScriptManager() override;
    CObjectsManager* GetObjectsManager() override;
    CExtraTextManager* GetExtraTexts() override;
    CObjectiveManager* GetObjectives() override;
    CDragDropManager* GetDragDrop() override;
    CPositionManager* GetPositions() override;
    CScalingManager* GetScales() override;
    CParticules* GetParticles() override;
    CPopupManager* GetPopups() override;
    CToolboxManager* GetToolbox() override;
    CTutoManager* GetTutorial() override;
    CSplashscreens* GetSplashscreens() override;
    CSurroundManager* GetSurround() override;
    CMusicManager* GetMusic() override;

    int32_t RegisterSound(const char* name) override;
    QSTATUS PrepareSound(int32_t sound) override;
    void PlaySound(int32_t sound) override;
    // Works on the caller's buffer in place. No capacity is passed, so the replacement has to fit
    // the space the text already takes.
    void TextToFontSymbols(char16_t* text) override;

    CChaptersManager* GetChapters() override;
    void GetConstructionIds(uint32_t* first, uint32_t* second) override;
    // Loading and saving share this entry point, with saving giving the direction, so a newly
    // added chunk has to be handled for both.
    QSTATUS SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving) override;

private:
    CHiddenObjectsWorld* m_pWorld;
};

// The chapters, the profiles' games and the managers a scene change resets, as the objects manager
// reaches them: each call goes to the world's manager of the moment.
class CWorldSceneChange final : public CChapterAccess, public CProfileGames, public CSceneChange {
public:
    // Chapters, profile games and the steps of a scene change meet in one object. A parameter
    // called index counts profiles here, while ResetObjectScript and RequestObjectSounds take an
    // object index; both are int32_t, so the compiler cannot tell a mix-up.
    explicit CWorldSceneChange(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    bool HasChapters() override;
    int32_t GetCurrentChapter() override;
    bool GetChapterFlag() override;
    QSTATUS SetCurrentChapter(int32_t chapter) override;
    int32_t GetChapterCount() override;
    const ChapterRow* GetChapter(int32_t chapter) override;
    QSTATUS LoadChapters(CStream* stream) override;
    QSTATUS CheckScenes(uint32_t objectCount) override;

    bool HasProfiles() override;
    int32_t GetCurrentIndex() override;
    void SetCurrentProfile(int32_t index) override;
    bool GetGame(int32_t index, SProfileGame* out) override;
    bool CannotContinue(int32_t index) override;
    bool CanRestart(int32_t index) override;
    // Takes chapter before scene, while SetCurrentPlace takes scene before chapter. The integers
    // convert silently, so swapped arguments would compile: for chapter 2 and scene 15 the calls
    // are StartNewGame(index, 2, 15) and SetCurrentPlace(15, 2).
    void StartNewGame(int32_t index, int32_t chapter, uint32_t scene) override;
    void SetCurrentPlace(uint32_t scene, int32_t chapter) override;
    QSTATUS EndGame(int32_t index, bool save) override;
    QSTATUS LoadProfile(int32_t index) override;

    void StartChangeTransition() override;
    void SetProgressRange(uint32_t first, uint32_t last) override;
    void StepProgress() override;
    void LeaveScene() override;
    void ClearSceneOverlays() override;
    QSTATUS ResetSceneManagers(bool objectives) override;
    QSTATUS LoadLabelPageTextures() override;
    void StartGameScripts(bool tutorialOff) override;
    QSTATUS ResetObjectScript(int32_t objectIndex, CScriptBase* script) override;
    QSTATUS StopSceneSounds() override;
    QSTATUS PrepareSceneSounds() override;
    QSTATUS RequestObjectSounds(int32_t objectIndex) override;

private:
    CHiddenObjectsWorld* m_pWorld;
};

// The flashlight, popup texts, tutorial bubble, particles, fades, profiles and menu host as the
// interface and level objects reach them: each call goes to the world's manager of the moment.
class CWorldObjectHosts final : public IFlashlightControl,
                                public IPopupTexts,
                                public ITutoBubble,
                                public IMotionEffects,
                                public IProfileSlots,
                                public IMenuHost {
public:
    // The screen set is passed by pointer and belongs to someone else, in SWorldServices to the
    // sibling member screen, so that member has to be built before this object.
    CWorldObjectHosts(CHiddenObjectsWorld* world, const SScreenServices* screen);

    // The set the world puts in the shared block.
    const SObjectHosts& Hosts() const { return m_hosts; }

    void ResetFlashlight() override;
    void UpdateFlashlight() override;
    void RenderFlashlight() override;
    void PressFlashlight(float x, float y, int32_t flag) override;

    bool HasNamedText(const char* name) override;
    QSTATUS ShowNamedText(const char* name) override;
    int32_t GetCurrentObjective() override;
    QSTATUS ShowObjectiveText(int32_t objective) override;
    QSTATUS ShowCommonText(int32_t popupsObject, int32_t text, bool narrator) override;
    bool IsLabelPageShown() override;
    QSTATUS BuildLabelTextures() override;

    QSTATUS ClickInBubble(float x, float y, int32_t flag) override;
    QSTATUS MoveInBubble(float x, float y, void* result) override;

    QSTATUS AddHintParticle(C3DVector position, const C3DMatrix* parent, float seconds) override;
    CParticule* AddStar(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                        C3DColor color, const C3DMatrix* parent) override;
    void RemoveParticle(CParticule* particle) override;
    bool IsFading() override;

    int32_t GetProfileCount() override;
    bool IsNoProfile() override;
    ProfileRecord* GetProfile(int32_t slot) override;
    ProfileRecord* GetCurrentProfile() override;
    int32_t GetCurrentIndex() override;
    void SetCurrentProfile(int32_t slot) override;
    QSTATUS DeleteProfile(int32_t slot) override;
    QSTATUS RenameProfile(int32_t slot, const char16_t* name) override;
    QSTATUS EndGame(int32_t slot, bool save) override;
    uint32_t FormatProfileTime(int32_t slot, char16_t* out, uint32_t capacity) override;

    SManagedTextStyle GetMenuStyle() override;
    bool HasMusic() override;
    float GetMusicVolume() override;
    void SetMusicVolume(float volume) override;
    bool HasSounds() override;
    float GetSoundVolume() override;
    void SetSoundVolume(float volume) override;
    void ToggleFullscreen() override;
    void QueueWebLink(const char16_t* link) override;
    QSTATUS ChangeLanguage(uint32_t language) override;
    QSTATUS StartGame() override;
    uint32_t GetDataFileSource() override;
    CStream* OpenDataFile(const char16_t* path) override;
    int32_t GetMainFontType() override;
    C3DVector GetDragPush() override;

private:
    CHiddenObjectsWorld* m_pWorld;
    // Hosts() returns a reference to this member, so it is valid as long as this object lives and
    // no longer; whoever stores the address depends on that.
    SObjectHosts m_hosts;
};

// The services a world owns.
struct SWorldServices {
    // Members are built in the order of their declarations, whatever the order of this list.
    // screen gets the address of scene before scene is constructed, so its constructor may keep
    // that address but must not call through it. hosts needs screen.Services(), so screen has to
    // stay declared before hosts. Destruction runs in reverse: hosts goes first, and scene is gone
    // before screen.
    explicit SWorldServices(CHiddenObjectsWorld* world)
        : objects(world), pointer(world), objectsManager(world), screen(world, &scene), scene(world),
          sceneChange(world), hosts(world, &screen.Services())
    {
    }
    // The services are held by value and their addresses are handed on, so the set must not be
    // copied or moved while anything points into it.
    CWorldObjectServices objects;
    CWorldPointerServices pointer;
    CWorldObjectsManagerServices objectsManager;
    CWorldScreenServices screen;
    CWorldSceneServices scene;
    CWorldSceneChange sceneChange;
    CWorldObjectHosts hosts;
};
