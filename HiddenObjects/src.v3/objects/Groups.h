// Named groups of scene items ("groups/_items_groups.raw"): scripts name a group instead of
// listing its items. Also the manager base of the tables read from group files.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Opens a group file of the data folder by the data-file source and hands the stream to read.
// A file that cannot be opened (missing, or with another header) logs missingLine with the file
// name, flag off, and gives 0 with nothing read; a version other than 20 puts the construction
// message into the world context and gives QS_FAIL; an exhausted memory is stored as the last
// status.
QSTATUS LoadGroupFile(WorldContext* context, const char16_t* file, const char16_t* missingLine,
                      QSTATUS (*read)(CStream* stream, void* table), void* table);
// The table file being read, for ResolveSceneReference.
struct SceneReferenceScope {
    WorldContext* context;
    const char16_t* file;
};
// Resolves "@object@element" through the world's objects manager (user: a SceneReferenceScope); a
// reference that names nothing is reported through the script error reporter with the file.
QSTATUS ResolveSceneReference(void* scope, const char* reference, int32_t* objectIndex, int32_t* elementIndex);

// A manager of the table of one group or label file: loaded flag, records, sorted index.
template <class Record>
class CGroupFileTable : public CManagedObject {
public:
    explicit CGroupFileTable(WorldContext* context) : m_pContext(context), m_bLoaded(0) {}
    ~CGroupFileTable() override { Release(); }

    QSTATUS Release() override
    {
        m_table.Free();
        m_bLoaded = 0;
        return QS_OK;
    }
    const Record* GetRecord(int32_t record) const
    {
        return record >= 0 && (uint32_t)record < m_table.nCount ? &m_table.pRecords[record] : nullptr;
    }
    uint32_t GetCount() const { return m_table.nCount; }
    bool IsLoaded() const { return m_bLoaded != 0; }

protected:
    // Reads the file with its items resolved in the world's scene; a missing file gives a loaded,
    // empty table.
    QSTATUS LoadFile(const char16_t* file, const char16_t* missingLine)
    {
        Release();
        m_pszFile = file;
        QSTATUS result = LoadGroupFile(
            m_pContext, file, missingLine,
            [](CStream* stream, void* self) {
                CGroupFileTable* t = (CGroupFileTable*)self;
                SceneReferenceScope scope = {t->m_pContext, t->m_pszFile};
                return ReadGroupFile(stream, ResolveSceneReference, &scope, &t->m_table);
            },
            this);
        m_bLoaded = QSucceeded(result);
        return result;
    }

    WorldContext* m_pContext;
    uint8_t m_bLoaded;
    const char16_t* m_pszFile = nullptr;  // the file being read
    GroupTable<Record> m_table;
};

class CGroups : public CGroupFileTable<GroupRecord> {
public:
    explicit CGroups(WorldContext* context) : CGroupFileTable(context) {}

    QSTATUS Load() override { return LoadGroups(); }
    QSTATUS LoadGroups()
    {
        return LoadFile(u"groups/_items_groups.raw", u"# CGroups::LoadGroups failed! missing file \"%s\"\n");
    }
    // Group number or -1.
    int32_t FindGroup(const char* name) const { return m_table.Find(name); }
    const GroupRecord* GetGroup(int32_t group) const { return GetRecord(group); }
};
