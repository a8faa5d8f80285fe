// The mmio WAV reader: the layout table through real files, pieces of the data, memory mode,
// and a file that shrinks under an open reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "QualtroAudio/WaveReader.h"
#include "tests/audio/AudioTestFiles.h"

// Reads samples through both of the reader's modes, a file opened by path and a block set by the
// caller. The order of calls is Open or SetMemory, then Read, which moves a position forward, and
// Rewind to start over. Running out of data is not an error: Read returns QS_OK with a short or
// zero count, so callers must look at the count. A file that ends before its headers say it does
// gives QS_FAIL.
TEST(WaveReader, TableOfLayoutsThroughFiles)
{
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.name);
        std::u16string path = WriteTestFile("table.wav", qfix::MakeWav(c.recipe));
        CWaveReader reader(nullptr);
        QSTATUS status = reader.Open(path.c_str());
        if (!c.valid) {
            EXPECT_EQ(QS_FAIL, status);
            EXPECT_EQ(nullptr, reader.GetFormat());
            EXPECT_EQ(nullptr, reader.m_hFile);  // closed on the failure path
            continue;
        }
        ASSERT_EQ(QS_OK, status);
        EXPECT_EQ(c.extraSize, reader.GetFormat()->cbSize);
        EXPECT_EQ(c.recipe.channels, reader.GetFormat()->nChannels);
        // Asks for 100 bytes more than the data holds, so a read that ran on into whatever follows
        // the samples would show in the count.
        std::vector<uint8_t> got(c.dataSize + 100, 0xEE);
        uint32_t n = 0;
        ASSERT_EQ(QS_OK, reader.Read(got.data(), (uint32_t)got.size(), &n));
        ASSERT_EQ(c.dataSize, n);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, c.recipe.samples.begin()));
        ASSERT_EQ(QS_OK, reader.Read(got.data(), 10, &n));
        EXPECT_EQ(0u, n);  // all read
        ASSERT_EQ(QS_OK, reader.Rewind());
        ASSERT_EQ(QS_OK, reader.Read(got.data(), 7, &n));
        EXPECT_EQ(7u, n);
        // The seventh sample byte shows that Rewind went back to the start of the samples, not of
        // the file.
        EXPECT_EQ(c.recipe.samples[6], got[6]);
    }
}

TEST(WaveReader, FileCutUnderTheReaderGivesWhatItHeld)
{
    // Larger than the reader's buffer, so the cut part is read after the cut.
    const uint32_t size = 400000, kept = 200000;
    qfix::WavRecipe recipe;
    recipe.samples = CountingBytes(size);
    std::u16string path = WriteTestFile("shrinks.wav", qfix::MakeWav(recipe));
    CWaveReader reader(nullptr);
    ASSERT_EQ(QS_OK, reader.Open(path.c_str()));
    // The reader still has the file open, so this handle must share access with it.
    HANDLE h = CreateFileW((LPCWSTR)path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The headers take 44 bytes: 12 for RIFF, 24 for the format chunk and 8 before the samples.
    // They still promise 400000 bytes after the cut.
    SetFilePointer(h, 44 + kept, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    std::vector<uint8_t> got(size);
    // A value that Read must overwrite even when it fails.
    uint32_t n = 12345;
    EXPECT_EQ(QS_FAIL, reader.Read(got.data(), size, &n));
    EXPECT_EQ(kept, n);  // the partial count, not nothing
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, recipe.samples.begin()));
}

TEST(WaveReader, MemoryModeReadsTheBlockInPieces)
{
    std::vector<uint8_t> block = CountingBytes(150);
    CWaveReader reader(nullptr);
    ASSERT_EQ(QS_OK, reader.SetMemory(block.data(), 150, 0));
    // The block is bare samples with no header, so there is no format to report.
    EXPECT_EQ(nullptr, reader.GetFormat());
    uint8_t got[100];
    uint32_t n = 0;
    ASSERT_EQ(QS_OK, reader.Read(got, 100, &n));
    EXPECT_EQ(100u, n);
    ASSERT_EQ(QS_OK, reader.Read(got, 100, &n));
    EXPECT_EQ(50u, n);
    EXPECT_EQ(block[100], got[0]);
    ASSERT_EQ(QS_OK, reader.Rewind());
    ASSERT_EQ(QS_OK, reader.Read(got, 1, &n));
    EXPECT_EQ(block[0], got[0]);
    EXPECT_EQ(QS_FAIL, reader.Read(nullptr, 1, &n));
}
