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
#include <cstddef>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"

using namespace BsLoopModel;

namespace {

constexpr uint32_t kMaxInstructions = 512;  // in one iteration
constexpr uint32_t kMaxPaths = 8;
// Iterations below which a run that met an iteration no path takes did not pay for working its
// programs out.
constexpr uint64_t kShortRun = 8;

// The instructions of a block and of the blocks it enters: data instructions, conditions, entries
// of blocks other than loops, and returns, breaks and continues (an iteration that returns goes a
// way no path takes: the dispatch loop runs it); total counts them.
bool CheckBlock(BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t depth, uint32_t* total)
{
    *total += b->count;
    if (depth > kMaxWalkDepth || *total > kMaxInstructions)
        return false;
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode) || ins.opcode == OP_RETURN ||
            ins.opcode == OP_BREAK || ins.opcode == OP_CONTINUE)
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
// read, the values it commits, the instructions an iteration counts and the blocks it enters and
// ends.
struct Path {
    Step steps[kMaxNodes];
    uint32_t stepCount;
    uint32_t v[kMaxNodes];
    uint32_t nodeSlots[kMaxNodes];
    uint16_t inputNodes[kMaxNodes];
    uint32_t inputCount;
    Commit commits[kMaxTouched];
    uint32_t commitCount;
    uint32_t perIteration;
    BsLoopFrameEvent events[kMaxWalkEvents];
    uint32_t eventCount;
    uint64_t runs;
    // The iteration breaks: the loop's frame ends at breakPc after it.
    bool breaks;
    uint32_t breakPc;
    // The loop's condition (Walk): where a zero there leaves the loop.
    int32_t exitNode;
    uint32_t exitPc;
    uint32_t exitCount;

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
        eventCount = w.eventCount;
        memcpy(events, w.events, eventCount * sizeof(events[0]));
        runs = 0;
        breaks = w.broke;
        breakPc = w.breakPc;
        exitNode = w.exitNode;
        exitPc = w.exitPc;
        exitCount = w.exitCount;
    }

    void Load(const BrixScriptVariableStack* s, const BrixScriptVariableStack* globals)
    {
        for (uint32_t i = 0; i < inputCount; ++i) {
            uint32_t slot = nodeSlots[inputNodes[i]];
            v[inputNodes[i]] = (uint32_t)(IsGlobalSlot(slot) ? globals->slots[slot & ~kGlobalSlot] : s->slots[slot]).value;
        }
    }

    // One iteration's values; NULL when every guard holds, else the guard that does not.
    const Step* Evaluate()
    {
        for (const Step* st = steps; st < steps + stepCount; ++st)
            if (!BsLoopModel::Evaluate(*st, v))
                return st;
        return NULL;
    }

    // Iterations back to back while the guards hold, at most max; stop: the guard that did not.
