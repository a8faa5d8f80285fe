// The menu's pages drawn inside the popup frame each frame, with their hover and pending click:
// profiles, profile name, options, languages, the confirmations and the notices.
#include <cmath>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/MenuHost.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileSlots.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

namespace {

// Commands of the records and the input each gives.
struct SMenuCodeInput {
    // Compared with what a record's Code() returns; the paired input goes to ApplyMenuInput.
    uint32_t nCode;
    int32_t nInput;
};
// Covers each code that LoadLists can put among the options. There the delete question is itself a
// command, shown when the game has one slot.
const SMenuCodeInput OptionInputTable[] = {
    {MENU_STRING_MUSIC, MENU_INPUT_MUSIC},           {MENU_STRING_SOUNDS, MENU_INPUT_SOUNDS},
    {MENU_STRING_LANGUAGE, MENU_INPUT_LANGUAGES},    {MENU_STRING_CREDITS, MENU_INPUT_CREDITS},
    {MENU_STRING_FULLSCREEN, MENU_INPUT_FULLSCREEN}, {MENU_STRING_DELETE_QUESTION, MENU_INPUT_DELETE_PROGRESS},
};
// Yes and no are accepted as synonyms of OK and cancel, though LoadLists fills the name page with
// the latter pair.
const SMenuCodeInput NameInputTable[] = {
    {MENU_STRING_OK, MENU_INPUT_NAME_OK},
    {MENU_STRING_YES, MENU_INPUT_NAME_OK},
    {MENU_STRING_CANCEL, MENU_INPUT_NAME_CANCEL},
    {MENU_STRING_NO, MENU_INPUT_NAME_CANCEL},
};
const SMenuCodeInput ConfirmInputTable[] = {
    {MENU_STRING_YES, MENU_INPUT_YES},
    {MENU_STRING_NO, MENU_INPUT_NO},
};

// Returns the first matching row's input, or -1 for a code that is not in the table; the name and
// confirmation pages take -1 as nothing to do.
template <size_t N>
int32_t InputOf(const SMenuCodeInput (&table)[N], uint32_t code)
{
    for (const SMenuCodeInput& row : table)
        if (row.nCode == code)
            return row.nInput;
    return -1;
}

// Text flags of the pages.
constexpr uint32_t DIALOG_TEXT = TEXT_CENTER_X | TEXT_CENTER_Y | TEXT_HOVER;
// Centred horizontally only, so y is the top of the line; icons and hit boxes beside such text are
// therefore placed from y downwards.
constexpr uint32_t LIST_TEXT = TEXT_CENTER_X | TEXT_HOVER;
// No centring at all: profile rows start at the left edge that RenderProfiles computes.
constexpr uint32_t ROW_TEXT = TEXT_HOVER;
constexpr C3DColor DIMMED_ICON = 0xFFBFBFBFu;
// Scale of the play-time line under a profile's name.
constexpr float PLAY_TIME_SCALE = 0.65f;

// Both edges are excluded: with centre 10 and half size 3, 8 is inside and 7 is not.
bool Inside(float v, float centre, float half)
{
    return v > centre - half && v < centre + half;
}

}  // namespace

// Pages' shared drawing, kept out of the class's interface.
class CMenuPageRenderer {
public:
    // Built anew for each Render, so mouse position, colour and dialog scale are read once and
    // stay the same for the whole page.
    explicit CMenuPageRenderer(CObjectsInterfaceMenu& menu)
        : m(menu), ctx(menu.m_pContext), mouse{ctx->m_fMouseX, ctx->m_fMouseY}
    {
        IMenuHost* host = menu.Host();
        color = host ? host->GetMenuStyle().color : 0xFFFFFFFFu;
        const SharedInfos* shared = m.Shared();
        // A missing or non-positive ratio falls back to 1, so dialog texts cannot vanish or flip.
        dialog = shared && shared->m_fMenuButtonsSizeRatio > 0.0f ? shared->m_fMenuButtonsSizeRatio : 1.0f;
    }

