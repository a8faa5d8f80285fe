// Test device: forwards every call to a real Direct3D 9 device, but answers the calls through
// which a device reports its loss (TestCooperativeLevel, Present, Reset) from scripted queues
// first, and counts them. Device loss cannot be produced on the test display otherwise.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <deque>
#include <vector>

// Lets a test play a device loss step by step while everything else still runs on the wrapped
// device. The three loss-related calls work alike: each counts itself, answers with the front
// entry of its own queue if there is one, and otherwise passes the call on. The queues know
// nothing of each other, so a test must fill them to tell one consistent story in the order the
// renderer makes its calls. A scripted answer changes nothing on the wrapped device, which keeps
// accepting draws and creating resources during a scripted loss. The remaining methods are plain
// forwards that keep no state here.
class CScriptedDevice : public IDirect3DDevice9 {
public:
    // Borrows the device without taking a reference, so the caller must keep it alive for as long
    // as this object is used. The queues start empty, which means a new object behaves like the
    // real device, apart from counting, until a test pushes answers.
    explicit CScriptedDevice(IDirect3DDevice9* real) : m_pReal(real) {}
    // Leaves the real device alone, since the constructor took no reference to give back. The
    // Direct3D interface itself has no virtual destructor, so delete the object through a
    // CScriptedDevice pointer, not through IDirect3DDevice9.
    virtual ~CScriptedDevice() {}

    // Must not be null, because every forward dereferences it unchecked. It is public, so a test
    // can also call the real device directly and thereby skip the queues and the counters.
    IDirect3DDevice9* m_pReal;
    // Answers are used from front to back, one per call. With D3DERR_DEVICELOST and
    // D3DERR_DEVICENOTRESET queued, the first call reports the loss, the second reports that a
    // reset is due, and the third gets the real device's state.
    std::deque<HRESULT> m_cooperative;  // next answers of TestCooperativeLevel
    // Each entry swallows one frame: nothing reaches the screen for it, whether the entry is a
    // failure or D3D_OK.
    std::deque<HRESULT> m_present;      // next answers of Present (the real one is not called)
    // A queued D3D_OK claims a successful reset although the real device keeps its back buffer
    // size, its states and its resources.
    std::deque<HRESULT> m_reset;        // next answers of Reset (the real one is not called)
    // The counters include scripted and forwarded calls alike, and nothing in this class sets them
    // back. With two answers queued and five calls made, the counter reads 5 and three of the
    // calls reached the real device. A test interested in one phase should compare with an earlier
    // reading or zero the counter itself.
    int m_nCooperative = 0;
    int m_nPresent = 0;
    int m_nReset = 0;
    // Holds copies in call order, so entry 0 belongs to the first Reset and the size grows in step
    // with m_nReset. Scripted and failing resets are recorded too. The window handle inside is
    // copied as a plain value and does not keep the window alive.
    std::vector<D3DPRESENT_PARAMETERS> m_resetParams;  // parameters of every Reset call

    // A renderer normally polls this to learn when it may reset, so the number of queued
    // D3DERR_DEVICELOST entries sets how many polls the scripted loss lasts. Once they are used up
    // the real state shows through, normally D3D_OK, so a loss that should end in a reset needs
    // D3DERR_DEVICENOTRESET queued last.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override
    {
        // Counting comes before the queue is looked at, because the scripted branch returns early
        // and would otherwise go uncounted.
        ++m_nCooperative;
        if (!m_cooperative.empty()) {
            // The answer is copied out before the pop, since pop_front returns no value and
            // destroys the element that front refers to.
            HRESULT hr = m_cooperative.front();
            m_cooperative.pop_front();
            return hr;
        }
        return m_pReal->TestCooperativeLevel();
    }
    // Usually the place where a renderer first notices a loss, so a single D3DERR_DEVICELOST here
    // is enough to start the scenario. The later polls are answered from m_cooperative, which has
    // to be filled separately, or the next poll finds the real device healthy.
    HRESULT STDMETHODCALLTYPE Present(const RECT* src_rect, const RECT* dst_rect, HWND dst_window_override,
                                      const RGNDATA* dirty_region) override
    {
        ++m_nPresent;
        // On a scripted answer the arguments are dropped and the back buffer stays as drawn. A
        // real Present may leave its contents undefined, depending on the swap effect, so pixels
        // read back after a scripted one can differ from those after a real one.
        if (!m_present.empty()) {
            HRESULT hr = m_present.front();
            m_present.pop_front();
            return hr;
        }
        return m_pReal->Present(src_rect, dst_rect, dst_window_override, dirty_region);
    }
    // Records what the renderer asked for, then answers from the script or resets for real. To
    // play a failed first attempt, queue D3DERR_DEVICELOST followed by D3D_OK: two calls give
    // m_nReset 2 and two recorded parameter sets, and the real device is never reset.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override
    {
        ++m_nReset;
        // The structure is copied before the call is forwarded, because a real Reset may write the
        // actual back buffer size and count into it. The recorded entry therefore shows the
        // request, for example a width of 0 for a windowed device, and not the result. The pointer
        // must be valid even when the answer is scripted.
        m_resetParams.push_back(*pPresentationParameters);
        // The scripted branch skips the real device's check that all D3DPOOL_DEFAULT resources
        // have been released. A queued D3D_OK thus succeeds even if some are still held, so a test
        // for their release must inspect the renderer or leave this queue empty.
        if (!m_reset.empty()) {
            HRESULT hr = m_reset.front();
            m_reset.pop_front();
            return hr;
        }
        // The real reset fails while default-pool resources or extra references to the back buffer
        // remain, and on success it puts the device states back to their defaults. The renderer
        // then has to set its states again, which a scripted success does not force.
        return m_pReal->Reset(pPresentationParameters);
    }

