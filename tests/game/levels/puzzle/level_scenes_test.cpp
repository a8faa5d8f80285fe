// The sample game's puzzle and sliding scenes in the whole game world on the memory renderer: a
// door of the hidden-object scene leads to each, the player's drags through the world's pointer
// solve it, the finish fires once and the script goes back to the scene; "reset" after solving
// starts again, and each level's profile record comes back whole or is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelPuzzle.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSliding.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_LevelScene.h"

namespace {

struct SceneWorld {
    FakeClock clock;
    GameFixture f;

    static uint64_t Tick() { return FakeClock::s_frequency / 30; }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(Tick());
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsManager* Objects() const { return f.world->m_pObjectsManager; }
    CObjectsBase* Current() const { return Objects() ? Objects()->m_pCurrent : nullptr; }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
    }
    // Presses at (x, y), moves there + (dx, dy) in steps with frames between, releases.
    void Drag(float x, float y, float dx, float dy)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        const int steps = 6;
        for (int s = 1; s <= steps; s++) {
            ASSERT_NO_FATAL_FAILURE(Frames(1));
            Send(WORLDMSG_MOUSEMOVE, x + dx * s / steps, y + dy * s / steps);
        }
        Send(WORLDMSG_LBUTTONUP, x + dx, y + dy);
        ASSERT_NO_FATAL_FAILURE(Frames(1));
    }
    // Frames until the named object is current and settled.
    // Past the title to the scene.
    void PlayFromTitle()
    {
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
    }
    void WaitFor(const char* name, int frames = 300)
    {
        for (int i = 0; i < frames && !(Current() && Current()->m_pszName && !std::strcmp(Current()->m_pszName, name) &&
                                         Current()->m_nStartState == 2);
             i++)
            ASSERT_NO_FATAL_FAILURE(Frames(1));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ(name, Current()->m_pszName);
        ASSERT_NO_FATAL_FAILURE(Frames(40));   // the transition ends
    }
    // The game from the sample data up to its scene, then through the named door.
    void StartThrough(const char* door, const char* level)
    {
        f.appData = ScratchDir() + std::string("levels_") + level;
        ASSERT_EQ(QS_OK, f.Start());
        f.world->GetSharedInfos()->m_bNoProfileSave = 1;
        ASSERT_NO_FATAL_FAILURE(PlayFromTitle());
        ASSERT_NO_FATAL_FAILURE(WaitFor("scene"));
        const SampleSceneElement* e = nullptr;
        for (const SampleSceneElement& s : SampleSceneElements())
            if (s.name == door)
                e = &s;
        ASSERT_NE(nullptr, e);
        Click(e->x, e->y);
        ASSERT_NO_FATAL_FAILURE(WaitFor(level));
    }
    uint32_t ScriptLong(const char* name) const
    {
        uint32_t v = 0;
        EXPECT_EQ(QS_OK, Current()->m_pScript->GetLong(name, &v, false));
        return v;
    }
};

std::vector<uint8_t> SaveObject(CObjectsBase* o)
{
    return SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(o->SaveToProfile(&doc, chunk)); });
}

}  // namespace

TEST(LevelScenes, ThePuzzleIsSolvedByDraggingEachPieceHomeAndGoesBackToTheScene)
{
    SceneWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartThrough("door_puzzle", "puzzle"));
    auto* puzzle = dynamic_cast<CObjectsLevelPuzzle*>(w.Current());
    ASSERT_NE(nullptr, puzzle);
    CPuzzleModel& m = puzzle->Model();
    ASSERT_EQ(kSamplePuzzlePieces, m.PieceCount());

    // A game in progress comes back whole through the profile record.
    const std::vector<uint8_t> saved = SaveObject(puzzle);
    ASSERT_FALSE(saved.empty());
    {
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, puzzle->LoadFromProfile(loaded.chunk));
        EXPECT_EQ(saved, SaveObject(puzzle));
    }

    // The topmost piece first, so each press takes the piece meant.
    for (uint32_t k = 0; k < kSamplePuzzlePieces; k++) {
        uint32_t order[kSamplePuzzlePieces];
        m.DrawOrder(order);
        uint32_t top = kSamplePuzzlePieces;
        for (uint32_t j = kSamplePuzzlePieces; j-- > 0 && top == kSamplePuzzlePieces;)
            if (!m.Pieces()[order[j]].bPlaced)
                top = order[j];
        ASSERT_LT(top, kSamplePuzzlePieces);
        const SPuzzlePiece p = m.Pieces()[top];
        ASSERT_NO_FATAL_FAILURE(w.Drag(p.vCurrent.x, p.vCurrent.y, p.vHome.x - p.vCurrent.x, p.vHome.y - p.vCurrent.y));
        EXPECT_EQ(1, m.Pieces()[top].bPlaced) << top;
    }
    EXPECT_EQ(1, m.m_bFinished);
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));
    EXPECT_EQ(1u, w.ScriptLong("g_nSolved"));
    // The script waits a moment, then the scene comes back.
    ASSERT_NO_FATAL_FAILURE(w.WaitFor("scene"));

    // "reset" after solving scatters again and clears the finish.
    ASSERT_EQ(QS_OK, puzzle->ExecuteCommand("reset"));
    EXPECT_EQ(0, m.m_bFinished);
    EXPECT_EQ(0, puzzle->m_bFinished);
    for (uint32_t k = 0; k < kSamplePuzzlePieces; k++)
        EXPECT_EQ(0, m.Pieces()[k].bPlaced);

    // A damaged record (a snap row length beyond the pieces, the last value of the object's data)
    // fails the load and leaves no pieces.
    std::vector<uint8_t> bad = SaveObject(puzzle);
    ASSERT_GT(bad.size(), 24u);
    uint32_t data = 0, length = 99;
    std::memcpy(&data, &bad[16], 4);
    std::memcpy(&bad[20 + data - 4], &length, 4);
    LoadedChunk damaged(bad);
    EXPECT_EQ(QS_FAIL, puzzle->LoadFromProfile(damaged.chunk));
    EXPECT_EQ(0u, m.PieceCount());
    EXPECT_EQ(-1, m.m_nPlayElement);
}

