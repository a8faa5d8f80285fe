// The world's engines: the world parameters, loading the display engine and the optional ones,
// and releasing them.
#include "Qualtro3D/3DWorld.h"

#include <cmath>
#include <new>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

// Parameter readers that fall back on the default without a parameter set.
namespace {
struct Params {
    CParameters* p;
    bool Bool(const char16_t* s, const char16_t* k, bool d) { return p ? p->GetBool(s, k, d) : d; }
    int32_t Int(const char16_t* s, const char16_t* k, int32_t d) { return p ? p->GetInt(s, k, d) : d; }
    float Float(const char16_t* s, const char16_t* k, float d) { return p ? p->GetFloat(s, k, d) : d; }
    // Packs the four channels as 0xAARRGGBB. The fog default 255, 212, 221, 238 gives 0xFFD4DDEE.
    // The channels are added, not masked, so each must stay within 0..255: a blue of 256 would
    // carry into green.
    C3DColor Color(const char16_t* s, const char16_t* a, const char16_t* r, const char16_t* g, const char16_t* b,
                   int da, int dr, int dg, int db)
    {
        uint32_t A = (uint32_t)Int(s, a, da), R = (uint32_t)Int(s, r, dr), G = (uint32_t)Int(s, g, dg),
                 B = (uint32_t)Int(s, b, db);
        return (A << 24) + (R << 16) + (G << 8) + B;
    }
};
}  // namespace

// Sets both halves of the pair, so a switch starts with its current state equal to the configured
// one.
static void SetSwitch(WorldSwitch* sw, bool value)
{
    sw->bConfig = value ? 1 : 0;
    sw->bCurrent = sw->bConfig;
}

