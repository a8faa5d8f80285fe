// Texts shown over the scene: the popup text (sections and pages in the popup frame, with label
// pictures and a typewriter), the popup message framed on an item of its owner, and the narrator
// line. The popups and labels objects hold the elements; this manager lays the texts out, draws
// them and routes the pointer while a popup shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/screen/NarratorLine.h"
#include "HiddenObjects/src.v3/screen/PopupPages.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CCommandList;
class CObjectsBase;
class CStringsManager;
class C3DTexture;
class CVessaFont;
struct STextStyle;

// Profile chunks: the manager (mouse byte and command list) and its records.
constexpr int32_t POPUP_CHUNK_ID = 70000;
constexpr int32_t POPUP_TEXT_CHUNK_ID = 70001;
constexpr int32_t POPUP_MESSAGE_CHUNK_ID = 70003;
constexpr int32_t POPUP_LABELS_CHUNK_ID = 70004;

// Elements of the popups object the manager draws, by role.
enum : int32_t {
    POPUP_ELEMENT_FRAME = 0,
    POPUP_ELEMENT_DECORATION = 1,
    POPUP_ELEMENT_NEXT = 2,
    POPUP_ELEMENT_PREVIOUS = 3,
    POPUP_ELEMENT_NARRATOR = 4,
    POPUP_ELEMENT_MESSAGE_FRAME = 5,
    POPUP_ELEMENT_LOWER_BAND = 6,
    POPUP_ELEMENT_ROLES = 7,
};

// Answers of the popups object's hit test.
enum : int32_t {
    POPUP_HIT_NOTHING = 0,
    POPUP_HIT_NEXT = 1,
    POPUP_HIT_PREVIOUS = 2,
    POPUP_HIT_CLOSE = 3,
    POPUP_HIT_OTHER = 4,
};

// Fade states of the message and the label pictures.
enum : uint32_t { POPUP_FADE_RISING = 0, POPUP_FADE_FULL = 1, POPUP_FADE_FALLING = 2, POPUP_FADE_GONE = 3 };

// Event the popups object receives when a message closes.
constexpr int32_t POPUP_MESSAGE_CLOSED_EVENT = 5;

// What the popup manager asks of the popups object besides the game object's operations.
class CPopupsFrame {
public:
    virtual ~CPopupsFrame() {}
    // The element of a role, -1 when the frame has none.
    virtual int32_t GetPopupElement(int32_t role) const = 0;
    // The elements drawn under a message, in order.
    virtual const int32_t* GetMessageElements(uint32_t* count) const = 0;
    // POPUP_HIT_... of the point; the button's sound plays when asked.
    virtual int32_t HitTest(float x, float y, int32_t pointer, bool playSound) = 0;
    virtual QSTATUS SetPageButtons(bool previous, bool next, bool close) = 0;
};

// Where a message frame goes over its owner item: centred on it, scaled down to fit.
struct SMessagePlacement {
    float scale;
    float centreX, centreY;     // the owner's centre
    float frameX, frameY;       // the frame's own centre
};
// The frame rectangle placed on the owner rectangle (left, top, right, bottom): centred, and
// scaled by the smaller ratio when it is larger in either direction, never enlarged.
SMessagePlacement PlaceMessageFrame(const float* frame, const float* owner);

// Offsets of a measured text in a box by alignment code: 1 and 2 centred at the top, 3 and 4
// centred both ways, 5 against the right edge at the top, other codes 0.
void AlignTextInBox(int32_t code, float boxWidth, float boxHeight, float textWidth, float textHeight, float* x,
                    float* y);

class CPopupManager : public CManagedObject {
public:
    explicit CPopupManager(WorldContext* context);
    ~CPopupManager() override;

    // What the manager reaches of the game, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    // Narrator timing, the tag table and the command list.
    QSTATUS Load() override;
    QSTATUS Release() override;
    // Lays the shown texts out again for the screen.
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;

