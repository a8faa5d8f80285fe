// Video playback into a texture. C3DVideoOgg decodes Ogg files of one Theora 4:2:0 stream and
// optionally one Vorbis stream (streamed as 16-bit PCM in one-second blocks); C3DVideoNative hands
// the file to the host.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct ResPacker;
class C3DTexture;
class CAudioObject;
class CStream;

enum : uint32_t {
    VIDEO_FLAG_NATIVE = 0x1,
    VIDEO_FLAG_POW2 = 0x2,
    VIDEO_FLAG_SHARED = 0x4,
    VIDEO_VALUE_LOOP = 0x1,
};

// Host commands of the native kind.
enum : uint32_t { VIDEO_HOST_PLAY = 26, VIDEO_HOST_POLL = 27, VIDEO_HOST_STOP = 28, VIDEO_HOST_VOLUME = 29 };
typedef int32_t (*PFN_VIDEOHOST)(uint32_t command, uintptr_t argument);

class C3DVideo : public CRoot {
public:
    explicit C3DVideo(WorldContext* context);
    ~C3DVideo() override;

    virtual QSTATUS Init() { return QS_OK; }
    virtual QSTATUS Release();
    virtual QSTATUS Update() { return QS_OK; }
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved0() {}
    virtual QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name, float volume);
    virtual QSTATUS LoadFromPacker(ResPacker* pak, float volume);
    virtual QSTATUS LoadFromFile(const char16_t* path, float volume);
    virtual bool HasFrame();
    virtual bool IsFinished();
    virtual void Finish();
    virtual QSTATUS Play() { return QS_OK; }
    virtual QSTATUS Pause() { return QS_OK; }
    virtual QSTATUS Stop() { return QS_OK; }
    virtual QSTATUS Rewind() { return QS_OK; }
    virtual uint32_t GetTimeMs() { return 0; }
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved1(uint32_t value) {}

    C3DTexture* GetTexture() const { return m_pTexture; }
    CAudioObject* GetSound() const { return m_pSound; }
    const char16_t* GetName() const { return m_szName; }

    WorldContext* m_pContext;
    C3DTexture* m_pTexture;
    CAudioObject* m_pSound;
    uint32_t m_nFlags;
    uint32_t m_nValue;
    uint8_t m_nBitsPerPixel;
    uint16_t m_nWidth;
    uint16_t m_nHeight;
    char16_t* m_szName;
    uint8_t m_bActive;

protected:
    void SetNameCopy(const char16_t* name);
    void SetRelativeName(const char16_t* path);
};

struct C3DVideoOggState;

class C3DVideoOgg : public C3DVideo {
public:
    explicit C3DVideoOgg(WorldContext* context);
    ~C3DVideoOgg() override;

    QSTATUS Init() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name, float volume) override;
    QSTATUS LoadFromPacker(ResPacker* pak, float volume) override;
    QSTATUS LoadFromFile(const char16_t* path, float volume) override;
    QSTATUS Play() override;
    QSTATUS Pause() override;
    QSTATUS Stop() override;
    QSTATUS Rewind() override;
    uint32_t GetTimeMs() override;

    bool IsPlaying() const { return m_bPlaying != 0; }
    bool HasSound() const;
    bool HasSoundStream() const;
    const uint8_t* GetFrame() const { return m_pFrame; }

    uint8_t m_bPlaying;
    uint8_t* m_pFrame;
    CStream* m_pStream;
    C3DVideoOggState* m_pOgg;

protected:
    QSTATUS LoadStream(CStream* stream, float volume);
    QSTATUS Load(float volume);
    QSTATUS ParseHeaders();
    void ClearDecoders();
    QSTATUS DecodeFrame();
    bool ReadInput();
    bool QueuePages();
    bool FillPcm();
    bool DecodeVideo(double targetFrames, bool* gotFrame);
    void SendPcm();
    QSTATUS RestartForLoop();
};

class C3DVideoNative : public C3DVideo {
public:
    explicit C3DVideoNative(WorldContext* context);
    ~C3DVideoNative() override;

    QSTATUS Release() override;
    QSTATUS Update() override;
    QSTATUS LoadFromFile(const char16_t* path, float volume) override;

    static PFN_VIDEOHOST s_pfnHost;  // set by the host that plays videos itself
    uint8_t m_bShowing;
};

// YUV 4:2:0 to 24-bit RGB (BT.601 integer form), rows top first.
void ConvertYuv420ToRgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                        uint32_t width, uint32_t height, uint8_t* out);
