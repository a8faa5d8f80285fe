// Containers: tree links, groups, colours, transforms, hit tests and the object and text kinds.
#include <gtest/gtest.h>

#include <string>

#include "Qualtro3D/3DContainer.h"
#include "Qualtro3D/3DMath.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tests/support/MemoryRenderer.h"

// Runs containers against the memory engine, which records draws so that they can be inspected.
// The tests build small trees with AddChild, call UpdateTransform on the top container to bring
// world positions up to date, and then pick, search, measure or render. Text containers hand their
// output to a callback, which stores it in the global g_drawn. A new context and engine are made
// for each test, so no records or settings carry over.
class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = NewTestContext();
        engine = new CMemEngine(ctx);
        // The context points back at the engine, so code that holds just the context can reach it.
        ctx->m_p3DEngine = engine;
    }
    void TearDown() override
    {
        // The engine was built on the context, so it goes first and the context last.
        engine->Release();
        delete engine;
        FreeTestContext(ctx);
    }
    // Makes a plain container whose box reaches the margin to either side of its position: x 10
    // with margin 5 spans 5 to 15. The world position is not valid until UpdateTransform has run
    // on the tree.
    C3DContainer* At(uint32_t type, float x, float y, float margin = 0.0f)
    {
        C3DContainer* c = engine->CreateContainer(type, false);
        c->SetPosition({x, y, 0.0f});
        c->SetMargins(margin, margin, margin, margin);
        return c;
    }

    WorldContext* ctx = nullptr;
    CMemEngine* engine = nullptr;
};

// Follows root, group and leaf through linking and unlinking. The root, group head, subgroup count
// and reference count have to stay in step, and a refused call must leave them as they were.
TEST_F(ContainersTest, ChildLinksRootsAndGroups)
{
    C3DContainer* root = engine->CreateContainer(1, false);
    C3DContainer* group = engine->CreateContainer(2, true);
    C3DContainer* leaf = engine->CreateContainer(3, false);
    // A container cannot be its own child, the shortest possible loop.
    EXPECT_EQ(root->AddChild(root, true), QS_FAIL);
    ASSERT_EQ(root->AddChild(group, true), QS_OK);
    ASSERT_EQ(group->AddChild(leaf, true), QS_OK);
    EXPECT_EQ(leaf->AddChild(root, true), QS_FAIL);  // would close a loop
    EXPECT_EQ(leaf->GetRoot(), root);
    EXPECT_EQ(group->GetRoot(), root);
    EXPECT_EQ(root->GetSubGroupCount(), 1u);  // the group counts at the root's group head
    EXPECT_EQ(leaf->GetGroupHead(), group);
    EXPECT_TRUE(leaf->IsInGroup());
    EXPECT_FALSE(root->IsInGroup());
    // Being linked under a parent counts as one reference, which RemoveChild gives back below.
    EXPECT_EQ(leaf->GetRefCount(), 1u);

    // a child never added: refused, nothing changes
    C3DContainer* stranger = engine->CreateContainer(4, false);
    EXPECT_EQ(root->RemoveChild(stranger), QS_FAIL);
    EXPECT_EQ(root->RemoveChild(root), QS_FAIL);
    EXPECT_EQ(root->GetChildren()->GetCount(), 1);
    EXPECT_EQ(root->GetSubGroupCount(), 1u);

    // removing the group makes it the root of its own tree again
    ASSERT_EQ(root->RemoveChild(group), QS_OK);
    EXPECT_EQ(group->GetRoot(), group);
    // The leaf was not touched by the call, so the new root has to be passed down through the
    // removed subtree.
    EXPECT_EQ(leaf->GetRoot(), group);
    EXPECT_EQ(root->GetSubGroupCount(), 0u);
    EXPECT_EQ(group->GetRefCount(), 0u);
    ASSERT_EQ(group->RemoveChild(leaf), QS_OK);
    // Outside a group a container is its own group head.
    EXPECT_EQ(leaf->GetGroupHead(), leaf);
    EXPECT_FALSE(leaf->IsInGroup());
    // Nothing is linked any more at this point, so the four are deleted one by one.
    EXPECT_EQ(engine->DeleteContainer(root), QS_OK);
    EXPECT_EQ(engine->DeleteContainer(group), QS_OK);
    EXPECT_EQ(engine->DeleteContainer(leaf), QS_OK);
    EXPECT_EQ(engine->DeleteContainer(stranger), QS_OK);
}

