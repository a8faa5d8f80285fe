/*
 * Keeps the textures of a 3D object's materials and finishes its vertex data. Textures sit in one
 * flat table with four stage slots per material, and the create, make and load calls reach it
 * through PlaceTexture and SetTexture, which keep the reference counts. CommitVertices closes an
 * edit: it builds flat or smooth normals if they are still asked for, then uploads on request.
 * MergeObjects and BuildNormalLines refill the object from others in a fixed order: check the
 * sources, Release, InitConstruct, Lock, write vertices, indices and ranges, then
 * CommitVertices(1).
 */
#include "Qualtro3D/3DObjectPrivate.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

C3DObjectPrivate::C3DObjectPrivate(WorldContext* context) : C3DObject(context) {}

C3DObjectPrivate::~C3DObjectPrivate() {}

// A null context gives a null engine, which the texture calls below turn into QS_FAIL or, when
// releasing, into a skipped delete.
static C3DEngine* EngineOf(WorldContext* context)
{
    return context ? context->m_p3DEngine : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Texture stages

void C3DObjectPrivate::SetTexture(C3DTexture* texture, uint32_t material, uint32_t stage)
{
    // Slots lie four to a material, so material 2, stage 1 is slot 4 * 2 + 1 = 9. A stage of 4 or
    // more would reach into the next material's slots, hence the check.
    if (stage >= 4 || material >= m_nMaterials || !m_ppTextures)
        return;
    C3DTexture*& entry = m_ppTextures[4 * material + stage];
    // Setting the texture that is already there must stop here: further on, the old reference is
    // released before the new one is added, and for one and the same texture that could drop its
    // last reference.
    if (entry == texture)
        return;
    if (entry)
        entry->ReleaseRef();
    entry = texture;
    if (texture)
        texture->AddRef();
}

// The result is the number of materials, not the number of slots that changed.
uint32_t C3DObjectPrivate::SetTextureAll(C3DTexture* texture, uint32_t stage)
{
    for (uint32_t m = 0; m < m_nMaterials; ++m)
        SetTexture(texture, m, stage);
    return m_nMaterials;
}

C3DTexture* C3DObjectPrivate::GetTexture(uint32_t material, uint32_t stage)
{
    if (!m_ppTextures || stage >= 4 || material >= m_nMaterials)
        return nullptr;
    return m_ppTextures[4 * material + stage];
}

QSTATUS C3DObjectPrivate::ReleaseTexture(uint32_t material, uint32_t stage)
{
    C3DTexture* texture = GetTexture(material, stage);
    if (texture) {
        // The slot gives up its reference before the engine is asked to delete the texture. The
        // pointer was read first because the slot is null afterwards.
        SetTexture(nullptr, material, stage);
        C3DEngine* engine = EngineOf(m_pContext);
        if (engine)
            engine->DeleteTexture(texture, false);
    }
    return QS_OK;
}

QSTATUS C3DObjectPrivate::ReleaseStageTextures(uint32_t stage)
{
    for (uint32_t m = 0; m < m_nMaterials; ++m)
        ReleaseTexture(m, stage);
    return QS_OK;
}

// A material of -1 means every material; other negative numbers are ignored.
void C3DObjectPrivate::PlaceTexture(C3DTexture* texture, int32_t material, uint32_t stage)
{
    if (material == -1)
        SetTextureAll(texture, stage);
    else if (material >= 0)
        SetTexture(texture, (uint32_t)material, stage);
}

// The slots are touched only once the engine has returned a texture, so a failure leaves the old
// textures in place. The flags are passed as given, while the make and load calls add
// TEXFLAG_MANAGED.
QSTATUS C3DObjectPrivate::CreateTexture(uint32_t flags, uint32_t type, int32_t material, uint32_t stage)
{
    C3DEngine* engine = EngineOf(m_pContext);
    C3DTexture* texture = engine ? engine->CreateTexture(flags, type) : nullptr;
    if (!texture)
        return QS_FAIL;
    PlaceTexture(texture, material, stage);
    return QS_OK;
}

QSTATUS C3DObjectPrivate::MakeTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                                 uint32_t stage, const char16_t* name)
{
    return MakeOneTextureFromAddress(flags, type, data, size, -1, stage, name);
}

