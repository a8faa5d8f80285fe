#include "Qualtro3D/3DMath.h"
