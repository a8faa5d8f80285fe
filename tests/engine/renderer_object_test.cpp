// The part every renderer's object shares: vertex fields by layout, the range to draw-entry walk
// and the index bounds check.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DRendererObject.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Vertex records in a plain buffer, as a renderer would keep them.
class RecordObject : public C3DRendererObject {
public:
    // The buffer is filled with 0xAB so that an untouched field reads back as 0xABABABAB, which
    // tells "not written" apart from "written as zero". The base class gets a null first argument,
    // so these tests run without an engine.
    RecordObject(const SVertexLayout& layout, uint32_t vertices) : C3DRendererObject(nullptr, layout)
    {
        m_records.assign((size_t)layout.nStride * vertices, 0xAB);
        m_nVertices = vertices;
        // A stride of 0 leaves the buffer empty whatever the vertex count, and data() of an empty
        // vector need not be null. The explicit null makes "no vertex data" certain for such a
        // layout.
        m_pVertices = m_records.empty() ? nullptr : m_records.data();
    }
    // Reads the stored bytes past the getters, so a test sees what the setters really wrote. The
    // offset is not checked: -1, the mark of a missing field, must not be passed. The copy through
    // memcpy avoids reading a byte buffer through a pointer of another type.
    uint32_t Word(uint32_t vertex, int32_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, &m_records[(size_t)vertex * m_layout.nStride + offset], 4);
        return w;
    }
    float Float(uint32_t vertex, int32_t offset) const
    {
        float f;
        std::memcpy(&f, &m_records[(size_t)vertex * m_layout.nStride + offset], 4);
        return f;
    }
    // Public so that a test can compare the whole buffer before and after a call.
    std::vector<uint8_t> m_records;

protected:
    void BeginDraw(DrawPass) override {}
    void DrawEntry(uint32_t, const C3DMaterialRange&, uint32_t) override {}
};

// The stride comes first, then the byte offsets of normal, diffuse, specular, first and second
// texture coordinates, then the flags. The position has no entry and sits at offset 0. For
// example, v of the first set is at 32 + 4 = 36 and v of the second at 44.
const SVertexLayout kDirect = {48, 12, 24, 28, 32, 40, 0};
// Same offsets as kDirect, so any difference between the two cases comes from the flags.
const SVertexLayout kSwapped = {48, 12, 24, 28, 32, 40, VERTEX_COLOR_RGBA | VERTEX_FLIP_V};
// An offset of -1 marks a field the record lacks: here normal, specular and the second texture
// set. Position (12 bytes), colour (4) and one texture pair (8) fill the stride of 24.
const SVertexLayout kScreen = {24, -1, 12, -1, 16, -1, VERTEX_COLOR_RGBA | VERTEX_FLIP_V};

}  // namespace

// Writes vertex 1 of two, checks the raw bytes, then reads the same vertex through the getters.
// With the swapped layout 0xFF102030 is stored as 0xFF302010 and v 0.25 as 1 - 0.25 = 0.75, yet
// the getters must give back the values that went in.
TEST(RendererObject, FieldsAreStoredAsTheLayoutSays)
{
    struct Case {
        const char* name;
        const SVertexLayout* layout;
        uint32_t storedColor;
        float storedV;
    };
    const Case cases[] = {
        {"ARGB as given", &kDirect, 0xFF102030u, 0.25f},
        {"RGBA bytes, flipped v", &kSwapped, 0xFF302010u, 0.75f},
    };
    for (const Case& c : cases) {
        RecordObject o(*c.layout, 2);
        // Vertex 1 is used because vertex 0 would hide a wrong stride: its colour belongs at byte
        // 48 + 24 = 72.
        o.SetVertex(1, 1, 2, 3, 0xFF102030, 0.5f, 0.25f, 0, 1, 0, 0xFF405060);
        EXPECT_EQ(o.Word(1, 24), c.storedColor) << c.name;
        EXPECT_EQ(o.Float(1, 36), c.storedV) << c.name;
        EXPECT_EQ(o.Float(1, 44), c.storedV) << c.name;  // the second set gets the first
        EXPECT_EQ(o.Word(1, 28), 0xFF405060u) << c.name;  // specular is never exchanged
        EXPECT_EQ(o.Word(0, 24), 0xABABABABu) << c.name;  // the other vertex is untouched

        C3DVector p, n;
        C3DVector2 uv, uv2;
        C3DColor diffuse = 0, specular = 0;
        // From here on the expected values no longer depend on the case, since reading has to undo
        // both the colour exchange and the flip.
        o.GetVertex(1, &p, &diffuse, &uv, &n, &specular);
        o.GetVertexUV2(&uv2, 1);
        EXPECT_EQ(diffuse, 0xFF102030u) << c.name;
        EXPECT_EQ(specular, 0xFF405060u) << c.name;
        EXPECT_EQ(p.z, 3.0f) << c.name;
        EXPECT_EQ(n.y, 1.0f) << c.name;
        EXPECT_EQ(uv.x, 0.5f) << c.name;
        EXPECT_EQ(uv.y, 0.25f) << c.name;
        EXPECT_EQ(uv2.y, 0.25f) << c.name;

        // SetVertex copies the first texture set into the second. This call has to change the
        // second alone, so the first must still read 0.25 afterwards.
        o.SetVertexUV2(1, 0.0f, 1.0f);
        o.GetVertexUV(&uv, 1);
        o.GetVertexUV2(&uv2, 1);
        EXPECT_EQ(uv.y, 0.25f) << c.name;
        EXPECT_EQ(uv2.y, 1.0f) << c.name;
    }
}

