/*
 * Implements what drawable objects share: colour, name, arrays of materials and texture slots, and
 * an index buffer whose ranges say what is drawn with which material. InitConstruct discards the
 * old contents and builds new arrays and a new buffer; Release gives them back. The engine,
 * reached through the context, creates and deletes the buffer. Range setters and the draw lookup
 * work on m_pIndex, the buffer in use, which InitConstruct sets to the owned m_pObjectIndex.
 * Without a buffer they do nothing or return a fallback. No vertices are stored here, so the
 * vertex readers yield zeros.
 */
#include "Qualtro3D/3DObject.h"

#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// C3DObject

C3DObject::C3DObject(WorldContext* context)
    : C3DTransform(context),
      m_color(0xFFFFFFFF),
      m_nVertices(0),
      m_nMaterials(0),
      m_szName(nullptr),
      m_nCreateFlags(0),
      m_nRenderFlags(0),
      m_pObjectIndex(nullptr),
      m_pIndex(nullptr),
      m_ppTextures(nullptr),
      m_pMaterials(nullptr),
      m_fPointSize(0.0f)
{
    // No matrix is in use until one is chosen later, as Reset does.
    m_pMatrix = nullptr;
    std::memset(&m_matrix, 0, sizeof(m_matrix));
}

C3DObject::~C3DObject()
{
    // Only the memory of the arrays and the name goes here. Texture references and the index
    // buffer are given back by Release, which has to run before.
    if (m_ppTextures)
        QFREE(m_ppTextures);
    if (m_pMaterials)
        QFREE(m_pMaterials);
    if (m_szName)
        QFREE(m_szName);
    m_ppTextures = nullptr;
    m_pMaterials = nullptr;
    m_szName = nullptr;
}

static C3DEngine* EngineOf(WorldContext* context)
{
    return context ? context->m_p3DEngine : nullptr;
}

QSTATUS C3DObject::Reset()
{
    SetPointSize(1.0f);
    UseOwnMatrix();
    MatrixIdentity(&m_matrix);
    if (m_nRenderFlags & OBJRENDER_DIRECTCOLOR)
        m_nCreateFlags |= OBJCREATE_DIRECTCOLOR;
    return QS_OK;
}

void C3DObject::FreeMaterialArrays()
{
    // The first pass uses the virtual ReleaseTexture, whose base version leaves the slot filled;
    // the second drops what is left. An override that gives up its reference must therefore null
    // the slot, or the reference is dropped twice.
    if (m_ppTextures) {
        for (uint32_t m = 0; m < m_nMaterials; ++m)
            for (uint32_t s = 0; s < 4; ++s)
                if (m_ppTextures[4 * m + s])
                    ReleaseTexture(m, s);
        // A stage that could not be released through the engine still gives back its reference.
        for (uint32_t i = 0; i < 4 * m_nMaterials; ++i)
            if (m_ppTextures[i])
                m_ppTextures[i]->ReleaseRef();
        QFREE(m_ppTextures);
    }
    if (m_pMaterials)
        QFREE(m_pMaterials);
    m_ppTextures = nullptr;
    m_pMaterials = nullptr;
    // Cleared last because both passes need the count. While it is zero, InitConstruct can call
    // this on a half-built object to free just the arrays.
    m_nMaterials = 0;
}

QSTATUS C3DObject::Release()
{
    // Cleared first so that nothing reaches a deleted buffer. If the delete fails, m_pObjectIndex
    // and the materials stay, and Release can be called again.
    m_pIndex = nullptr;
    if (m_pObjectIndex) {
        C3DEngine* engine = EngineOf(m_pContext);
        if (!engine || QFailed(engine->DeleteObjectIndex(m_pObjectIndex)))
            return QS_FAIL;
        m_pObjectIndex = nullptr;
    }
    FreeMaterialArrays();
    UseOwnMatrix();
    MatrixIdentity(&m_matrix);
    return QS_OK;
}

