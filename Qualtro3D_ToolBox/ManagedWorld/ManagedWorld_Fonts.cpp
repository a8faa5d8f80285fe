// Fonts of the managed world: main and extra fonts, charset pages.
#include <new>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/Font/FontEx.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {
constexpr uint32_t FONT_MAX_CHARS = 1024;
constexpr uint32_t CHARSET_TEXTURE_FLAGS = 0x10000001;
constexpr uint32_t CHARSET_TEXTURE_TYPE = TEXTYPE_SPRITE;
}  // namespace

// Loads one charset page image by name. Sources other than the packer go straight to
// AutoLoadTexture. For the packer, the external pack is tried first, then the context's own.
// fromExternal is shared by a run of pages: once one page comes from the external pack, each later
// page must too. If page 1 is found there and page 2 is not, the load fails even when the
// context's pack holds page 2.
QSTATUS CManagedWorld::LoadCharsetPageTexture(CVessaFontEx* font, C3DTexture* texture, const char16_t* name,
                                              bool* fromExternal)
{
    WorldContext* ctx = m_pContext;
    uint32_t source = GetTextureSource();
    if (source != LOAD_SOURCE_PACKER)
        return AutoLoadTexture(source, texture, name, ctx);
    // Runs only after a lookup in the same pack has succeeded, so a failure here is recorded as a
    // damaged file, while the failed lookups below record a missing one.
    auto loaded = [&](ResPacker* pack) {
        if (QSucceeded(texture->LoadTextureFromPacker(pack)))
            return QS_OK;
        WorldSetFileError(ctx, WORLD_DAMAGED_FILE, name);
        return QS_FAIL;
    };
    if (m_externalPacker.pFile && QSucceeded(FindResPackerEntry(name, &m_externalPacker))) {
        *fromExternal = true;
        return loaded(&m_externalPacker);
    }
    if (*fromExternal) {
        WriteLog(ctx->m_szLogPath, 0, u"# CManagedWorld::CreateFont failed! Can't retrieve external packer file \"%s\"\n",
                 name);
        WorldSetFileError(ctx, WORLD_MISSING_FILE, name);
        return QS_FAIL;
    }
    if (!ctx->m_pfnFindPackerEntry || QFailed(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker))) {
        WriteLog(ctx->m_szLogPath, 0, u"# CManagedWorld::CreateFont failed! Can't retrieve packer file \"%s\"\n", name);
        WorldSetFileError(ctx, WORLD_MISSING_FILE, name);
        return QS_FAIL;
    }
    return loaded(&ctx->m_resPacker);
}

