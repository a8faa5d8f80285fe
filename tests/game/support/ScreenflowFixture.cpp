/*
 * Sets up the surroundings that screen-flow tests run in: a zeroed context with a memory engine,
 * an item access backed by plain vectors, a hook that logs command calls, and chunks in memory.
 * The item access hands out pointers into its own records, so whatever the tested code writes can
 * be read back from the same record. It and the command hook are active from constructor to
 * destructor, so scope decides when they apply. The item access writes to the shared block again
 * when it ends, so it must be destroyed before the world that owns that block.
 */
#include "tests/game/support/ScreenflowFixture.h"

#include <cstdlib>
#include <cmath>
#include <cstring>

#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// BareWorld

BareWorld::BareWorld()
{
    // Zeroed memory leaves each pointer and number not set below at null or 0. No constructor
    // runs, which is why the destructor pairs these blocks with free.
    ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    shared = static_cast<SharedInfos*>(std::calloc(1, sizeof(SharedInfos)));
    shared->m_fDefaultTransitionRatioSeconds = 1.0f;
    ctx->m_pSharedInfos = shared;
    ctx->m_p3DMath = &math;
    ctx->m_dFrameStep = 1.0;
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = 1024;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = 768;
    ctx->m_nOrientation = 1;
    engine = new CMemEngine(ctx);
    engine->Load(nullptr);
}

BareWorld::~BareWorld()
{
    // The engine was given the context, so it goes before the two blocks are freed.
    engine->Release();
    delete engine;
    std::free(shared);
    std::free(ctx);
}

// ---------------------------------------------------------------------------------------------
// FakeItemAccess

FakeItemAccess::FakeItemAccess(SharedInfos* shared, int objectCount, int itemsPerObject) : m_pShared(shared)
{
    // Sizes are fixed here. Resizing these vectors later would invalidate the field pointers
    // already handed out by GetItem.
    objects.resize((size_t)objectCount);
    for (FakeObject& o : objects)
        o.items.resize((size_t)itemsPerObject);
    // The earlier access is put back by the destructor, so nested instances must end in reverse
    // order of creation.
    m_previous = shared->m_pItemAccess;
    shared->m_pItemAccess = this;
}

FakeItemAccess::~FakeItemAccess()
{
    m_pShared->m_pItemAccess = m_previous;
}

// Points the output at the record's own fields instead of copying values. The scale and position
// pointers go stale if a test changes the length of those vectors afterwards.
static void Fill(FakeItem& i, SItemFields* out)
{
    *out = SItemFields{};
    out->pFlags = &i.flags;
    out->pAlpha = &i.alpha;
    out->pDragOffset = &i.drag;
    out->pFadeHandle = &i.fadeHandle;
    out->pFadeMode = &i.fadeMode;
    out->pDrawOrder = &i.drawOrder;
    out->pScales = i.scales.data();
    out->nScaleCount = (uint32_t)i.scales.size();
    out->pScaleSlot = &i.scaleSlot;
    out->pScaleOffset = &i.scaleOffset;
    out->pScaleHandle = &i.scaleHandle;
    out->pPositions = i.positions.data();
    out->nPositionCount = (uint32_t)i.positions.size();
    out->pPositionSlot = &i.positionSlot;
    out->pPositionOffset = &i.positionOffset;
    out->pPositionHandle = &i.positionHandle;
    out->pScalePause = &i.scalePause;
    out->pRotationPause = &i.rotationPause;
    out->pPositionPause = &i.positionPause;
    out->pEffectAlpha = &i.effectAlpha;
    out->pEffectPeriod = &i.effectPeriod;
    out->pEffectLowAlpha = &i.effectLow;
    out->pEffectHighAlpha = &i.effectHigh;
    out->pEffectAngle = &i.effectAngle;
}

C3DObject* FakeItemAccess::GetObjectMesh(WorldContext*, int32_t object)
{
    return object >= 0 && (size_t)object < objects.size() ? objects[(size_t)object].mesh : nullptr;
}

bool FakeItemAccess::GetItem(WorldContext*, int32_t object, int32_t item, SItemFields* out)
{
    // On a bad index the output is left as it was, so callers must look at the result first.
    if (object < 0 || (size_t)object >= objects.size() || item < 0 ||
        (size_t)item >= objects[(size_t)object].items.size())
        return false;
    Fill(Item(object, item), out);
    return true;
}

