/*
 * Turns the script's "jigsaw_" parameters into the state of a tile board and checks that state
 * before play. PrepareStart empties the grid element, game type and blank cell,
 * SetObjectParameters fills them in, and PrepareRun refuses to run or builds the tile mesh. The
 * three share the state held by m_board, and the moves themselves are left to the tiles base
 * class.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelJigsaw.h"

#include <cstring>

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/levels/LevelParams.h"

namespace {

constexpr const char* PREFIX = "jigsaw_";
constexpr const char* BLANK = "blank=";

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

// Words of "jigsaw_game_type": the move kinds each adds and the game type it starts.
struct JigsawTypeWord {
    const char* word;
    uint16_t flags;
    int32_t gameType;
};
const JigsawTypeWord JigsawTypeWords[] = {
    {"slide_x", TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X, TILE_GAME_SLIDE},
    {"slide_y", TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_Y, TILE_GAME_SLIDE},
    {"slide_repeat", TILE_MOVE_REPEAT, TILE_GAME_SLIDE},
    {"switch", TILE_MOVE_SWITCH, TILE_GAME_SWITCH},
    {"rotate", TILE_MOVE_ROTATE, TILE_GAME_ROTATE},
};

}  // namespace

CObjectsLevelJigsaw::CObjectsLevelJigsaw(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelTiles(context, OBJECT_KIND_JIGSAW, objectIndex, constructValue, TILE_RECORD_JIGSAW)
{
}

QSTATUS CObjectsLevelJigsaw::PrepareStart()
{
    ResetGame();
    STileState& s = m_board.State();
    s.m_nGameType = TILE_GAME_NONE;
    s.m_nBlankTile = TILE_NONE;
    m_nGridElement = -1;
    m_bMeshBuilt = false;
    return QS_OK;
}

QSTATUS CObjectsLevelJigsaw::PrepareRun()
{
    const STileState& s = m_board.State();
    // A plain slide moves a tile into the blank cell, so it can't run without one. With
    // TILE_MOVE_REPEAT no blank is asked for.
    const bool slideNeedsBlank = (s.m_nMoveFlags & TILE_MOVE_SLIDE) && !(s.m_nMoveFlags & TILE_MOVE_REPEAT);
    if (!IsValidElement(m_nGridElement) || !s.m_nMoveFlags || (slideNeedsBlank && s.m_nBlankTile == TILE_NONE))
        return QS_FAIL;
    return BuildTileMesh();
}

QSTATUS CObjectsLevelJigsaw::SetObjectParameters(ScriptCallRecord* call)
{
    const char* name = Text(call, 0);
    if (std::strncmp(name, PREFIX, std::strlen(PREFIX)) != 0)
        return QS_FAIL;
    const char* suffix = name + std::strlen(PREFIX);
    if (std::strcmp(suffix, "game_play") == 0)
        return SetGridElement(call);
    // QS_NOTHANDLED means the name is not a common one and falls through to "game_type"; other
    // answers, failures included, end the call here.
    const QSTATUS common = SetCommonParameter(call, name, suffix);
    if (common != QS_NOTHANDLED)
        return common;
    if (std::strcmp(suffix, "game_type") != 0)
        return QS_FAIL;
    STileState& s = m_board.State();
    s.m_nGameType = TILE_GAME_NONE;
    ListWords words(Text(call, 1));
    while (const char* word = words.Next()) {
        if (std::strncmp(word, BLANK, std::strlen(BLANK)) == 0) {
            // The blank is stored as one index, column + row * columns, so the grid width has to
            // be known first.
            if (!s.m_nColumns) {
                BuiltinReport(this, call, u"\"jigsaw_game_type(blank=)\" must be called after \"jigsaw_row_col\"%S", "");
                return QS_FAIL;
            }
            int32_t at[2];
            ParseSizeXY(at, word + std::strlen(BLANK));
            // The script counts cells from 1: "blank=3x2" on 4 columns gives column 2, row 1 and
            // index 6. A 0 stays 0 and means the first cell too, while a negative number stays
            // negative and is refused below.
            const int32_t column = at[0] > 0 ? at[0] - 1 : at[0], row = at[1] > 0 ? at[1] - 1 : at[1];
            if (column < 0 || row < 0 || column >= s.m_nColumns || row >= s.m_nRows) {
                BuiltinReport(this, call, u"blank cell outside the grid: %S", word);
                return QS_FAIL;
            }
            s.m_nBlankTile = (uint16_t)(column + row * s.m_nColumns);
            continue;
        }
        for (const JigsawTypeWord& row : JigsawTypeWords)
            if (std::strcmp(word, row.word) == 0) {
                // Flags add up over the words, but the first known word alone picks the game type:
                // slide_x followed by switch allows both moves and starts as TILE_GAME_SLIDE.
                s.m_nMoveFlags |= row.flags;
                if (s.m_nGameType == TILE_GAME_NONE)
                    s.m_nGameType = row.gameType;
            }
    }
    return QS_HANDLED;
}