// Builds a font of type 0 (TTF), 1 (glyph texture) or 2 (charset pages) from the settings in
// section. It returns a font the caller must Release and delete, or null after undoing its own
// work. Only type 2 allocates a CVessaFontEx, which is what makes the static_cast further down
// valid.
CVessaFont* CManagedWorld::CreateFont(int32_t type, const char16_t* section)
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    CVessaFont* font = type == 2 ? new (std::nothrow) CVessaFontEx(ctx) : new (std::nothrow) CVessaFont(ctx);
    if (!font) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(font->Create(type, 1, FONT_MAX_CHARS))) {
        WriteLog(ctx->m_szLogPath, 0, u"# CManagedWorld::CreateFont failed! CVessaFont error\n");
        delete font;
        return nullptr;
    }
    // Without application parameters no branch below runs, and the font is torn down at the end.
    bool ok = app != nullptr;
    uint32_t source = GetDataFileSource();
    if (ok && type == 0) {
        int32_t charSize = app->GetInt(section, u"MAIN_FONT_TTF_CHAR_SIZE_REF", 30);
        int32_t spaceSize = app->GetInt(section, u"MAIN_FONT_TTF_SPACE_SIZE_REF", 3);
        if (QFailed(AutoLoadFontTTFFromParam(source, font, charSize, spaceSize, section, u"MAIN_FONT_TTF_FILE_PATH",
                                             u"MAIN_FONT_TTF_FILE_PATH", app, ctx))) {
            WriteLog(ctx->m_szLogPath, 0, u"# CManagedWorld::CreateFont failed! LOAD_FONT_FROM_TTF error\n");
            ok = false;
        }
    } else if (ok && type == 1) {
        if (QFailed(AutoLoadFontGlyphFromParam(source, font, section, u"MAIN_FONT_GLYPH_TEXTURE_PATH",
                                               u"MAIN_FONT_GLYPH_TEXTURE_PATH", u"MAIN_FONT_GLYPH_FILE_PATH",
                                               u"MAIN_FONT_GLYPH_FILE_PATH", app, ctx))) {
            WriteLog(ctx->m_szLogPath, 0, u"# CManagedWorld::CreateFont failed! LOAD_FONT_FROM_GLYPH error\n");
            ok = false;
        }
    } else if (ok && type == 2) {
        CVessaFontEx* ex = static_cast<CVessaFontEx*>(font);
        if (source == LOAD_SOURCE_PACKER) {
            // The name stays in the context's scratch path because the lookup, the log line and
            // the recorded file error below all read it from there.
            app->GetString(section, u"MAIN_FONT_CHARSET_FILE_PATH", u"", ctx->m_szScratchPath, WORLD_TEXT_SIZE);
            if (m_externalPacker.pFile && QSucceeded(FindResPackerEntry(ctx->m_szScratchPath, &m_externalPacker))) {
                if (QFailed(ex->LoadFontCharsetFromPacker(&m_externalPacker))) {
                    WriteLog(ctx->m_szLogPath, 1,
                             u"# CManagedWorld::CreateFont LoadFontCharsetFromPacker external failed! (\"%s\")\n",
                             ctx->m_szScratchPath);
                    WorldSetFileError(ctx, WORLD_DAMAGED_FILE, ctx->m_szScratchPath);
                    ok = false;
                }
            } else {
                // The lookup result is kept apart from the load result so that WorldEntryProblem
                // can tell an entry that was not found from one that was found but did not load.
                bool found = ctx->m_pfnFindPackerEntry &&
                             QSucceeded(ctx->m_pfnFindPackerEntry(ctx->m_szScratchPath, &ctx->m_resPacker));
                if (!found || QFailed(ex->LoadFontCharsetFromPacker(&ctx->m_resPacker))) {
                    WriteLog(ctx->m_szLogPath, 1,
                             u"# CManagedWorld::CreateFont LoadFontCharsetFromPacker failed! (\"%s\")\n",
                             ctx->m_szScratchPath);
                    WorldSetFileError(ctx, WorldEntryProblem(found), ctx->m_szScratchPath);
                    ok = false;
                }
            }
        } else if (QFailed(AutoLoadFontCharsetFromParam(source, ex, section, u"MAIN_FONT_CHARSET_FILE_PATH", u"", app,
                                                        ctx))) {
            ok = false;
        }
        if (ok) {
            uint32_t count = ex->GetPageCount();
            C3DTexture** pages = count ? (C3DTexture**)QCALLOC(count, sizeof(C3DTexture*)) : nullptr;
            char16_t format[WORLD_TEXT_SIZE];
            app->GetString(section, u"MAIN_FONT_CHARSET_TEXTURE_PATH", u"charset.%d.png", format, WORLD_TEXT_SIZE);
            // Starts false for each font, so the first page found in the external pack decides for
            // the pages after it.
            bool fromExternal = false;
            for (uint32_t i = 0; ok && i < count; i++) {
                char16_t name[WORLD_TEXT_SIZE];
                // The page index fills the pattern: with the default, page 0 is charset.0.png and
                // page 1 is charset.1.png.
                StrFormatW(name, WORLD_TEXT_SIZE, format, (int)i);
                pages[i] = m_p3DEngine ? m_p3DEngine->CreateTexture(CHARSET_TEXTURE_FLAGS, CHARSET_TEXTURE_TYPE) : nullptr;
                if (!pages[i] || QFailed(LoadCharsetPageTexture(ex, pages[i], name, &fromExternal)))
                    ok = false;
            }
            // A charset with no pages leaves pages null and is treated as a failure.
            if (ok && (!pages || QFailed(ex->SetCharsetTextures(pages, count))))
                ok = false;
            // LoadCharsetPages later reads the texture pattern from this section again, so it is
            // recorded only once the font is complete.
            if (ok)
                WorldCopyText(m_szCharsetSection, 64, section);
            // On failure the textures made so far are deleted here. If page 2 of 4 fails to load,
            // slots 0 to 2 are deleted and slot 3, still null from the zeroed allocation, is
            // skipped.
            if (!ok && pages && m_p3DEngine) {
                for (uint32_t i = 0; i < count; i++)
                    if (pages[i])
                        m_p3DEngine->DeleteTexture(pages[i], false);
            }
            // Frees only the array of pointers; after a success the textures themselves live on
            // with the font.
            QFREE(pages);
        }
    }
    if (!ok) {
        font->Release();
        delete font;
        return nullptr;
    }
    return font;
}

// Replaces the main font. The old one is destroyed before the new one is built, so a failure
// leaves m_pMainFont null rather than the former font. forceCharset selects type 2 without reading
// LOAD_FONT_TYPE.
QSTATUS CManagedWorld::CreateMainFont(bool forceCharset, const char16_t* section)
{
    CParameters* app = m_pContext->m_pAppParams;
    int32_t type = forceCharset ? 2 : (app ? app->GetInt(section, u"LOAD_FONT_TYPE", 0) : 0);
    if (m_pMainFont) {
        // The extra font may be the same object as the main one; clearing it first keeps it from
        // pointing at deleted memory.
        if (m_pExtraFont == m_pMainFont)
            m_pExtraFont = nullptr;
        m_pMainFont->Release();
        delete m_pMainFont;
    }
    m_pMainFont = CreateFont(type, section);
    return m_pMainFont ? QS_OK : QS_FAIL;
}

