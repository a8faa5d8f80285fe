/*
 * Locks a manager's attached command and later fires it, skipping detached handles and worlds
 * without commands.
 */
#include "HiddenObjects/src.v3/core/ManagerCommands.h"

PFN_MANAGEDCOMMANDHOOK g_pfnManagedCommandHook = nullptr;

void LockManagedCommand(WorldContext* context, const CommandHandle& handle)
{
    if (!HasCommand(handle))
        return;
    // Called before the table is looked up, so the hook sees the lock even when no table exists.
    if (g_pfnManagedCommandHook)
        g_pfnManagedCommandHook(MANAGED_COMMAND_LOCK, handle);
    CCommandTable* commands = GetCommandTable(context);
    if (commands && commands->HasCommands())
        commands->LockCommand(handle);
}

void FireManagedCommand(WorldContext* context, const CommandHandle& handle)
{
    if (!HasCommand(handle))
        return;
    if (g_pfnManagedCommandHook)
        g_pfnManagedCommandHook(MANAGED_COMMAND_FIRE, handle);
    CCommandTable* commands = GetCommandTable(context);
    if (commands && commands->HasCommands()) {
        // The lock taken by LockManagedCommand is released before the command is run.
        commands->UnlockCommand(handle);
        commands->BurnCommand(handle, 0, 0, 0, -1);
    }
}
