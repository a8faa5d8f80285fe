// Pointer rules of the pipe mini-game on the board's cells: presses, drags and releases of the
// timed game, and clicks of both game types.
#include <cmath>

#include "HiddenObjects/src.v3/levels/TubingModel.h"

QSTATUS CTubingModel::PointerDown(float x, float y)
{
    if (!m_bRunning || m_nGameType != TUBING_TYPE_TIMED)
        return QS_FAIL;
    // The old gesture is wiped before the hit test, so a press outside the board leaves nothing of
    // it behind.
    m_nPressedCell = m_nDraggedCell = -1;
    for (int i = 0; i < 3; i++)
        m_vDragOffset[i] = m_vReturnOffset[i] = 0.0f;
    m_fLargestDrag = 0.0f;
    m_nRememberedSelection = -1;
    m_fLastX = x;
    m_fLastY = y;
    const int32_t cell = CellAtPoint(x, y);
    if (cell < 0)
        return QS_FAIL;
    // The pressed cell is recorded even when it can't be moved; Click later compares its own cell
    // with it.
    m_nPressedCell = cell;
    if (!IsMovable(cell))
        return QS_FAIL;
    m_nDraggedCell = cell;
    // PointerMove overwrites m_nSelection with the hovered target, so the selected cell is kept
    // aside for PointerUp to restore if the gesture turns out to be a click.
    if (m_nSelection >= 0)
        m_nRememberedSelection = m_nSelection;
    return QS_OK;
}

QSTATUS CTubingModel::PointerMove(float x, float y)
{
    // A value that is not finite would stay in the summed drag offset for the rest of the gesture,
    // so it is refused here.
    if (!m_bRunning || m_nGameType != TUBING_TYPE_TIMED || !std::isfinite(x) || !std::isfinite(y))
        return QS_FAIL;
    m_vDragOffset[0] += x - m_fLastX;
    m_vDragOffset[1] += y - m_fLastY;
    m_fLastX = x;
    m_fLastY = y;
    m_nSelection = -1;
    const int32_t cell = CellAtPoint(x, y);
    if (cell >= 0 && cell != m_nDraggedCell && IsMovable(cell))
        m_nSelection = cell;
    const float length = std::sqrt(m_vDragOffset[0] * m_vDragOffset[0] + m_vDragOffset[1] * m_vDragOffset[1] +
                                   m_vDragOffset[2] * m_vDragOffset[2]);
    // The greatest distance is kept, not the current one: a drag out to 30 and back to 5 still
    // counts as 30 at the release.
    if (length > m_fLargestDrag)
        m_fLargestDrag = length;
    return QS_OK;
}

QSTATUS CTubingModel::PointerUp(float x, float y, int32_t* sound, bool* click)
{
    *sound = TUBING_SOUND_NONE;
    *click = false;
    if (!m_bRunning || m_nGameType != TUBING_TYPE_TIMED)
        return QS_FAIL;
    // A drag must exceed an eighth of the cell's diagonal: for cells of 64 by 48 that is the
    // length of (8, 6), which is 10. A shorter one counts as a click even if it ends on a
    // neighbouring cell, where Click then refuses it.
    const float threshold =
        std::sqrt((m_fCellWidth / 8) * (m_fCellWidth / 8) + (m_fCellHeight / 8) * (m_fCellHeight / 8));
    const int32_t cell = CellAtPoint(x, y);
    bool failedDrop = false, moved = false;
    if (cell >= 0 && m_fLargestDrag > threshold && m_nDraggedCell >= 0 && cell != m_nDraggedCell) {
        if (m_nSelection >= 0) {
            StartMove(MOVE_DROP, m_nDraggedCell, m_nSelection, 0.0f, 0.0f, 0.0f);
        } else {
            // No movable tile was under the last move, so the dragged one glides back from its
            // current offset.
            StartMove(MOVE_RETURN, m_nDraggedCell, -1, m_vDragOffset[0], m_vDragOffset[1], m_vDragOffset[2]);
            failedDrop = true;
        }
        moved = true;
    } else if (cell >= 0) {
        if (m_nRememberedSelection >= 0)
            m_nSelection = m_nRememberedSelection;
        *click = true;
        return QS_OK;  // the level clicks, then ends the release
    } else if (m_nDraggedCell >= 0) {
        StartMove(MOVE_RETURN, m_nDraggedCell, -1, m_vDragOffset[0], m_vDragOffset[1], m_vDragOffset[2]);
        failedDrop = moved = true;
    }
    // The selection held the drop target; left in place, it would act as the first cell of an
    // exchange at the next click.
    if (moved)
        m_nSelection = -1;
    EndPointerUp(failedDrop, sound);
    return QS_OK;
}

// The sound depends on m_nDraggedCell and must be chosen before that is cleared. A successful
// Click has already cleared it, so the ending then answers TUBING_SOUND_NONE. The selection is
// left alone, since a click may just have set it.
void CTubingModel::EndPointerUp(bool failedDrop, int32_t* sound)
{
    *sound = m_nDraggedCell < 0 ? TUBING_SOUND_NONE : failedDrop ? TUBING_SOUND_NULL_CLICK : TUBING_SOUND_CLICK;
    m_nPressedCell = m_nDraggedCell = -1;
    m_nRememberedSelection = -1;
    m_vDragOffset[0] = m_vDragOffset[1] = m_vDragOffset[2] = 0.0f;
    m_fLargestDrag = 0.0f;
    m_fLastX = m_fLastY = 0.0f;
}

QSTATUS CTubingModel::Click(float x, float y, int32_t* sound)
{
    *sound = TUBING_SOUND_NONE;
    if (!m_bRunning)
        return QS_FAIL;
    const int32_t cell = CellAtPoint(x, y);
    if (cell < 0)
        return QS_NOTHANDLED;
    if (!IsMovable(cell))
        return QS_FAIL;
    if (m_nGameType == TUBING_TYPE_NORMAL) {
        QuarterTurn(cell);
    } else {
        // In the timed type, press and release must fall on the same cell. Clicking cell 3 selects
        // it, clicking 3 again deselects it, and clicking 7 instead exchanges 3 with 7 and empties
        // the selection.
        if (cell != m_nPressedCell)
            return QS_FAIL;
        if (cell == m_nSelection) {
            m_nSelection = -1;
        } else if (m_nSelection < 0) {
            m_nSelection = cell;
        } else {
            StartMove(MOVE_EXCHANGE, m_nSelection, cell, 0.0f, 0.0f, 0.0f);
            m_nSelection = -1;
        }
        *sound = TUBING_SOUND_CLICK;
    }
    m_nPressedCell = m_nDraggedCell = -1;
    m_nRememberedSelection = -1;
    for (int i = 0; i < 3; i++)
        m_vDragOffset[i] = m_vReturnOffset[i] = 0.0f;
    m_fLastX = m_fLastY = 0.0f;
    return QS_OK;
}
