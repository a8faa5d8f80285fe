// A world holding only the objects, script, command and timer managers, with plain game objects
// in use and a main script run from a text (no pack).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroUtils/UtilsString.h"

struct ScriptCoreWorld {
    CHiddenObjectsWorld world;
    WorldContext* ctx;
    CObjectsManager objects;
    CScriptManager scripts;
    CCommandManager commands;
    CTimerManager timers;

    ScriptCoreWorld(int32_t objectCount, const char* mainScript)
        : ctx(world.GetContext()), objects(ctx), scripts(ctx), commands(ctx), timers(ctx)
    {
        world.m_pObjectsManager = &objects;
        world.m_pScriptManager = &scripts;
        world.m_pCommandManager = &commands;
        world.m_pTimerManager = &timers;
        objects.m_ppObjects = (CObjectsBase**)QCALLOC(objectCount ? objectCount : 1, sizeof(CObjectsBase*));
        for (int32_t i = 0; i < objectCount; i++) {
            objects.m_ppObjects[i] = new CObjectsBase(ctx, 512, i);
            objects.m_ppObjects[i]->m_bInUse = 1;
        }
        objects.m_nObjectCount = objectCount;
        timers.Load();
        // Without a pack the main script exists but holds nothing until its text runs.
        scripts.Load();
        static_cast<CScriptBaseBrix*>(scripts.GetMainScript())->RunBuffer(mainScript, StrLengthA(mainScript));
    }

    ~ScriptCoreWorld()
    {
        objects.Release();
        world.m_pObjectsManager = nullptr;
        world.m_pScriptManager = nullptr;
        world.m_pCommandManager = nullptr;
        world.m_pTimerManager = nullptr;
    }
};
