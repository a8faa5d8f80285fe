/*
 * Builds a list of candidate modules per kind, then reduces the lists to one chosen registration
 * each. RegisterEngineModule fills entries that RegisterModule appends; ValidPlatform copies the
 * matches into the slots and frees the lists. All registrations must therefore come before the
 * successful ValidPlatform call. The constant tables supply descriptors, screen sizes, colour
 * depths and platforms, and are tied to the header's constants by row position.
 */
#include "QualtroUtils/RegisterModules.h"

#include <cstring>

#include "QualtroUtils/UtilsString.h"

// Each row's position must equal its id. The last word joins the kind bit with a flag of the row's
// own: row 1 gives 0x01000002, which is MODULE_FLAG_DX9. Flags do not follow from the id, so a new
// row needs an unused one.
const ModuleDescriptor g_RendererDescriptors[RENDERER_COUNT] = {
    {0, u"DX10", u"DirectX 10.0", 0x10000, MODULE_KIND_RENDERER | 0x4},
    {1, u"DX9", u"DirectX 9.0", 0x10000, MODULE_KIND_RENDERER | 0x2},
    {2, u"DX81", u"DirectX 8.1", 0x10000, MODULE_KIND_RENDERER | 0x1},
    {3, u"DXM", u"DirectX Mobile", 0x10000, MODULE_KIND_RENDERER | 0x8},
    {4, u"GL", u"OpenGL", 0x10000, MODULE_KIND_RENDERER | 0x10},
    {5, u"GLES", u"OpenGLES 1.1", 0x10000, MODULE_KIND_RENDERER | 0x40},
    {6, u"GLES2", u"OpenGLES 2.0", 0x10000, MODULE_KIND_RENDERER | 0x80},
    {7, u"Qv3D", u"Qualtro3D Qv3D", 0x10000, MODULE_KIND_RENDERER | 0x100},
    {8, u"PSGL", u"PS OpenGLES", 0x10000, MODULE_KIND_RENDERER | 0x200},
    {9, u"PSPGU", u"PSP GU", 0x10000, MODULE_KIND_RENDERER | 0x400},
    {10, u"FLASH", u"FlashManaged", 0x10000, MODULE_KIND_RENDERER | 0x800},
    {11, u"FLASH3D", u"FlashStage3D", 0x10000, MODULE_KIND_RENDERER | 0x1000},
};

// Here the flag bits start at bit 16, unlike the renderers' low bits: row 3 is 0x02000000 plus
// 0x40000.
const ModuleDescriptor g_AudioDescriptors[AUDIO_COUNT] = {
    {0, u"", u"-Disabled-", 0, 0x2000000},
    {1, u"OS", u"Default OS Audio", 0x10000, 0x2010000},
    {2, u"DX81", u"DirectX Audio 8.1", 0x10000, 0x2020000},
    {3, u"AL", u"OpenAL 1.1", 0x10000, 0x2040000},
    {4, u"SLES", u"OpenSLES 1.0.1", 0x10000, 0x2080000},
    {5, u"FMOD4", u"FMOD 4.38.07", 0x10000, 0x2100000},
};

// The second row's extra bit 0x10000000 lies in the top byte as well. Test for the network kind
// with the 0x08000000 bit, not by comparing the whole byte.
const ModuleDescriptor g_NetworkDescriptors[NETWORK_COUNT] = {
    {0, u"", u"-Disabled-", 0, 0x8000000},
    {1, u"OS", u"Default OS Network", 0x10000, 0x18000000},
};

ModuleRegistration* RegisterModule(int kind, ModuleSlots* slots)
{
    if (!slots || kind < 0 || kind >= MODULE_KIND_COUNT)
        return nullptr;
    // The pointer must be NULL or a NULL-terminated array, so the slots have to be cleared before
    // the first registration.
    ModuleRegistration** list = slots->m_pModules[kind];
    size_t count = 0;
    if (list)
        while (list[count]) count++;
    // Room for the old entries, the new one and the terminator: with 3 entries, 5 pointers are
    // requested, index 3 takes the new entry and index 4 the NULL.
    ModuleRegistration** grown =
        (ModuleRegistration**)MemRealloc(list, (count + 2) * sizeof(ModuleRegistration*), __FILE__, __LINE__);
    if (!grown)
        return nullptr;
    // Stored at once because the reallocation may have moved the array. The terminator is written
    // before the next allocation, so if that fails the list still ends properly.
    slots->m_pModules[kind] = grown;
    grown[count] = nullptr;
    ModuleRegistration* reg = (ModuleRegistration*)MemCalloc(1, sizeof(ModuleRegistration), __FILE__, __LINE__);
    if (!reg)
        return nullptr;
    grown[count] = reg;
    grown[count + 1] = nullptr;
    return reg;
}

