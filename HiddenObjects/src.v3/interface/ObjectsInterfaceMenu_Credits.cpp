// The credits page: the credits files assembled into one text block, scrolled inside the popup's
// reference element and pushed by a drag, and the version line.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/MenuHost.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/profile/ProfileServices.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// Enable flag of the credits' refusal line (0: off, as in a normal run).
uint32_t g_nMenuCreditsLog = 0;

namespace {

// The version the version line shows.
constexpr int32_t MENU_VERSION_MAJOR = 3, MENU_VERSION_MINOR = 101;
constexpr C3DColor VERSION_COLOR = 0xFF808080u;

// Indexed by the asset class id from 0 to 3. LoadCredits maps an id outside that range to entry 0,
// so a longer table also needs the bound there changed.
const char16_t* const AssetSuffixes[] = {u"", u".HD", u".MD", u".SD"};

// Game string i of the current table (the commons strings come last).
const char16_t* GameText(CStringsManager* strings, uint32_t i)
{
    // Commons sit at the end of the table, so game strings occupy indices 0 to count - commons -
    // 1: with 200 strings and 110 commons, i may run from 0 to 89. Testing count >= commons first
    // keeps the unsigned subtraction from wrapping. Without a manager or a table no index passes,
    // so table is not dereferenced and the fallback text is returned.
    CStringsRaw* table = strings ? strings->GetStrings() : nullptr;
    const uint32_t count = table ? table->GetCount() : 0, commons = strings ? strings->GetCommonCount() : 0;
    const char16_t* text = count >= commons && i < count - commons ? table->GetString(i) : nullptr;
    return text ? text : u"MISSING GAME STRING !!!";
}

}  // namespace

// Fills buffer, which must hold CREDITS_TEXT_UNITS units, from one credits file. QS_FAIL covers no
// host, a file that does not open and a failed seek; otherwise the result is that of
// ReadCreditsText.
QSTATUS CObjectsInterfaceMenu::OnLoadCreditsTextEx(const char16_t* path, char16_t* buffer)
{
    IMenuHost* host = Host();
    CStream* stream = host ? host->OpenDataFile(path) : nullptr;
    if (!stream)
        return QS_FAIL;
    // The size is checked first: a refusal names the file.
    uint8_t head[5] = {0, 0, 0, 0, 0};
    // Stays 0 when the header cannot be read, so a short file passes the size test and is left to
    // ReadCreditsText.
    uint32_t units = 0;
    // Byte 0 is skipped and bytes 1 to 4 form a little-endian count: 0x10, 0x27, 0, 0 gives
    // 0x2710, or 10000 units.
    if (stream->Read(head, 1, 5))
        units = (uint32_t)head[1] | ((uint32_t)head[2] << 8) | ((uint32_t)head[3] << 16) | ((uint32_t)head[4] << 24);
    // This branch only writes the log line. The read below still runs, with CREDITS_TEXT_UNITS
    // passed as its limit.
    if (units > CREDITS_TEXT_UNITS) {
        WriteLog(m_pContext->m_szLogPath, g_nMenuCreditsLog,
                 u"# CObjectsInterfaceMenu::OnLoadCreditsTextEx failed! \"%s\" is too big !!!\n", path);
    }
    QSTATUS result = QS_FAIL;
    // The header read moved the stream by up to five bytes, so it goes back to the start for
    // ReadCreditsText to see the whole file.
    if (stream->Seek(0, SEEK_SET))
        result = ReadCreditsText(stream, buffer, CREDITS_TEXT_UNITS, Symbol(u'|'));
    // The stream opened by the host belongs to this function, so both the read and the failed-seek
    // path come through here to close and delete it.
    stream->Close();
    delete stream;
    return result;
}

