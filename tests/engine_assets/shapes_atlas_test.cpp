// Primitive shapes (index property for every kind) and the texture atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Qualtro3D/3DTextureAtlas.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/fixtures/Fixtures.h"

namespace {

// Shape parameters travel as an array of uint32_t in which float values sit as raw bits. memcpy
// keeps the bits, so W(1.0f) gives 0x3F800000, where a plain conversion would give 1.
uint32_t W(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

}  // namespace

// Fixture for tests that need a renderer: a test gets its own context and memory engine, and
// deletes the objects it creates before TearDown runs. The virtual size of 800 x 600 is an input
// to the frustum test, whose expected 4 / 3 factor comes from it.
class ShapesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = NewTestContext();
        ctx->m_nVirtualWidth = 800;
        ctx->m_nVirtualHeight = 600;
        // A fixed seed gives the context's random generator the same start in each test, so
        // results do not depend on which tests ran before.
        RandomSeed(ctx, 5489);
        engine = new CMemEngine(ctx);
        ctx->m_p3DEngine = engine;
    }
    void TearDown() override
    {
        // The engine was built on the context, so it is released and deleted while the context
        // still exists.
        engine->Release();
        delete engine;
        FreeTestContext(ctx);
    }
    // The cast relies on a CMemEngine creating CMemObject instances. The caller hands the object
    // back through engine->DeleteObject.
    CMemObject* NewObject() { return static_cast<CMemObject*>(engine->CreateObject(OBJCREATE_NORMAL, 0)); }

    // Every index of every range, plus its base vertex, names an existing vertex.
    void ExpectIndicesInside(CMemObject* o)
    {
        C3DObjectIndex* index = o->GetObjectIndex();
        // A failing ASSERT in this helper leaves the helper, not the calling test, so the caller
        // goes on to delete its object and try the next shape.
        ASSERT_NE(index, nullptr);
        for (uint32_t r = 0; r < index->GetRangeCount(); r++) {
            C3DMaterialRange* range = index->GetRange(r);
            // The sum is widened to 64 bits before the addition, so a large start plus a count
            // cannot wrap round to a small number and pass.
            ASSERT_LE((uint64_t)range->nStartIndex + range->nIndexCount, index->GetIndexCount());
            for (int32_t k = 0; k < range->nIndexCount; k++)
                ASSERT_LT(index->GetIndex((uint32_t)(range->nStartIndex + k)) + (uint32_t)range->nBaseVertex,
                          o->GetVertexCount())
                    << "range " << r << " position " << k;
        }
        // The loop above sees just the finished index data. This also requires the memory object's
        // own out-of-range count to have stayed at 0 during the build.
        EXPECT_EQ(o->m_nOutOfRange, 0);
    }

    WorldContext* ctx = nullptr;
    CMemEngine* engine = nullptr;
};

