/*
 * Runs a script as one module of the BrixScript engine: loads and runs its code, calls its
 * functions, exchanges variables with it and moves its run-time state to and from chunks. A root
 * script makes the engine context and its children borrow the pointer, so the root is created
 * before them and destroyed after them. Create must succeed before RunFile, which ends in
 * RunBuffer, or CompileFile can run code. Both set the loaded flag only when the top-level code
 * has run without a failure.
 */
#include "HiddenObjects/src.v3/objects/ScriptBase.h"

#include <new>
#include <string>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// CScriptBase

CScriptBase::CScriptBase(WorldContext* world, int32_t ownerId, uint32_t recordIndex, CScriptBase* parent)
    : m_pWorld(world), m_bLoaded(0), m_nOwnerId(ownerId), m_nRecordIndex(recordIndex), m_pParent(parent),
      m_nCallTag(0)
{
}

// Hashes the text with 64-bit FNV-1a, taking a whole UTF-16 unit per step, and keeps just the
// hash. Once the record is full, new reports also answer false and stay out of the log. A null
// text hashes like an empty one.
bool CScriptBase::FirstReport(const char16_t* text)
{
    // A script that reports without end keeps a bounded record.
    constexpr size_t kMaxSites = 4096;
    uint64_t hash = 14695981039346656037ull;
    for (const char16_t* c = text; c && *c; c++)
        hash = (hash ^ (uint64_t)*c) * 1099511628211ull;
    if (m_reportedSites.count(hash) || m_reportedSites.size() >= kMaxSites)
        return false;
    m_reportedSites.insert(hash);
    return true;
}

// The call tag alone is the base state; the engine class reads it first and then its own frames,
// in the order SaveFrames wrote them.
QSTATUS CScriptBase::LoadFrames(CChunk* chunk)
{
    CChunkSync sync(chunk, false);
    return sync.U32(m_nCallTag) ? QS_OK : QS_FAIL;
}

QSTATUS CScriptBase::SaveFrames(CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return sync.U32(m_nCallTag) ? QS_OK : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// CScriptBaseBrix

namespace {

enum StateBlob { BLOB_GLOBALS, BLOB_FRAMES, BLOB_SYNCHRONIZED };

// Reduces the engine's status to two values, so a caller that needs to tell a wait from a finished
// call can't go through here.
QSTATUS Forward(QSTATUS status)
{
    return QFailed(status) ? QS_FAIL : QS_OK;
}

// One of the module's run-time state blobs as a u32 size and its bytes.
QSTATUS SyncStateBlob(WorldContext* world, BrixScriptContext* lib, BrixScriptModule* mod, CChunk* chunk, bool saving,
                      StateBlob kind)
{
    if (!lib || !mod)
        return QS_FAIL;
    CChunkSync sync(chunk, saving);
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    // The two directions free differently: a saved blob comes from the engine and goes back
    // through BrixScriptFree, a loaded one is filled by the chunk reader and released with QFREE.
    if (saving) {
        size_t n = 0;
        blob = kind == BLOB_GLOBALS  ? BrixScriptSaveGlobals(lib, mod, &n)
               : kind == BLOB_FRAMES ? BrixScriptSaveFrames(lib, mod, &n)
                                     : BrixScriptSaveSynchronized(lib, mod, &n);
        // The chunk stores the size as 32 bits, so a larger blob is refused rather than cut by the
        // cast below.
        if (!blob || n > 0xFFFFFFFFu) {
            BrixScriptFree(blob);
            return QS_FAIL;
        }
        size = (uint32_t)n;
        bool ok = sync.Blob(blob, size);
        BrixScriptFree(blob);
        return ok ? QS_OK : QS_FAIL;
    }
    if (!sync.Blob(blob, size)) {
        // Only running out of memory is noted in the world; a short or damaged chunk is a plain
        // failure.
        if (sync.OutOfMemory() && world)
            world->m_nLastError = QS_OUTOFMEMORY;
        return QS_FAIL;
    }
    QSTATUS st = kind == BLOB_GLOBALS  ? BrixScriptLoadGlobals(lib, mod, blob, size)
                 : kind == BLOB_FRAMES ? BrixScriptLoadFrames(lib, mod, blob, size)
                                       : BrixScriptLoadSynchronized(lib, mod, blob, size);
    QFREE(blob);
    return Forward(st);
}

}  // namespace

// A child takes the parent's context here and nowhere else, so the parent must have been created
// by then, or the child's Create fails.
CScriptBaseBrix::CScriptBaseBrix(WorldContext* world, int32_t ownerId, uint32_t recordIndex, CScriptBase* parent)
    : CScriptBase(world, ownerId, recordIndex, parent),
      m_pLibrary(parent ? parent->GetContext() : nullptr),
      m_pModule(nullptr)
{
}

CScriptBaseBrix::~CScriptBaseBrix()
{
    Destroy();
}

// May be called again: a context or module that already exists is kept. If the module can't be
// made, a root keeps its new context until Destroy.
QSTATUS CScriptBaseBrix::Create()
{
    if (!m_pParent) {
        if (!m_pLibrary)
            m_pLibrary = BrixScriptCreateContext();
        if (!m_pLibrary)
            return QS_FAIL;
        // The budget is set on the context, which the child scripts share.
        m_pLibrary->instructionBudget = SCRIPT_INSTRUCTION_BUDGET;
    } else if (!m_pLibrary) {
        return QS_FAIL;
    }
    // The parent's module is handed to the engine with the child's; a root passes null.
    if (!m_pModule)
        m_pModule = BrixScriptCreateModule(m_pLibrary, m_pParent ? m_pParent->GetModule() : nullptr);
    return m_pModule ? QS_OK : QS_FAIL;
}

// The module goes before the context it belongs to. A child only drops its pointer, since the
// context is the root's to destroy. Cleared pointers make a second call, such as the destructor's,
// harmless.
QSTATUS CScriptBaseBrix::Destroy()
{
    if (m_pModule && m_pLibrary)
        BrixScriptDestroyModule(m_pLibrary, m_pModule);
    m_pModule = nullptr;
    if (!m_pParent && m_pLibrary)
        BrixScriptDestroyContext(m_pLibrary);
    m_pLibrary = nullptr;
    m_bLoaded = 0;
    return QS_OK;
}

QSTATUS CScriptBaseBrix::RunBuffer(const void* buffer, size_t size, const char* name)
{
    if (!m_pLibrary || !m_pModule || !buffer)
        return QS_FAIL;
    // A call with a null name runs the top-level code. The flag is set after it, so a script that
    // fails here is not marked loaded by this attempt.
    if (QFailed(BrixScriptLoadNamedFromMemory(m_pLibrary, m_pModule, buffer, size, name)) ||
        QFailed(BrixScriptCall(m_pLibrary, m_pModule, nullptr, false, 0, nullptr, 0, -1)))
        return QS_FAIL;
    m_bLoaded = 1;
    return QS_OK;
}

QSTATUS CScriptBaseBrix::RunFile(const char16_t* name)
{
    WorldContext* ctx = m_pWorld;
    if (!ctx || !name || !ctx->m_pfnFindPackerEntry || QFailed(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker)))
        return QS_FAIL;
    CStreamPacker stream(STREAM_READ, &ctx->m_resPacker);
    if (QFailed(stream.Open()))
        return QS_FAIL;
    uint32_t size = stream.GetEntrySize();
    // An empty entry still gets one byte: RunBuffer refuses a null buffer, and the read is skipped
    // for size 0, so an empty script loads like another.
    uint8_t* buffer = (uint8_t*)QALLOC(size ? size : 1);
    if (!buffer) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_FAIL;
    }
    std::string narrow = QUtf16ToUtf8(name);
    QSTATUS result = (size == 0 || stream.Read(buffer, 1, size)) ? RunBuffer(buffer, size, narrow.c_str()) : QS_FAIL;
    QFREE(buffer);
    stream.Close();
    return result;
}