    // The pending click, taken once.
    bool TakeClick()
    {
        // Clearing the flag uses up the click, so no other button or page sees the same release
        // later in the frame. Callers should test the hover first, or a click elsewhere would be
        // lost.
        if (!ctx->m_abButtonReleased[MOUSE_LEFT])
            return false;
        ctx->m_abButtonReleased[MOUSE_LEFT] = 0;
        return true;
    }
    void Clickable()
    {
        if (m.Services())
            m.Services()->SetCursor("clickable");
    }
    // The text drawn at a record's scale; true when the pointer lies on it.
    bool Text(const char16_t* text, float x, float y, uint32_t flags, float scale, C3DColor c, bool dialogText = false)
    {
        // Draws and tests in one call, so a caller that needs the text on screen cannot skip it.
        // Without a font it draws nothing and reports no hover.
        CVessaFont* font = m.Font();
        if (!font)
            return false;
        // Only dialog texts are enlarged by the shared button ratio; list texts keep the record's
        // scale.
        const float f = dialogText ? dialog : 1.0f;
        const C3DVector r = font->DrawText(text ? text : u"", x, y, 0.0f, flags, c, m.TextScaleX() * scale * f,
                                           m.TextScaleY() * scale * f, &mouse, nullptr, 0);
        // The font reports the pointer's hit in z, which counts only if the caller asked for
        // hovering.
        return (flags & TEXT_HOVER) && r.z > 0.5f;
    }
    void Icon(C3DObject* mesh, uint32_t quad, float x, float y, float s, C3DColor c = 0xFFFFFFFFu)
    {
        // A quad beyond the mesh's material count is ignored, so a small atlas drops an icon
        // without failing.
        if (!mesh || quad >= mesh->GetMaterialCount())
            return;
        C3DMatrix mat = IdentityMatrix();
        // The atlas quads run from -1 to 1, so a scale of 10 gives an icon 20 wide, centred on x
        // and y.
        mat.m[0] = mat.m[5] = s;
        mat.m[12] = x;
        mat.m[13] = y;
        mesh->SetMatrix(&mat);
        mesh->SetColor(c);
        mesh->RenderRange(quad);
    }
    void Bar(const SMenuButton& r)
    {
        // Records outside the columns, such as a centred title, get no bar.
        if (!m.m_pBar || !r.InColumns())
            return;
        // The bar's width is the scaled column width plus one cap, as wide as the bar is high, at
        // each end. A column of 100 by 20 with ratios 1.2 and 1.5 gives a height of 30 and a width
        // of 120 + 60 = 180.
        const float h = r.fColumnHeight * m.m_fBarHeightRatio;
        // All buttons share this one bar, so it is rebuilt, placed and drawn for each record in
        // turn.
        m.m_pBar->BuildBar(nullptr, r.fColumnWidth * m.m_fBarWidthRatio + 2.0f * h, h, h, 0xFFFFFFFFu,
                           m.m_bBarRepeat != 0);
        m.m_pBar->SetPosition(r.afPosition[0], r.afPosition[1], 0.0f);
        m.m_pBar->Render();
    }
    // A dialog button: the bar, the text, hovered by the text or its rectangle.
    bool DialogButton(const SMenuButton& r, const char16_t* text)
    {
        // The bar goes first so that the text lies over it.
        Bar(r);
        const bool onText = Text(text, r.afPosition[0], r.afPosition[1], DIALOG_TEXT, r.fScale, color, true);
        // The rectangle is the column's own size, without the bar's ratios or caps, so the hover
        // area can be smaller than the drawn bar.
        return onText || (Inside(mouse.x, r.afPosition[0], 0.5f * r.fColumnWidth) &&
                          Inside(mouse.y, r.afPosition[1], 0.5f * r.fColumnHeight));
    }

    CObjectsInterfaceMenu& m;
    // Must stay declared before the mouse member, whose initialiser reads through it; members are
    // initialised in order of declaration.
    WorldContext* ctx;
    C3DVector2 mouse;
    C3DColor color;
    float dialog;
};

