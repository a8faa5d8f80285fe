// The RIFF WAVE walk over a table of laid-out files, valid and broken.
#include <gtest/gtest.h>

#include <cstring>

#include "QualtroAudio/WaveRiff.h"
#include "tests/audio/WaveCases.h"

// Parses WAV files held in memory and compares the layout with the recipe each file was built
// from. On success the layout holds the format block and the place of the samples in the file, and
// the caller hands it to FreeWaveLayout, which also clears the pointer. On failure the pointer is
// null.
TEST(WaveRiff, TableOfLayouts)
{
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.name);
        qfix::Bytes file = qfix::MakeWav(c.recipe);
        CWaveMemorySource source(file.data(), file.size());
        WaveLayout layout;
        QSTATUS status = ParseWaveRiff(&source, &layout);
        if (!c.valid) {
            EXPECT_EQ(QS_FAIL, status);
            EXPECT_EQ(nullptr, layout.pFormat);
            continue;
        }
        ASSERT_EQ(QS_OK, status);
        ASSERT_NE(nullptr, layout.pFormat);
        EXPECT_EQ(c.recipe.formatTag, layout.pFormat->wFormatTag);
        EXPECT_EQ(c.recipe.channels, layout.pFormat->nChannels);
        EXPECT_EQ(c.recipe.rate, layout.pFormat->nSamplesPerSec);
        EXPECT_EQ(c.extraSize, layout.pFormat->cbSize);
        // The extra format bytes follow the structure directly and count up from 18, so the first
        // is 18 and the second 19.
        for (uint16_t i = 0; i < layout.pFormat->cbSize; i++)
            EXPECT_EQ((uint8_t)(18 + i), ((const uint8_t*)(layout.pFormat + 1))[i]);
        EXPECT_EQ(c.dataSize, layout.nDataSize);
        // Stops the test before memcmp could read past the file.
        ASSERT_LE((size_t)layout.nDataOffset + layout.nDataSize, file.size());
        EXPECT_EQ(0, std::memcmp(file.data() + layout.nDataOffset, c.recipe.samples.data(), layout.nDataSize));
        FreeWaveLayout(&layout);
        EXPECT_EQ(nullptr, layout.pFormat);
    }
}

TEST(WaveRiff, EveryTruncationOfAFileIsRefusedOrCapped)
{
    qfix::Bytes file = qfix::MakeWav(WaveCases()[0].recipe);
    // Starts with an empty input and ends one byte short of the whole file. A cut inside the
    // samples may pass with a smaller size, but one that leaves no samples must fail.
    for (size_t n = 0; n < file.size(); n++) {
        CWaveMemorySource source(file.data(), n);
        WaveLayout layout;
        if (QSucceeded(ParseWaveRiff(&source, &layout))) {
            EXPECT_LE((size_t)layout.nDataOffset + layout.nDataSize, n);
            EXPECT_GT(layout.nDataSize, 0u);
            FreeWaveLayout(&layout);
        }
    }
}
