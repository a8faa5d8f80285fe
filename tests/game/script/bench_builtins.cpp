// Item built-ins called from a script, 100,000 times in a script loop over an object of 50
// items: setItemsShow("a, b, c") and getItemsCount("*", "hidden", "count"). Beside each, the same
// work written plainly in C++ over the same items (names looked up in a hash map, flags set or
// counted); the ratio is ours over the plain one, per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <unordered_map>

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "tests/game/script/ScriptCoreWorld.h"
#include "tools/fixtures/FixturesObjects.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 100000;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Items a..z then item26..item49.
std::string ItemName(uint32_t i)
{
    return i < 26 ? std::string(1, (char)('a' + i)) : "item" + std::to_string(i);
}

struct BenchWorld {
    ScriptCoreWorld w{1, ""};
    CObjectsBase* object = nullptr;

    BenchWorld()
    {
        object = w.objects.GetObject(0);
        EIFile f;
        f.name = "scene";
        for (uint32_t i = 0; i < 50; i++) {
            EIElement e;
            e.name = ItemName(i);
            f.elements.push_back(e);
        }
        f.steps = {1};
        std::vector<uint8_t> bytes = WriteElementInfo(f);
        object->ReadElementInfosFromMemory(bytes.data(), bytes.size());
        object->CreateScriptContext();
        const char* source =
            "function show() { var i = 0; while (i < 100000) { setItemsShow(\"a, b, c\"); i = i + 1; } }\n"
            "function count() { var i = 0; var n = 0; while (i < 100000) {"
            " n = getItemsCount(\"*\", \"hidden\", \"count\"); i = i + 1; } }\n";
        static_cast<CScriptBaseBrix*>(object->m_pScript)->RunBuffer(source, std::strlen(source));
    }
    bool Call(const char* name)
    {
        return QSucceeded(w.scripts.CallFunctionByName(object->m_pScript, name, false, nullptr, 0, -1));
    }
};

// Plain C++: the names in a hash map, the items' flags in the object's own records.
struct PlainItems {
    std::unordered_map<std::string, uint32_t> index;
    explicit PlainItems(CObjectsBase* object)
    {
        for (uint32_t i = 0; i < object->m_nElementCount; i++)
            index.emplace(object->GetElement(i)->m_pszName, i);
    }
};

void Run(benchmark::State& state, const char* function, const std::function<void(BenchWorld&, PlainItems&)>& plain)
{
    BenchWorld b;
    PlainItems items(b.object);
    double ours = 0.0, mine = 0.0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (!b.Call(function))
            state.SkipWithError("script call failed");
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kCalls; i++)
            plain(b, items);
        Clock::time_point t2 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        ours += Seconds(t0, t1);
        mine += Seconds(t1, t2);
    }
    double n = (double)state.iterations() * kCalls;
    state.counters["us_per_call"] = ours / n * 1e6;
    state.counters["plain_us_per_call"] = mine / n * 1e6;
    state.counters["ratio"] = mine > 0.0 ? ours / mine : 0.0;
}

void BM_SetItemsShowThreeNames(benchmark::State& state)
{
    Run(state, "show", [](BenchWorld& b, PlainItems& items) {
        // The list is split at its commas and each name looked up, as the script's list is.
        std::string list = "a, b, c";
        benchmark::DoNotOptimize(list.data());
        size_t at = 0;
        while (at != std::string::npos) {
            size_t comma = list.find(',', at);
            size_t start = list.find_first_not_of(' ', at);
            auto found = items.index.find(list.substr(start, comma == std::string::npos ? comma : comma - start));
            if (found != items.index.end()) {
                SElementInfo* e = b.object->GetElement(found->second);
                e->m_nFlags &= ~ELEMENT_HIDDEN;
                e->m_fAlpha = 1.0f;
            }
            at = comma == std::string::npos ? comma : comma + 1;
        }
    });
}
BENCHMARK(BM_SetItemsShowThreeNames)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetItemsCountHiddenOf50(benchmark::State& state)
{
    Run(state, "count", [](BenchWorld& b, PlainItems&) {
        int32_t n = 0;
        for (uint32_t i = 0; i < b.object->m_nElementCount; i++)
            n += (b.object->GetElement(i)->m_nFlags & ELEMENT_HIDDEN) != 0;
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_GetItemsCountHiddenOf50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
