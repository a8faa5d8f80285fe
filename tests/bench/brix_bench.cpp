// BrixScript beside Lua 5.4: programs written the way scripts are written (loops of each kind with
// conditions inside, if / else-if chains, globals and locals, integer and float arithmetic, string
// building and comparison, script calls with 0 to 6 arguments, recursion called from the host and
// from a script, a host C function with and without arguments, a host calling small script
// functions as event handlers, early returns and nested blocks), each run by both engines in
// the same process, and the compile time of a 2,000-line script. Each side-by-side benchmark
// reports BrixScript's time as its own and the counters brix_ns and lua_ns (per loop iteration or
// call) and their ratio; the last one reports the median and the largest of the ratios measured
// in the run. The Windows build has no Lua: there the benchmarks run BrixScript alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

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

// cellOf(a, b): a game built-in with two numbers that returns one, read as the game reads them.
uint32_t CellOf(uint32_t a, uint32_t b) { return (a ^ b) & 7; }

QSTATUS CellOfHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
                 uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result,
                 uint32_t, uint32_t)
{
    uint32_t a = BrixScriptGetArgLong(ctx, mod, stub, frame, 1);
    uint32_t b = BrixScriptGetArgLong(ctx, mod, stub, frame, 2);
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = CellOf(a, b);
    return BRIXSCRIPT_CONTINUE;
}

