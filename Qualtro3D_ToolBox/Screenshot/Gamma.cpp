#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

#ifndef _WIN32
// No device gamma ramp off Windows.
bool PlatformGetGammaRamp(SGammaRamp* ramp) { return false; }
bool PlatformSetGammaRamp(const SGammaRamp* ramp) { return false; }
#endif
