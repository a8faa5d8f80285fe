// The object's models: loading the drawn and collision models with their textures (localised
// per language) and the element animations, releasing them, checking them against the elements,
// and the screen layout of the elements.
#include <cmath>
#include <initializer_list>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// Model files

QSTATUS CObjectsBase::LocaliseModelTextures(C3DObjectRaw* raw)
{
    // The mesh, its name table, the strings manager and the packer lookup may each be missing. The
    // names then stay as they are and the load goes on; only running out of memory makes this step
    // fail.
    C3DObjectRawMesh* mesh = raw ? raw->GetMesh() : nullptr;
    CObjectServices* services = Services();
    CStringsManager* strings = services ? services->GetStrings() : nullptr;
    WorldContext* ctx = m_pContext;
    if (!mesh || !mesh->ppTextureNames || !strings || !ctx->m_pfnFindPackerEntry)
        return QS_OK;
    // Remembers the last localised name looked up and its outcome, so a run of submeshes sharing
    // one texture costs a single lookup. Names a, a, b, a cost three lookups, since only the
    // previous name is kept.
    char16_t lastTried[WORLD_TEXT_SIZE] = {0};
    bool lastFound = false;
    for (uint32_t i = 0; i < mesh->nSubMeshes; i++) {
        // A reference to the table slot, so the swap at the end of the loop replaces the name
        // inside the mesh itself.
        char*& name = mesh->ppTextureNames[i];
        if (!name || !name[0])
            continue;
        char16_t* wide = StrDuplicateAToW(name);
        if (!wide) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        char16_t localised[WORLD_TEXT_SIZE];
        const QSTATUS built = BuildLocalizedFileName(wide, strings->GetLanguage(), localised, WORLD_TEXT_SIZE);
        QFREE(wide);
        if (built == QS_OUTOFMEMORY) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        if (QFailed(built))
            continue;  // no extension: no language variant
        if (StrCompareW(localised, lastTried) != 0) {
            WorldCopyText(lastTried, WORLD_TEXT_SIZE, localised);
            // The variant is searched in the packer whatever the texture source is, and only the
            // success of the call is used here.
            lastFound = QSucceeded(ctx->m_pfnFindPackerEntry(localised, &ctx->m_resPacker));
        }
        if (!lastFound)
            continue;
        // The copy is made before the old name is freed, so a failed allocation leaves the mesh
        // with its old name intact.
        char* copy = StrDuplicateWToA(localised);
        if (!copy) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        QFREE(name);
        name = copy;
    }
    return QS_OK;
}

// Reads the model file by the object-files source.
static QSTATUS ReadModelFile(C3DObjectRaw* raw, WorldContext* ctx, uint32_t source, const char16_t* name)
{
    // The memory and packer lookups write their entry into a field of the shared context, so the
    // entry must be read before another lookup reuses that field.
    switch (source) {
    case LOAD_SOURCE_MEMORY:
        if (!ctx->m_pfnFindBuiltIn || QFailed(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn)))
            return QS_FAIL;
        return raw->LoadFromAddress(ctx->m_builtIn.pData, ctx->m_builtIn.nSize, name);
    case LOAD_SOURCE_PACKER:
        if (!ctx->m_pfnFindPackerEntry || QFailed(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker)))
            return QS_FAIL;
        return raw->LoadFromPacker(&ctx->m_resPacker);
    case LOAD_SOURCE_FILE: {
        char16_t path[WORLD_TEXT_SIZE];
        const int n = StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", ctx->m_szDataFolder, name);
        // A path cut short by the buffer could name another file, so the length must be exactly
        // folder plus name. A folder of 20 characters and a name of 12 must give 32; a negative n
        // becomes a huge size_t and fails too.
        if ((size_t)n != StrLengthW(ctx->m_szDataFolder) + StrLengthW(name))
            return QS_FAIL;
        return raw->LoadFromFile(path);
    }
    default:
        return QS_FAIL;
    }
}

