/*
 * Moves a scale or position offset along a named curve. CEaseItem counts the remaining time from 1
 * to 0 and turns it into a value; the derived items multiply their change by that value in
 * ApplyOffset. Update only marks the item finished, leaving the last offset in place, while Stop
 * clears the offset, sets the target slot and fires the command. Curves are saved by name and
 * looked up again in the table on loading.
 */
#include "HiddenObjects/src.v3/motion/EaseItems.h"

#include <cmath>

#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

const char* const kNone = "none";

const char* RowName(int row)
{
    // Row 0 has no entry in the curve table, so row n is entry n - 1. The row is not checked here;
    // callers pass 0 to EASE_ROW_COUNT - 1.
    return row == 0 ? kNone : EaseCurveTable[row - 1].m_szName;
}

}  // namespace

int GetEaseIndexByName(const char* name)
{
    if (!name)
        return -1;
    for (int row = 0; row < EASE_ROW_COUNT; row++)
        if (StrCompareA(RowName(row), name) == 0)
            return row;
    return -1;
}

EaseCurveProc GetEaseCurveByName(const char* name)
{
    int row = GetEaseIndexByName(name);
    // Row 0 and -1 both end as NULL; a caller that must tell "none" from an unknown name uses
    // GetEaseIndexByName.
    return row > 0 ? EaseCurveTable[row - 1].m_pfnCurve : nullptr;
}

const char* GetEaseNameByName(const char* name)
{
    int row = GetEaseIndexByName(name);
    // The result points into the table, not at the argument, so it stays valid after the caller's
    // string is freed.
    return row >= 0 ? RowName(row) : nullptr;
}

