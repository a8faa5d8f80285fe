/*
 * Owns the WorldContext that engines and other objects share, and runs the frame loop over it.
 * RunFrame updates the timer, then the camera, then draws between BeginScene and EndScene. The
 * helpers at the top copy text into fixed buffers and put file errors into the context as text.
 */
#include "Qualtro3D/3DWorld.h"

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

C3DMath* WorldMath(WorldContext* context)
{
    // One fallback for callers without their own C3DMath, created on first use, so the result is
    // never null.
    static C3DMath shared;
    return (context && context->m_p3DMath) ? context->m_p3DMath : &shared;
}

bool WorldCopyText(char16_t* dst, size_t capacity, const char16_t* src)
{
    if (!dst || capacity == 0)
        return false;
    size_t i = 0;
    if (src) {
        for (; src[i] && i + 1 < capacity; ++i)
            dst[i] = src[i];
    }
    // With capacity 8 and ten characters, seven are copied, the terminator goes to index 7, and
    // the non-zero src[7] gives false. A null src gives an empty string and true.
    dst[i] = 0;
    return !src || src[i] == 0;
}

const char16_t* WorldFileProblem(const char16_t* path)
{
    if (!path || !QFileExistsW(path))
        return WORLD_MISSING_FILE;
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return WORLD_UNREADABLE_FILE;
    fclose(f);
    // Nothing is read here, so the answer only fits a file that has already failed to load: one
    // that exists and opens is reported as damaged.
    return WORLD_DAMAGED_FILE;
}

void WorldSetFileError(WorldContext* context, const char16_t* problem, const char16_t* name)
{
    if (context)
        StrFormatW(context->m_szLastError, WORLD_TEXT_SIZE, u"%s: %s", problem, name ? name : u"");
}

// ---------------------------------------------------------------------------------------------
// CWorld

CWorld::CWorld(WorldContext* /*ignored*/)
    : m_pContext(new WorldContext()),
      m_p3DEngine(nullptr),
      m_pAudioEngine(nullptr),
      m_pInputEngine(nullptr),
      m_pNetworkEngine(nullptr),
      m_p3DMath(nullptr),
      m_pTimerFactor(nullptr)
{
    WorldContext* ctx = m_pContext;
    // A negative offset makes C3DVideo::SetRelativeName keep just the file name; 0 would keep the
    // whole path.
    ctx->m_nRelativePathOffset = -1;
    ctx->m_fScaleX = ctx->m_fScaleY = ctx->m_fScaleZ = 1.0f;
    ctx->m_bCursorFullscreen = 1;
    ctx->m_bCursorWindowed = 1;
    ctx->m_nVersion = WORLD_CONTEXT_VERSION;
    ctx->m_pWorld = this;
}

CWorld::~CWorld()
{
    // Objects made with this context must be gone by now; C3DVideo, for one, still reads it in
    // Release.
    delete m_pContext;
    m_pContext = nullptr;
}

QSTATUS CWorld::SetParameters(CParameters* worldParams, CParameters* appParams, PFN_FINDBUILTIN findBuiltIn,
                              const char16_t* packPath, uint32_t packStartOffset, PFN_FINDPACKERENTRY findPacker,
                              const char16_t* logPath)
{
    WorldContext* ctx = m_pContext;
    ctx->m_pWorldParams = worldParams;
    ctx->m_pAppParams = appParams;
    ctx->m_pfnFindBuiltIn = findBuiltIn;
    ctx->m_pfnFindPackerEntry = findPacker;
    if (logPath && !WorldCopyText(ctx->m_szLogPath, WORLD_TEXT_SIZE, logPath)) {
        ctx->m_szLogPath[0] = 0;
        return QS_FAIL;
    }
    if (!packPath || !findPacker)
        return QS_OK;
    ResPacker* pack = &ctx->m_resPacker;
    if (StrLengthW(packPath) < RESPACKER_PATH_SIZE) {
        // If the same pack is already open, only its start offset changes. Otherwise the old pack
        // is released and closed before szPath is overwritten. A path too long for szPath ends in
        // the error below.
        if (StrCompareW(packPath, pack->szPath) != 0 || !pack->pFile) {
            if (pack->pFile) {
                ReleaseResPackerDichotomy(pack);
                fclose(pack->pFile);
                pack->pFile = nullptr;
            }
            WorldCopyText(pack->szPath, RESPACKER_PATH_SIZE, packPath);
            pack->pFile = QFileOpenW(packPath, "rb");
        }
        pack->nStartOffset = packStartOffset;
        if (pack->pFile)
            return QS_OK;
    }
    WriteLog(ctx->m_szLogPath, 0, u"# CWorld::SetParameters failed! (\"%s\")\n", packPath);
    WorldSetFileError(ctx, WORLD_MISSING_FILE, packPath);
    ctx->m_nLastError = QS_PACKMISSING;
    return QS_PACKMISSING;
}

