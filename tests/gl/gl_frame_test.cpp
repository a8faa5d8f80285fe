// Frames drawn through the OpenGL renderer and read back with glReadPixels.
#include "tests/gl/GlFixture.h"

#include <cmath>
#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DStencilShadow.h"
#include "Qualtro3D_GL/3DStencilShadowGL.h"
#include "Qualtro3D_GL/3DTextureGL.h"

namespace {

// The tests draw quads between BeginScene and a pixel read, then compare colours inside and
// outside the drawn area. This is the colour a pixel keeps where nothing was drawn, unless a test
// sets m_colorClear itself. Its three channels differ, so a swap of red and blue shows up in the
// background too.
const uint32_t kClear = 0x203040;

// A 24-bit texture of w x h texels given top row first as 0xRRGGBB (stored bottom row first).
C3DTexture* PictureTexture(C3DEngine* engine, int w, int h, const uint32_t* topFirst, uint32_t flags = TEXFLAG_SINGLE_LEVEL,
                           uint32_t type = TEXTYPE_FILTER_POINT)
{
    C3DTexture* t = engine->CreateTexture(flags, type);
    if (!t)
        return nullptr;
    // Rows are packed without padding, w * 3 bytes each, so an odd width gives rows that do not
    // end on a 4-byte boundary.
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Turns the picture upside down: with h = 2, stored row 0 takes source row 1, the
            // bottom one. Callers can then write their images as they look on screen.
            uint32_t c = topFirst[(size_t)(h - 1 - y) * w + x];
            uint8_t* p = &px[((size_t)y * w + x) * 3];
            p[0] = (c >> 16) & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = c & 0xFF;
        }
    if (QFailed(t->MakeFromRaw((uint32_t)w, (uint32_t)h, 24, px.data(), u"picture")))
        return nullptr;
    return t;
}

}  // namespace

TEST_F(GlTest, ScreenQuadsLandWhereTheirMatrixPutsThem)
{
    // The quad spans 0 to 16 on both axes, so the position moves it to x 24 to 40 and y 16 to 32.
    // Pixel (8, 8) would be red if the translation were lost, and (42, 22) lies just past the
    // right edge.
    C3DObject* o = MakeQuad(OBJRENDER_STATES, 0, 0, 16, 16, 0xFFFF0000);
    ASSERT_NE(o, nullptr);
    o->SetPosition({24.0f, 16.0f, 0.0f});
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_COLOR(Pixel(30, 22), 0xFF0000);
    EXPECT_COLOR(Pixel(25, 17), 0xFF0000);
    EXPECT_COLOR(Pixel(8, 8), kClear);
    EXPECT_COLOR(Pixel(42, 22), kClear);
    // The projection kept the camera's screen matrix; the model-view stack is back to the view.
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // A bytewise comparison works because the matrix is expected to be loaded as it stands,
    // without any arithmetic that could round it.
    EXPECT_EQ(std::memcmp(projection, ctx->m_matScreen.m, sizeof(projection)), 0);
    // A depth of 1 means that only the base matrix is left, so each push made while drawing had
    // its pop.
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), 1);
    EXPECT_EQ(engine->EndScene(), QS_OK);
}

TEST_F(GlTest, VertexColoursAreStoredAsBytesAndDrawnInTheirOwnChannels)
{
    C3DObject* red = MakeQuad(OBJRENDER_STATES, 8, 8, 24, 40, 0xFFFF0000);
    C3DObject* blue = MakeQuad(OBJRENDER_STATES, 32, 8, 56, 40, 0xFF0000FF);
    ASSERT_TRUE(red && blue);
    red->Lock();
    // The colour goes in as 0xAARRGGBB but is stored as the bytes R, G, B, A, the order OpenGL
    // reads for four unsigned bytes. 0xFF102030 therefore becomes 10 20 30 FF at offset 12 of the
    // record.
    red->SetVertexColor(3, 0xFF102030);
    red->SetVertexUV(3, 0.25f, 0.25f);
    uint8_t stride = 0;
    const uint8_t* v = static_cast<const uint8_t*>(red->GetVertexData(&stride));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(stride, 24);
    const uint8_t* record = v + 3 * stride;
    const uint8_t bytes[4] = {0x10, 0x20, 0x30, 0xFF};
    EXPECT_EQ(std::memcmp(record + 12, bytes, 4), 0);
    float uv[2];
    std::memcpy(uv, record + 16, sizeof(uv));
    EXPECT_EQ(uv[0], 0.25f);
    // V is stored flipped, as 1 - 0.25 = 0.75, because texture rows run from the bottom up.
    // GetVertexUV undoes the flip, so callers get 0.25 back.
    EXPECT_EQ(uv[1], 0.75f);
    EXPECT_EQ(red->GetVertexColor(3), 0xFF102030u);
    C3DVector2 back;
    red->GetVertexUV(&back, 3);
    EXPECT_EQ(back.y, 0.25f);
    // Vertex 3 has to be red again before drawing, or its dark colour would be interpolated into
    // the pixel tested at (16, 24). The changed UV can stay, as this quad has no texture.
    red->SetVertexColor(3, 0xFFFF0000);
    red->CommitVertices(1);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    red->Render();
    blue->Render();
    EXPECT_COLOR(Pixel(16, 24), 0xFF0000);
    EXPECT_COLOR(Pixel(44, 24), 0x0000FF);
    EXPECT_COLOR(Pixel(28, 24), kClear);
}

