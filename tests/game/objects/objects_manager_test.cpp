// The objects manager's construction: the object table of the construction file, the kind
// factory, the objects' first load and the look-ups by name, kind and element reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

// Object count, the seven special indexes and the object table: what follows the chapters.
struct ObjectTable {
    int64_t count = -1;   // -1: the number of entries
    int32_t specials[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::vector<std::array<uint32_t, 3>> entries;   // kind, object index, construction value

    // The index stored is the table's size before the entry goes in, so each entry names its own
    // position: the first gets 0, the second 1. A test that needs a wrong index edits the entry
    // afterwards.
    void Add(uint32_t kind, uint32_t value = 0)
    {
        entries.push_back({kind, (uint32_t)entries.size(), value});
    }
    // Lays the table out as the count, the seven special indexes in order, then three values for
    // each entry. With three entries that is 4 + 28 + 36 = 68 bytes. Setting count by hand makes
    // the written number disagree with the entries that follow it.
    std::vector<uint8_t> Bytes() const
    {
        ByteWriter w;
        w.U32(count < 0 ? (uint32_t)entries.size() : (uint32_t)count);
        for (int32_t s : specials)
            w.I32(s);
        for (const auto& e : entries)
            for (uint32_t v : e)
                w.U32(v);
        return w.bytes;
    }
};

// Takes the bytes by value, so the buffer under the stream belongs to this call and lasts until
// the stream is closed. The stream is closed whether LoadObjects succeeds or not, and the
// manager's own result is handed back unchanged.
QSTATUS LoadTable(CObjectsManager& manager, std::vector<uint8_t> bytes)
{
    CStreamStatic stream(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    if (QFailed(stream.Open()))
        return QS_FAIL;
    QSTATUS result = manager.LoadObjects(&stream);
    stream.Close();
    return result;
}

// Three objects with element-info files: a menu "menu", a scene "room" and an items list "list".
struct ThreeObjects {
    // The world comes before the manager because the manager is constructed with the world's
    // context. Members are destroyed in reverse order, so the manager also goes first.
    ObjectWorld w;
    CObjectsManager manager{w.ctx.get()};
    ObjectTable table;

    ThreeObjects()
    {
        const std::pair<uint32_t, std::vector<std::string>> objects[] = {
            {257, {"play", "quit"}}, {513, {"door", "key", "lamp"}}, {267, {"slot"}}};
        const char* names[] = {"menu", "room", "list"};
        for (int i = 0; i < 3; i++) {
            EIFile info;
            info.name = names[i];
            for (const std::string& e : objects[i].second) {
                EIElement element;
                element.name = e;
                info.elements.push_back(element);
            }
            info.steps = {1, 0, 0, 0};
            // The file is stored under number i, and the table entry added next gets the same
            // index i. The two must stay in step, as the object finds its file by that number.
            w.Put(i, u".raw", WriteElementInfo(info));
            table.Add(objects[i].first);
        }
        table.specials[0] = 0;
    }
    // Runs the three stages in the order they depend on each other and returns the first failure.
    // The table holds no names, only kinds, indexes and values; names come from the element-info
    // files, so the name index is built last.
    QSTATUS Load()
    {
        QSTATUS result = LoadTable(manager, table.Bytes());
        if (QSucceeded(result))
            result = manager.PostLoadObjects();
        if (QSucceeded(result))
            result = manager.BuildNameIndex();
        return result;
    }
};

}  // namespace

TEST(ConstructionTable, EveryKindOfTheTableBuildsItsObject)
{
    ObjectWorld w;
    CObjectsManager manager(w.ctx.get());
    ObjectTable table;
    // The value is 100 plus the size before the entry is added, so row i carries 100 + i. As it
    // differs from the index, a loader that mixed up the two fields would be noticed below.
    for (const ObjectTypeRecord& row : ObjectTypeTable)
        table.Add((uint32_t)row.m_nKind, 100 + (uint32_t)table.entries.size());
    // The special objects in the file's order: menu, labels, popups, toolbox, tutorial, hint, effects.
    const int32_t specials[7] = {0, 1, 2, 3, 7, 6, 5};
    // The last three indexes run 7, 6, 5 against their order in the file, so reading the tutorial,
    // hint and effects fields in the wrong order gives a mismatch.
    std::copy(specials, specials + 7, table.specials);
    ASSERT_EQ(LoadTable(manager, table.Bytes()), QS_OK);
    ASSERT_EQ(manager.m_nObjectCount, OBJECT_TYPE_COUNT);
    for (int32_t i = 0; i < OBJECT_TYPE_COUNT; i++) {
        const CObjectsBase* o = manager.GetObject(i);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_nKind, ObjectTypeTable[i].m_nKind);
        EXPECT_EQ(o->m_nObjectIndex, i);
        EXPECT_EQ(o->m_nConstructValue, 100 + i);
    }
    // The kind number alone could be right on an object of the wrong class, so the first row's
    // class is checked through a cast as well.
    EXPECT_NE(dynamic_cast<CObjectsInterfaceMenu*>(manager.GetObject(0)), nullptr);
    const int32_t read[7] = {manager.m_nMenuObject, manager.m_nLabelsObject, manager.m_nPopupsObject,
                             manager.m_nToolboxObject, manager.m_nTutoObject, manager.m_nHintObject,
                             manager.m_nEffectsObject};
    for (int k = 0; k < 7; k++)
        EXPECT_EQ(read[k], specials[k]) << k;
}

