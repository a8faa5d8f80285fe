// Rules of the spider patience level without drawing: two packs in ten piles, a stock dealing ten
// cards at a time and eight suit runs to clear. The table, the moves of the pointer, the card
// flights advanced by Step(ticks), the score, the history with undo and the saved record live
// here; the level object feeds the pointer and draws what this holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

constexpr uint32_t SPIDER_PILES = 10;
constexpr uint32_t SPIDER_CARDS = 104;
constexpr uint32_t SPIDER_RUNS = 8;
constexpr uint32_t SPIDER_RUN_LENGTH = 13;
// Settled positions kept for undo; the oldest is dropped past this depth.
constexpr uint32_t SPIDER_HISTORY_DEPTH = 256;
// Ticks between two checks for a stuck table; every press starts the wait again.
constexpr float SPIDER_HINT_PERIOD = 300.0f;
// Atlas quads of the card mesh.
constexpr uint32_t SPIDER_QUAD_HIGHLIGHT = 44;
constexpr uint32_t SPIDER_QUAD_BACK = 53;
constexpr uint32_t SPIDER_QUADS = 54;

enum SpiderState : int32_t {
    SPIDER_IDLE = 0,
    SPIDER_PLAY = 1,
    SPIDER_DEALING = 2,
    SPIDER_RETURNING = 3,
    SPIDER_CLEARING = 4,
    SPIDER_WON = 5,
    SPIDER_STUCK = 6,
};

enum SpiderSuitMode : int32_t { SPIDER_ONE_SUIT = 0, SPIDER_TWO_SUITS = 1, SPIDER_FOUR_SUITS = 2 };

enum SpiderShade : int32_t { SHADE_BRIGHTENING = 0, SHADE_STEADY = 1, SHADE_DARKENING = 2 };

struct SpiderCard {
    uint8_t rank;      // 0 ace .. 12 king
    uint8_t suit;      // 0..3
    uint8_t faceUp;
    uint8_t cleared;   // flown to the foundation, no longer drawn in its pile
    uint8_t movable;   // part of the run that ends at the top of its pile
    uint8_t hintFlag;  // base of a run that extends a same-suit run elsewhere
    uint8_t moving;
    float moveProgress;
    float moveFrom[3];
    float moveTo[3];
    int32_t shadeDirection;
    float shade;
};

struct SpiderPile {
    SpiderCard* pCards;
    uint8_t nCount;
    uint8_t nCapacity;
};

// One position of the game: the live one and each entry of the history.
struct SpiderGameState {
    int32_t score;
    float timeBonus;   // ticks
    SpiderPile piles[SPIDER_PILES];
    uint8_t stockCount;
    uint8_t dealAllowed;
    SpiderCard deck[SPIDER_CARDS];
    uint8_t clearedRuns;
    uint8_t foundationSuits[SPIDER_RUNS];
};

// Drives the current state: the drag lift, and the cards dealt or sent to the foundation.
struct SpiderTiming {
    uint8_t active;
    float timer;
    float value;
    uint8_t counter;
};

// Card sizes on the screen, from the larger screen scale factor.
struct SpiderLayout {
    float scale;
    float stepX, stepY;
    float hitLeft, hitRight, hitUp, hitDown;
};

struct SpiderPoint {
    float x, y;
};

// Starts the card's flight from one place to another, in the table's plane.
inline void StartFlight(SpiderCard& c, SpiderPoint from, SpiderPoint to)
{
    c.moving = 1;
    c.moveProgress = 0.0f;
    c.moveFrom[0] = from.x;
    c.moveFrom[1] = from.y;
    c.moveFrom[2] = 0.0f;
    c.moveTo[0] = to.x;
    c.moveTo[1] = to.y;
    c.moveTo[2] = 0.0f;
}

// Source of the shuffle: one 32-bit value per draw.
class CSpiderRandom {
public:
    virtual ~CSpiderRandom() = default;
    virtual uint32_t Next() = 0;
};

// A seeded Mersenne twister (MT19937, the generator of the world).
class CSpiderSeededRandom : public CSpiderRandom {
public:
    explicit CSpiderSeededRandom(uint32_t seed);
    uint32_t Next() override;

private:
    uint32_t m_state[624];
    uint32_t m_index;
};

typedef void* (*PFN_SPIDER_REALLOC)(void* block, size_t size);

class CSpiderGame {
public:
    CSpiderGame();
    ~CSpiderGame();
    CSpiderGame(const CSpiderGame&) = delete;
    CSpiderGame& operator=(const CSpiderGame&) = delete;

    // Back to the constructed values (suit mode kept unless given), everything freed.
    void Clear();
    // A new game: the deck built for the suit mode and shuffled, 44 cards laid face down, then the
    // dealing state deals the first face-up row.
    QSTATUS NewGame(CSpiderRandom* random);
    void SetLayout(float scale);

    // Advances the current state by ticks of game time (1/30 s).
    QSTATUS Step(float ticks);

