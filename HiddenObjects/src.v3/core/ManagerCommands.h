// The one place where the fade, tween and splash-screen managers reach the command manager: an
// attached command is locked while its item runs, then unlocked and fired when the item stops.
#pragma once

#include "HiddenObjects/src.v3/core/CommandTable.h"

struct WorldContext;

// No command attached: every field 0.
inline CommandHandle NoCommand() { return CommandHandle{}; }
inline bool HasCommand(const CommandHandle& handle) { return handle.nMagic != 0; }

void LockManagedCommand(WorldContext* context, const CommandHandle& handle);
// Unlocks the command and fires it (event 0, values 0, 0, -1).
void FireManagedCommand(WorldContext* context, const CommandHandle& handle);

// Observes every lock and fire before it reaches the command manager (test seam).
enum { MANAGED_COMMAND_LOCK = 1, MANAGED_COMMAND_FIRE = 2 };
typedef void (*PFN_MANAGEDCOMMANDHOOK)(int operation, const CommandHandle& handle);
extern PFN_MANAGEDCOMMANDHOOK g_pfnManagedCommandHook;
