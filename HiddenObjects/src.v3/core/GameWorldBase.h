// The game world as the layers below it reach it: the managed world with the game's managers
// (one pointer each, NULL until the world makes it), the shared block, the screen state and the
// few world operations the managers call. The game world (world/) is its one implementation.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/PlayerNotices.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"

// World states.
enum {
    WORLD_STATE_IDLE = 0,
    WORLD_STATE_SPLASH = 1,
    WORLD_STATE_REQUESTED_VIDEO = 2,
    WORLD_STATE_REQUESTED_PICTURE = 3,
    WORLD_STATE_LANGUAGE = 4,
    WORLD_STATE_LOAD_WORLD = 5,
    WORLD_STATE_CHANGE_OBJECT = 6,
    WORLD_STATE_CHANGE_OBJECT_END = 7,
    WORLD_STATE_PLAYING = 8,
};

// Enable flag of the world's and the shell's trace lines (0: off, as in a normal run).
extern uint32_t g_nWorldTraceLog;

class CChunk;
class CChunkDocument;
class CProfileManager;
class CExtraTextManager;
class CObjectiveManager;
class CPopupManager;
class CToolboxManager;
class CObjectsManager;
class CScriptManager;
class CCommandManager;
class CPositionManager;
class CRotationManager;
class CScalingManager;
class CFadeManager;
class CShaderManager;
class CDragDropManager;
class CChaptersManager;
class CTimerManager;
class CSurroundManager;
class CTutoManager;
class CSplashscreens;
class CTransitions;
class CParticules;
class CFlashlight;
class CLoading;
class CBorders;
class CAbuse;
class CTouchScreen;
class CCursors;
class CProgressBar;
class CObstruction;
class CGroups;
class CLabels;

class CGameWorldBase : public CManagedWorld {
public:
    explicit CGameWorldBase(WorldContext* context) : CManagedWorld(context) {}

    SharedInfos* GetSharedInfos() const { return m_pSharedInfos; }
    int32_t GetState() const { return m_nState; }
    void SetState(int32_t state) { m_nState = state; }

    // Places a design area of DW x DH in the virtual screen (scale, offsets, safe rectangle, overflow).
    static bool ComputeDesignLayout(float virtualWidth, float virtualHeight, float designWidth, float designHeight,
                                    uint32_t halvings, bool keepBottom, SDesignLayout* layout, float* safeRect,
                                    float* overflow);

    // The profile chunk of the manager whose row in the world's table names this id, written (the
    // chunk is made in the document) or read; a world without that manager writes and reads nothing.
    virtual QSTATUS SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving) = 0;
    // Starts the screen transition to another world state.
    virtual QSTATUS StartTransition(int32_t nextState, int32_t kind, int32_t argument) = 0;
    // The loading screen's progress bar.
    virtual void SetProgressRange(uint32_t first, uint32_t last) = 0;
    virtual QSTATUS StepProgress() = 0;
    // The menu's requests: a web link kept until the player confirms quitting (an empty link
    // drops it), the interface language (behind a transition), and the end of the program.
    virtual void QueueWebLink(const char16_t* link) {}
    virtual QSTATUS ChangeLanguage(uint32_t language) { return QS_FAIL; }
    void RequestQuit() { ManagedPlatform().PostQuit(); }

    int32_t m_nState = 0;
    CProfileManager* m_pProfileManager = nullptr;
    CExtraTextManager* m_pExtraTextManager = nullptr;
    CObjectiveManager* m_pObjectiveManager = nullptr;
    CPopupManager* m_pPopupManager = nullptr;
    CToolboxManager* m_pToolboxManager = nullptr;
    CObjectsManager* m_pObjectsManager = nullptr;
    CScriptManager* m_pScriptManager = nullptr;
    CCommandManager* m_pCommandManager = nullptr;
    CPositionManager* m_pPositionManager = nullptr;
    CRotationManager* m_pRotationManager = nullptr;
    CScalingManager* m_pScalingManager = nullptr;
    CFadeManager* m_pFadeManager = nullptr;
    CShaderManager* m_pShaderManager = nullptr;
    CDragDropManager* m_pDragDropManager = nullptr;
    CChaptersManager* m_pChaptersManager = nullptr;
    CTimerManager* m_pTimerManager = nullptr;
    CSurroundManager* m_pSurroundManager = nullptr;
    CTutoManager* m_pTutoManager = nullptr;
    CSplashscreens* m_pSplashscreens = nullptr;
    CTransitions* m_pTransitions = nullptr;
    CParticules* m_pParticules = nullptr;
    CFlashlight* m_pFlashlight = nullptr;
    CLoading* m_pLoading = nullptr;
    CBorders* m_pBorders = nullptr;
    CAbuse* m_pAbuse = nullptr;
    CTouchScreen* m_pTouchScreen = nullptr;
    CCursors* m_pCursors = nullptr;
    CProgressBar* m_pProgressBar = nullptr;
    CObstruction* m_pObstruction = nullptr;
    CGroups* m_pGroups = nullptr;
    CLabels* m_pLabels = nullptr;
    int32_t m_nMainFontType = 0;
    // Failures the game survives, for the player (the shell shows them).
    CPlayerNotices m_notices;

protected:
    SharedInfos* m_pSharedInfos = nullptr;
};