// With OpenGL's default unpack alignment of 4, each 9-byte row would be read as 12 bytes and the
// second row would start 3 bytes late. Six different colours make such a shift visible.
TEST_F(GlTest, OddWidth24BitImagesKeepTheirRows)
{
    // 3 x 2 texels: each row is 9 bytes, not a multiple of 4.
    const uint32_t image[6] = {0xFFFFFF, 0x000000, 0xFFFF00,   // top
                               0xFF0000, 0x00FF00, 0x0000FF};  // bottom
    C3DTexture* t = PictureTexture(engine, 3, 2, image);
    ASSERT_NE(t, nullptr);
    // At 48 x 32 pixels each texel covers a 16 x 16 block, and the white vertex colour leaves the
    // texel colours unchanged.
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0, 0, 0, 48, 32, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    o->SetTexture(t, 0, 0);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    // Samples the middle of each block, at x 8, 24, 40 and y 8, 24, far from the texel borders.
    // Row 0 is the top row both in the image and in the frame.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_COLOR(Pixel(8 + 16 * x, 8 + 16 * y), image[3 * y + x]) << x << "," << y;
}

TEST_F(GlTest, AlphaImagesOf8BitsBlendTheVertexColourByCoverage)
{
    C3DTexture* atlas = SceneCoverageAtlas(engine, TEXFLAG_SINGLE_LEVEL);
    ASSERT_NE(atlas, nullptr);
    // The quad shows coverage 0 at x 8, where the background must survive, and full coverage at x
    // 24, where the vertex colour must arrive unmixed. A pixel at x 48 is outside the quad.
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_ALPHA | OBJRENDER_TEXTURE0, 0, 0, 32, 48, 0xFFFFC000);
    ASSERT_NE(o, nullptr);
    o->SetTexture(atlas, 0, 0);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_COLOR(Pixel(8, 24), kClear);
    EXPECT_COLOR(Pixel(24, 24), 0xFFC000);
    EXPECT_COLOR(Pixel(48, 24), kClear);
}

