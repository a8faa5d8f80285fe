// The spider game's record in the profile: one routine per piece that writes it or reads it back
// through the chunk sync helper. A record read back is checked whole (header counts, every card's
// rank and suit against the deck of the suit mode, pile sizes that with the stock and the cleared
// runs account for the 104 cards, finite floats, indexes inside their piles) before the game
// uses it; a bad record leaves the game at its constructed values.
#include <cmath>
#include <cstring>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t RECORD_FORMAT = 2;
constexpr uint32_t CARD_RECORD_SIZE = 43;
// A position with every pile empty.
constexpr uint32_t STATE_RECORD_MIN_SIZE = 8 + SPIDER_PILES + 2 + SPIDER_CARDS * CARD_RECORD_SIZE + 1 + SPIDER_RUNS;

bool SyncFloat(CChunkSync& s, float& v)
{
    return s.Float(v) && s.Check(s.IsSaving() || std::isfinite(v));
}

// A byte that holds a flag: 0 or 1.
bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && s.Check(v <= 1);
}

bool SyncRange(CChunkSync& s, int32_t& v, int32_t low, int32_t high)
{
    return s.I32(v) && s.Check(v >= low && v <= high);
}

bool SyncUnit(CChunkSync& s, float& v)
{
    return SyncFloat(s, v) && s.Check(v >= 0.0f && v <= 1.0f);
}

bool SyncCard(CChunkSync& s, SpiderCard& c)
{
    s.U8(c.rank) && s.Check(c.rank <= 12);
    s.U8(c.suit) && s.Check(c.suit <= 3);
    for (uint8_t* flag : {&c.faceUp, &c.cleared, &c.movable, &c.hintFlag, &c.moving})
        SyncFlag(s, *flag);
    SyncUnit(s, c.moveProgress);
    for (float& v : c.moveFrom)
        SyncFloat(s, v);
    for (float& v : c.moveTo)
        SyncFloat(s, v);
    SyncRange(s, c.shadeDirection, SHADE_BRIGHTENING, SHADE_DARKENING);
    return SyncUnit(s, c.shade);
}

bool SyncPile(CChunkSync& s, const CSpiderGame& game, SpiderPile& pile)
{
    uint8_t count = pile.nCount;
    if (!s.U8(count) || !s.Check(count <= SPIDER_CARDS))
        return false;
    if (s.IsLoading()) {
        if (!game.ReservePile(&pile, count))
            return s.FailOutOfMemory();
        pile.nCount = count;
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++)
        SyncCard(s, pile.pCards[i]);
    return s.Ok();
}

// Cards of each suit and rank in a position: what the deck of the suit mode holds.
struct CardCounts {
    uint32_t n[4][13] = {};
    void Add(const SpiderCard& c, uint32_t times = 1) { n[c.suit & 3][c.rank % 13] += times; }
    bool operator==(const CardCounts& o) const { return std::memcmp(n, o.n, sizeof(n)) == 0; }
};

CardCounts DeckOfMode(int32_t mode)
{
    static const uint8_t first[3] = {2, 2, 0}, suits[3] = {1, 2, 4};
    CardCounts counts;
    for (uint32_t i = 0; i < 8; i++)
        for (uint8_t r = 0; r < 13; r++)
            counts.n[first[mode] + i % suits[mode]][r]++;
    return counts;
}

// The piles, the stock and the cleared runs hold the deck of the suit mode exactly, or hold
// nothing at all (no game was dealt yet).
bool AccountsForEveryCard(const SpiderGameState& g, int32_t mode)
{
    uint32_t cards = g.stockCount + SPIDER_RUN_LENGTH * g.clearedRuns;
    for (const SpiderPile& p : g.piles)
        cards += p.nCount;
    if (cards == 0)
        return true;
    if (cards != SPIDER_CARDS || g.clearedRuns > SPIDER_RUNS || g.stockCount > SPIDER_CARDS)
        return false;
    const CardCounts deck = DeckOfMode(mode);
    CardCounts shuffled, table;
    for (const SpiderCard& c : g.deck)
        shuffled.Add(c);
    for (uint32_t i = SPIDER_CARDS - g.stockCount; i < SPIDER_CARDS; i++)
        table.Add(g.deck[i]);
    for (const SpiderPile& p : g.piles)
        for (uint32_t i = 0; i < p.nCount; i++)
            table.Add(p.pCards[i]);
    for (uint32_t r = 0; r < g.clearedRuns; r++)
        for (uint8_t rank = 0; rank < 13; rank++)
            table.n[g.foundationSuits[r] & 3][rank]++;
    return shuffled == deck && table == deck;
}

bool SyncState(CChunkSync& s, const CSpiderGame& game, SpiderGameState& g, int32_t mode)
{
    s.I32(g.score) && s.Check(g.score >= 0);
    SyncFloat(s, g.timeBonus) && s.Check(g.timeBonus >= 0.0f);
    for (SpiderPile& pile : g.piles)
        if (!SyncPile(s, game, pile))
            return false;
    s.U8(g.stockCount);
    SyncFlag(s, g.dealAllowed);
    for (SpiderCard& c : g.deck)
        SyncCard(s, c);
    s.U8(g.clearedRuns) && s.Check(g.clearedRuns <= SPIDER_RUNS);
    for (uint8_t& suit : g.foundationSuits)
        s.U8(suit) && s.Check(suit <= 3);
    return s.Ok() && s.Check(s.IsSaving() || AccountsForEveryCard(g, mode));
}

