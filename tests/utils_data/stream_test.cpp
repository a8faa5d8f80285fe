// Byte streams: memory, file and pack-entry streams and the string records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// A growable memory stream holding what was written.
struct MemWriter {
    // Starts with no buffer at all; the memory is allocated as writes come in.
    CStreamStatic s{STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0};
    // Uses EXPECT because the ASSERT macros contain a return statement with a value, which a
    // constructor does not allow.
    MemWriter() { EXPECT_EQ(s.Open(), QS_OK); }
    // Copies the written size, not the capacity, and does not depend on or move the stream
    // position.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()); }
};

TEST(StreamRecords, NullAndEmptyStrings)
{
    MemWriter w;
    ASSERT_TRUE(w.s.WriteStringW(nullptr, false));
    ASSERT_TRUE(w.s.WriteStringW(u"", false));
    ASSERT_TRUE(w.s.WriteStringA("", false));
    // A record is a four-byte count that includes the terminator, one byte for the unit size, then
    // the units. Null is a count of 0 with nothing after it, and an empty string is a count of 1,
    // so the two stay distinct: 4 + 7 + 6 = 17 bytes.
    std::vector<uint8_t> expected = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(w.Bytes(), expected);

    ASSERT_TRUE(w.s.Rewind());
    // These invalid pointers show that the reader overwrites the output even for a null record and
    // does not try to free what was there.
    char16_t* ws = (char16_t*)1;
    char* as = (char*)1;
    ASSERT_TRUE(w.s.ReadStringW(&ws, false));
    EXPECT_EQ(ws, nullptr);
    ASSERT_TRUE(w.s.ReadStringW(&ws, false));
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws[0], 0);
    ASSERT_TRUE(w.s.ReadStringA(&as, false));
    ASSERT_NE(as, nullptr);
    EXPECT_EQ(as[0], 0);
    // The strings are allocated by the reader and belong to the caller, who releases them with
    // QFREE.
    QFREE(ws);
    QFREE(as);
}

TEST(StreamRecords, InvertedRecordsLeaveTheCallerAlone)
{
    MemWriter w;
    const char16_t text[] = u"Hi";
    char narrow[] = "ok";
    ASSERT_TRUE(w.s.WriteStringW(text, true));
    ASSERT_TRUE(w.s.WriteStringA(narrow, true));
    // Inversion applies to the stored bytes; the caller's text must read the same afterwards.
    EXPECT_EQ(std::u16string(text), u"Hi");
    EXPECT_STREQ(narrow, "ok");
    std::vector<uint8_t> b = w.Bytes();
    // Three two-byte units for "Hi" and three single bytes for "ok", terminators included, each
    // behind a five-byte head.
    ASSERT_EQ(b.size(), 4 + 1 + 6 + 4 + 1 + 3u);
    EXPECT_EQ(b[5], (uint8_t)~'H');
    // The high byte of 'H' is 0 and is inverted as well, to 0xFF.
    EXPECT_EQ(b[6], 0xFF);
    // The terminator at bytes 9 and 10 is stored as a plain zero, not inverted. The narrow record
    // starts at 11, which puts its first character at 16 and its terminator at 18.
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(b[10], 0);
    EXPECT_EQ(b[16], (uint8_t)~'o');
    EXPECT_EQ(b[18], 0);

    ASSERT_TRUE(w.s.Rewind());
    char16_t* ws = nullptr;
    char* as = nullptr;
    ASSERT_TRUE(w.s.ReadStringW(&ws, true));
    ASSERT_TRUE(w.s.ReadStringA(&as, true));
    EXPECT_EQ(std::u16string(ws), u"Hi");
    EXPECT_STREQ(as, "ok");
    QFREE(ws);
    QFREE(as);
}