// The raw object is a staging copy: the file is read into it, its texture names are localised, the
// model is built from it, and it is then deleted whether or not that worked. Callers get QS_FAIL
// for any failure; a lack of memory is not reported apart.
QSTATUS CObjectsBase::LoadModelFile(C3DObject* model, const char16_t* name)
{
    WorldContext* ctx = m_pContext;
    CObjectServices* services = Services();
    if (!services || !model)
        return QS_FAIL;
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(ctx);
    if (!raw)
        return QS_FAIL;
    QSTATUS result = ReadModelFile(raw, ctx, services->GetObjectFileSource(), name);
    // The names must be final before LoadFromRaw is called, as that call receives the texture
    // source along with them. Models without OBJRENDER_TEXTURE0 skip the step.
    if (QSucceeded(result) && (model->GetRenderFlags() & OBJRENDER_TEXTURE0))
        result = LocaliseModelTextures(raw);
    if (QSucceeded(result)) {
        // Each case passes one texture provider and null for the others. The texture source is a
        // separate setting from the object-file source, so a model read from a file can take its
        // textures from the packer.
        switch (services->GetTextureSource()) {
        case LOAD_SOURCE_MEMORY:
            result = model->LoadFromRaw(raw, ctx->m_pfnFindBuiltIn, nullptr, nullptr);
            break;
        case LOAD_SOURCE_PACKER:
            result = model->LoadFromRaw(raw, nullptr, ctx->m_pfnFindPackerEntry, nullptr);
            break;
        default:
            result = model->LoadFromRaw(raw, nullptr, nullptr, ctx->m_szDataFolder);
            break;
        }
    }
    raw->Release();
    delete raw;
    return QFailed(result) ? QS_FAIL : QS_OK;
}

// Elements index straight into the drawn model's sub-objects, so those counts must be equal, while
// the collision model may have more. With 5 elements, a drawn model of 6 sub-objects fails but a
// collision model of 6 passes.
QSTATUS CObjectsBase::CheckModels()
{
    const uint32_t count = m_nElementCount;
    if (!m_pModel || !m_pCollision || m_pModel->GetMaterialCount() != count ||
        m_pCollision->GetMaterialCount() < count)
        return QS_FAIL;
    for (uint32_t i = 0; i < count; i++) {
        // A chain of parents longer than the elements has a cycle.
        uint32_t steps = 0;
        // A parent of -1 ends the chain. With 3 elements, a valid chain takes at most 2 steps; if
        // 0 and 1 are each other's parent, steps reaches 4 and the check fails instead of looping
        // for ever.
        for (int32_t p = m_pModel->GetParentSubObject(i); p != -1; p = m_pModel->GetParentSubObject((uint32_t)p)) {
            if (p < 0 || (uint32_t)p >= count || ++steps > count)
                return QS_FAIL;
        }
    }
    return QS_OK;
}

