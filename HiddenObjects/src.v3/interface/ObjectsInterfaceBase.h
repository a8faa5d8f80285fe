// The common bases of the interface objects: the interface base (layout flag, script answers of
// the interface classes) and the toolbar base (page buttons and the box of the entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

class CChunkSync;

// A parameter key naming an element member of a class.
template <class T>
struct SElementKeyRow {
    const char* szKey;
    int32_t T::*pMember;
};

// The row of a key, NULL when the table has none.
template <class T, size_t N>
const SElementKeyRow<T>* FindElementKey(const SElementKeyRow<T> (&table)[N], const char* key)
{
    for (const SElementKeyRow<T>& row : table)
        if (key && std::strcmp(row.szKey, key) == 0)
            return &row;
    return nullptr;
}

class CObjectsInterfaceBase : public CObjectsBase {
public:
    CObjectsInterfaceBase(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsBase(context, kind, objectIndex, constructValue) {}

    // The base steps, any failure answered as QS_FAIL; a layout sets m_bLaidOut.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS RegisterScriptFunctions() override;
    // Parameter handlers answer QS_HANDLED, QS_NOTHANDLED (a derived class may try its own keys)
    // or QS_FAIL; the interface base handles no key itself.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS GetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

protected:
    // Key and value of a parameter call ("" for a missing text).
    static const char* CallText(const ScriptCallRecord* call, uint32_t i);
    // The element the call's value names; -1, reported to the script, when it names none.
    int32_t ElementOfValue(const ScriptCallRecord* call);
    // Element members of a profile record, in order: each read back must be -1 or one of this
    // object's elements; the members change only when the whole record is good.
    bool SyncElements(CChunkSync& s, int32_t* const* members, uint32_t count) const;
    // The object's own record after the common state, which a base class's step read or wrote
    // (its status given): a failed base step stops there; a read names running out of memory in
    // the context.
    typedef std::function<bool(CChunkSync&)> RecordSync;
    QSTATUS LoadOwnRecord(QSTATUS baseStatus, CChunk* chunk, const RecordSync& sync);
    QSTATUS SaveOwnRecord(QSTATUS baseStatus, CChunk* chunk, const RecordSync& sync);
    // The scene's objects as a count for the checks of indexes read back (0 without any).
    uint32_t SceneObjectCount() const;
};

// Base of the toolbars (items-to-find list, inventory): the previous and next page buttons and
// the bounding box of the entries, set by the script and kept in the profile.
class CObjectsInterfaceToolbarBase : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceToolbarBase(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, kind, objectIndex, constructValue) {}

    // QS_FAIL while one of the three elements is unset: the toolbar then places no entries.
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "toolbar_click_prev", "toolbar_click_next" and "toolbar_boundingbox" name an element; a
    // value that names none fails whatever the key.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    int32_t m_nPreviousButton = -1;
    int32_t m_nNextButton = -1;
    int32_t m_nBoundingBox = -1;

private:
    bool SyncToolbar(CChunkSync& s);
};
