// The wheel stack level in the sample game, through the real world on the memory renderer: the
// door leads to it, its script registers the layout, clicks at the disc and the slots solve it,
// the finish fires once and the scene comes back without its door; drags turn the disc and carry
// pieces; the parameters keep their limits; the record goes through the profile and damaged
// records are refused.
#include <cmath>
#include <functional>

#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"
#include "tests/game/levels/wheels/WorldSupport.h"

namespace {

constexpr float PI = 3.14159265f;

// Handed to Enter as the condition on the level. It holds once the board has groups, so it tells
// nothing about slots or links.
bool Registered(CObjectsLevelWheelStack* level)
{
    return level->Board().HasGroups();
}

CObjectsLevelWheelStack* EnterStack(LevelWorld& w)
{
    return w.Enter<CObjectsLevelWheelStack>("door_wheel_stack", "wheel_stack", Registered);
}

// The pieces of the wheel's four data columns, then of the stack's three slots.
std::vector<int32_t> Contents(CObjectsLevelWheelStack* level)
{
    // Group and position numbers follow the order of registration, so the layout must register the
    // wheel first and the stack second. Only slot 0 of each column is read, and each result of
    // Slot is dereferenced at once, so call this only while the full table is loaded. The columns
    // are data columns: turning the disc changes the rotation but leaves these entries where they
    // are.
    CWheelStackBoard& b = level->Board();
    std::vector<int32_t> c;
    for (int s = 0; s < 4; s++)
        c.push_back(b.Slot(SWheelStackSlotRef{0, s, 0})->m_nItem);
    for (int i = 0; i < 3; i++)
        c.push_back(b.Slot(SWheelStackSlotRef{1, -1, i})->m_nItem);
    return c;
}

int32_t Element(CObjectsLevelWheelStack* level, const char* name)
{
    return level->FindElementIndex(name);
}

void ClickElement(LevelWorld& w, CObjectsLevelWheelStack* level, const char* name)
{
    // The click goes to a point on the screen and not to the board by element number, so finding
    // the element under the pointer is tested too. A slot's name stands for a fixed place: slot_0
    // is the right position, whichever data column the rotation brings there.
    float x, y;
    level->ElementOnScreen(Element(level, name), &x, &y);
    // The disc's centre is free of slots; a slot is clicked at its centre.
    w.Click(x, y);
}

}  // namespace

TEST(WheelStackWorld, TheWheelStackSceneIsSolvedByClicksFinishesOnceAndClosesItsDoor)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheelStack* level = EnterStack(w);
    ASSERT_NE(nullptr, level);
    // Piece numbers come from the scene's element table, so they are looked up by name and not
    // written as constants. The start has b at the right, a below, c at the left and nothing
    // above.
    const int32_t a = Element(level, "piece_a"), b = Element(level, "piece_b"), c = Element(level, "piece_c");
    EXPECT_EQ(std::vector<int32_t>({b, a, c, -1, -1, -1, -1}), Contents(level));
    // The level's own setup has switched dragging on; the drag test below depends on it.
    EXPECT_EQ(1, level->Board().draggingEnabled);
    // With rotation r the right position shows data column (4 - r) % 4. Three turns bring column 1
    // there, so a goes to the stack first. One more turn gives rotation 0 and column 0, which is
    // b, and two more give rotation 2 and column 2, which is c. The stack fills from the bottom as
    // a, b, c, its finished order.
    for (const char* name : {"disc", "disc", "disc", "slot_0", "disc", "slot_0", "disc", "disc", "slot_0"}) {
        // Checked before each click, after the previous one has settled, so a finish that fires
        // before the last piece lands is caught here.
        EXPECT_EQ(0, level->m_bFinished);
        ClickElement(w, level, name);
        // Ten frames let the turn or the move end. A click made while a piece is still moving is
        // refused, and the sequence would lose a step.
        ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    }
    EXPECT_EQ(std::vector<int32_t>({-1, -1, -1, -1, a, b, c}), Contents(level));
    // The board, the level and the script each hold their own mark of the finish, so all three are
    // read to show that the solve got from the board through to the script.
    EXPECT_EQ(1, level->Board().solved);
    EXPECT_EQ(1, level->m_bFinished);
    EXPECT_EQ(1, w.ScriptLong(level, "g_nFinished"));
    ASSERT_NO_FATAL_FAILURE(w.BackToScene(level));
    CObjectsBase* scene = w.Current();
    const SElementInfo* door = scene->GetElement((uint32_t)scene->FindElementIndex("door_wheel_stack"));
    ASSERT_NE(nullptr, door);
    // The solved door stays in the scene's element table and only carries the hidden flag, which
    // is why the element must be found before its flags are tested.
    EXPECT_TRUE(door->m_nFlags & ELEMENT_HIDDEN) << "the solved scene's door is gone";
}

