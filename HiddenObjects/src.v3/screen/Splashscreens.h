// Full-screen pictures and videos outside the scenes: the start-up sequence of splash screens
// before the world loads, and the pictures and videos that scripts ask for and wait on.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/UtilsParameters.h"

struct WorldContext;
class C3DObject;
class C3DTexture;
class C3DVideo;
class CCommandList;
class CChunk;
class CChunkDocument;
class CChunkSync;

// Display modes (also the picture quad that is drawn).
enum : uint32_t {
    SPLASH_PICTURE = 0,
    SPLASH_PICTURE_LOCALIZED = 1,
    SPLASH_VIDEO = 2,
    SPLASH_VIDEO_LOCALIZED = 3,
    SPLASH_NONE = 4,
};

// Profile chunk of the splash screens.
constexpr int32_t SPLASH_PROFILE_CHUNK = 160000;
constexpr uint32_t SPLASH_NAME_SIZE = 260;

class CSplashscreens : public CManagedObject {
public:
    explicit CSplashscreens(WorldContext* context);
    ~CSplashscreens() override;

    // What the splash screens reach of the game, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    // The video volume table, the sequence settings, the picture object and the command list.
    QSTATUS Load() override;
    QSTATUS Release() override;
    // The quad of the display mode, until finished.
    void Render() override;

    // Shows the next splash screen of the start-up sequence; QS_FAIL when none could be shown.
    QSTATUS NextSplash();
    // The start-up state: the splash ends when its time is over, its video ended or the player
    // skipped it; then the next one comes behind a transition, or the sequence finishes (QS_FAIL).
    virtual QSTATUS UpdateSequence();
    // A requested picture stays until the player clicks or presses Escape or Space; a video until
    // it ends or is skipped. QS_FAIL once finished.
    virtual QSTATUS UpdateRequested();
    // Fits the picture quads to the screen for a picture of that size.
    virtual QSTATUS LayoutPicture(int32_t width, int32_t height);

    // Picture from the texture source (localised: the language's file when it exists).
    QSTATUS LoadPicture(const char16_t* name, bool localize);
    // Picture from a plain file under the data folder.
    QSTATUS LoadPictureFile(const char16_t* name, bool localize);
    // Video from the video source with its volume from the table; direct loads the file as named.
    QSTATUS LoadVideo(const char16_t* name, bool localize, bool direct);
    // A picture or video that a script asks for: a leading '*' turns localisation off; on success
    // the world moves behind a simple fade to the requested state and the command (when given)
    // fires once the media is released. QS_FAIL when nothing was shown (the script goes on).
    QSTATUS Request(const char16_t* name, bool video, const CommandHandle* command);
    // Deletes the picture texture and the video, then fires the command list.
    void ReleaseMedia();
    // Ends what is shown at once (a skipped start-up sequence): finished, media released.
    void Finish();
    QSTATUS AddCommand(const CommandHandle* handle);

    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    bool IsDone() const { return m_bFinished != 0; }
    int32_t GetRequestedMode() const { return (int32_t)m_nMode; }
    static bool IsPictureMode(int32_t mode) { return mode == SPLASH_PICTURE || mode == SPLASH_PICTURE_LOCALIZED; }
    static bool IsVideoMode(int32_t mode) { return mode == SPLASH_VIDEO || mode == SPLASH_VIDEO_LOCALIZED; }
    bool HasRequestedName() const { return m_szVideo[0] != 0; }
    uint32_t GetMode() const { return m_nMode; }
    uint32_t GetSplashIndex() const { return m_nIndex; }
    uint32_t GetSplashCount() const { return m_nCount; }
    float GetTimer() const { return m_fTimer; }
    C3DObject* GetPicture() const { return m_pPicture; }
    C3DTexture* GetTexture() const { return m_pTexture; }
    C3DVideo* GetVideo() const { return m_pVideo; }
    const char16_t* GetPictureName() const { return m_szPicture; }
    const char16_t* GetVideoName() const { return m_szVideo; }
    CCommandList* GetCommands() const { return m_pCommands; }

protected:
    // True when the player skipped this frame (click, Escape or Space released).
    bool Skipped() const;
    void ClearSkip();
    // The video's volume for its file name (1.0 without a table or an entry).
    float VolumeOf(const char16_t* name, float fallback);
    // The language's name of a file when it exists for that source, else the name itself.
    const char16_t* Localized(uint32_t source, const char16_t* name, char16_t* buffer);
    QSTATUS ShowPicture(uint32_t source, const char16_t* name, bool localize, uint32_t mode);
    // Lays out for the size written in the name, when there is one.
    void LayoutFromName(const char16_t* name);
    void DeleteVideo();
    bool SyncProfile(CChunkSync& sync);

    WorldContext* m_pContext;
    SScreenServices m_services;
    C3DObject* m_pPicture;
    C3DTexture* m_pTexture;
    C3DVideo* m_pVideo;
    uint32_t m_nMode;
    uint8_t m_bFinished;
    uint32_t m_nCount;
    uint32_t m_nIndex;          // splashes already taken
    float m_fDuration;          // ticks
    float m_fTimer;             // ticks
    uint32_t m_nTransition;
    CParameters* m_pVolumes;
    CCommandList* m_pCommands;
    char16_t m_szPicture[SPLASH_NAME_SIZE];   // as asked for, before localisation
    char16_t m_szVideo[SPLASH_NAME_SIZE];
};
