/*
 * Runs the timed changes of one item: alpha fades, slides that carry on a throw, looped slides and
 * transition hides. On each frame Update gets pointers to the item's fields from AdvanceTarget,
 * writes the new alpha or drag offset through them and sets m_bFinished when the end is reached.
 * Stop then writes the end state and passes down to CFadeItem::Stop, which clears the item's fade
 * handle and fires the command. Sync handles both loading and saving, with the base class's values
 * first, so the order of its calls is the record layout. CreateFadeItem builds the empty object
 * that such a record is read into.
 */
#include "HiddenObjects/src.v3/motion/FadeItems.h"

#include <cmath>
#include <new>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// Friction is the factor that Brake multiplies the velocity by, so it must stay below 1 for a
// slide to end: 1.2 becomes 0.99, 0.5 is kept, and -1 becomes 0.
float ClampFriction(float friction)
{
    // The negated test also catches NaN, which would otherwise fail both comparisons and come out
    // as the maximum.
    if (!(friction > 0.0f))
        return 0.0f;
    return friction < MAX_SLIDE_FRICTION ? friction : MAX_SLIDE_FRICTION;
}

// Tests for exactly zero on purpose: a slow but moving slide still gets its last step and a Brake.
bool IsStill(C3DVector2 v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

void ResetDragOffset(SItemFields& fields)
{
    if (fields.pDragOffset)
        *fields.pDragOffset = {0.0f, 0.0f, 0.0f};
}

// Touches only the hidden bit, so the item's other flags survive.
void SetHidden(SItemFields& fields, bool hidden)
{
    if (fields.pFlags)
        *fields.pFlags = hidden ? (*fields.pFlags | ITEM_FLAG_HIDDEN) : (*fields.pFlags & ~ITEM_FLAG_HIDDEN);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFadeItem

CFadeItem::CFadeItem(WorldContext* context, uint32_t kind, int32_t object, int32_t item, float seconds,
                     const CommandHandle* command)
    : CTweenItem(context, kind, object, item, command), m_fSpeed(SpeedOfDuration(seconds))
{
}

// Last stage of every Stop in the class family. The reset flag is a one-time request, so it is
// cleared as it is served, and the item has dropped its fade handle by the time the command is
// fired.
QSTATUS CFadeItem::Stop()
{
    SItemFields fields;
    if (Target(&fields)) {
        if (fields.pFlags && (*fields.pFlags & ITEM_FLAG_RESET_DRAG_AT_FADE_END)) {
            *fields.pFlags &= ~ITEM_FLAG_RESET_DRAG_AT_FADE_END;
            ResetDragOffset(fields);
        }
        if (fields.pFadeHandle)
            *fields.pFadeHandle = 0;
    }
    // Outside the target test, so the command fires even when the item can no longer be found.
    FireCommand();
    return QS_OK;
}

bool CFadeItem::Sync(CChunkSync& sync)
{
    SyncTarget(sync, false);
    // A speed of zero would never bring a fade to its end, so a record must hold a positive,
    // finite one.
    sync.Float(m_fSpeed) && sync.Check(m_fSpeed > 0.0f && std::isfinite(m_fSpeed));
    return SyncCommand(sync);
}

// ---------------------------------------------------------------------------------------------
// CFadeItemAlpha

CFadeItemAlpha::CFadeItemAlpha(WorldContext* context, uint32_t kind, int32_t object, int32_t item, float seconds,
                               const CommandHandle* command, uint8_t direction)
    : CFadeItem(context, kind, object, item, seconds, command), m_nDirection(direction)
{
}

// Moves alpha by one frame's share and ends only once the limit is passed: a fade in at 0.9 with a
// step of 0.25 reaches 1.15, is set back to 1, and the item is unhidden. Landing exactly on 1 or 0
// leaves the finish to the next frame. The hidden flag changes only on the finishing frame.
void CFadeItemAlpha::StepAlpha(SItemFields& fields)
{
    // Without an alpha field the end could never be reached, so the fade finishes at once.
    if (!fields.pAlpha) {
        m_bFinished = 1;
        return;
    }
    float step = FrameProgress(m_fSpeed);
    float& alpha = *fields.pAlpha;
    if (m_nDirection == FADE_IN) {
        alpha += step;
        // Written as a negation so that a NaN alpha also ends the fade instead of keeping it
        // running.
        if (!(alpha <= 1.0f)) {
            alpha = 1.0f;
            SetHidden(fields, false);
            m_bFinished = 1;
        }
    } else {
        alpha -= step;
        if (!(alpha >= 0.0f)) {
            alpha = 0.0f;
            SetHidden(fields, true);
            m_bFinished = 1;
        }
    }
}

QSTATUS CFadeItemAlpha::Update()
{
    SItemFields fields;
    QSTATUS status;
    if (!AdvanceTarget(&fields, &status))
        return status;
    StepAlpha(fields);
    return QS_OK;
}

// Writes the end state whatever the progress, so a fade stopped halfway leaves the item as a
// completed one would.
void CFadeItemAlpha::WriteFinalAlpha(SItemFields& fields)
{
    bool in = m_nDirection == FADE_IN;
    if (fields.pAlpha)
        *fields.pAlpha = in ? 1.0f : 0.0f;
    SetHidden(fields, !in);
    ResetDragOffset(fields);
}

// The end state is written before the base Stop, because that one fires the command.
QSTATUS CFadeItemAlpha::Stop()
{
    SItemFields fields;
    if (Target(&fields))
        WriteFinalAlpha(fields);
    return CFadeItem::Stop();
}

bool CFadeItemAlpha::Sync(CChunkSync& sync)
{
    CFadeItem::Sync(sync);
    return sync.U8(m_nDirection) && sync.Check(m_nDirection == FADE_IN || m_nDirection == FADE_OUT);
}

// ---------------------------------------------------------------------------------------------
// CFadeItemVelocity

CFadeItemVelocity::CFadeItemVelocity(WorldContext* context, uint32_t kind, int32_t object, int32_t item,
                                     float seconds, const CommandHandle* command, bool hide, C3DVector2 velocity,
                                     float friction)
    : CFadeItemAlpha(context, kind, object, item, seconds, command, FADE_OUT),
      m_bHide(hide ? 1 : 0),
      m_velocity(velocity),
      m_fFriction(ClampFriction(friction))
{
    // An infinite or NaN speed would never drop below 1 under Brake, so such a throw becomes a
    // still slide, which settles on its first frame unless it hides.
    if (!std::isfinite(m_velocity.x) || !std::isfinite(m_velocity.y))
        m_velocity = {0.0f, 0.0f};
}

// Applies the friction once per call, whatever the frame length. With friction 0.5 a speed of 10
// goes to 5, 2.5, 1.25 and 0.625, so the fourth call returns true.
bool CFadeItemVelocity::Brake()
{
    m_velocity.x *= m_fFriction;
    m_velocity.y *= m_fFriction;
    return std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y) < 1.0f;
}

// A hiding slide ends when its alpha runs out, while a plain one ends when its speed falls below
// 1.
QSTATUS CFadeItemVelocity::Update()
{
    SItemFields fields;
    QSTATUS status;
    if (!AdvanceTarget(&fields, &status))
        return status;
    if (m_bHide)
        StepAlpha(fields);
    // Needed for a velocity of exactly zero, which skips the block below and must still count as
    // slow.
    bool slow = std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y) < 1.0f;
    if (!IsStill(m_velocity)) {
        float step = (float)m_pContext->m_dFrameStep;
        if (fields.pDragOffset) {
            fields.pDragOffset->x += m_velocity.x * step;
            fields.pDragOffset->y += m_velocity.y * step;
        }
        // Braking comes after the move, so the first frame uses the full speed of the throw.
        slow = Brake();
    }
    // The hiding slide is left out because CFadeItemAlpha::Stop sets its offset back to 0 anyway.
    if (!m_bHide && slow) {
        if (CItemAccess* access = GetItemAccess(m_pContext))
            access->SnapDragOffset(m_pContext, m_nObject, m_nItem);
        m_bFinished = 1;
    }
    return QS_OK;
}

