// The menu's rules without a renderer: the moves between pages, the layout of the button lists
// and the bar, the typed profile name and the credits files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/interface/MenuButtons.h"
#include "HiddenObjects/src.v3/interface/MenuCredits.h"
#include "HiddenObjects/src.v3/interface/MenuPages.h"
#include "HiddenObjects/src.v3/interface/MenuProfileName.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Pages

struct TransitionCase {
    // The first three fields are what MenuTransition is given.
    int32_t page;
    int32_t input;
    SMenuSituation situation;
    // The last three fields are the expected step: the page to show, the action left to the caller
    // and the sound to play.
    int32_t next;
    int32_t action;
    int32_t sound;
};

// The first value separates a single slot from three: with 1, Play starts the game at once and the
// delete page returns to the options; with 3, Play opens another page and the delete page returns
// to the profiles.
const SMenuSituation kOneSlot = {1, false, true};
// The second value is set here alone. It sends Play straight to the name page instead of the
// profiles.
const SMenuSituation kEmptySlots = {3, true, false};
const SMenuSituation kSomeSlots = {3, false, true};
// Differs from kSomeSlots in the third value alone, which describes the chosen row: a click on the
// row then asks for a name instead of starting the game, and its delete and rename inputs are
// refused.
const SMenuSituation kEmptyRow = {3, false, false};

}  // namespace

