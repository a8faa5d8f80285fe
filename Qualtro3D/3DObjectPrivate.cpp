#include "Qualtro3D/3DObjectPrivate.h"
