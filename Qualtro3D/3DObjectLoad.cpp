// Model import from and export to raw meshes, and the model loaders by source.
#include <new>

#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

// Number of index positions that a primitive count needs, by primitive type.
static int64_t IndicesNeeded(int32_t type, int64_t primitives)
{
    // Works in 64 bits, so three times the largest 32-bit primitive count still fits and can be
    // compared with the index count of a range.
    if (primitives <= 0)
        return 0;
    switch (type) {
    case PRIM_TRIANGLELIST: return 3 * primitives;
    case PRIM_TRIANGLESTRIP:
    case PRIM_TRIANGLEFAN: return primitives + 2;
    case PRIM_LINELIST: return 2 * primitives;
    case PRIM_LINESTRIP: return primitives + 1;
    default: return primitives;
    }
}

// A mesh from a file is outside input: every range must stay inside its buffers, every index
// of a range must name a vertex of the mesh, and every material number must exist.
static bool ValidRawMesh(const C3DObjectRawMesh* m)
{
    // Arrays may be null only when their count is 0; this has to come first because the loops
    // below read them without another test.
    if (!m || (m->nSubMeshes && !m->pRanges) || (m->nIndices && !m->pIndices))
        return false;
    if (m->nVertices && (!m->pPositions || !m->pColors || !m->pSpeculars || !m->pUVs || !m->pNormals))
        return false;
    for (uint32_t i = 0; i < m->nSubMeshes; ++i) {
        const C3DMaterialRange& r = m->pRanges[i];
        if (r.nBaseVertex < 0 || r.nVertexCount < 0 || r.nStartIndex < 0 || r.nIndexCount < 0 ||
            r.nPrimitiveCount < 0)
            return false;
        // Both ends are added in 64 bits, since two large positive 32-bit values could wrap to a
        // negative sum and pass.
        if ((int64_t)r.nBaseVertex + r.nVertexCount > (int64_t)m->nVertices)
            return false;
        if ((int64_t)r.nStartIndex + r.nIndexCount > (int64_t)m->nIndices)
            return false;
        // Materials are numbered by submesh, so the submesh count is the limit for the material
        // and for the linked material, where -1 means none.
        if (r.nMaterial < 0 || (uint32_t)r.nMaterial >= m->nSubMeshes)
            return false;
        if (r.nLinkedMaterial != -1 && (r.nLinkedMaterial < 0 || (uint32_t)r.nLinkedMaterial >= m->nSubMeshes))
            return false;
        if (r.nPrimitiveType < PRIM_TRIANGLESTRIP || r.nPrimitiveType > PRIM_POINTLIST)
            return false;
        // The range must hold at least the positions its primitives draw: 2 listed triangles need
        // 6, so an index count of 5 is refused. Spare indices are allowed.
        if (IndicesNeeded(r.nPrimitiveType, r.nPrimitiveCount) > r.nIndexCount)
            return false;
        // Covers the whole range, not just the part drawn. With 6 vertices and base vertex 4,
        // index 1 names vertex 5 and passes, while index 2 names vertex 6 and fails.
        for (int32_t k = 0; k < r.nIndexCount; ++k)
            if ((int64_t)m->pIndices[r.nStartIndex + k] + r.nBaseVertex >= (int64_t)m->nVertices)
                return false;
    }
    return true;
}

// Folder + name into a path of WORLD_TEXT_SIZE units; false on truncation.
static bool JoinPath(char16_t* out, const char16_t* folder, const char16_t* name)
{
    // No separator is inserted, so the folder must bring its own. The length is checked before
    // formatting, with one unit for the terminator, and a path that is too long leaves an empty
    // string in out.
    size_t want = StrLengthW(folder) + StrLengthW(name);
    if (want + 1 > (size_t)WORLD_TEXT_SIZE) {
        out[0] = 0;
        return false;
    }
    int n = StrFormatW(out, WORLD_TEXT_SIZE, u"%s%s", folder, name);
    return n >= 0 && (size_t)n == want;
}

