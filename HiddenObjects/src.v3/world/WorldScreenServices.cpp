/*
 * Serves the screen and sound managers through nine small interfaces, all implemented by one
 * object. The constructor fills a table with that object under each interface, and managers
 * receive the table, so they depend on the interfaces and not on the world. A call then goes from
 * the table to this object, which reads the wanted manager from the world and forwards the
 * request. Missing managers give -1, 0, null or false to queries, while commands fail or do
 * nothing.
 */
#include "HiddenObjects/src.v3/world/WorldScreenServices.h"

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"

// The world and the scene are kept as plain pointers and are not released here, so both must
// outlive this object.
CWorldScreenServices::CWorldScreenServices(CHiddenObjectsWorld* world, CSceneObjects* scene) : m_pWorld(world)
{
    m_services.scene = scene;
    // Each assignment converts this to a different base class. The table therefore points back
    // into this very object: a copy would carry a table that still leads to the original, and the
    // object must stay where it was built.
    m_services.objects = this;
    m_services.texts = this;
    m_services.resources = this;
    m_services.sounds = this;
    m_services.flow = this;
    m_services.commands = this;
    m_services.popups = this;
    m_services.toolbox = this;
    m_services.tuto = this;
}

// Before the world's services exist, callers get a default-built set instead of a dangling
// reference. It is static, so the reference stays valid for the rest of the run.
const SScreenServices& CHiddenObjectsWorld::GetScreenServices() const
{
    static const SScreenServices none;
    return m_pServices ? m_pServices->screen.Services() : none;
}

// ---------------------------------------------------------------------------------------------
// Objects

CFIFOList* CWorldScreenServices::GetActiveObjects()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->GetActiveList() : nullptr;
}

namespace {

// Returns the address of the field that holds a role's object index, so reading and writing share
// one mapping. Null means no objects manager or a role not listed. A new role needs a case here,
// or GetRoleObject gives -1 and SetRoleObject ignores it.
int32_t* RoleSlot(CObjectsManager* objects, EScreenObjectRole role)
{
    if (!objects)
        return nullptr;
    switch (role) {
    case SCREEN_OBJECT_POPUPS:
        return &objects->m_nPopupsObject;
    case SCREEN_OBJECT_LABELS:
        return &objects->m_nLabelsObject;
    case SCREEN_OBJECT_TOOLBOX:
        return &objects->m_nToolboxObject;
    case SCREEN_OBJECT_TUTO:
        return &objects->m_nTutoObject;
    case SCREEN_OBJECT_LEVEL:
        return &objects->m_nLevelObject;
    }
    return nullptr;
}

}  // namespace

int32_t CWorldScreenServices::GetRoleObject(EScreenObjectRole role)
{
    const int32_t* slot = RoleSlot(m_pWorld->m_pObjectsManager, role);
    // Reads through the address at once and does not keep it. The -1 stands for a role without a
    // slot.
    return slot ? *slot : -1;
}

void CWorldScreenServices::SetRoleObject(EScreenObjectRole role, int32_t index)
{
    if (int32_t* slot = RoleSlot(m_pWorld->m_pObjectsManager, role))
        *slot = index;
}

// Restarts the object in the chapter being played. The objects manager is required, but chapters
// are optional: a game without them passes -1 as the chapter.
QSTATUS CWorldScreenServices::RestartObject(int32_t index)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    if (!objects)
        return QS_FAIL;
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return objects->RestartObject(index, chapters ? chapters->GetCurrentChapter() : -1);
}

// ---------------------------------------------------------------------------------------------
// Texts

CStringsManager* CWorldScreenServices::GetStrings() { return m_pWorld->m_pStringsManager; }

CVessaFont* CWorldScreenServices::GetMainFont() { return m_pWorld->m_pMainFont; }

// True only when the strings manager is there too, since it does the conversion to symbols. This
// is the same pair of conditions that TextToFontSymbols checks.
bool CWorldScreenServices::IsCharsetFont()
{
    return m_pWorld->m_nMainFontType == FONT_TYPE_CHARSET && m_pWorld->m_pStringsManager;
}

// Reads a separate world setting, so it can be true while IsCharsetFont is false.
bool CWorldScreenServices::IsCharsetForced() { return m_pWorld->m_bForceCharsetFont != 0; }

// A null name is answered with -1 here and never reaches the manager. FindLabel does the same.
int32_t CWorldScreenServices::FindExtraText(const char* name)
{
    CExtraTextManager* texts = m_pWorld->m_pExtraTextManager;
    return texts && name ? texts->FindExtraText(name) : -1;
}

// Without a manager the base and the count are both 0, which describes an empty range.
int32_t CWorldScreenServices::GetExtraTextBase()
{
    CExtraTextManager* texts = m_pWorld->m_pExtraTextManager;
    return texts ? texts->GetBaseIndex() : 0;
}

uint32_t CWorldScreenServices::GetExtraTextCount()
{
    CExtraTextManager* texts = m_pWorld->m_pExtraTextManager;
    return texts ? texts->GetCount() : 0;
}

// The count is 0 without labels, in line with GetLabel giving null and FindLabel giving -1.
uint32_t CWorldScreenServices::GetLabelCount()
{
    CLabels* labels = m_pWorld->m_pLabels;
    return labels ? labels->GetCount() : 0;
}

