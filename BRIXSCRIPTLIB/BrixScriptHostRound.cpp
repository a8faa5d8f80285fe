// A host loop's stretch from one host call to the next, compiled from the loop model.
#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"

using namespace BsLoopModel;

uint64_t g_bsHostStretchesTaken = 0;

namespace {

// Whether instructions [from, to) of a block make no host call.
bool NoCallIn(const BrixScriptBlock* b, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        if (b->instructions[i].opcode == OP_CALL_HOST)
            return false;
    return true;
}

// Follows the stretch over the model: from the call at fromPc of the calling block (the loop
// block itself when count is 0) up to the call at toPc.
bool Follow(Model& m, const BrixScriptBlock* loop, BrixScriptBlock* const* entered, uint32_t count, uint32_t enterPc,
            uint32_t fromPc, uint32_t toPc)
{
    const BrixScriptBlock* caller = count ? entered[0] : loop;
    bool inLoop = !count;
    if (toPc > fromPc)
        return m.Range(caller, fromPc + 1, toPc, inLoop);
    if (!m.Range(caller, fromPc + 1, caller->count, inLoop))
        return false;
    if (count && (!m.DropTo(caller->entryDepth) || !m.Range(loop, enterPc + 1, loop->count, true)))
        return false;
    return m.DropTo(loop->entryDepth) && (!count || m.Range(loop, 0, enterPc, true)) &&
           m.Range(caller, 0, toPc, inLoop);
}

}  // namespace

bool BsHostRound::Compile(BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock* const* entered,
                          uint32_t count, uint32_t enterPc, uint32_t fromPc, uint32_t toPc, BrixScriptVariableStack* s)
{
    if (count > BS_LOOP_MAX_ENTERED)
        return false;
    m_fn = fn;
    m_fromPc = fromPc;
    m_toPc = toPc;
    m_enteredCount = count;
    m_counts[0] = loop->count;
    uint32_t round = loop->count;
    for (uint32_t k = 0; k < count; ++k) {
        m_counts[k + 1] = entered[k]->count;
        round += entered[k]->count;
    }
    m_instructions = toPc > fromPc ? toPc - fromPc : round - fromPc + toPc;
    const BrixScriptBlock* caller = count ? entered[0] : loop;
    if (fromPc >= caller->count || toPc >= caller->count || caller->instructions[toPc].opcode != OP_CALL_HOST ||
        !NoCallIn(caller, fromPc + 1, toPc > fromPc ? toPc : caller->count) ||
        (toPc <= fromPc && !NoCallIn(caller, 0, toPc)) || s->mapFunction != fn)
        return false;
    Model m(fn, s);
    if (!m.Seed(loop->entryDepth) || !Follow(m, loop, entered, count, enterPc, fromPc, toPc))
        return false;
    m_used = s->used;
    m_end = m.m_used;
    m_peak = m.m_peak > m_used ? m.m_peak : m_used;
    m_mapSize = s->mapSize;
    m_reach = m_end > m_used ? m_end : m_used;
    m_stepCount = MakeSteps(m, m_steps);
    m_inputCount = 0;
    for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
        const Node& n = m.m_nodes[i];
        if (n.kind == kInput)
            m_inputs[m_inputCount++] = {i, n.value};
        else if (n.kind == kConst)
            m_values[i] = n.value;
    }
    return Guard(m, s) && Writes(m, s->used);
}

bool BsHostRound::MadeFor(const BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock* const* entered,
                          uint32_t count) const
{
    if (fn != m_fn || count != m_enteredCount || loop->count != m_counts[0])
        return false;
    for (uint32_t k = 0; k < count; ++k)
        if (entered[k]->count != m_counts[k + 1])
            return false;
    return true;
}

// What the stretch relies on: the kinds, declarations and aliases of the slots it looks at and the
// slots the map gives the symbols it looks for before giving them slots of its own.
bool BsHostRound::Guard(const Model& m, const BrixScriptVariableStack* s)
{
    m_slotGuardCount = m_aliasGuardCount = 0;
    auto add = [this](uint32_t slot, uint8_t kind, uintptr_t value, const BrixScriptSymbol* decl) {
        if (kind == BRIXSCRIPT_KIND_COMMAND)
            m_aliasGuards[m_aliasGuardCount++] = {slot, kind, value, decl};
        else
            m_slotGuards[m_slotGuardCount++] = {slot, kind, 0, decl};
    };
    for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
        const Touched& t = m.m_touched[i];
        add(t.slot.index, t.startKind, t.slot.target, t.slot.decl);
    }
    for (uint32_t i = m.m_base; i < m_used; ++i) {
        const BrixScriptValue& v = s->slots[i];
        if (v.kind == BRIXSCRIPT_KIND_STRING)
            return false;
        add(i, v.kind, v.value, v.decl);
    }
    m_freshGuardCount = m_mapGuardCount = m_mapWriteCount = 0;
    for (uint32_t i = 0; i < m.m_symbolCount; ++i) {
        const MappedSymbol& sym = m.m_symbols[i];
        if (sym.sym->index >= m_mapSize)
            return false;
        if (sym.lookedUp && sym.start < 0)
            m_freshGuards[m_freshGuardCount++] = sym.sym->index;
        else if (sym.lookedUp)
            m_mapGuards[m_mapGuardCount++] = {sym.sym->index, sym.start};
        if (sym.written && (sym.now != sym.start || !sym.lookedUp))
            m_mapWrites[m_mapWriteCount++] = {sym.sym->index, sym.now};
    }
    return true;
}

