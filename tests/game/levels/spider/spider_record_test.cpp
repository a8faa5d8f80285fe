// The spider game's saved record: a game in progress with its history comes back whole, and a
// damaged record fails the load and leaves the game at its constructed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/game/levels/spider/SpiderTables.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

constexpr uint32_t ELEMENTS = 3;
// The highest index that three elements allow; the damage test writes ELEMENTS itself to go one
// past it.
constexpr int32_t CARDS_ELEMENT = 2;

// A one-suit game some moves in, with a history of several entries.
void PlaySomeMoves(CSpiderGame& g, int turns)
{
    // Callers rely on the fixed mode and seed: the same number of turns gives the same game each
    // time. The loop ends on a turn, so they call Settle before looking at the result.
    g.m_nSuitMode = SPIDER_ONE_SUIT;
    CSpiderSeededRandom random(10);
    g.NewGame(&random);
    for (int t = 0; t < turns; t++) {
        Settle(g);
        PlayOneTurn(g);
    }
}

// Sync works in both directions, and the true given to CChunkSync selects writing. It takes the
// cards element by reference, hence the local copy of the constant.
std::vector<uint8_t> Save(CSpiderGame& g)
{
    return SaveOneChunk(7, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        int32_t cards = CARDS_ELEMENT;
        return g.Sync(s, cards, ELEMENTS);
    });
}

// Bytes without a readable chunk count as a failed load, so damage to the container and damage to
// the record look alike to the tests.
bool Load(CSpiderGame& g, const std::vector<uint8_t>& bytes, int32_t* cards)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return false;
    CChunkSync s(loaded.chunk, false);
    return g.Sync(s, *cards, ELEMENTS);
}

// Where the record starts in the saved bytes: its four header numbers.
size_t RecordStart(const std::vector<uint8_t>& bytes)
{
    // Format 2, 10 piles, 104 cards and 8 runs. Searching for them spares the tests from knowing
    // how many bytes the chunk puts in front of the record.
    const uint32_t header[4] = {2, 10, 104, 8};
    for (size_t i = 0; i + sizeof(header) <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], header, sizeof(header)) == 0)
            return i;
    // 0 stands for not found, which the damage test checks before it uses any offset.
    return 0;
}

// Copied bytewise because fields need not be aligned: the suit mode, for one, is at offset 74 of
// the record.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

void PutFloat(std::vector<uint8_t>& b, size_t at, float v)
{
    std::memcpy(&b[at], &v, 4);
}

// Offsets inside the record.
constexpr size_t CARDS_AT = 16, STATE_AT = 20, TIMING_AT = 26, SCALE_AT = 46, MODE_AT = 74, CLEARING_AT = 80,
                 SCORE_AT = 84, BONUS_AT = 88, PILE0_AT = 92, CARD0_AT = 93;

}  // namespace

// Saves a settled game, loads it into a second one and compares the two, first as they stand and
// then after an undo in each.
TEST(SpiderRecord, AGameInProgressComesBackWhole)
{
    CSpiderGame g;
    PlaySomeMoves(g, 12);
    Settle(g);
    ASSERT_GE(g.m_nHistoryCount, 2);
    // The hover is set by hand to a value the constructor is unlikely to leave, so that it can be
    // seen to come from the record.
    g.m_nHoverPile = 3;
    g.m_nHoverCard = 0;
    const std::vector<uint8_t> bytes = Save(g);
    ASSERT_FALSE(bytes.empty());

    CSpiderGame back;
    // Starts from a different mode, so finding one suit afterwards proves that the load replaced
    // it.
    back.m_nSuitMode = SPIDER_FOUR_SUITS;
    int32_t cards = -1;
    ASSERT_TRUE(Load(back, bytes, &cards));
    EXPECT_EQ(CARDS_ELEMENT, cards);
    EXPECT_EQ(Describe(g), Describe(back));
    EXPECT_EQ(g.m_nState, back.m_nState);
    EXPECT_EQ(SPIDER_ONE_SUIT, back.m_nSuitMode);
    EXPECT_EQ(g.m_live.score, back.m_live.score);
    EXPECT_EQ(g.m_live.stockCount, back.m_live.stockCount);
    // The text of Describe covers ranks and faces only, so the deck is compared byte by byte.
    EXPECT_EQ(0, std::memcmp(g.m_live.deck, back.m_live.deck, sizeof(g.m_live.deck)));
    EXPECT_EQ(g.m_nHistoryCount, back.m_nHistoryCount);
    EXPECT_EQ(3, back.m_nHoverPile);
    // The history came back too: undo walks the same positions.
    ASSERT_EQ(QS_OK, g.Undo());
    ASSERT_EQ(QS_OK, back.Undo());
    EXPECT_EQ(Describe(g), Describe(back));
    EXPECT_EQ(g.m_live.score, back.m_live.score);
}

