// The rings level in the sample game, through the real world on the memory renderer: the door
// leads to it, its script sets it up and shuffles it, clicks at the rings' screen places solve
// it, the finish fires once and the scene comes back; drags turn rings in the rotate type; the
// parameters keep their limits; the record goes through the profile and damaged records are
// refused.
#include <cmath>
#include <functional>

#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "tests/game/levels/wheels/WorldSupport.h"
#include "tools/sampledata/SampleData_Wheels.h"

namespace {

// Single precision is enough here, since it only turns division counts into angles for aiming the
// pointer, and results are compared as whole divisions.
constexpr float PI = 3.14159265f;

// A board without rings counts as solved, so this holds only when rings are registered and at
// least one of them stands off its end division.
bool Shuffled(CObjectsLevelWheels* level)
{
    return level->Board().HasRings() && !level->Board().IsSolved();
}

// The Shuffled condition goes along with the door and the level's name, so the tests start from a
// board that still has something to solve.
CObjectsLevelWheels* EnterWheels(LevelWorld& w)
{
    return w.Enter<CObjectsLevelWheels>("door_wheels", "wheels", Shuffled);
}

// The middle of ring i's band, at an angle clockwise from the right.
void RingPoint(CObjectsLevelWheels* level, size_t ring, float angle, float* x, float* y)
{
    // The radii are shares of the board's radius, so the point follows whatever bands the script
    // registered: a band from 0.66 to 1 is aimed at 0.83, well away from both edges, where a hit
    // could fall to a neighbour or to no ring.
    const SWheelRing& r = level->Board().rings[ring];
    level->BoardPointOnScreen((r.outer + r.inner) / 2.0f, angle, x, y);
}

}  // namespace

// Covers two visits to one level object: the first ends by clicks, the second by a skip. The
// script's counter runs on across both, which shows that each visit finishes exactly once.
TEST(WheelsWorld, TheRingsSceneIsSolvedByClicksFinishesOnceAndShufflesAgainOnTheNextVisit)
{
    ForgetProfiles();
    LevelWorld w;
    // A fatal failure inside a helper only leaves that helper; the macro ends the test as well, so
    // nothing below runs on a world that did not start.
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheels* level = EnterWheels(w);
    ASSERT_NE(nullptr, level);
    ASSERT_EQ(SampleRings().size(), level->Board().rings.size());
    EXPECT_EQ(WHEELS_GAME_CLICK, level->Board().gameType);
    EXPECT_NE(nullptr, level->RingMesh());
    // The mesh carries one material for each ring, so every ring can show its own texture.
    EXPECT_EQ(SampleRings().size(), level->RingMesh()->GetMaterialCount());
    // The outer ring first (it turns the middle one along), then the others.
    for (size_t ring = 0; ring < level->Board().rings.size(); ring++) {
        // A reference, not a copy: the loop condition and the checks below read the division as
        // the clicks change it.
        const SWheelRing& r = level->Board().rings[ring];
        // A click moves one way only, so a ring one past its end has to go all the way round. The
        // bound of 16 stops the loop if the ring never arrives.
        for (int guard = 0; guard < 16 && r.division != r.endDivision; guard++) {
            // While a ring is still off its end the level must not have finished, even if the
            // other rings are already right.
            EXPECT_EQ(0, level->m_bFinished);
            const int32_t before = r.division;
            float x, y;
            RingPoint(level, ring, 0.7f, &x, &y);
            w.Click(x, y);
            // The last division wraps to 0: with 8 divisions, 7 goes to (7 + 1) % 8 = 0. The check
            // is fatal because a missed click would otherwise be repeated until the guard runs
            // out.
            ASSERT_EQ((before + 1) % r.divisions, r.division) << "ring " << ring;
            ASSERT_NO_FATAL_FAILURE(w.Frames(12));
        }
    }
    // The win is noticed when the rings come to rest, not at the click itself, so the last turn
    // needs frames to run out before the finish is checked.
    ASSERT_NO_FATAL_FAILURE(w.Frames(20));
    EXPECT_TRUE(level->Board().IsSolved());
    EXPECT_EQ(1, level->Board().solved);
    EXPECT_EQ(1, level->m_bFinished);
    // The script's own counter shows that the finish reached the script, and that it did so once
    // although frames went on after the solve.
    EXPECT_EQ(1, w.ScriptLong(level, "g_nFinished"));
    ASSERT_NO_FATAL_FAILURE(w.BackToScene(level));

    // A new visit: shuffled again; a click outside every ring turns nothing; skipped, it finishes.
    ASSERT_EQ(level, EnterWheels(w));
    // The second visit gets the same level object back, so the marks left by the first solve must
    // have been cleared on entry.
    EXPECT_EQ(0, level->Board().solved);
    EXPECT_EQ(0, level->m_bFinished);
    std::vector<int32_t> before;
    for (const SWheelRing& r : level->Board().rings)
        before.push_back(r.division);
    float x, y;
    // Ring radii are held to at most 1, so a distance of 1.2 lies outside every ring at any angle.
    level->BoardPointOnScreen(1.2f, 0.8f, &x, &y);
    w.Click(x, y);
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(before[i], level->Board().rings[i].division);
    // Skipping finishes the level with the rings still off their ends, and it counts as a finish
    // like a solve does: the counter goes from 1 to 2.
    EXPECT_EQ(QS_HANDLED, Skip(level));
    ASSERT_NO_FATAL_FAILURE(w.BackToScene(level));
    EXPECT_EQ(2, w.ScriptLong(level, "g_nFinished"));
}

