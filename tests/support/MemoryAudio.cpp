/*
 * Acts out an audio back-end with no device: a sound is a byte buffer, a play cursor and a few
 * levels. CreateStream or LoadFromFile fills the buffer and sets m_bLoaded; until then the volume,
 * pan and pitch setters log the call without storing a level, and their getters answer 0. For
 * streams, UpdateAudioFromRaw writes at m_nWrite, planned against m_nCursor, which AdvanceMs moves
 * and GetPositionMs turns into milliseconds. The engine hands new sounds to AdoptObject and finds
 * them again through the list in m_plistObjects. Calls are logged before their checks, so refused
 * ones can be counted too.
 */
#include "tests/support/MemoryAudio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "Qualtro3D/3DRefList.h"
#include "QualtroAudio/AudioMapping.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// vsnprintf cuts the result at 511 characters and always ends it with a zero. LoadFromFile joins
// its path with + instead, so a long path is logged whole.
std::string Text(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

// Matches the start of an entry, not a whole name: "SetP" counts SetPitch, SetPan and SetPosition
// alike, and an empty prefix counts every entry.
size_t CountPrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            n++;
    return n;
}

// Appends to out without clearing it. False means the file did not open; an empty file gives true
// and adds nothing.
bool ReadAll(const char16_t* path, std::vector<uint8_t>* out)
{
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sound object

int CMemAudioObject::s_nLive = 0;

CMemAudioObject::CMemAudioObject(WorldContext* context, CMemAudioEngine* engine, uint32_t flags, uint32_t options)
    : CAudioObject(context, flags, options), m_pEngine(engine)
{
    ++s_nLive;
}

CMemAudioObject::~CMemAudioObject() { --s_nLive; }

// Clears the sound but not its log, so a test can still read the calls made before a release or a
// reload.
QSTATUS CMemAudioObject::Release()
{
    m_calls.push_back("Release");
    m_buffer.clear();
    m_bLoaded = m_bPlaying = false;
    m_nCursor = m_nWrite = 0;
    return CAudioObject::Release();
}

// Restarts from the first byte, also after Pause; a paused position lasts only until the next
// Play.
void CMemAudioObject::Play()
{
    m_calls.push_back("Play");
    if (!m_bLoaded)
        return;
    m_nCursor = 0;
    m_bPlaying = true;
}

void CMemAudioObject::Stop()
{
    m_calls.push_back("Stop");
    if (!m_bLoaded)
        return;
    m_bPlaying = false;
    m_nCursor = 0;
}

// Needs no loaded check: an unloaded sound is not playing. The cursor stays where it was, unlike
// in Stop.
void CMemAudioObject::Pause()
{
    m_calls.push_back("Pause");
    m_bPlaying = false;
}

float CMemAudioObject::GetPitch() { return m_bLoaded ? AudioFrequencyToPitch(m_nFrequency) : 0.0f; }

void CMemAudioObject::SetPitch(float pitch)
{
    // The log holds the converted frequency, not the pitch passed in. GetPitch converts the stored
    // integer back, so its answer may be rounded.
    m_calls.push_back(Text("SetPitch %u", AudioPitchToFrequency(pitch)));
    if (m_bLoaded)
        m_nFrequency = AudioPitchToFrequency(pitch);
}

float CMemAudioObject::GetPan() { return !m_bLoaded || Is3D() ? 0.0f : AudioLevelToPan(m_nPan); }

// A 3D sound logs the call but keeps its pan, and GetPan answers 0 for it.
void CMemAudioObject::SetPan(float pan)
{
    m_calls.push_back(Text("SetPan %d", AudioPanToLevel(pan)));
    if (m_bLoaded && !Is3D())
        m_nPan = AudioPanToLevel(pan);
}

float CMemAudioObject::GetVolume() { return m_bLoaded ? AudioLevelToVolume(m_nLevel) : 0.0f; }

void CMemAudioObject::SetVolume(float volume)
{
    m_calls.push_back(Text("SetVolume %d", AudioVolumeToLevel(volume)));
    // Kept unrounded and even when nothing is loaded, so a test can see the exact value asked for.
    m_fVolumeSet = volume;
    if (m_bLoaded)
        m_nLevel = AudioVolumeToLevel(volume);
}

// Changes the option bit whether or not a sound is loaded, so looping can be chosen before the
// load.
void CMemAudioObject::SetLooping(bool looping)
{
    m_calls.push_back(Text("SetLooping %d", looping ? 1 : 0));
    m_nOptions = looping ? (m_nOptions | AUDIO_OPTION_LOOP) : (m_nOptions & ~AUDIO_OPTION_LOOP);
}

void CMemAudioObject::SetPosition(uint32_t byteOffset)
{
    m_calls.push_back(Text("SetPosition %u", byteOffset));
    // An offset at or past the end is ignored and the cursor stays: in a buffer of 1000 bytes, 999
    // is taken and 1000 is not.
    if (m_bLoaded && byteOffset < m_buffer.size())
        m_nCursor = byteOffset;
}

uint32_t CMemAudioObject::GetPositionMs()
{
    // Counts two bytes per sample: stereo at 44100 Hz is 176400 bytes per second, so a cursor at
    // 88200 reads as 500 ms. A zero rate is caught below, before it could divide.
    uint32_t bytesPerSecond = (uint32_t)m_format.nChannels * m_format.nSamplesPerSec * 2;
    if (!m_bLoaded || bytesPerSecond == 0)
        return 0;
    // The product is taken in 64 bits, as a cursor past about 4.29 million bytes times 1000 would
    // overflow 32.
    return (uint32_t)((uint64_t)m_nCursor * 1000 / bytesPerSecond);
}

// Each call uses up the interval: the position is stored, and the next call measures from there.
uint32_t CMemAudioObject::GetElapsedMs()
{
    uint32_t position = GetPositionMs();
    uint32_t elapsed = AudioElapsedMs(m_nPreviousMs, position);
    m_nPreviousMs = position;
    return elapsed;
}

void CMemAudioObject::Set3DPosition(float x, float y, float z)
{
    m_calls.push_back(Text("Set3DPosition %g %g %g", x, y, z));
    // A sound that is not 3D takes x as its pan and leaves m_position3D alone, so the log gains a
    // SetPan entry after this one.
    if (!Is3D()) {
        SetPan(x);
        return;
    }
    m_position3D[0] = x;
    m_position3D[1] = y;
    m_position3D[2] = z;
}

void CMemAudioObject::Set3DVelocity(float x, float y, float z) { m_calls.push_back(Text("Set3DVelocity %g %g %g", x, y, z)); }

QSTATUS CMemAudioObject::CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                                      const char16_t* name)
{
    // Calls the base directly, so starting a stream adds no "Release" entry, while LoadFromFile
    // does add one.
    CAudioObject::Release();
    m_buffer.clear();
    m_bLoaded = m_bPlaying = false;
    m_calls.push_back(Text("CreateStream %u %u", channels, rate));
    SetNameFromFileName(name);
    uint32_t ring = AudioStreamRingBytes(channels, rate);
    if (channels == 0 || channels > 2 || ring == 0)
        return QS_FAIL;
    // For 2 channels at 22050 Hz this gives 88200 bytes per second and blocks of 4 bytes.
    m_format = {WAVE_FORMAT_TAG_PCM, (uint16_t)channels, rate, rate * channels * 2, (uint16_t)(channels * 2), 16, 0};
    m_buffer.assign(ring, 0);
    m_nFrequency = rate;
    m_nWrite = m_nCursor = 0;
    // Must come before the setters below: SetPan and SetVolume store their levels only in a loaded
    // sound. Their entries also appear in the log after each successful load.
    m_bLoaded = true;
    SetPan(0.0f);
    SetVolume(1.0f);
    SetLooping(IsLooping());
    return QS_OK;
}

