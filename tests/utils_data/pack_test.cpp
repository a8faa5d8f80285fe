// Resource packs: walk, sorted index, damaged packs, and the sorting aid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "QualtroUtils/Dichotomy.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Going through unsigned char keeps E9 as 0x00E9. A signed char would give 0xFFE9, and the lookup
// would be for a different unit.
std::u16string W(const std::string& s)
{
    std::u16string w;
    for (unsigned char c : s)
        w.push_back(c);
    return w;
}

// Opens a pack written from raw bytes.
class PackFile {
public:
    PackFile(const std::vector<uint8_t>& bytes, const char* name)
    {
        // A constructor cannot use the ASSERT macros, because they return from the function. A
        // failed step is recorded here, and the test goes on.
        EXPECT_TRUE(WriteWholeFile(ScratchPath(name), bytes.data(), bytes.size()));
        EXPECT_EQ(OpenResPacker(&packer, ScratchPathW(name).c_str()), QS_OK);
    }
    ~PackFile() { CloseResPacker(&packer); }

    // Looks the name up and reads the whole entry through a pack stream.
    bool Read(const std::u16string& name, std::string* data)
    {
        // The lookup records the entry it found in the packer, and the stream opened next reads
        // that entry. Hence the order: find, open, then use nEntrySize.
        if (FindResPackerEntry(name.c_str(), &packer) != QS_OK)
            return false;
        CStreamPacker s(STREAM_READ, &packer);
        if (s.Open() != QS_OK)
            return false;
        data->assign(packer.nEntrySize, '\0');
        // An empty entry succeeds without a read, as there is nothing to fetch.
        return packer.nEntrySize == 0 || s.Read(&(*data)[0], 1, packer.nEntrySize);
    }

    ResPacker packer;
};

std::vector<uint8_t> SamplePack()
{
    CPackWriter w;
    w.Add("b.txt", "bee");
    w.Add("a.txt", "ay");
    // The length is given because the data begins with a NUL; a plain literal would turn into an
    // empty string.
    w.Add("dir/c.bin", std::string("\0\1\2", 3));
    w.Add("caf\xE9", "high");
    w.Add("z", "zed");
    w.Add("a.txt", "second");     // duplicate name
    w.Add("zero", "");
    std::vector<uint8_t> out;
    w.Build(out);
    return out;
}

TEST(Pack, WalkAndIndexFindTheSameEntries)
{
    PackFile f(SamplePack(), "pack_sample.pak");
    struct Case {
        const char* name;
        const char* data;   // NULL: not found
    } cases[] = {
        {"b.txt", "bee"},  {"dir/c.bin", "\0\1\2"}, {"caf\xE9", "high"}, {"z", "zed"},
        {"zero", ""},      {"c.bin", nullptr},      {"B.TXT", nullptr},  {"a.tx", nullptr},
        {"zz", nullptr},   {"", nullptr},
    };
    // The first pass searches by walking the pack, the second through the sorted index. Both must
    // give the same answers for the same table.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            ASSERT_EQ(LoadResPackerDichotomy(&f.packer), QS_OK);
        }
        for (const Case& c : cases) {
            std::string data;
            bool found = f.Read(W(c.name), &data);
            EXPECT_EQ(found, c.data != nullptr) << c.name << " pass " << pass;
            if (found && c.data) {
                // strlen stops at the leading NUL and would give 0 for this entry, so its length
                // is set by hand.
                size_t len = strcmp(c.name, "dir/c.bin") == 0 ? 3 : strlen(c.data);
                EXPECT_EQ(data, std::string(c.data, len)) << c.name;
                EXPECT_EQ(std::u16string(f.packer.szEntryName), W(c.name));
            }
        }
        // Duplicates: the walk finds the first, the index one of them.
        std::string data;
        ASSERT_TRUE(f.Read(u"a.txt", &data));
        if (pass == 0)
            EXPECT_EQ(data, "ay");
        else
            EXPECT_TRUE(data == "ay" || data == "second");
    }
    ASSERT_NE(f.packer.pIndex, nullptr);
    // Seven entries were added, and the repeated name counts twice.
    EXPECT_EQ(f.packer.pIndex->nEntries, 7u);
    EXPECT_EQ(f.packer.pIndex->nOrder, 7u);
    // Units above 255 match by their low byte.
    std::u16string wide = u"b.txt";
    // The low byte of 0x4162 is 0x62, the letter b, so this name finds b.txt.
    wide[0] = 0x4162;
    std::string data;
    EXPECT_TRUE(f.Read(wide, &data));
    EXPECT_EQ(ReleaseResPackerDichotomy(&f.packer), QS_OK);
    EXPECT_EQ(f.packer.pIndex, nullptr);
}

