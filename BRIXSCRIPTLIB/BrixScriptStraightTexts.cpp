// Straight runs: the texts of a stretch. A text whose place the run knows is compared in a
// register, or copied into a slot (joined with texts and numbers) when the run writes: the copies
// are made before any write, so that a run refused for memory leaves the stack alone.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptStraightCompiler.h"

using namespace BsQuick;
using namespace BsStraight;

namespace BsStraightCompile {

// Whether the run knows where src's text is: a text literal, a text slot of the stack as the run
// starts (which the run cannot change), a global holding a text (read before the run writes it),
// or a slot or global given a copy in the run.
bool Compiler::IsText(const ModelSlot* src, bool literal) const
{
    if (literal)
        return src->decl->constKind == BRIXSCRIPT_KIND_STRING;
    return (IsOwnSlot(src) || IsGlobal(src)) && src->kind == BRIXSCRIPT_KIND_STRING && !src->joined &&
           (src->textCopy || src->index < m_start || IsGlobal(src));
}

// Where the text of src (IsText) is.
void Compiler::TextOf(const ModelSlot* src, bool literal, uint8_t* from, uint32_t* index, const char** text) const
{
    *from = literal            ? (uint8_t)kTextLiteral
            : src->textCopy    ? src->textFrom
            : IsGlobal(src)    ? (uint8_t)kTextInGlobal
                               : (uint8_t)kTextInSlot;
    *index = literal ? 0 : src->textCopy ? src->value : src->index;
    *text = literal ? (const char*)src->decl->constValue : src->textCopy ? src->literal : NULL;
}

// A text assigned to a slot appended in the run (which held nothing): the run copies it there
// when it writes.
bool Compiler::CopyText(ModelSlot* dst, const ModelSlot* src, bool literal)
{
    if (m_model.textCopies == kMaxTexts)
        return false;
    m_model.textCopies++;
    uint8_t from;
    uint32_t index;
    const char* text;
    TextOf(src, literal, &from, &index, &text);
    dst->kind = BRIXSCRIPT_KIND_STRING;
    dst->loaded = true;
    dst->constant = false;
    dst->dirty = true;
    dst->textCopy = true;
    dst->textFrom = from;
    dst->value = index;
    dst->literal = text;
    dst->joined = false;
    dst->joinedAgain = 0;
    return true;
}

// A text added to a copy the run gives (a slot appended in the run, the return variable or a
// global): the run makes the joined text when it writes, as the operator's append would.
bool Compiler::JoinText(ModelSlot* dst, const ModelSlot* src, bool literal)
{
    if (!dst->textCopy || dst->joinedAgain == kMaxJoinsAgain || !IsText(src, literal))
        return false;
    if (dst->joined) {
        JoinPart& part = dst->again[dst->joinedAgain++];
        part.kind = BRIXSCRIPT_KIND_STRING;
        TextOf(src, literal, &part.from, &part.index, &part.literal);
        return true;
    }
    TextOf(src, literal, &dst->joinFrom, &dst->joinIndex, &dst->joinLiteral);
    // One step names one literal.
    if (dst->literal && dst->joinLiteral)
        return false;
    dst->joined = true;
    dst->joinKind = BRIXSCRIPT_KIND_STRING;
    dst->dirty = true;
    return true;
}

bool Compiler::JoinNumber(ModelSlot* dst, uint8_t kind, Operand number)
{
    if (!dst->textCopy || dst->joinedAgain == kMaxJoinsAgain)
        return false;
    if (dst->joined) {
        dst->again[dst->joinedAgain++] = {kind, (uint8_t)(number.constant ? 1 : 0), number.value, NULL};
        return true;
    }
    dst->joined = true;
    dst->joinKind = kind;
    dst->joinFrom = number.constant ? 1 : 0;
    dst->joinIndex = number.value;
    dst->dirty = true;
    return true;
}

// A text assigned to a slot appended in the run, which the next instruction other than a
// PUSH_VAR or POP compares with == or !=: the slot stands for the text until then (a POP that
// would drop it is not taken). Else the slot is given a copy.
bool Compiler::TextForCompare(const BsQuickOp& op, ModelSlot* dst, ModelSlot* src, bool literal)
{
    if (m_model.textPending || !IsOwnSlot(dst) || dst->kind != BRIXSCRIPT_KIND_UNKNOWN || dst->index < m_start ||
        !IsText(src, literal))
        return false;
    uint32_t next = m_at + 1;
    while (next < m_ops->count && (IsPush(m_ops->ops[next].plain) || m_ops->ops[next].plain == BsQuick::kPop ||
                                   m_ops->ops[next].plain == BsQuick::kPop1))
        ++next;
    if (next >= m_ops->count || m_ops->ops[next].a != op.a ||
        (m_ops->ops[next].plain != BsQuick::kEq && m_ops->ops[next].plain != BsQuick::kNe))
        return CopyText(dst, src, literal);
    m_model.textPending = true;
    m_model.textSlot = dst->index;
    TextOf(src, literal, &m_model.textFrom, &m_model.textSource, &m_model.textLiteral);
    dst->kind = BRIXSCRIPT_KIND_STRING;
    dst->loaded = true;
    dst->constant = false;
    dst->dirty = true;
    return true;
}

// == or != of the text assigned for it with a text slot or literal: the answer in a register.
bool Compiler::CompareTexts(uint8_t action, ModelSlot* dst, ModelSlot* src, bool literal)
{
    if (!m_model.textPending || !IsOwnSlot(dst) || dst->index != m_model.textSlot)
        return false;
    if (!IsText(src, literal))
        return false;
    uint8_t secondFrom;
    uint32_t secondIndex;
    const char* first = m_model.textLiteral;
    const char* second;
    TextOf(src, literal, &secondFrom, &secondIndex, &second);
    uint8_t equalWanted = action == BsQuick::kEq ? 1 : 0;
    if (first && second) {
        dst->constant = true;
        dst->value = equalWanted == (strcmp(first, second) == 0) ? 1 : 0;
    } else if (m_model.textFrom == kTextInGlobal || secondFrom == kTextInGlobal) {
        // A global's text with another text: the global's first.
        uint8_t r;
        bool global = m_model.textFrom == kTextInGlobal;
        uint8_t from = global ? secondFrom : m_model.textFrom;
        if (!NewRegister(&r) ||
            !EmitNamed({kCompareGlobalText, equalWanted, r, from, global ? m_model.textSource : secondIndex,
                        global ? secondIndex : m_model.textSource, 0, {NULL}},
                       first ? first : second))
            return false;
        dst->constant = false;
        dst->value = r;
    } else if ((m_model.textFrom == kTextLiteral) != (secondFrom == kTextLiteral) && (first || second)) {
        // A slot's text with a literal.
        uint8_t r;
        uint8_t from = first ? secondFrom : m_model.textFrom;
        uint32_t index = first ? secondIndex : m_model.textSource;
        if (!NewRegister(&r) ||
            !EmitNamed({kCompareTextLiteral, equalWanted, r, (uint8_t)(from == kTextInCaller), index, 0, 0, {NULL}},
                       first ? first : second))
            return false;
        dst->constant = false;
        dst->value = r;
    } else {
        uint8_t r;
        uint8_t x = (uint8_t)(m_model.textFrom | secondFrom << 2);
        if (!NewRegister(&r) ||
            !EmitNamed({kCompareTexts, equalWanted, r, x, m_model.textSource, secondIndex, 0, {NULL}},
                       first ? first : second))
            return false;
        dst->constant = false;
        dst->value = r;
    }
    m_model.textPending = false;
    dst->kind = BRIXSCRIPT_KIND_ULONG;
    dst->loaded = true;
    dst->dirty = true;
    return true;
}

// The copy (or joined text) of v into text copy reg of the path.
bool Compiler::EmitTextCopy(const ModelSlot& v, uint8_t reg, bool forGlobal)
{
    if (!EmitFirstCopy(v, reg, forGlobal))
        return false;
    for (uint32_t k = 0; k < v.joinedAgain; ++k) {
        const JoinPart& part = v.again[k];
        bool text = part.kind == BRIXSCRIPT_KIND_STRING;
        if (!EmitNamed({kJoinAgain, part.kind, reg, text ? part.from : (uint8_t)0, part.index, 0, text ? 0u : part.from,
                        {NULL}},
                       part.literal))
            return false;
    }
    return true;
}

// The copy of v, or its text joined once, into text copy reg.
bool Compiler::EmitFirstCopy(const ModelSlot& v, uint8_t reg, bool forGlobal)
{
    bool global = v.textFrom == kTextInGlobal || (v.joinKind == BRIXSCRIPT_KIND_STRING && v.joinFrom == kTextInGlobal);
    if (v.joined && global) {
        bool text = v.joinKind == BRIXSCRIPT_KIND_STRING;
        return EmitNamed({kJoinGlobalText, v.joinKind, reg, (uint8_t)(v.textFrom | (text ? v.joinFrom << 2 : 0)),
                          v.value, v.joinIndex, text ? 0u : v.joinFrom, {NULL}},
                         v.literal ? v.literal : v.joinLiteral);
    }
    if (v.textFrom == kTextInGlobal)
        return Emit({kCopyGlobalText, forGlobal, reg, 0, v.value, 0, forGlobal ? v.index : 0, {NULL}});
    if (v.joined && v.joinKind != BRIXSCRIPT_KIND_STRING)
        return EmitNamed({kJoinNumber, v.joinKind, reg, v.textFrom, v.value, v.joinIndex, v.joinFrom, {NULL}}, v.literal);
    if (v.joined)
        return EmitNamed({kJoinTexts, 0, reg, (uint8_t)(v.textFrom | v.joinFrom << 2), v.value, v.joinIndex, 0, {NULL}},
                         v.literal ? v.literal : v.joinLiteral);
    return EmitNamed({kCopyText, forGlobal, reg, v.textFrom, v.value, 0, forGlobal ? v.index : 0, {NULL}}, v.literal);
}

// Whether two copies a run gives are of the same text, neither joined with another.
inline bool SameCopy(const ModelSlot& a, const ModelSlot& b)
{
    return !a.joined && !b.joined && a.textFrom == b.textFrom && a.value == b.value && a.literal == b.literal;
}

// EmitTextCopy of a slot's or the return variable's copy into reg, the register after the copy
// step made last (*last, at step *lastStep): a copy of the same text joins that step, which then
// shares the text once for them all.
bool Compiler::EmitSlotCopy(const ModelSlot& v, uint8_t reg, const ModelSlot** last, uint32_t* lastStep)
{
    if (*last && SameCopy(**last, v)) {
        BsStraightStep& step = m_model.steps[*lastStep];
        if (step.code == kCopyText && !step.kind && step.reg + 1 == reg) {
            step.code = kCopyTextTimes;
            step.other = 2;
            return true;
        }
        if (step.code == kCopyTextTimes && step.reg + step.other == reg) {
            step.other++;
            return true;
        }
    }
    *last = &v;
    *lastStep = m_model.stepCount;
    return EmitTextCopy(v, reg, false);
}

}  // namespace BsStraightCompile
