/*
 * Binds the script language's built-in functions to C++ handlers and gives handlers common
 * helpers. Each table row holds a name, a handler, an argument mask and the declaration. The mask
 * has one hex digit per parameter, the first in the lowest digit: 4 for string, 2 for float, 1 for
 * int. So 0x244 means (string, string, float), and 0x0 means no parameters. The return type is not
 * part of it, and a changed parameter list needs both mask and declaration updated. The helpers
 * reach services through the calling object's context, and take arguments and source position from
 * the call record.
 */
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"

#include <cmath>
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "QualtroUtils/UtilsString.h"

// In registration order.
const ScriptBuiltinRow ObjectBuiltinTable[SCRIPT_BUILTIN_COUNT] = {
    {"setItemsFade", BuiltinSetItemsFade, 0x244, "int setItemsFade(string items, string fade, float seconds)"},
    {"_setItemsFade", BuiltinSetItemsFadeWait, 0x244, "int _setItemsFade(string items, string fade, float seconds)"},
    {"setItemsShow", BuiltinSetItemsShow, 0x4, "int setItemsShow(string items)"},
    {"_setItemsShow", BuiltinSetItemsShowWait, 0x4, "int _setItemsShow(string items)"},
    {"setItemsHide", BuiltinSetItemsHide, 0x4, "int setItemsHide(string items)"},
    {"_setItemsHide", BuiltinSetItemsHideWait, 0x4, "int _setItemsHide(string items)"},
    {"setItemsInvert", BuiltinSetItemsInvert, 0x4, "int setItemsInvert(string items)"},
    {"_setItemsInvert", BuiltinSetItemsInvertWait, 0x4, "int _setItemsInvert(string items)"},
    {"setItemsClickable", BuiltinSetItemsClickable, 0x44, "int setItemsClickable(string items, string fade)"},
    {"_waitItemClicked", BuiltinWaitItemClicked, 0x44, "int _waitItemClicked(string item, string fade)"},
    {"setItemsClickableAndLoad", BuiltinSetItemsClickableAndLoad, 0x44, "int setItemsClickableAndLoad(string items, string object)"},
    {"setItemsDraggable", BuiltinSetItemsDraggable, 0x244, "int setItemsDraggable(string items, string fade, float snap)"},
    {"setItemDraggable", BuiltinSetItemDraggable, 0x4444, "int setItemDraggable(string item, string fade, string rendered, string dragged)"},
    {"setItemDroppable", BuiltinSetItemDroppable, 0x44444, "int setItemDroppable(string item, string items, string commands, string function, string function2)"},
    {"_setItemDroppable", BuiltinSetItemDroppableWait, 0x44444, "int _setItemDroppable(string item, string items, string commands, string function, string function2)"},
    {"setItemsRotable", BuiltinSetItemsRotable, 0x44, "int setItemsRotable(string items, string fade)"},
    {"_waitItemTurned", BuiltinWaitItemTurned, 0x44, "int _waitItemTurned(string item, string fade)"},
    {"setItemsConsumed", BuiltinSetItemsConsumed, 0x4, "int setItemsConsumed(string items)"},
    {"setItemsLocked", BuiltinSetItemsLocked, 0x4, "int setItemsLocked(string items)"},
    {"setItemsUnlocked", BuiltinSetItemsUnlocked, 0x4, "int setItemsUnlocked(string items)"},
    {"setItemsCommand", BuiltinSetItemsCommand, 0x444, "int setItemsCommand(string items, string command, string parameters)"},
    {"setItemsPosition", BuiltinSetItemsPosition, 0x2444, "int setItemsPosition(string items, string pos, string type, float seconds)"},
    {"_setItemsPosition", BuiltinSetItemsPositionWait, 0x2444, "int _setItemsPosition(string items, string pos, string type, float seconds)"},
    {"_waitItemPosition", BuiltinDoneAtOnce, 0x44, "int _waitItemPosition(string item, string name)"},
    {"isItemsPosition", BuiltinIsItemsPosition, 0x44, "int isItemsPosition(string items, string name)"},
    {"setItemsRotation", BuiltinRefused, 0x2444, "int setItemsRotation(string items, string name, string type, float seconds)"},
    {"_setItemsRotation", BuiltinRefused, 0x2444, "int _setItemsRotation(string items, string name, string type, float seconds)"},
    {"_waitItemRotation", BuiltinRefused, 0x44, "int _waitItemRotation(string item, string name)"},
    {"setItemsScale", BuiltinSetItemsScale, 0x2444, "int setItemsScale(string items, string name, string type, float seconds)"},
    {"_setItemsScale", BuiltinSetItemsScaleWait, 0x2444, "int _setItemsScale(string items, string name, string type, float seconds)"},
    {"_waitItemScale", BuiltinRefused, 0x44, "int _waitItemScale(string item, string name)"},
    {"setItemsAnimation", BuiltinSetItemsAnimation, 0x444, "int setItemsAnimation(string items, string name, string param)"},
    {"_setItemsAnimation", BuiltinSetItemsAnimationWait, 0x444, "int _setItemsAnimation(string items, string name, string param)"},
    {"_waitItemAnimation", BuiltinDoneAtOnce, 0x44, "int _waitItemAnimation(string item, string name)"},
    {"setItemsAnimationRandom", BuiltinSetItemsAnimationRandom, 0x4, "int setItemsAnimationRandom(string item)"},
    {"_waitForEvent", BuiltinWaitForEvent, 0x4, "int _waitForEvent(string event)"},
    {"onItemsClickFunction", BuiltinOnItemsClickFunction, 0x44, "int onItemsClickFunction(string items, string function)"},
    {"onItemsClickNull", BuiltinOnItemsClickNull, 0x4, "int onItemsClickNull(string items)"},
    {"getItemsCount", BuiltinGetItemsCount, 0x444, "int getItemsCount(string items, string restrictions, string operator)"},
    {"setItemGroup", BuiltinSetItemGroup, 0x44, "int setItemGroup(string item, string items)"},
    {"setItemsText", BuiltinSetItemsText, 0x44, "int setItemsText(string items, string name)"},
    {"setItemTextScore", BuiltinSetItemTextScore, 0x22444, "int setItemTextScore(string item, string operation, string ease, float value, float time)"},
    {"setItemsTextColor", BuiltinSetItemsTextColor, 0x44, "int setItemsTextColor(string items, string color)"},
    {"setItemParameters", BuiltinSetItemParameters, 0x44, "int setItemParameters(string items, string parameters)"},
    {"getItemParameters", BuiltinGetItemParameters, 0x44, "int getItemParameters(string items, string parameters)"},
    {"setItemsHintable", BuiltinSetItemsHintable, 0x14, "int setItemsHintable(string items, int enable)"},
    {"setItemsRollOverable", BuiltinSetItemsRollOverable, 0x14, "int setItemsRollOverable(string items, int enable)"},
    {"setHintPopup", BuiltinSetHintPopup, 0x4, "int setHintPopup(string name)"},
    {"pushTuto", BuiltinPushTuto, 0x4442444, "int pushTuto(string position, string text, string options, float time, string item, string itemOptions, string function)"},
    {"_pushTuto", BuiltinPushTutoWait, 0x4442444, "int _pushTuto(string position, string text, string options, float time, string item, string itemOptions, string function)"},
    {"popTuto", BuiltinPopTuto, 0x4, "int popTuto(string name)"},
    {"getGlobalInfos", BuiltinGetGlobalInfos, 0x44, "int getGlobalInfos(string category, string parameters)"},
    {"setGlobalInfos", BuiltinSetGlobalInfos, 0x44, "int setGlobalInfos(string category, string parameters)"},
    {"_onChapterLoad", BuiltinChapterLoad, 0x1, "int _onChapterLoad(int chapter)"},
    {"_onGameOver", BuiltinGameOver, 0x0, "int _onGameOver()"},
    {"onObjectLoad", BuiltinObjectLoad, 0x4, "int onObjectLoad(string objects)"},
    {"_onObjectLoad", BuiltinObjectLoadWait, 0x4, "int _onObjectLoad(string objects)"},
    {"onObjectCommand", BuiltinObjectCommand, 0x44, "int onObjectCommand(string object, string command)"},
    {"setObjectsShow", BuiltinSetObjectsShow, 0x4, "int setObjectsShow(string objects)"},
    {"setObjectsHide", BuiltinSetObjectsHide, 0x4, "int setObjectsHide(string objects)"},
    {"setObjectsUnlock", BuiltinSetObjectsUnlock, 0x4, "int setObjectsUnlock(string objects)"},
    {"setObjectsLock", BuiltinSetObjectsLock, 0x4, "int setObjectsLock(string objects)"},
    {"setObjectsHideAndLock", BuiltinSetObjectsHideAndLock, 0x4, "int setObjectsHideAndLock(string objects)"},
    {"setObjectsShowAndUnlock", BuiltinSetObjectsShowAndUnlock, 0x4, "int setObjectsShowAndUnlock(string objects)"},
    {"setObjectsPosition", BuiltinSetObjectsPosition, 0x2444, "int setObjectsPosition(string objects, string pos, string type, float seconds)"},
    {"_setObjectsPosition", BuiltinSetObjectsPositionWait, 0x2444, "int _setObjectsPosition(string objects, string pos, string type, float seconds)"},
    {"setObjectDependencies", BuiltinSetObjectDependencies, 0x4, "int setObjectDependencies(string objects)"},
    {"setScriptDependencies", BuiltinSetScriptDependencies, 0x4, "int setScriptDependencies(string objects)"},
    {"setObjectParameters", BuiltinSetObjectParameters, 0x44, "int setObjectParameters(string name, string value)"},
    {"getObjectParameters", BuiltinGetObjectParameters, 0x4, "int getObjectParameters(string name)"},
    {"setObjectExtraRender", BuiltinSetObjectExtraRender, 0x44, "int setObjectExtraRender(string name, string value)"},
    {"setObjectLong", BuiltinSetObjectLong, 0x144, "int setObjectLong(string object, string variable, int value)"},
    {"setObjectFloat", BuiltinSetObjectFloat, 0x244, "int setObjectFloat(string object, string variable, float value)"},
    {"setObjectString", BuiltinSetObjectString, 0x444, "int setObjectString(string object, string variable, string value)"},
    {"getObjectLong", BuiltinGetObjectLong, 0x44, "int getObjectLong(string object, string variable)"},
    {"getObjectFloat", BuiltinGetObjectFloat, 0x44, "float getObjectFloat(string object, string variable)"},
    {"getObjectString", BuiltinGetObjectString, 0x44, "string getObjectString(string object, string variable)"},
    {"setMusic", BuiltinSetMusic, 0x4, "int setMusic(string name)"},
    {"setNullClickSound", BuiltinSetNullClickSound, 0x4, "int setNullClickSound(string name)"},
    {"setDefaultClickSound", BuiltinSetDefaultClickSound, 0x4, "int setDefaultClickSound(string name)"},
    {"setNegativeClickSound", BuiltinSetNegativeClickSound, 0x4, "int setNegativeClickSound(string name)"},
    {"setItemsClickSound", BuiltinSetItemsClickSound, 0x44, "int setItemsClickSound(string items, string sound)"},
    {"setSurroundSound", BuiltinSetSurroundSound, 0x22144, "int setSurroundSound(string sound, string params, int loop, float min, float max)"},
    {"playSound", BuiltinPlaySound, 0x4, "int playSound(string name)"},
    {"setCursor", BuiltinSetCursor, 0x4, "int setCursor(string name)"},
    {"setMouseConfig", BuiltinSetMouseConfig, 0x4, "int setMouseConfig(string conf)"},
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
    {"onItemsClickParticules", BuiltinDoneAtOnce, 0x444, "int onItemsClickParticules(string items, string command, string parameters)"},
    {"addParticulesOnItems", BuiltinAddParticulesOnItems, 0x444, "int addParticulesOnItems(string items, string command, string parameters)"},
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

// The services hang off the object's context, so a call without an object has none. Callers have
// to expect null.
CScriptServices* BuiltinServices(const CObjectsBase* object)
{
    return object ? GetScriptServices(object->m_pContext) : nullptr;
}

// Builds the wide-character name under which an error is reported. The stub's name is a narrow
// string, hence %S in a wide format. A record without a stub gives an empty label, so reporting
// still works.
BuiltinLabel::BuiltinLabel(const ScriptCallRecord* call)
{
    // The 64 is the capacity passed to StrFormatW; it must not exceed the length of the text array
    // if either is changed.
    StrFormatW(text, 64, u"%S", call->pStub ? call->pStub->name : "");
}

// The getter is passed as a pointer to member, so this and BuiltinObjects share one lookup in
// BuiltinService and differ only in the service they ask for.
CScriptManager* BuiltinScripts(const CObjectsBase* object)
{
    return BuiltinService(object, &CScriptServices::GetScriptManager);
}

CObjectsManager* BuiltinObjects(const CObjectsBase* object)
{
    return BuiltinService(object, &CScriptServices::GetObjectsManager);
}

// Each error report of the helpers below ends up here, which gives them all the same label, file
// and line. The format is wide but the argument is narrow, so a format may hold at most one
// placeholder, and it has to be %S. Formats without a placeholder, such as the one in
// BuiltinFloat, pass null. The call record is read without a test and must exist.
void BuiltinReport(CObjectsBase* object, const ScriptCallRecord* call, const char16_t* format, const char* argument)
{
    // Lives on the stack, so its text is valid only until this function returns.
    BuiltinLabel label(call);
    ReportScriptError(object, label.text, call->nFile, call->nLine, 255, format, argument);
}

// Adds a command to a list that is created on first use, so objects without commands carry none.
// The new list is stored in the caller's pointer and nothing here deletes it; whoever owns that
// pointer has to. The object is read only when a list must be created.
QSTATUS AppendToCommandList(CObjectsBase* object, CCommandList** list, const CommandHandle& handle)
{
    if (!list)
        return QS_FAIL;
    // The nothrow form gives null when memory runs out, which the return below turns into
    // QS_OUTOFMEMORY instead of an exception. An existing list is kept, so later commands join the
    // earlier ones.
    if (!*list)
        *list = new (std::nothrow) CCommandList(object->m_pContext);
    // If AddCommand fails, its status is passed on and a list created just above stays in place,
    // ready for the next call.
    return *list ? (*list)->AddCommand(&handle) : QS_OUTOFMEMORY;
}

// For messages with two arguments, which BuiltinReport cannot take. Unlike there, the format is
// narrow, so its placeholders are %s. A null argument becomes an empty string before formatting.
void BuiltinReport2(CObjectsBase* object, const ScriptCallRecord* call, const char* format, const char* first,
                    const char* second)
{
    char text[1024];
    StrFormatA(text, sizeof(text), format, first ? first : "", second ? second : "");
    // The finished message goes in as an argument, not as the format. A percent sign that came
    // from a script argument is therefore printed and not read as a placeholder.
    BuiltinReport(object, call, u"%S", text);
}

// Ends a built-in that cannot be carried out: the script's author gets a message with the
// function's name and position, and the caller gets QS_FAIL.
QSTATUS BuiltinNotAvailable(CObjectsBase* object, ScriptCallRecord* call)
{
    BuiltinReport(object, call, u"built-in \"%S\" is not available", call->pStub ? call->pStub->name : nullptr);
    return QS_FAIL;
}

// Fetches a text argument meant to be used as a name. Null covers two cases: an argument without
// text, which is not reported, and one that is too long, which is. Callers can stop on null
// without reporting again. An empty string is accepted and returned. The pointer is the record's
// own text, not a copy.
const char* BuiltinName(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, uint32_t maxLength)
{
    const char* text = call->ArgText(i);
    if (!text)
        return nullptr;
    // The limit counts characters without the terminator, and a length equal to it passes. With a
    // limit of 63, a buffer for the name needs 64 bytes.
    if (std::strlen(text) > maxLength) {
        BuiltinReport(object, call, u"name too long %S", text);
        return nullptr;
    }
    return text;
}

// Stores the argument before testing it, so out also changes on failure, and its value may be used
// only when the result is true. Negative numbers pass here; BuiltinSeconds is the variant that
// refuses them.
bool BuiltinFloat(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out)
{
    *out = call->ArgFloat(i);
    // Infinity and NaN are stopped here because they would spread through later arithmetic, and
    // comparisons with NaN are false.
    if (std::isfinite(*out))
        return true;
    BuiltinReport(object, call, u"invalid value", nullptr);
    return false;
}

// Reads a duration. Zero is valid, so 0 and 1.5 pass, while -0.5, infinity and NaN are reported as
// an invalid time. As in BuiltinFloat, out is written even when the check fails.
bool BuiltinSeconds(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out)
{
    *out = call->ArgFloat(i);
    if (std::isfinite(*out) && *out >= 0.0f)
        return true;
    BuiltinReport(object, call, u"invalid time", nullptr);
    return false;
}

// Returns the next word of a comma-separated list, and null once the list is used up. Each word is
// copied to m_word, so the returned pointer holds only until the next call; copy it to keep it.
// Empty words are returned too: "a, b,,c" gives "a", "b", "" and "c", and "a," gives "a" and then
// "".
const char* ListWords::Next()
{
    if (!m_pNext)
        return nullptr;
    const char* at = m_pNext;
    // Only blanks before a word are skipped. Those between the word and the comma stay in it, so
    // "a ,b" gives "a " with its space.
    while (*at == ' ' || *at == '\t')
        at++;
    const char* end = std::strchr(at, ',');
    size_t length = end ? (size_t)(end - at) : std::strlen(at);
    // Null marks the end and is set along with the last word, so the call after it returns null.
    // After a trailing comma the pointer stands on the terminator instead, which yields one more,
    // empty word.
    m_pNext = end ? end + 1 : nullptr;
    // The copy is limited, not the reading position: the rest of a longer word is dropped and does
    // not come back as a word of its own, since m_pNext is already past the comma.
    if (length > SCRIPT_NAME_MAX)
        length = SCRIPT_NAME_MAX;
    std::memcpy(m_word, at, length);
    // At full length this writes to index SCRIPT_NAME_MAX, so m_word needs one byte more than
    // that. memcpy adds no terminator itself.
    m_word[length] = 0;
    return m_word;
}
