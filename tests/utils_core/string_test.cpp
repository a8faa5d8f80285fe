/*
 * Exercises the string, path and memory helpers by calling them on literals and comparing the
 * results with fixed expected values. The formatting tests go through two small wrappers that
 * format into a local buffer and return a std::string, while the truncation test calls the
 * formatters directly so that it can inspect the buffer around the cut. Wide results are mostly
 * compared as UTF-8 or as std::u16string, so that a mismatch compares text and not addresses. The
 * tests share no state, and strings the helpers allocate are released with QFREE in the test that
 * asked for them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Wide results become UTF-8 so that they can be compared with byte literals: U+00E9 shows up as
// the two bytes C3 A9.
std::string U8(const char16_t* s) { return QUtf16ToUtf8(s); }

template <typename... Args>
std::string FW(const char16_t* fmt, Args... args)
{
    // The capacity includes the terminator, so a result longer than 255 units would come back cut.
    // Keep new cases shorter than that.
    char16_t buf[256];
    StrFormatW(buf, 256, fmt, args...);
    return U8(buf);
}

// Returns the formatter's bytes as they are, without the UTF-8 step of the wide wrapper, so a byte
// above 0x7F would stay a single byte here.
template <typename... Args>
std::string FA(const char* fmt, Args... args)
{
    char buf[256];
    StrFormatA(buf, 256, fmt, args...);
    return buf;
}

} // namespace

TEST(StrFormat, WideConversions)
{
    // The got strings are produced while the array is being initialised, so the formatting is
    // finished before the loop compares anything. Some results to note: the sign counts towards
    // the width, so %05d of -42 gives -0042; %.0f rounds 2.7 to 3; a null string argument prints
    // as (null); %p pads with zeros to two digits per pointer byte.
    struct Case {
        std::string got, want;
    } cases[] = {
        {FW(u"%s|%S", u"wide", "narrow"), "wide|narrow"},
        {FW(u"%hs|%ls", "n", u"w"), "n|w"},
        {FW(u"[%5d][%-5d][%05d][%+d]", 42, 42, -42, 7), "[   42][42   ][-0042][+7]"},
        {FW(u"%i %u %d", -1, 4000000000u, INT_MIN), "-1 4000000000 -2147483648"},
        {FW(u"%x %X %08X %#x", 255u, 0xabcu, 0xbeefu, 16u), "ff ABC 0000BEEF 0x10"},
        {FW(u"%ld %lu %lld %llu", -5L, 6UL, -1234567890123LL, 18446744073709551615ULL),
         "-5 6 -1234567890123 18446744073709551615"},
        {FW(u"%.2f|%5.1f|%f|%.0f|%.02f", 3.14159, 2.26, 0.5, 2.7, -1.5), "3.14|  2.3|0.500000|3|-1.50"},
        {FW(u"%g %g", 0.5, 100000.0), "0.5 100000"},
        {FW(u"%c%C%c", u'A', 'b', 0x00E9), "Ab\xC3\xA9"},
        {FW(u"100%% %.3s|%-4s|%4s", u"abcdef", u"ab", u"ab"), "100% abc|ab  |  ab"},
        {FW(u"%s %S", (const char16_t*)nullptr, (const char*)nullptr), "(null) (null)"},
        {FW(u"%p", (void*)0x1234), sizeof(void*) == 8 ? "0000000000001234" : "00001234"},
        {FW(u"%*d|%-*d|%.*s", 4, 1, 3, 2, 2, u"xyz"), "   1|2  |xy"},
        // A narrow argument is widened by byte value.
        {FW(u"%S", "caf\xE9"), "caf\xC3\xA9"},
        {FW(u"%zu %d%%", (size_t)12, 50), "12 50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// %S means the opposite width to the format string: narrow text in a wide format, wide text in a
// narrow one. %hs and %ls name the width outright and mean the same in both.
TEST(StrFormat, NarrowConversions)
{
    EXPECT_EQ(FA("%s|%S", "narrow", u"wide"), "narrow|wide");
    EXPECT_EQ(FA("%hs|%ls|%C", "n", u"w", u'W'), "n|w|W");
    EXPECT_EQ(FA("%5.2f|%-3d|%03u|%X", 1.25, 7, 9u, 0x1Fu), " 1.25|7  |009|1F");
    // Wide units above 0xFF cannot be narrowed.
    EXPECT_EQ(FA("%S", u"a\u4E2Db"), "a?b");
}

TEST(StrFormat, TruncatesAtCapacity)
{
    char16_t buf[8];
    // The filler makes untouched units recognisable after the call.
    for (char16_t& c : buf) c = u'#';
    // Capacity 5 leaves room for four characters and the terminator at buf[4]. The return value
    // counts characters stored, not the eight that were wanted, and buf[5] must still hold the
    // filler.
    EXPECT_EQ(StrFormatW(buf, 5, u"%s", u"abcdefgh"), 4);
    EXPECT_EQ(U8(buf), "abcd");
    EXPECT_EQ(buf[5], u'#');

    // With capacity 1 the terminator is the one unit that fits.
    EXPECT_EQ(StrFormatW(buf, 1, u"abc"), 0);
    EXPECT_EQ(buf[0], 0);

    buf[0] = u'#';
    // Capacity 0 means not even a terminator may be written, so the filler has to survive.
    EXPECT_EQ(StrFormatW(buf, 0, u"abc"), 0);
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(StrFormatW(nullptr, 10, u"abc"), 0);

    // Huge widths and long numbers stay inside the buffer.
    EXPECT_EQ(StrFormatW(buf, 8, u"%5000d", 1), 7);
    // The padding comes before the digit, so the seven units that fit are all spaces and the 1 is
    // cut off.
    EXPECT_EQ(U8(buf), "       ");
    // 1e300 has 301 digits before the point; the first seven are kept.
    EXPECT_EQ(StrFormatW(buf, 8, u"%f", 1e300), 7);
    EXPECT_EQ(U8(buf), "1000000");

    char a[4];
    // The full text would be 12345-x. Four bytes hold 123 and the terminator.
    EXPECT_EQ(StrFormatA(a, sizeof(a), "%d-%s", 12345, "x"), 3);
    EXPECT_STREQ(a, "123");
}

TEST(StrFormat, IncompleteOrUnknownConversionsAreCopied)
{
    // A lone percent sign at the end of the format has no conversion letter to read, so it stands
    // for itself.
    EXPECT_EQ(FW(u"50%"), "50%");
    EXPECT_EQ(FW(u"a%qb"), "a%qb");
}

TEST(Strings, NarrowWideConversionsUseByteValues)
{
    char16_t w[8];
    // The bytes E9 and FF are negative where char is signed. They must widen to 0x00E9 and 0x00FF,
    // not to 0xFFE9 and 0xFFFF.
    StrConvertAToW("A\xE9\xFF", w);
    EXPECT_EQ(w[0], 0x0041);
    EXPECT_EQ(w[1], 0x00E9);
    EXPECT_EQ(w[2], 0x00FF);
    EXPECT_EQ(w[3], 0);

    char a[8];
    // 0x0141 does not fit a byte and becomes 0x41. This differs from %S in the narrow formatter,
    // which puts a question mark for such a unit.
    const char16_t src[] = {u'A', 0x00E9, 0x0141, 0};
    StrConvertWToA(src, a);
    EXPECT_EQ((unsigned char)a[0], 0x41);
    EXPECT_EQ((unsigned char)a[1], 0xE9);
    EXPECT_EQ((unsigned char)a[2], 0x41);  // low byte kept
    EXPECT_EQ(a[3], 0);

    // The second argument limits the characters copied: 3 of the 4 are taken and a terminator is
    // added.
    char16_t* dw = StrDuplicateAToW("x\xE9yz", 3);
    ASSERT_NE(dw, nullptr);
    EXPECT_EQ(std::u16string(dw), std::u16string(u"x\u00E9y"));
    char* da = StrDuplicateWToA(dw);
    ASSERT_NE(da, nullptr);
    EXPECT_STREQ(da, "x\xE9y");
    // The duplicates belong to the caller and are released with QFREE.
    QFREE(dw);
    QFREE(da);

    // An inverted narrow record comes back through inversion in the byte domain, then widening.
    char rec[] = "Name\xE9";
    StrInvertA(rec);
    EXPECT_NE(rec[0], 'N');
    char* end = StrInvertA(rec);
    // Inversion is its own inverse, so the second call restores the text. The returned pointer is
    // at the terminator, five bytes in.
    EXPECT_EQ(end, rec + 5);
    char16_t back[8];
    StrConvertAToW(rec, back);
    EXPECT_EQ(std::u16string(back), std::u16string(u"Name\u00E9"));
}

TEST(Strings, Duplicates)
{
    char16_t* w = StrDuplicateW(u"hello");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"hello");
    char16_t* w2 = StrDuplicateW(u"hello", 2);
    EXPECT_EQ(std::u16string(w2), u"he");
    // A limit beyond the end is harmless: copying stops at the terminator, so 10 still gives the
    // five letters.
    char* a = StrDuplicateA("world", 10);
    EXPECT_STREQ(a, "world");
    EXPECT_EQ(StrDuplicateW(nullptr), nullptr);
    QFREE(w);
    QFREE(w2);
    QFREE(a);
    EXPECT_EQ(StrLengthW(u"abc"), 3u);
    EXPECT_EQ(StrLengthA("abcd"), 4u);
    EXPECT_EQ(StrLengthW(nullptr), 0u);
}

TEST(Strings, PathHelpers)
{
    const char16_t* p1 = u"a.b\\c";
    // The dot belongs to the folder part, before the last separator, so there is no extension. The
    // result is then an empty string and not null, which is why it can be dereferenced.
    EXPECT_EQ(*GetFileExtensionW(p1), 0);
    const char16_t* p2 = u"dir/x.png";
    // The pointer is at the dot itself, index 5, so the extension includes it.
    EXPECT_EQ(GetFileExtensionW(p2), p2 + 5);
    EXPECT_EQ(*GetFileExtensionW(nullptr), 0);
    EXPECT_EQ(*GetFileExtensionW(u"noext"), 0);
    EXPECT_EQ(GetFileExtensionW(u"a.tar.gz"), GetFileExtensionW(u"a.tar.gz"));
    const char16_t* p3 = u"a.tar.gz";
    // With several dots the last one counts: index 5, giving .gz and not .tar.gz.
    EXPECT_EQ(GetFileExtensionW(p3), p3 + 5);

    char16_t d1[] = u"data/x.png";
    // The path is cut in place and the same pointer returned. The flag chooses whether the
    // separator before the name stays: false gives data, true in the next case keeps the slash.
    EXPECT_EQ(RemoveFileNameW(d1, false), d1);
    EXPECT_EQ(std::u16string(d1), u"data");
    char16_t d2[] = u"data\\sub/x.png";
    EXPECT_EQ(RemoveFileNameW(d2, true), d2);
    EXPECT_EQ(std::u16string(d2), u"data\\sub/");
    char16_t d3[] = u"x.png";
    // Without a separator there is no folder to keep, so the result is null and the text is left
    // alone.
    EXPECT_EQ(RemoveFileNameW(d3, false), nullptr);
    EXPECT_EQ(std::u16string(d3), u"x.png");
    EXPECT_EQ(RemoveFileNameW(nullptr, true), nullptr);

    const char16_t* n1 = u"a\\b/c.txt";
    // Both kinds of slash separate, and the later one wins: the name starts at index 4, after the
    // forward slash.
    EXPECT_EQ(GetFileNameW(n1), n1 + 4);
    const char16_t* n2 = u"c.txt";
    EXPECT_EQ(GetFileNameW(n2), n2);
    EXPECT_EQ(GetFileNameW(nullptr), nullptr);
    const char* n3 = "x/y\\z";
    EXPECT_EQ(GetFileNameA(n3), n3 + 4);
    const char* n4 = "dir/";
    // A path ending in a separator has an empty name, again a valid pointer.
    EXPECT_EQ(*GetFileNameA(n4), 0);
}

TEST(Strings, Comparisons)
{
    // The result is 0 for equal and -1 for different, whichever string is greater, so these
    // functions cannot serve as a sort order.
    EXPECT_EQ(StrCompareW(u"abc", u"abc"), 0);
    EXPECT_EQ(StrCompareW(u"abc", u"abd"), -1);
    EXPECT_EQ(StrCompareW(u"ab", u"abc"), -1);
    EXPECT_EQ(StrCompareA("linear", "linear"), 0);
    EXPECT_EQ(StrCompareA("linear", "Linear"), -1);
    EXPECT_EQ(StrCompareA("z", "a"), -1);  // no ordering

    // Comparison stops at the end of the shorter string, so the order of the arguments does not
    // matter and an empty string matches.
    EXPECT_EQ(StrComparePrefixA("abc", "abcdef"), 0);
    EXPECT_EQ(StrComparePrefixA("abcdef", "abc"), 0);
    EXPECT_EQ(StrComparePrefixA("abx", "abcdef"), -1);
    EXPECT_EQ(StrComparePrefixA("", "abc"), 0);

    EXPECT_EQ(StrCompareNoCaseW(u"Abc", u"aBC"), QS_OK);
    EXPECT_EQ(StrCompareNoCaseW(u"Abc", u"Abcd"), QS_FAIL);
    EXPECT_EQ(StrCompareNoCaseW(u"Abcd", u"Abc"), QS_FAIL);
    EXPECT_EQ(StrCompareNoCaseW(u"\u00C9", u"\u00E9"), QS_FAIL);  // only A-Z fold
    // These two characters lie 0x20 apart, just like a capital and its small letter. Folding by
    // setting that bit without a range check would make them equal.
    EXPECT_EQ(StrCompareNoCaseW(u"[", u"{"), QS_FAIL);
}

TEST(Strings, InPlaceEdits)
{
    char16_t w[] = u"a/b/c";
    // The returned pointer is where the separator was, now the terminator: index 3 of a/b/c. If
    // the character does not occur, the result is null and nothing is cut.
    EXPECT_EQ(StrCutAtLastW(w, u'/'), w + 3);
    EXPECT_EQ(std::u16string(w), u"a/b");
    EXPECT_EQ(StrCutAtLastW(w, u'x'), nullptr);
    char a[] = "one.two.three";
    EXPECT_EQ(StrCutAtLastA(a, '.'), a + 7);
    EXPECT_STREQ(a, "one.two");

    char16_t r[] = u"a\\b\\c";
    EXPECT_EQ(StrReplaceCharW(r, u'\\', u'/'), 2u);
    EXPECT_EQ(std::u16string(r), u"a/b/c");
    char ra[] = "x-y-z-";
    EXPECT_EQ(StrReplaceCharA(ra, '-', '_'), 3u);
    EXPECT_STREQ(ra, "x_y_z_");
    EXPECT_EQ(StrCountCharW(u"banana", u'a'), 3u);
    EXPECT_EQ(StrCountCharA("banana", 'n'), 2u);

    char16_t inv[] = u"Hi\u00E9";
    char16_t* end = StrInvertW(inv);
    EXPECT_EQ(end, inv + 3);
    // The operator promotes to int, so ~0x0048 would be negative. The cast brings it back to the
    // 16-bit value 0xFFB7 that is stored.
    EXPECT_EQ(inv[0], (char16_t)~u'H');
    StrInvertW(inv);
    EXPECT_EQ(std::u16string(inv), u"Hi\u00E9");
}

TEST(Strings, ClassTests)
{
    // Several signs in front of the digits are accepted, as +-1 shows, but an empty string, a
    // point, a space or a letter is refused.
    struct {
        const char16_t* text;
        bool number;
    } numbers[] = {{u"123", true}, {u"-5", true}, {u"+-1", true}, {u"", false},
                   {u"1.5", false}, {u" 1", false}, {u"12a", false}};
    for (auto& c : numbers)
        EXPECT_EQ(StrIsNumberW(c.text), c.number) << U8(c.text);
    EXPECT_FALSE(StrIsNumberW(nullptr));

    // Letters, digits and underscores pass; a byte above ASCII such as E9 does not count as a
    // letter.
    struct {
        const char* text;
        bool ident;
    } idents[] = {{"abc_1", true}, {"_X9", true}, {"", false}, {"a-b", false}, {"a b", false},
                  {"caf\xE9", false}};
    for (auto& c : idents)
        EXPECT_EQ(StrIsIdentifierA(c.text), c.ident) << c.text;
}

TEST(Strings, ParseVersion)
{
    // Text before the first digit is skipped, and the minor part is a whole number, so 3.20 gives
    // 20 and not 2. A character must follow the minor digits: 4.6.0 passes because its second dot
    // ends them.
    struct {
        const char* text;
        bool ok;
        int major, minor;
    } cases[] = {
        {"2.1 Mesa 22.3", true, 2, 1},
        {"OpenGL ES 3.20 build", true, 3, 20},
        {"4.6.0", true, 4, 6},
        {"2.1", false, 0, 0},   // nothing after the minor digits
        {"abc", false, 0, 0},
        {"3.", false, 0, 0},
        {"3x1 ", false, 0, 0},
        {"", false, 0, 0},
    };
    for (auto& c : cases) {
        // Starting at -1 shows that a successful call really stored both numbers. After a failure
        // the outputs are not examined.
        int major = -1, minor = -1;
        EXPECT_EQ(StrParseVersionA(c.text, &major, &minor), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
}

TEST(Memory, AllocationAndSwaps)
{
    int* p = (int*)QALLOC(4 * sizeof(int));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; i++) p[i] = i + 1;
    // The block may move, so p must not be used after this and q alone is freed. The first four
    // values have to survive the growth.
    int* q = (int*)QREALLOC(p, 1000 * sizeof(int));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[3], 4);
    QFREE(q);
    unsigned char* z = (unsigned char*)QCALLOC(16, 4);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 64; i++) EXPECT_EQ(z[i], 0);
    QFREE(z);
    QFREE(nullptr);

    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    // The top byte is set here, which would expose a sign-extending shift: it has to end up as the
    // lowest byte with zeros between.
    EXPECT_EQ(SwapBytes32(0xFF000001u), 0x010000FFu);
}
