// What the profile manager asks of the world besides the objects: the chapters, whose state a
// profile keeps, the construction's ids a save is checked against, and each other manager's chunk
// through the world's manager table. The world puts its implementation in the shared block; a
// profile manager without one neither writes nor reads a game.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChaptersManager;
class CChunk;
class CChunkDocument;

class CProfileServices {
public:
    virtual ~CProfileServices() {}

    // The chapters of the game, NULL when there are none.
    virtual CChaptersManager* GetChapters() = 0;
    // The construction file's first two ids (0 without objects).
    virtual void GetConstructionIds(uint32_t* first, uint32_t* second) = 0;
    // The chunk of the manager whose row names this id, written (made in the document) or read; a
    // world without that manager writes and reads nothing.
    virtual QSTATUS SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving) = 0;
};

// The profile services of the world's shared block (NULL when there are none).
CProfileServices* GetProfileServices(WorldContext* context);
