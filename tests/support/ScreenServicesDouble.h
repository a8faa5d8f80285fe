// Screen services answering from plain tables and noting what the managers ask of them, for
// screen managers tested without a game world.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"

// One object implements all the interfaces it hands out, so managers that share it see the same
// state. Tests set the tables and preset results, then read the logs and counters, which add up
// over the double's whole life.
class CScreenServicesDouble final : public CSceneObjects,
                                    public IScreenObjects,
                                    public IScreenTexts,
                                    public IScreenResources,
                                    public IScreenSounds,
                                    public IScreenFlow,
                                    public IScreenCommands,
                                    public IPopupService,
                                    public IToolboxQueue,
                                    public ITutoHost {
public:
    // The bundle points back at this object, so the double must outlive the managers that use it.
    SScreenServices Services()
    {
        SScreenServices s;
        s.scene = this;
        s.objects = this;
        s.texts = this;
        s.resources = this;
        s.sounds = this;
        s.flow = this;
        s.commands = this;
        s.popups = this;
        s.toolbox = this;
        s.tuto = this;
        return s;
    }

    // CSceneObjects
    int32_t GetObjectCount() override { return (int32_t)objects.size(); }
    // A negative or too large index gives null, and so does a slot in range that holds a null
    // entry.
    CObjectsBase* GetObject(int32_t index) override
    {
        return index >= 0 && (size_t)index < objects.size() ? objects[(size_t)index] : nullptr;
    }
    // Lookups by name or kind miss whatever the table holds; objects are reached by index or as
    // the current one.
    int32_t FindObjectIndex(const char*) override { return -1; }
    int32_t FindObjectByKind(const char*, int32_t) override { return -1; }
    // The index is searched for on each call, so a test only has to set current. A current object
    // that is not in the table gives -1, and the null test keeps an empty slot from matching a
    // null current.
    int32_t GetCurrentObjectIndex() override
    {
        for (size_t i = 0; i < objects.size(); i++)
            if (objects[i] && objects[i] == current)
                return (int32_t)i;
        return -1;
    }
    CObjectsBase* GetCurrentObject() override { return current; }
    void StartUnzoom() override {}
    QSTATUS ResolveElementReference(const char*, int32_t*, int32_t*) override { return QS_FAIL; }
    QSTATUS PickElement(float, float, SPickRecord*) override { return QS_FAIL; }
    void GetThrow(C3DVector2* velocity, float* friction) override
    {
        *velocity = C3DVector2{0.0f, 0.0f};
        *friction = 0.0f;
    }

    // IScreenObjects
    CFIFOList* GetActiveObjects() override { return nullptr; }
    // The role is used as the array index without a range check, so it must lie between 0 and
    // SCREEN_OBJECT_LEVEL.
    int32_t GetRoleObject(EScreenObjectRole role) override { return roles[role]; }
    void SetRoleObject(EScreenObjectRole role, int32_t index) override { roles[role] = index; }
    QSTATUS RestartObject(int32_t index) override
    {
        // The request is logged before the index is checked, so restarts holds the failed ones
        // too: with two objects, index 2 is logged and gives QS_FAIL.
        restarts.push_back(index);
        return GetObject(index) ? QS_OK : QS_FAIL;
    }

    // IScreenTexts
    CStringsManager* GetStrings() override { return nullptr; }
    CVessaFont* GetMainFont() override { return nullptr; }
    bool IsCharsetForced() override { return false; }
    bool IsCharsetFont() override { return false; }
    int32_t FindExtraText(const char* name) override
    {
        // A null name stops the loop before its first comparison, which needs a real string, and
        // gives -1. Of duplicates the first wins.
        for (size_t i = 0; name && i < extraTexts.size(); i++)
            if (extraTexts[i] == name)
                return (int32_t)i;
        return -1;
    }
    int32_t GetExtraTextBase() override { return 0; }
    uint32_t GetExtraTextCount() override { return (uint32_t)extraTexts.size(); }
    uint32_t GetLabelCount() override { return 0; }
    const LabelRecord* GetLabel(int32_t) override { return nullptr; }
    int32_t FindLabel(const char*) override { return -1; }

    // IScreenResources
    uint32_t GetTextureSource() override { return LOAD_SOURCE_FILE; }
    uint32_t GetVideoSource() override { return LOAD_SOURCE_FILE; }
    int32_t GetPlatform() override { return 0; }
    ResPacker* GetExternalPacker() override { return nullptr; }
    CScreenshot* GetScreenshot() override { return nullptr; }

    // IScreenSounds
    void PlayDefaultClick() override { sounds.push_back("default"); }
    void PlayNullClick() override { sounds.push_back("null"); }
    void PlayAbuseClick() override { sounds.push_back("abuse"); }

    // IScreenFlow
    void StartTransition(int32_t kind) override { transitions.push_back(kind); }
    // Only the target state is kept; the other two arguments are dropped.
    QSTATUS ChangeState(int32_t nextState, int32_t, int32_t) override
    {
        states.push_back(nextState);
        return QS_OK;
    }

    // IScreenCommands
    QSTATUS AddResumeCommand(int32_t objectIndex, int32_t waitTag, CommandHandle* out) override
    {
        // Clearing first leaves zero in whatever fields are not set below. The slot is the entry's
        // position in resumes, so the first call gives 0 and the second 1, while nMagic is 1 each
        // time.
        std::memset(out, 0, sizeof(*out));
        out->nSlot = (int32_t)resumes.size();
        out->nMagic = 1;
        resumes.push_back(std::to_string(objectIndex) + " " + std::to_string(waitTag));
        return QS_OK;
    }
    // Only counts: resumes keeps its entries, so the slot numbers go on rising.
    void RemoveLastCommand() override { removedCommands++; }

    // IPopupService
    bool IsPopupShown() override { return popupShown; }
    QSTATUS ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement) override
    {
        // Null strings are logged as empty ones with both spaces kept: owner 3, text "hi" and no
        // element give "3 hi ".
        messages.push_back(std::to_string(owner) + " " + (text ? text : "") + " " + (ownerElement ? ownerElement : ""));
        return QS_OK;
    }
    QSTATUS AddPopupCommand(const CommandHandle*) override
    {
        // The handle is not looked at, and the call is counted even when the preset result is a
        // failure.
        popupCommands++;
        return popupCommandResult;
    }

    // IToolboxQueue
    QSTATUS ProcessRequest() override
    {
        queueRuns++;
        return queueResult;
    }

    // ITutoHost
    bool FindFirstItem(char*, int32_t, const char16_t*, int32_t, int32_t, int32_t*, int32_t*) override
    {
        // None of the outputs is written.
        return false;
    }
    void OnTutorialDisabled() override { tutorialsDisabled++; }
    void ResetCursor() override { cursorResets++; }
    void KeepTutorialOff() override { tutorialsKeptOff++; }

    // Plain pointers that the double does not delete; the test keeps the objects alive.
    std::vector<CObjectsBase*> objects;
    CObjectsBase* current = nullptr;
    // One slot per role, with -1 for no object. The list must be as long as the array, since slots
    // left out would start at 0, which is a valid index.
    int32_t roles[SCREEN_OBJECT_LEVEL + 1] = {-1, -1, -1, -1, -1};
    std::vector<std::string> extraTexts;
    // ShowPopupMessage does not change this, so a test that needs a visible popup sets it.
    bool popupShown = false;
    QSTATUS popupCommandResult = QS_OK;
    QSTATUS queueResult = QS_OK;

    std::vector<int32_t> restarts;
    std::vector<std::string> sounds;
    std::vector<int32_t> transitions;
    std::vector<int32_t> states;
    std::vector<std::string> resumes;   // "object tag"
    int removedCommands = 0;
    std::vector<std::string> messages;  // "owner text element"
    int popupCommands = 0;
    int queueRuns = 0;
    int tutorialsDisabled = 0;
    int cursorResets = 0;
    int tutorialsKeptOff = 0;
};
