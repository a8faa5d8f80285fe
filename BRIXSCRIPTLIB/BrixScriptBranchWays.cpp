// The ways of a branching call loop's rounds from one call (script or host) to the next: compiled
// from the loop model one way per way the conditions go, and the held frames they move.
#include "BRIXSCRIPTLIB/BrixScriptBranchWays.h"

#include <new>

#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"
#include "BRIXSCRIPTLIB/BrixScriptRoundStretches.h"

using namespace BsLoopModel;

namespace {

constexpr uint32_t kMaxOpen = BsBranchWay::kMaxOpen;

// The blocks held on the way from the loop block down to target (blocks[0] the loop block) and
// each one's pc past the entry of the next; false when target is not below b.
bool ChainTo(const BrixScriptFunction* fn, BrixScriptBlock* b, const BrixScriptBlock* target, BrixScriptBlock** blocks,
             uint32_t* pcs, uint32_t depth, uint32_t* count)
{
    blocks[depth] = b;
    if (b == target) {
        *count = depth + 1;
        return true;
    }
    if (depth + 1 > kMaxOpen)
        return false;
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount)
            continue;
        pcs[depth] = i + 1;
        if (ChainTo(fn, fn->blocks[ins.b], target, blocks, pcs, depth + 1, count))
            return true;
    }
    return false;
}

// Notes a block the way reads, with its count.
bool NoteBlock(BsBranchWay& w, BrixScriptBlock* b)
{
    for (uint32_t k = 0; k < w.blockCount; ++k)
        if (w.blocks[k] == b)
            return true;
    if (w.blockCount == BsBranchWay::kMaxEvents + 2)
        return false;
    w.blocks[w.blockCount] = b;
    w.counts[w.blockCount++] = b->count;
    return true;
}

// Follows the round over the model from the call at fromPc of the last of blocks (open ones, with
// their pcs) to the next call, the conditions of entered blocks going the way decisions tell;
// fork: it met a condition past them.
bool FollowWay(Model& m, const BrixScriptFunction* fn, BrixScriptBlock** blocks, uint32_t* pcs, uint32_t depth,
               const uint8_t* decisions, uint32_t decisionCount, BsBranchWay& w, bool* fork)
{
    BrixScriptBlock* loop = blocks[0];
    uint32_t taken = 0;
    w.eventCount = 0;
    w.instructions = 0;
    w.lastCode = 0;
    w.wraps = 0;
    w.endsRound = false;
    for (;;) {
        uint32_t d = depth - 1;
        BrixScriptBlock* b = blocks[d];
        uint32_t pc = pcs[d];
        if (!NoteBlock(w, b))
            return false;
        if (pc >= b->count) {
            if (!d) {
                // The next round: a way from a call goes on into it to the next call; a round
                // without one ends the way at the start of the round after it.
                if (!m.DropTo(loop->entryDepth))
                    return false;
                w.wraps++;
                if (!w.from || w.wraps == 2) {
                    w.toBlock = loop;
                    w.toPc = 0;
                    w.endsRound = true;
                    return true;
                }
                pcs[0] = 0;
                continue;
            }
            // An if or else-if that ran to its end passes over the else-if and else after it.
            bool skip = b->kind == BRIXSCRIPT_BLOCK_IF || b->kind == BRIXSCRIPT_BLOCK_ELSE_IF;
            if (w.eventCount == BsBranchWay::kMaxEvents || !m.DropTo(b->entryDepth))
                return false;
            w.events[w.eventCount++] = {b, b->count, true};
            depth--;
            if (skip)
                pcs[d - 1] = BsHold::SkipElseBlocks(fn, blocks[d - 1], pcs[d - 1]);
            continue;
        }
        const BrixScriptInstruction& ins = b->instructions[pc];
        if (ins.opcode == OP_CALL_SCRIPT || ins.opcode == OP_CALL_HOST) {
            // From the start of a round only rounds that call nothing are taken.
            if (!w.from)
                return false;
            w.toBlock = b;
            w.toPc = pc;
            return true;
        }
        w.instructions++;
        if (ins.opcode == OP_ENTER_BLOCK) {
            if (ins.b < 0 || (uint32_t)ins.b >= fn->blockCount || depth == kMaxOpen + 1 ||
                w.eventCount == BsBranchWay::kMaxEvents)
                return false;
            BrixScriptBlock* target = fn->blocks[ins.b];
            pcs[d] = pc + 1;
            w.events[w.eventCount++] = {target, pc + 1, false};
            w.lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
            blocks[depth] = target;
            pcs[depth++] = 0;
            continue;
        }
        if (ins.opcode == OP_LEAVE_IF_ZERO && d) {
            if (taken == decisionCount) {
                *fork = true;
                return false;
            }
            bool zero = decisions[taken++] == 0;
            if (!m.PathGuard(ins, zero))
                return false;
            if (!zero) {
                pcs[d]++;
                continue;
            }
            // The block ends at its condition; its caller goes on after the entry.
            if (w.eventCount == BsBranchWay::kMaxEvents || !m.DropTo(b->entryDepth))
                return false;
            w.events[w.eventCount++] = {b, pc, true};
            w.lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
            depth--;
            continue;
        }
        if (!m.Range(b, pc, pc + 1, !d))
            return false;
        pcs[d]++;
    }
}

