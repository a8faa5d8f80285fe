// Timers: delayed calls of an object's script function (onTimerFunction) and resumes of a
// script waiting in _waitSeconds. A timer counts only while its object is loaded and shown;
// timers fire from the world's render pass.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CFIFOList;
class CSceneObjects;
class CScriptAccess;

enum : int32_t {
    TIMER_MODE_SINGLE = 0,
    TIMER_MODE_SINGLE_RESUME = 1,
    TIMER_MODE_MULTI = 2,
    TIMER_MODE_MULTI_RESUME = 3,
    TIMER_MODE_COUNT = 4,
};

// Profile chunk of the timers.
constexpr int32_t TIMER_CHUNK_ID = 120000;

// Mode of a mode name; any other word gives TIMER_MODE_SINGLE_RESUME.
int32_t GetTimerModeByName(const char* name);

struct TimerRecord {
    float fTicksLeft;          // game ticks (1/30 s)
    int32_t nMode;
    int32_t nObjectIndex;      // -1: the main script
    int32_t nKey;              // wait: the waiting function; else the function that set it
    char* szFunction;          // NULL for a wait
    char* szParameter;
    uint32_t nStepMask;        // call tag handed to the call
    uint32_t bRunning;         // examined or firing (not saved)
    uint64_t nSerial;          // order of creation (not saved)
};

class CTimerManager : public CManagedObject {
public:
    explicit CTimerManager(WorldContext* context);
    ~CTimerManager() override;
    // The scene's objects (a timer of a hidden object waits) and the scripts the timers call: the
    // world's (from the shared block) unless others are given.
    void SetServices(CSceneObjects* objects, CScriptAccess* scripts)
    {
        m_pObjects = objects;
        m_pScripts = scripts;
    }

    QSTATUS Load() override;
    // Frees every timer but a firing one, which goes when its call returns.
    QSTATUS Release() override;
    QSTATUS Update() override { return QS_OK; }
    // Fires the timers once per frame (called from the render pass).
    void Render() override { FireTimers(); }
    virtual void FireTimers();
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // Appended at the tail; 0 or QS_OUTOFMEMORY (also the world's last status).
    QSTATUS AddTimer(const char* function, const char* parameter, int32_t mode, uint32_t stepMask, float seconds,
                     int32_t objectIndex, int32_t key);
    // Delete the matching timers that are not running.
    QSTATUS RemoveTimer(int32_t objectIndex, int32_t key);
    QSTATUS RemoveTimersOfObject(int32_t objectIndex);

    uint32_t GetCount() const;
    // Timer i in list order, NULL beyond the end.
    const TimerRecord* GetTimer(uint32_t i) const;

protected:
    bool Sync(CChunkSync& sync);
    bool IsOwnerActive(int32_t objectIndex) const;
    void Fire(TimerRecord* timer);
    template <class Match>
    void RemoveWhere(Match match);

    WorldContext* m_pContext;
    CFIFOList* m_plistTimers;
    uint64_t m_nNextSerial;
    CSceneObjects* m_pObjects;
    CScriptAccess* m_pScripts;
};
