// Renderer-independent engine: creates, shares and destroys everything that is drawn and drives
// the frame. The Direct3D 9 and OpenGL engines derive from it.
#pragma once

#include "Qualtro3D/3DRefList.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/FIFOList.h"

class C3DCamera;
class C3DObject;
class C3DObjectIndex;
class C3DTexture;
class C3DVideo;
class C3DShader;
class C3DStencilShadow;
class C3DContainer;
class C3DContainerObject;
class C3DContainerText;
struct ResPacker;

// Container kinds (top byte of the container type).
constexpr uint32_t CONTAINER_KIND_PLAIN = 0x0000000;
constexpr uint32_t CONTAINER_KIND_OBJECT = 0x1000000;
constexpr uint32_t CONTAINER_KIND_TEXT = 0x2000000;

// Stencil masking of the draws that follow: none; the pixels drawn are marked; only the marked
// pixels are drawn on. Clear with the stencil flag unmarks every pixel.
enum StencilMode : uint32_t { STENCIL_OFF = 0, STENCIL_MARK = 1, STENCIL_INSIDE = 2 };

class C3DEngine : public CEngineBase {
public:
    explicit C3DEngine(WorldContext* context);
    ~C3DEngine() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    virtual QSTATUS RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                   uint32_t colorDepth, int flag);
    virtual QSTATUS ReleaseDisplay(int flag);
    virtual QSTATUS ResetDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                 uint32_t colorDepth, int flag);
    virtual QSTATUS SetLight(int32_t index) = 0;
    virtual QSTATUS LightingInit(int32_t count);
    virtual QSTATUS PointSpriteInit() = 0;
    virtual QSTATUS FogingInit() = 0;
    virtual QSTATUS SetSrcBlend(uint32_t index) = 0;
    virtual QSTATUS SetDestBlend(uint32_t index) = 0;
    virtual QSTATUS SetDepthFunc(uint32_t index) = 0;
    virtual QSTATUS SetAlphaFunc(uint32_t function, uint32_t reference) = 0;
    virtual QSTATUS SetColorWriteMask(bool alpha, bool red, bool green, bool blue) = 0;
    virtual QSTATUS BeginScene() { return QS_OK; }
    virtual QSTATUS EndScene() { return QS_OK; }
    // While on, the frames are presented without waiting for the display's refresh (the loading
    // screens); off, the vertical-sync setting of the context holds again. A back-end changes over
    // at the next frame's start, so a copy of the screen taken before it still gets the frame last
    // shown.
    virtual void SetPresentImmediate(bool immediate) { m_bPresentImmediate = immediate ? 1 : 0; }
    bool IsPresentImmediate() const { return m_bPresentImmediate != 0; }
    virtual QSTATUS ClearAll() { return QS_OK; }
    virtual QSTATUS Clear(bool target, bool depth, bool stencil) { return QS_OK; }
    virtual C3DObject* CreateObject(uint32_t createFlags, uint32_t renderFlags) = 0;
    // Drops one list reference: QS_FAIL while others remain (or when not listed); 0 once unlinked,
    // and the object is then released and deleted (DestroyObject). The other delete operations
    // likewise destroy what they unlink.
    virtual QSTATUS DeleteObject(C3DObject* object);
    virtual C3DObjectIndex* CreateObjectIndex(uint32_t indexCount, uint32_t type) = 0;
    virtual QSTATUS DeleteObjectIndex(C3DObjectIndex* index);
    virtual C3DTexture* AddTextureRef(C3DTexture* texture);
    virtual C3DTexture* CreateTexture(uint32_t flags, uint32_t type) = 0;
    virtual QSTATUS DeleteTexture(C3DTexture* texture, bool plain);
    virtual C3DVideo* CreateVideo(uint32_t flags, uint32_t value);
    virtual QSTATUS DeleteVideo(C3DVideo* video);
    virtual C3DShader* CreateShader(uint32_t flags) = 0;
    virtual QSTATUS DeleteShader(C3DShader* shader);
    virtual C3DStencilShadow* CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor) = 0;
    virtual QSTATUS DeleteStencilShadow(C3DStencilShadow* shadow);
    virtual C3DContainer* CreateContainer(uint32_t type, bool group);
    virtual C3DContainerObject* CreateContainerObject(uint32_t type, bool group);
    virtual C3DContainerText* CreateContainerText(uint32_t type, bool group);
    virtual QSTATUS DeleteContainer(C3DContainer* container);
    virtual QSTATUS DeleteContainerChildren(C3DContainer* container);
    virtual QSTATUS IsStencilSupported() = 0;
    virtual QSTATUS IsShaderSupported() = 0;
    virtual QSTATUS IsScreenShaderSupported() { return QS_FAIL; }
    // Unused slots: keep the operations in the interface's order; no kind gives them a body.
    virtual int32_t Reserved0(uint32_t value) { return -1; }
    virtual void Reserved1(uint32_t a, uint32_t b) {}
    virtual int32_t Reserved2(uint32_t value) { return -1; }
    virtual void Reserved3(uint32_t a, uint32_t b) {}
    // QS_FAIL when the renderer has no stencil buffer (the draws are then not masked).
    virtual QSTATUS SetStencilMode(uint32_t mode) { return QS_FAIL; }

    // Used by the back-ends' create operations and by the texture loaders.
    QSTATUS AddObject(C3DObject* object, uint32_t createFlags, uint32_t renderFlags);
    QSTATUS AddObjectIndex(C3DObjectIndex* index, uint32_t indexCount, uint32_t type);
    QSTATUS AddTexture(C3DTexture* texture, uint32_t flags, uint32_t type);
    QSTATUS AddVideo(C3DVideo* video, uint32_t flags, uint32_t value);
    QSTATUS AddShader(C3DShader* shader, uint32_t flags);
    QSTATUS AddStencilShadow(C3DStencilShadow* shadow, uint32_t casterCount, C3DColor shadowColor);
    // Find or create a texture by source; NULL on failure.
    C3DTexture* MakeTextureFromAddress(uint32_t flags, uint32_t type, const void* data, uint32_t size,
                                       const char16_t* name);
    C3DTexture* LoadTextureFromPacker(uint32_t flags, uint32_t type, ResPacker* entry);
    C3DTexture* LoadTextureFromFile(uint32_t flags, uint32_t type, const char16_t* path);

    C3DCamera* GetCamera() const { return m_pCamera; }
    WorldContext* GetContext() const { return m_pContext; }

    WorldContext* m_pContext;
    C3DCamera* m_pCamera;
    C3DRefList* m_plistObjects;
    CFIFOList* m_plistObjectsIndex;
    C3DRefList* m_plistTextures;
    C3DRefList* m_plistVideos;
    C3DRefList* m_plistShaders;
    CFIFOList m_listStencilShadow;
    CFIFOList m_listContainer;

protected:
    uint8_t m_bPresentImmediate = 0;

    // A renderer that cannot start: "No compatible %s was found" with the selected module's long
    // name (fallbackName without module) as the context's message, the load failure logged, and
    // QS_NODEVICE stored and returned.
    QSTATUS ReportNoCompatibleRenderer(const char16_t* fallbackName);
    // Destroys an element that the engine refused or unlisted: release, then delete.
    virtual void DestroyObject(C3DObject* object);
    virtual void DestroyObjectIndex(C3DObjectIndex* index);
    virtual void DestroyTexture(C3DTexture* texture);
    virtual void DestroyShader(C3DShader* shader);
    virtual void DestroyStencilShadow(C3DStencilShadow* shadow);

private:
    enum TextureSource { SOURCE_MEMORY, SOURCE_PACK, SOURCE_FILE };
    C3DTexture* FindOrCreateTexture(TextureSource source, uint32_t flags, uint32_t type, const void* data,
                                    uint32_t size, const char16_t* name, ResPacker* entry);
};
