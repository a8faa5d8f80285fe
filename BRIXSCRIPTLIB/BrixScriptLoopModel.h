// The model of a loop's rounds over the stack that fused and host loops run as programs over
// 32-bit values: one round (or a stretch of one) is followed over a model of the stack as it
// stands, taking only the cases the dispatch loop takes itself, into nodes whose values the
// runners work out from the slots' values when they start.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptLoopParts.h"

namespace BsLoopModel {

// One iteration followed over a model of the stack, turned into a program.
class Model {
public:
    Model(BrixScriptFunction* fn, BrixScriptVariableStack* s) : m_fn(fn), m_s(s), m_base(s->used), m_used(s->used) {}

    // A stretch that starts with the slots from base up in use, as they stand (false when there
    // are too many).
    bool Seed(uint32_t base)
    {
        if (base > m_used || m_used - base > kMaxScratch)
            return false;
        m_base = base;
        for (uint32_t i = base; i < m_used; ++i) {
            const BrixScriptValue& v = m_s->slots[i];
            ModelSlot& slot = m_scratch[i - base];
            slot = {i, v.decl, v.kind, v.value, -1, true};
            if ((v.kind == BRIXSCRIPT_KIND_ULONG || v.kind == BRIXSCRIPT_KIND_FLOAT) &&
                (slot.node = Add(kInput, 0, 0, 0, i)) < 0)
                return false;
        }
        return true;
    }

    bool Block(const BrixScriptBlock* b, bool loop) { return Range(b, 0, b->count, loop); }

    // Where a continue met in block b at pc leads, as the run loop takes it: an entered block ends
    // there, the loop block ends its round when it is a while and goes on at its last instruction
    // (its step, next set before it) when it is a for. 0: b ends (endPc set), 1: the walk goes on
    // in b, -1: it cannot be followed.
    int Continue(Walk& walk, const BrixScriptBlock* b, bool loop, uint32_t pc, uint32_t* endPc, uint32_t* next)
    {
        if (!loop || b->kind != BRIXSCRIPT_BLOCK_FOR) {
            walk.continued = !loop;
            *endPc = pc;
            return 0;
        }
        walk.continued = false;
        if (b->count < 2 || pc > b->count - 1 || b->instructions[b->count - 1].opcode == OP_CONTINUE)
            return -1;
        *next = b->count - 2;
        return 1;
    }

    // A break or a return met in a block at pc (after the block it entered, for one met there):
    // the block ends there, and the walk with it; the loop block's frame ends or stands at pc.
    static bool Leave(Walk& walk, bool loop, uint32_t pc, uint32_t* endPc)
    {
        if (loop)
            (walk.returned ? walk.returnPc : walk.breakPc) = pc;
        *endPc = pc;
        return true;
    }

