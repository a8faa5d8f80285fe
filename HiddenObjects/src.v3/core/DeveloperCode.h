// The developer access code: read from the application set, matched against a typed profile name.
#pragma once

#include <cstdint>

class CParameters;

// Developer access code typed as a profile name: 0 not the code, 1 the code, 2 the code
// followed by '*'. An empty configured code never matches.
int32_t MatchDeveloperCode(const char* configured, const char16_t* name);
// The developer access code of the application set: empty unless DEVELOPER/DEVELOPER_ACCESS is on.
void ReadDeveloperCode(CParameters* params, char* out, uint32_t capacity);
