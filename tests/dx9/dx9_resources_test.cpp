// Textures, shaders and device loss of the Direct3D 9 renderer.
#include "tests/dx9/Dx9Fixture.h"

#include <string>
#include <vector>

#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D_DX90/3DShaderDX90.h"
#include "Qualtro3D_DX90/3DTextureDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"
#include "tests/dx9/ScriptedDevice.h"

namespace {

// Reads level 0 of a texture: rows top first, 'bytes' bytes a texel.
std::vector<uint8_t> ReadTexels(C3DTextureDX90* t, int width, int height, int bytes)
{
    // The vector comes back empty when there is no device texture or the lock fails, so a size or
    // content check fails instead of reading stray memory.
    std::vector<uint8_t> out;
    D3DLOCKED_RECT lr;
    if (!t->m_pTexture || FAILED(t->m_pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return out;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the pitch of the lock, which may be wider than width * bytes, and
        // only the texel bytes are copied, so padding never reaches the comparison.
        const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch;
        out.insert(out.end(), row, row + width * bytes);
    }
    t->m_pTexture->UnlockRect(0);
    return out;
}

ULONG RefCount(IUnknown* p)
{
    // Release returns the count left after it, so the AddRef and Release pair reads the current
    // count and leaves it unchanged.
    p->AddRef();
    return p->Release();
}

}  // namespace

// Each image is uploaded in the engine's layout, read back as raw texels of level 0, then
// overwritten with zeros through UpdateFromRaw to check that an update reuses the same device
// texture.
TEST_F(Dx9Test, UploadsOfEveryDepthReadBackFlippedAndSwapped)
{
    struct Case {
        uint32_t bits;
        uint32_t type;
        std::vector<uint8_t> image;    // 2 x 2, bottom row first, R G B (A) or grey (alpha)
        D3DFORMAT format;
        int bytes;
        std::vector<uint8_t> texels;   // top row first, B G R A or L A
    };
    // In the 24-bit case the image's second row, blue (0, 0, 255) and white, comes out first, and
    // blue turns into 255, 0, 0 with 255 in the fourth byte. In the 32-bit case the pixel 9, 10,
    // 11, 12 becomes 11, 10, 9, 12: red and blue change places and alpha stays.
    const Case cases[] = {
        // Bottom row red, green; top row blue, white.
        {24, 0x52, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, D3DFMT_X8R8G8B8, 4,
         {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
        {32, 0x52, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, D3DFMT_A8R8G8B8, 4,
         {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}},
        {8, 0x12, {10, 20, 30, 40}, D3DFMT_A8L8, 2, {30, 255, 40, 255, 10, 255, 20, 255}},
        // An alpha texture takes an 8-bit image as coverage: white, the grey value as alpha.
        {8, 0x52, {10, 20, 30, 40}, D3DFMT_A8L8, 2, {255, 30, 255, 40, 255, 10, 255, 20}},
        {16, 0x52, {10, 1, 20, 2, 30, 3, 40, 4}, D3DFMT_A8L8, 2, {30, 3, 40, 4, 10, 1, 20, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, type " << c.type);
        C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, c.type));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->MakeFromRaw(2, 2, c.bits, c.image.data(), u"data\\image.png"), QS_OK);
        EXPECT_TRUE(t->HasImage());
        EXPECT_EQ(t->GetBitsPerPixel(), c.bits);
        EXPECT_EQ(t->GetWidth(), 2u);
        EXPECT_EQ(StrCompareW(t->GetName(), u"data\\image.png"), 0);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(t->m_pTexture->GetLevelDesc(0, &desc), S_OK);
        EXPECT_EQ(desc.Format, c.format);
        // The managed pool is what lets a texture be locked for reading here and keep its texels
        // over a device reset.
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(ReadTexels(t, 2, 2, c.bytes), c.texels);

        // Rewriting in place keeps the device texture.
        IDirect3DTexture9* before = t->m_pTexture;
        // The zero image has the size of the case's own image, so the update matches the texture
        // in width, height and depth.
        std::vector<uint8_t> zero(c.image.size(), 0);
        EXPECT_EQ(t->UpdateFromRaw(2, 2, c.bits, zero.data()), QS_OK);
        EXPECT_EQ(t->m_pTexture, before);
        std::vector<uint8_t> texels = ReadTexels(t, 2, 2, c.bytes);
        // An 8-bit image in an alpha texture leaves the first byte at white, 255, and puts the
        // grey value in the second, so the zero is looked for there. In the other cases the first
        // byte comes from the image.
        EXPECT_EQ(texels[(c.bits == 8 && (c.type & 0x40)) ? 1 : 0], 0);
    }
}

// ReadPixels undoes the upload: it flips the rows back to bottom first and the channels back to R
// G B, so the bytes must equal the image that was passed in.
TEST_F(Dx9Test, ReadPixelsGivesTheImageBackInTheEngineLayout)
{
    // Bottom row red, green; top row blue, white.
    const uint8_t image[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0x52));
    ASSERT_NE(t, nullptr);
    C3DTextureRaw raw(ctx);
    EXPECT_EQ(t->ReadPixels(&raw), QS_FAIL);  // no device texture yet
    ASSERT_EQ(t->MakeFromRaw(2, 2, 24, image, u"rgb"), QS_OK);
    ASSERT_EQ(t->ReadPixels(&raw), QS_OK);
    EXPECT_EQ(raw.m_nWidth, 2);
    EXPECT_EQ(raw.m_nHeight, 2);
    EXPECT_EQ(raw.m_nBpp, 24);
    // The image is packed without row padding: 2 x 2 pixels of 3 bytes give the 12 bytes compared.
    EXPECT_EQ(std::vector<uint8_t>(raw.m_pPixels, raw.m_pPixels + 12), std::vector<uint8_t>(image, image + 12));
    // The pixels of the first read are given up before the same object is handed to the next
    // ReadPixels.
    raw.Release();
    // An 8-bit texture is not read back.
    C3DTextureDX90* grey = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0x12));
    ASSERT_EQ(grey->MakeFromRaw(2, 2, 8, image, u"grey"), QS_OK);
    EXPECT_EQ(grey->ReadPixels(&raw), QS_FAIL);
}

