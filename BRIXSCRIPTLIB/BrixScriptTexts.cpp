// Text buffers: the copies of texts that values hold. A text freed here waits for the next text
// of its size class (a few per class, per thread) instead of going back to the heap, so a text
// handed through a call and dropped when the call ends costs no trip through the allocator.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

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

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 4;        // buffers of 16, 32, 48 and 64 bytes
constexpr size_t kLargestKept = 128;  // larger blocks go back to the heap
constexpr uint32_t kKeptPerClass = 32;

struct KeptTexts {
    char* buffers[kClasses][kKeptPerClass];
    uint32_t counts[kClasses];
    bool closed;  // the thread is ending: frees go to the heap
    ~KeptTexts()
    {
        for (size_t c = 0; c < kClasses; ++c)
            while (counts[c])
                BS_FREE(buffers[c][--counts[c]]);
        closed = true;
    }
};

thread_local KeptTexts t_kept;

}  // namespace

char* BsNewText(size_t length)
{
    size_t need = length + 1;
    if (!kKeepTexts || need > kClasses * kGranule)
        return (char*)BS_ALLOC(need);
    size_t c = (need - 1) / kGranule;
    KeptTexts& k = t_kept;
    if (k.counts[c])
        return k.buffers[c][--k.counts[c]];
    return (char*)BS_ALLOC((c + 1) * kGranule);
}

void BsFreeText(const char* text)
{
    if (!text)
        return;
    if (kKeepTexts) {
        size_t size = MemBlockSize(text);
        if (size >= kGranule && size <= kLargestKept) {
            size_t c = (size < kClasses * kGranule ? size / kGranule : kClasses) - 1;
            KeptTexts& k = t_kept;
            if (k.counts[c] < kKeptPerClass && !k.closed) {
                k.buffers[c][k.counts[c]++] = (char*)text;
                return;
            }
        }
    }
    BS_FREE((void*)text);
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
