// Inner loops in the model of a loop that holds loops. An inner loop that an iteration meets becomes
// a region: the slots that hold numbers as it is entered get phis, the values its rounds carry,
// and each way through a round is followed from them, as the fused loop follows an iteration, into
// a program of its own. A round must leave the stack as it found it but for the values of its
// slots. The rounds that look at a slot the iteration had not looked at before are followed again,
// with a phi for it too.
#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"

namespace BsLoopModel {

struct Model::State {
    ModelSlot scratch[kMaxScratch];
    uint32_t used;
    Touched touched[kMaxTouched];
    uint32_t touchedCount;
    MappedSymbol symbols[kMaxSymbols];
    uint32_t symbolCount;
    bool wroteBelow;
};

void Model::Save(State& st) const
{
    st.used = m_used;
    memcpy(st.scratch, m_scratch, (m_used - m_base) * sizeof(ModelSlot));
    st.touchedCount = m_touchedCount;
    memcpy(st.touched, m_touched, m_touchedCount * sizeof(Touched));
    st.symbolCount = m_symbolCount;
    memcpy(st.symbols, m_symbols, m_symbolCount * sizeof(MappedSymbol));
    st.wroteBelow = m_wroteBelow;
}

// Back to a saved state: the slots and symbols first looked at since then stand as they stood when
// the iteration started (they are kept, so that a region followed again gives them phis).
void Model::Restore(const State& st)
{
    m_used = st.used;
    memcpy(m_scratch, st.scratch, (st.used - m_base) * sizeof(ModelSlot));
    memcpy(m_touched, st.touched, st.touchedCount * sizeof(Touched));
    for (uint32_t i = st.touchedCount; i < m_touchedCount; ++i) {
        ModelSlot& v = m_touched[i].slot;
        v.kind = m_touched[i].startKind;
        v.target = m_touched[i].startTarget;
        v.node = -1;
        v.text = false;
    }
    memcpy(m_symbols, st.symbols, st.symbolCount * sizeof(MappedSymbol));
    for (uint32_t i = st.symbolCount; i < m_symbolCount; ++i) {
        m_symbols[i].now = m_symbols[i].start;
        m_symbols[i].lookedUp = false;
        m_symbols[i].written = false;
    }
    m_wroteBelow = st.wroteBelow;
}

namespace {

inline bool IsNumber(uint8_t kind) { return kind == BRIXSCRIPT_KIND_ULONG || kind == BRIXSCRIPT_KIND_FLOAT; }

// A slot keeps what a round may not change: its kind, and what it stands for unless it holds a number.
inline bool Kept(const ModelSlot& now, uint8_t kind, uintptr_t target)
{
    return now.kind == kind && (IsNumber(kind) || now.target == target);
}

}  // namespace

// The stack at the end of a round stands as it stood at its start, but for the values of its slots.
bool Model::SameAsSaved(const State& st, uint32_t depth) const
{
    if (m_used != depth || st.used != depth)
        return false;
    for (uint32_t i = 0; i < depth - m_base; ++i)
        if (!Kept(m_scratch[i], st.scratch[i].kind, st.scratch[i].target) || m_scratch[i].decl != st.scratch[i].decl)
            return false;
    for (uint32_t i = 0; i < m_touchedCount; ++i) {
        const Touched& t = m_touched[i];
        bool saved = i < st.touchedCount;
        if (!Kept(t.slot, saved ? st.touched[i].slot.kind : t.startKind,
                  saved ? st.touched[i].slot.target : t.startTarget))
            return false;
    }
    for (uint32_t i = 0; i < m_symbolCount; ++i)
        if (m_symbols[i].now != (i < st.symbolCount ? st.symbols[i].now : m_symbols[i].start))
            return false;
    return true;
}

ModelSlot* Model::SlotAt(uint32_t index)
{
    if (!IsGlobalSlot(index) && index >= m_base)
        return index < m_used ? &m_scratch[index - m_base] : NULL;
    for (uint32_t i = 0; i < m_touchedCount; ++i)
        if (m_touched[i].slot.index == index)
            return &m_touched[i].slot;
    return NULL;
}

// A phi for each slot that holds a number, starting from its value.
bool Model::MakePhis(RegionModel& g)
{
    g.phiCount = 0;
    auto phi = [&](ModelSlot& v) {
        if (!IsNumber(v.kind))
            return true;
        if (g.phiCount == kMaxPhis)
            return false;
        int32_t init = ValueOf(&v);
        int32_t node = init < 0 ? -1 : Add(kPhi, 0, 0, 0, 0);
        if (node < 0)
            return false;
        g.phis[g.phiCount] = (uint16_t)node;
        g.inits[g.phiCount] = (uint16_t)init;
        g.slots[g.phiCount++] = v.index;
        v.node = node;
        return true;
    };
    for (uint32_t i = 0; i < m_used - m_base; ++i)
        if (!phi(m_scratch[i]))
            return false;
    for (uint32_t i = 0; i < m_touchedCount; ++i)
        if (!phi(m_touched[i].slot))
            return false;
    return true;
}

// A round followed to its end: its program, the phis it gives new values, its count, its exit or
// break and its blocks.
bool Model::AddRound(RegionModel& g, const Walk& w, uint8_t program)
{
    if (m_roundCount == kMaxRounds)
        return false;
    RoundModel& r = m_rounds[m_roundCount];
    r.program = program;
    r.region = (uint32_t)(&g - m_regions);
    r.commitCount = 0;
    for (uint32_t k = 0; k < g.phiCount; ++k) {
        ModelSlot* v = SlotAt(g.slots[k]);
        if (!v || v->node < 0)
            return false;
        if ((uint32_t)v->node != g.phis[k]) {
            r.commitPhis[r.commitCount] = g.phis[k];
            r.commitNext[r.commitCount++] = (uint16_t)v->node;
        }
    }
    r.count = w.count;
    r.broke = w.broke;
    r.breakPc = w.breakPc;
    r.exitNode = w.exitNode;
    r.exitPc = w.exitPc;
    r.exitCount = w.exitCount;
    r.eventCount = w.eventCount;
    memcpy(r.events, w.events, w.eventCount * sizeof(w.events[0]));
    g.rounds[g.roundCount++] = (uint8_t)m_roundCount++;
    return true;
}

// Follows the ways through the rounds of region index (at most kMaxPaths): 1 done, 0 it cannot be
// followed, 2 the rounds looked at slots the iteration had not looked at (it must be followed again).
int Model::WalkRegion(BrixScriptBlock* loop, uint32_t index)
{
    RegionModel& g = m_regions[index];
    g.block = loop;
    g.program = m_program;
    g.roundCount = 0;
    if (!MakePhis(g))
        return 0;
    State start;
    Save(start);
    uint32_t touchedAtStart = m_touchedCount;
    uint32_t writeBase = m_writeBase;
    uint8_t program = m_program;
    uint8_t prefixes[2 * kMaxPaths][kMaxDecisions];
    uint32_t lengths[2 * kMaxPaths];
    uint32_t pending = 1, walks = 0;
    lengths[0] = 0;
    int result = 1;
    while (pending && walks++ < 4 * kMaxPaths && result) {
        --pending;
        uint8_t decisions[kMaxDecisions];
        uint32_t length = lengths[pending];
        memcpy(decisions, prefixes[pending], length);
        if (m_programCount > 255)
            return 0;
        Restore(start);
        // What a round's walk that is not kept (a fork, a way no program takes) added is dropped.
        uint32_t regions = m_regionCount, rounds = m_roundCount;
        m_program = (uint8_t)m_programCount++;
        m_regionDepth++;
        m_writeBase = loop->entryDepth;
        m_wroteBelow = false;
        Walk w;
        w.decisions = decisions;
        w.decisionCount = length;
        uint32_t end;
        bool followed = WalkBlock(w, loop, true, &end) && DropTo(loop->entryDepth) && SameAsSaved(start, loop->entryDepth);
        m_regionDepth--;
        m_writeBase = writeBase;
        uint8_t roundProgram = m_program;
        m_program = program;
        if (w.fork || !followed || g.roundCount == kMaxPaths) {
            m_regionCount = regions;
            m_roundCount = rounds;
        }
        if (w.fork) {
            if (pending + 2 > 2 * kMaxPaths)
                result = 0;
            for (uint8_t answer = 0; answer < 2 && result; ++answer) {
                memcpy(prefixes[pending], decisions, length);
                prefixes[pending][length] = answer;
                lengths[pending++] = length + 1;
            }
            continue;
        }
        // A way no program takes (a return, say) leaves the iteration to the dispatch loop.
        if (followed && g.roundCount < kMaxPaths && !AddRound(g, w, roundProgram))
            result = 0;
    }
    Restore(start);
    if (!result || !g.roundCount)
        return 0;
    return m_touchedCount > touchedAtStart ? 2 : 1;
}

// An inner loop met in an iteration (or a round), entered with the stack at its entry depth: a
// region node in the program that meets it, its frame entered there and ended where its rounds
// leave it.
bool Model::EnterLoop(Walk& walk, BrixScriptBlock* loop)
{
    if (m_used != loop->entryDepth || m_regionCount == kMaxRegions)
        return false;
    uint32_t index = m_regionCount++;
    if (Add(kRegion, 0, 0, 0, index) < 0)
        return false;
    walk.count++;
    walk.events[walk.eventCount++] = {loop, 0, false};
    State before;
    Save(before);
    uint32_t rounds = m_roundCount;
    for (uint32_t attempt = 0; attempt < 4; ++attempt) {
        Restore(before);
        m_regionCount = index + 1;
        m_roundCount = rounds;
        int result = WalkRegion(loop, index);
        if (result == 0)
            return false;
        if (result == 1) {
            m_regions[index].enterEvent = walk.eventCount - 1;
            walk.events[walk.eventCount++] = {loop, kRegionEndPc, true};
            return true;
        }
    }
    return false;
}

}  // namespace BsLoopModel
