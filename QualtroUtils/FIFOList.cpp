/*
 * Keeps values in separately allocated nodes and moves one shared cursor over them. Insertions
 * create a node with NewNode and hook it in through LinkBefore, while removals take it out with
 * Unlink and then free it. The link helpers maintain head and tail but leave the cursor alone, so
 * each caller must set it. Since lookups and GetFirst move the cursor too, nested walks over one
 * list disturb each other.
 */
#include "QualtroUtils/FIFOList.h"

#include <cstring>

#include "QualtroUtils/UtilsString.h"

CFIFOList::CFIFOList() : m_pHead(nullptr), m_pTail(nullptr), m_pCurrent(nullptr) {}

CFIFOList::~CFIFOList()
{
    CFIFOList::RemoveAll();
}

size_t CFIFOList::GetNodeSize()
{
    return sizeof(FIFONode);
}

FIFONode* CFIFOList::NewNode(uintptr_t value)
{
    // Zero is refused because the walking methods return 0 to say that there is no node.
    if (value == 0)
        return nullptr;
    // A derived list can ask for bigger nodes; a smaller answer is raised so that the value and
    // links always fit.
    size_t size = GetNodeSize();
    if (size < sizeof(FIFONode))
        size = sizeof(FIFONode);
    FIFONode* node = (FIFONode*)MemCalloc(1, size, __FILE__, __LINE__);
    if (node)
        node->m_value = value;
    return node;
}

void CFIFOList::Unlink(FIFONode* node)
{
    // A missing neighbour means the node is at that end, so head or tail moves instead. The node's
    // own links are cleared last, so callers must read its neighbours before calling this.
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    node->m_pNext = node->m_pPrev = nullptr;
}

void CFIFOList::LinkBefore(FIFONode* node, FIFONode* next)
{
    if (!next) {
        node->m_pPrev = m_pTail;
        node->m_pNext = nullptr;
        if (m_pTail)
            m_pTail->m_pNext = node;
        else
            m_pHead = node;
        m_pTail = node;
        return;
    }
    node->m_pNext = next;
    node->m_pPrev = next->m_pPrev;
    if (next->m_pPrev)
        next->m_pPrev->m_pNext = node;
    else
        m_pHead = node;
    next->m_pPrev = node;
}

void CFIFOList::LinkAfter(FIFONode* node, FIFONode* prev)
{
    if (!prev) {
        LinkBefore(node, m_pHead);
        return;
    }
    // After the tail, the next pointer is NULL, which LinkBefore takes as an append.
    LinkBefore(node, prev->m_pNext);
}

QSTATUS CFIFOList::AddHead(uintptr_t value, bool makeCurrent)
{
    FIFONode* node = NewNode(value);
    if (!node)
        return QS_FAIL;
    LinkBefore(node, m_pHead);
    if (makeCurrent)
        m_pCurrent = node;
    return QS_OK;
}

QSTATUS CFIFOList::AddTail(uintptr_t value, bool makeCurrent)
{
    FIFONode* node = NewNode(value);
    if (!node)
        return QS_FAIL;
    LinkBefore(node, nullptr);
    if (makeCurrent)
        m_pCurrent = node;
    return QS_OK;
}

uintptr_t CFIFOList::GetFirst()
{
    m_pCurrent = m_pHead;
    return m_pCurrent ? m_pCurrent->m_value : 0;
}

uintptr_t CFIFOList::GetLast()
{
    m_pCurrent = m_pTail;
    return m_pCurrent ? m_pCurrent->m_value : 0;
}

uintptr_t CFIFOList::GetNext()
{
    if (!m_pCurrent)
        return 0;
    // Stepping past the tail clears the cursor; GetPrev cannot step back from there, and an
    // insertion at the cursor then appends.
    m_pCurrent = m_pCurrent->m_pNext;
    return m_pCurrent ? m_pCurrent->m_value : 0;
}

uintptr_t CFIFOList::GetPrev()
{
    if (!m_pCurrent)
        return 0;
    m_pCurrent = m_pCurrent->m_pPrev;
    return m_pCurrent ? m_pCurrent->m_value : 0;
}

uintptr_t CFIFOList::RemoveCurrent(uintptr_t)
{
    FIFONode* node = m_pCurrent;
    if (!node)
        return 0;
    // Read before Unlink clears it. With 5, 7, 9 and the cursor on 7, the call returns 9 and
    // leaves the cursor there; removing the tail returns 0 and clears the cursor.
    FIFONode* next = node->m_pNext;
    Unlink(node);
    MemFree(node, __FILE__, __LINE__);
    m_pCurrent = next;
    return next ? next->m_value : 0;
}

