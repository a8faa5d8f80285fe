// Group files of the construction tools: named groups and labels of scene items, and the extra
// texts. After the construction header a file holds the version (20), the record count, the
// records and, for groups and labels, the record numbers sorted by name.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CStream;

constexpr uint32_t GROUP_FILE_VERSION = 20;
// Stored bytes of a name with its terminator, and of an item reference ("@object@element").
constexpr uint32_t GROUP_NAME_MAX_BYTES = 255;
constexpr uint32_t GROUP_REFERENCE_MAX_BYTES = 2 * 255 + 3;

// One scene element named by a group or a label, resolved at load.
struct GroupItem {
    uint8_t bUnresolved;   // 0 when the reference was found
    void* pData;           // freed with the table; never set by the loader
    int32_t nObjectIndex;
    int32_t nElementIndex;
};

struct GroupRecord {
    char* szName;
    GroupItem* pItems;
    uint32_t nItemCount;
};

// The four values belong to the labels interface.
struct LabelRecord {
    char* szName;
    GroupItem* pItems;
    uint32_t nItemCount;
    uint32_t nFirstValue;
    uint32_t nSecondValue;
    uint8_t nThirdValue;
    uint8_t nFourthValue;
};

struct ExtraTextRecord {
    uint32_t nTextNumber;
    char* szName;
};

// Finds the scene element of a reference: 0 with both indexes, or a failure.
typedef QSTATUS (*PFN_RESOLVEREFERENCE)(void* user, const char* reference, int32_t* objectIndex,
                                        int32_t* elementIndex);

// A table read from one group file. Record arrays are zeroed at allocation and freed by Free.
template <class Record>
struct GroupTable {
    Record* pRecords = nullptr;
    uint32_t nCount = 0;
    uint32_t* pIndex = nullptr;   // record numbers in ascending byte order of the names

    void Free();
    // Binary search of the sorted index (unsigned bytes; a prefix sorts first): record number or
    // -1. A table without an index or without records answers -1.
    int32_t Find(const char* name) const;
};

// Reads the body of a group file (the stream stands after the construction header). Results:
// 0; QS_INVALIDDATA for a version other than 20; QS_OUTOFMEMORY; QS_FAIL for a short read, a
// count larger than the bytes left, a name or reference without its terminator or out of its
// bounds, or an index that is not a permutation. On failure the table is empty. A reference that
// does not resolve keeps its item with bUnresolved set and both indexes -1.
QSTATUS ReadGroupFile(CStream* stream, PFN_RESOLVEREFERENCE resolve, void* user, GroupTable<GroupRecord>* table);
QSTATUS ReadGroupFile(CStream* stream, PFN_RESOLVEREFERENCE resolve, void* user, GroupTable<LabelRecord>* table);
QSTATUS ReadGroupFile(CStream* stream, GroupTable<ExtraTextRecord>* table);