QSTATUS C3DObjectPrivate::MakeOneTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                                    int32_t material, uint32_t stage, const char16_t* name)
{
    // No data is a request to clear: the slot, or the stage of every material for -1, is emptied
    // and the call succeeds without needing an engine.
    if (!data || size == 0) {
        PlaceTexture(nullptr, material, stage);
        return QS_OK;
    }
    C3DEngine* engine = EngineOf(m_pContext);
    C3DTexture* texture =
        engine ? engine->MakeTextureFromAddress(flags | TEXFLAG_MANAGED, type, data, size, name) : nullptr;
    if (!texture)
        return QS_FAIL;
    PlaceTexture(texture, material, stage);
    return QS_OK;
}

QSTATUS C3DObjectPrivate::LoadTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, uint32_t stage)
{
    return LoadOneTextureFromPacker(flags, type, pack, -1, stage);
}

QSTATUS C3DObjectPrivate::LoadOneTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, int32_t material,
                                                   uint32_t stage)
{
    C3DEngine* engine = EngineOf(m_pContext);
    C3DTexture* texture = engine ? engine->LoadTextureFromPacker(flags | TEXFLAG_MANAGED, type, pack) : nullptr;
    if (!texture)
        return QS_FAIL;
    PlaceTexture(texture, material, stage);
    return QS_OK;
}

QSTATUS C3DObjectPrivate::LoadTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path, uint32_t stage)
{
    return LoadOneTextureFromFile(flags, type, path, -1, stage);
}

QSTATUS C3DObjectPrivate::LoadOneTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path,
                                                 int32_t material, uint32_t stage)
{
    // A null or empty path clears the slot in the same way as empty data does in
    // MakeOneTextureFromAddress.
    if (!path || !path[0]) {
        PlaceTexture(nullptr, material, stage);
        return QS_OK;
    }
    C3DEngine* engine = EngineOf(m_pContext);
    C3DTexture* texture = engine ? engine->LoadTextureFromFile(flags | TEXFLAG_MANAGED, type, path) : nullptr;
    if (!texture)
        return QS_FAIL;
    PlaceTexture(texture, material, stage);
    return QS_OK;
}

QSTATUS C3DObjectPrivate::SaveTextureToFile(const char16_t* path)
{
    WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
             u"# C3DObjectPrivate::SaveTextureToFile not implemented !\n");
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Commit and normals

void C3DObjectPrivate::CommitVertices(int upload)
{
    // Normals are built once: the request bits are cleared afterwards, so later commits keep
    // normals that were set by hand. Smooth wins when both bits are set. Screen and point sprite
    // objects skip the step and keep their bits.
    if (!(m_nCreateFlags & (OBJCREATE_SCREEN | OBJCREATE_POINTSPRITE))) {
        if (m_nCreateFlags & OBJCREATE_SMOOTHNORMALS)
            BuildSmoothNormals();
        else if (m_nCreateFlags & OBJCREATE_FLATNORMALS)
            BuildFlatNormals();
        m_nCreateFlags &= ~(OBJCREATE_FLATNORMALS | OBJCREATE_SMOOTHNORMALS);
    }
    if (upload)
        UploadVertices();
}

// Calls fn with the three vertex numbers of each triangle in a range, whatever its primitive type.
// A triangle with a position or vertex outside the buffers is dropped whole, so fn can use the
// numbers unchecked. Ranges of other primitive types, such as lines, yield nothing.
template <typename Fn> void C3DObjectPrivate::ForEachTriangle(const C3DMaterialRange* r, Fn fn)
{
    C3DObjectIndex* ib = m_pIndex;
    if (!r || !ib || r->nStartIndex < 0)
        return;
    // Positions are kept in 64 bits so that start plus count cannot overflow the 32-bit fields of
    // the range.
    const int64_t indexCount = ib->GetIndexCount();
    const int64_t start = r->nStartIndex;
    // Vertex of an index position; false when the position or the vertex is outside the buffers.
    auto vertexAt = [&](int64_t pos, uint32_t* out) {
        if (pos < 0 || pos >= indexCount)
            return false;
        // Indices are relative to the range's base vertex: index 5 with base 100 is vertex 105.
        // The signed 64-bit sum lets a negative base show up as a negative vertex, which the next
        // check rejects.
        int64_t v = (int64_t)GetIndex((uint32_t)pos) + r->nBaseVertex;
        if (v < 0 || v >= (int64_t)m_nVertices)
            return false;
        *out = (uint32_t)v;
        return true;
    };
    auto emit = [&](int64_t p0, int64_t p1, int64_t p2) {
        uint32_t i0, i1, i2;
        if (vertexAt(p0, &i0) && vertexAt(p1, &i1) && vertexAt(p2, &i2))
            fn(i0, i1, i2);
    };
    switch (r->nPrimitiveType) {
    case PRIM_TRIANGLELIST:
        for (int64_t k = start; k < start + r->nIndexCount; k += 3)
            emit(k, k + 1, k + 2);
        break;
    case PRIM_TRIANGLESTRIP:
        for (int64_t t = 0; t < r->nPrimitiveCount; ++t) {
            // Each step along a strip reverses the winding, so odd triangles swap their first two
            // corners to keep the normals on one side. From start 0 the triangles are (0,1,2),
            // (2,1,3), (2,3,4).
            if (t & 1)
                emit(start + t + 1, start + t, start + t + 2);
            else
                emit(start + t, start + t + 1, start + t + 2);
        }
        break;
    case PRIM_TRIANGLEFAN:
        // All triangles share the first index. Five indices from start 0 give (0,1,2), (0,2,3) and
        // (0,3,4).
        for (int64_t j = start + 1; j <= start + r->nIndexCount - 2; ++j)
            emit(start, j, j + 1);
        break;
    default:
        break;
    }
}