// A refused MakeFromRaw must change nothing: device texture, depth and name stay those of the last
// load that worked, so whatever draws with the texture keeps its picture.
TEST_F(Dx9Test, UnsupportedDepthKeepsTheTextureInPlace)
{
    C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0));
    ASSERT_NE(t, nullptr);
    const uint8_t px[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(t->MakeFromRaw(2, 2, 24, px, u"a"), QS_OK);
    IDirect3DTexture9* before = t->m_pTexture;
    // None of these is one of the depths that the upload test loads, which are 8, 16, 24 and 32.
    for (uint32_t bits : {0u, 4u, 12u, 48u}) {
        EXPECT_EQ(t->MakeFromRaw(2, 2, bits, px, u"b"), QS_FAIL) << bits;
        EXPECT_EQ(t->m_pTexture, before);
        EXPECT_EQ(t->GetBitsPerPixel(), 24);
        EXPECT_EQ(StrCompareW(t->GetName(), u"a"), 0);
    }
    // An update must fit the texture's size and format.
    EXPECT_EQ(t->UpdateFromRaw(4, 4, 24, px), QS_FAIL);
    // The 12 bytes of px would be enough for a 2 x 2 image of 8 bits, so this refusal comes from
    // the format and not from the size.
    EXPECT_EQ(t->UpdateFromRaw(2, 2, 8, px), QS_FAIL);
    EXPECT_EQ(t->UpdateFromRaw(2, 2, 24, px), QS_OK);
    // A named-only texture takes the name and no image.
    C3DTextureDX90* named = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0x800));
    EXPECT_EQ(named->MakeFromRaw(0, 0, 0, nullptr, u"later.png"), QS_OK);
    EXPECT_EQ(StrCompareW(named->GetName(), u"later.png"), 0);
    EXPECT_FALSE(named->HasImage());
    EXPECT_EQ(named->m_pTexture, nullptr);
    // No pixels: the texture is made, its texels are left alone.
    EXPECT_EQ(named->MakeFromRaw(4, 4, 32, nullptr, u"empty"), QS_OK);
    // A texture made this way has storage but no defined texels, which is enough for a target that
    // CopyFromScreen fills later.
    EXPECT_NE(named->m_pTexture, nullptr);
}

