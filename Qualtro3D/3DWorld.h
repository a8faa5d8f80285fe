// World base: the world context shared by every engine and game object, and CWorld, which owns
// it, creates the engines through the module registry and runs frames.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D/3DObject.h"
#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/ResPacker.h"

class CParameters;
class C3DEngine;
class C3DMath;
class CTimerFactor;
class CWorld;
struct SharedInfos;

constexpr int WORLD_TEXT_SIZE = 260;
constexpr int WORLD_KEY_COUNT = 101;
constexpr uint32_t WORLD_CONTEXT_VERSION = 0x30000;
constexpr int MT_STATE_SIZE = 624;

// Common interface of the engines the registry creates (renderer, audio, input, network).
class CEngineBase : public CRoot {
public:
    virtual QSTATUS Load(void* window) { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }
};

// Result of the built-in locator: size, then address.
struct BuiltInEntry {
    uint32_t nSize;
    const void* pData;
};

// Window message as the world receives it, in the world's own terms: the platform's window
// procedure translates its messages before handing them over (3DWorldMessages_Win32.h).
struct SWorldMessage {
    void* hWnd;
    uint32_t message;  // WORLDMSG_*
    uintptr_t wParam;
    intptr_t lParam;
};

// What a message means, and what its parameters hold:
// - keys: the key code (KEY_*) in wParam; WORLDKEY_ALT in lParam when Alt was held with it;
// - characters: the UTF-16 unit in wParam;
// - pointer messages: the position in window pixels in lParam (WorldMessagePair x, y);
// - the wheel: its signed step in wParam (120 a notch);
// - a size: the pair of the client width and height in lParam;
// - activation: 0 when deactivated, else non-zero, in wParam;
// - the cursor request: WORLDCURSOR_CLIENT in lParam over the client area;
// - a system command: WORLDSYSCMD_* in wParam, the pair of its position in lParam;
// - a sizing drag: the edge (1 left ... 8 bottom right) in wParam, the address of the window
//   rectangle (left, top, right, bottom as 32-bit values, changed in place) in lParam.
enum : uint32_t {
    WORLDMSG_OTHER = 0,
    WORLDMSG_KEYDOWN,
    WORLDMSG_KEYUP,
    WORLDMSG_SYSKEYDOWN,
    WORLDMSG_SYSKEYUP,
    WORLDMSG_CHAR,
    WORLDMSG_MOUSEMOVE,
    WORLDMSG_LBUTTONDOWN,
    WORLDMSG_LBUTTONUP,
    WORLDMSG_RBUTTONDOWN,
    WORLDMSG_RBUTTONUP,
    WORLDMSG_MBUTTONDOWN,
    WORLDMSG_MBUTTONUP,
    WORLDMSG_MOUSEWHEEL,
    WORLDMSG_DESTROY,
    WORLDMSG_SIZE,
    WORLDMSG_ACTIVATE,
    WORLDMSG_SETFOCUS,
    WORLDMSG_KILLFOCUS,
    WORLDMSG_CANCELMODE,
    WORLDMSG_SETCURSOR,
    WORLDMSG_SYSCOMMAND,
    WORLDMSG_SIZING,
};

constexpr intptr_t WORLDKEY_ALT = 0x1;
constexpr intptr_t WORLDCURSOR_CLIENT = 0x1;
enum : uintptr_t { WORLDSYSCMD_OTHER = 0, WORLDSYSCMD_KEYMENU = 1 };

// Two signed 16-bit values in one message parameter (positions, sizes).
inline intptr_t WorldMessagePair(int32_t low, int32_t high)
{
    return (intptr_t)(((uint32_t)(uint16_t)low) | ((uint32_t)(uint16_t)high << 16));
}
inline int32_t WorldMessageLow(intptr_t value) { return (int16_t)(value & 0xFFFF); }
inline int32_t WorldMessageHigh(intptr_t value) { return (int16_t)((value >> 16) & 0xFFFF); }

