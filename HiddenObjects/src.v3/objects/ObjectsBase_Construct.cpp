/*
 * Keeps the constant rows that describe the object kinds and finds them by kind number.
 * FindObjectType scans the table, and GetObjectStateVersion builds on it to turn a kind into the
 * version of its saved state. A row is handed out as a pointer into the constant table, so callers
 * may keep it and must not free it.
 */
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"


// Columns follow the field order of ObjectTypeRecord. The kinds leave gaps (266 and 512 have no
// row), so a row is identified by its m_nKind and not by its position. Adding a row means raising
// OBJECT_TYPE_COUNT too, or the initialiser no longer fits the array.
const ObjectTypeRecord ObjectTypeTable[OBJECT_TYPE_COUNT] = {
    {u"ITF", u"MENU      ", 1, 1, 0, 0, u"INTERFACES_MENU", 257, 0, 0},
    {u"ITF", u"LABELS    ", 1, 1, 1, 0, u"INTERFACES_LABELS", 258, 0, 0},
    {u"ITF", u"POPUPS    ", 1, 0, 0, 1, u"INTERFACES_POPUPS", 259, 0, 0},
    {u"ITF", u"TOOLBOX   ", 1, 0, 0, 1, u"INTERFACES_TOOLBOX", 260, 0, 0},
    {u"ITF", u"MONITOR   ", 1, 0, 0, 0, u"INTERFACES_MONITOR", 261, 0, 0},
    {u"ITF", u"EFFECTS   ", 1, 1, 0, 0, u"INTERFACES_EFFECTS", 262, 0, 0},
    {u"ITF", u"HINT      ", 1, 1, 0, 0, u"INTERFACES_HINT", 263, 0, 0},
    {u"ITF", u"TUTO      ", 1, 1, 1, 0, u"INTERFACES_TUTO", 264, 0, 0},
    {u"ITF", u"BUTTONS   ", 1, 0, 0, 0, u"INTERFACES_BUTTONS", 265, 0, 0},
    {u"ITF", u"ITEMS_LIST", 1, 0, 0, 0, u"INTERFACES_ITEMS_LIST", 267, 0, 0},
    {u"ITF", u"INVENTORY ", 1, 0, 0, 0, u"INTERFACES_INVENTORY", 268, 0, 0},
    {u"LVL", u"EXPLO     ", 1, 0, 0, 0, u"LEVELS_EXPLORATION", 513, 0, 1},
    {u"LVL", u"JIGSAW    ", 1, 0, 0, 0, u"LEVELS_JIGSAW", 514, 0, 1},
    {u"LVL", u"EMPTY     ", 1, 0, 0, 0, u"LEVELS_EMPTY", 515, 0, 1},
    {u"LVL", u"SLIDING   ", 2, 0, 0, 0, u"LEVELS_SLIDING", 516, 0, 1},
    {u"LVL", u"MATCH3    ", 1, 0, 0, 0, u"LEVELS_MATCH3", 517, 0, 1},
    {u"LVL", u"MIXTURE   ", 1, 0, 0, 0, u"LEVELS_MIXTURE", 518, 0, 1},
    {u"LVL", u"SPIDER    ", 1, 0, 0, 0, u"LEVELS_SPIDER", 519, 0, 1},
    {u"LVL", u"PUZZLE    ", 1, 0, 0, 0, u"LEVELS_PUZZLE", 520, 0, 1},
    {u"LVL", u"SWITCH    ", 2, 0, 0, 0, u"LEVELS_SWITCH", 521, 0, 1},
    {u"LVL", u"WHEELS    ", 2, 0, 0, 0, u"LEVELS_WHEELS", 522, 1, 1},
    {u"LVL", u"WHEEL_STK ", 4, 0, 0, 0, u"LEVELS_WHEEL_STACK", 523, 0, 1},
    {u"LVL", u"LABYRINTHE", 4, 0, 0, 0, u"LEVELS_LABYRINTHE", 524, 0, 1},
    {u"LVL", u"TUBING    ", 5, 0, 0, 0, u"LEVELS_TUBING", 525, 1, 1},
};

const ObjectTypeRecord* FindObjectType(int32_t kind)
{
    for (const ObjectTypeRecord& row : ObjectTypeTable)
        if (row.m_nKind == kind)
            return &row;
    return nullptr;
}

int32_t GetObjectStateVersion(int32_t kind)
{
    // Kind 525 gives 5; the base kind 512 has no row and gives 0.
    const ObjectTypeRecord* row = FindObjectType(kind);
    return row ? row->m_nStateVersion : 0;
}
