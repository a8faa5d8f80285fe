// A relayout of the menu's lists (3 profile rows, 6 options, 17 languages in two columns, the name
// page, the confirmation and a wrapped notice) with the sample game's strings and font, beside
// measuring the same texts with the font alone. The counter "ratio" is the layout over the
// measures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns one record array: allocated with the list and freed with the same count. A copy would share
// the records and free them twice, which is why the lists below are held by pointer.
struct List {
    SMenuButton* records = nullptr;
    uint32_t count = 0;
    float margin = 0.0f;
    List(uint32_t n, float m) : records(AllocButtonList(n)), count(n), margin(m) {}
    ~List() { FreeButtonList(records, count); }
};

// Plays the game up to its title, builds the lists once, then times two passes over the same
// records in each iteration: the layout of the lists, and the bare text measures it is compared
// with.
void BM_MenuRelayout(benchmark::State& state)
{
    FakeClock clock;
    GameFixture f;
    if (QFailed(f.Start())) {
        state.SkipWithError("no game");
        return;
    }
    // The title, once its fade has ended.
    auto onTitle = [&] {
        // The manager and its current object can still be null in early frames, so both are tested
        // before the kind is read.
        const CObjectsManager* objects = f.world->m_pObjectsManager;
        return f.world->GetState() == WORLD_STATE_PLAYING && objects && objects->m_pCurrent &&
               objects->m_pCurrent->m_nKind == OBJECT_KIND_MENU;
    };
    // At most 400 frames of a thirtieth of a second, about 13 seconds of game time; the loop ends
    // as soon as the title is current.
    for (int i = 0; i < 400 && !onTitle(); i++) {
        clock.Advance(FakeClock::s_frequency / 30);
        f.world->RunFrame();
    }
    for (int i = 0; i < 40; i++) {
        clock.Advance(FakeClock::s_frequency / 30);
        f.world->RunFrame();
    }
    // Asked again because the loop may have run out of frames. A null menu gives a null font, and
    // the check below then skips the run.
    auto* menu = onTitle() ? dynamic_cast<CObjectsInterfaceMenu*>(f.world->m_pObjectsManager->GetMenuObject())
                           : nullptr;
    CVessaFont* font = menu ? menu->Font() : nullptr;
    float topLeft[3] = {0, 0, 0}, bottomRight[3] = {0, 0, 0};
    if (!font || !menu->GetPopupRect(topLeft, bottomRight)) {
        state.SkipWithError("no title");
        return;
    }
    const float sx = menu->TextScaleX(), sy = menu->TextScaleY();
    // Allocated after the last early return, so a skipped run leaves no list behind.
    std::vector<List*> lists;
    lists.push_back(new List(3, 4.0f * sx));
    for (uint32_t i = 0; i < 3; i++) {
        lists.back()->records[i].nCode1 = MENU_STRING_SLOT_NAME + i;
        lists.back()->records[i].nCode2 = MENU_STRING_EMPTY_SLOT;
    }
    const uint32_t options[6] = {MENU_STRING_MUSIC, MENU_STRING_SOUNDS, MENU_STRING_DELETE_QUESTION,
                                 MENU_STRING_FULLSCREEN, MENU_STRING_LANGUAGE, MENU_STRING_CREDITS};
    lists.push_back(new List(6, 2.0f * sx));
    for (uint32_t i = 0; i < 6; i++)
        lists.back()->records[i].nCode1 = options[i];
    lists.push_back(new List(17, 2.0f * sx));
    for (uint32_t l = 0; l < 17; l++) {
        SMenuButton& r = lists.back()->records[l];
        r.nCode1 = MENU_STRING_LANGUAGE_NAME + l;
        // Even entries go left and odd ones right: 9 left and 8 right, so the last language has no
        // partner in its row.
        r.nColumn = l % 2 ? MENU_COLUMN_RIGHT : MENU_COLUMN_LEFT;
        r.nHalfRow = 1;
    }
    const uint32_t name[4] = {MENU_STRING_NAME_TITLE, MENU_STRING_NAME_FIELD, MENU_STRING_OK, MENU_STRING_CANCEL};
    lists.push_back(new List(4, 0.0f));
    for (uint32_t i = 0; i < 4; i++) {
        lists.back()->records[i].nCode1 = name[i];
        // OK (i = 2) gets column 1 and Cancel (i = 3) column 2. The cast comes before the
        // subtraction to keep it signed.
        lists.back()->records[i].nColumn = i < 2 ? MENU_COLUMN_CENTRE : (int32_t)i - 1;
    }
    lists.push_back(new List(3, 0.0f));
    lists.back()->records[0].nCode1 = MENU_STRING_QUIT_QUESTION;
    lists.back()->records[0].nCode2 = MENU_STRING_DELETE_QUESTION;
    lists.back()->records[1].nCode1 = MENU_STRING_YES;
    lists.back()->records[1].nColumn = MENU_COLUMN_LEFT;
    lists.back()->records[2].nCode1 = MENU_STRING_NO;
    lists.back()->records[2].nColumn = MENU_COLUMN_RIGHT;
    lists.push_back(new List(1, 0.0f));
    lists.back()->records[0].nCode1 = MENU_STRING_NOTICE_A;
    // An owned text is wrapped into a new copy on each layout, so this list adds the cost of line
    // breaking to the layout's time.
    lists.back()->records[0].nOwnsText = 1;

    CMenuTextSource& texts = menu->Texts();
    double layout = 0.0, measures = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (List* l : lists)
            LayoutButtonList(texts, l->records, l->count, topLeft, bottomRight, l->margin, 1.0f, 1.0f, sx, sy);
        const Clock::time_point t1 = Clock::now();
        float sum = 0.0f;
        for (List* l : lists)
            for (uint32_t i = 0; i < l->count; i++) {
                const SMenuButton& r = l->records[i];
                sum += font->MeasureText(texts.CommonText(r.nCode1), sx, sy).x;
                // Code 0 stands for no second text.
                if (r.nCode2)
                    sum += font->MeasureText(texts.CommonText(r.nCode2), sx, sy).x;
            }
        // Keeps the compiler from dropping the measures, whose sum is not used otherwise.
        benchmark::DoNotOptimize(sum);
        const Clock::time_point t2 = Clock::now();
        layout += std::chrono::duration<double>(t1 - t0).count();
        measures += std::chrono::duration<double>(t2 - t1).count();
    }
    for (List* l : lists)
        delete l;
    state.counters["layout_us"] = 1e6 * layout / (double)state.iterations();
    state.counters["measures_us"] = 1e6 * measures / (double)state.iterations();
    // Both sums cover the same iterations, so the quotient needs no averaging.
    state.counters["ratio"] = layout / measures;
}
BENCHMARK(BM_MenuRelayout)->Unit(benchmark::kMicrosecond);

}  // namespace
