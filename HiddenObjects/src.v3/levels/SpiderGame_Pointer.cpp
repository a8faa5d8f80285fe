// The spider game's places on the screen and the pointer: which run a press lifts, what a move
// hovers or targets, and what a release drops or deals.
#include "HiddenObjects/src.v3/levels/SpiderGame.h"

namespace {
constexpr float HINT_PERIOD = SPIDER_HINT_PERIOD;
}  // namespace

SpiderPoint CSpiderGame::PileCardPosition(uint32_t pile, uint32_t index) const
{
    // Cards in a pile overlap, each 0.21 of a step further down. At scale 1, card 3 of pile 2 lies
    // at x = 2.5 * 180 = 450 and y = 1.13 * 276.54544, about 312.5.
    return {((float)pile + 0.5f) * m_layout.stepX, (0.21f * (float)index + 0.5f) * m_layout.stepY};
}

SpiderPoint CSpiderGame::StockPosition(uint32_t back) const
{
    const float w = m_layout.stepX, h = m_layout.stepY;
    return {10.7f * w - 0.015f * (float)back * w, 3.575f * h - 0.015f * (float)back * h};
}

SpiderPoint CSpiderGame::FoundationPosition(uint32_t slot) const
{
    const float w = m_layout.stepX, h = m_layout.stepY;
    // Even slots lean left and odd ones right, and each slot sits a little higher than the one
    // before, so cleared runs stay visible as a stack.
    return {10.7f * w + (slot % 2 ? 0.05f : -0.05f) * w, 2.575f * h - 0.025f * (float)slot * h};
}

SpiderPoint CSpiderGame::DraggedPosition(uint32_t j, float mouseX, float mouseY) const
{
    const float h = m_layout.stepY;
    float top = mouseY - m_vDragOffset[1];
    if (top < 0.4f * h)
        top = 0.4f * h;
    // The spacing of the carried cards starts at 0.15 of a step, as PickRun zeroes the timer, and
    // widens as the timer grows.
    const float lift = m_timing[0].timer;
    return {mouseX - m_vDragOffset[0], top + (0.15f + 0.05f * lift) * (float)j * h};
}

uint32_t CSpiderGame::VisibleStockBacks() const
{
    if (!m_live.stockCount)
        return 0;
    // Whole fives only: 12 cards show two backs, and 3 cards still show one.
    const uint32_t backs = m_live.stockCount / 5u;
    return backs ? backs : 1;
}

bool CSpiderGame::HitCard(SpiderPoint c, float x, float y) const
{
    // At scale 1 the widened hit area is about 180.2 across for a column step of 180, so
    // neighbouring columns leave no gap and overlap slightly. The scan order of the callers
    // decides who wins there.
    return c.x - 1.1f * m_layout.hitLeft < x && x < c.x + 1.1f * m_layout.hitRight && c.y - m_layout.hitUp < y &&
           y < c.y + m_layout.hitDown;
}

bool CSpiderGame::HitColumn(uint32_t pile, float x, float) const
{
    const SpiderPoint c = PileCardPosition(pile, 0);
    return c.x - 1.1f * m_layout.hitLeft < x && x < c.x + 1.1f * m_layout.hitRight;
}

bool CSpiderGame::HitStock(float x, float y) const
{
    const uint32_t backs = VisibleStockBacks();
    // The backs are stacked with an offset, so the front one is tested. An empty stock keeps the
    // hit area of back 0.
    const SpiderPoint c = StockPosition(backs ? backs - 1 : 0);
    return c.x - m_layout.hitLeft < x && x < c.x + m_layout.hitRight && c.y - m_layout.hitUp < y &&
           y < c.y + m_layout.hitDown;
}

// ---------------------------------------------------------------------------------------------
// Pointer

void CSpiderGame::PickRun(float x, float y)
{
    int32_t pile = -1, first = -1;
    // First pass, for a press on a card itself. Each pile is scanned from its top card, which
    // covers those under it, and the scan ends at the first face-down card.
    for (int32_t p = SPIDER_PILES - 1; p >= 0 && pile < 0; p--) {
        const SpiderPile& s = m_live.piles[p];
        for (int32_t i = (int32_t)s.nCount - 1; i >= 0 && s.pCards[i].faceUp; i--) {
            if (!HitCard(PileCardPosition((uint32_t)p, (uint32_t)i), x, y))
                continue;
            if (CanLift((uint32_t)p, (uint32_t)i))
                pile = p, first = i;
            // The uppermost card hit decides for this pile even when it cannot be lifted, so a
            // card it covers is not picked instead.
            break;
        }
    }
    // Second pass, for a press in a column above the centre of its top card: it takes the longest
    // run that can be lifted from there.
    for (int32_t p = SPIDER_PILES - 1; p >= 0 && pile < 0; p--) {
        const SpiderPile& s = m_live.piles[p];
        if (!s.nCount || !s.pCards[s.nCount - 1].faceUp || !HitColumn((uint32_t)p, x, y) ||
            !(y < PileCardPosition((uint32_t)p, s.nCount - 1u).y))
            continue;
        int32_t i = s.nCount - 1;
        while (i > 0 && CanLift((uint32_t)p, (uint32_t)(i - 1)))
            i--;
        pile = p, first = i;
    }
    if (pile < 0)
        return;
    m_nDragPile = pile;
    m_nDragFirst = first;
    m_vDragOffset[0] = m_vDragOffset[2] = 0.0f;
    // The negative offset draws the run slightly below the pointer.
    m_vDragOffset[1] = -0.05f * m_layout.stepY;
    m_timing[0].timer = 0.0f;
    m_timing[0].active = 1;
}

