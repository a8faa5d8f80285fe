// Helpers of the tile level tests: a seeded random source, pointer gestures on a board in grid
// coordinates and small solvers that play a shuffled board back to solved through the board's
// own moves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <vector>

#include "HiddenObjects/src.v3/levels/TileBoard.h"

class SeededRandom : public CTileRandom {
public:
    explicit SeededRandom(uint64_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next() override
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return (uint32_t)(m_state >> 16);
    }

private:
    uint64_t m_state;
};

// A source that always answers the same value.
class ConstantRandom : public CTileRandom {
public:
    explicit ConstantRandom(uint32_t value) : m_value(value) {}
    uint32_t Next() override { return m_value; }

private:
    uint32_t m_value;
};

// Gestures through a "screen": the object in the level tests, the board itself in the model
// tests. Points are cell centres plus offsets in cells.
struct TileGestures {
    // Press, release at the same point (a click): down answers whether it was captured.
    std::function<void(uint32_t cell)> click;
    // Press on a cell, move by (dx, dy) cells in steps, release there.
    std::function<void(uint32_t cell, float dx, float dy)> drag;
    // Lets the animations end.
    std::function<void()> settle;
};

inline std::vector<uint16_t> Tiles(const CTileBoard& b)
{
    std::vector<uint16_t> t;
    for (uint32_t i = 0; b.HasCells() && i < b.CellCount(); i++)
        t.push_back(b.State().m_pCells[i].m_nTile);
    return t;
}

// Swaps by two clicks: each wrong cell gets its tile from a linked cell.
inline bool SolveBySwaps(const CTileBoard& b, const TileGestures& g)
{
    const uint32_t n = b.CellCount();
    for (uint32_t guard = 0; guard < 4 * n && !b.IsSolved(); guard++)
        for (uint32_t c = 0; c < n; c++) {
            if (b.State().m_pCells[c].m_nTile == c)
                continue;
            for (uint32_t d = 0; d < n; d++)
                if (b.State().m_pCells[d].m_nTile == c && b.AreLinked(c, d)) {
                    g.click(d);
                    g.click(c);
                    g.settle();
                    break;
                }
        }
    return b.IsSolved();
}

inline void SolveByTurns(const CTileBoard& b, const TileGestures& g)
{
    for (uint32_t c = 0; c < b.CellCount(); c++)
        while (b.State().m_pCells[c].m_nTurn != 0) {
            g.click(c);
            g.settle();
        }
}

// Breadth-first search over tile arrangements, moves given as functions of the arrangement; the
// path of move numbers to the solved arrangement.
inline std::vector<int> SearchMoves(const std::vector<uint16_t>& start, uint16_t blank,
                                    const std::vector<std::function<bool(std::vector<uint16_t>&)>>& moves)
{
    auto solved = [&](const std::vector<uint16_t>& t) {
        for (size_t i = 0; i < t.size(); i++)
            if (t[i] != blank && t[i] != i)
                return false;
        return true;
    };
    std::map<std::vector<uint16_t>, std::pair<std::vector<uint16_t>, int>> from;
    std::queue<std::vector<uint16_t>> open;
    from[start] = {start, -1};
    open.push(start);
    while (!open.empty()) {
        std::vector<uint16_t> t = open.front();
        open.pop();
        if (solved(t)) {
            std::vector<int> path;
            while (from[t].second >= 0) {
                path.insert(path.begin(), from[t].second);
                t = from[t].first;
            }
            return path;
        }
        for (size_t m = 0; m < moves.size(); m++) {
            std::vector<uint16_t> next = t;
            if (moves[m](next) && !from.count(next)) {
                from[next] = {t, (int)m};
                open.push(next);
            }
        }
    }
    return {};
}
