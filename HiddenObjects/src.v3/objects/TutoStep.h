// One queued tutorial step, as an object keeps it in its list and as the tutorial manager copies
// it while it is shown; its option words, its saved record and the states of the bubble.
#pragma once

#include <cstdint>
#include <functional>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

// Exit options of a step and options of its item.
enum : uint32_t {
    TUTO_EXIT_SKIPPABLE = 1,
    TUTO_EXIT_CLICK_IN = 2,
    TUTO_EXIT_CLICK_OUT = 4,
    TUTO_ITEM_ARROW = 1,
    TUTO_ITEM_FORCE_CONSUME = 0x10000002,
    TUTO_ITEM_EXIT_CLICK = 0x10000004,
    TUTO_ITEM_EXIT_DRAG = 0x10000008,
    TUTO_ITEM_EXIT_DROP = 0x10000010,
    // Set in every item option that waits for the item to be ready.
    TUTO_ITEM_WAITS = 0x10000000,
};

// States of the bubble.
enum {
    TUTO_STATE_DELAY = 0,
    TUTO_STATE_FADING_IN = 1,
    TUTO_STATE_SHOWN = 2,
    TUTO_STATE_FADING_OUT = 3,
    TUTO_STATE_IDLE = 4,
};

struct TutoStep {
    int32_t nOwner;        // object whose script pushed the step
    int32_t nItemObject;   // object of the item, the owner when no item is named; -1: no step
    int32_t nItemElement;  // -1: no item
    int32_t nPosition;     // named position of the tutorial object
    int32_t nText;         // string index of the bubble text
    uint32_t nExitFlags;   // TUTO_EXIT_*
    float fDelay;          // ticks before the bubble fades in
    uint32_t nItemFlags;   // TUTO_ITEM_*
    char* szPopup;         // the text's name (popTuto's key); NULL without a function
    char* szFunction;      // called when the step ends; NULL for none
    uint8_t bExiting;

    bool HasItem() const { return nItemElement >= 0; }
};

// A zeroed step with no object (QFREE through FreeTutoStep); NULL when memory runs out.
TutoStep* NewTutoStep();
// Frees the step and its two texts.
void FreeTutoStep(TutoStep* step);
// Frees the texts and zeroes the step in place; it then names no object.
void ClearTutoStep(TutoStep* step);
// A copy of the step with copies of its texts into an empty destination; false when memory ran
// out (the destination is then cleared).
bool CopyTutoStep(TutoStep* to, const TutoStep& from);
// The same step: owner, item, element, position and text.
bool SameTutoStep(const TutoStep& a, const TutoStep& b);

// Flags of the comma-separated words of a step's exit options or item options; unknown words
// are ignored.
uint32_t ParseTutoExitOptions(const char* list);
uint32_t ParseTutoItemOptions(const char* list);

// What a step read back may refer to.
struct TutoStepLimits {
    int32_t nObjects;
    std::function<uint32_t(int32_t object)> elementCount;
    int32_t nPositions;  // named positions of the tutorial object
    int32_t nFirstText;  // texts nFirstText .. nFirstText + nTexts - 1
    int32_t nTexts;
};

// The step's record both ways: the eight 32-bit fields, the two narrow texts and the exiting
// byte. Loading reads into an empty step; a step whose object, element, position or text does
// not exist is read whole and then cleared (dropped) with valid set to false. False when the
// chunk is short or memory ran out.
bool SyncTutoStep(CChunkSync& sync, TutoStep& step, const TutoStepLimits& limits, bool* valid);
