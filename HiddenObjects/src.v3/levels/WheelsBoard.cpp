/*
 * Turns rings by whole divisions and holds the unfinished part of a turn as an offset, which is
 * subtracted from the drawn angle. A click adds one step to both division and offset, so the
 * picture does not jump, and Step then runs the offset down to 0 and tests for the win. A drag
 * runs through Press, DragTo and Release: DragTo writes raw offsets, Release folds them into
 * divisions, and Step does nothing until the drag has ended. Links are indexes into rings and are
 * followed one level deep.
 */
#include "HiddenObjects/src.v3/levels/WheelsBoard.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float PI = 3.14159265359f;

int32_t Wrap(int64_t value, int32_t divisions)
{
    if (divisions <= 0)
        return 0;
    const int64_t m = value % divisions;
    // The remainder takes the sign of value, so -1 with 6 divisions gives -1 and is lifted to 5.
    return (int32_t)(m < 0 ? m + divisions : m);
}

// trunc(r * n / 2^32).
uint32_t Scaled(uint32_t r, uint32_t n)
{
    // The 64-bit product keeps the high bits; the result is below n, as with r = 0x80000000 and n
    // = 6, which gives 3.
    return (uint32_t)(((uint64_t)r * n) >> 32);
}

}  // namespace

void CWheelsBoard::Clear()
{
    gameType = WHEELS_GAME_NONE;
    paused = solved = 0;
    rings.clear();
    ClearDrag();
    draggedRing = -1;
}

void CWheelsBoard::ClearDrag()
{
    halfTurns = 0.0f;
    lastDragAngle = 0.0f;
    dragDirection = 0.0f;
    halfFlag = 0;
}

SWheelRing& CWheelsBoard::AddRing()
{
    // The reference handed out is valid only until the next ring is added, since the vector may
    // move its elements.
    rings.emplace_back();
    return rings.back();
}

int32_t CWheelsBoard::FindRing(const char* name) const
{
    for (size_t i = 0; i < rings.size(); i++)
        if (rings[i].name == name)
            return (int32_t)i;
    return -1;
}

bool CWheelsBoard::Link(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || (size_t)a >= rings.size() || (size_t)b >= rings.size())
        return false;
    std::vector<int32_t>& links = rings[(size_t)a].links;
    // A duplicate link would step the linked ring twice on one click; it counts as success and is
    // not added.
    for (int32_t l : links)
        if (l == b)
            return true;
    links.push_back(b);
    return true;
}

void CWheelsBoard::StepRing(SWheelRing& ring)
{
    ring.division = Wrap((int64_t)ring.division + 1, ring.divisions);
    // Division and offset grow by the same step, so the drawn angle stays put and Step shows the
    // turn afterwards. Quick clicks add up, less whole turns.
    ring.offset += ring.Step();
    while (ring.offset > WHEELS_TWO_PI)
        ring.offset -= WHEELS_TWO_PI;
}

// Whole steps come off the offset and go onto the division, leaving the offset within half a
// step of 0 and the drawn angle as it was.
void CWheelsBoard::FoldOffset(SWheelRing& ring)
{
    const double step = ring.Step();
    double offset = ring.offset;
    if (!std::isfinite(offset)) {
        ring.offset = 0.0f;
        return;
    }
    int64_t turned = 0;
    if (offset > step / 2) {
        // An offset of 2.3 steps gives k = ceil(1.8) = 2: 0.3 steps remain and the division drops
        // by 2. Exactly half a step is left alone.
        const int64_t k = (int64_t)std::ceil((offset - step / 2) / step);
        offset -= (double)k * step;
        turned = -k;
    } else if (offset < -step / 2) {
        const int64_t k = (int64_t)std::ceil((-step / 2 - offset) / step);
        offset += (double)k * step;
        turned = k;
    }
    ring.division = Wrap((int64_t)ring.division + turned % (ring.divisions > 0 ? ring.divisions : 1),
                         ring.divisions);
    ring.offset = (float)offset;
}

