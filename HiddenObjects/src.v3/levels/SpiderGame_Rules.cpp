// The spider game's table rules: a new deal from the deck of the suit mode, the runs that may be
// lifted and where they may go, hints, the stuck test, moves, deals from the stock, clearing,
// undo, and the time bonus the suit mode gives.
#include <cstring>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr int32_t START_SCORE = 5000;
constexpr int32_t MOVE_COST = 50;
constexpr int32_t RUN_SCORE = 2000;
constexpr float HINT_PERIOD = SPIDER_HINT_PERIOD;

// Per suit mode: the time bonus of a new game and of each run cleared (ticks), and the suits of
// the deck (first suit and how many).
struct SuitModeRow {
    float startBonus;
    float runBonus;
    uint8_t firstSuit;
    uint8_t suits;
};
const SuitModeRow SuitModeTable[3] = {
    {9000.0f, 600.0f, 2, 1},
    {12600.0f, 1200.0f, 2, 2},
    {18000.0f, 1800.0f, 0, 4},
};

// A mode outside 0 to 2 falls back to the four-suit row.
const SuitModeRow& SuitRow(int32_t mode)
{
    return SuitModeTable[mode >= 0 && mode < 3 ? mode : 2];
}

// Piles 0..3 start with five cards, the others with four.
uint32_t StartCards(uint32_t pile)
{
    return pile < 4 ? 5 : 4;
}

// Scales a 32-bit draw to 0..n-1 by taking the high half of the product: a draw of 0x80000000 with
// n = 104 gives 52.
uint32_t Draw(CSpiderRandom* random, uint32_t n)
{
    return (uint32_t)(((uint64_t)random->Next() * n) >> 32);
}

void SwapFaces(SpiderCard& a, SpiderCard& b)
{
    uint8_t rank = a.rank, suit = a.suit;
    a.rank = b.rank;
    a.suit = b.suit;
    b.rank = rank;
    b.suit = suit;
}

// below is the card nearer the pile's base: rank 6 under rank 5 of the same suit follows, the
// reverse does not.
bool FollowsInRun(const SpiderCard& below, const SpiderCard& above)
{
    return below.suit == above.suit && below.rank == above.rank + 1;
}

}  // namespace

QSTATUS CSpiderGame::NewGame(CSpiderRandom* random)
{
    if (!random)
        return QS_FAIL;
    // The new table is built aside, so a failure leaves the game as it was.
    SpiderGameState next = {};
    // These are the only allocations of a new game, and all are made before Clear discards the old
    // one. Sixteen places cover the opening cards.
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        if (!ReservePile(&next.piles[p], 16)) {
            FreeState(&next);
            return QS_OUTOFMEMORY;
        }
    const SuitModeRow& row = SuitRow(m_nSuitMode);
    // Eight sets of thirteen make the 104 cards. In mode 1, i % 2 alternates suits 2 and 3, giving
    // four sets of each.
    for (uint32_t i = 0; i < 8; i++)
        for (uint32_t r = 0; r < 13; r++) {
            SpiderCard& c = next.deck[13 * i + r];
            c.rank = (uint8_t)r;
            c.suit = (uint8_t)(row.firstSuit + i % row.suits);
        }
    for (uint32_t j = 0; j < SPIDER_CARDS; j++) {
        const uint32_t k = Draw(random, SPIDER_CARDS);
        if (k != j)
            SwapFaces(next.deck[j], next.deck[k]);
    }
    for (uint32_t n = 0; n < 4 * SPIDER_CARDS; n++) {
        // The mean of two draws stays within 0..103 but favours the middle of the deck. The two
        // loops take 104 + 416 * 4 = 1768 draws, so changing either count changes the deal a seed
        // gives.
        const uint32_t a = (Draw(random, SPIDER_CARDS) + Draw(random, SPIDER_CARDS)) >> 1;
        const uint32_t b = (Draw(random, SPIDER_CARDS) + Draw(random, SPIDER_CARDS)) >> 1;
        if (a != b)
            SwapFaces(next.deck[a], next.deck[b]);
    }
    Clear();
    // The pile arrays pass to m_live with this assignment, so next is not freed.
    m_live = next;
    m_live.score = START_SCORE;
    m_live.timeBonus = row.startBonus;
    m_live.stockCount = SPIDER_CARDS;
    m_fHintTimer = HINT_PERIOD;
    // Four piles of five and six of four use 44 cards and leave 60 in the stock. stockCount must
    // already be set, as DrawFromStock finds its card from it.
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        for (uint32_t i = 0; i < StartCards(p); i++) {
            SpiderPile& pile = m_live.piles[p];
            SpiderCard& c = pile.pCards[pile.nCount++];
            c = SpiderCard{};
            DrawFromStock(&c);
            c.shadeDirection = SHADE_STEADY;
            c.shade = 1.0f;
        }
    m_live.dealAllowed = 1;
    SetState(SPIDER_DEALING);
    return QS_OK;
}

