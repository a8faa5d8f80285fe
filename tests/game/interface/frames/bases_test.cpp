// The interface classes by kind, their layout flag and the parameter handlers of the toolbar base
// and of each frame: key x value (an element of the object, a name it lacks, a key the class does
// not know) -> answer and the element stored.
#include <gtest/gtest.h>

#include <map>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceTuto.h"
#include "tests/game/support/BuiltinReports.h"
#include "tests/game/interface/frames/InterfaceFixtures.h"

namespace {

// A toolbar of the toolbar base alone.
class CTestToolbar : public CObjectsInterfaceToolbarBase {
public:
    // The base has no kind of its own in the factory, so the items list kind is passed just to
    // fill the base constructor's argument. Nothing is overridden, so the tests see the base's own
    // handlers. The third parameter is ignored.
    CTestToolbar(WorldContext* context, int32_t index, int32_t = 0)
        : CObjectsInterfaceToolbarBase(context, OBJECT_KIND_ITEMS_LIST, index) {}
};

// Follows the steps of MakeInterfaceObject but constructs the class directly, because the factory
// is not asked for the bare toolbar base. Load comes before the element infos, and a failure of
// either gives null, which the caller has to check.
std::unique_ptr<CObjectsBase> MakeToolbar(ObjectWorld& w)
{
    std::unique_ptr<CObjectsBase> o(new CTestToolbar(w.ctx.get(), 0));
    const std::vector<uint8_t> bytes = WriteElementInfo(MakeElementInfo(kFrameElements));
    if (QFailed(o->Load()) || QFailed(o->ReadElementInfosFromMemory(bytes.data(), bytes.size())))
        return nullptr;
    return o;
}

}  // namespace

TEST(InterfaceKinds, TheFactoryMakesEachInterfaceClassAndNoBase)
{
    ObjectWorld w;
    const struct {
        int32_t kind;
        // The lambdas capture nothing, so they convert to plain function pointers. Each one tells
        // by dynamic_cast whether the object is of the row's class or derived from it.
        bool (*is)(CObjectsBase*);
    } rows[] = {
        {OBJECT_KIND_MENU, [](CObjectsBase* o) { return dynamic_cast<CObjectsInterfaceMenu*>(o) != nullptr; }},
        {OBJECT_KIND_LABELS, [](CObjectsBase* o) { return dynamic_cast<CObjectsInterfaceLabels*>(o) != nullptr; }},
        {OBJECT_KIND_POPUPS, [](CObjectsBase* o) { return dynamic_cast<CPopupsFrame*>(o) != nullptr; }},
        {OBJECT_KIND_TOOLBOX, [](CObjectsBase* o) { return dynamic_cast<CToolboxFrame*>(o) != nullptr; }},
        {OBJECT_KIND_EFFECTS, [](CObjectsBase* o) { return dynamic_cast<CObjectsInterfaceEffects*>(o) != nullptr; }},
        {OBJECT_KIND_TUTO, [](CObjectsBase* o) { return dynamic_cast<CTutoFrame*>(o) != nullptr; }},
        {OBJECT_KIND_BUTTONS, [](CObjectsBase* o) { return dynamic_cast<CObjectsInterfaceButtons*>(o) != nullptr; }},
    };
    for (const auto& r : rows) {
        std::unique_ptr<CObjectsBase> o(CreateObjectOfKind(w.ctx.get(), r.kind, 3, 0));
        ASSERT_NE(o, nullptr) << r.kind;
        EXPECT_TRUE(r.is(o.get())) << r.kind;
        EXPECT_NE(dynamic_cast<CObjectsInterfaceBase*>(o.get()), nullptr) << r.kind;
        EXPECT_EQ(o->m_nKind, r.kind);
        EXPECT_TRUE(o->IsInterface());
    }
    // The kind of the common base must yield no object at all, unlike the kinds in the table.
    EXPECT_EQ(CreateObjectOfKind(w.ctx.get(), OBJECT_KIND_INTERFACE, 0, 0), nullptr);
}

