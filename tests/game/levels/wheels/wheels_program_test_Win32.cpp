// HiddenObjects.exe under Wine plays both ring scenes with the window's own mouse messages: the
// rings read from a captured frame are clicked onto their end divisions, the wheel stack's disc
// and right slot are clicked until the stack holds its pieces, and after each the game comes
// back to the hidden-object scene (without the wheel stack's door once that scene is solved).
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Wheels.h"

namespace {

constexpr double kDesignWidth = 1024.0, kDesignHeight = 768.0;
constexpr double kBoardRadius = 240.0;   // design units: the rings' board is 480 square
constexpr double kBoardX = 512.0, kBoardY = 384.0;
constexpr uint32_t kMark = 0xF0F0E0;
constexpr int kRingClicks = 15;          // the most any shuffle needs; the rest click beside the board

const SampleWheelPart& Part(const char* scene, const char* name)
{
    for (const SampleWheelScene& s : SampleWheelScenes())
        if (std::string(s.name) == scene)
            for (const SampleWheelPart& p : s.parts)
                if (p.name == name)
                    return p;
    return SampleWheelScenes()[0].parts[0];
}

// The division each ring rests on in a captured frame: its light mark's angle about the board's
// centre, clockwise on the screen, in whole steps.
std::vector<int> RingDivisions(const Picture& p)
{
    const double sx = p.width / kDesignWidth, sy = p.height / kDesignHeight;
    const double cx = kBoardX * sx, cy = kBoardY * sy, radius = kBoardRadius * sx;
    std::vector<int> divisions;
    for (const SampleRing& ring : SampleRings()) {
        double vx = 0.0, vy = 0.0;
        size_t count = 0;
        for (uint32_t y = 0; y < p.height; y++)
            for (uint32_t x = 0; x < p.width; x++) {
                const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy) / radius;
                if (r <= ring.inner + 0.03 || r >= ring.outer - 0.03 || !Near(p.At(x, y), kMark, 40))
                    continue;
                vx += dx / (r * radius);
                vy += dy / (r * radius);
                count++;
            }
        if (count < 20)
            return {};
        const double step = 2.0 * 3.14159265358979 / ring.divisions;
        const int d = (int)std::lround(std::atan2(vy, vx) / step);
        divisions.push_back((d % ring.divisions + ring.divisions) % ring.divisions);
    }
    return divisions;
}

}  // namespace

