// A host loop's stretch from one host call to the next, compiled from the loop model.
#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"

#include <algorithm>
#include <cstring>

using namespace BsLoopModel;

uint64_t g_bsHostStretchesTaken = 0;
uint64_t g_bsStackChanges = 0;

namespace {

// A host or script call, which ends a stretch.
inline bool IsCall(uint32_t op) { return op == OP_CALL_HOST || op == OP_CALL_SCRIPT; }

// Whether instructions [from, to) of a block make no call.
bool NoCallIn(const BrixScriptBlock* b, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        if (IsCall(b->instructions[i].opcode))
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

struct BsHostRound::Parts {
    static constexpr uint32_t kMaxGuards = kMaxTouched + kMaxScratch;
    Step steps[kMaxNodes];
    uint32_t stepCount = 0;
    Input inputs[kMaxNodes];
    uint32_t inputCount = 0;
    SlotGuard slotGuards[kMaxGuards];
    uint32_t slotGuardCount = 0;
    SlotGuard aliasGuards[kMaxGuards];
    uint32_t aliasGuardCount = 0;
    uint32_t freshGuards[kMaxSymbols];
    uint32_t freshGuardCount = 0;
    MapGuard mapGuards[kMaxSymbols];
    uint32_t mapGuardCount = 0;
    ValueWrite valueWrites[kMaxGuards];
    uint32_t valueWriteCount = 0;
    SlotWrite writes[kMaxGuards];
    uint32_t writeCount = 0;
    uint32_t textFrees[kMaxScratch];
    uint32_t textFreeCount = 0;
    TextWrite textWrites[kMaxScratch];
    uint32_t textWriteCount = 0;
    MapGuard mapWrites[kMaxSymbols];
    uint32_t mapWriteCount = 0;
    TextCompare textCompares[kMaxTextCompares];
    uint32_t textCompareCount = 0;
};

BsHostRound::~BsHostRound()
{
    if (m_storage)
        BS_FREE(m_storage);
    if (way)
        BS_FREE(way);
}

bool BsHostRound::Compile(BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock* const* entered,
                          uint32_t count, uint32_t enterPc, uint32_t fromPc, uint32_t toPc, BrixScriptVariableStack* s)
{
    if (count > BS_LOOP_MAX_ENTERED)
        return false;
    m_fn = fn;
    m_fromPc = fromPc;
    m_toPc = toPc;
    m_enteredCount = count;
    m_enterPc = enterPc;
    m_counts[0] = loop->count;
    uint32_t round = loop->count;
    for (uint32_t k = 0; k < count; ++k) {
        m_entered[k] = entered[k];
        m_counts[k + 1] = entered[k]->count;
        round += entered[k]->count;
    }
    m_instructions = toPc > fromPc ? toPc - fromPc : round - fromPc + toPc;
    const BrixScriptBlock* caller = count ? entered[0] : loop;
    hostCallAfter = toPc < caller->count && caller->instructions[toPc].opcode == OP_CALL_HOST;
    if (fromPc >= caller->count || toPc >= caller->count || !IsCall(caller->instructions[toPc].opcode) ||
        !NoCallIn(caller, fromPc + 1, toPc > fromPc ? toPc : caller->count) ||
        (toPc <= fromPc && !NoCallIn(caller, 0, toPc)) || s->mapFunction != fn)
        return false;
    Model m(fn, s);
    m.m_sharesTexts = true;
    return m.Seed(loop->entryDepth) && Follow(m, loop, entered, count, enterPc, fromPc, toPc) && CompileModel(fn, m, s, false);
}

bool BsHostRound::CompileModel(const BrixScriptFunction* fn, Model& m, const BrixScriptVariableStack* s,
                               bool wholeMap)
{
    m_fn = fn;
    m_used = s->used;
    m_end = m.m_used;
    m_peak = m.m_peak > m_used ? m.m_peak : m_used;
    m_mapSize = s->mapSize;
    m_reach = m_end > m_used ? m_end : m_used;
    Parts p;
    p.stepCount = MakeSteps(m, p.steps);
    for (uint32_t i = 0; i < m.m_nodeCount; ++i)
        if (m.m_nodes[i].kind == kInput)
            p.inputs[p.inputCount++] = {i, SlotOffset(m.m_nodes[i].value)};
    for (uint32_t i = 0; i < m.m_textCompareCount; ++i)
        p.textCompares[p.textCompareCount++] = m.m_textCompares[i];
    if (!Guard(m, s, p))
        return false;
    if (wholeMap) {
        GuardWholeMap(s, p);
        GuardDeclaredSlots(m, s, p);
    }
    // The guards on slots a call may write first: with the kinds known, only they are looked at,
    // and of the others only those whose values the stretch reads.
    const uint32_t unread = m.m_nodeCount;
    std::stable_partition(p.slotGuards, p.slotGuards + p.slotGuardCount,
                          [unread](const SlotGuard& g) { return g.byCall || g.input != unread; });
    std::stable_partition(p.slotGuards, p.slotGuards + p.slotGuardCount, [](const SlotGuard& g) { return g.byCall; });
    return Writes(m, s, p) && Keep(m, p);
}

namespace {

// Copies count items into storage at *at (aligned for them) and returns where they went; only
// measures when storage is NULL.
template <class T>
T* Place(uint8_t* storage, size_t* at, const T* items, uint32_t count)
{
    *at = (*at + alignof(T) - 1) / alignof(T) * alignof(T);
    T* placed = storage ? (T*)(storage + *at) : NULL;
    if (placed && count)
        memcpy(placed, items, count * sizeof(T));
    *at += count * sizeof(T);
    return placed;
}

}  // namespace

// Keeps the compiled parts in one storage of their size, the node values with the constants in.
bool BsHostRound::Keep(const Model& m, const Parts& p)
{
    // One more for the values of slots that are guarded but not read.
    uint32_t values[kMaxNodes + 1];
    for (uint32_t i = 0; i < m.m_nodeCount; ++i)
        values[i] = m.m_nodes[i].kind == kConst ? m.m_nodes[i].value : 0;
    values[m.m_nodeCount] = 0;
    uint8_t* storage = NULL;
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0;
        m_values = Place(storage, &at, values, m.m_nodeCount + 1);
        m_steps = Place(storage, &at, p.steps, m_stepCount = p.stepCount);
        m_inputs = Place(storage, &at, p.inputs, m_inputCount = p.inputCount);
        m_slotGuards = Place(storage, &at, p.slotGuards, m_slotGuardCount = p.slotGuardCount);
        for (m_callGuardCount = 0; m_callGuardCount < m_slotGuardCount && p.slotGuards[m_callGuardCount].byCall;)
            m_callGuardCount++;
        for (m_readGuardEnd = m_callGuardCount;
             m_readGuardEnd < m_slotGuardCount && p.slotGuards[m_readGuardEnd].input != m.m_nodeCount;)
            m_readGuardEnd++;
        m_aliasGuards = Place(storage, &at, p.aliasGuards, m_aliasGuardCount = p.aliasGuardCount);
        m_freshGuards = Place(storage, &at, p.freshGuards, m_freshGuardCount = p.freshGuardCount);
        m_mapGuards = Place(storage, &at, p.mapGuards, m_mapGuardCount = p.mapGuardCount);
        m_valueWrites = Place(storage, &at, p.valueWrites, m_valueWriteCount = p.valueWriteCount);
        m_writes = Place(storage, &at, p.writes, m_writeCount = p.writeCount);
        m_mapWrites = Place(storage, &at, p.mapWrites, m_mapWriteCount = p.mapWriteCount);
        m_textFrees = Place(storage, &at, p.textFrees, m_textFreeCount = p.textFreeCount);
        m_textWrites = Place(storage, &at, p.textWrites, m_textWriteCount = p.textWriteCount);
        m_textCompares = Place(storage, &at, p.textCompares, m_textCompareCount = p.textCompareCount);
        bool paired = p.textFreeCount == p.textWriteCount;
        for (uint32_t k = 0; k < p.textWriteCount; ++k)
            paired = paired && p.textWrites[k].freed >= 0;
        bool swapped = p.textWriteCount == 1 && p.textWrites[0].freed >= 0;
        m_texts = !p.textWriteCount && !p.textFreeCount ? kNoTexts
                  : swapped && paired                   ? kSwappedText
                  : swapped                             ? kSwappedTextFreeing
                  : paired                              ? kCarriedTexts
                                                        : kSharedTexts;
        if (pass == 0 && !(storage = (uint8_t*)(m_storage = BS_ALLOC(at ? at : 1))))
            return false;
    }
    return true;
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
bool BsHostRound::Guard(const Model& m, const BrixScriptVariableStack* s, Parts& p)
{
    // A slot guard reads the slot's value into its input node: the input leaves the list.
    auto add = [&p, &m](uint32_t slot, uint8_t kind, uintptr_t value, const BrixScriptSymbol* decl) {
        uint32_t at = SlotOffset(slot);
        if (kind == BRIXSCRIPT_KIND_COMMAND) {
            p.aliasGuards[p.aliasGuardCount++] = {at, m.m_nodeCount, kind, true, value, decl};
            return;
        }
        uint32_t input = m.m_nodeCount;
        for (uint32_t k = 0; k < p.inputCount; ++k)
            if (p.inputs[k].at == at) {
                input = p.inputs[k].node;
                p.inputs[k] = p.inputs[--p.inputCount];
                break;
            }
        bool byCall = !decl || (decl->flags & BRIXSCRIPT_SYM_HIDDEN);
        p.slotGuards[p.slotGuardCount++] = {at, input, kind, byCall, 0, decl};
    };
    for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
        const Touched& t = m.m_touched[i];
        add(t.slot.index, t.startKind, t.slot.target, t.slot.decl);
    }
    // A text found above the base is left as it is or freed (the model does nothing else with it).
    for (uint32_t i = m.m_base; i < m_used; ++i) {
        const BrixScriptValue& v = s->slots[i];
        add(i, v.kind, v.value, v.decl);
    }
    for (uint32_t i = 0; i < m.m_symbolCount; ++i) {
        const MappedSymbol& sym = m.m_symbols[i];
        if (sym.sym->index >= m_mapSize)
            return false;
        if (sym.lookedUp && sym.start < 0)
            p.freshGuards[p.freshGuardCount++] = sym.sym->index;
        else if (sym.lookedUp)
            p.mapGuards[p.mapGuardCount++] = {sym.sym->index, sym.start};
        if (sym.written && (sym.now != sym.start || !sym.lookedUp))
            p.mapWrites[p.mapWriteCount++] = {sym.sym->index, sym.now};
    }
    return true;
}

// Guards the slot of every symbol of the map the guards do not look at yet as it stands.
void BsHostRound::GuardWholeMap(const BrixScriptVariableStack* s, Parts& p)
{
    auto guarded = [&p](uint32_t index) {
        for (uint32_t k = 0; k < p.freshGuardCount; ++k)
            if (p.freshGuards[k] == index)
                return true;
        for (uint32_t k = 0; k < p.mapGuardCount; ++k)
            if (p.mapGuards[k].index == index)
                return true;
        return false;
    };
    // Fewer guards only tell the stretches after less.
    for (uint32_t index = 0; index < s->mapSize; ++index) {
        if (p.freshGuardCount == kMaxSymbols || p.mapGuardCount == kMaxSymbols)
            return;
        if (guarded(index))
            continue;
        const BsSlotOfSymbol& e = s->map[index];
        if (e.stamp != s->mapStamp)
            p.freshGuards[p.freshGuardCount++] = index;
        else
            p.mapGuards[p.mapGuardCount++] = {index, (int32_t)e.slot};
    }
}

// Guards the kind and decl of every slot below the base that a call leaves alone and the guards do
// not look at yet, so that the stretch tells any stretch after it what those slots hold (a stretch
// after it then leaves its own guards on them out). Aliases are always looked at.
void BsHostRound::GuardDeclaredSlots(const Model& m, const BrixScriptVariableStack* s, Parts& p)
{
    auto guarded = [&p](uint32_t at) {
        for (uint32_t k = 0; k < p.slotGuardCount; ++k)
            if (p.slotGuards[k].at == at)
                return true;
        for (uint32_t k = 0; k < p.aliasGuardCount; ++k)
            if (p.aliasGuards[k].at == at)
                return true;
        return false;
    };
    uint32_t below = m.m_base < s->used ? m.m_base : s->used;
    for (uint32_t i = 0; i < below && p.slotGuardCount < Parts::kMaxGuards; ++i) {
        const BrixScriptValue& v = s->slots[i];
        bool byCall = !v.decl || (v.decl->flags & BRIXSCRIPT_SYM_HIDDEN);
        if (byCall || v.kind == BRIXSCRIPT_KIND_COMMAND || guarded(SlotOffset(i)))
            continue;
        p.slotGuards[p.slotGuardCount++] = {SlotOffset(i), m.m_nodeCount, v.kind, false, 0, v.decl};
    }
}

// The slots as the call finds them: the values of the slots below the base that changed, every
// slot above it that the stretch made anew, and the ones it cleared. A slot the guards found with
// the kind and decl (and an alias's target) it is left with takes its value alone, or nothing.
bool BsHostRound::Writes(const Model& m, const BrixScriptVariableStack* s, Parts& p)
{
    for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
        const Touched& t = m.m_touched[i];
        if (t.slot.sharedText)
            p.textWrites[p.textWriteCount++] = TextWriteOf(t.slot);
        if (t.slot.node < 0 || t.slot.node == t.input)
            continue;
        if (t.slot.kind == t.startKind)
            p.valueWrites[p.valueWriteCount++] = {SlotOffset(t.slot.index), (uint32_t)t.slot.node};
        else
            p.writes[p.writeCount++] = {SlotOffset(t.slot.index), t.slot.kind, false, t.slot.node, 0, NULL};
    }
    for (uint32_t i = m.m_base; i < m_end; ++i) {
        const ModelSlot& v = m.m_scratch[i - m.m_base];
        if (v.original && v.node < 0 && !v.sharedText)
            continue;
        uintptr_t value = v.kind == BRIXSCRIPT_KIND_COMMAND ? v.target : 0;
        const BrixScriptValue* was = i < m_used ? &s->slots[i] : NULL;
        if (was && was->kind == v.kind && was->decl == v.decl) {
            if (v.kind == BRIXSCRIPT_KIND_COMMAND && v.node < 0 && was->value == value)
                continue;
            if (v.kind != BRIXSCRIPT_KIND_COMMAND && v.node >= 0) {
                p.valueWrites[p.valueWriteCount++] = {SlotOffset(i), (uint32_t)v.node};
                continue;
            }
        }
        if (v.sharedText)
            p.textWrites[p.textWriteCount++] = TextWriteOf(v);
        else
            p.writes[p.writeCount++] = {SlotOffset(i), v.kind, true, v.node, value, v.decl};
    }
    for (uint32_t i = 0; i < m.m_droppedTextCount; ++i) {
        uint32_t dropped = m.m_droppedTexts[i];
        // A text a slot takes from one whose text is freed moves there, neither shared nor freed
        // (the source slot holds it when the stretch runs); else a slot given the text it held
        // keeps its hold.
        TextWrite* moved = NULL;
        for (uint32_t k = 0; k < p.textWriteCount && !moved; ++k)
            if (p.textWrites[k].from == (int32_t)dropped && p.textWrites[k].slot != dropped && p.textWrites[k].freed < 0)
                moved = &p.textWrites[k];
        if (moved) {
            moved->freed = (int32_t)p.textFreeCount;
            moved->keep = dropped;
        }
        for (uint32_t k = 0; k < p.textWriteCount && !moved; ++k)
            if (p.textWrites[k].slot == dropped && p.textWrites[k].freed < 0)
                p.textWrites[k].freed = (int32_t)p.textFreeCount;
        p.textFrees[p.textFreeCount++] = dropped;
    }
    for (uint32_t i = m_end; i < s->used; ++i)
        p.writes[p.writeCount++] = {SlotOffset(i), BRIXSCRIPT_KIND_UNKNOWN, true, -1, 0, NULL};
    return true;
}

