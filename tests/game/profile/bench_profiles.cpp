// Save and load of a profile of 500 objects of 20 elements each, beside the plain writing and
// reading of the same number of bytes through the C library (the ratio is the cost of the
// chunk document, the checks and the safe replace).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "tests/game/support/ProfileWorld.h"
#include "tests/utils_core/ScratchFolder.h"

namespace {

constexpr int kBenchObjects = 500;
constexpr int kBenchElements = 20;

struct BigProfile {
    std::string appData = FreshAppData();
    ProfileWorld w{appData};
    std::u16string path;
    size_t bytes = 0;

    BigProfile()
    {
        w.objects.objects.resize(kBenchObjects);
        for (int i = 0; i < kBenchObjects; i++) {
            TestObjectState& o = w.objects.objects[i];
            o.kind = OBJECT_KIND_LEVEL;
            o.version = 3;
            o.name = "object" + std::to_string(i);
            o.state = std::string(180, (char)i);
            o.elements.resize(kBenchElements);
            for (int e = 0; e < kBenchElements; e++)
                o.elements[e] = {"item" + std::to_string(e), std::string(220, (char)e)};
        }
        w.profiles->StartNewGame(0, 0, 0);
        w.profiles->SaveProfile(0);
        path = w.FilePath(0);
        bytes = w.FileBytes(0).size();
    }
};

// The benchmark's scratch folder goes when the program ends.
struct ScratchRemoval {
    std::string dir = ScratchDir();
    ~ScratchRemoval()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(dir), ec);
    }
} g_scratchRemoval;

BigProfile& Profile()
{
    static BigProfile* profile = new BigProfile();
    return *profile;
}

void BM_ProfileSave(benchmark::State& state)
{
    BigProfile& p = Profile();
    for (auto _ : state) {
        p.w.profiles->GetProfile(0)->bChanged = 1;
        benchmark::DoNotOptimize(p.w.profiles->SaveProfile(0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.bytes);
}

void BM_ProfileLoad(benchmark::State& state)
{
    BigProfile& p = Profile();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.w.profiles->LoadProfile(0, nullptr));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.bytes);
}

// The same bytes written with fwrite, flushed to the disk and renamed over the old file.
void BM_PlainSave(benchmark::State& state)
{
    BigProfile& p = Profile();
    std::string data(p.bytes, 'x');
    std::u16string temporary = p.path + u".plain";
    for (auto _ : state) {
        FILE* file = QFileOpenW(temporary.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), file);
        QFileFlushToDisk(file);
        std::fclose(file);
        benchmark::DoNotOptimize(QFileReplaceW(temporary.c_str(), (p.path + u".copy").c_str()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.bytes);
}

// The same bytes read with fread into memory.
void BM_PlainLoad(benchmark::State& state)
{
    BigProfile& p = Profile();
    std::string data(p.bytes, '\0');
    for (auto _ : state) {
        FILE* file = QFileOpenW(p.path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(&data[0], 1, data.size(), file));
        std::fclose(file);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.bytes);
}

}  // namespace

BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond);
