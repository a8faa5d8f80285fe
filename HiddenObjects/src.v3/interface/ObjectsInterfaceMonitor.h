// The monitor: a number shown for the current scene object (a score, found against needed, a
// multiplier or a countdown) inside one element, the monitor item. Each scene object that set
// parameters has its own record; a score reaching a limit calls the caller's script function.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/interface/MonitorRecord.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"

class CObjectsInterfaceMonitor : public CObjectsInterfaceBase, public IMonitorService {
public:
    CObjectsInterfaceMonitor(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_MONITOR, objectIndex, constructValue) {}

    // "monitor_type", "callback_events", "set_score_to_win", "set_score_to_lose"; other keys are
    // ignored. QS_FAIL for an unknown type, QS_OUTOFMEMORY.
    QSTATUS SetMonitorParameters(const ScriptCallRecord* call, int32_t caller, const char* key,
                                 const char* value) override;
    // QS_FAIL for a caller without a record (nothing changes).
    QSTATUS OnMonitorUpdate(int32_t caller, const char* command, float value) override;
    // The caller's function named by the callback with the monitor's name and the event.
    QSTATUS CallMonitorCallback(int32_t caller, SMonitorRecord* record, const char* event);
    QSTATUS CheckScoreLimits(int32_t caller, SMonitorRecord* record);
    // The record of a scene object, NULL when it has none.
    SMonitorRecord* GetRecord(int32_t caller) const;

    QSTATUS Release() override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS ReloadElementInfos() override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "monitor_item_name" names the monitor item; other keys are accepted without effect.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    int32_t m_nMonitorItem = -1;
    std::vector<std::unique_ptr<SMonitorRecord>> m_records;   // one slot per object of the scene

private:
    bool SyncRecords(CChunkSync& s);
};
