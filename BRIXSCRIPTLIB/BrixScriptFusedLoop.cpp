// Fused loops: whole iterations of a for or while block run as one small program over 32-bit values.
//
// A loop block made of data instructions and of entries of blocks (plain, if, else-if and else,
// nested) that hold only data instructions and conditions does the same in every iteration that
// takes the same way through its blocks while its variables keep their kinds: it tests its
// conditions and gives a few slots below its entry depth new values. The slots above the entry
// depth are scratch that the ends of the blocks clear, and the entered blocks run in held frames
// that land in the same table entries every time. Each way through the blocks is worked out by
// following one iteration over a model of the stack as it stands, taking only the cases the
// dispatch loop takes itself, into a program of its own whose path guards tell when an iteration
// goes another way; the programs run iterations, keeping the new values until they stop, and stop
// before an iteration whose loop condition is zero, that would divide by zero or that goes a way
// none of them takes, which the dispatch loop then runs as usual.
#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"

using namespace BsLoopModel;

namespace {

constexpr uint32_t kMaxInstructions = 512;  // in one iteration
constexpr uint32_t kMaxPaths = 4;
// Iterations below which a run that met an iteration no path takes did not pay for working its
// programs out.
constexpr uint64_t kShortRun = 8;

// The instructions of a block and of the blocks it enters: data instructions, conditions and
// entries of blocks other than loops; total counts them.
bool CheckBlock(BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t depth, uint32_t* total)
{
    *total += b->count;
    if (depth > kMaxWalkDepth || *total > kMaxInstructions)
        return false;
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode))
            continue;
        if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount)
            return false;
        const BrixScriptBlock* target = fn->blocks[ins.b];
        if (target == b || target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE ||
            !CheckBlock(fn, target, depth + 1, total))
            return false;
    }
    return true;
}

// The loop block's shape: at least one condition of its own, and blocks CheckBlock takes.
bool CheckShape(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    bool condition = false;
    for (uint32_t i = 0; i < loop->count; ++i)
        condition = condition || loop->instructions[i].opcode == OP_LEAVE_IF_ZERO;
    uint32_t total = 0;
    return condition && CheckBlock(fn, loop, 0, &total);
}

// One way through the loop's blocks as a program: its steps and node values, the slots its inputs
// read, the values it commits, and what an iteration counts and leaves in the table.
struct Path {
    Step steps[kMaxNodes];
    uint32_t stepCount;
    uint32_t v[kMaxNodes];
    uint16_t inputNodes[kMaxNodes];
    uint32_t inputCount;
    Commit commits[kMaxTouched];
    uint32_t commitCount;
    uint32_t perIteration;
    BsLoopFrameEffect effects[BS_LOOP_MAX_EFFECTS];
    uint32_t effectCount;
    uint64_t runs;
    uint64_t lastRun;

    void Make(const Model& m, const Walk& w)
    {
        stepCount = MakeSteps(m, steps);
        inputCount = 0;
        for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
            const Node& n = m.m_nodes[i];
            if (n.kind == kInput)
                inputNodes[inputCount++] = (uint16_t)i;
            else if (n.kind == kConst)
                v[i] = n.value;
            nodeSlots[i] = n.value;
        }
        commitCount = m.m_commitCount;
        for (uint32_t c = 0; c < commitCount; ++c)
            commits[c] = m.m_commits[c];
        perIteration = w.count;
        runs = 0;
        lastRun = 0;
    }

    void Load(const BrixScriptVariableStack* s)
    {
        for (uint32_t i = 0; i < inputCount; ++i)
            v[inputNodes[i]] = (uint32_t)s->slots[nodeSlots[inputNodes[i]]].value;
    }

    // One iteration; NULL when it ran, else the guard that stopped it (its values uncommitted).
    const Step* Run()
    {
        for (const Step* st = steps; st < steps + stepCount; ++st)
            if (!Evaluate(*st, v))
                return st;
        uint32_t next[kMaxTouched];
        for (uint32_t c = 0; c < commitCount; ++c)
            next[c] = v[commits[c].node];
        for (uint32_t c = 0; c < commitCount; ++c)
            v[commits[c].input] = next[c];
        return NULL;
    }

    void Flush(BrixScriptVariableStack* s) const
    {
        for (uint32_t c = 0; c < commitCount; ++c)
            s->slots[commits[c].slot].value = v[commits[c].input];
    }

    uint32_t nodeSlots[kMaxNodes];
};

