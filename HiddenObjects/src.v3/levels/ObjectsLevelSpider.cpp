/*
 * Connects a spider solitaire game to the level: it passes script commands, frame time and pointer
 * events to the rules object and draws the cards that object describes. PrepareStart forgets the
 * cards element, a script parameter names it, and PrepareRun takes its texture as the card atlas,
 * so they must come in that order. Calls that can change the game's state save its change counter
 * first and let AfterRules react to a difference. Render draws the base level, then looks up the
 * state in a table of drawing steps. All cards share one mesh, which is moved, tinted and drawn
 * once per card.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelSpider.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

constexpr uint32_t CARD_MESH_CREATE = 0x28010;
constexpr uint32_t CARD_MESH_RENDER = 0x20C09;
constexpr float CARD_HALF_WIDTH = 90.0f;
constexpr float CARD_HALF_HEIGHT = 138.27272f;
constexpr float ATLAS_CELL_U = 0.107421875f;
constexpr float ATLAS_CELL_V = 0.1650390625f;
constexpr uint32_t ATLAS_COLUMNS = 9;
constexpr C3DColor WHITE = 0xFFFFFFFFu;
constexpr float HALF_PI = 1.57079633f;
// The table's width in card steps: ten piles, the stock and the foundation beside them.
constexpr float TABLE_STEPS = 11.3f;
// One step equals a full card width, twice CARD_HALF_WIDTH.
constexpr float CARD_STEP_X = 180.0f;

// Packs one level into all three colour bytes with full alpha: 192 is 0xC0 and gives 0xFFC0C0C0.
// The level must not exceed 255, or it spills into the next byte.
C3DColor Grey(uint32_t g)
{
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}
const C3DColor GREY_192 = Grey(192);

// A face-up card in a pile: grey 192 to 255 by its shade.
C3DColor ShadeColor(float shade)
{
    // A shade of 0.5 gives 32 and so grey 224. The upper test is needed because a shade of 1 would
    // give 256, one more than a colour byte holds; zero and below stay at 192.
    const float v = shade * 64.0f;
    return v >= 64.0f ? Grey(255) : Grey(192u + (uint32_t)(v > 0.0f ? v : 0.0f));
}

const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

// Suits of a game by the count a script names.
struct SuitCountRow {
    const char* text;
    int32_t mode;
};
const SuitCountRow SuitCountTable[] = {{"1", SPIDER_ONE_SUIT}, {"2", SPIDER_TWO_SUITS}, {"4", SPIDER_FOUR_SUITS}};

// The world's generator as the shuffle's source.
class CWorldRandom : public CSpiderRandom {
public:
    // Keeps the context pointer without owning it, so the object must not outlive the context.
    explicit CWorldRandom(WorldContext* context) : m_pContext(context) {}
    uint32_t Next() override { return RandomNext(m_pContext); }

private:
    WorldContext* m_pContext;
};

}  // namespace

CObjectsLevelSpider::CObjectsLevelSpider(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_SPIDER, objectIndex, constructValue)
{
}

// ---------------------------------------------------------------------------------------------
// Life

QSTATUS CObjectsLevelSpider::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    // A mesh left from an earlier Load is reused; its quads are written again below either way.
    if (!m_pCardMesh && !(m_pCardMesh = CreateQuadMesh(m_pContext, CARD_MESH_CREATE, CARD_MESH_RENDER, SPIDER_QUADS)))
        return QS_FAIL;
    m_pCardMesh->Lock();
    for (uint32_t q = 0; q < SPIDER_QUADS; q++) {
        // Quads are numbered along the atlas rows. Quad 10 is column 1, row 1, so it starts at u =
        // 0.107421875, v = 0.1650390625. Each quad is centred on the origin, which makes the
        // positions given to DrawQuad card centres.
        const float u = (float)(q % ATLAS_COLUMNS) * ATLAS_CELL_U, v = (float)(q / ATLAS_COLUMNS) * ATLAS_CELL_V;
        SetQuad(m_pCardMesh, q, -CARD_HALF_WIDTH, -CARD_HALF_HEIGHT, CARD_HALF_WIDTH, CARD_HALF_HEIGHT, u, v,
                u + ATLAS_CELL_U, v + ATLAS_CELL_V, WHITE);
        m_pCardMesh->SetCullMode(q, 1);
    }
    m_pCardMesh->CommitVertices(1);
    return QS_OK;
}

QSTATUS CObjectsLevelSpider::Release()
{
    DeleteMesh(m_pContext, m_pCardMesh);
    m_game.Clear();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelSpider::ReleaseModel(bool force)
{
    // The atlas belongs to the model: the card mesh lets go of it first.
    if (m_pCardMesh)
        m_pCardMesh->SetTextureAll(nullptr, 0);
    return CObjectsBase::ReleaseModel(force);
}

// Derives the card scale from the screen and hands it to the game's layout, on which the card
// positions depend. LoadFromProfile calls it again after reading a record.
QSTATUS CObjectsLevelSpider::UpdateComponents()
{
    if (QFailed(CObjectsLevelBase::UpdateComponents()))
        return QS_FAIL;
    const SharedInfos* shared = Shared();
    float s = shared ? std::fmax(shared->m_fScaleX, shared->m_fScaleY) : 1.0f;
    // Written as a negated test so that NaN is caught as well as zero and negative scales.
    if (!(s > 0.0f) || !std::isfinite(s))
        s = 1.0f;
    // A screen narrower than the table at that scale gets a table that fits its width.
    const float width = (float)m_pContext->m_nVirtualWidth;
    // At scale 1 the table needs 11.3 * 180 = 2034 units. With a scale of 0.75 it needs 1525.5, so
    // a width of 1280 lowers the scale to 1280 / 2034, about 0.63.
    if (width > 0.0f && TABLE_STEPS * CARD_STEP_X * s > width)
        s = width / (TABLE_STEPS * CARD_STEP_X);
    m_game.SetLayout(s);
    if (m_pCardMesh) {
        m_pCardMesh->UseOwnMatrix();
        m_pCardMesh->Identity();
        m_pCardMesh->ScaleUniform(s);
    }
    return QS_OK;
}

QSTATUS CObjectsLevelSpider::PrepareStart()
{
    // With no cards element PrepareRun fails, so a script has to name one with spider_game_play
    // before each run.
    m_nCardsElement = -1;
    m_game.SetState(SPIDER_IDLE);
    m_game.m_bPaused = m_game.m_bOver = 0;
    return QS_OK;
}

QSTATUS CObjectsLevelSpider::PrepareRun()
{
    // The element serves only as the owner of the atlas texture; DrawElement keeps its own picture
    // off the screen.
    C3DTexture* atlas = m_pModel && IsValidElement(m_nCardsElement) ? m_pModel->GetTexture((uint32_t)m_nCardsElement, 0)
                                                                     : nullptr;
    if (!atlas || !m_pCardMesh)
        return QS_FAIL;
    m_pCardMesh->SetTextureAll(atlas, 0);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Frames

void CObjectsLevelSpider::AfterRules(uint32_t changesBefore)
{
    // Comparing counters rather than states also notices a change that went away and came back
    // within one call.
    if (m_game.m_nStateChanges == changesBefore)
        return;
    // The left button is cleared so that a press or release made in the old state is not taken up
    // again in the new one.
    m_pContext->m_abButtonHeld[MOUSE_LEFT] = 0;
    m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
    if (m_game.m_nState == SPIDER_WON)
        Finish(1);
}

QSTATUS CObjectsLevelSpider::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // The counter is read after the base update, so that only changes made by Step count. The
    // returned status is the base class's; of Step's failures only a lack of memory is recorded.
    const uint32_t changes = m_game.m_nStateChanges;
    if (m_game.Step((float)m_pContext->m_dFrameStep) == QS_OUTOFMEMORY)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    AfterRules(changes);
    return status;
}

// Ends the level without a win on the table: the game state stays as it is, and m_bOver sends
// later pointer events to the base class.
void CObjectsLevelSpider::EndAsSolved()
{
    m_game.m_bOver = 1;
    Finish(1);
}

QSTATUS CObjectsLevelSpider::CheatStep(bool next)
{
    if (m_game.m_bPaused)
        return QS_OK;
    if (QFailed(CObjectsLevelBase::CheatStep(next)))
        return QS_FAIL;
    m_game.m_bPaused = 0;
    EndAsSolved();
    return QS_OK;
}

QSTATUS CObjectsLevelSpider::ExecuteCommand(const char* word)
{
    if (CObjectsLevelBase::ExecuteCommand(word) == QS_OK)
        return QS_OK;
    const uint32_t changes = m_game.m_nStateChanges;
    QSTATUS status = QS_FAIL;
    if (std::strcmp(word, "reset") == 0) {
        CWorldRandom world(m_pContext);
        // A seed of 0 means no seed: the world's generator shuffles then. Any other seed gives its
        // own generator, made anew for each reset, so the sequence starts from the same point
        // every time. Both objects live only to the end of this branch, so NewGame may use the
        // pointer only during the call.
        CSpiderSeededRandom seeded(m_nSeed);
        status = m_game.NewGame(m_nSeed ? (CSpiderRandom*)&seeded : (CSpiderRandom*)&world);
        if (status == QS_OUTOFMEMORY)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        Reset();
    } else if (std::strcmp(word, "pause") == 0) {
        m_game.m_bPaused = 1;
        status = QS_OK;
    } else if (std::strcmp(word, "resume") == 0) {
        m_game.m_bPaused = 0;
        status = QS_OK;
    } else if (std::strcmp(word, "undo") == 0) {
        status = m_game.Undo();
        // QS_NOTHANDLED goes back to the caller but is not recorded as an error of the world.
        if (QFailed(status) && status != QS_NOTHANDLED)
            m_pContext->m_nLastError = status;
    }
    // Reset and undo can change the state too, so they get the same treatment as a frame or a
    // mouse release.
    AfterRules(changes);
    return status;
}

QSTATUS CObjectsLevelSpider::SetObjectParameters(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectParameters(call);
    if (base == QS_HANDLED)
        return base;
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    if (std::strcmp(name, "spider_game_play") == 0) {
        const int32_t index = FindElementIndex(value);
        // The name is checked before anything is stored, so an unknown element is reported and the
        // previous one stays in use.
        if (!IsValidElement(index)) {
            ReportScriptError(this, u"setObjectParameters", call->nFile, call->nLine, 255, u"unrecognize element %S",
                              value);
            return QS_FAIL;
        }
        m_nCardsElement = index;
        m_game.m_bOver = 0;
    } else if (std::strcmp(name, "spider_suits") == 0) {
        // A count that is not in the table leaves the mode as it was.
        for (const SuitCountRow& row : SuitCountTable)
            if (std::strcmp(value, row.text) == 0)
                m_game.m_nSuitMode = row.mode;
    } else if (std::strcmp(name, "spider_seed") == 0) {
        // Text that is not a number reads as 0, which selects the world's generator. The seed
        // takes effect at the next "reset".
        m_nSeed = (uint32_t)std::strtoul(value, nullptr, 10);
    }
    return QS_HANDLED;
}

QSTATUS CObjectsLevelSpider::SetObjectExtraRender(ScriptCallRecord* call)
{
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    // Only "event" with "skip" is accepted; it ends the level by the same path as the cheat.
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    EndAsSolved();
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Pointer

QSTATUS CObjectsLevelSpider::OnMouseDown(float x, float y, int flag)
{
    if (m_game.m_bOver || m_game.m_bPaused)
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    SPickRecord pick = PICK_NONE;
    // Another element lying over the table gets the press through the base class. A press on the
    // cards element, or on no element at all, belongs to the game, which does its own search for
    // the card.
    if (QSucceeded(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) && pick.nElement >= 0 &&
        pick.nElement != m_nCardsElement)
        return CObjectsLevelBase::OnMouseDown(x, y, flag);
    return m_game.Press(x, y);
}

QSTATUS CObjectsLevelSpider::OnMouseMove(float x, float y, int flag)
{
    if (m_game.m_bOver || m_game.m_bPaused)
        return CObjectsLevelBase::OnMouseMove(x, y, flag);
    // Nothing is picked while the captured screen of a transition still shows.
    const SScreenServices* screen = GetObjectHosts(m_pContext).screen;
    CScreenshot* capture = screen && screen->resources ? screen->resources->GetScreenshot() : nullptr;
    if (capture && capture->GetAlpha() != 0.0f) {
        // The hover is cleared as well, or the highlight of the last card would stay lit during
        // the transition.
        m_game.m_nHoverPile = m_game.m_nHoverCard = -1;
        return QS_FAIL;
    }
    return m_game.Move(x, y);
}

QSTATUS CObjectsLevelSpider::OnMouseUp(float x, float y, int flag)
{
    if (m_game.m_bOver || m_game.m_bPaused)
        return CObjectsLevelBase::OnMouseUp(x, y, flag);
    const uint32_t changes = m_game.m_nStateChanges;
    // The game gets both the point where the button went down and the point where it came up. A
    // release can change the state, hence the AfterRules call.
    const QSTATUS status = m_game.Release(m_pContext->m_fPressX, m_pContext->m_fPressY, x, y);
    AfterRules(changes);
    return status;
}

// While the game is live a click is refused, as press and release have already been handled; once
// it is over or paused the base class gets clicks again.
QSTATUS CObjectsLevelSpider::OnClick(float x, float y, int flag)
{
    if (!m_game.m_bOver && !m_game.m_bPaused)
        return QS_FAIL;
    return CObjectsLevelBase::OnClick(x, y, flag);
}

QSTATUS CObjectsLevelSpider::DrawElement(int32_t index)
{
    // Reported as drawn without drawing anything, since Render paints the cards itself after the
    // base level.
    if (index == m_nCardsElement)
        return QS_OK;
    return CObjectsLevelBase::DrawElement(index);
}

// ---------------------------------------------------------------------------------------------
// Profile

QSTATUS CObjectsLevelSpider::SaveExtraToProfile(CChunkDocument*, CChunk* chunk)
{
    CChunkSync s(chunk, true);
    // Sync takes the element index by reference for both directions, so saving works on a copy.
    int32_t cards = m_nCardsElement;
    return m_game.Sync(s, cards, m_nElementCount) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelSpider::LoadFromProfile(CChunk* chunk)
{
    const QSTATUS base = CObjectsLevelBase::LoadFromProfile(chunk);
    if (QFailed(base))
        return base == QS_OUTOFMEMORY ? base : QS_FAIL;
    CChunkSync s(chunk, false);
    int32_t cards = -1;
    if (!m_game.Sync(s, cards, m_nElementCount)) {
            if (s.OutOfMemory()) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        return QS_FAIL;
    }
    // The index is taken over only after the whole record has been read; a failed load keeps the
    // old one.
    m_nCardsElement = cards;
    // The record's sizes were the saving screen's.
    UpdateComponents();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CObjectsLevelSpider::DrawQuad(uint32_t quad, float x, float y, C3DColor color)
{
    C3DMatrix m = IdentityMatrix();
    const float s = m_game.m_layout.scale;
    m.m[0] = m.m[5] = m.m[10] = s;
    m.m[12] = x;
    m.m[13] = y;
    m_pCardMesh->SetMatrix(&m);
    m_pCardMesh->SetColor(color);
    m_pCardMesh->RenderRange(quad);
}

void CObjectsLevelSpider::DrawStock()
{
    const uint32_t backs = m_game.VisibleStockBacks();
    // The stock is greyed while the rules do not allow a deal.
    const C3DColor color = m_game.m_live.dealAllowed ? WHITE : GREY_192;
    for (uint32_t k = 0; k < backs; k++) {
        const SpiderPoint p = m_game.StockPosition(k);
        DrawQuad(SPIDER_QUAD_BACK, p.x, p.y, color);
    }
}

void CObjectsLevelSpider::DrawFoundation()
{
    // The second bound stops at the runs already cleared, and the first keeps the slot inside the
    // suit array.
    for (uint32_t slot = 0; slot < SPIDER_RUNS && slot < m_game.m_live.clearedRuns; slot++) {
        const SpiderPoint p = m_game.FoundationPosition(slot);
        DrawQuad(CSpiderGame::KingQuad(m_game.m_live.foundationSuits[slot]), p.x, p.y, GREY_192);
    }
}

// Draws the cards that rest in their piles. Cards that are carried, returning or in flight are
// left to the later steps of the state's row, so that they are painted over the piles.
void CObjectsLevelSpider::DrawPiles()
{
    const CSpiderGame& g = m_game;
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const SpiderPile& pile = g.m_live.piles[p];
        const bool target = g.m_nTargetPile == (int32_t)p;
        // A pile whose cards are all in the hand or on their way back, from card 0 on, looks
        // empty, so its base is marked just as for a pile with no cards.
        const bool dragged = (g.m_nDragPile == (int32_t)p && g.m_nDragFirst == 0 && g.m_nState == SPIDER_PLAY) ||
                             (g.m_nReturningPile == (int32_t)p && g.m_nReturningFirst == 0);
        const SpiderPoint base = g.PileCardPosition(p, 0);
        if (!pile.nCount || dragged) {
            DrawQuad(SPIDER_QUAD_HIGHLIGHT, base.x, base.y, WHITE);
            // The pile under the dragged cards gets the mark a second time, which sets it apart
            // from other empty piles.
            if (target)
                DrawQuad(SPIDER_QUAD_HIGHLIGHT, base.x, base.y, WHITE);
        }
        for (uint32_t i = 0; i < pile.nCount; i++) {
            const SpiderCard& c = pile.pCards[i];
            // With a drag from card 4 of a 7-card pile, cards 0 to 3 are drawn here and 4 to 6 by
            // DrawDraggedRun.
            const bool carried = g.m_nState == SPIDER_PLAY && g.m_nDragPile == (int32_t)p && (int32_t)i >= g.m_nDragFirst;
            const bool returning = g.m_nReturningPile == (int32_t)p && (int32_t)i >= g.m_nReturningFirst;
            if (carried || returning || c.moving || c.cleared)
                continue;
            const SpiderPoint at = g.PileCardPosition(p, i);
            DrawQuad(CSpiderGame::CardQuad(c), at.x, at.y, c.faceUp ? ShadeColor(c.shade) : WHITE);
            if (target)
                DrawQuad(SPIDER_QUAD_HIGHLIGHT, at.x, at.y, WHITE);
            if (g.m_nHoverPile == (int32_t)p && g.m_nHoverCard == (int32_t)i)
                DrawQuad(SPIDER_QUAD_HIGHLIGHT, at.x, at.y, WHITE);
        }
    }
}

void CObjectsLevelSpider::DrawFlying(const SpiderCard& c)
{
    // The sine makes the card start fast and slow down on arrival: at half the time it has covered
    // sin(45 degrees), about 71 percent of the way.
    const float e = std::sin(c.moveProgress * HALF_PI);
    DrawQuad(CSpiderGame::CardQuad(c), c.moveFrom[0] + e * (c.moveTo[0] - c.moveFrom[0]),
             c.moveFrom[1] + e * (c.moveTo[1] - c.moveFrom[1]), WHITE);
}

void CObjectsLevelSpider::DrawMovingCards()
{
    const CSpiderGame& g = m_game;
    for (uint32_t p = 0; p < SPIDER_PILES; p++) {
        const SpiderPile& pile = g.m_live.piles[p];
        for (uint32_t i = 0; i < pile.nCount; i++) {
            // Cards of a dragged or returning run are skipped even when marked as moving, because
            // the steps for those runs draw them.
            const bool inRun = (g.m_nDragPile == (int32_t)p && (int32_t)i >= g.m_nDragFirst) ||
                               (g.m_nReturningPile == (int32_t)p && (int32_t)i >= g.m_nReturningFirst);
            if (pile.pCards[i].moving && !inRun)
                DrawFlying(pile.pCards[i]);
        }
    }
}

void CObjectsLevelSpider::DrawRun(int32_t pile, int32_t first)
{
    // A negative pile or first card means that there is no run, and nothing is drawn.
    if (pile < 0 || pile >= (int32_t)SPIDER_PILES || first < 0)
        return;
    const SpiderPile& s = m_game.m_live.piles[pile];
    for (uint32_t i = (uint32_t)first; i < s.nCount; i++)
        DrawFlying(s.pCards[i]);
}

void CObjectsLevelSpider::DrawClearingCards()
{
    const CSpiderGame& g = m_game;
    if (g.m_nClearingPile < 0)
        return;
    const SpiderPile& pile = g.m_live.piles[g.m_nClearingPile];
    bool moving = false;
    // Goes from the last card to the first, so a card deeper in the pile is painted later and lies
    // on top. The index is signed so that the loop can end below 0, also for an empty pile.
    for (int32_t i = (int32_t)pile.nCount - 1; i >= 0; i--)
        if (pile.pCards[i].moving) {
            DrawFlying(pile.pCards[i]);
            moving = true;
        }
    // Once no card is in flight and the timer still runs, the king is shown in the next foundation
    // slot, which DrawFoundation does not reach until clearedRuns goes up. The bound matters when
    // all slots are taken.
    if (!moving && g.m_timing[0].counter > 0 && g.m_live.clearedRuns < SPIDER_RUNS) {
        const SpiderPoint p = g.FoundationPosition(g.m_live.clearedRuns);
        DrawQuad(CSpiderGame::KingQuad(g.m_live.foundationSuits[g.m_live.clearedRuns]), p.x, p.y, WHITE);
    }
}

void CObjectsLevelSpider::DrawDraggedRun()
{
    const CSpiderGame& g = m_game;
    if (g.m_nDragPile < 0 || g.m_nDragFirst < 0)
        return;
    const SpiderPile& pile = g.m_live.piles[g.m_nDragPile];
    for (uint32_t i = (uint32_t)g.m_nDragFirst; i < pile.nCount; i++) {
        // The position is worked out from the current mouse point and the card's place within the
        // run, counted from 0 at the first carried card, so the run follows the pointer without
        // any stored offset here.
        const SpiderPoint at = g.DraggedPosition(i - (uint32_t)g.m_nDragFirst, m_pContext->m_fMouseX, m_pContext->m_fMouseY);
        DrawQuad(CSpiderGame::CardQuad(pile.pCards[i]), at.x, at.y, WHITE);
        DrawQuad(SPIDER_QUAD_HIGHLIGHT, at.x, at.y, WHITE);
    }
}

// Marks the base of the pile being cleared if it holds 13 cards or more. It is the first step of
// its row, so the pile's remaining cards cover it.
void CObjectsLevelSpider::DrawClearingBase()
{
    const int32_t p = m_game.m_nClearingPile;
    if (p >= 0 && m_game.m_live.piles[p].nCount > 12) {
        const SpiderPoint base = m_game.PileCardPosition((uint32_t)p, 0);
        DrawQuad(SPIDER_QUAD_HIGHLIGHT, base.x, base.y, WHITE);
    }
}

void CObjectsLevelSpider::DrawReturningRun()
{
    DrawRun(m_game.m_nReturningPile, m_game.m_nReturningFirst);
}

namespace {

// The table below lies outside the class, so every drawing step it names has to be accessible from
// there.
typedef void (CObjectsLevelSpider::*PFN_SPIDERDRAW)();
constexpr uint32_t DRAW_STEPS = 5;

// What each state draws, in order (idle draws nothing).
struct SpiderDrawRow {
    int32_t state;
    PFN_SPIDERDRAW steps[DRAW_STEPS];
};
// The order within a row is the painting order, later steps lying on top: a dragged run comes
// after the piles and other moving cards. Short rows are filled up with null pointers, which
// Render skips. A row with more than DRAW_STEPS steps does not compile until that constant is
// raised.
const SpiderDrawRow SpiderDrawTable[] = {
    {SPIDER_PLAY,
     {&CObjectsLevelSpider::DrawStock, &CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles,
      &CObjectsLevelSpider::DrawMovingCards, &CObjectsLevelSpider::DrawDraggedRun}},
    {SPIDER_DEALING,
     {&CObjectsLevelSpider::DrawStock, &CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles,
      &CObjectsLevelSpider::DrawMovingCards}},
    {SPIDER_RETURNING,
     {&CObjectsLevelSpider::DrawStock, &CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles,
      &CObjectsLevelSpider::DrawReturningRun}},
    {SPIDER_CLEARING,
     {&CObjectsLevelSpider::DrawClearingBase, &CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles,
      &CObjectsLevelSpider::DrawClearingCards, &CObjectsLevelSpider::DrawStock}},
    {SPIDER_WON, {&CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles}},
    {SPIDER_STUCK, {&CObjectsLevelSpider::DrawFoundation, &CObjectsLevelSpider::DrawPiles}},
};

}  // namespace

void CObjectsLevelSpider::Render()
{
    // The base level is drawn first, so the cards lie over the scene. A state without a row, such
    // as idle, adds nothing to it.
    CObjectsLevelBase::Render();
    if (!m_pCardMesh)
        return;
    for (const SpiderDrawRow& row : SpiderDrawTable) {
        if (row.state != m_game.m_nState)
            continue;
        for (PFN_SPIDERDRAW step : row.steps)
            if (step)
                (this->*step)();
    }
}