// BeginScene clears the back buffer to the context's colour, and the copy is taken before any
// present, so every texel must hold that colour.
TEST_F(Dx9Test, CopyFromScreenTakesTheBackBuffer)
{
    // The three channels differ, so a copy with red and blue exchanged would not pass.
    ctx->m_colorClear = 0xFF336699;
    C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->CopyFromScreen(0, 0, 0, 0), QS_FAIL);  // no device texture yet
    ASSERT_EQ(t->MakeFromRaw(16, 16, 32, nullptr, u"capture"), QS_OK);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // The scene is closed on the device itself because the engine's EndScene would also present
    // the frame.
    dev->EndScene();
    EXPECT_EQ(t->CopyFromScreen(0, 0, 0, 0), QS_OK);
    std::vector<uint8_t> texels = ReadTexels(t, 16, 16, 4);
    // ReadTexels returns nothing on a failed lock, and indexing an empty vector below would be out
    // of bounds, so the test stops here in that case.
    ASSERT_EQ(texels.size(), 16u * 16u * 4u);
    // Texels lie as B, G, R, A, so blue, 0x99, comes first. The margin of 2 allows for rounding in
    // the conversion.
    EXPECT_NEAR(texels[0], 0x99, 2);
    EXPECT_NEAR(texels[1], 0x66, 2);
    EXPECT_NEAR(texels[2], 0x33, 2);
}

// Colour (0xRRGGBB) at (x, y), y from the top, of an image read back in the engine's layout.
uint32_t ImageColour(const C3DTextureRaw& raw, int x, int y)
{
    // The stored rows run bottom first, so y from the top becomes row m_nHeight - 1 - y. In a 2 x
    // 2 image, (0, 0) is row 1 and starts at byte 6. The cast makes the product a size_t before it
    // can overflow an int.
    const uint8_t* p = raw.m_pPixels + ((size_t)(raw.m_nHeight - 1 - y) * raw.m_nWidth + x) * 3;
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// The copy is followed through its two homes: a render target on the device after CopyFromScreen,
// and a managed texture after a reset or a write of rows. The same points are checked after each
// move, so texels lost on the way would show.
TEST_F(Dx9Test, AScreenCopyOfTheScreensOwnSizeStaysOnTheDeviceAndOutlivesAReset)
{
    ctx->m_colorClear = 0xFF336699;
    C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0));
    ASSERT_NE(t, nullptr);
    // Size and depth are chosen to match a whole-screen copy, and 24 bits also lets ReadPixels
    // read the result back.
    ASSERT_EQ(t->MakeFromRaw(W, H, 24, nullptr, u"screen"), QS_OK);
    C3DObject* mark = MakeQuad(OBJRENDER_STATES, 8, 8, 24, 40, 0xFF00FF00);
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    mark->Render();
    dev->EndScene();
    // A shader's stage keeps the texture by pointer: it follows the texture to the device's copy.
    engine->m_pShaderTextures[0] = t->m_pTexture;
    ASSERT_EQ(t->CopyFromScreen(0, 0, 0, 0), QS_OK);
    EXPECT_TRUE(t->IsScreenTarget());
    // CopyFromScreen may replace the device texture. Had the slot kept the old pointer, the next
    // rebind would hand a released texture to the device.
    EXPECT_EQ(engine->m_pShaderTextures[0], t->m_pTexture);
    // The slot was filled by hand and holds no reference, so it is emptied by hand before the
    // texture changes again.
    engine->m_pShaderTextures[0] = nullptr;

    struct Point {
        int x, y;
        uint32_t colour;
    };
    // One point lies inside the green quad, one beside it and two in opposite corners of the
    // screen, so a copy that is shifted, flipped or cut short fails at one of them.
    const Point kPoints[] = {{12, 20, 0x00FF00}, {40, 20, 0x336699}, {0, 0, 0x336699}, {W - 1, H - 1, 0x336699}};
    // The check goes through ReadPixels, so it works the same whether the texture is a target on
    // the device or managed. A failed ASSERT inside leaves only the lambda, and the test itself
    // goes on.
    auto expectCopy = [&](const char* when) {
        C3DTextureRaw raw(ctx);
        ASSERT_EQ(t->ReadPixels(&raw), QS_OK) << when;
        ASSERT_EQ(raw.m_nWidth, W);
        ASSERT_EQ(raw.m_nHeight, H);
        for (const Point& p : kPoints)
            EXPECT_COLOR(ImageColour(raw, p.x, p.y), p.colour) << when << " at " << p.x << ", " << p.y;
        raw.Release();
    };
    expectCopy("on the device");

    // The copy drawn over another frame gives the frame it was taken from.
    ctx->m_colorClear = 0xFF000000;
    // White vertices modulated with the texture leave its colours as they are, so the pixels drawn
    // can be compared directly with the points of the copy.
    C3DObject* cover = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0, 0, 0, W, H, 0xFFFFFFFF);
    ASSERT_NE(cover, nullptr);
    cover->SetTexture(t, 0, 0);
    // The clear is black now, so a point that the quad does not cover shows black and not the old
    // frame.
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    cover->Render();
    dev->EndScene();
    for (const Point& p : kPoints)
        EXPECT_COLOR(Pixel(p.x, p.y), p.colour) << "drawn at " << p.x << ", " << p.y;

    // A real reset needs the default pool empty: the copy turns managed with its texels.
    ASSERT_EQ(engine->HandleDeviceLost(D3DERR_DEVICENOTRESET), QS_OK);
    EXPECT_FALSE(t->IsScreenTarget());
    expectCopy("after the reset");

    // Writing rows leaves the device's copy for a managed texture as well.
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    dev->EndScene();
    ASSERT_EQ(t->CopyFromScreen(0, 0, 0, 0), QS_OK);
    ASSERT_TRUE(t->IsScreenTarget());
    const uint8_t red[3] = {0xFF, 0, 0};
    // The 1 x 1 image is smaller than the texture and is still accepted: an update has to fit, not
    // to match in size. It lands in the top left texel, as the flip is made within the image's own
    // height.
    ASSERT_EQ(t->UpdateFromRaw(1, 1, 24, red), QS_OK);
    EXPECT_FALSE(t->IsScreenTarget());
    C3DTextureRaw raw(ctx);
    ASSERT_EQ(t->ReadPixels(&raw), QS_OK);
    EXPECT_COLOR(ImageColour(raw, 0, 0), 0xFF0000);
    EXPECT_COLOR(ImageColour(raw, 1, 0), 0x000000) << "the rest kept from the copy";
    raw.Release();
}

