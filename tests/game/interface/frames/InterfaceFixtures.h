// Interface objects made by the factory over element-info files in memory, the parameter calls
// of their scripts and their profile records.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

// Elements "e0" ... of every test frame.
constexpr uint32_t kFrameElements = 14;

// A loaded object of the kind's own class with kFrameElements elements named "e0" ...
inline std::unique_ptr<CObjectsBase> MakeInterfaceObject(ObjectWorld& w, int32_t kind, int32_t index = 0)
{
    std::unique_ptr<CObjectsBase> o(CreateObjectOfKind(w.ctx.get(), kind, index, 0));
    if (!o || QFailed(o->Load()))
        return nullptr;
    const std::vector<uint8_t> bytes = WriteElementInfo(MakeElementInfo(kFrameElements));
    if (QFailed(o->ReadElementInfosFromMemory(bytes.data(), bytes.size())))
        return nullptr;
    return o;
}

// setObjectParameters (key, value) as the script calls it.
inline QSTATUS SetParameter(CObjectsBase* o, const char* key, const char* value)
{
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)key, (uintptr_t)value};
    ScriptCallRecord record{};
    record.pArgs = args;
    record.nArgCount = 2;
    return o->SetObjectParameters(&record);
}

// The profile chunk of an object as its save writes it.
inline std::vector<uint8_t> SaveObjectChunk(CObjectsBase* o)
{
    return SaveOneChunk(20000,
                        [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(o->SaveToProfile(&doc, chunk)); });
}

// A profile chunk holding the common state of a plain object with the test elements, followed by
// the given bytes as the object's own record.
inline std::vector<uint8_t> ChunkWithRecord(ObjectWorld& w, const std::vector<uint8_t>& record)
{
    std::unique_ptr<CObjectsBase> plain = MakeInterfaceObject(w, OBJECT_KIND_BUTTONS);
    if (!plain)
        return {};
    return SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(plain->SaveToProfile(&doc, chunk)) &&
               (record.empty() || chunk->Write(record.data(), 1, (uint32_t)record.size()));
    });
}

// Little-endian 32-bit words as record bytes.
inline std::vector<uint8_t> Words(const std::vector<int32_t>& words)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : words)
        for (int i = 0; i < 4; i++)
            bytes.push_back((uint8_t)((uint32_t)v >> (8 * i)));
    return bytes;
}

// Reads a saved chunk into the object.
inline QSTATUS LoadObjectChunk(CObjectsBase* o, const std::vector<uint8_t>& bytes)
{
    LoadedChunk loaded(bytes);
    return loaded.chunk ? o->LoadFromProfile(loaded.chunk) : QS_FAIL;
}
