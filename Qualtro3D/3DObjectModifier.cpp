/*
 * Plays timed records back onto a 3D object as scale, position, rotation, alpha, colour, vertex
 * positions or texture coordinates. Create or Load fills the records and a list of keys, which are
 * (record, time) marks used to choose a play range. Evaluate is then called once per frame:
 * Advance moves the time in the shared m_pState and returns the fraction within the current
 * record, BlendPair picks the two records to mix, and the result goes to the caller or into the
 * object's vertices. Simple kinds store flat 32-bit words with the duration first; vertex kinds
 * store a duration and a float array per record.
 */
#include "Qualtro3D/3DObjectModifier.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Value words that follow the duration, indexed by modifier type. The stride of a record is one
// more: three value words make records of four words.
const uint32_t kRecordWords[MODIFIER_KIND_COUNT] = {1, 3, 3, 1, 1, 0, 0};

float AsFloat(uint32_t w)
{
    // Copies the bits instead of casting the pointer, which would break the aliasing rules.
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// Zero, negative, infinite and NaN durations fail. Advance divides by durations and subtracts
// them, so Load admits no others.
bool ValidDuration(float d) { return d > 0.0f && std::isfinite(d); }

}  // namespace

// NULL means either an unknown type or no memory; the caller gets no further distinction from
// here.
C3DObjectModifier* CreateObjectModifier(uint32_t type, WorldContext* context)
{
    switch (type) {
    case MODIFIER_SCALE: return new (std::nothrow) C3DObjectModifierScale(context);
    case MODIFIER_POSITION: return new (std::nothrow) C3DObjectModifierPosition(context);
    case MODIFIER_ROTATION: return new (std::nothrow) C3DObjectModifierRotation(context);
    case MODIFIER_ALPHA: return new (std::nothrow) C3DObjectModifierDirectAlpha(context);
    case MODIFIER_COLOR: return new (std::nothrow) C3DObjectModifierDirectColor(context);
    case MODIFIER_VERTEX_POSITION: return new (std::nothrow) C3DObjectModifierVertexPosition(context);
    case MODIFIER_VERTEX_TEXTURE: return new (std::nothrow) C3DObjectModifierVertexTexture(context);
    default: return NULL;
    }
}

// Playback code goes through m_pState, which starts out on the modifier's own m_state. A type
// outside the table gets zero value words rather than a read past its end.
C3DObjectModifier::C3DObjectModifier(WorldContext* context, uint32_t type)
    : m_pContext(context), m_nType(type), m_pState(&m_state), m_fKeyDuration(1.0f), m_nKeys(0), m_pKeys(NULL),
      m_nRecords(0), m_pObject(NULL), m_nTarget(0), m_nRecordWords(type < MODIFIER_KIND_COUNT ? kRecordWords[type] : 0),
      m_pRecords(NULL), m_nTriangles(0), m_pVertexRecords(NULL)
{
    m_state.nMode = MODIFIER_MODE_LOOP_BLEND;
    m_state.fSpeed = 1.0f;
    m_state.nStartKey = 0;
    m_state.nEndKey = 0;
    m_state.nRecord = 0;
    m_state.fTime = 0.0f;
    m_state.nFlags = 0;
}

C3DObjectModifier::~C3DObjectModifier() {}

void C3DObjectModifier::StoreOutOfMemory()
{
    if (m_pContext)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
}

const uint32_t* C3DObjectModifier::GetRecordData(uint32_t record) const
{
    if (!m_pRecords || record >= m_nRecords)
        return NULL;
    // Record 2 with three value words starts at word 2 * 4 = 8. Word 0 of a record is its duration
    // and the values begin at word 1.
    return m_pRecords + (size_t)record * (1 + m_nRecordWords);
}

const C3DModifierVertexRecord* C3DObjectModifier::GetVertexRecord(uint32_t record) const
{
    if (!m_pVertexRecords || record >= m_nRecords)
        return NULL;
    return &m_pVertexRecords[record];
}

float C3DObjectModifier::RecordFloat(uint32_t record, uint32_t word) const
{
    const uint32_t* r = GetRecordData(record);
    return r ? AsFloat(r[word]) : 0.0f;
}

