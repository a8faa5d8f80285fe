// The spider rules without drawing: deck, deal, moves, clearing, scoring, history and undo, the
// stuck test, failed growth, and a whole game played from a fixed seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/levels/spider/SpiderTables.h"

namespace {

constexpr uint8_t H = 2, S = 3;   // the suits of a two-suit game

// Keys are (suit, rank). A card of an unexpected suit adds a key of its own, so comparing whole
// maps also catches cards that should not be there.
std::map<std::pair<int, int>, int> CountDeck(const CSpiderGame& g)
{
    std::map<std::pair<int, int>, int> n;
    for (const SpiderCard& c : g.m_live.deck)
        n[{c.suit, c.rank}]++;
    return n;
}

// Fails the next allocations after the given number succeed; grows blocks as the game's own
// allocator does, since the game frees them with it.
int g_nAllocationsLeft = 0;
// A refused call leaves the old block untouched, as realloc does, so the caller still owns it and
// can go on using it.
void* LimitedRealloc(void* block, size_t size)
{
    if (g_nAllocationsLeft <= 0)
        return nullptr;
    g_nAllocationsLeft--;
    return QREALLOC(block, size);
}

}  // namespace

// Each mode must add up to the same 104 cards: 1 suit x 13 ranks x 8, 2 x 13 x 4 and 4 x 13 x 2.
TEST(SpiderGame, TheDeckHoldsTheSuitsOfItsMode)
{
    const struct {
        int32_t mode;
        std::vector<int> suits;
        int perCard;
    } rows[] = {{SPIDER_ONE_SUIT, {2}, 8}, {SPIDER_TWO_SUITS, {2, 3}, 4}, {SPIDER_FOUR_SUITS, {0, 1, 2, 3}, 2}};
    for (const auto& row : rows) {
        CSpiderGame g;
        // The mode is set before NewGame, which builds the deck from it.
        g.m_nSuitMode = row.mode;
        CSpiderSeededRandom random(7);
        ASSERT_EQ(QS_OK, g.NewGame(&random));
        std::map<std::pair<int, int>, int> expected;
        for (int suit : row.suits)
            for (int rank = 0; rank < 13; rank++)
                expected[{suit, rank}] = row.perCard;
        EXPECT_EQ(expected, CountDeck(g)) << row.mode;
    }
}

TEST(SpiderGame, ANewGameDealsItsFirstRowFaceUp)
{
    CSpiderGame g;
    CSpiderSeededRandom random(1);
    ASSERT_EQ(QS_OK, g.NewGame(&random));
    EXPECT_EQ(SPIDER_DEALING, g.m_nState);
    // 44 of the 104 cards have left the stock already; the row of ten that is still to be dealt
    // brings it from 60 to 50.
    EXPECT_EQ(60, g.m_live.stockCount);
    EXPECT_EQ(5000, g.m_live.score);
    EXPECT_FLOAT_EQ(12600.0f, g.m_live.timeBonus);
    Settle(g);
    ASSERT_EQ(SPIDER_PLAY, g.m_nState);
    EXPECT_EQ(50, g.m_live.stockCount);
    // The dealt position is itself the first history entry, the one that undo can go back to but
    // not past.
    EXPECT_EQ(1, g.m_nHistoryCount);
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const SpiderPile& pile = g.m_live.piles[p];
        // Four piles of 6 and six of 5 make 54 cards, which with the 50 in the stock account for
        // all 104.
        ASSERT_EQ(p < 4 ? 6 : 5, pile.nCount) << p;
        for (uint32_t i = 0; i < pile.nCount; i++)
            EXPECT_EQ(i + 1 == pile.nCount, pile.pCards[i].faceUp != 0) << p << " " << i;
    }
    // The same seed shuffles the same way.
    CSpiderGame again;
    CSpiderSeededRandom same(1);
    again.NewGame(&same);
    Settle(again);
    EXPECT_EQ(Describe(g), Describe(again));
}

