// The sample game's title screen: the menu object (a generated background, the play, options and
// quit buttons with their labels), the popup frame its pages are drawn in, the dialog button bar,
// the profile and language icon atlases and the credits files in English and French.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Builds the title screen's pack entries: pictures drawn in memory, element info, models, scripts
// and credits. AddMenuSampleData reads the font and scripts first, then passes two tables of
// pieces through AddMenuObject, which draws each piece with PiecePicture and writes the object's
// five files. Both objects share one CLabelWriter, so the font face is opened once and must be
// usable before a piece is drawn. The button bar, icon atlases and credits follow as plain entries
// that need no font. Failures come back as false with a message, and entries added before that
// point stay in the pack.
typedef std::vector<uint8_t> Bytes;

// A piece of the menu or of its frame: its picture is a plate of a colour with a darker rim and,
// for a label, its text.
struct MenuPiece {
    std::string name;
    // Centre and size in screen units; bounds and quads are built around the centre, not from a
    // corner.
    float x, y, width, height;
    uint32_t color;
    const char* label;   // NULL: no text
    bool rim;
};

// SampleMenuButtonY uses the same two values, so the rows it reports follow the buttons when these
// change.
constexpr float kPlayY = 420.0f, kButtonSpacing = 84.0f;
constexpr float kButtonWidth = 300.0f, kButtonHeight = 64.0f;

std::vector<MenuPiece> MenuPieces()
{
    const float w = kButtonWidth, h = kButtonHeight;
    // The order of the table gives the elements and the submeshes their indices. The plates are 12
    // units larger than the labels, which leaves a 6 unit border around each one. Play and
    // Continue lie on the same spot, as two labels for one button.
    return {
        {"background", 512.0f, 384.0f, 1024.0f, 768.0f, kSampleMenuBackgroundColor, nullptr, false},
        {"parent", 512.0f, kPlayY + kButtonSpacing, 380.0f, 320.0f, 0x30264A, nullptr, true},
        {"button_01", 512.0f, kPlayY, w + 12.0f, h + 12.0f, 0x1A1A1A, nullptr, false},
        {"button_02", 512.0f, kPlayY + kButtonSpacing, w + 12.0f, h + 12.0f, 0x1A1A1A, nullptr, false},
        {"button_03", 512.0f, kPlayY + 2 * kButtonSpacing, w + 12.0f, h + 12.0f, 0x1A1A1A, nullptr, false},
        {"text_play", 512.0f, kPlayY, w, h, kSampleMenuPlayColor, "Play", true},
        {"text_continue", 512.0f, kPlayY, w, h, kSampleMenuPlayColor, "Continue", true},
        {"text_options", 512.0f, kPlayY + kButtonSpacing, w, h, 0x1E5AA0, "Options", true},
        {"text_exit", 512.0f, kPlayY + 2 * kButtonSpacing, w, h, 0xA03020, "Quit", true},
        {"link_a", 60.0f, 716.0f, 48.0f, 48.0f, 0x3B5998, "f", true},
        {"link_b", 120.0f, 716.0f, 48.0f, 48.0f, 0x1DA1F2, "t", true},
    };
}

// The frame of the menu's pages: the parts a popup frame needs and the mask of its page area.
std::vector<MenuPiece> FramePieces()
{
    // The page rectangle is given by its edges, while a piece needs its centre and size.
    const float pageX = (kSampleMenuPageLeft + kSampleMenuPageRight) / 2.0f;
    const float pageY = (kSampleMenuPageTop + kSampleMenuPageBottom) / 2.0f;
    const float pageWidth = kSampleMenuPageRight - kSampleMenuPageLeft;
    const float pageHeight = kSampleMenuPageBottom - kSampleMenuPageTop;
    // AddMenuObject looks up "item_ref" and "page_mask" by name to link them, so renaming either
    // one here breaks that link. Both cover the same page rectangle.
    return {
        {"background", 512.0f, 400.0f, 680.0f, 480.0f, 0xE8D8A8, nullptr, true},
        {"band_up", 512.0f, 172.0f, 680.0f, 24.0f, 0x805020, nullptr, false},
        {"band_down", 512.0f, 628.0f, 680.0f, 24.0f, 0x805020, nullptr, false},
        {"next", 820.0f, 600.0f, 40.0f, 40.0f, 0x40A040, nullptr, true},
        {"prev", 204.0f, 600.0f, 40.0f, 40.0f, 0x40A040, nullptr, true},
        {"close", kSampleMenuCloseX, kSampleMenuCloseY, 36.0f, 36.0f, 0xC02828, "x", true},
        {"item_ref", pageX, pageY, pageWidth, pageHeight, 0xF4ECD0, nullptr, false},
        {"page_mask", pageX, pageY, pageWidth, pageHeight, 0xFFFFFF, nullptr, false},
    };
}

