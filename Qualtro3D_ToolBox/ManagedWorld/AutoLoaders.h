// Resource auto-loaders by source (1 memory block, 2 resource pack entry, 4 file under the data
// folder) and the small shared helpers beside them.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class C3DTexture;
class C3DObject;
class C3DVideo;
class C3DShader;
class CParameters;
class CFIFOList;
class CVessaFont;
class CVessaFontEx;

enum {
    LOAD_SOURCE_MEMORY = 1,
    LOAD_SOURCE_PACKER = 2,
    LOAD_SOURCE_FILE = 4,
};

QSTATUS AutoLoadTexture(uint32_t source, C3DTexture* texture, const char16_t* name, WorldContext* context);
QSTATUS AutoLoad3DObjectTexture(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type, int32_t material,
                                uint32_t stage, const char16_t* name, WorldContext* context);
QSTATUS AutoLoad3DObjectOneTextureFromParam(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type,
                                            int32_t material, uint32_t stage, const char16_t* section,
                                            const char16_t* key, const char16_t* def, CParameters* params,
                                            WorldContext* context);
QSTATUS AutoLoad3DObjectTextureFromParam(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type,
                                         uint32_t stage, const char16_t* section, const char16_t* key,
                                         const char16_t* def, CParameters* params, WorldContext* context);
// A texture or a shader named by a parameter (the default name when the key is absent).
QSTATUS AutoLoadTextureFromParam(uint32_t source, C3DTexture* texture, const char16_t* section, const char16_t* key,
                                 const char16_t* def, CParameters* params, WorldContext* context);
QSTATUS AutoLoadShaderFromParam(uint32_t source, C3DShader* shader, const char16_t* section, const char16_t* key,
                                const char16_t* def, CParameters* params, WorldContext* context);
// A video loaded with its sound volume (0..1); the parameter object is not read.
QSTATUS AutoLoadVideoObject(uint32_t source, C3DVideo* video, const char16_t* name, float volume, CParameters* params,
                            WorldContext* context);
// The engine's shared texture, or NULL; a failure line is logged with the given enable flag.
C3DTexture* AutoLoadTextureFromParamEx(uint32_t source, uint32_t flags, uint32_t type, const char16_t* section,
                                       const char16_t* key, const char16_t* def, CParameters* params,
                                       WorldContext* context, uint32_t logEnable = 0);

QSTATUS AutoLoadFontTTFFromParam(uint32_t source, CVessaFont* font, int32_t charSize, int32_t spaceSize,
                                 const char16_t* section, const char16_t* key, const char16_t* def,
                                 CParameters* params, WorldContext* context);
QSTATUS AutoLoadFontGlyphFromParam(uint32_t source, CVessaFont* font, const char16_t* section,
                                   const char16_t* textureKey, const char16_t* textureDef,
                                   const char16_t* tableKey, const char16_t* tableDef, CParameters* params,
                                   WorldContext* context);
QSTATUS AutoLoadFontCharsetFromParam(uint32_t source, CVessaFontEx* font, const char16_t* section,
                                     const char16_t* key, const char16_t* def, CParameters* params,
                                     WorldContext* context);

// 0 when the resource exists, else QS_FAIL; nothing is logged. Unknown sources answer 0.
QSTATUS AutoFileExists(uint32_t source, const char16_t* name, WorldContext* context);

// Smallest power of two not below n (0 gives 2).
uint32_t NextPowerOfTwo(uint32_t n);
// Doublings of base needed to reach at least target (0 when base is not below target).
uint32_t CountDoublings(uint32_t base, uint32_t target);
// Halvings of the assets for a screen against a reference size (0: at least as large).
uint32_t ComputeAssetLevel(uint32_t width, uint32_t height, uint32_t refWidth, uint32_t refHeight);

// "name.<code>.ext" for a language (splash.png -> splash.fr.png). QS_FAIL for a name without '.'.
QSTATUS BuildLocalizedFileName(const char16_t* name, uint32_t language, char16_t* out, uint32_t capacity);

// Size written in a file name ("splash_0_1024x768.jpg", "intro.1280x720.ogv") read with a
// narrow format such as "%dx%d"; (-1, -1) when none.
void ParseSizeFromFileName(int32_t* size, const char16_t* name, const char* format);

// Appends a heap copy of text to a list of strings. QS_FAIL (with *index -1) for an empty text,
// QS_FAIL with the index of the equal entry for a duplicate.
QSTATUS AddUniqueString(CFIFOList* list, const char16_t* text, int32_t* index);
QSTATUS FreeStringList(CFIFOList* list);
