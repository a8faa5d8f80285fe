// One side of a differential run: a test host whose module runs either on the library's handler
// table (the dispatch loop's own paths) or on wrappers around the same handlers (every
// instruction through its handler, the reference). Both sides of a run must report the same.
#pragma once

#include <string>
#include <vector>

#include "tests/script/ScriptTestHost.h"

struct DifferentialSide {
    ScriptHost host;
    std::string snaps;  // what snap() saw
    BrixScriptHandler addHandler;  // the side's addition handler, which swap() puts back

    // Registers, after the test host's functions, snap() (records the saved frames and globals as
    // the running script's host sees them), look() (records the last code and the frame table's
    // records as they stand), again() (runs inner() of the same module from inside the call and
    // returns its value) and swap() (puts a handler of the host's own in for the addition, or the
    // side's own back).
    explicit DifferentialSide(bool throughHandlers);
    ~DifferentialSide();

    // For a side that runs through its handlers: from now on each call stops with a failure once
    // it has run more than instructions through them (nested runs included), made a text longer
    // than textBytes or traced more than a megabyte in all; OverBudget() then says so. One side
    // at a time is bounded.
    void Bound(uint64_t instructions, size_t textBytes);
    bool OverBudget() const;

    // Runs name (nullptr: the top-level code); arg >= 0 passes it as the only parameter with a
    // return value. Returns the status, value, error text, trace, snapshots, instruction count
    // and saved state after the call.
    std::string Call(const char* name, bool resume, int64_t pending, int64_t arg);
    // Saves the globals and frames and loads them back, as a saved game restores them.
    std::string Restore();
};

// The saved frames and globals in hex, and the frame table as a host reads it from the records:
// per entry its id, pc, user value, function, block, borrowed flag, its stack's users, caller and
// child and generation.
std::string SavedState(BrixScriptContext* ctx, BrixScriptModule* mod);
std::string FrameTable(BrixScriptModule* mod);

// Runs the top-level code, then f and g (if there are) with 3 from the start, resumed after a
// wait, saved and restored and resumed, then each with 40: every call first on reference, whose
// budget must be set (Bound), and then, unless that ran past its budget, on fast. Returns both
// reports of the first call whose reports differ, else an empty text.
std::string FirstDifference(DifferentialSide& fast, DifferentialSide& reference);

// The field of a call's report (DifferentialSide::Call) after name, up to the next space.
std::string ReportField(const std::string& report, const std::string& name);

// The module image of source compiled for a side and rewritten by UseRareInstructions
// (LoopProgram.h); empty when the source does not compile.
std::vector<uint8_t> RareInstructionImage(const std::string& source);
