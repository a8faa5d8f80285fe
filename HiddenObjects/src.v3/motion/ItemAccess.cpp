/*
 * Finds the item access in the shared block and gives NULL when the context, the block or the
 * access is missing.
 */
#include "HiddenObjects/src.v3/motion/ItemAccess.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DWorld.h"

CItemAccess* GetItemAccess(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pItemAccess : nullptr;
}
