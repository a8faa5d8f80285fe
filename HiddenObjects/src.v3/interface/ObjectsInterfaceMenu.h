// Main menu object: the title screen's buttons (its own elements) and the pages it draws itself
// inside the popup frame: profiles, profile name, options, languages, credits, the quit and
// delete confirmations and two notices. The page rules live in MenuPages, MenuButtons,
// MenuProfileName and MenuCredits; this object feeds them the pointer and draws their lists.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/interface/MenuButtons.h"
#include "HiddenObjects/src.v3/interface/MenuCredits.h"
#include "HiddenObjects/src.v3/interface/MenuPages.h"
#include "HiddenObjects/src.v3/interface/MenuProfileName.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

class C3DObject;
class C3DTexture;
class CExtraDimTextString;
class CMenuPageRenderer;
class CObjectsInterfacePopups;
class CStringsManager;
class IMenuHost;
class IProfileSlots;
class CVessaFont;
struct ProfileRecord;

// Enable flag of the credits' refusal line (0: off, as in a normal run).
extern uint32_t g_nMenuCreditsLog;

// Element fields bound by the script, in the order the update hides them.
enum {
    MENU_TEXT_PLAY = 0,
    MENU_TEXT_CONTINUE,
    MENU_TEXT_OPTIONS,
    MENU_TEXT_EXTRAS,
    MENU_TEXT_EXIT,
    MENU_TEXT_COUNT,
};
enum { MENU_BUTTON_01 = 0, MENU_BUTTON_02, MENU_BUTTON_03, MENU_BUTTON_04, MENU_BUTTON_05, MENU_BUTTON_PARENT,
       MENU_BUTTON_COUNT };
enum { MENU_LINK_A = 0, MENU_LINK_PUBLISH, MENU_LINK_B, MENU_LINK_GAMECENTER, MENU_LINK_PARTNER_A,
       MENU_LINK_PARTNER_B, MENU_LINK_MORE_GAMES, MENU_LINK_COUNT };

// Commons strings of the menu's pages.
enum : uint32_t {
    MENU_STRING_EMPTY_SLOT = 12,
    MENU_STRING_PLAY_TIME = 13,
    MENU_STRING_NOTICE_A = 25,
    MENU_STRING_NOTICE_B = 32,
    MENU_STRING_NAME_FIELD = 40,
    MENU_STRING_MUSIC = 41,
    MENU_STRING_SOUNDS = 44,
    MENU_STRING_LANGUAGE = 48,
    MENU_STRING_CREDITS = 49,
    MENU_STRING_FULLSCREEN = 52,
    MENU_STRING_SLOT_NAME = 53,   // + slot
    MENU_STRING_NAME_TITLE = 57,
    MENU_STRING_QUIT_QUESTION = 58,
    MENU_STRING_DELETE_QUESTION = 59,
    MENU_STRING_YES = 70,
    MENU_STRING_NO = 71,
    MENU_STRING_LANGUAGE_NAME = 74,   // + language
    MENU_STRING_OK = 109,
    MENU_STRING_CANCEL = 110,
};

// Quads of the profile-icon atlas.
enum { MENU_ICON_SLOT = 0, MENU_ICON_CURRENT = 1, MENU_ICON_DELETE = 2, MENU_ICON_RENAME = 3 };

// The three-slice bar drawn behind a dialog button: left cap, body, right cap.
class CMenuButtonBar {
public:
    explicit CMenuButtonBar(WorldContext* context) : m_pContext(context) {}
    ~CMenuButtonBar() { Release(); }
    // One range per part, each with its texture; QS_FAIL when the renderer makes no object.
    QSTATUS Create(C3DTexture* const* textures);
    void Release();
    // Writes the vertices; the snapped rectangle left, top, right, bottom in out (may be NULL).
    void BuildBar(float* out, float width, float height, float cap, C3DColor color, bool repeat);
    void SetPosition(float x, float y, float z);
    void Render();
    C3DObject* GetObject() const { return m_pObject; }

private:
    WorldContext* m_pContext;
    C3DObject* m_pObject = nullptr;
    C3DColor m_nColor = 0xFFFFFFFFu;
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
    float m_fBodyTextureWidth = 0.0f;
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
};

