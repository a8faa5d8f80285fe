// Helpers of the spider tests: tables laid out card by card, the count of every card, and a
// simple player that moves, deals and steps a game until it is won or stuck.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"

// One card of a laid table: rank 0..12, suit, face up.
struct CardSpec {
    uint8_t rank;
    uint8_t suit;
    bool up;
};

// Replaces pile p with the cards from the bottom; movable runs and hints are flagged again.
void LayPile(CSpiderGame& g, uint32_t p, const std::vector<CardSpec>& cards);
// A game in play with the given piles (the others empty) and an empty stock.
void LayTable(CSpiderGame& g, const std::vector<std::vector<CardSpec>>& piles);
// A run of one suit from rank high down to low, face up.
std::vector<CardSpec> SuitRun(uint8_t suit, int high, int low);

// Cards on the table, in the stock and in cleared runs.
uint32_t CardsAccountedFor(const CSpiderGame& g);
// Steps the game one tick at a time until it leaves the dealing, returning and clearing states.
void Settle(CSpiderGame& g, uint32_t maxTicks = 5000);
// Ranks and face of the piles as text, for comparing positions.
std::string Describe(const CSpiderGame& g);

// One action of the player: a run moved (pile, first card, target) or a deal.
struct SpiderAction {
    bool deal;
    uint32_t pile, first, target;
};
// Plays one move or deal (a deal after filling the empty piles); false when it found none. The
// actions taken are appended to actions when given.
bool PlayOneTurn(CSpiderGame& g, std::vector<SpiderAction>* actions = nullptr);
