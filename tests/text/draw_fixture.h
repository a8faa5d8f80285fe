// A world context with the memory renderer, for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/support/MemoryRenderer.h"

// Gives each test a fresh 800 x 600 world on the memory renderer, and optionally one font of a
// chosen type. SetUp links the math object and the engine into the context; the test then creates
// its font, and teardown runs in the opposite order.
struct MemWorldFixture : public ::testing::Test {
    static constexpr uint16_t W = 800;
    static constexpr uint16_t H = 600;
    std::unique_ptr<WorldContext> ctx{new WorldContext()};
    C3DMath math;
    CMemEngine* engine = nullptr;

    void SetUp() override
    {
        ctx->m_p3DMath = &math;
        ctx->m_nVirtualWidth = W;
        ctx->m_nVirtualHeight = H;
        engine = new CMemEngine(ctx.get());
        ctx->m_p3DEngine = engine;
        ASSERT_EQ(engine->Load(nullptr), QS_OK);
    }
    void TearDown() override
    {
        if (engine) {
            engine->Release();
            delete engine;
        }
    }
    static CMemObject* Mem(C3DObject* o) { return static_cast<CMemObject*>(o); }
};

// The world with one font of type F, released after each test.
template <typename F> struct FontWorldFixture : public MemWorldFixture {
    std::unique_ptr<F> font;
    void TearDown() override
    {
        // The font goes before the base class deletes the engine that holds its mesh and textures.
        // It is null when a test never made one or has already reset it.
        if (font)
            font->Release();
        font.reset();
        MemWorldFixture::TearDown();
    }
    CMemObject* Mesh() { return Mem(font->GetMesh()); }
};
