#include "Qualtro3D/3DShader.h"

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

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
    if (m_szName)
        QFREE(m_szName);
    m_szName = nullptr;
    return QS_OK;
}

void C3DShader::ReplaceName(const char16_t* name)
{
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
    int32_t offset = m_pContext ? m_pContext->m_nRelativePathOffset : 0;
    if (offset == -1) {
        ReplaceName(GetFileNameW(path));
    } else {
        size_t len = StrLengthW(path);
        ReplaceName(path + ((size_t)offset <= len ? (size_t)offset : len));
    }
    return QS_OK;
}
