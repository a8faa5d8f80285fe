// A game world holding only the objects, script, command and timer managers: the objects are
// plain game-object doubles and the scripts come from a pack written for the test. Every script
// gets a few test built-ins besides the game's:
//   note(text)       appends text and ";" to the trace
//   noteInt(n)       appends n and ";"
//   waitClick()      (objects) waits on the object's click list, whose commands fire with event 1
//   deleteSelf()     deletes its own script, then goes on
//   callTag()        the script's call tag
//   failNow()        fails
//   queueSelf()      queues an event (argument 9) for the running function
//   walkItems(list)  notes "object.element;" per item of the list ("changed;" when the text moved)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroUtils/UtilsString.h"

// A game object double: its commands may be answered by the test, and it keeps one click list.
class CTestObject : public CObjectsBase {
public:
    CTestObject(WorldContext* context, int32_t kind, int32_t index);
    ~CTestObject() override;

    bool DispatchCommand(const CommandHandle* handle, int32_t eventCode, int32_t a, int32_t b, int32_t c) override;
    int32_t FindElementIndex(const char* name) const override;
    // Names the object and its elements.
    void Name(const char* name, const std::vector<std::string>& elementNames);

    // When set, answers the commands instead of the base.
    std::function<bool(const CommandHandle*, int32_t eventCode, int32_t a)> onDispatch;
    int dispatches = 0;
    CCommandList* clicks = nullptr;
    std::vector<std::string> elements;
};

// A profile manager whose current profile holds the script events when asked.
class CTestProfiles : public CProfileManager {
public:
    explicit CTestProfiles(WorldContext* context) : CProfileManager(context, -1) {}
    bool IsCurrentProfileHeld() const override { return held; }
    bool held = false;
};

// Extra texts named by the test, numbered from 0; their text objects are numbered from the first
// object id when one is given.
class CTestTexts : public CExtraTextManager {
public:
    CTestTexts(WorldContext* context, const std::vector<const char*>& names, int32_t firstObjectId = -1)
        : CExtraTextManager(context)
    {
        m_table.pRecords = (ExtraTextRecord*)QCALLOC(names.size(), sizeof(ExtraTextRecord));
        m_table.nCount = (uint32_t)names.size();
        for (size_t i = 0; i < names.size(); i++) {
            m_table.pRecords[i].szName = StrDuplicateA(names[i]);
            m_table.pRecords[i].nTextNumber = (uint32_t)i;
        }
        if (firstObjectId >= 0)
            m_nNextObjectId = firstObjectId;
    }
};

class ScriptWorld {
public:
    static const char* const kMainName;  // pack entry of the main script

    // scripts: pack entries by name (the main script under kMainName). The script manager is
    // loaded (the main script runs) unless load is false.
    explicit ScriptWorld(const std::map<std::string, std::string>& scripts, int objectCount = 0, bool load = true);
    ~ScriptWorld();

    QSTATUS LoadScripts();
    CTestObject* Object(int i) const { return (CTestObject*)objects->GetObject(i); }
    // Creates object i's script, registers its built-ins and runs the pack entry of that name.
    QSTATUS LoadObjectScript(int i, const char* entry);
    // Runs frames: the script manager's update, then the timers with that frame step.
    void Frames(int count, double step = 1.0, bool update = true);
    // Profile chunks saved by the world's managers and read back by a fresh one.
    std::string TakeTrace();

    CHiddenObjectsWorld* world = nullptr;
    WorldContext* ctx = nullptr;
    CObjectsManager* objects = nullptr;
    CScriptManager* scripts = nullptr;
    CCommandManager* commands = nullptr;
    CTimerManager* timers = nullptr;
    CTestProfiles* profiles = nullptr;
    std::string trace;
    std::u16string packPath;

    static ScriptWorld* s_current;
};

// Registers the test built-ins on a script.
QSTATUS RegisterTestBuiltins(CScriptManager* manager, CScriptBase* script);
