// The popup manager: pages and sections walked with Space and the buttons, the narrator prefix,
// the typewriter and label pictures, mouse routing with its click sounds, the message fades and
// its frame scaled down over a small item.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "tests/game/screen/PopupWorld.h"

using namespace popuptest;

namespace {

std::u16string Page(PopupWorld& w)
{
    return w.popups->GetDisplayedPage();
}

std::u16string Revealed(PopupWorld& w)
{
    return std::u16string(w.popups->GetDisplayedPage(), w.popups->GetRevealedLength());
}

}  // namespace

// Three sections of 4, 1 and 1 lines on pages of 3 lines: Space walks every page, and Space on
// the last page closes the popup and resumes the waiting script once.
TEST(PopupManager, SpaceWalksEverySectionThenClosesAndFiresOnce)
{
    PopupWorld w;
    w.SetTexts({{"story", u"aa|bb|cc|dd#ee#ff"}});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupTextByName("story"));
    w.WaitOnPopup(5);
    EXPECT_TRUE(w.popups->IsPopupTextShown());
    EXPECT_TRUE(w.popups->IsPopupPending());
    EXPECT_EQ(std::vector<bool>({false, true, false}), w.frame->buttons);

    std::vector<std::u16string> seen = {Page(w)};
    for (int i = 0; i < 10 && w.popups->IsPopupTextShown(); i++) {
        w.Release(KEY_SPACE);
        if (w.popups->IsPopupTextShown())
            seen.push_back(Page(w));
    }
    EXPECT_EQ(std::vector<std::u16string>({u"aa\nbb\ncc", u"dd", u"ee", u"ff"}), seen);
    EXPECT_FALSE(w.popups->IsPopupTextShown());
    EXPECT_EQ(std::vector<int32_t>({5}), w.scene->resumed);
    EXPECT_EQ(1, w.scene->dims);
    w.Release(KEY_SPACE);
    EXPECT_EQ(std::vector<int32_t>({5}), w.scene->resumed);

    // Escape closes at once; an unknown name shows nothing.
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    w.Release(KEY_ESCAPE);
    EXPECT_FALSE(w.popups->IsPopupTextShown());
    EXPECT_EQ(QS_FAIL, w.popups->ShowPopupTextByName("nothing"));
    EXPECT_FALSE(w.popups->IsPopupTextShown());
}

TEST(PopupManager, PreviousGoesBackAPageThenToTheFirstPageOfTheSectionBeforeInFull)
{
    PopupWorld w;
    w.SetTexts({{"story", u"aa|bb|cc|dd#ee"}});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    EXPECT_TRUE(w.popups->PreviousPopupPage());   // first page of the first section: nothing
    EXPECT_EQ(u"aa\nbb\ncc", Page(w));
    w.Release(KEY_SPACE);
    w.Release(KEY_SPACE);
    ASSERT_EQ(u"ee", Page(w));
    EXPECT_TRUE(w.popups->HasPreviousPage());
    EXPECT_FALSE(w.popups->PreviousPopupPage());
    EXPECT_EQ(u"aa\nbb\ncc", Page(w));
    EXPECT_FALSE(w.popups->IsTypewriterRunning());
}

// A text of the narrator form goes to the narrator line and fails so that a waiting script goes
// on; the popup text shown stays.
TEST(PopupManager, ANarratorTextShowsOnTheNarratorLineAndLeavesThePopupAlone)
{
    PopupWorld w;
    w.SetTexts({{"story", u"aa bb"}, {"voice", u"\\narrator\\hi there"}, {"empty", u"\\narrator\\"}},
               {u"\\narrator\\some words", u"plain"});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupTextByName("story"));
    EXPECT_EQ(QS_FAIL, w.popups->ShowPopupTextByName("voice"));
    EXPECT_EQ(u"aa bb", Page(w));
    EXPECT_EQ(u"hi there", w.popups->GetNarrator().GetText());
    EXPECT_EQ(1, w.popups->GetNarrator().GetStringIndex());

    w.Frames(3);
    EXPECT_NEAR(3 * 0.075f, w.popups->GetNarrator().GetLevel(), 1e-5);
    EXPECT_EQ(1, w.frame->m_bShown);

    // A common text on the narrator line has no string index; the prefix alone shows nothing.
    EXPECT_EQ(QS_FAIL, w.popups->ShowCommonPopupText(0, true));
    EXPECT_EQ(u"some words", w.popups->GetNarrator().GetText());
    EXPECT_EQ(-1, w.popups->GetNarrator().GetStringIndex());
    w.popups->ClearNarratorText();
    EXPECT_EQ(QS_FAIL, w.popups->ShowPopupTextByName("empty"));
    EXPECT_FALSE(w.popups->GetNarrator().IsShown());

    EXPECT_EQ(QS_OK, w.popups->ShowCommonPopupText(1, false));
    EXPECT_EQ(u"plain", Page(w));
    EXPECT_EQ(QS_FAIL, w.popups->ShowCommonPopupText(2, false));
}

