// Call loops whose rounds branch: the loop's entered blocks enter blocks themselves (if, else-if
// and else chains, plain blocks), and script and host calls stand anywhere among them. The rounds
// run here as the run loop runs them with the library's own handlers, every block in a held frame
// the frame search gives it as it is entered, each script call run as the run loop runs it, and
// each host function called with the held frames shown as entered; anything else goes back to the
// dispatch loop where it stands, with the frames still held.
//
// The way from where a call came back to the next call runs as a compiled stretch (BsBranchWay),
// one for each way the conditions on it go: the one whose path guards hold writes the stack, and
// the held frames move as the block runner would move them. A way is taken once a run of it the
// long way has left the stack and the frames exactly as it said it would.
#include "BRIXSCRIPTLIB/BrixScriptBranchWays.h"
#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptRoundStretches.h"

using namespace BsHold;

namespace {

// Deepest blocks entered below the loop block, and most blocks a branching loop may hold in all.
constexpr uint32_t kMaxDepth = 4;
constexpr uint32_t kMaxBlocks = 16;

// Whether block b (entered depth deep below the loop) holds only data instructions, conditions,
// calls and entries of blocks of that shape; counts the blocks into *blocks, and sets
// *nested when a block below the loop enters blocks.
bool IsBranchingBlock(BrixScriptFunction* fn, const BrixScriptBlock* loop, const BrixScriptBlock* b, uint32_t depth,
                      uint32_t* blocks, bool* nested)
{
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        uint32_t op = ins.opcode;
        if (op == OP_LEAVE_IF_ZERO || op == OP_CALL_SCRIPT || op == OP_CALL_HOST || BsIsLoopData(op))
            continue;
        if (op != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount || depth == kMaxDepth ||
            ++*blocks > kMaxBlocks)
            return false;
        const BrixScriptBlock* target = fn->blocks[ins.b];
        if (target == loop || target == b || IsLoopBlock(target))
            return false;
        *nested = *nested || depth > 0;
        if (!IsBranchingBlock(fn, loop, target, depth + 1, blocks, nested))
            return false;
    }
    return true;
}

// Runs the rounds of a branching call loop.
class BranchRounds : BsRoundStretches {
public:
    BranchRounds(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BsLoopRun& run)
        : BsRoundStretches(frame, OP_CALL_SCRIPT), m_ctx(ctx), m_mod(mod), m_loopFrame(frame), m_run(run),
          m_scope{ctx, mod, &m_instructions, run.valueFunction, 0, run.values}
    {
        NewState();
    }

    ~BranchRounds() { Flush(); }

    // Whether the rounds may run here: with frames held already, under a budget, or in a host call
    // that shows held frames, the dispatch loop runs them.
    bool Settle() const { return !m_loopFrame->child && !m_ctx->heldCall && !m_ctx->instructionLimit && !*m_run.held; }

