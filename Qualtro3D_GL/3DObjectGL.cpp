/*
 * Draws indexed geometry with fixed-function OpenGL from vertex records and indices held in client
 * memory. A draw turns render flags into states, pushes a model-view matrix, then per entry sets
 * cull mode and textures and either calls a display list or passes client arrays to
 * glDrawElements. An upload commit recompiles the lists; edit counts and a stored copy of the
 * range record tell whether a list still matches its data, and a stale one gives way to the
 * arrays. Matrix pushes must pair with pops: BeginDraw with EndDraw, ApplyRangeStates with
 * CloseRangeStates.
 */
#include "Qualtro3D_GL/3DObjectGL.h"

#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t kStored = VERTEX_COLOR_RGBA | VERTEX_FLIP_V;
// Stride first, then byte offsets of normal, colour, specular, first and second coordinate set; -1
// marks one the kind lacks. The position takes the first 12 bytes, so here 12 + 12 + 4 + 4 + 8 =
// 40.
const SVertexLayout kLayoutNormal = {40, 12, 24, 28, 32, -1, kStored};
const SVertexLayout kLayoutMulti = {48, 12, 24, 28, 32, 40, kStored};
const SVertexLayout kLayoutPointSprite = {16, -1, 12, -1, -1, -1, kStored};
const SVertexLayout kLayoutScreen = {24, -1, 12, -1, 16, -1, kStored};

// Unpacks a colour with alpha in the top byte and blue in the lowest: 0x80FF0000 gives red 1.0,
// green 0, blue 0 and alpha 128 / 255, about 0.502.
void ColorToFloats(C3DColor c, GLfloat out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// C3DObjectGL

C3DObjectGL::C3DObjectGL(WorldContext* context, const SVertexLayout& layout)
    : C3DRendererObject(context, layout), m_pEntries(nullptr), m_nEntries(0), m_nListVertexEdits(0),
      m_nListIndexEdits(0)
{
}

C3DObjectGL::~C3DObjectGL() { FreeArrays(); }

// Nulls what it frees, so it can run again from Release, InitConstruct and the destructor in turn.
void C3DObjectGL::FreeArrays()
{
    if (m_pVertices)
        QFREE(m_pVertices);
    m_pVertices = nullptr;
    if (m_pEntries)
        QFREE(m_pEntries);
    m_pEntries = nullptr;
    m_nEntries = 0;
}

QSTATUS C3DObjectGL::Release()
{
    FreeArrays();
    return C3DRendererObject::Release();
}

// The cast is unchecked: m_pIndex has to be an OpenGL index object. Null stays null, so callers
// test m_pIndex first.
C3DObjectIndexGL* C3DObjectGL::IndexGL() const { return static_cast<C3DObjectIndexGL*>(m_pIndex); }

QSTATUS C3DObjectGL::InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount)
{
    FreeArrays();
    QSTATUS s = C3DRendererObject::InitConstruct(materialCount, vertexCount, indexCount);
    if (QFailed(s))
        return s;
    size_t stride = m_layout.nStride;
    // Keeps the array size within 0x7FFFFFFF bytes: at stride 40 the largest accepted count is
    // 53687091 vertices.
    if (vertexCount && (size_t)vertexCount > (size_t)0x7FFFFFFF / stride)
        return QS_FAIL;
    m_pVertices = vertexCount ? static_cast<uint8_t*>(QCALLOC(vertexCount, stride)) : nullptr;
    // Entries have to start zeroed: bChecked at 0 is what makes the first EntryInBounds of an
    // entry run the real test.
    m_pEntries = materialCount ? static_cast<SEntryState*>(QCALLOC(materialCount, sizeof(SEntryState))) : nullptr;
    if ((vertexCount && !m_pVertices) || (materialCount && !m_pEntries)) {
        FreeArrays();
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    m_nEntries = materialCount;
    return QS_OK;
}

bool C3DObjectGL::CanDraw() const { return m_pIndex && m_pVertices && IndexGL()->GetArray(); }

// ---------------------------------------------------------------------------------------------
// Transforms and states

void C3DObjectGL::SetupTransforms()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine && engine->GetCamera())
        engine->GetCamera()->SetPerspectiveTransforms();
    // The push is made with or without a camera or object matrix, so every call needs exactly one
    // PopTransforms.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (m_pMatrix)
        glMultMatrixf(m_pMatrix->m);
}

