/*
 * Shows the list of items to find for a scene object and ticks entries off as their elements are
 * clicked. A script first sets the list options, which creates the list and its collect command,
 * then adds items, which hang that command on their elements, and then starts the list, which
 * orders, lays out and places the entries. Clicks come back through DispatchCommand, and Update
 * queues the waiting script function once the list is complete and no fade runs. The lists are
 * indexed by scene object; the bar may go on showing one object's list for a while after another
 * became current.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/InterfaceScene.h"
#include "HiddenObjects/src.v3/motion/MotionEffects.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

// ---------------------------------------------------------------------------------------------
// Scene objects and lists

int32_t CObjectsInterfaceToolbarItemsList::CurrentObject() const
{
    return CurrentSceneObject(m_pContext);
}

CObjectsBase* CObjectsInterfaceToolbarItemsList::SceneObject(int32_t index) const
{
    return SceneObjectAt(m_pContext, index);
}

// While m_nShownObject is -1 the current scene object stands in for it. The two differ while the
// bar still shows the list of the scene just left.
int32_t CObjectsInterfaceToolbarItemsList::ShownObject() const
{
    return m_nShownObject != -1 ? m_nShownObject : CurrentObject();
}

// NULL covers both an index out of range and an object that never set list options, so callers
// need a single test.
CToolbarList* CObjectsInterfaceToolbarItemsList::GetList(int32_t objectIndex) const
{
    return objectIndex >= 0 && (size_t)objectIndex < m_lists.size() ? m_lists[(size_t)objectIndex].get() : nullptr;
}

// Sizes the table only while it is empty, one slot per scene object. It fails in a scene without
// objects, where no caller could own a list.
bool CObjectsInterfaceToolbarItemsList::EnsureLists()
{
    if (m_lists.empty()) {
        const int32_t objects = Services()->GetObjectCount();
        if (objects <= 0)
            return false;
        m_lists.resize((size_t)objects);
    }
    return true;
}

// Bits are cleared first and then set, so a bit in both masks ends up set. Flags 0110 with clear
// 0010 and set 0001 become 0101. A missing owner or element is passed over.
void CObjectsInterfaceToolbarItemsList::SetElementFlags(CObjectsBase* owner, uint32_t element, uint32_t set,
                                                         uint32_t clear)
{
    if (SElementInfo* e = owner ? owner->GetElement(element) : nullptr)
        e->m_nFlags = (e->m_nFlags & ~clear) | set;
}

// ---------------------------------------------------------------------------------------------
// Building a list

QSTATUS CObjectsInterfaceToolbarItemsList::SetListOptions(int32_t caller, const char* options)
{
    if (!EnsureLists() || caller < 0 || (size_t)caller >= m_lists.size())
        return QS_FAIL;
    std::unique_ptr<CToolbarList>& slot = m_lists[(size_t)caller];
    // An existing list is emptied and used again rather than replaced: elements were given the
    // address of its m_command, and that command is already registered.
    if (slot) {
        slot->Clear();
    } else {
        // The new list stays in a local until its command is registered, so a failure frees it and
        // the table gets no list without a command.
        std::unique_ptr<CToolbarList> list(new (std::nothrow) CToolbarList());
        if (!list) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        list->m_nOwner = (uint32_t)caller;
        const QSTATUS status = Services()->AddCommand(m_nObjectIndex, COMMAND_KIND_SCRIPT, COMMAND_ACTION_COLLECT,
                                                      COMMAND_EVENT_ITEM, COMMAND_STANDING, 0, 0, &list->m_command);
        if (QFailed(status))
            return status;
        slot = std::move(list);
    }
    slot->m_nOptions = CToolbarList::ParseOptions(options);
    // The animation indices name an entry of the bar's lists, which may just have been cleared, so
    // all three are dropped together.
    m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
    m_nShownObject = -1;
    return QS_OK;
}

// The list must exist already, so SetListOptions has to come before the first item.
QSTATUS CObjectsInterfaceToolbarItemsList::AddItem(int32_t caller, int32_t element, bool negative)
{
    CToolbarList* list = GetList(caller);
    CObjectsBase* owner = SceneObject(caller);
    SElementInfo* e = owner ? owner->GetElement((uint32_t)element) : nullptr;
    if (!list || !e || element < 0)
        return QS_FAIL;
    // An element with the group flag gets no entry of its own, but it still gets the command
    // below, so that a click on it reaches DispatchCommand.
    if (!e->m_bGroupFlag) {
        std::vector<uint32_t> members;
        // Without a group the loop ends at once and the entry has no members. Group indices that
        // are not valid elements are left out.
        for (uint32_t i = 0; e->m_pGroup && i < e->m_nGroupCount; i++)
            if (owner->IsValidElement(e->m_pGroup[i]))
                members.push_back((uint32_t)e->m_pGroup[i]);
        // A negative keeps the flag word with no-roll-over set.
        const uint32_t flags = negative ? e->m_nFlags | ELEMENT_NO_ROLLOVER : e->m_nFlags;
        // An entry that the list declines is no error; the element then keeps its flags and gets
        // no command.
        if (!list->AddEntry((uint32_t)element, flags, members, negative))
            return QS_OK;
    }
    // This comes after AddEntry was given the flag word, so a plain entry receives the flags as
    // they were before. OnEntryFound clears the bit again when the element is clicked.
    e->m_nFlags |= ELEMENT_NO_ROLLOVER;
    return owner->AddElementClickedCommand(element, &list->m_command);
}

QSTATUS CObjectsInterfaceToolbarItemsList::AddListItem(int32_t caller, int32_t element)
{
    return AddItem(caller, element, false);
}

QSTATUS CObjectsInterfaceToolbarItemsList::AddNegativeItem(int32_t caller, int32_t element)
{
    return AddItem(caller, element, true);
}

QSTATUS CObjectsInterfaceToolbarItemsList::LayoutList(CToolbarList* list)
{
    const SharedInfos* s = Shared();
    if (!list || !s || !IsValidElement(m_nBoundingBox))
        return QS_FAIL;
    // The list is laid out in scaled screen units. With left 10, right 110 and a horizontal scale
    // of 2, the box starts at 20 and is 200 wide. The fifth value is nine tenths of the scaled
    // text height: a style height of 20 at text scale 1.5 gives 27.
    float rect[4];
    GetElementRect(rect, m_nBoundingBox, GetElement((uint32_t)m_nBoundingBox)->m_nTextZone, false);
    const SListBox box = {rect[0] * s->m_fScaleX,
                          rect[1] * s->m_fScaleY,
                          (rect[2] - rect[0]) * s->m_fScaleX,
                          (rect[3] - rect[1]) * s->m_fScaleY,
                          s->m_styleToolbar.fHeight * s->m_fTextScale * 0.9f,
                          s->m_fTextScale,
                          s->m_bSmallScreen != 0};
    return list->Layout(box) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsInterfaceToolbarItemsList::StartList(int32_t caller, int32_t function)
{
    CToolbarList* list = GetList(caller);
    CObjectsBase* owner = SceneObject(caller);
    if (!list || !owner)
        return QS_FAIL;
    WorldContext* context = m_pContext;
    list->BuildOrder([context]() { return RandomNext(context); });
    list->m_nRemaining = (uint32_t)list->m_entries.size();
    list->m_nState = LIST_RUNNING;
    // Kept until the list is complete, when Update queues it for the scene object.
    list->m_nResumeFunction = (uint32_t)function;
    if (QFailed(LayoutList(list)))
        return QS_FAIL;
    // The indices returned are of entries not shown yet. A list with several pages leaves the
    // items of such entries as they are.
    const std::vector<uint32_t> waiting = list->PlaceEntries();
    // Items of entries not shown yet can be neither found nor hinted.
    if (!list->IsMultiPage())
        for (uint32_t index : waiting) {
            // The main element and the members left in the entry are treated alike, so no part of
            // a waiting entry can be clicked as found.
            const SToolbarListEntry& entry = list->m_entries[index];
            std::vector<uint32_t> elements = {entry.nElement};
            for (const SListMember& m : entry.members)
                elements.push_back(m.nElement);
            for (uint32_t element : elements) {
                // A running fade is stopped first, so that it does not go on working on an element
                // that is now marked consumed.
                owner->StopElementFade((int32_t)element);
                SetElementFlags(owner, element, ELEMENT_CONSUMED, ELEMENT_HINTABLE | ELEMENT_NO_ROLLOVER);
            }
        }
    // This has to precede ClearHintHighlight, which picks the list to clear through ShownObject.
    m_nShownObject = caller;
    CallScriptEvent(SCRIPT_ENTRY_FOCUS);
    ClearHintHighlight();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Finding entries

void CObjectsInterfaceToolbarItemsList::OnEntryFound(uint32_t element, CToolbarList* list, uint32_t entry,
                                                     uint32_t position, bool animate)
{
    CObjectsBase* owner = SceneObject((int32_t)list->m_nOwner);
    // The roll-over comes back for the clicked element even when the click does not complete
    // anything.
    SetElementFlags(owner, element, 0, ELEMENT_NO_ROLLOVER);
    // When CountClick returns false, the check mark and an animation already running are left
    // alone.
    if (!list->CountClick(entry))
        return;
    // One check mark animates at a time: a newly found entry drops the previous animation, and
    // without a check mark element none replaces it.
    m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
    if (animate && IsValidElement(m_nCheckMark)) {
        if (m_pModifiers)
            SetElementModifiersMode(m_nCheckMark, 0, false, false, false, true);
        m_nAnimatingObject = CurrentObject();
        m_nAnimatingElement = (int32_t)element;
        m_nAnimatingPosition = (int32_t)position;
    }
}

bool CObjectsInterfaceToolbarItemsList::DispatchCommand(const CommandHandle* handle, int32_t event,
                                                        int32_t objectIndex, int32_t element, int32_t argument)
{
    const int32_t current = CurrentObject();
    CObjectsBase* scene = SceneObject(current);
    // The cast also rejects negative elements, since -1 becomes 4294967295 and lies beyond any
    // element count.
    if (m_lists.empty() || !scene || (uint32_t)element >= scene->m_nElementCount)
        return false;
    // Commands other than a collected item belong to the toolbar base.
    if (handle->nAction != COMMAND_ACTION_COLLECT || event != COMMAND_EVENT_ITEM)
        return CObjectsInterfaceToolbarBase::DispatchCommand(handle, event, objectIndex, element, argument);
    CToolbarList* list = GetList(current);
    const SElementInfo* e = scene->GetElement((uint32_t)element);
    // Clicks on another object's elements, on drop targets and on elements the list ignores do not
    // count.
    if (objectIndex != current || !list || (e->m_nFlags & ELEMENT_DROP_TARGET) ||
        list->IsIgnoredClick((uint32_t)element))
        return false;
    uint32_t position = 0;
    // An entry on a page is found with its position there, which the check mark animation needs.
    // An entry known only by its main element is counted without animation, so the entry index
    // passed as its position goes unused.
    int32_t entry = list->FindOnPages((uint32_t)element, &position);
    if (entry >= 0) {
        OnEntryFound((uint32_t)element, list, (uint32_t)entry, position, true);
    } else if ((entry = list->FindByMain((uint32_t)element)) >= 0) {
        OnEntryFound((uint32_t)element, list, (uint32_t)entry, (uint32_t)entry, false);
    }
    // The item keeps the command in its click list.
    return false;
}

// Settles the check mark at this position at once. The three indices are cleared even when the
// list is NULL, so no animation is left pointing at nothing.
void CObjectsInterfaceToolbarItemsList::FadeOutEntry(CToolbarList* list, uint32_t position)
{
    if (list)
        list->EndCheckMark(position);
    m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
}

// ---------------------------------------------------------------------------------------------
// The hint highlight

QSTATUS CObjectsInterfaceToolbarItemsList::HighlightItem(int32_t caller, int32_t element, float seconds)
{
    // The old highlight goes first, so a request that fails leaves none behind.
    m_highlight = SListHighlight();
    CToolbarList* list = GetList(caller);
    // Only entries on the page now showing can be highlighted.
    const int32_t entry = list && element >= 0 ? list->FindOnCurrentPage((uint32_t)element) : -1;
    if (entry < 0)
        return QS_FAIL;
    SToolbarListEntry& e = list->m_entries[(size_t)entry];
    m_highlight.nElement = (int32_t)e.nElement;
    m_highlight.nObject = caller;
    // Seconds become ticks at 30 a second, so 2.5 seconds last 75 ticks.
    m_highlight.fTicks = seconds * 30.0f;
    m_highlight.bOn = true;
    e.fHighlight = 0.0f;
    return QS_OK;
}

void CObjectsInterfaceToolbarItemsList::ClearHintHighlight()
{
    m_highlight = SListHighlight();
    if (CToolbarList* list = GetList(ShownObject()))
        list->ClearHighlights();
}

// A scene object without a list counts as empty, so "is_empty" is true for it.
bool CObjectsInterfaceToolbarItemsList::IsListEmpty() const
{
    const CToolbarList* list = GetList(CurrentObject());
    return !list || list->m_nRemaining == 0;
}

// ---------------------------------------------------------------------------------------------
// Life and frames

QSTATUS CObjectsInterfaceToolbarItemsList::Release()
{
    m_lists.clear();
    m_highlight = SListHighlight();
    m_nShownObject = m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
    return CObjectsInterfaceToolbarBase::Release();
}

QSTATUS CObjectsInterfaceToolbarItemsList::UpdateComponents()
{
    const QSTATUS status = CObjectsInterfaceToolbarBase::UpdateComponents();
    // Every list with entries is laid out again, not just the one showing, because another may be
    // shown later. A list that cannot be laid out does not change the result.
    for (std::unique_ptr<CToolbarList>& list : m_lists)
        if (list && !list->m_entries.empty())
            LayoutList(list.get());
    return status;
}

QSTATUS CObjectsInterfaceToolbarItemsList::PrepareRun()
{
    // A list without its box or check mark stays idle; the scene runs all the same.
    return QS_OK;
}

QSTATUS CObjectsInterfaceToolbarItemsList::Update()
{
    const QSTATUS status = CObjectsInterfaceToolbarBase::Update();
    if (m_lists.empty())
        return status;
    const int32_t current = CurrentObject();
    if (m_nShownObject == -1)
        m_nShownObject = current;
    if (m_nShownObject != current) {
        // While the bar moves and the old object has a list, that list stays on show. The switch
        // to the current object waits until the move is over.
        const bool moving = m_hPositionMove != 0 && GetList(m_nShownObject);
        if (!moving) {
            m_nShownObject = current;
            ClearHintHighlight();
        }
    }
    CToolbarList* list = GetList(current);
    // A finished list waits for a running fade to end before the script goes on. Without a motion
    // host there is no fade to wait for.
    IMotionEffects* motion = GetObjectHosts(m_pContext).motion;
    const bool fading = motion && motion->IsFading();
    if (list && list->m_nState == LIST_COMPLETE && !fading) {
        CObjectsBase* scene = SceneObject(current);
        if (scene && Pointer())
            Pointer()->QueueScriptEvent(scene, (int32_t)list->m_nResumeFunction, QS_HANDLED);
        // The new state keeps the script function from being queued again on the next update.
        list->m_nState = LIST_RESUMED;
    }
    return status;
}

QSTATUS CObjectsInterfaceToolbarItemsList::OnClick(float x, float y, int flag)
{
    SPickRecord pick = PICK_NONE;
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    if (QFailed(HitTestPickedElement(x, y, &pick)))
        return QS_OK;
    const bool previous = pick.nElement == m_nPreviousButton, next = pick.nElement == m_nNextButton;
    if (!previous && !next)
        return CObjectsInterfaceToolbarBase::OnClick(x, y, flag);
    // The page turns in the list that is on show, which during a move may still belong to the
    // previous scene object.
    if (CToolbarList* list = GetList(ShownObject()))
        list->TurnPage(previous ? -1 : 1);
    if (CPointerServices* pointer = Pointer())
        pointer->PlayDefaultClick();
    return QS_OK;
}

QSTATUS CObjectsInterfaceToolbarItemsList::CheatStep(bool next)
{
    const QSTATUS status = CObjectsInterfaceToolbarBase::CheatStep(next);
    m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
    const int32_t current = CurrentObject();
    // The list is completed only if the bar already shows the current object; otherwise the step
    // just ends the check mark animation.
    CToolbarList* list = m_nShownObject == current ? GetList(current) : nullptr;
    if (list) {
        for (SToolbarListEntry& e : list->m_entries) {
            e.nState = ENTRY_FOUND;
            e.nToFind = 0;
            e.members.clear();
        }
        list->m_nRemaining = 0;
        // The script is not resumed here: the next Update sees the complete state and queues the
        // function as it does after a normal finish.
        list->m_nState = LIST_COMPLETE;
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// Script parameters

QSTATUS CObjectsInterfaceToolbarItemsList::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceToolbarBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    const char* value = CallText(call, 1);
    // Unlike the inventory bar, this one reports an unknown key and fails.
    if (std::strcmp(key, "toolbar_check_mark") != 0) {
        BuiltinReport2(this, call, "unrecognize command or parameters \"%s\" : %s", key, value);
        return QS_FAIL;
    }
    // The toolbar base has checked the value names an element.
    m_nCheckMark = FindElementIndex(value);
    return QS_HANDLED;
}

QSTATUS CObjectsInterfaceToolbarItemsList::GetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceToolbarBase::GetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    if (std::strcmp(key, "is_empty") == 0)
        return IsListEmpty() ? QS_HANDLED : QS_NOTHANDLED;
    if (std::strcmp(key, "is_prev_next") == 0) {
        const CToolbarList* list = GetList(CurrentObject());
        // Paging is possible from two pages on; a missing list or a single page answers false.
        return list && list->m_pages.size() >= 2 ? QS_HANDLED : QS_NOTHANDLED;
    }
    BuiltinReport(this, call, u"unrecognize parameters %S", key);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Profile record

bool CObjectsInterfaceToolbarItemsList::SyncLists(CChunkSync& s)
{
    // Loading works on locals and moves them into the members at the end, so a record that fails a
    // check leaves the bar unchanged. Saving runs through the same calls, which keeps the field
    // order the same both ways.
    int32_t checkMark = m_nCheckMark;
    int32_t* const members[] = {&checkMark};
    if (!SyncElements(s, members, 1))
        return false;
    const int32_t objects = Services()->GetObjectCount();
    const uint32_t objectCount = objects > 0 ? (uint32_t)objects : 0;
    int32_t animatingObject = m_nAnimatingObject, animatingElement = m_nAnimatingElement;
    int32_t animatingPosition = m_nAnimatingPosition, shown = m_nShownObject;
    uint32_t count = (uint32_t)m_lists.size();
    // The animating position is read unchecked here, because the list that bounds it has not been
    // read yet.
    if (!s.Index(animatingObject, objectCount) || !s.I32(animatingElement) || !s.I32(animatingPosition) ||
        !s.Index(shown, objectCount) || !s.U32(count) || !s.Check(count <= objectCount))
        return false;
    std::vector<std::unique_ptr<CToolbarList>> lists;
    // All scene objects get a slot, even if fewer were stored: 2 lists in a scene of 4 objects
    // give 4 slots. EnsureLists sizes only an empty table and would not add the missing ones.
    if (s.IsLoading())
        lists.resize(count ? objectCount : 0);
    for (uint32_t i = 0; i < count; i++) {
        CToolbarList* list = s.IsSaving() ? m_lists[i].get() : nullptr;
        uint8_t present = list ? 1 : 0;
        if (!s.U8(present) || !s.Check(present <= 1))
            return false;
        if (!present)
            continue;
        if (s.IsLoading()) {
            lists[i].reset(new (std::nothrow) CToolbarList());
            if (!(list = lists[i].get()))
                return s.FailOutOfMemory();
        }
        // Entries name elements of scene object i, so that object's element count is the bound for
        // its list, not this bar's own.
        const int32_t elements = Services()->GetObjectElementCount((int32_t)i);
        // The stored owner must match the slot, because OnEntryFound reaches the scene object
        // through m_nOwner.
        if (!list->Sync(s, elements > 0 ? (uint32_t)elements : 0) || !s.Check(list->m_nOwner == i))
            return false;
    }
    // An animation names a position of the animating object's list.
    const CToolbarList* animating = animatingObject >= 0 && (size_t)animatingObject < lists.size()
                                        ? lists[(size_t)animatingObject].get()
                                        : nullptr;
    // When saving, the local table is empty and there is nothing to check or take over. When
    // loading, the position must lie within the animating list's order before anything is
    // assigned.
    if (s.IsLoading()) {
        if (animatingObject >= 0 &&
            !s.Check(animating && animatingPosition >= 0 && (size_t)animatingPosition < animating->m_order.size()))
            return false;
        m_lists = std::move(lists);
        m_nCheckMark = checkMark;
        m_nAnimatingObject = animatingObject;
        m_nAnimatingElement = animatingElement;
        m_nAnimatingPosition = animatingObject >= 0 ? animatingPosition : -1;
        m_nShownObject = shown;
    }
    return s.Ok();
}

QSTATUS CObjectsInterfaceToolbarItemsList::LoadFromProfile(CChunk* chunk)
{
    QSTATUS status = CObjectsInterfaceToolbarBase::LoadFromProfile(chunk);
    if (QFailed(status))
        return status;
    CChunkSync s(chunk, false);
    // The result is not tested here, since s.Status reports the same failure and also records it
    // in m_nLastError.
    SyncLists(s);
    status = s.Status(&m_pContext->m_nLastError);
    if (QFailed(status))
        return status;
    // The highlight is not part of the profile, so the bar's own state and the strength in each
    // entry start again from nothing.
    m_highlight = SListHighlight();
    for (std::unique_ptr<CToolbarList>& list : m_lists)
        if (list)
            for (SToolbarListEntry& e : list->m_entries)
                e.fHighlight = 0.0f;
    if (CToolbarList* shown = GetList(ShownObject())) {
        // The layout may change the current page, so the page read from the profile is remembered
        // and put back. It is dropped if the new layout has too few pages: page index 3 is not
        // restored when only 3 pages, 0 to 2, remain.
        const uint32_t page = shown->m_nCurrentPage;
        if (QSucceeded(LayoutList(shown)) && page < shown->m_pages.size())
            shown->m_nCurrentPage = page;
    }
    return QS_OK;
}

QSTATUS CObjectsInterfaceToolbarItemsList::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsInterfaceToolbarBase::SaveExtraToProfile(document, chunk)))
        return QS_FAIL;
    // A running check mark is settled before it is saved.
    if (m_nAnimatingObject != -1 && m_nAnimatingPosition >= 0)
        FadeOutEntry(GetList(m_nAnimatingObject), (uint32_t)m_nAnimatingPosition);
    // With the check mark settled the animation indices are -1, so a profile saved in the middle
    // of an animation loads with none running.
    CChunkSync s(chunk, true);
    return SyncLists(s) ? QS_OK : QS_FAIL;
}