namespace {

// The loader looks for the entry points by the names vs_main and ps_main, and CommitTransforms
// fills WorldViewProj by name. The constant u_level gives the pixel shader a table entry for the
// setters to find.
const char kArithmetic[] =
    "float4x4 WorldViewProj;\n"
    "float u_level;\n"
    "struct VS_OUT { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VS_OUT vs_main(float3 pos : POSITION, float4 color : COLOR0)\n"
    "{ VS_OUT o; o.pos = mul(float4(pos, 1.0), WorldViewProj); o.color = color; return o; }\n"
    "float4 ps_main(float4 color : COLOR0) : COLOR0 { return color * u_level; }\n";

// Separate texture and sampler objects are the Direct3D 10 form of HLSL, so a load of this source
// that succeeds shows the loader accepts that form for this renderer.
const char kSampling[] =
    "float4x4 WorldViewProj;\n"
    "Texture2D tex0;\n"
    "SamplerState samp0;\n"
    "struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "VS_OUT vs_main(float3 pos : POSITION, float2 uv : TEXCOORD0)\n"
    "{ VS_OUT o; o.pos = mul(float4(pos, 1.0), WorldViewProj); o.uv = uv; return o; }\n"
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR0 { return tex0.Sample(samp0, uv); }\n";

// The parameter is missing its type and name, so this does not parse as HLSL.
const char kBroken[] = "float4 ps_main( : COLOR0 { return 1; }\n";

// This source is valid for the pixel stage but has no vertex entry point, which makes a load fail
// half way.
const char kPixelOnly[] = "float4 ps_main(float4 color : COLOR0) : COLOR0 { return color; }\n";

}  // namespace

// One shader object takes a run of loads, bad and good, so the test also shows that a failed load
// does not spoil the next one.
TEST_F(Dx9Test, ShaderLoadReportsCompileFailures)
{
    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_NE(shader, nullptr);
    // The length leaves out the terminating zero of the array, so the compiler sees only the
    // source text.
    EXPECT_EQ(shader->LoadFromAddress(kBroken, sizeof(kBroken) - 1, u"broken.dx.frag"), QS_FAIL);
    EXPECT_EQ(shader->m_pPixelShader, nullptr);
    // With no compiled pixel shader there is no constant table to search, and the setters report
    // that through their result.
    EXPECT_EQ(shader->SetFloat("u_level", 1.0f), QS_FAIL);
    EXPECT_EQ(shader->SetVector2("u_level", 1.0f, 1.0f), QS_FAIL);

    // Without "vs_main" the load fails although the pixel shader was made; it stays until released.
    EXPECT_EQ(shader->LoadFromAddress(kPixelOnly, sizeof(kPixelOnly) - 1, u"pixel.dx.frag"), QS_FAIL);
    EXPECT_NE(shader->m_pPixelShader, nullptr);
    EXPECT_EQ(shader->m_pVertexShader, nullptr);

    // The object still holds the pixel shader of the failed load before, and this load has to
    // replace it and make the vertex stage and its declaration as well.
    EXPECT_EQ(shader->LoadFromAddress(kArithmetic, sizeof(kArithmetic) - 1, u"ok.dx.frag"), QS_OK);
    EXPECT_NE(shader->m_pVertexShader, nullptr);
    EXPECT_NE(shader->m_pDeclaration, nullptr);
    EXPECT_EQ(shader->SetFloat("u_level", 0.5f), QS_OK);
    // A name that the shader does not have gives QS_FAIL, so a caller can tell a constant that is
    // absent from one that was set.
    EXPECT_EQ(shader->SetFloat("no_such_constant", 0.5f), QS_FAIL);

    EXPECT_EQ(shader->LoadFromAddress(kSampling, sizeof(kSampling) - 1, u"sample.dx.frag"), QS_OK);
    EXPECT_EQ(shader->LoadFromAddress(nullptr, 0, u"none"), QS_FAIL);
}

