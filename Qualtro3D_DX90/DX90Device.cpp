/*
 * Creates the Direct3D 9 device and translates engine values into Direct3D ones.
 * BuildPresentParametersDX90 fills the parameters that CreateDeviceDX90 hands to the runtime,
 * trying several vertex processing modes and then the reference device. The device and engine
 * lookups go through the render device record of the world context. The remaining functions keep
 * no state: they map blend, compare, primitive, cull and format numbers, build a gamma ramp and
 * convert image rows for upload.
 */
#include "Qualtro3D_DX90/DX90Device.h"

#include <cmath>
#include <cstring>

#include "Qualtro3D/3DWorld.h"

// The lookups built on this pass null along, so a missing context or record gives a null device.
// The pointers are borrowed: no reference is added.
SRenderDeviceDX90* RenderDeviceDX90(WorldContext* context)
{
    return context ? static_cast<SRenderDeviceDX90*>(context->m_pRenderDevice) : nullptr;
}

IDirect3DDevice9* DeviceDX90(WorldContext* context)
{
    SRenderDeviceDX90* dev = RenderDeviceDX90(context);
    return dev ? dev->pDevice : nullptr;
}

C3DEngineDX90* EngineDX90(WorldContext* context)
{
    SRenderDeviceDX90* dev = RenderDeviceDX90(context);
    return dev ? dev->pEngine : nullptr;
}

void BuildPresentParametersDX90(D3DPRESENT_PARAMETERS& pp, HWND hWnd, bool fullscreen, int colorDepth,
                                unsigned width, unsigned height, bool vsync, bool resetDepth)
{
    // Saved before the structure is cleared. With resetDepth false these two fields must already
    // hold valid values when the function is called.
    BOOL autoDepth = pp.EnableAutoDepthStencil;
    D3DFORMAT depthFormat = pp.AutoDepthStencilFormat;
    std::memset(&pp, 0, sizeof(pp));
    pp.Windowed = fullscreen ? FALSE : TRUE;
    // Copy keeps the presented frame in the back buffer: transitions started between frames
    // capture it as the screen the player last saw.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    // In a window, D3DFMT_UNKNOWN makes the runtime take the current display format; full screen
    // has to name one.
    if (fullscreen)
        pp.BackBufferFormat = (colorDepth == 32) ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    else
        pp.BackBufferFormat = D3DFMT_UNKNOWN;
    // The copy swap effect allows a single back buffer, and it also rules out multisampling.
    pp.BackBufferCount = 1;
    pp.BackBufferWidth = width & 0xFFFF;
    pp.BackBufferHeight = height & 0xFFFF;
    pp.hDeviceWindow = hWnd;
    if (resetDepth) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    } else {
        pp.EnableAutoDepthStencil = autoDepth;
        pp.AutoDepthStencilFormat = depthFormat;
    }
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
}

// Attempt 0 uses the record's default flags; attempts 1, 2 and 3 are hardware, mixed and software
// vertex processing. The optional flags are added to the hardware attempt alone, and a pure device
// is not valid without hardware processing.
DWORD DeviceBehaviorDX90(const SRenderDeviceDX90& dev, int attempt)
{
    static const DWORD kAttempts[3] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    DWORD flags = attempt == 0 ? dev.dwDefaultBehavior : kAttempts[(attempt - 1) % 3];
    if (attempt > 0 && (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING)) {
        if (dev.bAllowFpuPreserve)
            flags |= D3DCREATE_FPU_PRESERVE;
        if (dev.bAllowPureDevice)
            flags |= D3DCREATE_PUREDEVICE;
    }
    return flags;
}

static bool TryCreateDevice(SRenderDeviceDX90& dev)
{
    D3DDEVTYPE type = dev.bReferenceDevice ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    for (int attempt = 0; attempt < 4; ++attempt) {
        dev.dwBehavior = DeviceBehaviorDX90(dev, attempt);
        // CreateDevice writes into the structure it is given, so each attempt works on a fresh
        // copy and a failed one leaves dev.pp unchanged.
        D3DPRESENT_PARAMETERS pp = dev.pp;
        IDirect3DDevice9* device = nullptr;
        HRESULT hr = dev.pD3D->CreateDevice(D3DADAPTER_DEFAULT, type, dev.hWnd, dev.dwBehavior, &pp, &device);
        if (SUCCEEDED(hr) && device) {
            // A device that is created but not ready for use is released, and the next mode is
            // tried.
            if (SUCCEEDED(device->TestCooperativeLevel())) {
                dev.pp = pp;  // the runtime fills in the window size and format it chose
                dev.pDevice = device;
                return true;
            }
            device->Release();
        }
    }
    return false;
}

QSTATUS CreateDeviceDX90(SRenderDeviceDX90& dev)
{
    dev.pDevice = nullptr;
    if (!dev.pD3D)
        return QS_NODEVICE;
    if (TryCreateDevice(dev))
        return QS_OK;
    if (!dev.bReferenceDevice) {
        // The flag stays set after this call, so it tells which device type was tried last.
        dev.bReferenceDevice = 1;
        if (TryCreateDevice(dev))
            return QS_OK;
    }
    return QS_NODEVICE;
}

