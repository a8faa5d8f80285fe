// Fused loops that hold loops. Each way through an outer iteration is a program whose region steps
// run the rounds of an inner loop: the phis take the values the iteration has as the loop is
// entered, each round runs the program of the way it takes and gives the phis their new values,
// and the loop ends where its condition is zero or a round breaks. An iteration whose inner loop
// goes a way no round takes is left to the dispatch loop, as an iteration no path takes: nothing
// it did is kept. The frame table goes through states as the stretches of an iteration and the
// rounds move it (an inner loop's frame, and the blocks around it, entered meanwhile); the frames'
// effects add up (generations times the moves taken), and the moves taken last tell where each
// frame ended.
#include "BRIXSCRIPTLIB/BrixScriptFusedPaths.h"

namespace BsFused {

namespace {

constexpr uint32_t kStates = BS_LOOP_MAX_NESTED_STATES;
constexpr uint32_t kMaxEffects = 512;
constexpr uint32_t kMaxOpen = BS_LOOP_MAX_ENTRIES;
// Moves one iteration may take in as many table states (else the dispatch loop runs it).
constexpr uint32_t kMaxTakenCells = 64;

struct NestedMove {
    bool valid;
    uint8_t to;
    uint16_t effectBegin;
    uint16_t effectCount;
};

// How many iterations took a move from a state, and the tick of the last (pending: the iteration
// that runs, whose attempt is serial).
struct NestedCell {
    uint64_t runs;
    uint64_t last;
    uint64_t pendingRuns;
    uint64_t pendingLast;
    uint64_t serial;
};

// The blocks of the frames an item starts and ends with entered (innermost last).
struct OpenBlocks {
    BrixScriptBlock* blocks[kMaxOpen];
    uint32_t count = 0;

    bool operator==(const OpenBlocks& o) const
    {
        return count == o.count && !memcmp(blocks, o.blocks, count * sizeof(blocks[0]));
    }
    // After the events: false when they end a block other than the innermost.
    bool Follow(const BsLoopFrameEvent* events, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            if (!events[i].end) {
                if (count == kMaxOpen)
                    return false;
                blocks[count++] = events[i].block;
            } else if (!count || blocks[--count] != events[i].block) {
                return false;
            }
        }
        return true;
    }
};

// A table move of a path: a stretch of its iteration or of a round of one of its inner loops,
// which ends the frame of the path's region endsRegion (-1: none).
struct Item {
    const BsLoopFrameEvent* events;
    uint32_t eventCount;
    OpenBlocks before;
    OpenBlocks after;
    uint32_t path;
    int32_t endsRegion;
};

}  // namespace

struct NestedMoves {
    NestedMoves* next;  // kept for another way the table stood, taken less lately
    bool known;
    const BrixScriptModule* mod;
    const BrixScriptFrame* caller;
    BsLoopTable table;
    BsTableReads reads;
    uint32_t itemCount;
    Item items[kMaxItems];
    OpenBlocks stateBlocks[kStates];
    int32_t stateOpen[kStates][kMaxOpen];
    bool stateKnown[kStates];
    NestedMove moves[kMaxItems][kStates];
    // How often each move was taken in the run going on (none between runs), and the cells taken
    // in it (by their place in cells).
    NestedCell cells[kMaxItems][kStates];
    uint16_t ranCells[kMaxItems * kStates];
    uint32_t ranCount;
    uint64_t attempts;  // made with these moves, each with a serial of its own
    BsLoopFrameEffect effects[kMaxEffects];
    uint32_t effectCount;
};

