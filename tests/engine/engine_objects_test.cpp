// Engine lists, textures, objects, private layer, stencil shadows and containers, drawn through the
// memory renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "Qualtro3D/3DContainer.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DRefList.h"
#include "Qualtro3D/3DVideo.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/MemoryRenderer.h"

// A loaded world context with a memory engine, without a CWorld.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.m_nRelativePathOffset = 0;
        ctx.m_fPointSizeMax = 100.0f;
        ctx.m_p3DMath = &math;
        engine = new CMemEngine(&ctx);
        ASSERT_EQ(engine->Load(nullptr), QS_OK);
    }
    void TearDown() override
    {
        engine->Release();
        EXPECT_TRUE(engine->m_plistObjects->IsEmpty());
        EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
        EXPECT_TRUE(engine->m_plistObjectsIndex->IsEmpty());
        delete engine;
    }
    CMemObject* NewObject(uint32_t create = OBJCREATE_NORMAL, uint32_t render = 0)
    {
        return static_cast<CMemObject*>(engine->CreateObject(create, render));
    }
    // A 2 x 2 32-bit picture in the holder layout, as a texture would upload it.
    C3DTexture* NamedTexture(const char16_t* name, uint32_t flags = TEXFLAG_SHARED, uint32_t type = 82)
    {
        return engine->MakeTextureFromAddress(flags, type | TEXTYPE_NAMEONLY, "x", 1, name);
    }

    WorldContext ctx{};
    C3DMath math;
    CMemEngine* engine = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Reference list and index buffers

