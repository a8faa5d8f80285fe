// The managers' state through the profile manager in a whole world over the sample data: a save
// made while a fade, a position ease, a scale ease and particles run holds every manager's chunk,
// a fresh world that reads it carries the fade and the eases on from where they were, and damaged
// manager chunks are refused with the running state left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Either a whole saved profile or the data of a single chunk: ChangeChunk takes the first and
// hands the second to its change function.
typedef std::vector<uint8_t> Bytes;

constexpr int32_t kScene = (int32_t)kSampleSceneObject;
// An index into the scene's elements. The fade, the eases and the state checks all use this one
// item.
constexpr int32_t kItem = 1;
constexpr int kLinear = 1;   // easing row of "linear"

// What the running fade and eases have written on the item.
struct ItemState {
    float alpha;
    C3DVector position;
    float scale;
    uint32_t flags;
};

// One running game with the profile record that its saves and reads go through. Start must succeed
// before anything else is called, since the other methods use the world and the item without
// checking that the world exists.
struct ResumableGame {
    // Shared by reference, so a second game goes on from the time the first one reached. The clock
    // must outlive the game.
    FakeClock& clock;
    GameFixture f;
    ProfileRecord record = {};

    explicit ResumableGame(FakeClock& c) : clock(c) {}
    // The record owns its name. This body runs before the members are destroyed, so the name is
    // freed while the fixture still exists.
    ~ResumableGame() { QFREE(record.szName); }

    // The world up to the sample scene in play; nothing of it is saved at unload.
    bool Start()
    {
        if (QFailed(f.Start()))
            return false;
        f.world->GetSharedInfos()->m_bNoProfileSave = 1;
        // At most 300 frames, about 10 s of fake time, so a world that never reaches play makes
        // Start return false instead of hanging the test.
        for (int frame = 0; frame < 300 && f.world->GetState() != WORLD_STATE_PLAYING; frame++)
            Frames(1);
        // The frame that the transition into the scene skips.
        Frames(1);
        record.nChapter = 0;
        // Asking for the item here is what lets State use it without a null check.
        return f.world->GetState() == WORLD_STATE_PLAYING && Item();
    }
    // Time moves before each frame, by a thirtieth of a second, so a motion of 2 s takes about 60
    // frames. The frame's result is not looked at; the tests judge by the state that follows.
    void Frames(int count)
    {
        for (int i = 0; i < count; i++) {
            clock.Advance(FakeClock::s_frequency / 30);
            f.world->RunFrame();
        }
    }
    // Looked up anew on each call, so the tests hold no element pointer across frames or a profile
    // read.
    SElementInfo* Item() const
    {
        CObjectsBase* scene = f.world->m_pObjectsManager->GetObject(kScene);
        return scene ? scene->GetElement((uint32_t)kItem) : nullptr;
    }
    ItemState State() const
    {
        SElementInfo* e = Item();
        return {e->m_fAlpha, e->m_vPositionMove, e->m_fScale, e->m_nFlags};
    }

    // Returns an empty vector when any step fails, which the tests check before they use the
    // bytes.
    Bytes Save()
    {
        CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
        Bytes bytes;
        if (QSucceeded(out.Open())) {
            CChunkDocument doc(&out, 0);
            // The buffer is copied only after the document has been saved into the stream, and
            // before the stream is closed.
            if (QSucceeded(f.world->m_pProfileManager->WriteProfile(&record, &doc)) && doc.Save())
                bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        }
        out.Close();
        return bytes;
    }
    // The bytes come by value: the stream takes a writable buffer, and the caller's save stays
    // intact for further reads.
    QSTATUS Read(Bytes bytes)
    {
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
        if (QFailed(in.Open()))
            return QS_FAIL;
        QSTATUS result;
        {
            // The inner block ends the document before its stream is closed.
            CChunkDocument doc(&in, 0);
            result = f.world->m_pProfileManager->ReadProfile(&record, &doc, false);
        }
        in.Close();
        return result;
    }

