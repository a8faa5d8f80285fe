#include "HiddenObjects/src.v3/levels/SpiderGame.h"

#include <cmath>
#include <cstring>

#include "QualtroUtils/UtilsString.h"

namespace {

constexpr int32_t START_SCORE = 5000;
constexpr int32_t MOVE_COST = 50;
constexpr int32_t RUN_SCORE = 2000;
constexpr float HINT_PERIOD = SPIDER_HINT_PERIOD;
constexpr float FLIGHT_PER_TICK = 0.05f;
constexpr float RETURN_PER_TICK = 0.2f;
constexpr float LIFT_PER_TICK = 0.2f;
constexpr float SHADE_PER_TICK = 0.1f;
constexpr float SEND_PER_TICK = 0.5f;
constexpr float FIRST_SEND_DELAY = 5.0f;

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

const SuitModeRow& SuitRow(int32_t mode)
{
    return SuitModeTable[mode >= 0 && mode < 3 ? mode : 2];
}

// Piles 0..3 start with five cards, the others with four.
uint32_t StartCards(uint32_t pile)
{
    return pile < 4 ? 5 : 4;
}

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

void* DefaultRealloc(void* block, size_t size)
{
    return QREALLOC(block, size);
}

bool FollowsInRun(const SpiderCard& below, const SpiderCard& above)
{
    return below.suit == above.suit && below.rank == above.rank + 1;
}

// Moves the card's flight on; true when it arrived.
bool Fly(SpiderCard& c, float amount)
{
    c.moveProgress += amount;
    if (c.moveProgress < 1.0f)
        return false;
    c.moveProgress = 1.0f;
    c.moving = 0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Random source

CSpiderSeededRandom::CSpiderSeededRandom(uint32_t seed)
{
    m_state[0] = seed;
    for (uint32_t i = 1; i < 624; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    m_index = 624;
}

uint32_t CSpiderSeededRandom::Next()
{
    uint32_t* mt = m_state;
    if (m_index >= 624) {
        for (int i = 0; i < 624; ++i) {
            uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7fffffffu);
            uint32_t v = mt[(i + 397) % 624] ^ (y >> 1);
            if (y & 1)
                v ^= 0x9908b0dfu;
            mt[i] = v;
        }
        m_index = 0;
    }
    uint32_t y = mt[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

// ---------------------------------------------------------------------------------------------
// Life

CSpiderGame::CSpiderGame() : m_pfnRealloc(DefaultRealloc)
{
    SetLayout(1.0f);
}

CSpiderGame::~CSpiderGame()
{
    FreeHistory();
    FreeState(&m_live);
}

void CSpiderGame::Clear()
{
    FreeHistory();
    FreeState(&m_live);
    m_live = SpiderGameState{};
    m_nState = SPIDER_IDLE;
    m_bPaused = m_bOver = 0;
    m_timing[0] = m_timing[1] = SpiderTiming{};
    m_bReserved = m_bStuckReported = 0;
    m_nClearingPile = -1;
    m_nHoverPile = m_nHoverCard = m_nDragPile = m_nDragFirst = -1;
    m_nReturningPile = m_nReturningFirst = m_nTargetPile = -1;
    m_vDragOffset[0] = m_vDragOffset[1] = m_vDragOffset[2] = 0.0f;
    m_fHintTimer = 0.0f;
}

void CSpiderGame::SetLayout(float s)
{
    m_layout.scale = s;
    m_layout.stepX = 180.0f * s;
    m_layout.stepY = 276.54544f * s;
    m_layout.hitLeft = 82.8f * s;
    m_layout.hitRight = 81.0f * s;
    m_layout.hitUp = 113.38364f * s;
    m_layout.hitDown = 121.68f * s;
}

void CSpiderGame::SetState(int32_t state)
{
    m_nState = state;
    m_timing[0] = m_timing[1] = SpiderTiming{};
    m_nStateChanges++;
}

// ---------------------------------------------------------------------------------------------
// Positions and storage

bool CSpiderGame::ReservePile(SpiderPile* pile, uint32_t count) const
{
    if (count <= pile->nCapacity)
        return true;
    if (count > SPIDER_CARDS)
        return false;
    uint32_t capacity = pile->nCapacity * 2u;
    if (capacity < 16)
        capacity = 16;
    if (capacity < count)
        capacity = count;
    if (capacity > SPIDER_CARDS)
        capacity = SPIDER_CARDS;
    void* block = m_pfnRealloc(pile->pCards, capacity * sizeof(SpiderCard));
    if (!block)
        return false;
    pile->pCards = (SpiderCard*)block;
    pile->nCapacity = (uint8_t)capacity;
    return true;
}

void CSpiderGame::FreeState(SpiderGameState* state) const
{
    for (SpiderPile& p : state->piles) {
        QFREE(p.pCards);
        p = SpiderPile{};
    }
}

QSTATUS CSpiderGame::CopyState(SpiderGameState* out, const SpiderGameState& in) const
{
    *out = in;
    for (SpiderPile& p : out->piles)
        p = SpiderPile{};
    for (uint32_t i = 0; i < SPIDER_PILES; i++) {
        if (!in.piles[i].nCount)
            continue;
        if (!ReservePile(&out->piles[i], in.piles[i].nCount)) {
            FreeState(out);
            return QS_OUTOFMEMORY;
        }
        std::memcpy(out->piles[i].pCards, in.piles[i].pCards, in.piles[i].nCount * sizeof(SpiderCard));
        out->piles[i].nCount = in.piles[i].nCount;
    }
    return QS_OK;
}

void CSpiderGame::FreeHistory()
{
    for (int32_t i = 0; i < m_nHistoryCount; i++) {
        FreeState(m_ppHistory[i]);
        QFREE(m_ppHistory[i]);
    }
    QFREE(m_ppHistory);
    m_ppHistory = nullptr;
    m_nHistoryCount = 0;
    m_nHistoryFrontDrop = 0;
}

QSTATUS CSpiderGame::PushHistory()
{
    // Entries a loaded record marked stale go first.
    if (m_nHistoryFrontDrop > 0) {
        int32_t drop = m_nHistoryFrontDrop < m_nHistoryCount ? m_nHistoryFrontDrop : m_nHistoryCount;
        for (int32_t i = 0; i < drop; i++) {
            FreeState(m_ppHistory[i]);
            QFREE(m_ppHistory[i]);
        }
        std::memmove(m_ppHistory, m_ppHistory + drop, (size_t)(m_nHistoryCount - drop) * sizeof(*m_ppHistory));
        m_nHistoryCount -= drop;
        m_nHistoryFrontDrop = 0;
    }
    SpiderGameState* entry = (SpiderGameState*)m_pfnRealloc(nullptr, sizeof(SpiderGameState));
    if (!entry)
        return QS_OUTOFMEMORY;
    if (QFailed(CopyState(entry, m_live))) {
        QFREE(entry);
        return QS_OUTOFMEMORY;
    }
    if (m_nHistoryCount >= (int32_t)SPIDER_HISTORY_DEPTH) {
        SpiderGameState* oldest = m_ppHistory[--m_nHistoryCount];
        FreeState(oldest);
        QFREE(oldest);
    } else {
        void* grown = m_pfnRealloc(m_ppHistory, (size_t)(m_nHistoryCount + 1) * sizeof(*m_ppHistory));
        if (!grown) {
            FreeState(entry);
            QFREE(entry);
            return QS_OUTOFMEMORY;
        }
        m_ppHistory = (SpiderGameState**)grown;
    }
    std::memmove(m_ppHistory + 1, m_ppHistory, (size_t)m_nHistoryCount * sizeof(*m_ppHistory));
    m_ppHistory[0] = entry;
    m_nHistoryCount++;
    return QS_OK;
}

uint32_t CSpiderGame::CardQuad(const SpiderCard& c)
{
    if (!c.faceUp)
        return SPIDER_QUAD_BACK;
    if (c.rank < 9)
        return 9u * c.suit + c.rank;
    // Ten to king alternate between suits 0 and 1 from 36 and between 3 and 2 from 45.
    const uint32_t step = 2u * (c.rank - 9u);
    switch (c.suit) {
    case 0: return 36 + step;
    case 1: return 37 + step;
    case 2: return 46 + step;
    default: return 45 + step;
    }
}

uint32_t CSpiderGame::KingQuad(uint8_t suit)
{
    SpiderCard king = {};
    king.rank = 12;
    king.suit = suit;
    king.faceUp = 1;
    return CardQuad(king);
}

// ---------------------------------------------------------------------------------------------
// New game and table rules

QSTATUS CSpiderGame::NewGame(CSpiderRandom* random)
{
    if (!random)
        return QS_FAIL;
    // The new table is built aside, so a failure leaves the game as it was.
    SpiderGameState next = {};
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        if (!ReservePile(&next.piles[p], 16)) {
            FreeState(&next);
            return QS_OUTOFMEMORY;
        }
    const SuitModeRow& row = SuitRow(m_nSuitMode);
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
        const uint32_t a = (Draw(random, SPIDER_CARDS) + Draw(random, SPIDER_CARDS)) >> 1;
        const uint32_t b = (Draw(random, SPIDER_CARDS) + Draw(random, SPIDER_CARDS)) >> 1;
        if (a != b)
            SwapFaces(next.deck[a], next.deck[b]);
    }
    Clear();
    m_live = next;
    m_live.score = START_SCORE;
    m_live.timeBonus = row.startBonus;
    m_live.stockCount = SPIDER_CARDS;
    m_fHintTimer = HINT_PERIOD;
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
        for (int32_t i = top - 1; i >= 0; i--)
            if (c[i].faceUp && c[i + 1].movable && FollowsInRun(c[i], c[i + 1]))
                c[i].movable = 1;
        for (int32_t i = 0; i < top; i++)
            if (c[i].faceUp)
                c[i].shadeDirection = c[i].movable ? SHADE_BRIGHTENING : SHADE_DARKENING;
        c[top].shadeDirection = SHADE_BRIGHTENING;
    }
}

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
            const bool base = j == 0 || !c[j - 1].movable || !FollowsInRun(c[j - 1], c[j]);
            if (!base)
                continue;
            for (const SpiderPile& other : m_live.piles) {
                if (&other == &pile || !other.nCount)
                    continue;
                const SpiderCard& top = other.pCards[other.nCount - 1];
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
    return !top.faceUp || top.rank == m_live.piles[p].pCards[first].rank + 1;
}

void CSpiderGame::StartClearing(uint32_t p)
{
    const SpiderPile& pile = m_live.piles[p];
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
    from.nCount = (uint8_t)first;
    FlipTopCard(p);
    if (IsCompleteRunOnTop(target)) {
        StartClearing(target);
    } else {
        m_live.score = m_live.score > MOVE_COST ? m_live.score - MOVE_COST : 0;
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
    RecomputeDealAllowed();
    if (!m_live.stockCount || !m_live.dealAllowed)
        return QS_NOTHANDLED;
    // Room for the ten cards first: a deal never stops half way for lack of memory.
    for (SpiderPile& pile : m_live.piles)
        if (!ReservePile(&pile, pile.nCount + 1u))
            return QS_OUTOFMEMORY;
    FreeHistory();
    SetState(SPIDER_DEALING);
    return QS_OK;
}

QSTATUS CSpiderGame::Undo()
{
    if (m_nState != SPIDER_PLAY && m_nState != SPIDER_STUCK)
        return QS_NOTHANDLED;
    const int32_t drop = m_nHistoryFrontDrop;
    if (m_nHistoryCount - drop < 2)
        return QS_NOTHANDLED;
    SpiderGameState back;
    if (QFailed(CopyState(&back, *m_ppHistory[drop + 1])))
        return QS_OUTOFMEMORY;
    back.timeBonus = m_live.timeBonus;
    FreeState(&m_live);
    m_live = back;
    for (int32_t i = 0; i <= drop; i++) {
        FreeState(m_ppHistory[i]);
        QFREE(m_ppHistory[i]);
    }
    m_nHistoryCount -= drop + 1;
    std::memmove(m_ppHistory, m_ppHistory + drop + 1, (size_t)m_nHistoryCount * sizeof(*m_ppHistory));
    m_nHistoryFrontDrop = 0;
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

// ---------------------------------------------------------------------------------------------
// States

void CSpiderGame::CountDownBonus(float ticks)
{
    m_live.timeBonus -= ticks;
    if (m_live.timeBonus < 0.0f)
        m_live.timeBonus = 0.0f;
}

void CSpiderGame::AddRunTimeBonus()
{
    if (m_live.timeBonus > 0.0f)
        m_live.timeBonus += SuitRow(m_nSuitMode).runBonus;
}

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
        if (!CountHints() && !m_live.stockCount && !m_bStuckReported) {
            m_bStuckReported = 1;
            SetState(SPIDER_STUCK);
        }
    }
    CountDownBonus(ticks);
}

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
    c.moving = 1;
    c.shadeDirection = SHADE_STEADY;
    c.shade = 1.0f;
    const uint32_t backs = VisibleStockBacks();
    const SpiderPoint from = StockPosition(backs ? backs - 1 : 0), to = PileCardPosition(t.counter, pile.nCount);
    c.moveFrom[0] = from.x;
    c.moveFrom[1] = from.y;
    c.moveTo[0] = to.x;
    c.moveTo[1] = to.y;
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
    while (t.counter < SPIDER_PILES && m_live.stockCount > 0 && t.timer > 1.0f) {
        if (!DealOneCard()) {
            status = QS_OUTOFMEMORY;
            break;
        }
        t.timer -= 1.0f;
        moving = true;
    }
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
    const uint32_t index = pile.nCount - t.counter - 1u;
    SpiderCard& c = pile.pCards[index];
    const SpiderPoint from = PileCardPosition((uint32_t)m_nClearingPile, index);
    const SpiderPoint to = FoundationPosition(m_live.clearedRuns);
    c.moving = 1;
    c.moveProgress = 0.0f;
    c.moveFrom[0] = from.x;
    c.moveFrom[1] = from.y;
    c.moveTo[0] = to.x;
    c.moveTo[1] = to.y;
    c.moveFrom[2] = c.moveTo[2] = 0.0f;
    t.counter++;
}

QSTATUS CSpiderGame::StepClearing(float ticks)
{
    SpiderPile& pile = m_live.piles[m_nClearingPile];
    bool moving = false;
    for (uint32_t i = 0; i < pile.nCount; i++) {
        SpiderCard& c = pile.pCards[i];
        if (c.moving) {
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