TEST(WheelsWorld, InTheRotateTypeADragTurnsTheRingWithThePointer)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheels* level = EnterWheels(w);
    ASSERT_NE(nullptr, level);
    // The type is changed on the running level after its rings are set up, so the sample's own
    // rings and links are used for the drags.
    ASSERT_EQ(QS_HANDLED, Param(level, "wheel_game_type", "rotate"));
    CWheelsBoard& b = level->Board();
    // Refers into the ring vector, so it stays good only as long as no ring is registered during
    // the test.
    const SWheelRing& outer = b.rings[0];
    const float step = 2.0f * PI / (float)outer.divisions;
    struct Row {
        float steps;   // clockwise on the screen
        // The sweep rounded to whole divisions: 0.6 goes on to 1, -1.7 to -2, and 0.3 falls back
        // to 0. Clockwise on the screen raises the division, while in the board's own drag angles
        // a positive sweep lowers it.
        int32_t turned;
    } rows[] = {{1.0f, 1}, {0.6f, 1}, {-1.7f, -2}, {0.3f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        const int32_t start = outer.division;
        const int32_t middle = b.rings[1].division;
        std::vector<std::pair<float, float>> points;
        // Eleven points, from 0.3 radians to the full sweep in tenths, so that the pointer passes
        // along the band as in a real drag instead of jumping to its end.
        for (int i = 0; i <= 10; i++) {
            float x, y;
            RingPoint(level, 0, 0.3f + row.steps * step * (float)i / 10.0f, &x, &y);
            points.push_back({x, y});
        }
        w.Drag(points);
        EXPECT_FALSE(b.IsDragging());
        // The remainder of a negative number is negative in C++, hence the added divisions: from 0
        // by -2 with 8 divisions gives -2, then 6.
        EXPECT_EQ(((start + row.turned) % outer.divisions + outer.divisions) % outer.divisions, outer.division);
        // Compares two conditions that must be opposites: the middle ring keeps its division
        // exactly when the outer one snaps back. The 0.3 row is the one that must leave it alone.
        EXPECT_NE(middle == b.rings[1].division, row.turned != 0) << "the linked ring turns along";
        ASSERT_NO_FATAL_FAILURE(w.Frames(15));
        // The next row measures from a ring at rest. The longest way back in these rows is 0.4 of
        // a step, after the 0.6 sweep.
        EXPECT_EQ(0.0f, outer.offset);
    }
}

