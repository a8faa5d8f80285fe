// The credits files of the menu: any bytes are read into the 4096-unit text without writing past
// it, and what was read ends within it; then the same text is cut when appended to a full one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HiddenObjects/src.v3/interface/MenuCredits.h"
#include "QualtroUtils/UtilsStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    CStreamStatic stream(STREAM_MEMORY | STREAM_READ, bytes.empty() ? nullptr : bytes.data(), (uint32_t)size, 0);
    stream.Open();
    std::vector<char16_t> text(CREDITS_TEXT_UNITS, 0x5555);
    const QSTATUS result = ReadCreditsText(&stream, text.data(), CREDITS_TEXT_UNITS, u'|');
    stream.Close();
    size_t length = 0;
    while (length < CREDITS_TEXT_UNITS && text[length])
        length++;
    if (QSucceeded(result) && length == CREDITS_TEXT_UNITS)
        std::abort();
    std::vector<char16_t> full(CREDITS_TEXT_UNITS, u'x');
    full[CREDITS_TEXT_UNITS - 10] = 0;
    AppendCreditsText(full.data(), CREDITS_TEXT_UNITS, text.data());
    if (full[CREDITS_TEXT_UNITS - 1] != 0 && full[CREDITS_TEXT_UNITS - 1] != u'x')
        std::abort();
    return 0;
}
