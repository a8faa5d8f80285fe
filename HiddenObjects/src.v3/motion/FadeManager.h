// Fades of the items: alpha fades, slides after a throw, draw-order swaps of superposed items
// and hides through the transition shader.
#pragma once

#include "HiddenObjects/src.v3/motion/FadeItems.h"
#include "HiddenObjects/src.v3/motion/TweenSlots.h"

// Fade mode bits.
enum : uint32_t {
    FADE_MODE_IN = 0x1,
    FADE_MODE_OUT = 0x2,
    FADE_MODE_INVERT = 0x4,
    FADE_MODE_FORCE = 0x8,
    FADE_MODE_LOOPED = 0x10,
    FADE_MODE_SLIDE_X = 0x20,
    FADE_MODE_SLIDE_Y = 0x40,
    FADE_MODE_VELOCITY = 0x80,
    FADE_MODE_SUPERPOSITION = 0x100,
    FADE_MODE_TRANSITION = 0x200,
    FADE_MODE_RANDOMIZED = 0x400,
};

// Profile chunk of the fades.
constexpr int32_t FADE_PROFILE_CHUNK = 130000;

// Fade keywords of setItemsFade and click feedback; 0 for another word.
uint32_t GetFadeModeByName(const char* name);
// Fade keywords of setItemsDraggable and drag feedback; 0 for another word.
uint32_t GetVelocityFadeModeByName(const char* name);
// False for immediate modes (force, or exactly the superposition), else true for any mode.
bool IsTimedFadeMode(uint32_t mode);
// Keeps the high bits; the low byte becomes 1 when any of its bits is set.
uint32_t NormalizeFadeFlags(uint32_t flags);

class CFadeManager : public CTweenSlots {
public:
    explicit CFadeManager(WorldContext* context) : CTweenSlots(context) {}

    // Starts the fade a mode asks for on an item: its handle, or 0 when nothing was started (an
    // immediate change, nothing to do, or a failure).
    uint32_t AddFade(uint32_t mode, float seconds, int32_t object, int32_t item, const CommandHandle* command);
    QSTATUS RemoveFade(uint32_t handle) { return RemoveItem(handle); }
    void RemoveAllFades() { RemoveAllItems(); }
    CFadeItem* GetFade(uint32_t handle) const { return static_cast<CFadeItem*>(GetItemByHandle(handle)); }
    int32_t GetFadeCount() const { return GetLiveCount(); }

    // Makes the item the last drawn of its object's superposed items; the others keep their order.
    void BringToTopOfSuperposition(int32_t object, int32_t item);

protected:
    CTweenItem* CreateSavedItem(uint32_t kind) override { return CreateFadeItem(m_pContext, kind); }
    // The transition hide, or its plain stand-in when no transition shader can draw it.
    CFadeItem* MakeTransition(float seconds, int32_t object, int32_t item, const CommandHandle* command,
                              SItemFields& fields);
};