TEST(WheelStackWorld, DragsTurnTheDiscAndCarryAPieceToTheStack)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheelStack* level = EnterStack(w);
    ASSERT_NE(nullptr, level);
    CWheelStackBoard& board = level->Board();
    // The disc dragged a quarter turn clockwise on the screen from a point right of its centre.
    float cx, cy;
    level->ElementOnScreen(Element(level, "disc"), &cx, &cy);
    std::vector<std::pair<float, float>> arc;
    // Eleven points at radius 170 run from 0.35 to about 1.92 radians, 9 degrees apart. Screen y
    // grows downwards, so a growing angle is a clockwise turn. With four positions a quarter turn
    // is one step, and the release rounds to the nearest whole step, so a small loss along the arc
    // does no harm.
    for (int i = 0; i <= 10; i++) {
        const float t = 0.35f + (PI / 2.0f) * (float)i / 10.0f;
        arc.push_back({cx + 170.0f * std::cos(t), cy + 170.0f * std::sin(t)});
    }
    w.Drag(arc);
    EXPECT_EQ(1, board.groups[0].m_nRotation);
    ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    // The right position now shows the empty column: a turn back by a click on the disc thrice.
    for (int i = 0; i < 3; i++) {
        ClickElement(w, level, "disc");
        ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    }
    // Three clicks take the rotation from 1 through 2 and 3 back to 0, which puts piece b at the
    // right position again. Without it the drag below would start on an empty slot and turn the
    // wheel.
    ASSERT_EQ(0, board.groups[0].m_nRotation);
    // The right piece carried onto the stack's bottom slot.
    float x0, y0, x1, y1;
    level->ElementOnScreen(Element(level, "slot_0"), &x0, &y0);
    level->ElementOnScreen(Element(level, "slot_s0"), &x1, &y1);
    std::vector<std::pair<float, float>> line;
    // Nine points, an eighth of the way apart, end exactly on the target slot. The piece has then
    // gone the full way, well past the half that a release needs to complete a move.
    for (int i = 0; i <= 8; i++)
        line.push_back({x0 + (x1 - x0) * (float)i / 8.0f, y0 + (y1 - y0) * (float)i / 8.0f});
    w.Drag(line);
    EXPECT_EQ(Element(level, "piece_b"), Contents(level)[4]);
    EXPECT_EQ(-1, Contents(level)[0]);
    // No frames run between the release and this check: a dragged piece is placed at once, while a
    // clicked one needs its animation to end.
    EXPECT_EQ(WHEEL_STACK_IDLE, board.animState);
}

