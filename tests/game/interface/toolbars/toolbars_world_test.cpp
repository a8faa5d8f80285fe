// The toolbars of the sample scene in the real world on the memory renderer: the items-to-find
// list strikes the items clicked and resumes the scene's script once all are found, the monitor
// counts them, the hint points at an item still to find (or shows its popup when none is left),
// and the found key goes to the inventory and opens the lock it is dragged onto.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceHint.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMonitor.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarInventory.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "tests/game/interface/frames/InterfaceGame.h"

namespace {

// Each test starts a ToolbarGame of its own, which runs the sample scene frame by frame and keeps
// pointers to its four toolbar objects. Input goes in as clicks or mouse messages at the place
// read from an element's world matrix; frames are then run so that the effects settle, and the
// toolbars, the scene's script values or the recorded draws are compared. StartToolbars has to
// succeed before any other helper is used, since they work through the pointers it fills in.
struct ToolbarGame : InterfaceGame {
    // The game owns these objects; the pointers are null until StartToolbars, and SceneList and
    // MonitorText follow them without a test.
    CObjectsInterfaceToolbarItemsList* list = nullptr;
    CObjectsInterfaceToolbarInventory* inventory = nullptr;
    CObjectsInterfaceHint* hint = nullptr;
    CObjectsInterfaceMonitor* monitor = nullptr;

    // A fatal assertion only leaves the function it stands in, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void StartToolbars()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(Frames(40));   // the transition ends
        // dynamic_cast gives null both for a missing object and for one of another class, so the
        // single assertion below covers both.
        list = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(Object(kSampleItemsListObject));
        inventory = dynamic_cast<CObjectsInterfaceToolbarInventory*>(Object(kSampleInventoryObject));
        hint = dynamic_cast<CObjectsInterfaceHint*>(Object(kSampleHintObject));
        monitor = dynamic_cast<CObjectsInterfaceMonitor*>(Object(kSampleMonitorObject));
        ASSERT_TRUE(list && inventory && hint && monitor);
        ASSERT_EQ(objects->m_nHintObject, (int32_t)kSampleHintObject);
    }
    // The toolbar looks its list up by the number of the scene object it belongs to; FoundEntries
    // uses the result unchecked.
    const CToolbarList* SceneList() const { return list->GetList((int32_t)kSampleSceneObject); }
    std::u16string MonitorText() const
    {
        const SMonitorRecord* r = monitor->GetRecord((int32_t)kSampleSceneObject);
        // A missing record becomes a text no counter can have, so the comparison fails readably
        // instead of reading through null.
        return r ? r->szText : u"(none)";
    }
    const SElementInfo* Item(const char* name) const
    {
        return scene->GetElement((uint32_t)scene->FindElementIndex(name));
    }
    void ClickItem(const char* name)
    {
        const SElementInfo* e = Item(name);
        ASSERT_NE(e, nullptr) << name;
        // Entries 12 and 13 of the world matrix hold the translation, so the click lands on the
        // element's current position.
        ASSERT_NO_FATAL_FAILURE(Click(e->m_mWorldView.m[12], e->m_mWorldView.m[13]));
        ASSERT_NO_FATAL_FAILURE(Frames(30));
    }
    uint32_t ScriptValue(const char* name)
    {
        // Stays 0 if the script lacks the value; EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        uint32_t n = 0;
        EXPECT_EQ(QS_OK, scene->m_pScript->GetLong(name, &n, false));
        return n;
    }
    uint32_t FoundEntries() const
    {
        uint32_t n = 0;
        for (const SToolbarListEntry& e : SceneList()->m_entries)
            n += e.nState == ENTRY_FOUND;
        // The comparison adds 1 for a found entry and 0 for another.
        return n;
    }
};

// The monitor's text for n found items, such as u"3/6" for 3. Copying char by char into UTF-16
// works because digits and the slash are ASCII.
std::u16string OutOfSix(size_t n)
{
    const std::string text = std::to_string(n) + "/6";
    return std::u16string(text.begin(), text.end());
}

// The names come from the sample data's own table and in its order, which lets a test click the
// first few and know which ones remain.
std::vector<std::string> ItemsToFind()
{
    std::vector<std::string> items;
    for (const SampleSceneElement& e : SampleSceneElements())
        if (IsSampleItemToFind(e))
            items.push_back(e.name);
    return items;
}

}  // namespace

