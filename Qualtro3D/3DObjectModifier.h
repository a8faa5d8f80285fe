// Keyframe modifiers: a list of records (each with its own duration) and keys, walked by a play
// state with the frame time. Seven kinds animate a scale, a position, a rotation, an alpha, a
// colour, the vertex positions or the texture coordinates of a draw range.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
class C3DObject;
class CStream;

enum : uint32_t {
    MODIFIER_SCALE = 0,
    MODIFIER_POSITION = 1,
    MODIFIER_ROTATION = 2,
    MODIFIER_ALPHA = 3,
    MODIFIER_COLOR = 4,
    MODIFIER_VERTEX_POSITION = 5,
    MODIFIER_VERTEX_TEXTURE = 6,
    MODIFIER_KIND_COUNT = 7,
};

enum : int32_t { MODIFIER_MODE_ONCE = 0, MODIFIER_MODE_LOOP = 1, MODIFIER_MODE_LOOP_BLEND = 2, MODIFIER_MODE_STOP = 3 };

enum : uint32_t {
    MODIFIER_FLAG_APPLIED = 0x1,
    MODIFIER_FLAG_REVERSE = 0x2,
    MODIFIER_FLAG_PAUSED = 0x4,
    MODIFIER_FLAG_FINISHED = 0x10000000,
};

constexpr uint32_t MODIFIER_VERSION = 3;

struct C3DModifierKey {
    uint32_t nRecord;
    float fTime;
};

struct C3DModifierState {
    int32_t nMode;
    float fSpeed;       // time units per game tick
    uint32_t nStartKey;
    uint32_t nEndKey;   // key count: the end of the last record
    uint32_t nRecord;   // current record
    float fTime;        // time within the current record
    uint32_t nFlags;
};

// Record of the vertex kinds: its duration and T triangles (9 floats each for positions, 6 for
// texture coordinates), owned.
struct C3DModifierVertexRecord {
    float fDuration;
    float* pTriangles;
};

class C3DObjectModifier : public CRoot {
public:
    C3DObjectModifier(WorldContext* context, uint32_t type);
    ~C3DObjectModifier() override;

    virtual QSTATUS Build(C3DObject* object, uint32_t target, uint32_t recordCount, uint32_t keyCapacity,
                          float keyDuration);
    virtual QSTATUS Release();
    virtual float Advance();
    virtual QSTATUS Load(CStream* stream, uint32_t recordCount);
    virtual QSTATUS Save(CStream* stream);
    virtual QSTATUS LoadState(CStream* stream);
    virtual QSTATUS SaveState(CStream* stream);
    virtual uint32_t SetRange(uint32_t startKey, uint32_t endKey, float seconds, bool reset);
    virtual void SetMode(int32_t mode, bool rewind);
    virtual void SetReverse(bool flag);
    virtual void SetPaused(bool flag);
    virtual void SetPosition(float fraction);
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved() {}
    // Time units per game tick of the play state in use.
    void SetSpeed(float speed) { m_pState->fSpeed = speed; }
    // The element (and draw range) the modifier animates.
    void SetTarget(uint32_t target) { m_nTarget = target; }
    // Play position (current record, time in it) that an owner keeps while its model is unloaded.
    void GetPlayPosition(uint32_t* record, float* time) const;
    // A record past the last one, or a time that is not a number, restarts at the first record.
    void SetPlayPosition(uint32_t record, float time);
    virtual bool IsFinished();
    virtual float GetRecordDuration(uint32_t record);
    // records: for the vertex kinds an array of C3DModifierVertexRecord taken as it is (with
    // triangleCount set through SetTriangleCount first); for the others recordCount records of
    // (duration, values...) floats (the colour kind: duration, then a 32-bit ARGB), copied.
    virtual QSTATUS Create(C3DObject* object, uint32_t target, void* records, uint32_t recordCount,
                           uint32_t keyCapacity, float keyDuration);
    // Advances and writes the kind's value: float (scale), C3DVector (position, rotation),
    // int32_t (alpha), C3DColor (colour); the vertex kinds write into the object.
    virtual QSTATUS Evaluate(void* outValue);

