// Source texts of loop-heavy programs made from bytes: every byte string gives a program that
// compiles, with for and while loops, breaks and continues, nested blocks, if / else-if chains,
// calls with 0 to 6 values and early returns (from loops too), every operator on integers,
// floats and texts, values that turn float or text, rounds that make script calls alone, and calls
// of the differential host's functions (ScriptDifferential.h) in the rounds. The program has the functions f(n), g(n) and inner().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte of an input the differential fuzzer takes as bytes for LoopProgram.
constexpr uint8_t kLoopProgramTag = 0xFF;

std::string LoopProgram(const uint8_t* data, size_t size);

struct BrixScriptModule;

// Rewrites a compiled program to use the two instructions the compiler never emits: of the
// condition tests of if and else-if blocks, every third becomes a jump to the block's end when
// zero, and the comparison that made every third other one a logical not of its destination.
void UseRareInstructions(BrixScriptModule* mod);