TEST(RendererObject, MissingFieldsAndVerticesReadAsZeroAndAreNotWritten)
{
    RecordObject o(kScreen, 1);
    // A copy of the whole buffer catches a stray write anywhere, such as one at offset -1 taken
    // literally.
    std::vector<uint8_t> before = o.m_records;
    o.SetVertexNormal(0, 7, 7, 7);
    o.SetVertexSpecular(0, 0xFFFFFFFF);
    o.SetVertexUV2(0, 1, 1);
    o.SetVertexColor(1, 0xFFFFFFFF);  // past the last vertex
    o.SetVertex(1, 1, 1, 1, 0xFFFFFFFF, 1, 1, 1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(o.m_records, before);

    // The outputs start at 9, so a getter that returns without storing anything fails the checks
    // for zero.
    C3DVector n = {9, 9, 9};
    C3DColor specular = 9;
    // Null outputs are allowed and skipped, so a caller can ask for just the fields it wants.
    o.GetVertex(0, nullptr, nullptr, nullptr, &n, &specular);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(specular, 0u);
    C3DVector p = {9, 9, 9};
    o.GetVertexPosition(&p, 1);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(o.GetVertexColor(1), 0u);

    // The count says 4 vertices but there is no storage, so the index check alone would let vertex
    // 0 through. The missing data has to stop the access too.
    RecordObject none({0, -1, -1, -1, -1, -1, 0}, 4);  // a kind without vertices
    none.SetVertexColor(0, 0xFFFFFFFF);
    EXPECT_EQ(none.GetVertexColor(0), 0u);
    uint8_t stride = 0xFF;
    EXPECT_EQ(none.GetVertexData(&stride), nullptr);
    EXPECT_EQ(stride, 0);
}

// For n primitives the counts are n + 2 for strips and fans, 3n for triangle lists, 2n for line
// lists, n + 1 for line strips and n for points. Zero stands for "nothing to draw": a count of
// zero or less, the unknown type 9, or a result that does not fit, as 3 x 0x7FFFFFFF = 6442450941
// passes 32 bits.
TEST(RendererObject, PrimitiveIndexCounts)
{
    struct Case {
        int32_t type, primitives;
        uint32_t indices;
    };
    const Case cases[] = {{PRIM_TRIANGLESTRIP, 4, 6}, {PRIM_TRIANGLELIST, 4, 12}, {PRIM_TRIANGLEFAN, 4, 6},
                          {PRIM_LINELIST, 4, 8},      {PRIM_LINESTRIP, 4, 5},     {PRIM_POINTLIST, 4, 4},
                          {PRIM_TRIANGLELIST, 0, 0},  {PRIM_TRIANGLELIST, -3, 0}, {9, 4, 0},
                          {PRIM_TRIANGLELIST, 0x7FFFFFFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PrimitiveIndexCount(c.type, c.primitives), c.indices) << c.type << " x " << c.primitives;
}

// Builds an object of three one-triangle ranges in the memory engine, which records draws in
// m_draws instead of showing them. Range r has start index 3r, base vertex r and cull mode r, so a
// recorded draw shows which entry its values came from.
class DrawEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.m_nRelativePathOffset = 0;
        ctx.m_p3DMath = &math;
        engine = new CMemEngine(&ctx);
        // A fatal failure in SetUp skips the test body but TearDown still runs, so the engine is
        // already stored by then.
        ASSERT_EQ(engine->Load(nullptr), QS_OK);
        // Three ranges of one triangle each, range r from base vertex r; indices 0 1 2 in every range.
        o = static_cast<CMemObject*>(engine->CreateObject(OBJCREATE_SCREEN, OBJRENDER_TEXTURE0));
        ASSERT_NE(o, nullptr);
        // Three ranges, six vertices and nine indices. The highest vertex reached is base 2 +
        // index 2 = 4, inside the six.
        ASSERT_EQ(o->InitConstruct(3, 6, 9), QS_OK);
        // Indices and ranges are filled between Lock and CommitVertices.
        o->Lock();
        for (uint32_t i = 0; i < 9; ++i)
            o->SetIndex(i, i % 3);
        for (uint32_t r = 0; r < 3; ++r)
            o->SetMaterialRange(r, (int32_t)r, 3, 3 * (int32_t)r, 3, 1, PRIM_TRIANGLELIST, (int32_t)r, -1);
        o->CommitVertices(0);
    }
    void TearDown() override
    {
        engine->Release();
        delete engine;
    }

    // The engine keeps working with the address of this context, and the context with that of
    // math. Both are members, so they outlive the engine that TearDown deletes.
    WorldContext ctx{};
    C3DMath math;
    CMemEngine* engine = nullptr;
    CMemObject* o = nullptr;
};

