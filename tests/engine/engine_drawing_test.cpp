// Engine drawing through the memory renderer, stencil shadow volumes, containers, shaders,
// lights and videos.
#include <gtest/gtest.h>

#include <cmath>

#include "Qualtro3D/3DContainer.h"
#include "Qualtro3D/3DVideo.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/engine/EngineFixture.h"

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
    // The size check must be an ASSERT, because the next line indexes m_draws[0] and would read
    // past an empty list if Render had recorded nothing.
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
    // The bits of v choose the corner: bit 0 sets x, bit 1 sets y and bit 2 sets z, with a set bit
    // meaning +1. Corner 5 (binary 101) is therefore (1, -1, 1). The face table below depends on
    // this numbering.
    for (int v = 0; v < 8; ++v)
        o->SetVertex(v, (v & 1) ? 1.f : -1.f, (v & 2) ? 1.f : -1.f, (v & 4) ? 1.f : -1.f, 0, 0, 0, 0, 0, 0, 0);
    // Each row walks round the edge of one face, so splitting it as 0-1-2 and 0-2-3 covers the
    // face without overlap: {0, 1, 3, 2} gives triangles 0,1,3 and 0,3,2. All six rows wind the
    // same way, with (b - a) x (c - a) pointing into the cube, so two neighbouring faces run along
    // their shared edge in opposite directions. Keep this when editing a row.
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    uint32_t k = 0;
    for (const auto& q : quads) {
        const uint32_t tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
        for (uint32_t i : tri)
            o->SetIndex(k++, i);
    }
    o->SetMaterialRange(0, 0, 8, 0, 36, 12, PRIM_TRIANGLELIST, 0, -1);
    o->CommitVertices(1);

    // The light runs straight along y, so the four upright faces are edge-on to it and the outline
    // is a ring of four edges.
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
    // Four outline edges, each extruded into a quad of two triangles, give 4 * 2 * 3 = 24
    // vertices.
    EXPECT_EQ(s->GetCaster(0)->nSide, 24u);
    EXPECT_EQ(s->GetCaster(0)->nCap, 24u);
    // The silhouette lies on the cube's y = +-1 ring... every side vertex is a cube corner or
    // its extrusion 10 units against the light.
    for (uint32_t i = 0; i < s->GetCaster(0)->nSide; ++i) {
        // Extrusion moves a point only along y, so x and z must still be exactly 1 or -1, and they
        // can be compared without a tolerance.
        const C3DVector& p = s->GetCaster(0)->pSide[i];
        EXPECT_TRUE(std::fabs(p.x) == 1.0f && std::fabs(p.z) == 1.0f) << i;
    }
    // An empty caster builds nothing.
    EXPECT_EQ(s->BuildVolume(1), QS_OK);
    EXPECT_EQ(s->GetCaster(1)->nSide, 0u);
    // Lines add no edges.
    o->SetPrimitiveTypeAll(PRIM_LINELIST);
    // SetCaster is not called again, so the build has to pick up the object's current primitive
    // type. The count was 24 after the first build, and zero shows that a rebuild starts over
    // instead of keeping old sides.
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
    // The child is still held by its parent, so it can't be deleted on its own. Deleting the
    // parent further down takes the child and grandchild with it, which empties the engine's list
    // of three.
    EXPECT_EQ(engine->DeleteContainer(child), QS_FAIL);
    EXPECT_EQ(child->GetChildren()->GetCount(), 1);  // nothing touched
    EXPECT_EQ(engine->m_listContainer.GetCount(), 3);
    EXPECT_EQ(engine->DeleteContainer(parent), QS_OK);
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());
    EXPECT_EQ(engine->DeleteContainer(nullptr), QS_FAIL);
    C3DContainerText* text = engine->CreateContainerText(0x12345678, true);
    // Only the low 24 bits of the type are returned: 0x12345678 loses its top byte 0x12 and
    // becomes 0x345678.
    EXPECT_EQ(text->GetType(), 0x345678u);
    EXPECT_EQ(text->GetKind(), CONTAINER_KIND_TEXT);
}

TEST_F(EngineTest, ShadersAndLights)
{
    C3DShader* s = engine->CreateShader(0);
    ASSERT_NE(s, nullptr);
    s->LoadFromAddress("x", 1, u"shaders\\default.dx.frag");
    EXPECT_EQ(StrCompareW(s->GetName(), u"default.dx.frag"), 0);
    // The offset is the number of leading characters to drop from the path: 5 removes "data/" and
    // leaves "shaders/a.gl.frag". With -1, the name is cut down to what follows the last
    // separator.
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
    // Release empties the shader but does not remove it from the engine: its name is null and
    // setting a constant fails, yet DeleteShader still succeeds once.
    EXPECT_EQ(s->GetName(), nullptr);
    EXPECT_EQ(s->SetFloat("a", 1.0f), QS_FAIL);
    EXPECT_EQ(engine->DeleteShader(s), QS_OK);
    EXPECT_EQ(engine->DeleteShader(s), QS_FAIL);
    // Earlier calls are wiped from the record so that the count below covers just the two
    // LightingInit calls.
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
    // Videos created with either first argument go into the same list, so one count covers both.
    EXPECT_EQ(engine->m_plistVideos->GetCount(), 2);
    EXPECT_EQ(engine->DeleteVideo(ogg), QS_OK);
    EXPECT_EQ(engine->DeleteVideo(ogg), QS_FAIL);
    EXPECT_EQ(engine->DeleteVideo(native), QS_OK);
    EXPECT_TRUE(engine->m_plistVideos->IsEmpty());
}