// The arguments the host passes to the k-th call of an event handler.
uint32_t HandlerArgument(uint32_t k, uint32_t position)
{
    const uint32_t args[3] = {k, k & 255, 3};
    return args[position];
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
        BrixScriptRegisterHostFunction(ctx, mod, "cellOf", CellOfHost, 0x20000011u, 0, 0, 0);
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

    // Calls name n times with arguments each (0 to 3) as the game calls an event handler and adds
    // up what it returns; false when a call fails.
    bool Handle(const char* name, uint32_t arguments, uint32_t n, uint32_t* result)
    {
        BrixScriptTypeWord typeWord = (arguments + 1) << 28 | (0x1111u & ((1u << 4 * (arguments + 1)) - 1));
        uint32_t sum = 0;
        for (uint32_t k = 0; k < n; ++k) {
            uintptr_t values[4] = {0};
            for (uint32_t i = 0; i < arguments; ++i)
                values[i + 1] = HandlerArgument(k, i);
            if (BrixScriptCall(ctx, mod, name, false, 0, values, typeWord, -1) < 0)
                return false;
            sum += (uint32_t)values[0];
        }
        *result = sum;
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

int LuaCellOf(lua_State* L)
{
    lua_pushinteger(L, CellOf((uint32_t)lua_tointeger(L, 1), (uint32_t)lua_tointeger(L, 2)));
    return 1;
}

struct Lua {
    lua_State* L;
    bool ready = false;

    // Runs the chunk once, which defines the program's functions as globals.
    explicit Lua(const char* source)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "tick", LuaTick);
        lua_register(L, "cellOf", LuaCellOf);
        ready = luaL_loadstring(L, source) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
    }
    ~Lua() { lua_close(L); }

    bool Run(const char* name, uint32_t n, uint32_t* result)
    {
        lua_getglobal(L, name);
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
            return false;
        *result = (uint32_t)lua_tointeger(L, -1);
        lua_pop(L, 1);
        return true;
    }

    bool Handle(const char* name, uint32_t arguments, uint32_t n, uint32_t* result)
    {
        uint32_t sum = 0;
        for (uint32_t k = 0; k < n; ++k) {
            lua_getglobal(L, name);
            for (uint32_t i = 0; i < arguments; ++i)
                lua_pushinteger(L, HandlerArgument(k, i));
            if (lua_pcall(L, (int)arguments, 1, 0) != LUA_OK)
                return false;
            sum += (uint32_t)lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        *result = sum;
        return true;
    }
};
#endif

// One program in both languages: BrixScript and Lua sources, the function the host calls in each
// with n, and the number of loop iterations or calls that one run of size n makes. An event
// handler (handlerArguments 0 to 3) is called n times by the host with that many arguments instead.
struct Program {
    const char* name;
    const char* brix;
    const char* lua;
    const char* brixEntry;
    const char* luaEntry;
    uint32_t n;
    double units;
    int handlerArguments = -1;
};

// One run of p on either engine.
template <class Engine>
bool RunProgram(Engine& engine, const Program& p, const char* entry, uint32_t* result)
{
    if (p.handlerArguments < 0)
        return engine.Run(entry, p.n, result);
    return engine.Handle(entry, (uint32_t)p.handlerArguments, p.n, result);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

#ifdef QUALTRO_BENCH_LUA
// The last ratio of each side-by-side benchmark run so far, for the summary.
std::map<std::string, double>& Ratios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}
#endif

void SideBySide(benchmark::State& state, const Program& p)
{
    Script s(p.brix);
    if (!s.mod) {
        state.SkipWithError("BrixScript load failed");
        return;
    }
#ifdef QUALTRO_BENCH_LUA
    Lua lua(p.lua);
    if (!lua.ready) {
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
        if (!RunProgram(s, p, p.brixEntry, &brixResult)) {
            state.SkipWithError("BrixScript run failed");
            return;
        }
        Clock::time_point t1 = Clock::now();
        brix += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
#ifdef QUALTRO_BENCH_LUA
        t0 = Clock::now();
        if (!RunProgram(lua, p, p.luaEntry, &peerResult)) {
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
    Ratios()[p.name] = brix / peer;
#endif
}

// Scripts are written as a game maker writes them. BrixScript has no operator precedence (operands
// combine left to right), so the Lua twins put in the parentheses that give the same value, and
// wrap to 32 bits where a value could leave that range.
const Program kPrograms[] = {
    {"ForLoopAddition",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + 1; } return s; }",
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + 1 end return s end", "run", "run", 100000, 100000},
    {"WhileLoopIfElse",
     "function run(n) { var s = 0; var k = 0; var t = 0;\n"
     "  while (k < n) { if (t == 0) { s = s + 2; t = 1; } else { s = s + 1; t = 0; } k = k + 1; }\n"
     "  return s; }",
     "function run(n) local s, k, t = 0, 0, 0\n"
     "  while k < n do if t == 0 then s = s + 2 t = 1 else s = s + 1 t = 0 end k = k + 1 end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    {"ForLoopIfElse",
     "function run(n) { var a = 0; var b = 0;\n"
     "  for (var i = 0; i < n; i++) { if (i < 500) { a = a + i; } else { b = b + 1; } }\n"
     "  return a + b; }",
     "function run(n) local a, b = 0, 0\n"
     "  for i = 0, n - 1 do if i < 500 then a = a + i else b = b + 1 end end\n"
     "  return a + b end",
     "run", "run", 100000, 100000},
    {"NestedLoopsElseIfChain",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) { for (var j = 0; j < 10; j++) {\n"
     "    if (j < 3) { s = s + 1; } else if (j < 6) { s = s + 2; } else { s = s + 3; } } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do for j = 0, 9 do\n"
     "    if j < 3 then s = s + 1 elseif j < 6 then s = s + 2 else s = s + 3 end end end\n"
     "  return s end",
     "run", "run", 10000, 100000},
    {"GlobalIncrement",
     "var counter = 0;\n"
     "function run(n) { counter = 0; for (var i = 0; i < n; i++) { counter = counter + 1; } return counter; }",
     "counter = 0\n"
     "function run(n) counter = 0 for i = 0, n - 1 do counter = counter + 1 end return counter end",
     "run", "run", 100000, 100000},
    {"GlobalsAndLocals",
     "var scale = 3; var total = 0;\n"
     "function run(n) { total = 0; var step = 0;\n"
     "  for (var i = 0; i < n; i++) { step = i + scale; if (step > 40) { total = total + step; } }\n"
     "  return total; }",
     "scale = 3 total = 0\n"
     "function run(n) total = 0 local step = 0\n"
     "  for i = 0, n - 1 do step = i + scale if step > 40 then total = total + step end end\n"
     "  return total end",
     "run", "run", 100000, 100000},
    {"IntegerArithmetic",
     "function run(n) { var h = 7; var d = 0;\n"
     "  for (var i = 0; i < n; i++) { h = h + i * 3 / 4; d = h - i; if (d > h) { d = 0; } }\n"
     "  return h + d; }",
     "function run(n) local h, d = 7, 0\n"
     "  for i = 0, n - 1 do h = (h + i) * 3 // 4 d = h - i if d > h then d = 0 end end\n"
     "  return h + d end",
     "run", "run", 100000, 100000},
    {"FloatArithmetic",
     "function run(n) { var x = 0.0; var c = 0;\n"
     "  for (var i = 0; i < n; i++) { x = x + 0.5; if (x > 100.0) { x = x - 100.0; c = c + 1; } }\n"
     "  return c; }",
     "function run(n) local x, c = 0.0, 0\n"
     "  for i = 0, n - 1 do x = x + 0.5 if x > 100.0 then x = x - 100.0 c = c + 1 end end\n"
     "  return c end",
     "run", "run", 100000, 100000},
    {"StringBuilding",
     "function run(n) { var t; for (var i = 0; i < n; i++) { t = \"item_\"; t = t + i; t = t + \".png\"; } return n; }",
     "function run(n) local t for i = 0, n - 1 do t = \"item_\" t = t .. i t = t .. \".png\" end return n end",
     "run", "run", 100000, 100000},
    {"StringComparison",
     "function run(n) { var a = \"red\"; var b = \"blue\"; var c = 0;\n"
     "  for (var i = 0; i < n; i++) {\n"
     "    if (a == b) { c = c + 1; } else if (a != \"red\") { c = c + 2; } else { c = c + 3; }\n"
     "    if (b == \"blue\") { c = c + 1; } }\n"
     "  return c; }",
     "function run(n) local a, b, c = \"red\", \"blue\", 0\n"
     "  for i = 0, n - 1 do\n"
     "    if a == b then c = c + 1 elseif a ~= \"red\" then c = c + 2 else c = c + 3 end\n"
     "    if b == \"blue\" then c = c + 1 end end\n"
     "  return c end",
     "run", "run", 100000, 100000},
    {"CallNoArguments",
     "function seven() { return 7; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + seven(); } return s; }",
     "local function seven() return 7 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + seven() end return s end",
     "run", "run", 100000, 100000},
    {"CallTwoArguments",
     "function add2(a, b) { return a + b; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = add2(s, i); } return s; }",
     "local function add2(a, b) return a + b end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = add2(s, i) end return s end",
     "run", "run", 100000, 100000},
    {"CallFourArguments",
     "function add4(a, b, c, d) { return a + b + c + d; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = add4(s, i, 1, 2); } return s; }",
     "local function add4(a, b, c, d) return a + b + c + d end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = add4(s, i, 1, 2) end return s end",
     "run", "run", 100000, 100000},
    {"CallSixArguments",
     "function add6(a, b, c, d, e, g) { var x = a + b + c; return x + d + e + g; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = add6(s, i, 1, 2, 3, 4); } return s; }",
     "local function add6(a, b, c, d, e, g) local x = a + b + c return x + d + e + g end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = add6(s, i, 1, 2, 3, 4) end return s end",
     "run", "run", 100000, 100000},
    // fib(20) makes 21,891 calls.
    {"FibonacciFromScript",
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
     "function run(n) { return fa(n); }",
     "local fa, fb\n"
     "function fa(n) if n < 2 then return n end return fb(n - 1) + fb(n - 2) end\n"
     "function fb(n) if n < 2 then return n end return fa(n - 1) + fa(n - 2) end\n"
     "function run(n) return fa(n) end",
     "run", "run", 20, 21891},
    // fib(12) makes 465 calls, the first one from the host.
    {"FibonacciFromHost",
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }",
     "local fa, fb\n"
     "function fa(n) if n < 2 then return n end return fb(n - 1) + fb(n - 2) end\n"
     "function fb(n) if n < 2 then return n end return fa(n - 1) + fa(n - 2) end\n"
     "host_fa = fa",
     "fa", "host_fa", 12, 465},
    // Two functions calling each other n levels deep, then returning through every level.
    {"Recursion5000LevelsFromScript",
     "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
     "function db(n) { if (n == 0) { return 0; } return da(n - 1) + 1; }\n"
     "function run(n) { return da(n); }",
     "local da, db\n"
     "function da(n) if n == 0 then return 0 end return db(n - 1) + 1 end\n"
     "function db(n) if n == 0 then return 0 end return da(n - 1) + 1 end\n"
     "function run(n) return da(n) end",
     "run", "run", 5000, 5001},
    {"Recursion5000LevelsFromHost",
     "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
     "function db(n) { if (n == 0) { return 0; } return da(n - 1) + 1; }",
     "local da, db\n"
     "function da(n) if n == 0 then return 0 end return db(n - 1) + 1 end\n"
     "function db(n) if n == 0 then return 0 end return da(n - 1) + 1 end\n"
     "host_da = da",
     "da", "host_da", 5000, 5001},
    {"HostCallEachIteration",
     "function run(n) { for (var i = 0; i < n; i++) { tick(); } return n; }",
     "function run(n) for i = 0, n - 1 do tick() end return n end", "run", "run", 100000, 100000},
    // Each call returns from inside a loop on average after 5 passes.
    {"EarlyReturn",
     "function firstAbove(k) { for (var i = 0; i < 100; i++) { if (i > k) { return i; } } return 0; }\n"
     "function run(n) { var s = 0; var k = 0;\n"
     "  for (var i = 0; i < n; i++) { s = s + firstAbove(k); k = k + 1; if (k > 9) { k = 0; } }\n"
     "  return s; }",
     "local function firstAbove(k) for i = 0, 99 do if i > k then return i end end return 0 end\n"
     "function run(n) local s, k = 0, 0\n"
     "  for i = 0, n - 1 do s = s + firstAbove(k) k = k + 1 if k > 9 then k = 0 end end\n"
     "  return s end",
     "run", "run", 20000, 20000},
    {"NestedBlocksBreakContinue",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) {\n"
     "    { var a = i; { if (a > 50000) { continue; } s = s + 1; } }\n"
     "    var k = 0; while (1) { k = k + 1; if (k > 2) { break; } }\n"
     "    s = s + k; }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do\n"
     "    do local a = i if a > 50000 then goto continue end s = s + 1 end\n"
     "    do local k = 0 while true do k = k + 1 if k > 2 then break end end\n"
     "    s = s + k end\n"
     "    ::continue:: end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    // Other call shapes: text values passed and compared in the callee (two calls a round), and a
    // helper whose answer is the condition of an if / else.
    {"CallWithTextArgument",
     "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pick(\"fast\", 2) + pick(\"slow\", 2); }\n"
     "  return s; }",
     "local function pick(t, n) if t == \"fast\" then return n end return 1 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + pick(\"fast\", 2) + pick(\"slow\", 2) end return s end",
     "run", "run", 100000, 200000},
    // A text local handed on through two calls, the inner one keeping it in a global.
    {"TextPassedOnThroughCalls",
     "var seen = \"\";\n"
     "function keep(t) { seen = t; return 1; }\n"
     "function pass(t) { return keep(t); }\n"
     "function run(n) { var s = 0; var name = \"level_one\"; for (var i = 0; i < n; i++) { s = s + pass(name); }\n"
     "  if (seen == name) { s = s + 1; } return s; }",
     "local seen = \"\"\n"
     "local function keep(t) seen = t return 1 end\n"
     "local function pass(t) return keep(t) end\n"
     "function run(n) local s = 0 local name = \"level_one\" for i = 0, n - 1 do s = s + pass(name) end\n"
     "  if seen == name then s = s + 1 end return s end",
     "run", "run", 100000, 200000},
    // A callee keeping in a global a text it joins from its text argument and a number.
    {"TextJoinedWithNumberByCallee",
     "var last = \"\";\n"
     "function note(t, i) { last = t + i; return 1; }\n"
     "function run(n) { var s = 0; var name = \"item_\"; for (var i = 0; i < n; i++) { s = s + note(name, i); }\n"
     "  if (last == \"item_\" + (n - 1)) { s = s + 1; } return s; }",
     "local last = \"\"\n"
     "local function note(t, i) last = t .. i return 1 end\n"
     "function run(n) local s = 0 local name = \"item_\" for i = 0, n - 1 do s = s + note(name, i) end\n"
     "  if last == \"item_\" .. (n - 1) then s = s + 1 end return s end",
     "run", "run", 100000, 100000},
    {"HelperInCondition",
     "function isBig(v, limit) { return v > limit; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (isBig(i, 500)) { s = s + 2; } else { s = s + 1; } }\n"
     "  return s; }",
     "local function isBig(v, limit) return v > limit end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do if isBig(i, 500) then s = s + 2 else s = s + 1 end end return s end",
     "run", "run", 100000, 100000},
    // Script calls in the bodies of an else-if chain rather than its conditions, one of them in a
    // plain block inside the branch that makes a local.
    {"CallsInBranchBodies",
     "function bump(v, k) { return v + k; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 100) * 100);\n"
     "    if (v < 40) { s = s + 1; } else if (v < 70) { { var w = v / 10; s = bump(s, w); } } else { s = bump(s, 2); } }\n"
     "  return s; }",
     "local function bump(v, k) return v + k end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do local v = i - (i // 100) * 100\n"
     "    if v < 40 then s = s + 1 elseif v < 70 then do local w = v // 10 s = bump(s, w) end else s = bump(s, 2) end end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    // More call shapes in loops: a helper as a while loop's condition, calls in an inner loop's
    // rounds, and a callee that calls another one, which reads a global.
    {"CallInWhileCondition",
     "function below(v, n) { return v < n; }\n"
     "function run(n) { var s = 0; var i = 0; while (below(i, n)) { i = i + 1; s = s + 3; } return s; }",
     "local function below(v, n) return v < n end\n"
     "function run(n) local s, i = 0, 0 while below(i, n) do i = i + 1 s = s + 3 end return s end",
     "run", "run", 100000, 100000},
    {"CallsInInnerLoop",
     "function mix(a, b) { return (a * 3) + b; }\n"
     "function run(n) { var s = 0; for (var a = 0; a < n; a++) { for (var b = 0; b < 4; b++) { s = s + mix(a, b); } }\n"
     "  return s; }",
     "local function mix(a, b) return a * 3 + b end\n"
     "function run(n) local s = 0 for a = 0, n - 1 do for b = 0, 3 do s = s + mix(a, b) end end return s end",
     "run", "run", 20000, 80000},
    {"CallChainReadingGlobal",
     "var scale = 3;\n"
     "function inner(v) { return v * scale; }\n"
     "function outer(v) { var w = inner(v) + 1; return w - (v * 3); }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + outer(i); } return s; }",
     "scale = 3\n"
     "local function inner(v) return v * scale end\n"
     "local function outer(v) local w = inner(v) + 1 return w - v * 3 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + outer(i) end return s end",
     "run", "run", 100000, 100000},
    // Loops that hold loops, nested other ways: a while with a continue and a break inside a for,
    // inner loops in both branches of an if, two inner loops in turn carrying a float, and three
    // loops deep.
    {"WhileInForContinueBreak",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) { var k = 0;\n"
     "    while (k < 8) { k = k + 1; if (k == 3) { continue; } if ((k * i) > 40000) { break; } s = s + k; } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do local k = 0\n"
     "    while k < 8 do k = k + 1 if k == 3 then goto continue end if k * i > 40000 then break end s = s + k\n"
     "    ::continue:: end end\n"
     "  return s end",
     "run", "run", 10000, 10000},
    {"InnerLoopsInBranches",
     "function run(n) { var s = 0; var i = 0;\n"
     "  while (i < n) { i = i + 1;\n"
     "    if (i > (n / 2)) { for (var j = 0; j < 4; j++) { s = s + j; } }\n"
     "    else { var k = 3; while (k > 0) { k = k - 1; s = s + 2; } } }\n"
     "  return s; }",
     "function run(n) local s = 0 local i = 0\n"
     "  while i < n do i = i + 1\n"
     "    if i > n // 2 then for j = 0, 3 do s = s + j end\n"
     "    else local k = 3 while k > 0 do k = k - 1 s = s + 2 end end end\n"
     "  return s end",
     "run", "run", 10000, 10000},
    {"InnerLoopsInTurnWithFloat",
     "function run(n) { var c = 0; var x = 0.0;\n"
     "  for (var i = 0; i < n; i++) {\n"
     "    for (var j = 0; j < 3; j++) { x = x + 0.5; }\n"
     "    var k = 0; while (x > 2.0) { x = x - 2.0; k = k + 1; }\n"
     "    c = c + k; }\n"
     "  return c; }",
     "function run(n) local c = 0 local x = 0.0\n"
     "  for i = 0, n - 1 do\n"
     "    for j = 0, 2 do x = x + 0.5 end\n"
     "    local k = 0 while x > 2.0 do x = x - 2.0 k = k + 1 end\n"
     "    c = c + k end\n"
     "  return c end",
     "run", "run", 10000, 10000},
    {"ThreeLoopsDeep",
     "function run(n) { var s = 0;\n"
     "  for (var a = 0; a < n; a++) { for (var b = 0; b < 4; b++) { for (var c = 0; c < 5; c++) { s = s + c; } } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for a = 0, n - 1 do for b = 0, 3 do for c = 0, 4 do s = s + c end end end\n"
     "  return s end",
     "run", "run", 2000, 40000},
    // What the game does most: the host calls small handlers of a module with globals, and
    // scripts ask a host built-in with arguments inside a condition.
    {"HostCallsHandlerNoArguments",
     "var clicks = 0;\n"
     "function onClick() { clicks = clicks + 1; if (clicks > 1000) { clicks = 0; } return clicks; }",
     "clicks = 0\n"
     "function onClick() clicks = clicks + 1 if clicks > 1000 then clicks = 0 end return clicks end",
     "onClick", "onClick", 10000, 10000, 0},
    {"HostCallsHandlerOneArgument",
     "var total = 0;\n"
     "function onScore(points) { total = total + points; if (total > 100000) { total = 0; } return total; }",
     "total = 0\n"
     "function onScore(points) total = total + points if total > 100000 then total = 0 end return total end",
     "onScore", "onScore", 10000, 10000, 1},
    {"HostCallsHandlerThreeArguments",
     "var drops = 0;\n"
     "function onDrop(x, y, item) { var inside = 0;\n"
     "  if (x > 100) { if (y < 200) { inside = item; drops = drops + 1; } }\n"
     "  return inside + drops; }",
     "drops = 0\n"
     "function onDrop(x, y, item) local inside = 0\n"
     "  if x > 100 then if y < 200 then inside = item drops = drops + 1 end end\n"
     "  return inside + drops end",
     "onDrop", "onDrop", 10000, 10000, 3},
    // A handler the host calls with two arguments that asks a script helper about each of them.
    {"HostCallsHandlerCallingHelper",
     "var hits = 0;\n"
     "function within(v, lo, hi) { if (v < lo) { return 0; } if (v > hi) { return 0; } return 1; }\n"
     "function onMove(x, y) { if (within(x, 100, 5000) == 1) { if (within(y, 20, 200) == 1) { hits = hits + 1; } }\n"
     "  return hits; }",
     "hits = 0\n"
     "local function within(v, lo, hi) if v < lo then return 0 end if v > hi then return 0 end return 1 end\n"
     "function onMove(x, y) if within(x, 100, 5000) == 1 then if within(y, 20, 200) == 1 then hits = hits + 1 end end\n"
     "  return hits end",
     "onMove", "onMove", 10000, 10000, 2},
    {"HostBuiltInInCondition",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) { if (cellOf(i, 5) > 3) { s = s + 1; } else { s = s + 2; } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do if cellOf(i, 5) > 3 then s = s + 1 else s = s + 2 end end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    // Other host shapes: a built-in with arguments asked again down an else-if chain, and one
    // that is the condition of a while loop inside a for loop.
    {"HostBuiltInInElseIfChain",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) { if (cellOf(i, 1) == 0) { s = s + 3; }\n"
     "    else if (cellOf(i, 2) > 4) { s = s + 2; } else if (cellOf(i, 6) < 2) { s = s + 1; } else { s = s + 4; } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do if cellOf(i, 1) == 0 then s = s + 3\n"
     "    elseif cellOf(i, 2) > 4 then s = s + 2 elseif cellOf(i, 6) < 2 then s = s + 1 else s = s + 4 end end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    {"HostBuiltInInWhileCondition",
     "function run(n) { var s = 0;\n"
     "  for (var i = 0; i < n; i++) { var k = 0; while (cellOf(i, k) > 1) { k = k + 1; s = s + k; } }\n"
     "  return s; }",
     "function run(n) local s = 0\n"
     "  for i = 0, n - 1 do local k = 0 while cellOf(i, k) > 1 do k = k + 1 s = s + k end end\n"
     "  return s end",
     "run", "run", 100000, 100000},
    // Callees whose own loops leave early: a break and a continue in a for loop, and a return from
    // the inner one of two nested loops.
    {"CalleeLoopBreakContinue",
     "function sumBelow(k) { var c = 0; for (var i = 0; i < 12; i++) { if (i > k) { break; } if (i == 3) { continue; }\n"
     "    c = c + i; } return c; }\n"
     "function run(n) { var s = 0; var k = 0;\n"
     "  for (var i = 0; i < n; i++) { s = s + sumBelow(k); k = k + 1; if (k > 11) { k = 0; } }\n"
     "  return s; }",
     "local function sumBelow(k) local c = 0 for i = 0, 11 do if i > k then break end if i ~= 3 then c = c + i end end\n"
     "  return c end\n"
     "function run(n) local s, k = 0, 0\n"
     "  for i = 0, n - 1 do s = s + sumBelow(k) k = k + 1 if k > 11 then k = 0 end end\n"
     "  return s end",
     "run", "run", 20000, 20000},
    {"CalleeNestedLoopReturn",
     "function findPair(t) { for (var a = 0; a < 8; a++) { for (var b = 0; b < 8; b++) {\n"
     "    if ((a * 8) + b == t) { return (a * 10) + b; } } } return 0; }\n"
     "function run(n) { var s = 0; var t = 0;\n"
     "  for (var i = 0; i < n; i++) { s = s + findPair(t); t = t + 1; if (t > 20) { t = 0; } }\n"
     "  return s; }",
     "local function findPair(t) for a = 0, 7 do for b = 0, 7 do if a * 8 + b == t then return a * 10 + b end end end\n"
     "  return 0 end\n"
     "function run(n) local s, t = 0, 0\n"
     "  for i = 0, n - 1 do s = s + findPair(t) t = t + 1 if t > 20 then t = 0 end end\n"
     "  return s end",
     "run", "run", 20000, 20000},
    // A callee's while loop that continues and returns from a block inside a block, and a callee
    // whose for loop runs a while loop to its end or a break every round.
    {"CalleeWhileContinueReturn",
     "function scan(k) { var i = 0; var c = 0; while (i < 40) { i = i + 1; if (i == 5) { continue; } c = c + i;\n"
     "    { if (c > k) { return i; } } } return 0; }\n"
     "function run(n) { var s = 0; var k = 10;\n"
     "  for (var i = 0; i < n; i++) { s = s + scan(k); k = k + 7; if (k > 200) { k = 10; } }\n"
     "  return s; }",
     "local function scan(k) local i, c = 0, 0\n"
     "  while i < 40 do i = i + 1 if i ~= 5 then c = c + i if c > k then return i end end end return 0 end\n"
     "function run(n) local s, k = 0, 10\n"
     "  for i = 0, n - 1 do s = s + scan(k) k = k + 7 if k > 200 then k = 10 end end\n"
     "  return s end",
     "run", "run", 20000, 20000},
    {"CalleeInnerWhileBreak",
     "function digits(v) { var c = 0; for (var j = 0; j < 4; j++) { var x = v + j;\n"
     "    while (x > 0) { x = x / 10; c = c + 1; if (c > 30) { break; } } } return c; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + digits(i); } return s; }",
     "local function digits(v) local c = 0 for j = 0, 3 do local x = v + j\n"
     "    while x > 0 do x = x // 10 c = c + 1 if c > 30 then break end end end return c end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + digits(i) end return s end",
     "run", "run", 20000, 20000},
    // A callee's while loop that returns from the else branch of an if in its rounds.
    {"CalleeWhileElseReturn",
     "function settle(v) { var x = v; var steps = 0; while (steps < 50) {\n"
     "    if (x > 3) { x = x - 3; steps = steps + 1; } else { return steps + x; } } return 0; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + settle(i - ((i / 30) * 30)); } return s; }",
     "local function settle(v) local x, steps = v, 0 while steps < 50 do\n"
     "    if x > 3 then x = x - 3 steps = steps + 1 else return steps + x end end return 0 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + settle(i - (i // 30) * 30) end return s end",
     "run", "run", 20000, 20000},
    // A callee's for loop that returns from an if or from the else-if after it.
    {"CalleeElseIfReturnInLoop",
     "function classify(v) { var c = 0; for (var i = 0; i < 16; i++) {\n"
     "    if (i * 3 > v) { return c; } else if (i == v) { return c + 100; } c = c + i; } return c; }\n"
     "function run(n) { var s = 0; var v = 0;\n"
     "  for (var i = 0; i < n; i++) { s = s + classify(v); v = v + 5; if (v > 40) { v = 0; } }\n"
     "  return s; }",
     "local function classify(v) local c = 0 for i = 0, 15 do\n"
     "    if i * 3 > v then return c elseif i == v then return c + 100 end c = c + i end return c end\n"
     "function run(n) local s, v = 0, 0\n"
     "  for i = 0, n - 1 do s = s + classify(v) v = v + 5 if v > 40 then v = 0 end end\n"
     "  return s end",
     "run", "run", 20000, 20000},
    // A call whose argument is an expression, and a callee with a local and an if of its own.
    {"CallWithExpressionArgument",
     "function plus3(v) { return v + 3; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + plus3((i * 2) + 1); } return s; }",
     "local function plus3(v) return v + 3 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + plus3(i * 2 + 1) end return s end",
     "run", "run", 50000, 50000},
    {"CalleeWithLocalAndIf",
     "function capped(v, top) { var w = v + 3; if (w > top) { w = top; } return w; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + capped(i, 20000); } return s; }",
     "local function capped(v, top) local w = v + 3 if w > top then w = top end return w end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + capped(i, 20000) end return s end",
     "run", "run", 50000, 50000},
    // A callee whose if / else-if chain on its argument sets a local that its return reads.
    {"CalleeElseIfChain",
     "function band(v) { var b = 4; if (v < 10) { b = 1; } else if (v < 1000) { b = 2; } else if (v < 30000) { b = 3; }\n"
     "    return b + v; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + band(i); } return s; }",
     "local function band(v) local b = 4 if v < 10 then b = 1 elseif v < 1000 then b = 2 elseif v < 30000 then b = 3 end\n"
     "    return b + v end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + band(i) end return s end",
     "run", "run", 50000, 50000},
    // A callee whose else-if chain of six blocks on a local sets another that its return reads.
    {"CalleeLongElseIfChain",
     "function level(v) { var k = v - ((v / 100) * 100); var l = 0; if (k < 10) { l = 1; } else if (k < 20) { l = 2; }\n"
     "    else if (k < 35) { l = 3; } else if (k < 50) { l = 4; } else if (k < 70) { l = 5; } else if (k < 90) { l = 6; }\n"
     "    return l + k; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + level(i); } return s; }",
     "local function level(v) local k = v - (v // 100) * 100 local l = 0 if k < 10 then l = 1 elseif k < 20 then l = 2\n"
     "    elseif k < 35 then l = 3 elseif k < 50 then l = 4 elseif k < 70 then l = 5 elseif k < 90 then l = 6 end\n"
     "    return l + k end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + level(i) end return s end",
     "run", "run", 50000, 50000},
    // A callee with three ifs in a row on a local, each mostly passed over.
    {"CalleeIfsInARow",
     "function clamp(v) { var r = v - ((v / 1000) * 1000); if (r < 100) { r = 100; } if (r > 900) { r = 900; }\n"
     "    if (r == 500) { r = 0; } return r; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + clamp(i); } return s; }",
     "local function clamp(v) local r = v - (v // 1000) * 1000 if r < 100 then r = 100 end if r > 900 then r = 900 end\n"
     "    if r == 500 then r = 0 end return r end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do s = s + clamp(i) end return s end",
     "run", "run", 50000, 50000},
    // Locals made anew in every round around a call: before it, from its value and after it.
    {"CallAmongRoundLocals",
     "function add2(a, b) { return a + b; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var a = i * 2; var b = a + 1;\n"
     "    var c = add2(a, b); var d = c - (a + a); s = s + d; } return s; }",
     "local function add2(a, b) return a + b end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do local a = i * 2 local b = a + 1\n"
     "    local c = add2(a, b) local d = c - (a + a) s = s + d end return s end",
     "run", "run", 100000, 100000},
    // A text local passed on to a callee that returns a text built from it, compared after.
    {"TextBuiltByCallee",
     "function tag(t) { return t + \"!\"; }\n"
     "function run(n) { var s = 0; var name = \"player\"; for (var i = 0; i < n; i++) { var k = tag(name);\n"
     "    if (k == \"player!\") { s = s + 2; } else { s = s + 1; } } return s; }",
     "local function tag(t) return t .. \"!\" end\n"
     "function run(n) local s = 0 local name = \"player\" for i = 0, n - 1 do local k = tag(name)\n"
     "    if k == \"player!\" then s = s + 2 else s = s + 1 end end return s end",
     "run", "run", 50000, 50000},
    // A script helper in an else-if's condition, after another one in the if's, with a local made
    // in the else-if's branch.
    {"HelperInElseIfWithLocal",
     "function low(v) { return v < 300; }\n"
     "function mid(v, k) { return (v / k) < 2; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 1000) * 1000);\n"
     "    if (low(v)) { s = s + 1; } else if (mid(v, 400)) { var w = v * 2; s = s + w; } else { s = s + 3; } }\n"
     "  return s; }",
     "local function low(v) return v < 300 end\n"
     "local function mid(v, k) return v // k < 2 end\n"
     "function run(n) local s = 0 for i = 0, n - 1 do local v = i - (i // 1000) * 1000\n"
     "    if low(v) then s = s + 1 elseif mid(v, 400) then local w = v * 2 s = s + w else s = s + 3 end end\n"
     "  return s end",
     "run", "run", 100000, 100000},
};

int RegisterPrograms()
{
    for (const Program& p : kPrograms)
        benchmark::RegisterBenchmark(p.name, [&p](benchmark::State& state) { SideBySide(state, p); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int kRegistered = RegisterPrograms();

#ifdef QUALTRO_BENCH_LUA
// The median and the largest ratio of the side-by-side benchmarks that ran before it.
void BM_RatioSummary(benchmark::State& state)
{
    std::vector<double> ratios;
    for (const auto& r : Ratios())
        ratios.push_back(r.second);
    for (auto _ : state)
        benchmark::DoNotOptimize(ratios.data());
    if (ratios.empty()) {
        state.SkipWithError("no side-by-side benchmark ran");
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    size_t m = ratios.size() / 2;
    state.counters["median_ratio"] = ratios.size() % 2 ? ratios[m] : (ratios[m - 1] + ratios[m]) / 2;
    state.counters["max_ratio"] = ratios.back();
    state.counters["programs"] = (double)ratios.size();
}
#endif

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

#ifdef QUALTRO_BENCH_LUA
BENCHMARK(BM_RatioSummary)->Iterations(1);
#endif

}  // namespace