    // Follows block b (the loop block when loop) the way walk tells: blocks it enters are followed
    // in turn, a condition of an entered block that is zero leaves it, and a continue leaves every
    // entered block; endPc is where b ends.
    bool WalkBlock(Walk& walk, const BrixScriptBlock* b, bool loop, uint32_t* endPc)
    {
        bool skipping = false;
        for (uint32_t i = 0; i < b->count; ++i) {
            const BrixScriptInstruction& ins = b->instructions[i];
            if (ins.opcode == OP_ENTER_BLOCK) {
                if (ins.b < 0 || (uint32_t)ins.b >= m_fn->blockCount)
                    return false;
                BrixScriptBlock* target = m_fn->blocks[ins.b];
                // An if or else-if block that ran to its end passes over the else-if and else after it.
                if (skipping && (target->kind == BRIXSCRIPT_BLOCK_ELSE_IF || target->kind == BRIXSCRIPT_BLOCK_ELSE))
                    continue;
                if (!EnterInWalk(walk, target, &skipping))
                    return false;
                if (walk.broke || walk.returned)
                    return Leave(walk, loop, i + 1, endPc);
                if (walk.continued) {
                    int c = Continue(walk, b, loop, i + 1, endPc, &i);
                    if (c <= 0)
                        return c == 0;
                    skipping = false;
                }
                continue;
            }
            skipping = false;
            walk.count++;
            if (ins.opcode == OP_CONTINUE) {
                int c = Continue(walk, b, loop, i, endPc, &i);
                if (c <= 0)
                    return c == 0;
                continue;
            }
            if (ins.opcode == OP_BREAK) {
                walk.broke = true;
                return Leave(walk, loop, i, endPc);
            }
            if (ins.opcode == OP_RETURN && m_returns && !m_regionDepth) {
                walk.returned = true;
                return Leave(walk, loop, i, endPc);
            }
            // Any other return leaves the way the paths follow.
            if (ins.opcode != OP_LEAVE_IF_ZERO && !BsIsLoopData(ins.opcode))
                return false;
            if (ins.opcode == OP_LEAVE_IF_ZERO && !loop) {
                ModelSlot* v = Quick(ins.a);
                if (!v || (v->kind != BRIXSCRIPT_KIND_ULONG && v->kind != BRIXSCRIPT_KIND_FLOAT))
                    return false;
                if (walk.taken == walk.decisionCount) {
                    walk.fork = walk.taken < kMaxDecisions;
                    return false;
                }
                bool zero = walk.decisions[walk.taken++] == 0;
                if (Add(zero ? kPathZero : kPathNonZero, 0, ValueOf(v), 0, 0) < 0)
                    return false;
                if (zero) {
                    *endPc = i;
                    return true;
                }
                continue;
            }
            if (!Step(ins, loop))
                return false;
            if (loop && ins.opcode == OP_LEAVE_IF_ZERO && walk.exitNode < 0 && !walk.eventCount && !m_wroteBelow) {
                walk.exitNode = (int32_t)m_nodeCount - 1;
                walk.exitPc = i;
                walk.exitCount = walk.count;
            }
        }
        *endPc = b->count;
        return true;
    }

    // A condition of an entered block taken the way zero says: a path guard on its value; false
    // when it cannot be followed.
    bool PathGuard(const BrixScriptInstruction& ins, bool zero)
    {
        ModelSlot* v = Quick(ins.a);
        if (!v || (v->kind != BRIXSCRIPT_KIND_ULONG && v->kind != BRIXSCRIPT_KIND_FLOAT))
            return false;
        return Add(zero ? kPathZero : kPathNonZero, 0, ValueOf(v), 0, 0) >= 0;
    }

    // Instructions [from, to) of b (a loop block when loop: it enters blocks and tests conditions).
    bool Range(const BrixScriptBlock* b, uint32_t from, uint32_t to, bool loop)
    {
        for (uint32_t i = from; i < to; ++i) {
            const BrixScriptInstruction& ins = b->instructions[i];
            if (ins.opcode == OP_ENTER_BLOCK) {
                const BrixScriptBlock* target = m_fn->blocks[ins.b];
                if (!loop || !Block(target, false) || !DropTo(target->entryDepth))
                    return false;
                continue;
            }
            if (!Step(ins, loop))
                return false;
        }
        return true;
    }

    // A block entered in a walk: its frame's start and end, and whether an if or else-if ran to its end.
    bool EnterInWalk(Walk& walk, BrixScriptBlock* target, bool* skipping)
    {
        if (target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE) {
            *skipping = false;
            return m_nested && m_regionDepth < kMaxRegionDepth && walk.eventCount + 2 <= kMaxWalkEvents &&
                   EnterLoop(walk, target);
        }
        if (walk.depth == kMaxWalkDepth || walk.eventCount + 2 > kMaxWalkEvents)
            return false;
        walk.count++;
        walk.events[walk.eventCount++] = {target, 0, false};
        walk.depth++;
        uint32_t end = 0;
        // Blocks entered inside it may have taken the room kept for its end.
        if (!WalkBlock(walk, target, false, &end) || !DropTo(target->entryDepth) ||
            walk.eventCount == kMaxWalkEvents)
            return false;
        walk.depth--;
        walk.events[walk.eventCount++] = {target, end, true};
        *skipping = end == target->count &&
                    (target->kind == BRIXSCRIPT_BLOCK_IF || target->kind == BRIXSCRIPT_BLOCK_ELSE_IF);
        return true;
    }

