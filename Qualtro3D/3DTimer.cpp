#include "Qualtro3D/3DTimer.h"
