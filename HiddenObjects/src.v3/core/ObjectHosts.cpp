/*
 * Looks up the set of hosts in the shared block and falls back to one all-NULL set, so callers
 * need no check on the reference itself.
 */
#include "HiddenObjects/src.v3/core/ObjectHosts.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DWorld.h"

namespace {
const SObjectHosts NoHosts;
}

const SObjectHosts& GetObjectHosts(const WorldContext* context)
{
    const SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared && shared->m_pObjectHosts ? *shared->m_pObjectHosts : NoHosts;
}
