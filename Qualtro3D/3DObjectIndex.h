// Index buffer of a 3D object with its draw ranges (one per material).
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;

enum {
    INDEX_TYPE_16 = 1,
    INDEX_TYPE_32 = 2,
};

class C3DObjectIndex : public CRoot {
public:
    explicit C3DObjectIndex(WorldContext* context);
    ~C3DObjectIndex() override;

    virtual QSTATUS Create();
    virtual QSTATUS Release();
    // Index array and its element width in bytes (0 and NULL in the base).
    virtual void* GetIndexData(uint8_t* outElementWidth);
    virtual void Apply(const C3DMaterialRange* range);
    virtual QSTATUS Init(uint32_t rangeCount, uint32_t indexCount);
    virtual void Lock();
    virtual void SetIndex(uint32_t position, uint32_t value);
    virtual uint32_t GetIndex(uint32_t position);
    virtual void Unlock(int upload);
    // Pointer to a range record, NULL when the range does not exist.
    virtual C3DMaterialRange* GetRange(uint32_t range);
    virtual void GetRangeFields(uint32_t range, int32_t* baseVertex, int32_t* vertexCount, int32_t* startIndex,
                                int32_t* indexCount, int32_t* primitiveCount, int32_t* primitiveType,
                                int32_t* cullMode, int32_t* material, int32_t* linkedMaterial);
    // Around a display change; 0 in every class (the buffers keep their data in system memory).
    virtual QSTATUS OnDisplayRestored(int flag) { return QS_OK; }
    virtual QSTATUS OnDisplayReleased(int flag) { return QS_OK; }

    // Writes a range record but its linked material; material -1 stores the range number.
    // Does nothing for a range that does not exist.
    void SetRange(uint32_t range, int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t indexCount,
                  int32_t primitiveCount, int32_t primitiveType, int32_t cullMode, int32_t material);
    uint32_t SetIndicesSequential();
    uint32_t SetIndicesFrom(uint32_t start, uint32_t count);

    uint32_t GetType() const { return m_nType; }
    uint32_t GetRangeCount() const { return m_nRanges; }
    uint32_t GetIndexCount() const { return m_nIndices; }

    WorldContext* m_pContext;
    uint32_t m_nType;               // INDEX_TYPE_16 or INDEX_TYPE_32, set by the engine
    C3DMaterialRange* m_pRanges;
    uint32_t m_nRanges;
    uint32_t m_nIndices;
};
