/*
 * Holds the state and rules of a puzzle where pieces stand in columns of slots, some columns sit
 * on turning wheels, and links say which column a piece may move to. Clear comes first, then
 * registration, which gives elements packed tags that later turn a clicked or pressed element back
 * into its place. A wheel's pieces stay in their data columns while it turns: only its rotation
 * changes, and links belong to the fixed positions. A click changes the slots at once and Step
 * then runs the animation out. A drag goes through Press, DragPiece or DragWheel, and Release, and
 * changes slots only at Release.
 */
#include "HiddenObjects/src.v3/levels/WheelStackBoard.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float TWO_PI = 6.28318530718f;

float Clamp01(float v)
{
    // Written as !(v > 0) so that a NaN also becomes 0.
    return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
}

SWheelStackOutcome Outcome(QSTATUS status)
{
    return SWheelStackOutcome{status, false, false, -1, false};
}

// A click that was taken but changed nothing. Its status is still QS_OK, unlike the QS_NOTHANDLED
// that Click gives for an element without a tag.
SWheelStackOutcome NullClick()
{
    return SWheelStackOutcome{QS_OK, false, true, -1, false};
}

SWheelStackOutcome ClickOf(int32_t element)
{
    return SWheelStackOutcome{QS_OK, true, false, element, false};
}

}  // namespace

// Sizes the tag table, which registration never enlarges: an element numbered elementCount or
// higher can still be stored in a slot but gets no tag, so clicks on it are not handled.
void CWheelStackBoard::Clear(uint32_t elementCount)
{
    groups.clear();
    tags.assign(elementCount, WHEEL_STACK_TAG_NONE);
    paused = solved = draggingEnabled = 0;
    ClearMove();
    animState = WHEEL_STACK_IDLE;
    animRatio = 1.0f;
    angleOffset = 0.0f;
    animGroup = -1;
    draggedWheel = -1;
}

// Forgets the move or drag without putting a piece back, and leaves animState alone, so a caller
// that ends a move must set the state itself.
void CWheelStackBoard::ClearMove()
{
    offset[0] = offset[1] = offset[2] = 0.0f;
    moveAngle = 0.0f;
    moveSlot = SWheelStackSlotRef();
    sourceSlot = SWheelStackSlotRef();
    targets.clear();
}

// ---------------------------------------------------------------------------------------------
// Registration

bool CWheelStackBoard::FindGroupByName(const char* name, bool subGroups, int32_t* group, int32_t* sub) const
{
    // A sub of -1 stands for the group's own column, here and wherever a group and sub are passed
    // together. The outputs are written only on a match.
    for (size_t g = 0; g < groups.size(); g++) {
        if (groups[g].m_szName == name) {
            *group = (int32_t)g;
            *sub = -1;
            return true;
        }
        if (!subGroups)
            continue;
        for (size_t s = 0; s < groups[g].m_subGroups.size(); s++)
            if (groups[g].m_subGroups[s].m_szName == name) {
                *group = (int32_t)g;
                *sub = (int32_t)s;
                return true;
            }
    }
    return false;
}

// Only group names are compared here, while AddSubGroup compares with groups and sub-groups. The
// disc's tag carries the new group's index, so groups must keep their order once added.
WheelStackError CWheelStackBoard::AddGroup(const char* name, bool wheel, int32_t disc)
{
    int32_t g, s;
    if (groups.size() >= WHEEL_STACK_MAX_GROUPS)
        return WS_GROUP_LIMIT;
    if (FindGroupByName(name, false, &g, &s))
        return WS_NAME_EXISTS;
    groups.emplace_back();
    SWheelStackGroup& group = groups.back();
    group.m_szName = name;
    group.m_bWheel = wheel ? 1 : 0;
    group.m_nWheelElement = wheel ? disc : -1;
    if (wheel && disc >= 0 && (size_t)disc < tags.size())
        tags[(size_t)disc] = WheelStackDiscTag((uint32_t)groups.size() - 1);
    return WS_OK;
}

