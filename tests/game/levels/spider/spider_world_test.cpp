// The spider level in the real game world over the sample data: the door of the first scene
// leads to it, it deals and draws its table on the memory renderer, takes drags and stock clicks
// through the world's messages, keeps its game in the profile, and a won game finishes the
// level, which brings the first scene back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSpider.h"
#include "Qualtro3D/3DObject.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/levels/spider/SpiderTables.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData_Spider.h"

namespace {

void ForgetProfiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
}

struct SpiderWorld {
    FakeClock clock;
    GameFixture f;

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    CObjectsLevelSpider* Spider() const
    {
        return static_cast<CObjectsLevelSpider*>(f.world->m_pObjectsManager->GetObject((int32_t)kSampleSpiderObject));
    }
    CSpiderGame& Game() const { return Spider()->m_game; }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Frames(1);
        Send(WORLDMSG_LBUTTONUP, x, y);
        Frames(1);
    }
    void Drag(float fromX, float fromY, float toX, float toY)
    {
        Send(WORLDMSG_MOUSEMOVE, fromX, fromY);
        Send(WORLDMSG_LBUTTONDOWN, fromX, fromY);
        for (int i = 1; i <= 6; i++) {
            Send(WORLDMSG_MOUSEMOVE, fromX + (toX - fromX) * (float)i / 6, fromY + (toY - fromY) * (float)i / 6);
            Frames(1);
        }
        Send(WORLDMSG_LBUTTONUP, toX, toY);
        Frames(1);
    }
    // Where a press lifts the run from card first of the pile: the strip the card above leaves.
    SpiderPoint Grip(uint32_t pile, uint32_t first) const
    {
        SpiderPoint p = Game().PileCardPosition(pile, first);
        p.y -= 0.3f * Game().m_layout.stepY;
        return p;
    }
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);
    }
    // Clicks the door and waits for the spider game to be in play.
    void EnterSpider()
    {
        CObjectsBase* scene = Current();
        const SElementInfo* door = scene->GetElement((uint32_t)scene->FindElementIndex(kSampleSpiderDoor));
        ASSERT_NE(nullptr, door);
        Click(door->m_mWorldView.m[12], door->m_mWorldView.m[13]);
        for (int i = 0; i < 400 && !(Current() == Spider() && Game().m_nState == SPIDER_PLAY); i++)
            Frames(1);
        ASSERT_EQ(Spider(), Current());
        ASSERT_EQ(SPIDER_PLAY, Game().m_nState);
    }
    // A legal move of a whole movable run onto a face-up card one rank higher: pile, first, target.
    bool FindMove(uint32_t* pile, uint32_t* first, uint32_t* target) const
    {
        const CSpiderGame& g = Game();
        for (uint32_t p = 0; p < SPIDER_PILES; p++) {
            const SpiderPile& s = g.m_live.piles[p];
            if (!s.nCount)
                continue;
            uint32_t i = s.nCount - 1u;
            while (i > 0 && g.CanLift(p, i - 1))
                i--;
            for (uint32_t q = 0; q < SPIDER_PILES; q++) {
                const SpiderPile& t = g.m_live.piles[q];
                if (q != p && t.nCount && t.pCards[t.nCount - 1].faceUp && g.Accepts(q, p, i)) {
                    *pile = p, *first = i, *target = q;
                    return true;
                }
            }
        }
        return false;
    }
};

}  // namespace

TEST(SpiderWorld, TheDoorLeadsToADealtTableDrawnFromTheAtlas)
{
    ForgetProfiles();
    SpiderWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.EnterSpider());
    const CSpiderGame& g = w.Game();
    EXPECT_EQ(SPIDER_ONE_SUIT, g.m_nSuitMode);
    EXPECT_EQ(50, g.m_live.stockCount);
    EXPECT_EQ(SPIDER_CARDS, CardsAccountedFor(g));
    // The table fits the 1024-unit screen: stock and piles inside it.
    EXPECT_LT(g.StockPosition(0).x + g.m_layout.stepX / 2, 1024.0f);
    EXPECT_GT(g.m_layout.scale, 0.4f);

    CMemEngine* engine = CMemEngine::s_pLast;
    engine->ClearRecords();
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    C3DObject* mesh = w.Spider()->m_pCardMesh;
    const C3DTexture* atlas = w.Spider()->m_pModel->GetTexture((uint32_t)w.Spider()->m_nCardsElement, 0);
    ASSERT_NE(nullptr, atlas);
    uint32_t backs = 0, faces = 0;
    for (const MemDrawCall& d : engine->m_draws) {
        if (d.object != mesh)
            continue;
        EXPECT_EQ(atlas, d.textures[0]);
        EXPECT_NEAR(g.m_layout.scale, d.matrix.m[0], 1e-5f);
        if (d.range == SPIDER_QUAD_BACK)
            backs++;
        else
            faces++;
    }
    // 44 face-down cards and ten stock backs; ten face-up cards.
    EXPECT_EQ(54u, backs);
    EXPECT_EQ(10u, faces);
}

