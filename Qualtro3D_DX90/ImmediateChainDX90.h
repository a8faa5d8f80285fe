// Frames presented without waiting for the display's refresh: an additional swap chain of the
// device's window, of the same size and format but with an immediate interval, drawn into in place
// of the device's own back buffer while it is open. The device's own chain keeps its interval.
// A frame drawn less than one refresh of the display after the frame last presented is not
// presented (the display could not show it before the next one); it is presented at the close
// when no frame came after it.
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
    // Presents the frame drawn, nowUs the time on a clock in microseconds.
    HRESULT Present(unsigned long long nowUs);

    bool IsOpen() const { return m_pChain != nullptr; }
    // Frames presented through chains of this object, the one at a close included.
    unsigned GetPresentCount() const { return m_nPresents; }
    IDirect3DSwapChain9* GetChain() const { return m_pChain; }

private:
    IDirect3DSwapChain9* m_pChain = nullptr;
    IDirect3DSurface9* m_pTarget = nullptr;   // the chain's back buffer
    unsigned long long m_nRefreshUs = 0;      // one refresh of the display
    unsigned long long m_nPresentedUs = 0;    // when the frame last presented was
    bool m_bPresented = false;                // a frame was presented since the chain opened
    bool m_bPending = false;                  // the frame drawn last was not presented
    unsigned m_nPresents = 0;
};