namespace {

// The items of a program of path k (its events, the blocks entered as it starts), then those of
// the rounds of the inner loops it meets; false when there are too many or the events do not nest.
bool AddProgramItems(NestedMoves& m, Path& p, uint32_t k, uint8_t program, const BsLoopFrameEvent* events,
                     uint32_t eventCount, const OpenBlocks& start)
{
    OpenBlocks open = start;
    OpenBlocks entered[kMaxRegions];
    uint32_t from = 0;
    int32_t ends = -1;
    for (uint32_t g = 0; g <= p.regionCount; ++g) {
        if (g < p.regionCount && p.regions[g].program != program)
            continue;
        uint32_t to = g < p.regionCount ? p.regions[g].enterEvent + 1 : eventCount;
        if (m.itemCount == kMaxItems || to < from || to > eventCount)
            return false;
        Item& it = m.items[m.itemCount++];
        it = {events + from, to - from, open, open, k, ends};
        if (!it.after.Follow(it.events, it.eventCount))
            return false;
        open = it.after;
        if (g < p.regionCount)
            entered[g] = open;
        from = to;
        ends = (int32_t)g;
    }
    if (!(open == start))
        return false;
    for (uint32_t g = 0; g < p.regionCount; ++g) {
        if (p.regions[g].program != program)
            continue;
        for (uint32_t r = 0; r < p.regions[g].roundCount; ++r) {
            NestedRound& round = p.rounds[p.regions[g].rounds[r]];
            round.itemBase = m.itemCount;
            if (!AddProgramItems(m, p, k, round.program, round.events, round.eventCount, entered[g]))
                return false;
        }
    }
    return true;
}

// The items of the paths, with the blocks entered around each.
bool MakeItems(NestedMoves& m, Path* paths, uint32_t count)
{
    m.itemCount = 0;
    for (uint32_t k = 0; k < count; ++k) {
        Path& p = paths[k];
        if (p.itemBase != m.itemCount || !AddProgramItems(m, p, k, 0, p.events, p.eventCount, OpenBlocks()) ||
            m.itemCount != p.itemBase + p.ItemCount())
            return false;
    }
    return true;
}

// The move of item from state s, and the state it leads to (new states are known by the blocks
// entered in them).
void MakeMove(NestedMoves& m, BrixScriptModule* mod, BrixScriptFrame* frame, uint32_t item, uint32_t s)
{
    const Item& it = m.items[item];
    NestedMove& move = m.moves[item][s];
    move.valid = false;
    int32_t open[kMaxOpen];
    uint32_t openCount = m.stateBlocks[s].count;
    memcpy(open, m.stateOpen[s], openCount * sizeof(open[0]));
    BsLoopFrameEffect effects[BS_LOOP_MAX_ENTRIES];
    uint32_t to = 0, effectCount = 0;
    uint32_t states = m.table.stateCount;
    if (!BsLoopFramesStretch(mod, frame->function, frame, &m.table, s, it.events, it.eventCount, open, &openCount, true,
                             &to, effects, &effectCount) ||
        openCount != it.after.count || m.effectCount + effectCount > kMaxEffects)
        return;
    if (to >= states || !m.stateKnown[to]) {
        m.stateKnown[to] = true;
        m.stateBlocks[to] = it.after;
        memcpy(m.stateOpen[to], open, openCount * sizeof(open[0]));
    } else if (!(m.stateBlocks[to] == it.after) || memcmp(m.stateOpen[to], open, openCount * sizeof(open[0]))) {
        return;
    }
    move = {true, (uint8_t)to, (uint16_t)m.effectCount, (uint16_t)effectCount};
    memcpy(m.effects + m.effectCount, effects, effectCount * sizeof(effects[0]));
    m.effectCount += effectCount;
}

// Every item's move from every state the moves reach; false when the first stretch of no path
// can be taken from the table as it stands.
bool MakeMoves(NestedMoves& m, BrixScriptModule* mod, BrixScriptFrame* frame, Path* paths, uint32_t count)
{
    m.table.entryCount = 0;
    m.table.stateCount = 1;
    m.table.stateLimit = kStates;
    m.effectCount = 0;
    m.attempts = 0;
    for (uint32_t s = 0; s < kStates; ++s)
        m.stateKnown[s] = s == 0;
    m.stateBlocks[0] = OpenBlocks();
    for (uint32_t i = 0; i < kMaxItems; ++i)
        for (uint32_t s = 0; s < kStates; ++s)
            m.moves[i][s].valid = false;
    if (!MakeItems(m, paths, count))
        return false;
    memset(m.cells, 0, m.itemCount * sizeof(m.cells[0]));
    m.ranCount = 0;
    for (uint32_t s = 0; s < m.table.stateCount; ++s)
        for (uint32_t i = 0; i < m.itemCount; ++i)
            if (m.stateKnown[s] && m.items[i].before == m.stateBlocks[s])
                MakeMove(m, mod, frame, i, s);
    bool any = false;
    for (uint32_t k = 0; k < count; ++k)
        any = any || m.moves[paths[k].itemBase][0].valid;
    return any;
}

// What the iteration that runs has done so far: the instructions its rounds and inner loops
// counted, the cells of the moves it took, and the tick that orders the moves.
struct NestedRun {
    NestedMoves* moves;
    uint64_t tick = 0;
    uint64_t serial = 0;
    uint64_t pending = 0;
    NestedCell* taken[kMaxTakenCells];
    uint32_t takenCount = 0;

