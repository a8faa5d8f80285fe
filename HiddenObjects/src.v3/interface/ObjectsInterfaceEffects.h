// Click effects: an element of this object (the effect element) played over every item that a
// click fades out, each effect with its own copy of the element's modifier states, drawn right
// after the object of the item, at the item's place and in that object's view, and dropped when
// its animation ends.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

struct C3DModifierState;
class C3DObjectModifier;

struct SClickEffect {
    int32_t nObject;    // the object of the clicked item
    int32_t nElement;   // the clicked item
    int32_t anReserved[4];
    C3DModifierState* apStates[ELEMENT_MODIFIER_SLOTS];   // NULL where the element has no modifier
};

class CObjectsInterfaceEffects : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceEffects(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_EFFECTS, objectIndex, constructValue) {}
    ~CObjectsInterfaceEffects() override;

    void UpdateClickEffects(int32_t) override {}
    // Draws the pending effects of that object's items.
    void RenderClickEffects(int32_t objectIndex) override;
    virtual QSTATUS CreateEffectList();
    // Frees the object flags and every pending effect, and the list.
    virtual QSTATUS DestroyEffectList();
    // Frees every pending effect.
    virtual QSTATUS ClearEffectList();
    virtual QSTATUS FreeEffectRecord(SClickEffect* effect);
    // The effect element's modifiers play their own state again; QS_FAIL without modifiers.
    virtual QSTATUS RewindEffectModifiers();

    // Drops every pending effect (object change, profile load).
    QSTATUS ClearClickEffects() override;
    // Queues an effect over an item; QS_FAIL without the effect element's modifiers,
    // QS_OUTOFMEMORY (the world's last error too) when nothing could be queued.
    QSTATUS AddClickEffect(int32_t objectIndex, int32_t element);
    uint32_t GetPendingCount() const { return m_plistEffects ? (uint32_t)m_plistEffects->GetCount() : 0; }

    QSTATUS Load() override;
    QSTATUS Release() override;
    // The effect element is drawn only over the clicked items, and the object takes no click.
    QSTATUS UpdateElementTransform(int32_t, float, bool) override { return QS_FAIL; }
    QSTATUS OnClick(float, float, int) override { return QS_FAIL; }
    // New object flags, one per object of the game.
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "register_click_effect" names the effect element; other keys are accepted without effect.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    int32_t m_nOwner = -1;
    int32_t m_nEffectElement = -1;   // -1 until "register_click_effect"
    int32_t m_anReserved[4] = {0, 0, 0, 0};
    CFIFOList* m_plistEffects = nullptr;   // of SClickEffect*
    uint8_t* m_pObjectFlags = nullptr;
    uint32_t m_nObjectFlagCount = 0;

private:
    QSTATUS ResetObjectFlags();
    bool SyncEffects(CChunkSync& s);
    // Draws one effect; true when its animation has ended.
    bool DrawEffect(SClickEffect* effect, CObjectsBase* owner);
    C3DObjectModifier* EffectModifier(int slot) const;
};
