// String tables and the strings manager.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "text_fixtures.h"

namespace {

// Tests string tables loaded from bytes built in memory and then edited, the manager that joins a
// level and a common table for a language, and the choice of language and symbol mapping. The
// manager gets its files from a map in a stream source, which also records the paths and open
// modes it is asked for. Files are added to that map before they are loaded, and a manager is
// loaded before it selects or scans. Text positions, lengths and totals are in 16-bit units, and a
// string's length includes its 0 unit.
std::vector<std::u16string> Contents(const CStringsRaw& table)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < table.GetCount(); i++)
        out.push_back(table.GetString(i));
    return out;
}

std::vector<uint32_t> Offsets(const CStringsRaw& table)
{
    return std::vector<uint32_t>(table.GetOffsets(), table.GetOffsets() + table.GetCount());
}

// EXPECT checks the open because ASSERT cannot be used in a function that returns a value.
QSTATUS LoadBytes(CStringsRaw* table, std::vector<uint8_t>& bytes)
{
    CStreamStatic stream(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    EXPECT_EQ(stream.Open(), QS_OK);
    return table->Load(&stream);
}

// Stream source over named memory files, as the managed world would give them.
class CMemorySource : public IResourceStreamSource {
public:
    uint32_t GetDataFileSource() const override { return source; }
    // The request is logged before the lookup, so paths of files that do not exist are recorded
    // too. A missing file gives a null pointer.
    CStream* OpenResourceStream(const char16_t* name, int32_t mode) override
    {
        asked.push_back(name);
        modes.push_back(mode);
        auto it = files.find(name);
        if (it == files.end())
            return nullptr;
        // The new stream is given the bytes inside the map entry, so the entry has to stay
        // unchanged while the stream is in use. No pointer is kept here; the caller takes the
        // stream over.
        CStreamStatic* s = new CStreamStatic(STREAM_READ, it->second.data(), (uint32_t)it->second.size(), 0);
        s->Open();
        return s;
    }
    std::map<std::u16string, std::vector<uint8_t>> files;
    std::vector<std::u16string> asked;
    std::vector<int32_t> modes;
    uint32_t source = 2;
};

struct StringsFixture : public ::testing::Test {
    std::unique_ptr<WorldContext> ctx{new WorldContext()};
    CMemorySource source;

    // An empty level list writes no level file at all, which is how the tests make a missing level
    // table; the common file is written in any case. For "en" the names are
    // strings/_strings.en.utf8.ucs2.raw and strings/_strings.en.commons.utf8.ucs2.raw.
    void AddLanguage(const char16_t* code, const std::vector<std::u16string>& level,
                     const std::vector<std::u16string>& common, const char16_t* ext = u".utf8.ucs2.raw",
                     uint8_t levelWidth = 2, uint8_t commonWidth = 2)
    {
        std::u16string base = std::u16string(u"strings/_strings.") + code;
        if (!level.empty())
            source.files[base + ext] = MakeStringFile(level, levelWidth);
        source.files[base + u".commons" + ext] = MakeStringFile(common, commonWidth);
    }
};

}  // namespace

TEST(StringsRaw, LoadsOffsetsOfEveryWidth)
{
    // N = 3, W = 1, offsets 0, 4, 9, T = 12.
    for (uint8_t width : {1, 2, 4}) {
        std::vector<uint8_t> bytes = MakeStringFile({u"abc", u"defg", u"hi"}, width);
        CStringsRaw table(nullptr);
        ASSERT_EQ(LoadBytes(&table, bytes), QS_OK) << int(width);
        // (3 + 1) + (4 + 1) + (2 + 1) = 12 units. Lengths match the offset gaps: 4 - 0, 9 - 4, and
        // for the last string 12 - 9 against the total.
        EXPECT_EQ(table.GetTotal(), 12u);
        EXPECT_EQ(Offsets(table), (std::vector<uint32_t>{0, 4, 9}));
        EXPECT_EQ(table.GetLength(0), 4u);
        EXPECT_EQ(table.GetLength(1), 5u);
        EXPECT_EQ(table.GetLength(2), 3u);
        EXPECT_EQ(std::u16string(table.GetString(1)), u"defg");
        EXPECT_EQ(std::u16string(table.GetString(3)), u"");
        EXPECT_EQ(std::u16string(table.GetString(1000)), u"");
        table.Release();
    }
}