BsHostRound::TextWrite BsHostRound::TextWriteOf(const ModelSlot& v)
{
    return {v.index, v.sharedText == kTextSlot ? (int32_t)v.target : -1, v.sharedText == kTextLiteral ? v.target : 0,
            -1, v.index, v.kind, v.decl};
}

bool BsHostRound::SlotAfter(const BsHostRound* before, uint32_t index, int32_t* slot, bool* exact)
{
    // A map guard found a slot: the entry stands as a write of it leaves one.
    const MapGuard* found = NULL;
    for (const MapGuard *w = before->m_mapWrites, *end = w + before->m_mapWriteCount; !found && w < end; ++w)
        found = w->index == index ? w : NULL;
    for (const MapGuard *g = before->m_mapGuards, *end = g + before->m_mapGuardCount; !found && g < end; ++g)
        found = g->index == index ? g : NULL;
    *exact = found != NULL;
    if (found) {
        *slot = found->slot;
        return true;
    }
    *slot = -1;
    for (const uint32_t *g = before->m_freshGuards, *end = g + before->m_freshGuardCount; g < end; ++g)
        if (*g == index)
            return true;
    return false;
}

bool BsHostRound::SlotLeft(uint32_t at, uint8_t* kind, const BrixScriptSymbol** decl) const
{
    // A text written takes its kind and decl; other writes leave the slot's decl, or set both.
    for (const TextWrite *w = m_textWrites, *end = w + m_textWriteCount; w < end; ++w)
        if (SlotOffset(w->slot) == at) {
            *kind = w->kind;
            *decl = w->decl;
            return true;
        }
    bool written = false;
    for (const SlotWrite *w = m_writes, *end = w + m_writeCount; w < end; ++w)
        if (w->at == at) {
            if (w->whole) {
                *kind = w->kind;
                *decl = w->decl;
                return true;
            }
            *kind = w->kind;
            written = true;
        }
    for (const SlotGuard *g = m_slotGuards, *end = g + m_slotGuardCount; g < end; ++g)
        if (g->at == at) {
            *kind = written ? *kind : g->kind;
            *decl = g->decl;
            return true;
        }
    return false;
}

