// Script built-ins: registering the 109 object built-ins on 500 objects' scripts, beside the
// same names put into a plain unordered_map per object; the ratio is ours over the plain one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "HiddenObjects/src.v3/ScriptBuiltins.h"
#include "tests/game_scripts/ScriptCoreWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_RegisterBuiltinsOn500Objects(benchmark::State& state)
{
    const int32_t objects = 500;
    ScriptCoreWorld w(objects, "");
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        // Fresh scripts (with their global built-ins) are made outside the measure.
        for (int32_t i = 0; i < objects; i++)
            w.objects.GetObject(i)->m_pScript = w.scripts.CreateScript(i, w.scripts.GetMainScript());
        Clock::time_point t0 = Clock::now();
        for (int32_t i = 0; i < objects; i++)
            if (QFailed(w.objects.GetObject(i)->RegisterScriptFunctions()))
                state.SkipWithError("registration failed");
        Clock::time_point t1 = Clock::now();
        for (int32_t i = 0; i < objects; i++) {
            std::unordered_map<std::string, const ScriptBuiltinRow*> names;
            for (const ScriptBuiltinRow& row : ObjectBuiltinTable)
                names.emplace(row.szName, &row);
            benchmark::DoNotOptimize(names);
        }
        Clock::time_point t2 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        ours += Seconds(t0, t1);
        plain += Seconds(t1, t2);
        for (int32_t i = 0; i < objects; i++) {
            w.scripts.DeleteScript(w.objects.GetObject(i)->m_pScript);
            w.objects.GetObject(i)->m_pScript = nullptr;
        }
    }
    state.counters["plain_ms"] = plain / (double)state.iterations() * 1000.0;
    state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_RegisterBuiltinsOn500Objects)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
