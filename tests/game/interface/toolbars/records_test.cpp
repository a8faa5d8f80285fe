// The profile records of the items list, the inventory, the hint and the monitor: each round
// trip gives back the same record, and a record that does not fit the scene it is read into (more
// objects, elements it lacks) fails the load and leaves the object as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/game/interface/toolbars/ToolbarFixtures.h"

// Fills toolbar objects with state, saves each to a chunk and loads the chunk into a second
// object, then compares the two by bytes or by fields. The counts in w.services describe the
// scene; keeping them equal for save and load makes the round trip succeed, and changing them
// between the two makes the load fail. HoldsNoRecord then decides whether the refused object is
// still as it was made. The remaining tests leave the chunks aside and drive the objects through
// their update and parameter calls. An object is given up with Release() before its unique_ptr
// goes out of scope.
TEST(ToolbarRecords, EachObjectReadsBackWhatItSaved)
{
    for (int32_t kind : kToolbarKinds) {
        SCOPED_TRACE(kind);
        ObjectWorld w;
        w.services.objectCount = 3;
        w.services.objectElements = 14;
        std::unique_ptr<CObjectsBase> o = MakeToolbarObject(w, kind);
        ASSERT_NE(o, nullptr);
        FillToolbarState(o.get());
        const std::vector<uint8_t> saved = SaveObjectChunk(o.get());
        // Ruled out first, because two empty saves would compare equal below and prove nothing.
        ASSERT_FALSE(saved.empty());
        std::unique_ptr<CObjectsBase> back = MakeToolbarObject(w, kind);
        ASSERT_EQ(LoadObjectChunk(back.get(), saved), QS_OK);
        // Comparing the second save with the first covers the whole record without naming its
        // fields. A field that is never written would go unnoticed here, so the next test looks at
        // single values.
        EXPECT_EQ(SaveObjectChunk(back.get()), saved);
        o->Release();
        back->Release();
    }
}

