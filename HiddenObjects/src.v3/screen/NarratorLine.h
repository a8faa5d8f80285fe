// The narrator line: a text that fades in, stays for its hold time and fades out, never waited
// on. Rules and saved state only; the popup manager wraps the text and draws it.
#pragma once

#include <cstdint>
#include <string>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

// Profile chunk of the narrator line, a child of the popups' chunk.
constexpr int32_t NARRATOR_PROFILE_CHUNK = 70002;

class CNarratorLine {
public:
    CNarratorLine() = default;

    // Fade speed (level per tick) and hold time (seconds); values of 0, below 0 or not a number
    // keep the defaults (0.075 a tick, 5 seconds).
    void SetTiming(float fadePerTick, float holdSeconds);
    // A new line, already wrapped: it holds again for its full time and fades in from the level
    // shown, so a line that replaces a shown one does not flash.
    void Show(const std::u16string& wrapped, int32_t stringIndex);
    // The same line wrapped anew (after a display change): level and hold go on.
    void Rewrap(const std::u16string& wrapped)
    {
        if (m_bShown)
            m_text = wrapped;
    }
    // No line: level 0, nothing held.
    void Clear();
    // One frame of step ticks.
    void Update(float step);
    // The line's record; a record read back with values out of their ranges fails.
    bool Sync(CChunkSync& sync);

    bool IsShown() const { return m_bShown; }
    const std::u16string& GetText() const { return m_text; }
    int32_t GetStringIndex() const { return m_nStringIndex; }
    float GetLevel() const { return m_fLevel; }
    bool IsFadingIn() const { return m_bFadingIn != 0; }
    float GetRemainingHold() const { return m_fRemaining; }
    float GetHoldTicks() const { return m_fHold; }

protected:
    uint8_t m_bFadingIn = 1;
    float m_fLevel = 0.0f;
    float m_fSpeed = 0.075f;
    float m_fHold = 150.0f;       // ticks
    float m_fRemaining = 0.0f;    // ticks
    bool m_bShown = false;
    std::u16string m_text;
    int32_t m_nStringIndex = -1;  // -1 for a common text
};
