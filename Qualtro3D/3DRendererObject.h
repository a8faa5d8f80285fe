// What every renderer's 3D object shares: vertex records read and written field by field through
// the kind's layout, and the walk from ranges to their draw entries. A renderer adds its vertex
// storage and its graphics calls (the hooks below).
#pragma once

#include "Qualtro3D/3DObjectPrivate.h"

// Layout flags
enum : uint32_t {
    VERTEX_COLOR_RGBA = 0x1,  // diffuse colour stored as bytes R G B A (red and blue exchanged)
    VERTEX_FLIP_V = 0x2,      // texture coordinate v stored as 1 - v
};

// Vertex record of an object kind: byte offsets of its fields (the position is at 0), -1 for a
// field the kind lacks.
struct SVertexLayout {
    uint32_t nStride;  // 0: the kind keeps no vertices
    int32_t nNormal;
    int32_t nColor;
    int32_t nSpecular;
    int32_t nUV;
    int32_t nUV2;
    uint32_t nFlags;
};

class C3DRendererObject : public C3DObjectPrivate {
public:
    C3DRendererObject(WorldContext* context, const SVertexLayout& layout);

    void Render() override;
    void RenderRange(uint32_t range) override;
    void RenderGeometry() override;
    void RenderRangeGeometry(uint32_t range) override;
    void DrawRange(uint32_t range) override;
    void* GetVertexData(uint8_t* outStride) override;
    // The multi-texture kind's second coordinate set gets the first.
    void SetVertex(uint32_t index, float x, float y, float z, C3DColor diffuse, float u, float v, float nx, float ny,
                   float nz, C3DColor specular) override;
    void SetVertexPosition(uint32_t index, float x, float y, float z) override;
    void SetVertexUV(uint32_t index, float u, float v) override;
    void SetVertexUV2(uint32_t index, float u, float v) override;
    void SetVertexNormal(uint32_t index, float x, float y, float z) override;
    void SetVertexColor(uint32_t index, C3DColor color) override;
    void SetVertexSpecular(uint32_t index, C3DColor color) override;
    // A vertex that is not there, or a field its kind lacks, reads as zero.
    void GetVertex(uint32_t index, C3DVector* position, C3DColor* diffuse, C3DVector2* uv, C3DVector* normal,
                   C3DColor* specular) override;
    C3DVector* GetVertexPosition(C3DVector* out, uint32_t index) override;
    C3DVector2* GetVertexUV(C3DVector2* out, uint32_t index) override;
    C3DVector2* GetVertexUV2(C3DVector2* out, uint32_t index) override;
    C3DVector* GetVertexNormal(C3DVector* out, uint32_t index) override;
    C3DColor GetVertexColor(uint32_t index) override;
    C3DColor GetVertexSpecular(uint32_t index) override;

    const SVertexLayout& GetLayout() const { return m_layout; }

protected:
    enum DrawPass {
        DRAW_FULL,            // shader constants, render states, entry states
        DRAW_GEOMETRY,        // geometry only
        DRAW_RANGE_GEOMETRY,  // geometry of one range, after the shader constants
    };
    // Whether the renderer can draw at all (device, index buffer).
    virtual bool CanDraw() const { return m_pIndex != nullptr; }
    virtual void BeginDraw(DrawPass pass) = 0;
    // Material and texture states of an entry (full passes only).
    virtual void ApplyEntryStates(const C3DMaterialRange& entry, uint32_t material) {}
    virtual void DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material) = 0;
    virtual void EndDraw(DrawPass pass) {}

    // Record of vertex i in m_pVertices, NULL when the records are not accessible or i is not a
    // vertex of the object.
    virtual uint8_t* VertexRecord(uint32_t index);

    SVertexLayout m_layout;
    uint8_t* m_pVertices;    // the renderer's vertex records while they can be accessed, else NULL
    uint32_t m_nVertexEdits; // counts field writes (what a renderer built from them may be stale)

private:
    template <typename T> T* Field(uint32_t index, int32_t offset);
    // A field to be written: as Field, counting the write.
    template <typename T> T* Written(uint32_t index, int32_t offset);
    void DrawRanges(DrawPass pass, const uint32_t* onlyRange);
};
