// The world's side of what the interface and level objects ask besides the object services.
#include "HiddenObjects/src.v3/world/WorldServices.h"

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"

// The caller's screen services are kept as a plain pointer, so they must stay alive as long as
// m_hosts is used. The other entries set here point back to this one object, which answers for all
// those interfaces itself. A member-by-member copy of this object would therefore still lead to
// the first one through its table.
CWorldObjectHosts::CWorldObjectHosts(CHiddenObjectsWorld* world, const SScreenServices* screen) : m_pWorld(world)
{
    m_hosts.screen = screen;
    m_hosts.flashlight = this;
    m_hosts.popups = this;
    m_hosts.tuto = this;
    m_hosts.motion = this;
    m_hosts.profiles = this;
    m_hosts.menu = this;
}

// ---------------------------------------------------------------------------------------------
// Flashlight

void CWorldObjectHosts::ResetFlashlight()
{
    // The flashlight is looked up in the world on each call instead of being kept here, so one
    // that is created, replaced or removed later needs no update in this class. Without one the
    // call does nothing.
    if (CFlashlight* light = m_pWorld->m_pFlashlight)
        light->Reset();
}

void CWorldObjectHosts::UpdateFlashlight()
{
    if (CFlashlight* light = m_pWorld->m_pFlashlight)
        light->Update();
}

void CWorldObjectHosts::RenderFlashlight()
{
    if (CFlashlight* light = m_pWorld->m_pFlashlight)
        light->Render();
}

void CWorldObjectHosts::PressFlashlight(float x, float y, int32_t flag)
{
    // The position and flag go on unchanged; a press without a flashlight is dropped and the
    // caller is not told.
    if (CFlashlight* light = m_pWorld->m_pFlashlight)
        light->OnMouseDown(x, y, flag);
}

// ---------------------------------------------------------------------------------------------
// Popup texts and label pages

bool CWorldObjectHosts::HasNamedText(const char* name)
{
    CExtraTextManager* texts = m_pWorld->m_pExtraTextManager;
    // The name is tested first, so a null name gives false without a search. Index 0 is a valid
    // hit, hence the test for 0 and above: a result of 0 means found, -1 means not found.
    return name && texts && texts->FindExtraText(name) >= 0;
}

QSTATUS CWorldObjectHosts::ShowNamedText(const char* name)
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    // A missing popup manager is reported as a failure, so the caller can tell that no text went
    // up.
    return popups ? popups->ShowPopupTextByName(name) : QS_FAIL;
}

int32_t CWorldObjectHosts::GetCurrentObjective()
{
    CObjectiveManager* objectives = m_pWorld->m_pObjectiveManager;
    // Without an objective manager the answer is -1, not 0, so that it can't be taken for an
    // objective with index 0.
    return objectives ? objectives->GetCurrentObjective() : -1;
}

QSTATUS CWorldObjectHosts::ShowObjectiveText(int32_t objective)
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    return popups ? popups->ShowPopupText(objective) : QS_FAIL;
}

QSTATUS CWorldObjectHosts::ShowCommonText(int32_t popupsObject, int32_t text, bool narrator)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    // Both managers are checked before anything is written, so a failure here leaves
    // m_nPopupsObject as it was.
    if (!objects || !popups)
        return QS_FAIL;
    // The popup object must be set before the text is shown. The index stays in the objects
    // manager after this call, even if showing the text fails, and
    // CWorldObjectServices::GetPopupBandHeight later finds the popup frame through this same
    // field.
    objects->m_nPopupsObject = popupsObject;
    return popups->ShowCommonPopupText(text, narrator);
}

bool CWorldObjectHosts::IsLabelPageShown()
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    // Label pages count from 0, so page 0 is already a shown page and only a negative number means
    // none.
    return popups && popups->GetLabelPage() >= 0;
}

QSTATUS CWorldObjectHosts::BuildLabelTextures()
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    // Having no popup manager counts as success here, unlike in the text methods above: there is
    // no table to build, so a caller that stops on errors can go on.
    return popups ? popups->BuildLabelTextureTable() : QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Tutorial bubble

QSTATUS CWorldObjectHosts::ClickInBubble(float x, float y, int32_t flag)
{
    CTutoManager* tuto = m_pWorld->m_pTutoManager;
    // Both bubble methods return QS_FAIL when there is no tutorial manager, so that result alone
    // does not show that the bubble refused the event.
    return tuto ? tuto->OnClickInBubble(x, y, flag) : QS_FAIL;
}

QSTATUS CWorldObjectHosts::MoveInBubble(float x, float y, void* result)
{
    CTutoManager* tuto = m_pWorld->m_pTutoManager;
    return tuto ? tuto->OnMouseMoveInBubble(x, y, result) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Particles and fades

QSTATUS CWorldObjectHosts::AddHintParticle(C3DVector position, const C3DMatrix* parent, float seconds)
{
    CParticules* particles = m_pWorld->m_pParticules;
    // The last argument is fixed at 0, so callers of this interface have no say in it.
    return particles ? particles->AddHintParticle(position, parent, seconds, 0) : QS_FAIL;
}

CParticule* CWorldObjectHosts::AddStar(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                       float life, C3DColor color, const C3DMatrix* parent)
{
    CParticules* particles = m_pWorld->m_pParticules;
    // The result is null when there is no particle manager, so callers must test it before they
    // use the star or keep it for RemoveParticle.
    return particles ? particles->AddStarAt(position, textureSlot, sprite, curve, life, color, parent) : nullptr;
}

void CWorldObjectHosts::RemoveParticle(CParticule* particle)
{
    if (CParticules* particles = m_pWorld->m_pParticules)
        particles->RemoveParticle(particle);
}

bool CWorldObjectHosts::IsFading()
{
    CFadeManager* fades = m_pWorld->m_pFadeManager;
    // One fade in the list is enough to answer true; no fade manager means nothing is fading.
    return fades && fades->GetFadeCount() > 0;
}

// ---------------------------------------------------------------------------------------------
// Profiles

int32_t CWorldObjectHosts::GetProfileCount()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetProfileCount() : 0;
}

