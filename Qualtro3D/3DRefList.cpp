#include "Qualtro3D/3DRefList.h"