// Runs a table of accepted inputs through MenuTransition, one call a row. The function is given
// everything it needs as arguments, so the rows are independent and can be added in any order.
TEST(MenuPages, EveryInputOfEveryPageLeadsToItsPageActionAndSound)
{
    // Pairs of rows that differ in the situation alone pin down where it matters, such as Yes on
    // the delete page with one slot or three. No and Close on that page lead to the same place,
    // but No also asks for a relayout. The last row uses a page number that is no page, which
    // Close must still bring back to the main page.
    const TransitionCase cases[] = {
        {MENU_PAGE_MAIN, MENU_INPUT_PLAY, kOneSlot, MENU_PAGE_MAIN, MENU_ACTION_START_GAME, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_PLAY, kEmptySlots, MENU_PAGE_PROFILE_NAME, MENU_ACTION_NEW_NAME, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_PLAY, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_NONE, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_OPTIONS, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_NONE, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_EXIT, kSomeSlots, MENU_PAGE_QUIT, MENU_ACTION_NONE, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_LINK, kSomeSlots, MENU_PAGE_QUIT, MENU_ACTION_QUEUE_LINK, MENU_SOUND_ELEMENT},
        {MENU_PAGE_MAIN, MENU_INPUT_EVENT_MORE, kSomeSlots, MENU_PAGE_MORE, MENU_ACTION_NONE, MENU_SOUND_NONE},
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW, kEmptyRow, MENU_PAGE_PROFILE_NAME, MENU_ACTION_NEW_NAME, MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_START_GAME, MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW_DELETE, kSomeSlots, MENU_PAGE_DELETE, MENU_ACTION_SELECT_SLOT,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW_RENAME, kSomeSlots, MENU_PAGE_PROFILE_NAME, MENU_ACTION_NEW_NAME,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILES, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILE_NAME, MENU_INPUT_NAME_OK, kSomeSlots, MENU_PAGE_PROFILE_NAME, MENU_ACTION_CONFIRM_NAME,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILE_NAME, MENU_INPUT_NAME_CANCEL, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_NONE,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_PROFILE_NAME, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_MUSIC, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_TOGGLE_MUSIC,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_SOUNDS, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_TOGGLE_SOUNDS,
         MENU_SOUND_NONE},
        {MENU_PAGE_OPTIONS, MENU_INPUT_FULLSCREEN, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_TOGGLE_FULLSCREEN,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_LANGUAGES, kSomeSlots, MENU_PAGE_LANGUAGES, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_CREDITS, kSomeSlots, MENU_PAGE_CREDITS, MENU_ACTION_LOAD_CREDITS,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_DELETE_PROGRESS, kOneSlot, MENU_PAGE_DELETE, MENU_ACTION_NONE,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_OPTIONS, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_LANGUAGES, MENU_INPUT_LANGUAGE, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_CHANGE_LANGUAGE,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_LANGUAGES, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_CREDITS, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_OPTIONS, MENU_ACTION_RELEASE_CREDITS,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_QUIT, MENU_INPUT_YES, kSomeSlots, MENU_PAGE_QUIT, MENU_ACTION_QUIT, MENU_SOUND_DEFAULT},
        {MENU_PAGE_QUIT, MENU_INPUT_NO, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_DROP_LINK, MENU_SOUND_DEFAULT},
        {MENU_PAGE_QUIT, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_DROP_LINK, MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_YES, kOneSlot, MENU_PAGE_OPTIONS, MENU_ACTION_DELETE_PROFILE,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_YES, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_DELETE_PROFILE,
         MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_NO, kOneSlot, MENU_PAGE_OPTIONS, MENU_ACTION_RELAYOUT, MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_NO, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_RELAYOUT, MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_CLOSE, kOneSlot, MENU_PAGE_OPTIONS, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_DELETE, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_PROFILES, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_MORE, MENU_INPUT_EVENT_NEXT, kSomeSlots, MENU_PAGE_MORE_NEXT, MENU_ACTION_NONE, MENU_SOUND_NONE},
        {MENU_PAGE_MORE, MENU_INPUT_EVENT_BACK, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_NONE},
        {MENU_PAGE_MORE, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {MENU_PAGE_MORE_NEXT, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
        {42, MENU_INPUT_CLOSE, kSomeSlots, MENU_PAGE_MAIN, MENU_ACTION_NONE, MENU_SOUND_DEFAULT},
    };
    for (const TransitionCase& c : cases) {
        const SMenuStep step = MenuTransition(c.page, c.input, c.situation);
        // bMoved says that the input was accepted, not that the page changed: Play with one slot
        // stays on the main page and still reports a move, with the start of the game as its
        // action.
        EXPECT_TRUE(step.bMoved) << c.page << " " << c.input;
        EXPECT_EQ(step.nPage, c.next) << c.page << " " << c.input;
        EXPECT_EQ(step.nAction, c.action) << c.page << " " << c.input;
        EXPECT_EQ(step.nSound, c.sound) << c.page << " " << c.input;
    }
}

// A refused input must report no move, keep the page it was given and carry no action, so a caller
// that applies the step regardless changes nothing. The sound is left unchecked here.
TEST(MenuPages, InputsThatMeanNothingOnAPageLeaveIt)
{
    const struct {
        int32_t page, input;
        SMenuSituation situation;
    } cases[] = {
        {MENU_PAGE_MAIN, MENU_INPUT_CLOSE, kSomeSlots},           // the main page has no popup
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW_DELETE, kEmptyRow},   // an empty slot has no icons
        {MENU_PAGE_PROFILES, MENU_INPUT_ROW_RENAME, kEmptyRow},
        {MENU_PAGE_OPTIONS, MENU_INPUT_PLAY, kSomeSlots},
        {MENU_PAGE_PROFILES, MENU_INPUT_EVENT_MORE, kSomeSlots},  // world events act on their pages only
        {MENU_PAGE_MAIN, MENU_INPUT_EVENT_NEXT, kSomeSlots},
        {MENU_PAGE_MORE_NEXT, MENU_INPUT_EVENT_BACK, kSomeSlots},
    };
    for (const auto& c : cases) {
        const SMenuStep step = MenuTransition(c.page, c.input, c.situation);
        EXPECT_FALSE(step.bMoved) << c.page << " " << c.input;
        EXPECT_EQ(step.nPage, c.page);
        EXPECT_EQ(step.nAction, MENU_ACTION_NONE);
    }
}

// ---------------------------------------------------------------------------------------------
// Button lists