// A range's material number picks the entry that is drawn in its place. Range 0 names material 2,
// so it draws from index 6 with cull mode 2. Range 1 keeps its own entry. Range 2 names material
// 3, which is not below the three ranges, so it is skipped and two draws remain.
TEST_F(DrawEntryTest, RangesDrawThroughTheEntryOfTheirMaterial)
{
    // Range 0 names material 2, range 2 a material past the range count.
    o->GetObjectIndex()->GetRange(0)->nMaterial = 2;
    o->GetObjectIndex()->GetRange(2)->nMaterial = 3;
    C3DTexture* t = engine->CreateTexture(0, 0);
    // The texture is set for material 2 at stage 0, and so has to show up in the draw of range 0.
    o->SetTexture(t, 2, 0);

    o->Render();
    ASSERT_EQ(engine->m_draws.size(), 2u);
    EXPECT_EQ(engine->m_draws[0].range, 0u);
    EXPECT_EQ(engine->m_draws[0].material, 2);
    EXPECT_EQ(engine->m_draws[0].startIndex, 6);  // entry 2's geometry and cull mode
    EXPECT_EQ(engine->m_draws[0].cullMode, 2);
    EXPECT_EQ(engine->m_draws[0].textures[0], t);
    EXPECT_EQ(engine->m_draws[1].range, 1u);
    EXPECT_EQ(engine->m_draws[1].material, 1);

    engine->m_draws.clear();
    // Range 2 exists but its material does not, and range 7 does not exist at all. None of the
    // three calls may record a draw.
    o->RenderRange(2);
    o->RenderRangeGeometry(2);
    o->RenderRangeGeometry(7);
    EXPECT_TRUE(engine->m_draws.empty());
    o->RenderGeometry();
    EXPECT_EQ(engine->m_draws.size(), 2u);
}

// RangeInBounds takes the range, the index data and a vertex count. It has to check the index
// positions and also base vertex plus index value for each of them.
TEST_F(DrawEntryTest, IndicesAreCheckedAgainstTheVertexCount)
{
    C3DObjectIndex* ib = o->GetObjectIndex();
    o->Lock();
    uint8_t width = 0;
    const void* indices = ib->GetIndexData(&width);
    ASSERT_NE(indices, nullptr);
    EXPECT_TRUE(ib->RangeInBounds(*ib->GetRange(2), indices, 6));   // 2 + {0, 1, 2} < 6
    EXPECT_FALSE(ib->RangeInBounds(*ib->GetRange(2), indices, 4));  // vertex 4 is not there
    // Position 4 belongs to range 1, which covers positions 3 to 5. One bad value in the middle is
    // enough to refuse the range: 1 + 0xFFFF is far past six vertices.
    o->SetIndex(4, 0xFFFF);
    EXPECT_FALSE(ib->RangeInBounds(*ib->GetRange(1), indices, 6));
    // The limits are changed in a copy, so the object's own range stays as the fixture made it.
    C3DMaterialRange r = *ib->GetRange(0);
    r.nStartIndex = 7;  // three positions from 7 pass the end of nine
    EXPECT_FALSE(ib->RangeInBounds(r, indices, 6));
    r.nStartIndex = 0;
    // The base is signed: -1 plus index 0 gives vertex -1, which lies before the first one.
    r.nBaseVertex = -1;
    EXPECT_FALSE(ib->RangeInBounds(r, indices, 6));
    EXPECT_FALSE(ib->RangeInBounds(*ib->GetRange(0), nullptr, 6));
    o->CommitVertices(0);
}
