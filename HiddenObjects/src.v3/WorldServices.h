// The world's implementations of what the game objects and the objects manager ask of the other
// managers. The world makes one of each with itself and puts them in the shared block, where the
// objects find them; tests put their doubles there instead.
#pragma once

#include "HiddenObjects/src.v3/ObjectsManagerServices.h"
#include "HiddenObjects/src.v3/ObjectsPointer.h"

// Binds two service interfaces to one world. The first serves the pointer handling of the objects:
// drags, drops, clicks, sounds, rotations and script events; the second serves the objects manager
// with popup, toolbox, tutorial, abuse, flashlight and cursor calls. The tutorial restriction, the
// completion of a step, the null click and the abuse click are in both, so a change to one of them
// has to be checked against its twin.
class CHiddenObjectsWorld;

class CWorldPointerServices final : public CPointerServices {
public:
    explicit CWorldPointerServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    STutoRestriction GetTutoRestriction() override;
    void CompleteTutoStep() override;
    bool TutoWaitsClickOn(int32_t objectIndex) override;
    bool DropItem(float x, float y, uint32_t row, int32_t objectIndex, int32_t element, int32_t* targetObject,
                  int32_t* targetElement) override;
    void EndDrag() override;
    void PlayObjectSound(int32_t objectIndex, uint32_t position) override;
    void PlayDefaultClick() override;
    void PlayNullClick() override;
    QSTATUS PrepareObjectSound(int32_t objectIndex, uint32_t position) override;
    uint32_t AddRotation(float step, float speed, int32_t objectIndex, int32_t element) override;
    void AddClickEffect(int32_t objectIndex, int32_t element) override;
    void CountAbuseClick() override;
    void RequestObjectChange(int32_t objectIndex) override;
    void QueueScriptEvent(CObjectsBase* object, int32_t function, int32_t argument) override;
    bool BurnCommand(const CommandHandle* handle, int32_t event, int32_t a, int32_t b, int32_t c) override;

private:
    // Held as a plain pointer and not released here, so the world must outlive this object.
    CHiddenObjectsWorld* m_pWorld;
};

class CWorldObjectsManagerServices final : public CObjectsManagerServices {
public:
    explicit CWorldObjectsManagerServices(CHiddenObjectsWorld* world) : m_pWorld(world) {}

    bool IsPopupShown() override;
    int32_t GetPopupOwner() override;
    int32_t GetToolboxOwner() override;
    void RenderPopup(int32_t owner) override;
    void RenderToolbox(int32_t owner) override;
    STutoRestriction GetTutoRestriction() override;
    int32_t GetTutoState() override;
    bool TutoWaitsForAnyAction() override;
    void CompleteTutoStep() override;
    void UpdateTutoFade(int32_t objectIndex) override;
    void RenderTutoStep(int32_t objectIndex) override;
    void UpdateAbuse() override;
    void RenderAbuse() override;
    void CountAbuseClick() override;
    void FlashlightPress(float x, float y, int32_t pointer) override;
    void FlashlightMove(float x, float y, int32_t pointer) override;
    void AddTouch(float x, float y, int32_t ring) override;
    void GetCursorHotSpot(float* x, float* y) override;
    void PlayNullClick() override;

private:
    // Set once by the constructor and not tested there; the same lifetime rule holds as for the
    // pointer services.
    CHiddenObjectsWorld* m_pWorld;
};

// The services a world owns.
struct SWorldServices {
    // Both members get the same world and their constructors just store the pointer, so a world
    // can pass itself while it is still being built.
    explicit SWorldServices(CHiddenObjectsWorld* world) : pointer(world), objectsManager(world) {}
    CWorldPointerServices pointer;
    CWorldObjectsManagerServices objectsManager;
};
