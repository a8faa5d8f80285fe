// The menu object: loading, the main page's elements, the clicks and the moves between pages.
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/MenuHost.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileSlots.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The script's element keys: the field array (0 texts, 1 buttons, 2 links) and slot each binds.
const struct {
    // Compared whole and case-sensitively. Two keys may share a slot, as the last two rows do, and
    // the later script call then wins.
    const char* szKey;
    int nArray;
    // Index into the array chosen by nArray: the row with array 1 and MENU_BUTTON_03 writes
    // m_anButtons[MENU_BUTTON_03].
    int32_t nSlot;
} MenuElementKeyTable[] = {
    {"menu_text_play", 0, MENU_TEXT_PLAY},
    {"menu_text_continue", 0, MENU_TEXT_CONTINUE},
    {"menu_text_options", 0, MENU_TEXT_OPTIONS},
    {"menu_text_extras", 0, MENU_TEXT_EXTRAS},
    {"menu_text_exit", 0, MENU_TEXT_EXIT},
    {"menu_button_01", 1, MENU_BUTTON_01},
    {"menu_button_02", 1, MENU_BUTTON_02},
    {"menu_button_03", 1, MENU_BUTTON_03},
    {"menu_button_04", 1, MENU_BUTTON_04},
    {"menu_button_05", 1, MENU_BUTTON_05},
    {"menu_button_parent", 1, MENU_BUTTON_PARENT},
    {"menu_button_facebook", 2, MENU_LINK_A},
    {"menu_button_facebook_publish", 2, MENU_LINK_PUBLISH},
    {"menu_button_twitter", 2, MENU_LINK_B},
    {"menu_button_gamecenter", 2, MENU_LINK_GAMECENTER},
    {"menu_button_dalmorix", 2, MENU_LINK_PARTNER_A},
    {"menu_button_pendralux", 2, MENU_LINK_PARTNER_B},
    {"menu_button_harvelin", 2, MENU_LINK_MORE_GAMES},
    {"menu_button_more_games", 2, MENU_LINK_MORE_GAMES},
};

// Takes an element off the page. MakeActive clears the same three bytes and the consumed flag, so
// the two functions must be changed together.
void MakeInactive(SElementInfo* e)
{
    e->m_bTransformDone = e->m_bSkipMesh = e->m_bNoPointer = 1;
    e->m_nFlags |= ELEMENT_CONSUMED;
}

// Besides undoing MakeInactive, this strips the rotate, drop and drag flags, which leaves a menu
// element that can only be clicked.
void MakeActive(SElementInfo* e)
{
    e->m_bTransformDone = e->m_bSkipMesh = e->m_bNoPointer = 0;
    e->m_nFlags &= ~(ELEMENT_CONSUMED | ELEMENT_ROTABLE | ELEMENT_DROPPABLE | ELEMENT_DRAGGABLE);
    e->m_nFlags |= ELEMENT_CLICKABLE;
}

}  // namespace

