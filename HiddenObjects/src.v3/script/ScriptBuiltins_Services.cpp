// Built-ins of the game services: objectives, tutorial steps, music and sounds, timers, the
// interface objects' services (hint, monitor, items-to-find list, inventory), popups and the
// toolbox, and plain delays.
#include <cstring>

#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Waits handed to a manager fire with event 0.
constexpr int32_t WAIT_EVENT_MANAGER = 0;

// Reduces a manager's status to the two a built-in returns here: QS_OK becomes QS_HANDLED and any
// failure becomes QS_FAIL. It is not for calls that may have to return QS_WAIT, since that would
// be lost.
QSTATUS Answer(QSTATUS status)
{
    return QFailed(status) ? QS_FAIL : QS_HANDLED;
}

// The surround manager when the world plays sound, else NULL: sound built-ins then do nothing.
CSurroundManager* Surround(const CObjectsBase* object)
{
    return BuiltinService(object, &CScriptServices::GetSurround);
}

// The first object of a kind, or the object of that kind and name; NULL when none.
CObjectsBase* FindObjectOfKind(const CObjectsBase* caller, int32_t kind, const char* name)
{
    CObjectsManager* objects = BuiltinObjects(caller);
    if (!objects)
        return nullptr;
    // With a name there is no fallback to the first object of the kind: an object of that name but
    // of another kind gives NULL.
    if (name) {
        CObjectsBase* named = objects->GetObject(objects->FindObjectIndex(name));
        return named && named->m_nKind == kind ? named : nullptr;
    }
    // Without a name the lowest index wins when several objects share the kind.
    for (int32_t i = 0; i < objects->m_nObjectCount; i++) {
        CObjectsBase* candidate = objects->GetObject(i);
        if (candidate && candidate->m_nKind == kind)
            return candidate;
    }
    return nullptr;
}

// The extra-text index of a name: -1 for an empty name; reported and false when unknown.
bool FindTextIndex(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, const char16_t* unknown,
                   int32_t* index)
{
    // Callers must test the return value and not the index, because -1 is also the valid result
    // for an empty name.
    const char* name = BuiltinName(object, call, i);
    if (!name)
        return false;
    *index = -1;
    if (!*name)
        return true;
    CExtraTextManager* texts = BuiltinService(object, &CScriptServices::GetExtraTexts);
    *index = texts ? texts->FindExtraText(name) : -1;
    // Without the text manager a non-empty name counts as unknown too. The message is the
    // caller's, so the report can tell an objective from a sub-objective.
    if (*index < 0) {
        BuiltinReport(object, call, unknown, name);
        return false;
    }
    return true;
}

CObjectiveManager* Objectives(const CObjectsBase* object)
{
    return BuiltinService(object, &CScriptServices::GetObjectives);
}

// Pointers to manager methods let one helper serve start, stop and put-to-top. A method passed in
// must have exactly this signature.
typedef QSTATUS (CObjectiveManager::*PFN_OBJECTIVE)(int32_t);
typedef QSTATUS (CObjectiveManager::*PFN_SUBOBJECTIVE)(int32_t, int32_t);

// Turns argument 0 into a text index, then runs the given method with it. An empty name reaches
// the method as -1.
QSTATUS ObjectiveCall(CObjectsBase* object, ScriptCallRecord* call, PFN_OBJECTIVE action)
{
    int32_t id = -1;
    if (!FindTextIndex(object, call, 0, u"unrecognize popup name %S", &id))
        return QS_FAIL;
    CObjectiveManager* objectives = Objectives(object);
    // The method is called through its pointer on the live manager. Without a manager the call
    // fails, unlike the sound built-ins, which then do nothing and succeed.
    return objectives ? Answer((objectives->*action)(id)) : QS_FAIL;
}

QSTATUS SubObjectiveCall(CObjectsBase* object, ScriptCallRecord* call, PFN_SUBOBJECTIVE action)
{
    int32_t id = -1, sub = -1;
    // The || stops at the first name that fails, so the second is not looked up and a call gets
    // one report at most from here.
    if (!FindTextIndex(object, call, 0, u"unrecognize popup name %S", &id) ||
        !FindTextIndex(object, call, 1, u"unrecognize sub popup name %S", &sub))
        return QS_FAIL;
    CObjectiveManager* objectives = Objectives(object);
    return objectives ? Answer((objectives->*action)(id, sub)) : QS_FAIL;
}

