/*
 * Keeps the lists of objects, index buffers, textures, videos, shaders, stencil shadows and
 * containers, and controls how entries join and leave them. Adding initialises an entry and then
 * lists it, and destroys it if either step fails; deleting unlinks an entry before destroying it.
 * Textures have a longer path: a shared request first searches for a match by type, flags and
 * name, and a deletion clears the pointers that objects and object containers still hold. Release
 * has to run before the destructor, which deletes only the lists themselves. The lists carry a
 * current position, and the walks and some reference calls depend on it.
 */
#include "Qualtro3D/3DEngine.h"

#include <cmath>
#include <new>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DContainer.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DStencilShadow.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

#include "Qualtro3D/3DVideo.h"

C3DEngine::C3DEngine(WorldContext* context)
    : m_pContext(context),
      m_pCamera(nullptr),
      m_plistObjects(new C3DRefList),
      m_plistObjectsIndex(new CFIFOList),
      m_plistTextures(new C3DRefList),
      m_plistVideos(new C3DRefList),
      m_plistShaders(new C3DRefList)
{
    // The engine can be built without a context, so code that uses m_pContext has to check it or
    // require one.
    if (context)
        context->m_p3DEngine = this;
}

C3DEngine::~C3DEngine()
{
    delete m_plistObjects;
    delete m_plistObjectsIndex;
    delete m_plistTextures;
    delete m_plistVideos;
    delete m_plistShaders;
    // Clears the link only if it still points here. If a second engine was built on the same
    // context, the pointer is that engine's and must survive.
    if (m_pContext && m_pContext->m_p3DEngine == this)
        m_pContext->m_p3DEngine = nullptr;
}

static const char16_t* LogPath(WorldContext* context)
{
    return context ? context->m_szLogPath : nullptr;
}

static void SetLastError(WorldContext* context, QSTATUS status)
{
    if (context)
        context->m_nLastError = status;
}

QSTATUS C3DEngine::Load(void* window)
{
    return QS_OK;
}

// Needs a context. The descriptor's description is preferred and fallbackName is used only when no
// descriptor is set. The message stays in m_szLastError, and the returned code equals the one
// stored in m_nLastError, so a caller can pass it straight on.
QSTATUS C3DEngine::ReportNoCompatibleRenderer(const char16_t* fallbackName)
{
    WorldContext* ctx = m_pContext;
    const ModuleDescriptor* desc = ctx->m_module3D.m_pDescriptor;
    StrFormatW(ctx->m_szLastError, WORLD_TEXT_SIZE, u"No compatible %s was found",
               desc ? desc->m_szDescription : fallbackName);
    WriteLog(ctx->m_szLogPath, 0, u"# C3DEngineDX81::Load failed! %s\n", ctx->m_szLastError);
    ctx->m_nLastError = QS_NODEVICE;
    return QS_NODEVICE;
}