    bool DropTo(uint32_t depth)
    {
        while (m_used > depth)
            if (!Clear(--m_used))
                return false;
        return true;
    }

    // The stack must end the iteration as it started it, but for the values of its slots (and,
    // in an iteration that returned, the kind of the return variable, which only it writes).
    bool Finish(bool returned = false)
    {
        if (m_used != m_base)
            return false;
        for (uint32_t i = 0; i < m_symbolCount; ++i)
            if (m_symbols[i].now != m_symbols[i].start)
                return false;
        for (uint32_t i = 0; i < m_touchedCount; ++i) {
            Touched& t = m_touched[i];
            if (IsReturnSlot(t.slot.index)) {
                // The return writes it once the iteration is over.
                if (!returned)
                    return false;
                m_returnKind = t.slot.kind;
                m_returnNode = t.slot.node;
                continue;
            }
            if (t.slot.kind != t.startKind)
                return false;
            if (t.slot.node < 0)
                continue;
            if (t.input < 0 && (t.input = Add(kInput, 0, 0, 0, t.slot.index)) < 0)
                return false;
            m_commits[m_commitCount++] = {t.slot.index, (uint16_t)t.input, (uint16_t)t.slot.node};
        }
        return true;
    }

    Node m_nodes[kMaxNodes];
    uint8_t m_nodePrograms[kMaxNodes];  // the program each node belongs to (0: the iteration's own)
    uint32_t m_nodeCount = 0;
    Commit m_commits[kMaxTouched];
    uint32_t m_commitCount = 0;
    RegionModel m_regions[kMaxRegions];
    uint32_t m_regionCount = 0;
    RoundModel m_rounds[kMaxRounds];
    uint32_t m_roundCount = 0;

private:
    int32_t Add(uint8_t kind, uint8_t op, int32_t x, int32_t y, uint32_t value)
    {
        if (m_nodeCount == kMaxNodes || x < 0 || y < 0)
            return -1;
        m_nodes[m_nodeCount] = {kind, op, (uint16_t)x, (uint16_t)y, value};
        m_nodePrograms[m_nodeCount] = m_program;
        return (int32_t)m_nodeCount++;
    }

    // Inner loops (BrixScriptNestedModel.cpp).
    struct State;
    bool EnterLoop(Walk& walk, BrixScriptBlock* loop);
    int WalkRegion(BrixScriptBlock* loop, uint32_t index);
    bool MakePhis(RegionModel& g);
    void Save(State& st) const;
    void Restore(const State& st);
    bool SameAsSaved(const State& st, uint32_t depth) const;
    bool AddRound(RegionModel& g, const Walk& w, uint8_t program);
    ModelSlot* SlotAt(uint32_t index);

    ModelSlot* Slot(uint32_t index)
    {
        if (index >= m_used)
            return NULL;
        if (index >= m_base)
            return &m_scratch[index - m_base];
        for (uint32_t i = 0; i < m_touchedCount; ++i)
            if (m_touched[i].slot.index == index)
                return &m_touched[i].slot;
        if (m_touchedCount == kMaxTouched)
            return NULL;
        const BrixScriptValue& v = m_s->slots[index];
        Touched& t = m_touched[m_touchedCount++];
        t.slot = {index, v.decl, v.kind, v.value, -1, false};
        t.startKind = v.kind;
        t.startTarget = v.value;
        t.input = -1;
        return &t.slot;
    }

