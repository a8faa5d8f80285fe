/*
 * Turns the script's "switch_" parameters into the move rules and link lists of the inherited tile
 * board, and decides when the level can start and run. The parameters depend on order: the grid
 * size comes before the link count, and the link count before the lists themselves. Drawing,
 * pointer handling and the profile record come from CObjectsLevelTiles.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelSwitch.h"

#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr const char* PREFIX = "switch_";

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

}  // namespace

CObjectsLevelSwitch::CObjectsLevelSwitch(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelTiles(context, OBJECT_KIND_SWITCH, objectIndex, constructValue, TILE_RECORD_SWITCH)
{
}

QSTATUS CObjectsLevelSwitch::PrepareStart()
{
    // ResetGame leaves the link lists alone, so they are freed here; lists given before this call
    // are lost.
    m_board.FreeLinkLists();
    ResetGame();
    return QS_OK;
}

QSTATUS CObjectsLevelSwitch::PrepareRun()
{
    // The run is refused without a move flag, which "switch_game_type" or a saved record supplies.
    if (!IsValidElement(m_nGridElement) || !m_board.State().m_nMoveFlags)
        return QS_FAIL;
    return BuildTileMesh();
}

QSTATUS CObjectsLevelSwitch::SetObjectParameters(ScriptCallRecord* call)
{
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    if (std::strncmp(name, PREFIX, std::strlen(PREFIX)) != 0)
        return QS_FAIL;
    const char* suffix = name + std::strlen(PREFIX);
    STileState& s = m_board.State();
    if (std::strcmp(suffix, "game_play") == 0)
        return SetGridElement(call);
    // QS_NOTHANDLED means the name is not a shared one; any other result, a failure included, is
    // final.
    const QSTATUS common = SetCommonParameter(call, name, suffix);
    if (common != QS_NOTHANDLED)
        return common;
    if (std::strcmp(suffix, "game_type") == 0) {
        s.m_nGameType = TILE_GAME_NONE;
        // Unknown words are skipped. "switch" followed by "rotate" sets both move flags, while the
        // first known word alone fixes the game type, here TILE_GAME_SWITCH.
        ListWords words(value);
        while (const char* word = words.Next()) {
            const bool isSwitch = std::strcmp(word, "switch") == 0, isRotate = std::strcmp(word, "rotate") == 0;
            if (!isSwitch && !isRotate)
                continue;
            s.m_nMoveFlags |= isSwitch ? TILE_MOVE_SWITCH : TILE_MOVE_ROTATE;
            if (s.m_nGameType == TILE_GAME_NONE)
                s.m_nGameType = isSwitch ? TILE_GAME_SWITCH : TILE_GAME_ROTATE;
        }
        return QS_HANDLED;
    }
    if (std::strcmp(suffix, "link_count") == 0) {
        if (!s.m_nColumns) {
            BuiltinReport2(this, call, "\"%s\" must be called after \"%s\"", name, "switch_row_col");
            return QS_FAIL;
        }
        // The count is kept in a uint8_t, so 256 is refused rather than wrapped to 0; zero,
        // negative or non-numeric text gives 1.
        const int64_t count = std::atoll(value);
        if (count > 255) {
            BuiltinReport2(this, call, "\"%s\" %s is above 255 link lists", name, value);
            return QS_FAIL;
        }
        const QSTATUS status = m_board.SetLinkCount((uint8_t)(count > 0 ? count : 1));
        if (status == QS_OUTOFMEMORY)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QFailed(status) ? status : QS_HANDLED;
    }
    if (std::strcmp(suffix, "link_list") == 0) {
        if (s.m_nLinkListsFilled >= s.m_nLinkCount || !s.m_pLinkLists) {
            BuiltinReport2(this, call, "\"%s\" beyond the lists announced by \"%s\"", name, "switch_link_count");
            return QS_FAIL;
        }
        if (QFailed(m_board.FillLinkList(value))) {
            BuiltinReport(this, call, u"invalid switch_link_list %S", value);
            return QS_FAIL;
        }
        return QS_HANDLED;
    }
    return QS_FAIL;
}
