// The title screen of the sample game on the memory renderer: its buttons, its pages driven by the
// pointer and the keyboard, and what they ask of the profiles, the options and the world.
#include <gtest/gtest.h>

#include "tests/game/interface/menu/MenuGame.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "tests/support/MemoryAudio.h"

// Drives the menu's pages the way a player would, with pointer clicks, typed characters and world
// commands, and checks the result after the frames that handle them. Each test builds its own
// MenuGame and starts it before touching the menu, then reads the state straight from the menu,
// the profile manager, the sound managers or the shared infos. Drawing is judged by the memory
// engine's records, and click sounds by the calls recorded on the audio object. Helpers that
// assert return void, so their callers wrap them in ASSERT_NO_FATAL_FAILURE to stop at the first
// broken step.
TEST(MenuInGame, ANewcomerPlaysFromTheTitleThroughTheProfileName)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    ASSERT_NE(g.menu, nullptr);
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_MAIN);
    // The play button and its label are drawn.
    const std::vector<MemDrawCall> draws = g.FrameDraws();
    bool play = false;
    // A button's label is recognised by two things together: the draw uses the menu's own model,
    // and its range is the element number stored for the play text.
    for (const MemDrawCall& d : draws)
        play = play || (d.object == g.menu->m_pModel && d.range == (uint32_t)g.menu->m_anTexts[MENU_TEXT_PLAY]);
    EXPECT_TRUE(play);

    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(0));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_PROFILE_NAME);
    // Slot 0 is already current while the name is being typed, so the name accepted below lands in
    // that record.
    EXPECT_EQ(g.f.world->m_pProfileManager->GetCurrentIndex(), 0);
    for (char16_t c : std::u16string(u"Zoe!"))
        ASSERT_NO_FATAL_FAILURE(g.Type(c));
    // Four characters were typed but three are kept: the exclamation mark is not taken into the
    // name.
    EXPECT_EQ(std::u16string(g.menu->m_szTypedName), u"Zoe");
    // 13 is the carriage return, which accepts the typed name as the Enter key does.
    ASSERT_NO_FATAL_FAILURE(g.Type(13));
    ASSERT_TRUE(g.RunToScene());
    const ProfileRecord* record = g.f.world->m_pProfileManager->GetProfile(0);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->szName, nullptr);
    EXPECT_EQ(std::u16string(record->szName), u"Zoe");
}

namespace {

// Plays of the default click so far.
size_t DefaultClicks()
{
    CMemAudioEngine* audio = CMemAudioEngine::s_pLast;
    // A missing engine or a sound that is not found counts as zero plays, so a count taken before
    // the click's first use can still be compared with a later one.
    CMemAudioObject* click = audio ? audio->Find("default_click.wav") : nullptr;
    size_t n = 0;
    // Both arms of the conditional give a temporary vector, which the range-for keeps alive until
    // the loop ends.
    for (const std::string& call : click ? click->m_calls : std::vector<std::string>())
        n += call == "Play";
    return n;
}

// Sends a command to the world directly, with no pointer involved, then runs one frame before the
// caller looks at the page. This is why the table expects no click sound from its two event steps.
void WorldEvent(MenuGame& g, int32_t code)
{
    static_cast<CManagedWorld*>(g.f.world)->OnCommand(code, 0);
    ASSERT_EQ(QS_OK, g.Frame());
}

// Where a step of the table clicks.
enum Where {
    // The three title entries must stay together and in this order: the test subtracts TITLE_PLAY
    // to get the button's index, so TITLE_QUIT gives 2.
    TITLE_PLAY, TITLE_OPTIONS, TITLE_QUIT, CLOSE, NAME_OK, NAME_CANCEL, CONFIRM_YES, CONFIRM_NO,
    ROW, ROW_RENAME, ROW_DELETE, OPTION, EVENT_MORE, EVENT_NEXT,
};

struct PageStep {
    Where where;
    int32_t argument;      // the row's slot, or the option's string
    int32_t page;          // the page after the step
    int32_t current;       // the profile manager's current slot after it (-2: not checked)
    bool click;            // the default click sounded
};

}  // namespace