// A label page reveals its text a character each time the accumulator (2 a tick) passes 1; the
// first Space shows the whole page, the next one turns it.
TEST(PopupManager, ALabelPageTypesItsTextAndSpaceShowsItWhole)
{
    PopupWorld w;
    w.labelTable->SetLabels({{"cats", {{kLabels, 1}, {kLabels, 2}}}});
    w.SetTexts({{"story", u"\\L=cats,T=x\\abcdef#gh   ij"}});
    ASSERT_EQ(QS_OK, w.popups->BuildLabelTextureTable());
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    EXPECT_EQ(0, w.popups->GetLabelPage());
    EXPECT_EQ(u"a", Revealed(w));
    w.Frames(1);
    EXPECT_EQ(u"ab", Revealed(w));
    w.ctx->m_dFrameStep = 0.25;   // 0.5 a frame: a character every third frame
    w.Frames(2);
    EXPECT_EQ(u"ab", Revealed(w));
    w.Frames(1);
    EXPECT_EQ(u"abc", Revealed(w));
    w.ctx->m_dFrameStep = 1.0;

    // The items of the page show in their layer; the other label elements are hidden.
    const SElementInfo* item = w.labels->GetElement(1);
    EXPECT_EQ(0u, item->m_nFlags & (ELEMENT_HIDDEN | ELEMENT_LOCKED));
    EXPECT_NE(0u, item->m_nFlags & ELEMENT_LAYERED);
    EXPECT_EQ(3u, item->m_nLayerMask);
    EXPECT_NE(0u, w.labels->GetElement(3)->m_nFlags & ELEMENT_HIDDEN);

    w.Release(KEY_SPACE);
    EXPECT_EQ(u"abcdef", Revealed(w));
    EXPECT_FALSE(w.popups->IsTypewriterRunning());
    w.Release(KEY_SPACE);
    // A section without a label tag: no typewriter.
    EXPECT_EQ(u"gh   ij", Revealed(w));
    EXPECT_EQ(-1, w.popups->GetLabelPage());

    // A run of spaces is revealed at once.
    w.labelTable->SetLabels({{"cats", {{kLabels, 1}}}});
    w.SetTexts({{"story", u"\\L=cats\\gh   ij"}});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    std::vector<std::u16string> steps;
    for (int i = 0; i < 8 && w.popups->IsTypewriterRunning(); i++) {
        w.Frames(1);
        steps.push_back(Revealed(w));
    }
    EXPECT_EQ(std::vector<std::u16string>({u"gh   ", u"gh   i", u"gh   ij"}), steps);
}

// Pictures of label items load with their page and are shared by name; their countdown of three
// layouts starts with the page's own, so they stay for the next section and go at the one after.
TEST(PopupManager, LabelPicturesStayLoadedForTheNextSectionThenGo)
{
    PopupWorld w;
    w.labelTable->SetLabels({{"cats", {{kLabels, 1}, {kLabels, 3}, {kLabels, 4}}}});
    w.SetTexts({{"story", u"\\L=cats\\aaaa#bb#cc#dd#ee"}});
    ASSERT_EQ(QS_OK, w.popups->BuildLabelTextureTable());
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    EXPECT_EQ(1, w.pictures[1]->loads);
    EXPECT_EQ(1, w.pictures[3]->loads);   // elements 3 and 4 share one picture
    EXPECT_EQ(2u, w.popups->GetLabelTextureUses(3));
    EXPECT_EQ(0u, w.popups->GetLabelTextureUses(0));

    w.Release(KEY_SPACE);   // the whole label page at once
    const bool loadedAfter[] = {true, false, false};
    for (bool loaded : loadedAfter) {
        w.Release(KEY_SPACE);
        EXPECT_EQ(loaded, w.pictures[1]->HasImage());
        EXPECT_EQ(loaded, w.pictures[3]->HasImage());
    }
    // Back at the label page its pictures load again.
    while (!w.popups->PreviousPopupPage() && w.popups->GetLabelPage() != 0) {
    }
    EXPECT_TRUE(w.pictures[1]->HasImage());
    EXPECT_EQ(2, w.pictures[1]->loads);
}

