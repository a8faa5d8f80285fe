// Scripts while memory runs out: every allocation of a run is made to fail in turn. A run that
// meets the failure either fails or gives the result it gives with memory (never another one as a
// success), the module runs right again once memory is back, and nothing is lost on the way (the
// sanitized build checks leaks at exit). This program brings its own allocator in place of the
// utility library's, failing the allocation it is told to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include <vector>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/script/ScriptTestHost.h"

namespace {

uint64_t g_allocations = 0;  // allocations asked for so far
uint64_t g_failAt = 0;       // the allocation that fails (0: none)

bool FailsNow() { return ++g_allocations == g_failAt; }

}  // namespace

void* MemAlloc(size_t size, const char*, int) { return FailsNow() ? nullptr : malloc(size ? size : 1); }

void* MemCalloc(size_t count, size_t elementSize, const char*, int)
{
    if (FailsNow())
        return nullptr;
    return count && elementSize ? calloc(count, elementSize) : calloc(1, 1);
}

void* MemRealloc(void* block, size_t newSize, const char*, int)
{
    return FailsNow() ? nullptr : realloc(block, newSize ? newSize : 1);
}

void MemFree(void* block, const char*, int) { free(block); }

size_t MemBlockSize(const void* block)
{
    if (!block)
        return 0;
#if defined(_WIN32)
    return _msize(const_cast<void*>(block));
#else
    return malloc_usable_size(const_cast<void*>(block));
#endif
}

namespace {

QSTATUS CellOf(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
               uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result,
               uint32_t, uint32_t)
{
    uint32_t a = BrixScriptGetArgLong(ctx, mod, stub, frame, 1);
    uint32_t b = BrixScriptGetArgLong(ctx, mod, stub, frame, 2);
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = (a ^ b) & 7;
    return BRIXSCRIPT_CONTINUE;
}

struct Program {
    const char* name;
    const char* source;
    uint32_t n;
};

const Program kPrograms[] = {
    {"HostBuiltInInCondition",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (cellOf(i, 5) > 3) { s = s + 1; } else { s = s + 2; } }\n"
     "  return s; }",
     40},
    {"HostBuiltInInElseIfChain",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (cellOf(i, 1) == 0) { s = s + 3; }\n"
     "  else if (cellOf(i, 2) > 4) { s = s + 2; } else { s = s + 4; } } return s; }",
     40},
    {"CallsWithArguments",
     "function mix(a, b) { return (a * 3) + b; }\n"
     "function run(n) { var s = 0; for (var a = 0; a < n; a++) { for (var b = 0; b < 4; b++) { s = s + mix(a, b); } }\n"
     "  return s; }",
     20},
    {"TextsThroughCalls",
     "var kept = \"\";\n"
     "function tag(t, k) { return t + k; }\n"
     "function pass(t) { kept = tag(t, \"!\"); return kept; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (pass(\"ab\") == \"ab!\") { s = s + 1; } } return s; }",
     30},
    // Literals in turn as a call's argument: each stretch between the calls swaps the text.
    {"TextArgumentsInTurn",
     "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pick(\"fast\", 2) + pick(\"slow\", 3); } return s; }",
     30},
    {"GlobalTextJoinedByCallee",
     "var prefix = \"p_\";\n"
     "function tag(t, i) { return prefix + t; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (tag(\"ab\", i) == \"p_ab\") { s = s + 1; } } return s; }",
     30},
    {"TextJoinedTwiceByCallee",
     "function tag(t, i) { return t + \"_\" + i; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (tag(\"ab\", i) == \"ab_3\") { s = s + 1; } } return s; }",
     30},
    {"MutualRecursion",
     "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
     "function db(n) { if (n == 0) { return 0; } return da(n - 1) + 2; }\n"
     "function run(n) { return da(n); }",
     60},
    {"CalleeLoopReturns",
     "function firstAbove(k) { for (var i = 0; i < 100; i++) { if (i > k) { return i; } } return 0; }\n"
     "function run(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { s = s + firstAbove(k); k = k + 1;\n"
     "  if (k > 9) { k = 0; } } return s; }",
     30},
    {"NestedLoopsElseIf",
     "var g = 0;\n"
     "function run(n) { var s = 0; g = 0; for (var i = 0; i < n; i++) { var j = 0; while (j < 5) { j++;\n"
     "  if (j == 2) { continue; } else if (j > i) { break; } else { s = s + j; g = g + 1; } } } return s + g; }",
     30},
};

