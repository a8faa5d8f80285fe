// Layout of anchored elements and the draw pass through the memory renderer's recorded draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeItems.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/fixtures/Fixtures.h"

namespace {

// Ranges drawn since the last clear, in order.
std::vector<uint32_t> Drawn(const ObjectWorld& w)
{
    // The models have one range per element, so a range number can be read as an element index.
    std::vector<uint32_t> ranges;
    for (const MemDrawCall& d : w.engine->m_draws)
        ranges.push_back(d.range);
    return ranges;
}

// Gives the model one range for each element and loads object 0 from it. The result is null if the
// object cannot be made or its model fails to load, so callers check it before use. A parent of -1
// means none, and an empty list leaves the elements without parents.
std::unique_ptr<CTestObject> Loaded(ObjectWorld& w, const EIFile& f, int32_t kind = 513,
                                    std::vector<int32_t> parents = {})
{
    w.PutObject(0, f, ModelRecipe{(uint32_t)f.elements.size(), 10.0f, parents});
    auto o = w.MakeObject(0, kind);
    if (o && QFailed(o->LoadReleaseModel(0)))
        return nullptr;
    return o;
}

}  // namespace

TEST(ObjectLayout, AnchoredOffsetsTable)
{
    // Screen 1024 x 768 units, reference 800 x 600, safe area (64, 32) - (960, 736).
    const struct {
        // The screen offsets are worked out in the real screen size, the layout offsets in the
        // reference size. For example, type 6 with width 100 sits half its width from the right
        // edge: 1024 - 50 = 974 and 800 - 50 = 750. The pivot is taken off afterwards: type 4
        // gives 768 - 20 - 5 = 743 and 600 - 20 - 5 = 575. The safe area moves only the screen
        // offset: type 17 gives 32 + 20 = 52, but 20 in the layout. An axis without an anchor
        // stays 0.
        int32_t type;
        float width, height, pivotX, pivotY;
        float screenX, screenY, layoutX, layoutY;
    } cases[] = {
        {5, 100, 40, 0, 0, 50, 0, 50, 0},             // left
        {6, 100, 40, 0, 0, 974, 0, 750, 0},           // right
        {3, 100, 40, 0, 5, 0, 15, 0, 15},             // top
        {4, 100, 40, 0, 5, 0, 743, 0, 575},           // bottom
        {7, 100, 40, 10, 10, 502, 374, 390, 290},     // centred both ways
        {12, 100, 41, 0, 0, 512, 20, 400, 20},        // top, centred across (20.5 floors to 20)
        {14, 101, 40, 0, 0, 50, 384, 50, 300},        // left, centred down
        {11, 100, 40, 0, 0, 974, 748, 750, 580},      // bottom right
        {17, 100, 40, 0, 0, 0, 52, 0, 20},            // top of the safe area
        {20, 100, 40, 0, 0, 910, 0, 750, 0},          // right of the safe area
        {21, 100, 40, 0, 0, 512, 384, 400, 300},      // centre of the safe area
        {0, 100, 40, 0, 0, 0, 0, 0, 0},               // not anchored
        {2, 100, 40, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new world for each row, so no layout carries over to the next.
        ObjectWorld w(1024, 768);
        w.shared->m_fDesignWidth = 800;
        w.shared->m_fDesignHeight = 600;
        const float safe[4] = {64, 32, 960, 736};
        std::copy(safe, safe + 4, w.shared->m_afSafeRect);
        EIFile f = MakeElementInfo(1);
        f.elements[0].type = c.type;
        f.elements[0].size = {{c.width, c.height, 0.0f}};
        f.elements[0].pivot = {{c.pivotX, c.pivotY, 0.0f}};
        auto o = Loaded(w, f, OBJECT_KIND_HINT);
        ASSERT_NE(o, nullptr);
        const SElementInfo* e = o->GetElement(0);
        EXPECT_FLOAT_EQ(e->m_vScreenOffset.x, c.screenX) << c.type;
        EXPECT_FLOAT_EQ(e->m_vScreenOffset.y, c.screenY) << c.type;
        EXPECT_FLOAT_EQ(e->m_vLayoutOffset.x, c.layoutX) << c.type;
        EXPECT_FLOAT_EQ(e->m_vLayoutOffset.y, c.layoutY) << c.type;
    }
}

// The box is the screen size divided by the scale, 1024 / 2 = 512, and the right edge anchor gives
// 512 - 50 = 462.
TEST(ObjectLayout, ScreenScaleSetsTheAnchoringBox)
{
    ObjectWorld w(1024, 768);
    w.shared->m_fScreenScaleX = 2.0f;  // the screen is 512 units wide
    w.shared->m_fDesignWidth = 800;
    EIFile f = MakeElementInfo(1);
    f.elements[0].type = 6;
    f.elements[0].size = {{100.0f, 40.0f, 0.0f}};
    auto o = Loaded(w, f, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vScreenOffset.x, 462.0f);
}

// Element 0 comes before the element it refers to, so the layout cannot simply go by index. A
// reference to itself must not be followed, or element 1 would wait for its own result.
TEST(ObjectLayout, AReferencedElementIsLaidOutFirstAndCopied)
{
    ObjectWorld w(1024, 768);
    w.shared->m_fDesignWidth = 800;
    EIFile f = MakeElementInfo(3);
    f.elements[0].type = 6;
    f.elements[0].lockRef = 2;            // laid out after element 2, whose offsets it takes
    f.elements[2].type = 9;
    f.elements[2].size = {{100.0f, 40.0f, 0.0f}};
    f.elements[1].type = 6;
    f.elements[1].lockRef = 1;            // itself: its own layout
    f.elements[1].size = {{200.0f, 40.0f, 0.0f}};
    auto o = Loaded(w, f, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vScreenOffset.x, 974.0f);
    // Element 0's own type 6 would leave y at 0, as in the table above; 20 is half the height of
    // element 2 and shows that its offsets were copied.
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vScreenOffset.y, 20.0f);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vLayoutOffset.x, 750.0f);
    // Its own layout with its own width: 1024 - 100 = 924.
    EXPECT_FLOAT_EQ(o->GetElement(1)->m_vScreenOffset.x, 924.0f);
}

