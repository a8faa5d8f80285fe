/*
 * Drives endless visual effects on single items, together with the two states they share, a storm
 * and a global dim. The shared states are phase machines that the manager advances ahead of the
 * effects; a storm or global dim effect then reads its state and writes a clamped alpha through
 * the item's field pointers, while the scroll shifts mesh texture coordinates. A new effect holds
 * only initial values until Start prepares it or Sync fills it from a record. Each Update looks
 * the item up afresh and does nothing when it is gone. Time is counted in ticks, 30 to the second.
 */
#include "HiddenObjects/src.v3/motion/EffectItems.h"

#include <cmath>
#include <new>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/MotionServices.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr float TICKS_PER_SECOND = 30.0f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The frame being run: the clock count the frame timer measured it at; 0 when unknown.
uint64_t FrameStamp(WorldContext* context)
{
    return context && context->m_pTimerFactor ? context->m_pTimerFactor->m_nLast : 0;
}

// Whether a shared state was already advanced in this frame; marks it advanced otherwise.
bool AdvancedThisFrame(WorldContext* context, uint64_t* lastFrame)
{
    // A stamp of 0 never counts as a repeat, so without a frame timer every call advances the
    // state.
    uint64_t frame = FrameStamp(context);
    if (frame != 0 && frame == *lastFrame)
        return true;
    *lastFrame = frame;
    return false;
}

float Step(WorldContext* context)
{
    // A missing context, a NaN, an infinity or a negative step gives 0, so timers stand still
    // instead of running backwards or turning into NaN for good.
    double s = context ? context->m_dFrameStep : 0.0;
    return std::isfinite(s) && s > 0.0 ? (float)s : 0.0f;
}

float Fraction(WorldContext* context)
{
    // Scaling by 2 to the power of -32 turns the generator's number into a fraction: 1073741824
    // gives 0.25.
    return (float)(RandomNext(context) * (1.0 / 4294967296.0));
}

// Periods of 0, below 0 or not a number count as one second.
float SafePeriodSeconds(float seconds)
{
    return seconds > 0.0f && std::isfinite(seconds) ? seconds : 1.0f;
}

// A NaN or infinity fails the sync, because one such timer or level would spread into every later
// sum.
bool SyncFinite(CChunkSync& sync, float& value)
{
    return sync.Float(value) && sync.Check(std::isfinite(value));
}

}  // namespace

// Runs waiting, first flash, flashing and fading in a circle. The answer is true only on entering
// flashing or fading, the two points where the effects take new bounds. It is kept in
// bStormChanged, so a second manager calling in the same frame gets the same answer without moving
// the storm on again.
bool AdvanceSharedStorm(SSharedEffects* shared, WorldContext* context)
{
    SStormState& st = shared->storm;
    if (AdvancedThisFrame(context, &st.nFrame))
        return shared->bStormChanged != 0;
    float s = Step(context);
    bool changed = false;
    switch (st.nPhase) {
    case STORM_WAITING:
        // A period of 10 seconds at speed 1 adds 1/300 for a step of 1, so the wait lasts about
        // 300 ticks; speed 0.5 doubles that.
        st.fTimer += s * (1.0f / (SafePeriodSeconds(st.fPeriod) * TICKS_PER_SECOND)) * st.fSpeed;
        st.fIntensity = 0.0f;
        if (st.fTimer >= 1.0f) {
            // The sound starts as the wait ends, one step before the first light, and plays once
            // per cycle because the phase moves on right here.
            CMotionServices* services = GetMotionServices(context);
            if (services && st.nSound >= 0)
                services->PlaySound(st.nSound);
            st.nPhase = STORM_FIRST_FLASH;
            st.fTimer = 0.0f;
        }
        break;
    case STORM_FIRST_FLASH:
        // With a step of 1 the timer reads 0.3, 0.6, 0.9 and then 1.2, so the fourth step ends the
        // flash.
        st.fTimer += s * 0.3f;
        if (st.fTimer < 1.0f) {
            st.fIntensity = EaseInCubic(st.fTimer);
        } else {
            st.nPhase = STORM_FLASHING;
            st.fIntensity = 1.0f;
            st.fTimer = 0.0f;
            changed = true;
        }
        break;
    case STORM_FLASHING:
        st.fTimer += s * 0.3f;
        if (st.fTimer < 1.0f) {
            st.fIntensity = EaseInSin(st.fTimer);
            break;
        }
        st.fTimer = 0.0f;
        // The counter is compared before it is raised. With nExtraFlashes at 1, the first flash
        // compares 0 and repeats, the second compares 1 and goes on to fading: this phase shows
        // one flash more than the number says.
        if (st.nFlashCounter++ != st.nExtraFlashes)
            break;  // another flash
        st.nPhase = STORM_FADING;
        // The speed scales only the wait, so a draw between 0.5 and 1 makes the next wait last one
        // to two periods.
        st.fSpeed = 0.5f + Fraction(context) * 0.5f;
        st.nFlashCounter = 0;
        // Of the whole numbers 0 to 99 only 81 to 99 pass, so about 19 cycles in 100 get two extra
        // flashes and the rest get one.
        st.nExtraFlashes = (uint32_t)(Fraction(context) * 100.0f) > 80 ? 2 : 1;
        changed = true;
        break;
    default:  // fading
        st.fTimer += s * 0.15f;
        if (st.fTimer < 1.0f) {
            // The timer still counts upwards here, so it is turned round to let the light fall
            // from 1 to 0.
            st.fIntensity = EaseInSin(1.0f - st.fTimer);
        } else {
            st.nPhase = STORM_WAITING;
            st.fIntensity = 0.0f;
            st.fTimer = 0.0f;
        }
        break;
    }
    shared->bStormChanged = changed ? 1 : 0;
    return changed;
}

