// The game objects' state through the profile manager in a whole world over the sample data: a
// scene's object and element states come back from a saved profile, an element the scene no
// longer has is passed over, and an object state of another version makes the game restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Runs the sample game until its load is complete, writes a profile to bytes in memory and reads
// those bytes back into the same running world. Start must succeed before Save or Read, since both
// go through the world's profile manager and share one record. The tests change the scene's fields
// or the saved bytes between the two calls, so what the fields hold after Read shows what the
// profile brought back. To edit the right bytes they first ask SceneChunkOffset where the scene's
// state begins.
struct ProfileGame {
    // Declared before the fixture, so it is constructed first and destroyed after the world.
    FakeClock clock;
    GameFixture f;
    CObjectsBase* scene = nullptr;
    ProfileRecord record = {};

    bool Start()
    {
        if (QFailed(f.Start()))
            return false;
        clock.Advance(100000);
        if (QFailed(f.world->RunFrame()) || !f.world->IsLoadComplete())
            return false;
        scene = f.world->m_pObjectsManager->GetObject((int32_t)kSampleSceneObject);
        record.nChapter = 0;
        // The tests use elements 0 and 1, so a scene with fewer than two is refused here.
        return scene && scene->m_nElementCount > 1;
    }
    ~ProfileGame() { QFREE(record.szName); }

    std::vector<uint8_t> Save()
    {
        CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
        std::vector<uint8_t> bytes;
        if (QSucceeded(out.Open())) {
            CChunkDocument doc(&out, 0);
            // Bytes are copied only when both steps succeed, so an empty vector is the sign of a
            // failed save.
            if (QSucceeded(f.world->m_pProfileManager->WriteProfile(&record, &doc)) && doc.Save())
                bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        }
        out.Close();
        return bytes;
    }

    // Taken by value: the stream gets its own writable copy and the caller's bytes stay as saved.
    QSTATUS Read(std::vector<uint8_t> bytes)
    {
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
        if (QFailed(in.Open()))
            return QS_FAIL;
        QSTATUS result;
        {
            // The inner scope destroys the document before the stream under it is closed.
            CChunkDocument doc(&in, 0);
            result = f.world->m_pProfileManager->ReadProfile(&record, &doc, false);
        }
        in.Close();
        return result;
    }
};

// Where the scene's object chunk starts in the saved bytes.
size_t SceneChunkOffset(std::vector<uint8_t>& bytes, const char* name)
{
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    in.Open();
    // Zero stands for not found and also keeps the loop going, so callers must check for it.
    size_t at = 0;
    {
        CChunkDocument doc(&in, 0);
        for (CChunk* c = doc.ReadFirstChunk(); c && !at; c = doc.ReadNextChunk()) {
            if (c->GetId() != PROFILE_CHUNK_OBJECT)
                continue;
            char* read = nullptr;
            uint32_t words[2];
            // The kind and version words come before the name and must be read first to reach it.
            if (c->Read(words, 4, 2) && c->ReadStringA(&read, true) && std::strcmp(read, name) == 0)
                at = c->GetHeaderOffset();
            QFREE(read);
        }
    }
    in.Close();
    return at;
}

}  // namespace

TEST(WorldObjectsProfile, ObjectAndElementStatesComeBack)
{
    ProfileGame g;
    ASSERT_TRUE(g.Start());
    CObjectsBase* scene = g.scene;
    scene->m_nObjectFlags = 0x1234;
    scene->GetElement(1)->m_nFlags = ELEMENT_CLICKABLE | ELEMENT_HINTABLE;
    scene->GetElement(1)->m_nLayerMask = 0x55;
    const std::vector<uint8_t> bytes = g.Save();
    ASSERT_FALSE(bytes.empty());

    // Cleared so that only the read can bring the expected values back.
    scene->m_nObjectFlags = 0;
    scene->GetElement(1)->m_nFlags = 0;
    scene->GetElement(1)->m_nLayerMask = 0;
    ASSERT_EQ(QS_OK, g.Read(bytes));
    EXPECT_EQ(0x1234u, scene->m_nObjectFlags);
    EXPECT_EQ((uint32_t)(ELEMENT_CLICKABLE | ELEMENT_HINTABLE), scene->GetElement(1)->m_nFlags);
    EXPECT_EQ(0x55u, scene->GetElement(1)->m_nLayerMask);
}

TEST(WorldObjectsProfile, AnElementTheSceneDoesNotHaveIsPassedOver)
{
    ProfileGame g;
    ASSERT_TRUE(g.Start());
    CObjectsBase* scene = g.scene;
    const std::string name = scene->GetElement(1)->m_pszName;
    scene->GetElement(1)->m_nLayerMask = 0x55;
    scene->GetElement(0)->m_nLayerMask = 0x66;
    std::vector<uint8_t> bytes = g.Save();
    ASSERT_FALSE(bytes.empty());
    // The element's name is stored inverted after the scene's object chunk: one letter changed.
    const size_t from = SceneChunkOffset(bytes, scene->m_pszName);
    ASSERT_NE(0u, from);
    std::vector<uint8_t> inverted;
    // Each stored byte has its bits flipped: 'a', 0x61, is looked for as 0x9E.
    for (char c : name)
        inverted.push_back((uint8_t)~c);
    auto at = std::search(bytes.begin() + (long)from, bytes.end(), inverted.begin(), inverted.end());
    ASSERT_NE(bytes.end(), at);
    *at = (uint8_t)~'#';

    // Both masks now differ from the saved ones. A 1 left in element 1 shows its entry was
    // skipped; 0x66 in element 0 shows the scene was still restored.
    scene->GetElement(1)->m_nLayerMask = 1;
    scene->GetElement(0)->m_nLayerMask = 1;
    ASSERT_EQ(QS_OK, g.Read(bytes));
    EXPECT_EQ(1u, scene->GetElement(1)->m_nLayerMask);
    EXPECT_EQ(0x66u, scene->GetElement(0)->m_nLayerMask);
}

TEST(WorldObjectsProfile, AnObjectStateOfAnotherVersionRestartsTheGame)
{
    ProfileGame g;
    ASSERT_TRUE(g.Start());
    std::vector<uint8_t> bytes = g.Save();
    ASSERT_FALSE(bytes.empty());
    const size_t at = SceneChunkOffset(bytes, g.scene->m_pszName);
    ASSERT_NE(0u, at);
    // Kind, then the version of the kind's state.
    uint32_t version = 0;
    // Skips the header and the 4-byte kind; memcpy is used because the offset may not be aligned.
    std::memcpy(&version, &bytes[at + CHUNK_HEADER_SIZE + 4], 4);
    EXPECT_EQ((uint32_t)GetObjectStateVersion(g.scene->m_nKind), version);
    version++;
    std::memcpy(&bytes[at + CHUNK_HEADER_SIZE + 4], &version, 4);
    // Set after the save, so finding it unchanged shows the refused state was not applied.
    g.scene->m_nObjectFlags = 0x77;
    EXPECT_TRUE(IsRestartStatus(g.Read(bytes)));
    EXPECT_EQ(0x77u, g.scene->m_nObjectFlags);
}
