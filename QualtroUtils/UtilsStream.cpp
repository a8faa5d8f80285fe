/*
 * Supplies what the stream variants share: refusing defaults, the byte swap after reads, the
 * measuring of the remaining bytes and the string record form. Writing a string goes through
 * WriteRecord and WriteUnits to the variant's own Write; reading goes through ReadText and
 * StreamReadRecord to the variant's Read and GetBytesLeft. Records therefore have the same layout
 * over a file, memory or a pack. The file tests at the end open the path directly, without a
 * stream.
 */
#include "QualtroUtils/UtilsStream.h"

#include <cstring>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// CStream

bool CStream::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    // No data is moved here; a variant calls this once the bytes are in the buffer. The swap
    // result is ignored because false merely means that nothing needed swapping.
    SwapElements(buffer, elementSize, count);
    return true;
}

// A variant without its own Write refuses writing; CStreamPacker relies on this.
bool CStream::Write(const void*, uint32_t, uint32_t) { return false; }
bool CStream::Seek(int64_t, int) { return false; }
int64_t CStream::Tell() { return 0; }
bool CStream::Rewind() { return false; }
bool CStream::IsEnd() { return false; }

bool CStream::SwapElements(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_SWAP_READ) || !buffer)
        return false;
    if (elementSize == 2) {
        uint16_t* p = (uint16_t*)buffer;
        for (uint32_t i = 0; i < count; i++)
            p[i] = SwapBytes16(p[i]);
        return true;
    }
    if (elementSize == 4) {
        uint32_t* p = (uint32_t*)buffer;
        for (uint32_t i = 0; i < count; i++)
            p[i] = SwapBytes32(p[i]);
        return true;
    }
    // Single bytes and other element sizes stay as read, so narrow text and the unit-size byte of
    // a record are unaffected by the flag.
    return false;
}

// Measures by seeking to the end and back, so the caller's position is kept when both seeks
// succeed.
int64_t CStream::GetBytesLeft()
{
    int64_t pos = Tell();
    if (pos < 0 || !Seek(0, STREAM_SEEK_END))
        return -1;
    int64_t end = Tell();
    if (!Seek(pos, STREAM_SEEK_SET) || end < pos)
        return -1;
    return end - pos;
}

bool CStream::WriteUnits(const void* text, uint32_t unitSize, uint32_t count, bool inverted)
{
    if (!inverted)
        return Write(text, unitSize, count);
    // Inverted copy in slices; the caller's text stays as it is.
    union {
        uint8_t b[512];
        uint16_t w[256];
    } buf;
    // unitSize must be 1 or 2 here, giving slices of 512 or 256 units. 600 narrow units go out as
    // 512 and then 88.
    const uint32_t slice = 512 / unitSize;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < slice ? count - done : slice;
        for (uint32_t i = 0; i < n; i++) {
            // The last unit is the NUL and is written as 0, while 'A' (0x41) becomes 0xBE. The
            // reader goes by the stored count, so a 0xFF that turns into 0 in the middle does not
            // end the text.
            bool last = done + i == count - 1;
            if (unitSize == 1)
                buf.b[i] = last ? 0 : (uint8_t)~((const uint8_t*)text)[done + i];
            else
                buf.w[i] = last ? 0 : (uint16_t)~((const uint16_t*)text)[done + i];
        }
        if (!Write(buf.b, unitSize, n))
            return false;
        done += n;
    }
    return true;
}

bool CStream::WriteRecord(const void* text, size_t length, uint8_t unit, bool inverted)
{
    // The limit keeps length + 1 within the 32-bit count.
    if (!(m_nFlags & STREAM_WRITE) || length >= 0xFFFFFFFFu)
        return false;
    // "AB" gives 3 and an empty string gives 1, which keeps it distinct from the NULL record with
    // 0.
    uint32_t count = text ? (uint32_t)length + 1 : 0;
    if (!Write(&count, 4, 1))
        return false;
    if (!text)
        return true;
    return Write(&unit, 1, 1) && WriteUnits(text, unit, count, inverted);
}

bool CStream::WriteStringW(const char16_t* text, bool inverted)
{
    return WriteRecord(text, text ? StrLengthW(text) : 0, 2, inverted);
}

bool CStream::WriteStringA(const char* text, bool inverted)
{
    return WriteRecord(text, text ? StrLengthA(text) : 0, 1, inverted);
}

bool StreamReadRecord(CStream* stream, uint32_t unitMask, void** out, uint32_t* pCount,
                      uint8_t* pUnitSize)
{
    *out = nullptr;
    *pCount = 0;
    *pUnitSize = 0;
    if (!stream || !(stream->GetFlags() & STREAM_READ))
        return false;
    uint32_t count = 0;
    if (!stream->Read(&count, 4, 1))
        return false;
    // A NULL record is a success with *out left NULL, so callers must test both the result and the
    // pointer.
    if (count == 0)
        return true;
    uint8_t unit = 0;
    if (!stream->Read(&unit, 1, 1))
        return false;
    // Unit sizes double as mask bits. The explicit list is needed because a size of 3 would pass a
    // mask of 2.
    if ((unit != 1 && unit != 2 && unit != 4) || !(unitMask & unit))
        return false;
    // The size is checked before allocating, so a damaged count cannot request a huge block. The
    // product is taken in 64 bits: 0xFFFFFFFF wide units would wrap in 32.
    int64_t left = stream->GetBytesLeft();
    if (left < 0 || (uint64_t)count * unit > (uint64_t)left)
        return false;
    uint8_t* buf = (uint8_t*)QALLOC((size_t)count * unit);
    if (!buf)
        return false;
    if (!stream->Read(buf, unit, count)) {
        QFREE(buf);
        return false;
    }
    // Terminates the text whatever the stored last unit was. count is at least 1 here, so count -
    // 1 cannot wrap.
    memset(buf + (size_t)(count - 1) * unit, 0, unit);
    *out = buf;
    *pCount = count;
    *pUnitSize = unit;
    return true;
}

// Reads a record of one unit size (char or char16_t) and restores an inverted one.
template <typename T> static bool ReadText(CStream* stream, T** out, bool inverted)
{
    if (!out)
        return false;
    void* buf;
    uint32_t count;
    uint8_t unit;
    // sizeof(T) serves as the mask: a narrow read refuses a wide record and the reverse.
    if (!StreamReadRecord(stream, sizeof(T), &buf, &count, &unit)) {
        *out = nullptr;
        return false;
    }
    T* s = (T*)buf;
    // Stops before the last unit, since inverting the NUL would lose the terminator.
    if (s && inverted)
        for (uint32_t i = 0; i + 1 < count; i++)
            s[i] = (T)~s[i];
    *out = s;
    return true;
}

bool CStream::ReadStringW(char16_t** out, bool inverted)
{
    return ReadText(this, out, inverted);
}

bool CStream::ReadStringA(char** out, bool inverted)
{
    return ReadText(this, out, inverted);
}

// ---------------------------------------------------------------------------------------------
// File tests

bool FileExists(const char16_t* path)
{
    // A file that exists but cannot be opened for reading counts as missing.
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

bool FileExistsNotEmpty(const char16_t* path)
{
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return false;
    bool notEmpty = fseek(f, 0, SEEK_END) == 0 && ftell(f) > 0;
    fclose(f);
    return notEmpty;
}