QSTATUS CMemAudioObject::UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples)
{
    m_calls.push_back(Text("UpdateAudioFromRaw %u %u %u", channels, rate, frames));
    if (!m_bLoaded || !samples || channels != m_format.nChannels || rate != m_format.nSamplesPerSec)
        return QS_FAIL;
    AudioRingWrite plan;
    // Computed in 64 bits and checked first, so a huge frame count fails instead of reaching the
    // plan cut to 32 bits.
    uint64_t block = (uint64_t)frames * channels * AUDIO_STREAM_SAMPLE_BYTES;
    if (block > UINT32_MAX ||
        !PlanAudioRingWrite((uint32_t)m_buffer.size(), m_nWrite, m_nCursor, (uint32_t)block, &plan))
        return QS_FAIL;
    const uint8_t* bytes = (const uint8_t*)samples;
    // A block may cross the end of the ring. With nFirst 100 and nSecond 200, source bytes 0 to 99
    // go to nLockOffset and bytes 100 to 299 to the start of the buffer.
    std::copy(bytes, bytes + plan.nFirst, m_buffer.begin() + plan.nLockOffset);
    std::copy(bytes + plan.nFirst, bytes + plan.nFirst + plan.nSecond, m_buffer.begin());
    m_nWrite = plan.nNextWrite;
    // An overrun is only counted: the bytes are already written and the call still succeeds.
    if (plan.bOverrun)
        m_nOverruns++;
    return QS_OK;
}