// Key codes of the keyboard tables.
enum {
    KEY_NONE = 0,
    KEY_ESCAPE = 1,
    KEY_F1 = 2,   // F1..F12: 2..13
    KEY_F2 = 3,
    KEY_F3 = 4,
    KEY_F4 = 5,
    KEY_TAB = 14,
    KEY_CAPSLOCK = 15,
    KEY_SHIFT = 16,
    KEY_CONTROL = 17,
    KEY_LWIN = 18,
    KEY_SPACE = 20,
    KEY_RWIN = 22,
    KEY_APPS = 23,
    KEY_RETURN = 26,
    KEY_BACKSPACE = 27,
    KEY_INSERT = 28,
    KEY_DELETE = 29,
    KEY_HOME = 30,
    KEY_END = 31,
    KEY_PAGEUP = 32,
    KEY_PAGEDOWN = 33,
    KEY_UP = 34,
    KEY_RIGHT = 35,
    KEY_DOWN = 36,
    KEY_LEFT = 37,
    KEY_NUMLOCK = 38,
    KEY_DIVIDE = 39,
    KEY_MULTIPLY = 40,
    KEY_SUBTRACT = 41,
    KEY_ADD = 42,
    KEY_DECIMAL = 44,
    KEY_0 = 45,   // digits 0..9: 45..54
    KEY_NUMPAD0 = 55,  // 55..64
    KEY_OEM_102 = 66,
    KEY_OEM_6 = 67,
    KEY_OEM_1 = 68,
    KEY_OEM_3 = 69,
    KEY_OEM_5 = 70,
    KEY_OEM_COMMA = 71,
    KEY_OEM_PERIOD = 72,
    KEY_OEM_2 = 73,
    KEY_OEM_8 = 74,
    KEY_A = 75,   // letters A..Z: 75..100
    // Keys the game reacts to that the key tables do not track.
    KEY_QUOTE = WORLD_KEY_COUNT,
};

enum { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

struct WorldLight {
    uint8_t bEnabled;
    uint8_t bEnabledConfig;
    int32_t nType;
    float position[3];
    float direction[3];
    float fDiffuse, fSpecular, fAmbient;
    float fMaterialDiffuse, fMaterialSpecular, fMaterialAmbient;
};

struct WorldFog {
    uint8_t bEnabled;
    uint8_t bEnabledConfig;
    C3DColor color;
    float fStart, fEnd, fDensity;
    uint8_t bTableFog;
    uint32_t nTableFogMode;
    uint8_t bReserved;  // set to 1 with the table fog; no back-end reads it
};

// Render switch pair {current, configured}.
struct WorldSwitch {
    uint8_t bCurrent;
    uint8_t bConfig;
};

struct WorldContext : public ModuleSlots {
    // Transforms
    C3DMatrix m_matProjection;
    C3DMatrix m_matScreen;
    float m_fScaleX, m_fScaleY, m_fScaleZ;
    C3DMatrix m_matCamera;
    C3DMatrix m_matView;
    C3DMatrix m_matScreenView;

    C3DMath* m_p3DMath;
    CTimerFactor* m_pTimerFactor;
    CParameters* m_pWorldParams;
    CParameters* m_pAppParams;
    CWorld* m_pWorld;
    uint32_t m_nVersion;

    QSTATUS m_nLastError;
    char16_t m_szLastError[WORLD_TEXT_SIZE];
    char16_t m_szLogPath[WORLD_TEXT_SIZE];

    int32_t m_nRelativePathOffset;            // -1: file name part only
    char16_t m_szDataFolder[WORLD_TEXT_SIZE];
    char16_t m_szScratchPath[WORLD_TEXT_SIZE];

    // Loader state
    BuiltInEntry m_builtIn;
    PFN_FINDBUILTIN m_pfnFindBuiltIn;
    ResPacker m_resPacker;
    PFN_FINDPACKERENTRY m_pfnFindPackerEntry;

    // Keyboard (by key code)
    uint8_t m_abKeyHeld[WORLD_KEY_COUNT];
    uint8_t m_abKeyReleased[WORLD_KEY_COUNT];
    uint8_t m_nKeysReleased;
    uint8_t m_abKeyPressed[WORLD_KEY_COUNT];
    uint8_t m_nKeysPressed;
    uint16_t m_wTypedChar;

    // Mouse (left, right, middle); positions in virtual units
    uint8_t m_abButtonHeld[3];
    uint8_t m_abButtonReleased[3];   // [MOUSE_LEFT] is the pending click
    uint8_t m_abButtonPressed[3];
    uint8_t m_bMouseCaptured;
    float m_fPressX, m_fPressY;
    float m_fPrevMouseX, m_fPrevMouseY;
    float m_fMouseX, m_fMouseY;

    // Display
    uint16_t m_nVirtualWidth;
    uint16_t m_nVirtualHeight;
    uint8_t m_nColorDepth;
    uint32_t m_nReserved;  // screen diagonal in inches from the shell (0 here: no small-screen rule)
    uint16_t m_nRealWidth;
    uint16_t m_nRealHeight;
    int32_t m_nOrientation;          // 1 upright, 2 upside down, 3 and 4 quarter turns
    uint8_t m_bVSync;
    uint8_t m_bResizable;
    uint8_t m_bFullscreen;
    uint8_t m_bInFrame;
    uint8_t m_bDisplaySwitching;
    uint8_t m_bIconic;
    uint8_t m_bFocused;
    int32_t m_nRenderState;          // 0 before load, above 0 once frames may render
    void* m_hWnd;

    // Gamma and cursor
    int32_t m_nGammaInitial;
    int32_t m_nGammaRed, m_nGammaGreen, m_nGammaBlue;
    uint8_t m_bCursorFullscreen;
    uint8_t m_bCursorWindowed;

