// Messages sent to an object's script, the named positions of objects and elements, the clip-zone
// test and the drag-offset rules (strip wrapping, snapping, random placement).
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// Messages

QSTATUS CObjectsBase::PostObjectMessage(char* text, int32_t valueA, int32_t valueB)
{
    // Takes ownership of the text: it is freed here on failure, otherwise by DeliverMessages or
    // FlushMessages. A null text is allowed and delivered as "".
    SObjectMessage* message = (SObjectMessage*)QCALLOC(1, sizeof(SObjectMessage));
    if (!message || QFailed(m_listMessages.AddTail((uintptr_t)message))) {
        QFREE(text);
        QFREE(message);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    message->pszText = text;
    message->nValueA = valueA;
    message->nValueB = valueB;
    return QS_OK;
}

void CObjectsBase::DeliverMessages()
{
    // Only what was queued when delivery started: a script posting to its own object is
    // answered at the next update.
    int pending = m_listMessages.GetCount();
    const ObjectScriptEntry& entry = ObjectScriptEntryTable[SCRIPT_ENTRY_RECEIVE_MESSAGE];
    while (pending-- > 0) {
        SObjectMessage* message = (SObjectMessage*)m_listMessages.GetFirst();
        if (!message)
            break;
        // Taken off the list before the call, so a script that causes FlushMessages cannot free
        // the message in hand. Such a flush may also empty the list early, which the null check
        // above handles.
        m_listMessages.RemoveCurrent();
        // The casts through uint32_t keep a negative value within 32 bits: -1 is passed as
        // 0xFFFFFFFF.
        const uintptr_t values[4] = {0, (uintptr_t)(message->pszText ? message->pszText : ""),
                                     (uintptr_t)(uint32_t)message->nValueA, (uintptr_t)(uint32_t)message->nValueB};
        // A message that fails is reported and then freed like the others; it is not queued again.
        if (QFailed(CallScriptFunction(entry.szName, entry.nCallTag, false, values, 0x40001141)))
            ReportScriptError(this, u"OnReceiveMessage", -1, -1, 255, u"can't deliver message %S",
                              message->pszText ? message->pszText : "");
        QFREE(message->pszText);
        QFREE(message);
    }
}

// Drops all queued messages undelivered, together with their texts.
void CObjectsBase::FlushMessages()
{
    for (uintptr_t v = m_listMessages.GetFirst(); v; v = m_listMessages.GetFirst()) {
        m_listMessages.RemoveCurrent();
        SObjectMessage* message = (SObjectMessage*)v;
        QFREE(message->pszText);
        QFREE(message);
    }
}

// ---------------------------------------------------------------------------------------------
// Named positions

// Entry names compare as "default" when absent.
static bool SameName(const char* entry, const char* name)
{
    return StrCompareA(entry ? entry : "default", name ? name : "default") == 0;
}

// Returns the index of the named position, adding it at the origin when it is new, or -1 when
// memory runs out. Adding may move the array, so keep indices and not pointers to entries.
int32_t CObjectsBase::FindOrAddObjectPosition(const char* name)
{
    for (uint32_t i = 0; i < m_nPositionCount; i++)
        if (SameName(m_pPositions[i].pszName, name))
            return (int32_t)i;
    char* copy = nullptr;
    if (name) {
        if (!(copy = StrDuplicateA(name)))
            return -1;
        StrReplaceCharA(copy, ' ', '_');
    }
    // The result goes to a separate pointer because a failed reallocation leaves the old array
    // valid and still in use.
    SNamedPosition* grown =
        (SNamedPosition*)QREALLOC(m_pPositions, ((size_t)m_nPositionCount + 1) * sizeof(SNamedPosition));
    if (!grown) {
        QFREE(copy);
        return -1;
    }
    m_pPositions = grown;
    m_pPositions[m_nPositionCount] = {0.0f, 0.0f, 0.0f, copy};
    return (int32_t)m_nPositionCount++;
}

// Only searches, unlike the object version: an unknown name or an element without positions gives
// -1.
int32_t CObjectsBase::FindElementPosition(int32_t index, const char* name) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pPositions)
        return -1;
    for (uint32_t i = 0; i < e->m_nPositionCount; i++)
        if (SameName(e->m_pPositions[i].pszName, name))
            return (int32_t)i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Clip zone and drag offsets