TEST(RefList, CountsAndRemoval)
{
    C3DRefList list;
    ASSERT_EQ(list.AddTail(10, true), QS_OK);
    ASSERT_EQ(list.AddTail(20, false), QS_OK);
    EXPECT_EQ(list.GetRefCount(10), 1u);
    EXPECT_EQ(list.AddRef(10), 2u);
    EXPECT_EQ(list.Remove(10), QS_FAIL);  // one reference left
    EXPECT_EQ(list.GetRefCount(10), 1u);
    EXPECT_EQ(list.Remove(10), QS_OK);
    EXPECT_EQ(list.Remove(10), QS_FAIL);  // gone
    EXPECT_EQ(list.AddManagedRef(20), 1u);
    EXPECT_EQ(list.ReleaseManagedRef(20), 0u);
    EXPECT_EQ(list.ReleaseManagedRef(20), 0u);  // not below 0
    list.GetFirst();
    EXPECT_FALSE(list.IsShared());
    EXPECT_EQ(list.AddRef(0), 2u);  // current node
    EXPECT_EQ(list.RemoveCurrent(1), 0u);  // forced
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(EngineTest, IndexBufferRanges)
{
    C3DObjectIndex* ib = engine->CreateObjectIndex(12, INDEX_TYPE_16);
    ASSERT_NE(ib, nullptr);
    ASSERT_EQ(ib->Init(3, 13), QS_OK);
    for (uint32_t r = 0; r < 3; ++r) {
        const C3DMaterialRange* range = ib->GetRange(r);
        EXPECT_EQ(range->nLinkedMaterial, -1);
        EXPECT_EQ(range->nMaterial, 0);
    }
    EXPECT_EQ(ib->GetRange(3), nullptr);
    ib->SetRange(2, 0, 4, 6, 6, 2, 1, 0, -1);
    EXPECT_EQ(ib->GetRange(2)->nMaterial, 2);
    ib->SetRange(7, 0, 4, 6, 6, 2, 1, 0, -1);  // no such range: ignored
    int32_t cull = 99, start = 99;
    ib->GetRangeFields(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cull, nullptr, nullptr);
    EXPECT_EQ(cull, 0);
    EXPECT_EQ(start, 99);
    EXPECT_EQ(ib->SetIndicesFrom(10, 3), 13u);
    EXPECT_EQ(ib->GetIndex(10), 0u);
    EXPECT_EQ(ib->GetIndex(12), 2u);
    ib->SetIndex(5, 0x12345);  // 16-bit buffer keeps the low bits
    EXPECT_EQ(ib->GetIndex(5), 0x2345u);
    C3DObjectIndex base(&ctx);
    EXPECT_EQ(base.GetIndex(3), (uint32_t)-1);
    EXPECT_EQ(engine->DeleteObjectIndex(ib), QS_OK);
    EXPECT_EQ(engine->DeleteObjectIndex(ib ? &base : nullptr), QS_FAIL);
    EXPECT_EQ(engine->CreateObjectIndex(4, 3), nullptr);
}

TEST_F(EngineTest, FailedAddFreesWhatItCouldNotList)
{
    struct Case {
        const char* what;
        bool MemEngineFaults::*fault;
        int* live;
        std::function<void*()> create;
        std::function<int()> listed;
    } cases[] = {
        {"object whose reset fails", &MemEngineFaults::failObjectReset, &CMemObject::s_nLive,
         [&] { return (void*)engine->CreateObject(OBJCREATE_NORMAL, 0); },
         [&] { return engine->m_plistObjects->GetCount(); }},
        {"index buffer whose create fails", &MemEngineFaults::failIndexCreateStep, &CMemObjectIndex::s_nLive,
         [&] { return (void*)engine->CreateObjectIndex(6, INDEX_TYPE_16); },
         [&] { return engine->m_plistObjectsIndex->GetCount(); }},
        {"texture whose create fails", &MemEngineFaults::failTextureCreateStep, &CMemTexture::s_nLive,
         [&] { return (void*)engine->CreateTexture(TEXFLAG_SHARED, 82); },
         [&] { return engine->m_plistTextures->GetCount(); }},
        {"shader whose create fails", &MemEngineFaults::failShaderCreateStep, &CMemShader::s_nLive,
         [&] { return (void*)engine->CreateShader(0); }, [&] { return engine->m_plistShaders->GetCount(); }},
        {"shadow whose init fails", &MemEngineFaults::failShadowInit, &CMemStencilShadow::s_nLive,
         [&] { return (void*)engine->CreateStencilShadow(2, 0); },
         [&] { return engine->m_listStencilShadow.GetCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int live = *c.live, listed = c.listed();
        engine->m_faults.*c.fault = true;
        EXPECT_EQ(c.create(), nullptr);
        EXPECT_EQ(*c.live, live);  // destroyed, not leaked
        EXPECT_EQ(c.listed(), listed);
        engine->m_faults.*c.fault = false;
        EXPECT_NE(c.create(), nullptr);
        EXPECT_EQ(*c.live, live + 1);
        EXPECT_EQ(c.listed(), listed + 1);
    }
    // A texture that fails through the find-or-create path is freed too.
    engine->m_faults.failTextureCreateStep = true;
    int textures = CMemTexture::s_nLive;
    EXPECT_EQ(NamedTexture(u"never.png"), nullptr);
    EXPECT_EQ(CMemTexture::s_nLive, textures);
    engine->m_faults.failTextureCreateStep = false;
}

TEST_F(EngineTest, DisplayReleaseAndRestore)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
    CMemObjectIndex* ib = static_cast<CMemObjectIndex*>(o->GetObjectIndex());
    EXPECT_EQ(engine->ReleaseDisplay(3), QS_OK);
    EXPECT_EQ(o->m_nReleased, 1);
    EXPECT_EQ(ib->m_nReleased, 1);

    ctx.m_fScaleX = 1.5f;
    ctx.m_fScaleY = 2.0f;
    int window = 0;
    EXPECT_EQ(engine->RestoreDisplay(&window, 801, 601, true, 32, 3), QS_OK);
    EXPECT_EQ(ctx.m_hWnd, &window);
    EXPECT_EQ(ctx.m_nVirtualWidth, 801);
    EXPECT_EQ(ctx.m_nVirtualHeight, 601);
    EXPECT_EQ(ctx.m_bFullscreen, 1);
    EXPECT_EQ(ctx.m_nColorDepth, 32);
    EXPECT_EQ(o->m_nRestored, 1);
    EXPECT_EQ(ib->m_nRestored, 1);
    // The viewport covers the real window: virtual size times the scale, rounded down.
    EXPECT_EQ(engine->Camera()->m_viewport[2], 1201);
    EXPECT_EQ(engine->Camera()->m_viewport[3], 1202);

    // The first object that fails stops the walk.
    o->m_bFailDisplay = true;
    int viewports = engine->Camera()->m_nViewports;
    EXPECT_EQ(engine->RestoreDisplay(&window, 800, 600, false, 32, 0), QS_FAIL);
    EXPECT_EQ(ib->m_nRestored, 1);
    EXPECT_EQ(engine->Camera()->m_nViewports, viewports);
    EXPECT_EQ(engine->ReleaseDisplay(0), QS_FAIL);
    EXPECT_EQ(ib->m_nReleased, 1);
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST_F(EngineTest, InitConstructPicksIndexWidth)
{
    struct Case {
        uint32_t flags, vertices, indices;
        uint32_t type;
        bool has32Flag;
    } cases[] = {
        {0, 70000, 90000, INDEX_TYPE_32, true},
        {0, 100, 100, INDEX_TYPE_16, false},
        {OBJCREATE_INDEX16, 70000, 100, INDEX_TYPE_32, true},
        {OBJCREATE_INDEX16, 100, 70000, INDEX_TYPE_16, false},
        {0, 100, 70000, INDEX_TYPE_32, false},
    };
    for (const Case& c : cases) {
        CMemObject* o = NewObject(OBJCREATE_NORMAL | c.flags);
        ASSERT_EQ(o->InitConstruct(1, c.vertices, c.indices), QS_OK);
        EXPECT_EQ(o->GetObjectIndex()->GetType(), c.type) << c.vertices << " " << c.indices;
        EXPECT_EQ((o->GetCreateFlags() & OBJCREATE_INDEX32) != 0, c.has32Flag);
        if (c.vertices > 0xFFFF) {
            EXPECT_EQ(o->GetCreateFlags() & OBJCREATE_INDEX16, 0u);
        }
        EXPECT_EQ(engine->DeleteObject(o), QS_OK);
    }
}

TEST_F(EngineTest, ResetAndSimpleState)
{
    CMemObject* a = NewObject(OBJCREATE_NORMAL, OBJRENDER_DIRECTCOLOR);
    CMemObject* b = NewObject(OBJCREATE_SCREEN | OBJCREATE_SHARED, 0);
    EXPECT_EQ(a->GetCreateFlags(), OBJCREATE_NORMAL | OBJCREATE_DIRECTCOLOR);
    EXPECT_EQ(b->GetCreateFlags(), OBJCREATE_SCREEN | OBJCREATE_SHARED);
    EXPECT_FLOAT_EQ(a->m_fPointSize, 100.0f);
    EXPECT_EQ(engine->CreateObject(0x100, 0), nullptr);  // no kind bit
    a->SetAlpha(0x80);
    EXPECT_EQ(a->GetColor(), 0x80FFFFFFu);
    C3DVector mn, mx;
    a->GetBounds(&mn, &mx, 0);
    EXPECT_EQ(mn.x, 3.4028235e38f);
    EXPECT_EQ(mx.y, 1.1754944e-38f);
    // Shared object: two references, two deletes.
    engine->m_plistObjects->AddRef((uintptr_t)b);
    EXPECT_EQ(engine->DeleteObject(b), QS_FAIL);
    EXPECT_EQ(engine->DeleteObject(b), QS_OK);
    EXPECT_EQ(engine->DeleteObject(b), QS_FAIL);
}

TEST_F(EngineTest, ObjectWithoutIndexBufferIsSafe)
{
    CMemObject* o = NewObject();
    o->Lock();
    o->SetIndex(3, 1);
    EXPECT_EQ(o->GetIndex(3), (uint32_t)-1);
    EXPECT_EQ(o->SetIndicesSequential(), 0u);
    o->SetMaterialRange(0, 0, 0, 0, 0, 0, 0, 0, -1);
    o->CommitVertices(1);
    int32_t cache[3] = {-1, 0, 0};
    C3DVector a = {0, 0, -1}, b = {0, 0, 1};
    EXPECT_EQ(o->HitTest(&a, &b, cache), 0.0f);
    EXPECT_EQ(o->SaveToFile(u"never.3dx", 0), QS_FAIL);
}

TEST_F(EngineTest, InitConstructFailureLeavesEmptyObject)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(2, 4, 6), QS_OK);
    engine->m_faults.failCreateIndex = true;
    EXPECT_EQ(o->InitConstruct(3, 8, 12), QS_FAIL);
    EXPECT_EQ(o->GetMaterialCount(), 0u);
    EXPECT_EQ(o->GetVertexCount(), 0u);
    EXPECT_EQ(o->GetObjectIndex(), nullptr);
    EXPECT_EQ(o->m_ppTextures, nullptr);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    EXPECT_TRUE(engine->m_plistObjectsIndex->IsEmpty());
    engine->m_faults.failCreateIndex = false;
    EXPECT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
}

// Cube of 24 vertices (4 per face), 12 triangles in one list; faces wound outwards.
static void BuildCube24(C3DObject* o)
{
    ASSERT_EQ(o->InitConstruct(1, 24, 36), QS_OK);
    const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // +z
        {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},  // -z
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      // +x
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},  // -x
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},      // +y
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},  // -y
    };
    o->Lock();
    for (int f = 0; f < 6; ++f) {
        for (int v = 0; v < 4; ++v)
            o->SetVertex(4 * f + v, faces[f][v][0], faces[f][v][1], faces[f][v][2], 0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
        // Winding such that Cross(p0 - p1, p0 - p2) points outwards.
        const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            o->SetIndex(6 * f + k, 4 * f + order[k]);
    }
    o->SetMaterialRange(0, 0, 24, 0, 36, 12, PRIM_TRIANGLELIST, 0, -1);
}

