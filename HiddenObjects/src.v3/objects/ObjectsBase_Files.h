// Helpers shared by the object-file readers of CObjectsBase: opening a file by the object-files
// source, the staged content of an element-info file and the release of the named tables.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

class CStream;

// Everything an element-info file gives, kept apart until the whole file is read and checked.
struct SElementInfoFile {
    uint8_t bScrollCamera = 0;
    int8_t cTextureLevel = 0;
    uint32_t nTextureCost = 0;
    char* pszName = nullptr;
    int32_t nLayerMin = -1;
    int32_t nLayerMax = -1;
    SElementInfo* pElements = nullptr;
    uint32_t nElements = 0;
    int32_t* pNameIndex = nullptr;
    SObjectZone* pZones = nullptr;
    uint32_t nZones = 0;
    SNamedPosition* pPositions = nullptr;
    uint32_t nPositions = 0;
    uint8_t* pSteps = nullptr;
    uint32_t nSteps = 0;
    CFIFOList sounds;
};

// Frees what the object did not take over.
void FreeElementInfoFile(CObjectsBase* object, SElementInfoFile* file);
void FreeNamedPositions(SNamedPosition* positions, uint32_t count);
void FreeObjectZones(SObjectZone* zones, uint32_t count);
void FreeSoundNames(CFIFOList* list);

// Opens an object file by the object-files source: NULL with *status QS_FAIL when the file is
// missing, QS_OUTOFMEMORY for an unknown source (also stored as the world's last status).
CStream* OpenObjectFile(WorldContext* context, uint32_t source, const char16_t* name, QSTATUS* status);
void CloseObjectFile(CStream* stream);
// "<base name>_object_<index><suffix>" into a WORLD_TEXT_SIZE buffer.
void FormatObjectFileName(char16_t* out, const WorldContext* context, int32_t objectIndex, const char16_t* suffix);
