// Particle layer manager: one sprite mesh of 20 quads, the four particle textures of section
// PARTICULES and the list of live particles, advanced and drawn every frame.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "Qualtro3D_ToolBox/ManagedWorld/Particule.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
class C3DObject;
class C3DTexture;

// Kind flags: which kinds may be created (0x20 also asks for the extra texture).
enum : uint32_t {
    PARTICULE_ALLOW_FIREWORK = 0x1,
    PARTICULE_ALLOW_STAR = 0x2,
    PARTICULE_ALLOW_PULSE = 0x4,
    PARTICULE_ALLOW_SPANGLE = 0x8,
    PARTICULE_ALLOW_TEXT = 0x10,
    PARTICULE_LOAD_EXTRA = 0x20,
};

// Texture slots.
enum : uint32_t { PARTICULE_SLOT_FIREWORK = 0, PARTICULE_SLOT_STAR = 1, PARTICULE_SLOT_PULSE = 2, PARTICULE_SLOT_EXTRA = 3 };

// Sprite layouts: 0 the whole texture, 1 to 4 a quarter of a 2 x 2 atlas (top-left, top-right,
// bottom-left, bottom-right).
struct ParticuleSprite {
    float fSize;
    uint32_t nLayout;
};

// Draws a text particle: position, colour, {scale, line height}, text flags, text, user data.
typedef void (*PFN_PARTICULETEXT)(const C3DVector* position, C3DColor color, const C3DVector2* pair, uint16_t flags,
                                  const char16_t* text, void* data);

class CParticulesBase : public CManagedObject {
public:
    explicit CParticulesBase(WorldContext* context);
    ~CParticulesBase() override;

    QSTATUS Release() override;
    QSTATUS Update() override;
    void Render() override;

    // Builds the sprite mesh and loads the textures the kind flags need (type 210 for the slots
    // whose bit is set in the blend flags, else 82).
    virtual QSTATUS Init(const ParticuleSprite sprites[PARTICULE_SPRITE_COUNT], uint32_t blendFlags);
    virtual void RenderByMask(uint32_t mask);
    virtual void SetKindFlags(uint32_t flags) { m_nKindFlags = flags; }
    virtual void SetTextCallback(PFN_PARTICULETEXT callback) { m_pfnText = callback; }
    virtual void SetTextCallbackData(void* data) { m_pTextData = data; }
    virtual CParticule* AddFirework(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                    float life, C3DColor color, const C3DMatrix* parent);
    virtual CParticule* AddStar(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                                C3DColor color, const C3DMatrix* parent);
    virtual CParticule* AddPulse(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                 float period, bool randomPhase, C3DColor color, const C3DMatrix* parent);
    virtual CParticule* AddSpangle(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                   C3DVector velocity, float gravity, float life, C3DColor color,
                                   const C3DMatrix* parent, bool twinkle);
    virtual CParticule* AddText(C3DVector position, const char16_t* text, bool copy, C3DVector2 pair, uint16_t flags,
                                float life, C3DColor color);
    virtual void MoveParticle(CParticule* particle, C3DVector position);
    virtual void ClearAll();
    // Removes the particles whose kind bits all lie in the mask.
    virtual void ClearByMask(uint32_t mask);
    // QS_FAIL, and nothing else happens, for a particle that is not listed.
    virtual QSTATUS RemoveParticle(CParticule* particle);
    // The owner of a matrix that particles follow is going away: those particles are removed.
    virtual void ReleaseParentMatrix(const C3DMatrix* matrix);

    // Drawing services of the particles.
    C3DObject* GetMesh() const { return m_pMesh; }
    C3DTexture* GetTexture(uint32_t slot) const { return slot < PARTICULE_TEXTURE_COUNT ? m_apTextures[slot] : nullptr; }
    void DrawText(const C3DVector* position, C3DColor color, const C3DVector2* pair, uint16_t flags,
                  const char16_t* text);
    uint32_t GetKindFlags() const { return m_nKindFlags; }
    int GetCount() { return m_list.GetCount(); }
    CFIFOList* GetList() { return &m_list; }

protected:
    // Runs one frame of a new particle and lists it; NULL (particle deleted) when it already ended.
    CParticule* Adopt(CParticule* particle, bool setup);
    // Seconds of the current frame step.
    float FrameSeconds() const;
    void DeleteParticle(CParticule* particle);

    WorldContext* m_pContext;
    CFIFOList m_list;
    uint32_t m_nKindFlags;
    C3DObject* m_pMesh;
    C3DTexture* m_apTextures[PARTICULE_TEXTURE_COUNT];
    PFN_PARTICULETEXT m_pfnText;
    void* m_pTextData;
};