    // A fade out and a move to the other stored position over 2 s, a scale ease and sparkles.
    bool StartMotion()
    {
        CHiddenObjectsWorld* w = f.world;
        SElementInfo* e = Item();
        // The item has to be visible at the start, because the tests recognise the end of the fade
        // out by the hidden flag.
        if (!e || (e->m_nFlags & ITEM_FLAG_HIDDEN))
            return false;
        // From position 1 the item goes to 0, from any other to 1, so the ease has a way to go.
        // The item needs at least two stored positions.
        int32_t target = e->m_nCurrentPosition == 1 ? 0 : 1;
        C3DVector at = {e->m_pPositions[1].x, e->m_pPositions[1].y, 0.0f};
        // The item keeps the handles, as the built-ins do.
        e->m_hFade = w->m_pFadeManager->AddFade(FADE_MODE_OUT, 2.0f, kScene, kItem, nullptr);
        e->m_hPositionMove = w->m_pPositionManager->AddPosition(target, kLinear, 2.0f, kScene, kItem, nullptr);
        e->m_hScale = w->m_pScalingManager->AddScaling(0, kLinear, 2.0f, kScene, kItem, nullptr);
        // A zero handle counts as a failure, and the particles are added only once all three
        // motions have started.
        return e->m_hFade && e->m_hPositionMove && e->m_hScale &&
               QSucceeded(w->m_pParticules->AddHintParticle(at, nullptr, 5.0f, 0)) &&
               QSucceeded(w->m_pParticules->AddExplosionUp(at, 1, 4, 0, 20.0f, 0, nullptr));
    }
};

// Ids of a saved profile's top-level chunks in file order, through the chunk reader.
std::vector<int32_t> ChunkIds(Bytes bytes)
{
    std::vector<int32_t> ids;
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    if (QFailed(in.Open()))
        return ids;
    {
        CChunkDocument doc(&in, 0);
        for (CChunk* c = doc.ReadFirstChunk(); c; c = doc.ReadNextChunk())
            ids.push_back(c->GetId());
    }
    in.Close();
    return ids;
}

// The same document with the data of the first top-level chunk of that id changed.
Bytes ChangeChunk(Bytes bytes, int32_t id, const std::function<void(Bytes&)>& change)
{
    // Stays empty unless the whole copy succeeds and the chunk was found, so one check by the
    // caller covers a failed stream, a failed copy and an absent id.
    Bytes result;
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    if (QFailed(in.Open()) || QFailed(out.Open()))
        return result;
    {
        CChunkDocument source(&in, 0), copy(&out, 0);
        CChunk* first = source.ReadFirstChunk();
        bool changed = false;
        // Copies a chunk's data and then, by calling itself, its children. The tree is rebuilt
        // instead of patched in place because a change may shorten the data: the new chunk is
        // written with the new size, so the damage stays inside that chunk.
        std::function<bool(CChunk*, CChunk*)> copyChunk = [&](CChunk* from, CChunk* parent) {
            CChunk* to = copy.CreateChunk(from->GetId(), parent);
            Bytes data(from->GetDataLength());
            // Reading has to begin at the start of the chunk's data, wherever earlier reading left
            // the position.
            from->Rewind();
            // Empty data is skipped here and at the write, so a chunk that only holds children
            // does not count as a failure.
            if (!to || (!data.empty() && !from->Read(data.data(), 1, (uint32_t)data.size())))
                return false;
            // Only a chunk without a parent qualifies, and only the first one; a nested chunk with
            // the same id is copied unchanged.
            if (!parent && !changed && from->GetId() == id) {
                change(data);
                changed = true;
            }
            if (!data.empty() && !to->Write(data.data(), 1, (uint32_t)data.size()))
                return false;
            CFIFOList* children = from->GetChildren();
            // The list keeps its walking position inside itself, so the walk is finished before
            // the copying starts.
            std::vector<CChunk*> list;
            for (uintptr_t v = children->GetFirst(); v; v = children->GetNext())
                list.push_back((CChunk*)v);
            for (CChunk* child : list)
                if (!copyChunk(child, to))
                    return false;
            return true;
        };
        bool ok = first && QSucceeded(source.LoadTree(first));
        std::vector<CChunk*> top;
        // When the tree did not load, the walk starts at 0 and the list stays empty.
        for (uintptr_t v = ok ? source.GetChunks()->GetFirst() : 0; v; v = source.GetChunks()->GetNext())
            top.push_back((CChunk*)v);
        for (CChunk* c : top)
            ok = ok && copyChunk(c, nullptr);
        // A document in which nothing was changed is refused too, and the buffer is taken only
        // after the save has filled it.
        if (ok && changed && copy.Save())
            result.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    in.Close();
    out.Close();
    return result;
}

// Overwrites four bytes and never lengthens the data: in 20 bytes, offset 16 is written and 17 is
// ignored. An offset equal to the size, as FirstItemKind returns when it finds nothing, is ignored
// as well. The copy by bytes also allows unaligned offsets.
void PutWord(Bytes& data, size_t offset, uint32_t value)
{
    if (offset + 4 <= data.size())
        std::memcpy(&data[offset], &value, 4);
}

// Passes the float's bits on unchanged, so a NaN arrives as it is and PutWord's bounds check
// applies.
void PutFloat(Bytes& data, size_t offset, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(data, offset, word);
}

// The managers' chunks in the order a save writes them (script, commands, popups, toolbox,
// rotation, position, scaling, timers, fades, shaders, splash screens, particles, surround sound,
// tutorials, objectives, cursors).
const int32_t kManagerChunkOrder[] = {50000,  60000,  70000,  80000,  90000,  100000, 110000, 120000,
                                      130000, 140000, 160000, 170000, 180000, 210000, 220000, 190000};

}  // namespace