TEST(WheelStackWorld, ParametersRegisterTheLayoutAndRefuseWhatBreaksItsLimits)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    // The level is taken by name and not entered through the door, since the rows below build
    // their own tables by sending the parameters directly.
    CObjectsLevelWheelStack* level = w.Level<CObjectsLevelWheelStack>("wheel_stack");
    ASSERT_NE(nullptr, level);
    typedef std::pair<const char*, const char*> Call;
    const Call wheel = {"wheel_stack_register_group", "group_name=wheel, group_type=wheel, wheel_item_name=disc"};
    const Call stack = {"wheel_stack_register_group", "group_name=stack"};
    const Call positions = {"wheel_stack_register_sub_group", "group_name=wheel, sub_group_name=p0, sub_group_name=p1"};
    // One case: the calls in before must all succeed, then call is made and its result compared.
    // An empty report means that nothing may be reported, otherwise the text must occur in the
    // only report. A null check leaves the board unexamined.
    struct Row {
        std::vector<Call> before;
        Call call;
        QSTATUS result;
        const char* report;
        std::function<void(CWheelStackBoard&)> check;
    };
    const std::vector<Row> rows = {
        {{}, wheel, QS_HANDLED, "",
         [&](CWheelStackBoard& b) {
             // A failed ASSERT inside a check leaves only that lambda, so the remaining rows still
             // run.
             ASSERT_EQ(1u, b.groups.size());
             EXPECT_EQ(1, b.groups[0].m_bWheel);
             EXPECT_EQ(WheelStackDiscTag(0), b.Tag(level->FindElementIndex("disc")));
         }},
        {{}, {"wheel_stack_register_group", "group_type=wheel"}, QS_HANDLED, "",
         [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups.empty()) << "no name adds nothing"; }},
        {{wheel}, {"wheel_stack_register_group", "group_name=wheel"}, QS_FAIL,
         "group name already exist \"wheel\" in \"wheel_stack_register_group\"", [](CWheelStackBoard& b) { EXPECT_EQ(1u, b.groups.size()); }},
        {{}, {"wheel_stack_register_group", "group_name=w, group_type=wheel"}, QS_FAIL,
         "missing element \"wheel_item_name\" in \"wheel_stack_register_group\"", [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups.empty()); }},
        {{}, {"wheel_stack_register_group", "group_name=w, group_type=wheel, wheel_item_name=nothing"}, QS_FAIL,
         "unrecognize element \"nothing\" in \"wheel_stack_register_group\"", nullptr},
        {{}, {"wheel_stack_register_group", "group_name=w, group_type=stack, wheel_item_name=disc"}, QS_FAIL,
         "a stack has no wheel item \"w\"", [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups.empty()); }},
        {{}, {"wheel_stack_register_group", "group_name=w, colour=red"}, QS_FAIL,
         "unrecognize parameters \"colour=red\" in \"wheel_stack_register_group\"", nullptr},
        {{wheel}, positions, QS_HANDLED, "", [](CWheelStackBoard& b) { EXPECT_EQ(2u, b.groups[0].m_subGroups.size()); }},
        {{wheel}, {"wheel_stack_register_sub_group", "group_name=nope, sub_group_name=p0"}, QS_FAIL,
         "unrecognize group name \"nope\" in \"wheel_stack_register_sub_group\"", nullptr},
        {{wheel}, {"wheel_stack_register_sub_group", "sub_group_name=p0"}, QS_FAIL,
         "group name missing \"p0\" in \"wheel_stack_register_group\"", nullptr},
        {{wheel}, {"wheel_stack_register_sub_group", "group_name=wheel, sub_group_name=p0, sub_group_name=wheel"}, QS_FAIL,
         "group name already exist \"wheel\"", [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups[0].m_subGroups.empty()) << "the call is undone whole"; }},
        {{wheel}, {"wheel_stack_register_sub_group", "group_name=wheel, position=2"}, QS_FAIL,
         "unrecognize parameters \"position=2\" in \"wheel_stack_register_sub_group\"", nullptr},
        {{wheel, positions}, {"wheel_stack_register_dummy", "group_name=p0, dummy_item_name=slot_0, linked_item_name=piece_a, dummy_item_name=slot_1, finished_item_name=piece_b"},
         QS_HANDLED, "",
         [&](CWheelStackBoard& b) {
             // The keys of a call are read in order, and a piece belongs to the slot named last
             // before it. So slot_0 gets piece_a as both its start and its current piece, and
             // slot_1 gets piece_b as its finished piece. A piece named before any slot is refused
             // in a row below.
             const std::vector<SWheelStackDummy>& d = b.groups[0].m_subGroups[0].m_dummies;
             ASSERT_EQ(2u, d.size());
             EXPECT_EQ(level->FindElementIndex("piece_a"), d[0].m_nStartItem);
             EXPECT_EQ(level->FindElementIndex("piece_a"), d[0].m_nItem);
             EXPECT_EQ(level->FindElementIndex("piece_b"), d[1].m_nFinishedItem);
             EXPECT_EQ(WheelStackSlotTag(0, 0, 1), b.Tag(level->FindElementIndex("slot_1")));
             EXPECT_EQ(WHEEL_STACK_TAG_ITEM, b.Tag(level->FindElementIndex("piece_a")));
         }},
        {{wheel}, {"wheel_stack_register_dummy", "group_name=zz, dummy_item_name=slot_0"}, QS_FAIL,
         "unrecognize group name \"zz\" in \"wheel_stack_register_dummy\"", nullptr},
        {{wheel}, {"wheel_stack_register_dummy", "dummy_item_name=slot_0"}, QS_FAIL,
         "group name missing \"slot_0\" in \"wheel_stack_register_dummy\"", nullptr},
        {{stack}, {"wheel_stack_register_dummy", "group_name=stack, dummy_item_name=nothing"}, QS_FAIL,
         "unrecognize element \"nothing\" in \"wheel_stack_register_dummy\"", nullptr},
        {{stack}, {"wheel_stack_register_dummy", "group_name=stack, linked_item_name=piece_a"}, QS_FAIL,
         "dummy name missing \"piece_a\" in \"wheel_stack_register_dummy\"", nullptr},
        {{stack}, {"wheel_stack_register_dummy", "group_name=stack, dummy_item_name=slot_s0, size=2"}, QS_FAIL,
         "unrecognize parameters \"size=2\" in \"wheel_stack_register_dummy\"",
         [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups[0].m_dummies.empty()) << "the call is undone whole"; }},
        {{wheel, positions, stack}, {"wheel_stack_link_groups", "group_name_src=p0, group_name_dst=stack"}, QS_HANDLED, "",
         [](CWheelStackBoard& b) {
             // The link is kept by its source, position p0. Its target is group 1 because the
             // stack was registered after the wheel, and -1 means the group itself and not one of
             // its positions.
             ASSERT_EQ(1u, b.groups[0].m_subGroups[0].m_links.size());
             EXPECT_EQ(1, b.groups[0].m_subGroups[0].m_links[0].m_nGroup);
             EXPECT_EQ(-1, b.groups[0].m_subGroups[0].m_links[0].m_nSubGroup);
         }},
        {{wheel, positions, stack}, {"wheel_stack_link_groups", "group_name_src=stack, group_name_dst=wheel"}, QS_FAIL,
         "do not set to a rotation group \"wheel_stack_link_groups\" (wheel_stack)", nullptr},
        {{stack}, {"wheel_stack_link_groups", "group_name_src=stack"}, QS_FAIL,
         "missing parameters in \"wheel_stack_link_groups\" (wheel_stack)", nullptr},
        {{stack}, {"wheel_stack_link_groups", "group_name_src=stack, group_name_dst=sky"}, QS_FAIL,
         "unrecognize group name \"sky\" in \"wheel_stack_link_groups\"", nullptr},
        {{stack}, {"wheel_stack_link_groups", "from=stack"}, QS_FAIL,
         "unrecognize parameters \"from=stack\" in \"wheel_stack_link_groups\"", nullptr},
        {{}, {"wheel_stack_enable_dragging", "on"}, QS_HANDLED, "", [](CWheelStackBoard& b) { EXPECT_EQ(1, b.draggingEnabled); }},
        {{{"wheel_stack_enable_dragging", "on"}}, {"wheel_stack_enable_dragging", "maybe"}, QS_HANDLED, "",
         [](CWheelStackBoard& b) { EXPECT_EQ(1, b.draggingEnabled); }},
        {{wheel}, {"wheel_stack_reset_groups", ""}, QS_HANDLED, "", [](CWheelStackBoard& b) { EXPECT_TRUE(b.groups.empty()); }},
        {{}, {"wheel_stack_unknown", "x"}, QS_HANDLED, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call.first) + " " + row.call.second);
        // Empties the table left by the row before; otherwise names would already exist and group
        // numbers would shift.
        level->PrepareStart();
        for (const Call& c : row.before)
            ASSERT_EQ(QS_HANDLED, Param(level, c.first, c.second)) << c.second;
        // Made after the preparing calls, so that the one report expected below belongs to the
        // call under test.
        ReportLog reports;
        EXPECT_EQ(row.result, Param(level, row.call.first, row.call.second));
        if (*row.report) {
            // Must stop the test on failure, because the next line reads the first report.
            ASSERT_EQ(1u, ReportLog::Lines().size());
            EXPECT_NE(std::string::npos, ReportLog::Lines()[0].find(row.report)) << ReportLog::Lines()[0];
        } else {
            // The message after << is evaluated only when the expectation fails, so the first
            // report is read only if there is one.
            EXPECT_TRUE(ReportLog::Lines().empty()) << ReportLog::Lines()[0];
        }
        if (row.check)
            row.check(level->Board());
    }
    // The limits of groups, positions and slots are refused with their reports.
    {
        level->PrepareStart();
        // Groups g0 to g253 fill the table, and the 255th is refused.
        for (int g = 0; g < 254; g++)
            ASSERT_EQ(QS_HANDLED, Param(level, "wheel_stack_register_group", ("group_name=g" + std::to_string(g)).c_str()));
        ReportLog reports;
        EXPECT_EQ(QS_FAIL, Param(level, "wheel_stack_register_group", "group_name=last"));
        ASSERT_EQ(1u, ReportLog::Lines().size());
        EXPECT_NE(std::string::npos, ReportLog::Lines()[0].find("group limit exceeded \"last\""));
        std::string subs = "group_name=g0";
        // One call names 255 positions. s0 to s253 fit and s254 goes over the limit, which undoes
        // the whole call, so g0 ends with no positions at all and not with 254.
        for (int s = 0; s < 255; s++)
            subs += ", sub_group_name=s" + std::to_string(s);
        EXPECT_EQ(QS_FAIL, Param(level, "wheel_stack_register_sub_group", subs.c_str()));
        EXPECT_NE(std::string::npos, ReportLog::Lines().back().find("sub group limit exceeded \"s254\""));
        EXPECT_TRUE(level->Board().groups[0].m_subGroups.empty());
        std::string slots = "group_name=g1";
        // The same element may be registered as a slot repeatedly, so one name is enough to reach
        // the limit: 254 are taken and the 255th is refused.
        for (int s = 0; s < 255; s++)
            slots += ", dummy_item_name=slot_s0";
        EXPECT_EQ(QS_FAIL, Param(level, "wheel_stack_register_dummy", slots.c_str()));
        EXPECT_NE(std::string::npos, ReportLog::Lines().back().find("dummy limit exceeded \"slot_s0\""));
    }
    // A wheel without positions cannot start; a table with a group can.
    level->PrepareStart();
    // The table is empty here. The calls that follow add to the same table, with no PrepareStart
    // between them, to show what each stage still lacks.
    EXPECT_EQ(QS_FAIL, level->PrepareRun());
    ASSERT_EQ(QS_HANDLED, Param(level, wheel.first, wheel.second));
    {
        ReportLog reports;
        EXPECT_EQ(QS_FAIL, level->PrepareRun());
        ASSERT_EQ(1u, ReportLog::Lines().size());
        EXPECT_NE(std::string::npos, ReportLog::Lines()[0].find("wheel group without sub group \"wheel\""));
    }
    ASSERT_EQ(QS_HANDLED, Param(level, positions.first, positions.second));
    // Two positions without a single slot are enough to start: the wheel is only required to have
    // positions.
    EXPECT_EQ(QS_OK, level->PrepareRun());
    EXPECT_EQ(QS_OK, level->ExecuteCommand("pause"));
    EXPECT_EQ(1, level->Board().paused);
    EXPECT_EQ(QS_OK, level->ExecuteCommand("resume"));
    // An unknown command fails, unlike an unknown parameter, which the last row of the table
    // expects to be handled without a report.
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("jump"));
}

