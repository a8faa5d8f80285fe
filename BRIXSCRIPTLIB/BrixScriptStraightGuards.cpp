// Straight runs: the guards of the stack a run starts with, merged. A stretch of them reads the
// stack and the map only and changes nothing but registers of its own, so they may run in any
// order: a map entry's slot and that slot's kind are checked in one step, and map entries that
// must hold no slot in threes.
#include "BRIXSCRIPTLIB/BrixScriptStraightCompiler.h"

using namespace BsStraight;

namespace BsStraightCompile {

namespace {

inline bool IsStackGuard(uint8_t code)
{
    return code == kGuardFresh || code == kGuardMapped || code == kGuardSlot || code == kGuardLoad ||
           code == kGuardAlias;
}

inline bool IsSlotGuard(uint8_t code) { return code == kGuardSlot || code == kGuardLoad; }

// The step for the map entries in fresh that must hold no slot (one to three of them).
BsStraightStep FreshGuard(const uint32_t* fresh, uint32_t count)
{
    uint8_t code = count == 3 ? kGuardFreshThree : count == 2 ? kGuardFreshTwo : kGuardFresh;
    return {code, 0, 0, 0, fresh[0], count > 1 ? fresh[1] : 0, count > 2 ? fresh[2] : 0, {NULL}};
}

// The merged steps of the guards in[0..count) in out; how many.
uint32_t MergeStretch(const BsStraightStep* in, uint32_t count, BsStraightStep* out)
{
    bool merged[kMaxSteps] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (in[i].code != kGuardMapped)
            continue;
        for (uint32_t j = 0; j < count; ++j) {
            if (merged[j] || !IsSlotGuard(in[j].code) || in[j].index != in[i].other)
                continue;
            out[n] = in[j];
            out[n].code = in[j].code == kGuardLoad ? kGuardMappedLoad : kGuardMappedSlot;
            out[n++].extra = in[i].index;
            merged[i] = merged[j] = true;
            break;
        }
    }
    uint32_t fresh[3];
    uint32_t freshCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (in[i].code != kGuardFresh)
            continue;
        merged[i] = true;
        fresh[freshCount++] = in[i].index;
        if (freshCount == 3) {
            out[n++] = FreshGuard(fresh, freshCount);
            freshCount = 0;
        }
    }
    if (freshCount)
        out[n++] = FreshGuard(fresh, freshCount);
    for (uint32_t i = 0; i < count; ++i)
        if (!merged[i])
            out[n++] = in[i];
    return n;
}

}  // namespace

uint32_t MergeGuards(BsStraightStep* steps, uint32_t count)
{
    bool target[kMaxSteps + 1] = {};
    for (uint32_t i = 0; i < count; ++i)
        if (JumpsToStep(steps[i].code) && steps[i].other <= count)
            target[steps[i].other] = true;
    // Where each step that starts a stretch (or is none) ends up.
    uint32_t movedTo[kMaxSteps + 1] = {};
    BsStraightStep out[kMaxSteps];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count;) {
        movedTo[i] = n;
        uint32_t end = i + 1;
        if (!IsStackGuard(steps[i].code)) {
            out[n++] = steps[i];
        } else {
            while (end < count && IsStackGuard(steps[end].code) && !target[end])
                ++end;
            n += MergeStretch(steps + i, end - i, out + n);
        }
        i = end;
    }
    movedTo[count] = n;
    for (uint32_t i = 0; i < n; ++i)
        if (JumpsToStep(out[i].code) && out[i].other <= count)
            out[i].other = movedTo[out[i].other];
    memcpy(steps, out, (size_t)n * sizeof(BsStraightStep));
    return n;
}

}  // namespace BsStraightCompile