TEST(PopupManager, MouseReleasesGoToTheButtonsAndPlayTheirClicks)
{
    struct Case {
        const char* what;
        int32_t hit;
        bool message;             // a message instead of the popup text
        std::u16string page;      // after the release ("" closed)
        const char* click;        // "" none
        int32_t closeEvents;
    };
    const Case cases[] = {
        {"next", POPUP_HIT_NEXT, false, u"dd", "", 0},
        {"previous", POPUP_HIT_PREVIOUS, false, u"aa\nbb\ncc", "", 0},
        {"nothing", POPUP_HIT_NOTHING, false, u"dd", "default", 0},
        {"other", POPUP_HIT_OTHER, false, u"dd", "default", 0},
        {"close on a message", POPUP_HIT_CLOSE, true, u"", "", 1},
        {"nothing on a message", POPUP_HIT_NOTHING, true, u"", "null", 0},
    };
    for (const Case& c : cases) {
        PopupWorld w;
        w.SetTexts({{"story", u"aa|bb|cc|dd"}, {"note", u"hello"}});
        if (c.message) {
            ASSERT_EQ(QS_OK, w.popups->ShowPopupMessage(kScene, "note", "e1")) << c.what;
        } else {
            ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0)) << c.what;
            if (c.hit == POPUP_HIT_PREVIOUS)
                w.popups->AdvancePopupText(false);
        }
        w.frame->hit = c.hit;
        EXPECT_EQ(QS_OK, w.popups->OnMouseUp(5.0f, 5.0f, 0)) << c.what;
        EXPECT_EQ(1, w.frame->sounds) << c.what;   // the frame plays a button's own sound
        EXPECT_EQ(c.page, Page(w)) << c.what;
        std::vector<std::string> clicks;
        if (c.click[0])
            clicks.push_back(c.click);
        EXPECT_EQ(clicks, w.popups->clicks) << c.what;
        EXPECT_EQ(c.closeEvents, (int32_t)w.frame->events.size()) << c.what;
        EXPECT_EQ(c.message && c.closeEvents == 0, w.popups->IsPopupMessageShown()) << c.what;
    }

    // A press the frame takes keeps its release, without a hit test.
    PopupWorld w;
    w.SetTexts({{"story", u"aa|bb|cc|dd"}});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    w.frame->downResult = QS_OK;
    w.popups->OnMouseDown(1.0f, 1.0f, 0);
    w.popups->OnMouseUp(1.0f, 1.0f, 0);
    EXPECT_EQ(1, w.frame->ups);
    EXPECT_EQ(0, w.frame->sounds);
    EXPECT_EQ(u"aa\nbb\ncc", Page(w));
}

// The message fades in by 0.1 a tick while its owner is the scene shown, and Space closes it:
// the popups object hears of it and the waiting script resumes.
TEST(PopupManager, AMessageFadesInOverItsOwnerAndSpaceClosesIt)
{
    PopupWorld w;
    w.SetTexts({{"note", u"hello"}});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupMessage(kScene, "note", "e1"));
    w.WaitOnPopup(9);
    EXPECT_EQ(kScene, w.popups->GetPopupOwner());
    EXPECT_EQ(1, w.popups->GetMessageElement());
    EXPECT_EQ(QS_FAIL, w.popups->ShowPopupMessage(kScene, "missing", "e1"));
    ASSERT_EQ(QS_OK, w.popups->ShowPopupMessage(kScene, "note", "nothing"));
    EXPECT_EQ(-1, w.popups->GetMessageElement());

    w.objects->m_pCurrent = w.labels;   // not its owner: nothing moves
    w.Frames(3);
    EXPECT_EQ(0.0f, w.popups->GetMessageLevel());
    w.objects->m_pCurrent = w.scene;
    w.Frames(5);
    EXPECT_NEAR(0.5f, w.popups->GetMessageLevel(), 1e-5);
    EXPECT_EQ(POPUP_FADE_RISING, w.popups->GetMessageState());
    w.Frames(6);
    EXPECT_EQ(1.0f, w.popups->GetMessageLevel());
    EXPECT_EQ(POPUP_FADE_FULL, w.popups->GetMessageState());

    w.Release(KEY_SPACE);
    EXPECT_FALSE(w.popups->IsPopupMessageShown());
    EXPECT_EQ(-1, w.popups->GetPopupOwner());
    EXPECT_EQ(std::vector<int32_t>({POPUP_MESSAGE_CLOSED_EVENT}), w.frame->events);
    EXPECT_EQ(std::vector<int32_t>({9}), w.scene->resumed);
}

