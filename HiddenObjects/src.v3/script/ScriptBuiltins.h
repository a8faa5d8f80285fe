// The object built-ins: one row per built-in, registered in table order on every object's
// script. A family of built-ins keeps its handlers in a file of its own and names them in its
// rows; rows whose family is not built yet answer BuiltinNotAvailable.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"

#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/script/ScriptServices.h"

struct ScriptBuiltinRow {
    const char* szName;
    PFN_OBJECTBUILTIN pfnHandler;
    uint32_t nCodes;             // argument codes, one nibble each (first argument lowest)
    const char* szDeclaration;   // given with the registration, not kept by the script engine
};

constexpr uint32_t SCRIPT_BUILTIN_COUNT = 109;
extern const ScriptBuiltinRow ObjectBuiltinTable[SCRIPT_BUILTIN_COUNT];

// Reports the built-in and fails: its family is not built yet.
QSTATUS BuiltinNotAvailable(CObjectsBase* object, ScriptCallRecord* call);

// Helpers of the built-in families (ScriptBuiltins.cpp).
class CCommandList;
// The script services of the object's game (NULL without them), and one manager they give:
// BuiltinService(object, &CScriptServices::GetPopups) (NULL without the services or the manager).
CScriptServices* BuiltinServices(const CObjectsBase* object);
template <class Manager>
Manager* BuiltinService(const CObjectsBase* object, Manager* (CScriptServices::*getter)())
{
    CScriptServices* services = BuiltinServices(object);
    return services ? (services->*getter)() : nullptr;
}
// Reports through ReportScriptError under the built-in's own name.
void BuiltinReport(CObjectsBase* object, const ScriptCallRecord* call, const char16_t* format,
                   const char* argument);
// The same for a text of two arguments (each %S in order).
void BuiltinReport2(CObjectsBase* object, const ScriptCallRecord* call, const char* format, const char* first,
                    const char* second);
// Longest names a script may pass (music and video names are paths).
constexpr uint32_t SCRIPT_NAME_MAX = 255;
constexpr uint32_t SCRIPT_PATH_MAX = 259;
// Text argument i when it is at most maxLength bytes; otherwise reports "name too long %S" and
// gives NULL.
const char* BuiltinName(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i,
                        uint32_t maxLength = SCRIPT_NAME_MAX);
// Float argument i when finite (and not negative for seconds); otherwise reports "invalid value"
// or "invalid time" and answers false.
bool BuiltinFloat(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out);
bool BuiltinSeconds(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out);

// The words of a comma list argument, read one at a time without cutting the script's text:
// blanks before a word are skipped, and a word longer than SCRIPT_NAME_MAX bytes is cut there.
class ListWords {
public:
    explicit ListWords(const char* list) : m_pNext(list) {}
    // The next word, NULL past the last one (and for a missing argument).
    const char* Next();

private:
    const char* m_pNext;
    char m_word[SCRIPT_NAME_MAX + 1];
};

// The built-in's name for the list walkers' reports.
struct BuiltinLabel {
    explicit BuiltinLabel(const ScriptCallRecord* call);
    char16_t text[64];
};

CScriptManager* BuiltinScripts(const CObjectsBase* object);
CObjectsManager* BuiltinObjects(const CObjectsBase* object);

// Walks the item list of argument arg and calls visit(owner, element) for each item;
// a failing visit ends the walk with its status. With foreign set, an item of another object
// than the caller is reported with that text (the item's name as argument) and fails the call.
// QS_OK after the last item; QS_FAIL for a missing argument or memory.
template <class Visit>
QSTATUS WalkItems(CObjectsBase* caller, const ScriptCallRecord* call, uint32_t arg, const char16_t* foreign,
                  Visit visit)
{
    CScriptManager* scripts = BuiltinScripts(caller);
    CObjectsManager* objects = BuiltinObjects(caller);
    char* list = (char*)call->ArgText(arg);   // the walkers never write to it
    if (!scripts || !objects || !list)
        return QS_FAIL;
    BuiltinLabel label(call);
    SElementListIterator it;
    for (bool found = scripts->FindFirstElement(&it, list, caller->m_nObjectIndex, label.text, call->nFile,
                                                call->nLine, false);
         found; found = scripts->FindNextElement(&it, label.text, call->nFile, call->nLine, false)) {
        CObjectsBase* owner = objects->GetObject(it.nObject);
        if (foreign && owner != caller) {
            SElementInfo* e = owner ? owner->GetElement((uint32_t)it.nElement) : nullptr;
            ReportScriptError(caller, label.text, call->nFile, call->nLine, 255, foreign,
                              e && e->m_pszName ? e->m_pszName : "");
            return QS_FAIL;
        }
        QSTATUS status = visit(owner, it.nElement);
        if (QFailed(status))
            return status;
    }
    return QS_OK;
}

