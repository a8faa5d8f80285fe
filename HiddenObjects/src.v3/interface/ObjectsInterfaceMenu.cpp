#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"

#include "HiddenObjects/src.v3/core/DeveloperCode.h"
#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DTimer.h"

void CObjectsInterfaceMenu::SetMenuState(int32_t page)
{
    m_nPage = page;
    if (m_pContext->m_pTimerFactor)
        m_pContext->m_pTimerFactor->SkipNextFrame();
}

QSTATUS CObjectsInterfaceMenu::ValidateProfileName(const char16_t* typed)
{
    if (!typed)
        return QS_OK;
    char16_t name[64];
    while (*typed == u' ')
        typed++;
    uint32_t n = 0;
    for (; typed[n] && n + 1 < 64; n++)
        name[n] = typed[n];
    while (n > 0 && name[n - 1] == u' ')
        n--;
    name[n] = 0;
    if (!n)
        return QS_OK;
    CGameWorldBase* world = GameWorld(m_pContext);
    SharedInfos* shared = world->GetSharedInfos();
    int32_t match = MatchDeveloperCode(shared->m_szDeveloperCode, name);
    if (match) {
        shared->m_bDeveloperMode = 1;
        shared->m_bNoProfileSave = 1;
        world->StartTransition(world->GetState(), TRANSITION_SQUARES, 0);
        return match == 2 ? QS_FAIL : QS_OK;
    }
    return QS_OK;
}