TEST_F(EngineTest, FlatAndSmoothNormalsOfCube)
{
    CMemObject* o = NewObject();
    BuildCube24(o);
    o->m_nCreateFlags |= OBJCREATE_FLATNORMALS;
    o->CommitVertices(1);
    EXPECT_EQ(o->GetCreateFlags() & OBJCREATE_FLATNORMALS, 0u);
    const float axes[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        for (int v = 0; v < 4; ++v) {
            C3DVector n;
            o->GetVertexNormal(&n, 4 * f + v);
            EXPECT_NEAR(n.x, axes[f][0], 1e-5f);
            EXPECT_NEAR(n.y, axes[f][1], 1e-5f);
            EXPECT_NEAR(n.z, axes[f][2], 1e-5f);
        }

    o->Lock();
    o->m_nCreateFlags |= OBJCREATE_SMOOTHNORMALS | OBJCREATE_FLATNORMALS;
    o->CommitVertices(1);
    const float k = 1.0f / std::sqrt(3.0f);
    for (uint32_t v = 0; v < 24; ++v) {
        C3DVector p, n;
        o->GetVertexPosition(&p, v);
        o->GetVertexNormal(&n, v);
        EXPECT_NEAR(n.x, p.x * k, 1e-5f) << v;
        EXPECT_NEAR(n.y, p.y * k, 1e-5f) << v;
        EXPECT_NEAR(n.z, p.z * k, 1e-5f) << v;
    }
}

TEST_F(EngineTest, SmoothNormalIsNormalisedSumOfFaceNormals)
{
    // Vertex 0 shared by three triangles of normals z, z and y: the sum (0, 1, 2) normalised.
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(1, 5, 9), QS_OK);
    o->Lock();
    const float pos[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 5; ++i)
        o->SetVertex(i, pos[i][0], pos[i][1], pos[i][2], 0, 0, 0, 0, 0, 0, 0);
    const uint32_t idx[9] = {0, 2, 1, 0, 3, 2, 0, 4, 1};
    for (int i = 0; i < 9; ++i)
        o->SetIndex(i, idx[i]);
    o->SetMaterialRange(0, 0, 5, 0, 9, 3, PRIM_TRIANGLELIST, 0, -1);
    o->BuildSmoothNormals();
    C3DVector n, f;
    o->GetVertexNormal(&n, 0);
    // Face normals as the builder defines them: Cross(p0 - p1, p0 - p2).
    C3DVector expect = {0, 0, 0};
    for (int t = 0; t < 3; ++t) {
        C3DVector p0 = {pos[idx[3 * t]][0], pos[idx[3 * t]][1], pos[idx[3 * t]][2]};
        C3DVector p1 = {pos[idx[3 * t + 1]][0], pos[idx[3 * t + 1]][1], pos[idx[3 * t + 1]][2]};
        C3DVector p2 = {pos[idx[3 * t + 2]][0], pos[idx[3 * t + 2]][1], pos[idx[3 * t + 2]][2]};
        C3DVector a = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, b = {p0.x - p2.x, p0.y - p2.y, p0.z - p2.z};
        math.Cross(&f, &a, &b);
        math.Vec3Normalize(&f, &f);
        expect = {expect.x + f.x, expect.y + f.y, expect.z + f.z};
    }
    math.Vec3Normalize(&expect, &expect);
    EXPECT_NEAR(n.x, expect.x, 1e-5f);
    EXPECT_NEAR(n.y, expect.y, 1e-5f);
    EXPECT_NEAR(n.z, expect.z, 1e-5f);

    // Flat normals: the running normalised sum.
    o->BuildFlatNormals();
    CMemObject* two = NewObject();
    ASSERT_EQ(two->InitConstruct(1, 4, 6), QS_OK);
    two->Lock();
    // Triangle A normal (0,0,1), triangle B normal (0,1,0), sharing vertex 0.
    const float p2[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        two->SetVertex(i, p2[i][0], p2[i][1], p2[i][2], 0, 0, 0, 0, 0, 0, 0);
    const uint32_t i2[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        two->SetIndex(i, i2[i]);
    two->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, 0, -1);
    two->BuildFlatNormals();
    two->GetVertexNormal(&n, 0);
    EXPECT_NEAR(n.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(n.y), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(n.z), 0.70710678f, 1e-5f);
}

TEST_F(EngineTest, ScreenKindCommitBuildsNoNormals)
{
    CMemObject* o = NewObject(OBJCREATE_SCREEN | OBJCREATE_SMOOTHNORMALS);
    ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
    o->CommitVertices(0);
    EXPECT_NE(o->GetCreateFlags() & OBJCREATE_SMOOTHNORMALS, 0u);
    EXPECT_EQ(o->m_nUploads, 0);
}

static void BuildQuad(C3DObject* o, float x)
{
    ASSERT_EQ(o->InitConstruct(1, 4, 6), QS_OK);
    o->Lock();
    for (int v = 0; v < 4; ++v)
        o->SetVertex(v, x + (float)(v & 1), (float)(v >> 1), 0, 0xFF00FF00, 0, 0, 0, 0, 1, 0);
    const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        o->SetIndex(i, idx[i]);
    o->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, 1, -1);
    o->CommitVertices(1);
}

TEST_F(EngineTest, MergeAndNormalLines)
{
    CMemObject* a = NewObject();
    CMemObject* b = NewObject(OBJCREATE_NORMAL, OBJRENDER_CULL2 | OBJRENDER_CULL1);
    BuildQuad(a, 0);
    BuildQuad(b, 0);
    b->SetPosition({10, 0, 0});
    C3DTexture* t = NamedTexture(u"a.png");
    a->SetTextureAll(t, 0);
    CMemObject* m = NewObject();
    C3DObject* sources[2] = {a, b};
    ASSERT_EQ(m->MergeObjects(sources, 2, nullptr), QS_OK);
    EXPECT_EQ(m->GetVertexCount(), 8u);
    EXPECT_EQ(m->GetObjectIndex()->GetIndexCount(), 12u);
    ASSERT_EQ(m->GetMaterialCount(), 2u);
    const C3DMaterialRange* r1 = m->GetObjectIndex()->GetRange(1);
    EXPECT_EQ(r1->nBaseVertex, 4);
    EXPECT_EQ(r1->nStartIndex, 6);
    EXPECT_EQ(r1->nMaterial, 1);
    EXPECT_EQ(r1->nCullMode, 2);  // 0x100 wins over 0x80 when merging
    EXPECT_EQ(m->GetObjectIndex()->GetRange(0)->nCullMode, 1);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m->GetIndex(6 + i), a->GetIndex(i));  // unchanged values
    C3DVector p;
    m->GetVertexPosition(&p, 4);
    EXPECT_FLOAT_EQ(p.x, 10.0f);  // transformed by the source matrix
    EXPECT_EQ(m->GetTexture(0, 0), t);
    EXPECT_EQ(t->GetRefCount(), 2);

    CMemObject* lines = NewObject();
    C3DObject* one[1] = {a};
    ASSERT_EQ(lines->BuildNormalLines(one, 1, 2.0f, 0xFFFF0000), QS_OK);
    EXPECT_EQ(lines->GetVertexCount(), 8u);
    const C3DMaterialRange* lr = lines->GetObjectIndex()->GetRange(0);
    EXPECT_EQ(lr->nPrimitiveType, PRIM_LINELIST);
    EXPECT_EQ(lr->nPrimitiveCount, 4);
    lines->GetVertexPosition(&p, 1);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_EQ(lines->GetVertexColor(1), 0xFFFF0000u);
    EXPECT_EQ(m->MergeObjects(sources, 0, nullptr), QS_OK);
    C3DObject* self[1] = {m};
    EXPECT_EQ(m->MergeObjects(self, 1, nullptr), QS_FAIL);
}

