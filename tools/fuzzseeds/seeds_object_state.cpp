// Object state seeds for fuzz_object_state: an object's chunk with its message, effect and
// tutorial chunks and three element chunks, the elements with and without modifier states.
#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/packtools/PackTools.h"
#include "tools/fixtures/FixturesObjects.h"

namespace fs = std::filesystem;

namespace {

// A narrow string record: unit count with the terminator, unit size 1, the bytes.
void StringRecord(ByteWriter& w, const std::string& text)
{
    w.U32((uint32_t)text.size() + 1);
    w.U8(1);
    for (char c : text)
        w.U8((uint8_t)c);
    w.U8(0);
}

// The object's common state without command lists, for n elements.
std::vector<uint8_t> CommonState(uint32_t elements)
{
    ByteWriter w;
    w.U32(0xFACEFEED);
    w.I32(1);                       // mouse configuration
    w.U8(0);
    w.F32(1.0f);                    // opacity
    w.I32(-1);                      // dragged element
    w.I32(-1);                      // turned element
    w.U8(0);
    w.F32(1.0f);                    // brightness
    for (int i = 0; i < 4; i++)     // position move and its offset
        w.U32(0);
    for (int i = 0; i < 4; i++)     // current position, start state, loaded step, flags
        w.U32(0);
    w.U8(0);                        // finished
    for (int lists = 0; lists < 2; lists++) {
        w.U32(elements);
        for (uint32_t i = 0; i < elements; i++)
            w.U8(0);
    }
    for (int i = 0; i < 4; i++)
        w.U8(0);
    w.U32(0xCAFEBABE);
    return w.bytes;
}

// An element's state: its fields zeroed but for the alpha, scale, partners and layer mask.
std::vector<uint8_t> ElementState(uint32_t group)
{
    ByteWriter w;
    for (int i = 0; i < 11; i++)    // pivot, anchor, drag offset, turn angle, reserved float
        w.U32(0);
    w.U32(0x2);                     // flags
    for (int i = 0; i < 3; i++)
        w.U8(0);
    w.I32(-1);                      // draw order override
    w.U32(0);
    w.U8(0);
    w.U32(0x20);                    // mode: a strip drag
    w.U32(0);
    w.F32(1.0f);                    // alpha
    w.U32(0);
    w.F32(1.0f);                    // opacity factor
    w.I32(-1);                      // drag partner
    w.I32(-1);                      // drawn instead
    for (int i = 0; i < 12; i++)    // drop target to the scale handle
        w.U32(0);
    w.F32(1.0f);                    // scale
    for (int i = 0; i < 3; i++)
        w.I32(0);
    for (int i = 0; i < 8; i++)
        w.U8(0);
    w.I32(0);                       // current animation
    w.U32(0xFFFFFFFF);              // layer mask
    w.F32(1.0f);
    w.I32(-1);                      // text
    w.U32(0xFFFFFFFF);
    w.U8(0);
    w.I32(-1);
    w.I32(-1);
    w.U32(group ? 1 : 0);
    if (group)
        w.U32(group);
    w.U8(0);
    return w.bytes;
}

// Seven modifier slots, the first holding a running state.
std::vector<uint8_t> ModifierStates()
{
    ByteWriter w;
    w.U8(1);
    w.U32(7);
    w.U8(1);
    for (uint32_t v : {1u, 0x3F800000u, 0x3F800000u, 0u, 2u, 1u, 0x40000000u, 0u})
        w.U32(v);
    for (int slot = 1; slot < 7; slot++)
        w.U8(0);
    return w.bytes;
}

std::vector<uint8_t> PlayPositions()
{
    ByteWriter w;
    w.U32(7);
    for (int slot = 0; slot < 7; slot++) {
        w.U32(slot == 0 ? 1 : 0);
        w.F32(0.0f);
    }
    return w.bytes;
}

bool Write(CChunk* chunk, const std::vector<uint8_t>& bytes)
{
    return chunk && (bytes.empty() || chunk->Write(bytes.data(), 1, (uint32_t)bytes.size()));
}

std::vector<uint8_t> Document(bool modifiers)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    if (QFailed(out.Open()))
        return {};
    std::vector<uint8_t> bytes;
    {
        CChunkDocument doc(&out, 0);
        CChunk* object = doc.CreateChunk(20000, nullptr);
        ByteWriter messages, effects, tuto;
        messages.U32(1);
        StringRecord(messages, "hello");
        messages.U32(1);
        messages.U32(2);
        for (uint32_t v : {0u, 0u, 0u})     // no effect slots, no storms, no dims
            effects.U32(v);
        tuto.U32(1);
        for (uint32_t v : {0u, 0u, 1u, 0u, 120u, 2u, 0u, 0x10000004u})
            tuto.U32(v);
        StringRecord(tuto, "step");
        tuto.U32(0);
        bool ok = Write(object, CommonState(3)) && Write(doc.CreateChunk(20004, object), messages.bytes) &&
                  Write(doc.CreateChunk(20005, object), effects.bytes) && Write(doc.CreateChunk(20006, object), tuto.bytes);
        for (uint32_t e = 0; e < 3 && ok; e++) {
            CChunk* element = doc.CreateChunk(20001, object);
            ok = Write(element, ElementState(e == 0 ? 2 : 0)) &&
                 Write(doc.CreateChunk(20002, element), modifiers ? ModifierStates() : std::vector<uint8_t>{0}) &&
                 Write(doc.CreateChunk(20003, element), modifiers ? PlayPositions() : std::vector<uint8_t>{0, 0, 0, 0});
        }
        if (ok && doc.Save())
            bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    out.Close();
    return bytes;
}

}  // namespace

bool ObjectStateSeeds(const std::string& out, int& count)
{
    const fs::path dir = fs::path(out) / "fuzz_object_state";
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (bool modifiers : {false, true}) {
        const std::vector<uint8_t> bytes = Document(modifiers);
        const std::string name = modifiers ? "modifiers.chunk" : "plain.chunk";
        if (bytes.empty() || !WriteWholeFile((dir / name).string(), bytes.data(), bytes.size()))
            return false;
        count++;
    }
    return true;
}