// Rounds to the nearest whole step and works on the size, so both directions behave alike: with
// steps of 60 degrees, 100 becomes 120 and -100 becomes -120. An exact half rounds towards 0, the
// same tie rule as in FoldOffset.
float CWheelsBoard::SnapAngle(const SWheelRing& ring, float angle) const
{
    const double step = ring.Step(), size = std::fabs((double)angle);
    double whole = std::floor(size / step);
    if (size - whole * step > step / 2)
        whole += 1.0;
    return (float)(angle < 0 ? -whole * step : whole * step);
}

float CWheelsBoard::LinkedTurn(const SWheelRing& from, const SWheelRing& to, float angle) const
{
    const float divisions = to.divisions > 0 ? (float)to.divisions : 1.0f;
    const float ratio = to.angleRatio != 0.0f ? to.angleRatio : 1.0f;
    // With ratio 1, one division of the turning ring moves the other by one division: from 6 to 12
    // divisions, 60 degrees become 30.
    const float turn = (float)from.divisions / divisions * (1.0f / ratio) * angle;
    return std::isfinite(turn) ? turn : 0.0f;
}

void CWheelsBoard::Shuffle(CWheelsRandom* random)
{
    paused = solved = 0;
    for (SWheelRing& ring : rings) {
        if (ring.locked || ring.divisions <= 0)
            continue;
        const uint32_t divisions = (uint32_t)ring.divisions;
        ring.division = (int32_t)Scaled(random->Next(), divisions);
        // A draw that hits the end division moves on to the next one, so the ring does not start
        // in its final place.
        if (ring.division == ring.endDivision)
            ring.division = Wrap((int64_t)ring.division + 1, ring.divisions);
        ring.offset = (float)ring.division * ring.Step();
        int32_t largest = 0;
        for (int32_t l : ring.links)
            if (rings[(size_t)l].locked && rings[(size_t)l].divisions > largest)
                largest = rings[(size_t)l].divisions;
        // A locked ring with more divisions needs several turns of this ring to go round once.
        // With 4 and 12 divisions, turns is 3 and k is 0 to 2; k = 1 and division 1 at ratio 1 put
        // the locked ring on division 5.
        const uint32_t turns = (uint32_t)(largest / ring.divisions);
        const uint32_t k = turns ? Scaled(random->Next(), turns) : 0;
        ring.totalAngle = -WHEELS_TWO_PI * (float)k - ring.Step() * (float)ring.division;
        for (int32_t l : ring.links) {
            SWheelRing& linked = rings[(size_t)l];
            linked.division = 0;
            // The linked ring starts from division 0 and FoldOffset turns the angle into its
            // division. The fraction left over is then dropped, so the game opens with the rings
            // at rest.
            linked.offset = LinkedTurn(ring, linked, linked.locked ? ring.totalAngle : ring.offset);
            FoldOffset(linked);
            linked.offset = 0.0f;
        }
        ring.offset = 0.0f;
    }
}

bool CWheelsBoard::IsSolved() const
{
    // A locked ring is judged by its division alone, because a fraction of a step may stay in its
    // offset after a drag.
    for (const SWheelRing& ring : rings)
        if (ring.division != ring.endDivision || (!ring.locked && ring.offset != 0.0f))
            return false;
    return true;
}

int32_t CWheelsBoard::RingAtDistance(float d) const
{
    for (size_t i = 0; i < rings.size(); i++) {
        const SWheelRing& ring = rings[i];
        // Both bounds are strict, so a point exactly on a ring's edge does not hit that ring.
        if (!ring.locked && ring.inner * radius < d && d < ring.outer * radius)
            return (int32_t)i;
    }
    return -1;
}

WheelsSound CWheelsBoard::Click(int32_t ring)
{
    if (ring < 0 || (size_t)ring >= rings.size())
        return WHEELS_SOUND_NULL;
    for (int32_t l : rings[(size_t)ring].links)
        StepRing(rings[(size_t)l]);
    StepRing(rings[(size_t)ring]);
    return WHEELS_SOUND_CLICK;
}

bool CWheelsBoard::Press(int32_t ring)
{
    // The state of the last drag goes even when the press misses, so the half turns counted by
    // DragTo start from 0.
    ClearDrag();
    draggedRing = ring >= 0 && (size_t)ring < rings.size() ? ring : -1;
    return draggedRing >= 0;
}