TEST(StreamRecords, LongRecordRoundTrip)
{
    std::u16string longText;
    for (int i = 0; i < 1000; i++)
        longText.push_back((char16_t)(0x100 + i));
    longText.push_back(0xFFFF);   // inverts to 0 in the record
    longText += u"end";
    MemWriter w;
    ASSERT_TRUE(w.s.WriteStringW(longText.c_str(), true));
    ASSERT_TRUE(w.s.Rewind());
    char16_t* ws = nullptr;
    ASSERT_TRUE(w.s.ReadStringW(&ws, true));
    // Compares by the known length of 1004 units, so text lost after the unit that is stored as
    // zero would be noticed.
    EXPECT_EQ(std::u16string(ws, longText.size()), longText);
    QFREE(ws);
}

TEST(StreamRecords, DamagedRecords)
{
    // Apart from the last case, these records must be refused: the unit size does not fit the
    // reader, the head is cut off, or the count promises more units than there are bytes. "count
    // past the end", for example, announces three and holds two.
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        bool wide;
        bool ok;
    } cases[] = {
        {"wide with unit size 1", {2, 0, 0, 0, 1, 'a', 0}, true, false},
        {"narrow with unit size 2", {2, 0, 0, 0, 2, 'a', 0, 0, 0}, false, false},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 2, 'a', 0}, true, false},
        {"count past the end", {3, 0, 0, 0, 1, 'a', 'b'}, false, false},
        {"no unit size", {1, 0, 0, 0}, false, false},
        {"short count", {1, 0}, false, false},
        {"unterminated", {3, 0, 0, 0, 1, 'a', 'b', 'c'}, false, true},
    };
    for (Case& c : cases) {
        CStreamStatic s(STREAM_READ, c.bytes.data(), (uint32_t)c.bytes.size(), 0);
        ASSERT_EQ(s.Open(), QS_OK);
        // Starts as an invalid pointer so that the null expected after a failed read must have
        // been set by the reader.
        void* out = (void*)1;
        bool ok = c.wide ? s.ReadStringW((char16_t**)&out, false) : s.ReadStringA((char**)&out, false);
        EXPECT_EQ(ok, c.ok) << c.label;
        if (ok) {
            // The last of the counted units is replaced by the terminator, so "abc" with a count
            // of 3 comes back as "ab".
            EXPECT_STREQ((char*)out, "ab") << c.label;   // always terminated
            QFREE(out);
        } else {
            EXPECT_EQ(out, nullptr) << c.label;
        }
    }
}

TEST(StreamRecords, NeedTheFlags)
{
    // Neither stream is opened, but memory streams in this file also write without Open, so the
    // refusals come from the flags.
    uint8_t buf[16] = {0};
    CStreamStatic readOnly(STREAM_READ, buf, sizeof(buf), 0);
    EXPECT_FALSE(readOnly.WriteStringA("x", false));
    CStreamStatic writeOnly(STREAM_WRITE, buf, sizeof(buf), 0);
    char* s = nullptr;
    EXPECT_FALSE(writeOnly.ReadStringA(&s, false));
}

