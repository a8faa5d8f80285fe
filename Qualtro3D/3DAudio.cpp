/*
 * Keeps the engine's sound objects and their names, with no playback of its own. An object enters
 * through AdoptObject, which initialises and lists it, and leaves through DeleteAudioObject once
 * its last reference is dropped, or through the engine's Release, which empties the list. The
 * engine's destructor deletes just the list, so Release has to run first.
 */
#include "Qualtro3D/3DAudio.h"

#include <new>

#include "Qualtro3D/3DRefList.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// Sound object base

CAudioObject::~CAudioObject() { FreeName(); }

QSTATUS CAudioObject::Release()
{
    FreeName();
    return QS_OK;
}

void CAudioObject::FreeName()
{
    if (m_szName)
        QFREE(m_szName);
    m_szName = nullptr;
}

void CAudioObject::SetNameFromPath(const char16_t* path, bool keepPath)
{
    FreeName();
    if (!path)
        return;
    // With an offset of 8, C:/game/snd/a.ogg is named snd/a.ogg. Without a context the offset is 0
    // and the whole path is kept, as it is when the offset passes the end of the path.
    int32_t offset = m_pContext ? m_pContext->m_nRelativePathOffset : 0;
    const char16_t* name = path;
    if (offset < 0)
        name = keepPath ? path : GetFileNameW(path);
    else if ((size_t)offset <= StrLengthW(path))
        name = path + offset;
    m_szName = StrDuplicateWToA(name);
}

void CAudioObject::SetNameFromFileName(const char16_t* name)
{
    FreeName();
    if (name)
        m_szName = StrDuplicateWToA(GetFileNameW(name));
}

QSTATUS CAudioObject::MakeFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    Release();
    SetNameFromFileName(name);
    return QS_OK;
}

QSTATUS CAudioObject::LoadFromPacker(ResPacker* entry)
{
    Release();
    if (entry)
        m_szName = StrDuplicateWToA(entry->szEntryName);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Audio engine base

CAudioEngine::CAudioEngine(WorldContext* context) : m_pContext(context), m_plistObjects(new C3DRefList) {}

CAudioEngine::~CAudioEngine() { delete m_plistObjects; }

QSTATUS CAudioEngine::Release()
{
    while (CAudioObject* object = (CAudioObject*)m_plistObjects->GetFirst()) {
        // The entry goes first, or GetFirst would return the same object again after its deletion.
        m_plistObjects->RemoveCurrent(1);
        object->Release();
        delete object;
    }
    if (!m_plistObjects->IsEmpty())
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# C3DEngine::m_plistObjects detected memory leaks !\n");
    return QS_OK;
}

CAudioObject* CAudioEngine::AdoptObject(CAudioObject* object)
{
    if (!object)
        return nullptr;
    // Not listed yet, so it is deleted here rather than through DeleteAudioObject.
    if (QFailed(object->Init()) ||
        QFailed(m_plistObjects->AddTail((uintptr_t)object, (object->m_nFlags & AUDIO_FLAG_SHARE) != 0))) {
        object->Release();
        delete object;
        return nullptr;
    }
    return object;
}

QSTATUS CAudioEngine::DeleteAudioObject(CAudioObject* object)
{
    if (!object)
        return QS_FAIL;
    if (QFailed(m_plistObjects->Remove((uintptr_t)object)))
        return QS_OK;
    // The status is saved because the object no longer exists when the function returns.
    QSTATUS status = object->Release();
    delete object;
    return status;
}
