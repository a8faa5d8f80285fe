// Helpers of the match-3 tests: seeded and fixed random sources and boards written as rows of
// digits (one kind per character).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/Match3Board.h"
#include "QualtroUtils/UtilsString.h"

class Match3SeededRandom : public CMatch3Random {
public:
    explicit Match3SeededRandom(uint64_t seed) : m_state(seed * 2654435761u + 1) {}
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

// Answers the values given, then the last one again and again.
class Match3ListRandom : public CMatch3Random {
public:
    explicit Match3ListRandom(std::vector<uint32_t> values) : m_values(std::move(values)) {}
    uint32_t Next() override
    {
        const uint32_t v = m_values.empty() ? 0 : m_values[m_next < m_values.size() ? m_next : m_values.size() - 1];
        m_next++;
        return v;
    }

private:
    std::vector<uint32_t> m_values;
    size_t m_next = 0;
};

// The 32-bit value that R(count) turns into kind k.
inline uint32_t Match3ValueOfKind(uint32_t k, uint32_t count)
{
    return (uint32_t)((((uint64_t)k << 32) + ((uint64_t)1 << 31)) / count);
}

constexpr float MATCH3_CELL = 10.0f;

// The board of the rows (all of one length), every piece in place, cells of MATCH3_CELL from (0, 0).
inline void Match3Fill(CMatch3Board& b, const std::vector<std::string>& rows, uint8_t kinds = 6)
{
    SMatch3State& s = b.State();
    s.m_nColumns = (uint8_t)rows[0].size();
    s.m_nRows = (uint8_t)rows.size();
    s.m_nKindCount = kinds;
    s.m_nAtlasColumns = s.m_nAtlasRows = 3;
    b.SetGeometry(0.0f, 0.0f, MATCH3_CELL, MATCH3_CELL);
    b.FreeCells();
    s.m_pCells = (SMatch3Cell*)QCALLOC(b.CellCount(), sizeof(SMatch3Cell));
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++) {
            SMatch3Cell& cell = b.Cell((int32_t)c, (int32_t)r);
            cell.m_nKind = (int16_t)(rows[r][c] - '0');
            cell.m_nState = MATCH3_CELL_IN_PLACE;
        }
    s.m_nState = MATCH3_READY;
}

// The kinds as rows of digits.
inline std::vector<std::string> Match3Kinds(const CMatch3Board& b)
{
    std::vector<std::string> rows;
    for (int32_t r = 0; r < b.State().m_nRows; r++) {
        std::string row;
        for (int32_t c = 0; c < b.State().m_nColumns; c++)
            row += (char)('0' + b.Cell(c, r).m_nKind);
        rows.push_back(row);
    }
    return rows;
}

// Each cell's state as a character: '.' falling, 'o' in place, 'x' matched.
inline std::vector<std::string> Match3States(const CMatch3Board& b)
{
    std::vector<std::string> rows;
    for (int32_t r = 0; r < b.State().m_nRows; r++) {
        std::string row;
        for (int32_t c = 0; c < b.State().m_nColumns; c++)
            row += ".ox"[b.Cell(c, r).m_nState];
        rows.push_back(row);
    }
    return rows;
}

// A row or column of three equal kinds anywhere on the board.
inline bool Match3HasRun(const CMatch3Board& b)
{
    const int32_t columns = b.State().m_nColumns, rows = b.State().m_nRows;
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < columns; c++) {
            const int16_t k = b.Cell(c, r).m_nKind;
            if (c + 2 < columns && b.Cell(c + 1, r).m_nKind == k && b.Cell(c + 2, r).m_nKind == k)
                return true;
            if (r + 2 < rows && b.Cell(c, r + 1).m_nKind == k && b.Cell(c, r + 2).m_nKind == k)
                return true;
        }
    return false;
}
