// The spider rules' legal-move and stuck tests over a mid-game table, beside a plain version of
// the same rules over flat arrays written here: every legal run move is counted, the movable runs
// and the same-suit extensions are flagged and the hints counted.
#include <benchmark/benchmark.h>

#include <chrono>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "tests/game/levels/spider/SpiderTables.h"

namespace {

// rank, suit and up are copied once by MidGame, while movable is scratch space that PlainRules
// writes again on each call.
struct PlainCard {
    uint8_t rank, suit, up, movable;
};

// Each pile has room for the whole deck, so no legal table can overflow it. Just the first
// count[p] entries of pile p mean anything.
struct PlainTable {
    PlainCard cards[SPIDER_PILES][SPIDER_CARDS];
    uint32_t count[SPIDER_PILES];
};

// below is the card nearer the bottom of the pile. Ranks 7 under 6 in one suit follow; 6 under 7,
// or two suits, do not.
bool Follows(const PlainCard& below, const PlainCard& above)
{
    return below.suit == above.suit && below.rank == above.rank + 1;
}

// Legal moves (a run from any card whose cards above descend in one suit, onto an empty pile,
// a face-down top or a top one rank higher) and the hint count of the stuck test.
uint32_t PlainRules(PlainTable& t, uint32_t* hints)
{
    uint32_t moves = 0;
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const uint32_t n = t.count[p];
        for (uint32_t first = 0; first < n; first++) {
            bool run = t.cards[p][first].up != 0;
            // The test stops at the first break. For a top card the loop body does not run, so a
            // face-up top counts as a run of one.
            for (uint32_t i = first; run && i + 1 < n; i++)
                run = t.cards[p][i + 1].up && Follows(t.cards[p][i], t.cards[p][i + 1]);
            if (!run)
                continue;
            for (uint32_t q = 0; q < SPIDER_PILES; q++) {
                if (q == p)
                    continue;
                const uint32_t m = t.count[q];
                // The empty test must come first, since m - 1 would wrap for an empty pile. Suit
                // is left out on purpose of this rule: a 6 of one suit may land on a 7 of another.
                if (!m || !t.cards[q][m - 1].up || t.cards[q][m - 1].rank == t.cards[p][first].rank + 1)
                    moves++;
            }
        }
    }
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const uint32_t n = t.count[p];
        if (!n)
            continue;
        for (uint32_t i = 0; i < n; i++)
            t.cards[p][i].movable = 0;
        t.cards[p][n - 1].movable = 1;
        // Flags spread down from the top, each card relying on the one just set above it. With
        // ranks 9, 7, 6 of one suit, 6 and 7 are flagged and 9 is not. The signed index lets a
        // pile of one card skip the loop.
        for (int32_t i = (int32_t)n - 2; i >= 0; i--)
            if (t.cards[p][i].up && t.cards[p][i + 1].movable && Follows(t.cards[p][i], t.cards[p][i + 1]))
                t.cards[p][i].movable = 1;
    }
    uint32_t found = 0;
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        for (int32_t j = (int32_t)t.count[p] - 1; j >= 0; j--) {
            const PlainCard& c = t.cards[p][j];
            // Only the lowest card of a movable run is considered, so a run gives at most one hint
            // however long it is.
            if (!c.movable || (j > 0 && t.cards[p][j - 1].movable && Follows(t.cards[p][j - 1], c)))
                continue;
            for (uint32_t q = 0; q < SPIDER_PILES; q++) {
                const uint32_t m = t.count[q];
                // Unlike the move count, a hint needs a matching suit and a non-empty target. The
                // break keeps a second matching pile from counting the run twice.
                if (q != p && m && t.cards[q][m - 1].movable && Follows(t.cards[q][m - 1], c)) {
                    found++;
                    break;
                }
            }
        }
    *hints = found;
    return moves;
}

// Asks the game the same questions as PlainRules. The own pile is passed to Accepts as well, so
// the counts agree only if Accepts refuses it.
uint32_t OurRules(CSpiderGame& g, uint32_t* hints)
{
    uint32_t moves = 0;
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        for (uint32_t first = 0; first < g.m_live.piles[p].nCount; first++) {
            if (!g.CanLift(p, first))
                continue;
            for (uint32_t q = 0; q < SPIDER_PILES; q++)
                moves += g.Accepts(q, p, first);
        }
    // Flagging is part of the measured work because PlainRules rebuilds its flags on each call
    // too.
    g.FlagMovableRuns();
    g.FlagHintCards();
    *hints = g.CountHints();
    return moves;
}

struct MidGame {
    CSpiderGame game;
    PlainTable plain = {};
    MidGame()
    {
        game.m_nSuitMode = SPIDER_TWO_SUITS;
        CSpiderSeededRandom random(10);
        game.NewGame(&random);
        for (int turn = 0; turn < 25; turn++) {
            Settle(game);
            PlayOneTurn(game);
        }
        // The last turn may have started a deal or a clearing, which must finish before the piles
        // are copied.
        Settle(game);
        for (uint32_t p = 0; p < SPIDER_PILES; p++) {
            plain.count[p] = game.m_live.piles[p].nCount;
            for (uint32_t i = 0; i < plain.count[p]; i++) {
                const SpiderCard& c = game.m_live.piles[p].pCards[i];
                plain.cards[p][i] = {c.rank, c.suit, c.faceUp, 0};
            }
        }
    }
};

void BM_SpiderLegalMovesAndStuckTest(benchmark::State& state)
{
    // Static, so the 25 turns are played once even if the library calls this function several
    // times.
    static MidGame mid;
    double ours = 0.0, plain = 0.0;
    uint32_t moves = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        uint32_t plainHints = 0;
        const uint32_t plainMoves = PlainRules(mid.plain, &plainHints);
        benchmark::DoNotOptimize(plainMoves);
        const double plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        uint32_t ourHints = 0;
        const uint32_t ourMoves = OurRules(mid.game, &ourHints);
        benchmark::DoNotOptimize(ourMoves);
        const double oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Times of two rule sets that give different answers cannot be compared, so a mismatch
        // ends the run.
        if (ourMoves != plainMoves || ourHints != plainHints) {
            state.SkipWithError("the rules and the plain version disagree");
            return;
        }
        moves = ourMoves;
        // The reported time is that of the game's rules alone; the plain version appears just in
        // the counters.
        state.SetIterationTime(oursSeconds);
        ours += oursSeconds;
        plain += plainSeconds;
    }
    const double count = (double)state.iterations();
    // Sums are in seconds: 0.002 s over 1000 iterations gives 2 microseconds.
    state.counters["rules_us"] = ours * 1e6 / count;
    state.counters["plain_us"] = plain * 1e6 / count;
    state.counters["rules_over_plain"] = plain > 0.0 ? ours / plain : 0.0;
    state.counters["legal_moves"] = moves;
}
BENCHMARK(BM_SpiderLegalMovesAndStuckTest)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
