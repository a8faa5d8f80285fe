// The save-file path under the application-data folder, and the web links given to the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/WebLink.h"
#include "HiddenObjects/src.v3/profile/SavePath.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/OptionsTestHelpers.h"
#include "tests/utils_core/ScratchFolder.h"

namespace {

// The two recorders below write to these globals and nothing resets them on its own, so a test
// clears them before each measurement. Links are stored as copies and stay readable after the
// caller's buffer is gone.
std::vector<std::u16string> g_opened;
int g_quits = 0;

bool RecordLink(const char16_t* link)
{
    g_opened.push_back(link);
    return true;
}

void RecordQuit()
{
    g_quits++;
}

}  // namespace

TEST(SavePath, TheFolderWordAndTheApplicationNameNameTheFile)
{
    CAppDataScope scope("D:\\Users\\A\\AppData\\Roaming");
    char16_t path[SAVE_PATH_SIZE];
    // The third argument is false here, so no folder is made and the forward slash after the
    // application-data folder stays in the result. With true, as in the next test, every slash
    // comes back as a backslash.
    ASSERT_EQ(QS_OK, GetSaveFilePath(u"Game", u"options.sav", false, SAVE_FOLDER_WORD, path));
    EXPECT_EQ(std::u16string(u"D:\\Users\\A\\AppData\\Roaming/Zoveze Raravud Game\\Game.v3.options.sav"),
              std::u16string(path));
    // The last text argument replaces the folder word only: u"W" gives the folder "W Game", while
    // the file name still starts with "Game.v3.".
    ASSERT_EQ(QS_OK, GetSaveFilePath(u"Game", u"profile_x_1.sav", false, u"W", path));
    EXPECT_EQ(std::u16string(u"D:\\Users\\A\\AppData\\Roaming/W Game\\Game.v3.profile_x_1.sav"), std::u16string(path));
}

TEST(SavePath, CreatingTheFoldersTurnsSlashesAndAcceptsFoldersThatExist)
{
    std::string root = ScratchPath("appdata");
    CAppDataScope scope(root);
    char16_t path[SAVE_PATH_SIZE];
    for (int run = 0; run < 2; run++) {  // the second run finds every folder there
        ASSERT_EQ(QS_OK, GetSaveFilePath(u"Game", u"options.sav", true, SAVE_FOLDER_WORD, path));
        std::u16string expected = QUtf8ToUtf16(root) + u"\\Zoveze Raravud Game\\Game.v3.options.sav";
        // The scratch root may contain forward slashes, so the expected text gets the same
        // conversion as the created path before the two are compared.
        for (char16_t& c : expected)
            if (c == u'/')
                c = u'\\';
        EXPECT_EQ(expected, std::u16string(path));
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(root + "/Zoveze Raravud Game")));
    }
    // A file where a folder should be stops the creation; the path is still given.
    std::string blocked = ScratchPath("appdata_blocked");
    FILE* f = QFileOpenA(blocked.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    // The array is zero-filled because std::u16string::copy writes no terminator; the zeros after
    // the copied text end the string.
    char16_t folder[SAVE_PATH_SIZE] = {};
    std::u16string text = QUtf8ToUtf16(blocked + "/inner/");
    text.copy(folder, text.size());
    // The parent of "inner" is the plain file written above, so the directory cannot be made and
    // the call reports the failure.
    EXPECT_EQ(QS_FAIL, CreateDirectoryPath(folder, SAVE_PATH_SIZE));
    scope.Set(blocked);
    EXPECT_EQ(QS_OK, GetSaveFilePath(u"Game", u"options.sav", true, SAVE_FOLDER_WORD, path));
}