// Builds the object in a fixed order: validate, allocate, copy indices and vertices, then set up
// each submesh with its texture. A texture that cannot be loaded does not stop the loop; the
// geometry is kept and the return value reports the most recent problem. The texture source is
// chosen by the first non-null argument: folder, then findBuiltIn, then findPacker.
QSTATUS C3DObject::LoadFromRaw(C3DObjectRaw* raw, PFN_FINDBUILTIN findBuiltIn, PFN_FINDPACKERENTRY findPacker,
                               const char16_t* textureFolder)
{
    const C3DObjectRawMesh* m = raw ? raw->GetMesh() : nullptr;
    // Checked before InitConstruct, so a refused mesh leaves the object as it was, and the copy
    // loops below can use its counts and indices without further tests.
    if (!ValidRawMesh(m))
        return QS_INVALIDDATA;
    if (QFailed(InitConstruct(m->nSubMeshes, m->nVertices, m->nIndices)))
        return QS_FAIL;
    Lock();
    for (uint32_t i = 0; i < m->nIndices; ++i)
        SetIndex(i, m->pIndices[i]);
    for (uint32_t i = 0; i < m->nVertices; ++i) {
        const C3DVector& p = m->pPositions[i];
        const C3DVector& n = m->pNormals[i];
        SetVertex(i, p.x, p.y, p.z, m->pColors[i], m->pUVs[i].x, m->pUVs[i].y, n.x, n.y, n.z, m->pSpeculars[i]);
    }
    QSTATUS result = QS_OK;
    WorldContext* ctx = m_pContext;
    for (uint32_t i = 0; i < m->nSubMeshes; ++i) {
        const C3DMaterialRange& r = m->pRanges[i];
        // The object's render flags override the cull mode stored in the mesh; if several are set,
        // the lowest numbered one wins.
        int32_t cull = r.nCullMode;
        if (m_nRenderFlags & OBJRENDER_CULL0)
            cull = 0;
        else if (m_nRenderFlags & OBJRENDER_CULL1)
            cull = 1;
        else if (m_nRenderFlags & OBJRENDER_CULL2)
            cull = 2;
        SetMaterialRange(i, r.nBaseVertex, r.nVertexCount, r.nStartIndex, r.nIndexCount, r.nPrimitiveCount,
                         r.nPrimitiveType, cull, r.nMaterial);
        // SetMaterialRange takes no linked material, so it is written straight into the range
        // record.
        if (C3DMaterialRange* dst = m_pIndex ? m_pIndex->GetRange(i) : nullptr)
            dst->nLinkedMaterial = r.nLinkedMaterial;
        if (m->pMaterials && m_pMaterials)
            m_pMaterials[i] = m->pMaterials[i];

        const char* texName = m->ppTextureNames ? m->ppTextureNames[i] : nullptr;
        // A submesh without a texture name, or an object without texture flags, is complete at
        // this point and does not count as a failure.
        if (!texName || !texName[0] || !(m_nRenderFlags & (OBJRENDER_TEXTURE0 | OBJRENDER_TEXTURES123)))
            continue;
        uint32_t flags = m->pTextureFlags ? m->pTextureFlags[i] : 0;
        uint32_t type = m->pTextureTypes ? m->pTextureTypes[i] : 0;
        if (m_nRenderFlags & OBJRENDER_TEXNAMEONLY)
            type += TEXTYPE_NAMEONLY;
        char16_t* wide = StrDuplicateAToW(texName);
        if (!wide) {
            if (ctx)
                ctx->m_nLastError = QS_OUTOFMEMORY;
            result = QS_OUTOFMEMORY;
            continue;
        }
        // failLine doubles as the failure mark: it stays null on success, and each source sets its
        // own log format. The three variables let one block below report for all sources.
        const char16_t* failLine = nullptr;
        const char16_t* failText = wide;
        const char16_t* problem = WORLD_MISSING_FILE;
        char16_t path[WORLD_TEXT_SIZE];
        if (textureFolder) {
            failText = path;
            // JoinPath empties path when it fails, so the bare texture name is reported instead.
            if (!JoinPath(path, textureFolder, wide)) {
                failText = wide;
                failLine = u"# C3DObject::LoadFromRaw LoadOneTextureFromFile failed! \"%s\"\n";
            } else if (QFailed(LoadOneTextureFromFile(flags, type, path, (int32_t)i, 0))) {
                failLine = u"# C3DObject::LoadFromRaw LoadOneTextureFromFile failed! \"%s\"\n";
                problem = WorldFileProblem(path);
            }
        } else if (findBuiltIn) {
            // The lookup writes its entry into the context, so without a context nothing counts as
            // found, and the short circuit below keeps the null context from being read.
            bool found = ctx && QSucceeded(findBuiltIn(wide, &ctx->m_builtIn));
            problem = WorldEntryProblem(found);
            if (!found || QFailed(MakeOneTextureFromAddress(flags, type, ctx->m_builtIn.pData, ctx->m_builtIn.nSize,
                                                            (int32_t)i, 0, wide)))
                failLine = u"# C3DObject::LoadFromRaw MakeOneTextureFromAddress failed! \"%s\"\n";
        } else if (findPacker) {
            bool found = ctx && QSucceeded(findPacker(wide, &ctx->m_resPacker));
            problem = WorldEntryProblem(found);
            if (!found || QFailed(LoadOneTextureFromPacker(flags, type, &ctx->m_resPacker, (int32_t)i, 0)))
                failLine = u"# C3DObject::LoadFromRaw LoadOneTextureFromPacker failed! \"%s\"\n";
        } else {
            // The mesh names a texture but the caller gave no source for it. This is returned as a
            // plain failure, with no log line.
            result = QS_FAIL;
        }
        if (failLine) {
            if (ctx) {
                WriteLog(ctx->m_szLogPath, 0, failLine, failText);
                WorldSetFileError(ctx, problem, failText);
                ctx->m_nLastError = QS_TEXTURENOTFOUND;
            }
            result = QS_TEXTURENOTFOUND;
        }
        // Freed after the report, because failText may point to this string.
        QFREE(wide);
    }
    // Reached with texture failures too, so the Lock above is matched and the copied geometry is
    // committed.
    CommitVertices(1);
    return result;
}