// Calls only the function that picks the filter, so it needs neither the fixture nor an OpenGL
// context.
TEST(GlTexture, MinificationFilterOfTheType)
{
    struct Case {
        uint32_t type;
        bool singleLevel;
        GLint filter;
    };
    // Mipmapped minification is expected only when the type asks for mipmaps, no other flag
    // overrides it and the lower levels exist. A filter that names missing levels would make the
    // texture incomplete.
    const Case cases[] = {
        {TEXTYPE_MIPMAPS, false, GL_LINEAR_MIPMAP_LINEAR},
        {TEXTYPE_MIPMAPS, true, GL_LINEAR},  // only level 0 exists
        {TEXTYPE_MIPMAPS | TEXTYPE_MIP_LINEAR, false, GL_LINEAR},
        {TEXTYPE_MIPMAPS | TEXTYPE_MIP_POINT, false, GL_NEAREST},
        {TEXTYPE_MIPMAPS | TEXTYPE_NO_ANISOTROPIC, false, GL_LINEAR},
        {0, false, GL_LINEAR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinFilterGL(c.type, c.singleLevel), c.filter) << std::hex << c.type << " " << c.singleLevel;
}

TEST(GlTexture, UploadFormatsOfTheDepths)
{
    struct Case {
        uint32_t bits, type;
        bool supported;
        GLint internalFormat;
        GLenum format;
    };
    // The plain numbers 1 to 4 are OpenGL's old way of giving an internal format as a count of
    // components. The alpha type turns an 8-bit image into GL_ALPHA, while a 24-bit image stays
    // RGB even with that type.
    const Case cases[] = {
        {8, 0, true, 1, GL_LUMINANCE},          {8, TEXTYPE_ALPHA, true, GL_ALPHA8, GL_ALPHA},
        {16, 0, true, 2, GL_LUMINANCE_ALPHA},   {24, TEXTYPE_ALPHA, true, 3, GL_RGB},
        {32, 0, true, 4, GL_RGBA},              {12, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        GLint internalFormat = 0;
        GLenum format = 0;
        EXPECT_EQ(TextureFormatGL(c.bits, c.type, &internalFormat, &format), c.supported) << c.bits;
        // For a refused depth only the return value counts; the two outputs are not checked.
        if (c.supported) {
            EXPECT_EQ(internalFormat, c.internalFormat) << c.bits;
            EXPECT_EQ(format, c.format) << c.bits;
        }
    }
}

TEST_F(GlTest, ScreenCopiesTakeThePowerOfTwoAtTheLowerLeft)
{
    // The bottom half of the frame is red, the top half the clear colour.
    C3DObject* o = MakeQuad(OBJRENDER_STATES, 0, H / 2, W, H, 0xFFFF0000);
    C3DTexture* t = engine->CreateTexture(1, 0x52);
    std::vector<uint8_t> black(4 * 4 * 3, 0);
    ASSERT_TRUE(o && t);
    // Gives the texture a small image first, so that the 64 x 64 size found later can only come
    // from the copy.
    ASSERT_EQ(t->MakeFromRaw(4, 4, 24, black.data(), nullptr), QS_OK);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    ASSERT_EQ(t->CopyFromScreen(0, 1, 0, 0), QS_OK);  // the real size, 64 x 48, rounded up
    GLint w = 0, h = 0;
    // These queries answer for the texture bound at the moment, so they rely on CopyFromScreen
    // leaving t bound.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    std::vector<uint8_t> texels((size_t)w * h * 3);
    // Makes glGetTexImage write rows without padding, which is how the buffer is sized and
    // indexed. At 64 texels a row is 192 bytes and would fit the default alignment as well, but
    // the indexing should not depend on that.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Row 0 of the texture is the bottom row of the frame.
    EXPECT_EQ(texels[0], 0xFF);
    EXPECT_EQ(texels[1], 0x00);
    // The frame has 48 rows, so its top row is texture row 47. Rows 48 to 63 exist only because
    // the height was rounded up, and they are not checked.
    const uint8_t* top = &texels[(size_t)(H - 1) * w * 3];
    EXPECT_EQ(top[0], 0x20);
    EXPECT_EQ(top[2], 0x40);
}

TEST_F(GlTest, CopiesBetweenFramesTakeTheFrameLastShown)
{
    // A red frame is shown; a transition started before the next frame copies the screen.
    ctx->m_colorClear = 0xFFFF0000;
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->EndScene(), QS_OK);
    // After the swap the back buffer is undefined unless the format keeps it: make it plainly
    // something else.
    if (!engine->m_device.bSwapCopy) {
        // Blue makes the two sources distinguishable: a copy taken from the back buffer would give
        // 0000FF, the shown frame FF0000. When the swap keeps the back buffer, it still holds the
        // red frame and nothing needs overwriting.
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    C3DTexture* t = engine->CreateTexture(1, 0x52);
    std::vector<uint8_t> black(4 * 4 * 3, 0);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->MakeFromRaw(4, 4, 24, black.data(), nullptr), QS_OK);
    ASSERT_EQ(t->CopyFromScreen(0, 1, 0, 0), QS_OK);
    std::vector<uint8_t> texels(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Texture rows are 64 texels wide, so the middle of the frame is at (24 * 64 + 32) * 3 = byte
    // 4704.
    const uint8_t* middle = &texels[((size_t)(H / 2) * 64 + W / 2) * 3];
    EXPECT_EQ(middle[0], 0xFF);
    EXPECT_EQ(middle[1], 0x00);
    EXPECT_EQ(middle[2], 0x00);
}

TEST_F(GlTest, SingleLevelTexturesOfTheMipmapTypeAreComplete)
{
    // 16 x 16 red texels drawn on 4 x 4 pixels: the minification filter must not ask for levels
    // that were never made, or the texture does not count and the quad stays white.
    std::vector<uint32_t> red(16 * 16, 0xFF0000);
    C3DTexture* t = PictureTexture(engine, 16, 16, red.data(), TEXFLAG_SINGLE_LEVEL, TEXTYPE_MIPMAPS);
    ASSERT_NE(t, nullptr);
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0, 4, 4, 8, 8, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    o->SetTexture(t, 0, 0);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_COLOR(Pixel(5, 5), 0xFF0000);
    // The filter is read back from the texture object itself, because a correct pixel alone would
    // not tell which filter was set.
    glBindTexture(GL_TEXTURE_2D, static_cast<C3DTextureGL*>(t)->GetTextureName());
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(GlTest, LowerLevelsAreMadeOnlyWhereTheFilterReadsThem)
{
    // Widths of levels 0 and 1 (0: the level was not made).
    struct Case {
        int width, height;
        uint32_t type;
        GLint level0, level1;
    };
    // For 12 x 12 both sides go up to 16, and the rescaling builder makes the lower levels too,
    // although linear minification does not read them.
    const Case cases[] = {
        {16, 16, TEXTYPE_MIPMAPS, 16, 8},      // trilinear: the whole chain
        {16, 16, TEXTYPE_SPRITE, 16, 0},       // linear minification reads level 0 alone
        {16, 8, TEXTYPE_FILTER_POINT, 16, 0},
        {12, 12, TEXTYPE_SPRITE, 16, 8},       // the builder still rescales a side of another size
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> red((size_t)c.width * c.height, 0xFF0000);
        C3DTexture* t = PictureTexture(engine, c.width, c.height, red.data(), 0, c.type);
        ASSERT_NE(t, nullptr) << c.width << " x " << c.height << " type " << std::hex << c.type;
        glBindTexture(GL_TEXTURE_2D, static_cast<C3DTextureGL*>(t)->GetTextureName());
        // Starts at -1 so that a query that writes nothing cannot pass for a level of width 0.
        GLint widths[2] = {-1, -1};
        for (GLint level = 0; level < 2; ++level)
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &widths[level]);
        EXPECT_EQ(widths[0], c.level0) << c.width << " x " << c.height << " type " << std::hex << c.type;
        EXPECT_EQ(widths[1], c.level1) << c.width << " x " << c.height << " type " << std::hex << c.type;
        // Drawn smaller than its size, it shows its texels either way.
        C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0, 4, 4, 8, 8, 0xFFFFFFFF);
        ASSERT_NE(o, nullptr);
        o->SetTexture(t, 0, 0);
        ASSERT_EQ(engine->BeginScene(), QS_OK);
        o->Render();
        EXPECT_COLOR(Pixel(5, 5), 0xFF0000) << c.width << " x " << c.height << " type " << std::hex << c.type;
        // Each case removes its quad and then the texture the quad draws with, so that nothing
        // carries over into the next case.
        engine->DeleteObject(o);
        engine->DeleteTexture(t, true);
    }
}

TEST_F(GlTest, ScissorBoxRowsCountFromTheBottomOfTheRealBackBuffer)
{
    // The box covers rows 4 to 15 from the top, so its lower edge in OpenGL's bottom-up rows is 48
    // - 4 - 12 = 32. Counting from the virtual height would give 96 - 16 = 80, above the whole
    // back buffer, and no red would appear.
    ctx->m_nVirtualHeight = 2 * H;  // a layout taller than the back buffer
    ctx->m_colorClear = 0xFF00FF00;
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->GetCamera()->SetScissor(8, 4, 16, 12), QS_OK);
    ctx->m_colorClear = 0xFFFF0000;
    // A clear obeys the scissor test, so this second one paints red only inside the box, over the
    // green of BeginScene.
    engine->ClearAll();
    ASSERT_EQ(engine->GetCamera()->ResetScissor(), QS_OK);
    // Two opposite corners of the box, x 8 to 23 and y 4 to 15, must be red; the four pixels after
    // them lie one step outside each side.
    EXPECT_COLOR(Pixel(8, 4), 0xFF0000);
    EXPECT_COLOR(Pixel(23, 15), 0xFF0000);
    EXPECT_COLOR(Pixel(7, 4), 0x00FF00);
    EXPECT_COLOR(Pixel(8, 3), 0x00FF00);
    EXPECT_COLOR(Pixel(24, 15), 0x00FF00);
    EXPECT_COLOR(Pixel(23, 16), 0x00FF00);
    EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
}

