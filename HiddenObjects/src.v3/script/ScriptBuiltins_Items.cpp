// Built-ins of item states: visibility and fades, clickable, draggable, droppable and rotatable
// items, consumed, locked, hint and roll-over marks, click functions, groups and two queries.
#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Passed to WalkItems as its foreign text, one of these makes an item of another object end the
// walk with a report and fail the call. A walk given nullptr instead accepts items of other
// objects too.
const char16_t* const kForeignList = u"Item list must contains only items contained in the current object";
const char16_t* const kForeignItem = u"Item must be contained in the current object";
const char16_t* const kForeignOut = u"invalid out of object item %S";

// ELEMENT_CONSUMED is part of the mask, so giving an item a new interaction state also takes its
// consumed mark away. Hidden, locked, hintable and roll-over marks are not in it and stay as they
// were.
constexpr uint32_t INTERACTION_BITS =
    ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_DROPPABLE | ELEMENT_ROTABLE | ELEMENT_CONSUMED;

// Fade modes of the shown, hidden and inverted waits.
constexpr uint32_t FADE_SHOW = 1;
constexpr uint32_t FADE_HIDE = 2;
constexpr uint32_t FADE_INVERT = 4;
// Drag-mode bits: randomized start of a looped strip.
constexpr uint32_t DRAG_RANDOMIZED = 0x400;

// Interaction state: one of clickable, draggable or rotatable (the other bits kept). An item a
// tutorial step waits for has the tutorial look at its steps again.
void SetInteraction(CObjectsBase* owner, SElementInfo* e, uint32_t state)
{
    // Clearing the whole mask before setting the new bit keeps the states exclusive: a clickable,
    // consumed and locked item made draggable ends up draggable and locked.
    e->m_nFlags = (e->m_nFlags & ~INTERACTION_BITS) | state;
    CTutorialCue* tutorial = (e->m_nFlags & ELEMENT_TUTO) ? GetTutorialCue(owner->m_pContext) : nullptr;
    if (tutorial)
        tutorial->ShowNextStep();
}

// Effect kind 4 (global dim) of a shown or faded item restarts the caller's dim once the list
// is walked.
struct DimRefresh {
    // Set by the first item that has the effect and not reset, so one restart serves the whole
    // list however many items carry it.
    bool needed = false;
    void Note(const SElementInfo* e) { needed = needed || e->m_nEffect == EFFECT_GLOBAL_DIM; }
    void Apply(CObjectsBase* caller) const
    {
        // The dim restarted is the one in the caller's own effects, also when the noted items
        // belong to another object. Nothing happens when no item was noted, the caller has no
        // effects, or they hold no global dim.
        CObjectServices* services = caller->Services();
        if (needed && caller->m_pEffects && services->HasGlobalDim(caller->m_pEffects))
            services->RestartGlobalDim(caller->m_pEffects);
    }
};

// Gives the address of the item's slot rather than the list itself, because AppendToCommandList
// creates the list in that slot on first use. NULL when the object has no slot array or the index
// is not a valid element.
CCommandList** ClickedList(CObjectsBase* object, int32_t element)
{
    return object->m_ppElementClicked && object->IsValidElement(element) ? &object->m_ppElementClicked[element]
                                                                         : nullptr;
}

// The first item of the list of argument arg (the caller's own when foreign is set).
QSTATUS FirstItem(CObjectsBase* caller, ScriptCallRecord* call, uint32_t arg, const char16_t* foreign,
                  CObjectsBase** owner, int32_t* element)
{
    *owner = nullptr;
    *element = -1;
    // The visitor fails on purpose to end the walk after one item, so the walk's status says
    // nothing about success once an item was found; the owner that was stored does.
    QSTATUS status = WalkItems(caller, call, arg, foreign, [&](CObjectsBase* o, int32_t index) {
        *owner = o;
        *element = index;
        return QS_FAIL;   // stops at the first
    });
    return *owner ? QS_OK : status;
}

// The three immediate visibility changes.
enum Visibility { SHOW, HIDE, INVERT };

