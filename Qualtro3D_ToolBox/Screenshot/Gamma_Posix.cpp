// No device gamma ramp off Windows.
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

bool PlatformGetGammaRamp(SGammaRamp* ramp) { return false; }
bool PlatformSetGammaRamp(const SGammaRamp* ramp) { return false; }
