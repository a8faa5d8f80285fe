// A call whose instruction budget runs out at every instruction in turn, on the library's paths
// and through the handlers alone (ScriptDifferential.h).
#pragma once

#include <functional>
#include <string>

#include "tests/script/ScriptDifferential.h"

// Loads source on both sides, runs its top-level code, then for every budget from 1 to one past
// what name(arg) takes whole: sets the budget, lets before (if any) run on the side, sets the
// budget again and calls name(arg). The library's paths must stop with the handlers' status and
// last code, never less far than they (the dispatch loop may run on to the next instruction it
// checks) and with an error that starts "the call ran past <budget>" followed by errorAfterBudget;
// a call that ends must give the handlers' value and instruction count. wholeValue is what the
// call gives without a budget.
void ExpectEveryBudgetStopsAsTheHandlers(const char* source, const char* name, int64_t arg,
                                         const std::string& wholeValue, const std::string& errorAfterBudget,
                                         const std::function<void(DifferentialSide&)>& before = nullptr);
