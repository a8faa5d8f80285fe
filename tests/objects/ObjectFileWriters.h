// Byte writers of the object files the tests feed to the readers: the element-info file and the
// modifier file. Written here, byte by byte, not through the project's own writers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Byte writer

struct ByteWriter {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back((uint8_t)v); }
    // Writes the lowest byte first whatever the byte order of the machine: 0x01020304 becomes 04
    // 03 02 01.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    void I32(int32_t v) { U32((uint32_t)v); }
    void F32(float f)
    {
        // memcpy takes the float's bits without breaking the aliasing rules; U32 then orders them,
        // so 1.0f (0x3F800000) becomes 00 00 80 3F.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The length comes first and no terminator follows: "e0" takes six bytes, an empty text four
    // zero bytes.
    void Text(const std::string& s)
    {
        U32((uint32_t)s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// ---------------------------------------------------------------------------------------------
// Element-info file "%s_object_%d.raw"

struct EIPosition {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::string name;
};
struct EIValue {
    float value = 0.0f;
    std::string name;
};
struct EIAnimation {
    int32_t mode = 1;
    uint8_t byte = 0;
    float seconds = 0.0f;
    uint32_t first = 0, last = 0;
    std::string name;
};
// The defaults describe an element with one unnamed position, rotation and scale. Clear a list to
// have its count written as zero.
struct EIElement {
    uint8_t kindByte = 0;
    // The marker is -2 so that -1 can still be written as a value of its own.
    int32_t drawOrder = -2;       // -2: the element's own index
    uint8_t auxiliary = 0, textureFlag = 0, pickable = 1, infoByte = 0;
    int32_t type = 0;
    int32_t lockRef = -1;
    uint32_t color = 0xFFFFFFFFu;
    int32_t effect = 0;
    // This and the next three fields reach the file only when effect is not 0.
    uint32_t effectValue = 0;
    uint8_t effectLow = 0, effectHigh = 0;
    uint32_t effectValue2 = 0;
    int32_t layer = -1, textFormat = 0, textZone = -1, hitElement = -1, hitZone = -1;
    int32_t highlightElement = -1, highlightZone = -1, zone = -1, value = -1;
    std::string name;
    std::vector<EIPosition> positions{EIPosition{}};
    std::vector<EIValue> rotations{EIValue{}};
    std::vector<EIValue> scales{EIValue{1.0f, ""}};
    std::vector<EIAnimation> animations;
    uint8_t textureAnim = 0;
    std::vector<std::array<uint32_t, 4>> extra;
    // Bounds and size agree by default (10 - -10 = 20), but the writer derives neither from the
    // other: a test that changes one must change the other itself.
    std::array<float, 4> bounds{{-10.0f, -10.0f, 10.0f, 10.0f}};
    std::array<float, 3> size{{20.0f, 20.0f, 0.0f}};
    std::array<float, 3> pivot{{0.0f, 0.0f, 0.0f}};
    std::array<float, 3> anchor{{0.0f, 0.0f, 0.0f}};
    std::array<float, 3> centre{{0.0f, 0.0f, 0.0f}};
    uint8_t textureLoop = 0;
};
struct EIZone {
    std::string name;
    int32_t value = 0;
    uint8_t byte = 0;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};
struct EIFile {
    uint32_t version = 495;
    uint8_t scrollCamera = 0;
    int8_t textureLevel = 0;
    uint32_t textureCost = 0;
    std::string name = "object";
    int32_t layerMin = -1, layerMax = -1;
    std::vector<EIElement> elements;
    // Replaces only the count field; the elements written stay those of the list, so a file can
    // announce more or fewer than it holds. 64 bits leave the whole uint32_t range free beside the
    // -1.
    int64_t elementCount = -1;           // -1: the number of elements
    // The count used for -1 is that of the index entries written, so it follows nameIndex when
    // that is filled.
    int64_t indexCount = -1;             // -1: the number of elements
    std::vector<int32_t> nameIndex;      // empty: the elements sorted by name
    std::vector<EIZone> zones;
    std::vector<EIPosition> positions;
    std::vector<uint8_t> steps;
    std::vector<std::string> sounds;
};

// ---------------------------------------------------------------------------------------------
// Modifier file "%s_object_%d.ani.raw": per element seven slots of (record count, modifier).

// The modifier of one slot (no bytes: none) and its record count.
struct AniSlot {
    // Written even when bytes is empty, so a slot can announce records without a modifier after
    // it.
    uint32_t records = 0;
    std::vector<uint8_t> bytes;
};

// ---------------------------------------------------------------------------------------------
// Writers

inline void WritePosition(ByteWriter& w, const EIPosition& p, bool nameFirst)
{
    // The name goes before the coordinates in the file's own positions and after them in an
    // element's. The bytes differ, so the flag must match the table being written.
    if (nameFirst)
        w.Text(p.name);
    w.F32(p.x);
    w.F32(p.y);
    w.F32(p.z);
    if (!nameFirst)
        w.Text(p.name);
}

// Appends one element. The order of the calls is the file layout, so a moved line shifts all the
// fields after it. index is the element's place in the file and serves only the default draw
// order.
inline void WriteElement(ByteWriter& w, const EIElement& e, int32_t index)
{
    w.U8(e.kindByte);
    // The fourth element (index 3) writes 3 for -2, but keeps -1 or any other value as given.
    w.I32(e.drawOrder == -2 ? index : e.drawOrder);
    w.U8(e.auxiliary);
    w.U8(e.textureFlag);
    w.U8(e.pickable);
    w.U8(e.infoByte);
    w.I32(e.type);
    w.I32(e.lockRef);
    w.U32(e.color);
    w.I32(e.effect);
    // An element without an effect is 10 bytes shorter (4 + 1 + 1 + 4): the fields are left out,
    // not written as zeros.
    if (e.effect != 0) {
        w.U32(e.effectValue);
        w.U8(e.effectLow);
        w.U8(e.effectHigh);
        w.U32(e.effectValue2);
    }
    // The order within the braces is the order in the file.
    for (int32_t v : {e.layer, e.textFormat, e.textZone, e.hitElement, e.hitZone, e.highlightElement,
                      e.highlightZone, e.zone, e.value})
        w.I32(v);
    w.Text(e.name);
    w.U32((uint32_t)e.positions.size());
    for (const EIPosition& p : e.positions)
        WritePosition(w, p, false);
    // Both tables share one layout, a count and then value and name for each entry, with the
    // rotations first.
    for (const std::vector<EIValue>* table : {&e.rotations, &e.scales}) {
        w.U32((uint32_t)table->size());
        for (const EIValue& v : *table) {
            w.F32(v.value);
            w.Text(v.name);
        }
    }
    w.U32((uint32_t)e.animations.size());
    for (const EIAnimation& a : e.animations) {
        w.I32(a.mode);
        w.U8(a.byte);
        w.F32(a.seconds);
        w.U32(a.first);
        w.U32(a.last);
        w.Text(a.name);
    }
    w.U8(e.textureAnim);
    // Counts groups of four, not single values: two groups write 2 and then 32 bytes.
    w.U32((uint32_t)e.extra.size());
    for (const auto& x : e.extra)
        for (uint32_t v : x)
            w.U32(v);
    // The bounds and the four vectors have fixed lengths and so no count: 4 + 4 * 3 floats, 64
    // bytes.
    for (float f : e.bounds)
        w.F32(f);
    for (const std::array<float, 3>* v : {&e.size, &e.pivot, &e.anchor, &e.centre})
        for (float f : *v)
            w.F32(f);
    w.U8(e.textureLoop);
}

// Builds the whole file in memory: header, elements, name index, zones, positions, steps and
// sounds, each table after its count. It checks nothing, so inconsistent values go into the file
// as they are.
inline std::vector<uint8_t> WriteElementInfo(const EIFile& f)
{
    ByteWriter w;
    w.U32(f.version);
    w.U8(f.scrollCamera);
    w.U8((uint8_t)f.textureLevel);
    w.U32(f.textureCost);
    w.Text(f.name);
    w.I32(f.layerMin);
    w.I32(f.layerMax);
    const uint32_t count = (uint32_t)f.elements.size();
    // The loop below runs over the real count, even when another one was announced here.
    w.U32(f.elementCount < 0 ? count : (uint32_t)f.elementCount);
    for (uint32_t i = 0; i < count; i++)
        WriteElement(w, f.elements[i], (int32_t)i);
    std::vector<int32_t> index = f.nameIndex;
    if (index.empty()) {
        for (uint32_t i = 0; i < count; i++)
            index.push_back((int32_t)i);
        // Names compare byte by byte, so "e10" comes before "e2". std::sort is not stable:
        // elements with equal names may come in either order, and a test that depends on it should
        // fill nameIndex.
        std::sort(index.begin(), index.end(),
                  [&](int32_t a, int32_t b) { return f.elements[(size_t)a].name < f.elements[(size_t)b].name; });
    }
    w.U32(f.indexCount < 0 ? (uint32_t)index.size() : (uint32_t)f.indexCount);
    for (int32_t v : index)
        w.I32(v);
    w.U32((uint32_t)f.zones.size());
    for (const EIZone& z : f.zones) {
        w.Text(z.name);
        w.I32(z.value);
        w.U8(z.byte);
        for (float v : {z.x0, z.y0, z.x1, z.y1})
            w.F32(v);
    }
    w.U32((uint32_t)f.positions.size());
    for (const EIPosition& p : f.positions)
        WritePosition(w, p, true);
    w.U32((uint32_t)f.steps.size());
    for (uint8_t s : f.steps)
        w.U8(s);
    w.U32((uint32_t)f.sounds.size());
    for (const std::string& s : f.sounds)
        w.Text(s);
    return w.bytes;
}

// n elements named "e0", "e1", ... of 20 x 20 units, with a script for the first step.
inline EIFile MakeElementInfo(uint32_t count)
{
    // A count of 0 gives a file without elements that still has its steps.
    EIFile f;
    for (uint32_t i = 0; i < count; i++) {
        EIElement e;
        e.name = "e" + std::to_string(i);
        f.elements.push_back(e);
    }
    f.steps = {1, 0, 0, 0};
    return f;
}

// A scale modifier: version 3, target 0, key duration 1, one key at the start of each record.
inline std::vector<uint8_t> ScaleModifierBytes(const std::vector<std::pair<float, float>>& durationScale)
{
    ByteWriter w;
    w.U32(3);                                     // version
    w.U32(0);                                     // target (the object binds its own)
    w.F32(1.0f);                                  // key duration
    w.U32((uint32_t)durationScale.size());        // one key at the start of each record
    // Key i names record i at offset 0. The keys all come before the first record, so two records
    // make 16 + 2 * 8 + 2 * 8 = 48 bytes.
    for (uint32_t i = 0; i < durationScale.size(); i++) {
        w.U32(i);
        w.F32(0.0f);
    }
    for (const auto& r : durationScale) {
        w.F32(r.first);
        w.F32(r.second);
    }
    return w.bytes;
}

// Element count, then per element seven slots of (record count, modifier bytes).
inline std::vector<uint8_t> WriteAniRaw(uint32_t elementCount, const std::vector<std::array<AniSlot, 7>>& slots)
{
    // elementCount is written as given and not checked against slots, so the two can be made to
    // disagree.
    ByteWriter w;
    w.U32(elementCount);
    for (const auto& element : slots)
        for (const AniSlot& slot : element) {
            w.U32(slot.records);
            // No length goes before the modifier, so its end has to follow from its own content.
            // Seven empty slots take 28 bytes, their counts alone.
            w.bytes.insert(w.bytes.end(), slot.bytes.begin(), slot.bytes.end());
        }
    return w.bytes;
}