// White text centred on a plate, rasterised from the sample's TrueType font.
class CLabelWriter {
public:
    // The font bytes are copied because FreeType keeps reading the memory it was given for as long
    // as the face exists.
    explicit CLabelWriter(const Bytes& ttf) : m_ttf(ttf)
    {
        // FreeType returns 0 for success, hence the negations. The face is tried only once the
        // library is up.
        m_ok = !FT_Init_FreeType(&m_lib) &&
               !FT_New_Memory_Face(m_lib, m_ttf.data(), (FT_Long)m_ttf.size(), 0, &m_face);
    }
    ~CLabelWriter()
    {
        // The face goes before the library that owns it, since closing the library also destroys
        // its faces. Either may be null after a failed start.
        if (m_face)
            FT_Done_Face(m_face);
        if (m_lib)
            FT_Done_FreeType(m_lib);
    }
    bool Ok() const { return m_ok; }

    // Coverage (0..255) of the text over a w x h picture, centred, at a pixel size.
    std::vector<uint8_t> Coverage(const std::string& text, uint32_t w, uint32_t h, uint32_t pixels)
    {
        // Starts as no coverage, so a failure still gives the caller w * h values it can index.
        std::vector<uint8_t> cover((size_t)w * h, 0);
        if (!m_ok || FT_Set_Pixel_Sizes(m_face, 0, pixels))
            return cover;
        // First pass: adds up the advances to centre the line. Advances are in 1/64 pixel, hence
        // the shift by 6. Text is taken byte by byte, so a label must keep to characters of one
        // byte in UTF-8; the cast to uint8_t stops a negative char from becoming a huge code.
        int width = 0;
        for (char c : text)
            if (!FT_Load_Char(m_face, (FT_ULong)(uint8_t)c, FT_LOAD_DEFAULT))
                width += (int)(m_face->glyph->advance.x >> 6);
        const int ascender = (int)(m_face->size->metrics.ascender >> 6);
        const int descender = (int)(m_face->size->metrics.descender >> 6);
        int penX = ((int)w - width) / 2;
        // The descender is negative, so this centres the line's full height. With h 64, ascender
        // 30 and descender -8 the baseline is (64 + 30 - 8) / 2 = 43, and the line runs from 13 to
        // 51 with 13 pixels free on both sides.
        const int baseline = ((int)h + ascender + descender) / 2;
        for (char c : text) {
            // A glyph that fails to load is left out and moves the pen by nothing, as in the
            // measuring pass.
            if (FT_Load_Char(m_face, (FT_ULong)(uint8_t)c, FT_LOAD_RENDER))
                continue;
            const FT_GlyphSlot g = m_face->glyph;
            for (uint32_t y = 0; y < g->bitmap.rows; y++)
                for (uint32_t x = 0; x < g->bitmap.width; x++) {
                    // bitmap_top counts upwards from the baseline while picture rows count
                    // downwards, so it is subtracted.
                    const int px = penX + g->bitmap_left + (int)x, py = baseline - g->bitmap_top + (int)y;
                    // Text wider or taller than the picture is clipped here. Taking the larger
                    // coverage keeps the empty corner of one glyph's box from erasing its
                    // neighbour.
                    if (px >= 0 && py >= 0 && px < (int)w && py < (int)h)
                        cover[(size_t)py * w + px] =
                            std::max(cover[(size_t)py * w + px], g->bitmap.buffer[y * g->bitmap.pitch + x]);
                }
            penX += (int)(g->advance.x >> 6);
        }
        return cover;
    }

private:
    Bytes m_ttf;
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
};

