// Renderer-independent mesh: sub-meshes with draw ranges, materials and texture names, vertex
// arrays, indices and up to seven keyframe modifiers per sub-mesh. Reads and writes ".3dx",
// imports ".obj" and builds meshes sub-mesh by sub-mesh.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct ResPacker;
class CStream;

// Flags of the .3dx header: which optional fields are stored.
enum : uint32_t {
    RAW3DX_POSITION = 0x00010000,
    RAW3DX_NORMAL = 0x00020000,
    RAW3DX_COLOR = 0x00040000,
    RAW3DX_SPECULAR = 0x00080000,
    RAW3DX_UV = 0x00100000,
    RAW3DX_MATERIAL = 0x00400000,
    RAW3DX_EXTRA = 0x00800000,
    RAW3DX_NAME = 0x01000000,
    RAW3DX_MODIFIERS = 0x02000000,
    RAW3DX_TEXTURENAME = 0x04000000,
    RAW3DX_TEXTUREFLAGS = 0x08000000,
    RAW3DX_TEXTURETYPE = 0x10000000,
    RAW3DX_ALL = 0x1FDF0000,
};

constexpr uint32_t RAW3DX_TAG32 = 32;
constexpr uint32_t RAW3DX_TAG64 = 64;
constexpr uint32_t RAW_MODIFIER_SLOTS = 7;
constexpr uint32_t RAW_PRESENT = 7;  // flag word of a present modifier block, row or slot

struct C3DObjectRawHeader {
    uint32_t nSubMeshes;
    uint32_t nVertices;
    uint32_t nIndices;
    uint32_t nTag;
    uint32_t nFlags;
};

struct C3DObjectRawMesh {
    uint32_t nIndices;
    uint32_t nVertices;
    uint32_t nSubMeshes;
    C3DMatrix transform;           // identity at creation; not stored in files
    uint32_t nIndexWidth;          // 1: the file stores 16-bit indices, else 32-bit
    uint32_t* pIndices;            // relative to the sub-mesh's base vertex
    C3DVector* pPositions;
    C3DColor* pColors;
    C3DColor* pSpeculars;
    C3DVector2* pUVs;
    C3DVector* pNormals;
    C3DMaterialRange* pRanges;     // one per sub-mesh
    uint32_t (*pExtra)[3];         // three further values per sub-mesh, kept unchanged
    char** ppNames;
    C3DMaterial* pMaterials;
    char** ppTextureNames;
    uint32_t* pTextureFlags;
    uint32_t* pTextureTypes;
    C3DObjectModifier* (*pModifiers)[RAW_MODIFIER_SLOTS];  // NULL when the mesh has none
    uint32_t nVertexCapacity;      // room of the vertex arrays
};

class C3DObjectRaw : public CRoot {
public:
    explicit C3DObjectRaw(WorldContext* context);
    ~C3DObjectRaw() override;  // frees nothing: owners call Release first

    virtual QSTATUS Init(uint32_t subMeshes, uint32_t vertices, uint32_t indices);
    virtual QSTATUS Release();
    virtual QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS LoadFromPacker(ResPacker* pak);
    virtual QSTATUS LoadFromFile(const char16_t* path);
    virtual QSTATUS SaveToFile(const char16_t* path, uint32_t flags);
    virtual QSTATUS CopySubMeshFrom(uint32_t subMesh, C3DObjectRaw* other);
    virtual QSTATUS AddSubMeshes(uint32_t count, int32_t primitiveType, int32_t cullMode, const uint32_t* extra3,
                                 const char* name);
    virtual QSTATUS AddVertex(uint32_t subMesh, float x, float y, float z, C3DColor color, float u, float v,
                              float nx, float ny, float nz, C3DColor specular);
    virtual QSTATUS SetSubMeshTexture(uint32_t subMesh, const char* textureName, uint32_t flags, uint32_t type);
    virtual QSTATUS BuildRanges();
    virtual void GetBounds(C3DVector* outMin, C3DVector* outMax);
    virtual void GetSubMeshBounds(uint32_t subMesh, C3DVector* outMin, C3DVector* outMax);

    // Reads a .3dx stream (tag 32 or 64); writes one with tag 64.
    QSTATUS ReadStream(CStream* stream);
    QSTATUS WriteStream(CStream* stream, uint32_t flags);
    QSTATUS ImportObj(const char16_t* path);
    // The same text from memory.
    QSTATUS ImportObjFromAddress(const void* data, uint32_t size);

    C3DObjectRawMesh* GetMesh() const { return m_pMesh; }
    // The modifier of a slot, or NULL.
    C3DObjectModifier* GetModifier(uint32_t subMesh, uint32_t slot) const;

    WorldContext* m_pContext;
    C3DObjectRawMesh* m_pMesh;

protected:
    QSTATUS OutOfMemory();
};
