// What the screen managers (popups, toolbox, tutorial, splash screens, loading, abuse,
// transitions) ask of the rest of the game, one small interface per service. The
// world gives each of these managers the set once, right after making it; a manager built
// without a world has none and does without.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/sound/SoundServices.h"
#include "QualtroUtils/UtilsTypes.h"

class CFIFOList;
class CScreenshot;
struct CommandHandle;
struct LabelRecord;
struct ResPacker;

// Interface objects the screens draw in, by what they show.
enum EScreenObjectRole : int32_t {
    SCREEN_OBJECT_POPUPS,
    SCREEN_OBJECT_LABELS,
    SCREEN_OBJECT_TOOLBOX,
    SCREEN_OBJECT_TUTO,
    SCREEN_OBJECT_LEVEL,
};

// The interface objects' roles among the scene's objects (which the scene's objects service gives).
class IScreenObjects {
public:
    virtual ~IScreenObjects() {}
    // The objects shown, in their drawing order.
    virtual CFIFOList* GetActiveObjects() = 0;
    // The object in a role (-1 for none), and another one put in it.
    virtual int32_t GetRoleObject(EScreenObjectRole role) = 0;
    virtual void SetRoleObject(EScreenObjectRole role, int32_t index) = 0;
    // Starts an object again in the current chapter.
    virtual QSTATUS RestartObject(int32_t index) = 0;
};

// The game's texts with the extra texts and the label groups.
class IScreenTexts : public IGameTexts {
public:
    // The main font draws from charset pages (texts are coded as its symbols).
    virtual bool IsCharsetFont() = 0;
    // Extra text of a name, -1 for none; the strings index of extra text 0; the count.
    virtual int32_t FindExtraText(const char* name) = 0;
    virtual int32_t GetExtraTextBase() = 0;
    virtual uint32_t GetExtraTextCount() = 0;
    virtual uint32_t GetLabelCount() = 0;
    // NULL for a group outside the labels.
    virtual const LabelRecord* GetLabel(int32_t group) = 0;
    virtual int32_t FindLabel(const char* name) = 0;
};

// Where the game's files come from, and the captured screen.
class IScreenResources {
public:
    virtual ~IScreenResources() {}
    virtual uint32_t GetTextureSource() = 0;
    virtual uint32_t GetVideoSource() = 0;
    virtual int32_t GetPlatform() = 0;
    // The external pack beside the data, NULL when none is open.
    virtual ResPacker* GetExternalPacker() = 0;
    virtual CScreenshot* GetScreenshot() = 0;
};

// Interface sounds.
class IScreenSounds {
public:
    virtual ~IScreenSounds() {}
    virtual void PlayDefaultClick() = 0;
    virtual void PlayNullClick() = 0;
    virtual void PlayAbuseClick() = 0;
};

// Screen transitions: the transition over the scene, and the world's change of state behind one.
class IScreenFlow {
public:
    virtual ~IScreenFlow() {}
    virtual void StartTransition(int32_t kind) = 0;
    virtual QSTATUS ChangeState(int32_t nextState, int32_t kind, int32_t argument) = 0;
};

// Commands that resume a waiting script function of an object when they are fired.
class IScreenCommands {
public:
    virtual ~IScreenCommands() {}
    virtual QSTATUS AddResumeCommand(int32_t objectIndex, int32_t waitTag, CommandHandle* out) = 0;
    // Takes back the last command made.
    virtual void RemoveLastCommand() = 0;
};

// The popup texts and messages, as the toolbox queue shows them.
class IPopupService {
public:
    virtual ~IPopupService() {}
    virtual bool IsPopupShown() = 0;  // a popup text or message
    virtual QSTATUS ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement) = 0;
    // Fired when the popup closes.
    virtual QSTATUS AddPopupCommand(const CommandHandle* handle) = 0;
};

// The queue of toolbox and popup-message requests, run again when a popup closes.
class IToolboxQueue {
public:
    virtual ~IToolboxQueue() {}
    virtual QSTATUS ProcessRequest() = 0;
};

// What the tutorial asks of the scripts, the cursor and the profile.
class ITutoHost {
public:
    virtual ~ITutoHost() {}
    // The object and element of the first item of a script's item list (the list is cut in
    // place); false when none is found.
    virtual bool FindFirstItem(char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                               int32_t* object, int32_t* element) = 0;
    virtual void OnTutorialDisabled() = 0;
    // The default cursor, over the bubble.
    virtual void ResetCursor() = 0;
    // The player skipped the tutorial: the profile being played keeps it off.
    virtual void KeepTutorialOff() = 0;
};

struct SScreenServices {
    CSceneObjects* scene = nullptr;
    IScreenObjects* objects = nullptr;
    IScreenTexts* texts = nullptr;
    IScreenResources* resources = nullptr;
    IScreenSounds* sounds = nullptr;
    IScreenFlow* flow = nullptr;
    IScreenCommands* commands = nullptr;
    IPopupService* popups = nullptr;
    IToolboxQueue* toolbox = nullptr;
    ITutoHost* tuto = nullptr;
};

// The part of the set the surround manager takes.
inline SSoundServices SoundServicesOf(const SScreenServices& services)
{
    SSoundServices sound;
    sound.objects = services.scene;
    sound.texts = services.texts;
    return sound;
}