TEST_F(GlTest, AlphaBlendingMixesTheVertexAlpha)
{
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_ALPHA, 0, 0, 32, 32, 0x80FF0000);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    // Alpha 0x80 is 128 / 255, about 0.502. Red gives 255 * 0.502 + 32 * 0.498 = 144 (0x90), green
    // 48 * 0.498 = 24 (0x18) and blue 64 * 0.498 = 32 (0x20).
    EXPECT_COLOR(Pixel(16, 16), 0x901820);
    EXPECT_COLOR(Pixel(48, 40), kClear);
}

TEST_F(GlTest, RangesWithoutAnEntryOrWithIndicesPastTheVerticesDrawNothing)
{
    // Three quads: one whose range names a material past the range count, one whose indices
    // point past its four vertices (drawn from display lists, then from arrays as direct colour),
    // and a sound one.
    C3DObject* pastMaterial = MakeQuad(OBJRENDER_STATES, 0, 0, 16, 16, 0xFFFF0000);
    // Needs 32-bit indices, since the value written below does not fit in 16 bits.
    C3DObject* pastVertices = MakeQuad(OBJRENDER_STATES, 16, 0, 32, 16, 0xFFFF0000, OBJCREATE_SCREEN | OBJCREATE_INDEX32);
    C3DObject* sound = MakeQuad(OBJRENDER_STATES, 32, 0, 48, 16, 0xFF00FF00);
    ASSERT_TRUE(pastMaterial && pastVertices && sound);
    // The object has a single range, so only entry 0 exists and 1 is the first number past the
    // end.
    pastMaterial->GetObjectIndex()->GetRange(0)->nMaterial = 1;
    pastVertices->Lock();
    pastVertices->SetIndex(5, 0x40000000);  // far past any memory of the vertex array
    pastVertices->CommitVertices(1);
    C3DObjectIndexGL* ib = static_cast<C3DObjectIndexGL*>(pastVertices->GetObjectIndex());
    // The upload commit must refuse to record a list for the bad range; the sound quad shows that
    // the same kind of commit normally makes one.
    EXPECT_EQ(ib->GetList(0), 0u);
    EXPECT_NE(static_cast<C3DObjectIndexGL*>(sound->GetObjectIndex())->GetList(0), 0u);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    pastMaterial->Render();
    pastVertices->Render();
    // Direct colour takes the object past the display lists to the vertex arrays. The two calls
    // after Render enter the drawing code lower down, so the index check has to hold there as
    // well.
    pastVertices->m_nRenderFlags |= OBJRENDER_DIRECTCOLOR;
    pastVertices->Render();
    pastVertices->RenderGeometry();
    pastVertices->DrawRange(0);
    sound->Render();
    EXPECT_COLOR(Pixel(8, 8), kClear);
    EXPECT_COLOR(Pixel(19, 3), kClear);  // in the quad's sound first triangle: the whole range is left out
    EXPECT_COLOR(Pixel(24, 8), kClear);
    EXPECT_COLOR(Pixel(40, 8), 0x00FF00);

    // Mended indices draw again, from the arrays.
    pastVertices->Lock();
    // Index 5 is the last corner of the second triangle, and 3 is the highest valid vertex of a
    // quad.
    pastVertices->SetIndex(5, 3);
    pastVertices->CommitVertices(0);
    // The object still draws in direct colour, so it must show this blue and not the red stored in
    // its vertices.
    pastVertices->SetColor(0xFF0000FF);
    pastVertices->Render();
    EXPECT_COLOR(Pixel(24, 8), 0x0000FF);
}