bool BsHostRound::KindsFollow(const BsHostRound* before) const
{
    uint8_t kind;
    const BrixScriptSymbol* decl;
    for (const SlotGuard *g = m_slotGuards, *end = g + m_slotGuardCount; g < end; ++g)
        if (!g->byCall && (!before->SlotLeft(g->at, &kind, &decl) || kind != g->kind || decl != g->decl))
            return false;
    return true;
}

BsHostRound::Follows BsHostRound::Answer(const BsHostRound* before, const BsHostRound* earlier) const
{
    bool same = StartsAfter(before);
    const BsHostRound* chained = earlier && before->StartsAfter(earlier) ? earlier : NULL;
    // hoped: what holds when every entry left unsaid stands as looked for.
    bool map = same, hoped = same;
    int32_t slot;
    bool exact;
    for (uint32_t i = 0; hoped && i < m_freshGuardCount; ++i) {
        bool said = SlotAfterRuns(before, chained, m_freshGuards[i], &slot, &exact);
        map = map && said && slot < 0;
        hoped = !said || slot < 0;
    }
    for (uint32_t i = 0; hoped && i < m_mapGuardCount; ++i) {
        bool said = SlotAfterRuns(before, chained, m_mapGuards[i].index, &slot, &exact);
        map = map && said && slot == m_mapGuards[i].slot;
        hoped = !said || slot == m_mapGuards[i].slot;
    }
    bool written = map;
    for (uint32_t i = 0; hoped && i < m_mapWriteCount; ++i) {
        bool said = SlotAfterRuns(before, chained, m_mapWrites[i].index, &slot, &exact);
        written = written && said && exact && slot == m_mapWrites[i].slot;
        hoped = !said || (exact && slot == m_mapWrites[i].slot);
    }
    bool kinds = same && before->m_end == m_used && KindsFollow(before);
    return {map, kinds, written, !hoped || (map && written)};
}