typedef QSTATUS (CSurroundManager::*PFN_CLICKSOUND)(const char*);

// The name is checked even when no sound is available, so a wrong call fails in the same way with
// and without sound. The result of the method itself is not looked at.
QSTATUS ClickSound(CObjectsBase* object, ScriptCallRecord* call, PFN_CLICKSOUND action)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    if (CSurroundManager* surround = Surround(object))
        (surround->*action)(name);
    return QS_HANDLED;
}

// Queues a tutorial step and, when asked to, makes the script wait on the tutorial manager. The
// arguments are position 0, text 1, duration 3 and function 6; arguments 2, 4 and 5 are passed on
// unchecked and may be NULL.
QSTATUS PushTuto(CObjectsBase* object, ScriptCallRecord* call, bool wait)
{
    float seconds = 0.0f;
    // Each name is read only if the one before it was valid, so testing the last pointer covers
    // all three.
    const char* position = BuiltinName(object, call, 0);
    const char* text = position ? BuiltinName(object, call, 1) : nullptr;
    const char* function = text ? BuiltinName(object, call, 6) : nullptr;
    if (!function || !BuiltinSeconds(object, call, 3, &seconds))
        return QS_FAIL;
    CTutoManager* tuto = BuiltinService(object, &CScriptServices::GetTutorial);
    const char* name = call->pStub ? call->pStub->name : "";
    char16_t builtin[64];
    // Widens the built-in's name for PushStep, which takes it as wide text along with the script's
    // file and line. The 64 is the size of the buffer in characters.
    StrFormatW(builtin, 64, u"%S", name);
    // The step is pushed before any wait is set up, so a refused step returns without leaving a
    // command behind.
    if (!tuto || QFailed(tuto->PushStep(object, position, text, call->ArgText(2), seconds, call->ArgText(4),
                                        call->ArgText(5), function, wait, builtin, call->nFile, call->nLine)))
        return QS_FAIL;
    if (!wait)
        return QS_HANDLED;
    CScriptManager* scripts = BuiltinScripts(object);
    if (!scripts)
        return QS_FAIL;
    // WaitForCommand hands the command's handle to the callback, which registers it with the
    // tutorial manager. The reference to tuto is used only within this function.
    return scripts->WaitForCommand(object->m_nObjectIndex, call, WAIT_EVENT_MANAGER,
                                   [&](const CommandHandle& handle) { return tuto->AddCommand(&handle); });
}

// A full-screen video or picture, then a wait until it ends. A video that cannot be shown lets
// the script go on; a picture that cannot fails the call.
QSTATUS WaitForMedia(CObjectsBase* object, ScriptCallRecord* call, bool video)
{
    // The length limit given here matches the wide buffer below, which has one more character for
    // the terminator.
    const char* name = BuiltinName(object, call, 0, SCRIPT_PATH_MAX);
    if (!name)
        return QS_FAIL;
    CSplashscreens* splash = BuiltinService(object, &CScriptServices::GetSplashscreens);
    CScriptManager* scripts = BuiltinScripts(object);
    char16_t wide[SCRIPT_PATH_MAX + 1];
    StrFormatW(wide, SCRIPT_PATH_MAX + 1, u"%S", name);
    // A missing service is treated like a refused request: both are reported, and the kind of
    // media then decides between going on and failing.
    if (!splash || !scripts || QFailed(splash->Request(wide, video, nullptr))) {
        BuiltinReport(object, call, video ? u"can't load video file %S" : u"can't load image file %S", name);
        return video ? QS_HANDLED : QS_FAIL;
    }
    // The command is attached only after the request was accepted, so a script never waits here
    // for media that was refused.
    return scripts->WaitForCommand(object->m_nObjectIndex, call, WAIT_EVENT_MANAGER,
                                   [&](const CommandHandle& handle) { return splash->AddCommand(&handle); });
}

