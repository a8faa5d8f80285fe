// Extra texts of the objects.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CExtraTextManager : public CManagedObject {
public:
    explicit CExtraTextManager(WorldContext* context) : m_pContext(context), m_nBaseIndex(0) {}
    // Data step run after the objects exist.
    QSTATUS LoadDatas() { return QS_OK; }
    // String index of extra text 0 in the strings table.
    int32_t GetBaseIndex() const { return m_nBaseIndex; }

protected:
    WorldContext* m_pContext;
    int32_t m_nBaseIndex;
};