// Fills the context from m_pWorldParams, or entirely from the defaults given here when that
// pointer is null. Load calls it before the renderer's Load and the fog, point sprite and lighting
// steps, so the settings are already in the context when those run.
void CWorld::ReadWorldParameters()
{
    WorldContext* ctx = m_pContext;
    Params p = {ctx->m_pWorldParams};
    WorldFog& fog = ctx->m_fog;
    // The configured flag keeps what the parameters asked for, apart from bEnabled, which holds
    // the current state. The lights below follow the same pattern.
    fog.bEnabledConfig = p.Bool(u"FOG", u"FOG_ENABLE", true) ? 1 : 0;
    fog.bEnabled = fog.bEnabledConfig;
    fog.fStart = p.Float(u"FOG", u"FOG_START", 1000.0f);
    fog.fEnd = p.Float(u"FOG", u"FOG_END", 2000.0f);
    fog.fDensity = p.Float(u"FOG", u"FOG_DENSITY", 1.0f);
    fog.color = p.Color(u"FOG", u"FOG_COLOR_A", u"FOG_COLOR_R", u"FOG_COLOR_G", u"FOG_COLOR_B", 255, 212, 221, 238);

    ctx->m_fViewNear = p.Float(u"CAMERA", u"VIEW_NEAR_DISTANCE", 1.0f);
    ctx->m_fViewFar = p.Float(u"CAMERA", u"VIEW_FAR_DISTANCE", 20000.0f);
    // The default screen range runs from -1000 to 1000, so it has depth on both sides of zero,
    // unlike the camera range above, which starts in front of the viewer at 1.
    ctx->m_fViewNearScreen = p.Float(u"CAMERA", u"VIEW_NEAR_DISTANCE_SCREEN", -1000.0f);
    ctx->m_fViewFarScreen = p.Float(u"CAMERA", u"VIEW_FAR_DISTANCE_SCREEN", 1000.0f);
    ctx->m_fFieldOfView = p.Float(u"CAMERA", u"VIEW_DEG_FIELD", 45.0f);

    // One row holds the parameter names of a light and the defaults that differ between the two
    // lights: position and material specular. The defaults they share are written in the loop
    // below.
    struct LightKeys {
        const char16_t *enable, *type, *x, *y, *z, *diffuse, *specular, *ambient, *mDiffuse, *mSpecular, *mAmbient;
        float dx, dy, dz, dMatSpecular;
    };
    static const LightKeys keys[2] = {
        {u"LIGHT_1_ENABLE", u"LIGHT_1_TYPE", u"LIGHT_1_POS_X", u"LIGHT_1_POS_Y", u"LIGHT_1_POS_Z", u"LIGHT_1_DIFFUSE",
         u"LIGHT_1_SPECULAR", u"LIGHT_1_AMBIENT", u"MATERIAL_1_DIFFUSE", u"MATERIAL_1_SPECULAR", u"MATERIAL_1_AMBIENT",
         -5000.0f, 0.0f, -2000.0f, 12.0f},
        {u"LIGHT_2_ENABLE", u"LIGHT_2_TYPE", u"LIGHT_2_POS_X", u"LIGHT_2_POS_Y", u"LIGHT_2_POS_Z", u"LIGHT_2_DIFFUSE",
         u"LIGHT_2_SPECULAR", u"LIGHT_2_AMBIENT", u"MATERIAL_2_DIFFUSE", u"MATERIAL_2_SPECULAR", u"MATERIAL_2_AMBIENT",
         -10000.0f, 8000.0f, -10000.0f, 1.0f},
    };
    // The row index is also the index in m_lights, so the LIGHT_1 names fill m_lights[0]. Without
    // a parameter set that light stands at (-5000, 0, -2000) with a material specular of 12, and
    // the second at (-10000, 8000, -10000) with 1.
    for (int i = 0; i < 2; ++i) {
        const LightKeys& k = keys[i];
        WorldLight& l = ctx->m_lights[i];
        l.bEnabledConfig = p.Bool(u"LIGHT", k.enable, true) ? 1 : 0;
        l.bEnabled = l.bEnabledConfig;
        l.nType = p.Int(u"LIGHT", k.type, 1);
        l.position[0] = p.Float(u"LIGHT", k.x, k.dx);
        l.position[1] = p.Float(u"LIGHT", k.y, k.dy);
        l.position[2] = p.Float(u"LIGHT", k.z, k.dz);
        l.fDiffuse = p.Float(u"LIGHT", k.diffuse, 1.0f);
        l.fSpecular = p.Float(u"LIGHT", k.specular, 0.6f);
        l.fAmbient = p.Float(u"LIGHT", k.ambient, 0.3f);
        l.fMaterialDiffuse = p.Float(u"LIGHT", k.mDiffuse, 1.0f);
        l.fMaterialSpecular = p.Float(u"LIGHT", k.mSpecular, k.dMatSpecular);
        l.fMaterialAmbient = p.Float(u"LIGHT", k.mAmbient, 1.0f);
    }
    SetSwitch(&ctx->m_lighting, p.Bool(u"LIGHT", u"LIGHTING_ENABLE", true));
    // Alpha defaults to 0 here, unlike the fog colour's 255, so the default clear colour packs to
    // 0x00969696.
    ctx->m_colorClear =
        p.Color(u"LIGHT", u"COLOR_CLEAR_A", u"COLOR_CLEAR_R", u"COLOR_CLEAR_G", u"COLOR_CLEAR_B", 0, 150, 150, 150);
    ctx->m_colorAmbient = p.Color(u"LIGHT", u"AMBIENT_COLOR_A", u"AMBIENT_COLOR_R", u"AMBIENT_COLOR_G",
                                  u"AMBIENT_COLOR_B", 0, 127, 127, 127);
    SetSwitch(&ctx->m_specular, p.Bool(u"LIGHT", u"SPECULAR_ENABLE", true));
    SetSwitch(&ctx->m_alpha, p.Bool(u"LIGHT", u"ALPHA_ENABLE", true));
    ctx->m_bWireframe = p.Bool(u"WIREFRAME", u"RENDER_WIREFRAME_ENABLE", false) ? 1 : 0;
    ctx->m_colorWireframe = p.Color(u"WIREFRAME", u"WIREFRAME_COLOR_A", u"WIREFRAME_COLOR_R", u"WIREFRAME_COLOR_G",
                                    u"WIREFRAME_COLOR_B", 0, 0, 150, 0);
    ctx->m_bTextEnable = p.Bool(u"TEXT", u"TEXT_ENABLE", false) ? 1 : 0;
    ctx->m_colorText =
        p.Color(u"TEXT", u"COLOR_TEXT_A", u"COLOR_TEXT_R", u"COLOR_TEXT_G", u"COLOR_TEXT_B", 0, 0, 255, 255);
    ctx->m_nGammaInitial = p.Int(u"GAMMA_CORRECTION", u"GAMMA_INITIAL", 128);
    ctx->m_nGammaRed = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_RED", 0);
    ctx->m_nGammaGreen = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_GREEN", 0);
    ctx->m_nGammaBlue = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_BLUE", 0);
    ctx->m_fPointSizeMin = p.Float(u"POINT_SPRITE", u"MIN_SIZE", 0.0f);
    ctx->m_fPointSizeMax = p.Float(u"POINT_SPRITE", u"MAX_SIZE", 100.0f);
    ctx->m_fPointAttenuation[0] = p.Float(u"POINT_SPRITE", u"ATTENUATION_0", 1.0f);
    ctx->m_fPointAttenuation[1] = p.Float(u"POINT_SPRITE", u"ATTENUATION_1", 0.0f);
    ctx->m_fPointAttenuation[2] = p.Float(u"POINT_SPRITE", u"ATTENUATION_2", 0.00001f);
    SetSwitch(&ctx->m_stencilShadow, p.Bool(u"STENCIL_SHADOW", u"STENCIL_SHADOW", true));

    // The copies are taken once all light and fog parameters have been read, so they hold the
    // configured values even if the live ones change later.
    ctx->m_savedLights[0] = ctx->m_lights[0];
    ctx->m_savedLights[1] = ctx->m_lights[1];
    ctx->m_savedFog = ctx->m_fog;
    ctx->m_fog.bTableFog = 1;
    ctx->m_fog.nTableFogMode = 0;
    ctx->m_fog.bReserved = 1;
    SetSwitch(&ctx->m_depthWrite, true);
}

