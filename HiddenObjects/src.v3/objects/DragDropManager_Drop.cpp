// Making items droppable, dropping them, and their bounce back.
#include <cstring>
#include <string>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/DropObjects.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// A bounce back lasts 8 ticks.
constexpr float DROP_RETURN_SPEED = 0.125f;

// What the consumption words ask.
struct Consumption {
    bool consumeItem = false;   // a drop uses up the item
    bool everyPlace = false;    // only once every place was used
    bool consumePlace = false;
};

// "consume_src", "consume_src_on_or", "consume_src_on_and", "consume_dst" and "none", separated
// by commas (blanks after a comma skipped). False for any other word, an empty one included.
bool ParseConsumption(const char* text, Consumption* out)
{
    // A null text becomes one empty word, which is refused below. Words are taken in order and add
    // up: "consume_src_on_and, consume_dst" sets all three fields, while "consume_dst,none" ends
    // with all of them false.
    std::string words = text ? text : "";
    size_t start = 0;
    while (true) {
        size_t comma = words.find(',', start);
        std::string word = words.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "consume_src" || word == "consume_src_on_or") {
            out->consumeItem = true;
            out->everyPlace = false;
        } else if (word == "consume_src_on_and") {
            out->consumeItem = out->everyPlace = true;
        } else if (word == "consume_dst") {
            out->consumePlace = true;
        } else if (word == "none") {
            *out = Consumption{};
        } else {
            // out may already hold the earlier words here, so a caller must not use it after
            // false.
            return false;
        }
        if (comma == std::string::npos)
            return true;
        start = words.find_first_not_of(" \t", comma + 1);
        if (start == std::string::npos)
            return false;
    }
}

