// System language off Windows: US English.
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

uint16_t CStringsManager::GetSystemLangId()
{
    return 0x0409;
}
