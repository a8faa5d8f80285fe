// Profile files the game cannot use and saves it cannot write: a refused file is kept beside the
// slot's file, the log names the check that refused it or the path and the system's reason, and
// the player is told once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/ProfileBytes.h"
#include "tests/game/support/ProfileWorld.h"

namespace {

constexpr int32_t kSlot = 1;

// The log lines written with logging on, while it lives.
struct LogCapture {
    // The hook takes no captures, so the text goes to one static buffer, emptied here to keep the
    // lines of an earlier capture out. It outlives the object, and two captures alive at once
    // would share it.
    LogCapture()
    {
        Lines().clear();
        g_pLogHook = [](uint32_t enable, const char16_t* line) {
            // Lines arrive with their own line ends, so they are joined as they are; one check
            // below relies on that by searching for a newline after the file name.
            if (enable & 0xFF)
                Lines() += QUtf16ToUtf8(line);
            return true;
        };
    }
    ~LogCapture() { g_pLogHook = nullptr; }
    static std::string& Lines()
    {
        static std::string lines;
        return lines;
    }
};

std::string ReadFile(const std::u16string& path)
{
    FILE* file = QFileOpenW(path.c_str(), "rb");
    // A missing file gets a text of its own, so that it cannot be mistaken for an empty one.
    if (!file)
        return "<missing>";
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// Copies are numbered from 1, so the first one for a slot's file ends in .sav.refused.1.
std::u16string RefusedCopy(const std::u16string& path, int n)
{
    return path + u".refused." + QUtf8ToUtf16(std::to_string(n));
}

// A game saved in the slot, as its file's bytes.
std::string SaveAGame(const std::string& appData)
{
    // The world ends with this function, so the tests start from the file alone. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    ProfileWorld w(appData);
    EXPECT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, 2, 2));
    EXPECT_EQ(QS_OK, w.profiles->RenameProfile(kSlot, u"Alice"));
    w.SetObjectState(1);
    EXPECT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
    return w.FileBytes(kSlot);
}

int NoticeCount(CHiddenObjectsWorld* world, std::string* first = nullptr)
{
    int n = 0;
    std::u16string text;
    // Taking a notice removes it from the queue. A second call therefore counts just the notices
    // that came after the first, which is how the tests show that the player is not told again.
    while (world->m_notices.Take(text)) {
        if (!n && first)
            *first = QUtf16ToUtf8(text);
        n++;
    }
    return n;
}

}  // namespace

TEST(RefusedProfiles, ADamagedFileIsKeptLoggedWithItsCheckAndToldOnce)
{
    const std::string appData = FreshAppData();
    const std::string good = SaveAGame(appData);
    ASSERT_GT(good.size(), 200u);
    auto withWord = [&](uint32_t id, uint32_t offset, uint32_t value) {
        std::string bytes = good;
        PutChunkWord(bytes, id, offset, value);
        return bytes;
    };
    std::string flipped = good;
    // Flipping bit 0x40 puts the size off by 64, so the chunk no longer ends where the next one
    // begins.
    flipped[(size_t)FindTopChunk(good, 10003) + 12] ^= 0x40;  // the size of the identifier chunk
    // The first five files are refused before a chapter can be offered, so the slot is empty and
    // the file is moved away. In the last, the word at offset 4 of chunk 10007 becomes 60, which
    // that chunk's check refuses; the slot is still listed in restart mode and its file stays in
    // place.
    const struct {
        const char* what;
        std::string bytes;
        const char* check;
        bool listed;  // at its chapter, in restart mode: the file stays until the slot's next save
    } cases[] = {
        {"one byte short", good.substr(0, good.size() - 1), "the chunk tree is broken", false},
        {"cut in the middle", good.substr(0, good.size() / 2), "the chunk tree is broken", false},
        {"cut inside the first header", good.substr(0, 10), "the chunk tree is broken", false},
        {"a byte flipped in a chunk header", flipped, "the chunk tree is broken", false},
        {"another version word", withWord(10001, 0, 201), "the version word is not 200", false},
        {"a play time that cannot be", withWord(10007, 4, 0x0000003C), "a chunk could not be read: chunk 10007", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string path;
        {
            // Copies left by the case before are deleted, so the copy of this case is sure to get
            // number 1. The world used for writing is gone before the one under test lists the
            // slots.
            ProfileWorld writer(appData);
            writer.WriteFile(kSlot, c.bytes);
            path = writer.FilePath(kSlot);
            for (int n = 1; n <= REFUSED_COPIES_KEPT; n++)
                QFileDeleteW(RefusedCopy(path, n).c_str());
        }
        // The capture must come before the world, because the constructor of ProfileWorld already
        // reads the slots and logs the refusal.
        LogCapture log;
        ProfileWorld w(appData);
        EXPECT_EQ(c.listed, w.profiles->GetProfile(kSlot)->bExists);
        EXPECT_EQ(c.listed, w.profiles->GetProfile(kSlot)->bRestartMode);
        // The refused file is kept beside the slot's file, which a new game may now fill.
        EXPECT_EQ(c.listed ? c.bytes : "<missing>", ReadFile(path));
        EXPECT_EQ(c.bytes, ReadFile(RefusedCopy(path, 1)));
        EXPECT_NE(std::string::npos, LogCapture::Lines().find("ProfileTest.v3.profile_full_1.sav\" (" +
                                                               std::string(c.check) +
                                                               "); kept as \"")) << LogCapture::Lines();
        EXPECT_NE(std::string::npos, LogCapture::Lines().find("ProfileTest.v3.profile_full_1.sav.refused.1\"\n"))
            << LogCapture::Lines();
        std::string notice;
        EXPECT_EQ(1, NoticeCount(w.world, &notice));
        EXPECT_NE(std::string::npos, notice.find("The saved game could not be read")) << notice;
        EXPECT_NE(std::string::npos, notice.find("ProfileTest.v3.profile_full_1.sav.refused.1")) << notice;

        // The player is told once; a new game replaces the file, not the copy.
        w.profiles->LoadProfiles();
        // For the listed case the refused file is still in place and is met again by this second
        // listing, yet it brings no new notice.
        EXPECT_EQ(0, NoticeCount(w.world));
        ASSERT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, 0, 0));
        ASSERT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
        EXPECT_EQ(c.bytes, ReadFile(RefusedCopy(path, 1)));
    }
}