// Loads the drawn model, the collision model and the animations, then lays out the elements and
// applies the animations and effects. m_bModelLoaded is set only when all of it succeeded, and a
// call while it is set returns at once. A failure leaves what was already loaded in place;
// ReleaseModel with force clears it.
QSTATUS CObjectsBase::LoadReleaseModel(int32_t objectIndex)
{
    if (m_bModelLoaded)
        return QS_OK;
    WorldContext* ctx = m_pContext;
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    const SharedInfos* s = Shared();
    // The global level and the object's own are added, and a negative sum counts as 0. A scrolling
    // object takes one reduction back when m_bScrollTextures is set: 1 + 1 gives 2, then 1.
    int32_t level = (s ? s->m_nTextureLevel : 0) + m_cTextureLevel;
    if (level < 1)
        level = 0;
    if (m_bScrollCamera && s && s->m_bScrollTextures && level != 0)
        level--;
    // The field gets 8 bits, so a level of 300 is capped at 255 instead of wrapping to 44.
    ctx->m_nTextureReduceShift = (uint8_t)(level > 255 ? 255 : level);

    // The entries follow the load order: 0 goes with m_pModel, 1 with m_pCollision, 2 with the
    // animations. Each log line takes the narrow object name first, then the wide file name.
    struct {
        const char16_t* suffix;
        const char16_t* line;
    } const files[3] = {
        {u".obj.3dx", u"# CObjectsBase::LoadReleaseModel - object \"%S\" failed to load renderer file \"%s\"\n"},
        {u".col.3dx", u"# CObjectsBase::LoadReleaseModel - object \"%S\" failed to load collisions file \"%s\"\n"},
        {u".ani.raw", u"# CObjectsBase::LoadReleaseModel - object \"%S\" failed to load modifiers file \"%s\"\n"},
    };
    QSTATUS result = QS_OK;
    for (int k = 0; k < 3 && QSucceeded(result); k++) {
        char16_t name[WORLD_TEXT_SIZE];
        FormatObjectFileName(name, ctx, objectIndex, files[k].suffix);
        // CheckModels must pass before LoadModifiers, since each modifier is aimed at a sub-object
        // by its element's index. A failed check is therefore logged with the line of the
        // animations file.
        if (k < 2)
            result = LoadModelFile(k == 0 ? m_pModel : m_pCollision, name);
        else if (QSucceeded(result = CheckModels()))
            result = LoadModifiers(name);
        if (QFailed(result))
            WriteLog(ctx->m_szLogPath, 0, files[k].line, m_pszName ? m_pszName : "", name);
    }
    // Cleared before the result is tested, so a failed load does not leave this object's reduction
    // in the shared context.
    ctx->m_nTextureReduceShift = 0;
    if (QFailed(result) || QFailed(UpdateComponents()))
        return QS_FAIL;
    // The freshly read modifiers have not had the element's range and mode set yet. This call sets
    // them and puts back the play positions saved at the last unload.
    ApplyAnimations();
    ReapplyEffects();
    m_bModelLoaded = 1;
    services->AddLoadedObject(this);
    return QS_OK;
}