TEST(StreamStatic, ReadsAndSeeksStayInside)
{
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CStreamStatic s(STREAM_READ, data, sizeof(data), 0x1234);
    ASSERT_EQ(s.Open(), QS_OK);
    EXPECT_EQ(s.GetTag(), 0x1234u);
    uint8_t out[12];
    // A read is all or nothing: 12 bytes out of 10 fail and the position stays at 0.
    EXPECT_FALSE(s.Read(out, 1, 12));
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_TRUE(s.Read(out, 2, 5));
    EXPECT_EQ(s.Tell(), 10);
    // Standing at the end is not yet reported as the end.
    EXPECT_FALSE(s.IsEnd());
    EXPECT_FALSE(s.Read(out, 1, 1));
    EXPECT_EQ(s.GetBytesLeft(), 0);

    // The steps build on each other, since a refused seek keeps the position of the one before.
    // From 7, moving by 2 gives 9, and moving by -10 would give -1 and is refused. Position 10,
    // just behind the last byte, is allowed, and origin 3 does not exist.
    struct Seek {
        int64_t offset;
        int origin;
        bool ok;
        int64_t pos;
    } seeks[] = {
        {0, 0, true, 0},  {10, 0, true, 10}, {11, 0, false, 10}, {-1, 0, false, 10},
        {-3, 2, true, 7}, {1, 2, false, 7},  {2, 1, true, 9},    {-10, 1, false, 9},
        {0, 3, false, 9},
    };
    for (const Seek& k : seeks) {
        EXPECT_EQ(s.Seek(k.offset, k.origin), k.ok) << k.offset << "/" << k.origin;
        EXPECT_EQ(s.Tell(), k.pos);
    }
    EXPECT_FALSE(s.Write(out, 1, 1));   // not writable
    uint8_t fixed[4] = {0};
    CStreamStatic w(STREAM_READ | STREAM_WRITE, fixed, sizeof(fixed), 0);
    EXPECT_TRUE(w.Write("ab", 1, 2));
    // Two bytes are free but three are asked for, so nothing is written and the position stays at
    // 2.
    EXPECT_FALSE(w.Write("abc", 1, 3));   // not growable: stays within its block
    // For a block supplied by the caller the size is the whole block, not the amount written so
    // far.
    EXPECT_EQ(w.GetSize(), 4u);
    EXPECT_EQ(w.Tell(), 2);
    EXPECT_EQ(memcmp(fixed, "ab\0\0", 4), 0);

    CStreamStatic none(STREAM_READ, nullptr, 5, 0);
    EXPECT_EQ(none.Open(), QS_FAIL);
    EXPECT_FALSE(none.Read(out, 1, 1));
}

TEST(StreamStatic, GrowableSizeAndCapacity)
{
    MemWriter w;
    uint8_t data[20];
    for (int i = 0; i < 20; i++)
        data[i] = (uint8_t)i;
    ASSERT_TRUE(w.s.Write(data, 1, 20));
    ASSERT_TRUE(w.s.Write(data, 4, 1));
    EXPECT_EQ(w.s.GetSize(), 24u);
    // The first write reserves its own 20 bytes plus a spare of 4096, which the next four bytes
    // use.
    EXPECT_GE(w.s.GetCapacity(), 20u + 4096u);
    // An overwrite inside the data keeps the size.
    ASSERT_TRUE(w.s.Seek(2, STREAM_SEEK_SET));
    ASSERT_TRUE(w.s.Write(data, 1, 4));
    EXPECT_EQ(w.s.GetSize(), 24u);
    EXPECT_EQ(w.s.Tell(), 6);
    // Reads stop at the size, not at the capacity.
    uint8_t out[32];
    ASSERT_TRUE(w.s.Rewind());
    // The 25th byte lies within the capacity but was never written, so the read is refused.
    EXPECT_FALSE(w.s.Read(out, 1, 25));
    EXPECT_TRUE(w.s.Read(out, 1, 24));
    EXPECT_EQ(out[2], 0);
    // The second write put the values 0 to 3 at offsets 20 to 23. The overwrite put the same
    // values at offsets 2 to 5, which is why out[2] is 0.
    EXPECT_EQ(out[23], 3);
    EXPECT_FALSE(w.s.Seek(25, STREAM_SEEK_SET));
    // A write larger than the spare room grows by at least its own size.
    std::vector<uint8_t> big(10000, 7);
    // The refused seek left the position at 24, so the data ends at 24 + 10000.
    ASSERT_TRUE(w.s.Write(big.data(), 1, (uint32_t)big.size()));
    EXPECT_EQ(w.s.GetSize(), 10024u);
    EXPECT_EQ(w.s.Close(), QS_OK);
    EXPECT_EQ(w.s.GetSize(), 0u);
    EXPECT_EQ(w.s.GetBuffer(), nullptr);
}

