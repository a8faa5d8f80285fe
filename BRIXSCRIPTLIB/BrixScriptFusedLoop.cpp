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
// none of them takes, which the dispatch loop then runs as usual. A loop whose blocks hold loops
// runs its inner loops' rounds inside its own iterations (BrixScriptNestedLoop.cpp).
#include "BRIXSCRIPTLIB/BrixScriptFusedPaths.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopCalls.h"

using namespace BsFused;

namespace {

constexpr uint32_t kMaxInstructions = 512;  // in one iteration
// Iterations below which a run that met an iteration no path takes did not pay for working its
// programs out.
constexpr uint64_t kShortRun = 8;

// A run that paid for working its programs out: a long one, one that took them as kept, or one
// that left the loop on its paths (its condition zero or a break); a short one that met an
// iteration no path takes is a miss.
void CountRun(BrixScriptBlock* loop, uint64_t iterations, bool fresh, bool offPath, bool left)
{
    if (iterations >= kShortRun || !fresh || (left && !offPath))
        loop->fusedMisses = 0;
    else if (offPath)
        loop->fusedMisses++;
}

// The instructions of a block and of the blocks it enters: data instructions, conditions, entries
// of blocks other than loops (of loops too, as deep as loops tells), and returns, breaks and
// continues (an iteration that returns goes a way of its own in a loop that holds no loops, else a
// way no path takes: the dispatch loop runs it); total counts them, and nested whether it met a loop.
bool CheckBlock(BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t depth, uint32_t* total, uint32_t loops,
                bool* nested)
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
        bool loop = target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE;
        if (target == b || (loop && !loops) ||
            !CheckBlock(fn, target, loop ? 0 : depth + 1, total, loop ? loops - 1 : loops, nested))
            return false;
        *nested = *nested || loop;
    }
    return true;
}

// The loop block's shape: at least one condition of its own, and blocks CheckBlock takes, loops
// among them as deep as loops tells; nested tells whether it holds any.
bool CheckShape(BrixScriptFunction* fn, BrixScriptBlock* loop, uint32_t loops, bool* nested)
{
    bool condition = false;
    for (uint32_t i = 0; i < loop->count; ++i)
        condition = condition || loop->instructions[i].opcode == OP_LEAVE_IF_ZERO;
    uint32_t total = 0;
    *nested = false;
    return condition && CheckBlock(fn, loop, 0, &total, loops, nested);
}


// Works out the loop's ways through its blocks (at most kMaxPaths): each walk that meets a
// condition it has no answer for forks into both answers. walked: some way could be followed.
// nested: the loop holds loops (the paths' table moves, at most kMaxItems in all).
uint32_t MakePaths(BrixScriptFrame* frame, Path* paths, bool* walked, Observed* observed, bool* keep, bool nested)
{
    *keep = true;
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    uint8_t prefixes[2 * kMaxPaths][kMaxDecisions];
    uint32_t lengths[2 * kMaxPaths];
    uint32_t pending = 1, count = 0, walks = 0, items = 0;
    lengths[0] = 0;
    *walked = false;
    while (pending && walks++ < 4 * kMaxPaths) {
        --pending;
        uint8_t decisions[kMaxDecisions];
        uint32_t length = lengths[pending];
        memcpy(decisions, prefixes[pending], length);
        Model m(fn, frame->stack);
        m.m_fusedLoop = true;
        m.m_nested = nested;
        m.m_returns = !nested;
        m.m_frame = frame;
        Walk w;
        w.decisions = decisions;
        w.decisionCount = length;
        uint32_t end;
        bool followed = m.WalkBlock(w, loop, true, &end) && m.DropTo(loop->entryDepth) && m.Finish(w.returned);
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
        if (!followed || count == kMaxPaths || (nested && items + m.m_regionCount + 1 + m.m_roundCount > kMaxItems))
            continue;
        *walked = true;
        *keep = *keep && observed->Add(m);
        if (nested)
            paths[count++].MakeNested(m, w, items);
        else
            paths[count++].Make(m, w);
        items += m.m_regionCount + 1 + m.m_roundCount;
    }
    return count;
}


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
// it last; only the transitions listed in taken hold counts.
struct Taken {
    static_assert(kMaxPaths * BS_LOOP_MAX_STATES <= 32, "one bit a transition");
    uint64_t count[kMaxPaths][BS_LOOP_MAX_STATES];
    uint64_t last[kMaxPaths][BS_LOOP_MAX_STATES];
    uint32_t seen = 0;  // bit path * BS_LOOP_MAX_STATES + state: listed
    uint32_t takenCount = 0;
    uint8_t taken[kMaxPaths * BS_LOOP_MAX_STATES];  // the transitions listed, as that bit's number

