/*
 * Measures how many instructions a call takes without a budget, then repeats it with each budget
 * from 1 to one past that number. Every round makes a new pair of sides, so nothing left by a
 * stopped call reaches the next budget. The reports of the two sides are then compared field by
 * field. A failed ASSERT leaves only this function, and the calling test goes on.
 */
#include "tests/script/BudgetSweep.h"

#include <gtest/gtest.h>

void ExpectEveryBudgetStopsAsTheHandlers(const char* source, const char* name, int64_t arg,
                                         const std::string& wholeValue, const std::string& errorAfterBudget,
                                         const std::function<void(DifferentialSide&)>& before)
{
    uint64_t whole = 0;
    {
        DifferentialSide probe(true);
        ASSERT_EQ(probe.host.Load(source), 0) << probe.host.Error();
        probe.Call(nullptr, false, -1, -1);
        // The counter already holds the top-level code's instructions, so only the difference
        // belongs to the call.
        uint64_t start = probe.host.ctx->instructionCount;
        ASSERT_EQ(wholeValue, ReportField(probe.Call(name, false, -1, arg), "value"));
        whole = probe.host.ctx->instructionCount - start;
    }
    // Guards against a sweep too short to stop the call in interesting places.
    ASSERT_GT(whole, 100u);
    for (uint64_t budget = 1; budget <= whole + 1; ++budget) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        DifferentialSide fast(false), reference(true);
        std::string reports[2];
        DifferentialSide* sides[2] = {&fast, &reference};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(sides[i]->host.Load(source), 0);
            sides[i]->Call(nullptr, false, -1, -1);
            sides[i]->host.ctx->instructionBudget = budget;
            if (before)
                before(*sides[i]);
            // Set again because before may run script and use up or change the budget set above.
            sides[i]->host.ctx->instructionBudget = budget;
            reports[i] = sides[i]->Call(name, false, -1, arg);
        }
        const std::string& seen = reports[0];
        const std::string& expected = reports[1];
        ASSERT_EQ(ReportField(seen, "status"), ReportField(expected, "status")) << seen << "\n" << expected;
        ASSERT_EQ(ReportField(seen, "code"), ReportField(expected, "code")) << seen << "\n" << expected;
        uint64_t fastCount = std::stoull(ReportField(seen, "count"));
        uint64_t referenceCount = std::stoull(ReportField(expected, "count"));
        if (ReportField(expected, "status") == "0") {
            EXPECT_EQ(ReportField(seen, "value"), ReportField(expected, "value"));
            EXPECT_EQ(fastCount, referenceCount);
        } else {
            EXPECT_NE(std::string::npos,
                      fast.host.Error().find("the call ran past " + std::to_string(budget) + errorAfterBudget))
                << fast.host.Error();
            // The fast side may overrun the budget a little, but must not stop earlier than the
            // handlers.
            EXPECT_GE(fastCount, referenceCount);
        }
    }
}
