// Bounded byte source over a memory block or an open file (a file or a pack entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct QImageSource {
    const uint8_t* mem;
    FILE* file;
    size_t size;  // bytes available from the start
    size_t pos;   // bytes consumed

    QImageSource(const uint8_t* data, size_t n) : mem(data), file(NULL), size(n), pos(0) {}
    QImageSource(FILE* f, size_t n) : mem(NULL), file(f), size(n), pos(0) {}

    // Reads up to n bytes (never past size); returns the count read.
    size_t Read(void* dst, size_t n)
    {
        size_t left = size - pos;
        if (n > left)
            n = left;
        if (n == 0)
            return 0;
        size_t got;
        if (mem) {
            memcpy(dst, mem + pos, n);
            got = n;
        } else {
            got = fread(dst, 1, n, file);
        }
        pos += got;
        return got;
    }

    // Size of an open file from its end position; the file is put back at its start.
    static bool FileSize(FILE* f, size_t* size)
    {
        if (fseek(f, 0, SEEK_END) != 0)
            return false;
        long end = ftell(f);
        if (end < 0 || fseek(f, 0, SEEK_SET) != 0)
            return false;
        *size = (size_t)end;
        return true;
    }
};
