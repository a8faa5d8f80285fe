// Loading screen picture, fitted to the screen over a backdrop of its key colour.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct SDesignLayout;
class C3DObject;

// Places a picture drawn from (0, 0) by a design layout: scaled, then moved by its offset.
void PlaceByDesignLayout(C3DObject* picture, const SDesignLayout& layout);

class CLoading : public CManagedObject {
public:
    explicit CLoading(WorldContext* context)
        : m_pContext(context), m_nWidth(-1), m_nHeight(-1), m_pBackdrop(nullptr), m_pPicture(nullptr) {}

    // Where the pictures come from, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    void Render() override;

    int32_t GetPictureWidth() const { return m_nWidth; }
    int32_t GetPictureHeight() const { return m_nHeight; }
    C3DObject* GetPicture() const { return m_pPicture; }

protected:
    // The texture source of the game's pictures.
    uint32_t TextureSource() const;

    WorldContext* m_pContext;
    SScreenServices m_services;
    int32_t m_nWidth;
    int32_t m_nHeight;
    C3DObject* m_pBackdrop;
    C3DObject* m_pPicture;
};