QSTATUS CScriptBaseBrix::CompileFile(const char16_t* source, const char16_t* output)
{
    WorldContext* ctx = m_pWorld;
    if (!ctx || !source || !output || !m_pModule)
        return QS_FAIL;
    // The name is taken relative to the data folder when it starts with it.
    size_t prefix = StrLengthW(ctx->m_szDataFolder);
    const char16_t* relative = source;
    // The comparison is exact, unit by unit, and the length test keeps it inside the source name.
    // With the folder "data/", "data/a.txt" becomes "a.txt", while "other/a.txt" is passed whole.
    if (prefix && StrLengthW(source) >= prefix) {
        size_t i = 0;
        while (i < prefix && source[i] == ctx->m_szDataFolder[i])
            i++;
        if (i == prefix)
            relative = source + prefix;
    }
    // The steps stop at the first failure. The module is saved before its links are checked and
    // its code runs, so a failure in those two comes after the output step.
    if (QFailed(BrixScriptLoadFromFile(m_pLibrary, m_pModule, ctx->m_szDataFolder, relative)) ||
        QFailed(BrixScriptSaveCompiled(m_pLibrary, m_pModule, output)) ||
        QFailed(BrixScriptCheckLinks(m_pLibrary, m_pModule)) ||
        QFailed(BrixScriptCall(m_pLibrary, m_pModule, nullptr, false, 0, nullptr, 0, -1)))
        return QS_FAIL;
    m_bLoaded = 1;
    return QS_OK;
}

QSTATUS CScriptBaseBrix::StopFunction(const char* name)
{
    return Forward(BrixScriptStop(m_pLibrary, m_pModule, name));
}

// The flag drops first, so the script counts as not loaded even when the engine's reset fails.
// Context and module stay, ready for another RunFile.
QSTATUS CScriptBaseBrix::Reset()
{
    m_bLoaded = 0;
    return Forward(BrixScriptResetModule(m_pLibrary, m_pModule, false));
}

QSTATUS CScriptBaseBrix::LoadGlobals(CChunk* chunk)
{
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, false, BLOB_GLOBALS);
}

QSTATUS CScriptBaseBrix::SaveGlobals(CChunk* chunk)
{
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, true, BLOB_GLOBALS);
}

