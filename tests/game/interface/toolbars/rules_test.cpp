// The rules of the playing screen's toolbars apart from drawing: the items-to-find list (layout,
// strike and replace order, pages, fades, highlight), the inventory slots, the monitor records
// and the hint's choice and marker cycle.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/interface/HintMarker.h"
#include "HiddenObjects/src.v3/interface/InventorySlots.h"
#include "HiddenObjects/src.v3/interface/MonitorRecord.h"
#include "HiddenObjects/src.v3/interface/ToolbarList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

namespace {

// A started list of count entries (elements 10, 11, ...) laid out in a box of width x height.
CToolbarList MakeList(uint32_t count, float width, float height, uint32_t options = 0, float entry = 30.0f)
{
    // The order of calls matters: entries first, then their display order, then the layout that
    // cuts this order into pages, and last the placing that sets the states. Entry i stands for
    // element 10 + i, so entry indexes and element numbers cannot be mixed up unnoticed.
    CToolbarList list;
    list.m_nOptions = options;
    for (uint32_t i = 0; i < count; i++)
        list.AddEntry(10 + i, ELEMENT_CLICKABLE, {}, false);
    // Without a draw function the display order is the order of adding, so position and entry
    // index are equal at the start.
    list.BuildOrder(nullptr);
    list.m_nRemaining = count;
    list.m_nState = LIST_RUNNING;
    list.Layout({100.0f, 600.0f, width, height, entry, 1.0f, false});
    list.PlaceEntries();
    return list;
}

// Goes by display position through m_order, not by entry index. After a replacement the two
// differ.
std::vector<uint32_t> States(const CToolbarList& list)
{
    std::vector<uint32_t> states;
    for (uint32_t p : list.m_order)
        states.push_back(list.m_entries[p].nState);
    return states;
}

}  // namespace

TEST(ToolbarListLayout, EntriesAndBoxGiveRowsColumnsAndPages)
{
    // With 3 rows and 4 columns a page holds 12 entries. Of 20 entries 8 are left without a place
    // unless multi-page is on; 200 entries then need 17 pages, 16 full ones and a last one of 8.
    const struct {
        uint32_t entries;
        float width, height, entryHeight;
        uint32_t options;
        bool small;
        bool ok;
        uint32_t rows, columns, pages, firstPageCount;
    } rows[] = {
        {5, 800, 120, 30, 0, false, true, 2, 3, 1, 5},
        {1, 800, 120, 30, 0, false, true, 1, 1, 1, 1},
        {12, 800, 120, 30, 0, false, true, 3, 4, 1, 12},
        {20, 800, 120, 30, 0, false, true, 3, 4, 1, 12},
        {20, 800, 120, 30, LIST_OPTION_MULTI_PAGE, false, true, 3, 4, 2, 12},
        {200, 800, 120, 30, LIST_OPTION_MULTI_PAGE, false, true, 3, 4, 17, 12},
        {20, 800, 60, 30, 0, false, true, 2, 4, 1, 8},    // room for two rows
        {20, 800, 45, 30, 0, false, true, 1, 2, 1, 2},    // one row: columns = 1 + 1
        {20, 800, 120, 30, 0, true, true, 2, 3, 1, 6},    // small screen
        {20, 800, 29, 30, 0, false, false, 0, 0, 0, 0},   // lower than one entry
        {0, 800, 120, 30, 0, false, false, 0, 0, 0, 0},   // no entries
        {5, 0, 120, 30, 0, false, false, 0, 0, 0, 0},     // no width
        {5, 800, 120, 0, 0, false, false, 0, 0, 0, 0},    // no entry height
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.entries) + " entries in " + std::to_string((int)r.height));
        CToolbarList list;
        list.m_nOptions = r.options;
        for (uint32_t i = 0; i < r.entries; i++)
            list.AddEntry(i, 0, {}, false);
        list.BuildOrder(nullptr);
        EXPECT_EQ(list.Layout({0.0f, 0.0f, r.width, r.height, r.entryHeight, 1.0f, r.small}), r.ok);
        // A refused layout must leave no page at all. This is an ASSERT because m_pages[0] is read
        // below.
        ASSERT_EQ(list.m_pages.size(), r.pages);
        if (!r.ok)
            continue;
        EXPECT_EQ(list.m_pages[0].nRows, r.rows);
        EXPECT_EQ(list.m_pages[0].nColumns, r.columns);
        EXPECT_EQ(list.m_pages[0].nCount, r.firstPageCount);
        EXPECT_FLOAT_EQ(list.m_pages[0].fColumnWidth, r.width / r.columns);
        uint32_t placed = 0;
        for (const SToolbarListPage& page : list.m_pages) {
            // Pages follow each other in the display order without gap or overlap: each starts
            // where the counts before it end, such as 0 and 12 for 20 entries.
            EXPECT_EQ(page.nFirst, placed);
            EXPECT_EQ(page.positions.size(), page.nCount);
            placed += page.nCount;
        }
        EXPECT_EQ(placed, r.options & LIST_OPTION_MULTI_PAGE ? r.entries : std::min(r.entries, r.rows * r.columns));
    }
}

