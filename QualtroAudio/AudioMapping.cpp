/*
 * Converts volume, pan and pitch to mixer units and back, and works out where a stream block goes
 * in its ring. The functions depend on their arguments alone, so no call order is needed.
 */
#include "QualtroAudio/AudioMapping.h"

#include <cmath>

#include "QualtroUtils/EaseCurves.h"

namespace {

// NaN becomes 0.
float Clamp(float value, float low, float high)
{
    // NaN fails both comparisons below and would otherwise reach the integer casts, where the
    // result is undefined.
    if (std::isnan(value))
        return 0.0f;
    return value < low ? low : value > high ? high : value;
}

}  // namespace

int32_t AudioVolumeToLevel(float volume)
{
    float x = Clamp(volume, 0.0f, 1.0f);
    return (int32_t)((float)AUDIO_LEVEL_SILENCE * (1.0f - EaseOutExpo(x)));
}

float AudioLevelToVolume(int32_t level) { return 1.0f + (float)level * 0.0005f; }

int32_t AudioPanToLevel(float pan) { return (int32_t)(Clamp(pan, -1.0f, 1.0f) * (float)AUDIO_PAN_RANGE); }

float AudioLevelToPan(int32_t level) { return (float)level * 0.0001f; }

uint32_t AudioPitchToFrequency(float pitch)
{
    // A pitch of 1.5 gives 66,150; 5.0 would be 220,500 and is held at 200,000.
    return (uint32_t)Clamp(pitch * (float)AUDIO_PITCH_BASE_HZ, 0.0f, (float)AUDIO_FREQUENCY_MAX);
}

float AudioFrequencyToPitch(uint32_t frequency) { return (float)frequency / (float)AUDIO_PITCH_BASE_HZ; }

uint8_t AudioSilenceByte(uint16_t bitsPerSample) { return bitsPerSample == 8 ? 0x80 : 0; }

uint32_t AudioStreamRingBytes(uint32_t channels, uint32_t rate)
{
    return channels * rate * AUDIO_STREAM_SAMPLE_BYTES * AUDIO_STREAM_SECONDS;
}

bool PlanAudioRingWrite(uint32_t ringSize, uint32_t writeOffset, uint32_t playCursor, uint32_t blockSize,
                        AudioRingWrite* out)
{
    if (blockSize == 0 || blockSize > ringSize || writeOffset > ringSize)
        return false;
    out->nLockOffset = writeOffset == ringSize ? 0 : writeOffset;
    uint64_t end = (uint64_t)writeOffset + blockSize;
    if (end <= ringSize) {
        out->nFirst = blockSize;
        out->nSecond = 0;
        out->nNextWrite = (uint32_t)end;
        // A play cursor exactly on either edge of the block does not count as an overrun.
        out->bOverrun = writeOffset < playCursor && playCursor < end;
    } else {
        // A write offset equal to the ring size also lands here: nFirst is 0 and the whole block
        // goes to the start, matching the lock at 0.
        out->nFirst = ringSize - writeOffset;
        out->nSecond = (uint32_t)(end - ringSize);
        out->nNextWrite = out->nSecond;
        out->bOverrun = writeOffset < playCursor || playCursor < out->nSecond;
    }
    return true;
}

uint32_t AudioElapsedMs(uint32_t previousMs, uint32_t positionMs)
{
    if (positionMs < previousMs)
        return AUDIO_STREAM_SECONDS * 1000 + positionMs - previousMs;
    return positionMs - previousMs;
}