TEST(StringsRaw, RejectsMalformedFilesAndKeepsTheTable)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Five units, "ab", 0, "c", 0, with offsets 0 and 3. In the file, byte 0 is the unit size, 1
    // to 4 the total, 5 the offset width, 6 to 9 the count; text starts at 10 and the offsets at
    // 10 + 2 x 5 = 20.
    auto good = MakeStringFile({u"ab", u"c"}, 2);
    auto patch = [&](const char* what, size_t at, std::vector<uint8_t> with) {
        Case c{what, good};
        memcpy(c.bytes.data() + at, with.data(), with.size());
        cases.push_back(c);
    };
    patch("unit size 1", 0, {1});
    patch("width 3", 5, {3});
    patch("total beyond the data", 1, {0xFF, 0xFF, 0, 0});
    // 0x7FFFFFFF units are 0xFFFFFFFE bytes, so a size sum in 32 bits would wrap once the header
    // is added.
    patch("huge total", 1, {0xFF, 0xFF, 0xFF, 0x7F});
    patch("count beyond the data", 6, {0x40, 0, 0, 0});
    patch("huge count", 6, {0xFF, 0xFF, 0xFF, 0xFF});
    patch("offsets not increasing", 10 + 2 * 5, {3, 0, 0, 0});
    patch("first offset past the total", 10 + 2 * 5, {9, 0});
    // Unit 2 is the 0 that ends "ab"; the second string starts right after it, at 3.
    patch("string without its 0 unit", 10 + 2 * 2, {'x', 0});
    patch("last string without its 0 unit", 10 + 2 * 4, {'x', 0});
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
    cases.push_back({"short offsets", std::vector<uint8_t>(good.begin(), good.end() - 1)});

    for (Case& c : cases) {
        CStringsRaw table(nullptr);
        // A string is put in first so that a load which cleared or half filled the table before
        // failing would show.
        ASSERT_EQ(table.Insert(u"keep", -1), 0);
        EXPECT_EQ(LoadBytes(&table, c.bytes), QS_FAIL) << c.what;
        EXPECT_EQ(Contents(table), (std::vector<std::u16string>{u"keep"})) << c.what;
        table.Release();
    }
}

TEST(StringsRaw, EmptyFileContributesNothing)
{
    // T = 0 with a count of 5, and N = 0 with text: both give an empty table.
    std::vector<uint8_t> a = {2, 0, 0, 0, 0, 2, 5, 0, 0, 0};
    // "a" and its 0 unit are there but no offset points at them; the total must come out as 0, not
    // 2.
    std::vector<uint8_t> b = {2, 2, 0, 0, 0, 2, 0, 0, 0, 0, 'a', 0, 0, 0};
    for (auto* bytes : {&a, &b}) {
        CStringsRaw table(nullptr);
        EXPECT_EQ(LoadBytes(&table, *bytes), QS_OK);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetTotal(), 0u);
        EXPECT_EQ(std::u16string(table.GetString(0)), u"");
        table.Release();
    }
}

