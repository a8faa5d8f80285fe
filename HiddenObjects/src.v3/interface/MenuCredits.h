// The credits of the menu: the credits files (the string tables' container), the one text they
// are assembled into, and the scroll of that text inside the popup.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CStream;

// Units of the assembled credits text, terminator included.
constexpr uint32_t CREDITS_TEXT_UNITS = 4096;
// The scroll runs at two screen units per tick (60 per second).
constexpr float CREDITS_SCROLL_PER_TICK = 2.0f;
// Where the text first comes into view and where it comes back from, in frame heights.
constexpr float CREDITS_START_RATIO = 0.6f;
constexpr float CREDITS_WRAP_RATIO = 1.1f;

// Reads a credits file (unit size 2, N units of at most capacity with the terminator, index width
// 2, entry count, the units) into buffer: entry separators (0) and the '|' symbol become line
// feeds; the text always ends within N units. QS_FAIL for a short or malformed file, N = 0 or N
// above capacity (buffer then unchanged but for its first unit).
QSTATUS ReadCreditsText(CStream* stream, char16_t* buffer, uint32_t capacity, char16_t barSymbol);

// Appends text to the terminated buffer, cut to its capacity; the units appended. Text that
// follows other text starts on a line of its own.
uint32_t AppendCreditsText(char16_t* buffer, uint32_t capacity, const char16_t* text);

// The scroll after ticks of game time: up by the automatic speed, then by the drag's share;
// once the text is half a frame above the top it starts again from below.
float StepCreditsScroll(float scroll, double ticks, float frameHeight, float textHeight, float dragOffset);
