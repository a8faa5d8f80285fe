// The inventory bar: six slots in one row holding elements of this object, put there by
// onAddInventoryItems and taken out by onRemoveInventoryItems; a slot shows its uses left. An item
// is dragged out with the ordinary drag (a half-transparent copy stays in its slot); each drop the
// drag-drop manager accepts uses one unit, and the last frees the slot.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/interface/InventorySlots.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"

class CObjectsInterfaceToolbarInventory : public CObjectsInterfaceToolbarBase, public IInventoryService {
public:
    CObjectsInterfaceToolbarInventory(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceToolbarBase(context, OBJECT_KIND_INVENTORY, objectIndex, constructValue) {}

    // QS_FAIL when no slot is free, the box is unset or the element is not this object's.
    QSTATUS AddItem(int32_t caller, int32_t element, uint32_t count) override;
    // QS_FAIL when the element is in no slot.
    QSTATUS RemoveItem(int32_t caller, int32_t element) override;
    // One accepted drop: QS_OK when it used the last unit, QS_FAIL when units are left (the item
    // goes back to its slot) or the element is in no slot.
    QSTATUS UseElement(int32_t index) override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    void Render() override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS LoadElementFromProfile(CChunk* chunk, int32_t index) override;
    QSTATUS SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index) override;
    QSTATUS ReloadElementInfos() override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // The toolbar keys; other keys are accepted without effect.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    // "is_empty": true when every slot is free; "is_prev_next": false.
    QSTATUS GetObjectParameters(ScriptCallRecord* call) override;

    // The element the bar shows half-transparent in its slot while it is carried, -1 when none.
    int32_t HeldElement() const;

    CInventorySlots m_slots;

private:
    // The parent link of an element in the drawn model; -2 without a sub-object table.
    int32_t GetParentLink(int32_t index) const;
    bool SetParentLink(int32_t index, int32_t parent);
    void StartFade(int32_t element, uint32_t mode);
};
