// Fused loops: whole iterations of a for or while block run as one small program over 32-bit values.
//
// A loop block made of data instructions and of entries of plain blocks that hold only data
// instructions does the same in every iteration while its variables keep their kinds: it tests its
// conditions and gives a few slots below its entry depth new values. The slots above the entry
// depth are scratch that the ends of the blocks clear, and the entered blocks run in held frames
// that land in the same table entries every time. The program is worked out by following one
// iteration over a model of the stack as it stands, taking only the cases the dispatch loop takes
// itself; it then runs iterations, keeping the new values until it stops, and stops before an
// iteration whose condition is zero or that would divide by zero, which the dispatch loop then runs
// as usual.
#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"

using namespace BsLoopModel;

namespace {

constexpr uint32_t kMaxInstructions = 512;  // in one iteration
constexpr uint32_t kMaxEntered = BS_LOOP_MAX_ENTERED;

// The loop block's shape: data instructions, at least one condition, and entries of distinct plain
// blocks of plain data instructions.
bool CheckShape(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    uint32_t total = loop->count, entered = 0;
    bool condition = false;
    BrixScriptBlock* seen[kMaxEntered];
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO) {
            condition = true;
            continue;
        }
        if (ins.opcode != OP_ENTER_BLOCK) {
            if (!BsIsLoopData(ins.opcode))
                return false;
            continue;
        }
        BrixScriptBlock* target = BsLoopEnteredBlock(fn, loop, ins, seen, entered);
        if (!target)
            return false;
        seen[entered++] = target;
        for (uint32_t k = 0; k < target->count; ++k)
            if (!BsIsLoopData(target->instructions[k].opcode))
                return false;
        total += target->count;
    }
    return condition && total <= kMaxInstructions;
}

// Runs the program's iterations while its guards hold, at most maxIterations; returns how many ran.
uint64_t RunProgram(Model& m, BrixScriptVariableStack* s, uint64_t maxIterations)
{
    uint32_t v[kMaxNodes];
    for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
        const Node& n = m.m_nodes[i];
        if (n.kind == kInput)
            v[i] = (uint32_t)s->slots[n.value].value;
        else if (n.kind == kConst)
            v[i] = n.value;
    }
    Step steps[kMaxNodes];
    const Step* end = steps + MakeSteps(m, steps);
    const Commit* commits = m.m_commits;
    const uint32_t commitCount = m.m_commitCount;
    uint32_t next[kMaxTouched];
    uint64_t iterations = 0;
    while (iterations < maxIterations) {
        for (const Step* st = steps; st < end; ++st)
            if (!Evaluate(*st, v))
                goto stop;
        for (uint32_t c = 0; c < commitCount; ++c)
            next[c] = v[commits[c].node];
        for (uint32_t c = 0; c < commitCount; ++c)
            v[commits[c].input] = next[c];
        ++iterations;
    }
stop:
    if (iterations)
        for (uint32_t c = 0; c < commitCount; ++c)
            s->slots[commits[c].slot].value = v[commits[c].input];
    return iterations;
}

}  // namespace

QSTATUS BsRunFusedLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame)
{
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    BrixScriptVariableStack* s = frame->stack;
    if (!loop || !fn || !s || loop->fusedState == BS_FUSED_NEVER || loop->fusedMisses >= BS_FUSED_MAX_MISSES)
        return QS_OK;
    if (loop->fusedState == BS_FUSED_UNCHECKED)
        loop->fusedState = CheckShape(fn, loop)       ? BS_FUSED_MAY
                           : BsIsHostLoop(fn, loop) ? BS_FUSED_HOST
                                                    : BS_FUSED_NEVER;
    if (loop->fusedState == BS_FUSED_HOST)
        return BsRunHostLoop(ctx, mod, frame);
    if (loop->fusedState != BS_FUSED_MAY || frame->child || s->used != loop->entryDepth || s->mapFunction != fn)
        return QS_OK;
    BrixScriptBlock* entered[kMaxEntered];
    uint32_t enteredCount = 0;
    uint64_t perIteration = loop->count;
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_ENTER_BLOCK) {
            entered[enteredCount] = fn->blocks[ins.b];
            perIteration += entered[enteredCount++]->count;
        }
    }
    BrixScriptFrame* held[kMaxEntered];
    if (!BsHeldFramesSettle(mod, fn, frame, entered, enteredCount, held))
        return QS_OK;
    Model m(fn, s);
    if (!m.Block(loop, true) || !m.DropTo(loop->entryDepth) || !m.Finish()) {
        loop->fusedMisses++;
        return QS_OK;
    }
    loop->fusedMisses = 0;
    // Past the call's instruction budget the run loop takes over, and fails.
    uint64_t maxIterations = UINT64_MAX;
    if (ctx->instructionLimit)
        maxIterations = ctx->instructionLimit > ctx->instructionCount
                            ? (ctx->instructionLimit - ctx->instructionCount) / perIteration + 1
                            : 0;
    uint64_t iterations = RunProgram(m, s, maxIterations);
    if (!iterations)
        return QS_OK;
    ctx->instructionCount += iterations * perIteration;
    // The held frames as the last iteration left them.
    bool shared = enteredCount > 1 && held[0] == held[enteredCount - 1];
    for (uint32_t k = 0; k < enteredCount; ++k) {
        BrixScriptFrame* f = held[k];
        f->function = fn;
        f->block = entered[k];
        f->pc = entered[k]->count;
        f->stack = NULL;
        f->borrowed = 1;
        f->child = NULL;
        f->caller = NULL;
        f->user = frame->user;
        f->chainRoot = frame->chainRoot;
        f->generation += (uint32_t)iterations * (shared ? 1 : 2);
    }
    return QS_OK;
}

BrixScriptBlock* BsLoopEnteredBlock(BrixScriptFunction* fn, const BrixScriptBlock* loop,
                                    const BrixScriptInstruction& ins, BrixScriptBlock* const* seen, uint32_t entered)
{
    if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount ||
        entered >= BS_LOOP_MAX_ENTERED)
        return NULL;
    BrixScriptBlock* target = fn->blocks[ins.b];
    if (target == loop || target->kind != BRIXSCRIPT_BLOCK_PLAIN)
        return NULL;
    for (uint32_t k = 0; k < entered; ++k)
        if (seen[k] == target)
            return NULL;
    return target;
}