// Compiles the way decisions tell into a stretch kept in the chain *ways; false when it cannot
// run so (fork: it needs more decisions).
bool CompileWay(BrixScriptFunction* fn, BrixScriptBlock* const* chain, const uint32_t* chainPcs, uint32_t depth,
                uint32_t fromPc, BrixScriptVariableStack* s, const uint8_t* decisions, uint32_t decisionCount,
                BsHostRound** ways, bool* fork)
{
    BrixScriptBlock* blocks[kMaxOpen + 1];
    uint32_t pcs[kMaxOpen + 1];
    for (uint32_t k = 0; k < depth; ++k) {
        blocks[k] = chain[k];
        pcs[k] = chainPcs[k];
    }
    pcs[depth - 1] = fromPc == kBranchRoundStart ? 0 : fromPc + 1;
    BsBranchWay* w = (BsBranchWay*)BS_ALLOC(sizeof(BsBranchWay));
    if (!w)
        return false;
    w->from = fromPc == kBranchRoundStart ? NULL : &blocks[depth - 1]->instructions[fromPc];
    w->blockCount = 0;
    for (BsBranchWay::KeptPlan& k : w->kept)
        k.planned = k.checked = false;
    for (BsBranchWay::HeldState& h : w->heldStates)
        h.state = BsBranchWay::kNoState;
    w->heldNext = 0;
    w->replaced = 0;
    BsHostRound* r = NULL;
    Model m(fn, s);
    m.m_sharesTexts = true;
    bool made = m.Seed(chain[0]->entryDepth) && FollowWay(m, fn, blocks, pcs, depth, decisions, decisionCount, *w, fork) &&
                (r = (BsHostRound*)BS_ALLOC(sizeof(BsHostRound))) != NULL;
    if (!made) {
        BS_FREE(w);
        return false;
    }
    r = new (r) BsHostRound;
    r->way = w;
    r->hostCallAfter = !w->endsRound && w->toBlock->instructions[w->toPc].opcode == OP_CALL_HOST;
    if (!r->CompileModel(fn, m, s, true) || r->Reach() > BsRoundStretches::kMaxCheckedSlots ||
        r->MapSize() > BsRoundStretches::kMaxCheckedMap)
        r->state = BsHostRound::kRefused;
    r->next = *ways;
    *ways = r;
    return true;
}

}  // namespace