void C3DObjectModifier::ReleaseRecords()
{
    if (m_pRecords) {
        QFREE(m_pRecords);
        m_pRecords = NULL;
    }
    if (m_pVertexRecords) {
        // Needs m_nRecords to still match the array, so callers must reset the count after this
        // call, not before. Null triangle pointers are skipped, which lets a half-loaded set be
        // freed.
        for (uint32_t i = 0; i < m_nRecords; i++)
            if (m_pVertexRecords[i].pTriangles)
                QFREE(m_pVertexRecords[i].pTriangles);
        QFREE(m_pVertexRecords);
        m_pVertexRecords = NULL;
    }
}

QSTATUS C3DObjectModifier::Release()
{
    if (m_pKeys) {
        QFREE(m_pKeys);
        m_pKeys = NULL;
    }
    ReleaseRecords();
    m_nKeys = 0;
    m_nRecords = 0;
    m_nTriangles = 0;
    return QS_OK;
}

float C3DObjectModifier::GetRecordDuration(uint32_t record)
{
    if (record >= m_nRecords)
        return 0.0f;
    if (IsVertexKind())
        return m_pVertexRecords ? m_pVertexRecords[record].fDuration : 0.0f;
    return RecordFloat(record, 0);
}

// Makes the key list from the record durations. Each record gets a key at time 0 and, except for
// the last, one more at every multiple of keyDuration below its duration. With keyDuration 1 and
// durations 2.5 and 1 the keys are (0, 0), (0, 1), (0, 2), (1, 0). The list is cut at keyCapacity,
// and a capacity of 0 leaves no keys, in which case Advance finishes at once.
QSTATUS C3DObjectModifier::Build(C3DObject* object, uint32_t target, uint32_t recordCount, uint32_t keyCapacity,
                                 float keyDuration)
{
    m_pObject = object;
    m_nTarget = target;
    m_nRecords = recordCount;
    m_fKeyDuration = keyDuration;
    if (m_pKeys) {
        QFREE(m_pKeys);
        m_pKeys = NULL;
    }
    m_nKeys = 0;
    if (keyCapacity == 0)
        return QS_OK;
    m_pKeys = (C3DModifierKey*)QCALLOC(keyCapacity, sizeof(C3DModifierKey));
    if (!m_pKeys) {
        StoreOutOfMemory();
        return QS_OUTOFMEMORY;
    }
    for (uint32_t i = 0; i < recordCount && m_nKeys < keyCapacity; i++) {
        m_pKeys[m_nKeys++] = {i, 0.0f};
        float d = GetRecordDuration(i);
        // A zero, negative or NaN step must not reach the inner loop: with 0 the key time would
        // never grow and one record would use up the whole capacity.
        if (i + 1 == recordCount || !(keyDuration > 0.0f))
            continue;
        for (uint32_t k = 1; (float)k * keyDuration < d && m_nKeys < keyCapacity; k++)
            m_pKeys[m_nKeys++] = {i, (float)k * keyDuration};
    }
    return QS_OK;
}

void C3DObjectModifier::JumpToKey(uint32_t key)
{
    if (key >= m_nKeys)
        return;
    m_pState->nRecord = m_pKeys[key].nRecord;
    m_pState->fTime = m_pKeys[key].fTime;
}

