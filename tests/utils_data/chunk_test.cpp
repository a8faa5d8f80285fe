// Chunk files: building, saving, reading back, string records and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Chunks built for saving need a memory stream that grows, since it starts with no buffer. The
// same flags reopen a chunk for refilling later.
constexpr StreamFlags kSaveFlags = STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE;

// Copying avoids a misaligned read, as fields can sit at odd offsets once chunk data has an odd
// length. The caller must leave four bytes from the offset on.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}

void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}

// root(1) "root" { c1(2) "c1", c2(3) { g1(4) "g1", g2(5) wide "Hi" }, c3(6) "c3!" }, then a
// second top-level chunk 9 and a child 9 inside root's last child.
std::vector<uint8_t> BuildTree()
{
    CStreamStatic out(kSaveFlags, nullptr, 0, 0);
    EXPECT_EQ(out.Open(), QS_OK);
    CChunkDocument doc(&out, 0);
    // A null parent makes a top-level chunk; otherwise the new chunk is added beneath the given
    // one.
    CChunk* root = doc.CreateChunk(1, nullptr);
    EXPECT_TRUE(root->Write("root", 1, 4));
    CChunk* c1 = doc.CreateChunk(2, root);
    EXPECT_TRUE(c1->Write("c1", 1, 2));
    CChunk* c2 = doc.CreateChunk(3, root);
    CChunk* g1 = doc.CreateChunk(4, c2);
    EXPECT_TRUE(g1->Write("g1", 1, 2));
    CChunk* g2 = doc.CreateChunk(5, c2);
    // A wide string record is a 4-byte unit count, a 1-byte unit size and the units with their
    // terminator. For Hi that is 4 + 1 + 3 * 2 = 11 bytes.
    EXPECT_TRUE(g2->WriteStringW(u"Hi", false));
    CChunk* c3 = doc.CreateChunk(6, root);
    EXPECT_TRUE(c3->Write("c3!", 1, 3));
    CChunk* top2 = doc.CreateChunk(9, nullptr);
    EXPECT_TRUE(top2->Write("T", 1, 1));
    EXPECT_NE(doc.CreateChunk(9, c3), nullptr);
    // Sizes grow with every write and every new child.
    EXPECT_EQ(g2->GetSize(), 20u + 4 + 1 + 6);
    // This chunk has no data of its own: its 20-byte header plus g1 (22) and g2 (31) give 73.
    EXPECT_EQ(c2->GetSize(), 20u + 22 + 31);
    // The last term is c3: header 20, data 3 and the empty child's header 20. The second top-level
    // chunk is not part of the root, whose size comes to 162.
    EXPECT_EQ(root->GetSize(), 20u + 4 + 22 + 73 + 43);
    EXPECT_TRUE(doc.Save());
    // The bytes are copied out because the stream ends with this function.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

TEST(Chunk, SaveLayout)
{
    std::vector<uint8_t> b = BuildTree();
    // The root takes 162 bytes and the second top-level chunk 21, its header and one byte.
    ASSERT_EQ(b.size(), 162u + 21);
    // Root header: offset 0, root 0, id 1, size, data length 4, then its data.
    EXPECT_EQ(U32(b, 0), 0u);
    EXPECT_EQ(U32(b, 4), 0u);
    EXPECT_EQ(U32(b, 8), 1u);
    EXPECT_EQ(U32(b, 12), 162u);
    EXPECT_EQ(U32(b, 16), 4u);
    EXPECT_EQ(memcmp(&b[20], "root", 4), 0);
    // c1 follows the root's data, with the root's offset.
    EXPECT_EQ(U32(b, 24), 24u);
    // The second header field holds the offset of the top-level chunk, not that of the direct
    // parent. For a top-level chunk it therefore equals its own offset, as at 162 below.
    EXPECT_EQ(U32(b, 28), 0u);
    EXPECT_EQ(U32(b, 32), 2u);
    // The second top-level chunk is its own root.
    EXPECT_EQ(U32(b, 162), 162u);
    EXPECT_EQ(U32(b, 166), 162u);
    EXPECT_EQ(U32(b, 170), 9u);
}

TEST(Chunk, ReadBackSequentially)
{
    std::vector<uint8_t> b = BuildTree();
    ASSERT_TRUE(WriteWholeFile(ScratchPath("chunk_tree.sav"), b.data(), b.size()));
    CStreamFile file(STREAM_READ, ScratchPathW("chunk_tree.sav").c_str());
    ASSERT_EQ(file.Open(), QS_OK);
    CChunkDocument doc(&file, 0);
    CChunk* root = doc.ReadFirstChunk();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetId(), 1);
    char buf[8];
    ASSERT_TRUE(root->Read(buf, 1, 4));
    EXPECT_EQ(std::string(buf, 4), "root");
    // The root's data is four bytes long. A fifth must be refused and not taken from the header of
    // the first child that follows.
    EXPECT_FALSE(root->Read(buf, 1, 1));

    std::vector<int32_t> ids;
    // The walk steps over each child's whole size, so the grandchildren 4, 5 and 9 do not appear.
    for (CChunk* c = root->ReadFirstChild(); c; c = root->ReadNextChild())
        ids.push_back(c->GetId());
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 6}));

    // A nested walk stops at its parent's end.
    CChunk* c2 = root->FindChild(3);
    ASSERT_NE(c2, nullptr);
    // No data of its own means a null buffer and length 0, although the chunk's size of 73 covers
    // two children.
    EXPECT_EQ(c2->GetDataStream()->GetBuffer(), nullptr);
    EXPECT_EQ(c2->GetDataLength(), 0u);
    CChunk* g1 = c2->ReadFirstChild();
    ASSERT_NE(g1, nullptr);
    CChunk* g2 = c2->ReadNextChild();
    ASSERT_NE(g2, nullptr);
    // The next bytes in the file are the header of chunk 6, which lies past the end of chunk 3, so
    // the walk ends here.
    EXPECT_EQ(c2->ReadNextChild(), nullptr);
    char16_t* s = nullptr;
    ASSERT_TRUE(g2->ReadStringW(&s, false));
    EXPECT_EQ(std::u16string(s), u"Hi");
    // Reading a string allocates it, and the caller frees it.
    QFREE(s);
    // Read chunks are read-only.
    EXPECT_FALSE(g2->Write("x", 1, 1));
    // The refused write must not have changed the size.
    EXPECT_EQ(g2->GetSize(), 31u);

    // The document goes on at the end of the root's 162 bytes, wherever the walks through its
    // children left the file position.
    CChunk* top2 = doc.ReadNextChunk();
    ASSERT_NE(top2, nullptr);
    EXPECT_EQ(top2->GetId(), 9);
    EXPECT_EQ(doc.ReadNextChunk(), nullptr);
    file.Close();
}

