// List with reference counts in which the engines keep their shareable resources.
#pragma once

#include "QualtroUtils/FIFOList.h"

struct C3DRefNode : public FIFONode {
    uint8_t m_bShared;
    uint32_t m_nRefs;
    uint32_t m_nManagedRefs;
};

class C3DRefList : public CFIFOList {
public:
    C3DRefList() {}
    ~C3DRefList() override {}

    // Adds a node (made current) with reference count 1, managed count 0 and the share flag.
    QSTATUS AddHead(uintptr_t value, bool share = false) override;
    QSTATUS AddTail(uintptr_t value, bool share = false) override;
    // Drops one reference of the current node; unlinks it when force is set or the count reaches
    // 0. Returns the next value either way.
    uintptr_t RemoveCurrent(uintptr_t force = 0) override;
    // Drops one reference of the value's node (0 = current); QS_FAIL while references remain or
    // when not listed, 0 once the node is unlinked.
    QSTATUS Remove(uintptr_t value) override;
    size_t GetNodeSize() override;

    // Reference counts of the value's node (0 = current); each returns the new count, 0 when the
    // value is not listed.
    uint32_t AddRef(uintptr_t value);
    uint32_t Release(uintptr_t value);
    uint32_t GetRefCount(uintptr_t value);
    uint32_t AddManagedRef(uintptr_t value);
    uint32_t ReleaseManagedRef(uintptr_t value);
    uint32_t GetManagedRefCount(uintptr_t value);
    bool IsShared();

    // Node of a value (0 = current) without moving the cursor; NULL when not listed.
    C3DRefNode* NodeOf(uintptr_t value);
};
