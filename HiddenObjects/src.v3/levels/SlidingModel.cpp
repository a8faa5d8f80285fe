/*
 * Holds the rules of a sliding block puzzle, from its text parameters to the win test and the
 * saved record. SetParameter collects a reference grid that defines the blocks and a board layout
 * that places copies of them; Build turns both into blocks and start tiles. Reset then copies the
 * start tiles to the current board, which Press, Move and Release work on, with the cell size
 * taken from SetBoardRect. A press computes how far the block may go, moves only change an offset
 * within that range, and the release alone changes tiles. Sync writes or reads the same state with
 * one sequence of calls.
 */
#include "HiddenObjects/src.v3/levels/SlidingModel.h"

#include <cmath>
#include <cstring>
#include <new>

#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"

namespace {

// The flags stay 0 here, apart from the five SLIDING_EMPTY fields, because an empty cell can still
// carry flags; code that empties a cell puts them back afterwards.
const SSlidingTile kEmptyTile = {SLIDING_EMPTY, SLIDING_EMPTY, SLIDING_EMPTY, SLIDING_EMPTY, SLIDING_EMPTY, 0};

// A side given to "..._row_col": the low byte, at least 2.
uint16_t Side(int32_t value)
{
    // The value is cut to a byte before the lower limit is applied: 261 gives 5, 256 gives 0 and
    // so 2, and -1 gives 255.
    const uint8_t b = (uint8_t)value;
    return b < 2 ? 2 : b;
}

// Sets count copies of fill, dropping the old content, and turns a failed allocation into false so
// that the caller can answer QS_OUTOFMEMORY.
template <class T>
bool Resize(std::vector<T>* v, size_t count, const T& fill)
{
    try {
        v->assign(count, fill);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct ModeWord {
    const char* word;
    uint8_t mode;
};
const ModeWord kModeWords[] = {
    {"slide_x", SLIDING_MODE_X}, {"slide_y", SLIDING_MODE_Y}, {"slide_xy", SLIDING_MODE_XY},
    {"auto", SLIDING_MODE_AUTO}, {"static", SLIDING_MODE_STATIC},
};

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Whole cells a drag of offset moves: the smallest k with |offset| <= (k + 0.5) x size.
int32_t CellsMoved(float offset, float size, int32_t limit)
{
    // Written as a negation so that a NaN size also ends here, as do zero and negative ones.
    if (!(size > 0.0f))
        return 0;
    const float a = std::fabs(offset);
    int32_t k = 0;
    // With a size of 40, an offset of 100 gives 2, since 100 is not above 2.5 x 40, while 101
    // gives 3. The limit ends the loop for a huge offset.
    while (k < limit && a > ((float)k + 0.5f) * size)
        k++;
    return offset < 0.0f ? -k : k;
}

}  // namespace

// Assigning a new object also drops the parameters, so sizes, lines and modes have to be given
// again before the next Build.
void CSlidingModel::Clear()
{
    *this = CSlidingModel();
}

// ---------------------------------------------------------------------------------------------
// Parameters

QSTATUS CSlidingModel::SetParameter(const char* key, const char* value, const SLevelParameterHost& host)
{
    // A missing or unknown key is answered with QS_HANDLED and changes nothing; a missing value is
    // read as an empty string.
    if (!key)
        return QS_HANDLED;
    if (!value)
        value = "";
    if (std::strcmp(key, "sliding_game_play") == 0) {
        const int32_t element = host.findElement(value);
        if (element < 0) {
            host.report(u"unrecognize element %S", value);
            return QS_FAIL;
        }
        m_nBoardElement = element;
        m_bDone = 0;
    } else if (std::strcmp(key, "sliding_ref_row_col") == 0) {
        // The first number is taken as the columns and the second as the rows. Giving the size
        // clears the grid, puts the block modes back to auto and restarts the line count, so it
        // must come before the lines and the "sliding_set_ref_type" calls.
        int32_t cols = 0, rows = 0;
        LevelParseSize(value, &cols, &rows);
        const uint16_t c = Side(cols), r = Side(rows);
        if (!Resize(&m_refGrid, (size_t)c * r, (uint16_t)0) ||
            !Resize(&m_blockModes, (size_t)c * r, (uint8_t)SLIDING_MODE_AUTO))
            return QS_OUTOFMEMORY;
        m_nRefCols = c;
        m_nRefRows = r;
        m_nRefLines = 0;
    } else if (std::strcmp(key, "sliding_add_ref_line") == 0) {
        return AddRefLine(value, host);
    } else if (std::strcmp(key, "sliding_set_ref_type") == 0) {
        return SetRefType(value, host);
    } else if (std::strcmp(key, "sliding_board_row_col") == 0) {
        // As with the reference, a new size wipes the layout and restarts its line count. The
        // start tiles get the matching size here, but their real content comes from Build.
        int32_t cols = 0, rows = 0;
        LevelParseSize(value, &cols, &rows);
        const uint16_t c = Side(cols), r = Side(rows);
        if (!Resize(&m_initial, (size_t)c * r, SSlidingTile{}) || !Resize(&m_layout, (size_t)c * r, (uint16_t)0))
            return QS_OUTOFMEMORY;
        m_nBoardCols = c;
        m_nBoardRows = r;
        m_nBoardLines = 0;
    } else if (std::strcmp(key, "sliding_add_board_line") == 0) {
        return AddBoardLine(value, host);
    }
    return QS_HANDLED;
}

// Stores the next row of the reference: 0 is no block, other values are block numbers. A short
// line leaves the rest of its row at 0. A refused line leaves grid and count as they were, so it
// can be given again.
QSTATUS CSlidingModel::AddRefLine(const char* list, const SLevelParameterHost& host)
{
    if (m_nRefLines >= (int32_t)m_nRefRows) {
        host.report(u"too many call of \"sliding_add_ref_line\"", list);
        return QS_FAIL;
    }
    std::vector<uint16_t> row;
    bool inRange = true;
    LevelForEachToken(list, [&](const char* token, uint32_t) {
        const int32_t v = LevelParseInt(token);
        // The range is tested on the 32-bit value, before it is cut to 16 bits, so 65537 is
        // refused and not taken for 1.
        inRange = inRange && v >= 0 && (uint32_t)v < RefCells();
        row.push_back((uint16_t)v);
    });
    if (row.size() > m_nRefCols) {
        host.report(u"too many values in the line %S", list);
        return QS_FAIL;
    }
    if (!inRange) {
        host.report(u"value outside the reference cells in %S", list);
        return QS_FAIL;
    }
    const std::vector<uint16_t> before = m_refGrid;
    std::copy(row.begin(), row.end(), m_refGrid.begin() + (size_t)m_nRefLines * m_nRefCols);
    // The line must be stored and counted before the check, because CheckComplete reads the grid
    // and compares the count with the number of rows. Both are undone if it fails.
    m_nRefLines++;
    const QSTATUS status = CheckComplete(list, host);
    if (status != QS_HANDLED) {
        m_refGrid = before;
        m_nRefLines--;
    }
    return status;
}

// Stores the next row of the board in the same way as AddRefLine, with an optional mark before
// each number: "@3" is block 3 with SLIDING_EXIT, "*2" is block 2 with SLIDING_KEY.
QSTATUS CSlidingModel::AddBoardLine(const char* list, const SLevelParameterHost& host)
{
    if (m_nBoardLines >= (int32_t)m_nBoardRows) {
        host.report(u"too many call of \"sliding_add_board_line\"", list);
        return QS_FAIL;
    }
    std::vector<uint16_t> row;
    LevelForEachToken(list, [&](const char* token, uint32_t) {
        uint16_t flags = 0;
        if (*token == '@')
            flags = SLIDING_EXIT, token++;
        else if (*token == '*')
            flags = SLIDING_KEY, token++;
        // The number is cut to its low byte, which keeps it clear of the flag bits. Whether such a
        // block exists is tested later, in BuildBoard, as the reference may still be incomplete at
        // this point.
        row.push_back((uint16_t)(flags | (uint8_t)LevelParseInt(token)));
    });
    if (row.size() > m_nBoardCols) {
        host.report(u"too many values in the line %S", list);
        return QS_FAIL;
    }
    const std::vector<uint16_t> before = m_layout;
    std::copy(row.begin(), row.end(), m_layout.begin() + (size_t)m_nBoardLines * m_nBoardCols);
    m_nBoardLines++;
    const QSTATUS status = CheckComplete(list, host);
    if (status != QS_HANDLED) {
        m_layout = before;
        m_nBoardLines--;
    }
    return status;
}

// Reads the list from left to right: "char=" selects a block, and a "mode=" after it sets that
// block's mode. Thus "char=2" followed by "mode=slide_x" writes m_blockModes[1]. The selection
// lasts for this list only, and tokens with another start are ignored.
QSTATUS CSlidingModel::SetRefType(const char* list, const SLevelParameterHost& host)
{
    int32_t selected = -1;
    QSTATUS status = QS_HANDLED;
    LevelForEachToken(list, [&](const char* token, uint32_t length) {
        // The lambda cannot stop the walk over the tokens, so after an error the remaining ones
        // are skipped here.
        if (status != QS_HANDLED)
            return;
        if (std::strncmp(token, "char=", 5) == 0) {
            const int32_t n = LevelParseInt(token + 5);
            if (n < 1 || (uint32_t)n > RefCells()) {
                host.report(u"invalid char call of \"sliding_set_ref_type\"", list);
                status = QS_FAIL;
                return;
            }
            selected = n;
        } else if (std::strncmp(token, "mode=", 5) == 0) {
            if (selected < 0) {
                host.report(u"undefined char call of \"sliding_set_ref_type\"", list);
                status = QS_FAIL;
                return;
            }
            // The word is delimited by the token's length, with trailing blanks cut: "mode=slide_x
            // " has length 13, end becomes 12 and 7 characters are compared. Testing the lengths
            // first keeps "slide_x" from matching the start of "slide_xy".
            uint32_t end = length;
            while (end > 5 && (token[end - 1] == ' ' || token[end - 1] == '\t'))
                end--;
            for (const ModeWord& m : kModeWords)
                if (std::strlen(m.word) == end - 5 && std::strncmp(token + 5, m.word, end - 5) == 0) {
                    m_blockModes[(size_t)selected - 1] = m.mode;
                    return;
                }
            host.report(u"invalid mode call of \"sliding_set_ref_type\"", list);
            status = QS_FAIL;
        }
    });
    return status;
}

// A trial build into local vectors, which are then dropped, so that a bad line is reported when it
// is given. The reference is tested once its last line is in. The board needs the blocks, so it is
// tested by whichever of the two is completed last.
QSTATUS CSlidingModel::CheckComplete(const char* list, const SLevelParameterHost& host)
{
    const bool refDone = m_nRefRows && m_nRefLines == (int32_t)m_nRefRows;
    const bool boardDone = m_nBoardRows && m_nBoardLines == (int32_t)m_nBoardRows;
    const char* reason = nullptr;
    std::vector<SSlidingBlock> blocks;
    std::vector<SSlidingTile> tiles;
    if (refDone && !BuildBlocks(&blocks, &reason)) {
        host.report(u"%S", reason);
        return QS_FAIL;
    }
    if (refDone && boardDone && !BuildBoard(blocks, &tiles, &reason)) {
        host.report(u"%S", reason);
        return QS_FAIL;
    }
    (void)list;
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Building

bool CSlidingModel::BuildBlocks(std::vector<SSlidingBlock>* out, const char** reason) const
{
    // The highest number in the grid gives the block count; number n becomes blocks[n - 1].
    const uint32_t cells = RefCells();
    uint32_t count = 0;
    for (uint32_t k = 0; k < cells && k < m_refGrid.size(); k++)
        if (m_refGrid[k] > count)
            count = m_refGrid[k];
    std::vector<SSlidingBlock> blocks;
    try {
        blocks.resize(count);
        std::vector<int32_t> minX(count, INT32_MAX), maxX(count, -1), minY(count, INT32_MAX), maxY(count, -1);
        for (uint32_t k = 0; k < cells; k++) {
            const uint16_t v = m_refGrid[k];
            if (!v)
                continue;
            SSlidingBlock& b = blocks[v - 1u];
            const int32_t x = (int32_t)(k % m_nRefCols), y = (int32_t)(k / m_nRefCols);
            // The first cell met in row order becomes the block's origin, and the others are
            // stored relative to it. For the rows "0 1 0" and "1 1 1" the origin is (1, 0) and the
            // second row gives the offsets (-1, 1), (0, 1) and (1, 1). So dx can be negative, dy
            // cannot.
            if (b.cells.empty()) {
                b.originX = (uint16_t)x;
                b.originY = (uint16_t)y;
            }
            b.cells.push_back({x - b.originX, y - b.originY, (int32_t)k});
            minX[v - 1u] = std::min(minX[v - 1u], x);
            maxX[v - 1u] = std::max(maxX[v - 1u], x);
            minY[v - 1u] = std::min(minY[v - 1u], y);
            maxY[v - 1u] = std::max(maxY[v - 1u], y);
        }
        for (uint32_t k = 0; k < count; k++) {
            SSlidingBlock& b = blocks[k];
            // A grid with the numbers 1 and 3 but no 2 ends here, as blocks[1] has received no
            // cell.
            if (b.cells.empty()) {
                *reason = "block numbers of the reference must run from 1 without gaps";
                return false;
            }
            const uint8_t mode = m_blockModes[k];
            if (mode == SLIDING_MODE_AUTO) {
                // Auto lets a block slide along its longer side. A block of 3 x 2 cells has w = 2
                // and h = 1 and moves in x; with equal sides it may move both ways.
                const int32_t w = maxX[k] - minX[k], h = maxY[k] - minY[k];
                b.mode = w > h ? SLIDING_MODE_X : (h > w ? SLIDING_MODE_Y : SLIDING_MODE_XY);
            } else {
                // The mask lets only axis bits through; ComputeDragRange and Move test them one by
                // one.
                b.mode = mode & SLIDING_MODE_XY;
            }
        }
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
        return false;
    }
    *out = std::move(blocks);
    return true;
}

// Lays the blocks on the board according to m_layout. The work is done on a copy of the layout,
// from which each placed cell is struck out, and out is written only on success.
bool CSlidingModel::BuildBoard(const std::vector<SSlidingBlock>& blocks, std::vector<SSlidingTile>* out,
                               const char** reason) const
{
    const uint32_t cells = BoardCells();
    std::vector<uint16_t> copy = m_layout;
    std::vector<SSlidingTile> tiles(cells, kEmptyTile);
    for (uint32_t k = 0; k < cells; k++) {
        tiles[k].flags = (int16_t)(m_layout[k] & (SLIDING_EXIT | SLIDING_KEY));
        if ((m_layout[k] & SLIDING_NUMBER_MASK) > blocks.size()) {
            *reason = "a block of the board is not in the reference";
            return false;
        }
    }
    uint32_t instance = 0;
    for (uint32_t k = 0; k < blocks.size(); k++) {
        const uint16_t number = (uint16_t)(k + 1);
        bool first = true;
        // Each pass takes the first cell left with this number as the origin of one more copy of
        // the block. For a block of two cells side by side, the row "1 1 1 1" gives instance 0 on
        // columns 0 and 1, then instance 1 on columns 2 and 3.
        for (;;) {
            uint32_t at = cells;
            for (uint32_t c = 0; c < cells && at == cells; c++)
                if (first ? (copy[c] & SLIDING_NUMBER_MASK) == number : copy[c] == number)
                    at = c;
            if (at == cells)
                break;
            first = false;
            const int32_t column = (int32_t)(at % m_nBoardCols), row = (int32_t)(at / m_nBoardCols);
            for (const SSlidingCell& cell : blocks[k].cells) {
                const int32_t x = column + cell.dx, y = row + cell.dy;
                const uint32_t target = (uint32_t)(y * m_nBoardCols + x);
                // The order of the tests matters: target is a valid index only once x and y are
                // known to be on the board.
                if (x < 0 || y < 0 || x >= m_nBoardCols || y >= m_nBoardRows || !tiles[target].IsEmpty() ||
                    (copy[target] & SLIDING_NUMBER_MASK) != number) {
                    *reason = "a block of the board does not fit its place";
                    return false;
                }
                SSlidingTile& t = tiles[target];
                // Every tile of a copy stores the place of the copy's origin, not its own.
                // CanMoveBlock relies on this to find the whole block from any of its tiles.
                t.x = (uint16_t)column;
                t.y = (uint16_t)row;
                t.piece = (uint16_t)cell.ref;
                t.block = (uint16_t)k;
                t.instance = (uint16_t)instance;
                copy[target] = 0;
            }
            // Counted across all blocks, so two copies of the same block have different instances
            // and obstruct each other.
            instance++;
        }
    }
    *out = std::move(tiles);
    return true;
}

// Makes the blocks and the start tiles from complete parameters. The members are replaced only
// after every test has passed, so a failure keeps the previous ones. The current board is not
// touched; Reset has to follow before the new start position is in play.
QSTATUS CSlidingModel::Build(const char** reason)
{
    const char* why = "the reference or the board is not complete";
    std::vector<SSlidingBlock> blocks;
    std::vector<SSlidingTile> tiles;
    bool ok = RefCells() && BoardCells() && m_nRefLines == (int32_t)m_nRefRows &&
              m_nBoardLines == (int32_t)m_nBoardRows;
    // BuildBoard lets a failed allocation through, so it is caught here and given a reason like
    // the other failures.
    try {
        ok = ok && BuildBlocks(&blocks, &why) && BuildBoard(blocks, &tiles, &why);
    } catch (const std::bad_alloc&) {
        ok = false;
        why = "out of memory";
    }
    int32_t side = 0;
    for (uint32_t k = 0; ok && k < tiles.size(); k++) {
        if (!(tiles[k].flags & SLIDING_EXIT))
            continue;
        const uint32_t column = k % m_nBoardCols;
        // Side 3 is the first column and 4 the last. With exits in both, the last one in row order
        // decides; exit cells in other columns do not set a side.
        if (column == 0)
            side = 3;
        if (column + 1 == m_nBoardCols)
            side = 4;
    }
    if (ok && side == 0) {
        ok = false;
        why = "no exit cell in the first or last column";
    }
    if (!ok) {
        if (reason)
            *reason = why;
        return QS_FAIL;
    }
    m_blocks = std::move(blocks);
    m_initial = std::move(tiles);
    m_nExitSide = side;
    return QS_OK;
}

void CSlidingModel::SetBoardRect(float x0, float y0, float x1, float y1)
{
    // A rectangle 400 wide with 4 columns gives cells of 100. Without columns or rows the size is
    // 0, which avoids a division by zero, and FindCell then finds nothing.
    m_fTileWidth = m_nBoardCols ? (x1 - x0) / m_nBoardCols : 0.0f;
    m_fTileHeight = m_nBoardRows ? (y1 - y0) / m_nBoardRows : 0.0f;
    m_fOriginX = x0;
    m_fOriginY = y0;
}

QSTATUS CSlidingModel::Reset()
{
    if (m_initial.size() != BoardCells() || m_blocks.empty())
        return QS_FAIL;
    try {
        // The start tiles are copied, not moved: IsSolved still reads the exits from them, and a
        // later reset needs them again.
        m_current = m_initial;
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    m_bPaused = m_bDone = m_bSolved = 0;
    m_fExitProgress = 0.0f;
    ClearPress();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Play

void CSlidingModel::ClearPress()
{
    // -1 stands for no tile. The zero ranges matter too, because ComputeDragRange fills in only
    // the axes that the block's mode allows.
    m_nDragTileX = m_nDragTileY = -1;
    m_nPressedCol = m_nPressedRow = -1;
    m_fOffsetX = m_fOffsetY = 0.0f;
    m_fLastX = m_fLastY = 0.0f;
    m_fMinX = m_fMinY = m_fMaxX = m_fMaxY = 0.0f;
}

bool CSlidingModel::FindCell(float x, float y, int32_t* column, int32_t* row) const
{
    for (int32_t c = 0; c < m_nBoardCols; c++) {
        // Both comparisons are strict, so a point exactly on a grid line belongs to no cell: with
        // cells of 100 starting at 0, x = 100 is in neither column 0 nor column 1.
        if (!(m_fOriginX + c * m_fTileWidth < x && x < m_fOriginX + (c + 1) * m_fTileWidth))
            continue;
        for (int32_t r = 0; r < m_nBoardRows; r++)
            if (m_fOriginY + r * m_fTileHeight < y && y < m_fOriginY + (r + 1) * m_fTileHeight) {
                *column = c;
                *row = r;
                return true;
            }
    }
    return false;
}

// Tells whether the block that owns this tile would fit when shifted by dx, dy cells. Only the
// final place is tested, not the cells on the way, so a path must be tried step by step.
bool CSlidingModel::CanMoveBlock(uint32_t cell, int32_t dx, int32_t dy) const
{
    if (cell >= m_current.size())
        return false;
    const SSlidingTile& tile = m_current[cell];
    if (tile.IsEmpty() || tile.block >= m_blocks.size())
        return false;
    for (const SSlidingCell& c : m_blocks[tile.block].cells) {
        const int32_t x = tile.x + dx + c.dx, y = tile.y + dy + c.dy;
        if (x < 0 || y < 0 || x >= m_nBoardCols || y >= m_nBoardRows)
            return false;
        const SSlidingTile& there = m_current[(size_t)y * m_nBoardCols + x];
        // Cells held by the block itself do not count as taken; otherwise a block two cells long
        // could not move by one cell along its length.
        if (!there.IsEmpty() && there.instance != tile.instance)
            return false;
    }
    return true;
}

// Finds the limits of a drag, in scene units, by trying one more cell at a time until the block
// hits something. The caller must have cleared the ranges and checked that the cell holds a tile
// with a valid block.
void CSlidingModel::ComputeDragRange(uint32_t cell)
{
    const SSlidingTile& tile = m_current[cell];
    const uint8_t mode = m_blocks[tile.block].mode;
    auto steps = [&](int32_t sx, int32_t sy, int32_t origin, int32_t size) {
        int32_t n = 0;
        // One of sx and sy is 0, so their sum is the direction. On a free board of 6 columns, a
        // block of two cells in a row with its origin in column 1 can go 1 cell left and 3 right;
        // with a cell width of 50 the range is -50 to 150.
        while (origin + (n + 1) * (sx + sy) >= 0 && origin + (n + 1) * (sx + sy) < size &&
               CanMoveBlock(cell, (n + 1) * sx, (n + 1) * sy))
            n++;
        return n;
    };
    if (mode & SLIDING_MODE_X) {
        m_fMinX = -(float)steps(-1, 0, tile.x, m_nBoardCols) * m_fTileWidth;
        m_fMaxX = (float)steps(1, 0, tile.x, m_nBoardCols) * m_fTileWidth;
    }
    if (mode & SLIDING_MODE_Y) {
        m_fMinY = -(float)steps(0, -1, tile.y, m_nBoardRows) * m_fTileHeight;
        m_fMaxY = (float)steps(0, 1, tile.y, m_nBoardRows) * m_fTileHeight;
    }
}

// Starts a press. True means that a board cell was hit, even an empty one or one whose block is
// stuck; the drag tiles tell whether something can be dragged.
bool CSlidingModel::Press(float x, float y)
{
    ClearPress();
    int32_t column = -1, row = -1;
    if (!HasGame() || !FindCell(x, y, &column, &row))
        return false;
    m_nPressedCol = column;
    m_nPressedRow = row;
    const uint32_t cell = (uint32_t)(row * m_nBoardCols + column);
    if (!m_current[cell].IsEmpty() && m_current[cell].block < m_blocks.size()) {
        ComputeDragRange(cell);
        // Both drag tiles can be set here when the block is free in both directions; the first
        // effective Move then drops one of them. A limit of -0.0 compares equal to 0 and so does
        // not count as room.
        if (m_fMinX != 0.0f || m_fMaxX != 0.0f)
            m_nDragTileX = (int32_t)cell;
        if (m_fMinY != 0.0f || m_fMaxY != 0.0f)
            m_nDragTileY = (int32_t)cell;
    }
    m_fOffsetX = m_fOffsetY = 0.0f;
    m_fLastX = x;
    m_fLastY = y;
    return true;
}

void CSlidingModel::Move(float x, float y)
{
    const float dx = x - m_fLastX, dy = y - m_fLastY;
    // The pointer is stored before any early return, so a step that moves nothing is not added to
    // the next one.
    m_fLastX = x;
    m_fLastY = y;
    const int32_t cell = m_nDragTileX >= 0 ? m_nDragTileX : m_nDragTileY;
    // A move of nothing chooses no axis.
    if (cell < 0 || (dx == 0.0f && dy == 0.0f))
        return;
    const uint8_t mode = m_blocks[m_current[(uint32_t)cell].block].mode;
    // The first step that is applied fixes the axis until the release, by clearing the other drag
    // tile. Only a step with more x than y goes to x; a tie goes to y. Once x is fixed, mainly
    // vertical steps are ignored.
    if ((m_fMinX != 0.0f || m_fMaxX != 0.0f) && (mode & SLIDING_MODE_X) && std::fabs(dy) < std::fabs(dx) &&
        m_nDragTileX >= 0) {
        m_nDragTileY = -1;
        // Distance beyond the limit is not remembered: at an offset of 140 with a limit of 150, a
        // step of 30 gives 150, and a following step of -10 gives 140 at once.
        m_fOffsetX = Clamp(m_fOffsetX + dx, m_fMinX, m_fMaxX);
    } else if ((m_fMinY != 0.0f || m_fMaxY != 0.0f) && (mode & SLIDING_MODE_Y) && m_nDragTileY >= 0) {
        m_nDragTileX = -1;
        m_fOffsetY = Clamp(m_fOffsetY + dy, m_fMinY, m_fMaxY);
    }
}

// The instance identifies the whole dragged block, whichever of its tiles was pressed; -1 when
// nothing is dragged.
int32_t CSlidingModel::DraggedInstance() const
{
    const int32_t cell = m_nDragTileX >= 0 ? m_nDragTileX : m_nDragTileY;
    return cell >= 0 && (uint32_t)cell < m_current.size() ? m_current[(uint32_t)cell].instance : -1;
}

SSlidingRelease CSlidingModel::Release()
{
    SSlidingRelease result;
    const int32_t cell = m_nDragTileX >= 0 ? m_nDragTileX : m_nDragTileY;
    int32_t rows = 0, columns = 0;
    // The drag counts only beyond half a cell: with a height of 40, an offset of -50 gives -1 row
    // and one of -20 gives none. Move keeps to one axis, so at most one offset differs from 0.
    if (m_fOffsetY < -m_fTileHeight / 2 || m_fOffsetY > m_fTileHeight / 2)
        rows = CellsMoved(m_fOffsetY, m_fTileHeight, m_nBoardRows);
    else if (m_fOffsetX < -m_fTileWidth / 2 || m_fOffsetX > m_fTileWidth / 2)
        columns = CellsMoved(m_fOffsetX, m_fTileWidth, m_nBoardCols);
    if (cell >= 0 && (rows || columns) && CanMoveBlock((uint32_t)cell, columns, rows)) {
        const uint16_t instance = m_current[(uint32_t)cell].instance;
        // The block is lifted completely before it is set down from the snapshot, because its old
        // and new cells can overlap; moving tile by tile could erase some already moved.
        const std::vector<SSlidingTile> snapshot = m_current;
        for (SSlidingTile& t : m_current)
            if (!t.IsEmpty() && t.instance == instance) {
                const int16_t flags = t.flags;
                t = kEmptyTile;
                t.flags = flags;
            }
        const uint32_t cells = BoardCells();
        for (uint32_t k = 0; k < cells; k++) {
            const SSlidingTile& t = snapshot[k];
            if (t.IsEmpty() || t.instance != instance)
                continue;
            const int32_t x = (int32_t)(k % m_nBoardCols) + columns, y = (int32_t)(k / m_nBoardCols) + rows;
            // The flags travel with the tile and replace those of the cell it lands on.
            SSlidingTile moved = t;
            // The stored origin has to move along in every tile, or the next CanMoveBlock would
            // start from the old place.
            moved.x = (uint16_t)(t.x + columns);
            moved.y = (uint16_t)(t.y + rows);
            m_current[(size_t)y * m_nBoardCols + x] = moved;
        }
        result.bMoved = true;
        m_bSolved = IsSolved() ? 1 : 0;
        result.bSolved = m_bSolved != 0;
    }
    // Must come last, since the cell and the offsets above belong to the press.
    ClearPress();
    return result;
}

// The exits are read from the start tiles, because flags on the current board move with the
// blocks. Each exit cell must now hold a tile whose flags are negative, that is with the top bit
// of the 16-bit value set. A board without exits is not solved.
bool CSlidingModel::IsSolved() const
{
    if (m_current.size() != m_initial.size())
        return false;
    bool anyExit = false;
    for (size_t k = 0; k < m_initial.size(); k++) {
        if (!(m_initial[k].flags & SLIDING_EXIT))
            continue;
        anyExit = true;
        // An emptied cell keeps its flags: only a tile that is there counts.
        if (m_current[k].IsEmpty() || m_current[k].flags >= 0)
            return false;
    }
    return anyExit;
}

// ---------------------------------------------------------------------------------------------
// Saved record

namespace {

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && s.Check(v <= 1);
}

bool SyncFinite(CChunkSync& s, float& v)
{
    return s.Float(v) && s.Check(std::isfinite(v));
}

bool U16(CChunkSync& s, uint16_t& v)
{
    return s.Bytes(&v, 2);
}

// A side: 0 when not given, else 2..MAX_SIDE.
bool SyncSide(CChunkSync& s, uint16_t& v)
{
    return U16(s, v) && s.Check(v == 0 || (v >= 2 && v <= CSlidingModel::MAX_SIDE));
}

// Makes room for count default entries when loading; when saving, the vector is left as it is,
// since its content is about to be written.
template <class T>
bool Allocate(CChunkSync& s, std::vector<T>* v, size_t count)
{
    if (s.IsSaving())
        return s.Ok();
    try {
        v->assign(count, T{});
    } catch (const std::bad_alloc&) {
        return s.FailOutOfMemory();
    }
    return s.Ok();
}

// Origin x and y and the cell count take 2 bytes each and the mode takes 1, which makes 7 without
// the cells.
constexpr uint32_t BLOCK_RECORD_MIN_SIZE = 7;

}  // namespace

// The sequence of calls is the layout of the record for both directions, so changing it breaks
// existing records. Sizes and counts come before the data that depends on them. A press in
// progress is not stored.
bool CSlidingModel::Sync(CChunkSync& s, uint32_t elementCount)
{
    s.Index(m_nBoardElement, elementCount);
    SyncSide(s, m_nRefCols);
    SyncSide(s, m_nRefRows);
    const uint32_t refCells = RefCells();
    Allocate(s, &m_refGrid, refCells);
    for (uint32_t k = 0; k < refCells && s.Ok(); k++)
        U16(s, m_refGrid[k]) && s.Check(m_refGrid[k] < refCells);

    uint16_t blockCount = (uint16_t)m_blocks.size();
    U16(s, blockCount);
    // Each block takes at least its fixed part of the bytes left.
    CStreamStatic* data = s.GetChunk() ? s.GetChunk()->GetDataStream() : nullptr;
    const int64_t left = s.IsLoading() && data ? data->GetBytesLeft() : INT64_MAX;
    // Tested before anything is allocated: 10 blocks need at least 70 bytes left, so a false count
    // cannot ask for a large vector. When saving, left is INT64_MAX and that half of the test
    // passes.
    s.Check(blockCount <= refCells && (int64_t)blockCount * BLOCK_RECORD_MIN_SIZE <= left);
    Allocate(s, &m_blocks, s.Ok() ? blockCount : 0);
    const uint32_t blocksLeft = s.Ok() ? blockCount : 0;
    for (uint32_t b = 0; b < blocksLeft && s.Ok(); b++) {
        SSlidingBlock& block = m_blocks[b];
        U16(s, block.originX);
        U16(s, block.originY);
        s.Check(block.originX < m_nRefCols && block.originY < m_nRefRows);
        uint16_t cellCount = (uint16_t)block.cells.size();
        U16(s, cellCount);
        s.Check(cellCount >= 1 && cellCount <= refCells);
        Allocate(s, &block.cells, s.Ok() ? cellCount : 0);
        for (uint32_t c = 0; c < cellCount && s.Ok(); c++) {
            SSlidingCell& cell = block.cells[c];
            s.I32(cell.dx);
            s.I32(cell.dy);
            s.I32(cell.ref);
            // Added in 64 bits, because an offset read from the record can be near the limits of
            // int32_t and would overflow the sum.
            const int64_t x = (int64_t)block.originX + cell.dx, y = (int64_t)block.originY + cell.dy;
            s.Check(x >= 0 && y >= 0 && x < m_nRefCols && y < m_nRefRows && cell.ref >= 0 &&
                    (uint32_t)cell.ref < refCells);
        }
        s.U8(block.mode);
        s.Check(block.mode <= SLIDING_MODE_XY);
    }

    SyncSide(s, m_nBoardCols);
    SyncSide(s, m_nBoardRows);
    s.I32(m_nExitSide);
    s.Check(m_nExitSide == 0 || m_nExitSide == 3 || m_nExitSide == 4);
    const uint32_t boardCells = BoardCells();
    auto syncTiles = [&](std::vector<SSlidingTile>& tiles, uint32_t count) {
        Allocate(s, &tiles, count);
        for (uint32_t k = 0; k < count && s.Ok(); k++) {
            SSlidingTile& t = tiles[k];
            U16(s, t.x);
            U16(s, t.y);
            U16(s, t.piece);
            U16(s, t.block);
            U16(s, t.instance);
            s.Bytes(&t.flags, 2);
            const bool empty = t.piece == SLIDING_EMPTY && t.x == SLIDING_EMPTY && t.y == SLIDING_EMPTY &&
                               t.block == SLIDING_EMPTY && t.instance == SLIDING_EMPTY;
            // With blocks present, an all-zero tile already passes as placed, in block 0. The
            // separate case admits it when there are no blocks.
            const bool zero = t.piece == 0 && t.x == 0 && t.y == 0 && t.block == 0 && t.instance == 0;
            const bool placed = t.piece < refCells && t.x < m_nBoardCols && t.y < m_nBoardRows &&
                                t.block < m_blocks.size() && t.instance != SLIDING_EMPTY;
            // The cast to uint16_t is needed: negative flags would otherwise be widened with ones
            // in the upper bits and fail the mask test.
            s.Check((empty || placed || (zero && m_blocks.empty())) && ((uint16_t)t.flags & ~(SLIDING_EXIT | SLIDING_KEY)) == 0);
        }
    };
    if (s.Ok())
        syncTiles(m_initial, boardCells);
    s.I32(m_nRefLines);
    s.I32(m_nBoardLines);
    s.Check(m_nRefLines >= 0 && m_nRefLines <= m_nRefRows && m_nBoardLines >= 0 && m_nBoardLines <= m_nBoardRows);
    Allocate(s, &m_layout, s.Ok() ? boardCells : 0);
    // The same limit as in AddBoardLine, where a block number is one byte.
    for (uint32_t k = 0; k < boardCells && s.Ok(); k++)
        U16(s, m_layout[k]) && s.Check((m_layout[k] & SLIDING_NUMBER_MASK) <= 0xFF);
    Allocate(s, &m_blockModes, s.Ok() ? refCells : 0);
    for (uint32_t k = 0; k < refCells && s.Ok(); k++)
        s.U8(m_blockModes[k]) && s.Check(m_blockModes[k] <= SLIDING_MODE_XY || m_blockModes[k] == SLIDING_MODE_AUTO);
    // NaN and infinity are refused, as they would upset the comparisons in FindCell and Release.
    SyncFinite(s, m_fTileWidth);
    SyncFinite(s, m_fTileHeight);
    SyncFinite(s, m_fOriginX);
    SyncFinite(s, m_fOriginY);
    SyncFlag(s, m_bPaused);
    SyncFlag(s, m_bDone);
    SyncFlag(s, m_bSolved);
    SyncFinite(s, m_fExitProgress);
    uint32_t current = (uint32_t)m_current.size();
    // An empty current board is valid, as before the first Reset. Otherwise it must have one tile
    // for each board cell, since it is indexed by cell like the start tiles.
    if (s.U32(current) && s.Check(current == 0 || current == boardCells))
        syncTiles(m_current, current);
    return s.Ok();
}
