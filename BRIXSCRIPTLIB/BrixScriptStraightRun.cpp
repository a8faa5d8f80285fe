// Straight runs: the steps of a compiled stretch (BrixScriptStraightCompile.cpp) run one after the
// other, each jumping to the next: the guards and values first, then the writes and the end. Three
// runners take them: the fewer kinds of step a runner takes, the less it saves and restores.
#include "BRIXSCRIPTLIB/BrixScriptOperators.h"
#include "BRIXSCRIPTLIB/BrixScriptStraightRun.h"
#include "BRIXSCRIPTLIB/BrixScriptTextJoin.h"

using namespace BsStraight;

void BsFreeStraightRun(BsStraightRun* run)
{
    if (run)
        BS_FREE(run);
}

namespace {

// An empty stack mapped for another function, mapped for the run's when the run starts with a
// PUSH_VAR (which would map it).
__attribute__((noinline)) bool RemapEmpty(const BsStraightRun* run, BrixScriptVariableStack* s)
{
    if (!run->remapsEmpty || s->used)
        return false;
    BsStartMap(s, run->function);
    return true;
}

// The text a run copies or compares: a literal, or the text of slot index of the run's or the
// caller's stack (a global's has steps of its own).
inline const char* TextAt(uint32_t from, uint32_t index, const char* literal, const BrixScriptValue* slots,
                          const BrixScriptVariableStack* cs)
{
    if (from == kTextLiteral)
        return literal;
    return (const char*)(from == kTextInCaller ? cs->slots : slots)[index].value;
}

// The n text copies of kCopyTextTimes into texts, the text shared once for them all; false,
// nothing shared (the copies are not to be freed), when memory runs out.
__attribute__((noinline)) bool CopyTextTimes(const char* text, uint32_t n, const char** texts)
{
    static_assert(kMaxTexts == 4, "a run copies at most four texts");
    texts[0] = texts[1] = text;
    if (n > 2)
        texts[2] = text;
    if (n > 3)
        texts[3] = text;
    return BsShareTextTimes(text, n);
}

// A run refused while it makes its text copies frees the first count of them (not those kept).
inline void FreeCopies(const char* const* texts, uint32_t kept, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        if (texts[k] && !(kept >> k & 1))
            BsFreeText(texts[k]);
}

// The module's global slots (read again where a step needs them: a runner keeps fewer locals).
inline BrixScriptValue* GlobalSlots(const BsStraightRun* run) { return run->function->module->globals.slots; }

// The text step p makes (kJoinGlobalText, or kJoinAgain of the text joined first); NULL when
// memory runs out.
__attribute__((noinline)) const char* JoinedText(const BsStraightStep* p, const BsStraightRun* run,
                                                 const BrixScriptValue* slots, const BrixScriptVariableStack* cs,
                                                 const uint32_t* reg, const char* joinedFirst)
{
    auto textAt = [&](uint32_t from, uint32_t index) {
        return from == kTextInGlobal ? (const char*)GlobalSlots(run)[index].value
                                     : TextAt(from, index, p->name, slots, cs);
    };
    bool again = p->code == kJoinAgain;
    const char* first = again ? joinedFirst : textAt(p->x & 3, p->index);
    uint32_t second = again ? p->index : p->other;
    if (p->kind == BRIXSCRIPT_KIND_STRING)
        return BsJoinTexts(first, textAt(again ? p->x : p->x >> 2, second));
    return BsJoinNumber(first, p->kind, p->extra ? second : reg[second]);
}

// kCopyText of text into texts[p->reg], a global given the buffer it holds keeping its one hold;
// false, the copies made before freed, when memory runs out.
__attribute__((always_inline)) inline bool CopyInto(const BsStraightRun* run, const BsStraightStep* p, const char* text,
                                                    const char** texts, uint32_t* keptTexts)
{
    if (p->kind && GlobalSlots(run)[p->extra].kind == BRIXSCRIPT_KIND_STRING &&
        GlobalSlots(run)[p->extra].value == (uintptr_t)text) {
        *keptTexts |= 1u << p->reg;
        texts[p->reg] = text;
        return true;
    }
    const char* copy = NULL;
    if (text && !(copy = BsShareText(text))) {
        FreeCopies(texts, *keptTexts, p->reg);
        return false;
    }
    texts[p->reg] = copy;
    return true;
}

// The slot a step looks at, by its byte offset.
inline BrixScriptValue& SlotAt(BrixScriptValue* slots, const BsStraightStep* p)
{
    return *(BrixScriptValue*)((char*)slots + p->slotOffset);
}

// The frame the run loop would hold block p->block of the run's function in, entered from frame
// (which calls nothing), as the search gives it now; NULL when there is none to hold.
inline BrixScriptFrame* FrameToHold(const BsStraightRun* run, const BsStraightStep* p, BrixScriptFrame* frame,
                                    const BrixScriptVariableStack* s, const BsRunScope* scope, bool* own)
{
    if (!scope || frame->child || frame->stack != s)
        return NULL;
    BrixScriptFrame* f = BsFrameToHold(scope->mod, run->function, p->block, frame, own);
    return f && !f->held ? f : NULL;
}

// FrameToHold once an earlier block of the run has ended in the free entry passing: the search
// then finds the block's own ended frame as before, passing over that entry (listed with the
// earlier block by then), or else gives that entry again (still the first free one). The run's
// frame is as FrameToHold found it for the earlier block.
inline BrixScriptFrame* FrameToHoldAfter(const BrixScriptFrame* passing, const BsStraightRun* run,
                                         const BsStraightStep* p, const BrixScriptFrame* frame,
                                         const BsRunScope* scope, bool* own)
{
    constexpr uint32_t kMaxPassed = 16;  // held frames the search passes over before it runs in full
    const BsFrameIndex* ix = scope->mod->frameIndex;
    if (!ix || p->block->framesIndex != ix->serial || p->block->frames->liveCount)
        return NULL;
    uint32_t passed = 0;
    BrixScriptFrame* f = p->block->frames->ended;
    while (f && (f == passing || f->held || f->function != run->function || f == frame)) {
        if (f->held && ++passed > kMaxPassed)
            return NULL;
        f = f->listNext;
    }
    *own = f != NULL;
    return f ? f : (BrixScriptFrame*)passing;
}

// Keeps f, the frame hold step p holds its block in; without one, the run goes on where p's block
// is not held (the step returned is the one before).
__attribute__((always_inline)) inline const BsStraightStep* KeepHeld(const BsStraightStep* p, BrixScriptFrame* f,
                                                                     bool own, BrixScriptFrame** held, bool* heldOwn)
{
    if (!f)
        return p + (int32_t)p->other - 1;
    held[p->x] = f;
    heldOwn[p->x] = own;
    return p;
}

// Whether the free entry f that pass step p ends its block in is passed on at once to the next
// step's block: the search would list it alone with p's block (holding no ended frame) and move it
// on from there, so that only its count of endings changes at p.
inline bool PassedOn(const BsStraightStep* p, const BrixScriptFrame* f, BrixScriptFrame* const* held,
                     const bool* heldOwn)
{
    const BsStraightStep& next = p[1];
    return next.code == kPassBlock && held[next.x] == f && !heldOwn[next.x] && !p->block->frames->ended;
}

// Ends the free entry f in block p->block, where it is listed already as the block's only ended
// frame (the free entry a run's blocks take in turn, listed with the last of them the run before):
// it stays listed there, holding what ending it there leaves.
inline bool EndListedAlone(const BsStraightRun* run, const BsStraightStep* p, BrixScriptFrame* f,
                           const BrixScriptFrame* frame)
{
    const BsBlockFrames* r = p->block->frames;
    if (f->blockFrames != r || r->ended != f || f->listNext || f->indexed != bsframes::kListedEnded)
        return false;
    BsLeaveInBlock(f, run->function, p->block, p->index, frame);
    f->generation++;
    return true;
}

#if defined(__GNUC__)
const void* const* g_stepTargets[kRunnerCount] = {};
#endif

// A float operator (its distance from kFloatMul) on the bits of two floats: the result's bits, or
// the answer of a comparison.
__attribute__((noinline, cold)) uint32_t FloatOperation(uint32_t op, uint32_t dBits, uint32_t eBits)
{
    return BsOperators::OnFloats(op, dBits, eBits);
}

uint32_t RunPlain(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s, BsRunScope* scope);
uint32_t RunCaller(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s, BsRunScope* scope);
uint32_t RunFull(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s, BsRunScope* scope);
uint32_t RunRemapped(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s, BsRunScope* scope);

}  // namespace

