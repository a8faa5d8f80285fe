// Engine lists, index buffers and objects (construction, normals, merging, bounds, hit tests),
// drawn through the memory renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Qualtro3D/3DRefList.h"
#include "tests/engine/EngineFixture.h"

// ---------------------------------------------------------------------------------------------
// Reference list and index buffers

TEST(RefList, CountsAndRemoval)
{
    // A value starts with one list reference, which AddRef raises to 2. Remove lowers the count
    // and returns QS_FAIL while a reference is left, so QS_OK means that the node itself is gone.
    C3DRefList list;
    ASSERT_EQ(list.AddTail(10, true), QS_OK);
    ASSERT_EQ(list.AddTail(20, false), QS_OK);
    EXPECT_EQ(list.GetRefCount(10), 1u);
    EXPECT_EQ(list.AddRef(10), 2u);
    EXPECT_EQ(list.Remove(10), QS_FAIL);  // one reference left
    EXPECT_EQ(list.GetRefCount(10), 1u);
    EXPECT_EQ(list.Remove(10), QS_OK);
    EXPECT_EQ(list.Remove(10), QS_FAIL);  // gone
    // Managed references are counted apart from list references: this count goes from 0 to 1 and
    // back, while the node keeps its one list reference and stays listed.
    EXPECT_EQ(list.AddManagedRef(20), 1u);
    EXPECT_EQ(list.ReleaseManagedRef(20), 0u);
    EXPECT_EQ(list.ReleaseManagedRef(20), 0u);  // not below 0
    // With 10 removed, the first node is 20. GetFirst makes it the current node, on which the
    // calls below work without being given its value.
    list.GetFirst();
    EXPECT_FALSE(list.IsShared());
    EXPECT_EQ(list.AddRef(0), 2u);  // current node
    // The node holds two references here, so an ordinary removal would leave it listed with one.
    // The argument 1 drops it whatever its count.
    EXPECT_EQ(list.RemoveCurrent(1), 0u);  // forced
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(EngineTest, IndexBufferRanges)
{
    C3DObjectIndex* ib = engine->CreateObjectIndex(12, INDEX_TYPE_16);
    ASSERT_NE(ib, nullptr);
    // Three ranges and 13 indices: the sequential fill further down writes places 10, 11 and 12
    // and needs the last one.
    ASSERT_EQ(ib->Init(3, 13), QS_OK);
    // A fresh range names material 0 whatever its own number is.
    for (uint32_t r = 0; r < 3; ++r) {
        const C3DMaterialRange* range = ib->GetRange(r);
        EXPECT_EQ(range->nLinkedMaterial, -1);
        EXPECT_EQ(range->nMaterial, 0);
    }
    EXPECT_EQ(ib->GetRange(3), nullptr);
    // Setting a range also stores its own number as its material, so range 2 goes from material 0
    // to 2. The bounds functions depend on that number.
    ib->SetRange(2, 0, 4, 6, 6, 2, 1, 0, -1);
    EXPECT_EQ(ib->GetRange(2)->nMaterial, 2);
    ib->SetRange(7, 0, 4, 6, 6, 2, 1, 0, -1);  // no such range: ignored
    int32_t cull = 99, start = 99;
    // Every output is optional and null ones are skipped. The start value 99 proves that the cull
    // mode was really written, since the stored mode is 0.
    ib->GetRangeFields(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cull, nullptr, nullptr);
    EXPECT_EQ(cull, 0);
    EXPECT_EQ(start, 99);
    // Writes 0, 1, 2 to places 10, 11, 12 and returns the place after the last one, 10 + 3 = 13.
    EXPECT_EQ(ib->SetIndicesFrom(10, 3), 13u);
    EXPECT_EQ(ib->GetIndex(10), 0u);
    EXPECT_EQ(ib->GetIndex(12), 2u);
    ib->SetIndex(5, 0x12345);  // 16-bit buffer keeps the low bits
    EXPECT_EQ(ib->GetIndex(5), 0x2345u);
    // The base class answers each read with 0xFFFFFFFF, the same value an object without an index
    // buffer returns.
    C3DObjectIndex base(&ctx);
    EXPECT_EQ(base.GetIndex(3), (uint32_t)-1);
    EXPECT_EQ(engine->DeleteObjectIndex(ib), QS_OK);
    EXPECT_EQ(engine->DeleteObjectIndex(ib ? &base : nullptr), QS_FAIL);
    EXPECT_EQ(engine->CreateObjectIndex(4, 3), nullptr);
}

TEST_F(EngineTest, FailedAddFreesWhatItCouldNotList)
{
    // Each row ties a fault switch to the live counter and the list length of the kind it affects,
    // so one loop can check that a failed creation changes neither.
    struct Case {
        const char* what;
        // A pointer to member, so the loop can flip the chosen switch on this fixture's own
        // engine.
        bool MemEngineFaults::*fault;
        // The address of the static counter, not its value, because the loop reads it again after
        // each creation.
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
        // Counts are compared with their values just before the attempt, because the engine may
        // already own instances of this kind.
        int live = *c.live, listed = c.listed();
        engine->m_faults.*c.fault = true;
        EXPECT_EQ(c.create(), nullptr);
        EXPECT_EQ(*c.live, live);  // destroyed, not leaked
        EXPECT_EQ(c.listed(), listed);
        engine->m_faults.*c.fault = false;
        // The same request succeeds once the switch is off, which shows that the null came from
        // the fault and that the failed attempt left nothing in the way.
        EXPECT_NE(c.create(), nullptr);
        EXPECT_EQ(*c.live, live + 1);
        EXPECT_EQ(c.listed(), listed + 1);
    }
    // A texture that fails through the find-or-create path is freed too.
    engine->m_faults.failTextureCreateStep = true;
    // The texture made by the loop is still alive, so the check is for an unchanged count and not
    // for zero.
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

    // One product has a fraction to show the rounding: 801 * 1.5 = 1201.5 gives a viewport width
    // of 1201, while 601 * 2 = 1202 is exact.
    ctx.m_fScaleX = 1.5f;
    ctx.m_fScaleY = 2.0f;
    // Only the address serves as the window handle; the value is not used.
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
    // Taken before the failing restore, which has to return before it touches the camera's
    // viewport.
    int viewports = engine->Camera()->m_nViewports;
    EXPECT_EQ(engine->RestoreDisplay(&window, 800, 600, false, 32, 0), QS_FAIL);
    // The index buffer's counter stands still although only the object fails, so objects are
    // walked before index buffers. The release below follows the same order.
    EXPECT_EQ(ib->m_nRestored, 1);
    EXPECT_EQ(engine->Camera()->m_nViewports, viewports);
    EXPECT_EQ(engine->ReleaseDisplay(0), QS_FAIL);
    EXPECT_EQ(ib->m_nReleased, 1);
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST_F(EngineTest, InitConstructPicksIndexWidth)
{
    // A 16-bit index cannot reach past vertex 65535, so 70000 vertices force 32 bits and set
    // OBJCREATE_INDEX32, even against OBJCREATE_INDEX16. With 100 vertices, 70000 indices also
    // give 32 bits, but without setting that flag, and an explicit OBJCREATE_INDEX16 keeps the
    // buffer at 16.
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
        // The two width flags must not stand side by side, so a forced 32-bit buffer clears the
        // 16-bit request.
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
    // The direct colour option is passed as a render flag but ends up among the create flags.
    EXPECT_EQ(a->GetCreateFlags(), OBJCREATE_NORMAL | OBJCREATE_DIRECTCOLOR);
    EXPECT_EQ(b->GetCreateFlags(), OBJCREATE_SCREEN | OBJCREATE_SHARED);
    EXPECT_FLOAT_EQ(a->m_fPointSize, 100.0f);
    EXPECT_EQ(engine->CreateObject(0x100, 0), nullptr);  // no kind bit
    // Alpha replaces the top byte only; the white of a new object stays, giving 0x80FFFFFF.
    a->SetAlpha(0x80);
    EXPECT_EQ(a->GetColor(), 0x80FFFFFFu);
    C3DVector mn, mx;
    // No vertices exist before InitConstruct, so the start values of the search come back. They
    // are not a usable box.
    a->GetBounds(&mn, &mx, 0);
    EXPECT_EQ(mn.x, 3.4028235e38f);
    EXPECT_EQ(mx.y, 1.1754944e-38f);
    // Shared object: two references, two deletes.
    engine->m_plistObjects->AddRef((uintptr_t)b);
    // The first delete only takes the count from 2 to 1 and reports QS_FAIL, leaving the object
    // usable. The second takes the last reference and destroys it.
    EXPECT_EQ(engine->DeleteObject(b), QS_FAIL);
    EXPECT_EQ(engine->DeleteObject(b), QS_OK);
    EXPECT_EQ(engine->DeleteObject(b), QS_FAIL);
}

TEST_F(EngineTest, ObjectWithoutIndexBufferIsSafe)
{
    // InitConstruct is left out on purpose: each call below must cope with a missing index buffer
    // and give a neutral result.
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
    // The object is built once first, so the failing call has old vertices, stages and an index
    // buffer to clear away.
    ASSERT_EQ(o->InitConstruct(2, 4, 6), QS_OK);
    engine->m_faults.failCreateIndex = true;
    EXPECT_EQ(o->InitConstruct(3, 8, 12), QS_FAIL);
    EXPECT_EQ(o->GetMaterialCount(), 0u);
    EXPECT_EQ(o->GetVertexCount(), 0u);
    EXPECT_EQ(o->GetObjectIndex(), nullptr);
    EXPECT_EQ(o->m_ppTextures, nullptr);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    // The index buffer of the first, successful construction must be gone from the engine as well.
    EXPECT_TRUE(engine->m_plistObjectsIndex->IsEmpty());
    engine->m_faults.failCreateIndex = false;
    EXPECT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
}

// Cube of 24 vertices (4 per face), 12 triangles in one list; faces wound outwards.
static void BuildCube24(C3DObject* o)
{
    // ASSERT_EQ needs a function that returns void, and a failure leaves this function only, not
    // the test that called it.
    ASSERT_EQ(o->InitConstruct(1, 24, 36), QS_OK);
    // Each cube corner appears three times, once per adjoining face, so every copy can carry the
    // normal of its own face.
    const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // +z
        {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},  // -z
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      // +x
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},  // -x
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},      // +y
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},  // -y
    };
    // The object is still locked on return, so the caller can set the normal flags before it
    // commits.
    o->Lock();
    for (int f = 0; f < 6; ++f) {
        for (int v = 0; v < 4; ++v)
            o->SetVertex(4 * f + v, faces[f][v][0], faces[f][v][1], faces[f][v][2], 0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
        // Winding such that Cross(p0 - p1, p0 - p2) points outwards.
        const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
        // Face f owns vertices 4f to 4f + 3 and indices 6f to 6f + 5: face 2 uses vertices 8 to 11
        // and indices 12 to 17.
        for (int k = 0; k < 6; ++k)
            o->SetIndex(6 * f + k, 4 * f + order[k]);
    }
    o->SetMaterialRange(0, 0, 24, 0, 36, 12, PRIM_TRIANGLELIST, 0, -1);
}