    void Add(uint32_t path, uint32_t state, uint64_t n, uint64_t iterations)
    {
        uint32_t cell = path * BS_LOOP_MAX_STATES + state;
        if (!(seen & (1u << cell))) {
            seen |= 1u << cell;
            taken[takenCount++] = (uint8_t)cell;
            count[path][state] = 0;
        }
        count[path][state] += n;
        last[path][state] = iterations;
    }
};


// What a run of a loop's iterations may end with: a break, and a return, which it otherwise stops
// before (stopsAt: the Path::leaves it stops before).
struct Leaving {
    uint8_t stopsAt;

    bool Stops(const Path& p) const { return (p.leaves & stopsAt) != 0; }
};

// Whether iterations of path k from table state from run back to back: the table stays as it is
// after the first (or from the start).
inline bool RunsInPlace(const Path* paths, const Transition (*transitions)[BS_LOOP_MAX_STATES], uint32_t k,
                        uint32_t from)
{
    const Transition& t = transitions[k][from];
    return t.valid && !paths[k].leaves && transitions[k][t.to].valid && transitions[k][t.to].to == t.to;
}

// Counts n iterations of path k run back to back from *state (RunsInPlace held).
inline void TakeInPlace(const Transition (*transitions)[BS_LOOP_MAX_STATES], uint32_t k, uint64_t n, Taken& taken,
                        uint32_t* state, uint64_t* iterations)
{
    const Transition& t = transitions[k][*state];
    if (n && t.to != *state) {
        taken.Add(k, *state, 1, ++*iterations);
        *state = t.to;
        --n;
    }
    *iterations += n;
    if (n)
        taken.Add(k, *state, n, *iterations);
}

// From path *current stopped at path guard *stop: while the path that took over at that guard last
// time takes iterations back to back from the table's state (RunsInPlace), it goes on at once, and
// so on from where it stops; *current, *stop and *state are left at the last path that ran, where
// it stopped (NULL: at maxIterations) and the state it left. Each path hands its values to the next
// (Handover): the slots left behind are only ones the last path commits.
void TakeOverInPlace(Path* paths, uint32_t count, const Transition (*transitions)[BS_LOOP_MAX_STATES],
                     BrixScriptVariableStack* s, BrixScriptVariableStack* globals, uint64_t maxIterations,
                     Taken& taken, uint32_t* state, uint64_t* iterations, uint32_t* current, const Step** stop)
{
    while (*stop && IsPathGuard(*stop)) {
        Path& p = paths[*current];
        uint32_t k = p.takenOver[*stop - p.steps];
        if (k >= count || k == *current || paths[k].leaves || !RunsInPlace(paths, transitions, k, *state))
            return;
        Path& q = paths[k];
        if (p.handover.to == k || p.PlanHandover(k, q)) {
            p.handover.Hand(p.v, q.v, s, globals);
        } else {
            p.Flush(s, globals);
            q.Load(s, globals);
        }
        const Step* next;
        uint64_t n = q.RunWhile(maxIterations - *iterations, &next);
        if (!n)
            return;
        TakeInPlace(transitions, k, n, taken, state, iterations);
        *current = k;
        *stop = next;
    }
}

