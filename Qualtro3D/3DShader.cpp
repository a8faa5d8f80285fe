/*
 * Keeps a shader's name and reads shader source text. The Load operations here store nothing but
 * the name, cut from a path or taken from a pack entry, and return QS_OK even for null input. The
 * two Read operations check their source and then share ReadWhole, which gives the caller a new
 * buffer.
 */
#include "Qualtro3D/3DShader.h"

#include <cstdio>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

// Largest shader source read from a pack entry or a file.
constexpr uint32_t kMaxShaderSource = 16u * 1024u * 1024u;

C3DShader::C3DShader(WorldContext* context) : m_pContext(context), m_nBackEnd0(0), m_nBackEnd1(0), m_szName(nullptr)
{
}

C3DShader::~C3DShader()
{
    if (m_szName)
        QFREE(m_szName);
    m_szName = nullptr;
}

QSTATUS C3DShader::Release()
{
    // The pointer is cleared after the free, so a second Release or the destructor finds nothing
    // to free again.
    if (m_szName)
        QFREE(m_szName);
    m_szName = nullptr;
    return QS_OK;
}

void C3DShader::ReplaceName(const char16_t* name)
{
    // The copy is made before the old name is freed, so name may point into the current m_szName.
    char16_t* copy = name ? StrDuplicateW(name) : nullptr;
    if (m_szName)
        QFREE(m_szName);
    m_szName = copy;
}

QSTATUS C3DShader::LoadFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    if (name)
        ReplaceName(GetFileNameW(name));
    return QS_OK;
}

QSTATUS C3DShader::LoadFromPacker(ResPacker* entry)
{
    if (entry)
        ReplaceName(entry->szEntryName);
    return QS_OK;
}

QSTATUS C3DShader::LoadFromFile(const char16_t* path)
{
    if (!path)
        return QS_OK;
    // The offset is the number of leading characters to drop: 5 turns "data/fx.txt" into "fx.txt".
    // With -1 the bare file name is kept, and an offset past the end gives an empty name.
    int32_t offset = m_pContext ? m_pContext->m_nRelativePathOffset : 0;
    if (offset == -1) {
        ReplaceName(GetFileNameW(path));
    } else {
        size_t len = StrLengthW(path);
        ReplaceName(path + ((size_t)offset <= len ? (size_t)offset : len));
    }
    return QS_OK;
}

// Reads size bytes of f into a new terminated buffer.
static QSTATUS ReadWhole(WorldContext* ctx, FILE* f, uint32_t size, char** outText, uint32_t* outSize)
{
    if (size == 0 || size > kMaxShaderSource)
        return QS_FAIL;
    // The extra zeroed byte terminates the text. The size limit above keeps size + 1 from
    // wrapping.
    char* text = static_cast<char*>(QCALLOC(size + 1, 1));
    if (!text) {
        if (ctx)
            ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (std::fread(text, 1, size, f) != size) {
        QFREE(text);
        return QS_FAIL;
    }
    *outText = text;
    *outSize = size;
    return QS_OK;
}

QSTATUS C3DShader::ReadPackerSource(ResPacker* entry, char** outText, uint32_t* outSize)
{
    if (!entry || !entry->pFile)
        return QS_FAIL;
    // Reading starts at the file's current position, as no seek is done here.
    return ReadWhole(m_pContext, entry->pFile, entry->nEntrySize, outText, outSize);
}

QSTATUS C3DShader::ReadFileSource(const char16_t* path, char** outText, uint32_t* outSize)
{
    FILE* f = path ? QFileOpenW(path, "rb") : nullptr;
    if (!f) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_NOTOPENED;
        return QS_NOTOPENED;
    }
    // Stays -1 when the seek fails, and ftell also reports failure as -1, so both cases fail the
    // size test below.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    QSTATUS status = QS_FAIL;
    if (size > 0 && (unsigned long)size <= kMaxShaderSource && std::fseek(f, 0, SEEK_SET) == 0)
        status = ReadWhole(m_pContext, f, (uint32_t)size, outText, outSize);
    std::fclose(f);
    return status;
}