BsHostRound::Follows BsHostRound::WorkOutFollows(const BsHostRound* before)
{
    uint32_t k = m_followAnswered++ % kFollowAnswers;
    m_followBefore[k] = before;
    return m_follows[k] = Answer(before, NULL);
}

BsHostRound::Follows BsHostRound::WorkOutTwo(const BsHostRound* before, const BsHostRound* earlier)
{
    uint32_t k = m_twoAnswered++ % kFollowAnswers;
    m_twoBefore[k] = before;
    m_twoEarlier[k] = earlier;
    return m_twoFollows[k] = Answer(before, earlier);
}

// The answers of the texts compared, as the slots hold them (a missing text reads as empty), before
// the guards look at the slots: a slot found without a text leaves an answer the guards never let
// the stretch use.
void BsHostRound::CompareTexts(const BrixScriptVariableStack* s) const
{
    if (s->used != m_used)
        return;
    const BrixScriptValue* slots = s->slots;
    auto text = [slots](const TextRef& r) {
        if (r.slot >= 0 && slots[r.slot].kind != BRIXSCRIPT_KIND_STRING)
            return "";
        const char* t = r.slot >= 0 ? (const char*)slots[r.slot].value : (const char*)r.text;
        return t ? t : "";
    };
    for (const TextCompare *c = m_textCompares, *end = c + m_textCompareCount; c < end; ++c)
        m_values[c->node] = (strcmp(text(c->a), text(c->b)) == 0) == c->equal ? 1 : 0;
}

