/*
 * Holds the value behind a score display, with its limits, callback name and formatted text. A
 * command changes the value only; finding a reached limit, clamping to it and formatting the text
 * are separate calls, so the caller must make them in that order for the text to show the clamped
 * value. Loading replaces the record only after every field has been read and checked.
 */
#include "HiddenObjects/src.v3/interface/MonitorRecord.h"

#include <cmath>
#include <cstring>

#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// A name's place in this list is its type number, so the order must follow the MONITOR_* values.
const char* const MonitorTypeNames[MONITOR_NONE] = {"score",          "score_count",     "score_multiply",
                                                    "score_countdown", "timer_count",     "timer_countdown"};

// Truncated toward zero, held in the int range.
int ScoreInt(float v)
{
    // Only NaN differs from itself. It and the out-of-range values are handled first because
    // converting them to int is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return (int)-2147483647 - 1;
    return (int)v;
}

}  // namespace

uint32_t FindMonitorType(const char* name)
{
    for (uint32_t i = 0; name && i < MONITOR_NONE; i++)
        if (std::strcmp(MonitorTypeNames[i], name) == 0)
            return i;
    return MONITOR_NONE;
}

SMonitorRecord::~SMonitorRecord()
{
    QFREE(pszCallback);
}

bool SMonitorRecord::SetCallback(const char* name)
{
    char* copy = nullptr;
    if (name) {
        const size_t length = std::strlen(name);
        if (!(copy = (char*)QALLOC(length + 1)))
            return false;
        std::memcpy(copy, name, length + 1);
    }
    // Freed after the copy is made, so a failed allocation keeps the old name and the record's own
    // string may be passed in. A null name clears the callback.
    QFREE(pszCallback);
    pszCallback = copy;
    return true;
}

bool SMonitorRecord::ApplyCommand(const char* command, float v)
{
    if (!command)
        return false;
    // An empty text means nothing has been formatted yet, so even an unchanged value must report a
    // change: setting 0 on a fresh record at 0 returns true, and again after formatting, false.
    const bool hasText = szText[0] != 0;
    if (std::strcmp(command, "set_score") == 0) {
        if (v == fValue && hasText)
            return false;
        fValue = v;
        return true;
    }
    if (std::strcmp(command, "add_score") == 0) {
        if (v == 0.0f && hasText)
            return false;
        fValue += v;
        return true;
    }
    return false;
}

MonitorLimit SMonitorRecord::ReachedLimit() const
{
    if (nType > MONITOR_SCORE_COUNTDOWN)
        return MONITOR_LIMIT_NONE;
    // The limits themselves count as reached, and the maximum wins if both tests hold.
    if (fValue >= fMaximum)
        return MONITOR_LIMIT_MAX;
    if (fValue <= fMinimum)
        return MONITOR_LIMIT_MIN;
    return MONITOR_LIMIT_NONE;
}

void SMonitorRecord::ClampToLimit(MonitorLimit limit)
{
    if (limit == MONITOR_LIMIT_MAX)
        fValue = fMaximum;
    else if (limit == MONITOR_LIMIT_MIN)
        fValue = fMinimum;
}

void SMonitorRecord::FormatText()
{
    switch (nType) {
    case MONITOR_SCORE:
        StrFormatW(szText, MONITOR_TEXT_UNITS, u"%d", ScoreInt(fValue));
        break;
    case MONITOR_SCORE_COUNT:
        StrFormatW(szText, MONITOR_TEXT_UNITS, u"%d/%d", ScoreInt(fValue), ScoreInt(fMaximum));
        break;
    case MONITOR_SCORE_MULTIPLY:
        StrFormatW(szText, MONITOR_TEXT_UNITS, u"%d x", ScoreInt(fValue));
        break;
    case MONITOR_SCORE_COUNTDOWN:
        // Shows what remains, subtracted before truncation: a value of 2.5 with a maximum of 10
        // gives "7/10".
        StrFormatW(szText, MONITOR_TEXT_UNITS, u"%d/%d", ScoreInt(fMaximum - fValue), ScoreInt(fMaximum));
        break;
    default:
        break;
    }
}

bool SMonitorRecord::Sync(CChunkSync& s)
{
    float value = fValue, maximum = fMaximum, minimum = fMinimum;
    uint32_t type = nType;
    // When saving, this is the record's own string and must not be freed here; when loading, it
    // starts empty and receives a new one.
    char* callback = s.IsSaving() ? pszCallback : nullptr;
    char16_t text[MONITOR_TEXT_UNITS];
    // Besides supplying the text to save, this keeps the terminator scan on initialised units when
    // a read fails early.
    std::memcpy(text, szText, sizeof(text));
    const bool ok = s.Float(value) && s.Float(maximum) && s.Float(minimum) && s.StringA(callback, false) &&
                    s.U32(type) && s.Check(type <= MONITOR_NONE) && s.Bytes(text, sizeof(text));
    if (s.IsSaving())
        return ok;
    // The text holds its terminator inside its 32 units.
    bool terminated = false;
    for (char16_t c : text)
        terminated = terminated || c == 0;
    if (!ok || !s.Check(terminated && !std::isnan(value) && !std::isnan(maximum) && !std::isnan(minimum))) {
        QFREE(callback);
        return false;
    }
    fValue = value;
    fMaximum = maximum;
    fMinimum = minimum;
    // The record takes ownership of the loaded string, so the old one is released first.
    QFREE(pszCallback);
    pszCallback = callback;
    nType = type;
    std::memcpy(szText, text, sizeof(text));
    return true;
}