// A stream with a small growth spare grows in many steps; every byte written survives them.
TEST(StreamStatic, SmallGrowthSpareKeepsTheData)
{
    MemWriter w;
    // The spare has to be set before the first write for the capacity check at the end to hold.
    w.s.SetGrowthSpare(8);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 300; i++) {
        uint8_t piece[5] = {(uint8_t)i, (uint8_t)(i >> 8), 0xA5, (uint8_t)~i, 0x5A};
        // The lengths cycle through 1 to 5, so the growth steps fall at varying places within the
        // pieces; 300 pieces make 900 bytes.
        uint32_t n = 1 + i % 5;
        ASSERT_TRUE(w.s.Write(piece, 1, n));
        expected.insert(expected.end(), piece, piece + n);
    }
    EXPECT_EQ(w.Bytes(), expected);
    // A single growth with the usual spare of 4096 would already break this bound.
    EXPECT_LT(w.s.GetCapacity(), 4096u);
    EXPECT_GE(w.s.GetCapacity(), w.s.GetSize());
}

TEST(StreamStatic, ByteSwapFlags)
{
    uint8_t data[6] = {0x12, 0x34, 0x01, 0x02, 0x03, 0x04};
    CStreamStatic s(STREAM_READ | STREAM_SWAP_READ, data, sizeof(data), 0);
    uint16_t a;
    uint32_t b;
    // The swap works on units of the size argument, so the bytes 12 34 become 0x1234 on a
    // little-endian machine. Reading them as two units of size 1 would leave them in file order.
    ASSERT_TRUE(s.Read(&a, 2, 1));
    ASSERT_TRUE(s.Read(&b, 4, 1));
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x01020304u);

    CStreamStatic w(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE | STREAM_SWAP_WRITE, nullptr, 0, 0);
    uint32_t v = 0x01020304;
    ASSERT_TRUE(w.Write(&v, 4, 1));
    // The swap must happen on a copy, leaving the caller's variable as it was.
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_EQ(memcmp(w.GetBuffer(), "\x01\x02\x03\x04", 4), 0);
}

TEST(StreamFile, OpenModesAndRecreate)
{
    // Held in a named string because the pointer taken from it is used until the end of the test.
    const std::u16string pathText = ScratchPathW("stream_file.bin");
    const char16_t* path = pathText.c_str();
    {
        CStreamFile w(STREAM_WRITE, path);
        ASSERT_EQ(w.Open(), QS_OK);
        ASSERT_TRUE(w.Write("hello", 1, 5));
        ASSERT_TRUE(w.WriteStringW(u"wide", true));
        // Without the read flag the call is refused before the null buffer is touched.
        EXPECT_FALSE(w.Read(nullptr, 1, 1));
        EXPECT_EQ(w.Close(), QS_OK);
        EXPECT_EQ(w.Open(), QS_FAIL);   // the path is gone
    }
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(FileExistsNotEmpty(path));
    {
        // Read and write keeps the file.
        CStreamFile rw(STREAM_READ | STREAM_WRITE, path);
        ASSERT_EQ(rw.Open(), QS_OK);
        char buf[5];
        ASSERT_TRUE(rw.Read(buf, 1, 5));
        EXPECT_EQ(std::string(buf, 5), "hello");
        char16_t* s = nullptr;
        ASSERT_TRUE(rw.ReadStringW(&s, true));
        EXPECT_EQ(std::u16string(s), u"wide");
        QFREE(s);
        EXPECT_FALSE(rw.Read(buf, 1, 1));
        // The end is reported once a read has failed there.
        EXPECT_TRUE(rw.IsEnd());
        ASSERT_TRUE(rw.Seek(0, STREAM_SEEK_SET));
        ASSERT_TRUE(rw.Read(buf, 1, 1));
        ASSERT_TRUE(rw.Write("J", 1, 1));    // read then write on one file
        ASSERT_TRUE(rw.Rewind());
        ASSERT_TRUE(rw.Read(buf, 1, 2));
        // The read took 'h' and left the position at 1, so 'J' replaced the 'e'.
        EXPECT_EQ(std::string(buf, 2), "hJ");
        ASSERT_TRUE(rw.Seek(-2, STREAM_SEEK_END));
        EXPECT_EQ(rw.GetBytesLeft(), 2);
        EXPECT_FALSE(rw.Seek(0, 7));
        // Empties the file while the stream stays open and usable.
        EXPECT_EQ(rw.Recreate(), QS_OK);
        EXPECT_EQ(rw.GetBytesLeft(), 0);
    }
    EXPECT_TRUE(FileExists(path));
    // The file is still there with no content, which is where the two existence checks differ.
    EXPECT_FALSE(FileExistsNotEmpty(path));
    {
        // Write alone truncates.
        ASSERT_TRUE(WriteWholeFile(ScratchPath("stream_file2.bin"), "abc", 3));
        // The path is a temporary that ends with this statement, so Open can rely only on what the
        // constructor kept of it.
        CStreamFile w(STREAM_WRITE, ScratchPathW("stream_file2.bin").c_str());
        ASSERT_EQ(w.Open(), QS_OK);
    }
    EXPECT_FALSE(FileExistsNotEmpty(ScratchPathW("stream_file2.bin").c_str()));
    EXPECT_FALSE(FileExists(ScratchPathW("stream_missing.bin").c_str()));
    // Neither reading nor writing is requested, so Open fails although the file exists.
    CStreamFile none(0, path);
    EXPECT_EQ(none.Open(), QS_FAIL);
    CStreamFile missing(STREAM_READ, ScratchPathW("stream_missing.bin").c_str());
    EXPECT_EQ(missing.Open(), QS_FAIL);
}