// The pivot goes to the middle of the screen, 320 and 240, and the vertices lie around it at plus
// or minus the same amounts. Together they reach from edge to edge of 640 x 480.
TEST(ObjectLayout, AFullScreenQuadCoversTheScreen)
{
    ObjectWorld w(640, 480);
    EIFile f = MakeElementInfo(1);
    f.elements[0].type = 1;
    auto o = Loaded(w, f, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vPivot.x, 320.0f);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vPivot.y, 240.0f);
    for (uint32_t v = 0; v < o->m_pModel->GetVertexCount(); v++) {
        C3DVector p;
        o->m_pModel->GetVertexPosition(&p, v);
        EXPECT_FLOAT_EQ(std::fabs(p.x), 320.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 240.0f);
    }
}

// Half of the height 41 is 20.5. With the extra 0.5 this makes 768 - 20.5 + 0.5 = 748 on the
// screen and 580 in the layout, where rounding down from 747.5 would give 747.
TEST(ObjectLayout, DockedAboveTheToolbarRoundsUp)
{
    ObjectWorld w(1024, 768);
    w.shared->m_fDesignHeight = 600;
    EIFile f = MakeElementInfo(1);
    f.elements[0].type = 16;
    f.elements[0].size = {{100.0f, 41.0f, 0.0f}};
    auto o = Loaded(w, f, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vScreenOffset.y, std::ceil(768.0f - 20.5f + 0.5f));
    EXPECT_FLOAT_EQ(o->GetElement(0)->m_vLayoutOffset.y, std::ceil(600.0f - 20.5f + 0.5f));
}