// Assembles the main credits file, the optional extra file and the diagnostic lines in one
// temporary buffer, then hands it to BuildCreditsText. A missing main file fails the whole load,
// while a missing extra file is simply left out. The language test must come before the
// LanguageTable lookup.
QSTATUS CObjectsInterfaceMenu::LoadCredits(uint32_t language)
{
    IMenuHost* host = Host();
    CStringsManager* strings = Strings();
    if (!host || language >= LANGUAGE_COUNT)
        return QS_FAIL;
    const char16_t* suffix = CStringsManager::GetExtension(host->GetMainFontType());
    const char16_t* code = LanguageTable[language].szCode;
    // Data source 4 needs the data folder in front of the relative path; the other sources take
    // "strings/" plus the name as it is.
    auto path = [&](char16_t* out, const char16_t* name) {
        if (host->GetDataFileSource() == 4)
            StrFormatW(out, WORLD_TEXT_SIZE, u"%s%s%s", m_pContext->m_szDataFolder, u"strings/", name);
        else
            StrFormatW(out, WORLD_TEXT_SIZE, u"%s%s", u"strings/", name);
    };
    char16_t name[WORLD_TEXT_SIZE], file[WORLD_TEXT_SIZE];
    StrFormatW(name, WORLD_TEXT_SIZE, u"_strings.%s%s%s", code, u".credits_main", suffix);
    path(file, name);
    // One block holds two buffers of CREDITS_TEXT_UNITS each: the assembled text first, the extra
    // file's text second. Extra points into the same block, so only text is ever freed. QCALLOC
    // zeroes it, so both halves start as empty strings.
    char16_t* text = (char16_t*)QCALLOC(2 * CREDITS_TEXT_UNITS, sizeof(char16_t));
    if (!text) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    char16_t* extra = text + CREDITS_TEXT_UNITS;
    if (QFailed(OnLoadCreditsTextEx(file, text))) {
        QFREE(text);
        return QS_FAIL;
    }
    // The extra credits of the platform, when the settings name some.
    char16_t extraName[33] = {0};
    if (CParameters* params = m_pContext->m_pAppParams)
        params->GetString(u"LOGOS_CREDITS", u"EXTRA_CREDITS_NAME_WIN32", u"", extraName, 33);
    if (extraName[0]) {
        StrFormatW(name, WORLD_TEXT_SIZE, u"_strings.%s.%s%s", code, extraName, suffix);
        path(file, name);
        if (QSucceeded(OnLoadCreditsTextEx(file, extra)))
            AppendCreditsText(text, CREDITS_TEXT_UNITS, extra);
    }
    // The diagnostic block, each line in the main font's symbols.
    const SharedInfos* shared = Shared();
    char16_t line[WORLD_TEXT_SIZE];
    // Adds the line feed that DrawCreditsLines later splits on. Convert is true for the lines
    // formatted here and false for those taken from the string tables, which are appended
    // unchanged. The shared line buffer is overwritten by each call.
    auto append = [&](const char16_t* value, bool convert) {
        StrFormatW(line, WORLD_TEXT_SIZE, u"%s\n", value);
        if (convert && IsCharsetFont() && strings)
            strings->TextToSymbols(line);
        AppendCreditsText(text, CREDITS_TEXT_UNITS, line);
    };
    append(GameText(strings, 1), false);
    append(Texts().CommonText(0), false);
    append(GameText(strings, 0), false);
    char16_t value[WORLD_TEXT_SIZE];
    const uint32_t halvings = shared ? shared->m_nAssetHalvings : 0;
    // Real size, virtual size, then halvings: 1920 by 1080 shown on a 1366 by 768 virtual screen
    // with one halving reads "1920x1080 (1366x768) /1".
    StrFormatW(value, WORLD_TEXT_SIZE, u"%dx%d (%dx%d) /%d", (int)m_pContext->m_nRealWidth,
               (int)m_pContext->m_nRealHeight, (int)m_pContext->m_nVirtualWidth, (int)m_pContext->m_nVirtualHeight,
               (int)halvings);
    append(value, true);
    StrFormatW(value, WORLD_TEXT_SIZE, u"/=%.02f' < (%.02f') => %.02f", shared ? shared->m_fDiagonalInchRef : 0.0,
               shared ? shared->m_fMaxZoomRefRatio : 0.0, shared ? shared->m_fScaleX : 0.0);
    append(value, true);
    const int32_t asset = shared ? shared->m_nAssetClassId : 0;
    StrFormatW(value, WORLD_TEXT_SIZE, u"pow2=%d%s", (int)halvings,
               AssetSuffixes[asset >= 0 && asset < 4 ? asset : 0]);
    append(value, true);
    StrFormatW(value, WORLD_TEXT_SIZE, u"w=%.02f (%d)", shared ? shared->m_fTextScale : 1.0,
               shared ? (int)shared->m_bSmallScreen : 0);
    append(value, true);

    const QSTATUS built = BuildCreditsText(text);
    QFREE(text);
    return built;
}

