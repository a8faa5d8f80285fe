// Parameter lines of the pipe mini-game: the sheet and board lines, the sheet types and the sides
// of the inputs and outputs, each checked whole against the limits before anything changes.
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/levels/TubingModel.h"

namespace {

// The comma-separated words of a list; blanks around a word are skipped.
class WordReader {
public:
    // A null list is read as an empty text, so it yields no words and no caller needs its own null
    // check.
    explicit WordReader(const char* list) : m_p(list ? list : "") {}
    // Words are ranges inside the caller's list, not terminated copies, so every user must carry
    // the length along. An empty place between two commas still counts as a word, of length 0,
    // while a comma at the very end adds none: "5,,7" gives three words and "5,7," gives two.
    bool Next(const char** word, size_t* length)
    {
        while (*m_p == ' ' || *m_p == '\t')
            m_p++;
        if (!*m_p)
            return false;
        const char* start = m_p;
        while (*m_p && *m_p != ',')
            m_p++;
        const char* end = m_p;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
            end--;
        if (*m_p == ',')
            m_p++;
        *word = start;
        *length = (size_t)(end - start);
        return true;
    }
    uint32_t Count()
    {
        // Counting runs on a copy, so this reader's own position stays where it was and the words
        // can still be read afterwards.
        WordReader copy(*this);
        const char* w;
        size_t n;
        uint32_t count = 0;
        while (copy.Next(&w, &n))
            count++;
        return count;
    }

private:
    const char* m_p;
};

// A decimal number of the whole text (an optional minus sign, then digits).
bool ParseNumber(const char* text, size_t length, int64_t* out)
{
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // An empty text or a lone sign is no number; this is also what turns away an empty word
    // between two commas.
    if (i == length)
        return false;
    int64_t value = 0;
    for (; i < length; i++) {
        // The bound is tested before each further digit, so the value can't pass 1000000009 and
        // the 64-bit arithmetic can't overflow. On failure *out is left unwritten.
        if (text[i] < '0' || text[i] > '9' || value > 100000000)
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *out = negative ? -value : value;
    return true;
}

// The length is compared first, because a word shorter than the prefix would let memcmp read past
// its end.
bool StartsWith(const char* word, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(word, prefix, n) == 0;
}

// Both the length and the bytes must agree, so "lefty" does not pass for "left". Case counts.
bool Is(const char* word, size_t length, const char* text)
{
    return std::strlen(text) == length && std::memcmp(word, text, length) == 0;
}

struct SideWord {
    const char* text;
    uint8_t side;
};
const SideWord kSideWords[] = {{"left", TUBE_LEFT}, {"right", TUBE_RIGHT}, {"top", TUBE_TOP}, {"bottom", TUBE_BOTTOM}};

// Answers the TUBE_* mask of the word, or -1 when it names no side; the masks are all positive, so
// a negative result can only mean failure.
int32_t SideOfWord(const char* word, size_t length)
{
    for (const SideWord& row : kSideWords)
        if (Is(word, length, row.text))
            return row.side;
    return -1;
}

}  // namespace

QSTATUS CTubingModel::SetSheetSize(int32_t columns, int32_t rows)
{
    // Only the low eight bits of each side count, then the minimum applies: 256 becomes 0 and ends
    // as 2, and -1 becomes 255. The product of the sides is therefore at most 65025.
    const uint32_t c = (uint32_t)columns & 0xFF, r = (uint32_t)rows & 0xFF;
    const uint32_t cols = c < TUBING_MIN_SIDE ? TUBING_MIN_SIDE : c, lines = r < TUBING_MIN_SIDE ? TUBING_MIN_SIDE : r;
    try {
        // The new sheet is allocated before any member changes, so running out of memory leaves
        // the old one in place. Its cells start movable, blank and without openings.
        std::vector<STubingSheetCell> sheet((size_t)cols * lines, STubingSheetCell{1, 0, 0xFFFF, 0});
        m_sheet.swap(sheet);
        TilesChanged();
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    m_nSheetColumns = (uint16_t)cols;
    m_nSheetRows = (uint16_t)lines;
    m_nSheetLines = 0;
    return QS_OK;
}

QSTATUS CTubingModel::AddSheetLine(const char* list)
{
    if (m_nSheetLines >= m_nSheetRows)
        return Fail(u"too many call of \"tubing_add_ref_line\"");
    WordReader words(list);
    // This test must come before the reading loop: with at most 255 columns from SetSheetSize, it
    // keeps n inside the fixed numbers array.
    if (words.Count() > m_nSheetColumns)
        return Fail(u"too many values in \"tubing_add_ref_line\"");
    uint16_t numbers[TUBING_MAX_SIDE];
    uint32_t n = 0;
    const char* word;
    size_t length;
    while (words.Next(&word, &length)) {
        int64_t value = 0;
        if (!ParseNumber(word, length, &value) || value < 0 || value > 0xFFFF)
            return Fail(u"invalid value in \"tubing_add_ref_line\"");
        numbers[n++] = (uint16_t)value;
    }
    // The line goes to the next unfilled row. A short line leaves the rest of its row at number 0,
    // and an empty list still uses up a row.
    const size_t row = (size_t)m_nSheetLines * m_nSheetColumns;
    for (uint32_t i = 0; i < n; i++)
        m_sheet[row + i].number = numbers[i];
    m_nSheetLines++;
    return QS_OK;
}

// The list works as a small script: "char=N" selects a tile, and the side words and "static" after
// it apply to that tile until the next "char=". For example "char=5,left,top" gives tile 5 the
// openings 1 | 4 = 5.
QSTATUS CTubingModel::SetSheetTypes(const char* list)
{
    WordReader words(list);
    const char* word;
    size_t length;
    STubingSheetCell* selected = nullptr;
    while (words.Next(&word, &length)) {
        if (StartsWith(word, length, "char=")) {
            int64_t number = 0;
            // The earlier selection is dropped first, so an unknown or unreadable number fails
            // instead of leaving the following words to the previous tile.
            selected = nullptr;
            if (ParseNumber(word + 5, length - 5, &number))
                for (STubingSheetCell& cell : m_sheet)
                    if (cell.number == number) {
                        // With a repeated number the first sheet cell wins. AddBoardLine searches
                        // in the same order, so the board uses the cell that was configured here.
                        selected = &cell;
                        break;
                    }
            if (!selected)
                return Fail(u"invalid char call of \"tubing_set_ref_type\"");
            continue;
        }
        const int32_t side = SideOfWord(word, length);
        const bool isStatic = Is(word, length, "static");
        if (side < 0 && !isStatic)
            return Fail(u"invalid mode call of \"tubing_set_ref_type\"");
        if (!selected)
            return Fail(u"undefined char call of \"tubing_set_ref_type\"");
        if (isStatic)
            selected->movable = 0;
        else
            selected->openings |= (uint8_t)side;
        // The cached openings per board cell derive from the sheet, so a changed tile makes them
        // stale.
        TilesChanged();
    }
    return QS_OK;
}

QSTATUS CTubingModel::SetBoardSize(int32_t columns, int32_t rows)
{
    const uint32_t c = (uint32_t)columns & 0xFF, r = (uint32_t)rows & 0xFF;
    const uint32_t cols = c < TUBING_MIN_SIDE ? TUBING_MIN_SIDE : c, lines = r < TUBING_MIN_SIDE ? TUBING_MIN_SIDE : r;
    try {
        std::vector<STubingBoardCell> board((size_t)cols * lines);
        // Each cell starts on sheet cell 0 with itself as home. At most 65025 cells exist, so an
        // index fits the 16-bit home.
        for (size_t i = 0; i < board.size(); i++)
            board[i] = STubingBoardCell{0, (uint16_t)i, 0, 0};
        m_board.swap(board);
        TilesChanged();
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    m_nBoardColumns = (uint16_t)cols;
    m_nBoardRows = (uint16_t)lines;
    m_nBoardLines = 0;
    // The ends of an earlier board name its cells: they go with it.
    m_inputs.clear();
    m_outputs.clear();
    // Tile states belong to the board they were made for.
    m_states.clear();
    // The flow arrays are sized by cell, so results of the former board must not be looked up with
    // the new indexes.
    m_flow.Clear();
    m_bHasStates = 0;
    return QS_OK;
}

QSTATUS CTubingModel::AddBoardLine(const char* list)
{
    if (m_nBoardLines >= m_nBoardRows)
        return Fail(u"too many call of \"tubing_add_board_line\"");
    WordReader words(list);
    if (words.Count() > m_nBoardColumns)
        return Fail(u"too many cells in \"tubing_add_board_line\"");
    // The whole line is read before anything changes.
    STubingBoardCell cells[TUBING_MAX_SIDE];
    uint32_t n = 0, inputs = 0, outputs = 0;
    const char* word;
    size_t length;
    while (words.Next(&word, &length)) {
        uint16_t mark = 0;
        // The mark is taken off before the number is parsed. "*5=90" thus becomes an input on tile
        // 5 with one quarter turn.
        if (length && (word[0] == '@' || word[0] == '*')) {
            mark = word[0] == '@' ? TUBING_TILE_OUTPUT : TUBING_TILE_INPUT;
            word++;
            length--;
        }
        const char* equals = (const char*)std::memchr(word, '=', length);
        // Without "=" the number takes the whole word; otherwise the text after the sign is parsed
        // as the angle in degrees.
        const size_t numberLength = equals ? (size_t)(equals - word) : length;
        int64_t number = 0, angle = 0;
        if (!ParseNumber(word, numberLength, &number) ||
            (equals && !ParseNumber(equals + 1, length - numberLength - 1, &angle)))
            return Fail(u"invalid char call of \"tubing_add_board_line\"");
        int64_t sheetIndex = -1;
        for (size_t k = 0; k < m_sheet.size(); k++)
            if (m_sheet[k].number == (number & 0xFF)) {
                sheetIndex = (int64_t)k;
                break;
            }
        // The tile word holds 14 bits of sheet index.
        if (sheetIndex < 0 || sheetIndex > TUBING_TILE_INDEX)
            return Fail(u"invalid char call of \"tubing_add_board_line\"");
        STubingBoardCell& cell = cells[n];
        cell.tile = (uint16_t)(sheetIndex | mark);
        cell.home = (uint16_t)(m_nBoardLines * m_nBoardColumns + n);
        // Whole quarter turns are brought into 0 to 3, negative angles included: 450 gives 5 and
        // then 1, while -90 gives -1, then 3. A remainder below 90 degrees is dropped.
        cell.startRotation = equals ? (uint8_t)(((angle / 90) % 4 + 4) % 4) : 0;
        // A tile with openings but no written angle gets a random start; writing "=0" pins it
        // upright. The sheet openings are read now, so SetSheetTypes has to run before the board
        // lines.
        cell.random = !equals && m_sheet[(size_t)sheetIndex].openings != 0;
        inputs += mark == TUBING_TILE_INPUT;
        outputs += mark == TUBING_TILE_OUTPUT;
        n++;
    }
    // The limit covers all board lines together, because each input needs its own bit in the
    // 16-bit reached sets.
    if (m_inputs.size() + inputs > TUBING_MAX_ENDS)
        return Fail(u"too many inputs in \"tubing_add_board_line\", must be <= 16");
    if (m_outputs.size() + outputs > TUBING_MAX_ENDS)
        return Fail(u"too many outputs in \"tubing_add_board_line\", must be <= 16");
    // Room for the new ends is made up front, so the push_back calls below can't run out of memory
    // halfway through the line.
    try {
        m_inputs.reserve(m_inputs.size() + inputs);
        m_outputs.reserve(m_outputs.size() + outputs);
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    const uint32_t first = m_nBoardLines * m_nBoardColumns;
    for (uint32_t i = 0; i < n; i++) {
        const uint16_t index = (uint16_t)(first + i);
        // The home already held by the cell is carried over the copied record.
        const uint16_t home = m_board[index].home;
        m_board[index] = cells[i];
        m_board[index].home = home;
        TilesChanged();
        // Ends are appended in reading order, row by row and left to right. That order numbers
        // them for SetEndSides, and their side stays 0 until it is set there.
        if (cells[i].tile & TUBING_TILE_INPUT)
            m_inputs.push_back(STubingEnd{0, 0, index, 0});
        else if (cells[i].tile & TUBING_TILE_OUTPUT)
            m_outputs.push_back(STubingEnd{0, 0, index, 0});
    }
    m_nBoardLines++;
    return QS_OK;
}

// The k-th "*=" word sets the k-th input and the k-th "@=" word the k-th output, so the board
// lines must come first. "*=left,@=right,*=top" sets input 0 to left, output 0 to right and input
// 1 to top.
QSTATUS CTubingModel::SetEndSides(const char* list)
{
    WordReader words(list);
    const char* word;
    size_t length;
    uint32_t inputs = 0, outputs = 0;
    while (words.Next(&word, &length)) {
        // Words of another form are passed over, as are unknown sides below; neither advances a
        // counter, so the next valid word takes that end. The length test guards the reading of
        // word[1].
        if (length < 2 || (word[0] != '*' && word[0] != '@') || word[1] != '=')
            continue;
        const int32_t side = SideOfWord(word + 2, length - 2);
        if (side < 0)
            continue;
        std::vector<STubingEnd>& ends = word[0] == '*' ? m_inputs : m_outputs;
        uint32_t& count = word[0] == '*' ? inputs : outputs;
        if (count >= TUBING_MAX_ENDS)
            return Fail(u"invalid inpout/output count in \"tubing_set_input_output_type\", must be < 32");
        if (count >= ends.size())
            return Fail(u"invalid inpout/output count in \"tubing_set_input_output_type\"");
        ends[count++].side = (uint8_t)side;
    }
    return QS_OK;
}
