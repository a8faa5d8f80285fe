// Rules of the pipe mini-game, apart from drawing: the tile sheet and the board built from the
// level's parameter lines, the inputs and outputs, turns and exchanges of tiles, the water's flow
// and fill, the win test, the animation steps and the pointer rules on cells, and the saved
// record. The level object feeds it points in the board item's coordinates and draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

// Sides of a tile or of a cell, as bit masks.
enum : uint8_t {
    TUBE_LEFT = 1,
    TUBE_RIGHT = 2,
    TUBE_TOP = 4,
    TUBE_BOTTOM = 8
};

enum : int32_t {
    TUBING_TYPE_UNSET = 0,
    TUBING_TYPE_NORMAL = 1,
    TUBING_TYPE_TIMED = 2
};

enum : uint32_t {
    FILL_DRY = 0,
    FILL_WAITING = 1,
    FILL_FILLING = 2,
    FILL_FULL = 3,
    FILL_DRAINING = 4
};

// Move animations: an exchange by two clicks, a drop on another tile, a tile gliding back.
enum : int32_t {
    MOVE_NONE = 0,
    MOVE_EXCHANGE = 1,
    MOVE_DROP = 3,
    MOVE_RETURN = 4
};

// Tile word of a board cell: the sheet cell drawn there, and the output and input marks.
constexpr uint16_t TUBING_TILE_INDEX = 0x3FFF;
constexpr uint16_t TUBING_TILE_OUTPUT = 0x4000;
constexpr uint16_t TUBING_TILE_INPUT = 0x8000;
// Reached sets are 16 bits wide: a board tells at most 16 inputs (and 16 outputs) apart.
constexpr uint32_t TUBING_MAX_ENDS = 16;
// Sheet and board sides in cells.
constexpr uint32_t TUBING_MIN_SIDE = 2;
constexpr uint32_t TUBING_MAX_SIDE = 255;

struct STubingSheetCell {
    uint8_t movable;    // 0 after "static": neither turned nor moved
    uint16_t number;    // tile number of the sheet lines; 0 blank
    uint16_t reserved;  // 0xFFFF, kept in the record
    uint8_t openings;   // sides the pipe opens on
};

struct STubingBoardCell {
    uint16_t tile;          // sheet cell | TUBING_TILE_OUTPUT | TUBING_TILE_INPUT
    uint16_t home;          // cell where the board lines put this tile
    uint8_t startRotation;  // quarter turns
    uint8_t random;         // 1: a random start rotation at each reset
};

// An input or an output of the board.
struct STubingEnd {
    uint8_t reserved;
    uint16_t reached;  // outputs: bit k when input k's water reaches it
    uint16_t cell;
    uint8_t side;  // board side the water enters (input) or must leave (output) by; 0 left
};

struct STubingTileState {
    uint8_t rotation;    // quarter turns, 0 to 3
    float turnOffset;    // -1 to 0 while a quarter turn runs
    float fillDelay;     // ticks / 10 before the cell starts to fill
    float fillLevel;     // 0 dry to 1 full
    uint32_t fillState;  // FILL_*
};

// What a step of the animations asks of the level: the response callback's moving flag and the
// finish with its success flag (-1: nothing).
struct STubingStepEvents {
    int32_t nCallback = -1;
    int32_t nFinish = -1;
};

// Sounds a pointer rule asks for.
enum : int32_t {
    TUBING_SOUND_NONE = 0,
    TUBING_SOUND_CLICK = 1,
    TUBING_SOUND_NULL_CLICK = 2
};

class CTubingModel {
public:
    CTubingModel();

    // Random source of the reset's start rotations (default: a seeded generator of its own).
    void SetRandom(std::function<uint32_t()> random) { m_random = std::move(random); }
    void Seed(uint32_t seed);

    // Back to the created state: no sheet, board, ends or tile states; every cell index -1 and
    // every flag, offset and the selection colour 0. The random source stays.
    void Clear();