TEST(RefusedProfiles, TheNewestCopiesAreKept)
{
    const std::string appData = FreshAppData();
    const std::string good = SaveAGame(appData);
    std::u16string path;
    // The loop refuses one file more than may be kept, and each is a byte shorter than the last,
    // so its length tells in which round it was written.
    for (int i = 0; i <= REFUSED_COPIES_KEPT; i++) {
        ProfileWorld writer(appData);
        path = writer.FilePath(kSlot);
        writer.WriteFile(kSlot, good.substr(0, good.size() - 1 - (size_t)i));
        ProfileWorld w(appData);
        EXPECT_FALSE(w.profiles->GetProfile(kSlot)->bExists);
    }
    // Copy 1 is the newest and higher numbers are older. Copy n comes from round
    // REFUSED_COPIES_KEPT + 1 - n: n = 1 gives the last round and the highest n gives round 1. The
    // file of round 0 has been dropped.
    for (int n = 1; n <= REFUSED_COPIES_KEPT; n++)
        EXPECT_EQ(good.substr(0, good.size() - 1 - (size_t)(REFUSED_COPIES_KEPT + 1 - n)),
                  ReadFile(RefusedCopy(path, n)))
            << n;
    EXPECT_EQ("<missing>", ReadFile(RefusedCopy(path, REFUSED_COPIES_KEPT + 1)));
}

TEST(RefusedProfiles, AGameStateThatCannotBeLoadedIsCopiedBeforeTheSlotGoesOn)
{
    const std::string appData = FreshAppData();
    const std::string good = SaveAGame(appData);
    ProfileWorld w(appData);
    const std::u16string path = w.FilePath(kSlot);
    QFileDeleteW(RefusedCopy(path, 1).c_str());
    LogCapture log;
    // The file itself is valid and its header was accepted when the world was built. The failure
    // comes later, from an object during the full load, so this refusal takes another path than
    // those of the damaged files.
    w.objects.objects[2].failLoad = true;
    EXPECT_TRUE(QFailed(w.profiles->LoadProfile(kSlot, nullptr)));
    EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bRestartMode);
    // The file stays at its path, since the slot is still listed for a restart, and an equal copy
    // is made because the next save would overwrite it.
    EXPECT_EQ(good, ReadFile(path));
    EXPECT_EQ(good, ReadFile(RefusedCopy(path, 1)));
    EXPECT_NE(std::string::npos, LogCapture::Lines().find("(the game state could not be loaded); kept as"))
        << LogCapture::Lines();
    EXPECT_EQ(1, NoticeCount(w.world));
}

TEST(RefusedProfiles, AFolderAtTheProfilePathIsReportedAndItsSaveFailsWithItsReason)
{
    const std::string appData = FreshAppData();
    const std::string folder = appData + "/Zoveze Raravud ProfileTest/ProfileTest.v3.profile_full_1.sav";
    // A folder where the file belongs can be neither read as a profile nor replaced by one. It has
    // to exist before the world is built, as the slots are listed then.
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    LogCapture log;
    ProfileWorld w(appData);
    EXPECT_FALSE(w.profiles->GetProfile(kSlot)->bExists);
    EXPECT_NE(std::string::npos, LogCapture::Lines().find("Profile unreadable: \""))
        << LogCapture::Lines();
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, 0, 0));
    EXPECT_TRUE(QFailed(w.profiles->SaveProfile(kSlot)));
    // The temporary file can still be written beside the folder, so the save gets as far as its
    // last step, and the log names replace as the one that failed.
    EXPECT_NE(std::string::npos, LogCapture::Lines().find("ProfileTest.v3.profile_full_1.sav\" (replace: "))
        << LogCapture::Lines();
    // The failed read and the failed save each leave a notice; being told of one does not silence
    // the other.
    EXPECT_EQ(2, NoticeCount(w.world));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder)));
    std::filesystem::remove_all(std::filesystem::u8path(folder));
}