// Insert takes 0 up to the count, or -1 to append, and returns the position used; an index past
// the count, such as 5 on an empty table, gives -1.
TEST(StringsRaw, EditsAsOneTable)
{
    CStringsRaw table(nullptr);
    // Inserting into an empty table appends, whatever the index.
    EXPECT_EQ(table.Insert(u"x", 5), -1);
    EXPECT_EQ(table.Insert(u"x", 0), 0);
    EXPECT_EQ(table.Insert(u"yz", -1), 1);
    EXPECT_EQ(table.Insert(u"ab", 0), 0);
    EXPECT_EQ(Contents(table), (std::vector<std::u16string>{u"ab", u"x", u"yz"}));
    EXPECT_EQ(Offsets(table), (std::vector<uint32_t>{0, 3, 5}));
    EXPECT_EQ(table.GetTotal(), 8u);
    EXPECT_EQ(table.Insert(u"q", 4), -1);
    EXPECT_EQ(table.Insert(u"end", 3), 3);

    // Replace: equal text changes nothing; a new text keeps the position; the count index fails.
    EXPECT_EQ(table.Replace(u"x", 1), QS_OK);
    EXPECT_EQ(table.Replace(u"longer", 1), QS_OK);
    EXPECT_EQ(table.Replace(u"a", 4), QS_FAIL);
    // The new text is read from the table being edited, so Replace must not lose it while it
    // rearranges the text.
    EXPECT_EQ(table.Replace(table.GetString(0), 2), QS_OK);  // text from inside the table
    EXPECT_EQ(Contents(table), (std::vector<std::u16string>{u"ab", u"longer", u"ab", u"end"}));

    // Deleting the last string leaves a total equal to its offset.
    const uint32_t lastOffset = table.GetOffsets()[3];
    EXPECT_EQ(table.Delete(3), QS_OK);
    EXPECT_EQ(table.GetTotal(), lastOffset);
    EXPECT_EQ(table.Delete(3), QS_FAIL);
    EXPECT_EQ(table.Delete(0), QS_OK);
    EXPECT_EQ(Contents(table), (std::vector<std::u16string>{u"longer", u"ab"}));
    EXPECT_EQ(Offsets(table), (std::vector<uint32_t>{0, 7}));
    EXPECT_EQ(table.GetTotal(), 10u);
    EXPECT_EQ(table.Insert(u"", 1), 1);
    EXPECT_EQ(table.GetLength(1), 1u);
    table.Release();
    EXPECT_EQ(table.Delete(0), QS_OK);  // empty table: nothing happens
}

// The destination is a gap counted before the string is taken out: moving 0 to 3 puts it in front
// of "3", so it ends at index 2. A destination equal to the count, as in 1 to 5, means the end.
// The source has to be below the count.
TEST(StringsRaw, MovesStrings)
{
    struct Case {
        uint32_t from, to;
        std::vector<std::u16string> order;
        QSTATUS status;
    };
    const Case cases[] = {
        {2, 0, {u"2", u"0", u"1", u"3", u"4"}, QS_OK},
        {0, 3, {u"1", u"2", u"0", u"3", u"4"}, QS_OK},
        {1, 5, {u"0", u"2", u"3", u"4", u"1"}, QS_OK},
        {0, 0, {u"0", u"1", u"2", u"3", u"4"}, QS_OK},  // onto itself: unchanged
        {3, 3, {u"0", u"1", u"2", u"3", u"4"}, QS_OK},
        {5, 0, {u"0", u"1", u"2", u"3", u"4"}, QS_FAIL},
        {1, 6, {u"0", u"1", u"2", u"3", u"4"}, QS_FAIL},  // nothing lost on a bad destination
    };
    for (const Case& c : cases) {
        CStringsRaw table(nullptr);
        for (const char16_t* s : {u"0", u"1", u"2", u"3", u"4"})
            table.Insert(s, -1);
        EXPECT_EQ(table.Move(c.from, c.to), c.status) << c.from << "->" << c.to;
        EXPECT_EQ(Contents(table), c.order) << c.from << "->" << c.to;
        table.Release();
    }
}

