// Direct3D 9 objects: vertex buffer, recorded state block and indexed draws; the four object
// kinds differ only in their vertex layout. Index buffers in 16-bit and 32-bit kinds.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DObjectPrivate.h"

struct SRenderDeviceDX90;
class C3DEngineDX90;

// Kind numbers
enum {
    OBJKIND_DX90_NONE = 0,
    OBJKIND_DX90_NORMAL = 1,
    OBJKIND_DX90_MULTITEXTURES = 2,
    OBJKIND_DX90_SCREEN = 4,
};

// Vertex record layout of a kind: byte offsets of the fields it stores, -1 for absent ones.
struct SVertexLayoutDX90 {
    uint32_t nStride;
    uint32_t nFVF;
    uint32_t nKind;
    int32_t nNormal;
    int32_t nColor;
    int32_t nSpecular;
    int32_t nUV;
    int32_t nUV2;
};

class C3DObjectDX90 : public C3DObjectPrivate {
public:
    C3DObjectDX90(WorldContext* context, const SVertexLayoutDX90& layout);
    ~C3DObjectDX90() override;

    QSTATUS Reset() override;
    QSTATUS Release() override;
    void Render() override;
    void RenderRange(uint32_t range) override;
    void SetupTransforms() override;
    void RenderGeometry() override;
    void RenderRangeGeometry(uint32_t range) override;
    void ApplyRangeStates(uint32_t range) override;
    void DrawRange(uint32_t range) override;
    void DrawPrimitives(uint32_t ignored, uint32_t start, uint32_t count, int32_t primitiveType,
                        int32_t cullMode) override;
    void* GetVertexData(uint8_t* outStride) override;
    QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount) override;
    void Lock() override;
    void SetVertex(uint32_t index, float x, float y, float z, C3DColor diffuse, float u, float v, float nx, float ny,
                   float nz, C3DColor specular) override;
    void SetVertexPosition(uint32_t index, float x, float y, float z) override;
    void SetVertexUV(uint32_t index, float u, float v) override;
    void SetVertexUV2(uint32_t index, float u, float v) override;
    void SetVertexNormal(uint32_t index, float x, float y, float z) override;
    void SetVertexColor(uint32_t index, C3DColor color) override;
    void SetVertexSpecular(uint32_t index, C3DColor color) override;
    void GetVertex(uint32_t index, C3DVector* position, C3DColor* diffuse, C3DVector2* uv, C3DVector* normal,
                   C3DColor* specular) override;
    C3DVector* GetVertexPosition(C3DVector* out, uint32_t index) override;
    C3DVector2* GetVertexUV(C3DVector2* out, uint32_t index) override;
    C3DVector2* GetVertexUV2(C3DVector2* out, uint32_t index) override;
    C3DVector* GetVertexNormal(C3DVector* out, uint32_t index) override;
    C3DColor GetVertexColor(uint32_t index) override;
    C3DColor GetVertexSpecular(uint32_t index) override;
    void CommitVertices(int upload) override;
    QSTATUS UploadVertices() override;
    void SetShaderConstants() override;
    QSTATUS OnDisplayRestored(int flag) override;
    QSTATUS OnDisplayReleased(int flag) override;

    IDirect3DStateBlock9* GetStateBlock() const { return m_pStateBlock; }

    IDirect3DVertexBuffer9* m_pVertexBuffer;
    uint32_t m_nStride;
    uint32_t m_nFVF;
    uint32_t m_nKind;
    uint32_t m_nUsage;
    uint8_t* m_pLockedVertices;
    IDirect3DStateBlock9* m_pStateBlock;

protected:
    IDirect3DDevice9* Device() const;
    C3DEngineDX90* Engine() const;
    // Locked vertex record i, NULL when not locked or out of range.
    uint8_t* VertexAt(uint32_t index) const;
    // Field of the locked vertex i at a layout offset, NULL when the kind lacks the field.
    template <typename T> T* Field(uint32_t index, int32_t offset) const;
    // Steps 1 to 7 of a draw: constants (render flag 0x400), render states, transforms, stream
    // and format.
    void BeginDraw(bool withConstants, bool withStates);
    // Per-range states of entry m (material, textures) and the index buffer.
    void ApplyEntryStates(const C3DMaterialRange* entry, uint32_t material);
    // Indexed draw of entry m with its cull mode.
    void DrawEntry(const C3DMaterialRange* entry);
    // Entry of range r: the range whose number is the material index stored in r.
    const C3DMaterialRange* EntryOf(uint32_t range, uint32_t* material);

    SVertexLayoutDX90 m_layout;
};

class C3DObjectDX90Normal : public C3DObjectDX90 {
public:
    explicit C3DObjectDX90Normal(WorldContext* context);
};

class C3DObjectDX90MultiTextures : public C3DObjectDX90 {
public:
    explicit C3DObjectDX90MultiTextures(WorldContext* context);
};

class C3DObjectDX90Screen : public C3DObjectDX90 {
public:
    explicit C3DObjectDX90Screen(WorldContext* context);
    void SetupTransforms() override;
};

// Point sprites keep no vertices in this back-end.
class C3DObjectDX90PointSprite : public C3DObjectDX90 {
public:
    explicit C3DObjectDX90PointSprite(WorldContext* context);
    QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount) override;
    void Lock() override;
};

class C3DObjectIndexDX90 : public C3DObjectIndex {
public:
    C3DObjectIndexDX90(WorldContext* context, uint32_t elementSize, D3DFORMAT format);
    ~C3DObjectIndexDX90() override;

    QSTATUS Create() override;
    QSTATUS Release() override;
    void* GetIndexData(uint8_t* outElementWidth) override;
    void Apply(const C3DMaterialRange* range) override;
    QSTATUS Init(uint32_t rangeCount, uint32_t indexCount) override;
    void Lock() override;
    void SetIndex(uint32_t position, uint32_t value) override;
    uint32_t GetIndex(uint32_t position) override;
    void Unlock(int upload) override;

    IDirect3DIndexBuffer9* m_pIndexBuffer;
    uint32_t m_nUsage;
    uint8_t* m_pLockedIndices;

protected:
    IDirect3DDevice9* Device() const;

    uint32_t m_nElementSize;
    D3DFORMAT m_format;
};

class C3DObjectIndex16DX90 : public C3DObjectIndexDX90 {
public:
    explicit C3DObjectIndex16DX90(WorldContext* context) : C3DObjectIndexDX90(context, 2, D3DFMT_INDEX16) {}
};

class C3DObjectIndex32DX90 : public C3DObjectIndexDX90 {
public:
    explicit C3DObjectIndex32DX90(WorldContext* context) : C3DObjectIndexDX90(context, 4, D3DFMT_INDEX32) {}
};