QSTATUS CWorld::Resize(uint32_t realWidth, uint32_t realHeight, bool resetViewport)
{
    WorldContext* ctx = m_pContext;
    ctx->m_nRealWidth = (uint16_t)realWidth;
    ctx->m_nRealHeight = (uint16_t)realHeight;
    // A real width of 1600 over a virtual width of 800 gives 2.0. A virtual size of 0 gives 1.0
    // instead of a division by zero.
    ctx->m_fScaleX = ctx->m_nVirtualWidth ? (float)realWidth / (float)ctx->m_nVirtualWidth : 1.0f;
    ctx->m_fScaleY = ctx->m_nVirtualHeight ? (float)realHeight / (float)ctx->m_nVirtualHeight : 1.0f;
    ctx->m_fScaleZ = 1.0f;
    if (resetViewport && m_p3DEngine && m_p3DEngine->GetCamera())
        m_p3DEngine->GetCamera()->SetViewport(0, 0, (int32_t)realWidth, (int32_t)realHeight);
    if (ctx->m_nRenderState == 0)
        ctx->m_nRenderState = 2;
    return QS_OK;
}

QSTATUS CWorld::Update()
{
    if (m_p3DEngine && m_p3DEngine->GetCamera())
        m_p3DEngine->GetCamera()->Update();
    return QS_OK;
}

QSTATUS CWorld::UpdateFrame()
{
    // The timer goes first, so that Update works with this frame's time.
    if (m_pTimerFactor)
        m_pTimerFactor->Update();
    return Update();
}

QSTATUS CWorld::RenderFrame()
{
    // On failure RunFrame skips PresentFrame, so it does not end a scene that was not begun.
    if (!m_p3DEngine || QFailed(m_p3DEngine->BeginScene()))
        return QS_FAIL;
    Render();
    return QS_OK;
}

QSTATUS CWorld::PresentFrame()
{
    if (m_p3DEngine)
        m_p3DEngine->EndScene();
    return QS_OK;
}


QSTATUS CWorld::RunFrame()
{
    WorldContext* ctx = m_pContext;
    // Frames nest (a load sequence runs frames from inside the update): only the outermost frame
    // ends the in-frame span and clears the per-frame input.
    ctx->m_nFrameDepth++;
    ctx->m_bInFrame = 1;
    // Each return after the depth was raised must call this once, or m_bInFrame would stay set. It
    // gives true only for the outermost frame; a nested one goes from 2 to 1 and gets false.
    auto leave = [&]() {
        if (--ctx->m_nFrameDepth <= 0) {
            ctx->m_nFrameDepth = 0;
            ctx->m_bInFrame = 0;
            return true;
        }
        return false;
    };
    if (ctx->m_bIconic) {
        if (m_pTimerFactor)
            m_pTimerFactor->Update();
        leave();
        return QS_OK;
    }
    if (QFailed(UpdateFrame())) {
        leave();
        return QS_FAIL;
    }
    if (ctx->m_nRenderState > 0) {
        if (QSucceeded(RenderFrame()))
            PresentFrame();
    }
    if (leave())
        ClearFrameEvents();
    return QS_OK;
}
