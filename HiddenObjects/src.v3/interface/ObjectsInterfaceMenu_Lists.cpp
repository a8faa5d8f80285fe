// The menu's lists, icons and button bar: built at load, laid out over the popup's rectangle on
// every relayout.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/MenuHost.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileSlots.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Create flags of the button bar's mesh; the icon atlases use a value that differs only in its
// lowest bit, and both kinds of mesh share the render flags.
constexpr uint32_t MENU_MESH_CREATE_FLAGS = 0x28010;
constexpr uint32_t MENU_ICONS_CREATE_FLAGS = 0x28011;
constexpr uint32_t MENU_MESH_RENDER_FLAGS = 0x20C29;
// Each parameter read in these loaders, for the bar as well as the icons, comes from this section.
constexpr const char16_t* MENU_SECTION = u"MENU_DIALOG";
// Languages from which the languages page takes two columns.
constexpr uint32_t MENU_TWO_COLUMN_LANGUAGES = 6;

// The world's strings and main font.
class CMenuWorldText : public CMenuTextSource {
public:
    // Keeps a reference to the menu, not a copy, so the menu must outlive this object. Strings and
    // font are fetched from it on each call.
    explicit CMenuWorldText(const CObjectsInterfaceMenu& menu) : m_menu(menu) {}

