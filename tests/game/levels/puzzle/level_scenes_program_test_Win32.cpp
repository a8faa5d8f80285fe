// HiddenObjects.exe under Wine: a door of the sample scene leads to the puzzle and to the sliding
// blocks; drags posted to the window at the places read back from the frames solve each, the
// whole picture shows, and the game goes back to the hidden-object scene.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/game/levels/LevelProgram_Win32.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_LevelScene.h"

TEST(LevelScenesProgram, ThePuzzleIsSolvedByDragsAndShowsItsWholePictureBeforeTheSceneComesBack)
{
    LevelRun run;
    const std::vector<std::string> files = {"scene.png", "puzzle.png", "drop1.png", "drop2.png",
                                            "drop3.png", "drop4.png",  "back.png"};
    ASSERT_TRUE(run.Start("program_puzzle", files,
                          "object scene|object puzzle|release 3|release 4|release 5|release 6|ticks 60"));
    Picture frame;
    ASSERT_TRUE(run.Captured("scene.png", &frame)) << ReadText(run.log);
    const SampleSceneElement& door = SceneElement("door_puzzle");
    run.Click(door.x, door.y);
    ASSERT_TRUE(run.Captured("puzzle.png", &frame)) << ReadText(run.log);

    // Each time, the piece whose marker shows whole (nothing lies on it) goes home.
    bool home[kSamplePuzzlePieces] = {};
    for (uint32_t drop = 1; drop <= kSamplePuzzlePieces; drop++) {
        uint32_t best = kSamplePuzzlePieces;
        Blob found;
        for (uint32_t k = 0; k < kSamplePuzzlePieces; k++) {
            const Blob b = FindColour(frame, SamplePuzzleMarkerColor(k), 12);
            if (!home[k] && b.count > found.count) {
                found = b;
                best = k;
            }
        }
        ASSERT_LT(best, kSamplePuzzlePieces) << drop;
        ASSERT_GT(found.count, 200u) << drop;
        float hx = 0.0f, hy = 0.0f;
        SamplePuzzleHome(best, &hx, &hy);
        const double x = found.x * 1024.0 / frame.width, y = found.y * 768.0 / frame.height;
        run.Drag(x, y, hx - x, hy - y);
        home[best] = true;
        ASSERT_TRUE(run.Captured("drop" + std::to_string(drop) + ".png", &frame)) << ReadText(run.log);
    }
    // Solved: the whole picture, each piece's colour and marker in its place.
    for (uint32_t k = 0; k < kSamplePuzzlePieces; k++) {
        float hx = 0.0f, hy = 0.0f;
        SamplePuzzleHome(k, &hx, &hy);
        // Up and left of the centre: the cursor's arrow points there from below right.
        EXPECT_TRUE(Near(run.ColourAt(frame, hx - 6, hy - 6), SamplePuzzleMarkerColor(k), 16)) << k;
        const uint32_t beside = run.ColourAt(frame, hx - kSamplePuzzlePiece * 0.3, hy + 6);
        const uint32_t colour = SamplePuzzlePieceColor(k), shade = (colour >> 1 & 0x7F7F7F) + (colour >> 2 & 0x3F3F3F);
        EXPECT_TRUE(Near(beside, colour, 16) || Near(beside, shade, 16)) << k << " " << std::hex << beside;
    }
    // Then the hidden-object scene again, its door in its place.
    ASSERT_TRUE(run.Captured("back.png", &frame)) << ReadText(run.log);
    EXPECT_GT(FindColour(frame, door.color, 12).count, 400u);
    EXPECT_EQ(0u, FindColour(frame, SamplePuzzleMarkerColor(0), 8).count);
    run.Finish();
}

TEST(LevelScenesProgram, TheSlidingBoardIsSolvedByItsMovesAndShowsItsWholePictureBeforeTheSceneComesBack)
{
    LevelRun run;
    const std::vector<std::string> files = {"scene.png", "sliding.png", "solved.png", "back.png"};
    ASSERT_TRUE(run.Start("program_sliding", files, "object scene|object sliding|release 5|ticks 60"));
    Picture frame;
    ASSERT_TRUE(run.Captured("scene.png", &frame)) << ReadText(run.log);
    const SampleSceneElement& door = SceneElement("door_sliding");
    run.Click(door.x, door.y);
    ASSERT_TRUE(run.Captured("sliding.png", &frame)) << ReadText(run.log);
    auto centre = [](uint32_t column, uint32_t row, double* x, double* y) {
        *x = kSampleSlidingLeft + (column + 0.5) * kSampleSlidingCell;
        *y = kSampleSlidingTop + (row + 0.5) * kSampleSlidingCell;
    };
    // The board as laid out: the red key block in row 1, columns 0 and 1 (reference row 0).
    double x = 0.0, y = 0.0;
    centre(0, 1, &x, &y);
    EXPECT_TRUE(Near(run.ColourAt(frame, x, y), SampleSlidingCellColor(0, 0), 16)) << std::hex << run.ColourAt(frame, x, y);
    centre(3, 1, &x, &y);
    const uint32_t exitBefore = run.ColourAt(frame, x, y);
    EXPECT_FALSE(Near(exitBefore, SampleSlidingCellColor(0, 0), 40)) << std::hex << exitBefore;

    for (const SampleSlidingMove& mv : SampleSlidingSolution()) {
        centre(mv.column, mv.row, &x, &y);
        run.Drag(x, y, mv.dx * kSampleSlidingCell, mv.dy * kSampleSlidingCell);
        Sleep(300);
    }
    // Solved: the whole reference picture over the board.
    ASSERT_TRUE(run.Captured("solved.png", &frame)) << ReadText(run.log);
    for (uint32_t r = 0; r < kSampleSlidingSide; r++)
        for (uint32_t c = 0; c < kSampleSlidingSide; c++) {
            centre(c, r, &x, &y);
            x -= 10;   // clear of the cursor's arrow, which points at the last cell dragged to
            y -= 10;
            EXPECT_TRUE(Near(run.ColourAt(frame, x, y), SampleSlidingCellColor(c, r), 16))
                << c << "," << r << " " << std::hex << run.ColourAt(frame, x, y);
        }
    ASSERT_TRUE(run.Captured("back.png", &frame)) << ReadText(run.log);
    EXPECT_GT(FindColour(frame, door.color, 12).count, 400u);
    run.Finish();
}