QSTATUS C3DEngine::Release()
{
    // GetFirst also sets the list's current entry, which RemoveCurrent then unlinks, so no other
    // call on this list may come between them. Objects go before textures because their
    // m_ppTextures arrays point at textures. The loop stops at the first null value, and the
    // IsEmpty check afterwards reports nodes that are still there.
    while (C3DObject* o = (C3DObject*)m_plistObjects->GetFirst()) {
        m_plistObjects->RemoveCurrent(1);
        DestroyObject(o);
    }
    if (!m_plistObjects->IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_plistObjects detected memory leaks !\n");
    while (C3DObjectIndex* i = (C3DObjectIndex*)m_plistObjectsIndex->GetFirst()) {
        m_plistObjectsIndex->RemoveCurrent(0);
        DestroyObjectIndex(i);
    }
    if (!m_plistObjectsIndex->IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_plistObjectsIndex detected memory leaks !\n");
    while (C3DTexture* t = (C3DTexture*)m_plistTextures->GetFirst()) {
        m_plistTextures->RemoveCurrent(1);
        DestroyTexture(t);
    }
    if (!m_plistTextures->IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_plistTextures detected memory leaks !\n");
    while (C3DShader* s = (C3DShader*)m_plistShaders->GetFirst()) {
        m_plistShaders->RemoveCurrent(1);
        DestroyShader(s);
    }
    if (!m_plistShaders->IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_plistShaders detected memory leaks !\n");
    while (C3DStencilShadow* s = (C3DStencilShadow*)m_listStencilShadow.GetFirst()) {
        m_listStencilShadow.RemoveCurrent(0);
        DestroyStencilShadow(s);
    }
    if (!m_listStencilShadow.IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_listStencilShadow detected memory leaks !\n");
    // Deletes directly, because DeleteContainer would refuse any container whose reference count
    // is above zero. Each child has its own entry in this list, so there is no need to descend
    // into children.
    while (C3DContainer* c = (C3DContainer*)m_listContainer.GetFirst()) {
        m_listContainer.RemoveCurrent(0);
        delete c;
    }
    if (!m_listContainer.IsEmpty())
        WriteLog(LogPath(m_pContext), 0, u"# C3DEngine::m_listContainer detected memory leaks !\n");
    return QS_OK;
}

// Does not touch the list, so the caller unlinks the object first. AddObject also calls this after
// a failed Reset, so C3DObject::Release has to cope with a partly set up object.
void C3DEngine::DestroyObject(C3DObject* object)
{
    object->Release();
    delete object;
}

void C3DEngine::DestroyObjectIndex(C3DObjectIndex* index)
{
    index->Release();
    delete index;
}

void C3DEngine::DestroyTexture(C3DTexture* texture)
{
    texture->Release();
    delete texture;
}

void C3DEngine::DestroyShader(C3DShader* shader)
{
    shader->Release();
    delete shader;
}

void C3DEngine::DestroyStencilShadow(C3DStencilShadow* shadow)
{
    shadow->Release();
    delete shadow;
}

QSTATUS C3DEngine::RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                  uint32_t colorDepth, int flag)
{
    // Comes first because the viewport below is computed from the virtual size that ResetDisplay
    // stores.
    if (QFailed(ResetDisplay(window, width, height, fullscreen, colorDepth, flag)))
        return QS_FAIL;
    // The first failure ends the whole restore. Entries already handled stay restored, the rest
    // are not reached and the viewport keeps its old value.
    for (C3DObject* o = (C3DObject*)m_plistObjects->GetFirst(); o; o = (C3DObject*)m_plistObjects->GetNext())
        if (QFailed(o->OnDisplayRestored(flag)))
            return QS_FAIL;
    for (C3DObjectIndex* i = (C3DObjectIndex*)m_plistObjectsIndex->GetFirst(); i;
         i = (C3DObjectIndex*)m_plistObjectsIndex->GetNext())
        if (QFailed(i->OnDisplayRestored(flag)))
            return QS_FAIL;
    // The viewport is the virtual size times the scale, rounded down: a width of 1366 at scale
    // 0.75 gives 1024.5, so 1024 is used.
    if (m_pCamera && m_pContext)
        m_pCamera->SetViewport(0, 0, (int32_t)std::floor(m_pContext->m_nVirtualWidth * m_pContext->m_fScaleX),
                               (int32_t)std::floor(m_pContext->m_nVirtualHeight * m_pContext->m_fScaleY));
    return QS_OK;
}

QSTATUS C3DEngine::ReleaseDisplay(int flag)
{
    for (C3DObject* o = (C3DObject*)m_plistObjects->GetFirst(); o; o = (C3DObject*)m_plistObjects->GetNext())
        if (QFailed(o->OnDisplayReleased(flag)))
            return QS_FAIL;
    for (C3DObjectIndex* i = (C3DObjectIndex*)m_plistObjectsIndex->GetFirst(); i;
         i = (C3DObjectIndex*)m_plistObjectsIndex->GetNext())
        if (QFailed(i->OnDisplayReleased(flag)))
            return QS_FAIL;
    return QS_OK;
}

// Only records the new mode in the context. The sizes are stored in 16 bits and the colour depth
// in 8, so larger values lose their upper bits: a width of 70000 would be kept as 4464.
QSTATUS C3DEngine::ResetDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen, uint32_t colorDepth,
                                int flag)
{
    if (!m_pContext)
        return QS_FAIL;
    m_pContext->m_hWnd = window;
    m_pContext->m_nVirtualWidth = (uint16_t)width;
    m_pContext->m_nVirtualHeight = (uint16_t)height;
    m_pContext->m_bFullscreen = fullscreen ? 1 : 0;
    m_pContext->m_nColorDepth = (uint8_t)colorDepth;
    return QS_OK;
}

QSTATUS C3DEngine::LightingInit(int32_t count)
{
    // -1 selects the default of two lights, 0 and 1. Zero or any other negative count sets no
    // light and still succeeds.
    if (count == -1)
        count = 2;
    for (int32_t i = 0; i < count; ++i)
        SetLight(i);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Objects and index buffers

QSTATUS C3DEngine::AddObject(C3DObject* object, uint32_t createFlags, uint32_t renderFlags)
{
    if (!object)
        return QS_FAIL;
    // Both flag sets are stored before Reset so that it can read them.
    object->m_nCreateFlags = createFlags;
    object->m_nRenderFlags = renderFlags;
    // Takes ownership even on failure: whether Reset or the listing fails, the object is destroyed
    // and the caller must not use the pointer again. Bit 0 of createFlags fills the AddTail
    // argument that AddTexture fills from TEXFLAG_SHARED.
    if (QFailed(object->Reset()) || QFailed(m_plistObjects->AddTail((uintptr_t)object, (createFlags & 1) != 0))) {
        DestroyObject(object);
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteObject(C3DObject* object)
{
    if (!object || !m_plistObjects->NodeOf((uintptr_t)object))
        return QS_FAIL;
    // If the list does not let the object go, it is left intact and the caller gets QS_FAIL.
    if (QFailed(m_plistObjects->Remove((uintptr_t)object)))
        return QS_FAIL;
    DestroyObject(object);
    return QS_OK;
}

QSTATUS C3DEngine::AddObjectIndex(C3DObjectIndex* index, uint32_t indexCount, uint32_t type)
{
    if (!index)
        return QS_FAIL;
    index->m_nType = type;
    // As in AddObject, a failure destroys the index buffer, so the caller's pointer is dead after
    // QS_FAIL.
    if (QFailed(index->Create()) || QFailed(m_plistObjectsIndex->AddTail((uintptr_t)index))) {
        DestroyObjectIndex(index);
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteObjectIndex(C3DObjectIndex* index)
{
    // Reads m_nType before the list is consulted, so the pointer must refer to a live index
    // buffer; DeleteObject, by contrast, looks the pointer up first.
    if (!index || (index->m_nType != INDEX_TYPE_16 && index->m_nType != INDEX_TYPE_32))
        return QS_FAIL;
    if (QFailed(m_plistObjectsIndex->Remove((uintptr_t)index)))
        return QS_FAIL;
    DestroyObjectIndex(index);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures

QSTATUS C3DEngine::AddTexture(C3DTexture* texture, uint32_t flags, uint32_t type)
{
    if (!texture)
        return QS_FAIL;
    // The managed state lives as a count on the list node, not in m_nFlags. FindOrCreateTexture
    // strips the same bit before comparing, so managed and unmanaged requests can share one
    // texture.
    texture->m_nFlags = flags & ~TEXFLAG_MANAGED;
    texture->m_nType = type;
    if (QFailed(texture->Create()) ||
        QFailed(m_plistTextures->AddTail((uintptr_t)texture, (flags & TEXFLAG_SHARED) != 0))) {
        DestroyTexture(texture);
        return QS_FAIL;
    }
    // Adds a managed reference only when there is none, so repeated managed requests do not pile
    // up.
    if ((flags & TEXFLAG_MANAGED) && m_plistTextures->GetManagedRefCount((uintptr_t)texture) == 0)
        m_plistTextures->AddManagedRef((uintptr_t)texture);
    return QS_OK;
}

C3DTexture* C3DEngine::AddTextureRef(C3DTexture* texture)
{
    // Only a listed texture created with TEXFLAG_SHARED can gain another holder; otherwise the
    // result is null and no count changes.
    if (!texture || !(texture->m_nFlags & TEXFLAG_SHARED) || !m_plistTextures->NodeOf((uintptr_t)texture))
        return nullptr;
    m_plistTextures->AddRef((uintptr_t)texture);
    return texture;
}

QSTATUS C3DEngine::DeleteTexture(C3DTexture* texture, bool plain)
{
    if (!texture)
        return QS_FAIL;
    C3DRefNode* node = m_plistTextures->NodeOf((uintptr_t)texture);
    if (!node)
        return QS_FAIL;
    // Two counts matter here: the texture's own and the node's managed one. With a texture count
    // of 1, a plain delete passes if there are no managed references and fails if there is one,
    // while a non-plain delete fails either way.
    if (texture->GetRefCount() != 0 && (!plain || node->m_nManagedRefs > 0))
        return QS_FAIL;
    if (!plain) {
        if (node->m_nManagedRefs == 0)
            return QS_FAIL;
        // QS_FAIL here means the texture is still held, not that nothing happened: the managed
        // reference has already been given up. Only when the count reaches zero does the deletion
        // go on.
        if (m_plistTextures->ReleaseManagedRef((uintptr_t)texture) > 0)
            return QS_FAIL;
    }
    // While the list keeps the texture, the function returns here, before any pointer to it is
    // cleared.
    QSTATUS status = m_plistTextures->Remove((uintptr_t)texture);
    if (QFailed(status))
        return status;
    // Unlinked: nothing may keep pointing at it.
    for (C3DObject* o = (C3DObject*)m_plistObjects->GetFirst(); o; o = (C3DObject*)m_plistObjects->GetNext()) {
        if (!o->m_ppTextures)
            continue;
        // Each material has four texture slots, so an object with 3 materials has entries 0 to 11
        // to check.
        for (uint32_t i = 0; i < 4 * o->m_nMaterials; ++i)
            if (o->m_ppTextures[i] == texture)
                o->m_ppTextures[i] = nullptr;
    }
    for (C3DContainer* c = (C3DContainer*)m_listContainer.GetFirst(); c;
         c = (C3DContainer*)m_listContainer.GetNext()) {
        // The kind check is what makes the static_cast valid, as this list mixes plain, object and
        // text containers.
        if (c->GetKind() == CONTAINER_KIND_OBJECT) {
            C3DContainerObject* co = static_cast<C3DContainerObject*>(c);
            if (co->GetTexture() == texture)
                co->SetTexture(nullptr);
        }
    }
    DestroyTexture(texture);
    return QS_OK;
}

C3DTexture* C3DEngine::FindOrCreateTexture(TextureSource source, uint32_t flags, uint32_t type, const void* data,
                                           uint32_t size, const char16_t* name, ResPacker* entry)
{
    // lookup is the name compared with listed textures: the given name for memory, the entry name
    // for a pack, and a shortened path for a file. Reuse works only if the loader stores the name
    // in that same form.
    const char16_t* lookup = name;
    if (source == SOURCE_PACK) {
        if (!entry)
            return nullptr;
        lookup = entry->szEntryName;
    } else if (source == SOURCE_FILE) {
        if (!name)
            return nullptr;
        int32_t offset = m_pContext ? m_pContext->m_nRelativePathOffset : 0;
        // -1 compares by file name alone, so equal file names in different folders count as the
        // same texture.
        if (offset == -1) {
            lookup = GetFileNameW(name);
        } else {
            size_t len = StrLengthW(name);
            // Skips the leading part of the path: offset 5 turns "data/ui/a.tga" into "ui/a.tga".
            // An offset beyond the end is held at the terminator, giving an empty name instead of
            // a pointer past the string.
            lookup = name + ((size_t)offset <= len ? (size_t)offset : len);
        }
    }
    if ((flags & TEXFLAG_SHARED) && lookup) {
        for (C3DTexture* t = (C3DTexture*)m_plistTextures->GetFirst(); t;
             t = (C3DTexture*)m_plistTextures->GetNext()) {
            // IsShared, and the calls below that pass 0 instead of a texture, act on the list's
            // current entry, which is t. Nothing in this loop may move that position before the
            // return.
            if (!m_plistTextures->IsShared() || t->m_nType != type || t->m_nFlags != (flags & ~TEXFLAG_MANAGED) ||
                !t->GetName() || StrCompareW(t->GetName(), lookup) != 0)
                continue;
            if (flags & TEXFLAG_MANAGED) {
                // All managed requests together hold one managed and one ordinary reference: the
                // first adds both, later ones add nothing. An unmanaged request adds an ordinary
                // reference each time.
                if (m_plistTextures->GetManagedRefCount(0) == 0) {
                    m_plistTextures->AddManagedRef(0);
                    m_plistTextures->AddRef(0);
                }
            } else {
                m_plistTextures->AddRef(0);
            }
            return t;
        }
    }
    // The managed flag is held back until loading has succeeded. With a managed reference in
    // place, the clean-up call to DeleteTexture could refuse the texture.
    C3DTexture* texture = CreateTexture(flags & ~TEXFLAG_MANAGED, type);
    if (!texture)
        return nullptr;
    QSTATUS status = QS_OK;
    // No image is loaded for this type, whatever the source. Storing lookup as the name lets a
    // later shared request for the same path find this texture.
    if (type & TEXTYPE_NAMEONLY) {
        if (!texture->GetName())
            texture->MakeFromRaw(0, 0, 0, nullptr, lookup);
    } else if (source == SOURCE_MEMORY) {
        status = texture->MakeTextureFromAddress(data, size, name);
    } else if (source == SOURCE_PACK) {
        status = texture->LoadTextureFromPacker(entry);
    } else {
        status = texture->LoadTextureFromFile(name);
    }
    if (QFailed(status)) {
        // The new texture holds only its creation reference: unlist and destroy it.
        DeleteTexture(texture, true);
        return nullptr;
    }
    if ((flags & TEXFLAG_MANAGED) && m_plistTextures->GetManagedRefCount((uintptr_t)texture) == 0)
        m_plistTextures->AddManagedRef((uintptr_t)texture);
    return texture;
}

C3DTexture* C3DEngine::MakeTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                              const char16_t* name)
{
    return FindOrCreateTexture(SOURCE_MEMORY, flags, type, data, size, name, nullptr);
}

C3DTexture* C3DEngine::LoadTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* entry)
{
    return FindOrCreateTexture(SOURCE_PACK, flags, type, nullptr, 0, nullptr, entry);
}

C3DTexture* C3DEngine::LoadTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path)
{
    return FindOrCreateTexture(SOURCE_FILE, flags, type, nullptr, 0, path, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Videos

C3DVideo* C3DEngine::CreateVideo(uint32_t flags, uint32_t value)
{
    C3DVideo* video;
    if (flags & 1)
        video = new (std::nothrow) C3DVideoNative(m_pContext);
    else
        video = new (std::nothrow) C3DVideoOgg(m_pContext);
    if (!video) {
        SetLastError(m_pContext, QS_OUTOFMEMORY);
        return nullptr;
    }
    // AddVideo has already released and deleted the video when it fails, so deleting it here would
    // free it twice.
    if (QFailed(AddVideo(video, flags, value)))
        return nullptr;
    return video;
}

QSTATUS C3DEngine::AddVideo(C3DVideo* video, uint32_t flags, uint32_t value)
{
    if (!video)
        return QS_FAIL;
    video->m_nFlags = flags;
    video->m_nValue = value;
    // Bit 2 of flags goes to the list, while CreateVideo uses bit 0 to pick the class, so flags 5
    // means a native video listed with that argument true. The fields are set first so that Init
    // can read them.
    if (QFailed(video->Init()) || QFailed(m_plistVideos->AddTail((uintptr_t)video, (flags & 4) != 0))) {
        video->Release();
        delete video;
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteVideo(C3DVideo* video)
{
    if (!video || !m_plistVideos->NodeOf((uintptr_t)video))
        return QS_FAIL;
    // A failing status is passed up unchanged and the video stays alive.
    QSTATUS status = m_plistVideos->Remove((uintptr_t)video);
    if (QFailed(status))
        return status;
    video->Release();
    delete video;
    return status;
}

// ---------------------------------------------------------------------------------------------
// Shaders and stencil shadows

QSTATUS C3DEngine::AddShader(C3DShader* shader, uint32_t flags)
{
    if (!shader)
        return QS_FAIL;
    // A shader that fails to create never reaches the list. Either failure destroys it, so the
    // caller must drop the pointer.
    if (QFailed(shader->Create()) || QFailed(m_plistShaders->AddTail((uintptr_t)shader, (flags & 1) != 0))) {
        DestroyShader(shader);
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteShader(C3DShader* shader)
{
    if (!shader || !m_plistShaders->NodeOf((uintptr_t)shader))
        return QS_FAIL;
    if (QFailed(m_plistShaders->Remove((uintptr_t)shader)))
        return QS_FAIL;
    DestroyShader(shader);
    return QS_OK;
}

QSTATUS C3DEngine::AddStencilShadow(C3DStencilShadow* shadow, uint32_t casterCount, C3DColor shadowColor)
{
    if (!shadow)
        return QS_FAIL;
    // Stencil shadows sit in a plain list without reference counts, so one successful delete ends
    // them.
    if (QFailed(shadow->Init(casterCount, shadowColor)) || QFailed(m_listStencilShadow.AddTail((uintptr_t)shadow))) {
        DestroyStencilShadow(shadow);
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteStencilShadow(C3DStencilShadow* shadow)
{
    // There is no separate lookup: a failed Remove is what keeps an unlisted shadow from being
    // destroyed.
    if (!shadow || QFailed(m_listStencilShadow.Remove((uintptr_t)shadow)))
        return QS_FAIL;
    DestroyStencilShadow(shadow);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Containers

template <typename T> static T* ListNewContainer(WorldContext* context, CFIFOList& list, uint32_t type, bool group)
{
    // The nothrow form returns null when memory runs out, which is what the check below depends
    // on; plain new would throw instead.
    T* c = new (std::nothrow) T(context, type, group);
    if (!c) {
        SetLastError(context, QS_OUTOFMEMORY);
        return nullptr;
    }
    // The pointer is stored as a T address but read back as a C3DContainer, so C3DContainer has to
    // remain the first base of every container class.
    if (QFailed(list.AddTail((uintptr_t)c))) {
        // Not listed yet and without children, so a direct delete is enough.
        delete c;
        SetLastError(context, QS_OUTOFMEMORY);
        return nullptr;
    }
    return c;
}

C3DContainer* C3DEngine::CreateContainer(uint32_t type, bool group)
{
    // The mask keeps the caller's upper bits from being mistaken for a kind constant. The two
    // functions below apply it before adding theirs.
    return ListNewContainer<C3DContainer>(m_pContext, m_listContainer, type & 0xFFFFFF, group);
}

C3DContainerObject* C3DEngine::CreateContainerObject(uint32_t type, bool group)
{
    return ListNewContainer<C3DContainerObject>(m_pContext, m_listContainer,
                                                (type & 0xFFFFFF) | CONTAINER_KIND_OBJECT, group);
}

C3DContainerText* C3DEngine::CreateContainerText(uint32_t type, bool group)
{
    return ListNewContainer<C3DContainerText>(m_pContext, m_listContainer, (type & 0xFFFFFF) | CONTAINER_KIND_TEXT,
                                              group);
}

QSTATUS C3DEngine::DeleteContainerChildren(C3DContainer* container)
{
    if (!container)
        return QS_FAIL;
    CFIFOList* children = container->GetChildren();
    // Fetches the first child afresh on each pass, because the body always takes it out of the
    // list. A saved position would not survive that.
    while (C3DContainer* child = (C3DContainer*)children->GetFirst()) {
        // Unlinking drops the parent's hold; a child held elsewhere too stays alive.
        if (QFailed(container->RemoveChild(child))) {
            // Unlinks by hand so that the loop still moves on when RemoveChild fails. The test on
            // the count keeps the unsigned value from wrapping below zero.
            children->Remove((uintptr_t)child);
            if (child->GetRefCount() > 0)
                child->ReleaseRef();
        }
        // Recurses through DeleteContainer, so the whole subtree goes, deepest first. A child held
        // by two parents drops from 2 to 1 here, is refused, and stays in the engine's list; that
        // refusal is expected, so the result is ignored.
        DeleteContainer(child);
    }
    return QS_OK;
}

QSTATUS C3DEngine::DeleteContainer(C3DContainer* container)
{
    if (!container)
        return QS_FAIL;
    // A container that another still lists as its child, or that the engine does not list, is
    // refused without touching anything.
    if (container->GetRefCount() > 0 || !m_listContainer.Find((uintptr_t)container))
        return QS_FAIL;
    // Has to precede the delete, since the child list belongs to the container and the children
    // must lose their hold while it still exists.
    DeleteContainerChildren(container);
    m_listContainer.Remove((uintptr_t)container);
    delete container;
    return QS_OK;
}
