// A script as the game holds it: one virtual interface for any script engine (CScriptBase) and
// its one implementation over a BrixScript module (CScriptBaseBrix).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunk;

// Most instructions one call of a script may run: far more than any script of the game needs, so
// that only a script that never ends meets it.
constexpr uint64_t SCRIPT_INSTRUCTION_BUDGET = 50000000;

class CScriptBase : public CRoot {
public:
    CScriptBase(WorldContext* world, int32_t ownerId, uint32_t recordIndex, CScriptBase* parent);
    ~CScriptBase() override {}

    virtual bool IsLoaded() { return m_bLoaded != 0; }
    virtual QSTATUS Create() = 0;
    virtual QSTATUS Destroy() = 0;
    virtual BrixScriptModule* GetModule() = 0;
    virtual QSTATUS ReservedA() { return QS_FAIL; }
    virtual QSTATUS ReservedB() { return QS_FAIL; }
    // Runs the script file of that name from the resource pack.
    virtual QSTATUS RunFile(const char16_t* name) = 0;
    // Compiles a source file of the data folder into a module file and runs it.
    virtual QSTATUS CompileFile(const char16_t* source, const char16_t* output) = 0;
    // Stops the running frames of a function (empty name: of every function).
    virtual QSTATUS StopFunction(const char* name) = 0;
    // Forgets the loaded script; the host functions stay registered.
    virtual QSTATUS Reset() = 0;
    // Run-time state: the frames also carry the call tag. Each layout is a u32 size and a blob.
    virtual QSTATUS LoadGlobals(CChunk* chunk) { return QS_OK; }
    virtual QSTATUS SaveGlobals(CChunk* chunk) { return QS_OK; }
    virtual QSTATUS LoadFrames(CChunk* chunk);
    virtual QSTATUS SaveFrames(CChunk* chunk);
    virtual QSTATUS LoadSynchronized(CChunk* chunk) { return QS_OK; }
    virtual QSTATUS SaveSynchronized(CChunk* chunk) { return QS_OK; }
    virtual QSTATUS RegisterHostFunction(const char* name, const char* declaration, uintptr_t word1, uintptr_t word2,
                                         uintptr_t word3, BrixScriptHostCallback callback, uint32_t typeWord) = 0;
    virtual bool FunctionExists(const char* name) = 0;
    // Returns the script engine's status unchanged (0, BRIXSCRIPT_WAIT or a failure).
    virtual QSTATUS CallFunction(const char* name, bool resume, uint32_t user, const uintptr_t* values, uint32_t typeWord,
                                 int64_t pending) = 0;
    virtual QSTATUS SetLong(const char* name, uint32_t value, bool global) = 0;
    virtual QSTATUS SetFloat(const char* name, float value, bool global) = 0;
    virtual QSTATUS SetString(const char* name, const char* value, bool global) = 0;
    virtual QSTATUS GetLong(const char* name, uint32_t* value, bool global) = 0;
    virtual QSTATUS GetFloat(const char* name, float* value, bool global) = 0;
    // The text stays the script's: the caller copies it.
    virtual QSTATUS GetString(const char* name, const char** value, bool global) = 0;
    // Value of a suspended host call (the frame by its id).
    virtual QSTATUS SetPendingResult(uint32_t frameId, uint32_t value) = 0;
    virtual const char* GetFileName(uint32_t index) = 0;
    virtual uint32_t GetFileCount() = 0;
    // Fills 260 units with the last error; true when the last code is a failure.
    virtual bool GetLastError(char16_t* buffer) = 0;
    virtual QSTATUS ReservedZero() { return QS_OK; }
    virtual BrixScriptContext* GetContext() = 0;
    virtual BrixScriptModule* GetModuleAgain() { return GetModule(); }
    virtual QSTATUS ReservedC() { return QS_FAIL; }

    // False when the same error report of this script was logged before: each site is logged once.
    bool FirstReport(const char16_t* text);

    WorldContext* m_pWorld;
    uint8_t m_bLoaded;
    int32_t m_nOwnerId;          // object index, -1 for the main script
    uint32_t m_nRecordIndex;     // record in the script manager
    CScriptBase* m_pParent;
    uint32_t m_nCallTag;
    // Value 0 of the last call that ended (what the function returned; 0 without values).
    uintptr_t m_nLastResult = 0;
    std::unordered_set<uint64_t> m_reportedSites;  // hashes of the reports logged
};

class CScriptBaseBrix : public CScriptBase {
public:
    CScriptBaseBrix(WorldContext* world, int32_t ownerId, uint32_t recordIndex, CScriptBase* parent);
    ~CScriptBaseBrix() override;

    QSTATUS Create() override;
    QSTATUS Destroy() override;
    BrixScriptModule* GetModule() override { return m_pModule; }
    QSTATUS RunFile(const char16_t* name) override;
    QSTATUS CompileFile(const char16_t* source, const char16_t* output) override;
    QSTATUS StopFunction(const char* name) override;
    QSTATUS Reset() override;
    QSTATUS LoadGlobals(CChunk* chunk) override;
    QSTATUS SaveGlobals(CChunk* chunk) override;
    QSTATUS LoadFrames(CChunk* chunk) override;
    QSTATUS SaveFrames(CChunk* chunk) override;
    QSTATUS LoadSynchronized(CChunk* chunk) override;
    QSTATUS SaveSynchronized(CChunk* chunk) override;
    QSTATUS RegisterHostFunction(const char* name, const char* declaration, uintptr_t word1, uintptr_t word2,
                                 uintptr_t word3, BrixScriptHostCallback callback, uint32_t typeWord) override;
    bool FunctionExists(const char* name) override;
    QSTATUS CallFunction(const char* name, bool resume, uint32_t user, const uintptr_t* values, uint32_t typeWord,
                         int64_t pending) override;
    QSTATUS SetLong(const char* name, uint32_t value, bool global) override;
    QSTATUS SetFloat(const char* name, float value, bool global) override;
    QSTATUS SetString(const char* name, const char* value, bool global) override;
    QSTATUS GetLong(const char* name, uint32_t* value, bool global) override;
    QSTATUS GetFloat(const char* name, float* value, bool global) override;
    QSTATUS GetString(const char* name, const char** value, bool global) override;
    QSTATUS SetPendingResult(uint32_t frameId, uint32_t value) override;
    const char* GetFileName(uint32_t index) override;
    uint32_t GetFileCount() override;
    bool GetLastError(char16_t* buffer) override;
    BrixScriptContext* GetContext() override { return m_pLibrary; }

    // Loads a source text (named as its messages give it) or a compiled image from memory and runs
    // its top-level code.
    QSTATUS RunBuffer(const void* buffer, size_t size, const char* name = nullptr);

    BrixScriptContext* m_pLibrary;   // the parent's for a child script
    BrixScriptModule* m_pModule;
};
