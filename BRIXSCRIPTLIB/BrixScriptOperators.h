// The operators from OP_MUL to OP_OR on two numbers of one kind: the one definition that the
// handlers and every compiled path of the library use. An operator is named by its distance from
// OP_MUL; the conversions between kinds are the handlers' own (BrixScriptValue.cpp).
#pragma once

#include <cstdint>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScript.h"

namespace BsOperators {

enum : uint32_t { kMul, kDiv, kAdd, kSub, kEq, kNe, kLt, kLe, kGt, kGe, kAnd, kOr, kCount };
static_assert(kCount == OP_OR - OP_MUL + 1, "one operator per opcode from OP_MUL to OP_OR");

inline uint32_t OfOpcode(uint32_t op) { return op - OP_MUL; }

inline float Float(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t Bits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Whether operator k works out on two integers: everything but a division by zero.
inline bool TakesIntegers(uint32_t k, uint32_t e) { return k != kDiv || e != 0; }

// Operator k on two integers (a division only by a non-zero one).
__attribute__((always_inline)) inline uint32_t OnIntegers(uint32_t k, uint32_t d, uint32_t e)
{
    switch (k) {
    case kMul: return d * e;
    case kDiv: return d / e;
    case kAdd: return d + e;
    case kSub: return d - e;
    case kEq: return d == e;
    case kNe: return d != e;
    case kLt: return d < e;
    case kLe: return d <= e;
    case kGt: return d > e;
    case kGe: return d >= e;
    case kAnd: return d && e;
    default: return d || e;
    }
}

// Whether operator k takes two floats (the logical ones do not), and whether its answer is a
// float (arithmetic) rather than an integer (a comparison).
inline bool TakesFloats(uint32_t k) { return k <= kGe; }
inline bool GivesFloat(uint32_t k) { return k <= kSub; }

// Operator k (one TakesFloats allows) on the bits of two floats: the bits of the float answer, or
// the integer answer of a comparison.
__attribute__((always_inline)) inline uint32_t OnFloats(uint32_t k, uint32_t dBits, uint32_t eBits)
{
    float d = Float(dBits), e = Float(eBits);
    switch (k) {
    case kMul: return Bits(d * e);
    case kDiv: return Bits(d / e);
    case kAdd: return Bits(d + e);
    case kSub: return Bits(d - e);
    case kEq: return d == e;
    case kNe: return d != e;
    case kLt: return d < e;
    case kLe: return d <= e;
    case kGt: return d > e;
    default: return d >= e;
    }
}

}  // namespace BsOperators