#if defined(__GNUC__)
    // Each step goes on to the next through a jump of its own, which the processor tells apart.
    uint64_t RunWhile(uint64_t max, const Step** stop)
    {
        using namespace BsOperators;
        static const void* const kAt[kPathNonZeroCode + 1] = {
            &&mul, &&div, &&add, &&sub, &&eq, &&ne, &&lt, &&le, &&gt, &&ge, &&and_, &&or_, &&guard, &&guard,
            &&guard, &&guard, &&fmul, &&fdiv, &&fadd, &&fsub, &&feq, &&fne, &&flt, &&fle, &&fgt, &&fge,
            &&guard, &&guard, &&guard, &&guard, &&guard, &&guard, &&guard, &&pathZero, &&guard};
        const Step* const begin = steps;
        const Step* const end = steps + stepCount;
        uint32_t* const v = this->v;
        const Step* st = begin;
        uint64_t n = 0;
        uint32_t next[kMaxTouched];
        if (!max) {
            *stop = NULL;
            return 0;
        }
#define BS_FUSED_NEXT()            \
    do {                           \
        if (++st == end)           \
            goto committed;        \
        goto* kAt[st->code];       \
    } while (0)
#define BS_FUSED_OPERATOR(label, on, k)                   \
    label:                                                \
        v[st->out] = on(k, v[st->x], v[st->y]);           \
        BS_FUSED_NEXT();
    round:
        st = begin;
        if (st == end)
            goto committed;
        goto* kAt[st->code];
        BS_FUSED_OPERATOR(mul, OnIntegers, kMul)
        BS_FUSED_OPERATOR(div, OnIntegers, kDiv)
        BS_FUSED_OPERATOR(add, OnIntegers, kAdd)
        BS_FUSED_OPERATOR(sub, OnIntegers, kSub)
        BS_FUSED_OPERATOR(eq, OnIntegers, kEq)
        BS_FUSED_OPERATOR(ne, OnIntegers, kNe)
        BS_FUSED_OPERATOR(lt, OnIntegers, kLt)
        BS_FUSED_OPERATOR(le, OnIntegers, kLe)
        BS_FUSED_OPERATOR(gt, OnIntegers, kGt)
        BS_FUSED_OPERATOR(ge, OnIntegers, kGe)
        BS_FUSED_OPERATOR(and_, OnIntegers, kAnd)
        BS_FUSED_OPERATOR(or_, OnIntegers, kOr)
        BS_FUSED_OPERATOR(fmul, OnFloats, kMul)
        BS_FUSED_OPERATOR(fdiv, OnFloats, kDiv)
        BS_FUSED_OPERATOR(fadd, OnFloats, kAdd)
        BS_FUSED_OPERATOR(fsub, OnFloats, kSub)
        BS_FUSED_OPERATOR(feq, OnFloats, kEq)
        BS_FUSED_OPERATOR(fne, OnFloats, kNe)
        BS_FUSED_OPERATOR(flt, OnFloats, kLt)
        BS_FUSED_OPERATOR(fle, OnFloats, kLe)
        BS_FUSED_OPERATOR(fgt, OnFloats, kGt)
        BS_FUSED_OPERATOR(fge, OnFloats, kGe)
#undef BS_FUSED_OPERATOR
    guard:  // a guard, or a path's that holds when its node is not zero
        if (v[st->x] == 0)
            goto stopped;
        BS_FUSED_NEXT();
    pathZero:
        if (v[st->x] != 0)
            goto stopped;
        BS_FUSED_NEXT();
#undef BS_FUSED_NEXT
    committed:
        for (uint32_t c = 0; c < commitCount; ++c)
            next[c] = v[commits[c].node];
        for (uint32_t c = 0; c < commitCount; ++c)
            v[commits[c].input] = next[c];
        if (++n < max)
            goto round;
        *stop = NULL;
        return n;
    stopped:
        *stop = st;
        return n;
    }
#else
    uint64_t RunWhile(uint64_t max, const Step** stop)
    {
        const Step* begin = steps;
        const Step* end = steps + stepCount;
        uint32_t* values = v;
        uint64_t n = 0;
        uint32_t next[kMaxTouched];
        while (n < max) {
            for (const Step* st = begin; st < end; ++st) {
                if (!BsLoopModel::Evaluate(*st, values)) {
                    *stop = st;
                    return n;
                }
            }
            for (uint32_t c = 0; c < commitCount; ++c)
                next[c] = values[commits[c].node];
            for (uint32_t c = 0; c < commitCount; ++c)
                values[commits[c].input] = next[c];
            ++n;
        }
        *stop = NULL;
        return n;
    }
#endif

    // Takes the iteration's values as the next one's inputs.
    void Advance()
    {
        uint32_t next[kMaxTouched];
        for (uint32_t c = 0; c < commitCount; ++c)
            next[c] = v[commits[c].node];
        for (uint32_t c = 0; c < commitCount; ++c)
            v[commits[c].input] = next[c];
    }

    void Flush(BrixScriptVariableStack* s, BrixScriptVariableStack* globals) const
    {
        for (uint32_t c = 0; c < commitCount; ++c) {
            uint32_t slot = commits[c].slot;
            (IsGlobalSlot(slot) ? globals->slots[slot & ~kGlobalSlot] : s->slots[slot]).value = v[commits[c].input];
        }
    }
};

