/*
 * Reads a set of animated cursors from the settings, cuts one picture into a grid of frame quads
 * and draws one of them at the mouse. Load fills the records and builds the mesh, and
 * UpdateComponents lays out its quads row by row, so a frame number is also a quad number. After
 * that Update steps the frame and moves the mesh, and Render draws it. SetCursor just stores a
 * request, which Render carries out and clears, so of several requests between two renders the
 * last one counts.
 */
#include "HiddenObjects/src.v3/objects/Cursors.h"


#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {
constexpr uint32_t CURSOR_CREATE = 0x8010;
constexpr uint32_t CURSOR_RENDER = 0x8C29;
// Bounds of the settings: frames per axis and cursors.
constexpr int32_t MAX_DIVISIONS = 256;
constexpr int32_t MAX_CURSORS = 256;
const char16_t* const SECTION = u"CURSORS";

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}
}  // namespace

QSTATUS CCursors::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    if (!app)
        return QS_FAIL;
    Release();
    m_fSize = PositiveOr(app->GetFloat(SECTION, u"CURSORS_SIZE", 64.0f), 64.0f);
    m_nColumns = (uint32_t)Clamp(app->GetInt(SECTION, u"CURSORS_TEXTURE_DIV_X", 1), 1, MAX_DIVISIONS);
    m_nRows = (uint32_t)Clamp(app->GetInt(SECTION, u"CURSORS_TEXTURE_DIV_Y", 1), 1, MAX_DIVISIONS);
    // The clamps above keep this between 1 and 256 * 256 = 65536, so the cast cannot overflow and
    // the frame clamps below have a valid range.
    int32_t frames = (int32_t)(m_nColumns * m_nRows);
    uint32_t count = (uint32_t)Clamp(app->GetInt(SECTION, u"CURSORS_COUNT", 0), 0, MAX_CURSORS);
    if (count) {
        m_pCursors = (CursorRecord*)QCALLOC(count, sizeof(CursorRecord));
        if (!m_pCursors) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        CursorRecord& c = m_pCursors[i];
        char16_t key[64], name[WORLD_TEXT_SIZE];
        StrFormatW(key, 64, u"CURSOR_%d_NAME", i + 1);
        app->GetString(SECTION, key, key, name, WORLD_TEXT_SIZE);
        c.szName = StrDuplicateW(name);
        StrFormatW(key, 64, u"CURSOR_%d_TIME", i + 1);
        float seconds = PositiveOr(app->GetFloat(SECTION, key, 1.0f), 1.0f);
        StrFormatW(key, 64, u"CURSOR_%d_START", i + 1);
        int32_t start = Clamp(app->GetInt(SECTION, key, 1), 1, frames);
        StrFormatW(key, 64, u"CURSOR_%d_STOP", i + 1);
        // start is the lower bound here, so a cursor has at least one frame and the division below
        // cannot be by zero.
        int32_t stop = Clamp(app->GetInt(SECTION, key, frames), start, frames);
        StrFormatW(key, 64, u"CURSOR_%d_OFFSET_X", i + 1);
        c.nOffsetX = app->GetInt(SECTION, key, 0);
        StrFormatW(key, 64, u"CURSOR_%d_OFFSET_Y", i + 1);
        c.nOffsetY = app->GetInt(SECTION, key, 0);
        c.nFirstFrame = start - 1;
        c.nLastFrame = stop - 1;
        // Settings count frames from 1 and give the seconds of a whole loop, at 30 ticks a second.
        // With START 3, STOP 6 and TIME 2 the frames are 2 to 5 and each lasts 2 * 30 / 4 = 15
        // ticks.
        c.fTicksPerFrame = seconds * 30.0f / (float)(stop - start + 1);
        if (!c.szName) {
            // Counts the records before this one, so Release frees just the names that were made.
            m_nCount = i;
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        m_nCount = i + 1;
    }
    m_nCurrent = 0;
    m_nRequested = -1;
    m_nFrame = m_nCount ? m_pCursors[0].nFirstFrame : 0;
    m_fTimer = 0.0f;
    m_pMesh = CreateQuadMesh(ctx, CURSOR_CREATE, CURSOR_RENDER, (uint32_t)frames);
    if (!m_pMesh)
        return QS_FAIL;
    if (QFailed(LoadMeshTexture(ctx, m_pMesh, SECTION, u"CURSORS_TEXTURE_PATH", u"cursors.png", true)))
        return QS_FAIL;
    return UpdateComponents();
}

