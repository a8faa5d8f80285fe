/*
 * Ties script function names to their handlers and holds the helpers that fetch, check and report
 * a call's arguments. Each table row gives a name, a handler, an argument mask and the prototype.
 * The mask has one hex digit per argument, the first argument lowest: 4 string, 2 float, 1 int. So
 * (string, string, int, float, float) is 0x22144, and no arguments is 0x0; the return type is not
 * coded. Mask and prototype must change together. Too many rows for SCRIPT_BUILTIN_COUNT fail to
 * compile, while too few leave zeroed rows at the end.
 */
#include "HiddenObjects/src.v3/ScriptBuiltins.h"

#include <cmath>
#include <cstring>

#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ScriptManager.h"
#include "QualtroUtils/UtilsString.h"

// In registration order.
const ScriptBuiltinRow ObjectBuiltinTable[SCRIPT_BUILTIN_COUNT] = {
    {"setItemsFade", BuiltinNotAvailable, 0x244, "int setItemsFade(string items, string fade, float seconds)"},
    {"_setItemsFade", BuiltinNotAvailable, 0x244, "int _setItemsFade(string items, string fade, float seconds)"},
    {"setItemsShow", BuiltinNotAvailable, 0x4, "int setItemsShow(string items)"},
    {"_setItemsShow", BuiltinNotAvailable, 0x4, "int _setItemsShow(string items)"},
    {"setItemsHide", BuiltinNotAvailable, 0x4, "int setItemsHide(string items)"},
    {"_setItemsHide", BuiltinNotAvailable, 0x4, "int _setItemsHide(string items)"},
    {"setItemsInvert", BuiltinNotAvailable, 0x4, "int setItemsInvert(string items)"},
    {"_setItemsInvert", BuiltinNotAvailable, 0x4, "int _setItemsInvert(string items)"},
    {"setItemsClickable", BuiltinNotAvailable, 0x44, "int setItemsClickable(string items, string fade)"},
    {"_waitItemClicked", BuiltinNotAvailable, 0x44, "int _waitItemClicked(string item, string fade)"},
    {"setItemsClickableAndLoad", BuiltinNotAvailable, 0x44, "int setItemsClickableAndLoad(string items, string object)"},
    {"setItemsDraggable", BuiltinNotAvailable, 0x244, "int setItemsDraggable(string items, string fade, float snap)"},
    {"setItemDraggable", BuiltinNotAvailable, 0x4444, "int setItemDraggable(string item, string fade, string rendered, string dragged)"},
    {"setItemDroppable", BuiltinNotAvailable, 0x44444, "int setItemDroppable(string item, string items, string commands, string function, string function2)"},
    {"_setItemDroppable", BuiltinNotAvailable, 0x44444, "int _setItemDroppable(string item, string items, string commands, string function, string function2)"},
    {"setItemsRotable", BuiltinNotAvailable, 0x44, "int setItemsRotable(string items, string fade)"},
    {"_waitItemTurned", BuiltinNotAvailable, 0x44, "int _waitItemTurned(string item, string fade)"},
    {"setItemsConsumed", BuiltinNotAvailable, 0x4, "int setItemsConsumed(string items)"},
    {"setItemsLocked", BuiltinNotAvailable, 0x4, "int setItemsLocked(string items)"},
    {"setItemsUnlocked", BuiltinNotAvailable, 0x4, "int setItemsUnlocked(string items)"},
    {"setItemsCommand", BuiltinNotAvailable, 0x444, "int setItemsCommand(string items, string command, string parameters)"},
    {"setItemsPosition", BuiltinNotAvailable, 0x2444, "int setItemsPosition(string items, string pos, string type, float seconds)"},
    {"_setItemsPosition", BuiltinNotAvailable, 0x2444, "int _setItemsPosition(string items, string pos, string type, float seconds)"},
    {"_waitItemPosition", BuiltinNotAvailable, 0x44, "int _waitItemPosition(string item, string name)"},
    {"isItemsPosition", BuiltinNotAvailable, 0x44, "int isItemsPosition(string items, string name)"},
    {"setItemsRotation", BuiltinNotAvailable, 0x2444, "int setItemsRotation(string items, string name, string type, float seconds)"},
    {"_setItemsRotation", BuiltinNotAvailable, 0x2444, "int _setItemsRotation(string items, string name, string type, float seconds)"},
    {"_waitItemRotation", BuiltinNotAvailable, 0x44, "int _waitItemRotation(string item, string name)"},
    {"setItemsScale", BuiltinNotAvailable, 0x2444, "int setItemsScale(string items, string name, string type, float seconds)"},
    {"_setItemsScale", BuiltinNotAvailable, 0x2444, "int _setItemsScale(string items, string name, string type, float seconds)"},
    {"_waitItemScale", BuiltinNotAvailable, 0x44, "int _waitItemScale(string item, string name)"},
    {"setItemsAnimation", BuiltinNotAvailable, 0x444, "int setItemsAnimation(string items, string name, string param)"},
    {"_setItemsAnimation", BuiltinNotAvailable, 0x444, "int _setItemsAnimation(string items, string name, string param)"},
    {"_waitItemAnimation", BuiltinNotAvailable, 0x44, "int _waitItemAnimation(string item, string name)"},
    {"setItemsAnimationRandom", BuiltinNotAvailable, 0x4, "int setItemsAnimationRandom(string item)"},
    {"_waitForEvent", BuiltinNotAvailable, 0x4, "int _waitForEvent(string event)"},
    {"onItemsClickFunction", BuiltinNotAvailable, 0x44, "int onItemsClickFunction(string items, string function)"},
    {"onItemsClickNull", BuiltinNotAvailable, 0x4, "int onItemsClickNull(string items)"},
    {"getItemsCount", BuiltinNotAvailable, 0x444, "int getItemsCount(string items, string restrictions, string operator)"},
    {"setItemGroup", BuiltinNotAvailable, 0x44, "int setItemGroup(string item, string items)"},
    {"setItemsText", BuiltinNotAvailable, 0x44, "int setItemsText(string items, string name)"},
    {"setItemTextScore", BuiltinNotAvailable, 0x22444, "int setItemTextScore(string item, string operation, string ease, float value, float time)"},
    {"setItemsTextColor", BuiltinNotAvailable, 0x44, "int setItemsTextColor(string items, string color)"},
    {"setItemParameters", BuiltinNotAvailable, 0x44, "int setItemParameters(string items, string parameters)"},
    {"getItemParameters", BuiltinNotAvailable, 0x44, "int getItemParameters(string items, string parameters)"},
    {"setItemsHintable", BuiltinNotAvailable, 0x14, "int setItemsHintable(string items, int enable)"},
    {"setItemsRollOverable", BuiltinNotAvailable, 0x14, "int setItemsRollOverable(string items, int enable)"},
    {"setHintPopup", BuiltinSetHintPopup, 0x4, "int setHintPopup(string name)"},
    {"pushTuto", BuiltinPushTuto, 0x4442444, "int pushTuto(string position, string text, string options, float time, string item, string itemOptions, string function)"},
    {"_pushTuto", BuiltinPushTutoWait, 0x4442444, "int _pushTuto(string position, string text, string options, float time, string item, string itemOptions, string function)"},
    {"popTuto", BuiltinPopTuto, 0x4, "int popTuto(string name)"},
    {"getGlobalInfos", BuiltinNotAvailable, 0x44, "int getGlobalInfos(string category, string parameters)"},
    {"setGlobalInfos", BuiltinNotAvailable, 0x44, "int setGlobalInfos(string category, string parameters)"},
    {"_onChapterLoad", BuiltinNotAvailable, 0x1, "int _onChapterLoad(int chapter)"},
    {"_onGameOver", BuiltinNotAvailable, 0x0, "int _onGameOver()"},
    {"onObjectLoad", BuiltinNotAvailable, 0x4, "int onObjectLoad(string objects)"},
    {"_onObjectLoad", BuiltinNotAvailable, 0x4, "int _onObjectLoad(string objects)"},
    {"onObjectCommand", BuiltinNotAvailable, 0x44, "int onObjectCommand(string object, string command)"},
    {"setObjectsShow", BuiltinNotAvailable, 0x4, "int setObjectsShow(string objects)"},
    {"setObjectsHide", BuiltinNotAvailable, 0x4, "int setObjectsHide(string objects)"},
    {"setObjectsUnlock", BuiltinNotAvailable, 0x4, "int setObjectsUnlock(string objects)"},
    {"setObjectsLock", BuiltinNotAvailable, 0x4, "int setObjectsLock(string objects)"},
    {"setObjectsHideAndLock", BuiltinNotAvailable, 0x4, "int setObjectsHideAndLock(string objects)"},
    {"setObjectsShowAndUnlock", BuiltinNotAvailable, 0x4, "int setObjectsShowAndUnlock(string objects)"},
    {"setObjectsPosition", BuiltinNotAvailable, 0x2444, "int setObjectsPosition(string objects, string pos, string type, float seconds)"},
    {"_setObjectsPosition", BuiltinNotAvailable, 0x2444, "int _setObjectsPosition(string objects, string pos, string type, float seconds)"},
    {"setObjectDependencies", BuiltinNotAvailable, 0x4, "int setObjectDependencies(string objects)"},
    {"setScriptDependencies", BuiltinNotAvailable, 0x4, "int setScriptDependencies(string objects)"},
    {"setObjectParameters", BuiltinNotAvailable, 0x44, "int setObjectParameters(string name, string value)"},
    {"getObjectParameters", BuiltinNotAvailable, 0x4, "int getObjectParameters(string name)"},
    {"setObjectExtraRender", BuiltinNotAvailable, 0x44, "int setObjectExtraRender(string name, string value)"},
    {"setObjectLong", BuiltinNotAvailable, 0x144, "int setObjectLong(string object, string variable, int value)"},
    {"setObjectFloat", BuiltinNotAvailable, 0x244, "int setObjectFloat(string object, string variable, float value)"},
    {"setObjectString", BuiltinNotAvailable, 0x444, "int setObjectString(string object, string variable, string value)"},
    {"getObjectLong", BuiltinNotAvailable, 0x44, "int getObjectLong(string object, string variable)"},
    {"getObjectFloat", BuiltinNotAvailable, 0x44, "float getObjectFloat(string object, string variable)"},
    {"getObjectString", BuiltinNotAvailable, 0x44, "string getObjectString(string object, string variable)"},
    {"setMusic", BuiltinSetMusic, 0x4, "int setMusic(string name)"},
    {"setNullClickSound", BuiltinSetNullClickSound, 0x4, "int setNullClickSound(string name)"},
    {"setDefaultClickSound", BuiltinSetDefaultClickSound, 0x4, "int setDefaultClickSound(string name)"},
    {"setNegativeClickSound", BuiltinSetNegativeClickSound, 0x4, "int setNegativeClickSound(string name)"},
    {"setItemsClickSound", BuiltinNotAvailable, 0x44, "int setItemsClickSound(string items, string sound)"},
    {"setSurroundSound", BuiltinSetSurroundSound, 0x22144, "int setSurroundSound(string sound, string params, int loop, float min, float max)"},
    {"playSound", BuiltinPlaySound, 0x4, "int playSound(string name)"},
    {"setCursor", BuiltinSetCursor, 0x4, "int setCursor(string name)"},
    {"setMouseConfig", BuiltinNotAvailable, 0x4, "int setMouseConfig(string conf)"},
    {"onTimerFunction", BuiltinTimerFunction, 0x2444, "int onTimerFunction(string function, string param, string type, float time)"},
    {"startObjective", BuiltinStartObjective, 0x4, "int startObjective(string objective)"},
    {"stopObjective", BuiltinStopObjective, 0x4, "int stopObjective(string objective)"},
    {"putObjectiveToTop", BuiltinPutObjectiveToTop, 0x4, "int putObjectiveToTop(string objective)"},
    {"startSubObjective", BuiltinStartSubObjective, 0x44, "int startSubObjective(string objective, string subObjective)"},
    {"stopSubObjective", BuiltinStopSubObjective, 0x44, "int stopSubObjective(string objective, string subObjective)"},
    {"putSubObjectiveToTop", BuiltinPutSubObjectiveToTop, 0x44, "int putSubObjectiveToTop(string objective, string subObjective)"},
    {"_showCurrentObjective", BuiltinShowCurrentObjective, 0x0, "int _showCurrentObjective()"},
    {"_waitForVideo", BuiltinWaitForVideo, 0x44, "int _waitForVideo(string name, string unused)"},
    {"_waitForImage", BuiltinWaitForImage, 0x44, "int _waitForImage(string name, string unused)"},
    {"onItemsClickParticules", BuiltinNotAvailable, 0x444, "int onItemsClickParticules(string items, string command, string parameters)"},
    {"addParticulesOnItems", BuiltinNotAvailable, 0x444, "int addParticulesOnItems(string items, string command, string parameters)"},
    {"setMonitorParameters", BuiltinSetMonitorParameters, 0x444, "int setMonitorParameters(string monitor, string command, string parameters)"},
    {"onMonitorUpdate", BuiltinOnMonitorUpdate, 0x244, "int onMonitorUpdate(string monitor, string parameters, float score)"},
    {"_onToolbarList", BuiltinToolbarList, 0x444, "int _onToolbarList(string items, string negativeItems, string param)"},
    {"onAddInventoryItems", BuiltinAddInventoryItems, 0x14, "int onAddInventoryItems(string items, int count)"},
    {"_onAddInventoryItems", BuiltinDeprecatedBlocked, 0x14, "int _onAddInventoryItems(string items, int count)"},
    {"onRemoveInventoryItems", BuiltinRemoveInventoryItems, 0x4, "int onRemoveInventoryItems(string items)"},
    {"_onRemoveInventoryItems", BuiltinDeprecatedBlocked, 0x4, "int _onRemoveInventoryItems(string items)"},
    {"_waitForPopupText", BuiltinWaitForPopupText, 0x4, "int _waitForPopupText(string name)"},
    {"_waitForPopupMessage", BuiltinWaitForPopupMessage, 0x444, "int _waitForPopupMessage(string popup, string text, string text2)"},
    {"_waitForToolbox", BuiltinWaitForToolbox, 0x4, "int _waitForToolbox(string toolbox)"},
    {"_waitSeconds", BuiltinWaitSeconds, 0x2, "int _waitSeconds(float time)"},
};

