// Source texts of loop-heavy programs made from bytes: every byte string gives a program that
// compiles, with for and while loops, breaks and continues, nested blocks, calls, values that turn
// float or text, and calls of the differential host's functions (ScriptDifferential.h) in the
// rounds. The program has the functions f(n), g(n) and inner().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte of an input the differential fuzzer takes as bytes for LoopProgram.
constexpr uint8_t kLoopProgramTag = 0xFF;

std::string LoopProgram(const uint8_t* data, size_t size);
