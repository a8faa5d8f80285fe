// HiddenObjects.exe under Wine: the switch grid and the jigsaw behind their doors of the sample
// scene, read back from a frame, are solved by drags and clicks posted at the tiles' places; the
// whole picture shows, then the hidden-object scene comes back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "tests/game/levels/LevelProgram_Win32.h"
#include "tools/sampledata/SampleData.h"

namespace {

const SampleTileScene& TileScene(const char* name)
{
    for (const SampleTileScene& s : SampleTileScenes())
        if (std::string(s.name) == name)
            return s;
    return SampleTileScenes()[0];
}

// Centre of a cell in design units.
void CellCentre(const SampleTileScene& scene, uint32_t cell, double* x, double* y)
{
    const double w = kSampleTilePictureWidth / scene.columns, h = kSampleTilePictureHeight / scene.rows;
    *x = kSampleTilePictureX - kSampleTilePictureWidth / 2.0 + (cell % scene.columns + 0.5) * w;
    *y = kSampleTilePictureY - kSampleTilePictureHeight / 2.0 + (cell / scene.columns + 0.5) * h;
}

// Where a cell's colour is read: up and left of its centre, clear of the cursor's arrow (which
// points there from below right) and of the tile's light corner.
constexpr double kProbe = 24.0;

// Colour of a tile of the picture at the probe.
uint32_t TileColour(const SampleTileScene& scene, uint32_t tile)
{
    const double scale = kSampleTilePictureSize / (double)kSampleTilePictureWidth;
    const double px = (tile % scene.columns + 0.5) * kSampleTilePictureSize / scene.columns - kProbe * scale;
    const double py = (tile / scene.columns + 0.5) * kSampleTilePictureSize / scene.rows - kProbe * scale;
    return SampleTilePictureColor(scene, (uint32_t)px, (uint32_t)py);
}

int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d += std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF));
    return d;
}

// The tile drawn in each cell, found by its shade among the first `tiles` tiles; `tiles` where
// none is near (the jigsaw's blank cell).
std::vector<uint32_t> ReadGrid(const LevelRun& run, const Picture& frame, const SampleTileScene& scene, uint32_t tiles)
{
    std::vector<uint32_t> grid(scene.columns * scene.rows);
    for (uint32_t c = 0; c < grid.size(); c++) {
        double x, y;
        CellCentre(scene, c, &x, &y);
        const uint32_t seen = run.ColourAt(frame, x - kProbe, y - kProbe);
        uint32_t best = 0;
        for (uint32_t t = 1; t < tiles; t++)
            if (Distance(seen, TileColour(scene, t)) < Distance(seen, TileColour(scene, best)))
                best = t;
        grid[c] = Near(seen, TileColour(scene, best), 12) ? best : tiles;
    }
    return grid;
}

// Every cell shows its own tile, the whole picture.
void ExpectWholePicture(const LevelRun& run, const Picture& frame, const SampleTileScene& scene)
{
    for (uint32_t c = 0; c < scene.columns * scene.rows; c++) {
        double x, y;
        CellCentre(scene, c, &x, &y);
        const uint32_t seen = run.ColourAt(frame, x - kProbe, y - kProbe);
        EXPECT_TRUE(Near(seen, TileColour(scene, c), 12)) << scene.name << " " << c << " " << std::hex << seen;
    }
}

// The shortest run of slides into the blank that orders the grid: each step the cell whose tile
// slides (a neighbour of the blank).
std::vector<uint32_t> SlidePath(const std::vector<uint32_t>& start, uint32_t columns, uint32_t blank)
{
    const uint32_t n = (uint32_t)start.size(), rows = n / columns;
    std::vector<uint32_t> solved(n);
    for (uint32_t i = 0; i < n; i++)
        solved[i] = i;
    std::map<std::vector<uint32_t>, std::pair<std::vector<uint32_t>, uint32_t>> from;   // grid -> previous, cell
    std::queue<std::vector<uint32_t>> open;
    from[start] = {{}, n};
    open.push(start);
    while (!open.empty() && !from.count(solved)) {
        const std::vector<uint32_t> grid = open.front();
        open.pop();
        uint32_t b = 0;
        while (grid[b] != blank)
            b++;
        const int neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : neighbours) {
            const int c = (int)(b % columns) + d[0], r = (int)(b / columns) + d[1];
            if (c < 0 || r < 0 || c >= (int)columns || r >= (int)rows)
                continue;
            std::vector<uint32_t> next = grid;
            const uint32_t cell = (uint32_t)c + (uint32_t)r * columns;
            std::swap(next[b], next[cell]);
            if (from.emplace(next, std::make_pair(grid, cell)).second)
                open.push(next);
        }
    }
    std::vector<uint32_t> path;
    if (!from.count(solved))
        return path;
    for (std::vector<uint32_t> g = solved; g != start; g = from[g].first)
        path.insert(path.begin(), from[g].second);
    return path;
}

}  // namespace