TEST(ConstructionTable, RefusedTables)
{
    // Each case spoils one thing in an otherwise valid table of three objects. A kind that cannot
    // be built, or data that runs out, gives QS_FAIL; entries that can be read but contradict the
    // table give QS_INVALIDDATA. Special index 3 is the first one past the end, while -1 is
    // allowed and means none.
    const struct {
        const char* what;
        void (*edit)(ObjectTable&);
        QSTATUS expected;
    } cases[] = {
        {"interface base kind", [](ObjectTable& t) { t.entries[1][0] = 266; }, QS_FAIL},
        {"level base kind", [](ObjectTable& t) { t.entries[1][0] = 512; }, QS_FAIL},
        {"unknown kind", [](ObjectTable& t) { t.entries[1][0] = 999; }, QS_FAIL},
        {"index other than its position", [](ObjectTable& t) { t.entries[1][1] = 0; }, QS_INVALIDDATA},
        {"menu of another kind", [](ObjectTable& t) { t.specials[0] = 1; }, QS_INVALIDDATA},
        {"special beyond the table", [](ObjectTable& t) { t.specials[5] = 3; }, QS_INVALIDDATA},
        {"special below -1", [](ObjectTable& t) { t.specials[2] = -2; }, QS_INVALIDDATA},
        {"one entry more than written", [](ObjectTable& t) { t.count = 4; }, QS_FAIL},
        {"a count that cannot fit", [](ObjectTable& t) { t.count = 0x7FFFFFFF; }, QS_FAIL},
    };
    for (const auto& c : cases) {
        ObjectWorld w;
        CObjectsManager manager(w.ctx.get());
        ObjectTable table;
        table.Add(257);
        table.Add(513);
        table.Add(263);
        table.specials[0] = 0;
        c.edit(table);
        EXPECT_EQ(LoadTable(manager, table.Bytes()), c.expected) << c.what;
        // A refused load may have built some objects already. Release must still succeed and bring
        // the count back to zero.
        EXPECT_EQ(manager.Release(), QS_OK) << c.what;
        EXPECT_EQ(manager.m_nObjectCount, 0) << c.what;
    }
}

TEST(ConstructionTable, EveryTruncatedTableFailsAndReleases)
{
    ObjectWorld w;
    ObjectTable table;
    table.Add(257);
    table.Add(513);
    table.Add(268);
    const std::vector<uint8_t> bytes = table.Bytes();
    // Tries each prefix from no bytes at all up to one byte short of the full table. Release is
    // not called, so a partly loaded manager goes straight to its destructor.
    for (size_t n = 0; n < bytes.size(); n++) {
        CObjectsManager manager(w.ctx.get());
        EXPECT_NE(LoadTable(manager, std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)n)), QS_OK) << n;
    }
    CObjectsManager manager(w.ctx.get());
    // The uncut bytes load, which shows that the failures above come from the cut and not from the
    // table's contents.
    EXPECT_EQ(LoadTable(manager, bytes), QS_OK);
}

