// Rules of the wheel stack level: pieces that sit on slots in columns, stacks filled from the
// bottom and wheels whose positions each carry a column, links along which the top piece of a
// column moves to the first free slot of another, wheel turns by click or drag, the animations
// advanced by Step and the win test. Nothing here draws: elements are indexes, and slot
// positions come from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

// Limits: the tag keeps group, sub-group and slot in a byte each, 255 standing for the wheel's
// disc and the group's own column.
constexpr uint32_t WHEEL_STACK_MAX_GROUPS = 254;
constexpr uint32_t WHEEL_STACK_MAX_SUB_GROUPS = 254;
constexpr uint32_t WHEEL_STACK_MAX_SLOTS = 254;
constexpr uint8_t WHEEL_STACK_OWN_COLUMN = 255;
constexpr float WHEEL_STACK_ANIM_SPEED = 0.15f;

// Element roles (tags).
constexpr uint32_t WHEEL_STACK_TAG_NONE = 0xFFFFFFFFu;
constexpr uint32_t WHEEL_STACK_TAG_ITEM = 0;
inline uint32_t WheelStackDiscTag(uint32_t group)
{
    return 0xFF00FFFFu | (group << 16);
}
inline uint32_t WheelStackSlotTag(uint32_t group, uint32_t sub, uint32_t slot)
{
    return 0xFF000000u | (group << 16) | (sub << 8) | slot;
}
inline bool IsWheelStackDiscTag(uint32_t tag)
{
    return tag != WHEEL_STACK_TAG_NONE && (tag & 0xFF00FFFFu) == 0xFF00FFFFu;
}
inline bool IsWheelStackSlotTag(uint32_t tag)
{
    return tag != WHEEL_STACK_TAG_NONE && tag != WHEEL_STACK_TAG_ITEM && !IsWheelStackDiscTag(tag);
}

enum : int32_t {
    WHEEL_STACK_IDLE = 0,
    WHEEL_STACK_TURNING = 1,
    WHEEL_STACK_MOVING = 2,
    WHEEL_STACK_DRAGGED = 3,
};

struct SWheelStackDummy {
    int32_t m_nDummy;          // the slot element
    int32_t m_nStartItem;      // placed at registration and by "reset"
    int32_t m_nItem;           // there now, -1 empty
    int32_t m_nFinishedItem;   // required for the win, -1 none
};

struct SWheelStackLink {
    int32_t m_nGroup;
    int32_t m_nSubGroup;   // -1: the group's own column
};

struct SWheelStackGroup {
    uint8_t m_bWheel = 0;
    uint8_t m_nRotation = 0;         // wheels: the current turn step
    int32_t m_nWheelElement = -1;    // wheels: the disc
    std::string m_szName;
    std::vector<SWheelStackDummy> m_dummies;     // bottom first
    std::vector<SWheelStackGroup> m_subGroups;   // a wheel's positions
    std::vector<SWheelStackLink> m_links;
};

// A slot: group, sub-group (-1 the group's own column) and index in the column.
struct SWheelStackSlotRef {
    int32_t group = -1, sub = -1, slot = -1;
    bool IsSet() const { return group >= 0; }
    bool operator==(const SWheelStackSlotRef& o) const { return group == o.group && sub == o.sub && slot == o.slot; }
};

// A place a dragged piece may go: the free target slot, the slot element shown there, the
// position delta from the pressed slot element, and the largest progress seen on each axis.
struct SWheelStackTarget {
    SWheelStackSlotRef target;
    float delta[3];
    float maxRatioX, maxRatioY;
};

// Feedback of a pointer step: the element whose click sound plays (-1 the default click), or
// the null click.
struct SWheelStackOutcome {
    QSTATUS status;    // QS_OK, QS_FAIL (not taken), QS_NOTHANDLED (an ordinary element)
    bool sound;
    bool nullClick;
    int32_t soundElement;
    bool solved;       // a move without animation solved the level
};

// Where a slot element lies (world units), given by the level object.
class CWheelStackGeometry {
public:
    virtual ~CWheelStackGeometry() {}
    virtual void SlotPosition(int32_t element, float out[3]) = 0;
};