TEST_F(GlTest, DisplayListsComeFromUploadCommitsAndNeverServeDirectColour)
{
    C3DObject* o = MakeQuad(OBJRENDER_STATES, 0, 0, 16, 16, 0xFFFF0000);
    C3DObject* direct = MakeQuad(OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR, 16, 0, 32, 16, 0xFFFFFFFF);
    ASSERT_TRUE(o && direct);
    auto listOf = [](C3DObject* x) { return static_cast<C3DObjectIndexGL*>(x->GetObjectIndex())->GetList(0); };
    EXPECT_NE(listOf(o), 0u);
    EXPECT_EQ(listOf(direct), 0u);
    // The vertices stay white, so a white quad would mean that vertex colours were used in place
    // of the object's colour.
    direct->SetColor(0xFF00FF00);

    // Vertices edited after the list was made draw as edited.
    o->Lock();
    for (uint32_t i = 0; i < 4; ++i)
        o->SetVertexColor(i, 0xFF0000FF);
    // This commit does not ask for an upload. The list recorded earlier still holds red vertices,
    // so replaying it would show red where blue is expected.
    o->CommitVertices(0);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    direct->Render();
    EXPECT_COLOR(Pixel(8, 8), 0x0000FF);
    EXPECT_COLOR(Pixel(24, 8), 0x00FF00);
    o->CommitVertices(1);
    EXPECT_NE(listOf(o), 0u);
}

