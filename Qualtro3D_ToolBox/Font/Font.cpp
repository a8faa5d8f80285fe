/*
 * Builds the storage of a text font and fills it from a picture and a set of glyph cells. Create
 * or Load comes first, since it makes the mesh and the tables the loaders need. Two routes then
 * fill them: bitmap fonts take their cells from parameters through ReadGlyphParameters, while
 * glyph caches end in ReadGlyphTable, which brings cells and metrics together. On both routes the
 * picture goes to the mesh, not to the font. Release gives the mesh back to the engine and clears
 * the pointers, so the same object can be created again.
 */
#include "Qualtro3D_ToolBox/Font/Font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Text mesh flags of the two kinds.
constexpr uint32_t MESH_CREATE_SCREEN = 0x28010;
constexpr uint32_t MESH_CREATE_NORMAL = 0x28002;
constexpr uint32_t MESH_RENDER = 0x20C29;
// Font textures are shared by name and released with the mesh that holds them.
constexpr uint32_t FONT_TEXTURE_FLAGS = 0x10000001;
// Largest batch: keeps 6 vertices per character within 32-bit counts.
constexpr uint32_t FONT_MAX_CHARS_LIMIT = 1u << 20;

}  // namespace

// Works on the three low bytes one at a time and leaves a zero channel at zero, so the hue is
// pushed to full strength: 0x80200010 becomes 0x80FF00FF.
C3DColor TextHoverColor(C3DColor color)
{
    C3DColor out = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        if ((color >> shift) & 0xFF)
            out |= 0xFFu << shift;
    }
    return out;
}

// The null pointers matter: Create frees the tables before allocating them, and a null mesh is how
// Create and Load know that the font is not built yet.
CVessaFont::CVessaFont(WorldContext* pContext)
    : m_pContext(pContext),
      m_nType(FONT_TYPE_NONE),
      m_pGlyphs(nullptr),
      m_pMetrics(nullptr),
      m_pTextDrawing(nullptr),
      m_pTextRemaining(nullptr),
      m_nCullMode(1),
      m_nMaxCharsPerRender(FONT_DEFAULT_MAX_CHARS),
      m_pMesh(nullptr)
{
}

// The mesh belongs to the engine's object list and is not deleted here; Release must run first to
// give it back.
CVessaFont::~CVessaFont()
{
    QFREE(m_pGlyphs);
    QFREE(m_pMetrics);
}

// The screen kind wins when both kinds are asked for, and with neither no mesh is made and the
// call fails.
QSTATUS CVessaFont::CreateMesh(uint32_t flags)
{
    C3DEngine* pEngine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
    if (pEngine) {
        if (flags & FONTCREATE_SCREEN)
            m_pMesh = pEngine->CreateObject(MESH_CREATE_SCREEN, MESH_RENDER);
        else if (flags & FONTCREATE_NORMAL)
            m_pMesh = pEngine->CreateObject(MESH_CREATE_NORMAL, MESH_RENDER);
    }
    // Tested in the order 0, 2, 1, so the first match wins. Without a cull flag the mode stays as
    // it was: 1 after construction, or the previous mode when a released font is created again.
    if (flags & FONTCREATE_CULL0)
        m_nCullMode = 0;
    else if (flags & FONTCREATE_CULL2)
        m_nCullMode = 2;
    else if (flags & FONTCREATE_CULL1)
        m_nCullMode = 1;
    if (!m_pMesh) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_NOTCREATED;
        return QS_NOTCREATED;
    }
    return QS_OK;
}