TEST_F(EngineTest, BoundsWalkTheRangeOfTheMaterialIndex)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(2, 6, 6), QS_OK);
    o->Lock();
    const float pos[6][2] = {{0, 0}, {2, 1}, {1, 3}, {10, 10}, {11, 12}, {13, 11}};
    for (uint32_t v = 0; v < 6; ++v)
        o->SetVertex(v, pos[v][0], pos[v][1], 0, 0, pos[v][0] / 16, pos[v][1] / 16, 0, 0, 1, 0);
    o->SetIndicesSequential();
    o->SetMaterialRange(0, 0, 3, 0, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    o->SetMaterialRange(1, 0, 3, 3, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    o->CommitVertices(1);
    C3DVector mn, mx;
    o->GetBounds(&mn, &mx, 0);
    EXPECT_EQ(mn.x, 0.0f);
    EXPECT_EQ(mx.y, 12.0f);
    o->GetRangeBounds(1, &mn, &mx, 0);
    EXPECT_EQ(mn.x, 10.0f);
    EXPECT_EQ(mx.x, 13.0f);
    EXPECT_EQ(mx.y, 12.0f);
    // A range whose material index names another range is measured over that one.
    o->GetObjectIndex()->GetRange(1)->nMaterial = 0;
    o->GetRangeBounds(1, &mn, &mx, 0);
    EXPECT_EQ(mx.x, 2.0f);
    EXPECT_EQ(mx.y, 3.0f);
    C3DVector2 uvMin, uvMax;
    o->GetRangeUVBounds(1, &uvMin, &uvMax);
    EXPECT_EQ(uvMax.y, 3.0f / 16);
    // With the transform flag only the two corners are moved.
    o->SetPosition({100, 0, 0});
    o->GetRangeBounds(0, &mn, &mx, 1);
    EXPECT_EQ(mn.x, 100.0f);
    EXPECT_EQ(mx.x, 102.0f);
}

TEST_F(EngineTest, HitTestAndCache)
{
    CMemObject* o = NewObject();
    BuildQuad(o, 0);
    int32_t cache[3] = {-1, 0, 0};
    // The ray starts at b and points away from a: a triangle beyond b is no hit.
    C3DVector a = {0.2f, 0.2f, -10}, b = {0.2f, 0.2f, -5};
    EXPECT_GE(o->HitTest(&a, &b, cache), 0.0f);
    EXPECT_EQ(cache[0], -1);
    C3DVector a2 = {0.2f, 0.2f, -5}, b2 = {0.2f, 0.2f, 5};
    float d = o->HitTest(&a2, &b2, cache);
    EXPECT_LT(d, 0.0f);
    EXPECT_EQ(cache[0], 0);
    EXPECT_EQ(cache[1], 1);
    EXPECT_EQ(cache[2], 2);
    EXPECT_EQ(o->HitTest(&a2, &b2, cache), d);
    o->SetPrimitiveTypeAll(PRIM_TRIANGLESTRIP);
    int32_t empty[3] = {-1, 0, 0};
    EXPECT_EQ(o->HitTest(&a2, &b2, empty), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Textures

TEST_F(EngineTest, SharedTexturesAndCounters)
{
    C3DTexture* t1 = NamedTexture(u"pic.png");
    C3DTexture* t2 = NamedTexture(u"pic.png");
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(engine->m_plistTextures->GetRefCount((uintptr_t)t1), 2u);
    EXPECT_FALSE(t1->HasImage());
    EXPECT_EQ(StrCompareW(t1->GetName(), u"pic.png"), 0);
    EXPECT_EQ(engine->DeleteTexture(t1, true), QS_FAIL);
    EXPECT_EQ(engine->m_plistTextures->GetCount(), 1);
    EXPECT_EQ(engine->DeleteTexture(t1, true), QS_OK);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());

    // Without the share flag a new texture every time.
    C3DTexture* u1 = NamedTexture(u"pic.png", 0);
    C3DTexture* u2 = NamedTexture(u"pic.png", 0);
    EXPECT_NE(u1, u2);

    // Two managed requests: one managed and one list reference in all.
    C3DTexture* m1 = NamedTexture(u"m.png", TEXFLAG_SHARED | TEXFLAG_MANAGED);
    C3DTexture* m2 = NamedTexture(u"m.png", TEXFLAG_SHARED | TEXFLAG_MANAGED);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(engine->m_plistTextures->GetManagedRefCount((uintptr_t)m1), 1u);
    EXPECT_EQ(engine->m_plistTextures->GetRefCount((uintptr_t)m1), 1u);
    EXPECT_EQ(engine->AddTextureRef(u1), nullptr);  // not shared
    EXPECT_EQ(engine->AddTextureRef(m1), m1);
}

TEST_F(EngineTest, DeleteTextureWeighsTheThreeCounters)
{
    // use: stages holding the texture; managed and refs: the counts of its list node.
    struct Case {
        int32_t use;
        uint32_t managed, refs;
        bool plain;
        QSTATUS expected;
        uint32_t managedAfter, refsAfter;  // when it stays listed
    } cases[] = {
        {0, 0, 1, true, QS_OK, 0, 0},
        {1, 0, 1, true, QS_OK, 0, 0},     // a plain delete ignores stages without a managed hold
        {0, 0, 2, true, QS_FAIL, 0, 1},   // another list reference keeps it
        {1, 1, 1, true, QS_FAIL, 1, 1},   // held by a stage and managed
        {1, 1, 1, false, QS_FAIL, 1, 1},  // still in a stage
        {0, 0, 1, false, QS_FAIL, 0, 1},  // a managed delete needs a managed reference
        {0, 1, 1, false, QS_OK, 0, 0},
        {0, 2, 2, false, QS_FAIL, 1, 2},  // other managed holders remain
        {0, 1, 2, false, QS_FAIL, 0, 1},  // managed hold gone, one list reference left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "use " << c.use << " managed " << c.managed << " refs " << c.refs
                                          << " plain " << c.plain);
        C3DTexture* t = NamedTexture(u"three.png", TEXFLAG_SHARED);
        ASSERT_NE(t, nullptr);
        C3DRefList* list = engine->m_plistTextures;
        for (int32_t i = 0; i < c.use; ++i)
            t->AddRef();
        for (uint32_t i = 0; i < c.managed; ++i)
            list->AddManagedRef((uintptr_t)t);
        for (uint32_t i = 1; i < c.refs; ++i)
            list->AddRef((uintptr_t)t);
        int live = CMemTexture::s_nLive;
        EXPECT_EQ(engine->DeleteTexture(t, c.plain), c.expected);
        if (c.expected == QS_OK) {
            EXPECT_EQ(list->NodeOf((uintptr_t)t), nullptr);
            EXPECT_EQ(CMemTexture::s_nLive, live - 1);
            continue;
        }
        ASSERT_NE(list->NodeOf((uintptr_t)t), nullptr);
        EXPECT_EQ(list->GetManagedRefCount((uintptr_t)t), c.managedAfter);
        EXPECT_EQ(list->GetRefCount((uintptr_t)t), c.refsAfter);
        // Drop it for the next case.
        while (t->GetRefCount() > 0)
            t->ReleaseRef();
        while (list->GetRefCount((uintptr_t)t) > 1)
            list->Release((uintptr_t)t);
        while (list->GetManagedRefCount((uintptr_t)t) > 0)
            list->ReleaseManagedRef((uintptr_t)t);
        ASSERT_EQ(engine->DeleteTexture(t, true), QS_OK);
    }
}

TEST_F(EngineTest, FailedTextureLoadIsRemoved)
{
    engine->m_faults.failTextureUpload = true;
    static const uint8_t tga[18 + 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, 1, 2, 3, 4};
    EXPECT_EQ(engine->MakeTextureFromAddress(1, 82, tga, sizeof(tga), u"a.tga"), nullptr);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
    engine->m_faults.failTextureUpload = false;
    // An undecodable image: also nothing left behind.
    EXPECT_EQ(engine->MakeTextureFromAddress(1, 82, "junk", 4, u"a.tga"), nullptr);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
    // A decodable one keeps its pixels and key colour.
    C3DTexture* t = engine->MakeTextureFromAddress(1, 82, tga, sizeof(tga), u"dir/a.tga");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 1u);
    EXPECT_EQ(t->m_keyColor, 0x04030201u);  // BGRA in the file: red 3, green 2, blue 1, alpha 4
    EXPECT_EQ(static_cast<CMemTexture*>(t)->m_pixels.size(), 4u);
}