void C3DObjectGL::PopTransforms()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Moves no vertex data; it translates the object's render flags, combined with context-wide
// settings for fog, light 1, depth writing and wireframe, into cached states.
QSTATUS C3DObjectGL::UploadVertices()
{
    WorldContext* ctx = m_pContext;
    CStateCacheGL& state = StateCacheGL(ctx);
    uint32_t rf = m_nRenderFlags;
    state.SetCapability(CAP_FOG, (rf & OBJRENDER_FOG) && ctx->m_fog.bEnabled);
    state.SetCapability(CAP_ALPHA_TEST, (rf & OBJRENDER_ALPHA) != 0);
    state.SetCapability(CAP_BLEND, (rf & OBJRENDER_ALPHA) != 0);
    // The blend function is set only when blending is on; otherwise the last one stays, without
    // effect.
    if (rf & OBJRENDER_ALPHA)
        state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bool sprite = (m_nCreateFlags & OBJCREATE_POINTSPRITE) != 0;
    state.SetCapability(CAP_POINT_SPRITE, sprite);
    if (sprite)
        glPointSize(m_fPointSize);
    state.SetCapability(CAP_COLOR_MATERIAL, (rf & OBJRENDER_MATERIAL) != 0);
    state.SetCapability(CAP_LIGHT0, (rf & OBJRENDER_LIGHTS) != 0);
    // Light 0 follows the flag alone, while light 1 must also be enabled in the context.
    state.SetCapability(CAP_LIGHT1, (rf & OBJRENDER_LIGHTS) && ctx->m_lights[1].bEnabled);
    state.SetCapability(CAP_LIGHTING, (rf & OBJRENDER_LIGHTING) != 0);
    // OpenGL writes depth only while the depth test is enabled. Test and write give test on, mask
    // on; test alone gives test on, mask off; write alone still enables the test; neither disables
    // it, and the mask is then left on.
    bool write = (rf & OBJRENDER_DEPTHWRITE) && ctx->m_depthWrite.bCurrent;
    if (rf & OBJRENDER_DEPTHTEST) {
        state.SetCapability(CAP_DEPTH_TEST, true);
        state.SetDepthMask(write);
    } else {
        state.SetCapability(CAP_DEPTH_TEST, write);
        state.SetDepthMask(true);
    }
    state.SetPolygonMode(((rf & OBJRENDER_WIREFRAME) || ctx->m_bWireframe) ? GL_LINE : GL_FILL);
    return QS_OK;
}

void C3DObjectGL::SetShaderConstants() { UploadVertices(); }

// Depth function and colour control are not among the states UploadVertices sets, so they are put
// back here. The mask returns to true because glClear obeys it: left off, a later depth clear
// would do nothing.
void C3DObjectGL::RestoreStates()
{
    CStateCacheGL& state = StateCacheGL(m_pContext);
    state.SetCapability(CAP_DEPTH_TEST, true);
    state.SetDepthFunc(GL_LESS);
    state.SetDepthMask(true);
    state.SetColorControl(GL_SINGLE_COLOR);
}

// Texturing left on from an earlier draw would otherwise show on an entry that has no texture for
// that unit.
void C3DObjectGL::ClearTextureUnits()
{
    CStateCacheGL& state = StateCacheGL(m_pContext);
    for (uint32_t unit = 0; unit < state.UnitCount(); ++unit)
        state.SetUnitCapability(unit, UNIT_TEXTURE_2D, false);
    state.ActiveTexture(0);
}