bool HasOffset(const C3DVector& v)
{
    return v.x != 0.0f || v.y != 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

QSTATUS CDragDropManager::ParseFunction(const char* text, int32_t* object, char** function)
{
    *object = -1;
    *function = nullptr;
    if (!text || !text[0])
        return QS_OK;
    const char* name = text;
    if (text[0] == '@') {
        const char* second = std::strchr(text + 1, '@');
        if (!second)
            return QS_FAIL;
        // For "@door@Open" the object name is "door" and the function "Open"; a text without a
        // second @ or with an unknown object is refused.
        std::string objectName(text + 1, (size_t)(second - text - 1));
        *object = m_pObjects->FindObject(objectName.c_str());
        if (*object < 0)
            return QS_FAIL;
        name = second + 1;
    }
    *function = StrDuplicateA(name);
    if (!*function) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

DropRule* CDragDropManager::TakeRule(int32_t objectIndex, int32_t element)
{
    // Matching goes by element name, so a repeated call for the same item extends its rule instead
    // of making a second one.
    const char* name = m_pObjects->GetElementName(objectIndex, element);
    for (uint32_t i = 0; i < m_nRuleCount; i++) {
        DropRule& r = m_pRules[i];
        if (r.nRule != -1 && StrCompareA(m_pObjects->GetElementName(r.nObject, r.nElement), name) == 0)
            return &r;
    }
    for (uint32_t i = 0; i < m_nRuleCount; i++)
        if (m_pRules[i].nRule == -1)
            return &m_pRules[i];
    // Growing may move the array: a DropRule pointer or reference taken before this call must be
    // fetched again.
    DropRule* grown = (DropRule*)QREALLOC(m_pRules, (size_t)(m_nRuleCount + 1) * sizeof(DropRule));
    if (!grown)
        return nullptr;
    m_pRules = grown;
    DropRule* rule = &m_pRules[m_nRuleCount++];
    *rule = DropRule{};
    rule->nRule = -1;
    return rule;
}

QSTATUS CDragDropManager::AddPlace(DropRule* rule, int32_t objectIndex, int32_t element, const char* function)
{
    DropElement place;
    if (!m_pObjects->GetElement(objectIndex, element, &place))
        return QS_FAIL;
    // A place listed again gets one more use and keeps its first function. It adds no new entry
    // and no new reference, so RemoveDropTarget can take back one reference per entry.
    for (uint32_t p = 0; p < rule->nPlaceCount; p++) {
        DropPlace& old = rule->pPlaces[p];
        if (old.nObject == objectIndex && old.nElement == element) {
            if (old.nUsesLeft != DROP_USES_UNLIMITED)
                old.nUsesLeft++;
            return QS_OK;
        }
    }
    DropPlace added = {1, objectIndex, element, -1, nullptr};
    QSTATUS parsed = ParseFunction(function, &added.nFunctionObject, &added.szFunction);
    if (QFailed(parsed))
        return parsed;
    DropPlace* grown = (DropPlace*)QREALLOC(rule->pPlaces, (size_t)(rule->nPlaceCount + 1) * sizeof(DropPlace));
    if (!grown) {
        // added owns the copied function name until it is stored in the array, so a failure here
        // must free it.
        QFREE(added.szFunction);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    rule->pPlaces = grown;
    rule->pPlaces[rule->nPlaceCount++] = added;
    *place.pFlags |= ELEMENT_FLAG_DROP_PLACE;
    (*place.pDropRefs)++;
    if (*place.pFlags & ELEMENT_FLAG_TUTORIAL)
        m_pObjects->NotifyTutorial(objectIndex, element);
    return QS_OK;
}

QSTATUS CDragDropManager::AddDropTarget(int32_t objectIndex, const char* item, const char* places,
                                        const char* consumption, const char* placeFunction, const char* ruleFunction,
                                        const char16_t* builtin, int32_t file, int32_t line)
{
    int32_t element = item ? m_pObjects->FindElement(objectIndex, item) : -1;
    DropElement dropped;
    Consumption words;
    // Nothing changes for a call that names no item or asks for an unknown consumption.
    if (element < 0 || !m_pObjects->GetElement(objectIndex, element, &dropped) ||
        !ParseConsumption(consumption, &words))
        return QS_FAIL;
    int32_t functionObject = -1;
    char* function = nullptr;
    // Parsed before a slot is taken, so a bad function text leaves the rules as they were.
    QSTATUS result = ParseFunction(ruleFunction, &functionObject, &function);
    if (QFailed(result))
        return result;
    DropRule* rule = TakeRule(objectIndex, element);
    if (!rule) {
        QFREE(function);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // This marks the slot as used. The item stores the number plus 1, which leaves 0 for no rule.
    rule->nRule = (int32_t)(rule - m_pRules);
    rule->nObject = objectIndex;
    rule->nElement = element;
    QFREE(rule->szFunction);
    rule->nFunctionObject = functionObject;
    rule->szFunction = function;

    m_pObjects->WalkElements(places, objectIndex, builtin, file, line, [&](int32_t object, int32_t place) {
        QSTATUS added = AddPlace(rule, object, place, placeFunction);
        if (QFailed(added) && QSucceeded(result))
            result = added;
    });
    // Only running out of memory stops the setup here. After another failure, such as an unknown
    // object in the function text, the places that were added stay and the call goes on.
    if (result == QS_OUTOFMEMORY)
        return result;

    // Counts places, not uses. If the walk gives a new rule A, A and B with "consume_src_on_and",
    // A has 2 uses, B has 1 and the counter is 2, so three drops are needed; with "consume_src"
    // the counter is 1 and one drop on B is enough.
    if (words.consumeItem)
        rule->nItemsToConsume = words.everyPlace ? rule->nPlaceCount : 1;
    else
        rule->nItemsToConsume = 0;
    rule->nConsumePlace = words.consumePlace ? 1 : 0;

    *dropped.pDropRule = (uint32_t)rule->nRule + 1;
    *dropped.pFlags &= ~(ELEMENT_FLAG_CLICKABLE | ELEMENT_FLAG_TURNABLE | ELEMENT_FLAG_NO_CLICK);
    *dropped.pFlags |= ELEMENT_FLAG_DRAGGABLE | ELEMENT_FLAG_DROPPABLE;
    return QS_OK;
}

void CDragDropManager::RemoveDropTarget(uint32_t rule)
{
    if (rule < 1 || rule > m_nRuleCount || m_pRules[rule - 1].nRule == -1)
        return;
    DropRule* r = &m_pRules[rule - 1];
    DropElement e;
    if (m_pObjects->GetElement(r->nObject, r->nElement, &e))
        *e.pFlags &= ~ELEMENT_FLAG_RETURNING;
    // Each entry gave its element one reference in AddPlace. If two rules share a place, removing
    // one lowers the count from 2 to 1 and the place keeps its flag; the second removal clears it.
    // A count already at 0 is left alone.
    for (uint32_t p = 0; p < r->nPlaceCount; p++) {
        if (!m_pObjects->GetElement(r->pPlaces[p].nObject, r->pPlaces[p].nElement, &e) || *e.pDropRefs == 0)
            continue;
        if (--*e.pDropRefs == 0)
            *e.pFlags &= ~ELEMENT_FLAG_DROP_PLACE;
    }
    FreeRule(r);
}

// ---------------------------------------------------------------------------------------------
// Drops

QSTATUS CDragDropManager::CallRuleFunction(const DropRule* rule, int32_t objectIndex, int32_t element,
                                           const char* other)
{
    DropElement dropped;
    // An item without an offset lies at its own place: putting it down there is no miss, so the
    // function is not called.
    if (!rule->szFunction || !m_pObjects->GetElement(objectIndex, element, &dropped) || !HasOffset(*dropped.pOffset))
        return QS_OK;
    return CallFunction(rule->nFunctionObject, rule->szFunction, objectIndex, element, other);
}

QSTATUS CDragDropManager::CallFunction(int32_t functionObject, const char* function, int32_t objectIndex,
                                       int32_t element, const char* other)
{
    QSTATUS called = m_pObjects->CallDropFunction(functionObject == -1 ? objectIndex : functionObject, function,
                                                  m_pObjects->GetElementName(objectIndex, element), other);
    // A function that starts a wait has taken the drop.
    return called == QS_WAIT || QSucceeded(called) ? QS_OK : QS_FAIL;
}

// Answers QS_OK only when the drop is complete. A place that took a use while more are still
// wanted also answers QS_FAIL and the item bounces back; DropItem relies on this to keep the rule
// for the next drop.
QSTATUS CDragDropManager::ApplyDrop(int32_t objectIndex, int32_t element, DropRule* rule, uint32_t place,
                                    DropResult* result)
{
    DropElement dropped, target;
    DropPlace& p = rule->pPlaces[place];
    if (!m_pObjects->GetElement(objectIndex, element, &dropped) ||
        !m_pObjects->GetElement(p.nObject, p.nElement, &target))
        return QS_FAIL;
    DropElement linked;
    if (dropped.nLinked >= 0 && m_pObjects->GetElement(objectIndex, dropped.nLinked, &linked))
        *linked.pOffset = C3DVector{0.0f, 0.0f, 0.0f};

    bool success = true, usedUp = false;
    // A counter of 0 means that the item is not consumed: the drop succeeds without touching the
    // uses.
    if (*result->pItemsToConsume != 0) {
        success = false;
        if (p.nUsesLeft != DROP_USES_UNLIMITED) {
            // The counter falls when a place runs out, not with each drop. With counter 2 and two
            // places of 1 use, the first drop leaves 1 and fails, the second leaves 0 and
            // succeeds. A place without a limit does not lower it, so there the item goes back.
            if (--p.nUsesLeft == 0)
                (*result->pItemsToConsume)--;
            success = usedUp = *result->pItemsToConsume == 0;
        }
    }
    *dropped.pFlags |= ELEMENT_FLAG_RETURNING;
    // A completed drop of an inventory item must also pass UseElement; if that fails, the item is
    // put home without a bounce.
    if (success && m_pObjects->GetKind(objectIndex) == OBJECT_KIND_INVENTORY &&
        QFailed(m_pObjects->UseElement(objectIndex, element))) {
        *dropped.pOffset = C3DVector{0.0f, 0.0f, 0.0f};
        *dropped.pFlags &= ~ELEMENT_FLAG_RETURNING;
        return QS_FAIL;
    }
    // success and usedUp are already in locals, so nothing after the click reads the rule,
    // whatever the click does to it.
    if (*result->pConsumePlace && (*target.pFlags & ELEMENT_FLAG_CLICKABLE) && !(*target.pFlags & ELEMENT_FLAG_NO_CLICK))
        m_pObjects->ClickElement(p.nObject, p.nElement);
    if (usedUp)
        m_pObjects->OnElementDragged(objectIndex, element);
    if (!success) {
        ReturnItem(objectIndex, element);
        return QS_FAIL;
    }
    m_pObjects->ResetElementState(objectIndex, element);
    return QS_OK;
}

QSTATUS CDragDropManager::DropItem(float x, float y, uint32_t rule, int32_t objectIndex, int32_t element,
                                   DropResult* result)
{
    if (rule < 1 || rule > m_nRuleCount || m_pRules[rule - 1].nRule == -1 || !result)
        return QS_FAIL;
    DropRule* r = &m_pRules[rule - 1];
    // The first place in the rule's order that is active and hit decides; the places after it are
    // not tried.
    for (uint32_t p = 0; p < r->nPlaceCount; p++) {
        DropPlace& place = r->pPlaces[p];
        if (!m_pObjects->IsActive(place.nObject) || !m_pObjects->HitTest(place.nObject, place.nElement, x, y))
            continue;
        // Copied, since commands and functions run between here and its last use.
        std::string placeName = m_pObjects->GetElementName(place.nObject, place.nElement);
        // A used-up place still catches the drop but counts as a miss.
        if (place.nUsesLeft == 0) {
            CallRuleFunction(r, objectIndex, element, placeName.c_str());
            ReturnItem(objectIndex, element);
            return QS_FAIL;
        }
        *result = DropResult{&r->nItemsToConsume, &r->nConsumePlace, place.nObject, place.nElement, r->nRule,
                             (int32_t)p};
        // Fires before the drop is applied, so also for a drop that only takes a use and sends the
        // item back.
        if (m_pCommands)
            m_pCommands->BurnCommands(COMMAND_EVENT_DONE, 0, 0, 0);
        // The firing may have changed the rules: the rule is looked at again.
        if (rule > m_nRuleCount || m_pRules[rule - 1].nRule == -1 || p >= m_pRules[rule - 1].nPlaceCount)
            return QS_FAIL;
        // TakeRule may have moved the array, so the rule and the two pointers in result are taken
        // afresh.
        r = &m_pRules[rule - 1];
        result->pItemsToConsume = &r->nItemsToConsume;
        result->pConsumePlace = &r->nConsumePlace;
        // Copied out because RemoveDropTarget frees the place and its function name before the
        // call.
        int32_t functionObject = r->pPlaces[p].nFunctionObject;
        std::string function = r->pPlaces[p].szFunction ? r->pPlaces[p].szFunction : "";
        if (QFailed(ApplyDrop(objectIndex, element, r, p, result)))
            return QS_FAIL;
        // The item has gone where it was dropped: its rule goes with it.
        RemoveDropTarget(rule);
        // The slot can be given to another item later, so this one must not keep its number.
        DropElement dropped;
        if (m_pObjects->GetElement(objectIndex, element, &dropped))
            *dropped.pDropRule = 0;
        if (function.empty())
            return QS_OK;
        return CallFunction(functionObject, function.c_str(), objectIndex, element, placeName.c_str());
    }
    // No place was hit. The rule function gets the name of the element picked there, or an empty
    // text when nothing is picked.
    int32_t pickedObject = -1, pickedElement = -1;
    std::string picked;
    if (m_pObjects->PickElement(x, y, objectIndex, element, &pickedObject, &pickedElement))
        picked = m_pObjects->GetElementName(pickedObject, pickedElement);
    CallRuleFunction(r, objectIndex, element, picked.c_str());
    ReturnItem(objectIndex, element);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Bounce back

void CDragDropManager::ReturnItem(int32_t objectIndex, int32_t element)
{
    // Just one item can bounce at a time, so the former one is put home before its indices are
    // overwritten.
    EndDrag();
    DropElement e;
    if (!m_pObjects->GetElement(objectIndex, element, &e))
        return;
    *e.pFlags |= ELEMENT_FLAG_RETURNING;
    m_vReturnStart = *e.pOffset;
    m_nReturnObject = objectIndex;
    m_nReturnElement = element;
    m_fReturnProgress = 1.0f;
}

void CDragDropManager::EndDrag()
{
    DropElement e;
    if (m_nReturnObject != -1 && m_pObjects->GetElement(m_nReturnObject, m_nReturnElement, &e)) {
        *e.pOffset = C3DVector{0.0f, 0.0f, 0.0f};
        *e.pFlags &= ~ELEMENT_FLAG_RETURNING;
    }
    m_nReturnObject = m_nReturnElement = -1;
    m_fReturnProgress = 0.0f;
    m_vReturnStart = C3DVector{0.0f, 0.0f, 0.0f};
}

QSTATUS CDragDropManager::Update()
{
    // 0 means no bounce, so the return indices are not used below while they are -1.
    if (m_fReturnProgress <= 0.0f)
        return QS_OK;
    // With a step of 1 the progress goes 1, 0.875, 0.75 and so on and reaches 0 on the eighth
    // update; a longer step ends sooner.
    m_fReturnProgress -= (float)m_pContext->m_dFrameStep * DROP_RETURN_SPEED;
    // A bounce that lands on 0 exactly ends too, or the item would stay marked as returning.
    if (m_fReturnProgress <= 0.0f) {
        // The item is back: nothing is left to move.
        EndDrag();
        return QS_OK;
    }
    DropElement e;
    if (!m_pObjects->GetElement(m_nReturnObject, m_nReturnElement, &e)) {
        EndDrag();
        return QS_OK;
    }
    // Scaled from the stored start, not from the current offset, so the factors of successive
    // updates do not multiply up.
    float bounce = EaseOutBounce(m_fReturnProgress);
    *e.pOffset = C3DVector{m_vReturnStart.x * bounce, m_vReturnStart.y * bounce, m_vReturnStart.z * bounce};
    return QS_OK;
}