TEST(WorldManagersProfile, ASaveHoldsEveryManagerChunkAndAFreshWorldCarriesTheMotionOn)
{
    FakeClock clock;
    Bytes bytes;
    std::vector<ItemState> expected;
    {
        ResumableGame a(clock);
        ASSERT_TRUE(a.Start());
        ASSERT_TRUE(a.StartMotion());
        // About 0.67 s of the 2 s, so the save catches the fade and both eases midway.
        a.Frames(20);
        ASSERT_EQ(1, a.f.world->m_pFadeManager->GetFadeCount());
        ASSERT_EQ(1, a.f.world->m_pPositionManager->GetLiveCount());
        ASSERT_EQ(1, a.f.world->m_pScalingManager->GetLiveCount());
        ASSERT_FALSE(a.f.world->m_pParticules->IsIdle());
        bytes = a.Save();
        ASSERT_FALSE(bytes.empty());
        // The item's course from the save on, until the fade and the eases end.
        for (int i = 0; i < 50; i++) {
            expected.push_back(a.State());
            a.Frames(1);
        }
        EXPECT_EQ(0, a.f.world->m_pFadeManager->GetFadeCount());
        EXPECT_EQ(0, a.f.world->m_pPositionManager->GetLiveCount());
    }

    std::vector<int32_t> ids = ChunkIds(bytes);
    std::vector<int32_t> managers;
    // Other chunks are dropped but the file order is kept, so a missing, doubled or misplaced
    // manager chunk makes the comparison below fail.
    for (int32_t id : ids)
        if (std::find(std::begin(kManagerChunkOrder), std::end(kManagerChunkOrder), id) != std::end(kManagerChunkOrder))
            managers.push_back(id);
    EXPECT_EQ(std::vector<int32_t>(std::begin(kManagerChunkOrder), std::end(kManagerChunkOrder)), managers);

    ResumableGame b(clock);
    ASSERT_TRUE(b.Start());
    CHiddenObjectsWorld* w = b.f.world;
    // With nothing running beforehand, the counts of 1 after the read can only come from the save.
    ASSERT_EQ(0, w->m_pFadeManager->GetFadeCount());
    ASSERT_EQ(0, w->m_pPositionManager->GetLiveCount());
    // Gives the fresh world an emitter of its own; without it the check that the read leaves none
    // would prove little.
    ASSERT_EQ(QS_OK, w->m_pParticules->AddHintParticle({10.0f, 10.0f, 0.0f}, nullptr, 5.0f, 0));
    ASSERT_EQ(QS_OK, b.Read(bytes));
    EXPECT_EQ(1, w->m_pFadeManager->GetFadeCount());
    EXPECT_EQ(1, w->m_pPositionManager->GetLiveCount());
    EXPECT_EQ(1, w->m_pScalingManager->GetLiveCount());
    EXPECT_TRUE(w->m_pParticules->HasNoEmitter());  // loading a profile removes the emitters
    // The handle is the one the item holds after the read, so it must match the fade that the
    // manager restored.
    CFadeItem* fade = w->m_pFadeManager->GetFade(b.Item()->m_hFade);
    ASSERT_NE(nullptr, fade);
    EXPECT_EQ(1u, fade->GetKind());
    EXPECT_EQ(kItem, fade->GetItem());
    EXPECT_NE(nullptr, w->m_pPositionManager->GetItemByHandle(b.Item()->m_hPositionMove));

    // Compared before the frame is run, in step with the recording: entry 0 is checked right after
    // the read, with no time passed.
    for (size_t i = 0; i < expected.size(); i++) {
        ItemState s = b.State();
        EXPECT_FLOAT_EQ(expected[i].alpha, s.alpha) << "frame " << i;
        EXPECT_FLOAT_EQ(expected[i].position.x, s.position.x) << "frame " << i;
        EXPECT_FLOAT_EQ(expected[i].position.y, s.position.y) << "frame " << i;
        EXPECT_FLOAT_EQ(expected[i].scale, s.scale) << "frame " << i;
        EXPECT_EQ(expected[i].flags & ITEM_FLAG_HIDDEN, s.flags & ITEM_FLAG_HIDDEN) << "frame " << i;
        b.Frames(1);
    }
    EXPECT_EQ(0, w->m_pFadeManager->GetFadeCount());
    EXPECT_EQ(0, w->m_pPositionManager->GetLiveCount());
    EXPECT_TRUE(b.Item()->m_nFlags & ITEM_FLAG_HIDDEN);
}