// What the paths were worked out from: the slots below the loop's entry depth (and the module
// globals) that the models looked at, the map entries of the symbols they looked up, and the top
// level that resolved their global references. Paths that read a slot's text are not kept.
struct Observed {
    static constexpr uint32_t kMaxSlots = 2 * kMaxTouched;
    static constexpr uint32_t kMaxMapped = 2 * kMaxSymbols;
    uint32_t base = 0;
    uint32_t topCount = 0;
    uint32_t slotCount = 0;
    struct {
        uint32_t index;
        uint8_t kind;
        const BrixScriptSymbol* decl;
        uintptr_t target;
    } slots[kMaxSlots];
    uint32_t mappedCount = 0;
    struct {
        const BrixScriptSymbol* sym;
        int32_t slot;
    } mapped[kMaxMapped];

    // Adds what a model looked at; false when there is too much to keep.
    bool Add(const Model& m)
    {
        if (m.m_readsTexts)
            return false;
        base = m.m_base;
        topCount = m.m_topCount ? m.m_topCount : topCount;
        for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
            const Touched& t = m.m_touched[i];
            bool known = false;
            for (uint32_t k = 0; k < slotCount && !known; ++k)
                known = slots[k].index == t.slot.index;
            if (known)
                continue;
            if (slotCount == kMaxSlots)
                return false;
            slots[slotCount++] = {t.slot.index, t.startKind, t.slot.decl, t.slot.target};
        }
        for (uint32_t i = 0; i < m.m_symbolCount; ++i) {
            const MappedSymbol& ms = m.m_symbols[i];
            bool known = false;
            for (uint32_t k = 0; k < mappedCount && !known; ++k)
                known = mapped[k].sym == ms.sym;
            if (known)
                continue;
            if (mappedCount == kMaxMapped)
                return false;
            mapped[mappedCount++] = {ms.sym, ms.start};
        }
        return true;
    }

    // The stack of a frame of fn (and the module's globals) stand as they stood.
    bool Holds(const BrixScriptVariableStack* s, const BrixScriptFunction* fn) const
    {
        const BrixScriptModule* fm = fn->module;
        if (s->used != base || (topCount && (!fm || s == &fm->globals || fm->root.symbolCount + 1 != topCount)))
            return false;
        for (uint32_t k = 0; k < slotCount; ++k) {
            const BrixScriptValue* v;
            uint32_t index = slots[k].index;
            if (IsGlobalSlot(index)) {
                index &= ~kGlobalSlot;
                if (!fm || index >= fm->globals.used)
                    return false;
                v = &fm->globals.slots[index];
            } else {
                if (index >= s->used)
                    return false;
                v = &s->slots[index];
            }
            if (v->kind != slots[k].kind || v->decl != slots[k].decl ||
                ((v->kind == BRIXSCRIPT_KIND_COMMAND || v->kind == BRIXSCRIPT_KIND_POINTER) &&
                 v->value != slots[k].target))
                return false;
        }
        for (uint32_t k = 0; k < mappedCount; ++k) {
            const BrixScriptSymbol* sym = mapped[k].sym;
            int32_t slot = -1;
            if (sym->index < s->mapSize && s->map[sym->index].stamp == s->mapStamp)
                slot = (int32_t)s->map[sym->index].slot;
            if (slot != mapped[k].slot)
                return false;
        }
        return true;
    }
};

// Works out the loop's ways through its blocks (at most kMaxPaths): each walk that meets a
// condition it has no answer for forks into both answers. walked: some way could be followed.
uint32_t MakePaths(BrixScriptFrame* frame, Path* paths, bool* walked, Observed* observed, bool* keep)
{
    *keep = true;
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    uint8_t prefixes[2 * kMaxPaths][kMaxDecisions];
    uint32_t lengths[2 * kMaxPaths];
    uint32_t pending = 1, count = 0, walks = 0;
    lengths[0] = 0;
    *walked = false;
    while (pending && walks++ < 4 * kMaxPaths) {
        --pending;
        uint8_t decisions[kMaxDecisions];
        uint32_t length = lengths[pending];
        memcpy(decisions, prefixes[pending], length);
        Model m(fn, frame->stack);
        m.m_fusedLoop = true;
        Walk w;
        w.decisions = decisions;
        w.decisionCount = length;
        uint32_t end;
        bool followed = m.WalkBlock(w, loop, true, &end) && m.DropTo(loop->entryDepth) && m.Finish();
        // A walk that failed looked at the stack too: what it found may change.
        if (!followed && !w.fork)
            *keep = *keep && observed->Add(m);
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
        *keep = *keep && observed->Add(m);
        paths[count++].Make(m, w);
    }
    return count;
}

