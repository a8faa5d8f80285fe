// What the levels' profile records share: the checks of what is read back, the flags and names
// they keep, the failure line naming the record's routine, and the read of a record into a board
// of the level's own, which replaces the level's board only when the whole record is good.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

// A condition a record read back must meet (a record being written is taken as it is).
inline bool SyncValid(CChunkSync& s, bool condition)
{
    return s.Check(s.IsSaving() || condition);
}

inline bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && SyncValid(s, v <= 1);
}

bool SyncName(CChunkSync& s, std::string& name);

// "ERROR: <routine> : line=<line>" in the log; QS_FAIL.
QSTATUS LevelRecordFailure(WorldContext* context, const char* routine, int line);

// Runs the read of a record (true when it is good): running out of memory, thrown or met by the
// sync, answers QS_OUTOFMEMORY and is kept in the context; a refused record logs the routine.
template <class Read>
QSTATUS ReadLevelRecord(WorldContext* context, CChunkSync& s, const char* routine, int line, Read read)
{
    bool ok = false;
    try {
        ok = read();
    } catch (const std::bad_alloc&) {
        context->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (ok)
        return QS_OK;
    if (s.OutOfMemory()) {
        context->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return LevelRecordFailure(context, routine, line);
}
