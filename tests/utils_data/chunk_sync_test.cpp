// One routine saves and loads: values come back in order, and counts and indexes read back are
// checked before anyone uses them.
#include <gtest/gtest.h>

#include <cstring>

#include "QualtroUtils/ChunkSync.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// The defaults differ from the values the tests save, so a field that was not read back shows up
// in the comparison.
struct State {
    uint8_t flag = 0;
    int32_t index = -1;
    uint32_t count = 0;
    float value = 0.0f;
    uint32_t records[4] = {};

    // The same steps run for saving and loading, and the sync object's mode decides the direction.
    // Their order is the layout of the chunk, so moving a line changes the format. A valid index
    // is -1 or lies from 0 to indexRange - 1.
    bool Sync(CChunkSync& s, uint32_t indexRange)
    {
        s.U8(flag);
        s.Index(index, indexRange);
        s.Float(value);
        // The 4 given to Count is the bytes per record, which lets it check the count against the
        // bytes left. The second test is separate and protects the four-element array.
        if (s.Count(count, 4) && count <= 4)
            for (uint32_t i = 0; i < count; i++)
                s.U32(records[i]);
        // Failures stick in the sync object, so the single results above can be ignored and asked
        // for once here.
        return s.Ok();
    }
};

std::vector<uint8_t> Save(State state, uint32_t indexRange)
{
    return SaveOneChunk(7, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return state.Sync(s, indexRange);
    });
}

}  // namespace

TEST(ChunkSync, OneRoutineWritesAndReadsTheSameValues)
{
    State saved;
    saved.flag = 9;
    saved.index = 2;
    saved.value = 1.5f;
    saved.count = 3;
    saved.records[0] = 10, saved.records[1] = 20, saved.records[2] = 30;
    LoadedChunk loaded(Save(saved, 3));
    ASSERT_NE(nullptr, loaded.chunk);
    // Flag 1, index 4, value 4, count 4 and three records of 4 bytes make 25.
    EXPECT_EQ(1 + 4 + 4 + 4 + 12u, loaded.chunk->GetDataLength());
    State back;
    CChunkSync s(loaded.chunk, false);
    ASSERT_TRUE(back.Sync(s, 3));
    EXPECT_EQ(9, back.flag);
    EXPECT_EQ(2, back.index);
    EXPECT_EQ(1.5f, back.value);
    EXPECT_EQ(3u, back.count);
    EXPECT_EQ(30u, back.records[2]);
}

TEST(ChunkSync, CountsAndIndexesOutOfRangeAreRefused)
{
    // Two records leave 8 bytes after the count, so a count of 3 needs 12 and is refused.
    // 0x40000001 times 4 wraps to 4 in 32 bits and would seem to fit.
    struct Case {
        int32_t index;
        uint32_t range;
        uint32_t count;     // records written: 2
        bool ok;
    };
    const Case cases[] = {
        {-1, 3, 2, true},  {0, 1, 2, true},    {2, 2, 2, false},  // an index equal to the count
        {-2, 3, 2, false}, {0, 0, 2, false},   {0, 3, 3, false},  // more records than bytes left
        {0, 3, 0x40000001, false},                                // a count whose size overflows 32 bits
    };
    for (const Case& c : cases) {
        State saved;
        saved.index = c.index;
        saved.count = 2;
        // Saving uses the wide range 1000 so that the range of the case applies at the read.
        std::vector<uint8_t> bytes = Save(saved, 1000);
        // Overwrite the stored count (after header, flag, index and value).
        std::memcpy(&bytes[20 + 9], &c.count, 4);
        LoadedChunk loaded(bytes);
        ASSERT_NE(nullptr, loaded.chunk);
        State back;
        CChunkSync s(loaded.chunk, false);
        EXPECT_EQ(c.ok, back.Sync(s, c.range)) << c.index << " " << c.range << " " << c.count;
    }
}

TEST(ChunkSync, AShortChunkFailsEveryStepAfterIt)
{
    LoadedChunk loaded(SaveOneChunk(7, [](CChunkDocument&, CChunk* chunk) {
        uint8_t one = 1;
        return chunk->Write(&one, 1, 1);
    }));
    ASSERT_NE(nullptr, loaded.chunk);
    CChunkSync s(loaded.chunk, false);
    uint8_t flag = 0;
    uint32_t value = 5;
    EXPECT_TRUE(s.U8(flag));
    // The single byte is used up. The failed read also makes the U8 after it fail, even though its
    // own size is smaller.
    EXPECT_FALSE(s.U32(value));
    EXPECT_FALSE(s.U8(flag));
    EXPECT_FALSE(s.Ok());
    EXPECT_FALSE(CChunkSync(nullptr, true).Ok());
}