TEST(InterfaceKinds, LayoutSetsTheLaidOutByteAndPlainAnswersAreNotHandled)
{
    ObjectWorld w;
    std::unique_ptr<CObjectsBase> o = MakeInterfaceObject(w, OBJECT_KIND_BUTTONS);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_bLaidOut, 0);
    EXPECT_EQ(o->UpdateComponents(), QS_OK);
    EXPECT_EQ(o->m_bLaidOut, 1);
    // "e1" is an element the object has, so the not-handled answers below come from the buttons
    // class having no use for the key, not from a failed element lookup.
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)"what", (uintptr_t)"e1"};
    ScriptCallRecord call{};
    call.pArgs = args;
    call.nArgCount = 2;
    EXPECT_EQ(o->GetObjectParameters(&call), QS_NOTHANDLED);
    EXPECT_EQ(o->SetObjectParameters(&call), QS_NOTHANDLED);
    EXPECT_EQ(o->SetObjectExtraRender(&call), QS_NOTHANDLED);
    // The unique_ptr still owns the object and deletes it at the end of the test, so Release comes
    // first and must leave the object itself alive.
    o->Release();
}

namespace {

// KNOWN sends "e5", which each test object has. UNKNOWN sends "nothing", which matches none of the
// names "e0" to "e13".
enum Value { KNOWN, UNKNOWN };
// What the field must hold after the call under test: INDEX is 5, NONE is -1, and UNCHANGED is the
// 2 stored by the call before it.
enum Stored { INDEX, NONE, UNCHANGED };

// The stored element of a key, for each class.
int32_t StoredElement(CObjectsBase* o, const std::string& key)
{
    // The answer -2 means that the class has no field for the key. It must differ from -1, which a
    // handler may really store for an unknown element. The maps hold pointers to the fields, and
    // are built anew on each call, so the value read is the current one.
    if (auto* t = dynamic_cast<CObjectsInterfaceToolbarBase*>(o)) {
        const std::map<std::string, int32_t*> m = {{"toolbar_click_prev", &t->m_nPreviousButton},
                                                   {"toolbar_click_next", &t->m_nNextButton},
                                                   {"toolbar_boundingbox", &t->m_nBoundingBox}};
        return m.count(key) ? *m.at(key) : -2;
    }
    if (auto* p = dynamic_cast<CObjectsInterfacePopups*>(o)) {
        const std::map<std::string, int32_t*> m = {
            {"popup_background", &p->m_nBackground},  {"popup_click_prev", &p->m_nPreviousButton},
            {"popup_click_next", &p->m_nNextButton},  {"popup_band_up", &p->m_nUpperBand},
            {"popup_band_down", &p->m_nLowerBand},    {"popup_message_close_button", &p->m_nCloseButton},
            {"popup_message_item_ref", &p->m_nItemReference}};
        return m.count(key) ? *m.at(key) : -2;
    }
    if (auto* t = dynamic_cast<CObjectsInterfaceToolbox*>(o))
        return key == "toolbox_message_close_button" ? t->m_nCloseButton : -2;
    if (auto* t = dynamic_cast<CObjectsInterfaceTuto*>(o)) {
        const char* keys[] = {"tuto_background", "tuto_top_left", "tuto_top",  "tuto_top_right",
                              "tuto_right",      "tuto_bottom_right", "tuto_bottom", "tuto_bottom_left",
                              "tuto_left",       "tuto_center",   "tuto_close", "tuto_arrow"};
        // The position of a key in the array is the piece number given to GetFramePiece, so the
        // array has to keep the order of the pieces. "tuto_top" is at position 2 and reads piece
        // 2.
        for (int i = 0; i < TUTO_PIECE_COUNT; i++)
            if (key == keys[i])
                return t->GetFramePiece(i);
        return -2;
    }
    if (auto* e = dynamic_cast<CObjectsInterfaceEffects*>(o))
        return key == "register_click_effect" ? e->m_nEffectElement : -2;
    return -2;
}

}  // namespace

