/*
 * Loads textures, shaders, videos and fonts from a built-in entry in memory, a packer entry or a
 * file, as the source argument says. Most loaders take a name or read it from the settings, then
 * pass three callbacks to LoadFromSource, which finds the entry and runs the one for that source.
 * Found entries go through m_builtIn and m_resPacker in the world context, one slot each, so an
 * entry must be used or copied before the next lookup. Failures are logged and leave a message in
 * the context. Helpers for asset sizes, file names and lists of unique strings follow.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"

#include <cstdio>
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t NAME_SIZE = 260;

// One failure line and the world's message: what is wrong with the file, and its name.
QSTATUS ReportFailure(WorldContext* ctx, const char16_t* loader, const char16_t* step, const char16_t* logName,
                      const char16_t* messageName, const char16_t* problem = WORLD_MISSING_FILE,
                      uint32_t logEnable = 0)
{
    // The log gets the path that was tried and the message the name the loader was given. For
    // built-in and packer entries both are the same.
    WriteLog(ctx->m_szLogPath, logEnable, u"# %s::%s failed! (\"%s\")\n", loader, step, logName ? logName : u"");
    WorldSetFileError(ctx, problem, messageName);
    return QS_FAIL;
}

// A font file named by a setting whose default is the key itself: without the setting the key is
// no file name, and the message says the setting is missing.
void ReportMissingSetting(WorldContext* ctx, CParameters* params, const char16_t* section, const char16_t* key)
{
    // Two units are enough to tell an absent or empty setting from one that has a value.
    char16_t value[2];
    if (params)
        params->GetString(section, key, u"", value, 2);
    if (!params || !value[0])
        StrFormatW(ctx->m_szLastError, WORLD_TEXT_SIZE, u"Missing setting: %s in [%s]", key, section);
}

// The entry lands in ctx->m_builtIn, a single slot that the next lookup uses again. Without a
// callback nothing is found.
bool LocateBuiltIn(WorldContext* ctx, const char16_t* name)
{
    return ctx->m_pfnFindBuiltIn && QSucceeded(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn));
}

bool LocatePacker(WorldContext* ctx, const char16_t* name)
{
    return ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker));
}

// Data folder + name; false when it does not fit.
bool DataPath(WorldContext* ctx, const char16_t* name, char16_t* out)
{
    int n = StrFormatW(out, NAME_SIZE, u"%s%s", ctx->m_szDataFolder, name ? name : u"");
    // Comparing with the full length refuses a path that does not fit instead of using it
    // shortened. No separator is put in between, so the folder has to end with its own.
    return (size_t)n == StrLengthW(ctx->m_szDataFolder) + StrLengthW(name);
}

const char16_t* const kSteps3DObjectTexture[3] = {u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                                                 u"LoadTextureFromFile"};

// Name of a parameter loader: sources 1 and 2 read the plain name, source 4 the path under the
// data folder.
void ReadParamName(uint32_t source, CParameters* params, const char16_t* section, const char16_t* key,
                   const char16_t* def, WorldContext* ctx, char16_t* out)
{
    out[0] = 0;
    // Without params the name stays empty, whatever def holds.
    if (!params)
        return;
    // The data folder is handed over here, which is why the parameter loaders pass underDataFolder
    // as false; otherwise it would be put in front a second time.
    if (source == LOAD_SOURCE_FILE)
        params->GetStringEx(section, key, def, out, NAME_SIZE, ctx->m_szDataFolder);
    else
        params->GetString(section, key, def, out, NAME_SIZE);
}

// One thing loaded from a source: memory once the built-in entry is found, packer once the entry
// is located, file from the name (under the data folder when asked). A missing target or a failed
// step is reported with that source's step name (memory, packer, file); other sources do nothing.
template <typename Memory, typename Packer, typename File>
QSTATUS LoadFromSource(WorldContext* ctx, uint32_t source, bool target, const char16_t* loader,
                       const char16_t* const steps[3], const char16_t* name, bool underDataFolder, Memory fromMemory,
                       Packer fromPacker, File fromFile)
{
    switch (source) {
    case LOAD_SOURCE_MEMORY: {
        // target is tested first because the callbacks use it without a check of their own. found
        // is kept so that the message can tell an entry that was not there from one that failed to
        // load.
        bool found = target && LocateBuiltIn(ctx, name);
        if (!found || QFailed(fromMemory()))
            return ReportFailure(ctx, loader, steps[0], name, name, WorldEntryProblem(found));
        return QS_OK;
    }
    case LOAD_SOURCE_PACKER: {
        bool found = target && LocatePacker(ctx, name);
        if (!found || QFailed(fromPacker()))
            return ReportFailure(ctx, loader, steps[1], name, name, WorldEntryProblem(found));
        return QS_OK;
    }
    case LOAD_SOURCE_FILE: {
        char16_t path[NAME_SIZE];
        bool fits = !underDataFolder || DataPath(ctx, name, path);
        const char16_t* file = underDataFolder ? path : name;
        // The file itself is examined for the message only if a load was really tried. Without a
        // target, or with a path that did not fit, that would say nothing about the failure.
        if (!target || !fits || QFailed(fromFile(file)))
            return ReportFailure(ctx, loader, steps[2], file, name,
                                 target && fits ? WorldFileProblem(file) : WORLD_MISSING_FILE);
        return QS_OK;
    }
    default:
        return QS_OK;
    }
}

}  // namespace

// Takes the name as given and, for a file, puts it under the data folder. The callbacks capture by
// reference, so m_builtIn and m_resPacker are read after LoadFromSource has filled them, not when
// the callbacks are made.
QSTATUS AutoLoadTexture(uint32_t source, C3DTexture* texture, const char16_t* name, WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                                             u"LoadTextureFromFile"};
    return LoadFromSource(
        ctx, source, texture != nullptr, u"AutoLoadTexture", steps, name, true,
        [&] { return texture->MakeTextureFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name); },
        [&] { return texture->LoadTextureFromPacker(&ctx->m_resPacker); },
        [&](const char16_t* path) { return texture->LoadTextureFromFile(path); });
}

QSTATUS AutoLoadTextureFromParam(uint32_t source, C3DTexture* texture, const char16_t* section, const char16_t* key,
                                 const char16_t* def, CParameters* params, WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                                             u"LoadTextureFromFile"};
    // Checked before the settings are read, so an unknown source leaves them alone and returns
    // success.
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    return LoadFromSource(
        ctx, source, texture != nullptr, u"AutoLoadTextureFromParam", steps, name, false,
        [&] { return texture->MakeTextureFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name); },
        [&] { return texture->LoadTextureFromPacker(&ctx->m_resPacker); },
        [&](const char16_t* path) { return texture->LoadTextureFromFile(path); });
}

// Reads the setting first; its value then serves as the entry name or, for a file, as the complete
// path.
QSTATUS AutoLoadShaderFromParam(uint32_t source, C3DShader* shader, const char16_t* section, const char16_t* key,
                                const char16_t* def, CParameters* params, WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeShaderFromAddress", u"LoadShaderFromPacker",
                                             u"LoadShaderFromFile"};
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    return LoadFromSource(
        ctx, source, shader != nullptr, u"AutoLoadShaderFromParam", steps, name, false,
        [&] { return shader->LoadFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name); },
        [&] { return shader->LoadFromPacker(&ctx->m_resPacker); },
        [&](const char16_t* path) { return shader->LoadFromFile(path); });
}

// The volume is passed on with each of the three sources; params has no effect.
QSTATUS AutoLoadVideoObject(uint32_t source, C3DVideo* video, const char16_t* name, float volume, CParameters* params,
                            WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeVideoFromAddress", u"LoadVideoFromPacker",
                                             u"LoadVideoFromFile"};
    (void)params;
    return LoadFromSource(
        ctx, source, video != nullptr, u"AutoLoadVideoObject", steps, name, true,
        [&] { return video->LoadFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name, volume); },
        [&] { return video->LoadFromPacker(&ctx->m_resPacker, volume); },
        [&](const char16_t* path) { return video->LoadFromFile(path, volume); });
}

QSTATUS AutoLoad3DObjectTexture(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type, int32_t material,
                                uint32_t stage, const char16_t* name, WorldContext* ctx)
{
    return LoadFromSource(
        ctx, source, object != nullptr, u"AutoLoad3DObjectTexture", kSteps3DObjectTexture, name, true,
        [&] {
            return object->MakeOneTextureFromAddress(flags, type, ctx->m_builtIn.pData, ctx->m_builtIn.nSize,
                                                     material, stage, name);
        },
        [&] { return object->LoadOneTextureFromPacker(flags, type, &ctx->m_resPacker, material, stage); },
        [&](const char16_t* path) { return object->LoadOneTextureFromFile(flags, type, path, material, stage); });
}

QSTATUS AutoLoad3DObjectOneTextureFromParam(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type,
                                            int32_t material, uint32_t stage, const char16_t* section,
                                            const char16_t* key, const char16_t* def, CParameters* params,
                                            WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeOneTextureFromAddress", u"LoadOneTextureFromPacker",
                                             u"LoadOneTextureFromFile"};
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    return LoadFromSource(
        ctx, source, object != nullptr, u"AutoLoad3DObjectOneTextureFromParam", steps, name, false,
        [&] {
            return object->MakeOneTextureFromAddress(flags, type, ctx->m_builtIn.pData, ctx->m_builtIn.nSize,
                                                     material, stage, name);
        },
        [&] { return object->LoadOneTextureFromPacker(flags, type, &ctx->m_resPacker, material, stage); },
        [&](const char16_t* path) { return object->LoadOneTextureFromFile(flags, type, path, material, stage); });
}

// Takes no material: the object's calls used here get just the stage, while
// AutoLoad3DObjectOneTextureFromParam addresses one material.
QSTATUS AutoLoad3DObjectTextureFromParam(uint32_t source, C3DObject* object, uint32_t flags, uint32_t type,
                                         uint32_t stage, const char16_t* section, const char16_t* key,
                                         const char16_t* def, CParameters* params, WorldContext* ctx)
{
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    return LoadFromSource(
        ctx, source, object != nullptr, u"AutoLoad3DObjectTextureFromParam", kSteps3DObjectTexture, name, false,
        [&] {
            return object->MakeTextureFromAddress(flags, type, ctx->m_builtIn.pData, ctx->m_builtIn.nSize, stage,
                                                  name);
        },
        [&] { return object->LoadTextureFromPacker(flags, type, &ctx->m_resPacker, stage); },
        [&](const char16_t* path) { return object->LoadTextureFromFile(flags, type, path, stage); });
}

// Has the engine create the texture instead of filling one the caller holds, so null stands for
// failure. An unknown source gives null as well, but without a log line or message.
C3DTexture* AutoLoadTextureFromParamEx(uint32_t source, uint32_t flags, uint32_t type, const char16_t* section,
                                       const char16_t* key, const char16_t* def, CParameters* params,
                                       WorldContext* ctx, uint32_t logEnable)
{
    static const char16_t* loader = u"AutoLoadTextureFromParamEx";
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return nullptr;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    C3DEngine* engine = ctx->m_p3DEngine;
    C3DTexture* texture = nullptr;
    switch (source) {
    case LOAD_SOURCE_MEMORY: {
        bool found = engine && LocateBuiltIn(ctx, name);
        if (found)
            texture = engine->MakeTextureFromAddress(flags, type, ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name);
        if (!texture)
            ReportFailure(ctx, loader, u"qMakeTextureFromAddress", name, name, WorldEntryProblem(found), logEnable);
        return texture;
    }
    case LOAD_SOURCE_PACKER: {
        bool found = engine && LocatePacker(ctx, name);
        if (found)
            texture = engine->LoadTextureFromPacker(flags, type, &ctx->m_resPacker);
        if (!texture)
            ReportFailure(ctx, loader, u"qLoadTextureFromPacker", name, name, WorldEntryProblem(found), logEnable);
        return texture;
    }
    default:
        if (engine)
            texture = engine->LoadTextureFromFile(flags, type, name);
        if (!texture)
            ReportFailure(ctx, loader, u"qLoadTextureFromFile", name, name,
                          engine ? WorldFileProblem(name) : WORLD_MISSING_FILE, logEnable);
        return texture;
    }
}

QSTATUS AutoLoadFontTTFFromParam(uint32_t source, CVessaFont* font, int32_t charSize, int32_t spaceSize,
                                 const char16_t* section, const char16_t* key, const char16_t* def,
                                 CParameters* params, WorldContext* ctx)
{
    static const char16_t* const steps[3] = {u"MakeFontTTFFromAddress", u"LoadFontTTFFromPacker",
                                             u"LoadFontTTFFromFile"};
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t name[NAME_SIZE];
    ReadParamName(source, params, section, key, def, ctx, name);
    QSTATUS result = LoadFromSource(
        ctx, source, font != nullptr, u"AutoLoadFontTTFFromParam", steps, name, false,
        [&] {
            return font->MakeFontTTFFromAddress(name, ctx->m_builtIn.pData, ctx->m_builtIn.nSize, charSize,
                                                spaceSize);
        },
        [&] { return font->LoadFontTTFFromPacker(&ctx->m_resPacker, charSize, spaceSize); },
        [&](const char16_t* path) { return font->LoadFontTTFFromFile(path, charSize, spaceSize); });
    // Has to come after LoadFromSource, which reports its own failure, so that the missing setting
    // is the message that remains.
    if (QFailed(result))
        ReportMissingSetting(ctx, params, section, key);
    return result;
}

// A glyph font needs a texture and a table, each with its own setting. The context holds one entry
// per source, so the memory branch copies the first entry, and the packer branch loads the first
// part, before the second is looked up.
QSTATUS AutoLoadFontGlyphFromParam(uint32_t source, CVessaFont* font, const char16_t* section,
                                   const char16_t* textureKey, const char16_t* textureDef,
                                   const char16_t* tableKey, const char16_t* tableDef, CParameters* params,
                                   WorldContext* ctx)
{
    static const char16_t* loader = u"AutoLoadFontGlyphFromParam";
    if (source != LOAD_SOURCE_MEMORY && source != LOAD_SOURCE_PACKER && source != LOAD_SOURCE_FILE)
        return QS_OK;
    char16_t textureName[NAME_SIZE], tableName[NAME_SIZE];
    ReadParamName(source, params, section, textureKey, textureDef, ctx, textureName);
    ReadParamName(source, params, section, tableKey, tableDef, ctx, tableName);
    // Either file of the pair can be the one at fault; the message names the first that is.
    auto fail = [&](const char16_t* step, const char16_t* name, const char16_t* problem) {
        ReportFailure(ctx, loader, step, name, name, problem);
        // Compares addresses, not text: name must be one of the two buffers above, and the right
        // key is found even if both hold the same name.
        ReportMissingSetting(ctx, params, section, name == textureName ? textureKey : tableKey);
        return QS_FAIL;
    };
    switch (source) {
    case LOAD_SOURCE_MEMORY: {
        if (!font || !LocateBuiltIn(ctx, textureName))
            return fail(u"MakeFontGlyphFromAddress", textureName, WORLD_MISSING_FILE);
        BuiltInEntry texture = ctx->m_builtIn;
        if (!LocateBuiltIn(ctx, tableName))
            return fail(u"MakeFontGlyphFromAddress", tableName, WORLD_MISSING_FILE);
        if (QFailed(font->MakeFontGlyphFromAddress(texture.pData, texture.nSize, ctx->m_builtIn.pData,
                                                   ctx->m_builtIn.nSize)))
            return fail(u"MakeFontGlyphFromAddress", tableName, WORLD_DAMAGED_FILE);
        return QS_OK;
    }
    case LOAD_SOURCE_PACKER:
        if (!font || !LocatePacker(ctx, textureName))
            return fail(u"LoadFontGlyphFromPacker", textureName, WORLD_MISSING_FILE);
        // The packer load takes the two parts in separate calls, with null for the one left out.
        // This call must be done before LocatePacker uses m_resPacker again.
        if (QFailed(font->LoadFontGlyphFromPacker(&ctx->m_resPacker, nullptr)))
            return fail(u"LoadFontGlyphFromPacker", textureName, WORLD_DAMAGED_FILE);
        if (!LocatePacker(ctx, tableName))
            return fail(u"LoadFontGlyphFromPacker", tableName, WORLD_MISSING_FILE);
        if (QFailed(font->LoadFontGlyphFromPacker(nullptr, &ctx->m_resPacker)))
            return fail(u"LoadFontGlyphFromPacker", tableName, WORLD_DAMAGED_FILE);
        return QS_OK;
    default:
        if (font && QSucceeded(font->LoadFontGlyphFromFile(textureName, tableName)))
            return QS_OK;
        if (!font)
            return fail(u"LoadFontGlyphFromFile", textureName, WORLD_MISSING_FILE);
        // The picture is named when it is missing or unreadable, else the table.
        const char16_t* problem = WorldFileProblem(textureName);
        // Compares pointers, so WorldFileProblem has to return that very constant. When it does,
        // the texture's file shows no other problem and the table is named instead.
        if (problem != WORLD_DAMAGED_FILE)
            return fail(u"LoadFontGlyphFromFile", textureName, problem);
        return fail(u"LoadFontGlyphFromFile", tableName, WorldFileProblem(tableName));
    }
}

// Looks for a name without loading it and leaves no message. The lookups still use m_builtIn or
// m_resPacker, so an entry found earlier may be gone afterwards. An unknown source counts as
// existing.
QSTATUS AutoFileExists(uint32_t source, const char16_t* name, WorldContext* ctx)
{
    switch (source) {
    case LOAD_SOURCE_MEMORY:
        return LocateBuiltIn(ctx, name) ? QS_OK : QS_FAIL;
    case LOAD_SOURCE_PACKER:
        return LocatePacker(ctx, name) ? QS_OK : QS_FAIL;
    case LOAD_SOURCE_FILE: {
        char16_t path[NAME_SIZE];
        if (!DataPath(ctx, name, path))
            return QS_FAIL;
        FILE* f = QFileOpenW(path, "rb");
        if (!f)
            return QS_FAIL;
        fclose(f);
        return QS_OK;
    }
    default:
        return QS_OK;
    }
}

// Gives the smallest power of two not below n: 5 gives 8 and 8 stays 8, but 0 gives 2. Above
// 0x80000000 no 32-bit power is left and n comes back unchanged.
uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n == 0)
        return 2;
    uint32_t p = 1;
    // The second test stops before a shift that would turn p into 0 and keep the loop running
    // forever.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p < n ? n : p;
}

// Counts how often base must double to reach target: 256 to 1024 takes 2, and a base at or above
// target takes 0. A base of 0 counts as 1, since doubling 0 leads nowhere.
uint32_t CountDoublings(uint32_t base, uint32_t target)
{
    uint32_t count = 0;
    // With 64 bits b can pass any 32-bit target instead of wrapping to 0.
    uint64_t b = base ? base : 1;
    while (b < target) {
        b <<= 1;
        count++;
    }
    return count;
}

// Counts the doublings between an asset and the reference size, by the side that needs fewer. For
// 300 x 200 against 1920 x 1080, the widths round up to 512 and 2048, the heights to 256 and 2048.
// That gives 2 and 3, so the level is 2.
uint32_t ComputeAssetLevel(uint32_t width, uint32_t height, uint32_t refWidth, uint32_t refHeight)
{
    uint32_t a = CountDoublings(NextPowerOfTwo(width), NextPowerOfTwo(refWidth));
    uint32_t b = CountDoublings(NextPowerOfTwo(height), NextPowerOfTwo(refHeight));
    return a < b ? a : b;
}

// Puts the language code before the extension: "menu.png" with a code of "fr" becomes
// "menu.fr.png". Fails for a name without a dot, a language outside the table or a buffer that is
// too small. In the last case out may already have been written, so use it only on QS_OK.
QSTATUS BuildLocalizedFileName(const char16_t* name, uint32_t language, char16_t* out, uint32_t capacity)
{
    if (!name || !out || language >= LANGUAGE_COUNT)
        return QS_FAIL;
    const char16_t* dot = nullptr;
    for (const char16_t* p = name; *p; p++)
        if (*p == u'.')
            dot = p;
    if (!dot)
        return QS_FAIL;
    size_t stem = (size_t)(dot - name);
    if (stem + 1 > capacity)
        return QS_FAIL;
    // A name that begins with its only dot has a stem of 0. One unit is duplicated then, and the
    // zero written below empties it.
    char16_t* base = StrDuplicateW(name, stem ? stem : 1);
    if (!base)
        return QS_OUTOFMEMORY;
    base[stem] = 0;
    // This length leaves out the terminator, hence the strict comparison at the end: "menu.fr.png"
    // takes 4 + 1 + 2 + 4 = 11 units and needs a capacity of 12.
    size_t want = stem + 1 + StrLengthW(LanguageTable[language].szCode) + StrLengthW(dot);
    StrFormatW(out, capacity, u"%s.%s%s", base, LanguageTable[language].szCode, dot);
    QFREE(base);
    return want < capacity ? QS_OK : QS_FAIL;
}

// Finds the size in a name such as "intro.640x480.fr.png" with the format "%dx%d". The extension
// goes first, then dotted parts of up to two characters, here "fr", are cut from the end;
// "640x480" is longer and gives 640 and 480. With no such part, the text after the last underscore
// is tried, as in "intro_640x480.png". Both values are -1 if nothing matches.
void ParseSizeFromFileName(int32_t* size, const char16_t* name, const char* format)
{
    size[0] = size[1] = -1;
    if (!name || !format)
        return;
    const char16_t* file = GetFileNameW(name);
    char buffer[NAME_SIZE];
    size_t n = 0;
    for (; file[n] && n + 1 < sizeof(buffer); n++)
        buffer[n] = (char)(uint8_t)file[n];
    buffer[n] = 0;
    char* dot = std::strrchr(buffer, '.');
    if (!dot)
        return;
    *dot = 0;  // the extension
    const char* part = nullptr;
    for (;;) {
        dot = std::strrchr(buffer, '.');
        if (!dot)
            break;
        // The first longer part from the end is final: if it does not match the format, the
        // underscore is not tried.
        if (std::strlen(dot + 1) > 2) {
            part = dot + 1;
            break;
        }
        *dot = 0;
    }
    if (!part) {
        const char* underscore = std::strrchr(buffer, '_');
        if (!underscore)
            return;
        part = underscore + 1;
    }
    int w = 0, h = 0;
    // format has to hold two int conversions. If only the first matches, both values stay -1.
    if (std::sscanf(part, format, &w, &h) == 2) {
        size[0] = w;
        size[1] = h;
    }
}

// Adds a copy of text unless an equal string is in the list. A duplicate returns QS_FAIL like a
// bad argument, but index tells them apart: the position of the existing string against -1.
QSTATUS AddUniqueString(CFIFOList* list, const char16_t* text, int32_t* index)
{
    if (index)
        *index = -1;
    if (!list || !text || !text[0])
        return QS_FAIL;
    int32_t i = 0;
    // The list itself keeps the position of the walk, so a walk the caller has under way on it is
    // disturbed. A zero value ends the loop, which works because the stored pointers are never
    // null.
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext(), i++) {
        if (StrCompareW((const char16_t*)v, text) == 0) {
            if (index)
                *index = i;
            return QS_FAIL;
        }
    }
    char16_t* copy = StrDuplicateW(text);
    if (!copy)
        return QS_OUTOFMEMORY;
    if (QFailed(list->AddTail((uintptr_t)copy))) {
        QFREE(copy);
        return QS_OUTOFMEMORY;
    }
    if (index)
        *index = list->GetCount() - 1;
    return QS_OK;
}

// Frees the strings before the entries, since the list holds the pointers needed for it. Its
// values must be strings that QFREE can release, such as the copies made by AddUniqueString.
QSTATUS FreeStringList(CFIFOList* list)
{
    if (!list)
        return QS_OK;
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext())
        QFREE((void*)v);
    list->RemoveAll();
    return QS_OK;
}