uint32_t BsCompileBranchWays(BrixScriptFunction* fn, BrixScriptBlock* loop, BrixScriptBlock* from, uint32_t fromPc,
                             BrixScriptVariableStack* s, BsHostRound** ways)
{
    BrixScriptBlock* chain[kMaxOpen + 1];
    uint32_t pcs[kMaxOpen + 1];
    uint32_t depth = 0;
    if (s->mapFunction != fn || !ChainTo(fn, loop, from, chain, pcs, 0, &depth))
        return 0;
    // The ways, by the decisions that lead to them, found breadth first.
    constexpr uint32_t kMaxDecisions = 8;
    uint8_t prefixes[2 * BsBranchWay::kMaxWays][kMaxDecisions];
    uint32_t lengths[2 * BsBranchWay::kMaxWays];
    uint32_t pending = 1, made = 0;
    lengths[0] = 0;
    for (uint32_t next = 0; next < pending && made < BsBranchWay::kMaxWays; ++next) {
        bool fork = false;
        const uint8_t* decisions = prefixes[next];
        uint32_t length = lengths[next];
        if (CompileWay(fn, chain, pcs, depth, fromPc, s, decisions, length, ways, &fork)) {
            made++;
            continue;
        }
        if (!fork || length == kMaxDecisions || pending + 2 > 2 * BsBranchWay::kMaxWays)
            continue;
        for (uint8_t answer = 0; answer < 2; ++answer) {
            for (uint32_t k = 0; k < length; ++k)
                prefixes[pending][k] = decisions[k];
            prefixes[pending][length] = answer;
            lengths[pending++] = length + 1;
        }
    }
    return made;
}

namespace {

// The table's lists as a way's frames move them: the heads of the blocks' lists of ended frames
// it changed, the list each frame moved to, and the frames held; every word of the table read
// noted in reads.
struct SimulatedTable {
    BsTableWords* reads;
    struct Head {
        const BsBlockFrames* list;
        BrixScriptFrame* head;
    };
    Head heads[2 * BsBranchWay::kMaxEvents];
    uint32_t headCount = 0;
    struct Moved {
        const BrixScriptFrame* frame;
        const BsBlockFrames* list;
    };
    Moved moved[BsBranchWay::kMaxEvents];
    uint32_t movedCount = 0;
    BsBranchWay::Held open[BsBranchWay::kMaxOpen];
    uint32_t openCount = 0;
    const BsBranchWay::Held* startOpen = NULL;
    uint32_t startCount = 0;

    template <class T>
    T Read(const T& x)
    {
        return reads->Read(x);
    }

    BrixScriptFrame* HeadOf(const BsBlockFrames* r)
    {
        for (uint32_t k = headCount; k-- > 0;)
            if (heads[k].list == r)
                return heads[k].head;
        return Read(r->ended);
    }
    bool SetHead(const BsBlockFrames* r, BrixScriptFrame* f)
    {
        if (headCount == 2 * BsBranchWay::kMaxEvents)
            return false;
        heads[headCount++] = {r, f};
        return true;
    }
    const BsBlockFrames* ListOf(const BrixScriptFrame* f)
    {
        for (uint32_t k = movedCount; k-- > 0;)
            if (moved[k].frame == f)
                return moved[k].list;
        return Read(f->blockFrames);
    }
    // Held now: one of the way's open frames, or held by another run when the way started.
    bool Held(const BrixScriptFrame* f)
    {
        for (uint32_t k = 0; k < openCount; ++k)
            if (open[k].frame == f)
                return true;
        for (uint32_t k = 0; k < startCount; ++k)
            if (startOpen[k].frame == f)
                return false;
        return Read(f->held) != 0;
    }

    // Linked to a stack or frames (bsframes::IsLinked): a frame held when the way started and
    // ended since is not.
    bool Linked(const BrixScriptFrame* f)
    {
        for (uint32_t k = 0; k < startCount; ++k)
            if (startOpen[k].frame == f)
                return false;
        return Read(f->stack) || Read(f->caller) || Read(f->child);
    }

