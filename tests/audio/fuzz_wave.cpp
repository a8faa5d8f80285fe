// libFuzzer target: the RIFF WAVE walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QualtroAudio/WaveRiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWaveMemorySource source(data, size);
    WaveLayout layout;
    if (QSucceeded(ParseWaveRiff(&source, &layout))) {
        // Everything the layout names must lie inside the input.
        if ((uint64_t)layout.nDataOffset + layout.nDataSize > size || layout.nDataSize == 0 ||
            layout.pFormat->nChannels == 0 || layout.pFormat->nBlockAlign == 0)
            __builtin_trap();
        volatile uint8_t sink = data[layout.nDataOffset + layout.nDataSize - 1];
        (void)sink;
        FreeWaveLayout(&layout);
    }
    return 0;
}