TEST_F(EngineTest, ReloadReplacesImageAndKeyColour)
{
    static const uint8_t first[18 + 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, 1, 2, 3, 4};
    // 2 x 1, 24 bits, stored BGR: bottom-left pixel red 0x30, green 0x20, blue 0x10.
    static const uint8_t second[18 + 6] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0,
                                           0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    C3DTexture* t = engine->MakeTextureFromAddress(0, 82, first, sizeof(first), u"a.tga");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->MakeTextureFromAddress(second, sizeof(second), u"b.tga"), QS_OK);
    EXPECT_EQ(t->GetWidth(), 2u);
    EXPECT_EQ(t->GetBitsPerPixel(), 24u);
    EXPECT_EQ(t->m_keyColor, 0xFF302010u);
    EXPECT_EQ(StrCompareW(t->GetName(), u"b.tga"), 0);
    // A picture that does not decode leaves the texture as it was.
    EXPECT_EQ(t->MakeTextureFromAddress("junk", 4, u"c.tga"), QS_FAIL);
    EXPECT_EQ(t->GetWidth(), 2u);
    EXPECT_EQ(t->m_keyColor, 0xFF302010u);
    EXPECT_EQ(StrCompareW(t->GetName(), u"b.tga"), 0);
}

TEST_F(EngineTest, GetPixelByDepth)
{
    // Pixels past the first: grey then alpha for 16 bits, red, green, blue, alpha for 32.
    CMemTexture block(&ctx);
    const uint8_t ga2x2[8] = {1, 2, 3, 4, 5, 6, 0x7A, 0x7B};
    EXPECT_EQ(block.GetPixel(2, 2, 16, ga2x2, 1, 1), 0x7B7A7A7Au);
    EXPECT_EQ(block.GetPixel(2, 2, 16, ga2x2, 1, 0), 0x04030303u);
    const uint8_t rgba2x1[8] = {1, 2, 3, 4, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(block.GetPixel(2, 1, 32, rgba2x1, 1, 0), 0xD4A1B2C3u);
    EXPECT_EQ(block.GetPixel(2, 1, 32, rgba2x1, 0, 1), 0u);

    CMemTexture t(&ctx);
    const uint8_t grey[1] = {0x80};
    const uint8_t greyAlpha[2] = {0x80, 0x40};
    const uint8_t rgb[3] = {0x10, 0x20, 0x30};
    const uint8_t rgba[4] = {0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(t.GetPixel(1, 1, 8, grey, 0, 0), 0xFF808080u);
    EXPECT_EQ(t.GetPixel(1, 1, 16, greyAlpha, 0, 0), 0x40808080u);
    EXPECT_EQ(t.GetPixel(1, 1, 24, rgb, 0, 0), 0xFF102030u);
    EXPECT_EQ(t.GetPixel(1, 1, 32, rgba, 0, 0), 0x40102030u);
    EXPECT_EQ(t.GetPixel(1, 1, 32, rgba, 1, 0), 0u);
    EXPECT_EQ(t.GetPixel(1, 1, 12, rgba, 0, 0), 0u);
    EXPECT_EQ(t.GetPixel(1, 1, 32, nullptr, 0, 0), 0u);
    EXPECT_EQ(t.ReleaseRef(), -1);
}

TEST_F(EngineTest, StageReferenceCounts)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(2, 3, 3), QS_OK);
    C3DTexture* t = NamedTexture(u"s.png", TEXFLAG_SHARED);
    EXPECT_EQ(o->SetTextureAll(t, 1), 2u);
    EXPECT_EQ(t->GetRefCount(), 2);
    o->SetTexture(t, 0, 1);  // same texture: nothing changes
    EXPECT_EQ(t->GetRefCount(), 2);
    o->SetTexture(t, 0, 4);
    o->SetTexture(t, 2, 0);
    EXPECT_EQ(t->GetRefCount(), 2);
    EXPECT_EQ(o->GetTexture(2, 0), nullptr);
    o->SetTexture(nullptr, 0, 1);
    EXPECT_EQ(t->GetRefCount(), 1);

    // Managed loads through the object are deleted with the last stage.
    CMemObject* p = NewObject();
    ASSERT_EQ(p->InitConstruct(2, 3, 3), QS_OK);
    ASSERT_EQ(p->MakeTextureFromAddress(TEXFLAG_SHARED, 82 | TEXTYPE_NAMEONLY, "x", 1, 0, u"m.png"), QS_OK);
    C3DTexture* m = p->GetTexture(1, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetRefCount(), 2);
    size_t before = (size_t)engine->m_plistTextures->GetCount();
    p->ReleaseTexture(0, 0);
    EXPECT_EQ((size_t)engine->m_plistTextures->GetCount(), before);
    p->ReleaseTexture(1, 0);
    EXPECT_EQ((size_t)engine->m_plistTextures->GetCount(), before - 1);

    // InitConstruct gives back the references of the stages it frees.
    ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
    EXPECT_EQ(t->GetRefCount(), 0);
    EXPECT_EQ(o->GetTexture(0, 1), nullptr);

    // An empty path clears the stage of every material.
    o->SetTextureAll(t, 0);
    EXPECT_EQ(o->LoadTextureFromFile(1, 82, u"", 0), QS_OK);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    EXPECT_EQ(t->GetRefCount(), 0);
}