QSTATUS CCursors::Release()
{
    DeleteMesh(m_pContext, m_pMesh);
    for (uint32_t i = 0; m_pCursors && i < m_nCount; i++)
        QFREE(m_pCursors[i].szName);
    QFREE(m_pCursors);
    m_pCursors = nullptr;
    m_nCount = 0;
    return QS_OK;
}

QSTATUS CCursors::UpdateComponents()
{
    if (!m_pMesh)
        return QS_FAIL;
    m_pMesh->Lock();
    for (uint32_t row = 0; row < m_nRows; row++) {
        for (uint32_t column = 0; column < m_nColumns; column++) {
            float u0 = (float)column / m_nColumns, v0 = (float)row / m_nRows;
            float u1 = column + 1 == m_nColumns ? 1.0f : (float)(column + 1) / m_nColumns;
            float v1 = (float)(row + 1) / m_nRows;
            // In a grid of 4 columns and 2 rows, row 1 and column 2 give quad 6 with u from 0.5 to
            // 0.75 and v from 0.5 to 1.
            SetQuad(m_pMesh, row * m_nColumns + column, 0, 0, m_fSize, m_fSize, u0, v0, u1, v1, 0xFFFFFFFFu);
        }
    }
    m_pMesh->CommitVertices(1);
    return QS_OK;
}

QSTATUS CCursors::Update()
{
    if (!m_pMesh || !m_nCount)
        return QS_OK;
    const CursorRecord& c = m_pCursors[m_nCurrent];
    m_fTimer += (float)m_pContext->m_dFrameStep;
    // At most one frame per call. With 7.5 ticks a frame and a step of 1, the frame changes on
    // every eighth update.
    if (m_fTimer > c.fTicksPerFrame) {
        m_nFrame = m_nFrame >= c.nLastFrame ? c.nFirstFrame : m_nFrame + 1;
        m_fTimer = 0.0f;
    }
    C3DMatrix m = IdentityMatrix();
    // Takes the hot spot off so that this point of the picture, not its corner, lies on the mouse:
    // mouse x 300 and offset 10 put the quad at 290.
    m.m[12] = m_pContext->m_fMouseX - (float)c.nOffsetX;
    m.m[13] = m_pContext->m_fMouseY - (float)c.nOffsetY;
    m_pMesh->SetMatrix(&m);
    return QS_OK;
}

void CCursors::Render()
{
    if (!m_pMesh || !m_nCount)
        return;
    // Asking again for the cursor already shown does not restart its animation.
    if (m_nRequested >= 0 && m_nRequested != m_nCurrent) {
        m_nCurrent = m_nRequested;
        m_nFrame = m_pCursors[m_nCurrent].nFirstFrame;
        m_fTimer = 0.0f;
    }
    m_nRequested = -1;
    m_pMesh->RenderRange((uint32_t)m_nFrame);
}

QSTATUS CCursors::SetCursor(const char16_t* name)
{
    if (!name) {
        m_nRequested = 0;
        return QS_OK;
    }
    for (uint32_t i = 0; i < m_nCount; i++) {
        if (StrCompareW(m_pCursors[i].szName, name) == 0) {
            m_nRequested = (int32_t)i;
            return QS_OK;
        }
    }
    return QS_FAIL;
}

void CCursors::GetHotSpot(int32_t* x, int32_t* y) const
{
    const CursorRecord* c = GetCursor((uint32_t)m_nCurrent);
    *x = c ? c->nOffsetX : 0;
    *y = c ? c->nOffsetY : 0;
}
