// Built-ins of objects and the scene: global information, chapter and object changes, shown and
// locked objects, object moves, dependencies, other objects' script variables and the events of
// the caller.
#include <cstring>

#include "HiddenObjects/src.v3/motion/EaseItems.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Wide messages go to BuiltinReport with one narrow argument, which their %S takes. Narrow ones
// such as kNoVariable go to BuiltinReport2 with two, so a message can't change its character type
// without changing the call that uses it.
const char16_t* const kNoScript = u"the specified object have no script loaded (cf setScriptDependencies) %S";
const char* const kNoVariable = "the specified variable %s was not found (not local, or not export, or bad type) %s";
const char16_t* const kAutoLoaded = u"You can't have a depedencie on an auto load object %S";

// Gives an empty text for a missing object as well as an unnamed one, so the result can go
// straight into a message or SetText without a null check.
const char* NameOf(const CObjectsBase* object)
{
    return object && object->m_pszName ? object->m_pszName : "";
}

// Sets both bytes of every listed object (-1 leaves one as it is).
QSTATUS SetObjectStates(CObjectsBase* caller, ScriptCallRecord* call, int shown, int locked)
{
    // The objects come from argument 0 of the call. Show passes (1, -1), so the locked byte keeps
    // its value; hide-and-lock passes (0, 1), so both bytes are written in the same walk.
    QSTATUS status = WalkObjects(caller, call, 0, [&](CObjectsBase* o, uint8_t) {
        if (shown >= 0)
            o->m_bShown = (uint8_t)shown;
        if (locked >= 0)
            o->m_bLocked = (uint8_t)locked;
        return QS_OK;
    });
    // A finished walk is turned into QS_HANDLED, the status that tells the script to go on; a
    // failure keeps its own code.
    return QFailed(status) ? status : QS_HANDLED;
}

// The first object of the list, NULL when none.
CObjectsBase* FirstObject(CObjectsBase* caller, ScriptCallRecord* call, uint32_t arg)
{
    CObjectsBase* found = nullptr;
    // The callback fails on purpose to end the walk after one object. The walk's status therefore
    // says nothing about errors and is dropped.
    WalkObjects(caller, call, arg, [&](CObjectsBase* o, uint8_t) {
        found = o;
        return QS_FAIL;
    });
    return found;
}

// The object whose script variable a call reads or writes: loaded script required.
CScriptBase* VariableScript(CObjectsBase* caller, ScriptCallRecord* call, bool* global)
{
    // Further objects in the list are ignored. *global is written on success only, so callers set
    // it to false beforehand and must test the returned script before they use it.
    CObjectsBase* target = FirstObject(caller, call, 0);
    if (!target)
        return nullptr;
    // Variables live in the loaded script, so an object that is known but has no script yet is
    // reported here. BuiltinSetScriptDependencies is the call that loads it in advance.
    if (!target->IsScriptLoaded()) {
        BuiltinReport(caller, call, kNoScript, NameOf(target));
        return nullptr;
    }
    *global = target != caller;
    // The flag is false when a script addresses its own object and true for any other target. The
    // Set and Get calls of the script receive it as their last argument.
    return target->m_pScript;
}

// Walks the object list a second time just to name the target in the message. It returns QS_FAIL
// in every case, so the variable built-ins can return its result directly.
QSTATUS VariableMissing(CObjectsBase* caller, ScriptCallRecord* call)
{
    BuiltinReport2(caller, call, kNoVariable, call->ArgText(1), NameOf(FirstObject(caller, call, 0)));
    return QS_FAIL;
}

