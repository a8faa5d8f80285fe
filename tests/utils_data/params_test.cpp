// Parameter texts: lookup rules, getters, scrambled texts and the owning variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Widens char by char with no UTF-8 decoding, which is enough for the ASCII section and key names
// in the case table below.
std::u16string W(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The order of the lines carries meaning. TOP has to stand before the first header, LATE has to
// sit under the second [WORLD] to show that the first one wins, and END has to stay last. KEY
// appears under both [WOR LD2] and [world] with different values, so a wrong section match shows
// in the result.
const char kText[] =
    "TOP=1\n"
    "[ WORLD ]\n"
    "WIDTH = 800\n"
    "HEIGHT=600 \n"
    "DEPTH=32 ; bits\n"
    "SCALE=1.5 ; comment\n"
    "; WIDTH=1\n"
    "// HEIGHT=2\n"
    "W I D T H2\t=\t77\n"
    "EMPTY=\n"
    "HEX1=0x00FF00FF\n"
    "HEX2=00ff00ff\n"
    "HEX3=FF\n"
    "HEX4=12G4\n"
    "B1=1\n"
    "B0=0\n"
    "BYES=yes\n"
    "NAME=  some text ; kept \n"
    "BIG=99999999999\n"
    "NEG=-129\n"
    "[WOR LD2]\r\n"
    "KEY=two\r\n"
    "  [world]\n"
    "KEY=lower\n"
    "[WORLD]\n"
    "LATE=1\n"
    "[LAST]\n"
    "END=42";   // no line end

class ParamsTest : public ::testing::Test {
protected:
    // The size leaves out the literal's terminating zero, so the text stops right after "42" and
    // the last line is ended by the size alone. The framework builds a new fixture for each test,
    // so no search position carries over from one test to another.
    CParametersStatic params{kText, (uint32_t)(sizeof(kText) - 1)};
};

TEST_F(ParamsTest, IntegerGetters)
{
    // An expected -1 is the default passed in the loop, so it stands for a missing key as well as
    // for a value that is refused. BIG is neither: 99999999999 does not fit 32 bits and is clamped
    // to 2147483647 instead of giving the default.
    struct Case {
        const char* section;
        const char* key;
        int32_t expected;
    } cases[] = {
        {"WORLD", "WIDTH", 800},     {"WORLD", "HEIGHT", -1},  // trailing blank fails the test
        {"WORLD", "DEPTH", -1},      {"WORLD", "WIDTH2", 77},  // blanks inside the key vanish
        {"WORLD", "EMPTY", -1},      {"WORLD", "MISSING", -1},
        {"WORLD", "TOP", -1},        // before the first header: no section
        {"WORLD", "LATE", -1},       // second occurrence of the section is not searched
        {"WORLD2", "KEY", -1},       // "two" is not a number
        {"world", "KEY", -1},        {"LAST", "END", 42},      // last line without line end
        {"WORLD", "BIG", 2147483647}, {"NOPE", "WIDTH", -1},
    };
    // The lookups share one object and run in table order. WORLD/BIG comes right after LAST/END,
    // so a lookup must be able to go back to text before the previous hit.
    for (const Case& c : cases)
        EXPECT_EQ(params.GetInt(W(c.section).c_str(), W(c.key).c_str(), -1), c.expected)
            << c.section << "/" << c.key;
    // The value is narrowed, not clamped and not refused: -129 + 256 = 127 comes back, neither
    // -128 nor the default 5.
    EXPECT_EQ(params.GetChar(u"WORLD", u"NEG", 5), (int8_t)-129);
    EXPECT_EQ(params.GetShort(u"WORLD", u"WIDTH", 5), 800);
}

TEST_F(ParamsTest, SectionHeaders)
{
    char16_t out[64];
    // Blanks inside a header vanish as they do in keys, so "[WOR LD2]" answers to WORLD2. The
    // carriage return before the line feed must not end up in the value.
    EXPECT_EQ(params.GetString(u"WORLD2", u"KEY", u"d", out, 64), QS_OK);
    EXPECT_EQ(std::u16string(out), u"two");
    // "  [world]" opens the case-sensitive section world.
    EXPECT_EQ(params.GetString(u"world", u"KEY", u"d", out, 64), QS_OK);
    EXPECT_EQ(std::u16string(out), u"lower");
}

TEST_F(ParamsTest, OtherGetters)
{
    // The float getter tolerates text after the number, while GetInt gives its default for the
    // similar line "DEPTH=32 ; bits".
    EXPECT_FLOAT_EQ(params.GetFloat(u"WORLD", u"SCALE", 0.f), 1.5f);
    EXPECT_DOUBLE_EQ(params.GetDouble(u"WORLD", u"WIDTH", 0.0), 800.0);
    // An empty value counts as no number and yields the default 2, not 0.
    EXPECT_FLOAT_EQ(params.GetFloat(u"WORLD", u"EMPTY", 2.f), 2.f);
    // HEX1 and HEX2 show that the 0x prefix is optional and that the case of the digits does not
    // matter.
    EXPECT_EQ(params.GetHex(u"WORLD", u"HEX1", 0), 0x00FF00FFu);
    EXPECT_EQ(params.GetHex(u"WORLD", u"HEX2", 0), 0x00FF00FFu);
    EXPECT_EQ(params.GetHex(u"WORLD", u"HEX3", 0), 0xFFu);     // fewer than eight digits
    EXPECT_EQ(params.GetHex(u"WORLD", u"HEX4", 0), 0x12u);     // stops at the first non-hex
    EXPECT_EQ(params.GetHex(u"WORLD", u"EMPTY", 7), 7u);
    // Here and on the next line the default is the opposite of the expected result, so the answer
    // must come from the text.
    EXPECT_TRUE(params.GetBool(u"WORLD", u"B1", false));
    EXPECT_FALSE(params.GetBool(u"WORLD", u"B0", true));
    // A value that is present but not understood gives false even though the default is true. The
    // default is kept for a missing key, as the next line shows.
    EXPECT_FALSE(params.GetBool(u"WORLD", u"BYES", true));
    EXPECT_TRUE(params.GetBool(u"WORLD", u"MISSING", true));
}

TEST_F(ParamsTest, Strings)
{
    char16_t out[64];
    EXPECT_EQ(params.GetString(u"WORLD", u"NAME", u"d", out, 64), QS_OK);
    // Blanks before the value are dropped, but the one at its end stays, and so does the semicolon
    // with the text after it.
    EXPECT_EQ(std::u16string(out), u"some text ; kept ");
    // An empty value still counts as found: the status is QS_OK and the default "d" is not used.
    EXPECT_EQ(params.GetString(u"WORLD", u"EMPTY", u"d", out, 64), QS_OK);
    EXPECT_EQ(std::u16string(out), u"");
    // A failed lookup still fills the buffer with the default, so callers can use the text without
    // checking the status.
    EXPECT_EQ(params.GetString(u"WORLD", u"MISSING", u"def", out, 64), QS_FAIL);
    EXPECT_EQ(std::u16string(out), u"def");

    EXPECT_EQ(params.GetStringEx(u"WORLD", u"WIDTH", u"d", out, 64, u"pre/"), QS_OK);
    EXPECT_EQ(std::u16string(out), u"pre/800");
    // Unlike GetString, this variant treats an empty value as missing. It reports QS_FAIL and puts
    // the prefix in front of the default too.
    EXPECT_EQ(params.GetStringEx(u"WORLD", u"EMPTY", u"dflt", out, 64, u"pre/"), QS_FAIL);
    EXPECT_EQ(std::u16string(out), u"pre/dflt");
    // Puts a marker into the buffer: with an empty or null default the two failing calls below
    // must leave it untouched, without even writing the prefix.
    out[0] = 'x';
    out[1] = 0;
    EXPECT_EQ(params.GetStringEx(u"WORLD", u"EMPTY", u"", out, 64, u"pre/"), QS_FAIL);
    EXPECT_EQ(std::u16string(out), u"x");
    EXPECT_EQ(params.GetStringEx(u"WORLD", u"MISSING", nullptr, out, 64, nullptr), QS_FAIL);
    EXPECT_EQ(std::u16string(out), u"x");
}

TEST_F(ParamsTest, StringsHonourCapacity)
{
    char16_t out[8];
    // Fills the buffer with a marker so that a write past the given capacity can be seen.
    for (char16_t& c : out)
        c = 0x7777;
    // The capacity includes the terminator: 5 leaves room for "some" and a zero in out[4], so
    // out[5] keeps its marker. Cutting the value short is not an error.
    EXPECT_EQ(params.GetString(u"WORLD", u"NAME", u"d", out, 5), QS_OK);
    EXPECT_EQ(std::u16string(out), u"some");
    EXPECT_EQ(out[5], 0x7777);
    // The prefix takes 5 units and the terminator the sixth, so nothing of "800" fits, yet the
    // status remains QS_OK.
    EXPECT_EQ(params.GetStringEx(u"WORLD", u"WIDTH", u"d", out, 6, u"data/"), QS_OK);
    EXPECT_EQ(std::u16string(out), u"data/");
    // The default is cut by the same rule: capacity 3 holds "de" and the zero.
    EXPECT_EQ(params.GetString(u"WORLD", u"MISSING", u"default", out, 3), QS_FAIL);
    EXPECT_EQ(std::u16string(out), u"de");
    // The largest capacity passed above is 6, so index 6 must never have been written.
    EXPECT_EQ(out[6], 0x7777);
}

TEST_F(ParamsTest, SettersAreRefused)
{
    EXPECT_EQ(params.SetInt(u"WORLD", u"WIDTH", 1), QS_FAIL);
    EXPECT_EQ(params.SetString(u"WORLD", u"WIDTH", u"1"), QS_FAIL);
    // The refused setters must not have changed the text, so the old value is still read.
    EXPECT_EQ(params.GetInt(u"WORLD", u"WIDTH", 0), 800);
}

TEST(Params, FindModeOneForgetsOtherSections)
{
    // K exists in both sections with different values and ONLYA in A alone, so each result tells
    // which section was searched.
    const char text[] = "[A]\nK=1\nONLYA=5\n[B]\nK=2\n";
    CParametersStatic p(text, sizeof(text) - 1);
    // A mode-0 lookup leaves a position behind without a section name.
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    p.SetFindMode(1);
    EXPECT_EQ(p.GetInt(u"B", u"K", 0), 2);
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    EXPECT_EQ(p.GetInt(u"A", u"ONLYA", 0), 5);
    // A key of section A must not be found through B, even though the lookup before this one ended
    // inside A.
    EXPECT_EQ(p.GetInt(u"B", u"ONLYA", 0), 0);
    // A failed lookup must not spoil the next one in the same section, nor the return to A after
    // it.
    EXPECT_EQ(p.GetInt(u"B", u"K", 0), 2);
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
}

TEST(Params, FindModeOneAfterLookupsInOtherModes)
{
    // A lookup outside mode 1 moves the position to its own section; a later mode-1 lookup of
    // the section stored before must not resume there.
    const char text[] = "[A]\nK=1\n[B]\nK=2\n";
    CParametersStatic p(text, sizeof(text) - 1);
    p.SetFindMode(1);
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    p.SetFindMode(0);
    EXPECT_EQ(p.GetInt(u"B", u"K", 0), 2);
    p.SetFindMode(1);
    // If the lookup resumed from the place the mode-0 call left in B, it would give 2 instead of
    // 1.
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    EXPECT_EQ(p.GetInt(u"B", u"K", 0), 2);
}

TEST(Params, CommentLines)
{
    // A '/' or ';' before the '=' makes the line a comment; after the '=' it belongs to the value.
    const char text[] =
        "[S]\n"
        ";A=1\n"
        "//B=2\n"
        "  ; C=3\n"
        "D;x=4\n"
        "E/x=5\n"
        "F=6;7\n"
        "G=a/b\n"
        "H=8\n";
    CParametersStatic p(text, sizeof(text) - 1);
    // Keys of commented lines are tried both with and without the comment sign, for example Dx and
    // D;x, so neither spelling may slip through as a key.
    struct Case {
        const char16_t* key;
        const char16_t* value;   // NULL: no such key
    } cases[] = {
        {u"A", nullptr}, {u";A", nullptr}, {u"B", nullptr},   {u"C", nullptr},   {u"D", nullptr},
        {u"Dx", nullptr}, {u"D;x", nullptr}, {u"E", nullptr}, {u"E/x", nullptr}, {u"F", u"6;7"},
        {u"G", u"a/b"},  {u"H", u"8"},
    };
    for (const Case& c : cases) {
        char16_t out[16];
        QSTATUS s = p.GetString(u"S", c.key, u"-", out, 16);
        EXPECT_EQ(s, c.value ? QS_OK : QS_FAIL) << QUtf16ToUtf8(c.key);
        EXPECT_EQ(std::u16string(out), c.value ? c.value : u"-") << QUtf16ToUtf8(c.key);
    }
    EXPECT_EQ(p.GetInt(u"S", u"F", -1), -1);   // "6;7" is not a number
    EXPECT_EQ(p.GetInt(u"S", u"H", -1), 8);
}

TEST(Params, LongLinesAreBounded)
{
    // The LONG line is far longer than the reader's line limit. Its surplus must be skipped up to
    // the line feed, or AFTER on the next line would be lost.
    std::string text = "[S]\nLONG=" + std::string(10000, 'v') + "\nAFTER=9\n[" + std::string(5000, 'S') + "]\nX=1\n";
    CParametersStatic p(text.data(), (uint32_t)text.size());
    // With room for 20000 units the buffer cannot be what shortens the value, so the checks below
    // measure the line limit.
    std::vector<char16_t> out(20000, 0);
    EXPECT_EQ(p.GetString(u"S", u"LONG", u"", out.data(), (uint32_t)out.size()), QS_OK);
    std::u16string v(out.data());
    EXPECT_GT(v.size(), 4000u);
    EXPECT_LT(v.size(), (size_t)PARAM_LINE_SIZE);
    EXPECT_EQ(p.GetInt(u"S", u"AFTER", 0), 9);
}

TEST(Params, LineEnds)
{
    // The line ends here are CR LF, a blank line, a zero byte and a lone CR. The size comes from
    // sizeof, since strlen would stop at the embedded zero and hide C and D.
    const char text[] = "[S]\r\nA=1\r\n\r\nB=2\0C=3\rD=4";
    CParametersStatic p(text, sizeof(text) - 1);
    EXPECT_EQ(p.GetInt(u"S", u"A", 0), 1);
    EXPECT_EQ(p.GetInt(u"S", u"B", 0), 2);
    EXPECT_EQ(p.GetInt(u"S", u"C", 0), 3);
    EXPECT_EQ(p.GetInt(u"S", u"D", 0), 4);
    // A null text with a nonzero size has to behave like an empty one, so the lookup returns its
    // default.
    CParametersStatic none(nullptr, 10);
    EXPECT_EQ(none.GetInt(u"S", u"A", 7), 7);
}

TEST(Params, HighBytesWidenByValue)
{
    const char text[] = "[S]\nNAME=caf\xE9\n";
    CParametersStatic p(text, sizeof(text) - 1);
    char16_t out[16];
    EXPECT_EQ(p.GetString(u"S", u"NAME", u"", out, 16), QS_OK);
    // The byte 0xE9 becomes U+00E9. Sign extension would give 0xFFE9, and decoding as UTF-8 would
    // fail on this lone byte.
    EXPECT_EQ(std::u16string(out), u"caf\u00E9");
}

TEST(Params, ScrambledTexts)
{
    const std::string plain = "[S]\nA=12\nNAME=hello\n";
    std::vector<uint8_t> stored = ScrambleParameterText(plain.data(), plain.size());
    // The 20 plain bytes become 25 stored ones, and the first four hold that total in
    // little-endian order. The reader can tell a scrambled text by comparing this number with the
    // size it was given.
    ASSERT_EQ(stored.size(), plain.size() + 5);
    uint32_t first = stored[0] | (stored[1] << 8) | (stored[2] << 16) | ((uint32_t)stored[3] << 24);
    EXPECT_EQ(first, (uint32_t)stored.size());

    CParametersStaticCopy copy(stored.data(), (uint32_t)stored.size(), QUALTRO_KEY);
    EXPECT_EQ(copy.GetInt(u"S", u"A", 0), 12);
    char16_t out[32];
    EXPECT_EQ(copy.GetString(u"S", u"NAME", u"", out, 32), QS_OK);
    EXPECT_EQ(std::u16string(out), u"hello");

    // Key 0: stays scrambled; a plain text is left alone even with a key.
    CParametersStaticCopy noKey(stored.data(), (uint32_t)stored.size(), 0);
    EXPECT_EQ(noKey.GetInt(u"S", u"A", -1), -1);
    CParametersStaticCopy plainCopy(plain.data(), (uint32_t)plain.size(), QUALTRO_KEY);
    // The opening characters "[S]" and a line feed, read as a number, do not equal the text's
    // size, so the text is taken as plain.
    EXPECT_EQ(plainCopy.GetInt(u"S", u"A", -1), 12);
}

TEST(Params, ShortTextsAreNeverUnscrambled)
{
    // Under the address sanitizer a 4-byte read of these copies would be reported.
    for (uint32_t size = 1; size < 4; size++) {
        // Padded to four bytes, this array would read as a number equal to the size and look
        // scrambled. The constructor gets just the first 1 to 3 bytes, so the length has to be
        // checked before the number is read.
        const uint8_t bytes[4] = {(uint8_t)size, 0, 0, 0};
        CParametersStaticCopy p(bytes, size, QUALTRO_KEY);
        EXPECT_EQ(p.GetSize(), size);
        EXPECT_EQ(p.GetText()[0], (uint8_t)size);
    }
    const uint8_t four[4] = {4, 0, 0, 0};
    CParametersStaticCopy p(four, 4, QUALTRO_KEY);
    // Four bytes holding the value 4 are the shortest text that counts as scrambled. Unscrambling
    // covers these leading bytes too, so the first one changes from 4 to 4 XOR the key's low byte.
    EXPECT_EQ(p.GetText()[0], (uint8_t)(4 ^ (QUALTRO_KEY & 0xFF)));
}

TEST(Params, FileAndPackVariants)
{
    const std::string plain = "[S]\nA=3\n";
    std::vector<uint8_t> stored = ScrambleParameterText(plain.data(), plain.size());
    ASSERT_TRUE(WriteWholeFile(ScratchPath("params_plain.ini"), plain.data(), plain.size()));
    ASSERT_TRUE(WriteWholeFile(ScratchPath("params_scrambled.ini"), stored.data(), stored.size()));
    EXPECT_EQ(CParametersFile(ScratchPathW("params_plain.ini").c_str(), QUALTRO_KEY).GetInt(u"S", u"A", 0), 3);
    EXPECT_EQ(CParametersFile(ScratchPathW("params_scrambled.ini").c_str(), QUALTRO_KEY).GetInt(u"S", u"A", 0), 3);
    EXPECT_EQ(CParametersFile(ScratchPathW("params_missing.ini").c_str(), QUALTRO_KEY).GetInt(u"S", u"A", -1), -1);

    CPackWriter pack;
    // Placed first so that the parameter entry does not start at the beginning of the packed data.
    pack.Add("first.bin", "xyz");
    pack.Add("cfg/params.ini", stored.data(), stored.size());
    pack.Add("empty.ini", "");
    ASSERT_TRUE(pack.WriteFile(ScratchPath("params_pack.pak")));
    ResPacker packer;
    ASSERT_EQ(OpenResPacker(&packer, ScratchPathW("params_pack.pak").c_str()), QS_OK);
    // The finder is passed as a callback along with the packer, which therefore has to be open
    // before this object is built.
    CParametersPacker fromPack(u"cfg/params.ini", FindResPackerEntry, &packer, QUALTRO_KEY);
    EXPECT_EQ(fromPack.GetInt(u"S", u"A", 0), 3);
    CParametersPacker missing(u"nothing.ini", FindResPackerEntry, &packer, QUALTRO_KEY);
    EXPECT_EQ(missing.GetSize(), 0u);
    CParametersPacker empty(u"empty.ini", FindResPackerEntry, &packer, QUALTRO_KEY);
    // An entry that exists but is empty gives the same size 0 as a missing one, so the size alone
    // cannot tell them apart.
    EXPECT_EQ(empty.GetSize(), 0u);
    CloseResPacker(&packer);
}

TEST(Params, Parsers)
{
    EXPECT_EQ(ParseHex32W(u"0xDEADBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(ParseHex32W(u"0XFF"), 0u);              // only a lower-case x is skipped
    // Reading stops after eight digits, so the ninth is dropped and does not push the first one
    // out.
    EXPECT_EQ(ParseHex32W(u"123456789"), 0x12345678u);
    EXPECT_DOUBLE_EQ(ParseFloatW(u"  -2.5e2xyz"), -250.0);
    // An exponent sign without digits is ignored and the number before it is kept.
    EXPECT_DOUBLE_EQ(ParseFloatW(u"3e"), 3.0);
    EXPECT_DOUBLE_EQ(ParseFloatW(u".5"), 0.5);
    EXPECT_DOUBLE_EQ(ParseFloatW(u"abc"), 0.0);
    // This parser accepts text after the number, where GetInt falls back to its default.
    EXPECT_EQ(ParseIntW(u" -42x"), -42);
    // Values below the 32-bit range are clamped, the counterpart of BIG in the getter test.
    EXPECT_EQ(ParseIntW(u"-99999999999"), INT32_MIN);
}

}  // namespace
