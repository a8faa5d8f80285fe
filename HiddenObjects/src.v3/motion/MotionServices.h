// What the motion layer asks of the world's other managers: the sounds of the item effects (the
// storm's thunder) and the game font's symbols for the score texts of the particles. The world
// puts its implementation in the shared block; without one the effects stay silent and the score
// texts keep their characters.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;

class CMotionServices {
public:
    virtual ~CMotionServices() {}

    // A sound of the scene by file name (-1 when it cannot be had), its preparation and its start.
    virtual int32_t RegisterSound(const char* name) = 0;
    virtual QSTATUS PrepareSound(int32_t sound) = 0;
    virtual void PlaySound(int32_t sound) = 0;
    // The text in the symbols of a game font drawn from its character set (unchanged otherwise).
    virtual void TextToFontSymbols(char16_t* text) = 0;
};

// The motion services of the world's shared block (NULL when there are none).
CMotionServices* GetMotionServices(WorldContext* context);
