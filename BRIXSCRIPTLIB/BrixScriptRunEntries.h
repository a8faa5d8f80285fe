// The entries of the threaded runners of fused paths (Path::RunWhile) and of inner loops' rounds
// (RunSteps in BrixScriptNestedLoop.cpp), one for each run code, so that the two run steps alike.
// The runner names its values v and its step st, keeps BS_RUN_ENTRY_TABLE as kAt, and defines
// BS_RUN_NEXT() (on to the next step, or out at the end of its steps) and BS_RUN_STOP(ahead) (out,
// stopped at the step ahead steps past st) before BS_RUN_ENTRIES stands in its body.
#pragma once

#if defined(__GNUC__)

// The label of each run code; region: the one for kRegionCode.
#define BS_RUN_ENTRY_TABLE(region)                                                                                  \
    {&&mul,   &&div,   &&add,   &&sub,    &&eq,     &&ne,     &&lt,     &&le,   &&gt,    &&ge,    &&and_,  &&or_,  \
     &&guard, &&guard, &&guard, &&guard,  &&fmul,   &&fdiv,   &&fadd,   &&fsub, &&feq,   &&fne,   &&flt,   &&fle,  \
     &&fgt,   &&fge,   &&guard, &&guard,  &&guard,  &&guard,  &&guard,  &&guard, &&guard, &&pathZero, &&guard,     \
     &&region, &&eqZ,  &&neZ,   &&ltZ,    &&leZ,    &&gtZ,    &&geZ,    &&eqNZ, &&neNZ,  &&ltNZ,  &&leNZ,  &&gtNZ, \
     &&geNZ,  &&feqZ,  &&fneZ,  &&fltZ,   &&fleZ,   &&fgtZ,   &&fgeZ,   &&feqNZ, &&fneNZ, &&fltNZ, &&fleNZ,        \
     &&fgtNZ, &&fgeNZ}

#define BS_RUN_OPERATOR(label, on, k)          \
    label:                                     \
    v[st->out] = on(k, v[st->x], v[st->y]);    \
    BS_RUN_NEXT();

// A comparison and the test of its answer (the next step, passed over when it holds).
#define BS_RUN_TESTED(label, on, k, stopWhen)                     \
    label:                                                        \
    if ((v[st->out] = on(k, v[st->x], v[st->y])) == stopWhen)     \
        BS_RUN_STOP(1);                                           \
    ++st;                                                         \
    BS_RUN_NEXT();

#define BS_RUN_ENTRIES                                              \
    BS_RUN_OPERATOR(mul, OnIntegers, kMul)                          \
    BS_RUN_OPERATOR(div, OnIntegers, kDiv)                          \
    BS_RUN_OPERATOR(add, OnIntegers, kAdd)                          \
    BS_RUN_OPERATOR(sub, OnIntegers, kSub)                          \
    BS_RUN_OPERATOR(eq, OnIntegers, kEq)                            \
    BS_RUN_OPERATOR(ne, OnIntegers, kNe)                            \
    BS_RUN_OPERATOR(lt, OnIntegers, kLt)                            \
    BS_RUN_OPERATOR(le, OnIntegers, kLe)                            \
    BS_RUN_OPERATOR(gt, OnIntegers, kGt)                            \
    BS_RUN_OPERATOR(ge, OnIntegers, kGe)                            \
    BS_RUN_OPERATOR(and_, OnIntegers, kAnd)                         \
    BS_RUN_OPERATOR(or_, OnIntegers, kOr)                           \
    BS_RUN_OPERATOR(fmul, OnFloats, kMul)                           \
    BS_RUN_OPERATOR(fdiv, OnFloats, kDiv)                           \
    BS_RUN_OPERATOR(fadd, OnFloats, kAdd)                           \
    BS_RUN_OPERATOR(fsub, OnFloats, kSub)                           \
    BS_RUN_OPERATOR(feq, OnFloats, kEq)                             \
    BS_RUN_OPERATOR(fne, OnFloats, kNe)                             \
    BS_RUN_OPERATOR(flt, OnFloats, kLt)                             \
    BS_RUN_OPERATOR(fle, OnFloats, kLe)                             \
    BS_RUN_OPERATOR(fgt, OnFloats, kGt)                             \
    BS_RUN_OPERATOR(fge, OnFloats, kGe)                             \
    BS_RUN_TESTED(eqZ, OnIntegers, kEq, 0u)                         \
    BS_RUN_TESTED(neZ, OnIntegers, kNe, 0u)                         \
    BS_RUN_TESTED(ltZ, OnIntegers, kLt, 0u)                         \
    BS_RUN_TESTED(leZ, OnIntegers, kLe, 0u)                         \
    BS_RUN_TESTED(gtZ, OnIntegers, kGt, 0u)                         \
    BS_RUN_TESTED(geZ, OnIntegers, kGe, 0u)                         \
    BS_RUN_TESTED(eqNZ, OnIntegers, kEq, 1u)                        \
    BS_RUN_TESTED(neNZ, OnIntegers, kNe, 1u)                        \
    BS_RUN_TESTED(ltNZ, OnIntegers, kLt, 1u)                        \
    BS_RUN_TESTED(leNZ, OnIntegers, kLe, 1u)                        \
    BS_RUN_TESTED(gtNZ, OnIntegers, kGt, 1u)                        \
    BS_RUN_TESTED(geNZ, OnIntegers, kGe, 1u)                        \
    BS_RUN_TESTED(feqZ, OnFloats, kEq, 0u)                          \
    BS_RUN_TESTED(fneZ, OnFloats, kNe, 0u)                          \
    BS_RUN_TESTED(fltZ, OnFloats, kLt, 0u)                          \
    BS_RUN_TESTED(fleZ, OnFloats, kLe, 0u)                          \
    BS_RUN_TESTED(fgtZ, OnFloats, kGt, 0u)                          \
    BS_RUN_TESTED(fgeZ, OnFloats, kGe, 0u)                          \
    BS_RUN_TESTED(feqNZ, OnFloats, kEq, 1u)                         \
    BS_RUN_TESTED(fneNZ, OnFloats, kNe, 1u)                         \
    BS_RUN_TESTED(fltNZ, OnFloats, kLt, 1u)                         \
    BS_RUN_TESTED(fleNZ, OnFloats, kLe, 1u)                         \
    BS_RUN_TESTED(fgtNZ, OnFloats, kGt, 1u)                         \
    BS_RUN_TESTED(fgeNZ, OnFloats, kGe, 1u)                         \
    guard: /* a guard, or a path's that holds when its node is not zero */ \
    if (v[st->x] == 0)                                              \
        BS_RUN_STOP(0);                                             \
    BS_RUN_NEXT();                                                  \
    pathZero:                                                       \
    if (v[st->x] != 0)                                              \
        BS_RUN_STOP(0);                                             \
    BS_RUN_NEXT();

#endif