// Adds the frame step, moves over any records that have passed, and returns the position in the
// current record from 0 to 1: time 1 in a record of duration 4 gives 0.25. A stopped or finished
// modifier returns 0.
float C3DObjectModifier::Advance()
{
    C3DModifierState* s = m_pState;
    if (s->nMode == MODIFIER_MODE_STOP || (s->nFlags & MODIFIER_FLAG_FINISHED) || m_nRecords == 0 || m_nKeys == 0) {
        s->nFlags |= MODIFIER_FLAG_FINISHED;
        return 0.0f;
    }
    if (s->nRecord >= m_nRecords)
        s->nRecord = 0;
    // Keys out of range fall back to the full sequence. An end key equal to m_nKeys leaves
    // endRecord at m_nRecords, a number nRecord does not reach, so the jump stays idle and the
    // modulo below wraps to record 0.
    uint32_t startKey = s->nStartKey < m_nKeys ? s->nStartKey : 0;
    uint32_t endRecord = m_nRecords;
    float endTime = 0.0f;
    if (s->nEndKey < m_nKeys) {
        endRecord = m_pKeys[s->nEndKey].nRecord;
        endTime = m_pKeys[s->nEndKey].fTime;
    }
    auto jump = [&]() {
        // Carries the overshoot into the next round so that looping keeps its pace: with the end
        // at time 0.5 and the start at time 0, time 0.6 becomes 0.1 in the start record.
        if (s->nRecord == endRecord && s->fTime > endTime && s->nMode != MODIFIER_MODE_ONCE) {
            s->nRecord = m_pKeys[startKey].nRecord;
            s->fTime = s->fTime - endTime + m_pKeys[startKey].fTime;
        }
    };
    // Pausing stops only the time; the fraction is still computed, so Evaluate keeps giving the
    // held value.
    if (!(s->nFlags & MODIFIER_FLAG_PAUSED))
        s->fTime += (float)(m_pContext ? m_pContext->m_dFrameStep : 0.0) * s->fSpeed;
    jump();
    // One step per record passed; past two whole passes the frame spans more than a loop of the
    // range (or the time is too large to shrink by a record): keep only the phase in this record.
    uint64_t steps = 0, maxSteps = 2 * (uint64_t)m_nRecords + 2;
    for (;;) {
        float d = GetRecordDuration(s->nRecord);
        // Written as a negated comparison so that a NaN time leaves the loop. With two records of
        // duration 1, time 2.5 in record 0 becomes 1.5 in record 1, then 0.5 in record 0.
        if (!(d < s->fTime))
            break;
        if (!(d > 0.0f)) {  // records made in code with no duration: stop rather than spin
            s->nFlags |= MODIFIER_FLAG_FINISHED;
            return 0.0f;
        }
        if (++steps > maxSteps) {
            s->fTime = std::isfinite(s->fTime) ? std::fmod(s->fTime, d) : 0.0f;
            break;
        }
        s->fTime -= d;
        // In this mode playback ends once the record before endRecord has run out. nRecord stays
        // on it and the fraction is 0.
        if (s->nMode == MODIFIER_MODE_ONCE && s->nRecord + 1 == endRecord) {
            s->nFlags |= MODIFIER_FLAG_FINISHED;
            return 0.0f;
        }
        s->nRecord = (s->nRecord + 1) % m_nRecords;
        jump();
    }
    float d = GetRecordDuration(s->nRecord);
    float f = d > 0.0f ? s->fTime / d : 0.0f;
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // also NaN to 0
}

uint32_t C3DObjectModifier::SetRange(uint32_t startKey, uint32_t endKey, float seconds, bool reset)
{
    C3DModifierState* s = m_pState;
    uint32_t start = startKey < m_nKeys ? startKey : 0;
    uint32_t end = m_nKeys;
    // An end key of 0, past the list or not after the start means play to the end, stored as
    // m_nKeys. The range (0, 0) therefore selects everything.
    if (endKey != 0 && endKey < m_nKeys && endKey > start)
        end = endKey;
    // The position moves only when the range changes or a reset is asked for, so repeating the
    // same call does not restart playback.
    if (reset || start != s->nStartKey || end != s->nEndKey)
        JumpToKey(start);
    // Clearing this makes the next vertex evaluation write its result even at fraction 0.
    s->nFlags &= ~MODIFIER_FLAG_APPLIED;
    s->nStartKey = start;
    s->nEndKey = end;
    if (seconds > 0.0f)
        s->fSpeed = (float)(end - start) * m_fKeyDuration / (seconds * 30.0f);
    else
        s->fSpeed = 1.0f;
    s->nFlags &= ~MODIFIER_FLAG_FINISHED;
    return m_nKeys;
}

void C3DObjectModifier::SetMode(int32_t mode, bool rewind)
{
    m_pState->nMode = mode;
    m_pState->nFlags &= ~MODIFIER_FLAG_APPLIED;
    // Rewinds to the very first key, not to the start key of the current range.
    if (rewind && m_nKeys > 0)
        JumpToKey(0);
    m_pState->nFlags &= ~MODIFIER_FLAG_FINISHED;
}

void C3DObjectModifier::SetReverse(bool flag)
{
    if (flag)
        m_pState->nFlags |= MODIFIER_FLAG_REVERSE;
    else
        m_pState->nFlags &= ~MODIFIER_FLAG_REVERSE;
}

void C3DObjectModifier::SetPaused(bool flag)
{
    if (flag)
        m_pState->nFlags |= MODIFIER_FLAG_PAUSED;
    else
        m_pState->nFlags &= ~MODIFIER_FLAG_PAUSED;
}