const char* GetEaseRowName(int row)
{
    return row >= 0 && row < EASE_ROW_COUNT ? RowName(row) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CEaseItem

CEaseItem::CEaseItem(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                     const CommandHandle* command)
    : CTweenItem(context, EASE_KIND, object, item, command),
      m_nTargetSlot(targetSlot),
      m_fRemaining(1.0f),
      m_fValue(0.0f),
      m_fSpeed(SpeedOfDuration(seconds)),
      m_pfnCurve(nullptr),
      m_szCurveName(nullptr)
{
    // Row 0 or a row out of range leaves the curve NULL, and the first Update then finishes the
    // item without writing an offset.
    if (row > 0 && row < EASE_ROW_COUNT) {
        m_pfnCurve = EaseCurveTable[row - 1].m_pfnCurve;
        m_szCurveName = RowName(row);
    }
}

QSTATUS CEaseItem::Update()
{
    if (m_bFinished)
        return QS_FAIL;
    SItemFields fields;
    if (!m_pfnCurve || !Target(&fields)) {
        m_bFinished = 1;
        return QS_OK;
    }
    m_fRemaining -= FrameProgress(m_fSpeed);
    // Written as a negated test so that NaN also ends the item. A remaining time of exactly 0 does
    // not finish yet; the next Update that takes time off does.
    if (!(m_fRemaining >= 0.0f)) {
        m_fRemaining = 0.0f;
        m_bFinished = 1;
    }
    // The curve is read from its end backwards and flipped: if it gives 0.2 for the remaining
    // time, the value is 0.8.
    m_fValue = 1.0f - m_pfnCurve(m_fRemaining);
    ApplyOffset(fields);
    return QS_OK;
}

QSTATUS CEaseItem::Stop()
{
    SItemFields fields;
    // Without a target nothing is written, but the command below still fires, so whatever waits
    // for it goes on.
    if (Target(&fields))
        WriteEnd(fields);
    FireCommand();
    return QS_OK;
}

bool CEaseItem::SyncTiming(CChunkSync& sync)
{
    // The check runs only when the value was read or written. The range test also rejects NaN.
    sync.Float(m_fRemaining) && sync.Check(m_fRemaining >= 0.0f && m_fRemaining <= 1.0f);
    sync.Float(m_fValue) && sync.Check(std::isfinite(m_fValue));
    // A speed of 0 or less would never bring the remaining time down to its end.
    return sync.Float(m_fSpeed) && sync.Check(m_fSpeed > 0.0f && std::isfinite(m_fSpeed));
}

bool CEaseItem::SyncCurve(CChunkSync& sync)
{
    char* name = const_cast<char*>(m_szCurveName ? m_szCurveName : "");
    // When saving, name still points at the table's text or the empty literal, so this return must
    // come before QFREE.
    if (!sync.StringA(name, false) || sync.IsSaving())
        return sync.Ok();
    // The restored item keeps the table's copy of the name; the record lacks the target slot.
    m_pfnCurve = GetEaseCurveByName(name);
    // The lookup has to happen before name is freed, and the member must not keep the loaded
    // string.
    m_szCurveName = m_pfnCurve ? GetEaseNameByName(name) : nullptr;
    m_nTargetSlot = 0;
    QFREE(name);
    // "none" has no curve, so a record with that name is refused just like an unknown one.
    return sync.Check(m_pfnCurve != nullptr);
}

// ---------------------------------------------------------------------------------------------
// CScalingItemEase

CScalingItemEase::CScalingItemEase(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object,
                                   int32_t item, const CommandHandle* command, float delta)
    : CEaseItem(context, targetSlot, row, seconds, object, item, command), m_fDelta(delta)
{
}

void CScalingItemEase::ApplyOffset(SItemFields& fields)
{
    // The change is scaled from the start each time, not added up: a delta of 0.4 at value 0.5
    // writes 0.2.
    if (fields.pScaleOffset)
        *fields.pScaleOffset = m_fDelta * m_fValue;
}

void CScalingItemEase::WriteEnd(SItemFields& fields)
{
    // The offset returns to 0 together with the switch to the target slot, so the change is not
    // left on top of the new slot.
    if (fields.pScaleOffset)
        *fields.pScaleOffset = 0.0f;
    if (fields.pScaleHandle)
        *fields.pScaleHandle = 0;
    if (fields.pScaleSlot)
        *fields.pScaleSlot = m_nTargetSlot;
}

bool CScalingItemEase::Sync(CChunkSync& sync)
{
    // This order is the record's layout for both saving and loading; moving a call makes existing
    // records unreadable.
    SyncTarget(sync, false);
    SyncTiming(sync);
    sync.Float(m_fDelta) && sync.Check(std::isfinite(m_fDelta));
    SyncCommand(sync);
    return SyncCurve(sync);
}

// ---------------------------------------------------------------------------------------------
// CPositionEase

CPositionEase::CPositionEase(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object,
                             int32_t item, const CommandHandle* command, C3DVector delta)
    : CEaseItem(context, targetSlot, row, seconds, object, item, command), m_delta(delta)
{
}

void CPositionEase::ApplyOffset(SItemFields& fields)
{
    if (fields.pPositionOffset)
        *fields.pPositionOffset = {m_delta.x * m_fValue, m_delta.y * m_fValue, m_delta.z * m_fValue};
}

void CPositionEase::WriteEnd(SItemFields& fields)
{
    if (fields.pPositionOffset)
        *fields.pPositionOffset = {0.0f, 0.0f, 0.0f};
    if (fields.pPositionHandle)
        *fields.pPositionHandle = 0;
    if (fields.pPositionSlot)
        *fields.pPositionSlot = m_nTargetSlot;
}

bool CPositionEase::Sync(CChunkSync& sync)
{
    SyncTarget(sync, true);
    SyncTiming(sync);
    // All three parts are read before the check, which refuses infinities and NaN that would
    // otherwise reach the position offset.
    sync.Float(m_delta.x) && sync.Float(m_delta.y) && sync.Float(m_delta.z) &&
        sync.Check(std::isfinite(m_delta.x) && std::isfinite(m_delta.y) && std::isfinite(m_delta.z));
    SyncCommand(sync);
    return SyncCurve(sync);
}
