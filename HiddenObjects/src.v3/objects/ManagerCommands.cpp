/*
 * Locks a command while a managed operation holds it and fires it later; each step goes to the
 * optional hook first, then to the world's command manager.
 */
#include "HiddenObjects/src.v3/objects/ManagerCommands.h"

#include "HiddenObjects/src.v3/core/GameWorldBase.h"

PFN_MANAGEDCOMMANDHOOK g_pfnManagedCommandHook = nullptr;

namespace {

CCommandManager* CommandManagerOf(WorldContext* context)
{
    CGameWorldBase* world = GameWorld(context);
    return world ? world->m_pCommandManager : nullptr;
}

}  // namespace

void LockManagedCommand(WorldContext* context, const CommandHandle& handle)
{
    if (!HasCommand(handle))
        return;
    // The hook is told even when the world has no command manager.
    if (g_pfnManagedCommandHook)
        g_pfnManagedCommandHook(MANAGED_COMMAND_LOCK, handle);
    if (CCommandManager* commands = CommandManagerOf(context))
        commands->LockCommand(&handle);
}

void FireManagedCommand(WorldContext* context, const CommandHandle& handle)
{
    if (!HasCommand(handle))
        return;
    if (g_pfnManagedCommandHook)
        g_pfnManagedCommandHook(MANAGED_COMMAND_FIRE, handle);
    if (CCommandManager* commands = CommandManagerOf(context)) {
        // Lifts the lock that LockManagedCommand placed before burning the command.
        commands->UnlockCommand(&handle);
        commands->OnBurnCommand(&handle, 0, 0, 0, -1);
    }
}