// What one iteration of a path does to the table from one of its states.
struct Transition {
    bool valid;
    uint8_t to;
    uint8_t effectCount;
    BsLoopFrameEffect effects[BS_LOOP_MAX_ENTRIES];
};

// The transitions of every path from every state the table reaches; false when none leaves the
// table as it stands.
bool MakeTransitions(BrixScriptModule* mod, BrixScriptFrame* frame, Path* paths, uint32_t count, BsLoopTable& table,
                     Transition (*transitions)[BS_LOOP_MAX_STATES])
{
    bool any = false;
    for (uint32_t state = 0; state < table.stateCount; ++state) {
        for (uint32_t k = 0; k < count; ++k) {
            Transition& t = transitions[k][state];
            uint32_t to = 0, effects = 0;
            t.valid = BsLoopFramesStep(mod, frame->function, frame, &table, state, paths[k].events,
                                       paths[k].eventCount, &to, t.effects, &effects);
            t.to = (uint8_t)to;
            t.effectCount = (uint8_t)effects;
            any = any || (state == 0 && t.valid);
        }
    }
    return any;
}

// How many iterations took each transition (of a path from a state), and the iteration that took
// it last.
struct Taken {
    uint64_t count[kMaxPaths][BS_LOOP_MAX_STATES];
    uint64_t last[kMaxPaths][BS_LOOP_MAX_STATES];

    // None taken, for paths [0, paths).
    explicit Taken(uint32_t paths)
    {
        for (uint32_t k = 0; k < paths; ++k)
            for (uint32_t st = 0; st < BS_LOOP_MAX_STATES; ++st)
                count[k][st] = last[k][st] = 0;
    }

    void Add(uint32_t path, uint32_t state, uint64_t n, uint64_t iterations)
    {
        count[path][state] += n;
        last[path][state] = iterations;
    }
};

inline bool IsPathGuard(const Step* st) { return st->code == kPathZeroCode || st->code == kPathNonZeroCode; }

// Runs iterations while one of the paths takes them from the table's state, at most
// maxIterations, up to one that breaks (unless mayBreak is false: it stops before it); returns how
// many ran (offPath: it stopped at an iteration that none of them takes; broke: the path whose
// iteration broke the loop, exited: the path that stopped at the loop's condition, else count),
// state the table's state they leave.
uint64_t RunPaths(Path* paths, uint32_t count, const Transition (*transitions)[BS_LOOP_MAX_STATES],
                  BrixScriptVariableStack* s, BrixScriptVariableStack* globals, uint64_t maxIterations,
                  bool mayBreak, Taken& taken, uint32_t* state, bool* offPath, uint32_t* broke, uint32_t* exited)
{
    uint32_t current = 0;
    uint64_t iterations = 0;
    *offPath = false;
    *broke = count;
    *exited = count;
    paths[current].Load(s, globals);
    while (iterations < maxIterations) {
        Path& p = paths[current];
        const Transition& t = transitions[current][*state];
        const Step* stop;
        if (t.valid && t.to == *state && !p.breaks) {
            // The table stays as it is: iterations of the path run back to back.
            uint64_t n = p.RunWhile(maxIterations - iterations, &stop);
            iterations += n;
            p.runs += n;
            if (n)
                taken.Add(current, *state, n, iterations);
            if (!stop)
                break;
        } else if (!(stop = p.Evaluate())) {
            if (!t.valid || (p.breaks && !mayBreak)) {
                *offPath = true;
                break;
            }
            p.Advance();
            p.runs++;
            taken.Add(current, *state, 1, ++iterations);
            *state = t.to;
            if (p.breaks) {
                *broke = current;
                break;
            }
            continue;
        }
        if (!IsPathGuard(stop)) {
            if ((int32_t)stop->out == p.exitNode)
                *exited = current;
            break;
        }
        // Another way through the blocks: the path whose guards hold takes the iteration.
        p.Flush(s, globals);
        uint32_t next = count;
        for (uint32_t k = 0; k < count && next == count && stop && IsPathGuard(stop); ++k) {
            if (k == current)
                continue;
            paths[k].Load(s, globals);
            stop = paths[k].Evaluate();
            if (!stop)
                next = k;
        }
        if (next == count) {
            *offPath = stop && IsPathGuard(stop);
            return iterations;
        }
        current = next;
        const Transition& u = transitions[current][*state];
        if (!u.valid || (paths[current].breaks && !mayBreak)) {
            *offPath = true;
            break;
        }
        paths[current].Advance();
        paths[current].runs++;
        taken.Add(current, *state, 1, ++iterations);
        *state = u.to;
        if (paths[current].breaks) {
            *broke = current;
            break;
        }
    }
    paths[current].Flush(s, globals);
    return iterations;
}