// Moves every listed object to its named position with the call's resume command on every ease.
QSTATUS StartObjectMoves(CObjectsBase* caller, ScriptCallRecord* call, const CommandHandle* command,
                         uint32_t* started)
{
    // The ease name and the duration are checked before the walk starts, so a bad value in either
    // leaves every object where it is. Position names depend on the object and can be checked only
    // inside the walk.
    float seconds = 0.0f;
    int ease = GetEaseIndexByName(call->ArgText(2));
    if (ease < 0) {
        BuiltinReport(caller, call, u"invalid position type %S", call->ArgText(2));
        return QS_FAIL;
    }
    if (!BuiltinSeconds(caller, call, 3, &seconds))
        return QS_FAIL;
    CPositionManager* positions = BuiltinService(caller, &CScriptServices::GetPositions);
    // A missing name becomes an empty text, which is not the same as "default": an unnamed
    // position is matched by the word "default" below.
    const char* name = call->ArgText(1) ? call->ArgText(1) : "";
    return WalkObjects(caller, call, 0, [&](CObjectsBase* o, uint8_t) {
        // The old move is stopped before the new position is looked up, so it ends even when the
        // name turns out to be unknown for this object.
        o->StopObjectMove();
        int32_t entry = -1;
        // The first match wins, because the loop ends once entry is no longer -1. With positions
        // {NULL, "left"}, the name "left" gives entry 1 and "default" gives entry 0.
        for (uint32_t i = 0; i < o->m_nPositionCount && entry < 0; i++)
            if (std::strcmp(o->m_pPositions[i].pszName ? o->m_pPositions[i].pszName : "default", name) == 0)
                entry = (int32_t)i;
        // Failing here ends the walk. Objects earlier in the list keep the moves they were given.
        if (entry < 0) {
            BuiltinReport2(caller, call, "invalid position name %s on %s", name, NameOf(o));
            return QS_FAIL;
        }
        // Ease 0 is the immediate change: the current position is set here, no ease is created and
        // *started does not grow, so there is nothing for the waiting version to wait on.
        if (ease == 0) {
            o->m_nCurrentPosition = entry;
            return QS_OK;
        }
        if (positions)
            o->m_hPositionMove =
                positions->AddPosition(entry, ease, seconds, o->m_nObjectIndex, -1, command);
        // Counts the eases that hold the command. BuiltinSetObjectsPositionWait passes this
        // counter on to WaitOnHeldCommand, so an object without a running ease must not be
        // counted.
        if (o->m_hPositionMove)
            (*started)++;
        return QS_OK;
    });
}

