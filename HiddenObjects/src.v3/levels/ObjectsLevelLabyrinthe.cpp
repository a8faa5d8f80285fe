/*
 * Connects a maze model to the level around it: script parameters, commands, keys, pointer and
 * saved profile go in, and sounds, drawn items and the end of the level come out. Parameters go
 * through a table of handlers that fill m_model, and the "reset" command then lays out the maze
 * from the size of the board item, so the parameters must come first. Keys, arrow items and swipes
 * meet in PlayMove, which asks the model for the move, and Update advances the model each frame.
 * The pieces and arrows are drawn when the board item is drawn, not in the ordinary element pass.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelLabyrinthe.h"

#include <cmath>
#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// The item slots a parameter names besides the pieces.
enum { ITEM_BOARD = -1, ITEM_RESET_ARROW = -2 };

// Brightness of an arrow item whose direction is refused.
constexpr float ARROW_REFUSED_BRIGHTNESS = 0.5f;
// A swipe shorter than this (times the square root of 2) is no move.
constexpr float SWIPE_MIN = 2.0f;

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

IFlashlightControl* FlashlightOf(WorldContext* context)
{
    return GetObjectHosts(context).flashlight;
}

// Keys in the order they are tested, with their direction.
const struct {
    int key;
    int32_t direction;
} ArrowKeys[] = {{KEY_UP, LABY_UP}, {KEY_DOWN, LABY_DOWN}, {KEY_LEFT, LABY_LEFT}, {KEY_RIGHT, LABY_RIGHT}};

}  // namespace

// One script parameter: its full name, the member that handles it, and a value passed to that
// member so that several names can share one handler.
struct CObjectsLevelLabyrinthe::SParameterRow {
    const char* szKey;
    QSTATUS (CObjectsLevelLabyrinthe::*pfnHandler)(ScriptCallRecord* call, int32_t argument);
    int32_t nArgument;
};

// Searched from the top by exact name in SetObjectParameters. A new parameter needs just a row
// here; handlers that have no use for the argument get 0.
const CObjectsLevelLabyrinthe::SParameterRow CObjectsLevelLabyrinthe::ParameterTable[] = {
    {"labyrinthe_item_name", &CObjectsLevelLabyrinthe::SetBoardItem, ITEM_BOARD},
    {"labyrinthe_register_arrow_up", &CObjectsLevelLabyrinthe::SetBoardItem, LABY_UP},
    {"labyrinthe_register_arrow_down", &CObjectsLevelLabyrinthe::SetBoardItem, LABY_DOWN},
    {"labyrinthe_register_arrow_left", &CObjectsLevelLabyrinthe::SetBoardItem, LABY_LEFT},
    {"labyrinthe_register_arrow_right", &CObjectsLevelLabyrinthe::SetBoardItem, LABY_RIGHT},
    {"labyrinthe_register_arrow_reset", &CObjectsLevelLabyrinthe::SetBoardItem, ITEM_RESET_ARROW},
    {"labyrinthe_add_col_row", &CObjectsLevelLabyrinthe::SetSize, 0},
    {"labyrinthe_register_token", &CObjectsLevelLabyrinthe::RegisterPiece, PIECE_TOKEN},
    {"labyrinthe_register_goal", &CObjectsLevelLabyrinthe::RegisterPiece, PIECE_GOAL},
    {"labyrinthe_register_wall", &CObjectsLevelLabyrinthe::RegisterPiece, PIECE_WALL},
    {"labyrinthe_register_sliding_block", &CObjectsLevelLabyrinthe::RegisterPiece, PIECE_BLOCK},
    {"labyrinthe_register_switch_and_gate", &CObjectsLevelLabyrinthe::RegisterPiece, PIECE_SWITCH},
    {"labyrinthe_add_row", &CObjectsLevelLabyrinthe::AddRow, 0},
    {"labyrinthe_enable_gestures", &CObjectsLevelLabyrinthe::SetGestures, 0},
};

CObjectsLevelLabyrinthe::CObjectsLevelLabyrinthe(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_LABYRINTHE, objectIndex, constructValue), m_model(this)
{
}

// ---------------------------------------------------------------------------------------------
// Life cycle

QSTATUS CObjectsLevelLabyrinthe::Release()
{
    m_model.Clear();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelLabyrinthe::PrepareStart()
{
    // Drops the pieces and item choices of an earlier start, as the script's parameters are about
    // to fill the model again.
    m_model.Clear();
    return QS_OK;
}

QSTATUS CObjectsLevelLabyrinthe::PrepareRun()
{
    // The board, the reset arrow and an arrow for each direction must all have been named by the
    // script. The size, rows and pieces are not checked here; PrepareMaze deals with the maze when
    // "reset" comes.
    if (m_model.m_nBoard == -1 || m_model.m_nResetArrow == -1)
        return QS_FAIL;
    for (const SLabyrintheDirectionRecord& d : m_model.m_aDirections)
        if (d.nArrowItem == -1)
            return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsLevelLabyrinthe::CheatStep(bool next)
{
    // A paused maze ignores the cheat but still answers QS_OK, so the caller sees no failure.
    if (m_model.m_bPaused)
        return QS_OK;
    if (QFailed(CObjectsBase::CheatStep(next)))
        return QS_FAIL;
    m_model.m_bPaused = 0;
    // The model is put into its skipped state before Finish reports the end, the same order as for
    // the "skip" event.
    m_model.Skip();
    Finish(1);
    return QS_OK;
}

QSTATUS CObjectsLevelLabyrinthe::ReloadElementInfos()
{
    const QSTATUS status = CObjectsBase::ReloadElementInfos();
    // The model refers to elements by index, so it is emptied once the element list has been read
    // again, even when that reading failed. The script has to register its items anew.
    m_model.Clear();
    return status;
}

QSTATUS CObjectsLevelLabyrinthe::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // Keys count only when the maze is running, unsolved, has a token and nothing is sliding. A
    // key released during a slide is not kept for later.
    if (!m_model.m_bPaused && !m_model.m_bSolved && m_model.m_pToken && !m_model.m_nMoving)
        for (const auto& k : ArrowKeys)
            if (m_pContext->m_abKeyReleased[k.key]) {
                PlayMove(k.direction);
                // One move a frame: when two keys are released together, the earlier one in
                // ArrowKeys wins, so up beats left.
                break;
            }
    // Runs after the keys, so a move asked in this frame already advances in it. A true answer
    // ends the level.
    if (m_model.Step((float)m_pContext->m_dFrameStep))
        Finish(1);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Profile

QSTATUS CObjectsLevelLabyrinthe::LoadFromProfile(CChunk* chunk)
{
    // Cleared before anything is read, so a failure in the base class leaves an empty model and
    // not a mix of old and loaded pieces.
    m_model.Clear();
    if (QFailed(CObjectsBase::LoadFromProfile(chunk)))
        return QS_FAIL;
    // The flag gives the direction: false reads from the chunk, true in SaveExtraToProfile writes
    // to it. What Load reads has to stay in step with what Sync writes.
    CChunkSync s(chunk, false);
    const QSTATUS status = m_model.Load(s);
    if (status == QS_OUTOFMEMORY)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    // Callers see three results only; a status other than success or out of memory becomes
    // QS_FAIL.
    return status == QS_OK ? QS_OK : (status == QS_OUTOFMEMORY ? QS_OUTOFMEMORY : QS_FAIL);
}

QSTATUS CObjectsLevelLabyrinthe::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)))
        return QS_FAIL;
    CChunkSync s(chunk, true);
    return m_model.Sync(s) ? QS_OK : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Commands, parameters and events

QSTATUS CObjectsLevelLabyrinthe::ExecuteCommand(const char* word)
{
    // The base class gets each word first, but its answer is not used: the result depends on the
    // words tested below.
    CObjectsLevelBase::ExecuteCommand(word);
    if (std::strcmp(word, "reset") == 0) {
        CObjectsBase::Reset();
        // The maze takes its dimensions from the board item's bounds (right less left, bottom less
        // top), so no maze can be laid out before "labyrinthe_item_name" has named a board.
        const SElementInfo* board = m_model.m_nBoard != -1 ? GetElement((uint32_t)m_model.m_nBoard) : nullptr;
        const float width = board ? board->m_rcBounds[2] - board->m_rcBounds[0] : 0.0f;
        const float height = board ? board->m_rcBounds[3] - board->m_rcBounds[1] : 0.0f;
        SLabyrintheError error;
        QSTATUS status = board ? m_model.PrepareMaze(width, height, &error) : QS_FAIL;
        if (!board)
            error.szFormat = u"the maze has no board item (\"labyrinthe_item_name\")";
        if (status == QS_OUTOFMEMORY)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        // Not every failure carries a text; without a format there is nothing to print and the
        // status alone tells of it.
        if (QFailed(status) && error.szFormat)
            ReportScriptError(this, u"_waitForEvent", -1, -1, 255, error.szFormat, error.sArgument.c_str());
        return QSucceeded(status) ? QS_OK : QS_FAIL;
    }
    if (std::strcmp(word, "pause") == 0 || std::strcmp(word, "resume") == 0) {
        // Both words reach this line, and their first letters tell them apart: 'p' pauses, 'r'
        // resumes.
        m_model.m_bPaused = word[0] == 'p';
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CObjectsLevelLabyrinthe::SetObjectParameters(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectParameters(call);
    // Only QS_HANDLED stops here. Another answer of the base class, even a failure, lets the table
    // try the name.
    if (base == QS_HANDLED)
        return base;
    const char* key = Text(call, 0);
    for (const SParameterRow& row : ParameterTable)
        if (std::strcmp(row.szKey, key) == 0)
            return (this->*row.pfnHandler)(call, row.nArgument);
    // A name found in neither place still counts as handled, so an unknown parameter does not stop
    // the script.
    return QS_HANDLED;
}

// Turns a model status into a script answer. Success becomes QS_HANDLED, lack of memory is also
// noted in the context's last error, and other failures are reported with the script's file and
// line when the model supplied a text.
QSTATUS CObjectsLevelLabyrinthe::Answer(ScriptCallRecord* call, QSTATUS status, const SLabyrintheError& error)
{
    if (QSucceeded(status))
        return QS_HANDLED;
    if (status == QS_OUTOFMEMORY) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (error.szFormat)
        ReportScriptError(this, u"setObjectParameters", call->nFile, call->nLine, 255, error.szFormat,
                          error.sArgument.c_str());
    return QS_FAIL;
}

void CObjectsLevelLabyrinthe::MarkDrawnByLevel(int32_t item)
{
    // Items that are not valid elements are passed over, so callers may hand in the unused second
    // item of a piece.
    if (SElementInfo* e = IsValidElement(item) ? GetElement((uint32_t)item) : nullptr)
        e->m_bSkipMesh = 1;
}

// Finds the element named by the script and stores its index as the board, the reset arrow or the
// arrow of a direction. An unknown name is reported and leaves the model unchanged.
QSTATUS CObjectsLevelLabyrinthe::SetBoardItem(ScriptCallRecord* call, int32_t which)
{
    const int32_t item = FindElementIndex(Text(call, 1));
    SLabyrintheError error;
    if (item == -1) {
        error.szFormat = u"unrecognize element %S";
        error.sArgument = Text(call, 1);
        return Answer(call, QS_FAIL, error);
    }
    // The board returns before MarkDrawnByLevel: it must stay in the ordinary pass, because
    // drawing it is what makes DrawElement draw the pieces and arrows.
    if (which == ITEM_BOARD) {
        m_model.m_nBoard = item;
        return QS_HANDLED;
    }
    // ITEM_RESET_ARROW is negative and so can't be mistaken for a direction; what is left is a
    // direction and indexes m_aDirections directly.
    if (which == ITEM_RESET_ARROW)
        m_model.m_nResetArrow = item;
    else
        m_model.m_aDirections[which].nArrowItem = item;
    MarkDrawnByLevel(item);
    return QS_HANDLED;
}

QSTATUS CObjectsLevelLabyrinthe::SetSize(ScriptCallRecord* call, int32_t)
{
    // The error is filled by the model during the call and read by Answer afterwards, so it has to
    // outlive both.
    SLabyrintheError error;
    return Answer(call, m_model.SetSize(Text(call, 1), &error), error);
}

QSTATUS CObjectsLevelLabyrinthe::AddRow(ScriptCallRecord* call, int32_t)
{
    SLabyrintheError error;
    return Answer(call, m_model.AddRow(Text(call, 1), &error), error);
}

QSTATUS CObjectsLevelLabyrinthe::RegisterPiece(ScriptCallRecord* call, int32_t type)
{
    SLabyrintheError error;
    // Remembering the old count lets the loop below find the new pieces however many the call
    // appended.
    const size_t before = m_model.m_pieces.size();
    const QSTATUS status = type == PIECE_SWITCH ? m_model.RegisterSwitchAndGate(Text(call, 1), &error)
                                                : m_model.RegisterPiece(type, Text(call, 1), &error);
    // Runs only on success, and marks both items of each new piece. Without the mark the ordinary
    // pass would draw them a second time, apart from DrawPieces.
    for (size_t i = before; QSucceeded(status) && i < m_model.m_pieces.size(); i++)
        for (int which = 0; which < 2; which++)
            MarkDrawnByLevel(m_model.m_pieces[i]->GetItem(which));
    return Answer(call, status, error);
}

QSTATUS CObjectsLevelLabyrinthe::SetGestures(ScriptCallRecord* call, int32_t)
{
    const char* value = Text(call, 1);
    // The second letter decides: 'n' in "on", 'f' in "off". Other values keep the present setting
    // and are still accepted.
    if (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)
        m_model.m_bGestures = value[1] == 'n';
    return QS_HANDLED;
}

QSTATUS CObjectsLevelLabyrinthe::SetObjectExtraRender(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    if (std::strcmp(name, "event") == 0) {
        if (std::strcmp(value, "skip") != 0)
            return QS_NOTHANDLED;
        // The script's way to end the maze: the model skips to its end and the level finishes as
        // if it had been solved.
        m_model.Skip();
        Finish(1);
        return QS_HANDLED;
    }
    if (std::strcmp(name, "flashlight") != 0)
        return QS_NOTHANDLED;
    if (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)
        m_model.m_bFlashlight = value[1] == 'n';
    // Reset after "on", "off" and unknown values alike, so no light from the earlier setting stays
    // behind.
    if (IFlashlightControl* light = FlashlightOf(m_pContext))
        light->ResetFlashlight();
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// What the model asks of the object

int32_t CObjectsLevelLabyrinthe::FindItem(const char* name)
{
    return FindElementIndex(name);
}

uint32_t CObjectsLevelLabyrinthe::GetItemCount()
{
    return m_nElementCount;
}

bool CObjectsLevelLabyrinthe::GetItemSize(int32_t item, float* width, float* height)
{
    // The sizes are written only when the item exists; on false the caller's variables keep what
    // they held.
    const SElementInfo* e = IsValidElement(item) ? GetElement((uint32_t)item) : nullptr;
    if (!e)
        return false;
    *width = e->m_fWidth;
    *height = e->m_fHeight;
    return true;
}

// Shows on the arrow item whether the model accepts its direction: a refused arrow is flagged
// ELEMENT_CONSUMED and drawn at half brightness. Clicks are judged by the direction's own
// bEnabled, so the two have to change together.
void CObjectsLevelLabyrinthe::SetArrowEnabled(int32_t item, bool enabled)
{
    SElementInfo* e = IsValidElement(item) ? GetElement((uint32_t)item) : nullptr;
    if (!e)
        return;
    if (enabled)
        e->m_nFlags &= ~ELEMENT_CONSUMED;
    else
        e->m_nFlags |= ELEMENT_CONSUMED;
    e->m_fElementBrightness = enabled ? 1.0f : ARROW_REFUSED_BRIGHTNESS;
}

QSTATUS CObjectsLevelLabyrinthe::CallPieceFunction(const char* name, uint8_t character)
{
    // The character travels as a string of one letter with its closing zero. The buffer is local,
    // so the pointer in values is good only until this method returns.
    const char text[2] = {(char)character, 0};
    const uintptr_t values[2] = {0, (uintptr_t)text};
    return QFailed(CallScriptFunction(name, 0x0FFFFFFF, false, values, 0x20000041)) ? QS_FAIL : QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

QSTATUS CObjectsLevelLabyrinthe::DrawElement(int32_t index)
{
    if (QFailed(CObjectsBase::DrawElement(index)))
        return QS_FAIL;
    // This method runs for each element drawn, but the rest of the maze hangs on the board alone,
    // so it is drawn once and lies over the board.
    if (index != m_model.m_nBoard)
        return QS_OK;
    const SElementInfo* board = GetElement((uint32_t)index);
    const float alpha = (float)board->m_cAlpha / 255.0f;
    DrawPieces(board);
    // DrawPieces has to come first: it writes the token's matrix, from which the light's place is
    // read below. Without a token or with the flashlight off there is no light.
    IFlashlightControl* light = m_model.m_bFlashlight && m_model.m_pToken ? FlashlightOf(m_pContext) : nullptr;
    const int32_t tokenItem = m_model.m_pToken ? m_model.m_pToken->GetItem(0) : -1;
    if (light && IsValidElement(tokenItem)) {
        const SElementInfo* token = GetElement((uint32_t)tokenItem);
        light->PressFlashlight(token->m_mWorld.m[12], token->m_mWorld.m[13], 255);
        light->UpdateFlashlight();
        light->RenderFlashlight();
    }
    // The four direction arrows and the reset arrow, drawn last so that they lie over the pieces
    // and the light. They take the board's alpha and fade with it; slots still at -1 are passed
    // over.
    int32_t arrows[LABY_DIRECTIONS + 1];
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        arrows[d] = m_model.m_aDirections[d].nArrowItem;
    arrows[LABY_DIRECTIONS] = m_model.m_nResetArrow;
    for (int32_t item : arrows)
        if (IsValidElement(item) && QSucceeded(CObjectsBase::UpdateElementTransform(item, alpha, true)))
            CObjectsBase::DrawElement(item);
    return QS_OK;
}

// Each item of a piece over its cells: the board's matrix, moved to the piece's place less its
// slide, scaled over its cells.
void CObjectsLevelLabyrinthe::DrawPieces(const SElementInfo* board)
{
    C3DMath* math = m_pContext->m_p3DMath;
    if (!math)
        return;
    for (const auto& p : m_model.m_pieces) {
        // Pieces without items have nothing to show, and a piece without cells or anchor has no
        // place on the board. The check also guards the cast and the index below.
        if (!p->IsItemPiece() || p->m_cells.empty() || p->m_nAnchor < 0)
            continue;
        auto* piece = static_cast<CLabyrintheItemElement*>(p.get());
        const SLabyrintheCell& anchor = piece->m_cells[(size_t)piece->m_nAnchor];
        // The slide is a distance in cells still to go and shrinks to 0 at the anchor. With the
        // anchor in column 3, a slide of 0.25 and cells 40 wide, the piece stands at 2.75 * 40 =
        // 110.
        piece->m_fPositionX = ((float)anchor.nColumn - piece->m_fSlideX) * m_model.m_fCellWidth;
        piece->m_fPositionY = ((float)anchor.nRow - piece->m_fSlideY) * m_model.m_fCellHeight;
        // Changes from the board's left edge to its middle, where its matrix has its origin, and
        // from the piece's edge to its middle: 110 on a board of half width 200 with a piece of
        // half width 20 gives -70.
        const float x = piece->m_fPositionX - m_model.m_fHalfBoardWidth + piece->m_fHalfWidth;
        const float y = piece->m_fPositionY - m_model.m_fHalfBoardHeight + piece->m_fHalfHeight;
        const struct {
            int32_t item;
            float opacity;
        } items[2] = {{piece->m_nFirstItem, piece->m_fFirstOpacity}, {piece->m_nSecondItem, piece->m_fSecondOpacity}};
        for (const auto& it : items) {
            // An item at opacity 0 is left out altogether, so the hidden one of a piece's two
            // items costs no drawing.
            SElementInfo* e = IsValidElement(it.item) && it.opacity != 0.0f ? GetElement((uint32_t)it.item) : nullptr;
            if (!e)
                continue;
            // Opacity from 0 to 1 becomes a byte, cut and not rounded: 0.5 gives 127. The board's
            // own alpha is not mixed in.
            e->m_cAlpha = (uint8_t)(it.opacity * 255.0f);
            // Both matrices start from the board's and get the same steps, so they keep agreeing.
            // The move comes before the scale, which leaves x and y in board units.
            for (C3DMatrix* m : {&e->m_mWorld, &e->m_mWorldView}) {
                *m = m == &e->m_mWorld ? board->m_mWorld : board->m_mWorldView;
                math->Translate(m, x, y, 0.0f);
                math->Scale(m, piece->m_fScaleX, piece->m_fScaleY, 1.0f);
            }
            CObjectsBase::DrawElement(it.item);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Input

int32_t CObjectsLevelLabyrinthe::ArrowDirection(int32_t item) const
{
    // An item of -1 matches nothing. Without that test a missed pick would match a direction whose
    // arrow has not been set yet.
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        if (item != -1 && m_model.m_aDirections[d].nArrowItem == item)
            return d;
    return -1;
}

void CObjectsLevelLabyrinthe::PlayMove(int32_t direction)
{
    CPointerServices* pointer = Pointer();
    // The move is asked before the pointer is looked at, so without pointer services it still
    // happens, only silently.
    const bool moved = QSucceeded(m_model.RequestMove(direction));
    if (!pointer)
        return;
    if (moved)
        pointer->PlayDefaultClick();
    else
        pointer->PlayNullClick();
}

// Judges a press while the maze is active. A press during a slide gets the null sound and QS_FAIL,
// a failed pick returns its own status, and an arrow that can be used returns QS_FAIL where other
// places return QS_OK. The move itself waits for OnClick or OnMouseUp.
QSTATUS CObjectsLevelLabyrinthe::OnMouseDown(float x, float y, int flag)
{
    if (!m_model.IsActive())
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    if (m_model.m_nMoving) {
        if (CPointerServices* pointer = Pointer())
            pointer->PlayNullClick();
        return QS_FAIL;
    }
    SPickRecord pick = PICK_NONE;
    const QSTATUS status = PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr);
    if (QFailed(status))
        return status;
    const int32_t d = ArrowDirection(pick.nElement);
    if (d != -1 && m_model.m_aDirections[d].bEnabled)
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsLevelLabyrinthe::OnMouseMove(float x, float y, int flag)
{
    return m_model.IsActive() ? QS_OK : CObjectsLevelBase::OnMouseMove(x, y, flag);
}

QSTATUS CObjectsLevelLabyrinthe::OnMouseUp(float x, float y, int flag)
{
    if (!m_model.IsActive())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    if (!m_model.m_bGestures)
        return QS_FAIL;
    // Press less release, so the signs are turned round: a positive dx means the pointer went
    // left, a positive dy that it went up.
    const float dx = m_pContext->m_fPressX - x, dy = m_pContext->m_fPressY - y;
    const float root2 = std::sqrt(2.0f);
    // Each axis is tested alone, and one is enough. A shift of 1 gives 1.41 and is too short, a
    // shift of 2 gives 2.83 and passes. The negated form also turns away values that are not
    // numbers.
    if (!(std::fabs(dx) * root2 > SWIPE_MIN) && !(std::fabs(dy) * root2 > SWIPE_MIN)) {
        if (CPointerServices* pointer = Pointer())
            pointer->PlayNullClick();
        return QS_OK;
    }
    // The longer axis decides and a tie goes to the vertical. Pressed at (100, 100) and released
    // at (60, 110), dx is 40 and dy is -10, so the move is LABY_LEFT.
    const int32_t direction = std::fabs(dy) >= std::fabs(dx) ? (dy > 0.0f ? LABY_UP : LABY_DOWN)
                                                              : (dx > 0.0f ? LABY_LEFT : LABY_RIGHT);
    PlayMove(direction);
    return QS_OK;
}

QSTATUS CObjectsLevelLabyrinthe::OnClick(float x, float y, int flag)
{
    if (!m_model.IsActive())
        return CObjectsLevelBase::OnClick(x, y, flag);
    CPointerServices* pointer = Pointer();
    // Tested before the pick, so a click during a slide can't start a second move.
    if (m_model.m_nMoving) {
        if (pointer)
            pointer->PlayNullClick();
        return QS_FAIL;
    }
    SPickRecord pick = PICK_NONE;
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    const int32_t d = ArrowDirection(pick.nElement);
    // Clicks beside the arrows, or on a refused one, go on to the base class like clicks on
    // ordinary elements.
    if (d == -1 || !m_model.m_aDirections[d].bEnabled)
        return CObjectsLevelBase::OnClick(x, y, flag);
    PlayMove(d);
    return QS_OK;
}
