#include "Qualtro3D/3DObjectIndex.h"

#include "QualtroUtils/UtilsString.h"

C3DObjectIndex::C3DObjectIndex(WorldContext* context)
    : m_pContext(context), m_nType(0), m_pRanges(nullptr), m_nRanges(0), m_nIndices(0)
{
}

C3DObjectIndex::~C3DObjectIndex()
{
    if (m_pRanges)
        QFREE(m_pRanges);
    m_pRanges = nullptr;
}

QSTATUS C3DObjectIndex::Create()
{
    return QS_OK;
}

QSTATUS C3DObjectIndex::Release()
{
    if (m_pRanges)
        QFREE(m_pRanges);
    m_pRanges = nullptr;
    m_nRanges = 0;
    return QS_OK;
}

void* C3DObjectIndex::GetIndexData(uint8_t* outElementWidth)
{
    if (outElementWidth)
        *outElementWidth = 0;
    return nullptr;
}

void C3DObjectIndex::Apply(const C3DMaterialRange* range) {}

QSTATUS C3DObjectIndex::Init(uint32_t rangeCount, uint32_t indexCount)
{
    // A second Init replaces the ranges instead of leaking them.
    if (m_pRanges)
        QFREE(m_pRanges);
    m_pRanges = nullptr;
    m_nRanges = 0;
    m_nIndices = indexCount;
    if (rangeCount) {
        m_pRanges = (C3DMaterialRange*)QCALLOC(rangeCount, sizeof(C3DMaterialRange));
        if (!m_pRanges)
            return QS_FAIL;
        for (uint32_t i = 0; i < rangeCount; ++i)
            m_pRanges[i].nLinkedMaterial = -1;
    }
    m_nRanges = rangeCount;
    return QS_OK;
}

void C3DObjectIndex::Lock() {}

void C3DObjectIndex::SetIndex(uint32_t position, uint32_t value) {}

uint32_t C3DObjectIndex::GetIndex(uint32_t position)
{
    return (uint32_t)-1;
}

void C3DObjectIndex::Unlock(int upload) {}

C3DMaterialRange* C3DObjectIndex::GetRange(uint32_t range)
{
    if (!m_pRanges || range >= m_nRanges)
        return nullptr;
    return &m_pRanges[range];
}

void C3DObjectIndex::GetRangeFields(uint32_t range, int32_t* baseVertex, int32_t* vertexCount, int32_t* startIndex,
                                    int32_t* indexCount, int32_t* primitiveCount, int32_t* primitiveType,
                                    int32_t* cullMode, int32_t* material, int32_t* linkedMaterial)
{
    const C3DMaterialRange* r = GetRange(range);
    static const C3DMaterialRange empty = {0, -1, 0, 0, 0, 0, 0, 0, 0};
    if (!r)
        r = &empty;
    if (baseVertex) *baseVertex = r->nBaseVertex;
    if (vertexCount) *vertexCount = r->nVertexCount;
    if (startIndex) *startIndex = r->nStartIndex;
    if (indexCount) *indexCount = r->nIndexCount;
    if (primitiveCount) *primitiveCount = r->nPrimitiveCount;
    if (primitiveType) *primitiveType = r->nPrimitiveType;
    if (cullMode) *cullMode = r->nCullMode;
    if (material) *material = r->nMaterial;
    if (linkedMaterial) *linkedMaterial = r->nLinkedMaterial;
}

void C3DObjectIndex::SetRange(uint32_t range, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                              int32_t indexCount, int32_t primitiveCount, int32_t primitiveType, int32_t cullMode,
                              int32_t material)
{
    C3DMaterialRange* r = GetRange(range);
    if (!r)
        return;
    r->nMaterial = material == -1 ? (int32_t)range : material;
    r->nBaseVertex = baseVertex;
    r->nVertexCount = vertexCount;
    r->nStartIndex = startIndex;
    r->nIndexCount = indexCount;
    r->nPrimitiveCount = primitiveCount;
    r->nPrimitiveType = primitiveType;
    r->nCullMode = cullMode;
}

uint32_t C3DObjectIndex::SetIndicesSequential()
{
    for (uint32_t i = 0; i < m_nIndices; ++i)
        SetIndex(i, i);
    return m_nIndices;
}

uint32_t C3DObjectIndex::SetIndicesFrom(uint32_t start, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        SetIndex(start + i, i);
    return start + count;
}