TEST(MenuInGame, EveryPageMovesAsItsInputsSayWithItsProfileCallsAndClicks)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_pages", true));
    CProfileManager* profiles = g.f.world->m_pProfileManager;
    // Slot 1 holds a player; 0 and 2 are empty.
    ASSERT_EQ(QS_OK, profiles->StartNewGame(1, 0, kSampleSceneObject));
    profiles->GetProfile(1)->bInProgress = 0;
    // The profiles were changed directly and not through the pages, so the menu's components are
    // updated before the first click.
    ASSERT_EQ(QS_OK, g.menu->UpdateComponents());
    // The steps form one continuous walk: each starts on the page the step before it left, so a
    // row cannot be moved or removed alone. For example, ROW on empty slot 0 opens the name page
    // and makes slot 0 current, NAME_CANCEL returns to the profiles with 0 still current, and only
    // then can ROW_RENAME reach slot 1. The deletion of slot 1 is declined once and confirmed only
    // in the last step, because the rows before it need that player.
    const PageStep steps[] = {
        {TITLE_OPTIONS, 0, MENU_PAGE_OPTIONS, -2, true},
        {CLOSE, 0, MENU_PAGE_MAIN, -2, true},
        {TITLE_QUIT, 0, MENU_PAGE_QUIT, -2, true},
        {CONFIRM_NO, 0, MENU_PAGE_MAIN, -2, true},
        {TITLE_PLAY, 0, MENU_PAGE_PROFILES, -2, true},
        {ROW, 0, MENU_PAGE_PROFILE_NAME, 0, true},
        {NAME_CANCEL, 0, MENU_PAGE_PROFILES, 0, true},
        {ROW_RENAME, 1, MENU_PAGE_PROFILE_NAME, 1, true},
        {CLOSE, 0, MENU_PAGE_PROFILES, 1, true},
        {ROW_DELETE, 1, MENU_PAGE_DELETE, 1, true},
        {CONFIRM_NO, 0, MENU_PAGE_PROFILES, 1, true},
        {CLOSE, 0, MENU_PAGE_MAIN, -2, true},
        {TITLE_OPTIONS, 0, MENU_PAGE_OPTIONS, -2, true},
        {OPTION, MENU_STRING_LANGUAGE, MENU_PAGE_LANGUAGES, -2, true},
        {CLOSE, 0, MENU_PAGE_OPTIONS, -2, true},
        {OPTION, MENU_STRING_CREDITS, MENU_PAGE_CREDITS, -2, true},
        {CLOSE, 0, MENU_PAGE_OPTIONS, -2, true},
        {CLOSE, 0, MENU_PAGE_MAIN, -2, true},
        {EVENT_MORE, 0, MENU_PAGE_MORE, -2, false},
        {EVENT_NEXT, 0, MENU_PAGE_MORE_NEXT, -2, false},
        {CLOSE, 0, MENU_PAGE_MAIN, -2, true},
        {TITLE_PLAY, 0, MENU_PAGE_PROFILES, -2, true},
        {ROW_DELETE, 1, MENU_PAGE_DELETE, 1, true},
        {CONFIRM_YES, 0, MENU_PAGE_PROFILES, 1, true},
    };
    for (const PageStep& s : steps) {
        // The step's number comes from its address within the table, which works only because the
        // loop variable is a reference and not a copy.
        SCOPED_TRACE(testing::Message() << "step " << (&s - steps) << " on page " << g.menu->m_nPage);
        const size_t clicks = DefaultClicks();
        // Finds a record by its string code and not by its place in the list, so the steps do not
        // depend on the order of the buttons. It returns null when no record has the code, and the
        // cases assert on that before clicking.
        auto list = [&](const SMenuButton* l, uint32_t n, uint32_t code) -> const SMenuButton* {
            for (uint32_t i = 0; i < n; i++)
                if (l[i].nCode1 == code)
                    return &l[i];
            return nullptr;
        };
        const SMenuButton* record = nullptr;
        switch (s.where) {
        case TITLE_PLAY:
        case TITLE_OPTIONS:
        case TITLE_QUIT:
            ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton((uint32_t)(s.where - TITLE_PLAY)));
            break;
        case CLOSE:
            ASSERT_NO_FATAL_FAILURE(g.ClickClose());
            break;
        case NAME_OK:
        case NAME_CANCEL:
            record = list(g.menu->m_pNameList, g.menu->m_nNameCount,
                          s.where == NAME_OK ? MENU_STRING_OK : MENU_STRING_CANCEL);
            ASSERT_NE(record, nullptr);
            ASSERT_NO_FATAL_FAILURE(g.ClickRecord(*record));
            break;
        case CONFIRM_YES:
        case CONFIRM_NO:
            record = list(g.menu->m_pConfirm, g.menu->m_nConfirmCount,
                          s.where == CONFIRM_YES ? MENU_STRING_YES : MENU_STRING_NO);
            ASSERT_NE(record, nullptr);
            ASSERT_NO_FATAL_FAILURE(g.ClickRecord(*record));
            break;
        case ROW:
        case ROW_RENAME:
        case ROW_DELETE: {
            const SMenuButton& row = g.menu->m_pProfileRows[s.argument];
            // sh is half the scaled text height and hw half the scaled row width. Adding sh to the
            // row's y aims at the middle of the line.
            const float sh = g.menu->TextScaleY() * row.fScale * 0.5f, hw = row.fListWidth * row.fScale * 0.5f;
            // The rename and delete spots lie beyond the row's half width, two half heights apart.
            // With hw = 100 and sh = 10, the row is clicked at its own x, rename 115 units to the
            // right and delete 135.
            const float dx = s.where == ROW ? 0.0f : s.where == ROW_RENAME ? hw + 1.5f * sh : hw + 3.5f * sh;
            ASSERT_NO_FATAL_FAILURE(g.Click(row.afPosition[0] + dx, row.afPosition[1] + sh));
            break;
        }
        case OPTION:
            record = list(g.menu->m_pOptions, g.menu->m_nOptionCount, (uint32_t)s.argument);
            ASSERT_NE(record, nullptr);
            ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*record));
            break;
        case EVENT_MORE:
            ASSERT_NO_FATAL_FAILURE(WorldEvent(g, WORLD_COMMAND_PAGE_MORE));
            break;
        case EVENT_NEXT:
            ASSERT_NO_FATAL_FAILURE(WorldEvent(g, WORLD_COMMAND_PAGE_NEXT));
            break;
        }
        EXPECT_EQ(g.menu->m_nPage, s.page);
        if (s.current != -2) {
            EXPECT_EQ(profiles->GetCurrentIndex(), s.current);
        }
        // Only a rise in the count matters, not its size. The comparison works both ways: a step
        // marked false fails if a click does sound.
        EXPECT_EQ(DefaultClicks() > clicks, s.click);
    }
    // The last step deleted slot 1: every slot is empty again.
    EXPECT_TRUE(profiles->IsNoProfile());
    // The credits page was opened and closed midway through the walk, and nothing of it may remain
    // at the end.
    EXPECT_EQ(g.menu->m_pCredits, nullptr);
}