    // Runs rounds until one leaves the loop or needs the dispatch loop; frame is where it goes on
    // (kept apart from its caller, whose code would crowd its registers).
    __attribute__((noinline)) QSTATUS Run(BrixScriptFrame*& frame)
    {
        BrixScriptFrame* f = m_loopFrame;
        uint32_t pc = 0;
        for (;;) {
            if (!pc && f == m_loopFrame)
                f = RoundStart(f, &pc);
            BrixScriptBlock* b = f->block;
            pc = BsRunQuick(f, m_s, m_fn, b, pc, &m_instructions, &m_scope);
            if (pc >= b->count) {
                f->pc = pc;
                if (f == m_loopFrame) {
                    // The next round starts as the run loop starts it.
                    f->pc = pc;
                    BsDropTo(m_s, m_loop->entryDepth);
                    f->pc = pc = 0;
                    m_rounds++;
                    if (m_verifying && m_verifying->way->endsRound && ++m_verifyingWraps == m_verifying->way->wraps)
                        g_bsHostStretchesTaken += VerifyWay(f, 0);
                    // Without compiled ways the dispatch loop runs the rounds as fast.
                    if (m_refused && !m_stretches)
                        return HandOver(f, 0, frame);
                    continue;
                }
                // A held block reached its end: an if or else-if block makes its caller pass over
                // the else-if and else blocks after it.
                bool skip = b->kind == BRIXSCRIPT_BLOCK_IF || b->kind == BRIXSCRIPT_BLOCK_ELSE_IF;
                f = EndHeldFrame(m_mod, *m_run.held);
                pc = skip ? SkipElseBlocks(m_fn, f->block, f->pc) : f->pc;
                continue;
            }
            const BrixScriptInstruction* ins = &b->instructions[pc];
            switch (ins->opcode) {
            case OP_LEAVE_IF_ZERO:
                if (!BsQuickZero(m_s, ins, f))
                    return HandOver(f, pc, frame);
                m_instructions++;
                f->pc = pc;
                if (f == m_loopFrame) {
                    HandOver(f, pc, frame);
                    return m_ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
                }
                m_ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
                f = EndHeldFrame(m_mod, *m_run.held);
                pc = f->pc;
                continue;
            case OP_ENTER_BLOCK: {
                f->pc = pc + 1;
                BrixScriptFrame* g = HoldBlock(m_mod, *m_run.held, f, ins);
                if (!g)
                    return HandOver(f, pc, frame);
                m_instructions++;
                m_ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
                f = g;
                pc = 0;
                continue;
            }
            case OP_CALL_SCRIPT: {
                QSTATUS st = QS_OK;
                bool straight = false;
                if (!Call(f, &pc, frame, &st, &straight))
                    return st;
                f = NextCall(f, &pc, straight);
                continue;
            }
            case OP_CALL_HOST: {
                QSTATUS st = QS_OK;
                if (!CallHost(f, &pc, frame, &st))
                    return st;
                f = NextCall(f, &pc, false);
                continue;
            }
            default:
                return HandOver(f, pc, frame);
            }
        }
    }

    uint64_t Rounds() const { return m_rounds; }
    uint64_t Stretches() const { return m_stretches; }
    // Whether a call met has ways that never run compiled, and none that may.
    bool Refused() const { return m_refused; }

private:
    void Flush()
    {
        m_ctx->instructionCount += m_instructions;
        m_instructions = 0;
    }

    // The dispatch loop goes on at pc of f (the loop's frame, or the innermost held frame).
    QSTATUS HandOver(BrixScriptFrame* f, uint32_t pc, BrixScriptFrame*& frame)
    {
        f->pc = pc;
        frame = f;
        Flush();
        return QS_OK;
    }

    // The call at *pc of caller, run as the run loop runs it; false when the run goes on in the
    // dispatch loop with *out, else *pc is where the caller goes on (*straight: it was a straight
    // call).
    __attribute__((always_inline)) bool Call(BrixScriptFrame* caller, uint32_t* pc, BrixScriptFrame*& frame,
                                             QSTATUS* out, bool* straight)
    {
        if (CallsLoopFunction(m_mod, caller, &caller->block->instructions[*pc])) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        if (m_verifying)
            g_bsHostStretchesTaken += VerifyWay(caller, *pc);
        Flush();
        uint64_t before = g_bsTableChanges;
        if (!RunScriptCall(m_ctx, m_mod, m_run, caller, pc, frame, out, straight))
            return false;
        if (*straight && m_stateMark == before && g_bsTableChanges == before + kOwnStraightCallChanges)
            m_stateMark = g_bsTableChanges;
        // Entered for real (a host function settled the held frames), or the handlers changed: the
        // dispatch loop goes on.
        if ((caller != m_loopFrame && !caller->held) || !BsBuiltInHandlers(m_ctx)) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        return true;
    }

    // The host call at *pc of f, made as the run loop makes it: the held frames shown to the host
    // function as entered. False when the run goes on in the dispatch loop with *out (frames the
    // host function settled entered for real), else *pc is where f goes on.
    bool CallHost(BrixScriptFrame* f, uint32_t* pc, BrixScriptFrame*& frame, QSTATUS* out)
    {
        HeldFrames& held = *m_run.held;
        if (held && (!held.Showable() || m_ctx->heldCall)) {
            *out = HandOver(f, *pc, frame);
            return false;
        }
        if (m_verifying)
            g_bsHostStretchesTaken += VerifyWay(f, *pc);
        m_instructions++;
        Flush();
        const BrixScriptInstruction* ins = &f->block->instructions[*pc];
        f->pc = *pc;
        frame = f;
        bool shown = held.depth != 0;
        QSTATUS st;
        if (shown) {
            BsHeldCall call = {&held, m_mod, &frame, QS_OK};
            uint64_t before = g_bsTableChanges;
            st = BsCallHost(m_ctx, m_mod, f, ins, &call);
            st = call.settled < 0 ? call.settled : st;
            // Shown and hidden again, and nothing else: the table stands as it stood.
            if (m_stateMark == before && g_bsTableChanges == before + BsHold::kShowChanges && held)
                m_stateMark = g_bsTableChanges;
        } else {
            st = BsCallHost(m_ctx, m_mod, f, ins, NULL);
        }
        if (st != QS_OK) {
            *out = AfterHostStatus(st, frame);
            return false;
        }
        uint32_t next = frame->pc + 1;
        if (!frame->stack) {
            *out = BsFail(m_ctx, BRIXSCRIPT_E_FAIL);
            return false;
        }
        if (shown && !held) {
            // Settled: the frames are entered for real.
            frame->pc = next;
            *out = QS_OK;
            return false;
        }
        if (!BsBuiltInHandlers(m_ctx)) {
            // A host's own handlers see the frames entered.
            *out = EnterHeldFrames(m_ctx, m_mod, held, frame);
            if (*out == QS_OK)
                frame->pc = next;
            return false;
        }
        *pc = next;
        return true;
    }

