/*
 * Queues and plays one-shot animations of a single element over clicked items. AddClickEffect
 * gives each effect its own copy of the element's modifier states and flags the item's object;
 * RenderClickEffects then lends those copies to the shared modifiers for one draw, and frees the
 * effect once its animation has finished. Since the modifiers only borrow the copies, they must be
 * rewound to their own state before a copy is freed. The script chooses the element, PrepareRun
 * makes the object flags, and the profile keeps the owner and element but no pending effects.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

CObjectsInterfaceEffects::~CObjectsInterfaceEffects()
{
    DestroyEffectList();
}

C3DObjectModifier* CObjectsInterfaceEffects::EffectModifier(int slot) const
{
    // NULL covers three cases: no modifiers yet, no valid effect element, or no modifier in this
    // slot. Callers skip the slot.
    return m_pModifiers && IsValidElement(m_nEffectElement) ? GetModifier(m_nEffectElement, slot) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The pending list

QSTATUS CObjectsInterfaceEffects::CreateEffectList()
{
    // A list that already exists is kept with its effects, so Load and AddClickEffect may both
    // call this.
    if (m_plistEffects)
        return QS_OK;
    m_plistEffects = new (std::nothrow) CFIFOList();
    if (!m_plistEffects) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::FreeEffectRecord(SClickEffect* effect)
{
    // Frees the state copies only; the record itself belongs to the caller, who deletes it
    // afterwards.
    for (C3DModifierState*& state : effect->apStates) {
        QFREE(state);
        state = nullptr;
    }
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::ClearEffectList()
{
    if (!m_plistEffects)
        return QS_OK;
    // The list stores the records as plain integers and frees none of them. Until RemoveAll it
    // still holds the addresses of deleted records, so nothing may walk it in between.
    for (uintptr_t v = m_plistEffects->GetFirst(); v; v = m_plistEffects->GetNext()) {
        SClickEffect* effect = (SClickEffect*)v;
        FreeEffectRecord(effect);
        delete effect;
    }
    m_plistEffects->RemoveAll();
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::DestroyEffectList()
{
    // The flags go with the list, so RenderClickEffects draws nothing until ResetObjectFlags has
    // made new ones.
    QFREE(m_pObjectFlags);
    m_pObjectFlags = nullptr;
    m_nObjectFlagCount = 0;
    ClearEffectList();
    delete m_plistEffects;
    m_plistEffects = nullptr;
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::RewindEffectModifiers()
{
    if (!m_pModifiers)
        return QS_FAIL;
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++)
        if (C3DObjectModifier* modifier = EffectModifier(slot))
            modifier->SetStatePtr(nullptr);
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::ClearClickEffects()
{
    // Rewind first: a modifier may still point at a state copy that ClearEffectList is about to
    // free.
    RewindEffectModifiers();
    return ClearEffectList();
}

QSTATUS CObjectsInterfaceEffects::ResetObjectFlags()
{
    // Pointer and count are cleared together before anything can return early, so a game without
    // objects or a failed allocation leaves no flags and a count of 0.
    QFREE(m_pObjectFlags);
    m_pObjectFlags = nullptr;
    m_nObjectFlagCount = 0;
    const int32_t objects = Services()->GetObjectCount();
    if (objects <= 0)
        return QS_OK;
    m_pObjectFlags = (uint8_t*)QALLOC((size_t)objects);
    if (!m_pObjectFlags) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    std::memset(m_pObjectFlags, 0, (size_t)objects);
    m_nObjectFlagCount = (uint32_t)objects;
    return QS_OK;
}

QSTATUS CObjectsInterfaceEffects::AddClickEffect(int32_t objectIndex, int32_t element)
{
    if (!m_pModifiers || !IsValidElement(m_nEffectElement))
        return QS_FAIL;
    if (!m_plistEffects && QFailed(CreateEffectList()))
        return QS_OUTOFMEMORY;
    // The empty braces set all state pointers to NULL, so FreeEffectRecord can clean up a record
    // that was only partly filled.
    SClickEffect* effect = new (std::nothrow) SClickEffect{objectIndex, element, {-1, 0, 0, 0}, {}};
    bool ok = effect != nullptr;
    for (int slot = 0; ok && slot < ELEMENT_MODIFIER_SLOTS; slot++) {
        C3DObjectModifier* modifier = EffectModifier(slot);
        if (!modifier)
            continue;
        C3DModifierState* copy = (C3DModifierState*)QALLOC(sizeof(C3DModifierState));
        if (!(ok = copy != nullptr))
            break;
        // Detaching first makes GetState return the modifier's own state and not the copy of
        // another effect.
        modifier->SetStatePtr(nullptr);
        *copy = *modifier->GetState();
        // Every effect plays from the first frame of the element's animation.
        const uint32_t start = copy->nStartKey < modifier->GetKeyCount() ? copy->nStartKey : 0;
        // The start key falls back to 0 when it is out of range: with 3 keys, a start key of 2 is
        // used as it is, while 5 starts at key 0.
        if (const C3DModifierKey* keys = modifier->GetKeys()) {
            copy->nRecord = keys[start].nRecord;
            copy->fTime = keys[start].fTime;
        }
        // The source state may already have finished or been applied; without clearing these flags
        // the new effect could end at once.
        copy->nFlags &= ~(MODIFIER_FLAG_FINISHED | MODIFIER_FLAG_APPLIED);
        effect->apStates[slot] = copy;
    }
    if (ok)
        ok = QSucceeded(m_plistEffects->AddTail((uintptr_t)effect));
    // A missing record, a missing state copy and a failed AddTail all end here, with nothing
    // queued and nothing left allocated.
    if (!ok) {
        if (effect) {
            FreeEffectRecord(effect);
            delete effect;
        }
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Before the next start the flags are gone: the effect waits without its flag.
    if (m_pObjectFlags && objectIndex >= 0 && (uint32_t)objectIndex < m_nObjectFlagCount)
        m_pObjectFlags[objectIndex] = 1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool CObjectsInterfaceEffects::DrawEffect(SClickEffect* effect, CObjectsBase* owner)
{
    const int32_t index = m_nEffectElement;
    SElementInfo* e = GetElement((uint32_t)index);
    // The modifiers are shared by all effects, so this effect's states are attached for this draw;
    // RenderClickEffects detaches them afterwards.
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++)
        if (C3DObjectModifier* modifier = EffectModifier(slot))
            if (effect->apStates[slot])
                modifier->SetStatePtr(effect->apStates[slot]);
    // The element's own position and pivot are zeroed so that they don't shift it away from the
    // item whose place is added below.
    if (e->m_pPositions && e->m_nPositionCount)
        e->m_pPositions[0].x = e->m_pPositions[0].y = e->m_pPositions[0].z = 0.0f;
    e->m_vPivot = {0.0f, 0.0f, 0.0f};
    // The base version is named explicitly because this class's own UpdateElementTransform always
    // answers QS_FAIL.
    CObjectsInterfaceBase::UpdateElementTransform(index, 1.0f, true);
    // Without the owner or the item nothing is drawn, but the finished flag is still returned, so
    // the effect can leave the list.
    const SElementInfo* item = owner ? owner->GetElement((uint32_t)effect->nElement) : nullptr;
    if (item) {
        C3DMath* math = WorldMath(m_pContext);
        const C3DMatrix world = e->m_mWorld;
        C3DMatrix placed;
        C3DMatrix toItem;
        math->Identity(&toItem);
        // Only the translation of the item is taken; its rotation and scale don't reach the
        // effect.
        toItem.m[12] = item->m_mWorld.m[12];
        toItem.m[13] = item->m_mWorld.m[13];
        toItem.m[14] = item->m_mWorld.m[14];
        math->Multiply(&placed, &world, &toItem);
        e->m_mWorld = placed;
        math->Multiply(&e->m_mWorldView, &placed, owner->GetElementViewMatrix(effect->nElement));
        DrawElement(index);
    }
    return e->m_bAnimFinished != 0;
}

void CObjectsInterfaceEffects::RenderClickEffects(int32_t objectIndex)
{
    // The flag spares objects that had no effect the walk through the list. It stays set after the
    // last effect ends, so the list may also be walked without a match.
    if (objectIndex < 0 || !m_pObjectFlags || (uint32_t)objectIndex >= m_nObjectFlagCount ||
        !m_pObjectFlags[objectIndex] || !m_plistEffects || !m_bModelLoaded || !IsValidElement(m_nEffectElement))
        return;
    CObjectsBase* owner = WorldObject(m_pContext, objectIndex);
    uintptr_t v = m_plistEffects->GetFirst();
    while (v) {
        SClickEffect* effect = (SClickEffect*)v;
        if (effect->nObject != objectIndex) {
            v = m_plistEffects->GetNext();
            continue;
        }
        const bool ended = DrawEffect(effect, owner);
        // Must come before the record is freed below, or the modifiers would keep pointers into
        // freed states.
        RewindEffectModifiers();
        if (!ended) {
            v = m_plistEffects->GetNext();
            continue;
        }
        FreeEffectRecord(effect);
        delete effect;
        // RemoveCurrent already gives the entry to go on with; a GetNext after it would skip one.
        v = m_plistEffects->RemoveCurrent();
    }
}

// ---------------------------------------------------------------------------------------------
// Life

QSTATUS CObjectsInterfaceEffects::Load()
{
    if (QFailed(CObjectsInterfaceBase::Load()))
        return QS_FAIL;
    return CreateEffectList();
}

QSTATUS CObjectsInterfaceEffects::Release()
{
    // The modifiers are still at hand here, so they are rewound before the copies are freed and
    // before the base releases its part.
    RewindEffectModifiers();
    DestroyEffectList();
    return CObjectsInterfaceBase::Release();
}

QSTATUS CObjectsInterfaceEffects::PrepareRun()
{
    return ResetObjectFlags();
}

QSTATUS CObjectsInterfaceEffects::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    if (std::strcmp(CallText(call, 0), "register_click_effect") != 0)
        return QS_HANDLED;
    const int32_t element = ElementOfValue(call);
    if (element < 0)
        return QS_FAIL;
    // Modifiers load with the model: before it the element is only named.
    if (m_pModifiers)
        RewindEffectModifiers();
    // Pending effects hold states copied from the former element. The rewind above had to run
    // before m_nEffectElement changes, since EffectModifier finds the modifiers through it.
    DestroyEffectList();
    if (QFailed(CreateEffectList()))
        return QS_FAIL;
    m_nOwner = m_nObjectIndex;
    m_nEffectElement = element;
    m_anReserved[0] = -1;
    m_anReserved[1] = m_anReserved[2] = m_anReserved[3] = 0;
    return QS_HANDLED;
}

bool CObjectsInterfaceEffects::SyncEffects(CChunkSync& s)
{
    // Both indexes are checked as copies, so a bad element doesn't leave a new owner beside the
    // old element.
    int32_t owner = m_nOwner, element = m_nEffectElement;
    if (!s.Index(owner, SceneObjectCount()) || !s.Index(element, m_nElementCount))
        return false;
    if (s.IsLoading()) {
        m_nOwner = owner;
        m_nEffectElement = element;
    }
    return true;
}

QSTATUS CObjectsInterfaceEffects::LoadFromProfile(CChunk* chunk)
{
    // Pending effects are dropped while m_nEffectElement still names the element whose modifiers
    // they use; the record read below may change it.
    ClearClickEffects();
    if (QFailed(ResetObjectFlags()))
        return QS_OUTOFMEMORY;
    return LoadOwnRecord(CObjectsInterfaceBase::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncEffects(s); });
}

QSTATUS CObjectsInterfaceEffects::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceBase::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncEffects(s); });
}