// Each row spoils one value in a copy of a good record. The load must fail, and the target must
// keep the state it had before, with nothing half read.
TEST(SpiderRecord, ADamagedRecordFailsTheLoadCleanly)
{
    CSpiderGame g;
    PlaySomeMoves(g, 6);
    Settle(g);
    const std::vector<uint8_t> good = Save(g);
    // Found once in the good bytes and shared by all rows, since each one damages a fresh copy
    // with the same layout.
    const size_t at = RecordStart(good);
    ASSERT_GT(at, 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Offsets add up from the record's start: the first pile's count is one byte at 92 and its
    // first card begins at 93 with rank, suit and face. The changed rank stays within 0..12, as 12
    // wraps to 0, so a range check alone would not catch it.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } rows[] = {
        {"another format", [&](std::vector<uint8_t>& b) { PutU32(b, at, 3); }},
        {"another pile count", [&](std::vector<uint8_t>& b) { PutU32(b, at + 4, 11); }},
        {"another card count", [&](std::vector<uint8_t>& b) { PutU32(b, at + 8, 52); }},
        {"another run count", [&](std::vector<uint8_t>& b) { PutU32(b, at + 12, 4); }},
        {"a cards element past the elements", [&](std::vector<uint8_t>& b) { PutU32(b, at + CARDS_AT, ELEMENTS); }},
        {"an unknown state", [&](std::vector<uint8_t>& b) { PutU32(b, at + STATE_AT, 7); }},
        {"a timing flag of 2", [&](std::vector<uint8_t>& b) { b[at + TIMING_AT] = 2; }},
        {"a lift that is not a number", [&](std::vector<uint8_t>& b) { PutFloat(b, at + TIMING_AT + 1, nan); }},
        {"an infinite scale", [&](std::vector<uint8_t>& b) { PutFloat(b, at + SCALE_AT, INFINITY); }},
        {"a suit mode of 3", [&](std::vector<uint8_t>& b) { PutU32(b, at + MODE_AT, 3); }},
        {"two suits in a one-suit deck", [&](std::vector<uint8_t>& b) { PutU32(b, at + MODE_AT, 1); }},
        {"a clearing pile of 10", [&](std::vector<uint8_t>& b) { PutU32(b, at + CLEARING_AT, 10); }},
        {"a negative score", [&](std::vector<uint8_t>& b) { PutU32(b, at + SCORE_AT, 0xFFFFFFFFu); }},
        {"a time bonus that is not a number", [&](std::vector<uint8_t>& b) { PutFloat(b, at + BONUS_AT, nan); }},
        {"a longer first pile", [&](std::vector<uint8_t>& b) { b[at + PILE0_AT] += 1; }},
        {"a first pile of 200", [&](std::vector<uint8_t>& b) { b[at + PILE0_AT] = 200; }},
        {"a rank of 13", [&](std::vector<uint8_t>& b) { b[at + CARD0_AT] = 13; }},
        {"a rank changed", [&](std::vector<uint8_t>& b) { b[at + CARD0_AT] = (uint8_t)((b[at + CARD0_AT] + 1) % 13); }},
        {"a suit of 4", [&](std::vector<uint8_t>& b) { b[at + CARD0_AT + 1] = 4; }},
        {"a face-up flag of 2", [&](std::vector<uint8_t>& b) { b[at + CARD0_AT + 2] = 2; }},
        {"a card's flight that is not a number", [&](std::vector<uint8_t>& b) { PutFloat(b, at + CARD0_AT + 11, nan); }},
        {"a shade direction of 3", [&](std::vector<uint8_t>& b) { PutU32(b, at + CARD0_AT + 35, 3); }},
        {"a history count past the record", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 9); }},
        {"a record cut short", [&](std::vector<uint8_t>& b) { b.resize(at + 200); }},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> bad = good;
        row.damage(bad);
        CSpiderGame back;
        // A mode unlike the record's one suit, so a mode taken over before the failure would show.
        back.m_nSuitMode = SPIDER_TWO_SUITS;
        int32_t cards = -1;
        EXPECT_FALSE(Load(back, bad, &cards)) << row.what;
        EXPECT_EQ(SPIDER_IDLE, back.m_nState) << row.what;
        EXPECT_EQ(SPIDER_TWO_SUITS, back.m_nSuitMode) << row.what;
        EXPECT_EQ(0, back.m_nHistoryCount) << row.what;
        // A newly constructed game gives the expected count, so cards left behind by a partial
        // load would be noticed.
        EXPECT_EQ(CardsAccountedFor(CSpiderGame()), CardsAccountedFor(back)) << row.what;
    }
    // The undamaged record loads.
    CSpiderGame back;
    int32_t cards = -1;
    // Shows that the failures above come from the damage and not from the record or the helpers.
    EXPECT_TRUE(Load(back, good, &cards));
}

