// Base of every game object: the fields and operations the world reads.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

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
    // Calls the object's script entry of that number.
    virtual QSTATUS CallScriptEvent(int32_t event) { return QS_FAIL; }
    // Loads the model, sounds and chapter script of an object that loads at once, then runs its
    // start steps (the object model supplies it).
    virtual QSTATUS AutoLoadReleaseModel(int32_t objectIndex) { return QS_FAIL; }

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
    uint32_t m_nFlags;
    int32_t m_nExtraTextId;      // -1: no text
    float m_fAlpha;
};
