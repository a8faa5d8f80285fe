/*
 * Copies the screen into a texture and draws it as a fading quad, and sets the display's gamma
 * ramp. Init creates the texture and mesh, and Load sizes them for the current screen and writes
 * one quad for each orientation. Capture rebuilds them if the real size has changed, copies the
 * screen and sets the alpha to 1; Update then lowers it each frame while Render draws with it.
 * CGammaRamp is independent of this: it saves the device ramp, builds new ones from a level and
 * can put the saved one back.
 */
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

CScreenshot::CScreenshot(WorldContext* context)
    : m_pContext(context),
      m_nFlags(0x40400),
      m_nWidth(0),
      m_nHeight(0),
      m_fAlpha(0.0f),
      m_fFadeSpeed(0.0f),
      m_pMesh(nullptr),
      m_pTexture(nullptr)
{
}

CScreenshot::~CScreenshot() {}

QSTATUS CScreenshot::Init(uint32_t flags)
{
    WorldContext* ctx = m_pContext;
    m_nFlags = flags;
    m_fFadeSpeed = ctx->m_pAppParams ? ctx->m_pAppParams->GetFloat(u"TEXTURES", u"SCREENSHOT_FADE_RATIO_SPEED", 0.075f)
                                     : 0.075f;
    C3DEngine* engine = ctx->m_p3DEngine;
    if (!engine)
        return QS_FAIL;
    m_pTexture = engine->CreateTexture(TEXFLAG_SHARED, TEXTYPE_SPRITE);
    m_pMesh = engine->CreateObject(0x28010, 0x20C29);
    if (!m_pTexture || !m_pMesh)
        return QS_FAIL;
    if (QFailed(m_pMesh->InitConstruct(4, 16, 16)))
        return QS_FAIL;
    // Index writes reach a renderer's buffer only while it is locked.
    m_pMesh->Lock();
    for (uint32_t i = 0; i < 4; i++) {
        // Quad i owns vertices and indices 4i to 4i + 3, drawn as a strip of two triangles, so
        // DrawWithAlpha can pick one quad by its range number.
        for (uint32_t k = 0; k < 4; k++)
            m_pMesh->SetIndex(4 * i + k, 4 * i + k);
        m_pMesh->SetMaterialRange(i, 0, 16, 4 * i, 4, 2, PRIM_TRIANGLESTRIP, 1, (int32_t)i);
    }
    m_pMesh->CommitVertices(0);
    for (uint32_t i = 0; i < 4; i++)
        m_pMesh->SetTexture(m_pTexture, i, 0);
    return Load();
}

// Renderer kinds whose textures must have power-of-two sizes.
static bool NeedsPowerOfTwo(WorldContext* ctx)
{
    const ModuleDescriptor* d = ctx->m_module3D.m_pDescriptor;
    if (!d)
        return false;
    uint32_t w = d->m_nKindFlag;
    return (w & MODULE_KIND_RENDERER) && (w & (0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800 | 0x1000));
}

