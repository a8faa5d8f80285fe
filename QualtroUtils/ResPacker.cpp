/*
 * Finds named entries in a pack file and leaves the C stream at their data, ready for the caller
 * to read. Without an index, a lookup walks the entry heads from the start offset through a
 * buffered reader; with one, it does a binary search over the sorted names in memory. Loading the
 * index walks the pack twice, first to size the arrays and then to fill them. Lookups and loading
 * share the pack's one FILE, so its position means something to the caller only after an entry was
 * found.
 */
#include "QualtroUtils/ResPacker.h"

#include <cstring>

#include "QualtroUtils/Dichotomy.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

bool SeekTo(FILE* f, uint64_t pos)
{
    return QFileSeek64(f, (int64_t)pos, SEEK_SET);
}

// Size of the file, or -1; the position is kept.
int64_t FileSize(FILE* f)
{
    // The size is learned by seeking to the end, so the old position is saved first, and failing
    // to restore it fails the whole call.
    int64_t pos = QFileTell64(f);
    if (pos < 0)
        return -1;
    if (!QFileSeek64(f, 0, SEEK_END))
        return -1;
    int64_t size = QFileTell64(f);
    if (!SeekTo(f, (uint64_t)pos))
        return -1;
    return size;
}

// Sequential reader of the pack's heads: reads the file in large blocks and skips data inside
// the block instead of seeking the C stream for every entry.
class PackReader {
public:
    explicit PackReader(FILE* f) : m_pFile(f)
    {
        m_pBuf = (uint8_t*)QALLOC(kBlock);
        // Without memory for the large block the reader still works on m_small, only with more
        // fread calls; the destructor tells the two apart by the pointer.
        m_nCapacity = m_pBuf ? kBlock : sizeof(m_small);
        if (!m_pBuf)
            m_pBuf = m_small;
    }
    ~PackReader()
    {
        if (m_pBuf != m_small)
            QFREE(m_pBuf);
    }

    bool Seek(uint64_t pos)
    {
        // A target right at the block's end still counts as inside: with 4096 bytes held from
        // 1000, Seek(5096) just moves the cursor and the next Read refills from there, while
        // Seek(5097) has to move the stream.
        if (m_bPositioned && pos >= m_nStart && pos <= m_nStart + m_nLength) {
            m_nCursor = (size_t)(pos - m_nStart);
            return true;
        }
        if (!SeekTo(m_pFile, pos))
            return false;
        m_nStart = pos;
        m_nLength = m_nCursor = 0;
        m_bFar = true;
        m_bPositioned = true;
        return true;
    }

    // Copies piece by piece across block borders, so n may be larger than the buffer. When it
    // returns false, part of dst may already be overwritten.
    bool Read(void* dst, size_t n)
    {
        if (!m_bPositioned)
            return false;
        uint8_t* out = (uint8_t*)dst;
        while (n) {
            if (m_nCursor == m_nLength && !Refill())
                return false;
            size_t k = m_nLength - m_nCursor < n ? m_nLength - m_nCursor : n;
            memcpy(out, m_pBuf + m_nCursor, k);
            m_nCursor += k;
            out += k;
            n -= k;
        }
        return true;
    }

    uint64_t Tell() const { return m_nStart + m_nCursor; }

private:
    static constexpr size_t kBlock = 65536;

    bool Refill()
    {
        // The stream already stands behind the old block, so that block's end becomes the new
        // start. The cursor was at the same end, which keeps Tell unchanged.
        m_nStart += m_nLength;
        m_nLength = m_nCursor = 0;
        // Right after a far seek only a little is read: the next head may be all that is needed.
        size_t want = m_bFar && m_nCapacity > 4096 ? 4096 : m_nCapacity;
        // Cleared after one read, so heads that lie close together soon come from full blocks.
        m_bFar = false;
        m_nLength = fread(m_pBuf, 1, want, m_pFile);
        return m_nLength > 0;
    }

    FILE* m_pFile;
    uint8_t* m_pBuf;
    size_t m_nCapacity;
    uint64_t m_nStart = 0;     // file position of m_pBuf[0]
    size_t m_nLength = 0;
    size_t m_nCursor = 0;
    bool m_bFar = true;
    bool m_bPositioned = false;   // the file stands at m_nStart + m_nLength
    uint8_t m_small[512];
};

struct EntryHead {
    uint32_t nDataSize;
    uint32_t nNameLength;      // with the NUL
    uint64_t nDataPos;         // file position just after the name
    char szName[RESPACKER_NAME_SIZE];
};