TEST(ConstructionObjects, LoadReadsEachObjectsFileAndIndexesTheNames)
{
    ThreeObjects t;
    ASSERT_EQ(t.Load(), QS_OK);
    for (int32_t i = 0; i < 3; i++) {
        const CObjectsBase* o = t.manager.GetObject(i);
        EXPECT_EQ(o->m_pType, FindObjectType(o->m_nKind));
        EXPECT_EQ(o->m_nElementCount, i == 1 ? 3u : i == 0 ? 2u : 1u);
    }
    // "roo" and "rooms" are a shortened and a lengthened "room", so only a full match counts. "a"
    // sorts before all the names and "zzz" after them, which takes the search to both ends. Empty
    // and null names give -1.
    const struct {
        const char* name;
        int32_t index;
    } names[] = {{"menu", 0}, {"room", 1}, {"list", 2}, {"roo", -1}, {"rooms", -1}, {"zzz", -1},
                 {"a", -1},   {"", -1},    {nullptr, -1}};
    for (const auto& n : names)
        EXPECT_EQ(t.manager.FindObjectIndex(n.name), n.index) << (n.name ? n.name : "null");
    // A null name matches on the kind alone. When a name is given, both must fit: "menu" exists,
    // but not as an exploration object.
    EXPECT_EQ(t.manager.FindObjectByKind(nullptr, OBJECT_KIND_ITEMS_LIST), 2);
    EXPECT_EQ(t.manager.FindObjectByKind("room", OBJECT_KIND_EXPLORATION), 1);
    EXPECT_EQ(t.manager.FindObjectByKind("menu", OBJECT_KIND_EXPLORATION), -1);
    EXPECT_EQ(t.manager.FindObjectByKind(nullptr, OBJECT_KIND_TUBING), -1);
}

TEST(ConstructionObjects, AMissingElementInfoFileFailsTheLoad)
{
    ThreeObjects t;
    // Only the last object's file is removed, so the two before it still have theirs when the load
    // fails.
    t.w.files.erase(ObjectWorld::FileName(2, u".raw"));
    EXPECT_EQ(t.Load(), QS_FAIL);
    EXPECT_EQ(t.manager.Release(), QS_OK);
}

TEST(ConstructionObjects, ElementReferences)
{
    ThreeObjects t;
    ASSERT_EQ(t.Load(), QS_OK);
    const std::string longName(300, 'r');
    // The outputs tell how far the look-up came. A malformed text or unknown object leaves both at
    // -1, while a known object with an unknown element keeps the object's index. An overlong
    // element name gives -1 for the object too, although "room" exists.
    const struct {
        std::string text;
        QSTATUS expected;
        int32_t object, element;
    } cases[] = {
        {"@room@key", QS_OK, 1, 1},
        {"@room@lamp", QS_OK, 1, 2},
        {"@menu@play", QS_OK, 0, 0},
        {"room@key", QS_FAIL, -1, -1},
        {"@room", QS_FAIL, -1, -1},
        {"@room@", QS_FAIL, 1, -1},
        {"@room@chair", QS_FAIL, 1, -1},
        {"@attic@key", QS_FAIL, -1, -1},
        {"@@key", QS_FAIL, -1, -1},
        {"@" + longName + "@key", QS_FAIL, -1, -1},
        {"@room@" + longName, QS_FAIL, -1, -1},
    };
    for (const auto& c : cases) {
        // Starting from 99, a value that is no valid answer here, shows that both outputs are
        // written on failure as well.
        int32_t object = 99, element = 99;
        EXPECT_EQ(t.manager.ResolveElementReference(c.text.c_str(), &object, &element), c.expected) << c.text;
        EXPECT_EQ(object, c.object) << c.text;
        EXPECT_EQ(element, c.element) << c.text;
    }
}

TEST(ConstructionObjects, EqualNamesAreBothFoundAndTheSearchStops)
{
    // Many objects, two of them sharing a name: every name is found by the binary search.
    ObjectWorld w;
    CObjectsManager manager(w.ctx.get());
    ObjectTable table;
    for (int i = 0; i < 37; i++) {
        EIFile info;
        // Names sort as text, so "object10" comes before "object2" and the sorted order differs
        // from the object indexes. The look-up must therefore return the stored index and not the
        // sorted position.
        info.name = i == 20 ? "same" : i == 30 ? "same" : "object" + std::to_string(i);
        info.steps = {1};
        w.Put(i, u".raw", WriteElementInfo(info));
        table.Add(513);
    }
    ASSERT_EQ(LoadTable(manager, table.Bytes()), QS_OK);
    ASSERT_EQ(manager.PostLoadObjects(), QS_OK);
    ASSERT_EQ(manager.BuildNameIndex(), QS_OK);
    for (int i = 0; i < 37; i++) {
        if (i != 20 && i != 30) {
            EXPECT_EQ(manager.FindObjectIndex(("object" + std::to_string(i)).c_str()), i);
        }
    }
    // Either of the two equal names is a valid answer, as a binary search may land on one or the
    // other. What matters is that it ends and returns one of them.
    const int32_t same = manager.FindObjectIndex("same");
    EXPECT_TRUE(same == 20 || same == 30) << same;
    // "object" is the common start of most names and sorts just before "object0"; "object99" falls
    // between "object9" and "same". Neither may be taken for a neighbour.
    EXPECT_EQ(manager.FindObjectIndex("object"), -1);
    EXPECT_EQ(manager.FindObjectIndex("object99"), -1);
}
