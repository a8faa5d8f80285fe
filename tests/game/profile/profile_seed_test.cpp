// The profile fuzzer's seed read whole by its world: the fades of every kind and the eases it
// holds are restored, so the fuzzer starts from the managers' records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/profile/ProfileFuzzWorld.h"

TEST(ProfileFuzzSeed, ReadsWholeWithItsRunningFadesAndEases)
{
    profilefuzz::FuzzWorld w;
    std::vector<uint8_t> seed = profilefuzz::MakeProfileSeed(w);
    ASSERT_FALSE(seed.empty());
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, seed.data(), (uint32_t)seed.size(), 0);
    ASSERT_EQ(QS_OK, in.Open());
    ProfileRecord record = {};
    record.nChapter = -1;
    {
        CChunkDocument document(&in, 0);
        EXPECT_EQ(QS_OK, w.profiles->ReadProfile(&record, &document, false));
    }
    in.Close();
    EXPECT_TRUE(record.szName && std::u16string(record.szName) == u"Seed");
    QFREE(record.szName);
    CFadeManager* fades = w.world.m_pFadeManager;
    EXPECT_EQ(5, fades->GetFadeCount());
    EXPECT_EQ(6u, fades->GetSlotCount());
    for (uint32_t handle : {1u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(handle == 1 ? 1u : handle - 1, fades->GetFade(handle)->GetKind()) << handle;
    EXPECT_EQ(nullptr, fades->GetFade(2));
    CTweenItem* move = w.world.m_pPositionManager->GetItemByHandle(1);
    ASSERT_NE(nullptr, move);
    EXPECT_EQ(WHOLE_OBJECT, move->GetItem());
    EXPECT_EQ(1, w.world.m_pScalingManager->GetLiveCount());
    EXPECT_NE(nullptr, w.world.m_pScalingManager->GetItemByHandle(2));
}