// Unit normal of the triangle of vertices i0, i1, i2.
static C3DVector FaceNormal(C3DObject* obj, C3DMath* math, uint32_t i0, uint32_t i1, uint32_t i2)
{
    C3DVector p0, p1, p2;
    obj->GetVertexPosition(&p0, i0);
    obj->GetVertexPosition(&p1, i1);
    obj->GetVertexPosition(&p2, i2);
    // Both edges run towards p0, which gives the same cross product as two edges leaving it.
    // Swapping two corners flips the normal, so the corner order from ForEachTriangle matters.
    C3DVector a = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    C3DVector b = {p0.x - p2.x, p0.y - p2.y, p0.z - p2.z};
    C3DVector n;
    math->Cross(&n, &a, &b);
    // Unit length makes a large and a small triangle count the same when the callers add up face
    // normals.
    math->Vec3Normalize(&n, &n);
    return n;
}

// Zeroes every normal; false when there are no triangles to build from.
static bool ClearNormals(C3DObject* obj)
{
    for (uint32_t i = 0; i < obj->GetVertexCount(); ++i)
        obj->SetVertexNormal(i, 0.0f, 0.0f, 0.0f);
    // Without an index buffer both builders stop here, and the normals stay zero.
    return obj->m_pIndex != nullptr;
}

// Adds each face normal to its corners and normalises at once, so a vertex used by one triangle
// gets exactly that face's normal. On shared vertices later triangles weigh more: faces (1,0,0),
// (0,1,0), (0,0,1) in that order give about (0.5, 0.5, 0.71), not three equal parts.
void C3DObjectPrivate::BuildFlatNormals()
{
    C3DMath* math = WorldMath(m_pContext);
    if (!ClearNormals(this))
        return;
    for (uint32_t r = 0; r < m_nMaterials; ++r) {
        ForEachTriangle(m_pIndex->GetRange(r), [&](uint32_t i0, uint32_t i1, uint32_t i2) {
            C3DVector f = FaceNormal(this, math, i0, i1, i2);
            for (uint32_t v : {i0, i1, i2}) {
                C3DVector n;
                GetVertexNormal(&n, v);
                n = {n.x + f.x, n.y + f.y, n.z + f.z};
                math->Vec3Normalize(&n, &n);
                SetVertexNormal(v, n.x, n.y, n.z);
            }
        });
    }
}

