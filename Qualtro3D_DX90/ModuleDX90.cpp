#include "Qualtro3D_DX90/ModuleDX90.h"

#include <new>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"

QSTATUS RegisterModule3D_DX9(WorldContext* context)
{
    ModuleRegistration* reg = RegisterModule(MODULE_3D, context);
    if (!reg)
        return QS_FAIL;
    reg->m_pDescriptor = &g_RendererDescriptors[RENDERER_DX9];
    reg->m_pfnCreate = CreateModule3D_DX9;
    reg->m_pfnRelease = ReleaseModule;
    return QS_OK;
}

CRoot* CreateModule3D_DX9(WorldContext* context) { return new (std::nothrow) C3DEngineDX90(context); }
