#include "Qualtro3D/3DTexture.h"
