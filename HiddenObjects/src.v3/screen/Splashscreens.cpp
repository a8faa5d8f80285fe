/*
 * Shows full-screen pictures and videos on one object of four quads, where the current mode picks
 * the quad to draw. Load makes that object and reads the settings, so it has to come before
 * anything is shown. Media then arrive in two ways: NextSplash and UpdateSequence walk the
 * numbered list, while Request shows a named one that UpdateRequested watches. Both end in the
 * same loaders, which set the mode, the finished flag and the saved name. Render draws from the
 * mode and the flag, and the profile code stores this state and loads the media again from their
 * names.
 */
#include "HiddenObjects/src.v3/screen/Splashscreens.h"

#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/screen/Loading.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t PICTURE_CREATE_FLAGS = 0x28010;
constexpr uint32_t PICTURE_RENDER_FLAGS = 0x20C29;
constexpr uint32_t VIDEO_FLAGS = 4;
// Most splash screens a sequence may name.
constexpr uint32_t MAX_SPLASH_COUNT = 1000;
const char16_t* const kSection = u"SPLASHSCREENS";
const char16_t* const kVolumesName = u"videos/_volumes.ini";

// A text shorter than the prefix fails at its own terminator, which differs from the prefix
// character there, so nothing is read past its end.
bool StartsWith(const char16_t* text, const char16_t* prefix)
{
    for (; *prefix; text++, prefix++)
        if (*text != *prefix)
            return false;
    return true;
}

// The platforms whose splash screens 1 and 2 may come from their built-in names.
bool HasBuiltInSplashNames(int32_t platform)
{
    return platform == PLATFORM_WIN32 || platform == PLATFORM_MACOS || platform == PLATFORM_ANDROID ||
           platform == PLATFORM_FLASHSTAGE3D;
}

// The video volume table: from the external pack when it holds one, else from the main pack.
CParameters* OpenVolumeTable(WorldContext* ctx, IScreenResources* resources)
{
    ResPacker* external = resources ? resources->GetExternalPacker() : nullptr;
    if (external && QSucceeded(FindResPackerEntry(kVolumesName, external)))
        return new (std::nothrow) CParametersPacker(kVolumesName, FindResPackerEntry, external, QUALTRO_KEY);
    // The lookup comes before the construction, so a missing table gives NULL instead of an empty
    // object. The caller owns what is returned.
    if (ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(kVolumesName, &ctx->m_resPacker)))
        return new (std::nothrow) CParametersPacker(kVolumesName, ctx->m_pfnFindPackerEntry, &ctx->m_resPacker,
                                                    QUALTRO_KEY);
    return nullptr;
}

}  // namespace

// Starts finished and with no mode, so Render draws nothing until a loader succeeds. Index 0 means
// no splash shown yet: the list counts from 1.
CSplashscreens::CSplashscreens(WorldContext* context)
    : m_pContext(context),
      m_pPicture(nullptr),
      m_pTexture(nullptr),
      m_pVideo(nullptr),
      m_nMode(SPLASH_NONE),
      m_bFinished(1),
      m_nCount(0),
      m_nIndex(0),
      m_fDuration(30.0f),
      m_fTimer(0.0f),
      m_nTransition(TRANSITION_FADE),
      m_pVolumes(nullptr),
      m_pCommands(nullptr),
      m_szPicture{0},
      m_szVideo{0}
{
}

// Release sets the pointers it frees to null, so an earlier explicit Release leaves nothing for
// this call to free twice.
CSplashscreens::~CSplashscreens()
{
    Release();
}