void C3DObjectModifier::SetPosition(float fraction)
{
    if (m_nRecords == 0)
        return;
    // Exactly 0 asks for a random place rather than the beginning.
    if (fraction == 0.0f) {
        // Scales a 32-bit random number to a record number without a modulo: 0x80000000 with 10
        // records gives 5.
        uint32_t r = (uint32_t)(((uint64_t)RandomNext(m_pContext) * m_nRecords) >> 32);
        if (r >= m_nRecords)
            r = m_nRecords - 1;
        float d = GetRecordDuration(r);
        m_pState->nRecord = r;
        m_pState->fTime = (float)((double)RandomNext(m_pContext) * d / 4294967296.0);
        return;
    }
    // Otherwise the fraction applies to the summed durations. With durations 1 and 3, fraction 0.5
    // means time 2, which is time 1 in record 1. A fraction past the end matches no record and
    // leaves the position unchanged.
    double total = 0.0;
    for (uint32_t i = 0; i < m_nRecords; i++)
        total += GetRecordDuration(i);
    double t = fraction * total;
    for (uint32_t i = 0; i < m_nRecords; i++) {
        float d = GetRecordDuration(i);
        if (t < d) {
            m_pState->nRecord = i;
            m_pState->fTime = (float)t;
            return;
        }
        t -= d;
    }
}

void C3DObjectModifier::GetPlayPosition(uint32_t* record, float* time) const
{
    *record = m_pState->nRecord;
    *time = m_pState->fTime;
}

void C3DObjectModifier::SetPlayPosition(uint32_t record, float time)
{
    // Invalid input goes back to the start. A time longer than the record is accepted, since
    // Advance works it off.
    if (record >= m_nRecords || !std::isfinite(time) || time < 0.0f) {
        record = 0;
        time = 0.0f;
    }
    m_pState->nRecord = record;
    m_pState->fTime = time;
}

bool C3DObjectModifier::IsFinished() { return (m_pState->nFlags & MODIFIER_FLAG_FINISHED) != 0; }

