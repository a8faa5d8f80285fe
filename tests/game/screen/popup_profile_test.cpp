// The popups' profile chunk: a round trip of everything shown, and records whose offsets, pages,
// groups or owners do not fit what exists, which are dropped while the others load.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QualtroUtils/ChunkSync.h"
#include "tests/game/screen/PopupWorld.h"
#include "tests/support/ChunkRoundTrip.h"

using namespace popuptest;

namespace {

// The popup text record field by field, as a profile holds it.
struct TextRecord {
    // Counted from 0 the text is 14 characters long, with the # at index 11 and the second section
    // at 12. The offsets in the fields below and in the mutated cases are picked against these
    // positions.
    std::u16string text = u"aa\nbb\ncc\ndd#ee";
    // The section runs from 0 up to the separator at 11, and cutChar repeats the character found
    // there, so a loader can check one against the other.
    int32_t section = 0, firstPage = 0, cut = 11;
    char16_t cutChar = u'#';
    std::u16string page = u"dd";
    // One character of "dd" is revealed, and typewriterChar is the character at index 1, the next
    // one to come. A typewriter value of 2 would already point past the page.
    int32_t typewriter = 1;
    char16_t typewriterChar = u'd';
    // The current page, counted from 0, has to equal the page field: pages[1] is "dd".
    uint32_t count = 2, current = 1;
    std::vector<std::u16string> pages = {u"aa\nbb\ncc", u"dd"};
    float offset[3] = {1.0f, 2.0f, 0.0f};
    float accumulator = 0.5f;
    // Index into the texts given to SetTexts. That entry only has to exist: the test's entry 0 is
    // "aa", yet this longer text loads and shows, because the record carries its own text.
    int32_t stringIndex = 0;
};

// The message record with defaults that load. Element 1 belongs to kScene, and string index 1 is
// the "note" entry of the test's texts.
struct MessageRecord {
    int32_t owner = kScene, element = 1;
    uint32_t state = POPUP_FADE_FULL;
    float level = 1.0f;
    std::u16string text = u"hello";
    float offset[3] = {0.0f, 0.0f, 0.0f};
    int32_t stringIndex = 1;
};

// The label pages record. Each pair holds a group index and a byte of 0 or 1, and the current
// group has to appear in one of the pairs.
struct LabelsRecord {
    uint32_t state = POPUP_FADE_FULL;
    float level = 1.0f;
    int32_t group = 0;
    uint32_t count = 1;
    std::vector<std::pair<int32_t, uint8_t>> pages = {{0, 1}};
};

void WriteChar(CChunkSync& s, char16_t c)
{
    s.Bytes(&c, 2);
}

// Writes the fields in the order the loader reads them, so a field moved or resized here would
// shift everything after it. The record comes by value because the loops below bind non-const
// references to its members, while MakeChunk holds it as const.
void WriteText(CChunk* chunk, TextRecord r)
{
    CChunkSync s(chunk, true);
    s.StringW(r.text);
    s.I32(r.section);
    s.I32(r.firstPage);
    s.I32(r.cut);
    WriteChar(s, r.cutChar);
    s.StringW(r.page);
    s.I32(r.typewriter);
    WriteChar(s, r.typewriterChar);
    // The count is written from its own field and not from pages.size(), which lets a case claim
    // 100000 pages with only two behind it.
    s.U32(r.count);
    s.U32(r.current);
    for (std::u16string& p : r.pages)
        s.StringW(p);
    for (float& v : r.offset)
        s.Float(v);
    s.Float(r.accumulator);
    s.I32(r.stringIndex);
}

void WriteMessage(CChunk* chunk, MessageRecord r)
{
    CChunkSync s(chunk, true);
    s.I32(r.owner);
    s.I32(r.element);
    s.U32(r.state);
    s.Float(r.level);
    s.StringW(r.text);
    for (float& v : r.offset)
        s.Float(v);
    s.I32(r.stringIndex);
}

void WriteLabels(CChunk* chunk, LabelsRecord r)
{
    CChunkSync s(chunk, true);
    s.U32(r.state);
    s.Float(r.level);
    s.I32(r.group);
    // Kept apart from pages.size() as in WriteText, so that a count of 7 can stand before a single
    // pair.
    s.U32(r.count);
    for (auto& p : r.pages) {
        s.I32(p.first);
        s.U8(p.second);
    }
}

// A whole popups chunk from the three records and a narrator line.
std::vector<uint8_t> MakeChunk(PopupWorld& w, const TextRecord& text, const MessageRecord& message,
                               const LabelsRecord& labels)
{
    // The leading byte and the command list come first in the chunk itself, then each record goes
    // into a child chunk of its own. That separation is what lets one bad record be dropped
    // without disturbing its neighbours.
    return SaveOneChunk(POPUP_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        CChunkSync s(chunk, true);
        uint8_t captured = 0;
        s.U8(captured);
        CCommandList empty(w.ctx);
        if (QFailed(empty.SaveToProfile(&doc, chunk)))
            return false;
        CNarratorLine narrator;
        // LoadInto looks for this text after every load, as proof that a refused record did not
        // stop the rest.
        narrator.Show(u"voice", -1);
        CChunkSync ns(doc.CreateChunk(NARRATOR_PROFILE_CHUNK, chunk), true);
        narrator.Sync(ns);
        WriteText(doc.CreateChunk(POPUP_TEXT_CHUNK_ID, chunk), text);
        WriteMessage(doc.CreateChunk(POPUP_MESSAGE_CHUNK_ID, chunk), message);
        WriteLabels(doc.CreateChunk(POPUP_LABELS_CHUNK_ID, chunk), labels);
        // A child of another id is passed over.
        doc.CreateChunk(POPUP_CHUNK_ID + 9, chunk);
        return s.Ok();
    });
}

