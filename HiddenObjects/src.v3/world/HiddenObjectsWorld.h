// The game's world: the game block, the managers, the screen state machine, the load and release
// sequences, options and input routing.
#pragma once

#include <cstdint>
#include <string>

#include "HiddenObjects/src.v3/core/DeveloperCode.h"
#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/world/WorldManagers.h"

class CManagedObject;
class CFIFOList;
class CParameters;
struct SWorldServices;
struct SScreenServices;

// World commands (OnCommand).
enum {
    WORLD_COMMAND_MENU_LAYOUT = 11,
    WORLD_COMMAND_SKIP_STEP = 17,
    WORLD_COMMAND_PAGE_MORE = 18,
    WORLD_COMMAND_PAGE_NEXT = 19,
    WORLD_COMMAND_PAGE_BACK = 20,
};

// Layers that own a pointer gesture from its press to its release.
enum {
    INPUT_LAYER_NONE = 0,
    INPUT_LAYER_OBJECTS = 1,
    INPUT_LAYER_ABUSE = 2,
    INPUT_LAYER_POPUPS = 3,
};

// What the choice of an input layer looks at.
struct SInputState {
    bool captureFaded;   // no captured screen of a transition is visible any more
    bool popupText;
    bool popupMessage;
    bool toolboxOpen;
    bool playing;        // an objects manager and the playing state
    bool abuseActive;
    bool captured;       // an object holds the current press
};

// Called with the name of every step of the load sequences; a failure fails that step (test seam).
typedef QSTATUS (*PFN_WORLDLOADSTEP)(const char16_t* step);
extern PFN_WORLDLOADSTEP g_pfnWorldLoadStepHook;
class CHiddenObjectsWorld;
// Called at the end of every render, before the frame is presented (test seam).
typedef void (*PFN_WORLDRENDERHOOK)(CHiddenObjectsWorld* world);
extern PFN_WORLDRENDERHOOK g_pfnWorldRenderHook;

// Window class and application id of the game.
#define HO_WINDOW_CLASS u"VORTANE_HO_v3"

// Where the game reads its resources: textures, object files and data files from the pack, the
// other kinds from plain files (one LoadSource per four-bit field).
constexpr uint32_t GAME_LOAD_SOURCES = 0x42422;
// The game string that titles the window.
constexpr uint32_t GAME_TITLE_STRING = 0;
// Steps of the progress bar while the world loads its managers.
constexpr uint32_t WORLD_PROGRESS_STEPS = 42;
// Gamma level the quote key goes back to.
constexpr uint32_t WORLD_GAMMA_RESET_LEVEL = 127;
// Speed factor change of the developer keys.
constexpr float WORLD_SPEED_STEP = 0.05f;

// Asset size classes.
struct AssetClass {
    uint32_t nId;
    const char16_t* szSuffix;
    float fScale;
    uint32_t nHalvings;
};
extern const AssetClass AssetClassTable[4];

// Halvings of the assets of a screen against the design size (0: full-size assets).
uint8_t ComputeAssetHalvings(uint32_t screenWidth, uint32_t screenHeight, uint32_t designWidth,
                             uint32_t designHeight);
// Asset class row (1 .HD, 2 .MD, 3 .SD) for a number of halvings.
uint32_t AssetClassFromHalvings(uint32_t halvings);


class CHiddenObjectsWorld : public CGameWorldBase {
public:
    explicit CHiddenObjectsWorld(WorldContext* context = nullptr);
    ~CHiddenObjectsWorld() override;

