// What every audio back-end maps the same way: volume, pan and pitch in a mixer's units, the
// four-second stream ring and its wrap rule, and the elapsed play time across a wrap.
#pragma once

#include <cstdint>

constexpr int32_t AUDIO_LEVEL_SILENCE = -10000;   // hundredths of a decibel
constexpr int32_t AUDIO_LEVEL_FULL = 0;
constexpr int32_t AUDIO_PAN_RANGE = 10000;         // full left -10000, full right 10000
constexpr uint32_t AUDIO_PITCH_BASE_HZ = 44100;
constexpr uint32_t AUDIO_FREQUENCY_MAX = 200000;
constexpr uint32_t AUDIO_STREAM_SECONDS = 4;
constexpr uint32_t AUDIO_STREAM_SAMPLE_BYTES = 2;  // 16-bit samples

// -10000 x (1 - outExpo(x)) truncated toward zero, x clamped to [0, 1] (NaN is 0): 1.0 is 0,
// 0.5 is -312, 0.0 is -10000.
int32_t AudioVolumeToLevel(float volume);
// 1 + level x 0.0005 (not the inverse of AudioVolumeToLevel: -312 reads as 0.844).
float AudioLevelToVolume(int32_t level);
// pan clamped to [-1, 1] (NaN is 0), x 10000, truncated.
int32_t AudioPanToLevel(float pan);
float AudioLevelToPan(int32_t level);
// pitch x 44,100 Hz truncated, within [0, AUDIO_FREQUENCY_MAX] (NaN is 0).
uint32_t AudioPitchToFrequency(float pitch);
float AudioFrequencyToPitch(uint32_t frequency);
// Silence of a sample: 0x80 for 8-bit samples, 0 otherwise.
uint8_t AudioSilenceByte(uint16_t bitsPerSample);

// Bytes of a stream ring: four seconds of 16-bit samples.
uint32_t AudioStreamRingBytes(uint32_t channels, uint32_t rate);

// Where a block of a stream goes in its ring.
struct AudioRingWrite {
    uint32_t nLockOffset;  // lock start: the write offset, or 0 when it equals the ring size
    uint32_t nFirst;       // bytes written from the write offset up to the ring's end
    uint32_t nSecond;      // bytes written from the ring's start
    uint32_t nNextWrite;   // write offset after the block (may equal the ring size)
    bool bOverrun;         // the block covers the play cursor
};
// False when the block is empty, longer than the ring, or the write offset lies past it.
bool PlanAudioRingWrite(uint32_t ringSize, uint32_t writeOffset, uint32_t playCursor, uint32_t blockSize,
                        AudioRingWrite* out);

// Play time from position previousMs to positionMs; a smaller position means the four-second
// ring wrapped.
uint32_t AudioElapsedMs(uint32_t previousMs, uint32_t positionMs);