// Positions add up from the object, the element and its pivot: 100 + 5 + 1 = 106 and 50 + 6 + 2 =
// 58. The later steps build on the state left by the earlier ones, so their order matters.
TEST(ObjectQueries, PositionsRectanglesAndAnchors)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(2);
    f.positions = {{100.0f, 50.0f, 0.0f, ""}, {10.0f, 20.0f, 0.0f, "down"}};
    f.elements[0].positions = {{5.0f, 6.0f, 0.0f, ""}};
    f.elements[0].pivot = {{1.0f, 2.0f, 0.0f}};
    f.elements[0].anchor = {{4.0f, -3.0f, 0.0f}};
    f.elements[0].bounds = {{-10.0f, -5.0f, 10.0f, 5.0f}};
    f.elements[1].type = 1;
    f.zones = {{"zone", 0, 0, 0.0f, 0.0f, 50.0f, 40.0f}};
    auto o = Loaded(w, f);
    ASSERT_NE(o, nullptr);
    C3DVector p;
    o->GetElementPosition(&p, 0);
    EXPECT_FLOAT_EQ(p.x, 106.0f);
    EXPECT_FLOAT_EQ(p.y, 58.0f);
    o->m_nCurrentPosition = 1;
    o->m_vPositionMove = {1.0f, 1.0f, 0.0f};
    o->GetPosition(&p);
    // Later positions are offsets from the first one, and a running move comes on top: 100 + 10 +
    // 1 = 111 and 50 + 20 + 1 = 71.
    EXPECT_FLOAT_EQ(p.x, 111.0f);
    EXPECT_FLOAT_EQ(p.y, 71.0f);
    float r[4];
    // Without a zone the bounds are laid around (106, 58), so the left side is 106 - 10 = 96 and
    // the bottom 58 + 5 = 63. With false as the last argument the object's second position and its
    // move do not count.
    o->GetElementRect(r, 0, -1, false);
    EXPECT_FLOAT_EQ(r[0], 96.0f);
    EXPECT_FLOAT_EQ(r[3], 63.0f);
    // Zone 0 is given in its own coordinates, so its right side stays 50.
    o->GetElementRect(r, 0, 0, false);
    EXPECT_FLOAT_EQ(r[2], 50.0f);

    const C3DVector target = {200.0f, 300.0f, 0.0f};
    // The target is where the element should end up, pivot included, so reading the position back
    // gives exactly the same point.
    o->SetElementPosition(0, &target);
    o->GetElementPosition(&p, 0);
    EXPECT_FLOAT_EQ(p.x, 200.0f);
    EXPECT_FLOAT_EQ(p.y, 300.0f);
    o->PlaceElementOnAnchor(1, 0);
    o->GetElementPosition(&p, 1);
    EXPECT_FLOAT_EQ(p.x, 203.0f);   // 200 - pivot 1 + anchor 4
    // The same sum as for x, with a negative anchor: 300 - 2 - 3 = 295.
    EXPECT_FLOAT_EQ(p.y, 295.0f);
}

TEST(ObjectQueries, DragRotationAngleStaysWithinPi)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(1));
    ASSERT_NE(o, nullptr);
    // The angle is that of the new mouse point minus that of the previous one, seen from the
    // element at the origin. From (-10, 1) to (-10, -1) the plain difference is about -6.084,
    // because the angle jumps from pi to -pi on that side. Adding a full turn gives the short way
    // round, 0.199.
    const struct {
        float fromX, fromY, toX, toY, expected;
    } cases[] = {
        {10, 0, 0, 10, 1.5707964f}, {10, 1, -10, 1, 2.9422553f}, {-10, 1, -10, -1, 0.19933730f},
        {-10, -1, 10, -1, 2.9422553f}, {10, 0, 10, 0, 0.0f}, {0, 10, 10, 0, -1.5707964f},
    };
    for (const auto& c : cases) {
        // The starting point is not an argument; it is read from the context as the previous mouse
        // position.
        w.ctx->m_fPrevMouseX = c.fromX;
        w.ctx->m_fPrevMouseY = c.fromY;
        const float a = o->GetDragRotationAngle(0, c.toX, c.toY);
        EXPECT_NEAR(a, c.expected, 1e-4f);
        EXPECT_LE(std::fabs(a), 3.1415927f);
    }
}

TEST(ObjectDraw, DrawOrderAndItsOverride)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(3);
    // The value at position i names the element to draw i-th, not the rank of element i. So 2, 0,
    // 1 draws element 2 first; read as ranks it would draw 1, 2, 0.
    f.elements[0].drawOrder = 2;
    f.elements[1].drawOrder = 0;
    f.elements[2].drawOrder = 1;
    auto o = Loaded(w, f);
    ASSERT_NE(o, nullptr);
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{2, 0, 1}));
    // Positions 1 and 2 swapped by their overrides.
    o->GetElement(1)->m_nDrawOrderOverride = 1;
    // The override also belongs to a position: position 1 now draws element 1 and position 2 draws
    // element 0.
    o->GetElement(2)->m_nDrawOrderOverride = 0;
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{2, 1, 0}));
}

// Element 0 is on two layers, element 1 on one of them, and element 2 is not layered and so is
// always drawn. An exact request needs the mask to equal the layer, otherwise one shared bit is
// enough. Layer 0010 therefore gets both layered elements when not exact, but only element 1 when
// exact.
TEST(ObjectDraw, LayerMasksExactAndNot)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(3));
    ASSERT_NE(o, nullptr);
    o->GetElement(0)->m_nFlags |= ELEMENT_LAYERED;
    o->GetElement(0)->m_nLayerMask = 0b0110;
    o->GetElement(1)->m_nFlags |= ELEMENT_LAYERED;
    o->GetElement(1)->m_nLayerMask = 0b0010;
    const struct {
        uint8_t selection;
        int32_t layer;
        bool exact;
        std::vector<uint32_t> drawn;
    } cases[] = {
        {0, 0b0010, true, {0, 1, 2}},   // no layer selection: every element
        {1, 0b0010, false, {0, 1, 2}},
        {1, 0b0010, true, {1, 2}},
        {1, 0b0100, false, {0, 2}},
        {1, 0b0110, true, {0, 2}},
        {1, 0b1000, false, {2}},
    };
    for (const auto& c : cases) {
        // With selection 0 the masks are ignored, even for an exact request.
        o->SetDrawLayer(c.selection);
        w.engine->ClearRecords();
        // The return value counts the elements really drawn, not those looked at.
        EXPECT_EQ(o->DrawElements(c.layer, c.exact), c.drawn.size());
        EXPECT_EQ(Drawn(w), c.drawn) << (int)c.selection << " " << c.layer << " " << c.exact;
    }
}

