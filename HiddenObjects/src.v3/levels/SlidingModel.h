// Rules of the sliding-block puzzle, apart from drawing: a reference picture cut into cells whose
// numbers make blocks, a board on which block instances are placed, dragging one block at a time
// along its axes with collision, the key block that must cover every exit cell, and the saved
// record.
#pragma once

#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/levels/LevelParameterHost.h"
#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

constexpr uint16_t SLIDING_EMPTY = 0xFFFF;
constexpr uint16_t SLIDING_EXIT = 0x4000;
constexpr uint16_t SLIDING_KEY = 0x8000;
constexpr uint16_t SLIDING_NUMBER_MASK = 0x3FFF;

// Block modes of the reference cells' numbers, and the slide flags of a block.
enum : uint8_t {
    SLIDING_MODE_STATIC = 0,
    SLIDING_MODE_X = 1,
    SLIDING_MODE_Y = 2,
    SLIDING_MODE_XY = 3,
    SLIDING_MODE_AUTO = 255,
};

struct SSlidingTile {
    uint16_t x, y;       // column and row of its instance's origin, SLIDING_EMPTY for none
    uint16_t piece;      // reference cell drawn here
    uint16_t block;      // block index
    uint16_t instance;   // tiles of one instance move together
    int16_t flags;       // SLIDING_EXIT, SLIDING_KEY (negative: a key block tile)

    bool IsEmpty() const { return piece == SLIDING_EMPTY; }
};

struct SSlidingCell {
    int32_t dx, dy;    // offset from the block origin
    int32_t ref;       // reference cell index
};

struct SSlidingBlock {
    uint16_t originX, originY;   // reference column and row of its first cell
    std::vector<SSlidingCell> cells;
    uint8_t mode;                // SLIDING_MODE_X and SLIDING_MODE_Y bits
};

// What a release did.
struct SSlidingRelease {
    bool bMoved = false;
    bool bSolved = false;
};

class CSlidingModel {
public:
    // Largest side of the reference grid and the board (sizes are taken as bytes).
    static constexpr uint32_t MAX_SIDE = 255;

    // One setObjectParameters key: QS_HANDLED, or QS_FAIL / QS_OUTOFMEMORY after a report.
    QSTATUS SetParameter(const char* key, const char* value, const SLevelParameterHost& host);
    // Everything but nothing: the state of a level before its script sets it up.
    void Clear();

    // Blocks, board and exit side from the parameters; QS_FAIL when they do not make a puzzle
    // (the failure text in *reason when given).
    QSTATUS Build(const char** reason = nullptr);
    // Board geometry from the board element's rectangle (x0, y0, x1, y1).
    void SetBoardRect(float x0, float y0, float x1, float y1);
    // "reset": a new game from the initial tiles.
    QSTATUS Reset();

    // A press at (x, y) in board space: true when it lies on a cell (the press is taken); the
    // block there, if it can move, becomes the dragged block.
    bool Press(float x, float y);
    void Move(float x, float y);
    SSlidingRelease Release();
    bool IsSolved() const;
    // The cell strictly inside which (x, y) lies, false outside the board.
    bool FindCell(float x, float y, int32_t* column, int32_t* row) const;
    bool CanMoveBlock(uint32_t cell, int32_t dx, int32_t dy) const;
    // The instance being dragged, -1 none.
    int32_t DraggedInstance() const;

    // The saved record (both directions), every value read back checked; the caller reads into a
    // fresh model and keeps it only on success.
    bool Sync(CChunkSync& s, uint32_t elementCount);

    bool HasGame() const { return !m_current.empty(); }
    uint32_t BoardCells() const { return (uint32_t)m_nBoardCols * m_nBoardRows; }
    uint32_t RefCells() const { return (uint32_t)m_nRefCols * m_nRefRows; }
    const SSlidingTile& Tile(uint32_t cell) const { return m_current[cell]; }

    int32_t m_nBoardElement = -1;
    uint16_t m_nRefCols = 0, m_nRefRows = 0;
    std::vector<uint16_t> m_refGrid;
    std::vector<SSlidingBlock> m_blocks;
    uint16_t m_nBoardCols = 0, m_nBoardRows = 0;
    int32_t m_nExitSide = 0;   // 3 first column, 4 last column
    std::vector<SSlidingTile> m_initial;
    std::vector<SSlidingTile> m_current;
    int32_t m_nRefLines = 0, m_nBoardLines = 0;
    std::vector<uint16_t> m_layout;
    std::vector<uint8_t> m_blockModes;
    float m_fTileWidth = 0.0f, m_fTileHeight = 0.0f, m_fOriginX = 0.0f, m_fOriginY = 0.0f;
    uint8_t m_bPaused = 0, m_bDone = 0, m_bSolved = 0;
    float m_fExitProgress = 0.0f;

    // The current press.
    int32_t m_nDragTileX = -1, m_nDragTileY = -1;
    int32_t m_nPressedCol = -1, m_nPressedRow = -1;
    float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f;
    float m_fLastX = 0.0f, m_fLastY = 0.0f;
    float m_fMinX = 0.0f, m_fMinY = 0.0f, m_fMaxX = 0.0f, m_fMaxY = 0.0f;

private:
    QSTATUS AddRefLine(const char* list, const SLevelParameterHost& host);
    QSTATUS AddBoardLine(const char* list, const SLevelParameterHost& host);
    QSTATUS SetRefType(const char* list, const SLevelParameterHost& host);
    // Builds into the given tables without touching the model.
    bool BuildBlocks(std::vector<SSlidingBlock>* blocks, const char** reason) const;
    bool BuildBoard(const std::vector<SSlidingBlock>& blocks, std::vector<SSlidingTile>* tiles,
                    const char** reason) const;
    // Checks that complete grids make a puzzle; reports and fails otherwise.
    QSTATUS CheckComplete(const char* list, const SLevelParameterHost& host);
    void ComputeDragRange(uint32_t cell);
    void ClearPress();
};
