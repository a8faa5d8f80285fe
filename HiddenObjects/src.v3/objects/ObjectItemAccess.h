// The object model's items as the fade, scaling, rotation, position and effect managers reach them:
// the access the world installs in its shared block.
#pragma once

#include "HiddenObjects/src.v3/motion/ItemAccess.h"

CItemAccess* GetObjectModelItemAccess();