    // The node of a slot's value (only read when it holds an integer or a float).
    int32_t ValueOf(ModelSlot* v)
    {
        if (v->node >= 0 || (!IsGlobalSlot(v->index) && v->index >= m_base))
            return v->node;
        for (uint32_t i = 0; i < m_touchedCount; ++i) {
            Touched& t = m_touched[i];
            if (&t.slot == v) {
                if (t.input < 0)
                    t.input = Add(kInput, 0, 0, 0, v->index);
                return t.input;
            }
        }
        return -1;
    }

    // The dispatch loop's quick slot: data, or an alias of data (or of the return slot, when a
    // return is followed).
    ModelSlot* Quick(int32_t index)
    {
        ModelSlot* v = index >= 0 ? Slot((uint32_t)index) : NULL;
        if (!v || v->kind <= BRIXSCRIPT_KIND_STRING)
            return v;
        if (v->kind == BRIXSCRIPT_KIND_POINTER && v->index >= m_base && m_fusedLoop)
            return Global(v->target);
        if (v->kind == BRIXSCRIPT_KIND_EXTERN)
            return ReturnVariable();
        if (v->kind != BRIXSCRIPT_KIND_COMMAND || v->target >= m_used || v->target == (uint32_t)index)
            return NULL;
        ModelSlot* t = Slot((uint32_t)v->target);
        if (t && t->kind == BRIXSCRIPT_KIND_POINTER && t->index >= m_base && m_fusedLoop)
            return Global(t->target);
        if (t && t->kind == BRIXSCRIPT_KIND_EXTERN)
            return ReturnVariable();
        return t && t->kind <= BRIXSCRIPT_KIND_STRING ? t : NULL;
    }

    // The return variable the frame's return slot stands for, as its handlers find it, when a
    // return is followed and it holds a number.
    ModelSlot* ReturnVariable()
    {
        if (!m_returns || !m_frame)
            return NULL;
        for (uint32_t i = 0; i < m_touchedCount; ++i)
            if (IsReturnSlot(m_touched[i].slot.index))
                return &m_touched[i].slot;
        BrixScriptValue* r = BsFindReturnVariable(m_frame, NULL);
        if (!r || (r->kind != BRIXSCRIPT_KIND_ULONG && r->kind != BRIXSCRIPT_KIND_FLOAT) ||
            (r >= m_s->slots && r < m_s->slots + m_s->used) || m_touchedCount == kMaxTouched)
            return NULL;
        Touched& t = m_touched[m_touchedCount++];
        t.slot = {kReturnSlot, r->decl, r->kind, r->value, -1, false};
        t.startKind = r->kind;
        t.startTarget = r->value;
        t.input = -1;
        m_returnStartKind = r->kind;
        return &t.slot;
    }

    // A global reference pushed in slot v, resolved as its handler resolves it (for as long as the
    // top level keeps its symbols): a module global of the function's own module.
    bool PushGlobalReference(BrixScriptSymbol* sym, ModelSlot* v)
    {
        BrixScriptModule* fm = m_fn->module;
        if (!m_fusedLoop || (sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)) != BRIXSCRIPT_SYM_GLOBAL_REF ||
            !fm || m_s == &fm->globals)
            return false;
        if (BsTopLevelIndexOf(fm, sym) < 0)
            return false;
        m_topCount = sym->topCount;
        v->kind = BRIXSCRIPT_KIND_POINTER;
        v->target = (uint32_t)sym->topIndex;
        return true;
    }

