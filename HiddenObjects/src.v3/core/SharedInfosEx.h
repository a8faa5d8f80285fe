// The part of the game's shared block that the game objects read: the base name of the game
// files, the view matrices, the screen measures of the layout, text sizes, scrolling and the
// highlighted item. Plain data inside SharedInfos (zero-filled, then InitSharedInfosEx).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/SharedEffects.h"
#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct SharedInfos;
struct SDesignLayout;
class CObjectServices;
class CPointerServices;
class CObjectsManagerServices;
class CItemAccess;
class CSceneObjects;
class CCommandTable;
class CScriptAccess;
class CTutorialCue;
class CChapterAccess;
class CProfileGames;
class CSceneChange;
class CScriptServices;
class CMotionServices;
class CPlayerNotices;
class CProfileServices;
struct SObjectHosts;
class C3DObject;

constexpr int GAME_BASE_NAME_SIZE = 64;

struct SharedInfosEx {
    // "_raw.full.Win32/" and the application name: every game file name starts with it.
    char16_t m_szBaseName[GAME_BASE_NAME_SIZE];
    // The other managers as the objects reach them: the world's own, or a test's doubles.
    CObjectServices* m_pObjectServices;
    CPointerServices* m_pPointerServices;
    CObjectsManagerServices* m_pObjectsManagerServices;
    // What the fade, scale, position and effect managers read of items (NULL: the object model).
    CItemAccess* m_pItemAccess;
    // The scene's objects, the command table, the scripts and the tutorial as the managers and
    // objects below them reach them (NULL: none).
    CSceneObjects* m_pSceneObjects;
    CCommandTable* m_pCommandTable;
    CScriptAccess* m_pScriptAccess;
    CTutorialCue* m_pTutorialCue;
    // The chapters, the profiles' games and the managers a scene change resets (NULL: none).
    CChapterAccess* m_pChapterAccess;
    CProfileGames* m_pProfileGames;
    CSceneChange* m_pSceneChange;
    // The other managers as the script manager reaches them (NULL: none).
    CScriptServices* m_pScriptServices;
    // The sounds and font symbols as the motion layer reaches them (NULL: none).
    CMotionServices* m_pMotionServices;
    // Failures the game survives, for the player (NULL: none are kept).
    CPlayerNotices* m_pNotices;
    // The chapters, the construction's ids and the managers' chunks as the profiles reach them.
    CProfileServices* m_pProfileServices;
    // The services of the interface and level objects (NULL: none).
    const SObjectHosts* m_pObjectHosts;

    uint8_t m_nTextureLevel;         // texture quality level of the models
    uint8_t m_bScrollTextures;       // scrolling scenes load their textures one level lower

    // Real pixels per item unit on each axis (W = real width / m_fScreenScaleX).
    float m_fScreenScaleX;
    float m_fScreenScaleY;
    // Virtual units per item unit of the interface.
    float m_fInterfaceScaleX;
    float m_fInterfaceScaleY;
    C3DMatrix m_matInterface;
    C3DMatrix m_matPopup;            // popups and toolbox
    C3DMatrix m_matScene;
    C3DMatrix m_matScrollScene;

    // Scrolling scene camera.
    uint8_t m_bScrolling;
    float m_fScrollOffsetX;
    float m_fScrollOffsetY;
    float m_fScrollScale;
    float m_fZoom;                   // scene zoom of the objects manager
    // Scene camera: the design area's offset on the virtual screen, the scene's bounds in item
    // units (left, top, right, bottom) and the largest zoom asked for.
    float m_fScreenOffsetX;
    float m_fScreenOffsetY;
    float m_afSceneBounds[4];
    float m_fMaxZoom;

    // Texts of the items.
    float m_fGlobalTextScale;
    C3DColor m_colorText;
    C3DColor m_colorScore;
    float m_afTextSize[2];
    float m_afScoreSize[2];

    // Highlighted item (-1 none).
    int32_t m_nHighlightObject;
    int32_t m_nHighlightElement;
    C3DObject* m_pHighlightModel;
    int32_t m_nHighlightZone;

    // The storm and dimming that every object's item effects share.
    SSharedEffects m_effects;
};

// Defaults: identity matrices, unit scales, no highlight, the shared effects at their start.
void InitSharedInfosEx(SharedInfosEx* ex);
// Base name from the raw folder and the application name (narrow).
void SetGameBaseName(SharedInfosEx* ex, const char16_t* rawFolder, const char* appName);
// Screen scales and view matrices from the world's design layout: item units are design units.
void UpdateObjectViews(SharedInfosEx* ex, const WorldContext* context, const SDesignLayout* layout,
                       float textScale);