    // Common strings sit at the end of the world's table, so a code counts from the start of that
    // tail. With 500 strings of which 120 are common, code 3 reads entry 500 - 120 + 3 = 383. The
    // result is never null: a code past the common strings, a missing table or a missing entry
    // gives the placeholder, so callers can walk the text without a check.
    const char16_t* CommonText(uint32_t code) override
    {
        CStringsManager* strings = m_menu.Strings();
        CStringsRaw* table = strings ? strings->GetStrings() : nullptr;
        // A missing manager gives zero common strings, which makes the range test below fail
        // before the null table is touched.
        const uint32_t commons = strings ? strings->GetCommonCount() : 0, count = table ? table->GetCount() : 0;
        const char16_t* text = code < commons && commons <= count ? table->GetString(count - commons + code) : nullptr;
        return text ? text : u"MISSING COMMONS STRING !!!";
    }
    // Without a font the size is zero; UpdateComponents raises the measured name sizes to at least
    // 1, so such a result does not collapse the rows.
    C3DVector MeasureText(const char16_t* text, float sx, float sy) override
    {
        CVessaFont* font = m_menu.Font();
        return font ? font->MeasureText(text, sx, sy) : C3DVector{0, 0, 0};
    }
    // Wraps a text to a width by working on a private duplicate, since the bar characters are
    // overwritten before the font breaks the lines. The output needs room for at least the
    // terminator.
    void BreakText(const char16_t* text, char16_t* out, uint32_t capacity, float sx, float sy, float width) override
    {
        CStringsManager* strings = m_menu.Strings();
        CVessaFont* font = m_menu.Font();
        char16_t* copy = StrDuplicateW(text);
        // Terminated before the duplicate is checked, so a failed allocation leaves an empty text
        // and not an unset buffer.
        out[0] = 0;
        if (!copy)
            return;
        const uint16_t* symbols = strings ? strings->GetSymbols() : nullptr;
        // The text is compared in the font's symbol codes when the manager has a symbol table that
        // reaches the bar character, otherwise in plain characters. The count is tested before
        // indexing. Matches become line feeds (10), which force a break.
        const char16_t bar = symbols && strings->GetSymbolCount() > u'|' ? symbols[u'|'] : u'|';
        for (char16_t* c = copy; *c; c++)
            if (*c == bar)
                *c = 10;
        const size_t length = StrLengthW(copy);
        // The font breaks the lines only if the output holds twice the length plus two: a text of
        // 100 characters needs a capacity of 202. Below that, or without a font, the text is
        // copied unwrapped.
        if (font && 2 * length + 2 <= capacity) {
            const uint32_t language = strings ? strings->GetLanguage() : 0;
            // For languages flagged as having no spaces, 0 is passed as the space character. The
            // index is checked against LANGUAGE_COUNT before the table is read.
            const bool noSpace = language < LANGUAGE_COUNT && (LanguageTable[language].nFlags & LANGUAGE_FLAG_NOSPACE);
            const char16_t space = symbols && strings->GetSymbolCount() > u' ' ? symbols[u' '] : u' ';
            // Clamped to 1..65535 because converting a float outside the range of uint16_t is
            // undefined; a width of -20 becomes 1 and one of 70000 becomes 65535.
            const float clamped = std::fmin(std::fmax(width, 1.0f), 65535.0f);
            font->BreakLines(sx, sy, copy, out, (uint16_t)clamped, noSpace ? 0 : space,
                             strings ? strings->GetNoBreakAfter() : nullptr,
                             strings ? strings->GetNoBreakBefore() : nullptr, 0);
        } else {
            // Plain copy, cut to capacity - 1 characters so the terminator fits. Bars have already
            // become line feeds, so forced breaks survive on this path too.
            uint32_t n = 0;
            for (; copy[n] && n + 1 < capacity; n++)
                out[n] = copy[n];
            out[n] = 0;
        }
        // Both branches meet here, so the duplicate is freed whether or not the font did the work.
        QFREE(copy);
    }

private:
    const CObjectsInterfaceMenu& m_menu;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Button bar

QSTATUS CMenuButtonBar::Create(C3DTexture* const* textures)
{
    // Drops an earlier mesh and its textures first, so creating the bar again does not leak them.
    Release();
    // Three quads, one for each part, in the order left, body, right that LoadButtonTextures
    // fills. On failure the textures have not been attached and remain the caller's to delete;
    // after success Release deletes them through the mesh.
    m_pObject = CreateQuadMesh(m_pContext, MENU_MESH_CREATE_FLAGS, MENU_MESH_RENDER_FLAGS, 3);
    if (!m_pObject)
        return QS_FAIL;
    for (uint32_t part = 0; part < 3; part++)
        m_pObject->SetTexture(textures[part], part, 0);
    // Kept for BuildBar, which hands it to the geometry along with the repeat flag; 0 stands for a
    // missing body texture.
    m_fBodyTextureWidth = textures[1] ? (float)textures[1]->GetWidth() : 0.0f;
    return QS_OK;
}

void CMenuButtonBar::Release()
{
    // Without a mesh there is nothing to give back, so a call before Create does nothing.
    if (!m_pObject)
        return;
    // The mesh is the bar's only record of its textures, so the pointers are read out before the
    // mesh is deleted and the textures are deleted after it.
    C3DTexture* textures[3];
    for (uint32_t part = 0; part < 3; part++)
        textures[part] = m_pObject->GetTexture(part, 0);
    DeleteMesh(m_pContext, m_pObject);
    for (C3DTexture* t : textures)
        if (t && m_pContext->m_p3DEngine)
            m_pContext->m_p3DEngine->DeleteTexture(t, true);
}

// Computes the three parts' vertices and rewrites the mesh in place. One bar can therefore serve
// many buttons, provided each is rendered before the next is built.
void CMenuButtonBar::BuildBar(float* out, float width, float height, float cap, C3DColor color, bool repeat)
{
    m_fWidth = width;
    m_fHeight = height;
    m_nColor = color;
    const SMenuBarGeometry g = MenuBarGeometry(width, height, cap, repeat, m_fBodyTextureWidth);
    if (m_pObject) {
        // Twelve vertices are four for each of the three parts. They are written between the lock
        // and the commit.
        m_pObject->Lock();
        for (uint32_t v = 0; v < 12; v++)
            m_pObject->SetVertex(v, g.afX[v], g.afY[v], 0, color, g.afU[v], g.afV[v], 0, 0, -1, 0xFFFFFFFFu);
        m_pObject->CommitVertices(1);
    }
    // The bounds are optional and come from the geometry alone, so they are filled in even when
    // there is no mesh.
    if (out) {
        out[0] = g.left;
        out[1] = g.top;
        out[2] = g.right;
        out[3] = g.bottom;
    }
}

void CMenuButtonBar::SetPosition(float x, float y, float z)
{
    // Only stored here; the mesh takes the position at the next Render.
    m_afPosition[0] = x;
    m_afPosition[1] = y;
    m_afPosition[2] = z;
}

void CMenuButtonBar::Render()
{
    if (!m_pObject)
        return;
    // Elements 12 to 14 hold the translation and the rest stays identity, so the bar appears at
    // the size it was built with, moved to the stored position.
    C3DMatrix m = IdentityMatrix();
    m.m[12] = m_afPosition[0];
    m.m[13] = m_afPosition[1];
    m.m[14] = m_afPosition[2];
    m_pObject->SetMatrix(&m);
    m_pObject->SetColor(m_nColor);
    // Each part is its own range because each has its own texture.
    for (uint32_t part = 0; part < 3; part++)
        m_pObject->RenderRange(part);
}

// ---------------------------------------------------------------------------------------------
// Load

QSTATUS CObjectsInterfaceMenu::LoadButtonTextures(C3DTexture** textures)
{
    CParameters* params = m_pContext->m_pAppParams;
    CObjectServices* services = Services();
    // Checked before the first load, so this failure leaves nothing to undo.
    if (!Host() || !services)
        return QS_FAIL;
    // Without parameters both ratios are 1 and the body is not repeated.
    m_fBarWidthRatio = params ? params->GetFloat(MENU_SECTION, u"BTN_WIDTH_RATIO", 1.0f) : 1.0f;
    m_fBarHeightRatio = params ? params->GetFloat(MENU_SECTION, u"BTN_HEIGHT_RATIO", 1.0f) : 1.0f;
    m_bBarRepeat = params && params->GetBool(MENU_SECTION, u"BTN_REPEAT_X", false) ? 1 : 0;
    const struct {
        const char16_t* key;
        const char16_t* def;
    } parts[3] = {{u"BTN_LEFT_TEXTURE_FILE_NAME", u"btn_left.png"},
                  {u"BTN_BODY_TEXTURE_FILE_NAME", u"btn_body.png"},
                  {u"BTN_RIGHT_TEXTURE_FILE_NAME", u"btn_right.png"}};
    for (uint32_t i = 0; i < 3; i++) {
        // Only the body (index 1) gets horizontal wrapping, and only when it repeats, so the
        // repeat setting has to be read before this loop.
        const uint32_t type = TEXTYPE_SPRITE | (i == 1 && m_bBarRepeat ? (uint32_t)TEXTYPE_WRAP_U : 0u);
        textures[i] = AutoLoadTextureFromParamEx(services->GetTextureSource(), TEXFLAG_SHARED, type, MENU_SECTION,
                                                 parts[i].key, parts[i].def, params, m_pContext);
        // All three or none: if the right cap fails, the left cap and the body loaded before it
        // are deleted, and the caller has nothing to release.
        if (!textures[i]) {
            for (uint32_t k = 0; k < i; k++)
                if (m_pContext->m_p3DEngine)
                    m_pContext->m_p3DEngine->DeleteTexture(textures[k], true);
            return QS_FAIL;
        }
    }
    return QS_OK;
}

namespace {

// An atlas of lines x cells, one quad per cell up to quads; the texture on every range.
C3DObject* LoadIconAtlas(WorldContext* ctx, uint32_t quads, const char16_t* linesKey, int32_t linesDefault,
                         const char16_t* cellsKey, int32_t cellsDefault, const char16_t* textureKey,
                         const char16_t* textureDefault)
{
    CParameters* params = ctx->m_pAppParams;
    const int32_t lines = params ? params->GetInt(MENU_SECTION, linesKey, linesDefault) : linesDefault;
    const int32_t cells = params ? params->GetInt(MENU_SECTION, cellsKey, cellsDefault) : cellsDefault;
    // A zero or negative setting counts as one, which keeps the divisions below valid.
    const uint32_t L = lines > 0 ? (uint32_t)lines : 1u, R = cells > 0 ? (uint32_t)cells : 1u;
    // Zero asks for as many quads as the atlas has cells.
    if (!quads)
        quads = L * R;
    C3DObject* mesh = CreateQuadMesh(ctx, MENU_ICONS_CREATE_FLAGS, MENU_MESH_RENDER_FLAGS, quads);
    if (!mesh)
        return nullptr;
    mesh->Lock();
    for (uint32_t q = 0; q < quads && q < L * R; q++) {
        const float line = (float)(q / R), cell = (float)(q % R);
        SetQuad(mesh, q, -1.0f, -1.0f, 1.0f, 1.0f, cell / R, line / L, (cell + 1.0f) / R, (line + 1.0f) / L,
                0xFFFFFFFFu);
    }
    mesh->CommitVertices(1);
    // The mesh is useless without its texture, so it is deleted here and the caller sees a single
    // kind of failure.
    if (QFailed(LoadMeshTexture(ctx, mesh, MENU_SECTION, textureKey, textureDefault, false))) {
        DeleteMesh(ctx, mesh);
        return nullptr;
    }
    return mesh;
}

}  // namespace

// Each atlas is loaded only if absent, so calling again is harmless, and after a failure of the
// second the next call retries just that one. The language atlas has one quad per language index,
// which RenderLanguages relies on.
QSTATUS CObjectsInterfaceMenu::LoadIcons()
{
    if (!m_pProfileIcons &&
        !(m_pProfileIcons = LoadIconAtlas(m_pContext, 0, u"BUTTONS_PROFILES_TEXTURE_LINE_COUNT", 2,
                                          u"BUTTONS_PROFILES_TEXTURE_ROW_COUNT", 2,
                                          u"BUTTONS_PROFILES_TEXTURE_FILE_NAME", u"buttons.profiles.png")))
        return QS_FAIL;
    if (!m_pLanguageIcons &&
        !(m_pLanguageIcons = LoadIconAtlas(m_pContext, LANGUAGE_COUNT, u"BUTTONS_LANGS_TEXTURE_LINE_COUNT", 4,
                                           u"BUTTONS_LANGS_TEXTURE_ROW_COUNT", 8, u"BUTTONS_LANGS_TEXTURE_FILE_NAME",
                                           u"buttons.langs.png")))
        return QS_FAIL;
    return QS_OK;
}

namespace {

// A list of count records; every record centred, not owning its text.
bool MakeList(SMenuButton*& list, uint32_t& count, uint32_t n, WorldContext* ctx)
{
    // The old list goes first, so this also serves for rebuilding. A request for zero records
    // succeeds and leaves the list empty.
    FreeButtonList(list, count);
    if (!n)
        return true;
    list = AllocButtonList(n);
    if (!list) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return false;
    }
    // Set only after the allocation has succeeded, so the count does not promise records that are
    // not there.
    count = n;
    return true;
}

// Writes these four fields only; flags such as bOn and nOwnsText keep their values and are set
// separately.
void SetRecord(SMenuButton& r, uint32_t code1, uint32_t code2, int32_t column, int32_t halfRow = 0)
{
    r.nCode1 = code1;
    r.nCode2 = code2;
    r.nColumn = column;
    r.nHalfRow = halfRow;
}

}  // namespace