// Ranks count from 0, so the seven and six lifted from pile 0 are ranks 6 and 5. A move that
// succeeds costs 50 points, and a refused one must leave both score and history alone.
TEST(SpiderGame, MovesFollowTheRules)
{
    const struct {
        const char* what;
        uint32_t from, first, to;
        QSTATUS result;
        int32_t score;
        const char* movable;   // movable flags of the target afterwards
    } rows[] = {
        {"seven onto an eight of its suit", 0, 1, 1, QS_OK, 4950, "0111"},
        {"seven onto an eight of another suit", 0, 1, 2, QS_OK, 4950, "000011"},
        {"a run onto an empty pile", 0, 1, 3, QS_OK, 4950, "11"},
        {"a run onto a face-down card", 0, 1, 4, QS_OK, 4950, "011"},
        {"a seven onto a nine", 0, 1, 5, QS_NOTHANDLED, 5000, "1"},
        {"a run that breaks its suit", 6, 0, 3, QS_NOTHANDLED, 5000, ""},
        {"a face-down card", 4, 0, 3, QS_NOTHANDLED, 5000, ""},
        {"a run onto its own pile", 0, 1, 0, QS_NOTHANDLED, 5000, ""},
    };
    for (const auto& row : rows) {
        // The table is laid anew for each row, so no move sees the result of an earlier one.
        CSpiderGame g;
        LayTable(g, {
                        {{12, H, false}, {6, H, true}, {5, H, true}},         // 0: a seven and a six
                        {{0, H, false}, {7, H, true}},                        // 1: an eight
                        {{1, S, false}, {1, S, false}, {9, S, true}, {7, S, true}},   // 2: top eight of spades
                        {},                                                   // 3: empty
                        {{4, H, false}},                                      // 4: face down
                        {{8, H, true}},                                       // 5: a nine
                        {{6, H, true}, {5, S, true}},                         // 6: a broken run
                    });
        const int32_t history = g.m_nHistoryCount;
        EXPECT_EQ(row.result, g.MoveRun(row.from, row.first, row.to)) << row.what;
        EXPECT_EQ(row.score, g.m_live.score) << row.what;
        EXPECT_EQ(history + (row.result == QS_OK ? 1 : 0), g.m_nHistoryCount) << row.what;
        // Refused rows stop here, so their movable text is not compared.
        if (row.result != QS_OK)
            continue;
        const SpiderPile& to = g.m_live.piles[row.to];
        std::string movable;
        // Flags are read from the bottom up. In the first row the target becomes a face-down card,
        // then eight, seven and six of hearts, giving "0111". On the eight of spades the suit
        // breaks, so only the two moved cards are flagged: "000011".
        for (uint32_t i = 0; i < to.nCount; i++)
            movable += (char)('0' + to.pCards[i].movable);
        EXPECT_EQ(row.movable, movable) << row.what;
        // The card below the lifted run turns face up.
        EXPECT_TRUE(g.m_live.piles[row.from].pCards[0].faceUp) << row.what;
    }
}

// Pile 0 holds a face-down card and the king down to the two; the ace from pile 1 completes the
// run. The score and foundation suit change at once, while the cards leave the pile and the
// history entry is made only when the flight is over.
TEST(SpiderGame, ACompleteRunFliesToTheFoundation)
{
    CSpiderGame g;
    std::vector<CardSpec> kingToTwo = {{3, S, false}};
    for (const CardSpec& c : SuitRun(H, 12, 1))
        kingToTwo.push_back(c);
    LayTable(g, {kingToTwo, SuitRun(H, 0, 0), {{5, S, true}}});
    const int32_t history = g.m_nHistoryCount;
    ASSERT_EQ(QS_OK, g.MoveRun(1, 0, 0));
    EXPECT_EQ(SPIDER_CLEARING, g.m_nState);
    EXPECT_EQ(7000, g.m_live.score);
    // No entry is made while the run is in flight, so undo has no half-cleared position to return
    // to.
    EXPECT_EQ(history, g.m_nHistoryCount);
    EXPECT_EQ(0, g.m_nClearingPile);
    EXPECT_EQ(H, g.m_live.foundationSuits[0]);
    Settle(g);
    EXPECT_EQ(SPIDER_PLAY, g.m_nState);
    EXPECT_EQ(1, g.m_live.clearedRuns);
    // 1 + 12 + 1 = 14 cards, less the 13 of the run, leave the former face-down card, which is now
    // turned up.
    EXPECT_EQ(1, g.m_live.piles[0].nCount);
    EXPECT_TRUE(g.m_live.piles[0].pCards[0].faceUp);
    EXPECT_EQ(history + 1, g.m_nHistoryCount);
    EXPECT_EQ(-1, g.m_nClearingPile);
}