    uint32_t GetType() const { return m_nType; }
    uint32_t GetRecordCount() const { return m_nRecords; }
    uint32_t GetKeyCount() const { return m_nKeys; }
    const C3DModifierKey* GetKeys() const { return m_pKeys; }
    uint32_t GetTarget() const { return m_nTarget; }
    float GetKeyDuration() const { return m_fKeyDuration; }
    C3DModifierState* GetState() const { return m_pState; }
    void SetStatePtr(C3DModifierState* state) { m_pState = state ? state : &m_state; }
    void SetObject(C3DObject* object) { m_pObject = object; }
    C3DObject* GetObject() const { return m_pObject; }
    // Values per record after the duration (kinds 0 to 4), 0 for the vertex kinds.
    uint32_t GetRecordWords() const { return m_nRecordWords; }
    // Record words (duration first) of kinds 0 to 4.
    const uint32_t* GetRecordData(uint32_t record) const;
    uint32_t GetTriangleCount() const { return m_nTriangles; }
    void SetTriangleCount(uint32_t count) { m_nTriangles = count; }
    const C3DModifierVertexRecord* GetVertexRecord(uint32_t record) const;

protected:
    bool IsVertexKind() const { return m_nType >= MODIFIER_VERTEX_POSITION; }
    uint32_t TriangleFloats() const { return m_nType == MODIFIER_VERTEX_POSITION ? 9 : 6; }
    void ReleaseRecords();
    // Current and next record for blending, and whether to blend at all.
    bool BlendPair(uint32_t* a, uint32_t* b);
    void JumpToKey(uint32_t key);
    float RecordFloat(uint32_t record, uint32_t word) const;
    QSTATUS EvaluateVertices();
    void StoreOutOfMemory();

    WorldContext* m_pContext;
    uint32_t m_nType;
    C3DModifierState m_state;
    C3DModifierState* m_pState;
    float m_fKeyDuration;
    uint32_t m_nKeys;
    C3DModifierKey* m_pKeys;
    uint32_t m_nRecords;
    C3DObject* m_pObject;
    uint32_t m_nTarget;
    uint32_t m_nRecordWords;
    uint32_t* m_pRecords;                       // kinds 0 to 4: records of 1 + m_nRecordWords words
    uint32_t m_nTriangles;
    C3DModifierVertexRecord* m_pVertexRecords;  // kinds 5 and 6
};

class C3DObjectModifierScale : public C3DObjectModifier {
public:
    explicit C3DObjectModifierScale(WorldContext* c) : C3DObjectModifier(c, MODIFIER_SCALE) {}
};
class C3DObjectModifierPosition : public C3DObjectModifier {
public:
    explicit C3DObjectModifierPosition(WorldContext* c) : C3DObjectModifier(c, MODIFIER_POSITION) {}
};
class C3DObjectModifierRotation : public C3DObjectModifier {
public:
    explicit C3DObjectModifierRotation(WorldContext* c) : C3DObjectModifier(c, MODIFIER_ROTATION) {}
};
class C3DObjectModifierDirectAlpha : public C3DObjectModifier {
public:
    explicit C3DObjectModifierDirectAlpha(WorldContext* c) : C3DObjectModifier(c, MODIFIER_ALPHA) {}
};
class C3DObjectModifierDirectColor : public C3DObjectModifier {
public:
    explicit C3DObjectModifierDirectColor(WorldContext* c) : C3DObjectModifier(c, MODIFIER_COLOR) {}
};
class C3DObjectModifierVertexPosition : public C3DObjectModifier {
public:
    explicit C3DObjectModifierVertexPosition(WorldContext* c) : C3DObjectModifier(c, MODIFIER_VERTEX_POSITION) {}
};
class C3DObjectModifierVertexTexture : public C3DObjectModifier {
public:
    explicit C3DObjectModifierVertexTexture(WorldContext* c) : C3DObjectModifier(c, MODIFIER_VERTEX_TEXTURE) {}
    // Smallest and largest u, v over all records, or over one record.
    virtual void GetTextureBounds(C3DVector2* outMin, C3DVector2* outMax);
    virtual void GetRecordTextureBounds(uint32_t record, C3DVector2* outMin, C3DVector2* outMax);
};

// A new modifier of the given type (0 to 6); NULL for another type or when memory is short.
C3DObjectModifier* CreateObjectModifier(uint32_t type, WorldContext* context);
