// What the script manager asks of the world's other managers: the timers and commands its waits
// and registrations use, the item groups of its lists, the player's game, the world's state
// after the main script's start and, one by one, the managers its built-ins drive. The world gives the real
// ones (from the shared block); a script manager given none has no timers, commands, groups, game
// or managers.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
struct CommandHandle;
struct GroupRecord;
class CScriptManager;
class CObjectsManager;
class CChaptersManager;
class CExtraTextManager;
class CObjectiveManager;
class CDragDropManager;
class CPositionManager;
class CScalingManager;
class CParticules;
class CPopupManager;
class CToolboxManager;
class CTutoManager;
class CSplashscreens;
class CSurroundManager;
class CMusicManager;

class CScriptServices {
public:
    virtual ~CScriptServices() {}

    // Timers: a new one (a failure without timers), and the removal of the ones of a function.
    virtual QSTATUS AddTimer(const char* function, const char* parameter, int32_t mode, uint32_t stepMask,
                             float seconds, int32_t objectIndex, int32_t key) = 0;
    virtual void RemoveTimer(int32_t objectIndex, int32_t key) = 0;

    // Commands: a wait's command (a failure without commands), the removal of the one added last
    // and of every command of a function.
    virtual QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                               int32_t valueA, int32_t valueB, CommandHandle* out) = 0;
    virtual void RemoveLastCommand() = 0;
    virtual void RemoveFunctionCommands(int32_t objectIndex, int32_t action, int32_t event, int32_t waitTag) = 0;

    // Item groups: a group by index (NULL when none) and the index of a name (-1 when none).
    virtual const GroupRecord* GetGroup(int32_t group) = 0;
    virtual int32_t FindGroup(const char* name) = 0;

    // The player's game: the current profile holds the objects' scripts; the profile and chapter
    // counts; a change of the current object; a profile's game started.
    virtual bool IsCurrentProfileHeld() = 0;
    virtual int32_t GetProfileCount() = 0;
    virtual int32_t GetChapterCount() = 0;
    virtual QSTATUS RequestObjectChange(int32_t objectIndex, int32_t chapter) = 0;
    virtual QSTATUS StartProfileGame(int32_t profile) = 0;

    // The main script started: the world waits idle unless an object change is pending.
    virtual void OnMainStarted() = 0;

    // The managers the built-ins drive, as the game holds them now; NULL where the game has none.
    // The surround and music managers are given only while the game plays sound (the sound
    // built-ins otherwise do nothing). Commands go through AddCommand and RemoveLastCommand.
    virtual CScriptManager* GetScriptManager() = 0;
    virtual CObjectsManager* GetObjectsManager() = 0;
    virtual CChaptersManager* GetChapters() = 0;
    virtual CExtraTextManager* GetExtraTexts() = 0;
    virtual CObjectiveManager* GetObjectives() = 0;
    virtual CDragDropManager* GetDragDrop() = 0;
    virtual CPositionManager* GetPositions() = 0;
    virtual CScalingManager* GetScales() = 0;
    virtual CParticules* GetParticles() = 0;
    virtual CPopupManager* GetPopups() = 0;
    virtual CToolboxManager* GetToolbox() = 0;
    virtual CTutoManager* GetTutorial() = 0;
    virtual CSplashscreens* GetSplashscreens() = 0;
    virtual CSurroundManager* GetSurround() = 0;
    virtual CMusicManager* GetMusic() = 0;
};

// The script services of the world's shared block (NULL when there are none).
CScriptServices* GetScriptServices(WorldContext* context);
