// The command lists of a game object (made on first use), what a fired command does, the
// object's finish command and the preparation of its items' click sounds.
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// Type word of the two arguments of an item's function: the integer 0 and the item's name.
const uint32_t ITEM_CALL_TYPES = ScriptTypeWord(SCRIPT_ARG_INT | (SCRIPT_ARG_TEXT << 4));

}  // namespace

// Appends to *list, making the list first when there is none.
static QSTATUS AddToList(CObjectsBase* object, CCommandList** list, const CommandHandle* handle)
{
    if (!*list) {
        CCommandList* made = new (std::nothrow) CCommandList(object->m_pContext);
        if (!made) {
            object->m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        if (QFailed(made->Load())) {
            delete made;
            return QS_FAIL;
        }
        *list = made;
    }
    return (*list)->AddCommand(handle);
}

QSTATUS CObjectsBase::AddElementClickedCommand(int32_t index, const CommandHandle* handle)
{
    if (!IsValidElement(index))
        return QS_FAIL;
    const QSTATUS status = AllocateElementCommandLists();
    return QFailed(status) ? status : AddToList(this, &m_ppElementClicked[index], handle);
}

QSTATUS CObjectsBase::AddElementAnimationCommand(int32_t index, const CommandHandle* handle)
{
    if (!IsValidElement(index))
        return QS_FAIL;
    const QSTATUS status = AllocateElementCommandLists();
    return QFailed(status) ? status : AddToList(this, &m_ppElementAnimation[index], handle);
}

QSTATUS CObjectsBase::AddClickedCommand(const CommandHandle* handle)
{
    return AddToList(this, &m_pClickedList, handle);
}

QSTATUS CObjectsBase::AddDraggedCommand(const CommandHandle* handle)
{
    return AddToList(this, &m_pDraggedList, handle);
}

QSTATUS CObjectsBase::AddTurnedCommand(const CommandHandle* handle)
{
    return AddToList(this, &m_pTurnedList, handle);
}

QSTATUS CObjectsBase::AddLoadedCommand(const CommandHandle* handle)
{
    return AddToList(this, &m_pLoadedList, handle);
}

bool CObjectsBase::DispatchCommand(const CommandHandle* handle, int32_t, int32_t a, int32_t element, int32_t)
{
    CPointerServices* pointer = Pointer();
    switch (handle->nAction) {
    case COMMAND_ACTION_SHOW_OBJECT:
        if (pointer)
            pointer->RequestObjectChange(m_nObjectIndex);
        return false;
    case COMMAND_ACTION_CALL_ITEM: {
        const SElementInfo* e = GetElement((uint32_t)element);
        if (!e)
            return true;
        // A function bound to an item without a click fade stays bound after the call.
        const uintptr_t values[2] = {0, (uintptr_t)(e->m_pszName ? e->m_pszName : "")};
        const QSTATUS status =
            CallScriptFunctionByIndex(handle->nUserA, SCRIPT_TAG_TIMER, e->m_nMode == 0, values, ITEM_CALL_TYPES);
        if (QFailed(status) && status != QS_WAIT)
            return false;
        const bool unconsumedDroppable =
            (e->m_nFlags & ELEMENT_DROPPABLE) && !(e->m_nFlags & ELEMENT_CONSUMED);
        return e->m_nMode != 0 && !(e->m_nFlags & ELEMENT_DROP_TARGET) && !unconsumedDroppable;
    }
    case COMMAND_ACTION_SCRIPT_EVENT:
        // The resumed call receives the event's first argument; without the pointer services the
        // command stays unspent.
        if (!pointer)
            return false;
        pointer->QueueScriptEvent(this, handle->nUserA, a);
        return true;
    case COMMAND_ACTION_COLLECT:
        return false;
    default:
        return true;
    }
}

bool CObjectsBase::Finish(int32_t value)
{
    if (m_bFinished)
        return true;
    CPointerServices* pointer = Pointer();
    if (!pointer)
        return false;
    m_bFinished = 1;
    // The resumed wait receives the first argument: the flag.
    return pointer->BurnCommand(&m_cmdFinish, COMMAND_EVENT_ITEM, value, -1, value);
}

QSTATUS CObjectsBase::Reset()
{
    m_bFinished = 0;
    return QS_OK;
}

QSTATUS CObjectsBase::ExecuteCommand(const char* word)
{
    if (word && std::strcmp(word, "reset") == 0)
        Reset();
    return QS_FAIL;
}

QSTATUS CObjectsBase::PrepareElementSounds()
{
    CPointerServices* pointer = Pointer();
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        const SElementInfo* e = GetElement(i);
        if (!e->m_bAuxiliary && e->m_nClickSound &&
            (!pointer || QFailed(pointer->PrepareObjectSound(m_nObjectIndex, e->m_nClickSound))))
            return QS_FAIL;
    }
    return QS_OK;
}

CPointerServices* CObjectsBase::Pointer() const
{
    return GetPointerServices(m_pContext);
}
