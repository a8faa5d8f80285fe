#include "tests/script/ScriptDifferential.h"

#include <cstring>
#include <functional>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/LoopProgram.h"

namespace {

BrixScriptHandler g_handlers[BRIXSCRIPT_OPCODE_COUNT];

// What the bounded side may still do in the running call (DifferentialSide::Bound).
struct Budget {
    const DifferentialSide* side = nullptr;
    uint64_t instructions = 0;
    uint64_t spent = 0;
    size_t textBytes = 0;
    bool over = false;
};
Budget g_budget;
constexpr size_t kMaxTrace = 1 << 20;

bool Bounded(const BrixScriptContext* ctx) { return g_budget.side && g_budget.side->host.ctx == ctx; }

// Counts one more instruction of the bounded side; false once its budget is spent.
bool Spend()
{
    if (!g_budget.over)
        g_budget.over = ++g_budget.spent > g_budget.instructions || g_budget.side->host.trace.size() > kMaxTrace;
    return !g_budget.over;
}

// After an addition of the bounded side: a text it made longer than allowed spends the budget.
void MeasureSum(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (!Bounded(ctx) || !frame || !frame->stack || ins->a < 0 || (uint32_t)ins->a >= frame->stack->used)
        return;
    BrixScriptValue* sum = nullptr;
    if (BsFollow(ctx, BsFunctionModule(mod, frame), frame, frame->stack, (uint32_t)ins->a, ins->file, ins->line, &sum) <
        0)
        return;
    if (sum->kind == BRIXSCRIPT_KIND_STRING && sum->value && strlen((const char*)sum->value) > g_budget.textBytes)
        g_budget.over = true;
}

QSTATUS Through(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (Bounded(ctx) && !Spend())
        return BRIXSCRIPT_E_FAIL;
    QSTATUS st = g_handlers[ins->opcode](ctx, mod, frame, ins);
    if (st >= 0 && ins->opcode == OP_ADD)
        MeasureSum(ctx, mod, frame, ins);
    return st;
}

// The bytes in hex; past 64 KiB (a frame table near its cap) their size and a digest, which is
// cheaper to make and to compare.
std::string Hex(uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    constexpr size_t kMaxShown = 64 * 1024;
    std::string s;
    if (data && size > kMaxShown) {
        uint64_t digest = 14695981039346656037ull;
        for (size_t i = 0; i < size; ++i)
            digest = (digest ^ data[i]) * 1099511628211ull;
        s = std::to_string(size) + " bytes, digest " + std::to_string(digest);
    } else if (data) {
        s.assign(size * 2, '0');
        for (size_t i = 0; i < size; ++i) {
            s[2 * i] = kDigits[data[i] >> 4];
            s[2 * i + 1] = kDigits[data[i] & 15];
        }
    }
    BrixScriptFree(data);
    return s;
}

}  // namespace

std::string SavedState(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    size_t framesSize = 0, globalsSize = 0;
    uint8_t* frames = BrixScriptSaveFrames(ctx, mod, &framesSize);
    uint8_t* globals = BrixScriptSaveGlobals(ctx, mod, &globalsSize);
    return "frames " + Hex(frames, framesSize) + " globals " + Hex(globals, globalsSize);
}

namespace {

// Whether what the host functions saw may grow: a deep recursion that saves the frame table at
// every level would otherwise take minutes and gigabytes. Past the limit both sides only mark
// each call.
constexpr size_t kMaxSeen = 1 << 20;
bool Room(uintptr_t seen)
{
    std::string& s = *(std::string*)seen;
    if (s.size() < kMaxSeen)
        return true;
    s += "+";
    return false;
}

QSTATUS Snap(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame* frame, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    if (Room(word1))
        *(std::string*)word1 += "[" + std::to_string(frame->id) + " " + SavedState(ctx, mod) + "]";
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

}  // namespace

// The frame table as a host reads it from the records: per entry its id, pc, user value, function,
// block, borrowed flag, its stack's users, caller and child and generation.
std::string FrameTable(BrixScriptModule* mod)
{
    std::string s;
    auto id = [](const BrixScriptFrame* f) { return f ? std::to_string(f->id) : std::string("-"); };
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        const BrixScriptFrame* f = mod->frames[i];
        s += " (" + std::to_string(f->id) + " pc " + std::to_string(f->pc) + " user " + std::to_string(f->user) +
             " fn " + (f->function && f->function->name ? f->function->name : "-") + " block " +
             (f->block ? std::to_string(f->block->index) : std::string("-")) + " borrowed " +
             std::to_string(f->borrowed) + " users " + (f->stack ? std::to_string(f->stack->users) : "-") +
             " caller " + id(f->caller) + " child " + id(f->child) + " gen " + std::to_string(f->generation) + ")";
    }
    return s;
}

