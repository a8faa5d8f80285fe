// The storm and the dimming that the item effects of every object share: their state is plain
// data of the game's shared block; the effects (motion/EffectItems.h) advance it.
#pragma once

#include <cstdint>

enum : uint32_t {
    STORM_WAITING = 0,
    STORM_FIRST_FLASH = 1,
    STORM_FLASHING = 2,
    STORM_FADING = 3,
};

enum : uint32_t {
    DIM_WAITING = 0,
    DIM_RISING = 1,
    DIM_HOLDING = 2,
    DIM_FALLING = 3,
};

// The one storm of the whole game.
struct SStormState {
    uint32_t nPhase;
    float fTimer;
    float fPeriod;          // seconds between storms
    int32_t nSound;         // surround sound index, -1 none
    float fSpeed;           // factor of the waiting time
    uint32_t nExtraFlashes;
    uint32_t nFlashCounter;
    float fIntensity;       // 0..1
    uint64_t nFrame;        // frame last advanced in (not saved)
};

// The one dimming of the whole game.
struct SGlobalDimState {
    uint32_t nPhase;
    float fTimer;
    float fValue;           // 0..1
    uint64_t nFrame;        // frame last advanced in (not saved)
};

// The storm and the dimming that the effects of every object share: one per game, handed to each
// effect manager when it is made.
struct SSharedEffects {
    SStormState storm;
    SGlobalDimState dim;
    uint8_t bStormChanged;  // what the storm's advance of this frame answered
};

// Both shared states back to their start (a new run).
void ResetSharedEffects(SSharedEffects* shared);