uint32_t PictureSide(float size)
{
    // Smallest power of two from 8 to 1024 that holds the size: 300 gives 512, 64 stays 64, and
    // anything above 1024 gives 1024. The quad stretches the picture to the piece's real size, so
    // the two may differ in proportion.
    uint32_t side = 8;
    while ((float)side < size && side < 1024)
        side *= 2;
    return side;
}

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each 8-bit channel is blended alone and rounded: 0 to 255 at t = 0.5 gives 128. t must
        // stay within 0..1, or a channel would spill into the next. The top byte comes out 0, so
        // callers add the alpha.
        const float ca = (float)((a >> shift) & 0xFF), cb = (float)((b >> shift) & 0xFF);
        out |= (uint32_t)(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

Bytes PiecePicture(const MenuPiece& p, CLabelWriter& labels)
{
    const uint32_t w = PictureSide(p.width), h = PictureSide(p.height);
    // The popup frame has a "background" too; the colour tells the menu's one apart.
    if (p.name == "background" && p.color == kSampleMenuBackgroundColor) {
        // The title: a night gradient with a golden band where the name of the game goes.
        const std::vector<uint8_t> title = labels.Coverage("Hidden Objects", w, h / 4, h / 10);
        return qfix::MakePngOfArgb(w, h, [&](uint32_t x, uint32_t y) -> uint32_t {
            const float t = (float)y / (float)h;
            uint32_t c = Mix(kSampleMenuBackgroundColor, 0x5A3A7A, t);
            if (y >= h / 16 && y < h / 16 + h / 4) {
                // The title's coverage is only h / 4 rows high, so the row is counted from the
                // band's top. For a picture 1024 high the band is rows 64 to 319.
                const uint8_t a = title[(size_t)(y - h / 16) * w + x];
                c = Mix(c, 0xF0C040, a / 255.0f);
            }
            return 0xFF000000u | c;
        });
    }
    // Without a label the vector stays empty, which the drawing below takes as no text. Letters
    // are half the picture's height but at least 12 pixels.
    const std::vector<uint8_t> text =
        p.label ? labels.Coverage(p.label, w, h, std::max<uint32_t>(12, h / 2)) : std::vector<uint8_t>();
    return qfix::MakePngOfArgb(w, h, [&](uint32_t x, uint32_t y) -> uint32_t {
        // Rim thickness follows the width, with 2 as the minimum: 8 pixels at width 512, 2 at
        // width 64.
        const uint32_t edge = std::max<uint32_t>(2, w / 64);
        const bool rim = p.rim && (x < edge || y < edge || x + edge >= w || y + edge >= h);
        // Halves all three channels at once; the mask drops the bit each channel shifts into the
        // one below. 0x3B5998 shifts to 0x1DACCC and is masked to 0x1D2C4C.
        uint32_t c = rim ? ((p.color >> 1) & 0x7F7F7F) : p.color;
        if (!text.empty())
            c = Mix(c, 0xFFFFFF, text[(size_t)y * w + x] / 255.0f);
        return 0xFF000000u | c;
    });
}

// The three slices of the dialog buttons' bar: golden with a darker edge along the top and bottom.
Bytes BarPicture(uint32_t w, uint32_t h, int cap)
{
    return qfix::MakePngOfArgb(w, h, [&](uint32_t x, uint32_t y) -> uint32_t {
        // Height at the pixel's centre, from 0 at the top to 1 at the bottom.
        const float v = (y + 0.5f) / h;
        uint32_t c = Mix(0xF0C868, 0xB07828, v);
        if (y < 3 || y + 3 >= h)
            c = 0x604010;
        if (cap) {
            // Rounded end: transparent outside the half disc.
            const float cx = cap > 0 ? (float)w : 0.0f, dx = (x + 0.5f - cx) / w, dy = (v - 0.5f) * 2.0f;
            if (dx * dx + dy * dy * 0.25f > 1.0f)
                return 0;
        }
        return 0xFF000000u | c;
    });
}

// Profile icons, 2 x 2 cells: an empty box, a ticked box, delete, rename.
Bytes ProfileIcons()
{
    const uint32_t cell = 64;
    return qfix::MakePngOfArgb(2 * cell, 2 * cell, [&](uint32_t x, uint32_t y) -> uint32_t {
        // Cell number counted row by row, then the position inside that cell.
        const uint32_t q = (y / cell) * 2 + x / cell, cx = x % cell, cy = y % cell;
        const bool border = cx < 6 || cy < 6 || cx >= cell - 6 || cy >= cell - 6;
        // d1 is 0 on the diagonal falling to the right, d2 on the one rising to the right.
        const int d1 = (int)cx - (int)cy, d2 = (int)cx + (int)cy - (int)cell;
        switch (q) {
        case 0:
            return border ? 0xFF303030u : 0xFFF8F8F8u;
        case 1: {
            // The tick is two strokes that meet near (30, 44): a short one going down along cy =
            // cx + 14, and a long one going up along cy = 74 - cx.
            const bool tick = (cx > 12 && cx < 30 && std::abs((int)cy - (int)cx - 14) < 5) ||
                              (cx >= 26 && cx < 54 && std::abs((int)cy + (int)cx - 74) < 5);
            return border ? 0xFF303030u : tick ? 0xFF1B8A2Au : 0xFFF8F8F8u;
        }
        // Both diagonals together make the cross; outside it the cell is transparent.
        case 2:
            return (std::abs(d1) < 6 || std::abs(d2) < 6) && cx > 8 && cx < cell - 8 ? 0xFFC02828u : 0;
        default:
            return std::abs(d2) < 7 && cx > 10 && cx < cell - 10 ? 0xFF2858C0u : 0;
        }
    });
}

// Language icons, 8 x 4 cells of 32: each language its own two-coloured flag.
Bytes LanguageIcons()
{
    const uint32_t cell = 32;
    return qfix::MakePngOfArgb(8 * cell, 4 * cell, [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t l = (y / cell) * 8 + x / cell, cx = x % cell, cy = y % cell;
        // The first colour outgrows 24 bits from cell 21 on, so it is masked below before the
        // alpha is added. The second only falls, to 0x44AA83 in the last cell, and needs no mask.
        const uint32_t a = 0x203080u + l * 0x0B2917u, b = 0xE0E0E0u - l * 0x050A03u;
        // Leaves a transparent margin, so the flag is 28 x 20 pixels within its cell.
        if (cx < 2 || cy < 6 || cx >= cell - 2 || cy >= cell - 6)
            return 0;
        // Three upright stripes in the order a, b, a, changing at cx 11 and 22.
        return 0xFF000000u | ((cx * 3 / cell) % 2 ? b : a & 0xFFFFFF);
    });
}

// A credits file: unit size 2, N units (with the final 0), index width 2, the entries, the units
// (entries separated by 0), then the entries' offsets.
Bytes CreditsFile(const std::vector<std::string>& entries)
{
    std::vector<uint16_t> units, offsets;
    for (const std::string& e : entries) {
        // Offsets count units, not bytes, and are stored in 16 bits, so all the entries before the
        // last must stay below 65536 units. {"ab", ""} gives four units (a, b, 0, 0) and the
        // offsets 0 and 3.
        offsets.push_back((uint16_t)units.size());
        // Characters up to 255, such as the French accents, are kept; others become a question
        // mark.
        for (char16_t c : QUtf8ToUtf16(e))
            units.push_back(c < 256 ? c : u'?');
        units.push_back(0);
    }
    Bytes b;
    b.push_back(2);
    // All numbers are written low byte first, whatever the machine's own order.
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(units.size() >> (8 * i)));
    b.push_back(2);
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(offsets.size() >> (8 * i)));
    for (uint16_t u : units) {
        b.push_back((uint8_t)u);
        b.push_back((uint8_t)(u >> 8));
    }
    for (uint16_t o : offsets) {
        b.push_back((uint8_t)o);
        b.push_back((uint8_t)(o >> 8));
    }
    return b;
}