TEST_F(EngineTest, DeletedTextureLeavesNoStagePointer)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
    C3DTexture* t = NamedTexture(u"d.png", 0);
    o->m_ppTextures[0] = t;  // a stage that holds it without a use count
    EXPECT_EQ(engine->DeleteTexture(t, true), QS_OK);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    C3DContainerObject* c = engine->CreateContainerObject(5, false);
    C3DTexture* t2 = NamedTexture(u"e.png", 0);
    c->SetTexture(t2);
    EXPECT_EQ(engine->DeleteTexture(t2, true), QS_OK);
    EXPECT_EQ(c->GetTexture(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Raw meshes

static void FillRawMesh(C3DObjectRaw* raw)
{
    ASSERT_EQ(raw->Init(2, 7, 9), QS_OK);
    C3DObjectRawMesh* m = raw->GetMesh();
    m->nIndexWidth = 1;
    for (uint32_t v = 0; v < 7; ++v) {
        m->pPositions[v] = {(float)v, (float)(2 * v), -(float)v};
        m->pColors[v] = 0xFF000000u | v;
        m->pSpeculars[v] = 0x11000000u | v;
        m->pUVs[v] = {0.1f * v, 0.2f * v};
        m->pNormals[v] = {0, 1, 0};
    }
    const uint32_t idx[9] = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    for (int i = 0; i < 9; ++i)
        m->pIndices[i] = idx[i];
    m->pRanges[0] = {0, -1, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, 1};
    m->pRanges[1] = {1, 0, 4, 3, 6, 3, 1, PRIM_TRIANGLELIST, 0};
    m->pMaterials[0] = DefaultMaterial();
    m->pMaterials[1] = DefaultMaterial();
    m->pMaterials[1].power = 7.0f;
}

TEST_F(EngineTest, LoadFromRawAndExportRoundTrip)
{
    C3DObjectRaw raw(&ctx);
    FillRawMesh(&raw);
    CMemObject* o = NewObject(OBJCREATE_NORMAL, OBJRENDER_CULL1 | OBJRENDER_CULL2);
    ASSERT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, nullptr), QS_OK);
    EXPECT_EQ(o->GetMaterialCount(), 2u);
    EXPECT_EQ(o->GetObjectIndex()->GetRange(0)->nCullMode, 1);
    EXPECT_EQ(o->GetObjectIndex()->GetRange(1)->nLinkedMaterial, 0);
    EXPECT_EQ(o->GetParentSubObject(0), -1);
    EXPECT_EQ(o->GetParentSubObject(1), 0);
    EXPECT_EQ(o->GetParentSubObject(2), -1);  // no such sub-object
    EXPECT_EQ(o->GetMaterial(1)->power, 7.0f);

    C3DObjectRaw out(&ctx);
    ASSERT_EQ(o->ExportToRaw(&out, 0), QS_OK);
    const C3DObjectRawMesh* a = raw.GetMesh();
    const C3DObjectRawMesh* b = out.GetMesh();
    ASSERT_EQ(b->nVertices, 7u);
    ASSERT_EQ(b->nIndices, 9u);
    EXPECT_EQ(b->nIndexWidth, (uint32_t)INDEX_TYPE_16);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(b->pIndices[i], a->pIndices[i]);
    for (uint32_t v = 0; v < 7; ++v) {
        EXPECT_EQ(std::memcmp(&a->pPositions[v], &b->pPositions[v], sizeof(C3DVector)), 0);
        EXPECT_EQ(a->pColors[v], b->pColors[v]);
        EXPECT_EQ(a->pSpeculars[v], b->pSpeculars[v]);
        EXPECT_EQ(std::memcmp(&a->pUVs[v], &b->pUVs[v], sizeof(C3DVector2)), 0);
    }
    EXPECT_EQ(b->pRanges[1].nBaseVertex, 4);
    EXPECT_EQ(b->pRanges[1].nLinkedMaterial, 0);
    EXPECT_EQ(b->pRanges[0].nCullMode, 1);
    EXPECT_EQ(b->pMaterials[1].power, 7.0f);
    raw.Release();
    out.Release();
}

TEST_F(EngineTest, LoadFromRawRefusesBadMeshes)
{
    struct Case {
        const char* what;
        void (*spoil)(C3DObjectRawMesh*);
    } cases[] = {
        {"range past the vertices", [](C3DObjectRawMesh* m) { m->pRanges[1].nVertexCount = 4; }},
        {"range past the indices", [](C3DObjectRawMesh* m) { m->pRanges[1].nIndexCount = 4; }},
        {"negative start", [](C3DObjectRawMesh* m) { m->pRanges[0].nStartIndex = -1; }},
        {"index beyond the vertices", [](C3DObjectRawMesh* m) { m->pIndices[7] = 3; }},
        {"material out of range", [](C3DObjectRawMesh* m) { m->pRanges[1].nMaterial = 2; }},
        {"linked material out of range", [](C3DObjectRawMesh* m) { m->pRanges[0].nLinkedMaterial = 9; }},
        {"too many primitives", [](C3DObjectRawMesh* m) { m->pRanges[0].nPrimitiveCount = 3; }},
        {"unknown primitive type", [](C3DObjectRawMesh* m) { m->pRanges[0].nPrimitiveType = 9; }},
    };
    for (const Case& c : cases) {
        C3DObjectRaw raw(&ctx);
        FillRawMesh(&raw);
        c.spoil(raw.GetMesh());
        CMemObject* o = NewObject();
        ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
        EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, nullptr), QS_INVALIDDATA) << c.what;
        EXPECT_EQ(o->GetVertexCount(), 3u) << c.what;  // left as it was
        raw.Release();
    }
}