// Works range by range in three steps: sum the face normals, normalise the sums, then average
// across vertices at the same position. Normals are zeroed only once, before the loop, so a vertex
// used by two ranges enters the second with its result from the first.
void C3DObjectPrivate::BuildSmoothNormals()
{
    C3DMath* math = WorldMath(m_pContext);
    if (!ClearNormals(this))
        return;
    std::vector<uint8_t> touched;
    for (uint32_t r = 0; r < m_nMaterials; ++r) {
        const C3DMaterialRange* range = m_pIndex->GetRange(r);
        if (!range)
            continue;
        // Marks are reset for each range, so only vertices its triangles used are normalised; the
        // rest keep their values, and an unused zero normal is never normalised.
        touched.assign(m_nVertices, 0);
        // Sum of the face normals of every triangle a vertex belongs to, then normalised.
        ForEachTriangle(range, [&](uint32_t i0, uint32_t i1, uint32_t i2) {
            C3DVector f = FaceNormal(this, math, i0, i1, i2);
            for (uint32_t v : {i0, i1, i2}) {
                C3DVector n;
                GetVertexNormal(&n, v);
                SetVertexNormal(v, n.x + f.x, n.y + f.y, n.z + f.z);
                touched[v] = 1;
            }
        });
        for (uint32_t v = 0; v < m_nVertices; ++v) {
            if (!touched[v])
                continue;
            C3DVector n;
            GetVertexNormal(&n, v);
            math->Vec3Normalize(&n, &n);
            SetVertexNormal(v, n.x, n.y, n.z);
        }
        // Joining comes after normalising so that each vertex of a group has equal weight, however
        // many triangles it belongs to.
        JoinEqualPositions(range);
    }
}