namespace {

// Looks up an entry of the options page by its string code. Null means the page does not offer it,
// which the options test uses to check that an entry is absent. The pointer leads into the menu's
// own array, so a flag read through it after a click is the current one.
const SMenuButton* Option(const CObjectsInterfaceMenu* menu, uint32_t code)
{
    for (uint32_t i = 0; i < menu->m_nOptionCount; i++)
        if (menu->m_pOptions[i].nCode1 == code)
            return &menu->m_pOptions[i];
    return nullptr;
}

}  // namespace

TEST(MenuInGame, OptionsTurnTheMusicAndTheSoundsOffAndOnAndTheFrenchTextsComeWithTheLanguage)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_options", true));
    CHiddenObjectsWorld* w = g.f.world;
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(1));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_OPTIONS);
    // Two languages: a language entry; several slots: no delete-progress entry.
    EXPECT_NE(Option(g.menu, MENU_STRING_LANGUAGE), nullptr);
    EXPECT_EQ(Option(g.menu, MENU_STRING_DELETE_QUESTION), nullptr);
    const SMenuButton* music = Option(g.menu, MENU_STRING_MUSIC);
    const SMenuButton* sounds = Option(g.menu, MENU_STRING_SOUNDS);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(sounds, nullptr);
    // The music must be audible at the start, or the silence expected after the first click would
    // prove nothing.
    ASSERT_GT(w->m_pMusicManager->GetVolume(), 0.0f);
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*music));
    EXPECT_EQ(w->m_pMusicManager->GetVolume(), 0.0f);
    // The flag runs opposite to the sound: bOn is 1 while the music is silent and 0 once it plays
    // again.
    EXPECT_EQ(music->bOn, 1);
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*music));
    // Turning the music back on gives full volume; the starting volume was only required to be
    // above zero.
    EXPECT_EQ(w->m_pMusicManager->GetVolume(), 1.0f);
    EXPECT_EQ(music->bOn, 0);
    // Turning the sounds off makes no click; turning them on clicks once they are back.
    size_t clicks = DefaultClicks();
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*sounds));
    EXPECT_EQ(w->m_pSurroundManager->GetSoundVolume(), 0.0f);
    EXPECT_EQ(DefaultClicks(), clicks);
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*sounds));
    EXPECT_EQ(w->m_pSurroundManager->GetSoundVolume(), 1.0f);
    EXPECT_GT(DefaultClicks(), clicks);

    // French: the world changes the language behind a transition and lays the menu out again.
    const std::u16string english = g.menu->m_pOptions[0].pszText1;
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*Option(g.menu, MENU_STRING_LANGUAGE)));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_LANGUAGES);
    ASSERT_EQ(g.menu->m_nLanguageCount, 2u);
    EXPECT_EQ(g.menu->m_pLanguages[1].nColumn, MENU_COLUMN_CENTRE);
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(g.menu->m_pLanguages[1]));
    // Choosing a language leaves the languages page at once. The language itself is checked only
    // after RunToTitle, since the change happens behind a transition.
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_OPTIONS);
    ASSERT_NO_FATAL_FAILURE(g.RunToTitle());
    EXPECT_EQ(w->m_pStringsManager->GetLanguage(), 1u);
    // The English text was copied into a string before the change, so this compares the words and
    // not a pointer that the new layout may have replaced.
    EXPECT_NE(std::u16string(g.menu->m_pOptions[0].pszText1), english);
    EXPECT_EQ(std::u16string(g.menu->m_pOptions[0].pszText1), u"Musique");
    // The game goes on in French: game time runs and the pages answer.
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_OPTIONS);
    // A positive frame step shows that game time was not left stopped by the transition.
    EXPECT_GT(w->GetContext()->m_dFrameStep, 0.0);
    ASSERT_NO_FATAL_FAILURE(g.ClickClose());
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_MAIN);
}