void CSpiderGame::DrawFromStock(SpiderCard* card)
{
    // The deck is read from the front: with 104 left the index is 0, with 60 left it is 44. The
    // stock must not be empty, or the index would run past the deck.
    const SpiderCard& next = m_live.deck[SPIDER_CARDS - m_live.stockCount];
    card->rank = next.rank;
    card->suit = next.suit;
    m_live.stockCount--;
}

void CSpiderGame::FlagMovableRuns()
{
    for (SpiderPile& pile : m_live.piles) {
        if (!pile.nCount)
            continue;
        SpiderCard* c = pile.pCards;
        const int32_t top = pile.nCount - 1;
        for (int32_t i = 0; i <= top; i++)
            c[i].movable = 0;
        c[top].movable = 1;
        // Going down from the top, a card joins the run only if the card above it already belongs,
        // so the first break ends the run for everything deeper.
        for (int32_t i = top - 1; i >= 0; i--)
            if (c[i].faceUp && c[i + 1].movable && FollowsInRun(c[i], c[i + 1]))
                c[i].movable = 1;
        // Face-up cards outside the run darken; face-down cards keep their shade direction.
        for (int32_t i = 0; i < top; i++)
            if (c[i].faceUp)
                c[i].shadeDirection = c[i].movable ? SHADE_BRIGHTENING : SHADE_DARKENING;
        c[top].shadeDirection = SHADE_BRIGHTENING;
    }
}

// Reads the movable flags, so FlagMovableRuns has to run first on the same table.
void CSpiderGame::FlagHintCards()
{
    for (SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++)
            pile.pCards[i].hintFlag = 0;
    for (SpiderPile& pile : m_live.piles) {
        SpiderCard* c = pile.pCards;
        for (int32_t j = (int32_t)pile.nCount - 1; j >= 0; j--) {
            if (!c[j].movable)
                continue;
            // Only the deepest card of the movable run is considered, since a hint concerns moving
            // the run as a whole.
            const bool base = j == 0 || !c[j - 1].movable || !FollowsInRun(c[j - 1], c[j]);
            if (!base)
                continue;
            for (const SpiderPile& other : m_live.piles) {
                if (&other == &pile || !other.nCount)
                    continue;
                const SpiderCard& top = other.pCards[other.nCount - 1];
                // A run based on rank 5 is flagged when another pile's top is rank 6 of the same
                // suit. Empty piles and tops of other suits give no hint, although Accepts allows
                // those moves.
                if (top.movable && FollowsInRun(top, c[j])) {
                    c[j].hintFlag = 1;
                    break;
                }
            }
        }
    }
}

uint32_t CSpiderGame::CountHints() const
{
    uint32_t n = 0;
    for (const SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++)
            n += pile.pCards[i].hintFlag;
    return n;
}

bool CSpiderGame::IsStuck() const
{
    // The count comes from the flags of the last FlagHintCards call, so the answer is only as
    // current as they are.
    return m_live.stockCount == 0 && CountHints() == 0;
}

