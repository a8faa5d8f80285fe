// WAV layouts shared by the RIFF walk test and the mmio reader test: each with the format extra
// size and data size the reader must report, or refused.
#pragma once

#include <string>
#include <vector>

#include "tools/fixtures/FixturesWave.h"

// Builds a table of WAV recipes for tests to run a reader against. WaveCases starts each row from
// a default recipe with 600 patterned bytes from CountingBytes, lets the row's lambda change it,
// and pairs it with the expected outcome. A recipe is only a description: a test still has to turn
// it into file bytes. Rows with valid false carry 0 in both size fields, so there only the refusal
// has meaning.
struct WaveCase {
    std::string name;
    qfix::WavRecipe recipe;
    bool valid;
    uint16_t extraSize;  // cbSize kept
    uint32_t dataSize;   // bytes the reader hands out
};

// Steps by 7 modulo 256 (3, 10, 17 ...), so neighbouring bytes differ and a shifted or dropped
// byte shows up in a comparison.
inline qfix::Bytes CountingBytes(size_t n)
{
    qfix::Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(i * 7 + 3);
    return b;
}

inline std::vector<WaveCase> WaveCases()
{
    std::vector<WaveCase> cases;
    // The edit runs after the samples are filled in, which is what lets a row clear them.
    auto add = [&](const std::string& name, bool valid, uint16_t extra, uint32_t data, auto edit) {
        WaveCase c{name, qfix::WavRecipe(), valid, extra, data};
        c.recipe.samples = CountingBytes(600);
        edit(c.recipe);
        cases.push_back(c);
    };
    add("plain 16-byte PCM", true, 0, 600, [](qfix::WavRecipe&) {});
    add("18-byte PCM fmt keeps cbSize 0", true, 0, 600, [](qfix::WavRecipe& s) {
        s.formatSize = 18;
        s.extraSize = 7;
    });
    add("LIST before data", true, 0, 600, [](qfix::WavRecipe& s) { s.listBeforeData = true; });
    add("data before fmt", true, 0, 600, [](qfix::WavRecipe& s) { s.dataBeforeFormat = true; });
    add("stereo 8-bit", true, 0, 600, [](qfix::WavRecipe& s) {
        s.channels = 2;
        s.bitsPerSample = 8;
    });
    add("truncated data capped at the bytes present", true, 0, 600, [](qfix::WavRecipe& s) { s.dataSizeField = 1000; });
    add("16-byte non-PCM fmt has no extra", true, 0, 600, [](qfix::WavRecipe& s) { s.formatTag = 3; });
    // 22 bytes are the 16 basic ones, 2 for cbSize and the 4 extra bytes it announces.
    add("non-PCM extra bytes kept", true, 4, 600, [](qfix::WavRecipe& s) {
        s.formatTag = 2;
        s.formatSize = 22;
        s.extraSize = 4;
    });
    // An 18-byte chunk ends right after cbSize, so none of the 40 announced bytes fit.
    add("non-PCM extra larger than its chunk", false, 0, 0, [](qfix::WavRecipe& s) {
        s.formatTag = 2;
        s.formatSize = 18;
        s.extraSize = 40;
    });
    add("fmt shorter than 16 bytes", false, 0, 0, [](qfix::WavRecipe& s) { s.formatSize = 14; });
    add("no channels", false, 0, 0, [](qfix::WavRecipe& s) { s.channels = 0; });
    add("block align 0", false, 0, 0, [](qfix::WavRecipe& s) { s.bitsPerSample = 4; });
    add("missing fmt", false, 0, 0, [](qfix::WavRecipe& s) { s.withFormat = false; });
    add("missing data", false, 0, 0, [](qfix::WavRecipe& s) { s.withData = false; });
    add("empty data", false, 0, 0, [](qfix::WavRecipe& s) { s.samples.clear(); });
    // Unlike the truncated row, which still has 600 bytes to cap to, nothing follows this header.
    add("data header past the end", false, 0, 0, [](qfix::WavRecipe& s) {
        s.dataSizeField = 600;
        s.samples.clear();
    });
    add("not WAVE", false, 0, 0, [](qfix::WavRecipe& s) { s.form = "AVI "; });
    return cases;
}
