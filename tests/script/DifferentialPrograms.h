// The programs the differential test runs on both sides, call by call (script_differential.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/script/ScriptDifferential.h"

struct DifferentialStep {
    const char* name;  // nullptr: the top-level code
    bool resume;
    int64_t pending;
    int64_t arg;  // -1: no values; else run as name(arg) with a return value; -2: save and restore
};

struct DifferentialProgram {
    const char* label;
    const char* source;
    std::vector<DifferentialStep> steps;
};

inline const DifferentialStep kTop = {nullptr, false, -1, -1};
inline const DifferentialStep kRestore = {nullptr, false, -1, -2};

inline std::string RunStep(DifferentialSide& side, const DifferentialStep& step)
{
    return step.arg == -2 ? side.Restore() : side.Call(step.name, step.resume, step.pending, step.arg);
}

const std::vector<DifferentialProgram>& CallAndBlockPrograms();
const std::vector<DifferentialProgram>& LoopPrograms();
const std::vector<DifferentialProgram>& HostCallPrograms();

// Every program above, in that order.
const std::vector<DifferentialProgram>& DifferentialPrograms();
// The program of that label; nullptr when there is none.
const DifferentialProgram* FindDifferentialProgram(const std::string& label);
