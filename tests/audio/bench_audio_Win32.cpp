// Loading a 30-second stereo WAV into a DirectSound buffer (the frame stall when the music
// switches) beside reading the same file's bytes into memory, in the same run; reports the ratio.
// Beside them, DirectSound alone creating and releasing a buffer of that size and format: with the
// read, the least any load can cost on this platform. And fresh memory of that size taken from
// the heap, written once and given back: what a new buffer's pages cost the system by themselves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "QualtroAudio/AudioEngineDX81.h"
#include "QualtroUtils/UtilsFile.h"
#include "tools/fixtures/FixturesWave.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole file in one ReadFile into a block kept between reads (as the sound's buffer memory is
// reused by the allocator from one load to the next).
size_t ReadBytes(const char16_t* path, std::vector<uint8_t>* block)
{
    HANDLE h = CreateFileW((LPCWSTR)path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    if (block->size() < size)
        block->resize(size);
    ReadFile(h, block->data(), size, &got, nullptr);
    CloseHandle(h);
    benchmark::DoNotOptimize(block->data());
    return got;
}

// A block of that size from the heap, each page written once, then freed.
void TouchFreshMemory(size_t bytes)
{
    uint8_t* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (!block)
        return;
    for (size_t i = 0; i < bytes; i += 4096)
        block[i] = 0;
    benchmark::DoNotOptimize(block);
    HeapFree(GetProcessHeap(), 0, block);
}

// A buffer of the size and format of the file's sound, created and released at once.
bool CreateBareBuffer(IDirectSound8* sound, DWORD bytes)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(description);
    description.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(sound->CreateSoundBuffer(&description, &buffer, nullptr)))
        return false;
    buffer->Release();
    return true;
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
    IDirectSound8* directSound = static_cast<SAudioDeviceDX81*>(ctx->m_pAudioDevice)->pDirectSound;
    double loadSeconds = 0, readSeconds = 0, createSeconds = 0, freshSeconds = 0;
    size_t bytes = 0;
    std::vector<uint8_t> block;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        bytes = ReadBytes(path.c_str(), &block);
        Clock::time_point t1 = Clock::now();
        if (QFailed(sound->LoadFromFile(path.c_str(), false)))
            state.SkipWithError("load failed");
        Clock::time_point t2 = Clock::now();
        if (!CreateBareBuffer(directSound, (DWORD)bytes))
            state.SkipWithError("no buffer");
        Clock::time_point t3 = Clock::now();
        TouchFreshMemory(bytes);
        Clock::time_point t4 = Clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        loadSeconds += std::chrono::duration<double>(t2 - t1).count();
        createSeconds += std::chrono::duration<double>(t3 - t2).count();
        freshSeconds += std::chrono::duration<double>(t4 - t3).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double n = (double)state.iterations();
    state.counters["load_ms"] = loadSeconds / n * 1000.0;
    state.counters["read_ms"] = readSeconds / n * 1000.0;
    state.counters["create_ms"] = createSeconds / n * 1000.0;
    state.counters["fresh_memory_ms"] = freshSeconds / n * 1000.0;
    state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0.0;
    state.counters["ratio_to_read_and_create"] =
        readSeconds + createSeconds > 0 ? loadSeconds / (readSeconds + createSeconds) : 0.0;
    state.counters["MB"] = bytes / 1e6;
    engine.DeleteAudioObject(sound);
    engine.Release();
    DestroyWindow(window);
    free(ctx);
    QFileDeleteA(file.c_str());
}
BENCHMARK(BM_LoadWav30sStereoAgainstFileRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
