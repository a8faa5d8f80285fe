// Scripts of the objects.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CScriptManager : public CManagedObject {
public:
    explicit CScriptManager(WorldContext* context) : m_pContext(context) {}
    // Runs the main script entry point.
    QSTATUS OnMain() { return QS_OK; }

protected:
    WorldContext* m_pContext;
};
