/*
 * Plays sounds through DirectSound 8. Load opens the device, sets the primary buffer's format and
 * prepares the 3D listener. The engine publishes that device through the world context, and sound
 * objects fetch it there whenever they create a buffer, so Load has to succeed first. A sound
 * object holds one secondary buffer, either filled once from a wave file or used as a ring that
 * UpdateAudioFromRaw keeps writing. Play, Stop and Pause do nothing while there is no buffer.
 */
#include "QualtroAudio/AudioEngineDX81.h"

#include <new>

#include "QualtroAudio/AudioMapping.h"
#include "QualtroAudio/ModuleAudio.h"
#include "QualtroAudio/WaveReader.h"
#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// DirectSound refuses pan control together with 3D control, so the two flag sets differ there and
// the pan methods skip 3D sounds.
constexpr DWORD BUFFER_FLAGS_2D = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
constexpr DWORD BUFFER_FLAGS_3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME;
constexpr int RESTORE_ATTEMPTS = 50;
constexpr DWORD RESTORE_PAUSE_MS = 10;

// Clearing the pointer makes a second call harmless, so Release followed by the destructor gives
// up each interface once.
template <class T>
void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

DSBUFFERDESC PrimaryDescription(DWORD flags)
{
    // A primary buffer must be described with zero size and no format, which the zeroed fields
    // provide; the format is set afterwards with SetFormat.
    DSBUFFERDESC d = {};
    d.dwSize = sizeof(DSBUFFERDESC);
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | flags;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine

CAudioEngineDX81::CAudioEngineDX81(WorldContext* context) : CAudioEngine(context), m_device()
{
    m_device.dwApply3D = DS3D_IMMEDIATE;
    if (context)
        context->m_pAudioDevice = &m_device;
}

CAudioEngineDX81::~CAudioEngineDX81()
{
    SafeRelease(m_device.pListener);
    SafeRelease(m_device.pDirectSound);
    // Another engine may have put its own device in the context since, and that one must stay.
    if (m_pContext && m_pContext->m_pAudioDevice == &m_device)
        m_pContext->m_pAudioDevice = nullptr;
}

QSTATUS CAudioEngineDX81::Load(void* window)
{
    // The chain stops at the first failure, so pDirectSound is used only once it exists. Priority
    // level is what permits SetFormat on the primary buffer below.
    if (QFailed(CAudioEngine::Load(window)) || FAILED(DirectSoundCreate8(nullptr, &m_device.pDirectSound, nullptr)) ||
        FAILED(m_device.pDirectSound->SetCooperativeLevel((HWND)window, DSSCL_PRIORITY)))
        return QS_FAIL;

    // Primary format: 16-bit stereo at 44,100 Hz.
    DSBUFFERDESC description = PrimaryDescription(0);
    IDirectSoundBuffer* primary = nullptr;
    if (FAILED(m_device.pDirectSound->CreateSoundBuffer(&description, &primary, nullptr)))
        return QS_FAIL;
    WAVEFORMATEX format = PcmFormat(2, AUDIO_PITCH_BASE_HZ, 16);
    HRESULT hr = primary->SetFormat(&format);
    SafeRelease(primary);
    if (FAILED(hr))
        return QS_FAIL;

    // Listener without distance rolloff or Doppler effect.
    description = PrimaryDescription(DSBCAPS_CTRL3D);
    if (FAILED(m_device.pDirectSound->CreateSoundBuffer(&description, &primary, nullptr)))
        return QS_FAIL;
    // The listener interface holds a reference of its own, so the buffer pointer can be given up
    // straight after the query.
    hr = primary->QueryInterface(IID_IDirectSound3DListener, (void**)&m_device.pListener);
    SafeRelease(primary);
    if (FAILED(hr))
        return QS_FAIL;
    m_device.listener.dwSize = sizeof(DS3DLISTENER);
    if (FAILED(m_device.pListener->GetAllParameters(&m_device.listener)))
        return QS_FAIL;
    m_device.listener.flRolloffFactor = 0.0f;
    m_device.listener.flDopplerFactor = 0.0f;
    return FAILED(m_device.pListener->SetAllParameters(&m_device.listener, m_device.dwApply3D)) ? QS_FAIL : QS_OK;
}

QSTATUS CAudioEngineDX81::Release()
{
    if (QFailed(CAudioEngine::Release()))
        return QS_FAIL;
    SafeRelease(m_device.pListener);
    SafeRelease(m_device.pDirectSound);
    return QS_OK;
}

CAudioObject* CAudioEngineDX81::CreateAudioObject(uint32_t flags, uint32_t options)
{
    return AdoptObject(new (std::nothrow) CAudioObjectDX81(m_pContext, flags, options));
}

// ---------------------------------------------------------------------------------------------
// Sound object

CAudioObjectDX81::CAudioObjectDX81(WorldContext* context, uint32_t flags, uint32_t options)
    : CAudioObject(context, flags, options),
      m_pBuffer(nullptr),
      m_nWriteOffset(0),
      m_p3DBuffer(nullptr),
      m_3DParams(),
      m_dwApply3D(DS3D_IMMEDIATE),
      m_nPreviousMs(0),
      m_nStreamBytes(0),
      m_nStreamChannels(0),
      m_nStreamRate(0)
{
}

CAudioObjectDX81::~CAudioObjectDX81()
{
    SafeRelease(m_p3DBuffer);
    SafeRelease(m_pBuffer);
}

SAudioDeviceDX81* CAudioObjectDX81::Device() const
{
    return m_pContext ? (SAudioDeviceDX81*)m_pContext->m_pAudioDevice : nullptr;
}

// CreateStream and LoadFromFile begin with this, so it returns the object to its empty state and
// leaves it reusable.
QSTATUS CAudioObjectDX81::Release()
{
    SafeRelease(m_p3DBuffer);
    SafeRelease(m_pBuffer);
    m_nWriteOffset = 0;
    m_nStreamBytes = m_nStreamChannels = m_nStreamRate = 0;
    m_nPreviousMs = 0;
    return CAudioObject::Release();
}

void CAudioObjectDX81::Play()
{
    if (!m_pBuffer)
        return;
    // DirectSound starts from the current position, so without this a paused sound would not begin
    // at its start.
    m_pBuffer->SetCurrentPosition(0);
    m_pBuffer->Play(0, 0, IsLooping() ? DSBPLAY_LOOPING : 0);
}

void CAudioObjectDX81::Stop()
{
    if (!m_pBuffer)
        return;
    m_pBuffer->Stop();
    m_pBuffer->SetCurrentPosition(0);
}

void CAudioObjectDX81::Pause()
{
    if (m_pBuffer)
        m_pBuffer->Stop();
}

float CAudioObjectDX81::GetPitch()
{
    DWORD frequency = 0;
    if (!m_pBuffer || FAILED(m_pBuffer->GetFrequency(&frequency)))
        return 0.0f;
    // Pitch is measured against 44,100 Hz and not against the file's own rate: a buffer at 22,050
    // Hz reads as 0.5.
    return AudioFrequencyToPitch(frequency);
}

void CAudioObjectDX81::SetPitch(float pitch)
{
    if (m_pBuffer)
        m_pBuffer->SetFrequency(AudioPitchToFrequency(pitch));
}

float CAudioObjectDX81::GetPan()
{
    LONG pan = 0;
    if (!m_pBuffer || Is3D() || FAILED(m_pBuffer->GetPan(&pan)))
        return 0.0f;
    return AudioLevelToPan(pan);
}

void CAudioObjectDX81::SetPan(float pan)
{
    if (m_pBuffer && !Is3D())
        m_pBuffer->SetPan(AudioPanToLevel(pan));
}

float CAudioObjectDX81::GetVolume()
{
    LONG level = 0;
    if (!m_pBuffer || FAILED(m_pBuffer->GetVolume(&level)))
        return 0.0f;
    return AudioLevelToVolume(level);
}

void CAudioObjectDX81::SetVolume(float volume)
{
    if (m_pBuffer)
        m_pBuffer->SetVolume(AudioVolumeToLevel(volume));
}

void CAudioObjectDX81::SetLooping(bool looping)
{
    m_nOptions = looping ? (m_nOptions | AUDIO_OPTION_LOOP) : (m_nOptions & ~AUDIO_OPTION_LOOP);
    // Calling Play on a buffer that is already playing swaps the loop flag without restarting it.
    // A stopped sound just keeps the option for its next Play.
    if (IsPlaying())
        m_pBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

bool CAudioObjectDX81::IsPlaying()
{
    DWORD status = 0;
    return m_pBuffer && SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void CAudioObjectDX81::SetPosition(uint32_t byteOffset)
{
    if (m_pBuffer)
        m_pBuffer->SetCurrentPosition(byteOffset);
}

uint32_t CAudioObjectDX81::GetPositionMs()
{
    DWORD play = 0, write = 0;
    WAVEFORMATEX format = {};
    if (!m_pBuffer || FAILED(m_pBuffer->GetCurrentPosition(&play, &write)) ||
        FAILED(m_pBuffer->GetFormat(&format, sizeof(format), nullptr)))
        return 0;
    // 16-bit stereo at 44,100 Hz is 176,400 bytes per second, so a play cursor at 88,200 gives 500
    // ms. The 64-bit product keeps play x 1000 from overflowing.
    uint64_t bytesPerSecond = (uint64_t)format.nChannels * format.nSamplesPerSec * 2;
    return bytesPerSecond ? (uint32_t)((uint64_t)play * 1000 / bytesPerSecond) : 0;
}

uint32_t CAudioObjectDX81::GetElapsedMs()
{
    uint32_t position = GetPositionMs();
    uint32_t elapsed = AudioElapsedMs(m_nPreviousMs, position);
    // Each call moves the reference point, so two callers would share the time out between them.
    // In a stream, 3,900 ms followed by 100 ms gives 200 ms.
    m_nPreviousMs = position;
    return elapsed;
}

void CAudioObjectDX81::Set3DPosition(float x, float y, float z)
{
    if (!Is3D()) {
        SetPan(x);
        return;
    }
    if (!m_p3DBuffer)
        return;
    // The structure was filled by Make3D and is written back whole, so a new position leaves
    // velocity and mode as last set.
    m_3DParams.vPosition = {x, y, z};
    m_p3DBuffer->SetAllParameters(&m_3DParams, m_dwApply3D);
}

void CAudioObjectDX81::Set3DVelocity(float x, float y, float z)
{
    if (!Is3D() || !m_p3DBuffer)
        return;
    m_3DParams.vVelocity = {x, y, z};
    m_p3DBuffer->SetAllParameters(&m_3DParams, m_dwApply3D);
}

// Restore brings back the buffer's memory but not its samples, so callers write data afterwards.
// The loop can block the calling thread for about half a second, 50 tries with 10 ms after each.
QSTATUS CAudioObjectDX81::RestoreBuffer()
{
    DWORD status = 0;
    if (!m_pBuffer || FAILED(m_pBuffer->GetStatus(&status)))
        return QS_FAIL;
    if (!(status & DSBSTATUS_BUFFERLOST))
        return QS_OK;
    for (int attempt = 0; attempt < RESTORE_ATTEMPTS; attempt++) {
        HRESULT hr = m_pBuffer->Restore();
        if (hr != DSERR_BUFFERLOST)
            return FAILED(hr) ? QS_FAIL : QS_OK;
        Sleep(RESTORE_PAUSE_MS);
    }
    return QS_FAIL;
}

// Overwrites m_pBuffer without releasing it, so callers run Release first. Fails until the engine
// has opened its device.
QSTATUS CAudioObjectDX81::CreateBuffer(DWORD flags, DWORD bytes, const WAVEFORMATEX* format, const GUID& algorithm)
{
    SAudioDeviceDX81* device = Device();
    if (!device || !device->pDirectSound)
        return QS_FAIL;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    description.guid3DAlgorithm = algorithm;
    return FAILED(device->pDirectSound->CreateSoundBuffer(&description, &m_pBuffer, nullptr)) ? QS_FAIL : QS_OK;
}

void CAudioObjectDX81::ApplyDefaults()
{
    SetPan(0.0f);
    SetVolume(1.0f);
    SetLooping(IsLooping());
}

QSTATUS CAudioObjectDX81::CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                                       const char16_t* name)
{
    Release();
    SetNameFromFileName(name);
    // Stereo at 44,100 Hz asks for 2 x 44,100 x 2 x 4 = 705,600 bytes. The product is 64-bit so
    // that the size check below sees the true value; a zero rate shows up as a zero ring.
    uint64_t ring = (uint64_t)channels * rate * AUDIO_STREAM_SAMPLE_BYTES * AUDIO_STREAM_SECONDS;
    if (channels == 0 || channels > 0xFFFF || ring == 0 || ring > DSBSIZE_MAX)
        return QS_FAIL;
    WAVEFORMATEX format = PcmFormat((WORD)channels, rate, 16);
    if (QFailed(CreateBuffer(BUFFER_FLAGS_2D, (DWORD)ring, &format, GUID_NULL)))
        return QS_FAIL;
    // The ring is what DirectSound made, whatever was asked.
    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(m_pBuffer->GetCaps(&caps)) || caps.dwBufferBytes == 0) {
        SafeRelease(m_pBuffer);
        return QS_FAIL;
    }
    // A nonzero size marks the object as a stream; sounds loaded from a file keep 0 and are
    // refused by UpdateAudioFromRaw.
    m_nStreamBytes = caps.dwBufferBytes;
    m_nStreamChannels = channels;
    m_nStreamRate = rate;
    m_nWriteOffset = 0;
    // A stream plays round its ring until it is stopped.
    m_nOptions |= AUDIO_OPTION_LOOP;
    ApplyDefaults();
    return QS_OK;
}

// Appends one block behind the last one and does not start playback. Channels and rate must match
// CreateStream, since the buffer's format is fixed there.
QSTATUS CAudioObjectDX81::UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples)
{
    if (!m_pBuffer || !samples || m_nStreamBytes == 0 || channels != m_nStreamChannels || rate != m_nStreamRate ||
        QFailed(RestoreBuffer()))
        return QS_FAIL;
    uint64_t block = (uint64_t)frames * channels * AUDIO_STREAM_SAMPLE_BYTES;
    DWORD play = 0, write = 0;
    AudioRingWrite plan;
    if (block > m_nStreamBytes || FAILED(m_pBuffer->GetCurrentPosition(&play, &write)) ||
        !PlanAudioRingWrite(m_nStreamBytes, m_nWriteOffset, play, (uint32_t)block, &plan))
        return QS_FAIL;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // Lock returns two pieces when the block runs over the ring's end: with a 705,600-byte ring,
    // offset 704,000 and 4,096 bytes, the first holds 1,600 and the second 2,496, and the next
    // write starts at 2,496.
    if (FAILED(m_pBuffer->Lock(plan.nLockOffset, (DWORD)block, &first, &firstBytes, &second, &secondBytes, 0)))
        return QS_FAIL;
    const uint8_t* bytes = (const uint8_t*)samples;
    DWORD head = firstBytes < block ? firstBytes : (DWORD)block;
    memcpy(first, bytes, head);
    if (second && secondBytes)
        memcpy(second, bytes + head, block - head < secondBytes ? (size_t)(block - head) : secondBytes);
    m_nWriteOffset = plan.nNextWrite;
    if (plan.bOverrun)
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# CAudioObjectDX81::UpdateAudioFromRaw error buffer overrun\n");
    m_pBuffer->Unlock(first, firstBytes, second, secondBytes);
    return QS_OK;
}

