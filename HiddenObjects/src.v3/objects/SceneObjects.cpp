// The objects layer's services in the world's shared block.
#include "HiddenObjects/src.v3/objects/SceneObjects.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/SceneChange.h"
#include "HiddenObjects/src.v3/objects/ScriptAccess.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"
#include "Qualtro3D/3DWorld.h"

// Looks up the objects layer's services through the world: each getter follows the context to its
// shared block and returns the pointer stored there. Both steps are checked, so a null context or
// a world without a shared block gives null, the same answer as a service that is not set in the
// block. A caller therefore has one result to test, and nothing here creates, copies or frees a
// service.
CSceneObjects* GetSceneObjects(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pSceneObjects : nullptr;
}

CScriptAccess* GetScriptAccess(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pScriptAccess : nullptr;
}

CTutorialCue* GetTutorialCue(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pTutorialCue : nullptr;
}

CChapterAccess* GetChapterAccess(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pChapterAccess : nullptr;
}

CProfileGames* GetProfileGames(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pProfileGames : nullptr;
}

CSceneChange* GetSceneChange(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pSceneChange : nullptr;
}
