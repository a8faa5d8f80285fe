// Stencil shadow volumes built on the CPU from the casters' silhouettes.
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
class C3DObject;

struct C3DShadowCaster {
    C3DObject* pObject;          // not owned; NULL = empty record
    const C3DMatrix* pMatrix;    // not owned
    C3DVector boundsMin;
    C3DVector boundsMax;
    C3DVector* pSide;            // side triangles (positions)
    uint32_t nCapacity;          // positions each list can hold
    uint32_t nSide;
    C3DVector* pCap;             // near and far cap triangles
    uint32_t nCap;
};

class C3DStencilShadow : public CRoot {
public:
    explicit C3DStencilShadow(WorldContext* context);
    ~C3DStencilShadow() override;

    virtual QSTATUS Init(uint32_t casterCount, C3DColor shadowColor);
    virtual QSTATUS Release();
    virtual QSTATUS SetCaster(uint32_t index, C3DObject* object, const C3DMatrix* matrix, const C3DVector* boundsMin,
                              const C3DVector* boundsMax);
    virtual QSTATUS BuildVolume(uint32_t index);
    virtual QSTATUS Render() { return QS_OK; }

    uint32_t GetCasterCount() const { return m_nCasters; }
    const C3DShadowCaster* GetCaster(uint32_t index) const { return index < m_nCasters ? &m_pCasters[index] : nullptr; }

    WorldContext* m_pContext;
    C3DColor m_shadowColor;
    C3DMatrix m_matrix;
    uint8_t m_bShowConstruct;
    C3DShadowCaster* m_pCasters;
    uint32_t m_nCasters;
};