// Reads one entry head and unscrambles its name. False on a short read or a name of length 0,
// more than 259, or without its terminator.
bool ReadEntryHead(PackReader& r, EntryHead* e)
{
    uint8_t head[8];
    if (!r.Read(head, 8))
        return false;
    // Built byte by byte, so the result does not depend on the machine's byte order: 10 27 00 00
    // gives 0x2710, which is 10000.
    e->nDataSize = (uint32_t)head[0] | ((uint32_t)head[1] << 8) | ((uint32_t)head[2] << 16) | ((uint32_t)head[3] << 24);
    e->nNameLength = (uint32_t)head[4] | ((uint32_t)head[5] << 8) | ((uint32_t)head[6] << 16) | ((uint32_t)head[7] << 24);
    if (e->nNameLength == 0 || e->nNameLength > RESPACKER_MAX_NAME_LENGTH)
        return false;
    if (!r.Read(e->szName, e->nNameLength))
        return false;
    XorBuffer(e->szName, e->nNameLength, QUALTRO_KEY);
    // Can be checked only after unscrambling; the later strcmp calls rely on this NUL to stay
    // inside the name.
    if (e->szName[e->nNameLength - 1] != 0)
        return false;
    e->nDataPos = r.Tell();
    return true;
}

// "*=%d": the count record and its number.
bool IsCountRecord(const char* name, int32_t* pCount)
{
    if (name[0] != '*' || name[1] != '=')
        return false;
    const char* p = name + 2;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    // At least one digit is needed, and text after the digits is ignored: "*=12x" counts as 12,
    // while "*=x" is treated as an ordinary entry.
    if (*p < '0' || *p > '9')
        return false;
    int64_t v = 0;
    // Digits are no longer added once v has passed INT32_MAX, which keeps v within 64 bits however
    // long the number is; the clamp below settles the result.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v <= INT32_MAX)
            v = v * 10 + (*p - '0');
    if (neg)
        v = -v;
    *pCount = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    return true;
}

enum WalkStep { WALK_ENTRY, WALK_END, WALK_FAIL };

// Reads on to the next entry of a walk from the reader's position. Count records on the way set
// *remaining; the walk ends once it is 0. Fails on a bad head or data past the file's end.
WalkStep NextEntry(PackReader& r, int64_t fileSize, int32_t* remaining, EntryHead* e)
{
    // Callers start *remaining at -1 and lower it after each entry, so until a count record sets
    // it, it moves away from 0 and the walk ends only by failing. After "*=2", two entries bring
    // it to 0 and the next call returns WALK_END.
    while (*remaining != 0) {
        int32_t n;
        if (!ReadEntryHead(r, e))
            return WALK_FAIL;
        // The data size of a count record is ignored: the next head is read right behind its name.
        if (IsCountRecord(e->szName, &n)) {
            *remaining = n;
            continue;
        }
        // The position is 64 bits wide, so adding a 32-bit size cannot wrap past the check.
        return e->nDataPos + e->nDataSize > (uint64_t)fileSize ? WALK_FAIL : WALK_ENTRY;
    }
    return WALK_END;
}

// Narrows the wide name (low byte of each unit). False when empty or longer than a stored
// name can be.
bool NarrowName(const char16_t* name, char* out)
{
    if (!name || !name[0])
        return false;
    uint32_t n = 0;
    for (; name[n]; n++) {
        // Keeps room for the NUL: a name of 258 characters passes, one of 259 does not.
        if (n + 1 >= RESPACKER_MAX_NAME_LENGTH)
            return false;
        out[n] = (char)(uint8_t)name[n];
    }
    out[n] = 0;
    return true;
}

// Stores the name as the caller spelled it, in wide characters, rather than the narrow name from
// the pack.
void RecordEntry(ResPacker* pPacker, const char16_t* name, uint32_t size)
{
    pPacker->nEntrySize = size;
    uint32_t n = 0;
    for (; name[n] && n < RESPACKER_NAME_SIZE - 1; n++)
        pPacker->szEntryName[n] = name[n];
    pPacker->szEntryName[n] = 0;
}

}  // namespace

