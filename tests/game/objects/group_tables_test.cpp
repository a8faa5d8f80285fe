// Group, label and extra-text files, the name search, and the chapters of the construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/fixtures/FixturesGroups.h"
#include "tools/packtools/PackTools.h"

using namespace qfix;

namespace {

// "@<object>@<element>" with decimal numbers; anything else is unknown.
QSTATUS ResolveNumbers(void*, const char* reference, int32_t* object, int32_t* element)
{
    char* end = nullptr;
    // Only a leading '@' is accepted, so "nowhere" fails here before either output is touched.
    if (reference[0] != '@')
        return QS_FAIL;
    *object = (int32_t)std::strtol(reference + 1, &end, 10);
    // When strtol finds no digits it leaves end at its starting point, so the second test refuses
    // a reference such as "@@2", which has the separator but no object number.
    if (*end != '@' || end == reference + 1)
        return QS_FAIL;
    *element = (int32_t)std::strtol(end + 1, &end, 10);
    // Text left after the element number is a failure: "@1@x" stops at the x. By then *object
    // already holds 1, so a caller must not use the outputs when the status is a failure.
    return *end == 0 ? QS_OK : QS_FAIL;
}

// Works for group and label records, which both carry references to resolve. The stream ends with
// this function while the table lives on, and the caller must call Free on it.
template <class Record>
QSTATUS Read(const std::vector<uint8_t>& bytes, GroupTable<Record>* table)
{
    CStreamStatic stream(STREAM_READ, (void*)bytes.data(), (uint32_t)bytes.size(), 0);
    stream.Open();
    return ReadGroupFile(&stream, ResolveNumbers, nullptr, table);
}

// Extra texts carry no references, so this overload of ReadGroupFile takes no resolver.
QSTATUS ReadTexts(const std::vector<uint8_t>& bytes, GroupTable<ExtraTextRecord>* table)
{
    CStreamStatic stream(STREAM_READ, (void*)bytes.data(), (uint32_t)bytes.size(), 0);
    stream.Open();
    return ReadGroupFile(&stream, table);
}

// The file order is keys, doors, empty, while the name order is doors, empty, keys. A correct name
// index is therefore 1, 2, 0, and a search that confused the two orders would be noticed.
const std::vector<GroupFileRecord> kGroups = {
    {"keys", {"@1@2", "@1@3"}},
    {"doors", {"@4@0"}},
    {"empty", {}},
};

}  // namespace

TEST(GroupFile, GroupsResolveTheirItemsAndFindByTheStoredIndex)
{
    GroupTable<GroupRecord> table;
    ASSERT_EQ(QS_OK, Read(MakeGroupFile(kGroups, false), &table));
    ASSERT_EQ(3u, table.nCount);
    EXPECT_STREQ("keys", table.pRecords[0].szName);
    ASSERT_EQ(2u, table.pRecords[0].nItemCount);
    // The second item is "@1@3", which the resolver splits into object 1 and element 3.
    EXPECT_EQ(0, table.pRecords[0].pItems[1].bUnresolved);
    EXPECT_EQ(1, table.pRecords[0].pItems[1].nObjectIndex);
    EXPECT_EQ(3, table.pRecords[0].pItems[1].nElementIndex);
    EXPECT_EQ(0u, table.pRecords[2].nItemCount);
    // Find returns the record number, not the place in the sorted index: "doors" sorts first but
    // is record 1.
    EXPECT_EQ(1, table.Find("doors"));
    EXPECT_EQ(2, table.Find("empty"));
    EXPECT_EQ(0, table.Find("keys"));
    // A prefix of a stored name is not a match, and a null name is answered with -1.
    EXPECT_EQ(-1, table.Find("key"));
    EXPECT_EQ(-1, table.Find(nullptr));
    table.Free();
}

