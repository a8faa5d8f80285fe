// Base of every game object: the fields and operations the world reads.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CScriptBase;

// Object kinds.
enum {
    OBJECT_KIND_MENU = 257,
    OBJECT_KIND_LABELS = 258,
    OBJECT_KIND_POPUPS = 259,
    OBJECT_KIND_TOOLBOX = 260,
    OBJECT_KIND_TUTO = 264,
    OBJECT_KIND_INTERFACE = 266,
    OBJECT_KIND_INVENTORY = 268,
    OBJECT_KIND_LEVEL = 512,
};

// Object flag: the profile's play time is counted while the object is shown.
constexpr uint32_t OBJECT_FLAG_PLAYTIME = 0x200;

class CObjectsBase : public CManagedObject {
public:
    CObjectsBase(WorldContext* context, int32_t kind, int32_t objectIndex);
    ~CObjectsBase() override {}

    // Developer cheat step (next step when set, else end of step).
    virtual void CheatStep(bool next) {}
    // Loads the model, sounds and chapter script of an object that loads at once, then runs its
    // start steps (the object model supplies it).
    virtual QSTATUS AutoLoadReleaseModel(int32_t objectIndex) { return QS_FAIL; }
    // Hover test: 0 when the point is over one of the object's active elements (after choosing
    // the cursor).
    virtual QSTATUS UpdateCursor(float x, float y, void* result) { return QS_FAIL; }
    // A click that no press captured (QS_FAIL: not the object's).
    virtual QSTATUS OnClick(float x, float y, int flag) { return QS_FAIL; }
    // Restarts the shared dimming when the object's effects dim the scene.
    virtual void RefreshGlobalDim() {}
    // Index of the element of that name, -1 when none (element names come with the object model).
    virtual int32_t FindElementIndex(const char* name) const { return -1; }

    WorldContext* m_pContext;
    int32_t m_nKind;
    int32_t m_nObjectIndex;
    int32_t m_nLevel;
    int32_t m_nChapter;          // -1: every chapter
    char m_szName[64];
    uint32_t m_nElementCount;
    uint8_t m_bInUse;
    uint8_t m_bLoaded;
    uint8_t m_bShown;
    uint8_t m_bDisabled;
    uint8_t m_bLocked;
    uint8_t m_bQuickTransition;
    uint8_t m_bZoomReset;
    uint8_t m_bLaidOut;          // cleared before a relayout; set by the object's own layout
    uint8_t m_bAutoLoad;         // the model loads with the world
    int32_t m_nDependencyMode;   // 1: the "parent" of the object lists
    uint32_t m_nFlags;
    int32_t m_nExtraTextId;      // -1: no text
    float m_fAlpha;

    // Script (ObjectsBase_Script.cpp)
    // Creates the object's script (child of the main script) and registers its built-ins.
    QSTATUS CreateScriptContext();
    // Drops what the script left behind: command lists, timers, queued events, registered
    // functions (the built-ins stay).
    virtual QSTATUS ClearScriptState();
    virtual QSTATUS ResetScriptChecked();
    // Calls entry k of ObjectScriptEntryTable under its call tag.
    virtual QSTATUS CallScriptEvent(int32_t event);
    virtual QSTATUS CallScriptFunctionByIndex(int32_t index, uint32_t callTag, bool keep, const uintptr_t* values,
                                              uint32_t typeWord);
    virtual QSTATUS CallScriptFunction(const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                                       uint32_t typeWord);
    // Registers the object built-ins in table order; QS_FAIL at the first that fails.
    virtual QSTATUS RegisterScriptFunctions();
    // Command words of a class (QS_FAIL: not handled here).
    virtual QSTATUS ExecuteCommand(const char* word) { return QS_FAIL; }
    // Performs a command of this object: false keeps its handle in the list that fired it.
    virtual bool DispatchCommand(const CommandHandle* handle, int32_t eventCode, int32_t a, int32_t b, int32_t c);
    // Command lists of the object and its items (the object model fills them).
    virtual void ReleaseCommandLists() {}
    virtual QSTATUS AllocateElementCommandLists() { return QS_OK; }
    // Appends a message for the script's "OnReceiveMessage"; the text passes to the object.
    QSTATUS PostObjectMessage(char* text, int32_t valueA, int32_t valueB);

    CScriptBase* m_pScript;
};