    bool IsPopupTextShown() const { return m_pages && m_pages->HasText(); }
    bool IsPopupMessageShown() const { return !m_messageText.empty(); }
    // A popup text is shown.
    bool IsPopupPending() const { return IsPopupTextShown(); }
    // The object whose message is shown (-1 none); the label group shown (-1 none).
    int32_t GetPopupOwner() const { return m_nMessageOwner; }
    int32_t GetLabelPage() const { return m_nLabelGroup; }

    // The text of that extra-text name or popup index; QS_FAIL when there is none, and for a
    // narrator text (shown on the narrator line) so that a waiting script goes on.
    QSTATUS ShowPopupTextByName(const char* name);
    QSTATUS ShowPopupText(int32_t index);
    // Common text i, on the narrator line when asked.
    QSTATUS ShowCommonPopupText(int32_t index, bool narrator);
    QSTATUS ShowNarratorText(int32_t stringIndex);
    QSTATUS ShowCommonNarratorText(int32_t index);
    // The message of an owner object, framed on one of its items.
    QSTATUS ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement);
    // Close and fire the command list; QS_FAIL when the toolbox's queue then fails.
    QSTATUS HidePopupText(bool animated = true);
    QSTATUS HidePopupMessage(bool animated = true);
    void ClearNarratorText();
    void ClearLabelPages();
    // Loads the pictures of every item of the label pages again.
    QSTATUS LoadLabelPageTextures();
    // After the labels object's model loads.
    QSTATUS BuildLabelTextureTable();
    // Draws the message when the object is its owner.
    void RenderPopupMessage(int32_t objectIndex);
    // Fired with event 0 when the popup closes.
    QSTATUS AddCommand(const CommandHandle* handle);

    // The next page or section; true at the end of the text (the caller closes the popup).
    bool AdvancePopupText(bool wholePage);
    // The page before; true on the first page of the first section (nothing changes).
    bool PreviousPopupPage();

    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // State the tests and the frame read.
    const char16_t* GetDisplayedPage() const { return m_pages ? m_pages->GetPage() : u""; }
    // Characters of the page shown so far (the whole page when no typewriter runs).
    uint32_t GetRevealedLength() const;
    bool IsTypewriterRunning() const { return m_nTypewriter >= 0; }
    bool HasPreviousPage() const { return m_pages && m_pages->HasPrevious(); }
    const CPopupPages* GetPages() const { return m_pages.get(); }
    const CNarratorLine& GetNarrator() const { return m_narrator; }
    uint32_t GetMessageState() const { return m_nMessageState; }
    float GetMessageLevel() const { return m_fMessageLevel; }
    const std::u16string& GetMessageText() const { return m_messageText; }
    int32_t GetMessageElement() const { return m_nMessageElement; }
    uint32_t GetLabelPageCount() const { return (uint32_t)m_labelPages.size(); }
    // Use count of the label picture of an element of the labels object (0 without one).
    uint32_t GetLabelTextureUses(int32_t element) const;
    CCommandList* GetCommands() const { return m_pCommands; }
    // The message frame's placement over its owner item at the last render.
    const SMessagePlacement& GetMessagePlacement() const { return m_messagePlacement; }