QSTATUS OpenResPacker(ResPacker* pPacker, const char16_t* path, uint32_t startOffset)
{
    if (!pPacker)
        return QS_FAIL;
    // Old contents are cleared without being looked at, so the record may come in uninitialised,
    // but a pack that is still open must go through CloseResPacker first.
    memset(pPacker, 0, sizeof(*pPacker));
    if (!path)
        return QS_PACKMISSING;
    pPacker->pFile = QFileOpenW(path, "rb");
    if (!pPacker->pFile)
        return QS_PACKMISSING;
    pPacker->nStartOffset = startOffset;
    uint32_t n = 0;
    for (; path[n] && n < RESPACKER_PATH_SIZE - 1; n++)
        pPacker->szPath[n] = path[n];
    pPacker->szPath[n] = 0;
    return QS_OK;
}

void CloseResPacker(ResPacker* pPacker)
{
    if (!pPacker)
        return;
    // Must come before the memset, which wipes the only pointer to the index. Since pFile is wiped
    // as well, closing the same record twice does nothing the second time.
    ReleaseResPackerDichotomy(pPacker);
    if (pPacker->pFile)
        fclose(pPacker->pFile);
    memset(pPacker, 0, sizeof(*pPacker));
}

QSTATUS FindResPackerEntry(const char16_t* name, ResPacker* pPacker)
{
    if (!pPacker || !pPacker->pFile)
        return QS_FAIL;
    if (pPacker->pIndex)
        return FindResPackerEntryDichotomy(name, pPacker, pPacker->pIndex);

    char wanted[RESPACKER_NAME_SIZE];
    if (!NarrowName(name, wanted))
        return QS_FAIL;
    FILE* f = pPacker->pFile;
    int64_t fileSize = FileSize(f);
    PackReader r(f);
    if (fileSize < 0 || !r.Seek(pPacker->nStartOffset))
        return QS_FAIL;
    EntryHead e;
    int32_t remaining = -1;
    // Reaching the end and hitting a bad head both just end the search, so a pack without a count
    // record can still be searched this way. With duplicate names the first in pack order wins.
    while (NextEntry(r, fileSize, &remaining, &e) == WALK_ENTRY) {
        if (strcmp(e.szName, wanted) == 0) {
            // The reader has usually read ahead of this head, so the stream must be put back to
            // the data explicitly.
            if (!SeekTo(f, e.nDataPos))
                break;
            RecordEntry(pPacker, name, e.nDataSize);
            return QS_OK;
        }
        if (!r.Seek(e.nDataPos + e.nDataSize))
            break;
        remaining--;
    }
    return QS_FAIL;
}

QSTATUS FindResPackerEntryDichotomy(const char16_t* name, ResPacker* pPacker, ResPackerIndex* pIndex)
{
    if (!pPacker || !pPacker->pFile || !pIndex || pIndex->nOrder == 0)
        return QS_FAIL;
    char wanted[RESPACKER_NAME_SIZE];
    if (!NarrowName(name, wanted))
        return QS_FAIL;
    // A match, if there is one, lies in [low, high). The comparison is strcmp, so pOrder has to
    // follow the same byte order.
    uint32_t low = 0, high = pIndex->nOrder, middle = pIndex->nOrder / 2;
    for (;;) {
        int32_t n = pIndex->pOrder[middle];
        if (n < 0 || (uint32_t)n >= pIndex->nEntries)
            return QS_FAIL;
        const ResPackerEntry& entry = pIndex->pEntries[n];
        int c = strcmp(wanted, pIndex->pNames + entry.nNameOffset);
        if (c == 0) {
            if (!SeekTo(pPacker->pFile, entry.nDataOffset))
                return QS_FAIL;
            RecordEntry(pPacker, name, entry.nDataSize);
            return QS_OK;
        }
        if (c < 0)
            high = middle;
        else
            low = middle;
        // low is set to middle, not middle + 1, so the search ends when the midpoint stops moving.
        // With 5 names and the match in slot 4, middle goes 2, 3, 4; a name beyond the last sets
        // low to 4, gets 4 again and fails.
        uint32_t next = low + (high - low) / 2;
        if (next == middle)
            return QS_FAIL;
        middle = next;
    }
}

QSTATUS ReleaseResPackerDichotomy(ResPacker* pPacker)
{
    if (!pPacker || !pPacker->pIndex)
        return QS_OK;
    // Frees only the index attached to the pack. Clearing pIndex afterwards sends later lookups
    // back to the walk.
    ResPackerIndex* idx = pPacker->pIndex;
    QFREE(idx->pOrder);
    QFREE(idx->pNames);
    QFREE(idx->pEntries);
    QFREE(idx);
    pPacker->pIndex = nullptr;
    return QS_OK;
}

