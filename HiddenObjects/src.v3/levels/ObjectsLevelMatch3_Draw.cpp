// The match-3 level's drawing: the kinds mesh cut from the board element's picture, the pieces of
// each frame placed over the board element, and the developer overlay.
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// The overlay draws with this single colour in place of the white or selection tint.
constexpr C3DColor OVERLAY_COLOR = 0xFF00FF00u;

}  // namespace

// Cuts the element's picture into atlasColumns by atlasRows quads, one material range per atlas
// cell in row order, so a kind number is also the range to render. The checks come before the old
// mesh is released, so a missing element or a zero side leaves that mesh as it was.
QSTATUS CObjectsLevelMatch3::BuildKindsMesh()
{
    const SElementInfo* e = IsValidElement(m_nBoardElement) ? GetElement((uint32_t)m_nBoardElement) : nullptr;
    SMatch3State& s = m_board.State();
    if (!e || !m_pKinds || !s.m_nColumns || !s.m_nRows || !s.m_nAtlasColumns || !s.m_nAtlasRows)
        return QS_FAIL;
    const float x0 = e->m_rcBounds[0], y0 = e->m_rcBounds[1], x1 = e->m_rcBounds[2], y1 = e->m_rcBounds[3];
    C3DVector2 uvMin = {0.0f, 0.0f}, uvMax = {0.0f, 0.0f};
    // Without a model range for the element the texture bounds stay zero and no texture is set,
    // yet the quads and the board's geometry are still made.
    const bool hasRange = m_pModel && (uint32_t)m_nBoardElement < m_pModel->GetMaterialCount();
    if (hasRange)
        m_pModel->GetRangeUVBounds((uint32_t)m_nBoardElement, &uvMin, &uvMax);
    const uint32_t atlasColumns = s.m_nAtlasColumns, atlasRows = s.m_nAtlasRows, quads = atlasColumns * atlasRows;
    // The quad size comes from the board's sides and the texture step from the atlas's. An element
    // 400 wide with 8 board columns gives quads 50 wide, whatever the atlas holds.
    const float w = (x1 - x0) / (float)s.m_nColumns, h = (y1 - y0) / (float)s.m_nRows;
    const float du = (uvMax.x - uvMin.x) / (float)atlasColumns, dv = (uvMax.y - uvMin.y) / (float)atlasRows;
    // The flag drops together with the old mesh, so if InitConstruct fails the next RequireMesh
    // tries again.
    m_pKinds->Release();
    m_bMeshBuilt = false;
    if (QFailed(m_pKinds->InitConstruct(quads, 4 * quads, 4 * quads)))
        return QS_FAIL;
    m_pKinds->Lock();
    for (uint32_t row = 0; row < atlasRows; row++)
        for (uint32_t column = 0; column < atlasColumns; column++) {
            const uint32_t q = column + row * atlasColumns;
            const float u = uvMin.x + (float)column * du, v = uvMin.y + (float)row * dv;
            // Corners lie half a cell either side of zero, so the x and y given to a draw are the
            // centre of the piece.
            SetQuad(m_pKinds, q, -w / 2.0f, -h / 2.0f, w / 2.0f, h / 2.0f, u, v, u + du, v + dv, 0xFFFFFFFFu);
            // Indices restart at 0 to 3 in every quad; the range set below carries the quad's own
            // start, 4 * q.
            for (uint32_t k = 0; k < 4; k++)
                m_pKinds->SetIndex(4 * q + k, k);
            m_pKinds->SetMaterialRange(q, (int32_t)(4 * q), 4, (int32_t)(4 * q), 4, 2, PRIM_TRIANGLESTRIP, 0,
                                       (int32_t)q);
        }
    m_pKinds->CommitVertices(1);
    if (hasRange)
        m_pKinds->SetTextureAll(m_pModel->GetTexture((uint32_t)m_nBoardElement, 0), 0);
    // The board gets the same origin and cell size as the quads, which keeps its cell centres in
    // step with what is drawn.
    m_board.SetGeometry(x0, y0, w, h);
    m_bMeshBuilt = true;
    return QS_OK;
}

// The mesh follows the atlas and the board: built again after new parameters, a profile load or
// a model load.
QSTATUS CObjectsLevelMatch3::RequireMesh()
{
    const SMatch3State& s = m_board.State();
    // The range count is checked besides the flag: an atlas changed from 4 by 2 to 4 by 4 needs 16
    // ranges, not 8, and forces a new build.
    if (m_bMeshBuilt && m_pKinds && m_pKinds->GetMaterialCount() == (uint32_t)s.m_nAtlasColumns * s.m_nAtlasRows)
        return QS_OK;
    if (!IsModelLoaded())
        return QS_FAIL;
    return BuildKindsMesh();
}

