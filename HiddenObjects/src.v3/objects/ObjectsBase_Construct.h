// Object kinds: the constant table of the kinds a construction file may name, and the factory
// that builds a game object by kind.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CObjectsBase;

// Object kinds.
enum {
    OBJECT_KIND_MENU = 257,
    OBJECT_KIND_LABELS = 258,
    OBJECT_KIND_POPUPS = 259,
    OBJECT_KIND_TOOLBOX = 260,
    OBJECT_KIND_MONITOR = 261,
    OBJECT_KIND_EFFECTS = 262,
    OBJECT_KIND_HINT = 263,
    OBJECT_KIND_TUTO = 264,
    OBJECT_KIND_BUTTONS = 265,
    OBJECT_KIND_INTERFACE = 266,
    OBJECT_KIND_ITEMS_LIST = 267,
    OBJECT_KIND_INVENTORY = 268,
    OBJECT_KIND_LEVEL = 512,
    OBJECT_KIND_EXPLORATION = 513,
    OBJECT_KIND_JIGSAW = 514,
    OBJECT_KIND_EMPTY = 515,
    OBJECT_KIND_SLIDING = 516,
    OBJECT_KIND_MATCH3 = 517,
    OBJECT_KIND_MIXTURE = 518,
    OBJECT_KIND_SPIDER = 519,
    OBJECT_KIND_PUZZLE = 520,
    OBJECT_KIND_SWITCH = 521,
    OBJECT_KIND_WHEELS = 522,
    OBJECT_KIND_WHEEL_STACK = 523,
    OBJECT_KIND_LABYRINTHE = 524,
    OBJECT_KIND_TUBING = 525,
};

// Bit of the interface kinds and of the level kinds.
constexpr int32_t OBJECT_KIND_INTERFACE_BIT = 0x100;
constexpr int32_t OBJECT_KIND_LEVEL_BIT = 0x200;

struct ObjectTypeRecord {
    const char16_t* m_szGroup;      // "ITF" or "LVL"
    const char16_t* m_szShortName;  // 10 characters, blank-filled
    int32_t m_nStateVersion;        // version of the kind's object state in profiles
    uint8_t m_bFlag1;
    uint8_t m_bAutoLoaded;          // model loaded with the world, never unloaded by the budget
    uint8_t m_bShownByManager;      // shown and hidden by its own manager
    const char16_t* m_szSection;    // parameter section
    int32_t m_nKind;
    uint8_t m_bFlag2;
    uint8_t m_bFlag3;               // 1 on level rows
};

constexpr int OBJECT_TYPE_COUNT = 24;
extern const ObjectTypeRecord ObjectTypeTable[OBJECT_TYPE_COUNT];

// The row of a kind, NULL when the kind has none (the two base kinds included).
const ObjectTypeRecord* FindObjectType(int32_t kind);
// The state version of a kind, 0 when it has no row.
int32_t GetObjectStateVersion(int32_t kind);
