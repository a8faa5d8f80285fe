// A list of 200 entries (one page drawn, the others waiting their turn) laid out and drawn by the
// items-to-find list in the sample game on the memory renderer, beside the same page's captions
// measured and drawn with the font directly. The counter "ratio" is the list's time over the
// font's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times two ways of putting the same captions on screen and reports their ratio. It starts the
// sample game, runs it into play on a fake clock, replaces the entries of the sample list and lays
// them out once to learn the first page's captions. Each measured pass then times the list's
// layout and drawing, followed by the font measuring and drawing those captions at the same
// places. The fake clock moves only the game, while the timings come from the steady clock.
double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

constexpr uint32_t kEntries = 200;

void BM_ItemsListOf200Entries(benchmark::State& state)
{
    FakeClock clock;
    GameFixture f;
    // Each frame advances the game by a thirtieth of a second, however long it really takes.
    auto frame = [&]() {
        clock.Advance(FakeClock::s_frequency / 30);
        return f.world->RunFrame();
    };
    if (QFailed(f.Start())) {
        state.SkipWithError("no game");
        return;
    }
    // Waits at most 300 frames, ten seconds of game time, for play to begin.
    for (int i = 0; i < 300 && f.world->GetState() != WORLD_STATE_PLAYING; i++)
        frame();
    for (int i = 0; i < 40; i++)
        frame();
    CObjectsManager* objects = f.world->m_pObjectsManager;
    CObjectsBase* scene = objects->GetObject((int32_t)kSampleSceneObject);
    auto* list = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(objects->GetObject((int32_t)kSampleItemsListObject));
    CToolbarList* entries = list ? list->GetList((int32_t)kSampleSceneObject) : nullptr;
    CVessaFont* font = list ? list->Services()->GetTextFont() : nullptr;
    if (!scene || !entries || !font) {
        state.SkipWithError("no sample list");
        return;
    }
    // Entries over the scene's elements, in pages.
    entries->m_nOptions = LIST_OPTION_MULTI_PAGE;
    entries->m_entries.clear();
    for (uint32_t i = 0; i < kEntries; i++) {
        SToolbarListEntry e;
        // Elements repeat once the scene's own run out: with 14 of them, entry 14 shows element 0
        // again.
        e.nElement = i % scene->m_nElementCount;
        e.nState = ENTRY_SHOWN;
        entries->m_entries.push_back(e);
    }
    // The order must be built before the layout, and the layout before the pages are read, as
    // captions are found through both.
    entries->BuildOrder(nullptr);
    entries->m_nRemaining = kEntries;
    if (QFailed(list->LayoutList(entries))) {
        state.SkipWithError("no layout");
        return;
    }
    const SToolbarListPage& page = entries->m_pages[0];
    // Captions are collected in page order, so captions[i] belongs to positions[i].
    std::vector<std::u16string> captions;
    for (uint32_t p = page.nFirst; p < page.nFirst + page.nCount; p++)
        captions.push_back(list->Caption(*entries, entries->m_entries[entries->m_order[p]]));
    const SharedInfos* s = f.world->GetSharedInfos();
    const float width = s->m_styleToolbar.fWidth * s->m_fTextScale, height = s->m_styleToolbar.fHeight * s->m_fTextScale;

    double listTime = 0.0, fontTime = 0.0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        list->LayoutList(entries);
        list->Render();
        Clock::time_point t1 = Clock::now();
        for (size_t i = 0; i < captions.size(); i++) {
            const C3DVector size = font->MeasureText(captions[i].c_str(), width, height);
            // Keeps the compiler from removing the measurement, whose result is not used
            // otherwise.
            benchmark::DoNotOptimize(size);
            font->DrawText(captions[i].c_str(), page.positions[i].x, page.positions[i].y, 0.0f,
                           TEXT_CENTER_X | TEXT_CENTER_Y, s->m_styleToolbar.color, width, height, nullptr, nullptr, 0);
        }
        Clock::time_point t2 = Clock::now();
        listTime += Seconds(t1 - t0);
        fontTime += Seconds(t2 - t1);
    }
    state.counters["pages"] = (double)entries->m_pages.size();
    state.counters["captions"] = (double)captions.size();
    state.counters["list_us"] = 1e6 * listTime / (double)state.iterations();
    state.counters["font_us"] = 1e6 * fontTime / (double)state.iterations();
    // A ratio of the two totals, so longer passes weigh more than in an average of ratios.
    state.counters["ratio"] = listTime / fontTime;
}
BENCHMARK(BM_ItemsListOf200Entries)->Unit(benchmark::kMicrosecond);

}  // namespace
