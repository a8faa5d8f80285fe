// The saved-file writer: new and replaced files, CR LF text, and failures that must leave the old
// file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Returns a marker text for a file that cannot be read, so that a missing file does not compare
// equal to an empty one.
std::string Read(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

// The overload with an error code does not throw; a failed query simply counts as not existing.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

// Creating a folder that is already there is not an error, so repeated runs work. The returned
// path ends in a slash so that file names can be appended directly.
std::string Folder(const std::string& name)
{
    std::string folder = ScratchPath(name);
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    return folder + "/";
}

}  // namespace

TEST(SaveFile, WritesANewFileAndReplacesAnOldOneWithoutLeavingTheTemporary)
{
    std::string folder = Folder("save_new");
    std::string path = folder + "game.sav";
    std::u16string wide = QUtf8ToUtf16(path);
    // The length 9 is given explicitly because the text starts with a zero byte, at which a plain
    // literal would end.
    const std::string first("\0\1binary\xFF", 9), second = "shorter";
    ASSERT_EQ(QS_OK, QFileSaveW(wide.c_str(), first.data(), first.size()));
    EXPECT_EQ(first, Read(path));
    // The second content is shorter than the first, so bytes left over from the old file would
    // show in the comparison.
    ASSERT_EQ(QS_OK, QFileSaveW(wide.c_str(), second.data(), second.size()));
    EXPECT_EQ(second, Read(path));
    // A null pointer is valid with size 0 and leaves an empty file, not a missing one.
    ASSERT_EQ(QS_OK, QFileSaveW(wide.c_str(), nullptr, 0));
    EXPECT_EQ("", Read(path));
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(SaveFile, TextLinesEndInCarriageReturnAndLineFeed)
{
    std::string path = Folder("save_text") + "options.sav";
    std::u16string wide = QUtf8ToUtf16(path);
    struct Case {
        std::string text, stored;
    };
    // A line feed gains a carriage return unless one already stands before it. The second case
    // starts with a line feed, where there is no earlier byte to look at, and the last shows that
    // no line end is added.
    const Case cases[] = {
        {"A = 1\n\nB = 2\n", "A = 1\r\n\r\nB = 2\r\n"},
        {"\nfirst", "\r\nfirst"},
        {"kept\r\nmixed\n", "kept\r\nmixed\r\n"},
        {"no end", "no end"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(QS_OK, QFileSaveTextW(wide.c_str(), c.text.data(), c.text.size()));
        EXPECT_EQ(c.stored, Read(path)) << c.text;
    }
}

TEST(SaveFile, AFailedSaveLeavesTheOldFileByteIdentical)
{
    const std::string old("old\r\ncontent\0\x80", 14), fresh = "new content that is longer";
    // The temporary's name taken by a folder: nothing can be written.
    {
        std::string path = Folder("save_blocked") + "options.sav";
        ASSERT_TRUE(WriteWholeFile(path, old.data(), old.size()));
        // The folder has content, so it cannot be removed as an empty one to make room for the
        // temporary.
        std::filesystem::create_directories(std::filesystem::u8path(path + ".tmp/inside"));
        EXPECT_EQ(QS_FAIL, QFileSaveW(QUtf8ToUtf16(path).c_str(), fresh.data(), fresh.size()));
        EXPECT_EQ(old, Read(path));
    }
    // The old name is a folder that cannot be replaced: the written temporary is removed.
    {
        std::string path = Folder("save_onto_folder") + "options.sav";
        std::filesystem::create_directories(std::filesystem::u8path(path + "/inside"));
        EXPECT_EQ(QS_FAIL, QFileSaveW(QUtf8ToUtf16(path).c_str(), fresh.data(), fresh.size()));
        EXPECT_TRUE(Exists(path + "/inside"));
        EXPECT_FALSE(Exists(path + ".tmp"));
    }
    // A read-only folder.
    {
        std::string folder = Folder("save_readonly");
        std::string path = folder + "options.sav";
        ASSERT_TRUE(WriteWholeFile(path, old.data(), old.size()));
        // The folder is locked after the old file is in place, and the lock object has to live
        // across the save and the checks.
        CReadOnlyFolder lock(folder);
        // Skipping leaves the function at once, so this block stands last, after the other two
        // have run.
        if (!lock.IsLocked())
            GTEST_SKIP() << "no way to make a read-only folder here";
        EXPECT_EQ(QS_FAIL, QFileSaveTextW(QUtf8ToUtf16(path).c_str(), fresh.data(), fresh.size()));
        EXPECT_EQ(old, Read(path));
        EXPECT_FALSE(Exists(path + ".tmp"));
    }
}