    // Takes item's move from state; false when it has none.
    bool Take(uint32_t item, uint32_t* state)
    {
        const NestedMove& move = moves->moves[item][*state];
        if (!move.valid)
            return false;
        NestedCell& c = moves->cells[item][*state];
        if (c.serial != serial) {
            if (takenCount == kMaxTakenCells)
                return false;
            c.serial = serial;
            c.pendingRuns = 0;
            taken[takenCount++] = &c;
        }
        c.pendingRuns++;
        c.pendingLast = ++tick;
        *state = move.to;
        return true;
    }

    // Whether item's move from state leaves the table in state and can be taken again.
    bool TakesInPlace(uint32_t item, uint32_t state) const
    {
        const NestedMove& move = moves->moves[item][state];
        return move.valid && move.to == state &&
               (moves->cells[item][state].serial == serial || takenCount < kMaxTakenCells);
    }

    // Takes item's move from state n times over, as n Takes would (TakesInPlace held).
    void TakeInPlace(uint32_t item, uint32_t state, uint64_t n)
    {
        NestedCell& c = moves->cells[item][state];
        if (c.serial != serial) {
            c.serial = serial;
            c.pendingRuns = 0;
            taken[takenCount++] = &c;
        }
        c.pendingRuns += n;
        tick += n;
        c.pendingLast = tick;
    }
};

// Stands for a program that found no table move.
const Step kNoMove = {kRegionCode, 0, 0, 0};

inline bool StopsOnPathGuard(const Step* st) { return st && st->code != kRegionCode && IsPathGuard(st); }

bool RunRegion(Path& p, NestedRegion& g, NestedRun& run, uint32_t* state);

// Steps from st up to end or to a region step: NULL when they all ran and every guard held, else
// the region step or the guard that did not hold.
#if defined(__GNUC__)
// Each step goes on to the next through a jump of its own, which the processor tells apart.
const Step* RunSteps(const Step* st, const Step* end, uint32_t* v)
{
    using namespace BsOperators;
    static const void* const kAt[] = BS_RUN_ENTRY_TABLE(region);
    static_assert(sizeof(kAt) / sizeof(kAt[0]) == kRunCodeCount, "one label per run code");
    if (st == end)
        return NULL;
    goto* kAt[st->code];
#define BS_RUN_NEXT()              \
    do {                           \
        if (++st == end)           \
            return NULL;           \
        goto* kAt[st->code];       \
    } while (0)
#define BS_RUN_STOP(ahead) return st + (ahead)
    BS_RUN_ENTRIES
#undef BS_RUN_STOP
#undef BS_RUN_NEXT
region:
    return st;
}
#else
const Step* RunSteps(const Step* st, const Step* end, uint32_t* v)
{
    for (; st != end; ++st)
        if (st->code == kRegionCode || !BsLoopModel::Evaluate(Untested(*st), v))
            return st;
    return NULL;
}
#endif

// Steps [begin, end) of a program with its items from item on, from table state *state: a region
// step takes the stretch before it and runs its inner loop's rounds, the last stretch is taken at
// the end. NULL when every guard holds, every inner loop ran and every move was taken, else the
// step that stopped it (a region step or kNoMove: it cannot run here); ranRegion tells whether it
// ran an inner loop on its way.
const Step* RunProgram(Path& p, const Step* begin, const Step* end, uint32_t item, NestedRun& run, uint32_t* state,
                       bool* ranRegion)
{
    for (const Step* st = begin; (st = RunSteps(st, end, p.v)) != NULL; ++st) {
        if (st->code != kRegionCode)
            return st;
        *ranRegion = true;
        if (!run.Take(item++, state) || !RunRegion(p, p.regions[st->x], run, state))
            return st;
    }
    return run.Take(item, state) ? NULL : &kNoMove;
}

// A round of an inner loop from table state *state (where a round that ran leaves it).
inline const Step* RunRoundProgram(Path& p, NestedRound& r, NestedRun& run, uint32_t* state, bool* ranRegion)
{
    if (r.holdsLoops)
        return RunProgram(p, p.runSteps + r.stepBegin, p.runSteps + r.stepEnd, r.itemBase, run, state, ranRegion);
    const Step* stop = RunSteps(p.runSteps + r.stepBegin, p.runSteps + r.stepEnd, p.v);
    return stop ? stop : run.Take(r.itemBase, state) ? NULL : &kNoMove;
}

// Gives the phis of round r the values it leaves for the next round.
__attribute__((always_inline)) inline void CommitRound(const NestedRound& r, uint32_t* v)
{
    if (r.commitsInPlace) {
        for (uint32_t c = 0; c < r.commitCount; ++c)
            v[r.commitPhis[c]] = v[r.commitNext[c]];
        return;
    }
    uint32_t next[kMaxPhis];
    for (uint32_t c = 0; c < r.commitCount; ++c)
        next[c] = v[r.commitNext[c]];
    for (uint32_t c = 0; c < r.commitCount; ++c)
        v[r.commitPhis[c]] = next[c];
}

// Rounds of r (steps [begin, end), no region among them) back to back while every guard holds,
// each committed; *rounds: how many ran; the step that stopped the next one.
#if defined(__GNUC__)
// As RunSteps, the last step going on to the commit and the round after it.
const Step* RunCommittedRounds(const Step* const begin, const Step* const end, uint32_t* v, const NestedRound& r,
                               uint64_t* rounds)
{
    using namespace BsOperators;
    static const void* const kAt[] = BS_RUN_ENTRY_TABLE(region);
    static_assert(sizeof(kAt) / sizeof(kAt[0]) == kRunCodeCount, "one label per run code");
    const Step* st;
    uint64_t n = 0;
#define BS_RUN_NEXT()              \
    do {                           \
        if (++st == end)           \
            goto committed;        \
        goto* kAt[st->code];       \
    } while (0)
#define BS_RUN_STOP(ahead)         \
    do {                           \
        st += (ahead);             \
        goto stopped;              \
    } while (0)
round:
    st = begin;
    if (st == end)
        goto committed;
    goto* kAt[st->code];
    BS_RUN_ENTRIES
#undef BS_RUN_STOP
#undef BS_RUN_NEXT
committed:
    CommitRound(r, v);
    ++n;
    goto round;
region:
stopped:
    *rounds = n;
    return st;
}
#else
const Step* RunCommittedRounds(const Step* const begin, const Step* const end, uint32_t* v, const NestedRound& r,
                               uint64_t* rounds)
{
    uint64_t n = 0;
    const Step* stop;
    while (!(stop = RunSteps(begin, end, v))) {
        CommitRound(r, v);
        ++n;
    }
    *rounds = n;
    return stop;
}
#endif

// Rounds of r back to back from table state, while its move leaves the table there (r holds no
// loops and does not break): each committed and taken as RunRegion does (n of them); the step that
// stopped the next one.
const Step* RunRoundsInPlace(Path& p, const NestedRound& r, NestedRun& run, uint32_t state, uint64_t& n)
{
    const Step* stop = RunCommittedRounds(p.runSteps + r.stepBegin, p.runSteps + r.stepEnd, p.v, r, &n);
    if (n) {
        run.TakeInPlace(r.itemBase, state, n);
        run.pending += n * r.perRound;
    }
    return stop;
}

// The rounds of an inner loop, from the values its phis start with and table state; false when a
// round goes a way no round of it takes (or one without a move from the state, or one that ran an
// inner loop of its own before it turned out to go another way).
bool RunRegion(Path& p, NestedRegion& g, NestedRun& run, uint32_t* state)
{
    uint32_t* v = p.v;
    for (uint32_t k = 0; k < g.phiCount; ++k)
        v[g.phis[k]] = v[g.inits[k]];
    g.ranIn = run.serial;
    // The round that took the first round last time is looked at first.
    NestedRound* cur = &p.rounds[g.rounds[g.firstRound < g.roundCount ? g.firstRound : 0]];
    for (bool opening = true;; opening = false) {
        uint32_t to = *state;
        bool ran = false;
        uint64_t inPlace = 0;
        const Step* stop = !cur->holdsLoops && !cur->breaks && run.TakesInPlace(cur->itemBase, *state)
                               ? RunRoundsInPlace(p, *cur, run, *state, inPlace)
                               : RunRoundProgram(p, *cur, run, &to, &ran);
        if (StopsOnPathGuard(stop)) {
            // Another way through the round: the one whose guards hold takes it. The one that took
            // over from this way last time is looked at first.
            NestedRound* was = cur;
            cur = NULL;
            const uint32_t first = was->takenOver < g.roundCount ? was->takenOver : 0;
            for (uint32_t t = 0; t <= g.roundCount && !cur && !ran; ++t) {
                uint32_t r = t ? t - 1 : first;
                NestedRound* round = &p.rounds[g.rounds[r]];
                if (round == was || (t && r == first))
                    continue;
                to = *state;
                stop = RunRoundProgram(p, *round, run, &to, &ran);
                if (!StopsOnPathGuard(stop)) {
                    cur = round;
                    was->takenOver = (uint8_t)r;
                    if (opening && !inPlace)
                        g.firstRound = (uint8_t)r;
                }
            }
            if (!cur || ran)
                return false;
        }
        if (stop) {
            // The loop's condition is zero: its frame ends there.
            if (stop->code == kRegionCode || (int32_t)stop->out != cur->exitNode)
                return false;
            run.pending += cur->exitCount;
            g.pendingExitPc = cur->exitPc;
            return true;
        }
        *state = to;
        CommitRound(*cur, v);
        run.pending += cur->perRound;
        if (cur->breaks) {
            g.pendingExitPc = cur->breakPc;
            return true;
        }
    }
}

// One iteration of path p from table state *state over its values; NULL when it ran (state: where
// its moves leave the table), else the step that stopped it.
const Step* Attempt(Path& p, NestedRun& run, uint32_t* state)
{
    run.serial++;
    run.takenCount = 0;
    run.pending = 0;
    uint32_t now = *state;
    bool ran = false;
    const Step* stop = RunProgram(p, p.runSteps, p.runSteps + p.outerSteps, p.itemBase, run, &now, &ran);
    if (!stop)
        *state = now;
    return stop;
}

// Keeps what the iteration of p did.
void Commit(Path& p, NestedRun& run, uint64_t* counted)
{
    p.Advance();
    *counted += p.perIteration + run.pending;
    NestedMoves& m = *run.moves;
    for (uint32_t i = 0; i < run.takenCount; ++i) {
        NestedCell& c = *run.taken[i];
        if (!c.runs)
            m.ranCells[m.ranCount++] = (uint16_t)(&c - &m.cells[0][0]);
        c.runs += c.pendingRuns;
        c.last = c.pendingLast;
    }
    for (uint32_t g = 0; g < p.regionCount; ++g)
        if (p.regions[g].ranIn == run.serial)
            p.regions[g].exitPc = p.regions[g].pendingExitPc;
}

// Iterations of a path that meets none of the loop's inner loops, back to back from table state
// while its move leaves the table there, as a loop without inner loops runs them: each committed
// and its move taken as Attempt and Commit would. Returns how many ran; the one that stopped is
// left for Attempt to run again.
uint64_t RunFlatInPlace(Path& p, NestedRun& run, uint32_t state, uint64_t* counted)
{
    if (p.regionCount || p.roundCount || p.breaks)
        return 0;
    NestedMoves& m = *run.moves;
    const NestedMove& move = m.moves[p.itemBase][state];
    if (!move.valid || move.to != state)
        return 0;
    const Step* stop;
    uint64_t n = p.RunWhile(UINT64_MAX, &stop);
    if (!n)
        return 0;
    *counted += n * p.perIteration;
    NestedCell& c = m.cells[p.itemBase][state];
    if (!c.runs)
        m.ranCells[m.ranCount++] = (uint16_t)(&c - &m.cells[0][0]);
    c.runs += n;
    run.tick += n;
    c.last = run.tick;
    return n;
}

}  // namespace

