// Managed world: the middle world class between CWorld and the game's world. Resource sources
// and loaders, the external pack and its parameters, the toolbox objects (fonts, screenshot,
// gamma, strings, sounds, music, cursor), the main window and its messages.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/ResPacker.h"

class CStream;
class CParameters;
class CVessaFont;
class CVessaFontEx;
class CScreenshot;
class CGammaRamp;
class CSoundsManager;
class CMusicManager;
class CPlatformCursor;

// What the application passes to the window creation; the handle is filled in.
struct SWindowInfo {
    void* hInstance;
    void* hPrevInstance;
    const char16_t* szCommandLine;
    int32_t nShowCmd;
    void* hWnd;
};

struct SManagedTextStyle {
    float fWidth;
    float fHeight;
    C3DColor color;
};

// Application services asked for by lower layers: (code, argument) -> status.
typedef QSTATUS (*PFN_HOSTCALLBACK)(int32_t code, void* argument);
QSTATUS DefaultHostCallback(int32_t code, void* argument);

// Host callback code: retitle the window given as argument.
constexpr int32_t HOSTCALL_RETITLE = 21;

// What the world's message says of a construction or group file that does not fit the game.
constexpr const char16_t* CONSTRUCTION_INVALID = u"Invalid construction,\na new construction must be made";
constexpr const char16_t* CONSTRUCTION_CHANGED = u"The raw version files changed,\na new construction must be made";

// Default LoadSource fields: textures from memory, data files and videos from files.
constexpr uint32_t MANAGED_DEFAULT_SOURCES = 0x40400;

// Platform services of the window side (set by the platform file; tests may replace them).
struct SManagedPlatform {
    void (*PostQuit)();
    // Asks the window to set its cursor again (a cursor request reaches the world later).
    void (*RefreshCursor)(void* window);
    // ShowCursor: returns the new display count.
    int32_t (*ShowCursor)(bool show);
    // Confines the cursor to the window rectangle, or releases it (window NULL).
    void (*ClipCursor)(void* window);
    // Full-screen display mode (width 0: back to the desktop mode); false on failure.
    bool (*ChangeDisplay)(uint32_t width, uint32_t height, uint32_t depth);
    // 1 restore, 2 minimize, 3 show.
    void (*ShowWindow)(void* window, int32_t how);
    // Moves the window to its rectangle for the current mode.
    void (*PlaceWindow)(void* window, int32_t left, int32_t top, int32_t width, int32_t height);
    // The window's style for full screen, or for a window that can be resized or not.
    void (*SetWindowStyle)(void* window, bool fullscreen, bool resizable);
    bool (*IsKeyDown)(uint32_t keyCode);
    void (*GetScreenSize)(uint32_t* width, uint32_t* height);
    // A full-screen mode for the size: the listed mode of that size and depth, else the desktop's
    // own mode (the size is changed in place); false when there is none.
    bool (*FindDisplayMode)(uint32_t* width, uint32_t* height, uint32_t depth);
    // The size of the window's client area; false without one.
    bool (*GetClientSize)(void* window, uint32_t* width, uint32_t* height);
};
SManagedPlatform& ManagedPlatform();

// Called once a display switch is made, before it is shown; a failure makes the switch fail as a
// renderer's would (automated runs use it to check the way back).
typedef QSTATUS (*PFN_DISPLAYSWITCHHOOK)(bool fullscreen);
extern PFN_DISPLAYSWITCHHOOK g_pfnDisplaySwitchHook;

enum { SHOWWND_RESTORE = 1, SHOWWND_MINIMIZE = 2, SHOWWND_SHOW = 3 };

// Mouse position from window pixels to virtual units, turned for the screen orientation.
void ConvertMousePosition(int32_t px, int32_t py, float scaleX, float scaleY, int32_t orientation,
                          int32_t virtualWidth, int32_t virtualHeight, int32_t* outX, int32_t* outY);