TEST_F(StringsFixture, JoinsLevelAndCommonTablesRebasedByTheLevelText)
{
    // Three level strings ending at unit 20; the last one holds an inner 0 unit.
    std::u16string last = u"ab";
    // A literal with the 0 inside would be cut there when read through a pointer, so the unit is
    // added by itself.
    last.push_back(0);
    last += u"cdefg";
    AddLanguage(u"en", {u"level0", u"lvl", last}, {u"common0", u"c1"});
    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    ASSERT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 0, false), QS_OK);
    CStringsRaw* table = mgr.GetStrings();
    ASSERT_EQ(table->GetCount(), 5u);
    EXPECT_EQ(mgr.GetCommonCount(), 2u);
    // Level text takes 7 + 4 + 9 = 20 units, the inner 0 included, so the first common offset 0
    // becomes 20.
    EXPECT_EQ(table->GetOffsets()[3], 20u);
    EXPECT_EQ(std::u16string(table->GetString(3)), u"common0");
    EXPECT_EQ(std::u16string(table->GetString(4)), u"c1");
    EXPECT_EQ(std::u16string(table->GetString(0)), u"level0");
    EXPECT_EQ(source.modes.back(), 2);
    EXPECT_EQ(source.asked.back(), u"strings/_strings.en.commons.utf8.ucs2.raw");

    // Common only: the table holds the common strings alone.
    ASSERT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 17, true), QS_OK);
    // The pointer from before the second selection is used again, so GetStrings() has to keep
    // giving out the same table object. Language 17 was served from the en files, the only ones
    // present.
    EXPECT_EQ(Contents(*table), (std::vector<std::u16string>{u"common0", u"c1"}));
    mgr.Release();
}

TEST_F(StringsFixture, EmptyLevelTableAddsNoEntries)
{
    AddLanguage(u"fr", {}, {u"un", u"deux"});
    // A level file whose text is empty but which claims 4 strings.
    source.files[u"strings/_strings.fr.utf8.ucs2.raw"] = {2, 0, 0, 0, 0, 2, 4, 0, 0, 0};
    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    ASSERT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 1, false), QS_OK);
    EXPECT_EQ(Contents(*mgr.GetStrings()), (std::vector<std::u16string>{u"un", u"deux"}));
    EXPECT_EQ(mgr.GetCommonCount(), 2u);
    mgr.Release();
}

TEST_F(StringsFixture, FailedLoadsKeepThePreviousTable)
{
    AddLanguage(u"en", {u"a"}, {u"b"});
    AddLanguage(u"de", {u"x"}, {u"y"}, u".utf8.ucs2.raw", 1, 2);  // unequal offset widths
    AddLanguage(u"it", {}, {u"z"});                                 // level table missing
    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    ASSERT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 0, false), QS_OK);
    EXPECT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 3, false), QS_FAIL);
    EXPECT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 4, false), QS_FAIL);
    EXPECT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 2, false), QS_FAIL);  // no files at all
    EXPECT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 18, false), QS_FAIL);
    EXPECT_EQ(Contents(*mgr.GetStrings()), (std::vector<std::u16string>{u"a", u"b"}));
    // Common only does not need the level table.
    EXPECT_EQ(mgr.SelectLanguage(FONT_TYPE_TRUETYPE, u"strings/", 4, true), QS_OK);
    EXPECT_EQ(Contents(*mgr.GetStrings()), (std::vector<std::u16string>{u"z"}));
    mgr.Release();
}

TEST_F(StringsFixture, PathsFollowTheDataSource)
{
    StrFormatW(ctx->m_szDataFolder, 260, u"%s", u"Data\\");
    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    source.source = 4;
    mgr.ScanLanguages(FONT_TYPE_CHARSET, u"strings/", false);
    EXPECT_EQ(source.asked.front(), u"Data\\strings/_strings.en.utf8.indexed.ucs2.raw");
    // Cleared so that front() below is the first request of OnRawSymbols. With source value 1 the
    // data folder is not put in front.
    source.asked.clear();
    source.source = 1;
    mgr.OnRawSymbols(FONT_TYPE_CHARSET, u"strings/");
    EXPECT_EQ(source.asked.front(), u"strings/_symbols.utf8.indexed.ucs2.raw");
    EXPECT_EQ(source.modes.back(), 0);
    mgr.Release();
}

