// Loading 500 objects of 20 elements from plain files (element infos, drawn and collision models,
// modifiers, script registrations) beside reading the same files' bytes with stdio in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

constexpr int OBJECTS = 500;
constexpr uint32_t ELEMENTS = 20;

// Writes the input once: four files for each of the 500 objects, 2000 in all, listed in paths so
// that the plain loop reads exactly what the objects are given. The destructor removes the folder
// again.
struct BenchData {
    ObjectWorld world;
    std::string folder;
    std::vector<std::string> paths;

    BenchData()
    {
        folder = (std::filesystem::temp_directory_path() / "qualtro_bench_objects").string();
        std::filesystem::create_directories(folder + "/_raw.full.Win32");
        EIFile info = MakeElementInfo(ELEMENTS);
        for (EIElement& e : info.elements) {
            e.positions.push_back({1.0f, 2.0f, 0.0f, "moved"});
            e.animations.push_back({1, 0, 1.0f, 0, 0, "idle"});
        }
        info.sounds = {"click", "bell"};
        const std::vector<uint8_t> model = WriteModel(world.ctx.get(), ModelRecipe{ELEMENTS});
        std::array<AniSlot, 7> slots;
        // Only the scale slot is given data; the same seven slots are then repeated for all 20
        // elements.
        slots[SLOT_SCALE] = {2, ScaleModifierBytes({{10.0f, 1.0f}, {10.0f, 2.0f}})};
        const std::vector<uint8_t> ani = WriteAniRaw(ELEMENTS, std::vector<std::array<AniSlot, 7>>(ELEMENTS, slots));
        const std::vector<uint8_t> raw = WriteElementInfo(info);
        for (int i = 0; i < OBJECTS; i++) {
            const std::pair<const char16_t*, const std::vector<uint8_t>*> files[] = {
                {u".raw", &raw}, {u".obj.3dx", &model}, {u".col.3dx", &model}, {u".ani.raw", &ani}};
            for (const auto& f : files) {
                // FileName already begins with "_raw.full.Win32/", so the files land in the
                // directory created above.
                const std::string path = folder + "/" + QUtf16ToUtf8(ObjectWorld::FileName(i, f.first).c_str());
                FILE* out = std::fopen(path.c_str(), "wb");
                std::fwrite(f.second->data(), 1, f.second->size(), out);
                std::fclose(out);
                paths.push_back(path);
            }
        }
        // The trailing slash lets the relative names from FileName be appended directly to the
        // data folder.
        const std::u16string data = QUtf8ToUtf16(folder + "/");
        StrFormatW(world.ctx->m_szDataFolder, WORLD_TEXT_SIZE, u"%s", data.c_str());
        // Moves the objects off the default source 1, the world's files map, which stays empty
        // here.
        world.services.objectSource = 4;
    }
    ~BenchData() { std::filesystem::remove_all(folder); }
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Load500Objects(benchmark::State& state)
{
    // Static, so the files are written on the first call only and before any clock starts; later
    // calls of the benchmark reuse them.
    static BenchData data;
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        // Plain: every byte of the same files through stdio.
        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> buffer(1 << 16);
        size_t total = 0;
        for (const std::string& path : data.paths) {
            FILE* f = std::fopen(path.c_str(), "rb");
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
                total += n;
            std::fclose(f);
        }
        // Keeps the byte count in use, so that the compiler cannot drop the reading loop's result.
        benchmark::DoNotOptimize(total);
        const double plainSeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        // Holds the objects until the clock has been read, so that releasing them is not part of
        // the load time.
        std::vector<std::unique_ptr<CTestObject>> objects;
        for (int i = 0; i < OBJECTS; i++) {
            std::unique_ptr<CTestObject> o(new CTestObject(data.world.ctx.get(), 513, i));
            // The steps are spelled out because MakeObject reads element infos only when the files
            // map has the ".raw" entry, and here it has none. The model is loaded as well, which
            // MakeObject leaves out.
            if (QFailed(o->Load()) || QFailed(o->ReadElementInfos(ObjectWorld::FileName(i, u".raw").c_str())) ||
                QFailed(o->LoadReleaseModel(i))) {
                state.SkipWithError("an object did not load");
                return;
            }
            objects.push_back(std::move(o));
        }
        const double oursSeconds = Seconds(start);
        // With UseManualTime this is the time the benchmark reports, so the plain reading in the
        // same iteration does not count towards it.
        state.SetIterationTime(oursSeconds);
        ours += oursSeconds;
        plain += plainSeconds;
        // Released explicitly before the vector goes out of scope at the end of the iteration.
        for (auto& o : objects)
            o->Release();
    }
    // Both sums are in seconds over all iterations: 0.2 s over 4 iterations gives 50 ms. The ratio
    // below needs no such division, as the count cancels out.
    state.counters["plain_read_ms"] = plain * 1000.0 / (double)state.iterations();
    state.counters["load_ms"] = ours * 1000.0 / (double)state.iterations();
    state.counters["load_over_read"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_Load500Objects)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