uintptr_t CFIFOList::RemoveCurrentPrev(uintptr_t)
{
    FIFONode* node = m_pCurrent;
    if (!node)
        return 0;
    FIFONode* prev = node->m_pPrev;
    Unlink(node);
    MemFree(node, __FILE__, __LINE__);
    m_pCurrent = prev;
    return prev ? prev->m_value : 0;
}

QSTATUS CFIFOList::InsertBefore(uintptr_t value)
{
    // Without a current node both insert methods append. In either case the new node becomes
    // current, so repeated InsertAfter calls keep their order while repeated InsertBefore calls
    // reverse it.
    if (!m_pCurrent)
        return AddTail(value, true);
    FIFONode* node = NewNode(value);
    if (!node)
        return QS_FAIL;
    LinkBefore(node, m_pCurrent);
    m_pCurrent = node;
    return QS_OK;
}

QSTATUS CFIFOList::InsertAfter(uintptr_t value)
{
    if (!m_pCurrent)
        return AddTail(value, true);
    FIFONode* node = NewNode(value);
    if (!node)
        return QS_FAIL;
    LinkAfter(node, m_pCurrent);
    m_pCurrent = node;
    return QS_OK;
}

QSTATUS CFIFOList::Remove(uintptr_t value)
{
    if (value == 0) {
        if (!m_pCurrent)
            return QS_FAIL;
        // The returned value is ignored, since 0 here only means that the removed node was the
        // last.
        RemoveCurrent(0);
        return QS_OK;
    }
    for (FIFONode* node = m_pHead; node; node = node->m_pNext) {
        if (node->m_value == value) {
            // The cursor is moved to the match, so it ends on the node after the removed one
            // wherever it stood before. A failed search leaves it in place.
            m_pCurrent = node;
            RemoveCurrent(0);
            return QS_OK;
        }
    }
    return QS_FAIL;
}

FIFONode* CFIFOList::Find(uintptr_t value)
{
    if (value == 0)
        return m_pCurrent;
    for (FIFONode* node = m_pHead; node; node = node->m_pNext) {
        if (node->m_value == value) {
            m_pCurrent = node;
            return node;
        }
    }
    // Unlike Remove, a failed search here loses the old position.
    m_pCurrent = nullptr;
    return nullptr;
}

uintptr_t CFIFOList::MoveCurrentToHead()
{
    FIFONode* node = m_pCurrent;
    if (!node)
        return 0;
    if (node != m_pHead) {
        // The cursor travels with the node: moving 9 to the head of 5, 7, 9 gives 9, 5, 7, and
        // GetNext then returns 5.
        Unlink(node);
        LinkBefore(node, m_pHead);
    }
    return node->m_value;
}

uintptr_t CFIFOList::MoveCurrentToTail()
{
    FIFONode* node = m_pCurrent;
    if (!node)
        return 0;
    if (node != m_pTail) {
        Unlink(node);
        LinkBefore(node, nullptr);
    }
    return node->m_value;
}

int CFIFOList::GetCount()
{
    // No counter is stored, so the cost grows with the list; IsEmpty is the cheap test for
    // emptiness.
    int n = 0;
    for (FIFONode* node = m_pHead; node; node = node->m_pNext)
        n++;
    return n;
}

bool CFIFOList::IsEmpty()
{
    return m_pHead == nullptr;
}

QSTATUS CFIFOList::RemoveAll()
{
    FIFONode* node = m_pHead;
    while (node) {
        // Saved first because the node's memory is gone after the free.
        FIFONode* next = node->m_pNext;
        MemFree(node, __FILE__, __LINE__);
        node = next;
    }
    m_pHead = m_pTail = m_pCurrent = nullptr;
    return QS_OK;
}

FIFONode* CFIFOList::GetCurrentNode()
{
    return m_pCurrent;
}

FIFONode* CFIFOList::SetCurrentNode(FIFONode* node)
{
    // Only addresses are compared and the argument is not dereferenced, so a pointer to a node
    // already removed can be passed. NULL matches nothing and clears the cursor, which
    // RemoveFromList uses when no node is left to return to.
    for (FIFONode* n = m_pHead; n; n = n->m_pNext) {
        if (n == node) {
            m_pCurrent = n;
            return n;
        }
    }
    m_pCurrent = nullptr;
    return nullptr;
}
