/*
 * Keeps two separate counts on the nodes of a linked list. m_nRefs decides when RemoveCurrent and
 * Remove unlink and free a node, while m_nManagedRefs is counted here without affecting that.
 * NodeOf finds a value by walking from the head and takes 0 as the cursor node m_pCurrent, which
 * adding and removing can move. Release only lowers a count, so a node it brings to 0 stays listed
 * until a remove method reaches it.
 */
#include "Qualtro3D/3DRefList.h"

#include "QualtroUtils/UtilsString.h"

// The add methods cast the result of NewNode to C3DRefNode, so a node needs this size to hold the
// share flag and counts.
size_t C3DRefList::GetNodeSize()
{
    return sizeof(C3DRefNode);
}

QSTATUS C3DRefList::AddHead(uintptr_t value, bool share)
{
    C3DRefNode* node = (C3DRefNode*)NewNode(value);
    if (!node)
        return QS_FAIL;
    node->m_bShared = share ? 1 : 0;
    node->m_nRefs = 1;
    node->m_nManagedRefs = 0;
    LinkBefore(node, m_pHead);
    m_pCurrent = node;
    return QS_OK;
}

QSTATUS C3DRefList::AddTail(uintptr_t value, bool share)
{
    C3DRefNode* node = (C3DRefNode*)NewNode(value);
    if (!node)
        return QS_FAIL;
    node->m_bShared = share ? 1 : 0;
    node->m_nRefs = 1;
    node->m_nManagedRefs = 0;
    LinkBefore(node, nullptr);
    m_pCurrent = node;
    return QS_OK;
}

C3DRefNode* C3DRefList::NodeOf(uintptr_t value)
{
    if (value == 0)
        return (C3DRefNode*)m_pCurrent;
    for (FIFONode* n = m_pHead; n; n = n->m_pNext)
        if (n->m_value == value)
            return (C3DRefNode*)n;
    return nullptr;
}

uintptr_t C3DRefList::RemoveCurrent(uintptr_t force)
{
    C3DRefNode* node = (C3DRefNode*)m_pCurrent;
    if (!node)
        return 0;
    // The count is unsigned and Release may already have brought it to 0; another decrement would
    // wrap it and keep the node listed.
    if (node->m_nRefs > 0)
        node->m_nRefs--;
    // Read before the node is freed below.
    FIFONode* next = node->m_pNext;
    if (force || node->m_nRefs == 0) {
        Unlink(node);
        MemFree(node, __FILE__, __LINE__);
    }
    // The cursor advances even when the node stays listed, so repeated calls walk the list and
    // drop one reference per node.
    m_pCurrent = next;
    return next ? next->m_value : 0;
}

QSTATUS C3DRefList::Remove(uintptr_t value)
{
    C3DRefNode* node = NodeOf(value);
    if (!node)
        return QS_FAIL;
    if (node->m_nRefs > 0)
        node->m_nRefs--;
    if (node->m_nRefs > 0)
        return QS_FAIL;
    // Moves the cursor off the node before it is freed, or m_pCurrent would dangle.
    if (m_pCurrent == node)
        m_pCurrent = node->m_pNext;
    Unlink(node);
    MemFree(node, __FILE__, __LINE__);
    return QS_OK;
}

// Steps one of a node's counts up (+1), down (-1, not below 0) or not at all (0) and returns
// it; 0 without a node.
static uint32_t StepCount(C3DRefNode* node, uint32_t C3DRefNode::*count, int step)
{
    if (!node)
        return 0;
    uint32_t& n = node->*count;
    if (step > 0)
        ++n;
    else if (step < 0 && n > 0)
        --n;
    return n;
}

uint32_t C3DRefList::AddRef(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nRefs, 1);
}

uint32_t C3DRefList::Release(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nRefs, -1);
}

uint32_t C3DRefList::GetRefCount(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nRefs, 0);
}

uint32_t C3DRefList::AddManagedRef(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nManagedRefs, 1);
}

uint32_t C3DRefList::ReleaseManagedRef(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nManagedRefs, -1);
}

uint32_t C3DRefList::GetManagedRefCount(uintptr_t value)
{
    return StepCount(NodeOf(value), &C3DRefNode::m_nManagedRefs, 0);
}

bool C3DRefList::IsShared()
{
    return m_pCurrent && ((C3DRefNode*)m_pCurrent)->m_bShared != 0;
}