// One run of p with allocation failAt failing (0: none), the run after it with memory back, and
// the context destroyed; false when the context, module or script could not be made or loaded.
bool RunTwice(const Program& p, uint64_t failAt, QSTATUS* first, uint32_t* firstResult, QSTATUS* second,
              uint32_t* secondResult)
{
    g_allocations = 0;
    g_failAt = failAt;
    BrixScriptContext* ctx = BrixScriptCreateContext();
    if (!ctx)
        return false;
    BrixScriptModule* mod = BrixScriptCreateModule(ctx, nullptr);
    bool loaded = mod && BrixScriptRegisterHostFunction(ctx, mod, "cellOf", CellOf, 0x20000011u, 0, 0, 0) >= 0 &&
                  BrixScriptLoadFromMemory(ctx, mod, p.source, strlen(p.source)) >= 0 &&
                  BrixScriptCall(ctx, mod, nullptr, false, 0, nullptr, 0, -1) >= 0;
    if (loaded) {
        uintptr_t values[2] = {0, p.n};
        *first = BrixScriptCall(ctx, mod, "run", false, 0, values, 0x20000011u, -1);
        *firstResult = (uint32_t)values[0];
        // Memory is back for the second run; an allocation past it fails as the module goes.
        uint64_t armed = g_failAt;
        g_failAt = 0;
        values[0] = 0;
        *second = BrixScriptCall(ctx, mod, "run", false, 0, values, 0x20000011u, -1);
        *secondResult = (uint32_t)values[0];
        g_failAt = armed;
    }
    BrixScriptDestroyContext(ctx);
    g_failAt = 0;
    return loaded;
}

class MemoryFailures : public ::testing::TestWithParam<Program> {};

TEST_P(MemoryFailures, EachAllocationFailingInTurn)
{
    const Program& p = GetParam();
    QSTATUS st = 0, again = 0;
    uint32_t want = 0, result = 0;
    ASSERT_TRUE(RunTwice(p, 0, &st, &want, &again, &result));
    ASSERT_GE(st, 0);
    ASSERT_EQ(result, want);
    uint64_t total = g_allocations;
    ASSERT_GT(total, 0u);
    for (uint64_t k = 1; k <= total; ++k) {
        QSTATUS first = 0, second = 0;
        uint32_t firstResult = 0, secondResult = 0;
        if (!RunTwice(p, k, &first, &firstResult, &second, &secondResult))
            continue;
        if (first >= 0) {
            EXPECT_EQ(firstResult, want) << "allocation " << k << " failed and the run reported success";
        }
        EXPECT_GE(second, 0) << "allocation " << k;
        EXPECT_EQ(secondResult, want) << "allocation " << k;
    }
}

// A handler the host calls with three arguments, calling a helper; every call that tells of
// success returned what it returns with memory. Calls with memory back run right.
// How many of twelve calls told of success (-1: the script did not load).
int DropsHandled(uint64_t failAt, uint32_t* wrong)
{
    const char* source = "function within(v, lo, hi) { if (v < lo) { return 0; } if (v > hi) { return 0; } return 1; }\n"
                         "function onDrop(x, y, item) { var inside = 0;\n"
                         "  if (within(x, 100, 5000) == 1) { if (y < 200) { inside = item; } } return inside + x; }";
    g_allocations = 0;
    g_failAt = failAt;
    int handled = -1;
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    if (mod && BrixScriptLoadFromMemory(ctx, mod, source, strlen(source)) >= 0 &&
        BrixScriptCall(ctx, mod, nullptr, false, 0, nullptr, 0, -1) >= 0) {
        handled = 0;
        for (uint32_t k = 0; k < 12; ++k) {
            uint32_t x = 60 + k * 10, y = 150 + k * 10, item = k + 1;
            uintptr_t values[4] = {0, x, y, item};
            if (BrixScriptCall(ctx, mod, "onDrop", false, 0, values, 0x40001111u, -1) < 0)
                continue;
            handled++;
            uint32_t want = (x >= 100 && y < 200 ? item : 0) + x;
            *wrong += (uint32_t)values[0] != want;
        }
    }
    BrixScriptDestroyContext(ctx);
    g_failAt = 0;
    return handled;
}

TEST(MemoryFailuresHandler, EachAllocationFailingInTurn)
{
    uint32_t wrong = 0;
    ASSERT_EQ(DropsHandled(0, &wrong), 12);
    ASSERT_EQ(wrong, 0u);
    uint64_t total = g_allocations;
    for (uint64_t k = 1; k <= total; ++k) {
        int handled = DropsHandled(k, &wrong);
        EXPECT_EQ(wrong, 0u) << "allocation " << k << " failed and a call reported success";
        if (handled >= 0) {
            EXPECT_GE(handled, 11) << "allocation " << k << ": calls after it failed too";
        }
        wrong = 0;
    }
}