namespace {

// Every character 10 x 20 units at scale 1; lines split at line feeds; "W" is twice as wide.
class CFakeTexts : public CMenuTextSource {
public:
    // A string's code is its index here. The pointers handed out by CommonText point into these
    // strings, so the vector must not change while records still refer to them.
    std::vector<std::u16string> strings;
    const char16_t* CommonText(uint32_t code) override
    {
        // The same fallback text for any code past the end; a test below expects it word for word.
        return code < strings.size() ? strings[code].c_str() : u"MISSING COMMONS STRING !!!";
    }
    // The width is that of the widest line and the height counts the line feeds plus one, so "one"
    // measures 30 x 20 and an empty text still has a height of 20.
    C3DVector MeasureText(const char16_t* text, float sx, float sy) override
    {
        float width = 0, line = 0, lines = 1;
        for (; *text; text++) {
            if (*text == 10) {
                lines++;
                line = 0;
                continue;
            }
            line += *text == u'W' ? 20.0f : 10.0f;
            // Taken after each character, because a later line may be shorter than an earlier one.
            width = std::fmax(width, line);
        }
        return {width * sx, 20.0f * lines * sy, 0.0f};
    }
    // Copies the text and turns some characters into line feeds, one for one, so the length never
    // grows. The loop stops one unit short of the capacity to leave room for the terminator, which
    // is written in any case: the capacity must be at least 1.
    void BreakText(const char16_t* text, char16_t* out, uint32_t capacity, float, float, float width) override
    {
        // Words at 10 units a character, '|' a line break.
        uint32_t n = 0;
        float line = 0;
        for (; *text && n + 1 < capacity; text++) {
            char16_t c = *text == u'|' ? 10 : *text;
            // Breaks at a space when the space and one more character would not fit. At a width of
            // 400, a space after 38 characters stays (380 + 20 = 400) and one after 39 becomes a
            // line feed.
            if (c == u' ' && line + 20.0f > width)
                c = 10;
            line = c == 10 ? 0 : line + 10.0f;
            out[n++] = c;
        }
        out[n] = 0;
    }
};

// Keeps the strings and the records that point to them together, and frees the records with the
// count they were allocated with. A copy of the fixture would free them twice.
struct ListFixture {
    CFakeTexts texts;
    SMenuButton* list = nullptr;
    uint32_t count = 0;
    // n is the number of records, independent of the number of strings; each test sets the codes
    // itself before calling Layout.
    ListFixture(std::vector<std::u16string> strings, uint32_t n)
    {
        texts.strings = std::move(strings);
        list = AllocButtonList(n);
        count = n;
    }
    ~ListFixture() { FreeButtonList(list, count); }
    SMenuButton& operator[](uint32_t i) { return list[i]; }
    // Takes the popup as its top-left and bottom-right corners and passes 1 for the four scales,
    // so the expected positions can be worked out in the fake font's units. It can be called
    // repeatedly on the same records.
    QSTATUS Layout(float x0, float y0, float x1, float y1, float margin)
    {
        const float tl[3] = {x0, y0, 0}, br[3] = {x1, y1, 0};
        return LayoutButtonList(texts, list, count, tl, br, margin, 1.0f, 1.0f, 1.0f, 1.0f);
    }
};

}  // namespace

TEST(MenuButtonLists, SmallTextsKeepScaleOneAndSpreadWithEqualGaps)
{
    ListFixture l({u"one", u"two", u"three"}, 3);
    for (uint32_t i = 0; i < 3; i++)
        l[i].nCode1 = i;
    ASSERT_EQ(QS_OK, l.Layout(100, 50, 500, 250, 20.0f));
    // 200 high, 60 of text, four gaps of 35.
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(l[i].fScale, 1.0f);
        // The middle of the popup: (100 + 500) / 2.
        EXPECT_FLOAT_EQ(l[i].afPosition[0], 300.0f);
        // The tops of the rows: 85, 140 and 195, each step being a text of 20 and a gap of 35.
        EXPECT_FLOAT_EQ(l[i].afPosition[1], 50.0f + 35.0f + i * 55.0f) << i;
        // The widest text of the list, "three" with five characters of 10, is stored in the
        // records with shorter texts too.
        EXPECT_FLOAT_EQ(l[i].fListWidth, 50.0f);
        // Without a left or right record the column width is 1 rather than 0.
        EXPECT_FLOAT_EQ(l[i].fColumnWidth, 1.0f);
    }
    EXPECT_FLOAT_EQ(l[0].fTextWidth, 30.0f);
}

