// Transform base and the drawable 3D object interface.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/ResPacker.h"

struct WorldContext;
struct BuiltInEntry;
class C3DObjectIndex;
class C3DTexture;
class C3DObjectRaw;

// Built-in resource locator: (wide name, out record) -> status.
typedef QSTATUS (*PFN_FINDBUILTIN)(const char16_t* name, BuiltInEntry* out);

// Creation flags
enum : uint32_t {
    OBJCREATE_SHARED = 0x1,
    OBJCREATE_NORMAL = 0x2,
    OBJCREATE_MULTITEXTURE = 0x4,
    OBJCREATE_POINTSPRITE = 0x8,
    // SetupTransforms picks the camera's screen transforms with this bit and the perspective ones
    // without it.
    OBJCREATE_SCREEN = 0x10,
    OBJCREATE_FLATNORMALS = 0x2000,
    OBJCREATE_SMOOTHNORMALS = 0x4000,
    // Asks InitConstruct for 16-bit indices and wins over OBJCREATE_INDEX32 if both are set,
    // unless the object has more than 65535 vertices.
    OBJCREATE_INDEX16 = 0x8000,
    OBJCREATE_INDEX32 = 0x10000,
    // Reset also sets this bit when the render flags hold OBJRENDER_DIRECTCOLOR, and does not
    // clear it when they don't.
    OBJCREATE_DIRECTCOLOR = 0x20000,
};

// Render flags
enum : uint32_t {
    // These bits live in m_nRenderFlags, apart from the creation flags, so one value can mean two
    // things: 0x8 is OBJCREATE_POINTSPRITE there and OBJRENDER_ALPHA here.
    OBJRENDER_LIGHTS = 0x1,
    OBJRENDER_LIGHTING = 0x2,
    OBJRENDER_FOG = 0x4,
    OBJRENDER_ALPHA = 0x8,
    OBJRENDER_SPECULAR = 0x10,
    OBJRENDER_MATERIAL = 0x20,
    OBJRENDER_CULL0 = 0x40,
    OBJRENDER_CULL1 = 0x80,
    OBJRENDER_CULL2 = 0x100,
    OBJRENDER_STATES = 0x400,
    OBJRENDER_TEXTURE0 = 0x800,
    OBJRENDER_TEXTURES123 = 0x1000,
    OBJRENDER_ALPHATEST = 0x2000,
    OBJRENDER_WIREFRAME = 0x4000,
    OBJRENDER_DEPTHTEST = 0x8000,
    OBJRENDER_DEPTHWRITE = 0x10000,
    OBJRENDER_DIRECTCOLOR = 0x20000,
    OBJRENDER_TEXNAMEONLY = 0x40000,
};

// Holds a matrix: its own, or one that belongs to someone else.
class C3DTransform : public CRoot {
public:
    explicit C3DTransform(WorldContext* context);
    ~C3DTransform() override {}

    virtual void SetMatrixPtr(C3DMatrix* matrix);
    virtual void SetMatrix(const C3DMatrix* matrix);
    virtual void UseOwnMatrix();
    virtual void Identity();
    virtual void SetPosition(C3DVector position);
    virtual void Translate(C3DVector offset);
    virtual void RotateZ(float angle);
    virtual void ScaleUniform(float factor);
    virtual void ScaleVector(C3DVector factors);
    virtual void Scale(float x, float y, float z);

    C3DMatrix* GetMatrixPtr() const { return m_pMatrix; }

    WorldContext* m_pContext;
    // Room for the object's own matrix; it counts only while m_pMatrix points to it.
    C3DMatrix m_matrix;
    // Matrix in effect. It may lie outside the object, and its owner must then keep it alive for
    // as long as it is set here. Null means no transform to the bounds code and identity to
    // HitTest.
    C3DMatrix* m_pMatrix;
};

// Common base of the drawable kinds. Drawing and vertex writes are empty by default, texture
// creation and loading report failure, and the single-value vertex reads give zeros, so a kind
// overrides what it supports and callers need no type checks. The bounds code and HitTest bracket
// their reads with Lock and CommitVertices, and new readers should do the same. InitConstruct
// drops all earlier contents, so pointers taken from GetMaterial or GetDrawEntry do not outlive
// it.
class C3DObject : public C3DTransform {
public:
    explicit C3DObject(WorldContext* context);
    ~C3DObject() override;