TEST_F(EngineTest, FlatAndSmoothNormalsOfCube)
{
    CMemObject* o = NewObject();
    BuildCube24(o);
    // The flag is a request to the next commit, which builds the normals and then clears it.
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
    // With both requests set the smooth one wins, as the diagonal normals expected below show.
    o->m_nCreateFlags |= OBJCREATE_SMOOTHNORMALS | OBJCREATE_FLATNORMALS;
    o->CommitVertices(1);
    // Three unit face normals at right angles add up to a vector of length sqrt(3). Corner
    // coordinates are 1 or -1, so the position times k is the expected normal. This needs copies
    // at the same position to be joined although their vertex numbers differ, with each face
    // counting once even where two of its triangles meet at the corner.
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
    // Called directly, so neither the create flags nor a commit take part.
    o->BuildSmoothNormals();
    C3DVector n, f;
    o->GetVertexNormal(&n, 0);
    // Face normals as the builder defines them: Cross(p0 - p1, p0 - p2).
    C3DVector expect = {0, 0, 0};
    // For the first triangle a = (0, -1, 0) and b = (-1, 0, 0), whose cross product is (0, 0, -1).
    // The second gives the same and the third gives (0, 1, 0), so the sum is (0, 1, -2) before it
    // is normalised.
    for (int t = 0; t < 3; ++t) {
        C3DVector p0 = {pos[idx[3 * t]][0], pos[idx[3 * t]][1], pos[idx[3 * t]][2]};
        C3DVector p1 = {pos[idx[3 * t + 1]][0], pos[idx[3 * t + 1]][1], pos[idx[3 * t + 1]][2]};
        C3DVector p2 = {pos[idx[3 * t + 2]][0], pos[idx[3 * t + 2]][1], pos[idx[3 * t + 2]][2]};
        C3DVector a = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, b = {p0.x - p2.x, p0.y - p2.y, p0.z - p2.z};
        math.Cross(&f, &a, &b);
        // Normalising each face first gives every triangle the same weight, whatever its area.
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
    // Two unit normals at right angles add up to length sqrt(2), leaving 1 / sqrt(2) = 0.7071 for
    // each part. The sign depends on the winding, so fabs keeps it out of the check.
    EXPECT_NEAR(std::fabs(n.y), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(n.z), 0.70710678f, 1e-5f);
}

TEST_F(EngineTest, ScreenKindCommitBuildsNoNormals)
{
    CMemObject* o = NewObject(OBJCREATE_SCREEN | OBJCREATE_SMOOTHNORMALS);
    ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK);
    o->CommitVertices(0);
    // A commit that builds normals clears its request, as the cube test shows for flat ones, so
    // the surviving flag means that none were built.
    EXPECT_NE(o->GetCreateFlags() & OBJCREATE_SMOOTHNORMALS, 0u);
    EXPECT_EQ(o->m_nUploads, 0);
}