namespace {

// Moves kept for a few ways the table stood (a called function's loop may meet it in one way and
// another in turn), the ones taken last first.
constexpr uint32_t kKeptNestedMoves = 3;

// The kept moves that hold for the table as it stands, put first; NULL when none does.
NestedMoves* TakeKept(NestedMoves** moves, const BrixScriptModule* mod, const BrixScriptFrame* frame)
{
    for (NestedMoves **at = moves, *m = *moves; m; at = &m->next, m = m->next) {
        if (!(m->known && m->mod == mod && m->caller == frame && m->reads.Hold()))
            continue;
        *at = m->next;
        m->next = *moves;
        *moves = m;
        return m;
    }
    return NULL;
}

// Moves to work out, put first: a new one while few are kept, else the one taken least lately.
NestedMoves* TakeToWork(NestedMoves** moves)
{
    uint32_t kept = 0;
    NestedMoves** last = moves;
    for (; *last && (*last)->next; last = &(*last)->next)
        kept++;
    NestedMoves* m;
    if (!*last || kept + 1 < kKeptNestedMoves) {
        m = (NestedMoves*)BS_ALLOC(sizeof(NestedMoves));
        if (!m)
            return NULL;
    } else {
        m = *last;
        *last = NULL;
    }
    m->known = false;
    m->next = *moves;
    *moves = m;
    return m;
}

}  // namespace

