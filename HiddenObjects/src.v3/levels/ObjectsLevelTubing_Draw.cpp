// The pipe mini-game level on screen: the tile mesh cut from the first item's texture, the board
// drawn over the first item (turning, exchanged, dragged and filling tiles), and the pointer
// handed to the model in the first item's coordinates.
#include <cmath>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr float HALF_PI = 1.57079632679f;

QSTATUS Mapped(QSTATUS status) { return QFailed(status) ? QS_FAIL : QS_OK; }
// Alpha of the faint copy left in a cell while its tile is being dragged or slides back.
constexpr uint32_t HALF_ALPHA = 128;

// A turn by angle, then a move to (x, y, z) of the item's frame, then the item's matrix (points
// are row vectors).
C3DMatrix TileMatrix(const C3DMatrix& item, float x, float y, float z, float angle)
{
    const C3DMatrix placed = TranslatedView(item, x, y, z);
    const float c = std::cos(angle), s = std::sin(angle);
    C3DMatrix m = placed;
    // Only the first two rows, the tile's x and y axes, are mixed; the z axis and the position
    // stay as placed. At a quarter turn c is 0 and s is 1, so the new x axis is the old y axis and
    // the new y axis is the old x axis negated.
    for (int k = 0; k < 4; k++) {
        m.m[k] = c * placed.m[k] + s * placed.m[4 + k];
        m.m[4 + k] = -s * placed.m[k] + c * placed.m[4 + k];
    }
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tile mesh

QSTATUS CObjectsLevelTubing::BuildTileMesh()
{
    // Measures the first item, gives its rectangle to the model, then writes one quad per sheet
    // cell. PrepareRun calls this at the start, and DrawBoard calls it whenever m_bMeshBuilt is
    // clear. The tile object must exist already, which is Load's work.
    if (!m_pTileObject)
        return QS_FAIL;
    // Without its model the first item has no rectangle yet: the first draw builds the mesh.
    if (!IsModelLoaded() || !m_pModel || !IsValidElement(m_nFirstItem) ||
        (uint32_t)m_nFirstItem >= m_pModel->GetMaterialCount()) {
        // Success with the flag clear means "not yet": PrepareRun may go on and DrawBoard tries
        // again.
        m_bMeshBuilt = 0;
        return QS_OK;
    }
    // The first item's rectangle and texture rectangle in the object's model.
    float left = 0, top = 0, right = 0, bottom = 0, s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    {
        int32_t base = 0, count = 0, startIndex, indexCount, primitives, type, cull, material;
        m_pModel->GetMaterialRangeFields((uint32_t)m_nFirstItem, &base, &count, &startIndex, &indexCount, &primitives,
                                         &type, &cull, &material);
        // The vertices are read under the model's lock (a renderer keeps them in its buffers).
        m_pModel->Lock();
        for (int32_t v = 0; v < count && (uint32_t)(base + v) < m_pModel->GetVertexCount(); v++) {
            C3DVector p;
            C3DVector2 uv;
            m_pModel->GetVertexPosition(&p, (uint32_t)(base + v));
            m_pModel->GetVertexUV(&uv, (uint32_t)(base + v));
            // The first vertex seeds all the limits. Starting from the zeros above would stretch
            // the rectangle to the origin for an item that lies away from it.
            if (v == 0) {
                left = right = p.x;
                top = bottom = p.y;
                s0 = s1 = uv.x;
                t0 = t1 = uv.y;
            }
            left = std::fmin(left, p.x), right = std::fmax(right, p.x);
            top = std::fmin(top, p.y), bottom = std::fmax(bottom, p.y);
            s0 = std::fmin(s0, uv.x), s1 = std::fmax(s1, uv.x);
            t0 = std::fmin(t0, uv.y), t1 = std::fmax(t1, uv.y);
        }
        m_pModel->CommitVertices(0);
    }
    // Old geometry goes before the new is constructed, and the flag stays clear until the end, so
    // a failure on the way is never drawn as a finished mesh.
    m_pTileObject->Release();
    m_bMeshBuilt = 0;
    const uint32_t n = m_model.SheetCount();
    // This has to come before the cell width and height are read below, since they follow from the
    // rectangle.
    m_model.SetGeometry(left, top, right, bottom);
    // An empty sheet also has to stop here because its column and row counts are divisors further
    // down.
    if (n == 0)
        return QS_OK;
    // Each sheet cell takes one material range, four vertices and four indices.
    if (QFailed(m_pTileObject->InitConstruct(n, 4 * n, 4 * n)))
        return QS_FAIL;
    m_pTileObject->Lock();
    // Half sizes, so each quad is centred on its own origin and TileMatrix can turn a tile about
    // its middle.
    const float w = m_model.m_fCellWidth / 2.0f, h = m_model.m_fCellHeight / 2.0f;
    const float ds = (s1 - s0) / m_model.m_nSheetColumns, dt = (t1 - t0) / m_model.m_nSheetRows;
    for (uint32_t k = 0; k < n; k++) {
        // With 4 columns, k = 5 is row 1, column 1. For a texture running from 0 to 1 across, ds
        // is 0.25 and this quad takes s from 0.25 to 0.5.
        const uint32_t i = k / m_model.m_nSheetColumns, j = k % m_model.m_nSheetColumns;
        // Empty sheet cells get a quad of no size rather than none, so that range k stays the same
        // as sheet index k, on which DrawTile relies.
        if (m_model.m_sheet[k].number != 0)
            SetQuad(m_pTileObject, k, -w, -h, w, h, s0 + (float)j * ds, t0 + (float)i * dt, s0 + (float)(j + 1) * ds,
                    t0 + (float)(i + 1) * dt, 0xFFFFFFFFu);
        else
            SetQuad(m_pTileObject, k, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu);
        // The indices run from 0 to 3 in each range because the range carries its own first
        // vertex, 4 * k. Four strip indices make the two triangles.
        for (uint32_t v = 0; v < 4; v++)
            m_pTileObject->SetIndex(4 * k + v, v);
        m_pTileObject->SetMaterialRange(k, (int32_t)(4 * k), 4, (int32_t)(4 * k), 4, 2, PRIM_TRIANGLESTRIP, 1,
                                        (int32_t)k);
    }
    m_pTileObject->CommitVertices(1);
    m_pTileObject->SetTextureAll(m_pModel->GetTexture((uint32_t)m_nFirstItem, 0), 0);
    m_bMeshBuilt = 1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

QSTATUS CObjectsLevelTubing::DrawElement(int32_t index)
{
    // Until the model has tile states, both items are drawn as ordinary elements.
    if ((index != m_nFirstItem && index != m_nSecondItem) || !m_model.HasStates())
        return Mapped(CObjectsLevelBase::DrawElement(index));
    SElementInfo* e = GetElement((uint32_t)index);
    // Both items are marked as drawn although the second is never drawn itself: only its texture
    // is used, for the fill in DrawTile.
    if (e)
        e->m_nDrawPass = DRAWPASS_DRAWN;
    if (index == m_nFirstItem)
        DrawBoard();
    return QS_OK;
}

void CObjectsLevelTubing::DrawTile(int32_t cell, float x, float y, float z, float angle, C3DColor color, uint32_t alpha,
                                   bool fill)
{
    // Several board cells may share one sheet tile, so position, turn, colour and alpha are set on
    // the tile object again before each draw.
    const uint32_t range = m_model.SheetIndexOf(cell);
    if (m_model.m_sheet.empty() || m_model.m_sheet[range].number == 0 || range >= m_pTileObject->GetMaterialCount())
        return;
    const SElementInfo* e = GetElement((uint32_t)m_nFirstItem);
    const C3DMatrix m = TileMatrix(e->m_mWorldView, x, y, z, angle);
    // Scales the tile's alpha by the item's own: 128 on an item at 128 gives 128 * 128 / 255 = 64.
    const uint32_t shown = alpha * e->m_cAlpha / 255;
    m_pTileObject->SetMatrix(&m);
    m_pTileObject->SetColor(color);
    // The texture is set for every tile because the fill pass below may have left the second
    // item's texture on this range.
    m_pTileObject->SetTexture(m_pModel ? m_pModel->GetTexture((uint32_t)m_nFirstItem, 0) : nullptr, range, 0);
    m_pTileObject->SetAlpha(shown);
    m_pTileObject->RenderRange(range);
    if (!fill || !m_model.HasStates())
        return;
    const STubingTileState& s = m_model.m_states[(size_t)cell];
    if (s.fillState != FILL_FILLING && s.fillState != FILL_FULL && s.fillState != FILL_DRAINING)
        return;
    m_pTileObject->SetTexture(m_pModel ? m_pModel->GetTexture((uint32_t)m_nSecondItem, 0) : nullptr, range, 0);
    // The filled picture is laid over the empty one and fades with the level: 255 at a fillLevel
    // of 0.5 is drawn at 127.
    m_pTileObject->SetAlpha((uint32_t)((float)shown * s.fillLevel));
    m_pTileObject->RenderRange(range);
}

void CObjectsLevelTubing::DrawBoard()
{
    // The second item is required as well, since its texture supplies the fill.
    if (!m_pTileObject || !IsValidElement(m_nFirstItem) || !IsValidElement(m_nSecondItem))
        return;
    // The flag is tested again after the build, which can succeed without producing a mesh.
    if (!m_bMeshBuilt && (QFailed(BuildTileMesh()) || !m_bMeshBuilt))
        return;
    // Tiles lie on the board item's plane: drawn over it, as the items are, without the depth test.
    m_pTileObject->m_nRenderFlags &= ~OBJRENDER_DEPTHTEST;
    if (m_pContext->m_p3DEngine)
        m_pContext->m_p3DEngine->SetDepthFunc(1);
    CTubingModel& m = m_model;
    const int32_t kind = m.m_nMoveKind, a = m.m_nMoveA, b = m.m_nMoveB;
    const bool timed = m.m_nGameType == TUBING_TYPE_TIMED;
    const int32_t cells = (int32_t)m.CellCount();
    for (int32_t cell = 0; cell < cells; cell++) {
        // Tiles about to slide are left out here and drawn at the end, over the resting ones. A
        // drop hides only its cell a.
        if ((kind == MOVE_EXCHANGE && (cell == a || cell == b)) || (kind == MOVE_DROP && cell == a))
            continue;
        const bool half = (kind == MOVE_RETURN && cell == a) || (timed && cell == m.m_nDraggedCell);
        const STubingTileState& s = m.m_states[(size_t)cell];
        float x, y;
        m.CellCentre(cell, &x, &y);
        const C3DColor color = cell == m.m_nSelection ? m.m_nSelectedColor : 0xFFFFFFFFu;
        // The sum counts quarter turns: rotation 1 with a turnOffset of -0.5 gives half a quarter
        // turn, 45 degrees.
        DrawTile(cell, x, y, 0.0f, ((float)s.rotation + s.turnOffset) * HALF_PI, color, half ? HALF_ALPHA : 255, true);
    }
    // The dragged tile follows the pointer.
    if (timed && m.m_nDraggedCell >= 0 && m.m_nDraggedCell < cells) {
        // Drawn after the board's cells because, with the depth test off, the later tile covers
        // the earlier.
        float x, y;
        m.CellCentre(m.m_nDraggedCell, &x, &y);
        DrawTile(m.m_nDraggedCell, x + m.m_vDragOffset[0], y + m.m_vDragOffset[1], 0.0f,
                 (float)m.m_states[(size_t)m.m_nDraggedCell].rotation * HALF_PI, 0xFFFFFFFFu, 255, true);
    }
    // Sliding tiles: from the other cell (or where the tile was let go) to their own.
    if (kind == MOVE_NONE || a < 0 || a >= cells)
        return;
    // The share of the way still to go. At progress 0.25 keep is 0.75, so a tile going from x = 50
    // to x = 10 stands at 10 + 40 * 0.75 = 40.
    const float keep = 1.0f - m.m_fMoveProgress;
    auto slide = [&](int32_t cell, float fromX, float fromY, float fromZ) {
        float x, y;
        m.CellCentre(cell, &x, &y);
        // Sliding tiles are drawn without the fill layer.
        DrawTile(cell, x + (fromX - x) * keep, y + (fromY - y) * keep, fromZ * keep,
                 (float)m.m_states[(size_t)cell].rotation * HALF_PI, 0xFFFFFFFFu, 255, false);
    };
    float ax, ay, bx = 0, by = 0;
    m.CellCentre(a, &ax, &ay);
    if (b >= 0 && b < cells)
        m.CellCentre(b, &bx, &by);
    if (kind == MOVE_EXCHANGE && b >= 0 && b < cells) {
        // Each tile is drawn with the state of the cell it arrives in, so the model's states must
        // already be exchanged when the slide starts.
        slide(a, bx, by, 0.0f);
        slide(b, ax, ay, 0.0f);
    } else if (kind == MOVE_DROP && b >= 0 && b < cells) {
        slide(a, bx, by, 0.0f);
    } else if (kind == MOVE_RETURN) {
        slide(a, ax + m.m_vReturnOffset[0], ay + m.m_vReturnOffset[1], m.m_vReturnOffset[2]);
    }
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool CObjectsLevelTubing::IsBoardHit(float x, float y)
{
    SPickRecord record = PICK_NONE;
    // A failed pick counts as a hit, so the pointer still goes to the model.
    if (QFailed(PickElement(x, y, &record, 0.0f, -1, nullptr, nullptr)))
        return true;
    return record.nElement == m_nFirstItem || record.nElement == m_nSecondItem;
}

bool CObjectsLevelTubing::IsItemUsable() const
{
    // The first item's flags speak for the whole board: one of the three abilities is enough, and
    // a consumed item takes no input.
    const SElementInfo* e = IsValidElement(m_nFirstItem) ? GetElement((uint32_t)m_nFirstItem) : nullptr;
    return e && (e->m_nFlags & (ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE)) &&
           !(e->m_nFlags & ELEMENT_CONSUMED);
}

void CObjectsLevelTubing::ToBoard(float x, float y, float* bx, float* by)
{
    C3DVector local = {0.0f, 0.0f, 0.0f};
    if (IsValidElement(m_nFirstItem))
        ScreenToElementOffset(&local, x, y, 0.0f, m_nFirstItem);
    *bx = local.x;
    *by = local.y;
}

void CObjectsLevelTubing::PlaySound(int32_t sound)
{
    if (sound == TUBING_SOUND_NULL_CLICK) {
        Pointer()->PlayNullClick();
    } else if (sound == TUBING_SOUND_CLICK) {
        const SElementInfo* e = GetElement((uint32_t)m_nFirstItem);
        if (e && e->m_nClickSound)
            Pointer()->PlayObjectSound(m_nObjectIndex, e->m_nClickSound);
        else
            Pointer()->PlayDefaultClick();
    }
}

QSTATUS CObjectsLevelTubing::OnMouseDown(float x, float y, int flag)
{
    if (!m_model.IsActive() || !IsBoardHit(x, y))
        return Mapped(CObjectsLevelBase::OnMouseDown(x, y, flag));
    // The press was on the board, so it is refused here rather than passed to the base class.
    if (!IsItemUsable())
        return QS_FAIL;
    float bx, by;
    ToBoard(x, y, &bx, &by);
    return m_model.PointerDown(bx, by);
}

QSTATUS CObjectsLevelTubing::OnMouseMove(float x, float y, int flag)
{
    if (!m_model.IsActive())
        return Mapped(CObjectsLevelBase::OnMouseMove(x, y, flag));
    // Moves matter only to a running timed game. Outside the first item's zone the model is not
    // told, so a dragged tile keeps its last offset.
    if (m_model.m_nGameType != TUBING_TYPE_TIMED || !m_model.m_bRunning || IsOutsideElementZone(m_nFirstItem, x, y))
        return QS_FAIL;
    float bx, by;
    ToBoard(x, y, &bx, &by);
    return m_model.PointerMove(bx, by);
}

QSTATUS CObjectsLevelTubing::OnMouseUp(float x, float y, int flag)
{
    if (!m_model.IsActive())
        return Mapped(CObjectsLevelBase::OnMouseUp(x, y, flag));
    float bx, by;
    ToBoard(x, y, &bx, &by);
    int32_t sound = TUBING_SOUND_NONE;
    bool click = false;
    // There is no board test as in OnMouseDown: a release anywhere has to reach the model so that
    // a drag can end.
    const QSTATUS status = m_model.PointerUp(bx, by, &sound, &click);
    if (QFailed(status))
        return status;
    if (click) {
        // The model may answer that the release was a click. OnClick then plays its own sound, and
        // EndPointerUp closes the gesture afterwards and may set the sound played below.
        OnClick(x, y, flag);
        m_model.EndPointerUp(false, &sound);
    }
    PlaySound(sound);
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::OnClick(float x, float y, int flag)
{
    if (!m_model.IsActive() || !IsBoardHit(x, y))
        return Mapped(CObjectsLevelBase::OnClick(x, y, flag));
    if (!m_model.m_bRunning || !IsItemUsable())
        return QS_FAIL;
    float bx, by;
    ToBoard(x, y, &bx, &by);
    int32_t sound = TUBING_SOUND_NONE;
    const QSTATUS status = m_model.Click(bx, by, &sound);
    // A click the model does not want is treated as one on an ordinary element.
    if (status == QS_NOTHANDLED)
        return Mapped(CObjectsLevelBase::OnClick(x, y, flag));
    PlaySound(sound);
    return status;
}