namespace {

int g_failingStep = -1;

}  // namespace

TEST(FailedSaves, EachIsLoggedWithPathStepAndReasonAndThePlayerIsToldOnce)
{
    const std::string appData = FreshAppData();
    const std::string good = SaveAGame(appData);
    ProfileWorld w(appData);
    const std::u16string path = w.FilePath(kSlot);
    LogCapture log;
    g_pfnSaveFileFault = [](SaveFileStep step) { return (int)step == g_failingStep; };
    // The names stand in the order of the SaveFileStep values, because the step number is used as
    // the index. A new step needs its name at the same place.
    static const char* const steps[] = {"open", "write", "flush", "close", "replace"};
    for (int step = 0; step < SAVE_STEP_COUNT; step++) {
        g_failingStep = step;
        w.profiles->GetProfile(kSlot)->bChanged = 1;
        EXPECT_TRUE(QFailed(w.profiles->SaveProfile(kSlot))) << step;
        EXPECT_NE(std::string::npos, LogCapture::Lines().find("Save failed: the profile could not be written to \"" +
                                                               QUtf16ToUtf8(path) + "\" (" + steps[step] + ": "))
            << LogCapture::Lines();
        // Whichever step fails, the replace included, the slot's file still holds the earlier
        // save.
        EXPECT_EQ(good, ReadFile(path));
    }
    g_pfnSaveFileFault = nullptr;
    std::string notice;
    // The log gets an entry for each failed step, but all the failures of the loop together give
    // the player one notice.
    EXPECT_EQ(1, NoticeCount(w.world, &notice));
    EXPECT_NE(std::string::npos, notice.find("Your progress could not be saved")) << notice;
    EXPECT_NE(std::string::npos, notice.find(QUtf16ToUtf8(path))) << notice;
}

TEST(FailedSaves, TheOptionsAndTheProfileAreSavedEachWhateverBecameOfTheOther)
{
    const std::string appData = FreshAppData();
    SaveAGame(appData);
    ProfileWorld w(appData);
    // SaveOptionsAndProfile takes no slot, so the profile it is to write has to be made the
    // current one first.
    w.profiles->SetCurrentProfile(kSlot);
    const std::string options = appData + "/Zoveze Raravud ProfileTest/ProfileTest.v3.options.sav";
    // A folder where the options file goes: the options cannot be written, the profile can.
    std::filesystem::create_directories(std::filesystem::u8path(options));
    LogCapture log;
    w.profiles->GetProfile(kSlot)->nGamesCompleted = 7;
    w.profiles->GetProfile(kSlot)->bChanged = 1;
    // The joint call reports a failure if either part fails, so its result does not mean that
    // nothing was saved. The cleared bChanged and the 7 read back below show that the profile was
    // written.
    EXPECT_TRUE(QFailed(w.world->SaveOptionsAndProfile()));
    EXPECT_FALSE(w.profiles->GetProfile(kSlot)->bChanged);
    EXPECT_NE(std::string::npos, LogCapture::Lines().find("Save failed: the options could not be written to \""))
        << LogCapture::Lines();
    std::string notice;
    EXPECT_EQ(1, NoticeCount(w.world, &notice));
    EXPECT_NE(std::string::npos, notice.find("Your options could not be saved")) << notice;
    // The folder has to go so that the options file can be created at this path in the second
    // half.
    std::filesystem::remove_all(std::filesystem::u8path(options));
    {
        ProfileWorld after(appData);
        EXPECT_EQ(7u, after.profiles->GetProfile(kSlot)->nGamesCompleted);
    }

    // And the other way round: the profile fails, the options are written.
    g_pfnSaveFileFault = [](SaveFileStep step) { return step == SAVE_STEP_OPEN && g_failingStep-- == 1; };
    // The counter goes down at open steps alone, since the comparison before it stops the other
    // steps. The first open sees 2, passes and leaves 1; the second sees 1 and fails. This rests
    // on the options being written before the profile.
    g_failingStep = 2;  // the options' open succeeds, the profile's fails
    w.profiles->GetProfile(kSlot)->bChanged = 1;
    EXPECT_TRUE(QFailed(w.world->SaveOptionsAndProfile()));
    g_pfnSaveFileFault = nullptr;
    EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bChanged);
    // A regular file now stands where the folder was, so the options were written although the
    // profile's save failed and the call as a whole reported an error.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::u8path(options)));
}
