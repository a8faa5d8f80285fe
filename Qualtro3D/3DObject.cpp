#include "Qualtro3D/3DObject.h"