// The same source is loaded by path and then through a pack record whose file stands at the
// entry's data. Both ways must end in a compiled shader.
TEST_F(Dx9Test, ShaderLoadsFromFileAndPack)
{
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string file = std::string(path) + "dx9_shader_test.frag";
    // Binary mode keeps each line feed as one byte, so the file is exactly as long as the entry
    // size set below.
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kArithmetic, 1, sizeof(kArithmetic) - 1, f);
    std::fclose(f);
    char16_t wpath[MAX_PATH] = {};
    // Each byte is widened through unsigned char, so none is sign-extended. The loop stops one
    // short of MAX_PATH and so leaves the zero that ends the path.
    for (size_t i = 0; i < file.size() && i + 1 < MAX_PATH; ++i)
        wpath[i] = (unsigned char)file[i];

    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->LoadFromFile(wpath), QS_OK);
    EXPECT_NE(shader->m_pVertexShader, nullptr);
    EXPECT_EQ(shader->LoadFromFile(u"Z:\\no\\such\\shader.frag"), QS_FAIL);

    // A pack entry: the file stands at the entry's data.
    ResPacker pack = {};
    // A file just opened stands at offset 0, which serves as the start of the entry here.
    pack.pFile = std::fopen(file.c_str(), "rb");
    ASSERT_NE(pack.pFile, nullptr);
    pack.nEntrySize = sizeof(kArithmetic) - 1;
    StrFormatW(pack.szEntryName, RESPACKER_NAME_SIZE, u"shaders/default.dx.frag");
    EXPECT_EQ(shader->LoadFromPacker(&pack), QS_OK);
    EXPECT_NE(shader->m_pPixelShader, nullptr);
    // An entry larger than the data left in the file fails cleanly.
    std::fseek(pack.pFile, 0, SEEK_SET);
    // The file holds only the short shader source, so a read of 100000 bytes comes back short.
    pack.nEntrySize = 100000;
    EXPECT_EQ(shader->LoadFromPacker(&pack), QS_FAIL);
    // The loader leaves the pack's file open after success and after failure, so whoever opened it
    // closes it.
    std::fclose(pack.pFile);
    std::remove(file.c_str());
}

// Bind gives the engine bare pointers to the shader's constant tables. Release and DeleteShader
// must both clear them, or the engine would later set constants through freed tables.
TEST_F(Dx9Test, ShaderReleaseFreesItsTablesAndUnbindsThem)
{
    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->LoadFromAddress(kArithmetic, sizeof(kArithmetic) - 1, u"ok"), QS_OK);
    shader->Bind(nullptr, nullptr, nullptr);
    EXPECT_EQ(engine->m_pVertexConstants, shader->m_pVertexConstants);
    EXPECT_EQ(engine->m_pPixelConstants, shader->m_pPixelConstants);
    EXPECT_EQ(shader->Release(), QS_OK);
    EXPECT_EQ(shader->m_pVertexConstants, nullptr);
    EXPECT_EQ(shader->m_pPixelConstants, nullptr);
    EXPECT_EQ(shader->m_pDeclaration, nullptr);
    EXPECT_EQ(engine->m_pVertexConstants, nullptr);
    EXPECT_EQ(engine->m_pPixelConstants, nullptr);
    // The device keeps its own references to what Bind set, and Release of the shader object does
    // not unset them, so the test does.
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    dev->SetVertexDeclaration(nullptr);

    // Deleting a bound shader through the engine leaves no table behind either.
    ASSERT_EQ(shader->LoadFromAddress(kArithmetic, sizeof(kArithmetic) - 1, u"ok"), QS_OK);
    shader->Bind(nullptr, nullptr, nullptr);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    dev->SetVertexDeclaration(nullptr);
    EXPECT_EQ(engine->DeleteShader(shader), QS_OK);
    EXPECT_EQ(engine->m_pVertexConstants, nullptr);
    EXPECT_EQ(engine->m_pPixelConstants, nullptr);
}