QSTATUS CSpiderGame::Press(float x, float y)
{
    if (m_nState == SPIDER_IDLE)
        return QS_FAIL;
    // Deals, flights and clearings run to their end; a press meanwhile does nothing.
    if (m_nState != SPIDER_PLAY)
        return QS_OK;
    // Leftovers of an earlier press are cleared before PickRun, which sets the drag fields only
    // when it finds a run.
    m_nHoverPile = m_nHoverCard = m_nDragPile = m_nDragFirst = -1;
    m_nReturningPile = m_nReturningFirst = m_nTargetPile = -1;
    m_vDragOffset[0] = m_vDragOffset[1] = m_vDragOffset[2] = 0.0f;
    m_fHintTimer = HINT_PERIOD;
    PickRun(x, y);
    return QS_OK;
}

QSTATUS CSpiderGame::Move(float x, float y)
{
    m_nHoverPile = m_nHoverCard = -1;
    if (m_nState != SPIDER_PLAY)
        return QS_FAIL;
    if (m_nDragPile < 0) {
        for (int32_t p = SPIDER_PILES - 1; p >= 0; p--) {
            const SpiderPile& s = m_live.piles[p];
            for (int32_t i = (int32_t)s.nCount - 1; i >= 0 && s.pCards[i].faceUp; i--) {
                if (!HitCard(PileCardPosition((uint32_t)p, (uint32_t)i), x, y))
                    continue;
                if (s.pCards[i].movable)
                    m_nHoverPile = p, m_nHoverCard = i;
                return QS_OK;
            }
        }
        return QS_OK;
    }
    m_nTargetPile = -1;
    // The lowest pile wins where columns overlap. Unlike in Release, the run's own pile can be the
    // target here.
    for (uint32_t p = 0; p < SPIDER_PILES && m_nTargetPile < 0; p++)
        if (HitColumn(p, x, y))
            m_nTargetPile = (int32_t)p;
    return QS_FAIL;
}

void CSpiderGame::ReturnCarriedRun(float x, float y)
{
    SpiderPile& pile = m_live.piles[m_nDragPile];
    // The carried cards never left their pile's array, so only their flights are started.
    // DraggedPosition reads the lift timer, so this loop must come before SetState clears it.
    for (uint32_t i = (uint32_t)m_nDragFirst; i < pile.nCount; i++) {
        StartFlight(pile.pCards[i], DraggedPosition(i - (uint32_t)m_nDragFirst, x, y),
                    PileCardPosition((uint32_t)m_nDragPile, i));
    }
    SetState(SPIDER_RETURNING);
    m_nReturningPile = m_nDragPile;
    m_nReturningFirst = m_nDragFirst;
}

void CSpiderGame::EndCarry()
{
    m_timing[0] = m_timing[1] = SpiderTiming{};
    RecomputeDealAllowed();
    // MoveRun and ReturnCarriedRun still need the drag indices, so they are dropped only after one
    // of those has finished.
    m_nTargetPile = m_nDragPile = m_nDragFirst = -1;
}

QSTATUS CSpiderGame::Release(float pressX, float pressY, float x, float y)
{
    if (m_nState == SPIDER_IDLE)
        return QS_FAIL;
    if (m_nState != SPIDER_PLAY)
        return QS_OK;
    m_nHoverPile = m_nHoverCard = -1;
    // A stock click needs both ends on the stock. The event is taken even when Deal refuses.
    if (HitStock(pressX, pressY) && HitStock(x, y)) {
        Deal();
        return QS_OK;
    }
    if (m_nDragPile < 0 || m_nDragFirst < 0 || (uint32_t)m_nDragFirst >= m_live.piles[m_nDragPile].nCount) {
        m_nDragPile = m_nDragFirst = -1;
        return QS_FAIL;
    }
    bool moved = false;
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        if ((int32_t)p == m_nDragPile || !HitColumn(p, x, y))
            continue;
        moved = MoveRun((uint32_t)m_nDragPile, (uint32_t)m_nDragFirst, p) == QS_OK;
        // Only the first other column under the pointer is tried, and a refusal there sends the
        // run back.
        break;
    }
    if (!moved)
        ReturnCarriedRun(x, y);
    EndCarry();
    return QS_OK;
}
