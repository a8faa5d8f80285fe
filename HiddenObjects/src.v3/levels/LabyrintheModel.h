// The rules of the labyrinthe, apart from drawing: the layout given by rows of characters, the
// pieces, the occupancy of the cells, the token's slide with its pushes and switches, the win
// test, the animation of the pieces advanced by Step and the saved record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/LabyrintheElements.h"
#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

enum : int32_t { LABY_UP = 0, LABY_DOWN = 1, LABY_LEFT = 2, LABY_RIGHT = 3, LABY_DIRECTIONS = 4 };

struct SLabyrintheDirection {
    int32_t nColumnStep;
    int32_t nRowStep;
    uint32_t nBit;
    uint32_t nOppositeBit;
};
extern const SLabyrintheDirection LabyrintheDirections[LABY_DIRECTIONS];

// Pieces one cell can hold at once.
constexpr int32_t LABY_SLOTS = 3;
// Largest number of columns or rows.
constexpr int32_t LABY_MAX_SIDE = 256;

// What the model asks of the level object: its items, the looks of the arrow items and the
// script functions of the pieces.
class CLabyrintheHost {
public:
    virtual ~CLabyrintheHost() {}
    // -1 when the object has no item of that name.
    virtual int32_t FindItem(const char* name) = 0;
    virtual uint32_t GetItemCount() = 0;
    // Width and height of an item; false for an item the object does not have.
    virtual bool GetItemSize(int32_t item, float* width, float* height) = 0;
    // An arrow item shown as usable or refused.
    virtual void SetArrowEnabled(int32_t item, bool enabled) = 0;
    virtual QSTATUS CallPieceFunction(const char* name, uint8_t character) = 0;
};

// The text and argument of a refused parameter, for the script error reporter.
struct SLabyrintheError {
    const char16_t* szFormat = nullptr;
    std::string sArgument;
};

struct SLabyrintheDirectionRecord {
    uint8_t bEnabled;
    uint32_t nBit;
    uint32_t nOppositeBit;
    int32_t nArrowItem;
};

struct SLabyrintheLayoutCell {
    uint8_t cChar;
    int32_t nPiece;
};

class CLabyrintheModel {
public:
    explicit CLabyrintheModel(CLabyrintheHost* host);

    // Back to the created state: items unset, no grid, no pieces; paused and solved stay.
    void Clear();

    // "labyrinthe_add_col_row": "COLUMNSxROWS", each 1 to LABY_MAX_SIDE.
    QSTATUS SetSize(const char* value, SLabyrintheError* error);
    // "labyrinthe_add_row": the next row of characters (blanks skipped).
    QSTATUS AddRow(const char* value, SLabyrintheError* error);
    // A piece of type 1 to 4 from its words, appended to the list.
    QSTATUS RegisterPiece(int32_t type, const char* words, SLabyrintheError* error);
    // A gate and the switch linked to it, from the same words.
    QSTATUS RegisterSwitchAndGate(const char* words, SLabyrintheError* error);
    // "reset": places every piece from the layout over a board of the given size.
    QSTATUS PrepareMaze(float boardWidth, float boardHeight, SLabyrintheError* error);

    bool CanMove(const CLabyrintheElement* piece, int32_t direction, bool noPush);
    void MoveOneStep(CLabyrintheElement* piece, int32_t direction);
    bool CheckStop(CLabyrintheElement* piece, int32_t direction);
    // A whole move of the token; QS_FAIL when it cannot move or a piece's function fails.
    QSTATUS MoveToken(int32_t direction);
    bool IsTokenOnGoal() const;
    QSTATUS UpdateArrows();
    // The move the player asks for: QS_OK when the token moved (the click sound), QS_FAIL when it
    // is refused (the null-click sound).
    QSTATUS RequestMove(int32_t direction);
    // Advances the pieces' slides and fades by ticks; true when the token's slide has ended on
    // the goal (the level is finished).
    bool Step(float ticks);
    // "event" "skip" and the cheat step: solved at once.
    void Skip();

    // The level's record in a profile. Read back, it goes into a fresh model that takes the
    // record only when every value fits the level's items and its own grid and pieces.
    bool Sync(CChunkSync& s);
    // Reads a record into this model (cleared first); QS_FAIL or QS_OUTOFMEMORY leave it cleared.
    QSTATUS Load(CChunkSync& s);

    bool IsActive() const { return !m_pieces.empty() && !m_bSolved && !m_bPaused; }
    bool IsInside(int32_t column, int32_t row) const
    {
        return column >= 0 && row >= 0 && column < m_nColumns && row < m_nRows;
    }
    int32_t* Slots(int32_t column, int32_t row) { return &m_occupancy[(size_t)(column + row * m_nColumns) * LABY_SLOTS]; }
    const int32_t* Slots(int32_t column, int32_t row) const
    {
        return &m_occupancy[(size_t)(column + row * m_nColumns) * LABY_SLOTS];
    }
    bool CellHolds(const SLabyrintheCell& cell, int32_t piece) const;
    // The cell holds a piece other than the one given.
    bool CellHoldsOther(const SLabyrintheCell& cell, int32_t piece) const;
    CLabyrintheElement* Piece(int32_t index) const
    {
        return index >= 0 && (size_t)index < m_pieces.size() ? m_pieces[(size_t)index].get() : nullptr;
    }
    CLabyrintheHost* Host() const { return m_pHost; }

    CLabyrintheHost* m_pHost;
    int32_t m_nMoving = 0;
    uint8_t m_bPaused = 0;
    uint8_t m_bSolved = 0;
    uint8_t m_bFlashlight = 0;
    uint8_t m_bGestures = 0;
    int32_t m_nResetArrow = -1;
    int32_t m_nBoard = -1;
    float m_fCellWidth = 0.0f, m_fCellHeight = 0.0f;
    float m_fHalfBoardWidth = 0.0f, m_fHalfBoardHeight = 0.0f;
    uint32_t m_nReserved = 0;
    SLabyrintheDirectionRecord m_aDirections[LABY_DIRECTIONS];
    int32_t m_nColumns = 0, m_nRows = 0;
    std::vector<SLabyrintheLayoutCell> m_layout;
    std::vector<int32_t> m_occupancy;   // LABY_SLOTS per cell
    int32_t m_nRowsGiven = 0;
    std::vector<std::unique_ptr<CLabyrintheElement>> m_pieces;
    CLabyrintheElement* m_pToken = nullptr;
    CLabyrintheElement* m_pGoal = nullptr;
    // A piece found no free slot in a cell it entered (the move is refused).
    bool m_bOverflow = false;

private:
    QSTATUS AppendPiece(CLabyrintheElement* piece, const char* words);
    void HandEventFlags(const CLabyrintheElement* mover);
    uint32_t OpenDirections(bool noPush);
    void LeaveCell(CLabyrintheElement* piece, const SLabyrintheCell& cell, int32_t direction);
    void EnterCell(CLabyrintheElement* piece, const SLabyrintheCell& cell, int32_t direction);
    bool IsBlockCell(int32_t column, int32_t row) const;
    // The checks of a record read back, against the level's items and the record's own data.
    bool CheckRecord(uint32_t itemCount) const;
    bool CheckOccupancy() const;
};