// The handlers differ in what they check first. The toolbar base fails on an unknown element even
// under a key it does not know, while the effects class accepts an unknown key without looking at
// the element. Popups and toolbox take an unknown element as "none" and store -1, where toolbar,
// tuto and effects report it and keep the old value.
TEST(InterfaceParameters, EachHandlerAnswersAndStoresByKeyAndValue)
{
    const struct {
        int32_t kind;   // 0: the toolbar base
        const char* key;
        Value value;
        QSTATUS answer;
        Stored stored;
        // The exact text expected from the report collector, empty where the call must stay
        // silent. A row can be handled and silent yet store nothing, as "tuto_other" does.
        const char* report;
    } rows[] = {
        {0, "toolbar_click_prev", KNOWN, QS_HANDLED, INDEX, ""},
        {0, "toolbar_click_next", KNOWN, QS_HANDLED, INDEX, ""},
        {0, "toolbar_boundingbox", KNOWN, QS_HANDLED, INDEX, ""},
        {0, "toolbar_boundingbox", UNKNOWN, QS_FAIL, UNCHANGED, "unrecognize element nothing"},
        {0, "toolbar_other", KNOWN, QS_NOTHANDLED, UNCHANGED, ""},
        {0, "toolbar_other", UNKNOWN, QS_FAIL, UNCHANGED, "unrecognize element nothing"},
        {OBJECT_KIND_POPUPS, "popup_background", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_click_prev", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_click_next", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_band_up", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_band_down", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_message_close_button", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_message_item_ref", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_POPUPS, "popup_message_item_ref", UNKNOWN, QS_HANDLED, NONE, ""},
        {OBJECT_KIND_POPUPS, "popup_other", KNOWN, QS_FAIL, UNCHANGED,
         "unrecognize command or parameters \"popup_other\" : e5"},
        {OBJECT_KIND_TOOLBOX, "toolbox_message_close_button", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_TOOLBOX, "toolbox_message_close_button", UNKNOWN, QS_HANDLED, NONE, ""},
        {OBJECT_KIND_TOOLBOX, "toolbox_other", KNOWN, QS_FAIL, UNCHANGED,
         "unrecognize command or parameters \"toolbox_other\" : e5"},
        {OBJECT_KIND_TUTO, "tuto_background", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_TUTO, "tuto_center", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_TUTO, "tuto_close", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_TUTO, "tuto_arrow", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_TUTO, "tuto_arrow", UNKNOWN, QS_FAIL, UNCHANGED, "unrecognize element nothing"},
        {OBJECT_KIND_TUTO, "tuto_other", KNOWN, QS_HANDLED, UNCHANGED, ""},
        {OBJECT_KIND_EFFECTS, "register_click_effect", KNOWN, QS_HANDLED, INDEX, ""},
        {OBJECT_KIND_EFFECTS, "register_click_effect", UNKNOWN, QS_FAIL, UNCHANGED, "unrecognize element nothing"},
        {OBJECT_KIND_EFFECTS, "effect_other", UNKNOWN, QS_HANDLED, UNCHANGED, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.key) + (r.value == KNOWN ? " known" : " unknown"));
        // A new world and object for each row, so no stored element or report carries over from
        // the row before.
        ObjectWorld w;
        BuiltinReports reports;
        std::unique_ptr<CObjectsBase> o = r.kind ? MakeInterfaceObject(w, r.kind) : MakeToolbar(w);
        ASSERT_NE(o, nullptr);
        // A first good call stores element 2; the call under test then names element 5 or nothing.
        const bool stores = StoredElement(o.get(), r.key) != -2;
        // Keys without a field skip the first call, since its answer would not be QS_HANDLED for
        // all of them. For these rows only the answer and the report are checked.
        if (stores) {
            ASSERT_EQ(SetParameter(o.get(), r.key, "e2"), QS_HANDLED);
        }
        EXPECT_EQ(SetParameter(o.get(), r.key, r.value == KNOWN ? "e5" : "nothing"), r.answer);
        EXPECT_EQ(reports.Take(), r.report);
        if (stores) {
            // For "popup_message_item_ref" with an unknown element the field goes from 2 to -1.
            // For "tuto_arrow" with an unknown element it stays at 2, which shows that the failed
            // call wrote nothing.
            const int32_t expected = r.stored == INDEX ? 5 : (r.stored == NONE ? -1 : 2);
            EXPECT_EQ(StoredElement(o.get(), r.key), expected);
        }
        o->Release();
    }
}