TEST(MenuInGame, TheQuitConfirmationEndsTheGameAndADeclinedLinkIsDropped)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_quit"));
    SharedInfos* shared = g.f.world->GetSharedInfos();
    // A link chosen on the title waits for the answer; No drops it.
    static_cast<CGameWorldBase*>(g.f.world)->QueueWebLink(u"https://example.com/sample");
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_QUIT);
    // The confirmation's records are taken by position here: index 2 declines, and index 1, used
    // below, accepts.
    const SMenuButton* no = &g.menu->m_pConfirm[2];
    ASSERT_NO_FATAL_FAILURE(g.ClickRecord(*no));
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_MAIN);
    // An empty string means no link is waiting. The quit flag must stay clear as well, since the
    // same page serves both questions.
    EXPECT_EQ(shared->m_szPendingLink[0], 0);
    EXPECT_EQ(shared->m_bQuit, 0);
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(2));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_QUIT);
    // The click on Yes is sent message by message, with one frame for the press and one for the
    // release, so that the frame in which the game is told to quit can be handled apart.
    g.Send(WORLDMSG_MOUSEMOVE, g.menu->m_pConfirm[1].afPosition[0], g.menu->m_pConfirm[1].afPosition[1]);
    g.Send(WORLDMSG_LBUTTONDOWN, g.menu->m_pConfirm[1].afPosition[0], g.menu->m_pConfirm[1].afPosition[1]);
    ASSERT_EQ(QS_OK, g.Frame());
    g.Send(WORLDMSG_LBUTTONUP, g.menu->m_pConfirm[1].afPosition[0], g.menu->m_pConfirm[1].afPosition[1]);
    // This frame handles the release that sets m_bQuit. Its result is not checked; it is the frame
    // after it that must fail.
    g.Frame();
    EXPECT_EQ(shared->m_bQuit, 1);
    // The frame loop ends: the next update fails.
    EXPECT_TRUE(QFailed(g.Frame()));
}

TEST(MenuInGame, TheCreditsScrollUpAndAreReleasedWithTheirPage)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_credits"));
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(1));
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*Option(g.menu, MENU_STRING_CREDITS)));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_CREDITS);
    ASSERT_NE(g.menu->m_pCredits, nullptr);
    EXPECT_GT(g.menu->m_afCreditsResults[1], 0.0f);
    const float start = g.menu->m_fCreditsScroll;
    EXPECT_GT(start, 0.0f);
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    // Thirty ticks: 60 units up.
    EXPECT_NEAR(g.menu->m_fCreditsScroll, start - 60.0f, 2.0f);
    ASSERT_NO_FATAL_FAILURE(g.ClickClose());
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_OPTIONS);
    EXPECT_EQ(g.menu->m_pCredits, nullptr);
    // Leaving the page also puts the scroll back to zero, so no old position is left behind.
    EXPECT_EQ(g.menu->m_fCreditsScroll, 0.0f);
}