const LabelRecord* CWorldScreenServices::GetLabel(int32_t group)
{
    CLabels* labels = m_pWorld->m_pLabels;
    return labels ? labels->GetLabel(group) : nullptr;
}

int32_t CWorldScreenServices::FindLabel(const char* name)
{
    CLabels* labels = m_pWorld->m_pLabels;
    return labels && name ? labels->FindLabel(name) : -1;
}

// ---------------------------------------------------------------------------------------------
// Resources

uint32_t CWorldScreenServices::GetTextureSource() { return m_pWorld->GetTextureSource(); }

uint32_t CWorldScreenServices::GetVideoSource() { return m_pWorld->GetVideoSource(); }

int32_t CWorldScreenServices::GetPlatform() { return m_pWorld->m_nPlatform; }

// The packer is a member of the world and so has an address even when no file is open. Its file
// pointer tells whether it can be used, and null is returned when it cannot.
ResPacker* CWorldScreenServices::GetExternalPacker()
{
    return m_pWorld->m_externalPacker.pFile ? &m_pWorld->m_externalPacker : nullptr;
}

CScreenshot* CWorldScreenServices::GetScreenshot() { return m_pWorld->m_pScreenshot; }

// ---------------------------------------------------------------------------------------------
// Sounds and transitions

void CWorldScreenServices::PlayDefaultClick()
{
    // The three click sounds are silent without a surround manager, and the caller is not told.
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayDefaultClick();
}

void CWorldScreenServices::PlayNullClick()
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayNullClick();
}

void CWorldScreenServices::PlayAbuseClick()
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayAbuseClick();
}

// Plays the transition alone, with 0 as its argument, and leaves the world's state out of it.
// ChangeState goes through the world and names the state that follows.
void CWorldScreenServices::StartTransition(int32_t kind)
{
    if (CTransitions* transitions = m_pWorld->m_pTransitions)
        transitions->Start(kind, 0);
}

QSTATUS CWorldScreenServices::ChangeState(int32_t nextState, int32_t kind, int32_t argument)
{
    return m_pWorld->StartTransition(nextState, kind, argument);
}

// Queues a command that raises the script's done event for the object. The tag is passed twice, as
// the wait tag and as the event's first value: with tag 7 the call ends in 7, 7, 0, out. The two
// must stay equal for the event to carry the tag being waited on.
QSTATUS CWorldScreenServices::AddResumeCommand(int32_t objectIndex, int32_t waitTag, CommandHandle* out)
{
    CCommandManager* commands = m_pWorld->m_pCommandManager;
    return commands ? commands->AddCommand(objectIndex, COMMAND_KIND_SCRIPT, COMMAND_ACTION_SCRIPT_EVENT,
                                           COMMAND_EVENT_DONE, waitTag, waitTag, 0, out)
                    : QS_FAIL;
}

// Undoes the newest command whoever added it, so call it straight after the AddResumeCommand that
// is to be withdrawn.
void CWorldScreenServices::RemoveLastCommand()
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->RemoveLastCommand();
}

// ---------------------------------------------------------------------------------------------
// Popups and toolbox

bool CWorldScreenServices::IsPopupShown()
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    // Either kind of popup counts, message or text; without a popup manager nothing is shown.
    return popups && (popups->IsPopupMessageShown() || popups->IsPopupTextShown());
}

QSTATUS CWorldScreenServices::ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement)
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    return popups ? popups->ShowPopupMessage(owner, text, ownerElement) : QS_FAIL;
}

QSTATUS CWorldScreenServices::AddPopupCommand(const CommandHandle* handle)
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    return popups ? popups->AddCommand(handle) : QS_FAIL;
}

// An absent toolbox has no requests waiting, so this succeeds, where the popup calls above fail.
QSTATUS CWorldScreenServices::ProcessRequest()
{
    CToolboxManager* toolbox = m_pWorld->m_pToolboxManager;
    return toolbox ? toolbox->ProcessRequest() : QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Tutorial

bool CWorldScreenServices::FindFirstItem(char* list, int32_t caller, const char16_t* builtin, int32_t file,
                                         int32_t line, int32_t* object, int32_t* element)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    SElementListIterator it;
    if (!scripts || !scripts->FindFirstElement(&it, list, caller, builtin, file, line, true))
        return false;
    *object = it.nObject;
    *element = it.nElement;
    return true;
}

// Runs the same script handler that StartGameScripts uses when a game begins with the tutorial
// off.
void CWorldScreenServices::OnTutorialDisabled()
{
    if (CScriptManager* scripts = m_pWorld->m_pScriptManager)
        scripts->OnDisableTutorial();
}

// Passing null names no cursor of its own, which drops the one set before.
void CWorldScreenServices::ResetCursor()
{
    if (CCursors* cursors = m_pWorld->m_pCursors)
        cursors->SetCursor(nullptr);
}

// Records the choice in the current profile, or does nothing if there is none. The bit is set when
// the tutorial is off, despite its name, and GetGame reads it back. The other option bits are
// kept, and this call does not itself save the profile.
void CWorldScreenServices::KeepTutorialOff()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    if (ProfileRecord* profile = profiles ? profiles->GetCurrentProfile() : nullptr)
        profile->nOptions |= PROFILE_OPTION_TUTORIAL;
}