    // What the run loop does with status st of a host call made in frame (the innermost frame):
    // a held block left ends there and its caller goes on; other statuses but a return, break or
    // continue enter the held frames for real first. Returns what the run ends with.
    QSTATUS AfterHostStatus(QSTATUS st, BrixScriptFrame*& frame)
    {
        HeldFrames& held = *m_run.held;
        m_ctx->lastCode = st;
        if (!held)
            return st;
        if (st == BRIXSCRIPT_ST_LEAVE_BLOCK) {
            BrixScriptFrame* caller = EndHeldFrame(m_mod, held);
            return HandOver(caller, caller->pc, frame);
        }
        if (st == BRIXSCRIPT_ST_RETURN || st == BRIXSCRIPT_ST_BREAK || st == BRIXSCRIPT_ST_LOOP_CONTINUE)
            return st;
        QSTATUS entered = EnterHeldFrames(m_ctx, m_mod, held, frame);
        return entered < 0 ? entered : st;
    }

    // The ways kept for the call ins (at fromPc of block b) with the stack's map size, compiled now
    // when there are none; NULL when memory runs out or the run gave them up.
    struct WaySet {
        const BrixScriptInstruction* from;
        uint32_t mapSize;
        BsHostRound* ways[BsBranchWay::kMaxWays];
        uint32_t count;
        uint32_t lastTaken;
    };
    // A set for each call met, and one for the start of a round.
    static constexpr uint32_t kMaxSets = 5;
    // Most ways kept with a loop block before they all go.
    static constexpr uint32_t kMaxKeptWays = 64;

    __attribute__((always_inline)) WaySet* WaysFrom(const BrixScriptInstruction* ins, BrixScriptBlock* b,
                                                    uint32_t fromPc)
    {
        for (uint32_t k = 0; k < m_setCount; ++k)
            if (m_sets[k].from == ins && m_sets[k].mapSize == m_s->mapSize)
                return &m_sets[k];
        return NewWays(ins, b, fromPc);
    }

    __attribute__((noinline)) WaySet* NewWays(const BrixScriptInstruction* ins, BrixScriptBlock* b, uint32_t fromPc)
    {
        if (m_off)
            return NULL;
        if (m_setCount == kMaxSets) {
            m_off = true;
            return NULL;
        }
        WaySet& set = m_sets[m_setCount];
        set = {ins, m_s->mapSize, {}, 0, 0};
        if (!Gather(set)) {
            if (Kept() >= kMaxKeptWays)
                DropWays();
            BsCompileBranchWays(m_fn, m_loop, b, fromPc, m_s, &m_loop->hostRound);
            // A call none of whose ways compile is not looked at again in this run.
            m_refused = m_refused || (!Gather(set) && ins);
        }
        return &m_sets[m_setCount++];
    }

    // The kept ways of set's call; false when there are none, or they are not current.
    bool Gather(WaySet& set)
    {
        set.count = 0;
        for (BsHostRound* r = m_loop->hostRound; r; r = r->next) {
            const BsBranchWay* w = r->way;
            if (!w || w->from != set.from || r->MapSize() != set.mapSize)
                continue;
            if (!w->Current() || set.count == BsBranchWay::kMaxWays) {
                DropWays();
                return false;
            }
            set.ways[set.count++] = r;
        }
        return set.count != 0;
    }

