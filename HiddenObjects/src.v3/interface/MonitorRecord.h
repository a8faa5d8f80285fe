// One monitor record: the number a monitor shows for one scene object, its limits, its type and
// the text drawn from them. No drawing and no script: the monitor object calls the limit
// callback and draws the text.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

// Monitor types, in the order of their names.
enum : uint32_t {
    MONITOR_SCORE = 0,
    MONITOR_SCORE_COUNT = 1,
    MONITOR_SCORE_MULTIPLY = 2,
    MONITOR_SCORE_COUNTDOWN = 3,
    MONITOR_TIMER_COUNT = 4,
    MONITOR_TIMER_COUNTDOWN = 5,
    MONITOR_NONE = 6,
};
constexpr uint32_t MONITOR_TEXT_UNITS = 32;

// The type of a name, MONITOR_NONE for a name that is not one.
uint32_t FindMonitorType(const char* name);

// Which limit a score reached.
enum MonitorLimit { MONITOR_LIMIT_NONE = 0, MONITOR_LIMIT_MAX = 1, MONITOR_LIMIT_MIN = 2 };

struct SMonitorRecord {
    SMonitorRecord() = default;
    SMonitorRecord(const SMonitorRecord&) = delete;
    SMonitorRecord& operator=(const SMonitorRecord&) = delete;
    ~SMonitorRecord();

    // Replaces the callback name (NULL: none); false when memory runs out.
    bool SetCallback(const char* name);
    // A score command ("set_score", "add_score") with its value: true when the value changed and
    // the limits and text follow; timer and unknown commands change nothing.
    bool ApplyCommand(const char* command, float v);
    // The limit the value has reached (scores only); the value is not changed.
    MonitorLimit ReachedLimit() const;
    // The value held at the limit reached.
    void ClampToLimit(MonitorLimit limit);
    // The text of the value (scores only; timer types keep theirs).
    void FormatText();
    bool Sync(CChunkSync& s);

    float fValue = 0.0f;
    float fMaximum = 3.4028235e38f;     // largest float
    float fMinimum = 1.17549435e-38f;   // smallest positive normal float
    char* pszCallback = nullptr;
    uint32_t nType = MONITOR_NONE;
    char16_t szText[MONITOR_TEXT_UNITS] = {0};
};