namespace {

// Offset of the kind word of the first slot that holds an item, in a record of the fade, position
// or scaling manager (live count, slot count, then the slots); the data's size when none does.
size_t FirstItemKind(const Bytes& data)
{
    // Skips the two count words, then passes over zero words, which are empty slots. With the
    // words 1, 3, 0, 0, 1 it returns 16.
    for (size_t at = 8; at + 4 <= data.size(); at += 4) {
        uint32_t kind;
        std::memcpy(&kind, &data[at], 4);
        if (kind)
            return at;
    }
    return data.size();
}

// Replaces the first match in place, without the ending zero. Both texts should have the same
// length, so that the fields after them keep their offsets; a text that is not found leaves the
// data as it is.
void ChangeText(Bytes& data, const char* from, const char* to)
{
    auto at = std::search(data.begin(), data.end(), from, from + std::strlen(from));
    if (at != data.end())
        std::memcpy(&*at, to, std::strlen(to));
}

const float kNan = std::numeric_limits<float>::quiet_NaN();

// The damage gets the data of the named chunk only, and must really change it, or the test stops
// at that case.
struct DamageCase {
    const char* name;
    int32_t chunk;
    std::function<void(Bytes&)> damage;
};

// Offsets count from the start of the chunk's data. In the fade, position and scaling records 0 is
// the live count and 4 the slot count, and the other offsets are relative to the first held item.
// 0xFFFFFFFF serves both as a huge count and, read as signed, as -1.
const DamageCase kDamages[] = {
    {"fade counts cut", FADE_PROFILE_CHUNK, [](Bytes& d) { d.resize(6); }},
    {"fade record cut", FADE_PROFILE_CHUNK, [](Bytes& d) { d.pop_back(); }},
    {"fade slots beyond the chunk", FADE_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 4, 0xFFFFFFFFu); }},
    {"fade live count below 0", FADE_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 0, 0xFFFFFFFFu); }},
    {"fade live count above the slots", FADE_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 0, 5000); }},
    {"fade of an unknown kind", FADE_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, FirstItemKind(d), 6); }},
    {"fade of no object", FADE_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, FirstItemKind(d) + 4, 0x80000000u); }},
    {"position record cut", POSITION_PROFILE_CHUNK, [](Bytes& d) { d.pop_back(); }},
    {"position curve not in the table", POSITION_PROFILE_CHUNK, [](Bytes& d) { ChangeText(d, "linear", "lineax"); }},
    {"position time not a number", POSITION_PROFILE_CHUNK, [](Bytes& d) { PutFloat(d, FirstItemKind(d) + 13, kNan); }},
    {"position of an unknown kind", POSITION_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, FirstItemKind(d), 2); }},
    {"scaling delta not a number", SCALING_PROFILE_CHUNK, [](Bytes& d) { PutFloat(d, FirstItemKind(d) + 25, kNan); }},
    {"scaling slots beyond the chunk", SCALING_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 4, 100000); }},
    {"splash counts cut", SPLASH_PROFILE_CHUNK, [](Bytes& d) { d.resize(3); }},
    {"splash count above the most", SPLASH_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 5, 0xFFFFFFFFu); }},
    {"splash index past the count", SPLASH_PROFILE_CHUNK, [](Bytes& d) { PutWord(d, 5, 1), PutWord(d, 9, 2); }},
    {"splash timer not a number", SPLASH_PROFILE_CHUNK, [](Bytes& d) { PutFloat(d, 17, kNan); }},
};

}  // namespace

