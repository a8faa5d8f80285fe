// Object kinds, the element-type rules and the small parsers of the object base.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

TEST(ObjectKinds, EveryRowIsFoundByItsKindAndTheBaseKindsHaveNone)
{
    for (const ObjectTypeRecord& row : ObjectTypeTable) {
        // Comparing addresses instead of contents also rules out a kind listed twice: the lookup
        // returns one row, so the other would fail.
        EXPECT_EQ(FindObjectType(row.m_nKind), &row);
        EXPECT_EQ(StrLengthW(row.m_szShortName), 10u);
        EXPECT_EQ(row.m_bFlag3, (row.m_nKind & OBJECT_KIND_LEVEL_BIT) ? 1 : 0);
        EXPECT_EQ(StrCompareW(row.m_szGroup, (row.m_nKind & OBJECT_KIND_LEVEL_BIT) ? u"LVL" : u"ITF"), 0);
    }
    // 269 and 526 directly follow 268 and 525, which other tests here use as valid kinds. A kind
    // without a row answers version 0.
    for (int32_t kind : {(int32_t)OBJECT_KIND_INTERFACE, (int32_t)OBJECT_KIND_LEVEL, 0, 256, 269, 526, -1}) {
        EXPECT_EQ(FindObjectType(kind), nullptr) << kind;
        EXPECT_EQ(GetObjectStateVersion(kind), 0) << kind;
    }
    // A row's index cannot be computed from its kind: row 8 fits kind minus 257, but by that rule
    // row 9 would be 266 and it holds 267.
    EXPECT_EQ(ObjectTypeTable[8].m_nKind, 265);
    EXPECT_EQ(ObjectTypeTable[9].m_nKind, 267);
}

TEST(ObjectKinds, StateVersionsAndTheTwoManagerFlags)
{
    const struct {
        int32_t kind, version;
    } versions[] = {{257, 1}, {268, 1}, {513, 1}, {516, 2}, {521, 2}, {522, 2}, {523, 4}, {524, 4}, {525, 5}};
    for (const auto& v : versions)
        EXPECT_EQ(GetObjectStateVersion(v.kind), v.version) << v.kind;
    // Going over the whole table checks both directions: the named kinds carry the flag and no
    // other row does. A new row with either flag set fails until its kind is added here.
    for (const ObjectTypeRecord& row : ObjectTypeTable) {
        EXPECT_EQ(row.m_bAutoLoaded, row.m_nKind == OBJECT_KIND_LABELS || row.m_nKind == OBJECT_KIND_TUTO)
            << row.m_nKind;
        EXPECT_EQ(row.m_bShownByManager, row.m_nKind == OBJECT_KIND_POPUPS || row.m_nKind == OBJECT_KIND_TOOLBOX)
            << row.m_nKind;
    }
}

TEST(ObjectKinds, FactoryBuildsEveryKindOfTheTableAndNoOther)
{
    ObjectWorld w;
    for (const ObjectTypeRecord& row : ObjectTypeTable) {
        // The index and the construct value differ, 3 and 7, so that swapped arguments would show.
        std::unique_ptr<CObjectsBase> o(CreateObjectOfKind(w.ctx.get(), row.m_nKind, 3, 7));
        ASSERT_NE(o, nullptr) << row.m_nKind;
        EXPECT_EQ(o->m_nKind, row.m_nKind);
        EXPECT_EQ(o->m_nObjectIndex, 3);
        EXPECT_EQ(o->m_nConstructValue, 7);
    }
    std::unique_ptr<CObjectsBase> menu(CreateObjectOfKind(w.ctx.get(), OBJECT_KIND_MENU, 0, 0));
    // m_nKind alone would not prove the class, so the cast checks which one the factory really
    // built.
    EXPECT_NE(dynamic_cast<CObjectsInterfaceMenu*>(menu.get()), nullptr);
    std::unique_ptr<CObjectsBase> scene(CreateObjectOfKind(w.ctx.get(), OBJECT_KIND_EXPLORATION, 0, 0));
    EXPECT_NE(dynamic_cast<CObjectsLevelExploration*>(scene.get()), nullptr);
    for (int32_t kind : {(int32_t)OBJECT_KIND_INTERFACE, (int32_t)OBJECT_KIND_LEVEL, 999, 0, -1})
        EXPECT_EQ(CreateObjectOfKind(w.ctx.get(), kind, 0, 0), nullptr) << kind;
}

TEST(ObjectKinds, ExtraRenderOfTheSceneSwitchesClickAbuseAndTheFlashlight)
{
    ObjectWorld w;
    CObjectsLevelExploration scene(w.ctx.get(), 0);
    ASSERT_EQ(QS_OK, scene.Load());
    // The profile's play time runs while the scene is shown, so the player's finds are saved.
    EXPECT_TRUE(scene.m_nObjectFlags & OBJECT_FLAG_PLAYTIME);
    auto call = [&](const char* name, const char* value) {
        // Script arguments travel as integers that hold the string pointers. Both args and record
        // live on the stack of this lambda, so they are valid only until the call returns.
        uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)name, (uintptr_t)value};
        ScriptCallRecord record{};
        record.pArgs = args;
        record.nArgCount = 2;
        return scene.SetObjectExtraRender(&record);
    };
    const struct {
        const char* name;
        const char* value;
        QSTATUS answer;
        uint8_t abuse;
        uint32_t flags;
    } rows[] = {
        {"abuse", "off", QS_HANDLED, 0, 0},
        {"abuse", "maybe", QS_HANDLED, 0, 0},
        {"abuse", "on", QS_HANDLED, 1, 0},
        {"flashlight", "on", QS_HANDLED, 1, OBJECT_FLAG_FLASHLIGHT},
        {"flashlight", "dim", QS_HANDLED, 1, OBJECT_FLAG_FLASHLIGHT},
        {"fog", "on", QS_NOTHANDLED, 1, OBJECT_FLAG_FLASHLIGHT},
        {"flashlight", "off", QS_HANDLED, 1, 0},
    };
    // The rows share one scene and build on each other, so their order matters: "dim" comes after
    // "on" and leaves the light on. A known name with an unknown value still answers QS_HANDLED;
    // the unknown name "fog" gives QS_NOTHANDLED and changes neither state.
    for (const auto& r : rows) {
        EXPECT_EQ(r.answer, call(r.name, r.value)) << r.name << " " << r.value;
        // Click abuse is kept in m_bLevel, the same byte that Load sets to 1 for kinds 513 and
        // 525.
        EXPECT_EQ(r.abuse, scene.m_bLevel) << r.name << " " << r.value;
        EXPECT_EQ(r.flags, scene.m_nObjectFlags & OBJECT_FLAG_FLASHLIGHT) << r.name << " " << r.value;
    }
    scene.Release();
}

