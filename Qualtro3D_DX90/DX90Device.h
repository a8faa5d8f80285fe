// Direct3D 9 device record and the device-level helpers shared by the Direct3D 9 classes:
// present parameters, device creation attempts, the state tables, the gamma ramp and the
// conversion of engine images into locked texture rows.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class C3DEngineDX90;

// Platform handles of the Direct3D 9 renderer; its address is the world context's render device.
struct SRenderDeviceDX90 {
    HWND hWnd;                       // window given to Load or ResetDisplay
    uint8_t bAllowFpuPreserve;       // permission to add D3DCREATE_FPU_PRESERVE (never given)
    uint8_t bAllowPureDevice;        // permission to add D3DCREATE_PUREDEVICE (never given)
    DWORD dwDefaultBehavior;         // D3DCREATE_HARDWARE_VERTEXPROCESSING
    DWORD dwBehavior;                // flags of the last creation attempt
    uint8_t bReferenceDevice;        // 0 HAL, 1 reference rasteriser
    IDirect3D9* pD3D;
    D3DPRESENT_PARAMETERS pp;
    D3DCAPS9 caps;
    IDirect3DDevice9* pDevice;
    D3DLIGHT9 lights[2];
    C3DEngineDX90* pEngine;          // the engine that owns this record
};

// The record of a world context (NULL before the engine exists) and its device.
SRenderDeviceDX90* RenderDeviceDX90(WorldContext* context);
IDirect3DDevice9* DeviceDX90(WorldContext* context);
C3DEngineDX90* EngineDX90(WorldContext* context);

// Fills the present parameters of a window or full-screen mode. The depth buffer fields are
// set only when resetDepth is true; a reset keeps them.
void BuildPresentParametersDX90(D3DPRESENT_PARAMETERS& pp, HWND hWnd, bool fullscreen, int colorDepth,
                                unsigned width, unsigned height, bool vsync, bool resetDepth);

// Up to four behaviour-flag attempts with the HAL device, then four with the reference device.
// An attempt counts only when TestCooperativeLevel of the new device succeeds. Leaves the device
// in dev.pDevice; QS_NODEVICE when every attempt failed.
QSTATUS CreateDeviceDX90(SRenderDeviceDX90& dev);

// Behaviour flags of attempt i (0..3) under the record's permissions.
DWORD DeviceBehaviorDX90(const SRenderDeviceDX90& dev, int attempt);

// Engine blend factor index 0..12 and compare function index 0..7 to Direct3D values; an index
// outside the table gives D3DBLEND_ONE and D3DCMP_ALWAYS.
D3DBLEND BlendFactorDX90(int index);
D3DCMPFUNC CompareFuncDX90(int index);

// Range primitive type to Direct3D (-1 and unknown types: point list).
D3DPRIMITIVETYPE PrimitiveTypeDX90(int type);

// Cull value of a range for the non-indexed draw: 0 none, 1 CCW, 2 CW, 3 CCW, other CCW.
D3DCULL DrawCullDX90(int cull);

// Cull value of a range for the indexed draws: 1, 2, 3 are Direct3D values; 0 is no culling;
// anything else (-1) counter-clockwise.
D3DCULL IndexedCullDX90(int cull);

// Gamma ramp of a level and three corrections (red, green, blue); L + C is held in [1, 254].
void BuildGammaRampDX90(D3DGAMMARAMP& ramp, int level, int red, int green, int blue);

// Direct3D format of an engine image of that depth; D3DFMT_UNKNOWN for unsupported depths.
D3DFORMAT TextureFormatDX90(int bitsPerPixel);

// Copies an engine image (bottom row first, bytes R G B [A], or grey / grey+alpha) into locked
// texture rows (top row first, B G R A for the 32-bit formats, L A for A8L8). With alphaMask an
// 8-bit image is coverage: white with the grey value as alpha (glyph atlases); otherwise the grey
// value with alpha 255.
void ConvertPixelsDX90(uint8_t* dst, int pitch, unsigned width, unsigned height, int bitsPerPixel,
                       const uint8_t* src, bool alphaMask = false);
