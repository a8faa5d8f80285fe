/*
 * Runs the game world as a state machine around one shared block, which the constructor fills and
 * publishes through the context. Update and Render walk tables of phases and hand this world to
 * each row they find. UpdateScreenStep acts on m_nState to load the world, change language or
 * object and run play; RenderScreenStep draws the manager that fits the state and moves on from
 * finished splash screens. StartTransition sets the next state at once, while the picture may
 * still be fading, so states that load wait for the fade. Characters, commands and key messages
 * can skip steps or turn menu pages.
 */
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/ObjectItemAccess.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Borders.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/WorldManagers.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/Font/FontEx.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsString.h"

// Each row holds its own index, file name suffix, scale and number of halvings. The last two must
// agree: one halving is a scale of 0.5, two are 0.25.
const AssetClass AssetClassTable[4] = {
    {0, u"", 1.0f, 0},
    {1, u".HD", 1.0f, 0},
    {2, u".MD", 0.5f, 1},
    {3, u".SD", 0.25f, 2},
};

uint8_t ComputeAssetHalvings(uint32_t screenWidth, uint32_t screenHeight, uint32_t designWidth,
                             uint32_t designHeight)
{
    return (uint8_t)ComputeAssetLevel(screenWidth, screenHeight, designWidth, designHeight);
}

uint32_t AssetClassFromHalvings(uint32_t halvings)
{
    // The result is a row of AssetClassTable: 0 halvings give row 1 (.HD), 1 gives row 2 (.MD),
    // and 2 or more give row 3 (.SD). Row 0, without a suffix, is never chosen here.
    return halvings == 0 ? 1 : halvings == 1 ? 2 : 3;
}

// A constructor cannot return a status, so a failed allocation is reported in the context's
// m_nLastError and the object is still built. The caller has to look there before using the world.
CHiddenObjectsWorld::CHiddenObjectsWorld(WorldContext* context)
    : CGameWorldBase(context),
      m_bDataPathsDone(0),
      m_bSecondByte(0),
      m_plistComponents(nullptr),
      m_nComponentCount(0),
      m_nPendingLanguage((int32_t)LANGUAGE_NONE),
      m_fReservedA(-1.0f),
      m_fReservedB(-1.0f),
      m_nReservedC(0),
      m_nInputLayer(0),
      m_pServices(nullptr),
      m_bLoadComplete(0),
      m_pszLoadStep(nullptr)
{
    m_nState = WORLD_STATE_IDLE;
    m_pSharedInfos = (SharedInfos*)QCALLOC(1, sizeof(SharedInfos));
    if (m_pSharedInfos) {
        InitSharedInfosEx(m_pSharedInfos);
        // These values come after InitSharedInfosEx so that they stand over whatever it wrote.
        m_pSharedInfos->m_nLanguage = (int32_t)LANGUAGE_NONE;
        m_pSharedInfos->m_fMusicVolume = 1.0f;
        m_pSharedInfos->m_fSoundsVolume = 1.0f;
        m_pSharedInfos->m_nBrightness = -1;
        m_pSharedInfos->m_afLayoutScale[0] = m_pSharedInfos->m_afLayoutScale[1] = 1.0f;
        m_pSharedInfos->m_afLayoutScale[2] = 1.0f;
        m_pSharedInfos->m_nReservedA = -1;
        m_pSharedInfos->m_nReservedB = -1;
        m_pSharedInfos->m_pNotices = &m_notices;
        m_pSharedInfos->m_pItemAccess = GetObjectModelItemAccess();
        m_pServices = new (std::nothrow) SWorldServices(this);
        if (m_pServices) {
            // All these interfaces point into the one services object, several of them to the same
            // member. They are borrowed pointers, valid only as long as m_pServices lives.
            m_pSharedInfos->m_pObjectServices = &m_pServices->objects;
            m_pSharedInfos->m_pPointerServices = &m_pServices->pointer;
            m_pSharedInfos->m_pObjectsManagerServices = &m_pServices->objectsManager;
            m_pSharedInfos->m_pSceneObjects = &m_pServices->scene;
            m_pSharedInfos->m_pCommandTable = &m_pServices->scene;
            m_pSharedInfos->m_pScriptAccess = &m_pServices->scene;
            m_pSharedInfos->m_pTutorialCue = &m_pServices->scene;
            m_pSharedInfos->m_pScriptServices = &m_pServices->scene;
            m_pSharedInfos->m_pMotionServices = &m_pServices->scene;
            m_pSharedInfos->m_pProfileServices = &m_pServices->scene;
            m_pSharedInfos->m_pChapterAccess = &m_pServices->sceneChange;
            m_pSharedInfos->m_pProfileGames = &m_pServices->sceneChange;
            m_pSharedInfos->m_pSceneChange = &m_pServices->sceneChange;
            m_pSharedInfos->m_pObjectHosts = &m_pServices->hosts.Hosts();
        } else {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        }
    } else {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    }
    // The context receives the block only once it is filled in. After a failed allocation this
    // stores null.
    m_pContext->m_pSharedInfos = m_pSharedInfos;
}

