// Texture atlas: packs the used parts of the stage-0 textures into power-of-two pages.
#include "Qualtro3D/3DObjectPrivate.h"

QSTATUS C3DObjectPrivate::BuildTextureAtlas(const char16_t* baseFolder, const char16_t* nameFormat,
                                            const uint32_t* skipTable, const uint8_t* includeFlags,
                                            uint16_t pageWidth, uint16_t pageHeight, uint8_t force)
{
    return QS_FAIL;
}