// Brings the page textures of a charset font in line with one language: wanted pages are loaded if
// they have no image, the others are released. It fails for a font that is not a CVessaFontEx. A
// page that fails to load ends the loop, leaving earlier pages already changed and later ones
// untouched.
QSTATUS CManagedWorld::LoadCharsetPages(CVessaFont* font, uint32_t language)
{
    CVessaFontEx* ex = dynamic_cast<CVessaFontEx*>(font);
    CParameters* app = m_pContext->m_pAppParams;
    if (!ex || language >= LANGUAGE_COUNT || !app)
        return QS_FAIL;
    // Read only after the range check above, since language indexes the table directly.
    uint32_t need = LanguageTable[language].nPageMask;
    char16_t format[WORLD_TEXT_SIZE];
    app->GetString(m_szCharsetSection, u"MAIN_FONT_CHARSET_TEXTURE_PATH", u"charset.%d.png", format, WORLD_TEXT_SIZE);
    bool fromExternal = false;
    for (uint32_t i = 0; i < ex->GetPageCount(); i++) {
        const CharsetPage* page = ex->GetPage(i);
        C3DTexture* texture = ex->GetTexture(i);
        if (!page || !texture)
            continue;
        // A page is kept only if it has all the needed bits. With need 0x6, a page mask of 0x7
        // gives 0x6 and is kept, while 0x2 gives 0x2 and is released.
        if ((page->nLanguageMask & need) == need) {
            if (!texture->HasImage()) {
                char16_t name[WORLD_TEXT_SIZE];
                StrFormatW(name, WORLD_TEXT_SIZE, format, (int)i);
                if (QFailed(LoadCharsetPageTexture(ex, texture, name, &fromExternal)))
                    return QS_FAIL;
            }
        } else {
            // Only the texture's content is released; the object keeps its slot in the font, so a
            // later language can load it again through the HasImage test.
            texture->Release();
        }
    }
    return QS_OK;
}

// Reads a charset name from the parameters and loads it into font from memory, a packer or a file.
// A source other than these three returns QS_OK with nothing loaded. On failure it logs the step
// that failed and records a file error.
QSTATUS AutoLoadFontCharsetFromParam(uint32_t source, CVessaFontEx* font, const char16_t* section,
                                     const char16_t* key, const char16_t* def, CParameters* params,
                                     WorldContext* ctx)
{
    static const char16_t* loader = u"AutoLoadFontCharsetFromParam";
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[WORLD_TEXT_SIZE];
    // Keeps the buffer terminated when params is null, because the lookups and the log still read
    // it.
    name[0] = 0;
    if (params) {
        // Only a file needs the data folder to resolve its path; the other two sources use the
        // setting as an entry name.
        if (source == LOAD_SOURCE_FILE)
            params->GetStringEx(section, key, def, name, WORLD_TEXT_SIZE, ctx->m_szDataFolder);
        else
            params->GetString(section, key, def, name, WORLD_TEXT_SIZE);
    }
    const char16_t* step = nullptr;
    bool found = false;
    const char16_t* problem = nullptr;
    switch (source) {
    case LOAD_SOURCE_MEMORY:
        // A null font makes found false, and the test below then stops before it calls through the
        // pointer. The packer case relies on the same order.
        found = font && ctx->m_pfnFindBuiltIn && QSucceeded(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn));
        if (!found || QFailed(font->MakeFontCharsetFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize)))
            step = u"MakeFontCharsetFromAddress";
        break;
    case LOAD_SOURCE_PACKER:
        found = font && ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker));
        if (!found || QFailed(font->LoadFontCharsetFromPacker(&ctx->m_resPacker)))
            step = u"LoadFontCharsetFromPacker";
        break;
    default:
        if (!font || QFailed(font->LoadFontCharsetFromFile(name))) {
            step = u"LoadFontCharsetFromFile";
            problem = font ? WorldFileProblem(name) : WORLD_MISSING_FILE;
        }
        break;
    }
    // step stays null unless the chosen loader failed, so it doubles as the success flag.
    if (!step)
        return QS_OK;
    WriteLog(ctx->m_szLogPath, 0, u"# %s::%s failed! (\"%s\")\n", loader, step, name);
    WorldSetFileError(ctx, problem ? problem : WorldEntryProblem(found), name);
    return QS_FAIL;
}
