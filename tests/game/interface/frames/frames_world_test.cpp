// The sample game's frames driven by their managers: the tutorial bubble drawn around its text
// and closed from its close button, the popup text paged by the frame's buttons, the popup
// message framed on its item and closed by its button, the toolbox opened and closed.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceTuto.h"
#include "tests/game/interface/frames/InterfaceGame.h"

namespace {

// Brings the running sample game to a bubble, popup or toolbox and checks it from two sides: the
// state its manager reports and the draw calls recorded for the frame object. An element's place
// on the screen is the translation of its draw matrix, and the popup message and toolbox tests
// click exactly where the close button was drawn. Requests and clicks take effect over the
// following frames, so each test runs a bounded number of frames before it looks at the result.
float DrawnX(const MemDrawCall& d)
{
    return d.matrix.m[12];
}
float DrawnY(const MemDrawCall& d)
{
    return d.matrix.m[13];
}

// Finds the first draw of one element by the object's model and the element's index as the draw
// range; null means the element was not drawn. The result points into the caller's vector, so keep
// that vector in a variable for as long as the pointer is used, and don't pass a temporary.
const MemDrawCall* DrawOf(const std::vector<MemDrawCall>& draws, const CObjectsBase* o, int32_t element)
{
    for (const MemDrawCall& d : draws)
        if (d.object == o->m_pModel && d.range == (uint32_t)element)
            return &d;
    return nullptr;
}

}  // namespace

TEST(InterfaceFramesInGame, TheTutorialBubbleFramesItsTextAndItsCloseButtonEndsIt)
{
    InterfaceGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    CTutoManager* tuto = g.f.world->m_pTutoManager;
    auto* frame = dynamic_cast<CObjectsInterfaceTuto*>(g.Object(kSampleTutoObject));
    ASSERT_NE(frame, nullptr);
    // Stops as soon as the bubble is shown, or after 150 frames; the assertion after the loop
    // tells the two endings apart.
    for (int i = 0; i < 150 && tuto->GetState() != TUTO_STATE_SHOWN; i++)
        ASSERT_NO_FATAL_FAILURE(g.Frames(1));
    ASSERT_EQ(tuto->GetState(), TUTO_STATE_SHOWN);
    EXPECT_EQ(frame->m_bLaidOut, 1);

    // Every piece but the arrow is drawn; the rim lies around the text's rectangle.
    const std::vector<MemDrawCall> draws = g.FrameDraws();
    // Counts on the arrow's number coming after those of the other pieces: a piece numbered above
    // it would not be checked here.
    for (int32_t piece = 0; piece < TUTO_PIECE_ARROW; piece++)
        EXPECT_NE(DrawOf(draws, frame, frame->GetFramePiece(piece)), nullptr) << piece;
    EXPECT_EQ(DrawOf(draws, frame, frame->GetFramePiece(TUTO_PIECE_ARROW)), nullptr);
    // The first zone is the text's rectangle that the rim is measured against. Screen y grows
    // downwards, so a piece above the text has a y smaller than y0.
    const SObjectZone& text = frame->m_pZones[0];
    auto piece = [&](int32_t p) { return DrawOf(draws, frame, frame->GetFramePiece(p)); };
    // The four side pieces are dereferenced just below, and a failed EXPECT in the loop above does
    // not end the test, so this has to be an ASSERT.
    ASSERT_TRUE(piece(TUTO_PIECE_TOP) && piece(TUTO_PIECE_BOTTOM) && piece(TUTO_PIECE_LEFT) && piece(TUTO_PIECE_RIGHT));
    EXPECT_LT(DrawnY(*piece(TUTO_PIECE_TOP)), text.y0);
    EXPECT_GT(DrawnY(*piece(TUTO_PIECE_BOTTOM)), text.y1);
    EXPECT_LT(DrawnX(*piece(TUTO_PIECE_LEFT)), text.x0);
    EXPECT_GT(DrawnX(*piece(TUTO_PIECE_RIGHT)), text.x1);
    EXPECT_LT(DrawnX(*piece(TUTO_PIECE_TOP_LEFT)), text.x0);
    EXPECT_LT(DrawnY(*piece(TUTO_PIECE_TOP_LEFT)), text.y0);
    EXPECT_GT(DrawnX(*piece(TUTO_PIECE_BOTTOM_RIGHT)), text.x1);
    EXPECT_GT(DrawnY(*piece(TUTO_PIECE_BOTTOM_RIGHT)), text.y1);

    // The close button opens the prompt; its first answer turns the tutorial off and the bubble
    // goes.
    ASSERT_NO_FATAL_FAILURE(g.Click(kSampleTutoCloseX, kSampleTutoCloseY));
    EXPECT_TRUE(tuto->IsPromptShown());
    // The first answer lies five eighths of the way down the text's rectangle: a zone from y 600
    // to 680 would give 650. The zone is held by reference, so its values are read after the
    // prompt has opened, not as they were before the click.
    const float answerY = text.y0 + (text.y1 - text.y0) * 0.625f;
    ASSERT_NO_FATAL_FAILURE(g.Click((text.x0 + text.x1) / 2.0f, answerY));
    EXPECT_TRUE(tuto->IsOff());
    // The tutorial counts as off right after the answer, but the idle state and the missing draws
    // are expected only once these frames have run.
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_EQ(tuto->GetState(), TUTO_STATE_IDLE);
    EXPECT_TRUE(InterfaceGame::DrawsOf(g.FrameDraws(), frame).empty());
}

