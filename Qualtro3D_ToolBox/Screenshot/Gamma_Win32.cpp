// Device gamma ramp on Windows.
#include <windows.h>

#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

bool PlatformGetGammaRamp(SGammaRamp* ramp)
{
    // A null window gives the whole screen's context, which is released whether or not the ramp
    // was read.
    HDC dc = GetDC(nullptr);
    if (!dc)
        return false;
    BOOL ok = GetDeviceGammaRamp(dc, ramp);
    ReleaseDC(nullptr, dc);
    return ok != FALSE;
}

bool PlatformSetGammaRamp(const SGammaRamp* ramp)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return false;
    // The cast drops const because the Windows function takes a plain void pointer.
    BOOL ok = SetDeviceGammaRamp(dc, (void*)ramp);
    ReleaseDC(nullptr, dc);
    return ok != FALSE;
}
