// Engine textures: sharing and counters, deletion, failed loads, reloads, pixels and stage
// references.
#include <gtest/gtest.h>

#include "Qualtro3D/3DContainer.h"
#include "Qualtro3D/3DRefList.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/engine/EngineFixture.h"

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
