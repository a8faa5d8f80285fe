// A script world whose two objects have items: object 0 "scene" (the caller) with items a to e,
// object 1 "other" with items x and y; fades, position, scale and drag-drop managers, one
// chapter, and the script error reports collected.
#pragma once

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "tests/game/support/BuiltinReports.h"
#include "tests/game/support/ScriptWorld.h"
#include "tools/fixtures/FixturesObjects.h"

class CTestChapters : public CChaptersManager {
public:
    CTestChapters(WorldContext* context, uint32_t count) : CChaptersManager(context) { m_nCount = count; }
};

struct ItemWorld {
    ScriptWorld w;
    CFadeManager fades;
    CPositionManager positions;
    CScalingManager scales;
    CTestChapters chapters;
    CDragDropManager drops;
    BuiltinReports reports;

    explicit ItemWorld(const std::string& body, uint32_t items = 5)
        // Object 1's script of its step, which a restart loads.
        : w({{ScriptWorld::kMainName, ""}, {"o.script", body}, {"_object_1.0.script", body}}, 2),
          fades(w.ctx),
          positions(w.ctx),
          scales(w.ctx),
          chapters(w.ctx, 1),
          drops(w.ctx)
    {
        drops.Load();
        w.world->m_pDragDropManager = &drops;
        w.world->m_pFadeManager = &fades;
        w.world->m_pPositionManager = &positions;
        w.world->m_pScalingManager = &scales;
        w.world->m_pChaptersManager = &chapters;
        Give(0, "scene", items, 'a');
        Give(1, "other", 2, 'x');
    }
    ~ItemWorld()
    {
        w.world->m_pDragDropManager = nullptr;
        w.world->m_pFadeManager = nullptr;
        w.world->m_pPositionManager = nullptr;
        w.world->m_pScalingManager = nullptr;
        w.world->m_pChaptersManager = nullptr;
    }

    // Items named from first on (a, b, ... or item0, item1, ... past z), each with the positions
    // "default" and "up", the scales "default" and "big" and the animation "pulse"; the object
    // has the positions "default" and "up" too.
    void Give(int object, const char* name, uint32_t count, char first)
    {
        EIFile f;
        f.name = name;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; i++) {
            EIElement e;
            e.name = first + i <= 'z' ? std::string(1, (char)(first + i)) : "item" + std::to_string(i);
            e.positions = {EIPosition{0.0f, 0.0f, 0.0f, ""}, EIPosition{0.0f, -50.0f, 0.0f, "up"}};
            e.scales = {EIValue{1.0f, ""}, EIValue{2.0f, "big"}};
            e.animations = {EIAnimation{1, 0, 1.0f, 0, 3, "pulse"}};
            f.elements.push_back(e);
            names.push_back(e.name);
        }
        f.positions = {EIPosition{0.0f, 0.0f, 0.0f, ""}, EIPosition{30.0f, 0.0f, 0.0f, "up"}};
        f.steps = {1};
        std::vector<uint8_t> bytes = WriteElementInfo(f);
        w.Object(object)->ReadElementInfosFromMemory(bytes.data(), bytes.size());
        // The test object finds its items by the names it is given.
        w.Object(object)->Name(name, names);
    }
    SElementInfo* Item(int object, int index) { return w.Object(object)->GetElement((uint32_t)index); }
    CTestObject* Scene() { return w.Object(0); }
    // Commands alive in the command manager.
    uint32_t LiveCommands() const
    {
        uint32_t n = 0;
        for (uint32_t i = 1; i < w.commands->GetRecordCount(); i++)
            n += w.commands->GetRecord((int32_t)i)->nMagic != 0;
        return n;
    }
};