std::string ObjectFile(const std::string& appName, uint32_t index, const char* suffix)
{
    // AddObjectsSampleData builds its ".raw" names by the same pattern, so the same index gives
    // the same entry name there.
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(index) + suffix;
}

// One object's element-info file, models, empty modifiers and script.
bool AddMenuObject(CPackWriter& pack, const std::string& appName, uint32_t index, const char* name,
                   const std::vector<MenuPiece>& pieces, int32_t type, const Bytes& script, CLabelWriter& labels,
                   std::string* error)
{
    EIFile f;
    f.name = name;
    std::vector<SampleSceneElement> quads;
    for (const MenuPiece& p : pieces) {
        const std::string picture = std::string("interface/") + name + "_" + p.name + ".png";
        // Pictures enter the pack at once, before the models are known to be good.
        const Bytes png = PiecePicture(p, labels);
        pack.Add(picture, png.data(), png.size());
        quads.push_back({p.name, picture, p.x, p.y, p.width, p.height, 0, false, p.color});
        EIElement e;
        e.name = p.name;
        e.type = type;
        e.positions = {EIPosition{p.x, p.y, 0.0f, ""}};
        // Bounds are relative to the element's position: a 300 x 64 label gets -150, -32, 150, 32.
        e.bounds = {{-p.width / 2.0f, -p.height / 2.0f, p.width / 2.0f, p.height / 2.0f}};
        e.size = {{p.width, p.height, 0.0f}};
        f.elements.push_back(e);
    }
    // The page area of the frame names its mask, a piece never drawn nor hit: the credits scroll
    // within it.
    for (size_t i = 0; i < f.elements.size(); i++)
        if (f.elements[i].name == "page_mask") {
            // The link is the mask's index in this object's element list, 7 for the frame. The
            // menu has no such piece, so nothing changes there.
            f.elements[i].auxiliary = 1;
            for (EIElement& e : f.elements)
                if (e.name == "item_ref")
                    e.highlightElement = (int32_t)i;
        }
    f.steps = {1};
    // Both models hold the same quads in the same order; only the drawn one has textures.
    const Bytes info = WriteElementInfo(f), model = SampleQuadModel(quads, true),
                collision = SampleQuadModel(quads, false);
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    // Same layout as SampleModifierFile: the element count, then seven slots per element, here all
    // 0 for no modifier. The menu's 11 pieces take 4 + 11 * 7 * 4 = 312 bytes.
    uint32_t count = (uint32_t)pieces.size(), zero = 0;
    bool ok = out.Write(&count, 4, 1);
    for (uint32_t i = 0; i < 7 * count && ok; i++)
        ok = out.Write(&zero, 4, 1);
    // The bytes are copied out before the stream is closed; a failed write leaves the vector
    // empty, which the check below reports.
    const Bytes modifiers = ok ? Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize()) : Bytes();
    out.Close();
    // Checked before the first of the object's own files is added, so an object gets all five or
    // none.
    if (model.empty() || collision.empty() || modifiers.empty()) {
        *error = std::string("cannot build the models of ") + name;
        return false;
    }
    pack.Add(ObjectFile(appName, index, ".raw"), info.data(), info.size());
    pack.Add(ObjectFile(appName, index, ".obj.3dx"), model.data(), model.size());
    pack.Add(ObjectFile(appName, index, ".col.3dx"), collision.data(), collision.size());
    pack.Add(ObjectFile(appName, index, ".ani.raw"), modifiers.data(), modifiers.size());
    pack.Add(ObjectFile(appName, index, ".0.script"), script.data(), script.size());
    return true;
}

}  // namespace

