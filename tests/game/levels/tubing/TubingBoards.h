// Boards of the pipe mini-game's tests, built through the model's parameter lines.
#pragma once

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/TubingModel.h"

// The sheet every test board uses (4 x 2): 1 a straight pipe left-right, 3 a corner left-bottom,
// 4 a tee left-right-bottom, 5 a cross, 7 a static straight pipe, 0 blank cells.
inline void AddTestSheet(CTubingModel& m)
{
    m.SetSheetSize(4, 2);
    m.AddSheetLine("1, 3, 4, 5");
    m.AddSheetLine("7");
    m.SetSheetTypes("char=1, left, right, char=3, left, bottom, char=4, left, right, bottom, "
                    "char=5, left, right, top, bottom, char=7, left, right, static");
}

struct TestBoard {
    int columns, rows;
    std::vector<std::string> lines;
    std::string sides;
    int32_t type = TUBING_TYPE_NORMAL;
};

// A model on the test sheet with the board's lines; false when a line is refused.
inline bool BuildBoard(CTubingModel& m, const TestBoard& b)
{
    AddTestSheet(m);
    if (QFailed(m.SetBoardSize(b.columns, b.rows)))
        return false;
    for (const std::string& line : b.lines)
        if (QFailed(m.AddBoardLine(line.c_str())))
            return false;
    if (QFailed(m.SetEndSides(b.sides.c_str())))
        return false;
    m.SetGameType(b.type);
    return true;
}

// Steps of one tick until nothing moves (at most limit steps); the finish events seen.
inline std::vector<int32_t> Settle(CTubingModel& m, int limit = 2000)
{
    std::vector<int32_t> finishes;
    for (int i = 0; i < limit; i++) {
        STubingStepEvents e = m.Step(1.0f);
        if (e.nFinish != -1)
            finishes.push_back(e.nFinish);
        if (m.m_nMovingTiles == 0 && m.m_nMoveKind == MOVE_NONE && i > 0)
            break;
    }
    return finishes;
}
