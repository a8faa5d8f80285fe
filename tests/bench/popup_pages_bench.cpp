// Popup pages: a 10,000-character text cut into the pages of a popup box by the popup layout,
// beside a plain greedy word wrap of the same text with the same glyph widths.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/screen/PopupPages.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/text/TableFont.h"
#include "tests/text/text_fixtures.h"

namespace {

// Lays out one fixed text twice per iteration, first through CPopupPages and then through
// PlainPages, a single forward pass over the characters. Only the first is reported as the
// benchmark's time. Both averages go to the counters, with the two page counts beside them so the
// splits can be compared.
constexpr uint16_t kWidth = 600;
constexpr uint16_t kLines = 8;

std::u16string LongText()
{
    const char16_t* words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"consectetur", u"adipiscing"};
    std::u16string text;
    // One round of the seven words with their spaces is 50 characters, so 200 rounds land exactly
    // on 10,000.
    for (size_t i = 0; text.size() < 10000; i++)
        text += std::u16string(words[i % 7]) + u" ";
    text.resize(10000);
    return text;
}

// The plain wrap: letters 10 wide, spaces 5; a line breaks at its last space, pages of kLines.
size_t PlainPages(const std::u16string& text, std::vector<std::u16string>& pages)
{
    pages.clear();
    std::u16string page;
    // Both positions index into page, not text, so they start over when a page is cut.
    size_t lines = 1, lineStart = 0, lastSpace = std::u16string::npos;
    float width = 0.0f;
    for (size_t i = 0; i < text.size(); i++) {
        char16_t c = text[i];
        width += c == u' ' ? 5.0f : 10.0f;
        if (c == u' ')
            lastSpace = page.size();
        page += c;
        // A width of exactly 600 still fits. The first line overflows at the "l" of its second
        // "dolor", at 605; the space before that word becomes the newline, and "dol" carries over
        // with width 30.
        if (width > kWidth && lastSpace != std::u16string::npos && lastSpace >= lineStart) {
            page[lastSpace] = u'\n';
            lineStart = lastSpace + 1;
            width = 0.0f;
            for (size_t k = lineStart; k < page.size(); k++)
                width += page[k] == u' ' ? 5.0f : 10.0f;
            // On reaching a ninth line, its start moves to a new page. The resize also drops the
            // newline just written, and width already holds the carried part.
            if (++lines > kLines) {
                std::u16string rest = page.substr(lineStart);
                page.resize(lastSpace);
                pages.push_back(page);
                page = rest;
                lines = 1;
                lineStart = 0;
            }
        }
    }
    // The last page is added even when empty, so an empty text gives one page.
    pages.push_back(page);
    return pages.size();
}

void BM_PopupPages10000BesidePlainWrap(benchmark::State& state)
{
    WorldContext ctx{};
    CTableFont font(&ctx);
    std::vector<uint8_t> cache = MakeLayoutGlyphCache();
    if (QFailed(font.MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size()))) {
        state.SkipWithError("no glyph table");
        return;
    }
    const std::u16string text = LongText();
    CPopupPages pages(&font, SPopupSymbols(), nullptr, nullptr);
    SPopupBox box;
    box.width = kWidth;
    box.linesPerPage = kLines;
    std::vector<std::u16string> plain;
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pages.SetText(text.c_str(), box);
        // Read before t1, so whatever the call costs counts towards the popup layout.
        benchmark::DoNotOptimize(pages.GetPageCount());
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainPages(text, plain));
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    double n = (double)state.iterations();
    state.counters["pages"] = pages.GetPageCount();
    state.counters["plain_pages"] = (double)plain.size();
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["plain_ms"] = peer / n * 1000.0;
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}

}  // namespace

// Manual time makes the benchmark use the SetIterationTime values; otherwise the plain wrap would
// be counted as well.
BENCHMARK(BM_PopupPages10000BesidePlainWrap)->Unit(benchmark::kMillisecond)->UseManualTime();