// Auto-loaded kinds cannot be dependencies.
bool IsAutoLoaded(CObjectsBase* caller, ScriptCallRecord* call, const CObjectsBase* o)
{
    // An object without a type counts as not auto-loaded. The report is made here, so callers only
    // have to return QS_FAIL.
    if (!o->m_pType || !o->m_pType->m_bAutoLoaded)
        return false;
    BuiltinReport(caller, call, kAutoLoaded, NameOf(o));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Global information

QSTATUS BuiltinGetGlobalInfos(CObjectsBase* object, ScriptCallRecord* call)
{
    // Argument 0 selects a category and argument 1 a key within it. An unknown key in a known
    // category still gets an answer, mostly 0, while an unknown category is reported and fails the
    // call.
    CObjectsManager* objects = BuiltinObjects(object);
    CChaptersManager* chapters = BuiltinService(object, &CScriptServices::GetChapters);
    const char* category = call->ArgText(0) ? call->ArgText(0) : "";
    const char* key = call->ArgText(1) ? call->ArgText(1) : "";
    bool name = std::strcmp(key, "name") == 0;
    // The two helpers store the result and supply the status in one expression. Storing a text can
    // fail, storing a number can't.
    auto text = [&](const char* value) { return call->SetText(value) ? QS_HANDLED : QS_FAIL; };
    auto number = [&](int32_t value) {
        call->SetInt(value);
        return QS_HANDLED;
    };
    if (std::strcmp(category, "chapter") == 0) {
        if (std::strcmp(key, "count") == 0)
            return number(chapters ? chapters->GetChapterCount() : 0);
        // Scripts count chapters from 1 while the manager counts from 0: index 0 is answered as 1,
        // and an index of -1 comes out as 0.
        if (std::strcmp(key, "current") == 0)
            return number(chapters ? chapters->GetCurrentChapter() + 1 : 0);
        return number(0);
    }
    // The && binds tighter than the ?:, so the flag is read only when the key is "enabled" and the
    // manager exists; otherwise the answer is 0.
    if (std::strcmp(category, "synchronized") == 0)
        return number(std::strcmp(key, "enabled") == 0 && chapters ? chapters->GetChapterFlag() : 0);
    CObjectsBase* current = objects ? objects->m_pCurrent : nullptr;
    if (std::strcmp(category, "current_object") == 0)
        return name ? text(NameOf(current)) : number(0);
    if (std::strcmp(category, "this_object") == 0)
        return name ? text(NameOf(object)) : number(0);
    // A parent is looked up only while the current object has m_bScrollCamera set. Otherwise the
    // loop below does not run and the answer is an empty name.
    if (std::strcmp(category, "parent_object") == 0) {
        if (!name)
            return number(0);
        CObjectsBase* parent = nullptr;
        // Takes the lowest-indexed object whose dependency mode is 1. BuiltinSetObjectDependencies
        // stores that mode from the prefix of the list entry.
        for (int32_t i = 0; current && current->m_bScrollCamera && i < objects->m_nObjectCount && !parent; i++) {
            CObjectsBase* o = objects->GetObject(i);
            if (o && o->m_nDependencyMode == 1)
                parent = o;
        }
        return text(NameOf(parent));
    }
    bool popup = std::strcmp(category, "current_popup") == 0;
    if (popup || std::strcmp(category, "current_toolbox") == 0) {
        CObjectsBase* o = objects ? objects->GetObject(popup ? objects->m_nPopupsObject : objects->m_nToolboxObject)
                                  : nullptr;
        // Without such an object any key gives an empty text. With one, "name" gives its name and
        // other keys give 0.
        return name || !o ? text(NameOf(o)) : number(0);
    }
    BuiltinReport(object, call, u"invalid parameters", nullptr);
    return QS_FAIL;
}

QSTATUS BuiltinSetGlobalInfos(CObjectsBase*, ScriptCallRecord*)
{
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Chapter and object changes

QSTATUS BuiltinChapterLoad(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsManager* objects = BuiltinObjects(object);
    CChaptersManager* chapters = BuiltinService(object, &CScriptServices::GetChapters);
    int32_t count = chapters ? chapters->GetChapterCount() : 0;
    int32_t chapter = call->ArgInt(0);
    // Numbers 1 to count name the chapters, 0 the first.
    if (chapter < 0 || chapter > count || count == 0) {
        char range[16];
        // The message shows a half-open range, so the end is one past the last chapter: with 3
        // chapters it reads [1..4[, which means 1 to 3.
        StrFormatA(range, sizeof(range), "%d", count + 1);
        BuiltinReport(object, call, u"invalid chapter index [1..%S[", range);
        return QS_FAIL;
    }
    // Turns the script's number into an index: 3 becomes 2, while 1 and 0 both become 0.
    // OBJECT_CHANGE_KEEP stands in the object's place here, and in the chapter's place in
    // BuiltinObjectLoad.
    if (!objects || QFailed(objects->RequestObjectChange(OBJECT_CHANGE_KEEP, chapter ? chapter - 1 : 0, 0)))
        return QS_FAIL;
    // The change has only been requested at this point, so the script is made to wait instead of
    // running its next statement.
    return QS_WAIT;
}

// Requests a change to the first listed object and lets the script go on at once.
// BuiltinObjectLoadWait builds on it and relies on QS_HANDLED being its one success status.
QSTATUS BuiltinObjectLoad(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* target = FirstObject(object, call, 0);
    CObjectsManager* objects = BuiltinObjects(object);
    if (!target || !objects)
        return QS_FAIL;
    // The caller can't be its own target; restarting an object goes through BuiltinObjectCommand
    // instead.
    if (target == object) {
        BuiltinReport(object, call, u"can't load object on itself %S", NameOf(object));
        return QS_FAIL;
    }
    return QFailed(objects->RequestObjectChange(target->m_nObjectIndex, OBJECT_CHANGE_KEEP, 0)) ? QS_FAIL
                                                                                                : QS_HANDLED;
}

// The request comes first, so a refused change leaves no command behind. The script then waits on
// a command kept in the caller's own m_pLoadedList, not in a list of the target.
QSTATUS BuiltinObjectLoadWait(CObjectsBase* object, ScriptCallRecord* call)
{
    if (BuiltinObjectLoad(object, call) != QS_HANDLED)
        return QS_FAIL;
    QSTATUS status = BuiltinScripts(object)->WaitForCommand(
        object->m_nObjectIndex, call, COMMAND_EVENT_ITEM, [&](const CommandHandle& h) { return AppendToCommandList(object, &object->m_pLoadedList, h); });
    if (status == QS_FAIL)
        BuiltinReport(object, call, u"can't allocate command on object %S", NameOf(object));
    return status;
}

// Runs the words of argument 1 on the object named in argument 0. "restart" is the one word that
// acts; others are skipped without a report. The first failure ends the call, but words already
// carried out stay done.
QSTATUS BuiltinObjectCommand(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsManager* objects = BuiltinObjects(object);
    CScriptManager* scripts = BuiltinScripts(object);
    CChaptersManager* chapters = BuiltinService(object, &CScriptServices::GetChapters);
    const char* name = BuiltinName(object, call, 0);
    CObjectsBase* target = objects && name ? objects->GetObject(objects->FindObjectIndex(name)) : nullptr;
    if (!target || !scripts) {
        BuiltinReport(object, call, u"unrecognized object %S", name);
        return QS_FAIL;
    }
    ListWords words(call->ArgText(1));
    while (const char* word = words.Next()) {
        if (std::strcmp(word, "restart") != 0)
            continue;
        if (!target->IsScriptLoaded()) {
            BuiltinReport(object, call, kNoScript, NameOf(target));
            return QS_FAIL;
        }
        // The script must not be restarted while it is still executing its start or run entry, so
        // both entries are tested before RestartObject is called. The test looks at the target's
        // script, whoever made the call.
        if (scripts->IsScriptInEntry(target->m_pScript, SCRIPT_ENTRY_START)) {
            BuiltinReport(object, call, u"can't restart own activity in own 'OnStart' function %S", NameOf(target));
            return QS_FAIL;
        }
        if (scripts->IsScriptInEntry(target->m_pScript, SCRIPT_ENTRY_RUN)) {
            BuiltinReport(object, call, u"can't restart own activity in own 'OnRun' function %S", NameOf(target));
            return QS_FAIL;
        }
        // A negative index means that no chapter is current, and the restart then uses chapter 0.
        // The dependency built-ins fall back in the same way.
        int32_t chapter = chapters ? chapters->GetCurrentChapter() : 0;
        if (QFailed(objects->RestartObject(target->m_nObjectIndex, chapter < 0 ? 0 : chapter))) {
            BuiltinReport(object, call, u"can't restart activity %S", NameOf(target));
            return QS_FAIL;
        }
    }
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Shown and locked objects, moves

QSTATUS BuiltinSetObjectsShow(CObjectsBase* object, ScriptCallRecord* call)
{
    // The -1 leaves the locked byte untouched. The five built-ins below differ only in this pair
    // of values.
    return SetObjectStates(object, call, 1, -1);
}

QSTATUS BuiltinSetObjectsHide(CObjectsBase* object, ScriptCallRecord* call)
{
    return SetObjectStates(object, call, 0, -1);
}

QSTATUS BuiltinSetObjectsUnlock(CObjectsBase* object, ScriptCallRecord* call)
{
    return SetObjectStates(object, call, -1, 0);
}

QSTATUS BuiltinSetObjectsLock(CObjectsBase* object, ScriptCallRecord* call)
{
    return SetObjectStates(object, call, -1, 1);
}

QSTATUS BuiltinSetObjectsHideAndLock(CObjectsBase* object, ScriptCallRecord* call)
{
    return SetObjectStates(object, call, 0, 1);
}

QSTATUS BuiltinSetObjectsShowAndUnlock(CObjectsBase* object, ScriptCallRecord* call)
{
    return SetObjectStates(object, call, 1, 0);
}

// Starts the moves and returns at once. The NULL command means that no script is resumed when an
// ease ends, so the count of started moves is not needed.
QSTATUS BuiltinSetObjectsPosition(CObjectsBase* object, ScriptCallRecord* call)
{
    uint32_t started = 0;
    QSTATUS status = StartObjectMoves(object, call, nullptr, &started);
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetObjectsPositionWait(CObjectsBase* object, ScriptCallRecord* call)
{
    // WaitOnHeldCommand supplies the command and the counter; StartObjectMoves gives that command
    // to each ease and counts the holders.
    return WaitOnHeldCommand(object, call, [&](const CommandHandle* command, uint32_t* held) {
        return StartObjectMoves(object, call, command, held);
    });
}

// ---------------------------------------------------------------------------------------------
// Dependencies

QSTATUS BuiltinSetObjectDependencies(CObjectsBase* object, ScriptCallRecord* call)
{
    CChaptersManager* chapters = BuiltinService(object, &CScriptServices::GetChapters);
    int32_t chapter = chapters ? chapters->GetCurrentChapter() : 0;
    QSTATUS status = WalkObjects(object, call, 0, [&](CObjectsBase* o, uint8_t prefix) {
        // Tested before the skip below, so naming an auto-loaded object fails the call even when
        // that object is already in use.
        if (IsAutoLoaded(object, call, o))
            return QS_FAIL;
        // An object already in use keeps its first dependency mode and does not get its event
        // again. The caller can't become its own dependency.
        if (o == object || o->m_bInUse)
            return QS_OK;
        // Set before the event is called. If the event function of B lists C and that of C lists B
        // again, B is found in use and skipped, so the chain of dependencies ends.
        o->m_bInUse = 1;
        o->m_nDependencyMode = prefix;
        // The script must be loaded before its dependencies event can be called. One loaded
        // earlier, for instance by BuiltinSetScriptDependencies, is kept.
        if (!o->IsScriptLoaded() && QFailed(o->LoadScript(chapter < 0 ? 0 : chapter, false)))
            return QS_FAIL;
        return QFailed(o->CallScriptEvent(SCRIPT_ENTRY_DEPENDENCIES)) ? QS_FAIL : QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// Loads scripts without putting their objects in use: neither m_bInUse nor the dependency mode
// changes and no event is called here. That is enough for the variable built-ins, which need just
// a loaded script.
QSTATUS BuiltinSetScriptDependencies(CObjectsBase* object, ScriptCallRecord* call)
{
    CChaptersManager* chapters = BuiltinService(object, &CScriptServices::GetChapters);
    int32_t chapter = chapters ? chapters->GetCurrentChapter() : 0;
    QSTATUS status = WalkObjects(object, call, 0, [&](CObjectsBase* o, uint8_t) {
        if (IsAutoLoaded(object, call, o))
            return QS_FAIL;
        if (o != object && !o->IsScriptLoaded() && QFailed(o->LoadScript(chapter < 0 ? 0 : chapter, false)))
            return QS_FAIL;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Per-class handlers of the base

QSTATUS BuiltinSetObjectParameters(CObjectsBase* object, ScriptCallRecord* call)
{
    // The object's own handler reads the arguments from the call, and its status goes back
    // unchanged. The two built-ins below work the same way.
    return object->SetObjectParameters(call);
}

QSTATUS BuiltinGetObjectParameters(CObjectsBase* object, ScriptCallRecord* call)
{
    return object->GetObjectParameters(call);
}

QSTATUS BuiltinSetObjectExtraRender(CObjectsBase* object, ScriptCallRecord* call)
{
    return object->SetObjectExtraRender(call);
}

// ---------------------------------------------------------------------------------------------
// Script variables of objects

QSTATUS BuiltinSetObjectLong(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    if (!script || !name)
        return QS_FAIL;
    // The number is handed over as unsigned with its bits kept: -1 is stored as 0xFFFFFFFF, and
    // BuiltinGetObjectLong casts it back to -1.
    return QFailed(script->SetLong(name, (uint32_t)call->ArgInt(2), global)) ? VariableMissing(object, call)
                                                                           : QS_HANDLED;
}

QSTATUS BuiltinSetObjectFloat(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    float value = 0.0f;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    // The number is parsed before the write, so an invalid one leaves the variable as it was.
    if (!script || !name || !BuiltinFloat(object, call, 2, &value))
        return QS_FAIL;
    return QFailed(script->SetFloat(name, value, global)) ? VariableMissing(object, call) : QS_HANDLED;
}

QSTATUS BuiltinSetObjectString(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    // A missing text argument fails the call, while an empty text is a valid value and is stored.
    if (!script || !name || !call->ArgText(2))
        return QS_FAIL;
    return QFailed(script->SetString(name, call->ArgText(2), global)) ? VariableMissing(object, call) : QS_HANDLED;
}

QSTATUS BuiltinGetObjectLong(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    uint32_t value = 0;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    if (!script || !name)
        return QS_FAIL;
    // The result of the call is set only after the variable was found, so a miss leaves no value
    // behind from here.
    if (QFailed(script->GetLong(name, &value, global)))
        return VariableMissing(object, call);
    call->SetInt((int32_t)value);
    return QS_HANDLED;
}

QSTATUS BuiltinGetObjectFloat(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    float value = 0.0f;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    if (!script || !name)
        return QS_FAIL;
    if (QFailed(script->GetFloat(name, &value, global)))
        return VariableMissing(object, call);
    call->SetFloat(value);
    return QS_HANDLED;
}

QSTATUS BuiltinGetObjectString(CObjectsBase* object, ScriptCallRecord* call)
{
    bool global = false;
    const char* value = nullptr;
    CScriptBase* script = VariableScript(object, call, &global);
    const char* name = BuiltinName(object, call, 1);
    if (!script || !name)
        return QS_FAIL;
    if (QFailed(script->GetString(name, &value, global)))
        return VariableMissing(object, call);
    // A variable found without a text is answered as an empty one. Storing the answer can itself
    // fail, which then fails the call.
    return call->SetText(value ? value : "") ? QS_HANDLED : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Events of the caller

QSTATUS BuiltinWaitForEvent(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* word = call->ArgText(0) ? call->ArgText(0) : "";
    // The object gets the first chance at the word, so its own commands take precedence over the
    // event names below. QS_FAIL means it did not take the word; QS_OK is turned into QS_HANDLED
    // and any other status passes through.
    QSTATUS offered = object->ExecuteCommand(word);
    if (offered != QS_FAIL)
        return offered == QS_OK ? QS_HANDLED : offered;
    // "finished" attaches no command to a list: the script just stays in its wait. It is accepted
    // for level objects other than explorations.
    if (std::strcmp(word, "finished") == 0) {
        if (object->IsLevel() && object->m_nKind != OBJECT_KIND_EXPLORATION)
            return QS_WAIT;
        BuiltinReport(object, call, u"command not allowed in this type of object %S", word);
        return QS_FAIL;
    }
    // Takes the address of the list member, not its value, so that AppendToCommandList can set the
    // pointer itself. A word that matches none of the three gives NULL and is reported.
    CCommandList** list = std::strcmp(word, "clicked") == 0   ? &object->m_pClickedList
                          : std::strcmp(word, "dragged") == 0 ? &object->m_pDraggedList
                          : std::strcmp(word, "turned") == 0  ? &object->m_pTurnedList
                                                              : nullptr;
    if (!list) {
        BuiltinReport(object, call, u"invalid event name %S", word);
        return QS_FAIL;
    }
    // The command is stored in the caller's own list, so the script waits for an event on its own
    // object.
    QSTATUS status = BuiltinScripts(object)->WaitForCommand(
        object->m_nObjectIndex, call, COMMAND_EVENT_ITEM, [&](const CommandHandle& h) { return AppendToCommandList(object, list, h); });
    if (status == QS_FAIL)
        BuiltinReport(object, call, u"can't allocate command on object %S", NameOf(object));
    return status;
}