    // bsframes::FirstMarked and NextMarked, noting what they read.
    int32_t FirstMarked(const BsFrameIndex* ix)
    {
        for (uint32_t s = 0; s < bsframes::kSummaryWords; ++s) {
            uint64_t summary = Read(ix->freeSummary[s]);
            if (!summary)
                continue;
            uint32_t w = s * 64 + (uint32_t)__builtin_ctzll(summary);
            return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(Read(ix->freeBits[w])));
        }
        return -1;
    }
    int32_t NextMarked(const BsFrameIndex* ix, uint32_t id)
    {
        uint32_t from = id + 1;
        uint32_t w = from / 64;
        if (w >= bsframes::kFreeWords)
            return -1;
        uint64_t bits = Read(ix->freeBits[w]) & (~0ull << (from % 64));
        if (bits)
            return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(bits));
        for (uint32_t next = w + 1; next < bsframes::kFreeWords;) {
            uint32_t s = next / 64;
            uint64_t words = Read(ix->freeSummary[s]) & (~0ull << (next % 64));
            if (words) {
                uint32_t x = s * 64 + (uint32_t)__builtin_ctzll(words);
                return (int32_t)(x * 64 + (uint32_t)__builtin_ctzll(Read(ix->freeBits[x])));
            }
            next = (s + 1) * 64;
        }
        return -1;
    }
    // The entry id when it is one of the table's, listed ended.
    BrixScriptFrame* ListedEnded(const BrixScriptModule* mod, int32_t id)
    {
        if (id < 0 || (uint32_t)id >= Read(mod->frameCount))
            return NULL;
        BrixScriptFrame* g = Read(mod->frames[id]);
        return Read(g->indexed) == bsframes::kListedEnded ? g : NULL;
    }
};

uint64_t g_planSerial = 0;

// A frame an event takes that is not its block's own ended frame is one of the plan's movers.
void NoteMover(BsBranchWay::Plan* plan, const BsBranchWay::Held& h)
{
    if (h.kind == BsHold::kHeldOwn)
        return;
    for (uint32_t k = 0; k < plan->moverCount; ++k)
        if (plan->movers[k] == h.frame)
            return;
    if (plan->moverCount == BsBranchWay::Plan::kMaxMovers)
        plan->keepsState = false;
    else
        plan->movers[plan->moverCount++] = h.frame;
}

}  // namespace

