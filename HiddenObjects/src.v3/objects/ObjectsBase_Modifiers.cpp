// Element animations: the modifiers file "%s_object_%d.ani.raw" (seven slots per element), the
// play positions kept over a model unload, and the range and mode of an element's modifiers.
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// The table is flat, with ELEMENT_MODIFIER_SLOTS entries per element: with seven slots, slot 3 of
// element 2 is entry 2 * 7 + 3 = 17. A missing table and a bad index give null just as an empty
// slot does, so callers need one test.
C3DObjectModifier* CObjectsBase::GetModifier(int32_t index, int slot) const
{
    if (!m_pModifiers || !IsValidElement(index) || slot < 0 || slot >= ELEMENT_MODIFIER_SLOTS)
        return nullptr;
    return m_pModifiers[(size_t)index * ELEMENT_MODIFIER_SLOTS + slot];
}

// Saves the play position of each modifier in its element, then frees the modifiers and the table.
// The table is gone even when an error is returned, so the caller must drop its pointer either
// way.
QSTATUS CObjectsBase::FreeModifiers(C3DObjectModifier** table, uint32_t count)
{
    // LoadModifiers calls this with a null table after an unload. Returning here keeps the
    // positions which that unload saved.
    if (!table)
        return QS_OK;
    QSTATUS result = QS_OK;
    for (uint32_t i = 0; i < count; i++) {
        SElementInfo* e = GetElement(i);
        SSavedModifier* saved = (SSavedModifier*)QCALLOC(ELEMENT_MODIFIER_SLOTS, sizeof(SSavedModifier));
        // A failed allocation loses only this element's positions. The loop goes on so that the
        // remaining modifiers are still freed, and the error is returned at the end.
        if (!saved) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            result = QS_OUTOFMEMORY;
        }
        if (e) {
            // Positions from an earlier release that were never restored are replaced. The element
            // owns the new block until RestoreSavedModifiers frees it.
            QFREE(e->m_pSavedModifiers);
            e->m_pSavedModifiers = saved;
        } else {
            QFREE(saved);
            saved = nullptr;
        }
        for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++) {
            C3DObjectModifier*& m = table[(size_t)i * ELEMENT_MODIFIER_SLOTS + slot];
            if (!m)
                continue;
            if (saved)
                m->GetPlayPosition(&saved[slot].nRecord, &saved[slot].fTime);
            m->Release();
            delete m;
            m = nullptr;
        }
    }
    QFREE(table);
    return result;
}

// Saved positions are used once and then freed. A slot that was empty when they were saved holds
// zeros, so a modifier now found there is set to record 0, time 0.
void CObjectsBase::RestoreSavedModifiers(SElementInfo* e, int32_t index)
{
    if (!e->m_pSavedModifiers)
        return;
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++)
        if (C3DObjectModifier* m = GetModifier(index, slot))
            m->SetPlayPosition(e->m_pSavedModifiers[slot].nRecord, e->m_pSavedModifiers[slot].fTime);
    QFREE(e->m_pSavedModifiers);
    e->m_pSavedModifiers = nullptr;
}

// Reads the seven slots of every element; a slot word is the record count of its modifier.
static QSTATUS ReadModifierSlots(CStream* stream, CObjectsBase* object, C3DObjectModifier** table, uint32_t count)
{
    WorldContext* ctx = object->m_pContext;
    for (uint32_t i = 0; i < count; i++) {
        for (uint32_t slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++) {
            // A count of 0 leaves the slot null and has no data after it, so the next word is
            // already the count of the next slot.
            uint32_t records = 0;
            if (!stream->Read(&records, 4, 1))
                return QS_FAIL;
            if (!records)
                continue;
            // Refuses a count that the rest of the file cannot hold at four bytes per record,
            // before Load relies on it. With 100 bytes left, 25 records pass and 26 fail; the
            // 64-bit product cannot overflow.
            const int64_t left = stream->GetBytesLeft();
            if (left < 0 || (uint64_t)records * 4 > (uint64_t)left)
                return QS_FAIL;
            C3DObjectModifier* m = CreateObjectModifier(slot, ctx);
            if (!m) {
                ctx->m_nLastError = QS_OUTOFMEMORY;
                return QS_OUTOFMEMORY;
            }
            // Stored before Load, so that a modifier whose loading fails already belongs to the
            // table and is freed with it.
            table[(size_t)i * ELEMENT_MODIFIER_SLOTS + slot] = m;
            const QSTATUS status = m->Load(stream, records);
            if (QFailed(status))
                return status == QS_OUTOFMEMORY ? status : QS_FAIL;
            m->SetObject(object->m_pModel);
            m->SetTarget(i);
        }
    }
    return QS_OK;
}

