// Little-endian byte writer and bounded reader of compiled images and saved states.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

#include <cstring>

// Little-endian byte buffer that grows by the largest of the field, 10000 bytes and what it holds
// (so that a large save does not copy its bytes again at every step).
struct BsWriter {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;

    bool Reserve(size_t n)
    {
        if (failed)
            return false;
        if (size + n <= capacity)
            return true;
        size_t grow = n > 10000 ? n : 10000;
        if (grow < capacity)
            grow = capacity;
        uint8_t* grown = (uint8_t*)BS_REALLOC(data, capacity + grow);
        if (!grown) {
            failed = true;
            return false;
        }
        data = grown;
        capacity += grow;
        return true;
    }
    void Bytes(const void* p, size_t n)
    {
        if (n && Reserve(n)) {
            memcpy(data + size, p, n);
            size += n;
        }
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U32(uint32_t v)
    {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        Bytes(b, 4);
    }
    // u32 length including the zero (0 for none) and the bytes.
    void Str(const char* s)
    {
        if (!s) {
            U32(0);
            return;
        }
        size_t n = strlen(s) + 1;
        U32((uint32_t)n);
        Bytes(s, n);
    }
    uint8_t* Take(size_t* outSize)
    {
        if (failed) {
            if (data)
                BS_FREE(data);
            data = nullptr;
            return nullptr;
        }
        if (!data && !Reserve(1))
            return nullptr;
        if (outSize)
            *outSize = size;
        uint8_t* d = data;
        data = nullptr;
        return d;
    }
    ~BsWriter()
    {
        if (data)
            BS_FREE(data);
    }
};

// Bounded little-endian reader: every read past the end fails.
struct BsReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool failed = false;

    BsReader(const void* d, size_t n) : data((const uint8_t*)d), size(n) {}
    size_t Left() const { return size - pos; }
    bool Bytes(void* out, size_t n)
    {
        if (failed || n > Left()) {
            failed = true;
            return false;
        }
        if (n)
            memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool U8(uint8_t* v) { return Bytes(v, 1); }
    bool U32(uint32_t* v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        *v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        return true;
    }
    bool I32(int32_t* v)
    {
        uint32_t u;
        if (!U32(&u))
            return false;
        *v = (int32_t)u;
        return true;
    }
    // Zero-extended field of w bytes.
    bool Field(uint32_t w, uint32_t* v)
    {
        uint8_t b[4] = {0, 0, 0, 0};
        if (!Bytes(b, w))
            return false;
        *v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        return true;
    }
    // A string record: NULL for length 0; the text must end with its zero.
    bool Str(char** out)
    {
        uint32_t n;
        *out = nullptr;
        if (!U32(&n))
            return false;
        if (n == 0)
            return true;
        if (n > Left() || data[pos + n - 1] != 0) {
            failed = true;
            return false;
        }
        *out = BrixScriptStrDup((const char*)data + pos, n - 1);
        if (!*out && n > 1) {
            failed = true;
            return false;
        }
        if (!*out) {
            *out = BrixScriptStrDup("", 0);
            if (!*out) {
                failed = true;
                return false;
            }
        }
        pos += n;
        return true;
    }
};