TEST_F(EngineTest, MissingModelTextureKeepsGeometry)
{
    C3DObjectRaw raw(&ctx);
    FillRawMesh(&raw);
    raw.GetMesh()->ppTextureNames[0] = StrDuplicateA("missing.png");
    raw.GetMesh()->pTextureFlags[0] = 1;
    raw.GetMesh()->pTextureTypes[0] = 82;
    CMemObject* o = NewObject(OBJCREATE_NORMAL, OBJRENDER_TEXTURE0);
    EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, u"/nonexistent/"), QS_TEXTURENOTFOUND);
    EXPECT_EQ(ctx.m_nLastError, QS_TEXTURENOTFOUND);
    EXPECT_EQ(StrCompareW(ctx.m_szLastError, u"Missing file: /nonexistent/missing.png"), 0);
    EXPECT_EQ(o->GetVertexCount(), 7u);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
    // A texture folder too long for a path fails cleanly.
    std::u16string folder(300, u'f');
    EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, folder.c_str()), QS_TEXTURENOTFOUND);
    // Name-only textures load by name.
    CMemObject* named = NewObject(OBJCREATE_NORMAL, OBJRENDER_TEXTURE0 | OBJRENDER_TEXNAMEONLY);
    EXPECT_EQ(named->LoadFromRaw(&raw, nullptr, nullptr, u"tex/"), QS_OK);
    ASSERT_NE(named->GetTexture(0, 0), nullptr);
    EXPECT_EQ(StrCompareW(named->GetTexture(0, 0)->GetName(), u"tex/missing.png"), 0);
    raw.Release();
}

static std::vector<char> ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(EngineTest, ModelLoadersBySourceNameTheObject)
{
    C3DObjectRaw raw(&ctx);
    FillRawMesh(&raw);
    CMemObject* src = NewObject();
    ASSERT_EQ(src->LoadFromRaw(&raw, nullptr, nullptr, nullptr), QS_OK);
    raw.Release();
    const char* file = "r4_engine_model.3dx";
    ASSERT_EQ(src->SaveToFile(u"./r4_engine_model.3dx", RAW3DX_ALL), QS_OK);

    // From a file: the path past the data folder, or its file name when the offset is -1.
    CMemObject* o = NewObject();
    ctx.m_nRelativePathOffset = -1;
    ASSERT_EQ(o->LoadFromFile(u"./r4_engine_model.3dx", nullptr), QS_OK);
    EXPECT_EQ(o->GetVertexCount(), 7u);
    EXPECT_EQ(o->GetMaterialCount(), 2u);
    EXPECT_EQ(StrCompareW(o->GetName(), u"r4_engine_model.3dx"), 0);
    ctx.m_nRelativePathOffset = 2;
    ASSERT_EQ(o->LoadFromFileEx(u"./r4_engine_model.3dx", nullptr, nullptr, nullptr), QS_OK);
    EXPECT_EQ(StrCompareW(o->GetName(), u"r4_engine_model.3dx"), 0);
    ctx.m_nRelativePathOffset = 0;
    ASSERT_EQ(o->LoadFromFile(u"./r4_engine_model.3dx", nullptr), QS_OK);
    EXPECT_EQ(StrCompareW(o->GetName(), u"./r4_engine_model.3dx"), 0);

    // From memory: the given name.
    std::vector<char> bytes = ReadBytes(file);
    ASSERT_FALSE(bytes.empty());
    CMemObject* m = NewObject();
    ASSERT_EQ(m->MakeFromAddress(bytes.data(), (uint32_t)bytes.size(), u"models/mem.3dx"), QS_OK);
    EXPECT_EQ(m->GetVertexCount(), 7u);
    EXPECT_EQ(StrCompareW(m->GetName(), u"models/mem.3dx"), 0);
    ASSERT_EQ(m->MakeFromAddressEx(bytes.data(), (uint32_t)bytes.size(), u"other.3dx", nullptr), QS_OK);
    EXPECT_EQ(StrCompareW(m->GetName(), u"other.3dx"), 0);

    // A read that fails leaves object and name as they were.
    EXPECT_TRUE(QFailed(m->MakeFromAddress(bytes.data(), 10, u"cut.3dx")));
    EXPECT_TRUE(QFailed(m->LoadFromFile(u"./r4_no_such_model.3dx", nullptr)));
    EXPECT_EQ(StrCompareW(m->GetName(), u"other.3dx"), 0);
    EXPECT_EQ(m->GetVertexCount(), 7u);
    std::remove(file);
}

TEST_F(EngineTest, LoadersAndShapesStopWhenConstructionFails)
{
    C3DObjectRaw raw(&ctx);
    FillRawMesh(&raw);
    CMemObject* o = NewObject();
    engine->m_faults.failCreateIndex = true;
    EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, nullptr), QS_FAIL);
    EXPECT_EQ(o->GetMaterialCount(), 0u);
    EXPECT_EQ(o->GetObjectIndex(), nullptr);
    EXPECT_EQ(o->m_nOutOfRange, 0);
    float box[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(o->BuildShape(5, box), QS_FAIL);
    EXPECT_EQ(o->GetVertexCount(), 0u);
    EXPECT_EQ(o->m_nOutOfRange, 0);
    CMemObject* quad = NewObject();
    engine->m_faults.failCreateIndex = false;
    BuildQuad(quad, 0);
    engine->m_faults.failCreateIndex = true;
    C3DObject* sources[1] = {quad};
    EXPECT_EQ(o->MergeObjects(sources, 1, nullptr), QS_FAIL);
    EXPECT_EQ(o->BuildNormalLines(sources, 1, 1.0f, 0), QS_FAIL);
    EXPECT_EQ(o->GetObjectIndex(), nullptr);
    EXPECT_EQ(o->m_nOutOfRange, 0);
    engine->m_faults.failCreateIndex = false;
    raw.Release();
}