// With force the release also runs while m_bModelLoaded is 0, the state in which a failed load
// leaves models and modifiers behind.
QSTATUS CObjectsBase::ReleaseModel(bool force)
{
    if (!force && !m_bModelLoaded)
        return QS_OK;
    // Only the contents are released. The C3DObject instances stay, and the next LoadReleaseModel
    // fills them again.
    for (C3DObject* model : {m_pModel, m_pCollision})
        if (model)
            model->Release();
    // FreeModifiers frees the table even when it reports a failure, so the pointer is cleared
    // regardless and the error is returned only after the rest of the cleanup.
    const QSTATUS freed = FreeModifiers(m_pModifiers, m_nElementCount);
    m_pModifiers = nullptr;
    m_bModelLoaded = 0;
    if (CObjectServices* services = Services()) {
        services->ResetEffects(m_pEffects);
        services->RemoveLoadedObject(this);
    }
    return QFailed(freed) ? QS_FAIL : QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Layout

QSTATUS CObjectsBase::UpdateComponents()
{
    // Lays out every element once, with the visited marks keeping an element that was handled
    // early as a reference from being done twice. Having no elements or no sub-objects counts as
    // success.
    const uint32_t subObjects = m_pModel ? m_pModel->GetMaterialCount() : 0;
    if (!m_pElements || !subObjects)
        return QS_OK;
    // At least one byte is asked for, so an element count of 0 cannot be mistaken for a failed
    // allocation.
    uint8_t* visited = (uint8_t*)QCALLOC(m_nElementCount ? m_nElementCount : 1, 1);
    if (!visited) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS result = QS_OK;
    // LayoutElement may move vertices, so the whole loop runs between the lock and the commit.
    // Errors leave the loop rather than the method, so that the commit and the free still happen.
    m_pModel->Lock();
    for (uint32_t i = 0; i < m_nElementCount && QSucceeded(result); i++) {
        if (visited[i])
            continue;
        const int32_t r = GetElement(i)->m_nLockScreenRef;
        // A reference other than -1 is used as an index into both the elements and visited, so it
        // must be below both counts.
        if (r != -1 && (r < 0 || (uint32_t)r >= subObjects || (uint32_t)r >= m_nElementCount)) {
            WriteLog(m_pContext->m_szLogPath, 0,
                     u"# CObjectsBase::UpdateComponents failed! lock_screen_ref %d >= m_dwNumSubObj %d\n", r,
                     (int32_t)subObjects);
            result = QS_FAIL;
            break;
        }
        // Only one level: the referenced element is laid out first, not its own reference.
        if (r != -1 && (uint32_t)r != i && !visited[r]) {
            // If element 0 refers to element 2, element 2 is laid out now, then 0 copies its
            // offsets, and the loop later skips 2.
            LayoutElement(r);
            visited[r] = 1;
        }
        LayoutElement((int32_t)i);
        visited[i] = 1;
    }
    m_pModel->CommitVertices(1);
    QFREE(visited);
    return result;
}

// Stretches a full-screen quad: every vertex keeps the sign of its x and y.
static void StretchToScreen(C3DObject* model, uint32_t subObject, float halfWidth, float halfHeight)
{
    // With half sizes 512 and 384, the vertex (-1, 1, 5) becomes (-512, 384, 5); a coordinate of
    // exactly 0 goes to the positive side. As the signs survive, the quad can be stretched again
    // for another screen size.
    C3DObjectIndex* index = model->GetObjectIndex();
    const C3DMaterialRange* range = index ? index->GetRange(subObject) : nullptr;
    if (!range || range->nBaseVertex < 0 || range->nVertexCount < 0)
        return;
    // The sum is made in 64 bits and the loop also stops at the model's vertex count, so an
    // overlong range does not reach past the vertices.
    const uint64_t end = (uint64_t)range->nBaseVertex + (uint64_t)range->nVertexCount;
    for (uint64_t v = (uint64_t)range->nBaseVertex; v < end && v < model->GetVertexCount(); v++) {
        C3DVector p;
        model->GetVertexPosition(&p, (uint32_t)v);
        model->SetVertexPosition((uint32_t)v, p.x < 0.0f ? -halfWidth : halfWidth, p.y < 0.0f ? -halfHeight : halfHeight,
                                 p.z);
    }
}

// Offsets of an element docked above the lower band of the popups frame.
static void LayoutDocked(SElementInfo* e, float H, float RH, float bandHeight)
{
    // Puts the lower edge of the element on the upper edge of the band, once for the real height
    // and once for the design height. With H 768, a band of 100, a height of 200 and a pivot y of
    // 300, screen is 268: 300 + 268 + 100 is 668, which is 768 - 100.
    float screen = H - bandHeight - e->m_fHeight / 2.0f - e->m_vPivot.y;
    float layout = RH - bandHeight - e->m_fHeight / 2.0f - e->m_vPivot.y;
    const float base = e->m_pPositions ? e->m_pPositions[0].y : 0.0f;
    // A tall element could stick out above the screen. If its upper edge comes to -30, both
    // offsets grow by 30, although only the screen value is tested.
    const float top = base + e->m_vPivot.y + screen - e->m_fHeight / 2.0f;
    if (top < 0.0f) {
        screen -= top;
        layout -= top;
    }
    e->m_vScreenOffset.y = std::ceil(screen + 0.5f);
    e->m_vLayoutOffset.y = std::ceil(layout + 0.5f);
}

// Offsets of an element anchored to sides of a box (the screen or its safe area).
static void LayoutAnchored(SElementInfo* e, uint16_t flags, const float* box, float RW, float RH)
{
    // The screen offset is measured against box, given as left, top, right and bottom, and the
    // layout offset against the design size starting at 0. A safe area thus changes only the
    // screen offset.
    const float w = e->m_fWidth, h = e->m_fHeight, px = e->m_vPivot.x, py = e->m_vPivot.y;
    const bool centre = (flags & ELEMTYPE_CENTRE) != 0;
    const bool horizontal = (flags & (ELEMTYPE_LEFT | ELEMTYPE_RIGHT)) != 0;
    const bool vertical = (flags & (ELEMTYPE_TOP | ELEMTYPE_BOTTOM)) != 0;
    float sx = 0.0f, sy = 0.0f, lx = 0.0f, ly = 0.0f;
    // TOP wins over BOTTOM when both are set, and LEFT over RIGHT. With a box top of 40, h 100 and
    // py 250, sy is 40 + 50 - 250 = -160, which brings the upper edge to 40.
    if (flags & ELEMTYPE_TOP) {
        sy = box[1] + h / 2.0f - py;
        ly = h / 2.0f - py;
    } else if (flags & ELEMTYPE_BOTTOM) {
        sy = box[3] - h / 2.0f - py;
        ly = RH - h / 2.0f - py;
    }
    if (flags & ELEMTYPE_LEFT) {
        sx = box[0] + w / 2.0f - px;
        lx = w / 2.0f - px;
    } else if (flags & ELEMTYPE_RIGHT) {
        sx = box[2] - w / 2.0f - px;
        lx = RW - w / 2.0f - px;
    }
    // Centring fills only an axis without a side flag: CENTRE with TOP centres in x and stays at
    // the top in y. With a box from 100 to 900 and px 300, sx is 100 + 400 - 300 = 200.
    if (centre && !horizontal) {
        sx = box[0] + (box[2] - box[0]) / 2.0f - px;
        lx = RW / 2.0f - px;
    }
    if (centre && !vertical) {
        sy = box[1] + (box[3] - box[1]) / 2.0f - py;
        ly = RH / 2.0f - py;
    }
    e->m_vScreenOffset = {std::floor(sx), std::floor(sy), 0.0f};
    e->m_vLayoutOffset = {std::floor(lx), std::floor(ly), 0.0f};
}

QSTATUS CObjectsBase::LayoutElement(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_OK;
    const SharedInfos* s = Shared();
    if (!s)
        return QS_FAIL;  // no screen to lay out on
    // Cleared first, so types that no branch below handles end up with zero offsets.
    e->m_vLayoutOffset = e->m_vScreenOffset = {0.0f, 0.0f, 0.0f};
    const int32_t r = e->m_nLockScreenRef;
    // A reference to itself counts as none; otherwise the element would copy the zeros just
    // written to it.
    const SElementInfo* ref = (r != -1 && r != index) ? GetElement((uint32_t)r) : nullptr;
    const uint16_t flags = (e->m_nType >= 0 && e->m_nType < ELEMENT_TYPE_COUNT) ? ElementTypeFlags[e->m_nType] : 0;
    // Turns real pixels into layout units: 1920 pixels at a scale of 1.5 give 1280. A scale of 0
    // or less is read as 1, which avoids a division by zero.
    const float W = (float)m_pContext->m_nRealWidth / (s->m_fScreenScaleX > 0.0f ? s->m_fScreenScaleX : 1.0f);
    const float H = (float)m_pContext->m_nRealHeight / (s->m_fScreenScaleY > 0.0f ? s->m_fScreenScaleY : 1.0f);
    if (flags & ELEMTYPE_FULLSCREEN) {
        // A full-screen element is fitted through its pivot and vertices while its offsets stay
        // zero. This branch comes first, so its reference, if it has one, is not used.
        e->m_vPivot.x = W / 2.0f;
        e->m_vPivot.y = H / 2.0f;
        if (m_pModel && (uint32_t)index < m_pModel->GetMaterialCount())
            StretchToScreen(m_pModel, (uint32_t)index, W / 2.0f, H / 2.0f);
    } else if ((flags & (ELEMTYPE_DOCKED | ELEMTYPE_ANCHORED)) && ref) {
        // Copies finished values, so the referenced element must have been laid out before, which
        // UpdateComponents arranges.
        e->m_vLayoutOffset = ref->m_vLayoutOffset;
        e->m_vScreenOffset = ref->m_vScreenOffset;
    } else if (flags & ELEMTYPE_DOCKED) {
        // Without services the band stays 0 and the element is docked at the bottom of the screen.
        float band = 0.0f;
        if (CObjectServices* services = Services())
            services->GetPopupBandHeight(&band);
        LayoutDocked(e, H, s->m_fDesignHeight, band);
    } else if (flags & ELEMTYPE_ANCHORED) {
        const float screen[4] = {0.0f, 0.0f, W, H};
        LayoutAnchored(e, flags, (flags & ELEMTYPE_SAFE) ? s->m_afSafeRect : screen, s->m_fDesignWidth,
                       s->m_fDesignHeight);
    }
    ReleaseElementTexts(index);
    return QS_OK;
}
