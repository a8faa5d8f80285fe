// Builders of the small binary fixtures used by the text tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

inline void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    PutU32(out, v);
}

// String file: u8 2, u32 T, u8 W, u32 N, T units, N offsets of W bytes.
inline std::vector<uint8_t> MakeStringFile(const std::vector<std::u16string>& strings, uint8_t width)
{
    std::vector<uint16_t> units;
    std::vector<uint32_t> offsets;
    for (const std::u16string& s : strings) {
        offsets.push_back((uint32_t)units.size());
        units.insert(units.end(), s.begin(), s.end());
        units.push_back(0);
    }
    std::vector<uint8_t> out;
    out.push_back(2);
    PutU32(out, (uint32_t)units.size());
    out.push_back(width);
    PutU32(out, (uint32_t)offsets.size());
    for (uint16_t u : units)
        PutU16(out, u);
    for (uint32_t o : offsets) {
        for (int i = 0; i < width; i++)
            out.push_back((uint8_t)(o >> (8 * i)));
    }
    return out;
}

// Symbols file: the units themselves are the table (entry c = unit c).
inline std::vector<uint8_t> MakeSymbolsFile(const std::vector<uint16_t>& units)
{
    std::vector<uint8_t> out;
    out.push_back(2);
    PutU32(out, (uint32_t)units.size());
    out.push_back(2);
    PutU32(out, 1);
    for (uint16_t u : units)
        PutU16(out, u);
    PutU16(out, 0);
    return out;
}