// The margin argument decides whether a list may shrink. Ten rows of 20 need 200 in a popup of
// 100: with margin 0 they keep their scale and run past the bottom, with margin 10 they are scaled
// by 100 / 200.
TEST(MenuButtonLists, AListTallerThanThePopupOverflowsWithoutMarginAndShrinksWithOne)
{
    std::vector<std::u16string> strings(10, u"row");
    ListFixture l(strings, 10);
    for (uint32_t i = 0; i < 10; i++)
        l[i].nCode1 = i;
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 400, 100, 0.0f));
    EXPECT_FLOAT_EQ(l[0].fScale, 1.0f);
    EXPECT_FLOAT_EQ(l[0].afPosition[1], 0.0f);   // gap 0
    // Nine rows of 20 with no gap between them, so the last row starts 80 below the popup's bottom
    // edge.
    EXPECT_FLOAT_EQ(l[9].afPosition[1], 180.0f);
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 400, 100, 10.0f));
    EXPECT_FLOAT_EQ(l[0].fScale, 0.5f);          // 200 of text into 100
    // A list wider than the popup with its margin is scaled to fit the width first.
    ListFixture wide({u"WWWWWWWWWW"}, 1);
    ASSERT_EQ(QS_OK, wide.Layout(0, 0, 110, 500, 10.0f));
    // Ten characters of 20 make 200, and the margin counts once: 210 must fit into 110, a scale of
    // about 0.52. The height of 500 plays no part.
    EXPECT_FLOAT_EQ(wide[0].fScale, 110.0f / 210.0f);
}

// Two records in opposite columns take one row, yet each of the three texts counts in the height:
// 3 x 20 = 60 leaves 40 of the popup's 100 for the gaps, although there are just two rows to
// place.
TEST(MenuButtonLists, ALeftAndARightColumnRecordShareOneRow)
{
    ListFixture l({u"Title", u"OK", u"Cancel"}, 3);
    l[0].nCode1 = 0;
    l[1].nCode1 = 1;
    l[1].nColumn = MENU_COLUMN_LEFT;
    l[2].nCode1 = 2;
    l[2].nColumn = MENU_COLUMN_RIGHT;
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 1000, 100, 0.0f));
    // Two rows, 60 of text: three gaps of 40/3.
    const float gap = 40.0f / 3.0f;
    EXPECT_FLOAT_EQ(l[0].afPosition[1], gap);
    // One row of 20 and two gaps down, about 46.67.
    EXPECT_FLOAT_EQ(l[1].afPosition[1], 20.0f + 2 * gap);
    EXPECT_FLOAT_EQ(l[2].afPosition[1], l[1].afPosition[1]);
    // In a popup from 0 to 1000 the columns lie at 200 and 800, the same distance from either
    // edge.
    EXPECT_FLOAT_EQ(l[1].afPosition[0], 200.0f);
    EXPECT_FLOAT_EQ(l[2].afPosition[0], 800.0f);
    // Read from the centred record on purpose: the column sizes describe the list and are stored
    // there too.
    EXPECT_FLOAT_EQ(l[0].fColumnWidth, 60.0f);    // Cancel, the widest column record
    EXPECT_FLOAT_EQ(l[0].fColumnHeight, 20.0f);
    // The half-row flag moves a record down by a gap and half its height.
    l[1].nHalfRow = 1;
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 1000, 100, 0.0f));
    // The record moves from about 46.67 to 70: a gap of 13.33 plus 10, half its own height. The
    // gaps themselves do not change.
    EXPECT_FLOAT_EQ(l[1].afPosition[1], 20.0f + 3 * gap + 10.0f);
}