TEST(SpiderGame, TheEighthRunWinsWithoutAHistoryEntry)
{
    CSpiderGame g;
    LayTable(g, {SuitRun(S, 12, 1), SuitRun(S, 0, 0)});
    // Setting seven cleared runs by hand makes the next one the eighth, without playing a whole
    // game to get there.
    g.m_live.clearedRuns = 7;
    const int32_t history = g.m_nHistoryCount;
    const float bonus = g.m_live.timeBonus;
    ASSERT_EQ(QS_OK, g.MoveRun(1, 0, 0));
    Settle(g);
    EXPECT_EQ(SPIDER_WON, g.m_nState);
    EXPECT_EQ(1, g.m_bOver);
    EXPECT_EQ(8, g.m_live.clearedRuns);
    EXPECT_EQ(history, g.m_nHistoryCount);
    // The time bonus runs down as Settle steps the game.
    EXPECT_LT(g.m_live.timeBonus, bonus);
}

TEST(SpiderGame, ADealNeedsEveryPileAndClearsTheHistory)
{
    CSpiderGame g;
    CSpiderSeededRandom random(3);
    g.NewGame(&random);
    Settle(g);
    ASSERT_EQ(SPIDER_PLAY, g.m_nState);
    // Empty pile 9 onto any other pile that takes it.
    LayPile(g, 9, {});
    // Adds an entry for the changed table, so that the refused deal below can be seen to leave the
    // history as it is.
    g.PushHistory();
    const int32_t history = g.m_nHistoryCount;
    EXPECT_EQ(QS_NOTHANDLED, g.Deal());
    EXPECT_EQ(SPIDER_PLAY, g.m_nState);
    EXPECT_EQ(history, g.m_nHistoryCount);
    EXPECT_EQ(50, g.m_live.stockCount);
    LayPile(g, 9, {{4, H, true}});
    ASSERT_EQ(QS_OK, g.Deal());
    // An accepted deal drops the whole history at once, and one new entry follows when the row has
    // landed. Moves made before a deal therefore cannot be undone.
    EXPECT_EQ(0, g.m_nHistoryCount);
    Settle(g);
    EXPECT_EQ(40, g.m_live.stockCount);
    EXPECT_EQ(1, g.m_nHistoryCount);
}

TEST(SpiderGame, UndoRestoresScoreAndPiles)
{
    CSpiderGame g;
    CSpiderSeededRandom random(11);
    g.NewGame(&random);
    Settle(g);
    // With a single entry there is no earlier position, so undo is refused.
    EXPECT_EQ(QS_NOTHANDLED, g.Undo());
    const std::string before = Describe(g);
    const int32_t score = g.m_live.score;
    int moves = 0;
    while (moves < 2 && PlayOneTurn(g)) {
        Settle(g);
        moves++;
        // A deal would have replaced the history, and the position in before could no longer be
        // reached by undo.
        if (g.m_nHistoryCount < 2)
            break;
    }
    ASSERT_GE(g.m_nHistoryCount, 2);
    ASSERT_NE(before, Describe(g));
    // The last remaining entry is the starting position, so the loop stops at one rather than
    // running until Undo refuses.
    while (g.m_nHistoryCount > 1)
        ASSERT_EQ(QS_OK, g.Undo());
    EXPECT_EQ(before, Describe(g));
    EXPECT_EQ(score, g.m_live.score);
    EXPECT_EQ(SPIDER_PLAY, g.m_nState);
}