bool SyncHistory(CChunkSync& s, CSpiderGame& game)
{
    uint32_t count = (uint32_t)game.m_nHistoryCount, drop = (uint32_t)game.m_nHistoryFrontDrop;
    if (!s.Count(count, STATE_RECORD_MIN_SIZE) || !s.Check(count <= SPIDER_HISTORY_DEPTH) || !s.U32(drop) ||
        !s.Check(drop <= count))
        return false;
    if (s.IsLoading() && count) {
        game.m_ppHistory = (SpiderGameState**)game.m_pfnRealloc(nullptr, count * sizeof(SpiderGameState*));
        if (!game.m_ppHistory)
            return s.FailOutOfMemory();
        game.m_nHistoryFrontDrop = (int32_t)drop;
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        if (s.IsLoading()) {
            SpiderGameState* entry = (SpiderGameState*)game.m_pfnRealloc(nullptr, sizeof(SpiderGameState));
            if (!entry)
                return s.FailOutOfMemory();
            *entry = SpiderGameState{};
            game.m_ppHistory[game.m_nHistoryCount++] = entry;
        }
        SyncState(s, game, *game.m_ppHistory[i], game.m_nSuitMode);
    }
    return s.Ok();
}

bool SyncTiming(CChunkSync& s, SpiderTiming& t)
{
    SyncFlag(s, t.active);
    SyncFloat(s, t.timer);
    SyncFloat(s, t.value);
    return s.U8(t.counter);
}

bool SyncHeader(CChunkSync& s)
{
    for (uint32_t expected : {RECORD_FORMAT, SPIDER_PILES, SPIDER_CARDS, SPIDER_RUNS}) {
        uint32_t v = expected;
        if (!s.U32(v) || !s.Check(v == expected))
            return false;
    }
    return true;
}

// An index of a pile (-1 none) and of a card in it (-1 none, or below the pile's count).
bool IsPileCard(const CSpiderGame& g, int32_t pile, int32_t card)
{
    if (pile == -1)
        return card == -1;
    return pile >= 0 && pile < (int32_t)SPIDER_PILES && card >= -1 && card < g.m_live.piles[pile].nCount;
}

// What the states need of a table read back before Step may run on it.
bool IsPlayable(const CSpiderGame& g)
{
    const uint8_t counter = g.m_timing[0].counter;
    if (!IsPileCard(g, g.m_nHoverPile, g.m_nHoverCard) || !IsPileCard(g, g.m_nReturningPile, g.m_nReturningFirst))
        return false;
    switch (g.m_nState) {
    case SPIDER_DEALING:
        return counter <= SPIDER_PILES;
    case SPIDER_CLEARING:
        return g.m_nClearingPile >= 0 && g.m_live.piles[g.m_nClearingPile].nCount >= SPIDER_RUN_LENGTH &&
               counter <= SPIDER_RUN_LENGTH && g.m_live.clearedRuns < SPIDER_RUNS;
    default:
        return true;
    }
}

}  // namespace

bool CSpiderGame::Sync(CChunkSync& s, int32_t& cardsElement, uint32_t elementCount)
{
    const int32_t mode = m_nSuitMode;
    const SpiderLayout layout = m_layout;
    if (s.IsLoading())
        Clear();
    SyncHeader(s);
    s.Index(cardsElement, elementCount);
    SyncRange(s, m_nState, SPIDER_IDLE, SPIDER_STUCK);
    SyncFlag(s, m_bPaused);
    SyncFlag(s, m_bOver);
    SyncTiming(s, m_timing[0]);
    SyncTiming(s, m_timing[1]);
    for (float* v : {&m_layout.scale, &m_layout.stepX, &m_layout.stepY, &m_layout.hitLeft, &m_layout.hitRight,
                     &m_layout.hitUp, &m_layout.hitDown})
        SyncFloat(s, *v);
    SyncRange(s, m_nSuitMode, SPIDER_ONE_SUIT, SPIDER_FOUR_SUITS);
    SyncFlag(s, m_bReserved);
    SyncFlag(s, m_bStuckReported);
    SyncRange(s, m_nClearingPile, -1, SPIDER_PILES - 1);
    if (s.Ok())
        SyncState(s, *this, m_live, m_nSuitMode);
    SyncHistory(s, *this);
    s.I32(m_nHoverPile);
    s.I32(m_nHoverCard);
    s.I32(m_nReturningPile);
    s.I32(m_nReturningFirst);
    SyncFloat(s, m_fHintTimer);
    if (s.IsLoading() && !(s.Ok() && s.Check(IsPlayable(*this)))) {
        Clear();
        m_nSuitMode = mode;
        m_layout = layout;
    }
    return s.Ok();
}
