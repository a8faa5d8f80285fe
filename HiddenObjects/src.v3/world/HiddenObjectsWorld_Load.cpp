// Load and release sequences of the game world, design layout and language changes.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/Obstruction.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Borders.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/Loading.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// Brings the game world up, fits it to the screen and takes it down again. Load reads the
// settings, works out the design scale, starts the base world, opens the packs and makes the
// fonts, then runs the start rows of the manager table; LoadWorld runs the world rows, and Unload
// releases by rank. The design size, scales and layout live in the shared block, and Relayout
// recomputes the scales and layout when the display changes. The scale must be computed before the
// layout that uses it. Load steps record their name first, so that a failure can be explained.
PFN_WORLDLOADSTEP g_pfnWorldLoadStepHook = nullptr;
PFN_WORLDRENDERHOOK g_pfnWorldRenderHook = nullptr;

namespace {

// Extra progress steps after some load steps, so that the bar keeps its pace over the sequence.
constexpr uint32_t MUSIC_PADDING_STEPS = 6;
constexpr uint32_t TOUCH_PADDING_STEPS = 2;
// The three paddings add 6 + 2 + 7 = 15 calls of StepProgress, and each call also runs a frame. A
// change here shifts the pace of the bar against WORLD_PROGRESS_STEPS.
constexpr uint32_t IDENTIFIER_PADDING_STEPS = 7;

// Builds one key per channel, so the prefix MENU_FONT reads MENU_FONT_COLOR_A, _R, _G and _B, with
// the defaults in that same order. Values are masked, not clamped: 256 becomes 0. The defaults
// 255, 0, 0, 0 pack to 0xFF000000, an opaque black.
C3DColor ReadColor(CParameters* p, const char16_t* section, const char16_t* prefix, const uint8_t def[4])
{
    char16_t key[64];
    static const char16_t* suffix[4] = {u"A", u"R", u"G", u"B"};
    uint32_t c[4];
    for (int i = 0; i < 4; i++) {
        StrFormatW(key, 64, u"%s_COLOR_%s", prefix, suffix[i]);
        c[i] = (uint32_t)p->GetInt(section, key, def[i]) & 0xFF;
    }
    return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
}

// Width and height have separate keys but share one default, and the ratio multiplies configured
// and default values alike: a default of 60 with a ratio of 1.5 gives 90.
void ReadSize(CParameters* p, const char16_t* prefix, float def, float ratio, float* width, float* height)
{
    char16_t key[64];
    StrFormatW(key, 64, u"%s_FONT_SIZE_WIDTH", prefix);
    *width = p->GetFloat(u"MAIN_FONT", key, def) * ratio;
    StrFormatW(key, 64, u"%s_FONT_SIZE_HEIGHT", prefix);
    *height = p->GetFloat(u"MAIN_FONT", key, def) * ratio;
}

void ReadStyle(CParameters* p, const char16_t* prefix, float defSize, float ratio, const uint8_t* defColor,
               STextStyle* style)
{
    ReadSize(p, prefix, defSize, ratio, &style->fWidth, &style->fHeight);
    style->color = 0xFFFFFFFFu;
    // Without a default color the color keys are not read at all and the style stays opaque white.
    // With one, the prefix POPUP becomes POPUP_FONT, so the first key read is POPUP_FONT_COLOR_A.
    if (defColor) {
        char16_t colorPrefix[64];
        StrFormatW(colorPrefix, 64, u"%s_FONT", prefix);
        style->color = ReadColor(p, u"MAIN_FONT", colorPrefix, defColor);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Data paths and options

const char16_t* CHiddenObjectsWorld::PlatformDisplayName() const
{
    // The index is checked at both ends before it reaches the table; a platform out of range is
    // named Win32.
    return (m_nPlatform >= 0 && m_nPlatform < PLATFORM_COUNT) ? g_Platforms[m_nPlatform].m_szName : u"Win32";
}

QSTATUS CHiddenObjectsWorld::SetDataPaths(const char16_t* appName, const char16_t* dataFolder)
{
    SetSources(GAME_LOAD_SOURCES, HO_WINDOW_CLASS, appName, dataFolder ? dataFolder : u"Data_full_Win32\\", 0);
    // Gives for example "_raw.full.Win32/", 16 characters for the 32 there are. It must be written
    // before the next call, which reads it.
    StrFormatW(m_pSharedInfos->m_szRawFolder, 32, u"_raw.%s.%s/", u"full", PlatformDisplayName());
    SetGameBaseName(m_pSharedInfos, m_pSharedInfos->m_szRawFolder, m_szAppNameNarrow);
    SetCapWindow(true);
    m_pContext->m_bCursorFullscreen = 0;
    m_pContext->m_bCursorWindowed = 0;
    m_bDataPathsDone = 1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Design scale and layout

bool CHiddenObjectsWorld::ComputeDesignScale(float W, float H, float diagonal)
{
    SharedInfos* s = m_pSharedInfos;
    float DW = s->m_fDesignWidth, DH = s->m_fDesignHeight;
    // A screen larger than the design on either axis, such as 1920x1080 against 1024x768, gets
    // scales of 1 and the answer false, which Load takes as the order to use the design size as
    // the virtual screen. An equal size is not larger and goes on below. The tests for zero or
    // negative design sizes also guard the divisions that follow.
    if ((int32_t)W > (int32_t)DW || (int32_t)H > (int32_t)DH || DW <= 0.0f || DH <= 0.0f) {
        s->m_fScaleX = s->m_fScaleY = 1.0f;
        s->m_fTextScaleBase = s->m_fTextScale = 1.0f;
        s->m_afLayoutScale[0] = s->m_afLayoutScale[1] = s->m_afLayoutScale[2] = 1.0f;
        s->m_nAssetHalvings = 0;
        return false;
    }
    float sx = W / DW, sy = H / DH;
    s->m_fScaleX = sx;
    s->m_fScaleY = sy;
    // This is the horizontal scale when it is the smaller one, else the average of both. For
    // 800x480 on 1024x768, sx is 0.781 and sy 0.625, so the average, 0.703, is taken.
    float base = std::fmin(sx, (sx + sy) / 2.0f);
    s->m_fTextScaleBase = base;
    s->m_fTextScale = base;
    // A diagonal of 0 means no text enlargement. Otherwise a small screen wins back part of what
    // the text lost: with a base of 0.703 and a ratio of 0.33, the text scale becomes 0.703 +
    // 0.297 * 0.33, about 0.80. The base itself is kept unchanged beside it.
    if (diagonal != 0.0f && diagonal < s->m_fDiagonalInchRef && W <= 960.0f && H <= 640.0f) {
        s->m_fTextScale += (1.0f - base) * s->m_fSpecialTextRatio;
        s->m_bSmallScreen = 1;
    }
    // The cast turns a negative id into a large number, so one comparison sends both kinds of bad
    // id to row 0.
    uint32_t classId = (uint32_t)s->m_nAssetClassId < 4 ? (uint32_t)s->m_nAssetClassId : 0;
    // Halvings already made in the asset class are taken off what the screen needs. The
    // subtraction is signed because the class can be ahead: a need of 1 with a class of 2 gives
    // -1, which the next line turns into 0.
    int32_t halvings = (int32_t)ComputeAssetHalvings((uint32_t)W, (uint32_t)H, (uint32_t)DW, (uint32_t)DH) -
                       (int32_t)AssetClassTable[classId].nHalvings;
    s->m_nAssetHalvings = (uint8_t)(halvings < 1 ? 0 : halvings);
    // Both branches come to the horizontal scale. For 800x480 on 1024x768, 0.6 is not above 0.75,
    // so the larger of 0.781 and 0.625 is taken; on a taller shape sx is the smaller one and fmin
    // picks it.
    float layout = (H / W > DH / DW) ? std::fmin(sx, sy) : std::fmax(sx, sy);
    s->m_afLayoutScale[0] = s->m_afLayoutScale[1] = layout;
    s->m_afLayoutScale[2] = 1.0f;
    return true;
}


// Uses the halvings and the text scale left by ComputeDesignScale, so that must have run for the
// same screen. The virtual size comes from the context, which is why Load calls this only after
// the base world has loaded.
void CHiddenObjectsWorld::ApplyDesignLayout()
{
    SharedInfos* s = m_pSharedInfos;
    float W = m_pContext->m_nVirtualWidth, H = m_pContext->m_nVirtualHeight;
    float overflow[2];
    ComputeDesignLayout(W, H, s->m_fDesignWidth, s->m_fDesignHeight, s->m_nAssetHalvings, true, &s->m_layout,
                        s->m_afSafeRect, overflow);
    s->m_fOverflowX = overflow[0];
    s->m_fOverflowY = overflow[1];
    UpdateObjectViews(s, m_pContext, &s->m_layout, s->m_fTextScale);
    // The scene camera zooms over the design area.
    s->m_afSceneBounds[0] = s->m_afSceneBounds[1] = 0.0f;
    s->m_afSceneBounds[2] = s->m_fDesignWidth;
    s->m_afSceneBounds[3] = s->m_fDesignHeight;
    s->m_fMaxZoom = s->m_fMaxZoomRefRatio;
    // The zoom layout starts as a copy of the normal one and differs from it only on a small
    // screen.
    s->m_layoutZoom = s->m_layout;
    if (s->m_bSmallScreen) {
        SDesignLayout& z = s->m_layoutZoom;
        // The smaller candidate serves both axes, which keeps the shape undistorted. With a
        // 1024x768 design, a ratio of 0.7 and layout scales of 1, the candidates are 0.747 and
        // 0.84, so f is 0.747.
        float f = std::fmin(s->m_fMinizSpecialRatio * s->m_fDesignWidth / 960.0f * z.fScaleX,
                            s->m_fMinizSpecialRatio * s->m_fDesignHeight / 640.0f * z.fScaleY);
        // Moves each offset by half the change in size, so the centre of the design area stays
        // where it was. Going from a scale of 1 to 0.747 on a width of 1024 adds about 130 to the
        // offset. This must come before the scales are overwritten, since it needs the old ones.
        z.fOffsetX -= (f - z.fScaleX) * s->m_fDesignWidth / 2.0f;
        z.fOffsetY -= (f - z.fScaleY) * s->m_fDesignHeight / 2.0f;
        z.fScaleX = z.fScaleY = f;
    }
    for (int i = 0; i < 16; i++)
        s->m_layoutMatrix.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    // The loop above leaves an identity matrix, its diagonal being the indices 0, 5, 10 and 15.
    // Only the first three take a scale; the last stays 1.
    s->m_layoutMatrix.m[0] = s->m_afLayoutScale[0];
    s->m_layoutMatrix.m[5] = s->m_afLayoutScale[1];
    s->m_layoutMatrix.m[10] = s->m_afLayoutScale[2];
    // Inverse of (scale, then offset): the virtual screen's corners in design units.
    const SDesignLayout& l = s->m_layout;
    // With a zero scale there is no inverse, and the visible rectangle keeps its former values. As
    // an example, an offset of 100 and a scale of 2 on a width of 1000 give -50 for the left edge
    // and 450 for the right.
    if (l.fScaleX != 0.0f && l.fScaleY != 0.0f) {
        s->m_afVisibleRect[0] = (0.0f - l.fOffsetX) / l.fScaleX;
        s->m_afVisibleRect[1] = (0.0f - l.fOffsetY) / l.fScaleY;
        s->m_afVisibleRect[2] = (W - l.fOffsetX) / l.fScaleX;
        s->m_afVisibleRect[3] = (H - l.fOffsetY) / l.fScaleY;
    }
}

// Works from the context's present size, so the display change has to be made before this is
// called. The scale and layout come first because the camera, the components and the objects are
// updated after them. The first component or object that fails ends the pass, and those after it
// are not updated.
QSTATUS CHiddenObjectsWorld::Relayout()
{
    WorldContext* ctx = m_pContext;
    ComputeDesignScale(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, (float)ctx->m_nReserved);
    ApplyDesignLayout();
    if (m_p3DEngine && m_p3DEngine->GetCamera())
        m_p3DEngine->GetCamera()->ComputeProjections();
    if (m_plistComponents) {
        for (uintptr_t v = m_plistComponents->GetFirst(); v; v = m_plistComponents->GetNext())
            if (QFailed(((CManagedObject*)v)->UpdateComponents()))
                return QS_FAIL;
    }
    // Two passes on purpose: every flag is cleared before the first update. An object whose flag
    // gets set while another one updates is then skipped by the second pass; clearing and updating
    // in one loop would wipe such a flag and do the work twice.
    if (m_pObjectsManager) {
        for (int32_t i = 0; i < m_pObjectsManager->m_nObjectCount; i++)
            if (CObjectsBase* o = m_pObjectsManager->GetObject(i))
                o->m_bLaidOut = 0;
        for (int32_t i = 0; i < m_pObjectsManager->m_nObjectCount; i++) {
            CObjectsBase* o = m_pObjectsManager->GetObject(i);
            if (o && !o->m_bLaidOut && QFailed(o->UpdateComponents()))
                return QS_FAIL;
        }
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Language

QSTATUS CHiddenObjectsWorld::ChangeLanguage(uint32_t language)
{
    // Choosing the language already in use starts no transition.
    if (m_pStringsManager && language == m_pStringsManager->GetLanguage())
        return QS_OK;
    // Stored before the transition starts, because the transition is given only a state, a kind
    // and an argument of 0, not the language.
    m_nPendingLanguage = (int32_t)language;
    return StartTransition(WORLD_STATE_LANGUAGE, 2, 0);
}

// Selects the strings first, then the font pages that go with them, and tells the host last, so a
// failure on the way leaves the title alone. Needs the strings manager; without it the call fails.
QSTATUS CHiddenObjectsWorld::ApplyLanguage(uint32_t language)
{
    if (!m_pStringsManager)
        return QS_FAIL;
    if (QFailed(m_pStringsManager->SelectLanguage(m_nMainFontType, u"strings/", language, false)))
        return QS_FAIL;
    // The language is read back from the manager instead of using the parameter, which is
    // LANGUAGE_NONE when the start-up calls this.
    if (m_nMainFontType == FONT_TYPE_CHARSET && m_pMainFont &&
        QFailed(LoadCharsetPages(m_pMainFont, m_pStringsManager->GetLanguage())))
        return QS_FAIL;
    if (m_pStringsManager->GetLanguage() != LANGUAGE_NONE && m_pfnHostCallback)
        m_pfnHostCallback(HOSTCALL_RETITLE, GetWindow());
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Progress

void CHiddenObjectsWorld::SetProgressRange(uint32_t first, uint32_t last)
{
    if (m_pProgressBar)
        m_pProgressBar->SetRange(first, last);
}

// Runs a frame even when there is no bar yet. The frame's result is returned, but the load steps
// here do not look at it, so a failed frame does not stop a load.
QSTATUS CHiddenObjectsWorld::StepProgress()
{
    if (m_pProgressBar)
        m_pProgressBar->Step();
    return RunFrame();
}

void CHiddenObjectsWorld::SetLoading(bool loading)
{
    m_pSharedInfos->m_bLoading = loading ? 1 : 0;
    if (m_p3DEngine)
        m_p3DEngine->SetPresentImmediate(loading);
}

void CHiddenObjectsWorld::ResetProgress(bool draw)
{
    // A load from an object shown starts a new bar; the start-up's load goes on with its own.
    if (draw && m_pProgressBar)
        m_pProgressBar->Restart();
    SetProgressRange(1, 1);
    if (draw)
        RunFrame();
}

void CHiddenObjectsWorld::FillProgress(bool draw)
{
    SetProgressRange(1, 1);
    // Steps the bar directly and not through StepProgress, which would run a frame even when draw
    // is false.
    if (m_pProgressBar)
        m_pProgressBar->Step();
    if (draw)
        RunFrame();
}

// ---------------------------------------------------------------------------------------------
// Load

#define LOAD_TRACE(step)                                                                       \
    do {                                                                                       \
        m_pszLoadStep = step;                                                                  \
        ctx->m_szLastError[0] = 0;                                                             \
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# CHiddenObjectsWorld::Load - %s\n", step); \
        if (g_pfnWorldLoadStepHook && QFailed(g_pfnWorldLoadStepHook(step)))                   \
            LOAD_FAIL();                                                                       \
    } while (0)
// Needs a local named ctx and returns from the method that uses it. The loop that runs once makes
// it a single statement, so it can follow an if without braces. LOAD_TRACE can name it earlier
// because macros expand where they are used.
#define LOAD_FAIL()                                                                                      \
    do {                                                                                                 \
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# CHiddenObjectsWorld::Load failed! internal error\n"); \
        ExplainLoadFailure();                                                                            \
        return QS_FAIL;                                                                                  \
    } while (0)

// The order matters throughout: settings before the scale, scale before the engine, engine before
// the layout, and packs before the fonts and the manager rows. Failures leave by LOAD_FAIL, except
// for the base world and the start sequence, which are reported separately.
QSTATUS CHiddenObjectsWorld::Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                                  bool fullscreen, bool resizable, bool vsync, int32_t orientation,
                                  const char16_t* dataFolder, uint32_t virtualWidth, uint32_t virtualHeight)
{
    WorldContext* ctx = m_pContext;
    SharedInfos* s = m_pSharedInfos;
    CParameters* app = ctx->m_pAppParams;
    if (!s || !app)
        LOAD_FAIL();

    // Settings
    ctx->m_bPowerOfTwoTextures = 1;
    // These must be read before ComputeDesignScale, which divides by the design size and uses the
    // text ratio and the reference diagonal.
    s->m_fDesignWidth = app->GetFloat(u"CAMERA", u"DEFAULT_APP_WIDTH", 1024.0f);
    s->m_fDesignHeight = app->GetFloat(u"CAMERA", u"DEFAULT_APP_HEIGHT", 768.0f);
    s->m_fSpecialTextRatio = app->GetFloat(u"MAIN_FONT", u"SPECIAL_TEXT_RATIO", 0.33f);
    s->m_fMinizSpecialRatio = app->GetFloat(u"MAIN_FONT", u"MINIZ_SPECIAL_RATIO", 0.7f);
    s->m_fDiagonalInchRef = app->GetFloat(u"MAIN_FONT", u"DIAGONAL_INCH_REF", 7.0f);
    s->m_fMaxZoomRefRatio = app->GetFloat(u"CAMERA", u"MAX_ZOOM_REF_RATIO", 1.3f);
    s->m_fDefaultFadeSeconds = app->GetFloat(u"TRANSITIONS", u"DEFAULT_FADE_SECONDS", 0.5f);
    s->m_fDefaultTransitionRatioSeconds = app->GetFloat(u"TRANSITIONS", u"DEFAULT_TRANSITION_RATIO_SECONDS", 1.0f);
    s->m_fMenuButtonsSizeRatio = app->GetFloat(u"MAIN_FONT", u"MENU_BUTTONS_SIZE_RATIO", 1.0f);
    ReadDeveloperCode(app, s->m_szDeveloperCode, sizeof(s->m_szDeveloperCode));

    // Engine and virtual screen
    LOAD_TRACE(u"CManagedWorld::Load");
    // A screen beyond the design size replaces this pair: 1920x1080 with the default settings asks
    // the base world for a virtual screen of 1024x768. Any other screen passes the pair on as it
    // is.
    uint32_t vw = 0xFFFF, vh = 0xFFFF;
    if (!ComputeDesignScale((float)width, (float)height, (float)reserved)) {
        vw = (uint32_t)s->m_fDesignWidth;
        vh = (uint32_t)s->m_fDesignHeight;
    }
    if (QFailed(CManagedWorld::Load(window, width, height, colorDepth, reserved, fullscreen, resizable, vsync,
                                    orientation, dataFolder, vw, vh))) {
        // Returns without ExplainLoadFailure, so the error text stays as the base load left it.
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# CWorld::Load failed! internal error\n");
        return QS_FAIL;
    }
    // Full screen that could not start goes on in a window, and the options say so at once: the
    // next start must not try it again, whatever becomes of this one.
    if (fullscreen && !ctx->m_bFullscreen) {
        WriteLog(ctx->m_szLogPath, 1, u"# CHiddenObjectsWorld::Load: full screen could not start, the options keep "
                                      u"the window\n");
        // Unlike the save in Unload, this one does not wait for m_bLoadComplete. Only the options
        // are written, since the profiles are loaded later by the start sequence.
        SaveOptions();
    }

    // Layout
    ApplyDesignLayout();

    // Sorted index of the main pack
    LOAD_TRACE(u"LoadResPackerDichotomy");
    // The index built here is given back by ReleaseResPackerDichotomy in Unload.
    if (QFailed(LoadResPackerDichotomy(&ctx->m_resPacker, &ctx->m_nLastError)))
        LOAD_FAIL();

    // External pack and parameters
    LOAD_TRACE(u"LoadExternalParam");
    {
        uint32_t classId = (uint32_t)s->m_nAssetClassId < 4 ? (uint32_t)s->m_nAssetClassId : 0;
        char16_t path[WORLD_TEXT_SIZE];
        // For asset class 1 on Win32 the name ends in "_external_Win32.HD.pak", after the data
        // folder and the application name.
        StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s_external_%s%s.pak", ctx->m_szDataFolder, m_szAppName,
                   PlatformDisplayName(), AssetClassTable[classId].szSuffix);
        OpenExternalPacker(path, 0, nullptr);
        // The external pack may be absent: it is indexed only when its file was opened. The
        // parameters that follow are required, and a failure to load them ends the load.
        if (m_externalPacker.pFile && QFailed(LoadResPackerDichotomy(&m_externalPacker, &ctx->m_nLastError)))
            LOAD_FAIL();
        if (QFailed(LoadExternalParam_FromPacker(u"HiddenObjects.External.ini")))
            LOAD_FAIL();
        CParameters* ext = m_pExternalParams;
        ext->GetString(u"WEB_SCORING", u"MAIN_WEB_SITE_URL", u"https://www.example.com/", s->m_szMainWebUrl, 260);
        s->m_bEnableFacebook = ext->GetBool(u"FACEBOOK", u"ENABLE_FACEBOOK", false);
        ext->GetString(u"FACEBOOK", u"FACEBOOK_URL", u"https://www.example.com/facebook", s->m_szFacebookUrl, 260);
        s->m_bEnableTwitter = ext->GetBool(u"TWITTER", u"ENABLE_TWITTER", false);
        ext->GetString(u"TWITTER", u"TWITTER_URL", u"https://www.example.com/twitter", s->m_szTwitterUrl, 260);
    }

    // Random generator
    RandomSeed(ctx, (uint32_t)RandomTickSeed());

    // Text styles
    LOAD_TRACE(u"LoadFont infos");
    {
        static const uint8_t white[4] = {255, 255, 255, 255};
        static const uint8_t black[4] = {255, 0, 0, 0};
        // Read first because it multiplies the size of each style below.
        float ratio = app->GetFloat(u"MAIN_FONT", u"GLOBAL_TEXT_RATIO", 1.0f);
        s->m_fGlobalTextRatio = ratio;
        ReadSize(app, u"MENU", 60.0f, ratio, &m_styleMenu.fWidth, &m_styleMenu.fHeight);
        m_styleMenu.color = ReadColor(app, u"MAIN_FONT", u"MENU_FONT", white);
        // The null color means that this style is white whatever the settings say; the monitor and
        // particle text styles are read the same way.
        ReadStyle(app, u"MENU_CREDITS", 30.0f, ratio, nullptr, &s->m_styleCredits);
        ReadSize(app, u"EXTRA", 60.0f, ratio, &m_styleExtra.fWidth, &m_styleExtra.fHeight);
        m_styleExtra.color = ReadColor(app, u"MAIN_FONT", u"EXTRA_FONT", white);
        ReadStyle(app, u"TOOLBAR", 30.0f, ratio, black, &s->m_styleToolbar);
        s->m_colorToolbarDroppable = ReadColor(app, u"MAIN_FONT", u"TOOLBAR_DROPPABLE_FONT", black);
        ReadStyle(app, u"INFOS", 30.0f, ratio, black, &s->m_styleInfos);
        ReadStyle(app, u"INVENTORY", 30.0f, ratio, black, &s->m_styleInventory);
        ReadStyle(app, u"MONITOR", 40.0f, ratio, nullptr, &s->m_styleMonitor);
        ReadStyle(app, u"PARTICULE_TEXT", 40.0f, ratio, nullptr, &s->m_styleParticuleText);
        ReadStyle(app, u"POPUP", 40.0f, ratio, black, &s->m_stylePopup);
        s->m_fPopupTextSizeBorder = app->GetFloat(u"MAIN_FONT", u"POPUP_TEXT_SIZE_BORDER", 0.9f);
        ReadStyle(app, u"NARRATOR", 40.0f, ratio, black, &s->m_styleNarrator);
        ReadStyle(app, u"MESSAGE", 40.0f, ratio, black, &s->m_styleMessage);
        ReadStyle(app, u"TUTO", 30.0f, ratio, white, &s->m_styleTuto);
    }

    // Fonts
    LOAD_TRACE(u"LoadFont");
    {
        // The small-screen flag comes from ComputeDesignScale, so the scale has to be settled
        // before the font section is chosen.
        const char16_t* section = s->m_bSmallScreen ? u"EMBEDDED_FONT" : u"DESKTOP_FONT";
        // Set for the font creation only and put back to 0 below, before the result is tested, so
        // that a failed font does not leave the reduction on for later textures.
        ctx->m_nTextureReduceShift = ComputeAssetHalvings(
            ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, (uint32_t)(s->m_fDesignWidth * s->m_fTextScale),
            (uint32_t)(s->m_fDesignHeight * s->m_fTextScale));
        // The forced charset font overrides the settings, whose type is then not read.
        m_nMainFontType =
            m_bForceCharsetFont ? FONT_TYPE_CHARSET : app->GetInt(section, u"LOAD_FONT_TYPE", FONT_TYPE_TRUETYPE);
        // The extra font can be the main font under a second pointer. It is released here only
        // when it is a separate object; otherwise the same font would be deleted twice.
        if (m_pExtraFont && m_pExtraFont != m_pMainFont) {
            m_pExtraFont->Release();
            delete m_pExtraFont;
        }
        m_pExtraFont = nullptr;
        if (m_pMainFont) {
            m_pMainFont->Release();
            delete m_pMainFont;
        }
        m_pMainFont = CreateFont(m_nMainFontType, section);
        bool ok = m_pMainFont != nullptr;
        if (ok) {
            char16_t glyph[WORLD_TEXT_SIZE];
            app->GetString(u"EXTRA_FONT", u"MAIN_FONT_GLYPH_FILE_PATH", u"", glyph, WORLD_TEXT_SIZE);
            if (glyph[0]) {
                m_pExtraFont = CreateFont(FONT_TYPE_GLYPH, u"EXTRA_FONT");
                ok = m_pExtraFont != nullptr;
            } else {
                // When no glyph file is named, both pointers share one font, which is the case the
                // release above has to tell apart.
                m_pExtraFont = m_pMainFont;
            }
        }
        ctx->m_nTextureReduceShift = 0;
        if (!ok)
            LOAD_FAIL();
    }

    // Profiles, strings, screenshot and the start-up screens
    if (QFailed(RunLoadSequence(LOAD_START)))
        return QS_FAIL;

    // End
    LOAD_TRACE(u"ENDED.");
    if (ctx->m_pTimerFactor)
        ctx->m_pTimerFactor->SkipNextFrame();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// LoadWorld

QSTATUS CHiddenObjectsWorld::LoadStringsStep()
{
    SharedInfos* s = m_pSharedInfos;
    if (QFailed(LoadStringsManager()))
        return QS_FAIL;
    // A language kept in the options is set before the scan and the final ApplyLanguage, which
    // passes LANGUAGE_NONE and so names no language itself.
    if (s->m_nLanguage != (int32_t)LANGUAGE_NONE)
        m_pStringsManager->SetLanguage((uint32_t)s->m_nLanguage);
    // The calls run from left to right and stop at the first failure, so the language is applied
    // only after the symbols, the line break rules and the scan have succeeded.
    if (QFailed(m_pStringsManager->OnRawSymbols(m_nMainFontType, u"strings/")) ||
        QFailed(m_pStringsManager->InitLineBreakRules(m_nMainFontType)) ||
        QFailed(m_pStringsManager->ScanLanguages(m_nMainFontType, u"strings/", false)) ||
        QFailed(ApplyLanguage(LANGUAGE_NONE)))
        return QS_FAIL;
    return QS_OK;
}

// A message left by the step itself wins; only an empty one is filled, for example with "Failed to
// load LoadFont". This works because the text is cleared before each step, or an older message
// would be taken for the new failure.
void CHiddenObjectsWorld::ExplainLoadFailure()
{
    WorldContext* ctx = m_pContext;
    if (!ctx->m_szLastError[0])
        StrFormatW(ctx->m_szLastError, WORLD_TEXT_SIZE, u"Failed to load %s", m_pszLoadStep ? m_pszLoadStep : u"the game");
}

// One table serves both sequences: rows of the other sequence are skipped, and the table's order
// is the load order. The first failing row ends the run, and what was made before it is not
// released here.
QSTATUS CHiddenObjectsWorld::RunLoadSequence(WorldLoadSequence sequence)
{
    WorldContext* ctx = m_pContext;
    const char16_t* trace = sequence == LOAD_START ? u"# CHiddenObjectsWorld::Load - %s\n"
                                                   : u"# CHiddenObjectsWorld::LoadWorld - %s\n";
    const char16_t* failed = sequence == LOAD_START ? u"# CHiddenObjectsWorld::Load failed! internal error\n"
                                                    : u"# CHiddenObjectsWorld::LoadWorld failed! internal error\n";
    uint32_t count = 0;
    const WorldManagerRow* rows = WorldManagerRows(&count);
    for (uint32_t i = 0; i < count; i++) {
        const WorldManagerRow& row = rows[i];
        if (row.eSequence != sequence)
            continue;
        // The bar moves before the step's work, so the frame is run before a possibly long load.
        if (row.nFlags & STEP_PROGRESS)
            StepProgress();
        m_pszLoadStep = row.szName;
        ctx->m_szLastError[0] = 0;
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, trace, row.szName);
        // The hook's answer is kept, because the log below treats a step failed by the hook
        // differently from one that failed by itself.
        bool hookFailed = g_pfnWorldLoadStepHook && QFailed(g_pfnWorldLoadStepHook(row.szName));
        // The order of the tests carries the logic: a step refused by the hook is not loaded, and
        // a manager is asked for and added to the components only once its load has succeeded.
        if (hookFailed || QFailed(row.pfnLoad(*this)) ||
            ((row.nFlags & STEP_COMPONENT) && QFailed(AddComponent(row.pfnManager(*this))))) {
            // A quiet row leaves out the failure line in the log unless the hook caused the
            // failure. The error text is filled in either way.
            if (hookFailed || !(row.nFlags & STEP_QUIET))
                WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, failed);
            ExplainLoadFailure();
            return QS_FAIL;
        }
    }
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::LoadWorld()
{
    WorldContext* ctx = m_pContext;
    // Set before the rows run, because their steps and paddings advance the bar within this range.
    SetProgressRange(1, WORLD_PROGRESS_STEPS);
    if (QFailed(RunLoadSequence(LOAD_WORLD)))
        return QS_FAIL;
    WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# CHiddenObjectsWorld::LoadWorld - %s\n", u"ENDED.");
    // The end is not a row of the table, so the name, the cleared error and the hook call are
    // repeated by hand. The hook can therefore still fail a load whose rows all succeeded.
    m_pszLoadStep = u"ENDED.";
    ctx->m_szLastError[0] = 0;
    if (g_pfnWorldLoadStepHook && QFailed(g_pfnWorldLoadStepHook(u"ENDED."))) {
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# CHiddenObjectsWorld::LoadWorld failed! internal error\n");
        ExplainLoadFailure();
        return QS_FAIL;
    }
    if (ctx->m_pTimerFactor)
        ctx->m_pTimerFactor->SkipNextFrame();
    // Set only when everything has succeeded; until then Unload does not save the options and the
    // profile.
    m_bLoadComplete = 1;
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::LoadMusicStep()
{
    WorldContext* ctx = m_pContext;
    SharedInfos* s = m_pSharedInfos;
    CParameters* app = ctx->m_pAppParams;
    // No audio engine is not an error: the music is skipped and the padding steps below still run,
    // so the bar advances equally with or without sound.
    if (m_pAudioEngine) {
        if (QFailed(LoadMusicManager())) {
            // The piece named by the settings, when there is one: missing, or there and unplayable.
            char16_t name[WORLD_TEXT_SIZE], path[WORLD_TEXT_SIZE];
            app->GetString(u"MUSIC", u"MUSIC_FILE_NAME", u"", name, WORLD_TEXT_SIZE);
            StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", ctx->m_szDataFolder, name);
            // Three cases: no name in the settings, a named file that does not exist, and a file
            // that exists but could not be used, for which WorldFileProblem supplies the reason.
            if (!name[0])
                WorldCopyText(ctx->m_szLastError, WORLD_TEXT_SIZE, u"Missing music file");
            else
                WorldSetFileError(ctx, QFileExistsW(path) ? WorldFileProblem(path) : u"Missing music file", name);
            return QS_FAIL;
        }
        // The default piece starts here, at the options' volume.
        if (m_pMusicManager) {
            // The volume is set before the sound is looked at, and a music manager without a
            // sound, or with one that is not playing, is accepted.
            m_pMusicManager->SetVolume(s->m_fMusicVolume, true);
            CAudioObject* music = m_pMusicManager->GetSound();
            if (music && music->IsPlaying())
                WriteLog(ctx->m_szLogPath, g_nWorldTraceLog, u"# Music playing: \"%S\"\n",
                         GetFileNameA(music->GetName()));
        }
    }
    for (uint32_t i = 0; i < MUSIC_PADDING_STEPS; i++)
        StepProgress();
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::LoadParticlesStep()
{
    CParameters* app = m_pContext->m_pAppParams;
    // Each setting defaults to true, so with no entries at all the four blend flags are all set.
    uint32_t blend = 0;
    if (app->GetBool(u"PARTICULES", u"BLEND_ONE_ON_STARS", true))
        blend |= PARTICLE_BLEND_STAR;
    if (app->GetBool(u"PARTICULES", u"BLEND_ONE_ON_SPANGLE", true))
        blend |= PARTICLE_BLEND_SPANGLE;
    if (app->GetBool(u"PARTICULES", u"BLEND_ONE_ON_PULSE", true))
        blend |= PARTICLE_BLEND_PULSE;
    if (app->GetBool(u"PARTICULES", u"BLEND_ONE_ON_EXTRA", true))
        blend |= PARTICLE_BLEND_EXTRA;
    // MakeManager is not used because this class is started with InitForWorld and its blend flags
    // instead of Load. The pointer is stored first, so it stays in its slot even if that call
    // fails.
    m_pParticules = new (std::nothrow) CParticules(m_pContext);
    if (!m_pParticules) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return m_pParticules->InitForWorld(blend);
}

QSTATUS CHiddenObjectsWorld::LoadTouchScreenStep()
{
    CParameters* app = m_pContext->m_pAppParams;
    float touchWidth = app->GetFloat(u"TOUCH_SCREEN", u"TOUCH_WIDTH", 32.0f);
    uint32_t a = (uint32_t)app->GetInt(u"TOUCH_SCREEN", u"TOUCH_COLOR_A", 255) & 0xFF;
    uint32_t r = (uint32_t)app->GetInt(u"TOUCH_SCREEN", u"TOUCH_COLOR_R", 255) & 0xFF;
    uint32_t g = (uint32_t)app->GetInt(u"TOUCH_SCREEN", u"TOUCH_COLOR_G", 255) & 0xFF;
    uint32_t b = (uint32_t)app->GetInt(u"TOUCH_SCREEN", u"TOUCH_COLOR_B", 0) & 0xFF;
    // The manager has to be in its slot before Create is called on it, which the left-to-right
    // order ensures. Create gets half the width, 16 for the default of 32, and the default color
    // packs to 0xFFFFFF00.
    if (QFailed(MakeManager(m_pTouchScreen, new (std::nothrow) CTouchScreen(m_pContext))) ||
        QFailed(m_pTouchScreen->Create(touchWidth / 2.0f, (a << 24) | (r << 16) | (g << 8) | b, u"TOUCH_SCREEN",
                                       u"TOUCH_TEXTURE_FILE_NAME")))
        return QS_FAIL;
    for (uint32_t i = 0; i < TOUCH_PADDING_STEPS; i++)
        StepProgress();
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::LoadIdentifierStep()
{
    SharedInfos* s = m_pSharedInfos;
    // The buffer's size goes in and the returned count is kept as the name's length, so the two
    // must be changed together.
    s->m_nAppNameLength = (int32_t)UniqueIdentifier(s->m_szAppNameNarrow, sizeof(s->m_szAppNameNarrow));
    for (uint32_t i = 0; i < IDENTIFIER_PADDING_STEPS; i++)
        StepProgress();
    return QS_OK;
}

// Models of the objects that load at once.
QSTATUS CHiddenObjectsWorld::LoadModelsStep()
{
    // Needs the objects manager, which is not tested here, so this step has to come after the one
    // that makes it.
    for (int32_t i = 0; i < m_pObjectsManager->m_nObjectCount; i++) {
        CObjectsBase* object = m_pObjectsManager->GetObject(i);
        // Objects already loaded, without a type, or of a type that is not auto-loaded are passed
        // over. The first failure stops the loop and fails the load step.
        if (object && !object->IsModelLoaded() && object->m_pType && object->m_pType->m_bAutoLoaded &&
            QFailed(object->AutoLoadReleaseModel(i)))
            return QS_FAIL;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Unload

void CHiddenObjectsWorld::ReleaseLastHookStep()
{
    // Called before the list is deleted, so that an override can still walk the components.
    OnHookLast();
    delete m_plistComponents;
    m_plistComponents = nullptr;
    m_nComponentCount = 0;
}

QSTATUS CHiddenObjectsWorld::Unload()
{
    WorldContext* ctx = m_pContext;
    // A start-up that did not complete never overwrites the player's options.
    if (m_bLoadComplete)
        SaveOptionsAndProfile();
    // Done while the managers still exist; the release loop follows.
    QueueWebLink(nullptr);
    // Ranks run from 0 up to, but not including, RELEASE_NONE, and a rank with no row is skipped.
    // The release order therefore comes from the ranks and not from the order of loading.
    for (uint32_t rank = 0; rank < RELEASE_NONE; rank++)
        if (const WorldManagerRow* row = WorldReleaseRow((WorldReleaseRank)rank))
            row->pfnRelease(*this);

    // The pack indexes go after the managers, so a release step can still find its resources. The
    // external one exists only if its file was opened.
    ReleaseResPackerDichotomy(&ctx->m_resPacker);
    if (m_externalPacker.pFile)
        ReleaseResPackerDichotomy(&m_externalPacker);
    // Cleared so that a second Unload without a new LoadWorld does not save again. The base world
    // is unloaded last.
    m_bLoadComplete = 0;
    return CManagedWorld::Unload();
}