TEST(ToolbarRecords, TheStateReadBackIsTheStateSaved)
{
    ObjectWorld w;
    w.services.objectCount = 3;
    w.services.objectElements = 14;
    std::unique_ptr<CObjectsBase> list = MakeToolbarObject(w, OBJECT_KIND_ITEMS_LIST);
    FillToolbarState(list.get());
    std::unique_ptr<CObjectsBase> back = MakeToolbarObject(w, OBJECT_KIND_ITEMS_LIST);
    ASSERT_EQ(LoadObjectChunk(back.get(), SaveObjectChunk(list.get())), QS_OK);
    auto* l = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(back.get());
    // Lists are held per calling object: the filled state belongs to object 1, so object 0 must
    // still answer null after the load.
    const CToolbarList* read = l->GetList(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(l->GetList(0), nullptr);
    // Negatives are kept apart from the entries to find. Six entries with entry 0 already found
    // leave the five of m_nRemaining below, so these numbers have to change together.
    EXPECT_EQ(read->m_entries.size(), 6u);
    EXPECT_EQ(read->m_negatives.size(), 1u);
    EXPECT_EQ(read->m_entries[2].nToFind, 3u);
    EXPECT_EQ(read->m_entries[0].nState, ENTRY_FOUND);
    EXPECT_EQ(read->m_nRemaining, 5u);
    EXPECT_EQ(read->m_command.nMagic, 77u);
    // The check mark that ran at the save was settled first.
    EXPECT_EQ(l->m_nAnimatingObject, -1);
    // Settling ends the animation only: the object index goes back to -1, while the element used
    // as the check mark stays.
    EXPECT_EQ(l->m_nCheckMark, 3);

    std::unique_ptr<CObjectsBase> monitor = MakeToolbarObject(w, OBJECT_KIND_MONITOR);
    FillToolbarState(monitor.get());
    std::unique_ptr<CObjectsBase> monitorBack = MakeToolbarObject(w, OBJECT_KIND_MONITOR);
    ASSERT_EQ(LoadObjectChunk(monitorBack.get(), SaveObjectChunk(monitor.get())), QS_OK);
    const SMonitorRecord* record = dynamic_cast<CObjectsInterfaceMonitor*>(monitorBack.get())->GetRecord(1);
    ASSERT_NE(record, nullptr);
    // Wrapped in std::u16string so that the characters are compared; a bare char16_t array against
    // a literal would compare addresses.
    EXPECT_EQ(std::u16string(record->szText), u"2/6");
    EXPECT_STREQ(record->pszCallback, "OnLimit");

    std::unique_ptr<CObjectsBase> inventory = MakeToolbarObject(w, OBJECT_KIND_INVENTORY);
    FillToolbarState(inventory.get());
    std::unique_ptr<CObjectsBase> inventoryBack = MakeToolbarObject(w, OBJECT_KIND_INVENTORY);
    ASSERT_EQ(LoadObjectChunk(inventoryBack.get(), SaveObjectChunk(inventory.get())), QS_OK);
    // A reference into inventoryBack, so it may be used only until that object is released at the
    // end of the test.
    const CInventorySlots& slots = dynamic_cast<CObjectsInterfaceToolbarInventory*>(inventoryBack.get())->m_slots;
    EXPECT_EQ(slots.m_slots[0].nElement, 4);
    EXPECT_EQ(slots.m_slots[0].nCount, 3u);
    EXPECT_EQ(slots.m_slots[1].nElement, 6);
    // No layout is asked for in this test, so the width has to be there as a result of the load
    // alone.
    EXPECT_FLOAT_EQ(slots.m_fSlotWidth, 100.0f);

    std::unique_ptr<CObjectsBase> hint = MakeToolbarObject(w, OBJECT_KIND_HINT);
    FillToolbarState(hint.get());
    std::unique_ptr<CObjectsBase> hintBack = MakeToolbarObject(w, OBJECT_KIND_HINT);
    ASSERT_EQ(LoadObjectChunk(hintBack.get(), SaveObjectChunk(hint.get())), QS_OK);
    auto* h = dynamic_cast<CObjectsInterfaceHint*>(hintBack.get());
    EXPECT_STREQ(h->m_pszTestFunction, "MayHint");
    EXPECT_EQ(h->m_nTargetElement, 5);
    // The marker is saved in the middle of its cycle, which shows that a running fade survives the
    // round trip and does not fall back to idle.
    EXPECT_EQ(h->m_marker.m_nState, HINT_FADING_IN);
    for (CObjectsBase* o : {list.get(), back.get(), monitor.get(), monitorBack.get(), inventory.get(),
                            inventoryBack.get(), hint.get(), hintBack.get()})
        o->Release();
}

namespace {

// Whether an object still holds nothing of a record (after a refused load).
bool HoldsNoRecord(CObjectsBase* o)
{
    // Each branch looks for the values of a new object: empty containers, -1 for an index and null
    // for a name. A record that was read halfway before the refusal would leave one of them
    // changed.
    if (auto* list = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(o))
        return list->m_lists.empty() && list->m_nCheckMark == -1;
    if (auto* inventory = dynamic_cast<CObjectsInterfaceToolbarInventory*>(o))
        return inventory->m_slots.IsEmpty();
    if (auto* hint = dynamic_cast<CObjectsInterfaceHint*>(o))
        return hint->m_nTargetObject == -1 && !hint->m_pszTestFunction;
    if (auto* monitor = dynamic_cast<CObjectsInterfaceMonitor*>(o))
        return monitor->m_records.empty() && monitor->m_nMonitorItem == -1;
    // A null pointer or another class fails all the casts and counts as holding a record, so the
    // calling test fails instead of passing by accident.
    return false;
}

}  // namespace

TEST(ToolbarRecords, ARecordThatDoesNotFitTheSceneIsRefused)
{
    // Each row breaks one bound. FillToolbarState marks element 3, fills slots with elements 4 and
    // 6, and aims the hint at element 5. So 3 own elements (0 to 2) lack the check mark, 5 lack
    // slot element 6, and a scene with 4 elements per object lacks the hint's target.
    const struct {
        const char* what;
        int32_t kind;
        int32_t savedObjects, savedElements;      // the scene at the save
        int32_t loadedObjects, loadedElements;    // the scene at the load
        uint32_t ownElements;                     // the loading object's own elements
        std::function<void(CObjectsBase*)> change;
    } rows[] = {
        {"list count above the scene's objects", OBJECT_KIND_ITEMS_LIST, 5, 14, 3, 14, 14, nullptr},
        {"list entry of an element the caller lacks", OBJECT_KIND_ITEMS_LIST, 3, 20, 3, 12, 14,
         [](CObjectsBase* o) {
             // Element 15 exists among the 20 elements of the saving scene (0 to 19) but not among
             // the 12 of the loading one (0 to 11).
             dynamic_cast<CObjectsInterfaceToolbarItemsList*>(o)->GetList(1)->AddEntry(15, 0, {}, false);
         }},
        {"check mark the object lacks", OBJECT_KIND_ITEMS_LIST, 3, 14, 3, 14, 3, nullptr},
        {"inventory slot of an element that does not exist", OBJECT_KIND_INVENTORY, 3, 14, 3, 14, 5, nullptr},
        {"monitor records above the scene's objects", OBJECT_KIND_MONITOR, 5, 14, 2, 14, 14, nullptr},
        {"monitor item the object lacks", OBJECT_KIND_MONITOR, 3, 14, 3, 14, 4, nullptr},
        {"hint target object outside the scene", OBJECT_KIND_HINT, 5, 14, 1, 14, 14, nullptr},
        {"hint target element its object lacks", OBJECT_KIND_HINT, 3, 14, 3, 4, 14, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ObjectWorld w;
        w.services.objectCount = r.savedObjects;
        w.services.objectElements = r.savedElements;
        std::unique_ptr<CObjectsBase> o = MakeToolbarObject(w, r.kind);
        ASSERT_NE(o, nullptr);
        FillToolbarState(o.get());
        // Rows with nullptr hold an empty std::function, and calling that would throw.
        if (r.change)
            r.change(o.get());
        const std::vector<uint8_t> saved = SaveObjectChunk(o.get());
        ASSERT_FALSE(saved.empty());
        // The scene may change only after the save, since the chunk has to be valid for the scene
        // it was written in. The second object is then made in the changed scene.
        w.services.objectCount = r.loadedObjects;
        w.services.objectElements = r.loadedElements;
        std::unique_ptr<CObjectsBase> back = MakeToolbarObject(w, r.kind, r.ownElements);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(QFailed(LoadObjectChunk(back.get(), saved)));
        // Failing is not enough: the record has to be checked before it is taken over, or the
        // object would keep part of it.
        EXPECT_TRUE(HoldsNoRecord(back.get()));
        o->Release();
        back->Release();
    }
}

TEST(ToolbarRecords, AMonitorUpdateForACallerWithoutRecordChangesNothing)
{
    ObjectWorld w;
    w.services.objectCount = 3;
    std::unique_ptr<CObjectsBase> o = MakeToolbarObject(w, OBJECT_KIND_MONITOR);
    auto* monitor = dynamic_cast<CObjectsInterfaceMonitor*>(o.get());
    // An update does not create a record; only setting a parameter does, as the call for object 1
    // below shows. Object 2 therefore still fails afterwards.
    EXPECT_EQ(monitor->OnMonitorUpdate(1, "add_score", 3.0f), QS_FAIL);
    EXPECT_TRUE(monitor->m_records.empty());
    EXPECT_EQ(monitor->SetMonitorParameters(nullptr, 1, "callback_events", "F"), QS_OK);
    EXPECT_EQ(monitor->OnMonitorUpdate(2, "add_score", 3.0f), QS_FAIL);
    EXPECT_EQ(monitor->GetRecord(2), nullptr);
    // The scene has three objects, 0 to 2, so caller 9 is refused even for a valid key and value.
    EXPECT_EQ(monitor->SetMonitorParameters(nullptr, 9, "monitor_type", "score"), QS_FAIL);
    o->Release();
}

namespace {

// Builds a script call by hand with the key as its only argument, passed as a pointer in an
// integer slot. The other slots are zero, and args and key only have to live until the call
// returns.
QSTATUS Ask(CObjectsBase* o, const char* key)
{
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)key};
    ScriptCallRecord call{};
    call.pArgs = args;
    call.nArgCount = 1;
    return o->GetObjectParameters(&call);
}

}  // namespace

