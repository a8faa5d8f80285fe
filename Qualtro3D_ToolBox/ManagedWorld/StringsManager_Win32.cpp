// System language on Windows.
#include <windows.h>

#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

uint16_t CStringsManager::GetSystemLangId()
{
    return (uint16_t)GetSystemDefaultLangID();
}