// Rebuilds the lists from the current host, profiles and languages. Only string codes and columns
// are stored here; positions come later, in UpdateComponents. Any allocation failure ends the work
// at once.
QSTATUS CObjectsInterfaceMenu::LoadLists()
{
    IMenuHost* host = Host();
    IProfileSlots* profiles = Profiles();
    // Without profiles the menu acts as if it had one slot, which also brings the delete entry
    // into the options.
    const int32_t slots = profiles ? profiles->GetProfileCount() : 1;
    if (!MakeList(m_pProfileRows, m_nProfileRowCount, (uint32_t)slots, m_pContext))
        return QS_OUTOFMEMORY;
    // Row i stands for slot i. The first code is the slot's own name and the second the text for
    // an empty slot; RenderProfiles picks between them.
    for (int32_t i = 0; i < slots; i++)
        SetRecord(m_pProfileRows[i], MENU_STRING_SLOT_NAME + (uint32_t)i, MENU_STRING_EMPTY_SLOT, MENU_COLUMN_CENTRE);

    if (!MakeList(m_pNameList, m_nNameCount, 4, m_pContext))
        return QS_OUTOFMEMORY;
    // RenderProfileName recognises the typed field by its code, and the two buttons get their
    // input through NameInputTable. The title and the field have no entry there.
    SetRecord(m_pNameList[0], MENU_STRING_NAME_TITLE, 0, MENU_COLUMN_CENTRE);
    SetRecord(m_pNameList[1], MENU_STRING_NAME_FIELD, 0, MENU_COLUMN_CENTRE);
    SetRecord(m_pNameList[2], MENU_STRING_OK, 0, MENU_COLUMN_LEFT);
    SetRecord(m_pNameList[3], MENU_STRING_CANCEL, 0, MENU_COLUMN_RIGHT);

    // Options, each under its condition.
    CStringsManager* strings = Strings();
    // Without a string manager the count is 1, so both language blocks below are skipped and the
    // manager is not used while null.
    const uint32_t languages = strings ? strings->GetAvailableCount() : 1;
    // Six is the number of entries that can be added below; a new option needs a larger array.
    SMenuButton options[6] = {};
    uint32_t n = 0;
    if (host && host->HasMusic()) {
        SetRecord(options[n], MENU_STRING_MUSIC, MENU_STRING_MUSIC, MENU_COLUMN_CENTRE);
        // The flag is set when the volume is zero, so for music and sounds it means muted.
        // RenderOptions ticks the box when it is clear.
        options[n++].bOn = host->GetMusicVolume() == 0.0f;
    }
    if (host && host->HasSounds()) {
        SetRecord(options[n], MENU_STRING_SOUNDS, MENU_STRING_SOUNDS, MENU_COLUMN_CENTRE);
        options[n++].bOn = host->GetSoundVolume() == 0.0f;
    }
    // With a single slot, deleting is offered as an option and OptionInputTable turns the code
    // into the delete-progress input.
    if (slots == 1)
        SetRecord(options[n++], MENU_STRING_DELETE_QUESTION, 0, MENU_COLUMN_CENTRE);
    SetRecord(options[n], MENU_STRING_FULLSCREEN, MENU_STRING_FULLSCREEN, MENU_COLUMN_CENTRE);
    // Same sense as the volume flags, set when the mode is off, although RenderOptions reads the
    // tick straight from the context.
    options[n++].bOn = m_pContext->m_bFullscreen ? 0 : 1;
    if (languages > 1)
        SetRecord(options[n++], MENU_STRING_LANGUAGE, 0, MENU_COLUMN_CENTRE);
    SetRecord(options[n++], MENU_STRING_CREDITS, 0, MENU_COLUMN_CENTRE);
    if (!MakeList(m_pOptions, m_nOptionCount, n, m_pContext))
        return QS_OUTOFMEMORY;
    // The conditions are settled in the local array first, so the list is allocated with exactly n
    // records and then copied.
    for (uint32_t i = 0; i < n; i++)
        m_pOptions[i] = options[i];

    // The notices own a wrapped copy of their text.
    if (!MakeList(m_pNoticeA, m_nNoticeACount, 1, m_pContext) || !MakeList(m_pNoticeB, m_nNoticeBCount, 1, m_pContext))
        return QS_OUTOFMEMORY;
    SetRecord(m_pNoticeA[0], MENU_STRING_NOTICE_A, 0, MENU_COLUMN_CENTRE);
    SetRecord(m_pNoticeB[0], MENU_STRING_NOTICE_B, 0, MENU_COLUMN_CENTRE);
    // RenderNotice also reads this flag and stops centring the text vertically.
    m_pNoticeA[0].nOwnsText = m_pNoticeB[0].nOwnsText = 1;

    // Freed even when a single language is left, so a rebuild does not keep the former list.
    FreeButtonList(m_pLanguages, m_nLanguageCount);
    if (languages > 1) {
        if (!MakeList(m_pLanguages, m_nLanguageCount, languages, m_pContext))
            return QS_OUTOFMEMORY;
        // From six languages on, entries alternate by position among the available ones: the first
        // goes left, the second right, the third left. With five or fewer they stay in one centred
        // column.
        const bool twoColumns = languages >= MENU_TWO_COLUMN_LANGUAGES;
        uint32_t k = 0;
        // Bounded by the records as well as by the language table, so writes stay inside the
        // allocated list.
        for (uint32_t l = 0; l < LANGUAGE_COUNT && k < languages; l++) {
            if (!strings->IsAvailable(l))
                continue;
            // The language index is carried in the string code; RenderLanguages subtracts the base
            // to get it back.
            SetRecord(m_pLanguages[k], MENU_STRING_LANGUAGE_NAME + l, 0,
                      twoColumns ? (k % 2 ? MENU_COLUMN_RIGHT : MENU_COLUMN_LEFT) : MENU_COLUMN_CENTRE,
                      twoColumns ? 1 : 0);
            k++;
        }
        // Cut to the records really filled, in case fewer languages were found than the manager
        // counted.
        m_nLanguageCount = k;
    }

    if (!MakeList(m_pConfirm, m_nConfirmCount, 3, m_pContext))
        return QS_OUTOFMEMORY;
    // One question record serves both confirmations: the first text asks about quitting, the
    // second about deleting. RenderConfirm treats index 0 as the question, so it must stay first.
    SetRecord(m_pConfirm[0], MENU_STRING_QUIT_QUESTION, MENU_STRING_DELETE_QUESTION, MENU_COLUMN_CENTRE);
    SetRecord(m_pConfirm[1], MENU_STRING_YES, 0, MENU_COLUMN_LEFT);
    SetRecord(m_pConfirm[2], MENU_STRING_NO, 0, MENU_COLUMN_RIGHT);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Texts and layout

CMenuTextSource& CObjectsInterfaceMenu::Texts()
{
    // Made on first use and kept, holding a reference back to this menu.
    if (!m_pTexts)
        m_pTexts = new CMenuWorldText(*this);
    return *m_pTexts;
}

CVessaFont* CObjectsInterfaceMenu::Font() const
{
    // Looked up on each call and not cached. Any missing link gives null, so callers have to test
    // the result.
    const SScreenServices* screen = GetObjectHosts(m_pContext).screen;
    return screen && screen->texts ? screen->texts->GetMainFont() : nullptr;
}

CStringsManager* CObjectsInterfaceMenu::Strings() const
{
    const SScreenServices* screen = GetObjectHosts(m_pContext).screen;
    return screen && screen->texts ? screen->texts->GetStrings() : nullptr;
}

uint32_t CObjectsInterfaceMenu::Language() const
{
    // Language 0 is the fallback, as it is for the credits in UpdateComponents.
    CStringsManager* strings = Strings();
    return strings ? strings->GetLanguage() : 0;
}

bool CObjectsInterfaceMenu::IsCharsetFont() const
{
    CVessaFont* font = Font();
    return font && font->GetType() == FONT_TYPE_CHARSET;
}

char16_t CObjectsInterfaceMenu::Symbol(char16_t c) const
{
    // Converts one character through a two-element text because the manager works in place on a
    // terminated string. With another kind of font, or if the conversion yields nothing, the
    // character comes back unchanged.
    CStringsManager* strings = Strings();
    if (!IsCharsetFont() || !strings)
        return c;
    char16_t text[2] = {c, 0};
    strings->TextToSymbols(text);
    return text[0] ? text[0] : c;
}

float CObjectsInterfaceMenu::TextScaleX() const
{
    IMenuHost* host = Host();
    const SharedInfos* shared = Shared();
    // The host's style size times the shared text scale, each counting as 1 when absent: a width
    // of 20 and a scale of 0.9 give 18.
    return (host ? host->GetMenuStyle().fWidth : 1.0f) * (shared ? shared->m_fTextScale : 1.0f);
}

float CObjectsInterfaceMenu::TextScaleY() const
{
    IMenuHost* host = Host();
    const SharedInfos* shared = Shared();
    return (host ? host->GetMenuStyle().fHeight : 1.0f) * (shared ? shared->m_fTextScale : 1.0f);
}

// Returns false and leaves both outputs untouched when the popup or its reference element is
// missing.
bool CObjectsInterfaceMenu::GetPopupRect(float* topLeft, float* bottomRight)
{
    CObjectsInterfacePopups* popup = Popup();
    if (!popup || !popup->IsValidElement(popup->m_nItemReference))
        return false;
    // The rectangle where the frame is drawn: its bounds through its view.
    const int32_t ref = popup->m_nItemReference;
    // Refreshes the element's transform before its matrix is read; otherwise the rectangle could
    // lag behind the popup.
    popup->UpdateElementTransform(ref, 1.0f, true);
    const SElementInfo* e = popup->GetElement((uint32_t)ref);
    const C3DMatrix& m = e->m_mWorldView;
    const float* b = e->m_rcBounds;
    // Two opposite corners of the bounds go through the matrix's x and y parts. With a scale of 2
    // and a translation of 100, an x bound of -30 lands at -30 * 2 + 100 = 40.
    topLeft[0] = b[0] * m.m[0] + b[1] * m.m[4] + m.m[12];
    topLeft[1] = b[0] * m.m[1] + b[1] * m.m[5] + m.m[13];
    bottomRight[0] = b[2] * m.m[0] + b[3] * m.m[4] + m.m[12];
    bottomRight[1] = b[2] * m.m[1] + b[3] * m.m[5] + m.m[13];
    topLeft[2] = bottomRight[2] = 0.0f;
    return true;
}

// Order matters: the popup is laid out first because the lists are placed in its rectangle, then
// the base class, then the lists, and last the credits.
QSTATUS CObjectsInterfaceMenu::UpdateComponents()
{
    CObjectsInterfacePopups* popup = Popup();
    if (popup && !popup->m_bLaidOut && QFailed(popup->UpdateComponents()))
        return QS_FAIL;
    if (QFailed(CObjectsInterfaceBase::UpdateComponents()))
        return QS_FAIL;
    float topLeft[3], bottomRight[3];
    // Without a rectangle the lists keep their previous layout, but the credits below are still
    // refreshed.
    if (GetPopupRect(topLeft, bottomRight)) {
        const float sx = TextScaleX(), sy = TextScaleY();
        // The profile rows are laid out for the widest and the tallest name found, which may
        // belong to different profiles. Starting at 1 covers the case of no names at all.
        float nameWidth = 1.0f, nameHeight = 1.0f;
        IProfileSlots* profiles = Profiles();
        for (int32_t i = 0; profiles && i < profiles->GetProfileCount(); i++) {
            const ProfileRecord* r = profiles->GetProfile(i);
            if (r && r->szName && r->szName[0]) {
                const C3DVector size = Texts().MeasureText(r->szName, sx, sy);
                nameWidth = std::fmax(nameWidth, size.x);
                nameHeight = std::fmax(nameHeight, size.y);
            }
        }
        // The lists with a margin are those that draw icons beside their text: four text units for
        // the profile rows, two for options and languages. The others use none.
        const float wide = 4.0f * sx, narrow = 2.0f * sx;
        const struct {
            SMenuButton* list;
            uint32_t count;
            float margin, width, height;
        } lists[] = {{m_pProfileRows, m_nProfileRowCount, wide, nameWidth, nameHeight},
                     {m_pNameList, m_nNameCount, 0.0f, 1.0f, 1.0f},
                     {m_pOptions, m_nOptionCount, narrow, 1.0f, 1.0f},
                     {m_pLanguages, m_nLanguageCount, narrow, 1.0f, 1.0f},
                     {m_pConfirm, m_nConfirmCount, 0.0f, 1.0f, 1.0f},
                     {m_pNoticeA, m_nNoticeACount, 0.0f, 1.0f, 1.0f},
                     {m_pNoticeB, m_nNoticeBCount, 0.0f, 1.0f, 1.0f}};
        // A null list is skipped, as happens to the languages when only one is available.
        for (const auto& l : lists)
            if (l.list && QFailed(LayoutButtonList(Texts(), l.list, l.count, topLeft, bottomRight, l.margin, l.width,
                                                   l.height, sx, sy)))
                return QS_FAIL;
    }
    // Released on each relayout and loaded again only while their page is open, first in the
    // current language, then in language 0.
    ReleaseCredits();
    if (m_nPage == MENU_PAGE_CREDITS) {
        if (QFailed(LoadCredits(Language())) && QFailed(LoadCredits(0)))
            return QS_FAIL;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Options

void CObjectsInterfaceMenu::ToggleMusic(SMenuButton& record)
{
    // A set flag means muted, so it leads to volume 1, and a clear one to volume 0. The flag is
    // then flipped to match the new volume.
    if (IMenuHost* host = Host())
        host->SetMusicVolume(record.bOn ? 1.0f : 0.0f);
    record.bOn = record.bOn ? 0 : 1;
}

void CObjectsInterfaceMenu::ToggleSounds(SMenuButton& record)
{
    // Read before the flip because it is needed three times. The click is played only when sounds
    // come back, and after the volume is restored, so that it can be heard.
    const bool on = record.bOn != 0;
    if (IMenuHost* host = Host())
        host->SetSoundVolume(on ? 1.0f : 0.0f);
    record.bOn = on ? 0 : 1;
    if (on)
        PlayClickSound(0);
}

void CObjectsInterfaceMenu::ToggleFullscreen()
{
    // No record is flipped here; RenderOptions takes the tick from the context's own flag.
    if (IMenuHost* host = Host())
        host->ToggleFullscreen();
}