// Runs waiting, rising, holding and falling in a circle. The timer climbs in the first two phases
// and runs down in the last two, so each change of phase must leave it at the end where the next
// phase begins. With a step of 1, a wait or a hold takes about 200 ticks, a rise or a fall about
// 20.
void AdvanceSharedGlobalDim(SSharedEffects* shared, WorldContext* context)
{
    SGlobalDimState& d = shared->dim;
    if (AdvancedThisFrame(context, &d.nFrame))
        return;
    float s = Step(context);
    switch (d.nPhase) {
    case DIM_WAITING:
        if (d.fTimer < 1.0f)
            d.fTimer += s * 0.005f;
        if (d.fTimer >= 1.0f) {
            d.nPhase = DIM_RISING;
            d.fTimer = 0.0f;
        }
        d.fValue = 0.0f;
        break;
    case DIM_RISING:
        if (d.fTimer < 1.0f)
            d.fTimer += s * 0.05f;
        if (d.fTimer >= 1.0f) {
            d.nPhase = DIM_HOLDING;
            // The hold counts down from 1; starting it at 0 would end it on its first step.
            d.fTimer = 1.0f;
        }
        d.fValue = EaseInSin(d.fTimer);
        break;
    case DIM_HOLDING:
        if (d.fTimer > 0.0f)
            d.fTimer -= s * 0.005f;
        if (d.fTimer <= 0.0f) {
            d.nPhase = DIM_FALLING;
            d.fTimer = 1.0f;
        }
        d.fValue = 1.0f;
        break;
    default:  // falling
        if (d.fTimer > 0.0f)
            d.fTimer -= s * 0.05f;
        if (d.fTimer <= 0.0f) {
            d.nPhase = DIM_WAITING;
            d.fTimer = 0.0f;
        }
        d.fValue = EaseInSin(d.fTimer);
        break;
    }
}