QSTATUS CScreenshot::Load()
{
    WorldContext* ctx = m_pContext;
    if (!m_pTexture || !m_pMesh)
        return QS_FAIL;
    // The quads are measured in virtual units, while the texture follows the real screen size.
    uint16_t W = ctx->m_nVirtualWidth, H = ctx->m_nVirtualHeight;
    uint16_t w = ctx->m_nRealWidth, h = ctx->m_nRealHeight;
    m_nWidth = w;
    m_nHeight = h;
    bool rounded = NeedsPowerOfTwo(ctx);
    uint32_t tw = rounded ? NextPowerOfTwo(w) : w;
    uint32_t th = rounded ? NextPowerOfTwo(h) : h;

    // Made without texels: each capture writes them before the picture is drawn.
    m_pTexture->Release();
    QSTATUS made = m_pTexture->MakeFromRaw(tw, th, 24, nullptr, nullptr);
    if (QFailed(made)) {
        WriteLog(ctx->m_szLogPath, 0, u"# CScreenshot::Load failed! Can't make from raw texture %dx%d\n", (int)tw,
                 (int)th);
        return QS_FAIL;
    }
    // Share of the texture that the picture fills: 800 x 600 in a 1024 x 1024 texture gives su
    // 0.78 and sv 0.59, hence p 0.78 and q 0.41 when not rotated. Without rounding p is 1 and q is
    // 0.
    float su = tw ? (float)w / (float)tw : 1.0f;
    float sv = th ? (float)h / (float)th : 1.0f;
    float a = (float)(W / 2), b = (float)(H / 2);
    float p1 = rounded ? su : 1.0f, q1 = rounded ? 1.0f - sv : 0.0f;  // orientations 1, 2
    float p2 = rounded ? sv : 1.0f, q2 = rounded ? 1.0f - su : 0.0f;  // orientations 3, 4
    // In orientations 3 and 4 the texture axes are swapped against the quad, so p comes from the
    // height and q from the width.
    bool rotated = ctx->m_nOrientation == 3 || ctx->m_nOrientation == 4;
    float p = rotated ? p2 : p1, q = rotated ? q2 : q1;

    struct V {
        float x, y, u, v;
    };
    V v[16];
    if (!rotated) {
        V t[16] = {{-a, -b, 0, q}, {a, -b, p, q}, {-a, b, 0, 1}, {a, b, p, 1},
                   {-a, -b, p, 1}, {a, -b, 0, 1}, {-a, b, p, q}, {a, b, 0, q},
                   {-a, -b, 0, q}, {a, -b, p, q}, {-a, b, 0, 1}, {a, b, p, 1},
                   {-b, -a, p, q}, {b, -a, p, 1}, {-b, a, 0, q}, {b, a, 0, 1}};
        std::memcpy(v, t, sizeof(v));
    } else {
        V t[16] = {{-a, -b, 0, 1}, {a, -b, 0, q}, {-a, b, p, 1}, {a, b, p, q},
                   {-a, -b, p, q}, {a, -b, p, 1}, {-a, b, 0, q}, {a, b, 0, 1},
                   {-b, -a, 0, 1}, {b, -a, 0, q}, {-b, a, p, 1}, {b, a, p, q},
                   {-b, -a, p, q}, {b, -a, p, 1}, {-b, a, 0, q}, {b, a, 0, 1}};
        std::memcpy(v, t, sizeof(v));
    }
    m_pMesh->Lock();
    for (uint32_t i = 0; i < 16; i++)
        m_pMesh->SetVertex(i, v[i].x, v[i].y, 0.0f, 0xFFFFFFFFu, v[i].u, v[i].v, 0.0f, 0.0f, -1.0f, 0xFFFFFFFFu);
    m_pMesh->CommitVertices(1);
    m_pMesh->Identity();
    // The quads are centred on the origin, so this shift puts the corner at -a, -b on 0, 0.
    m_pMesh->SetPosition({a, b, 0.0f});
    return QS_OK;
}

QSTATUS CScreenshot::ReadCapture(C3DTextureRaw* out)
{
    if (!m_pTexture || !out || QFailed(m_pTexture->ReadPixels(out)) || !out->m_pPixels)
        return QS_FAIL;
    // A texture rounded up to powers of two holds the copy in its first rows and columns.
    uint16_t w = m_nWidth < out->m_nWidth ? m_nWidth : out->m_nWidth;
    uint16_t h = m_nHeight < out->m_nHeight ? m_nHeight : out->m_nHeight;
    if (w == 0 || h == 0)
        return QS_FAIL;
    // Rows are packed to the captured width, and row 0 is already in place. At 3 bytes a pixel,
    // 800 of 1024 columns, row 1 moves from byte 3072 to 2400. Going upwards never overwrites a
    // row still to be read, and the image's width must change only after the loop.
    size_t bytes = out->m_nBpp / 8;
    for (uint32_t y = 1; y < h && w < out->m_nWidth; y++)
        std::memmove(out->m_pPixels + y * w * bytes, out->m_pPixels + y * out->m_nWidth * bytes, w * bytes);
    out->m_nWidth = w;
    out->m_nHeight = h;
    return QS_OK;
}