// Runs iterations while one of the paths takes them from the table's state, at most
// maxIterations, up to one that breaks or returns (unless leaving stops before it); returns how
// many ran (offPath: it stopped at an iteration that none of them takes; broke: the path whose
// iteration broke the loop or returned, exited: the path that stopped at the loop's condition,
// else count), state the table's state they leave.
uint64_t RunPaths(Path* paths, uint32_t count, const Transition (*transitions)[BS_LOOP_MAX_STATES],
                  BrixScriptVariableStack* s, BrixScriptVariableStack* globals, uint64_t maxIterations,
                  const Leaving& leaving, Taken& taken, uint32_t* state, bool* offPath, uint32_t* broke,
                  uint32_t* exited)
{
    uint32_t current = 0;
    uint64_t iterations = 0;
    *offPath = false;
    *broke = count;
    *exited = count;
    paths[current].Load(s, globals);
    const Step* stop = NULL;
    bool stopped = false;  // the path that took over ran up to stop
    while (iterations < maxIterations) {
        if (!stopped) {
            Path& p = paths[current];
            const Transition& t = transitions[current][*state];
            if (RunsInPlace(paths, transitions, current, *state)) {
                uint64_t n = p.RunWhile(maxIterations - iterations, &stop);
                TakeInPlace(transitions, current, n, taken, state, &iterations);
                if (!stop)
                    break;
            } else if (t.valid && !leaving.Stops(p) ? p.RunWhile(1, &stop) == 1 : !(stop = p.Evaluate())) {
                // One iteration that changes the table's state (or ends the loop), compiled when it may run.
                if (!t.valid || leaving.Stops(p)) {
                    *offPath = true;
                    break;
                }
                taken.Add(current, *state, 1, ++iterations);
                *state = t.to;
                if (p.leaves) {
                    *broke = current;
                    break;
                }
                continue;
            }
        }
        stopped = false;
        TakeOverInPlace(paths, count, transitions, s, globals, maxIterations, taken, state, &iterations, &current,
                        &stop);
        if (!stop)
            break;
        Path& p = paths[current];
        if (!IsPathGuard(stop)) {
            if ((int32_t)stop->out == p.exitNode)
                *exited = current;
            break;
        }
        // Another way through the blocks: the path whose guards hold takes the iteration. A path
        // that may take it from this state runs it compiled (and the ones after it, while it takes
        // them in place); any other only tells whether it holds. The one that took over from this
        // path at this guard last time is looked at first.
        p.Flush(s, globals);
        uint32_t next = count;
        bool ran = false;
        uint64_t took = 0;
        uint8_t& takenOver = p.takenOver[stop - p.steps];
        const uint32_t first = takenOver < count ? takenOver : 0;
        for (uint32_t t = 0; t <= count && next == count && stop && IsPathGuard(stop); ++t) {
            uint32_t k = t ? t - 1 : first;
            if (k == current || (t && k == first))
                continue;
            const Transition& u = transitions[k][*state];
            paths[k].Load(s, globals);
            ran = u.valid && !leaving.Stops(paths[k]);
            if (ran && RunsInPlace(paths, transitions, k, *state)) {
                if ((took = paths[k].RunWhile(maxIterations - iterations, &stop)) != 0)
                    next = k;
            } else if (ran ? paths[k].RunWhile(1, &stop) == 1 : !(stop = paths[k].Evaluate())) {
                next = k;
            }
        }
        if (next == count) {
            *offPath = stop && IsPathGuard(stop);
            return iterations;
        }
        takenOver = (uint8_t)next;
        current = next;
        if (took) {
            TakeInPlace(transitions, current, took, taken, state, &iterations);
            if (!stop)
                break;
            stopped = true;
            continue;
        }
        const Transition& u = transitions[current][*state];
        if (!ran) {
            *offPath = true;
            break;
        }
        taken.Add(current, *state, 1, ++iterations);
        *state = u.to;
        if (paths[current].leaves) {
            *broke = current;
            break;
        }
    }
    paths[current].Flush(s, globals);
    return iterations;
}

