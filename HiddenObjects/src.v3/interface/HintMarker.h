// The hint's rules apart from drawing: which items may be hinted, the random choice among them,
// and the marker's cycle (fading in, showing, fading out) advanced by ticks.
#pragma once

#include <cstdint>
#include <vector>

class CChunkSync;

enum : uint32_t { HINT_IDLE = 0, HINT_FADING_IN = 1, HINT_SHOWING = 2, HINT_FADING_OUT = 3 };

// An item the player can still act on (clickable, draggable or rotable), not consumed, hintable.
bool IsHintCandidate(uint32_t flags);
// Candidate number floor(r x n / 2^32) of n; -1 without candidates.
int32_t ChooseHintCandidate(const std::vector<int32_t>& candidates, uint32_t random);

class CHintMarker {
public:
    // Speeds per tick from the three times in seconds (a time that is not positive is 1 s).
    void SetTimes(float fadeIn, float showing, float fadeOut);
    // A new hint over the marker: from idle it fades in from 0; while showing its time starts
    // again; while fading out it fades in again from where it is.
    void Restart();
    // One frame of step ticks; the marker's fade (0..1). *ended is set when it went idle.
    float Step(float step, bool* ended);
    float Fade() const;
    bool Sync(CChunkSync& s);

    uint32_t m_nState = HINT_IDLE;
    float m_fProgress = 0.0f;
    float m_afSpeed[3] = {1.0f / 30.0f, 1.0f / 90.0f, 1.0f / 30.0f};
};
