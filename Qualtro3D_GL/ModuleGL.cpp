#include "Qualtro3D_GL/ModuleGL.h"

#include <new>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_GL/3DEngineGL.h"

QSTATUS RegisterModule3D_GL(WorldContext* context)
{
    ModuleRegistration* reg = RegisterModule(MODULE_3D, context);
    if (!reg)
        return QS_FAIL;
    reg->m_pDescriptor = &g_RendererDescriptors[RENDERER_GL];
    reg->m_pfnCreate = CreateModule3D_GL;
    reg->m_pfnRelease = ReleaseModule;
    return QS_OK;
}

CRoot* CreateModule3D_GL(WorldContext* context) { return new (std::nothrow) C3DEngineGL(context); }