TEST(Chunk, LoadTreeSaveReproducesTheFile)
{
    std::vector<uint8_t> b = BuildTree();
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, b.data(), (uint32_t)b.size(), 0);
    CChunkDocument doc(&in, 0);
    CChunk* first = doc.ReadFirstChunk();
    ASSERT_NE(first, nullptr);
    // Loading starts at the given chunk but goes on through the later top-level chunks too, which
    // is why chunk 9 can be found afterwards.
    EXPECT_EQ(doc.LoadTree(first), QS_OK);
    // The first top-level match comes before any child.
    CChunk* nine = doc.FindChunk(9);
    ASSERT_NE(nine, nullptr);
    // Two chunks have id 9. The top-level one holds a byte and measures 21; the nested one is
    // empty and would measure 20.
    EXPECT_EQ(nine->GetSize(), 21u);
    CChunk* five = doc.FindChunk(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->GetId(), 5);
    EXPECT_EQ(doc.FindChunk(77), nullptr);

    CStreamStatic out(kSaveFlags, nullptr, 0, 0);
    // The list stores chunk pointers as integers, and 0 ends the walk. Each top-level chunk is
    // saved at the current stream position, because the header offsets are derived from it.
    for (uintptr_t v = doc.GetChunks()->GetFirst(); v; v = doc.GetChunks()->GetNext())
        ASSERT_TRUE(((CChunk*)v)->Save(&out, (uint32_t)out.Tell()));
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), b);

    // Rename flow: refill one chunk and save the whole document again.
    CStreamStatic out2(kSaveFlags, nullptr, 0, 0);
    CChunkDocument doc2(&out2, 0);
    // A chunk that was read is read-only. Closing it and opening it with the save flags gives it
    // an empty, writable data stream.
    ASSERT_EQ(five->Close(), QS_OK);
    ASSERT_EQ(five->Open(kSaveFlags, 0), QS_OK);
    // The new record takes 4 + 1 + 7 * 2 = 19 bytes instead of 11. The sizes of chunk 3 and the
    // root have to grow by 8 with it, or loading the saved copy would fail.
    ASSERT_TRUE(five->WriteStringW(u"Longer", false));
    for (uintptr_t v = doc.GetChunks()->GetFirst(); v; v = doc.GetChunks()->GetNext())
        ASSERT_TRUE(((CChunk*)v)->Save(&out2, (uint32_t)out2.Tell()));
    CStreamStatic in2(STREAM_MEMORY | STREAM_READ, out2.GetBuffer(), out2.GetSize(), 0);
    CChunkDocument reread(&in2, 0);
    CChunk* r = reread.ReadFirstChunk();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reread.LoadTree(r), QS_OK);
    CChunk* renamed = reread.FindChunk(5);
    ASSERT_NE(renamed, nullptr);
    char16_t* s = nullptr;
    ASSERT_TRUE(renamed->ReadStringW(&s, false));
    EXPECT_EQ(std::u16string(s), u"Longer");
    QFREE(s);
    // Chunk 9 comes after the longer record, so finding it shows that the walk still lands on the
    // right offsets.
    EXPECT_NE(reread.FindChunk(9), nullptr);
}