QSTATUS CObjectsLevelMatch3::DrawElement(int32_t index)
{
    // Before the board has cells, or while its mesh cannot be built, the element shows its
    // ordinary picture.
    if (index != m_nBoardElement || !m_board.HasCells() || QFailed(RequireMesh()))
        return CObjectsLevelBase::DrawElement(index);
    if (!GetElement((uint32_t)index))
        return QS_FAIL;
    DrawPieces(index, false);
    GetElement((uint32_t)index)->m_nDrawPass = DRAWPASS_DRAWN;
    // A monitor's refusal becomes the result here even though the pieces are already drawn.
    return ShowScore();
}

// The monitor named by the parameters shows the score; a monitor that keeps no record for this
// level refuses it.
QSTATUS CObjectsLevelMatch3::ShowScore()
{
    CObjectServices* services = Services();
    IMonitorService* monitor = services && m_nMonitorObject >= 0 ? services->GetMonitor(m_nMonitorObject) : nullptr;
    // Having no monitor is not an error; the score is just not shown.
    if (!monitor)
        return QS_OK;
    return QFailed(monitor->OnMonitorUpdate(m_nObjectIndex, "set_score", (float)m_board.State().m_nScore)) ? QS_FAIL
                                                                                                           : QS_OK;
}

void CObjectsLevelMatch3::DrawPieces(int32_t index, bool overlay)
{
    const SElementInfo* e = GetElement((uint32_t)index);
    C3DMath* math = WorldMath(m_pContext);
    const uint32_t ranges = m_pKinds->GetMaterialCount();
    const C3DColor tint = m_board.State().m_nSelectedColor;
    // The mesh is shared by the normal and overlay passes, so its flags are kept here and put back
    // at the end.
    const uint32_t flags = m_pKinds->m_nRenderFlags;
    if (overlay)
        m_pKinds->m_nRenderFlags = (flags | OBJRENDER_WIREFRAME) & ~(uint32_t)OBJRENDER_TEXTURE0;
    auto draw = [&](int16_t kind, float x, float y, float scale, uint8_t alpha, bool selected) {
        // Kinds beyond the atlas (a damaged game) have no picture.
        if (kind < 0 || (uint32_t)kind >= ranges)
            return;
        // Each piece starts from a fresh copy of the element's matrix, so offsets do not add up
        // from one piece to the next.
        C3DMatrix m = e->m_mWorldView;
        math->Translate(&m, x, y, 0.0f);
        if (scale != 1.0f)
            math->Scale(&m, scale, scale, 1.0f);
        m_pKinds->SetMatrix(&m);
        m_pKinds->SetColor(overlay ? OVERLAY_COLOR : (selected ? tint : 0xFFFFFFFFu));
        // The piece's alpha is scaled by the element's: 128 under an element alpha of 200 gives
        // 25600 / 255, or 100.
        m_pKinds->SetAlpha(overlay ? 255u : (uint32_t)alpha * e->m_cAlpha / 255u);
        m_pKinds->RenderRange((uint32_t)kind);
    };
    if (overlay) {
        // The overlay reads the cells directly and puts each kind at its cell's centre, without
        // the scale, alpha or selection of a placement.
        for (uint32_t i = 0; i < m_board.CellCount(); i++) {
            float x, y;
            m_board.CentreOf((int32_t)i, &x, &y);
            draw(m_board.State().m_pCells[i].m_nKind, x, y, 1.0f, 255, false);
        }
    } else {
        m_board.ForEachPlacement(
            [&](const SMatch3Placement& p) { draw(p.kind, p.x, p.y, p.scale, p.alpha, p.selected); });
    }
    m_pKinds->m_nRenderFlags = flags;
}

void CObjectsLevelMatch3::Render()
{
    // The base pass runs first so that the wireframe lies over the finished picture.
    CObjectsLevelBase::Render();
    const SharedInfos* s = Shared();
    if (!s || !s->m_bDeveloperMode || !s->m_bShowLevelLine || !s->m_bShowObjectText)
        return;
    if (IsValidElement(m_nBoardElement) && m_board.HasCells() && QSucceeded(RequireMesh()))
        DrawPieces(m_nBoardElement, true);
}
