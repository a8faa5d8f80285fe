/*
 * Gives a windowed device a second swap chain whose presents do not wait for the refresh. Open
 * creates the chain and points render target 0 at it, Present paces the frames by the caller's
 * clock, and Close shows a frame still held back and returns drawing to the device's own buffer. A
 * set m_pChain marks the open state for all three.
 */
#include "Qualtro3D_DX90/ImmediateChainDX90.h"

namespace {

// Render target 0 of the device, its viewport kept (a new target resets it to the whole target).
bool SetTarget(IDirect3DDevice9* device, IDirect3DSurface9* target)
{
    D3DVIEWPORT9 viewport;
    const bool keep = SUCCEEDED(device->GetViewport(&viewport));
    if (FAILED(device->SetRenderTarget(0, target)))
        return false;
    if (keep)
        device->SetViewport(&viewport);
    return true;
}

}  // namespace

bool CImmediateChainDX90::Open(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& pp)
{
    if (m_pChain)
        return true;
    if (!device || !pp.Windowed)
        return false;
    D3DPRESENT_PARAMETERS own = pp;
    own.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Only the colour buffer changes: the device's depth surface stays bound when render target 0
    // is replaced.
    own.EnableAutoDepthStencil = FALSE;
    own.BackBufferCount = 1;
    IDirect3DSwapChain9* chain = nullptr;
    if (FAILED(device->CreateAdditionalSwapChain(&own, &chain)) || !chain)
        return false;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &target)) || !target ||
        !SetTarget(device, target)) {
        if (target)
            target->Release();
        chain->Release();
        return false;
    }
    m_pChain = chain;
    m_pTarget = target;
    D3DDISPLAYMODE mode;
    // A rate of 0 stands for the hardware default, so 60 is assumed; 60 Hz gives 1000000 / 60 =
    // 16666 microseconds.
    const UINT hz = SUCCEEDED(device->GetDisplayMode(0, &mode)) && mode.RefreshRate > 0 ? mode.RefreshRate : 60;
    m_nRefreshUs = 1000000ull / hz;
    m_bPresented = m_bPending = false;
    return true;
}

void CImmediateChainDX90::Close(IDirect3DDevice9* device, bool keepFrame)
{
    if (!m_pChain)
        return;
    if (keepFrame && m_bPending && SUCCEEDED(m_pChain->Present(nullptr, nullptr, nullptr, nullptr, 0)))
        m_nPresents++;
    m_bPending = false;
    IDirect3DSurface9* own = nullptr;
    if (device && SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &own)) && own) {
        if (keepFrame)
            device->StretchRect(m_pTarget, nullptr, own, nullptr, D3DTEXF_NONE);
        SetTarget(device, own);
        own->Release();
    }
    m_pTarget->Release();
    m_pTarget = nullptr;
    m_pChain->Release();
    m_pChain = nullptr;
}

HRESULT CImmediateChainDX90::Present(unsigned long long nowUs)
{
    if (!m_pChain)
        return D3DERR_INVALIDCALL;
    // With 16666, a frame 10000 after the last present is held back and one 17000 after it is
    // shown.
    if (m_bPresented && nowUs - m_nPresentedUs < m_nRefreshUs) {
        m_bPending = true;
        return D3D_OK;
    }
    const HRESULT hr = m_pChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
    if (SUCCEEDED(hr))
        m_nPresents++;
    m_nPresentedUs = nowUs;
    m_bPresented = true;
    m_bPending = false;
    return hr;
}