// Drag commands go out before the fade's own command. A slide that doesn't hide must bypass
// CFadeItemAlpha::Stop: its direction is FADE_OUT, so that call would hide the item and throw away
// the offset it slid to.
QSTATUS CFadeItemVelocity::Stop()
{
    if (CItemAccess* access = GetItemAccess(m_pContext))
        access->FireDragCommands(m_pContext, m_nObject, m_nItem);
    if (m_bHide)
        return CFadeItemAlpha::Stop();
    return CFadeItem::Stop();
}

bool CFadeItemVelocity::Sync(CChunkSync& sync)
{
    CFadeItemAlpha::Sync(sync);
    sync.U8(m_bHide);
    sync.Float(m_velocity.x) && sync.Float(m_velocity.y) &&
        sync.Check(std::isfinite(m_velocity.x) && std::isfinite(m_velocity.y));
    sync.Float(m_fFriction);
    // A loaded friction is brought into range rather than refused, which keeps the slide able to
    // stop.
    if (sync.IsLoading())
        m_fFriction = ClampFriction(m_fFriction);
    return sync.Ok();
}

// ---------------------------------------------------------------------------------------------
// CFadeItemVelocityLooped

CFadeItemVelocityLooped::CFadeItemVelocityLooped(WorldContext* context, int32_t object, int32_t item,
                                                 const CommandHandle* command, uint8_t axis, C3DVector2 velocity,
                                                 float friction)
    : CFadeItemVelocity(context, FADE_KIND_VELOCITY_LOOPED, object, item, 0.0f, command, false, velocity, friction),
      m_nAxis(axis ? 1 : 0)
{
}