// Record 0 owns its text and record 1 does not, so one layout covers both paths: a wrapped copy
// for the first, the common string, here the fallback, for the second.
TEST(MenuButtonLists, OwnedTextsAreWrappedCopiesMadeAgainOnEveryLayout)
{
    ListFixture l({u"first line|second", u"MISSING"}, 2);
    l[0].nCode1 = 0;
    l[0].nOwnsText = 1;
    l[1].nCode1 = 5;    // beyond the strings
    l[1].nCode2 = 0;    // no second text
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 400, 400, 0.0f));
    ASSERT_NE(l[0].pszText1, nullptr);
    EXPECT_EQ(std::u16string(l[0].pszText1), u"first line\nsecond");
    // Two lines of 20: the height is taken from the wrapped copy. The original has no line feed
    // and would measure 20.
    EXPECT_FLOAT_EQ(l[0].fTextHeight, 40.0f);
    EXPECT_EQ(std::u16string(l[1].pszText1), u"MISSING COMMONS STRING !!!");
    EXPECT_EQ(l[1].pszText2, nullptr);
    const char16_t* before = l[0].pszText1;
    // The second layout must wrap from the common string again. The contents are compared and not
    // the addresses, since an allocator may hand the same block out again.
    ASSERT_EQ(QS_OK, l.Layout(0, 0, 400, 400, 0.0f));
    EXPECT_EQ(std::u16string(l[0].pszText1), u"first line\nsecond");
    (void)before;
}

TEST(MenuButtonBar, TheBarSnapsToWholeUnitsAndItsBodyRepeatsOverTheTexture)
{
    // A body of 130 over a texture of 64 repeats twice.
    const SMenuBarGeometry g = MenuBarGeometry(162.0f, 40.0f, 16.0f, true, 64.0f);
    // Centred on 0: half of 162 on either side. The caps of 16 leave 162 - 32 = 130 for the body,
    // and 130 / 64 = 2.03 gives 2 whole repeats.
    EXPECT_FLOAT_EQ(g.left, -81.0f);
    EXPECT_FLOAT_EQ(g.right, 81.0f);
    EXPECT_FLOAT_EQ(g.top, -20.0f);
    EXPECT_FLOAT_EQ(g.bottom, 20.0f);
    EXPECT_FLOAT_EQ(g.repeat, 2.0f);
    // The arrays hold four corners for each piece, so the body starts at index 4 and the right cap
    // at 8. The body's edges are the bar's, moved in by a cap: -81 + 16 and 81 - 16.
    EXPECT_FLOAT_EQ(g.afX[4], -65.0f);    // body top-left
    EXPECT_FLOAT_EQ(g.afX[5], 65.0f);
    // The texture coordinate runs to the repeat count, so the texture is drawn twice, each time
    // over 65 units.
    EXPECT_FLOAT_EQ(g.afU[5], 2.0f);
    EXPECT_FLOAT_EQ(g.afX[9], 81.0f);     // right cap top-right
    EXPECT_FLOAT_EQ(g.afU[9], 1.0f);
    EXPECT_FLOAT_EQ(g.afV[10], 1.0f);
    // Without repeat the body stretches; halves snap down.
    const SMenuBarGeometry s = MenuBarGeometry(101.0f, 31.0f, 10.4f, false, 64.0f);
    EXPECT_FLOAT_EQ(s.repeat, 1.0f);
    // Half of 101 is 50.5. Both edges round down, -50.5 to -51 and 50.5 to 50, so the bar keeps
    // its full width of 101.
    EXPECT_FLOAT_EQ(s.left, -51.0f);
    EXPECT_FLOAT_EQ(s.right, 50.0f);
    EXPECT_FLOAT_EQ(s.cap, 10.0f);
}

