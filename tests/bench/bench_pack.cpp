// Pack index build and indexed lookups over 20,000 entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "tools/packtools/PackTools.h"

namespace {

constexpr int kEntries = 20000;

std::string EntryName(int i)
{
    // 7 shares no factor with 20000, so each i gets its own scene number, out of step with i: 3000
    // gives 21000 % 20000, scene_1000.
    return "textures/scene_" + std::to_string(i * 7 % kEntries) + "/item_" + std::to_string(i) + ".png";
}

// The pack, written once into the temporary folder and deleted when the program ends.
struct BenchPack {
    BenchPack()
    {
        std::error_code ec;
        path = (std::filesystem::temp_directory_path(ec) / "qualtro_bench_pack.pak").u8string();
        CPackWriter w;
        for (int i = 0; i < kEntries; i++)
            w.Add(EntryName(i), std::string(16 + i % 48, 'd'));
        w.WriteFile(path);
        OpenResPacker(&packer, QUtf8ToUtf16(path).c_str());
    }
    ~BenchPack()
    {
        // Close before deleting, since Windows can refuse to delete a file that is still open.
        CloseResPacker(&packer);
        QFileDeleteW(QUtf8ToUtf16(path).c_str());
    }
    std::string path;
    ResPacker packer;
};

ResPacker* Pack()
{
    // Built on the first call and shared by the benchmarks here, so an index one of them loads
    // belongs to this one packer until it is released.
    static BenchPack pack;
    return &pack.packer;
}

std::u16string Wide(const std::string& s)
{
    // Widens byte by byte, which is correct for ASCII only; the names from EntryName are ASCII.
    return std::u16string(s.begin(), s.end());
}

void BM_PackIndexBuild(benchmark::State& state)
{
    ResPacker* p = Pack();
    for (auto _ : state) {
        QSTATUS s = LoadResPackerDichotomy(p);
        benchmark::DoNotOptimize(s);
    }
    ReleaseResPackerDichotomy(p);
}
BENCHMARK(BM_PackIndexBuild)->Unit(benchmark::kMillisecond);

void BM_PackIndexedLookup(benchmark::State& state)
{
    ResPacker* p = Pack();
    LoadResPackerDichotomy(p);
    std::vector<std::u16string> names;
    // The largest product is 1023 * 19 = 19437, below kEntries, so these are 1024 different
    // entries spread over the pack.
    for (int i = 0; i < 1024; i++)
        names.push_back(Wide(EntryName(i * 19 % kEntries)));
    size_t i = 0;
    for (auto _ : state) {
        // 1024 is a power of two, so the mask wraps the index: 1024 & 1023 is 0.
        QSTATUS s = FindResPackerEntry(names[i++ & 1023].c_str(), p);
        benchmark::DoNotOptimize(s);
    }
    ReleaseResPackerDichotomy(p);
}
BENCHMARK(BM_PackIndexedLookup)->Unit(benchmark::kNanosecond);

// The search alone: a missing name runs the whole binary search and never touches the file.
void BM_PackIndexedLookupMissing(benchmark::State& state)
{
    ResPacker* p = Pack();
    LoadResPackerDichotomy(p);
    std::vector<std::u16string> names;
    // Names in the pack end in .png, so the added x makes each of these miss.
    for (int i = 0; i < 1024; i++)
        names.push_back(Wide(EntryName(i * 19 % kEntries) + "x"));
    size_t i = 0;
    for (auto _ : state) {
        QSTATUS s = FindResPackerEntry(names[i++ & 1023].c_str(), p);
        benchmark::DoNotOptimize(s);
    }
    ReleaseResPackerDichotomy(p);
}
BENCHMARK(BM_PackIndexedLookupMissing)->Unit(benchmark::kNanosecond);

}  // namespace
