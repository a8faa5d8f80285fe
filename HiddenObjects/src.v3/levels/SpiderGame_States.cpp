// The spider game's states stepped in game time: play, dealing, cards flying back, and a cleared
// run sent to the foundation.
#include <cmath>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"

namespace {

constexpr float HINT_PERIOD = SPIDER_HINT_PERIOD;
constexpr float FLIGHT_PER_TICK = 0.05f;
constexpr float RETURN_PER_TICK = 0.2f;
constexpr float LIFT_PER_TICK = 0.2f;
constexpr float SHADE_PER_TICK = 0.1f;
constexpr float SEND_PER_TICK = 0.5f;
// Compared with a timer that gains SEND_PER_TICK, 0.5 per tick, so a finished run rests for a
// little over 10 ticks before its first card leaves.
constexpr float FIRST_SEND_DELAY = 5.0f;

// Moves the card's flight on; true when it arrived.
bool Fly(SpiderCard& c, float amount)
{
    // Overshoot is thrown away: progress stops at exactly 1 and the moving flag drops in the same
    // call, so callers that test the flag first see one arrival per flight.
    c.moveProgress += amount;
    if (c.moveProgress < 1.0f)
        return false;
    c.moveProgress = 1.0f;
    c.moving = 0;
    return true;
}

}  // namespace

// Common way back to play after a deal or a cleared run. The deal, movable and hint flags are
// stored in the state itself, so they are brought up to date before PushHistory, whose status
// becomes the result.
QSTATUS CSpiderGame::SettleToPlay()
{
    SetState(SPIDER_PLAY);
    m_nClearingPile = -1;
    RecomputeDealAllowed();
    FlagMovableRuns();
    FlagHintCards();
    return PushHistory();
}

void CSpiderGame::StepPlay(float ticks)
{
    if (m_timing[0].active) {
        m_timing[0].timer += ticks * LIFT_PER_TICK;
        if (m_timing[0].timer > 1.0f)
            m_timing[0].timer = 1.0f;
    }
    const float d = ticks * SHADE_PER_TICK;
    for (SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++) {
            SpiderCard& c = pile.pCards[i];
            // The shade changes inside the condition, after the direction test, so a steady card
            // is left alone. Reaching the limit clamps the shade and stops the fade.
            if (c.shadeDirection == SHADE_BRIGHTENING && (c.shade += d) >= 1.0f) {
                c.shade = 1.0f;
                c.shadeDirection = SHADE_STEADY;
            } else if (c.shadeDirection == SHADE_DARKENING && (c.shade -= d) <= 0.0f) {
                c.shade = 0.0f;
                c.shadeDirection = SHADE_STEADY;
            }
        }
    m_fHintTimer -= ticks;
    if (m_fHintTimer < 0.0f) {
        m_fHintTimer = HINT_PERIOD;
        // With no hint left and an empty stock the game enters SPIDER_STUCK. The reported flag
        // keeps later periods from raising it again once play goes on.
        if (!CountHints() && !m_live.stockCount && !m_bStuckReported) {
            m_bStuckReported = 1;
            SetState(SPIDER_STUCK);
        }
    }
    CountDownBonus(ticks);
}

// Needs a counter below SPIDER_PILES and a stock that is not empty. A failed reserve returns
// before the card is drawn or the counter moves, so the same card is still due on the next step.
bool CSpiderGame::DealOneCard()
{
    SpiderTiming& t = m_timing[0];
    SpiderPile& pile = m_live.piles[t.counter];
    if (!ReservePile(&pile, pile.nCount + 1u))
        return false;
    SpiderCard& c = pile.pCards[pile.nCount];
    c = SpiderCard{};
    DrawFromStock(&c);
    c.faceUp = 1;
    c.shadeDirection = SHADE_STEADY;
    c.shade = 1.0f;
    // Counted after the draw. The last card leaves no backs, and the test keeps 0 - 1 from
    // wrapping to a huge index.
    const uint32_t backs = VisibleStockBacks();
    StartFlight(c, StockPosition(backs ? backs - 1 : 0), PileCardPosition(t.counter, pile.nCount));
    pile.nCount++;
    t.counter++;
    return true;
}