void RestartSharedGlobalDim(SSharedEffects* shared)
{
    // Rise and fall share one timer and one easing, so a fall caught at 0.4 climbs again from 0.4
    // without a jump. A rise already under way is left as it is.
    SGlobalDimState& d = shared->dim;
    if (d.nPhase == DIM_WAITING || d.nPhase == DIM_FALLING)
        d.nPhase = DIM_RISING;
    else if (d.nPhase == DIM_HOLDING)
        d.fTimer = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Base

CEffectItem::CEffectItem(WorldContext* context, SSharedEffects* shared, uint32_t kind, int32_t object,
                         int32_t item)
    : m_pContext(context), m_pShared(shared), m_nObject(object), m_nItem(item), m_nKind(kind)
{
}

// Clears the fields before the lookup, because some callers, such as CEffectStorm::OnStormPhase,
// go on with them whatever the result and count on null pointers to select the default bounds.
bool CEffectItem::Target(SItemFields* fields) const
{
    *fields = SItemFields{};
    CItemAccess* access = GetItemAccess(m_pContext);
    return access && access->GetItem(m_pContext, m_nObject, m_nItem, fields);
}

// Callers divide by this result, so it must stay above 0. A period of 2 seconds gives 60 ticks,
// and an item without the field gets 30.
float CEffectItem::PeriodTicks(const SItemFields& fields) const
{
    return SafePeriodSeconds(fields.pEffectPeriod ? *fields.pEffectPeriod : 1.0f) * TICKS_PER_SECOND;
}

float CEffectItem::FrameStep() const
{
    return Step(m_pContext);
}

float CEffectItem::Random() const
{
    return Fraction(m_pContext);
}

void CEffectItem::WriteAlpha(SItemFields& fields, float alpha)
{
    if (fields.pEffectAlpha)
        *fields.pEffectAlpha = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;  // NaN gives 0
}

QSTATUS CEffectItem::Stop()
{
    SItemFields fields;
    if (Target(&fields) && fields.pEffectAlpha)
        *fields.pEffectAlpha = 1.0f;
    return QS_OK;
}

bool CEffectItem::Sync(CChunkSync& sync)
{
    // The kind is synced through a copy, so a loaded value can be compared with the kind this
    // object was built as, instead of replacing it.
    uint32_t kind = m_nKind;
    sync.I32(m_nObject) && sync.Check(m_nObject >= 0);
    sync.I32(m_nItem) && sync.Check(m_nItem >= 0);
    return sync.U32(kind) && sync.Check(kind == m_nKind);
}

namespace {

uint8_t Low(const SItemFields& f)
{
    return f.pEffectLowAlpha ? *f.pEffectLowAlpha : 0;
}

uint8_t High(const SItemFields& f)
{
    return f.pEffectHighAlpha ? *f.pEffectHighAlpha : 255;
}

// A byte between a and b from a fraction.
uint8_t Between(uint8_t a, uint8_t b, float fraction)
{
    // Bounds 100 and 200 with a fraction of 0.25 give 125. The difference is taken in float, so b
    // may lie below a, and the clamp comes before the cast because converting a float outside the
    // byte range is undefined.
    float v = a + fraction * ((float)b - (float)a);
    return (uint8_t)(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}

// One step of a level running up and down between 0 and 1; true when it turned.
bool StepLevel(float& level, uint8_t& rising, float d)
{
    // Any overshoot past an end is dropped. Landing exactly on 1 or 0 is not yet a turn; the next
    // step beyond it is.
    if (rising) {
        level += d;
        if (level > 1.0f) {
            level = 1.0f;
            rising = 0;
            return true;
        }
    } else {
        level -= d;
        if (level < 0.0f) {
            level = 0.0f;
            rising = 1;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Storm

CEffectStorm::CEffectStorm(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item)
    : CEffectItem(context, shared, EFFECT_KIND_STORM, object, item), m_nLow(0), m_nHigh(255)
{
}

// The sound belongs to the shared storm: the first effect to register it serves the later ones,
// and -1 means none is registered yet. Without an audio engine or a configured name the storm runs
// silent, but a failed registration returns QS_FAIL, on which the manager drops the effect.
QSTATUS CEffectStorm::Start()
{
    CWorld* world = m_pContext->m_pWorld;
    if (!world || !world->m_pAudioEngine || m_pShared->storm.nSound != -1)
        return QS_OK;
    char16_t name[WORLD_TEXT_SIZE];
    name[0] = 0;
    if (m_pContext->m_pAppParams)
        m_pContext->m_pAppParams->GetString(u"EFFECT_STORM", u"STORM_SOUND_FILE_NAME", u"", name, WORLD_TEXT_SIZE);
    if (!name[0])
        return QS_OK;
    char narrow[WORLD_TEXT_SIZE];
    StrConvertWToA(name, narrow);
    CMotionServices* services = GetMotionServices(m_pContext);
    int32_t sound = services ? services->RegisterSound(narrow) : -1;
    if (sound == -1)
        return QS_FAIL;
    m_pShared->storm.nSound = sound;
    return QS_OK;
}

void CEffectStorm::OnStormPhase(bool flashing)
{
    SItemFields fields;
    Target(&fields);
    uint8_t lo = Low(fields), hi = High(fields);
    // The high bound is drawn starting from the new low, which keeps the two in order. With item
    // bounds 0 and 200 and two draws of 0.5, the low becomes 100 and the high 150.
    if (flashing) {
        m_nLow = Between(lo, hi, Random());
        m_nHigh = Between(m_nLow, hi, Random());
    } else {
        m_nLow = lo;
        m_nHigh = hi;
    }
}

QSTATUS CEffectStorm::Update()
{
    SItemFields fields;
    if (!Target(&fields))
        return QS_OK;
    const SStormState& st = m_pShared->storm;
    // Bounds 100 and 150 at intensity 0.5 give 125, an alpha of about 0.49.
    WriteAlpha(fields, (m_nLow + ((float)m_nHigh - (float)m_nLow) * st.fIntensity) / 255.0f);
    // Storms follow the one shared period, so the item's own field is overwritten with it on each
    // update.
    if (fields.pEffectPeriod)
        *fields.pEffectPeriod = st.fPeriod;
    return QS_OK;
}

bool CEffectStorm::Sync(CChunkSync& sync)
{
    // Each storm record carries the whole shared state, so the last one loaded wins. Reading into
    // a copy keeps a failed record from leaving the shared storm half changed.
    SStormState st = m_pShared->storm;
    CEffectItem::Sync(sync);
    sync.U32(st.nPhase) && sync.Check(st.nPhase <= STORM_FADING);
    SyncFinite(sync, st.fTimer);
    SyncFinite(sync, st.fPeriod);
    sync.I32(st.nSound) && sync.Check(st.nSound >= -1);
    SyncFinite(sync, st.fSpeed);
    sync.U32(st.nExtraFlashes) && sync.Check(st.nExtraFlashes <= 2);
    // Flashing ends when the two are equal, so a counter already past nExtraFlashes would keep
    // flashing until it wrapped round.
    sync.U32(st.nFlashCounter) && sync.Check(st.nFlashCounter <= st.nExtraFlashes);
    SyncFinite(sync, st.fIntensity);
    sync.U8(m_nLow);
    sync.U8(m_nHigh);
    if (sync.IsLoading() && sync.Ok()) {
        // The frame stamp is not part of the record, so the running one is carried over.
        st.nFrame = m_pShared->storm.nFrame;
        m_pShared->storm = st;
    }
    return sync.Ok();
}

// ---------------------------------------------------------------------------------------------
// Flicker and global dim

CEffectFlicker::CEffectFlicker(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item,
                               uint32_t kind)
    : CEffectItem(context, shared, kind, object, item), m_bRising(1), m_fLevel(0.0f), m_nLow(0), m_nHigh(255)
{
}

// Level and direction are drawn as well as the bounds, so items started together do not flicker in
// step.
void CEffectFlicker::Restart(const SItemFields& fields)
{
    m_nLow = Between(Low(fields), High(fields), Random());
    m_nHigh = Between(m_nLow, High(fields), Random());
    m_fLevel = Random();
    m_bRising = Random() > 0.5f ? 1 : 0;
}

QSTATUS CEffectFlicker::Start()
{
    SItemFields fields;
    Target(&fields);
    Restart(fields);
    return Update();
}

float CEffectFlicker::Step()
{
    SItemFields fields;
    if (!Target(&fields))
        return -1.0f;
    // The level goes up and down once a period, hence the factor 2, and each step varies by up to
    // 10 percent either way. A 1 second period, a step of 1 and a draw of 0.5 give 2/30, about 15
    // steps each way. Inside this class Step names this method, so the frame's step comes through
    // FrameStep.
    float d = (0.9f + 0.2f * Random()) * 2.0f * FrameStep() / PeriodTicks(fields);
    bool wasRising = m_bRising != 0;
    // Each turn redraws the opposite bound: the low at the top, the high at the bottom. That bound
    // has no weight in the blend at that moment, so the alpha does not jump.
    if (StepLevel(m_fLevel, m_bRising, d)) {
        if (wasRising)
            m_nLow = Between(Low(fields), High(fields), Random());
        else
            m_nHigh = Between(m_nLow, High(fields), Random());
    }
    // The float difference keeps its sign, which matters when the new low was drawn above the
    // current high.
    return (m_nLow + EaseInSin(m_fLevel) * ((float)m_nHigh - (float)m_nLow)) / 255.0f;
}

// A negative alpha is how Step reports a lost target. Dimming is virtual, so the global dim reuses
// this update with its own factor.
QSTATUS CEffectFlicker::Update()
{
    float alpha = Step();
    SItemFields fields;
    if (alpha >= 0.0f && Target(&fields))
        WriteAlpha(fields, alpha * Dimming());
    return QS_OK;
}

bool CEffectFlicker::Sync(CChunkSync& sync)
{
    CEffectItem::Sync(sync);
    sync.U8(m_bRising);
    SyncFinite(sync, m_fLevel);
    sync.U8(m_nLow);
    return sync.U8(m_nHigh);
}

CEffectGlobalDim::CEffectGlobalDim(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item)
    : CEffectFlicker(context, shared, object, item, EFFECT_KIND_GLOBAL_DIM)
{
}

float CEffectGlobalDim::Dimming() const
{
    return m_pShared->dim.fValue;
}

bool CEffectGlobalDim::Sync(CChunkSync& sync)
{
    SGlobalDimState d = m_pShared->dim;
    // This calls the base record and not the flicker's, for writing and reading alike. Adding
    // fields changes the layout, and everything after this effect in an existing record would then
    // be misread.
    CEffectItem::Sync(sync);
    sync.U32(d.nPhase) && sync.Check(d.nPhase <= DIM_FALLING);
    SyncFinite(sync, d.fTimer);
    SyncFinite(sync, d.fValue);
    if (sync.IsLoading() && sync.Ok())
        m_pShared->dim = d;
    return sync.Ok();
}

// ---------------------------------------------------------------------------------------------
// Pulse

CEffectPulse::CEffectPulse(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item)
    : CEffectItem(context, shared, EFFECT_KIND_PULSE, object, item), m_bRising(1), m_fLevel(0.0f)
{
}

QSTATUS CEffectPulse::Start()
{
    m_fLevel = Random();
    m_bRising = Random() > 0.5f ? 1 : 0;
    return Update();
}

QSTATUS CEffectPulse::Update()
{
    SItemFields fields;
    if (!Target(&fields))
        return QS_OK;
    // A 2 second period and a step of 1 move the level by 2/60, so about 30 steps up and 30 down
    // make one pulse.
    StepLevel(m_fLevel, m_bRising, 2.0f * FrameStep() / PeriodTicks(fields));
    uint8_t lo = Low(fields), hi = High(fields);
    WriteAlpha(fields, (lo + EaseInSin(m_fLevel) * ((float)hi - (float)lo)) / 255.0f);
    return QS_OK;
}

bool CEffectPulse::Sync(CChunkSync& sync)
{
    CEffectItem::Sync(sync);
    sync.U8(m_bRising);
    return SyncFinite(sync, m_fLevel);
}

// ---------------------------------------------------------------------------------------------
// Scroll

CEffectScroll::CEffectScroll(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item)
    : CEffectItem(context, shared, EFFECT_KIND_SCROLL, object, item), m_dProgress(0.0), m_direction{0, 0}, m_offset{0, 0}
{
}

// The direction is fixed here, so a later change of the item's angle has no effect until Start
// runs again. An angle of 0 gives (-1, 0), and 90 degrees gives (0, 1) apart from rounding.
QSTATUS CEffectScroll::Start()
{
    SItemFields fields;
    Target(&fields);
    float angle = (fields.pEffectAngle ? *fields.pEffectAngle : 0.0f) * DEGREES_TO_RADIANS;
    if (!std::isfinite(angle))
        angle = 0.0f;
    m_direction = {-std::cos(angle), std::sin(angle)};
    return QS_OK;
}

QSTATUS CEffectScroll::Update()
{
    SItemFields fields;
    if (!Target(&fields))
        return QS_OK;
    float ticks = FrameStep() / PeriodTicks(fields);
    // Whole periods within one step are dropped, 2.25 becoming 0.25. With c below 1 the progress
    // stays under 2, so a single subtraction brings it back into the range from 0 to 1 that Sync
    // accepts.
    float c = ticks - std::floor(ticks);
    C3DVector2 shift = {c * m_direction.x, c * m_direction.y};
    m_dProgress += c;
    if (m_dProgress >= 1.0) {
        // Back to the start: undo what was applied before this frame.
        shift = {-m_offset.x, -m_offset.y};
        m_offset = {0.0f, 0.0f};
        // The remainder is kept, 1.1 becoming 0.1, so the returns do not come later and later over
        // many periods.
        m_dProgress -= 1.0;
    } else {
        m_offset = {m_offset.x + shift.x, m_offset.y + shift.y};
    }
    MoveTexture(shift);
    return QS_OK;
}

void CEffectScroll::MoveTexture(C3DVector2 shift)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    C3DObject* mesh = access ? access->GetObjectMesh(m_pContext, m_nObject) : nullptr;
    C3DObjectIndex* index = mesh ? mesh->GetObjectIndex() : nullptr;
    const C3DMaterialRange* range = index ? index->GetRange((uint32_t)m_nItem) : nullptr;
    // A missing or empty range leaves before Lock, so the mesh is not locked without the commit
    // that ends this method.
    if (!range || range->nStartIndex < 0 || range->nIndexCount <= 0)
        return;
    uint32_t vertices = mesh->GetVertexCount();
    std::vector<bool> moved(vertices, false);
    mesh->Lock();
    uint32_t end = (uint32_t)range->nStartIndex + (uint32_t)range->nIndexCount;
    for (uint32_t position = (uint32_t)range->nStartIndex; position < end; position++) {
        // The sum is unsigned and wraps, so index 10 with a base of -4 still gives 6, while a
        // result below 0 becomes huge and fails the bounds test.
        uint32_t vertex = index->GetIndex(position) + (uint32_t)range->nBaseVertex;
        // A vertex that several triangles share moves once.
        if (vertex >= vertices || moved[vertex])
            continue;
        moved[vertex] = true;
        C3DVector2 uv;
        mesh->GetVertexUV(&uv, vertex);
        mesh->SetVertexUV(vertex, uv.x + shift.x, uv.y + shift.y);
    }
    mesh->CommitVertices(1);
}

bool CEffectScroll::Sync(CChunkSync& sync)
{
    CEffectItem::Sync(sync);
    // The range test also turns away NaN. The direction is stored because the manager's loading
    // does not run Start; the offset is not stored and counts from 0 again.
    sync.Bytes(&m_dProgress, sizeof(m_dProgress)) && sync.Check(m_dProgress >= 0.0 && m_dProgress < 1.0);
    SyncFinite(sync, m_direction.x);
    return SyncFinite(sync, m_direction.y);
}

// ---------------------------------------------------------------------------------------------

CEffectItem* CreateEffectItem(WorldContext* context, SSharedEffects* shared, uint32_t kind, int32_t object,
                              int32_t item)
{
    // The result is only constructed: the caller still has to run Start, or Sync for a record.
    // With nothrow, a lack of memory gives null just like an unknown kind, so one test covers
    // both.
    switch (kind) {
    case EFFECT_KIND_STORM:
        return new (std::nothrow) CEffectStorm(context, shared, object, item);
    case EFFECT_KIND_FLICKER:
        return new (std::nothrow) CEffectFlicker(context, shared, object, item);
    case EFFECT_KIND_PULSE:
        return new (std::nothrow) CEffectPulse(context, shared, object, item);
    case EFFECT_KIND_GLOBAL_DIM:
        return new (std::nothrow) CEffectGlobalDim(context, shared, object, item);
    case EFFECT_KIND_SCROLL:
        return new (std::nothrow) CEffectScroll(context, shared, object, item);
    default:
        return nullptr;
    }
}