TEST(Chunk, EmptyChunk)
{
    CStreamStatic out(kSaveFlags, nullptr, 0, 0);
    CChunkDocument doc(&out, 0);
    CChunk* c = doc.CreateChunk(42, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(doc.Save());
    ASSERT_EQ(out.GetSize(), 20u);
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, out.GetBuffer(), out.GetSize(), 0);
    CChunkDocument reader(&in, 0);
    CChunk* r = reader.ReadFirstChunk();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetSize(), 20u);
    EXPECT_EQ(r->GetDataLength(), 0u);
    EXPECT_EQ(r->GetDataStream()->GetBuffer(), nullptr);
    // The chunk ends right after its header, so there is no room for a child, and this is not an
    // error: loading still succeeds.
    EXPECT_EQ(r->ReadFirstChild(), nullptr);
    EXPECT_EQ(reader.LoadTree(r), QS_OK);
}

TEST(Chunk, StringRecordWidths)
{
    CStreamStatic out(kSaveFlags, nullptr, 0, 0);
    CChunkDocument doc(&out, 0);
    CChunk* c = doc.CreateChunk(1, nullptr);
    ASSERT_TRUE(c->WriteStringA("Letters", true));
    ASSERT_TRUE(c->WriteStringW(u"Wide\u00E9", true));
    ASSERT_TRUE(c->WriteStringA("caf\xE9", false));
    // Three units of four bytes follow the count and the unit size. The first is 0x00010061, whose
    // low 16 bits are 0x0061, the letter a; the upper half is dropped.
    const uint8_t unit4[] = {3, 0, 0, 0, 4, 'a', 0, 1, 0, 'b', 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(c->Write(unit4, 1, sizeof(unit4)));
    // The same record is written twice, as one copy is read as wide text and the other as narrow.
    ASSERT_TRUE(c->Write(unit4, 1, sizeof(unit4)));
    ASSERT_TRUE(c->WriteStringW(u"Hi", true));
    // A null string is a record too: it reads back successfully as null.
    ASSERT_TRUE(c->WriteStringW(nullptr, false));
    // The lengths agree, two units of three bytes, so the unit size alone makes this record
    // invalid.
    const uint8_t unit3[] = {2, 0, 0, 0, 3, 'a', 0, 0, 0, 0, 0};
    ASSERT_TRUE(c->Write(unit3, 1, sizeof(unit3)));
    EXPECT_EQ(c->GetSize(), 20u + c->GetDataLength());
    // Writing leaves the position at the end; without the rewind there would be nothing to read.
    // From here the reads must follow the order of the writes, with the same inversion flag for
    // each record.
    ASSERT_TRUE(c->Rewind());

    char16_t* w = nullptr;
    char* a = nullptr;
    // A narrow record of ASCII letters written inverted reads back as wide letters.
    ASSERT_TRUE(c->ReadStringW(&w, true));
    EXPECT_EQ(std::u16string(w), u"Letters");
    QFREE(w);
    ASSERT_TRUE(c->ReadStringW(&w, true));
    EXPECT_EQ(std::u16string(w), u"Wide\u00E9");
    QFREE(w);
    ASSERT_TRUE(c->ReadStringW(&w, false));
    EXPECT_EQ(std::u16string(w), u"caf\u00E9");   // bytes widen by value
    QFREE(w);
    ASSERT_TRUE(c->ReadStringW(&w, false));
    EXPECT_EQ(std::u16string(w), u"ab");   // 32-bit units keep their low 16 bits
    QFREE(w);
    ASSERT_TRUE(c->ReadStringA(&a, false));
    EXPECT_STREQ(a, "ab");
    QFREE(a);
    // The stored units are wide and inverted, yet a narrow read works: the record's own unit size
    // decides how it is decoded, not the type asked for.
    ASSERT_TRUE(c->ReadStringA(&a, true));
    EXPECT_STREQ(a, "Hi");
    QFREE(a);
    ASSERT_TRUE(c->ReadStringW(&w, false));
    EXPECT_EQ(w, nullptr);
    EXPECT_FALSE(c->ReadStringW(&w, false));      // unit size 3
    EXPECT_EQ(w, nullptr);
}

TEST(Chunk, WritesNeedAWritableStream)
{
    CStreamStatic plain(STREAM_WRITE, nullptr, 0, 0);
    CChunkDocument doc(&plain, 0);
    EXPECT_EQ(doc.CreateChunk(1, nullptr), nullptr);   // its data stream cannot open

    uint8_t block[8];
    CStreamStatic fixed(STREAM_MEMORY | STREAM_READ | STREAM_WRITE, block, sizeof(block), 0);
    CChunkDocument doc2(&fixed, 0);
    CChunk* c = doc2.CreateChunk(1, nullptr);
    ASSERT_NE(c, nullptr);
    CChunk* child = doc2.CreateChunk(2, c);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->Write("x", 1, 1));   // not growable and no buffer
    // The failed write adds nothing: the child remains a bare header, and the parent counts two
    // headers, 40 bytes.
    EXPECT_EQ(child->GetSize(), 20u);
    EXPECT_EQ(c->GetSize(), 40u);
}