TEST(ObjectKinds, LoadSetsTheLevelByteAndTheRow)
{
    ObjectWorld w;
    for (int32_t kind : {257, 268, 513, 525}) {
        CTestObject o(w.ctx.get(), kind, 0);
        ASSERT_EQ(o.Load(), QS_OK);
        EXPECT_EQ(o.m_bLevel, kind >= 512 ? 1 : 0) << kind;
        EXPECT_EQ(o.m_pType, FindObjectType(kind));
        // Every object has its "default" position.
        ASSERT_EQ(o.m_nPositionCount, 1u);
        // The default position is stored with a null name, not with the text "default", so code
        // that compares names must expect null here.
        EXPECT_EQ(o.m_pPositions[0].pszName, nullptr);
        o.Release();
    }
}

TEST(ParseHexColor, ReadsEightDigitsAfterALowerCaseX)
{
    const struct {
        const char* text;
        C3DColor expected;
    } cases[] = {
        {"0xFF102030", 0xFF102030u},
        {"0xabcdef01", 0xABCDEF01u},
        {"0xABCDEF01", 0xABCDEF01u},
        {"0xFF10203044", 0xFF102030u},  // what follows the eight digits is not read
        {"0XFF102030", 0x12345678u},    // only a lower-case x
        {"0xFF1020", 0x12345678u},      // short: stops at the end of the text
        {"0x", 0x12345678u},
        {"0xFF10203G", 0x12345678u},    // not a digit
        {"0xFF 02030", 0x12345678u},
        {"FF102030", 0x12345678u},
        {"", 0x12345678u},
        {nullptr, 0x12345678u},
    };
    // The fallback differs from the colour of each valid row, so a refusal cannot pass for a
    // parsed value. Bad text gives the whole fallback: the seven good digits before the G are
    // dropped, not used as a partial colour.
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexColor(c.text, 0x12345678u), c.expected) << (c.text ? c.text : "(null)");
}

TEST(ElementTypes, ScreenElementsByTypeAndKind)
{
    ObjectWorld w;
    EIFile f;
    for (int32_t type : {0, 1, 2, 3, 16, 17, 29}) {
        EIElement e;
        e.name = "t" + std::to_string(type);
        e.type = type;
        f.elements.push_back(e);
    }
    w.Put(0, u".raw", WriteElementInfo(f));
    const bool level[] = {false, true, true, true, true, false, false};
    const bool itf[] = {true, true, true, true, true, false, false};
    auto scene = w.MakeObject(0, 513);
    auto panel = w.MakeObject(0, 261);
    auto menu = w.MakeObject(0, OBJECT_KIND_MENU);
    ASSERT_TRUE(scene && panel && menu);
    // i is the element's place in the file, not its type: i = 4 is type 16 and i = 5 is type 17.
    // Only type 0 separates the two columns, and the menu follows the level column although it is
    // an interface object.
    for (int32_t i = 0; i < 7; i++) {
        EXPECT_EQ(scene->IsScreenElement(i), level[i]) << i;
        EXPECT_EQ(panel->IsScreenElement(i), itf[i]) << i;
        EXPECT_EQ(menu->IsScreenElement(i), level[i]) << i;
    }
    // Screen elements use the interface matrix; the others the object's.
    EXPECT_EQ(scene->GetElementViewMatrix(0), &w.shared->m_matScene);
    EXPECT_EQ(scene->GetElementViewMatrix(1), &w.shared->m_matInterface);
    // Element 5 is type 17 and no screen element, yet it gets the same matrix, because an object
    // of kind 261 itself uses the interface matrix.
    EXPECT_EQ(panel->GetElementViewMatrix(5), &w.shared->m_matInterface);
}

TEST(ElementTypes, ViewMatrixOfEachKindOfObject)
{
    ObjectWorld w;
    const struct {
        int32_t kind;
        uint8_t scroll;
        const C3DMatrix* expected;
    } cases[] = {
        {OBJECT_KIND_MENU, 0, &w.shared->m_matScene},     {OBJECT_KIND_HINT, 0, &w.shared->m_matInterface},
        {OBJECT_KIND_POPUPS, 0, &w.shared->m_matPopup},   {OBJECT_KIND_TOOLBOX, 0, &w.shared->m_matPopup},
        {513, 0, &w.shared->m_matScene},                  {513, 1, &w.shared->m_matScrollScene},
    };
    for (const auto& c : cases) {
        // The object is not loaded, so the kind and the scroll flag alone decide the matrix. The
        // last two rows differ only in that flag.
        CTestObject o(w.ctx.get(), c.kind, 0);
        o.m_bScrollCamera = c.scroll;
        EXPECT_EQ(o.GetViewMatrix(), c.expected) << c.kind;
    }
}