TEST(Pack, FailedLookupKeepsTheRecordedEntry)
{
    PackFile f(SamplePack(), "pack_keep.pak");
    std::string data;
    ASSERT_TRUE(f.Read(u"z", &data));
    // A miss must leave the entry of the last successful lookup in place, so its size 3 and its
    // name are still there below.
    EXPECT_EQ(FindResPackerEntry(u"missing", &f.packer), QS_FAIL);
    EXPECT_EQ(f.packer.nEntrySize, 3u);
    EXPECT_EQ(std::u16string(f.packer.szEntryName), u"z");
}

TEST(Pack, LongNames)
{
    // A stored name length counts the NUL and is at most 259.
    std::string n258(258, 'n');
    CPackWriter w;
    w.Add(n258, "long");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w.Build(bytes));
    PackFile f(bytes, "pack_long.pak");
    // 259 letters begin with the stored name of 258. A lookup that cut the name to fit would
    // wrongly find it, by the walk as well as by the index.
    std::u16string w259 = W(n258 + "n");
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            ASSERT_EQ(LoadResPackerDichotomy(&f.packer), QS_OK);
        }
        std::string data;
        EXPECT_TRUE(f.Read(W(n258), &data));
        EXPECT_EQ(data, "long");
        EXPECT_EQ(FindResPackerEntry(w259.c_str(), &f.packer), QS_FAIL);
    }
    CPackWriter tooLong;
    tooLong.Add(n258 + "n", "x");
    // With its terminator this name needs 260, one above the limit, so the build as a whole is
    // refused.
    EXPECT_FALSE(tooLong.Build(bytes));
}

TEST(Pack, CountRecordBoundsTheEntries)
{
    std::vector<uint8_t> bytes;
    PackAppendEntry(bytes, "before", "1", 1);   // no count yet: unlimited
    // The count applies to the entries that follow it. One and two use it up, and three is then
    // out of reach although its bytes are in the file.
    PackAppendCount(bytes, 2);
    PackAppendEntry(bytes, "one", "1", 1);
    PackAppendEntry(bytes, "two", "2", 1);
    PackAppendEntry(bytes, "three", "3", 1);    // after the count is used up
    PackAppendEntry(bytes, "*=x", "4", 1);      // never reached
    PackFile f(bytes, "pack_count.pak");
    std::string data;
    EXPECT_TRUE(f.Read(u"before", &data));
    EXPECT_TRUE(f.Read(u"two", &data));
    EXPECT_FALSE(f.Read(u"three", &data));
    ASSERT_EQ(LoadResPackerDichotomy(&f.packer), QS_OK);
    // The index holds what the walk can reach: the entry before the count and the two covered by
    // it.
    EXPECT_EQ(f.packer.pIndex->nEntries, 3u);
    EXPECT_FALSE(f.Read(u"three", &data));
    EXPECT_TRUE(f.Read(u"one", &data));
    EXPECT_EQ(data, "1");

    // "*=" without a number is an ordinary entry.
    std::vector<uint8_t> odd;
    // The count of 1 covers the odd entry. Had its name been taken for another count record, the
    // lookup would not find it.
    PackAppendCount(odd, 1);
    PackAppendEntry(odd, "*=x", "data", 4);
    PackFile g(odd, "pack_star.pak");
    EXPECT_TRUE(g.Read(u"*=x", &data));
    EXPECT_EQ(data, "data");
}