void C3DObjectGL::ApplyTextures(uint32_t material)
{
    uint32_t rf = m_nRenderFlags;
    // Only the object's own wireframe flag skips textures; context-wide wireframe still applies
    // them.
    if (rf & OBJRENDER_WIREFRAME)
        return;
    // This flag wins over OBJRENDER_TEXTURE0 and covers stage 0 too, so both flags together do not
    // apply stage 0 twice.
    if (rf & OBJRENDER_TEXTURES123) {
        for (uint32_t s = 0; s < 4; ++s)
            if (C3DTexture* t = GetTexture(material, s))
                t->Apply(rf, s);
        // Later binds without a unit go to unit 0.
        StateCacheGL(m_pContext).ActiveTexture(0);
    } else if (rf & OBJRENDER_TEXTURE0) {
        if (C3DTexture* t = GetTexture(material, 0))
            t->Apply(rf, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Draw walk

void C3DObjectGL::BeginDraw(DrawPass pass)
{
    // Passes other than the full one get the transforms only and draw with the states already in
    // force. EndDraw tests the same condition, so the two must change together.
    if (pass == DRAW_FULL && (m_nRenderFlags & OBJRENDER_STATES))
        SetShaderConstants();
    SetupTransforms();
    if (pass == DRAW_FULL)
        ClearTextureUnits();
}

void C3DObjectGL::ApplyEntryStates(const C3DMaterialRange& entry, uint32_t material)
{
    ApplyCullModeGL(StateCacheGL(m_pContext), entry.nCullMode);
    ApplyTextures(material);
}

void C3DObjectGL::DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material)
{
    // Cull mode, textures and flags went through the state cache, so it is flushed before the draw
    // call that depends on them.
    StateCacheGL(m_pContext).Flush();
    // A list was bounds-checked when it was compiled; the array path makes that check itself.
    if (GLuint list = UsableList(entry, material))
        glCallList(list);
    else
        DrawEntryArrays(entry, material);
}

void C3DObjectGL::EndDraw(DrawPass pass)
{
    if (pass == DRAW_FULL && (m_nRenderFlags & OBJRENDER_STATES))
        RestoreStates();
    PopTransforms();
}

void C3DObjectGL::SetArrayPointers(const C3DMaterialRange& entry)
{
    const SVertexLayout& l = m_layout;
    GLsizei stride = (GLsizei)l.nStride;
    // Offsetting the pointer applies the base vertex, since glDrawElements has no parameter for
    // it. With base vertex 10 and stride 40 the arrays start at byte 400, and index 2 reads byte
    // 480, which is vertex 12. The arithmetic is signed, so a negative base vertex works as well.
    const uint8_t* base = m_pVertices + (ptrdiff_t)entry.nBaseVertex * (ptrdiff_t)l.nStride;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base);
    if (l.nNormal >= 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, base + l.nNormal);
    } else {
        // Client array state outlasts a draw: a normal array left enabled would be read through
        // the previous object's pointer.
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    // Unit 1 reads the second coordinate set (the first one when the kind has one set) as the
    // display lists give it.
    bool units = (m_nRenderFlags & OBJRENDER_TEXTURES123) && HasMultiTextureGL(m_pContext) &&
                 glClientActiveTextureARB && l.nUV >= 0;
    // Texture coordinate arrays belong to the active client unit. Unit 0 is selected again at the
    // end, or the calls below would overwrite the pointer of unit 1.
    if (units) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, base + (l.nUV2 >= 0 ? l.nUV2 : l.nUV));
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (l.nUV >= 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, base + l.nUV);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // An enabled colour array would override glColor4f, so it goes off before the single colour is
    // set.
    if (m_nRenderFlags & OBJRENDER_DIRECTCOLOR) {
        glDisableClientState(GL_COLOR_ARRAY);
        GLfloat c[4];
        ColorToFloats(m_color, c);
        glColor4f(c[0], c[1], c[2], c[3]);
    } else if (l.nColor >= 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + l.nColor);
    }
}