    // Point sprites
    float m_fPointSizeMin, m_fPointSizeMax;
    float m_fPointAttenuation[3];

    uint8_t m_nTextureReduceShift;
    uint32_t m_nMaxTextureWidth;
    uint32_t m_nMaxTextureHeight;
    uint32_t m_nMaxTextureWidthCopy;
    uint32_t m_nMaxTextureHeightCopy;
    uint8_t m_bPowerOfTwoTextures;

    // Render switches
    WorldSwitch m_lighting;
    WorldSwitch m_specular;
    WorldSwitch m_alpha;
    WorldSwitch m_stencilShadow;
    WorldSwitch m_depthWrite;        // always on
    uint8_t m_bWireframe;
    uint8_t m_bTextEnable;
    C3DColor m_colorText;
    C3DColor m_colorClear;
    C3DColor m_colorAmbient;
    C3DColor m_colorWireframe;
    float m_fViewNear, m_fViewFar;
    float m_fViewNearScreen, m_fViewFarScreen;
    float m_fFieldOfView;            // degrees
    float m_fAspectRatio;

    WorldLight m_lights[2];
    WorldLight m_savedLights[2];
    WorldFog m_fog;
    WorldFog m_savedFog;
    float m_shadowLightDirection[3];

    // Frame timer
    double m_dFramesPerSecond;
    double m_dFrameStep;             // ticks of 1/30 s elapsed in this frame
    int32_t m_nFrameDepth;           // frames running (a frame may run frames)

    // Engine back pointers written by the engines themselves
    C3DEngine* m_p3DEngine;
    void* m_pRenderDevice;
    void* m_pAudioDevice;
    void* m_pInputDevice;
    void* m_pNetworkDevice;

    // Random generator (MT19937)
    uint32_t m_mtState[MT_STATE_SIZE];
    uint16_t m_mtIndex;

    SharedInfos* m_pSharedInfos;

    // Centre of the scene zoom, in virtual units.
    float m_fZoomCentreX, m_fZoomCentreY;
};

class CWorld : public CRoot {
public:
    explicit CWorld(WorldContext* context = nullptr);
    ~CWorld() override;

    virtual QSTATUS Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                         bool fullscreen, bool resizable, bool vsync, int32_t orientation,
                         const char16_t* dataFolder, uint32_t virtualWidth, uint32_t virtualHeight);
    virtual QSTATUS Unload();
    virtual QSTATUS OnMessage(const SWorldMessage* msg);
    virtual QSTATUS Resize(uint32_t realWidth, uint32_t realHeight, bool resetViewport);
    virtual QSTATUS Update();
    virtual QSTATUS Render() { return QS_OK; }

    QSTATUS SetParameters(CParameters* worldParams, CParameters* appParams, PFN_FINDBUILTIN findBuiltIn,
                          const char16_t* packPath, uint32_t packStartOffset, PFN_FINDPACKERENTRY findPacker,
                          const char16_t* logPath);
    QSTATUS RunFrame();
    QSTATUS UpdateFrame();
    QSTATUS RenderFrame();
    QSTATUS PresentFrame();

    WorldContext* GetContext() const { return m_pContext; }
    C3DEngine* Get3DEngine() const { return m_p3DEngine; }

    WorldContext* m_pContext;
    C3DEngine* m_p3DEngine;
    CEngineBase* m_pAudioEngine;
    CEngineBase* m_pInputEngine;
    CEngineBase* m_pNetworkEngine;
    C3DMath* m_p3DMath;
    CTimerFactor* m_pTimerFactor;

protected:
    // Reads the world parameter set into the context (during Load).
    void ReadWorldParameters();
    // Clears the per-frame input events.
    void ClearFrameEvents();
};

// The context's math object, or a shared one when the context has none.
C3DMath* WorldMath(WorldContext* context);

// Sets the platform mouse capture (no-op off Windows).
void WorldSetCapture(void* window);
void WorldReleaseCapture();

// Bounded wide copy; false (and a truncated, terminated copy) when src does not fit.
bool WorldCopyText(char16_t* dst, size_t capacity, const char16_t* src);

// What the world's message says of a file that did not load ("<problem>: <name>").
constexpr const char16_t* WORLD_MISSING_FILE = u"Missing file";
constexpr const char16_t* WORLD_UNREADABLE_FILE = u"Unreadable file";
constexpr const char16_t* WORLD_DAMAGED_FILE = u"Damaged file";
void WorldSetFileError(WorldContext* context, const char16_t* problem, const char16_t* name);
// The problem of a pack or built-in entry that did not load: missing, or found and damaged.
inline const char16_t* WorldEntryProblem(bool found)
{
    return found ? WORLD_DAMAGED_FILE : WORLD_MISSING_FILE;
}
// The problem of a plain file that did not load: missing, there but unreadable, or damaged.
const char16_t* WorldFileProblem(const char16_t* path);