// The services must be set before this call, since the volume table may come from the external
// pack they give. An early failure keeps what was already made in the members, and Release frees
// it.
QSTATUS CSplashscreens::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    C3DEngine* engine = ctx->m_p3DEngine;
    if (!app || !engine)
        return QS_FAIL;
    m_pVolumes = OpenVolumeTable(ctx, m_services.resources);
    // A table that could not be read is dropped here, so VolumeOf needs to test the pointer only.
    // The cast holds because OpenVolumeTable makes no other type.
    if (m_pVolumes && !static_cast<CParametersPacker*>(m_pVolumes)->GetText()) {
        delete m_pVolumes;
        m_pVolumes = nullptr;
    }
    int32_t count = app->GetInt(kSection, u"SPLASHSCREENS_COUNT", 0);
    // The count is kept between 0 and the limit: -3 becomes 0 and 2500 becomes 1000. The negative
    // case is tested before the cast, which would turn it into a huge number.
    m_nCount = count < 0 ? 0 : (uint32_t)count < MAX_SPLASH_COUNT ? (uint32_t)count : MAX_SPLASH_COUNT;
    // Seconds become ticks, 30 to the second, so 2.5 gives 75. Negative, infinite or NaN values
    // give 0, and a picture then lasts no longer than one update.
    float ticks = app->GetFloat(kSection, u"SPLASHSCREENS_TIME_SEC", 1.0f) * 30.0f;
    m_fDuration = ticks > 0.0f && std::isfinite(ticks) ? ticks : 0.0f;
    m_nTransition = (uint32_t)app->GetInt(kSection, u"SPLASHSCREENS_TRANSITION", TRANSITION_FADE);

    m_pPicture = engine->CreateObject(PICTURE_CREATE_FLAGS, PICTURE_RENDER_FLAGS);
    m_pCommands = new (std::nothrow) CCommandList(ctx);
    if (!m_pPicture || !m_pCommands) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (QFailed(m_pPicture->InitConstruct(4, 16, 16)))
        return QS_FAIL;
    m_pPicture->Lock();
    // Each quad is its own material with four vertices and four indices, so quad 2 starts at 8 in
    // both. Indices restart at 0 in each quad, and four of them make a strip of two triangles.
    for (uint32_t m = 0; m < 4; m++) {
        for (uint32_t k = 0; k < 4; k++)
            m_pPicture->SetIndex(4 * m + k, k);
        m_pPicture->SetMaterialRange(m, (int32_t)(4 * m), 4, (int32_t)(4 * m), 4, 2, PRIM_TRIANGLESTRIP, 1, (int32_t)m);
    }
    // Until a picture gives its size, media fill the reference screen.
    SharedInfos* shared = ctx->m_pSharedInfos;
    return LayoutPicture(shared ? (int32_t)shared->m_fDesignWidth : 1024, shared ? (int32_t)shared->m_fDesignHeight : 768);
}

// The video goes first, as DeleteVideo still needs the picture object to unbind the video's
// texture and the engine to delete it.
QSTATUS CSplashscreens::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    DeleteVideo();
    if (engine) {
        if (m_pPicture)
            engine->DeleteObject(m_pPicture);
        if (m_pTexture)
            engine->DeleteTexture(m_pTexture, true);
    }
    m_pPicture = nullptr;
    m_pTexture = nullptr;
    if (m_pCommands)
        m_pCommands->Discard();
    m_pCommands = nullptr;
    delete m_pVolumes;
    m_pVolumes = nullptr;
    return QS_OK;
}

void CSplashscreens::Render()
{
    // The mode doubles as the material number, so SPLASH_NONE and anything above it must never
    // reach RenderRange.
    if (!m_bFinished && m_pPicture && m_nMode < SPLASH_NONE)
        m_pPicture->RenderRange(m_nMode);
}

// Gives all four quads the same size in media pixels and lets the design layout place them on the
// virtual screen. A size that is not positive fails before anything is touched, so the last layout
// stays.
QSTATUS CSplashscreens::LayoutPicture(int32_t width, int32_t height)
{
    WorldContext* ctx = m_pContext;
    if (!m_pPicture || width <= 0 || height <= 0)
        return QS_FAIL;
    SharedInfos* shared = ctx->m_pSharedInfos;
    uint32_t refWidth = shared ? (uint32_t)shared->m_fDesignWidth : 1024;
    uint32_t refHeight = shared ? (uint32_t)shared->m_fDesignHeight : 768;
    uint32_t halvings = (shared ? shared->m_nAssetHalvings : 0) +
                        ComputeAssetLevel((uint32_t)width, (uint32_t)height, refWidth, refHeight);
    SDesignLayout layout;
    CGameWorldBase::ComputeDesignLayout(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, (float)width,
                                             (float)height, halvings, false, &layout, nullptr, nullptr);
    // The reference screen inside its power-of-two texture.
    float U = refWidth ? (float)refWidth / (float)NextPowerOfTwo(refWidth) : 1.0f;
    // A height of 768 in a texture 1024 high gives V = 0.75, the part of the texture the picture
    // covers. A reference size of 0 takes the whole texture instead of dividing by zero.
    float V = refHeight ? (float)refHeight / (float)NextPowerOfTwo(refHeight) : 1.0f;
    // Per quad: right edge u, v at the top, v at the bottom.
    const float quads[4][3] = {{U, 0.0f, V}, {1.0f, 0.0f, 1.0f}, {U, V, 0.0f}, {1.0f, 1.0f, 0.0f}};
    float w = (float)width, h = (float)height;
    m_pPicture->Lock();
    for (uint32_t q = 0; q < 4; q++) {
        // Quads 0 and 2 sample just the U by V part, while 1 and 3 take the whole texture. In 2
        // and 3 the top and bottom v are swapped, which turns the image over vertically.
        float u1 = quads[q][0], vTop = quads[q][1], vBottom = quads[q][2];
        // Corners go top left, top right, bottom left, bottom right, the order the triangle strip
        // needs; another order would fold the quad.
        m_pPicture->SetVertex(4 * q + 0, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, vTop, 0, 0, -1, 0xFFFFFFFFu);
        m_pPicture->SetVertex(4 * q + 1, w, 0.0f, 0.0f, 0xFFFFFFFFu, u1, vTop, 0, 0, -1, 0xFFFFFFFFu);
        m_pPicture->SetVertex(4 * q + 2, 0.0f, h, 0.0f, 0xFFFFFFFFu, 0.0f, vBottom, 0, 0, -1, 0xFFFFFFFFu);
        m_pPicture->SetVertex(4 * q + 3, w, h, 0.0f, 0xFFFFFFFFu, u1, vBottom, 0, 0, -1, 0xFFFFFFFFu);
    }
    m_pPicture->CommitVertices(1);
    PlaceByDesignLayout(m_pPicture, layout);
    return QS_OK;
}

