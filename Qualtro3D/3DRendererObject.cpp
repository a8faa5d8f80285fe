/*
 * Draws an object's ranges through renderer hooks and gives access to its vertex fields by byte
 * offset. The four render methods share DrawRanges, which brackets the entries between BeginDraw
 * and EndDraw and applies entry states in full passes only. Vertex setters and getters go through
 * Field, which combines VertexRecord with an offset from m_layout and gives NULL for a missing
 * record or field. Setters then do nothing and getters use a fallback. Successful lookups for
 * writing also raise m_nVertexEdits.
 */
#include "Qualtro3D/3DRendererObject.h"

#include <cstring>

#include "Qualtro3D/3DObjectIndex.h"

namespace {

// ARGB and the byte order R G B A read as a little-endian word differ by red and blue.
C3DColor SwapRedBlue(C3DColor c)
{
    // Alpha and green stay in place: 0xFF112233 becomes 0xFF332211. Applying it twice restores the
    // input, so the same function serves writing and reading.
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

}  // namespace

// With m_pVertices NULL, the VertexRecord defined here finds no record until a renderer supplies
// its storage.
C3DRendererObject::C3DRendererObject(WorldContext* context, const SVertexLayout& layout)
    : C3DObjectPrivate(context), m_layout(layout), m_pVertices(nullptr), m_nVertexEdits(0)
{
}

// ---------------------------------------------------------------------------------------------
// Draw walk

void C3DRendererObject::DrawRanges(DrawPass pass, const uint32_t* onlyRange)
{
    // Leaves before BeginDraw, so a renderer that cannot draw gets neither the begin nor the end
    // hook.
    if (!CanDraw())
        return;
    BeginDraw(pass);
    auto draw = [&](uint32_t range, const C3DMaterialRange& entry, uint32_t material) {
        if (pass == DRAW_FULL)
            ApplyEntryStates(entry, material);
        DrawEntry(range, entry, material);
    };
    // The range comes as a pointer because 0 is an ordinary range index; NULL means all entries.
    if (!onlyRange) {
        ForEachDrawEntry(draw);
    } else {
        uint32_t material;
        // A range without a draw entry draws nothing, but EndDraw still runs to match BeginDraw.
        if (const C3DMaterialRange* entry = GetDrawEntry(*onlyRange, &material))
            draw(*onlyRange, *entry, material);
    }
    EndDraw(pass);
}

void C3DRendererObject::Render() { DrawRanges(DRAW_FULL, nullptr); }

void C3DRendererObject::RenderRange(uint32_t range) { DrawRanges(DRAW_FULL, &range); }

void C3DRendererObject::RenderGeometry() { DrawRanges(DRAW_GEOMETRY, nullptr); }

void C3DRendererObject::RenderRangeGeometry(uint32_t range) { DrawRanges(DRAW_RANGE_GEOMETRY, &range); }

// Bypasses DrawRanges: no CanDraw check, begin or end hooks, or entry states, so the caller must
// have set up whatever the draw needs.
void C3DRendererObject::DrawRange(uint32_t range)
{
    uint32_t material;
    const C3DMaterialRange* entry = GetDrawEntry(range, &material);
    if (entry)
        DrawPrimitives(material, (uint32_t)entry->nStartIndex, (uint32_t)entry->nPrimitiveCount,
                       entry->nPrimitiveType, entry->nCullMode);
}

// ---------------------------------------------------------------------------------------------
// Vertex records

void* C3DRendererObject::GetVertexData(uint8_t* outStride)
{
    if (outStride)
        *outStride = (uint8_t)m_layout.nStride;
    return m_pVertices;
}

uint8_t* C3DRendererObject::VertexRecord(uint32_t index)
{
    // The index test also rejects a negative number converted to unsigned. Being virtual, this
    // lookup can be replaced by a renderer, and the field accessors follow it.
    if (!m_pVertices || index >= m_nVertices || m_layout.nStride == 0)
        return nullptr;
    // Widening before the multiplication keeps the byte offset from overflowing 32 bits where
    // size_t is 64 bits wide.
    return m_pVertices + (size_t)index * m_layout.nStride;
}

template <typename T> T* C3DRendererObject::Field(uint32_t index, int32_t offset)
{
    // Tested before the record lookup: adding -1 would point into the preceding vertex.
    if (offset < 0)
        return nullptr;
    uint8_t* v = VertexRecord(index);
    return v ? reinterpret_cast<T*>(v + offset) : nullptr;
}

template <typename T> T* C3DRendererObject::Written(uint32_t index, int32_t offset)
{
    T* p = Field<T>(index, offset);
    // Counts only writes that have a target, so setting a field the layout lacks does not mark the
    // vertices as changed.
    if (p)
        ++m_nVertexEdits;
    return p;
}

void C3DRendererObject::SetVertex(uint32_t index, float x, float y, float z, C3DColor diffuse, float u, float v,
                                  float nx, float ny, float nz, C3DColor specular)
{
    // One early test spares six failing lookups. Each setter below still looks up its own field
    // and counts its own edit, so one call can add up to six.
    if (!VertexRecord(index))
        return;
    SetVertexPosition(index, x, y, z);
    SetVertexColor(index, diffuse);
    SetVertexUV(index, u, v);
    SetVertexNormal(index, nx, ny, nz);
    SetVertexSpecular(index, specular);
    SetVertexUV2(index, u, v);
}

void C3DRendererObject::SetVertexPosition(uint32_t index, float x, float y, float z)
{
    if (float* p = Written<float>(index, 0)) {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
}

void C3DRendererObject::SetVertexNormal(uint32_t index, float x, float y, float z)
{
    if (float* p = Written<float>(index, m_layout.nNormal)) {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
}

void C3DRendererObject::SetVertexUV(uint32_t index, float u, float v)
{
    if (float* p = Written<float>(index, m_layout.nUV)) {
        p[0] = u;
        // With the flip flag, v = 0.25 is stored as 0.75, and GetVertexUV turns it back into 0.25.
        // Code reading the records directly sees the stored form.
        p[1] = (m_layout.nFlags & VERTEX_FLIP_V) ? 1.0f - v : v;
    }
}

void C3DRendererObject::SetVertexUV2(uint32_t index, float u, float v)
{
    if (float* p = Written<float>(index, m_layout.nUV2)) {
        p[0] = u;
        p[1] = (m_layout.nFlags & VERTEX_FLIP_V) ? 1.0f - v : v;
    }
}

void C3DRendererObject::SetVertexColor(uint32_t index, C3DColor color)
{
    // Callers pass ARGB whatever the layout; GetVertexColor undoes the exchange.
    if (uint32_t* p = Written<uint32_t>(index, m_layout.nColor))
        *p = (m_layout.nFlags & VERTEX_COLOR_RGBA) ? SwapRedBlue(color) : color;
}

void C3DRendererObject::SetVertexSpecular(uint32_t index, C3DColor color)
{
    // Stored unchanged even under VERTEX_COLOR_RGBA, which applies to the diffuse colour only;
    // GetVertexSpecular matches this.
    if (uint32_t* p = Written<uint32_t>(index, m_layout.nSpecular))
        *p = color;
}

void C3DRendererObject::GetVertex(uint32_t index, C3DVector* position, C3DColor* diffuse, C3DVector2* uv,
                                  C3DVector* normal, C3DColor* specular)
{
    // Each output is optional: a NULL pointer skips that field.
    if (position)
        GetVertexPosition(position, index);
    if (diffuse)
        *diffuse = GetVertexColor(index);
    if (uv)
        GetVertexUV(uv, index);
    if (normal)
        GetVertexNormal(normal, index);
    if (specular)
        *specular = GetVertexSpecular(index);
}

C3DVector* C3DRendererObject::GetVertexPosition(C3DVector* out, uint32_t index)
{
    const float* p = Field<float>(index, 0);
    // Without a record the base class fills the result, so out must be valid in either case.
    if (!p)
        return C3DObjectPrivate::GetVertexPosition(out, index);
    *out = {p[0], p[1], p[2]};
    return out;
}

C3DVector* C3DRendererObject::GetVertexNormal(C3DVector* out, uint32_t index)
{
    const float* p = Field<float>(index, m_layout.nNormal);
    if (!p)
        return C3DObjectPrivate::GetVertexNormal(out, index);
    *out = {p[0], p[1], p[2]};
    return out;
}

C3DVector2* C3DRendererObject::GetVertexUV(C3DVector2* out, uint32_t index)
{
    const float* p = Field<float>(index, m_layout.nUV);
    if (!p)
        return C3DObjectPrivate::GetVertexUV(out, index);
    *out = {p[0], (m_layout.nFlags & VERTEX_FLIP_V) ? 1.0f - p[1] : p[1]};
    return out;
}

C3DVector2* C3DRendererObject::GetVertexUV2(C3DVector2* out, uint32_t index)
{
    const float* p = Field<float>(index, m_layout.nUV2);
    if (!p)
        return C3DObjectPrivate::GetVertexUV2(out, index);
    *out = {p[0], (m_layout.nFlags & VERTEX_FLIP_V) ? 1.0f - p[1] : p[1]};
    return out;
}

C3DColor C3DRendererObject::GetVertexColor(uint32_t index)
{
    const uint32_t* p = Field<uint32_t>(index, m_layout.nColor);
    // A result of 0 is also a valid stored colour, so callers cannot use it to detect a missing
    // vertex.
    if (!p)
        return 0;
    return (m_layout.nFlags & VERTEX_COLOR_RGBA) ? SwapRedBlue(*p) : *p;
}

C3DColor C3DRendererObject::GetVertexSpecular(uint32_t index)
{
    const uint32_t* p = Field<uint32_t>(index, m_layout.nSpecular);
    return p ? *p : 0;
}
