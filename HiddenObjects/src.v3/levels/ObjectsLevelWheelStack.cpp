/*
 * Runs a level where pieces sit in the slots of turning wheels and of stacks, with the rules and
 * the table kept in m_board. Script parameters fill the table: groups first, then sub groups,
 * slots and links, as the later calls look up names the earlier ones registered. PrepareRun then
 * checks it. Pointer handlers turn screen points into elements, angles or offsets for the board,
 * and its outcome decides sound, status and finish. Drawing follows the tag the board keeps for
 * each element, which separates discs, slots and pieces; a piece is drawn when its slot's turn
 * comes.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr float PI = 3.14159265359f;

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    // A missing argument becomes an empty string, so the comparisons in SetObjectParameters need
    // no null test.
    return call->ArgText(i) ? call->ArgText(i) : "";
}

const char* ValueOf(const char* word, const char* key)
{
    // The key includes its "=" sign, so for "group_name=left" the result points at "left" inside
    // the word itself. An empty value gives a pointer to an empty string, not null, and so still
    // counts as a match.
    const size_t n = std::strlen(key);
    return std::strncmp(word, key, n) == 0 ? word + n : nullptr;
}

float RowLength(const C3DMatrix& m, int row)
{
    // The length of an axis row is the scale along that axis: a row of (2, 0, 0) gives 2. DrawSlot
    // uses it to bring offsets in an element's own units to world units.
    return std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                     m.m[4 * row + 2] * m.m[4 * row + 2]);
}

// The table as it was before a registration call, put back when the call fails.
struct TableSnapshot {
    // Registration calls change the board word by word, so a bad word late in the list would
    // otherwise leave the earlier ones registered. On success the copies are simply dropped.
    explicit TableSnapshot(CWheelStackBoard& board) : board(board), groups(board.groups), tags(board.tags) {}
    QSTATUS Fail()
    {
        // Swapping cannot run out of memory, unlike copying back. The status is returned from here
        // so that a caller can leave with a single statement.
        board.groups.swap(groups);
        board.tags.swap(tags);
        return QS_FAIL;
    }
    CWheelStackBoard& board;
    std::vector<SWheelStackGroup> groups;
    std::vector<uint32_t> tags;
};

}  // namespace

CObjectsLevelWheelStack::CObjectsLevelWheelStack(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_WHEEL_STACK, objectIndex, constructValue), m_fPressAngle(0.0f)
{
}

QSTATUS CObjectsLevelWheelStack::Release()
{
    m_board.Clear(0);
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelWheelStack::PrepareStart()
{
    m_board.Clear(m_nElementCount);
    return QS_OK;
}

QSTATUS CObjectsLevelWheelStack::PrepareRun()
{
    // A level whose script registered no group has nothing to play and does not start.
    if (!m_board.HasGroups())
        return QS_FAIL;
    // A wheel turns by a step of a whole turn over its positions: it needs one at least.
    for (const SWheelStackGroup& g : m_board.groups)
        if (g.m_bWheel && g.m_subGroups.empty()) {
            // File and line are 0 because this check runs outside a script call.
            ReportScriptError(this, u"setObjectParameters", 0, 0, 255,
                              u"wheel group without sub group \"%S\" in \"wheel_stack_register_sub_group\"",
                              g.m_szName.c_str());
            return QS_FAIL;
        }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CObjectsLevelWheelStack::SlotPosition(int32_t element, float out[3])
{
    // An invalid element yields the origin, so the output is always filled.
    C3DVector p = {0.0f, 0.0f, 0.0f};
    if (IsValidElement(element))
        GetElementPosition(&p, element);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

void CObjectsLevelWheelStack::ElementOnScreen(int32_t index, float* x, float* y) const
{
    *x = *y = 0.0f;
    if (!IsValidElement(index))
        return;
    // Reads the position out of the last computed matrix, so it is only as recent as the element's
    // last transform pass.
    const SElementInfo* e = GetElement((uint32_t)index);
    *x = e->m_mWorldView.m[12];
    *y = e->m_mWorldView.m[13];
}

QSTATUS CObjectsLevelWheelStack::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    // Discs are turned to their wheel's angle and pieces are held back; untagged elements, slots
    // and levels without groups take the base class's way.
    const uint32_t tag = m_board.Tag(index);
    SElementInfo* e = m_board.HasGroups() ? GetElement((uint32_t)index) : nullptr;
    if (!e || tag == WHEEL_STACK_TAG_NONE || IsWheelStackSlotTag(tag))
        return CObjectsLevelBase::UpdateElementTransform(index, opacity, forceVisible);
    if (tag == WHEEL_STACK_TAG_ITEM) {
        // A piece has no place of its own during play. DrawSlot computes its matrix when the slot
        // is drawn.
        e->m_nDrawPass = DRAWPASS_SKIPPED;
        return QS_OK;
    }
    // Bits 16 to 23 of a disc's tag hold its group, so 3 in that byte means the disc of groups[3].
    const int32_t g = (int32_t)((tag >> 16) & 0xFF);
    if ((size_t)g >= m_board.groups.size())
        return CObjectsLevelBase::UpdateElementTransform(index, opacity, forceVisible);
    // The wheel's angle stands in for the disc's own turn while its place is computed.
    const float saved = e->m_fRotation;
    e->m_fRotation = m_board.DiscAngle(g);
    const QSTATUS status = CObjectsLevelBase::UpdateElementTransform(index, opacity, forceVisible);
    // The element gets its own rotation back, so the wheel's angle shows up only in the matrices.
    e->m_fRotation = saved;
    return status;
}

QSTATUS CObjectsLevelWheelStack::DrawElement(int32_t index)
{
    const uint32_t tag = m_board.Tag(index);
    if (tag == WHEEL_STACK_TAG_NONE)
        return CObjectsLevelBase::DrawElement(index);
    // Pieces are drawn only through their slots.
    if (!m_board.HasGroups() || tag == WHEEL_STACK_TAG_ITEM)
        return QS_OK;
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_FAIL;
    // A slot lends its alpha to the piece in it: 255 gives 1.0 and 51 gives 0.2.
    const float opacity = (float)e->m_cAlpha / 255.0f;
    if (IsWheelStackSlotTag(tag)) {
        // The slot's element is not drawn itself, only used as the anchor for its piece. It is
        // marked as drawn even when the slot is empty or the drawing fails.
        const QSTATUS status = DrawSlot(index, tag, opacity);
        e->m_nDrawPass = DRAWPASS_DRAWN;
        return status;
    }
    // A disc: placed at its wheel's angle by the transform pass.
    const QSTATUS status = CObjectsLevelBase::DrawElement(index);
    e->m_nDrawPass = DRAWPASS_DRAWN;
    return status;
}

QSTATUS CObjectsLevelWheelStack::DrawSlot(int32_t index, uint32_t tag, float opacity)
{
    // The three low bytes are group, sub group and slot: 0x010203 there means group 1, sub group
    // 2, slot 3. The WHEEL_STACK_OWN_COLUMN value stands for the group's own column and becomes -1
    // in the reference.
    const int32_t g = (int32_t)((tag >> 16) & 0xFF), s = (int32_t)((tag >> 8) & 0xFF), i = (int32_t)(tag & 0xFF);
    const SWheelStackSlotRef ref{g, s == WHEEL_STACK_OWN_COLUMN ? -1 : s, i};
    const SWheelStackDummy* slot = m_board.Slot(ref);
    // An empty slot is normal and counts as success.
    if (!slot || slot->m_nDummy < 0 || !IsValidElement(slot->m_nItem))
        return QS_OK;
    const int32_t item = slot->m_nItem;
    C3DVector saved;
    // The piece is moved to the slot only for this draw. Its own position is saved here and has to
    // be put back on each way out below.
    GetElementPosition(&saved, item);
    PlaceElementOnAnchor(item, index);
    // The base version is called by name because this class's override would mark the piece as
    // skipped and compute nothing. Visibility is forced.
    if (QFailed(CObjectsLevelBase::UpdateElementTransform(item, opacity, true))) {
        SetElementPosition(item, &saved);
        return QS_FAIL;
    }
    SElementInfo* piece = GetElement((uint32_t)item);
    C3DMath* math = WorldMath(m_pContext);
    const SWheelStackGroup& group = m_board.groups[(size_t)g];
    // Only slots in a sub group of a wheel follow the disc; for the others the place taken from
    // the anchor is already right.
    const bool onWheel = group.m_bWheel && ref.sub >= 0 && IsValidElement(group.m_nWheelElement);
    const float n = (float)group.m_subGroups.size();
    if (onWheel) {
        // The piece turns about itself to its position, moves out to its slot and follows the disc.
        C3DVector disc, place;
        GetElementPosition(&disc, group.m_nWheelElement);
        GetElementPosition(&place, index);
        // The disc's matrix already carries the wheel's angle from UpdateElementTransform, so a
        // piece built on it turns along.
        C3DMatrix m = GetElement((uint32_t)group.m_nWheelElement)->m_mWorld;
        math->Translate(&m, place.x - disc.x, place.y - disc.y, place.z - disc.z);
        // Sub groups share the full turn evenly: with 6 of them, sub group 2 stands at 2 * 360 / 6
        // = 120 degrees.
        math->RotateZ(&m, 2.0f * PI * (float)ref.sub / n);
        piece->m_mWorld = m;
    }
    // Applies to the one piece under the pointer or in flight; the others stay in their slots.
    if (ref == m_board.moveSlot && (m_board.animState == WHEEL_STACK_DRAGGED || m_board.animState == WHEEL_STACK_MOVING)) {
        C3DMatrix& m = piece->m_mWorld;
        // A dragged piece takes the whole offset, and a moving one takes the share given by
        // animRatio: at 0.25, a quarter of the offset and of the angle. At 0 it lies in its slot.
        const float r = m_board.animState == WHEEL_STACK_MOVING ? m_board.animRatio : 1.0f;
        // Elements 12 to 14 are the position. The offset is in the element's units, so 10 on an
        // axis of scale 0.5 moves the piece by 5.
        for (int k = 0; k < 3; k++)
            m.m[12 + k] += r * m_board.offset[k] * RowLength(m, k);
        if (m_board.animState == WHEEL_STACK_MOVING) {
            float d = m_board.moveAngle;
            if (onWheel) {
                // The slot's present place on the wheel, counted in steps. With 6 sub groups, sub
                // group 5 and a rotation of 2 give (5 + 2) % 6 = 1, so 60 degrees come off the
                // angle because the matrix already contains them.
                const int32_t position = ((ref.sub + group.m_nRotation) % (int32_t)n);
                d -= 2.0f * PI * (float)position / n;
                while (d < 0.0f)
                    d += 2.0f * PI;
            }
            // Takes the shorter way round: 300 degrees become -60.
            if (d > PI)
                d -= 2.0f * PI;
            math->RotateZ(&m, r * d);
        }
    }
    // The world matrix was changed after the base class computed the pair, so the combined matrix
    // must be made again before drawing.
    math->Multiply(&piece->m_mWorldView, &piece->m_mWorld, GetElementViewMatrix(item));
    // Again the base version, since this class's DrawElement returns at once for a piece.
    const QSTATUS status = CObjectsLevelBase::DrawElement(item);
    SetElementPosition(item, &saved);
    return status;
}

QSTATUS CObjectsLevelWheelStack::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // The board moves its animations on by the frame's time; a true answer means the level is won.
    if (m_board.Step(m_pContext->m_dFrameStep))
        Finish(1);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool CObjectsLevelWheelStack::TakesPointer() const
{
    // The pointer handlers ask this first. When it is false, events go to the base class as in a
    // level without a board.
    return m_board.HasGroups() && m_board.IsActive();
}

int32_t CObjectsLevelWheelStack::PickedElement(float x, float y)
{
    SPickRecord pick = PICK_NONE;
    // A failed pick becomes -1, so the board is still told of the click or press, but with no
    // element.
    return QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) ? -1 : pick.nElement;
}

// The pointer's angle about the disc, clockwise on the screen.
float CObjectsLevelWheelStack::PointerAngle(int32_t disc, float x, float y)
{
    C3DVector local = {0.0f, 0.0f, 0.0f};
    if (IsValidElement(disc))
        ScreenToElementOffset(&local, x, y, 0.0f, disc);
    // With no valid disc the offset stays zero and the angle is 0.
    return std::atan2(local.y, local.x);
}

void CObjectsLevelWheelStack::PlayFeedback(const SWheelStackOutcome& outcome)
{
    // The null click wins if the outcome asks for both sounds.
    if (outcome.nullClick)
        Pointer()->PlayNullClick();
    else if (outcome.sound)
        PlayElementClick(outcome.soundElement);
}

QSTATUS CObjectsLevelWheelStack::OnClick(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnClick(x, y, flag);
    const SWheelStackOutcome outcome = m_board.Click(PickedElement(x, y), this);
    // The board did not want this click, so the element gets the ordinary treatment and no board
    // sound is played.
    if (outcome.status == QS_NOTHANDLED)
        return CObjectsLevelBase::OnClick(x, y, flag);
    PlayFeedback(outcome);
    return outcome.status;
}

QSTATUS CObjectsLevelWheelStack::OnMouseDown(float x, float y, int flag)
{
    // With dragging switched off, presses are left to the base class, and the board is then played
    // through OnClick alone.
    if (!TakesPointer() || !m_board.draggingEnabled)
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    const SWheelStackOutcome outcome = m_board.Press(PickedElement(x, y), this);
    // The angle is needed only if Press has just taken hold of a wheel. It stays fixed for the
    // whole drag as the zero from which OnMouseMove measures.
    if (m_board.IsDraggingWheel())
        m_fPressAngle = PointerAngle(m_board.draggedWheel, x, y);
    return outcome.status;
}

QSTATUS CObjectsLevelWheelStack::OnMouseMove(float x, float y, int flag)
{
    if (!TakesPointer() || !m_board.draggingEnabled)
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    if (m_board.IsDraggingWheel()) {
        // The turn is measured from the press, not from the previous move, so no error adds up.
        // Angles jump at 180 degrees: pressed at 170 and now at -170, the difference of -340
        // really is a turn of 20, hence the wrapping.
        m_board.DragWheel(WrapHalfTurn(PointerAngle(m_board.draggedWheel, x, y) - m_fPressAngle));
        return QS_OK;
    }
    if (m_board.animState != WHEEL_STACK_DRAGGED)
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    // The offset is taken from the slot where the drag began, not from the piece, which moves with
    // the pointer. OnMouseUp measures from the same slot.
    const SWheelStackDummy* pressed = m_board.Slot(m_board.sourceSlot);
    C3DVector local = {0.0f, 0.0f, 0.0f};
    if (pressed && IsValidElement(pressed->m_nDummy))
        ScreenToElementOffset(&local, x, y, 0.0f, pressed->m_nDummy);
    return m_board.DragPiece(local.x, local.y);
}

QSTATUS CObjectsLevelWheelStack::OnMouseUp(float x, float y, int flag)
{
    // Only a drag in progress is ended here; a release without one belongs to the base class.
    if (!TakesPointer() || !m_board.draggingEnabled ||
        (!m_board.IsDraggingWheel() && m_board.animState != WHEEL_STACK_DRAGGED))
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    const SWheelStackDummy* pressed = m_board.Slot(m_board.sourceSlot);
    C3DVector local = {0.0f, 0.0f, 0.0f};
    if (pressed && IsValidElement(pressed->m_nDummy))
        ScreenToElementOffset(&local, x, y, 0.0f, pressed->m_nDummy);
    const SWheelStackOutcome outcome = m_board.Release(local.x, local.y);
    PlayFeedback(outcome);
    // A release can solve the board at once, so the level finishes here without waiting for
    // Update.
    if (outcome.solved)
        Finish(1);
    return outcome.status;
}

// ---------------------------------------------------------------------------------------------
// Commands

QSTATUS CObjectsLevelWheelStack::ExecuteCommand(const char* word)
{
    // The base class sees each word first. A word it accepts never gets as far as the board.
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    if (std::strcmp(word, "reset") == 0) {
        m_board.Restart();
        return QS_OK;
    }
    // A word that is neither "reset" nor one of the pause words fails.
    return ApplyPauseWord(word, m_board.paused) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelWheelStack::SetObjectExtraRender(ScriptCallRecord* call)
{
    return SetExtraRenderOrSkip(call, m_board.solved);
}

QSTATUS CObjectsLevelWheelStack::CheatStep(bool next)
{
    return CheatSolve(next, m_board.paused, m_board.solved);
}

// ---------------------------------------------------------------------------------------------
// Parameters

QSTATUS CObjectsLevelWheelStack::SetObjectParameters(ScriptCallRecord* call)
{
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    // Tags are looked up by element index, so the list must match the element count before a group
    // or slot is registered. Growing it keeps the existing tags, and new entries start without
    // one.
    if (m_board.tags.size() != m_nElementCount)
        m_board.tags.resize(m_nElementCount, WHEEL_STACK_TAG_NONE);
    try {
        if (std::strcmp(name, "wheel_stack_reset_groups") == 0) {
            // Empties the whole table, so a script can build another one from scratch.
            PrepareStart();
            return QS_HANDLED;
        }
        if (std::strcmp(name, "wheel_stack_register_group") == 0)
            return RegisterGroup(call, value);
        if (std::strcmp(name, "wheel_stack_register_sub_group") == 0)
            return RegisterSubGroups(call, value);
        if (std::strcmp(name, "wheel_stack_register_dummy") == 0)
            return RegisterSlots(call, value);
        if (std::strcmp(name, "wheel_stack_link_groups") == 0)
            return LinkGroups(call, value);
        if (std::strcmp(name, "wheel_stack_enable_dragging") == 0) {
            // A value other than these two leaves the setting alone. The second letter tells "on"
            // from "off".
            if (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)
                m_board.draggingEnabled = value[1] == 'n' ? 1 : 0;
            return QS_HANDLED;
        }
    } catch (const std::bad_alloc&) {
        // The strings and vectors used while registering throw when memory runs out. Here that
        // becomes a status and the context's last error, which is how the level reports it
        // elsewhere.
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_HANDLED;
}

QSTATUS CObjectsLevelWheelStack::RegisterGroup(ScriptCallRecord* call, const char* words)
{
    // The words are collected first and the group is added only after the last one, so their order
    // is free and a repeated key keeps its last value. As AddGroup is the only change to the
    // table, no snapshot is needed.
    std::string groupName;
    bool wheel = false, hasDisc = false;
    int32_t disc = -1;
    ListWords list(words);
    while (const char* word = list.Next()) {
        const char* v;
        if ((v = ValueOf(word, "group_name="))) {
            groupName = v;
        } else if ((v = ValueOf(word, "group_type="))) {
            if (std::strcmp(v, "wheel") == 0 || std::strcmp(v, "stack") == 0) {
                wheel = v[0] == 'w';
            } else {
                BuiltinReport(this, call, u"unrecognize parameters \"%S\" in \"wheel_stack_register_group\"", word);
                return QS_FAIL;
            }
        } else if ((v = ValueOf(word, "wheel_item_name="))) {
            // Remembered apart from the index so that the two checks after the loop can tell
            // whether the word was given.
            hasDisc = true;
            disc = FindElementIndex(v);
            if (disc < 0) {
                BuiltinReport(this, call, u"unrecognize element \"%S\" in \"wheel_stack_register_group\"", v);
                return QS_FAIL;
            }
            // The record keeps a byte of the disc's index, 255 standing for none.
            if (disc >= 255) {
                BuiltinReport(this, call, u"wheel item index above 254 \"%S\" in \"wheel_stack_register_group\"", v);
                return QS_FAIL;
            }
        } else {
            BuiltinReport(this, call, u"unrecognize parameters \"%S\" in \"wheel_stack_register_group\"", word);
            return QS_FAIL;
        }
    }
    // Without a name nothing is registered, and the call still counts as handled; the disc checks
    // below are not reached.
    if (groupName.empty())
        return QS_HANDLED;
    // A wheel must have a disc, and a stack must not have one, because the disc is what turns.
    if (wheel && !hasDisc) {
        BuiltinReport(this, call, u"missing element \"wheel_item_name\" in \"wheel_stack_register_group\"", nullptr);
        return QS_FAIL;
    }
    if (!wheel && hasDisc) {
        BuiltinReport(this, call, u"a stack has no wheel item \"%S\" in \"wheel_stack_register_group\"",
                      groupName.c_str());
        return QS_FAIL;
    }
    switch (m_board.AddGroup(groupName.c_str(), wheel, disc)) {
    case WS_GROUP_LIMIT:
        BuiltinReport(this, call, u"group limit exceeded \"%S\" in \"wheel_stack_register_group\"", groupName.c_str());
        return QS_FAIL;
    case WS_NAME_EXISTS:
        BuiltinReport(this, call, u"group name already exist \"%S\" in \"wheel_stack_register_group\"",
                      groupName.c_str());
        return QS_FAIL;
    default:
        return QS_HANDLED;
    }
}

QSTATUS CObjectsLevelWheelStack::RegisterSubGroups(ScriptCallRecord* call, const char* words)
{
    TableSnapshot snapshot(m_board);
    // The group stays chosen until the next group word, so one call can serve several: the words
    // group_name=a, sub_group_name=x, group_name=b, sub_group_name=y put x into a and y into b.
    // The sub index is filled by the lookup but not used here.
    int32_t group = -1, sub = -1;
    ListWords list(words);
    while (const char* word = list.Next()) {
        const char* v;
        if ((v = ValueOf(word, "group_name="))) {
            if (!m_board.FindGroupByName(v, false, &group, &sub)) {
                BuiltinReport(this, call, u"unrecognize group name \"%S\" in \"wheel_stack_register_sub_group\"", v);
                return snapshot.Fail();
            }
        } else if ((v = ValueOf(word, "sub_group_name="))) {
            // A sub group ahead of the first group word has nowhere to go.
            if (group < 0) {
                BuiltinReport(this, call, u"group name missing \"%S\" in \"wheel_stack_register_group\"", v);
                return snapshot.Fail();
            }
            const WheelStackError error = m_board.AddSubGroup(group, v);
            if (error == WS_NAME_EXISTS) {
                BuiltinReport(this, call, u"group name already exist \"%S\" in \"wheel_stack_register_group\"", v);
                return snapshot.Fail();
            }
            if (error == WS_SUB_GROUP_LIMIT) {
                BuiltinReport(this, call, u"sub group limit exceeded \"%S\" in \"wheel_stack_register_sub_group\"", v);
                return snapshot.Fail();
            }
        } else {
            BuiltinReport(this, call, u"unrecognize parameters \"%S\" in \"wheel_stack_register_sub_group\"", word);
            return snapshot.Fail();
        }
    }
    return QS_HANDLED;
}

QSTATUS CObjectsLevelWheelStack::RegisterSlots(ScriptCallRecord* call, const char* words)
{
    TableSnapshot snapshot(m_board);
    int32_t group = -1, sub = -1;
    // The linked and finished words describe the slot added last, so they are refused until this
    // call has added one.
    bool slotAdded = false;
    ListWords list(words);
    while (const char* word = list.Next()) {
        const char* v;
        if ((v = ValueOf(word, "group_name="))) {
            // The name may lead to a sub group; sub then tells the calls below which column
            // receives the slots.
            if (!m_board.FindGroupByName(v, true, &group, &sub)) {
                BuiltinReport(this, call, u"unrecognize group name \"%S\" in \"wheel_stack_register_dummy\"", v);
                return snapshot.Fail();
            }
            continue;
        }
        const char* slotName = ValueOf(word, "dummy_item_name=");
        const char* linked = ValueOf(word, "linked_item_name=");
        const bool isSlot = slotName != nullptr, isLinked = linked != nullptr;
        // At most one of the three keys fits a word, and null means none did. isSlot and isLinked
        // keep the choice for later, since v alone no longer shows it.
        v = slotName ? slotName : linked ? linked : ValueOf(word, "finished_item_name=");
        if (!v) {
            BuiltinReport(this, call, u"unrecognize parameters \"%S\" in \"wheel_stack_register_dummy\"", word);
            return snapshot.Fail();
        }
        if (isSlot && group < 0) {
            BuiltinReport(this, call, u"group name missing \"%S\" in \"wheel_stack_register_dummy\"", v);
            return snapshot.Fail();
        }
        if (!isSlot && !slotAdded) {
            BuiltinReport(this, call, u"dummy name missing \"%S\" in \"wheel_stack_register_dummy\"", v);
            return snapshot.Fail();
        }
        // The three keys name an element of the level, so a single lookup serves them all.
        const int32_t element = FindElementIndex(v);
        if (element < 0) {
            BuiltinReport(this, call, u"unrecognize element \"%S\" in \"wheel_stack_register_dummy\"", v);
            return snapshot.Fail();
        }
        if (isSlot) {
            if (m_board.AddSlot(group, sub, element) == WS_SLOT_LIMIT) {
                BuiltinReport(this, call, u"dummy limit exceeded \"%S\" in \"wheel_stack_register_dummy\"", v);
                return snapshot.Fail();
            }
            slotAdded = true;
        } else if (isLinked) {
            // Both setters act on the last slot of the current column, which makes the order of
            // the words part of their meaning.
            m_board.SetLastSlotItem(group, sub, element);
        } else {
            m_board.SetLastSlotFinished(group, sub, element);
        }
    }
    return QS_HANDLED;
}

QSTATUS CObjectsLevelWheelStack::LinkGroups(ScriptCallRecord* call, const char* words)
{
    int32_t from = -1, fromSub = -1, to = -1, toSub = -1;
    ListWords list(words);
    while (const char* word = list.Next()) {
        const char* v;
        // One assignment both tests the key and keeps its value; the second key is tried only if
        // the first did not fit. Source and destination may come in either order.
        const bool isSource = (v = ValueOf(word, "group_name_src=")) != nullptr;
        if (!isSource && !(v = ValueOf(word, "group_name_dst="))) {
            BuiltinReport(this, call, u"unrecognize parameters \"%S\" in \"wheel_stack_link_groups\"", word);
            return QS_FAIL;
        }
        if (!m_board.FindGroupByName(v, true, isSource ? &from : &to, isSource ? &fromSub : &toSub)) {
            BuiltinReport(this, call, u"unrecognize group name \"%S\" in \"wheel_stack_link_groups\"", v);
            return QS_FAIL;
        }
    }
    if (from < 0 || to < 0) {
        BuiltinReport(this, call, u"missing parameters in \"wheel_stack_link_groups\" (%S)", m_pszName);
        return QS_FAIL;
    }
    // A link may start at a wheel but not lead to one. This is the only change to the table, made
    // once both ends are known, so the error paths above have nothing to undo.
    if (m_board.AddLink(from, fromSub, to, toSub) == WS_TARGET_IS_WHEEL) {
        BuiltinReport(this, call, u"do not set to a rotation group \"wheel_stack_link_groups\" (%S)", m_pszName);
        return QS_FAIL;
    }
    return QS_HANDLED;
}
