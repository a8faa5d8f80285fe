/*
 * Follows engine modules from registration to selection and release, then checks the constant
 * catalogues. RegisterModule adds a record to the list of its kind, the caller fills it in, and
 * ValidPlatform copies the records with the requested ids into the slots. Success frees the lists
 * and leaves the selections usable; failure keeps the lists, which then have to be freed with
 * ReleaseModuleLists. The fake engines count their live instances to show that creation and
 * release pair up.
 */
#include <gtest/gtest.h>

#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Raised by the constructor and lowered by the virtual destructor, so it returns to 0 only if
// releasing through a CRoot pointer destroys the whole object.
int g_liveEngines = 0;

class CFakeEngine : public CRoot {
public:
    CFakeEngine() { g_liveEngines++; }
    ~CFakeEngine() override { g_liveEngines--; }
};

// The two creators do the same work; the tests compare their addresses to see which registration
// was selected.
CRoot* CreateFakeA(WorldContext*) { return new CFakeEngine; }
CRoot* CreateFakeB(WorldContext*) { return new CFakeEngine; }

// Adds a record and fills it in place, since RegisterModule returns a pointer to the record in the
// list. A failed ASSERT_NE leaves only this helper, not the calling test.
void Register(ModuleSlots* slots, int kind, const ModuleDescriptor* d, ModuleCreateProc create)
{
    ModuleRegistration* r = RegisterModule(kind, slots);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_pDescriptor, nullptr);  // zeroed
    r->m_pDescriptor = d;
    r->m_pfnCreate = create;
    r->m_pfnRelease = ReleaseModule;
}

// The lists end with a null pointer, and a kind without registrations has no list at all, which
// counts as 0.
int CountOf(ModuleRegistration** list)
{
    int n = 0;
    while (list && list[n]) n++;
    return n;
}

} // namespace

TEST(ModuleRegistry, SelectsRequestedModulesAndFreesLists)
{
    // The braces zero the slots, so the lists start out null.
    ModuleSlots slots{};
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_DX9], CreateFakeA);
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_GL], CreateFakeB);
    Register(&slots, MODULE_AUDIO, &g_AudioDescriptors[AUDIO_DX81], CreateFakeA);
    Register(&slots, MODULE_NETWORK, &g_NetworkDescriptors[NETWORK_OS], CreateFakeA);
    EXPECT_EQ(CountOf(slots.m_pModules[MODULE_3D]), 2);
    EXPECT_EQ(slots.m_pModules[MODULE_INPUT], nullptr);

    // The ids are given in the order renderer, audio, input, network.
    EXPECT_EQ(ValidPlatform(RENDERER_GL, AUDIO_DX81, 0, NETWORK_OS, &slots), QS_OK);
    for (int k = 0; k < MODULE_KIND_COUNT; k++)
        EXPECT_EQ(slots.m_pModules[k], nullptr);
    EXPECT_EQ(slots.m_module3D.m_pDescriptor, &g_RendererDescriptors[RENDERER_GL]);
    EXPECT_EQ(slots.m_module3D.m_pfnCreate, CreateFakeB);
    EXPECT_EQ(slots.m_module3D.m_pfnRelease, ReleaseModule);
    EXPECT_EQ(slots.m_moduleAudio.m_pDescriptor, &g_AudioDescriptors[AUDIO_DX81]);
    EXPECT_EQ(slots.m_moduleNetwork.m_pfnCreate, CreateFakeA);
    // No input registrations: empty selection, still a success.
    EXPECT_EQ(slots.m_moduleInput.m_pDescriptor, nullptr);
    EXPECT_EQ(slots.m_moduleInput.m_pfnCreate, nullptr);

    // The selections outlive the lists.
    CRoot* engine = slots.m_module3D.m_pfnCreate(nullptr);
    // The lists are already gone here, so the create and release pointers must come from the copy
    // in the slots.
    EXPECT_EQ(g_liveEngines, 1);
    slots.m_module3D.m_pfnRelease(engine);
    EXPECT_EQ(g_liveEngines, 0);
    ReleaseModule(nullptr);
}

TEST(ModuleRegistry, MissingRendererFailsAndKeepsLists)
{
    ModuleSlots slots{};
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_DX9], CreateFakeA);
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_GL], CreateFakeB);
    // Two renderers are registered but neither has the requested id, so the call fails and the
    // renderer selection stays empty.
    EXPECT_EQ(ValidPlatform(RENDERER_DX81, AUDIO_DX81, 0, NETWORK_OS, &slots), QS_FAIL);
    EXPECT_EQ(CountOf(slots.m_pModules[MODULE_3D]), 2);
    EXPECT_EQ(slots.m_module3D.m_pDescriptor, nullptr);
    ReleaseModuleLists(&slots);
    EXPECT_EQ(slots.m_pModules[MODULE_3D], nullptr);
    ReleaseModuleLists(&slots);  // twice is harmless
}