    uint32_t Kept() const
    {
        uint32_t n = 0;
        for (const BsHostRound* r = m_loop->hostRound; r; r = r->next)
            n++;
        return n;
    }

    // Every way kept with the loop block goes (none may be running).
    void DropWays()
    {
        DropStretches();
        m_setCount = 0;
    }

    // After a call came back at *pc of f with the frames held: runs the way to the next call
    // compiled when one may, and returns the frame that makes it (*pc its pc); else f. straight:
    // the call was a straight script call.
    __attribute__((always_inline)) BrixScriptFrame* NextCall(BrixScriptFrame* f, uint32_t* pc, bool straight)
    {
        WaySet* set = WaysFrom(&f->block->instructions[*pc - 1], f->block, *pc - 1);
        if (!set || !set->count) {
            m_ranLast = NULL;
            return f;
        }
        TakeWay(*set, &f, pc, straight);
        return f;
    }

    // At the start of a round of the loop's frame f: rounds that call nothing run compiled while a
    // way from the start of the round may run; returns the frame the run goes on in, at *pc.
    BrixScriptFrame* RoundStart(BrixScriptFrame* f, uint32_t* pc)
    {
        while (!m_verifying) {
            WaySet* set = WaysFrom(NULL, m_loop, kBranchRoundStart);
            const BsBranchWay* w = set && set->count ? TakeWay(*set, &f, pc, false) : NULL;
            if (!w || !w->endsRound)
                break;
        }
        return f;
    }

    // Runs one of set's ways compiled, from the innermost held frame *f, when one may: *f and *pc
    // become where its next call is made. Returns the way, or NULL (nothing ran). straight: the
    // call before was a straight script call.
    __attribute__((always_inline)) const BsBranchWay* TakeWay(WaySet& set, BrixScriptFrame** f, uint32_t* pc,
                                                              bool straight)
    {
        if (g_bsTableChanges != m_stateMark)
            NewState();
        for (uint32_t t = 0; t < set.count; ++t) {
            uint32_t k = set.lastTaken + t;
            k = k < set.count ? k : k - set.count;
            BsHostRound* r = set.ways[k];
            BsBranchWay* w = r->way;
            BsBranchWay::KeptPlan* kept = NULL;
            BsHostRound::Follows known = {};
            // The guards first: they tell the way apart, the frames mostly stand alike.
            if (r->state != BsHostRound::kTaken || !StretchHolds(r, &known, straight) ||
                !(kept = w->PlanNow(m_mod, *m_run.held, m_loopFrame, m_state, m_lastMoves)))
                continue;
            if (!kept->checked) {
                // Frames worked out from a state of the table not met before: the way runs the
                // long way once from it to check them.
                if (!m_verifying && Expect(r))
                    StartVerifying(r, kept);
                continue;
            }
            if (!WriteStretch(r, known))
                continue;
            set.lastTaken = k;
            *f = w->MoveFrames(m_mod, *m_run.held, m_loopFrame, kept->plan);
            KeepState(kept->plan);
            if (w->lastCode)
                m_ctx->lastCode = w->lastCode;
            m_instructions += w->instructions;
            m_rounds += w->wraps;
            m_stretches++;
            *pc = w->toPc;
            return w;
        }
        m_ranLast = NULL;
        if (!m_verifying)
            StartChecking(set);
        return NULL;
    }

    // The table as it stands, in a state of its own (of this run, for this loop frame).
    void NewState()
    {
        m_state = ++s_states;
        m_stateMark = g_bsTableChanges;
        m_movers[0] = m_movers[1] = NULL;
        m_lastMoves = {{0, 0}};
    }

    // After a way's frames moved as plan said: the table stays in its state while every frame the
    // ways take but a few movers only comes back to where it was, and the last way that moved
    // each mover tells where that one is (a mover only ever moves alone between lists).
    void KeepState(const BsBranchWay::Plan& plan)
    {
        if (!plan.keepsState)
            return;
        uint32_t slots[BsBranchWay::Plan::kMaxMovers];
        for (uint32_t i = 0; i < plan.moverCount; ++i) {
            const BrixScriptFrame* f = plan.movers[i];
            uint32_t k = m_movers[0] == f || !m_movers[0] ? 0 : m_movers[1] == f || !m_movers[1] ? 1 : 2;
            if (k == 2)
                return;
            m_movers[k] = f;
            slots[i] = k;
        }
        m_stateMark = g_bsTableChanges;
        for (uint32_t i = 0; i < plan.moverCount; ++i)
            m_lastMoves.last[slots[i]] = plan.serial;
    }

