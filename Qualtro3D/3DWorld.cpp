#include "Qualtro3D/3DWorld.h"