// The same over an object list: visit(object, prefixMode).
template <class Visit>
QSTATUS WalkObjects(CObjectsBase* caller, const ScriptCallRecord* call, uint32_t arg, Visit visit)
{
    CScriptManager* scripts = BuiltinScripts(caller);
    CObjectsManager* objects = BuiltinObjects(caller);
    char* list = (char*)call->ArgText(arg);   // the walkers never write to it
    if (!scripts || !objects || !list)
        return QS_FAIL;
    BuiltinLabel label(call);
    SObjectListIterator it;
    for (bool found = scripts->FindFirstObject(&it, list, caller->m_nObjectIndex, label.text, call->nFile,
                                               call->nLine, false);
         found; found = scripts->FindNextObject(&it, label.text, call->nFile, call->nLine, false)) {
        QSTATUS status = visit(objects->GetObject(it.nObject), it.nPrefixMode);
        if (QFailed(status))
            return status;
    }
    return QS_OK;
}

// A wait whose resume command the work hands to fades or eases: work(command, &held) counts
// the fades or eases that hold it. When none holds it (an empty list, ease "none") or the call
// is the last statement, the command is removed and the call is done; otherwise it waits.
template <class Work>
QSTATUS WaitOnHeldCommand(CObjectsBase* object, ScriptCallRecord* call, Work work)
{
    CScriptManager* scripts = BuiltinScripts(object);
    CommandHandle command;
    if (!scripts || QFailed(scripts->BeginWait(object->m_nObjectIndex, call, COMMAND_EVENT_DONE, &command)))
        return QS_FAIL;
    uint32_t held = 0;
    QSTATUS status = work(&command, &held);
    if (QFailed(status) || held == 0 || call->bLastStatement) {
        scripts->CancelWait();
        return QFailed(status) ? status : QS_HANDLED;
    }
    return QS_WAIT;
}

// Appends a resume or call handle to one of an object's command lists, making the list on first
// use.
QSTATUS AppendToCommandList(CObjectsBase* object, CCommandList** list, const CommandHandle& handle);

// Timers and waits (ScriptBuiltins_Services.cpp).
QSTATUS BuiltinWaitSeconds(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinTimerFunction(CObjectsBase* object, ScriptCallRecord* call);

// Game services (ScriptBuiltins_Services.cpp).
QSTATUS BuiltinStartObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStopObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPutObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStartSubObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStopSubObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPutSubObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinShowCurrentObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPushTuto(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPushTutoWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPopTuto(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetHintPopup(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetMusic(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetNullClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetDefaultClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetNegativeClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetSurroundSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPlaySound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetCursor(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetMouseConfig(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetMonitorParameters(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinOnMonitorUpdate(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinToolbarList(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinAddInventoryItems(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinRemoveInventoryItems(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinDeprecatedBlocked(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForPopupText(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForPopupMessage(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForToolbox(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForVideo(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForImage(CObjectsBase* object, ScriptCallRecord* call);

// Objects and the scene (ScriptBuiltins_Objects.cpp).
QSTATUS BuiltinGetGlobalInfos(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetGlobalInfos(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinChapterLoad(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGameOver(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinObjectLoad(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinObjectLoadWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinObjectCommand(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsShow(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsHide(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsUnlock(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsLock(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsHideAndLock(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsShowAndUnlock(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsPosition(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectsPositionWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectDependencies(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetScriptDependencies(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectParameters(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetObjectParameters(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectExtraRender(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectLong(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectFloat(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetObjectString(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetObjectLong(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetObjectFloat(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetObjectString(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForEvent(CObjectsBase* object, ScriptCallRecord* call);

// Item states (ScriptBuiltins_Items.cpp).
QSTATUS BuiltinSetItemsShow(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsHide(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsInvert(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsShowWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsHideWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsInvertWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsFade(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsFadeWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsClickable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitItemClicked(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsClickableAndLoad(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsDraggable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemDraggable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemDroppable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemDroppableWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsRotable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitItemTurned(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsConsumed(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsLocked(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsUnlocked(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsHintable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsRollOverable(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinOnItemsClickFunction(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinOnItemsClickNull(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetItemsCount(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemGroup(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinGetItemParameters(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemParameters(CObjectsBase* object, ScriptCallRecord* call);

// Item motion, animation, texts and particles (ScriptBuiltins_Motion.cpp).
QSTATUS BuiltinSetItemsCommand(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsPosition(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsPositionWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsScale(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsScaleWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinIsItemsPosition(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinDoneAtOnce(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinRefused(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsAnimation(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsAnimationWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsAnimationRandom(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsText(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemTextScore(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetItemsTextColor(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinAddParticulesOnItems(CObjectsBase* object, ScriptCallRecord* call);