TEST(SpiderWorld, DragsMoveRunsAndWaitForTheDeal)
{
    ForgetProfiles();
    SpiderWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.EnterSpider());
    CSpiderGame& g = w.Game();

    uint32_t pile = 0, first = 0, target = 0;
    ASSERT_TRUE(w.FindMove(&pile, &first, &target));
    const std::string before = Describe(g);
    const SpiderPoint from = w.Grip(pile, first), to = g.PileCardPosition(target, 0);
    ASSERT_NO_FATAL_FAILURE(w.Drag(from.x, from.y, to.x, to.y + 100.0f));
    EXPECT_NE(before, Describe(g));
    EXPECT_EQ(4950, g.m_live.score);
    EXPECT_EQ(2, g.m_nHistoryCount);

    // A click on the stock deals; while the cards fly, drags and stock clicks do nothing.
    const uint32_t backs = g.VisibleStockBacks();
    const SpiderPoint stock = g.StockPosition(backs - 1);
    ASSERT_NO_FATAL_FAILURE(w.Click(stock.x, stock.y));
    ASSERT_EQ(SPIDER_DEALING, g.m_nState);
    const SpiderPoint top = g.PileCardPosition(0, g.m_live.piles[0].nCount - 1u);
    ASSERT_NO_FATAL_FAILURE(w.Drag(top.x, top.y, g.PileCardPosition(5, 0).x, top.y));
    ASSERT_NO_FATAL_FAILURE(w.Click(stock.x, stock.y));
    for (int i = 0; i < 200 && g.m_nState != SPIDER_PLAY; i++)
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    EXPECT_EQ(40, g.m_live.stockCount);
    EXPECT_EQ(1, g.m_nHistoryCount);
    EXPECT_EQ(SPIDER_CARDS, CardsAccountedFor(g));

    // A run dropped where no pile takes it flies back.
    ASSERT_TRUE(w.FindMove(&pile, &first, &target));
    const std::string settled = Describe(g);
    const SpiderPoint grip = w.Grip(pile, first);
    ASSERT_NO_FATAL_FAILURE(w.Drag(grip.x, grip.y, grip.x, grip.y + 40.0f));
    EXPECT_EQ(SPIDER_RETURNING, g.m_nState);
    ASSERT_NO_FATAL_FAILURE(w.Frames(8));
    EXPECT_EQ(SPIDER_PLAY, g.m_nState);
    EXPECT_EQ(settled, Describe(g));
}

TEST(SpiderWorld, TheGameInProgressIsKeptInTheObjectsProfileState)
{
    ForgetProfiles();
    SpiderWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.EnterSpider());
    uint32_t pile = 0, first = 0, target = 0;
    ASSERT_TRUE(w.FindMove(&pile, &first, &target));
    const SpiderPoint from = w.Grip(pile, first), to = w.Game().PileCardPosition(target, 0);
    ASSERT_NO_FATAL_FAILURE(w.Drag(from.x, from.y, to.x, to.y));
    const std::string table = Describe(w.Game());
    const int32_t history = w.Game().m_nHistoryCount;
    CObjectsLevelSpider* spider = w.Spider();
    const std::vector<uint8_t> saved = SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(spider->SaveToProfile(&doc, chunk));
    });
    ASSERT_FALSE(saved.empty());

    // Another game and another atlas element meanwhile; the load brings the saved game back.
    ASSERT_EQ(QS_OK, spider->ExecuteCommand("reset"));
    spider->m_nCardsElement = 0;
    LoadedChunk loaded(saved);
    ASSERT_NE(nullptr, loaded.chunk);
    ASSERT_EQ(QS_OK, spider->LoadFromProfile(loaded.chunk));
    EXPECT_EQ(table, Describe(w.Game()));
    EXPECT_EQ(history, w.Game().m_nHistoryCount);
    EXPECT_EQ(4950, w.Game().m_live.score);
    EXPECT_EQ(spider->FindElementIndex("cards"), spider->m_nCardsElement);
    // A record whose card count is not 104 fails the load and leaves no game behind.
    {
        std::vector<uint8_t> bad = saved;
        const uint32_t header[4] = {2, 10, 104, 8};
        size_t at = 0;
        while (at + 16 <= bad.size() && std::memcmp(&bad[at], header, 16) != 0)
            at++;
        ASSERT_LT(at + 16, bad.size());
        bad[at + 8] = 103;
        LoadedChunk damaged(bad);
        EXPECT_EQ(QS_FAIL, spider->LoadFromProfile(damaged.chunk));
        EXPECT_EQ(SPIDER_IDLE, w.Game().m_nState);
        EXPECT_EQ(0u, CardsAccountedFor(w.Game()));
        LoadedChunk again(saved);
        ASSERT_EQ(QS_OK, spider->LoadFromProfile(again.chunk));
    }
    // The game goes on from there.
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));
    EXPECT_EQ(SPIDER_PLAY, w.Game().m_nState);
    EXPECT_EQ(QS_OK, spider->ExecuteCommand("undo"));
    EXPECT_EQ(QS_NOTHANDLED, spider->ExecuteCommand("undo"));
    EXPECT_EQ(5000, w.Game().m_live.score);
}