void CObjectsInterfaceMenu::Render()
{
    // The base class draws first, and the main page needs nothing more.
    CObjectsInterfaceBase::Render();
    if (m_nPage == MENU_PAGE_MAIN)
        return;
    CObjectsInterfacePopups* popup = Popup();
    if (popup) {
        if (m_nPage == MENU_PAGE_PROFILES || m_nPage == MENU_PAGE_PROFILE_NAME || m_nPage == MENU_PAGE_OPTIONS ||
            m_nPage == MENU_PAGE_MORE || m_nPage == MENU_PAGE_MORE_NEXT)
            popup->SetPageButtons(false, false, true);
        // The popup's message elements are drawn before the page, which therefore lies over them.
        // The qualified call runs the CObjectsBase version even if the popup class overrides it.
        uint32_t count = 0;
        const int32_t* items = popup->GetMessageElements(&count);
        for (uint32_t i = 0; items && i < count; i++)
            popup->CObjectsBase::UpdateAndDrawElement(items[i], 1.0f);
    }
    CMenuPageRenderer r(*this);
    switch (m_nPage) {
    case MENU_PAGE_PROFILES:
        RenderProfiles(r);
        break;
    case MENU_PAGE_PROFILE_NAME:
        RenderProfileName(r);
        break;
    case MENU_PAGE_OPTIONS:
        RenderOptions(r);
        break;
    case MENU_PAGE_LANGUAGES:
        RenderLanguages(r);
        break;
    case MENU_PAGE_CREDITS:
        RenderCredits(r);
        break;
    case MENU_PAGE_QUIT:
    case MENU_PAGE_DELETE:
        // Quitting and deleting share one page and differ only in the question asked.
        RenderConfirm(r, m_nPage == MENU_PAGE_DELETE);
        break;
    case MENU_PAGE_MORE:
        RenderNotice(r, m_pNoticeA, m_nNoticeACount);
        break;
    case MENU_PAGE_MORE_NEXT:
        RenderNotice(r, m_pNoticeB, m_nNoticeBCount);
        break;
    default:
        break;
    }
}

void CObjectsInterfaceMenu::RenderProfiles(CMenuPageRenderer& r)
{
    IProfileSlots* profiles = Profiles();
    if (!profiles)
        return;
    CStringsManager* strings = Strings();
    for (uint32_t i = 0; i < m_nProfileRowCount; i++) {
        const SMenuButton& row = m_pProfileRows[i];
        // A null record is treated like an empty slot: it gets the second text and no rename or
        // delete icon.
        const ProfileRecord* record = profiles->GetProfile((int32_t)i);
        const bool exists = record && record->bExists;
        const float x = row.afPosition[0], y = row.afPosition[1];
        // s is half a line of text and hw half the row's width. With a vertical text scale of 20,
        // a row scale of 1 and a list width of 200, s is 10 and hw is 100: the slot icon is
        // centred at x - 115, rename at x + 115 and delete at x + 135. The last two are each 20
        // wide, so they touch without overlapping.
        const float s = TextScaleY() * row.fScale * 0.5f, hw = row.fListWidth * row.fScale * 0.5f;
        // An empty slot is not marked as current even if the profiles' index points to it.
        const bool current = exists && profiles->GetCurrentIndex() == (int32_t)i;
        r.Icon(m_pProfileIcons, current ? MENU_ICON_CURRENT : MENU_ICON_SLOT, x - hw - 1.5f * s, y + s, s);
        if (exists) {
            r.Icon(m_pProfileIcons, MENU_ICON_RENAME, x + hw + 1.5f * s, y + s, s);
            r.Icon(m_pProfileIcons, MENU_ICON_DELETE, x + hw + 3.5f * s, y + s, s);
        }
        // The name, copied within the scratch text.
        char16_t name[WORLD_TEXT_SIZE];
        // A slot that exists but has no name keeps its default slot text.
        const char16_t* shown = exists ? row.pszText1 : row.pszText2;
        if (exists && record->szName && record->szName[0]) {
            // Stops one short of the buffer to leave room for the terminator; a longer name is
            // cut. The copy also matters because the symbol conversion writes in place and must
            // not alter the profile's own name.
            uint32_t n = 0;
            for (; record->szName[n] && n + 1 < WORLD_TEXT_SIZE; n++)
                name[n] = record->szName[n];
            name[n] = 0;
            if (IsCharsetFont() && strings)
                strings->TextToSymbols(name);
            shown = name;
        }
        r.Text(shown, x - hw, y, ROW_TEXT, row.fScale, r.color);
        if (exists) {
            char16_t line[WORLD_TEXT_SIZE];
            uint32_t n = 0;
            // Keeps two places free, for the space added next and for the terminator.
            for (const char16_t* t = Texts().CommonText(MENU_STRING_PLAY_TIME); *t && n + 2 < WORLD_TEXT_SIZE; t++)
                line[n++] = *t;
            line[n++] = Symbol(u' ');
            line[n] = 0;
            // Starts out zeroed, so the line shows only its label if no time is written.
            char16_t time[64] = {0};
            profiles->FormatProfileTime((int32_t)i, time, 64);
            if (IsCharsetFont() && strings)
                strings->TextToSymbols(time);
            for (uint32_t k = 0; time[k] && n + 1 < WORLD_TEXT_SIZE; k++)
                line[n++] = time[k];
            line[n] = 0;
            // Two half-lines down, directly below the name, and at 0.65 of its size.
            r.Text(line, x - hw, y + 2.0f * s, ROW_TEXT, row.fScale * PLAY_TIME_SCALE, r.color);
        }
        // Hit tests in their order: the row, then the delete and rename icons.
        const float mx = r.mouse.x, my = r.mouse.y;
        int32_t input = -1;
        // Covers both lines of text and most of the slot icon. With s at 10 and hw at 100 it runs
        // from x - 120 to x + 100 and from y to y + 40, so it ends before the rename icon, which
        // starts at x + 105.
        if (mx > x - hw - 2.0f * s && mx < x + hw && my > y && my < y + 4.0f * s)
            input = MENU_INPUT_ROW;
        else if (exists && Inside(mx, x + hw + 3.5f * s, s) && Inside(my, y + s, s))
            input = MENU_INPUT_ROW_DELETE;
        else if (exists && Inside(mx, x + hw + 1.5f * s, s) && Inside(my, y + s, s))
            input = MENU_INPUT_ROW_RENAME;
        if (input == -1)
            continue;
        r.Clickable();
        if (r.TakeClick()) {
            // Returns at once, so no further row is read after the input has been applied.
            ApplyMenuInput(input, (int32_t)i, -1);
            return;
        }
    }
}