bool FakeItemAccess::GetObjectPosition(WorldContext*, int32_t object, SItemFields* out)
{
    if (object < 0 || (size_t)object >= objects.size())
        return false;
    // Only the position fields are filled. The object's own position is a separate record, so
    // moving it changes no item.
    FakeItem& w = objects[(size_t)object].whole;
    *out = SItemFields{};
    out->pPositions = w.positions.data();
    out->nPositionCount = (uint32_t)w.positions.size();
    out->pPositionSlot = &w.positionSlot;
    out->pPositionOffset = &w.positionOffset;
    out->pPositionHandle = &w.positionHandle;
    return true;
}

int32_t FakeItemAccess::GetItemCount(WorldContext*, int32_t object)
{
    return object >= 0 && (size_t)object < objects.size() ? (int32_t)objects[(size_t)object].items.size() : 0;
}

int32_t FakeItemAccess::GetDrawOrder(WorldContext* context, int32_t object, int32_t position)
{
    // An unknown object counts 0 items, so this test also rejects bad object indices before Item,
    // which does no range check.
    if (position < 0 || position >= GetItemCount(context, object))
        return -1;
    int32_t order = Item(object, position).drawOrder;
    // A stored order of -1 at position 2 gives 2, while a stored 0 gives 0.
    return order >= 0 ? order : position;
}

void FakeItemAccess::SnapDragOffset(WorldContext*, int32_t object, int32_t item)
{
    FakeItem& i = Item(object, item);
    i.snaps++;
    // Rounds to the nearest multiple of 10, halves away from zero: 14 becomes 10, 15 becomes 20
    // and -15 becomes -20. The z offset is kept.
    i.drag.x = std::round(i.drag.x / 10.0f) * 10.0f;
    i.drag.y = std::round(i.drag.y / 10.0f) * 10.0f;
}

void FakeItemAccess::WrapDragOffset(WorldContext*, int32_t object, int32_t item)
{
    // Only counts the call; the offset stays unchanged.
    Item(object, item).wraps++;
}

void FakeItemAccess::FireDragCommands(WorldContext*, int32_t object, int32_t item)
{
    Item(object, item).dragCommands++;
}

void FakeItemAccess::GetThrow(WorldContext*, C3DVector2* velocity, float* friction)
{
    *velocity = throwVelocity;
    *friction = throwFriction;
}

// ---------------------------------------------------------------------------------------------
// CommandRecorder

std::vector<std::pair<int, CommandHandle>> CommandRecorder::s_calls;

static void RecordCommand(int operation, const CommandHandle& handle)
{
    CommandRecorder::s_calls.push_back({operation, handle});
}

CommandRecorder::CommandRecorder()
{
    // The log is static and outlives a recorder, so it is emptied here to keep earlier calls out
    // of the counts.
    s_calls.clear();
    g_pfnManagedCommandHook = RecordCommand;
}

CommandRecorder::~CommandRecorder()
{
    // The hook goes back to null, not to an earlier one, so recorders must not overlap.
    g_pfnManagedCommandHook = nullptr;
}

CommandHandle CommandRecorder::Handle(uint32_t magic)
{
    // Only the magic differs between these handles, and the counts compare nothing else, so
    // commands to be told apart need different magics.
    CommandHandle h = {3, 7, magic, 11, 12};
    return h;
}

static int CountCalls(int operation, uint32_t magic)
{
    int n = 0;
    for (const auto& c : CommandRecorder::s_calls)
        if (c.first == operation && c.second.nMagic == magic)
            n++;
    return n;
}

int CommandRecorder::Locks(uint32_t magic) const
{
    return CountCalls(MANAGED_COMMAND_LOCK, magic);
}

int CommandRecorder::Fires(uint32_t magic) const
{
    return CountCalls(MANAGED_COMMAND_FIRE, magic);
}

// ---------------------------------------------------------------------------------------------
// ChunkBench

ChunkBench::ChunkBench()
    : stream(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0), document(&stream, 0)
{
    stream.Open();
}

CChunk* ChunkBench::NewChunk(int32_t id)
{
    return document.CreateChunk(id, nullptr);
}

std::vector<uint8_t> ChunkBench::Bytes(CChunk* chunk)
{
    // Copies from the start of the buffer whatever the read position, and the result doesn't
    // depend on the chunk afterwards.
    CStreamStatic* data = chunk->GetDataStream();
    return std::vector<uint8_t>(data->GetBuffer(), data->GetBuffer() + data->GetSize());
}

CChunk* ChunkBench::ChunkOf(const std::vector<uint8_t>& bytes)
{
    CChunk* chunk = NewChunk(1);
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!bytes.empty())
        chunk->Write(bytes.data(), 1, (uint32_t)bytes.size());
    // Back to the start, since reading would otherwise begin behind the bytes just written.
    chunk->Rewind();
    return chunk;
}