namespace {
// A position as the bit patterns of its coordinates. Comparison is exact, so vertices that differ
// by the smallest rounding step are not joined.
struct PosKey {
    uint32_t x, y, z;
    bool operator==(const PosKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PosKeyHash {
    // The hash only picks the bucket; operator== decides, so colliding positions still end up in
    // separate groups.
    size_t operator()(const PosKey& k) const { return (size_t)k.x * 73856093u ^ (size_t)k.y * 19349663u ^ (size_t)k.z * 83492791u; }
};
uint32_t FloatKey(float f)
{
    if (f == 0.0f)
        f = 0.0f;  // -0 equals +0
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
}  // namespace

// Gives vertices that share a position but are stored separately, for example for different
// texture coordinates, one common normal, which hides the seam. Only the range's own vertex span
// is searched, so equal positions in separate spans are not joined.
void C3DObjectPrivate::JoinEqualPositions(const C3DMaterialRange* range)
{
    if (range->nBaseVertex < 0 || range->nVertexCount <= 0)
        return;
    // The end is computed in 64 bits and cut to the buffer: base 90 with 20 vertices in a buffer
    // of 100 covers 90 to 99.
    uint64_t first = (uint64_t)range->nBaseVertex;
    uint64_t end = first + (uint64_t)range->nVertexCount;
    if (end > m_nVertices)
        end = m_nVertices;
    if (first >= end)
        return;
    C3DMath* math = WorldMath(m_pContext);
    // Groups of vertices with exactly equal positions, in order of first appearance.
    std::unordered_map<PosKey, uint32_t, PosKeyHash> leaderOf;
    std::vector<std::vector<uint32_t>> groups;
    for (uint64_t v = first; v < end; ++v) {
        C3DVector p;
        GetVertexPosition(&p, (uint32_t)v);
        if (p.x != p.x || p.y != p.y || p.z != p.z)
            continue;  // NaN equals nothing
        PosKey key = {FloatKey(p.x), FloatKey(p.y), FloatKey(p.z)};
        // The map holds the group's number in groups, not a vertex number.
        auto it = leaderOf.find(key);
        if (it == leaderOf.end()) {
            leaderOf.emplace(key, (uint32_t)groups.size());
            groups.push_back({(uint32_t)v});
        } else {
            groups[it->second].push_back((uint32_t)v);
        }
    }
    for (const auto& g : groups) {
        if (g.size() < 2)
            continue;
        C3DVector sum = {0.0f, 0.0f, 0.0f};
        for (uint32_t v : g) {
            C3DVector n;
            GetVertexNormal(&n, v);
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
        }
        // Two vertices with normals (1,0,0) and (0,1,0) average to (0.5, 0.5, 0), and both get
        // about (0.71, 0.71, 0) after normalising.
        float inv = 1.0f / (float)g.size();
        sum = {sum.x * inv, sum.y * inv, sum.z * inv};
        math->Vec3Normalize(&sum, &sum);
        for (uint32_t v : g)
            SetVertexNormal(v, sum.x, sum.y, sum.z);
    }
}

// ---------------------------------------------------------------------------------------------
// Merge and normal lines

static uint32_t IndexCountOf(C3DObject* obj)
{
    C3DObjectIndex* ib = obj->GetObjectIndex();
    return ib ? ib->GetIndexCount() : 0;
}

// Refills this object with the sources laid end to end: materials, vertices and indices follow in
// the order of the array, with positions put through each source's matrix.
QSTATUS C3DObjectPrivate::MergeObjects(C3DObject** objects, uint32_t count, const char16_t* textureFolder)
{
    if (!objects && count)
        return QS_FAIL;
    // All sources are checked before Release, so a bad array leaves this object as it was. The
    // object cannot be its own source, because Release comes before the copying.
    for (uint32_t k = 0; k < count; ++k)
        if (!objects[k] || objects[k] == this)
            return QS_FAIL;
    if (QFailed(Release()))
        return QS_FAIL;
    std::vector<uint32_t> offsets;
    uint64_t vertices = 0, indices = 0, materials = 0;
    try {
        offsets.resize(count);
    } catch (...) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    for (uint32_t k = 0; k < count; ++k) {
        offsets[k] = (uint32_t)materials;
        materials += objects[k]->GetMaterialCount();
        vertices += objects[k]->GetVertexCount();
        indices += IndexCountOf(objects[k]);
    }
    // Totals are summed in 64 bits and checked before they are narrowed for InitConstruct. Release
    // has already run, so a failure from here on does not bring the old contents back.
    if (materials > 0x3FFFFFF || vertices > 0xFFFFFFFFull || indices > 0xFFFFFFFFull)
        return QS_FAIL;
    // With these bits left set, the final CommitVertices would replace the copied normals with
    // newly built ones.
    m_nCreateFlags &= ~(OBJCREATE_FLATNORMALS | OBJCREATE_SMOOTHNORMALS);
    if (QFailed(InitConstruct((uint32_t)materials, (uint32_t)vertices, (uint32_t)indices)))
        return QS_FAIL;
    Lock();
    C3DMath* math = WorldMath(m_pContext);

    uint32_t pos = 0;
    for (uint32_t k = 0; k < count; ++k) {
        C3DObject* src = objects[k];
        src->Lock();
        uint32_t n = IndexCountOf(src);
        // Indices are copied unchanged, since they are relative to a base vertex; the ranges below
        // move the base instead.
        for (uint32_t i = 0; i < n; ++i)
            SetIndex(pos++, src->GetIndex(i));
        src->CommitVertices(0);
    }
    uint32_t vpos = 0;
    for (uint32_t k = 0; k < count; ++k) {
        C3DObject* src = objects[k];
        src->Lock();
        C3DMatrix identity;
        MatrixIdentity(&identity);
        // A source without a matrix is copied with its positions unchanged.
        const C3DMatrix* m = src->GetMatrixPtr() ? src->GetMatrixPtr() : &identity;
        for (uint32_t i = 0; i < src->GetVertexCount(); ++i) {
            C3DVector p, n;
            C3DColor diffuse = 0, specular = 0;
            C3DVector2 uv;
            p = {0, 0, 0};
            n = {0, 0, 0};
            uv = {0, 0};
            src->GetVertex(i, &p, &diffuse, &uv, &n, &specular);
            math->TransformCoordV(&p, &p, m);
            SetVertex(vpos++, p.x, p.y, p.z, diffuse, uv.x, uv.y, n.x, n.y, n.z, specular);
        }
        src->CommitVertices(0);
    }

    QSTATUS result = QS_OK;
    uint32_t number = 0;
    int64_t vertexOffset = 0, indexOffset = 0;
    for (uint32_t k = 0; k < count; ++k) {
        C3DObject* src = objects[k];
        C3DObjectIndex* sib = src->GetObjectIndex();
        uint32_t flags = src->GetRenderFlags();
        // number advances even when a range is missing, so it stays equal to offsets[k] + j and
        // later materials keep their places.
        for (uint32_t j = 0; j < src->GetMaterialCount(); ++j, ++number) {
            const C3DMaterialRange* r = sib ? sib->GetRange(j) : nullptr;
            if (!r)
                continue;
            // Culling set on a whole source is written into each of its ranges, because the merged
            // object has one set of render flags for all sources. If several bits are set, CULL0
            // wins, then CULL2, then CULL1.
            int32_t cull = r->nCullMode;
            if (flags & OBJRENDER_CULL0)
                cull = 0;
            else if (flags & OBJRENDER_CULL2)
                cull = 2;
            else if (flags & OBJRENDER_CULL1)
                cull = 1;
            // After a first source of 100 vertices and 300 indices, a range of the second with
            // base 0 and start 0 gets base 100 and start 300. The counts do not change.
            SetMaterialRange(number, (int32_t)(r->nBaseVertex + vertexOffset), r->nVertexCount,
                             (int32_t)(r->nStartIndex + indexOffset), r->nIndexCount, r->nPrimitiveCount,
                             r->nPrimitiveType, cull, -1);
            C3DMaterialRange* dst = m_pIndex ? m_pIndex->GetRange(number) : nullptr;
            if (dst) {
                // Material numbers move by the materials placed before this source: with an offset
                // of 3, a link to 1 becomes 4. A link of -1 means none and must stay -1.
                dst->nMaterial = (int32_t)offsets[k] + r->nMaterial;
                dst->nLinkedMaterial = r->nLinkedMaterial != -1 ? r->nLinkedMaterial + (int32_t)offsets[k] : -1;
            }
            for (uint32_t s = 0; s < 4; ++s) {
                C3DTexture* t = src->GetTexture(j, s);
                if (!t)
                    continue;
                if (textureFolder) {
                    char16_t path[WORLD_TEXT_SIZE];
                    int len = StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", textureFolder,
                                         t->GetName() ? t->GetName() : u"");
                    // A length other than the sum of both parts means the path did not come out
                    // whole, so no load is tried. Either failure only marks the result; the merge
                    // still runs to its end.
                    if ((size_t)len != StrLengthW(textureFolder) + StrLengthW(t->GetName()) ||
                        QFailed(LoadOneTextureFromFile(t->GetFlags(), t->GetType(), path, (int32_t)number, s)))
                        result = QS_FAIL;
                } else {
                    // Without a folder the merged object shares the source's texture, and
                    // SetTexture takes a reference of its own.
                    SetTexture(t, number, s);
                }
            }
        }
        vertexOffset += src->GetVertexCount();
        indexOffset += IndexCountOf(src);
    }
    CommitVertices(1);
    return result;
}

// Refills this object with one line per source vertex, from its position to the position plus
// length times its normal, all in one colour.
QSTATUS C3DObjectPrivate::BuildNormalLines(C3DObject** objects, uint32_t count, float length, C3DColor color)
{
    if (!objects && count)
        return QS_FAIL;
    for (uint32_t k = 0; k < count; ++k)
        if (!objects[k] || objects[k] == this)
            return QS_FAIL;
    if (QFailed(Release()))
        return QS_FAIL;
    uint64_t n = 0;
    // The 2ull factor makes the sum 64-bit, so the limit check below sees the true total instead
    // of a wrapped one.
    for (uint32_t k = 0; k < count; ++k)
        n += 2ull * objects[k]->GetVertexCount();
    if (n > 0xFFFFFFFFull)
        return QS_FAIL;
    m_nCreateFlags &= ~(OBJCREATE_FLATNORMALS | OBJCREATE_SMOOTHNORMALS);
    if (QFailed(InitConstruct(1, (uint32_t)n, (uint32_t)n)))
        return QS_FAIL;
    Lock();
    SetIndicesSequential();
    C3DMath* math = WorldMath(m_pContext);
    uint32_t out = 0;
    for (uint32_t k = 0; k < count; ++k) {
        C3DObject* src = objects[k];
        src->Lock();
        C3DMatrix identity;
        MatrixIdentity(&identity);
        const C3DMatrix* m = src->GetMatrixPtr() ? src->GetMatrixPtr() : &identity;
        for (uint32_t i = 0; i < src->GetVertexCount(); ++i) {
            C3DVector p = {0, 0, 0}, v = {0, 0, 0};
            src->GetVertex(i, &p, nullptr, nullptr, &v, nullptr);
            math->TransformCoordV(&p, &p, m);
            // The two ends are written one after the other, as a line list takes its vertices in
            // pairs.
            SetVertex(out++, p.x, p.y, p.z, color, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
            SetVertex(out++, p.x + length * v.x, p.y + length * v.y, p.z + length * v.z, color, 0.0f, 0.0f, 0.0f,
                      0.0f, 0.0f, 0);
        }
        src->CommitVertices(0);
    }
    // One range covers everything: 10 source vertices give 20 vertices, 20 indices and 10 lines.
    SetMaterialRange(0, 0, (int32_t)n, 0, (int32_t)n, (int32_t)(n / 2), PRIM_LINELIST, 0, -1);
    CommitVertices(1);
    return QS_OK;
}