TEST(InterfaceParameters, PopupMessageItemsKeepTheNamedElementsInOrder)
{
    ObjectWorld w;
    std::unique_ptr<CObjectsBase> o = MakeInterfaceObject(w, OBJECT_KIND_POPUPS);
    auto* popups = dynamic_cast<CObjectsInterfacePopups*>(o.get());
    ASSERT_NE(popups, nullptr);
    // The value is a comma-separated list. The unknown name in the middle is dropped without
    // failing the call, so four names leave three elements, in the order given and not sorted.
    EXPECT_EQ(SetParameter(o.get(), "popup_message_items", "e4,e1,nothing,e9"), QS_HANDLED);
    uint32_t count = 0;
    const int32_t* items = popups->GetMessageElements(&count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::vector<int32_t>(items, items + count), (std::vector<int32_t>{4, 1, 9}));
    // An empty value is accepted and replaces the list with an empty one; it does not leave the
    // earlier three elements in place.
    EXPECT_EQ(SetParameter(o.get(), "popup_message_items", ""), QS_HANDLED);
    popups->GetMessageElements(&count);
    EXPECT_EQ(count, 0u);
    o->Release();
}

// PrepareRun is asked once with parts missing and again after the last one is named, so each QS_OK
// can be put down to that last part.
TEST(InterfacePrepareRun, EachFrameRunsOnlyWithAllItsParts)
{
    ObjectWorld w;
    std::unique_ptr<CObjectsBase> toolbar = MakeToolbar(w);
    EXPECT_EQ(toolbar->PrepareRun(), QS_FAIL);
    SetParameter(toolbar.get(), "toolbar_click_prev", "e1");
    SetParameter(toolbar.get(), "toolbar_click_next", "e2");
    // Both page buttons are set, but the bounding box is still missing, and two parts out of three
    // are not enough.
    EXPECT_EQ(toolbar->PrepareRun(), QS_FAIL);
    SetParameter(toolbar.get(), "toolbar_boundingbox", "e3");
    EXPECT_EQ(toolbar->PrepareRun(), QS_OK);

    std::unique_ptr<CObjectsBase> tuto = MakeInterfaceObject(w, OBJECT_KIND_TUTO);
    const char* pieces[] = {"tuto_background", "tuto_top_left", "tuto_top",    "tuto_top_right",
                            "tuto_right",      "tuto_bottom_right", "tuto_bottom", "tuto_bottom_left",
                            "tuto_left",       "tuto_center",   "tuto_close",  "tuto_arrow"};
    // Names the first 11 of the 12 pieces, "e0" to "e10", and leaves out the arrow. The background
    // gets element 0, so index 0 has to count as a set part.
    for (int i = 0; i < 11; i++)
        SetParameter(tuto.get(), pieces[i], ("e" + std::to_string(i)).c_str());
    EXPECT_EQ(tuto->PrepareRun(), QS_FAIL);
    SetParameter(tuto.get(), pieces[11], "e11");
    EXPECT_EQ(tuto->PrepareRun(), QS_OK);

    std::unique_ptr<CObjectsBase> popups = MakeInterfaceObject(w, OBJECT_KIND_POPUPS);
    const char* parts[] = {"popup_background", "popup_click_prev",          "popup_click_next",      "popup_band_up",
                           "popup_band_down",  "popup_message_close_button", "popup_message_item_ref"};
    for (int i = 0; i < 7; i++)
        SetParameter(popups.get(), parts[i], ("e" + std::to_string(i)).c_str());
    // All seven single elements are named, yet the list of message items is still empty, and that
    // alone keeps the popups from running. One item in the list is enough.
    EXPECT_EQ(popups->PrepareRun(), QS_FAIL);
    SetParameter(popups.get(), "popup_message_items", "e7");
    EXPECT_EQ(popups->PrepareRun(), QS_OK);

    std::unique_ptr<CObjectsBase> toolbox = MakeInterfaceObject(w, OBJECT_KIND_TOOLBOX);
    EXPECT_EQ(toolbox->PrepareRun(), QS_FAIL);
    // Element 0 is used on purpose as the single part the toolbox needs: a check that took 0 for
    // "not set" would fail here.
    SetParameter(toolbox.get(), "toolbox_message_close_button", "e0");
    EXPECT_EQ(toolbox->PrepareRun(), QS_OK);
    // All four objects are released through raw pointers while their unique_ptrs keep ownership
    // and delete them when the test ends.
    for (auto* o : {toolbar.get(), tuto.get(), popups.get(), toolbox.get()})
        o->Release();
}