float SampleMenuButtonY(uint32_t button)
{
    // Button 0 is at 420, 1 at 504 and 2 at 588.
    return kPlayY + kButtonSpacing * (float)button;
}

bool AddMenuSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                       std::string* error)
{
    Bytes ttf, menuScript, frameScript;
    // All inputs are read before anything is added, so a missing file leaves the pack untouched.
    if (!ReadSampleFile(sourceDir + "/fonts/DejaVuSans.ttf", &ttf) ||
        !ReadSampleFile(sourceDir + "/scripts/menu.brix", &menuScript) ||
        !ReadSampleFile(sourceDir + "/scripts/menu_popup.brix", &frameScript)) {
        *error = "missing the menu's font or scripts in " + sourceDir;
        return false;
    }
    CLabelWriter labels(ttf);
    if (!labels.Ok()) {
        *error = "the menu's labels cannot be drawn";
        return false;
    }
    // AddMenuObject has already filled in the error when it fails.
    if (!AddMenuObject(pack, appName, kSampleMenuObject, "menu", MenuPieces(), 0, menuScript, labels, error) ||
        !AddMenuObject(pack, appName, kSampleMenuPopupObject, "menu_popup", FramePieces(), 0, frameScript, labels,
                       error))
        return false;

    const struct {
        const char* name;
        Bytes png;
    } pictures[] = {
        {"btn_left.png", BarPicture(32, 64, 1)},
        {"btn_body.png", BarPicture(64, 64, 0)},
        {"btn_right.png", BarPicture(32, 64, -1)},
        {"buttons.profiles.png", ProfileIcons()},
        {"buttons.langs.png", LanguageIcons()},
    };
    for (const auto& p : pictures)
        pack.Add(p.name, p.png.data(), p.png.size());

    // An empty string is a blank line and still gets its own terminator and offset. Both languages
    // have ten entries in matching order.
    const struct {
        const char* language;
        std::vector<std::string> entries;
    } credits[] = {
        {"en",
         {"Hidden Objects", "A sample game", "", "Design and code", "The Qualtro team", "", "Pictures and sounds",
          "Made by the sample tool", "", "Thank you for playing!"}},
        {"fr",
         {"Hidden Objects", "Un jeu d'exemple", "", "Conception et code", "L'équipe Qualtro", "", "Images et sons",
          "Faits par l'outil d'exemple", "", "Merci d'avoir joué !"}},
    };
    for (const auto& c : credits) {
        const Bytes file = CreditsFile(c.entries);
        const std::string name = std::string("strings/_strings.") + c.language + ".credits_main";
        // The same bytes are stored under both names, so the indexed layout is in each.
        pack.Add(name + ".utf8.indexed.ucs2.raw", file.data(), file.size());
        pack.Add(name + ".utf8.ucs2.raw", file.data(), file.size());
    }
    return true;
}