    // Sets out to check one of set's ways that are not checked yet against the way the run now
    // goes the long way: the one whose guards hold and whose frames can be worked out.
    void StartChecking(WaySet& set)
    {
        bool open = false;
        for (uint32_t k = 0; k < set.count; ++k) {
            BsHostRound* r = set.ways[k];
            if (r->state != BsHostRound::kUnchecked)
                continue;
            open = true;
            BsBranchWay::KeptPlan* kept = r->way->PlanNow(m_mod, *m_run.held, m_loopFrame, m_state, m_lastMoves);
            if (!kept || !Expect(r))
                continue;
            if (++r->checks > kMaxChecks) {
                r->state = BsHostRound::kRefused;
                DropExpected();
                continue;
            }
            StartVerifying(r, kept);
            return;
        }
        bool taken = false;
        for (uint32_t k = 0; k < set.count; ++k)
            taken = taken || set.ways[k]->state == BsHostRound::kTaken;
        // Rounds that call nothing run the long way as they did.
        m_refused = m_refused || (!open && !taken && set.from);
    }

    // Sets out to check way r (its expected stack worked out) and its frames from kept against the
    // run of it the long way that follows.
    void StartVerifying(BsHostRound* r, BsBranchWay::KeptPlan* kept)
    {
        m_verifying = r;
        m_verifyingWraps = 0;
        m_verifyingPlan = kept;
        m_plan = kept->plan;
        m_countAtCheck = m_ctx->instructionCount + m_instructions;
        ExpectFrames(*r->way);
    }

    // What the frames the way being checked moves hold before it: generations and lists.
    void ExpectFrames(const BsBranchWay& w)
    {
        m_beforeCount = 0;
        for (uint32_t i = 0; i < w.eventCount; ++i) {
            BrixScriptFrame* f = m_plan.taken[i].frame;
            if (BeforeOf(f) < 0)
                m_before[m_beforeCount++] = {f, f->generation, f->blockFrames};
        }
    }

    int32_t BeforeOf(const BrixScriptFrame* f) const
    {
        for (uint32_t k = 0; k < m_beforeCount; ++k)
            if (m_before[k].frame == f)
                return (int32_t)k;
        return -1;
    }

    // At the call at pc of caller, after the way being checked ran the long way: whether the stack
    // and the frames stand exactly as the way said. It is taken from now on when they do.
    bool VerifyWay(const BrixScriptFrame* caller, uint32_t pc)
    {
        BsHostRound* r = m_verifying;
        const BsBranchWay& w = *r->way;
        bool same = caller->block == w.toBlock && pc == w.toPc && (!w.lastCode || m_ctx->lastCode == w.lastCode) &&
                    m_ctx->instructionCount + m_instructions - m_countAtCheck == w.instructions &&
                    StackAsExpected(r) && FramesAsPlanned(w, caller);
        r->state = same ? BsHostRound::kTaken : BsHostRound::kRefused;
        m_verifyingPlan->checked = same;
        DropExpected();
        return same;
    }

