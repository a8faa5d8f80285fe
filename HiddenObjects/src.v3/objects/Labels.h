// Named labels ("groups/_labels_groups.raw"): each a list of scene items and four values that
// the labels interface reads.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/Groups.h"

class CLabels : public CGroupFileTable<LabelRecord> {
public:
    explicit CLabels(WorldContext* context) : CGroupFileTable(context) {}

    QSTATUS Load() override { return LoadLabels(); }
    QSTATUS LoadLabels()
    {
        return LoadFile(u"groups/_labels_groups.raw", u"# CLabels::LoadLabels failed! missing file \"%s\"\n");
    }
    // Label number or -1.
    int32_t FindLabel(const char* name) const { return m_table.Find(name); }
    const LabelRecord* GetLabel(int32_t label) const { return GetRecord(label); }
};