TEST(SavePath, NoApplicationDataFolderOrAPathTooLongGivesNoPath)
{
    // The old content makes the later checks meaningful: path[0] can only be 0 if the failing call
    // emptied the buffer itself.
    char16_t path[SAVE_PATH_SIZE] = u"old";
    {
        CAppDataScope scope("");
        EXPECT_EQ(QS_FAIL, GetSaveFilePath(u"Game", u"options.sav", false, SAVE_FOLDER_WORD, path));
        EXPECT_EQ(0, path[0]);
    }
    // 259 units fit, 260 do not.
    std::u16string base = u"D:\\" + std::u16string(200, u'f');
    size_t fixed = StrLengthW(u"/Zoveze Raravud Game\\Game.v3.");
    // The base has 3 + 200 = 203 units and the fixed middle part 29, which leaves 259 - 203 - 29 =
    // 27 letters for the file name. With its terminator the path then takes 260 units.
    std::u16string file(259 - base.size() - fixed, u'o');
    CAppDataScope scope("");
    scope.SetWide(base);
    EXPECT_EQ(QS_OK, GetSaveFilePath(u"Game", file.c_str(), false, SAVE_FOLDER_WORD, path));
    EXPECT_EQ(259u, StrLengthW(path));
    file += u'o';
    EXPECT_EQ(QS_FAIL, GetSaveFilePath(u"Game", file.c_str(), false, SAVE_FOLDER_WORD, path));
    EXPECT_EQ(0, path[0]);
}

TEST(WebLinks, OnlyHttpAndHttpsLinksReachTheShell)
{
    // Both hooks are process-wide, so they are saved here and put back at the end. The body uses
    // EXPECT alone, because a failed ASSERT would return early and leave the recorders installed
    // for later tests.
    PFN_OPENLINK savedOpen = g_pfnOpenLink;
    void (*savedQuit)() = ManagedPlatform().PostQuit;
    g_pfnOpenLink = RecordLink;
    ManagedPlatform().PostQuit = RecordQuit;
    struct Case {
        std::u16string link;
        bool opened;
    };
    // The scheme matches in either letter case but needs its two slashes, the length limit is 259
    // characters, and a leading space or a control character such as CR, LF or 0x7F refuses the
    // link.
    const std::vector<Case> cases = {
        {u"http://example.com/page?a=1", true},
        {u"HTTPS://EXAMPLE.COM", true},
        {u"https://" + std::u16string(251, u'x'), true},   // 259 characters
        {u"https://" + std::u16string(252, u'x'), false},  // 260
        {u"http://" + std::u16string(293, u'x'), false},   // 300
        {u"file:///C:/Windows/notepad.exe", false},
        {u"javascript:alert(1)", false},
        {u"C:\\x.exe", false},
        {u"", false},
        {u"http:example.com", false},
        {u"https://example.com/\r\nX", false},
        {u"https://example.com/\x7F", false},
        {u" https://example.com", false},
    };
    for (const Case& c : cases) {
        g_opened.clear();
        g_quits = 0;
        EXPECT_EQ(c.opened ? QS_OK : QS_FAIL, OpenExternalLink(c.link.c_str(), false, nullptr))
            << QUtf16ToUtf8(c.link);
        EXPECT_EQ(c.opened ? 1u : 0u, g_opened.size()) << QUtf16ToUtf8(c.link);
        EXPECT_EQ(0, g_quits);
    }
    EXPECT_EQ(QS_FAIL, OpenExternalLink(nullptr, false, nullptr));
    // The quit flag asks the program to end after the link, even a refused one.
    g_opened.clear();
    // g_quits is still 0 from the last case, so the final count of 2 covers one opened and one
    // refused link, while g_opened grows only for the first.
    EXPECT_EQ(QS_OK, OpenExternalLink(u"https://example.com", true, nullptr));
    EXPECT_EQ(QS_FAIL, OpenExternalLink(u"file:x", true, nullptr));
    EXPECT_EQ(2, g_quits);
    EXPECT_EQ(1u, g_opened.size());
    g_pfnOpenLink = savedOpen;
    ManagedPlatform().PostQuit = savedQuit;
}