// The slots' kinds and values first, then the conditions, then aliases and the map (unless known).
__attribute__((always_inline)) inline bool BsHostRound::Holds(const BrixScriptVariableStack* s, bool mapKnown,
                                                              bool kindsKnown)
{
    if (s->used != m_used || s->mapFunction != m_fn || s->mapSize != m_mapSize || s->capacity < m_peak)
        return false;
    // Locals, so that the node values written do not make the parts be read again.
    const BrixScriptValue* slots = s->slots;
    uint32_t* v = m_values;
    const SlotGuard* const guards = m_slotGuards;
    const SlotGuard* const guardsEnd = guards + m_slotGuardCount;
    const SlotGuard* const checkedEnd = kindsKnown ? guards + m_callGuardCount : guardsEnd;
    for (const SlotGuard* g = guards; g < checkedEnd; ++g) {
        const BrixScriptValue& x = SlotAt(slots, g->at);
        v[g->input] = (uint32_t)x.value;
        if (x.kind != g->kind || x.decl != g->decl)
            return false;
    }
    // With the kinds not known every guard was looked at above.
    for (const SlotGuard *g = checkedEnd, *end = guards + m_readGuardEnd; g < end; ++g)
        v[g->input] = (uint32_t)SlotAt(slots, g->at).value;
    const Input* inputs = m_inputs;
    for (const Input *in = inputs, *end = inputs + m_inputCount; in < end; ++in)
        v[in->node] = (uint32_t)SlotAt(slots, in->at).value;
    for (const Step *st = m_steps, *end = m_steps + m_stepCount; st < end; ++st)
        if (!Evaluate(*st, v))
            return false;
    for (const SlotGuard *g = m_aliasGuards, *end = m_aliasGuards + m_aliasGuardCount; g < end; ++g) {
        const BrixScriptValue& x = SlotAt(slots, g->at);
        if (x.kind != g->kind || x.decl != g->decl || x.value != g->target)
            return false;
    }
    if (mapKnown)
        return true;
    const BsSlotOfSymbol* map = s->map;
    const uint32_t stamp = s->mapStamp;
    for (const uint32_t *g = m_freshGuards, *end = m_freshGuards + m_freshGuardCount; g < end; ++g)
        if (map[*g].stamp == stamp)
            return false;
    for (const MapGuard *g = m_mapGuards, *end = m_mapGuards + m_mapGuardCount; g < end; ++g)
        if (map[g->index].stamp != stamp || map[g->index].slot != (uint32_t)g->slot)
            return false;
    return true;
}