// Initialises an optional engine; on failure it is released and the world goes on without it.
static CEngineBase* LoadOptionalEngine(WorldContext* ctx, CEngineBase* engine, ModuleRegistration* module,
                                       void* window, const char16_t* message)
{
    // A null engine means that no module was registered for it, which is not an error: nothing is
    // logged.
    if (!engine)
        return nullptr;
    if (QSucceeded(engine->Load(window)))
        return engine;
    // Only the text of the last error is set. m_nLastError stays as it was, because the world's
    // own Load carries on.
    WorldCopyText(ctx->m_szLastError, WORLD_TEXT_SIZE, message);
    WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load warning! %s\n", ctx->m_szLastError);
    engine->Release();
    // The module's release function, when there is one, destroys what its create function made;
    // plain delete is the fallback. The null returned afterwards replaces the caller's pointer, so
    // Unload does not release the engine a second time.
    if (module->m_pfnRelease)
        module->m_pfnRelease(engine);
    else
        delete engine;
    return nullptr;
}

// Creates an optional engine through its module; false when the create function fails.
static bool CreateOptionalEngine(WorldContext* ctx, ModuleRegistration* module, CEngineBase** out)
{
    *out = nullptr;
    // No create function means the engine is not wanted: the call succeeds with *out null, which
    // LoadOptionalEngine accepts.
    if (!module->m_pfnCreate)
        return true;
    CRoot* created = module->m_pfnCreate(ctx);
    if (!created)
        return false;
    // The create function returns a plain CRoot, so the type is checked at run time. An object of
    // another type is destroyed here and counts as a failure, since no member would hold it for
    // Unload.
    CEngineBase* engine = dynamic_cast<CEngineBase*>(created);
    if (!engine) {
        if (module->m_pfnRelease)
            module->m_pfnRelease(created);
        else
            delete created;
        return false;
    }
    *out = engine;
    return true;
}