TEST(WheelsWorld, ParametersSetTheBoardAndTheRingsAndRefuseWhatBreaksTheirLimits)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    // The level is fetched without going through its door, because each row sets it up by hand.
    CObjectsLevelWheels* level = w.Level<CObjectsLevelWheels>("wheels");
    ASSERT_NE(nullptr, level);
    typedef std::pair<const char*, const char*> Call;
    const Call click = {"wheel_game_type", "click"}, rotate = {"wheel_game_type", "rotate"};
    const Call ringA = {"wheel_register_ring", "name=a, divisions_count=8"};
    const Call ringB = {"wheel_register_ring", "name=b, divisions_count=4"};
    // A row runs its earlier calls, which must all succeed, then the call under test, and compares
    // the status, the report and the state left behind.
    struct Row {
        std::vector<Call> before;
        Call call;
        QSTATUS result;
        const char* report;   // "" for none
        std::function<void(const CObjectsLevelWheels*)> check;
    };
    // The ring just registered is the last in the vector. The written return type keeps this a
    // reference; without it the lambda would return a copy.
    auto last = [](const CObjectsLevelWheels* l) -> const SWheelRing& { return l->Board().rings.back(); };
    // Words within one value are read from left to right, so order matters: divisions_end needs
    // divisions_count before it, and sign needs the game type set by an earlier call. An unknown
    // game type or parameter name is accepted silently and changes nothing that is checked here.
    const std::vector<Row> rows = {
        {{}, {"wheel_game_play", "board"}, QS_HANDLED, "", [](const CObjectsLevelWheels* l) { EXPECT_EQ(1, l->BoardElement()); }},
        {{}, {"wheel_game_play", "nothing"}, QS_FAIL, "unrecognize element nothing",
         [](const CObjectsLevelWheels* l) { EXPECT_EQ(-1, l->BoardElement()); }},
        {{}, rotate, QS_HANDLED, "", [](const CObjectsLevelWheels* l) { EXPECT_EQ(WHEELS_GAME_ROTATE, l->Board().gameType); }},
        {{click}, {"wheel_game_type", "spin"}, QS_HANDLED, "",
         [](const CObjectsLevelWheels* l) { EXPECT_EQ(WHEELS_GAME_CLICK, l->Board().gameType); }},
        {{}, {"wheel_register_ring", "name=a, percent_external=1.5, percent_internal=-2, divisions_count=8, divisions_end=9"},
         QS_HANDLED, "",
         [&](const CObjectsLevelWheels* l) {
             // Values beyond the limits are pulled in, not refused: 1.5 becomes 1, -2 becomes 0,
             // and end 9 of 8 divisions becomes 7, since divisions count from 0.
             EXPECT_EQ("a", last(l).name);
             EXPECT_EQ(1.0f, last(l).outer);
             EXPECT_EQ(0.0f, last(l).inner);
             EXPECT_EQ(7, last(l).endDivision) << "the end is at most the divisions less one";
         }},
        {{}, {"wheel_register_ring", "divisions_count=8, divisions_end=2.5"}, QS_HANDLED, "",
         [&](const CObjectsLevelWheels* l) { EXPECT_EQ(2, last(l).endDivision) << "a half rounds down"; }},
        {{}, {"wheel_register_ring", "divisions_count=8, divisions_end=2.51"}, QS_HANDLED, "",
         [&](const CObjectsLevelWheels* l) { EXPECT_EQ(3, last(l).endDivision); }},
        {{}, {"wheel_register_ring", "divisions_count=0"}, QS_FAIL, "invalid division count number, must be > 0 divisions_count=0",
         [](const CObjectsLevelWheels* l) { EXPECT_EQ(1u, l->Board().rings.size()) << "the ring stays with its words so far"; }},
        {{}, {"wheel_register_ring", "divisions_count=many"}, QS_FAIL, "must be > 0", nullptr},
        {{}, {"wheel_register_ring", "divisions_count=-3"}, QS_FAIL, "must be > 0", nullptr},
        {{}, {"wheel_register_ring", "divisions_end=2"}, QS_FAIL,
         "invalid parameter 'divisions_end=', you must call 'divisions_count' prior divisions_end=2", nullptr},
        {{}, {"wheel_register_ring", "sign=-1"}, QS_FAIL,
         "invalid parameter 'sign=', you must call 'wheel_game_type' prior sign=-1", nullptr},
        {{click}, {"wheel_register_ring", "sign=-1"}, QS_HANDLED, "", [&](const CObjectsLevelWheels* l) { EXPECT_EQ(-1.0f, last(l).sign); }},
        {{click}, {"wheel_register_ring", "sign=2"}, QS_HANDLED, "", [&](const CObjectsLevelWheels* l) { EXPECT_EQ(1.0f, last(l).sign); }},
        {{rotate}, {"wheel_register_ring", "sign=0"}, QS_HANDLED, "", [&](const CObjectsLevelWheels* l) { EXPECT_EQ(1.0f, last(l).sign); }},
        {{}, {"wheel_register_ring", "playable=0, angle_invert_ratio=0, texture=levels/wheels/ring_inner.png"}, QS_HANDLED, "",
         [&](const CObjectsLevelWheels* l) {
             // Playable is stored inverted, as locked. A ratio of 0 falls back to 1, because a
             // linked ring's turn is divided by its ratio.
             EXPECT_EQ(1, last(l).locked);
             EXPECT_EQ(1.0f, last(l).angleRatio);
             EXPECT_EQ(u"levels/wheels/ring_inner.png", last(l).texture);
         }},
        {{}, {"wheel_register_ring", "playable=2, angle_invert_ratio=0.5"}, QS_HANDLED, "",
         [&](const CObjectsLevelWheels* l) { EXPECT_EQ(0, last(l).locked); EXPECT_EQ(0.5f, last(l).angleRatio); }},
        {{ringA, ringB}, {"wheel_link_rings", "ring_name_src=a, ring_name_dst=b, ring_name_dst=a"}, QS_HANDLED, "",
         [](const CObjectsLevelWheels* l) {
             // Links hold places in the ring vector, not names: b was registered second, so it is
             // 1.
             EXPECT_EQ(std::vector<int32_t>({1}), l->Board().rings[0].links) << "words after the first link are not read";
         }},
        {{ringA, ringB, {"wheel_link_rings", "ring_name_src=a, ring_name_dst=b"}}, {"wheel_link_rings", "ring_name_src=a, ring_name_dst=b"},
         QS_HANDLED, "", [](const CObjectsLevelWheels* l) { EXPECT_EQ(1u, l->Board().rings[0].links.size()) << "once"; }},
        {{ringA}, {"wheel_link_rings", "ring_name_dst=a"}, QS_FAIL,
         "invalid link, you must specify 'ring_name_src' prior 'ring_name_dst'", nullptr},
        {{ringA}, {"wheel_link_rings", "ring_name_src=a, ring_name_dst=z"}, QS_FAIL, "invalid link \"a\" -> \"z\"", nullptr},
        // A ring registered after a link keeps the links given before it.
        {{ringA, ringB, {"wheel_link_rings", "ring_name_src=b, ring_name_dst=a"}}, {"wheel_register_ring", "name=c, divisions_count=2"},
         QS_HANDLED, "", [](const CObjectsLevelWheels* l) { EXPECT_EQ(std::vector<int32_t>({0}), l->Board().rings[1].links); }},
        {{}, {"wheel_unknown", "1"}, QS_HANDLED, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call.first) + " " + row.call.second);
        // Puts the level back to no board, no type and no rings, so a row depends only on its own
        // earlier calls.
        level->PrepareStart();
        for (const Call& c : row.before)
            ASSERT_EQ(QS_HANDLED, Param(level, c.first, c.second)) << c.first;
        // Begun after the setup calls, so the lines counted below belong to the call under test.
        ReportLog reports;
        EXPECT_EQ(row.result, Param(level, row.call.first, row.call.second));
        if (*row.report) {
            ASSERT_EQ(1u, ReportLog::Lines().size());
            EXPECT_NE(std::string::npos, ReportLog::Lines()[0].find(row.report)) << ReportLog::Lines()[0];
        } else {
            // The streamed part is evaluated only when the expectation fails, so the first line is
            // never asked of an empty list.
            EXPECT_TRUE(ReportLog::Lines().empty()) << ReportLog::Lines()[0];
        }
        // A row with nullptr holds an empty function, which tests as false; calling it would
        // throw.
        if (row.check)
            row.check(level);
    }
    // A start needs the board, the game type and a ring.
    level->PrepareStart();
    EXPECT_EQ(QS_FAIL, level->PrepareRun());
    ASSERT_EQ(QS_HANDLED, Param(level, "wheel_game_play", "board"));
    ASSERT_EQ(QS_HANDLED, Param(level, "wheel_game_type", "click"));
    // Board and type are now given, so only the ring is still lacking.
    EXPECT_EQ(QS_FAIL, level->PrepareRun());
    EXPECT_EQ(QS_OK, level->ExecuteCommand("pause"));
    EXPECT_EQ(1, level->Board().paused);
    EXPECT_EQ(QS_OK, level->ExecuteCommand("resume"));
    EXPECT_EQ(0, level->Board().paused);
    // An unknown command fails, unlike an unknown parameter, which is accepted.
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("jump"));
}