// Registration results.
enum WheelStackError {
    WS_OK = 0,
    WS_GROUP_LIMIT,
    WS_NAME_EXISTS,
    WS_NO_GROUP,
    WS_SUB_GROUP_LIMIT,
    WS_SLOT_LIMIT,
    WS_TARGET_IS_WHEEL,
};

class CWheelStackBoard {
public:
    // Elements of the object: the tag table has one entry per element.
    void Clear(uint32_t elementCount);

    // Lookup by name: groups in order, each followed by its sub-groups when asked.
    bool FindGroupByName(const char* name, bool subGroups, int32_t* group, int32_t* sub) const;
    WheelStackError AddGroup(const char* name, bool wheel, int32_t disc);
    WheelStackError AddSubGroup(int32_t group, const char* name);
    WheelStackError AddSlot(int32_t group, int32_t sub, int32_t element);
    // The last slot's start item (also its current item) or finished item.
    void SetLastSlotItem(int32_t group, int32_t sub, int32_t item);
    void SetLastSlotFinished(int32_t group, int32_t sub, int32_t item);
    WheelStackError AddLink(int32_t group, int32_t sub, int32_t targetGroup, int32_t targetSub);

    SWheelStackGroup* Column(int32_t group, int32_t sub);
    const SWheelStackGroup* Column(int32_t group, int32_t sub) const;
    SWheelStackDummy* Slot(const SWheelStackSlotRef& ref);
    uint32_t Tag(int32_t element) const;
    // Rebuilds the tags from the table (after a record was read).
    void RebuildTags();

    // "reset": rotations 0 and the start items back; the animation and the drag are dropped.
    void Restart();
    bool IsSolved() const;
    bool HasGroups() const { return !groups.empty(); }
    bool IsActive() const { return !solved && !paused; }

    // Pointer steps on the element under the pointer (-1 none).
    SWheelStackOutcome Click(int32_t element, CWheelStackGeometry* geometry);
    SWheelStackOutcome Press(int32_t element, CWheelStackGeometry* geometry);
    // A wheel drag: the angle swept since the press, clockwise on the screen.
    void DragWheel(float angle);
    // A piece drag: the pointer relative to the pressed slot element (world units).
    QSTATUS DragPiece(float x, float y);
    SWheelStackOutcome Release(float x, float y);
    bool IsDraggingWheel() const { return draggedWheel >= 0; }
    // Advances the animations; true when a move ended on a solved table.
    bool Step(double ticks);

    // Drawing: the angle a wheel's disc is drawn at, and the slot whose piece moves.
    float DiscAngle(int32_t group) const;
    float StepAngle(int32_t group) const;
    // The wheel position a sub-group's data shows at now, and the data column at a position.
    int32_t DataColumnAt(int32_t group, int32_t position) const;

    std::vector<SWheelStackGroup> groups;
    std::vector<uint32_t> tags;
    uint8_t paused = 0, solved = 0, draggingEnabled = 0;
    int32_t animState = WHEEL_STACK_IDLE;
    float animRatio = 1.0f;
    float angleOffset = 0.0f;
    int32_t animGroup = -1;
    float moveAngle = 0.0f;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    SWheelStackSlotRef moveSlot;     // the data slot of the moving or dragged piece
    SWheelStackSlotRef sourceSlot;   // the slot record of the pressed position
    int32_t draggedWheel = -1;       // the disc element
    std::vector<SWheelStackTarget> targets;

private:
    void TurnWheel(int32_t group);
    bool StartMove(const SWheelStackSlotRef& from, const SWheelStackSlotRef& clicked, const SWheelStackLink& link,
                   float angle, CWheelStackGeometry* geometry);
    // The data column a link leads to, and the column registered at its position.
    bool LinkColumns(const SWheelStackLink& link, int32_t* dataSub) const;
    int32_t FreeSlot(int32_t group, int32_t sub) const;
    const SWheelStackTarget* Nearest(float x, float y) const;
    void ClearMove();
};
