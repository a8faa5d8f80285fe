// One table of localised texts: 16-bit units, strings back to back each ended by a 0 unit,
// and the offset of every string's first unit.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CStream;

// String file layout (little-endian, no padding):
//   u8 unit size (2), u32 total units T, u8 offset width W (1, 2 or 4), u32 string count N,
//   T units, N offsets of W bytes.
constexpr uint32_t STRINGSRAW_HEADER_SIZE = 10;

// A string file read and checked, before it is put into a table.
struct StringsRawFile {
    char16_t* pText;      // T units (MemAlloc), NULL when the file contributes nothing
    uint32_t nTotal;      // T
    uint32_t* pOffsets;   // N offsets widened to 32 bits (MemAlloc)
    uint32_t nCount;      // N
    uint8_t nWidth;       // W
};

// Reads and checks one string file from the stream's current position. T and N are bounded by
// the bytes the stream holds, offsets must increase, lie below T, and every string must end
// with a 0 unit. T or N of 0 gives an empty result (no text, no offsets, count 0).
// Returns QS_OK or QS_FAIL (QS_OUTOFMEMORY when a block cannot be allocated); on failure
// nothing is allocated.
QSTATUS ReadStringsRawFile(CStream* pStream, StringsRawFile* pOut);
void FreeStringsRawFile(StringsRawFile* pFile);

class CStringsRaw : public CRoot {
public:
    explicit CStringsRaw(WorldContext* pContext);
    ~CStringsRaw() override;  // frees nothing: the owner calls Release first

    // Reads one string file and replaces the table with it.
    virtual QSTATUS Load(CStream* pStream);
    virtual QSTATUS Release();
    // The string, or a shared empty string for an index at or above the count.
    virtual const char16_t* GetString(uint32_t index) const;
    // Units of the string including its 0 unit; 0 for an index out of range.
    virtual uint32_t GetLength(uint32_t index) const;
    // index -1 appends, 0..count inserts before that string. Returns the new number or -1.
    virtual int32_t Insert(const char16_t* text, int32_t index);
    virtual QSTATUS Replace(const char16_t* text, uint32_t index);
    virtual QSTATUS Delete(uint32_t index);
    virtual QSTATUS Move(uint32_t from, uint32_t to);

    // Takes ownership of the blocks (MemAlloc); the previous content is freed.
    void Adopt(char16_t* pText, uint32_t nTotal, uint32_t* pOffsets, uint32_t nCount);

    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetTotal() const { return m_nTotal; }
    const uint32_t* GetOffsets() const { return m_pOffsets; }
    const char16_t* GetText() const { return m_pText; }

protected:
    WorldContext* m_pContext;
    char16_t* m_pText;
    uint32_t m_nTotal;
    uint32_t* m_pOffsets;
    uint32_t m_nCount;
};