TEST(WheelsWorld, AGameInProgressGoesThroughTheProfileAndDamagedRecordsAreRefused)
{
    ForgetProfiles();
    LevelWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelWheels* level = EnterWheels(w);
    ASSERT_NE(nullptr, level);
    float x, y;
    RingPoint(level, 2, 1.0f, &x, &y);
    w.Click(x, y);
    // The division changes at the click and only the offset takes time, so saving this early
    // records a ring between two drawn places, which gives the offset check after the load its
    // meaning.
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));   // the inner ring still turning
    std::vector<int32_t> divisions;
    for (const SWheelRing& r : level->Board().rings)
        divisions.push_back(r.division);
    const std::vector<uint8_t> saved = SaveLevel(level);
    ASSERT_FALSE(saved.empty());
    const size_t record = RecordOffset(saved);
    ASSERT_GT(record, 0u);

    ASSERT_EQ(QS_OK, level->ExecuteCommand("reset"));
    {
        // The block ends this object's life before the checks, which then read only what the level
        // itself holds.
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    }
    ASSERT_EQ(divisions.size(), level->Board().rings.size());
    for (size_t i = 0; i < divisions.size(); i++) {
        EXPECT_EQ(divisions[i], level->Board().rings[i].division);
        EXPECT_EQ(0.0f, level->Board().rings[i].offset) << "offsets are turned off when read";
        EXPECT_EQ(SampleRings()[i].name, level->Board().rings[i].name);
    }
    EXPECT_EQ(std::vector<int32_t>({1}), level->Board().rings[0].links);
    EXPECT_EQ(QS_OK, level->PrepareRun()) << "the rings' pictures load again";
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));

    // Damaged records: each is refused whole.
    const size_t ring = record + 14;
    // The ring record starts 14 bytes in: board item 4, game type 4, paused 1, solved 1, ring
    // count 4. Its numbers have fixed places, but the text after them varies in length, so the
    // links are searched for from the ring's name onward.
    const size_t links = Find(saved, {'o', 'u', 't', 'e', 'r'}, ring);
    ASSERT_GT(links, 0u);
    // The outer ring's single link as stored: a count of 1, then ring 1, each a four-byte
    // little-endian number.
    const size_t linkCount = Find(saved, {1, 0, 0, 0, 1, 0, 0, 0}, links);
    ASSERT_GT(linkCount, 0u);
    // Each row names a place in the record and the bytes for it, low byte first: sign 2 is the
    // float 0x40000000, so 0, 0, 0, 0x40. With three rings, a link count of 4 and a link to ring 3
    // are the first values that cannot hold.
    const std::vector<Mutation> mutations = {
        {"board item past the elements", record, {0x40, 0, 0, 0}},
        {"game type 3", record + 4, {3, 0, 0, 0}},
        {"paused byte 2", record + 8, {2}},
        {"solved byte 9", record + 9, {9}},
        {"ring count beyond the bytes", record + 10, {0xFF, 0xFF, 0, 0}},
        {"sign 2", ring + 4, {0, 0, 0, 0x40}},
        {"angle ratio 0", ring + 8, {0, 0, 0, 0}},
        {"offset not a number", ring + 12, {0, 0, 0xC0, 0x7F}},
        {"drag snap infinite", ring + 16, {0, 0, 0x80, 0x7F}},
        {"total angle huge", ring + 20, {0xFF, 0xFF, 0x7F, 0x7F}},
        {"locked byte 2", ring + 24, {2}},
        {"no divisions", ring + 25, {0, 0, 0, 0}},
        {"division past the divisions", ring + 29, {8, 0, 0, 0}},
        {"negative division", ring + 29, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"end past the divisions", ring + 33, {9, 0, 0, 0}},
        {"outer radius above 1", ring + 37, {0, 0, 0xC0, 0x3F}},
        {"inner radius negative", ring + 41, {0, 0, 0x80, 0xBF}},
        {"link count above the rings", linkCount, {4, 0, 0, 0}},
        {"link to no ring", linkCount + 4, {3, 0, 0, 0}},
        {"negative link", linkCount + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    // Checked after the refusals: neither the rings nor the board item may remain from a record
    // that was read only in part.
    RunMutations(level, saved, mutations, [level]() {
        EXPECT_FALSE(level->Board().HasRings()) << "a refused record leaves the level without a game";
        EXPECT_EQ(-1, level->BoardElement());
    });
    // Each cut falls inside a four-byte value: the board item, the first ring's angle ratio and
    // its link count.
    for (size_t cut : {record + 3, ring + 10, linkCount + 2}) {
        std::vector<uint8_t> bad(saved.begin(), saved.begin() + (std::ptrdiff_t)cut);
        LoadedChunk loaded(bad);
        // A cut can leave no chunk to open at all; then there is nothing to hand to the level.
        if (loaded.chunk) {
            EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk))) << cut;
        }
    }
    // After all the refusals the whole record must still load, so a refused one leaves nothing
    // behind that blocks the next.
    LoadedChunk loaded(saved);
    ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    EXPECT_EQ(divisions[0], level->Board().rings[0].division);
}