TEST(Chunk, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = BuildTree();
    // The offsets point at size fields (12 in a header) and data length fields (16). Child c1
    // starts at 24, so its fields are at 36 and 40. Data of 150 bytes plus the header makes 170,
    // more than the root's 162; data of 3 makes 23, more than c1's 22. The grandchild at 66 with
    // size 60 ends at 126, inside the root but past its parent's end at 119, so checking against
    // the root alone would miss it.
    struct Case {
        const char* label;
        size_t at;          // offset of the u32 to change
        uint32_t value;
        bool rootRead;      // ReadFirstChunk gives the root
    } cases[] = {
        {"root size below 20", 12, 19, false},
        {"root size past the end", 12, 100000, false},
        {"root data past its size", 16, 150, false},
        {"child size 0", 36, 0, true},
        {"child past its parent", 36, 1000, true},
        {"child data past its size", 40, 3, true},
        {"grandchild past its parent", 24 + 22 + 20 + 12, 60, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        SetU32(b, c.at, c.value);
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, b.data(), (uint32_t)b.size(), 0);
        CChunkDocument doc(&in, 0);
        CChunk* root = doc.ReadFirstChunk();
        EXPECT_EQ(root != nullptr, c.rootRead) << c.label;
        // Damage below the root is not seen when the root itself is read. It has to come out when
        // the tree is loaded.
        if (root) {
            EXPECT_EQ(doc.LoadTree(root), QS_FAIL) << c.label;
        }
    }
    // Confirms that the computed offset really is g1's size field, so the last case damages what
    // its label says.
    EXPECT_EQ(U32(good, 24 + 22 + 20 + 12), 22u);
}

TEST(Chunk, BytesAfterTheLastChunkNeedAWholeHeader)
{
    // Fewer bytes than a header are a stray tail; a header's worth that is no chunk is damage.
    const struct {
        size_t extra;
        QSTATUS expected;
    } cases[] = {{3, QS_OK}, {19, QS_OK}, {20, QS_FAIL}, {45, QS_FAIL}};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = BuildTree();
        // Bytes of FF give a header whose size cannot fit. With 3 or 19 of them no header can be
        // read, and the load ends normally.
        b.insert(b.end(), c.extra, 0xFF);
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, b.data(), (uint32_t)b.size(), 0);
        CChunkDocument doc(&in, 0);
        CChunk* root = doc.ReadFirstChunk();
        ASSERT_NE(root, nullptr) << c.extra;
        EXPECT_EQ(doc.LoadTree(root), c.expected) << c.extra;
        // Chunks loaded before the damage stay available, even when the load reports failure.
        EXPECT_NE(doc.FindChunk(5), nullptr) << c.extra;
    }
}

TEST(Chunk, DeepTrees)
{
    CStreamStatic out(kSaveFlags, nullptr, 0, 0);
    CChunkDocument doc(&out, 0);
    CChunk* parent = nullptr;
    const int depth = 3000;
    for (int i = 0; i < depth; i++) {
        // Each new chunk becomes the parent of the next, giving one chain 3000 levels deep. Saving
        // and loading must cope with this nesting without running out of stack.
        parent = doc.CreateChunk(i, parent);
        ASSERT_NE(parent, nullptr);
    }
    ASSERT_TRUE(parent->Write("deep", 1, 4));
    ASSERT_TRUE(doc.Save());
    // One header per level plus the four data bytes of the innermost chunk: 60004 bytes.
    ASSERT_EQ(out.GetSize(), 20u * depth + 4);
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, out.GetBuffer(), out.GetSize(), 0);
    CChunkDocument reader(&in, 0);
    CChunk* root = reader.ReadFirstChunk();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reader.LoadTree(root), QS_OK);
    // The ids are the loop values, so the innermost chunk has id 2999. Finding it means the search
    // reached the bottom.
    CChunk* last = reader.FindChunk(depth - 1);
    ASSERT_NE(last, nullptr);
    char buf[4];
    ASSERT_TRUE(last->Read(buf, 1, 4));
    EXPECT_EQ(std::string(buf, 4), "deep");
}

}  // namespace