QSTATUS CMemAudioObject::LoadFromFile(const char16_t* path, bool keepPath)
{
    // The old sound is gone even if the load then fails, and "Release" precedes "LoadFromFile" in
    // the log.
    Release();
    std::string narrow = QUtf16ToUtf8(path);
    m_calls.push_back("LoadFromFile " + narrow);
    SetNameFromPath(path, keepPath);
    // The count belongs to the engine, so its sounds share it: with failLoads at 2, the next two
    // loads fail, whichever sounds make them, and the third reads its file.
    if (m_pEngine && m_pEngine->m_faults.failLoads > 0) {
        m_pEngine->m_faults.failLoads--;
        return QS_FAIL;
    }
    std::vector<uint8_t> file;
    if (!path || !ReadAll(path, &file))
        return QS_FAIL;
    CWaveMemorySource source(file.data(), file.size());
    WaveLayout layout;
    if (QFailed(ParseWaveRiff(&source, &layout)))
        return QS_FAIL;
    // Copied by value, so m_format does not depend on the layout that is freed next.
    m_format = *layout.pFormat;
    FreeWaveLayout(&layout);
    // A 3D sound must be mono PCM. The refusal comes before m_bLoaded is set, so the sound stays
    // unloaded.
    if (Is3D() && (m_format.nChannels != 1 || m_format.wFormatTag != WAVE_FORMAT_TAG_PCM))
        return QS_FAIL;
    m_buffer.assign(file.begin() + layout.nDataOffset, file.begin() + layout.nDataOffset + layout.nDataSize);
    m_nFrequency = m_format.nSamplesPerSec;
    m_nCursor = 0;
    m_bLoaded = true;
    SetPan(0.0f);
    SetVolume(1.0f);
    SetLooping(IsLooping());
    return QS_OK;
}

// Moves by the format's byte rate; a frequency set through SetPitch plays no part. At 176400 bytes
// per second, 250 ms is 44100 bytes: from 80000 in a buffer of 100000 that reaches 124100, so a
// looping sound wraps to 24100 and another one finishes. Landing exactly on the end counts as
// reaching it.
void CMemAudioObject::AdvanceMs(uint32_t ms)
{
    if (!m_bPlaying || m_buffer.empty())
        return;
    uint64_t bytes = (uint64_t)ms * m_format.nAvgBytesPerSec / 1000;
    uint64_t at = m_nCursor + bytes;
    if (at < m_buffer.size())
        m_nCursor = (uint32_t)at;
    else if (IsLooping())
        m_nCursor = (uint32_t)(at % m_buffer.size());
    else
        Finish();
}

// Adds nothing to the log, so a sound that ran out can be told from one that was stopped.
void CMemAudioObject::Finish()
{
    m_bPlaying = false;
    m_nCursor = 0;
}

size_t CMemAudioObject::CountCalls(const std::string& prefix) const { return CountPrefix(m_calls, prefix); }

// ---------------------------------------------------------------------------------------------
// Engine

CMemAudioEngine* CMemAudioEngine::s_pLast = nullptr;

CMemAudioEngine::CMemAudioEngine(WorldContext* context) : CAudioEngine(context) { s_pLast = this; }

CMemAudioEngine::~CMemAudioEngine()
{
    // Only the latest engine clears the pointer; destroying an older one must not hide a newer
    // one.
    if (s_pLast == this)
        s_pLast = nullptr;
}

QSTATUS CMemAudioEngine::Load(void* window)
{
    m_calls.push_back("Load");
    return QS_OK;
}

QSTATUS CMemAudioEngine::Release()
{
    m_calls.push_back("Release");
    return CAudioEngine::Release();
}

CAudioObject* CMemAudioEngine::CreateAudioObject(uint32_t flags, uint32_t options)
{
    m_calls.push_back(Text("CreateAudioObject %u %u", flags, options));
    // Logged above first, so a refused creation still shows in the log.
    if (m_faults.failCreate)
        return nullptr;
    return AdoptObject(new (std::nothrow) CMemAudioObject(m_pContext, this, flags, options));
}

QSTATUS CMemAudioEngine::DeleteAudioObject(CAudioObject* object)
{
    // The name is read before the base deletes the object. A null or unnamed object leaves nothing
    // after the space.
    m_calls.push_back(std::string("DeleteAudioObject ") + (object && object->GetName() ? object->GetName() : ""));
    return CAudioEngine::DeleteAudioObject(object);
}

// GetNext takes no position, so the list itself keeps the place of the walk. Copying the pointers
// out first lets callers use the list while they loop over the result.
std::vector<CMemAudioObject*> CMemAudioEngine::Objects() const
{
    std::vector<CMemAudioObject*> out;
    for (uintptr_t v = m_plistObjects->GetFirst(); v; v = m_plistObjects->GetNext())
        out.push_back((CMemAudioObject*)v);
    return out;
}

// The comparison is case-sensitive, unnamed sounds are skipped, and of several sounds with the
// same file name the first listed wins.
CMemAudioObject* CMemAudioEngine::Find(const std::string& fileName) const
{
    for (CMemAudioObject* o : Objects())
        if (o->GetName() && fileName == GetFileNameA(o->GetName()))
            return o;
    return nullptr;
}

size_t CMemAudioEngine::CountCalls(const std::string& prefix) const { return CountPrefix(m_calls, prefix); }

// ---------------------------------------------------------------------------------------------
// Module

static CRoot* CreateModuleAudio_Memory(WorldContext* context) { return new (std::nothrow) CMemAudioEngine(context); }

QSTATUS RegisterModuleAudio_Memory(ModuleSlots* slots, uint32_t id)
{
    static ModuleDescriptor descriptors[16];
    return RegisterTestModule(MODULE_AUDIO, slots, descriptors, {id, u"MEMAUDIO", u"Memory audio", 0x10000, 0x02000000},
                              CreateModuleAudio_Memory);
}