// Works out the loop's ways through its blocks whose frames settle (at most kMaxPaths): each walk
// that meets a condition it has no answer for forks into both answers. walked: some way could be
// followed over the model (its frames aside).
uint32_t MakePaths(BrixScriptModule* mod, BrixScriptFrame* frame, Path* paths, bool* walked)
{
    *walked = false;
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    uint8_t prefixes[2 * kMaxPaths][kMaxDecisions];
    uint32_t lengths[2 * kMaxPaths];
    uint32_t pending = 1, count = 0, walks = 0;
    lengths[0] = 0;
    while (pending && walks++ < 4 * kMaxPaths) {
        --pending;
        uint8_t decisions[kMaxDecisions];
        uint32_t length = lengths[pending];
        memcpy(decisions, prefixes[pending], length);
        Model m(fn, frame->stack);
        Walk w;
        w.decisions = decisions;
        w.decisionCount = length;
        uint32_t end;
        bool followed = m.WalkBlock(w, loop, true, &end) && m.DropTo(loop->entryDepth) && m.Finish();
        if (w.fork) {
            if (pending + 2 > 2 * kMaxPaths)
                return 0;
            for (uint8_t answer = 0; answer < 2; ++answer) {
                memcpy(prefixes[pending], decisions, length);
                prefixes[pending][length] = answer;
                lengths[pending++] = length + 1;
            }
            continue;
        }
        if (!followed || count == kMaxPaths)
            continue;
        *walked = true;
        Path& p = paths[count];
        if (!BsLoopFramesSettle(mod, fn, frame, w.events, w.eventCount, p.effects, &p.effectCount))
            continue;
        p.Make(m, w);
        count++;
    }
    return count;
}

inline bool IsPathGuard(const Step* st) { return st->code == kPathZeroCode || st->code == kPathNonZeroCode; }

// Runs iterations while one of the paths takes them, at most maxIterations; returns how many ran
// (offPath: it stopped at an iteration that none of them takes).
uint64_t RunPaths(Path* paths, uint32_t count, BrixScriptVariableStack* s, uint64_t maxIterations, bool* offPath)
{
    *offPath = false;
    uint32_t current = 0;
    uint64_t iterations = 0;
    paths[current].Load(s);
    while (iterations < maxIterations) {
        const Step* stop = paths[current].Run();
        if (stop) {
            if (!IsPathGuard(stop))
                break;
            paths[current].Flush(s);
            uint32_t next = count;
            for (uint32_t k = 0; k < count && next == count; ++k) {
                if (k == current)
                    continue;
                paths[k].Load(s);
                stop = paths[k].Run();
                if (!stop)
                    next = k;
                else if (!IsPathGuard(stop))
                    break;
            }
            if (next == count) {
                *offPath = stop && IsPathGuard(stop);
                return iterations;
            }
            current = next;
        }
        paths[current].runs++;
        paths[current].lastRun = ++iterations;
    }
    paths[current].Flush(s);
    return iterations;
}

// The held frames as the iterations left them: each path's entries in the order the paths last ran.
void LeaveFrames(BrixScriptFrame* frame, Path* paths, uint32_t count)
{
    bool done[kMaxPaths] = {};
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t first = count;
        for (uint32_t k = 0; k < count; ++k)
            if (!done[k] && (first == count || paths[k].lastRun < paths[first].lastRun))
                first = k;
        done[first] = true;
        const Path& p = paths[first];
        if (!p.runs)
            continue;
        for (uint32_t i = 0; i < p.effectCount; ++i) {
            const BsLoopFrameEffect& e = p.effects[i];
            BrixScriptFrame* f = e.frame;
            f->function = frame->function;
            f->block = e.block;
            f->pc = e.pc;
            f->stack = NULL;
            f->borrowed = 1;
            f->child = NULL;
            f->caller = NULL;
            f->user = frame->user;
            f->chainRoot = frame->chainRoot;
            f->generation += (uint32_t)p.runs * e.generations;
        }
    }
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
    Path paths[kMaxPaths];
    bool walked;
    uint32_t count = MakePaths(mod, frame, paths, &walked);
    if (!count) {
        loop->fusedMisses += !walked;
        return QS_OK;
    }
    uint64_t perIteration = 1;
    for (uint32_t k = 0; k < count; ++k)
        perIteration = paths[k].perIteration > perIteration ? paths[k].perIteration : perIteration;
    // Past the call's instruction budget the run loop takes over, and fails.
    uint64_t maxIterations = UINT64_MAX;
    if (ctx->instructionLimit)
        maxIterations = ctx->instructionLimit > ctx->instructionCount
                            ? (ctx->instructionLimit - ctx->instructionCount) / perIteration + 1
                            : 0;
    bool offPath;
    uint64_t iterations = RunPaths(paths, count, s, maxIterations, &offPath);
    // Runs that soon meet a way through the blocks that does not settle do not pay for themselves.
    if (iterations >= kShortRun)
        loop->fusedMisses = 0;
    else if (offPath)
        loop->fusedMisses++;
    if (!iterations)
        return QS_OK;
    for (uint32_t k = 0; k < count; ++k)
        ctx->instructionCount += paths[k].runs * paths[k].perIteration;
    LeaveFrames(frame, paths, count);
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