    // The module global that top-level symbol topIndex stands for, when it holds a number or a
    // text (which is only read).
    ModelSlot* Global(uintptr_t topIndex)
    {
        BrixScriptModule* fm = m_fn->module;
        if (!fm || topIndex >= fm->root.symbolCount)
            return NULL;
        BrixScriptSymbol* top = fm->root.symbols[topIndex];
        BrixScriptValue* g = BsFindGlobalOf(fm, top);
        if (!g || g->decl != top ||
            (g->kind != BRIXSCRIPT_KIND_ULONG && g->kind != BRIXSCRIPT_KIND_FLOAT && g->kind != BRIXSCRIPT_KIND_STRING))
            return NULL;
        uint32_t index = (uint32_t)(g - fm->globals.slots) | kGlobalSlot;
        for (uint32_t i = 0; i < m_touchedCount; ++i)
            if (m_touched[i].slot.index == index)
                return &m_touched[i].slot;
        if (m_touchedCount == kMaxTouched)
            return NULL;
        Touched& t = m_touched[m_touchedCount++];
        t.slot = {index, top, g->kind, g->value, -1, false};
        t.startKind = g->kind;
        t.startTarget = g->value;
        t.input = -1;
        return &t.slot;
    }

    // An assignment of a text to a scratch slot (in an inner loop's round, one of the round's own),
    // which the model only notes, or the comparison of such a text with a text (equal or not): its
    // answer does not change while the loop runs, as the model writes texts nowhere else.
    bool Texts(const BrixScriptInstruction& ins, ModelSlot* dst, uintptr_t text)
    {
        if (IsGlobalSlot(dst->index) || IsReturnSlot(dst->index) || dst->index < (m_regionDepth ? m_writeBase : m_base))
            return false;
        if (ins.opcode == OP_ASSIGN) {
            if (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && !(dst->kind == BRIXSCRIPT_KIND_STRING && dst->text))
                return false;
            dst->kind = BRIXSCRIPT_KIND_STRING;
            dst->target = text;
            dst->text = true;
            dst->node = -1;
            return true;
        }
        if ((ins.opcode != OP_EQ && ins.opcode != OP_NE) || dst->kind != BRIXSCRIPT_KIND_STRING || !dst->text)
            return false;
        const char* d = (const char*)dst->target;
        const char* e = (const char*)text;
        bool equal = strcmp(d ? d : "", e ? e : "") == 0;
        dst->kind = BRIXSCRIPT_KIND_ULONG;
        dst->text = false;
        dst->node = Add(kConst, 0, 0, 0, (ins.opcode == OP_EQ) == equal ? 1 : 0);
        return dst->node >= 0;
    }

    // The text a host round finds in slot v (a literal's when literal) when it starts, as the slot
    // holds it now: a text the round shares, or the one a slot below the base or a scratch slot
    // found holding it has had from the start; false when it is not known so.
    bool StartText(const ModelSlot* v, bool literal, TextRef* ref) const
    {
        if (literal || v->sharedText == kTextLiteral) {
            *ref = {-1, literal ? v->decl->constValue : v->target};
            return true;
        }
        if (v->sharedText == kTextSlot) {
            *ref = {(int32_t)v->target, 0};
            return true;
        }
        if (v->kind != BRIXSCRIPT_KIND_STRING || v->text || IsGlobalSlot(v->index) || IsReturnSlot(v->index) ||
            (v->index >= m_base && !v->original))
            return false;
        *ref = {(int32_t)v->index, 0};
        return true;
    }

    // A host round's assignment of a text it knows to a scratch slot without a value (a call's
    // argument, a local) or to a slot below the base: the round shares the text when it runs,
    // unless the slot is dropped first. Or the comparison of such a slot's text with a text it knows.
    bool SharedText(const BrixScriptInstruction& ins, ModelSlot* dst, const ModelSlot* src, bool literal)
    {
        if (ins.opcode == OP_EQ || ins.opcode == OP_NE)
            return CompareTexts(ins, dst, src, literal);
        TextRef from;
        if (ins.opcode != OP_ASSIGN || IsGlobalSlot(dst->index) || IsReturnSlot(dst->index) ||
            !StartText(src, literal, &from) ||
            (dst->index < m_base ? !TakesTextBelow(dst) : dst->kind != BRIXSCRIPT_KIND_UNKNOWN))
            return false;
        dst->kind = BRIXSCRIPT_KIND_STRING;
        dst->sharedText = from.slot < 0 ? kTextLiteral : kTextSlot;
        dst->target = from.slot < 0 ? from.text : (uintptr_t)from.slot;
        dst->node = -1;
        return true;
    }

