// Parameter getters on a 2,000-line text.
#include <benchmark/benchmark.h>

#include <string>

#include "QualtroUtils/UtilsParameters.h"

namespace {

// 100 sections of 19 keys: 2,000 lines.
const std::string& Text()
{
    // Filled on the first call and kept until the program ends, so pointers into it stay valid for
    // the parameter objects built on it.
    static std::string text;
    if (text.empty())
        for (int s = 0; s < 100; s++) {
            text += "[SECTION_" + std::to_string(s) + "]\n";
            // A value tells its place: key 9 of section 50 holds 50 * 100 + 9 = 5009.
            for (int k = 0; k < 19; k++)
                text += "KEY_" + std::to_string(k) + " = " + std::to_string(s * 100 + k) + "\n";
        }
    return text;
}

void BM_ParamsGetIntLastSection(benchmark::State& state)
{
    CParametersStatic p(Text().data(), (uint32_t)Text().size());
    // This pair is the last line of the text, with the value 9918.
    for (auto _ : state)
        benchmark::DoNotOptimize(p.GetInt(u"SECTION_99", u"KEY_18", 0));
}
BENCHMARK(BM_ParamsGetIntLastSection)->Unit(benchmark::kMicrosecond);

void BM_ParamsGetStringMiddle(benchmark::State& state)
{
    CParametersStatic p(Text().data(), (uint32_t)Text().size());
    // The value read here, 5009, needs four characters; the 260 in the call must match this size.
    char16_t out[260];
    for (auto _ : state)
        benchmark::DoNotOptimize(p.GetString(u"SECTION_50", u"KEY_9", u"", out, 260));
}
BENCHMARK(BM_ParamsGetStringMiddle)->Unit(benchmark::kMicrosecond);

void BM_ParamsGetIntSameSectionMode1(benchmark::State& state)
{
    CParametersStatic p(Text().data(), (uint32_t)Text().size());
    p.SetFindMode(1);
    int k = 0;
    // The first, middle and last of the section's 19 keys, asked for in turn.
    const char16_t* keys[] = {u"KEY_0", u"KEY_9", u"KEY_18"};
    for (auto _ : state)
        benchmark::DoNotOptimize(p.GetInt(u"SECTION_99", keys[k++ % 3], 0));
}
BENCHMARK(BM_ParamsGetIntSameSectionMode1)->Unit(benchmark::kMicrosecond);

}  // namespace