// The engine remembers the textures of a bound shader as plain pointers. Their reference counts
// must not rise, and RebindShaderTextures must be able to put them back on the device from those
// pointers alone.
TEST_F(Dx9Test, ShaderBindKeepsTexturePointersWithoutReferences)
{
    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_EQ(shader->LoadFromAddress(kSampling, sizeof(kSampling) - 1, u"s"), QS_OK);
    C3DTextureDX90* t0 = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0));
    C3DTextureDX90* t2 = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0x8));
    const uint8_t px[12] = {0};
    ASSERT_EQ(t0->MakeFromRaw(2, 2, 24, px, u"t0"), QS_OK);
    ASSERT_EQ(t2->MakeFromRaw(2, 2, 24, px, u"t2"), QS_OK);
    // The textures are bound first so that the device's own references are already counted. The
    // shader's Bind then sets the same textures again, and the counts can be compared exactly.
    t0->Bind(0);
    t2->Bind(2);
    ULONG before0 = RefCount(t0->m_pTexture), before2 = RefCount(t2->m_pTexture);
    shader->Bind(t0, nullptr, t2);
    EXPECT_EQ(RefCount(t0->m_pTexture), before0);
    EXPECT_EQ(RefCount(t2->m_pTexture), before2);
    EXPECT_EQ(engine->m_pShaderTextures[0], t0->m_pTexture);
    EXPECT_EQ(engine->m_pShaderTextures[1], nullptr);
    EXPECT_EQ(engine->m_pShaderTextures[2], t2->m_pTexture);
    // Point filtering of t2 came from its own type through Apply.
    EXPECT_EQ(SamplerState(2, D3DSAMP_MAGFILTER), (DWORD)D3DTEXF_POINT);

    // Stage 0 is emptied behind the engine's back, so only the pointer it remembered can bring the
    // texture back.
    dev->SetTexture(0, nullptr);
    engine->RebindShaderTextures();
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture adds a reference to what it returns, which is released after the comparison.
    dev->GetTexture(0, &bound);
    EXPECT_EQ(bound, t0->m_pTexture);
    if (bound)
        bound->Release();
    shader->Unbind();
    // The stages are emptied so that the device lets go of the textures before the engine is torn
    // down.
    for (DWORD s = 0; s < 4; ++s)
        dev->SetTexture(s, nullptr);
    dev->SetVertexDeclaration(nullptr);
}

// The matrix setters only store and mark the transform dirty. CommitTransforms then multiplies,
// writes the product to the bound vertex shader and clears the mark, so several changes cost one
// upload.
TEST_F(Dx9Test, CommitTransformsSetsTheProductOnlyWhenChanged)
{
    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_EQ(shader->LoadFromAddress(kArithmetic, sizeof(kArithmetic) - 1, u"s"), QS_OK);
    shader->Bind(nullptr, nullptr, nullptr);
    // Three different factors on the diagonal show which axis went wrong if the product is off.
    C3DMatrix scale = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}};
    C3DMatrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    engine->SetProjectionMatrix(&identity);
    engine->SetViewMatrix(&scale);
    engine->SetWorldMatrix(&scale);
    EXPECT_EQ(engine->m_bTransformDirty, 1);
    engine->CommitTransforms();
    EXPECT_EQ(engine->m_bTransformDirty, 0);
    // The compiler picks the register of the matrix, so it is looked up in the shader's table and
    // not assumed.
    D3DXHANDLE h = shader->m_pVertexConstants->GetConstantByName(nullptr, "WorldViewProj");
    ASSERT_NE(h, nullptr);
    D3DXCONSTANT_DESC desc;
    UINT count = 1;
    ASSERT_EQ(shader->m_pVertexConstants->GetConstantDesc(h, &desc, &count), S_OK);
    float m[16] = {};
    // A 4 x 4 matrix takes four registers of four floats, the 16 values of m.
    ASSERT_EQ(dev->GetVertexShaderConstantF(desc.RegisterIndex, m, 4), S_OK);
    // World x View x Projection: a diagonal of 2*2, 3*3, 4*4 (the same in either packing).
    EXPECT_FLOAT_EQ(m[0], 4.0f);
    EXPECT_FLOAT_EQ(m[5], 9.0f);
    EXPECT_FLOAT_EQ(m[10], 16.0f);
    shader->Unbind();
    dev->SetVertexDeclaration(nullptr);
    // Without a bound vertex shader only the flag is cleared.
    engine->SetWorldMatrix(&identity);
    engine->CommitTransforms();
    EXPECT_EQ(engine->m_bTransformDirty, 0);
}

