/*
 * Shows one element as a set of rings sharing a centre, each a textured quad turned by its own
 * angle, and lets the player move them by clicks or by dragging. Script parameters name the
 * element, the game type, the rings and their links; PrepareRun then checks them and builds the
 * mesh. Pointer positions become a distance and an angle about the element, and m_board decides
 * what they do to the rings. Update advances m_board and finishes the object when it reports so,
 * while drawing only reads the ring angles. Whatever changes the element or the rings clears
 * m_bMeshBuilt, and the next draw rebuilds the mesh.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsFile.h"

namespace {

constexpr uint32_t RING_CREATE_FLAGS = 0x28010;
constexpr uint32_t RING_RENDER_FLAGS = 0x28C29;
constexpr uint32_t RING_TEXTURE_FLAGS = 1;
constexpr uint32_t RING_TEXTURE_TYPE = 82;

// Lets the board draw its random numbers from the world's generator without knowing the world. It
// only borrows the context, and ExecuteCommand makes one on the stack for a single shuffle.
class CWorldWheelsRandom : public CWheelsRandom {
public:
    explicit CWorldWheelsRandom(WorldContext* context) : m_pContext(context) {}
    uint32_t Next() override { return RandomNext(m_pContext); }

private:
    WorldContext* m_pContext;
};

// A missing argument reads as an empty string, so callers can compare and parse the result without
// a null test.
const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

// The value of a word that starts with key, or NULL.
const char* ValueOf(const char* word, const char* key)
{
    const size_t n = std::strlen(key);
    return std::strncmp(word, key, n) == 0 ? word + n : nullptr;
}

float Clamp01(double v)
{
    // The test is written as a negation so that NaN, which fails every comparison, gives 0 too.
    return !(v > 0.0) ? 0.0f : (v > 1.0 ? 1.0f : (float)v);
}

// Rounded to the nearest integer, an exact half rounding down.
int64_t RoundHalfDown(double v)
{
    // The strict comparison sends a half down: 2.5 has floor 2 and a remainder of exactly 0.5, so
    // it gives 2, while 2.6 gives 3 and -1.5 gives -2.
    const double whole = std::floor(v);
    return (int64_t)(v - whole > 0.5 ? whole + 1.0 : whole);
}

}  // namespace

CObjectsLevelWheels::CObjectsLevelWheels(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_WHEELS, objectIndex, constructValue),
      m_nBoardElement(-1),
      m_pRings(nullptr),
      m_bMeshBuilt(false),
      m_fPressAngle(0.0f)
{
}

CObjectsLevelWheels::~CObjectsLevelWheels()
{
    DeleteMesh(m_pContext, m_pRings);
}

QSTATUS CObjectsLevelWheels::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    // Only an empty mesh object is made here, and one that exists already is kept. Its quads and
    // textures come later from BuildRingMesh, once the rings are known.
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (!m_pRings && !(m_pRings = engine ? engine->CreateObject(RING_CREATE_FLAGS, RING_RENDER_FLAGS) : nullptr))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::Release()
{
    DeleteMesh(m_pContext, m_pRings);
    m_bMeshBuilt = false;
    m_board.Clear();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelWheels::ReleaseModel(bool force)
{
    // The mesh object is emptied but kept, and the board's state stays as it is. With the flag
    // cleared, the next draw after the model is loaded again refills it through RequireMesh.
    if (m_pRings)
        m_pRings->Release();
    m_bMeshBuilt = false;
    return CObjectsLevelBase::ReleaseModel(force);
}

// Forgets the element and the rings, so the script parameters must register them again before
// PrepareRun can succeed.
QSTATUS CObjectsLevelWheels::PrepareStart()
{
    m_nBoardElement = -1;
    m_board.Clear();
    m_bMeshBuilt = false;
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::PrepareRun()
{
    // The run can't start until the script has named an element, chosen a game type and registered
    // at least one ring.
    if (!IsValidElement(m_nBoardElement) || m_board.gameType == WHEELS_GAME_NONE || !m_board.HasRings())
        return QS_FAIL;
    return BuildRingMesh();
}

// ---------------------------------------------------------------------------------------------
// Mesh and drawing

QSTATUS CObjectsLevelWheels::BuildRingMesh()
{
    const SElementInfo* e = IsValidElement(m_nBoardElement) ? GetElement((uint32_t)m_nBoardElement) : nullptr;
    if (!e || !m_pRings)
        return QS_FAIL;
    // Half the element's width and height. Each ring's quad is this scaled by its outer fraction:
    // with bounds 200 wide, a = 100, and an outer of 0.5 spans -50 to 50.
    const float a = (e->m_rcBounds[2] - e->m_rcBounds[0]) / 2.0f, c = (e->m_rcBounds[3] - e->m_rcBounds[1]) / 2.0f;
    const uint32_t count = (uint32_t)m_board.rings.size();
    m_pRings->Release();
    // Cleared before the work starts and set again only at the end, so a failure on the way leaves
    // the mesh marked as not built.
    m_bMeshBuilt = false;
    if (QFailed(m_pRings->InitConstruct(count, 4 * count, 4 * count)))
        return QS_FAIL;
    m_pRings->Lock();
    for (uint32_t i = 0; i < count; i++) {
        const float f = m_board.rings[i].outer;
        SetQuad(m_pRings, i, -f * a, -f * c, f * a, f * c, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
        // Indices restart at 0 for each ring, because the range set below carries the offset of
        // its four vertices: ring 2 starts at 8.
        for (uint32_t k = 0; k < 4; k++)
            m_pRings->SetIndex(4 * i + k, k);
        m_pRings->SetMaterialRange(i, (int32_t)(4 * i), 4, (int32_t)(4 * i), 4, 2, PRIM_TRIANGLESTRIP, 0, (int32_t)i);
    }
    const uint32_t source = Services()->GetTextureSource();
    for (uint32_t i = 0; i < count; i++)
        if (QFailed(AutoLoad3DObjectTexture(source, m_pRings, RING_TEXTURE_FLAGS, RING_TEXTURE_TYPE, (int32_t)i, 0,
                                            m_board.rings[i].texture.c_str(), m_pContext)))
            return QS_FAIL;
    m_pRings->CommitVertices(1);
    // The mean of the half width and half height, so an element of 200 by 100 gives 75.
    // BoardPointOnScreen uses the same formula and must stay in step with it.
    m_board.radius = (e->m_fWidth + e->m_fHeight) / 4.0f;
    m_bMeshBuilt = true;
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::RequireMesh()
{
    // The count is compared as well as the flag, so a mesh made for a different number of rings is
    // never drawn. When no mesh can be had, DrawElement falls back to the base drawing.
    if (m_bMeshBuilt && m_pRings && m_pRings->GetMaterialCount() == m_board.rings.size())
        return QS_OK;
    if (!IsModelLoaded())
        return QS_FAIL;
    return BuildRingMesh();
}

QSTATUS CObjectsLevelWheels::DrawElement(int32_t index)
{
    if (index != m_nBoardElement || !m_board.HasRings() || QFailed(RequireMesh()))
        return CObjectsLevelBase::DrawElement(index);
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_FAIL;
    C3DMath* math = WorldMath(m_pContext);
    for (uint32_t i = 0; i < m_board.rings.size(); i++) {
        // Each ring turns a fresh copy of the element's matrix; turning a shared one would add
        // every ring's angle to those after it.
        C3DMatrix m = e->m_mWorldView;
        math->RotateZ(&m, m_board.rings[i].DrawnAngle());
        m_pRings->SetMatrix(&m);
        m_pRings->SetColor(0xFFFFFFFFu);
        m_pRings->SetAlpha(e->m_cAlpha);
        m_pRings->RenderRange(i);
    }
    e->m_nDrawPass = DRAWPASS_DRAWN;
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // The board is stepped whatever the base update returned, and that status is passed on
    // unchanged.
    if (m_board.Step(m_pContext->m_dFrameStep))
        Finish(1);
    return status;
}

void CObjectsLevelWheels::BoardPointOnScreen(float fraction, float angle, float* x, float* y)
{
    *x = *y = 0.0f;
    if (!IsValidElement(m_nBoardElement))
        return;
    const SElementInfo* e = GetElement((uint32_t)m_nBoardElement);
    // A fraction of 1 lies on the board's radius. The angle here runs the opposite way to
    // BoardAngle's, since y is not negated: a quarter turn gives a point below the centre.
    const float r = fraction * (e->m_fWidth + e->m_fHeight) / 4.0f;
    C3DVector p;
    GetElementPosition(&p, m_nBoardElement);
    C3DVector screen;
    WorldMath(m_pContext)->TransformCoord(&screen, p.x + r * std::cos(angle), p.y + r * std::sin(angle), p.z,
                                          GetElementViewMatrix(m_nBoardElement));
    *x = screen.x;
    *y = screen.y;
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool CObjectsLevelWheels::TakesPointer() const
{
    return m_board.IsActive() && IsValidElement(m_nBoardElement);
}

bool CObjectsLevelWheels::PicksBoard(float x, float y)
{
    // Only a pick that lands on another element refuses the point. A failed pick counts as the
    // board, and the distance from the centre then decides which ring is meant.
    SPickRecord pick = PICK_NONE;
    return QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || pick.nElement == m_nBoardElement;
}

void CObjectsLevelWheels::ToBoard(float x, float y, float* bx, float* by)
{
    C3DVector local = {0.0f, 0.0f, 0.0f};
    ScreenToElementOffset(&local, x, y, 0.0f, m_nBoardElement);
    *bx = local.x;
    *by = local.y;
}

// A point straight above the centre, such as (0, -10), gives a quarter turn, and one straight
// below gives minus a quarter turn.
float CObjectsLevelWheels::BoardAngle(float bx, float by)
{
    // Board coordinates grow downwards: counterclockwise on the screen is a turn of -y.
    return std::atan2(-by, bx);
}

void CObjectsLevelWheels::PlayFeedback(WheelsSound sound)
{
    if (sound == WHEELS_SOUND_NULL)
        Pointer()->PlayNullClick();
    else if (sound == WHEELS_SOUND_CLICK)
        PlayElementClick(m_nBoardElement);
}

QSTATUS CObjectsLevelWheels::OnMouseDown(float x, float y, int flag)
{
    if (!TakesPointer() || !PicksBoard(x, y))
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    // In the click game a press does nothing here; the rings are moved by OnClick.
    if (m_board.gameType != WHEELS_GAME_ROTATE)
        return QS_FAIL;
    float bx, by;
    ToBoard(x, y, &bx, &by);
    // Kept for the whole drag: OnMouseMove measures each sweep from this angle, not from the
    // previous move, so rounding errors don't add up.
    m_fPressAngle = BoardAngle(bx, by);
    return m_board.Press(m_board.RingAtDistance(std::sqrt(bx * bx + by * by))) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelWheels::OnMouseMove(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    if (m_board.gameType != WHEELS_GAME_ROTATE || !m_board.IsDragging())
        return QS_OK;
    // The wrap matters where the angle jumps, on the left of the centre: from 170 to -170 degrees
    // the difference is -340, which wraps to the 20 really swept.
    float bx, by;
    ToBoard(x, y, &bx, &by);
    // The angle swept since the press, counterclockwise on the screen, in [-pi, pi]: the ring
    // is drawn turned by minus it, so it follows the pointer.
    m_board.DragTo(WrapHalfTurn(BoardAngle(bx, by) - m_fPressAngle));
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::OnMouseUp(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    if (m_board.gameType != WHEELS_GAME_ROTATE || !m_board.IsDragging())
        return QS_OK;
    // The board ends the drag and answers with the sound to play.
    PlayFeedback(m_board.Release());
    return QS_OK;
}

QSTATUS CObjectsLevelWheels::OnClick(float x, float y, int flag)
{
    if (!TakesPointer() || !PicksBoard(x, y))
        return CObjectsLevelBase::OnClick(x, y, flag);
    float bx, by;
    ToBoard(x, y, &bx, &by);
    // Outside the click game the board still gets the click, with -1 for no ring, and still
    // chooses the sound.
    const int32_t ring =
        m_board.gameType == WHEELS_GAME_CLICK ? m_board.RingAtDistance(std::sqrt(bx * bx + by * by)) : -1;
    PlayFeedback(m_board.Click(ring));
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Commands and parameters

QSTATUS CObjectsLevelWheels::ExecuteCommand(const char* word)
{
    // The base class sees the word first, so a word it accepts never reaches the ones below.
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    if (std::strcmp(word, "reset") == 0) {
        CWorldWheelsRandom random(m_pContext);
        m_board.Shuffle(&random);
        return QS_OK;
    }
    return ApplyPauseWord(word, m_board.paused) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelWheels::SetObjectExtraRender(ScriptCallRecord* call)
{
    return SetExtraRenderOrSkip(call, m_board.solved);
}

QSTATUS CObjectsLevelWheels::CheatStep(bool next)
{
    return CheatSolve(next, m_board.paused, m_board.solved);
}

// A name that isn't known here still returns QS_HANDLED; failure is kept for known parameters with
// bad values. Order matters in the script: the game type must come before a ring that has "sign=",
// and rings before the links that name them.
QSTATUS CObjectsLevelWheels::SetObjectParameters(ScriptCallRecord* call)
{
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    // Strings and the ring table may allocate; running out of memory becomes a status and the
    // context's last error instead of an exception leaving this method.
    try {
        if (std::strcmp(name, "wheel_game_play") == 0) {
            const int32_t index = FindElementIndex(value);
            if (index < 0) {
                BuiltinReport(this, call, u"unrecognize element %S", value);
                return QS_FAIL;
            }
            m_nBoardElement = index;
            m_board.solved = 0;
            // The quads are sized from the element's bounds, so a mesh built for another element
            // no longer fits.
            m_bMeshBuilt = false;
            return QS_HANDLED;
        }
        if (std::strcmp(name, "wheel_game_type") == 0) {
            // Any other value leaves the game type as it was.
            if (std::strcmp(value, "click") == 0)
                m_board.gameType = WHEELS_GAME_CLICK;
            else if (std::strcmp(value, "rotate") == 0)
                m_board.gameType = WHEELS_GAME_ROTATE;
            return QS_HANDLED;
        }
        if (std::strcmp(name, "wheel_register_ring") == 0)
            return RegisterRing(call, value);
        if (std::strcmp(name, "wheel_link_rings") == 0)
            return LinkRings(call, value);
    } catch (const std::bad_alloc&) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_HANDLED;
}

// Adds a ring and fills it from the words, left to right. Each word takes effect at once, so
// "divisions_count=" must stand before "divisions_end=".
QSTATUS CObjectsLevelWheels::RegisterRing(ScriptCallRecord* call, const char* words)
{
    m_bMeshBuilt = false;
    SWheelRing& ring = m_board.AddRing();
    ListWords list(words);
    while (const char* word = list.Next()) {
        const char* v;
        if ((v = ValueOf(word, "name="))) {
            ring.name = v;
        } else if ((v = ValueOf(word, "percent_external="))) {
            // Despite the word's name this is a fraction from 0 to 1: "0.75" is three quarters,
            // while "75" is clamped to 1.
            ring.outer = Clamp01(std::strtod(v, nullptr));
        } else if ((v = ValueOf(word, "percent_internal="))) {
            ring.inner = Clamp01(std::strtod(v, nullptr));
        } else if ((v = ValueOf(word, "sign="))) {
            if (m_board.gameType == WHEELS_GAME_NONE) {
                BuiltinReport(this, call, u"invalid parameter 'sign=', you must call 'wheel_game_type' prior %S",
                              word);
                return QS_FAIL;
            }
            const long sign = std::strtol(v, nullptr, 10);
            // Outside the click game, or beyond -1 to 1, the value is ignored and the ring keeps
            // the sign it had.
            if (m_board.gameType == WHEELS_GAME_CLICK && sign >= -1 && sign <= 1)
                ring.sign = (float)sign;
        } else if ((v = ValueOf(word, "divisions_count="))) {
            const long long divisions = std::strtoll(v, nullptr, 10);
            // Text that isn't a number parses as 0 and is refused here; the upper bound keeps the
            // cast to int32_t exact.
            if (divisions <= 0 || divisions > 0x7FFFFFFF) {
                BuiltinReport(this, call, u"invalid division count number, must be > 0 %S", word);
                return QS_FAIL;
            }
            ring.divisions = (int32_t)divisions;
            ring.division = 0;
            // Keeps the end division a valid index: an end of 5 with 4 divisions becomes 3.
            if (ring.endDivision >= ring.divisions)
                ring.endDivision = ring.divisions - 1;
        } else if ((v = ValueOf(word, "divisions_end="))) {
            if (ring.divisions <= 0) {
                BuiltinReport(this, call,
                              u"invalid parameter 'divisions_end=', you must call 'divisions_count' prior %S", word);
                return QS_FAIL;
            }
            const double end = std::strtod(v, nullptr);
            // Clamped before rounding because converting a double too large for int64_t is
            // undefined. With 8 divisions, "2.5" gives 2, "9" gives 7 and "-3" gives 0.
            const int64_t rounded = std::isfinite(end) ? RoundHalfDown(std::fmax(-1e12, std::fmin(end, 1e12))) : 0;
            ring.endDivision = (int32_t)(rounded < 0 ? 0 : (rounded >= ring.divisions ? ring.divisions - 1 : rounded));
        } else if ((v = ValueOf(word, "texture="))) {
            ring.texture = QUtf8ToUtf16(v);
        } else if ((v = ValueOf(word, "playable="))) {
            // Text that isn't a number also reads as 0, and so locks the ring.
            ring.locked = std::strtod(v, nullptr) == 0.0 ? 1 : 0;
        } else if ((v = ValueOf(word, "angle_invert_ratio="))) {
            const double ratio = std::strtod(v, nullptr);
            // Tested after narrowing to float, so a ratio too large for a float falls back to 1,
            // as zero does.
            ring.angleRatio = ratio == 0.0 || !std::isfinite((float)ratio) ? 1.0f : (float)ratio;
        }
    }
    return QS_HANDLED;
}

// Makes one link at most: the first "ring_name_dst=" ends the call and later words aren't read. If
// the source is given more than once, the last one before the destination counts, and a source
// alone links nothing.
QSTATUS CObjectsLevelWheels::LinkRings(ScriptCallRecord* call, const char* words)
{
    ListWords list(words);
    std::string source;
    bool hasSource = false;
    while (const char* word = list.Next()) {
        const char* v;
        if ((v = ValueOf(word, "ring_name_src="))) {
            source = v;
            hasSource = true;
        } else if ((v = ValueOf(word, "ring_name_dst="))) {
            if (!hasSource) {
                BuiltinReport(this, call, u"invalid link, you must specify 'ring_name_src' prior 'ring_name_dst'",
                              nullptr);
                return QS_FAIL;
            }
            const int32_t a = m_board.FindRing(source.c_str()), b = m_board.FindRing(v);
            if (a < 0 || b < 0) {
                BuiltinReport2(this, call, "invalid link \"%s\" -> \"%s\"", source.c_str(), v);
                return QS_FAIL;
            }
            m_board.Link(a, b);
            return QS_HANDLED;
        }
    }
    return QS_HANDLED;
}