TEST_F(EngineTest, MergeAndNormalLines)
{
    CMemObject* a = NewObject();
    CMemObject* b = NewObject(OBJCREATE_NORMAL, OBJRENDER_CULL2 | OBJRENDER_CULL1);
    BuildQuad(a, 0);
    BuildQuad(b, 0);
    // The offset goes into the object's matrix, not its vertices, so it can only show up in the
    // merged positions if the merge applies that matrix.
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
    // The sources are laid out one after the other: 4 vertices and 6 indices of a come first, so
    // b's range starts at vertex 4 and index 6.
    EXPECT_EQ(r1->nBaseVertex, 4);
    EXPECT_EQ(r1->nStartIndex, 6);
    EXPECT_EQ(r1->nMaterial, 1);
    EXPECT_EQ(r1->nCullMode, 2);  // 0x100 wins over 0x80 when merging
    EXPECT_EQ(m->GetObjectIndex()->GetRange(0)->nCullMode, 1);
    // Indices are copied without an offset because nBaseVertex supplies it: index value 2 in this
    // range means merged vertex 4 + 2 = 6.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m->GetIndex(6 + i), a->GetIndex(i));  // unchanged values
    C3DVector p;
    m->GetVertexPosition(&p, 4);
    EXPECT_FLOAT_EQ(p.x, 10.0f);  // transformed by the source matrix
    EXPECT_EQ(m->GetTexture(0, 0), t);
    // One reference for the stage of a and one for the stage of the merged object.
    EXPECT_EQ(t->GetRefCount(), 2);

    CMemObject* lines = NewObject();
    C3DObject* one[1] = {a};
    // Every source vertex yields a pair, its position and the tip of its normal: 4 vertices make 8
    // line vertices and 4 lines. Vertex 1 is the first tip, 2.0 along z from the quad.
    ASSERT_EQ(lines->BuildNormalLines(one, 1, 2.0f, 0xFFFF0000), QS_OK);
    EXPECT_EQ(lines->GetVertexCount(), 8u);
    const C3DMaterialRange* lr = lines->GetObjectIndex()->GetRange(0);
    EXPECT_EQ(lr->nPrimitiveType, PRIM_LINELIST);
    EXPECT_EQ(lr->nPrimitiveCount, 4);
    lines->GetVertexPosition(&p, 1);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_EQ(lines->GetVertexColor(1), 0xFFFF0000u);
    EXPECT_EQ(m->MergeObjects(sources, 0, nullptr), QS_OK);
    // An object cannot be source and target at once, so the call is refused.
    C3DObject* self[1] = {m};
    EXPECT_EQ(m->MergeObjects(self, 1, nullptr), QS_FAIL);
}