QSTATUS LoadResPackerDichotomy(ResPacker* pPacker, QSTATUS* pLastError)
{
    if (!pPacker)
        return QS_FAIL;
    ReleaseResPackerDichotomy(pPacker);
    if (!pPacker->pFile)
        return QS_FAIL;

    QSTATUS status = QS_FAIL;
    FILE* f = pPacker->pFile;
    ResPackerIndex* idx = (ResPackerIndex*)QCALLOC(1, sizeof(ResPackerIndex));
    if (!idx) {
        if (pLastError)
            *pLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Attached before it is filled, so the release at the fail label can reach whatever has been
    // allocated by then.
    pPacker->pIndex = idx;

    // Declared up here because C++ does not allow a goto to jump forward over an initialised
    // variable in the same scope.
    EntryHead e;
    uint32_t count = 0;
    uint64_t blockSize = 0;
    int64_t fileSize = FileSize(f);
    CDichotomy dichotomy;
    PackReader r(f);
    int32_t remaining = -1;
    uint32_t i = 0;

    // First pass: count the entries and the size of their names.
    if (fileSize < 0 || !r.Seek(pPacker->nStartOffset))
        goto fail;
    // Any failed step rejects the pack, so indexing needs a count record that brings the walk to a
    // proper end, unlike a lookup by walking.
    for (WalkStep step; (step = NextEntry(r, fileSize, &remaining, &e)) != WALK_END;) {
        if (step == WALK_FAIL)
            goto fail;
        uint64_t dataEnd = e.nDataPos + e.nDataSize;
        // Index offsets are 32 bits wide, so an entry whose data ends beyond that range cannot be
        // indexed.
        if (dataEnd > 0xFFFFFFFFu || !r.Seek(dataEnd))
            goto fail;
        count++;
        blockSize += e.nNameLength;
        remaining--;
    }
    if (count == 0 || blockSize > 0xFFFFFFFFu)
        goto fail;

    idx->pNames = (char*)QALLOC((size_t)blockSize);
    idx->pEntries = (ResPackerEntry*)QALLOC((size_t)count * sizeof(ResPackerEntry));
    if (!idx->pNames || !idx->pEntries) {
        status = QS_OUTOFMEMORY;
        goto fail;
    }
    idx->nNamesSize = (uint32_t)blockSize;
    idx->nEntries = count;

    // Second pass: the entries, their names and the sort items.
    if (!r.Seek(pPacker->nStartOffset))
        goto fail;
    remaining = -1;
    {
        // Names are laid back to back: "b" and "a" take 2 bytes each with their NULs, so they get
        // offsets 0 and 2 in a block of 4.
        uint32_t nameOffset = 0;
        while (i < count) {
            WalkStep step = NextEntry(r, fileSize, &remaining, &e);
            if (step == WALK_END)
                break;
            if (step == WALK_FAIL)
                goto fail;
            uint64_t dataEnd = e.nDataPos + e.nDataSize;
            // nameOffset never passes nNamesSize, so the subtraction cannot wrap, and the memcpy
            // below stays inside the block sized by the first pass.
            if (dataEnd > 0xFFFFFFFFu || e.nNameLength > idx->nNamesSize - nameOffset)
                goto fail;
            ResPackerEntry& entry = idx->pEntries[i];
            entry.nDataSize = e.nDataSize;
            entry.nDataOffset = (uint32_t)e.nDataPos;
            entry.nNameOffset = nameOffset;
            memcpy(idx->pNames + nameOffset, e.szName, e.nNameLength);
            // The name block has its full size already and does not move, so the pointer passed
            // here stays valid through Sort.
            if (dichotomy.Add(idx->pNames + nameOffset, (int32_t)i) != QS_OK) {
                status = QS_OUTOFMEMORY;
                goto fail;
            }
            nameOffset += e.nNameLength;
            if (!r.Seek(dataEnd))
                goto fail;
            i++;
            remaining--;
        }
    }
    // Fewer entries than in the first pass would leave the tail of pEntries unset.
    if (i != count)
        goto fail;

    // The index owns this array from here on, and ReleaseResPackerDichotomy frees it with the
    // rest.
    idx->pOrder = dichotomy.Sort();
    if (!idx->pOrder) {
        status = QS_OUTOFMEMORY;
        goto fail;
    }
    idx->nOrder = dichotomy.GetCount();
    return QS_OK;

fail:
    // A partial index is never left attached: lookups fall back to the walk.
    ReleaseResPackerDichotomy(pPacker);
    if (status == QS_OUTOFMEMORY && pLastError)
        *pLastError = QS_OUTOFMEMORY;
    return status;
}
