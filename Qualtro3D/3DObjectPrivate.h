// Generic object layer: vertex commit, normals, merging, normal lines and texture stages.
// The renderer kinds derive from it and add vertex storage and drawing.
#pragma once

#include "Qualtro3D/3DObject.h"

class C3DObjectPrivate : public C3DObject {
public:
    explicit C3DObjectPrivate(WorldContext* context);
    ~C3DObjectPrivate() override;

    uint32_t SetTextureAll(C3DTexture* texture, uint32_t stage) override;
    void SetTexture(C3DTexture* texture, uint32_t material, uint32_t stage) override;
    void CommitVertices(int upload) override;
    void BuildFlatNormals() override;
    void BuildSmoothNormals() override;
    QSTATUS CreateTexture(uint32_t flags, uint32_t type, int32_t material, uint32_t stage) override;
    QSTATUS MakeTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size, uint32_t stage,
                                   const char16_t* name) override;
    QSTATUS MakeOneTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                      int32_t material, uint32_t stage, const char16_t* name) override;
    QSTATUS LoadTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, uint32_t stage) override;
    QSTATUS LoadOneTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* pack, int32_t material,
                                     uint32_t stage) override;
    QSTATUS LoadTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path, uint32_t stage) override;
    QSTATUS LoadOneTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path, int32_t material,
                                   uint32_t stage) override;
    QSTATUS SaveTextureToFile(const char16_t* path) override;
    C3DTexture* GetTexture(uint32_t material, uint32_t stage) override;
    QSTATUS ReleaseStageTextures(uint32_t stage) override;
    QSTATUS ReleaseTexture(uint32_t material, uint32_t stage) override;
    QSTATUS MergeObjects(C3DObject** objects, uint32_t count, const char16_t* textureFolder) override;
    QSTATUS BuildNormalLines(C3DObject** objects, uint32_t count, float length, C3DColor color) override;
    // Bodies in the shape and texture atlas source units.
    QSTATUS BuildShape(uint32_t shapeType, void* params) override;
    QSTATUS BuildTextureAtlas(const char16_t* baseFolder, const char16_t* nameFormat, const uint32_t* skipTable,
                              const uint8_t* includeFlags, uint16_t pageWidth, uint16_t pageHeight,
                              uint8_t force) override;

protected:
    // Puts texture (or NULL) on one material's stage, or on every material for material -1.
    void PlaceTexture(C3DTexture* texture, int32_t material, uint32_t stage);
    // Calls fn(i0, i1, i2) for every triangle of a range, in walk order.
    template <typename Fn> void ForEachTriangle(const C3DMaterialRange* range, Fn fn);
    // Joins the normals of vertices with equal positions within a range's vertex span.
    void JoinEqualPositions(const C3DMaterialRange* range);
    // One builder per shape kind: params are the kind's words, counts clamped in place.
    QSTATUS BuildSphere(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildCone(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildGrid(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildBox(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildAxes(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildFrustum(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildTerrain(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildTube(uint32_t* params, uint32_t shapeType, int32_t cull);
    QSTATUS BuildBowl(uint32_t* params, uint32_t shapeType, int32_t cull);
};