CHiddenObjectsWorld::~CHiddenObjectsWorld()
{
    // The context lets go of the block first, so nothing can reach it through the context while it
    // is torn down. The services go before the block that points into them.
    m_pContext->m_pSharedInfos = nullptr;
    delete m_pServices;
    QFREE(m_pSharedInfos);
    m_pSharedInfos = nullptr;
}

QSTATUS CHiddenObjectsWorld::StartTransition(int32_t nextState, int32_t kind, int32_t argument)
{
    // The state changes immediately, before the transition has shown anything, and it changes even
    // when there is no transitions manager. Code that must not run under the old picture tests
    // IsCaptureFaded in the new state.
    m_nState = nextState;
    if (m_pTransitions)
        return m_pTransitions->Start(kind, argument);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::AddComponent(CManagedObject* manager)
{
    if (!manager)
        return QS_FAIL;
    // The list is created with the first component. The count is raised only after the list took
    // the pointer, so the two stay in step.
    if (!m_plistComponents) {
        m_plistComponents = new (std::nothrow) CFIFOList();
        if (!m_plistComponents) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    if (QFailed(m_plistComponents->AddTail((uintptr_t)manager)))
        return QS_FAIL;
    m_nComponentCount++;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Frame

QSTATUS CHiddenObjectsWorld::Update()
{
    SharedInfos* shared = m_pSharedInfos;
    // A quit request leaves the frame as a failure, the same result a failed phase gives.
    if (shared->m_bQuit)
        return QS_FAIL;
    CManagedWorld::Update();
    // The debug text position starts again at the origin each frame, because
    // RenderDeveloperTextStep moves it down as it writes.
    shared->m_fDebugTextX = 0.0f;
    shared->m_fDebugTextY = 0.0f;
    // Phases run in the order of the enumeration, and a phase without a row is skipped. The first
    // failure ends the frame, so later phases do not see a world whose earlier phase failed.
    for (uint32_t phase = 0; phase < UPDATE_PHASE_COUNT; phase++) {
        const WorldManagerRow* row = WorldUpdateRow((WorldUpdatePhase)phase);
        QSTATUS result = QS_OK;
        if (row)
            row->pfnUpdate(*this, (WorldUpdatePhase)phase, &result);
        if (QFailed(result))
            return result;
    }
    return QS_OK;
}

void CHiddenObjectsWorld::UpdateZoomStep()
{
    if (!m_pObjectsManager)
        return;
    // Reset is the default. Only a current scene with no popup shown and no open toolbox passes
    // its own flag, so a popup or the toolbox always resets the zoom.
    bool reset = true;
    CObjectsBase* scene = m_pObjectsManager->m_pCurrent;
    bool popupShown = m_pPopupManager && (m_pPopupManager->IsPopupTextShown() || m_pPopupManager->IsPopupMessageShown());
    bool toolboxOpen = m_pToolboxManager && m_pToolboxManager->IsOpen();
    if (scene && !popupShown && !toolboxOpen)
        reset = scene->m_bZoomReset != 0;
    m_pObjectsManager->UpdateZoom(reset);
}

void CHiddenObjectsWorld::UpdateMusicStep()
{
    // The music moves on by the length of one tick per call, not by the measured frame time, and
    // stands still while the loading flag is set.
    if (m_pAudioEngine && m_pMusicManager && !m_pSharedInfos->m_bLoading)
        m_pMusicManager->Update(1.0f / TIMER_TICKS_PER_SECOND);
}

// The world's state machine: splash screens, language and object changes, the scene in play.
QSTATUS CHiddenObjectsWorld::UpdateScreenStep()
{
    SharedInfos* shared = m_pSharedInfos;
    WorldContext* ctx = m_pContext;
    // A two-phase transition holds the whole state machine, including the progress bar's update,
    // until it is over.
    if (m_pTransitions && m_pTransitions->IsTwoPhase())
        return QS_OK;
    // Having no transitions manager counts as faded; otherwise the states that wait for the fade
    // would never go on.
    bool captureFaded = !m_pTransitions || m_pTransitions->IsCaptureFaded();
    if (shared->m_bLoading) {
        if (m_pProgressBar)
            m_pProgressBar->Update();
    } else {
        switch (m_nState) {
        case WORLD_STATE_SPLASH:
            if (m_pSplashscreens)
                m_pSplashscreens->UpdateSequence();
            break;
        case WORLD_STATE_REQUESTED_VIDEO:
        case WORLD_STATE_REQUESTED_PICTURE:
            if (m_pSplashscreens)
                m_pSplashscreens->UpdateRequested();
            break;
        case WORLD_STATE_LANGUAGE:
            if (captureFaded) {
                SetLoading(true);
                // The language in force is read before ApplyLanguage, since it is needed to go
                // back if the new one fails.
                uint32_t previous = m_pStringsManager ? m_pStringsManager->GetLanguage() : LANGUAGE_NONE;
                if (QFailed(ApplyLanguage((uint32_t)m_nPendingLanguage)) && m_pStringsManager) {
                    // A language that does not load is not offered again; the one in force
                    // before is applied again.
                    m_pStringsManager->SetUnavailable((uint32_t)m_nPendingLanguage);
                    ApplyLanguage(previous);
                    // The pending language is read back from the strings manager, so the shared
                    // value set below names the language really in force and not the one that
                    // failed.
                    m_nPendingLanguage = (int32_t)m_pStringsManager->GetLanguage();
                }
                shared->m_nLanguage = m_nPendingLanguage;
                // The menu is requested again after either outcome, and this case does not set
                // m_nState itself.
                if (m_pObjectsManager)
                    m_pObjectsManager->RequestObjectChange(m_pObjectsManager->m_nMenuObject, OBJECT_CHANGE_KEEP, 1);
                SetLoading(false);
            }
            break;
        case WORLD_STATE_LOAD_WORLD:
            if (captureFaded) {
                SetLoading(true);
                if (QFailed(LoadWorld()))
                    return QS_FAIL;
                SetLoading(false);
            }
            break;
        case WORLD_STATE_CHANGE_OBJECT: {
            // Emptied first, so that any message found later belongs to this change and not to an
            // earlier one.
            ctx->m_szLastError[0] = 0;
            bool profile = m_pProfileManager && m_pProfileManager->GetCurrentIndex() >= 0;
            // A save that fails is reported to the player and the game goes on.
            if (profile)
                m_pProfileManager->SaveProfile(m_pProfileManager->GetCurrentIndex());
            SetLoading(true);
            CObjectsBase* current = m_pObjectsManager ? m_pObjectsManager->m_pCurrent : nullptr;
            // Only a change that shows the current object again takes the shortcut.
            bool reshow = current && m_pObjectsManager->IsReshowingCurrent();
            // ActivateObject can raise this flag to send a reshown object through the full change
            // after all. It stays 0 when the test below fails, so a reshown menu, for example,
            // takes the short path without being activated here.
            uint8_t needsLoading = 0;
            int32_t chapter = m_pChaptersManager ? m_pChaptersManager->GetCurrentChapter() : 0;
            // Activation in place needs a profile in use and an object that is not the menu. The
            // object must also belong to the current chapter or, with -1, to no particular one.
            if (reshow && current->m_nKind != OBJECT_KIND_MENU && profile &&
                (current->m_nChapter == -1 || current->m_nChapter == chapter)) {
                if (QFailed(m_pObjectsManager->ActivateObject(current->m_nObjectIndex, 0, &needsLoading)))
                    return QS_FAIL;
            }
            if (needsLoading || !reshow) {
                // The full change is split in two: this part starts the fade, and the next state
                // calls ChangeObject once the old picture is gone.
                StartTransition(WORLD_STATE_CHANGE_OBJECT_END, TRANSITION_FADE, 0);
                ResetProgress(current != nullptr);
                SetLoading(false);
            } else {
                // The order matters: flags are cleared before PrepareObjects and sounds are
                // prepared after it, so the flags PrepareAllSounds finds are those set since the
                // clearing.
                if (m_pSurroundManager && m_pSurroundManager->ClearSoundFlags() != 0)
                    return QS_FAIL;
                if (!m_pObjectsManager || !current ||
                    QFailed(m_pObjectsManager->PrepareObjects(current->m_nObjectIndex, 0, 0)))
                    return QS_FAIL;
                if (m_pSurroundManager && m_pSurroundManager->PrepareAllSounds() != 0)
                    return QS_FAIL;
                StartTransition(WORLD_STATE_PLAYING,
                                current->m_bQuickTransition ? TRANSITION_ZOOM : TRANSITION_FADE, 0);
                SetLoading(false);
            }
            break;
        }
        case WORLD_STATE_CHANGE_OBJECT_END:
            if (captureFaded) {
                SetLoading(true);
                ctx->m_szLastError[0] = 0;
                if (!m_pObjectsManager || QFailed(m_pObjectsManager->ChangeObject())) {
                    // The game restarts, else the menu comes back, else the program ends.
                    if (!m_pObjectsManager || QFailed(m_pObjectsManager->RecoverFailedChange()))
                        return QS_FAIL;
                } else {
                    m_pObjectsManager->OnChangeSucceeded();
                    // The layout is redone after the change has succeeded, when the new object is
                    // the current one.
                    Relayout();
                    FillProgress(false);
                    int32_t next = WORLD_STATE_PLAYING;
                    // Media requested by the new object is shown before play begins. A video needs
                    // a name as well as its mode, while a picture mode is enough by itself;
                    // otherwise play starts directly.
                    if (m_pSplashscreens && !m_pSplashscreens->IsDone()) {
                        int32_t mode = m_pSplashscreens->GetRequestedMode();
                        if (CSplashscreens::IsVideoMode(mode) && m_pSplashscreens->HasRequestedName())
                            next = WORLD_STATE_REQUESTED_VIDEO;
                        else if (CSplashscreens::IsPictureMode(mode))
                            next = WORLD_STATE_REQUESTED_PICTURE;
                    }
                    StartTransition(next, TRANSITION_FADE, 0);
                }
                SetLoading(false);
                // The load took place inside this frame, so the next frame's measured time would
                // include it and make the game jump ahead.
                if (ctx->m_pTimerFactor)
                    ctx->m_pTimerFactor->SkipNextFrame();
            }
            break;
        case WORLD_STATE_PLAYING:
            if (m_pObjectsManager) {
                CObjectsBase* scene = m_pObjectsManager->m_pCurrent;
                // The profile is updated only in scenes that carry the play time flag, and before
                // the scene's own update.
                if (scene && (scene->m_nObjectFlags & OBJECT_FLAG_PLAYTIME) && m_pProfileManager)
                    m_pProfileManager->Update();
                m_pObjectsManager->Update();
            }
            break;
        default:
            break;
        }
    }
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::Render()
{
    SharedInfos* shared = m_pSharedInfos;
    // The flag is set for the whole of the drawing, including the optional hook, which runs after
    // the last phase and so draws over it.
    shared->m_bInRender = 1;
    for (uint32_t phase = 0; phase < RENDER_PHASE_COUNT; phase++)
        if (const WorldManagerRow* row = WorldRenderRow((WorldRenderPhase)phase))
            row->pfnRender(*this, (WorldRenderPhase)phase);
    if (g_pfnWorldRenderHook)
        g_pfnWorldRenderHook(this);
    shared->m_bInRender = 0;
    return QS_OK;
}

void CHiddenObjectsWorld::RenderScreenStep(WorldRenderPhase phase)
{
    // While a transition covers the screen nothing is drawn, and the check for a finished splash
    // screen further down waits too.
    if (m_pTransitions && m_pTransitions->IsCovering())
        return;
    CManagedObject* screen = nullptr;
    bool splash = false;
    if (m_pSharedInfos->m_bLoading) {
        // Loading takes precedence over the state. The splash flag stays false on this path, so a
        // splash screen cannot end while something loads.
        screen = m_pProgressBar;
    } else {
        switch (m_nState) {
        case WORLD_STATE_SPLASH:
        case WORLD_STATE_REQUESTED_VIDEO:
        case WORLD_STATE_REQUESTED_PICTURE:
            screen = m_pSplashscreens;
            splash = true;
            break;
        case WORLD_STATE_PLAYING:
            screen = m_pObjectsManager;
            break;
        // These states show the progress bar even when the loading flag is clear, as between the
        // two halves of an object change.
        case WORLD_STATE_LANGUAGE:
        case WORLD_STATE_LOAD_WORLD:
        case WORLD_STATE_CHANGE_OBJECT:
        case WORLD_STATE_CHANGE_OBJECT_END:
            screen = m_pProgressBar;
            break;
        default:
            break;
        }
    }
    if (!screen)
        return;
    // This step serves more than one phase: the screen phase draws, and any other phase checks
    // whether a splash screen has ended. Splitting them lets the last picture be drawn before its
    // media is released.
    if (phase == RENDER_SCREEN) {
        screen->Render();
        return;
    }
    // A start-up splash screen that ended leads to the game's load, a requested one back to play.
    if (!splash || !m_pSplashscreens->IsDone())
        return;
    bool startup = m_nState == WORLD_STATE_SPLASH;
    if (startup && m_pSurroundManager)
        m_pSurroundManager->PlayDefaultClick();
    // The transition starts while the media still exists; ReleaseMedia comes last.
    StartTransition(startup ? WORLD_STATE_LOAD_WORLD : WORLD_STATE_PLAYING, TRANSITION_FADE, 0);
    m_pSplashscreens->ReleaseMedia();
}

void CHiddenObjectsWorld::RenderDeveloperTextStep()
{
    SharedInfos* shared = m_pSharedInfos;
    if (shared->m_bDeveloperMode && m_pMainFont && m_pStringsManager && m_pObjectsManager &&
        m_pObjectsManager->m_pCurrent) {
        CObjectsBase* scene = m_pObjectsManager->m_pCurrent;
        if (shared->m_bShowLevelLine) {
            char16_t line[WORLD_TEXT_SIZE];
            // Chapters count from 0 inside and from 1 on screen, so chapter 0 of 5 reads "chap
            // 1/5".
            StrFormatW(line, WORLD_TEXT_SIZE, u"chap %d/%d, level %d: %S",
                       (m_pChaptersManager ? m_pChaptersManager->GetCurrentChapter() : 0) + 1,
                       m_pChaptersManager ? m_pChaptersManager->GetChapterCount() : 0, scene->m_nLevel,
                       scene->m_pszName ? scene->m_pszName : "");
            if (m_bForceCharsetFont)
                m_pStringsManager->TextToSymbols(line);
            m_pMainFont->DrawText(line, shared->m_fDebugTextX, shared->m_fDebugTextY, 0.0f,
                                  TEXT_SCREEN_RIGHT | TEXT_SHADOW, shared->m_styleInfos.color,
                                  shared->m_styleInfos.fHeight, shared->m_styleInfos.fHeight, nullptr, nullptr, 0);
            shared->m_fDebugTextY += shared->m_styleInfos.fHeight;
        }
        CObjectsBase* hover = m_pObjectsManager->GetObject(m_pObjectsManager->m_nObjectUnderPointer);
        if (shared->m_bShowObjectText && hover && hover->m_nExtraTextId >= 0) {
            CStringsRaw* strings = m_pStringsManager->GetStrings();
            // The sum is made in 64 bits so that it cannot overflow, and its range is tested
            // before the cast to unsigned. An id of 12 with a base of 100 reads string 112; an
            // index outside the table shows the missing text instead.
            int64_t index =
                (int64_t)hover->m_nExtraTextId + (m_pExtraTextManager ? m_pExtraTextManager->GetBaseIndex() : 0);
            const char16_t* text = (strings && index >= 0 && index < (int64_t)strings->GetCount())
                                       ? strings->GetString((uint32_t)index)
                                       : nullptr;
            // Breaking may add a line feed per character: the output has twice the room.
            char16_t source[512], broken[1024 + 2];
            WorldCopyText(source, 512, text ? text : u"MISSING STRING !!!");
            const STextStyle& info = shared->m_styleInfos;
            // The wrap width is a fraction of the virtual screen: a width of 1000 with a border
            // value of 0.8 would break lines at 800.
            m_pMainFont->BreakLines(info.fHeight, 0.0f, source, broken,
                                    (uint16_t)(m_pContext->m_nVirtualWidth * shared->m_fPopupTextSizeBorder), u' ',
                                    m_pStringsManager->GetNoBreakAfter(), m_pStringsManager->GetNoBreakBefore(), 0);
            m_pMainFont->DrawText(broken, m_pContext->m_nVirtualWidth / 2.0f, 0.0f, 0.0f, TEXT_CENTER_X | TEXT_SHADOW,
                                  info.color, info.fHeight, info.fHeight, nullptr, nullptr, 0);
        }
    }

}

// ---------------------------------------------------------------------------------------------
// Title, characters, commands, messages

QSTATUS CHiddenObjectsWorld::BuildTitle(const char16_t* name, const char16_t* version, char16_t* out,
                                        uint32_t capacity)
{
    // With a strings manager the title comes from the game's strings, or is a visible notice when
    // there are none. The version text, or else the application name, is used only before that
    // manager exists.
    if (!out || !capacity)
        return QS_OK;
    if (m_pStringsManager) {
        CStringsRaw* strings = m_pStringsManager->GetStrings();
        if (!strings || strings->GetCount() == 0) {
            WorldCopyText(out, capacity, u"MISSING GAME STRING !!!");
            return QS_OK;
        }
        WorldCopyText(out, capacity, strings->GetString(GAME_TITLE_STRING));
        // A charset font's strings are glyph codes: the window wants the characters.
        CVessaFontEx* charset = m_pMainFont && m_pMainFont->GetType() == FONT_TYPE_CHARSET
                                    ? dynamic_cast<CVessaFontEx*>(m_pMainFont)
                                    : nullptr;
        // The cast is tried only for a charset font and may still give null, so other fonts leave
        // the title as it was copied.
        if (charset)
            charset->MapCharsetCodes(out);
        return QS_OK;
    }
    WorldCopyText(out, capacity, version ? version : m_szAppName);
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnCharacter(uint32_t character)
{
    // Characters that arrive during loading are dropped, so none is left over as typed input for
    // the next scene.
    if (m_pSharedInfos->m_bLoading)
        return QS_OK;
    // The context holds one 16-bit character, so a later one replaces it and higher bits are cut
    // off.
    m_pContext->m_wTypedChar = (uint16_t)character;
    if (m_pSharedInfos->m_bDeveloperMode && (character == u'\r' || character == u'\n'))
        SkipStep(false);
    return QS_OK;
}

void CHiddenObjectsWorld::SkipStep(bool control)
{
    // Skipping means something different in each state, and states not listed, such as a load or
    // an object change, cannot be skipped.
    switch (m_nState) {
    case WORLD_STATE_SPLASH:
        // The sequence ends here: nothing of it may show up again as requested media.
        if (m_pSplashscreens)
            m_pSplashscreens->Finish();
        // The state is set directly, without a transition. UpdateScreenStep then loads the world
        // as soon as any fade already under way allows it.
        m_nState = WORLD_STATE_LOAD_WORLD;
        break;
    case WORLD_STATE_REQUESTED_VIDEO:
    case WORLD_STATE_REQUESTED_PICTURE:
        if (m_pSplashscreens)
            m_pSplashscreens->ReleaseMedia();
        StartTransition(WORLD_STATE_PLAYING, TRANSITION_NONE, 0);
        break;
    case WORLD_STATE_PLAYING:
        // One call removes one thing: the popup text, else the popup message, else the toolbox.
        // Only when none of them is up does the scene take its cheat step, so what covers the
        // scene goes first.
        if (m_pPopupManager && m_pPopupManager->IsPopupTextShown())
            m_pPopupManager->HidePopupText();
        else if (m_pPopupManager && m_pPopupManager->IsPopupMessageShown())
            m_pPopupManager->HidePopupMessage();
        else if (m_pToolboxManager && m_pToolboxManager->IsOpen())
            m_pToolboxManager->CloseToolbox(true);
        else if (m_pObjectsManager && m_pObjectsManager->m_pCurrent)
            m_pObjectsManager->m_pCurrent->CheatStep(control);
        break;
    default:
        break;
    }
}

QSTATUS CHiddenObjectsWorld::OnCommand(int32_t code, uintptr_t argument)
{
    CObjectsBase* menu = m_pObjectsManager ? m_pObjectsManager->GetMenuObject() : nullptr;
    // The kind is checked before the static cast, because the cast itself would accept any object.
    // The page commands do nothing when this is null.
    CObjectsInterfaceMenu* menuObject =
        (menu && menu->m_nKind == OBJECT_KIND_MENU) ? static_cast<CObjectsInterfaceMenu*>(menu) : nullptr;
    switch (code) {
    case WORLD_COMMAND_MENU_LAYOUT:
        if (menu)
            menu->UpdateComponents();
        break;
    case WORLD_COMMAND_SKIP_STEP:
        if (m_pSharedInfos->m_bDeveloperMode)
            SkipStep(false);
        break;
    case WORLD_COMMAND_PAGE_MORE:
        // Each page command works only from one page: main to more, more to the next, and more
        // back to main. A command that arrives late, after the page has changed, is therefore
        // ignored.
        if (menuObject && menuObject->m_nPage == MENU_PAGE_MAIN)
            menuObject->SetMenuState(MENU_PAGE_MORE);
        break;
    case WORLD_COMMAND_PAGE_NEXT:
        if (menuObject && menuObject->m_nPage == MENU_PAGE_MORE)
            menuObject->SetMenuState(MENU_PAGE_MORE_NEXT);
        break;
    case WORLD_COMMAND_PAGE_BACK:
        if (menuObject && menuObject->m_nPage == MENU_PAGE_MORE)
            menuObject->SetMenuState(MENU_PAGE_MAIN);
        break;
    default:
        break;
    }
    return QS_OK;
}

QSTATUS CHiddenObjectsWorld::OnMessage(const SWorldMessage* msg)
{
    if (QFailed(CManagedWorld::OnMessage(msg)))
        return QS_FAIL;
    SharedInfos* shared = m_pSharedInfos;
    if (msg->message == WORLDMSG_KEYDOWN) {
        // The gamma reset sits outside the developer mode test, so any player can use this key to
        // recover a picture that has become unreadable.
        if (msg->wParam == KEY_QUOTE && m_pGammaRamp)
            m_pGammaRamp->SetGamma(WORLD_GAMMA_RESET_LEVEL);
        if (shared->m_bDeveloperMode) {
            switch (msg->wParam) {
            case KEY_RETURN:
            case KEY_F4:
                // The held control key is passed on to the scene's CheatStep, which is the only
                // place SkipStep uses it.
                SkipStep(m_pContext->m_abKeyHeld[KEY_CONTROL] != 0);
                break;
            case KEY_MULTIPLY:
                // Multiply restores normal speed and divide sets it to 0, while add and subtract
                // move it by one step from wherever it stands.
                m_fSpeedFactor = 1.0f;
                break;
            case KEY_ADD:
                m_fSpeedFactor += WORLD_SPEED_STEP;
                break;
            case KEY_SUBTRACT:
                m_fSpeedFactor -= WORLD_SPEED_STEP;
                break;
            case KEY_DIVIDE:
                m_fSpeedFactor = 0.0f;
                break;
            case KEY_F2:
                // Both switches are read by RenderDeveloperTextStep, so a change shows in the next
                // drawing.
                shared->m_bShowLevelLine = !shared->m_bShowLevelLine;
                break;
            case KEY_F3:
                shared->m_bShowObjectText = !shared->m_bShowObjectText;
                break;
            default:
                break;
            }
        }
    } else if (msg->message == WORLDMSG_SYSCOMMAND) {
        // No system menu from the keyboard.
        if (msg->wParam == WORLDSYSCMD_KEYMENU && WorldMessageHigh(msg->lParam) <= 0)
            return QS_FAIL;
    }
    // Keys and messages that no case takes also end here, so an unhandled one does not count as a
    // failure.
    return QS_OK;
}
