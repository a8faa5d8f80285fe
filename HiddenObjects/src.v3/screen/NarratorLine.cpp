/*
 * Times one line of text through fade-in, hold and fade-out. Show starts the cycle, Update moves
 * the level by the frame's ticks, and m_bFadingIn covers both the rise and the hold. Sync saves or
 * restores the line in the middle of this cycle.
 */
#include "HiddenObjects/src.v3/screen/NarratorLine.h"

#include <cmath>

#include "QualtroUtils/ChunkSync.h"

namespace {

constexpr float TICKS_PER_SECOND = 30.0f;

bool Positive(float v)
{
    return v > 0.0f && std::isfinite(v);
}

}  // namespace

void CNarratorLine::SetTiming(float fadePerTick, float holdSeconds)
{
    m_fSpeed = Positive(fadePerTick) ? fadePerTick : 0.075f;
    // 5 seconds become 150 ticks. Show copies this value, so a new hold time applies from the next
    // line on.
    m_fHold = (Positive(holdSeconds) ? holdSeconds : 5.0f) * TICKS_PER_SECOND;
}

void CNarratorLine::Show(const std::u16string& wrapped, int32_t stringIndex)
{
    m_text = wrapped;
    m_bShown = true;
    m_nStringIndex = stringIndex;
    m_fRemaining = m_fHold;
    m_bFadingIn = 1;
}

void CNarratorLine::Clear()
{
    m_text.clear();
    m_bShown = false;
    m_fLevel = 0.0f;
    m_bFadingIn = 0;
    m_fRemaining = 0.0f;
}

void CNarratorLine::Update(float step)
{
    if (!m_bShown)
        return;
    // A bad step counts as 0; a NaN added to the level would stay there.
    if (!(step > 0.0f) || !std::isfinite(step))
        step = 0.0f;
    if (m_bFadingIn) {
        m_fLevel += step * m_fSpeed;
        // The hold runs only at full level: at 0.075 a tick the 14th tick reaches 1.05, is cut to
        // 1 and is the first to be taken off the hold.
        if (m_fLevel > 1.0f) {
            m_fLevel = 1.0f;
            m_fRemaining -= step;
        }
        if (m_fRemaining < 0.0f) {
            m_fRemaining = 0.0f;
            m_bFadingIn = 0;
        }
        return;
    }
    m_fLevel -= step * m_fSpeed;
    if (m_fLevel < 0.0f) {
        m_fLevel = 0.0f;
        m_text.clear();
        m_bShown = false;
    }
}

bool CNarratorLine::Sync(CChunkSync& sync)
{
    // A record read back replaces the line only when every value is in its range.
    CNarratorLine line = *this;
    sync.StringW(line.m_text);
    // The order of these calls is the record's layout. Each range check runs only after its value
    // was transferred.
    sync.U8(line.m_bFadingIn) && sync.Check(line.m_bFadingIn <= 1);
    sync.Float(line.m_fLevel) && sync.Check(line.m_fLevel >= 0.0f && line.m_fLevel <= 1.0f);
    sync.Float(line.m_fSpeed) && sync.Check(Positive(line.m_fSpeed));
    sync.Float(line.m_fHold) && sync.Check(line.m_fHold >= 0.0f && std::isfinite(line.m_fHold));
    sync.Float(line.m_fRemaining) && sync.Check(line.m_fRemaining >= 0.0f && std::isfinite(line.m_fRemaining));
    sync.I32(line.m_nStringIndex) && sync.Check(line.m_nStringIndex >= -1);
    if (sync.IsLoading() && sync.Ok()) {
        // The shown flag is not in the record; a text that is not empty means a shown line.
        line.m_bShown = !line.m_text.empty();
        *this = line;
    }
    return sync.Ok();
}
