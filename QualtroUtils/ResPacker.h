// Resource pack reader and its sorted name index.
//
// A pack is a plain sequence of entries (little-endian):
//   u32 data size, u32 name length (with its NUL, at most 259), the name (scrambled with the
//   system key, NUL included), then data size bytes of data.
// An entry whose unscrambled name is "*=<number>" is the count record: it has no data and sets
// how many entries still follow it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "QualtroUtils/UtilsTypes.h"

constexpr uint32_t RESPACKER_PATH_SIZE = 260;
constexpr uint32_t RESPACKER_NAME_SIZE = 260;      // name buffers
constexpr uint32_t RESPACKER_MAX_NAME_LENGTH = 259; // stored name length with its NUL

struct ResPackerEntry {
    uint32_t nDataSize;
    uint32_t nDataOffset;     // absolute file offset of the data
    uint32_t nNameOffset;     // offset of the name in the name block
};

struct ResPackerIndex {
    int32_t* pOrder;          // entry numbers in ascending name order
    uint32_t nOrder;
    char* pNames;             // every entry name with its NUL, back to back, in pack order
    uint32_t nNamesSize;
    ResPackerEntry* pEntries;
    uint32_t nEntries;
};

struct ResPacker {
    FILE* pFile;              // opened "rb", or NULL
    uint32_t nStartOffset;    // file offset of the first entry
    char16_t szPath[RESPACKER_PATH_SIZE];
    uint32_t nEntrySize;      // data size of the entry found last
    char16_t szEntryName[RESPACKER_NAME_SIZE];
    ResPackerIndex* pIndex;   // NULL while no index is built
};

// Pack locator: positions the pack file at the entry's data and records its size and name.
typedef QSTATUS (*PFN_FINDPACKERENTRY)(const char16_t* name, ResPacker* pPacker);

// Opens the pack file "rb" into a zeroed record. QS_PACKMISSING when it cannot be opened.
QSTATUS OpenResPacker(ResPacker* pPacker, const char16_t* path, uint32_t startOffset = 0);
// Releases the index and closes the file; the record is zeroed.
void CloseResPacker(ResPacker* pPacker);

// 0 when found: the file stands at the entry's data, nEntrySize / szEntryName are set.
// QS_FAIL otherwise (the recorded entry is left unchanged).
QSTATUS FindResPackerEntry(const char16_t* name, ResPacker* pPacker);
QSTATUS FindResPackerEntryDichotomy(const char16_t* name, ResPacker* pPacker, ResPackerIndex* pIndex);

// Builds the sorted index (any old one is released first). 0, QS_FAIL on a read error or an
// empty pack, QS_OUTOFMEMORY when memory runs out (also stored in *pLastError when given).
// On failure the pack keeps no index.
QSTATUS LoadResPackerDichotomy(ResPacker* pPacker, QSTATUS* pLastError = nullptr);
QSTATUS ReleaseResPackerDichotomy(ResPacker* pPacker);