bool CSpiderGame::IsCompleteRunOnTop(uint32_t p) const
{
    const SpiderPile& pile = m_live.piles[p];
    if (pile.nCount < SPIDER_RUN_LENGTH)
        return false;
    const SpiderCard* top = &pile.pCards[pile.nCount - 1];
    if (top->rank != 0 || !top->faceUp)
        return false;
    // Seen from the ace on top, the card k places down must have rank k, which ends with the king
    // at k = 12.
    for (uint32_t k = 1; k < SPIDER_RUN_LENGTH; k++) {
        const SpiderCard& c = *(top - k);
        if (!c.faceUp || c.suit != top->suit || c.rank != k)
            return false;
    }
    return true;
}

int32_t CSpiderGame::FindCompleteRun() const
{
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        if (IsCompleteRunOnTop(p))
            return (int32_t)p;
    return -1;
}

void CSpiderGame::FlipTopCard(uint32_t p)
{
    SpiderPile& pile = m_live.piles[p];
    // An empty pile or a top already face up is left alone, so this can follow any removal of
    // cards.
    if (!pile.nCount || pile.pCards[pile.nCount - 1].faceUp)
        return;
    SpiderCard& c = pile.pCards[pile.nCount - 1];
    c.faceUp = 1;
    c.movable = 1;
    c.hintFlag = 0;
}

void CSpiderGame::RecomputeDealAllowed()
{
    m_live.dealAllowed = 1;
    // One empty pile is enough to forbid a deal.
    for (const SpiderPile& pile : m_live.piles)
        if (!pile.nCount)
            m_live.dealAllowed = 0;
}

bool CSpiderGame::CanLift(uint32_t p, uint32_t first) const
{
    if (p >= SPIDER_PILES || first >= m_live.piles[p].nCount)
        return false;
    const SpiderPile& pile = m_live.piles[p];
    if (!pile.pCards[first].faceUp)
        return false;
    // A single face-up top card passes without entering the loop. Comparing i + 1 with the count
    // checks each neighbouring pair up to the top.
    for (uint32_t i = first; i + 1 < pile.nCount; i++)
        if (!pile.pCards[i + 1].faceUp || !FollowsInRun(pile.pCards[i], pile.pCards[i + 1]))
            return false;
    return true;
}

bool CSpiderGame::Accepts(uint32_t target, uint32_t p, uint32_t first) const
{
    if (target >= SPIDER_PILES || target == p || p >= SPIDER_PILES || first >= m_live.piles[p].nCount)
        return false;
    const SpiderPile& to = m_live.piles[target];
    if (!to.nCount)
        return true;
    const SpiderCard& top = to.pCards[to.nCount - 1];
    // Suit does not matter here, unlike in CanLift: a run based on rank 5 may land on rank 6 of
    // any suit.
    return !top.faceUp || top.rank == m_live.piles[p].pCards[first].rank + 1;
}

void CSpiderGame::StartClearing(uint32_t p)
{
    const SpiderPile& pile = m_live.piles[p];
    // clearedRuns serves as the index of the next foundation slot and is not advanced here; it
    // must be below 8. The whole run shares one suit, so its top card supplies it.
    m_live.foundationSuits[m_live.clearedRuns] = pile.pCards[pile.nCount - 1].suit;
    SetState(SPIDER_CLEARING);
    m_live.score += RUN_SCORE;
    m_nClearingPile = (int32_t)p;
}

QSTATUS CSpiderGame::MoveRun(uint32_t p, uint32_t first, uint32_t target)
{
    if (!CanLift(p, first) || !Accepts(target, p, first))
        return QS_NOTHANDLED;
    SpiderPile& from = m_live.piles[p];
    const uint32_t n = from.nCount - first;
    // The position before the move comes back whole when a pile or the history cannot grow.
    SpiderGameState before;
    if (QFailed(CopyState(&before, m_live)))
        return QS_OUTOFMEMORY;
    // Ownership of the saved arrays goes back to m_live, so before must not be freed after a
    // restore. The score and counts return with them.
    auto restore = [&]() {
        FreeState(&m_live);
        m_live = before;
        return QS_OUTOFMEMORY;
    };
    SpiderPile& to = m_live.piles[target];
    if (!ReservePile(&to, to.nCount + n))
        return restore();
    std::memcpy(to.pCards + to.nCount, from.pCards + first, n * sizeof(SpiderCard));
    to.nCount = (uint8_t)(to.nCount + n);
    // The cards are copied before the source is shortened, and only then is its new top turned.
    // Lifting from index 6 of a 9-card pile moves three cards and leaves six.
    from.nCount = (uint8_t)first;
    FlipTopCard(p);
    // A completed run costs no move and stores no history entry here; the clearing state takes
    // over.
    if (IsCompleteRunOnTop(target)) {
        StartClearing(target);
    } else {
        // The score stops at zero: 120 becomes 70, while 50 or 30 becomes 0.
        m_live.score = m_live.score > MOVE_COST ? m_live.score - MOVE_COST : 0;
        // Flags are refreshed before the push so the stored position carries them, and Undo can
        // restore it without computing them again.
        FlagMovableRuns();
        FlagHintCards();
        if (QFailed(PushHistory()))
            return restore();
    }
    FreeState(&before);
    RecomputeDealAllowed();
    return QS_OK;
}

