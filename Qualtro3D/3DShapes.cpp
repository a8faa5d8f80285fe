// Primitive shapes built through the object's own operations.
#include "Qualtro3D/3DObjectPrivate.h"

QSTATUS C3DObjectPrivate::BuildShape(uint32_t shapeType, void* params)
{
    return QS_FAIL;
}