// Media carry their size in the name: "splashscreen_1_1024x768.jpg" is laid out as 1024 by 768. A
// name without a positive size keeps the current layout.
void CSplashscreens::LayoutFromName(const char16_t* name)
{
    int32_t size[2];
    ParseSizeFromFileName(size, name, "%dx%d");
    if (size[0] > 0 && size[1] > 0)
        LayoutPicture(size[0], size[1]);
}

bool CSplashscreens::Skipped() const
{
    const WorldContext* ctx = m_pContext;
    return ctx->m_abButtonReleased[MOUSE_LEFT] || ctx->m_abKeyReleased[KEY_ESCAPE] || ctx->m_abKeyReleased[KEY_SPACE];
}

// The loaders call this once a new picture or video is up. Otherwise the release that skipped the
// last one could still be set and skip the new one too.
void CSplashscreens::ClearSkip()
{
    m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
    m_pContext->m_abKeyReleased[KEY_ESCAPE] = 0;
    m_pContext->m_abKeyReleased[KEY_SPACE] = 0;
}

// Returns either the caller's buffer, when the localized file exists, or the name pointer itself.
// LoadVideo compares the pointers to tell which, so the fallback must not be copied into the
// buffer. The buffer has to hold SPLASH_NAME_SIZE characters and outlive the use of the result.
const char16_t* CSplashscreens::Localized(uint32_t source, const char16_t* name, char16_t* buffer)
{
    CStringsManager* strings = m_services.texts ? m_services.texts->GetStrings() : nullptr;
    uint32_t language = strings ? strings->GetLanguage() : LANGUAGE_NONE;
    if (QSucceeded(BuildLocalizedFileName(name, language, buffer, SPLASH_NAME_SIZE)) &&
        QSucceeded(AutoFileExists(source, buffer, m_pContext)))
        return buffer;
    return name;
}

float CSplashscreens::VolumeOf(const char16_t* name, float fallback)
{
    if (!m_pVolumes)
        return fallback;
    // The table is keyed by bare file name, so "videos/intro.mp4" is looked up as "intro.mp4".
    // Both kinds of slash count.
    const char16_t* file = name;
    for (const char16_t* p = name; *p; p++)
        if (*p == u'/' || *p == u'\\')
            file = p + 1;
    float volume = m_pVolumes->GetFloat(u"VIDEOS_VOLUME", file, fallback);
    return std::isfinite(volume) ? volume : fallback;
}

