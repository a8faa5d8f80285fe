/*
 * Lays out string-table entries and counted numbers through the base block's Build. Both string
 * builders end in BuildOne, which lays out a temporary copy of the text and frees it. In the
 * counter, SetValue lays out the final number and starts a count, Update advances the count and
 * raises a flag when the number to show changes, and Rebuild lays that number out and lowers the
 * flag. Update has no layout arguments, so the owner must poll NeedsRebuild after it and call
 * Rebuild.
 */
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"

#include <cmath>

#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsString.h"

// A null name gives -1, which the counter takes as a linear count.
int32_t FindEaseIndex(const char* name)
{
    return name ? FindEaseCurveIndex(name) : -1;
}

// ---------------------------------------------------------------------------------------------
// Strings by id

CExtraDimTextString::CExtraDimTextString(WorldContext* context)
    : CExtraDimTextBase(context), m_nStringId(-1), m_bCommons(0)
{
}

QSTATUS CExtraDimTextString::Clear()
{
    m_nStringId = -1;
    m_bCommons = 0;
    return QFailed(CExtraDimTextBase::Clear()) ? QS_FAIL : QS_OK;
}

// Common strings occupy the end of the same table: with 100 strings of which 10 are common, common
// id 3 is string 93. An id out of range or without text gives a visible placeholder instead of a
// failure. The caller frees the copy.
char16_t* CExtraDimTextString::CopyString(int32_t id, bool commons) const
{
    CStringsManager* strings = GetObjectServices(m_pContext)->GetStrings();
    CStringsRaw* table = strings ? strings->GetStrings() : nullptr;
    const uint32_t count = table ? table->GetCount() : 0;
    const char16_t* text = nullptr;
    if (commons) {
        const uint32_t commonCount = strings ? strings->GetCommonCount() : 0;
        // The last test keeps the subtraction below from wrapping, and fails when there is no
        // table because count is then 0.
        if (id >= 0 && (uint32_t)id < commonCount && commonCount <= count)
            text = table->GetString(count - commonCount + (uint32_t)id);
        if (!text)
            text = u"MISSING COMMONS STRING !!!";
    } else {
        if (id >= 0 && (uint32_t)id < count)
            text = table->GetString((uint32_t)id);
        if (!text)
            text = u"MISSING STRING !!!";
    }
    return StrDuplicateW(text);
}

QSTATUS CExtraDimTextString::BuildOne(int32_t id, bool commons, int32_t alignment, uint32_t flags, int32_t value,
                                      int32_t mode, CVessaFont* font, float scaleX, float scaleY, const STextRect& rect,
                                      CObjectsBase* object, int32_t element, C3DVector* outSize)
{
    // Build changes the text it is given, so it gets a copy and the table's string stays intact.
    char16_t* text = CopyString(id, commons);
    if (!text) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    const QSTATUS result =
        Build(text, alignment, flags, value, mode, font, scaleX, scaleY, rect, object, element, outSize);
    QFREE(text);
    return result;
}

QSTATUS CExtraDimTextString::BuildFromId(int32_t id, bool commons, int32_t alignment, uint32_t flags, int32_t value,
                                         int32_t mode, CVessaFont* font, float scaleX, float scaleY,
                                         const STextRect& rect, CObjectsBase* object, int32_t element,
                                         C3DVector* outSize)
{
    m_nStringId = id;
    m_bCommons = commons ? 1 : 0;
    return BuildOne(id, commons, alignment, flags, value, mode, font, scaleX, scaleY, rect, object, element, outSize);
}

QSTATUS CExtraDimTextString::BuildFromRecords(const STextRecord* records, uint32_t count, int32_t mode,
                                              CVessaFont* font, float scaleX, float scaleY, const STextRect& rect,
                                              CObjectsBase* object, int32_t element, C3DVector* outSize)
{
    if (!records || !count)
        return QS_FAIL;
    // A block keeps a single id and table flag, so several records are represented, and saved, by
    // the first.
    m_nStringId = records[0].nStringId;
    m_bCommons = records[0].bCommons;
    const float height = rect.bottom - rect.top;
    float before = 0.0f;
    // Shares are stacked from the top: in a rectangle from 0 to 200, shares 0.25 and 0.75 give
    // bands 0 to 50 and 50 to 200. Their sum is not scaled to 1.
    for (uint32_t k = 0; k < count; k++) {
        const STextRecord& r = records[k];
        const STextRect part = {rect.left, rect.top + height * before, rect.right,
                                rect.top + height * (before + r.fShare)};
        before += r.fShare;
        const QSTATUS status = BuildOne(r.nStringId, r.bCommons != 0, r.nAlignment, r.bFlags, r.nValue, mode, font,
                                        scaleX, scaleY, part, object, element, outSize);
        if (QFailed(status))
            return status;
    }
    return QS_OK;
}

bool CExtraDimTextString::SyncState(CChunkSync& sync)
{
    // The order here is the saved order for both reading and writing; a failure skips the fields
    // after it.
    return CExtraDimTextBase::SyncState(sync) && sync.I32(m_nStringId) && sync.U8(m_bCommons);
}

