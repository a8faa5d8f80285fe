/*
 * Drives the profile manager through real files in a scratch application folder and checks both
 * the bytes on disk and the record in memory. The usual path is to save a played game in one
 * ProfileWorld and destroy it. The saved bytes are then changed or left alone, and a second world
 * on the same folder lists its slots as it is constructed. A header read fills the slot's record,
 * and LoadProfile then brings back the state of the objects and the toolbox. The saved-file fault
 * hook is global, so a test that sets it must clear it before other saves run.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/ProfileBytes.h"
#include "tests/game/support/ProfileWorld.h"
#include "tests/support/ReadOnlyFolder.h"

namespace {

// Slot 1 rather than 0, so that a test can also check that slot 0 stays empty while its neighbour
// is filled.
constexpr int32_t kSlot = 1;
constexpr int32_t kChapter = 2;

// A null record, a null name and an empty name all come back as an empty string. A test that must
// tell a null name from an empty one has to look at szName itself.
std::u16string Name(const ProfileRecord* record)
{
    return record && record->szName ? std::u16string(record->szName) : std::u16string();
}

// A game in progress in slot 1, named, with some play time, objects state and toolbox open.
void PlaySomeGame(ProfileWorld& w)
{
    w.chapters->SetCurrentChapter(kChapter);
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, kChapter, 2));
    ASSERT_EQ(QS_OK, w.profiles->RenameProfile(kSlot, u"Alice"));
    w.profiles->SetCurrentProfile(kSlot);
    // A frame step of 1.0 adds one tick per Update, and 1800 ticks make a minute. The 4000 updates
    // below therefore give 2 minutes (3600 ticks) and 400 ticks over, the values the first test
    // expects after reading the file back.
    w.ctx->m_dFrameStep = 1.0;
    for (int i = 0; i < 4000; i++)
        w.profiles->Update();
    w.SetObjectState(1);
    // One element is left with an empty state, so the round trip also covers an element that has
    // nothing to store.
    w.objects.objects[0].elements[1].state.clear();
    // The request is still waiting when the game is saved, so the save has to carry toolbox state
    // as well as object state. After a load the toolbox is expected to be opening again.
    ASSERT_EQ(QS_WAIT, w.toolbox->QueueRequest(TOOLBOX_REQUEST_TOOLBOX, kToolboxObject, 0, nullptr, nullptr, 5, 7,
                                               false));
}

// The world is destroyed on return, so a later ProfileWorld on the same folder knows the game
// through its file alone. EXPECT is used here because gtest's ASSERT macros return without a value
// and do not compile in a function that returns a string.
std::string SavedGame(const std::string& appData)
{
    ProfileWorld w(appData);
    PlaySomeGame(w);
    EXPECT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
    return w.FileBytes(kSlot);
}

}  // namespace

TEST(Profiles, SaveHeaderReadFullReadAndSaveAgainGiveTheSameBytes)
{
    std::string appData = FreshAppData();
    std::string saved = SavedGame(appData);
    ASSERT_FALSE(saved.empty());

    ProfileWorld w(appData);
    const ProfileRecord* record = w.profiles->GetProfile(kSlot);
    ASSERT_TRUE(record->bExists);
    EXPECT_FALSE(record->bRestartMode);
    EXPECT_TRUE(record->bInProgress);
    EXPECT_TRUE(record->bHasGameData);
    EXPECT_EQ(u"Alice", Name(record));
    EXPECT_EQ(kChapter, record->nChapter);
    EXPECT_EQ(2u, record->nScene);
    EXPECT_EQ(2, record->playTime.nMinutes);
    EXPECT_FLOAT_EQ(400.0f, record->playTime.fTicks);
    EXPECT_FALSE(w.profiles->GetProfile(0)->bExists);

    // The world is given states of seed 5 before the load, so they can match the seed 1 states of
    // the saved game only if LoadProfile really replaced them.
    w.SetObjectState(5);
    w.chapters->SetCurrentChapter(kChapter);
    ASSERT_EQ(QS_OK, w.profiles->LoadProfile(kSlot, nullptr));
    // A second game played the same way in a folder of its own supplies the expected states,
    // including the emptied element, without reading the file under test.
    ProfileWorld played(FreshAppData());
    PlaySomeGame(played);
    for (int i = 0; i < kProfileObjectCount; i++) {
        EXPECT_EQ(played.objects.objects[i].state, w.objects.objects[i].state);
        for (size_t e = 0; e < 2; e++)
            EXPECT_EQ(played.objects.objects[i].elements[e].state, w.objects.objects[i].elements[e].state);
    }
    EXPECT_EQ(TOOLBOX_OPENING, w.toolbox->GetState());
    EXPECT_EQ(0, w.toolbox->GetOpener());

    // The slot is marked changed so that SaveProfile writes the file again. Equal bytes then show
    // that nothing was lost or reordered between reading and writing.
    w.profiles->GetProfile(kSlot)->bChanged = 1;
    ASSERT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
    EXPECT_EQ(saved, w.FileBytes(kSlot));
}

TEST(Profiles, ChunksFollowTheFixedOrder)
{
    std::string saved = SavedGame(FreshAppData());
    const uint32_t order[] = {10001, 10003, 10004, 10005, 10007, 10008, 10006, 10010, 10002, 10009, 150000, 20000};
    // FindTopChunk gives -1 for a chunk that is absent. Starting from -1 with a strict comparison
    // therefore checks that the chunk is there as well as that it follows the one before it.
    long last = -1;
    for (uint32_t id : order) {
        long at = FindTopChunk(saved, id);
        EXPECT_GT(at, last) << id;
        last = at;
    }
    EXPECT_EQ(200u, ChunkWord(saved, 10001, 0));
    EXPECT_EQ(272u, ChunkWord(saved, 10001, 4));
    EXPECT_EQ(0x30065u, ChunkWord(saved, 10001, 8));
    EXPECT_EQ(495u, ChunkWord(saved, 10001, 12));
    EXPECT_EQ(0x1234u, ChunkWord(saved, 10001, 16));
    EXPECT_EQ(0x5678u, ChunkWord(saved, 10010, 4));
    EXPECT_GT(FindTopChunk(saved, 80000), FindTopChunk(saved, 60000));
}

// How the header listing takes a save that was changed, or read by a game of other content.
TEST(Profiles, HeaderMutationsEmptyTheSlotOrRestartAtTheChapter)
{
    struct Case {
        const char* what;
        uint32_t chunk, offset, value;  // a word to change (chunk 0: none)
        void (*reader)(ProfileWorld& w);
        bool exists, restart;
        int32_t chapter;
    };
    // The cases change either a word of the file or the game that reads it. A wrong first word or
    // another application identifier empties the slot, which shows as chapter -1. The other
    // mismatches keep the slot in restart mode, at the saved chapter 2 or, for the second
    // identification word, at chapter 0. The untouched case guards against a test that would pass
    // because nothing can be read.
    const Case cases[] = {
        {"first word of 10001", 10001, 0, 201, nullptr, false, false, -1},
        {"second word of 10001", 10001, 4, 273, nullptr, true, true, kChapter},
        {"first identification word", 10001, 16, 0x999, nullptr, true, true, kChapter},
        {"identifier", 0, 0, 0, [](ProfileWorld& w) { std::strcpy(w.world->m_szAppNameNarrow, "Other"); }, false,
         false, -1},
        {"kind version", 0, 0, 0, [](ProfileWorld& w) { w.objects.kindVersions[OBJECT_KIND_LEVEL - 256] = 4; },
         true, true, kChapter},
        {"second identification word", 0, 0, 0,
         [](ProfileWorld& w) { w.objectsManager->m_nConstructionIds[1] = 0x9999; }, true, true, 0},
        {"untouched", 0, 0, 0, nullptr, true, false, kChapter},
    };
    for (const Case& c : cases) {
        std::string appData = FreshAppData();
        std::string saved = SavedGame(appData);
        if (c.chunk)
            PutChunkWord(saved, c.chunk, c.offset, c.value);
        {
            ProfileWorld writer(appData);
            writer.WriteFile(kSlot, saved);
        }
        ProfileWorld w(appData);
        if (c.reader) {
            // The world has already listed the slots in its constructor, before the reader could
            // alter it. LoadProfiles lists them again under the altered content.
            c.reader(w);
            w.profiles->LoadProfiles();
        }
        const ProfileRecord* record = w.profiles->GetProfile(kSlot);
        EXPECT_EQ(c.exists, record->bExists != 0) << c.what;
        EXPECT_EQ(c.restart, record->bRestartMode != 0) << c.what;
        EXPECT_EQ(c.chapter, record->nChapter) << c.what;
        // CannotContinue has to agree with restart mode for a slot that exists. The added c.exists
        // takes the emptied slots out of the comparison, as their restart flag is expected to be
        // false.
        EXPECT_EQ(c.restart, w.profiles->CannotContinue(kSlot) && c.exists) << c.what;
    }
}

TEST(Profiles, ChangedChapterContentRestartsAtTheSavedChapter)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    // The second argument gives this world chapter content that differs from that of the world
    // which saved the game. The header still yields chapter 2, but the saved state no longer fits,
    // so a restart is what remains possible.
    ProfileWorld w(appData, 0x200);
    const ProfileRecord* record = w.profiles->GetProfile(kSlot);
    EXPECT_TRUE(record->bExists);
    EXPECT_TRUE(record->bRestartMode);
    EXPECT_EQ(kChapter, record->nChapter);
    EXPECT_TRUE(w.profiles->CanRestart(kSlot));
}

// Every prefix and every one-byte change of a real save: the slot ends empty, in restart mode
// or read; a full load that fails leaves the world's state as it was.
TEST(Profiles, TruncatedAndFlippedSavesNeverHalfLoad)
{
    std::string appData = FreshAppData();
    std::string saved = SavedGame(appData);
    ProfileWorld w(appData);
    w.SetObjectState(7);
    const std::vector<TestObjectState> before = w.objects.objects;
    // Each attempt replaces the slot's file and reads its header again in the same world, which
    // avoids building a world per byte. A failed ASSERT leaves the lambda and not the test, so the
    // loops go on with the next input.
    auto attempt = [&](const std::string& bytes, const std::string& what) {
        w.WriteFile(kSlot, bytes);
        w.profiles->LoadProfileHeader(kSlot, nullptr);
        const ProfileRecord* record = w.profiles->GetProfile(kSlot);
        ASSERT_TRUE(record->bExists || (!record->szName && record->nChapter == -1)) << what;
        // An empty slot or one in restart mode is an accepted end for damaged bytes, and the full
        // load is not tried on it.
        if (!record->bExists || record->bRestartMode)
            return;
        if (QFailed(w.profiles->LoadProfile(kSlot, nullptr))) {
            EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bRestartMode) << what;
            // LoadProfile may fail on bytes whose header was accepted. The objects must then still
            // hold their seed 7 states, including those that come before the damaged part of the
            // file.
            for (size_t i = 0; i < before.size(); i++)
                ASSERT_EQ(before[i].state, w.objects.objects[i].state) << what;
        }
        // A load that succeeded has replaced the objects and may have opened the toolbox. Both are
        // put back so that the next attempt starts from the same world.
        w.objects.objects = before;
        w.toolbox->CloseToolbox(false);
    };
    // Prefixes run from the empty file to one byte short of the whole save; the complete file is
    // left out because it is valid.
    for (size_t n = 0; n < saved.size(); n++)
        attempt(saved.substr(0, n), "prefix " + std::to_string(n));
    for (size_t i = 0; i < saved.size(); i++) {
        std::string flipped = saved;
        // XOR with 0xFF inverts all eight bits, so the byte differs whatever it held: 0x00 becomes
        // 0xFF and 0x12 becomes 0xED.
        flipped[i] = (char)(flipped[i] ^ 0xFF);
        attempt(flipped, "flip " + std::to_string(i));
    }
}

// Values a save may hold only in range: each out-of-range value makes the slot unusable.
TEST(Profiles, OutOfRangeValuesAreRefused)
{
    struct Case {
        const char* what;
        uint32_t chunk, offset, value;
    };
    // Scene and chapter are indexes, so the counts themselves are the first values too large. On
    // the low side -2 is tried because -1 is a legal chapter, the one an empty slot holds and
    // StartNewGame accepts.
    const Case cases[] = {
        {"scene", 10002, 0, kProfileObjectCount},
        {"chapter", 10002, 4, kProfileChapterCount},
        {"chapter below -1", 10002, 4, (uint32_t)-2},
        {"name length", 10005, 0, 0x10000},
    };
    for (const Case& c : cases) {
        std::string appData = FreshAppData();
        std::string saved = SavedGame(appData);
        PutChunkWord(saved, c.chunk, c.offset, c.value);
        ProfileWorld w(appData);
        w.WriteFile(kSlot, saved);
        w.profiles->LoadProfileHeader(kSlot, nullptr);
        const ProfileRecord* record = w.profiles->GetProfile(kSlot);
        // Which of the two refusals applies is left open, since it depends on where the bad value
        // is met. What matters is that the slot cannot be continued in either state.
        EXPECT_TRUE(!record->bExists || record->bRestartMode) << c.what;
        EXPECT_TRUE(w.profiles->CannotContinue(kSlot)) << c.what;
    }
}

TEST(Profiles, AFileWithoutVersionOrIdentifierIsRefused)
{
    for (uint32_t id : {10001u, 10003u}) {
        std::string appData = FreshAppData();
        std::string saved = SavedGame(appData);
        long at = FindTopChunk(saved, id);
        ASSERT_GE(at, 0);
        // The id lies 8 bytes into the chunk. Overwriting it in place turns 10001 into 60001 and
        // keeps all sizes, so the chunk tree stays whole and the required chunk is simply not
        // there.
        uint32_t otherId = id + 50000;
        std::memcpy(&saved[(size_t)at + 8], &otherId, 4);
        ProfileWorld w(appData);
        w.WriteFile(kSlot, saved);
        w.profiles->LoadProfileHeader(kSlot, nullptr);
        EXPECT_FALSE(w.profiles->GetProfile(kSlot)->bExists && !w.profiles->GetProfile(kSlot)->bRestartMode) << id;
        EXPECT_TRUE(w.profiles->CannotContinue(kSlot)) << id;
    }
}

// Saved states are matched to objects and elements by name. The first half renames one of each and
// expects the rest to load; the second half makes one object fail and expects the whole load to
// leave no trace.
TEST(Profiles, ObjectChunksSkipUnknownNamesAndStopAtAFailingObject)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    {
        ProfileWorld w(appData);
        // The states are set before the renaming, so they still carry the old names and the seed
        // 4. A renamed object keeps object-state-401 because no saved chunk names it, while object
        // 3, further on, gets object-state-103 from the seed 1 save.
        w.SetObjectState(4);
        w.objects.objects[1].name = "renamed";
        w.objects.objects[2].elements[0].name = "other_item";
        ASSERT_EQ(QS_OK, w.profiles->LoadProfile(kSlot, nullptr));
        EXPECT_EQ("object-state-401", w.objects.objects[1].state);
        EXPECT_EQ("element-4-2-item_a", w.objects.objects[2].elements[0].state);
        EXPECT_EQ("element-1-2-item_b", w.objects.objects[2].elements[1].state);
        EXPECT_EQ("object-state-103", w.objects.objects[3].state);
    }
    ProfileWorld w(appData);
    w.SetObjectState(4);
    // Objects 0 and 1 come before the failing one, yet they too must keep 400 and 401 afterwards,
    // and the toolbox must stay hidden.
    w.objects.objects[2].failLoad = true;
    EXPECT_TRUE(QFailed(w.profiles->LoadProfile(kSlot, nullptr)));
    EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bRestartMode);
    for (int i = 0; i < kProfileObjectCount; i++)
        EXPECT_EQ("object-state-" + std::to_string(400 + i), w.objects.objects[i].state) << i;
    EXPECT_EQ(TOOLBOX_HIDDEN, w.toolbox->GetState());
}

namespace {

// The hook is a plain function pointer that cannot carry data, so the step to fail is passed to it
// through this variable. The value -1 matches no step.
int g_faultStep = -1;
bool FailStep(SaveFileStep step)
{
    return (int)step == g_faultStep;
}

// While it lives, the saved-file writer fails at one step.
struct SaveFault {
    explicit SaveFault(int step)
    {
        g_faultStep = step;
        g_pfnSaveFileFault = FailStep;
    }
    // Clearing the hook in the destructor also covers a test that leaves the scope early;
    // otherwise the saves of later tests would fail too.
    ~SaveFault() { g_pfnSaveFileFault = nullptr; }
};

}  // namespace

TEST(Profiles, AFailedSaveOrRenameLeavesFileAndRecordUnchanged)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    ProfileWorld w(appData);
    const std::string before = w.FileBytes(kSlot);
    for (int step = 0; step < SAVE_STEP_COUNT; step++) {
        ProfileRecord* record = w.profiles->GetProfile(kSlot);
        record->bChanged = 1;
        // Restart mode is switched on by hand so that a failed save which cleared it would be
        // noticed. It is reset at the end of each round.
        record->bRestartMode = 1;
        {
            SaveFault fault(step);
            EXPECT_TRUE(QFailed(w.profiles->SaveProfile(kSlot))) << step;
            // Renaming writes the file as well, so it fails at the same steps. The record must
            // then still say Alice, as the file does.
            EXPECT_TRUE(QFailed(w.profiles->RenameProfile(kSlot, u"Bob"))) << step;
        }
        EXPECT_EQ(before, w.FileBytes(kSlot)) << step;
        EXPECT_TRUE(record->bChanged) << step;
        EXPECT_TRUE(record->bRestartMode) << step;
        EXPECT_EQ(u"Alice", Name(record)) << step;
        record->bRestartMode = 0;
    }
    // No SaveProfile follows the rename, so the second world can find Bob only because
    // RenameProfile wrote the file itself. The chapter must survive that rewrite.
    ASSERT_EQ(QS_OK, w.profiles->RenameProfile(kSlot, u"Bob"));
    ProfileWorld after(appData);
    EXPECT_EQ(u"Bob", Name(after.profiles->GetProfile(kSlot)));
    EXPECT_EQ(kChapter, after.profiles->GetProfile(kSlot)->nChapter);
}

TEST(Profiles, ASaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    ProfileWorld w(appData);
    const std::string before = w.FileBytes(kSlot);
    std::u16string path = w.FilePath(kSlot);
    std::string folder = QUtf16ToUtf8(path.substr(0, path.find_last_of(u"\\/")));
#ifdef _WIN32
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // The drive prefix is cut off after the separators were turned round, so C:\a\b ends up as
    // /a/b.
    if (folder.size() > 2 && folder[1] == ':')
        folder = folder.substr(2);
#endif
    CReadOnlyFolder locked(folder);
    // Where the lock does not take hold, the save would succeed and prove nothing, so the test is
    // skipped and not failed.
    if (!locked.IsLocked())
        GTEST_SKIP() << "the folder could not be locked here";
    w.profiles->GetProfile(kSlot)->bChanged = 1;
    EXPECT_TRUE(QFailed(w.profiles->SaveProfile(kSlot)));
    EXPECT_TRUE(w.profiles->GetProfile(kSlot)->bChanged);
    EXPECT_TRUE(QFailed(w.profiles->RenameProfile(kSlot, u"Carol")));
    EXPECT_EQ(u"Alice", Name(w.profiles->GetProfile(kSlot)));
    EXPECT_EQ(before, w.FileBytes(kSlot));
}

TEST(Profiles, NamesAreUniqueAndBounded)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(0, 0, 0));
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(1, 0, 0));
    ASSERT_EQ(QS_OK, w.profiles->RenameProfile(0, u"Ann"));
    EXPECT_TRUE(QFailed(w.profiles->RenameProfile(1, u"Ann")));
    EXPECT_EQ(u"", Name(w.profiles->GetProfile(1)));
    // A slot may be given the name it already has, so the search for duplicates must leave out the
    // slot being renamed.
    EXPECT_EQ(QS_OK, w.profiles->RenameProfile(0, u"Ann"));
    std::u16string longest(PROFILE_NAME_MAX, u'x');
    EXPECT_EQ(QS_OK, w.profiles->RenameProfile(1, longest.c_str()));
    // One character over the limit is refused outright and not cut to fit; the slot keeps the
    // longest allowed name.
    EXPECT_TRUE(QFailed(w.profiles->RenameProfile(1, (longest + u"x").c_str())));
    EXPECT_EQ(longest, Name(w.profiles->GetProfile(1)));
}

TEST(Profiles, AnEmptyNameHasNoNameChunk)
{
    std::string appData = FreshAppData();
    {
        ProfileWorld w(appData);
        ASSERT_EQ(QS_OK, w.profiles->StartNewGame(0, 1, 1));
        ASSERT_EQ(QS_OK, w.profiles->SaveProfile(0));
        EXPECT_EQ(-1, FindTopChunk(w.FileBytes(0), 10005));
    }
    ProfileWorld w(appData);
    EXPECT_TRUE(w.profiles->GetProfile(0)->bExists);
    // Without chunk 10005 the name stays a null pointer, so users of szName must be ready for null
    // in a slot that exists.
    EXPECT_EQ(nullptr, w.profiles->GetProfile(0)->szName);
}

TEST(Profiles, DeleteLeavesAnEmptyFileAndAnEmptySlot)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    ProfileWorld w(appData);
    ASSERT_EQ(QS_OK, w.profiles->DeleteProfile(kSlot));
    EXPECT_FALSE(w.profiles->GetProfile(kSlot)->bExists);
    EXPECT_EQ("", w.FileBytes(kSlot));
    EXPECT_TRUE(w.profiles->IsNoProfile());
    ProfileWorld again(appData);
    EXPECT_FALSE(again.profiles->GetProfile(kSlot)->bExists);
}

TEST(Profiles, SlotCountIsAtLeastOneAndCapped)
{
    // A request for 0 slots still gives one, and 1000 is cut to PROFILES_COUNT_MAX. Valid indexes
    // run from 0 to count - 1; outside them GetProfile gives null and SetCurrentProfile leaves no
    // current slot.
    const struct {
        uint32_t asked;
        int32_t count;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {1000, PROFILES_COUNT_MAX}};
    for (const auto& c : cases) {
        ProfileWorld w(FreshAppData(), 0x100, c.asked);
        EXPECT_EQ(c.count, w.profiles->GetProfileCount()) << c.asked;
        EXPECT_EQ(nullptr, w.profiles->GetProfile(-1));
        EXPECT_EQ(nullptr, w.profiles->GetProfile(c.count));
        EXPECT_NE(nullptr, w.profiles->GetProfile(c.count - 1));
        w.profiles->SetCurrentProfile(c.count);
        EXPECT_EQ(-1, w.profiles->GetCurrentIndex());
    }
}

TEST(Profiles, PlayTimeCarriesIntoMinutesHoursAndDays)
{
    // A minute is 1800 ticks. In the second case 1799 + 1 ticks fill minute 59 and the hour moves
    // to 1; in the third the carry runs on through hour 23 into a day. In the last, 10 + 3650 =
    // 3660 ticks give 2 minutes and 60 ticks.
    const struct {
        uint8_t hours, minutes;
        uint32_t days;
        float ticks;
        int frames;
        uint8_t wantHours, wantMinutes;
        uint32_t wantDays;
        float wantTicks;
    } cases[] = {
        {0, 0, 0, 0.0f, 1800, 0, 1, 0, 0.0f},      {0, 59, 0, 1799.0f, 1, 1, 0, 0, 0.0f},
        {23, 59, 0, 1799.0f, 1, 0, 0, 1, 0.0f},    {0, 0, 0, 10.0f, 3650, 0, 2, 0, 60.0f},
    };
    for (const auto& c : cases) {
        ProfileWorld w(FreshAppData());
        ASSERT_EQ(QS_OK, w.profiles->StartNewGame(0, 0, 0));
        w.profiles->SetCurrentProfile(0);
        ProfileRecord* record = w.profiles->GetProfile(0);
        // ProfileTime starts with the ticks, then minutes, hours and days, which is not the order
        // of the case table.
        record->playTime = {c.ticks, c.minutes, c.hours, c.days};
        // The flag is cleared so that the check at the end shows that Update itself marks the slot
        // as changed.
        record->bChanged = 0;
        w.ctx->m_dFrameStep = 1.0;
        for (int i = 0; i < c.frames; i++)
            w.profiles->Update();
        EXPECT_EQ(c.wantHours, record->playTime.nHours);
        EXPECT_EQ(c.wantMinutes, record->playTime.nMinutes);
        EXPECT_EQ(c.wantDays, record->playTime.nDays);
        EXPECT_FLOAT_EQ(c.wantTicks, record->playTime.fTicks);
        EXPECT_TRUE(record->bChanged);
    }
}

TEST(Profiles, PlayTimeFormat)
{
    // Thirty ticks make a second, so 1797 ticks are 59.9 seconds. In progress they round to 60 and
    // carry, 01:02 becoming 01:03:00; in restart mode they are cut to 59. A slot in neither state
    // shows its recorded time, impossible values show as zero, and days are left out, so 23:59 may
    // round to 24:00:00.
    const struct {
        bool inProgress, restart;
        ProfileTime play, recorded;
        const char16_t* text;
    } cases[] = {
        {true, false, {1797.0f, 2, 1, 0}, {}, u"(01:03:00)"},
        {false, true, {1797.0f, 2, 1, 0}, {}, u"(01:02:59)"},
        {false, false, {0.0f, 5, 0, 0}, {60.0f, 30, 2, 0}, u"(02:30:02)"},
        {false, false, {}, {FLT_MAX, 255, 255, 0}, u"(00:00:00)"},
        {true, false, {1797.0f, 59, 23, 3}, {}, u"(24:00:00)"},
    };
    for (const auto& c : cases) {
        ProfileWorld w(FreshAppData());
        ProfileRecord* record = w.profiles->GetProfile(0);
        record->bExists = 1;
        record->bInProgress = c.inProgress;
        record->bRestartMode = c.restart;
        record->playTime = c.play;
        record->recordedTime = c.recorded;
        char16_t text[32];
        w.profiles->FormatProfileTime(0, text, 32);
        EXPECT_EQ(std::u16string(c.text), std::u16string(text));
    }
}

TEST(Profiles, EndGameRecordsTheGameAndSavesIt)
{
    std::string appData = FreshAppData();
    SavedGame(appData);
    ProfileWorld w(appData);
    ProfileRecord* record = w.profiles->GetProfile(kSlot);
    // Ending a completed game counts it, moves the 2 minutes played into the recorded time and
    // sets chapter and scene back to 0. It also writes the file, as the second world reads the new
    // count with no save in between.
    ASSERT_EQ(QS_OK, w.profiles->EndGame(kSlot, true));
    EXPECT_FALSE(record->bInProgress);
    EXPECT_EQ(0, record->nChapter);
    EXPECT_EQ(0u, record->nScene);
    EXPECT_EQ(1u, record->nGamesCompleted);
    EXPECT_EQ(2, record->recordedTime.nMinutes);
    EXPECT_EQ(0, record->playTime.nMinutes);
    EXPECT_NE(0, record->lastPlayed.nYear);
    ProfileWorld after(appData);
    EXPECT_EQ(1u, after.profiles->GetProfile(kSlot)->nGamesCompleted);
    EXPECT_FALSE(after.profiles->GetProfile(kSlot)->bInProgress);
}

TEST(Profiles, EndGameWithoutChaptersKeepsTheScene)
{
    ProfileWorld w(FreshAppData());
    CChaptersManager* chapters = w.chapters;
    // With the chapters manager released, EndGame leaves scene 3 as it is and does not set it to 0
    // as in the test before. The chapter still goes from -1 to 0.
    chapters->Release();
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(0, -1, 3));
    ASSERT_EQ(QS_OK, w.profiles->EndGame(0, false));
    EXPECT_EQ(3u, w.profiles->GetProfile(0)->nScene);
    EXPECT_EQ(0, w.profiles->GetProfile(0)->nChapter);
}

TEST(Profiles, NothingIsSavedUnlessTheSlotExistsAndChanged)
{
    ProfileWorld w(FreshAppData());
    // A save with nothing to write is reported as a success, so callers cannot tell from QS_OK
    // that a file was written. FileBytes gives an empty string here, where no file has been saved
    // yet.
    EXPECT_EQ(QS_OK, w.profiles->SaveProfile(0));
    EXPECT_EQ("", w.FileBytes(0));
    ASSERT_EQ(QS_OK, w.profiles->StartNewGame(0, 0, 0));
    w.world->GetSharedInfos()->m_bNoProfileSave = 1;
    EXPECT_EQ(QS_OK, w.profiles->SaveProfile(0));
    EXPECT_EQ("", w.FileBytes(0));
    w.world->GetSharedInfos()->m_bNoProfileSave = 0;
    // The slot is not marked again after the suppressed save. That save must therefore have left
    // bChanged set, or the progress would be lost once saving is allowed again.
    EXPECT_EQ(QS_OK, w.profiles->SaveProfile(0));
    EXPECT_NE("", w.FileBytes(0));
    EXPECT_FALSE(w.profiles->GetProfile(0)->bChanged);
}
