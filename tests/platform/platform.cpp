// Checks that the machine offers what the back-end tests rely on: a Direct3D 9 device
// with a lockable back buffer on the test display, and a DirectSound device.
#include <gtest/gtest.h>
#include "QualtroUtils/UtilsTypes.h"
#ifdef _WIN32
#include <windows.h>
#include <d3d9.h>
#include <dsound.h>
#endif
TEST(Platform, StatusHelpers) { EXPECT_TRUE(QFailed(QS_FAIL)); }
#ifdef _WIN32
TEST(Platform, WineDevicesAvailable) {
  IDirect3D9* d = Direct3DCreate9(D3D_SDK_VERSION); ASSERT_NE(d, nullptr);
  HWND w = CreateWindowW(L"STATIC", L"x", WS_OVERLAPPEDWINDOW, 0,0,64,64, 0,0,0,0); ASSERT_NE(w, nullptr);
  D3DPRESENT_PARAMETERS pp = {}; pp.Windowed = TRUE; pp.SwapEffect = D3DSWAPEFFECT_DISCARD; pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferWidth=64; pp.BackBufferHeight=64; pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  IDirect3DDevice9* dev = nullptr;
  HRESULT hr = d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, w, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev);
  ASSERT_EQ(hr, S_OK);
  dev->Clear(0, 0, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
  IDirect3DSurface9* bb; dev->GetBackBuffer(0,0,D3DBACKBUFFER_TYPE_MONO,&bb);
  D3DLOCKED_RECT lr; ASSERT_EQ(bb->LockRect(&lr, 0, D3DLOCK_READONLY), S_OK);
  EXPECT_EQ(((DWORD*)lr.pBits)[0] & 0xFFFFFF, 0x336699u); bb->UnlockRect(); bb->Release();
  dev->Release(); d->Release();
  IDirectSound8* ds = nullptr; EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), S_OK); if (ds) ds->Release();
}
#endif
