/*
 * Reads group, label and extra-text files into tables that own their names and items. The public
 * readers share ReadTable, which checks the version and count, then picks the ReadRecord overload
 * of the record type and, for groups and labels, reads the sorted index. Sizes are checked against
 * the bytes left before memory is allocated. Readers do not undo a half-filled record: they return
 * false, and ReadTable frees the whole table, which works because the arrays start zeroed.
 */
#include "HiddenObjects/src.v3/objects/GroupFile.h"

#include <cstring>

#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Smallest stored size of one record of each kind (empty name, no items), and of an item.
constexpr uint32_t MIN_GROUP_RECORD = 4 + 1 + 4;
// Name length, its terminator, the four values and the item count: 19 bytes.
constexpr uint32_t MIN_LABEL_RECORD = 4 + 1 + 4 + 4 + 1 + 1 + 4;
constexpr uint32_t MIN_TEXT_RECORD = 4 + 1 + 4;
constexpr uint32_t MIN_ITEM = 4 + 1;

bool Fits(CStream* stream, uint32_t count, uint32_t recordSize)
{
    // The product is taken in 64 bits, since a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and pass.
    int64_t left = stream->GetBytesLeft();
    return left >= 0 && (uint64_t)count * recordSize <= (uint64_t)left;
}

// A u32 length, then that many bytes ending with the only NUL.
bool ReadName(CStream* stream, uint32_t maxBytes, char** out)
{
    uint32_t length = 0;
    if (!stream->Read(&length, 4, 1) || length < 1 || length > maxBytes || !Fits(stream, length, 1))
        return false;
    char* text = (char*)QALLOC(length);
    if (!text)
        return false;
    // The last byte is tested first, so strlen stops inside the buffer. It then rejects an earlier
    // NUL: "ab" has length 3 and must measure 2.
    if (!stream->Read(text, 1, length) || text[length - 1] != 0 || std::strlen(text) != length - 1) {
        QFREE(text);
        return false;
    }
    *out = text;
    return true;
}

struct ItemReader {
    CStream* stream;
    PFN_RESOLVEREFERENCE resolve;
    void* user;

    bool Read(GroupItem** items, uint32_t* count)
    {
        uint32_t n = 0;
        if (!stream->Read(&n, 4, 1) || !Fits(stream, n, MIN_ITEM))
            return false;
        *count = n;
        if (n == 0)
            return true;
        *items = (GroupItem*)QCALLOC(n, sizeof(GroupItem));
        if (!*items)
            return false;
        // A failure in this loop leaves the array in the record, where the table's Free finds it;
        // items not reached are still zero.
        for (uint32_t i = 0; i < n; i++) {
            char* reference = nullptr;
            if (!ReadName(stream, GROUP_REFERENCE_MAX_BYTES, &reference))
                return false;
            // A member that names nothing stays in the record, marked, and walks skip it.
            GroupItem& item = (*items)[i];
            bool found = resolve && QSucceeded(resolve(user, reference, &item.nObjectIndex, &item.nElementIndex));
            if (!found) {
                item.bUnresolved = 1;
                // Overwrites whatever a failed resolver may have put into the indexes.
                item.nObjectIndex = item.nElementIndex = -1;
            }
            QFREE(reference);
        }
        return true;
    }
};

bool ReadRecord(CStream* stream, ItemReader& items, GroupRecord* r)
{
    return ReadName(stream, GROUP_NAME_MAX_BYTES, &r->szName) && items.Read(&r->pItems, &r->nItemCount);
}

bool ReadRecord(CStream* stream, ItemReader& items, LabelRecord* r)
{
    return ReadName(stream, GROUP_NAME_MAX_BYTES, &r->szName) && stream->Read(&r->nFirstValue, 4, 1) &&
           stream->Read(&r->nSecondValue, 4, 1) && stream->Read(&r->nThirdValue, 1, 1) &&
           stream->Read(&r->nFourthValue, 1, 1) && items.Read(&r->pItems, &r->nItemCount);
}

bool ReadRecord(CStream* stream, ItemReader&, ExtraTextRecord* r)
{
    return ReadName(stream, GROUP_NAME_MAX_BYTES, &r->szName) && stream->Read(&r->nTextNumber, 4, 1);
}

void FreeItems(GroupItem* items, uint32_t count)
{
    if (!items)
        return;
    for (uint32_t i = 0; i < count; i++)
        QFREE(items[i].pData);
    QFREE(items);
}

void FreeRecord(GroupRecord& r)
{
    QFREE(r.szName);
    FreeItems(r.pItems, r.nItemCount);
}

