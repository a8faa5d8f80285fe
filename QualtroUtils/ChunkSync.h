// One routine for both directions of a piece of saved state: the routine calls the same
// operations in the same order whether it saves or loads, and the helper writes the values into
// the chunk or reads them back into the same variables. After the first failure every operation
// fails, so a routine may check Ok() once at its end; counts and indexes are checked on the way
// in, before the caller uses them.
#pragma once

#include <cstdint>
#include <string>

#include "QualtroUtils/Chunk.h"

class CChunkSync {
public:
    // Writes into chunk when saving, reads from it otherwise.
    CChunkSync(CChunk* chunk, bool saving) : m_pChunk(chunk), m_bSaving(saving), m_bOk(chunk != nullptr) {}

    bool IsSaving() const { return m_bSaving; }
    bool IsLoading() const { return !m_bSaving; }
    bool Ok() const { return m_bOk; }
    // The load failed because memory ran out (the caller reports QS_OUTOFMEMORY).
    bool OutOfMemory() const { return m_bOutOfMemory; }
    // Marks the state read as unusable (a value out of its range).
    bool Fail() { return m_bOk = false; }
    // Fails unless the condition holds (a check of a value read back).
    bool Check(bool condition) { return condition ? m_bOk : Fail(); }
    // Marks the load as failed for lack of memory.
    bool FailOutOfMemory()
    {
        m_bOutOfMemory = true;
        return Fail();
    }

    bool Bytes(void* data, uint32_t size);
    bool U8(uint8_t& value) { return Bytes(&value, 1); }
    bool U32(uint32_t& value) { return Bytes(&value, 4); }
    bool I32(int32_t& value) { return Bytes(&value, 4); }
    bool Float(float& value) { return Bytes(&value, 4); }
    // A count of records of at least recordSize bytes each: a count read back is refused unless
    // that many records fit in the bytes left in the chunk.
    bool Count(uint32_t& count, uint32_t recordSize);
    // An index into count entries, or -1 for none: an index read back outside -1..count-1 is
    // refused.
    bool Index(int32_t& index, uint32_t count);
    // A narrow string record. Loading puts a new copy (QFREE) or NULL into text without freeing
    // what it held.
    bool StringA(char*& text, bool inverted);
    // The same with a wide string record.
    bool StringW(char16_t*& text, bool inverted);
    // A u32 size and that many bytes. Loading gives a new block (QFREE), NULL for size 0; the
    // size is refused when the chunk holds fewer bytes.
    bool Blob(uint8_t*& data, uint32_t& size);
    // A wide string record in a buffer of capacity units; a record that does not fit is refused.
    bool StringW(char16_t* buffer, uint32_t capacity);
    // A wide string record of any length.
    bool StringW(std::u16string& text);

    // 0 when every operation succeeded, QS_OUTOFMEMORY when a load ran out of memory (also
    // stored at lastError when given), else QS_FAIL.
    QSTATUS Status(QSTATUS* lastError = nullptr) const;

    CChunk* GetChunk() const { return m_pChunk; }

protected:
    CChunk* m_pChunk;
    bool m_bSaving;
    bool m_bOk;
    bool m_bOutOfMemory = false;
};