__attribute__((always_inline)) inline void BsHostRound::Write(BrixScriptValue* slots, BsSlotOfSymbol* map,
                                                              uint32_t stamp, uint32_t* used,
                                                              bool mapWritten) const
{
    const uint32_t* v = m_values;
    for (const ValueWrite *w = m_valueWrites, *end = m_valueWrites + m_valueWriteCount; w < end; ++w)
        SlotAt(slots, w->at).value = (uintptr_t)v[w->node];
    for (const SlotWrite *w = m_writes, *end = m_writes + m_writeCount; w < end; ++w) {
        BrixScriptValue& x = SlotAt(slots, w->at);
        x.kind = w->kind;
        x.value = w->node >= 0 ? (uintptr_t)v[w->node] : w->value;
        if (w->whole)
            x.decl = w->decl;
    }
    const MapGuard* mapEnd = mapWritten ? m_mapWrites : m_mapWrites + m_mapWriteCount;
    for (const MapGuard* w = m_mapWrites; w < mapEnd; ++w) {
        if (w->slot >= 0) {
            map[w->index].stamp = stamp;
            map[w->index].slot = (uint32_t)w->slot;
        } else {
            map[w->index].stamp = 0;
        }
    }
    *used = m_end;
}

static_assert(kMaxScratch <= 64, "the texts of a stretch fit masks of 64 bits");