// Works in a fixed order: display values, creation of all the engines, math and timer, matrices,
// parameters, loading of the engines, then the renderer's set-up and the camera. An early return
// destroys nothing already stored in the members; Unload does that, testing each engine pointer. A
// failure to create an optional engine ends the load, while a failure in its own Load does not.
QSTATUS CWorld::Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                     bool fullscreen, bool resizable, bool vsync, int32_t orientation, const char16_t* dataFolder,
                     uint32_t virtualWidth, uint32_t virtualHeight)
{
    WorldContext* ctx = m_pContext;
    // Sizes and display options
    ctx->m_nVirtualWidth = (uint16_t)width;
    ctx->m_nVirtualHeight = (uint16_t)height;
    // 0xFFFF means that no separate size is given, so width or height is used instead. The result
    // is then scaled and rounded down: a base of 801 with a scale of 1.5 gives 1201. Sizes are
    // stored in 16 bits, so they must stay below 65536 after scaling.
    uint32_t rw = virtualWidth != 0xFFFF ? virtualWidth : width;
    uint32_t rh = virtualHeight != 0xFFFF ? virtualHeight : height;
    ctx->m_nRealWidth = (uint16_t)std::floor((float)rw * ctx->m_fScaleX);
    ctx->m_nRealHeight = (uint16_t)std::floor((float)rh * ctx->m_fScaleY);
    ctx->m_nColorDepth = (uint8_t)colorDepth;
    ctx->m_nReserved = reserved;
    ctx->m_bFullscreen = fullscreen ? 1 : 0;
    ctx->m_bResizable = resizable ? 1 : 0;
    ctx->m_bVSync = vsync ? 1 : 0;
    ctx->m_nOrientation = orientation;
    ctx->m_hWnd = window;
    ctx->m_bDisplaySwitching = 0;
    ctx->m_nRenderState = 1;
    // The ratios are logged as 0.0 when a height is 0, which avoids a division by zero.
    WriteLog(ctx->m_szLogPath, 0,
             u"# Resolutions: virtual (%dx%d:%d [%.02f]) / real (%dx%d [%.02f]) / factor (%.02f x %.02f) / "
             u"resizable=%d / vsync=%d\n",
             (int)ctx->m_nVirtualWidth, (int)ctx->m_nVirtualHeight, (int)ctx->m_nColorDepth,
             ctx->m_nVirtualHeight ? (double)ctx->m_nVirtualWidth / ctx->m_nVirtualHeight : 0.0,
             (int)ctx->m_nRealWidth, (int)ctx->m_nRealHeight,
             ctx->m_nRealHeight ? (double)ctx->m_nRealWidth / ctx->m_nRealHeight : 0.0, (double)ctx->m_fScaleX,
             (double)ctx->m_fScaleY, (int)ctx->m_bResizable, (int)ctx->m_bVSync);

    // A renderer must be selected
    if (!ctx->m_module3D.m_pfnCreate) {
        WorldCopyText(ctx->m_szLastError, WORLD_TEXT_SIZE, u"The main module is not correctly registered");
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! %s\n", ctx->m_szLastError);
        ctx->m_nLastError = QS_NOMODULE;
        return QS_NOMODULE;
    }

    // Engines
    CRoot* created = ctx->m_module3D.m_pfnCreate(ctx);
    // Covers both a null result and an object that is not a C3DEngine. Both end in QS_OUTOFMEMORY,
    // but only the second has something to destroy first.
    m_p3DEngine = created ? dynamic_cast<C3DEngine*>(created) : nullptr;
    if (!m_p3DEngine) {
        if (created) {
            if (ctx->m_module3D.m_pfnRelease)
                ctx->m_module3D.m_pfnRelease(created);
            else
                delete created;
        }
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! Can't install MODULE_3D !!!\n");
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (!CreateOptionalEngine(ctx, &ctx->m_moduleAudio, &m_pAudioEngine)) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! Can't install MODULE_AUDIO !!!\n");
        return QS_FAIL;
    }
    if (!CreateOptionalEngine(ctx, &ctx->m_moduleInput, &m_pInputEngine)) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! Can't install MODULE_INPUT !!!\n");
        return QS_FAIL;
    }
    if (!CreateOptionalEngine(ctx, &ctx->m_moduleNetwork, &m_pNetworkEngine)) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! Can't install MODULE_NETWORK !!!\n");
        return QS_FAIL;
    }

    // Math and timer
    if (!m_p3DMath)
        m_p3DMath = new (std::nothrow) C3DMath();
    // Objects that already exist are kept, so a further Load does not allocate them again. The
    // allocations return null instead of throwing, and one test below covers both.
    if (!m_pTimerFactor)
        m_pTimerFactor = new (std::nothrow) CTimerFactor(ctx);
    if (!m_p3DMath || !m_pTimerFactor) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (QFailed(m_pTimerFactor->Init())) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! m_pTimerFactor failed !!!\n");
        return QS_FAIL;
    }
    // Published in the context only once the timer has been initialised, and before the engines'
    // Load, so that they can reach both objects through it.
    ctx->m_p3DMath = m_p3DMath;
    ctx->m_pTimerFactor = m_pTimerFactor;

    // Matrices
    m_p3DMath->Identity(&ctx->m_matProjection);
    m_p3DMath->Identity(&ctx->m_matScreen);
    m_p3DMath->Identity(&ctx->m_matCamera);
    // The view matrix is the inverse of the camera matrix: it is copied first, then inverted in
    // place, which leaves m_matCamera untouched.
    ctx->m_matView = ctx->m_matCamera;
    m_p3DMath->Invert(&ctx->m_matView);

    // World parameters
    ReadWorldParameters();

    // Renderer
    if (QFailed(m_p3DEngine->Load(window))) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! m_p3DEngine failed !!!\n");
        return QS_FAIL;
    }

    // Optional engines: a failure leaves the world without them
    m_pAudioEngine = LoadOptionalEngine(ctx, m_pAudioEngine, &ctx->m_moduleAudio, window, u"No audio device was found");
    m_pInputEngine = LoadOptionalEngine(ctx, m_pInputEngine, &ctx->m_moduleInput, window, u"No input device was found");
    m_pNetworkEngine =
        LoadOptionalEngine(ctx, m_pNetworkEngine, &ctx->m_moduleNetwork, window, u"No network device was found");

    // Fog, point sprites, lights
    if (QFailed(m_p3DEngine->FogingInit())) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! m_p3DEngine->FogingInit failed !!!\n");
        return QS_FAIL;
    }
    if (QFailed(m_p3DEngine->PointSpriteInit())) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! m_p3DEngine->PointSpriteInit failed !!!\n");
        return QS_FAIL;
    }
    if (QFailed(m_p3DEngine->LightingInit(-1))) {
        WriteLog(ctx->m_szLogPath, 0, u"# CWorld::Load failed! m_p3DEngine->LightingInit failed !!!\n");
        return QS_FAIL;
    }

    // Gamma
    C3DCamera* camera = m_p3DEngine->GetCamera();
    // The enable flag is read straight from the parameters because ReadWorldParameters does not
    // keep it; it stores only the gamma values. Gamma is off by default.
    Params p = {ctx->m_pWorldParams};
    if (camera && p.Bool(u"GAMMA_CORRECTION", u"GAMMA_CORRECTION_ENABLE", false))
        camera->ApplyGamma();

    // Screen view, camera and viewport
    m_p3DMath->Identity(&ctx->m_matScreenView);
    if (camera) {
        camera->ResetView();
        camera->SetOrientation(orientation);
        // The viewport is the virtual size times the scale, rounded down: 800 with a scale of 1.25
        // gives 1000. It does not use m_nRealWidth, which may come from a different base size.
        camera->SetViewport(0, 0, (int32_t)std::floor(ctx->m_nVirtualWidth * ctx->m_fScaleX),
                            (int32_t)std::floor(ctx->m_nVirtualHeight * ctx->m_fScaleY));
    }

    // Random generator
    RandomSeed(ctx, 0);
    return QS_OK;
}