TEST(Pack, DamagedOrEmptyPacks)
{
    // Builds a valid entry followed by a second one whose two length fields can lie about what
    // comes after them. The name is XORed as in a real pack, so the field under test is what makes
    // the entry wrong.
    auto withHead = [](uint32_t dataSize, uint32_t nameLength, const std::vector<uint8_t>& name) {
        std::vector<uint8_t> b;
        PackAppendEntry(b, "good", "g", 1);
        // The two lengths are written byte by byte, lowest first, data size before name length.
        for (uint32_t v : {dataSize, nameLength})
            for (int i = 0; i < 4; i++)
                b.push_back((uint8_t)(v >> (8 * i)));
        // XorBuffer works in place, so it gets a copy and the case's own name stays unchanged.
        std::vector<uint8_t> n = name;
        XorBuffer(n.data(), (uint32_t)n.size(), QUALTRO_KEY);
        b.insert(b.end(), n.begin(), n.end());
        b.push_back('d');
        return b;
    };
    std::vector<uint8_t> empty;
    PackAppendCount(empty, 0);
    // The name ends in a NUL as it should, so its length of 260 is the one thing wrong with it.
    std::vector<uint8_t> name260(260, 'a');
    name260.back() = 0;
    // The first case is a well-formed entry and fails to index just because the pack has no count
    // record. In the cases with a second entry the walk still finds good, because it stops there
    // before reaching the bad one; building the index needs the whole pack.
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        bool walkFindsGood;
    } cases[] = {
        {"no count record", withHead(1, 2, {'x', 0}), true},
        {"name length 0", withHead(1, 0, {}), true},
        {"name length 260", withHead(1, 260, name260), true},
        {"name without NUL", withHead(1, 2, {'x', 'y'}), true},
        {"data past the end", withHead(1000, 2, {'x', 0}), true},
        {"count 0", empty, false},
        {"nothing", {}, false},
        {"truncated head", {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // The case's position in the table gives each pack its own file name.
        std::string path = std::string("pack_damaged_") + std::to_string(&c - cases) + ".pak";
        PackFile f(c.bytes, path.c_str());
        std::string data;
        EXPECT_EQ(f.Read(u"good", &data), c.walkFindsGood) << c.label;
        QSTATUS last = QS_OK;
        EXPECT_EQ(LoadResPackerDichotomy(&f.packer, &last), QS_FAIL) << c.label;
        EXPECT_EQ(last, QS_OK) << c.label;
        EXPECT_EQ(f.packer.pIndex, nullptr) << c.label;   // nothing partial is left
        // After the failed load, lookups still work by walking the pack.
        EXPECT_EQ(f.Read(u"good", &data), c.walkFindsGood) << c.label;
    }
}

TEST(Pack, NoFileOrNoPack)
{
    ResPacker p;
    EXPECT_EQ(OpenResPacker(&p, ScratchPathW("pack_missing.pak").c_str()), QS_PACKMISSING);
    // After a failed open the packer can still be passed to the other functions: they report
    // failure, and closing it at the end is allowed.
    EXPECT_EQ(FindResPackerEntry(u"a", &p), QS_FAIL);
    EXPECT_EQ(LoadResPackerDichotomy(&p), QS_FAIL);
    EXPECT_EQ(FindResPackerEntry(u"a", nullptr), QS_FAIL);
    CloseResPacker(&p);
}

TEST(Pack, ManyEntriesThroughTheIndex)
{
    CPackWriter w;
    // 3001 is prime and does not divide 7919, so the 3000 names are distinct but added out of
    // order: i = 0, 1, 2 give 0, 1917 and 833. The data records i, which lets a lookup prove it
    // found the right entry.
    for (int i = 0; i < 3000; i++)
        w.Add("entry_" + std::to_string(i * 7919 % 3001), std::to_string(i));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w.Build(bytes));
    PackFile f(bytes, "pack_many.pak");
    ASSERT_EQ(LoadResPackerDichotomy(&f.packer), QS_OK);
    for (int i = 0; i < 3000; i += 37) {
        std::string data;
        ASSERT_TRUE(f.Read(W("entry_" + std::to_string(i * 7919 % 3001)), &data));
        EXPECT_EQ(data, std::to_string(i));
    }
    std::string data;
    // These misses fall at different places: a prefix of the stored names, a longer name, one that
    // sorts before them and one that sorts after.
    EXPECT_FALSE(f.Read(u"entry_", &data));
    EXPECT_FALSE(f.Read(u"entry_99999", &data));
    EXPECT_FALSE(f.Read(u"a", &data));
    EXPECT_FALSE(f.Read(u"\x00ff", &data));
}