// Goes from the calling object to the game world through the object's context. Without an object
// there is no context to follow, so the result is null and a caller has to test it before use.
CHiddenObjectsWorld* BuiltinWorld(const CObjectsBase* object)
{
    // Only the object is tested here; its context goes to GameWorld as it is.
    return object ? GameWorld(object->m_pContext) : nullptr;
}

// Common path for the errors of the built-ins: it adds the name of the called function and the
// script file and line kept in the call record, so that the message leads back to the script
// statement. The format takes at most the one argument, a narrow string printed with %S. A format
// without a placeholder is given a null argument, as BuiltinFloat and BuiltinSeconds do.
void BuiltinReport(CObjectsBase* object, const ScriptCallRecord* call, const char16_t* format, const char* argument)
{
    // The longest name in the table, setItemsClickableAndLoad, has 24 characters, so 64 units hold
    // any row's name with its terminator. A much longer name would need a larger buffer, and the
    // size passed below has to follow.
    char16_t builtin[64];
    // The stub's name is narrow text while the report wants wide text, hence the %S conversion. A
    // call without a stub is reported under an empty name, which keeps the stub from being read
    // through a null pointer.
    StrFormatW(builtin, 64, u"%S", call->pStub ? call->pStub->name : "");
    ReportScriptError(object, builtin, call->nFile, call->nLine, 255, format, argument);
}