// Reads what Save wrote after its first word; the caller has already taken that word and passes it
// as recordCount. Old content is dropped first, and a failure leaves the modifier empty. Since at
// least one key is needed and each must name an existing record, a count of 0 is refused.
QSTATUS C3DObjectModifier::Load(CStream* stream, uint32_t recordCount)
{
    Release();
    if (!stream)
        return QS_FAIL;
    uint32_t head[4];
    if (!stream->Read(head, 4, 4))
        return QS_FAIL;
    uint32_t version = head[0];
    uint32_t target = head[1];
    float keyDuration = AsFloat(head[2]);
    uint32_t keyCount = head[3];
    if (version != MODIFIER_VERSION || keyCount == 0 || !std::isfinite(keyDuration))
        return QS_FAIL;
    // The size is compared with the bytes left before allocating, so a damaged count cannot ask
    // for a huge block. A negative value skips this comparison.
    int64_t left = stream->GetBytesLeft();
    if (left >= 0 && (uint64_t)keyCount * 8 > (uint64_t)left)
        return QS_FAIL;
    uint32_t* keyWords = (uint32_t*)QALLOC((size_t)keyCount * 8);
    if (!keyWords) {
        StoreOutOfMemory();
        return QS_OUTOFMEMORY;
    }
    if (!stream->Read(keyWords, 4, keyCount * 2)) {
        QFREE(keyWords);
        return QS_FAIL;
    }
    // every key names an existing record
    for (uint32_t k = 0; k < keyCount; k++)
        if (keyWords[2 * k] >= recordCount || !std::isfinite(AsFloat(keyWords[2 * k + 1]))) {
            QFREE(keyWords);
            return QS_FAIL;
        }
    // The words are used in place as keys, so C3DModifierKey must stay two 32-bit fields, record
    // then time. From here m_pKeys owns the block, and later failures free it through Release.
    m_pKeys = (C3DModifierKey*)keyWords;
    m_nKeys = keyCount;
    m_nTarget = target;
    m_fKeyDuration = keyDuration;
    left = stream->GetBytesLeft();
    if (!IsVertexKind()) {
        uint64_t words = (uint64_t)recordCount * (1 + m_nRecordWords);
        // The word limit keeps the byte size within 32 bits, and the count passed to Read fits as
        // well.
        if (words > 0x3FFFFFFF || (left >= 0 && words * 4 > (uint64_t)left)) {
            Release();
            return QS_FAIL;
        }
        m_pRecords = (uint32_t*)QALLOC((size_t)words * 4 + 4);
        if (!m_pRecords) {
            Release();
            StoreOutOfMemory();
            return QS_OUTOFMEMORY;
        }
        if (!stream->Read(m_pRecords, 4, (uint32_t)words)) {
            Release();
            return QS_FAIL;
        }
        // Must be set before the check below, because record access refuses numbers at or past
        // m_nRecords and would report a duration of 0.
        m_nRecords = recordCount;
        for (uint32_t i = 0; i < recordCount; i++)
            if (!ValidDuration(RecordFloat(i, 0))) {
                Release();
                return QS_FAIL;
            }
    } else {
        uint32_t triangles;
        if (!stream->Read(&triangles, 4, 1)) {
            Release();
            return QS_FAIL;
        }
        left = stream->GetBytesLeft();
        // Each record is a 4-byte duration and its triangle floats: 10 triangles of 9 floats take
        // 4 + 360 = 364 bytes.
        uint64_t perRecord = 4 + (uint64_t)triangles * TriangleFloats() * 4;
        if ((uint64_t)triangles * TriangleFloats() > 0x3FFFFFFF ||
            (left >= 0 && perRecord * recordCount > (uint64_t)left)) {
            Release();
            return QS_FAIL;
        }
        if (recordCount > 0) {
            // Zeroed memory matters here: if reading stops midway, the records not yet reached
            // have null pointers, and Release frees just the ones allocated.
            m_pVertexRecords = (C3DModifierVertexRecord*)QCALLOC(recordCount, sizeof(C3DModifierVertexRecord));
            if (!m_pVertexRecords) {
                Release();
                StoreOutOfMemory();
                return QS_OUTOFMEMORY;
            }
        }
        m_nRecords = recordCount;
        m_nTriangles = triangles;
        uint32_t floats = triangles * TriangleFloats();
        for (uint32_t i = 0; i < recordCount; i++) {
            C3DModifierVertexRecord& r = m_pVertexRecords[i];
            if (!stream->Read(&r.fDuration, 4, 1) || !ValidDuration(r.fDuration)) {
                Release();
                return QS_FAIL;
            }
            // The extra 4 bytes keep the request above zero when there are no triangles.
            r.pTriangles = (float*)QALLOC((size_t)floats * 4 + 4);
            if (!r.pTriangles) {
                Release();
                StoreOutOfMemory();
                return QS_OUTOFMEMORY;
            }
            if (floats && !stream->Read(r.pTriangles, 4, floats)) {
                Release();
                return QS_FAIL;
            }
        }
    }
    // every key lies within its record
    for (uint32_t k = 0; k < m_nKeys; k++)
        if (!(m_pKeys[k].fTime >= 0.0f && m_pKeys[k].fTime <= GetRecordDuration(m_pKeys[k].nRecord))) {
            Release();
            return QS_FAIL;
        }
    // Starts at key 0 with the full range and speed 1.
    SetRange(0, 0, 0.0f, true);
    return QS_OK;
}

