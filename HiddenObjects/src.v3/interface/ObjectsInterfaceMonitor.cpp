/*
 * Keeps one score record per scene object and draws the current object's number inside a single
 * element, the monitor item. Script settings create a record on first use; later updates change
 * its value, test it against the limits, call the owner's script function and rebuild the text
 * that drawing reads. The caller index that scripts pass is also the index into m_records. One
 * sync routine serves both saving and loading, and loaded state replaces the live one only once it
 * has been read in full.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMonitor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/InterfaceScene.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// Indexed by the MonitorLimit value, so the order must follow that enum. CheckScoreLimits returns
// on MONITOR_LIMIT_NONE before it looks up an event.
const char* const MonitorLimitEvents[] = {nullptr, "on_max_score_reached", "on_min_score_reached"};

}  // namespace

SMonitorRecord* CObjectsInterfaceMonitor::GetRecord(int32_t caller) const
{
    return caller >= 0 && (size_t)caller < m_records.size() ? m_records[(size_t)caller].get() : nullptr;
}

QSTATUS CObjectsInterfaceMonitor::SetMonitorParameters(const ScriptCallRecord* call, int32_t caller, const char* key,
                                                       const char* value)
{
    // The table is sized once, by the first parameter set, and not grown here afterwards. In a
    // scene without objects it stays empty and the range test below fails.
    if (m_records.empty()) {
        const int32_t objects = Services()->GetObjectCount();
        if (objects > 0)
            m_records.resize((size_t)objects);
    }
    if (caller < 0 || (size_t)caller >= m_records.size())
        return QS_FAIL;
    std::unique_ptr<SMonitorRecord>& slot = m_records[(size_t)caller];
    // The record is made before the key is looked at, so even an ignored key or an unknown type
    // leaves the caller with a record that OnMonitorUpdate accepts.
    if (!slot) {
        slot.reset(new (std::nothrow) SMonitorRecord());
        if (!slot) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    key = key ? key : "";
    value = value ? value : "";
    if (std::strcmp(key, "monitor_type") == 0) {
        const uint32_t type = FindMonitorType(value);
        if (type == MONITOR_NONE) {
            if (call)
                BuiltinReport2(this, call, "unrecognize command/parameters \"%s\" %s", key, value);
            return QS_FAIL;
        }
        slot->nType = type;
    } else if (std::strcmp(key, "callback_events") == 0) {
        if (!slot->SetCallback(value)) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    } else if (std::strcmp(key, "set_score_to_win") == 0) {
        // strtod gives 0 for text that holds no number, so such a value sets a limit of 0; "12abc"
        // sets 12.
        slot->fMaximum = (float)std::strtod(value, nullptr);
    } else if (std::strcmp(key, "set_score_to_lose") == 0) {
        slot->fMinimum = (float)std::strtod(value, nullptr);
    }
    return QS_OK;
}

QSTATUS CObjectsInterfaceMonitor::OnMonitorUpdate(int32_t caller, const char* command, float value)
{
    SMonitorRecord* record = GetRecord(caller);
    if (!record)
        return QS_FAIL;
    // When ApplyCommand returns false, neither the limits nor the text are touched, yet the caller
    // still gets QS_OK.
    if (!record->ApplyCommand(command, value))
        return QS_OK;
    // The limits come before the text, because reaching one clamps the record and the text has to
    // show the clamped value.
    CheckScoreLimits(caller, record);
    record->FormatText();
    CVessaFont* font = Services()->GetTextFont();
    CStringsManager* strings = Services()->GetStrings();
    // The symbols stay in szText, so the conversion must follow each FormatText and DrawElement
    // can draw the text as it is.
    if (font && font->GetType() == FONT_TYPE_CHARSET && strings)
        strings->TextToSymbols(record->szText);
    return QS_OK;
}

QSTATUS CObjectsInterfaceMonitor::CallMonitorCallback(int32_t caller, SMonitorRecord* record, const char* event)
{
    CObjectsBase* owner = SceneObjectAt(m_pContext, caller);
    if (!record->pszCallback || !owner)
        return QS_OK;
    // The type word below holds four bits per argument with the first in the lowest: an integer 0,
    // then the monitor's name and the event. The array and the word must change together.
    const uintptr_t values[3] = {0, (uintptr_t)(m_pszName ? m_pszName : ""), (uintptr_t)event};
    const QSTATUS status = owner->CallScriptFunction(record->pszCallback, SCRIPT_TAG_TIMER, false, values,
                                                     ScriptTypeWord(SCRIPT_ARG_INT | SCRIPT_ARG_TEXT << 4 |
                                                                    SCRIPT_ARG_TEXT << 8));
    return QSucceeded(status) || status == QS_WAIT ? status : QS_FAIL;
}

QSTATUS CObjectsInterfaceMonitor::CheckScoreLimits(int32_t caller, SMonitorRecord* record)
{
    const MonitorLimit limit = record->ReachedLimit();
    if (limit == MONITOR_LIMIT_NONE)
        return QS_OK;
    // The result is ignored, so the record is clamped even when the script call fails. The script
    // function is called while the record still holds the unclamped value.
    CallMonitorCallback(caller, record, MonitorLimitEvents[limit]);
    record->ClampToLimit(limit);
    return QS_OK;
}

QSTATUS CObjectsInterfaceMonitor::Release()
{
    m_records.clear();
    m_nMonitorItem = -1;
    return CObjectsInterfaceBase::Release();
}

// The item is an index into the element table being reloaded, so it is dropped until
// "monitor_item_name" is set again. The records belong to scene objects and stay.
QSTATUS CObjectsInterfaceMonitor::ReloadElementInfos()
{
    const QSTATUS status = CObjectsInterfaceBase::ReloadElementInfos();
    m_nMonitorItem = -1;
    return status;
}

QSTATUS CObjectsInterfaceMonitor::PrepareRun()
{
    // Without its item the monitor draws no number; the scene runs all the same.
    return QS_OK;
}

QSTATUS CObjectsInterfaceMonitor::DrawElement(int32_t index)
{
    if (QFailed(CObjectsInterfaceBase::DrawElement(index)))
        return QS_FAIL;
    const SMonitorRecord* record = index == m_nMonitorItem ? GetRecord(CurrentSceneObject(m_pContext)) : nullptr;
    CVessaFont* font = Services()->GetTextFont();
    const SharedInfos* s = Shared();
    if (!record || !record->szText[0] || !font || !s)
        return QS_OK;
    const SElementInfo* e = GetElement((uint32_t)index);
    // The rectangle is left, top, right, bottom before scaling. With left 100, right 200 and a
    // horizontal scale of 1.5, the text area starts at 150 and is 150 wide.
    float rect[4];
    GetElementRect(rect, index, e->m_nTextZone, false);
    const float left = rect[0] * s->m_fScaleX, top = rect[1] * s->m_fScaleY;
    const float width = (rect[2] - rect[0]) * s->m_fScaleX, height = (rect[3] - rect[1]) * s->m_fScaleY;
    const float sizeX = s->m_styleMonitor.fWidth * s->m_fTextScale, sizeY = s->m_styleMonitor.fHeight * s->m_fTextScale;
    const C3DVector size = font->MeasureText(record->szText, sizeX, sizeY);
    float x = left, y = top;
    // Formats 3 and 4 centre both ways, 1 and 2 centre across at the top, 5 aligns right at the
    // top, and others keep the top left corner. A text 50 wide in an area 150 wide starts 50 in
    // when centred, 100 in when right-aligned.
    switch (e->m_nTextFormat) {
    case 3:
    case 4:
        y = top + (height - size.y) / 2.0f;
        x = left + (width - size.x) / 2.0f;
        break;
    case 1:
    case 2:
        x = left + (width - size.x) / 2.0f;
        break;
    case 5:
        x = left + width - size.x;
        break;
    default:
        break;
    }
    // The alpha byte comes from the element, so the number fades with it: colour 0xFF102030 with
    // alpha 0x80 becomes 0x80102030.
    const C3DColor color = (e->m_nTextColor & 0x00FFFFFFu) | ((uint32_t)e->m_cAlpha << 24);
    font->DrawText(record->szText, x, y, 0.0f, 0, color, sizeX, sizeY, nullptr, nullptr, 0);
    return QS_OK;
}

QSTATUS CObjectsInterfaceMonitor::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    if (std::strcmp(CallText(call, 0), "monitor_item_name") != 0)
        return QS_HANDLED;
    const int32_t element = ElementOfValue(call);
    if (element < 0)
        return QS_FAIL;
    m_nMonitorItem = element;
    return QS_HANDLED;
}

// The same calls write when saving and read when loading, so their order is the record's format.
// Loading fills locals, and a failure halfway leaves the monitor as it was.
bool CObjectsInterfaceMonitor::SyncRecords(CChunkSync& s)
{
    int32_t item = m_nMonitorItem;
    const uint32_t objectCount = SceneObjectCount();
    uint32_t count = (uint32_t)m_records.size();
    if (!s.Index(item, m_nElementCount) || !s.U32(count) || !s.Check(count <= objectCount))
        return false;
    std::vector<std::unique_ptr<SMonitorRecord>> records;
    // The table gets a slot for every scene object even when fewer were stored: 3 records in a
    // scene of 5 give 5 slots. SetMonitorParameters sizes only an empty table and would otherwise
    // refuse callers 3 and 4.
    if (s.IsLoading())
        records.resize(count ? objectCount : 0);
    for (uint32_t i = 0; i < count; i++) {
        SMonitorRecord* record = s.IsSaving() ? m_records[i].get() : nullptr;
        uint8_t present = record ? 1 : 0;
        if (!s.U8(present) || !s.Check(present <= 1))
            return false;
        if (!present)
            continue;
        if (s.IsLoading()) {
            records[i].reset(new (std::nothrow) SMonitorRecord());
            if (!(record = records[i].get()))
                return s.FailOutOfMemory();
        }
        if (!record->Sync(s))
            return false;
    }
    if (s.IsLoading()) {
        m_nMonitorItem = item;
        m_records = std::move(records);
    }
    return true;
}

QSTATUS CObjectsInterfaceMonitor::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceBase::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncRecords(s); });
}

QSTATUS CObjectsInterfaceMonitor::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceBase::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncRecords(s); });
}
