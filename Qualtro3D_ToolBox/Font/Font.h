// The engine's text font: glyph rectangles in one texture, size metrics, and a text mesh into
// which strings are written two triangles per character. Glyphs come from a bitmap font
// (FONT section of a parameter file), a TrueType face rasterised with FreeType, or a glyph
// cache (".glyph" table and its picture).
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
struct ResPacker;
class CStream;
class CParameters;
class C3DObject;
class C3DTexture;

// A glyph's cell in texture coordinates (top from the atlas' upper edge). All zeros: no glyph.
struct GlyphRect {
    float left, top, right, bottom;
};

// 12 bytes in memory and in files.
struct FontMetrics {
    uint8_t nRefSize;     // reference character size in pixels
    uint8_t pad[3];
    float fTexWidth;      // texture size in pixels
    float fTexHeight;
};
static_assert(sizeof(GlyphRect) == 16, "glyph record is four floats");
static_assert(sizeof(FontMetrics) == 12, "metrics record is 12 bytes");

constexpr uint32_t FONT_GLYPHS = 256;
constexpr uint32_t FONT_ATLAS_WIDTH = 1024;
constexpr uint16_t GLYPH_CACHE_VERSION = 2;
constexpr uint32_t GLYPH_CACHE_SIZE = 2 + 256 * 16 + 12;  // 4,110 bytes
constexpr uint32_t FONT_TEXTURE_TYPE = TEXTYPE_SPRITE;
constexpr uint32_t FONT_DEFAULT_MAX_CHARS = 1024;

// Font creation flags
enum : uint32_t {
    FONTCREATE_SCREEN = 0x1,   // screen-space mesh
    FONTCREATE_NORMAL = 0x2,   // lit 3D mesh
    FONTCREATE_CULL0 = 0x4,
    FONTCREATE_CULL1 = 0x8,
    FONTCREATE_CULL2 = 0x10,
};

// Text flags shared by every text call.
enum : uint32_t {
    TEXT_CENTER_X = 0x1,         // centre horizontally on x
    TEXT_CENTER_Y = 0x2,         // centre vertically on y
    TEXT_SCREEN_CENTER_X = 0x4,  // centre horizontally on the screen (x is an offset)
    TEXT_SCREEN_CENTER_Y = 0x8,  // centre vertically on the screen (y is an offset)
    TEXT_SCREEN_RIGHT = 0x10,    // right edge on the screen's right edge (x is an offset)
    TEXT_ROTATED = 0x20,         // rotated display: text runs along the screen's height
    TEXT_MIRROR = 0x40,          // scale and line height negated
    TEXT_EXPAND = 0x80,          // extra = per-character expansion table, value = stride in bytes
    TEXT_SHADOW = 0x100,
    TEXT_HIT_MARGIN = 0x200,     // hit test with a vertical margin of 0.75 x line height
    TEXT_HOVER = 0x400,          // hover colour while the point lies on the text
    TEXT_ANGLE = 0x800,          // extra points to an angle in radians
    TEXT_MATRIX = 0x1000,        // extra points to a 4 x 4 matrix
};

// Hover colour: alpha kept, every non-zero colour channel becomes 255.
C3DColor TextHoverColor(C3DColor color);

class CVessaFont : public CRoot {
public:
    explicit CVessaFont(WorldContext* pContext);
    ~CVessaFont() override;  // frees the tables only

