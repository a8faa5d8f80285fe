/*
 * Enters the Direct3D 9 engine in the module registry, with its renderer descriptor and the
 * function that creates it.
 */
#include "Qualtro3D_DX90/ModuleDX90.h"

#include <new>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"

QSTATUS RegisterModule3D_DX9(WorldContext* context)
{
    return RegisterEngineModule(MODULE_3D, context, &g_RendererDescriptors[RENDERER_DX9], CreateModule3D_DX9);
}

CRoot* CreateModule3D_DX9(WorldContext* context) { return new (std::nothrow) C3DEngineDX90(context); }