// The six of hearts swings between two sevens, so each move is legal and the table repeats after
// every second one.
TEST(SpiderGame, TheHistoryKeepsItsNewestEntries)
{
    CSpiderGame g;
    LayTable(g, {{{6, H, true}}, {{6, S, true}, {5, H, true}}});
    for (int i = 0; i < 300; i++) {
        const uint32_t from = i % 2 ? 0 : 1;
        ASSERT_EQ(QS_OK, g.MoveRun(from, g.m_live.piles[from].nCount - 1u, 1 - from)) << i;
    }
    EXPECT_EQ((int32_t)SPIDER_HISTORY_DEPTH, g.m_nHistoryCount);
    // At 50 points a move the 5000 are used up after 100 moves; the other 200 must leave the score
    // at zero.
    EXPECT_EQ(0, g.m_live.score);   // never below zero
    const std::string now = Describe(g);
    ASSERT_EQ(QS_OK, g.Undo());
    ASSERT_EQ(QS_OK, g.Undo());
    // Two undone moves bring the six back to the same pile, so the text matches although the
    // history is two entries shorter.
    EXPECT_EQ(now, Describe(g));
}

// The allowances follow the order of allocations in one move: ten for a copy of the position, one
// to grow the target, ten for the history entry, then the history array. An allowance of n makes
// allocation n + 1 fail, so 0, 10, 11 and 21 each hit a different stage.
TEST(SpiderGame, AFailedGrowthLeavesTheGameAsItWas)
{
    const struct {
        const char* what;
        int allocations;
    } rows[] = {{"no copy of the position", 0}, {"no room on the target", 10}, {"no history entry", 11},
                {"no larger history", 21}};
    for (const auto& row : rows) {
        CSpiderGame g;
        // The target's array is full so the move must grow it.
        std::vector<CardSpec> target = {{2, S, false}};
        for (int i = 0; i < 15; i++)
            target.push_back({2, S, false});
        target.push_back({7, H, true});
        const std::vector<CardSpec> two = {{1, S, true}};
        // All ten piles hold cards, so each needs an array of its own when copied; an empty pile
        // could upset the counts in the rows. The target has 1 + 15 + 1 = 17 cards and would grow
        // to 21.
        LayTable(g, {SuitRun(H, 6, 3), target, two, two, two, two, two, two, two, two});
        const std::string before = Describe(g);
        const int32_t history = g.m_nHistoryCount;
        // Swapped in after the table is laid, so that only allocations of the move are counted.
        g.m_pfnRealloc = LimitedRealloc;
        g_nAllocationsLeft = row.allocations;
        EXPECT_EQ(QS_OUTOFMEMORY, g.MoveRun(0, 0, 1)) << row.what;
        g.m_pfnRealloc = [](void* b, size_t n) { return QREALLOC(b, n); };
        EXPECT_EQ(before, Describe(g)) << row.what;
        EXPECT_EQ(5000, g.m_live.score) << row.what;
        EXPECT_EQ(history, g.m_nHistoryCount) << row.what;
        // The same move must now succeed, which shows that the failure left a playable game and
        // not just equal text.
        EXPECT_EQ(QS_OK, g.MoveRun(0, 0, 1)) << row.what;
    }
}

TEST(SpiderGame, TheTableIsStuckWithoutStockOrSameSuitExtension)
{
    CSpiderGame g;
    // A six of hearts could go on the seven of spades, but only same-suit moves count.
    LayTable(g, {{{6, S, true}}, {{5, H, true}}});
    EXPECT_EQ(0u, g.CountHints());
    EXPECT_TRUE(g.IsStuck());
    // The state does not change as soon as no hint is left: after 299 ticks the game is still in
    // play, and by 301 it is stuck.
    g.Step(299.0f);
    EXPECT_EQ(SPIDER_PLAY, g.m_nState);
    g.Step(2.0f);
    EXPECT_EQ(SPIDER_STUCK, g.m_nState);
    LayTable(g, {{{6, H, true}}, {{5, H, true}}});
    EXPECT_EQ(1u, g.CountHints());
    EXPECT_FALSE(g.IsStuck());
}