// Only the chosen axis moves, but the speed test uses both components: on axis 0 a velocity of
// (0.5, 8) keeps sliding until the combined speed is below 1.
QSTATUS CFadeItemVelocityLooped::Update()
{
    SItemFields fields;
    QSTATUS status;
    if (!AdvanceTarget(&fields, &status))
        return status;
    CItemAccess* access = GetItemAccess(m_pContext);
    // The strip can't be wrapped without the access, so the slide ends with a failure.
    if (!access) {
        m_bFinished = 1;
        return QS_FAIL;
    }
    bool slow = std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y) < 1.0f;
    if (!IsStill(m_velocity)) {
        float step = (float)m_pContext->m_dFrameStep;
        if (fields.pDragOffset) {
            if (m_nAxis == 0)
                fields.pDragOffset->x += m_velocity.x * step;
            else
                fields.pDragOffset->y += m_velocity.y * step;
        }
        slow = Brake();
        access->WrapDragOffset(m_pContext, m_nObject, m_nItem);
    }
    if (slow) {
        // Snapping changes the offset after the wrap above, so it has to be wrapped once more.
        access->SnapDragOffset(m_pContext, m_nObject, m_nItem);
        access->WrapDragOffset(m_pContext, m_nObject, m_nItem);
        m_bFinished = 1;
    }
    return QS_OK;
}

bool CFadeItemVelocityLooped::Sync(CChunkSync& sync)
{
    CFadeItemVelocity::Sync(sync);
    // The record repeats the slide after the axis.
    uint8_t reserved = 0;
    // Holds a byte's place in the record; a loaded value is dropped.
    sync.U8(reserved);
    sync.U8(m_nAxis) && sync.Check(m_nAxis <= 1);
    sync.Float(m_velocity.x) && sync.Float(m_velocity.y) &&
        sync.Check(std::isfinite(m_velocity.x) && std::isfinite(m_velocity.y));
    sync.Float(m_fFriction);
    if (sync.IsLoading()) {
        m_fFriction = ClampFriction(m_fFriction);
        // The base record carries a hide byte, and a set one would make Stop hide the strip.
        m_bHide = 0;
    }
    return sync.Ok();
}

// ---------------------------------------------------------------------------------------------
// CFadeItemTransition

CFadeItemTransition::CFadeItemTransition(WorldContext* context, int32_t object, int32_t item, float seconds,
                                         const CommandHandle* command)
    : CFadeItem(context, FADE_KIND_TRANSITION, object, item, seconds, command), m_fProgress(0.0f)
{
}

// Leaves alpha alone until the end and counts progress instead: 0.95 plus a step of 0.1 is set
// back to 1 and hides the item. Progress is not in the record, so a loaded transition starts again
// from 0.
QSTATUS CFadeItemTransition::Update()
{
    SItemFields fields;
    QSTATUS status;
    if (!AdvanceTarget(&fields, &status))
        return status;
    m_fProgress += FrameProgress(m_fSpeed);
    if (!(m_fProgress <= 1.0f)) {
        if (fields.pAlpha)
            *fields.pAlpha = 0.0f;
        SetHidden(fields, true);
        m_fProgress = 1.0f;
        m_bFinished = 1;
    }
    return QS_OK;
}

QSTATUS CFadeItemTransition::Stop()
{
    SItemFields fields;
    if (Target(&fields)) {
        if (fields.pAlpha)
            *fields.pAlpha = 0.0f;
        SetHidden(fields, true);
        ResetDragOffset(fields);
    }
    return CFadeItem::Stop();
}

// ---------------------------------------------------------------------------------------------

CFadeItem* CreateFadeItem(WorldContext* context, uint32_t kind)
{
    // The values given here are placeholders until Sync reads the record. Both alpha kinds share
    // one class and differ only in the kind passed on. NULL also comes back when memory runs out.
    switch (kind) {
    case FADE_KIND_ALPHA:
    case FADE_KIND_ALPHA_PLAIN:
        return new (std::nothrow) CFadeItemAlpha(context, kind, 0, 0, 0.0f, nullptr, FADE_OUT);
    case FADE_KIND_VELOCITY:
        return new (std::nothrow)
            CFadeItemVelocity(context, kind, 0, 0, 0.0f, nullptr, false, C3DVector2{0.0f, 0.0f}, 0.0f);
    case FADE_KIND_VELOCITY_LOOPED:
        return new (std::nothrow) CFadeItemVelocityLooped(context, 0, 0, nullptr, 0, C3DVector2{0.0f, 0.0f}, 0.0f);
    case FADE_KIND_TRANSITION:
        return new (std::nothrow) CFadeItemTransition(context, 0, 0, 0.0f, nullptr);
    default:
        return nullptr;
    }
}