void C3DObjectGL::DrawEntryArrays(const C3DMaterialRange& entry, uint32_t material)
{
    // Client arrays are read where the indices point: only indices of existing vertices.
    if (!EntryInBounds(entry, material))
        return;
    SetArrayPointers(entry);
    IndexGL()->Apply(&entry);
    // SetArrayPointers enables the array of unit 1 but has no branch to disable it, so it is
    // switched off here for later objects that use one unit.
    if ((m_nRenderFlags & OBJRENDER_TEXTURES123) && glClientActiveTextureARB && HasMultiTextureGL(m_pContext)) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

// Testing a range means looking at its indices, so the answer is cached per entry, keyed by the
// index edit count and a copy of the record. The vertex count is not part of the key;
// InitConstruct discards the answers by allocating new entries.
bool C3DObjectGL::EntryInBounds(const C3DMaterialRange& entry, uint32_t material)
{
    C3DObjectIndexGL* ib = IndexGL();
    // An entry without a cache slot is still tested, but anew at each call.
    if (!m_pEntries || material >= m_nEntries)
        return ib->RangeInBounds(entry, ib->GetArray(), m_nVertices);
    SEntryState& e = m_pEntries[material];
    if (!e.bChecked || e.nCheckedIndexEdits != ib->m_nEdits || std::memcmp(&e.checked, &entry, sizeof(entry)) != 0) {
        e.bInBounds = ib->RangeInBounds(entry, ib->GetArray(), m_nVertices) ? 1 : 0;
        e.checked = entry;
        e.nCheckedIndexEdits = ib->m_nEdits;
        e.bChecked = 1;
    }
    return e.bInBounds != 0;
}

GLuint C3DObjectGL::UsableList(const C3DMaterialRange& entry, uint32_t material) const
{
    // A list holds the vertices, indices and range of its compilation; direct colour never uses
    // one (its vertices carry their own colour).
    GLuint list = IndexGL()->GetList(material);
    // Any mismatch returns 0 and the caller draws from arrays. If the lists were compiled at
    // vertex edit 5 and the count is now 6, they stay unused until the next upload commit.
    if (!list || (m_nRenderFlags & OBJRENDER_DIRECTCOLOR) || !m_pEntries || material >= m_nEntries ||
        m_nListVertexEdits != m_nVertexEdits || m_nListIndexEdits != IndexGL()->m_nEdits ||
        std::memcmp(&m_pEntries[material].listed, &entry, sizeof(entry)) != 0)
        return 0;
    return list;
}

void C3DObjectGL::ApplyRangeStates(uint32_t range)
{
    if (m_nRenderFlags & OBJRENDER_STATES)
        SetShaderConstants();
    SetupTransforms();
    uint32_t material;
    const C3DMaterialRange* entry = GetDrawEntry(range, &material);
    // The matrix is already pushed at this return, so CloseRangeStates has to follow even when
    // there is nothing to draw.
    if (!entry || !CanDraw())
        return;
    ApplyCullModeGL(StateCacheGL(m_pContext), entry->nCullMode);
    SetArrayPointers(*entry);
    ClearTextureUnits();
    ApplyTextures(material);
}

// Draws the whole stored range: start, count, primitiveType and cullMode are not consulted. The
// entry indexes the records directly, whereas ApplyRangeStates finds its record through
// GetDrawEntry.
void C3DObjectGL::DrawPrimitives(uint32_t entry, uint32_t start, uint32_t count, int32_t primitiveType,
                                 int32_t cullMode)
{
    const C3DMaterialRange* record = (CanDraw() && entry < m_nMaterials) ? m_pIndex->GetRange(entry) : nullptr;
    if (!record)
        return;
    StateCacheGL(m_pContext).Flush();
    if (GLuint list = UsableList(*record, entry))
        glCallList(list);
    else
        DrawEntryArrays(*record, entry);
}

void C3DObjectGL::CloseRangeStates(uint32_t range)
{
    if (m_nRenderFlags & OBJRENDER_STATES)
        RestoreStates();
    PopTransforms();
}

// ---------------------------------------------------------------------------------------------
// Commit and display lists

void C3DObjectGL::CommitVertices(int upload)
{
    C3DRendererObject::CommitVertices(upload);
    // Without the upload flag the lists are left as they are, and UsableList turns them down if
    // the edit counts have moved. Direct colour draws without lists, so an upload deletes them.
    if (m_pIndex && IndexGL()->GetArray()) {
        if (upload && !(m_nRenderFlags & OBJRENDER_DIRECTCOLOR))
            CompileDisplayLists();
        else if (upload)
            IndexGL()->DeleteLists();
    }
    if (m_pIndex)
        m_pIndex->Unlock(upload);
}

void C3DObjectGL::CompileDisplayLists()
{
    C3DObjectIndexGL* ib = IndexGL();
    // Deleted before the vertex test, so an object without vertices keeps no old lists.
    ib->DeleteLists();
    if (!m_pVertices)
        return;
    SetShaderConstants();
    SetupTransforms();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();  // the lists hold no transform
    // Failing to reserve names is no error: the entries keep list 0 and are drawn from arrays.
    if (ib->NewLists()) {
        ForEachDrawEntry([&](uint32_t range, const C3DMaterialRange& entry, uint32_t m) {
            // Several draw entries may share a material; the first one compiled keeps the list. An
            // entry out of bounds gets none, and DrawEntryArrays rejects it too.
            if (ib->GetList(m) || !EntryInBounds(entry, m))
                return;
            // Names are consecutive, so with base 5 material 2 gets list 7.
            GLuint list = ib->m_nListBase + m;
            glNewList(list, GL_COMPILE);
            DrawRangeImmediate(entry);
            glEndList();
            ib->SetList(m, list);
            m_pEntries[m].listed = entry;
        });
    }
    m_nListVertexEdits = m_nVertexEdits;
    m_nListIndexEdits = ib->m_nEdits;
    PopTransforms();
}

void C3DObjectGL::DrawRangeImmediate(const C3DMaterialRange& entry)
{
    const SVertexLayout& l = m_layout;
    C3DObjectIndexGL* ib = IndexGL();
    const uint8_t* indices = ib->GetArray();
    bool wide = ib->GetIndexWidth() == 4;
    uint32_t count = PrimitiveIndexCount(entry.nPrimitiveType, entry.nPrimitiveCount);
    bool units = (m_nRenderFlags & OBJRENDER_TEXTURES123) && HasMultiTextureGL(m_pContext) && glMultiTexCoord2fARB;
    glBegin(PrimitiveTypeGL(entry.nPrimitiveType));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t position = (uint32_t)entry.nStartIndex + i;
        uint32_t index = wide ? reinterpret_cast<const uint32_t*>(indices)[position]
                              : reinterpret_cast<const uint16_t*>(indices)[position];
        // The base vertex is added to each index by hand, matching the pointer offset in
        // SetArrayPointers: index 5 with base vertex 100 fetches record 105.
        const uint8_t* v = VertexRecord((uint32_t)((int64_t)index + entry.nBaseVertex));
        if (!v)
            continue;
        // Read without a test for -1: the four layouts above all have a colour, and a new kind
        // needs one too.
        const uint8_t* color = v + l.nColor;
        glColor4ub(color[0], color[1], color[2], color[3]);
        if (l.nUV >= 0) {
            const float* uv = reinterpret_cast<const float*>(v + l.nUV);
            const float* uv2 = reinterpret_cast<const float*>(v + (l.nUV2 >= 0 ? l.nUV2 : l.nUV));
            if (units) {
                glMultiTexCoord2fARB(GL_TEXTURE0_ARB, uv[0], uv[1]);
                glMultiTexCoord2fARB(GL_TEXTURE1_ARB, uv2[0], uv2[1]);
            } else {
                glTexCoord2f(uv[0], uv[1]);
            }
        }
        // Specular is still a packed colour, unlike the R G B A bytes of the vertex colour, hence
        // the conversion. glMaterialfv is among the calls allowed between glBegin and glEnd.
        if (l.nSpecular >= 0) {
            uint32_t specular;
            std::memcpy(&specular, v + l.nSpecular, 4);
            GLfloat s[4];
            ColorToFloats(specular, s);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
        }
        if (l.nNormal >= 0)
            glNormal3fv(reinterpret_cast<const float*>(v + l.nNormal));
        else if (l.nUV >= 0)
            glNormal3f(0.0f, 0.0f, 0.0f);
        // The position comes last because glVertex emits the vertex with the attributes current at
        // that moment.
        glVertex3fv(reinterpret_cast<const float*>(v));
    }
    glEnd();
}