// The held frames as the iterations left them: each transition's entries, in the order the
// transitions were last taken, listed where the table's state has them.
void LeaveFrames(BrixScriptModule* mod, BrixScriptFrame* frame, const BsLoopTable& table,
                 const Transition (*transitions)[BS_LOOP_MAX_STATES], uint32_t count, const Taken& taken,
                 uint32_t state)
{
    // The transitions taken, by the iteration that took each last (no two share one).
    struct {
        uint64_t last;
        uint32_t path;
        uint32_t from;
    } order[kMaxPaths * BS_LOOP_MAX_STATES];
    uint32_t n = 0;
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t st = 0; st < table.stateCount; ++st) {
            if (!taken.count[k][st])
                continue;
            uint32_t at = n++;
            for (; at && order[at - 1].last > taken.last[k][st]; --at)
                order[at] = order[at - 1];
            order[at] = {taken.last[k][st], k, st};
        }
    for (uint32_t o = 0; o < n; ++o) {
        uint32_t path = order[o].path, from = order[o].from;
        const Transition& t = transitions[path][from];
        for (uint32_t i = 0; i < t.effectCount; ++i) {
            const BsLoopFrameEffect& e = t.effects[i];
            BrixScriptFrame* f = table.entries[e.entry];
            f->function = frame->function;
            f->block = e.block;
            f->pc = e.pc;
            f->stack = NULL;
            f->borrowed = 1;
            f->child = NULL;
            f->caller = NULL;
            f->user = frame->user;
            f->chainRoot = frame->chainRoot;
            f->generation += (uint32_t)taken.count[path][from] * e.generations;
        }
    }
    BsLoopFramesList(mod, &table, state);
}

// The table's moves that a loop's paths make from the table as it stood when they were worked out,
// kept while the words of the table the work read hold what they held.
struct Moves {
    bool known;
    bool any;  // some path leaves the table as it stands
    const BrixScriptModule* mod;  // whose table
    const BrixScriptFrame* caller;
    BsLoopTable table;
    Transition transitions[kMaxPaths][BS_LOOP_MAX_STATES];
    BsTableReads reads;
};

}  // namespace

// A loop block's paths, kept while the stack they were worked out from stands as it stood.
struct BsFusedPaths {
    BrixScriptFunction* function;
    Observed observed;
    Moves moves;
    uint32_t count;
    Path paths[1];
};

void BsFreeFusedPaths(BrixScriptBlock* b)
{
    if (b->fusedPaths)
        BS_FREE(b->fusedPaths);
    b->fusedPaths = NULL;
}