class CObjectsInterfaceMenu : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceMenu(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);
    ~CObjectsInterfaceMenu() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS UpdateCursor(float x, float y, void* result) override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS LoadElementFromProfile(CChunk* chunk, int32_t index) override;
    QSTATUS SaveExtraToProfile(CChunkDocument*, CChunk*) override { return QS_OK; }
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    // Sets the page; the frame timer skips its next elapsed time.
    void SetMenuState(int32_t page);
    // Checks the typed name and names the current slot with it: QS_OK to go on, QS_FAIL to stay
    // on the profiles. The developer access code (setting DEVELOPER/DEVELOPER_ACCESS_CODE, off
    // when empty) turns developer mode on instead of naming a profile.
    QSTATUS ValidateProfileName(const char16_t* typed);
    // One frame's typed character on the typed name: QS_OK on Enter.
    QSTATUS OnProfileNameChar(uint32_t maxLength, const char* allowed);
    // -1 null click, 0 the default click, else the object's sound at that position.
    void PlayClickSound(int32_t sound);
    QSTATUS LoadCredits(uint32_t language);
    QSTATUS OnLoadCreditsTextEx(const char16_t* path, char16_t* buffer);
    QSTATUS ReleaseCredits();
    // The popup's page rectangle in screen units (z 0); false without a popup reference element.
    bool GetPopupRect(float* topLeft, float* bottomRight);
    // The popup frame, NULL when unbound.
    CObjectsInterfacePopups* Popup() const;

    // One move of the page model carried out: the profile manager's calls, the game start, the
    // options, the sound. slot is the profile row's slot (-1 when none).
    void ApplyMenuInput(int32_t input, int32_t slot, int32_t soundElement);

    int32_t m_nPage = MENU_PAGE_MAIN;
    int32_t m_nPopupObject = -1;
    int32_t m_anTexts[MENU_TEXT_COUNT];
    int32_t m_anButtons[MENU_BUTTON_COUNT];
    int32_t m_anLinks[MENU_LINK_COUNT];
    C3DObject* m_pLanguageIcons = nullptr;
    C3DObject* m_pProfileIcons = nullptr;
    CMenuButtonBar* m_pBar = nullptr;
    float m_fBarWidthRatio = 1.0f;
    float m_fBarHeightRatio = 1.0f;
    uint8_t m_bBarRepeat = 0;
    SMenuButton* m_pProfileRows = nullptr;
    uint32_t m_nProfileRowCount = 0;
    SMenuButton* m_pNameList = nullptr;
    uint32_t m_nNameCount = 0;
    SMenuButton* m_pOptions = nullptr;
    uint32_t m_nOptionCount = 0;
    SMenuButton* m_pNoticeA = nullptr;
    uint32_t m_nNoticeACount = 0;
    SMenuButton* m_pNoticeB = nullptr;
    uint32_t m_nNoticeBCount = 0;
    SMenuButton* m_pLanguages = nullptr;
    uint32_t m_nLanguageCount = 0;
    SMenuButton* m_pConfirm = nullptr;
    uint32_t m_nConfirmCount = 0;
    CExtraDimTextString* m_pCredits = nullptr;
    float m_afCreditsResults[3] = {0.0f, 0.0f, 0.0f};   // width, height, lines
    float m_fCreditsScroll = 0.0f;
    char16_t m_szTypedName[MENU_NAME_CAPACITY];

    // The menu's text scale and the strings and font behind its lists (the world's).
    float TextScaleX() const;
    float TextScaleY() const;
    CVessaFont* Font() const;
    CStringsManager* Strings() const;
    // The language of the strings (0 without strings).
    uint32_t Language() const;
    CMenuTextSource& Texts();
    IProfileSlots* Profiles() const;
    // What the menu asks of the game, NULL when it is not in one.
    IMenuHost* Host() const;
    // The character's symbol for the main font (itself but for a character-set font).
    char16_t Symbol(char16_t c) const;
    bool IsCharsetFont() const;

private:
    // The pages drawn over the popup, with their hover and pending click.
    void RenderProfiles(CMenuPageRenderer& r);
    void RenderProfileName(CMenuPageRenderer& r);
    void RenderOptions(CMenuPageRenderer& r);
    void RenderLanguages(CMenuPageRenderer& r);
    void RenderConfirm(CMenuPageRenderer& r, bool deleting);
    void RenderNotice(CMenuPageRenderer& r, const SMenuButton* list, uint32_t count);
    void RenderCredits(CMenuPageRenderer& r);
    void RenderVersionLine();
    QSTATUS LoadLists();
    QSTATUS LoadIcons();
    QSTATUS LoadButtonTextures(C3DTexture** textures);
    void ShowMainPage();
    QSTATUS OnMainPageClick(float x, float y);
    int32_t MainPageInput(int32_t element) const;
    SMenuSituation Situation(int32_t slot) const;
    QSTATUS StartGame();
    void ConfirmName();
    void ToggleMusic(SMenuButton& record);
    void ToggleSounds(SMenuButton& record);
    void ToggleFullscreen();
    void DeleteCurrentProfile();
    // Builds the credits text block over the popup's reference element.
    QSTATUS BuildCreditsText(char16_t* text);
    // The credits lines at the scroll offset between top and bottom: through the stencil mask
    // written before them (lines partly inside are drawn), or only the lines wholly inside.
    void DrawCreditsLines(float top, float bottom, bool masked);

    CMenuTextSource* m_pTexts = nullptr;
    int32_t m_nChosenLanguage = -1;
    SMenuButton* m_pToggled = nullptr;
};