QSTATUS C3DObjectModifier::Save(CStream* stream)
{
    // Empty modifiers are refused, as Load would not accept a file without keys.
    if (!stream || m_nRecords == 0 || m_nKeys == 0)
        return QS_FAIL;
    uint32_t kd;
    memcpy(&kd, &m_fKeyDuration, 4);
    // The record count goes first, ahead of the part that Load reads itself.
    uint32_t head[5] = {m_nRecords, MODIFIER_VERSION, m_nTarget, kd, m_nKeys};
    if (!stream->Write(head, 4, 5) || !stream->Write(m_pKeys, 4, m_nKeys * 2))
        return QS_FAIL;
    if (!IsVertexKind())
        return stream->Write(m_pRecords, 4, m_nRecords * (1 + m_nRecordWords)) ? QS_OK : QS_FAIL;
    if (!stream->Write(&m_nTriangles, 4, 1))
        return QS_FAIL;
    uint32_t floats = m_nTriangles * TriangleFloats();
    for (uint32_t i = 0; i < m_nRecords; i++) {
        const C3DModifierVertexRecord& r = m_pVertexRecords[i];
        if (!stream->Write(&r.fDuration, 4, 1) || (floats && !stream->Write(r.pTriangles, 4, floats)))
            return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DObjectModifier::LoadState(CStream* stream)
{
    uint32_t w[8];
    if (!stream || !stream->Read(w, 4, 8))
        return QS_FAIL;
    // Filled as a local copy, so a refused state leaves the running playback untouched. Start and
    // end keys may equal m_nKeys, which SetRange uses as the open end.
    C3DModifierState s;
    s.nMode = (int32_t)w[0];
    s.fSpeed = AsFloat(w[2]);
    s.nStartKey = w[3];
    s.nEndKey = w[4];
    s.nRecord = w[5];
    s.fTime = AsFloat(w[6]);
    s.nFlags = w[7];
    // a saved state from other content must not point outside this modifier
    if (s.nMode < MODIFIER_MODE_ONCE || s.nMode > MODIFIER_MODE_STOP || s.nStartKey > m_nKeys ||
        s.nEndKey > m_nKeys || (m_nRecords && s.nRecord >= m_nRecords) || !std::isfinite(s.fTime) ||
        !std::isfinite(s.fSpeed))
        return QS_FAIL;
    m_fKeyDuration = AsFloat(w[1]);
    *m_pState = s;
    return QS_OK;
}

QSTATUS C3DObjectModifier::SaveState(CStream* stream)
{
    const C3DModifierState* s = m_pState;
    uint32_t w[8];
    // The word order must match LoadState. The key duration sits at word 1 although it belongs to
    // the modifier and not to the state.
    w[0] = (uint32_t)s->nMode;
    memcpy(&w[1], &m_fKeyDuration, 4);
    memcpy(&w[2], &s->fSpeed, 4);
    w[3] = s->nStartKey;
    w[4] = s->nEndKey;
    w[5] = s->nRecord;
    memcpy(&w[6], &s->fTime, 4);
    w[7] = s->nFlags;
    return stream && stream->Write(w, 4, 8) ? QS_OK : QS_FAIL;
}

// Takes records made in code, and ownership depends on the kind. Flat records are copied and stay
// with the caller. A vertex record array is adopted along with its triangle arrays and later
// released with QFREE, so it must come from the matching allocator.
QSTATUS C3DObjectModifier::Create(C3DObject* object, uint32_t target, void* records, uint32_t recordCount,
                                  uint32_t keyCapacity, float keyDuration)
{
    ReleaseRecords();
    m_nRecords = 0;
    if (!records && recordCount)
        return QS_FAIL;
    if (IsVertexKind()) {
        m_pVertexRecords = (C3DModifierVertexRecord*)records;
    } else {
        size_t bytes = (size_t)recordCount * (1 + m_nRecordWords) * 4;
        m_pRecords = (uint32_t*)QALLOC(bytes + 4);
        if (!m_pRecords) {
            StoreOutOfMemory();
            return QS_OUTOFMEMORY;
        }
        if (bytes)
            memcpy(m_pRecords, records, bytes);
        // Set ahead of the rebasing below, which reads record 0 through RecordFloat.
        m_nRecords = recordCount;
        uint32_t stride = 1 + m_nRecordWords;
        if (recordCount > 0 && m_nType == MODIFIER_POSITION) {
            // Positions become offsets from the first record: x values 5 and 7 turn into 0 and 2.
            // The first values are saved beforehand because the loop overwrites record 0 as well.
            float first[3] = {RecordFloat(0, 1), RecordFloat(0, 2), RecordFloat(0, 3)};
            for (uint32_t i = 0; i < recordCount; i++)
                for (int k = 0; k < 3; k++) {
                    float v = AsFloat(m_pRecords[i * stride + 1 + k]) - first[k];
                    memcpy(&m_pRecords[i * stride + 1 + k], &v, 4);
                }
        } else if (recordCount > 0 && m_nType == MODIFIER_SCALE) {
            // Scales become factors of the first one: 2 and 3 turn into 1 and 1.5.
            float first = RecordFloat(0, 1);
            for (uint32_t i = 0; i < recordCount; i++) {
                float v = AsFloat(m_pRecords[i * stride + 1]) / first;
                memcpy(&m_pRecords[i * stride + 1], &v, 4);
            }
        }
    }
    m_nRecords = recordCount;
    QSTATUS s = Build(object, target, recordCount, keyCapacity, keyDuration);
    if (QFailed(s))
        return s;
    SetRange(0, 0, 0.0f, true);
    return QS_OK;
}

bool C3DObjectModifier::BlendPair(uint32_t* a, uint32_t* b)
{
    // Callers must make sure there is at least one record, since the modulo divides by the count.
    // Of 3 records, record 2 pairs with record 0, but the pair is blended only in the loop-blend
    // mode; in other modes the last record is held.
    uint32_t cur = m_pState->nRecord < m_nRecords ? m_pState->nRecord : 0;
    *a = cur;
    *b = (cur + 1) % m_nRecords;
    return !(cur + 1 == m_nRecords && m_pState->nMode != MODIFIER_MODE_LOOP_BLEND);
}

// The type behind out depends on the kind: float for scale, C3DVector for position and rotation,
// int32_t for alpha, C3DColor for colour. A null out still advances the time. Vertex kinds ignore
// out and write into the object instead.
QSTATUS C3DObjectModifier::Evaluate(void* out)
{
    if (m_nRecords == 0 || (!IsVertexKind() && !m_pRecords) || (IsVertexKind() && !m_pVertexRecords))
        return QS_FAIL;
    if (IsVertexKind())
        return EvaluateVertices();
    float f = Advance();
    uint32_t a, b;
    bool blend = BlendPair(&a, &b);
    if (!blend)
        f = 0.0f;
    switch (m_nType) {
    case MODIFIER_SCALE: {
        float va = RecordFloat(a, 1), vb = RecordFloat(b, 1);
        if (out)
            *(float*)out = va + f * (vb - va);
        break;
    }
    case MODIFIER_POSITION:
        // Positions are stepped: the current record is used as it is, without blending.
        if (out)
            *(C3DVector*)out = {RecordFloat(a, 1), RecordFloat(a, 2), RecordFloat(a, 3)};
        break;
    case MODIFIER_ROTATION: {
        float v[3];
        for (int k = 0; k < 3; k++) {
            // Turns the short way round. From 3.0 to -3.0 the difference -6 becomes about 0.283,
            // so halfway gives about 3.14 instead of swinging back through 0.
            float va = RecordFloat(a, 1 + k), d = RecordFloat(b, 1 + k) - va;
            if (d > kPi)
                d -= kTwoPi;
            else if (d < -kPi)
                d += kTwoPi;
            v[k] = va + f * d;
        }
        if (out)
            *(C3DVector*)out = {v[0], v[1], v[2]};
        break;
    }
    case MODIFIER_ALPHA: {
        float va = RecordFloat(a, 1), vb = RecordFloat(b, 1);
        float alpha = (va + f * (vb - va)) * 255.0f;  // records from a file may hold any value
        // Clamped before the conversion, as converting an out-of-range float to an integer is
        // undefined. NaN fails the first comparison and gives 0; 0.5 gives 127.
        if (out)
            *(int32_t*)out = alpha > 0.0f ? (alpha < 255.0f ? (int32_t)alpha : 255) : 0;
        break;
    }
    case MODIFIER_COLOR: {
        uint32_t ca = GetRecordData(a)[1], cb = GetRecordData(b)[1];
        uint32_t c = 0;
        // Each byte is blended separately so that nothing carries into its neighbour: 0 to 255 at
        // fraction 0.5 gives 127.
        for (int shift = 0; shift < 32; shift += 8) {
            float x = (float)((ca >> shift) & 0xFF), y = (float)((cb >> shift) & 0xFF);
            c |= ((uint32_t)(int32_t)(x + f * (y - x)) & 0xFFu) << shift;
        }
        if (out)
            *(C3DColor*)out = c;
        break;
    }
    default: return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DObjectModifier::EvaluateVertices()
{
    float f = Advance();
    // At fraction 0 with a result already written, as when playback has finished, the vertex
    // update is skipped. SetRange and SetMode clear the flag to force a new write.
    if (f == 0.0f && (m_pState->nFlags & MODIFIER_FLAG_APPLIED))
        return QS_OK;
    if (!m_pObject)
        return QS_FAIL;
    C3DObjectIndex* index = m_pObject->GetObjectIndex();
    C3DMaterialRange* range = index ? index->GetRange(m_nTarget) : NULL;
    // the target range must exist and hold every triangle the records move
    if (!range || range->nStartIndex < 0 || range->nBaseVertex < 0 ||
        (uint64_t)m_nTriangles * 3 > (uint64_t)(range->nIndexCount < 0 ? 0 : range->nIndexCount) ||
        (uint64_t)range->nStartIndex + (uint64_t)m_nTriangles * 3 > index->GetIndexCount())
        return QS_FAIL;
    uint32_t a, b;
    bool blend = BlendPair(&a, &b);
    // Reverse mirrors the record number for texture coordinates only: of 5 records, record 1
    // becomes 3. Time itself still runs forward.
    if (m_nType == MODIFIER_VERTEX_TEXTURE && (m_pState->nFlags & MODIFIER_FLAG_REVERSE))
        a = m_nRecords - a - 1;
    m_pState->nFlags |= MODIFIER_FLAG_APPLIED;
    m_pObject->Lock();
    uint32_t vertices = m_pObject->GetVertexCount();
    const float* ra = m_pVertexRecords[a].pTriangles;
    const float* rb = m_pVertexRecords[b].pTriangles;
    QSTATUS status = QS_OK;
    for (uint32_t t = 0; t < m_nTriangles; t++) {
        for (uint32_t k = 0; k < 3; k++) {
            uint32_t v = m_pObject->GetIndex((uint32_t)range->nStartIndex + 3 * t + k) + (uint32_t)range->nBaseVertex;
            if (v >= vertices) {
                // A bad index marks the call as failed, but the loop goes on, so the other
                // vertices are updated and CommitVertices is still reached after Lock.
                status = QS_FAIL;
                continue;
            }
            if (m_nType == MODIFIER_VERTEX_POSITION) {
                // Nine floats per triangle, three per corner: corner 1 of triangle 2 starts at 18
                // + 3 = 21. A vertex shared by several corners is written for each, and the last
                // one stands.
                const float* pa = ra + 9 * t + 3 * k;
                const float* pb = rb + 9 * t + 3 * k;
                float g = blend ? f : 0.0f;
                m_pObject->SetVertexPosition(v, pa[0] + g * (pb[0] - pa[0]), pa[1] + g * (pb[1] - pa[1]),
                                             pa[2] + g * (pb[2] - pa[2]));
            } else {
                // Six floats per triangle, two per corner, taken from one record without blending.
                const float* pa = ra + 6 * t + 2 * k;
                m_pObject->SetVertexUV(v, pa[0], pa[1]);
            }
        }
    }
    m_pObject->CommitVertices(1);
    return status;
}

void C3DObjectModifierVertexTexture::GetRecordTextureBounds(uint32_t record, C3DVector2* outMin, C3DVector2* outMax)
{
    // Without any data these values are returned as they are, with the minimum above the maximum.
    // The upper start is the smallest positive normal float, not the lowest value, so the first
    // point has to replace both bounds or negative coordinates would give a wrong maximum.
    C3DVector2 lo = {3.4028235e38f, 3.4028235e38f}, hi = {1.1754944e-38f, 1.1754944e-38f};
    bool first = true;
    const C3DModifierVertexRecord* r = GetVertexRecord(record);
    if (r && r->pTriangles) {
        for (uint32_t i = 0; i < m_nTriangles * 3; i++) {
            float u = r->pTriangles[2 * i], v = r->pTriangles[2 * i + 1];
            if (first) {
                lo = hi = {u, v};
                first = false;
                continue;
            }
            lo.x = u < lo.x ? u : lo.x;
            lo.y = v < lo.y ? v : lo.y;
            hi.x = u > hi.x ? u : hi.x;
            hi.y = v > hi.y ? v : hi.y;
        }
    }
    *outMin = lo;
    *outMax = hi;
}

void C3DObjectModifierVertexTexture::GetTextureBounds(C3DVector2* outMin, C3DVector2* outMax)
{
    C3DVector2 lo = {3.4028235e38f, 3.4028235e38f}, hi = {1.1754944e-38f, 1.1754944e-38f};
    bool first = true;
    for (uint32_t r = 0; r < m_nRecords; r++) {
        // Without triangles no record has bounds, so the inverted start values are returned here
        // too.
        if (m_nTriangles == 0)
            break;
        C3DVector2 a, b;
        GetRecordTextureBounds(r, &a, &b);
        // The first record's box replaces the start values, and later boxes widen it, giving the
        // area used over the whole animation.
        if (first) {
            lo = a;
            hi = b;
            first = false;
            continue;
        }
        lo.x = a.x < lo.x ? a.x : lo.x;
        lo.y = a.y < lo.y ? a.y : lo.y;
        hi.x = b.x > hi.x ? b.x : hi.x;
        hi.y = b.y > hi.y ? b.y : hi.y;
    }
    *outMin = lo;
    *outMax = hi;
}