void CObjectsInterfaceMenu::RenderProfileName(CMenuPageRenderer& r)
{
    // Held until the loop ends, so the whole page is drawn before the input is applied.
    int32_t input = -1;
    for (uint32_t i = 0; i < m_nNameCount; i++) {
        const SMenuButton& record = m_pNameList[i];
        char16_t field[MENU_NAME_CAPACITY + 1];
        const char16_t* text = record.Shown();
        // The typed name is shown with an underscore as its caret. With a capacity of 16, at most
        // 15 characters are copied, the underscore takes index 15 and the terminator index 16, the
        // last of the 17 places.
        if (record.nCode1 == MENU_STRING_NAME_FIELD) {
            uint32_t n = 0;
            for (; m_szTypedName[n] && n + 1 < MENU_NAME_CAPACITY; n++)
                field[n] = m_szTypedName[n];
            field[n++] = Symbol(u'_');
            field[n] = 0;
            text = field;
        }
        if (!r.DialogButton(record, text))
            continue;
        r.Clickable();
        // A click on the title or the field is used up too, but maps to -1 and does nothing.
        if (r.TakeClick())
            input = InputOf(NameInputTable, record.Code());
    }
    // Called on each frame the page is drawn. Its success counts as OK and replaces whatever was
    // clicked in the same frame.
    if (QSucceeded(OnProfileNameChar(MENU_NAME_MAX_LENGTH, MENU_NAME_ALLOWED)))
        input = MENU_INPUT_NAME_OK;
    if (input != -1)
        ApplyMenuInput(input, -1, -1);
}

void CObjectsInterfaceMenu::RenderOptions(CMenuPageRenderer& r)
{
    for (uint32_t i = 0; i < m_nOptionCount; i++) {
        SMenuButton& record = m_pOptions[i];
        const float x = record.afPosition[0], y = record.afPosition[1];
        const float s = TextScaleY() * record.fScale * 0.5f;
        // Music, sounds and fullscreen have a tick box; the other options are plain text.
        const bool box = record.nCode1 == MENU_STRING_MUSIC || record.nCode1 == MENU_STRING_SOUNDS ||
                         record.nCode1 == MENU_STRING_FULLSCREEN;
        // The box is centred one and a half half-lines left of the text's area and level with the
        // middle of the line.
        const float ix = x - record.fListWidth * record.fScale * 0.5f - 1.5f * s, iy = y + s;
        if (box) {
            // Fullscreen is read live from the context, so the tick follows the real state; the
            // volumes are ticked when their muted flag is clear.
            const bool ticked = record.nCode1 == MENU_STRING_FULLSCREEN ? m_pContext->m_bFullscreen != 0
                                                                        : record.bOn == 0;
            r.Icon(m_pProfileIcons, ticked ? MENU_ICON_CURRENT : MENU_ICON_SLOT, ix, iy, s);
        }
        bool hovered = r.Text(record.Shown(), x, y, LIST_TEXT, record.fScale, r.color);
        if (box) {
            // For a tick box, the line's rectangle and the box itself also count as hovered, so
            // the pointer need not be on the letters.
            const float mx = r.mouse.x, my = r.mouse.y, w = record.fListWidth;
            hovered = hovered || (mx > x - w / 2 && mx <= x + w / 2 && my >= y && my <= y + 2.0f * s) ||
                      (mx > ix - s && mx <= ix + s && my > iy - s && my <= iy + s);
        }
        if (!hovered)
            continue;
        r.Clickable();
        if (r.TakeClick()) {
            // Set only around the call, so the input's handling can reach the clicked record and
            // no pointer into the list is kept afterwards.
            m_pToggled = &record;
            ApplyMenuInput(InputOf(OptionInputTable, record.Code()), -1, -1);
            m_pToggled = nullptr;
            return;
        }
    }
}