// The primary language is the low 10 bits of the id: 0x0409 and 0x0809 both give 9, hence 0. Ids
// 0x0416 and 0x0816 share 0x16 yet map to 15 and 10, so that pair cannot be told apart by the
// primary part alone. Ids without a language here, such as 0x0415, fall back to 0.
TEST(StringsLanguages, SystemIdsMatchOnThePrimaryLanguage)
{
    const struct {
        uint16_t id;
        uint32_t language;
    } cases[] = {
        {0x0409, 0}, {0x0809, 0},  {0x040C, 1}, {0x100C, 1}, {0x0C0A, 2}, {0x500A, 2}, {0x0407, 3},
        {0x0410, 4}, {0x0411, 5},  {0x0804, 6}, {0x1004, 6}, {0x0412, 7}, {0x0419, 8}, {0x0413, 9},
        {0x0813, 9}, {0x0816, 10}, {0x0016, 10}, {0x0416, 15}, {0x041D, 11}, {0x081D, 11},
        {0x041E, 12}, {0x042A, 13}, {0x0421, 14}, {0x041F, 16}, {0x0415, 0}, {0x0000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStringsManager::LanguageFromLangId(c.id), c.language) << std::hex << c.id;
    EXPECT_LT(CStringsManager::GetSystemLanguage(), LANGUAGE_COUNT);
}

TEST_F(StringsFixture, ScanChoosesSavedThenSystemThenFirstAvailable)
{
    AddLanguage(u"fr", {u"a"}, {u"b"});
    AddLanguage(u"de", {u"a"}, {u"b"});
    AddLanguage(u"it", {}, {u"b"});                  // level table missing
    AddLanguage(u"ru", {u"a"}, {u"b"});               // charset-only language
    AddLanguage(u"jp", {u"a"}, {u"b"});
    AddLanguage(u"th", {u"a"}, {u"b"}, u".utf8.indexed.ucs2.raw");

    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    mgr.SetSystemLangId(0x0407);  // German system
    // SetLanguage stands for the saved choice, and ScanLanguages overwrites it with its pick, so
    // later steps set it again.
    mgr.SetLanguage(1);           // saved French
    mgr.ScanLanguages(FONT_TYPE_TRUETYPE, u"strings/", false);
    EXPECT_EQ(mgr.GetLanguage(), 1u);
    // fr and de count. it lacks its level file, ru and jp are turned down for this font, and th
    // exists just under the .indexed name.
    EXPECT_EQ(mgr.GetAvailableCount(), 2u);
    for (uint32_t l : {5u, 6u, 7u, 8u, 12u, 13u, 16u, 4u, 0u})
        EXPECT_FALSE(mgr.IsAvailable(l)) << l;

    mgr.SetLanguage(4);  // saved Italian, no level table: the system language wins
    mgr.ScanLanguages(FONT_TYPE_TRUETYPE, u"strings/", false);
    EXPECT_EQ(mgr.GetLanguage(), 3u);

    mgr.SetSystemLangId(0x0411);  // Japanese system, unavailable with a TrueType font
    mgr.SetLanguage(0);
    mgr.ScanLanguages(FONT_TYPE_TRUETYPE, u"strings/", false);
    EXPECT_EQ(mgr.GetLanguage(), 1u);  // first available

    mgr.SetLanguage(4);
    mgr.ScanLanguages(FONT_TYPE_TRUETYPE, u"strings/", true);  // forced: common table suffices
    EXPECT_EQ(mgr.GetLanguage(), 4u);

    // A Thai system gets Thai with the charset font.
    mgr.SetSystemLangId(0x041E);
    mgr.SetLanguage(0);
    mgr.ScanLanguages(FONT_TYPE_CHARSET, u"strings/", false);
    EXPECT_EQ(mgr.GetLanguage(), 12u);
    EXPECT_EQ(mgr.GetAvailableCount(), 1u);

    // Nothing available: the system language stays.
    source.files.clear();
    mgr.SetSystemLangId(0x0410);
    mgr.ScanLanguages(FONT_TYPE_TRUETYPE, u"strings/", false);
    // The result is 4 although no files exist, so GetAvailableCount() is needed to tell whether
    // the language can be loaded.
    EXPECT_EQ(mgr.GetLanguage(), 4u);
    EXPECT_EQ(mgr.GetAvailableCount(), 0u);
    mgr.Release();
}

TEST_F(StringsFixture, SymbolsAndLineBreakSets)
{
    CStringsManager mgr(ctx.get(), &source);
    ASSERT_EQ(mgr.Load(), QS_OK);
    // Identity table for the other fonts.
    ASSERT_EQ(mgr.OnRawSymbols(FONT_TYPE_TRUETYPE, u"strings/"), QS_OK);
    // 0xFFFF entries cover codes 0 to 0xFFFE, so the 0xFFFF in the text below lies past the table
    // and must pass through unchanged.
    EXPECT_EQ(mgr.GetSymbolCount(), 0xFFFFu);
    char16_t text[] = {u'A', 0x00E9, 0xFFFE, 0xFFFF, 0};
    char16_t copy[5];
    memcpy(copy, text, sizeof(text));
    EXPECT_EQ(mgr.TextToSymbols(text), text + 4);
    EXPECT_EQ(0, memcmp(text, copy, sizeof(text)));
    mgr.SymbolsToText(text);
    EXPECT_EQ(0, memcmp(text, copy, sizeof(text)));
    ASSERT_EQ(mgr.InitLineBreakRules(FONT_TYPE_TRUETYPE), QS_OK);
    EXPECT_EQ(std::u16string(mgr.GetNoBreakAfter()), u"\u00AB");
    EXPECT_EQ(std::u16string(mgr.GetNoBreakBefore()), u"!?:;,.\"')]}\u00BB");

    // Charset font: the symbols file maps characters to glyph codes.
    std::vector<uint16_t> map(256);
    for (int c = 0; c < 256; c++)
        map[c] = (uint16_t)(0x100 + c);
    source.files[u"strings/_symbols.utf8.indexed.ucs2.raw"] = MakeSymbolsFile(map);
    ASSERT_EQ(mgr.OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), QS_OK);
    EXPECT_EQ(mgr.GetSymbolCount(), 256u);
    char16_t word[] = {u'h', u'i', 0x300, 0};
    mgr.TextToSymbols(word);
    EXPECT_EQ(word[0], 0x100 + u'h');
    EXPECT_EQ(word[2], 0x300);  // beyond the table: unchanged
    // Backwards, 0x168 is the value of entry 0x68, which is h. No entry holds 0x300, so it stays.
    mgr.SymbolsToText(word);
    EXPECT_EQ(word[0], u'h');
    EXPECT_EQ(word[2], 0x300);
    // The rules are built again after the symbols change, since the sets hold mapped codes; built
    // before OnRawSymbols, they would hold codes of the previous table.
    ASSERT_EQ(mgr.InitLineBreakRules(FONT_TYPE_CHARSET), QS_OK);
    EXPECT_EQ(mgr.GetNoBreakAfter()[0], 0x100 + 0xAB);
    EXPECT_EQ(mgr.GetNoBreakBefore()[0], 0x100 + u'!');
    EXPECT_EQ(mgr.GetNoBreakBefore()[11], 0x100 + 0xBB);

    // Missing or malformed symbols files fail and keep the table.
    source.files[u"strings/_symbols.utf8.indexed.ucs2.raw"] = {2, 0xFF, 0xFF, 0xFF, 0x7F, 2, 1, 0, 0, 0, 1, 0};
    // The file claims 0x7FFFFFFF units and carries a single one.
    EXPECT_EQ(mgr.OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), QS_FAIL);
    source.files.clear();
    EXPECT_EQ(mgr.OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), QS_FAIL);
    EXPECT_EQ(mgr.GetSymbolCount(), 256u);
    mgr.Release();
}