TEST(StreamPacker, ReadsStopAtTheEntryEnd)
{
    CPackWriter w;
    w.Add("one", "0123456789");
    // Follows the entry under test, so a read past its end would return these characters instead
    // of failing.
    w.Add("two", "NEXTENTRY");
    ASSERT_TRUE(w.WriteFile(ScratchPath("stream_pack.pak")));
    ResPacker p;
    ASSERT_EQ(OpenResPacker(&p, ScratchPathW("stream_pack.pak").c_str()), QS_OK);
    // Selects the entry. The stream is given only the packer, so this has to come before it is
    // built and opened.
    ASSERT_EQ(FindResPackerEntry(u"one", &p), QS_OK);
    CStreamPacker s(STREAM_READ, &p);
    ASSERT_EQ(s.Open(), QS_OK);
    char buf[16];
    ASSERT_TRUE(s.Read(buf, 1, 4));
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Goes back to the start of the entry, not of the pack file.
    ASSERT_TRUE(s.Rewind());
    ASSERT_TRUE(s.Read(buf, 1, 3));
    EXPECT_EQ(std::string(buf, 3), "012");
    // Position 3 plus 8 is 11, one more than the entry holds. The read fails as a whole and the
    // position stays at 3.
    EXPECT_FALSE(s.Read(buf, 1, 8));   // would run into the next entry
    // The failed read sets the end mark even though seven bytes are left, so IsEnd says nothing
    // about the position.
    EXPECT_TRUE(s.IsEnd());
    EXPECT_EQ(s.Tell(), 3);
    ASSERT_TRUE(s.Read(buf, 1, 7));
    EXPECT_EQ(std::string(buf, 7), "3456789");
    // Counts from the end of the entry, which gives position 8, and clears the end mark.
    ASSERT_TRUE(s.Seek(-2, STREAM_SEEK_END));
    EXPECT_FALSE(s.IsEnd());
    ASSERT_TRUE(s.Read(buf, 2, 1));
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_FALSE(s.Seek(-1, STREAM_SEEK_SET));
    EXPECT_FALSE(s.Write(buf, 1, 1));
    // Pack entries are read-only: asking for the write flag makes Open fail, even along with the
    // read flag.
    CStreamPacker writable(STREAM_READ | STREAM_WRITE, &p);
    EXPECT_EQ(writable.Open(), QS_FAIL);
    CloseResPacker(&p);
    CStreamPacker closed(STREAM_READ, &p);
    EXPECT_EQ(closed.Open(), QS_FAIL);
}

}  // namespace