QSTATUS CSplashscreens::ShowPicture(uint32_t source, const char16_t* name, bool localize, uint32_t mode)
{
    WorldContext* ctx = m_pContext;
    if (!name || !name[0] || !m_pPicture)
        return QS_FAIL;
    // The texture object is made once and loaded again for later pictures, until ReleaseMedia or
    // Release deletes it.
    if (!m_pTexture)
        m_pTexture = ctx->m_p3DEngine->CreateTexture(TEXFLAG_SHARED, TEXTYPE_SPRITE);
    char16_t buffer[SPLASH_NAME_SIZE];
    const char16_t* file = localize ? Localized(source, name, buffer) : name;
    if (!m_pTexture || QFailed(AutoLoadTexture(source, m_pTexture, file, ctx)))
        return QS_FAIL;
    m_pPicture->SetTexture(m_pTexture, mode, 0);
    // The name is stored as given, not in its localized form, so a restored profile looks for the
    // file of the language then in use. Mode, name and flag change only after the texture has
    // loaded.
    WorldCopyText(m_szPicture, SPLASH_NAME_SIZE, name);
    m_nMode = mode;
    m_bFinished = 0;
    LayoutFromName(name);
    ClearSkip();
    return QS_OK;
}

QSTATUS CSplashscreens::LoadPicture(const char16_t* name, bool localize)
{
    uint32_t source = m_services.resources ? m_services.resources->GetTextureSource() : (uint32_t)LOAD_SOURCE_PACKER;
    return ShowPicture(source, name, localize, localize ? SPLASH_PICTURE_LOCALIZED : SPLASH_PICTURE);
}

QSTATUS CSplashscreens::LoadPictureFile(const char16_t* name, bool localize)
{
    return ShowPicture(LOAD_SOURCE_FILE, name, localize, SPLASH_PICTURE_LOCALIZED);
}

void CSplashscreens::DeleteVideo()
{
    if (!m_pVideo)
        return;
    // The quads let go of the video's texture before it goes.
    if (m_pPicture)
        for (uint32_t m = SPLASH_VIDEO; m <= SPLASH_VIDEO_LOCALIZED; m++)
            m_pPicture->SetTexture(nullptr, m, 0);
    if (m_pContext->m_p3DEngine)
        m_pContext->m_p3DEngine->DeleteVideo(m_pVideo);
    m_pVideo = nullptr;
}

QSTATUS CSplashscreens::LoadVideo(const char16_t* name, bool localize, bool direct)
{
    WorldContext* ctx = m_pContext;
    if (!name || !name[0] || !m_pPicture)
        return QS_FAIL;
    uint32_t mode = localize ? SPLASH_VIDEO_LOCALIZED : SPLASH_VIDEO;
    // The old video is deleted before the new one is made, so a failed load leaves no video at
    // all, while mode and finished flag keep their values.
    DeleteVideo();
    m_pVideo = ctx->m_p3DEngine->CreateVideo(VIDEO_FLAGS, 0);
    if (!m_pVideo)
        return QS_FAIL;
    float volume = VolumeOf(name, 1.0f);
    QSTATUS loaded;
    if (direct) {
        loaded = m_pVideo->LoadFromFile(name, volume);
        if (QFailed(loaded)) {
            WriteLog(ctx->m_szLogPath, 0, u"# CSplashscreens::LoadVideo failed! (\"%s\")\n", name);
            StrFormatW(ctx->m_szLastError, WORLD_TEXT_SIZE, u"Missing file: %s", name);
        }
    } else {
        uint32_t source =
            m_services.resources ? m_services.resources->GetVideoSource() : (uint32_t)LOAD_SOURCE_FILE;
        char16_t buffer[SPLASH_NAME_SIZE];
        const char16_t* file = localize ? Localized(source, name, buffer) : name;
        // A localized file may have its own volume, with the volume of the plain name as fallback:
        // if the plain name has 0.8 and the localized one no entry, 0.8 is used.
        if (file != name)
            volume = VolumeOf(file, volume);
        loaded = AutoLoadVideoObject(source, m_pVideo, file, volume, ctx->m_pAppParams, ctx);
    }
    if (QFailed(loaded)) {
        DeleteVideo();
        return QS_FAIL;
    }
    m_pPicture->SetTexture(m_pVideo->GetTexture(), mode, 0);
    WorldCopyText(m_szVideo, SPLASH_NAME_SIZE, name);
    m_nMode = mode;
    m_bFinished = 0;
    LayoutFromName(name);
    ClearSkip();
    return QS_OK;
}