// The status is the answer: QS_HANDLED means yes, QS_NOTHANDLED means no, and QS_FAIL means that
// the object does not know the key.
TEST(ToolbarParameters, KeysOfEachObjectAnswerByItsState)
{
    ObjectWorld w;
    w.services.objectCount = 3;
    w.services.objectElements = 14;
    std::unique_ptr<CObjectsBase> inventory = MakeToolbarObject(w, OBJECT_KIND_INVENTORY);
    std::unique_ptr<CObjectsBase> list = MakeToolbarObject(w, OBJECT_KIND_ITEMS_LIST);
    std::unique_ptr<CObjectsBase> hint = MakeToolbarObject(w, OBJECT_KIND_HINT);
    std::unique_ptr<CObjectsBase> monitor = MakeToolbarObject(w, OBJECT_KIND_MONITOR);
    // The inventory is empty only while every slot is free.
    EXPECT_EQ(Ask(inventory.get(), "is_empty"), QS_HANDLED);
    EXPECT_EQ(Ask(inventory.get(), "is_prev_next"), QS_NOTHANDLED);
    FillToolbarState(inventory.get());
    EXPECT_EQ(Ask(inventory.get(), "is_empty"), QS_NOTHANDLED);
    EXPECT_EQ(Ask(inventory.get(), "other"), QS_FAIL);
    // No current object: the list is empty and has no pages to turn.
    EXPECT_EQ(Ask(list.get(), "is_empty"), QS_HANDLED);
    EXPECT_EQ(Ask(list.get(), "is_prev_next"), QS_NOTHANDLED);
    EXPECT_EQ(Ask(list.get(), "other"), QS_FAIL);
    // The value "nothing" names no element, so keys that look up an element fail on it, while
    // hint_click_test takes any text. Unknown keys differ by class: the list and the hint refuse
    // them, the inventory and the monitor report them as handled.
    const struct {
        CObjectsBase* o;
        const char* key;
        const char* value;
        QSTATUS answer;
    } sets[] = {
        {list.get(), "toolbar_check_mark", "e3", QS_HANDLED},
        {list.get(), "toolbar_check_mark", "nothing", QS_FAIL},
        {list.get(), "toolbar_other", "e3", QS_FAIL},
        {inventory.get(), "inventory_other", "e3", QS_HANDLED},
        {hint.get(), "hint_click", "e1", QS_HANDLED},
        {hint.get(), "hint_effect", "nothing", QS_FAIL},
        {hint.get(), "hint_click_test", "anything", QS_HANDLED},
        {hint.get(), "hint_other", "e1", QS_FAIL},
        {monitor.get(), "monitor_item_name", "e4", QS_HANDLED},
        {monitor.get(), "monitor_item_name", "nothing", QS_FAIL},
        {monitor.get(), "monitor_other", "nothing", QS_HANDLED},
    };
    for (const auto& s : sets)
        EXPECT_EQ(SetParameter(s.o, s.key, s.value), s.answer) << s.key << " " << s.value;
    auto* m = dynamic_cast<CObjectsInterfaceMonitor*>(monitor.get());
    EXPECT_EQ(m->SetMonitorParameters(nullptr, 1, "monitor_type", "score_count"), QS_OK);
    // An unknown type name fails and must leave the type set before in place, which the next line
    // reads back.
    EXPECT_EQ(m->SetMonitorParameters(nullptr, 1, "monitor_type", "lap_count"), QS_FAIL);
    EXPECT_EQ(m->GetRecord(1)->nType, (uint32_t)MONITOR_SCORE_COUNT);
    for (CObjectsBase* o : {inventory.get(), list.get(), hint.get(), monitor.get()})
        o->Release();
}
