// Index buffer of a 3D object with its draw ranges (one per material).
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;

enum {
    INDEX_TYPE_16 = 1,
    INDEX_TYPE_32 = 2,
};

// Index positions a range of that primitive type and count draws (strip and fan p + 2, list 3p,
// lines 2p, line strip p + 1, points p); 0 for an unknown type or a count below 1.
uint32_t PrimitiveIndexCount(int32_t primitiveType, int32_t primitiveCount);

class C3DObjectIndex : public CRoot {
public:
    explicit C3DObjectIndex(WorldContext* context);
    ~C3DObjectIndex() override;

    virtual QSTATUS Create();
    virtual QSTATUS Release();
    // The indices a back-end exposes (m_pIndices) and their width in bytes (2 or 4).
    virtual void* GetIndexData(uint8_t* outElementWidth);
    virtual void Apply(const C3DMaterialRange* range);
    virtual QSTATUS Init(uint32_t rangeCount, uint32_t indexCount);
    virtual void Lock();
    // One index of m_pIndices: stored cut to the width, read zero-extended; -1 when the indices
    // are not accessible or the position is past the count.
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
    // Whether every index position a range draws lies in the buffer and names, with the range's
    // base vertex, one of vertexCount vertices; indices is an array of this buffer's width.
    bool RangeInBounds(const C3DMaterialRange& range, const void* indices, uint32_t vertexCount) const;
    uint8_t GetIndexWidth() const { return m_nType == INDEX_TYPE_32 ? 4 : 2; }

    uint32_t GetType() const { return m_nType; }
    uint32_t GetRangeCount() const { return m_nRanges; }
    uint32_t GetIndexCount() const { return m_nIndices; }

    WorldContext* m_pContext;
    uint32_t m_nType;               // INDEX_TYPE_16 or INDEX_TYPE_32, set by the engine
    C3DMaterialRange* m_pRanges;
    uint32_t m_nRanges;
    uint32_t m_nIndices;
    uint8_t* m_pIndices;            // index elements while the back-end lets them be written, else NULL
    uint32_t m_nEdits;              // counts SetIndex writes (what a renderer built from them may be stale)
};