// Tries the entries after the current one until one loads, so entries that fail are passed over:
// from index 1, with entry 2 missing, entry 3 is shown and the index becomes 3. When none loads,
// the index stays and the call fails.
QSTATUS CSplashscreens::NextSplash()
{
    WorldContext* ctx = m_pContext;
    IScreenResources* resources = m_services.resources;
    CParameters* app = ctx->m_pAppParams;
    SharedInfos* shared = ctx->m_pSharedInfos;
    // The reduce shift applies to the loads of this loop and goes back to 0 after it. Leaving the
    // loop by a return would skip that reset and affect later textures.
    ctx->m_nTextureReduceShift = shared ? shared->m_nAssetHalvings : 0;
    QSTATUS result = QS_FAIL;
    for (uint32_t n = m_nIndex + 1; n <= m_nCount && QFailed(result); n++) {
        char16_t name[SPLASH_NAME_SIZE];
        if (n <= 2 && resources && HasBuiltInSplashNames(resources->GetPlatform()) && shared) {
            StrFormatW(name, SPLASH_NAME_SIZE, u"splashscreen_%d_%dx%d.jpg", (int)n, (int)shared->m_fDesignWidth,
                       (int)shared->m_fDesignHeight);
            // When the built-in file is missing or does not load, the same number falls through to
            // its entry in the settings.
            if (QSucceeded(AutoFileExists(LOAD_SOURCE_FILE, name, ctx)) && QSucceeded(LoadPictureFile(name, true))) {
                m_nIndex = n;
                result = QS_OK;
                break;
            }
        }
        char16_t key[64];
        StrFormatW(key, 64, u"SPLASHSCREENS_%d_TEXTURE_PATH", (int)n);
        if (!app || QFailed(app->GetString(kSection, key, u"", name, SPLASH_NAME_SIZE)))
            continue;
        // A leading star turns localization off and is not part of the path: "*textures/a.jpg"
        // loads "textures/a.jpg" as it stands. A path in neither known folder leaves the result
        // failed, and the loop goes on.
        bool localize = name[0] != u'*';
        const char16_t* path = localize ? name : name + 1;
        if (StartsWith(path, u"textures/"))
            result = LoadPicture(path, localize);
        else if (StartsWith(path, u"videos/"))
            result = LoadVideo(path, localize, false);
        if (QSucceeded(result))
            m_nIndex = n;
    }
    ctx->m_nTextureReduceShift = 0;
    return result;
}

// Called once per frame. A picture stays until its time is up, a video until it finishes, and a
// skip ends either at once. QS_FAIL means the sequence is over.
QSTATUS CSplashscreens::UpdateSequence()
{
    if (!Skipped()) {
        bool video = IsVideoMode((int32_t)m_nMode);
        if (!video) {
            m_fTimer += (float)m_pContext->m_dFrameStep;
            if (m_fTimer < m_fDuration)
                return QS_OK;
        } else if (m_pVideo) {
            m_pVideo->Update();
            if (!m_pVideo->IsFinished())
                return QS_OK;
        }
    }
    DeleteVideo();
    if (QFailed(NextSplash())) {
        m_bFinished = 1;
        return QS_FAIL;
    }
    if (m_services.flow)
        m_services.flow->StartTransition((int32_t)m_nTransition);
    // The timer restarts only here, after a splash has loaded, so the next picture gets its full
    // duration.
    m_fTimer = 0.0f;
    return QS_OK;
}

// Unlike in the sequence, a picture has no time limit and waits for a skip; a video also ends by
// itself. QS_FAIL tells the caller it has ended. The media and waiting commands are left for
// Finish or ReleaseMedia.
QSTATUS CSplashscreens::UpdateRequested()
{
    if (!Skipped()) {
        bool video = IsVideoMode((int32_t)m_nMode);
        if (!video)
            return QS_OK;
        if (m_pVideo) {
            m_pVideo->Update();
            if (!m_pVideo->IsFinished())
                return QS_OK;
        }
    }
    DeleteVideo();
    m_bFinished = 1;
    return QS_FAIL;
}

QSTATUS CSplashscreens::Request(const char16_t* name, bool video, const CommandHandle* command)
{
    if (!name)
        return QS_FAIL;
    bool localize = name[0] != u'*';
    const char16_t* path = localize ? name : name + 1;
    // The media load before the world changes state, so a request that cannot be loaded leaves the
    // world where it was.
    if (QFailed(video ? LoadVideo(path, localize, false) : LoadPicture(path, localize)))
        return QS_FAIL;
    if (m_services.flow)
        m_services.flow->ChangeState(video ? WORLD_STATE_REQUESTED_VIDEO : WORLD_STATE_REQUESTED_PICTURE,
                                     TRANSITION_FADE, 0);
    // A handle whose magic is 0 counts as no command. A real one waits in the list until
    // ReleaseMedia burns it.
    if (command && command->nMagic != 0)
        return AddCommand(command);
    return QS_OK;
}

