// Audio module "DX81" (id 2) and network module "OS" (id 1) of the engine module registry.
#pragma once

#include "QualtroUtils/RegisterModules.h"

// Registers the DirectSound 8 audio engine (Windows only); QS_FAIL when the registration cannot be made.
QSTATUS RegisterModuleAudio_DX81(WorldContext* context);
CRoot* CreateModuleAudio_DX81(WorldContext* context);
// Registers the OS network engine; QS_FAIL when the registration cannot be made.
QSTATUS RegisterModuleNetwork_OS(WorldContext* context);
CRoot* CreateModuleNetwork_OS(WorldContext* context);
