/*
 * Turns credits files into plain text with line feeds, joins texts in one fixed buffer and moves
 * the scroll position that shows them. Reading replaces what the buffer holds, while appending
 * continues after its terminator, so a buffer must be terminated before text is added to it.
 */
#include "HiddenObjects/src.v3/interface/MenuCredits.h"

#include "QualtroUtils/UtilsStream.h"

namespace {

bool ReadU8(CStream* s, uint8_t* out)
{
    return s->Read(out, 1, 1);
}

// Assembled byte by byte, low byte first, whatever the machine's own order: 34 12 00 00 reads as
// 0x1234.
bool ReadU32(CStream* s, uint32_t* out)
{
    uint8_t b[4];
    if (!s->Read(b, 1, 4))
        return false;
    *out = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return true;
}

}  // namespace

QSTATUS ReadCreditsText(CStream* stream, char16_t* buffer, uint32_t capacity, char16_t barSymbol)
{
    if (!stream || !buffer || !capacity)
        return QS_FAIL;
    buffer[0] = 0;
    uint8_t unitSize = 0, indexWidth = 0;
    uint32_t units = 0, entries = 0;
    if (!ReadU8(stream, &unitSize) || !ReadU32(stream, &units) || !ReadU8(stream, &indexWidth) ||
        !ReadU32(stream, &entries) || unitSize != 2 || indexWidth != 2)
        return QS_FAIL;
    // The count includes the terminator: none at all is no text.
    if (units == 0 || units > capacity)
        return QS_FAIL;
    for (uint32_t i = 0; i < units; i++) {
        uint8_t b[2];
        if (!stream->Read(b, 1, 2)) {
            buffer[0] = 0;
            return QS_FAIL;
        }
        buffer[i] = (char16_t)(b[0] | (b[1] << 8));
    }
    // The last unit is left out because it becomes the terminator. The units A, 0, B, |, C, 0
    // become three lines, A, B and C, when the bar symbol is '|'.
    for (uint32_t i = 0; i + 1 < units; i++)
        if (buffer[i] == 0 || buffer[i] == barSymbol)
            buffer[i] = 10;
    buffer[units - 1] = 0;
    return QS_OK;
}

uint32_t AppendCreditsText(char16_t* buffer, uint32_t capacity, const char16_t* text)
{
    if (!buffer || !capacity || !text)
        return 0;
    uint32_t length = 0;
    while (length + 1 < capacity && buffer[length])
        length++;
    // A credits file's last entry has no line feed after it.
    if (length && buffer[length - 1] != 10 && text[0] && length + 1 < capacity) {
        buffer[length++] = 10;
        buffer[length] = 0;
    }
    uint32_t added = 0;
    while (text[added] && length + added + 1 < capacity) {
        buffer[length + added] = text[added];
        added++;
    }
    buffer[length + added] = 0;
    // The line feed put in between is not counted.
    return added;
}

float StepCreditsScroll(float scroll, double ticks, float frameHeight, float textHeight, float dragOffset)
{
    scroll -= (float)(CREDITS_SCROLL_PER_TICK * ticks);
    // For a frame of 600 and a text of 900 the limit is -1200, and the scroll restarts at 660. The
    // drag is added after this test, so it can carry the result past the limit until a later step.
    if (scroll < -(0.5f * frameHeight + textHeight))
        scroll = CREDITS_WRAP_RATIO * frameHeight;
    return scroll + dragOffset;
}