    // The held frames and the frames the way ended, as the plan worked out when it was checked
    // left them; caller the innermost held frame (or the loop's).
    bool FramesAsPlanned(const BsBranchWay& w, const BrixScriptFrame* caller) const
    {
        BsBranchWay::Held open[BsBranchWay::kMaxOpen];
        uint32_t n = m_plan.openCount;
        for (uint32_t k = 0; k < n; ++k)
            open[k] = m_plan.open[k];
        // Each frame: counted as ended once more at each end (twice for its own entry), listed
        // with the block it was last held for unless it was its own (moved as it was held, or
        // relisted as it ended), and left where its last end left it.
        uint32_t generations[BsBranchWay::kMaxEvents];
        const BsBlockFrames* lists[BsBranchWay::kMaxEvents];
        int32_t lastEnd[BsBranchWay::kMaxEvents];
        for (uint32_t k = 0; k < m_beforeCount; ++k) {
            generations[k] = m_before[k].generation;
            lists[k] = m_before[k].list;
            lastEnd[k] = -1;
        }
        for (uint32_t i = 0; i < w.eventCount; ++i) {
            const BsBranchWay::Held& h = m_plan.taken[i];
            int32_t k = BeforeOf(h.frame);
            bool own = h.kind == BsHold::kHeldOwn;
            if (!w.events[i].end) {
                open[n++] = h;
                lists[k] = h.kind == BsHold::kHeldMoved ? w.events[i].block->frames : lists[k];
                continue;
            }
            n--;
            generations[k] += own ? 2 : 1;
            lists[k] = own ? lists[k] : w.events[i].block->frames;
            lastEnd[k] = (int32_t)i;
        }
        for (uint32_t k = 0; k < m_beforeCount; ++k) {
            const BrixScriptFrame* f = m_before[k].frame;
            if (f->generation != generations[k] || f->blockFrames != lists[k])
                return false;
            bool held = false;
            for (uint32_t j = 0; j < n; ++j)
                held = held || open[j].frame == f;
            if (held || lastEnd[k] < 0)
                continue;
            const BsBranchWay::Event& e = w.events[lastEnd[k]];
            if (f->held || f->stack || f->caller || f->pc != e.pc || f->block != e.block)
                return false;
        }
        // The held chain, innermost first.
        const BrixScriptFrame* f = caller;
        for (uint32_t k = n; k-- > 0; f = f->caller)
            if (f != open[k].frame || f->held != open[k].kind)
                return false;
        return f == m_loopFrame && (n ? m_run.held->innermost == caller : !*m_run.held);
    }

    BrixScriptContext* m_ctx;
    BrixScriptModule* m_mod;
    BrixScriptFrame* m_loopFrame;
    BsLoopRun m_run;
    WaySet m_sets[kMaxSets];
    uint32_t m_setCount = 0;
    // The frames of the way being checked, and their generations and lists before it.
    BsBranchWay::Plan m_plan;
    BsBranchWay::KeptPlan* m_verifyingPlan = NULL;
    uint32_t m_verifyingWraps = 0;  // rounds the way being checked went into
    struct Before {
        const BrixScriptFrame* frame;
        uint32_t generation;
        const BsBlockFrames* list;
    };
    Before m_before[BsBranchWay::kMaxEvents];
    uint32_t m_beforeCount = 0;
    uint64_t m_countAtCheck = 0;  // the instructions counted when the way being checked started
    uint64_t m_stretches = 0;
    uint64_t m_instructions = 0;
    uint64_t m_rounds = 0;
    // Where the data instructions' straight runs run: the run loop's, so that they may pass through
    // blocks and make calls as there.
    BsRunScope m_scope;
    // The state of the frame table (a serial of its own) that it has stood in since its change
    // count was m_stateMark: while only ways run whose frames come back to where they were, but for
    // a few (m_movers) that the last of them to move each (m_lastMoves, its plan's serial; 0: none)
    // left where it is, the table stands alike at each call for as long as those plans stay the
    // last, and a way's plan found to hold there so holds without looking.
    static uint64_t s_states;
    uint64_t m_state;
    uint64_t m_stateMark;
    const BrixScriptFrame* m_movers[BsBranchWay::Plan::kMaxMovers] = {};
    BsBranchWay::Moves m_lastMoves = {{0, 0}};
};

uint64_t BranchRounds::s_states = 0;

}  // namespace

bool BsIsBranchingCallLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    uint32_t blocks = 0;
    bool nested = false;
    return IsBranchingBlock(fn, loop, loop, 0, &blocks, &nested) && nested;
}

QSTATUS BsRunBranchingCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                               const BsLoopRun& run)
{
    BrixScriptBlock* loop = frame->block;
    BranchRounds r(ctx, mod, frame, run);
    if (!frame->stack || frame->stack->used != loop->entryDepth || !r.Settle()) {
        loop->fusedMisses++;
        return QS_OK;
    }
    QSTATUS st = r.Run(frame);
    // A host function may have ended the script and its blocks.
    if (st == BRIXSCRIPT_FRAME_GONE)
        return st;
    // As for flat call loops: rounds pay when ways between their calls run compiled, and ways that
    // never run compiled give the loop up.
    if (st == BRIXSCRIPT_ST_LEAVE_BLOCK && !r.Rounds() && !r.Refused())
        return st;
    if (r.Rounds() && r.Stretches())
        loop->fusedMisses = 0;
    else if (r.Rounds() && r.Refused())
        loop->fusedMisses = BS_FUSED_MAX_MISSES;
    else
        loop->fusedMisses++;
    return st;
}