QSTATUS CAudioObjectDX81::FillFromReader(CWaveReader* reader, uint16_t bitsPerSample)
{
    void* block = nullptr;
    DWORD bytes = 0;
    if (QFailed(RestoreBuffer()) || FAILED(m_pBuffer->Lock(0, 0, &block, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        return QS_FAIL;
    // Stays 0 if the rewind fails, in which case the whole buffer becomes silence and the call
    // still answers QS_OK.
    uint32_t got = 0;
    if (QSucceeded(reader->Rewind()))
        reader->Read(block, bytes, &got);  // a short file gives what it holds; silence pads the rest
    if (got < bytes)
        memset((uint8_t*)block + got, AudioSilenceByte(bitsPerSample), bytes - got);
    m_pBuffer->Unlock(block, bytes, nullptr, 0);
    m_pBuffer->SetCurrentPosition(0);
    return QS_OK;
}

QSTATUS CAudioObjectDX81::Make3D()
{
    if (FAILED(m_pBuffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&m_p3DBuffer)))
        return QS_FAIL;
    m_3DParams.dwSize = sizeof(DS3DBUFFER);
    if (FAILED(m_p3DBuffer->GetAllParameters(&m_3DParams)))
        return QS_FAIL;
    // Positions count from the listener's head, so the listener itself need not be moved.
    m_3DParams.dwMode = DS3DMODE_HEADRELATIVE;
    return FAILED(m_p3DBuffer->SetAllParameters(&m_3DParams, m_dwApply3D)) ? QS_FAIL : QS_OK;
}

QSTATUS CAudioObjectDX81::LoadFromFile(const char16_t* path, bool keepPath)
{
    Release();
    SetNameFromPath(path, keepPath);
    CWaveReader reader(m_pContext);
    if (QFailed(reader.Open(path)))
        return QS_FAIL;
    // The format belongs to the reader, so it must not be used after Close.
    const WaveFormat* format = reader.GetFormat();
    // A 3D sound is mono PCM.
    if (Is3D() && (format->nChannels >= 2 || format->wFormatTag != WAVE_FORMAT_TAG_PCM))
        return QS_FAIL;
    // Each step needs the one before it: buffer, then samples, then the 3D interface taken from
    // the buffer. A failure skips the rest, and the cleanup below leaves the object without a
    // buffer.
    bool ok = QSucceeded(CreateBuffer(Is3D() ? BUFFER_FLAGS_3D : BUFFER_FLAGS_2D, reader.GetDataSize(),
                                      (const WAVEFORMATEX*)format, Is3D() ? DS3DALG_HRTF_FULL : GUID_NULL)) &&
              QSucceeded(FillFromReader(&reader, format->wBitsPerSample)) && (!Is3D() || QSucceeded(Make3D()));
    reader.Close();
    if (!ok) {
        SafeRelease(m_p3DBuffer);
        SafeRelease(m_pBuffer);
        return QS_FAIL;
    }
    ApplyDefaults();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Module

QSTATUS RegisterModuleAudio_DX81(WorldContext* context)
{
    return RegisterEngineModule(MODULE_AUDIO, context, &g_AudioDescriptors[AUDIO_DX81], CreateModuleAudio_DX81);
}

// The constructor already points the context at the engine's device, although DirectSound is
// opened only by Load. Out of memory gives null.
CRoot* CreateModuleAudio_DX81(WorldContext* context) { return new (std::nothrow) CAudioEngineDX81(context); }
