// Script built-ins: registering the 109 object built-ins on 500 objects' scripts, beside the
// same names put into a plain unordered_map per object (the ratio is ours over the plain one);
// and 100,000 script calls of a list built-in over 50 items, beside the same walks made directly
// from C++ and (native build) from Lua 5.4 calling the same walk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "tests/game/script/ScriptCoreWorld.h"

#ifdef QUALTRO_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Making the scripts anew in each iteration lets every measured registration start from a script
// that does not hold the object built-ins yet.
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
        // The map is built and destroyed inside the loop body, so freeing it counts as plain time
        // too. DoNotOptimize keeps the compiler from dropping a map that nobody reads.
        for (int32_t i = 0; i < objects; i++) {
            std::unordered_map<std::string, const ScriptBuiltinRow*> names;
            for (const ScriptBuiltinRow& row : ObjectBuiltinTable)
                names.emplace(row.szName, &row);
            benchmark::DoNotOptimize(names);
        }
        Clock::time_point t2 = Clock::now();
        // With manual time the reported duration is this span alone; making the scripts, filling
        // the maps and deleting the scripts stay out of it.
        state.SetIterationTime(Seconds(t0, t1));
        ours += Seconds(t0, t1);
        plain += Seconds(t1, t2);
        // Scripts would pile up over the iterations without this, and the null keeps an object
        // from holding a deleted script until the next one is assigned.
        for (int32_t i = 0; i < objects; i++) {
            w.scripts.DeleteScript(w.objects.GetObject(i)->m_pScript);
            w.objects.GetObject(i)->m_pScript = nullptr;
        }
    }
    // Seconds summed over the iterations become milliseconds per iteration, for all 500 objects
    // together: 0.2 s in 10 iterations gives 20 ms.
    state.counters["plain_ms"] = plain / (double)state.iterations() * 1000.0;
    state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_RegisterBuiltinsOn500Objects)->UseManualTime()->Unit(benchmark::kMillisecond);


// An object whose items are found by a binary search of their sorted names.
class CBenchObject : public CObjectsBase {
public:
    CBenchObject(WorldContext* context, int32_t index, uint32_t items) : CObjectsBase(context, 512, index)
    {
        for (uint32_t i = 0; i < items; i++)
            m_names.emplace_back(ItemName(i), (int32_t)i);
        // FindElementIndex searches by halves, so the names must be in order before the first
        // lookup. The index travels with its name and stays that of the item.
        std::sort(m_names.begin(), m_names.end());
        m_nElementCount = items;
        m_bInUse = 1;
    }
    int32_t FindElementIndex(const char* name) const override
    {
        // lower_bound stops at the first name not less than the one sought, which for an absent
        // name is a larger one or the end; hence both tests before the index is used.
        auto it = std::lower_bound(m_names.begin(), m_names.end(), name,
                                   [](const std::pair<std::string, int32_t>& e, const char* n) { return e.first < n; });
        return it != m_names.end() && it->first == name ? it->second : -1;
    }
    // Starting at 100 keeps the number at three digits for i below 900, so the names sort as their
    // numbers do: 50 items give item100 to item149.
    static std::string ItemName(uint32_t i) { return "item" + std::to_string(100 + i); }

private:
    std::vector<std::pair<std::string, int32_t>> m_names;
};

constexpr uint32_t kListItems = 50;
constexpr uint32_t kListCalls = 100000;

// Items found in the list, walked as the built-ins walk their lists.
int32_t CountItems(CScriptManager* manager, char* list, int32_t caller)
{
    int32_t count = 0;
    SElementListIterator it;
    // The iterator carries the place in the list from the first call to the next ones; a first
    // call that finds nothing leaves the count at 0.
    for (bool found = manager->FindFirstElement(&it, list, caller, u"countItems", 0, 0, false); found;
         found = manager->FindNextElement(&it, u"countItems", 0, 0, false))
        count++;
    return count;
}

// The walk's caller is the owner id of the calling script, where the direct and the Lua walks pass
// 0. The count goes back through the call record.
QSTATUS BenchCountItems(CScriptManager* manager, ScriptCallRecord* call)
{
    call->SetInt(CountItems(manager, (char*)call->ArgText(0), call->pScript->m_nOwnerId));
    return QS_HANDLED;
}

#ifdef QUALTRO_BENCH_LUA
// A Lua C function receives nothing but its state, so the manager reaches it through this global,
// which has to be set before the chunk runs.
CScriptManager* g_luaManager = nullptr;

