// Renderer module "GL" of the engine module registry.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "QualtroUtils/RegisterModules.h"

// Registers the OpenGL renderer (id 4); QS_FAIL when the registration cannot be made.
QSTATUS RegisterModule3D_GL(WorldContext* context);
// Creates the C3DEngineGL of a world context; NULL when memory runs out.
CRoot* CreateModule3D_GL(WorldContext* context);