TEST(PopupManager, AMessageFrameIsScaledDownToItsOwnerAndNeverUp)
{
    struct Case {
        float frame[4];
        float owner[4];
        float scale;
    };
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 0, 100, 100}, 0.5f},      // wider
        {{0, 0, 100, 400}, {0, 0, 100, 100}, 0.25f},     // taller
        {{0, 0, 200, 400}, {0, 0, 100, 100}, 0.25f},     // both: the smaller ratio
        {{0, 0, 50, 20}, {10, 10, 110, 110}, 1.0f},      // smaller: not enlarged
        {{0, 0, 0, 0}, {0, 0, 10, 10}, 1.0f},            // no frame
    };
    for (const Case& c : cases) {
        SMessagePlacement p = PlaceMessageFrame(c.frame, c.owner);
        EXPECT_FLOAT_EQ(c.scale, p.scale) << c.frame[2] << "x" << c.frame[3];
        EXPECT_FLOAT_EQ((c.owner[0] + c.owner[2]) / 2, p.centreX);
        EXPECT_FLOAT_EQ((c.owner[1] + c.owner[3]) / 2, p.centreY);
    }

    // Drawn over the owner's item: the message elements go through the placement, and the popup
    // matrix is back afterwards.
    PopupWorld w;
    w.SetTexts({{"note", u"hello"}});
    SetRect(w.frame, POPUP_ELEMENT_MESSAGE_FRAME, 0.0f, 0.0f, 80.0f, 40.0f);
    SetRect(w.scene, 1, 100.0f, 100.0f, 140.0f, 140.0f);
    ASSERT_EQ(QS_OK, w.popups->ShowPopupMessage(kScene, "note", "e1"));
    w.popups->RenderPopupMessage(kLabels);
    EXPECT_TRUE(w.frame->draws.empty());
    w.popups->RenderPopupMessage(kScene);
    EXPECT_EQ(std::vector<bool>({false, false, true}), w.frame->buttons);
    ASSERT_EQ(2u, w.frame->draws.size());
    EXPECT_EQ(7, w.frame->draws[0].element);
    const C3DMatrix& m = w.frame->draws[0].view;
    EXPECT_FLOAT_EQ(0.5f, m.m[0]);
    EXPECT_FLOAT_EQ(0.5f, m.m[5]);
    EXPECT_FLOAT_EQ(120.0f - 0.5f * 40.0f, m.m[12]);   // frame centre onto the owner's centre
    EXPECT_FLOAT_EQ(120.0f - 0.5f * 20.0f, m.m[13]);
    EXPECT_FLOAT_EQ(1.0f, w.shared->m_matPopup.m[0]);
    EXPECT_FLOAT_EQ(0.0f, w.shared->m_matPopup.m[12]);
}

TEST(PopupManager, TheObjectsReadTheLowerBandOfThePopupsFrame)
{
    PopupWorld w;
    SetRect(w.frame, POPUP_ELEMENT_LOWER_BAND, 0.0f, 50.0f, 100.0f, 62.0f);
    float height = 0.0f;
    EXPECT_TRUE(GetObjectServices(w.ctx)->GetPopupBandHeight(&height));
    EXPECT_FLOAT_EQ(12.0f, height);
    w.objects->m_nPopupsObject = kLabels;   // an object that is no popups frame
    EXPECT_FALSE(GetObjectServices(w.ctx)->GetPopupBandHeight(&height));
}

