#include "Qualtro3D/3DObjectIndex.h"
