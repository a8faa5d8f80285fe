/*
 * Tests the game world from loading to unloading, together with the shell helpers for texts,
 * paths, renderers and asset classes. Tests that need a running game start a GameFixture, whose
 * Start runs the first load sequence; the first RunFrame then runs the second, so a test that
 * touches the later managers must make both calls in that order. The trace flag and the load step
 * hook are globals of the process, so whoever sets them must put them back. Update and render
 * order are observed by putting recording subclasses into the world's manager slots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/BuiltInParams.h"
#include "HiddenObjects/src.v3/core/Shell.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/screen/Borders.h"
#include "HiddenObjects/src.v3/screen/Loading.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D_ToolBox/Font/FontEx.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/text/text_fixtures.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Step names of the first sequence, in the order the world reports them. The trace test compares
// the text and order, and the failure test uses the position as the number of the step to fail, so
// a step added to the world must be added here at the same place.
const char* const kLoadSteps[] = {
    "CManagedWorld::Load", "LoadResPackerDichotomy", "LoadExternalParam", "LoadFont infos", "LoadFont",
    "CProfileManager", "LoadStringsManager", "LoadScreenshot", "CSplashscreens", "CShaderManager", "CTransitions",
    "CLoading", "CProgressBar", "ENDED.",
};
// Step names of the second sequence, under the same rules. Its numbering continues after the 14
// steps above, so entry 0 here is step 14 when both are counted together.
const char* const kLoadWorldSteps[] = {
    "CObjectsManager", "CTimerManager", "CPositionManager", "CRotationManager", "CScalingManager", "CScriptManager",
    "CCommandManager", "CFadeManager", "CDragDropManager", "CSurroundManager", "CTutoManager", "LoadMusicManager",
    "CParticules", "CFlashlight", "CBorders", "CAbuse", "CCursors", "CTouchScreen", "CObstruction",
    "CExtraTextManager", "CObjectiveManager", "CChaptersManager", "LoadRelease", "LoadGroups", "CLabels",
    "CPopupManager", "CToolboxManager", "UniqueIdentifier", "CExtraTextManager datas",
    "CSurroundManager::PrepareForRun", "AutoLoadReleaseModel", "OnMain", "ENDED.",
};

// Tracing is on for the lifetime of this object. The destructor also runs when an ASSERT leaves
// the test early, so later tests don't inherit the flag; it sets 0 rather than the earlier value,
// so these objects must not be nested.
struct TraceOn {
    TraceOn() { g_nWorldTraceLog = 1; }
    ~TraceOn() { g_nWorldTraceLog = 0; }
};

// Builds the full log text from the two step tables: the 14 Load lines, then the 33 LoadWorld
// lines, each with the prefix of its own sequence.
std::vector<std::string> ExpectedTrace()
{
    std::vector<std::string> lines;
    for (const char* s : kLoadSteps)
        lines.push_back(std::string("# CHiddenObjectsWorld::Load - ") + s);
    for (const char* s : kLoadWorldSteps)
        lines.push_back(std::string("# CHiddenObjectsWorld::LoadWorld - ") + s);
    return lines;
}

}  // namespace

TEST(GameWorld, LoadSequencesTraceEveryStepInOrderAndReachTheirEnd)
{
    // Declared before the fixture, so tracing is on before Start logs its first step and stays on
    // until the fixture is gone.
    TraceOn trace;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    // No splash screen to show: the world goes straight to loading itself.
    EXPECT_EQ(WORLD_STATE_LOAD_WORLD, f.world->GetState());
    EXPECT_FALSE(f.world->IsLoadComplete());
    // This one frame runs the whole second sequence, which takes the state from load-world to idle
    // and sets the completion flag.
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    EXPECT_EQ(WORLD_STATE_IDLE, f.world->GetState());
    EXPECT_TRUE(f.world->IsLoadComplete());
    // The main script's own lines come between (the script tests check them).
    std::vector<std::string> worldLines;
    // rfind with position 0 can only match at the start of the line, so this keeps the lines that
    // begin with the world's prefix.
    for (const std::string& line : f.LogLines())
        if (line.rfind("# CHiddenObjectsWorld::", 0) == 0)
            worldLines.push_back(line);
    EXPECT_EQ(ExpectedTrace(), worldLines);
    // The bar's count is pinned on its own: it reads 42 where the trace holds 14 + 33 = 47 lines,
    // so it can't be derived from the tables.
    EXPECT_EQ(42u, f.world->m_pProgressBar->GetCurrent());
    EXPECT_STREQ("HiddenObjects", f.world->GetSharedInfos()->m_szAppNameNarrow);
    // The length leaves out the terminating zero: 6 letters of "Hidden" and 7 of "Objects".
    EXPECT_EQ(13, f.world->GetSharedInfos()->m_nAppNameLength);
    f.Stop();
    // Options are saved once the load completed.
}

// Fails the step of the given number (both sequences counted together).
static int g_nFailAt = -1;
// Number of hook calls so far. It must be set back to 0 before each start, or the number to fail
// would be counted from an earlier run.
static int g_nStepCalls = 0;
// Goes by the call count and ignores the name. With g_nFailAt at 14, calls 0 to 13 pass and the
// fifteenth call fails, which is the first step of the second sequence. The initial -1 never
// matches, since the count starts at 0.
static QSTATUS FailAt(const char16_t* step)
{
    return g_nStepCalls++ == g_nFailAt ? QS_FAIL : QS_OK;
}

// Runs one fresh game for each step of both tables, 47 in all, and fails exactly that step.
// Wherever the sequence breaks off, the load must stay incomplete, and Unload must cope with the
// half-built world and write no options.
TEST(GameWorld, AFailureAtAnyLoadStepStopsTheSequenceAndSavesNothing)
{
    for (int sequence = 0; sequence < 2; sequence++) {
        const char* const* steps = sequence == 0 ? kLoadSteps : kLoadWorldSteps;
        size_t count = sequence == 0 ? sizeof(kLoadSteps) / sizeof(*kLoadSteps)
                                     : sizeof(kLoadWorldSteps) / sizeof(*kLoadWorldSteps);
        for (size_t i = 0; i < count; i++) {
            SCOPED_TRACE(steps[i]);
            // Turns the position in the current table into the number counted over both: entry 2
            // of the second table becomes 2 + 14 = 16.
            g_nFailAt = (int)(sequence == 0 ? i : i + sizeof(kLoadSteps) / sizeof(*kLoadSteps));
            g_nStepCalls = 0;
            // Installed before Start, because the first sequence already calls the hook there.
            g_pfnWorldLoadStepHook = FailAt;
            GameFixture f;
            QSTATUS result = f.Start();
            // A step of the first sequence fails Start itself. A step of the second leaves Start
            // successful and shows up in the first frame.
            if (sequence == 0) {
                EXPECT_TRUE(QFailed(result));
            } else {
                EXPECT_EQ(QS_OK, result);
                EXPECT_TRUE(QFailed(f.world->RunFrame()));
            }
            // The checks up to here are EXPECTs, which don't leave the function, so the hook is
            // cleared on every pass.
            g_pfnWorldLoadStepHook = nullptr;
            CTestWorld* world = f.world;
            EXPECT_FALSE(world->IsLoadComplete());
            // Unloading by hand keeps the world object alive, so its save count and cleared
            // pointers can still be read.
            world->Unload();
            EXPECT_EQ(0, world->m_nSaves);
            EXPECT_EQ(nullptr, world->m_pObjectsManager);
            EXPECT_EQ(nullptr, world->m_pMainFont);
        }
    }
}

// Counterpart of the failure test: the same Unload, after both sequences reached their end, saves
// exactly once.
TEST(GameWorld, OptionsAreSavedAtShutdownAfterACompletedLoad)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    CTestWorld* world = f.world;
    world->Unload();
    EXPECT_EQ(1, world->m_nSaves);
}

TEST(GameWorld, LoadingScreenDrawsTheLoadingPicture)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    // The cast relies on the fixture running the world on the in-memory engine, which keeps a
    // record of each draw call.
    CMemEngine* engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
    ASSERT_NE(nullptr, f.world->m_pLoading);
    EXPECT_EQ(1024, f.world->m_pLoading->GetPictureWidth());
    EXPECT_EQ(768, f.world->m_pLoading->GetPictureHeight());
    // The flag is set by hand so that this frame shows the loading screen. The records are cleared
    // next, so that only draws of this frame are searched.
    f.world->GetSharedInfos()->m_bLoading = 1;
    engine->ClearRecords();
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    bool picture = false;
    for (const MemDrawCall& d : engine->m_draws) {
        // A draw counts only if it comes from the loading object's own picture. It may have no
        // texture, or a texture without a name, so both pointers are tested before the name is
        // converted.
        if (d.object == f.world->m_pLoading->GetPicture() && d.textures[0] && d.textures[0]->GetName()) {
            std::string name = QUtf16ToUtf8(d.textures[0]->GetName());
            picture = name.find("loading.1024x768.png") != std::string::npos;
        }
    }
    EXPECT_TRUE(picture);
    f.world->GetSharedInfos()->m_bLoading = 0;
}

TEST(GameWorld, LoadingPictureWithoutASizeInItsNameUsesItsOwnSize)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    // The texture named here carries no size like "1024x768", which leaves the picture's real
    // size, 64 by 16, as the only source.
    static const char text[] = "[LOADING]\nLOADING_TEXTURE_PATH = progress_bar.1.png\n";
    // The size is passed without the literal's terminating zero, so the zero doesn't become part
    // of the parameter text.
    CParametersStaticCopy params(text, sizeof(text) - 1, QUALTRO_KEY);
    CParameters* saved = ctx->m_pAppParams;
    // The context only borrows these parameters while the local loading screen reads them.
    ctx->m_pAppParams = &params;
    CLoading loading(ctx);
    loading.SetServices(f.world->GetScreenServices());
    QSTATUS result = loading.Load();
    // Put back before the checks: params lives in this function and is destroyed before the
    // fixture, whose context would otherwise keep a pointer to it.
    ctx->m_pAppParams = saved;
    EXPECT_EQ(QS_OK, result);
    EXPECT_EQ(64, loading.GetPictureWidth());
    EXPECT_EQ(16, loading.GetPictureHeight());
    loading.Release();
}

// ---------------------------------------------------------------------------------------------
// State machine

TEST(GameWorld, StateMachine)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    ASSERT_EQ(QS_OK, w->RunFrame());  // state 5 loads the world
    ASSERT_EQ(WORLD_STATE_IDLE, w->GetState());

    struct SkipCase {
        int32_t from, to;
    };
    // Each row gives the state before and after SkipStep(false). Splash screens skip to loading
    // the world, a requested video or picture skips to play, and the last two rows show states
    // that a skip leaves alone.
    const SkipCase skips[] = {{WORLD_STATE_SPLASH, WORLD_STATE_LOAD_WORLD},
                              {WORLD_STATE_REQUESTED_VIDEO, WORLD_STATE_PLAYING},
                              {WORLD_STATE_REQUESTED_PICTURE, WORLD_STATE_PLAYING},
                              {WORLD_STATE_IDLE, WORLD_STATE_IDLE},
                              {WORLD_STATE_LOAD_WORLD, WORLD_STATE_LOAD_WORLD}};
    for (const SkipCase& c : skips) {
        // Setting the state directly makes the rows independent of each other and of their order.
        w->SetState(c.from);
        w->SkipStep(false);
        EXPECT_EQ(c.to, w->GetState()) << "from " << c.from;
    }

    // The splash screens are done: the render moves on to loading the world.
    w->SetState(WORLD_STATE_SPLASH);
    ASSERT_EQ(QS_OK, w->Render());
    EXPECT_EQ(WORLD_STATE_LOAD_WORLD, w->GetState());

    // A language change to the language in force starts nothing; another one goes to state 4,
    // whose step applies it and asks for the menu.
    w->SetState(WORLD_STATE_IDLE);
    uint32_t current = w->m_pStringsManager->GetLanguage();
    EXPECT_EQ(QS_OK, w->ChangeLanguage(current));
    EXPECT_EQ(WORLD_STATE_IDLE, w->GetState());
    // Picks a language index that surely differs from the current one: 0 gives 1, anything else
    // gives 0.
    uint32_t other = current == 0 ? 1 : 0;
    EXPECT_EQ(QS_OK, w->ChangeLanguage(other));
    EXPECT_EQ(WORLD_STATE_LANGUAGE, w->GetState());
    // The change waits for the captured screen to fade out.
    w->GetContext()->m_dFrameStep = 1.0;
    // One update with the fade just begun: the old language must still be in force.
    EXPECT_EQ(QS_OK, w->Update());
    EXPECT_EQ(current, w->m_pStringsManager->GetLanguage());
    // Stops as soon as the state changes. The limit of 60 frames turns a fade that never ends into
    // a failed check below instead of an endless loop.
    for (int frame = 0; frame < 60 && w->GetState() == WORLD_STATE_LANGUAGE; frame++)
        EXPECT_EQ(QS_OK, w->Update());
    EXPECT_EQ(other, w->m_pStringsManager->GetLanguage());
    EXPECT_EQ(WORLD_STATE_CHANGE_OBJECT, w->GetState());
    EXPECT_EQ(0, w->GetSharedInfos()->m_bLoading);

    // Quit makes the next update fail.
    w->SetState(WORLD_STATE_PLAYING);
    // This update with the quit flag still clear shows that the failure after it comes from the
    // flag and not from the state.
    EXPECT_EQ(QS_OK, w->Update());
    w->GetSharedInfos()->m_bQuit = 1;
    EXPECT_EQ(QS_FAIL, w->Update());
    EXPECT_TRUE(QFailed(w->RunFrame()));
}

namespace {
// A charset font of one page whose glyph i stands for character i XOR 0x80.
CVessaFontEx* MakeXorCharset(WorldContext* ctx)
{
    // XOR with 0x80 undoes itself, so the same operation leads from glyph to character and back:
    // glyph 0xC8 stands for 0x48, and character 0x48 for glyph 0xC8.
    std::vector<uint16_t> codes;
    for (uint16_t i = 0; i < 256; i++)
        codes.push_back(i ^ 0x80);
    std::vector<uint8_t> bytes = MakeCharset({{0x1, 0, codes, 8, 256.0f, 256.0f}}, 1, {});
    CVessaFontEx* font = new CVessaFontEx(ctx);
    // If either step fails, the font is released and deleted here and the caller gets null. On
    // success the caller owns the font.
    if (QFailed(font->Create(FONT_TYPE_CHARSET, FONTCREATE_SCREEN, 64)) ||
        QFailed(font->MakeFontCharsetFromAddress(bytes.data(), (uint32_t)bytes.size()))) {
        font->Release();
        delete font;
        return nullptr;
    }
    return font;
}

// Hands the font over to the world, which must already have a main font, since the old one is
// released without a null test.
void ReplaceMainFont(CHiddenObjectsWorld* world, CVessaFont* font)
{
    // The extra font may be the same object as the main font. It has to be redirected before the
    // main font is deleted, or it would point to freed memory.
    if (world->m_pExtraFont == world->m_pMainFont)
        world->m_pExtraFont = font;
    world->m_pMainFont->Release();
    delete world->m_pMainFont;
    world->m_pMainFont = font;
}
}  // namespace

TEST(GameWorld, TitleIsTheGameStringInCharactersOfTheCharset)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    CVessaFontEx* font = MakeXorCharset(w->GetContext());
    ASSERT_NE(nullptr, font);
    ReplaceMainFont(w, font);
    CStringsRaw* strings = w->m_pStringsManager->GetStrings();
    ASSERT_GT(strings->GetCount(), 0u);
    const char16_t glyphs[] = {0xC8, 0xE9, 0x41, 0x120, 0};  // the last one lies on a missing page
    // Entry 0 of the table is the string the title is built from, so only that one is replaced.
    ASSERT_EQ(QS_OK, strings->Replace(glyphs, 0));
    char16_t title[64];
    EXPECT_EQ(QS_OK, w->BuildTitle(HO_WINDOW_CLASS, u"", title, 64));
    // Traced through the charset: 0xC8 gives 0x48 "H", 0xE9 gives 0x69 "i" and 0x41 gives 0xC1.
    // 0x120 has no page in this one-page font and comes through unchanged.
    EXPECT_EQ(std::u16string(u"Hi\u00C1\u0120"), std::u16string(title));

    // Empty tables: the title says so, as it stands.
    strings->Release();
    // The fallback text doesn't go through the charset. If it did, its letters would come out
    // shifted by 0x80.
    EXPECT_EQ(QS_OK, w->BuildTitle(HO_WINDOW_CLASS, u"", title, 64));
    EXPECT_EQ(std::u16string(u"MISSING GAME STRING !!!"), std::u16string(title));
}

namespace {
// Reads a whole resource into memory. A missing entry, an empty entry and a failed read all give
// an empty vector, so a caller can only tell that there are no bytes.
std::vector<uint8_t> ReadEntry(CHiddenObjectsWorld* world, const char16_t* name)
{
    std::vector<uint8_t> bytes;
    CStream* s = world->OpenResourceStream(name, 1);
    if (!s)
        return bytes;
    bytes.resize((size_t)s->GetBytesLeft());
    if (!bytes.empty() && !s->Read(bytes.data(), 1, (uint32_t)bytes.size()))
        bytes.clear();
    // Reached after a failed read as well, so the stream is closed and deleted on each path that
    // opened one.
    s->Close();
    delete s;
    return bytes;
}
}  // namespace

TEST(GameWorld, AFailedLanguageChangeKeepsThePreviousLanguage)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    ASSERT_EQ(QS_OK, w->RunFrame());
    CStringsManager* strings = w->m_pStringsManager;
    // The test needs language 0 in force and language 1 still on offer, otherwise the change below
    // would prove nothing.
    ASSERT_EQ(0u, strings->GetLanguage());
    ASSERT_TRUE(strings->IsAvailable(1));
    // Kept as a copy, so that the later comparison doesn't depend on table memory that the
    // language change may replace.
    const std::u16string english = strings->GetStrings()->GetString(0);

    // An external pack, searched first, holds the tables; the French level table has 3-byte units.
    const char* const names[] = {"strings/_strings.en.utf8.indexed.ucs2.raw",
                                 "strings/_strings.en.commons.utf8.indexed.ucs2.raw",
                                 "strings/_strings.fr.utf8.indexed.ucs2.raw",
                                 "strings/_strings.fr.commons.utf8.indexed.ucs2.raw"};
    CPackWriter pack;
    for (const char* name : names) {
        // The entries are read through the world before the external pack is opened, so they are
        // the game's own tables.
        std::vector<uint8_t> bytes = ReadEntry(w, QUtf8ToUtf16(name).c_str());
        ASSERT_FALSE(bytes.empty()) << name;
        // Matches the French level table only; the commons table has ".fr.commons" in its name and
        // stays intact. One bad table of the two is thus enough to make the change fail.
        if (std::strstr(name, ".fr.utf8"))
            bytes[0] = 3;
        pack.Add(name, bytes.data(), bytes.size());
    }
    std::string path = ScratchDir() + "language.pak";
    ASSERT_TRUE(pack.WriteFile(path));
    ASSERT_EQ(QS_OK, w->OpenExternalPacker(QUtf8ToUtf16(path).c_str(), 0, nullptr));
    ASSERT_EQ(QS_OK, LoadResPackerDichotomy(&w->m_externalPacker, &w->GetContext()->m_nLastError));

    w->SetState(WORLD_STATE_PLAYING);
    ASSERT_EQ(QS_OK, w->ChangeLanguage(1));
    // ChangeLanguage accepts the request, since the damaged table only comes into play when the
    // language step applies it.
    ASSERT_EQ(WORLD_STATE_LANGUAGE, w->GetState());
    // The change waits for the captured screen to fade out.
    w->GetContext()->m_dFrameStep = 1.0;
    // The updates must succeed even though the language can't be loaded: the failure is absorbed
    // by the language step and doesn't end the game.
    for (int frame = 0; frame < 60 && w->GetState() == WORLD_STATE_LANGUAGE; frame++)
        ASSERT_EQ(QS_OK, w->Update());
    // After the failure the language is no longer on offer, while the manager, the shared infos
    // and the strings all still agree on language 0.
    EXPECT_FALSE(strings->IsAvailable(1));
    EXPECT_EQ(0u, strings->GetLanguage());
    EXPECT_EQ(0, w->GetSharedInfos()->m_nLanguage);
    EXPECT_EQ(english, std::u16string(strings->GetStrings()->GetString(0)));
    EXPECT_EQ(WORLD_STATE_CHANGE_OBJECT, w->GetState());  // back to the menu
    EXPECT_EQ(0, w->GetSharedInfos()->m_bLoading);
    // The world is stopped before its pack is deleted, because a platform may refuse to delete a
    // file that is still open.
    f.Stop();
    QFileDeleteA(path.c_str());
}

TEST(GameWorld, DeveloperKeysAndSystemMenu)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    // One message object serves for all the key presses; only wParam changes between them.
    SWorldMessage key = {nullptr, WORLDMSG_KEYDOWN, KEY_F2, 0};
    // An ignored developer key still returns QS_OK, so the flag and not the result shows whether
    // it took effect.
    EXPECT_EQ(QS_OK, w->OnMessage(&key));
    EXPECT_EQ(0, w->GetSharedInfos()->m_bShowLevelLine);  // developer mode off
    w->GetSharedInfos()->m_bDeveloperMode = 1;
    EXPECT_EQ(QS_OK, w->OnMessage(&key));
    EXPECT_EQ(1, w->GetSharedInfos()->m_bShowLevelLine);
    key.wParam = KEY_DIVIDE;  // numeric-pad divide freezes the game
    w->OnMessage(&key);
    EXPECT_EQ(0.0f, w->m_fSpeedFactor);
    // Multiply sets the speed factor back to 1 after divide brought it to 0.
    key.wParam = KEY_MULTIPLY;
    w->OnMessage(&key);
    EXPECT_EQ(1.0f, w->m_fSpeedFactor);
    SWorldMessage menu = {nullptr, WORLDMSG_SYSCOMMAND, WORLDSYSCMD_KEYMENU, 0};
    // The same system command gives two answers by lParam: QS_FAIL when it is 0, and QS_OK when
    // the second half of the pair holds 5.
    EXPECT_EQ(QS_FAIL, w->OnMessage(&menu));
    menu.lParam = WorldMessagePair(0, 5);
    EXPECT_EQ(QS_OK, w->OnMessage(&menu));
}

// ---------------------------------------------------------------------------------------------
// Update order

namespace {
// Names in the order the recorders were updated. It is shared by all of them, so it is cleared
// before each update that is measured.
std::vector<std::string> g_order;
// Stands in for a manager of type T. Its Update notes the name and doesn't call T's own, so the
// swapped manager does no work and needs no loaded data.
template <class T>
class Rec : public T {
public:
    Rec(WorldContext* ctx, const char* name) : T(ctx), m_name(name) {}
    QSTATUS Update() override
    {
        g_order.push_back(m_name);
        return QS_OK;
    }
    // Only the pointer is kept, which is enough for the string literals passed in here.
    const char* m_name;
};
// Frees the manager in the slot, if there is one, and puts a recorder of the same type there. The
// recorder is only constructed, never loaded, and the world's slot now holds the pointer to it.
template <class T>
void Swap(T*& slot, WorldContext* ctx, const char* name)
{
    if (slot) {
        slot->Release();
        delete slot;
    }
    slot = new Rec<T>(ctx, name);
}
}  // namespace

TEST(GameWorld, UpdateRunsTheManagersInTheirOrder)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    ASSERT_EQ(QS_OK, w->RunFrame());
    WorldContext* ctx = w->GetContext();
    delete w->m_plistComponents;  // the swapped managers are not components
    w->m_plistComponents = nullptr;
    Swap(w->m_pBorders, ctx, "borders");
    Swap(w->m_pTransitions, ctx, "transitions");
    Swap(w->m_pDragDropManager, ctx, "dragdrop");
    Swap(w->m_pFadeManager, ctx, "fades");
    Swap(w->m_pTimerManager, ctx, "timers");
    Swap(w->m_pSurroundManager, ctx, "surround");
    Swap(w->m_pPositionManager, ctx, "position");
    Swap(w->m_pRotationManager, ctx, "rotation");
    Swap(w->m_pScalingManager, ctx, "scaling");
    Swap(w->m_pPopupManager, ctx, "popups");
    Swap(w->m_pToolboxManager, ctx, "toolbox");
    Swap(w->m_pTutoManager, ctx, "tutorials");
    Swap(w->m_pTouchScreen, ctx, "touch");
    Swap(w->m_pCursors, ctx, "cursors");
    // The swaps may be listed in any order, as the recorded order comes from the world's Update
    // alone.
    g_order.clear();
    ASSERT_EQ(QS_OK, w->Update());
    const std::vector<std::string> expected = {"borders",  "transitions", "dragdrop", "fades",  "timers",
                                               "surround", "position",    "rotation", "scaling", "popups",
                                               "toolbox",  "tutorials",   "touch",    "cursors"};
    EXPECT_EQ(expected, g_order);
    // While loading only the progress bar runs its step; the managers after it still update.
    g_order.clear();
    w->GetSharedInfos()->m_bLoading = 1;
    ASSERT_EQ(QS_OK, w->Update());
    EXPECT_EQ(expected, g_order);
    w->GetSharedInfos()->m_bLoading = 0;
}

namespace {
// Notes the mask of each particle pass instead of drawing, which is enough to see how the world
// splits the kinds between passes.
class CMaskRecorder : public CParticules {
public:
    using CParticules::CParticules;
    void RenderByMask(uint32_t mask) override { masks.push_back(mask); }
    std::vector<uint32_t> masks;
};
}  // namespace

TEST(GameWorld, RenderDrawsThePulsesFirstAndTheOtherParticlesAfterTheScene)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    ASSERT_EQ(QS_OK, w->RunFrame());
    delete w->m_plistComponents;  // the swapped manager is not a component
    w->m_plistComponents = nullptr;
    w->m_pParticules->Release();
    delete w->m_pParticules;
    // The local pointer keeps the derived type, so the recorded masks can be read after the world
    // has taken the object into its slot.
    CMaskRecorder* particles = new CMaskRecorder(w->GetContext());
    w->m_pParticules = particles;
    ASSERT_EQ(QS_OK, w->Render());
    // The second mask is the complement of the first. Together they cover all 32 bits without
    // overlap, so no kind is drawn twice or left out.
    const std::vector<uint32_t> expected = {PARTICLE_KIND_PULSE, ~(uint32_t)PARTICLE_KIND_PULSE};
    EXPECT_EQ(expected, particles->masks);
}

// ---------------------------------------------------------------------------------------------
// Layout and input

TEST(GameWorld, DesignLayoutTable)
{
    struct Case {
        float w, h;
        float offX, offY, sx, sy;
    };
    // The scale is width / 1024 on both axes: 1920 gives 1.875 and 800 gives 0.78125. For 800x600
    // the scaled height is 768 * 0.78125 = 600, which fits with no offset. At 1024x600 the design
    // is 168 too tall and moves up by 114, more than half, so it isn't centred. At 1920x1080 the
    // same 114 is scaled: 114 * 1.875 = 213.75.
    const Case cases[] = {
        {1920, 1080, 0.0f, -213.75f, 1.875f, 1.875f},
        {800, 600, 0.0f, 0.0f, 0.78125f, 0.78125f},
        {1024, 600, 0.0f, -114.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SDesignLayout l;
        float safe[4], overflow[2];
        EXPECT_TRUE(CHiddenObjectsWorld::ComputeDesignLayout(c.w, c.h, 1024, 768, 0, true, &l, safe, overflow));
        EXPECT_FLOAT_EQ(c.offX, l.fOffsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(c.offY, l.fOffsetY) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(c.sx, l.fScaleX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(c.sy, l.fScaleY) << c.w << "x" << c.h;
        // The same safe values are expected in every row, so they don't vary with the window size.
        EXPECT_FLOAT_EQ(64.0f, safe[0]);
        EXPECT_FLOAT_EQ(1308.0f, safe[3]);
    }
}

TEST(GameWorld, LargeWindowStretchesTheDesignSizedVirtualScreen)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start(1920, 1080));
    WorldContext* ctx = f.world->GetContext();
    EXPECT_EQ(1024, ctx->m_nVirtualWidth);
    EXPECT_EQ(768, ctx->m_nVirtualHeight);
    EXPECT_FLOAT_EQ(1.875f, ctx->m_fScaleX);
    EXPECT_FLOAT_EQ(1.40625f, ctx->m_fScaleY);
}

// With a window smaller than the design, the virtual screen takes the window's own size, and the
// reduction moves into the layout scale: 800 / 1024 = 0.78125.
TEST(GameWorld, SmallWindowBecomesTheVirtualScreen)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start(800, 600));
    WorldContext* ctx = f.world->GetContext();
    EXPECT_EQ(800, ctx->m_nVirtualWidth);
    EXPECT_EQ(600, ctx->m_nVirtualHeight);
    EXPECT_FLOAT_EQ(0.78125f, f.world->GetSharedInfos()->m_layout.fScaleX);
}

// ---------------------------------------------------------------------------------------------
// Shell texts and helpers

TEST(Shell, BoxTextsAndPaths)
{
    char16_t text[600];
    // The detail is appended in parentheses after the fixed text. With an empty detail, as in the
    // next call, the parentheses and the blank line before them are left out too.
    BuildShellErrorText(u"Missing file: Data_full_Win32\\HiddenObjects_full_Win32.HD.pak", text, 600);
    EXPECT_EQ(std::u16string(u"An error occurred while loading.\n\nThe application will now exit.\n\n(Missing file: "
                             u"Data_full_Win32\\HiddenObjects_full_Win32.HD.pak)"),
              std::u16string(text));
    BuildShellErrorText(u"", text, 600);
    EXPECT_EQ(std::u16string(SHELL_ERROR_TEXT), std::u16string(text));
    BuildShellBoxCaption(false, text, 600);
    EXPECT_EQ(std::u16string(u"Error (v3,101)"), std::u16string(text));
    BuildShellBoxCaption(true, text, 600);
    EXPECT_EQ(std::u16string(u"Warning (v3,101)"), std::u16string(text));
    BuildShellPackPath(u"Data_full_Win32\\", u"Game", u"Win32", u".HD", text, 600);
    // The parts join as folder, name, "_full_", platform, suffix and ".pak". The folder must bring
    // its own trailing separator, as none is added.
    EXPECT_EQ(std::u16string(u"Data_full_Win32\\Game_full_Win32.HD.pak"), std::u16string(text));
    BuildShellLogPath(u"Data_full_Win32\\", u"Game", text, 600);
    // The log goes one folder above the data. The ".." stays in the text and isn't resolved.
    EXPECT_EQ(std::u16string(u"Data_full_Win32\\..\\Game.log"), std::u16string(text));
}

TEST(Shell, StartRendererByShortName)
{
    ModuleSlots slots = {};
    const int ids[2] = {RENDERER_DX9, RENDERER_GL};
    // Registers two renderers in the local slots, each pointing to its entry in the descriptor
    // table, which is indexed by renderer id.
    for (int id : ids) {
        ModuleRegistration* reg = RegisterModule(MODULE_3D, &slots);
        ASSERT_NE(reg, nullptr);
        reg->m_pDescriptor = &g_RendererDescriptors[id];
    }
    struct Case {
        const char16_t* key;
        uint32_t id;
    };
    // Names match without regard to case. A name that isn't registered, an empty one and null all
    // give the default passed as the last argument.
    const Case cases[] = {{u"GL", RENDERER_GL}, {u"gl", RENDERER_GL}, {u"DX9", RENDERER_DX9},
                          {u"DX81", RENDERER_DX9},  // not registered
                          {u"", RENDERER_DX9},     {nullptr, RENDERER_DX9}};
    for (const Case& c : cases)
        EXPECT_EQ(ShellRendererId(&slots, c.key, RENDERER_DX9), c.id);
    ReleaseModuleLists(&slots);
    // With the lists released, even a name that matched before falls back to the default.
    EXPECT_EQ(ShellRendererId(&slots, u"GL", RENDERER_DX9), (uint32_t)RENDERER_DX9);
}

TEST(Shell, AssetClasses)
{
    struct Case {
        uint32_t w, h, dw, dh;
        const char16_t* suffix;
    };
    // A window larger than the design keeps .HD. Halving 2048 once gives 1024, which still covers
    // 640, hence .MD; halving twice gives exactly 512, so an exact fit already counts as .SD.
    const Case cases[] = {{1920, 1080, 1024, 768, u".HD"},
                          {640, 480, 2048, 1536, u".MD"},
                          {512, 384, 2048, 1536, u".SD"}};
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(c.suffix),
                  std::u16string(AssetClassTable[AssetClassFromHalvings(ComputeAssetHalvings(c.w, c.h, c.dw, c.dh))]
                                     .szSuffix));
}

TEST(Shell, DeveloperCodeIsASettingAndOffWhenEmpty)
{
    // Shipped: the code is set but developer access is off.
    CParametersStaticCopy shipped(g_szBuiltInAppParams, g_nBuiltInAppParamsSize, QUALTRO_KEY);
    // Starts with text in it, so the empty result proves that the function wrote to the buffer.
    char code[64] = "x";
    ReadDeveloperCode(&shipped, code, sizeof(code));
    EXPECT_STREQ("", code);
    static const char on[] = "[DEVELOPER]\nDEVELOPER_ACCESS = 1\nDEVELOPER_ACCESS_CODE = qarmitule\n";
    CParametersStaticCopy enabled(on, sizeof(on) - 1, QUALTRO_KEY);
    ReadDeveloperCode(&enabled, code, sizeof(code));
    EXPECT_STREQ("qarmitule", code);
    // A size of 4 leaves room for three characters and the terminating zero.
    ReadDeveloperCode(&enabled, code, 4);  // bounded
    EXPECT_STREQ("qar", code);

    // An empty code matches nothing, which is how developer access stays off. Otherwise the exact
    // text gives 1 and the text with one star after it gives 2; a missing character or a second
    // star gives 0.
    EXPECT_EQ(0, MatchDeveloperCode("", u"qarmitule"));
    EXPECT_EQ(1, MatchDeveloperCode("qarmitule", u"qarmitule"));
    EXPECT_EQ(2, MatchDeveloperCode("qarmitule", u"qarmitule*"));
    EXPECT_EQ(0, MatchDeveloperCode("qarmitule", u"qarmitul"));
    EXPECT_EQ(0, MatchDeveloperCode("qarmitule", u"qarmitule**"));
}

// ---------------------------------------------------------------------------------------------
// Options

TEST(GameWorld, PrefetchFileSetsDeveloperModeAndFlags)
{
    std::string folder = std::string(QUALTRO_BINARY_DIR) + "/tests/game/world/prefetch/";
    // The result isn't checked, since the folder may exist already. If it is really missing,
    // opening the file below fails the test.
    QCreateDirectoryW(QUtf8ToUtf16(folder).c_str());
    std::string path = folder + "prefetch.params";
    struct Case {
        std::vector<uint8_t> bytes;  // empty: no file
        QSTATUS result;
        uint8_t developer, prefetch, charset;
    };
    // The first byte is the version and must be 2. Bytes 1, 3 and 5 hold the three flags in the
    // order of the columns, while the 9s in bytes 2 and 4 of the first row show that those don't
    // affect them. The last three rows expect 0, 1, 0, the values of a world that has read
    // nothing.
    const Case cases[] = {
        {{2, 1, 9, 0, 9, 1}, QS_OK, 1, 0, 1},
        {{2, 0, 0, 1, 0, 0}, QS_OK, 0, 1, 0},
        {{3, 1, 0, 0, 0, 1}, QS_OK, 0, 1, 0},  // another version changes nothing
        {{2, 1, 0}, QS_OK, 0, 1, 0},           // short record: nothing
        {{}, QS_FAIL, 0, 1, 0},                // no file
    };
    for (const Case& c : cases) {
        // Removes the file of the previous row, so that the row without bytes really finds none.
        QFileDeleteA(path.c_str());
        if (!c.bytes.empty()) {
            FILE* f = QFileOpenA(path.c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            fclose(f);
        }
        // A new world for each row, so that flags set by one record can't carry over to the next.
        CHiddenObjectsWorld world;
        world.SetDataPaths(u"HiddenObjects", QUtf8ToUtf16(folder).c_str());
        EXPECT_EQ(c.result, world.ReadPrefetch());
        EXPECT_EQ(c.developer, world.GetSharedInfos()->m_bDeveloperMode);
        EXPECT_EQ(c.prefetch, world.GetSharedInfos()->m_bPrefetchFlag);
        EXPECT_EQ(c.charset, world.m_bForceCharsetFont);
    }
    QFileDeleteA(path.c_str());
}

// Each frame phase and each release rank belongs to one row, and every manager the table makes is
// released by its row.
TEST(GameWorld, ManagerTableGivesEachPhaseAndReleaseOneRow)
{
    uint32_t count = 0;
    const WorldManagerRow* rows = WorldManagerRows(&count);
    ASSERT_GT(count, 0u);
    // RELEASE_NONE comes after the real ranks, so it also serves as their number and must never be
    // used as an index.
    uint32_t updates[UPDATE_PHASE_COUNT] = {}, renders[RENDER_PHASE_COUNT] = {}, releases[RELEASE_NONE] = {};
    for (uint32_t i = 0; i < count; i++) {
        const WorldManagerRow& row = rows[i];
        // The phases are bits of a mask, and a row may hold several: a mask of 5 adds one to
        // phases 0 and 2.
        for (uint32_t p = 0; p < UPDATE_PHASE_COUNT; p++)
            updates[p] += (row.nUpdatePhases >> p) & 1;
        for (uint32_t p = 0; p < RENDER_PHASE_COUNT; p++)
            renders[p] += (row.nRenderPhases >> p) & 1;
        if (row.eRelease != RELEASE_NONE)
            releases[row.eRelease]++;
        // These five checks tie each setting to its function: both are present or both are absent,
        // so no phase, sequence, rank or chunk is without the function that serves it.
        EXPECT_EQ(row.nUpdatePhases != 0, row.pfnUpdate != nullptr) << i;
        EXPECT_EQ(row.nRenderPhases != 0, row.pfnRender != nullptr) << i;
        EXPECT_EQ(row.eSequence != LOAD_NONE, row.pfnLoad != nullptr) << i;
        EXPECT_EQ(row.eRelease != RELEASE_NONE, row.pfnRelease != nullptr) << i;
        EXPECT_EQ(row.nChunkId != 0, row.pfnSync != nullptr) << i;
        if (row.nChunkId != 0) {
            // The lookup returns one row per chunk id. If two rows shared an id, at least one of
            // them would get the other's address back and fail here.
            EXPECT_EQ(&row, WorldChunkRow(row.nChunkId)) << "chunk " << row.nChunkId << " of two rows";
            EXPECT_NE(nullptr, row.pfnManager) << i;
        }
        // A row that can reach a manager must also have a release rank, or that manager would
        // outlive Unload.
        if (row.pfnManager) {
            EXPECT_NE(RELEASE_NONE, row.eRelease) << i;
        }
    }
    for (uint32_t p = 0; p < UPDATE_PHASE_COUNT; p++)
        EXPECT_EQ(1u, updates[p]) << "update phase " << p;
    for (uint32_t p = 0; p < RENDER_PHASE_COUNT; p++)
        EXPECT_EQ(1u, renders[p]) << "render phase " << p;
    // Exactly one row for each rank: 0 would be a gap in the release order, and 2 would leave the
    // order of two rows open.
    for (uint32_t r = 0; r < RELEASE_NONE; r++)
        EXPECT_EQ(1u, releases[r]) << "release rank " << r;
}

// Unload releases every manager and clears its slot.
TEST(GameWorld, UnloadReleasesEveryManagerOfTheTable)
{
    // The clock is created before the fixture, so it is in place when Start runs and outlasts the
    // world.
    FakeClock clock;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    // The profile of the sample game stays as the other tests expect it.
    w->GetSharedInfos()->m_bNoProfileSave = 1;
    // Each frame advances the clock by a thirtieth of a second, so the 300 frames allow ten
    // seconds of game time for the load to complete.
    for (int frame = 0; frame < 300 && !w->IsLoadComplete(); frame++) {
        clock.Advance(FakeClock::s_frequency / 30);
        ASSERT_EQ(QS_OK, w->RunFrame()) << frame;
    }
    uint32_t count = 0;
    const WorldManagerRow* rows = WorldManagerRows(&count);
    for (uint32_t i = 0; i < count; i++) {
        if (rows[i].pfnManager) {
            // The slots must be filled first, otherwise the null checks after Unload would pass
            // without anything having been released.
            EXPECT_NE(nullptr, rows[i].pfnManager(*w)) << i;
        }
    }
    ASSERT_EQ(QS_OK, w->Unload());
    for (uint32_t i = 0; i < count; i++) {
        if (rows[i].pfnManager) {
            EXPECT_EQ(nullptr, rows[i].pfnManager(*w)) << i;
        }
    }
    // The profile manager is checked by its own member, in addition to the slots reached through
    // the table.
    EXPECT_EQ(nullptr, w->m_pProfileManager);
}