// Lays the text out in the rectangle of the popup's reference element and sets the starting
// scroll. The text object is created on first use and then reused. It is cleared before the popup
// is checked, so a failure there does not leave the previous language's text in it.
QSTATUS CObjectsInterfaceMenu::BuildCreditsText(char16_t* text)
{
    if (!m_pCredits && !(m_pCredits = new (std::nothrow) CExtraDimTextString(m_pContext))) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    m_pCredits->Clear();
    CObjectsInterfacePopups* popup = Popup();
    const int32_t ref = popup ? popup->m_nItemReference : -1;
    if (!popup || !popup->IsValidElement(ref))
        return QS_FAIL;
    float rect[4];
    popup->GetElementRect(rect, ref, popup->GetElement((uint32_t)ref)->m_nZone, false);
    const SharedInfos* shared = Shared();
    const STextRect r = {rect[0], rect[1], rect[2], rect[3]};
    C3DVector size = {0.0f, 0.0f, 0.0f};
    if (QFailed(m_pCredits->Build(text, TEXTALIGN_LEFT, 0, 0, TEXTMODE_OVERRUN, Font(),
                                  shared ? shared->m_styleCredits.fWidth : 1.0f,
                                  shared ? shared->m_styleCredits.fHeight : 1.0f, r, popup, ref, &size)))
        return QS_FAIL;
    // DrawCreditsLines does not use these; RenderCredits passes the height, index 1, to
    // StepCreditsScroll.
    m_afCreditsResults[0] = size.x;
    m_afCreditsResults[1] = size.y;
    m_afCreditsResults[2] = size.z;
    float topLeft[3], bottomRight[3];
    // The scroll starts as a share of the visible height, the popup's page when it is known and
    // otherwise the reference element's own. DrawCreditsLines adds it to y, so a positive value
    // places the first line lower.
    const float height = GetPopupRect(topLeft, bottomRight) ? bottomRight[1] - topLeft[1] : rect[3] - rect[1];
    m_fCreditsScroll = CREDITS_START_RATIO * height;
    return QS_OK;
}

// Can be called repeatedly. Nulling the pointer makes RenderCredits skip the text and lets a later
// BuildCreditsText create a new object.
QSTATUS CObjectsInterfaceMenu::ReleaseCredits()
{
    m_afCreditsResults[0] = m_afCreditsResults[1] = m_afCreditsResults[2] = 0.0f;
    m_fCreditsScroll = 0.0f;
    if (m_pCredits) {
        m_pCredits->Clear();
        delete m_pCredits;
        m_pCredits = nullptr;
    }
    return QS_OK;
}

// Advances the scroll and draws the text, so the credits move only while this page is being
// rendered. Without a valid mask element, text object or popup rectangle the scroll stands still,
// but the version line is still drawn.
void CObjectsInterfaceMenu::RenderCredits(CMenuPageRenderer&)
{
    CObjectsInterfacePopups* popup = Popup();
    float topLeft[3], bottomRight[3];
    const SElementInfo* ref = popup && popup->IsValidElement(popup->m_nItemReference)
                                  ? popup->GetElement((uint32_t)popup->m_nItemReference)
                                  : nullptr;
    // The text is drawn only inside the mask the reference element names.
    const int32_t mask = ref ? ref->m_nHighlightElement : -1;
    if (popup && popup->IsValidElement(mask) && m_pCredits && GetPopupRect(topLeft, bottomRight)) {
        const float height = bottomRight[1] - topLeft[1];
        IMenuHost* host = Host();
        const C3DVector push = host ? host->GetDragPush() : C3DVector{0.0f, 0.0f, 0.0f};
        m_fCreditsScroll =
            StepCreditsScroll(m_fCreditsScroll, m_pContext->m_dFrameStep, height, m_afCreditsResults[1], push.y);
        // The mask element's transform is refreshed, fully opaque and forced visible, before
        // HighlightElement uses it.
        popup->UpdateElementTransform(mask, 1.0f, true);
        if (popup->HighlightElement(mask)) {
            // The stencil does the clipping here, so the range is the whole virtual screen and
            // only drops lines that are entirely off it. ClearHighlight must follow the drawing,
            // which depends on the mask.
            DrawCreditsLines(0.0f, (float)m_pContext->m_nVirtualHeight, true);
            popup->ClearHighlight();
        } else {
            DrawCreditsLines(topLeft[1], bottomRight[1], false);
        }
    }
    RenderVersionLine();
}