    // Pointer, in screen units. A press picks the run to carry; a move tracks the hover card or the
    // target pile; a release drops the carried run or clicks the stock. Each answers QS_OK when the
    // level takes the event, QS_FAIL when it is not its own. Presses, drags and stock clicks are
    // taken only in play.
    QSTATUS Press(float x, float y);
    QSTATUS Move(float x, float y);
    QSTATUS Release(float pressX, float pressY, float x, float y);

    // Rules on the live table.
    // The cards from first to the top form one suit with ranks descending by one.
    bool CanLift(uint32_t pile, uint32_t first) const;
    // Another pile that is empty, shows a face-down top or a top one rank above the run's first card.
    bool Accepts(uint32_t target, uint32_t pile, uint32_t first) const;
    // Moves the run to the target when it is accepted: QS_OK, QS_NOTHANDLED when refused (nothing
    // changes), QS_OUTOFMEMORY when a pile or the history cannot grow (nothing changes).
    QSTATUS MoveRun(uint32_t pile, uint32_t first, uint32_t target);
    // Starts a deal from the stock: refused (QS_NOTHANDLED) with an empty stock or an empty pile.
    QSTATUS Deal();
    // Back to the position before the last settled change: QS_NOTHANDLED when there is none.
    QSTATUS Undo();
    // Counts hint-flagged cards (after FlagHintCards).
    uint32_t CountHints() const;
    // The stock is empty and no same-suit extension is left.
    bool IsStuck() const;
    void FlagMovableRuns();
    void FlagHintCards();
    int32_t FindCompleteRun() const;
    bool IsCompleteRunOnTop(uint32_t pile) const;

    // Places on the screen.
    SpiderPoint PileCardPosition(uint32_t pile, uint32_t index) const;
    SpiderPoint StockPosition(uint32_t back) const;
    SpiderPoint FoundationPosition(uint32_t slot) const;
    // Position of card j of the carried run, clamped near the top edge.
    SpiderPoint DraggedPosition(uint32_t j, float mouseX, float mouseY) const;
    // Stock backs shown: one per five cards, at least one while a card is left.
    uint32_t VisibleStockBacks() const;
    bool HitCard(SpiderPoint card, float x, float y) const;
    bool HitColumn(uint32_t pile, float x, float y) const;
    bool HitStock(float x, float y) const;

    // The saved record after the common object state; cards element checked against elements.
    // A record read back is checked whole before it replaces the game.
    bool Sync(CChunkSync& s, int32_t& cardsElement, uint32_t elementCount);

    // The atlas quad of a card.
    static uint32_t CardQuad(const SpiderCard& card);
    static uint32_t KingQuad(uint8_t suit);

    int32_t m_nState = SPIDER_IDLE;
    uint8_t m_bPaused = 0;
    uint8_t m_bOver = 0;
    SpiderTiming m_timing[2] = {};
    SpiderLayout m_layout = {};
    int32_t m_nSuitMode = SPIDER_TWO_SUITS;
    uint8_t m_bReserved = 0;
    uint8_t m_bStuckReported = 0;
    int32_t m_nClearingPile = -1;
    SpiderGameState m_live = {};
    SpiderGameState** m_ppHistory = nullptr;   // newest first
    int32_t m_nHistoryCount = 0;
    int32_t m_nHistoryFrontDrop = 0;
    int32_t m_nHoverPile = -1, m_nHoverCard = -1;
    int32_t m_nDragPile = -1, m_nDragFirst = -1;
    int32_t m_nReturningPile = -1, m_nReturningFirst = -1;
    float m_vDragOffset[3] = {};
    int32_t m_nTargetPile = -1;
    float m_fHintTimer = 0.0f;
    // Counts every state change, so the owner can drop a press that would carry over.
    uint32_t m_nStateChanges = 0;
    // Growth of piles and of the history (tests put a failing one here).
    PFN_SPIDER_REALLOC m_pfnRealloc;

    void SetState(int32_t state);
    void FreeHistory();
    QSTATUS PushHistory();
    // Deep copy of a position; QS_OUTOFMEMORY leaves out empty.
    QSTATUS CopyState(SpiderGameState* out, const SpiderGameState& in) const;
    void FreeState(SpiderGameState* state) const;
    // Room for count cards in the pile.
    bool ReservePile(SpiderPile* pile, uint32_t count) const;

private:
    void DrawFromStock(SpiderCard* card);
    void FlipTopCard(uint32_t pile);
    void RecomputeDealAllowed();
    void StartClearing(uint32_t pile);
    void AddRunTimeBonus();
    void CountDownBonus(float ticks);
    // One card from the stock to the pile the deal has reached; false when the pile cannot grow.
    bool DealOneCard();
    // The next card of the clearing run, from the top, on its way to the foundation.
    void SendToFoundation();
    void StepPlay(float ticks);
    QSTATUS StepDealing(float ticks);
    void StepReturning(float ticks);
    QSTATUS StepClearing(float ticks);
    QSTATUS SettleToPlay();
    void PickRun(float x, float y);
    void ReturnCarriedRun(float x, float y);
    void EndCarry();
};