TEST(ToolbarsWorld, TheListStrikesFoundItemsAndResumesTheSceneWhenAllAreFound)
{
    ToolbarGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartToolbars());
    const CToolbarList* l = g.SceneList();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_entries.size(), 6u);
    // All six entries fit on one page, so none needs paging to be struck.
    ASSERT_EQ(l->m_pages.size(), 1u);
    EXPECT_EQ(l->m_pages[0].nCount, 6u);
    EXPECT_EQ(g.list->ShownObject(), (int32_t)kSampleSceneObject);
    EXPECT_EQ(g.MonitorText(), u"0/6");
    // Checked before the clicks, so that the 1 at the end can only come from the script having
    // been resumed.
    EXPECT_EQ(g.ScriptValue("g_nListDone"), 0u);
    const std::vector<std::string> items = ItemsToFind();
    for (size_t i = 0; i < items.size(); i++) {
        SCOPED_TRACE(items[i]);
        ASSERT_NO_FATAL_FAILURE(g.ClickItem(items[i].c_str()));
        // Checked after each click, not just at the end: with i = 2, three entries are struck and
        // the monitor reads "3/6".
        EXPECT_EQ(g.FoundEntries(), i + 1);
        EXPECT_EQ(g.MonitorText(), OutOfSix(i + 1));
    }
    EXPECT_EQ(g.SceneList()->m_nRemaining, 0u);
    // The list needs some more frames after the last item before it has resumed the script.
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_EQ(g.SceneList()->m_nState, LIST_RESUMED);
    EXPECT_EQ(g.ScriptValue("g_nListDone"), 1u);
    EXPECT_FALSE(g.Item("banner")->m_nFlags & ELEMENT_HIDDEN);
}

TEST(ToolbarsWorld, TheHintPointsAtAnItemStillToFindAndShowsItsPopupWhenNoneIsLeft)
{
    ToolbarGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartToolbars());
    const std::vector<std::string> items = ItemsToFind();
    // Four of the six items are found first, which leaves items[4] and items[5] as the only valid
    // targets.
    for (size_t i = 0; i < 4; i++)
        ASSERT_NO_FATAL_FAILURE(g.ClickItem(items[i].c_str()));
    ASSERT_NO_FATAL_FAILURE(g.Click(kSampleHintButtonX, kSampleHintButtonY));
    ASSERT_EQ(g.hint->m_nTargetObject, (int32_t)kSampleSceneObject);
    const int32_t target = g.hint->m_nTargetElement;
    const SElementInfo* item = g.scene->GetElement((uint32_t)target);
    ASSERT_NE(item, nullptr);
    // Either item may be chosen. Comparing with a std::string compares the characters, not the
    // pointers.
    EXPECT_TRUE(item->m_pszName == items[4] || item->m_pszName == items[5]) << item->m_pszName;
    EXPECT_NE(g.hint->m_marker.m_nState, (uint32_t)HINT_IDLE);
    // The list dims the others for the hinted entry.
    EXPECT_EQ(g.list->m_highlight.nObject, (int32_t)kSampleSceneObject);
    EXPECT_EQ(g.list->m_highlight.nElement, target);
    // The marker is drawn where the item is.
    ASSERT_NO_FATAL_FAILURE(g.Frames(20));
    const SElementInfo* marker = g.hint->GetElement((uint32_t)g.hint->FindElementIndex("marker"));
    EXPECT_NEAR(marker->m_mWorldView.m[12], item->m_mWorldView.m[12], 1.0f);
    EXPECT_NEAR(marker->m_mWorldView.m[13], item->m_mWorldView.m[13], 1.0f);
    // A matching position does not prove that the marker is visible, so the recorded draws are
    // searched for it too.
    EXPECT_TRUE(InterfaceGame::Drawn(g.FrameDraws(), g.hint, g.hint->FindElementIndex("marker")));
    // The marker fades out after its time.
    ASSERT_NO_FATAL_FAILURE(g.Frames(160));
    EXPECT_EQ(g.hint->m_marker.m_nState, (uint32_t)HINT_IDLE);
    EXPECT_FALSE(InterfaceGame::Drawn(g.FrameDraws(), g.hint, g.hint->FindElementIndex("marker")));

    // Nothing left to hint at: the hint's popup text.
    for (size_t i = 4; i < items.size(); i++)
        ASSERT_NO_FATAL_FAILURE(g.ClickItem(items[i].c_str()));
    ASSERT_TRUE(CObjectsInterfaceHint::Candidates(g.scene).empty());
    // The popup must still be absent here, or the check after the click would pass without the
    // click doing anything.
    ASSERT_FALSE(g.f.world->m_pPopupManager->IsPopupTextShown());
    ASSERT_NO_FATAL_FAILURE(g.Click(kSampleHintButtonX, kSampleHintButtonY));
    EXPECT_TRUE(g.f.world->m_pPopupManager->IsPopupTextShown());
}