    // Restores default settings: point size at fraction 1, own matrix at identity. Unlike Release,
    // it leaves materials, textures and indices in place.
    virtual QSTATUS Reset();
    virtual QSTATUS Release();
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved13() {}
    virtual void Render() {}
    virtual void RenderRange(uint32_t range) {}
    // stage runs from 0 to 3, as each material has four texture slots.
    virtual uint32_t SetTextureAll(C3DTexture* texture, uint32_t stage) { return 0; }
    virtual void SetTexture(C3DTexture* texture, uint32_t material, uint32_t stage) {}
    virtual void SetAlpha(uint32_t alpha);
    virtual void SetColor(C3DColor color);
    virtual void SetupTransforms();
    virtual void RenderGeometry() {}
    virtual void RenderRangeGeometry(uint32_t range) {}
    virtual void ApplyRangeStates(uint32_t range) {}
    virtual void DrawRange(uint32_t range) {}
    virtual void DrawPrimitives(uint32_t ignored, uint32_t start, uint32_t count, int32_t primitiveType,
                                int32_t cullMode) {}
    // Closes what ApplyRangeStates opened (the OpenGL objects pop their transform).
    virtual void CloseRangeStates(uint32_t range) {}
    // Unused slots: keep the operations in the interface's order; no kind gives them a body.
    virtual void Reserved27(uint32_t value) {}
    virtual void Reserved28(uint32_t a, uint32_t b) {}
    virtual void Reserved29() {}
    virtual void Reserved30(uint32_t value) {}
    virtual void Reserved31(uint32_t a, uint32_t b) {}
    virtual void Reserved32(uint32_t a, uint32_t b) {}
    // Reads the owned buffer, not the one in use. Without one it returns null and sets the width
    // to 0.
    virtual void* GetIndexData(uint8_t* outElementWidth);
    virtual void* GetVertexData(uint8_t* outVertexFormat);
    // Here vertexCount is just recorded and used to choose the index width; a kind that stores
    // vertices has to make its own room for them.
    virtual QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount);
    // The base locks just the index buffer in use; the vertex side is up to the kind.
    virtual void Lock();
    virtual void SetIndex(uint32_t position, uint32_t value);
    // Gives the stored number, to which callers still have to add the range's base vertex.
    // 0xFFFFFFFF means there is no index buffer in use.
    virtual uint32_t GetIndex(uint32_t position);
    virtual void SetVertex(uint32_t index, float x, float y, float z, C3DColor diffuse, float u, float v, float nx,
                           float ny, float nz, C3DColor specular) {}
    virtual void SetVertexPosition(uint32_t index, float x, float y, float z) {}
    virtual void SetVertexUV(uint32_t index, float u, float v) {}
    virtual void SetVertexUV2(uint32_t index, float u, float v) {}
    virtual void SetVertexNormal(uint32_t index, float x, float y, float z) {}
    virtual void SetVertexColor(uint32_t index, C3DColor color) {}
    virtual void SetVertexSpecular(uint32_t index, C3DColor color) {}
    // Any out pointer may be NULL.
    virtual void GetVertex(uint32_t index, C3DVector* position, C3DColor* diffuse, C3DVector2* uv, C3DVector* normal,
                           C3DColor* specular) {}
    // Writes to out and returns it. The bounds code reads through the returned pointer, so an
    // override must not return null.
    virtual C3DVector* GetVertexPosition(C3DVector* out, uint32_t index);
    virtual C3DVector2* GetVertexUV(C3DVector2* out, uint32_t index);
    virtual C3DVector2* GetVertexUV2(C3DVector2* out, uint32_t index);
    virtual C3DVector* GetVertexNormal(C3DVector* out, uint32_t index);
    virtual C3DColor GetVertexColor(uint32_t index) { return 0; }
    virtual C3DColor GetVertexSpecular(uint32_t index) { return 0; }
    virtual void GetMaterialRange(uint32_t range, C3DMaterialRange* out);
    // Without an owned buffer every output given becomes 0, so a 0 does not prove that the range
    // exists; GetPrimitiveType and GetCullMode answer -1 instead.
    virtual void GetMaterialRangeFields(uint32_t range, int32_t* baseVertex, int32_t* vertexCount,
                                        int32_t* startIndex, int32_t* indexCount, int32_t* primitiveCount,
                                        int32_t* primitiveType, int32_t* cullMode, int32_t* material);
    // Ends what Lock began. Code that has only read passes 0 for upload, as it changed nothing.
    virtual void CommitVertices(int upload) {}
    // Returns the material count, whether or not there was a buffer to write to.
    virtual uint32_t SetPrimitiveTypeAll(int32_t type);
    virtual void SetPrimitiveType(uint32_t range, int32_t type);
    virtual int32_t GetPrimitiveType(uint32_t range);
    virtual uint32_t SetCullModeAll(int32_t mode);
    virtual void SetCullMode(uint32_t range, int32_t mode);
    virtual int32_t GetCullMode(uint32_t range);
    virtual void BuildFlatNormals() {}
    virtual void BuildSmoothNormals() {}
    virtual void SetPointSize(float fraction);
    virtual QSTATUS CreateTexture(uint32_t flags, uint32_t type, int32_t material, uint32_t stage) { return QS_FAIL; }
    virtual QSTATUS MakeTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                           uint32_t stage, const char16_t* name) { return QS_FAIL; }
    virtual QSTATUS MakeOneTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                              int32_t material, uint32_t stage, const char16_t* name) { return QS_FAIL; }
    virtual QSTATUS LoadTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, uint32_t stage) { return QS_FAIL; }
    virtual QSTATUS LoadOneTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, int32_t material,
                                             uint32_t stage) { return QS_FAIL; }
    virtual QSTATUS LoadTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path, uint32_t stage) { return QS_FAIL; }
    virtual QSTATUS LoadOneTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path, int32_t material,
                                           uint32_t stage) { return QS_FAIL; }
    virtual QSTATUS SaveTextureToFile(const char16_t* path) { return QS_FAIL; }
    virtual C3DTexture* GetTexture(uint32_t material, uint32_t stage) { return nullptr; }
    virtual QSTATUS ReleaseStageTextures(uint32_t stage) { return QS_OK; }
    virtual QSTATUS ReleaseTexture(uint32_t material, uint32_t stage) { return QS_OK; }
    virtual QSTATUS MakeFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS MakeFromAddressEx(const void* data, uint32_t size, const char16_t* name,
                                      PFN_FINDPACKERENTRY findPacker);
    virtual QSTATUS LoadFromPacker(ResPacker* pack);
    virtual QSTATUS LoadFromPackerEx(ResPacker* pack, PFN_FINDBUILTIN findBuiltIn);
    virtual QSTATUS LoadFromFile(const char16_t* path, const char16_t* textureFolder);
    virtual QSTATUS LoadFromFileEx(const char16_t* path, const char16_t* textureFolder, PFN_FINDBUILTIN findBuiltIn,
                                   PFN_FINDPACKERENTRY findPacker);
    virtual QSTATUS SaveToFile(const char16_t* path, uint32_t saveOption);
    virtual QSTATUS LoadFromRaw(C3DObjectRaw* raw, PFN_FINDBUILTIN findBuiltIn, PFN_FINDPACKERENTRY findPacker,
                                const char16_t* textureFolder);
    virtual QSTATUS ExportToRaw(C3DObjectRaw* raw, uint32_t ignored);
    // params is untyped: what it must point to goes with shapeType, and the compiler cannot check
    // the match.
    virtual QSTATUS BuildShape(uint32_t shapeType, void* params) { return QS_FAIL; }
    virtual QSTATUS MergeObjects(C3DObject** objects, uint32_t count, const char16_t* textureFolder) { return QS_FAIL; }
    virtual QSTATUS BuildNormalLines(C3DObject** objects, uint32_t count, float length, C3DColor color) { return QS_FAIL; }
    virtual QSTATUS BuildTextureAtlas(const char16_t* baseFolder, const char16_t* nameFormat, const uint32_t* skipTable,
                                      const uint8_t* includeFlags, uint16_t pageWidth, uint16_t pageHeight,
                                      uint8_t force) { return QS_FAIL; }
    virtual QSTATUS UploadVertices() { return QS_FAIL; }
    virtual void SetShaderConstants() {}
    // Either out pointer may be null. A nonzero transform moves the two corners by the matrix in
    // effect. Without a transform, an object with no vertices gives a minimum above the maximum,
    // so test for that before using the box.
    virtual void GetBounds(C3DVector* outMin, C3DVector* outMax, int transform);
    // Covers the vertices named by the range's draw entry; a range without a draw entry counts as
    // empty.
    virtual void GetRangeBounds(uint32_t range, C3DVector* outMin, C3DVector* outMax, int transform);
    virtual void GetUVBounds(C3DVector2* outMin, C3DVector2* outMax);
    virtual void GetRangeUVBounds(uint32_t range, C3DVector2* outMin, C3DVector2* outMax);
    virtual void GetUV2Bounds(C3DVector2* outMin, C3DVector2* outMax);
    virtual void GetRangeUV2Bounds(uint32_t range, C3DVector2* outMin, C3DVector2* outMax);
    // Ray test against the triangle-list ranges; a negative value is a hit. cache: three vertex
    // numbers, the first -1 when empty.
    virtual float HitTest(const C3DVector* a, const C3DVector* b, int32_t* cache);
    virtual QSTATUS OnDisplayRestored(int flag) { return QS_OK; }
    virtual QSTATUS OnDisplayReleased(int flag) { return QS_OK; }
    // Unused slots: keep the operations in the interface's order; no kind gives them a body.
    virtual void Reserved100() {}
    virtual void Reserved101(uint32_t value) {}
    virtual void Reserved102() {}
    virtual void Reserved103(uint32_t value) {}
    virtual void Reserved104(uint32_t value) {}
    virtual void Reserved105(uint32_t a, uint32_t b) {}
    virtual void Reserved106() {}

    // Forwarders to the index buffer in use.
    uint32_t SetIndicesSequential();
    uint32_t SetIndicesFrom(uint32_t start, uint32_t count);
    void SetMaterialRange(uint32_t range, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                          int32_t indexCount, int32_t primitiveCount, int32_t primitiveType, int32_t cullMode,
                          int32_t material);

    // Parent sub-object of a sub-object (the range's linked material), -1 for none.
    int32_t GetParentSubObject(uint32_t subObject) const;

    uint32_t GetVertexCount() const { return m_nVertices; }
    uint32_t GetMaterialCount() const { return m_nMaterials; }
    // May differ from what the creator asked for: InitConstruct can swap the index width bits and
    // Reset can add direct colour.
    uint32_t GetCreateFlags() const { return m_nCreateFlags; }
    uint32_t GetRenderFlags() const { return m_nRenderFlags; }
    // Returns the buffer in use, not the owned m_pObjectIndex; the two can differ.
    C3DObjectIndex* GetObjectIndex() const { return m_pIndex; }
    // Null for a number at or past the count, so the spare entry of an object with no materials
    // cannot be reached here.
    C3DMaterial* GetMaterial(uint32_t material) const
    {
        return (m_pMaterials && material < m_nMaterials) ? &m_pMaterials[material] : nullptr;
    }
    // May be null, and the next rename frees the text behind it.
    const char16_t* GetName() const { return m_szName; }
    C3DColor GetColor() const { return m_color; }

    // Alpha is the top byte; the start value 0xFFFFFFFF is opaque white.
    C3DColor m_color;
    // Upper bound for vertex numbers: the bounds code and HitTest skip those at or past it.
    uint32_t m_nVertices;
    // Counts materials and ranges alike: GetDrawEntry checks both the range number and the
    // material number against it.
    uint32_t m_nMaterials;
    char16_t* m_szName;
    uint32_t m_nCreateFlags;
    uint32_t m_nRenderFlags;
    // The object's own buffer, made and deleted through the engine; null before InitConstruct and
    // after a successful Release.
    C3DObjectIndex* m_pObjectIndex;
    // Buffer that index and range writes go to. InitConstruct makes it equal to m_pObjectIndex; if
    // it points elsewhere, Release just forgets it and deletes nothing through it.
    C3DObjectIndex* m_pIndex;
    C3DTexture** m_ppTextures;   // 4 per material: material m, stage s at 4m + s
    C3DMaterial* m_pMaterials;
    float m_fPointSize;

protected:
    // Draw entry of range r: the range whose number is the material index stored in r, which
    // also names the material and stage textures drawn. NULL when r or its material is not a
    // range of the object.
    const C3DMaterialRange* GetDrawEntry(uint32_t range, uint32_t* material = nullptr) const;
    // Calls fn(range, entry, material) for every range that has a draw entry, in range order.
    template <typename Fn> void ForEachDrawEntry(Fn fn) const
    {
        // Ranges without an entry are passed over, so fn may see gaps in r. fn must not rebuild
        // the object, because entry refers to a range held by the index buffer.
        for (uint32_t r = 0; r < m_nMaterials; ++r) {
            // GetDrawEntry sets this whenever it returns an entry, the one case in which it is
            // read.
            uint32_t m;
            if (const C3DMaterialRange* entry = GetDrawEntry(r, &m))
                fn(r, *entry, m);
        }
    }
    // Model loader tail: reads a raw mesh through readRaw, builds the object, renames it.
    void SetNameCopy(const char16_t* name);
    // Frees the texture-stage and material arrays, releasing the stage references.
    void FreeMaterialArrays();
};