void FreeRecord(LabelRecord& r)
{
    QFREE(r.szName);
    FreeItems(r.pItems, r.nItemCount);
}

void FreeRecord(ExtraTextRecord& r)
{
    QFREE(r.szName);
}

// n record numbers, each below n and each once.
bool ReadIndex(CStream* stream, uint32_t n, uint32_t** out)
{
    if (!Fits(stream, n, 4))
        return false;
    uint32_t* index = (uint32_t*)QALLOC((size_t)n * 4);
    uint8_t* seen = (uint8_t*)QCALLOC(n, 1);
    bool ok = index && seen && stream->Read(index, 4, n);
    for (uint32_t i = 0; ok && i < n; i++) {
        // The range test comes first because it guards the access to seen. For n = 3, the numbers
        // 2, 0, 1 pass, while 2, 0, 2 fail at the second 2.
        ok = index[i] < n && !seen[index[i]];
        if (ok)
            seen[index[i]] = 1;
    }
    QFREE(seen);
    if (!ok) {
        QFREE(index);
        return false;
    }
    *out = index;
    return true;
}

template <class Record>
QSTATUS ReadTable(CStream* stream, ItemReader& items, uint32_t minRecord, bool withIndex, GroupTable<Record>* table)
{
    table->Free();
    uint32_t version = 0, n = 0;
    if (!stream || !stream->Read(&version, 4, 1))
        return QS_FAIL;
    if (version != GROUP_FILE_VERSION)
        return QS_INVALIDDATA;
    if (!stream->Read(&n, 4, 1) || !Fits(stream, n, minRecord + (withIndex ? 4 : 0)))
        return QS_FAIL;
    if (n == 0)
        return QS_OK;
    table->pRecords = (Record*)QCALLOC(n, sizeof(Record));
    if (!table->pRecords)
        return QS_OUTOFMEMORY;
    // Set before the records are read, so that Free also releases the records of a partial read.
    table->nCount = n;
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; i++)
        ok = ReadRecord(stream, items, &table->pRecords[i]);
    if (ok && withIndex)
        ok = ReadIndex(stream, n, &table->pIndex);
    if (!ok) {
        table->Free();
        return QS_FAIL;
    }
    return QS_OK;
}

}  // namespace

template <class Record>
void GroupTable<Record>::Free()
{
    for (uint32_t i = 0; pRecords && i < nCount; i++)
        FreeRecord(pRecords[i]);
    QFREE(pRecords);
    QFREE(pIndex);
    pRecords = nullptr;
    pIndex = nullptr;
    nCount = 0;
}

template <class Record>
int32_t GroupTable<Record>::Find(const char* name) const
{
    if (!name || !pIndex || nCount == 0)
        return -1;
    // The name is sought in positions low up to, but not including, high, and the index must be in
    // strcmp order. A larger name keeps middle as the new low, so the search ends when the middle
    // stops moving. With A, B, C, D, looking for D tries C at 2, then D at 3.
    uint32_t low = 0, high = nCount, middle = nCount / 2;
    for (;;) {
        uint32_t record = pIndex[middle];
        int order = std::strcmp(name, pRecords[record].szName);
        if (order == 0)
            return (int32_t)record;
        if (order > 0)
            low = middle;
        else
            high = middle;
        uint32_t next = low + (high - low) / 2;
        if (next == middle)
            return -1;
        middle = next;
    }
}

// The member functions are defined in this source file, so other files can link only against the
// record types instantiated here.
template struct GroupTable<GroupRecord>;
template struct GroupTable<LabelRecord>;
template struct GroupTable<ExtraTextRecord>;

QSTATUS ReadGroupFile(CStream* stream, PFN_RESOLVEREFERENCE resolve, void* user, GroupTable<GroupRecord>* table)
{
    ItemReader items{stream, resolve, user};
    return ReadTable(stream, items, MIN_GROUP_RECORD, true, table);
}

QSTATUS ReadGroupFile(CStream* stream, PFN_RESOLVEREFERENCE resolve, void* user, GroupTable<LabelRecord>* table)
{
    ItemReader items{stream, resolve, user};
    return ReadTable(stream, items, MIN_LABEL_RECORD, true, table);
}

QSTATUS ReadGroupFile(CStream* stream, GroupTable<ExtraTextRecord>* table)
{
    ItemReader items{stream, nullptr, nullptr};
    // No resolver is needed because these records have no items, and no index follows them.
    return ReadTable(stream, items, MIN_TEXT_RECORD, false, table);
}