namespace {

// The loop's paths: the ones kept when the stack stands as they need, else worked out and kept
// when they can be (else owned: the caller frees them); NULL when none could be worked out.
BsFusedPaths* FindPaths(BrixScriptBlock* loop, BrixScriptFrame* frame, bool* walked, bool* owned)
{
    BsFusedPaths* kept = loop->fusedPaths;
    *walked = true;
    *owned = false;
    if (kept && kept->function == frame->function && kept->observed.Holds(frame->stack, frame->function)) {
        for (uint32_t k = 0; k < kept->count; ++k)
            kept->paths[k].runs = 0;
        return kept;
    }
    BsFreeFusedPaths(loop);
    Path* made = (Path*)BS_ALLOC(kMaxPaths * sizeof(Path));
    if (!made)
        return NULL;
    Observed observed;
    bool keep;
    uint32_t count = MakePaths(frame, made, walked, &observed, &keep);
    kept = count ? (BsFusedPaths*)BS_ALLOC(offsetof(BsFusedPaths, paths) + count * sizeof(Path)) : NULL;
    if (kept) {
        kept->function = frame->function;
        kept->observed = observed;
        kept->moves.known = false;
        kept->count = count;
        memcpy(kept->paths, made, count * sizeof(Path));
        if (keep)
            loop->fusedPaths = kept;
        else
            *owned = true;
    }
    BS_FREE(made);
    return kept;
}

// The moves of the paths from the table as it stands: the ones worked out before while the table
// reads as it did then, else worked out again (worked: and kept, for paths that are kept).
const Moves& FindMoves(BrixScriptModule* mod, BrixScriptFrame* frame, BsFusedPaths* set, bool owned, bool* worked)
{
    Moves& m = set->moves;
    *worked = !(m.known && m.mod == mod && m.caller == frame && m.reads.Hold());
    if (!*worked)
        return m;
    m.table = BsLoopTable();
    if (!owned) {
        m.reads = BsTableReads();
        m.table.reads = &m.reads;
    }
    m.any = MakeTransitions(mod, frame, set->paths, set->count, m.table, m.transitions);
    m.table.reads = nullptr;
    m.mod = mod;
    m.caller = frame;
    m.known = !owned && !m.reads.full;
    return m;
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
    bool walked, owned, worked = true;
    BsFusedPaths* kept = loop->fusedPaths;
    BsFusedPaths* set = FindPaths(loop, frame, &walked, &owned);
    const Moves* moves = set ? &FindMoves(mod, frame, set, owned, &worked) : NULL;
    // What had to be worked out for this run.
    bool fresh = set != kept || worked;
    if (!moves || !moves->any) {
        loop->fusedMisses += !walked;
        if (owned)
            BS_FREE(set);
        return QS_OK;
    }
    Path* paths = set->paths;
    uint32_t count = set->count;
    const BsLoopTable& table = moves->table;
    uint64_t perIteration = 1;
    for (uint32_t k = 0; k < count; ++k)
        perIteration = paths[k].perIteration > perIteration ? paths[k].perIteration : perIteration;
    // Past the call's instruction budget the run loop takes over, and fails.
    uint64_t maxIterations = UINT64_MAX;
    if (ctx->instructionLimit)
        maxIterations = ctx->instructionLimit > ctx->instructionCount
                            ? (ctx->instructionLimit - ctx->instructionCount) / perIteration + 1
                            : 0;
    Taken taken(count);
    uint32_t state = 0;
    bool offPath;
    uint32_t broke, exited;
    BrixScriptVariableStack* globals = fn->module ? &fn->module->globals : NULL;
    // Under a budget the handlers run a round that breaks, failing where they fail.
    uint64_t iterations = RunPaths(paths, count, moves->transitions, s, globals, maxIterations,
                                   !ctx->instructionLimit, taken, &state, &offPath, &broke, &exited);
    // Runs that soon meet an iteration no path takes do not pay for working their programs out;
    // programs and moves kept cost little.
    if (iterations >= kShortRun || !fresh)
        loop->fusedMisses = 0;
    else if (offPath)
        loop->fusedMisses++;
    if (iterations) {
        for (uint32_t k = 0; k < count; ++k)
            ctx->instructionCount += paths[k].runs * paths[k].perIteration;
        LeaveFrames(mod, frame, table, moves->transitions, count, taken, state);
    }
    // A break leaves the loop's frame for the run loop to end, as the break's handler does.
    QSTATUS st = QS_OK;
    if (broke < count) {
        frame->pc = paths[broke].breakPc;
        ctx->lastCode = st = BRIXSCRIPT_ST_BREAK;
    } else if (exited < count && !ctx->instructionLimit) {
        // The loop's condition is zero: its frame is left there, as the condition's own case leaves it.
        frame->pc = paths[exited].exitPc;
        ctx->instructionCount += paths[exited].exitCount;
        ctx->lastCode = st = BRIXSCRIPT_ST_LEAVE_BLOCK;
    }
    if (owned)
        BS_FREE(set);
    return st;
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