// ---------------------------------------------------------------------------------------------
// Kinds

C3DObjectGLNormal::C3DObjectGLNormal(WorldContext* context) : C3DObjectGL(context, kLayoutNormal) {}

C3DObjectGLMultiTextures::C3DObjectGLMultiTextures(WorldContext* context) : C3DObjectGL(context, kLayoutMulti) {}

C3DObjectGLPointSprite::C3DObjectGLPointSprite(WorldContext* context) : C3DObjectGL(context, kLayoutPointSprite)
{
}

C3DObjectGLScreen::C3DObjectGLScreen(WorldContext* context) : C3DObjectGL(context, kLayoutScreen) {}

void C3DObjectGLScreen::SetupTransforms()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine && engine->GetCamera())
        engine->GetCamera()->SetScreenTransforms();
    // The camera left the projection current; the object's matrix goes to the model-view.
    glMatrixMode(GL_MODELVIEW);
    // The load below overwrites the top matrix; the push is what lets PopTransforms bring back the
    // camera's.
    glPushMatrix();
    if (m_pMatrix)
        glLoadMatrixf(m_pMatrix->m);
    else
        glLoadIdentity();
}

// ---------------------------------------------------------------------------------------------
// Index buffers

C3DObjectIndexGL::C3DObjectIndexGL(WorldContext* context)
    : C3DObjectIndex(context), m_pLists(nullptr), m_pArray(nullptr), m_nListBase(0), m_nListCount(0)
{
}