bool FindNestedMoves(BrixScriptModule* mod, BrixScriptFrame* frame, Path* paths, uint32_t count, NestedMoves** moves,
                     bool keep, bool* worked)
{
    *worked = false;
    if (TakeKept(moves, mod, frame))
        return true;
    *worked = true;
    NestedMoves* m = TakeToWork(moves);
    if (!m)
        return false;
    m->table = BsLoopTable();
    if (keep) {
        m->reads.Clear();
        m->table.reads = &m->reads;
    }
    bool any = MakeMoves(*m, mod, frame, paths, count);
    m->table.reads = nullptr;
    m->mod = mod;
    m->caller = frame;
    m->known = keep && !m->reads.full;
    return any;
}

void FreeNestedMoves(NestedMoves* moves)
{
    while (moves) {
        NestedMoves* next = moves->next;
        BS_FREE(moves);
        moves = next;
    }
}

uint64_t RunNestedPaths(Path* paths, uint32_t count, NestedMoves* moves, BrixScriptVariableStack* s,
                        BrixScriptVariableStack* globals, uint64_t* counted, bool* offPath, uint32_t* broke,
                        uint32_t* exited, uint32_t* left)
{
    NestedRun run;
    run.moves = moves;
    // The attempts' serials go on from the last run's, so that no cell seems taken in an attempt
    // before it is, and no region seems to have run in one before it does.
    run.serial = moves->attempts;
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t g = 0; g < paths[k].regionCount; ++g)
            paths[k].regions[g].ranIn = 0;
    uint32_t current = 0, state = 0;
    uint64_t iterations = 0;
    *offPath = false;
    *broke = count;
    *exited = count;
    paths[current].Load(s, globals);
    for (;;) {
        iterations += RunFlatInPlace(paths[current], run, state, counted);
        uint32_t to = state;
        const Step* stop = Attempt(paths[current], run, &to);
        if (StopsOnPathGuard(stop)) {
            // Another way through the blocks: the path whose guards hold takes the iteration.
            paths[current].Flush(s, globals);
            uint32_t next = count;
            for (uint32_t k = 0; k < count && next == count; ++k) {
                if (k == current)
                    continue;
                paths[k].Load(s, globals);
                to = state;
                stop = Attempt(paths[k], run, &to);
                if (!StopsOnPathGuard(stop))
                    next = k;
            }
            if (next == count) {
                *offPath = true;
                *left = state;
                moves->attempts = run.serial;
                return iterations;
            }
            current = next;
            if (stop) {
                *offPath = stop->code == kRegionCode;
                break;
            }
        }
        Path& p = paths[current];
        if (stop) {
            if (stop->code == kRegionCode)
                *offPath = true;
            else if ((int32_t)stop->out == p.exitNode)
                *exited = current;
            break;
        }
        Commit(p, run, counted);
        state = to;
        ++iterations;
        if (p.breaks) {
            *broke = current;
            break;
        }
    }
    paths[current].Flush(s, globals);
    *left = state;
    moves->attempts = run.serial;
    return iterations;
}