QSTATUS CSpiderGame::Deal()
{
    // The stored flag may be older than the last change to the piles, so it is computed anew
    // before the test.
    RecomputeDealAllowed();
    if (!m_live.stockCount || !m_live.dealAllowed)
        return QS_NOTHANDLED;
    // Room for the ten cards first: a deal never stops half way for lack of memory.
    for (SpiderPile& pile : m_live.piles)
        if (!ReservePile(&pile, pile.nCount + 1u))
            return QS_OUTOFMEMORY;
    // The history goes only once the deal is certain, so a refused deal keeps it. Afterwards, no
    // position from before the deal can be reached by Undo.
    FreeHistory();
    SetState(SPIDER_DEALING);
    return QS_OK;
}

QSTATUS CSpiderGame::Undo()
{
    if (m_nState != SPIDER_PLAY && m_nState != SPIDER_STUCK)
        return QS_NOTHANDLED;
    // Past the stale entries, the first one is the current position and the next is the one to
    // return to, hence the need for two.
    const int32_t drop = m_nHistoryFrontDrop;
    if (m_nHistoryCount - drop < 2)
        return QS_NOTHANDLED;
    SpiderGameState back;
    if (QFailed(CopyState(&back, *m_ppHistory[drop + 1])))
        return QS_OUTOFMEMORY;
    // The score goes back with the position, but the time already spent is not refunded.
    back.timeBonus = m_live.timeBonus;
    FreeState(&m_live);
    m_live = back;
    // Frees the stale entries and the current position. With drop 0 and three entries, entry 1 is
    // restored, entry 0 goes, and two remain with the restored position first.
    for (int32_t i = 0; i <= drop; i++) {
        FreeState(m_ppHistory[i]);
        QFREE(m_ppHistory[i]);
    }
    m_nHistoryCount -= drop + 1;
    std::memmove(m_ppHistory, m_ppHistory + drop + 1, (size_t)m_nHistoryCount * sizeof(*m_ppHistory));
    m_nHistoryFrontDrop = 0;
    // A copied position may hold cards marked as in flight; they are settled before play resumes.
    for (SpiderPile& pile : m_live.piles)
        for (uint32_t i = 0; i < pile.nCount; i++)
            pile.pCards[i].moving = 0;
    m_nHoverPile = m_nHoverCard = m_nDragPile = m_nDragFirst = -1;
    m_nReturningPile = m_nReturningFirst = m_nTargetPile = -1;
    m_fHintTimer = HINT_PERIOD;
    m_bStuckReported = 0;
    RecomputeDealAllowed();
    SetState(SPIDER_PLAY);
    return QS_OK;
}

void CSpiderGame::CountDownBonus(float ticks)
{
    m_live.timeBonus -= ticks;
    if (m_live.timeBonus < 0.0f)
        m_live.timeBonus = 0.0f;
}

void CSpiderGame::AddRunTimeBonus()
{
    // A bonus that has run out stays at zero whatever is cleared later. In two-suit mode, 100
    // ticks left become 1300.
    if (m_live.timeBonus > 0.0f)
        m_live.timeBonus += SuitRow(m_nSuitMode).runBonus;
}