// The texts the stretch gives slots, shared before anything is written, and the texts of the slots
// it drops, freed after: the stack then holds them as the long way leaves it. A slot dropped and
// given the buffer it held keeps its hold on it instead. False, nothing changed, when memory runs
// out.
__attribute__((noinline)) bool BsHostRound::ShareTexts(BrixScriptVariableStack* s, bool mapWritten)
{
    const char* shared[kMaxScratch];
    uint64_t kept = 0;
    BrixScriptValue* slots = s->slots;
    auto keeps = [slots](const TextWrite& w, const char* text) {
        return w.freed >= 0 && (const char*)slots[w.keep].value == text;
    };
    for (uint32_t k = 0; k < m_textWriteCount; ++k) {
        const TextWrite& w = m_textWrites[k];
        const char* text = TextOf(w, slots);
        if (keeps(w, text)) {
            shared[k] = text;
            kept |= 1ull << w.freed;
            continue;
        }
        shared[k] = text ? BsShareText(text) : NULL;
        if (text && !shared[k]) {
            for (uint32_t j = 0; j < k; ++j)
                if (!keeps(m_textWrites[j], shared[j]))
                    BsFreeText(shared[j]);
            return false;
        }
    }
    for (uint32_t j = 0; j < m_textFreeCount; ++j)
        if (!(kept >> j & 1))
            BsFreeText((const char*)slots[m_textFrees[j]].value);
    Write(slots, s->map, s->mapStamp, &s->used, mapWritten);
    for (uint32_t k = 0; k < m_textWriteCount; ++k)
        WriteText(slots, m_textWrites[k], shared[k]);
    return true;
}

// When every slot given a text is one the stretch drops and it holds that very buffer (the same
// text variable or literal handed to a call each round), the hold carries over: nothing is shared
// or freed, and the slots keep their buffers. False, nothing changed, otherwise; a stretch found so
// is not looked at so again (its texts change from round to round).
__attribute__((always_inline)) inline bool BsHostRound::CarryTexts(BrixScriptVariableStack* s, bool mapWritten)
{
    BrixScriptValue* slots = s->slots;
    for (const TextWrite *w = m_textWrites, *end = w + m_textWriteCount; w < end; ++w) {
        if ((const char*)slots[w->slot].value != TextOf(*w, slots)) {
            m_texts = kSharedTexts;
            return false;
        }
    }
    Write(slots, s->map, s->mapStamp, &s->used, mapWritten);
    for (const TextWrite *w = m_textWrites, *end = w + m_textWriteCount; w < end; ++w) {
        slots[w->slot].kind = w->kind;
        slots[w->slot].decl = w->decl;
    }
    return true;
}