int LuaCountItems(lua_State* L)
{
    // The walk reads the text in place, as it does a script's.
    lua_pushinteger(L, CountItems(g_luaManager, (char*)luaL_checkstring(L, 1), 0));
    return 1;
}
#endif

void BM_ListBuiltin100000CallsOver50Items(benchmark::State& state)
{
    ScriptCoreWorld w(1, "");
    // The world's plain object is freed before its slot is taken over, since nothing would point
    // to it afterwards.
    delete w.objects.m_ppObjects[0];
    w.objects.m_ppObjects[0] = new CBenchObject(w.ctx, 0, kListItems);
    std::string list;
    // Because 7 and 50 share no factor, the step visits each of the 50 indices once, out of order:
    // 0, 7, ... 49, then 6. Each walk therefore counts 50.
    for (uint32_t i = 0; i < kListItems; i++)
        list += (i ? ", " : "") + CBenchObject::ItemName((i * 7) % kListItems);
    const std::string program = "var list = \"" + list +
                                "\";\nvar total = 0;\n"
                                "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + countItems(list); } "
                                "total = s; }";
    CScriptBaseBrix* script = (CScriptBaseBrix*)w.scripts.CreateScript(0, w.scripts.GetMainScript());
    // The tests run left to right: a null script ends the chain before it is used, and the
    // built-in is registered before the program that names it runs.
    if (!script || QFailed(w.scripts.RegisterGlobalBuiltin(script, "int countItems(string items)", "countItems",
                                                          BenchCountItems, SCRIPT_ARG_TEXT)) ||
        QFailed(script->RunBuffer(program.data(), program.size()))) {
        state.SkipWithError("script load failed");
        return;
    }
#ifdef QUALTRO_BENCH_LUA
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "countItems", LuaCountItems);
    g_luaManager = &w.scripts;
    const std::string luaProgram = "local list, n = ... local s = 0 for i = 1, n do s = s + countItems(list) end return s";
    luaL_loadstring(L, luaProgram.c_str());
    // luaL_ref pops the compiled chunk and keeps it in the registry, so an iteration can push it
    // again without compiling.
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    double lua = 0.0;
#endif
    double ours = 0.0, plain = 0.0;
    const int64_t expected = (int64_t)kListItems * kListCalls;
    for (auto _ : state) {
        // The loop count n is the second value; 100,000 calls counting 50 items each must bring
        // the script's total to 5,000,000.
        const uintptr_t values[2] = {0, kListCalls};
        Clock::time_point t0 = Clock::now();
        QSTATUS status = script->CallFunction("run", false, 0, values, 0x20000011u, -1);
        Clock::time_point t1 = Clock::now();
        uint32_t total = 0;
        script->GetLong("total", &total, false);
        std::string text = list;
        int64_t direct = 0;
        for (uint32_t i = 0; i < kListCalls; i++)
            direct += CountItems(&w.scripts, &text[0], 0);
        Clock::time_point t2 = Clock::now();
        // Unequal totals would mean that the two sides did different work and that their ratio
        // says nothing, so the run ends with an error.
        if (QFailed(status) || (int64_t)total != expected || direct != expected) {
            state.SkipWithError("the walks disagree");
            break;
        }
        ours += Seconds(t0, t1);
        plain += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
#ifdef QUALTRO_BENCH_LUA
        // lua_pcall takes the function and its two arguments off the stack and leaves one value,
        // the sum or an error message, which the pop below removes. The clock starts after the
        // pushes.
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pushstring(L, list.c_str());
        lua_pushinteger(L, kListCalls);
        Clock::time_point t3 = Clock::now();
        int ok = lua_pcall(L, 2, 1, 0);
        lua += Seconds(t3, Clock::now());
        if (ok != LUA_OK || lua_tointeger(L, -1) != expected) {
            state.SkipWithError("Lua disagrees");
            break;
        }
        lua_pop(L, 1);
#endif
    }
    const double calls = (double)kListCalls * (double)state.iterations();
    state.counters["ours_ns_per_call"] = ours * 1e9 / calls;
    state.counters["direct_ns_per_call"] = plain * 1e9 / calls;
    state.counters["ratio_direct"] = plain > 0.0 ? ours / plain : 0.0;
#ifdef QUALTRO_BENCH_LUA
    state.counters["lua_ns_per_call"] = lua * 1e9 / calls;
    state.counters["ratio_lua"] = lua > 0.0 ? ours / lua : 0.0;
    lua_close(L);
#endif
}
BENCHMARK(BM_ListBuiltin100000CallsOver50Items)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