// ---------------------------------------------------------------------------------------------
// Profile name

TEST(MenuProfileName, TypedCharactersMakeANameOfTwelveAllowedCharacters)
{
    // The result does not tell whether a character was taken: QS_OK marks a line end (13 or 10),
    // and stored, erased and refused characters alike give QS_FAIL. A line end gives QS_OK on an
    // empty name too, so emptiness has to be judged later, after trimming.
    struct Case {
        std::u16string before;
        uint16_t c;
        std::u16string after;
        QSTATUS result;
    } cases[] = {
        {u"", u'A', u"A", QS_FAIL},
        {u"Abcdefghijkl", u'm', u"Abcdefghijkl", QS_FAIL},   // a thirteenth character
        {u"", 8, u"", QS_FAIL},                              // backspace on empty
        {u"Ab", 8, u"A", QS_FAIL},
        {u"Ab", 127, u"A", QS_FAIL},
        {u"Ab", u'\u00e9', u"Ab", QS_FAIL},                 // accented letter
        {u"Ab", u'!', u"Ab", QS_FAIL},                       // punctuation
        {u"Ab", u' ', u"Ab ", QS_FAIL},
        {u"Ab", u'7', u"Ab7", QS_FAIL},
        {u"Ab", 13, u"Ab", QS_OK},
        {u"", 10, u"", QS_OK},
        {u"Ab", 0, u"Ab", QS_FAIL},
    };
    for (const Case& c : cases) {
        char16_t name[MENU_NAME_CAPACITY] = {0};
        std::copy(c.before.begin(), c.before.end(), name);
        // The character is passed twice: first as the one checked against the allowed set, then as
        // the symbol to store.
        EXPECT_EQ(ProfileNameChar(name, MENU_NAME_CAPACITY, MENU_NAME_MAX_LENGTH, MENU_NAME_ALLOWED, c.c, (char16_t)c.c),
                  c.result)
            << (int)c.c;
        EXPECT_EQ(std::u16string(name), c.after) << (int)c.c;
    }
    // The symbol given is what is stored; a buffer too small for the length keeps its terminator.
    char16_t small[3] = {u'a', u'b', 0};
    // Two characters and a terminator fill the three units. The length limit of 12 would allow a
    // third, but the buffer's capacity comes first.
    EXPECT_EQ(ProfileNameChar(small, 3, 12, MENU_NAME_ALLOWED, u'c', u'C'), QS_FAIL);
    EXPECT_EQ(std::u16string(small), u"ab");
    char16_t sym[4] = {0};
    ProfileNameChar(sym, 4, 12, MENU_NAME_ALLOWED, u'x', 0x1234);
    // The check is made on the x, while the symbol goes into the name as given.
    EXPECT_EQ(sym[0], 0x1234);
}