// The slots need an explicit -1 for "not bound", because 0 is a valid element index.
CObjectsInterfaceMenu::CObjectsInterfaceMenu(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsInterfaceBase(context, OBJECT_KIND_MENU, objectIndex, constructValue)
{
    for (int32_t& e : m_anTexts)
        e = -1;
    for (int32_t& e : m_anButtons)
        e = -1;
    for (int32_t& e : m_anLinks)
        e = -1;
    m_szTypedName[0] = 0;
}

CObjectsInterfaceMenu::~CObjectsInterfaceMenu()
{
    // In a destructor the virtual call resolves to this class's Release, which goes on to the base
    // class's.
    Release();
}

// Sets the page directly: unlike ApplyMenuInput, it consults no transition and runs no action or
// sound.
void CObjectsInterfaceMenu::SetMenuState(int32_t page)
{
    m_nPage = page;
    if (m_pContext->m_pTimerFactor)
        m_pContext->m_pTimerFactor->SkipNextFrame();
}

// ---------------------------------------------------------------------------------------------
// Load and release

QSTATUS CObjectsInterfaceMenu::Load()
{
    if (QFailed(CObjectsInterfaceBase::Load()))
        return QS_FAIL;
    // The bar and the icons are drawn by the game world's renderer: without them the menu has
    // only its lists.
    if (!m_pContext->m_p3DEngine || !Host())
        return LoadLists();
    // The bar is built once. A further Load without a Release keeps it and goes on to the icons
    // and lists.
    if (!m_pBar) {
        C3DTexture* textures[3] = {nullptr, nullptr, nullptr};
        const SharedInfos* shared = Shared();
        // The reduction is set on the shared context, so it is put back to 0 right after the
        // textures load and before the failure check. Otherwise textures loaded later would be
        // reduced as well.
        m_pContext->m_nTextureReduceShift = shared ? shared->m_nAssetHalvings : 0;
        const QSTATUS loaded = LoadButtonTextures(textures);
        m_pContext->m_nTextureReduceShift = 0;
        if (QFailed(loaded))
            return QS_FAIL;
        m_pBar = new (std::nothrow) CMenuButtonBar(m_pContext);
        if (!m_pBar) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        if (QFailed(m_pBar->Create(textures)))
            return QS_FAIL;
    }
    if (QFailed(LoadIcons()))
        return QS_FAIL;
    return LoadLists();
}

QSTATUS CObjectsInterfaceMenu::Release()
{
    delete m_pBar;
    m_pBar = nullptr;
    DeleteMesh(m_pContext, m_pLanguageIcons);
    DeleteMesh(m_pContext, m_pProfileIcons);
    FreeButtonList(m_pProfileRows, m_nProfileRowCount);
    FreeButtonList(m_pNameList, m_nNameCount);
    FreeButtonList(m_pOptions, m_nOptionCount);
    FreeButtonList(m_pNoticeA, m_nNoticeACount);
    FreeButtonList(m_pNoticeB, m_nNoticeBCount);
    FreeButtonList(m_pLanguages, m_nLanguageCount);
    FreeButtonList(m_pConfirm, m_nConfirmCount);
    // Cleared, not freed. ApplyMenuInput tests it for null before a music or sound toggle, so
    // after a release those actions do nothing.
    m_pToggled = nullptr;
    ReleaseCredits();
    delete m_pTexts;
    m_pTexts = nullptr;
    return CObjectsInterfaceBase::Release();
}

// The popup object and the play and exit texts are mandatory. Other slots may stay at -1: the main
// page skips an unbound options text, for example, and shows the play text when there is no
// continue text.
QSTATUS CObjectsInterfaceMenu::PrepareRun()
{
    return m_nPopupObject == -1 || m_anTexts[MENU_TEXT_PLAY] == -1 || m_anTexts[MENU_TEXT_EXIT] == -1 ? QS_FAIL
                                                                                                        : QS_OK;
}

// Narrows the base's status to two values: a failure becomes QS_FAIL and everything else QS_OK.
// The forwarding methods that follow do the same.
QSTATUS CObjectsInterfaceMenu::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    return QFailed(CObjectsInterfaceBase::UpdateElementTransform(index, opacity, forceVisible)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsInterfaceMenu::DrawElement(int32_t index)
{
    return QFailed(CObjectsInterfaceBase::DrawElement(index)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsInterfaceMenu::CheatStep(bool next)
{
    return QFailed(CObjectsInterfaceBase::CheatStep(next)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsInterfaceMenu::LoadFromProfile(CChunk* chunk)
{
    return QFailed(CObjectsInterfaceBase::LoadFromProfile(chunk)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsInterfaceMenu::LoadElementFromProfile(CChunk* chunk, int32_t index)
{
    return QFailed(CObjectsInterfaceBase::LoadElementFromProfile(chunk, index)) ? QS_FAIL : QS_OK;
}

QSTATUS CObjectsInterfaceMenu::OnMouseDown(float, float, int)
{
    // Only the credits take a press: a drag pushes them.
    return m_nPage == MENU_PAGE_CREDITS ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsInterfaceMenu::OnMouseUp(float x, float y, int flag)
{
    // The base handles the release on every page; only its result is replaced on the credits page.
    const QSTATUS result = CObjectsInterfaceBase::OnMouseUp(x, y, flag);
    // The release of a press on the credits is still a click (the close button).
    return m_nPage == MENU_PAGE_CREDITS ? QS_FAIL : result;
}

// ---------------------------------------------------------------------------------------------
// Script bindings

QSTATUS CObjectsInterfaceMenu::SetObjectParameters(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    const char* value = CallText(call, 1);
    if (std::strcmp(key, "menu_popup_name") == 0) {
        CSceneObjects* objects = GetSceneObjects(m_pContext);
        // The search goes by name and kind, so the name of an object of another kind is refused.
        // The result is stored before the check: an unknown name also drops an earlier popup, and
        // PrepareRun then fails.
        m_nPopupObject = objects ? objects->FindObjectByKind(value, OBJECT_KIND_POPUPS) : -1;
        if (m_nPopupObject == -1) {
            BuiltinReport(this, call, u"unrecognize popup name %S", value);
            return QS_FAIL;
        }
        return QS_HANDLED;
    }
    for (const auto& row : MenuElementKeyTable) {
        if (std::strcmp(row.szKey, key) != 0)
            continue;
        const int32_t element = FindElementIndex(value);
        // An unknown element name returns before the slot is written, so an earlier binding stays.
        if (element == -1) {
            BuiltinReport(this, call, u"unrecognize element %S", value);
            return QS_FAIL;
        }
        int32_t* fields = row.nArray == 0 ? m_anTexts : row.nArray == 1 ? m_anButtons : m_anLinks;
        fields[row.nSlot] = element;
        return QS_HANDLED;
    }
    BuiltinReport2(this, call, "unrecognize command or parameters \"%s\" : %s", key, value);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Main page

QSTATUS CObjectsInterfaceMenu::Update()
{
    // Every bound element is switched off each frame, and only the main page switches its own back
    // on. Leaving that page therefore needs no clean-up: on the next update its elements are
    // simply not reactivated.
    const QSTATUS status = CObjectsInterfaceBase::Update();
    for (int32_t* fields : {m_anTexts, m_anButtons, m_anLinks}) {
        // The arrays have decayed to pointers in the list, so their lengths have to be recovered
        // by comparing addresses. A new array needs its own case here.
        const uint32_t n = fields == m_anTexts     ? (uint32_t)MENU_TEXT_COUNT
                           : fields == m_anButtons ? (uint32_t)MENU_BUTTON_COUNT
                                                   : (uint32_t)MENU_LINK_COUNT;
        for (uint32_t i = 0; i < n; i++)
            if (IsValidElement(fields[i]))
                MakeInactive(GetElement((uint32_t)fields[i]));
    }
    if (m_nPage == MENU_PAGE_MAIN)
        ShowMainPage();
    return status;
}

void CObjectsInterfaceMenu::ShowMainPage()
{
    const SharedInfos* shared = Shared();
    // A link button needs the common flag as well as its own enable flag. This comes before the
    // checks below, so the links can show even when there is no current profile.
    if (shared && shared->m_bPrefetchFlag) {
        if (shared->m_bEnableFacebook && IsValidElement(m_anLinks[MENU_LINK_A]))
            MakeActive(GetElement((uint32_t)m_anLinks[MENU_LINK_A]));
        if (shared->m_bEnableTwitter && IsValidElement(m_anLinks[MENU_LINK_B]))
            MakeActive(GetElement((uint32_t)m_anLinks[MENU_LINK_B]));
    }
    IProfileSlots* profiles = Profiles();
    const ProfileRecord* current = profiles ? profiles->GetCurrentProfile() : nullptr;
    // Without a parent button, a current profile and at least one of the play and exit texts, the
    // rest of the page stays switched off as Update left it.
    if ((m_anTexts[MENU_TEXT_PLAY] == -1 && m_anTexts[MENU_TEXT_EXIT] == -1) ||
        !IsValidElement(m_anButtons[MENU_BUTTON_PARENT]) || !current)
        return;
    // Continue is offered only with exactly one profile that is in progress or in restart mode.
    // With two profiles the page shows play, even if both are in progress, and the same happens
    // when no continue text is bound.
    const bool resume = profiles->GetProfileCount() == 1 && (current->bInProgress || current->bRestartMode);
    const int32_t main = resume && m_anTexts[MENU_TEXT_CONTINUE] != -1 ? m_anTexts[MENU_TEXT_CONTINUE]
                                                                        : m_anTexts[MENU_TEXT_PLAY];
    // Each button carries one text. An unbound half is -1 and is skipped on its own, so a button
    // can show without its text and the other way round.
    const int32_t pairs[3][2] = {{m_anButtons[MENU_BUTTON_01], main},
                                 {m_anButtons[MENU_BUTTON_02], m_anTexts[MENU_TEXT_OPTIONS]},
                                 {m_anButtons[MENU_BUTTON_03], m_anTexts[MENU_TEXT_EXIT]}};
    for (const auto& pair : pairs) {
        if (IsValidElement(pair[0]))
            MakeActive(GetElement((uint32_t)pair[0]));
        if (!IsValidElement(pair[1]))
            continue;
        // The text's own offset is cleared first, so that its place comes from the button it is
        // anchored to.
        SElementInfo* text = GetElement((uint32_t)pair[1]);
        if (text->m_pPositions && text->m_nPositionCount)
            text->m_pPositions[0].x = text->m_pPositions[0].y = text->m_pPositions[0].z = 0.0f;
        if (IsValidElement(pair[0]))
            PlaceElementOnAnchor(pair[1], pair[0]);
        MakeActive(text);
    }
    SElementInfo* parent = GetElement((uint32_t)m_anButtons[MENU_BUTTON_PARENT]);
    MakeActive(parent);
    // Must follow MakeActive, which clears this byte. The parent is then active but takes no
    // pointer, so it cannot cover the buttons and texts.
    parent->m_bNoPointer = 1;
}

// Maps an element to the input MenuTransition understands, or -1. Only texts and links are mapped;
// the button elements themselves are not.
int32_t CObjectsInterfaceMenu::MainPageInput(int32_t element) const
{
    // Unbound slots also hold -1, so without this test a missing element would match the first
    // unbound slot.
    if (element == -1)
        return -1;
    if (element == m_anTexts[MENU_TEXT_PLAY] || element == m_anTexts[MENU_TEXT_CONTINUE])
        return MENU_INPUT_PLAY;
    if (element == m_anTexts[MENU_TEXT_OPTIONS])
        return MENU_INPUT_OPTIONS;
    if (element == m_anTexts[MENU_TEXT_EXIT])
        return MENU_INPUT_EXIT;
    if (element == m_anLinks[MENU_LINK_A] || element == m_anLinks[MENU_LINK_B])
        return MENU_INPUT_LINK;
    return -1;
}

// QS_NOTHANDLED lets OnClick pass the click on to the menu's script; QS_OK means the click ends
// here, even when it had no effect.
QSTATUS CObjectsInterfaceMenu::OnMainPageClick(float x, float y)
{
    SPickRecord pick = PICK_NONE;
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || !IsValidElement(pick.nElement))
        return QS_NOTHANDLED;
    // The finer test uses the context's mouse position, not the x and y given. A miss still takes
    // the click.
    if (QFailed(HitTestPickedElement(m_pContext->m_fMouseX, m_pContext->m_fMouseY, &pick)))
        return QS_OK;
    const int32_t input = MainPageInput(pick.nElement);
    if (input == -1)
        return QS_NOTHANDLED;
    if (input == MENU_INPUT_LINK) {
        const SharedInfos* shared = Shared();
        // MainPageInput reports a link for two slots only, so an element that is not the first is
        // the second.
        const bool first = pick.nElement == m_anLinks[MENU_LINK_A];
        PlayClickSound((int32_t)GetElement((uint32_t)pick.nElement)->m_nClickSound);
        if (IMenuHost* host = Host())
            host->QueueWebLink(first ? shared->m_szFacebookUrl : shared->m_szTwitterUrl);
        return QS_OK;
    }
    ApplyMenuInput(input, -1, pick.nElement);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Clicks and cursor

QSTATUS CObjectsInterfaceMenu::OnClick(float x, float y, int flag)
{
    // A click the menu acts on is taken: the page it leads to does not see it again.
    if (m_nPage == MENU_PAGE_MAIN) {
        const QSTATUS handled = OnMainPageClick(x, y);
        if (handled != QS_NOTHANDLED) {
            m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
            return QS_OK;
        }
    } else if (CObjectsInterfacePopups* popup = Popup()) {
        // On the other pages the popup's close button is the one thing handled here. The hit test
        // is told to stay silent, because ApplyMenuInput plays the sound that belongs to the move.
        if (popup->HitTest(x, y, flag, false) == POPUP_HIT_CLOSE) {
            m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
            ApplyMenuInput(MENU_INPUT_CLOSE, -1, -1);
            return QS_OK;
        }
    }
    // Clicks on the menu's other elements still reach its script.
    SPickRecord pick = PICK_NONE;
    // With no element under the point the script has nothing to receive. The click is still
    // reported as handled, as it is after the base call, whose status is dropped.
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || !IsValidElement(pick.nElement))
        return QS_OK;
    CObjectsInterfaceBase::OnClick(x, y, flag);
    return QS_OK;
}

QSTATUS CObjectsInterfaceMenu::UpdateCursor(float x, float y, void* result)
{
    bool clickable = false;
    if (m_nPage == MENU_PAGE_MAIN) {
        SPickRecord pick = PICK_NONE;
        if (QSucceeded(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) && IsValidElement(pick.nElement)) {
            const int32_t e = pick.nElement;
            // The three button elements get the clickable cursor too, although MainPageInput maps
            // only the texts lying on them.
            clickable = MainPageInput(e) >= 0 || e == m_anButtons[MENU_BUTTON_01] ||
                        e == m_anButtons[MENU_BUTTON_02] || e == m_anButtons[MENU_BUTTON_03];
            // MainPageInput counts the links as inputs, so they have to be taken out again; over
            // them the base class decides the cursor.
            clickable = clickable && e != m_anLinks[MENU_LINK_A] && e != m_anLinks[MENU_LINK_B];
        }
    } else if (CObjectsInterfacePopups* popup = Popup()) {
        SPickRecord pick = PICK_NONE;
        // An unbound close button is -1, the same value as an empty pick, so the pick is checked
        // against -1 before the two are compared.
        clickable = QSucceeded(popup->PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) &&
                    pick.nElement != -1 && pick.nElement == popup->m_nCloseButton;
    }
    if (clickable && Services()) {
        Services()->SetCursor("clickable");
        return QS_OK;
    }
    return CObjectsInterfaceBase::UpdateCursor(x, y, result);
}

// -1 plays the null click, 0 the default click, and another value is a sound of this object: 7
// plays its sound 7.
void CObjectsInterfaceMenu::PlayClickSound(int32_t sound)
{
    CPointerServices* pointer = Pointer();
    if (!pointer)
        return;
    if (sound == -1)
        pointer->PlayNullClick();
    else if (sound == 0)
        pointer->PlayDefaultClick();
    else
        pointer->PlayObjectSound(m_nObjectIndex, (uint32_t)sound);
}

// ---------------------------------------------------------------------------------------------
// Moves

IProfileSlots* CObjectsInterfaceMenu::Profiles() const
{
    return GetObjectHosts(m_pContext).profiles;
}

IMenuHost* CObjectsInterfaceMenu::Host() const
{
    return GetObjectHosts(m_pContext).menu;
}

CObjectsInterfacePopups* CObjectsInterfaceMenu::Popup() const
{
    CSceneObjects* objects = GetSceneObjects(m_pContext);
    CObjectsBase* o = objects ? objects->GetObject(m_nPopupObject) : nullptr;
    // static_cast checks nothing at run time, so the kind test is what makes the cast valid.
    // Callers must expect null when the popup is unbound or of another kind.
    return o && o->m_nKind == OBJECT_KIND_POPUPS ? static_cast<CObjectsInterfacePopups*>(o) : nullptr;
}

SMenuSituation CObjectsInterfaceMenu::Situation(int32_t slot) const
{
    IProfileSlots* profiles = Profiles();
    // These values stand when there is no profile service; otherwise all three are replaced below.
    SMenuSituation s = {1, true, false};
    if (profiles) {
        s.nProfileCount = profiles->GetProfileCount();
        s.bAllSlotsEmpty = profiles->IsNoProfile();
        const ProfileRecord* record = profiles->GetProfile(slot);
        s.bSlotExists = record && record->bExists;
    }
    return s;
}

// Without a host the start counts as failed, and the callers then stay on their page.
QSTATUS CObjectsInterfaceMenu::StartGame()
{
    IMenuHost* host = Host();
    return host ? host->StartGame() : QS_FAIL;
}

// The single route for a menu move. MenuTransition derives page, action and sound from the current
// page, the input and the profile situation; the switch runs the action, which may overrule the
// page. A slot of -1 means no slot was involved.
void CObjectsInterfaceMenu::ApplyMenuInput(int32_t input, int32_t slot, int32_t soundElement)
{
    const SMenuStep step = MenuTransition(m_nPage, input, Situation(slot));
    if (!step.bMoved)
        return;
    IProfileSlots* profiles = Profiles();
    IMenuHost* host = Host();
    // Kept local until the action is done: actions still see the page being left in m_nPage, and a
    // failed one can cancel the move by putting that page back.
    int32_t page = step.nPage;
    // The default click waits until after the action, while an element's own sound plays before
    // it.
    bool clickAfter = step.nSound == MENU_SOUND_DEFAULT;
    if (step.nSound == MENU_SOUND_ELEMENT)
        PlayClickSound(IsValidElement(soundElement) ? (int32_t)GetElement((uint32_t)soundElement)->m_nClickSound : 0);
    switch (step.nAction) {
    case MENU_ACTION_START_GAME:
        // With slot -1 the game starts on the profile that is already current.
        if (slot >= 0 && profiles)
            profiles->SetCurrentProfile(slot);
        if (QFailed(StartGame()))
            page = m_nPage;
        break;
    case MENU_ACTION_NEW_NAME:
        // Without a slot the new name goes to slot 0.
        if (profiles)
            profiles->SetCurrentProfile(slot >= 0 ? slot : 0);
        m_szTypedName[0] = 0;
        break;
    case MENU_ACTION_SELECT_SLOT:
        if (profiles)
            profiles->SetCurrentProfile(slot);
        break;
    case MENU_ACTION_CONFIRM_NAME:
        ConfirmName();
        // ConfirmName has chosen the page itself. Reading it back keeps the assignment after the
        // switch from overwriting that choice; its click has played too, so the final sound is
        // skipped for this action.
        page = m_nPage;
        break;
    case MENU_ACTION_DROP_LINK:
        if (host)
            host->QueueWebLink(u"");
        break;
    case MENU_ACTION_QUIT:
        // Only raises the flag; the method still runs on to set the page and play the sound.
        if (SharedInfos* shared = Shared())
            shared->m_bQuit = 1;
        break;
    case MENU_ACTION_DELETE_PROFILE:
        DeleteCurrentProfile();
        break;
    case MENU_ACTION_RELAYOUT:
        UpdateComponents();
        break;
    case MENU_ACTION_TOGGLE_MUSIC:
        if (m_pToggled)
            ToggleMusic(*m_pToggled);
        break;
    case MENU_ACTION_TOGGLE_SOUNDS:
        if (m_pToggled)
            ToggleSounds(*m_pToggled);
        break;
    case MENU_ACTION_TOGGLE_FULLSCREEN:
        // The click plays before the toggle here, so the later one is switched off or it would be
        // heard twice.
        PlayClickSound(0);
        clickAfter = false;
        ToggleFullscreen();
        break;
    case MENU_ACTION_LOAD_CREDITS: {
        // Tries the current language, then language 0. Only when both fail does the menu stay on
        // its page, without the default click.
        if (QFailed(LoadCredits(Language())) && QFailed(LoadCredits(0))) {
            page = m_nPage;
            clickAfter = false;
        }
        break;
    }
    case MENU_ACTION_RELEASE_CREDITS:
        ReleaseCredits();
        break;
    case MENU_ACTION_CHANGE_LANGUAGE:
        PlayClickSound(0);
        clickAfter = false;
        // A negative value means no language was chosen, and nothing changes.
        if (host && m_nChosenLanguage >= 0)
            host->ChangeLanguage((uint32_t)m_nChosenLanguage);
        break;
    default:
        break;
    }
    m_nPage = page;
    if (clickAfter && step.nAction != MENU_ACTION_CONFIRM_NAME)
        PlayClickSound(0);
}

void CObjectsInterfaceMenu::DeleteCurrentProfile()
{
    IProfileSlots* profiles = Profiles();
    if (profiles && profiles->GetCurrentIndex() >= 0)
        profiles->DeleteProfile(profiles->GetCurrentIndex());
    // The layout is refreshed even when no profile was current and nothing was deleted.
    UpdateComponents();
}

// Writes m_nPage directly. A refused name, or a profile already in progress, leads to the profiles
// page; otherwise the game starts and the menu returns to its main page. If the start fails, the
// page stays as it was.
void CObjectsInterfaceMenu::ConfirmName()
{
    if (QFailed(ValidateProfileName(m_szTypedName)))
        m_nPage = MENU_PAGE_PROFILES;
    else {
        UpdateComponents();
        IProfileSlots* profiles = Profiles();
        const ProfileRecord* current = profiles ? profiles->GetCurrentProfile() : nullptr;
        if (current && current->bInProgress)
            m_nPage = MENU_PAGE_PROFILES;
        else if (QSucceeded(StartGame()))
            m_nPage = MENU_PAGE_MAIN;
    }
    PlayClickSound(0);
}

// ---------------------------------------------------------------------------------------------
// Profile name

QSTATUS CObjectsInterfaceMenu::OnProfileNameChar(uint32_t maxLength, const char* allowed)
{
    const uint16_t c = m_pContext->m_wTypedChar;
    return ProfileNameChar(m_szTypedName, MENU_NAME_CAPACITY, maxLength, allowed, c, Symbol((char16_t)c));
}

// QS_OK lets ConfirmName go on towards the game; QS_FAIL sends it to the profiles page. An empty
// name and the slot's default name are accepted without a rename.
QSTATUS CObjectsInterfaceMenu::ValidateProfileName(const char16_t* typed)
{
    // The name as characters, within its own buffer.
    char16_t name[MENU_NAME_CAPACITY];
    TrimProfileName(typed, name, MENU_NAME_CAPACITY);
    CStringsManager* strings = Strings();
    if (IsCharsetFont() && strings) {
        // With a charset font the typed buffer holds font symbols, so they are turned back into
        // text in place. The result is trimmed again through a second buffer, since the first trim
        // saw only symbols.
        strings->SymbolsToText(name);
        char16_t trimmed[MENU_NAME_CAPACITY];
        TrimProfileName(name, trimmed, MENU_NAME_CAPACITY);
        std::memcpy(name, trimmed, sizeof(name));
    }
    IProfileSlots* profiles = Profiles();
    const int32_t slot = profiles ? profiles->GetCurrentIndex() : -1;
    SharedInfos* shared = Host() ? Shared() : nullptr;
    // The default name compared against belongs to the current slot: slot 2 looks up
    // MENU_STRING_SLOT_NAME + 2, and a missing slot falls back to that of slot 0.
    const int32_t meaning = ClassifyProfileName(name, shared ? shared->m_szDeveloperCode : "",
                                                Texts().CommonText(MENU_STRING_SLOT_NAME + (uint32_t)(slot < 0 ? 0 : slot)));
    switch (meaning) {
    case PROFILE_NAME_EMPTY:
    case PROFILE_NAME_DEFAULT:
        return QS_OK;
    case PROFILE_NAME_DEVELOPER:
    case PROFILE_NAME_DEVELOPER_COMPLETE:
        // This mode also makes the hint button ignore a refusal from its test function.
        shared->m_bDeveloperMode = 1;
        shared->m_bNoProfileSave = 1;
        if (meaning == PROFILE_NAME_DEVELOPER_COMPLETE && profiles) {
            if (ProfileRecord* record = profiles->GetCurrentProfile()) {
                // The play time is filled in before EndGame is called for the slot, so the record
                // already holds it when the game is ended.
                record->playTime.nMinutes = 21;
                record->playTime.nHours = 11;
                record->playTime.fTicks = 1680.0f;
                profiles->EndGame(slot, false);
            }
        }
        // The screen is shown again through a transition.
        if (const SScreenServices* screen = GetObjectHosts(m_pContext).screen)
            if (screen->flow)
                screen->flow->StartTransition(TRANSITION_SQUARES);
        // The failure is used as a route, not an error: after completing the game, ConfirmName
        // shows the profiles page instead of starting play.
        return meaning == PROFILE_NAME_DEVELOPER_COMPLETE ? QS_FAIL : QS_OK;
    default:
        break;
    }
    // A real name needs a profile to carry it; without a service or a current slot it is refused.
    if (!profiles || slot < 0)
        return QS_FAIL;
    return QFailed(profiles->RenameProfile(slot, name)) ? QS_FAIL : QS_OK;
}