void CObjectsInterfaceMenu::RenderLanguages(CMenuPageRenderer& r)
{
    const uint32_t current = Language();
    int32_t chosen = -1;
    for (uint32_t i = 0; i < m_nLanguageCount; i++) {
        const SMenuButton& record = m_pLanguages[i];
        // Undoes the sum made in LoadLists; the result is both the language index and the quad in
        // the icon atlas.
        const uint32_t l = record.nCode1 - MENU_STRING_LANGUAGE_NAME;
        const float x = record.afPosition[0], y = record.afPosition[1];
        const float s = TextScaleY() * record.fScale * 0.5f;
        const bool isCurrent = l == current;
        r.Icon(m_pLanguageIcons, l, x - record.fListWidth * record.fScale * 0.5f - 0.75f * s, y + s, s,
               isCurrent ? 0xFFFFFFFFu : DIMMED_ICON);
        // Keeps the menu colour's red, green and blue and replaces its alpha: 0x80FFCC00 becomes
        // 0xFFFFCC00 for the current language and 0xBFFFCC00 for the others.
        const C3DColor c = (r.color & 0x00FFFFFFu) | (isCurrent ? 0xFF000000u : 0xBF000000u);
        // The text moves right by as much as the icon is moved out to the left, so the pair stays
        // balanced around x. Only the text reacts to the pointer, not the icon.
        if (!r.Text(record.Shown(), x + 0.75f * s, y, LIST_TEXT, record.fScale, c))
            continue;
        r.Clickable();
        if (r.TakeClick())
            chosen = (int32_t)l;
    }
    // Applied after the loop, once all the entries are drawn. The chosen language is set only for
    // the duration of the call, then returns to -1, meaning none.
    if (chosen >= 0) {
        m_nChosenLanguage = chosen;
        ApplyMenuInput(MENU_INPUT_LANGUAGE, -1, -1);
        m_nChosenLanguage = -1;
    }
}

void CObjectsInterfaceMenu::RenderConfirm(CMenuPageRenderer& r, bool deleting)
{
    int32_t input = -1;
    for (uint32_t i = 0; i < m_nConfirmCount; i++) {
        const SMenuButton& record = m_pConfirm[i];
        // The question is drawn without the hover flag and skips the button code, so it cannot be
        // clicked; the yes and no records follow it.
        if (i == 0) {
            const char16_t* question = deleting ? record.pszText2 : record.pszText1;
            r.Text(question, record.afPosition[0], record.afPosition[1], TEXT_CENTER_X | TEXT_CENTER_Y, record.fScale,
                   r.color, true);
            continue;
        }
        if (!r.DialogButton(record, record.Shown()))
            continue;
        r.Clickable();
        if (r.TakeClick())
            input = InputOf(ConfirmInputTable, record.Code());
    }
    // Stays at -1 unless a button was clicked, and is applied only after both buttons are drawn.
    if (input != -1)
        ApplyMenuInput(input, -1, -1);
}

void CObjectsInterfaceMenu::RenderNotice(CMenuPageRenderer& r, const SMenuButton* list, uint32_t count)
{
    // Notices take no click here: the result of the text call is not used. A null list draws
    // nothing.
    for (uint32_t i = 0; list && i < count; i++) {
        const SMenuButton& record = list[i];
        // A wrapped text that the record owns hangs down from its position, while any other is
        // centred on it vertically.
        uint32_t flags = record.nOwnsText == 1 ? (uint32_t)TEXT_CENTER_X : (uint32_t)(TEXT_CENTER_X | TEXT_CENTER_Y);
        // Records after the first respond to the pointer; LoadLists makes one record per notice,
        // so with those lists this is not reached.
        if (i)
            flags |= TEXT_HOVER;
        r.Text(record.Shown(), record.afPosition[0], record.afPosition[1], flags, record.fScale, r.color);
    }
}