    // Parameter lines. Each answers QS_OK, QS_FAIL with a message (Error()), or QS_OUTOFMEMORY;
    // a failing line changes nothing unless said.
    QSTATUS SetSheetSize(int32_t columns, int32_t rows);
    QSTATUS AddSheetLine(const char* list);
    QSTATUS SetSheetTypes(const char* list);
    // A new board also empties the input and output lists.
    QSTATUS SetBoardSize(int32_t columns, int32_t rows);
    QSTATUS AddBoardLine(const char* list);
    // Sides are stored as their words are read: the words before a failing one stay.
    QSTATUS SetEndSides(const char* list);
    void SetGameType(int32_t type) { m_nGameType = type; }
    const char16_t* Error() const { return m_pszError; }

    // Commands.
    QSTATUS PrepareBoard();  // "reset": home order, start rotations, never left solved
    QSTATUS Reset();         // PrepareBoard, then running and, in the normal type, the water
    void Pause(bool paused) { m_bPaused = paused ? 1 : 0; }
    // "finished" of the timed type: the water is released; false when it finishes at once
    // (no tile states, or the water cannot leave the inputs): the caller then calls Finish(0).
    bool ReleaseWater();
    // Skip and cheat: solved, stopped.
    void MarkSolved();

    // Board geometry: the board item's rectangle cut into cells.
    void SetGeometry(float left, float top, float right, float bottom);
    // The cell whose open rectangle holds the point, or -1.
    int32_t CellAtPoint(float x, float y) const;
    void CellCentre(int32_t cell, float* x, float* y) const;

    // A quarter turn of a movable tile with an opening; false when it cannot turn.
    bool QuarterTurn(int32_t cell);
    // Quarter turns of a row or of a column (0-based); false when it is outside the board.
    bool TurnRow(int32_t row);
    bool TurnColumn(int32_t column);
    // Exchanges the board records and tile states of two cells and starts a move animation.
    void StartMove(int32_t kind, int32_t a, int32_t b, float returnX, float returnY, float returnZ);

    // Water: the flow from the inputs and the fill it starts; QS_FAIL when no wave got past the
    // input tiles.
    QSTATUS ComputeFlow();
    bool CheckSolved() const;
    // Whether the water would solve the board as its tiles now stand (no fill needed).
    bool WouldBeSolved() const;

    // Advances the turns, fills and the move animation by ticks of game time, then tests the
    // board on a still step as the end of a drawn frame does.
    STubingStepEvents Step(float ticks);

    // Pointer rules on the board (points in the board item's coordinates). Each answers 0 when
    // the gesture is the board's, QS_FAIL when not; *sound tells what to play.
    QSTATUS PointerDown(float x, float y);
    QSTATUS PointerMove(float x, float y);
    // *click: the release counts as a click of the cell: the level runs its click, then
    // EndPointerUp.
    QSTATUS PointerUp(float x, float y, int32_t* sound, bool* click);
    // The end of a release: the sound of a tile still dragged, and the gesture cleared.
    void EndPointerUp(bool failedDrop, int32_t* sound);
    // QS_NOTHANDLED: no cell there (the level hands the click to the base).
    QSTATUS Click(float x, float y, int32_t* sound);

    // The level's record after the common object state (without the item indexes and the
    // callback name, which the level writes first). A record read back is checked whole and
    // then replaces this model's state; a bad record changes nothing.
    bool Sync(CChunkSync& sync);

    // Queries.
    bool HasStates() const { return m_bHasStates != 0; }
    bool IsActive() const { return HasStates() && !m_bSuccess && !m_bPaused; }
    bool IsTurnable(int32_t cell) const;
    bool IsMovable(int32_t cell) const;
    uint32_t CellCount() const { return (uint32_t)m_nBoardColumns * m_nBoardRows; }
    uint32_t SheetCount() const { return (uint32_t)m_nSheetColumns * m_nSheetRows; }
    // The sheet cell drawn in a board cell (0 for an index outside the sheet).
    uint32_t SheetIndexOf(int32_t cell) const;
    const STubingSheetCell& SheetCellOf(int32_t cell) const;
    // Whether the cell's tile opens toward a board side as it is turned now.
    bool OpensToward(int32_t cell, uint8_t side) const;
    uint32_t ReachedSetOf(int32_t cell) const { return m_flow.ReachedSet((uint32_t)cell); }