protected:
    struct STag {
        std::u16string text;    // as the main font codes it
        QSTATUS (CPopupManager::*handler)(const char16_t* value);
    };
    struct SLabelPage {
        int32_t group;
        uint8_t shown;
    };
    struct SLabelSlot {
        uint8_t countdown;      // layouts the picture stays loaded
        int32_t texture;        // index in m_textures, -1 none
    };
    struct SLabelTexture {
        C3DTexture* texture;
        uint32_t uses;
    };

    // Tags
    static void OnTag(const char16_t* tag, void* user);
    static void OnSection(uint32_t moment, SPopupBox* box, std::u16string* title, void* user);
    QSTATUS OnLabelTag(const char16_t* value);
    QSTATUS OnIgnoredTag(const char16_t* value) { return QS_OK; }
    void BeginSection();
    void EndSectionTags(SPopupBox* box, std::u16string* title);
    void CountDownLabelTextures();
    QSTATUS LoadLabelTexture(int32_t element);
    void StartLabelPageAnimations();

    // Texts
    // Entry of the strings table, or the missing-string text.
    std::u16string GetString(int32_t stringIndex) const;
    int32_t CommonStringIndex(int32_t index) const;
    int32_t PopupStringIndex(int32_t index) const;
    bool IsNarratorText(const std::u16string& text) const;
    // A text of the strings table: the narrator line or the popup text (common: not laid out
    // again after a display change).
    QSTATUS ShowText(int32_t stringIndex, bool common);
    QSTATUS LayoutPopupText(const std::u16string& text);
    // After a layout: the offsets of a new section and where the typewriter starts.
    void AfterLayout(bool wholePage);
    QSTATUS SetNarratorText(const std::u16string& text, int32_t stringIndex);
    std::u16string WrapNarratorText(const std::u16string& text) const;
    // The text broken to a width with a font size; room units per source character.
    std::u16string BreakText(const std::u16string& text, float width, const STextStyle& style, uint32_t room) const;
    QSTATUS LayoutPopupMessage(int32_t stringIndex);
    void UpdateTypewriter(float step);
    void UpdateMessage(float step, CObjectsBase* scene);
    // Screen transition, command list, dim, click and the toolbox queue after a close.
    QSTATUS AfterClose(bool animated);
    // Forgets text, message, narrator and labels without firing anything.
    void Reset();
    void HideLabelElements();

    // Drawing (PopupManager_Render)
    void RenderNarrator(CObjectsBase* popups, CPopupsFrame* frame);
    void RenderPopupText(CObjectsBase* popups, CPopupsFrame* frame);
    void DrawElementOf(CObjectsBase* object, int32_t element, float alpha);
    void DrawLabelLayer(CObjectsBase* labels, int32_t layer);

    // Saved state (PopupManager_Save)
    bool SyncPopupText(CChunkSync& sync);
    bool SyncMessage(CChunkSync& sync);
    bool SyncLabelPages(CChunkSync& sync);

    // The game's pieces
    CObjectsBase* GetObject(int32_t index) const;
    CObjectsBase* GetPopupsObject() const;
    CPopupsFrame* GetPopupsFrame() const;
    int32_t LabelsObjectIndex() const;
    CObjectsBase* GetLabelsObject() const;
    // The label group, NULL for none.
    const LabelRecord* GetLabel(int32_t group) const;
    CVessaFont* GetFont() const;
    CStringsManager* GetStrings() const;
    bool IsCharsetFont() const;
    // The default click sound, or the null click sound.
    virtual void PlayClick(bool defaultClick);
    void StartTransition();

    WorldContext* m_pContext;
    SScreenServices m_services;
    uint8_t m_bMouseCaptured;
    std::vector<STag> m_tags;
    std::u16string m_narratorPrefix;
    SPopupSymbols m_symbols;
    std::unique_ptr<CPopupPages> m_pages;
    int32_t m_nPopupString;             // -1 for a common text
    float m_afTextOffset[3];
    int32_t m_nAlignment;               // of the section laid out
    uint8_t m_bSectionLaidOut;          // a new section since the last look
    int32_t m_nTypewriter;              // first hidden character of the page, -1 all shown
    float m_fTypewriter;
    uint32_t m_nLabelFadeState;
    float m_fLabelFade;
    std::vector<SLabelPage> m_labelPages;
    int32_t m_nLabelGroup;
    std::vector<SLabelSlot> m_labelSlots;
    std::vector<SLabelTexture> m_labelTextures;
    QSTATUS m_nTagStatus;               // first failure of a tag handler in the last layout
    int32_t m_nMessageOwner;
    int32_t m_nMessageElement;
    uint32_t m_nMessageState;
    float m_fMessageLevel;
    std::u16string m_messageText;
    float m_afMessageOffset[3];
    int32_t m_nMessageString;
    SMessagePlacement m_messagePlacement;
    CNarratorLine m_narrator;
    CCommandList* m_pCommands;
};
