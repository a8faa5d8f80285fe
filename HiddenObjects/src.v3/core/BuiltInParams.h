// The two parameter sets carried by the program.
#pragma once

#include <cstdint>

// World set (renderer settings) and application set (paths, camera, fonts, screens).
extern const char g_szBuiltInWorldParams[];
extern const uint32_t g_nBuiltInWorldParamsSize;
extern const char g_szBuiltInAppParams[];
extern const uint32_t g_nBuiltInAppParamsSize;