// The group index is used unchecked and must name an existing group. For a wheel, the order in
// which sub-groups are added is also the order of its positions.
WheelStackError CWheelStackBoard::AddSubGroup(int32_t group, const char* name)
{
    int32_t g, s;
    if (FindGroupByName(name, true, &g, &s))
        return WS_NAME_EXISTS;
    std::vector<SWheelStackGroup>& subs = groups[(size_t)group].m_subGroups;
    if (subs.size() >= WHEEL_STACK_MAX_SUB_GROUPS)
        return WS_SUB_GROUP_LIMIT;
    subs.emplace_back();
    subs.back().m_szName = name;
    return WS_OK;
}

// Slots are added from the bottom up: Click and Press take slot i + 1 as the one lying on top of
// slot i. The slot's index goes into the element's tag, so slots can't be reordered without
// RebuildTags.
WheelStackError CWheelStackBoard::AddSlot(int32_t group, int32_t sub, int32_t element)
{
    SWheelStackGroup* column = Column(group, sub);
    if (!column)
        return WS_NO_GROUP;
    if (column->m_dummies.size() >= WHEEL_STACK_MAX_SLOTS)
        return WS_SLOT_LIMIT;
    column->m_dummies.push_back(SWheelStackDummy{element, -1, -1, -1});
    if (element >= 0 && (size_t)element < tags.size())
        tags[(size_t)element] = WheelStackSlotTag((uint32_t)group, sub < 0 ? WHEEL_STACK_OWN_COLUMN : (uint32_t)sub,
                                                  (uint32_t)column->m_dummies.size() - 1);
    return WS_OK;
}

// Works on the slot added last, so it must follow that slot's AddSlot and come before the next one
// for the column. The item tag makes a click on the piece itself do nothing and a press on it
// fail; the slot's element is what answers.
void CWheelStackBoard::SetLastSlotItem(int32_t group, int32_t sub, int32_t item)
{
    SWheelStackGroup* column = Column(group, sub);
    if (!column || column->m_dummies.empty())
        return;
    column->m_dummies.back().m_nStartItem = column->m_dummies.back().m_nItem = item;
    if (item >= 0 && (size_t)item < tags.size())
        tags[(size_t)item] = WHEEL_STACK_TAG_ITEM;
}

void CWheelStackBoard::SetLastSlotFinished(int32_t group, int32_t sub, int32_t item)
{
    SWheelStackGroup* column = Column(group, sub);
    if (column && !column->m_dummies.empty())
        column->m_dummies.back().m_nFinishedItem = item;
}

WheelStackError CWheelStackBoard::AddLink(int32_t group, int32_t sub, int32_t targetGroup, int32_t targetSub)
{
    SWheelStackGroup* column = Column(group, sub);
    if (!column || !Column(targetGroup, targetSub))
        return WS_NO_GROUP;
    // A wheel's pieces are played only in its sub-groups, so a link to a wheel must name one of
    // its positions.
    if (targetSub < 0 && groups[(size_t)targetGroup].m_bWheel)
        return WS_TARGET_IS_WHEEL;
    column->m_links.push_back(SWheelStackLink{targetGroup, targetSub});
    return WS_OK;
}

SWheelStackGroup* CWheelStackBoard::Column(int32_t group, int32_t sub)
{
    // Reuses the const lookup. Casting const away is sound because this overload runs only on a
    // non-const board.
    return const_cast<SWheelStackGroup*>(static_cast<const CWheelStackBoard*>(this)->Column(group, sub));
}

const SWheelStackGroup* CWheelStackBoard::Column(int32_t group, int32_t sub) const
{
    if (group < 0 || (size_t)group >= groups.size())
        return nullptr;
    const SWheelStackGroup& g = groups[(size_t)group];
    if (sub < 0)
        return &g;
    return (size_t)sub < g.m_subGroups.size() ? &g.m_subGroups[(size_t)sub] : nullptr;
}