// Here the values are spoiled in a live game and then saved, which avoids working out byte offsets
// for fields that lie behind data of varying length. Each value fits its type but contradicts the
// rest of the game, such as pile 12 where piles run from 0 to 9.
TEST(SpiderRecord, HistoryCountsAndIndexesAreChecked)
{
    CSpiderGame g;
    PlaySomeMoves(g, 6);
    Settle(g);
    const struct {
        const char* what;
        std::function<void(CSpiderGame&)> damage;
    } rows[] = {
        {"a front drop past the history", [](CSpiderGame& x) { x.m_nHistoryFrontDrop = x.m_nHistoryCount + 1; }},
        {"a hover card past its pile", [](CSpiderGame& x) { x.m_nHoverPile = 0, x.m_nHoverCard = 60; }},
        {"a hover card without a pile", [](CSpiderGame& x) { x.m_nHoverPile = -1, x.m_nHoverCard = 2; }},
        {"a returning pile of 12", [](CSpiderGame& x) { x.m_nReturningPile = 12, x.m_nReturningFirst = 0; }},
        {"a clearing without its run", [](CSpiderGame& x) { x.m_nState = SPIDER_CLEARING, x.m_nClearingPile = 0; }},
        {"a deal past the last pile", [](CSpiderGame& x) { x.m_nState = SPIDER_DEALING, x.m_timing[0].counter = 11; }},
    };
    for (const auto& row : rows) {
        // A fresh game for each row keeps one row's damage out of the next.
        CSpiderGame damaged;
        PlaySomeMoves(damaged, 6);
        Settle(damaged);
        row.damage(damaged);
        const std::vector<uint8_t> bytes = Save(damaged);
        // Put the valid values back so the destructor frees what it owns.
        damaged.m_nHistoryFrontDrop = 0;
        CSpiderGame back;
        int32_t cards = -1;
        EXPECT_FALSE(Load(back, bytes, &cards)) << row.what;
        EXPECT_EQ(SPIDER_IDLE, back.m_nState) << row.what;
    }
}