// Relies on popup_intro having two pages: the first click on the next button must change the page
// and the second must close the text.
TEST(InterfaceFramesInGame, APopupTextTurnsItsPagesWithTheFrameButtons)
{
    InterfaceGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    CPopupManager* popups = g.f.world->m_pPopupManager;
    auto* frame = dynamic_cast<CObjectsInterfacePopups*>(g.Object(kSamplePopupsObject));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(QS_OK, popups->ShowPopupTextByName("popup_intro"));
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    // Copied into a string of its own, so the comparison after the click still has the first
    // page's text.
    const std::u16string first = popups->GetDisplayedPage();
    std::vector<MemDrawCall> draws = g.FrameDraws();
    EXPECT_NE(DrawOf(draws, frame, frame->m_nBackground), nullptr);
    EXPECT_NE(DrawOf(draws, frame, frame->m_nNextButton), nullptr);
    EXPECT_EQ(DrawOf(draws, frame, frame->m_nPreviousButton), nullptr);
    // On the first page the previous button must be out of the picture and also refuse clicks; a
    // button that is only hidden could still be hit.
    EXPECT_EQ(frame->GetElement((uint32_t)frame->m_nPreviousButton)->m_nFlags & ELEMENT_CLICKABLE, 0u);

    const SElementInfo* next = frame->GetElement((uint32_t)frame->m_nNextButton);
    // Both clicks use this one position, taken on the first page, so the next button has to stay
    // in place when the page turns.
    const float nextX = next->m_mWorldView.m[12], nextY = next->m_mWorldView.m[13];
    ASSERT_NO_FATAL_FAILURE(g.Click(nextX, nextY));
    EXPECT_TRUE(popups->IsPopupTextShown());
    EXPECT_NE(std::u16string(popups->GetDisplayedPage()), first);
    // On the last page the next button closes the text.
    ASSERT_NO_FATAL_FAILURE(g.Click(nextX, nextY));
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_FALSE(popups->IsPopupTextShown());
}

