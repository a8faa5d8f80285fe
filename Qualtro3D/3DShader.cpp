#include "Qualtro3D/3DShader.h"