namespace {

QSTATUS Look(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame* frame, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    if (Room(word1))
        *(std::string*)word1 += "[look " + std::to_string(frame->id) + " code " +
                                std::to_string(BrixScriptGetLastError(ctx, nullptr, 0)) + FrameTable(mod) + "]";
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

// How deep again() may nest (an inner() that calls again() would otherwise recurse without end).
constexpr int kMaxAgainDepth = 8;
int g_againDepth = 0;

// Runs inner() of the same module from inside the host call, then returns its value; nested deeper
// than kMaxAgainDepth it fails without running anything.
QSTATUS Again(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame* frame, uint32_t,
              BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result, uint32_t,
              uint32_t)
{
    if (g_againDepth >= kMaxAgainDepth) {
        *(std::string*)word1 += "[again too deep]";
        return BRIXSCRIPT_E_FAIL;
    }
    uintptr_t values[1] = {0};
    ++g_againDepth;
    QSTATUS st = BrixScriptCall(ctx, mod, "inner", false, frame->user + 1, values, 0x10000001u, -1);
    --g_againDepth;
    if (Room(word1))
        *(std::string*)word1 += "[again " + std::to_string(st) + FrameTable(mod) + "]";
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = values[0];
    return st < 0 ? st : BRIXSCRIPT_CONTINUE;
}

// The library's addition handler, run as a handler of the host's own.
QSTATUS OwnAdd(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    static BrixScriptHandler builtIn = nullptr;
    if (!builtIn) {
        BrixScriptContext* fresh = BrixScriptCreateContext();
        builtIn = fresh->handlers[OP_ADD];
        BrixScriptDestroyContext(fresh);
    }
    QSTATUS st = builtIn(ctx, mod, frame, ins);
    if (st >= 0)
        MeasureSum(ctx, mod, frame, ins);
    return st;
}

// Puts OwnAdd in as the addition handler, or takes it out again (word1: the side's own handler).
QSTATUS Swap(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    BrixScriptHandler own = *(BrixScriptHandler*)word1;
    BrixScriptSetHandler(ctx, OP_ADD, ctx->handlers[OP_ADD] == OwnAdd ? own : OwnAdd);
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

}  // namespace

DifferentialSide::DifferentialSide(bool throughHandlers)
{
    BrixScriptRegisterHostFunction(host.ctx, host.mod, "snap", Snap, 0, (uintptr_t)&snaps, 0, 0);
    BrixScriptRegisterHostFunction(host.ctx, host.mod, "look", Look, 0, (uintptr_t)&snaps, 0, 0);
    BrixScriptRegisterHostFunction(host.ctx, host.mod, "again", Again, 0, (uintptr_t)&snaps, 0, 0);
    BrixScriptRegisterHostFunction(host.ctx, host.mod, "swap", Swap, 0, (uintptr_t)&addHandler, 0, 0);
    if (throughHandlers) {
        memcpy(g_handlers, host.ctx->handlers, sizeof(g_handlers));
        for (uint32_t op = 0; op < BRIXSCRIPT_OPCODE_COUNT; ++op)
            BrixScriptSetHandler(host.ctx, op, Through);
    }
    addHandler = host.ctx->handlers[OP_ADD];
}

DifferentialSide::~DifferentialSide()
{
    if (g_budget.side == this)
        g_budget = Budget();
}

void DifferentialSide::Bound(uint64_t instructions, size_t textBytes)
{
    g_budget = Budget();
    g_budget.side = this;
    g_budget.instructions = instructions;
    g_budget.textBytes = textBytes;
}

bool DifferentialSide::OverBudget() const { return g_budget.side == this && g_budget.over; }

std::string DifferentialSide::Call(const char* name, bool resume, int64_t pending, int64_t arg)
{
    if (g_budget.side == this)
        g_budget.spent = 0;
    uintptr_t values[2] = {0, (uintptr_t)arg};
    // A user value that changes from call to call, the same on both sides.
    uint32_t user = 1 + (uint32_t)(host.ctx->instructionCount % 1000);
    QSTATUS st = BrixScriptCall(host.ctx, host.mod, name, resume, user, arg < 0 ? nullptr : values,
                                arg < 0 ? 0 : 0x20000011u, pending);
    return "status " + std::to_string(st) + " code " + std::to_string(BrixScriptGetLastError(host.ctx, nullptr, 0)) +
           " value " + std::to_string(values[0]) + " error " + host.Error() + " trace " + host.trace + " snaps " +
           snaps + " count " + std::to_string(host.ctx->instructionCount) + " " + SavedState(host.ctx, host.mod);
}

std::string DifferentialSide::Restore()
{
    size_t globalsSize = 0, framesSize = 0;
    uint8_t* globals = BrixScriptSaveGlobals(host.ctx, host.mod, &globalsSize);
    uint8_t* frames = BrixScriptSaveFrames(host.ctx, host.mod, &framesSize);
    QSTATUS st = BrixScriptLoadGlobals(host.ctx, host.mod, globals, globalsSize);
    if (st >= 0)
        st = BrixScriptLoadFrames(host.ctx, host.mod, frames, framesSize);
    BrixScriptFree(globals);
    BrixScriptFree(frames);
    return "restored " + std::to_string(st) + " " + SavedState(host.ctx, host.mod);
}

std::string FirstDifference(DifferentialSide& fast, DifferentialSide& reference)
{
    using Step = std::function<std::string(DifferentialSide&)>;
    auto call = [](const char* name, bool resume, int64_t pending, int64_t arg) -> Step {
        return [=](DifferentialSide& side) { return side.Call(name, resume, pending, arg); };
    };
    std::vector<Step> steps = {call(nullptr, false, -1, -1)};
    for (int64_t rounds : {3, 40}) {
        for (const char* name : {"f", "g"}) {
            // Asked of both sides: a missing function leaves its code as the last one.
            bool missing = BrixScriptFunctionExists(fast.host.ctx, fast.host.mod, name) < 0;
            missing = BrixScriptFunctionExists(reference.host.ctx, reference.host.mod, name) < 0 || missing;
            if (missing)
                continue;
            steps.push_back(call(name, false, -1, rounds));
            if (rounds == 3) {
                steps.push_back(call(name, true, 5, -1));
                steps.push_back([](DifferentialSide& side) { return side.Restore(); });
                steps.push_back(call(name, true, -1, -1));
            }
        }
    }
    for (const Step& step : steps) {
        std::string expected = step(reference);
        if (reference.OverBudget())
            break;
        std::string seen = step(fast);
        if (seen != expected)
            return "dispatch loop:\n" + seen + "\nhandlers:\n" + expected;
    }
    return "";
}

std::vector<uint8_t> RareInstructionImage(const std::string& source)
{
    DifferentialSide maker(false);
    std::vector<uint8_t> image;
    if (maker.host.Load(source) < 0)
        return image;
    UseRareInstructions(maker.host.mod);
    size_t size = 0;
    uint8_t* data = BrixScriptSaveCompiledToMemory(maker.host.ctx, maker.host.mod, &size);
    if (data)
        image.assign(data, data + size);
    BrixScriptFree(data);
    return image;
}

std::string ReportField(const std::string& report, const std::string& name)
{
    size_t at = report.find(name + " ");
    if (at == std::string::npos)
        return "";
    at += name.size() + 1;
    return report.substr(at, report.find(' ', at) - at);
}
