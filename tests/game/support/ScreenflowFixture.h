// Shared pieces of the screen-flow tests: a bare world context on the memory renderer, game
// objects as plain records behind the item access, a command recorder and chunk round trips.
#pragma once

#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/core/ManagerCommands.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/ItemAccess.h"
#include "Qualtro3D/3DMath.h"
#include "QualtroUtils/Chunk.h"
#include "tests/support/MemoryRenderer.h"

// A context with a memory engine and a shared block; frame step 1 tick.
struct BareWorld {
    WorldContext* ctx;
    SharedInfos* shared;
    CMemEngine* engine;
    C3DMath math;

    BareWorld();
    ~BareWorld();
    // Runs an update of the given thing frames times.
    template <class T>
    void Frames(T& thing, int frames)
    {
        for (int i = 0; i < frames; i++)
            thing.Update();
    }
};

struct FakeItem {
    uint32_t flags = 0;
    float alpha = 1.0f;
    C3DVector drag = {0.0f, 0.0f, 0.0f};
    uint32_t fadeHandle = 0;
    uint32_t fadeMode = 0;
    int32_t drawOrder = -1;   // -1: drawn at its own index
    std::vector<SNamedValue> scales = {{1.0f, nullptr}, {11.0f, nullptr}};
    int32_t scaleSlot = 0;
    float scaleOffset = 0.0f;
    uint32_t scaleHandle = 0;
    std::vector<SNamedPosition> positions = {{100.0f, 100.0f, 0.0f, nullptr}, {10.0f, 20.0f, 30.0f, nullptr}};
    int32_t positionSlot = 1;
    C3DVector positionOffset = {0.0f, 0.0f, 0.0f};
    uint32_t positionHandle = 0;
    uint8_t scalePause = 0;
    uint8_t rotationPause = 0;
    uint8_t positionPause = 0;
    int snaps = 0;
    int wraps = 0;
    int dragCommands = 0;
    float effectAlpha = 1.0f;
    float effectPeriod = 1.0f;
    uint8_t effectLow = 0;
    uint8_t effectHigh = 255;
    float effectAngle = 0.0f;
};

struct FakeObject {
    std::vector<FakeItem> items;
    FakeItem whole;              // the object's own position fields
    C3DObject* mesh = nullptr;   // range n draws item n
};

// Objects of plain items, installed as the item access for its lifetime.
class FakeItemAccess : public CItemAccess {
public:
    // Installed in the shared block for its lifetime.
    explicit FakeItemAccess(SharedInfos* shared, int objects = 2, int itemsPerObject = 4);
    ~FakeItemAccess() override;

    bool GetItem(WorldContext* context, int32_t object, int32_t item, SItemFields* out) override;
    bool GetObjectPosition(WorldContext* context, int32_t object, SItemFields* out) override;
    int32_t GetItemCount(WorldContext* context, int32_t object) override;
    int32_t GetDrawOrder(WorldContext* context, int32_t object, int32_t position) override;
    void SnapDragOffset(WorldContext* context, int32_t object, int32_t item) override;
    void WrapDragOffset(WorldContext* context, int32_t object, int32_t item) override;
    void FireDragCommands(WorldContext* context, int32_t object, int32_t item) override;
    void GetThrow(WorldContext* context, C3DVector2* velocity, float* friction) override;
    C3DObject* GetObjectMesh(WorldContext* context, int32_t object) override;

    FakeItem& Item(int object, int item) { return objects[(size_t)object].items[(size_t)item]; }

    std::vector<FakeObject> objects;
    C3DVector2 throwVelocity = {0.0f, 0.0f};
    float throwFriction = 0.9f;

private:
    SharedInfos* m_pShared;
    CItemAccess* m_previous;
};

// Records the commands that the managers lock and fire, for its lifetime.
struct CommandRecorder {
    CommandRecorder();
    ~CommandRecorder();
    static CommandHandle Handle(uint32_t magic);
    int Locks(uint32_t magic) const;
    int Fires(uint32_t magic) const;

    static std::vector<std::pair<int, CommandHandle>> s_calls;
};

// A memory chunk for profile records.
struct ChunkBench {
    CStreamStatic stream;
    CChunkDocument document;
    ChunkBench();
    CChunk* NewChunk(int32_t id);
    // The chunk's data bytes.
    static std::vector<uint8_t> Bytes(CChunk* chunk);
    // A new chunk holding the bytes, ready to be read.
    CChunk* ChunkOf(const std::vector<uint8_t>& bytes);
};
