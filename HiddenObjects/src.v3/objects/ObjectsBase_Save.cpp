// A game object's state in a profile: the common state with its command lists in the object's
// chunk, its pending messages, item effects and tutorial entries in child chunks, and each
// element's state with its modifiers and their play positions in the element's chunk and its
// children. Each piece is one routine that writes or reads through the chunk sync helper; every
// count and index read back is checked against what the object has.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t STATE_OPENING_MARKER = 0xFACEFEED;
constexpr uint32_t STATE_CLOSING_MARKER = 0xCAFEBABE;

enum : int32_t {
    CHUNK_ELEMENT_MODIFIERS = 20002,
    CHUNK_ELEMENT_PLAY_POSITIONS = 20003,
    CHUNK_OBJECT_MESSAGES = 20004,
    CHUNK_OBJECT_EFFECTS = EFFECTS_PROFILE_CHUNK,
    CHUNK_OBJECT_TUTO_ENTRIES = 20006,
};

// Least saved bytes of a message and of a tutorial entry (empty texts), of a group member and of
// a play position; the saved running state of a modifier.
constexpr uint32_t STRING_MIN_SIZE = 4;
constexpr uint32_t MESSAGE_MIN_SIZE = STRING_MIN_SIZE + 8;
constexpr uint32_t TUTO_ENTRY_MIN_SIZE = TUTO_ENTRY_WORDS * 4 + 2 * STRING_MIN_SIZE;
constexpr uint32_t GROUP_MEMBER_SIZE = 4;
constexpr uint32_t PLAY_POSITION_SIZE = 8;
constexpr uint32_t MODIFIER_STATE_SIZE = 32;

QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n", "ObjectsBase_Save",
                        line);
}

// The status of a failed load: out of memory (also the world's last status) or a failure.
QSTATUS LoadFailure(WorldContext* ctx, const CChunkSync& s, int line)
{
    if (!s.OutOfMemory())
        return Report(ctx, line);
    ctx->m_nLastError = QS_OUTOFMEMORY;
    return QS_OUTOFMEMORY;
}

// A float of the state; one read back must be a number.
bool SyncFloat(CChunkSync& s, float& v)
{
    return s.Float(v) && s.Check(s.IsSaving() || std::isfinite(v));
}

bool SyncVector(CChunkSync& s, C3DVector& v)
{
    SyncFloat(s, v.x);
    SyncFloat(s, v.y);
    return SyncFloat(s, v.z);
}

// A presence byte (0 or 1 only) and, when 1, the list; a list read back is made when missing.
bool SyncCommandList(CChunkSync& s, CObjectsBase& o, CCommandList*& list)
{
    uint8_t present = list != nullptr;
    if (!s.U8(present) || !s.Check(present <= 1) || !present)
        return s.Ok();
    if (s.IsSaving())
        return s.Check(QSucceeded(list->SaveToProfile(nullptr, s.GetChunk())));
    if (!list && !(list = new (std::nothrow) CCommandList(o.m_pContext)))
        return s.FailOutOfMemory();
    const QSTATUS status = list->LoadFromProfile(s.GetChunk());
    return status == QS_OUTOFMEMORY ? s.FailOutOfMemory() : s.Check(QSucceeded(status));
}

// The per-element lists: a stored count other than the element count would put lists outside
// the arrays. Arrays not made yet save as lists that are all absent.
bool SyncElementCommandLists(CChunkSync& s, CObjectsBase& o, CCommandList** lists)
{
    uint32_t count = o.m_nElementCount;
    if (!s.U32(count) || !s.Check(count == o.m_nElementCount))
        return false;
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        CCommandList* none = nullptr;
        SyncCommandList(s, o, lists ? lists[i] : none);
    }
    return s.Ok();
}

bool SyncMarker(CChunkSync& s, uint32_t expected)
{
    uint32_t marker = expected;
    return s.U32(marker) && s.Check(marker == expected);
}

