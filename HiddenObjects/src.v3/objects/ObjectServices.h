// What a game object asks of the world's managers (scripts, commands, effects, fades, tweens,
// chapters, texts, sounds, the objects manager). Each call is one virtual operation: the world puts
// its implementation in SharedInfosEx::m_pObjectServices, and tests put a double there.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
class CObjectsBase;
class CScriptBase;
struct CommandHandle;
class CCommandList;
class CEffectManager;
class CChunk;
class CVessaFont;
class CStringsManager;
class IMonitorService;

// Item effect kinds.
enum { EFFECT_NONE = 0, EFFECT_STORM = 1, EFFECT_FLICKER = 2, EFFECT_PULSE = 3, EFFECT_GLOBAL_DIM = 4, EFFECT_SWING = 5 };
constexpr int32_t EFFECT_KIND_COUNT = 6;

// A tutorial entry as an object's profile state keeps it: eight words (owner object, item object,
// item element, position, text, exit flags, delay, item flags), the popup name and the function
// name (NULL when none), and whether the entry is done (its exit was asked for).
constexpr int TUTO_ENTRY_WORDS = 8;
enum { TUTO_WORD_OWNER = 0, TUTO_WORD_OBJECT = 1, TUTO_WORD_ELEMENT = 2 };
struct STutoEntryRecord {
    uint32_t anWords[TUTO_ENTRY_WORDS];
    char* apszTexts[2];
    uint8_t bDone;
};

class CObjectServices {
public:
    virtual ~CObjectServices() {}

    // Scripts: the object's script (a child of the main script), its built-ins and calls of its
    // functions under a call tag.
    virtual CScriptBase* CreateScript(CObjectsBase* object) = 0;
    virtual void DeleteScript(CScriptBase* script) = 0;
    virtual QSTATUS RegisterBuiltins(CObjectsBase* object) = 0;
    virtual QSTATUS CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume,
                                 const uintptr_t* values, uint32_t typeWord) = 0;
    virtual QSTATUS CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                        const uintptr_t* values, uint32_t typeWord) = 0;
    // Stops a script's running calls (a failure without scripts); drops an object's timers.
    virtual QSTATUS StopScript(CScriptBase* script);
    virtual QSTATUS RemoveObjectTimers(int32_t objectIndex);

    // Commands
    virtual QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                               int32_t valueA, int32_t valueB, CommandHandle* out) = 0;
    virtual void BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c) = 0;
    // True when every handle of the list is of action 0.
    virtual bool HasOnlyPlainCommands(CCommandList* list);

    // Item effects of an object
    virtual CEffectManager* CreateEffects(CObjectsBase* object);
    virtual void DeleteEffects(CEffectManager* effects);
    virtual void UpdateEffects(CEffectManager* effects);
    virtual void ResetEffects(CEffectManager* effects);
    // 1-based handle, 0 when nothing was added.
    virtual uint32_t AddEffect(CEffectManager* effects, int32_t kind, int32_t objectIndex, int32_t element);
    virtual void RemoveEffect(CEffectManager* effects, uint32_t handle);
    virtual bool HasGlobalDim(CEffectManager* effects);
    virtual void RestartGlobalDim(CEffectManager* effects);

    // Fades and tweens (1-based handles)
    virtual uint32_t AddFade(uint32_t mode, float seconds, int32_t objectIndex, int32_t element,
                             const CommandHandle* command) = 0;
    virtual void RemoveFade(uint32_t handle) = 0;
    // Kind and value of a running fade; false when the handle runs none.
    virtual bool GetFade(uint32_t handle, int32_t* kind, float* value) = 0;
    virtual void RemovePosition(uint32_t handle) = 0;
    virtual void RemoveRotation(uint32_t handle) = 0;
    virtual void RemoveScaling(uint32_t handle) = 0;
    virtual void RemoveDropTarget(uint32_t row) = 0;
    // True when the drag-and-drop manager carries this element.
    virtual bool IsCarried(int32_t objectIndex, int32_t element) = 0;

    // Objects manager
    virtual void AddLoadedObject(CObjectsBase* object) = 0;
    virtual void RemoveLoadedObject(CObjectsBase* object) = 0;
    virtual bool IsCurrentObject(const CObjectsBase* object) = 0;
    virtual CObjectsBase* FindObjectOfKind(int32_t kind) = 0;

    // Popups and toolbox
    virtual bool IsPopupPending() = 0;
    virtual int32_t GetPopupOwner() = 0;
    virtual int32_t GetToolboxOwner() = 0;
    // Height of the lower band of the popups frame; false when there is none.
    virtual bool GetPopupBandHeight(float* height) = 0;

    // Load sources (1 memory, 2 pack, 4 file) of object files and of textures.
    virtual uint32_t GetObjectFileSource() = 0;
    virtual uint32_t GetTextureSource() = 0;

    // Chapters, texts, fonts and strings
    virtual int32_t GetChapterCount() = 0;
    virtual int32_t GetCurrentChapter() = 0;
    virtual int32_t GetTextBaseIndex() = 0;
    virtual CVessaFont* GetTextFont() = 0;
    virtual CVessaFont* GetScoreFont() = 0;
    virtual CStringsManager* GetStrings() = 0;
    virtual void GetPageArrowSize(float* width, float* height) = 0;
    virtual void DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag) = 0;
    virtual QSTATUS SetCursor(const char* name) = 0;

    // Sounds
    virtual QSTATUS AddObjectSound(int32_t objectIndex, const char* name) = 0;
    virtual void ReleaseObjectSounds(int32_t objectIndex) = 0;

    // Transition shader around one draw: the screen rectangle (fractions) and the fade value.
    virtual void BeginTransitionShader(const float* rect, float value) = 0;
    virtual void EndTransitionShader() = 0;

    // Tutorial entries kept by an object (with their texts): the record of one entry (its texts
    // borrowed from the entry), a new entry owning copies of a record's texts (0 when memory runs
    // out), and the release of an entry.
    virtual void GetTutoEntryRecord(uintptr_t entry, STutoEntryRecord* out);
    virtual uintptr_t MakeTutoEntry(const STutoEntryRecord* record);
    virtual void FreeTutoEntry(uintptr_t entry);

    // The scene's objects: their count, and an object's element count (-1 when there is no such
    // object).
    virtual int32_t GetObjectCount() = 0;
    virtual int32_t GetObjectElementCount(int32_t objectIndex) = 0;
    // The monitor object at that index of the scene (NULL when it is no monitor).
    virtual IMonitorService* GetMonitor(int32_t objectIndex);
};

// The object services in a world context's shared block (NULL when there are none).
CObjectServices* GetObjectServices(WorldContext* context);