TEST(ToolbarListLayout, PositionsFillRowByRowInsideTheBox)
{
    // Five entries give two rows of three columns. A column is 600 / 3 = 200 wide, so the first
    // centre is 100 + 100 = 200; a row is 120 / 2 = 60 high, so the centres are 600 + 30 = 630 and
    // 690.
    CToolbarList list = MakeList(5, 600.0f, 120.0f);
    const SToolbarListPage& page = list.m_pages[0];
    const float expected[5][2] = {{200, 630}, {400, 630}, {600, 630}, {200, 690}, {400, 690}};
    for (int i = 0; i < 5; i++) {
        EXPECT_FLOAT_EQ(page.positions[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(page.positions[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(States(list), std::vector<uint32_t>(5, ENTRY_SHOWN));
}

TEST(ToolbarListOrder, RandomSwapsEachPositionWithADraw)
{
    CToolbarList list;
    // The space after the comma is skipped and the unknown word sets no bit, so neither spoils the
    // options around it.
    list.m_nOptions = CToolbarList::ParseOptions("random, enable_multi_page,unknown");
    EXPECT_EQ(list.m_nOptions, LIST_OPTION_RANDOM | LIST_OPTION_MULTI_PAGE);
    for (uint32_t i = 0; i < 4; i++)
        list.AddEntry(i, 0, {}, false);
    // Draws pick positions 3, 3, 0, 3 of four.
    const std::vector<uint32_t> draws = {0xC0000000u, 0xFFFFFFFFu, 0x10000000u, 0xF0000000u};
    // One draw is taken for each position. A draw is scaled to the count, not reduced by
    // remainder: 0xC0000000 is three quarters of the range and gives 3 of four, where a remainder
    // by 4 would give 0.
    size_t next = 0;
    list.BuildOrder([&]() { return draws[next++]; });
    // [0 1 2 3] -> swap 0,3 [3 1 2 0] -> swap 1,3 [3 0 2 1] -> swap 2,0 [2 0 3 1] -> swap 3,3.
    EXPECT_EQ(list.m_order, (std::vector<uint32_t>{2, 0, 3, 1}));
    EXPECT_EQ(CToolbarList::ParseOptions("enable_silhouette,negative_one_by_one,negative_one_by_all"),
              LIST_OPTION_SILHOUETTE | LIST_OPTION_NEGATIVE_ONE_BY_ONE | LIST_OPTION_NEGATIVE_ONE_BY_ALL);
}

TEST(ToolbarListFinding, StrikeAndReplaceOrder)
{
    // Twenty entries, twelve shown, eight waiting in display order.
    CToolbarList list = MakeList(20, 800.0f, 120.0f);
    // 2 is the state of a shown entry and 0 that of a waiting one. The page holds 12, so entries
    // 12 to 19 wait.
    EXPECT_EQ(States(list), (std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(list.IsIgnoredClick(10 + 15));   // a waiting entry's item
    EXPECT_FALSE(list.IsIgnoredClick(10 + 3));
    // Starts at a value no position has, so that the check below proves it was written.
    uint32_t position = 99;
    ASSERT_EQ(list.FindOnPages(10 + 5, &position), 5);
    EXPECT_EQ(position, 5u);
    // The click lowers the remaining count at once, before the check mark and the fades have run,
    // so the count does not depend on the animation.
    EXPECT_TRUE(list.CountClick(5));
    EXPECT_EQ(list.m_nRemaining, 19u);
    // The check mark ends: the entry fades out over 20 ticks and the first waiting one comes in.
    list.EndCheckMark(5);
    EXPECT_EQ(list.m_entries[5].nState, ENTRY_FADING_OUT);
    bool fadedOut = false;
    int ticks = 0;
    // The limit of 100 ticks ends the loop if the fade never finishes; the check after it then
    // fails instead of the test hanging.
    while (!fadedOut && ticks < 100) {
        list.StepFade(5, 1.0f, &fadedOut);
        ticks++;
    }
    EXPECT_NEAR(ticks, 20, 1);
    EXPECT_EQ(list.m_entries[5].nState, ENTRY_FOUND);
    // The two entries swap their places in the order: 12 takes the visible position 5 and the
    // found entry goes to position 12, behind the page, where it is not shown again.
    EXPECT_EQ(list.m_order[5], 12u);
    EXPECT_EQ(list.m_order[12], 5u);
    EXPECT_EQ(list.m_entries[12].nState, ENTRY_FADING_IN);
    // StepFade goes by display position, so the same 5 now moves entry 12, which has taken that
    // place. The entry that faded out is no longer touched.
    for (ticks = 0; list.m_entries[12].nState == ENTRY_FADING_IN && ticks < 100; ticks++)
        list.StepFade(5, 1.0f, &fadedOut);
    EXPECT_NEAR(ticks, 20, 1);
    EXPECT_EQ(list.m_entries[12].nState, ENTRY_SHOWN);
    // A second click on a found entry counts nothing.
    EXPECT_FALSE(list.CountClick(5));
    EXPECT_EQ(list.m_nRemaining, 19u);
}

TEST(ToolbarListFinding, GroupsNeedAClickPerElementAndTheLastEntryCompletesTheList)
{
    CToolbarList list;
    // The entry's own element counts along with its three members, which gives the nToFind of 4
    // checked below.
    list.AddEntry(1, 0, {7, 8, 9}, false);
    list.AddEntry(2, 0, {}, false);
    EXPECT_FALSE(list.AddEntry(2, 0, {}, false));   // duplicates are ignored
    list.AddEntry(5, ELEMENT_NO_ROLLOVER, {6}, true);
    list.BuildOrder(nullptr);
    // The negative entry is not something to find, so only the two ordinary entries are counted.
    list.m_nRemaining = 2;
    list.m_nState = LIST_RUNNING;
    ASSERT_TRUE(list.Layout({0, 0, 400, 100, 30, 1.0f, false}));
    list.PlaceEntries();
    EXPECT_EQ(list.m_entries[0].nToFind, 4u);
    EXPECT_TRUE(list.IsIgnoredClick(6));   // a negative's member
    uint32_t position = 0;
    // Clicking any element of a group has to lead to its entry: 8 is a member of entry 0, whose
    // own element is 1.
    ASSERT_EQ(list.FindOnPages(8, &position), 0);
    // Three clicks take nToFind from 4 to 1 and return false; only the fourth completes the entry,
    // returns true and lowers m_nRemaining from 2 to 1.
    for (int click = 0; click < 3; click++)
        EXPECT_FALSE(list.CountClick(0)) << click;
    EXPECT_EQ(list.m_entries[0].nToFind, 1u);
    EXPECT_TRUE(list.CountClick(0));
    EXPECT_EQ(list.m_nState, LIST_RUNNING);
    EXPECT_TRUE(list.CountClick(1));
    EXPECT_EQ(list.m_nState, LIST_COMPLETE);
    EXPECT_EQ(list.m_nRemaining, 0u);
}

TEST(ToolbarListPages, TurningWrapsBothWaysAndFoundEntriesStay)
{
    CToolbarList list = MakeList(20, 800.0f, 120.0f, LIST_OPTION_MULTI_PAGE);
    ASSERT_EQ(list.m_pages.size(), 2u);
    EXPECT_EQ(list.m_pages[1].nCount, 8u);
    const struct {
        int32_t delta;
        uint32_t page;
    } turns[] = {{1, 1}, {1, 0}, {-1, 1}, {-1, 0}};
    for (const auto& t : turns) {
        list.TurnPage(t.delta);
        EXPECT_EQ(list.m_nCurrentPage, t.page);
    }
    EXPECT_TRUE(list.CountClick(3));
    list.EndCheckMark(3);   // multi-page: no waiting entries, the found one keeps its mark
    EXPECT_EQ(list.m_entries[3].nState, ENTRY_FOUND);
    // A list without a layout has no pages to wrap around, so turning must do nothing and leave
    // page 0.
    CToolbarList empty;
    empty.TurnPage(1);
    EXPECT_EQ(empty.m_nCurrentPage, 0u);
}

TEST(ToolbarListHighlight, OthersDimOverTwentyTicksAndComeBackAfterTheTime)
{
    // The highlight state h is shared by the entries and stepped once per entry in each tick. Only
    // the call for the last entry passes true: the 90 ticks end in tick 91, so the time runs once
    // per tick and not once per call, which would use it up in about 30.
    CToolbarList list = MakeList(3, 600.0f, 120.0f);
    SListHighlight h;
    ASSERT_EQ(list.FindOnCurrentPage(11), 1);
    EXPECT_EQ(list.FindOnCurrentPage(99), -1);
    h.nObject = 0;
    h.nElement = 11;
    h.bOn = true;
    h.fTicks = 90.0f;
    float other = 0.0f, lit = 0.0f;
    bool clear = false;
    int tick = 0;
    for (; tick < 20; tick++) {
        other = list.StepHighlight(0, false, &h, 1.0f, &clear);
        lit = list.StepHighlight(1, false, &h, 1.0f, &clear);
        list.StepHighlight(2, true, &h, 1.0f, &clear);
    }
    EXPECT_NEAR(other, 0.35f, 1e-4f);
    EXPECT_FLOAT_EQ(lit, 1.0f);
    // Starts from the tick reached above, since the dimming is part of the 90 ticks and not added
    // to them.
    for (; h.bOn && tick < 200; tick++) {
        list.StepHighlight(0, false, &h, 1.0f, &clear);
        list.StepHighlight(1, false, &h, 1.0f, &clear);
        list.StepHighlight(2, true, &h, 1.0f, &clear);
    }
    EXPECT_EQ(tick, 91);
    EXPECT_FALSE(clear);
    for (; !clear && tick < 300; tick++) {
        other = list.StepHighlight(0, false, &h, 1.0f, &clear);
        list.StepHighlight(1, false, &h, 1.0f, &clear);
        list.StepHighlight(2, true, &h, 1.0f, &clear);
    }
    // Back within a tick of full opacity when the highlight ends.
    EXPECT_NEAR(tick, 111, 1);
    // Going from 1.0 to 0.35 in 20 ticks takes 0.0325 a tick, so one tick short of full opacity is
    // 0.9675, just above this bound.
    EXPECT_GT(other, 0.96f);
}

TEST(InventorySlots, AddRemoveAndUseTable)
{
    enum Op { ADD, REMOVE, USE };
    // The steps run in order on the same slots, so each result depends on the rows before it.
    // Element 12 comes in with a count of 3, is used twice with some left, and its third use frees
    // slot 2, which element 17 then gets as the lowest free one.
    const struct {
        Op op;
        int32_t element;
        uint32_t count;
        int32_t result;   // slot for add and remove, InventoryUse for use
    } steps[] = {
        {ADD, 10, 1, 0}, {ADD, 11, 1, 1}, {ADD, 12, 3, 2}, {ADD, 13, 1, 3}, {ADD, 14, 1, 4},
        {ADD, 15, 1, 5}, {ADD, 16, 1, -1},                  // the seventh finds no slot
        {REMOVE, 11, 0, 1}, {REMOVE, 11, 0, -1}, {ADD, 16, 2, 1},   // the free slot is reused
        {USE, 12, 0, INVENTORY_USE_LEFT}, {USE, 12, 0, INVENTORY_USE_LEFT},
        {USE, 12, 0, INVENTORY_USE_DONE},                   // the third drop of three frees the slot
        {USE, 12, 0, INVENTORY_USE_NONE}, {ADD, 17, 1, 2},
    };
    CInventorySlots slots;
    // Left, top, right and bottom. Six slots share the 600 units of width, 100 each, so the
    // centres run from 150 to 650, and the vertical centre is 650.
    const float box[4] = {100.0f, 600.0f, 700.0f, 700.0f};
    slots.Layout(box);
    EXPECT_FLOAT_EQ(slots.m_slots[0].position.x, 150.0f);
    EXPECT_FLOAT_EQ(slots.m_slots[5].position.x, 650.0f);
    EXPECT_FLOAT_EQ(slots.m_slots[2].position.y, 650.0f);
    EXPECT_TRUE(slots.IsEmpty());
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.op) + " " + std::to_string(s.element));
        const int32_t result = s.op == ADD      ? slots.Add(s.element, s.count)
                               : s.op == REMOVE ? slots.Remove(s.element)
                                                : (int32_t)slots.Use(s.element);
        EXPECT_EQ(result, s.result);
    }
    EXPECT_EQ(slots.Find(16), 1);
    EXPECT_EQ(slots.m_slots[1].nCount, 2u);
    EXPECT_FALSE(slots.IsEmpty());
}

TEST(MonitorRecords, TypeAndUpdateGiveTextAndLimitEvent)
{
    // The text comes from the value and the maximum: a countdown of 5 with a score of 2 shows 5 -
    // 2 = 3, and 7.9 is cut to 7, not rounded. Going below zero, as 4 - 9 does, ends at 0 with the
    // lower limit reported.
    const struct {
        const char* type;
        float maximum;
        std::vector<std::pair<const char*, float>> updates;
        const char16_t* text;
        MonitorLimit limit;   // of the last update
    } rows[] = {
        {"score_count", 10, {{"add_score", 3}}, u"3/10", MONITOR_LIMIT_NONE},
        {"score_count", 10, {{"add_score", 3}, {"add_score", 3}, {"add_score", 3}}, u"9/10", MONITOR_LIMIT_NONE},
        {"score_count", 10, {{"add_score", 3}, {"add_score", 3}, {"add_score", 3}, {"add_score", 3}}, u"10/10",
         MONITOR_LIMIT_MAX},
        {"score_countdown", 5, {{"set_score", 2}}, u"3/5", MONITOR_LIMIT_NONE},
        {"score", FLT_MAX, {{"set_score", 0}}, u"0", MONITOR_LIMIT_MIN},
        {"score", FLT_MAX, {{"set_score", 7.9f}}, u"7", MONITOR_LIMIT_NONE},
        {"score", FLT_MAX, {{"set_score", 4}, {"add_score", -9}}, u"0", MONITOR_LIMIT_MIN},
        {"score_multiply", FLT_MAX, {{"set_score", 3}}, u"3 x", MONITOR_LIMIT_NONE},
        {"timer_count", FLT_MAX, {{"set_score", 3}}, u"", MONITOR_LIMIT_NONE},
        {"score", FLT_MAX, {{"start_timer", 3}, {"pause_timer", 1}}, u"", MONITOR_LIMIT_NONE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        SMonitorRecord record;
        record.nType = FindMonitorType(r.type);
        record.fMaximum = r.maximum;
        MonitorLimit limit = MONITOR_LIMIT_NONE;
        for (const auto& u : r.updates) {
            // Cleared for each update, so that an update which is refused or reaches no limit does
            // not keep the limit of an earlier one.
            limit = MONITOR_LIMIT_NONE;
            if (!record.ApplyCommand(u.first, u.second))
                continue;
            // The limit is taken from the raw value, then the value is clamped, then the text is
            // made. Four times 3 is 12: over the maximum of 10, clamped to 10, shown as "10/10".
            // Formatting first would show 12, and clamping needs the limit already known.
            limit = record.ReachedLimit();
            record.ClampToLimit(limit);
            record.FormatText();
        }
        EXPECT_EQ(std::u16string(record.szText), std::u16string(r.text));
        EXPECT_EQ(limit, r.limit);
    }
    EXPECT_EQ(FindMonitorType("timer_countdown"), MONITOR_TIMER_COUNTDOWN);
    EXPECT_EQ(FindMonitorType("reset"), MONITOR_NONE);
}

TEST(MonitorRecords, ASetScoreOfTheShownValueChangesNothing)
{
    SMonitorRecord record;
    record.nType = MONITOR_SCORE;
    // The value is 0 already, but as nothing has been written yet the command still counts as a
    // change. Without this a score starting at zero would never get its text.
    EXPECT_TRUE(record.ApplyCommand("set_score", 0.0f));   // no text yet
    record.FormatText();
    EXPECT_FALSE(record.ApplyCommand("set_score", 0.0f));
    EXPECT_FALSE(record.ApplyCommand("add_score", 0.0f));
    EXPECT_TRUE(record.ApplyCommand("add_score", 1.0f));
}

TEST(HintRules, CandidatesAndTheSeededChoice)
{
    // A candidate needs the hintable flag and at least one of clickable, draggable and rotable;
    // being consumed rules it out whatever else is set.
    const struct {
        uint32_t flags;
        bool candidate;
    } flags[] = {
        {ELEMENT_CLICKABLE | ELEMENT_HINTABLE, true},
        {ELEMENT_DRAGGABLE | ELEMENT_HINTABLE, true},
        {ELEMENT_ROTABLE | ELEMENT_HINTABLE, true},
        {ELEMENT_CLICKABLE, false},
        {ELEMENT_CLICKABLE | ELEMENT_HINTABLE | ELEMENT_CONSUMED, false},
        {ELEMENT_HINTABLE, false},
    };
    for (const auto& f : flags)
        EXPECT_EQ(IsHintCandidate(f.flags), f.candidate) << std::hex << f.flags;
    const std::vector<int32_t> candidates = {4, 7, 9};
    EXPECT_EQ(ChooseHintCandidate(candidates, 0u), 4);
    // The draw is scaled to the count: 0x60000000 is 0.375 of the range, times 3 is 1.125, so
    // index 1 is chosen. The result is the candidate itself, here 7, and not its index; an empty
    // list gives -1.
    EXPECT_EQ(ChooseHintCandidate(candidates, 0x60000000u), 7);
    EXPECT_EQ(ChooseHintCandidate(candidates, 0xFFFFFFFFu), 9);
    EXPECT_EQ(ChooseHintCandidate({}, 5u), -1);
}

TEST(HintRules, TheMarkerFadesInStaysAndFadesOut)
{
    CHintMarker marker;
    // Times for fading in, showing and fading out are in seconds and a second has 30 ticks, which
    // gives the sum checked below.
    marker.SetTimes(1.0f, 3.0f, 1.0f);
    marker.Restart();
    bool ended = false;
    int ticks = 0;
    while (!ended && ticks < 1000) {
        marker.Step(1.0f, &ended);
        ticks++;
    }
    // 30 + 90 + 30 ticks.
    EXPECT_NEAR(ticks, 151, 2);
    EXPECT_EQ(marker.m_nState, HINT_IDLE);
    // A hint while shown starts the showing time again; while fading out it fades in from there.
    marker.Restart();
    // Forty ticks are 30 of fading in and about 10 of showing, so the restart meets a marker whose
    // showing time has begun to run.
    for (int i = 0; i < 40; i++)
        marker.Step(1.0f, &ended);
    ASSERT_EQ(marker.m_nState, HINT_SHOWING);
    marker.Restart();
    EXPECT_FLOAT_EQ(marker.m_fProgress, 0.0f);
    // The showing time takes 90 of these ticks, so the marker is about 10 ticks into its fade of
    // 30.
    for (int i = 0; i < 100; i++)
        marker.Step(1.0f, &ended);
    ASSERT_EQ(marker.m_nState, HINT_FADING_OUT);
    // The opacity has to be the same before and after the restart, or the marker would jump.
    // Progress therefore cannot be carried over as it is: a fade-out one third done matches a
    // fade-in two thirds done.
    const float at = marker.Fade();
    marker.Restart();
    EXPECT_EQ(marker.m_nState, HINT_FADING_IN);
    EXPECT_FLOAT_EQ(marker.Fade(), at);
}