QSTATUS CObjectsBase::LoadModifiers(const char16_t* name)
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    QSTATUS status = QS_OK;
    CStream* stream = OpenObjectFile(m_pContext, services->GetObjectFileSource(), name, &status);
    if (!stream)
        return status == QS_OUTOFMEMORY ? status : QS_OK;  // a missing file: no animations
    uint32_t count = 0;
    QSTATUS result = QS_OK;
    // The file must state the exact element count, because FreeModifiers later walks the table by
    // m_nElementCount, not by the file's number.
    if (!stream->Read(&count, 4, 1) || count != m_nElementCount) {
        result = QS_FAIL;
    } else if (QFailed(FreeModifiers(m_pModifiers, m_nElementCount))) {
        m_pModifiers = nullptr;
        result = QS_OUTOFMEMORY;
    } else {
        m_pModifiers = (C3DObjectModifier**)QCALLOC((size_t)(count ? count : 1) * ELEMENT_MODIFIER_SLOTS,
                                                    sizeof(C3DObjectModifier*));
        if (!m_pModifiers) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            result = QS_OUTOFMEMORY;
        } else {
            // On failure the partly filled table stays in m_pModifiers. Its unread slots are null
            // from QCALLOC, so FreeModifiers can walk it as usual.
            result = ReadModifierSlots(stream, this, m_pModifiers, count);
        }
    }
    CloseObjectFile(stream);
    return result;
}

// Returns the longest length reported by the element's modifiers: slots giving 30 and 45 return
// 45, and an element without modifiers returns 0.
uint32_t CObjectsBase::SetElementModifiersRange(int32_t index, uint32_t first, uint32_t end, float seconds, bool reset)
{
    uint32_t longest = 0;
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++) {
        C3DObjectModifier* m = GetModifier(index, slot);
        if (!m)
            continue;
        m->SetStatePtr(nullptr);
        const uint32_t length = m->SetRange(first, end, seconds, reset);
        if (length > longest)
            longest = length;
    }
    return longest;
}

void CObjectsBase::SetElementModifiersMode(int32_t index, int32_t mode, bool textureLoops, bool reverse, bool pause,
                                           bool rewind)
{
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++) {
        C3DObjectModifier* m = GetModifier(index, slot);
        if (!m)
            continue;
        m->SetStatePtr(nullptr);
        // Only a play-once animation is affected: its texture slot is set to loop while the other
        // slots keep the once mode.
        const bool loopTexture = slot == SLOT_VERTEX_TEXTURE && textureLoops && mode == MODIFIER_MODE_ONCE;
        m->SetMode(loopTexture ? MODIFIER_MODE_LOOP : mode, rewind);
        m->SetReverse(reverse);
        m->SetPaused(pause);
    }
}

// Sets a random starting position, not a speed, with a separate draw for each modifier. A draw of
// 2147483648 gives 0.05 + 0.9 * 0.5 = 0.5, and results stay between 0.05 and 0.95.
void CObjectsBase::SetElementAnimationRandomSpeed(int32_t index)
{
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++)
        if (C3DObjectModifier* m = GetModifier(index, slot))
            m->SetPosition(0.05f + 0.9f * (float)((double)RandomNext(m_pContext) / 4294967296.0));
}

void CObjectsBase::ApplyElementAnimation(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pAnimations || !e->m_nAnimationCount)
        return;
    // A negative or too large animation number falls back to the first animation.
    const uint32_t current = (e->m_nCurrentAnimation > 0 && (uint32_t)e->m_nCurrentAnimation < e->m_nAnimationCount)
                                 ? (uint32_t)e->m_nCurrentAnimation
                                 : 0;
    const SNamedAnimation& a = e->m_pAnimations[current];
    // One frame plays each modifier to its own end.
    const uint32_t end = a.nLastFrame == a.nFirstFrame ? 0 : a.nLastFrame + 1;
    // The end passed on is one past the last frame: frames 10 to 19 become first 10 and end 20.
    SetElementModifiersRange(index, a.nFirstFrame, end, a.fSeconds, false);
    SetElementModifiersMode(index, a.nMode, e->m_bTextureLoop && e->m_bTextureAnim, e->m_bAnimInverted != 0,
                            e->m_bAnimPaused != 0, false);
}

void CObjectsBase::ApplyAnimations()
{
    if (!m_pModifiers || !m_pModel || !m_pModel->GetMaterialCount())
        return;
    // The saved position goes in after the range and mode, so that it has the last word on where
    // the modifier stands.
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        ApplyElementAnimation((int32_t)i);
        RestoreSavedModifiers(GetElement(i), (int32_t)i);
    }
}
