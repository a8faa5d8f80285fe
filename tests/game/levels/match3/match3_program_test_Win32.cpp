// The match-3 scene in the real program under Wine: the sample scene's door leads to it, the
// board read back from a captured frame shows a piece of one of the six kinds on every cell and no
// run, and a swap dragged with the mouse scores: the game's monitor writes a higher score.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Match3.h"
#include "tests/game/levels/match3/Match3TestSupport.h"

namespace {

// The board's cells in a frame: the box of the pieces' colours, widened by the frames around them.
struct BoardOnScreen {
    double x0 = 0.0, y0 = 0.0, cell = 0.0;
    double CentreX(int c) const { return x0 + (c + 0.5) * cell; }
    double CentreY(int r) const { return y0 + (r + 0.5) * cell; }
};

int KindAt(const Picture& p, double x, double y)
{
    const uint32_t pixel = p.At((uint32_t)x, (uint32_t)y);
    for (uint32_t k = 0; k < kSampleMatch3Kinds; k++)
        if (Near(pixel, SampleMatch3KindColor(k), 24))
            return (int)k;
    return -1;
}

// The monitor's counter box (screen units around its centre) in a frame: its pixels of the box's
// colour and the others, the ink of the score written in it.
struct CounterOnScreen {
    size_t box = 0, ink = 0;
};

CounterOnScreen ReadCounter(const Picture& p)
{
    CounterOnScreen counter;
    const double sx = p.width / 1024.0, sy = p.height / 768.0;
    for (uint32_t y = (uint32_t)((38.0 - 24.0) * sy); y < (uint32_t)((38.0 + 24.0) * sy); y++)
        for (uint32_t x = (uint32_t)((925.0 - 50.0) * sx); x < (uint32_t)((925.0 + 50.0) * sx); x++)
            (Near(p.At(x, y), kSampleListColor, 12) ? counter.box : counter.ink)++;
    return counter;
}

bool FindBoard(const Picture& p, BoardOnScreen* board)
{
    uint32_t minX = p.width, minY = p.height, maxX = 0, maxY = 0;
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++)
            if (KindAt(p, x, y) >= 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX <= minX || maxY <= minY)
        return false;
    // Each piece's picture has a frame of 6 of its 64 pixels on each side.
    const double frame = 6.0 / 64.0;
    board->cell = (double)(maxX - minX + 1) / (kSampleMatch3Side - 2 * frame);
    board->x0 = minX - frame * board->cell;
    board->y0 = minY - frame * board->cell;
    return true;
}

}  // namespace

TEST(Match3Program, TheDoorLeadsToTheBoardAndADraggedSwapScores)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/match3/program_match3";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    const std::string log = root + "/HiddenObjects.log";
    const std::string scene = root + "/scene.png", shown = root + "/board.png", after = root + "/scored.png";
    for (const std::string& file : {log, scene, shown, after})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", scene + "|" + shown + "|" + after, nullptr,
                              "object scene|object match3|release 3"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture frame;
    ASSERT_TRUE(ReadPng(scene, &frame));
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    auto at = [&](double x, double y) {
        return MAKELPARAM((int)(x * client.right / frame.width), (int)(y * client.bottom / frame.height));
    };
    // The door, by its colour.
    const Blob door = FindColour(frame, 0x60E060, 10);
    ASSERT_GT(door.count, 400u);
    PostMessageW(window, WM_MOUSEMOVE, 0, at(door.x, door.y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(door.x, door.y));
    PostMessageW(window, WM_LBUTTONUP, 0, at(door.x, door.y));
    ASSERT_TRUE(WaitFor(log, "board.png\"", 30000)) << ReadText(log);

    // Every cell shows a piece of a kind in play, and no three in a line.
    Picture board;
    ASSERT_TRUE(ReadPng(shown, &board));
    BoardOnScreen where;
    ASSERT_TRUE(FindBoard(board, &where));
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < kSampleMatch3Side; r++) {
        std::string row;
        for (uint32_t c = 0; c < kSampleMatch3Side; c++) {
            const int kind = KindAt(board, where.CentreX((int)c), where.CentreY((int)r));
            ASSERT_GE(kind, 0) << c << "," << r;
            row += (char)('0' + kind);
        }
        rows.push_back(row);
    }
    CMatch3Board model;
    Match3Fill(model, rows);
    EXPECT_FALSE(Match3HasRun(model));
    // The monitor shows the score 0 in its box.
    const CounterOnScreen before = ReadCounter(board);
    EXPECT_GT(before.box, 2000u) << "the monitor's box is shown";
    EXPECT_GT(before.ink, 20u) << "the monitor writes the score";

    // A legal swap, dragged.
    int32_t a = -1, b = -1;
    const int32_t n = (int32_t)model.CellCount(), columns = (int32_t)kSampleMatch3Side;
    for (int32_t i = 0; i < n && a < 0; i++)
        for (int32_t j : {i + 1, i + columns})
            if (a < 0 && j < n && model.IsLegalSwap(i, j)) {
                a = i;
                b = j;
            }
    ASSERT_GE(a, 0) << "the board offers a move";
    const double ax = where.CentreX(a % columns), ay = where.CentreY(a / columns);
    const double bx = where.CentreX(b % columns), by = where.CentreY(b / columns);
    PostMessageW(window, WM_MOUSEMOVE, 0, at(ax, ay));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(ax, ay));
    for (int i = 1; i <= 8; i++) {
        Sleep(20);
        PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, at(ax + (bx - ax) * i / 8, ay + (by - ay) * i / 8));
    }
    Sleep(20);
    PostMessageW(window, WM_LBUTTONUP, 0, at(bx, by));
    ASSERT_TRUE(WaitFor(log, "scored.png\"", 30000)) << ReadText(log);
    Picture scored;
    ASSERT_TRUE(ReadPng(after, &scored));
    // The score has at least two digits now: more ink in the monitor's box, and it changed.
    const CounterOnScreen counter = ReadCounter(scored);
    EXPECT_GT(counter.box, 2000u);
    EXPECT_GT(counter.ink, before.ink + 10) << "the monitor shows the higher score";
    // The board changed. The cleared run refills from a fresh random source, so any refilled cell
    // may get back the kind it had before the swap.
    int changed = 0;
    for (uint32_t r = 0; r < kSampleMatch3Side; r++)
        for (uint32_t c = 0; c < kSampleMatch3Side; c++)
            changed += KindAt(scored, where.CentreX((int)c), where.CentreY((int)r)) != rows[r][c] - '0' ? 1 : 0;
    EXPECT_GE(changed, 1);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
