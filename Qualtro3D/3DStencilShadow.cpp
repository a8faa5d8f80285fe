#include "Qualtro3D/3DStencilShadow.h"