bool CObjectsBase::IsOutsideElementZone(int32_t index, float x, float y)
{
    // An element without a valid zone is not clipped, so no point counts as outside for it.
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || e->m_nZone == -1 || !m_pZones || e->m_nZone < 0 || (uint32_t)e->m_nZone >= m_nZoneCount)
        return false;
    const SObjectZone& z = m_pZones[e->m_nZone];
    float x0 = z.x0, y0 = z.y0, x1 = z.x1, y1 = z.y1;
    const SharedInfos* s = Shared();
    // While scrolling, the zone moves against the object's position: a zone from 10 to 50 with
    // position 20 is tested as -10 to 30.
    if (m_bScrollCamera && s && s->m_bScrolling) {
        C3DVector p;
        GetPosition(&p);
        x0 -= p.x;
        x1 -= p.x;
        y0 -= p.y;
        y1 -= p.y;
    }
    // The point is taken back through the inverse view matrix so that it can be compared with the
    // zone's own coordinates. Points on the border count as inside.
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix inverse;
    math->Inverse(&inverse, nullptr, GetViewMatrix());
    C3DVector local;
    math->TransformCoord(&local, x, y, 0.0f, &inverse);
    return local.x < x0 || local.x > x1 || local.y < y0 || local.y > y1;
}

// Brings an offset within half a third of the strip on each side.
static float WrapOffset(float offset, float size)
{
    const float third = size / 3.0f;
    // Written as a negated test so that a NaN size is caught along with zero and negative ones.
    if (!(third > 0.0f) || !std::isfinite(offset))
        return offset;
    // For size 900 the third is 300: offset 400 becomes 100, 200 becomes -100, and 150 stays as it
    // is.
    float wrapped = std::fmod(offset, third);
    if (wrapped > third / 2.0f)
        wrapped -= third;
    else if (wrapped < -third / 2.0f)
        wrapped += third;
    return wrapped;
}

void CObjectsBase::WrapElementDragOffset(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    if (e->m_nMode & ELEMENT_MODE_STRIP_Y)
        e->m_vDragOffset.y = WrapOffset(e->m_vDragOffset.y, e->m_fHeight);
    if (e->m_nMode & ELEMENT_MODE_STRIP_X)
        e->m_vDragOffset.x = WrapOffset(e->m_vDragOffset.x, e->m_fWidth);
}

// The nearest multiple of the step; halves go towards positive infinity.
static float SnapOffset(float offset, float step)
{
    if (step == 0.0f || !std::isfinite(step))
        return offset;
    // With step 10, offset 25 is 2.5 steps and goes to 30, while -25 goes to -20.
    const float steps = std::fabs(offset / step);
    if (offset >= 0.0f)
        return std::fabs(step) * std::floor(steps + 0.5f);
    return -(std::fabs(step) * std::ceil(steps - 0.5f));
}

void CObjectsBase::SnapElementDragOffset(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || e->m_fSnap == 0.0f)
        return;
    // m_fSnap is a fraction of the element's size: 0.25 of a width of 200 gives steps of 50, and
    // offset 60 snaps to 50.
    e->m_vDragOffset.x = SnapOffset(e->m_vDragOffset.x, e->m_fSnap * e->m_fWidth);
    e->m_vDragOffset.y = SnapOffset(e->m_vDragOffset.y, e->m_fSnap * e->m_fHeight);
}

void CObjectsBase::RandomizeElementDragOffset(int32_t index, bool x, bool y, float margin)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    auto place = [&](float size) {
        // Leaves the margin free at both ends. With margin 0.1 and size 200, r = 0 gives 20, r =
        // 0.5 gives 100, and r close to 1 approaches 180.
        const double r = (double)RandomNext(m_pContext) / 4294967296.0;
        return (float)((margin + r * (1.0 - 2.0 * margin)) * size);
    };
    if (x)
        e->m_vDragOffset.x = place(e->m_fWidth);
    if (y)
        e->m_vDragOffset.y = place(e->m_fHeight);
}

// Turns the drag offset into a position counter from 0 to base - 1, counting up as the offset goes
// negative. With step 50 and base 4, offset -100 gives 2 and offset 50 gives -1, which wraps to 3.
QSTATUS CObjectsBase::GetElementDragSteps(int32_t index, bool vertical, int32_t base, int32_t* out) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || e->m_fSnap == 0.0f || base < 1)
        return QS_FAIL;
    const float step = e->m_fSnap * (vertical ? e->m_fHeight : e->m_fWidth);
    // Only whole steps count, since the fraction is cut off below. An element of size 0 has no
    // step and counts as 0.
    const float steps = step != 0.0f ? -(vertical ? e->m_vDragOffset.y : e->m_vDragOffset.x) / step : 0.0f;
    if (!std::isfinite(steps))
        return QS_FAIL;
    // Counted modulo base, always 0 or more.
    const int64_t v = (int64_t)std::trunc((double)steps) % base;
    *out = (int32_t)(v < 0 ? v + base : v);
    return QS_OK;
}
