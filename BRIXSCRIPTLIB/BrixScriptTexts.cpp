// Text buffers: the texts that values hold. A text is never changed once made, so values may
// hold the same buffer: a shared buffer is counted here and goes only when its last holder frees
// it. A text freed here waits for the next text of its size class (a few per class, per thread)
// instead of going back to the heap.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "BRIXSCRIPTLIB/BrixScriptTextShelf.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define BS_TEXTS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BS_TEXTS_CHECKED 1
#endif
#endif

// Builds with AddressSanitizer hand every text back to the heap, where it checks each access.
// On Windows the allocator keeps small blocks on free lists per size already, and a thread's
// own data costs a call there at every use.
#if defined(BS_TEXTS_CHECKED) || defined(_WIN32)
constexpr bool kKeepTexts = false;
#else
constexpr bool kKeepTexts = true;
#endif

// Each thread's own, closed as the thread ends (its kept buffers freed).
struct KeptTexts {
    BsTextShelf shelf;
    ~KeptTexts()
    {
        shelf.Close([](char* buffer) { BS_FREE(buffer); });
    }
};

thread_local KeptTexts t_kept;

// The buffers more than one value holds, each with the count of holders beyond the first: an open
// hash by address. An entry whose count falls to none stays where it is (it means what no entry
// means), so that a buffer shared and let go again and again costs no insert and no removal; such
// entries go when the table is laid anew. It is never torn down: a text freed while a thread ends
// still finds its count.
class SharedTexts {
public:
    bool Empty() const { return m_count == 0; }
    uint32_t Count() const { return m_count; }

    // n more holders of a text that has an entry (counted or not); false, nothing changed, when it
    // has none.
    bool ShareListed(const char* text, uint32_t n)
    {
        if (!m_entries)
            return false;
        Entry& e = m_entries[Find(text)];
        if (!e.text)
            return false;
        if (e.extra == 0)
            ++m_count;
        e.extra += n;
        return true;
    }

    // n more holders of text (n > 0); false when memory runs out (nothing changed).
    bool Share(const char* text, uint32_t n)
    {
        // Only a new entry may make the table be laid anew.
        if (m_entries) {
            uint32_t i = Find(text);
            if (m_entries[i].text) {
                if (m_entries[i].extra == 0)
                    ++m_count;
                m_entries[i].extra += n;
                return true;
            }
            if (m_filled + 1 <= (m_mask + 1) / 2) {
                m_entries[i] = {text, n};
                ++m_filled;
                ++m_count;
                return true;
            }
        }
        if (!Relay())
            return false;
        m_entries[Find(text)] = {text, n};
        ++m_filled;
        ++m_count;
        return true;
    }

    // A holder of text lets it go: true when another holder keeps it, false when it was the last.
    bool Release(const char* text)
    {
        Entry& e = m_entries[Find(text)];
        if (!e.extra)
            return false;
        if (--e.extra == 0)
            --m_count;
        return true;
    }

private:
    struct Entry {
        const char* text;
        uint32_t extra;
    };

    uint32_t Home(const char* text) const
    {
        return (uint32_t)(((uint64_t)(uintptr_t)text * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    // The entry of text, or the free entry where it would go.
    uint32_t Find(const char* text) const
    {
        uint32_t i = Home(text);
        while (m_entries[i].text && m_entries[i].text != text)
            i = (i + 1) & m_mask;
        return i;
    }

    // Lays the counted entries into a new table with room for one more (twice the size when they
    // fill a quarter of it or more), leaving the others out.
    __attribute__((noinline)) bool Relay()
    {
        uint32_t oldSize = m_entries ? m_mask + 1 : 0;
        uint32_t size = !oldSize ? 16 : (m_count + 1) * 4 > oldSize ? oldSize * 2 : oldSize;
        Entry* entries = (Entry*)BS_CALLOC(size, sizeof(Entry));
        if (!entries)
            return false;
        Entry* old = m_entries;
        m_entries = entries;
        m_mask = size - 1;
        m_filled = 0;
        for (uint32_t i = 0; i < oldSize; ++i)
            if (old[i].extra) {
                m_entries[Find(old[i].text)] = old[i];
                ++m_filled;
            }
        if (old)
            BS_FREE(old);
        return true;
    }

    Entry* m_entries = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_count = 0;   // entries with a count
    uint32_t m_filled = 0;  // entries in the table, with a count or not
};

// On Windows a thread's own data costs a call at every use (every text freed asks the table), and
// the library is used from one thread.
#if defined(_WIN32)
SharedTexts s_shared;
#else
thread_local SharedTexts s_shared;
#endif

}  // namespace

namespace {

// A text's first holder beyond its own: its entry made (the table laid anew if need be), or a copy
// of it when memory runs out for that.
__attribute__((noinline)) const char* ShareAnew(const char* text)
{
    if (s_shared.Share(text, 1))
        return text;
    return BrixScriptStrDup(text);
}

// n more holders of a text that has no entry yet; false when memory runs out.
__attribute__((noinline)) bool ShareAnewTimes(const char* text, uint32_t n) { return s_shared.Share(text, n); }

// A buffer whose last holder let it go: kept for a later text, or back to the heap.
__attribute__((noinline)) void DropBuffer(const char* text)
{
    if (!kKeepTexts || !t_kept.shelf.Put((char*)text, MemBlockSize(text)))
        BS_FREE((void*)text);
}

}  // namespace

// The common cases, a text shared again and a holder of a shared text letting it go, call nothing.
const char* BsShareText(const char* text)
{
    if (!text || s_shared.ShareListed(text, 1))
        return text;
    return ShareAnew(text);
}

bool BsShareTextTimes(const char* text, uint32_t n)
{
    return !text || s_shared.ShareListed(text, n) || ShareAnewTimes(text, n);
}

bool BsSwapText(const char* held, const char** text)
{
    const char* next = *text;
    if (next && !s_shared.ShareListed(next, 1) && !(*text = ShareAnew(next)))
        return false;
    BsFreeText(held);
    return true;
}

uint32_t BsSharedTextCount() { return s_shared.Count(); }

char* BsNewText(size_t length)
{
    size_t need = length + 1;
    if (!kKeepTexts)
        return (char*)BS_ALLOC(need);
    if (char* kept = t_kept.shelf.Take(need))
        return kept;
    return (char*)BS_ALLOC(BsTextShelf::RoundedSize(need));
}

void BsFreeText(const char* text)
{
    if (!text || (!s_shared.Empty() && s_shared.Release(text)))
        return;
    DropBuffer(text);
}

char* BrixScriptStrDup(const char* text, size_t length)
{
    if (!text)
        text = "";
    if (length == 0)
        length = strlen(text);
    char* copy = BsNewText(length);
    if (!copy)
        return NULL;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* BrixScriptStrDupW(const char16_t* text, size_t length)
{
    if (!text)
        text = u"";
    if (length == 0)
        length = StrLengthW(text);
    char* copy = BsNewText(length);
    if (!copy)
        return NULL;
    for (size_t i = 0; i < length; ++i)
        copy[i] = (char)(text[i] & 0xFF);
    copy[length] = 0;
    return copy;
}
