// Engine models: raw meshes in and out, the model loaders by source, construction failures and
// merged textures read again from a folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Qualtro3D/3DObjectRaw.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/engine/EngineFixture.h"

// Fills a mesh of two ranges over seven vertices and nine indices, which the tests below load,
// spoil or compare. An ASSERT in a helper returns only from the helper, so a failed Init does not
// by itself stop the calling test.
static void FillRawMesh(C3DObjectRaw* raw)
{
    ASSERT_EQ(raw->Init(2, 7, 9), QS_OK);
    C3DObjectRawMesh* m = raw->GetMesh();
    m->nIndexWidth = 1;
    for (uint32_t v = 0; v < 7; ++v) {
        // Values differ from vertex to vertex, so a shifted or swapped vertex shows up in a
        // comparison: vertex 3 is (3, 6, -3) with colour 0xFF000003.
        m->pPositions[v] = {(float)v, (float)(2 * v), -(float)v};
        m->pColors[v] = 0xFF000000u | v;
        m->pSpeculars[v] = 0x11000000u | v;
        m->pUVs[v] = {0.1f * v, 0.2f * v};
        m->pNormals[v] = {0, 1, 0};
    }
    // Indices count from their range's base vertex. The last triple 0, 1, 2 belongs to the second
    // range with base 4, so it means vertices 4, 5 and 6.
    const uint32_t idx[9] = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    for (int i = 0; i < 9; ++i)
        m->pIndices[i] = idx[i];
    // The fields run: material, linked material, base vertex, vertex count, start index, index
    // count, primitive count, primitive type, cull mode. The two ranges fill the mesh exactly, 4 +
    // 3 vertices and 6 + 3 indices, so raising any count in the second one passes the end.
    m->pRanges[0] = {0, -1, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, 1};
    m->pRanges[1] = {1, 0, 4, 3, 6, 3, 1, PRIM_TRIANGLELIST, 0};
    m->pMaterials[0] = DefaultMaterial();
    m->pMaterials[1] = DefaultMaterial();
    // A power of 7 marks the second material so that it can be recognised after loading and
    // export.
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
    // -1 stands both for a sub-object without a parent and for an index that does not exist, so a
    // caller that must tell them apart has to check the count itself.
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
    // Indices must come back still relative to their range's base vertex, as they went in; the
    // base of 4 is checked separately below.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(b->pIndices[i], a->pIndices[i]);
    for (uint32_t v = 0; v < 7; ++v) {
        // memcmp asks for identical bits, so positions have to pass through the vertex buffer
        // without being recomputed or rounded.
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
    // Each case breaks one rule of an otherwise valid mesh. A vertex count of 4 from base 4
    // reaches 8 of 7 vertices, and an index count of 4 from index 6 reaches 10 of 9. Index 7 lies
    // in the second range, which has three vertices, so the value 3 is too large there although
    // the mesh has seven. Three triangles need nine indices where the first range has six.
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
        // Three vertices differ from the mesh's seven, so the count below shows whether the load
        // replaced anything before it refused the data.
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
    // The error code here does not mean that nothing was loaded: the geometry is in place and only
    // the texture slot stays empty. Callers that treat every failure as an empty object would be
    // wrong.
    EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, u"/nonexistent/"), QS_TEXTURENOTFOUND);
    EXPECT_EQ(ctx.m_nLastError, QS_TEXTURENOTFOUND);
    // Folder and texture name are joined as they are, with no separator added, so the folder has
    // to bring its own trailing slash.
    EXPECT_EQ(StrCompareW(ctx.m_szLastError, u"Missing file: /nonexistent/missing.png"), 0);
    EXPECT_EQ(o->GetVertexCount(), 7u);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);
    // A texture that could not be loaded must not stay behind in the engine's list.
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
    // A texture folder too long for a path fails cleanly.
    std::u16string folder(300, u'f');
    EXPECT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, folder.c_str()), QS_TEXTURENOTFOUND);
    // Name-only textures load by name.
    CMemObject* named = NewObject(OBJCREATE_NORMAL, OBJRENDER_TEXTURE0 | OBJRENDER_TEXNAMEONLY);
    // The same mesh that failed above now succeeds, although no image is provided: with this flag
    // the texture only needs its joined name.
    EXPECT_EQ(named->LoadFromRaw(&raw, nullptr, nullptr, u"tex/"), QS_OK);
    ASSERT_NE(named->GetTexture(0, 0), nullptr);
    EXPECT_EQ(StrCompareW(named->GetTexture(0, 0)->GetName(), u"tex/missing.png"), 0);
    raw.Release();
}

// Reads in binary mode so that no byte is translated. A file that can't be opened gives an empty
// vector, not an error, so the caller has to check for that.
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
    // The narrow name serves the standard library calls and must stay in step with the wide path
    // used for saving and loading, since both mean the same file.
    const char* file = "r4_engine_model.3dx";
    ASSERT_EQ(src->SaveToFile(u"./r4_engine_model.3dx", RAW3DX_ALL), QS_OK);

    // From a file: the path past the data folder, or its file name when the offset is -1.
    CMemObject* o = NewObject();
    ctx.m_nRelativePathOffset = -1;
    ASSERT_EQ(o->LoadFromFile(u"./r4_engine_model.3dx", nullptr), QS_OK);
    EXPECT_EQ(o->GetVertexCount(), 7u);
    EXPECT_EQ(o->GetMaterialCount(), 2u);
    EXPECT_EQ(StrCompareW(o->GetName(), u"r4_engine_model.3dx"), 0);
    // An offset of 2 drops the "./". The result equals the -1 case only because no folder is left
    // in the path; offset 0 below keeps the path whole.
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
    // The name may change only once a read has succeeded, so "other.3dx" from the last good load
    // has to survive both failures.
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
    // The fault makes index buffer creation fail for the whole engine. Whatever was begun must
    // then be undone, leaving no materials and no index object.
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
    // The source quad needs an index buffer of its own, so the fault is lifted while it is built
    // and set again before the merge.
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
    // With a folder given, the merge loads its own texture under the joined name instead of
    // sharing the source's. The count of 1 below means that the merged object holds the only
    // reference.
    EXPECT_NE(loaded, t);
    EXPECT_EQ(StrCompareW(loaded->GetName(), u"tex/wall.png"), 0);
    EXPECT_EQ(loaded->GetRefCount(), 1);
    // A folder too long to join with the name: the range is built without the texture.
    std::u16string folder(300, u'f');
    CMemObject* cut = NewObject();
    // As with a missing model texture, failure leaves a usable object: one material and four
    // vertices, with slot 2 empty.
    EXPECT_EQ(cut->MergeObjects(sources, 1, folder.c_str()), QS_FAIL);
    EXPECT_EQ(cut->GetMaterialCount(), 1u);
    EXPECT_EQ(cut->GetVertexCount(), 4u);
    EXPECT_EQ(cut->GetTexture(0, 2), nullptr);
}