TEST_F(EngineTest, MergeReloadsTexturesFromAFolder)
{
    CMemObject* a = NewObject();
    BuildQuad(a, 0);
    C3DTexture* t = NamedTexture(u"wall.png");
    a->SetTexture(t, 0, 2);
    C3DObject* sources[1] = {a};
    CMemObject* m = NewObject();
    ASSERT_EQ(m->MergeObjects(sources, 1, u"tex/"), QS_OK);
    C3DTexture* loaded = m->GetTexture(0, 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, t);
    EXPECT_EQ(StrCompareW(loaded->GetName(), u"tex/wall.png"), 0);
    EXPECT_EQ(loaded->GetRefCount(), 1);
    // A folder too long to join with the name: the range is built without the texture.
    std::u16string folder(300, u'f');
    CMemObject* cut = NewObject();
    EXPECT_EQ(cut->MergeObjects(sources, 1, folder.c_str()), QS_FAIL);
    EXPECT_EQ(cut->GetMaterialCount(), 1u);
    EXPECT_EQ(cut->GetVertexCount(), 4u);
    EXPECT_EQ(cut->GetTexture(0, 2), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drawing through the memory renderer

TEST_F(EngineTest, RenderRecordsDraws)
{
    CMemObject* o = NewObject(OBJCREATE_NORMAL, OBJRENDER_TEXTURE0);
    BuildQuad(o, 0);
    C3DTexture* t = NamedTexture(u"q.png");
    o->SetTextureAll(t, 0);
    o->SetColor(0x80102030);
    o->Render();
    ASSERT_EQ(engine->m_draws.size(), 1u);
    const MemDrawCall& d = engine->m_draws[0];
    EXPECT_EQ(d.object, o);
    EXPECT_EQ(d.primitiveType, PRIM_TRIANGLELIST);
    EXPECT_EQ(d.primitiveCount, 2);
    EXPECT_EQ(d.color, 0x80102030u);
    EXPECT_EQ(d.textures[0], t);
    o->SetupTransforms();
    EXPECT_EQ(engine->Camera()->m_nPerspective, 1);
}

// ---------------------------------------------------------------------------------------------
// Stencil shadows

TEST_F(EngineTest, StencilVolumeOfSharedCube)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(1, 8, 36), QS_OK);
    o->Lock();
    for (int v = 0; v < 8; ++v)
        o->SetVertex(v, (v & 1) ? 1.f : -1.f, (v & 2) ? 1.f : -1.f, (v & 4) ? 1.f : -1.f, 0, 0, 0, 0, 0, 0, 0);
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    uint32_t k = 0;
    for (const auto& q : quads) {
        const uint32_t tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
        for (uint32_t i : tri)
            o->SetIndex(k++, i);
    }
    o->SetMaterialRange(0, 0, 8, 0, 36, 12, PRIM_TRIANGLELIST, 0, -1);
    o->CommitVertices(1);

    ctx.m_shadowLightDirection[0] = 0;
    ctx.m_shadowLightDirection[1] = -1;
    ctx.m_shadowLightDirection[2] = 0;
    C3DStencilShadow* s = engine->CreateStencilShadow(2, 0x80000000);
    ASSERT_NE(s, nullptr);
    C3DMatrix id;
    MatrixIdentity(&id);
    ASSERT_EQ(s->SetCaster(0, o, &id, nullptr, nullptr), QS_OK);
    EXPECT_EQ(s->GetCaster(0)->nCapacity, 1600u);
    ASSERT_EQ(s->BuildVolume(0), QS_OK);
    EXPECT_EQ(s->GetCaster(0)->nSide, 24u);
    EXPECT_EQ(s->GetCaster(0)->nCap, 24u);
    // The silhouette lies on the cube's y = +-1 ring... every side vertex is a cube corner or
    // its extrusion 10 units against the light.
    for (uint32_t i = 0; i < s->GetCaster(0)->nSide; ++i) {
        const C3DVector& p = s->GetCaster(0)->pSide[i];
        EXPECT_TRUE(std::fabs(p.x) == 1.0f && std::fabs(p.z) == 1.0f) << i;
    }
    // An empty caster builds nothing.
    EXPECT_EQ(s->BuildVolume(1), QS_OK);
    EXPECT_EQ(s->GetCaster(1)->nSide, 0u);
    // Lines add no edges.
    o->SetPrimitiveTypeAll(PRIM_LINELIST);
    ASSERT_EQ(s->BuildVolume(0), QS_OK);
    EXPECT_EQ(s->GetCaster(0)->nSide, 0u);
    EXPECT_EQ(engine->DeleteStencilShadow(s), QS_OK);
    EXPECT_EQ(engine->DeleteStencilShadow(s), QS_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Containers, shaders, lights

TEST_F(EngineTest, DeleteContainerRefusesHeldChild)
{
    C3DContainer* parent = engine->CreateContainer(1, false);
    C3DContainer* child = engine->CreateContainer(2, false);
    C3DContainer* grandchild = engine->CreateContainer(3, false);
    ASSERT_EQ(parent->AddChild(child, true), QS_OK);
    ASSERT_EQ(child->AddChild(grandchild, true), QS_OK);
    EXPECT_EQ(engine->DeleteContainer(child), QS_FAIL);
    EXPECT_EQ(child->GetChildren()->GetCount(), 1);  // nothing touched
    EXPECT_EQ(engine->m_listContainer.GetCount(), 3);
    EXPECT_EQ(engine->DeleteContainer(parent), QS_OK);
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());
    EXPECT_EQ(engine->DeleteContainer(nullptr), QS_FAIL);
    C3DContainerText* text = engine->CreateContainerText(0x12345678, true);
    EXPECT_EQ(text->GetType(), 0x345678u);
    EXPECT_EQ(text->GetKind(), CONTAINER_KIND_TEXT);
}

TEST_F(EngineTest, ShadersAndLights)
{
    C3DShader* s = engine->CreateShader(0);
    ASSERT_NE(s, nullptr);
    s->LoadFromAddress("x", 1, u"shaders\\default.dx.frag");
    EXPECT_EQ(StrCompareW(s->GetName(), u"default.dx.frag"), 0);
    ctx.m_nRelativePathOffset = 5;
    s->LoadFromFile(u"data/shaders/a.gl.frag");
    EXPECT_EQ(StrCompareW(s->GetName(), u"shaders/a.gl.frag"), 0);
    ctx.m_nRelativePathOffset = -1;
    s->LoadFromFile(u"data/shaders/a.gl.frag");
    EXPECT_EQ(StrCompareW(s->GetName(), u"a.gl.frag"), 0);
    ResPacker entry{};
    WorldCopyText(entry.szEntryName, RESPACKER_NAME_SIZE, u"transition.dx.frag");
    s->LoadFromPacker(&entry);
    EXPECT_EQ(StrCompareW(s->GetName(), u"transition.dx.frag"), 0);
    s->Release();
    EXPECT_EQ(s->GetName(), nullptr);
    EXPECT_EQ(s->SetFloat("a", 1.0f), QS_FAIL);
    EXPECT_EQ(engine->DeleteShader(s), QS_OK);
    EXPECT_EQ(engine->DeleteShader(s), QS_FAIL);
    engine->ClearRecords();
    engine->LightingInit(-1);
    engine->LightingInit(0);
    EXPECT_EQ(engine->CountCalls("SetLight"), 2u);
    EXPECT_EQ(engine->IsScreenShaderSupported(), QS_FAIL);
}

TEST_F(EngineTest, VideosAreListedAndDeleted)
{
    C3DVideo* ogg = engine->CreateVideo(0, 0);
    C3DVideo* native = engine->CreateVideo(1, 0);
    ASSERT_NE(ogg, nullptr);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(engine->m_plistVideos->GetCount(), 2);
    EXPECT_EQ(engine->DeleteVideo(ogg), QS_OK);
    EXPECT_EQ(engine->DeleteVideo(ogg), QS_FAIL);
    EXPECT_EQ(engine->DeleteVideo(native), QS_OK);
    EXPECT_TRUE(engine->m_plistVideos->IsEmpty());
}
