/*
 * Gathers pairs in a growing array and sorts on demand. Add stores only the name pointer, so the
 * text must stay valid and unchanged until the last Sort. Sort leaves the items as they were
 * added, so further Add and Sort calls can follow.
 */
#include "QualtroUtils/Dichotomy.h"

#include <algorithm>
#include <cstring>

#include "QualtroUtils/UtilsString.h"

CDichotomy::CDichotomy(WorldContext* pContext)
    : m_pContext(pContext), m_pItems(nullptr), m_nCount(0), m_nCapacity(0)
{
}

CDichotomy::~CDichotomy()
{
    QFREE(m_pItems);
}

QSTATUS CDichotomy::Add(const char* name, int32_t value)
{
    if (m_nCount == m_nCapacity) {
        if (m_nCapacity >= 0x40000000u)
            return QS_OUTOFMEMORY;
        // Capacities run 64, 128, 256 and so on; the limit above stops the doubling before it can
        // wrap 32 bits.
        uint32_t capacity = m_nCapacity ? m_nCapacity * 2 : 64;
        void* p = QREALLOC(m_pItems, (size_t)capacity * sizeof(DichotomyItem));
        if (!p)
            return QS_OUTOFMEMORY;
        m_pItems = (DichotomyItem*)p;
        m_nCapacity = capacity;
    }
    m_pItems[m_nCount].pszName = name;
    m_pItems[m_nCount].nValue = value;
    m_nCount++;
    return QS_OK;
}

int32_t* CDichotomy::Sort()
{
    if (m_nCount == 0)
        return nullptr;
    int32_t* values = (int32_t*)QALLOC((size_t)m_nCount * sizeof(int32_t));
    uint32_t* order = (uint32_t*)QALLOC((size_t)m_nCount * sizeof(uint32_t));
    if (!values || !order) {
        QFREE(values);
        QFREE(order);
        return nullptr;
    }
    for (uint32_t i = 0; i < m_nCount; i++)
        order[i] = i;
    // Positions are sorted instead of items, because the comparison needs the order of adding to
    // break ties. Adding b=1, a=2, a=3 and a nameless 4 gives 3, 2, 1, 4.
    const DichotomyItem* items = m_pItems;
    // strcmp orders by unsigned bytes with a prefix first; ties go to the later item.
    std::sort(order, order + m_nCount, [items](uint32_t a, uint32_t b) {
        const char* na = items[a].pszName;
        const char* nb = items[b].pszName;
        if (!na || !nb) {
            if (na)
                return true;
            if (nb)
                return false;
            return a < b;
        }
        int c = strcmp(na, nb);
        if (c != 0)
            return c < 0;
        return a > b;
    });
    for (uint32_t i = 0; i < m_nCount; i++)
        values[i] = items[order[i]].nValue;
    QFREE(order);
    return values;
}
