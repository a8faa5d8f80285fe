// The game block shared by the world, the managers and the game objects (reached through
// WorldContext::m_pSharedInfos).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/SharedInfosEx.h"
#include "Qualtro3D/3DTypes.h"

// Size and colour of one text style.
struct STextStyle {
    float fWidth;
    float fHeight;
    C3DColor color;
};

// Place of the design area inside the virtual screen.
struct SDesignLayout {
    float fOffsetX;
    float fOffsetY;
    float fScaleX;
    float fScaleY;
};

struct SharedInfos : SharedInfosEx {
    uint8_t bReserved0;          // not used by the world; kept with the block's layout
    uint8_t m_bInRender;         // set for the duration of Render
    uint8_t m_bLoading;          // a screen change is loading
    uint8_t m_bQuit;             // quit requested: the next update fails
    uint8_t m_bPrefetchFlag;     // the social links are offered (prefetch.params byte 2; default 1)
    uint8_t m_bDeveloperMode;
    uint8_t m_bNoProfileSave;    // developer access: no profile is ever saved
    uint8_t bReserved1;          // not used by the world; kept with the block's layout
    float m_fDebugTextX;
    float m_fDebugTextY;
    uint8_t m_bShowObjectText;   // F3
    uint8_t m_bShowLevelLine;    // F2
    char16_t m_szRawFolder[32];
    int32_t m_nAppNameLength;
    char m_szAppNameNarrow[32];
    char16_t m_szMainWebUrl[260];

    // Design size and layout.
    float m_fDesignWidth;
    float m_fDesignHeight;
    SDesignLayout m_layout;
    SDesignLayout m_layoutZoom;  // copy used by the small-screen zoom
    float m_afSafeRect[4];       // left, top, right, bottom in design units
    float m_fOverflowX;
    float m_fOverflowY;
    float m_afVisibleRect[4];    // visible rectangle in design units: left, top, right, bottom
    C3DMatrix m_layoutMatrix;
    float m_afLayoutScale[3];    // 1.0 at construction

    // Scale block.
    float m_fScaleX;
    float m_fScaleY;
    float m_fTextScaleBase;
    float m_fTextScale;
    uint8_t m_nAssetHalvings;
    uint8_t m_bSmallScreen;
    int32_t m_nAssetClassId;

    // Settings read by the world load.
    float m_fSpecialTextRatio;
    float m_fMinizSpecialRatio;
    float m_fDiagonalInchRef;
    float m_fMaxZoomRefRatio;
    float m_fDefaultFadeSeconds;
    float m_fDefaultTransitionRatioSeconds;
    uint8_t m_bNoTransitionShader;   // the transition shader did not load: plain fades stand in
    float m_fMenuButtonsSizeRatio;
    float m_fGlobalTextRatio;

    // Text styles.
    STextStyle m_styleCredits;
    STextStyle m_styleToolbar;
    C3DColor m_colorToolbarDroppable;
    STextStyle m_styleInfos;
    STextStyle m_styleInventory;
    STextStyle m_styleMonitor;
    STextStyle m_styleParticuleText;
    STextStyle m_stylePopup;
    float m_fPopupTextSizeBorder;
    STextStyle m_styleNarrator;
    STextStyle m_styleMessage;
    STextStyle m_styleTuto;

    int32_t m_nReservedA;  // -1 at construction; for the game objects, not read by the world
    int32_t m_nReservedB;  // -1 at construction; for the game objects, not read by the world
    int32_t m_nProfileIndex;
    int32_t m_nLanguage;         // 0..16, 17 = none
    float m_fMusicVolume;
    float m_fSoundsVolume;
    int16_t m_nBrightness;

    uint8_t m_bEnableFacebook;
    char16_t m_szFacebookUrl[260];
    uint8_t m_bEnableTwitter;
    char16_t m_szTwitterUrl[260];
    char16_t m_szPendingLink[260];

    // Developer access code typed as a profile name (empty: no developer access).
    char m_szDeveloperCode[64];
};