// A slot of -1, which FreeSlot gives for a full column, yields null. The pointer goes into a
// vector, so it holds only until slots or groups are added.
SWheelStackDummy* CWheelStackBoard::Slot(const SWheelStackSlotRef& ref)
{
    SWheelStackGroup* column = Column(ref.group, ref.sub);
    return column && ref.slot >= 0 && (size_t)ref.slot < column->m_dummies.size() ? &column->m_dummies[(size_t)ref.slot]
                                                                                  : nullptr;
}

uint32_t CWheelStackBoard::Tag(int32_t element) const
{
    return element >= 0 && (size_t)element < tags.size() ? tags[(size_t)element] : WHEEL_STACK_TAG_NONE;
}

// Derives the tags again from the groups alone and keeps the table's size. Later writes win, so an
// element used both as a slot and as an item of that same slot ends up tagged as an item.
void CWheelStackBoard::RebuildTags()
{
    tags.assign(tags.size(), WHEEL_STACK_TAG_NONE);
    auto set = [this](int32_t element, uint32_t tag) {
        if (element >= 0 && (size_t)element < tags.size())
            tags[(size_t)element] = tag;
    };
    for (size_t g = 0; g < groups.size(); g++) {
        if (groups[g].m_bWheel)
            set(groups[g].m_nWheelElement, WheelStackDiscTag((uint32_t)g));
        // Starts at -1 to take in the group's own column before its sub-groups.
        for (int32_t s = -1; s < (int32_t)groups[g].m_subGroups.size(); s++) {
            const SWheelStackGroup* column = Column((int32_t)g, s);
            for (size_t i = 0; i < column->m_dummies.size(); i++) {
                const SWheelStackDummy& d = column->m_dummies[i];
                set(d.m_nDummy, WheelStackSlotTag((uint32_t)g, s < 0 ? WHEEL_STACK_OWN_COLUMN : (uint32_t)s, (uint32_t)i));
                set(d.m_nStartItem, WHEEL_STACK_TAG_ITEM);
                set(d.m_nItem, WHEEL_STACK_TAG_ITEM);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Game

void CWheelStackBoard::Restart()
{
    // Puts the starting pieces back and turns the wheels to rotation 0. Tags need no rebuilding,
    // because they name fixed positions and items, not the pieces' present places.
    for (SWheelStackGroup& g : groups) {
        g.m_nRotation = 0;
        for (SWheelStackDummy& d : g.m_dummies)
            d.m_nItem = d.m_nStartItem;
        for (SWheelStackGroup& s : g.m_subGroups)
            for (SWheelStackDummy& d : s.m_dummies)
                d.m_nItem = d.m_nStartItem;
    }
    ClearMove();
    animState = WHEEL_STACK_IDLE;
    animRatio = 0.0f;
    angleOffset = 0.0f;
    animGroup = -1;
    draggedWheel = -1;
}

// A finished item of -1 accepts any piece or none; any other value needs exactly that piece, so an
// empty slot fails it. Columns are compared as data, so a wheel's rotation has no effect on the
// result.
bool CWheelStackBoard::IsSolved() const
{
    auto columnSolved = [](const SWheelStackGroup& c) {
        for (const SWheelStackDummy& d : c.m_dummies)
            if (d.m_nFinishedItem != -1 && d.m_nFinishedItem != d.m_nItem)
                return false;
        return true;
    };
    for (const SWheelStackGroup& g : groups) {
        if (!columnSolved(g))
            return false;
        for (const SWheelStackGroup& s : g.m_subGroups)
            if (!columnSolved(s))
                return false;
    }
    return true;
}

// The angle between neighbouring positions in radians, such as about 1.571 for four sub-groups, or
// 0 when there are none.
float CWheelStackBoard::StepAngle(int32_t group) const
{
    const size_t n = groups[(size_t)group].m_subGroups.size();
    return n ? TWO_PI / (float)n : 0.0f;
}

// Finds which sub-group's pieces now show at a wheel position. With 4 sub-groups and rotation 1,
// position 0 gives (0 - 1) % 4 = -1, then (-1 + 4) % 4 = 3. The added n is needed because % keeps
// the sign of a negative left side.
int32_t CWheelStackBoard::DataColumnAt(int32_t group, int32_t position) const
{
    const int32_t n = (int32_t)groups[(size_t)group].m_subGroups.size();
    if (n <= 0)
        return -1;
    return ((position - groups[(size_t)group].m_nRotation) % n + n) % n;
}

float CWheelStackBoard::DiscAngle(int32_t group) const
{
    const SWheelStackGroup& g = groups[(size_t)group];
    float angle = StepAngle(group) * (float)g.m_nRotation;
    // A dragged wheel shows the whole offset, a turning one the part not yet eased off. The test
    // for >= 0 matters because both draggedWheel and the wheel element of a plain group are -1
    // when unset.
    if (draggedWheel >= 0 && draggedWheel == g.m_nWheelElement)
        angle += angleOffset;
    else if (animGroup == group && animState == WHEEL_STACK_TURNING)
        angle += angleOffset * animRatio;
    return angle;
}

// Needs at least one sub-group, as the rotation is taken modulo their number; Click checks this
// first. The rotation steps on at once, and an offset of minus one step at ratio 1 keeps the drawn
// angle where it was. As the ratio falls to 0, the wheel eases to its new place.
void CWheelStackBoard::TurnWheel(int32_t group)
{
    SWheelStackGroup& g = groups[(size_t)group];
    const size_t n = g.m_subGroups.size();
    g.m_nRotation = (uint8_t)((g.m_nRotation + 1u) % n);
    animState = WHEEL_STACK_TURNING;
    animRatio = 1.0f;
    animGroup = group;
    angleOffset = -StepAngle(group);
}

// Gives the lowest empty slot: a column holding items 5, 7, -1, -1 gives 2. A full or unknown
// column gives -1.
int32_t CWheelStackBoard::FreeSlot(int32_t group, int32_t sub) const
{
    const SWheelStackGroup* column = Column(group, sub);
    for (size_t i = 0; column && i < column->m_dummies.size(); i++)
        if (column->m_dummies[i].m_nItem < 0)
            return (int32_t)i;
    return -1;
}

// A link names a position on a wheel, and the column standing there changes with each turn, so it
// must be resolved at the time of the move. For other targets the sub-group is taken as it is, -1
// included.
bool CWheelStackBoard::LinkColumns(const SWheelStackLink& link, int32_t* dataSub) const
{
    if (!Column(link.m_nGroup, link.m_nSubGroup))
        return false;
    *dataSub = link.m_nSubGroup;
    if (link.m_nSubGroup >= 0 && groups[(size_t)link.m_nGroup].m_bWheel)
        *dataSub = DataColumnAt(link.m_nGroup, link.m_nSubGroup);
    return *dataSub >= -1;
}

// Moves the piece at once and leaves only the drawing to be animated. from is the data slot that
// loses the piece, clicked is the slot shown on the board; on a turned wheel they differ.
// Everything is checked before the first write, so a false return leaves the board as it was.
bool CWheelStackBoard::StartMove(const SWheelStackSlotRef& from, const SWheelStackSlotRef& clicked,
                                 const SWheelStackLink& link, float angle, CWheelStackGeometry* geometry)
{
    int32_t dataSub;
    if (!LinkColumns(link, &dataSub))
        return false;
    const int32_t t = FreeSlot(link.m_nGroup, dataSub);
    SWheelStackDummy* source = Slot(from);
    SWheelStackDummy* target = Slot(SWheelStackSlotRef{link.m_nGroup, dataSub, t});
    if (t < 0 || !source || !target)
        return false;
    target->m_nItem = source->m_nItem;
    source->m_nItem = -1;
    moveSlot = SWheelStackSlotRef{link.m_nGroup, dataSub, t};
    animState = WHEEL_STACK_MOVING;
    animRatio = 1.0f;
    moveAngle = angle;
    offset[0] = offset[1] = offset[2] = 0.0f;
    // The offset runs from the target's shown place back to the clicked one. Positions come from
    // the fixed slots, not the data columns, since the elements there belong to positions. Without
    // geometry it stays zero.
    const SWheelStackDummy* shownFrom = Slot(clicked);
    const SWheelStackDummy* shownAt = Slot(SWheelStackSlotRef{link.m_nGroup, link.m_nSubGroup, t});
    if (geometry && shownFrom && shownAt) {
        float a[3], b[3];
        geometry->SlotPosition(shownFrom->m_nDummy, a);
        geometry->SlotPosition(shownAt->m_nDummy, b);
        for (int k = 0; k < 3; k++)
            offset[k] = a[k] - b[k];
    }
    return true;
}

// Clicking a disc or an empty wheel slot turns the wheel by one step; clicking the top piece of a
// column sends it along a link. While a move, turn or piece drag is under way, a click on a tagged
// element changes nothing.
SWheelStackOutcome CWheelStackBoard::Click(int32_t element, CWheelStackGeometry* geometry)
{
    if (element < 0)
        return Outcome(QS_FAIL);
    const uint32_t tag = Tag(element);
    if (tag == WHEEL_STACK_TAG_NONE)
        return Outcome(QS_NOTHANDLED);
    if (animState != WHEEL_STACK_IDLE || tag == WHEEL_STACK_TAG_ITEM)
        return NullClick();
    // The group is in bits 16 to 23, the sub-group in 8 to 15 and the slot in 0 to 7: low bits
    // 0x020103 mean group 2, sub-group 1, slot 3.
    const int32_t g = (int32_t)((tag >> 16) & 0xFF);
    if ((size_t)g >= groups.size())
        return NullClick();
    SWheelStackGroup& group = groups[(size_t)g];
    const int32_t n = (int32_t)group.m_subGroups.size();
    if (IsWheelStackDiscTag(tag)) {
        if (!group.m_bWheel || n == 0)
            return NullClick();
        TurnWheel(g);
        return ClickOf(element);
    }
    const int32_t i = (int32_t)(tag & 0xFF), s = (int32_t)((tag >> 8) & 0xFF);
    if (group.m_bWheel) {
        // Only a wheel's positions hold its pieces.
        if (s == WHEEL_STACK_OWN_COLUMN || s >= n)
            return NullClick();
        // Pieces are read from data column k, but the links below come from position s, because
        // links stay put while columns turn past them.
        const int32_t k = DataColumnAt(g, s);
        const std::vector<SWheelStackDummy>& data = group.m_subGroups[(size_t)k].m_dummies;
        if (i >= (int32_t)data.size() || data[(size_t)i].m_nItem < 0) {
            TurnWheel(g);
            return ClickOf(element);
        }
        const std::vector<SWheelStackLink>& links = group.m_subGroups[(size_t)s].m_links;
        const bool covered = i + 1 < (int32_t)data.size() && data[(size_t)i + 1].m_nItem >= 0;
        if (group.m_links.size() == 1 || covered || links.empty())
            return NullClick();
        // The angle is that of the clicked position: position 1 of 4 gives a quarter turn, about
        // 1.571.
        if (!StartMove(SWheelStackSlotRef{g, k, i}, SWheelStackSlotRef{g, s, i}, links[0],
                       TWO_PI * (float)s / (float)n, geometry))
            return NullClick();
        return ClickOf(element);
    }
    const int32_t sub = s == WHEEL_STACK_OWN_COLUMN ? -1 : s;
    const SWheelStackGroup* column = Column(g, sub);
    // A click can't choose between targets, so a plain column needs exactly one link here. Press
    // accepts several and lets the drag decide.
    if (!column || i >= (int32_t)column->m_dummies.size() || column->m_dummies[(size_t)i].m_nItem < 0 ||
        column->m_links.size() != 1)
        return NullClick();
    if (i + 1 < (int32_t)column->m_dummies.size() && column->m_dummies[(size_t)i + 1].m_nItem >= 0)
        return NullClick();
    const SWheelStackLink link = column->m_links[0];
    if (!StartMove(SWheelStackSlotRef{g, sub, i}, SWheelStackSlotRef{g, sub, i}, link, 0.0f, geometry))
        return NullClick();
    return ClickOf(element);
}

// ---------------------------------------------------------------------------------------------
// Drags

SWheelStackOutcome CWheelStackBoard::Press(int32_t element, CWheelStackGeometry* geometry)
{
    // A press while a piece moves or a wheel eases is refused: the move ends by its own steps.
    if (animState == WHEEL_STACK_MOVING || animState == WHEEL_STACK_TURNING)
        return Outcome(QS_FAIL);
    // A drag still open from before can simply be dropped, as its piece has not left its slot yet.
    ClearMove();
    animState = WHEEL_STACK_IDLE;
    draggedWheel = -1;
    const uint32_t tag = Tag(element);
    if (element < 0 || tag == WHEEL_STACK_TAG_NONE || tag == WHEEL_STACK_TAG_ITEM)
        return Outcome(QS_FAIL);
    const int32_t g = (int32_t)((tag >> 16) & 0xFF);
    if ((size_t)g >= groups.size())
        return Outcome(QS_FAIL);
    const SWheelStackGroup& group = groups[(size_t)g];
    const int32_t n = (int32_t)group.m_subGroups.size();
    if (IsWheelStackDiscTag(tag)) {
        if (!group.m_bWheel || n == 0)
            return Outcome(QS_FAIL);
        draggedWheel = element;
        angleOffset = 0.0f;
        animGroup = g;
        return Outcome(QS_OK);
    }
    const int32_t i = (int32_t)(tag & 0xFF), s = (int32_t)((tag >> 8) & 0xFF);
    const int32_t sub = s == WHEEL_STACK_OWN_COLUMN ? -1 : s;
    SWheelStackSlotRef data{g, sub, i};
    const std::vector<SWheelStackLink>* links = nullptr;
    if (group.m_bWheel) {
        if (sub < 0 || sub >= n)
            return Outcome(QS_FAIL);
        // From here data.sub is the column that holds the piece, while s remains the position that
        // gives the links and the shown place.
        data.sub = DataColumnAt(g, s);
        const SWheelStackDummy* d = Slot(data);
        // An empty slot on a wheel acts as a handle for turning it, like the disc.
        if (!d || d->m_nItem < 0) {
            draggedWheel = group.m_nWheelElement;
            angleOffset = 0.0f;
            animGroup = g;
            return Outcome(QS_OK);
        }
        links = &group.m_subGroups[(size_t)s].m_links;
    } else {
        const SWheelStackDummy* d = Slot(data);
        if (!d || d->m_nItem < 0)
            return Outcome(QS_FAIL);
        links = &Column(g, sub)->m_links;
    }
    // Only the top piece of a column moves.
    const SWheelStackDummy* above = Slot(SWheelStackSlotRef{data.group, data.sub, i + 1});
    if (above && above->m_nItem >= 0)
        return Outcome(QS_FAIL);
    float from[3] = {0.0f, 0.0f, 0.0f};
    if (geometry)
        geometry->SlotPosition(element, from);
    // Collects a target for each link whose column has room. The free slot is looked up in the
    // data column, but its distance is measured to the same slot of the shown position.
    for (const SWheelStackLink& link : *links) {
        int32_t dataSub;
        if (!LinkColumns(link, &dataSub))
            continue;
        const int32_t t = FreeSlot(link.m_nGroup, dataSub);
        const SWheelStackDummy* shownAt = Slot(SWheelStackSlotRef{link.m_nGroup, link.m_nSubGroup, t});
        if (t < 0 || !shownAt)
            continue;
        SWheelStackTarget target{SWheelStackSlotRef{link.m_nGroup, dataSub, t}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
        // Without geometry each delta stays zero, so the drag's offset does too and Release treats
        // the drag as too short.
        if (geometry) {
            geometry->SlotPosition(shownAt->m_nDummy, target.delta);
            for (int k = 0; k < 3; k++)
                target.delta[k] -= from[k];
        }
        targets.push_back(target);
    }
    if (targets.empty())
        return Outcome(QS_FAIL);
    animState = WHEEL_STACK_DRAGGED;
    // moveSlot is the slot whose data holds the moving piece: the source during a drag, but the
    // target after StartMove. sourceSlot keeps the shown position, which differs from it on a
    // turned wheel.
    moveSlot = data;
    sourceSlot = SWheelStackSlotRef{g, sub, i};
    return Outcome(QS_OK);
}

// The angle is the whole turn since the press, not an addition to the last one. Non-finite values
// are dropped because Release converts the offset to an integer number of steps.
void CWheelStackBoard::DragWheel(float angle)
{
    if (draggedWheel >= 0 && std::isfinite(angle))
        angleOffset = angle;
}

// x and y are measured from the pressed slot, like the deltas. Squared distances are enough for
// comparing, and a tie keeps the earlier link's target. The result is null only when there are no
// targets, which both callers rule out first.
const SWheelStackTarget* CWheelStackBoard::Nearest(float x, float y) const
{
    const SWheelStackTarget* best = nullptr;
    float bestDistance = 0.0f;
    for (const SWheelStackTarget& t : targets) {
        const float dx = t.delta[0] - x, dy = t.delta[1] - y, d = dx * dx + dy * dy;
        if (!best || d < bestDistance) {
            best = &t;
            bestDistance = d;
        }
    }
    return best;
}

QSTATUS CWheelStackBoard::DragPiece(float x, float y)
{
    if (animState != WHEEL_STACK_DRAGGED || targets.empty() || !std::isfinite(x) || !std::isfinite(y))
        return QS_FAIL;
    SWheelStackTarget& t = const_cast<SWheelStackTarget&>(*Nearest(x, y));
    const float dx = t.delta[0], dy = t.delta[1];
    const float rx = Clamp01(dx != 0.0f ? x / dx : 0.0f), ry = Clamp01(dy != 0.0f ? y / dy : 0.0f);
    // The longer axis decides how far along the straight line to the target the piece is drawn.
    // For a delta of (30, 100) and a pointer at (10, 60), rx is 0.33 and ry 0.6, so the offset is
    // (18, 60). The clamp keeps the piece between its slot and the target.
    const float r = std::fabs(dy) >= std::fabs(dx) ? ry : rx;
    offset[0] = r * dx;
    offset[1] = r * dy;
    offset[2] = 0.0f;
    // Remembers the farthest point reached toward this target, even if the pointer comes back;
    // Release reads it for drags that end too short.
    t.maxRatioX = std::fmax(t.maxRatioX, rx);
    t.maxRatioY = std::fmax(t.maxRatioY, ry);
    return QS_OK;
}

SWheelStackOutcome CWheelStackBoard::Release(float x, float y)
{
    SWheelStackOutcome out = Outcome(QS_FAIL);
    if (draggedWheel >= 0) {
        const int32_t g = animGroup;
        const uint32_t tag = Tag(draggedWheel);
        draggedWheel = -1;
        // A wheel pressed but not turned ends here with QS_FAIL and no animation.
        if (g < 0 || (size_t)g >= groups.size() || angleOffset == 0.0f || !IsWheelStackDiscTag(tag)) {
            angleOffset = 0.0f;
            animGroup = -1;
            return out;
        }
        SWheelStackGroup& group = groups[(size_t)g];
        const int32_t n = (int32_t)group.m_subGroups.size();
        const float h = StepAngle(g);
        // Whole steps go onto the rotation; the rest eases off.
        int32_t steps = 0;
        if (angleOffset > h / 2 || angleOffset < -h / 2) {
            // With 4 positions h is 1.571, so an offset of 2.5 gives ceil((2.5 - 0.785) / 1.571) =
            // 2 steps and leaves -0.64. Rotation and offset change together, so the drawn angle
            // does not jump, and at most half a step is left to ease. With no whole step the wheel
            // eases back, and the result is still a click.
            steps = (int32_t)std::ceil((std::fabs(angleOffset) - h / 2) / h);
            if (angleOffset < 0)
                steps = -steps;
        }
        angleOffset -= (float)steps * h;
        // steps may be negative, so the sum is wrapped as in DataColumnAt: rotation 0 and -1 step
        // of 4 give 3.
        group.m_nRotation = (uint8_t)(((group.m_nRotation + steps) % n + n) % n);
        animState = WHEEL_STACK_TURNING;
        animRatio = 1.0f;
        out = ClickOf(group.m_nWheelElement);
        return out;
    }
    if (animState != WHEEL_STACK_DRAGGED || targets.empty()) {
        ClearMove();
        return out;
    }
    const SWheelStackTarget t = *Nearest(x, y);
    const float dx = t.delta[0], dy = t.delta[1];
    const float rx = Clamp01(dx != 0.0f ? std::fabs(x / dx) : 0.0f), ry = Clamp01(dy != 0.0f ? std::fabs(y / dy) : 0.0f);
    const bool tooShort = (dy != 0.0f && (rx < 0.1f || ry < 0.1f)) || (offset[0] == 0.0f && offset[1] == 0.0f);
    SWheelStackDummy* source = Slot(moveSlot);
    SWheelStackDummy* target = Slot(t.target);
    if (tooShort) {
        // No piece moves on this branch. The status tells whether the drag had at some time gone
        // more than halfway to the target on either axis.
        out = Outcome(t.maxRatioX > 0.5f || t.maxRatioY > 0.5f ? QS_OK : QS_FAIL);
    } else if ((rx > 0.5f || ry > 0.5f) && source && target && target->m_nItem < 0) {
        // More than half the way on either axis is enough: with a delta of (30, 100), a release at
        // (10, 60) places the piece and one at (10, 40) does not. The slots are written here for
        // the first time in the drag.
        out = ClickOf(source->m_nDummy);
        target->m_nItem = source->m_nItem;
        source->m_nItem = -1;
        // A dropped piece has no animation to wait for, so the solved state is set and reported
        // here; after a click, Step does it.
        solved = IsSolved() ? 1 : 0;
        out.solved = solved != 0;
    } else {
        out = NullClick();
    }
    ClearMove();
    animState = WHEEL_STACK_IDLE;
    return out;
}

// Returns true only on the step that ends a clicked piece's move with the board solved. The end of
// a turn needs no such check, since IsSolved ignores rotation.
bool CWheelStackBoard::Step(double ticks)
{
    // Negative or NaN ticks count as 0, so the ratio can't grow or become NaN.
    const float amount = (float)(WHEEL_STACK_ANIM_SPEED * (ticks > 0.0 ? ticks : 0.0));
    if (animState == WHEEL_STACK_TURNING) {
        animRatio -= amount;
        if (animRatio < 0.0f) {
            animState = WHEEL_STACK_IDLE;
            angleOffset = 0.0f;
            animGroup = -1;
            animRatio = 0.0f;
        }
    } else if (animState == WHEEL_STACK_MOVING) {
        animRatio -= amount;
        // The piece has been in its target slot since StartMove, so ending the move only drops the
        // offset. The ratio must fall below 0: reaching exactly 0 leaves the move open for one
        // more step.
        if (animRatio < 0.0f) {
            ClearMove();
            animState = WHEEL_STACK_IDLE;
            animRatio = 0.0f;
            solved = IsSolved() ? 1 : 0;
            return solved != 0;
        }
    }
    return false;
}
