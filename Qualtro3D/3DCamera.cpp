#include "Qualtro3D/3DCamera.h"
