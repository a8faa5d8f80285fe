// BrixScript: compile time of a 2,000-line script, run time of a one-million-iteration loop with
// an addition and a comparison, and a loop with one host call per iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "BRIXSCRIPTLIB/BrixScript.h"

namespace {

QSTATUS Tick(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    ++*(uint32_t*)word1;
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

struct Script {
    BrixScriptContext* ctx;
    BrixScriptModule* mod;
    uint32_t ticks = 0;

    explicit Script(const std::string& source)
    {
        ctx = BrixScriptCreateContext();
        mod = BrixScriptCreateModule(ctx, nullptr);
        BrixScriptRegisterHostFunction(ctx, mod, "tick", Tick, 0, (uintptr_t)&ticks, 0, 0);
        if (BrixScriptLoadFromMemory(ctx, mod, source.data(), source.size()) < 0 ||
            BrixScriptCall(ctx, mod, nullptr, false, 0, nullptr, 0, -1) < 0)
            mod = nullptr;
    }
    ~Script() { BrixScriptDestroyContext(ctx); }
};

std::string LongScript()
{
    std::string s = "var total = 0;\n";
    int lines = 1;
    for (int f = 0; lines < 2000; ++f) {
        s += "function f" + std::to_string(f) + "(a, b) {\n";
        s += "  var x = a + b * 2;\n";
        s += "  if (x > 10) { x = x - 1; } else { x = x + 1; }\n";
        s += "  for (var i = 0; i < 3; i++) { x += i; }\n";
        s += "  tick();\n";
        s += "  return x;\n";
        s += "}\n";
        s += "total = total + f" + std::to_string(f) + "(1, 2);\n";
        lines += 8;
    }
    return s;
}

void BM_Compile2000Lines(benchmark::State& state)
{
    std::string source = LongScript();
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = BrixScriptCreateModule(ctx, nullptr);
    uint32_t ticks = 0;
    BrixScriptRegisterHostFunction(ctx, mod, "tick", Tick, 0, (uintptr_t)&ticks, 0, 0);
    for (auto _ : state) {
        if (BrixScriptLoadFromMemory(ctx, mod, source.data(), source.size()) < 0) {
            state.SkipWithError("compile failed");
            break;
        }
    }
    state.counters["lines"] = 2000;
    BrixScriptDestroyContext(ctx);
}
BENCHMARK(BM_Compile2000Lines)->Unit(benchmark::kMillisecond);

void RunLoop(benchmark::State& state, const char* source)
{
    Script s(source);
    if (!s.mod) {
        state.SkipWithError("load failed");
        return;
    }
    uintptr_t values[2] = {0, 1000000};
    uint64_t instructions = 0;
    for (auto _ : state) {
        uint64_t before = s.ctx->instructionCount;
        if (BrixScriptCall(s.ctx, s.mod, "loop", false, 0, values, 0x20000011u, -1) < 0) {
            state.SkipWithError("run failed");
            break;
        }
        instructions += s.ctx->instructionCount - before;
    }
    state.counters["instructions/s"] = benchmark::Counter((double)instructions, benchmark::Counter::kIsRate);
}

void BM_LoopAddCompare(benchmark::State& state)
{
    RunLoop(state, "function loop(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + 1; } return s; }");
}
BENCHMARK(BM_LoopAddCompare)->Unit(benchmark::kMillisecond);

void BM_LoopHostCall(benchmark::State& state)
{
    RunLoop(state, "function loop(n) { for (var i = 0; i < n; i++) { tick(); } return 0; }");
}
BENCHMARK(BM_LoopHostCall)->Unit(benchmark::kMillisecond);

}  // namespace