TEST(LevelScenes, TheSlidingBoardIsSolvedByItsThreeMovesAndGoesBackToTheScene)
{
    SceneWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartThrough("door_sliding", "sliding"));
    auto* sliding = dynamic_cast<CObjectsLevelSliding*>(w.Current());
    ASSERT_NE(nullptr, sliding);
    CSlidingModel& m = sliding->Model();
    ASSERT_TRUE(m.HasGame());

    const std::vector<SampleSlidingMove>& moves = SampleSlidingSolution();
    for (size_t k = 0; k < moves.size(); k++) {
        const SampleSlidingMove& mv = moves[k];
        const float x = kSampleSlidingLeft + (mv.column + 0.5f) * kSampleSlidingCell;
        const float y = kSampleSlidingTop + (mv.row + 0.5f) * kSampleSlidingCell;
        ASSERT_NO_FATAL_FAILURE(w.Drag(x, y, mv.dx * kSampleSlidingCell, mv.dy * kSampleSlidingCell));
        EXPECT_EQ(k + 1 == moves.size(), m.m_bSolved != 0) << k;
        if (k == 0) {
            // A game in progress comes back whole through the profile record.
            const std::vector<uint8_t> saved = SaveObject(sliding);
            LoadedChunk loaded(saved);
            ASSERT_EQ(QS_OK, sliding->LoadFromProfile(loaded.chunk));
            EXPECT_EQ(saved, SaveObject(sliding));
        }
    }
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));
    EXPECT_EQ(1u, w.ScriptLong("g_nSolved"));
    ASSERT_NO_FATAL_FAILURE(w.WaitFor("scene"));

    ASSERT_EQ(QS_OK, sliding->ExecuteCommand("reset"));
    EXPECT_EQ(0, m.m_bSolved);
    EXPECT_EQ(0, sliding->m_bFinished);
}

// Every mini-game in one game: each door of the scene leads to a level of its own, whose frames
// go on being drawn, and the scene comes back and takes the next door.
TEST(LevelScenes, EveryDoorLeadsToItsLevelInOneGameAndTheFramesGoOn)
{
    SceneWorld w;
    w.f.appData = ScratchDir() + std::string("levels_all");
    ASSERT_EQ(QS_OK, w.f.Start());
    w.f.world->GetSharedInfos()->m_bNoProfileSave = 1;
    ASSERT_NO_FATAL_FAILURE(w.PlayFromTitle());
    ASSERT_NO_FATAL_FAILURE(w.WaitFor("scene"));
    CObjectsBase* scene = w.Current();
    std::vector<CObjectsBase*> visited;
    for (const SampleSceneElement& door : SampleSceneElements()) {
        if (!door.door)
            continue;
        SCOPED_TRACE(door.name);
        w.Click(door.x, door.y);
        for (int i = 0; i < 300 && (w.Current() == scene || w.Current()->m_nStartState != 2); i++)
            ASSERT_NO_FATAL_FAILURE(w.Frames(1));
        CObjectsBase* level = w.Current();
        ASSERT_NE(scene, level);
        ASSERT_NE(nullptr, level->m_pszName);
        ASSERT_NO_FATAL_FAILURE(w.WaitFor(level->m_pszName));
        EXPECT_EQ(visited.end(), std::find(visited.begin(), visited.end(), level));
        visited.push_back(level);
        CMemEngine* engine = static_cast<CMemEngine*>(w.f.world->m_p3DEngine);
        engine->ClearRecords();
        ASSERT_NO_FATAL_FAILURE(w.Frames(10));
        EXPECT_GT(engine->m_draws.size(), 10u);
        ASSERT_EQ(QS_OK, w.Objects()->RequestObjectChange(scene->m_nObjectIndex, OBJECT_CHANGE_KEEP, 0));
        ASSERT_NO_FATAL_FAILURE(w.WaitFor("scene"));
    }
    EXPECT_GE(visited.size(), 4u);
}
