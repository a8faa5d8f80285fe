// Frames presented without waiting for the display's refresh: an additional swap chain of the
// device's window, of the same size and format but with an immediate interval, drawn into in place
// of the device's own back buffer while it is open. The device's own chain keeps its interval.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

class CImmediateChainDX90 {
public:
    CImmediateChainDX90() = default;
    CImmediateChainDX90(const CImmediateChainDX90&) = delete;
    CImmediateChainDX90& operator=(const CImmediateChainDX90&) = delete;
    ~CImmediateChainDX90() { Close(nullptr, false); }

    // Makes the chain from the device's present parameters and draws into it, the viewport kept;
    // false when the device cannot make one (a full-screen device), the frames then go on through
    // the device's chain.
    bool Open(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& pp);
    // Draws into the device's back buffer again, with keepFrame the frame last presented copied
    // into it first (so that it stays the frame last shown), and releases the chain. A device
    // reset or release needs it closed.
    void Close(IDirect3DDevice9* device, bool keepFrame);
    HRESULT Present();

    bool IsOpen() const { return m_pChain != nullptr; }
    IDirect3DSwapChain9* GetChain() const { return m_pChain; }

private:
    IDirect3DSwapChain9* m_pChain = nullptr;
    IDirect3DSurface9* m_pTarget = nullptr;   // the chain's back buffer
};