// The quads let go of the texture before it is deleted, as in DeleteVideo. The commands burn last,
// when the media are gone and their names cleared.
void CSplashscreens::ReleaseMedia()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (m_pTexture) {
        if (m_pPicture)
            for (uint32_t m = SPLASH_PICTURE; m <= SPLASH_PICTURE_LOCALIZED; m++)
                m_pPicture->SetTexture(nullptr, m, 0);
        if (engine)
            engine->DeleteTexture(m_pTexture, true);
        m_pTexture = nullptr;
    }
    DeleteVideo();
    m_szPicture[0] = 0;
    m_szVideo[0] = 0;
    if (m_pCommands)
        m_pCommands->BurnCommands(COMMAND_EVENT_DONE, 0, 0, -1);
}

void CSplashscreens::Finish()
{
    // The state is set before ReleaseMedia because that burns the commands. Set afterwards, it
    // would wipe out a new splash started by one of them.
    m_bFinished = 1;
    m_nMode = SPLASH_NONE;
    ReleaseMedia();
}

QSTATUS CSplashscreens::AddCommand(const CommandHandle* handle)
{
    return m_pCommands ? m_pCommands->AddCommand(handle) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Profile: mode, finished, count, index, duration, timer, transition kind, picture and video
// names, then the command list.

bool CSplashscreens::SyncProfile(CChunkSync& sync)
{
    // One routine both writes and reads, so the order of these calls is the saved format: moving,
    // adding or removing one breaks existing profiles.
    sync.U32(m_nMode);
    sync.U8(m_bFinished);
    sync.U32(m_nCount) && sync.Check(m_nCount <= MAX_SPLASH_COUNT);
    // The count must be synced first, since the index is checked against it: index 6 of 5 is
    // refused.
    sync.U32(m_nIndex) && sync.Check(m_nIndex <= m_nCount);
    sync.Float(m_fDuration) && sync.Check(std::isfinite(m_fDuration));
    sync.Float(m_fTimer) && sync.Check(std::isfinite(m_fTimer));
    sync.U32(m_nTransition);
    sync.StringW(m_szPicture, SPLASH_NAME_SIZE);
    sync.StringW(m_szVideo, SPLASH_NAME_SIZE);
    return sync.Ok();
}

QSTATUS CSplashscreens::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    if (!SyncProfile(sync))
        return QS_FAIL;
    // The command list follows the fields in the same chunk, and LoadFromProfile reads them in
    // that order. Without a list, as before Load, saving fails.
    return m_pCommands ? m_pCommands->SaveToProfile(document, chunk) : QS_FAIL;
}

QSTATUS CSplashscreens::LoadFromProfile(CChunk* chunk)
{
    ReleaseMedia();
    CChunkSync sync(chunk, false);
    QSTATUS result = !SyncProfile(sync) ? QS_FAIL : m_pCommands ? m_pCommands->LoadFromProfile(chunk) : QS_FAIL;
    if (QFailed(result)) {
        // A damaged chunk restores nothing.
        m_szPicture[0] = m_szVideo[0] = 0;
        m_nMode = SPLASH_NONE;
        m_bFinished = 1;
        return result;
    }
    // A mode out of range shows nothing.
    uint32_t mode = m_nMode <= SPLASH_NONE ? m_nMode : SPLASH_NONE;
    // The loaders below overwrite mode, flag and names, so the restored values are kept in locals.
    // Clearing the members first means a medium that no longer loads leaves its name empty.
    uint8_t finished = m_bFinished;
    char16_t picture[SPLASH_NAME_SIZE], video[SPLASH_NAME_SIZE];
    WorldCopyText(picture, SPLASH_NAME_SIZE, m_szPicture);
    WorldCopyText(video, SPLASH_NAME_SIZE, m_szVideo);
    m_szPicture[0] = m_szVideo[0] = 0;
    if (picture[0])
        LoadPicture(picture, mode == SPLASH_PICTURE_LOCALIZED);
    if (video[0])
        LoadVideo(video, mode == SPLASH_VIDEO_LOCALIZED, false);
    // Each loader sets its own mode and clears the finished flag, so the saved values go back
    // last. Index and timer are untouched by the loaders, so a sequence resumes where it stood. A
    // medium that fails to load does not change the result.
    m_nMode = mode;
    m_bFinished = finished;
    return result;
}