TEST(InterfaceFramesInGame, APopupMessageSitsOnItsItemAndItsCloseButtonHidesIt)
{
    InterfaceGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    CPopupManager* popups = g.f.world->m_pPopupManager;
    auto* frame = dynamic_cast<CObjectsInterfacePopups*>(g.Object(kSamplePopupsObject));
    ASSERT_NE(frame, nullptr);
    // Popup messages are asked for through the toolbox manager's queue: the first argument is 1
    // here, and 0 in the toolbox test below. The request is only accepted at this point, and the
    // message is looked for after 20 frames.
    ASSERT_EQ(QS_HANDLED, g.f.world->m_pToolboxManager->QueueRequest(1, (int32_t)kSamplePopupsObject,
                                                                      (int32_t)kSampleSceneObject, "popup_chest",
                                                                      kSampleDropPlace, -1, 0, true));
    ASSERT_NO_FATAL_FAILURE(g.Frames(20));
    ASSERT_TRUE(popups->IsPopupMessageShown());
    const std::vector<MemDrawCall> draws = g.FrameDraws();
    const MemDrawCall* reference = DrawOf(draws, frame, frame->m_nItemReference);
    const MemDrawCall* close = DrawOf(draws, frame, frame->m_nCloseButton);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(close, nullptr);
    // The message frame is centred on the chest.
    const SElementInfo* chest = g.scene->GetElement((uint32_t)g.scene->FindElementIndex(kSampleDropPlace));
    // Compares the drawn reference element with the chest's own world view matrix, to within one
    // unit on each axis.
    EXPECT_NEAR(DrawnX(*reference), chest->m_mWorldView.m[12], 1.0f);
    EXPECT_NEAR(DrawnY(*reference), chest->m_mWorldView.m[13], 1.0f);
    ASSERT_NO_FATAL_FAILURE(g.Click(DrawnX(*close), DrawnY(*close)));
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_FALSE(popups->IsPopupMessageShown());
}

TEST(InterfaceFramesInGame, TheToolboxOpensOverTheSceneAndItsCloseButtonClosesIt)
{
    InterfaceGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    CToolboxManager* toolbox = g.f.world->m_pToolboxManager;
    auto* frame = dynamic_cast<CObjectsInterfaceToolbox*>(g.Object(kSampleToolboxObject));
    ASSERT_NE(frame, nullptr);
    // The scene is passed as the opener and 7 as a value to carry along; both must come back
    // unchanged from the toolbox object once it is open.
    ASSERT_EQ(QS_HANDLED, toolbox->QueueRequest(0, (int32_t)kSampleToolboxObject, (int32_t)kSampleSceneObject,
                                                nullptr, nullptr, -1, 7, true));
    ASSERT_NO_FATAL_FAILURE(g.Frames(15));
    ASSERT_EQ(toolbox->GetState(), TOOLBOX_OPEN);
    EXPECT_EQ(frame->m_nOpener, (int32_t)kSampleSceneObject);
    EXPECT_EQ(frame->m_nOpenerValue, 7);
    // Fifteen frames have to be enough for the opening to finish, with the toolbox fully opaque.
    EXPECT_FLOAT_EQ(frame->m_fOpacity, 1.0f);
    const std::vector<MemDrawCall> draws = g.FrameDraws();
    const MemDrawCall* close = DrawOf(draws, frame, frame->m_nCloseButton);
    ASSERT_NE(close, nullptr);
    // The hit test gives a code for the part under a point: the close button, the tool area, or 0
    // for a point outside, such as the corner at (5, 5). The click further down uses the same
    // close button point, so the two must agree.
    EXPECT_EQ(frame->HitTest(DrawnX(*close), DrawnY(*close), 0, false), TOOLBOX_HIT_CLOSE);
    const MemDrawCall* panel = DrawOf(draws, frame, frame->FindElementIndex("panel"));
    ASSERT_NE(panel, nullptr);
    // Moved 200 units to the right of the panel's drawn position, which must still lie on the
    // panel.
    EXPECT_EQ(frame->HitTest(DrawnX(*panel) + 200.0f, DrawnY(*panel), 0, false), TOOLBOX_HIT_TOOL);
    EXPECT_EQ(frame->HitTest(5.0f, 5.0f, 0, false), 0);
    ASSERT_NO_FATAL_FAILURE(g.Click(DrawnX(*close), DrawnY(*close)));
    ASSERT_NO_FATAL_FAILURE(g.Frames(15));
    EXPECT_FALSE(toolbox->IsOpen());
}