void CWheelsBoard::DragTo(float f)
{
    if (!IsDragging() || !std::isfinite(f))
        return;
    // The angle jumps between pi and -pi, so sign changes are counted as half turns. A change from
    // beyond pi/2 is taken as a pass through pi, others as a pass through 0. Without this the
    // linked rings would jump back after half a turn.
    const float g = lastDragAngle;
    if (g > PI / 2 && f < 0) {
        halfFlag = dragDirection != -1.0f;
        halfTurns += 0.5f;
    } else if (g < -PI / 2 && f > 0) {
        halfFlag = dragDirection != 1.0f;
        halfTurns -= 0.5f;
    } else if (g < 0 && f > 0) {
        if (halfTurns != 0.0f) {
            halfTurns += 0.5f;
            halfFlag = dragDirection != 1.0f;
        } else {
            dragDirection = 1.0f;
        }
    } else if (g > 0 && f < 0) {
        if (halfTurns != 0.0f) {
            halfTurns -= 0.5f;
            halfFlag = dragDirection != -1.0f;
        } else {
            dragDirection = -1.0f;
        }
    } else if (g == 0.0f) {
        dragDirection = f > 0 ? 1.0f : -1.0f;
    }
    const float half = halfFlag ? (dragDirection == 1.0f ? PI : -PI) : 0.0f;
    // Going on from 3.0 to -3.0 in positive direction gives halfTurns 0.5 and half = pi, so h =
    // -3.0 + 2 pi = 3.28, a smooth continuation.
    const float h = f + half + halfTurns * WHEELS_TWO_PI;
    SWheelRing& dragged = rings[(size_t)draggedRing];
    for (int32_t l : dragged.links)
        rings[(size_t)l].offset = LinkedTurn(dragged, rings[(size_t)l], h);
    dragged.dragSnap = SnapAngle(dragged, h);
    lastDragAngle = f;
    // The dragged ring can keep the raw angle, since whole turns do not change how it is drawn;
    // only dragSnap and the linked rings need h.
    dragged.offset = f;
}

WheelsSound CWheelsBoard::Release()
{
    if (!IsDragging())
        return WHEELS_SOUND_NONE;
    for (SWheelRing& ring : rings) {
        if (ring.locked)
            continue;
        FoldOffset(ring);
        // The snapped drag must be in the total before the links are worked out below.
        ring.totalAngle += ring.dragSnap;
        ring.dragSnap = 0.0f;
        for (int32_t l : ring.links) {
            SWheelRing& linked = rings[(size_t)l];
            if (!linked.locked)
                continue;
            // Locked rings are computed afresh from the total angle, not from their last division,
            // so rounding does not build up over many drags.
            linked.division = 0;
            linked.offset = LinkedTurn(ring, linked, ring.totalAngle);
            FoldOffset(linked);
        }
    }
    draggedRing = -1;
    ClearDrag();
    return WHEELS_SOUND_CLICK;
}

bool CWheelsBoard::Step(double ticks)
{
    if (solved || IsDragging() || rings.empty())
        return false;
    const float amount = (float)(WHEELS_REST_SPEED * (ticks > 0.0 ? ticks : 0.0));
    bool resting = true;
    for (SWheelRing& ring : rings) {
        // A locked ring stepped by a click turns off its step too; a locked ring of the rotate
        // type keeps the fraction of a step its links leave it.
        if ((ring.locked && gameType != WHEELS_GAME_CLICK) || ring.offset == 0.0f)
            continue;
        // An offset within this call's amount ends at exactly 0, which keeps it from swinging past
        // and lets IsSolved compare with 0. Such a ring already counts as resting in this call.
        if (std::fabs(ring.offset) <= amount) {
            ring.offset = 0.0f;
            continue;
        }
        ring.offset += ring.offset > 0.0f ? -amount : amount;
        resting = false;
    }
    if (!resting)
        return false;
    // Once set, solved makes later calls return early, so true is reported once per win.
    solved = IsSolved() ? 1 : 0;
    return solved != 0;
}