    // State (read by the level and the tests).
    uint16_t m_nSheetColumns = 0, m_nSheetRows = 0;
    uint16_t m_nBoardColumns = 0, m_nBoardRows = 0;
    uint32_t m_nSheetLines = 0, m_nBoardLines = 0;
    std::vector<STubingSheetCell> m_sheet;
    std::vector<STubingBoardCell> m_board;
    std::vector<STubingEnd> m_inputs;
    std::vector<STubingEnd> m_outputs;
    std::vector<STubingTileState> m_states;
    uint8_t m_bHasStates = 0;

    int32_t m_nGameType = TUBING_TYPE_UNSET;
    int32_t m_nMoveKind = MOVE_NONE;
    int32_t m_nMoveA = -1, m_nMoveB = -1;
    float m_fMoveProgress = 0.0f;
    uint32_t m_nSelectedColor = 0;
    float m_fCellWidth = 0.0f, m_fCellHeight = 0.0f, m_fOriginX = 0.0f, m_fOriginY = 0.0f;
    uint8_t m_bFinishedCommand = 0, m_bRunning = 0, m_bPaused = 0, m_bSuccess = 0;
    int32_t m_nSelection = -1;  // hovered drop target or selected cell
    int32_t m_nRememberedSelection = -1;
    int32_t m_nPressedCell = -1;
    int32_t m_nDraggedCell = -1;
    float m_vDragOffset[3] = {0, 0, 0};
    float m_vReturnOffset[3] = {0, 0, 0};
    float m_fLargestDrag = 0.0f;
    float m_fLastX = 0.0f, m_fLastY = 0.0f;
    uint32_t m_nMovingTiles = 0;  // cells that moved in the last step

private:
    // A flood: per cell its wave (0 not reached), the input that reached it first and its
    // openings as turned now (0xFF: not looked at), in one word; its fill step and the inputs
    // whose water reaches it.
    struct SFlowCell {
        uint16_t wave;
        uint8_t label;
        uint8_t open;
    };
    struct SFlood {
        std::vector<SFlowCell> cells;
        std::vector<uint16_t> step;
        std::vector<uint16_t> reached;
        bool Reached(uint32_t cell) const { return cell < cells.size() && cells[cell].wave != 0; }
        uint32_t ReachedSet(uint32_t cell) const { return Reached(cell) ? reached[cell] : 0; }
        void Clear()
        {
            std::vector<SFlowCell>().swap(cells);
            std::vector<uint16_t>().swap(step);
            std::vector<uint16_t>().swap(reached);
        }
    };

    QSTATUS Fail(const char16_t* message);
    void TilesChanged()
    {
        m_bTileOpeningsStale = true;
        m_bFillTracked = false;
    }
    // The fill change of one cell, reached by this flood or not.
    void FillCell(STubingTileState& state, bool reached, uint16_t step);
    uint32_t NextRandom();
    void ClearPointer();
    // Floods from the inputs into m_flow (wave, step, reached set); the number of cells reached
    // past the inputs.
    uint32_t Flood(SFlood& flow) const;
    bool SolvedBy(const SFlood& flow, bool needFull) const;
    void ApplyFill(const SFlood& flow);
    // Turns tiles until the water would not solve the board (when some turn can do it).
    void UnsolveStart();
    // Advances a cell's fill; true while it waits, fills or drains.
    static bool StepFill(STubingTileState& state, float ticks);

    std::function<uint32_t()> m_random;
    uint32_t m_nSeed = 0x2545F491u;
    const char16_t* m_pszError = nullptr;
    SFlood m_flow;
    // Work list of the flood, kept between floods.
    mutable std::vector<int32_t> m_queue;
    // The sheet openings of the tile in each cell, made again after the board or the sheet
    // changes.
    mutable std::vector<uint8_t> m_tileOpenings;
    mutable bool m_bTileOpeningsStale = true;
    // The cells the last flood reached: only they and this flood's can change their fill (a
    // full pass is made when the fill states came from elsewhere).
    std::vector<int32_t> m_lastReached;
    bool m_bFillTracked = false;
    const uint8_t* TileOpenings() const;
    uint32_t m_nPreviousMoving = 0;
};