// Trimming comes first and the classification sees its result, so spaces around a name never
// change its meaning, while spaces within it stay. The default name is compared with regard to
// case: with a small p it is an ordinary new name.
TEST(MenuProfileName, ATrimmedNameIsEmptyTheDeveloperCodeTheDefaultOrANewName)
{
    struct Case {
        std::u16string typed;
        // The developer code is a narrow string, unlike the typed name. An empty one turns the
        // comparison off, and a star after the code gives the second developer meaning.
        const char* code;
        int32_t meaning;
        std::u16string trimmed;
    } cases[] = {
        {u"   ", "qarmitule", PROFILE_NAME_EMPTY, u""},
        {u"  Zoe  ", "qarmitule", PROFILE_NAME_RENAME, u"Zoe"},
        {u"qarmitule", "qarmitule", PROFILE_NAME_DEVELOPER, u"qarmitule"},
        {u" qarmitule* ", "qarmitule", PROFILE_NAME_DEVELOPER_COMPLETE, u"qarmitule*"},
        {u"qarmitule", "", PROFILE_NAME_RENAME, u"qarmitule"},   // no code configured
        {u"Player 1", "qarmitule", PROFILE_NAME_DEFAULT, u"Player 1"},
        {u"player 1", "qarmitule", PROFILE_NAME_RENAME, u"player 1"},
    };
    for (const Case& c : cases) {
        char16_t out[MENU_NAME_CAPACITY];
        TrimProfileName(c.typed.c_str(), out, MENU_NAME_CAPACITY);
        EXPECT_EQ(std::u16string(out), c.trimmed);
        EXPECT_EQ(ClassifyProfileName(out, c.code, u"Player 1"), c.meaning) << QUtf16ToUtf8(c.typed);
    }
    // A name longer than the buffer is cut within it.
    std::u16string longName(400, u'x');
    char16_t out[MENU_NAME_CAPACITY];
    // The return value is the length without the terminator, so 400 characters give the capacity
    // less one and the last unit holds the 0.
    EXPECT_EQ(TrimProfileName(longName.c_str(), out, MENU_NAME_CAPACITY), MENU_NAME_CAPACITY - 1);
    EXPECT_EQ(out[MENU_NAME_CAPACITY - 1], 0);
}

// ---------------------------------------------------------------------------------------------
// Credits

namespace {

// Builds a credits file in memory: a byte for the unit size, the unit count in four bytes, a byte
// for the index width, a four-byte 1, then the text in two-byte units. The header takes whatever
// values it is given, so a test can make one that contradicts the data after it.
std::vector<uint8_t> CreditsFile(uint8_t unitSize, uint32_t units, uint8_t indexWidth, const std::u16string& text,
                                 size_t writtenUnits = SIZE_MAX)
{
    std::vector<uint8_t> b = {unitSize};
    // Lowest byte first: 4097 is written as 01 10 00 00 in hexadecimal.
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(units >> (8 * i)));
    b.push_back(indexWidth);
    for (int i = 0; i < 4; i++)
        b.push_back(i == 0 ? 1 : 0);
    // By default as many units are written as the header declares. A smaller number makes a file
    // that ends too early.
    const size_t n = writtenUnits == SIZE_MAX ? units : writtenUnits;
    for (size_t i = 0; i < n; i++) {
        // Past the end of the text zeros are written, so a count one above the text's length gives
        // it its terminator.
        const char16_t c = i < text.size() ? text[i] : 0;
        b.push_back((uint8_t)c);
        b.push_back((uint8_t)(c >> 8));
    }
    return b;
}

// Reads a file's bytes through a memory stream and hands back the result and the text. The stream
// works on the vector's own bytes, which stay alive until the function returns.
QSTATUS Read(std::vector<uint8_t> bytes, std::u16string* out)
{
    CStreamStatic s(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    s.Open();
    // Eight units more than the reader is told about, filled with a marker, show any write past
    // the capacity. The text is then taken up to its first 0, so the reader must leave a
    // terminated text when it fails as well.
    std::vector<char16_t> buffer(CREDITS_TEXT_UNITS + 8, 0x7777);
    const QSTATUS r = ReadCreditsText(&s, buffer.data(), CREDITS_TEXT_UNITS, u'|');
    s.Close();
    // Nothing past the text's capacity is touched.
    for (size_t i = CREDITS_TEXT_UNITS; i < buffer.size(); i++)
        EXPECT_EQ(buffer[i], 0x7777);
    *out = buffer.data();
    return r;
}

}  // namespace

