// Engine module registry and the engine's fixed catalogues (renderers, audio drivers, network
// back-ends, screen resolutions, colour depths, platforms).
//
// The application registers the modules it carries, then ValidPlatform picks one module per kind
// and copies its registration into the world context; the world later creates each engine
// through the selected create function.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;

// Module kinds.
enum {
    MODULE_3D = 0,
    MODULE_AUDIO = 1,
    MODULE_INPUT = 2,
    MODULE_NETWORK = 3,
    MODULE_KIND_COUNT = 4
};

// Kind bits (top byte of ModuleDescriptor::m_nKindFlag).
constexpr uint32_t MODULE_KIND_RENDERER = 0x01000000u;
constexpr uint32_t MODULE_KIND_AUDIO = 0x02000000u;
constexpr uint32_t MODULE_KIND_NETWORK = 0x08000000u;

// Renderer ids.
enum {
    RENDERER_DX10 = 0,
    RENDERER_DX9 = 1,
    RENDERER_DX81 = 2,
    RENDERER_DXM = 3,
    RENDERER_GL = 4,
    RENDERER_GLES = 5,
    RENDERER_GLES2 = 6,
    RENDERER_QV3D = 7,
    RENDERER_PSGL = 8,
    RENDERER_PSPGU = 9,
    RENDERER_FLASH = 10,
    RENDERER_FLASH3D = 11,
    RENDERER_COUNT = 12
};

// Audio ids.
enum {
    AUDIO_DISABLED = 0,
    AUDIO_OS = 1,
    AUDIO_DX81 = 2,
    AUDIO_AL = 3,
    AUDIO_SLES = 4,
    AUDIO_FMOD4 = 5,
    AUDIO_COUNT = 6
};

// Network ids.
enum {
    NETWORK_DISABLED = 0,
    NETWORK_OS = 1,
    NETWORK_COUNT = 2
};

// Kind-and-flag words of the renderers tested by other layers.
constexpr uint32_t MODULE_FLAG_DX10 = 0x01000004u;
constexpr uint32_t MODULE_FLAG_DX9 = 0x01000002u;
constexpr uint32_t MODULE_FLAG_DX81 = 0x01000001u;
constexpr uint32_t MODULE_FLAG_DXM = 0x01000008u;
constexpr uint32_t MODULE_FLAG_GL = 0x01000010u;

struct ModuleDescriptor {
    uint32_t m_nId;               // id within its kind (compared as 16 bits)
    const char16_t* m_szKey;      // short name ("DX9", "GL", ...)
    const char16_t* m_szDescription;  // long name ("DirectX 9.0", ...)
    uint32_t m_nVersion;          // 0x10000, or 0 for the "-Disabled-" rows
    uint32_t m_nKindFlag;         // top byte: kind; low bits: module flag bit
};

typedef CRoot* (*ModuleCreateProc)(WorldContext* context);
typedef void (*ModuleReleaseProc)(CRoot* engine);

struct ModuleRegistration {
    const ModuleDescriptor* m_pDescriptor;
    ModuleCreateProc m_pfnCreate;
    ModuleReleaseProc m_pfnRelease;
};

// The registry's part of the world context: WorldContext derives from it.
struct ModuleSlots {
    ModuleRegistration m_module3D;
    ModuleRegistration m_moduleAudio;
    ModuleRegistration m_moduleInput;
    ModuleRegistration m_moduleNetwork;
    ModuleRegistration** m_pModules[MODULE_KIND_COUNT];  // per kind, NULL-terminated arrays
};

// Descriptor tables, indexed by id.
extern const ModuleDescriptor g_RendererDescriptors[RENDERER_COUNT];
extern const ModuleDescriptor g_AudioDescriptors[AUDIO_COUNT];
extern const ModuleDescriptor g_NetworkDescriptors[NETWORK_COUNT];

// Appends a zeroed registration to the kind's array and returns it; NULL when the kind is out of
// range or memory runs out (the old array then stays in place).
ModuleRegistration* RegisterModule(int kind, ModuleSlots* slots);

// Selects the first registration with the requested id for each kind. QS_FAIL when no renderer
// matched (the arrays are kept); otherwise frees the arrays and returns QS_OK.
QSTATUS ValidPlatform(uint32_t rendererId, uint32_t audioId, uint32_t inputId, uint32_t networkId,
                      ModuleSlots* slots);

// Frees every registration and the four arrays, and clears the array pointers.
void ReleaseModuleLists(ModuleSlots* slots);

// Release function of every registration: deletes the engine (NULL is ignored).
void ReleaseModule(CRoot* engine);

// Registers a module of the kind with its descriptor and create function (released by
// ReleaseModule); QS_FAIL when the registration cannot be made.
QSTATUS RegisterEngineModule(int kind, ModuleSlots* slots, const ModuleDescriptor* descriptor, ModuleCreateProc create);

// ---------------------------------------------------------------------------------------------
// Catalogues

struct ScreenResolution {
    uint16_t m_nId;
    uint16_t m_nWidth;
    uint32_t m_nHeight;
    const char16_t* m_szLabel;   // "%d x %d"
    const char16_t* m_szAlias;   // empty for most rows
};

constexpr int SCREEN_RESOLUTION_COUNT = 38;
constexpr int SCREEN_RESOLUTION_DEFAULT = 33;  // default window size
extern const ScreenResolution g_ScreenResolutions[SCREEN_RESOLUTION_COUNT];

struct ColorDepth {
    uint16_t m_nId;
    uint16_t m_nBits;
    const char16_t* m_szLabel;
};

constexpr int COLOR_DEPTH_COUNT = 2;
constexpr int COLOR_DEPTH_DEFAULT = 1;
extern const ColorDepth g_ColorDepths[COLOR_DEPTH_COUNT];

struct PlatformInfo {
    const char16_t* m_szKey;          // forms parameter keys ("DEFAULT_%s_WIDTH")
    const char16_t* m_szName;         // forms file names ("Win32")
    uint32_t m_nValue1;
    uint32_t m_nValue2;
    const char16_t* m_szExtension;    // empty when none
    const char16_t* m_szVideoExtension;  // empty when none
};

enum {
    PLATFORM_WIN32 = 0,
    PLATFORM_MACOS,
    PLATFORM_LINUX,
    PLATFORM_IPHONE,
    PLATFORM_IPAD,
    PLATFORM_IOS,
    PLATFORM_ANDROID,
    PLATFORM_FLASHMANAGED,
    PLATFORM_FLASHSTAGE3D,
    PLATFORM_XBOX360,
    PLATFORM_PS3,
    PLATFORM_WII,
    PLATFORM_WINCE,
    PLATFORM_S60,
    PLATFORM_PSP,
    PLATFORM_TIZEN,
    PLATFORM_COUNT,
    PLATFORM_NONE = PLATFORM_COUNT  // no platform chosen
};

extern const PlatformInfo g_Platforms[PLATFORM_COUNT];