TEST(SpiderGame, PressesWaitForTheDealToEnd)
{
    CSpiderGame g;
    CSpiderSeededRandom random(5);
    g.NewGame(&random);
    const SpiderPoint stock = g.StockPosition(g.VisibleStockBacks() - 1);
    const SpiderPoint pile = g.PileCardPosition(0, 0);
    // Ten ticks fall well inside the deal, so the press and release below arrive while cards are
    // still flying.
    for (int tick = 0; tick < 10; tick++)
        g.Step(1.0f);
    ASSERT_EQ(SPIDER_DEALING, g.m_nState);
    const uint8_t stockCount = g.m_live.stockCount;
    // The press is reported as handled, yet no drag begins.
    EXPECT_EQ(QS_OK, g.Press(pile.x, pile.y));
    EXPECT_EQ(-1, g.m_nDragPile);
    EXPECT_EQ(QS_OK, g.Release(stock.x, stock.y, stock.x, stock.y));
    EXPECT_EQ(SPIDER_DEALING, g.m_nState);
    Settle(g);
    EXPECT_EQ(stockCount - 10 + (60 - stockCount), 50);
    // One row of ten has left the stock, so the release over it did not queue a second deal.
    EXPECT_EQ(50, g.m_live.stockCount);
}

TEST(SpiderGame, AWholeGameFromAFixedSeed)
{
    CSpiderGame g;
    g.m_nSuitMode = SPIDER_ONE_SUIT;
    CSpiderSeededRandom random(10);
    ASSERT_EQ(QS_OK, g.NewGame(&random));
    int turns = 0;
    // The limit on turns ends the test if the player shuffles cards back and forth without
    // winning.
    for (; turns < 2000; turns++) {
        Settle(g);
        // The count is checked both at rest and right after a turn, so a card lost in a move, a
        // deal or a clearing is reported with its turn number.
        ASSERT_EQ(SPIDER_CARDS, CardsAccountedFor(g)) << turns;
        if (g.m_nState == SPIDER_WON || !PlayOneTurn(g))
            break;
        ASSERT_EQ(SPIDER_CARDS, CardsAccountedFor(g)) << turns;
    }
    Settle(g);
    EXPECT_EQ(SPIDER_CARDS, CardsAccountedFor(g));
    EXPECT_EQ(SPIDER_WON, g.m_nState) << "after " << turns << " turns, " << (int)g.m_live.clearedRuns << " runs";
}

TEST(SpiderGame, DealsAndClearingsLastTheSameGameTimeAtAnyFrameRate)
{
    // Ticks until the first row is dealt and in play, frames of 1 and of 6 ticks.
    auto dealTicks = [](float step) {
        CSpiderGame g;
        CSpiderSeededRandom random(4);
        g.NewGame(&random);
        float ticks = 0.0f;
        // The limit of 1000 ticks keeps a deal that does not finish from hanging the test.
        while (g.m_nState == SPIDER_DEALING && ticks < 1000.0f) {
            g.Step(step);
            ticks += step;
        }
        return ticks;
    };
    EXPECT_NEAR(dealTicks(1.0f), dealTicks(6.0f), 7.0f);   // within a frame and a tick
    // Ten cards at two ticks each plus the flight come to 40, which leaves a few ticks of margin.
    EXPECT_LE(dealTicks(1.0f), 45.0f);   // ten cards two ticks apart, then a 20-tick flight

    auto clearTicks = [](float step) {
        CSpiderGame g;
        // The ace completes the run when moved, so the loop below times the flight to the
        // foundation.
        LayTable(g, {SuitRun(2, 12, 1), SuitRun(2, 0, 0), {{4, 3, true}}});
        g.MoveRun(1, 0, 0);
        float ticks = 0.0f;
        while (g.m_nState == SPIDER_CLEARING && ticks < 1000.0f) {
            g.Step(step);
            ticks += step;
        }
        return ticks;
    };
    EXPECT_NEAR(clearTicks(1.0f), clearTicks(6.0f), 7.0f);
}