// Tries the size limit from both sides, then one wrong header value at a time, then a file shorter
// than declared, and last the way entries are joined.
TEST(MenuCredits, CreditsFilesAreReadUpTo4096UnitsWithEntriesOnTheirOwnLines)
{
    std::u16string text;
    // 4095 letters and their terminator fill the 4096 units exactly. One unit more is refused as a
    // whole, not cut.
    EXPECT_EQ(Read(CreditsFile(2, 4096, 2, std::u16string(4095, u'a')), &text), QS_OK);
    EXPECT_EQ(text.size(), 4095u);
    EXPECT_EQ(Read(CreditsFile(2, 4097, 2, std::u16string(4096, u'a')), &text), QS_FAIL);
    EXPECT_EQ(Read(CreditsFile(1, 4, 2, u"abc"), &text), QS_FAIL);
    EXPECT_EQ(Read(CreditsFile(2, 4, 4, u"abc"), &text), QS_FAIL);
    EXPECT_EQ(Read(CreditsFile(2, 0, 2, u""), &text), QS_FAIL);
    EXPECT_EQ(Read(CreditsFile(2, 10, 2, u"abc", 5), &text), QS_FAIL);   // short
    // The five units that were present are not handed out: a short file leaves an empty text.
    EXPECT_EQ(text, u"");
    // Entries separated by 0 and by '|' each on a line; a last unit that is not 0 ends the text.
    std::u16string entries = u"Art";
    // Added on its own, because a literal with a 0 inside would be taken to end there.
    entries += u'\0';
    entries += u"Code|Music";
    // The entries are 14 units and the count is 16, so Z and ! are the last two. The final unit
    // gives way to the terminator: the ! is lost and the Z stays.
    EXPECT_EQ(Read(CreditsFile(2, (uint32_t)entries.size() + 2, 2, entries + u"Z!"), &text), QS_OK);
    EXPECT_EQ(text, u"Art\nCode\nMusicZ");
}

TEST(MenuCredits, AppendedTextStartsOnALineOfItsOwnAndIsCutToTheBuffer)
{
    char16_t buffer[8] = {u'a', u'b', 0};
    // The line feed takes one unit and the terminator another, so of 8 units 4 are left after
    // "ab". The return value counts the characters copied and not the line feed.
    EXPECT_EQ(AppendCreditsText(buffer, 8, u"cdefghijk"), 4u);
    EXPECT_EQ(std::u16string(buffer), u"ab\ncdef");
    // A full buffer is left as it is, without even a line feed.
    EXPECT_EQ(AppendCreditsText(buffer, 8, u"x"), 0u);
    EXPECT_EQ(std::u16string(buffer), u"ab\ncdef");
    // No line feed is added where the text already ends with one or is still empty.
    char16_t ended[8] = {u'a', 10, 0}, empty[8] = {0};
    EXPECT_EQ(AppendCreditsText(ended, 8, u"b"), 1u);
    EXPECT_EQ(std::u16string(ended), u"a\nb");
    EXPECT_EQ(AppendCreditsText(empty, 8, u"b"), 1u);
    EXPECT_EQ(std::u16string(empty), u"b");
}

// The arguments are the position, the ticks passed, the height of the frame, the height of the
// text and the drag. One tick is 2 units, so the last case is 100 - 2 - 30 = 68.
TEST(MenuCredits, TheScrollRisesAtSixtyUnitsASecondAndComesBackFromBelow)
{
    // Thirty ticks (one second) rise 60 units.
    EXPECT_FLOAT_EQ(StepCreditsScroll(100.0f, 30.0, 200.0f, 500.0f, 0.0f), 40.0f);
    // Once half a frame above the top past the text's height, it starts 1.1 frame heights below.
    EXPECT_FLOAT_EQ(StepCreditsScroll(-599.0f, 1.0, 200.0f, 500.0f, 0.0f), 220.0f);
    // The turning point is -(500 + 200 / 2) = -600. From -597 one tick reaches -599 and scrolls
    // on; from -599 it would reach -601 and restarts at 1.1 x 200 = 220.
    EXPECT_FLOAT_EQ(StepCreditsScroll(-597.0f, 1.0, 200.0f, 500.0f, 0.0f), -599.0f);
    // A drag adds its share.
    EXPECT_FLOAT_EQ(StepCreditsScroll(100.0f, 1.0, 200.0f, 500.0f, -30.0f), 68.0f);
}