bool SyncCommonState(CChunkSync& s, CObjectsBase& o)
{
    SyncMarker(s, STATE_OPENING_MARKER);
    s.I32(o.m_nMouseConfig);
    s.U8(o.m_bLevel);
    SyncFloat(s, o.m_fOpacity);
    s.Index(o.m_nDraggedElement, o.m_nElementCount);
    s.Index(o.m_nTurnElement, o.m_nElementCount);
    s.U8(o.m_cDrawLayer);
    SyncFloat(s, o.m_fBrightness);
    s.U32(o.m_hPositionMove);
    SyncVector(s, o.m_vPositionMove);
    s.I32(o.m_nCurrentPosition);
    s.I32(o.m_nStartState);
    s.I32(o.m_nLoadedStep);
    s.U32(o.m_nObjectFlags);
    s.U8(o.m_bFinished);
    SyncElementCommandLists(s, o, o.m_ppElementClicked);
    SyncElementCommandLists(s, o, o.m_ppElementAnimation);
    for (CCommandList** list : {&o.m_pClickedList, &o.m_pDraggedList, &o.m_pTurnedList, &o.m_pLoadedList})
        SyncCommandList(s, o, *list);
    return SyncMarker(s, STATE_CLOSING_MARKER);
}

// ---------------------------------------------------------------------------------------------
// Child chunks of the object

bool SyncMessage(CChunkSync& s, SObjectMessage& m)
{
    s.StringA(m.pszText, false);
    s.I32(m.nValueA);
    return s.I32(m.nValueB);
}

// The pending messages in queue order; read back, they are posted again.
bool SyncMessages(CChunkSync& s, CObjectsBase& o)
{
    uint32_t count = (uint32_t)o.m_listMessages.GetCount();
    if (!s.Count(count, MESSAGE_MIN_SIZE))
        return false;
    if (s.IsSaving()) {
        for (uintptr_t v = o.m_listMessages.GetFirst(); v && s.Ok(); v = o.m_listMessages.GetNext())
            SyncMessage(s, *(SObjectMessage*)v);
        return s.Ok();
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        SObjectMessage m = {};
        if (!SyncMessage(s, m)) {
            QFREE(m.pszText);
            break;
        }
        if (QFailed(o.PostObjectMessage(m.pszText, m.nValueA, m.nValueB)))
            return s.FailOutOfMemory();
    }
    return s.Ok();
}

// The item effects; an object without an effect list saves an empty one and reads one past.
bool SyncEffects(CChunkSync& s, CObjectsBase& o)
{
    SSharedEffects passedOver;
    ResetSharedEffects(&passedOver);
    CEffectManager none(o.m_pContext, &passedOver);
    CEffectManager* effects = o.m_pEffects ? o.m_pEffects : &none;
    const QSTATUS status =
        s.IsSaving() ? effects->SaveToProfile(nullptr, s.GetChunk()) : effects->LoadFromProfile(s.GetChunk());
    return status == QS_OUTOFMEMORY ? s.FailOutOfMemory() : s.Check(QSucceeded(status));
}

bool SyncTutoEntry(CChunkSync& s, STutoEntryRecord& r)
{
    for (uint32_t& word : r.anWords)
        s.U32(word);
    s.StringA(r.apszTexts[0], false);
    return s.StringA(r.apszTexts[1], false);
}

// The owner and item objects exist and the item element is -1 or one of the item object's.
bool IsTutoEntryInRange(CObjectServices* services, const STutoEntryRecord& r)
{
    const uint32_t objects = (uint32_t)services->GetObjectCount();
    if (r.anWords[TUTO_WORD_OWNER] >= objects || r.anWords[TUTO_WORD_OBJECT] >= objects)
        return false;
    const int32_t elements = services->GetObjectElementCount((int32_t)r.anWords[TUTO_WORD_OBJECT]);
    const int32_t element = (int32_t)r.anWords[TUTO_WORD_ELEMENT];
    return element == -1 || (element >= 0 && element < elements);
}

