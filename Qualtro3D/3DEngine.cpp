#include "Qualtro3D/3DEngine.h"