TEST(GroupFile, MembersThatNameNothingAreKeptMarkedUnresolved)
{
    GroupTable<GroupRecord> table;
    // "@1@x" is the awkward case: the resolver has already written the object number when it fails
    // on the element.
    ASSERT_EQ(QS_OK, Read(MakeGroupFile({{"keys", {"@1@2", "@1@x", "@4@0"}}, {"lost", {"nowhere"}}}, false), &table));
    ASSERT_EQ(2u, table.nCount);
    const GroupRecord& keys = table.pRecords[0];
    ASSERT_EQ(3u, keys.nItemCount);
    EXPECT_EQ(0, keys.pItems[0].bUnresolved);
    EXPECT_EQ(1, keys.pItems[1].bUnresolved);
    // Both indices must be -1, not the 1 that the resolver left behind, so that nobody can use
    // half a reference.
    EXPECT_EQ(-1, keys.pItems[1].nObjectIndex);
    EXPECT_EQ(-1, keys.pItems[1].nElementIndex);
    // The item after the bad one still resolves to object 4, so one bad reference neither ends the
    // list nor shifts its later items.
    EXPECT_EQ(0, keys.pItems[2].bUnresolved);
    EXPECT_EQ(4, keys.pItems[2].nObjectIndex);
    EXPECT_EQ(1, table.pRecords[1].pItems[0].bUnresolved);
    EXPECT_EQ(1, table.Find("lost"));
    table.Free();
}

TEST(GroupFile, LabelsKeepTheirFourValues)
{
    GroupTable<LabelRecord> table;
    // The values catch a field read too narrow: 0x10000 would become 0 in 16 bits, and 250 would
    // turn negative in a signed byte.
    ASSERT_EQ(QS_OK, Read(MakeGroupFile({{"lamp", {"@2@5"}, {7, 0x10000, 3, 250}}}, true), &table));
    ASSERT_EQ(1u, table.nCount);
    const LabelRecord& r = table.pRecords[0];
    EXPECT_EQ(7u, r.nFirstValue);
    EXPECT_EQ(0x10000u, r.nSecondValue);
    EXPECT_EQ(3, r.nThirdValue);
    EXPECT_EQ(250, r.nFourthValue);
    EXPECT_EQ(5, r.pItems[0].nElementIndex);
    EXPECT_EQ(0, table.Find("lamp"));
    table.Free();
}

// Only an unexpected version gives QS_INVALIDDATA; the other damage gives QS_FAIL. CGroups turns
// the first into its own message, so the two must stay distinct.
TEST(GroupFile, DamagedFilesAreRefusedAndLeaveAnEmptyTable)
{
    std::vector<uint8_t> good = MakeGroupFile(kGroups, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        QSTATUS result;
    };
    // The third argument of MakeGroupFile is the version and the fourth replaces the name index.
    // With three records, index entry 3 is one past the end, and a repeated entry would leave one
    // record out of the search. Name sizes count the terminator, so 255 characters take 256 bytes
    // and are refused while 254 fit.
    std::vector<Case> cases = {
        {"version 21", MakeGroupFile(kGroups, false, 21), QS_INVALIDDATA},
        {"no records", MakeGroupFile({}, false), QS_OK},
        {"index entry equal to the count", MakeGroupFile(kGroups, false, 20, {0, 1, 3}), QS_FAIL},
        {"index entry repeated", MakeGroupFile(kGroups, false, 20, {0, 1, 1}), QS_FAIL},
        {"name of 256 bytes", MakeGroupFile({{std::string(255, 'n'), {}}}, false), QS_FAIL},
        {"name of 255 bytes", MakeGroupFile({{std::string(254, 'n'), {}}}, false), QS_OK},
    };
    // A name whose stored bytes do not end with its terminator.
    std::vector<uint8_t> unterminated = MakeGroupFile({{"ab", {}}}, false);
    // Eight bytes of version and count, then four of name length, put 'a' at offset 12 and the
    // terminator at 14, which is overwritten here.
    unterminated[8 + 4 + 2] = 'c';
    cases.push_back({"unterminated name", unterminated, QS_FAIL});
    // A count far beyond the bytes left is refused before anything is allocated.
    std::vector<uint8_t> huge;
    PutU32(huge, 20);
    PutU32(huge, 0xFFFFFFFFu);
    // The records follow unchanged from offset 8, so the count is the only thing wrong with this
    // file.
    huge.insert(huge.end(), good.begin() + 8, good.end());
    cases.push_back({"record count beyond the file", huge, QS_FAIL});
    // Every shorter prefix of a good file.
    for (size_t n = 0; n < good.size(); n++)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n), QS_FAIL});
    for (const Case& c : cases) {
        GroupTable<GroupRecord> table;
        // The byte count is printed because all the shortened files share the name "truncated".
        EXPECT_EQ(c.result, Read(c.bytes, &table)) << c.what << " " << c.bytes.size();
        // A failed read must not hand back half a table: the count is 0 and the pointer null, and
        // Free must still accept the table in that state.
        if (QFailed(c.result)) {
            EXPECT_EQ(0u, table.nCount) << c.what;
            EXPECT_EQ(nullptr, table.pRecords) << c.what;
        }
        table.Free();
    }
}