// Which of the three records took effect, read back from the popup manager's visible state and not
// from a result of the load.
struct Loaded {
    bool text, message, labels;
};

Loaded LoadInto(PopupWorld& w, const std::vector<uint8_t>& bytes)
{
    LoadedChunk loaded(bytes);
    EXPECT_NE(nullptr, loaded.chunk);
    // A dropped record is not a failed load: QS_OK is expected even when one of the records is
    // refused.
    EXPECT_EQ(QS_OK, loaded.chunk ? w.popups->LoadFromProfile(loaded.chunk) : QS_FAIL);
    EXPECT_EQ(u"voice", w.popups->GetNarrator().GetText());   // the other records still load
    return {w.popups->IsPopupTextShown(), w.popups->IsPopupMessageShown(), w.popups->GetLabelPageCount() > 0};
}

}  // namespace

TEST(PopupProfile, EverythingShownComesBackAndTheWaitingScriptStillResumes)
{
    PopupWorld w;
    // The popup is still showing in w after this call, so the values read below are the state that
    // was saved.
    std::vector<uint8_t> saved = MakePopupChunk(w);
    ASSERT_EQ(0, w.popups->GetLabelPage());
    ASSERT_TRUE(w.popups->IsTypewriterRunning());
    ASSERT_FALSE(saved.empty());
    // Copied into a string, since the load replaces the displayed page before the comparison.
    const std::u16string page = w.popups->GetDisplayedPage();
    const uint32_t revealed = w.popups->GetRevealedLength();
    const uint32_t pageCount = w.popups->GetPages()->GetPageCount();
    const uint32_t section = w.popups->GetPages()->GetSectionStart();
    const float messageLevel = w.popups->GetMessageLevel(), narratorLevel = w.popups->GetNarrator().GetLevel();

    // The load drops what showed without firing it, then restores the saved state.
    LoadedChunk loaded(saved);
    ASSERT_NE(nullptr, loaded.chunk);
    ASSERT_EQ(QS_OK, w.popups->LoadFromProfile(loaded.chunk));
    // If dropping the old popup resumed its script, the script would run now and once more when
    // the restored popup closes; the last check expects a single 4.
    EXPECT_TRUE(w.scene->resumed.empty());
    EXPECT_EQ(page, w.popups->GetDisplayedPage());
    EXPECT_EQ(revealed, w.popups->GetRevealedLength());
    EXPECT_EQ(pageCount, w.popups->GetPages()->GetPageCount());
    EXPECT_EQ(section, w.popups->GetPages()->GetSectionStart());
    EXPECT_EQ(0, w.popups->GetLabelPage());
    EXPECT_EQ(1u, w.popups->GetLabelPageCount());
    EXPECT_EQ(u"hello", w.popups->GetMessageText());
    EXPECT_EQ(kScene, w.popups->GetPopupOwner());
    EXPECT_EQ(messageLevel, w.popups->GetMessageLevel());
    EXPECT_EQ(u"hi", w.popups->GetNarrator().GetText());
    EXPECT_EQ(narratorLevel, w.popups->GetNarrator().GetLevel());
    // The waiting script's command came back with the popup, and closing the popup at the end is
    // what fires it.
    EXPECT_EQ(1u, w.popups->GetCommands()->GetCount());

    // The restored popup goes on from where it was: back a section, forward, and closed.
    EXPECT_FALSE(w.popups->PreviousPopupPage());
    EXPECT_EQ(u"aa", std::u16string(w.popups->GetDisplayedPage()));
    // The loop sends as many Spaces as it takes, because on a label page one may go to showing the
    // whole text before the next turns the page.
    while (w.popups->IsPopupTextShown())
        w.Release(KEY_SPACE);
    EXPECT_EQ(std::vector<int32_t>({4}), w.scene->resumed);
}

