/*
 * Sets the defaults of the block the game objects read and derives its scales and matrices from
 * the layout. InitSharedInfosEx comes first; UpdateObjectViews then overwrites the interface,
 * popup and scene values and has to run again whenever the layout or the screen sizes change.
 */
#include "HiddenObjects/src.v3/core/SharedInfosEx.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

void InitSharedInfosEx(SharedInfosEx* ex)
{
    // Only these fields are written; the service pointers, scroll offsets and scene bounds keep
    // what the block already held.
    ex->m_fScreenScaleX = ex->m_fScreenScaleY = 1.0f;
    ex->m_fInterfaceScaleX = ex->m_fInterfaceScaleY = 1.0f;
    MatrixIdentity(&ex->m_matInterface);
    MatrixIdentity(&ex->m_matPopup);
    MatrixIdentity(&ex->m_matScene);
    MatrixIdentity(&ex->m_matScrollScene);
    ex->m_fScrollScale = 1.0f;
    ex->m_fZoom = 1.0f;
    ex->m_fMaxZoom = 1.0f;
    ex->m_fGlobalTextScale = 1.0f;
    ex->m_colorText = 0xFFFFFFFF;
    ex->m_colorScore = 0xFFFFFFFF;
    ex->m_afTextSize[0] = ex->m_afTextSize[1] = 30.0f;
    ex->m_afScoreSize[0] = ex->m_afScoreSize[1] = 30.0f;
    ex->m_nHighlightObject = -1;
    ex->m_nHighlightElement = -1;
    ex->m_pHighlightModel = nullptr;
    ex->m_nHighlightZone = -1;
    ResetSharedEffects(&ex->m_effects);
}

void SetGameBaseName(SharedInfosEx* ex, const char16_t* rawFolder, const char* appName)
{
    // %S takes the narrow application name into the wide string; a NULL part counts as empty.
    StrFormatW(ex->m_szBaseName, GAME_BASE_NAME_SIZE, u"%s%S", rawFolder ? rawFolder : u"", appName ? appName : "");
}

void UpdateObjectViews(SharedInfosEx* ex, const WorldContext* context, const SDesignLayout* layout, float textScale)
{
    // A scale that is zero or negative becomes 1, so the matrices never collapse.
    const float sx = layout->fScaleX > 0.0f ? layout->fScaleX : 1.0f;
    const float sy = layout->fScaleY > 0.0f ? layout->fScaleY : 1.0f;
    // A real width of 1920 over a virtual 960 gives 2; with sx 0.5 the screen scale is then 1. A
    // virtual width of 0 gives 1 instead of a division by zero.
    const float realPerVirtualX =
        context->m_nVirtualWidth ? (float)context->m_nRealWidth / (float)context->m_nVirtualWidth : 1.0f;
    const float realPerVirtualY =
        context->m_nVirtualHeight ? (float)context->m_nRealHeight / (float)context->m_nVirtualHeight : 1.0f;
    ex->m_fInterfaceScaleX = sx;
    ex->m_fInterfaceScaleY = sy;
    ex->m_fScreenScaleX = sx * (realPerVirtualX > 0.0f ? realPerVirtualX : 1.0f);
    ex->m_fScreenScaleY = sy * (realPerVirtualY > 0.0f ? realPerVirtualY : 1.0f);
    // Screen items fill the virtual screen from its corner; scene items keep the design area centred.
    MatrixIdentity(&ex->m_matInterface);
    ex->m_matInterface.m[0] = sx;
    ex->m_matInterface.m[5] = sy;
    // Copied before the offsets go in, so the interface matrix stays without translation while the
    // scene gets it.
    ex->m_matScene = ex->m_matInterface;
    ex->m_matScene.m[12] = ex->m_fScreenOffsetX = layout->fOffsetX;
    ex->m_matScene.m[13] = ex->m_fScreenOffsetY = layout->fOffsetY;
    // Popups and toolbox sit on the design area like the unzoomed scene.
    ex->m_matPopup = ex->m_matScene;
    // Each call puts the scroll matrix back to the plain scene view, so any scroll or zoom held in
    // it must be applied again afterwards.
    ex->m_matScrollScene = ex->m_matScene;
    ex->m_fGlobalTextScale = textScale > 0.0f ? textScale : 1.0f;
}