C3DObjectIndexGL::~C3DObjectIndexGL()
{
    // Goes before the free, because DeleteLists also clears m_pLists. Deleting list names needs
    // the rendering context current.
    DeleteLists();
    if (m_pLists)
        QFREE(m_pLists);
    if (m_pArray)
        QFREE(m_pArray);
}

void* C3DObjectIndexGL::GetIndexData(uint8_t* outElementWidth)
{
    if (outElementWidth)
        *outElementWidth = GetIndexWidth();
    return m_pArray;
}

QSTATUS C3DObjectIndexGL::Init(uint32_t rangeCount, uint32_t indexCount)
{
    // Runs while m_nRanges still describes the old m_pLists, since DeleteLists clears that many
    // elements.
    DeleteLists();
    if (m_pLists)
        QFREE(m_pLists);
    if (m_pArray)
        QFREE(m_pArray);
    m_pLists = nullptr;
    m_pArray = nullptr;
    m_pIndices = nullptr;
    if (rangeCount) {
        m_pLists = static_cast<GLuint*>(QCALLOC(rangeCount, sizeof(GLuint)));
        if (!m_pLists) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    QSTATUS s = C3DObjectIndex::Init(rangeCount, indexCount);
    if (QFailed(s))
        return s;
    if (indexCount) {
        m_pArray = static_cast<uint8_t*>(QCALLOC(indexCount, GetIndexWidth()));
        if (!m_pArray) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    return QS_OK;
}

QSTATUS C3DObjectIndexGL::Release()
{
    DeleteLists();
    if (m_pLists)
        QFREE(m_pLists);
    m_pLists = nullptr;
    QSTATUS s = C3DObjectIndex::Release();
    if (m_pArray)
        QFREE(m_pArray);
    m_pArray = nullptr;
    // While locked this points into m_pArray, so it must not outlive the array.
    m_pIndices = nullptr;
    return s;
}

void C3DObjectIndexGL::Apply(const C3DMaterialRange* range)
{
    uint32_t count = range ? PrimitiveIndexCount(range->nPrimitiveType, range->nPrimitiveCount) : 0;
    // A null range gives count 0 and leaves before it is dereferenced. The 64-bit sum cannot wrap:
    // start 6 with 6 indices needs m_nIndices of at least 12, and at two bytes each reading begins
    // at byte 12.
    if (!m_pArray || count == 0 || range->nStartIndex < 0 || (uint64_t)range->nStartIndex + count > m_nIndices)
        return;
    uint8_t width = GetIndexWidth();
    glDrawElements(PrimitiveTypeGL(range->nPrimitiveType), (GLsizei)count,
                   width == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   m_pArray + (size_t)range->nStartIndex * width);
}

void C3DObjectIndexGL::SetList(uint32_t entry, GLuint list)
{
    if (m_pLists && entry < m_nRanges)
        m_pLists[entry] = list;
}

// glGenLists returns the first of a run of consecutive names, or 0 on failure.
bool C3DObjectIndexGL::NewLists()
{
    DeleteLists();
    if (!m_pLists || m_nRanges == 0)
        return false;
    GLuint base = glGenLists((GLsizei)m_nRanges);
    if (base == 0)
        return false;
    m_nListBase = base;
    m_nListCount = m_nRanges;
    return true;
}

// Frees the reserved block rather than the names in m_pLists, so names reserved but not compiled
// are returned too.
void C3DObjectIndexGL::DeleteLists()
{
    if (m_nListBase)
        glDeleteLists(m_nListBase, (GLsizei)m_nListCount);
    m_nListBase = 0;
    m_nListCount = 0;
    if (m_pLists)
        std::memset(m_pLists, 0, m_nRanges * sizeof(GLuint));
}
