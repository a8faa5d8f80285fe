// BrixScript beside Lua 5.4: four programs run by both engines in the same process (a for loop
// with an addition, fibonacci through two mutually recursive functions, a host C function called
// each iteration, string building), recursion 5,000 levels deep, and the compile time of a
// 2,000-line script. Each side-by-side benchmark reports BrixScript's time as its own and the
// counters brix_ns and lua_ns (per loop iteration or call) and their ratio. The Windows build has
// no Lua: there the benchmarks run BrixScript alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BRIXSCRIPTLIB/BrixScript.h"

#ifdef QUALTRO_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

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

    // Runs name(n); false when the call fails.
    bool Run(const char* name, uint32_t n, uint32_t* result)
    {
        uintptr_t values[2] = {0, n};
        if (BrixScriptCall(ctx, mod, name, false, 0, values, 0x20000011u, -1) < 0)
            return false;
        *result = (uint32_t)values[0];
        return true;
    }
};

#ifdef QUALTRO_BENCH_LUA
uint32_t g_luaTicks = 0;

int LuaTick(lua_State*)
{
    ++g_luaTicks;
    return 0;
}

struct Lua {
    lua_State* L;
    int chunk = LUA_NOREF;

    explicit Lua(const char* source)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "tick", LuaTick);
        if (luaL_loadstring(L, source) == LUA_OK)
            chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Lua() { lua_close(L); }

    bool Run(uint32_t n, uint32_t* result)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
            return false;
        *result = (uint32_t)lua_tointeger(L, -1);
        lua_pop(L, 1);
        return true;
    }
};
#endif

// One program in both languages: a BrixScript function taking n, a Lua chunk taking n, and the
// number of loop iterations or calls that one run of size n makes.
struct Program {
    const char* brix;
    const char* lua;
    uint32_t n;
    double units;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void SideBySide(benchmark::State& state, const Program& p)
{
    Script s(p.brix);
    if (!s.mod) {
        state.SkipWithError("BrixScript load failed");
        return;
    }
#ifdef QUALTRO_BENCH_LUA
    Lua lua(p.lua);
    if (lua.chunk == LUA_NOREF) {
        state.SkipWithError("Lua load failed");
        return;
    }
#endif
    double brix = 0;
    uint32_t brixResult = 0;
#ifdef QUALTRO_BENCH_LUA
    double peer = 0;
    uint32_t peerResult = 0;
#endif
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (!s.Run("run", p.n, &brixResult)) {
            state.SkipWithError("BrixScript run failed");
            return;
        }
        Clock::time_point t1 = Clock::now();
        brix += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
#ifdef QUALTRO_BENCH_LUA
        t0 = Clock::now();
        if (!lua.Run(p.n, &peerResult)) {
            state.SkipWithError("Lua run failed");
            return;
        }
        peer += Seconds(t0, Clock::now());
        if (peerResult != brixResult) {
            state.SkipWithError("the two engines disagree");
            return;
        }
#endif
    }
    double units = p.units * (double)state.iterations();
    state.counters["brix_ns"] = brix * 1e9 / units;
#ifdef QUALTRO_BENCH_LUA
    state.counters["lua_ns"] = peer * 1e9 / units;
    state.counters["ratio"] = brix / peer;
#endif
}

// fib(20) makes 21,891 calls; depth(5000) makes 5,001.
const Program kLoop = {
    "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + 1; } return s; }",
    "local n = ... local s = 0 for i = 0, n - 1 do s = s + 1 end return s", 100000, 100000};

const Program kFib = {
    "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
    "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
    "function run(n) { return fa(n); }",
    "local fa, fb\n"
    "function fa(n) if n < 2 then return n end return fb(n - 1) + fb(n - 2) end\n"
    "function fb(n) if n < 2 then return n end return fa(n - 1) + fa(n - 2) end\n"
    "return fa(...)",
    20, 21891};

const Program kHost = {"function run(n) { for (var i = 0; i < n; i++) { tick(); } return n; }",
                       "local n = ... for i = 0, n - 1 do tick() end return n", 100000, 100000};

const Program kText = {
    "function run(n) { var t; for (var i = 0; i < n; i++) { t = \"item_\"; t = t + i; t = t + \".png\"; } return n; }",
    "local n = ... local t for i = 0, n - 1 do t = \"item_\" t = t .. i t = t .. \".png\" end return n", 100000,
    100000};

// Two functions calling each other n levels deep, then returning through every level.
const Program kDeep = {
    "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
    "function db(n) { if (n == 0) { return 0; } return da(n - 1) + 1; }\n"
    "function run(n) { return da(n); }",
    "local da, db\n"
    "function da(n) if n == 0 then return 0 end return db(n - 1) + 1 end\n"
    "function db(n) if n == 0 then return 0 end return da(n - 1) + 1 end\n"
    "return da(...)",
    5000, 5001};

void BM_ForLoopAddition(benchmark::State& state) { SideBySide(state, kLoop); }
BENCHMARK(BM_ForLoopAddition)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MutualFibonacci(benchmark::State& state) { SideBySide(state, kFib); }
BENCHMARK(BM_MutualFibonacci)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HostCallEachIteration(benchmark::State& state) { SideBySide(state, kHost); }
BENCHMARK(BM_HostCallEachIteration)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StringBuilding(benchmark::State& state) { SideBySide(state, kText); }
BENCHMARK(BM_StringBuilding)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Recursion5000Levels(benchmark::State& state) { SideBySide(state, kDeep); }
BENCHMARK(BM_Recursion5000Levels)->UseManualTime()->Unit(benchmark::kMillisecond);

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

}  // namespace
