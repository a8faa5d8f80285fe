// Start-ups on damaged copies of the sample data: a load failure leaves a message that names the
// file and says what is wrong with it, whether the file fails at start or while the world loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

const char* const kPackName = "HiddenObjects_full_Win32.HD.pak";

// A copy of the sample's data folder whose main pack has one entry removed (bytes null) or
// replaced.
bool MakeDamagedCopy(const std::string& root, const std::string& entry, const std::vector<uint8_t>* bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(fs::u8path(root), ec);
    fs::create_directories(fs::u8path(root), ec);
    fs::copy(fs::u8path(SampleRoot() + "/Data_full_Win32"), fs::u8path(root + "/Data_full_Win32"),
             fs::copy_options::recursive, ec);
    if (ec)
        return false;
    std::string path = root + "/Data_full_Win32/" + kPackName;
    std::vector<uint8_t> pack;
    PackEntries entries;
    if (!ReadWholeFile(path, pack) || !ReadPackEntries(pack, entries))
        return false;
    CPackWriter writer;
    bool found = false;
    for (const auto& e : entries) {
        found = found || e.first == entry;
        if (e.first != entry)
            writer.Add(e.first, e.second.data(), e.second.size());
        else if (bytes)
            writer.Add(e.first, bytes->data(), bytes->size());
    }
    return found && writer.WriteFile(path);
}

}  // namespace

TEST(LoadErrors, TheMessageNamesTheFileAndWhatIsWrong)
{
    const std::vector<uint8_t> garbage(24, 0xA5);
    struct Case {
        const char* entry;
        bool missing;  // else damaged
        const char16_t* message;
    };
    const Case cases[] = {
        {"HiddenObjects.External.ini", true, u"Missing file: HiddenObjects.External.ini"},
        {"fonts/main.charset", false, u"Damaged file: fonts/main.charset"},
        {"fonts/charset.0.png", true, u"Missing file: fonts/charset.0.png"},
        {"fonts/charset.0.png", false, u"Damaged file: fonts/charset.0.png"},
        {"strings/_symbols.utf8.indexed.ucs2.raw", true, u"Missing file: strings/_symbols.utf8.indexed.ucs2.raw"},
        {"strings/_strings.en.commons.utf8.indexed.ucs2.raw", false,
         u"Damaged file: strings/_strings.en.commons.utf8.indexed.ucs2.raw"},
        {"loading.1024x768.png", false, u"Damaged file: loading.1024x768.png"},
        // While the world loads its managers.
        {"overlays/touch.png", true, u"Missing file: overlays/touch.png"},
        {"_raw.full.Win32/HiddenObjects_construct.raw", true,
         u"Missing file: _raw.full.Win32/HiddenObjects_construct.raw"},
        {"_raw.full.Win32/HiddenObjects_construct.raw", false,
         u"The raw version files changed,\na new construction must be made: "
         u"_raw.full.Win32/HiddenObjects_construct.raw"},
        // An object's element infos name their own file, not the construction file.
        {"_raw.full.Win32/HiddenObjects_object_0.raw", true, u"Missing file: _raw.full.Win32/HiddenObjects_object_0.raw"},
        {"_raw.full.Win32/HiddenObjects_object_0.raw", false,
         u"The raw version files changed,\na new construction must be made: _raw.full.Win32/HiddenObjects_object_0.raw"},
        {"_raw.full.Win32/HiddenObjects_main.script", false,
         u"No main function or it failed: _raw.full.Win32/HiddenObjects_main.script"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.missing ? " missing" : " damaged"));
        std::string root = ScratchDir() + "damaged" + std::to_string(n++);
        ASSERT_TRUE(MakeDamagedCopy(root, c.entry, c.missing ? nullptr : &garbage));
        GameFixture f;
        f.root = root;
        QSTATUS result = f.Start();
        if (QSucceeded(result))
            result = f.world->RunFrame();  // the world loads its managers
        EXPECT_TRUE(QFailed(result));
        EXPECT_EQ(std::u16string(c.message), std::u16string(f.world->GetContext()->m_szLastError));
    }
}

TEST(LoadErrors, AStepThatFailsWithoutAMessageIsNamed)
{
    g_pfnWorldLoadStepHook = [](const char16_t* step) {
        return std::u16string(step) == u"CTouchScreen" ? QS_FAIL : QS_OK;
    };
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    // What an earlier step survived is not this failure's message.
    StrFormatW(f.world->GetContext()->m_szLastError, WORLD_TEXT_SIZE, u"%s", u"Damaged file: videos/intro.ogv");
    EXPECT_TRUE(QFailed(f.world->RunFrame()));
    g_pfnWorldLoadStepHook = nullptr;
    EXPECT_EQ(std::u16string(u"Failed to load CTouchScreen"), std::u16string(f.world->GetContext()->m_szLastError));
}