// The pending tutorial entries in list order (done ones are not kept); read back, each is
// appended as pending.
bool SyncTutoEntries(CChunkSync& s, CObjectsBase& o)
{
    CObjectServices* services = o.Services();
    CFIFOList& list = o.m_listTutoEntries;
    STutoEntryRecord r;
    // Entries are read and made through the services only.
    if (s.IsSaving()) {
        if (!s.Check(services || !list.GetFirst()))
            return false;
        uint32_t count = 0;
        for (uintptr_t v = list.GetFirst(); v; v = list.GetNext()) {
            services->GetTutoEntryRecord(v, &r);
            count += r.bDone == 0;
        }
        s.U32(count);
        for (uintptr_t v = list.GetFirst(); v && s.Ok(); v = list.GetNext()) {
            services->GetTutoEntryRecord(v, &r);
            if (!r.bDone)
                SyncTutoEntry(s, r);
        }
        return s.Ok();
    }
    uint32_t count = 0;
    if (!s.Count(count, TUTO_ENTRY_MIN_SIZE) || !s.Check(services || count == 0))
        return false;
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        r = STutoEntryRecord{};
        if (SyncTutoEntry(s, r) && s.Check(IsTutoEntryInRange(services, r))) {
            const uintptr_t entry = services->MakeTutoEntry(&r);
            if (!entry || QFailed(list.AddTail(entry))) {
                services->FreeTutoEntry(entry);
                s.FailOutOfMemory();
            }
        }
        QFREE(r.apszTexts[0]);
        QFREE(r.apszTexts[1]);
    }
    return s.Ok();
}

struct ObjectChildChunkRow {
    int32_t nId;
    bool (*pfnSync)(CChunkSync& sync, CObjectsBase& object);
};

// In the order a save writes them, after the object's own state.
const ObjectChildChunkRow ObjectChildChunkTable[] = {
    {CHUNK_OBJECT_MESSAGES, SyncMessages},
    {CHUNK_OBJECT_EFFECTS, SyncEffects},
    {CHUNK_OBJECT_TUTO_ENTRIES, SyncTutoEntries},
};

// ---------------------------------------------------------------------------------------------
// Elements

// The members of the element's item group: element indexes of the object, at most one each.
bool SyncGroup(CChunkSync& s, CObjectsBase& o, SElementInfo& e)
{
    uint32_t count = e.m_nGroupCount;
    if (!s.Count(count, GROUP_MEMBER_SIZE) || !s.Check(count <= o.m_nElementCount))
        return false;
    if (s.IsLoading()) {
        QFREE(e.m_pGroup);
        e.m_pGroup = nullptr;
        e.m_nGroupCount = 0;
        if (count && !(e.m_pGroup = (int32_t*)QCALLOC(count, sizeof(int32_t))))
            return s.FailOutOfMemory();
        e.m_nGroupCount = count;
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++)
        s.Index(e.m_pGroup[i], o.m_nElementCount) && s.Check(s.IsSaving() || e.m_pGroup[i] >= 0);
    return s.Ok();
}

// The element's fields. Read back, the drag offset is applied only to a strip drag, and the turn
// angle and the float after it are not applied.
bool SyncElementState(CChunkSync& s, CObjectsBase& o, SElementInfo& e)
{
    C3DVector dragOffset = e.m_vDragOffset;
    float turnAngle = e.m_fTurnAngle, turnFactor = e.m_fTurnFactor;
    uint8_t spareByte = 0;
    SyncVector(s, e.m_vPivot);
    SyncVector(s, e.m_vAnchor);
    SyncVector(s, dragOffset);
    SyncFloat(s, turnAngle);
    SyncFloat(s, turnFactor);
    s.U32(e.m_nFlags);
    s.U8(e.m_bTransformDone);
    s.U8(e.m_bSkipMesh);
    s.U8(e.m_bNoPointer);
    s.I32(e.m_nDrawOrderOverride);
    s.U32(e.m_nClickSound);
    s.U8(e.m_bLoadOnClick);
    s.U32(e.m_nMode);
    s.U32(e.m_hFade);
    SyncFloat(s, e.m_fAlpha);
    s.U32(e.m_hEffect);
    SyncFloat(s, e.m_fOpacityFactor);
    s.Index(e.m_nDragPartner, o.m_nElementCount);
    s.Index(e.m_nDrawInstead, o.m_nElementCount);
    s.U32(e.m_hDropTarget);
    s.U32(e.m_nDropRefs);
    s.U32(e.m_hPositionMove);
    SyncVector(s, e.m_vPositionMove);
    SyncFloat(s, e.m_fSnap);
    s.I32(e.m_nRotationStep);
    s.U32(e.m_hRotation);
    SyncFloat(s, e.m_fRotation);
    s.U32(e.m_nRotationWord);
    s.U32(e.m_hScale);
    SyncFloat(s, e.m_fScale);
    s.I32(e.m_nCurrentPosition);
    s.I32(e.m_nCurrentRotation);
    s.I32(e.m_nCurrentScale);
    for (uint8_t* b : {&e.m_bPositionMoving, &e.m_bRotating, &e.m_bScaling, &e.m_bAnimStopped, &e.m_bAnimInverted,
                       &e.m_bAnimPaused, &e.m_bAnimResumed, &spareByte})
        s.U8(*b);
    s.I32(e.m_nCurrentAnimation);
    s.U32(e.m_nLayerMask);
    SyncFloat(s, e.m_fElementBrightness);
    s.I32(e.m_nTextIndex);
    s.U32(e.m_nTextColor);
    s.U8(e.m_bTextColor);
    s.I32(e.m_nScore);
    s.I32(e.m_nScoreParam);
    SyncGroup(s, o, e);
    s.U8(e.m_bGroupFlag);
    if (s.IsLoading() && s.Ok() && (e.m_nMode & (ELEMENT_MODE_STRIP_X | ELEMENT_MODE_STRIP_Y)))
        e.m_vDragOffset = dragOffset;
    return s.Ok();
}