void C3DObject::SetAlpha(uint32_t alpha)
{
    // Alpha sits in the top byte: 0xFF102030 with alpha 0x80 becomes 0x80102030. Only the low 8
    // bits count, so 256 acts as 0.
    m_color = (m_color & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
}

void C3DObject::SetColor(C3DColor color)
{
    m_color = color;
}

void C3DObject::SetupTransforms()
{
    C3DEngine* engine = EngineOf(m_pContext);
    C3DCamera* camera = engine ? engine->GetCamera() : nullptr;
    if (!camera)
        return;
    if (m_nCreateFlags & OBJCREATE_SCREEN)
        camera->SetScreenTransforms();
    else
        camera->SetPerspectiveTransforms();
}

void* C3DObject::GetIndexData(uint8_t* outElementWidth)
{
    if (!m_pObjectIndex) {
        if (outElementWidth)
            *outElementWidth = 0;
        return nullptr;
    }
    return m_pObjectIndex->GetIndexData(outElementWidth);
}

void* C3DObject::GetVertexData(uint8_t* outVertexFormat)
{
    if (outVertexFormat)
        *outVertexFormat = 0;
    return nullptr;
}

QSTATUS C3DObject::InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount)
{
    // From 65536 vertices on, the 32-bit flag replaces the 16-bit one even if the caller asked for
    // that, and the change stays on the object.
    if (vertexCount > 0xFFFF) {
        m_nCreateFlags &= ~OBJCREATE_INDEX16;
        m_nCreateFlags |= OBJCREATE_INDEX32;
    }
    // Everything old goes first (stage references included), so that any failure below leaves
    // an empty, consistent object.
    FreeMaterialArrays();
    m_nVertices = 0;
    // Forgotten only if it is the buffer about to be deleted; a different one stays in use until
    // the new buffer replaces it at the end.
    if (m_pIndex == m_pObjectIndex)
        m_pIndex = nullptr;
    C3DEngine* engine = EngineOf(m_pContext);
    if (m_pObjectIndex) {
        if (!engine || QFailed(engine->DeleteObjectIndex(m_pObjectIndex)))
            return QS_FAIL;
        m_pObjectIndex = nullptr;
    }
    // This limit keeps 4 * materialCount at 0x0FFFFFFC or below, so slot numbers fit uint32_t.
    if (!engine || materialCount > 0x3FFFFFF)
        return QS_FAIL;

    // An object with no materials still gets one default material and four empty slots, though
    // m_nMaterials stays 0.
    uint32_t slots = materialCount ? materialCount : 1;
    m_ppTextures = (C3DTexture**)QCALLOC((size_t)slots * 4, sizeof(C3DTexture*));
    m_pMaterials = (C3DMaterial*)QALLOC((size_t)slots * sizeof(C3DMaterial));
    if (!m_ppTextures || !m_pMaterials) {
        FreeMaterialArrays();
        return QS_FAIL;
    }
    C3DMaterial def = DefaultMaterial();
    for (uint32_t i = 0; i < slots; ++i)
        m_pMaterials[i] = def;

    // With neither width flag set, the number of indices decides: 65535 gives 16-bit, 65536 gives
    // 32-bit.
    uint32_t type;
    if (m_nCreateFlags & OBJCREATE_INDEX16)
        type = INDEX_TYPE_16;
    else if (m_nCreateFlags & OBJCREATE_INDEX32)
        type = INDEX_TYPE_32;
    else
        type = indexCount <= 0xFFFF ? INDEX_TYPE_16 : INDEX_TYPE_32;
    C3DObjectIndex* index = engine->CreateObjectIndex(indexCount, type);
    if (!index) {
        FreeMaterialArrays();
        return QS_FAIL;
    }
    if (QFailed(index->Init(materialCount, indexCount))) {
        // Just the local pointer knows this buffer so far, so it must be deleted here or it is
        // lost.
        engine->DeleteObjectIndex(index);
        FreeMaterialArrays();
        return QS_FAIL;
    }
    // Everything has succeeded, so the object takes over the new parts. The counts are set only
    // now because other methods trust them as bounds.
    m_pObjectIndex = index;
    m_pIndex = index;
    m_nMaterials = materialCount;
    m_nVertices = vertexCount;
    return QS_OK;
}

void C3DObject::Lock()
{
    if (m_pIndex)
        m_pIndex->Lock();
}

void C3DObject::SetIndex(uint32_t position, uint32_t value)
{
    if (m_pIndex)
        m_pIndex->SetIndex(position, value);
}

uint32_t C3DObject::GetIndex(uint32_t position)
{
    return m_pIndex ? m_pIndex->GetIndex(position) : (uint32_t)-1;
}

C3DVector* C3DObject::GetVertexPosition(C3DVector* out, uint32_t index)
{
    out->x = out->y = out->z = 0.0f;
    return out;
}

C3DVector2* C3DObject::GetVertexUV(C3DVector2* out, uint32_t index)
{
    out->x = out->y = 0.0f;
    return out;
}

C3DVector2* C3DObject::GetVertexUV2(C3DVector2* out, uint32_t index)
{
    out->x = out->y = 0.0f;
    return out;
}

C3DVector* C3DObject::GetVertexNormal(C3DVector* out, uint32_t index)
{
    out->x = out->y = out->z = 0.0f;
    return out;
}

void C3DObject::GetMaterialRange(uint32_t range, C3DMaterialRange* out)
{
    if (!out)
        return;
    GetMaterialRangeFields(range, &out->nBaseVertex, &out->nVertexCount, &out->nStartIndex, &out->nIndexCount,
                           &out->nPrimitiveCount, &out->nPrimitiveType, &out->nCullMode, &out->nMaterial);
    // The call above does not fetch the link, so it is read apart. It is -1 when there is no
    // range, whereas the other fields are 0 without a buffer.
    const C3DMaterialRange* r = m_pObjectIndex ? m_pObjectIndex->GetRange(range) : nullptr;
    out->nLinkedMaterial = r ? r->nLinkedMaterial : -1;
}

