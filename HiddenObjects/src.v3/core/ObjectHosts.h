// The services the world gives the interface and level objects beside the object services: the
// screen managers' services and controls, the particles and fades, the profiles and the menu's
// host. The world puts its set in the shared block; without one every member is NULL and the
// objects do without.
#pragma once

struct WorldContext;
struct SScreenServices;
class IFlashlightControl;
class IPopupTexts;
class ITutoBubble;
class IMotionEffects;
class IProfileSlots;
class IMenuHost;

struct SObjectHosts {
    const SScreenServices* screen = nullptr;
    IFlashlightControl* flashlight = nullptr;
    IPopupTexts* popups = nullptr;
    ITutoBubble* tuto = nullptr;
    IMotionEffects* motion = nullptr;
    IProfileSlots* profiles = nullptr;
    IMenuHost* menu = nullptr;
};

// The hosts of a context's shared block (all NULL when it has none).
const SObjectHosts& GetObjectHosts(const WorldContext* context);
