/*
 * Keeps delayed script calls in a list and counts them down once per frame, making a timer's call
 * when its time runs out and then dropping the record. AddTimer appends records, FireTimers walks
 * them and Fire turns one into a script call. That call may come back in and add or remove timers
 * during the walk, so bRunning keeps RemoveWhere away from the record being fired, and nSerial
 * keeps later additions out of the current pass. Sync carries the list to and from a profile
 * chunk.
 */
#include "HiddenObjects/src.v3/objects/TimerManager.h"

#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptAccess.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Indexed by the TIMER_MODE_ values, so the words must follow the order of the enum: "multi" at
// index 2 is TIMER_MODE_MULTI.
const char* const TimerModeNames[TIMER_MODE_COUNT] = {"single", "single_resume", "multi", "multi_resume"};

// Saved bytes of a timer without names: five 32-bit values and two empty string records.
constexpr uint32_t TIMER_MIN_RECORD_SIZE = 28;

// The record owns its two texts. Null is accepted, so AddTimer can call this after a failed
// allocation.
void FreeTimer(TimerRecord* timer)
{
    if (!timer)
        return;
    QFREE(timer->szFunction);
    QFREE(timer->szParameter);
    QFREE(timer);
}

}  // namespace

int32_t GetTimerModeByName(const char* name)
{
    for (int32_t i = 0; i < TIMER_MODE_COUNT; i++)
        if (name && StrCompareA(name, TimerModeNames[i]) == 0)
            return i;
    return TIMER_MODE_SINGLE_RESUME;
}

CTimerManager::CTimerManager(WorldContext* context)
    : m_pContext(context),
      m_plistTimers(nullptr),
      m_nNextSerial(0),
      m_pObjects(GetSceneObjects(context)),
      m_pScripts(GetScriptAccess(context))
{
}

CTimerManager::~CTimerManager()
{
    // Release frees the records; the list holds just their addresses and goes after them.
    Release();
    delete m_plistTimers;
}

QSTATUS CTimerManager::Load()
{
    if (!m_plistTimers)
        m_plistTimers = new (std::nothrow) CFIFOList();
    if (m_plistTimers)
        return QS_OK;
    m_pContext->m_nLastError = QS_OUTOFMEMORY;
    return QS_OUTOFMEMORY;
}

QSTATUS CTimerManager::Release()
{
    // The list object itself stays, so timers can be added again at once, even from inside a
    // firing call.
    RemoveWhere([](const TimerRecord*) { return true; });
    return QS_OK;
}

// Deletes the timers that match and are not running; the list's cursor is kept.
template <class Match>
void CTimerManager::RemoveWhere(Match match)
{
    if (!m_plistTimers)
        return;
    RemoveFromList(m_plistTimers, [&](uintptr_t value) {
        TimerRecord* timer = (TimerRecord*)value;
        // A running record stays even when it matches, because FireTimers still holds its node and
        // frees the record itself after the call.
        if (timer->bRunning || !match(timer))
            return false;
        FreeTimer(timer);
        return true;
    });
}

