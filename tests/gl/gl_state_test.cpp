// The renderer sends a state only when it differs from the one the driver has: frames read back
// where a skipped call would have left a wrong state.
#include "tests/gl/GlFixture.h"

namespace {

const uint32_t kClear = 0x203040;
// Half-transparent red over the clear colour.
const uint32_t kRedOverClear = 0x8F1820;

}  // namespace

TEST_F(GlTest, ObjectsInARowKeepOnlyTheirOwnStates)
{
    // Blended and textured, then opaque and untextured, then blended again: each object draws
    // with its own states whatever the previous one left.
    C3DTexture* green = SceneSolidTexture(engine, 0x00FF00, TEXTYPE_ALPHA);
    C3DObject* textured = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0 | OBJRENDER_ALPHA, 0, 0, 16, 16, 0x80FFFFFF);
    C3DObject* plain = MakeQuad(OBJRENDER_STATES, 16, 0, 32, 16, 0x800000FF);
    C3DObject* blended = MakeQuad(OBJRENDER_STATES | OBJRENDER_ALPHA, 32, 0, 48, 16, 0x80FF0000);
    ASSERT_TRUE(green && textured && plain && blended);
    textured->SetTexture(green, 0, 0);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(engine->BeginScene(), QS_OK);
        textured->Render();
        plain->Render();
        blended->Render();
        EXPECT_COLOR(Pixel(8, 8), 0x109820) << frame;
        EXPECT_COLOR(Pixel(24, 8), 0x0000FF) << frame;
        EXPECT_COLOR(Pixel(40, 8), kRedOverClear) << frame;
        EXPECT_COLOR(Pixel(56, 8), kClear) << frame;
        EXPECT_EQ(engine->EndScene(), QS_OK);
    }
}

TEST_F(GlTest, StatesChangedOutsideTheRendererAreSentAgainNextFrame)
{
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_ALPHA, 0, 0, 16, 16, 0x80FF0000);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_COLOR(Pixel(8, 8), kRedOverClear);
    EXPECT_EQ(engine->EndScene(), QS_OK);
    // Other code between frames turns blending off behind the renderer's back.
    glDisable(GL_BLEND);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_COLOR(Pixel(8, 8), kRedOverClear);
    EXPECT_EQ(engine->EndScene(), QS_OK);
}
