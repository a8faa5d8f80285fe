// What a profile saves and restores of the game objects: the objects by index with their kinds,
// names and elements, their own state operations and their scripts. The world's objects answer
// through CWorldProfileObjects; tests put their own objects behind the same interface.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CObjectsBase;
class CObjectsManager;
class CScriptBase;

// One of the world's objects by index; NULL when there is none.
CObjectsBase* WorldObject(WorldContext* context, int32_t index);

class CProfileObjects {
public:
    virtual ~CProfileObjects() {}

    virtual int32_t GetCount() = 0;
    virtual int32_t GetKind(int32_t object) = 0;
    // The version of a kind's saved state (0 for a kind without a row).
    virtual uint32_t GetStateVersion(int32_t kind) = 0;
    virtual const char* GetName(int32_t object) = 0;
    // -1 when no object has that name.
    virtual int32_t FindObject(const char* name) = 0;
    virtual uint32_t GetElementCount(int32_t object) = 0;
    virtual const char* GetElementName(int32_t object, uint32_t element) = 0;
    // -1 when the object has no element of that name.
    virtual int32_t FindElement(int32_t object, const char* name) = 0;

    // The object's own state after its name in its chunk, and one element's after the element's
    // name in the element's chunk.
    virtual QSTATUS SaveObject(int32_t object, CChunkDocument* document, CChunk* chunk) = 0;
    virtual QSTATUS LoadObject(int32_t object, CChunk* chunk) = 0;
    virtual QSTATUS SaveElement(int32_t object, CChunkDocument* document, CChunk* chunk, uint32_t element) = 0;
    virtual QSTATUS LoadElement(int32_t object, CChunk* chunk, uint32_t element) = 0;

    // The object's script when one is loaded, else NULL.
    virtual CScriptBase* GetLoadedScript(int32_t object) = 0;
    // Loads the object's script for that chapter unless it is loaded already.
    virtual QSTATUS LoadScript(int32_t object, int32_t chapter) = 0;
};

// The game objects of the world's objects manager.
class CWorldProfileObjects : public CProfileObjects {
public:
    explicit CWorldProfileObjects(WorldContext* context) : m_pContext(context) {}

    int32_t GetCount() override;
    int32_t GetKind(int32_t object) override;
    uint32_t GetStateVersion(int32_t kind) override;
    const char* GetName(int32_t object) override;
    int32_t FindObject(const char* name) override;
    uint32_t GetElementCount(int32_t object) override;
    const char* GetElementName(int32_t object, uint32_t element) override;
    int32_t FindElement(int32_t object, const char* name) override;
    QSTATUS SaveObject(int32_t object, CChunkDocument* document, CChunk* chunk) override;
    QSTATUS LoadObject(int32_t object, CChunk* chunk) override;
    QSTATUS SaveElement(int32_t object, CChunkDocument* document, CChunk* chunk, uint32_t element) override;
    QSTATUS LoadElement(int32_t object, CChunk* chunk, uint32_t element) override;
    CScriptBase* GetLoadedScript(int32_t object) override;
    QSTATUS LoadScript(int32_t object, int32_t chapter) override;

protected:
    WorldContext* m_pContext;
};