TEST(ModuleRegistry, FirstRegistrationWinsAndIdsCompareAs16Bits)
{
    ModuleSlots slots{};
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_GL], CreateFakeA);
    Register(&slots, MODULE_3D, &g_RendererDescriptors[RENDERER_GL], CreateFakeB);
    Register(&slots, MODULE_AUDIO, &g_AudioDescriptors[AUDIO_OS], CreateFakeA);
    // Only the low 16 bits of an id are compared: 0x10000 | RENDERER_GL still selects RENDERER_GL.
    // No input or network module is registered, and that alone does not make the call fail.
    EXPECT_EQ(ValidPlatform(0x10000 | RENDERER_GL, 0xFFFF0000u | AUDIO_OS, 0, 0, &slots), QS_OK);
    // Both renderer records carry the same id, so the creator shows that the earlier one was
    // taken.
    EXPECT_EQ(slots.m_module3D.m_pfnCreate, CreateFakeA);
    EXPECT_EQ(slots.m_moduleAudio.m_pDescriptor, &g_AudioDescriptors[AUDIO_OS]);
    EXPECT_EQ(slots.m_moduleNetwork.m_pDescriptor, nullptr);
}

TEST(ModuleRegistry, BadKindIsRefused)
{
    ModuleSlots slots{};
    // Valid kinds run from 0 to MODULE_KIND_COUNT - 1; the values just outside both ends are
    // tried.
    EXPECT_EQ(RegisterModule(-1, &slots), nullptr);
    EXPECT_EQ(RegisterModule(MODULE_KIND_COUNT, &slots), nullptr);
    EXPECT_EQ(RegisterModule(MODULE_3D, nullptr), nullptr);
    EXPECT_EQ(ValidPlatform(1, 2, 0, 1, nullptr), QS_FAIL);
}

TEST(ModuleRegistry, Catalogues)
{
    for (int i = 0; i < RENDERER_COUNT; i++) {
        // Each id equals its table index, which is what makes g_RendererDescriptors[RENDERER_GL] a
        // valid way to find a descriptor. The top byte of the flag holds the module kind.
        EXPECT_EQ(g_RendererDescriptors[i].m_nId, (uint32_t)i);
        EXPECT_EQ(g_RendererDescriptors[i].m_nKindFlag & 0xFF000000u, MODULE_KIND_RENDERER);
    }
    EXPECT_EQ(g_RendererDescriptors[RENDERER_DX9].m_nKindFlag, MODULE_FLAG_DX9);
    EXPECT_EQ(StrCompareW(g_RendererDescriptors[RENDERER_DX9].m_szKey, u"DX9"), 0);
    EXPECT_EQ(StrCompareW(g_RendererDescriptors[RENDERER_GL].m_szDescription, u"OpenGL"), 0);
    EXPECT_EQ(g_AudioDescriptors[AUDIO_DX81].m_nKindFlag, 0x2020000u);
    EXPECT_EQ(g_AudioDescriptors[AUDIO_DISABLED].m_nVersion, 0u);
    EXPECT_EQ(StrCompareW(g_NetworkDescriptors[NETWORK_DISABLED].m_szDescription, u"-Disabled-"), 0);
    EXPECT_EQ(g_NetworkDescriptors[NETWORK_OS].m_nKindFlag, 0x18000000u);

    for (int i = 0; i < SCREEN_RESOLUTION_COUNT; i++) {
        const ScreenResolution& r = g_ScreenResolutions[i];
        EXPECT_EQ(r.m_nId, i);
        char16_t label[32];
        // Rebuilds the label from the numbers, so a size edited without its text is caught. The
        // default entry has to read "2048 x 1536".
        StrFormatW(label, 32, u"%d x %d", r.m_nWidth, (int)r.m_nHeight);
        EXPECT_EQ(StrCompareW(label, r.m_szLabel), 0) << i;
    }
    EXPECT_EQ(g_ScreenResolutions[SCREEN_RESOLUTION_DEFAULT].m_nWidth, 2048);
    EXPECT_EQ(g_ScreenResolutions[SCREEN_RESOLUTION_DEFAULT].m_nHeight, 1536u);
    EXPECT_EQ(g_ColorDepths[COLOR_DEPTH_DEFAULT].m_nBits, 32);
    EXPECT_EQ(StrCompareW(g_Platforms[PLATFORM_WIN32].m_szName, u"Win32"), 0);
    EXPECT_EQ(StrCompareW(g_Platforms[PLATFORM_ANDROID].m_szVideoExtension, u"mp4"), 0);
    EXPECT_EQ(StrCompareW(g_Platforms[PLATFORM_TIZEN].m_szKey, u"TIZEN"), 0);
}