const void* const* BsStraightStepTargets(uint8_t runner)
{
#if defined(__GNUC__)
    if (runner >= kRunnerCount)
        return NULL;
    if (!g_stepTargets[runner]) {
        if (runner == kPlainRunner)
            RunPlain(NULL, NULL, NULL, NULL);
        else if (runner == kCallerRunner)
            RunCaller(NULL, NULL, NULL, NULL);
        else
            RunFull(NULL, NULL, NULL, NULL);
    }
    return g_stepTargets[runner];
#else
    (void)runner;
    return NULL;
#endif
}

// Each step jumps to the next at the label address it holds where the compiler has them.
#if defined(__GNUC__)
#define STEP(code) at_##code:
#define NEXT_STEP()      \
    do {                 \
        ++p;             \
        goto* p->target; \
    } while (0)
// A runner's steps start with the first one, and a step the runner does not take refuses.
#define FIRST_STEP() \
    goto* p->target; \
    {
#define REFUSED_STEP() refused:
#else
#define STEP(code) case code:
#endif
// A step few runs take: marked so where the compiler can, so that it keeps its registers for the others.
#if defined(__GNUC__) && !defined(__clang__)
#define RARE_STEP(code) \
    at_##code : __attribute__((cold));
#else
#define RARE_STEP(code) STEP(code)
#endif
#if !defined(__GNUC__)
#define NEXT_STEP() \
    do {            \
        ++p;        \
        goto next;  \
    } while (0)
#define FIRST_STEP() \
    next:            \
    switch (p->code) {
#define REFUSED_STEP() default:
#endif
// The stack as the run was compiled for it, and the locals every runner's steps read.
#define RUNNER_STACK()                                                                        \
    if (s->used != run->used || s->capacity < run->capacity || s->mapSize != run->mapSize)   \
        return kStraightRefused;                                                             \
    BrixScriptValue* slots = s->slots;                                                       \
    BsSlotOfSymbol* map = s->map;                                                            \
    const uint32_t stamp = s->mapStamp;
#define STEP_OPERATOR(code)                                                    \
    STEP(code)                                                                 \
    {                                                                          \
        reg[p->reg] = BsOperators::OnIntegers(code - kMul, reg[p->x], reg[p->other]); \
        NEXT_STEP();                                                           \
    }                                                                          \
    STEP(code##Constant)                                                       \
    {                                                                          \
        reg[p->reg] = BsOperators::OnIntegers(code - kMul, reg[p->x], p->other); \
        NEXT_STEP();                                                           \
    }

// A float step of the plain and the caller's runner works on the bits of two floats in place,
// calling nothing.
#define STEP_FLOAT_OPERATOR(code)                                                            \
    STEP(code)                                                                               \
    {                                                                                        \
        reg[p->reg] = BsOperators::OnFloats(code - kFloatMul, reg[p->x], reg[p->other]);     \
        NEXT_STEP();                                                                         \
    }                                                                                        \
    STEP(code##Constant)                                                                     \
    {                                                                                        \
        reg[p->reg] = BsOperators::OnFloats(code - kFloatMul, reg[p->x], p->other);          \
        NEXT_STEP();                                                                         \
    }

// The locals a step guards are set before any step reads them, which the compiler cannot follow
// through the jumps.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// The labels of the plain steps and of the caller steps, for a runner's table of them.
#define PLAIN_STEP_LABELS(LABEL)                                                                            \
    LABEL(kGuardFresh) LABEL(kGuardMapped) LABEL(kGuardSlot) LABEL(kGuardLoad) LABEL(kGuardAlias)             \
    LABEL(kGuardFreshTwo) LABEL(kGuardFreshThree) LABEL(kGuardMappedSlot) LABEL(kGuardMappedLoad)              \
    LABEL(kConstant) LABEL(kExitIfZero) LABEL(kExitUnlessZero) LABEL(kLtConstantExitUnlessZero) LABEL(kMul)     \
    LABEL(kMulConstant) LABEL(kDiv) LABEL(kDivConstant) LABEL(kAdd) LABEL(kAddConstant) LABEL(kSub)             \
    LABEL(kSubConstant) LABEL(kEq) LABEL(kEqConstant) LABEL(kNe) LABEL(kNeConstant) LABEL(kLt)                  \
    LABEL(kLtConstant) LABEL(kLe) LABEL(kLeConstant) LABEL(kGt) LABEL(kGtConstant) LABEL(kGe)                   \
    LABEL(kGeConstant) LABEL(kAnd) LABEL(kAndConstant) LABEL(kOr) LABEL(kOrConstant) LABEL(kWriteSlot)          \
    LABEL(kWriteSlotConstant) LABEL(kAppend) LABEL(kAppendConstant) LABEL(kMapSet) LABEL(kMapClear) LABEL(kEnd) \
    LABEL(kEndUnlessZero) LABEL(kFloatMul) LABEL(kFloatMulConstant) LABEL(kFloatDiv) LABEL(kFloatDivConstant)     \
    LABEL(kFloatAdd) LABEL(kFloatAddConstant) LABEL(kFloatSub) LABEL(kFloatSubConstant) LABEL(kFloatEq)           \
    LABEL(kFloatEqConstant) LABEL(kFloatNe) LABEL(kFloatNeConstant) LABEL(kFloatLt) LABEL(kFloatLtConstant)       \
    LABEL(kFloatLe) LABEL(kFloatLeConstant) LABEL(kFloatGt) LABEL(kFloatGtConstant) LABEL(kFloatGe)               \
    LABEL(kFloatGeConstant)
#define CALLER_STEP_LABELS(LABEL)                                                                           \
    LABEL(kLoadReturn) LABEL(kGuardCaller) LABEL(kGuardCallerApart) LABEL(kGuardCallerOther)                  \
    LABEL(kGuardCallerSlot) LABEL(kGuardHiddenName) LABEL(kGuardCallerParam) LABEL(kCallerReturn)              \
    LABEL(kWriteReturn) LABEL(kWriteReturnConstant) LABEL(kRememberReturn) LABEL(kGuardReturning)              \
    LABEL(kReturnsHere) LABEL(kGiveValue) LABEL(kEndReturned) LABEL(kGuardTop) LABEL(kGuardGlobal)             \
    LABEL(kWriteGlobal) LABEL(kWriteGlobalConstant)
#define STEP_TARGET(code) steps[code] = &&at_##code;

// A plain run on a stack mapped for its function: its steps alone, with the few locals they need,
// so that it saves and restores nothing. Called without a run, it gives its labels away
// (BsStraightStepTargets); a code that is not plain refuses.
__attribute__((noinline)) uint32_t RunPlain(const BsStraightRun* run, BrixScriptFrame* frame,
                                            BrixScriptVariableStack* s, BsRunScope* scope)
{
#if defined(__GNUC__)
    static const void* steps[kStepCodeCount];
    if (__builtin_expect(!run, 0)) {
        for (const void*& target : steps)
            target = &&refused;
        PLAIN_STEP_LABELS(STEP_TARGET)
        g_stepTargets[kPlainRunner] = steps;
        return kStraightRefused;
    }
#endif
    if (s->mapFunction != run->function)
        return RunRemapped(run, frame, s, scope);
    RUNNER_STACK()
    uint32_t reg[kMaxRegisters];
    const BsStraightStep* p = run->steps;
    FIRST_STEP()
#include "BRIXSCRIPTLIB/BrixScriptStraightPlainSteps.inc"
    REFUSED_STEP()
        return kStraightRefused;
    }
}

// RunPlain with the caller steps too, for a run that returns (if at all) from the run's frame.
__attribute__((noinline)) uint32_t RunCaller(const BsStraightRun* run, BrixScriptFrame* frame,
                                             BrixScriptVariableStack* s, BsRunScope* scope)
{
#if defined(__GNUC__)
    static const void* steps[kStepCodeCount];
    if (__builtin_expect(!run, 0)) {
        for (const void*& target : steps)
            target = &&refused;
        PLAIN_STEP_LABELS(STEP_TARGET)
        CALLER_STEP_LABELS(STEP_TARGET)
        g_stepTargets[kCallerRunner] = steps;
        return kStraightRefused;
    }
#endif
    if (s->mapFunction != run->function)
        return RunRemapped(run, frame, s, scope);
    RUNNER_STACK()
    BrixScriptValue* ret;         // the return variable
    BrixScriptVariableStack* cs;  // the caller's stack
    const uint32_t enteredAt = 0;  // no block held: a return is from the run's frame (x)
    uint32_t reg[kMaxRegisters];
    const BsStraightStep* p = run->steps;
    FIRST_STEP()
#include "BRIXSCRIPTLIB/BrixScriptStraightPlainSteps.inc"
#include "BRIXSCRIPTLIB/BrixScriptStraightCallerSteps.inc"
    REFUSED_STEP()
        return kStraightRefused;
    }
}
#undef STEP_TARGET
#undef CALLER_STEP_LABELS
#undef PLAIN_STEP_LABELS

// A plain or caller's run on a stack mapped for another function, once it is mapped for the run's.
__attribute__((noinline)) uint32_t RunRemapped(const BsStraightRun* run, BrixScriptFrame* frame,
                                               BrixScriptVariableStack* s, BsRunScope* scope)
{
    if (!RemapEmpty(run, s))
        return kStraightRefused;
    return run->runner == kPlainRunner ? RunPlain(run, frame, s, scope) : RunCaller(run, frame, s, scope);
}

// The full runner sends every float step to one place, which calls FloatOperation (out of line
// and marked cold, so that its step loop keeps its registers for the other steps).
#undef STEP_FLOAT_OPERATOR
#define STEP_FLOAT_OPERATOR(code) \
    STEP(code)                    \
    STEP(code##Constant)          \
    goto floatStep;

// Any run. Called without a run, it gives its labels away (BsStraightStepTargets).
__attribute__((noinline)) uint32_t RunFull(const BsStraightRun* run, BrixScriptFrame* frame,
                                           BrixScriptVariableStack* s, BsRunScope* scope)
{
#if defined(__GNUC__)
    static const void* const kSteps[kStepCodeCount] = {
        &&at_kGuardFresh, &&at_kGuardMapped, &&at_kGuardSlot, &&at_kGuardLoad, &&at_kGuardAlias,
        &&at_kGuardReturn, &&at_kLoadReturn, &&at_kConstant, &&at_kExitIfZero, &&at_kMul, &&at_kDiv, &&at_kAdd, &&at_kSub,
        &&at_kEq, &&at_kNe, &&at_kLt, &&at_kLe, &&at_kGt, &&at_kGe, &&at_kAnd, &&at_kOr,
        &&at_kMulConstant, &&at_kDivConstant, &&at_kAddConstant, &&at_kSubConstant, &&at_kEqConstant,
        &&at_kNeConstant, &&at_kLtConstant, &&at_kLeConstant, &&at_kGtConstant, &&at_kGeConstant,
        &&at_kAndConstant, &&at_kOrConstant, &&at_kWriteSlot, &&at_kWriteSlotConstant, &&at_kAppend,
        &&at_kAppendConstant, &&at_kWriteReturn, &&at_kWriteReturnConstant, &&at_kMapSet, &&at_kMapClear,
        &&at_kEnd, &&at_kEndUnlessZero, &&at_kGuardCaller, &&at_kGuardCallerOther, &&at_kGuardCallerSlot,
        &&at_kGuardHiddenName, &&at_kGuardCallerParam, &&at_kRememberReturn, &&at_kHoldBlock, &&at_kExitUnlessZero,
        &&at_kPassBlock, &&at_kGuardReturning, &&at_kCallerReturn, &&at_kEndReturned,
        &&at_kLtConstantExitUnlessZero, &&at_kFloatMul, &&at_kFloatDiv, &&at_kFloatAdd, &&at_kFloatSub,
        &&at_kFloatEq, &&at_kFloatNe, &&at_kFloatLt, &&at_kFloatLe, &&at_kFloatGt, &&at_kFloatGe,
        &&at_kFloatMulConstant, &&at_kFloatDivConstant, &&at_kFloatAddConstant, &&at_kFloatSubConstant,
        &&at_kFloatEqConstant, &&at_kFloatNeConstant, &&at_kFloatLtConstant, &&at_kFloatLeConstant,
        &&at_kFloatGtConstant, &&at_kFloatGeConstant, &&at_kGuardTop, &&at_kGuardGlobal, &&at_kWriteGlobal,
        &&at_kWriteGlobalConstant, &&at_kCompareTexts, &&at_kGiveValue,
        &&at_kGuardCallerText, &&at_kCopyText, &&at_kWriteText, &&at_kFreeText, &&at_kReturnsHere,
        &&at_kHoldLaterBlock, &&at_kGuardCallerApart, &&at_kWriteGlobalText,
        &&at_kJoinTexts, &&at_kWriteReturnText, &&at_kJoinNumber, &&at_kGuardFreshTwo, &&at_kGuardFreshThree,
        &&at_kGuardMappedSlot, &&at_kGuardMappedLoad, &&at_kCopyTextTimes,
        &&at_kCompareTextLiteral, &&at_kCopyGlobalText, &&at_kCompareGlobalText,
        &&at_kJoinGlobalText, &&at_kJoinAgain};
    if (__builtin_expect(!run, 0)) {
        g_stepTargets[kFullRunner] = kSteps;
        return kStraightRefused;
    }
#endif
    if (s->mapFunction != run->function && !RemapEmpty(run, s))
        return kStraightRefused;
    RUNNER_STACK()
    BrixScriptValue* ret;
    BrixScriptVariableStack* cs;  // the caller's
    // The frames of the blocks passed through (each its block's own or the free entry), and the
    // ENTER_BLOCK of the block held last.
    BrixScriptFrame* held[kMaxPasses];
    bool heldOwn[kMaxPasses];
    uint32_t enteredAt;
    // The free entry held first in the run (the blocks held before it have their own frames).
    const BrixScriptFrame* passing;
    uint32_t reg[kMaxRegisters];
    const char* texts[kMaxTexts];
    uint32_t keptTexts = 0;  // copies a global holds already: not shared
    const BsStraightStep* p = run->steps;
    FIRST_STEP()
        // The steps the other runners take too.
#include "BRIXSCRIPTLIB/BrixScriptStraightPlainSteps.inc"
#include "BRIXSCRIPTLIB/BrixScriptStraightCallerSteps.inc"

        STEP(kGuardReturn)
        if (frame->stack != s)
            return kStraightRefused;
        ret = BsRememberedReturnVariable(s, frame->function);
        if (!ret) {
            BsFindReturnVariable(frame, NULL);
            ret = BsRememberedReturnVariable(s, frame->function);
        }
        if (!ret || ret->kind != p->kind)
            return kStraightRefused;
        NEXT_STEP();

    floatStep:
        {
            bool constant = p->code >= kFloatMulConstant;
            uint32_t op = p->code - (constant ? kFloatMulConstant : kFloatMul);
            reg[p->reg] = FloatOperation(op, reg[p->x], constant ? p->other : reg[p->other]);
            NEXT_STEP();
        }

        STEP(kHoldBlock)
        {
            bool own = false;
            BrixScriptFrame* f = FrameToHold(run, p, frame, s, scope, &own);
            passing = own ? NULL : f;
            enteredAt = p->index;
            p = KeepHeld(p, f, own, held, heldOwn);
            NEXT_STEP();
        }

        STEP(kHoldLaterBlock)
        {
            bool own = false;
            BrixScriptFrame* f = passing ? FrameToHoldAfter(passing, run, p, frame, scope, &own)
                                         : FrameToHold(run, p, frame, s, scope, &own);
            if (!passing && !own)
                passing = f;
            enteredAt = p->index;
            p = KeepHeld(p, f, own, held, heldOwn);
            NEXT_STEP();
        }

        STEP(kPassBlock)
        {
            BrixScriptFrame* f = held[p->x];
            if (heldOwn[p->x]) {
                BsPassHeldBlock(scope->mod, f, true, run->function, p->block, frame, p->index);
            } else if (PassedOn(p, f, held, heldOwn)) {
                BsTableChanged();
                f->generation++;
            } else if (!EndListedAlone(run, p, f, frame)) {
                BsPassFreeHeldBlock(scope->mod, f, run->function, p->block, frame, p->index);
            }
            scope->ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
            *scope->count += p->other;
            NEXT_STEP();
        }

        STEP(kCompareTexts)
        {
            const char* d = TextAt(p->x & 3, p->index, p->name, slots, cs);
            const char* e = TextAt(p->x >> 2, p->other, p->name, slots, cs);
            bool equal = strcmp(d ? d : "", e ? e : "") == 0;
            reg[p->reg] = (p->kind != 0) == equal;
            NEXT_STEP();
        }

        STEP(kCompareTextLiteral)
        {
            const char* d = (const char*)SlotAt(p->x ? cs->slots : slots, p).value;
            reg[p->reg] = (p->kind != 0) == (strcmp(d ? d : "", p->name) == 0);
            NEXT_STEP();
        }

        STEP(kGuardCallerText)
        {
            const BrixScriptValue& v = SlotAt(cs->slots, p);
            const BrixScriptSymbol* d = v.decl;
            if (!d || d->matchedName != p->name || d->matchedEpoch != g_bsHiddenNameEpoch ||
                v.kind != BRIXSCRIPT_KIND_STRING || d->constKind)
                return kStraightRefused;
            NEXT_STEP();
        }

        STEP(kCopyText)
        if (!CopyInto(run, p, TextAt(p->x, p->index, p->name, slots, cs), texts, &keptTexts))
            return kStraightRefused;
        NEXT_STEP();

        RARE_STEP(kCopyGlobalText)
        if (!CopyInto(run, p, (const char*)GlobalSlots(run)[p->index].value, texts, &keptTexts))
            return kStraightRefused;
        NEXT_STEP();

        RARE_STEP(kCompareGlobalText)
        {
            const char* d = (const char*)GlobalSlots(run)[p->index].value;
            const char* e = p->x == kTextInGlobal ? (const char*)GlobalSlots(run)[p->other].value
                                                  : TextAt(p->x, p->other, p->name, slots, cs);
            reg[p->reg] = (p->kind != 0) == (strcmp(d ? d : "", e ? e : "") == 0);
            NEXT_STEP();
        }

        RARE_STEP(kJoinGlobalText)
        RARE_STEP(kJoinAgain)
        {
            bool again = p->code == kJoinAgain;
            const char* joined = JoinedText(p, run, slots, cs, reg, again ? texts[p->reg] : NULL);
            if (!joined) {
                FreeCopies(texts, keptTexts, p->reg + (again ? 1u : 0u));
                return kStraightRefused;
            }
            if (again)
                BsFreeText(texts[p->reg]);
            texts[p->reg] = joined;
            NEXT_STEP();
        }

        STEP(kCopyTextTimes)
        if (!CopyTextTimes(TextAt(p->x, p->index, p->name, slots, cs), p->other, texts + p->reg)) {
            FreeCopies(texts, keptTexts, p->reg);
            return kStraightRefused;
        }
        NEXT_STEP();

        STEP(kWriteText)
        {
            BrixScriptValue& v = SlotAt(slots, p);
            v.kind = BRIXSCRIPT_KIND_STRING;
            v.value = (uintptr_t)texts[p->reg];
            v.decl = p->decl;
            if (p->x) {
                map[p->extra].stamp = stamp;
                map[p->extra].slot = p->index;
            }
            NEXT_STEP();
        }

        STEP(kJoinTexts)
        {
            const char* first = TextAt(p->x & 3, p->index, p->name, slots, cs);
            const char* joined = BsJoinTexts(first, TextAt(p->x >> 2, p->other, p->name, slots, cs));
            if (!joined) {
                FreeCopies(texts, keptTexts, p->reg);
                return kStraightRefused;
            }
            texts[p->reg] = joined;
            NEXT_STEP();
        }

        STEP(kJoinNumber)
        {
            uintptr_t number = p->extra ? p->other : reg[p->other];
            const char* joined = BsJoinNumber(TextAt(p->x, p->index, p->name, slots, cs), p->kind, number);
            if (!joined) {
                FreeCopies(texts, keptTexts, p->reg);
                return kStraightRefused;
            }
            texts[p->reg] = joined;
            NEXT_STEP();
        }

        STEP(kWriteReturnText)
        ret->kind = BRIXSCRIPT_KIND_STRING;
        ret->value = (uintptr_t)texts[p->reg];
        NEXT_STEP();

        STEP(kWriteGlobalText)
        {
            BrixScriptValue& g = GlobalSlots(run)[p->index];
            if (!(keptTexts >> p->reg & 1)) {
                if (g.kind == BRIXSCRIPT_KIND_STRING && g.value)
                    BsFreeText((const char*)g.value);
                g.kind = BRIXSCRIPT_KIND_STRING;
                g.value = (uintptr_t)texts[p->reg];
            }
            NEXT_STEP();
        }

        STEP(kFreeText)
        {
            BrixScriptValue& v = SlotAt(slots, p);
            if (v.value)
                BsFreeText((const char*)v.value);
            v.kind = BRIXSCRIPT_KIND_UNKNOWN;
            v.value = 0;
            v.decl = NULL;
            NEXT_STEP();
        }

#if !defined(__GNUC__)
    default:
        return kStraightRefused;
#endif
    }
}

}  // namespace

uint32_t BsRunStraight(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s,
                       BsRunScope* scope)
{
    return run->enter(run, frame, s, scope);
}

BsStraightRunner BsStraightRunnerOf(uint8_t runner)
{
    return runner == kPlainRunner ? RunPlain : runner == kCallerRunner ? RunCaller : RunFull;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