TEST(PopupProfile, ARecordThatDoesNotFitWhatExistsIsDropped)
{
    PopupWorld w;
    // One label and two texts, so the only group index that fits is 0 and the string indices that
    // fit are 0 and 1.
    w.labelTable->SetLabels({{"cats", {{kLabels, 1}}}});
    w.SetTexts({{"story", u"aa"}, {"note", u"hello"}});
    {
        // The unchanged records must load first. Otherwise a refusal below could come from a bad
        // default and not from the mutated field. It also leaves all three shown, so each later
        // refusal has to clear old state too.
        Loaded good = LoadInto(w, MakeChunk(w, TextRecord(), MessageRecord(), LabelsRecord()));
        EXPECT_TRUE(good.text && good.message && good.labels);
        EXPECT_EQ(u"d", std::u16string(w.popups->GetDisplayedPage(), w.popups->GetRevealedLength()));
    }

    // NaN compares false with every number, so a test such as "below 0 or above 1" does not catch
    // it; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TextCase {
        const char* what;
        std::function<void(TextRecord&)> mutate;
    };
    // Each case breaks one rule. The first three move section and firstPage together, so the two
    // still agree and only the position is wrong: 4 is the second b, 40 lies past the 14
    // characters. A firstPage of 12 is a real section start, but not that of this record's
    // section.
    const TextCase texts[] = {
        {"section inside a section", [](TextRecord& r) { r.section = r.firstPage = 4; }},
        {"section past the text", [](TextRecord& r) { r.section = r.firstPage = 40; }},
        {"section below 0", [](TextRecord& r) { r.section = r.firstPage = -3; }},
        {"first page elsewhere", [](TextRecord& r) { r.firstPage = 12; }},
        {"cut not at the separator", [](TextRecord& r) { r.cut = 3; }},
        {"cut missing", [](TextRecord& r) { r.cut = -1; }},
        {"cut past the text", [](TextRecord& r) { r.cut = 400; }},
        {"cut character", [](TextRecord& r) { r.cutChar = u'x'; }},
        {"current page past the pages", [](TextRecord& r) { r.current = 2; }},
        {"page not the current one", [](TextRecord& r) { r.page = u"zz"; }},
        {"page count beyond the bytes", [](TextRecord& r) { r.count = 100000; }},
        {"typewriter past the page", [](TextRecord& r) { r.typewriter = 2; }},
        {"typewriter below -1", [](TextRecord& r) { r.typewriter = -7; }},
        {"typewriter character", [](TextRecord& r) { r.typewriterChar = u'q'; }},
        {"accumulator not a number", [nan](TextRecord& r) { r.accumulator = nan; }},
        {"offset infinite", [inf](TextRecord& r) { r.offset[1] = inf; }},
        {"string index", [](TextRecord& r) { r.stringIndex = -9; }},
    };
    for (const TextCase& c : texts) {
        TextRecord r;
        c.mutate(r);
        // The other two records keep their good defaults, so they must still load.
        Loaded got = LoadInto(w, MakeChunk(w, r, MessageRecord(), LabelsRecord()));
        EXPECT_FALSE(got.text) << c.what;
        EXPECT_TRUE(got.message && got.labels) << c.what;
    }

    struct MessageCase {
        const char* what;
        std::function<void(MessageRecord&)> mutate;
    };
    // kObjectCount is one past the last object index, and element 2 is one past the last element
    // of kScene. An owner of -1 stands for no message, so it is refused only because a text comes
    // with it.
    const MessageCase messages[] = {
        {"owner past the objects", [](MessageRecord& r) { r.owner = kObjectCount; }},
        {"owner below -1", [](MessageRecord& r) { r.owner = -2; }},
        {"a text without an owner", [](MessageRecord& r) { r.owner = r.element = -1; }},
        {"element past the owner's", [](MessageRecord& r) { r.element = 2; }},
        {"state", [](MessageRecord& r) { r.state = 4; }},
        {"level", [](MessageRecord& r) { r.level = 1.5f; }},
    };
    for (const MessageCase& c : messages) {
        MessageRecord r;
        c.mutate(r);
        Loaded got = LoadInto(w, MakeChunk(w, TextRecord(), r, LabelsRecord()));
        EXPECT_FALSE(got.message) << c.what;
        // A refused message must not leave its owner behind, neither the one in the record nor the
        // one from the load before.
        EXPECT_EQ(-1, w.popups->GetPopupOwner()) << c.what;
        EXPECT_TRUE(got.text && got.labels) << c.what;
    }

    struct LabelsCase {
        const char* what;
        std::function<void(LabelsRecord&)> mutate;
    };
    // Group 1 is one past the single "cats" label. With the pairs cleared and a count of 0 the
    // record is readable, but its current group 0 is then on no page.
    const LabelsCase labels[] = {
        {"current group past the labels", [](LabelsRecord& r) { r.group = 1; }},
        {"page group past the labels", [](LabelsRecord& r) { r.pages[0].first = 1; }},
        {"page without a group", [](LabelsRecord& r) { r.pages[0].first = -1; }},
        {"current group on no page", [](LabelsRecord& r) { r.count = 0, r.pages.clear(); }},
        {"shown byte", [](LabelsRecord& r) { r.pages[0].second = 2; }},
        {"fade state", [](LabelsRecord& r) { r.state = 9; }},
        {"count beyond the bytes", [](LabelsRecord& r) { r.count = 7; }},
    };
    for (const LabelsCase& c : labels) {
        LabelsRecord r;
        c.mutate(r);
        Loaded got = LoadInto(w, MakeChunk(w, TextRecord(), MessageRecord(), r));
        EXPECT_FALSE(got.labels) << c.what;
        // Besides the empty page list, the current label page must be back at -1, or it would
        // point at a page that is not there.
        EXPECT_EQ(-1, w.popups->GetLabelPage()) << c.what;
        EXPECT_TRUE(got.text && got.message) << c.what;
    }
}
