// The pipe mini-game's water: tile openings as turned, the flood from the inputs, the fill it
// leaves on the tiles, and the solved tests.
#include <new>

#include "HiddenObjects/src.v3/levels/TubingModel.h"

namespace {

// Sides in the order a quarter turn moves an opening along: left, top, right, bottom.
const uint8_t kTurnOrder[4] = {TUBE_LEFT, TUBE_TOP, TUBE_RIGHT, TUBE_BOTTOM};

// The openings of a tile turned by some quarter turns, as board sides.
uint8_t Turned(uint8_t openings, uint32_t rotation)
{
    uint8_t out = 0;
    for (int i = 0; i < 4; i++)
        if (openings & kTurnOrder[i])
            out |= kTurnOrder[(i + rotation) & 3];
    return out;
}

struct TurnTable {
    uint8_t turned[16][4];
    TurnTable()
    {
        for (uint32_t o = 0; o < 16; o++)
            for (uint32_t r = 0; r < 4; r++)
                turned[o][r] = Turned((uint8_t)o, r);
    }
};
const TurnTable kTurns;

}  // namespace

bool CTubingModel::OpensToward(int32_t cell, uint8_t side) const
{
    const uint32_t rotation = m_states.empty() ? 0 : m_states[(size_t)cell].rotation & 3;
    return (kTurns.turned[SheetCellOf(cell).openings & 0xF][rotation] & (side ? side : (uint8_t)TUBE_LEFT)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Water

uint32_t CTubingModel::Flood(SFlood& flow) const
{
    const uint32_t cells = CellCount();
    flow.cells.assign(cells, SFlowCell{0, 0xFF, 0xFF});
    if (!m_bHasStates || m_states.size() != cells)
        return 0;
    flow.step.resize(cells);
    flow.reached.resize(cells);
    SFlowCell* at = flow.cells.data();
    uint16_t* stepOf = flow.step.data();
    const uint8_t* own = TileOpenings();
    const STubingTileState* states = m_states.data();
    // A cell's openings that lead to another cell, turned when the cell is first looked at.
    auto openings = [&](int32_t cell) {
        if (at[cell].open == 0xFF)
            at[cell].open = kTurns.turned[own[cell] & 0xF][states[cell].rotation & 3] & (uint8_t) ~(own[cell] >> 4);
        return at[cell].open;
    };
    // Each reached cell takes the label of the input whose water got there first; floods that
    // meet join their labels, so every cell ends with the inputs of its whole network. The queue
    // holds the waves one after the other.
    std::vector<int32_t>& queue = m_queue;
    queue.clear();
    uint8_t parent[TUBING_MAX_ENDS];
    uint16_t bits[TUBING_MAX_ENDS] = {};
    auto root = [&parent](uint8_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    };
    const uint32_t inputs = (uint32_t)(m_inputs.size() < TUBING_MAX_ENDS ? m_inputs.size() : TUBING_MAX_ENDS);
    for (uint32_t k = 0; k < inputs; k++) {
        parent[k] = (uint8_t)k;
        const STubingEnd& in = m_inputs[k];
        // The input's side is on the board's edge as a rule: the tile's own turned openings.
        if (in.cell >= cells || !(kTurns.turned[own[in.cell] & 0xF][states[in.cell].rotation & 3] &
                                  (in.side ? in.side : (uint8_t)TUBE_LEFT)))
            continue;
        openings(in.cell);
        bits[k] = (uint16_t)(1u << k);
        SFlowCell& seed = at[in.cell];
        if (seed.label == 0xFF) {
            seed.label = (uint8_t)k;
            seed.wave = 1;
            stepOf[in.cell] = 0;
            queue.push_back(in.cell);
        } else {
            parent[root((uint8_t)k)] = root(seed.label);
        }
    }
    const int32_t cols = m_nBoardColumns;
    uint32_t id = 1, step = 0;
    const size_t seeds = queue.size();
    for (size_t head = 0, end = seeds; head < end; end = queue.size()) {
        bool notFull = false;
        for (; head < end; head++) {
            const int32_t cell = queue[head];
            const SFlowCell from = at[cell];
            auto visit = [&](int32_t n, uint8_t side, uint8_t opposite) {
                if (!(from.open & side) || !(openings(n) & opposite))
                    return;
                SFlowCell& to = at[n];
                if (to.wave == 0) {
                    to.wave = (uint16_t)(id + 1);
                    to.label = from.label;
                    stepOf[n] = (uint16_t)step;
                    queue.push_back(n);
                    notFull |= states[n].fillState != FILL_FULL;
                } else if (to.label != from.label) {
                    parent[root(to.label)] = root(from.label);
                }
            };
            // The sides in the order the water leaves a cell: left, right, top, bottom.
            visit(cell - 1, TUBE_LEFT, TUBE_RIGHT);
            visit(cell + 1, TUBE_RIGHT, TUBE_LEFT);
            visit(cell - cols, TUBE_TOP, TUBE_BOTTOM);
            visit(cell + cols, TUBE_BOTTOM, TUBE_TOP);
        }
        if (notFull)
            step++;
        if (queue.size() > end)
            id++;
    }
    uint16_t networkBits[TUBING_MAX_ENDS] = {};
    for (uint32_t k = 0; k < inputs; k++)
        networkBits[root((uint8_t)k)] |= bits[k];
    for (int32_t cell : queue)
        flow.reached[(size_t)cell] = networkBits[root(at[cell].label)];
    return (uint32_t)(queue.size() - seeds);
}

void CTubingModel::FillCell(STubingTileState& s, bool reached, uint16_t step)
{
    if (!reached) {
        if (s.fillState == FILL_WAITING)
            s.fillState = FILL_DRY;
        else if (s.fillState == FILL_FILLING || s.fillState == FILL_FULL)
            s.fillState = FILL_DRAINING;
    } else if (s.fillState == FILL_DRY || s.fillState == FILL_WAITING) {
        s.fillState = FILL_WAITING;
        s.fillDelay = (float)step;
    } else if (s.fillState == FILL_DRAINING) {
        s.fillState = FILL_FILLING;
    }
}

void CTubingModel::ApplyFill(const SFlood& flow)
{
    if (flow.cells.size() != m_states.size())
        return;
    const SFlowCell* at = flow.cells.data();
    if (!m_bFillTracked) {
        for (size_t i = 0; i < m_states.size(); i++)
            FillCell(m_states[i], at[i].wave != 0, flow.step[i]);
    } else {
        // Cells reached by neither flood are dry or draining, which an unreached cell keeps.
        for (int32_t cell : m_lastReached)
            if (!at[cell].wave)
                FillCell(m_states[(size_t)cell], false, 0);
        for (int32_t cell : m_queue)
            FillCell(m_states[(size_t)cell], true, flow.step[(size_t)cell]);
    }
    m_lastReached.assign(m_queue.begin(), m_queue.end());
    m_bFillTracked = true;
}

QSTATUS CTubingModel::ComputeFlow()
{
    for (STubingEnd& end : m_outputs)
        end.reached = 0;
    if (!m_bHasStates)
        return QS_FAIL;
    uint32_t reached = 0;
    try {
        reached = Flood(m_flow);
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    ApplyFill(m_flow);
    for (STubingEnd& end : m_outputs)
        end.reached = (uint16_t)m_flow.ReachedSet(end.cell);
    return reached ? QS_OK : QS_FAIL;
}

bool CTubingModel::SolvedBy(const SFlood& flow, bool needFull) const
{
    uint32_t reached = 0;
    for (const STubingEnd& end : m_outputs) {
        if (end.cell >= m_states.size())
            return false;
        const STubingTileState& s = m_states[end.cell];
        if (needFull ? s.fillState != FILL_FULL : !flow.Reached(end.cell))
            return false;
        if (needFull && s.turnOffset != 0.0f)
            continue;
        if (!OpensToward(end.cell, end.side))
            return false;
        reached |= needFull ? end.reached : flow.ReachedSet(end.cell);
    }
    const uint32_t n = (uint32_t)m_inputs.size() % 32;
    const uint32_t all = n ? (uint32_t)((1ull << n) - 1) : 0;
    return reached == all;
}

bool CTubingModel::CheckSolved() const
{
    if (m_outputs.empty() && m_inputs.empty())
        return true;
    if (!m_bHasStates)
        return false;
    return SolvedBy(m_flow, true);
}

bool CTubingModel::WouldBeSolved() const
{
    if (m_outputs.empty() && m_inputs.empty())
        return true;
    if (!m_bHasStates)
        return false;
    SFlood flow;
    Flood(flow);
    return SolvedBy(flow, false);
}
