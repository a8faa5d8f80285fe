// Loops whose rounds call out, to host functions (host loops) or script functions (call loops),
// run by one runner (BrixScriptRoundRunner.cpp), and the run loop's part in running their script
// calls (BrixScriptCallGlue.cpp).
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptHeldFrames.h"

// What the run loop gives a loop that runs its own rounds: its held frames (empty when the loop
// starts) and the function whose returns give the library's caller its value.
struct BsLoopRun {
    BsHold::HeldFrames* held;
    const BrixScriptFunction* valueFunction;
    uintptr_t* values;
};

// Whether a loop block's rounds may run as a host loop: data instructions, conditions and entries
// of plain blocks, with host calls in the first entered block (or the loop block when it enters none).
bool BsIsHostLoop(BrixScriptFunction* fn, BrixScriptBlock* loop);
// Runs rounds of a host loop in held frames of its own, entered for real where the dispatch loop
// takes over (BsRunFusedLoop's contract).
QSTATUS BsRunHostLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame);
// Whether a loop block's rounds may run as a call loop: the shape of a host loop with script calls
// in place of host calls.
bool BsIsCallLoop(BrixScriptFunction* fn, BrixScriptBlock* loop);
// Runs rounds of a call loop in held frames (BsRunFusedLoop's contract; the run's held frames may
// hold the frame it goes on in).
QSTATUS BsRunCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run);
// Runs rounds of a call loop from its held frame, the innermost of the run's held frames, as
// BsRunCallLoop runs them from a frame entered for real (the frames stay held where it hands over
// or leaves the loop); *ran false when the rounds were left to the run loop, with nothing done.
QSTATUS BsRunHeldCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                          const BsLoopRun& run, bool* ran);
// Whether a loop block's rounds branch around calls: its entered blocks enter blocks too
// (BrixScriptBranchRounds.cpp), holding data instructions, conditions and script or host calls.
bool BsIsBranchingCallLoop(BrixScriptFunction* fn, BrixScriptBlock* loop);
// Runs rounds of a branching call loop (BsRunCallLoop's contract).
QSTATUS BsRunBranchingCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                               const BsLoopRun& run);