// Window size cap: the process-wide memory of the last cap.
struct SWindowCap {
    uint8_t bCapped;
    uint16_t nRequestedWidth, nRequestedHeight;
    uint16_t nCappedWidth, nCappedHeight;
};
// Applies the full-screen limit or the 90 % cap of a window (when cap is set) in place.
void CapWindowSize(SWindowCap* memory, bool cap, bool fullscreen, uint32_t screenWidth, uint32_t screenHeight,
                   uint16_t* width, uint16_t* height);

// Keeps the aspect ratio (virtual height / virtual width) of a rectangle dragged by its edge
// (edge: the WMSZ_ value 1..8). rect: left, top, right, bottom.
void KeepSizingAspect(int32_t* rect, uint32_t edge, uint32_t virtualWidth, uint32_t virtualHeight);

class CManagedWorld : public CWorld, public IResourceStreamSource {
public:
    explicit CManagedWorld(WorldContext* context = nullptr);
    ~CManagedWorld() override;

    // CWorld
    QSTATUS Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                 bool fullscreen, bool resizable, bool vsync, int32_t orientation, const char16_t* dataFolder,
                 uint32_t virtualWidth, uint32_t virtualHeight) override;
    QSTATUS Unload() override;
    QSTATUS OnMessage(const SWorldMessage* msg) override;
    QSTATUS Update() override;
    QSTATUS Render() override;

    // Game hooks
    virtual void OnGameHook() = 0;
    virtual QSTATUS LoadOptions(const char16_t* appName, const char16_t* dataFolder, int32_t a, int32_t b,
                                int32_t assetClassId) = 0;
    virtual QSTATUS SaveOptions() = 0;
    virtual void OnHook1(uintptr_t a) {}
    virtual void OnHook3(uintptr_t a, uintptr_t b, uintptr_t c) {}
    virtual QSTATUS OnCommand(int32_t code, uintptr_t argument) { return QS_OK; }
    virtual QSTATUS OnCharacter(uint32_t character) { return QS_OK; }
    virtual QSTATUS OnHookFail(uintptr_t a) { return QS_FAIL; }
    virtual QSTATUS SaveOptionsAndProfile() { return QS_FAIL; }
    virtual QSTATUS OnResume();
    virtual QSTATUS OnPause();
    virtual QSTATUS SwitchFullscreen(const char16_t* className, const char16_t* appName, bool fullscreen, bool force,
                                     void* menu);
    // The window's client area became width x height: the renderer draws the whole of it.
    virtual QSTATUS ResizeDisplay(uint32_t width, uint32_t height);
    virtual QSTATUS BuildTitle(const char16_t* name, const char16_t* version, char16_t* out, uint32_t capacity);
    virtual void SetSources(uint32_t sources, const char16_t* uniqueId, const char16_t* appName,
                            const char16_t* dataFolder, int32_t relativeOffset);
    virtual void SetReservedFlag1(uint8_t value) { m_bReservedFlag1 = value; }
    virtual void SetReservedFlag2(uint8_t value) { m_bReservedFlag2 = value; }
    virtual void SetCapWindow(uint8_t value) { m_bCapWindow = value; }
    virtual QSTATUS CreateMainFont(bool forceCharset, const char16_t* section);
    virtual CVessaFont* CreateFont(int32_t type, const char16_t* section);
    virtual QSTATUS LoadCharsetPages(CVessaFont* font, uint32_t language);
    virtual QSTATUS LoadScreenshot();
    virtual QSTATUS LoadGamma();
    virtual QSTATUS LoadStringsManager();
    virtual QSTATUS LoadSoundsManager();
    virtual QSTATUS LoadMusicManager();
    virtual QSTATUS LoadCursor(uint32_t flags);
    virtual QSTATUS OnHookFail2(uintptr_t a) { return QS_FAIL; }
    virtual QSTATUS OpenExternalPacker(const char16_t* path, uint32_t startOffset, FILE* file);
    virtual QSTATUS LoadExternalParam_FromPacker(const char16_t* name);
    virtual QSTATUS LoadExternalParam_FromStatic(const char16_t* name);
    virtual QSTATUS LoadExternalParam_FromFile(const char16_t* path);
    virtual uint32_t UniqueIdentifier(char* out, uint32_t capacity);
    virtual QSTATUS OnMouseDown(float x, float y, int32_t flag) = 0;
    virtual QSTATUS OnMouseMove(float x, float y, int32_t flag) = 0;
    virtual QSTATUS OnPinchEnd(float x, float y, int32_t flag) = 0;
    virtual QSTATUS OnMouseUp(float x, float y, int32_t flag) = 0;
    virtual QSTATUS OnPinch(float x1, float y1, float x2, float y2) = 0;
    virtual QSTATUS OnZoom(float step) = 0;

    // IResourceStreamSource
    uint32_t GetDataFileSource() const override { return (m_nLoadSources >> 12) & 0xF; }
    CStream* OpenResourceStream(const char16_t* name, int32_t mode) override;

    // Opens a construction or group file and checks its header (version, application tag).
    CStream* OpenConstructionStream(const char16_t* name, uint16_t version, const char* tag, int32_t mode);

    // Window side
    QSTATUS CreateMainWindow(uint16_t* width, uint16_t* height, bool fullscreen, bool resizable,
                             const char16_t* className, const char16_t* appName, SWindowInfo* info, void* menu);
    // Rectangle (left, top, right, bottom) of the outer window for the size; the size may be capped.
    void WindowRect(int32_t* rect, uint16_t* width, uint16_t* height, bool fullscreen, bool resizable, void* menu);
    QSTATUS ShowMainWindow();
    QSTATUS CenterMainWindow();
    QSTATUS DestroyMainWindow();
    // The size drawn into: real and virtual screens both take it (scale 1).
    void SetDrawableSize(uint32_t width, uint32_t height);

    uint32_t GetTextureSource() const { return m_nLoadSources & 0xF; }
    uint32_t GetObjectFileSource() const { return (m_nLoadSources >> 4) & 0xF; }
    uint32_t GetVideoSource() const { return (m_nLoadSources >> 16) & 0xF; }
    void* GetWindow() const { return m_pWindowInfo ? m_pWindowInfo->hWnd : nullptr; }

    uint8_t m_bGameByte;
    uint8_t m_bReservedByte;  // 0, not read; kept with the layout
    uint8_t m_bForceCharsetFont;
    uint32_t m_nLoadSources;
    int32_t m_nPlatform;
    float m_fSpeedFactor;
    uint8_t m_bInputSuppressed;
    // Written by their setters for the game's use; nothing in this system reads them.
    uint8_t m_bReservedFlag1;
    uint8_t m_bReservedFlag2;
    uint8_t m_bCapWindow;
    CVessaFont* m_pMainFont;
    CVessaFont* m_pExtraFont;
    SManagedTextStyle m_styleMenu;
    SManagedTextStyle m_styleSecond;
    SManagedTextStyle m_styleExtra;
    CScreenshot* m_pScreenshot;
    CGammaRamp* m_pGammaRamp;
    CStringsManager* m_pStringsManager;
    CSoundsManager* m_pSoundsManager;
    CMusicManager* m_pMusicManager;
    CPlatformCursor* m_pPlatformCursor;
    ResPacker m_externalPacker;
    CParameters* m_pExternalParams;
    void* m_pInputDevices[2];
    char16_t m_szUniqueId[32];
    char m_szAppNameNarrow[32];
    char16_t m_szAppName[32];
    PFN_HOSTCALLBACK m_pfnHostCallback;
    SWindowInfo* m_pWindowInfo;
    // The client size of the window to come back to from full screen.
    uint16_t m_nWindowedWidth;
    uint16_t m_nWindowedHeight;

protected:
    // Makes the display mode (full screen or a window of the windowed size); on failure the reason
    // is set and the display may be left between the two.
    QSTATUS MakeDisplayMode(const char16_t* className, const char16_t* appName, bool fullscreen, bool force,
                            void* menu, const char16_t** reason);
    // A start in full screen that the renderer could not make goes on in a window.
    QSTATUS MakeStartWindow();

    // The parameter section the last charset font was made from: its pages load by the same names.
    char16_t m_szCharsetSection[64];

    // Loads one charset page texture by the texture source (external pack first).
    QSTATUS LoadCharsetPageTexture(CVessaFontEx* font, C3DTexture* texture, const char16_t* name,
                                   bool* fromExternal);
};
