// Named groups of scene items ("groups/_items_groups.raw"): scripts name a group instead of
// listing its items.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/GroupFile.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Opens a group file of the data folder by the data-file source and hands the stream to read.
// A file that cannot be opened (missing, or with another header) logs missingLine with the file
// name, flag off, and gives 0 with nothing read; a version other than 20 puts the construction
// message into the world context and gives QS_FAIL; an exhausted memory is stored as the last
// status.
QSTATUS LoadGroupFile(WorldContext* context, const char16_t* file, const char16_t* missingLine,
                      QSTATUS (*read)(CStream* stream, void* table), void* table);
// Resolves "@object@element" through the world's objects manager (user: the world context).
QSTATUS ResolveSceneReference(void* context, const char* reference, int32_t* objectIndex, int32_t* elementIndex);

class CGroups : public CManagedObject {
public:
    explicit CGroups(WorldContext* context) : m_pContext(context), m_bLoaded(0) {}
    ~CGroups() override { Release(); }

    QSTATUS Load() override { return LoadGroups(); }
    QSTATUS Release() override;

    QSTATUS LoadGroups();
    // Group number or -1.
    int32_t FindGroup(const char* name) const { return m_table.Find(name); }
    const GroupRecord* GetGroup(int32_t group) const
    {
        return group >= 0 && (uint32_t)group < m_table.nCount ? &m_table.pRecords[group] : nullptr;
    }
    uint32_t GetCount() const { return m_table.nCount; }
    bool IsLoaded() const { return m_bLoaded != 0; }

protected:
    WorldContext* m_pContext;
    uint8_t m_bLoaded;
    GroupTable<GroupRecord> m_table;
};