    // Whether a slot below the base may be given a text: one without a value, or one holding a text,
    // which is freed when the round runs (from the start: a text the round gave it is never shared).
    bool TakesTextBelow(ModelSlot* dst)
    {
        if (dst->sharedText || dst->kind == BRIXSCRIPT_KIND_UNKNOWN)
            return true;
        if (dst->kind != BRIXSCRIPT_KIND_STRING || dst->text || m_droppedTextCount == kMaxScratch)
            return false;
        m_droppedTexts[m_droppedTextCount++] = dst->index;
        return true;
    }

    // The comparison of a text the round shares into dst (which it then never shares) with a text
    // it knows: a node the round works out from the texts when it starts.
    bool CompareTexts(const BrixScriptInstruction& ins, ModelSlot* dst, const ModelSlot* src, bool literal)
    {
        TextRef a, b;
        if (!dst->sharedText || m_textCompareCount == kMaxTextCompares || !StartText(dst, false, &a) ||
            !StartText(src, literal, &b))
            return false;
        int32_t node = Add(kTextCompare, (uint8_t)ins.opcode, 0, 0, m_textCompareCount);
        if (node < 0)
            return false;
        m_textCompares[m_textCompareCount++] = {(uint32_t)node, ins.opcode == OP_EQ, a, b};
        dst->kind = BRIXSCRIPT_KIND_ULONG;
        dst->sharedText = 0;
        dst->node = node;
        return true;
    }

    // The kind and value node a source slot is read as (a literal reads as its constant).
    bool Source(ModelSlot* src, uint8_t* kind, int32_t* node)
    {
        if (src->decl && src->decl->constKind) {
            *kind = src->decl->constKind;
            if (*kind != BRIXSCRIPT_KIND_ULONG && *kind != BRIXSCRIPT_KIND_FLOAT)
                return false;
            *node = Add(kConst, 0, 0, 0, (uint32_t)src->decl->constValue);
        } else {
            *kind = src->kind;
            if (*kind != BRIXSCRIPT_KIND_ULONG && *kind != BRIXSCRIPT_KIND_FLOAT)
                return false;
            *node = ValueOf(src);
        }
        return *node >= 0;
    }

    MappedSymbol* Mapped(const BrixScriptSymbol* sym)
    {
        for (uint32_t i = 0; i < m_symbolCount; ++i)
            if (m_symbols[i].sym == sym)
                return &m_symbols[i];
        if (m_symbolCount == kMaxSymbols)
            return NULL;
        int32_t slot = -1;
        if (sym->index < m_s->mapSize && m_s->map[sym->index].stamp == m_s->mapStamp)
            slot = (int32_t)m_s->map[sym->index].slot;
        m_symbols[m_symbolCount] = {sym, slot, slot, false, false};
        return &m_symbols[m_symbolCount++];
    }

    void NoteWrite(const ModelSlot* v)
    {
        m_wroteBelow = m_wroteBelow || IsGlobalSlot(v->index) || IsReturnSlot(v->index) ||
                       v->index < (m_regionDepth ? m_writeBase : m_base);
    }

