// Text buffers: the copies of texts that values hold. A text freed here waits for the next text
// of its size class (a few per class, per thread) instead of going back to the heap, so a text
// handed through a call and dropped when the call ends costs no trip through the allocator.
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

}  // namespace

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
    if (!text)
        return;
    if (!kKeepTexts || !t_kept.shelf.Put((char*)text, MemBlockSize(text)))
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
