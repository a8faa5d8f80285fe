/*
 * Runs a puzzle of draggable pieces inside one scene element, the play element. The model member
 * holds the pieces and the rules; the class turns screen points, script words and scene elements
 * into calls on it, and calls Finish when a release solves the puzzle. The script sets the
 * parameters first, then "reset" scatters the pieces. In a frame, Render marks the elements used
 * as pieces before the base pass, which then skips them, and DrawElement places and draws them
 * when the play element's turn comes.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelPuzzle.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// Half of pi: pieces turn in quarter steps, and element rotations are in radians.
constexpr float QUARTER_TURN = 1.5707964f;

// A missing argument reads as an empty string, so callers can compare the result without a null
// check.
const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

}  // namespace

// Gate for the pointer handlers: with no pieces, when finished or paused, or without a valid play
// element, they pass the event to the base level.
bool CObjectsLevelPuzzle::Playing() const
{
    return m_model.PieceCount() && !m_model.m_bFinished && !m_model.m_bPaused && IsValidElement(m_model.m_nPlayElement);
}

// Area the pieces are scattered and dragged in: the visible rectangle if it has a positive width
// and height, else the design size from the origin. Each design side that is missing or not
// positive falls back on its own, to 1024 or 768.
SPuzzleRect CObjectsLevelPuzzle::ScreenRect() const
{
    const SharedInfos* s = Shared();
    if (s && s->m_afVisibleRect[2] > s->m_afVisibleRect[0] && s->m_afVisibleRect[3] > s->m_afVisibleRect[1])
        return {s->m_afVisibleRect[0], s->m_afVisibleRect[1], s->m_afVisibleRect[2], s->m_afVisibleRect[3]};
    const float w = s && s->m_fDesignWidth > 0.0f ? s->m_fDesignWidth : 1024.0f;
    const float h = s && s->m_fDesignHeight > 0.0f ? s->m_fDesignHeight : 768.0f;
    return {0.0f, 0.0f, w, h};
}

// Converts a screen point to the play element's coordinates; z is forced to zero so that dragging
// works in the plane.
C3DVector CObjectsLevelPuzzle::PointerInPlayArea(float x, float y)
{
    C3DVector p;
    ScreenToElementOffset(&p, x, y, 0.0f, m_model.m_nPlayElement);
    return {p.x, p.y, 0.0f};
}

// Takes the screen point back through the inverse of the piece's world-view matrix and tests it
// against the collision mesh. The matrix is the one the element holds at that moment, so the test
// follows where the piece was last placed. Without an element or a collision mesh nothing is hit.
bool CObjectsLevelPuzzle::HitTestPiece(uint32_t piece, float x, float y)
{
    const int32_t element = m_model.Pieces()[piece].nElement;
    SElementInfo* e = IsValidElement(element) ? GetElement((uint32_t)element) : nullptr;
    if (!e || !m_pCollision)
        return false;
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix inverse;
    math->Inverse(&inverse, nullptr, &e->m_mWorldView);
    C3DVector local;
    math->TransformCoord(&local, x, y, 1.0f, &inverse);
    return QSucceeded(PickSubObjectUV(m_pCollision, element, &local, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Life cycle

QSTATUS CObjectsLevelPuzzle::Release()
{
    m_model.ClearPieces();
    m_isPiece.clear();
    m_drawOrder.clear();
    return CObjectsLevelBase::Release();
}

// Drops the pieces, so Playing stays false until new ones are given.
QSTATUS CObjectsLevelPuzzle::PrepareStart()
{
    m_model.ClearPieces();
    return QS_OK;
}

QSTATUS CObjectsLevelPuzzle::PrepareRun()
{
    // The level cannot run until a play element has been named; -1 means none.
    return m_model.m_nPlayElement == -1 ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsLevelPuzzle::CheatStep(bool next)
{
    if (m_model.m_bPaused)
        return QS_OK;
    // Calls the root object's step directly, passing over the level base's own version.
    if (QFailed(CObjectsBase::CheatStep(next)))
        return QS_FAIL;
    m_model.m_bPaused = 0;
    m_model.m_bFinished = 1;
    Finish(1);
    return QS_OK;
}

QSTATUS CObjectsLevelPuzzle::ExecuteCommand(const char* word)
{
    // The base level gets each word first; only words it does not accept are looked at here.
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    if (std::strcmp(word, "reset") == 0) {
        // The finish command may fire again for the new game.
        Reset();
        const uint32_t n = m_model.PieceCount();
        // One shape per piece, in piece order, because Scatter receives a bare array. A piece
        // whose element is not found keeps its zeroed entry, so the later ones stay aligned.
        std::vector<SPuzzlePieceShape> shapes(n);
        for (uint32_t j = 0; j < n; j++) {
            const SElementInfo* e = GetElement((uint32_t)m_model.Pieces()[j].nElement);
            if (!e)
                continue;
            // Half sizes go with the pivot: bounds from 100 to 180 give a half width of 40.
            shapes[j] = {e->m_vPivot, (e->m_rcBounds[2] - e->m_rcBounds[0]) * 0.5f,
                         (e->m_rcBounds[3] - e->m_rcBounds[1]) * 0.5f};
        }
        WorldContext* ctx = m_pContext;
        const QSTATUS status = m_model.Scatter(shapes.data(), ScreenRect(), [ctx]() { return RandomNext(ctx); });
        if (QFailed(status)) {
            ReportScriptError(this, u"_waitForEvent", 0, 0, 255, u"the pieces cannot be scattered %S",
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

QSTATUS CObjectsLevelPuzzle::SetObjectParameters(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectParameters(call);
    // A parameter the base has handled must not reach the model as well.
    if (base == QS_HANDLED)
        return base;
    SLevelParameterHost host;
    // The model knows nothing of the scene: it looks up element names and reports script errors
    // through these two callbacks. They capture the call record, so the host must not outlive this
    // call.
    host.findElement = [this](const char* name) { return FindElementIndex(name); };
    host.report = [this, call](const char16_t* format, const char* argument) {
        ReportScriptError(this, u"setObjectParameters", call->nFile, call->nLine, 255, format, argument);
    };
    const char* key = Text(call, 0);
    const QSTATUS status = m_model.SetParameter(key, Text(call, 1), host);
    if (status == QS_OUTOFMEMORY)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    // Pieces are drawn only during the play element's own draw, so naming that element also
    // unhides it and makes it opaque.
    if (status == QS_HANDLED && std::strcmp(key, "puzzle_game_play") == 0) {
        SElementInfo* play = GetElement((uint32_t)m_model.m_nPlayElement);
        play->m_nFlags &= ~ELEMENT_HIDDEN;
        play->m_fAlpha = 1.0f;
    }
    return status;
}

QSTATUS CObjectsLevelPuzzle::SetObjectExtraRender(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    // Only the pair "event", "skip" is taken here; it ends the puzzle as finished whether or not
    // it is paused.
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    m_model.m_bFinished = 1;
    Finish(1);
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Pointer

QSTATUS CObjectsLevelPuzzle::OnMouseDown(float x, float y, int flag)
{
    if (!Playing())
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    const C3DVector p = PointerInPlayArea(x, y);
    // The model works in play-area coordinates, while the hit test needs the raw screen point, so
    // the callback captures x and y.
    const bool taken = m_model.Press(p, [&](uint32_t piece) { return HitTestPiece(piece, x, y); });
    return taken ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelPuzzle::OnMouseMove(float x, float y, int flag)
{
    if (!Playing())
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    m_model.Move(PointerInPlayArea(x, y), ScreenRect());
    return QS_OK;
}

QSTATUS CObjectsLevelPuzzle::OnMouseUp(float x, float y, int flag)
{
    if (!Playing())
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    // A release with no piece in hand makes no sound and cannot finish the puzzle.
    if (m_model.DraggedPiece() < 0)
        return QS_OK;
    const SElementInfo* play = GetElement((uint32_t)m_model.m_nPlayElement);
    if (play->m_nClickSound)
        Pointer()->PlayObjectSound(m_nObjectIndex, play->m_nClickSound);
    else
        Pointer()->PlayDefaultClick();
    // Release drops the piece and tells whether that solved the puzzle.
    if (m_model.Release().bSolved)
        Finish(1);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CObjectsLevelPuzzle::Render()
{
    // The elements of the pieces are drawn only in the play element's place.
    m_isPiece.assign(m_nElementCount, 0);
    // Marks are rebuilt each frame before the base pass, since UpdateElementTransform and
    // DrawElement look them up by element index.
    const uint32_t n = m_model.PieceCount();
    for (uint32_t j = 0; j < n; j++) {
        const int32_t e = m_model.Pieces()[j].nElement;
        if (IsValidElement(e))
            m_isPiece[(uint32_t)e] = 1;
    }
    CObjectsLevelBase::Render();
}

QSTATUS CObjectsLevelPuzzle::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    // A piece is placed only where the play element draws it; the object's own pass skips it.
    if (!m_bDrawingPieces && index >= 0 && (uint32_t)index < m_isPiece.size() && m_isPiece[(uint32_t)index]) {
        // Success with the pass marked skipped leaves the element out without reporting an error.
        GetElement((uint32_t)index)->m_nDrawPass = DRAWPASS_SKIPPED;
        return QS_OK;
    }
    return QFailed(CObjectsLevelBase::UpdateElementTransform(index, opacity, forceVisible)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsLevelPuzzle::DrawElement(int32_t index)
{
    if (index >= 0 && (uint32_t)index < m_isPiece.size() && m_isPiece[(uint32_t)index])
        return QS_FAIL;
    const uint32_t n = m_model.PieceCount();
    // Once finished, the play element is drawn as an ordinary element, while the pieces stay
    // marked and so remain hidden.
    if (index != m_model.m_nPlayElement || !n || m_model.m_bFinished)
        return CObjectsLevelBase::DrawElement(index);
    const SElementInfo* play = GetElement((uint32_t)index);
    // Pieces fade with the play element: an alpha of 128 gives an opacity of about 0.5.
    const float opacity = play ? (float)play->m_cAlpha / 255.0f : 1.0f;
    m_drawOrder.resize(n);
    m_model.DrawOrder(m_drawOrder.data());
    // Lifts the skip in UpdateElementTransform while the pieces are placed; left set, it would let
    // the object's own pass place them too.
    m_bDrawingPieces = true;
    for (uint32_t k = 0; k < n; k++) {
        const SPuzzlePiece& piece = m_model.Pieces()[m_drawOrder[k]];
        SElementInfo* e = IsValidElement(piece.nElement) ? GetElement((uint32_t)piece.nElement) : nullptr;
        if (!e || !e->m_pPositions || !e->m_nPositionCount || !e->m_pRotations || !e->m_nRotationCount)
            continue;
        // The pose goes into the element's first rotation and position entries, which the
        // transform update then reads. A cRotation of 3 gives about 4.71 radians.
        e->m_pRotations[0].fValue = (float)piece.cRotation * QUARTER_TURN;
        // The pivot is taken off so that vCurrent is where the pivot lands: a current x of 300
        // with a pivot x of 40 stores 260.
        e->m_pPositions[0].x = piece.vCurrent.x - e->m_vPivot.x;
        e->m_pPositions[0].y = piece.vCurrent.y - e->m_vPivot.y;
        e->m_pPositions[0].z = piece.vCurrent.z - e->m_vPivot.z;
        UpdateElementTransform(piece.nElement, opacity, true);
        // The base version is named outright, because this class's own DrawElement refuses pieces.
        CObjectsLevelBase::DrawElement(piece.nElement);
    }
    m_bDrawingPieces = false;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Profile

QSTATUS CObjectsLevelPuzzle::SaveExtraToProfile(CChunkDocument*, CChunk* chunk)
{
    CChunkSync s(chunk, true);
    // The same Sync routine writes and reads the record, so both directions keep one field order;
    // the element count is passed as the limit for element indices.
    return m_model.Sync(s, m_nElementCount) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelPuzzle::LoadFromProfile(CChunk* chunk)
{
    m_model.ClearPieces();
    // The base reads its part of the chunk first; only running out of memory keeps its own status,
    // other failures become QS_FAIL.
    const QSTATUS base = CObjectsLevelBase::LoadFromProfile(chunk);
    if (QFailed(base))
        return base == QS_OUTOFMEMORY ? base : QS_FAIL;
    CChunkSync s(chunk, false);
    if (m_model.Sync(s, m_nElementCount))
        return QS_OK;
    // Nothing of a damaged record stays: the level waits for its script's next reset.
    m_model.ClearPieces();
    // With no play element, PrepareRun fails and Playing is false until the script names one
    // again.
    m_model.m_nPlayElement = -1;
    m_model.m_bPaused = m_model.m_bFinished = 0;
    return s.Status(&m_pContext->m_nLastError);
}