void C3DObject::GetMaterialRangeFields(uint32_t range, int32_t* baseVertex, int32_t* vertexCount,
                                       int32_t* startIndex, int32_t* indexCount, int32_t* primitiveCount,
                                       int32_t* primitiveType, int32_t* cullMode, int32_t* material)
{
    if (m_pObjectIndex) {
        m_pObjectIndex->GetRangeFields(range, baseVertex, vertexCount, startIndex, indexCount, primitiveCount,
                                       primitiveType, cullMode, material, nullptr);
        return;
    }
    int32_t* all[] = {baseVertex, vertexCount, startIndex, indexCount, primitiveCount, primitiveType, cullMode,
                      material};
    for (int32_t* p : all)
        if (p)
            *p = 0;
}

uint32_t C3DObject::SetPrimitiveTypeAll(int32_t type)
{
    for (uint32_t m = 0; m < m_nMaterials; ++m)
        SetPrimitiveType(m, type);
    return m_nMaterials;
}

void C3DObject::SetPrimitiveType(uint32_t range, int32_t type)
{
    C3DMaterialRange* r = m_pIndex ? m_pIndex->GetRange(range) : nullptr;
    if (r)
        r->nPrimitiveType = type;
}

int32_t C3DObject::GetPrimitiveType(uint32_t range)
{
    C3DMaterialRange* r = m_pIndex ? m_pIndex->GetRange(range) : nullptr;
    return r ? r->nPrimitiveType : -1;
}

uint32_t C3DObject::SetCullModeAll(int32_t mode)
{
    for (uint32_t m = 0; m < m_nMaterials; ++m)
        SetCullMode(m, mode);
    return m_nMaterials;
}

void C3DObject::SetCullMode(uint32_t range, int32_t mode)
{
    C3DMaterialRange* r = m_pIndex ? m_pIndex->GetRange(range) : nullptr;
    if (r)
        r->nCullMode = mode;
}

int32_t C3DObject::GetCullMode(uint32_t range)
{
    C3DMaterialRange* r = m_pIndex ? m_pIndex->GetRange(range) : nullptr;
    return r ? r->nCullMode : -1;
}

void C3DObject::SetPointSize(float fraction)
{
    float minSize = m_pContext ? m_pContext->m_fPointSizeMin : 0.0f;
    float maxSize = m_pContext ? m_pContext->m_fPointSizeMax : 0.0f;
    // With limits 1 and 65, a fraction of 0.5 gives 32; without a context the size is 0.
    m_fPointSize = (maxSize - minSize) * fraction;
}

void C3DObject::SetNameCopy(const char16_t* name)
{
    // Copied before the old name is freed, so name may be m_szName itself; null just clears the
    // name.
    char16_t* copy = name ? StrDuplicateW(name) : nullptr;
    if (m_szName)
        QFREE(m_szName);
    m_szName = copy;
}

int32_t C3DObject::GetParentSubObject(uint32_t subObject) const
{
    const C3DMaterialRange* r = m_pIndex ? m_pIndex->GetRange(subObject) : nullptr;
    return r ? r->nLinkedMaterial : -1;
}

const C3DMaterialRange* C3DObject::GetDrawEntry(uint32_t range, uint32_t* material) const
{
    if (!m_pIndex || range >= m_nMaterials)
        return nullptr;
    // The lookup takes two steps: if range 5 stores material 2, the entry returned is range 2 and
    // material receives 2.
    const C3DMaterialRange* r = m_pIndex->GetRange(range);
    if (!r || r->nMaterial < 0 || (uint32_t)r->nMaterial >= m_nMaterials)
        return nullptr;
    if (material)
        *material = (uint32_t)r->nMaterial;
    return m_pIndex->GetRange((uint32_t)r->nMaterial);
}

// ---------------------------------------------------------------------------------------------
// Forwarders

uint32_t C3DObject::SetIndicesSequential()
{
    return m_pIndex ? m_pIndex->SetIndicesSequential() : 0;
}

uint32_t C3DObject::SetIndicesFrom(uint32_t start, uint32_t count)
{
    // Without a buffer start comes back, so a caller that feeds the result into the next call does
    // not move.
    return m_pIndex ? m_pIndex->SetIndicesFrom(start, count) : start;
}

void C3DObject::SetMaterialRange(uint32_t range, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                                 int32_t indexCount, int32_t primitiveCount, int32_t primitiveType, int32_t cullMode,
                                 int32_t material)
{
    if (m_pIndex)
        m_pIndex->SetRange(range, baseVertex, vertexCount, startIndex, indexCount, primitiveCount, primitiveType,
                           cullMode, material);
}