TEST(WorldManagersProfile, DamagedManagerChunksAreRefusedAndTheRunningStateStays)
{
    FakeClock clock;
    ResumableGame g(clock);
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMotion());
    g.Frames(10);
    const Bytes bytes = g.Save();
    ASSERT_FALSE(bytes.empty());
    CHiddenObjectsWorld* w = g.f.world;
    // Each case damages a new copy of the good save, so damages do not add up, while the same
    // world goes through all of them: a refused read that spoiled the state would show at once.
    for (const DamageCase& c : kDamages) {
        SCOPED_TRACE(c.name);
        Bytes damaged = ChangeChunk(bytes, c.chunk, c.damage);
        ASSERT_FALSE(damaged.empty());
        // Catches a damage that hit nothing, for example an offset outside the data.
        ASSERT_NE(bytes, damaged);
        const ItemState before = g.State();
        EXPECT_EQ(QS_FAIL, g.Read(damaged));
        EXPECT_EQ(1, w->m_pFadeManager->GetFadeCount());
        EXPECT_EQ(1, w->m_pPositionManager->GetLiveCount());
        EXPECT_EQ(1, w->m_pScalingManager->GetLiveCount());
        const ItemState after = g.State();
        // Exact equality is right here, because no frame runs between the two states.
        EXPECT_EQ(before.alpha, after.alpha);
        EXPECT_EQ(before.position.x, after.position.x);
        EXPECT_EQ(before.scale, after.scale);
        // The count alone would not reveal a fade replaced by another; the item's handle must
        // still find one.
        EXPECT_NE(nullptr, w->m_pFadeManager->GetFade(g.Item()->m_hFade));
    }
    // The undamaged save still reads, and the fade runs on to its end.
    EXPECT_EQ(QS_OK, g.Read(bytes));
    // The save was made 10 frames into about 60, so 70 more take the fade past its end.
    g.Frames(70);
    EXPECT_EQ(0, w->m_pFadeManager->GetFadeCount());
    EXPECT_TRUE(g.Item()->m_nFlags & ITEM_FLAG_HIDDEN);
}
