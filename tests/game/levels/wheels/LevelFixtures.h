// The rings levels outside the game world, for the fuzzer and the benchmark: objects on the
// memory renderer with plain elements (e0, e1, ...), a ring picture, a rings level of n rings
// and the wheel stack of the sample's layout, and a level's chunk split into its common state
// and its record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tools/fixtures/Fixtures.h"

constexpr const char* kTestRingPicture = "ring.png";
constexpr uint32_t kStackElements = 13;

// Object 0 (rings, elements) and object 1 (the wheel stack's 13 elements), and the ring picture.
inline ObjectWorld* MakeLevelWorld(uint32_t ringElements = 2)
{
    ObjectWorld* w = new ObjectWorld();
    w->PutObject(0, MakeElementInfo(ringElements), ModelRecipe{ringElements});
    w->PutObject(1, MakeElementInfo(kStackElements), ModelRecipe{kStackElements});
    const std::vector<uint8_t> png = qfix::MakePngOfArgb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        return (x + y) % 2 ? 0xFF808080u : 0;
    });
    w->files[u"ring.png"] = png;
    return w;
}

inline QSTATUS SetParam(CObjectsBase* level, const char* name, const std::string& value)
{
    ScriptCallRecord call = {};
    const char* args[2] = {name, value.c_str()};
    call.pArgs = (uintptr_t*)args;
    call.nArgCount = 2;
    return level->SetObjectParameters(&call);
}

template <class T>
T* LoadLevel(ObjectWorld* world, int32_t index)
{
    T* level = new T(world->ctx.get(), index);
    if (QFailed(level->Load()) || QFailed(level->ReadElementInfos(ObjectWorld::FileName(index, u".raw").c_str())) ||
        QFailed(level->LoadReleaseModel(index))) {
        delete level;
        return nullptr;
    }
    level->PrepareStart();
    return level;
}

// n rings on element e0 in the click type, each linked to the next.
inline CObjectsLevelWheels* MakeRingsLevel(ObjectWorld* world, int32_t index, uint32_t rings)
{
    CObjectsLevelWheels* level = LoadLevel<CObjectsLevelWheels>(world, index);
    if (!level)
        return nullptr;
    bool ok = SetParam(level, "wheel_game_play", "e0") == QS_HANDLED &&
              SetParam(level, "wheel_game_type", "click") == QS_HANDLED;
    for (uint32_t i = 0; i < rings && ok; i++) {
        const float outer = 1.0f - (float)i / (float)rings, inner = 1.0f - (float)(i + 1) / (float)rings;
        ok = SetParam(level, "wheel_register_ring",
                      "name=r" + std::to_string(i) + ", percent_external=" + std::to_string(outer) +
                          ", percent_internal=" + std::to_string(inner) + ", divisions_count=" + std::to_string(4 + i) +
                          ", divisions_end=1, texture=" + kTestRingPicture) == QS_HANDLED;
        if (ok && i > 0)
            ok = SetParam(level, "wheel_link_rings",
                          "ring_name_src=r" + std::to_string(i - 1) + ", ring_name_dst=r" + std::to_string(i)) == QS_HANDLED;
    }
    if (!ok || QFailed(level->PrepareRun())) {
        delete level;
        return nullptr;
    }
    return level;
}

// The sample's layout on e1 (disc), e3..e6 (the wheel's slots), e7..e9 (the stack's slots) and
// e10..e12 (the pieces).
inline CObjectsLevelWheelStack* MakeStackLevel(ObjectWorld* world, int32_t index)
{
    CObjectsLevelWheelStack* level = LoadLevel<CObjectsLevelWheelStack>(world, index);
    if (!level)
        return nullptr;
    const char* calls[][2] = {
        {"wheel_stack_register_group", "group_name=wheel, group_type=wheel, wheel_item_name=e1"},
        {"wheel_stack_register_sub_group", "group_name=wheel, sub_group_name=p0, sub_group_name=p1, sub_group_name=p2, sub_group_name=p3"},
        {"wheel_stack_register_group", "group_name=stack"},
        {"wheel_stack_register_dummy", "group_name=p0, dummy_item_name=e3, linked_item_name=e11"},
        {"wheel_stack_register_dummy", "group_name=p1, dummy_item_name=e4, linked_item_name=e10"},
        {"wheel_stack_register_dummy", "group_name=p2, dummy_item_name=e5, linked_item_name=e12"},
        {"wheel_stack_register_dummy", "group_name=p3, dummy_item_name=e6"},
        {"wheel_stack_register_dummy", "group_name=stack, dummy_item_name=e7, finished_item_name=e10, dummy_item_name=e8, finished_item_name=e11, dummy_item_name=e9, finished_item_name=e12"},
        {"wheel_stack_link_groups", "group_name_src=p0, group_name_dst=stack"},
        {"wheel_stack_link_groups", "group_name_src=stack, group_name_dst=p0"},
        {"wheel_stack_enable_dragging", "on"},
    };
    for (const auto& c : calls)
        if (SetParam(level, c[0], c[1]) != QS_HANDLED) {
            delete level;
            return nullptr;
        }
    if (QFailed(level->PrepareRun())) {
        delete level;
        return nullptr;
    }
    return level;
}

// Slot places of the layout above, in world units.
class FakeSlotPlaces : public CWheelStackGeometry {
public:
    void SlotPosition(int32_t element, float out[3]) override
    {
        out[0] = (float)(element % 4) * 40.0f;
        out[1] = (float)(element / 4) * 30.0f;
        out[2] = 0.0f;
    }
};

// The object's saved chunk: its common state up to its closing marker, and the level's record.
inline void SplitRecord(CObjectsBase* level, std::vector<uint8_t>* common, std::vector<uint8_t>* record)
{
    const std::vector<uint8_t> saved = SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
    LoadedChunk loaded(saved);
    std::vector<uint8_t> bytes(loaded.chunk ? loaded.chunk->GetDataLength() : 0);
    if (bytes.empty() || !loaded.chunk->Read(bytes.data(), 1, (uint32_t)bytes.size()))
        return;
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], marker, 4) == 0) {
            common->assign(bytes.begin(), bytes.begin() + (std::ptrdiff_t)(i + 4));
            record->assign(bytes.begin() + (std::ptrdiff_t)(i + 4), bytes.end());
            return;
        }
}
