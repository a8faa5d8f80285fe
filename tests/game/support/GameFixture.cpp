/*
 * Gives the tests a running game on the sample data: it builds the data once, starts a world with
 * memory modules in place of the real renderer and audio, plays it to the first scene and reads
 * back its log. Start must succeed before PlayFromTitle, which drives the world frame by frame.
 * Stop also runs from the destructor and undoes Start in reverse, the world before the parameters
 * it was given. The options folder is one setting shared by the fixtures of a program, so the last
 * Start with its own folder decides it for the others too.
 */
#include "tests/game/support/GameFixture.h"

#include <cstdio>
#include <cstdlib>

#include "HiddenObjects/src.v3/core/BuiltInParams.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/OptionsTestHelpers.h"
#include "tests/support/MemoryAudio.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

const std::string& SampleRoot()
{
    static std::string root;
    if (root.empty()) {
        // Each test program has its own copy: programs may run at the same time.
        root = ScratchDir() + "sample";
        std::string error;
        // A failed build ends the program, because root is already set and a later call would
        // return the half-built folder.
        if (!BuildSampleData(root, "", &error)) {
            std::fprintf(stderr, "sample data: %s\n", error.c_str());
            std::abort();
        }
    }
    return root;
}

// The worlds of the tests keep their options in the program's scratch folder.
static CAppDataScope& AppDataScope()
{
    // Built on the first call and kept until the program ends, so the folder hook stays installed
    // between fixtures; later calls only hand back the scope to change its folder.
    static CAppDataScope scope(ScratchDir() + "appdata");
    return scope;
}

QSTATUS GameFixture::Start(uint32_t width, uint32_t height, uint32_t rendererId)
{
    CAppDataScope& scope = AppDataScope();
    if (!appData.empty())
        scope.Set(appData);
    if (root.empty())
        root = SampleRoot();
    // The separator at the end is needed, as the pack's name is appended directly to this path.
    dataFolder = QUtf8ToUtf16(root) + u"/Data_full_Win32\\";
    logPath = QUtf8ToUtf16(root) + u"/HiddenObjects.log";
    // Removes the log of an earlier run on the same root, so that LogLines does not return its
    // lines.
    QFileDeleteW(logPath.c_str());
    worldParams = new CParametersStaticCopy(g_szBuiltInWorldParams, g_nBuiltInWorldParamsSize, QUALTRO_KEY);
    appParams = new CParametersStaticCopy(g_szBuiltInAppParams, g_nBuiltInAppParamsSize, QUALTRO_KEY);
    world = new CTestWorld();
    world->m_bForceCharsetFont = 1;
    world->m_nPlatform = PLATFORM_WIN32;
    WorldContext* ctx = world->GetContext();
    std::u16string pack = dataFolder + u"HiddenObjects_full_Win32.HD.pak";
    // When this or a later step fails, the world and parameters stay allocated until Stop frees
    // them.
    if (QFailed(world->SetParameters(worldParams, appParams, nullptr, pack.c_str(), 0, FindResPackerEntry,
                                     logPath.c_str())))
        return QS_FAIL;
    RegisterModule3D_Memory(ctx, rendererId);
    if (withAudio)
        RegisterModuleAudio_Memory(ctx, AUDIO_DX81);
    // The ids must be those registered above; audio is 0 when no audio module was registered.
    if (QFailed(ValidPlatform(rendererId, withAudio ? AUDIO_DX81 : 0, 0, 0, ctx)))
        return QS_FAIL;
    world->LoadOptions(u"HiddenObjects", dataFolder.c_str(), 0, 0, 1);
    QSTATUS result =
        world->Load(nullptr, width, height, 32, 0, false, true, true, 1, dataFolder.c_str(), 0xFFFF, 0xFFFF);
    if (QSucceeded(result) && !showSplashscreens && world->GetState() == WORLD_STATE_SPLASH)
        world->SkipStep(false);
    if (QFailed(result) && !g_pfnWorldLoadStepHook)
        std::fprintf(stderr, "load failed: %s\n", QUtf16ToUtf8(ctx->m_szLastError).c_str());
    return result;
}

void GameFixture::Stop()
{
    if (world) {
        world->Unload();
        delete world;
        world = nullptr;
    }
    // Puts the shared folder back for the next fixture, since Start sets nothing when appData is
    // empty. It comes after Unload, so the folder does not change under a world still closing.
    if (!appData.empty())
        AppDataScope().Set(ScratchDir() + "appdata");
    delete worldParams;
    delete appParams;
    worldParams = appParams = nullptr;
}

bool GameFixture::PlayFromTitle(const std::function<QSTATUS()>& frame)
{
    auto step = [&]() { return frame ? frame() : world->RunFrame(); };
    auto current = [&]() -> CObjectsBase* {
        CObjectsManager* objects = world->m_pObjectsManager;
        return world->GetState() == WORLD_STATE_PLAYING && objects ? objects->m_pCurrent : nullptr;
    };
    auto settled = [&]() { return !world->m_pTransitions || world->m_pTransitions->IsCaptureFaded(); };
    // One counter serves both loops: a title that settles after 150 frames leaves 650 of the 800
    // for the scene.
    int frames = 0;
    for (; frames < 400 && !(current() && current()->m_nKind == OBJECT_KIND_MENU && settled()); frames++)
        if (QFailed(step()))
            return false;
    CObjectsBase* title = current();
    if (!title || title->m_nKind != OBJECT_KIND_MENU)
        return false;
    CObjectsInterfaceMenu* menu = static_cast<CObjectsInterfaceMenu*>(title);
    // The inputs go straight to the menu with no frame between them, so each page test below sees
    // the page the previous input left.
    menu->ApplyMenuInput(MENU_INPUT_PLAY, -1, menu->m_anTexts[MENU_TEXT_PLAY]);
    if (menu->m_nPage == MENU_PAGE_PROFILES)
        menu->ApplyMenuInput(MENU_INPUT_ROW, 0, -1);
    if (menu->m_nPage == MENU_PAGE_PROFILE_NAME)
        menu->ApplyMenuInput(MENU_INPUT_NAME_OK, -1, -1);
    for (; frames < 800; frames++) {
        if (current() && current() != title && settled())
            return true;
        if (QFailed(step()))
            return false;
    }
    return false;
}

std::vector<std::string> GameFixture::LogLines() const
{
    // Blank lines are kept and a last line without a line end counts: "a\r\n\r\nb" gives "a", ""
    // and "b". A missing file gives no lines.
    std::vector<std::string> lines;
    FILE* f = QFileOpenW(logPath.c_str(), "rb");
    if (!f)
        return lines;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}
