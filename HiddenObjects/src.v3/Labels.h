// Named labels ("groups/_labels_groups.raw"): each a list of scene items and four values that
// the labels interface reads.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/GroupFile.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CLabels : public CManagedObject {
public:
    explicit CLabels(WorldContext* context) : m_pContext(context), m_bLoaded(0) {}
    ~CLabels() override { Release(); }

    QSTATUS Load() override { return LoadLabels(); }
    QSTATUS Release() override;

    QSTATUS LoadLabels();
    // Label number or -1.
    int32_t FindLabel(const char* name) const { return m_table.Find(name); }
    const LabelRecord* GetLabel(int32_t label) const
    {
        return label >= 0 && (uint32_t)label < m_table.nCount ? &m_table.pRecords[label] : nullptr;
    }
    uint32_t GetCount() const { return m_table.nCount; }
    bool IsLoaded() const { return m_bLoaded != 0; }

protected:
    WorldContext* m_pContext;
    uint8_t m_bLoaded;
    GroupTable<LabelRecord> m_table;
};