QSTATUS C3DObject::ExportToRaw(C3DObjectRaw* raw, uint32_t ignored)
{
    if (!raw || !m_pIndex)
        return QS_FAIL;
    // From here on each way out calls CommitVertices: with 0 when the export fails, with 1 when it
    // succeeds. A failed export can leave raw partly filled, and releasing it is up to the caller.
    Lock();
    if (QFailed(raw->Init(m_nMaterials, m_nVertices, m_pIndex->GetIndexCount()))) {
        CommitVertices(0);
        return QS_FAIL;
    }
    C3DObjectRawMesh* m = raw->GetMesh();
    // Stores the type code, 1 for 16-bit and 2 for 32-bit indices, not a number of bytes. The
    // indices themselves are copied as values read through GetIndex.
    m->nIndexWidth = m_pIndex->GetType();
    for (uint32_t i = 0; i < m->nIndices; ++i)
        m->pIndices[i] = GetIndex(i);
    for (uint32_t i = 0; i < m->nVertices; ++i)
        GetVertex(i, &m->pPositions[i], &m->pColors[i], &m->pUVs[i], &m->pNormals[i], &m->pSpeculars[i]);
    for (uint32_t i = 0; i < m->nSubMeshes; ++i) {
        if (const C3DMaterialRange* r = m_pIndex->GetRange(i))
            m->pRanges[i] = *r;
        if (m_pMaterials)
            m->pMaterials[i] = m_pMaterials[i];
        // Only the first texture of a submesh is exported, the one at second argument 0.
        C3DTexture* texture = GetTexture(i, 0);
        if (texture) {
            if (texture->GetName()) {
                // The new name is made before the old one is freed, so running out of memory
                // leaves the entry intact. Flags and type are copied even for a texture without a
                // name.
                char* name = StrDuplicateWToA(texture->GetName());
                if (!name) {
                    if (m_pContext)
                        m_pContext->m_nLastError = QS_OUTOFMEMORY;
                    CommitVertices(0);
                    return QS_OUTOFMEMORY;
                }
                if (m->ppTextureNames[i])
                    QFREE(m->ppTextureNames[i]);
                m->ppTextureNames[i] = name;
            }
            m->pTextureFlags[i] = texture->GetFlags();
            m->pTextureTypes[i] = texture->GetType();
        }
    }
    CommitVertices(1);
    return QS_OK;
}

// Relative model name: the path past the data folder, or its file name part.
static const char16_t* RelativeName(WorldContext* ctx, const char16_t* path)
{
    // The result points into path, so it lives only as long as path does. Offset 0 or no context
    // gives the whole path, and an offset past the end gives the empty string at the terminator:
    // 12 on a path of 10 units yields unit 10.
    int32_t offset = ctx ? ctx->m_nRelativePathOffset : 0;
    if (offset == -1)
        return GetFileNameW(path);
    size_t len = StrLengthW(path);
    return path + ((size_t)offset <= len ? (size_t)offset : len);
}

