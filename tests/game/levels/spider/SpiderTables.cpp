/*
 * Lays chosen card tables straight into a spider game and plays it with a simple greedy strategy.
 * LayTable clears the game and fills the piles through LayPile, which writes the cards directly
 * and then has the game recompute its flags. PlayOneTurn goes through the game's own MoveRun and
 * Deal and can log what they accepted. Settle ticks animations to their end, while Describe and
 * CardsAccountedFor reduce a table to values that can be compared.
 */
#include "tests/game/levels/spider/SpiderTables.h"

#include "QualtroUtils/UtilsString.h"

void LayPile(CSpiderGame& g, uint32_t p, const std::vector<CardSpec>& cards)
{
    SpiderPile& pile = g.m_live.piles[p];
    pile.nCount = 0;
    // Must come before the loop, which writes into pCards without checking the room.
    g.ReservePile(&pile, (uint32_t)cards.size());
    for (const CardSpec& s : cards) {
        SpiderCard c = {};
        c.rank = s.rank;
        c.suit = s.suit;
        c.faceUp = s.up ? 1 : 0;
        c.shadeDirection = SHADE_STEADY;
        c.shade = 1.0f;
        pile.pCards[pile.nCount++] = c;
    }
    g.FlagMovableRuns();
    g.FlagHintCards();
}

void LayTable(CSpiderGame& g, const std::vector<std::vector<CardSpec>>& piles)
{
    g.Clear();
    g.m_live.score = 5000;
    g.m_live.timeBonus = 9000.0f;
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        LayPile(g, p, p < piles.size() ? piles[p] : std::vector<CardSpec>{});
    // Dealing is allowed when no pile is empty, so one gap switches it off.
    g.m_live.dealAllowed = 1;
    for (const SpiderPile& pile : g.m_live.piles)
        if (!pile.nCount)
            g.m_live.dealAllowed = 0;
    g.m_fHintTimer = SPIDER_HINT_PERIOD;
    g.SetState(SPIDER_PLAY);
    // Comes last so that the history entry holds the finished table.
    g.PushHistory();
}

std::vector<CardSpec> SuitRun(uint8_t suit, int high, int low)
{
    std::vector<CardSpec> run;
    // Counts in int so that a low of 0 can end the loop at -1. High 3 and low 0 give 3, 2, 1, 0,
    // with 0 on top.
    for (int r = high; r >= low; r--)
        run.push_back({(uint8_t)r, suit, true});
    return run;
}

uint32_t CardsAccountedFor(const CSpiderGame& g)
{
    uint32_t n = g.m_live.stockCount + SPIDER_RUN_LENGTH * g.m_live.clearedRuns;
    for (const SpiderPile& p : g.m_live.piles)
        n += p.nCount;
    return n;
}

// Returns early once the game leaves the three animated states; maxTicks bounds the wait.
void Settle(CSpiderGame& g, uint32_t maxTicks)
{
    for (uint32_t t = 0; t < maxTicks; t++) {
        const int32_t s = g.m_nState;
        if (s != SPIDER_DEALING && s != SPIDER_RETURNING && s != SPIDER_CLEARING)
            return;
        g.Step(1.0f);
    }
}

std::string Describe(const CSpiderGame& g)
{
    std::string out;
    for (const SpiderPile& p : g.m_live.piles) {
        for (uint32_t i = 0; i < p.nCount; i++) {
            const SpiderCard& c = p.pCards[i];
            // Rank 2 of suit 1 reads C1 face up and c1 face down.
            out += (char)((c.faceUp ? 'A' : 'a') + c.rank);
            out += (char)('0' + c.suit);
        }
        out += '|';
    }
    return out;
}

namespace {

// The base of the movable run of a pile, -1 when empty.
int32_t RunBase(const CSpiderGame& g, uint32_t p)
{
    const SpiderPile& pile = g.m_live.piles[p];
    if (!pile.nCount)
        return -1;
    // Starts at the top card and goes down while the card below can be lifted too. With five
    // cards, liftable from index 2, it gives 2.
    int32_t i = pile.nCount - 1;
    while (i > 0 && g.CanLift(p, (uint32_t)(i - 1)))
        i--;
    return i;
}

// Set anew by each PlayOneTurn; null turns logging off.
std::vector<SpiderAction>* g_pActions = nullptr;

bool TryMove(CSpiderGame& g, uint32_t p, uint32_t first, uint32_t q)
{
    if (g.MoveRun(p, first, q) != QS_OK)
        return false;
    if (g_pActions)
        g_pActions->push_back({false, p, first, q});
    return true;
}

bool TryDeal(CSpiderGame& g)
{
    if (g.Deal() != QS_OK)
        return false;
    if (g_pActions)
        g_pActions->push_back({true, 0, 0, 0});
    return true;
}

}  // namespace

// Tries the cheapest progress first and returns after one successful move; a deal may be preceded
// by several gap-filling moves. False means that it found nothing to do or could not fill a gap,
// though earlier gaps may already be filled.
bool PlayOneTurn(CSpiderGame& g, std::vector<SpiderAction>* actions)
{
    g_pActions = actions;
    // A same-suit extension: the run's base lands on a card of its suit one rank higher.
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const int32_t base = RunBase(g, p);
        if (base < 0)
            continue;
        const SpiderCard& b = g.m_live.piles[p].pCards[base];
        if (!b.hintFlag)
            continue;
        for (uint32_t q = 0; q < SPIDER_PILES; q++) {
            const SpiderPile& to = g.m_live.piles[q];
            if (q != p && to.nCount && to.pCards[to.nCount - 1].suit == b.suit &&
                to.pCards[to.nCount - 1].rank == b.rank + 1 && TryMove(g, p, (uint32_t)base, q))
                return true;
        }
    }
    // A move that turns a face-down card over, onto a card one rank higher or an empty pile.
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const int32_t base = RunBase(g, p);
        // A base of 0 has no card beneath to turn over, and -1 is an empty pile.
        if (base <= 0 || g.m_live.piles[p].pCards[base - 1].faceUp)
            continue;
        for (uint32_t q = 0; q < SPIDER_PILES; q++) {
            const SpiderPile& to = g.m_live.piles[q];
            if (q == p || (to.nCount && !g.Accepts(q, p, (uint32_t)base)))
                continue;
            if (TryMove(g, p, (uint32_t)base, q))
                return true;
        }
    }
    if (!g.m_live.stockCount)
        return false;
    // Before a deal every pile needs a card: the top card of the tallest pile fills each gap, and
    // the deal follows at once.
    for (uint32_t q = 0; q < SPIDER_PILES; q++) {
        if (g.m_live.piles[q].nCount)
            continue;
        uint32_t tallest = 0;
        for (uint32_t p = 1; p < SPIDER_PILES; p++)
            if (g.m_live.piles[p].nCount > g.m_live.piles[tallest].nCount)
                tallest = p;
        // With a single card left, the move would only shift the gap to another pile.
        if (g.m_live.piles[tallest].nCount < 2 ||
            !TryMove(g, tallest, g.m_live.piles[tallest].nCount - 1u, q))
            return false;
        Settle(g);
    }
    return TryDeal(g);
}
