// Holder of listed sounds (created only with an audio engine). Nothing in this game adds
// entries: it is created, loaded and released with the managed world.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CAudioObject;

struct SSoundsEntry {
    CAudioObject* pSound;
    uint32_t nValue;
};

class CSoundsManager : public CRoot {
public:
    explicit CSoundsManager(WorldContext* context);
    ~CSoundsManager() override;

    virtual QSTATUS Load() { return QS_OK; }
    // Stops every listed sound and frees the tables.
    virtual QSTATUS Release();

    WorldContext* m_pContext;
    SSoundsEntry* m_pEntries;
    void* m_pTableA;
    void* m_pTableB;
    uint32_t m_nValue;
    uint16_t m_nCount;
    float m_fVolume;
};
