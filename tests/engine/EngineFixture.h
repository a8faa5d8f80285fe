// Shared by the engine tests: their fixture and a quad builder.
#pragma once

#include <gtest/gtest.h>

#include "Qualtro3D/3DMath.h"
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

// A green quad of two triangles in one list, from x to x + 1.
inline void BuildQuad(C3DObject* o, float x)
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
