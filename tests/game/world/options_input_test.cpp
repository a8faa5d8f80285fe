// The options file (read, written, kept when a save fails), the pending web link, and the layer
// that owns each pointer gesture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/WebLink.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/SavePath.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/OptionsTestHelpers.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// A world before its load, with its save folder under the scratch folder.
struct OptionsWorld {
    // Members are built in this order and destroyed in reverse, so the world exists before the
    // application data folder is switched to the scratch one and is destroyed last.
    CHiddenObjectsWorld world;
    CAppDataScope appData;
    std::string folder;     // the save folder
    std::string path;       // options.sav

    // Only the paths are set here and no folder is made. Two objects with the same name share one
    // folder on disk, so a test that reuses a name or needs a missing file must delete the old one
    // first.
    explicit OptionsWorld(const std::string& name) : appData(ScratchPath(name))
    {
        // These names must match the ones the world builds for itself: the tests write here what
        // LoadOptions reads, and read here what SaveOptions writes. The closing slash lets the
        // file name simply be appended.
        folder = ScratchPath(name) + "/Zoveze Raravud HiddenObjects/";
        path = folder + "HiddenObjects.v3.options.sav";
        world.SetDataPaths(u"HiddenObjects", QUtf8ToUtf16(ScratchPath("no_data") + "/").c_str());
        // Start in a window, so a load that leaves the mode alone can be told from one that sets
        // full screen.
        world.GetContext()->m_bFullscreen = 0;
    }
    SharedInfos* Shared() { return world.GetSharedInfos(); }
    // The assertion here ends only this helper. The calling test goes on after a failed write, and
    // its own checks then fail on the missing or old file.
    void WriteOptions(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::u8path(folder));
        ASSERT_TRUE(WriteWholeFile(path, text.data(), text.size()));
    }
    // A file that can't be read gives a marker text instead of an empty string, so a missing file
    // and an empty one compare differently.
    std::string Read() const
    {
        std::vector<uint8_t> bytes;
        return ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : "<missing>";
    }
};

}  // namespace

