// Parameter texts of the level kinds: grid sizes, 1-based cell lists and comma lists of words.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

// Two decimal integers separated by the letter x ("%dx%d") into out[0] and out[1]; both -1
// when the text does not give both.
void ParseSizeXY(int32_t* out, const char* text);

// A comma list of 1-based indexes: each n (its leading digits) must satisfy 1 <= n <= length and
// sets flags[n - 1]. The first index out of range gives QS_FAIL (the flags set before it stay).
// An empty text sets nothing.
QSTATUS ParseIndexList(const char* text, uint8_t* flags, uint32_t length);
