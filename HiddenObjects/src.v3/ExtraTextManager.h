// Extra texts of the objects.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CExtraTextManager : public CManagedObject {
public:
    explicit CExtraTextManager(WorldContext* context) : m_pContext(context) {}
    // Data step run after the objects exist.
    QSTATUS LoadDatas() { return QS_OK; }

protected:
    WorldContext* m_pContext;
};
