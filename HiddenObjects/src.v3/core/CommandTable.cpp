/*
 * Reaches the command table through the context's shared block, giving null when either is
 * missing.
 */
#include "HiddenObjects/src.v3/core/CommandTable.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DWorld.h"

CCommandTable* GetCommandTable(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pCommandTable : nullptr;
}