namespace {

// The credits' lines drawn in one frame with the first line's top 10 units above the page area
// (the version line at the bottom left out), and the engine's calls of that frame.
struct CreditsFrame {
    std::vector<MemDrawCall> lines;
    std::vector<std::string> calls;
    // The page area's upper and lower edges. Y grows downwards, so a line above the area has a
    // smaller y than top.
    float top = 0.0f, bottom = 0.0f;
};

// Sets the scroll so that the first line crosses the upper edge, runs one frame and gathers what
// it drew. With the area's top at 100 and the first line's y at 0, the scroll is set to 92; the
// frame's tick makes it 90, which is 10 units above the edge. The result goes through a pointer
// because the ASSERT macros need a function returning void. The credits page must be open, or the
// check for a first line fails.
void DrawCreditsAcrossTheTop(MenuGame& g, CreditsFrame* out)
{
    float topLeft[3], bottomRight[3];
    ASSERT_TRUE(g.menu->GetPopupRect(topLeft, bottomRight));
    out->top = topLeft[1];
    out->bottom = bottomRight[1];
    const STextBlockLine* first = g.menu->m_pCredits ? g.menu->m_pCredits->GetEntry(0) : nullptr;
    ASSERT_NE(first, nullptr);
    // The frame's tick moves the text up by 2 units first.
    g.menu->m_fCreditsScroll = out->top - 10.0f - first->y + 2.0f;
    // Earlier frames are dropped here, so the draws and calls read below belong to this frame
    // alone.
    g.engine->ClearRecords();
    ASSERT_EQ(QS_OK, g.Frame());
    // Text is told apart from the other draws by the font's mesh.
    const C3DObject* mesh = g.menu->Font()->GetMesh();
    for (const MemDrawCall& d : g.engine->m_draws)
        if (d.object == mesh && d.bounds[3] < 700.0f)
            out->lines.push_back(d);
    out->calls = g.engine->m_calls;
}

// Finds a call at or after the given index and returns the list's size when there is none.
// Searching from the size finds nothing either, so a miss carries through a chain of searches, and
// testing the last result is enough. If "SetStencilMode 2" is missing from 20 calls, it and every
// search chained after it give 20.
size_t CallAfter(const std::vector<std::string>& calls, const std::string& call, size_t from)
{
    for (size_t i = from; i < calls.size(); i++)
        if (calls[i] == call)
            return i;
    return calls.size();
}

}  // namespace

TEST(MenuInGame, TheCreditsAreDrawnThroughTheStencilOfThePageMaskAndALineAcrossItsEdgeIsDrawn)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_credits_mask"));
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(1));
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*Option(g.menu, MENU_STRING_CREDITS)));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_CREDITS);
    CObjectsInterfacePopups* popup = g.menu->Popup();
    // The mask is not named directly: it is the highlight element of the popup's reference item.
    const int32_t mask = popup->GetElement((uint32_t)popup->m_nItemReference)->m_nHighlightElement;
    ASSERT_TRUE(popup->IsValidElement(mask));
    CreditsFrame frame;
    ASSERT_NO_FATAL_FAILURE(DrawCreditsAcrossTheTop(g, &frame));
    const std::vector<std::string>& calls = frame.calls;

    // The stencil is cleared, the mask marks it without colour, the lines test it, and it is
    // cleared again.
    const size_t clear = CallAfter(calls, "Clear 001", 0), mark = CallAfter(calls, "SetStencilMode 1", clear),
                 colourOff = CallAfter(calls, "SetColorWriteMask 0000", mark),
                 colourOn = CallAfter(calls, "SetColorWriteMask 1111", colourOff),
                 markOff = CallAfter(calls, "SetStencilMode 0", colourOn),
                 inside = CallAfter(calls, "SetStencilMode 2", markOff), off = CallAfter(calls, "SetStencilMode 0", inside),
                 cleared = CallAfter(calls, "Clear 001", off);
    // This one check covers the whole sequence, because a call that is missing or out of order
    // pushes every later index to the list's size.
    ASSERT_LT(cleared, calls.size());
    size_t maskDraws = 0;
    for (const MemDrawCall& d : g.engine->m_draws)
        if (d.object == popup->m_pModel && d.range == (uint32_t)mask) {
            maskDraws++;
            EXPECT_GT(d.callIndex, colourOff);
            // The upper bound is inclusive: a draw whose index equals that of the call restoring
            // colour still counts as drawn before it.
            EXPECT_LE(d.callIndex, colourOn);
            // Without the depth test the mask marks its full area whatever was drawn before, and
            // without depth writes it cannot hide the lines that follow.
            EXPECT_EQ(d.renderFlags & (OBJRENDER_DEPTHTEST | OBJRENDER_DEPTHWRITE), 0u);
        }
    // The mask is never drawn in colour.
    EXPECT_EQ(maskDraws, 1u);

    // Every line is drawn inside the test, the first one across the top edge of the page area.
    ASSERT_GT(frame.lines.size(), 3u);
    for (const MemDrawCall& d : frame.lines) {
        EXPECT_GT(d.callIndex, inside);
        EXPECT_LE(d.callIndex, off);
    }
    // Together these two checks show a line cut by the edge and not dropped: its top is above the
    // area and its bottom inside or below it. As it starts 10 units above the edge, it must be
    // taller than that.
    EXPECT_LT(frame.lines[0].bounds[1], frame.top);
    EXPECT_GT(frame.lines[0].bounds[3], frame.top);
}