namespace {

// Copies the whole registration, so the result outlives the list. Without a match the target stays
// untouched, and with duplicate ids the first registered wins.
void SelectModule(ModuleRegistration** list, uint32_t id, ModuleRegistration* selected)
{
    if (!list)
        return;
    for (size_t i = 0; list[i]; i++) {
        const ModuleDescriptor* d = list[i]->m_pDescriptor;
        // Entries whose descriptor has not been set are skipped. Only the low 16 bits count, so
        // 0x10001 selects id 1.
        if (d && (uint16_t)d->m_nId == (uint16_t)id) {
            *selected = *list[i];
            return;
        }
    }
}

} // namespace

QSTATUS ValidPlatform(uint32_t rendererId, uint32_t audioId, uint32_t inputId, uint32_t networkId,
                      ModuleSlots* slots)
{
    if (!slots)
        return QS_FAIL;
    // Cleared first so that an empty descriptor afterwards means nothing matched, including on a
    // repeated call.
    slots->m_module3D = ModuleRegistration{};
    slots->m_moduleAudio = ModuleRegistration{};
    slots->m_moduleInput = ModuleRegistration{};
    slots->m_moduleNetwork = ModuleRegistration{};
    SelectModule(slots->m_pModules[MODULE_AUDIO], audioId, &slots->m_moduleAudio);
    SelectModule(slots->m_pModules[MODULE_INPUT], inputId, &slots->m_moduleInput);
    SelectModule(slots->m_pModules[MODULE_NETWORK], networkId, &slots->m_moduleNetwork);
    SelectModule(slots->m_pModules[MODULE_3D], rendererId, &slots->m_module3D);
    // Only the renderer is required; an unmatched audio, input or network id leaves that slot
    // zeroed and the call can still succeed. On failure the lists remain, so another renderer id
    // can be tried.
    if (!slots->m_module3D.m_pDescriptor)
        return QS_FAIL;
    // The copies still point to their descriptors, which are not freed here. After this, another
    // call finds no lists, clears the selection and returns QS_FAIL.
    ReleaseModuleLists(slots);
    return QS_OK;
}

void ReleaseModuleLists(ModuleSlots* slots)
{
    if (!slots)
        return;
    for (int kind = 0; kind < MODULE_KIND_COUNT; kind++) {
        ModuleRegistration** list = slots->m_pModules[kind];
        if (list) {
            // Entries are freed before the array that holds their addresses.
            for (size_t i = 0; list[i]; i++)
                MemFree(list[i], __FILE__, __LINE__);
            MemFree(list, __FILE__, __LINE__);
        }
        // With the pointer cleared, a second release finds nothing to free and RegisterModule can
        // start a new list.
        slots->m_pModules[kind] = nullptr;
    }
}

void ReleaseModule(CRoot* engine)
{
    // Works for any engine type because CRoot's destructor is virtual; the engine must have been
    // created with new.
    delete engine;
}

QSTATUS RegisterEngineModule(int kind, ModuleSlots* slots, const ModuleDescriptor* descriptor, ModuleCreateProc create)
{
    ModuleRegistration* reg = RegisterModule(kind, slots);
    if (!reg)
        return QS_FAIL;
    // Only the pointer is kept, so the descriptor must outlive the slots.
    reg->m_pDescriptor = descriptor;
    reg->m_pfnCreate = create;
    reg->m_pfnRelease = ReleaseModule;
    return QS_OK;
}