// The running state of one modifier; read with no modifier to receive it, the record is passed
// over.
bool SyncModifierState(CChunkSync& s, C3DObjectModifier* modifier)
{
    uint8_t bytes[MODIFIER_STATE_SIZE] = {};
    if (s.IsSaving()) {
        CStreamStatic out(STREAM_MEMORY | STREAM_WRITE, bytes, sizeof(bytes), 0);
        const bool written = QSucceeded(out.Open()) && QSucceeded(modifier->SaveState(&out));
        out.Close();
        if (!s.Check(written))
            return false;
    }
    if (!s.Bytes(bytes, sizeof(bytes)) || s.IsSaving() || !modifier)
        return s.Ok();
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes, sizeof(bytes), 0);
    const bool read = QSucceeded(in.Open()) && QSucceeded(modifier->LoadState(&in));
    in.Close();
    return s.Check(read);
}

// A presence byte, then the seven slots each behind its own presence byte. The modifiers are
// written when the object has its modifier table (its model is loaded); *synced tells whether
// they were written or read.
bool SyncElementModifiers(CChunkSync& s, CObjectsBase& o, int32_t index, bool* synced)
{
    *synced = false;
    uint8_t present = o.IsModelLoaded() && o.m_pModifiers;
    if (!s.U8(present) || !s.Check(present <= 1) || !present)
        return s.Ok();
    uint32_t slots = ELEMENT_MODIFIER_SLOTS;
    if (!s.U32(slots) || !s.Check(slots == ELEMENT_MODIFIER_SLOTS))
        return false;
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS && s.Ok(); slot++) {
        C3DObjectModifier* modifier = o.GetModifier(index, slot);
        uint8_t held = modifier != nullptr;
        if (s.U8(held) && s.Check(held <= 1) && held)
            SyncModifierState(s, modifier);
    }
    *synced = s.Ok();
    return s.Ok();
}

// The play position of each modifier slot: 7 pairs, or 0 for none. Read back, the pairs become
// the element's kept play positions.
bool SyncPlayPositions(CChunkSync& s, SElementInfo& e, SSavedModifier* pairs)
{
    uint32_t count = pairs ? ELEMENT_MODIFIER_SLOTS : 0;
    if (!s.Count(count, PLAY_POSITION_SIZE) || !s.Check(count == 0 || count == ELEMENT_MODIFIER_SLOTS))
        return false;
    if (s.IsLoading() && count) {
        if (!(pairs = (SSavedModifier*)QCALLOC(count, sizeof(SSavedModifier))))
            return s.FailOutOfMemory();
        e.m_pSavedModifiers = pairs;
    }
    for (uint32_t slot = 0; slot < count; slot++) {
        s.U32(pairs[slot].nRecord);
        SyncFloat(s, pairs[slot].fTime);
    }
    return s.Ok();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The object

QSTATUS CObjectsBase::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!document || !chunk)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    if (!SyncCommonState(s, *this))
        return Report(m_pContext, __LINE__);
    if (QFailed(SaveExtraToProfile(document, chunk)))
        return Report(m_pContext, __LINE__);
    for (const ObjectChildChunkRow& row : ObjectChildChunkTable) {
        CChunkSync child(document->CreateChunk(row.nId, chunk), true);
        if (!row.pfnSync(child, *this))
            return Report(m_pContext, __LINE__);
    }
    return QS_OK;
}