bool CWorldObjectHosts::IsNoProfile()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    // A missing manager counts as having no profile. This agrees with the other fallbacks of this
    // group: a count of 0, a null record and a current index of -1.
    return !profiles || profiles->IsNoProfile();
}

ProfileRecord* CWorldObjectHosts::GetProfile(int32_t slot)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetProfile(slot) : nullptr;
}

ProfileRecord* CWorldObjectHosts::GetCurrentProfile()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetCurrentProfile() : nullptr;
}

int32_t CWorldObjectHosts::GetCurrentIndex()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetCurrentIndex() : -1;
}

void CWorldObjectHosts::SetCurrentProfile(int32_t slot)
{
    if (CProfileManager* profiles = m_pWorld->m_pProfileManager)
        profiles->SetCurrentProfile(slot);
}

QSTATUS CWorldObjectHosts::DeleteProfile(int32_t slot)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->DeleteProfile(slot) : QS_FAIL;
}

QSTATUS CWorldObjectHosts::RenameProfile(int32_t slot, const char16_t* name)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->RenameProfile(slot, name) : QS_FAIL;
}

QSTATUS CWorldObjectHosts::EndGame(int32_t slot, bool save)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->EndGame(slot, save) : QS_FAIL;
}

uint32_t CWorldObjectHosts::FormatProfileTime(int32_t slot, char16_t* out, uint32_t capacity)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    if (profiles)
        return profiles->FormatProfileTime(slot, out, capacity);
    // Without a profile manager the caller still gets a terminated, empty text and a length of 0.
    // The terminator needs room for one character, so a null buffer or a capacity of 0 is left
    // alone.
    if (out && capacity)
        out[0] = 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Menu

SManagedTextStyle CWorldObjectHosts::GetMenuStyle() { return m_pWorld->m_styleMenu; }

bool CWorldObjectHosts::HasMusic() { return m_pWorld->m_pMusicManager != nullptr; }

float CWorldObjectHosts::GetMusicVolume()
{
    // A result of 0 can mean silence or no music manager; HasMusic tells the two apart.
    return m_pWorld->m_pMusicManager ? m_pWorld->m_pMusicManager->GetVolume() : 0.0f;
}

void CWorldObjectHosts::SetMusicVolume(float volume)
{
    if (CMusicManager* music = m_pWorld->m_pMusicManager) {
        // The level reaches the manager only through this field, because the call below passes -1
        // instead of the volume. The field must therefore be set first, or that call would run
        // with the old level still stored.
        music->m_fVolume = volume;
        music->SetVolume(-1.0f, true);
    }
}

// This asks for the audio engine as well as the surround manager, while the two sound volume
// methods below need only the surround manager. They can thus read and store a level even when
// this returns false.
bool CWorldObjectHosts::HasSounds() { return m_pWorld->m_pAudioEngine && m_pWorld->m_pSurroundManager; }

float CWorldObjectHosts::GetSoundVolume()
{
    return m_pWorld->m_pSurroundManager ? m_pWorld->m_pSurroundManager->GetSoundVolume() : 0.0f;
}

void CWorldObjectHosts::SetSoundVolume(float volume)
{
    if (CSurroundManager* sounds = m_pWorld->m_pSurroundManager)
        sounds->SetSoundVolume(volume);
}

void CWorldObjectHosts::ToggleFullscreen()
{
    WorldContext* context = m_pWorld->GetContext();
    // The negated flag asks for the mode the window is not in: if m_bFullscreen is set, false is
    // passed and the game goes to a window. If the switch fails, the world is asked to quit
    // instead of running on after a failed change.
    if (QFailed(m_pWorld->SwitchFullscreen(HO_WINDOW_CLASS, m_pWorld->m_szAppName, !context->m_bFullscreen, false,
                                           nullptr)))
        m_pWorld->RequestQuit();
}

void CWorldObjectHosts::QueueWebLink(const char16_t* link) { m_pWorld->QueueWebLink(link); }

QSTATUS CWorldObjectHosts::ChangeLanguage(uint32_t language) { return m_pWorld->ChangeLanguage(language); }

QSTATUS CWorldObjectHosts::StartGame()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    // The game start is left to the objects manager, always with 0 as its argument; without that
    // manager it fails.
    return objects ? objects->StartGame(0) : QS_FAIL;
}

uint32_t CWorldObjectHosts::GetDataFileSource() { return m_pWorld->GetDataFileSource(); }

CStream* CWorldObjectHosts::OpenDataFile(const char16_t* path) { return m_pWorld->OpenResourceStream(path, 1); }

int32_t CWorldObjectHosts::GetMainFontType() { return m_pWorld->m_nMainFontType; }

C3DVector CWorldObjectHosts::GetDragPush()
{
    // The push starts at zero, so the caller gets a vector it can add without a test when there is
    // no objects manager or no inertia object.
    C3DVector push = {0.0f, 0.0f, 0.0f};
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    if (CDraggingInertia* inertia = objects ? objects->GetInertia() : nullptr)
        inertia->GetInertiaOffset(&push);
    return push;
}
