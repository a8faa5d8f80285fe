// The audio engine base: its list of sound objects, shared objects and release, through the
// memory audio engine.
#include <gtest/gtest.h>

#include "Qualtro3D/3DRefList.h"
#include "tests/support/MemoryAudio.h"

// Checks object lifetime by comparing the static count s_nLive with the engine's list after
// creates, deletes and Release, then checks the names an object reports when its loads find no
// data. The count is shared by the whole process, so a test that left an object alive would shift
// the absolute numbers expected here. The second test releases the engine before it frees the
// context the engine was given.
TEST(AudioEngine, SharedObjectGoesWithItsLastReference)
{
    CMemAudioEngine engine(nullptr);
    CAudioObject* shared = engine.CreateAudioObject(AUDIO_FLAG_SHARE, 0);
    CAudioObject* plain = engine.CreateAudioObject(0, AUDIO_OPTION_LOOP);
    ASSERT_TRUE(shared && plain);
    EXPECT_TRUE(plain->IsLooping());
    EXPECT_EQ(2, CMemAudioObject::s_nLive);
    EXPECT_TRUE(engine.m_plistObjects->NodeOf((uintptr_t)shared)->m_bShared);

    // Raises the shared object's count to two, so the first delete only drops a reference and the
    // second destroys it: the live count stays 2, then falls to 1.
    engine.m_plistObjects->AddRef((uintptr_t)shared);
    EXPECT_EQ(QS_OK, engine.DeleteAudioObject(shared));  // one reference left
    EXPECT_EQ(2, CMemAudioObject::s_nLive);
    EXPECT_EQ(QS_OK, engine.DeleteAudioObject(shared));
    EXPECT_EQ(1, CMemAudioObject::s_nLive);

    EXPECT_EQ(QS_FAIL, engine.DeleteAudioObject(nullptr));
    CMemAudioObject stranger(nullptr, &engine, 0, 0);  // not listed: left alone
    EXPECT_EQ(QS_OK, engine.DeleteAudioObject(&stranger));
    // The two are plain and the stack object, which counts as live from its constructor on.
    EXPECT_EQ(2, CMemAudioObject::s_nLive);

    EXPECT_EQ(QS_OK, engine.Release());  // deletes what is left
    EXPECT_EQ(1, CMemAudioObject::s_nLive);
    EXPECT_TRUE(engine.m_plistObjects->IsEmpty());
}

TEST(AudioEngine, NamesKeptByTheObjects)
{
    WorldContext* ctx = static_cast<WorldContext*>(calloc(1, sizeof(WorldContext)));
    CMemAudioEngine engine(ctx);
    CMemAudioObject* o = static_cast<CMemAudioObject*>(engine.CreateAudioObject(0, 0));
    struct {
        int32_t offset;
        bool keep;
        const char* name;
    } rows[] = {{0, false, "data/sounds/a.wav"}, {5, false, "sounds/a.wav"}, {-1, false, "a.wav"},
                {-1, true, "data/sounds/a.wav"}};
    for (const auto& r : rows) {
        // The offset says where the name starts in the path: 5 skips "data/", while -1 leaves the
        // bare file name unless keep is set.
        ctx->m_nRelativePathOffset = r.offset;
        o->LoadFromFile(u"data/sounds/a.wav", r.keep);  // missing file: the name stays
        EXPECT_STREQ(r.name, o->GetName());
    }
    o->MakeFromAddress(nullptr, 0, u"x/y/video.ogv");
    EXPECT_STREQ("video.ogv", o->GetName());
    EXPECT_FALSE(o->IsLoaded());
    engine.Release();
    free(ctx);
}