    // CWorld
    QSTATUS Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                 bool fullscreen, bool resizable, bool vsync, int32_t orientation, const char16_t* dataFolder,
                 uint32_t virtualWidth, uint32_t virtualHeight) override;
    QSTATUS Unload() override;
    QSTATUS OnMessage(const SWorldMessage* msg) override;
    QSTATUS Update() override;
    QSTATUS Render() override;

    // CManagedWorld
    void OnGameHook() override {}
    QSTATUS LoadOptions(const char16_t* appName, const char16_t* dataFolder, int32_t a, int32_t b,
                        int32_t assetClassId) override;
    QSTATUS SaveOptions() override;
    QSTATUS OnCommand(int32_t code, uintptr_t argument) override;
    QSTATUS OnCharacter(uint32_t character) override;
    QSTATUS SaveOptionsAndProfile() override;
    QSTATUS OnResume() override;
    QSTATUS OnPause() override;
    QSTATUS SwitchFullscreen(const char16_t* className, const char16_t* appName, bool fullscreen, bool force,
                             void* menu) override;
    QSTATUS ResizeDisplay(uint32_t width, uint32_t height) override;
    QSTATUS BuildTitle(const char16_t* name, const char16_t* version, char16_t* out, uint32_t capacity) override;
    QSTATUS OnMouseDown(float x, float y, int32_t flag) override;
    QSTATUS OnMouseMove(float x, float y, int32_t flag) override;
    QSTATUS OnPinchEnd(float x, float y, int32_t flag) override;
    QSTATUS OnMouseUp(float x, float y, int32_t flag) override;
    QSTATUS OnPinch(float x1, float y1, float x2, float y2) override;
    QSTATUS OnZoom(float step) override;

    // Own operations
    virtual QSTATUS SetDataPaths(const char16_t* appName, const char16_t* dataFolder);
    virtual QSTATUS LoadWorld();
    virtual QSTATUS OnHookLast() { return QS_OK; }

    QSTATUS StartTransition(int32_t nextState, int32_t kind, int32_t argument) override;
    QSTATUS SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving) override;
    // The layer a press goes to (INPUT_LAYER_...).
    int32_t ChooseInputLayer() const;
    // The managers' state the input routing reads (a test seam).
    virtual SInputState ReadInputState() const;
    // Stores a web link and shows the menu's confirmation page; NULL (at shutdown) opens a link
    // whose quit the player confirmed, and forgets any other. An empty link clears it.
    void QueueWebLink(const char16_t* link) override;
    // Reads the keys of the options text in their order, each with its default and limits.
    void ReadOptions(CParameters* options);
    // The text of options.sav as SaveOptions writes it (before its line ends become CR LF).
    std::string FormatOptions();
    void KeepRefusedOptions(const char16_t* path, const void* text, size_t size);
    // Display name of the platform row ("Win32").
    const char16_t* PlatformDisplayName() const;
    void SkipStep(bool control);
    QSTATUS ReadPrefetch();

    bool ComputeDesignScale(float virtualWidth, float virtualHeight, float diagonal);
    void ApplyDesignLayout();
    QSTATUS Relayout();
    QSTATUS ChangeLanguage(uint32_t language) override;
    QSTATUS ApplyLanguage(uint32_t language);

    void SetProgressRange(uint32_t first, uint32_t last) override;
    QSTATUS StepProgress() override;
    void ResetProgress(bool draw);
    void FillProgress(bool draw);
    // The shared loading flag, and with it the renderer's present mode: the loading screen's frames
    // do not wait for the display's refresh, every other frame keeps the player's vertical sync.
    void SetLoading(bool loading);
    QSTATUS AddComponent(CManagedObject* manager);

protected:
    // Hover state after a release: the shown frame's object, else the scene.
    void RefreshHover(float x, float y);

public:

    // What the world gives each screen and sound manager it makes.
    const SScreenServices& GetScreenServices() const;

    // True once the world's load sequences ran to their end (options may then be saved).
    bool IsLoadComplete() const { return m_bLoadComplete != 0; }

    uint8_t m_bDataPathsDone;
    uint8_t m_bSecondByte;  // kept with the state block's layout; nothing reads it
    CFIFOList* m_plistComponents;
    int32_t m_nComponentCount;
    int32_t m_nPendingLanguage;
    // Kept for the game's screens (-1.0, -1.0, 0 at construction); nothing in the world reads them.
    float m_fReservedA;
    float m_fReservedB;
    int32_t m_nReservedC;
    int32_t m_nInputLayer;

    // Puts a new manager in its slot and loads it (out of memory when there is none).
    template <class T>
    QSTATUS MakeManager(T*& slot, T* manager)
    {
        if (!manager) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        slot = manager;
        return slot->Load();
    }

protected:
    friend struct WorldSteps;
    // Runs the steps of one load sequence of the manager table, in order.
    QSTATUS RunLoadSequence(WorldLoadSequence sequence);
    // A failed load step that left no message of its own gets one naming the step.
    void ExplainLoadFailure();

    // Load steps that are more than making a manager.
    QSTATUS LoadStringsStep();
    QSTATUS LoadMusicStep();
    QSTATUS LoadParticlesStep();
    QSTATUS LoadTouchScreenStep();
    QSTATUS LoadIdentifierStep();
    QSTATUS LoadModelsStep();
    // The world's own frame steps.
    void UpdateZoomStep();
    QSTATUS UpdateScreenStep();
    void UpdateMusicStep();
    void RenderScreenStep(WorldRenderPhase phase);
    void RenderDeveloperTextStep();
    void ReleaseLastHookStep();

    SWorldServices* m_pServices;  // what the objects reach of the managers, in the shared block
    uint8_t m_bLoadComplete;
    const char16_t* m_pszLoadStep;  // the load step running, for the failure message
};
