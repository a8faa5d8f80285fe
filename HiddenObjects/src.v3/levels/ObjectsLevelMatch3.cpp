/*
 * Places a match-three board in a level: it feeds the board with script parameters, frame time and
 * pointer positions, and carries out what the board asks for in return. The parameters fill the
 * board's state, PrepareRun checks them and builds the mesh of the kinds, and the "reset" command
 * then makes a new board. The board does not call the level; it gathers events, and
 * TakeBoardEvents turns them into script calls, popups, hint stars and the end of the level. That
 * is why Update and most pointer methods end by taking the events.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/levels/LevelParams.h"
#include "HiddenObjects/src.v3/motion/MotionEffects.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr uint32_t KINDS_CREATE_FLAGS = 0x28010;
constexpr uint32_t KINDS_RENDER_FLAGS = 0x28C29;
// Parameter names without this prefix are not for this level, and SetObjectParameters lets them
// pass.
constexpr const char* PREFIX = "match3_";
// The common popup text that tells the player a new board comes.
constexpr int32_t RESHUFFLE_TEXT = 192;
constexpr uint32_t RESPONSE_CALL_TAG = 0x1FFFFFFF;

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

// A decimal parameter, 0 when the text holds none.
int64_t Decimal(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

// A positive decimal or 1.
int32_t PositiveOrOne(const char* text)
{
    const int64_t value = Decimal(text);
    // Large values are capped at the top of int32_t before the cast, so they can't turn negative.
    // "0", "-5" and "abc" all give 1.
    return value > 0 ? (int32_t)(value > 0x7FFFFFFF ? 0x7FFFFFFF : value) : 1;
}

// Two board or atlas sides from "%dx%d": each kept as a byte, below 2 (or no number) becoming 2.
void ParseSides(const char* text, uint8_t* first, uint8_t* second)
{
    int32_t size[2];
    ParseSizeXY(size, text);
    // ParseSizeXY leaves -1 for a number it did not find; with both missing, both sides become 2.
    // "6x1" gives 6 and 2, as a side of 1 is raised.
    const bool parsed = size[0] != -1 || size[1] != -1;
    const uint8_t a = parsed ? (uint8_t)size[0] : 2, b = parsed ? (uint8_t)size[1] : 2;
    *first = a < 2 ? 2 : a;
    *second = b < 2 ? 2 : b;
}

}  // namespace

// Lets the board draw its random numbers from the context's generator, so it shares one sequence
// with other users of that generator.
uint32_t CWorldMatch3Random::Next()
{
    return RandomNext(m_pContext);
}

void CWorldMatch3Random::Reseed()
{
    RandomSeed(m_pContext, 0);
}

CObjectsLevelMatch3::CObjectsLevelMatch3(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_MATCH3, objectIndex, constructValue),
      m_random(context),
      m_nBoardElement(-1),
      m_nMonitorObject(-1),
      m_nPopupObject(-1),
      m_pHintParticle(nullptr),
      m_pKinds(nullptr),
      m_bMeshBuilt(false),
      m_bRunnable(false)
{
    // The board keeps using m_random after this call, so the generator has to be a member that
    // lives as long as the board.
    m_board.SetRandom(&m_random);
}

CObjectsLevelMatch3::~CObjectsLevelMatch3()
{
    DeleteMesh(m_pContext, m_pKinds);
}

QSTATUS CObjectsLevelMatch3::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    // The mesh object is created once and kept over repeated loads. Without an engine there is
    // none, and loading fails.
    if (!m_pKinds && !(m_pKinds = engine ? engine->CreateObject(KINDS_CREATE_FLAGS, KINDS_RENDER_FLAGS) : nullptr))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsLevelMatch3::Release()
{
    // The hint goes first, while the motion effects can still be asked to remove it; the mesh, the
    // callback and the cells follow before the base class releases its own part.
    RemoveHint();
    DeleteMesh(m_pContext, m_pKinds);
    m_bMeshBuilt = false;
    m_sResponseCallback.clear();
    m_board.FreeCells();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelMatch3::ReleaseModel(bool force)
{
    if (m_pKinds)
        m_pKinds->Release();
    // The mesh object stays but its content is gone, so the flag is cleared to have it built
    // again.
    m_bMeshBuilt = false;
    return CObjectsLevelBase::ReleaseModel(force);
}

QSTATUS CObjectsLevelMatch3::PrepareStart()
{
    // Puts back everything the script is about to set. The indices of -1 let PrepareRun see which
    // of the board, monitor and popup were never named.
    RemoveHint();
    m_board.ResetGame();
    m_nBoardElement = m_nMonitorObject = m_nPopupObject = -1;
    m_bRunnable = false;
    m_bMeshBuilt = false;
    return QS_OK;
}

QSTATUS CObjectsLevelMatch3::PrepareRun()
{
    // Cleared first, so that each early return leaves the level marked as not runnable, which
    // "reset" looks at later.
    m_bRunnable = false;
    if (!IsValidElement(m_nBoardElement) || m_nMonitorObject < 0 || m_nPopupObject < 0)
        return QS_FAIL;
    const SMatch3State& s = m_board.State();
    // StartRefusal gets the number of pictures in the atlas, 12 for 4 columns by 3 rows, and
    // returns a reason or null. The mesh is built only for a board that may start.
    if (m_board.StartRefusal((uint32_t)s.m_nAtlasColumns * s.m_nAtlasRows) || QFailed(BuildKindsMesh()))
        return QS_FAIL;
    m_bRunnable = true;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Frame

QSTATUS CObjectsLevelMatch3::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // The events are taken straight after the step, so matches and wins of this frame are answered
    // in the same frame.
    m_board.Step(m_pContext->m_dFrameStep);
    TakeBoardEvents();
    return status;
}

void CObjectsLevelMatch3::RemoveHint()
{
    IMotionEffects* motion = GetObjectHosts(m_pContext).motion;
    // The pointer is forgotten even when no motion effects exist to remove the particle, so a
    // stale one is never used again.
    if (m_pHintParticle && motion)
        motion->RemoveParticle(m_pHintParticle);
    m_pHintParticle = nullptr;
}

// Puts a star over the centre of a cell, taking the old star away first so that at most one shows.
// A cell outside the board, or a missing board element, leaves no star at all.
void CObjectsLevelMatch3::ShowHint(int32_t cell)
{
    RemoveHint();
    IMotionEffects* motion = GetObjectHosts(m_pContext).motion;
    if (!motion || !IsValidElement(m_nBoardElement) || cell < 0 ||
        (uint32_t)cell >= m_board.CellCount())
        return;
    const SMatch3State& s = m_board.State();
    C3DVector p;
    GetElementPosition(&p, m_nBoardElement);
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    C3DVector point;
    // The element's position is the middle of the board, so half the board is taken off and the
    // cell's centre added. On 8 columns of width 50, cell 19 is column 3, row 2, and its x offset
    // is -200 + 3.5 * 50 = -25.
    WorldMath(m_pContext)->TransformCoord(&point, p.x - s.m_nColumns * w / 2.0f + ((float)(cell % s.m_nColumns) + 0.5f) * w,
                                          p.y - s.m_nRows * h / 2.0f + ((float)(cell / s.m_nColumns) + 0.5f) * h, p.z,
                                          GetElementViewMatrix(m_nBoardElement));
    m_pHintParticle = motion->AddStar(point, 1, 16, 0, 3.0f, 0xFFFFFFFFu, nullptr);
}

void CObjectsLevelMatch3::TakeBoardEvents()
{
    SMatch3Events events;
    // The events are moved into a local record before any is acted on, so the script functions
    // called below don't work on the board's own list.
    m_board.TakeEvents(&events);
    for (uint32_t marked : events.matches)
        if (!m_sResponseCallback.empty()) {
            // One call for each match, with its number of marked cells as an integer argument.
            // This comes before Finish, so the script hears of the winning match first.
            const uintptr_t values[2] = {0, marked};
            CallScriptFunction(m_sResponseCallback.c_str(), RESPONSE_CALL_TAG, false, values,
                               ScriptTypeWord(SCRIPT_ARG_INT | SCRIPT_ARG_INT << 4));
        }
    if (events.won)
        Finish(1);
    if (events.reshuffle && m_nPopupObject >= 0) {
        if (IPopupTexts* popups = GetObjectHosts(m_pContext).popups)
            popups->ShowCommonText(m_nPopupObject, RESHUFFLE_TEXT, true);
    }
    // Removal before showing: when both come in one frame, the new star is the one that stays.
    if (events.hintRemoved)
        RemoveHint();
    if (events.hintCell >= 0)
        ShowHint(events.hintCell);
}

// ---------------------------------------------------------------------------------------------
// Pointer

void CObjectsLevelMatch3::ToBoard(float x, float y, float* bx, float* by)
{
    // The result is relative to the board element, the coordinates that Press, Move, Release and
    // Click of the board expect.
    C3DVector local = {0.0f, 0.0f, 0.0f};
    ScreenToElementOffset(&local, x, y, 0.0f, m_nBoardElement);
    *bx = local.x;
    *by = local.y;
}

// Gives the screen position of a cell's centre, or 0, 0 when the board element or the cell is not
// valid. The board supplies the centre relative to itself, and the element's position and view
// matrix do the rest.
void CObjectsLevelMatch3::CellCentreOnScreen(int32_t cell, float* x, float* y)
{
    *x = *y = 0.0f;
    if (!IsValidElement(m_nBoardElement) || cell < 0 || (uint32_t)cell >= m_board.CellCount())
        return;
    float bx, by;
    m_board.CentreOf(cell, &bx, &by);
    C3DVector p;
    GetElementPosition(&p, m_nBoardElement);
    C3DVector screen;
    WorldMath(m_pContext)->TransformCoord(&screen, bx + p.x, by + p.y, p.z, GetElementViewMatrix(m_nBoardElement));
    *x = screen.x;
    *y = screen.y;
}

// Until the board is ready, has its element and knows a positive cell size, pointer events go to
// the base class.
bool CObjectsLevelMatch3::TakesPointer() const
{
    return m_board.IsReady() && IsValidElement(m_nBoardElement) && m_board.State().m_fCellWidth > 0.0f &&
           m_board.State().m_fCellHeight > 0.0f;
}

// A miss or the board element: the board takes the pointer.
bool CObjectsLevelMatch3::PicksBoard(float x, float y)
{
    SPickRecord pick = PICK_NONE;
    return QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || pick.nElement == m_nBoardElement;
}

// Plays the sound the board chose for a release or click. A click uses the board element's own
// sound when it has one and the default otherwise; MATCH3_SOUND_NONE stays silent.
void CObjectsLevelMatch3::PlayFeedback(Match3Sound sound)
{
    if (sound == MATCH3_SOUND_NULL) {
        Pointer()->PlayNullClick();
    } else if (sound == MATCH3_SOUND_CLICK) {
        const SElementInfo* e = GetElement((uint32_t)m_nBoardElement);
        if (e && e->m_nClickSound)
            Pointer()->PlayObjectSound(m_nObjectIndex, e->m_nClickSound);
        else
            Pointer()->PlayDefaultClick();
    }
}

QSTATUS CObjectsLevelMatch3::OnMouseDown(float x, float y, int flag)
{
    // Another element lying over the board is picked instead of it and gets the press through the
    // base class.
    if (!TakesPointer() || !PicksBoard(x, y))
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    float bx, by;
    ToBoard(x, y, &bx, &by);
    return m_board.Press(bx, by);
}

QSTATUS CObjectsLevelMatch3::OnMouseMove(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    // Outside the element's zone the board is not told of the move, so a drag stands still until
    // the pointer returns.
    if (IsOutsideElementZone(m_nBoardElement, x, y))
        return QS_FAIL;
    float bx, by;
    ToBoard(x, y, &bx, &by);
    const QSTATUS status = m_board.Move(bx, by);
    TakeBoardEvents();
    return status;
}

// Unlike a press, a release is not tested against what lies under the pointer: a drag begun on the
// board must be able to end over another element, or the board would still think it is held.
QSTATUS CObjectsLevelMatch3::OnMouseUp(float x, float y, int flag)
{
    if (!TakesPointer())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    float bx, by;
    ToBoard(x, y, &bx, &by);
    Match3Sound sound = MATCH3_SOUND_NONE;
    const QSTATUS status = m_board.Release(bx, by, &sound);
    PlayFeedback(sound);
    TakeBoardEvents();
    return status;
}

QSTATUS CObjectsLevelMatch3::OnClick(float x, float y, int flag)
{
    if (!TakesPointer() || !PicksBoard(x, y))
        return CObjectsLevelBase::OnClick(x, y, flag);
    float bx, by;
    ToBoard(x, y, &bx, &by);
    Match3Sound sound = MATCH3_SOUND_NONE;
    const QSTATUS status = m_board.Click(bx, by, &sound);
    // The sound comes before the events, so the click is heard before a script callback or the end
    // of the level.
    PlayFeedback(sound);
    TakeBoardEvents();
    return status;
}

// ---------------------------------------------------------------------------------------------
// Commands and parameters

QSTATUS CObjectsLevelMatch3::ExecuteCommand(const char* word)
{
    // Words the base class knows end here; the board's own words are tried only when it fails.
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    SMatch3State& s = m_board.State();
    if (std::strcmp(word, "reset") == 0) {
        // Checked again although PrepareRun did so, because the script may have changed parameters
        // since. m_bRunnable covers the rest: a missing board, monitor, popup or mesh.
        const char* refusal = m_board.StartRefusal((uint32_t)s.m_nAtlasColumns * s.m_nAtlasRows);
        if (!m_bRunnable || refusal) {
            ReportScriptError(this, u"reset", 0, 0, 255, u"the board cannot start: %S",
                              refusal ? refusal : "its parameters were refused when the level started");
            return QS_FAIL;
        }
        const QSTATUS status = m_board.NewBoard(false);
        if (status == QS_OUTOFMEMORY)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        // Taken even when the new board failed, so no event waits for the next frame.
        TakeBoardEvents();
        return QFailed(status) ? QS_FAIL : QS_OK;
    }
    if (std::strcmp(word, "pause") == 0 || std::strcmp(word, "resume") == 0) {
        s.m_bPaused = word[0] == 'p' ? 1 : 0;
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CObjectsLevelMatch3::SetObjectExtraRender(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    // Only "event" with "skip" belongs to this level; other pairs are left for others to handle.
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    // The board is marked as over before Finish, as in CheatStep, so its state agrees with the
    // finished level.
    m_board.State().m_bOver = 1;
    Finish(1);
    return QS_HANDLED;
}

QSTATUS CObjectsLevelMatch3::CheatStep(bool next)
{
    SMatch3State& s = m_board.State();
    // While paused the cheat does nothing, yet reports success.
    if (s.m_bPaused)
        return QS_OK;
    if (QFailed(CObjectsLevelBase::CheatStep(next)))
        return QS_FAIL;
    s.m_bPaused = 0;
    s.m_bOver = 1;
    Finish(1);
    return QS_OK;
}

QSTATUS CObjectsLevelMatch3::GetObjectParameters(ScriptCallRecord* call)
{
    if (std::strcmp(Text(call, 0), "match3_score") != 0)
        return QS_FAIL;
    call->SetInt(m_board.State().m_nScore);
    return QS_HANDLED;
}

// Looks up the object named by the script among those of one kind and stores its index. On an
// unknown name the given error text is reported and the field keeps its old value.
QSTATUS CObjectsLevelMatch3::SetObjectReference(ScriptCallRecord* call, int32_t kind, int32_t* field,
                                                const char16_t* error)
{
    CSceneObjects* objects = GetSceneObjects(m_pContext);
    const int32_t index = objects ? objects->FindObjectByKind(Text(call, 1), kind) : -1;
    if (index < 0) {
        BuiltinReport(this, call, error, Text(call, 1));
        return QS_FAIL;
    }
    *field = index;
    return QS_HANDLED;
}

QSTATUS CObjectsLevelMatch3::SetObjectParameters(ScriptCallRecord* call)
{
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    // Foreign names count as handled, and so do unknown names after the prefix, which match no
    // branch and reach the end.
    if (std::strncmp(name, PREFIX, std::strlen(PREFIX)) != 0)
        return QS_HANDLED;
    const char* key = name + std::strlen(PREFIX);
    SMatch3State& s = m_board.State();
    if (std::strcmp(key, "game_play") == 0) {
        const int32_t index = FindElementIndex(value);
        if (index < 0) {
            BuiltinReport(this, call, u"unrecognize element %S", value);
            return QS_FAIL;
        }
        m_nBoardElement = index;
        s.m_bOver = 0;
        m_bMeshBuilt = false;
    } else if (std::strcmp(key, "monitor_name") == 0) {
        return SetObjectReference(call, OBJECT_KIND_MONITOR, &m_nMonitorObject, u"unrecognized monitor object %S");
    } else if (std::strcmp(key, "popup_name") == 0) {
        return SetObjectReference(call, OBJECT_KIND_POPUPS, &m_nPopupObject, u"unrecognized popup object %S");
    } else if (std::strcmp(key, "game_type") == 0) {
        ListWords words(value);
        // The words add up, so "slide" and "switch" can both be allowed. "slide_one" brings the
        // slide flag with it and needs no separate "slide"; unknown words add nothing.
        while (const char* word = words.Next())
            s.m_nGameType |= std::strcmp(word, "slide") == 0       ? MATCH3_PLAY_SLIDE
                             : std::strcmp(word, "slide_one") == 0 ? MATCH3_PLAY_SLIDE | MATCH3_PLAY_ONE_CELL
                             : std::strcmp(word, "switch") == 0    ? MATCH3_PLAY_SWITCH
                                                                   : 0;
    } else if (std::strcmp(key, "row_col") == 0) {
        // This is the size of the picture atlas; the board's own size comes with "grid_row_col".
        // Either one makes the mesh out of date.
        ParseSides(value, &s.m_nAtlasColumns, &s.m_nAtlasRows);
        m_bMeshBuilt = false;
    } else if (std::strcmp(key, "grid_row_col") == 0) {
        uint8_t columns, rows;
        ParseSides(value, &columns, &rows);
        // Another size drops the board: its cells were made for the old one.
        if (columns != s.m_nColumns || rows != s.m_nRows) {
            m_board.FreeCells();
            s.m_nState = MATCH3_READY;
            // These are indices into the dropped cells, so they go back to -1 along with them.
            s.m_nCellA = s.m_nCellB = s.m_nSelected = -1;
        }
        s.m_nColumns = columns;
        s.m_nRows = rows;
        m_bMeshBuilt = false;
    } else if (std::strcmp(key, "elem_used_count") == 0) {
        const int64_t count = Decimal(value);
        // At least one kind is kept: 0, a negative number or a text without digits gives 1.
        s.m_nKindCount = count > 0 ? (uint8_t)count : 1;
    } else if (std::strcmp(key, "elem_used_offset") == 0) {
        const int64_t offset = Decimal(value);
        s.m_nKindOffset = offset > 0 ? (uint8_t)offset : 0;
    } else if (std::strcmp(key, "selected_color") == 0) {
        s.m_nSelectedColor = ParseHexColor(value, 0xFFFFFFFFu);
    } else if (std::strcmp(key, "points_per_match") == 0) {
        s.m_nPointsPerMatch = PositiveOrOne(value);
    } else if (std::strcmp(key, "points_to_win") == 0) {
        s.m_nPointsToWin = PositiveOrOne(value);
    } else if (std::strcmp(key, "points_on_hint") == 0) {
        s.m_nPointsOnHint = PositiveOrOne(value);
    } else if (std::strcmp(key, "help_seconds") == 0) {
        const double seconds = std::strtod(value, nullptr);
        // Seconds become thirtieths of a second, so "5" is stored as 150. Zero, negative,
        // non-finite values and those from a million up give 0.
        s.m_fHintDelay = std::isfinite(seconds) && seconds > 0.0 && seconds < 1e6 ? (float)(seconds * 30.0) : 0.0f;
    } else if (std::strcmp(key, "response_callback") == 0) {
        // An empty value switches the callback off, as TakeBoardEvents calls nothing for an empty
        // name.
        m_sResponseCallback = value;
    }
    return QS_HANDLED;
}
