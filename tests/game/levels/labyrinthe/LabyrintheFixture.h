// A labyrinthe model over a host double with named items, built from rows of characters with a
// fixed set of registered pieces, and drawn back as rows of characters.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/LabyrintheModel.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/support/ChunkRoundTrip.h"

class CFakeLabyrintheHost : public CLabyrintheHost {
public:
    std::vector<std::string> items = {"board", "up", "down", "left", "right", "reset", "token", "block",
                                      "gate_on", "gate_off", "switch_on", "switch_off", "flat"};
    std::map<int32_t, bool> arrows;
    std::vector<std::string> calls;   // "function character"
    bool failCalls = false;

    int32_t FindItem(const char* name) override
    {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i] == name)
                return (int32_t)i;
        return -1;
    }
    uint32_t GetItemCount() override { return (uint32_t)items.size(); }
    bool GetItemSize(int32_t item, float* width, float* height) override
    {
        if (item < 0 || (size_t)item >= items.size())
            return false;
        // "flat" has no size.
        *width = items[(size_t)item] == "flat" ? 0.0f : 64.0f;
        *height = 64.0f;
        return true;
    }
    void SetArrowEnabled(int32_t item, bool enabled) override { arrows[item] = enabled; }
    QSTATUS CallPieceFunction(const char* name, uint8_t character) override
    {
        calls.push_back(std::string(name) + " " + (char)character);
        return failCalls ? QS_FAIL : QS_OK;
    }
};

// The pieces every maze of the tests may use:
//   T token, G goal, # wall, B block (any axis), X block (left-right), Y block (up-down),
//   N block with no mode, S push switch of gate D, s toggle switch of gate d (closed at first),
//   o toggle switch of gate O (open at first); any other character is floor.
struct MazeFixture {
    CFakeLabyrintheHost host;
    CLabyrintheModel model{&host};

    QSTATUS Register()
    {
        struct Row {
            int32_t type;
            const char* words;
        } rows[] = {
            {PIECE_TOKEN, "char=T, item=token, function_name=OnToken"},
            {PIECE_GOAL, "char=G"},
            {PIECE_WALL, "char=#"},
            {PIECE_BLOCK, "char=B, mode=slide_xy, item=block, function_name=OnBlock"},
            {PIECE_BLOCK, "char=X, mode=slide_x, item=block"},
            {PIECE_BLOCK, "char=Y, mode=slide_y, item=block"},
            {PIECE_BLOCK, "char=N, item=block"},
            {PIECE_SWITCH, "char_switch=S, char_gate=D, mode=push, item_switch_on=switch_on, item_switch_off=switch_off, "
                           "item_gate_on=gate_on, item_gate_off=gate_off, function_name=OnSwitch"},
            {PIECE_SWITCH, "char_switch=s, char_gate=d, mode=switch_closed, item_gate_on=gate_on, item_gate_off=gate_off"},
            {PIECE_SWITCH, "char_switch=o, char_gate=O, mode=switch_opened, item_gate_on=gate_on, item_gate_off=gate_off"},
        };
        for (const Row& r : rows) {
            const QSTATUS s = r.type == PIECE_SWITCH ? model.RegisterSwitchAndGate(r.words, nullptr)
                                                     : model.RegisterPiece(r.type, r.words, nullptr);
            if (QFailed(s))
                return s;
        }
        return QS_OK;
    }

    // The pieces, the rows and "reset" over a board of 64 units a cell.
    QSTATUS Build(const std::vector<std::string>& rows)
    {
        QSTATUS s = Register();
        const std::string size = std::to_string(rows.empty() ? 0 : rows[0].size()) + "x" + std::to_string(rows.size());
        if (QSucceeded(s))
            s = model.SetSize(size.c_str(), nullptr);
        for (const std::string& r : rows)
            if (QSucceeded(s))
                s = model.AddRow(r.c_str(), nullptr);
        model.m_aDirections[LABY_UP].nArrowItem = 1;
        model.m_aDirections[LABY_DOWN].nArrowItem = 2;
        model.m_aDirections[LABY_LEFT].nArrowItem = 3;
        model.m_aDirections[LABY_RIGHT].nArrowItem = 4;
        model.m_nBoard = 0;
        model.m_nResetArrow = 5;
        return QSucceeded(s) ? model.PrepareMaze(64.0f * (float)model.m_nColumns, 64.0f * (float)model.m_nRows, nullptr) : s;
    }

    // A move as the player gives it, then the slide played out.
    QSTATUS Move(int32_t direction)
    {
        const QSTATUS s = model.RequestMove(direction);
        for (int i = 0; i < 64 && model.m_nMoving; i++)
            model.Step(1.0f);
        return s;
    }
};

// The occupancy drawn as rows: a moving piece over the floor piece under it, an open gate as '/',
// floor as '.'.
inline std::vector<std::string> Picture(const CLabyrintheModel& m)
{
    std::vector<std::string> rows;
    for (int32_t r = 0; r < m.m_nRows; r++) {
        std::string row;
        for (int32_t c = 0; c < m.m_nColumns; c++) {
            char shown = '.';
            int rank = 0;
            const int32_t* slots = m.Slots(c, r);
            for (int i = 0; i < LABY_SLOTS; i++) {
                const CLabyrintheElement* p = m.Piece(slots[i]);
                if (!p)
                    continue;
                const bool mover = p->m_nType == PIECE_TOKEN || p->m_nType == PIECE_BLOCK;
                if (mover || rank == 0) {
                    const bool open = p->m_nType == PIECE_GATE && static_cast<const CLabyrintheGate*>(p)->m_bOpen;
                    shown = open ? '/' : (char)p->m_cChar;
                    rank = mover ? 2 : 1;
                }
            }
            row += shown;
        }
        rows.push_back(row);
    }
    return rows;
}

// The model's record.
inline std::vector<uint8_t> SaveRecord(CLabyrintheModel& m)
{
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return m.Sync(s);
    });
}

inline QSTATUS LoadRecord(CLabyrintheModel& m, const std::vector<uint8_t>& bytes)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return QS_FAIL;
    CChunkSync s(loaded.chunk, false);
    return m.Load(s);
}
