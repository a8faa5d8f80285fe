// What the objects manager asks of the world's other managers when the current object changes:
// the chapters, the player's game in the current profile, and the managers a scene change resets
// or prepares. The world gives the real ones (from the shared block); a manager given none
// changes objects with no chapters, no profiles and nothing else to reset.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
struct ChapterRow;
class CScriptBase;
class CStream;

class CChapterAccess {
public:
    virtual ~CChapterAccess() {}

    virtual bool HasChapters() = 0;
    // The current chapter (0 without chapters, -1 while none is set) and the chapters' flag.
    virtual int32_t GetCurrentChapter() = 0;
    virtual bool GetChapterFlag() = 0;
    virtual QSTATUS SetCurrentChapter(int32_t chapter) = 0;
    virtual int32_t GetChapterCount() = 0;
    // A chapter's row, NULL when there is none.
    virtual const ChapterRow* GetChapter(int32_t chapter) = 0;
    // The chapters of the construction file, and the check that their first scenes exist.
    virtual QSTATUS LoadChapters(CStream* stream) = 0;
    virtual QSTATUS CheckScenes(uint32_t objectCount) = 0;
};

// The player's game as a profile keeps it.
struct SProfileGame {
    int32_t nChapter;       // -1: none
    uint32_t nScene;        // the scene the game resumes at
    bool bHasGameData;      // the save holds the objects' state
    bool bChaptersFlag;     // the chapters' flag at the last save
    bool bTutorialOff;      // the player turned the tutorials off
};

class CProfileGames {
public:
    virtual ~CProfileGames() {}

    virtual bool HasProfiles() = 0;
    // The current profile's index (-1 none), and the change of it.
    virtual int32_t GetCurrentIndex() = 0;
    virtual void SetCurrentProfile(int32_t index) = 0;
    // The game of a profile; false when there is no such profile.
    virtual bool GetGame(int32_t index, SProfileGame* out) = 0;
    // The saved game cannot be continued; it can restart at its chapter.
    virtual bool CannotContinue(int32_t index) = 0;
    virtual bool CanRestart(int32_t index) = 0;
    // A new game at a chapter (-1 none) and scene: its play time starts again and it holds game data.
    virtual void StartNewGame(int32_t index, int32_t chapter, uint32_t scene) = 0;
    // The current profile's game is at this scene and chapter now.
    virtual void SetCurrentPlace(uint32_t scene, int32_t chapter) = 0;
    virtual QSTATUS EndGame(int32_t index, bool save) = 0;
    // The saved state of a profile, read into the managers and objects.
    virtual QSTATUS LoadProfile(int32_t index) = 0;
};

class CSceneChange {
public:
    virtual ~CSceneChange() {}

    // The screen transition whose middle changes the object.
    virtual void StartChangeTransition() = 0;
    // The loading screen's progress bar.
    virtual void SetProgressRange(uint32_t first, uint32_t last) = 0;
    virtual void StepProgress() = 0;

    // Before the objects of a new scene are used: the click-abuse overlay and the tutorial step go.
    virtual void LeaveScene() = 0;
    // What a scene leaves on screen: particles, fades, popups and toolbox, the flashlight.
    virtual void ClearSceneOverlays() = 0;
    // A new chapter or profile: every tween, popup, the toolbox, tutorial, timers, drag and drop and
    // the scripts' state start again (the objectives too when asked).
    virtual QSTATUS ResetSceneManagers(bool objectives) = 0;
    // A restored game's label pages get their textures.
    virtual QSTATUS LoadLabelPageTextures() = 0;

    // The main script's start of a game and the tutorial's switch.
    virtual void StartGameScripts(bool tutorialOff) = 0;
    // One object's script starts again: its commands go, its script resets.
    virtual QSTATUS ResetObjectScript(int32_t objectIndex, CScriptBase* script) = 0;

    // The sounds of a scene: the last scene's stop, the new one's are prepared, an object's requested.
    virtual QSTATUS StopSceneSounds() = 0;
    virtual QSTATUS PrepareSceneSounds() = 0;
    virtual QSTATUS RequestObjectSounds(int32_t objectIndex) = 0;
};

// The ones of the world's shared block (NULL when there are none).
CChapterAccess* GetChapterAccess(WorldContext* context);
CProfileGames* GetProfileGames(WorldContext* context);
CSceneChange* GetSceneChange(WorldContext* context);