// The popup or toolbox object a wait needs: in use.
bool IsReadyInterface(const CObjectsBase* object)
{
    return object && object->m_bInUse;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers and delays

QSTATUS BuiltinWaitSeconds(CObjectsBase* object, ScriptCallRecord* call)
{
    // The call is passed on whole, and the script manager takes the duration from it.
    CScriptManager* scripts = BuiltinScripts(object);
    return scripts ? scripts->WaitSeconds(object->m_nObjectIndex, call) : QS_FAIL;
}

QSTATUS BuiltinTimerFunction(CObjectsBase* object, ScriptCallRecord* call)
{
    CScriptManager* scripts = BuiltinScripts(object);
    // The function name is checked here only for being present and valid; StartTimerFunction gets
    // the whole call and reads it again.
    if (!BuiltinName(object, call, 0) || !scripts)
        return QS_FAIL;
    return scripts->StartTimerFunction(object->m_nObjectIndex, call);
}

// ---------------------------------------------------------------------------------------------
// End of the game

QSTATUS BuiltinGameOver(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsManager* objects = BuiltinObjects(object);
    // The status of ReturnToMenu goes back as it is, without passing through Answer.
    return objects ? objects->ReturnToMenu() : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Objectives

QSTATUS BuiltinStartObjective(CObjectsBase* object, ScriptCallRecord* call)
{
    // The helper does the name lookup, the null check and the status; the built-ins of this
    // section supply just the manager method to run.
    return ObjectiveCall(object, call, &CObjectiveManager::StartObjective);
}

QSTATUS BuiltinStopObjective(CObjectsBase* object, ScriptCallRecord* call)
{
    return ObjectiveCall(object, call, &CObjectiveManager::StopObjective);
}

QSTATUS BuiltinPutObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call)
{
    return ObjectiveCall(object, call, &CObjectiveManager::PutObjectiveToTop);
}

QSTATUS BuiltinStartSubObjective(CObjectsBase* object, ScriptCallRecord* call)
{
    // The sub-objective versions need two names, the objective in argument 0 and the sub-objective
    // in argument 1, and both must be found before anything changes.
    return SubObjectiveCall(object, call, &CObjectiveManager::StartSubObjective);
}

QSTATUS BuiltinStopSubObjective(CObjectsBase* object, ScriptCallRecord* call)
{
    return SubObjectiveCall(object, call, &CObjectiveManager::StopSubObjective);
}

QSTATUS BuiltinPutSubObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call)
{
    return SubObjectiveCall(object, call, &CObjectiveManager::PutSubObjectiveToTop);
}

QSTATUS BuiltinShowCurrentObjective(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectiveManager* objectives = Objectives(object);
    CPopupManager* popups = BuiltinService(object, &CScriptServices::GetPopups);
    CScriptManager* scripts = BuiltinScripts(object);
    // A popup that cannot be shown lets the script go on.
    if (!objectives || !popups || !scripts || QFailed(popups->ShowPopupText(objectives->GetCurrentObjective())))
        return QS_HANDLED;
    // Reached only when the popup is showing, so there is something whose end can resume the
    // script.
    return scripts->WaitForCommand(object->m_nObjectIndex, call, WAIT_EVENT_MANAGER,
                                   [&](const CommandHandle& handle) { return popups->AddCommand(&handle); });
}

// ---------------------------------------------------------------------------------------------
// Tutorial steps

QSTATUS BuiltinPushTuto(CObjectsBase* object, ScriptCallRecord* call)
{
    return PushTuto(object, call, false);
}

QSTATUS BuiltinPushTutoWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return PushTuto(object, call, true);
}