QSTATUS CScreenshot::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine) {
        if (m_pMesh)
            engine->DeleteObject(m_pMesh);
        if (m_pTexture)
            engine->DeleteTexture(m_pTexture, false);
    }
    // Cleared even without an engine, because the other methods test these pointers to see whether
    // there is anything to draw.
    m_pMesh = nullptr;
    m_pTexture = nullptr;
    return QS_OK;
}

QSTATUS CScreenshot::Update()
{
    // Exactly 0 means the fade is over, hence the clamp: a negative alpha would still be drawn by
    // Render. At a speed of 0.075 and a frame step of 1 the picture is gone after 14 updates.
    if (m_fAlpha != 0.0f) {
        m_fAlpha -= (float)m_pContext->m_dFrameStep * m_fFadeSpeed;
        if (m_fAlpha < 0.0f)
            m_fAlpha = 0.0f;
    }
    return QS_OK;
}

void CScreenshot::Render()
{
    if (m_fAlpha != 0.0f)
        DrawWithAlpha((uint32_t)(m_fAlpha * 255.0f));
}

void CScreenshot::DrawWithAlpha(uint32_t alpha)
{
    if (!m_pMesh)
        return;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    C3DCamera* camera = engine ? engine->GetCamera() : nullptr;
    // The camera's orientation takes precedence over the context's, and a value outside 1 to 4
    // draws nothing.
    int32_t orientation = camera ? camera->GetOrientationMode() : m_pContext->m_nOrientation;
    int32_t range;
    switch (orientation) {
    case 1: range = 0; break;
    case 2: range = 1; break;
    case 3: range = 3; break;
    case 4: range = 2; break;
    default: return;
    }
    m_pMesh->SetAlpha(alpha);
    m_pMesh->RenderRange((uint32_t)range);
}

void CScreenshot::Capture(int x, int y, int width, int height)
{
    WorldContext* ctx = m_pContext;
    // Init overwrites both pointers, so the old objects are released first. If it fails, the
    // second Release clears what was made and the copy below is skipped.
    if (ctx->m_nRealWidth != m_nWidth || ctx->m_nRealHeight != m_nHeight) {
        Release();
        if (QFailed(Init(m_nFlags)))
            Release();
    }
    if (m_pTexture && m_pMesh) {
        m_pTexture->CopyFromScreen(x, y, width, height);
        m_fAlpha = 1.0f;
    }
}

// ---------------------------------------------------------------------------------------------

CGammaRamp::CGammaRamp(WorldContext* context, int32_t platform)
    : m_pContext(context), m_nPlatform(platform), m_nLevel(127), m_bSaved(0)
{
    std::memset(&m_saved, 0, sizeof(m_saved));
}

QSTATUS CGammaRamp::SaveRamp()
{
    if (m_nPlatform != 0 || !PlatformGetGammaRamp(&m_saved))
        return QS_FAIL;
    m_bSaved = 1;
    return QS_OK;
}

int32_t CGammaRamp::RestoreRamp()
{
    // Without a saved ramp m_saved is still all zeros and must not reach the display.
    if (!m_bSaved || m_nPlatform != 0)
        return QS_FAIL;
    return PlatformSetGammaRamp(&m_saved) ? 1 : 0;
}

void CGammaRamp::BuildRamp(uint32_t level, SGammaRamp* ramp)
{
    for (uint32_t i = 0; i < 256; i++) {
        // Level 128 gives i x 256, so entry 255 is 65280. Level 255 gives i x 383, which passes
        // 0xFFFF from entry 172 on and is held there.
        uint32_t v = i * (level + 128);
        uint16_t e = (uint16_t)(v > 0xFFFF ? 0xFFFF : v);
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = e;
    }
}

int32_t CGammaRamp::SetGamma(uint32_t level)
{
    // The level is stored before the platform test, so GetLevel reports it even where no ramp can
    // be set.
    if (level != 0xFFFF)
        m_nLevel = (uint16_t)(level >= 256 ? 255 : level);
    if (m_nPlatform != 0)
        return QS_FAIL;
    SGammaRamp ramp;
    BuildRamp(m_nLevel, &ramp);
    return PlatformSetGammaRamp(&ramp) ? 1 : 0;
}