// Each row goes through a whole load and save, and the file written back shows what the load made
// of the text. Comparing the complete file also catches a key that changed without being asked to.
TEST(Options, KeysAreReadWithTheirDefaultsAndLimitsAndSavedAsTheyStand)
{
    struct Case {
        const char* what;
        std::string text;   // empty: no file
        bool scrambled;
        std::string saved;  // the file written afterwards
    };
    // The arguments of OptionsForm are full screen, language, profile, music, sounds and
    // brightness, as the "every key" row shows. Out of range volumes and brightness go to the
    // nearest limit: 150 gives 100, -10 gives 0, 300 gives 255. Language 25 becomes 16, yet 17,
    // the value a missing key gives, is kept. A profile index outside the slots becomes -1, no
    // profile, while a missing key gives 0.
    const Case cases[] = {
        // Before the player's first options the display mode in force (a window here) stays; a file
        // without the key gives full screen.
        {"no file", "", false, OptionsForm(0, 17, 0, 100, 100, 127)},
        {"window", "[OPTIONS]\nENABLE_FULLSCREEN = 0\n", false, OptionsForm(0, 17, 0, 100, 100, 127)},
        {"every key", "[OPTIONS]\nOPTIONS_VERSION = 20\nENABLE_FULLSCREEN = 1\nCOUNTRY_INDEX = 1\nPROFILE_INDEX = 0\n"
                      "MUSICS_VOLUME = 40\nSOUNDS_VOLUME = 7\nBRIGHTNESS_VALUE = 90\n",
         false, OptionsForm(1, 1, 0, 40, 7, 90)},
        {"scrambled", "[OPTIONS]\nCOUNTRY_INDEX = 3\nMUSICS_VOLUME = 55\n", true, OptionsForm(1, 3, 0, 55, 100, 127)},
        {"language 25", "[OPTIONS]\nCOUNTRY_INDEX = 25\n", false, OptionsForm(1, 16, 0, 100, 100, 127)},
        {"language -3", "[OPTIONS]\nCOUNTRY_INDEX = -3\n", false, OptionsForm(1, 0, 0, 100, 100, 127)},
        {"language 17", "[OPTIONS]\nCOUNTRY_INDEX = 17\n", false, OptionsForm(1, 17, 0, 100, 100, 127)},
        {"volumes out of range", "[OPTIONS]\nMUSICS_VOLUME = 150\nSOUNDS_VOLUME = -10\n", false,
         OptionsForm(1, 17, 0, 100, 0, 127)},
        {"brightness 300", "[OPTIONS]\nBRIGHTNESS_VALUE = 300\n", false, OptionsForm(1, 17, 0, 100, 100, 255)},
        {"brightness -4", "[OPTIONS]\nBRIGHTNESS_VALUE = -4\n", false, OptionsForm(1, 17, 0, 100, 100, 0)},
        {"profile equal to the slot count", "[OPTIONS]\nPROFILE_INDEX = 1\n", false, OptionsForm(1, 17, -1, 100, 100, 127)},
        {"profile below -1", "[OPTIONS]\nPROFILE_INDEX = -5\n", false, OptionsForm(1, 17, -1, 100, 100, 127)},
        {"no profile", "[OPTIONS]\nPROFILE_INDEX = -1\n", false, OptionsForm(1, 17, -1, 100, 100, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsWorld w("options_table");
        // All rows use the same folder, so the file saved by the row before must go, or the "no
        // file" row would load it.
        QFileDeleteA(w.path.c_str());
        if (!c.text.empty()) {
            std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
            // The load has to accept both forms of the text. The expected file is built the same
            // way for both, so the form that was read does not carry over to the save.
            if (c.scrambled)
                bytes = ScrambleParameterText(c.text.data(), c.text.size());
            w.WriteOptions(std::string(bytes.begin(), bytes.end()));
        }
        ASSERT_EQ(QS_OK, w.world.LoadOptions(u"HiddenObjects", nullptr, 0, 0, 1));
        ASSERT_EQ(QS_OK, w.world.SaveOptions());
        EXPECT_EQ(c.saved, w.Read());
    }
}

// Volumes are percentages in the file and fractions in the shared block, limited before use: 150
// becomes 100 and then 1.0, 25 becomes 0.25. Brightness stays a whole number, so 300 becomes 255.
TEST(Options, TheLoadedValuesGoToTheSharedBlock)
{
    OptionsWorld w("options_values");
    w.WriteOptions("[OPTIONS]\nENABLE_FULLSCREEN = 1\nCOUNTRY_INDEX = 2\nMUSICS_VOLUME = 150\nSOUNDS_VOLUME = 25\n"
                   "BRIGHTNESS_VALUE = 300\n");
    ASSERT_EQ(QS_OK, w.world.LoadOptions(u"HiddenObjects", nullptr, 0, 0, 1));
    EXPECT_EQ(1, w.world.GetContext()->m_bFullscreen);
    EXPECT_EQ(2, w.Shared()->m_nLanguage);
    EXPECT_EQ(1.0f, w.Shared()->m_fMusicVolume);
    EXPECT_FLOAT_EQ(0.25f, w.Shared()->m_fSoundsVolume);
    EXPECT_EQ(255, w.Shared()->m_nBrightness);
    EXPECT_EQ(1, w.Shared()->m_nAssetClassId);
}

// Runs in memory, without files. The remainder by 101 takes the music volume through 0 to 100
// while the sounds volume runs the other way: value 130 gives music 29 and sounds 71. A volume is
// held as a fraction in between, so a conversion back that lost a step would show here.
TEST(Options, EveryVolumeAndBrightnessSurvivesSaveLoadSave)
{
    OptionsWorld w("options_round_trip");
    for (int value = 0; value <= 255; value++) {
        // Each volume (0..100) and brightness (0..255) as a file gives it.
        std::string text = "[OPTIONS]\nMUSICS_VOLUME = " + std::to_string(value % 101) + "\nSOUNDS_VOLUME = " +
                           std::to_string(100 - value % 101) + "\nBRIGHTNESS_VALUE = " + std::to_string(value) + "\n";
        CParametersStaticCopy first(text.data(), (uint32_t)text.size(), QUALTRO_KEY);
        w.world.ReadOptions(&first);
        std::string saved = w.world.FormatOptions();
        CParametersStaticCopy again(saved.data(), (uint32_t)saved.size(), QUALTRO_KEY);
        w.world.ReadOptions(&again);
        // Equal texts alone would also pass if both passes gave the same wrong number, so the next
        // two checks look for the original values. The newline in the searched text keeps 10 from
        // matching 100.
        ASSERT_EQ(saved, w.world.FormatOptions()) << value;
        ASSERT_NE(std::string::npos, saved.find("MUSICS_VOLUME = " + std::to_string(value % 101) + "\n")) << value;
        ASSERT_NE(std::string::npos, saved.find("BRIGHTNESS_VALUE = " + std::to_string(value) + "\n")) << value;
    }
}

TEST(Options, AFailedSaveLeavesTheOldFileAsItWas)
{
    OptionsWorld w("options_readonly");
    const std::string old = OptionsForm(1, 1, 0, 40, 7, 90);
    w.WriteOptions(old);
    ASSERT_EQ(QS_OK, w.world.LoadOptions(u"HiddenObjects", nullptr, 0, 0, 1));
    // Differs from the 90 in the file, so a save that got through would change the text compared
    // at the end.
    w.Shared()->m_nBrightness = 10;
    // Declared after the world's holder and so destroyed before it, also when the test is skipped
    // or an assertion returns early.
    CReadOnlyFolder lock(w.folder);
    if (!lock.IsLocked())
        GTEST_SKIP() << "no way to make a read-only folder here";
    EXPECT_EQ(QS_FAIL, w.world.SaveOptions());
    EXPECT_EQ(QS_FAIL, w.world.SaveOptionsAndProfile());
    EXPECT_EQ(old, w.Read());
}

// The text has a section, but not the options one, so the load succeeds with defaults instead of
// failing. The refused bytes must survive under another name, because the next save writes over
// the original path.
TEST(Options, AFileWithoutOptionsGivesTheDefaultsAndIsKeptBesideTheNewOne)
{
    OptionsWorld w("options_refused");
    const std::string garbage = "\x13\x37 not options at all \xFF\x01 [OTHER]\nKEY = 1\n";
    const std::string copy = w.path + ".refused.1";
    // A copy left by an earlier run would satisfy the check below without this run having made
    // one.
    QFileDeleteA(copy.c_str());
    w.WriteOptions(garbage);
    ASSERT_EQ(QS_OK, w.world.LoadOptions(u"HiddenObjects", nullptr, 0, 0, 1));
    ASSERT_EQ(QS_OK, w.world.SaveOptions());
    // Full screen is 1 although the world started in a window: a file that is present but lacks
    // the key counts as full screen, unlike no file at all.
    EXPECT_EQ(OptionsForm(1, 17, 0, 100, 100, 127), w.Read());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadWholeFile(copy, kept));
    EXPECT_EQ(garbage, std::string(kept.begin(), kept.end()));
}

TEST(Options, NothingIsSavedWhileLoadingOrWithoutAnApplicationDataFolder)
{
    OptionsWorld w("options_loading");
    QFileDeleteA(w.path.c_str());
    w.Shared()->m_bLoading = 1;
    // A save during loading reports success although it writes nothing, so the result alone does
    // not tell whether a file exists.
    EXPECT_EQ(QS_OK, w.world.SaveOptionsAndProfile());
    EXPECT_EQ("<missing>", w.Read());
    w.Shared()->m_bLoading = 0;
    EXPECT_EQ(QS_OK, w.world.SaveOptionsAndProfile());
    EXPECT_NE("<missing>", w.Read());
    w.appData.Set("");
    EXPECT_EQ(QS_FAIL, w.world.SaveOptions());
    // The defaults then apply.
    EXPECT_EQ(QS_OK, w.world.LoadOptions(u"HiddenObjects", nullptr, 0, 0, 1));
    EXPECT_EQ(127, w.Shared()->m_nBrightness);
}

// ---------------------------------------------------------------------------------------------
// Web link waiting for the player

namespace {

// The link hook is a plain function pointer and can't carry a test's own state, so the links are
// gathered in a global that LinkWorld clears on construction.
std::vector<std::u16string> g_links;
bool RecordLink(const char16_t* link)
{
    g_links.push_back(link);
    return true;
}

// The least a queued link needs: a world whose objects manager holds one object, the menu, at
// index 0. The link hook is replaced for the lifetime of this struct, so no browser opens. The old
// hook is stored by the member initializer, before the constructor body puts the recorder in
// place.
struct LinkWorld {
    OptionsWorld w{"links_world"};
    CObjectsInterfaceMenu* menu = nullptr;
    PFN_OPENLINK saved = g_pfnOpenLink;

    LinkWorld()
    {
        WorldContext* ctx = w.world.GetContext();
        CObjectsManager* objects = new CObjectsManager(ctx);
        menu = new CObjectsInterfaceMenu(ctx, 0);
        objects->m_ppObjects = (CObjectsBase**)QCALLOC(1, sizeof(CObjectsBase*));
        objects->m_ppObjects[0] = menu;
        objects->m_nObjectCount = 1;
        objects->m_nMenuObject = 0;
        w.world.m_pObjectsManager = objects;
        g_links.clear();
        g_pfnOpenLink = RecordLink;
    }
    ~LinkWorld()
    {
        // The manager and its menu were built on the world's context, so they go while the world
        // still exists; the member holding it is destroyed only after this body. The pointer is
        // then cleared so the world's own destructor does not meet freed memory.
        delete w.world.m_pObjectsManager;
        w.world.m_pObjectsManager = nullptr;
        g_pfnOpenLink = saved;
    }
};

}  // namespace

// A text passed to QueueWebLink asks the player through the menu's confirmation page, and a null
// pointer stands for the shutdown that settles the pending link. Each block builds a fresh
// LinkWorld, so neither the quit flag nor a recorded link carries over. The pending text is empty
// after shutdown whether the link was opened or dropped.
TEST(WebLinks, AQueuedLinkOpensAtShutdownOnlyWhenThePlayerConfirmedQuitting)
{
    {
        LinkWorld l;
        l.w.world.QueueWebLink(u"https://example.com/a");
        EXPECT_EQ(MENU_PAGE_WEBLINK, l.menu->m_nPage);
        EXPECT_TRUE(g_links.empty());
        l.w.Shared()->m_bQuit = 1;  // "Yes" on the confirmation page
        l.w.world.QueueWebLink(nullptr);
        EXPECT_EQ((std::vector<std::u16string>{u"https://example.com/a"}), g_links);
        EXPECT_EQ(0, l.w.Shared()->m_szPendingLink[0]);
    }
    {
        // Declined ("No" went back to the main page): the window's close opens nothing.
        LinkWorld l;
        l.w.world.QueueWebLink(u"https://example.com/b");
        l.menu->m_nPage = MENU_PAGE_MAIN;
        l.w.world.QueueWebLink(nullptr);
        EXPECT_TRUE(g_links.empty());
        EXPECT_EQ(0, l.w.Shared()->m_szPendingLink[0]);
    }
    {
        // An empty link clears the pending one without a page change; a link too long is not kept.
        LinkWorld l;
        l.w.world.QueueWebLink(u"https://example.com/c");
        l.menu->m_nPage = MENU_PAGE_MAIN;
        l.w.world.QueueWebLink(u"");
        EXPECT_EQ(MENU_PAGE_MAIN, l.menu->m_nPage);
        EXPECT_EQ(0, l.w.Shared()->m_szPendingLink[0]);
        // With the 8 characters of the scheme this makes 308. Such a link is dropped whole, not
        // cut short, and the menu does not ask about it.
        std::u16string longLink = u"https://" + std::u16string(300, u'x');
        l.w.world.QueueWebLink(longLink.c_str());
        EXPECT_EQ(MENU_PAGE_MAIN, l.menu->m_nPage);
        EXPECT_EQ(0, l.w.Shared()->m_szPendingLink[0]);
        // With quitting confirmed a link still pending would open, so the empty list proves both
        // were really cleared.
        l.w.Shared()->m_bQuit = 1;
        l.w.world.QueueWebLink(nullptr);
        EXPECT_TRUE(g_links.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Input routing

namespace {

// One list for the three recorders, so the order of calls across layers can be checked and not
// just the calls to each.
std::vector<std::string> g_calls;

// Derives from the real manager, so the world can hold it in its ordinary pointers, and replaces
// the three pointer handlers with ones that note the manager's name and the event, such as
// "objects down". The result they return is public, so a test can make one layer refuse an event.
template <class Base>
class CRecordingManager : public Base {
public:
    CRecordingManager(WorldContext* context, const char* name) : Base(context), m_name(name) {}
    QSTATUS OnMouseDown(float, float, int) override { return Record("down"); }
    QSTATUS OnMouseMove(float, float, int) override { return Record("move"); }
    QSTATUS OnMouseUp(float, float, int) override { return Record("up"); }
    QSTATUS m_result = QS_OK;

private:
    QSTATUS Record(const char* what)
    {
        g_calls.push_back(m_name + " " + what);
        return m_result;
    }
    std::string m_name;
};

// Replaces the reading of the screen's state with a value the test sets, so popups, toolbox or
// penalty need not really be shown.
class CRoutingWorld : public CHiddenObjectsWorld {
public:
    SInputState ReadInputState() const override { return m_input; }
    // Faded in and playing, with nothing above the scene: a press goes to the objects unless the
    // test changes a field.
    SInputState m_input = {true, false, false, false, true, false, false};
};

// Keeps the recorders under their own types beside the world's base pointers, so tests can reach
// their result field. The destructor deletes them and the overlay, if a test made one, and clears
// the world's pointers before the world itself is destroyed.
struct RoutingWorld {
    CRoutingWorld world;
    CRecordingManager<CObjectsManager>* objects;
    CRecordingManager<CPopupManager>* popups;
    CRecordingManager<CToolboxManager>* toolbox;

    RoutingWorld()
    {
        WorldContext* ctx = world.GetContext();
        world.m_pObjectsManager = objects = new CRecordingManager<CObjectsManager>(ctx, "objects");
        world.m_pPopupManager = popups = new CRecordingManager<CPopupManager>(ctx, "popups");
        world.m_pToolboxManager = toolbox = new CRecordingManager<CToolboxManager>(ctx, "toolbox");
    }
    ~RoutingWorld()
    {
        delete world.m_pAbuse;
        delete objects;
        delete popups;
        delete toolbox;
        world.m_pAbuse = nullptr;
        world.m_pObjectsManager = nullptr;
        world.m_pPopupManager = nullptr;
        world.m_pToolboxManager = nullptr;
    }
    // A complete press, move and release with the same flag. The list is cleared first, so the
    // result holds this gesture alone.
    std::vector<std::string> Gesture(int32_t flag = 0)
    {
        g_calls.clear();
        world.OnMouseDown(10, 10, flag);
        world.OnMouseMove(12, 10, flag);
        world.OnMouseUp(12, 10, flag);
        return g_calls;
    }
};

}  // namespace

// The press fixes the layer and the moves follow it, but the release is decided again: an open
// message or toolbox takes it from the scene unless the press was captured. The stored layer still
// names the press's choice then. The penalty row records nothing because its layer is none of the
// three recorders.
TEST(InputRouting, ThePressChoosesTheLayerOfTheMovesAndTheRelease)
{
    struct Case {
        const char* what;
        SInputState input;
        int32_t layer;
        std::vector<std::string> calls;
    };
    //                          faded  text   msg    toolbox playing abuse  captured
    const Case cases[] = {
        {"scene", {true, false, false, false, true, false, false}, INPUT_LAYER_OBJECTS,
         {"objects down", "objects move", "objects up"}},
        {"capture still visible", {false, true, false, false, true, false, false}, INPUT_LAYER_NONE, {}},
        {"popup text over the scene", {true, true, false, false, true, false, false}, INPUT_LAYER_POPUPS,
         {"popups down", "popups move", "popups up"}},
        {"popup text before playing", {true, true, false, false, false, false, false}, INPUT_LAYER_POPUPS,
         {"popups down", "popups move", "popups up"}},
        {"not playing", {true, false, false, false, false, false, false}, INPUT_LAYER_NONE, {}},
        {"abuse penalty", {true, false, false, false, true, true, false}, INPUT_LAYER_ABUSE, {}},
        {"message takes the release", {true, false, true, false, true, false, false}, INPUT_LAYER_OBJECTS,
         {"objects down", "objects move", "popups up"}},
        {"toolbox takes the release", {true, false, false, true, true, false, false}, INPUT_LAYER_OBJECTS,
         {"objects down", "objects move", "toolbox up"}},
        {"a captured press keeps the release", {true, false, true, true, true, false, true}, INPUT_LAYER_OBJECTS,
         {"objects down", "objects move", "objects up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each row, so no row starts with the layer the one before left behind.
        RoutingWorld r;
        r.world.m_input = c.input;
        EXPECT_EQ(c.layer, r.world.ChooseInputLayer());
        EXPECT_EQ(c.calls, r.Gesture());
        EXPECT_EQ(c.layer, r.world.m_nInputLayer);
    }
}

// The state changes between the events of a single gesture. The move still goes to the objects
// under a popup text, and the release is offered to the toolbox first and then, on its failure, to
// the scene, so both appear in the list.
TEST(InputRouting, TheLayerStaysUntilTheNextPressAndRefusedReleasesFallBackToTheScene)
{
    RoutingWorld r;
    g_calls.clear();
    r.world.OnMouseDown(1, 1, 0);
    // A popup text appearing after the press does not take the gesture over.
    r.world.m_input.popupText = true;
    r.world.OnMouseMove(2, 2, 0);
    r.world.m_input.popupText = false;
    // The toolbox refuses the release: the scene gets it.
    r.world.m_input.toolboxOpen = true;
    r.toolbox->m_result = QS_FAIL;
    r.world.OnMouseUp(2, 2, 0);
    EXPECT_EQ((std::vector<std::string>{"objects down", "objects move", "toolbox up", "objects up"}), g_calls);
}

// The low byte of the flag marks synthetic input: 1 and 0x101 both have 1 there and are dropped,
// while 0x100 has 0 and gives all three calls. Since the ignored presses choose no layer, it is
// still none after them.
TEST(InputRouting, SyntheticInputAndInputWhileLoadingAreIgnored)
{
    RoutingWorld r;
    EXPECT_TRUE(r.Gesture(1).empty());
    EXPECT_TRUE(r.Gesture(0x101).empty());
    r.world.GetSharedInfos()->m_bLoading = 1;
    EXPECT_TRUE(r.Gesture(0).empty());
    EXPECT_EQ(INPUT_LAYER_NONE, r.world.m_nInputLayer);
    r.world.GetSharedInfos()->m_bLoading = 0;
    EXPECT_EQ(3u, r.Gesture(0x100).size());  // only the low byte tells
}

// Needs a real overlay and a level object at index 0, unlike the penalty row of the table, which
// runs without either. The empty list shows that no manager saw the gesture, and the click count
// that the overlay did.
TEST(InputRouting, AReleaseDuringThePenaltyIsCountedByTheAbuseOverlay)
{
    RoutingWorld r;
    WorldContext* ctx = r.world.GetContext();
    r.objects->m_ppObjects = (CObjectsBase**)QCALLOC(1, sizeof(CObjectsBase*));
    r.objects->m_ppObjects[0] = new CObjectsBase(ctx, 513, 0);
    r.objects->m_nObjectCount = 1;
    r.objects->m_nLevelObject = 0;
    r.world.m_pAbuse = new CAbuse(ctx);
    r.world.m_pAbuse->SetServices(r.world.GetScreenServices());
    r.world.m_input.abuseActive = true;
    EXPECT_TRUE(r.Gesture().empty());
    EXPECT_EQ(2, r.world.m_pAbuse->GetClicks());
    // Releases the level object while the world and its context are still there; the destructor of
    // r runs only afterwards.
    r.objects->Release();
}
