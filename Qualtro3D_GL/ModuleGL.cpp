/*
 * Plugs the OpenGL engine class into the module registry, which receives a creator function along
 * with the renderer's descriptor.
 */
#include "Qualtro3D_GL/ModuleGL.h"

#include <new>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_GL/3DEngineGL.h"

QSTATUS RegisterModule3D_GL(WorldContext* context)
{
    return RegisterEngineModule(MODULE_3D, context, &g_RendererDescriptors[RENDERER_GL], CreateModule3D_GL);
}

CRoot* CreateModule3D_GL(WorldContext* context) { return new (std::nothrow) C3DEngineGL(context); }