TEST(MenuInGame, WithoutAStencilTheCreditsShowTheirLinesWhollyInsideThePageArea)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_credits_no_stencil"));
    // The stencil is taken away after the start but before the credits open, so the page has to do
    // without it from its first frame.
    g.engine->m_faults.noStencil = true;
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(1));
    ASSERT_NO_FATAL_FAILURE(g.ClickListRecord(*Option(g.menu, MENU_STRING_CREDITS)));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_CREDITS);
    CreditsFrame frame;
    ASSERT_NO_FATAL_FAILURE(DrawCreditsAcrossTheTop(g, &frame));
    ASSERT_GT(frame.lines.size(), 3u);
    for (const MemDrawCall& d : frame.lines) {
        // The helper puts the first line across the upper edge, so that line must be left out
        // whole. The remaining lines have to fit between both edges, as nothing would cut them.
        EXPECT_GE(d.bounds[1], frame.top);
        EXPECT_LE(d.bounds[3], frame.bottom);
    }
    // The search returning the list's size means that no draw was ever limited by the stencil in
    // this frame.
    EXPECT_EQ(CallAfter(frame.calls, "SetStencilMode 2", 0), frame.calls.size());
}

TEST(MenuInGame, ALongProfileNameIsDrawnWithinItsCopyAndAnotherSlotsNameIsRefused)
{
    MenuGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start("menu_names"));
    CProfileManager* profiles = g.f.world->m_pProfileManager;
    ASSERT_EQ(QS_OK, profiles->StartNewGame(0, 0, kSampleSceneObject));
    ASSERT_EQ(QS_OK, profiles->StartNewGame(1, 0, kSampleSceneObject));
    profiles->GetProfile(0)->bInProgress = profiles->GetProfile(1)->bInProgress = 0;
    // The longest name allowed, in a wide letter, puts the most strain on the row's text.
    ASSERT_EQ(QS_OK, profiles->RenameProfile(0, std::u16string(PROFILE_NAME_MAX, u'W').c_str()));
    ASSERT_EQ(QS_OK, profiles->RenameProfile(1, u"Bea"));
    ASSERT_EQ(QS_OK, g.menu->UpdateComponents());
    ASSERT_NO_FATAL_FAILURE(g.ClickTitleButton(0));
    ASSERT_EQ(g.menu->m_nPage, MENU_PAGE_PROFILES);
    // These frames draw the profiles page with the long name in it; the check is that they all
    // succeed.
    ASSERT_NO_FATAL_FAILURE(g.Frames(3));
    // Renaming slot 0 to slot 1's name fails: back to the profiles with the old name.
    profiles->SetCurrentProfile(0);
    // The name page is entered by setting the state directly, so the current slot and the empty
    // typed name, which tell it what to rename and from what text, are set by hand too.
    g.menu->m_nPage = MENU_PAGE_PROFILE_NAME;
    g.menu->m_szTypedName[0] = 0;
    for (char16_t c : std::u16string(u"Bea"))
        ASSERT_NO_FATAL_FAILURE(g.Type(c));
    ASSERT_NO_FATAL_FAILURE(g.Type(13));
    EXPECT_EQ(g.menu->m_nPage, MENU_PAGE_PROFILES);
    // The full-length name must come back unchanged, neither shortened nor partly overwritten by
    // the refused one.
    EXPECT_EQ(std::u16string(profiles->GetProfile(0)->szName), std::u16string(PROFILE_NAME_MAX, u'W'));
}