void LeaveNestedFrames(BrixScriptModule* mod, BrixScriptFrame* frame, NestedMoves* m, const Path* paths, uint32_t state)
{
    // Each entry where the move that ended its block last (by its tick) left it, its generation
    // moved by every move that took it.
    struct Left {
        const BsLoopFrameEffect* effect;
        uint64_t last;
        uint32_t pc;
        uint32_t generations;
    } left[BS_LOOP_MAX_ENTRIES];
    static_assert(BS_LOOP_MAX_ENTRIES <= 32, "one bit an entry");
    uint32_t moved = 0;  // bit k: entry k has an effect
    for (uint32_t r = 0; r < m->ranCount; ++r) {
        uint32_t item = m->ranCells[r] / kStates, s = m->ranCells[r] % kStates;
        NestedCell& c = m->cells[item][s];
        const Item& it = m->items[item];
        const NestedMove& move = m->moves[item][s];
        const Path& p = paths[it.path];
        for (uint32_t i = 0; i < move.effectCount; ++i) {
            const BsLoopFrameEffect& e = m->effects[move.effectBegin + i];
            Left& l = left[e.entry];
            if (!(moved & (1u << e.entry))) {
                moved |= 1u << e.entry;
                l = {NULL, 0, 0, 0};
            }
            l.generations += (uint32_t)c.runs * e.generations;
            // An entry entered here and ended in a later stretch ends there.
            if (!e.block || (l.effect && c.last < l.last))
                continue;
            uint32_t pc = e.pc;
            // An inner loop's frame ends where its rounds left it the last time.
            if (pc == kRegionEndPc && it.endsRegion >= 0 && p.regions[it.endsRegion].block == e.block)
                pc = p.regions[it.endsRegion].exitPc;
            l.effect = &e;
            l.last = c.last;
            l.pc = pc;
        }
        // Counted for this run only.
        c.runs = 0;
    }
    m->ranCount = 0;
    if (moved)
        BsTableChanged();
    for (; moved; moved &= moved - 1) {
        uint32_t k = (uint32_t)__builtin_ctz(moved);
        BrixScriptFrame* f = m->table.entries[k];
        if (left[k].effect)
            LeaveInBlock(f, frame, left[k].effect->block, left[k].pc);
        f->generation += left[k].generations;
    }
    BsLoopFramesList(mod, &m->table, state);
}

}  // namespace BsFused
