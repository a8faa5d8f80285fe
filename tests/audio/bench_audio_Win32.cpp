// Loading a 30-second stereo WAV into a DirectSound buffer (the frame stall when the music
// switches) beside reading the same file's bytes into memory, in the same run; reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "QualtroAudio/AudioEngineDX81.h"
#include "QualtroUtils/UtilsFile.h"
#include "tools/fixtures/FixturesWave.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole file in one ReadFile into a fresh block.
size_t ReadBytes(const char16_t* path)
{
    HANDLE h = CreateFileW((LPCWSTR)path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    std::vector<uint8_t> bytes(size);
    ReadFile(h, bytes.data(), size, &got, nullptr);
    CloseHandle(h);
    benchmark::DoNotOptimize(bytes.data());
    return got;
}

void BM_LoadWav30sStereoAgainstFileRead(benchmark::State& state)
{
    const std::string file = "bench_30s_stereo.wav";
    qfix::WriteFileBytes(file, qfix::MakePcmWav(2, 44100, qfix::MakeToneSamples(2, 44100, 30.0, 440, 0.5)));
    std::u16string path = QUtf8ToUtf16(file);
    WorldContext* ctx = static_cast<WorldContext*>(calloc(1, sizeof(WorldContext)));
    HWND window = CreateWindowW(L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                nullptr);
    CAudioEngineDX81 engine(ctx);
    if (QFailed(engine.Load(window))) {
        state.SkipWithError("no DirectSound device");
        return;
    }
    CAudioObject* sound = engine.CreateAudioObject(AUDIO_FLAG_MUSIC, 0);
    double loadSeconds = 0, readSeconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        bytes = ReadBytes(path.c_str());
        Clock::time_point t1 = Clock::now();
        if (QFailed(sound->LoadFromFile(path.c_str(), false)))
            state.SkipWithError("load failed");
        Clock::time_point t2 = Clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        loadSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double n = (double)state.iterations();
    state.counters["load_ms"] = loadSeconds / n * 1000.0;
    state.counters["read_ms"] = readSeconds / n * 1000.0;
    state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0.0;
    state.counters["MB"] = bytes / 1e6;
    engine.DeleteAudioObject(sound);
    engine.Release();
    DestroyWindow(window);
    free(ctx);
    QFileDeleteA(file.c_str());
}
BENCHMARK(BM_LoadWav30sStereoAgainstFileRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
