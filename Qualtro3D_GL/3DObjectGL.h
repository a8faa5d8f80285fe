// OpenGL objects: vertex records in memory (colours as R G B A bytes, v flipped), states set from
// the render flags, ranges drawn from display lists compiled at an upload commit or from client
// arrays. Index buffers in 16-bit and 32-bit kinds keep their indices and list names in memory.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DRendererObject.h"
#include "Qualtro3D_GL/GLDevice.h"

class C3DObjectIndexGL;

class C3DObjectGL : public C3DRendererObject {
public:
    C3DObjectGL(WorldContext* context, const SVertexLayout& layout);
    ~C3DObjectGL() override;

    QSTATUS Release() override;
    // The camera's transforms, then the object's matrix on the model-view stack (pushed).
    void SetupTransforms() override;
    void ApplyRangeStates(uint32_t range) override;
    void DrawPrimitives(uint32_t entry, uint32_t start, uint32_t count, int32_t primitiveType,
                        int32_t cullMode) override;
    void CloseRangeStates(uint32_t range) override;
    QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount) override;
    // With the upload flag, display lists of the entries (never for direct colour).
    void CommitVertices(int upload) override;
    // The states of the render flags.
    QSTATUS UploadVertices() override;
    void SetShaderConstants() override;

    void PopTransforms();
    void RestoreStates();

protected:
    bool CanDraw() const override;
    void BeginDraw(DrawPass pass) override;
    // Cull mode and the textures of material m.
    void ApplyEntryStates(const C3DMaterialRange& entry, uint32_t material) override;
    // Its display list, or its arrays and indices when its indices name vertices of the object.
    void DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material) override;
    void EndDraw(DrawPass pass) override;

    C3DObjectIndexGL* IndexGL() const;
    void FreeArrays();
    void ClearTextureUnits();
    void ApplyTextures(uint32_t material);
    // Client arrays from the entry's base vertex (the colour array off for direct colour).
    void SetArrayPointers(const C3DMaterialRange& entry);
    void DrawEntryArrays(const C3DMaterialRange& entry, uint32_t material);
    // The entry between glBegin and glEnd, for a display list.
    void DrawRangeImmediate(const C3DMaterialRange& entry);
    void CompileDisplayLists();
    // Whether every index of entry m names a vertex of the object; the answer is kept until the
    // entry or the indices change.
    bool EntryInBounds(const C3DMaterialRange& entry, uint32_t material);
    // The list of entry m while vertices, indices and the entry are those it was compiled from.
    GLuint UsableList(const C3DMaterialRange& entry, uint32_t material) const;

    struct SEntryState {
        C3DMaterialRange checked;     // record the bounds answer is for
        uint32_t nCheckedIndexEdits;
        uint8_t bChecked;
        uint8_t bInBounds;
        C3DMaterialRange listed;      // record the display list was compiled from
    };
    SEntryState* m_pEntries;          // per entry (material)
    uint32_t m_nEntries;
    uint32_t m_nListVertexEdits;      // edit counts when the lists were compiled
    uint32_t m_nListIndexEdits;
};

class C3DObjectGLNormal : public C3DObjectGL {
public:
    explicit C3DObjectGLNormal(WorldContext* context);
};

class C3DObjectGLMultiTextures : public C3DObjectGL {
public:
    explicit C3DObjectGLMultiTextures(WorldContext* context);
};

class C3DObjectGLPointSprite : public C3DObjectGL {
public:
    explicit C3DObjectGLPointSprite(WorldContext* context);
};

// Drawn with the camera's screen transforms; its matrix replaces the view.
class C3DObjectGLScreen : public C3DObjectGL {
public:
    explicit C3DObjectGLScreen(WorldContext* context);
    void SetupTransforms() override;
};

class C3DObjectIndexGL : public C3DObjectIndex {
public:
    explicit C3DObjectIndexGL(WorldContext* context);
    ~C3DObjectIndexGL() override;

    QSTATUS Create() override { return QS_OK; }
    QSTATUS Release() override;
    // The index array (always there), not the locked pointer.
    void* GetIndexData(uint8_t* outElementWidth) override;
    // glDrawElements of the range's index positions from its start.
    void Apply(const C3DMaterialRange* range) override;
    QSTATUS Init(uint32_t rangeCount, uint32_t indexCount) override;
    void Lock() override { m_pIndices = m_pArray; }
    void Unlock(int upload) override { m_pIndices = nullptr; }

    const uint8_t* GetArray() const { return m_pArray; }
    // Display list of entry m, 0 for none.
    GLuint GetList(uint32_t entry) const { return m_pLists && entry < m_nRanges ? m_pLists[entry] : 0; }
    void SetList(uint32_t entry, GLuint list);
    // Reserves one list name per range (the block that DeleteLists frees); false when none is had.
    bool NewLists();
    void DeleteLists();

    GLuint* m_pLists;      // per range, 0 = none
    uint8_t* m_pArray;     // the indices, 2 or 4 bytes each
    GLuint m_nListBase;    // first name of the reserved block, 0 = none
    uint32_t m_nListCount;
};