// The order as an insertion into an ordered list: each item goes before the first item whose
// name is equal or greater, an item without a name to the end.
std::vector<int32_t> ReferenceOrder(const std::vector<const char*>& names)
{
    // A slow but simple model to check the real sort against. For b, a, ab, a the list of indexes
    // becomes 0, then 1 0, then 1 2 0, then 3 1 2 0: the later a goes in front of the earlier one.
    std::list<std::pair<const char*, int32_t>> ordered;
    for (size_t i = 0; i < names.size(); i++) {
        auto it = ordered.begin();
        // The walk also stops at an item without a name, so named items stay ahead of those.
        if (names[i])
            while (it != ordered.end() && it->first && strcmp(it->first, names[i]) < 0)
                ++it;
        else
            it = ordered.end();
        ordered.insert(it, {names[i], (int32_t)i});
    }
    std::vector<int32_t> out;
    for (auto& p : ordered)
        out.push_back(p.second);
    return out;
}

TEST(Dichotomy, OrderMatchesTheInsertionOrder)
{
    std::vector<std::string> store = {"b", "a", "ab", "a", "\xE9", "z", "", "a", "abc", "\x7F", "\x80"};
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Bytes on both sides of 0x80 show whether names are compared as unsigned. Up to three of
    // these five letters give 156 possible strings, so 400 draws are certain to contain equal
    // names.
    const char alphabet[] = {'a', 'b', '\x7F', '\x80', '\xFF'};
    for (int i = 0; i < 400; i++) {
        std::string s;
        for (int n = rng() % 4; n > 0; n--)
            s.push_back(alphabet[rng() % 5]);
        store.push_back(s);
    }
    // The pointers are taken once the store is complete. Adding to it later could move the strings
    // and leave the pointers dangling.
    std::vector<const char*> names;
    for (auto& s : store)
        names.push_back(s.c_str());
    // This shifts the items from index 3 on by one, so the spot checks below use shifted numbers:
    // z is 6 and not 5.
    names.insert(names.begin() + 3, nullptr);
    names.push_back(nullptr);

    CDichotomy d;
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_EQ(d.Add(names[i], (int32_t)i), QS_OK);
    EXPECT_EQ(d.GetCount(), names.size());
    // The result is an allocated array of the values passed to Add, in sorted order. It is copied
    // and then freed by the caller.
    int32_t* order = d.Sort();
    ASSERT_NE(order, nullptr);
    std::vector<int32_t> got(order, order + names.size());
    QFREE(order);
    EXPECT_EQ(got, ReferenceOrder(names));
    // Spot checks of the rules: unsigned bytes, prefix first, later-added first among equals.
    // The three "a"s of the first items are 1, 4 and 8.
    auto pos = [&](int32_t v) { return std::find(got.begin(), got.end(), v) - got.begin(); };
    EXPECT_LT(pos(8), pos(4));
    EXPECT_LT(pos(4), pos(1));
    EXPECT_LT(pos(1), pos(2));                                      // "a" before "ab"
    EXPECT_LT(pos(6), pos(5));                                      // "z" before 0xE9
    EXPECT_EQ(got.back(), (int32_t)names.size() - 1);               // no name: last
}

TEST(Dichotomy, EmptySortIsNull)
{
    CDichotomy d;
    // With nothing added there is no array to return, so null here is not an allocation failure.
    EXPECT_EQ(d.Sort(), nullptr);
}

}  // namespace

TEST(Pack, TheWriterNamesTheFirstNameAddedTwice)
{
    CPackWriter w;
    w.Add("a", "1");
    w.Add("b", "2");
    EXPECT_EQ("", w.FirstRepeatedName());
    w.Add("c", "3");
    w.Add("b", "4");
    w.Add("a", "5");
    // The repeat that occurs first decides: b comes again before a does, although a was added
    // earlier.
    EXPECT_EQ("b", w.FirstRepeatedName());
}
