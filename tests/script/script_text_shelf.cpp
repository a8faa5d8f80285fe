// The shelf of text buffers kept for reuse: a buffer it hands out always holds the text asked
// for, whatever size the heap gave it, and it keeps no more than it may.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptTextShelf.h"

namespace {

struct Buffers {
    std::map<char*, size_t> sizes;
    char* Make(size_t size)
    {
        char* b = (char*)malloc(size);
        sizes[b] = size;
        return b;
    }
    ~Buffers()
    {
        for (auto& entry : sizes)
            free(entry.first);
    }
};

}  // namespace

TEST(ScriptTextShelf, HandsOutOnlyBuffersThatHoldTheText)
{
    // Usable sizes as heaps give them (rounded up or exact), each put back, then every need
    // from 1 to past the largest class taken: what comes back holds the need, written whole.
    Buffers made;
    BsTextShelf shelf;
    for (size_t size : {16u, 24u, 31u, 32u, 40u, 47u, 48u, 56u, 64u, 72u, 100u, 128u})
        ASSERT_TRUE(shelf.Put(made.Make(size), size)) << size;
    std::vector<char*> taken;
    for (size_t need = 1; need <= BsTextShelf::kLargestClass + 1; ++need) {
        char* b = shelf.Take(need);
        if (!b)
            continue;
        ASSERT_GE(made.sizes[b], need);
        memset(b, 'x', need);
        taken.push_back(b);
    }
    EXPECT_EQ(taken.size(), 12u);
    EXPECT_EQ(shelf.Take(1), nullptr);
    EXPECT_EQ(shelf.Take(BsTextShelf::kLargestClass + 1), nullptr);
}

TEST(ScriptTextShelf, RefusesWhatItMayNotKeep)
{
    Buffers made;
    BsTextShelf shelf;
    const struct {
        size_t usable;
        bool kept;
    } kCases[] = {{0, false}, {15, false}, {16, true}, {BsTextShelf::kLargestKept, true},
                  {BsTextShelf::kLargestKept + 1, false}};
    for (const auto& c : kCases)
        EXPECT_EQ(shelf.Put(made.Make(c.usable + 1), c.usable), c.kept) << c.usable;
    // A full class refuses more; the buffers asked for later come from it in turn.
    for (uint32_t i = 1; i < BsTextShelf::kKeptPerClass; ++i)
        ASSERT_TRUE(shelf.Put(made.Make(16), 16)) << i;
    EXPECT_FALSE(shelf.Put(made.Make(16), 16));
    // Closed, it hands every buffer over and keeps none again.
    size_t released = 0;
    shelf.Close([&](char*) { ++released; });
    EXPECT_EQ(released, BsTextShelf::kKeptPerClass + 1);
    EXPECT_EQ(shelf.Take(16), nullptr);
    EXPECT_FALSE(shelf.Put(made.Make(16), 16));
}
