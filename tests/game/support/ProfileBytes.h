// Finding and changing the chunks of a saved profile by their ids.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Byte position of the header of the first top-level chunk of that id, or -1.
inline long FindTopChunk(const std::string& bytes, uint32_t id)
{
    size_t pos = 0;
    while (pos + 20 <= bytes.size()) {
        uint32_t header[5];
        std::memcpy(header, bytes.data() + pos, 20);
        if (header[2] == id)
            return (long)pos;
        if (header[3] < 20)
            return -1;
        pos += header[3];
    }
    return -1;
}

// The u32 at a byte offset into the data of the first top-level chunk of that id.
inline void PutChunkWord(std::string& bytes, uint32_t id, uint32_t offset, uint32_t value)
{
    long at = FindTopChunk(bytes, id);
    if (at >= 0 && (size_t)at + 20 + offset + 4 <= bytes.size())
        std::memcpy(&bytes[(size_t)at + 20 + offset], &value, 4);
}

inline uint32_t ChunkWord(const std::string& bytes, uint32_t id, uint32_t offset)
{
    uint32_t value = 0;
    long at = FindTopChunk(bytes, id);
    if (at >= 0 && (size_t)at + 20 + offset + 4 <= bytes.size())
        std::memcpy(&value, &bytes[(size_t)at + 20 + offset], 4);
    return value;
}