// Ids repeat the row position, and SCREEN_RESOLUTION_DEFAULT is such a position: 33 is 2048 x
// 1536. Inserting a row above it would change the default. Labels are separate text and must be
// edited along with the sizes.
const ScreenResolution g_ScreenResolutions[SCREEN_RESOLUTION_COUNT] = {
    {0, 200, 200, u"200 x 200", u""},
    {1, 320, 200, u"320 x 200", u""},
    {2, 320, 240, u"320 x 240", u"QVGA"},
    {3, 320, 480, u"320 x 480", u""},
    {4, 480, 272, u"480 x 272", u""},
    {5, 480, 320, u"480 x 320", u""},
    {6, 480, 360, u"480 x 360", u""},
    {7, 512, 512, u"512 x 512", u""},
    {8, 574, 460, u"574 x 460", u""},
    {9, 640, 360, u"640 x 360", u""},
    {10, 640, 480, u"640 x 480", u"VGA (NTSC square)"},
    {11, 760, 570, u"760 x 570", u""},
    {12, 768, 576, u"768 x 576", u"PAL (square)"},
    {13, 800, 480, u"800 x 480", u""},
    {14, 800, 600, u"800 x 600", u"SVGA"},
    {15, 845, 480, u"845 x 480", u""},
    {16, 960, 540, u"960 x 540", u"qHD"},
    {17, 960, 640, u"960 x 640", u""},
    {18, 1024, 600, u"1024 x 600", u""},
    {19, 1024, 768, u"1024 x 768", u"XGA"},
    {20, 1136, 640, u"1136 x 640", u""},
    {21, 1280, 720, u"1280 x 720", u"HDTV 720"},
    {22, 1280, 800, u"1280 x 800", u""},
    {23, 1280, 1024, u"1280 x 1024", u"SXGA"},
    {24, 1366, 768, u"1366 x 768", u"HD"},
    {25, 1400, 1050, u"1400 x 1050", u"SXGA+"},
    {26, 1440, 900, u"1440 x 900", u"WSXGA"},
    {27, 1600, 900, u"1600 x 900", u"HD+ 900p"},
    {28, 1600, 1200, u"1600 x 1200", u"UXGA"},
    {29, 1680, 945, u"1680 x 945", u"WXGA++"},
    {30, 1680, 1050, u"1680 x 1050", u"WSXGA+"},
    {31, 1920, 1080, u"1920 x 1080", u"HDTV 1080, FullHD"},
    {32, 1920, 1200, u"1920 x 1200", u"WUXGA"},
    {33, 2048, 1536, u"2048 x 1536", u"QXGA"},
    {34, 2560, 1440, u"2560 x 1440", u"WQHD"},
    {35, 2560, 1600, u"2560 x 1600", u"WQXGA"},
    {36, 3840, 2160, u"3840 x 2160", u"QFHD, 4K, UltraHD"},
    {37, 3840, 2400, u"3840 x 2400", u"WQUXGA"},
};

const ColorDepth g_ColorDepths[COLOR_DEPTH_COUNT] = {
    {0, 16, u"16 bits"},
    {1, 32, u"32 bits"},
};

// Rows carry no id, so their order must match the PLATFORM_ constants: PLATFORM_ANDROID is 6 and
// selects the seventh row. PLATFORM_NONE equals the row count and must be ruled out before
// indexing.
const PlatformInfo g_Platforms[PLATFORM_COUNT] = {
    {u"WIN32", u"Win32", 0, 5, u"", u""},
    {u"MACOS", u"MacOS", 0, 19, u"", u""},
    {u"LINUX", u"Linux", 0, 19, u"", u""},
    {u"IPHONE", u"iPhone", 1, 5, u"", u"m4v"},
    {u"IPAD", u"iPad", 0, 19, u"", u"m4v"},
    {u"IOS", u"iOS", 0, 19, u"", u"m4v"},
    {u"ANDROID", u"Android", 1, 13, u"ogg", u"mp4"},
    {u"FLASHMANAGED", u"FlashManaged", 0, 19, u"mp3", u""},
    {u"FLASHSTAGE3D", u"FlashStage3D", 0, 19, u"mp3", u""},
    {u"XBOX360", u"Xbox360", 0, 19, u"", u""},
    {u"PS3", u"PS3", 0, 31, u"", u""},
    {u"WII", u"Wii", 0, 19, u"", u""},
    {u"WINCE", u"WinCE", 1, 10, u"", u""},
    {u"S60", u"S60", 1, 9, u"", u""},
    {u"PSP", u"PSP", 1, 4, u"", u""},
    {u"TIZEN", u"Tizen", 1, 16, u"", u""},
};
