/*
 * Checks the log writer and the file and text conversion helpers it is used with. A log call with
 * its flag on formats the line, passes it to the global hook and, if the hook returns true,
 * appends it to the file as UTF-8. The LogTest fixture installs a recording hook and starts
 * without a log file, so tests can compare what the hook saw with what reached the disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"

namespace {

std::vector<std::pair<uint32_t, std::u16string>> g_hookLines;
// TestHook returns this value; false keeps a line out of the file.
bool g_hookResult = true;

bool TestHook(uint32_t enable, const char16_t* line)
{
    g_hookLines.emplace_back(enable, line);
    return g_hookResult;
}

// Returns a marker for a file that cannot be opened, so a missing log differs from an empty one.
// Text mode turns CRLF into a plain newline on Windows.
std::string ReadText(const char16_t* path)
{
    FILE* f = QFileOpenW(path, "r");
    if (!f)
        return "<missing>";
    std::string s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // m_path points into m_pathText, so the string must stay alive and unchanged while the
        // path is in use.
        m_pathText = ScratchPathW("utils_core_log.txt");
        m_path = m_pathText.c_str();
        // The tests of this fixture share one file name and the log appends, so lines left by an
        // earlier test would break the comparisons.
        QFileDeleteW(m_path);
        g_hookLines.clear();
        g_hookResult = true;
        g_pLogHook = TestHook;
    }
    void TearDown() override
    {
        // The hook is global; clearing it keeps later tests from recording here.
        g_pLogHook = nullptr;
        QFileDeleteW(m_path);
    }
    std::u16string m_pathText;
    const char16_t* m_path = nullptr;
};

} // namespace

TEST_F(LogTest, FlagOffWritesNothing)
{
    WriteLog(m_path, 0, u"line %d\n", 1);
    WriteLog(m_path, 0x100, u"line %d\n", 2);  // only the low byte counts
    EXPECT_EQ(LogAndReturn(QS_FAIL, m_path, 0, u"ERROR: %S : line=%d\n", "x.cpp", 3), QS_FAIL);
    EXPECT_TRUE(g_hookLines.empty());
    EXPECT_EQ(ReadText(m_path), "<missing>");
}

TEST_F(LogTest, FlagOnAppendsLinesToFile)
{
    WriteLog(m_path, 1, u"first %s %d\n", u"a", 1);
    // %S takes a narrow string and %s a UTF-16 one. The single byte E9 becomes U+00E9 and is
    // stored as the two UTF-8 bytes C3 A9.
    WriteLog(m_path, 1, u"second %S\n", "caf\xE9");
    EXPECT_EQ(ReadText(m_path), "first a 1\nsecond caf\xC3\xA9\n");
    ASSERT_EQ(g_hookLines.size(), 2u);
    EXPECT_EQ(g_hookLines[0].first, 1u);
    EXPECT_EQ(g_hookLines[0].second, u"first a 1\n");
}

TEST_F(LogTest, PercentInFinishedLineIsWrittenUnchanged)
{
    // Text from an argument must not be formatted a second time: the "%s%d" in the path would then
    // ask for arguments that were not passed.
    EXPECT_EQ(LogAndReturn(QS_FAIL, m_path, 1, u"ERROR: %S : line=%d\n", "dir\\100%s%d.sav", 42), QS_FAIL);
    WriteLog(m_path, 1, u"%s\n", u"50% done %n");
    EXPECT_EQ(ReadText(m_path), "ERROR: dir\\100%s%d.sav : line=42\n50% done %n\n");
}

TEST_F(LogTest, HookCanStopTheLine)
{
    g_hookResult = false;
    WriteLog(m_path, 3, u"dropped\n");
    ASSERT_EQ(g_hookLines.size(), 1u);
    EXPECT_EQ(g_hookLines[0].first, 3u);
    EXPECT_EQ(ReadText(m_path), "<missing>");
}

TEST_F(LogTest, EmptyPathOrUnopenableFileIsSkipped)
{
    // The hook still receives these three lines, so it does not depend on a file that can be
    // opened.
    WriteLog(u"", 1, u"no file\n");
    WriteLog(nullptr, 1, u"no file\n");
    WriteLog(ScratchPathW("no_such_folder/sub/log.txt").c_str(), 1, u"no file\n");
    EXPECT_EQ(g_hookLines.size(), 3u);
}

TEST_F(LogTest, LongLinesAreTruncated)
{
    std::u16string longText(10000, u'x');
    WriteLog(m_path, 1, u"%s", longText.c_str());
    ASSERT_EQ(g_hookLines.size(), 1u);
    EXPECT_EQ(g_hookLines[0].second.size(), QLOG_LINE_SIZE - 1);
}

TEST(FileHelpers, Utf8Conversions)
{
    EXPECT_EQ(QUtf16ToUtf8(u"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(QUtf8ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u00E9\u4E2D\U0001F600");
    // FF cannot occur in UTF-8 and the final C3 lacks its second byte, so each becomes one U+FFFD.
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(QUtf8ToUtf16("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(QUtf16ToUtf8(lone), "\xEF\xBF\xBDx");
    EXPECT_EQ(QUtf16ToUtf8((const char16_t*)nullptr), "");
}

TEST(FileHelpers, BackslashPathsAndNonAsciiNames)
{
    // The scratch folder's own separators are '/'; the ones below are '\'.
    const std::u16string dirText = ScratchPathW("utils_core_dir\xC3\xA9");
    const std::u16string fileText = dirText + u"\\f\u00E9.txt";
    const char16_t* dir = dirText.c_str();
    const char16_t* file = fileText.c_str();
    QFileDeleteW(file);
    ASSERT_TRUE(QCreateDirectoryW(dir));
    EXPECT_TRUE(QCreateDirectoryW(dir));  // already there
    FILE* f = QFileOpenW(file, "wb");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fclose(f);
    // The same file reached with '/' separators.
    std::u16string slashed = dirText + u"/f\u00E9.txt";
    f = QFileOpenW(slashed.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    // Reads at most 7 bytes into the zeroed buffer of 8, so the text stays terminated for
    // EXPECT_STREQ.
    EXPECT_EQ(fread(buf, 1, 7, f), 4u);
    fclose(f);
    EXPECT_STREQ(buf, "data");
    EXPECT_TRUE(QFileDeleteW(file));
    EXPECT_FALSE(QFileDeleteW(file));
    EXPECT_EQ(QFileOpenW(file, "rb"), nullptr);
    EXPECT_EQ(QFileOpenW(nullptr, "rb"), nullptr);

    const std::string narrow = ScratchPath("utils_core_a.txt");
    FILE* fa = QFileOpenA(narrow.c_str(), "w");
    ASSERT_NE(fa, nullptr);
    fclose(fa);
    EXPECT_TRUE(QFileDeleteA(narrow.c_str()));
}
