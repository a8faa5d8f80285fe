// The world's implementation of what the screen and sound managers ask of the rest of the game:
// each service reaches the manager the world holds when it is called, so a manager made before
// the one it needs is served all the same.
#pragma once

#include "HiddenObjects/src.v3/screen/ScreenServices.h"

class CHiddenObjectsWorld;

class CWorldScreenServices final : public IScreenObjects,
                                   public IScreenTexts,
                                   public IScreenResources,
                                   public IScreenSounds,
                                   public IScreenFlow,
                                   public IScreenCommands,
                                   public IPopupService,
                                   public IToolboxQueue,
                                   public ITutoHost {
public:
    CWorldScreenServices(CHiddenObjectsWorld* world, CSceneObjects* scene);

    // The set handed to each screen manager the world makes.
    const SScreenServices& Services() const { return m_services; }

    // IScreenObjects
    CFIFOList* GetActiveObjects() override;
    int32_t GetRoleObject(EScreenObjectRole role) override;
    void SetRoleObject(EScreenObjectRole role, int32_t index) override;
    QSTATUS RestartObject(int32_t index) override;

    // IScreenTexts
    CStringsManager* GetStrings() override;
    CVessaFont* GetMainFont() override;
    bool IsCharsetFont() override;
    bool IsCharsetForced() override;
    int32_t FindExtraText(const char* name) override;
    int32_t GetExtraTextBase() override;
    uint32_t GetExtraTextCount() override;
    uint32_t GetLabelCount() override;
    const LabelRecord* GetLabel(int32_t group) override;
    int32_t FindLabel(const char* name) override;

    // IScreenResources
    uint32_t GetTextureSource() override;
    uint32_t GetVideoSource() override;
    int32_t GetPlatform() override;
    ResPacker* GetExternalPacker() override;
    CScreenshot* GetScreenshot() override;

    // IScreenSounds
    void PlayDefaultClick() override;
    void PlayNullClick() override;
    void PlayAbuseClick() override;

    // IScreenFlow
    void StartTransition(int32_t kind) override;
    QSTATUS ChangeState(int32_t nextState, int32_t kind, int32_t argument) override;

    // IScreenCommands
    QSTATUS AddResumeCommand(int32_t objectIndex, int32_t waitTag, CommandHandle* out) override;
    void RemoveLastCommand() override;

    // IPopupService
    bool IsPopupShown() override;
    QSTATUS ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement) override;
    QSTATUS AddPopupCommand(const CommandHandle* handle) override;

    // IToolboxQueue
    QSTATUS ProcessRequest() override;

    // ITutoHost
    bool FindFirstItem(char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                       int32_t* object, int32_t* element) override;
    void OnTutorialDisabled() override;
    void ResetCursor() override;
    void KeepTutorialOff() override;

private:
    CHiddenObjectsWorld* m_pWorld;
    SScreenServices m_services;
};