QSTATUS CObjectsBase::LoadFromProfile(CChunk* chunk)
{
    FlushMessages();
    ReleaseCommandLists();
    FreeTutoEntries();
    if (!chunk || QFailed(AllocateElementCommandLists()))
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, false);
    if (!SyncCommonState(s, *this))
        return LoadFailure(m_pContext, s, __LINE__);
    // The element chunks are read by the profile manager afterwards.
    for (CChunk* child = chunk->ReadFirstChild(); child; child = chunk->ReadNextChild()) {
        for (const ObjectChildChunkRow& row : ObjectChildChunkTable) {
            if (row.nId != child->GetId())
                continue;
            CChunkSync c(child, false);
            if (!row.pfnSync(c, *this))
                return LoadFailure(m_pContext, c, __LINE__);
        }
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Elements

QSTATUS CObjectsBase::SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index)
{
    SElementInfo* e = IsValidElement(index) ? GetElement((uint32_t)index) : nullptr;
    if (!document || !chunk || !e)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    if (!SyncElementState(s, *this, *e))
        return Report(m_pContext, __LINE__);
    CChunkSync modifiers(document->CreateChunk(CHUNK_ELEMENT_MODIFIERS, chunk), true);
    bool written = false;
    if (!SyncElementModifiers(modifiers, *this, index, &written))
        return Report(m_pContext, __LINE__);
    // Live modifiers give their play positions; an unloaded model's are those kept.
    SSavedModifier live[ELEMENT_MODIFIER_SLOTS] = {};
    for (int slot = 0; written && slot < ELEMENT_MODIFIER_SLOTS; slot++)
        if (C3DObjectModifier* m = GetModifier(index, slot))
            m->GetPlayPosition(&live[slot].nRecord, &live[slot].fTime);
    CChunkSync positions(document->CreateChunk(CHUNK_ELEMENT_PLAY_POSITIONS, chunk), true);
    if (!SyncPlayPositions(positions, *e, written ? live : e->m_pSavedModifiers))
        return Report(m_pContext, __LINE__);
    return QS_OK;
}

QSTATUS CObjectsBase::LoadElementFromProfile(CChunk* chunk, int32_t index)
{
    SElementInfo* e = IsValidElement(index) ? GetElement((uint32_t)index) : nullptr;
    if (!chunk || !e)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, false);
    if (!SyncElementState(s, *this, *e))
        return LoadFailure(m_pContext, s, __LINE__);
    bool restored = false;
    for (CChunk* child = chunk->ReadFirstChild(); child; child = chunk->ReadNextChild()) {
        CChunkSync c(child, false);
        if (child->GetId() == CHUNK_ELEMENT_MODIFIERS) {
            // Without a modifier table (the model is not loaded) the states have nowhere to go:
            // the play positions that follow are kept for the model's next load instead.
            if (!IsModelLoaded() || !m_pModifiers)
                continue;
            if (!SyncElementModifiers(c, *this, index, &restored))
                return LoadFailure(m_pContext, c, __LINE__);
            if (restored)
                ApplyElementAnimation(index);
        } else if (child->GetId() == CHUNK_ELEMENT_PLAY_POSITIONS) {
            QFREE(e->m_pSavedModifiers);
            e->m_pSavedModifiers = nullptr;
            if (restored)
                continue;
            if (!SyncPlayPositions(c, *e, nullptr))
                return LoadFailure(m_pContext, c, __LINE__);
            // A loaded model takes them at once.
            if (IsModelLoaded() && m_pModifiers)
                RestoreSavedModifiers(e, index);
        }
    }
    // A record written while the model was not loaded holds none of the element's effect.
    RestartMissingEffect(index);
    return QS_OK;
}