    // The real device fills in the result, so an interface obtained here is its own and not this
    // object. Calls made through it bypass the queues and the counters.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return m_pReal->QueryInterface(riid, ppvObject); }
    // There is one reference count, that of the real device. References taken through this object
    // and through m_pReal add up, which keeps tests that check the returned count meaningful.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_pReal->AddRef(); }
    // Dropping the last reference destroys the real device but not this object, whose lifetime is
    // up to its C++ owner. After that m_pReal no longer points to a live device, and no method
    // here may be called.
    ULONG STDMETHODCALLTYPE Release() override { return m_pReal->Release(); }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return m_pReal->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return m_pReal->EvictManagedResources(); }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override { return m_pReal->GetDirect3D(ppD3D9); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override { return m_pReal->GetDeviceCaps(pCaps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override { return m_pReal->GetDisplayMode(iSwapChain, pMode); }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override { return m_pReal->GetCreationParameters(pParameters); }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override { return m_pReal->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap); }
    void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override { m_pReal->SetCursorPosition(X, Y, Flags); }
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override { return m_pReal->ShowCursor(bShow); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override { return m_pReal->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain); }
    // The swap chain comes from the real device, so its own Present method is neither scripted nor
    // counted. Code that presents through a swap chain does not see a scripted loss.
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override { return m_pReal->GetSwapChain(iSwapChain, pSwapChain); }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return m_pReal->GetNumberOfSwapChains(); }
    // The surface carries a reference that the caller must release. One that is still held makes a
    // real Reset fail, while a scripted one does not notice it.
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override { return m_pReal->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer); }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override { return m_pReal->GetRasterStatus(iSwapChain, pRasterStatus); }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override { return m_pReal->SetDialogBoxMode(bEnableDialogs); }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) override { m_pReal->SetGammaRamp(swapchain_idx, flags, ramp); }
    void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override { m_pReal->GetGammaRamp(iSwapChain, pRamp); }
    // This and the other create methods hand out the real device's objects, unwrapped. Asking such
    // an object for its device yields the real one, not this object. Creation also keeps working
    // during a scripted loss, because no queue is consulted here.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override { return m_pReal->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override { return m_pReal->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override { return m_pReal->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override { return m_pReal->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override { return m_pReal->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override { return m_pReal->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override { return m_pReal->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard, ppSurface, pSharedHandle); }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const POINT *dst_point) override { return m_pReal->UpdateSurface(src_surface, src_rect, dst_surface, dst_point); }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override { return m_pReal->UpdateTexture(pSourceTexture, pDestinationTexture); }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override { return m_pReal->GetRenderTargetData(pRenderTarget, pDestSurface); }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override { return m_pReal->GetFrontBufferData(iSwapChain, pDestSurface); }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) override { return m_pReal->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter); }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) override { return m_pReal->ColorFill(surface, rect, color); }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override { return m_pReal->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle); }
    // Surfaces can be passed straight through because they were never wrapped. The same holds for
    // the textures, buffers, shaders and declarations handed to the other setters.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override { return m_pReal->SetRenderTarget(RenderTargetIndex, pRenderTarget); }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override { return m_pReal->GetRenderTarget(RenderTargetIndex, ppRenderTarget); }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override { return m_pReal->SetDepthStencilSurface(pNewZStencil); }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override { return m_pReal->GetDepthStencilSurface(ppZStencilSurface); }
    // Scene pairing is tracked by the real device alone, so a scripted loss between BeginScene and
    // EndScene does not end the scene, and EndScene is still required.
    HRESULT STDMETHODCALLTYPE BeginScene() override { return m_pReal->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return m_pReal->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override { return m_pReal->Clear(rect_count, rects, flags, color, z, stencil); }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override { return m_pReal->SetTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override { return m_pReal->GetTransform(State, pMatrix); }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override { return m_pReal->MultiplyTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9 *viewport) override { return m_pReal->SetViewport(viewport); }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override { return m_pReal->GetViewport(pViewport); }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9 *material) override { return m_pReal->SetMaterial(material); }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override { return m_pReal->GetMaterial(pMaterial); }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9 *light) override { return m_pReal->SetLight(index, light); }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* a1) override { return m_pReal->GetLight(Index, a1); }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override { return m_pReal->LightEnable(Index, Enable); }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override { return m_pReal->GetLightEnable(Index, pEnable); }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float *plane) override { return m_pReal->SetClipPlane(index, plane); }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override { return m_pReal->GetClipPlane(Index, pPlane); }
    // States live in the real device, so a value set here can be read back through either pointer.
    // They also survive a scripted Reset unchanged.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override { return m_pReal->SetRenderState(State, Value); }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override { return m_pReal->GetRenderState(State, pValue); }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override { return m_pReal->CreateStateBlock(Type, ppSB); }
    // Recording works through this object because the setters that follow reach the same real
    // device, which collects them until EndStateBlock.
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return m_pReal->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override { return m_pReal->EndStateBlock(ppSB); }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9 *clip_status) override { return m_pReal->SetClipStatus(clip_status); }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override { return m_pReal->GetClipStatus(pClipStatus); }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override { return m_pReal->GetTexture(Stage, ppTexture); }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override { return m_pReal->SetTexture(Stage, pTexture); }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override { return m_pReal->GetTextureStageState(Stage, Type, pValue); }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override { return m_pReal->SetTextureStageState(Stage, Type, Value); }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override { return m_pReal->GetSamplerState(Sampler, Type, pValue); }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override { return m_pReal->SetSamplerState(Sampler, Type, Value); }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override { return m_pReal->ValidateDevice(pNumPasses); }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY *entries) override { return m_pReal->SetPaletteEntries(palette_idx, entries); }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override { return m_pReal->GetPaletteEntries(PaletteNumber, pEntries); }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override { return m_pReal->SetCurrentTexturePalette(PaletteNumber); }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT *PaletteNumber) override { return m_pReal->GetCurrentTexturePalette(PaletteNumber); }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT *rect) override { return m_pReal->SetScissorRect(rect); }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override { return m_pReal->GetScissorRect(pRect); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override { return m_pReal->SetSoftwareVertexProcessing(bSoftware); }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return m_pReal->GetSoftwareVertexProcessing(); }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override { return m_pReal->SetNPatchMode(nSegments); }
    // Returns the value itself and not an HRESULT, as do a few other getters, so there is no error
    // code that a script could replace.
    float STDMETHODCALLTYPE GetNPatchMode() override { return m_pReal->GetNPatchMode(); }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override { return m_pReal->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount); }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override { return m_pReal->DrawIndexedPrimitive(a0, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount); }
    // The vertex data is read from the caller's memory during the call, and the real device clears
    // stream 0 afterwards. Code that draws from a vertex buffer next must call SetStreamSource
    // again, just as without this object.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void *data, UINT stride) override { return m_pReal->DrawPrimitiveUP(primitive_type, primitive_count, data, stride); }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data, UINT stride) override { return m_pReal->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data, index_format, data, stride); }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override { return m_pReal->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags); }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) override { return m_pReal->CreateVertexDeclaration(elements, declaration); }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override { return m_pReal->SetVertexDeclaration(pDecl); }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override { return m_pReal->GetVertexDeclaration(ppDecl); }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override { return m_pReal->SetFVF(FVF); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override { return m_pReal->GetFVF(pFVF); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD *byte_code, IDirect3DVertexShader9 **shader) override { return m_pReal->CreateVertexShader(byte_code, shader); }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override { return m_pReal->SetVertexShader(pShader); }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override { return m_pReal->GetVertexShader(ppShader); }
    // The count is in registers of four floats, so a count of 4 reads 16 floats, one 4x4 matrix.
    // The integer variants count the same way, while the boolean ones take one value per register.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float *data, UINT count) override { return m_pReal->SetVertexShaderConstantF(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override { return m_pReal->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount); }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int *data, UINT count) override { return m_pReal->SetVertexShaderConstantI(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override { return m_pReal->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount); }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override { return m_pReal->SetVertexShaderConstantB(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override { return m_pReal->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount); }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) override { return m_pReal->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride); }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes, UINT* pStride) override { return m_pReal->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride); }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override { return m_pReal->SetStreamSourceFreq(StreamNumber, Divider); }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override { return m_pReal->GetStreamSourceFreq(StreamNumber, Divider); }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override { return m_pReal->SetIndices(pIndexData); }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override { return m_pReal->GetIndices(ppIndexData); }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD *byte_code, IDirect3DPixelShader9 **shader) override { return m_pReal->CreatePixelShader(byte_code, shader); }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override { return m_pReal->SetPixelShader(pShader); }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override { return m_pReal->GetPixelShader(ppShader); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float *data, UINT count) override { return m_pReal->SetPixelShaderConstantF(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override { return m_pReal->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int *data, UINT count) override { return m_pReal->SetPixelShaderConstantI(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override { return m_pReal->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override { return m_pReal->SetPixelShaderConstantB(reg_idx, data, count); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override { return m_pReal->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount); }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float *segment_count, const D3DRECTPATCH_INFO *patch_info) override { return m_pReal->DrawRectPatch(handle, segment_count, patch_info); }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float *segment_count, const D3DTRIPATCH_INFO *patch_info) override { return m_pReal->DrawTriPatch(handle, segment_count, patch_info); }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override { return m_pReal->DeletePatch(Handle); }
    // The query belongs to the real device, so polling it for data reports that device's state and
    // not a scripted loss.
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override { return m_pReal->CreateQuery(Type, ppQuery); }
};