// Walks the single text block line by line and draws the lines that fall in the range. The early
// returns come before the stencil mode is set, so they cannot leave it switched on.
void CObjectsInterfaceMenu::DrawCreditsLines(float top, float bottom, bool masked)
{
    CVessaFont* font = Font();
    C3DEngine* engine = m_pContext->m_p3DEngine;
    const STextBlockLine* entry = m_pCredits ? m_pCredits->GetEntry(0) : nullptr;
    if (!font || !engine || !entry || !entry->pszText)
        return;
    const SharedInfos* shared = Shared();
    const float g = shared && shared->m_fGlobalTextScale > 0.0f ? shared->m_fGlobalTextScale : 1.0f;
    // fFit scales both axes alike, so fitting the text keeps its proportions. A global scale of
    // zero or less counts as 1.
    const float sx = g * entry->fFit * entry->fScaleX, sy = g * entry->fFit * entry->fScaleY;
    IMenuHost* host = Host();
    const C3DColor color = host ? host->GetMenuStyle().color : 0xFFFFFFFFu;
    const float lineHeight = font->MeasureText(u"A", sx, sy).y;
    if (masked)
        engine->SetStencilMode(STENCIL_INSIDE);
    char16_t line[WORLD_TEXT_SIZE];
    const char16_t* p = entry->pszText;
    float y = entry->y + m_fCreditsScroll;
    while (*p) {
        uint32_t n = 0;
        for (; p[n] && p[n] != 10; n++)
            if (n + 1 < WORLD_TEXT_SIZE)
                line[n] = p[n];
        // A line too long for the buffer is cut to WORLD_TEXT_SIZE - 1 characters, yet n counts up
        // to the line feed, so the rest is skipped instead of appearing as another line.
        line[n < WORLD_TEXT_SIZE ? n : WORLD_TEXT_SIZE - 1] = 0;
        // Through the mask a line partly inside shows that part; without it only whole lines.
        const bool shown = masked ? y + lineHeight > top && y < bottom : y >= top && y + lineHeight <= bottom;
        if (shown)
            font->DrawText(line, entry->x, y, entry->z, 0, color, sx, sy, nullptr, nullptr, 0);
        // Hidden and empty lines advance y too; otherwise the lines after them would shift as the
        // text scrolls.
        y += lineHeight;
        p += n;
        if (*p == 10)
            p++;
    }
    if (masked)
        engine->SetStencilMode(STENCIL_OFF);
}

// Drawn at the bottom left of the virtual screen. The ids stay 0 without profile services, so the
// line then begins "v 3,101 [0,0]".
void CObjectsInterfaceMenu::RenderVersionLine()
{
    CVessaFont* font = Font();
    if (!font || !Host())
        return;
    uint32_t ids[2] = {0, 0};
    if (CProfileServices* profiles = GetProfileServices(m_pContext))
        profiles->GetConstructionIds(&ids[0], &ids[1]);
    const ModuleDescriptor* renderer = m_pContext->m_module3D.m_pDescriptor;
    char16_t line[WORLD_TEXT_SIZE];
    StrFormatW(line, WORLD_TEXT_SIZE, u"v %d,%03d [%d,%d] (0x%x) %s%s", MENU_VERSION_MAJOR, MENU_VERSION_MINOR,
               (int)ids[0], (int)ids[1],
               (unsigned)CStringsManager::GetSystemLangId(), renderer && renderer->m_szKey ? renderer->m_szKey : u"",
               u"");
    // Conversion comes after formatting so that the digits and punctuation also become the font's
    // symbols.
    if (IsCharsetFont() && Strings())
        Strings()->TextToSymbols(line);
    const SharedInfos* shared = Shared();
    const float scale = shared ? shared->m_fTextScale : 1.0f;
    const float sx = scale * (shared ? shared->m_styleInfos.fWidth : 1.0f);
    const float sy = scale * (shared ? shared->m_styleInfos.fHeight : 1.0f);
    // The margins follow the text size: with sx and sy at 20 and a virtual height of 768, the line
    // starts at x 10, y 746.
    font->DrawText(line, 0.5f * sx, (float)m_pContext->m_nVirtualHeight - 1.1f * sy, 0.1f, TEXT_SHADOW, VERSION_COLOR,
                   sx, sy, nullptr, nullptr, 0);
}