// Changes the items at once, with no fade and no wait. The hidden flag and the alpha are set
// together, so that a shown item has alpha 1 and a hidden one alpha 0. Items of other objects are
// accepted.
QSTATUS ApplyVisibility(CObjectsBase* caller, ScriptCallRecord* call, Visibility change)
{
    DimRefresh dim;
    QSTATUS status = WalkItems(caller, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        // A fade still running on the item is stopped before flag and alpha are written, so that
        // the old fade does not go on working against the new state.
        owner->StopElementFade(index);
        // Invert is decided for each item from its own flag: with A hidden and B shown, one call
        // shows A and hides B.
        bool show = change == SHOW || (change == INVERT && (e->m_nFlags & ELEMENT_HIDDEN));
        if (show) {
            e->m_nFlags &= ~ELEMENT_HIDDEN;
            e->m_fAlpha = 1.0f;
            dim.Note(e);
        } else {
            e->m_nFlags |= ELEMENT_HIDDEN;
            e->m_fAlpha = 0.0f;
        }
        return QS_OK;
    });
    dim.Apply(caller);
    // WalkItems answers QS_OK after the last item, while a built-in that finished its work answers
    // QS_HANDLED, hence the translation here and in the other list built-ins.
    return QFailed(status) ? status : QS_HANDLED;
}

// Starts a fade on every item with the call's resume command; counts the fades started.
QSTATUS StartFades(CObjectsBase* caller, ScriptCallRecord* call, uint32_t mode, float seconds, bool setMode,
                   const char16_t* foreign, const CommandHandle* command, uint32_t* started)
{
    // The command may be null for fades nobody waits on. With setMode the fade mode is also stored
    // as the item's own mode; without it the item keeps the mode it had.
    DimRefresh dim;
    QSTATUS status = WalkItems(caller, call, 0, foreign, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        owner->StopElementFade(index);
        if (setMode)
            e->m_nMode = mode;
        // One command is shared by all the fades of the list. A zero handle means no fade was
        // started and is not counted: three items of which one gives zero make a count of 2, which
        // WaitOnHeldCommand takes as the number holding the command.
        e->m_hFade = owner->Services()->AddFade(mode, seconds, owner->m_nObjectIndex, index, command);
        if (e->m_hFade)
            (*started)++;
        // A hide fade does not bring the item into view, so it leaves the dim alone; every other
        // mode notes the item.
        if (mode != FADE_HIDE)
            dim.Note(e);
        return QS_OK;
    });
    dim.Apply(caller);
    return status;
}

// _setItemsShow, _setItemsHide, _setItemsInvert: fades of the default time that resume the
// script when the first ends.
QSTATUS FadeAndWait(CObjectsBase* caller, ScriptCallRecord* call, uint32_t mode)
{
    // Without shared infos the fade time is 0 seconds.
    SharedInfos* shared = caller->Shared();
    float seconds = shared ? shared->m_fDefaultFadeSeconds : 0.0f;
    // An item of another object fails the walk, and WaitOnHeldCommand then cancels the wait and
    // passes the failure on. Fades already started on earlier items of the list are not undone
    // here.
    return WaitOnHeldCommand(caller, call, [&](const CommandHandle* command, uint32_t* held) {
        return StartFades(caller, call, mode, seconds, false, kForeignOut, command, held);
    });
}

// A plain function pointer, so the lambdas given to MarkItems cannot capture anything; what they
// need from the call comes in through value.
typedef void (*PFN_MARK)(SElementInfo* e, int32_t value);

