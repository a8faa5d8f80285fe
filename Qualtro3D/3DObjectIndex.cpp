/*
 * Keeps the draw ranges of one index buffer and gives bounds-checked access to its elements. Init
 * allocates the range records and sets the element count, SetRange fills the records through
 * GetRange, and SetIndex and GetIndex work on m_pIndices at the width that m_nType selects. The
 * element memory is neither allocated nor freed here: element writes do nothing while m_pIndices
 * is null. RangeInBounds checks a range against the buffer before it is drawn or read.
 */
#include "Qualtro3D/3DObjectIndex.h"

#include "QualtroUtils/UtilsString.h"

uint32_t PrimitiveIndexCount(int32_t primitiveType, int32_t primitiveCount)
{
    if (primitiveCount < 1)
        return 0;
    // The count is at most 0x7FFFFFFF, so p + 1 and p + 2 cannot wrap in 32 bits. A triangle list
    // can: above 1431655765 primitives 3 * p would overflow, and 0 is returned as for an unknown
    // type. A strip of 4 triangles needs 6 positions, a list of 4 needs 12.
    uint32_t p = (uint32_t)primitiveCount;
    switch (primitiveType) {
    case PRIM_TRIANGLESTRIP:
    case PRIM_TRIANGLEFAN: return p + 2;
    case PRIM_TRIANGLELIST: return p <= 0xFFFFFFFFu / 3 ? 3 * p : 0;
    case PRIM_LINELIST: return p <= 0xFFFFFFFFu / 2 ? 2 * p : 0;
    case PRIM_LINESTRIP: return p + 1;
    case PRIM_POINTLIST: return p;
    default: return 0;
    }
}

C3DObjectIndex::C3DObjectIndex(WorldContext* context)
    : m_pContext(context), m_nType(0), m_pRanges(nullptr), m_nRanges(0), m_nIndices(0), m_pIndices(nullptr), m_nEdits(0)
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
    // Pointer and count are cleared together, so GetRange returns null afterwards and a second
    // Release or the destructor frees nothing twice.
    m_pRanges = nullptr;
    m_nRanges = 0;
    return QS_OK;
}

void* C3DObjectIndex::GetIndexData(uint8_t* outElementWidth)
{
    if (outElementWidth)
        *outElementWidth = GetIndexWidth();
    return m_pIndices;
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
        // The zeroed memory would otherwise read as a link to material 0; -1 marks no link.
        for (uint32_t i = 0; i < rangeCount; ++i)
            m_pRanges[i].nLinkedMaterial = -1;
    }
    // Set only once the array exists, so a failed allocation leaves zero ranges rather than a
    // count without memory.
    m_nRanges = rangeCount;
    return QS_OK;
}

void C3DObjectIndex::Lock() {}

void C3DObjectIndex::SetIndex(uint32_t position, uint32_t value)
{
    if (!m_pIndices || position >= m_nIndices)
        return;
    ++m_nEdits;
    if (GetIndexWidth() == 2)
        reinterpret_cast<uint16_t*>(m_pIndices)[position] = (uint16_t)value;
    else
        reinterpret_cast<uint32_t*>(m_pIndices)[position] = value;
}

static uint32_t IndexAt(const void* indices, uint8_t width, uint32_t position)
{
    if (width == 2)
        return static_cast<const uint16_t*>(indices)[position];
    return static_cast<const uint32_t*>(indices)[position];
}

uint32_t C3DObjectIndex::GetIndex(uint32_t position)
{
    if (!m_pIndices || position >= m_nIndices)
        return (uint32_t)-1;
    return IndexAt(m_pIndices, GetIndexWidth(), position);
}

bool C3DObjectIndex::RangeInBounds(const C3DMaterialRange& range, const void* indices, uint32_t vertexCount) const
{
    // A count of 0 covers unknown types, empty ranges and overflow, and all of them are refused.
    // The sum below is done in 64 bits so that a large start cannot wrap past the test: start 6
    // with 2 listed triangles uses positions 6 to 11 and needs 12 indices.
    uint32_t count = PrimitiveIndexCount(range.nPrimitiveType, range.nPrimitiveCount);
    if (!indices || count == 0 || range.nStartIndex < 0 || (uint64_t)range.nStartIndex + count > m_nIndices)
        return false;
    uint8_t width = GetIndexWidth();
    for (uint32_t i = 0; i < count; ++i) {
        // Signed 64-bit arithmetic lets a negative base vertex be added and tested: index 3 with
        // base -4 gives -1 and fails.
        int64_t v = (int64_t)IndexAt(indices, width, (uint32_t)range.nStartIndex + i) + range.nBaseVertex;
        if (v < 0 || v >= (int64_t)vertexCount)
            return false;
    }
    return true;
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
    // Stands in for a missing range, so the outputs get defined values instead of staying unset.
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
    // The linked material is left alone here; a caller that needs one sets it through GetRange.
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
    // Values count from 0, not from start: start 6 and count 3 store 0, 1, 2 at positions 6, 7, 8
    // and return 9, the next free position.
    for (uint32_t i = 0; i < count; ++i)
        SetIndex(start + i, i);
    return start + count;
}
