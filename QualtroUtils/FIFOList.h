// Doubly linked list of non-zero values with a built-in cursor (the current node).
//
// Values are usually pointers to objects owned by the list's owner; the list never deletes them.
// Iteration, insertion and removal go through the cursor:
//     for (uintptr_t v = list.GetFirst(); v; v = list.GetNext()) ...
// Removing the current node steps the cursor to the next one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct FIFONode {
    uintptr_t m_value;
    FIFONode* m_pNext;
    FIFONode* m_pPrev;
};

class CFIFOList : public CRoot {
public:
    CFIFOList();
    ~CFIFOList() override;

    // Insertions refuse the value 0 and report QS_FAIL on it or when out of memory.
    virtual QSTATUS AddHead(uintptr_t value, bool makeCurrent = false);
    virtual uintptr_t GetFirst();
    virtual uintptr_t GetNext();      // 0 at the end or without a current node
    virtual uintptr_t RemoveCurrent(uintptr_t unused = 0);  // returns the next value
    virtual QSTATUS AddTail(uintptr_t value, bool makeCurrent = false);
    virtual uintptr_t GetLast();
    virtual uintptr_t GetPrev();      // 0 at the start or without a current node
    virtual uintptr_t RemoveCurrentPrev(uintptr_t unused = 0);  // returns the previous value
    virtual QSTATUS InsertBefore(uintptr_t value);
    virtual QSTATUS InsertAfter(uintptr_t value);
    // 0 removes the current node; else the first node holding the value. QS_FAIL when none.
    virtual QSTATUS Remove(uintptr_t value);
    // 0 gives the current node; else the first node holding the value (made current) or NULL.
    virtual FIFONode* Find(uintptr_t value);
    virtual uintptr_t MoveCurrentToHead();
    virtual uintptr_t MoveCurrentToTail();
    virtual int GetCount();
    virtual bool IsEmpty();
    virtual QSTATUS RemoveAll();
    virtual FIFONode* GetCurrentNode();
    // Makes node current when it belongs to the list and returns it; else clears the cursor.
    virtual FIFONode* SetCurrentNode(FIFONode* node);
    // Allocation size of a node; a derived list may use larger nodes.
    virtual size_t GetNodeSize();

protected:
    FIFONode* NewNode(uintptr_t value);
    void Unlink(FIFONode* node);
    void LinkBefore(FIFONode* node, FIFONode* next);  // next NULL: append
    void LinkAfter(FIFONode* node, FIFONode* prev);   // prev NULL: prepend

    FIFONode* m_pHead;
    FIFONode* m_pTail;
    FIFONode* m_pCurrent;
};

// Removes the nodes whose value remove(value) accepts, calling it once per node (it may free
// the value). The cursor stays on its node or, when that node goes, moves to the next one.
template <class Remove>
void RemoveFromList(CFIFOList* list, Remove remove)
{
    FIFONode* current = list->GetCurrentNode();
    FIFONode* node = list->GetFirst() ? list->GetCurrentNode() : nullptr;
    while (node) {
        FIFONode* next = node->m_pNext;
        if (remove(node->m_value)) {
            if (node == current)
                current = next;
            list->SetCurrentNode(node);
            list->RemoveCurrent();
        }
        node = next;
    }
    list->SetCurrentNode(current);
}