// SetAlpha passes the new alpha to children that are enabled and still pure white. Two white
// children show that the walk goes on after the first match. The tinted and the disabled child
// keep their colours.
TEST_F(ContainersTest, AlphaReachesWhiteEnabledChildrenOnly)
{
    C3DContainer* parent = engine->CreateContainer(1, false);
    C3DContainer* white1 = engine->CreateContainer(2, false);
    C3DContainer* white2 = engine->CreateContainer(3, false);
    C3DContainer* tinted = engine->CreateContainer(4, false);
    C3DContainer* hidden = engine->CreateContainer(5, false);
    parent->AddChild(white1, true);
    parent->AddChild(white2, true);
    parent->AddChild(tinted, true);
    // The second argument is the enabled state, so this child starts out disabled.
    parent->AddChild(hidden, false);
    tinted->SetColor(0xFF102030, false, 0);
    // Only the top byte changes: 0xFFFFFFFF becomes 0x80FFFFFF.
    parent->SetAlpha(0x80);
    EXPECT_EQ(parent->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(parent->GetAlpha(), 0x80u);
    EXPECT_EQ(white1->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(white2->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(tinted->GetColor(), 0xFF102030u);
    EXPECT_EQ(hidden->GetColor(), 0xFFFFFFFFu);
    // SetEnabled reaches every child, enabled or not
    parent->SetEnabled(false);
    EXPECT_FALSE(white1->IsEnabled());
    parent->SetEnabled(true);
    EXPECT_TRUE(hidden->IsEnabled());
}

// The child's local (3, 0) under a parent at (1, 2) gives the world position (4, 2). Elements 12
// and 13 of the matrix hold the x and y translation.
TEST_F(ContainersTest, WorldMatricesComposeDownTheTree)
{
    C3DContainer* parent = At(1, 1.0f, 2.0f);
    C3DContainer* child = At(2, 3.0f, 0.0f);
    C3DContainer* off = At(3, 5.0f, 5.0f);
    parent->AddChild(child, true);
    parent->AddChild(off, false);
    parent->UpdateTransform();
    C3DVector p;
    child->GetWorldPosition(&p);
    EXPECT_FLOAT_EQ(p.x, 4.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(child->GetWorldMatrix()->m[12], 4.0f);
    // With an update the x would be 1 + 5 = 6. The zero shows that the walk passed over the
    // disabled child.
    off->GetWorldPosition(&p);  // disabled: not updated
    EXPECT_FLOAT_EQ(p.x, 0.0f);
}

// The root spans -100 to 100 on both axes. In x the first child spans 5 to 15 and the second 7 to
// 17, so they overlap from 7 to 15. The grandchild's world box is 48 to 52, well outside its
// parent's box, yet it must still be found.
TEST_F(ContainersTest, HitTestPickAndFind)
{
    C3DContainer* root = At(1, 0.0f, 0.0f, 100.0f);
    C3DContainer* first = At(2, 10.0f, 10.0f, 5.0f);
    C3DContainer* second = At(3, 12.0f, 10.0f, 5.0f);
    C3DContainer* grandchild = At(7, 40.0f, 40.0f, 2.0f);
    root->AddChild(first, true);
    root->AddChild(second, true);
    first->AddChild(grandchild, true);
    // Picking compares against world positions, so the tree has to be updated first.
    root->UpdateTransform();

    struct Case {
        float x, y;
        C3DContainer* want;
    } cases[] = {
        {11.0f, 10.0f, second},      // both children hit: the last added wins
        {6.0f, 10.0f, first},        // only the first
        {5.0f, 10.0f, root},         // exactly on the first's left edge: not a hit
        {50.0f, 51.0f, grandchild},  // below the first child (its world position is 50, 50)
        {100.0f, 0.0f, nullptr},     // on the root's right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        C3DVector2 pt = {c.x, c.y};
        EXPECT_EQ(root->PickDeep(&pt), c.want);
    }
    // With the second child disabled, the same point falls through to the first one.
    second->SetEnabled(false);
    C3DVector2 pt = {11.0f, 10.0f};
    EXPECT_EQ(root->PickDeep(&pt), first);

    EXPECT_EQ(root->FindByType(7), grandchild);
    // The top byte of the searched type is dropped: 0x1000003 is looked up as 3.
    EXPECT_EQ(root->FindByType(0x1000003), second);  // the kind byte is ignored
    EXPECT_EQ(root->FindByType(1), root);
    EXPECT_EQ(root->FindByType(9), nullptr);

    float ext[4];
    // The second child sets the right extent, so it has to be enabled again before measuring.
    second->SetEnabled(true);
    root->GetChildrenExtents(ext, CONTAINER_KIND_PLAIN);
    EXPECT_FLOAT_EQ(ext[0], 10.0f);  // starts inverted from the margins, then takes the children
    // The extent takes positions without margins, so 12 and not 17. The grandchild at 50 is not
    // counted either.
    EXPECT_FLOAT_EQ(ext[2], 12.0f);
}

namespace {

// Holds the arguments of the last DrawText call and the number of calls. It is a global because
// the callback is a plain function that has no access to the test.
struct DrawnText {
    int calls = 0;
    C3DVector position{};
    C3DColor color = 0;
    float sx = 0, sy = 0;
    uint16_t option = 0;
    std::u16string text;
    uint32_t user = 0;
} g_drawn;

void DrawText(const C3DVector* position, C3DColor color, float sx, float sy, uint16_t option, const char16_t* text,
              uint32_t user)
{
    g_drawn.calls++;
    g_drawn.position = *position;
    g_drawn.color = color;
    g_drawn.sx = sx;
    g_drawn.sy = sy;
    g_drawn.option = option;
    // The text is copied, so the checks do not depend on the pointer staying valid. A null text is
    // stored as empty, since a string cannot be built from null.
    g_drawn.text = text ? text : u"";
    g_drawn.user = user;
}

}  // namespace

// Without a chosen range the container draws the whole object, here two ranges. After SetRange(1)
// it draws that one alone. The draws have to carry the container's colour, texture and position.
TEST_F(ContainersTest, ObjectContainerDrawsRangeOrWholeObject)
{
    CMemObject* o = static_cast<CMemObject*>(engine->CreateObject(OBJCREATE_NORMAL, OBJRENDER_TEXTURE0));
    ASSERT_EQ(o->InitConstruct(2, 6, 6), QS_OK);
    o->Lock();
    o->SetIndicesSequential();
    o->SetMaterialRange(0, 0, 3, 0, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    o->SetMaterialRange(1, 3, 3, 3, 3, 1, PRIM_TRIANGLELIST, 0, -1);
    o->CommitVertices(0);
    C3DTexture* tex = engine->CreateTexture(1, 82);
    C3DContainerObject* c = engine->CreateContainerObject(5, false);
    c->SetObject(o);
    c->SetTexture(tex);
    c->SetPosition({7.0f, 8.0f, 0.0f});
    c->SetColor(0x80FF0000, false, 0);
    c->UpdateTransform();

    engine->ClearRecords();
    c->Render(0);
    ASSERT_EQ(engine->m_draws.size(), 2u);
    for (const MemDrawCall& d : engine->m_draws) {
        EXPECT_EQ(d.color, 0x80FF0000u);
        EXPECT_EQ(d.textures[0], tex);
        EXPECT_FLOAT_EQ(d.matrix.m[12], 7.0f);
    }
    c->SetRange(1);
    engine->ClearRecords();
    C3DMatrix m;
    MatrixIdentity(&m);
    // The given matrix replaces the container's own one: the draw must show y -3 and not the 8 set
    // above.
    m.m[13] = -3.0f;
    c->RenderWithMatrix(&m);
    ASSERT_EQ(engine->m_draws.size(), 1u);
    EXPECT_EQ(engine->m_draws[0].range, 1u);
    EXPECT_FLOAT_EQ(engine->m_draws[0].matrix.m[13], -3.0f);
    c->SetObject(nullptr);  // the container does not own the object
    // The container is already detached from the object, so the two are deleted separately.
    engine->DeleteContainer(c);
    engine->DeleteObject(o);
}

// Checks which values reach the callback. The scale is the matrix scale times the text's own
// scale: 2 x 0.5 = 1 in x and 3 x 2 = 6 in y. The position comes from the matrix translation.
TEST_F(ContainersTest, TextContainerCallsTheDrawFunction)
{
    C3DContainerText* t = engine->CreateContainerText(9, false);
    C3DContainerText* child = engine->CreateContainerText(10, false);
    t->AddChild(child, true);
    C3DMatrix m;
    MatrixIdentity(&m);
    m.m[0] = 2.0f;   // x scale
    m.m[5] = 3.0f;   // y scale
    m.m[12] = 4.0f;
    m.m[13] = 5.0f;
    t->SetMatrix(&m);
    t->UpdateTransform();
    t->SetDrawFunction(DrawText);
    t->SetUserValue(42);
    t->SetScale(0.5f, 2.0f);
    t->SetOption1(3);
    t->SetOption2(4);
    char16_t buffer[] = u"hello";
    ASSERT_EQ(t->SetText(buffer), QS_OK);
    buffer[0] = u'j';  // the container keeps its own copy
    // The record is global, so it is cleared before the call that is to be counted.
    g_drawn = DrawnText();
    t->Render(0);
    EXPECT_EQ(g_drawn.calls, 1);  // the child has no draw function
    EXPECT_EQ(g_drawn.text, u"hello");
    EXPECT_FLOAT_EQ(g_drawn.position.x, 4.0f);
    EXPECT_FLOAT_EQ(g_drawn.position.y, 5.0f);
    EXPECT_FLOAT_EQ(g_drawn.sx, 1.0f);
    EXPECT_FLOAT_EQ(g_drawn.sy, 6.0f);
    // The callback receives the first option. The second, 4, is just stored and read back.
    EXPECT_EQ(g_drawn.option, 3);
    EXPECT_EQ(g_drawn.user, 42u);
    EXPECT_EQ(g_drawn.color, 0xFFFFFFFFu);
    EXPECT_EQ(t->GetOption2(), 4);
    // a text by reference follows the caller's buffer
    t->SetTextRef(buffer);
    EXPECT_EQ(t->GetText(), buffer);
    C3DMatrix at;
    MatrixIdentity(&at);
    at.m[12] = -1.0f;
    // The given matrix places the text, so x is -1 and no longer 4. The text reads "jello" because
    // the buffer was changed after SetText had copied it.
    t->RenderWithMatrix(&at);
    EXPECT_EQ(g_drawn.text, u"jello");
    EXPECT_FLOAT_EQ(g_drawn.position.x, -1.0f);
    // The buffer is a local array of the test, so the reference is dropped before the container is
    // deleted.
    t->SetTextRef(nullptr);
    engine->DeleteContainer(t);
}
