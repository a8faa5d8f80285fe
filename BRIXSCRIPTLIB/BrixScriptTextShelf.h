// Text buffers kept for reuse, by size class: a buffer given back waits for the next text that
// fits its class instead of going back to the heap. Buffers of up to kLargestKept usable bytes are
// kept, in the largest class they hold whole; at most kKeptPerClass of each class.
#pragma once

#include <cstddef>
#include <cstdint>

class BsTextShelf {
public:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kClasses = 4;  // buffers of 16, 32, 48 and 64 bytes
    static constexpr size_t kLargestClass = kClasses * kGranule;
    static constexpr size_t kLargestKept = 128;
    static constexpr uint32_t kKeptPerClass = 32;

    // Bytes to ask the heap for a text of need bytes, so that the buffer can serve its class later.
    static size_t RoundedSize(size_t need)
    {
        return need <= kLargestClass ? (need + kGranule - 1) / kGranule * kGranule : need;
    }

    // A kept buffer of at least need bytes; NULL when none is kept for it.
    char* Take(size_t need)
    {
        if (need == 0 || need > kLargestClass)
            return nullptr;
        size_t c = (need - 1) / kGranule;
        return m_counts[c] ? m_buffers[c][--m_counts[c]] : nullptr;
    }

    // Keeps buffer, of usable bytes; false (nothing kept) when its class is full, its size is out of
    // range or the shelf is closed: the caller frees it.
    bool Put(char* buffer, size_t usable)
    {
        if (m_closed || usable < kGranule || usable > kLargestKept)
            return false;
        size_t c = (usable < kLargestClass ? usable / kGranule : kClasses) - 1;
        if (m_counts[c] == kKeptPerClass)
            return false;
        m_buffers[c][m_counts[c]++] = buffer;
        return true;
    }

    // Hands every kept buffer to release and keeps none from then on.
    template <class Release>
    void Close(Release release)
    {
        for (size_t c = 0; c < kClasses; ++c)
            while (m_counts[c])
                release(m_buffers[c][--m_counts[c]]);
        m_closed = true;
    }

private:
    char* m_buffers[kClasses][kKeptPerClass] = {};
    uint32_t m_counts[kClasses] = {};
    bool m_closed = false;
};