// The one slot given a text takes text in place of the one the stretch frees for it (the slot's
// own, or the slot's it moves from), which is another buffer: text is shared and the old one freed.
__attribute__((noinline)) bool BsHostRound::SwapText(BrixScriptVariableStack* s, bool mapWritten, const char* text)
{
    BrixScriptValue* slots = s->slots;
    const TextWrite& w = *m_textWrites;
    if (!BsSwapText((const char*)slots[w.keep].value, &text))
        return false;
    Write(slots, s->map, s->mapStamp, &s->used, mapWritten);
    WriteText(slots, w, text);
    return true;
}

// SwapText when the stretch drops other texts too (a text a call returned, say): those are freed
// after it, and the slot's own buffer, given again, keeps its hold.
__attribute__((noinline)) bool BsHostRound::SwapTextFreeing(BrixScriptVariableStack* s, bool mapWritten)
{
    BrixScriptValue* slots = s->slots;
    const TextWrite& w = *m_textWrites;
    const char* text = TextOf(w, slots);
    const char* held = (const char*)slots[w.keep].value;
    if (text != held && !BsSwapText(held, &text))
        return false;
    for (uint32_t j = 0; j < m_textFreeCount; ++j)
        if (j != (uint32_t)w.freed)
            BsFreeText((const char*)slots[m_textFrees[j]].value);
    Write(slots, s->map, s->mapStamp, &s->used, mapWritten);
    WriteText(slots, w, text);
    return true;
}

__attribute__((always_inline)) inline bool BsHostRound::WriteAll(BrixScriptVariableStack* s, bool mapWritten)
{
    if (m_texts == kNoTexts) {
        Write(s->slots, s->map, s->mapStamp, &s->used, mapWritten);
        return true;
    }
    if (m_texts == kSwappedText) {
        // The same buffer keeps its hold.
        BrixScriptValue* slots = s->slots;
        const TextWrite& w = *m_textWrites;
        const char* text = TextOf(w, slots);
        if (text != (const char*)slots[w.keep].value)
            return SwapText(s, mapWritten, text);
        Write(slots, s->map, s->mapStamp, &s->used, mapWritten);
        WriteText(slots, w, text);
        return true;
    }
    if (m_texts == kSwappedTextFreeing)
        return SwapTextFreeing(s, mapWritten);
    return (m_texts == kCarriedTexts && CarryTexts(s, mapWritten)) || ShareTexts(s, mapWritten);
}

// A stretch that compares texts runs apart, so that the others make no call before they write.
bool BsHostRound::Run(BrixScriptVariableStack* s, bool mapKnown, bool mapWritten, bool kindsKnown)
{
    if (m_textCompareCount)
        return RunComparingTexts(s, mapKnown, mapWritten, kindsKnown);
    return Holds(s, mapKnown, kindsKnown) && WriteAll(s, mapWritten);
}

__attribute__((noinline)) bool BsHostRound::RunComparingTexts(BrixScriptVariableStack* s, bool mapKnown,
                                                              bool mapWritten, bool kindsKnown)
{
    CompareTexts(s);
    return Holds(s, mapKnown, kindsKnown) && WriteAll(s, mapWritten);
}

bool BsHostRound::Check(const BrixScriptVariableStack* s, bool mapKnown, bool kindsKnown)
{
    if (m_textCompareCount)
        return CheckComparingTexts(s, mapKnown, kindsKnown);
    return Holds(s, mapKnown, kindsKnown);
}

__attribute__((noinline)) bool BsHostRound::CheckComparingTexts(const BrixScriptVariableStack* s, bool mapKnown,
                                                                bool kindsKnown)
{
    CompareTexts(s);
    return Holds(s, mapKnown, kindsKnown);
}

bool BsHostRound::WriteHeld(BrixScriptVariableStack* s, bool mapWritten) { return WriteAll(s, mapWritten); }

bool BsHostRound::Expect(const BrixScriptVariableStack* s, BrixScriptValue* slots, BsSlotOfSymbol* map, uint32_t* used)
{
    if (m_textCompareCount)
        CompareTexts(s);
    if (!Holds(s, false, false))
        return false;
    Write(slots, map, s->mapStamp, used, false);
    // Shared, a text stays the buffer it is.
    for (uint32_t k = 0; k < m_textWriteCount; ++k)
        WriteText(slots, m_textWrites[k], TextOf(m_textWrites[k], s->slots));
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