QSTATUS CSpiderGame::StepDealing(float ticks)
{
    bool moving = false;
    for (SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++)
            if (pile.pCards[i].moving)
                moving |= !Fly(pile.pCards[i], ticks * FLIGHT_PER_TICK);
    SpiderTiming& t = m_timing[0];
    QSTATUS status = QS_OK;
    // Every card due in the frame's ticks leaves, so a deal lasts the same game time at any frame
    // rate.
    if (t.counter < SPIDER_PILES && m_live.stockCount > 0)
        t.timer += ticks * SEND_PER_TICK;
    // A frame of 5 ticks adds 2.5: two cards leave and 0.5 is carried over to the next frame.
    while (t.counter < SPIDER_PILES && m_live.stockCount > 0 && t.timer > 1.0f) {
        if (!DealOneCard()) {
            status = QS_OUTOFMEMORY;
            break;
        }
        t.timer -= 1.0f;
        moving = true;
    }
    // The deal ends when the last card has landed, either with one card on each pile or earlier if
    // the stock ran out. After a failed reserve neither holds, so the state stays SPIDER_DEALING.
    if (!moving && (t.counter >= SPIDER_PILES || !m_live.stockCount)) {
        const int32_t run = FindCompleteRun();
        if (run >= 0)
            StartClearing((uint32_t)run);
        else
            status = SettleToPlay();
    }
    CountDownBonus(ticks);
    return status;
}

// Goes straight back to play without SettleToPlay, so cards flying back add no history entry here.
void CSpiderGame::StepReturning(float ticks)
{
    bool moving = false;
    for (SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++)
            if (pile.pCards[i].moving)
                moving |= !Fly(pile.pCards[i], ticks * RETURN_PER_TICK);
    if (!moving) {
        SetState(SPIDER_PLAY);
        m_nReturningPile = m_nReturningFirst = -1;
    }
    CountDownBonus(ticks);
}

void CSpiderGame::SendToFoundation()
{
    SpiderTiming& t = m_timing[0];
    SpiderPile& pile = m_live.piles[m_nClearingPile];
    // Counts down from the top card. The pile keeps its count until the whole run has landed, so
    // with 20 cards the counter values 0 to 12 give indexes 19 to 7.
    const uint32_t index = pile.nCount - t.counter - 1u;
    SpiderCard& c = pile.pCards[index];
    StartFlight(c, PileCardPosition((uint32_t)m_nClearingPile, index), FoundationPosition(m_live.clearedRuns));
    t.counter++;
}

QSTATUS CSpiderGame::StepClearing(float ticks)
{
    SpiderPile& pile = m_live.piles[m_nClearingPile];
    bool moving = false;
    for (uint32_t i = 0; i < pile.nCount; i++) {
        SpiderCard& c = pile.pCards[i];
        if (c.moving) {
            // A landed card is only marked as cleared; it stays in the pile so that the indexes of
            // the cards still to be sent hold.
            if (Fly(c, ticks * FLIGHT_PER_TICK))
                c.cleared = 1;
            else
                moving = true;
        }
    }
    SpiderTiming& t = m_timing[0];
    if (t.counter < SPIDER_RUN_LENGTH)
        t.timer += ticks * SEND_PER_TICK;
    // The first card waits longer; then every card due in the frame's ticks leaves.
    while (t.counter < SPIDER_RUN_LENGTH && t.timer > (t.counter ? 1.0f : FIRST_SEND_DELAY)) {
        // The subtraction must come before SendToFoundation, which raises the counter and so
        // changes the delay. A timer of 7 sends the first card (2 left), then a second (1 left),
        // and stops there.
        t.timer -= t.counter ? 1.0f : FIRST_SEND_DELAY;
        SendToFoundation();
        moving = true;
    }
    QSTATUS status = QS_OK;
    if (t.counter >= SPIDER_RUN_LENGTH && !moving) {
        const uint32_t p = (uint32_t)m_nClearingPile;
        pile.nCount = (uint8_t)(pile.nCount - SPIDER_RUN_LENGTH);
        m_live.clearedRuns++;
        if (m_live.clearedRuns >= SPIDER_RUNS) {
            m_bOver = 1;
            m_nClearingPile = -1;
            SetState(SPIDER_WON);
        } else {
            // The uncovered card is turned before the search for a further run and before
            // SettleToPlay, so the flags and the history entry take it into account.
            FlipTopCard(p);
            const int32_t run = FindCompleteRun();
            if (run >= 0)
                StartClearing((uint32_t)run);
            else
                status = SettleToPlay();
            AddRunTimeBonus();
        }
    }
    CountDownBonus(ticks);
    return status;
}

QSTATUS CSpiderGame::Step(float ticks)
{
    // The negated comparison also turns away NaN; the second test turns away infinity. Zero ticks
    // are accepted.
    if (!(ticks >= 0.0f) || !std::isfinite(ticks))
        return QS_FAIL;
    switch (m_nState) {
    case SPIDER_PLAY: StepPlay(ticks); return QS_OK;
    case SPIDER_DEALING: return StepDealing(ticks);
    case SPIDER_RETURNING: StepReturning(ticks); return QS_OK;
    case SPIDER_CLEARING: return StepClearing(ticks);
    default: return QS_OK;
    }
}