QSTATUS CScriptBaseBrix::LoadFrames(CChunk* chunk)
{
    if (QFailed(CScriptBase::LoadFrames(chunk)))
        return QS_FAIL;
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, false, BLOB_FRAMES);
}

// The tag is written before the blob, and LoadFrames reads in the same order; changing one side
// alone would make saved chunks unreadable.
QSTATUS CScriptBaseBrix::SaveFrames(CChunk* chunk)
{
    if (QFailed(CScriptBase::SaveFrames(chunk)))
        return QS_FAIL;
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, true, BLOB_FRAMES);
}

QSTATUS CScriptBaseBrix::LoadSynchronized(CChunk* chunk)
{
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, false, BLOB_SYNCHRONIZED);
}

QSTATUS CScriptBaseBrix::SaveSynchronized(CChunk* chunk)
{
    return SyncStateBlob(m_pWorld, m_pLibrary, m_pModule, chunk, true, BLOB_SYNCHRONIZED);
}

// The declaration text is ignored here: the type word alone describes the arguments to the engine,
// which also takes the three words after it.
QSTATUS CScriptBaseBrix::RegisterHostFunction(const char* name, const char*, uintptr_t word1, uintptr_t word2,
                                              uintptr_t word3, BrixScriptHostCallback callback, uint32_t typeWord)
{
    return Forward(BrixScriptRegisterHostFunction(m_pLibrary, m_pModule, name, callback, typeWord, word1, word2, word3));
}

bool CScriptBaseBrix::FunctionExists(const char* name)
{
    return m_pModule && QSucceeded(BrixScriptFunctionExists(m_pLibrary, m_pModule, name));
}

QSTATUS CScriptBaseBrix::CallFunction(const char* name, bool resume, uint32_t user, const uintptr_t* values,
                                      uint32_t typeWord, int64_t pending)
{
    // The script engine writes a returned value into value 0: it gets a copy.
    uintptr_t copy[16] = {};
    uint32_t count = BrixScriptTypeCount(typeWord);
    for (uint32_t i = 0; values && i < count; i++)
        copy[i] = values[i];
    // GetLastError then tells this call's failure, not an earlier one's.
    if (m_pLibrary && m_pLibrary->lastError) {
        BrixScriptFree(m_pLibrary->lastError);
        m_pLibrary->lastError = nullptr;
    }
    const QSTATUS status =
        BrixScriptCall(m_pLibrary, m_pModule, name, resume, user, values ? copy : nullptr, typeWord, pending);
    // Only a finished call updates the result; one that waits or fails leaves the earlier value,
    // so check the status before reading it.
    if (status == QS_OK)
        m_nLastResult = values ? copy[0] : 0;
    return status;
}

// The six typed accessors return the engine's status as it is, without Forward.
QSTATUS CScriptBaseBrix::SetLong(const char* name, uint32_t value, bool global)
{
    return BrixScriptSetLong(m_pLibrary, m_pModule, name, value, global);
}

QSTATUS CScriptBaseBrix::SetFloat(const char* name, float value, bool global)
{
    return BrixScriptSetFloat(m_pLibrary, m_pModule, name, value, global);
}

QSTATUS CScriptBaseBrix::SetString(const char* name, const char* value, bool global)
{
    return BrixScriptSetString(m_pLibrary, m_pModule, name, value, global);
}

QSTATUS CScriptBaseBrix::GetLong(const char* name, uint32_t* value, bool global)
{
    return BrixScriptGetLong(m_pLibrary, m_pModule, name, value, global);
}

QSTATUS CScriptBaseBrix::GetFloat(const char* name, float* value, bool global)
{
    return BrixScriptGetFloat(m_pLibrary, m_pModule, name, value, global);
}

QSTATUS CScriptBaseBrix::GetString(const char* name, const char** value, bool global)
{
    return BrixScriptGetString(m_pLibrary, m_pModule, name, value, global);
}

// The id is a position in the module's frame table: with 3 frames, 0 to 2 are accepted and 3
// fails.
QSTATUS CScriptBaseBrix::SetPendingResult(uint32_t frameId, uint32_t value)
{
    if (!m_pModule || frameId >= m_pModule->frameCount)
        return QS_FAIL;
    return Forward(BrixScriptSetPendingResult(m_pLibrary, m_pModule, m_pModule->frames[frameId], value));
}

const char* CScriptBaseBrix::GetFileName(uint32_t index)
{
    return BrixScriptGetFileName(m_pLibrary, m_pModule, index);
}

uint32_t CScriptBaseBrix::GetFileCount()
{
    return BrixScriptGetFileCount(m_pLibrary, m_pModule);
}

// The buffer must hold 260 units. It is emptied first, so a script without a context leaves an
// empty text, and the answer comes from the engine's last code, not from the text.
bool CScriptBaseBrix::GetLastError(char16_t* buffer)
{
    if (!buffer)
        return false;
    buffer[0] = 0;
    if (!m_pLibrary)
        return false;
    BrixScriptGetLastError(m_pLibrary, buffer, 260);
    return QFailed(m_pLibrary->lastCode);
}
