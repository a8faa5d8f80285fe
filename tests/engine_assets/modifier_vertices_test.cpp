// The vertex kinds of the keyframe modifiers, writing into an object of the memory renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Qualtro3D/3DObjectModifier.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Records of one triangle each: `floats` values per record (9 positions or 6 coordinates).
C3DModifierVertexRecord* Records(const std::vector<std::vector<float>>& values)
{
    auto* r = (C3DModifierVertexRecord*)QCALLOC(values.size(), sizeof(C3DModifierVertexRecord));
    for (size_t i = 0; i < values.size(); i++) {
        r[i].fDuration = 1.0f;
        r[i].pTriangles = (float*)QALLOC(values[i].size() * 4);
        memcpy(r[i].pTriangles, values[i].data(), values[i].size() * 4);
    }
    return r;
}

}  // namespace

class ModifierVerticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = NewTestContext();
        engine = new CMemEngine(ctx);
        ctx->m_p3DEngine = engine;
        // two triangles, each its own range; indices are relative to the range's base vertex
        o = static_cast<CMemObject*>(engine->CreateObject(OBJCREATE_NORMAL, 0));
        EXPECT_EQ(o->InitConstruct(2, 6, 6), QS_OK);
        o->Lock();
        for (uint32_t i = 0; i < 6; i++) {
            o->SetIndex(i, i % 3);
            o->SetVertex(i, 9.0f, 9.0f, 9.0f, 0xFFFFFFFF, 0.5f, 0.5f, 0, 0, 1, 0);
        }
        o->SetMaterialRange(0, 0, 3, 0, 3, 1, PRIM_TRIANGLELIST, 0, -1);
        o->SetMaterialRange(1, 3, 3, 3, 3, 1, PRIM_TRIANGLELIST, 0, -1);
        o->CommitVertices(0);
    }
    void TearDown() override
    {
        engine->DeleteObject(o);
        engine->Release();
        delete engine;
        FreeTestContext(ctx);
    }
    C3DObjectModifier* Make(uint32_t type, uint32_t target, const std::vector<std::vector<float>>& values,
                            uint32_t triangles = 1)
    {
        C3DObjectModifier* m = CreateObjectModifier(type, ctx);
        m->SetTriangleCount(triangles);
        EXPECT_EQ(m->Create(o, target, Records(values), (uint32_t)values.size(), 16, 1.0f), QS_OK);
        return m;
    }
    static void Free(C3DObjectModifier* m)
    {
        m->Release();
        delete m;
    }

    WorldContext* ctx = nullptr;
    CMemEngine* engine = nullptr;
    CMemObject* o = nullptr;
};

TEST_F(ModifierVerticesTest, PositionsBlendIntoTheTargetRange)
{
    C3DObjectModifier* m = Make(MODIFIER_VERTEX_POSITION, 1,
                                {{0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 0, 4, 4, 0, 4, 0, 4, 4}});
    ctx->m_dFrameStep = 0.5;
    ASSERT_EQ(m->Evaluate(nullptr), QS_OK);
    EXPECT_FLOAT_EQ(o->Vertex(3)->pos.z, 2.0f);
    EXPECT_FLOAT_EQ(o->Vertex(4)->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(o->Vertex(5)->pos.y, 3.0f);
    EXPECT_FLOAT_EQ(o->Vertex(0)->pos.x, 9.0f);  // the other range is not touched
    // the last record blends back towards the first (mode 2); without blending (mode 1) it holds
    ctx->m_dFrameStep = 1.0;
    m->Evaluate(nullptr);
    EXPECT_FLOAT_EQ(o->Vertex(3)->pos.z, 2.0f);
    m->SetMode(MODIFIER_MODE_LOOP, false);
    m->Evaluate(nullptr);  // wraps to record 0, half way
    ctx->m_dFrameStep = 1.0;
    m->Evaluate(nullptr);  // record 1, half way: no blend
    EXPECT_FLOAT_EQ(o->Vertex(3)->pos.z, 4.0f);
    Free(m);
}

TEST_F(ModifierVerticesTest, TextureRecordsAndReverse)
{
    C3DObjectModifier* m = Make(MODIFIER_VERTEX_TEXTURE, 0, {{0, 0, 0.25f, 0, 0, 0.25f}, {1, 1, 0.75f, 1, 1, 0.75f}});
    ctx->m_dFrameStep = 0.5;
    ASSERT_EQ(m->Evaluate(nullptr), QS_OK);
    EXPECT_FLOAT_EQ(o->Vertex(1)->uv.x, 0.25f);  // record 0, not blended
    m->SetReverse(true);
    m->Evaluate(nullptr);  // still record 0 (time 1.0), read from the other end
    EXPECT_FLOAT_EQ(o->Vertex(1)->uv.x, 0.75f);
    EXPECT_FLOAT_EQ(o->Vertex(4)->uv.x, 0.5f);  // the other range is not touched
    C3DVector2 lo, hi;
    static_cast<C3DObjectModifierVertexTexture*>(m)->GetTextureBounds(&lo, &hi);
    EXPECT_FLOAT_EQ(lo.x, 0.0f);
    EXPECT_FLOAT_EQ(hi.y, 1.0f);
    Free(m);
}

TEST_F(ModifierVerticesTest, MissingOrShortTargetRangeIsRefused)
{
    struct Case {
        uint32_t target, triangles;
    } cases[] = {
        {2, 1},     // no such range
        {1, 2},     // two triangles in a range of one
        {0, 1000},  // far beyond the index buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<float> tri(9 * c.triangles, 1.0f);
        C3DObjectModifier* m = Make(MODIFIER_VERTEX_POSITION, c.target, {tri, tri}, c.triangles);
        ctx->m_dFrameStep = 0.5;
        EXPECT_EQ(m->Evaluate(nullptr), QS_FAIL);
        for (uint32_t v = 0; v < 6; v++)
            EXPECT_FLOAT_EQ(o->Vertex(v)->pos.x, 9.0f) << v;
        EXPECT_EQ(o->m_nOutOfRange, 0);
        Free(m);
    }
}