// Reads a raw mesh, builds the object from it and renames it; the holder is always released.
template <typename Read>
static QSTATUS LoadThroughRaw(C3DObject* obj, WorldContext* ctx, Read read, PFN_FINDBUILTIN findBuiltIn,
                              PFN_FINDPACKERENTRY findPacker, const char16_t* folder, const char16_t* newName,
                              bool rename)
{
    // Shared by the loaders below, which differ in the read callback and in where textures come
    // from. The raw mesh is a temporary: LoadFromRaw copies what it needs, so the holder can go
    // before returning.
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(ctx);
    if (!raw) {
        if (ctx)
            ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS status = read(raw);
    if (QSucceeded(status)) {
        status = obj->LoadFromRaw(raw, findBuiltIn, findPacker, folder);
        // The name changes only after the object was built with a successful status. If copying
        // the name fails, the old name stays and the load still counts as successful.
        if (QSucceeded(status) && rename && newName) {
            char16_t* copy = StrDuplicateW(newName);
            if (copy) {
                if (obj->m_szName)
                    QFREE(obj->m_szName);
                obj->m_szName = copy;
            }
        }
    }
    raw->Release();
    delete raw;
    return status;
}

QSTATUS C3DObject::MakeFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    // Textures come from the context's built-in lookup. Without a context there is none, and a
    // mesh with textures to load then ends in QS_FAIL from LoadFromRaw.
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromAddress(data, size, name); },
        m_pContext ? m_pContext->m_pfnFindBuiltIn : nullptr, nullptr, nullptr, name, name != nullptr);
}

QSTATUS C3DObject::MakeFromAddressEx(const void* data, uint32_t size, const char16_t* name,
                                     PFN_FINDPACKERENTRY findPacker)
{
    // Same memory source, but named textures are looked up through the caller's packer callback.
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromAddress(data, size, name); }, nullptr,
        findPacker, nullptr, name, name != nullptr);
}

QSTATUS C3DObject::LoadFromPacker(ResPacker* pack)
{
    if (!pack)
        return QS_FAIL;
    // The name is copied out first because texture lookups write their result into the context's
    // m_resPacker; if pack is that same record, its entry name would be replaced before the
    // rename.
    char16_t name[RESPACKER_NAME_SIZE];
    WorldCopyText(name, RESPACKER_NAME_SIZE, pack->szEntryName);
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromPacker(pack); }, nullptr,
        m_pContext ? m_pContext->m_pfnFindPackerEntry : nullptr, nullptr, name, true);
}

QSTATUS C3DObject::LoadFromPackerEx(ResPacker* pack, PFN_FINDBUILTIN findBuiltIn)
{
    if (!pack)
        return QS_FAIL;
    char16_t name[RESPACKER_NAME_SIZE];
    WorldCopyText(name, RESPACKER_NAME_SIZE, pack->szEntryName);
    // The mesh comes from the packer but its textures from the caller's built-in lookup.
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromPacker(pack); }, findBuiltIn, nullptr,
        nullptr, name, true);
}

QSTATUS C3DObject::LoadFromFile(const char16_t* path, const char16_t* textureFolder)
{
    if (!path)
        return QS_FAIL;
    // Passes no lookups, so textures can come only from textureFolder; with a null folder, a mesh
    // that has textures to load returns QS_FAIL.
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromFile(path); }, nullptr, nullptr,
        textureFolder, RelativeName(m_pContext, path), true);
}

QSTATUS C3DObject::LoadFromFileEx(const char16_t* path, const char16_t* textureFolder, PFN_FINDBUILTIN findBuiltIn,
                                  PFN_FINDPACKERENTRY findPacker)
{
    if (!path)
        return QS_FAIL;
    // The lookups matter only when textureFolder is null, and then findBuiltIn is preferred to
    // findPacker.
    return LoadThroughRaw(
        this, m_pContext, [&](C3DObjectRaw* raw) { return raw->LoadFromFile(path); }, findBuiltIn, findPacker,
        textureFolder, RelativeName(m_pContext, path), true);
}

QSTATUS C3DObject::SaveToFile(const char16_t* path, uint32_t saveOption)
{
    if (!m_pIndex || !path)
        return QS_FAIL;
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(m_pContext);
    if (!raw) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // The file is written only after a complete export. The temporary mesh is released on both
    // outcomes, and the status of the step that failed is returned.
    QSTATUS status = ExportToRaw(raw, 0);
    if (QSucceeded(status))
        status = raw->SaveToFile(path, saveOption);
    raw->Release();
    delete raw;
    return status;
}
