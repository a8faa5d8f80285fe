/*
 * Manages the storage under the card game: the seeded random source, reset and card sizes, the
 * growing pile arrays, the undo history and the choice of a card's atlas quad. Pile arrays grow
 * through ReservePile, and CopyState gives a copied position arrays of its own, so the live table
 * and a history entry can be freed independently. PushHistory stores such a copy of the live table
 * at index 0. A position owns its arrays, so FreeState has to run before it is overwritten or
 * dropped.
 */
#include "HiddenObjects/src.v3/levels/SpiderGame.h"

#include <cstring>

#include "QualtroUtils/UtilsString.h"

namespace {

void* DefaultRealloc(void* block, size_t size)
{
    return QREALLOC(block, size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Random source

CSpiderSeededRandom::CSpiderSeededRandom(uint32_t seed)
{
    m_state[0] = seed;
    // Each word derives from the one before it, so the same seed repeats the same sequence of
    // draws.
    for (uint32_t i = 1; i < 624; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    // An index past the last word makes the first Next refresh the state before it gives out a
    // value.
    m_index = 624;
}

uint32_t CSpiderSeededRandom::Next()
{
    uint32_t* mt = m_state;
    if (m_index >= 624) {
        // The refresh works in place and in order: from i = 227 on, (i + 397) % 624 wraps to words
        // already renewed in this pass.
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
    // The arrays are freed before m_live is zeroed, which would otherwise lose their pointers.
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
    // Both timers restart with the state, so values needed from them must be read before this
    // call.
    m_timing[0] = m_timing[1] = SpiderTiming{};
    m_nStateChanges++;
}

// ---------------------------------------------------------------------------------------------
// Positions and storage

bool CSpiderGame::ReservePile(SpiderPile* pile, uint32_t count) const
{
    if (count <= pile->nCapacity)
        return true;
    // The limit of 104 also keeps the capacity within its byte.
    if (count > SPIDER_CARDS)
        return false;
    // Capacity doubles from at least 16 and is capped at the deck: 16 grows to 32, while 64 would
    // give 128 and becomes 104.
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
    // The assignment above copied the source's pointers. They are cleared before growing, or
    // ReservePile and FreeState would act on the source's arrays. Whatever out held before is not
    // freed.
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
    // The entry is complete before the list changes, so running out of memory here loses no
    // position except the stale ones already dropped.
    SpiderGameState* entry = (SpiderGameState*)m_pfnRealloc(nullptr, sizeof(SpiderGameState));
    if (!entry)
        return QS_OUTOFMEMORY;
    if (QFailed(CopyState(entry, m_live))) {
        QFREE(entry);
        return QS_OUTOFMEMORY;
    }
    // At full depth the oldest entry gives up its slot, and the list needs no growth.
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
    // Ranks 0 to 8 fill quads 0 to 35 by suit: rank 4 of suit 2 is 9 * 2 + 4 = 22.
    if (c.rank < 9)
        return 9u * c.suit + c.rank;
    // Ten to king alternate between suits 0 and 1 from 36 and between 3 and 2 from 45.
    const uint32_t step = 2u * (c.rank - 9u);
    // The high ranks fill 36 to 43 and 45 to 52, stepping over the highlight quad 44. A king of
    // suit 3 has step 6 and gives 51.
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
