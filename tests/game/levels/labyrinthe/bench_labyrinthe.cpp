// The maze level's frame (update and drawing) on the memory renderer, beside a hidden-object scene
// object made over the same files that draws as many quads with the ordinary element pass; the
// counter "ratio" is the maze's time over the scene's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelLabyrinthe.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

struct BenchWorld {
    FakeClock clock;
    GameFixture f;
    CObjectsLevelLabyrinthe* maze = nullptr;
    CObjectsBase* scene = nullptr;

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(FakeClock::s_frequency / 30);
            f.world->RunFrame();
        }
    }
    bool Start()
    {
        if (QFailed(f.Start()))
            return false;
        // The objects manager comes with the world's load, some frames after the start.
        for (int i = 0; i < 300 && !(f.world->GetState() == WORLD_STATE_PLAYING && f.world->m_pObjectsManager &&
                                     f.world->m_pObjectsManager->m_pCurrent);
             i++)
            Frames(1);
        Frames(40);
        CObjectsManager* objects = f.world->m_pObjectsManager;
        if (!objects)
            return false;
        maze = static_cast<CObjectsLevelLabyrinthe*>(objects->GetObject((int32_t)kSampleLabyrintheObject));
        if (!maze || QFailed(objects->RequestObjectChange((int32_t)kSampleLabyrintheObject, -1, false)))
            return false;
        for (int i = 0; i < 200 && objects->m_pCurrent != maze; i++)
            Frames(1);
        Frames(40);
        if (objects->m_pCurrent != maze || maze->Model().m_pieces.empty())
            return false;
        // The scene over the maze's files: every item drawn by the element pass, the two that the
        // maze does not show hidden.
        scene = CreateObjectOfKind(f.world->GetContext(), OBJECT_KIND_EXPLORATION, (int32_t)kSampleLabyrintheObject, 0);
        char16_t name[WORLD_TEXT_SIZE];
        FormatObjectFileName(name, f.world->GetContext(), (int32_t)kSampleLabyrintheObject, u".raw");
        if (!scene || QFailed(scene->Load()) || QFailed(scene->ReadElementInfos(name)) ||
            QFailed(scene->LoadReleaseModel((int32_t)kSampleLabyrintheObject)))
            return false;
        scene->UpdateComponents();
        // The title shows the maze's text.
        const int32_t title = scene->FindElementIndex("title");
        scene->GetElement((uint32_t)title)->m_nTextIndex = maze->GetElement((uint32_t)title)->m_nTextIndex;
        for (const char* hidden : {"gate_open", "switch_down"}) {
            SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(hidden));
            e->m_nFlags |= ELEMENT_HIDDEN;
            e->m_fAlpha = 0.0f;
        }
        return true;
    }
    ~BenchWorld()
    {
        if (scene) {
            scene->Release();
            delete scene;
        }
    }
};

CMemEngine* Engine()
{
    return CMemEngine::s_pLast;
}

// One frame of an object; the quads it drew.
size_t Frame(CObjectsBase* o)
{
    Engine()->ClearRecords();
    o->Update();
    o->Render();
    return Engine()->m_draws.size();
}

void BM_LabyrintheFrame(benchmark::State& state)
{
    BenchWorld w;
    if (!w.Start()) {
        state.SkipWithError("the maze did not start");
        return;
    }
    size_t mazeQuads = 0, sceneQuads = 0;
    double mazeTime = 0.0, sceneTime = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mazeQuads = Frame(w.maze);
        const auto t1 = Clock::now();
        sceneQuads = Frame(w.scene);
        const auto t2 = Clock::now();
        mazeTime += std::chrono::duration<double>(t1 - t0).count();
        sceneTime += std::chrono::duration<double>(t2 - t1).count();
    }
    if (mazeQuads != sceneQuads) {
        const std::string why = "the two frames draw different numbers of quads: " + std::to_string(mazeQuads) + " and " +
                                std::to_string(sceneQuads);
        state.SkipWithError(why.c_str());
    }
    state.counters["quads"] = (double)mazeQuads;
    state.counters["maze_us"] = mazeTime * 1e6 / (double)state.iterations();
    state.counters["scene_us"] = sceneTime * 1e6 / (double)state.iterations();
    state.counters["ratio"] = sceneTime > 0.0 ? mazeTime / sceneTime : 0.0;
}
BENCHMARK(BM_LabyrintheFrame)->MinTime(1.0);

}  // namespace