// A parent module's exports used by a child, and the parent's compiled image loaded into another
// module; "failed" when a step told of a failure, else what the calls gave.
std::string ParentAndImage(uint64_t failAt)
{
    const char* parentSource = "export var base = 5;\nexport function twice(v) { return v * 2; }";
    const char* childSource =
        "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + twice(i) + base; } return s; }";
    g_allocations = 0;
    g_failAt = failAt;
    std::string out = "failed";
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* parent = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    BrixScriptModule* child = parent ? BrixScriptCreateModule(ctx, parent) : nullptr;
    BrixScriptModule* copy = child ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    size_t size = 0;
    uint8_t* image = nullptr;
    uintptr_t sum[2] = {0, 10}, doubled[2] = {0, 21};
    if (copy && BrixScriptLoadFromMemory(ctx, parent, parentSource, strlen(parentSource)) >= 0 &&
        BrixScriptCall(ctx, parent, nullptr, false, 0, nullptr, 0, -1) >= 0 &&
        BrixScriptLoadFromMemory(ctx, child, childSource, strlen(childSource)) >= 0 &&
        BrixScriptCall(ctx, child, nullptr, false, 0, nullptr, 0, -1) >= 0 &&
        (image = BrixScriptSaveCompiledToMemory(ctx, parent, &size)) != nullptr &&
        BrixScriptLoadFromMemory(ctx, copy, image, size) >= 0 &&
        BrixScriptCall(ctx, copy, nullptr, false, 0, nullptr, 0, -1) >= 0 &&
        BrixScriptCall(ctx, child, "run", false, 0, sum, 0x20000011u, -1) >= 0 &&
        BrixScriptCall(ctx, copy, "twice", false, 0, doubled, 0x20000011u, -1) >= 0)
        out = std::to_string(sum[0]) + " " + std::to_string(doubled[0]);
    BrixScriptFree(image);
    BrixScriptDestroyContext(ctx);
    g_failAt = 0;
    return out;
}

TEST(MemoryFailuresModules, ParentExportsAndImageWithEachAllocationFailingInTurn)
{
    ASSERT_EQ(ParentAndImage(0), "140 42");
    uint64_t total = g_allocations;
    for (uint64_t k = 1; k <= total; ++k) {
        std::string out = ParentAndImage(k);
        if (out != "failed") {
            EXPECT_EQ(out, "140 42") << "allocation " << k << " failed and every step reported success";
        }
    }
}

// A run that waits, saved and restored in another context, where it resumes.
const char* kSuspended =
    "var g = 3; synchronized var s = \"x\";\n"
    "function f() { var a = 10; for (var i = 0; i < 2; i++) { if (i == 1) { var b = a + i; var r = wait(); "
    "trace(a + b + r + g); } } trace(s); }";

std::vector<uint8_t> Take(uint8_t* blob, size_t size, bool* ok)
{
    std::vector<uint8_t> bytes;
    if (blob)
        bytes.assign(blob, blob + size);
    *ok = *ok && blob;
    BrixScriptFree(blob);
    return bytes;
}

// Every step of the save and restore with allocation failAt failing; the trace the resumed run
// left when every step told of success, else "failed".
std::string SaveAndRestore(uint64_t failAt)
{
    ScriptHost saved, restored;
    g_allocations = 0;
    g_failAt = failAt;
    bool ok = saved.Load(kSuspended) >= 0 && saved.Call(nullptr) >= 0 && saved.Call("f") == BRIXSCRIPT_WAIT;
    size_t size = 0;
    uint8_t* blob = BrixScriptSaveGlobals(saved.ctx, saved.mod, &size);
    std::vector<uint8_t> globals = Take(blob, size, &ok);
    blob = BrixScriptSaveFrames(saved.ctx, saved.mod, &size);
    std::vector<uint8_t> frames = Take(blob, size, &ok);
    ok = ok && restored.Load(kSuspended) >= 0 &&
         BrixScriptLoadGlobals(restored.ctx, restored.mod, globals.data(), globals.size()) >= 0 &&
         BrixScriptLoadFrames(restored.ctx, restored.mod, frames.data(), frames.size()) >= 0 &&
         restored.Call("f", true, 4) >= 0;
    return ok ? restored.trace : "failed";
}

TEST(MemoryFailuresState, SaveAndRestoreWithEachAllocationFailingInTurn)
{
    ASSERT_EQ(SaveAndRestore(0), "28;x;");
    uint64_t total = g_allocations;
    for (uint64_t k = 1; k <= total; ++k) {
        std::string trace = SaveAndRestore(k);
        g_failAt = 0;
        if (trace != "failed") {
            EXPECT_EQ(trace, "28;x;") << "allocation " << k << " failed and every step reported success";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, MemoryFailures, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