    // A scratch slot cleared (its symbol leaves the map). A host round frees the text of a slot
    // it found holding one when it runs.
    bool Clear(uint32_t index)
    {
        if (index < m_base)
            return false;
        ModelSlot& v = m_scratch[index - m_base];
        // A text the round would share into it is never shared.
        if (v.kind == BRIXSCRIPT_KIND_STRING && !v.text && !v.sharedText) {
            if (!m_sharesTexts || !v.original || m_droppedTextCount == kMaxScratch)
                return false;
            m_droppedTexts[m_droppedTextCount++] = index;
        }
        if (v.decl && v.decl->owner == m_fn) {
            MappedSymbol* m = Mapped(v.decl);
            if (!m)
                return false;
            m->now = -1;
            m->written = true;
        }
        v = {index, NULL, BRIXSCRIPT_KIND_UNKNOWN, 0, -1, false};
        return true;
    }

    bool Step(const BrixScriptInstruction& ins, bool loop)
    {
        switch (ins.opcode) {
        case OP_PUSH_VAR: {
            if ((uint32_t)ins.a >= m_fn->symbolCount)
                return false;
            BrixScriptSymbol* sym = m_fn->symbols[ins.a];
            MappedSymbol* m = sym->owner == m_fn ? Mapped(sym) : NULL;
            if (!m)
                return false;
            m->lookedUp = m->lookedUp || !m->written;
            if (m->now >= 0)
                return true;
            if (m_used - m_base == kMaxScratch)
                return false;
            m_scratch[m_used - m_base] = {m_used, sym, BRIXSCRIPT_KIND_UNKNOWN, 0, -1, false};
            if ((sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)) &&
                !PushGlobalReference(sym, &m_scratch[m_used - m_base]))
                return false;
            m->now = (int32_t)m_used++;
            m->written = true;
            m_peak = m_used > m_peak ? m_used : m_peak;
            return true;
        }
        case OP_POP:
            if (ins.a < 0 || (uint32_t)ins.a > m_used)
                return false;
            return DropTo(m_used - (uint32_t)ins.a);
        case OP_LOAD_LONG: {
            ModelSlot* v = Slot((uint32_t)ins.a);
            if (!v || v->kind == BRIXSCRIPT_KIND_STRING)
                return false;
            NoteWrite(v);
            v->kind = BRIXSCRIPT_KIND_ULONG;
            v->node = Add(kConst, 0, 0, 0, (uint32_t)ins.b);
            return v->node >= 0;
        }
        case OP_ALIAS: {
            if (ins.a < 0 || ins.b < 0 || (uint32_t)ins.a >= m_used || (uint32_t)ins.b >= m_used || ins.a == ins.b ||
                !Clear((uint32_t)ins.a))
                return false;
            ModelSlot& v = m_scratch[(uint32_t)ins.a - m_base];
            v.kind = BRIXSCRIPT_KIND_COMMAND;
            v.target = (uint32_t)ins.b;
            return true;
        }
        case OP_LEAVE_IF_ZERO: {
            ModelSlot* v = loop ? Quick(ins.a) : NULL;
            if (!v || (v->kind != BRIXSCRIPT_KIND_ULONG && v->kind != BRIXSCRIPT_KIND_FLOAT))
                return false;
            return Add(kGuard, 0, ValueOf(v), 0, 0) >= 0;
        }
        default:
            break;
        }
        // Assignment and operators: both operands quick, the source an integer or a float.
        if (ins.a < 0 || ins.b < 0)
            return false;
        ModelSlot* src = Quick(ins.b);
        ModelSlot* dst = src ? Quick(ins.a) : NULL;
        if (!dst)
            return false;
        NoteWrite(dst);
        bool literal = src->decl && src->decl->constKind;
        if (ins.opcode == OP_ASSIGN && dst == src && !literal)
            return true;
        if (m_fusedLoop && (literal ? src->decl->constKind : src->kind) == BRIXSCRIPT_KIND_STRING) {
            m_readsTexts = m_readsTexts || !literal;
            return Texts(ins, dst, literal ? src->decl->constValue : src->target);
        }
        if (m_sharesTexts && (literal ? src->decl->constKind : src->kind) == BRIXSCRIPT_KIND_STRING)
            return SharedText(ins, dst, src, literal);
        uint8_t sk;
        int32_t sv;
        if (!Source(src, &sk, &sv))
            return false;
        if (ins.opcode == OP_ASSIGN) {
            if (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && dst->kind != BRIXSCRIPT_KIND_ULONG)
                return false;
            dst->kind = sk;
            dst->node = sv;
            return true;
        }
        int32_t dv = dst->kind == sk ? ValueOf(dst) : -1;
        if (dv < 0)
            return false;
        if (sk == BRIXSCRIPT_KIND_ULONG) {
            if (ins.opcode == OP_DIV && Add(kGuard, 0, sv, 0, 0) < 0)
                return false;
            dst->node = Add(kInteger, (uint8_t)ins.opcode, dv, sv, 0);
        } else {
            if (ins.opcode > OP_GE)
                return false;
            dst->node = Add(kFloat, (uint8_t)ins.opcode, dv, sv, 0);
            if (ins.opcode >= OP_EQ)
                dst->kind = BRIXSCRIPT_KIND_ULONG;
        }
        return dst->node >= 0;
    }