// Releases before the solved frame are fixed when the game starts: the title's play, the door's
// click, then the most moves a solution may need, those it does not made up with clicks beside
// the picture.
TEST(TilesProgram, TheSwitchGridIsSolvedByDragsAndShowsItsWholePictureBeforeTheSceneComesBack)
{
    const SampleTileScene& scene = TileScene("switch");
    const uint32_t cells = scene.columns * scene.rows, releases = 1 + (cells - 1);
    LevelRun run;
    const std::vector<std::string> files = {"scene.png", "switch.png", "solved.png", "back.png"};
    ASSERT_TRUE(run.Start("program_switch", files,
                          "object scene|object switch|release " + std::to_string(1 + releases) + "|ticks 120"));
    Picture frame;
    ASSERT_TRUE(run.Captured("scene.png", &frame)) << ReadText(run.log);
    const SampleSceneElement& door = SceneElement(scene.door);
    ASSERT_EQ(scene.door, door.name);
    run.Click(door.x, door.y);
    ASSERT_TRUE(run.Captured("switch.png", &frame)) << ReadText(run.log);

    std::vector<uint32_t> grid = ReadGrid(run, frame, scene, cells);
    uint32_t misplaced = 0;
    for (uint32_t c = 0; c < cells; c++) {
        ASSERT_LT(grid[c], cells) << "cell " << c << " shows no tile";
        misplaced += grid[c] != c;
    }
    EXPECT_GT(misplaced, 0u) << "the grid starts shuffled";
    // Each wrong cell gets its tile by a drag from where that tile lies.
    std::vector<std::pair<uint32_t, uint32_t>> drags;
    for (uint32_t c = 0; c < cells; c++)
        for (uint32_t d = c + 1; d < cells && grid[c] != c; d++)
            if (grid[d] == c) {
                drags.push_back({d, c});
                std::swap(grid[c], grid[d]);
            }
    ASSERT_LE(drags.size(), (size_t)releases - 1);
    for (size_t i = drags.size(); i < releases - 1; i++) {
        run.Click(40.0, 40.0);   // beside the picture: nothing moves
        Sleep(300);
    }
    for (const auto& drag : drags) {
        double fromX, fromY, toX, toY;
        CellCentre(scene, drag.first, &fromX, &fromY);
        CellCentre(scene, drag.second, &toX, &toY);
        run.Drag(fromX, fromY, toX - fromX, toY - fromY);
        Sleep(1000);   // the dropped tile settles
    }
    ASSERT_TRUE(run.Captured("solved.png", &frame)) << ReadText(run.log);
    ExpectWholePicture(run, frame, scene);
    ASSERT_TRUE(run.Captured("back.png", &frame)) << ReadText(run.log);
    EXPECT_GT(FindColour(frame, door.color, 12).count, 400u);
    run.Finish();
}

TEST(TilesProgram, TheJigsawIsSolvedByClicksNextToTheBlankAndShowsItsWholePictureBeforeTheSceneComesBack)
{
    const SampleTileScene& scene = TileScene("jigsaw");
    const uint32_t cells = scene.columns * scene.rows, blank = cells - 1;
    const uint32_t shuffle = 12;   // the scene's random count: no solution is longer
    const uint32_t releases = 1 + shuffle;
    LevelRun run;
    const std::vector<std::string> files = {"scene.png", "jigsaw.png", "solved.png", "back.png"};
    ASSERT_TRUE(run.Start("program_jigsaw", files,
                          "object scene|object jigsaw|release " + std::to_string(1 + releases) + "|ticks 120"));
    Picture frame;
    ASSERT_TRUE(run.Captured("scene.png", &frame)) << ReadText(run.log);
    const SampleSceneElement& door = SceneElement(scene.door);
    ASSERT_EQ(scene.door, door.name);
    run.Click(door.x, door.y);
    ASSERT_TRUE(run.Captured("jigsaw.png", &frame)) << ReadText(run.log);

    // The blank cell shows no tile of the picture.
    const std::vector<uint32_t> grid = ReadGrid(run, frame, scene, blank);
    uint32_t blanks = 0;
    for (uint32_t c = 0; c < cells; c++)
        blanks += grid[c] == blank;
    ASSERT_EQ(1u, blanks);
    const std::vector<uint32_t> path = SlidePath(grid, scene.columns, blank);
    ASSERT_FALSE(path.empty()) << "the grid starts shuffled and can be solved";
    ASSERT_LE(path.size(), (size_t)shuffle);
    for (size_t i = path.size(); i < shuffle; i++) {
        run.Click(40.0, 40.0);   // beside the picture: nothing moves
        Sleep(300);
    }
    for (uint32_t cell : path) {
        double x, y;
        CellCentre(scene, cell, &x, &y);
        run.Click(x, y);
        Sleep(1000);   // the tile slides into the blank
    }
    ASSERT_TRUE(run.Captured("solved.png", &frame)) << ReadText(run.log);
    ExpectWholePicture(run, frame, scene);
    ASSERT_TRUE(run.Captured("back.png", &frame)) << ReadText(run.log);
    EXPECT_GT(FindColour(frame, door.color, 12).count, 400u);
    run.Finish();
}