TEST_F(Dx9Test, ObjectBuffersAreManagedAndKeepTheirContentsOverADeviceReset)
{
    C3DObjectDX90* o = static_cast<C3DObjectDX90*>(MakeQuad(OBJRENDER_STATES, 8, 8, 24, 40, 0xFF00FF00));
    ASSERT_NE(o, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(o->m_pVertexBuffer->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // The vertices written before can be read back through a new lock.
    o->Lock();
    EXPECT_EQ(o->GetVertexColor(0), 0xFF00FF00u);
    o->CommitVertices(0);

    // A real reset of the device, as a display switch makes it.
    ASSERT_EQ(engine->HandleDeviceLost(D3DERR_DEVICENOTRESET), QS_OK);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    dev->EndScene();
    // The quad is drawn from the buffer that lived through the reset, and the second point,
    // outside the quad, shows the background.
    EXPECT_COLOR(Pixel(12, 20), 0x00FF00);
    EXPECT_COLOR(Pixel(40, 20), 0x203040);
}

// ---------------------------------------------------------------------------------------------
// Device loss, through a device that answers the loss results from a script.

class Dx9LossTest : public Dx9Test {
protected:
    // The test owns this wrapper, which stands in for the real device and keeps it in m_pReal.
    CScriptedDevice* scripted = nullptr;
    // The counter is static because the engine's sleep hook is a plain function pointer, and a
    // lambda given to it cannot capture the fixture.
    static int sleeps;

    void SetUp() override
    {
        // Fixture set-up can end in a fatal failure, which does not stop this function by itself,
        // so the check after it keeps a missing engine or device from being used.
        Dx9Test::SetUp();
        if (HasFatalFailure())
            return;
        // A static value outlives the test before, so it starts again at zero.
        sleeps = 0;
        // The hook returns at once and counts only the 100 ms waits, so the tests see how often
        // the engine waited without spending the time.
        engine->m_pfnSleep = [](DWORD ms) {
            if (ms == 100)
                ++sleeps;
        };
        scripted = new CScriptedDevice(dev);
        engine->m_device.pDevice = scripted;
    }

    void TearDown() override
    {
        // The real device goes back into the record before the wrapper is deleted. Otherwise the
        // base TearDown would release everything through a deleted object.
        if (engine && scripted)
            engine->m_device.pDevice = scripted->m_pReal;
        delete scripted;
        Dx9Test::TearDown();
    }
};

int Dx9LossTest::sleeps = 0;

// A lost device costs one wait and one skipped frame per BeginScene. Once the device reports that
// it can be reset, BeginScene resets it, still skips that frame, and the next one draws.
TEST_F(Dx9LossTest, LostDeviceSkipsFramesUntilItCanBeReset)
{
    C3DObjectDX90* o = static_cast<C3DObjectDX90*>(MakeQuad(0x400, 0, 0, 8, 8, 0xFFFFFFFF));
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->GetStateBlock(), nullptr);

    // The two scripted answers serve the two BeginScene calls below, one each.
    scripted->m_cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICELOST};
    EXPECT_EQ(engine->BeginScene(), QS_FAIL);
    EXPECT_EQ(engine->BeginScene(), QS_FAIL);
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(scripted->m_nReset, 0);
    EXPECT_NE(o->GetStateBlock(), nullptr);

    // The virtual layout size differs from the window's real size: the reset keeps the real one.
    ctx->m_nVirtualWidth = W / 2;
    ctx->m_nVirtualHeight = H / 2;
    // The layout is half the window in both directions and the scale is 2, so W / 2 * 2 gives back
    // the real width that the reset has to use.
    ctx->m_fScaleX = ctx->m_fScaleY = 2.0f;
    scripted->m_cooperative = {D3DERR_DEVICENOTRESET};
    // The reset succeeds and the call still fails, as no scene was opened. The caller just tries
    // again with the next frame.
    EXPECT_EQ(engine->BeginScene(), QS_FAIL);
    ASSERT_EQ(scripted->m_nReset, 1);
    EXPECT_EQ(scripted->m_resetParams[0].BackBufferWidth, (UINT)W);
    EXPECT_EQ(scripted->m_resetParams[0].BackBufferHeight, (UINT)H);
    EXPECT_EQ(scripted->m_resetParams[0].Flags, (DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(ctx->m_nVirtualWidth, W / 2);
    EXPECT_EQ(ctx->m_nVirtualHeight, H / 2);
    // The state block was dropped for the reset and recorded again.
    EXPECT_NE(o->GetStateBlock(), nullptr);

    // Drawing resumes.
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    dev->EndScene();
    EXPECT_COLOR(Pixel(W - 1, H - 1), 0x203040);
}

// The reset is tried, then after a wait tried once more. If both fail the engine gives up with
// QS_NODEVICE, and the wait between them is limited.
TEST_F(Dx9LossTest, ResetFailingTwiceLeavesTheEngineUnusable)
{
    scripted->m_reset = {D3DERR_DEVICELOST, D3DERR_DEVICELOST};
    EXPECT_EQ(engine->HandleDeviceLost(D3DERR_DEVICENOTRESET), QS_FAIL);
    EXPECT_EQ(scripted->m_nReset, 2);
    EXPECT_EQ(ctx->m_nLastError, QS_NODEVICE);
    // Ten rounds of waiting for a device that never reports it can be reset.
    EXPECT_EQ(sleeps, 10);

    // The wait ends as soon as the device says it can be reset.
    sleeps = 0;
    scripted->m_reset = {D3DERR_DEVICELOST};
    // The answer is checked before each wait: the first says lost and costs one sleep, the second
    // says the device can be reset and ends the wait with the count at 1.
    scripted->m_cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    EXPECT_EQ(engine->HandleDeviceLost(D3DERR_DEVICENOTRESET), QS_OK);
    EXPECT_EQ(sleeps, 1);
    // A result that is not one of the loss codes is not handled and comes back as a failure.
    EXPECT_EQ(engine->HandleDeviceLost(E_FAIL), QS_FAIL);
}

// A present that fails with a lost device makes EndScene fail after one wait, and nothing of it
// sticks: the next frame runs normally.
TEST_F(Dx9LossTest, FailingPresentIsReported)
{
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    scripted->m_present = {D3DERR_DEVICELOST};
    EXPECT_EQ(engine->EndScene(), QS_FAIL);
    EXPECT_EQ(sleeps, 1);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    EXPECT_EQ(engine->EndScene(), QS_OK);
}

namespace {

const char kDirectColour[] =
    "float4x4 WorldViewProj;\n"
    "float4 u_direct_color;\n"
    "float u_is_direct_color;\n"
    "float u_has_texture;\n"
    "struct VS_OUT { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VS_OUT vs_main(float3 pos : POSITION, float4 color : COLOR0)\n"
    "{ VS_OUT o; o.pos = mul(float4(pos, 1.0), WorldViewProj);\n"
    "  o.color = lerp(color, u_direct_color, u_is_direct_color); return o; }\n"
    "float4 ps_main(float4 color : COLOR0) : COLOR0 { return color * (0.5 + 0.5 * u_has_texture); }\n";

}  // namespace

// Rendering an object while a shader is bound also sets the direct colour constants, so two
// objects of different kinds can share one bound shader.
TEST_F(Dx9Test, ObjectsSetTheDirectColourConstantsOfABoundShader)
{
    C3DShaderDX90* shader = static_cast<C3DShaderDX90*>(engine->CreateShader(0));
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->LoadFromAddress(kDirectColour, sizeof(kDirectColour) - 1, u"direct"), QS_OK);
    // The vertices are white, so if the object colour were not used the left half would come out
    // grey and not dark red.
    C3DObject* direct = MakeQuad(OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR, 0, 0, 32, 48, 0xFFFFFFFF);
    C3DObject* plain = MakeQuad(OBJRENDER_STATES, 32, 0, 64, 48, 0xFF00FF00);
    ASSERT_TRUE(direct && plain);
    direct->SetColor(0xFFFF0000);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    shader->Bind(nullptr, nullptr, nullptr);
    direct->Render();
    // The plain object is drawn second on purpose: if it did not reset the flag, it would take
    // over the red of the object before it. Halved red is 255 * 0.5, rounded to 0x80.
    plain->Render();
    shader->Unbind();
    dev->SetVertexDeclaration(nullptr);
    dev->EndScene();
    // Direct colour without a stage-0 texture: the object colour, halved by "no texture".
    EXPECT_COLOR(Pixel(16, 24), 0x800000);
    // Vertex colours with "has texture" set.
    EXPECT_COLOR(Pixel(48, 24), 0x00FF00);
}
