/*
 * Picks the item to hint and runs the marker's cycle. SetTimes turns seconds into speeds, Restart
 * begins or renews a hint, and Step, called once a frame, moves the state on and returns the fade
 * to draw; Fade reads it without advancing.
 */
#include "HiddenObjects/src.v3/interface/HintMarker.h"

#include <cmath>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "QualtroUtils/ChunkSync.h"

bool IsHintCandidate(uint32_t flags)
{
    return (flags & (ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE)) != 0 && !(flags & ELEMENT_CONSUMED) &&
           (flags & ELEMENT_HINTABLE) != 0;
}

int32_t ChooseHintCandidate(const std::vector<int32_t>& candidates, uint32_t random)
{
    if (candidates.empty())
        return -1;
    // Scales random to an index with a 64-bit product: 0x80000000 with 4 candidates gives 2. The
    // result stays below the size, as random is below 2^32.
    return candidates[(size_t)(((uint64_t)random * candidates.size()) >> 32)];
}

void CHintMarker::SetTimes(float fadeIn, float showing, float fadeOut)
{
    const float seconds[3] = {fadeIn, showing, fadeOut};
    // At 30 ticks a second, 3 s becomes 1/90 per tick. Infinite and NaN times also count as 1 s.
    for (int i = 0; i < 3; i++)
        m_afSpeed[i] = 1.0f / ((std::isfinite(seconds[i]) && seconds[i] > 0.0f ? seconds[i] : 1.0f) * 30.0f);
}

void CHintMarker::Restart()
{
    switch (m_nState) {
    case HINT_IDLE:
        m_nState = HINT_FADING_IN;
        m_fProgress = 0.0f;
        break;
    case HINT_SHOWING:
        m_fProgress = 0.0f;
        break;
    case HINT_FADING_OUT:
        // Progress is kept: fading out counts it down, so the same value is where the fade in
        // resumes. A marker already fading in is left alone.
        m_nState = HINT_FADING_IN;
        break;
    default:
        break;
    }
}

float CHintMarker::Fade() const
{
    switch (m_nState) {
    case HINT_FADING_IN:
    case HINT_FADING_OUT:
        return m_fProgress < 0.0f ? 0.0f : (m_fProgress > 1.0f ? 1.0f : m_fProgress);
    case HINT_SHOWING:
        return 1.0f;
    default:
        return 0.0f;
    }
}

float CHintMarker::Step(float step, bool* ended)
{
    *ended = false;
    float fade = 0.0f;
    switch (m_nState) {
    case HINT_FADING_IN:
        // Read before advancing, so the first frame of a hint from idle draws 0.
        fade = m_fProgress;
        m_fProgress += step * m_afSpeed[0];
        if (m_fProgress > 1.0f) {
            m_nState = HINT_SHOWING;
            m_fProgress = 0.0f;
        }
        break;
    case HINT_SHOWING:
        fade = 1.0f;
        m_fProgress += step * m_afSpeed[1];
        if (m_fProgress > 1.0f) {
            m_nState = HINT_FADING_OUT;
            // Fading out runs from 1 down to 0, unlike the other two phases.
            m_fProgress = 1.0f;
        }
        break;
    case HINT_FADING_OUT:
        fade = m_fProgress;
        m_fProgress -= step * m_afSpeed[2];
        if (m_fProgress < 0.0f) {
            // The last frame returns 0 rather than the leftover progress, in step with the idle
            // state.
            fade = 0.0f;
            m_nState = HINT_IDLE;
            m_fProgress = 0.0f;
            *ended = true;
        }
        break;
    default:
        break;
    }
    return fade;
}

bool CHintMarker::Sync(CChunkSync& s)
{
    // Goes through locals, so a failed or out-of-range value leaves the marker as it was.
    uint32_t state = m_nState;
    float progress = m_fProgress;
    if (!s.U32(state) || !s.Check(state <= HINT_FADING_OUT) || !s.Float(progress) ||
        !s.Check(std::isfinite(progress)))
        return false;
    m_nState = state;
    m_fProgress = progress;
    return true;
}
