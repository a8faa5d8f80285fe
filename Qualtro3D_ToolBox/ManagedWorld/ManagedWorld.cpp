/*
 * Carries the game's world from start to shutdown: it fits the display size to the screen, opens
 * resources from the configured source, and owns the helper objects that unloading destroys.
 * SetSources chooses where data comes from, and both the stream openers and the pack and memory
 * parameter loaders read that choice, so it must come before them. Stream lookups in pack mode try
 * the external pack first and then the context's own. Results and errors pass through the shared
 * WorldContext, and the last error or file message is left there. Unload takes the helpers down
 * before the base world.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"

#include <cmath>
#include <cstring>

#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/PlatformCursor.h"
#include "Qualtro3D_ToolBox/ManagedWorld/SoundsManager.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// The constructor installs this as the host callback, so the pointer can be called before the
// application sets its own; each code is then answered as not handled.
QSTATUS DefaultHostCallback(int32_t code, void* argument)
{
    return QS_FAIL;
}

void ConvertMousePosition(int32_t px, int32_t py, float scaleX, float scaleY, int32_t orientation,
                          int32_t virtualWidth, int32_t virtualHeight, int32_t* outX, int32_t* outY)
{
    // Pixels become virtual units before the turn, so the switch works in virtual units only. With
    // a scale of 2, pixel 400 gives 200; orientation 2 on a virtual width of 800 then gives 600.
    int32_t x = (int32_t)std::floor((float)px / scaleX);
    int32_t y = (int32_t)std::floor((float)py / scaleY);
    switch (orientation) {
    case 2:
        *outX = virtualWidth - x;
        *outY = virtualHeight - y;
        break;
    // The quarter turns swap the axes: the virtual y feeds outX, and the x feeds outY. Each
    // mirrored value is taken from the extent of the axis it was read on.
    case 3:
        *outX = y;
        *outY = virtualWidth - x;
        break;
    case 4:
        *outX = virtualHeight - y;
        *outY = x;
        break;
    default:
        *outX = x;
        *outY = y;
        break;
    }
}

void CapWindowSize(SWindowCap* memory, bool cap, bool fullscreen, uint32_t screenWidth, uint32_t screenHeight,
                   uint16_t* width, uint16_t* height)
{
    if (!cap)
        return;
    // If the caller hands back exactly the size this function produced last time, the size asked
    // for originally is restored and judged again. Otherwise a capped window going to full screen
    // would keep its reduced size.
    if (memory->bCapped && *width == memory->nCappedWidth && *height == memory->nCappedHeight) {
        *width = memory->nRequestedWidth;
        *height = memory->nRequestedHeight;
    }
    // The memory holds for one round only; it is set again below if this call caps the size too.
    memory->bCapped = 0;
    if (fullscreen) {
        if (*width > screenWidth || *height > screenHeight) {
            *width = (uint16_t)screenWidth;
            *height = (uint16_t)screenHeight;
        }
        return;
    }
    // On a 1000x800 screen the limits are 900 and 720. A request for 1000x800 exceeds them, so the
    // height becomes 720 and the width 720 * 1.25 = 900. The width follows the screen's ratio, not
    // that of the request.
    uint32_t maxWidth = (uint32_t)(screenWidth * 0.9);
    uint32_t maxHeight = (uint32_t)(screenHeight * 0.9);
    if (*width > maxWidth || *height > maxHeight) {
        memory->nRequestedWidth = *width;
        memory->nRequestedHeight = *height;
        *height = (uint16_t)maxHeight;
        *width = (uint16_t)(uint32_t)(*height * ((double)screenWidth / (double)screenHeight));
        memory->nCappedWidth = *width;
        memory->nCappedHeight = *height;
        memory->bCapped = 1;
    }
}

void KeepSizingAspect(int32_t* rect, uint32_t edge, uint32_t virtualWidth, uint32_t virtualHeight)
{
    // Either size being zero would lead to a division by zero here or in the height case below, so
    // the rectangle is left as it is.
    if (!virtualWidth || !virtualHeight)
        return;
    // Height per unit of width: a virtual 800x600 gives 0.75, so dragging the right edge to a
    // width of 1000 sets a height of 750.
    double r = (double)virtualHeight / (double)virtualWidth;
    int32_t w = (uint16_t)(rect[2] - rect[0]);
    int32_t h = (uint16_t)(rect[3] - rect[1]);
    enum { LEFT = 1, RIGHT = 2, TOP = 3, TOPLEFT = 4, TOPRIGHT = 5, BOTTOM = 6, BOTTOMLEFT = 7, BOTTOMRIGHT = 8 };
    switch (edge) {
    case LEFT:
    case RIGHT:
        rect[3] = rect[1] + (int32_t)(w * r);
        break;
    // Only the height was dragged, so the width is derived from it and the right side moves while
    // the left stays. With the ratio 0.75, a height of 600 gives a width of 800.
    case TOP:
    case BOTTOM:
        rect[2] = rect[0] + (int32_t)(h / r);
        break;
    // With a top corner the bottom must stay fixed, so the top is moved to fit the width. The
    // bottom corners do the reverse.
    case TOPLEFT:
    case TOPRIGHT:
        rect[1] = rect[3] - (int32_t)(w * r);
        break;
    case BOTTOMLEFT:
    case BOTTOMRIGHT:
        rect[3] = rect[1] + (int32_t)(w * r);
        break;
    default:
        break;
    }
}

CManagedWorld::CManagedWorld(WorldContext* context)
    : CWorld(context),
      m_bGameByte(0),
      m_bReservedByte(0),
      m_bForceCharsetFont(0),
      m_nLoadSources(MANAGED_DEFAULT_SOURCES),
      m_nPlatform(PLATFORM_NONE),
      m_fSpeedFactor(1.0f),
      m_bInputSuppressed(0),
      m_bReservedFlag1(0),
      m_bReservedFlag2(0),
      m_bCapWindow(0),
      m_pMainFont(nullptr),
      m_pExtraFont(nullptr),
      m_pScreenshot(nullptr),
      m_pGammaRamp(nullptr),
      m_pStringsManager(nullptr),
      m_pSoundsManager(nullptr),
      m_pMusicManager(nullptr),
      m_pPlatformCursor(nullptr),
      m_pExternalParams(nullptr),
      m_pfnHostCallback(DefaultHostCallback),
      m_pWindowInfo(nullptr),
      m_nWindowedWidth(0),
      m_nWindowedHeight(0)
{
    m_styleMenu = {0.0f, 0.0f, 0xFFFFFFFFu};
    m_styleSecond = {0.0f, 0.0f, 0xFFFFFFFFu};
    m_styleExtra = {0.0f, 0.0f, 0xFFFFFFFFu};
    // A null pFile is how the rest of the class recognises that no external pack is open.
    std::memset(&m_externalPacker, 0, sizeof(m_externalPacker));
    m_pInputDevices[0] = m_pInputDevices[1] = nullptr;
    m_szUniqueId[0] = 0;
    m_szAppNameNarrow[0] = 0;
    m_szAppName[0] = 0;
    WorldCopyText(m_szCharsetSection, 64, u"DESKTOP_FONT");
}

CManagedWorld::~CManagedWorld()
{
    // Unload normally released everything; these only guard a world that was never unloaded.
    if (m_externalPacker.pFile && m_externalPacker.pFile != m_pContext->m_resPacker.pFile)
        fclose(m_externalPacker.pFile);
    // When the external pack shares the context's file handle, the handle is not closed here,
    // since the context's pack still refers to it. Unload applies the same rule.
    m_externalPacker.pFile = nullptr;
    delete m_pExternalParams;
    m_pExternalParams = nullptr;
}

QSTATUS CManagedWorld::Load(void* window, uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t reserved,
                            bool fullscreen, bool resizable, bool vsync, int32_t orientation,
                            const char16_t* dataFolder, uint32_t virtualWidth, uint32_t virtualHeight)
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    // The requested size is kept before a full-screen mode can replace it, because MakeStartWindow
    // needs it if the start falls back to a window.
    m_nWindowedWidth = (uint16_t)width;
    m_nWindowedHeight = (uint16_t)height;
    // Full screen takes a mode the display lists, else the desktop's own; the window covers it.
    if (fullscreen && window) {
        uint32_t mw = width, mh = height;
        if (!pf.FindDisplayMode(&mw, &mh, colorDepth)) {
            WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::Load: no full-screen display mode, a window is used\n");
        } else if (mw != width || mh != height) {
            pf.PlaceWindow(window, 0, 0, (int32_t)mw, (int32_t)mh);
            width = mw;
            height = mh;
            // 0xFFFF marks the virtual size as not given, so the scaling below is skipped and the
            // base world receives the mode's real size.
            virtualWidth = virtualHeight = 0xFFFF;
        }
    }
    // The scale is real size over virtual size, and the real size is then divided by it. A
    // 1600x1200 window for a virtual 800x600 gives a scale of 2 and passes 800x600 to the base
    // world.
    if (virtualWidth != 0xFFFF && virtualHeight != 0xFFFF && virtualWidth && virtualHeight) {
        ctx->m_fScaleX = (float)width / (float)virtualWidth;
        ctx->m_fScaleY = (float)height / (float)virtualHeight;
        ctx->m_fScaleZ = 1.0f;
        width = (uint32_t)std::floor((float)width / ctx->m_fScaleX);
        height = (uint32_t)std::floor((float)height / ctx->m_fScaleY);
    }
    if (QFailed(CWorld::Load(window, width, height, colorDepth, reserved, fullscreen, resizable, vsync, orientation,
                             dataFolder, virtualWidth, virtualHeight)))
        return QS_FAIL;
    // The start's full screen counts as a display switch that may be refused.
    if (fullscreen && ctx->m_bFullscreen && g_pfnDisplaySwitchHook && QFailed(g_pfnDisplaySwitchHook(true))) {
        WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::Load: the full screen was refused, a window is used\n");
        ctx->m_bFullscreen = 0;
    }
    // A full screen the renderer could not make: the game goes on in a window.
    if (fullscreen && !ctx->m_bFullscreen && window && QFailed(MakeStartWindow()))
        return QS_FAIL;
    if (ctx->m_pAppParams)
        m_fSpeedFactor = ctx->m_pAppParams->GetFloat(u"CAMERA", u"SPEED_FACTOR", 1.0f);
    return QS_OK;
}

// Load calls this after the base world is up, when full screen was asked for but the context does
// not have it. The window is restyled and placed first, and only then is the renderer resized to
// the client area that results.
QSTATUS CManagedWorld::MakeStartWindow()
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    void* window = ctx->m_hWnd;
    bool resizable = ctx->m_bResizable != 0;
    uint16_t w = m_nWindowedWidth, h = m_nWindowedHeight;
    int32_t rect[4];
    // WindowRect may reduce w and h, so the fallback size below has to be read after this call.
    WindowRect(rect, &w, &h, false, resizable, nullptr);
    pf.ChangeDisplay(0, 0, 0);  // the desktop's own mode
    pf.SetWindowStyle(window, false, resizable);
    pf.PlaceWindow(window, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    uint32_t cw = w, ch = h;
    // The client area actually obtained can differ from the one asked for, so it is measured; an
    // unusable answer falls back to the requested or capped size.
    if (!pf.GetClientSize(window, &cw, &ch) || !cw || !ch) {
        cw = w;
        ch = h;
    }
    ctx->m_bDisplaySwitching = 1;
    // The qualified name bypasses virtual dispatch, so an override in a derived world does not run
    // during the start. The switching flag is up only for the length of this call.
    QSTATUS result = CManagedWorld::ResizeDisplay(cw, ch);
    ctx->m_bDisplaySwitching = 0;
    return result;
}

void CManagedWorld::SetSources(uint32_t sources, const char16_t* uniqueId, const char16_t* appName,
                               const char16_t* dataFolder, int32_t relativeOffset)
{
    m_nLoadSources = sources;
    WorldCopyText(m_szUniqueId, 32, uniqueId ? uniqueId : u"");
    WorldCopyText(m_szAppName, 32, appName ? appName : u"");
    // Only the low byte of each UTF-16 unit is kept, so U+00E9 survives as 0xE9 but U+0416 becomes
    // 0x16. Stopping at 31 leaves room for the terminator.
    size_t i = 0;
    for (; m_szAppName[i] && i < 31; i++)
        m_szAppNameNarrow[i] = (char)(uint8_t)m_szAppName[i];
    m_szAppNameNarrow[i] = 0;
    WorldCopyText(m_pContext->m_szDataFolder, WORLD_TEXT_SIZE, dataFolder ? dataFolder : u"");
    m_pContext->m_nRelativePathOffset = relativeOffset;
}

// Copies the narrow application name stored by SetSources, not m_szUniqueId, and cuts it to fit.
// The result is the length without the terminator: "Quest" with a capacity of 4 gives "Que" and 3.
uint32_t CManagedWorld::UniqueIdentifier(char* out, uint32_t capacity)
{
    if (!out || !capacity)
        return 0;
    uint32_t n = 0;
    for (; m_szAppNameNarrow[n] && n + 1 < capacity; n++)
        out[n] = m_szAppNameNarrow[n];
    out[n] = 0;
    return n;
}

QSTATUS CManagedWorld::BuildTitle(const char16_t* name, const char16_t* version, char16_t* out, uint32_t capacity)
{
    StrFormatW(out, capacity, u"%s - %s", name ? name : u"", version ? version : u"");
    return QS_OK;
}

QSTATUS CManagedWorld::OnResume()
{
    m_pContext->m_bIconic = 0;
    return QS_OK;
}

QSTATUS CManagedWorld::OnPause()
{
    m_pContext->m_bIconic = 1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Resource streams

CStream* CManagedWorld::OpenResourceStream(const char16_t* name, int32_t mode)
{
    WorldContext* ctx = m_pContext;
    CStream* stream = nullptr;
    switch (GetDataFileSource()) {
    case LOAD_SOURCE_PACKER: {
        if (m_externalPacker.pFile && QSucceeded(FindResPackerEntry(name, &m_externalPacker)))
            stream = new (std::nothrow) CStreamPacker(1, &m_externalPacker);
        // Mode 2 confines the search to the external pack when one is open. Without an open
        // external pack, mode 2 still reaches the context's pack.
        if (!stream && mode == 2 && m_externalPacker.pFile)
            return nullptr;
        // The stream is given the pack and no name, so the lookup on that same pack object must
        // come directly before it.
        if (!stream && ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker)))
            stream = new (std::nothrow) CStreamPacker(1, &ctx->m_resPacker);
        break;
    }
    case LOAD_SOURCE_MEMORY:
        if (ctx->m_pfnFindBuiltIn && QSucceeded(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn)))
            stream = new (std::nothrow) CStreamStatic(1, (void*)ctx->m_builtIn.pData, ctx->m_builtIn.nSize, 0);
        break;
    case LOAD_SOURCE_FILE:
        stream = new (std::nothrow) CStreamFile(1, name);
        break;
    // The constructor's default of 0x40400 gives (0x40400 >> 12) & 0xF = 0 and ends here, so no
    // stream opens until a data file source has been set.
    default:
        return nullptr;
    }
    if (!stream)
        return nullptr;
    if (QFailed(stream->Open())) {
        stream->Close();
        delete stream;
        return nullptr;
    }
    return stream;
}

static void CloseAndDelete(CStream* stream)
{
    stream->Close();
    delete stream;
}

// The header is a 2-byte version, a 4-byte tag length and the tag, read raw in that order. On
// success the stream stands just past the tag and belongs to the caller; on each failure it is
// already closed and deleted, and the file error is set.
CStream* CManagedWorld::OpenConstructionStream(const char16_t* name, uint16_t version, const char* tag, int32_t mode)
{
    WorldContext* ctx = m_pContext;
    CStream* stream = OpenResourceStream(name, mode);
    if (!stream) {
        WorldSetFileError(ctx, WORLD_MISSING_FILE, name);
        return nullptr;
    }
    uint16_t storedVersion = 0;
    if (!stream->Read(&storedVersion, 2, 1)) {
        WorldSetFileError(ctx, CONSTRUCTION_INVALID, name);
        CloseAndDelete(stream);
        return nullptr;
    }
    // The version is judged before the tag, so a file of another version is reported as changed
    // whatever its tag says.
    if (storedVersion != version) {
        WorldSetFileError(ctx, CONSTRUCTION_CHANGED, name);
        CloseAndDelete(stream);
        return nullptr;
    }
    uint32_t length = 0;
    char stored[256];
    // The tag is at most 255 bytes and its terminator.
    if (!stream->Read(&length, 4, 1) || length > sizeof(stored) || (length && !stream->Read(stored, 1, length))) {
        WorldSetFileError(ctx, CONSTRUCTION_INVALID, name);
        CloseAndDelete(stream);
        return nullptr;
    }
    // Writers store the tag with its NUL; a tag stored without one is accepted as well.
    const char* expected = tag ? tag : "";
    // For the tag "GAME", a stored length of 5 with a closing NUL and a length of 4 without one
    // both give 4.
    const uint32_t textLength = (length && stored[length - 1] == 0) ? length - 1 : length;
    // A length of zero is refused even when the expected tag is empty; an empty tag has to be
    // stored as a single NUL.
    if (length == 0 || std::strlen(expected) != textLength || std::memcmp(stored, expected, textLength) != 0) {
        WorldSetFileError(ctx, CONSTRUCTION_INVALID, name);
        CloseAndDelete(stream);
        return nullptr;
    }
    return stream;
}

// ---------------------------------------------------------------------------------------------
// External pack and parameters

QSTATUS CManagedWorld::OpenExternalPacker(const char16_t* path, uint32_t startOffset, FILE* file)
{
    m_externalPacker.nStartOffset = startOffset;
    WorldCopyText(m_externalPacker.szPath, RESPACKER_PATH_SIZE, path ? path : u"");
    m_externalPacker.pFile = file ? file : QFileOpenW(path, "rb");
    return QS_OK;
}

// The old parameters are dropped before the search, so a failure leaves none. The two other
// loaders keep the old set until its replacement exists.
QSTATUS CManagedWorld::LoadExternalParam_FromPacker(const char16_t* name)
{
    WorldContext* ctx = m_pContext;
    if (GetDataFileSource() != LOAD_SOURCE_PACKER)
        return QS_FAIL;
    delete m_pExternalParams;
    m_pExternalParams = nullptr;
    CParametersPacker* params = nullptr;
    // Remembers whether the entry was there, so that the error can tell an absent entry from one
    // that was found but gave no parameters.
    bool found = false;
    // An open external pack is the only place searched: unlike OpenResourceStream, there is no
    // second try in the context's pack.
    if (m_externalPacker.pFile) {
        found = QSucceeded(FindResPackerEntry(name, &m_externalPacker));
        if (found)
            params = new (std::nothrow) CParametersPacker(name, FindResPackerEntry, &m_externalPacker, QUALTRO_KEY);
    } else if (ctx->m_pfnFindPackerEntry) {
        found = QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker));
        if (found)
            params = new (std::nothrow) CParametersPacker(name, ctx->m_pfnFindPackerEntry, &ctx->m_resPacker,
                                                          QUALTRO_KEY);
    }
    if (params && params->GetText() == nullptr) {
        delete params;
        params = nullptr;
    }
    if (!params) {
        WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::LoadExternalParam_FromPacker failed! \"%s\" is missing !!!\n",
                 name);
        WorldSetFileError(ctx, WorldEntryProblem(found), name);
        return QS_FAIL;
    }
    m_pExternalParams = params;
    return QS_OK;
}

QSTATUS CManagedWorld::LoadExternalParam_FromStatic(const char16_t* name)
{
    WorldContext* ctx = m_pContext;
    if (GetDataFileSource() != LOAD_SOURCE_MEMORY)
        return QS_FAIL;
    if (!ctx->m_pfnFindBuiltIn || QFailed(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn))) {
        WriteLog(ctx->m_szLogPath, 0,
                 u"# CManagedWorld::LoadExternalParam_FromStatic failed! Can't retrieve external param \"%s\"\n", name);
        return QS_FAIL;
    }
    CParameters* params = new (std::nothrow) CParametersStatic(ctx->m_builtIn.pData, ctx->m_builtIn.nSize);
    if (!params) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    delete m_pExternalParams;
    m_pExternalParams = params;
    return QS_OK;
}

// Works for any configured source. QS_OK says only that the parameter object was made; the text is
// not checked here, as the pack loader does.
QSTATUS CManagedWorld::LoadExternalParam_FromFile(const char16_t* path)
{
    CParameters* params = new (std::nothrow) CParametersFile(path, QUALTRO_KEY);
    if (!params) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    delete m_pExternalParams;
    m_pExternalParams = params;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Toolbox objects

template <class T>
static void ReleaseAndDelete(T*& object)
{
    // Taking the pointer by reference lets the member itself be cleared, so a repeated call does
    // nothing.
    if (object) {
        object->Release();
        delete object;
        object = nullptr;
    }
}

// A reload first destroys the earlier object. If Init fails, the new object stays in the member
// until the next load or Unload, so a non-null pointer does not prove success. The strings,
// sounds, music and cursor loaders follow the same pattern.
QSTATUS CManagedWorld::LoadScreenshot()
{
    ReleaseAndDelete(m_pScreenshot);
    m_pScreenshot = new (std::nothrow) CScreenshot(m_pContext);
    if (!m_pScreenshot) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pScreenshot->Init(m_nLoadSources)) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::LoadGamma()
{
    ReleaseAndDelete(m_pGammaRamp);
    m_pGammaRamp = new (std::nothrow) CGammaRamp(m_pContext, m_nPlatform);
    if (!m_pGammaRamp) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // The result is ignored, so only a failed allocation makes this method fail.
    m_pGammaRamp->Load();
    return QS_OK;
}

QSTATUS CManagedWorld::LoadStringsManager()
{
    ReleaseAndDelete(m_pStringsManager);
    m_pStringsManager = new (std::nothrow) CStringsManager(m_pContext, this);
    if (!m_pStringsManager) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pStringsManager->Load()) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::LoadSoundsManager()
{
    // Having no audio engine is not an error: the manager is simply not created, so users must be
    // ready for a null pointer after QS_OK. The music loader does the same.
    if (!m_pAudioEngine)
        return QS_OK;
    ReleaseAndDelete(m_pSoundsManager);
    m_pSoundsManager = new (std::nothrow) CSoundsManager(m_pContext);
    if (!m_pSoundsManager) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pSoundsManager->Load()) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::LoadMusicManager()
{
    if (!m_pAudioEngine)
        return QS_OK;
    ReleaseAndDelete(m_pMusicManager);
    m_pMusicManager = new (std::nothrow) CMusicManager(m_pContext);
    if (!m_pMusicManager) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pMusicManager->Load()) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::LoadCursor(uint32_t flags)
{
    ReleaseAndDelete(m_pPlatformCursor);
    m_pPlatformCursor = new (std::nothrow) CPlatformCursor(m_pContext);
    if (!m_pPlatformCursor) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pPlatformCursor->Init(flags)) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::Unload()
{
    // Both font members may point to the same object, which must be destroyed only once; in that
    // case the main font's release below handles it.
    if (m_pExtraFont && m_pExtraFont != m_pMainFont)
        ReleaseAndDelete(m_pExtraFont);
    m_pExtraFont = nullptr;
    ReleaseAndDelete(m_pMainFont);
    ReleaseAndDelete(m_pScreenshot);
    ReleaseAndDelete(m_pGammaRamp);
    ReleaseAndDelete(m_pStringsManager);
    ReleaseAndDelete(m_pSoundsManager);
    ReleaseAndDelete(m_pMusicManager);
    ReleaseAndDelete(m_pPlatformCursor);
    // These pointers are only cleared; the devices are not destroyed here.
    m_pInputDevices[0] = m_pInputDevices[1] = nullptr;
    if (m_externalPacker.pFile && m_externalPacker.pFile != m_pContext->m_resPacker.pFile)
        fclose(m_externalPacker.pFile);
    m_externalPacker.pFile = nullptr;
    delete m_pExternalParams;
    m_pExternalParams = nullptr;
    // The base world goes last, after the objects that were built on its context. Members are null
    // by now, so a second Unload finds nothing to free at this level.
    return QFailed(CWorld::Unload()) ? QS_FAIL : QS_OK;
}

QSTATUS CManagedWorld::Update()
{
    // Scaling comes before the base update so that it sees the adjusted step: 0.02 at a factor of
    // 0.5 becomes 0.01. The step is changed in place, so it must be set afresh each frame or the
    // factor compounds.
    m_pContext->m_dFrameStep *= m_fSpeedFactor;
    CWorld::Update();
    // Cleared after the base update, so a suppression of input lasts no longer than the next
    // completed update.
    m_bInputSuppressed = 0;
    if (m_pPlatformCursor)
        m_pPlatformCursor->Update();
    return QS_OK;
}

// Draws nothing but the cursor, so a derived world has to render its own scene itself and choose
// when to call this.
QSTATUS CManagedWorld::Render()
{
    if (m_pPlatformCursor)
        m_pPlatformCursor->Render();
    return QS_OK;
}