QSTATUS BuiltinPopTuto(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    CTutoManager* tuto = BuiltinService(object, &CScriptServices::GetTutorial);
    // The caller is passed along with the name, so PopSteps knows which object asked.
    return name && tuto ? Answer(tuto->PopSteps(object, name)) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Music, sounds and the pointer

QSTATUS BuiltinSetMusic(CObjectsBase* object, ScriptCallRecord* call)
{
    // The name is checked before the manager is looked for: a wrong call fails even in a game
    // without music, while a right one is then just ignored.
    const char* name = BuiltinName(object, call, 0, SCRIPT_PATH_MAX);
    if (!name)
        return QS_FAIL;
    CMusicManager* music = BuiltinService(object, &CScriptServices::GetMusic);
    if (!music)
        return QS_HANDLED;
    // An empty name is the way for a script to stop the music. It must be caught before PlayMusic,
    // which is meant for a real piece.
    if (!*name) {
        music->StopMusic();
        return QS_HANDLED;
    }
    // Sized for the longest name that BuiltinName lets through, plus the terminator.
    char16_t wide[SCRIPT_PATH_MAX + 1];
    StrFormatW(wide, SCRIPT_PATH_MAX + 1, u"%S", name);
    // A piece that waits for the cross-fade answers QS_FAIL; the script goes on either way.
    music->PlayMusic(wide, false, true);
    music->SetVolume(-1.0f, true);
    return QS_HANDLED;
}

QSTATUS BuiltinSetNullClickSound(CObjectsBase* object, ScriptCallRecord* call)
{
    // ClickSound looks up the surround manager and tests the name, so these three built-ins differ
    // just in the setter they pass.
    return ClickSound(object, call, &CSurroundManager::SetNullClickSound);
}

QSTATUS BuiltinSetDefaultClickSound(CObjectsBase* object, ScriptCallRecord* call)
{
    return ClickSound(object, call, &CSurroundManager::SetDefaultClickSound);
}

QSTATUS BuiltinSetNegativeClickSound(CObjectsBase* object, ScriptCallRecord* call)
{
    return ClickSound(object, call, &CSurroundManager::SetNegativeClickSound);
}

QSTATUS BuiltinSetSurroundSound(CObjectsBase* object, ScriptCallRecord* call)
{
    float minSeconds = 0.0f, maxSeconds = 0.0f;
    const char* sound = BuiltinName(object, call, 0);
    // Both durations are checked before the manager is looked up, so a bad value fails the call
    // even when no sound is played.
    if (!sound || !BuiltinSeconds(object, call, 3, &minSeconds) || !BuiltinSeconds(object, call, 4, &maxSeconds))
        return QS_FAIL;
    // The object index, the built-in's name and the file and line tell the manager where the sound
    // was set. Argument 2 counts as true for any number but 0.
    if (CSurroundManager* surround = Surround(object))
        surround->SetSurroundSound(object->m_nObjectIndex, call->pStub ? call->pStub->name : "", call->nFile,
                                   call->nLine, sound, call->ArgText(1), call->ArgInt(2) != 0, minSeconds,
                                   maxSeconds);
    return QS_HANDLED;
}

QSTATUS BuiltinPlaySound(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    // The result of the play call is not looked at, so a sound that can't be played does not stop
    // the script.
    if (CSurroundManager* surround = Surround(object))
        surround->PlayObjectSoundByName(object->m_nObjectIndex, name);
    return QS_HANDLED;
}

QSTATUS BuiltinSetCursor(CObjectsBase*, ScriptCallRecord*)
{
    return QS_HANDLED;
}

QSTATUS BuiltinSetMouseConfig(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* conf = call->ArgText(0) ? call->ArgText(0) : "";
    // Both words are tested before anything is written, so an unknown or missing word leaves the
    // object's setting as it was.
    if (std::strcmp(conf, "free") != 0 && std::strcmp(conf, "lock") != 0) {
        BuiltinReport(object, call, u"unrecognized configuration %S", conf);
        return QS_FAIL;
    }
    // Only "free" and "lock" get this far, so the test for "lock" is enough: it gives 1 and "free"
    // gives 0. The setting belongs to the calling object.
    object->m_nMouseConfig = std::strcmp(conf, "lock") == 0 ? 1 : 0;
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Interface objects' services

QSTATUS BuiltinSetHintPopup(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    CObjectsManager* objects = BuiltinObjects(object);
    // A dynamic_cast of NULL gives NULL, so a missing manager, a missing hint object and an object
    // without the hint service all end in the same report.
    auto* hint = dynamic_cast<IHintService*>(objects ? objects->GetObject(objects->m_nHintObject) : nullptr);
    if (!hint) {
        BuiltinReport(object, call, u"object not found", nullptr);
        return QS_FAIL;
    }
    return Answer(hint->SetHintPopup(name));
}

QSTATUS BuiltinSetMonitorParameters(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    // The named object must be of the monitor kind and also implement the service; if either is
    // not the case, the name is reported as unrecognized.
    auto* monitor = dynamic_cast<IMonitorService*>(FindObjectOfKind(object, OBJECT_KIND_MONITOR, name));
    if (!monitor) {
        BuiltinReport(object, call, u"unrecognized object %S", name);
        return QS_FAIL;
    }
    // The index of the caller goes along with the two texts, so the monitor can tell which object
    // the parameters come from.
    return Answer(monitor->SetMonitorParameters(call, object->m_nObjectIndex, call->ArgText(1), call->ArgText(2)));
}

QSTATUS BuiltinOnMonitorUpdate(CObjectsBase* object, ScriptCallRecord* call)
{
    float score = 0.0f;
    const char* name = BuiltinName(object, call, 0);
    // The score is read before the monitor is looked up, so a bad number fails the call whether or
    // not the monitor exists.
    if (!name || !BuiltinFloat(object, call, 2, &score))
        return QS_FAIL;
    auto* monitor = dynamic_cast<IMonitorService*>(FindObjectOfKind(object, OBJECT_KIND_MONITOR, name));
    if (!monitor) {
        BuiltinReport(object, call, u"unrecognized object %S", name);
        return QS_FAIL;
    }
    return Answer(monitor->OnMonitorUpdate(object->m_nObjectIndex, call->ArgText(1), score));
}

namespace {

// The negative items of a list: the caller's items only, unknown names skipped silently.
QSTATUS AddNegativeItems(CObjectsBase* object, const ScriptCallRecord* call, IItemsListService* list)
{
    CScriptManager* scripts = BuiltinScripts(object);
    CObjectsManager* objects = BuiltinObjects(object);
    char* items = (char*)call->ArgText(1);   // the walkers never write to it
    // The negative list is optional: without argument 1 there is nothing to add and the caller
    // goes on to start the list.
    if (!scripts || !objects || !items)
        return QS_OK;
    BuiltinLabel label(call);
    SElementListIterator it;
    // The iterator carries the position in the text from one call to the next, so both calls must
    // use the same it. The label, file and line say where the list stands in the script.
    for (bool found = scripts->FindFirstElement(&it, items, object->m_nObjectIndex, label.text, call->nFile,
                                                call->nLine, true);
         found; found = scripts->FindNextElement(&it, label.text, call->nFile, call->nLine, true)) {
        // One item of another object fails the whole call. Negative items added before it have
        // already reached the list service.
        if (it.nObject != object->m_nObjectIndex) {
            BuiltinReport(object, call, u"Toolbar list must contains only items contained in the current object",
                          nullptr);
            return QS_FAIL;
        }
        const SElementInfo* e = object->GetElement((uint32_t)it.nElement);
        // Auxiliary elements are passed over without a report here, whereas the main list of
        // BuiltinToolbarList reports them.
        if (e && !e->m_bAuxiliary)
            list->AddNegativeItem(object->m_nObjectIndex, it.nElement);
    }
    return QS_OK;
}

}  // namespace

// Fills the items list from the script and starts it. The order matters: options first, then the
// items to find, then the negative items, and StartList last, once the list is complete.
QSTATUS BuiltinToolbarList(CObjectsBase* object, ScriptCallRecord* call)
{
    auto* list = dynamic_cast<IItemsListService*>(FindObjectOfKind(object, OBJECT_KIND_ITEMS_LIST, nullptr));
    if (!list) {
        BuiltinReport(object, call, u"Toolbar List object was not found", nullptr);
        return QS_FAIL;
    }
    const int32_t caller = object->m_nObjectIndex;
    // Options that are refused end the call before any item is added.
    if (QFailed(list->SetListOptions(caller, call->ArgText(2))))
        return QS_FAIL;
    uint32_t added = 0;
    QSTATUS status = WalkItems(object, call, 0, u"Toolbar list must contains only items contained in the current object",
                               [&](CObjectsBase* owner, int32_t element) {
                                   const SElementInfo* e = owner->GetElement((uint32_t)element);
                                   // An auxiliary element is reported but does not fail the call.
                                   // Returning QS_OK keeps the walk going, and the element is not
                                   // counted in added.
                                   if (e->m_bAuxiliary) {
                                       BuiltinReport2(object, call, "Toolbar recognizes bad element ! (%s) in (%s)",
                                                      object->m_pszName ? object->m_pszName : "",
                                                      e->m_pszName ? e->m_pszName : "");
                                       return QS_OK;
                                   }
                                   // Counts the items handed to the list. Three listed items of
                                   // which one is auxiliary give 2.
                                   added++;
                                   return QFailed(list->AddListItem(caller, element)) ? QS_FAIL : QS_OK;
                               });
    if (QFailed(status))
        return QS_FAIL;
    // An empty list is reported but still started, so the list service learns of the new and empty
    // state.
    if (added == 0)
        BuiltinReport(object, call, u"Toolbar list must contains at least one item", nullptr);
    if (QFailed(AddNegativeItems(object, call, list)) || QFailed(list->StartList(caller, call->nFunctionIndex)))
        return QS_FAIL;
    // With nothing to find the script goes on, since no find could end the wait. As the last
    // statement of its function the call has nothing after it to hold back, so it does not wait
    // either.
    return added == 0 || call->bLastStatement ? QS_HANDLED : QS_WAIT;
}

namespace {

// onAddInventoryItems and onRemoveInventoryItems: the items are the inventory's own.
template <class Change>
QSTATUS ChangeInventory(CObjectsBase* object, ScriptCallRecord* call, Change change)
{
    // The service is reached through the first inventory object. The object pointer is kept beside
    // the interface because the walk below needs it.
    CObjectsBase* inventory = FindObjectOfKind(object, OBJECT_KIND_INVENTORY, nullptr);
    auto* service = dynamic_cast<IInventoryService*>(inventory);
    if (!service) {
        BuiltinReport(object, call, u"Inventory object was not found", nullptr);
        return QS_FAIL;
    }
    const QSTATUS status =
        WalkItems(inventory, call, 0, u"Inventory list must contains only items contained in the Inventory object",
                  [&](CObjectsBase* owner, int32_t element) {
                      const SElementInfo* e = owner->GetElement((uint32_t)element);
                      // Auxiliary elements are left out silently and do not fail the call.
                      if (e->m_bAuxiliary)
                          return QS_OK;
                      // A failed change ends the walk. Changes already made to earlier items are
                      // not taken back.
                      return QFailed(change(service, element)) ? QS_FAIL : QS_OK;
                  });
    return QFailed(status) ? QS_FAIL : QS_HANDLED;
}

}  // namespace

QSTATUS BuiltinAddInventoryItems(CObjectsBase* object, ScriptCallRecord* call)
{
    // Tested here as well as in ChangeInventory so that a missing inventory is reported before a
    // wrong count.
    if (!FindObjectOfKind(object, OBJECT_KIND_INVENTORY, nullptr)) {
        BuiltinReport(object, call, u"Inventory object was not found", nullptr);
        return QS_FAIL;
    }
    // Must come before the cast below: a count of -1 would turn into 4294967295 as an unsigned
    // number.
    if (call->ArgInt(1) <= 0) {
        BuiltinReport(object, call, u"you must specify count > 0!", nullptr);
        return QS_FAIL;
    }
    const uint32_t count = (uint32_t)call->ArgInt(1);
    const int32_t caller = object->m_nObjectIndex;
    // The count holds for each listed item and is not shared out: two items with a count of 3 add
    // 3 of each.
    return ChangeInventory(object, call, [&](IInventoryService* inventory, int32_t element) {
        return inventory->AddItem(caller, element, count);
    });
}

// Takes no count, so RemoveItem gets just the caller and the item. The caller's index is copied
// into a local for the callback.
QSTATUS BuiltinRemoveInventoryItems(CObjectsBase* object, ScriptCallRecord* call)
{
    const int32_t caller = object->m_nObjectIndex;
    return ChangeInventory(object, call, [&](IInventoryService* inventory, int32_t element) {
        return inventory->RemoveItem(caller, element);
    });
}

// Stands in for functions that scripts may no longer call: it reports the call and fails whatever
// the arguments are.
QSTATUS BuiltinDeprecatedBlocked(CObjectsBase* object, ScriptCallRecord* call)
{
    BuiltinReport(object, call, u"Deprecated function in blocked mode", nullptr);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Popups and the toolbox

QSTATUS BuiltinWaitForPopupText(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    CObjectsManager* objects = BuiltinObjects(object);
    CPopupManager* popups = BuiltinService(object, &CScriptServices::GetPopups);
    CScriptManager* scripts = BuiltinScripts(object);
    // The popups' object must be in use, which BuiltinSetObjectDependencies brings about. The
    // message points the script writer to that call.
    if (!objects || !popups || !scripts || !IsReadyInterface(objects->GetObject(objects->m_nPopupsObject))) {
        BuiltinReport(object, call, u"object is not loaded (cf setObjectDependencies) %S", name);
        return QS_FAIL;
    }
    // A text that cannot be shown lets the script go on.
    if (QFailed(popups->ShowPopupTextByName(name)))
        return QS_HANDLED;
    // The popup is already showing when the command is added, so a text that was refused leaves no
    // waiting command.
    return scripts->WaitForCommand(object->m_nObjectIndex, call, WAIT_EVENT_MANAGER,
                                   [&](const CommandHandle& handle) { return popups->AddCommand(&handle); });
}

// Queues a message for a named popup object. The wait is left to the toolbox manager: no command
// is made here, and the status of QueueRequest goes straight back to the script.
QSTATUS BuiltinWaitForPopupMessage(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    CToolboxManager* toolbox = BuiltinService(object, &CScriptServices::GetToolbox);
    // The name must belong to an object of the popups kind. An unknown name gives NULL and gets
    // the same report as a popup that is not in use.
    CObjectsBase* popup = FindObjectOfKind(object, OBJECT_KIND_POPUPS, name);
    if (!toolbox || !IsReadyInterface(popup)) {
        BuiltinReport(object, call, u"object is not loaded (cf setObjectDependencies) %S", name);
        return QS_FAIL;
    }
    // The 1 marks a popup request; BuiltinWaitForToolbox queues with 0. The function index and the
    // last-statement flag describe the point the script has reached.
    return toolbox->QueueRequest(1, popup->m_nObjectIndex, object->m_nObjectIndex, call->ArgText(1),
                                 call->ArgText(2), call->nFunctionIndex, -1, call->bLastStatement != 0);
}

// Works like the popup message but tells its errors apart: an unknown toolbox and one that is not
// in use get different reports.
QSTATUS BuiltinWaitForToolbox(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 0);
    if (!name)
        return QS_FAIL;
    CToolboxManager* toolbox = BuiltinService(object, &CScriptServices::GetToolbox);
    CObjectsBase* target = FindObjectOfKind(object, OBJECT_KIND_TOOLBOX, name);
    // Must come first, because IsReadyInterface is false for NULL too and the wrong message would
    // be given.
    if (!toolbox || !target) {
        BuiltinReport2(object, call, "unrecognize toolbox name %s (%s)", name, object->m_pszName);
        return QS_FAIL;
    }
    if (!IsReadyInterface(target)) {
        BuiltinReport(object, call, u"toolbox is not loaded (cf setObjectDependencies) %S", name);
        return QS_FAIL;
    }
    // A toolbox has no texts to pass, hence the two NULLs. The id of the calling frame goes along,
    // or -1 when the call has no frame.
    return toolbox->QueueRequest(0, target->m_nObjectIndex, object->m_nObjectIndex, nullptr, nullptr,
                                 call->nFunctionIndex, call->pFrame ? (int32_t)call->pFrame->id : -1,
                                 call->bLastStatement != 0);
}

QSTATUS BuiltinWaitForVideo(CObjectsBase* object, ScriptCallRecord* call)
{
    return WaitForMedia(object, call, true);
}

QSTATUS BuiltinWaitForImage(CObjectsBase* object, ScriptCallRecord* call)
{
    return WaitForMedia(object, call, false);
}