public:
    // Where the model stands (read by the runners).
    BrixScriptFunction* m_fn;
    BrixScriptVariableStack* m_s;
    uint32_t m_base;
    uint32_t m_used;
    uint32_t m_peak = 0;  // the most slots in use at once
    ModelSlot m_scratch[kMaxScratch];
    Touched m_touched[kMaxTouched];
    uint32_t m_touchedCount = 0;
    MappedSymbol m_symbols[kMaxSymbols];
    uint32_t m_symbolCount = 0;
    // The fused loop's model, which also takes module globals and texts compared; the top level's
    // symbol count plus one when it resolved global references, and whether it read a slot's text.
    bool m_fusedLoop = false;
    uint32_t m_topCount = 0;
    bool m_readsTexts = false;
    // A host round's model, which also shares texts into slots, frees the texts of slots it found
    // holding one (their indexes) and compares texts.
    bool m_sharesTexts = false;
    uint32_t m_droppedTexts[kMaxScratch];
    uint32_t m_droppedTextCount = 0;
    TextCompare m_textCompares[kMaxTextCompares];
    uint32_t m_textCompareCount = 0;
    bool m_wroteBelow = false;  // the iteration so far wrote a slot below the base or a global
    // A fused loop's walk may follow a return (in frame's function): the return variable's kind
    // as the walk found it and as the return leaves it, and the node of the value it is given
    // (-1: none).
    bool m_returns = false;
    BrixScriptFrame* m_frame = NULL;
    uint8_t m_returnStartKind = 0;
    uint8_t m_returnKind = 0;
    int32_t m_returnNode = -1;
    // A loop that holds loops: inner loops are followed as regions, whose rounds' nodes go to
    // programs of their own; while a round is followed, writes below writeBase (the inner loop's
    // entry depth) count as written below.
    bool m_nested = false;
    uint8_t m_program = 0;
    uint32_t m_programCount = 1;
    uint32_t m_regionDepth = 0;
    uint32_t m_writeBase = 0;
};

// The model's operator and guard nodes as steps, in order; returns how many.
inline uint32_t MakeSteps(const Model& m, Step* steps)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
        const Node& n = m.m_nodes[i];
        if (n.kind == kGuard)
            steps[count++] = {kGuardCode, (uint16_t)i, n.x, 0};
        else if (n.kind == kPathZero || n.kind == kPathNonZero)
            steps[count++] = {n.kind == kPathZero ? kPathZeroCode : kPathNonZeroCode, (uint16_t)i, n.x, 0};
        else if (n.kind == kInteger || n.kind == kFloat)
            steps[count++] = {(uint8_t)(n.op - OP_MUL + (n.kind == kFloat ? kFloatCodes : 0)), (uint16_t)i, n.x, n.y};
    }
    return count;
}

}  // namespace BsLoopModel