// Shared handler of the table rows that have no handler of their own. As many names lead here, the
// name in the message comes from the call's stub and not from a constant. To give such a function
// a behaviour, replace the handler in its row and keep the name, mask and prototype.
QSTATUS BuiltinNotAvailable(CObjectsBase* object, ScriptCallRecord* call)
{
    BuiltinReport(object, call, u"built-in \"%S\" is not available", call->pStub ? call->pStub->name : nullptr);
    // The call fails after the report, so its result differs from that of a built-in that did its
    // work.
    return QS_FAIL;
}

// Fetches string argument i and refuses one longer than the caller can take. Null stands for both
// a missing text and a too long one, but only the second is reported, so a caller that wants a
// message for a missing text must write it itself. The text is returned as ArgText gave it, with
// no copy made here.
const char* BuiltinName(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, uint32_t maxLength)
{
    const char* text = call->ArgText(i);
    // This test comes before strlen, which must not be given a null pointer.
    if (!text)
        return nullptr;
    // The limit counts bytes without the terminator and is itself allowed: with maxLength 31, a
    // text of 31 bytes passes and one of 32 is refused. A buffer that receives the name therefore
    // needs maxLength + 1 bytes.
    if (std::strlen(text) > maxLength) {
        BuiltinReport(object, call, u"name too long %S", text);
        return nullptr;
    }
    // An empty string also arrives here, as its length of 0 is within any limit; a caller that
    // needs a real name has to test for it.
    return text;
}

