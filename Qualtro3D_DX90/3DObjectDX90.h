// Direct3D 9 objects: vertex buffer, recorded state block and indexed draws; the four object
// kinds differ only in their vertex layout. Index buffers in 16-bit and 32-bit kinds.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DRendererObject.h"

struct SRenderDeviceDX90;
class C3DEngineDX90;

// Kind numbers
enum {
    OBJKIND_DX90_NONE = 0,
    OBJKIND_DX90_NORMAL = 1,
    OBJKIND_DX90_MULTITEXTURES = 2,
    OBJKIND_DX90_SCREEN = 4,
};

// Vertex record of a kind with its flexible vertex format and kind number.
struct SVertexLayoutDX90 {
    SVertexLayout vertex;
    uint32_t nFVF;
    uint32_t nKind;
};

class C3DObjectDX90 : public C3DRendererObject {
public:
    C3DObjectDX90(WorldContext* context, const SVertexLayoutDX90& layout);
    ~C3DObjectDX90() override;

    QSTATUS Release() override;
    void SetupTransforms() override;
    void ApplyRangeStates(uint32_t range) override;
    void DrawPrimitives(uint32_t ignored, uint32_t start, uint32_t count, int32_t primitiveType,
                        int32_t cullMode) override;
    // The vertex buffer (not the locked vertices) and the stride.
    void* GetVertexData(uint8_t* outStride) override;
    QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount) override;
    void Lock() override;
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
    IDirect3DStateBlock9* m_pStateBlock;
    // The locked vertices are the shared m_pVertices.

protected:
    IDirect3DDevice9* Device() const;
    C3DEngineDX90* Engine() const;
    bool CanDraw() const override;
    // Constants (render flag 0x400), render states, transforms, stream and format.
    void BeginDraw(DrawPass pass) override;
    // Material and stage textures of entry m.
    void ApplyEntryStates(const C3DMaterialRange& entry, uint32_t material) override;
    // The index buffer and an indexed draw of the entry with its cull mode.
    void DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material) override;

    uint32_t m_nLayoutFVF;
    uint32_t m_nLayoutKind;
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

    QSTATUS Release() override;
    void Apply(const C3DMaterialRange* range) override;
    QSTATUS Init(uint32_t rangeCount, uint32_t indexCount) override;
    // The locked indices are the shared m_pIndices.
    void Lock() override;
    void Unlock(int upload) override;

    IDirect3DIndexBuffer9* m_pIndexBuffer;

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
