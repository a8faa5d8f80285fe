// Renderer module "DX9" of the engine module registry.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include "QualtroUtils/RegisterModules.h"

// Registers the Direct3D 9 renderer (id 1); QS_FAIL when the registration cannot be made.
QSTATUS RegisterModule3D_DX9(WorldContext* context);
// Creates the C3DEngineDX90 of a world context; NULL when memory runs out.
CRoot* CreateModule3D_DX9(WorldContext* context);