TEST(InterfaceFrames, PageButtonsShowOrHideAndEnableOrDisable)
{
    ObjectWorld w;
    std::unique_ptr<CObjectsBase> o = MakeInterfaceObject(w, OBJECT_KIND_POPUPS);
    auto* popups = dynamic_cast<CObjectsInterfacePopups*>(o.get());
    // The buttons have to be named before SetPageButtons, which finds the elements it changes
    // through these stored indices.
    SetParameter(o.get(), "popup_click_prev", "e1");
    SetParameter(o.get(), "popup_click_next", "e2");
    SetParameter(o.get(), "popup_message_close_button", "e3");
    // The flags start with values that the call must clear. Without them the exact comparison with
    // ELEMENT_CLICKABLE below could not tell replacing the flags from adding to them.
    for (int32_t i : {1, 2, 3})
        o->GetElement((uint32_t)i)->m_nFlags = ELEMENT_DRAGGABLE | ELEMENT_ROTABLE;
    // The first argument governs the previous button, element 1, which is turned off. The other
    // two turn on the next and close buttons, elements 2 and 3.
    EXPECT_EQ(popups->SetPageButtons(false, true, true), QS_OK);
    const SElementInfo* previous = o->GetElement(1);
    EXPECT_EQ(previous->m_fAlpha, 0.0f);
    // Only these three bits are compared, so the test leaves open what happens to the other flags
    // of a hidden button. Hiding takes both the zero alpha and the flags.
    EXPECT_EQ(previous->m_nFlags & (ELEMENT_HIDDEN | ELEMENT_NO_ROLLOVER | ELEMENT_CONSUMED),
              ELEMENT_HIDDEN | ELEMENT_NO_ROLLOVER | ELEMENT_CONSUMED);
    for (int32_t i : {2, 3}) {
        const SElementInfo* e = o->GetElement((uint32_t)i);
        EXPECT_EQ(e->m_fAlpha, 1.0f) << i;
        // The whole value is compared: an enabled button ends up clickable and nothing else, with
        // the draggable and rotable bits gone.
        EXPECT_EQ(e->m_nFlags, ELEMENT_CLICKABLE) << i;
    }
    // The roles the popup manager draws by.
    SetParameter(o.get(), "popup_background", "e6");
    EXPECT_EQ(popups->GetPopupElement(POPUP_ELEMENT_FRAME), 6);
    EXPECT_EQ(popups->GetPopupElement(POPUP_ELEMENT_NEXT), 2);
    EXPECT_EQ(popups->GetPopupElement(POPUP_ELEMENT_PREVIOUS), 1);
    // POPUP_ELEMENT_ROLES stands for no element, so the answer is -1 and not the index of some
    // neighbouring field.
    EXPECT_EQ(popups->GetPopupElement(POPUP_ELEMENT_ROLES), -1);
    o->Release();
}
