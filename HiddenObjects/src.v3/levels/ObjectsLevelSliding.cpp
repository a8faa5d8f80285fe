/*
 * Runs a sliding-tile game on one element of the level's model and draws it as textured quads.
 * PrepareStart empties the rules model, script parameters then fill it, and PrepareRun builds the
 * game from them, so the board element has to be named between the two. Pointer events are turned
 * into board coordinates and handed to the model, and DrawElement reads the tiles back from it
 * every time the board is drawn. The mesh holds one quad per reference cell, and a tile's piece
 * number picks its quad, so a changed reference grid needs BuildTileMesh again.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelSliding.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

constexpr uint32_t TILE_MESH_CREATE_FLAGS = 0x28010;
constexpr uint32_t TILE_MESH_RENDER_FLAGS = 0x20C29;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A missing argument reads as an empty string, so the callers can compare or forward the text
// without a null test.
const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

}  // namespace

CObjectsLevelSliding::~CObjectsLevelSliding()
{
    DeleteTileMesh();
}

// The pointer handlers rely on the last test: the board index has to be valid before BoardPointer
// converts a point into that element's space.
bool CObjectsLevelSliding::Playing() const
{
    return m_model.HasGame() && !m_model.m_bDone && !m_model.m_bPaused && IsValidElement(m_model.m_nBoardElement);
}

// The texture is detached before the mesh goes, because it is the model's and not the mesh's.
// Pointers and quad count are zeroed, so a second call finds nothing to delete and DrawElement
// falls back to the base drawing.
void CObjectsLevelSliding::DeleteTileMesh()
{
    if (m_pTileMesh)
        m_pTileMesh->SetTextureAll(nullptr, 0);
    if (m_pContext)
        DeleteMesh(m_pContext, m_pTileMesh);
    m_pTileMesh = nullptr;
    m_pMeshTexture = nullptr;
    m_nMeshQuads = 0;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

QSTATUS CObjectsLevelSliding::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    DeleteTileMesh();
    // The number of cells is not known yet, so a one-quad mesh is made here to show that a mesh
    // can be created at all; BuildTileMesh replaces it with one of the right size.
    m_pTileMesh = CreateQuadMesh(m_pContext, TILE_MESH_CREATE_FLAGS, TILE_MESH_RENDER_FLAGS, 1);
    m_nMeshQuads = m_pTileMesh ? 1 : 0;
    return m_pTileMesh ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelSliding::Release()
{
    DeleteTileMesh();
    m_model.Clear();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelSliding::ReleaseModel(bool force)
{
    // The board's texture goes with the model.
    if (m_pTileMesh)
        m_pTileMesh->SetTextureAll(nullptr, 0);
    // Forgetting the texture makes the next DrawElement see a difference and bind the new model's
    // texture.
    m_pMeshTexture = nullptr;
    return QFailed(CObjectsLevelBase::ReleaseModel(force)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsLevelSliding::PrepareStart()
{
    m_model.Clear();
    return QS_OK;
}

QSTATUS CObjectsLevelSliding::PrepareRun()
{
    const SElementInfo* board = IsValidElement(m_model.m_nBoardElement) ? GetElement((uint32_t)m_model.m_nBoardElement)
                                                                        : nullptr;
    // Build needs the parameters the script has set since PrepareStart. The mesh comes last
    // because it reads the tile size and the reference grid from the model.
    if (!board || QFailed(m_model.Build()))
        return QS_FAIL;
    m_model.SetBoardRect(board->m_rcBounds[0], board->m_rcBounds[1], board->m_rcBounds[2], board->m_rcBounds[3]);
    return BuildTileMesh();
}

// Replaces the tile mesh with one quad per reference cell, each cut from the part of the texture
// that the board element uses. PrepareRun calls it for a new game and LoadFromProfile for a
// restored one.
QSTATUS CObjectsLevelSliding::BuildTileMesh()
{
    const uint32_t cells = m_model.RefCells();
    if (!cells)
        return QS_FAIL;
    DeleteTileMesh();
    m_pTileMesh = CreateQuadMesh(m_pContext, TILE_MESH_CREATE_FLAGS, TILE_MESH_RENDER_FLAGS, cells);
    if (!m_pTileMesh)
        return QS_FAIL;
    m_nMeshQuads = cells;
    // The board element's share of its texture, cut in reference cells.
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    const int32_t board = m_model.m_nBoardElement;
    // The unsigned cast also turns away a board index of -1, which becomes a huge number.
    if (m_pModel && (uint32_t)board < m_pModel->GetMaterialCount()) {
        int32_t base = 0, count = 0, unused = 0;
        m_pModel->GetMaterialRangeFields((uint32_t)board, &base, &count, &unused, &unused, &unused, &unused, &unused,
                                         &unused);
        // Finds the smallest rectangle around the element's texture coordinates. The first vertex
        // replaces the starting values; with no vertices they stay at 0 to 1, the whole texture.
        for (int32_t k = 0; k < count; k++) {
            C3DVector2 uv = {0.0f, 0.0f};
            m_pModel->GetVertexUV(&uv, (uint32_t)(base + k));
            if (k == 0 || uv.x < u0)
                u0 = uv.x;
            if (k == 0 || uv.y < v0)
                v0 = uv.y;
            if (k == 0 || uv.x > u1)
                u1 = uv.x;
            if (k == 0 || uv.y > v1)
                v1 = uv.y;
        }
    }
    // A model whose coordinates cannot be read back gives the whole texture.
    if (!(u1 > u0 && v1 > v0)) {
        u0 = v0 = 0.0f;
        u1 = v1 = 1.0f;
    }
    // Quads are centred on the origin, so DrawElement can place one by moving it to the centre of
    // its cell.
    const float hw = m_model.m_fTileWidth * 0.5f, hh = m_model.m_fTileHeight * 0.5f;
    const float du = (u1 - u0) / m_model.m_nRefCols, dv = (v1 - v0) / m_model.m_nRefRows;
    m_pTileMesh->Lock();
    for (uint32_t k = 0; k < cells; k++) {
        // Cells are numbered row by row. With 4 columns, 3 rows and the whole texture, cell 5 is
        // column 1, row 1, and starts at u = 0.25, v = 0.333.
        const float cu = u0 + (float)(k % m_model.m_nRefCols) * du, cv = v0 + (float)(k / m_model.m_nRefCols) * dv;
        // An empty reference cell still takes up a quad, shrunk to a point, so that quad numbers
        // stay equal to piece numbers.
        if (m_model.m_refGrid[k])
            SetQuad(m_pTileMesh, k, -hw, -hh, hw, hh, cu, cv, cu + du, cv + dv, 0xFFFFFFFFu);
        else
            SetQuad(m_pTileMesh, k, 0.0f, 0.0f, 0.0f, 0.0f, cu, cv, cu, cv, 0xFFFFFFFFu);
    }
    m_pTileMesh->CommitVertices(1);
    return QS_OK;
}

QSTATUS CObjectsLevelSliding::CheatStep(bool next)
{
    if (m_model.m_bPaused)
        return QS_OK;
    if (QFailed(CObjectsBase::CheatStep(next)))
        return QS_FAIL;
    m_model.m_bPaused = 0;
    // The flag is set before FinishLevel, which passes its value on to Finish.
    m_model.m_bDone = 1;
    FinishLevel();
    return QS_OK;
}

void CObjectsLevelSliding::FinishLevel()
{
    Finish(m_model.m_bDone);
}

// The base class sees the word first; a word it accepts does not reach the board. Words known to
// neither return QS_FAIL.
QSTATUS CObjectsLevelSliding::ExecuteCommand(const char* word)
{
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    if (std::strcmp(word, "reset") == 0) {
        // The finish command may fire again for the new game.
        Reset();
        if (QFailed(m_model.Reset())) {
            ReportScriptError(this, u"_waitForEvent", 0, 0, 255, u"the board is not built %S",
                              m_pszName ? m_pszName : "");
            return QS_FAIL;
        }
        return QS_OK;
    }
    if (std::strcmp(word, "pause") == 0) {
        m_model.m_bPaused = 1;
        return QS_OK;
    }
    if (std::strcmp(word, "resume") == 0) {
        m_model.m_bPaused = 0;
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CObjectsLevelSliding::SetObjectParameters(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectParameters(call);
    if (base == QS_HANDLED)
        return base;
    // The model knows nothing of elements or scripts, so it gets two callbacks: one to look up an
    // element by name, one to report an error at the script's file and line. They capture the call
    // record by pointer and are valid only while this call runs.
    SLevelParameterHost host;
    host.findElement = [this](const char* name) { return FindElementIndex(name); };
    host.report = [this, call](const char16_t* format, const char* argument) {
        ReportScriptError(this, u"setObjectParameters", call->nFile, call->nLine, 255, format, argument);
    };
    const QSTATUS status = m_model.SetParameter(Text(call, 0), Text(call, 1), host);
    if (status == QS_OUTOFMEMORY)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    return status;
}

QSTATUS CObjectsLevelSliding::SetObjectExtraRender(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    // Only the pair "event", "skip" is taken here; it ends the level as done whatever the board
    // looks like.
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    m_model.m_bDone = 1;
    FinishLevel();
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool CObjectsLevelSliding::OnOtherItem(float x, float y)
{
    // A failed pick gives false, so the press goes on to the board.
    SPickRecord pick = PICK_NONE;
    return QSucceeded(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) &&
           pick.nElement != m_model.m_nBoardElement;
}

void CObjectsLevelSliding::BoardPointer(float x, float y, float* bx, float* by)
{
    C3DVector p;
    ScreenToElementOffset(&p, x, y, 0.0f, m_model.m_nBoardElement);
    *bx = p.x;
    *by = p.y;
}

// The base class gets the press when no game is running, when another item lies under the pointer,
// or when the model finds nothing to take at that point.
QSTATUS CObjectsLevelSliding::OnMouseDown(float x, float y, int flag)
{
    if (!Playing() || OnOtherItem(x, y))
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    float bx = 0.0f, by = 0.0f;
    BoardPointer(x, y, &bx, &by);
    if (!m_model.Press(bx, by))
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    return QS_OK;
}

QSTATUS CObjectsLevelSliding::OnMouseMove(float x, float y, int flag)
{
    if (!Playing())
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    float bx = 0.0f, by = 0.0f;
    BoardPointer(x, y, &bx, &by);
    // The model gets every move during play, with or without a drag, and the base class gets none
    // of them.
    m_model.Move(bx, by);
    return QS_OK;
}

QSTATUS CObjectsLevelSliding::OnMouseUp(float x, float y, int flag)
{
    if (!Playing())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    // Release ends the drag and tells whether that move solved the board; this is the one place
    // where play itself finishes the level.
    if (m_model.Release().bSolved)
        FinishLevel();
    return QS_OK;
}

// During play a click on the board is swallowed, since press and release have already done the
// work.
QSTATUS CObjectsLevelSliding::OnClick(float x, float y, int flag)
{
    if (!Playing() || OnOtherItem(x, y))
        return QFailed(CObjectsLevelBase::OnClick(x, y, flag)) ? QS_FAIL : QS_OK;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CObjectsLevelSliding::CellCentre(uint32_t column, uint32_t row, float* x, float* y) const
{
    *x = (float)column * m_model.m_fTileWidth + m_model.m_fOriginX + m_model.m_fTileWidth / 2;
    *y = (float)row * m_model.m_fTileHeight + m_model.m_fOriginY + m_model.m_fTileHeight / 2;
}

// Draws the board element as its tiles instead of its own picture. Without a game, a mesh or a
// model the element is drawn by the base class like any other.
QSTATUS CObjectsLevelSliding::DrawElement(int32_t index)
{
    if (index != m_model.m_nBoardElement || !m_model.HasGame() || !m_pTileMesh || !m_pModel)
        return CObjectsLevelBase::DrawElement(index);
    SElementInfo* board = GetElement((uint32_t)index);
    if (!board)
        return QS_FAIL;
    C3DTexture* texture = m_pModel->GetTexture((uint32_t)index, 0);
    // The texture is bound only when it differs from the last one, not on every draw.
    if (texture != m_pMeshTexture) {
        m_pTileMesh->SetTextureAll(texture, 0);
        m_pMeshTexture = texture;
    }
    const int32_t dragged = m_model.DraggedInstance();
    const bool solved = m_model.m_bSolved != 0;
    // The key tiles slide out along x by up to one tile width: to negative x for side 3, otherwise
    // to positive x. Half way, with tiles 80 wide and side 3, the step is -40.
    const float exitStep = m_model.m_fExitProgress * m_model.m_fTileWidth * (m_model.m_nExitSide == 3 ? -1.0f : 1.0f);
    const uint8_t exitAlpha = (uint8_t)(Clamp01(1.0f - m_model.m_fExitProgress) * 255.0f);
    const uint8_t alpha = board->m_cAlpha;
    for (uint32_t r = 0; r < m_model.m_nBoardRows; r++) {
        for (uint32_t c = 0; c < m_model.m_nBoardCols; c++) {
            const SSlidingTile& t = m_model.Tile(r * m_model.m_nBoardCols + c);
            const bool key = t.flags < 0;
            // The piece test keeps RenderRange inside the mesh. Key tiles are left out once the
            // game is done, as they have already left the board.
            if (t.IsEmpty() || t.piece >= m_nMeshQuads || (key && m_model.m_bDone))
                continue;
            float x = 0.0f, y = 0.0f;
            CellCentre(c, r, &x, &y);
            // The match is by instance and not by cell, so all cells of one block follow the
            // pointer together.
            if (dragged >= 0 && t.instance == (uint16_t)dragged) {
                x += m_model.m_fOffsetX;
                y += m_model.m_fOffsetY;
            }
            uint8_t tileAlpha = alpha;
            if (solved && key) {
                x += exitStep;
                // The exit fade multiplies the element's own alpha. With alpha 200 and half the
                // exit done, exitAlpha is 127 and the result is 200 * 127 / 255 = 99.
                tileAlpha = (uint8_t)((uint32_t)alpha * exitAlpha / 255);
            }
            // The offset is added to the element's world view, so the tiles follow any movement or
            // scaling of the board.
            const C3DMatrix at = TranslatedView(board->m_mWorldView, x, y, 0.0f);
            m_pTileMesh->SetColor(0xFFFFFFFFu);
            m_pTileMesh->SetAlpha(tileAlpha);
            m_pTileMesh->SetMatrix(&at);
            m_pTileMesh->RenderRange(t.piece);
        }
    }
    board->m_nDrawPass = DRAWPASS_DRAWN;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Profile

QSTATUS CObjectsLevelSliding::SaveExtraToProfile(CChunkDocument*, CChunk* chunk)
{
    // Saving and loading go through the same Sync, told apart by this flag, so both keep one field
    // order.
    CChunkSync s(chunk, true);
    return m_model.Sync(s, m_nElementCount) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelSliding::LoadFromProfile(CChunk* chunk)
{
    // Clearing first means that a failure in the base class leaves an empty model, not the
    // previous game.
    m_model.Clear();
    const QSTATUS base = CObjectsLevelBase::LoadFromProfile(chunk);
    if (QFailed(base))
        return base == QS_OUTOFMEMORY ? base : QS_FAIL;
    CChunkSync s(chunk, false);
    if (m_model.Sync(s, m_nElementCount)) {
        // The tile mesh follows the reference read back.
        if (m_model.RefCells() && QFailed(BuildTileMesh()))
            return QS_FAIL;
        return QS_OK;
    }
    // A record that fails part way may have filled some fields, so the model is emptied again
    // before the error is returned.
    m_model.Clear();
    return s.Status(&m_pContext->m_nLastError);
}