TEST(SpiderWorld, TheWonGameFinishesAndTheSceneComesBack)
{
    ForgetProfiles();
    SpiderWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.EnterSpider());
    CSpiderGame& g = w.Game();
    // Seven runs already cleared; the eighth waits for its ace.
    LayTable(g, {SuitRun(2, 12, 1), SuitRun(2, 0, 0)});
    g.m_live.clearedRuns = 7;
    for (uint8_t& suit : g.m_live.foundationSuits)
        suit = 2;
    const SpiderPoint from = w.Grip(1, 0), to = g.PileCardPosition(0, 0);
    ASSERT_NO_FATAL_FAILURE(w.Drag(from.x, from.y + 0.3f * g.m_layout.stepY, to.x, to.y));
    ASSERT_EQ(SPIDER_CLEARING, g.m_nState);
    for (int i = 0; i < 200 && g.m_nState != SPIDER_WON; i++)
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    EXPECT_EQ(SPIDER_WON, g.m_nState);
    EXPECT_EQ(1, w.Spider()->m_bFinished);
    for (int i = 0; i < 200 && w.Current() == w.Spider(); i++)
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    ASSERT_NE(nullptr, w.Current());
    EXPECT_STREQ("scene", w.Current()->m_pszName);
}

// The sample deal played through the world's messages by a plan made on the rules alone: the
// table follows the plan move by move until the first run is cleared.
TEST(SpiderWorld, APlannedGameOfDragsClearsARun)
{
    ForgetProfiles();
    SpiderWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.EnterSpider());
    CSpiderGame plan;
    plan.m_nSuitMode = SPIDER_ONE_SUIT;
    CSpiderSeededRandom random(kSampleSpiderSeed);
    plan.NewGame(&random);
    Settle(plan);
    ASSERT_EQ(Describe(plan), Describe(w.Game()));
    std::vector<SpiderAction> actions;
    while (plan.m_live.clearedRuns == 0 && actions.size() < 400) {
        const size_t before = actions.size();
        if (!PlayOneTurn(plan, &actions))
            break;
        Settle(plan);
        CSpiderGame& g = w.Game();
        for (size_t i = before; i < actions.size(); i++) {
            const SpiderAction& a = actions[i];
            if (a.deal) {
                const SpiderPoint stock = g.StockPosition(0);
                ASSERT_NO_FATAL_FAILURE(w.Click(stock.x, stock.y));
            } else {
                const SpiderPoint from = w.Grip(a.pile, a.first), to = g.PileCardPosition(a.target, 0);
                ASSERT_NO_FATAL_FAILURE(w.Drag(from.x, from.y, to.x, from.y));
            }
            for (int t = 0; t < 200 && g.m_nState != SPIDER_PLAY; t++)
                ASSERT_NO_FATAL_FAILURE(w.Frames(1));
        }
        ASSERT_EQ(Describe(plan), Describe(w.Game())) << actions.size();
    }
    EXPECT_EQ(1, w.Game().m_live.clearedRuns);
    EXPECT_EQ(SPIDER_CARDS, CardsAccountedFor(w.Game()));
}