// Works once per mesh: a font that has one is refused until Release. That includes a font whose
// Create failed after the mesh was made, because the mesh is kept on those error paths.
QSTATUS CVessaFont::Create(int32_t fontType, uint32_t flags, uint32_t maxChars)
{
    if (m_pMesh || maxChars == 0 || maxChars > FONT_MAX_CHARS_LIMIT)
        return QS_FAIL;
    m_nType = fontType;
    m_nMaxCharsPerRender = maxChars;
    QSTATUS status = CreateMesh(flags);
    if (QFailed(status))
        return status;
    // Two triangles per character with no shared corners, hence as many indices as vertices: the
    // default of 1024 characters gives 6144 of each. The limit checked above keeps the product at
    // 6,291,456 or less.
    const uint32_t vertices = 6 * maxChars;
    if (QFailed(m_pMesh->InitConstruct(1, vertices, vertices))) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    m_pMesh->Lock();
    m_pMesh->SetIndicesSequential();
    m_pMesh->CommitVertices(0);

    QFREE(m_pGlyphs);
    QFREE(m_pMetrics);
    // Zeroed rather than just allocated, because an all-zero rectangle marks a code without a
    // glyph until a loader fills it.
    m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
    m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
    if (!m_pGlyphs || !m_pMetrics) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

// Sets the type and cull mode only once the mesh exists. The source's mesh is read without a
// check, so the caller must have tested it, as Load does.
bool CVessaFont::CopyKindOf(CVessaFont* pSource)
{
    C3DEngine* pEngine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
    if (pEngine)
        m_pMesh = pEngine->CreateObject(pSource->m_pMesh->GetCreateFlags(), pSource->m_pMesh->GetRenderFlags());
    if (!m_pMesh)
        return false;
    m_nType = pSource->m_nType;
    m_nCullMode = pSource->m_nCullMode;
    return true;
}

// Makes a second font with its own mesh, tables and batch size, so its maxChars may differ from
// the source's. This font must have no mesh while the source must have one, which also rules out
// passing the font itself.
QSTATUS CVessaFont::Load(CVessaFont* pSource, uint32_t maxChars)
{
    if (!pSource || !pSource->m_pMesh || !pSource->m_pGlyphs || !pSource->m_pMetrics || m_pMesh || maxChars == 0 ||
        maxChars > FONT_MAX_CHARS_LIMIT)
        return QS_FAIL;
    if (!CopyKindOf(pSource))
        return QS_FAIL;
    m_nMaxCharsPerRender = maxChars;
    const uint32_t vertices = 6 * maxChars;
    if (QFailed(m_pMesh->InitConstruct(1, vertices, vertices)))
        return QS_FAIL;
    m_pMesh->Lock();
    m_pMesh->SetIndicesSequential();
    m_pMesh->CommitVertices(0);

    QFREE(m_pGlyphs);
    QFREE(m_pMetrics);
    // Plain allocation is enough here, as both tables are overwritten in full by the copies below.
    m_pGlyphs = (GlyphRect*)QALLOC(FONT_GLYPHS * sizeof(GlyphRect));
    m_pMetrics = (FontMetrics*)QALLOC(sizeof(FontMetrics));
    if (!m_pGlyphs || !m_pMetrics) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    memcpy(m_pGlyphs, pSource->m_pGlyphs, FONT_GLYPHS * sizeof(GlyphRect));
    memcpy(m_pMetrics, pSource->m_pMetrics, sizeof(FontMetrics));
    const uint32_t materials = pSource->m_pMesh->GetMaterialCount();
    // Bounded by both meshes' material counts, since the source may have more than the new mesh.
    // The texture objects are handed over, so no picture is loaded again.
    for (uint32_t m = 0; m < materials && m < m_pMesh->GetMaterialCount(); m++)
        m_pMesh->SetTexture(pSource->GetTexture(m), m, 0);
    return QS_OK;
}

// Can be called repeatedly. Each pointer is cleared after it is freed, because the destructor
// frees the tables again and Create tests the mesh pointer.
QSTATUS CVessaFont::Release()
{
    m_pTextDrawing = nullptr;
    m_pTextRemaining = nullptr;
    if (m_pMesh) {
        C3DEngine* pEngine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
        if (pEngine)
            pEngine->DeleteObject(m_pMesh);
        m_pMesh = nullptr;
    }
    QFREE(m_pGlyphs);
    QFREE(m_pMetrics);
    m_pGlyphs = nullptr;
    m_pMetrics = nullptr;
    return QS_OK;
}

C3DTexture* CVessaFont::GetTexture(uint32_t material)
{
    return m_pMesh ? m_pMesh->GetTexture(material, 0) : nullptr;
}

void CVessaFont::SetTextureOnMaterials(C3DTexture* pTexture)
{
    if (m_pMesh)
        m_pMesh->SetTextureAll(pTexture, 0);
}

// Codes past the table are dropped silently; ReadGlyphTable relies on this for its last records.
void CVessaFont::SetGlyph(uint32_t code, const GlyphRect& rect)
{
    if (code < FONT_GLYPHS && m_pGlyphs)
        m_pGlyphs[code] = rect;
}

float CVessaFont::ScreenWidth() const
{
    return m_pContext ? (float)m_pContext->m_nVirtualWidth : 0.0f;
}

float CVessaFont::ScreenHeight() const
{
    return m_pContext ? (float)m_pContext->m_nVirtualHeight : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Bitmap fonts

namespace {

// Pairs a character code with the name of its key in the FONT section.
struct GlyphKey {
    uint8_t code;
    const char16_t* key;
};

// Only punctuation and symbols are listed; ReadGlyphParameters builds the keys of letters and
// digits itself.
const GlyphKey g_glyphKeys[] = {
    {32, u"SPACE"},        {44, u"VIRGULE"},       {46, u"POINT"},    {64, u"AROBAZ"},
    {93, u"CROCHET_CLOSE"}, {58, u"2POINTS"},      {59, u"POINT_VIRG"}, {61, u"EGAL"},
    {91, u"CROCHET_OPEN"}, {137, u"POURCENT"},     {125, u"}"},       {123, u"}"},
    {33, u"!"},  {34, u"\""}, {35, u"#"}, {36, u"$"}, {38, u"&"}, {39, u"'"}, {40, u"("},
    {41, u")"},  {42, u"*"},  {43, u"+"}, {45, u"-"}, {47, u"/"}, {60, u"<"}, {62, u">"},
    {63, u"?"},  {92, u"\\"}, {95, u"_"},
};

// "X.Y" -> column X, row Y (both from 1). false when the value holds no dot.
bool ParseCell(const char16_t* value, int32_t* pColumn, int32_t* pRow)
{
    const char16_t* dot = value;
    while (*dot && *dot != u'.')
        dot++;
    if (!*dot)
        return false;
    // Narrow copy for atoi, cut at 31 characters. "3.12" gives column 3 and row 12; text that is
    // not a number gives 0.
    char buffer[32];
    size_t n = 0;
    for (const char16_t* p = value; p < dot && n < sizeof(buffer) - 1; p++)
        buffer[n++] = (char)*p;
    buffer[n] = 0;
    *pColumn = atoi(buffer);
    n = 0;
    for (const char16_t* p = dot + 1; *p && n < sizeof(buffer) - 1; p++)
        buffer[n++] = (char)*p;
    buffer[n] = 0;
    *pRow = atoi(buffer);
    return true;
}

}  // namespace

// Writes glyph cells only and leaves the metrics untouched. Needs the table from Create or Load.
QSTATUS CVessaFont::ReadGlyphParameters(CParameters* pParams)
{
    if (!pParams || !m_pGlyphs)
        return QS_FAIL;
    const int32_t columns = pParams->GetShort(u"FONT", u"NB_COL", 16);
    const int32_t rows = pParams->GetShort(u"FONT", u"NB_ROW", 16);
    // 256 div the count must not be 0.
    if (columns <= 0 || columns > 256 || rows <= 0 || rows > 256)
        return QS_FAIL;
    // The setting divides 256 in whole numbers and the quotient is how many cells span the
    // texture: 16 gives 16 cells of 0.0625, 32 gives 8 cells of 0.125, and 10 gives 25 cells of
    // 0.04.
    const float cellWidth = 1.0f / (float)(256 / columns);
    const float cellHeight = 1.0f / (float)(256 / rows);

    auto readKey = [&](uint32_t code, const char16_t* key) {
        char16_t value[64];
        // A missing key falls back to "1.1", so that character shows the first cell. A value
        // without a dot leaves the glyph as it was.
        pParams->GetString(u"FONT", key, u"1.1", value, 64);
        int32_t x = 0, y = 0;
        if (!ParseCell(value, &x, &y))
            return;
        // Cells count from 1, so the left and top edges use the number less one. With cells of
        // 0.0625, "3.2" gives left 0.125, top 0.0625, right 0.1875 and bottom 0.125.
        GlyphRect rect = {(float)(x - 1) * cellWidth, (float)(y - 1) * cellHeight, (float)x * cellWidth,
                          (float)y * cellHeight};
        SetGlyph(code, rect);
    };
    for (const GlyphKey& k : g_glyphKeys)
        readKey(k.code, k.key);
    char16_t key[16];
    for (uint32_t c = 'A'; c <= 'Z'; c++) {
        // Upper and lower case need different prefixes, giving keys such as MAJ_A and MIN_a; a
        // digit is its own key.
        StrFormatW(key, 16, u"MAJ_%c", (char16_t)c);
        readKey(c, key);
    }
    for (uint32_t c = 'a'; c <= 'z'; c++) {
        StrFormatW(key, 16, u"MIN_%c", (char16_t)c);
        readKey(c, key);
    }
    for (uint32_t c = '0'; c <= '9'; c++) {
        key[0] = (char16_t)c;
        key[1] = 0;
        readKey(c, key);
    }
    return QS_OK;
}

// The picture is set before the cells are read, so when the parameters are refused the call fails
// with the new texture already on the mesh. The packer and file variants behave alike.
QSTATUS CVessaFont::MakeTextureFromAddress(CParameters* pParams, const void* data, uint32_t size,
                                           const char16_t* name)
{
    if (!m_pMesh || QFailed(m_pMesh->MakeTextureFromAddress(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, data, size, 0,
                                                            name))) {
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# CVessaFont::MakeTextureFromAddress failed! (\"%s\")\n", name);
        return QS_FAIL;
    }
    return ReadGlyphParameters(pParams);
}

QSTATUS CVessaFont::LoadTextureFromPacker(CParameters* pParams, ResPacker* pEntry)
{
    if (!m_pMesh || !pEntry || QFailed(m_pMesh->LoadTextureFromPacker(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, pEntry, 0))) {
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# CVessaFont::LoadTextureFromPacker failed! (\"%s\")\n", pEntry ? pEntry->szEntryName : nullptr);
        return QS_FAIL;
    }
    return ReadGlyphParameters(pParams);
}

QSTATUS CVessaFont::LoadTextureFromFile(CParameters* pParams, const char16_t* path)
{
    if (!m_pMesh || QFailed(m_pMesh->LoadTextureFromFile(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, path, 0))) {
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# CVessaFont::LoadTextureFromFile failed! (\"%s\")\n", path);
        return QS_FAIL;
    }
    return ReadGlyphParameters(pParams);
}

// ---------------------------------------------------------------------------------------------
// Glyph caches

QSTATUS CVessaFont::ReadGlyphTable(CStream* pStream)
{
    if (!pStream || !m_pGlyphs || !m_pMetrics)
        return QS_FAIL;
    // The records start at code 32, so the last 32 of them fall on codes 256 to 287 and SetGlyph
    // drops them. They must still be read, because the metrics follow them in the stream.
    for (uint32_t i = 0; i < FONT_GLYPHS; i++) {
        float v[4];
        if (!pStream->Read(v, 4, 4))
            return QS_FAIL;
        SetGlyph(32 + i, GlyphRect{v[0], v[1], v[2], v[3]});
    }
    // Read into a local first, so a short stream leaves the old metrics intact; the glyphs, in
    // contrast, are replaced one by one as they arrive.
    FontMetrics metrics;
    if (!pStream->Read(&metrics, sizeof(metrics), 1))
        return QS_FAIL;
    *m_pMetrics = metrics;
    return QS_OK;
}

// Takes ownership of the stream and deletes it on success and failure alike, so callers must not
// touch it afterwards. The two-byte version has to match before any glyph is changed.
QSTATUS CVessaFont::ReadGlyphTableFromStream(CStream* pStream)
{
    QSTATUS status = QS_FAIL;
    if (QSucceeded(pStream->Open())) {
        uint16_t version = 0;
        if (pStream->Read(&version, 2, 1) && version == GLYPH_CACHE_VERSION)
            status = ReadGlyphTable(pStream);
        pStream->Close();
    }
    delete pStream;
    return QSucceeded(status) ? QS_OK : QS_FAIL;
}

QSTATUS CVessaFont::MakeGlyphTextureFromAddress(const void* data, uint32_t size)
{
    if (!m_pMesh || !data)
        return QS_FAIL;
    return QSucceeded(m_pMesh->MakeTextureFromAddress(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, data, size, 0, nullptr))
               ? QS_OK
               : QS_FAIL;
}

// Extra bytes after the table are accepted and ignored. The data only has to stay valid during the
// call, since the stream over it is read and deleted before returning.
QSTATUS CVessaFont::MakeGlyphTableFromAddress(const void* data, uint32_t size)
{
    if (!data || size < GLYPH_CACHE_SIZE)
        return QS_FAIL;
    CStream* pStream = new (std::nothrow) CStreamStatic(STREAM_READ, const_cast<void*>(data), size, 0);
    if (!pStream) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return ReadGlyphTableFromStream(pStream);
}

// The table is tried only after the picture succeeds; if the table then fails, the new picture
// stays.
QSTATUS CVessaFont::MakeFontGlyphFromAddress(const void* texData, uint32_t texSize, const void* tableData,
                                             uint32_t tableSize)
{
    if (QFailed(MakeGlyphTextureFromAddress(texData, texSize)))
        return QS_FAIL;
    return MakeGlyphTableFromAddress(tableData, tableSize);
}

QSTATUS CVessaFont::LoadGlyphTextureFromPacker(ResPacker* pEntry)
{
    if (!m_pMesh || !pEntry)
        return QS_FAIL;
    return QSucceeded(m_pMesh->LoadTextureFromPacker(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, pEntry, 0)) ? QS_OK
                                                                                                       : QS_FAIL;
}

QSTATUS CVessaFont::LoadGlyphTableFromPacker(ResPacker* pEntry)
{
    if (!pEntry || pEntry->nEntrySize < GLYPH_CACHE_SIZE)
        return QS_FAIL;
    CStream* pStream = new (std::nothrow) CStreamPacker(STREAM_READ, pEntry);
    if (!pStream) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return ReadGlyphTableFromStream(pStream);
}

// Either entry may be null to replace just the picture or just the table, but not both.
QSTATUS CVessaFont::LoadFontGlyphFromPacker(ResPacker* pTextureEntry, ResPacker* pTableEntry)
{
    if (!pTextureEntry && !pTableEntry)
        return QS_FAIL;
    if (pTextureEntry && QFailed(LoadGlyphTextureFromPacker(pTextureEntry)))
        return QS_FAIL;
    if (pTableEntry && QFailed(LoadGlyphTableFromPacker(pTableEntry)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CVessaFont::LoadGlyphTextureFromFile(const char16_t* path)
{
    if (!m_pMesh || !path)
        return QS_FAIL;
    return QSucceeded(m_pMesh->LoadTextureFromFile(FONT_TEXTURE_FLAGS, FONT_TEXTURE_TYPE, path, 0)) ? QS_OK : QS_FAIL;
}

// The size is not known in advance here, so a file that is too short fails during the reads,
// possibly with some glyphs already replaced.
QSTATUS CVessaFont::LoadGlyphTableFromFile(const char16_t* path)
{
    if (!path)
        return QS_FAIL;
    CStream* pStream = new (std::nothrow) CStreamFile(STREAM_READ, path);
    if (!pStream) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return ReadGlyphTableFromStream(pStream);
}

// Unlike the packer variant, both parts are required and both are attempted: a missing picture
// fails the call, yet the table may still have been loaded.
QSTATUS CVessaFont::LoadFontGlyphFromFile(const char16_t* texturePath, const char16_t* tablePath)
{
    const QSTATUS a = LoadGlyphTextureFromFile(texturePath);
    const QSTATUS b = LoadGlyphTableFromFile(tablePath);
    return (QSucceeded(a) && QSucceeded(b)) ? QS_OK : QS_FAIL;
}