// A dragged element leaves its turn in the order and is drawn after the others, so it appears on
// top. A looped drag keeps its normal turn.
TEST(ObjectDraw, TheDraggedElementComesLastUnlessItsDragLoops)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(3));
    ASSERT_NE(o, nullptr);
    o->GetElement(0)->m_nFlags |= ELEMENT_DRAGGABLE;
    o->m_nDraggedElement = 0;
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{1, 2, 0}));
    o->GetElement(0)->m_nMode = ELEMENT_MODE_LOOPED;
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{0, 1, 2}));
    // Carried by the drag-and-drop manager, with an auxiliary element drawn in its place.
    o->m_nDraggedElement = -1;
    o->GetElement(0)->m_nMode = 0;
    o->GetElement(0)->m_nDrawInstead = 2;
    o->GetElement(2)->m_bAuxiliary = 1;
    // The manager reports element 0 of object 0 as carried. It is then handled as dragged without
    // m_nDraggedElement being set. Element 2 is drawn for it at the end, and being auxiliary it is
    // left out of the normal order, so it appears once.
    w.services.carried = {{0, 0}};
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{1, 2}));
    o->GetElement(2)->m_bAuxiliary = 0;
    // A consumed element is not dragged.
    o->GetElement(0)->m_nFlags |= ELEMENT_CONSUMED;
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{0, 1, 2}));
}

// The hidden flag alone does not stop the drawing; the opacity must have reached 0 too, which lets
// an element fade out after it was hidden. Element 2 is missing from the passes because it is
// auxiliary.
TEST(ObjectDraw, HiddenElementsAndTheirFade)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(3));
    ASSERT_NE(o, nullptr);
    SElementInfo* e = o->GetElement(1);
    e->m_nFlags |= ELEMENT_HIDDEN;
    e->m_fAlpha = 0.0f;
    o->GetElement(2)->m_bAuxiliary = 1;
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{0}));
    // The skipped element is marked as such, so its state after the pass tells it apart from a
    // drawn one.
    EXPECT_EQ(e->m_nDrawPass, DRAWPASS_SKIPPED);
    // Still fading out: drawn with its fade opacity.
    e->m_fAlpha = 0.5f;
    w.engine->ClearRecords();
    o->Render();
    ASSERT_EQ(Drawn(w), (std::vector<uint32_t>{0, 1}));
    // 0.5 x 255 = 127.5, cut down to 127.
    EXPECT_EQ(w.engine->m_draws[1].color >> 24, 127u);
    // Drawn on request whatever its state.
    e->m_fAlpha = 0.0f;
    w.engine->ClearRecords();
    // Drawing a single element on request bypasses the checks for the hidden flag and the opacity.
    EXPECT_EQ(o->UpdateAndDrawElement(1, 1.0f), QS_OK);
    EXPECT_EQ(Drawn(w), (std::vector<uint32_t>{1}));
}