// Indices 0 and 3 both give ONE, 1 and 2 both ZERO; 5 and 10 are the usual source alpha pair. Out
// of range gives ONE.
D3DBLEND BlendFactorDX90(int index)
{
    static const D3DBLEND kBlend[13] = {
        D3DBLEND_ONE,          D3DBLEND_ZERO,        D3DBLEND_ZERO,         D3DBLEND_ONE,
        D3DBLEND_SRCCOLOR,     D3DBLEND_SRCALPHA,    D3DBLEND_DESTCOLOR,    D3DBLEND_DESTALPHA,
        D3DBLEND_INVSRCCOLOR,  D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTALPHA,
        D3DBLEND_SRCALPHASAT,
    };
    if (index < 0 || index >= 13)
        return D3DBLEND_ONE;
    return kBlend[index];
}

// The table follows the Direct3D order, so the result is index + 1 as a D3DCMPFUNC: 3 gives
// LESSEQUAL. Out of range lets everything pass.
D3DCMPFUNC CompareFuncDX90(int index)
{
    static const D3DCMPFUNC kCompare[8] = {
        D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
        D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
    };
    if (index < 0 || index >= 8)
        return D3DCMP_ALWAYS;
    return kCompare[index];
}

D3DPRIMITIVETYPE PrimitiveTypeDX90(int type)
{
    switch (type) {
    case 0: return D3DPT_TRIANGLESTRIP;
    case 1: return D3DPT_TRIANGLELIST;
    case 2: return D3DPT_TRIANGLEFAN;
    case 3: return D3DPT_LINELIST;
    case 4: return D3DPT_LINESTRIP;
    default: return D3DPT_POINTLIST;
    }
}

// The numbering differs from IndexedCullDX90: 1 means CCW here but no culling there, so the two
// must not be swapped.
D3DCULL DrawCullDX90(int cull)
{
    switch (cull) {
    case 0: return D3DCULL_NONE;
    case 2: return D3DCULL_CW;
    default: return D3DCULL_CCW;
    }
}

D3DCULL IndexedCullDX90(int cull)
{
    switch (cull) {
    case 0:
    case D3DCULL_NONE: return D3DCULL_NONE;
    case D3DCULL_CW: return D3DCULL_CW;
    default: return D3DCULL_CCW;
    }
}

void BuildGammaRampDX90(D3DGAMMARAMP& ramp, int level, int red, int green, int blue)
{
    WORD* channels[3] = {ramp.red, ramp.green, ramp.blue};
    int corrections[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        // Out of [1, 254] the logarithm is undefined or the ramp turns into a step.
        long long lc = (long long)level + corrections[c];
        if (lc < 1)
            lc = 1;
        if (lc > 254)
            lc = 254;
        // The exponent puts the level at the ramp's middle input: a level of 64 gives about 1.99,
        // so input 128 comes out at about a quarter of full brightness, while 128 gives a nearly
        // straight ramp.
        double exponent = std::log((double)lc / 255.0) / std::log(0.5);
        for (int i = 0; i < 256; ++i) {
            double v = 65535.0 * std::pow(i / 255.0, exponent);
            // Written as a negated test so that a NaN also becomes 0.
            if (!(v >= 0.0))
                v = 0.0;
            if (v > 65535.0)
                v = 65535.0;
            channels[c][i] = (WORD)(unsigned)v;
        }
    }
}

// 8-bit images share the two-byte A8L8 format with 16-bit ones, and 24-bit ones take four bytes
// per texel; ConvertPixelsDX90 writes these same layouts.
D3DFORMAT TextureFormatDX90(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8:
    case 16: return D3DFMT_A8L8;
    case 24: return D3DFMT_X8R8G8B8;
    case 32: return D3DFMT_A8R8G8B8;
    default: return D3DFMT_UNKNOWN;
    }
}

// The destination needs height rows of pitch bytes in the format TextureFormatDX90 gives. Source
// rows are tightly packed: a 24-bit row of 3 pixels takes 9 bytes, without padding.
void ConvertPixelsDX90(uint8_t* dst, int pitch, unsigned width, unsigned height, int bitsPerPixel,
                       const uint8_t* src, bool alphaMask)
{
    if (!dst || !src || height == 0)
        return;
    size_t bpp = (size_t)bitsPerPixel / 8;
    size_t srcRow = bpp * width;
    for (unsigned y = 0; y < height; ++y) {
        // The source is stored bottom row first, so with a height of 4 texture row 0 is read from
        // source row 3.
        const uint8_t* s = src + (size_t)(height - 1 - y) * srcRow;
        uint8_t* d = dst + (ptrdiff_t)y * pitch;
        switch (bitsPerPixel) {
        case 8:
            for (unsigned x = 0; x < width; ++x) {
                // A8L8 holds luminance in the first byte and alpha in the second. A mask becomes
                // white with varying alpha, a plain image opaque grey.
                d[2 * x] = alphaMask ? 0xFF : s[x];
                d[2 * x + 1] = alphaMask ? s[x] : 0xFF;
            }
            break;
        case 16:
            std::memcpy(d, s, srcRow);
            break;
        case 24:
            for (unsigned x = 0; x < width; ++x) {
                // Red and blue trade places because the 32-bit formats lie in memory as blue,
                // green, red, alpha.
                d[4 * x] = s[3 * x + 2];
                d[4 * x + 1] = s[3 * x + 1];
                d[4 * x + 2] = s[3 * x];
                d[4 * x + 3] = 0xFF;
            }
            break;
        case 32:
            for (unsigned x = 0; x < width; ++x) {
                d[4 * x] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x];
                d[4 * x + 3] = s[4 * x + 3];
            }
            break;
        default:
            return;
        }
    }
}
