/*
 * Cuts one element's picture into a grid of tiles and plays the game on it: m_board holds the
 * rules, while this object supplies the mesh, pointer, sounds and script access. Parameters choose
 * the element and grid, and "reset" shuffles the board. Pointer positions then pass through ToGrid
 * into the board, whose outcome comes back as a sound or as Finish(1). The mesh is built on
 * demand: a change of element, grid or model clears m_bMeshBuilt, and RequireMesh rebuilds before
 * tiles are drawn, which also gives the board its cell size.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelTiles.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/levels/LevelParams.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr uint32_t TILE_CREATE_FLAGS = 0x28010;
constexpr uint32_t TILE_RENDER_FLAGS = 0x28C29;
constexpr C3DColor OVERLAY_COLOR = 0xFF00FF00u;
constexpr float HALF_PI = 1.57079632679f;

// The world's generator as the shuffle's random source.
class CWorldTileRandom : public CTileRandom {
public:
    explicit CWorldTileRandom(WorldContext* context) : m_pContext(context) {}
    uint32_t Next() override { return RandomNext(m_pContext); }

private:
    WorldContext* m_pContext;
};

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

// A decimal parameter, 0 when the text holds none.
int64_t Decimal(const char* text)
{
    int64_t value = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Reading stops once the value reaches 2^32, so a long run of digits cannot overflow; the
    // result is still far above the limit of 255 that SetCommonParameter tests.
    for (; *p >= '0' && *p <= '9' && value < 0x100000000LL; p++)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

}  // namespace

CObjectsLevelTiles::CObjectsLevelTiles(WorldContext* context, int32_t kind, int32_t objectIndex,
                                       int32_t constructValue, TileRecordFormat format)
    : CObjectsLevelBase(context, kind, objectIndex, constructValue),
      m_board(format == TILE_RECORD_SWITCH),
      m_nGridElement(-1),
      m_pTiles(nullptr),
      m_bMeshBuilt(false),
      m_eFormat(format)
{
}

CObjectsLevelTiles::~CObjectsLevelTiles()
{
    DeleteMesh(m_pContext, m_pTiles);
}

QSTATUS CObjectsLevelTiles::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    // The mesh object is created once and kept across later loads; its vertices come later, from
    // BuildTileMesh, when the grid is known.
    if (!m_pTiles && !(m_pTiles = engine ? engine->CreateObject(TILE_CREATE_FLAGS, TILE_RENDER_FLAGS) : nullptr))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsLevelTiles::Release()
{
    DeleteMesh(m_pContext, m_pTiles);
    m_bMeshBuilt = false;
    m_board.FreeCells();
    m_board.FreeLinkLists();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelTiles::ReleaseModel(bool force)
{
    // The mesh object stays but its contents go, because its texture and UVs were taken from the
    // model being released. Clearing the flag makes RequireMesh cut the tiles again from the next
    // model.
    if (m_pTiles)
        m_pTiles->Release();
    m_bMeshBuilt = false;
    return CObjectsLevelBase::ReleaseModel(force);
}

void CObjectsLevelTiles::ResetGame()
{
    // Ends the current game but keeps the script's settings: grid element, link lists and shuffle
    // count are not touched here. The animation is stopped too, since its cell numbers refer to
    // the cells just freed.
    m_board.FreeCells();
    m_board.ClearPointer();
    STileState& s = m_board.State();
    s.m_nAnimType = TILE_ANIM_NONE;
    s.m_nAnimCellA = s.m_nAnimCellB = -1;
    s.m_fAnimProgress = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Mesh and drawing

QSTATUS CObjectsLevelTiles::BuildTileMesh()
{
    const SElementInfo* e = IsValidElement(m_nGridElement) ? GetElement((uint32_t)m_nGridElement) : nullptr;
    if (!e || !m_pTiles)
        return QS_FAIL;
    const float x0 = e->m_rcBounds[0], y0 = e->m_rcBounds[1], x1 = e->m_rcBounds[2], y1 = e->m_rcBounds[3];
    C3DVector2 uvMin = {0.0f, 0.0f}, uvMax = {0.0f, 0.0f};
    // Without a matching model material the quads are still built, with zero UVs and no texture,
    // so the board gets its geometry either way.
    const bool hasMesh = m_pModel && (uint32_t)m_nGridElement < m_pModel->GetMaterialCount();
    if (hasMesh)
        m_pModel->GetRangeUVBounds((uint32_t)m_nGridElement, &uvMin, &uvMax);
    const STileState& s = m_board.State();
    const uint32_t columns = s.m_nColumns, rows = s.m_nRows, cells = columns * rows;
    // The bounds and the UV range are divided alike, so each tile shows its own part of the
    // picture. An element 400 wide with 4 columns gives w = 100, and column 1 takes the second
    // quarter of the UV width.
    const float w = (x1 - x0) / (float)columns, h = (y1 - y0) / (float)rows;
    const float du = (uvMax.x - uvMin.x) / (float)columns, dv = (uvMax.y - uvMin.y) / (float)rows;
    m_pTiles->Release();
    // Cleared before the rebuild and set again as the last step, so a failed InitConstruct leaves
    // the mesh marked as not built.
    m_bMeshBuilt = false;
    if (QFailed(m_pTiles->InitConstruct(cells, 4 * cells, 4 * cells)))
        return QS_FAIL;
    m_pTiles->Lock();
    for (uint32_t r = 0; r < rows; r++)
        for (uint32_t c = 0; c < columns; c++) {
            const uint32_t i = c + r * columns;
            // Quads are centred on their own origin, not placed in the grid, so DrawTiles can turn
            // a tile about its centre and put it in any cell. With w = 100 the corners lie at -50
            // and 50.
            SetQuad(m_pTiles, i, -w / 2.0f, -h / 2.0f, w / 2.0f, h / 2.0f, uvMin.x + c * du, uvMin.y + r * dv,
                    uvMin.x + (c + 1) * du, uvMin.y + (r + 1) * dv, 0xFFFFFFFFu);
            // Indices restart at 0 in each range because the range carries its own first vertex:
            // cell 3 uses vertices 12 to 15 through indices 0 to 3. Range number and tile number
            // are the same, which DrawTiles relies on.
            for (uint32_t k = 0; k < 4; k++)
                m_pTiles->SetIndex(4 * i + k, k);
            m_pTiles->SetMaterialRange(i, (int32_t)(4 * i), 4, (int32_t)(4 * i), 4, 2, PRIM_TRIANGLESTRIP, 0,
                                       (int32_t)i);
        }
    m_pTiles->CommitVertices(1);
    if (hasMesh)
        m_pTiles->SetTextureAll(m_pModel->GetTexture((uint32_t)m_nGridElement, 0), 0);
    // The board needs the origin and cell size to turn grid points into cells; TakesPointer
    // refuses the pointer while the cell width is 0.
    m_board.SetGeometry(x0, y0, w, h);
    m_bMeshBuilt = true;
    return QS_OK;
}

// The mesh follows the grid of the board: built again after a new grid, a profile load or a
// model load.
QSTATUS CObjectsLevelTiles::RequireMesh()
{
    // The range count is compared as well as the flag: a mesh cut for 4 by 3 has 12 ranges and
    // cannot serve a board of 16 cells.
    if (m_bMeshBuilt && m_pTiles && m_pTiles->GetMaterialCount() == m_board.CellCount())
        return QS_OK;
    if (!IsModelLoaded())
        return QS_FAIL;
    return BuildTileMesh();
}

QSTATUS CObjectsLevelTiles::DrawElement(int32_t index)
{
    // Before a shuffle or a loaded game there are no cells, so the base class handles the element;
    // the same happens when the mesh cannot be built.
    if (index != m_nGridElement || !m_board.HasCells() || QFailed(RequireMesh()))
        return CObjectsLevelBase::DrawElement(index);
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_FAIL;
    DrawTiles(index, false);
    GetElement((uint32_t)index)->m_nDrawPass = DRAWPASS_DRAWN;
    return QS_OK;
}

void CObjectsLevelTiles::DrawTiles(int32_t index, bool overlay)
{
    const SElementInfo* e = GetElement((uint32_t)index);
    C3DMath* math = WorldMath(m_pContext);
    const uint32_t ranges = m_pTiles->GetMaterialCount();
    const C3DColor tint = m_board.State().m_nSelectedColor;
    // The render flags belong to the shared mesh object, so they are saved and put back; otherwise
    // the wireframe of the overlay would carry over into the normal drawing.
    const uint32_t flags = m_pTiles->m_nRenderFlags;
    if (overlay)
        m_pTiles->m_nRenderFlags |= OBJRENDER_WIREFRAME;
    m_board.ForEachPlacement([&](const STilePlacement& p) {
        if (p.tile >= ranges)
            return;
        // Each placement starts from a fresh copy of the element's matrix, so offsets do not add
        // up from tile to tile. It is moved to its position and turned by quarters: 3 quarter
        // turns give about 4.71 radians.
        C3DMatrix m = e->m_mWorldView;
        math->Translate(&m, p.x, p.y, 0.0f);
        math->RotateZ(&m, p.quarterTurns * HALF_PI);
        m_pTiles->SetMatrix(&m);
        m_pTiles->SetColor(overlay ? OVERLAY_COLOR : (p.selected ? tint : 0xFFFFFFFFu));
        // The tile's own alpha is scaled by the element's, so tiles fade with their element: 128
        // and 128 give 128 * 128 / 255 = 64. The overlay ignores both.
        m_pTiles->SetAlpha(overlay ? 255u : (uint32_t)p.alpha * e->m_cAlpha / 255u);
        m_pTiles->RenderRange(p.tile);
    });
    m_pTiles->m_nRenderFlags = flags;
}

QSTATUS CObjectsLevelTiles::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // A true result from Step finishes the level from the frame update, so an ending does not have
    // to coincide with a pointer event. The base status is returned in either case.
    if (m_board.Step(m_pContext->m_dFrameStep))
        Finish(1);
    return status;
}

void CObjectsLevelTiles::Render()
{
    CObjectsLevelBase::Render();
    const SharedInfos* s = Shared();
    // The tile outlines are a developer aid, drawn over the finished level when all three shared
    // switches are on.
    if (!s || !s->m_bDeveloperMode || !s->m_bShowLevelLine || !s->m_bShowObjectText)
        return;
    if (IsValidElement(m_nGridElement) && m_board.HasCells() && QSucceeded(RequireMesh()))
        DrawTiles(m_nGridElement, true);
}

// ---------------------------------------------------------------------------------------------
// Pointer

void CObjectsLevelTiles::ToGrid(float x, float y, float* gx, float* gy)
{
    C3DVector local = {0.0f, 0.0f, 0.0f};
    ScreenToElementOffset(&local, x, y, 0.0f, m_nGridElement);
    *gx = local.x;
    *gy = local.y;
}

void CObjectsLevelTiles::CellCentreOnScreen(uint32_t cell, float* x, float* y)
{
    const STileState& s = m_board.State();
    *x = *y = 0.0f;
    if (!IsValidElement(m_nGridElement) || cell >= m_board.CellCount())
        return;
    // The cell number is split into column and row, then half a cell is added to reach the centre.
    // In a grid of 4 columns, cell 5 is column 1, row 1; with cells 100 wide its centre is 150
    // right of the grid's origin.
    const float gx = s.m_fGridX + (float)(cell % s.m_nColumns) * s.m_fCellWidth + s.m_fCellWidth / 2.0f;
    const float gy = s.m_fGridY + (float)(cell / s.m_nColumns) * s.m_fCellHeight + s.m_fCellHeight / 2.0f;
    C3DVector p;
    GetElementPosition(&p, m_nGridElement);
    C3DVector screen;
    WorldMath(m_pContext)->TransformCoord(&screen, gx + p.x, gy + p.y, p.z, GetElementViewMatrix(m_nGridElement));
    *x = screen.x;
    *y = screen.y;
}

bool CObjectsLevelTiles::TakesPointer() const
{
    // Gate for all four pointer handlers. A solved or paused game, or one without cells or
    // geometry, leaves the input to the base class.
    const STileState& s = m_board.State();
    return m_board.HasCells() && !s.m_bSolved && !s.m_bPaused && IsValidElement(m_nGridElement) &&
           s.m_fCellWidth > 0.0f;
}

// A miss or the grid element: the board takes the pointer.
bool CObjectsLevelTiles::PicksGrid(float x, float y)
{
    // When another element is picked, the press or click goes to the base class, so objects lying
    // over the grid stay usable.
    SPickRecord pick = PICK_NONE;
    return QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || pick.nElement == m_nGridElement;
}

void CObjectsLevelTiles::PlayFeedback(TileSound sound)
{
    if (sound == TILE_SOUND_NULL) {
        Pointer()->PlayNullClick();
    } else if (sound == TILE_SOUND_CLICK) {
        const SElementInfo* e = GetElement((uint32_t)m_nGridElement);
        if (e && e->m_nClickSound)
            Pointer()->PlayObjectSound(m_nObjectIndex, e->m_nClickSound);
        else
            Pointer()->PlayDefaultClick();
    }
}

void CObjectsLevelTiles::FinishIfSolved(bool solved)
{
    if (solved)
        Finish(1);
}

QSTATUS CObjectsLevelTiles::OnMouseDown(float x, float y, int flag)
{
    if (!TakesPointer() || !PicksGrid(x, y))
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    float gx, gy;
    ToGrid(x, y, &gx, &gy);
    return m_board.Press(gx, gy);
}

QSTATUS CObjectsLevelTiles::OnMouseMove(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    // Outside the element's zone the board is not told of the move, so it keeps the state of the
    // last accepted position.
    if (IsOutsideElementZone(m_nGridElement, x, y))
        return QS_FAIL;
    float gx, gy;
    ToGrid(x, y, &gx, &gy);
    return m_board.Move(gx, gy);
}

QSTATUS CObjectsLevelTiles::OnMouseUp(float x, float y, int flag)
{
    // Unlike a press, a release is not tested with PicksGrid: a drag that ends over another
    // element or off the grid must still reach the board, or the press would stay open.
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    float gx, gy;
    ToGrid(x, y, &gx, &gy);
    const STileOutcome outcome = m_board.Release(gx, gy);
    PlayFeedback(outcome.sound);
    FinishIfSolved(outcome.solved);
    return QS_OK;
}

QSTATUS CObjectsLevelTiles::OnClick(float x, float y, int flag)
{
    if (!TakesPointer() || !PicksGrid(x, y))
        return CObjectsLevelBase::OnClick(x, y, flag);
    float gx, gy;
    ToGrid(x, y, &gx, &gy);
    const STileOutcome outcome = m_board.Click(gx, gy);
    // The board may decline a click, and the base class then gets it with the original screen
    // coordinates.
    if (outcome.status == QS_NOTHANDLED)
        return CObjectsLevelBase::OnClick(x, y, flag);
    PlayFeedback(outcome.sound);
    return outcome.status;
}

// ---------------------------------------------------------------------------------------------
// Commands and parameters

QSTATUS CObjectsLevelTiles::ExecuteCommand(const char* word)
{
    // The base class has first call on the word; the tile commands are tried after it has failed.
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    STileState& s = m_board.State();
    if (std::strcmp(word, "reset") == 0) {
        CWorldTileRandom random(m_pContext);
        const char* reason = nullptr;
        // Shuffle deals the new game using the world's generator. When it gives a reason, that
        // text is reported to the script; running out of memory is also recorded in the context.
        const QSTATUS status = m_board.Shuffle(&random, &reason);
        if (status == QS_OUTOFMEMORY)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        if (reason)
            ReportScriptError(this, u"reset", 0, 0, 255, u"the grid cannot be shuffled: %S", reason);
        return QFailed(status) ? QS_FAIL : QS_OK;
    }
    if (std::strcmp(word, "pause") == 0 || std::strcmp(word, "resume") == 0) {
        s.m_bPaused = word[0] == 'p' ? 1 : 0;
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CObjectsLevelTiles::SetObjectExtraRender(ScriptCallRecord* call)
{
    // Any base result other than QS_HANDLED is dropped, and "event" with "skip" is then tried
    // here.
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    m_board.State().m_bSolved = 1;
    Finish(1);
    return QS_HANDLED;
}

QSTATUS CObjectsLevelTiles::CheatStep(bool next)
{
    STileState& s = m_board.State();
    // A paused game ignores the cheat but still reports success.
    if (s.m_bPaused)
        return QS_OK;
    if (QFailed(CObjectsLevelBase::CheatStep(next)))
        return QS_FAIL;
    s.m_bPaused = 0;
    s.m_bSolved = 1;
    Finish(1);
    return QS_OK;
}

QSTATUS CObjectsLevelTiles::SetGridElement(ScriptCallRecord* call)
{
    const int32_t index = FindElementIndex(Text(call, 1));
    if (index < 0) {
        BuiltinReport(this, call, u"unrecognize element %S", Text(call, 1));
        return QS_FAIL;
    }
    m_nGridElement = index;
    // A newly chosen element reopens the level for play, and its mesh must be cut again because
    // bounds, UVs and texture all come from the element.
    m_board.State().m_bSolved = 0;
    m_bMeshBuilt = false;
    return QS_HANDLED;
}

QSTATUS CObjectsLevelTiles::SetCommonParameter(ScriptCallRecord* call, const char* name, const char* suffix)
{
    STileState& s = m_board.State();
    const char* value = Text(call, 1);
    if (std::strcmp(suffix, "row_col") == 0) {
        int32_t size[2];
        ParseSizeXY(size, value);
        // The board refuses a size when link lists already exist, since a list has one entry per
        // grid cell and would no longer fit.
        if (!m_board.SetGridSize(size[0], size[1])) {
            BuiltinReport2(this, call, "\"%s\" must come before \"%s\" (the link lists are made for the grid)", name,
                           "switch_link_count");
            return QS_FAIL;
        }
        m_bMeshBuilt = false;
        return QS_HANDLED;
    }
    if (std::strcmp(suffix, "selected_color") == 0) {
        s.m_nSelectedColor = ParseHexColor(value, 0xFFFFFFFFu);
        return QS_HANDLED;
    }
    if (std::strcmp(suffix, "random_count") == 0) {
        const int64_t count = Decimal(value);
        // The limit protects the uint8_t field: 300 is reported and refused rather than stored as
        // 44, while 0, a negative number or plain text becomes 1.
        if (count > 255) {
            BuiltinReport2(this, call, "\"%s\" %s is above 255 random moves", name, value);
            return QS_FAIL;
        }
        s.m_nRandomCount = (uint8_t)(count > 0 ? count : 1);
        return QS_HANDLED;
    }
    return QS_NOTHANDLED;
}