// Reads float argument i and accepts any finite value, negative ones included. The output is
// written before the test, so after a false result it holds the refused value and must not be
// used.
bool BuiltinFloat(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out)
{
    *out = call->ArgFloat(i);
    // Not-a-number and both infinities stop here; let through, they would spread into every sum or
    // product made from the argument.
    if (std::isfinite(*out))
        return true;
    BuiltinReport(object, call, u"invalid value", nullptr);
    return false;
}

// Same as BuiltinFloat but for durations, which may not be negative either. The output is again
// written first, so only a true result makes it usable.
bool BuiltinSeconds(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out)
{
    *out = call->ArgFloat(i);
    // Both tests are needed: positive infinity would pass the comparison alone, and -0.5 would
    // pass the finite test alone. Zero is accepted, so a caller must cope with a duration of no
    // length, for instance before dividing by it.
    if (std::isfinite(*out) && *out >= 0.0f)
        return true;
    BuiltinReport(object, call, u"invalid time", nullptr);
    return false;
}

// Makes a copy of a script text that can be modified without touching the source. Short texts use
// the buffer inside the object and longer ones a heap block. m_pText stays null when the source is
// null or the allocation fails, so it must be tested before use. As it can point into the object
// itself, a plain memberwise copy of the object would still point at the first one's buffer.
ScriptListCopy::ScriptListCopy(const char* text) : m_pText(nullptr)
{
    if (!text)
        return;
    // The terminator is counted, so the copy below brings it along and the result is a complete C
    // string.
    size_t size = std::strlen(text) + 1;
    // A text whose size with terminator equals that of m_local still fits; one byte more goes to
    // the heap.
    m_pText = size <= sizeof(m_local) ? m_local : (char*)QALLOC(size);
    if (m_pText)
        std::memcpy(m_pText, text, size);
}

// The pointer alone tells where the text lies, so code that walks the list must use a pointer of
// its own and leave m_pText at the start.
ScriptListCopy::~ScriptListCopy()
{
    // Only a block obtained from QALLOC goes back to QFREE; the inner buffer disappears with the
    // object.
    if (m_pText && m_pText != m_local)
        QFREE(m_pText);
}