QSTATUS CTimerManager::AddTimer(const char* function, const char* parameter, int32_t mode, uint32_t stepMask,
                                float seconds, int32_t objectIndex, int32_t key)
{
    if (!m_plistTimers && QFailed(Load()))
        return QS_OUTOFMEMORY;
    TimerRecord* timer = (TimerRecord*)QCALLOC(1, sizeof(TimerRecord));
    bool ok = timer != nullptr;
    if (ok) {
        // 30 ticks per second: 2.5 seconds give 75 ticks, which a frame step of 1 uses up in 75
        // passes.
        timer->fTicksLeft = seconds * 30.0f;
        timer->nMode = mode;
        timer->nObjectIndex = objectIndex;
        timer->nKey = key;
        timer->nStepMask = stepMask;
        // Serials rise with each addition, which lets FireTimers tell records added during its
        // walk from older ones.
        timer->nSerial = m_nNextSerial++;
        timer->szFunction = function ? StrDuplicateA(function) : nullptr;
        timer->szParameter = parameter ? StrDuplicateA(parameter) : nullptr;
        ok = (!function || timer->szFunction) && (!parameter || timer->szParameter);
    }
    // Appended without moving the cursor, so a firing walk goes on where it was.
    if (!ok || QFailed(m_plistTimers->AddTail((uintptr_t)timer))) {
        FreeTimer(timer);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

QSTATUS CTimerManager::RemoveTimer(int32_t objectIndex, int32_t key)
{
    RemoveWhere([=](const TimerRecord* t) { return t->nObjectIndex == objectIndex && t->nKey == key; });
    return QS_OK;
}

QSTATUS CTimerManager::RemoveTimersOfObject(int32_t objectIndex)
{
    RemoveWhere([=](const TimerRecord* t) { return t->nObjectIndex == objectIndex; });
    return QS_OK;
}

uint32_t CTimerManager::GetCount() const
{
    return m_plistTimers ? (uint32_t)m_plistTimers->GetCount() : 0;
}

const TimerRecord* CTimerManager::GetTimer(uint32_t i) const
{
    if (!m_plistTimers)
        return nullptr;
    // GetFirst and GetNext move the list's cursor, so it is put back afterwards for a walk that
    // may be in progress.
    FIFONode* current = m_plistTimers->GetCurrentNode();
    uintptr_t v = m_plistTimers->GetFirst();
    for (; v && i; i--)
        v = m_plistTimers->GetNext();
    m_plistTimers->SetCurrentNode(current);
    return (const TimerRecord*)v;
}

bool CTimerManager::IsOwnerActive(int32_t objectIndex) const
{
    // The main script has no object: its timers always count.
    if (objectIndex == -1)
        return true;
    // An index without an object counts as inactive: FireTimers then skips the timer, which keeps
    // its place and its remaining time.
    CObjectsBase* object = m_pObjects ? m_pObjects->GetObject(objectIndex) : nullptr;
    return object && object->IsModelLoaded() && object->m_bShown;
}

// What the record holds decides the call: with a parameter the named function gets two arguments,
// with a name alone it gets none, and with neither the function is found by nKey.
void CTimerManager::Fire(TimerRecord* timer)
{
    CScriptAccess* scripts = m_pScripts;
    if (!scripts)
        return;
    bool resume = timer->nMode == TIMER_MODE_SINGLE_RESUME || timer->nMode == TIMER_MODE_MULTI_RESUME;
    if (timer->szParameter) {
        // The type word takes four bits per argument, the first one lowest: here an integer 0,
        // then the text.
        uintptr_t values[2] = {0, (uintptr_t)timer->szParameter};
        scripts->CallOwnerFunction(timer->nObjectIndex, timer->szFunction, timer->nStepMask, resume, values,
                                   ScriptTypeWord(SCRIPT_ARG_INT | (SCRIPT_ARG_TEXT << 4)));
    } else if (timer->szFunction) {
        scripts->CallOwnerFunction(timer->nObjectIndex, timer->szFunction, timer->nStepMask, resume, nullptr, 0);
    } else {
        scripts->CallOwnerFunctionByIndex(timer->nObjectIndex, timer->nKey, timer->nStepMask, false, nullptr, 0);
    }
}

void CTimerManager::FireTimers()
{
    if (!m_plistTimers)
        return;
    float step = (float)m_pContext->m_dFrameStep;
    // Timers added while firing wait for the next frame.
    const uint64_t stop = m_nNextSerial;
    FIFONode* node = m_plistTimers->GetFirst() ? m_plistTimers->GetCurrentNode() : nullptr;
    while (node) {
        TimerRecord* timer = (TimerRecord*)node->m_value;
        if (timer->nSerial >= stop || !IsOwnerActive(timer->nObjectIndex)) {
            node = node->m_pNext;
            continue;
        }
        timer->bRunning = 1;
        timer->fTicksLeft -= step;
        // With 0.5 ticks left and a step of 1 the count falls to -0.5 and the timer fires; a count
        // of exactly 0 fires too.
        if (timer->fTicksLeft > 0.0f) {
            timer->bRunning = 0;
            node = node->m_pNext;
            continue;
        }
        // The call may add and remove other timers; a running one stays, so its node does too.
        m_plistTimers->SetCurrentNode(node);
        Fire(timer);
        // Read after the call, because the script may have removed the following node or appended
        // a new one.
        FIFONode* next = node->m_pNext;
        // The call may have moved the cursor, and RemoveCurrent acts on the node it points to.
        m_plistTimers->SetCurrentNode(node);
        m_plistTimers->RemoveCurrent();
        FreeTimer(timer);
        node = next;
    }
}

bool CTimerManager::Sync(CChunkSync& sync)
{
    uint32_t count = GetCount();
    if (!sync.Count(count, TIMER_MIN_RECORD_SIZE))
        return false;
    CSceneObjects* objects = m_pObjects;
    FIFONode* current = m_plistTimers->GetCurrentNode();
    uintptr_t v = sync.IsSaving() ? m_plistTimers->GetFirst() : 0;
    for (uint32_t i = 0; i < count && sync.Ok(); i++) {
        // Loading reads into this local record, which holds the texts until a record in the list
        // takes them over.
        TimerRecord loaded = {};
        TimerRecord* timer = sync.IsSaving() ? (TimerRecord*)v : &loaded;
        sync.Float(timer->fTicksLeft);
        sync.I32(timer->nMode);
        sync.I32(timer->nObjectIndex);
        sync.I32(timer->nKey);
        sync.StringA(timer->szFunction, true);
        sync.StringA(timer->szParameter, true);
        sync.U32(timer->nStepMask);
        if (sync.IsSaving()) {
            v = m_plistTimers->GetNext();
            continue;
        }
        // An infinite time would never run out and a NaN would fire at once, so both are refused.
        // Without scene objects the index cannot be checked and is accepted.
        bool valid = std::isfinite(timer->fTicksLeft) && timer->nMode >= 0 && timer->nMode < TIMER_MODE_COUNT &&
                     (timer->nObjectIndex == -1 || !objects || objects->GetObject(timer->nObjectIndex));
        TimerRecord* kept = sync.Ok() && sync.Check(valid) ? (TimerRecord*)QCALLOC(1, sizeof(TimerRecord)) : nullptr;
        if (kept) {
            *kept = loaded;
            // Fresh serials make timers loaded during a firing walk wait for the next frame as
            // well.
            kept->nSerial = m_nNextSerial++;
            if (QSucceeded(m_plistTimers->AddTail((uintptr_t)kept)))
                continue;
            // Frees just the record; its texts are the ones in loaded, freed below.
            QFREE(kept);
        }
        QFREE(loaded.szFunction);
        QFREE(loaded.szParameter);
        // If no error is set yet, reading and checking went well, so what failed was an
        // allocation.
        if (sync.Ok())
            sync.FailOutOfMemory();
    }
    m_plistTimers->SetCurrentNode(current);
    return sync.Ok();
}

QSTATUS CTimerManager::LoadFromProfile(CChunk* chunk)
{
    Release();
    if (QFailed(Load()))
        return QS_OUTOFMEMORY;
    CChunkSync sync(chunk, false);
    if (!Sync(sync))
        Release();  // nothing of a bad chunk is kept
    return sync.Status(&m_pContext->m_nLastError);
}

QSTATUS CTimerManager::SaveToProfile(CChunkDocument*, CChunk* chunk)
{
    if (!m_plistTimers)
        return QS_FAIL;
    CChunkSync sync(chunk, true);
    return Sync(sync) ? QS_OK : QS_FAIL;
}