// ---------------------------------------------------------------------------------------------
// Counter

CExtraDimTextCounter::CExtraDimTextCounter(WorldContext* context)
    : CExtraDimTextBase(context), m_nTarget(-1), m_nEase(-1), m_bRebuild(0), m_nDelta(0), m_nShown(-1),
      m_fTotalFrames(0.0f), m_fRemainingFrames(0.0f)
{
}

QSTATUS CExtraDimTextCounter::Clear()
{
    CExtraDimTextBase::Clear();
    m_nTarget = -1;
    m_nEase = -1;
    m_nDelta = 0;
    m_nShown = -1;
    m_fTotalFrames = m_fRemainingFrames = 0.0f;
    m_bRebuild = 0;
    return QS_OK;
}

QSTATUS CExtraDimTextCounter::BuildNumber(int32_t number, int32_t alignment, uint32_t flags, int32_t entryValue,
                                          int32_t mode, CVessaFont* font, float scaleX, float scaleY,
                                          const STextRect& rect, CObjectsBase* object, int32_t element,
                                          C3DVector* outSize)
{
    char16_t text[32];
    StrFormatW(text, 32, u"%d", number);
    if (font && font->GetType() == FONT_TYPE_CHARSET)
        if (CStringsManager* strings = GetObjectServices(m_pContext)->GetStrings())
            strings->TextToSymbols(text);
    return Build(text, alignment, flags, entryValue, mode, font, scaleX, scaleY, rect, object, element, outSize);
}

QSTATUS CExtraDimTextCounter::SetValue(int32_t value, float seconds, int32_t ease, int32_t alignment, uint32_t flags,
                                       int32_t entryValue, int32_t mode, CVessaFont* font, float scaleX, float scaleY,
                                       const STextRect& rect, CObjectsBase* object, int32_t element,
                                       C3DVector* outSize)
{
    // The base's Clear is named explicitly because the counter's own would reset m_nTarget, which
    // is still needed as the start of the count.
    CExtraDimTextBase::Clear();
    const QSTATUS built =
        BuildNumber(value, alignment, flags, entryValue, mode, font, scaleX, scaleY, rect, object, element, outSize);
    // At 30 frames per second, 2 seconds give 60 frames and 0.02 give 0.6, which becomes 0. The
    // negated test below also turns NaN into 0.
    float frames = seconds * 30.0f;
    // A count shorter than one frame is shown at once.
    if (!(frames >= 1.0f))
        frames = 0.0f;
    // This reads the old target, so it must precede the assignment below. The unsigned subtraction
    // avoids signed overflow between distant values.
    m_nDelta = frames > 0.0f ? (int32_t)((uint32_t)value - (uint32_t)m_nTarget) : 0;
    m_nTarget = value;
    m_nShown = -1;
    m_nEase = ease;
    m_bRebuild = 0;
    m_fTotalFrames = m_fRemainingFrames = frames;
    return QFailed(built) ? QS_FAIL : QS_OK;
}

QSTATUS CExtraDimTextCounter::Update()
{
    if (!(m_fRemainingFrames > 0.0f))
        return QS_OK;
    m_fRemainingFrames -= (float)m_pContext->m_dFrameStep;
    if (m_fRemainingFrames >= 0.0f) {
        // An unknown ease counts linearly.
        EaseCurveProc curve = GetEaseCurve(m_nEase);
        // The curve receives the fraction of time left, falling from 1 towards 0, so e is the part
        // of the difference still to go.
        float e = (curve ? curve : EaseLinear)(m_fRemainingFrames / m_fTotalFrames);
        e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
        // Going from 10 to 110 the difference is 100, so e = 0.5 shows 110 - 50 = 60; going back
        // it is -100, and 10 + 50 is 60 again.
        const int32_t shown = m_nTarget - (int32_t)std::trunc(e * (float)m_nDelta);
        if (shown != m_nShown) {
            m_nShown = shown;
            m_bRebuild = 1;
        }
    } else {
        m_fRemainingFrames = 0.0f;
        m_nShown = m_nTarget;
        m_bRebuild = 1;
    }
    return QS_OK;
}

QSTATUS CExtraDimTextCounter::Rebuild(int32_t alignment, uint32_t flags, int32_t entryValue, int32_t mode,
                                      CVessaFont* font, float scaleX, float scaleY, const STextRect& rect,
                                      CObjectsBase* object, int32_t element, C3DVector* outSize)
{
    m_bRebuild = 0;
    CExtraDimTextBase::Clear();
    const QSTATUS built =
        BuildNumber(m_nShown, alignment, flags, entryValue, mode, font, scaleX, scaleY, rect, object, element, outSize);
    return QFailed(built) ? QS_FAIL : QS_OK;
}

bool CExtraDimTextCounter::SyncState(CChunkSync& sync)
{
    // The frames, difference and shown number are not stored, so a count in progress is not
    // carried over.
    return CExtraDimTextBase::SyncState(sync) && sync.I32(m_nTarget) && sync.I32(m_nEase);
}