// Changes a flag of every item (foreign: refused with that text).
QSTATUS MarkItems(CObjectsBase* caller, ScriptCallRecord* call, const char16_t* foreign, PFN_MARK mark,
                  int32_t value)
{
    QSTATUS status = WalkItems(caller, call, 0, foreign, [&](CObjectsBase* owner, int32_t index) {
        mark(owner->GetElement((uint32_t)index), value);
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// The drag offset of a new draggable item: random on the looped axes, snapped and wrapped, and
// a strip kept away from its solved place.
void PlaceDragOffset(CObjectsBase* owner, int32_t index, uint32_t mode, float margin)
{
    SElementInfo* e = owner->GetElement((uint32_t)index);
    // The two axes are independent: a mode may loop along x, y, both or neither, and the steps
    // below apply to the looped axes alone.
    bool x = (mode & ELEMENT_MODE_STRIP_X) != 0, y = (mode & ELEMENT_MODE_STRIP_Y) != 0;
    // Randomizing needs both the bit and a looped axis. Otherwise the offset goes back to zero, so
    // that one left from an earlier drag does not carry over.
    if ((mode & DRAG_RANDOMIZED) && (x || y))
        owner->RandomizeElementDragOffset(index, x, y, margin);
    else
        e->m_vDragOffset = {0.0f, 0.0f, 0.0f};
    owner->SnapElementDragOffset(index);
    owner->WrapElementDragOffset(index);
    bool moved = false;
    // Pushes an offset lying within one step of zero outward by a full step, keeping its sign.
    // With a width of 100 and a snap of 0.25 the step is 25: 10 becomes 35, -10 becomes -35, and
    // 30 stays. With a snap of 0 the step is 0 and neither branch can be taken.
    auto keepAway = [&](float* offset, float step) {
        if (*offset > 0.0f && *offset < step) {
            *offset += step;
            moved = true;
        } else if (*offset < 0.0f && *offset > -step) {
            *offset -= step;
            moved = true;
        }
    };
    if (x)
        keepAway(&e->m_vDragOffset.x, e->m_fWidth * e->m_fSnap);
    if (y)
        keepAway(&e->m_vDragOffset.y, e->m_fHeight * e->m_fSnap);
    // The push may have taken the offset off the snap grid or past the wrap range, so both
    // corrections run again, in the same order as before.
    if (moved) {
        owner->SnapElementDragOffset(index);
        owner->WrapElementDragOffset(index);
    }
}

// Detaches the clicked list's handles of one action (deleting their commands when asked).
void DetachClickHandles(CObjectsBase* owner, int32_t index, int32_t action, bool remove)
{
    // The slot array may be absent and the list is made on first use, so an item that never had a
    // click handle has nothing to detach.
    CCommandList** list = ClickedList(owner, index);
    if (list && *list)
        (*list)->RemoveCommands(action, remove);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Visibility and fades

QSTATUS BuiltinSetItemsShow(CObjectsBase* object, ScriptCallRecord* call)
{
    return ApplyVisibility(object, call, SHOW);
}

QSTATUS BuiltinSetItemsHide(CObjectsBase* object, ScriptCallRecord* call)
{
    return ApplyVisibility(object, call, HIDE);
}

QSTATUS BuiltinSetItemsInvert(CObjectsBase* object, ScriptCallRecord* call)
{
    return ApplyVisibility(object, call, INVERT);
}

QSTATUS BuiltinSetItemsShowWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return FadeAndWait(object, call, FADE_SHOW);
}

QSTATUS BuiltinSetItemsHideWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return FadeAndWait(object, call, FADE_HIDE);
}

QSTATUS BuiltinSetItemsInvertWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return FadeAndWait(object, call, FADE_INVERT);
}

// Starts the fades and goes on with the script at once: no command is handed over, and the count
// of started fades is not used. The item's own mode is left unchanged.
QSTATUS BuiltinSetItemsFade(CObjectsBase* object, ScriptCallRecord* call)
{
    float seconds = 0.0f;
    uint32_t mode = GetFadeModeByName(call->ArgText(1));
    // Mode 0 stands for a name that was not recognized. It is refused before any item is touched.
    if (mode == 0) {
        BuiltinReport(object, call, u"invalid item fade %S", call->ArgText(1));
        return QS_FAIL;
    }
    if (!BuiltinSeconds(object, call, 2, &seconds))
        return QS_FAIL;
    uint32_t started = 0;
    QSTATUS status = StartFades(object, call, mode, seconds, false, nullptr, nullptr, &started);
    return QFailed(status) ? status : QS_HANDLED;
}

// Unlike the version without a wait, this one stores the fade mode on the items, whether or not
// the script ends up waiting.
QSTATUS BuiltinSetItemsFadeWait(CObjectsBase* object, ScriptCallRecord* call)
{
    float seconds = 0.0f;
    if (!BuiltinSeconds(object, call, 2, &seconds))
        return QS_FAIL;
    // A zero time is refused, as there would be no fade to wait for. The time is tested before the
    // fade name, so a call with both wrong reports the time.
    if (seconds == 0.0f) {
        BuiltinReport(object, call, u"invalid time fade, use setItemsShow or setItemsHide instead", nullptr);
        return QS_FAIL;
    }
    uint32_t mode = GetFadeModeByName(call->ArgText(1));
    if (mode == 0) {
        BuiltinReport(object, call, u"invalid item fade %S", call->ArgText(1));
        return QS_FAIL;
    }
    uint32_t flags = NormalizeFadeFlags(mode);
    // A mode cannot be waited on when its normalized flags contain 0x8 or are exactly 0x100. So
    // 0x1 can be awaited, while 0x9 and 0x100 cannot.
    bool awaitable = (flags & 0x8) == 0 && flags != 0x100;
    // For these modes the fades start without a resume command and the call is done at once; the
    // script does not stop here.
    if (!awaitable) {
        uint32_t started = 0;
        QSTATUS status = StartFades(object, call, mode, seconds, true, nullptr, nullptr, &started);
        return QFailed(status) ? status : QS_HANDLED;
    }
    return WaitOnHeldCommand(object, call, [&](const CommandHandle* command, uint32_t* held) {
        return StartFades(object, call, mode, seconds, true, nullptr, command, held);
    });
}

// ---------------------------------------------------------------------------------------------
// Interaction states

QSTATUS BuiltinSetItemsClickable(CObjectsBase* object, ScriptCallRecord* call)
{
    // Here an unrecognized name is not an error: the mode is then 0 and is stored on the items as
    // it is.
    uint32_t mode = GetFadeModeByName(call->ArgText(1));
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        SetInteraction(owner, e, ELEMENT_CLICKABLE);
        owner->StopElementFade(index);
        e->m_nMode = mode;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinWaitItemClicked(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    // The foreign text makes sure that the item belongs to the caller, so owner and object are the
    // same from here on and the index can be used with either.
    if (QFailed(FirstItem(object, call, 0, kForeignItem, &owner, &index)))
        return QS_FAIL;
    SElementInfo* e = owner->GetElement((uint32_t)index);
    // The item is made clickable before the wait is set up, so the script does not wait for a
    // click on an item that cannot take one.
    SetInteraction(owner, e, ELEMENT_CLICKABLE);
    owner->StopElementFade(index);
    e->m_nMode = GetFadeModeByName(call->ArgText(1));
    CScriptManager* scripts = BuiltinScripts(object);
    // The resume handle goes on the clicked list of this one item. The script manager needs no
    // test, because FirstItem's walk has already failed the call when there is none.
    return scripts->WaitForCommand(object->m_nObjectIndex, call, COMMAND_EVENT_ITEM, [&](const CommandHandle& h) {
        return AppendToCommandList(object, ClickedList(object, index), h);
    });
}

QSTATUS BuiltinSetItemsClickableAndLoad(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsManager* objects = BuiltinObjects(object);
    const char* name = BuiltinName(object, call, 1);
    CObjectsBase* target = objects && name ? objects->GetObject(objects->FindObjectIndex(name)) : nullptr;
    // Only a level or a menu can be loaded by a click; other kinds of object and unknown names are
    // refused before any item is changed.
    if (!target || !(target->IsLevel() || target->m_nKind == OBJECT_KIND_MENU)) {
        BuiltinReport(object, call, u"unrecognized loadable object %S", name);
        return QS_FAIL;
    }
    QSTATUS status = WalkItems(object, call, 0, kForeignList, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        // Drops the load set by an earlier call, so the item has one target at a time. The
        // commands are not deleted: the handle on the list is the target object's own
        // m_cmdActivate, which other items may hold as well.
        DetachClickHandles(owner, index, COMMAND_ACTION_SHOW_OBJECT, false);
        SetInteraction(owner, e, ELEMENT_CLICKABLE);
        owner->StopElementFade(index);
        e->m_nMode = 0;
        e->m_bLoadOnClick = 1;
        // The walk ends at the first item whose handle cannot be stored. Items before it in the
        // list keep their new state.
        if (QFailed(AppendToCommandList(owner, ClickedList(owner, index), target->m_cmdActivate))) {
            BuiltinReport(object, call, u"can't allocate command on object %S", owner->m_pszName);
            return QS_FAIL;
        }
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemsDraggable(CObjectsBase* object, ScriptCallRecord* call)
{
    float snap = 0.0f;
    uint32_t mode = GetVelocityFadeModeByName(call->ArgText(1));
    // Only looped modes read the snap argument, so calls with other modes may leave it out and get
    // a snap of 0. A bad value fails the call before any item changes.
    if ((mode & ELEMENT_MODE_LOOPED) && !BuiltinFloat(object, call, 2, &snap))
        return QS_FAIL;
    if (!(mode & ELEMENT_MODE_LOOPED))
        snap = 0.0f;
    QSTATUS status = WalkItems(object, call, 0, kForeignList, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        owner->RemoveElementDragDrop(index);
        SetInteraction(owner, e, ELEMENT_DRAGGABLE);
        owner->StopElementFade(index);
        e->m_nMode = mode;
        // The snap must be stored before PlaceDragOffset runs, since that reads it back from the
        // item to work out the step.
        e->m_fSnap = snap;
        PlaceDragOffset(owner, index, mode, snap);
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemDraggable(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    if (QFailed(FirstItem(object, call, 0, kForeignItem, &owner, &index)))
        return QS_FAIL;
    // Finds a companion item by name among the caller's own items. Naming the dragged item itself
    // counts as having none, so -1 is stored for it.
    auto companion = [&](uint32_t arg) {
        int32_t found = object->FindElementIndex(call->ArgText(arg) ? call->ArgText(arg) : "");
        return found == index ? -1 : found;
    };
    int32_t partner = companion(2), drawInstead = companion(3);
    // Two missing companions are both -1 and pass. With item 4 dragged, naming 7 for both is
    // refused, while naming 4 and 7 gives a partner of -1 and a drawn item of 7.
    if (partner >= 0 && partner == drawInstead) {
        BuiltinReport(object, call, u"Rendered item and dragged item must't be same item", nullptr);
        return QS_FAIL;
    }
    uint32_t mode = GetVelocityFadeModeByName(call->ArgText(1));
    SElementInfo* e = owner->GetElement((uint32_t)index);
    owner->RemoveElementDragDrop(index);
    e->m_nDragPartner = partner;
    e->m_nDrawInstead = drawInstead;
    SetInteraction(owner, e, ELEMENT_DRAGGABLE);
    owner->StopElementFade(index);
    e->m_nMode = mode;
    // This built-in takes no snap argument: the value already on the item serves both as margin
    // and as step.
    PlaceDragOffset(owner, index, mode, e->m_fSnap);
    return QS_HANDLED;
}

QSTATUS BuiltinSetItemDroppable(CObjectsBase* object, ScriptCallRecord* call)
{
    CDragDropManager* drops = BuiltinService(object, &CScriptServices::GetDragDrop);
    BuiltinLabel label(call);
    // The texts go to the drag and drop manager unchecked, along with the built-in's name, file
    // and line for its own reports.
    if (!drops || QFailed(drops->AddDropTarget(object->m_nObjectIndex, call->ArgText(0), call->ArgText(1),
                                               call->ArgText(2), call->ArgText(3), call->ArgText(4), label.text,
                                               call->nFile, call->nLine)))
        return QS_FAIL;
    return QS_HANDLED;
}

QSTATUS BuiltinSetItemDroppableWait(CObjectsBase* object, ScriptCallRecord* call)
{
    // The drop target has to be in place before a wait is begun; if adding it fails, no resume
    // command is made.
    if (BuiltinSetItemDroppable(object, call) != QS_HANDLED)
        return QS_FAIL;
    // The manager exists at this point, because the call above fails without it. AddCommand is
    // given the handle alone and no item, so keep it after the call that adds the target.
    CDragDropManager* drops = BuiltinService(object, &CScriptServices::GetDragDrop);
    return BuiltinScripts(object)->WaitForCommand(object->m_nObjectIndex, call, COMMAND_EVENT_DONE,
                                                  [&](const CommandHandle& h) { return drops->AddCommand(&h); });
}

QSTATUS BuiltinSetItemsRotable(CObjectsBase* object, ScriptCallRecord* call)
{
    // Only the interaction state changes: a running fade and the item's mode are left alone,
    // unlike in the clickable and draggable built-ins.
    QSTATUS status = WalkItems(object, call, 0, nullptr, [](CObjectsBase* owner, int32_t index) {
        SetInteraction(owner, owner->GetElement((uint32_t)index), ELEMENT_ROTABLE);
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinWaitItemTurned(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    if (QFailed(FirstItem(object, call, 0, nullptr, &owner, &index)))
        return QS_FAIL;
    SetInteraction(owner, owner->GetElement((uint32_t)index), ELEMENT_ROTABLE);
    return BuiltinScripts(object)->WaitForCommand(object->m_nObjectIndex, call, COMMAND_EVENT_ITEM,
                                                  [&](const CommandHandle& h) {
                                                      // Turned items share one list for the whole object,
                                                      // where clicks have a list for each item.
                                                      return AppendToCommandList(object, &object->m_pTurnedList, h);
                                                  });
}

QSTATUS BuiltinSetItemsConsumed(CObjectsBase* object, ScriptCallRecord* call)
{
    // Adds the mark and leaves the interaction bit in place. It lasts until SetInteraction gives
    // the item a new state.
    return MarkItems(object, call, nullptr, [](SElementInfo* e, int32_t) { e->m_nFlags |= ELEMENT_CONSUMED; }, 0);
}

QSTATUS BuiltinSetItemsLocked(CObjectsBase* object, ScriptCallRecord* call)
{
    // The lock is kept outside the interaction bits, so it survives a change to clickable,
    // draggable or rotatable until the unlock built-in clears it.
    return MarkItems(object, call, nullptr, [](SElementInfo* e, int32_t) { e->m_nFlags |= ELEMENT_LOCKED; }, 0);
}

QSTATUS BuiltinSetItemsUnlocked(CObjectsBase* object, ScriptCallRecord* call)
{
    return MarkItems(object, call, nullptr, [](SElementInfo* e, int32_t) { e->m_nFlags &= ~ELEMENT_LOCKED; }, 0);
}

QSTATUS BuiltinSetItemsHintable(CObjectsBase* object, ScriptCallRecord* call)
{
    // Any value other than 0 sets the mark and 0 clears it.
    return MarkItems(object, call, kForeignList, [](SElementInfo* e, int32_t on) {
        e->m_nFlags = on ? (e->m_nFlags | ELEMENT_HINTABLE) : (e->m_nFlags & ~ELEMENT_HINTABLE);
    }, call->ArgInt(1));
}

QSTATUS BuiltinSetItemsRollOverable(CObjectsBase* object, ScriptCallRecord* call)
{
    // The flag is stored the other way round: a nonzero argument clears ELEMENT_NO_ROLLOVER and 0
    // sets it.
    return MarkItems(object, call, kForeignList, [](SElementInfo* e, int32_t on) {
        e->m_nFlags = on ? (e->m_nFlags & ~ELEMENT_NO_ROLLOVER) : (e->m_nFlags | ELEMENT_NO_ROLLOVER);
    }, call->ArgInt(1));
}

// ---------------------------------------------------------------------------------------------
// Click functions

QSTATUS BuiltinOnItemsClickFunction(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* function = BuiltinName(object, call, 1);
    CScriptManager* scripts = BuiltinScripts(object);
    CScriptServices* services = BuiltinServices(object);
    if (!function || !scripts || !services)
        return QS_FAIL;
    QSTATUS status = WalkItems(object, call, 0, kForeignList, [&](CObjectsBase* owner, int32_t index) {
        // One click function per item: the earlier one is detached first and its command deleted,
        // since it was made for this item alone. If a later step fails, the item is left without a
        // click function.
        DetachClickHandles(owner, index, COMMAND_ACTION_CALL_ITEM, true);
        // The function is registered in the script of the item's object, and the entry number it
        // gives is what the command calls. A negative entry is a failure.
        int32_t entry = scripts->RegisterFunction(owner->m_pScript, function, true, 1);
        CommandHandle handle;
        if (entry < 0 || QFailed(services->AddCommand(owner->m_nObjectIndex, COMMAND_KIND_SCRIPT,
                                                                      COMMAND_ACTION_CALL_ITEM, COMMAND_EVENT_ITEM,
                                                                      COMMAND_STANDING, entry, index, &handle)))
            return QS_FAIL;
        if (QFailed(AppendToCommandList(owner, ClickedList(owner, index), handle))) {
            // Takes back the command just added, which no list would hold. This relies on it still
            // being the last one, so no other command may be added between the two calls.
            services->RemoveLastCommand();
            return QS_FAIL;
        }
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// Undoes both click setters, the load and the function. The item's clickable state is not changed.
QSTATUS BuiltinOnItemsClickNull(CObjectsBase* object, ScriptCallRecord* call)
{
    QSTATUS status = WalkItems(object, call, 0, kForeignList, [&](CObjectsBase* owner, int32_t index) {
        owner->GetElement((uint32_t)index)->m_bLoadOnClick = 0;
        // The delete arguments match the way the handles were made: the load command belongs to
        // its target object and is kept, the function's command belongs to this item and goes.
        DetachClickHandles(owner, index, COMMAND_ACTION_SHOW_OBJECT, false);
        DetachClickHandles(owner, index, COMMAND_ACTION_CALL_ITEM, true);
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemsClickSound(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* sound = BuiltinName(object, call, 1);
    if (!sound)
        return QS_FAIL;
    CSurroundManager* surround = BuiltinService(object, &CScriptServices::GetSurround);
    // Without a surround manager there is no sound to set, and the call counts as done so that the
    // script goes on.
    if (!surround)
        return QS_HANDLED;
    // The sound is registered once, before the walk, and all the items share its number.
    uint32_t number = surround->AddObjectClickSound(object->m_nObjectIndex, sound);
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        // An item of another object fails the call without a report, because the sound was
        // registered for the caller's index.
        if (owner != object)
            return QS_FAIL;
        owner->GetElement((uint32_t)index)->m_nClickSound = number;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Queries and groups

QSTATUS BuiltinGetItemsCount(CObjectsBase* object, ScriptCallRecord* call)
{
    // Each word names a flag and whether it has to be set. Two words may share a flag with
    // opposite demands, and "none" has no bit, so it adds no test.
    static const struct {
        const char* word;
        uint32_t bit;
        bool set;
    } restrictions[] = {{"consumed", ELEMENT_CONSUMED, true}, {"unconsumed", ELEMENT_CONSUMED, false},
                        {"showed", ELEMENT_HIDDEN, false},    {"hidden", ELEMENT_HIDDEN, true},
                        {"none", 0, false}};
    // tested collects the bits of all the words, required just those that must be set. Naming a
    // word twice changes nothing.
    uint32_t tested = 0, required = 0;
    if (!call->ArgText(1))
        return QS_FAIL;
    ListWords words(call->ArgText(1));
    while (const char* word = words.Next()) {
        bool known = false;
        for (const auto& r : restrictions)
            if (std::strcmp(word, r.word) == 0) {
                known = true;
                tested |= r.bit;
                required |= r.set ? r.bit : 0;
            }
        if (!known) {
            BuiltinReport(object, call, u"unrecognize restriction %S", word);
            return QS_FAIL;
        }
    }
    // A missing operator is treated as an empty text, so it is reported like any other unknown
    // one.
    const char* op = call->ArgText(2) ? call->ArgText(2) : "";
    bool count = std::strcmp(op, "count") == 0, any = std::strcmp(op, "or") == 0, all = std::strcmp(op, "and") == 0;
    if (!count && !any && !all) {
        BuiltinReport(object, call, u"unrecognize operator %S", op);
        return QS_FAIL;
    }
    int32_t listed = 0, passed = 0;
    QSTATUS status = WalkItems(object, call, 0, kForeignList, [&](CObjectsBase* owner, int32_t index) {
        uint32_t flags = owner->GetElement((uint32_t)index)->m_nFlags;
        listed++;
        // "consumed,hidden" passes items with both bits set; "unconsumed,showed" passes items with
        // both clear. With "none" both masks are 0, so every item passes.
        if (required ? (flags & required) == required : (flags & tested) == 0)
            passed++;
        return QS_OK;
    });
    if (QFailed(status))
        return status;
    // With 3 items listed and 2 passing, "count" gives 2, "or" gives 1 and "and" gives 0. An empty
    // list gives 0 for all three, "and" included.
    call->SetInt(count ? passed : any ? (passed && listed ? 1 : 0) : (listed && passed == listed ? 1 : 0));
    return QS_HANDLED;
}

QSTATUS BuiltinSetItemGroup(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t leader = -1;
    // The group hangs on the first item of the first list; further items there are ignored.
    if (QFailed(FirstItem(object, call, 0, kForeignList, &owner, &leader)))
        return QS_FAIL;
    // The new group is built aside in its own array, so the leader's present group stays whole
    // until the walk has succeeded.
    int32_t* members = nullptr;
    uint32_t count = 0;
    bool grouped = false;
    QSTATUS status = WalkItems(object, call, 1, kForeignList, [&](CObjectsBase*, int32_t index) {
        SElementInfo* e = object->GetElement((uint32_t)index);
        // An item can be in one group at a time. The flag is still set on the leader's present
        // members as well, so naming one of them again is refused too.
        if (e->m_bGroupFlag) {
            BuiltinReport(object, call, u"item already grouped %S", e->m_pszName);
            grouped = true;
            return QS_FAIL;
        }
        // Grows by one entry at a time, the first call starting from NULL. The result is kept
        // apart until tested, so on failure the old array can still be freed below.
        int32_t* grown = (int32_t*)QREALLOC(members, (count + 1) * sizeof(int32_t));
        if (!grown)
            return QS_OUTOFMEMORY;
        members = grown;
        members[count++] = index;
        return QS_OK;
    });
    // Nothing on the items has changed yet, so freeing the array is all the cleanup needed. An
    // item already grouped was reported and lets the script go on; other failures fail the call.
    if (grouped || QFailed(status)) {
        QFREE(members);
        return grouped ? QS_HANDLED : QS_FAIL;
    }
    SElementInfo* e = object->GetElement((uint32_t)leader);
    // The old members must lose their flag before their array is freed, or they could not be put
    // in a group again.
    for (uint32_t i = 0; i < e->m_nGroupCount; i++)
        if (SElementInfo* old = object->GetElement((uint32_t)e->m_pGroup[i]))
            old->m_bGroupFlag = 0;
    QFREE(e->m_pGroup);
    // The leader now owns the array, which is freed when a later call replaces the group. An empty
    // second list leaves it NULL with a count of 0, which dissolves the group.
    e->m_pGroup = members;
    e->m_nGroupCount = count;
    for (uint32_t i = 0; i < count; i++)
        object->GetElement((uint32_t)members[i])->m_bGroupFlag = 1;
    return QS_HANDLED;
}

QSTATUS BuiltinGetItemParameters(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    // The status is not needed: without an item the owner stays NULL, the parameters are not read
    // and the result is 0.
    FirstItem(object, call, 0, nullptr, &owner, &index);
    int32_t value = 0;
    if (owner) {
        static const struct {
            const char* key;
            bool vertical;
            const char16_t* noSnap;
        } keys[] = {{"get_drag_x_pos_with_base=", false,
                     u"get_drag_x_pos_with_base must specifies an item with fade_velocity_looped_(randomized)_x parameter"},
                    {"get_drag_y_pos_with_base=", true,
                     u"get_drag_y_pos_with_base must specifies an item with fade_velocity_looped_(randomized)_y parameter"}};
        ListWords words(call->ArgText(1));
        while (const char* word = words.Next()) {
            // Words that match neither key are passed over without a report. When several match,
            // the value of the last one is returned.
            for (const auto& k : keys) {
                size_t n = std::strlen(k.key);
                if (std::strncmp(word, k.key, n) != 0)
                    continue;
                char* end = nullptr;
                long base = std::strtol(word + n, &end, 10);
                // For "get_drag_x_pos_with_base=10" the text after the key is "10" and the base
                // 10. Refused are a missing number, trailing characters as in "10a", a base below
                // 1, and one too large for the int32_t cast below.
                if (end == word + n || *end || base < 1 || base > INT32_MAX) {
                    BuiltinReport(object, call, u"invalid base %S", word + n);
                    return QS_FAIL;
                }
                // A snap of 0 means the item has no steps to count its position in, so the query
                // is refused with the text for its axis.
                if (owner->GetElement((uint32_t)index)->m_fSnap == 0.0f) {
                    BuiltinReport(object, call, k.noSnap, nullptr);
                    return QS_FAIL;
                }
                if (QFailed(owner->GetElementDragSteps(index, k.vertical, (int32_t)base, &value)))
                    return QS_FAIL;
            }
        }
    }
    call->SetInt(value);
    return QS_HANDLED;
}

QSTATUS BuiltinSetItemParameters(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    FirstItem(object, call, 0, nullptr, &owner, &index);
    return QS_HANDLED;
}