bool BsBranchWay::PlanFrames(BrixScriptModule* mod, const BsHold::HeldFrames& held, const BrixScriptFrame* loop,
                             Plan* plan, BsTableWords* reads) const
{
    SimulatedTable t;
    t.reads = reads;
    const BsFrameIndex* ix = t.Read(mod->frameIndex);
    if (!ix)
        return false;
    auto serial = t.Read(ix->serial);
    // The held frames, innermost first, up to the loop's.
    uint32_t n = 0;
    BrixScriptFrame* chain[kMaxOpen];
    BrixScriptFrame* f = t.Read(held.innermost);
    for (; f && f != loop; f = t.Read(f->caller)) {
        // Frames of blocks alone: a held call's frame has no borrowed stack.
        if (n == kMaxOpen || !t.Read(f->held) || !t.Read(f->borrowed))
            return false;
        chain[n++] = f;
    }
    if (n && f != loop)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        plan->open[k] = t.open[k] = {chain[n - 1 - k], chain[n - 1 - k]->held};
    plan->openCount = t.openCount = n;
    t.startOpen = plan->open;
    t.startCount = n;
    const BrixScriptFunction* fn = loop->function;
    uint32_t initial = n;  // the held frames from the start still open
    plan->moverCount = 0;
    plan->keepsState = true;
    for (uint32_t i = 0; i < eventCount; ++i) {
        const Event& e = events[i];
        BrixScriptBlock* block = e.block;
        // A block's records are the index's while it keeps its serial.
        BsBlockFrames* records = block->frames;
        if (block->framesIndex != serial)
            return false;
        if (e.end) {
            if (!t.openCount)
                return false;
            Held h = t.open[--t.openCount];
            plan->taken[i] = h;
            NoteMover(plan, h);
            // A frame held when the way started holds the block the way ends.
            if (t.openCount < initial && t.Read(h.frame->block) != block)
                return false;
            initial = t.openCount < initial ? t.openCount : initial;
            // Its own entry, or one moved to the block's list as it was held, only counts as ended.
            if (h.kind != BsHold::kHeldFree)
                continue;
            // Relisted with its block as the only ended frame there, from a list it was alone in.
            const BsBlockFrames* from = t.ListOf(h.frame);
            if (t.Read(h.frame->indexed) != bsframes::kListedEnded || !from || from == records ||
                t.HeadOf(records) || t.HeadOf(from) != h.frame || t.Read(h.frame->listNext) ||
                t.movedCount == kMaxEvents || !t.SetHead(from, NULL) || !t.SetHead(records, h.frame))
                return false;
            t.moved[t.movedCount++] = {h.frame, records};
            continue;
        }
        // The frame search: the block's own ended frame, else the first free entry in place.
        if (t.Read(records->liveCount) || t.openCount == kMaxOpen)
            return false;
        const BrixScriptFrame* caller = t.openCount ? t.open[t.openCount - 1].frame : loop;
        BrixScriptFrame* head = t.HeadOf(records);
        Held h;
        if (head) {
            if (t.Held(head) || t.Read(head->function) != fn || head == caller)
                return false;
            h = {head, BsHold::kHeldOwn};
        } else {
            BrixScriptFrame* g = t.ListedEnded(mod, t.FirstMarked(ix));
            if (g && t.Held(g))
                g = t.ListedEnded(mod, t.NextMarked(ix, g->id));
            if (!g || t.Held(g))
                return false;
            // Alone in another block's list, it moves to this one's as it is held.
            const BsBlockFrames* from = t.ListOf(g);
            bool alone = from && t.HeadOf(from) == g && !t.Read(g->listNext) && !t.Linked(g);
            h = {g, alone ? BsHold::kHeldMoved : BsHold::kHeldFree};
            if (alone && (t.movedCount == kMaxEvents || !t.SetHead(from, NULL) || !t.SetHead(records, g)))
                return false;
            if (alone)
                t.moved[t.movedCount++] = {g, records};
        }
        plan->taken[i] = h;
        NoteMover(plan, h);
        t.open[t.openCount++] = h;
    }
    plan->serial = ++g_planSerial;
    NetMoves(loop, plan);
    return true;
}

namespace {

BsBranchWay::Plan::FrameMove* FrameMoveOf(BsBranchWay::Plan* plan, BrixScriptFrame* f)
{
    for (uint32_t k = 0; k < plan->frameMoveCount; ++k)
        if (plan->frameMoves[k].frame == f)
            return &plan->frameMoves[k];
    BsBranchWay::Plan::FrameMove& m = plan->frameMoves[plan->frameMoveCount++];
    m = {f, NULL, NULL, NULL, 0, 0, 0, true};
    return &m;
}

BsBranchWay::Plan::ListMove* ListMoveOf(BsBranchWay::Plan* plan, BsBlockFrames* list)
{
    for (uint32_t k = 0; k < plan->listMoveCount; ++k)
        if (plan->listMoves[k].list == list)
            return &plan->listMoves[k];
    BsBranchWay::Plan::ListMove& m = plan->listMoves[plan->listMoveCount++];
    m = {list, NULL};
    return &m;
}

}  // namespace