// The script's test function answers each click: false refuses the hint (no item pointed at),
// unless the developer mode is on.
TEST(ToolbarsWorld, TheHintsTestFunctionRefusesAHintUnlessInDeveloperMode)
{
    struct Case {
        uint32_t allowed;
        uint8_t developer;
        bool hinted;
    };
    // Allowed gives a hint, refused gives none, and refused in developer mode gives one again.
    const Case cases[] = {{1, 0, true}, {0, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allowed " << c.allowed << " developer " << (int)c.developer);
        // A new game for each case, so that a target or a running marker from the case before
        // cannot pass for this one's result.
        ToolbarGame g;
        ASSERT_NO_FATAL_FAILURE(g.StartToolbars());
        // Sets the variable in the hint's own script, not in the scene's, before the click.
        ASSERT_EQ(QS_OK, g.hint->m_pScript->SetLong("g_bHintAllowed", c.allowed, true));
        g.hint->Shared()->m_bDeveloperMode = c.developer;
        ASSERT_NO_FATAL_FAILURE(g.Click(kSampleHintButtonX, kSampleHintButtonY));
        // Both sides are booleans, so a refused case also demands that the scene is not the
        // target.
        EXPECT_EQ(c.hinted, g.hint->m_nTargetObject == (int32_t)kSampleSceneObject);
        EXPECT_EQ(c.hinted, g.hint->m_marker.m_nState != (uint32_t)HINT_IDLE);
    }
}

TEST(ToolbarsWorld, TheFoundKeyGoesToTheInventoryAndOpensTheLock)
{
    ToolbarGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartToolbars());
    EXPECT_TRUE(g.inventory->m_slots.IsEmpty());
    ASSERT_NO_FATAL_FAILURE(g.ClickItem("key"));
    // The index of the inventory's own "key" element; the one clicked above is an element of the
    // scene.
    const int32_t key = g.inventory->FindElementIndex("key");
    // Find gives the slot's position, so 0 means the key took the first slot.
    ASSERT_EQ(g.inventory->m_slots.Find(key), 0);
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));   // it fades in
    const SElementInfo* held = g.inventory->GetElement((uint32_t)key);
    // Copied as numbers, because the element moves with the pointer during the drag while the path
    // is measured from where it began.
    const float fromX = held->m_mWorldView.m[12], fromY = held->m_mWorldView.m[13];
    const SInventorySlot& slot = g.inventory->m_slots.m_slots[0];
    EXPECT_NEAR(fromX, slot.position.x, 1.0f);
    EXPECT_NEAR(fromY, slot.position.y, 1.0f);
    // Dragged onto the lock, the key opens it and leaves the bar.
    const SElementInfo* lock = g.Item(kSampleLockItem);
    const float toX = lock->m_mWorldView.m[12], toY = lock->m_mWorldView.m[13];
    // The pointer is moved over the key before the button goes down, so the press finds it there.
    g.Send(WORLDMSG_MOUSEMOVE, fromX, fromY);
    g.Send(WORLDMSG_LBUTTONDOWN, fromX, fromY);
    for (int i = 1; i <= 8; i++) {
        // Goes from the slot to the lock in eighths: i = 4 is halfway and i = 8 is exactly on the
        // lock. One frame runs after each move.
        g.Send(WORLDMSG_MOUSEMOVE, fromX + (toX - fromX) * (float)i / 8, fromY + (toY - fromY) * (float)i / 8);
        ASSERT_NO_FATAL_FAILURE(g.Frames(1));
    }
    // While it is carried, a half-transparent copy stays in its slot: the key is drawn twice.
    size_t keyDraws = 0;
    // A draw's range is the element's index, so this counts the draws of the key alone among those
    // of the inventory.
    for (const MemDrawCall& d : InterfaceGame::DrawsOf(g.FrameDraws(), g.inventory))
        keyDraws += d.range == (uint32_t)key;
    EXPECT_EQ(keyDraws, 2u);
    g.Send(WORLDMSG_LBUTTONUP, toX, toY);
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_EQ(g.ScriptValue("g_nLockOpened"), 1u);
    EXPECT_TRUE(g.inventory->m_slots.IsEmpty());
    // The lock is marked as used up in the scene, the counterpart of the key leaving its slot.
    EXPECT_TRUE(g.Item(kSampleLockItem)->m_nFlags & ELEMENT_CONSUMED);
}

TEST(ToolbarsWorld, ALongItemNameIsCutInItsCaption)
{
    ToolbarGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartToolbars());
    const CToolbarList* l = g.SceneList();
    ASSERT_NE(l, nullptr);
    SElementInfo* item = g.scene->GetElement(l->m_entries[0].nElement);
    char* name = item->m_pszName;
    std::string longName(4000, 'n');
    // The element borrows the local string's buffer for one call. Its own pointer is put back
    // before the checks, so it never keeps a buffer that ends with this test.
    item->m_pszName = &longName[0];
    const std::u16string caption = g.list->Caption(*l, l->m_entries[0]);
    item->m_pszName = name;
    // The cut keeps exactly LIST_CAPTION_MAX characters, and the next check shows that they are
    // the name's own with nothing put in to mark the cut.
    EXPECT_EQ(caption.size(), (size_t)LIST_CAPTION_MAX);
    EXPECT_EQ(caption, std::u16string(LIST_CAPTION_MAX, u'n'));
}