TEST(GroupFile, BinarySearchAgreesWithALinearSearch)
{
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(14);
    // Sizes from 0 to 40 cover the empty table, a single record, and even and odd splits of the
    // search range.
    for (uint32_t n = 0; n <= 40; n++) {
        // Names with shared prefixes and bytes above 0x7F, sorted by unsigned bytes.
        std::vector<std::string> names;
        // One to four letters out of four give 340 possible names, far more than the 40 needed, so
        // the loop finds enough distinct ones.
        while (names.size() < n) {
            std::string name(1 + random() % 4, 'a');
            // The byte 0xE9 is negative where char is signed and would then sort before 'a'. An
            // index sorted one way and searched the other would miss names, which is what these
            // letters are there to show.
            for (char& c : name)
                c = "ab\xE9z"[random() % 4];
            // Names must be unique, since with a duplicate the linear search gives the first match
            // while a binary search may stop at either.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        std::vector<GroupFileRecord> records;
        for (const std::string& name : names)
            records.push_back({name, {}});
        GroupTable<GroupRecord> table;
        ASSERT_EQ(QS_OK, Read(MakeGroupFile(records, false), &table));
        std::vector<std::string> probes = names;
        // The added probes may or may not be among the random names, so the expected answer is
        // worked out for each of them below and not assumed to be -1.
        probes.insert(probes.end(), {"", "a", "aa", "zzzzz", "\xE9\xE9", "b", "ba"});
        for (const std::string& probe : probes) {
            auto it = std::find(names.begin(), names.end(), probe);
            int32_t expected = it == names.end() ? -1 : (int32_t)(it - names.begin());
            EXPECT_EQ(expected, table.Find(probe.c_str())) << "n=" << n << " " << probe;
        }
        table.Free();
    }
}

TEST(GroupFile, ExtraTextsHaveNoIndexAndStopAtANamelessRecord)
{
    GroupTable<ExtraTextRecord> table;
    ASSERT_EQ(QS_OK, ReadTexts(MakeExtraTextFile({{"intro", 12}, {"hint", 40}}), &table));
    ASSERT_EQ(2u, table.nCount);
    EXPECT_EQ(40u, table.pRecords[1].nTextNumber);
    EXPECT_STREQ("hint", table.pRecords[1].szName);
    table.Free();
}

// ---------------------------------------------------------------------------------------------
// The tables in a world, from plain files of the data folder.

namespace {

// A world that reads its tables from plain files in a scratch folder. Its object manager starts
// without objects, so references resolve to nothing until a test adds some.
struct FileWorld {
    CHiddenObjectsWorld world;
    std::string folder;

    explicit FileWorld(const std::string& name)
    {
        folder = ScratchPath(name) + "/";
        std::filesystem::create_directories(std::filesystem::u8path(folder + "groups"));
        world.SetDataPaths(u"HiddenObjects", QUtf8ToUtf16(folder).c_str());
        // Bits 12 to 15 of the load sources hold one four-bit choice; they are cleared first so
        // that the old value does not mix with the new one.
        world.m_nLoadSources = (world.m_nLoadSources & ~0xF000u) | (LOAD_SOURCE_FILE << 12);
        world.m_pObjectsManager = new CObjectsManager(world.GetContext());
    }
    // The world member is destroyed after this body runs, so the pointer is cleared to keep it
    // from seeing a deleted manager.
    ~FileWorld()
    {
        delete world.m_pObjectsManager;
        world.m_pObjectsManager = nullptr;
    }
    // Puts the construction header in front of the body, which the in-memory tests above leave
    // out. A failed ASSERT_TRUE returns from this function only, and the calling test goes on.
    void Write(const std::string& file, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> bytes = ConstructionHeader(20, "HiddenObjects");
        bytes.insert(bytes.end(), body.begin(), body.end());
        ASSERT_TRUE(WriteWholeFile(folder + file, bytes.data(), bytes.size()));
    }
    std::string Message() const { return QUtf16ToUtf8(world.GetContext()->m_szLastError); }
};

}  // namespace

TEST(GroupTables, AMissingFileGivesALoadedEmptyTableAndLeavesTheMessageAlone)
{
    FileWorld w("groups_missing");
    // A message set beforehand shows whether a load writes to it: a missing group file is normal
    // and must leave the text as it was.
    WorldCopyText(w.world.GetContext()->m_szLastError, WORLD_TEXT_SIZE, u"earlier");
    CGroups groups(w.world.GetContext());
    CLabels labels(w.world.GetContext());
    EXPECT_EQ(QS_OK, groups.Load());
    EXPECT_EQ(QS_OK, labels.Load());
    EXPECT_TRUE(groups.IsLoaded());
    EXPECT_TRUE(labels.IsLoaded());
    EXPECT_EQ(-1, groups.FindGroup("keys"));
    EXPECT_EQ(-1, labels.FindLabel("keys"));
    EXPECT_EQ("earlier", w.Message());
}

TEST(GroupTables, AnotherVersionFailsWithTheConstructionMessage)
{
    FileWorld w("groups_version");
    // The construction header written by Write is the usual one, so it is the version inside the
    // body, 21, that gets the file refused.
    w.Write("groups/_items_groups.raw", MakeGroupFile({}, false, 21));
    CGroups groups(w.world.GetContext());
    // ReadGroupFile answers QS_INVALIDDATA to the same version, but at this level the caller sees
    // QS_FAIL and has to look in the message for the reason.
    EXPECT_EQ(QS_FAIL, groups.Load());
    EXPECT_FALSE(groups.IsLoaded());
    const std::string message = w.Message(), file = "groups/_items_groups.raw";
    EXPECT_EQ(0u, message.find("Invalid construction,\na new construction must be made: ")) << message;
    // The message must end with the file's path: the last place where the path occurs is exactly
    // its own length before the end.
    EXPECT_EQ(message.size() - file.size(), message.rfind(file)) << message;
}

TEST(GroupTables, AReferenceToNoObjectIsLoggedWithItsFileAndTheLoadGoesOn)
{
    FileWorld w("groups_unresolved");
    // The whole log is compared below, so lines left by an earlier run would break the test.
    std::filesystem::remove(std::filesystem::u8path(w.folder + "game.log"));
    WorldCopyText(w.world.GetContext()->m_szLogPath, WORLD_TEXT_SIZE, QUtf8ToUtf16(w.folder + "game.log").c_str());
    w.Write("groups/_labels_groups.raw", MakeGroupFile({{"lamp", {"@room@lamp"}}}, true));
    w.Write("groups/_items_groups.raw", MakeGroupFile({{"keys", {"@hall@key", "@room@key"}}}, false));
    // Labels are loaded before groups, and the expected log depends on that order.
    CLabels labels(w.world.GetContext());
    CGroups groups(w.world.GetContext());
    EXPECT_EQ(QS_OK, labels.Load());
    EXPECT_EQ(QS_OK, groups.Load());
    ASSERT_EQ(1u, labels.GetCount());
    EXPECT_EQ(1, labels.GetRecord(0)->pItems[0].bUnresolved);
    ASSERT_EQ(1u, groups.GetCount());
    EXPECT_EQ(2u, groups.GetGroup(0)->nItemCount);
    std::vector<uint8_t> log;
    ASSERT_TRUE(ReadWholeFile(w.folder + "game.log", log));
    std::string text;
    for (uint8_t c : log)
        if (c != '\r')
            text += (char)c;  // the log is a text file: CR LF on Windows
    EXPECT_EQ("# Script error! no item \"@room@lamp\", skipped (\"groups/_labels_groups.raw\")\n"
              "# Script error! no item \"@hall@key\", skipped (\"groups/_items_groups.raw\")\n"
              "# Script error! no item \"@room@key\", skipped (\"groups/_items_groups.raw\")\n",
              text);
}

TEST(GroupTables, ExtraTextsNeedObjectsAndCountTheNextFreeObjectId)
{
    FileWorld w("extra_texts");
    WorldContext* ctx = w.world.GetContext();
    CExtraTextManager texts(ctx);
    // Without objects there are no extra-text ids to count, so the load is refused before any file
    // matters, and the next id stays -1.
    EXPECT_EQ(QS_NOTREADY, texts.LoadExtraTexts());
    EXPECT_EQ(QS_NOTREADY, ctx->m_nLastError);
    EXPECT_EQ(-1, texts.GetNextObjectId());

    CObjectsManager* objects = w.world.m_pObjectsManager;
    CObjectsBase* list[2] = {new CObjectsBase(ctx, OBJECT_KIND_MENU, 0), new CObjectsBase(ctx, 513, 1)};
    list[0]->m_nExtraTextId = -1;
    list[1]->m_nExtraTextId = 6;
    // The manager takes over the array and both objects, so the test deletes neither and calls
    // Release at the end. The array comes from QCALLOC to suit the manager's own release.
    objects->m_ppObjects = (CObjectsBase**)QCALLOC(2, sizeof(CObjectsBase*));
    objects->m_ppObjects[0] = list[0];
    objects->m_ppObjects[1] = list[1];
    objects->m_nObjectCount = 2;

    // Missing file: loaded and empty.
    EXPECT_EQ(QS_OK, texts.LoadExtraTexts());
    EXPECT_TRUE(texts.IsLoaded());
    // One more than the highest id among the objects: the ids are -1 and 6, so 7.
    EXPECT_EQ(7, texts.GetNextObjectId());
    EXPECT_EQ(-1, texts.FindExtraText("intro"));

    w.Write("groups/_popups_groups.raw", MakeExtraTextFile({{"intro", 12}, {"", 0}, {"late", 13}}));
    // The highest id is now 0, which would make the next one 1; the lower limit raises it to 2.
    list[1]->m_nExtraTextId = 0;
    ASSERT_EQ(QS_OK, texts.LoadExtraTexts());
    EXPECT_EQ(2, texts.GetNextObjectId());  // at least 2
    EXPECT_EQ(0, texts.FindExtraText("intro"));
    EXPECT_EQ(-1, texts.FindExtraText("late"));  // after a record without a name
    EXPECT_EQ(-1, texts.FindExtraText("missing"));
    objects->Release();
}

// ---------------------------------------------------------------------------------------------
// Chapters

namespace {

// Lays out a section as a count, two 32-bit numbers for each chapter and one closing flag byte.
// Two chapters take 4 + 16 + 1 = 21 bytes.
std::vector<uint8_t> ChapterSection(const std::vector<std::pair<uint32_t, uint32_t>>& rows, uint8_t flag)
{
    std::vector<uint8_t> b;
    PutU32(b, (uint32_t)rows.size());
    for (const auto& r : rows) {
        PutU32(b, r.first);
        PutU32(b, r.second);
    }
    b.push_back(flag);
    return b;
}

QSTATUS LoadChapters(CChaptersManager* chapters, const std::vector<uint8_t>& bytes)
{
    CStreamStatic stream(STREAM_READ, (void*)bytes.data(), (uint32_t)bytes.size(), 0);
    stream.Open();
    return chapters->LoadChapters(&stream);
}

}  // namespace

TEST(Chapters, TheSectionIsReadAndItsScenesMustBeObjects)
{
    CChaptersManager chapters(nullptr);
    std::vector<uint8_t> section = ChapterSection({{0xA1, 1}, {0xB2, 2}}, 1);
    ASSERT_EQ(QS_OK, LoadChapters(&chapters, section));
    EXPECT_EQ(2, chapters.GetChapterCount());
    // Loading selects no chapter; that takes a separate call to SetCurrentChapter, which accepts 0
    // up to the count less one.
    EXPECT_EQ(-1, chapters.GetCurrentChapter());
    EXPECT_EQ(2u, chapters.GetChapter(1)->nSceneObject);
    EXPECT_EQ(1, chapters.GetChapterFlag());
    EXPECT_EQ(QS_OK, chapters.CheckScenes(3));
    EXPECT_EQ(QS_FAIL, chapters.CheckScenes(2));  // a scene index equal to the object count
    EXPECT_EQ(QS_FAIL, chapters.SetCurrentChapter(2));
    EXPECT_EQ(QS_OK, chapters.SetCurrentChapter(1));

    // The longest prefix lacks only the closing flag byte and must still be refused with no
    // chapters kept.
    for (size_t n = 0; n < section.size(); n++) {
        CChaptersManager shorter(nullptr);
        EXPECT_EQ(QS_FAIL, LoadChapters(&shorter, std::vector<uint8_t>(section.begin(), section.begin() + n)));
        EXPECT_EQ(0, shorter.GetChapterCount());
    }
    std::vector<uint8_t> huge;
    PutU32(huge, 0xFFFFFFFFu);
    huge.insert(huge.end(), section.begin() + 4, section.end());
    EXPECT_EQ(QS_FAIL, LoadChapters(&chapters, huge));
}

TEST(Chapters, TheProfileCheckFindsAChangedChapterAndRefusesOtherTables)
{
    CHiddenObjectsWorld world;
    CChaptersManager chapters(world.GetContext());
    ASSERT_EQ(QS_OK, LoadChapters(&chapters, ChapterSection({{0xA1, 1}, {0xB2, 2}, {0xC3, 3}}, 0)));
    ASSERT_EQ(QS_OK, chapters.SetCurrentChapter(2));
    std::vector<uint8_t> saved =
        SaveOneChunk(10002, [&](CChunkDocument& doc, CChunk* chunk) { return chapters.SaveToProfile(&doc, chunk) == QS_OK; });
    ASSERT_FALSE(saved.empty());
    {
        LoadedChunk loaded(saved);
        // The chapter number sits five bytes into this data, after a byte and a 32-bit value, and
        // the range test below overwrites it there.
        EXPECT_EQ(1 + 4 + 4 + 4u, loaded.chunk->GetDataLength());
        ASSERT_EQ(QS_OK, chapters.CheckProfile(loaded.chunk));
    }
    // The third chapter's content changed: restart at chapter 2.
    CChaptersManager changed(world.GetContext());
    ASSERT_EQ(QS_OK, LoadChapters(&changed, ChapterSection({{0xA1, 1}, {0xB2, 2}, {0xC4, 3}}, 0)));
    {
        LoadedChunk loaded(saved);
        // This status is kept apart from QS_FAIL: the table has the right shape but a chapter's
        // content number went from 0xC3 to 0xC4. It is also recorded in the context, and the check
        // selects no chapter by itself.
        EXPECT_EQ(Q_STATUS(0x80020003), changed.CheckProfile(loaded.chunk));
        EXPECT_EQ(Q_STATUS(0x80020003), world.GetContext()->m_nLastError);
        EXPECT_EQ(-1, changed.GetCurrentChapter());
    }
    // Another number of chapters, or a stored chapter out of range.
    CChaptersManager fewer(world.GetContext());
    ASSERT_EQ(QS_OK, LoadChapters(&fewer, ChapterSection({{0xA1, 1}, {0xB2, 2}}, 0)));
    {
        LoadedChunk loaded(saved);
        EXPECT_EQ(QS_FAIL, fewer.CheckProfile(loaded.chunk));
    }
    std::vector<uint8_t> outOfRange = saved;
    uint32_t three = 3;
    // Chapter 3 is one past the last of three chapters, 0 to 2. The bytes are copied with memcpy
    // because offset 25 is not aligned for a 32-bit write.
    std::memcpy(&outOfRange[20 + 5], &three, 4);
    {
        // This is the same table that accepted the untouched profile above, so only the altered
        // chapter number can cause the failure.
        LoadedChunk loaded(outOfRange);
        EXPECT_EQ(QS_FAIL, chapters.CheckProfile(loaded.chunk));
    }
}