// MoveFrames' steps followed over the plan: each frame ends where its last event leaves it, each
// list the moves touched with the frame moved to it last or empty.
void BsBranchWay::NetMoves(const BrixScriptFrame* loop, Plan* plan) const
{
    plan->frameMoveCount = plan->listMoveCount = 0;
    plan->setsLoopPc = false;
    plan->netMoves = false;
    BrixScriptFrame* open[kMaxOpen];
    uint32_t n = plan->openCount;
    for (uint32_t k = 0; k < n; ++k)
        open[k] = plan->open[k].frame;
    for (uint32_t i = 0; i < eventCount; ++i) {
        const Event& e = events[i];
        const Held& h = plan->taken[i];
        // Ending a free entry relists it with the table's own steps.
        if (h.kind == BsHold::kHeldFree)
            return;
        if (e.end) {
            Plan::FrameMove* m = FrameMoveOf(plan, open[--n]);
            m->callerOnly = false;
            m->pc = e.pc;
            m->held = 0;
            m->generations += h.kind == BsHold::kHeldOwn ? 2 : 1;
            continue;
        }
        if (n) {
            FrameMoveOf(plan, open[n - 1])->pc = e.pc;
        } else {
            plan->loopPc = e.pc;
            plan->setsLoopPc = true;
        }
        Plan::FrameMove* m = FrameMoveOf(plan, h.frame);
        if (h.kind == BsHold::kHeldMoved) {
            BsBlockFrames* from = m->list ? m->list : h.frame->blockFrames;
            ListMoveOf(plan, from)->head = NULL;
            ListMoveOf(plan, e.block->frames)->head = h.frame;
            m->list = e.block->frames;
        }
        m->callerOnly = false;
        m->caller = n ? open[n - 1] : NULL;
        m->block = e.block;
        m->pc = 0;
        m->held = h.kind;
        open[n++] = h.frame;
    }
    plan->innermost = n ? open[n - 1] : NULL;
    plan->depthChange = (int32_t)n - (int32_t)plan->openCount;
    plan->netMoves = true;
}

BrixScriptFrame* BsBranchWay::MoveFrames(BrixScriptModule* mod, BsHold::HeldFrames& held, BrixScriptFrame* loop,
                                         const Plan& plan) const
{
    BrixScriptFunction* fn = loop->function;
    if (plan.netMoves) {
        // Every held frame of the loop's blocks runs on the loop's stack with its user and chain.
        for (const Plan::FrameMove *m = plan.frameMoves, *end = m + plan.frameMoveCount; m < end; ++m) {
            BrixScriptFrame* f = m->frame;
            f->pc = m->pc;
            if (m->callerOnly)
                continue;
            f->generation += m->generations;
            f->held = m->held;
            f->caller = m->held ? (m->caller ? m->caller : loop) : NULL;
            f->stack = m->held ? loop->stack : NULL;
            if (m->list)
                f->blockFrames = m->list;
            if (m->block) {
                f->function = fn;
                f->block = m->block;
                f->borrowed = 1;
                f->child = NULL;
                f->user = loop->user;
                f->chainRoot = loop->chainRoot;
            }
        }
        for (const Plan::ListMove *l = plan.listMoves, *end = l + plan.listMoveCount; l < end; ++l)
            l->list->ended = l->list->endedTail = l->head;
        if (plan.setsLoopPc)
            loop->pc = plan.loopPc;
        held.innermost = plan.innermost;
        held.depth = (uint32_t)((int32_t)held.depth + plan.depthChange);
        // One change for each frame started or ended, as the steps count them.
        g_bsTableChanges += eventCount;
        return plan.innermost ? plan.innermost : loop;
    }
    for (uint32_t i = 0; i < eventCount; ++i) {
        const Event& e = events[i];
        const Held& h = plan.taken[i];
        if (e.end) {
            bool own;
            BrixScriptFrame* f = BsHold::Pop(held, &own);
            f->pc = e.pc;
            if (h.kind == BsHold::kHeldMoved)
                BsEndMovedHeldBlockFrame(f);
            else
                BsEndHeldBlockFrame(mod, f, own);
            continue;
        }
        BrixScriptFrame* caller = held.innermost ? held.innermost : loop;
        caller->pc = e.pc;
        if (h.kind == BsHold::kHeldMoved)
            BsMoveAloneToHeldBlock(h.frame, e.block);
        BsStartFrameRun(h.frame, fn, e.block, caller->stack, 1, caller);
        BsHold::PushHeld(held, h.frame, h.kind);
    }
    return held.innermost ? held.innermost : loop;
}