TEST_F(ShapesTest, EveryIndexWithinTheVerticesForEveryKind)
{
    // The counts cover values under the lower limit (the sphere raises 2 to 3), ordinary ones, and
    // 300, which lies above the sphere's upper limit of 255.
    const uint32_t counts[] = {0, 1, 2, 3, 4, 7, 300};
    for (uint32_t n : counts) {
        SCOPED_TRACE(n);
        // The first number of a list is the kind, the rest are its parameters. The lists are
        // rebuilt for each n because BuildShape may write clamped counts back. The remainders turn
        // n into small values: over these counts n % 3 takes 0 to 2, n % 5 takes 0 to 4, and n %
        // 20 turns 300 into 0.
        std::vector<std::vector<uint32_t>> params = {
            {1, W(2.0f), n, 0xFFFFFFFF, 0},
            {2, W(2.0f), n, 0xFFFFFFFF, 0},
            {3, W(2.0f), n, W(1.0f), 0, 0, 0xFFFFFFFF, 0, W(1.0f), W(1.0f)},
            {4, W(4.0f), W(2.0f), n, n, 0, 0xFFFFFFFF, 0, W(1.0f), W(1.0f)},
            {5, W(1.0f), W(1.0f), W(1.0f), n % 3, 0xFFFFFFFF, 0, W(0.0f), W(1.0f)},
            {6, W(1.0f), 0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
            {7, n, W(0.5f), W(10.0f), W(0.5f), 0xFFFFFFFF, 0x80FFFFFF},
            {8, W(10.0f), n % 20, W(0.0f), W(5.0f), 0, 0, 0, W(1.0f), W(1.0f)},
            {9, W(1.0f), W(2.0f), W(3.0f), 0, n, n % 3, 0, 0xFFFFFFFF, 0, W(1.0f), W(1.0f)},
            {10, W(4.0f), n, W(1.0f), W(0.5f), n % 5, n % 3, 0xFFFFFFFF, 0},
        };
        for (auto& p : params) {
            SCOPED_TRACE(p[0]);
            CMemObject* o = NewObject();
            // The kind is passed separately, so the parameter pointer starts one element later.
            ASSERT_EQ(o->BuildShape(p[0], p.data() + 1), QS_OK);
            ExpectIndicesInside(o);
            engine->DeleteObject(o);
        }
    }
    CMemObject* o = NewObject();
    // Kinds 0 and 11 lie just outside the valid 1 to 10. The 16 zeros are more than the longest
    // parameter list above, which has 11 entries, so the array is long enough for whatever kind is
    // tried.
    uint32_t dummy[16] = {};
    EXPECT_EQ(o->BuildShape(0, dummy), QS_FAIL);
    EXPECT_EQ(o->BuildShape(11, dummy), QS_FAIL);
    engine->DeleteObject(o);
}

TEST_F(ShapesTest, CountsAndClampsWrittenBack)
{
    // One object is rebuilt for every shape in this test, so each BuildShape has to replace the
    // previous geometry. The counts checked after a call belong to the latest shape alone.
    CMemObject* o = NewObject();
    uint32_t sphere[4] = {W(1.0f), 2, 0xFFFFFFFF, 0};
    ASSERT_EQ(o->BuildShape(1, sphere), QS_OK);
    // The count of 2 is raised to 3 in the caller's array, and the vertex and index totals below
    // are those of the raised count.
    EXPECT_EQ(sphere[1], 3u);
    EXPECT_EQ(o->GetVertexCount(), 14u);
    EXPECT_EQ(o->GetObjectIndex()->GetIndexCount(), 36u);
    sphere[1] = 300;
    ASSERT_EQ(o->BuildShape(1, sphere), QS_OK);
    EXPECT_EQ(sphere[1], 255u);
    // box mode 0, A = 0, B = 1: vertex 0 is (-x, y, z) with (1, 0) and normal (0, 0, 1)
    uint32_t box[8] = {W(1.0f), W(2.0f), W(3.0f), 0, 0xFFFFFFFF, 0, W(0.0f), W(1.0f)};
    // Sizes are measured from the centre: 1 puts this vertex at x = -1 and 3 puts it at z = 3, so
    // they are not full edge lengths.
    ASSERT_EQ(o->BuildShape(5, box), QS_OK);
    MemVertex* v = o->Vertex(0);
    EXPECT_FLOAT_EQ(v->pos.x, -1.0f);
    EXPECT_FLOAT_EQ(v->pos.z, 3.0f);
    EXPECT_FLOAT_EQ(v->uv.x, 1.0f);
    EXPECT_FLOAT_EQ(v->normal.z, 1.0f);
    // Six ranges, one for a face, with range 5 as the last. A quad of two triangles gives its
    // primitive count of 2.
    EXPECT_EQ(o->GetObjectIndex()->GetRangeCount(), 6u);
    EXPECT_EQ(o->GetObjectIndex()->GetRange(5)->nPrimitiveCount, 2);
    // cone of 4 sides: a fan of 4 triangles, vertex 5 repeats vertex 1
    uint32_t cone[9] = {W(2.0f), 4, W(1.0f), 0, 0, 0xFFFFFFFF, 0, W(1.0f), W(1.0f)};
    ASSERT_EQ(o->BuildShape(3, cone), QS_OK);
    // A fan of n triangles needs n + 2 vertices, here 4 + 2 = 6: the shared first vertex, four
    // around the rim, and the repeat that closes it.
    EXPECT_EQ(o->GetVertexCount(), 6u);
    EXPECT_EQ(o->GetObjectIndex()->GetRange(0)->nPrimitiveType, PRIM_TRIANGLEFAN);
    // The repeated vertex is compared with a tolerance because a full turn computed in floats need
    // not land on exactly the starting point.
    EXPECT_NEAR(o->Vertex(5)->pos.x, o->Vertex(1)->pos.x, 1e-5);
    EXPECT_NEAR(o->Vertex(5)->pos.y, o->Vertex(1)->pos.y, 1e-5);
    // flat grid 2 x 1 of 4 x 2: from (-2, 1, 0) to (2, -1, 0)
    uint32_t grid[9] = {W(4.0f), W(2.0f), 2, 1, 0, 0xFFFFFFFF, 0, W(1.0f), W(1.0f)};
    ASSERT_EQ(o->BuildShape(4, grid), QS_OK);
    // 2 x 1 cells have (2 + 1) * (1 + 1) = 6 corners, so vertex 5 is the last one, diagonally
    // opposite vertex 0.
    EXPECT_EQ(o->GetVertexCount(), 6u);
    EXPECT_FLOAT_EQ(o->Vertex(0)->pos.x, -2.0f);
    EXPECT_FLOAT_EQ(o->Vertex(0)->pos.y, 1.0f);
    EXPECT_FLOAT_EQ(o->Vertex(5)->pos.x, 2.0f);
    EXPECT_FLOAT_EQ(o->Vertex(5)->pos.y, -1.0f);
    // frustum of 4 sides on 800 x 600: d = c * 4 / 3
    uint32_t fr[6] = {4, W(0.0f), W(10.0f), W(0.5f), 0xFFFFFFFF, 0xFFFFFFFF};
    ASSERT_EQ(o->BuildShape(7, fr), QS_OK);
    // c is tan(0.5) * 10, about 5.463. Vertex 1 lies on a diagonal, so x is about 0.7071 * 5.463 =
    // 3.863 and y is 4 / 3 of that, about 5.151. fabs leaves open which quadrant it falls in.
    float c = std::tan(0.5f) * 10.0f;
    EXPECT_NEAR(std::fabs(o->Vertex(1)->pos.x), 0.70710678f * c, 1e-4);
    EXPECT_NEAR(std::fabs(o->Vertex(1)->pos.y), 0.70710678f * c * 4.0f / 3.0f, 1e-4);
    // terrain without border: the edge rows are flat
    uint32_t terrain[9] = {W(8.0f), 4, W(1.0f), W(3.0f), 0, 0, 0, W(1.0f), W(1.0f)};
    ASSERT_EQ(o->BuildShape(8, terrain), QS_OK);
    // Four cells a side make 5 x 5 = 25 vertices. The loop runs to 4 inclusive because a row holds
    // five, and it reads the first row.
    EXPECT_EQ(o->GetVertexCount(), 25u);
    for (uint32_t r = 0; r <= 4; r++)
        EXPECT_FLOAT_EQ(o->Vertex(r)->pos.y, 0.0f);
    engine->DeleteObject(o);
}

TEST(AtlasPacker, PlacesTallestFirstWithGaps)
{
    // The packer works on plain item and page lists, so no engine or fixture is needed. It writes
    // the positions back into the items, which keep their own order in the vector.
    std::vector<AtlasItem> items(2);
    items[0].w = 100;
    items[0].h = 40;
    items[1].w = 30;
    items[1].h = 60;
    std::vector<AtlasPage> pages;
    ASSERT_EQ(PackTextureAtlas(items, 256, 256, &pages), QS_OK);
    ASSERT_EQ(pages.size(), 1u);
    // Item 1 is taller (60 against 40) and takes the corner although it comes second. Item 0
    // follows at x = 30 + 2 = 32, after a gap of two pixels.
    EXPECT_EQ(items[1].x, 0u);
    EXPECT_EQ(items[1].y, 0u);
    EXPECT_EQ(items[0].x, 32u);
    EXPECT_EQ(items[0].y, 0u);
    // The used area is 32 + 100 = 132 wide and 60 high. The page sides are the next powers of two,
    // 256 and 64, not the 256 x 256 limit.
    EXPECT_EQ(pages[0].width, 256u);
    EXPECT_EQ(pages[0].height, 64u);
    // the 30 x 60 page alone: {32, 0, 224, 60} then {0, 62, 256, 194}
    std::vector<AtlasItem> one(1);
    one[0].w = 30;
    one[0].h = 60;
    // The page list still holds the previous result, and the call has to replace it, or pages[0]
    // would describe the older packing.
    PackTextureAtlas(one, 256, 256, &pages);
    ASSERT_EQ(pages[0].free.size(), 2u);
    // The gap comes off both free parts: 30 + 2 = 32 leaves 256 - 32 = 224 columns to the right,
    // and 60 + 2 = 62 leaves 256 - 62 = 194 rows below.
    EXPECT_EQ(pages[0].free[0].x, 32);
    EXPECT_EQ(pages[0].free[0].w, 224);
    EXPECT_EQ(pages[0].free[1].y, 62);
    EXPECT_EQ(pages[0].free[1].h, 194);
    // an 8 x 8 region on a 16-wide page leaves nothing to its right
    std::vector<AtlasItem> small(1);
    small[0].w = small[0].h = 8;
    // Region and gap take 8 + 2 = 10 of the 16 columns. The remaining 6 must not appear as a free
    // rectangle beside the region.
    PackTextureAtlas(small, 16, 64, &pages);
    for (auto& f : pages[0].free)
        EXPECT_FALSE(f.x >= 8 && f.y == 0);
    // equal heights: the higher number first; shared and excluded items are not placed
    std::vector<AtlasItem> eq(3);
    eq[0].w = eq[1].w = eq[2].w = 10;
    eq[0].h = eq[1].h = eq[2].h = 10;
    // A value of 0 already marks an item as shared, so 0 cannot be used to mean "not shared"; item
    // 1 keeps the default and is placed.
    eq[2].shared = 0;
    // AtlasOrder ranks shared items too: item 2 still comes first here, and it is the packing step
    // that passes over it.
    EXPECT_EQ(AtlasOrder(eq)[0], 2u);
    eq[0].excluded = 1;
    PackTextureAtlas(eq, 64, 64, &pages);
    EXPECT_FALSE(eq[0].placed);
    EXPECT_FALSE(eq[2].placed);
    EXPECT_TRUE(eq[1].placed);
    // no room for a second page: failure
    std::vector<AtlasItem> two(2);
    two[0].w = two[1].w = 64;
    two[0].h = two[1].h = 64;
    // The last argument limits the number of pages. Each 64 x 64 region fills a page of that size,
    // so the second would need page two.
    EXPECT_EQ(PackTextureAtlas(two, 64, 64, &pages, 1), QS_FAIL);
}

TEST_F(ShapesTest, AtlasBuildsPagesAndRemapsOnce)
{
    // two quads on one 64 x 64 texture, using its two halves; one untextured material
    qfix::Bytes px = qfix::MakePixels(64, 64, 3, [](uint32_t x, uint32_t y) -> uint32_t {
        return x < 32 ? 0xFF0000u : 0x00FF00u;
    });
    TempFile tex("atlas_src.tga");
    ASSERT_TRUE(qfix::WriteFileBytes(tex.path, qfix::MakeTga(64, 64, 24, px, false)));
    CMemObject* o = NewObject();
    ASSERT_EQ(o->InitConstruct(3, 12, 18), QS_OK);
    o->Lock();
    // The left and right u of each material's quad. Materials 0 and 1 take one half of the texture
    // each, so their regions do not overlap.
    const float us[3][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    for (uint32_t m = 0; m < 3; m++) {
        for (uint32_t k = 0; k < 4; k++)
            o->SetVertex(4 * m + k, (float)k, 0, 0, 0xFFFFFFFF, us[m][k & 1], (k >> 1) * 0.25f, 0, 0, 1, 0);
        // The two triangles share vertices 1 and 2. A remap that walked the indices without
        // remembering which vertices it had moved would move those two twice.
        const uint32_t q[6] = {0, 1, 2, 1, 3, 2};
        for (uint32_t k = 0; k < 6; k++)
            o->SetIndex(6 * m + k, q[k]);
        o->SetMaterialRange(m, 4 * m, 4, 6 * m, 6, 2, PRIM_TRIANGLELIST, 0, -1);
    }
    o->CommitVertices(1);
    ctx->m_szDataFolder[0] = 0;
    ASSERT_EQ(o->LoadOneTextureFromFile(1, 82, U16(tex.path).c_str(), 0, 0), QS_OK);
    // The same file goes to materials 0 and 1. Material 2 gets no texture, which the build has to
    // tolerate and leave alone.
    ASSERT_EQ(o->LoadOneTextureFromFile(1, 82, U16(tex.path).c_str(), 1, 0), QS_OK);
    ASSERT_NE(o->GetTexture(0, 0), nullptr);
    ASSERT_EQ(o->GetTexture(2, 0), nullptr);
    QSTATUS s = o->BuildTextureAtlas(u"", u"i5_atlas_page_%d.png", nullptr, nullptr, 256, 256, 1);
    ASSERT_EQ(s, QS_OK);
    TempFile page("atlas_page_0.png");
    // Reading the page back shows that it was really written under the number 0. It has 32 bits
    // per pixel although the source has 24, so the page carries alpha.
    C3DTextureRaw back(ctx);
    ASSERT_EQ(back.LoadFromFile(U16(page.path).c_str()), QS_OK);
    EXPECT_EQ(back.m_nBpp, 32);
    back.Release();
    // the untextured material keeps its coordinates; the textured ones moved onto the page
    EXPECT_FLOAT_EQ(o->Vertex(9)->uv.x, 1.0f);
    EXPECT_NE(o->GetTexture(0, 0), nullptr);
    EXPECT_EQ(o->GetTexture(2, 0), nullptr);
    C3DVector2 uv;
    o->GetVertexUV(&uv, 1);
    EXPECT_LE(uv.x, 1.0f);
    engine->DeleteObject(o);
}

namespace {

// Three quads: materials 0 and 1 use the left and right halves (u) of one 64 x 64 texture, from
// v = 0 to vTop; material 2 has no texture.
CMemObject* AtlasObject(CMemEngine* engine, WorldContext* ctx, const std::string& texturePath, float vTop)
{
    // EXPECT is used throughout this helper because the ASSERT macros can only return from void
    // functions. The caller owns the returned object and deletes it through the engine.
    CMemObject* o = static_cast<CMemObject*>(engine->CreateObject(OBJCREATE_NORMAL, 0));
    EXPECT_EQ(o->InitConstruct(3, 12, 18), QS_OK);
    o->Lock();
    const float us[3][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    for (uint32_t m = 0; m < 3; m++) {
        // Bit 0 of k picks the left or right u and bit 1 picks v. With vTop = 0.25 on 64 rows, a
        // textured quad covers 32 x 16 texels.
        for (uint32_t k = 0; k < 4; k++)
            o->SetVertex(4 * m + k, (float)k, 0, 0, 0xFFFFFFFF, us[m][k & 1], (k >> 1) * vTop, 0, 0, 1, 0);
        const uint32_t q[6] = {0, 1, 2, 1, 3, 2};
        for (uint32_t k = 0; k < 6; k++)
            o->SetIndex(6 * m + k, q[k]);
        o->SetMaterialRange(m, 4 * m, 4, 6 * m, 6, 2, PRIM_TRIANGLELIST, 0, -1);
    }
    o->CommitVertices(1);
    ctx->m_szDataFolder[0] = 0;
    EXPECT_EQ(o->LoadOneTextureFromFile(1, 82, U16(texturePath).c_str(), 0, 0), QS_OK);
    // Both loads of one path end in the same texture object, which lets a test compare both
    // materials with a single source pointer.
    EXPECT_EQ(o->LoadOneTextureFromFile(1, 82, U16(texturePath).c_str(), 1, 0), QS_OK);
    return o;
}

std::vector<C3DVector2> AllUVs(CMemObject* o)
{
    // Copies the coordinates out, so the list stays as a snapshot after the object is changed.
    std::vector<C3DVector2> uv(o->GetVertexCount());
    for (uint32_t i = 0; i < uv.size(); i++)
        o->GetVertexUV(&uv[i], i);
    return uv;
}

qfix::Bytes HalvesTga()
{
    // The colour depends on the column alone, so the image looks the same whichever way up its
    // rows are stored.
    qfix::Bytes px = qfix::MakePixels(64, 64, 3, [](uint32_t x, uint32_t) -> uint32_t {
        return x < 32 ? 0xFF0000u : 0x00FF00u;
    });
    return qfix::MakeTga(64, 64, 24, px, false);
}

}  // namespace

TEST_F(ShapesTest, AtlasPlacementCoordinatesAndPagePixels)
{
    TempFile tex("atlas_halves.tga");
    ASSERT_TRUE(qfix::WriteFileBytes(tex.path, HalvesTga()));
    CMemObject* o = AtlasObject(engine, ctx, tex.path, 0.25f);
    // Kept for comparing addresses after the build, not for use, since the object then holds
    // another texture.
    C3DTexture* source = o->GetTexture(0, 0);
    // two 32 x 16 regions of equal height: material 1 first at (0, 0), material 0 at (34, 0);
    // the page is 128 x 16
    ASSERT_EQ(o->BuildTextureAtlas(u"", u"i5_atlas_exact_%d.png", nullptr, nullptr, 256, 256, 0), QS_OK);
    TempFile page("atlas_exact_0.png");
    // Material 0 starts at x = 32 + 2 = 34, so its right edge u = 0.5 becomes (34 + 0.5 * 64) /
    // 128 = 66 / 128. Moving vertex 1 a second time would give (34 + 33) / 128 = 67 / 128. v =
    // 0.25 is row 16 of a 16-row page, hence 1.
    struct Case {
        uint32_t vertex;
        float u, v;
    } cases[] = {
        {0, 34.0f / 128, 0.0f}, {1, 66.0f / 128, 0.0f}, {3, 66.0f / 128, 1.0f},  // shared vertices moved once
        {4, 0.0f, 0.0f},        {5, 0.25f, 0.0f},       {7, 0.25f, 1.0f},
        {9, 1.0f, 0.0f},        // untextured: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex);
        C3DVector2 uv;
        o->GetVertexUV(&uv, c.vertex);
        EXPECT_FLOAT_EQ(uv.x, c.u);
        EXPECT_FLOAT_EQ(uv.y, c.v);
    }
    EXPECT_NE(o->GetTexture(0, 0), source);
    // Both regions fit on one page, so the two materials now share a single page texture.
    EXPECT_EQ(o->GetTexture(0, 0), o->GetTexture(1, 0));
    EXPECT_EQ(o->GetTexture(2, 0), nullptr);

    C3DTextureRaw back(ctx);
    ASSERT_EQ(back.LoadFromFile(U16(page.path).c_str()), QS_OK);
    // The size is asserted first because the pixel lambda below has the 128 columns and the last
    // row, 15, built in.
    ASSERT_EQ(back.m_nWidth, 128);
    ASSERT_EQ(back.m_nHeight, 16);
    ASSERT_EQ(back.m_nBpp, 32);
    auto pixel = [&](uint32_t x, uint32_t yTop) {
        // Rows are stored bottom up, so the top row 0 is read from stored row 15. The bytes lie in
        // the order red, green, blue, alpha and are put together as 0xAARRGGBB.
        const uint8_t* p = back.m_pPixels + ((size_t)(15 - yTop) * 128 + x) * 4;
        return ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    };
    EXPECT_EQ(pixel(10, 0), 0xFF00FF00u);   // material 1: the green half
    EXPECT_EQ(pixel(40, 15), 0xFFFF0000u);  // material 0: the red half
    // Columns 0 to 31 and 34 to 65 hold the regions. Column 33 lies in the gap and 100 beyond
    // both, so they must keep zero alpha as well as zero colour.
    EXPECT_EQ(pixel(33, 5), 0u);            // the gap stays clear
    EXPECT_EQ(pixel(100, 5), 0u);
    back.Release();
    engine->DeleteObject(o);
}

TEST_F(ShapesTest, AtlasNotBuiltLeavesTheObjectUnchanged)
{
    TempFile tex("atlas_halves2.tga");
    ASSERT_TRUE(qfix::WriteFileBytes(tex.path, HalvesTga()));
    // Two outcomes leave the object as it was: a page that cannot be stored gives QS_FAIL, while
    // deciding not to build gives QS_OK. In the last case the regions are 32 x 64, so the page
    // would be 128 x 64 = 8192 pixels against 4096 in the source, and force is 0.
    struct Case {
        const char* what;
        const char16_t* format;
        const char* file;
        uint16_t pageW, pageH;
        uint8_t force;
        float vTop;
        QSTATUS expected;
    } cases[] = {
        {"page cannot be written", u"i5_atlas_nw_%d.bmp", "i5_atlas_nw_0.bmp", 256, 256, 1, 0.25f, QS_FAIL},
        {"page folder missing", u"no_such_folder/i5_atlas_nf_%d.png", nullptr, 256, 256, 1, 0.25f, QS_FAIL},
        {"regions larger than the page", u"i5_atlas_big_%d.png", "i5_atlas_big_0.png", 16, 16, 1, 0.25f, QS_OK},
        {"no area saved", u"i5_atlas_ns_%d.png", "i5_atlas_ns_0.png", 256, 256, 0, 1.0f, QS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemObject* o = AtlasObject(engine, ctx, tex.path, c.vTop);
        C3DTexture* source = o->GetTexture(0, 0);
        std::vector<C3DVector2> before = AllUVs(o);
        EXPECT_EQ(o->BuildTextureAtlas(u"", c.format, nullptr, nullptr, c.pageW, c.pageH, c.force), c.expected);
        std::vector<C3DVector2> after = AllUVs(o);
        for (size_t i = 0; i < before.size(); i++) {
            // Compared exactly, without a float tolerance: coordinates that were moved and then
            // moved back could differ by rounding.
            EXPECT_EQ(before[i].x, after[i].x) << i;
            EXPECT_EQ(before[i].y, after[i].y) << i;
        }
        EXPECT_EQ(o->GetTexture(0, 0), source);
        EXPECT_EQ(o->GetTexture(1, 0), source);
        if (c.file) {
            qfix::Bytes none;
            // The read must fail, which shows that no page file was left behind. The delete
            // afterwards keeps a failed run from spoiling the next one.
            EXPECT_FALSE(qfix::ReadFileBytes(c.file, &none));
            QFileDeleteA(c.file);
        }
        engine->DeleteObject(o);
    }
}

TEST_F(ShapesTest, SurfacesAndSeams)
{
    CMemObject* o = NewObject();
    // sphere and half sphere: every vertex on the radius with its direction as normal; the half
    // lies on the side z >= 0
    for (uint32_t type : {1u, 2u}) {
        SCOPED_TRACE(type);
        uint32_t p[4] = {W(3.0f), 8, 0xFFFFFFFF, 0};
        ASSERT_EQ(o->BuildShape(type, p), QS_OK);
        for (uint32_t v = 0; v < o->GetVertexCount(); v++) {
            const MemVertex* x = o->Vertex(v);
            float len = std::sqrt(x->pos.x * x->pos.x + x->pos.y * x->pos.y + x->pos.z * x->pos.z);
            EXPECT_NEAR(len, 3.0f, 1e-4) << v;
            // On a sphere around the origin the unit normal is the position divided by the radius,
            // so normal times 3 must give the position back.
            EXPECT_NEAR(x->normal.x * 3.0f, x->pos.x, 1e-4) << v;
            EXPECT_NEAR(x->normal.y * 3.0f, x->pos.y, 1e-4) << v;
            if (type == 2) {
                // The small negative allowance covers rounding for vertices on the rim, where z
                // should be 0.
                EXPECT_GE(x->pos.z, -1e-4f) << v;
            }
        }
    }
    // axes: one line list of three lines
    uint32_t axes[4] = {W(2.0f), 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    ASSERT_EQ(o->BuildShape(6, axes), QS_OK);
    C3DMaterialRange* r = o->GetObjectIndex()->GetRange(0);
    EXPECT_EQ(r->nPrimitiveType, PRIM_LINELIST);
    EXPECT_EQ(r->nPrimitiveCount, 3);
    // The lines take vertices in pairs, so vertex 3 is the far end of the second axis, at y = 2,
    // and vertex 5 ends the third and carries its colour.
    EXPECT_FLOAT_EQ(o->Vertex(3)->pos.y, 2.0f);
    EXPECT_EQ(o->Vertex(5)->diffuse, 0xFF0000FFu);
    // terrain: opposite edges share their normals, so that tiles join without a crease
    const uint32_t n = 6;
    uint32_t terrain[9] = {W(12.0f), n, W(0.0f), W(4.0f), 1, 0, 0, W(1.0f), W(1.0f)};
    ASSERT_EQ(o->BuildShape(8, terrain), QS_OK);
    ASSERT_EQ(o->GetVertexCount(), (n + 1) * (n + 1));
    auto same = [&](uint32_t a, uint32_t b) {
        const C3DVector& na = o->Vertex(a)->normal;
        const C3DVector& nb = o->Vertex(b)->normal;
        EXPECT_NEAR(na.x, nb.x, 1e-5) << a << " " << b;
        EXPECT_NEAR(na.y, nb.y, 1e-5) << a << " " << b;
        EXPECT_NEAR(na.z, nb.z, 1e-5) << a << " " << b;
    };
    // A row holds n + 1 = 7 vertices. The first call pairs k in the first row with 42 + k in the
    // last, the second pairs the first and last vertex of row k, such as 7 and 13.
    for (uint32_t k = 0; k <= n; k++) {
        same(k, n * (n + 1) + k);
        same(k * (n + 1), k * (n + 1) + n);
    }
    engine->DeleteObject(o);
}

// Ranges without a region to pack: an empty range, or coordinates that are not numbers.
TEST_F(ShapesTest, AtlasSkipsRangesWithoutARegion)
{
    TempFile tex("atlas_halves3.tga");
    ASSERT_TRUE(qfix::WriteFileBytes(tex.path, HalvesTga()));
    for (int kind = 0; kind < 2; kind++) {
        SCOPED_TRACE(kind);
        CMemObject* o = AtlasObject(engine, ctx, tex.path, 0.25f);
        // The finished object is locked again to spoil material 1 alone. Vertex 5 is 4 * 1 + 1, so
        // it belongs to that material, and one NaN coordinate is enough to leave its region
        // without bounds.
        o->Lock();
        if (kind == 0)
            o->SetMaterialRange(1, 4, 4, 6, 0, 0, PRIM_TRIANGLELIST, 0, -1);  // no indices
        else
            o->SetVertexUV(5, std::nanf(""), 0.0f);
        o->CommitVertices(0);
        C3DTexture* source = o->GetTexture(0, 0);
        EXPECT_EQ(o->BuildTextureAtlas(u"", u"i5_atlas_nr_%d.png", nullptr, nullptr, 256, 256, 1), QS_OK);
        QFileDeleteA("i5_atlas_nr_0.png");
        EXPECT_NE(o->GetTexture(0, 0), source);  // the other material still moves onto a page
        C3DVector2 uv;
        o->GetVertexUV(&uv, 1);
        // Vertex 1 belongs to material 0. Comparisons with NaN are false, so these two checks also
        // fail if the bad coordinate has spread to the healthy region.
        EXPECT_GT(uv.x, 0.0f);
        EXPECT_LE(uv.x, 1.0f);
        engine->DeleteObject(o);
    }
}
