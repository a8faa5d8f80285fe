// The rings levels' profile records: the first byte picks the concentric rings or the wheel
// stack, the rest is read as the level's record after a valid common state. A record that loads
// is then played: stepped, clicked, dragged, reset and saved again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "tests/game/levels/wheels/LevelFixtures.h"
#include "tests/game/levels/wheels/WheelsTestSupport.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// A level with a game under way, and the bytes of its chunk: the common state and the record,
// which fills in what an input leaves out.
struct FuzzLevel {
    std::unique_ptr<CObjectsBase> level;
    std::vector<uint8_t> common, record;
};

FuzzLevel MakeFuzzLevel(ObjectWorld* world, bool stack)
{
    FuzzLevel f;
    if (stack) {
        CObjectsLevelWheelStack* level = MakeStackLevel(world, 1);
        f.level.reset(level);
        if (level) {
            FakeSlotPlaces places;
            level->Board().Click(3, &places);
            level->Board().Step(10.0);
            level->Board().Click(1, &places);
        }
    } else {
        CObjectsLevelWheels* level = MakeRingsLevel(world, 0, 3);
        f.level.reset(level);
        if (level) {
            SeededWheelsRandom random(3);
            level->Board().Shuffle(&random);
            level->Board().Click(0);
        }
    }
    if (!f.level)
        return f;
    SplitRecord(f.level.get(), &f.common, &f.record);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = MakeLevelWorld();
    static FuzzLevel levels[2] = {MakeFuzzLevel(world, false), MakeFuzzLevel(world, true)};
    if (size < 1 || size > 1 << 16)
        return 0;
    FuzzLevel& f = levels[data[0] & 1];
    if (!f.level || f.common.empty())
        return 0;
    CObjectsBase* level = f.level.get();
    std::vector<uint8_t> bytes = f.common;
    std::vector<uint8_t> record(data + 1, data + size);
    if (record.size() < f.record.size())
        record.insert(record.end(), f.record.begin() + (std::ptrdiff_t)record.size(), f.record.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    const std::vector<uint8_t> chunk = SaveOneChunk(1, [&](CChunkDocument&, CChunk* c) {
        return c->Write(bytes.data(), 1, (uint32_t)bytes.size());
    });
    LoadedChunk loaded(chunk);
    if (!loaded.chunk || QFailed(level->LoadFromProfile(loaded.chunk)))
        return 0;
    if (CObjectsLevelWheels* rings = dynamic_cast<CObjectsLevelWheels*>(level)) {
        CWheelsBoard& b = rings->Board();
        rings->PrepareRun();
        rings->Update();
        rings->Render();
        for (size_t i = 0; i < b.rings.size() && i < 8; i++) {
            b.Click((int32_t)i);
            b.Press((int32_t)i);
            for (float a : {0.5f, 2.0f, -3.0f, 3.1f})
                b.DragTo(a);
            b.Release();
            b.Step(3.0);
            b.RingAtDistance((float)i);
        }
        SeededWheelsRandom random(size);
        b.Shuffle(&random);
        b.Step(100.0);
    } else if (CObjectsLevelWheelStack* stack = dynamic_cast<CObjectsLevelWheelStack*>(level)) {
        CWheelStackBoard& b = stack->Board();
        FakeSlotPlaces places;
        stack->PrepareRun();
        stack->Update();
        stack->Render();
        for (int32_t e = -1; e < (int32_t)b.tags.size(); e++) {
            b.Click(e, &places);
            b.Step(10.0);
            b.Press(e, &places);
            b.DragWheel(1.0f);
            b.DragPiece(40.0f, 30.0f);
            b.Release(80.0f, 60.0f);
            b.Step(10.0);
            stack->Render();
        }
        b.Restart();
    }
    SaveOneChunk(1, [&](CChunkDocument& doc, CChunk* c) { return QSucceeded(level->SaveToProfile(&doc, c)); });
    return 0;
}