// Positions are added up in object space first and then pass through the scene, which doubles them
// and moves them 7 to the right. For the parent that gives (100 + 10) x 2 + 7 = 227 across and (50
// + 20) x 2 = 140 down.
TEST(ObjectDraw, MatricesColourAndParents)
{
    ObjectWorld w;
    w.shared->m_matScene.m[0] = w.shared->m_matScene.m[5] = 2.0f;   // scene at twice the size,
    w.shared->m_matScene.m[12] = 7.0f;                                // moved right by 7
    EIFile f = MakeElementInfo(2);
    f.positions = {{100.0f, 50.0f, 0.0f, ""}};
    f.elements[0].positions = {{10.0f, 20.0f, 0.0f, ""}};
    f.elements[0].color = 0x80FF8040u;
    f.elements[0].scales = {{3.0f, ""}};
    f.elements[1].positions = {{5.0f, 0.0f, 0.0f, ""}};   // in the parent's frame
    auto o = Loaded(w, f, 513, {-1, 0});
    ASSERT_NE(o, nullptr);
    o->m_fBrightness = 0.5f;
    o->m_fOpacity = 0.5f;
    w.engine->ClearRecords();
    o->Render();
    ASSERT_EQ(w.engine->m_draws.size(), 2u);
    const C3DMatrix& parent = w.engine->m_draws[0].matrix;
    EXPECT_FLOAT_EQ(parent.m[0], 6.0f);                     // scale 3 in a scene of 2
    EXPECT_FLOAT_EQ(parent.m[12], (110.0f * 2.0f) + 7.0f);
    EXPECT_FLOAT_EQ(parent.m[13], 70.0f * 2.0f);
    const C3DMatrix& child = w.engine->m_draws[1].matrix;
    // The child's 5 units are stretched by the parent's scale before the scene applies: (110 + 15)
    // x 2 + 7 = 257.
    EXPECT_FLOAT_EQ(child.m[12], (110.0f + 5.0f * 3.0f) * 2.0f + 7.0f);
    // Brightness acts on the three colour parts and opacity on the alpha. Halved and cut down,
    // 0xFF becomes 0x7F, 0x80 becomes 0x40 and 0x40 becomes 0x20.
    EXPECT_EQ(w.engine->m_draws[0].color, 0x407F4020u);     // colour halved, alpha 128 x 0.5
}

// Only element 0 asks for the type bits, through its texture flag and its effect. Drawing must set
// them on its texture and also take them off the texture of element 1.
TEST(ObjectDraw, TexturesTakeTheElementsTypeBitsWhenDrawn)
{
    ObjectWorld w;
    // 2 x 2 pixels of 4 bytes each make the 16 bytes.
    w.files[u"tex.png"] = qfix::MakePngSimple(2, 2, 4, qfix::Bytes(16, 0xFF));
    EIFile f = MakeElementInfo(2);
    f.elements[0].textureFlag = 1;
    f.elements[0].effect = EFFECT_SWING;
    w.PutObject(0, f, ModelRecipe{2, 10.0f, {}, "tex.png"});
    auto o = w.MakeObject(0);
    ASSERT_TRUE(o && QSucceeded(o->LoadReleaseModel(0)));
    C3DTexture* first = o->m_pModel->GetTexture(0, 0);
    C3DTexture* second = o->m_pModel->GetTexture(1, 0);
    ASSERT_TRUE(first && second);
    // Textures can be shared between models: the bits are set again before every draw.
    second->m_nType |= 0x3080u;
    EXPECT_EQ(o->UpdateAndDrawElement(0, 1.0f), QS_OK);
    EXPECT_EQ(o->UpdateAndDrawElement(1, 1.0f), QS_OK);
    EXPECT_EQ(first->m_nType & 0x3080u, 0x3080u);
    EXPECT_EQ(second->m_nType & 0x3080u, 0u);
}

// Only element 1 has a fade handle, so the transition has to begin and end exactly once around its
// draw, while element 0 is drawn the normal way. The two counts also show that a begun transition
// is not left open.
TEST(ObjectDraw, TransitionFadesGoThroughTheShader)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(2));
    ASSERT_NE(o, nullptr);
    o->GetElement(1)->m_hFade = 7;
    w.services.fades[7] = {FADE_KIND_TRANSITION, 0.25f};
    w.engine->ClearRecords();
    o->Render();
    EXPECT_EQ(w.services.Count("BeginTransition"), 1u);
    EXPECT_EQ(w.services.Count("EndTransition"), 1u);
    EXPECT_EQ(w.engine->m_draws.size(), 2u);
}

// No score text exists until a score has been set, and the base for adding to the score is then 0.
// Afterwards a score of -1 is shown and used as the base like any other, so -1 alone must not be
// taken to mean that there is no score.
TEST(ObjectDraw, TheScoreShowsOnceSetWhateverItsValue)
{
    ObjectWorld w;
    auto o = Loaded(w, MakeElementInfo(1));
    ASSERT_NE(o, nullptr);
    o->Render();
    EXPECT_EQ(o->GetElement(0)->m_pScoreText, nullptr);
    EXPECT_EQ(o->GetElementScoreBase(0), 0);    // a first "add 10" makes 10
    o->GetElement(0)->m_nScore = -1;            // a score that went below zero
    o->GetElement(0)->m_nScoreParam = 0;
    // The text is made during drawing, not when the fields are set, so this second pass has to
    // come before the checks.
    o->Render();
    ASSERT_NE(o->GetElement(0)->m_pScoreText, nullptr);
    EXPECT_EQ(o->GetElement(0)->m_pScoreText->GetTarget(), -1);
    EXPECT_EQ(o->GetElementScoreBase(0), -1);
}
