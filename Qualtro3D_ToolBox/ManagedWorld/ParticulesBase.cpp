/*
 * Creates, advances, draws and removes short-lived particles that share one mesh of textured quads
 * and a small set of textures. Init builds these from the kind flags in force at that moment, so
 * SetKindFlags has to come before it to affect what is loaded. The add methods build a particle
 * and pass it to Adopt, which runs its first step and puts it in m_list; from then on the list
 * owns it. Update drops particles that report their end, and Release clears the list before it
 * gives the mesh and textures back to the engine.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/ParticulesBase.h"

#include <new>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ParticuleText.h"

namespace {

constexpr uint32_t SPRITE_CREATE_FLAGS = 0x28010;
constexpr uint32_t SPRITE_RENDER_FLAGS = 0x20C29;
// Particle textures that add their colour (destination blend one), and plain ones.
constexpr uint32_t TEXTURE_TYPE_BLEND_ONE = TEXTYPE_SPRITE | TEXTYPE_ADDITIVE;
constexpr uint32_t TEXTURE_TYPE_PLAIN = TEXTYPE_SPRITE;

// Corner UVs of a layout, in the order (-h, -h), (h, -h), (-h, h), (h, h).
void LayoutUV(uint32_t layout, float u[4], float v[4])
{
    // Layout 0 and values above 4 keep the whole texture. Layout 4 gives u0 = v0 = 0.5 and size
    // 0.5, so its corners run from (0.5, 0.5) to (1, 1).
    float u0 = 0.0f, v0 = 0.0f, size = 1.0f;
    if (layout >= 1 && layout <= 4) {
        size = 0.5f;
        u0 = (layout == 2 || layout == 4) ? 0.5f : 0.0f;
        v0 = (layout >= 3) ? 0.5f : 0.0f;
    }
    const float du[4] = {0.0f, 1.0f, 0.0f, 1.0f}, dv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; k++) {
        u[k] = u0 + du[k] * size;
        v[k] = v0 + dv[k] * size;
    }
}

// The textures by slot: the kind flags that need them, their key and default name, their blend bit.
struct ParticuleTextureRow {
    uint32_t nKindFlags;
    const char16_t* szKey;
    const char16_t* szDefault;
    uint32_t nBlendBit;
};

// Row order must match the slot numbers, because Init stores the texture of row n in
// m_apTextures[n]. Stars and spangles share slot 1, and text has no row because it is drawn
// through a callback.
const ParticuleTextureRow kTextureRows[PARTICULE_TEXTURE_COUNT] = {
    {PARTICULE_ALLOW_FIREWORK, u"FIREMORK_TEXTURE_FILE_NAME", u"firework.png", 0x1},
    {PARTICULE_ALLOW_STAR | PARTICULE_ALLOW_SPANGLE, u"STAR_TEXTURE_FILE_NAME", u"star.png", 0x2},
    {PARTICULE_ALLOW_PULSE, u"PULSE_TEXTURE_FILE_NAME", u"pulse.png", 0x4},
    {PARTICULE_LOAD_EXTRA, u"EXTRA_TEXTURE_FILE_NAME", u"extra.png", 0x20},
};

}  // namespace

CParticulesBase::CParticulesBase(WorldContext* context)
    : m_pContext(context),
      m_nKindFlags(0xFFFFFFFFu),
      m_pMesh(nullptr),
      m_apTextures{nullptr, nullptr, nullptr, nullptr},
      m_pfnText(nullptr),
      m_pTextData(nullptr)
{
}

// Deletes only the particles. The mesh and textures go back through Release, which has to be
// called first, while the engine still exists.
CParticulesBase::~CParticulesBase()
{
    ClearAll();
}

// A failure returns at once and leaves what was already created in the members, where Release
// finds it.
QSTATUS CParticulesBase::Init(const ParticuleSprite sprites[PARTICULE_SPRITE_COUNT], uint32_t blendFlags)
{
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = ctx->m_p3DEngine;
    m_pMesh = engine ? engine->CreateObject(SPRITE_CREATE_FLAGS, SPRITE_RENDER_FLAGS) : nullptr;
    if (!m_pMesh || QFailed(m_pMesh->InitConstruct(PARTICULE_SPRITE_COUNT, 4 * PARTICULE_SPRITE_COUNT,
                                                   4 * PARTICULE_SPRITE_COUNT)))
        return QS_FAIL;
    m_pMesh->Lock();
    static const float kCornerX[4] = {-1.0f, 1.0f, -1.0f, 1.0f}, kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < PARTICULE_SPRITE_COUNT; i++) {
        // Half the size, so that the quad is centred on its origin: fSize 8 gives corners at -4
        // and 4.
        float h = sprites[i].fSize / 2.0f, u[4], v[4];
        LayoutUV(sprites[i].nLayout, u, v);
        for (uint32_t k = 0; k < 4; k++)
            m_pMesh->SetVertex(4 * i + k, kCornerX[k] * h, kCornerY[k] * h, 0.0f, 0xFFFFFFFFu, u[k], v[k], 0.0f,
                               0.0f, -1.0f, 0xFFFFFFFFu);
        m_pMesh->SetIndicesFrom(4 * i, 4);
        // Sprite i owns vertices and indices 4i to 4i + 3 and is material range i, so sprite 3
        // uses 12 to 15. Four strip indices make the 2 triangles.
        m_pMesh->SetMaterialRange(i, (int32_t)(4 * i), 4, (int32_t)(4 * i), 4, 2, PRIM_TRIANGLESTRIP, 1, (int32_t)i);
    }
    m_pMesh->CommitVertices(1);

    CManagedWorld* world = static_cast<CManagedWorld*>(ctx->m_pWorld);
    uint32_t source = world ? world->GetTextureSource() : (uint32_t)LOAD_SOURCE_PACKER;
    for (uint32_t slot = 0; slot < PARTICULE_TEXTURE_COUNT; slot++) {
        const ParticuleTextureRow& row = kTextureRows[slot];
        if (!(m_nKindFlags & row.nKindFlags))
            continue;
        // With blendFlags 0x5, slots 0 and 2 get the additive type and slots 1 and 3 the plain
        // one.
        uint32_t type = (blendFlags & row.nBlendBit) ? TEXTURE_TYPE_BLEND_ONE : TEXTURE_TYPE_PLAIN;
        // A missing particle texture is worth a log line even in a normal run.
        m_apTextures[slot] = AutoLoadTextureFromParamEx(source, TEXFLAG_SHARED, type, u"PARTICULES", row.szKey, row.szDefault,
                                                        ctx->m_pAppParams, ctx, 1);
        if (!m_apTextures[slot])
            return QS_FAIL;
    }
    return QS_OK;
}

// The caller must have unlinked the particle, or be about to empty the list, since the entry in
// m_list is not touched here.
void CParticulesBase::DeleteParticle(CParticule* particle)
{
    particle->Release();
    delete particle;
}

float CParticulesBase::FrameSeconds() const
{
    // Frame steps count thirtieths of a second: a step of 1 gives about 0.033 and a step of 2
    // about 0.067.
    return (float)m_pContext->m_dFrameStep * (1.0f / 30.0f);
}

CParticule* CParticulesBase::Adopt(CParticule* particle, bool setup)
{
    if (!particle)
        return nullptr;
    // The order of the tests matters: a particle whose Setup failed is not updated, and one that
    // ends in its first step is not listed. In each case it is deleted here, so a non-null result
    // is a listed particle.
    if (!setup || particle->Update(FrameSeconds()) || QFailed(m_list.AddTail((uintptr_t)particle))) {
        DeleteParticle(particle);
        return nullptr;
    }
    return particle;
}

// If the allocation fails, the && skips Setup and Adopt returns null, the same result as for a
// kind that is switched off. The returned pointer is good only until the particle ends or is
// removed.
CParticule* CParticulesBase::AddFirework(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                         float life, C3DColor color, const C3DMatrix* parent)
{
    if (!(m_nKindFlags & PARTICULE_ALLOW_FIREWORK))
        return nullptr;
    CParticuleFirework* p = new (std::nothrow) CParticuleFirework(m_pContext, this);
    return Adopt(p, p && p->Setup(position, textureSlot, sprite, curve, life, color, parent));
}

CParticule* CParticulesBase::AddStar(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                     float life, C3DColor color, const C3DMatrix* parent)
{
    if (!(m_nKindFlags & PARTICULE_ALLOW_STAR))
        return nullptr;
    CParticuleStar* p = new (std::nothrow) CParticuleStar(m_pContext, this);
    return Adopt(p, p && p->Setup(position, textureSlot, sprite, curve, life, color, parent));
}

CParticule* CParticulesBase::AddPulse(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                      float period, bool randomPhase, C3DColor color, const C3DMatrix* parent)
{
    if (!(m_nKindFlags & PARTICULE_ALLOW_PULSE))
        return nullptr;
    CParticulePulse* p = new (std::nothrow) CParticulePulse(m_pContext, this);
    return Adopt(p, p && p->Setup(position, textureSlot, sprite, curve, period, randomPhase, color, parent));
}

CParticule* CParticulesBase::AddSpangle(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                        C3DVector velocity, float gravity, float life, C3DColor color,
                                        const C3DMatrix* parent, bool twinkle)
{
    if (!(m_nKindFlags & PARTICULE_ALLOW_SPANGLE))
        return nullptr;
    CParticuleSpangle* p = new (std::nothrow) CParticuleSpangle(m_pContext, this);
    return Adopt(p, p && p->Setup(position, textureSlot, sprite, curve, velocity, gravity, life, color, parent,
                                  twinkle));
}

CParticule* CParticulesBase::AddText(C3DVector position, const char16_t* text, bool copy, C3DVector2 pair,
                                     uint16_t flags, float life, C3DColor color)
{
    if (!(m_nKindFlags & PARTICULE_ALLOW_TEXT))
        return nullptr;
    CParticuleText* p = new (std::nothrow) CParticuleText(m_pContext, this);
    return Adopt(p, p && p->Setup(position, text, copy, pair, flags, life, color));
}

// The list holds the walk position itself, so a particle must not start another walk of m_list
// from within its Update.
QSTATUS CParticulesBase::Update()
{
    float seconds = FrameSeconds();
    for (uintptr_t v = m_list.GetFirst(); v;) {
        CParticule* particle = (CParticule*)v;
        if (particle->Update(seconds)) {
            // RemoveCurrent unlinks the entry and yields the next one; calling GetNext as well
            // would skip a particle.
            v = m_list.RemoveCurrent();
            DeleteParticle(particle);
        } else {
            v = m_list.GetNext();
        }
    }
    return QS_OK;
}

void CParticulesBase::Render()
{
    RenderByMask(0xFFFFFFFFu);
}

void CParticulesBase::RenderByMask(uint32_t mask)
{
    for (uintptr_t v = m_list.GetFirst(); v; v = m_list.GetNext()) {
        CParticule* particle = (CParticule*)v;
        if (particle->GetKind() & mask)
            particle->Render();
    }
}

void CParticulesBase::DrawText(const C3DVector* position, C3DColor color, const C3DVector2* pair, uint16_t flags,
                               const char16_t* text)
{
    // Without a callback, text particles still live and age in the list, but nothing is drawn for
    // them.
    if (m_pfnText)
        m_pfnText(position, color, pair, flags, text, m_pTextData);
}

void CParticulesBase::MoveParticle(CParticule* particle, C3DVector position)
{
    if (particle)
        particle->SetPosition(position);
}

void CParticulesBase::ClearAll()
{
    for (uintptr_t v = m_list.GetFirst(); v; v = m_list.GetNext())
        DeleteParticle((CParticule*)v);
    m_list.RemoveAll();
}

void CParticulesBase::ClearByMask(uint32_t mask)
{
    for (uintptr_t v = m_list.GetFirst(); v;) {
        CParticule* particle = (CParticule*)v;
        // Stricter than RenderByMask, where one shared bit is enough. With mask 0x3 a kind of 0x2
        // is removed, but a kind of 0xA would stay because 0x8 lies outside the mask.
        if ((particle->GetKind() & ~mask) == 0) {
            v = m_list.RemoveCurrent();
            DeleteParticle(particle);
        } else {
            v = m_list.GetNext();
        }
    }
}

QSTATUS CParticulesBase::RemoveParticle(CParticule* particle)
{
    // Removal comes first because it also tests membership by value: an unlisted pointer is
    // neither released nor deleted.
    QSTATUS result = m_list.Remove((uintptr_t)particle);
    if (QFailed(result))
        return result;
    DeleteParticle(particle);
    return QS_OK;
}

void CParticulesBase::ReleaseParentMatrix(const C3DMatrix* matrix)
{
    // Parents are matched by address, so a null here would match particles that follow no matrix
    // and remove them.
    if (!matrix)
        return;
    for (uintptr_t v = m_list.GetFirst(); v;) {
        CParticule* particle = (CParticule*)v;
        if (particle->GetParentMatrix() == matrix) {
            v = m_list.RemoveCurrent();
            DeleteParticle(particle);
        } else {
            v = m_list.GetNext();
        }
    }
}

QSTATUS CParticulesBase::Release()
{
    ClearAll();
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine) {
        if (m_pMesh)
            engine->DeleteObject(m_pMesh);
        for (C3DTexture*& texture : m_apTextures)
            if (texture)
                engine->DeleteTexture(texture, false);
    }
    // The members are cleared even without an engine, so a second Release finds nothing to delete.
    m_pMesh = nullptr;
    for (C3DTexture*& texture : m_apTextures)
        texture = nullptr;
    return QS_OK;
}