    virtual QSTATUS Load(CVessaFont* pSource, uint32_t maxChars);
    virtual QSTATUS Create(int32_t fontType, uint32_t flags, uint32_t maxChars);
    virtual QSTATUS Release();
    // Returns (pen x, pen y, hovered 1.0 or 0).
    virtual C3DVector DrawText(const char16_t* text, float x, float y, float z, uint32_t flags, C3DColor color,
                               float scale, float lineHeight, const C3DVector2* hover, const void* extra,
                               uint32_t extraValue);
    // Writes one batch into the mesh; returns (pen x, pen y, 0).
    virtual C3DVector BuildTextMesh(const char16_t* text, float lineStartX, float penX, float penY, float z,
                                    uint32_t flags, C3DColor vertexColor, float scale, float lineHeight,
                                    const C3DVector2* hover, const void* extra, uint32_t extraValue);
    virtual void RenderTextMesh(uint32_t flags, const void* extra, uint32_t ignored);
    // Bitmap fonts: the texture on every material, then the glyph cells from the FONT section.
    virtual QSTATUS MakeTextureFromAddress(CParameters* pParams, const void* data, uint32_t size,
                                           const char16_t* name);
    virtual QSTATUS LoadTextureFromPacker(CParameters* pParams, ResPacker* pEntry);
    virtual QSTATUS LoadTextureFromFile(CParameters* pParams, const char16_t* path);
    // TrueType
    virtual QSTATUS MakeFontTTFFromAddress(const char16_t* name, const void* data, uint32_t size, uint32_t charSize,
                                           uint32_t spaceSize);
    virtual QSTATUS LoadFontTTFFromPacker(ResPacker* pEntry, uint32_t charSize, uint32_t spaceSize);
    virtual QSTATUS LoadFontTTFFromFile(const char16_t* path, uint32_t charSize, uint32_t spaceSize);
    virtual QSTATUS SaveFontGlyphFromTTF(const char16_t* path, uint32_t charSize, uint32_t spaceSize);
    // Glyph caches
    virtual QSTATUS MakeFontGlyphFromAddress(const void* texData, uint32_t texSize, const void* tableData,
                                             uint32_t tableSize);
    virtual QSTATUS MakeGlyphTextureFromAddress(const void* data, uint32_t size);
    virtual QSTATUS MakeGlyphTableFromAddress(const void* data, uint32_t size);
    virtual QSTATUS LoadFontGlyphFromPacker(ResPacker* pTextureEntry, ResPacker* pTableEntry);
    virtual QSTATUS LoadGlyphTextureFromPacker(ResPacker* pEntry);
    virtual QSTATUS LoadGlyphTableFromPacker(ResPacker* pEntry);
    virtual QSTATUS LoadFontGlyphFromFile(const char16_t* texturePath, const char16_t* tablePath);
    virtual QSTATUS LoadGlyphTextureFromFile(const char16_t* path);
    virtual QSTATUS LoadGlyphTableFromFile(const char16_t* path);
    // Layout
    virtual C3DVector MeasureText(const char16_t* text, float scale, float lineHeight);
    virtual C3DVector AlignText(float x, float y, float z, uint32_t flags, const C3DVector& size);
    virtual int32_t FormatLines(char16_t* buffer, uint32_t capacity, float scale, float lineHeight, char16_t fill,
                                char16_t separator);
    virtual uint32_t BreakLines(float scale, float ignored, const char16_t* text, char16_t* out, uint16_t width,
                                char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                                uint8_t keepTrailing);
    virtual bool TruncateToWidth(float scale, char16_t* text, uint16_t width);
    virtual bool HitTestText(const char16_t* text, float x, float y, float z, uint32_t flags, C3DColor color,
                             float scale, float lineHeight, const C3DVector2* point, const void* extra,
                             uint32_t extraValue);
    virtual C3DTexture* GetTexture(uint32_t material);
    virtual QSTATUS ReadGlyphTable(CStream* pStream);

    bool IsPointOnText(const C3DVector& size, uint32_t flags, C3DVector* pos, const C3DVector2& point) const;
    void SetGlyph(uint32_t code, const GlyphRect& rect);
    // Fills the glyph table from the FONT section of a bitmap font's parameters.
    QSTATUS ReadGlyphParameters(CParameters* pParams);
    // Largest pixel size whose bounding box is not taller than charSize (face: FT_Face).
    static int32_t FitPixelSize(void* face, uint32_t charSize);

    int32_t GetType() const { return m_nType; }
    uint32_t GetMaxCharsPerRender() const { return m_nMaxCharsPerRender; }
    int32_t GetCullMode() const { return m_nCullMode; }
    C3DObject* GetMesh() const { return m_pMesh; }
    const GlyphRect* GetGlyphs() const { return m_pGlyphs; }
    const FontMetrics* GetMetrics() const { return m_pMetrics; }
    const char16_t* GetRemainingText() const { return m_pTextRemaining; }

protected:
    // A mesh made like the source's, and the source's type and cull mode; false without a mesh.
    bool CopyKindOf(CVessaFont* pSource);
    // The glyph of a code and its width at the scale (sign kept); false when it has none.
    virtual bool GetGlyphAdvance(uint32_t code, float scale, const GlyphRect** ppRect, float* pWidth) const;
    // Line breaking shared by BreakLines and the charset font's BreakLinesEx; dropAbsent drops
    // characters for which HasPage is false.
    uint32_t BreakLinesCore(float scale, const char16_t* text, char16_t* out, uint16_t width, char16_t breakChar,
                            const char16_t* noBreakAfter, const char16_t* noBreakBefore, bool keepTrailing,
                            bool dropAbsent);
    virtual bool HasPage(uint32_t code) const { return true; }
    // Virtual screen size (16-bit values of the world context).
    float ScreenWidth() const;
    float ScreenHeight() const;
    // Creates the mesh with the flags; cull mode from the flags.
    QSTATUS CreateMesh(uint32_t flags);
    // Rasterises the face into the atlas; writes the glyph cache instead when cachePath is given.
    QSTATUS RasteriseTTF(const void* data, uint32_t size, const char16_t* name, uint32_t charSize,
                         uint32_t spaceSize, const char16_t* cachePath);
    QSTATUS ReadGlyphTableFromStream(CStream* pStream);
    void SetTextureOnMaterials(C3DTexture* pTexture);

    WorldContext* m_pContext;
    int32_t m_nType;
    GlyphRect* m_pGlyphs;
    FontMetrics* m_pMetrics;
    const char16_t* m_pTextDrawing;
    const char16_t* m_pTextRemaining;
    int32_t m_nCullMode;
    uint32_t m_nMaxCharsPerRender;
    C3DObject* m_pMesh;
};
