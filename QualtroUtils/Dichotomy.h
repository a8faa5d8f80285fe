// Sorting aid of name indexes: collects (name, value) items and returns the values in ascending
// name order (unsigned bytes, a prefix before the longer name, of equal names the one added last
// first; items without a name last, in the order added).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;

struct DichotomyItem {
    const char* pszName;   // kept alive by the caller
    int32_t nValue;
};

class CDichotomy : public CRoot {
public:
    explicit CDichotomy(WorldContext* pContext = nullptr);
    ~CDichotomy() override;

    // Appends an item. QS_OUTOFMEMORY when it cannot be stored.
    virtual QSTATUS Add(const char* name, int32_t value);
    // New array (free with MemFree) of GetCount() values in name order; NULL when there are no
    // items or memory runs out.
    virtual int32_t* Sort();

    uint32_t GetCount() const { return m_nCount; }

protected:
    WorldContext* m_pContext;
    DichotomyItem* m_pItems;
    uint32_t m_nCount;
    uint32_t m_nCapacity;
};