// The slots as the call finds them: the values of the slots below the base that changed, every
// slot above it that the stretch made anew, and the ones it cleared.
bool BsHostRound::Writes(const Model& m, uint32_t startUsed)
{
    m_writeCount = 0;
    for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
        const Touched& t = m.m_touched[i];
        if (t.slot.node >= 0 && t.slot.node != t.input)
            m_writes[m_writeCount++] = {t.slot.index, t.slot.kind, false, t.slot.node, 0, NULL};
    }
    for (uint32_t i = m.m_base; i < m_end; ++i) {
        const ModelSlot& v = m.m_scratch[i - m.m_base];
        if (v.original && v.node < 0)
            continue;
        uintptr_t value = v.kind == BRIXSCRIPT_KIND_COMMAND ? v.target : 0;
        m_writes[m_writeCount++] = {i, v.kind, true, v.node, value, v.decl};
    }
    for (uint32_t i = m_end; i < startUsed; ++i)
        m_writes[m_writeCount++] = {i, BRIXSCRIPT_KIND_UNKNOWN, true, -1, 0, NULL};
    return m_writeCount <= kMaxWrites;
}

// The values first: a condition that ends the loop is met before anything else is looked at.
__attribute__((always_inline)) inline bool BsHostRound::Holds(const BrixScriptVariableStack* s)
{
    if (s->used != m_used || s->mapFunction != m_fn || s->mapSize != m_mapSize || s->capacity < m_peak)
        return false;
    const BrixScriptValue* slots = s->slots;
    uint32_t* v = m_values;
    for (uint32_t i = 0; i < m_inputCount; ++i)
        v[m_inputs[i].node] = (uint32_t)slots[m_inputs[i].slot].value;
    for (uint32_t i = 0; i < m_stepCount; ++i)
        if (!Evaluate(m_steps[i], v))
            return false;
    for (uint32_t i = 0; i < m_slotGuardCount; ++i) {
        const SlotGuard& g = m_slotGuards[i];
        const BrixScriptValue& x = slots[g.slot];
        if (x.kind != g.kind || x.decl != g.decl)
            return false;
    }
    for (uint32_t i = 0; i < m_aliasGuardCount; ++i) {
        const SlotGuard& g = m_aliasGuards[i];
        const BrixScriptValue& x = slots[g.slot];
        if (x.kind != g.kind || x.decl != g.decl || x.value != g.target)
            return false;
    }
    const BsSlotOfSymbol* map = s->map;
    const uint32_t stamp = s->mapStamp;
    for (uint32_t i = 0; i < m_freshGuardCount; ++i)
        if (map[m_freshGuards[i]].stamp == stamp)
            return false;
    for (uint32_t i = 0; i < m_mapGuardCount; ++i) {
        const MapGuard& g = m_mapGuards[i];
        if (map[g.index].stamp != stamp || map[g.index].slot != (uint32_t)g.slot)
            return false;
    }
    return true;
}

__attribute__((always_inline)) inline void BsHostRound::Write(BrixScriptValue* slots, BsSlotOfSymbol* map,
                                                              uint32_t stamp, uint32_t* used) const
{
    for (uint32_t i = 0; i < m_writeCount; ++i) {
        const SlotWrite& w = m_writes[i];
        BrixScriptValue& v = slots[w.slot];
        v.kind = w.kind;
        v.value = w.node >= 0 ? (uintptr_t)m_values[w.node] : w.value;
        if (w.whole)
            v.decl = w.decl;
    }
    for (uint32_t i = 0; i < m_mapWriteCount; ++i) {
        const MapGuard& w = m_mapWrites[i];
        if (w.slot >= 0) {
            map[w.index].stamp = stamp;
            map[w.index].slot = (uint32_t)w.slot;
        } else {
            map[w.index].stamp = 0;
        }
    }
    *used = m_end;
}

bool BsHostRound::Run(BrixScriptVariableStack* s)
{
    if (!Holds(s))
        return false;
    Write(s->slots, s->map, s->mapStamp, &s->used);
    return true;
}

bool BsHostRound::Expect(const BrixScriptVariableStack* s, BrixScriptValue* slots, BsSlotOfSymbol* map, uint32_t* used)
{
    if (!Holds(s))
        return false;
    Write(slots, map, s->mapStamp, used);
    return true;
}

void BsFreeHostRound(BrixScriptBlock* b)
{
    while (BsHostRound* r = b->hostRound) {
        b->hostRound = r->next;
        r->~BsHostRound();
        BS_FREE(r);
    }
}