// Expects a non-null engine. Release runs while the object is still whole, then the object is
// destroyed; the caller must clear its own pointer afterwards.
static void ReleaseEngine(CEngineBase* engine, ModuleRegistration* module)
{
    engine->Release();
    if (module->m_pfnRelease)
        module->m_pfnRelease(engine);
    else
        delete engine;
}

// Takes the engines down before the timer and the math object, which they may still reach through
// the context while releasing. Each pointer is cleared once its object is gone, so members that
// Load never filled, or that an earlier call released, are skipped.
QSTATUS CWorld::Unload()
{
    WorldContext* ctx = m_pContext;
    if (m_p3DEngine) {
        ReleaseEngine(m_p3DEngine, &ctx->m_module3D);
        m_p3DEngine = nullptr;
    }
    if (m_pAudioEngine) {
        ReleaseEngine(m_pAudioEngine, &ctx->m_moduleAudio);
        m_pAudioEngine = nullptr;
    }
    if (m_pInputEngine) {
        ReleaseEngine(m_pInputEngine, &ctx->m_moduleInput);
        m_pInputEngine = nullptr;
    }
    if (m_pNetworkEngine) {
        ReleaseEngine(m_pNetworkEngine, &ctx->m_moduleNetwork);
        m_pNetworkEngine = nullptr;
    }
    // The pack's lookup data is released while its file is still open. Clearing pFile keeps a
    // second Unload from closing the file twice.
    if (ctx->m_pfnFindPackerEntry && ctx->m_resPacker.pFile) {
        ReleaseResPackerDichotomy(&ctx->m_resPacker);
        fclose(ctx->m_resPacker.pFile);
        ctx->m_resPacker.pFile = nullptr;
    }
    delete m_pTimerFactor;
    m_pTimerFactor = nullptr;
    delete m_p3DMath;
    m_p3DMath = nullptr;
    // The context is not freed here, so its copies of the two pointers must be cleared as well, or
    // they would point to deleted objects.
    ctx->m_pTimerFactor = nullptr;
    ctx->m_p3DMath = nullptr;
    // Comes after the engines, because ReleaseEngine reads the release functions from the
    // context's module slots.
    ReleaseModuleLists(ctx);
    return QS_OK;
}
