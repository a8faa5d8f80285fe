// Renderer module "DX9" of the engine module registry.
#pragma once

#include "QualtroUtils/RegisterModules.h"

// Registers the Direct3D 9 renderer (id 1); QS_FAIL when the registration cannot be made.
QSTATUS RegisterModule3D_DX9(WorldContext* context);
// Creates the C3DEngineDX90 of a world context; NULL when memory runs out.
CRoot* CreateModule3D_DX9(WorldContext* context);
