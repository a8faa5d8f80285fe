/*
 * Drives the drag-and-drop manager through its rules: adding and removing them, dropping items on
 * places or beside them, the bounce back after a refused drop, and saving and loading. DropFixture
 * connects the manager of a ProfileWorld to test objects that stand in for the scene, the
 * inventory and another object. A test adds a rule, calls Drop, which marks what lies under the
 * item and calls DropItem, and lets Frames run the bounce. The results are read from the flags,
 * offsets and counts on the test elements and from a trace string that lists the calls made on the
 * objects in order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QualtroUtils/EaseCurves.h"
#include "tests/game/objects/DropTestObjects.h"
#include "tests/game/support/ProfileWorld.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Positions in the list built by the DropFixture constructor, so the order there and here must
// stay the same.
enum { kScene = 0, kInventory = 1, kOther = 2 };
// Element positions within the scene only; the inventory and the other object have a single
// element, 0.
enum { kKey = 0, kDoor = 1, kChest = 2, kLamp = 3 };

// The members are destroyed in reverse order, drops before w. The destructor therefore takes the
// objects away from the manager first, or w would be torn down with a pointer to objects already
// gone.
struct DropFixture {
    ProfileWorld w{FreshAppData()};
    CTestDropObjects drops;

    DropFixture()
    {
        drops.objects = {
            {"scene", OBJECT_KIND_LEVEL, true, {{"key"}, {"door"}, {"chest"}, {"lamp"}}},
            {"inventory", OBJECT_KIND_INVENTORY, true, {{"coin"}}},
            {"other", OBJECT_KIND_LEVEL, true, {{"box"}}},
        };
        w.dragDrop->SetObjects(&drops);
    }
    ~DropFixture() { w.dragDrop->SetObjects(nullptr); }

    // Gives the rule the functions onPlace and onMiss, whose names then appear in the trace.
    // Without further arguments the rule belongs to the scene and its key.
    QSTATUS Add(const char* places, const char* consumption, int32_t object = kScene, const char* item = "key")
    {
        return w.dragDrop->AddDropTarget(object, item, places, consumption, "onPlace", "onMiss", u"setItemDroppable",
                                         0, 1);
    }
    // Drops the key (carried away from its place) with the element of that object under it.
    QSTATUS Drop(int32_t hitObject, int32_t hitElement, int32_t object = kScene, int32_t item = kKey)
    {
        // A fixture is often used for several drops, and the mark of the last one would otherwise
        // still count as a hit.
        for (TestDropObject& o : drops.objects)
            for (TestDropElement& e : o.elements)
                e.hit = false;
        if (hitObject >= 0)
            drops.At(hitObject, hitElement).hit = true;
        TestDropElement& dropped = drops.At(object, item);
        // The distance from the item's own place; the bounce back starts from these 6 and 2 units.
        dropped.offset = {6.0f, 2.0f, 0.0f};
        DropResult result = {};
        // The rule is the one the element carries, so dropping an item whose rule is used up
        // passes 0.
        return w.dragDrop->DropItem(1.0f, 1.0f, dropped.dropRule, object, item, &result);
    }
    void Frames(int count)
    {
        // A step of 1.0 makes one Update worth one tick, so counts of frames below can be read as
        // ticks.
        w.ctx->m_dFrameStep = 1.0;
        for (int i = 0; i < count; i++)
            w.dragDrop->Update();
    }
};

}  // namespace

// Each consumption word with one or two places, dropped on a place or beside.
TEST(DragDrop, DropScenarios)
{
    // One drop and its expected outcome; an empty trace means that no object was called at all.
    struct Case {
        const char* consumption;
        const char* places;
        int32_t hitObject, hitElement;   // -1: nothing under the item
        QSTATUS result;
        bool ruleKept, returning;
        const char* trace;
    };
    // In the trace the item is taken before the place function runs, and with both consume words
    // the place is clicked before that, whatever order the words have. A later "none" cancels an
    // earlier consume_dst. With the "and" word a first hit on one of two places calls nothing,
    // keeps the rule and sends the item back. A place in another object is written
    // @object@element.
    const Case cases[] = {
        {"none", "door", kScene, kDoor, QS_OK, false, false, "call scene onPlace key [door];"},
        {"none", "door", -1, 0, QS_FAIL, true, true, "call scene onMiss key [];"},
        {"none", "door", kScene, kLamp, QS_FAIL, true, true, "call scene onMiss key [lamp];"},
        {"consume_src", "door", kScene, kDoor, QS_OK, false, false, "dragged key;call scene onPlace key [door];"},
        {"consume_src_on_or", "door,chest", kScene, kChest, QS_OK, false, false,
         "dragged key;call scene onPlace key [chest];"},
        {"consume_src_on_and", "door,chest", kScene, kDoor, QS_FAIL, true, true, ""},
        {"consume_src_on_and", "door,chest", -1, 0, QS_FAIL, true, true, "call scene onMiss key [];"},
        {"consume_dst", "door", kScene, kDoor, QS_OK, false, false, "click door;call scene onPlace key [door];"},
        {"consume_src, consume_dst", "@other@box", kOther, 0, QS_OK, false, false,
         "click box;dragged key;call scene onPlace key [box];"},
        {"consume_dst,none", "door", kScene, kDoor, QS_OK, false, false, "call scene onPlace key [door];"},
    };
    for (const Case& c : cases) {
        DropFixture f;
        f.drops.At(kScene, kDoor).flags = ELEMENT_FLAG_CLICKABLE;
        f.drops.At(kOther, 0).flags = ELEMENT_FLAG_CLICKABLE;
        ASSERT_EQ(QS_OK, f.Add(c.places, c.consumption)) << c.consumption;
        TestDropElement& key = f.drops.At(kScene, kKey);
        EXPECT_EQ(ELEMENT_FLAG_DRAGGABLE | ELEMENT_FLAG_DROPPABLE, key.flags);
        // Rule numbers on elements start at 1, so that 0 can mean no rule; number 1 is GetRule(0).
        EXPECT_EQ(1u, key.dropRule);
        EXPECT_EQ(c.result, f.Drop(c.hitObject, c.hitElement)) << c.consumption << " " << c.places;
        EXPECT_EQ(c.trace, f.drops.trace) << c.consumption << " " << c.places;
        EXPECT_EQ(c.ruleKept, key.dropRule != 0) << c.consumption;
        // A rule in use holds its own index, here 0, so the element and the rule table must agree
        // on whether the rule still exists.
        EXPECT_EQ(c.ruleKept, f.w.dragDrop->GetRule(0)->nRule == 0) << c.consumption;
        EXPECT_EQ(c.returning, f.w.dragDrop->IsCarried(kScene, kKey)) << c.consumption;
        if (!c.ruleKept) {
            // A finished rule must give back its claim on the place.
            EXPECT_EQ(0u, f.drops.At(kScene, kDoor).dropRefs);
        }
    }
}

// With two places each is good for one use. The first drop on the door uses it up, calls nothing
// and sends the key back; only the drop on the chest completes the rule and takes the key.
TEST(DragDrop, EveryPlaceMustBeUsedOnceWithTheAndWord)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door,chest", "consume_src_on_and"));
    EXPECT_EQ(QS_FAIL, f.Drop(kScene, kDoor));
    // One tick more than the 8 of the bounce, so the key is at rest before the second drop.
    f.Frames(9);
    // The used-up door now sends the item back through the rule function.
    EXPECT_EQ(QS_FAIL, f.Drop(kScene, kDoor));
    EXPECT_EQ("call scene onMiss key [door];", f.drops.trace);
    f.drops.trace.clear();
    // Accepted although the key is still on its way back from the drop before.
    EXPECT_EQ(QS_OK, f.Drop(kScene, kChest));
    EXPECT_EQ("dragged key;call scene onPlace key [chest];", f.drops.trace);
    EXPECT_EQ(0u, f.drops.At(kScene, kKey).dropRule);
}

// The two equal names become one place with two uses, not two places. The first drop leaves one
// use and fails, the second uses the last and succeeds, even though the consumption word is the
// plain consume_src.
TEST(DragDrop, APlaceListedTwiceTakesTwoDrops)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door,door", "consume_src"));
    EXPECT_EQ(1u, f.w.dragDrop->GetRule(0)->nPlaceCount);
    EXPECT_EQ(2u, f.w.dragDrop->GetRule(0)->pPlaces[0].nUsesLeft);
    EXPECT_EQ(QS_FAIL, f.Drop(kScene, kDoor));
    EXPECT_EQ(QS_OK, f.Drop(kScene, kDoor));
}

// Only a failing place function refuses the drop. QS_WAIT counts as taken, and DropItem still
// answers QS_OK for it.
TEST(DragDrop, APlaceFunctionThatWaitsTakesTheDropAndOneThatFailsDoesNot)
{
    const struct {
        QSTATUS function, result;
    } cases[] = {{QS_WAIT, QS_OK}, {QS_OK, QS_OK}, {QS_FAIL, QS_FAIL}};
    for (const auto& c : cases) {
        DropFixture f;
        f.drops.functionResult = c.function;
        ASSERT_EQ(QS_OK, f.Add("door", "consume_src"));
        EXPECT_EQ(c.result, f.Drop(kScene, kDoor)) << c.function;
    }
}

// An inventory item is used before anything else happens. If that fails, the drop ends there: the
// item is not marked as dragged and onPlace is not called.
TEST(DragDrop, TheInventoryUsesUpItsItemAndAFailedUseRefusesTheDrop)
{
    for (QSTATUS use : {QS_OK, QS_FAIL}) {
        DropFixture f;
        f.drops.useResult = use;
        // The rule belongs to the inventory, so a place in the scene needs its object's name in
        // front.
        ASSERT_EQ(QS_OK, f.Add("@scene@door", "consume_src", kInventory, "coin"));
        EXPECT_EQ(use, f.Drop(kScene, kDoor, kInventory, 0));
        TestDropElement& coin = f.drops.At(kInventory, 0);
        EXPECT_EQ(use == QS_OK ? "use coin;dragged coin;call inventory onPlace coin [door];" : "use coin;",
                  f.drops.trace);
        if (use != QS_OK) {
            // Back in place at once, unlike a missed drop, which bounces.
            EXPECT_EQ(0.0f, coin.offset.x);
            EXPECT_FALSE(coin.flags & ELEMENT_FLAG_RETURNING);
        }
    }
}

// An empty consumption, an unknown word, an empty word after the comma, an unknown item and a null
// item are refused. The flags of the item and the place must stay 0 as well, so a refusal leaves
// no half-made rule behind.
TEST(DragDrop, BadCallsChangeNothing)
{
    const struct {
        const char* item;
        const char* consumption;
    } cases[] = {{"key", ""}, {"key", "consume_all"}, {"key", "none,"}, {"nothing", "none"}, {nullptr, "none"}};
    for (const auto& c : cases) {
        DropFixture f;
        EXPECT_EQ(QS_FAIL, f.w.dragDrop->AddDropTarget(kScene, c.item, "door", c.consumption, nullptr, nullptr,
                                                         u"setItemDroppable", 0, 1));
        EXPECT_EQ(0u, f.w.dragDrop->GetRuleCount());
        EXPECT_EQ(0u, f.drops.At(kScene, kDoor).flags);
        EXPECT_EQ(0u, f.drops.At(kScene, kKey).flags);
    }
}

// Places count the rules that name them. The door starts with 2 and keeps its flag at 1 after the
// first removal; the chest falls from 1 to 0 and loses it.
TEST(DragDrop, RemovingARuleFreesItsPlacesAndItsSlot)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door,chest", "none"));
    ASSERT_EQ(QS_OK, f.Add("door", "none", kScene, "lamp"));
    EXPECT_EQ(2u, f.drops.At(kScene, kDoor).dropRefs);
    f.w.dragDrop->RemoveDropTarget(1);
    EXPECT_EQ(1u, f.drops.At(kScene, kDoor).dropRefs);
    EXPECT_TRUE(f.drops.At(kScene, kDoor).flags & ELEMENT_FLAG_DROP_PLACE);
    EXPECT_FALSE(f.drops.At(kScene, kChest).flags & ELEMENT_FLAG_DROP_PLACE);
    // Removing the same rule again must do no harm. The next add then takes the freed entry 0, and
    // the table stays at two entries.
    f.w.dragDrop->RemoveDropTarget(1);
    ASSERT_EQ(QS_OK, f.Add("chest", "none", kScene, "key"));
    EXPECT_EQ(0, f.w.dragDrop->GetRule(0)->nRule);
    EXPECT_EQ(2u, f.w.dragDrop->GetRuleCount());
}

// A miss bounces the item back in 8 ticks along the out-bounce curve; once back nothing more
// is written anywhere.
TEST(DragDrop, TheBounceBackTimeline)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door", "none"));
    EXPECT_EQ(QS_FAIL, f.Drop(-1, 0));
    TestDropElement& key = f.drops.At(kScene, kKey);
    EXPECT_TRUE(key.flags & ELEMENT_FLAG_RETURNING);
    for (int tick = 1; tick <= 7; tick++) {
        f.Frames(1);
        // Runs down from 0.875 after the first tick to 0.125 after the seventh. At 1 the item
        // would be where it was dropped and at 0 it is home.
        float progress = 1.0f - 0.125f * tick;
        EXPECT_NEAR(6.0f * EaseOutBounce(progress), key.offset.x, 1e-4) << tick;
        EXPECT_NEAR(2.0f * EaseOutBounce(progress), key.offset.y, 1e-4) << tick;
    }
    // The eighth tick brings it back.
    f.Frames(1);
    EXPECT_FALSE(f.w.dragDrop->IsDragging());
    EXPECT_FALSE(key.flags & ELEMENT_FLAG_RETURNING);
    EXPECT_EQ(0.0f, key.offset.x);
    f.Frames(3);
    // Had the manager gone on looking for an item after the bounce ended, it would show up in this
    // count.
    EXPECT_EQ(0, f.drops.invalidLookups);
}

// Saved during a bounce: the item is put at its place first; a fresh manager reads the same
// rules back and accepts the drop.
TEST(DragDrop, ASaveDuringTheBounceAndTheRulesReadBack)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door,@other@box", "consume_src_on_and"));
    ASSERT_EQ(QS_OK, f.Add("chest", "consume_dst", kScene, "lamp"));
    // Leaves a free entry in the table, which the save must keep so that the positions of the
    // rules do not shift.
    f.w.dragDrop->RemoveDropTarget(2);
    EXPECT_EQ(QS_FAIL, f.Drop(kScene, kDoor));
    // Three ticks of eight, so the key is in the middle of its bounce when the save begins.
    f.Frames(3);
    std::vector<uint8_t> saved = SaveOneChunk(DRAGDROP_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(f.w.dragDrop->SaveToProfile(&doc, chunk));
    });
    ASSERT_FALSE(saved.empty());
    TestDropElement& key = f.drops.At(kScene, kKey);
    EXPECT_FALSE(key.flags & ELEMENT_FLAG_RETURNING);
    EXPECT_EQ(0.0f, key.offset.x);

    DropFixture g;
    // The elements are taken over as the first fixture left them, including the rule number on the
    // key that Drop passes on.
    g.drops.objects = f.drops.objects;
    LoadedChunk loaded(saved);
    ASSERT_EQ(QS_OK, g.w.dragDrop->LoadFromProfile(loaded.chunk));
    ASSERT_EQ(2u, g.w.dragDrop->GetRuleCount());
    EXPECT_EQ(-1, g.w.dragDrop->GetRule(1)->nRule);
    const DropRule* rule = g.w.dragDrop->GetRule(0);
    // Two uses at first, one spent on the door before the save.
    EXPECT_EQ(1u, rule->nItemsToConsume);
    ASSERT_EQ(2u, rule->nPlaceCount);
    EXPECT_EQ(0u, rule->pPlaces[0].nUsesLeft);
    EXPECT_EQ(kOther, rule->pPlaces[1].nObject);
    EXPECT_STREQ("onMiss", rule->szFunction);
    // The door's use was saved as spent, so one drop on the box completes the rule.
    EXPECT_EQ(QS_OK, g.Drop(kOther, 0));
    EXPECT_EQ("dragged key;call scene onPlace key [box];", g.drops.trace);
}

// Any one-byte change of a saved chunk loads whole or leaves no rule.
TEST(DragDrop, BrokenChunksLeaveNoRules)
{
    DropFixture f;
    ASSERT_EQ(QS_OK, f.Add("door,@other@box", "consume_src_on_and"));
    std::vector<uint8_t> saved = SaveOneChunk(DRAGDROP_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(f.w.dragDrop->SaveToProfile(&doc, chunk));
    });
    // The first 20 bytes are the chunk header and stay intact, so the damage reaches the rule
    // data. A changed byte may still load, for instance inside a name; only a failed load has to
    // leave no rule.
    for (size_t i = 20; i < saved.size(); i++) {
        std::vector<uint8_t> flipped = saved;
        flipped[i] ^= 0xFF;
        DropFixture g;
        LoadedChunk loaded(flipped);
        if (!loaded.chunk || QSucceeded(g.w.dragDrop->LoadFromProfile(loaded.chunk)))
            continue;
        EXPECT_EQ(0u, g.w.dragDrop->GetRuleCount()) << i;
    }
    // Cuts the chunk at each length from no data at all to one byte short. The total size at 12
    // and the data size at 16 are corrected to fit, so the chunk opens and it is the rule loader
    // that has to refuse it.
    for (size_t n = 20; n < saved.size(); n++) {
        std::vector<uint8_t> cut(saved.begin(), saved.begin() + (long)n);
        uint32_t size = (uint32_t)n, data = (uint32_t)n - 20;
        std::memcpy(&cut[12], &size, 4);
        std::memcpy(&cut[16], &data, 4);
        DropFixture g;
        LoadedChunk loaded(cut);
        ASSERT_NE(nullptr, loaded.chunk) << n;
        EXPECT_TRUE(QFailed(g.w.dragDrop->LoadFromProfile(loaded.chunk))) << n;
        EXPECT_EQ(0u, g.w.dragDrop->GetRuleCount()) << n;
    }
}