// The held frames as the iterations left them: each entry where the transition that moved it last
// left it, its generation moved by every transition that took it. Returns the instructions the
// iterations count.
uint64_t LeaveFrames(BrixScriptModule* mod, BrixScriptFrame* frame, const Path* paths, const BsLoopTable& table,
                     const Transition (*transitions)[BS_LOOP_MAX_STATES], const Taken& taken, uint32_t state)
{
    uint64_t counted = 0;
    struct Left {
        const BsLoopFrameEffect* effect;
        uint64_t last;
        uint32_t generations;
    } left[BS_LOOP_MAX_ENTRIES];
    static_assert(BS_LOOP_MAX_ENTRIES <= 32, "one bit an entry");
    uint32_t moved = 0;  // bit k: entry k has an effect
    for (uint32_t o = 0; o < taken.takenCount; ++o) {
        uint32_t path = taken.taken[o] / BS_LOOP_MAX_STATES, from = taken.taken[o] % BS_LOOP_MAX_STATES;
        const Transition& t = transitions[path][from];
        uint64_t last = taken.last[path][from];
        counted += taken.count[path][from] * paths[path].perIteration;
        uint32_t runs = (uint32_t)taken.count[path][from];
        for (const BsLoopFrameEffect *e = t.effects, *end = t.effects + t.effectCount; e != end; ++e) {
            Left& l = left[e->entry];
            if (!(moved & (1u << e->entry))) {
                moved |= 1u << e->entry;
                l = {e, last, runs * e->generations};
                continue;
            }
            l.generations += runs * e->generations;
            if (last > l.last) {
                l.effect = e;
                l.last = last;
            }
        }
    }
    for (; moved; moved &= moved - 1) {
        uint32_t k = (uint32_t)__builtin_ctz(moved);
        BrixScriptFrame* f = table.entries[k];
        LeaveInBlock(f, frame, left[k].effect->block, left[k].effect->pc);
        f->generation += left[k].generations;
    }
    BsLoopFramesList(mod, &table, state);
    return counted;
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

// Moves kept for a loop's paths: a loop entered again and again (a called function's) may find the
// table in one of a few ways in turn.
constexpr uint32_t kKeptMoves = 4;

// A loop block's paths, kept while the stack they were worked out from stands as it stood.
struct BsFusedPaths {
    BrixScriptFunction* function;
    Observed observed;
    Moves moves;                         // the first kept moves
    Moves* moreMoves[kKeptMoves - 1];    // the others, made when needed
    uint32_t movesReplaced;  // the kept moves worked out again next
    uint32_t movesTaken;     // the kept moves taken last, looked at first
    NestedMoves* nested;  // the moves of a loop that holds loops
    uint32_t count;
    bool returns;  // some path returns
    Path paths[1];

    // Kept moves k; NULL when not made.
    Moves* MovesAt(uint32_t k) { return k ? moreMoves[k - 1] : &moves; }
};

namespace {

void FreeSet(BsFusedPaths* set)
{
    FreeNestedMoves(set->nested);
    for (Moves* m : set->moreMoves)
        if (m)
            BS_FREE(m);
    BS_FREE(set);
}

}  // namespace

void BsFreeFusedPaths(BrixScriptBlock* b)
{
    if (b->fusedPaths)
        FreeSet(b->fusedPaths);
    b->fusedPaths = NULL;
}

namespace {

// The loop's paths: the ones kept when the stack stands as they need, else worked out and kept
// when they can be (else owned: the caller frees them); NULL when none could be worked out.
BsFusedPaths* FindPaths(BrixScriptBlock* loop, BrixScriptFrame* frame, bool* walked, bool* owned, bool nested)
{
    BsFusedPaths* kept = loop->fusedPaths;
    *walked = true;
    *owned = false;
    if (kept && kept->function == frame->function && kept->observed.Holds(frame->stack, frame->function))
        return kept;
    BsFreeFusedPaths(loop);
    Path* made = (Path*)BS_ALLOC(kMaxPaths * sizeof(Path));
    if (!made)
        return NULL;
    Observed observed;
    bool keep;
    uint32_t count = MakePaths(frame, made, walked, &observed, &keep, nested);
    observed.Seal();
    kept = count ? (BsFusedPaths*)BS_ALLOC(offsetof(BsFusedPaths, paths) + count * sizeof(Path)) : NULL;
    if (kept) {
        kept->function = frame->function;
        kept->observed = observed;
        kept->moves.known = false;
        for (Moves*& m : kept->moreMoves)
            m = NULL;
        kept->movesReplaced = kept->movesTaken = 0;
        kept->nested = NULL;
        kept->count = count;
        kept->returns = false;
        if (nested) {
            memcpy(kept->paths, made, count * sizeof(Path));
        } else {
            // A run starts with the first path: the ones that return, taken once, come last.
            uint32_t at = 0;
            for (uint32_t returns = 0; returns < 2; ++returns)
                for (uint32_t k = 0; k < count; ++k)
                    if (made[k].returns == (returns == 1))
                        memcpy(&kept->paths[at++], &made[k], sizeof(Path));
            for (uint32_t k = 0; k < count; ++k)
                kept->returns = kept->returns || made[k].returns;
        }
        if (keep)
            loop->fusedPaths = kept;
        else
            *owned = true;
    }
    BS_FREE(made);
    return kept;
}

// The moves of the paths from the table as it stands: ones worked out before while the table
// reads as it did then, else worked out again (worked: and kept in place of the ones kept
// longest, for paths that are kept).
const Moves& FindMoves(BrixScriptModule* mod, BrixScriptFrame* frame, BsFusedPaths* set, bool owned, bool nested,
                       bool* worked)
{
    if (nested) {
        // Only whether an iteration can run: the nested moves are kept on their own.
        Moves& m = set->moves;
        m.any = FindNestedMoves(mod, frame, set->paths, set->count, &set->nested, !owned, worked);
        return m;
    }
    *worked = false;
    for (uint32_t k = 0; k < kKeptMoves; ++k) {
        uint32_t at = (set->movesTaken + k) % kKeptMoves;
        const Moves* m = set->MovesAt(at);
        if (m && m->known && m->mod == mod && m->caller == frame && m->reads.Hold()) {
            set->movesTaken = at;
            return *m;
        }
    }
    *worked = true;
    uint32_t at = set->movesReplaced;
    if (at && !set->moreMoves[at - 1])
        set->moreMoves[at - 1] = (Moves*)BS_ALLOC(sizeof(Moves));
    if (!set->MovesAt(at))
        at = 0;
    set->movesTaken = at;
    set->movesReplaced = (at + 1) % kKeptMoves;
    Moves& m = *set->MovesAt(at);
    m.table = BsLoopTable();
    if (!owned) {
        m.reads.Clear();
        m.table.reads = &m.reads;
    }
    m.any = MakeTransitions(mod, frame, set->paths, set->count, m.table, m.transitions);
    m.table.reads = nullptr;
    m.mod = mod;
    m.caller = frame;
    m.known = !owned && !m.reads.full;
    return m;
}

// The fused state a loop block takes when first run.
uint8_t ShapeOf(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    bool nested;
    if (CheckShape(fn, loop, 0, &nested))
        return BS_FUSED_MAY;
    if (BsIsHostLoop(fn, loop))
        return BS_FUSED_HOST;
    if (CheckShape(fn, loop, kMaxRegionDepth, &nested) && nested)
        return BS_FUSED_NESTED;
    return BsIsCallLoop(fn, loop) ? BS_FUSED_CALLS : BS_FUSED_NEVER;
}

// The end of a run of a loop's iterations: a break leaves the loop's frame for the run loop to
// end, as the break's handler does; a return leaves it, the blocks it entered ended, for the
// call's return to end, the return variable given what the return gives it; a condition that is
// zero leaves it there, as the condition's own case leaves it.
QSTATUS LeaveLoop(BrixScriptContext* ctx, BrixScriptFrame* frame, const Path* paths, uint32_t count, uint32_t broke,
                  uint32_t exited, BrixScriptValue* returned = NULL)
{
    if (broke < count && paths[broke].returns) {
        const Path& p = paths[broke];
        frame->pc = p.returnPc;
        if (p.returnNode >= 0) {
            returned->kind = p.returnKind;
            returned->value = p.v[p.returnNode];
        }
        return ctx->lastCode = BRIXSCRIPT_ST_RETURN;
    }
    if (broke < count) {
        frame->pc = paths[broke].breakPc;
        return ctx->lastCode = BRIXSCRIPT_ST_BREAK;
    }
    if (exited < count && !ctx->instructionLimit) {
        frame->pc = paths[exited].exitPc;
        ctx->instructionCount += paths[exited].exitCount;
        return ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
    }
    return QS_OK;
}

// BsRunFusedLoop's run of a loop that holds loops, with its paths and their moves.
QSTATUS RunNested(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, BsFusedPaths* set, bool owned,
                  bool fresh)
{
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    bool offPath;
    uint32_t broke, exited, state;
    uint64_t counted = 0;
    BrixScriptVariableStack* globals = fn->module ? &fn->module->globals : NULL;
    uint64_t iterations = RunNestedPaths(set->paths, set->count, set->nested, frame->stack, globals, &counted, &offPath,
                                         &broke, &exited, &state);
    if (iterations >= kShortRun || !fresh)
        loop->fusedMisses = 0;
    else if (offPath)
        loop->fusedMisses++;
    if (iterations) {
        ctx->instructionCount += counted;
        LeaveNestedFrames(mod, frame, set->nested, set->paths, state);
    }
    QSTATUS st = LeaveLoop(ctx, frame, set->paths, set->count, broke, exited);
    if (owned)
        FreeSet(set);
    return st;
}

}  // namespace

namespace {

// The return variable a run of the paths may return to: the one the frame's return slot stands
// for, holding what the returning paths were worked out with; NULL when none may return.
BrixScriptValue* ReturnVariableFor(BrixScriptFrame* frame, const Path* paths, uint32_t count)
{
    BrixScriptValue* r = NULL;
    for (uint32_t k = 0; k < count; ++k) {
        if (!paths[k].returns)
            continue;
        if (!r && !(r = BsFindReturnVariable(frame, NULL)))
            return NULL;
        const BrixScriptVariableStack* s = frame->stack;
        if (r->kind != paths[k].returnStartKind || (r >= s->slots && r < s->slots + s->used))
            return NULL;
    }
    return r;
}

}  // namespace

QSTATUS BsRunFusedLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool mayReturn)
{
    BrixScriptBlock* loop = frame->block;
    BrixScriptFunction* fn = frame->function;
    BrixScriptVariableStack* s = frame->stack;
    if (!loop || !fn || !s || loop->fusedState == BS_FUSED_NEVER || loop->fusedMisses >= BS_FUSED_MAX_MISSES)
        return QS_OK;
    if (loop->fusedState == BS_FUSED_UNCHECKED)
        loop->fusedState = ShapeOf(fn, loop);
    if (loop->fusedState == BS_FUSED_HOST)
        return BsRunHostLoop(ctx, mod, frame);
    // Under a budget the dispatch loop runs the iterations of a loop that holds loops.
    bool nested = loop->fusedState == BS_FUSED_NESTED;
    if ((loop->fusedState != BS_FUSED_MAY && (!nested || ctx->instructionLimit)) || frame->child ||
        s->used != loop->entryDepth || s->mapFunction != fn)
        return QS_OK;
    bool walked, owned, worked = true;
    BsFusedPaths* kept = loop->fusedPaths;
    BsFusedPaths* set = FindPaths(loop, frame, &walked, &owned, nested);
    const Moves* moves = set ? &FindMoves(mod, frame, set, owned, nested, &worked) : NULL;
    // What had to be worked out for this run.
    bool fresh = set != kept || worked;
    if (!moves || !moves->any) {
        loop->fusedMisses += !walked;
        if (owned)
            FreeSet(set);
        return QS_OK;
    }
    Path* paths = set->paths;
    uint32_t count = set->count;
    if (nested)
        return RunNested(ctx, mod, frame, set, owned, fresh);
    const BsLoopTable& table = moves->table;
    // Past the call's instruction budget the run loop takes over, and fails.
    uint64_t maxIterations = UINT64_MAX;
    if (ctx->instructionLimit) {
        uint64_t perIteration = 1;
        for (uint32_t k = 0; k < count; ++k)
            perIteration = paths[k].perIteration > perIteration ? paths[k].perIteration : perIteration;
        maxIterations = ctx->instructionLimit > ctx->instructionCount
                            ? (ctx->instructionLimit - ctx->instructionCount) / perIteration + 1
                            : 0;
    }
    Taken taken;
    uint32_t state = 0;
    bool offPath;
    uint32_t broke, exited;
    BrixScriptVariableStack* globals = fn->module ? &fn->module->globals : NULL;
    // Under a budget the handlers run a round that breaks or returns, failing where they fail.
    Leaving leaving = {(uint8_t)(ctx->instructionLimit ? kLeavesByBreak | kLeavesByReturn : kLeavesByReturn)};
    BrixScriptValue* returned = NULL;
    if (mayReturn && set->returns && !ctx->instructionLimit && (returned = ReturnVariableFor(frame, paths, count)))
        leaving.stopsAt = 0;
    uint64_t iterations = RunPaths(paths, count, moves->transitions, s, globals, maxIterations, leaving, taken,
                                   &state, &offPath, &broke, &exited);
    CountRun(loop, iterations, fresh, offPath, broke < count || exited < count);
    if (iterations)
        ctx->instructionCount += LeaveFrames(mod, frame, paths, table, moves->transitions, taken, state);
    QSTATUS st = LeaveLoop(ctx, frame, paths, count, broke, exited, returned);
    if (owned)
        FreeSet(set);
    return st;
}

uint8_t BsCheckLoopShape(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    if (loop->fusedState == BS_FUSED_UNCHECKED)
        loop->fusedState = ShapeOf(fn, loop);
    return loop->fusedState;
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
