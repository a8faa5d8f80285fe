/*
 * Gives the interface objects their shared behaviour: narrowed status codes, script argument
 * access, and the steps that read or write an object's own profile record after the common state.
 * A derived class hands its sync routine to LoadOwnRecord or SaveOwnRecord, so one routine
 * describes the record in both directions, and SyncElements checks the element indexes before a
 * member changes. The toolbar base puts these together: script keys fill its three element
 * members, the profile keeps them, and PrepareRun fails until all three are set.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

QSTATUS Mapped(QSTATUS status)
{
    // The exact failure code is lost here, so a caller that needs the cause, such as running out
    // of memory, can't take it from this status.
    return QFailed(status) ? QS_FAIL : QS_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface base

QSTATUS CObjectsInterfaceBase::Load()
{
    return Mapped(CObjectsBase::Load());
}

QSTATUS CObjectsInterfaceBase::Release()
{
    return Mapped(CObjectsBase::Release());
}

QSTATUS CObjectsInterfaceBase::UpdateComponents()
{
    if (QFailed(CObjectsBase::UpdateComponents()))
        return QS_FAIL;
    // Set only after the base layout succeeded; a failed layout leaves the flag as it was.
    m_bLaidOut = 1;
    return QS_OK;
}

QSTATUS CObjectsInterfaceBase::RegisterScriptFunctions()
{
    return Mapped(CObjectsBase::RegisterScriptFunctions());
}

QSTATUS CObjectsInterfaceBase::SetObjectParameters(ScriptCallRecord*)
{
    return QS_NOTHANDLED;
}

QSTATUS CObjectsInterfaceBase::GetObjectParameters(ScriptCallRecord*)
{
    return QS_NOTHANDLED;
}

QSTATUS CObjectsInterfaceBase::SetObjectExtraRender(ScriptCallRecord* call)
{
    // Any answer but QS_HANDLED, a failure included, turns into QS_NOTHANDLED.
    return CObjectsBase::SetObjectExtraRender(call) == QS_HANDLED ? QS_HANDLED : QS_NOTHANDLED;
}

const char* CObjectsInterfaceBase::CallText(const ScriptCallRecord* call, uint32_t i)
{
    const char* text = call ? call->ArgText(i) : nullptr;
    return text ? text : "";
}

bool CObjectsInterfaceBase::SyncElements(CChunkSync& s, int32_t* const* members, uint32_t count) const
{
    // Works on copies, so a bad index in the middle of the record leaves all members as they were.
    // The same check runs when saving: a member out of range fails the save.
    std::vector<int32_t> values(count);
    for (uint32_t i = 0; i < count; i++) {
        values[i] = *members[i];
        if (!s.Index(values[i], m_nElementCount))
            return false;
    }
    if (s.IsLoading())
        for (uint32_t i = 0; i < count; i++)
            *members[i] = values[i];
    return true;
}

int32_t CObjectsInterfaceBase::ElementOfValue(const ScriptCallRecord* call)
{
    const char* value = CallText(call, 1);
    const int32_t element = FindElementIndex(value);
    if (element < 0)
        BuiltinReport(this, call, u"unrecognize element %S", value);
    return element;
}

QSTATUS CObjectsInterfaceBase::LoadOwnRecord(QSTATUS baseStatus, CChunk* chunk, const RecordSync& sync)
{
    // The read passes a base failure on unchanged, while SaveOwnRecord narrows it to QS_FAIL.
    if (QFailed(baseStatus))
        return baseStatus;
    CChunkSync s(chunk, false);
    sync(s);
    // The bool of sync is not needed here, because s itself supplies the status.
    return s.Status(&m_pContext->m_nLastError);
}

QSTATUS CObjectsInterfaceBase::SaveOwnRecord(QSTATUS baseStatus, CChunk* chunk, const RecordSync& sync)
{
    if (QFailed(baseStatus))
        return QS_FAIL;
    CChunkSync s(chunk, true);
    return sync(s) ? QS_OK : QS_FAIL;
}

uint32_t CObjectsInterfaceBase::SceneObjectCount() const
{
    CObjectServices* services = Services();
    const int32_t objects = services ? services->GetObjectCount() : 0;
    // A negative count cast to unsigned would become huge and let nearly every index pass the
    // range checks.
    return objects > 0 ? (uint32_t)objects : 0;
}

// ---------------------------------------------------------------------------------------------
// Toolbar base

namespace {

const SElementKeyRow<CObjectsInterfaceToolbarBase> ToolbarKeyTable[] = {
    {"toolbar_click_prev", &CObjectsInterfaceToolbarBase::m_nPreviousButton},
    {"toolbar_click_next", &CObjectsInterfaceToolbarBase::m_nNextButton},
    {"toolbar_boundingbox", &CObjectsInterfaceToolbarBase::m_nBoundingBox},
};

}  // namespace

QSTATUS CObjectsInterfaceToolbarBase::PrepareRun()
{
    return m_nPreviousButton == -1 || m_nNextButton == -1 || m_nBoundingBox == -1 ? QS_FAIL : QS_OK;
}

bool CObjectsInterfaceToolbarBase::SyncToolbar(CChunkSync& s)
{
    // This order is the layout of the record: changing it would make existing profiles load into
    // the wrong members.
    int32_t* const members[] = {&m_nPreviousButton, &m_nNextButton, &m_nBoundingBox};
    return SyncElements(s, members, 3);
}

QSTATUS CObjectsInterfaceToolbarBase::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceBase::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncToolbar(s); });
}

QSTATUS CObjectsInterfaceToolbarBase::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceBase::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncToolbar(s); });
}

QSTATUS CObjectsInterfaceToolbarBase::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    // The value is resolved before the key is looked up, so a derived class that goes on only
    // after QS_NOTHANDLED never gets to a key whose value is not an element name.
    const int32_t element = ElementOfValue(call);
    if (element < 0)
        return QS_FAIL;
    const SElementKeyRow<CObjectsInterfaceToolbarBase>* row = FindElementKey(ToolbarKeyTable, CallText(call, 0));
    if (!row)
        return QS_NOTHANDLED;
    this->*row->pMember = element;
    return QS_HANDLED;
}