// The frame under the page, its buttons (previous only past the first page) and the narrator's
// anchor at the line's level.
TEST(PopupManager, RenderDrawsTheFrameItsButtonsAndTheNarratorAtItsLevel)
{
    PopupWorld w;
    w.SetTexts({{"story", u"aa|bb|cc|dd"}}, {u"\\narrator\\hi"});
    ASSERT_EQ(QS_FAIL, w.popups->ShowCommonPopupText(0, true));
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    w.Frames(2);
    auto drawn = [&w] {
        std::vector<std::pair<int32_t, float>> out;
        for (const CPopupTestFrame::Draw& d : w.frame->draws)
            out.push_back({d.element, d.alpha});
        w.frame->draws.clear();
        return out;
    };
    w.popups->Render();
    const float level = w.popups->GetNarrator().GetLevel();
    EXPECT_NEAR(0.15f, level, 1e-5);
    using Draws = std::vector<std::pair<int32_t, float>>;
    EXPECT_EQ(Draws({{POPUP_ELEMENT_NARRATOR, level},
                     {POPUP_ELEMENT_FRAME, 1.0f},
                     {POPUP_ELEMENT_DECORATION, 1.0f},
                     {POPUP_ELEMENT_NEXT, 1.0f}}),
              drawn());
    w.popups->AdvancePopupText(false);
    w.popups->ClearNarratorText();
    w.popups->Render();
    EXPECT_EQ(Draws({{POPUP_ELEMENT_FRAME, 1.0f},
                     {POPUP_ELEMENT_DECORATION, 1.0f},
                     {POPUP_ELEMENT_NEXT, 1.0f},
                     {POPUP_ELEMENT_PREVIOUS, 1.0f}}),
              drawn());
    EXPECT_EQ(std::vector<bool>({true, true, false}), w.frame->buttons);

    // A popups object that is no frame draws nothing.
    w.objects->m_nPopupsObject = kLabels;
    w.popups->Render();
    w.popups->RenderPopupMessage(kScene);
    EXPECT_TRUE(drawn().empty());
}

// After a display change a popup text is laid out again from its first page; a common text
// keeps its layout.
TEST(PopupManager, ADisplayChangeLaysANamedTextOutFromItsStart)
{
    PopupWorld w;
    w.SetTexts({{"story", u"aa|bb|cc|dd#ee"}}, {u"ff|gg|hh|ii"});
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    w.Release(KEY_SPACE);
    w.Release(KEY_SPACE);
    ASSERT_EQ(u"ee", Page(w));
    ASSERT_EQ(QS_OK, w.popups->UpdateComponents());
    EXPECT_EQ(u"aa\nbb\ncc", Page(w));

    ASSERT_EQ(QS_OK, w.popups->ShowCommonPopupText(0, false));
    w.Release(KEY_SPACE);
    ASSERT_EQ(u"ii", Page(w));
    ASSERT_EQ(QS_OK, w.popups->UpdateComponents());
    EXPECT_EQ(u"ii", Page(w));
}

// A label page left for the next one darkens when its label asks for it; after an object change
// the pictures of every label page load again.
TEST(PopupManager, EarlierLabelPagesDimAndTheirPicturesReloadAfterAChange)
{
    PopupWorld w;
    TestLabel cats{"cats", {{kLabels, 1}}};
    cats.dim = 1;
    TestLabel dogs{"dogs", {{kLabels, 2}}};
    w.labelTable->SetLabels({cats, dogs});
    w.SetTexts({{"story", u"\\L=cats\\aaaa#\\L=dogs\\bbbb#cc#dd"}});
    ASSERT_EQ(QS_OK, w.popups->BuildLabelTextureTable());
    ASSERT_EQ(QS_OK, w.popups->ShowPopupText(0));
    w.Release(KEY_SPACE);
    w.Release(KEY_SPACE);
    ASSERT_EQ(1, w.popups->GetLabelPage());
    EXPECT_EQ(2u, w.popups->GetLabelPageCount());
    EXPECT_FLOAT_EQ(0.5f, w.labels->GetElement(1)->m_fElementBrightness);
    EXPECT_FLOAT_EQ(1.0f, w.labels->GetElement(2)->m_fElementBrightness);

    w.Release(KEY_SPACE);
    w.Release(KEY_SPACE);
    ASSERT_EQ(u"cc", Page(w));
    EXPECT_FALSE(w.pictures[1]->HasImage());
    EXPECT_TRUE(w.pictures[2]->HasImage());
    EXPECT_EQ(QS_OK, w.popups->LoadLabelPageTextures());
    EXPECT_TRUE(w.pictures[1]->HasImage());
    EXPECT_EQ(2, w.pictures[1]->loads);
    EXPECT_EQ(1, w.pictures[2]->loads);
}