TEST(WheelStackWorld, AGameInProgressGoesThroughTheProfileAndDamagedRecordsAreRefused)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheelStack* level = EnterStack(w);
    ASSERT_NE(nullptr, level);
    ClickElement(w, level, "slot_0");   // b onto the stack
    ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    ClickElement(w, level, "disc");
    ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    // The state to save differs from the start in both ways that matter: b has left the wheel for
    // the stack, and the rotation is 1.
    const std::vector<int32_t> contents = Contents(level);
    const std::vector<uint8_t> saved = SaveLevel(level);
    ASSERT_FALSE(saved.empty());
    const size_t record = RecordOffset(saved);
    ASSERT_GT(record, 0u);

    // Puts b back and the rotation to 0, so a load that changed nothing could not pass the checks
    // below.
    ASSERT_EQ(QS_OK, level->ExecuteCommand("reset"));
    {
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    }
    EXPECT_EQ(contents, Contents(level));
    EXPECT_EQ(1, level->Board().groups[0].m_nRotation);
    EXPECT_EQ(1, level->Board().draggingEnabled);
    EXPECT_EQ(WheelStackDiscTag(0), level->Board().Tag(level->FindElementIndex("disc"))) << "tags made again";
    EXPECT_EQ(WHEEL_STACK_TAG_ITEM, level->Board().Tag(level->FindElementIndex("piece_b")));
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));

    // The wheel's record: flag, rotation and three bytes, the disc again, its name.
    const size_t wheel = record + 3 + 4;
    // Each search begins where the last one ended, so the same letters earlier in the bytes are
    // not taken for the group's name. Adding 5 steps over the five letters.
    const size_t wheelSlots = Find(saved, {'w', 'h', 'e', 'e', 'l'}, wheel) + 5;
    const size_t right = Find(saved, {'r', 'i', 'g', 'h', 't'}, wheelSlots) + 5;
    const size_t stackName = Find(saved, {'s', 't', 'a', 'c', 'k'}, right);
    ASSERT_GT(stackName, right);
    // The right position: a slot count of 1 then the slot (element, start, current, finished).
    const size_t rightSlot = Find(saved, {1, 0, 0, 0}, right) + 4;
    // The record opens with three flag bytes and a four-byte group count, then the wheel. The disc
    // is stored twice, in bytes 4 and 5 of the wheel: changing one makes them disagree, while 200
    // in both keeps them equal and meets the range check. From rightSlot come four numbers of 4
    // bytes, the count of positions at 16, the count of links at 20, and the link's group and
    // position at 24 and 28. Numbers have their low byte first, so FE FF FF FF is -2, while -1 is
    // an empty slot.
    const std::vector<Mutation> mutations = {
        {"paused byte 2", record, {2}},
        {"dragging byte 7", record + 2, {7}},
        {"group count beyond the bytes", record + 3, {0xFF, 0xFF, 0, 0}},
        {"wheel flag 2", wheel, {2}},
        {"rotation past the positions", wheel + 1, {4}},
        {"a filler byte", wheel + 2, {1}},
        {"the disc's bytes disagree", wheel + 5, {0}},
        {"the disc past the elements", wheel + 4, {200, 200}},
        {"slot element past the elements", rightSlot, {0x40, 0, 0, 0}},
        {"start piece past the elements", rightSlot + 4, {0x40, 0, 0, 0}},
        {"current piece below -1", rightSlot + 8, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"a piece in two slots", rightSlot + 8, {(uint8_t)contents[1], 0, 0, 0}},
        {"finished piece past the elements", rightSlot + 12, {0x40, 0, 0, 0}},
        {"a position with positions", rightSlot + 16, {1, 0, 0, 0}},
        {"link to no group", rightSlot + 20 + 4, {9, 0, 0, 0}},
        {"link to no position", rightSlot + 20 + 8, {9, 0, 0, 0}},
    };
    // The right slot is empty in the saved state, so writing contents[1], piece a, into it puts
    // that piece in two slots. A refusal clears the board, so Contents must not be called in this
    // check.
    RunMutations(level, saved, mutations, [level]() {
        EXPECT_FALSE(level->Board().HasGroups()) << "a refused record leaves the level without a table";
    });
    // The cuts fall inside the flags, inside the wheel's leading bytes, and two bytes into the
    // right slot's start piece.
    for (size_t cut : {record + 2, wheel + 3, rightSlot + 6}) {
        std::vector<uint8_t> bad(saved.begin(), saved.begin() + (std::ptrdiff_t)cut);
        LoadedChunk loaded(bad);
        // Bytes cut this short may not open as a chunk at all, and then there is nothing to hand
        // to the level.
        if (loaded.chunk) {
            EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk))) << cut;
        }
    }
    // The untouched bytes must still load after all the refusals, which shows that a refused
    // record leaves nothing behind that blocks a good one.
    LoadedChunk loaded(saved);
    ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    EXPECT_EQ(contents, Contents(level));
}