TEST(GameProgram, BothRingScenesAreSolvedByClicksAndTheGameComesBackToTheScene)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/wheels/program";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    const std::string log = root + "/HiddenObjects.log";
    const std::vector<std::string> shots = {root + "/scene.png", root + "/rings.png",        root + "/rings_clicked.png",
                                            root + "/rings_solved.png", root + "/back.png", root + "/stack.png",
                                            root + "/stack_solved.png", root + "/back2.png"};
    for (const std::string& file : shots)
        QFileDeleteA(file.c_str());
    QFileDeleteA(log.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);
    std::string capture;
    for (const std::string& s : shots)
        capture += (capture.empty() ? "" : "|") + s;
    // The title's play click, the rings' door and clicks, the wheel stack's door and clicks.
    const int stackRelease = 2 + kRingClicks + 1 + 9;
    // The rings turn their offsets off at 0.075 radians a tick (30 ticks a second): every ring
    // rests at most 73 ticks after the last click and at least 10 (one outer division), and the
    // scene leaves 90 ticks after they rest, so the solved board is read 86 ticks after the last
    // click, whatever the shuffle asked for.
    const std::string steps = "object scene|object wheels|release " + std::to_string(2 + kRingClicks) +
                              "|ticks 56|ticks 180|object wheel_stack|release " + std::to_string(stackRelease) +
                              "|ticks 150";

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", capture, nullptr, steps));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture scene;
    ASSERT_TRUE(ReadPng(shots[0], &scene));
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    auto at = [&](double x, double y) {   // design units
        return MAKELPARAM((int)(x * client.right / kDesignWidth), (int)(y * client.bottom / kDesignHeight));
    };
    auto click = [&](double x, double y, DWORD pause) {
        PostMessageW(window, WM_MOUSEMOVE, 0, at(x, y));
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        PostMessageW(window, WM_LBUTTONUP, 0, at(x, y));
        Sleep(pause);
    };
    auto door = [&](const char* name) {
        for (const SampleSceneElement& e : SampleSceneElements())
            if (e.name == name)
                click(e.x, e.y, 100);
    };

    // The rings: read, then each clicked onto division 0, the outer ring first (it turns the
    // middle one along).
    door("door_wheels");
    ASSERT_TRUE(WaitFor(log, "rings.png\"", 30000)) << ReadText(log);
    Picture rings;
    ASSERT_TRUE(ReadPng(shots[1], &rings));
    std::vector<int> d = RingDivisions(rings);
    ASSERT_EQ(SampleRings().size(), d.size());
    EXPECT_FALSE(d[0] == 0 && d[1] == 0 && d[2] == 0) << "the scene starts shuffled";
    std::vector<int> clicks(3);
    clicks[0] = (SampleRings()[0].divisions - d[0]) % SampleRings()[0].divisions;
    d[1] = (d[1] + clicks[0]) % SampleRings()[1].divisions;
    clicks[1] = (SampleRings()[1].divisions - d[1]) % SampleRings()[1].divisions;
    clicks[2] = (SampleRings()[2].divisions - d[2]) % SampleRings()[2].divisions;
    const int needed = clicks[0] + clicks[1] + clicks[2];
    ASSERT_LE(needed, kRingClicks);
    for (int i = needed; i < kRingClicks; i++)
        click(40.0, 40.0, 80);
    for (size_t ring = 0; ring < 3; ring++) {
        const double r = (SampleRings()[ring].outer + SampleRings()[ring].inner) / 2.0 * kBoardRadius;
        for (int i = 0; i < clicks[ring]; i++)
            click(kBoardX + r * std::cos(0.7), kBoardY + r * std::sin(0.7), 120);
    }
    ASSERT_TRUE(WaitFor(log, "rings_solved.png\"", 30000)) << ReadText(log);
    Picture solved;
    ASSERT_TRUE(ReadPng(shots[3], &solved));
    EXPECT_EQ(std::vector<int>({0, 0, 0}), RingDivisions(solved));
    ASSERT_TRUE(WaitFor(log, "back.png\"", 30000)) << ReadText(log);
    Picture back;
    ASSERT_TRUE(ReadPng(shots[4], &back));
    EXPECT_GT(FindColour(back, SceneElement("door_wheel_stack").color, 12).count, 400u) << "the scene is back";

    // The wheel stack: three quarter turns bring the red piece right, then red, green and blue
    // go onto the stack.
    door("door_wheel_stack");
    ASSERT_TRUE(WaitFor(log, "stack.png\"", 30000)) << ReadText(log);
    const SampleWheelPart& disc = Part("wheel_stack", "disc");
    const SampleWheelPart& right = Part("wheel_stack", "slot_0");
    for (const char* target : {"disc", "disc", "disc", "right", "disc", "right", "disc", "disc", "right"}) {
        const SampleWheelPart& p = std::string(target) == "disc" ? disc : right;
        click(p.x, p.y, 1200);   // a click during a turn or a move is refused
    }
    ASSERT_TRUE(WaitFor(log, "stack_solved.png\"", 30000)) << ReadText(log);
    Picture stacked;
    ASSERT_TRUE(ReadPng(shots[6], &stacked));
    const double sx = stacked.width / kDesignWidth, sy = stacked.height / kDesignHeight;
    const char* slots[3] = {"slot_s0", "slot_s1", "slot_s2"};
    const char* pieces[3] = {"piece_a", "piece_b", "piece_c"};
    for (int i = 0; i < 3; i++) {
        const SampleWheelPart& slot = Part("wheel_stack", slots[i]);
        const uint32_t shown = stacked.At((uint32_t)(slot.x * sx), (uint32_t)(slot.y * sy));
        EXPECT_TRUE(Near(shown, Part("wheel_stack", pieces[i]).color, 12)) << slots[i] << " " << std::hex << shown;
    }
    ASSERT_TRUE(WaitFor(log, "back2.png\"", 30000)) << ReadText(log);
    Picture back2;
    ASSERT_TRUE(ReadPng(shots[7], &back2));
    EXPECT_LT(FindColour(back2, SceneElement("door_wheel_stack").color, 12).count, 40u) << "its door is gone";
    EXPECT_GT(FindColour(back2, SceneElement("door_wheels").color, 12).count, 400u);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