TEST_F(EngineTest, BoundsWalkTheRangeOfTheMaterialIndex)
{
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(2, 6, 6), QS_OK);
    o->Lock();
    // Texture coordinates are these positions divided by 16, a power of two, so the exact
    // comparison further down holds.
    const float pos[6][2] = {{0, 0}, {2, 1}, {1, 3}, {10, 10}, {11, 12}, {13, 11}};
    for (uint32_t v = 0; v < 6; ++v)
        o->SetVertex(v, pos[v][0], pos[v][1], 0, 0, pos[v][0] / 16, pos[v][1] / 16, 0, 0, 1, 0);
    o->SetIndicesSequential();
    o->SetMaterialRange(0, 0, 3, 0, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    // Both ranges have base vertex 0; this one reaches vertices 3 to 5 through its start index 3.
    o->SetMaterialRange(1, 0, 3, 3, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    o->CommitVertices(1);
    C3DVector mn, mx;
    o->GetBounds(&mn, &mx, 0);
    EXPECT_EQ(mn.x, 0.0f);
    // The whole object spans both ranges; the highest y, 12, belongs to vertex 4 in the second
    // one.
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
    // Range 0 spans x from 0 to 2, so the shift gives 100 to 102. Because only the corners are
    // moved, a rotated object may reach outside the box it gets.
    o->GetRangeBounds(0, &mn, &mx, 1);
    EXPECT_EQ(mn.x, 100.0f);
    EXPECT_EQ(mx.x, 102.0f);
}

TEST_F(EngineTest, HitTestAndCache)
{
    CMemObject* o = NewObject();
    BuildQuad(o, 0);
    // A first entry of -1 marks the cache as empty; a hit fills in the three numbers of its
    // triangle.
    int32_t cache[3] = {-1, 0, 0};
    // The ray starts at b and points away from a: a triangle beyond b is no hit.
    C3DVector a = {0.2f, 0.2f, -10}, b = {0.2f, 0.2f, -5};
    // The sign carries the result: zero or more is a miss, and the cache stays empty.
    EXPECT_GE(o->HitTest(&a, &b, cache), 0.0f);
    EXPECT_EQ(cache[0], -1);
    C3DVector a2 = {0.2f, 0.2f, -5}, b2 = {0.2f, 0.2f, 5};
    float d = o->HitTest(&a2, &b2, cache);
    // The quad now lies between the two points, behind b2 as seen along the ray, so the distance
    // is negative, which means a hit.
    EXPECT_LT(d, 0.0f);
    EXPECT_EQ(cache[0], 0);
    EXPECT_EQ(cache[1], 1);
    EXPECT_EQ(cache[2], 2);
    // Asking again with the filled cache must give exactly the same distance.
    EXPECT_EQ(o->HitTest(&a2, &b2, cache), d);
    o->SetPrimitiveTypeAll(PRIM_TRIANGLESTRIP);
    // A fresh cache, so that the triangle remembered from the list cannot answer for the strip,
    // which gives no hit.
    int32_t empty[3] = {-1, 0, 0};
    EXPECT_EQ(o->HitTest(&a2, &b2, empty), 0.0f);
}