TEST_F(GlTest, TextureCoordinatesGoToOneUnitWithoutMultitexture)
{
    // Without the extension there is no glMultiTexCoord2fARB to call.
    std::vector<uint32_t> red(4, 0xFF0000);
    C3DTexture* t = PictureTexture(engine, 2, 2, red.data());
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0 | OBJRENDER_TEXTURES123, 0, 0, 16, 16, 0xFFFFFFFF);
    ASSERT_TRUE(t && o);
    o->SetTexture(t, 0, 0);
    // These entry points are globals shared with the other tests, so they are kept here and put
    // back after drawing.
    PFNGLMULTITEXCOORD2FARBPROC multiTexCoord = glMultiTexCoord2fARB;
    PFNGLACTIVETEXTUREARBPROC activeTexture = glActiveTextureARB;
    uint8_t flag = engine->m_device.bMultiTexture;
    engine->m_device.bMultiTexture = 0;
    // With a null pointer, a stray call would crash instead of passing unnoticed.
    glMultiTexCoord2fARB = nullptr;
    glActiveTextureARB = nullptr;
    // Commits again while the extension is off, so that the recording of the list is tested
    // without it, not only the drawing. The object asks for coordinates on several units, which
    // must shrink to one.
    o->CommitVertices(1);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    glMultiTexCoord2fARB = multiTexCoord;
    glActiveTextureARB = activeTexture;
    engine->m_device.bMultiTexture = flag;
    EXPECT_COLOR(Pixel(8, 8), 0xFF0000);
}

TEST_F(GlTest, StencilShadowDarkensByTheAlphaOfItsColour)
{
    ASSERT_EQ(engine->IsStencilSupported(), QS_OK);
    C3DObject* floor = MakeQuad(OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR | OBJRENDER_DEPTHTEST | OBJRENDER_DEPTHWRITE,
                                0, 0, W, H, 0xFFC0C0C0);
    ASSERT_NE(floor, nullptr);
    floor->SetColor(0xFFC0C0C0);  // direct colour: the object's colour for every vertex
    C3DStencilShadow* shadow = engine->CreateStencilShadow(1, 0x80808080);
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->SetCaster(0, floor, nullptr, nullptr, nullptr), QS_OK);
    // Shapes the caster's volume for this projection and frame size, which is what lets the checks
    // below name exact pixels.
    SceneShadowBox(&shadow->m_pCasters[0], ctx->m_matProjection, W, H);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // The floor goes first because stencil volumes are counted against the depth already in the
    // buffer, and the darkening needs a lit colour to act on.
    floor->Render();
    EXPECT_EQ(shadow->Render(), QS_OK);
    // The shadow's alpha 0x80 leaves 1 - 128 / 255 = 0.498 of the floor: 192 * 0.498 = 96, or
    // 0x60. The red, green and blue of the shadow colour add nothing.
    const uint32_t lit = 0xC0C0C0, shaded = 0x606060;
    EXPECT_COLOR(Pixel(17, 13), shaded);
    EXPECT_COLOR(Pixel(46, 34), shaded);
    EXPECT_COLOR(Pixel(32, 24), shaded);
    // Together with the shaded points, these pin down the edges: left between x 14 and 17, right
    // between 46 and 50, top between y 10 and 13, bottom between 34 and 38.
    EXPECT_COLOR(Pixel(14, 12), lit);
    EXPECT_COLOR(Pixel(50, 24), lit);
    EXPECT_COLOR(Pixel(32, 10), lit);
    EXPECT_COLOR(Pixel(32, 38), lit);
    // Whatever is drawn next must not inherit the shadow's stencil test, blending or matrix.
    EXPECT_FALSE(Enabled(GL_STENCIL_TEST));
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
}
