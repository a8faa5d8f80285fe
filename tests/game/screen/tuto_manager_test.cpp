// Tutorial steps: pushed by scripts onto their objects, shown one at a time in the bubble of a
// frame double, ended by the awaited action, popped, turned off from the close prompt, and kept
// in the profile chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/BuiltinReports.h"
#include "tests/game/support/ScriptWorld.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/text/text_fixtures.h"
#include "tools/fixtures/FixturesObjects.h"

namespace {

// The first id of the test texts' text objects.
constexpr int32_t kTextBase = 40;

// A font whose letters have known widths; nothing is drawn.
class CLayoutFont : public CVessaFont {
public:
    explicit CLayoutFont(WorldContext* ctx) : CVessaFont(ctx)
    {
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
        const std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size());
    }
    ~CLayoutFont() override { Release(); }
    C3DVector DrawText(const char16_t*, float x, float y, float, uint32_t, C3DColor, float, float, const C3DVector2*,
                       const void*, uint32_t) override
    {
        return {x, y, 0.0f};
    }
};

// The tutorial frame double: twelve pieces (element i is piece i), a text zone on the centre and
// the named positions "" (default) and "top".
class CTestFrame : public CObjectsBase, public CTutoFrame {
public:
    CTestFrame(WorldContext* context, int32_t index) : CObjectsBase(context, OBJECT_KIND_TUTO, index)
    {
        EIFile f;
        f.name = "tuto";
        for (int32_t i = 0; i < TUTO_PIECE_COUNT; i++) {
            EIElement e;
            e.name = "piece" + std::to_string(i);
            if (i == TUTO_PIECE_TEXT)
                e.textZone = 0;
            f.elements.push_back(e);
        }
        f.zones = {EIZone{"text", 0, 0, -200.0f, -50.0f, 200.0f, 50.0f}};
        f.positions = {EIPosition{0.0f, 0.0f, 0.0f, ""}, EIPosition{0.0f, -100.0f, 0.0f, "top"}};
        f.steps = {1};
        const std::vector<uint8_t> bytes = WriteElementInfo(f);
        ReadElementInfosFromMemory(bytes.data(), bytes.size());
        m_bInUse = m_bModelLoaded = m_bShown = 1;
    }
    int32_t GetFramePiece(int32_t piece) const override { return piece; }
};

const char* const kMainScript = "function OnDisableTutorial() { note(\"disabled\"); }";
// Each object's step functions note their name and the text name they are called with.
const char* const kObjectScript = "function done(t) { note(\"done\"); note(t); }\n"
                                  "function other(t) { note(\"other\"); note(t); }\n"
    "function ready() { setItemsClickable(\"c\", \"\"); }\n";

constexpr int kScene = 0;
constexpr int kOther = 1;
constexpr int kFrame = 2;

// Objects "scene" (items a to e) and "other" (items x, y), both running kObjectScript, the
// frame double, the texts "tip", "hint" and "more", and a loaded tutorial manager.
struct TutoWorld {
    ScriptWorld w;
    CTestTexts texts;
    CLayoutFont font;
    CTestFrame* frame;
    CTutoManager tuto;
    BuiltinReports reports;

    TutoWorld()
        : w({{ScriptWorld::kMainName, kMainScript}, {"o.script", kObjectScript}}, 2),
          texts(w.ctx, {"tip", "hint", "more"}, kTextBase),
          font(w.ctx),
          frame(nullptr),
          tuto(w.ctx)
    {
        Give(kScene, "scene", {"a", "b", "c", "d", "e"});
        Give(kOther, "other", {"x", "y"});
        CObjectsManager* objects = w.objects;
        objects->m_ppObjects = (CObjectsBase**)QREALLOC(objects->m_ppObjects, 3 * sizeof(CObjectsBase*));
        objects->m_ppObjects[kFrame] = frame = new CTestFrame(w.ctx, kFrame);
        objects->m_nObjectCount = 3;
        objects->m_nTutoObject = kFrame;
        for (int i = 0; i < 3; i++) {
            objects->GetObject(i)->m_bLocked = 0;
            objects->m_listActive.AddTail((uintptr_t)objects->GetObject(i));
        }
        w.world->m_pExtraTextManager = &texts;
        w.world->m_pMainFont = &font;
        w.world->m_pTutoManager = &tuto;
        tuto.SetServices(w.world->GetScreenServices());
        w.ctx->m_dFrameStep = 1.0;
        EXPECT_EQ(QS_OK, w.LoadObjectScript(kScene, "o.script"));
        EXPECT_EQ(QS_OK, w.LoadObjectScript(kOther, "o.script"));
        EXPECT_EQ(QS_OK, tuto.Load());
    }
    ~TutoWorld()
    {
        tuto.Release();
        w.world->m_pExtraTextManager = nullptr;
        w.world->m_pMainFont = nullptr;
        w.world->m_pTutoManager = nullptr;
    }

    void Give(int object, const char* name, const std::vector<std::string>& items)
    {
        EIFile f;
        f.name = name;
        for (const std::string& item : items) {
            EIElement e;
            e.name = item;
            f.elements.push_back(e);
        }
        f.steps = {1};
        const std::vector<uint8_t> bytes = WriteElementInfo(f);
        w.Object(object)->ReadElementInfosFromMemory(bytes.data(), bytes.size());
        w.Object(object)->Name(name, items);
    }

    QSTATUS Push(int object, const char* text, const char* options = "", float seconds = 0.0f, const char* item = "",
                 const char* itemOptions = "", const char* function = "done", bool atHead = false)
    {
        return tuto.PushStep(w.Object(object), "default", text, options, seconds, item, itemOptions, function, atHead,
                             u"pushTuto", 0, 1);
    }
    SElementInfo* Item(int object, int index) { return w.Object(object)->GetElement((uint32_t)index); }
    uint32_t Steps(int object) { return (uint32_t)w.Object(object)->m_listTutoEntries.GetCount(); }
    // One frame of the objects manager's walk and of the world's update.
    void Frame()
    {
        for (int i = 0; i < 3; i++)
            tuto.UpdateFade(i);
        tuto.Update();
    }
    // Frames until the bubble is fully shown (at most limit).
    void FramesUntilShown(int limit = 200)
    {
        for (int i = 0; i < limit && tuto.GetState() != TUTO_STATE_SHOWN; i++)
            Frame();
    }
    void FramesUntilIdle(int limit = 200)
    {
        for (int i = 0; i < limit && (tuto.GetState() != TUTO_STATE_IDLE || tuto.IsAdvancePending()); i++)
            Frame();
    }
    std::string Trace() { return w.TakeTrace(); }
};

// A command handle fired by the tutorial's command list: its user value is noted.
struct FiredCommands {
    std::vector<int32_t> fired;
    void Attach(TutoWorld& t, int32_t tag)
    {
        CommandHandle handle;
        ASSERT_EQ(QS_OK, t.w.commands->AddCommand(kScene, 0, 3, 0, 0, tag, 0, &handle));
        t.w.Object(kScene)->onDispatch = [this](const CommandHandle* h, int32_t, int32_t) {
            fired.push_back(h->nUserA);
            return true;
        };
        ASSERT_EQ(QS_OK, t.tuto.AddCommand(&handle));
    }
};

}  // namespace

// The delay runs before the bubble fades in; its alpha follows the fade; the awaited action fades
// it out, then the function runs once with the text name and the command list fires.
TEST(Tutorial, DelayFadeInAndExit)
{
    TutoWorld t;
    FiredCommands commands;
    commands.Attach(t, 7);
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "exit_click_in", 1.0f));
    EXPECT_EQ(TUTO_STATE_DELAY, t.tuto.GetState());
    EXPECT_FLOAT_EQ(30.0f, t.tuto.GetTimer());
    EXPECT_EQ(kTextBase + 0, t.tuto.GetShownStep().nText);
    EXPECT_FALSE(t.tuto.GetStepText()->IsEmpty());

    for (int i = 0; i < 30; i++)
        t.Frame();
    EXPECT_EQ(TUTO_STATE_DELAY, t.tuto.GetState());
    EXPECT_EQ(0.0f, t.frame->m_fOpacity);
    t.Frame();
    EXPECT_EQ(TUTO_STATE_FADING_IN, t.tuto.GetState());
    t.Frame();
    EXPECT_NEAR(0.075f, t.frame->m_fOpacity, 1e-5);
    t.FramesUntilShown();
    EXPECT_EQ(TUTO_STATE_SHOWN, t.tuto.GetState());
    EXPECT_EQ(1.0f, t.frame->m_fOpacity);
    EXPECT_EQ("", t.Trace());

    // A click in the bubble is the awaited action of exit_click_in.
    EXPECT_EQ(QS_OK, t.tuto.OnClickInBubble(1000.0f, 1000.0f));
    EXPECT_EQ(TUTO_STATE_FADING_OUT, t.tuto.GetState());
    EXPECT_FALSE(t.tuto.GetRestriction().bInForce);
    t.FramesUntilIdle();
    EXPECT_EQ("done;tip;", t.Trace());
    EXPECT_EQ(std::vector<int32_t>({7}), commands.fired);
    EXPECT_EQ(0u, t.Steps(kScene));
}

// An exit requested during the delay ends the step without the bubble ever appearing.
TEST(Tutorial, ExitDuringTheDelayNeverShowsTheBubble)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 2.0f));
    t.Frame();
    ASSERT_EQ(QS_OK, t.tuto.RequestStepExit());
    EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
    EXPECT_TRUE(t.tuto.IsAdvancePending());
    t.Frame();
    EXPECT_EQ("done;tip;", t.Trace());
    EXPECT_EQ(0.0f, t.frame->m_fOpacity);
    EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
}

// A step waiting on its item is shown only once the item can take the awaited action; until then
// the item is marked and the next object's step is tried.
TEST(Tutorial, ItemReadiness)
{
    struct Row {
        const char* options;
        uint32_t flags;
        bool ready;
    } rows[] = {
        {"exit_click_item", 0, false},
        {"exit_click_item", ELEMENT_CLICKABLE, true},
        {"exit_click_item", ELEMENT_ROTABLE, true},
        {"exit_click_item", ELEMENT_CLICKABLE | ELEMENT_CONSUMED, false},
        {"exit_drag_item", ELEMENT_DRAGGABLE, true},
        {"exit_drop_item", ELEMENT_CLICKABLE, false},
        {"exit_drop_item", ELEMENT_DROP_TARGET, true},
        {"force_consume_item", 0, true},
        {"arrow_item", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.options) + " " + std::to_string(row.flags));
        TutoWorld t;
        t.Item(kScene, 1)->m_nFlags = row.flags;
        ASSERT_EQ(QS_OK, t.Push(kOther, "hint"));
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "b", row.options, "done", true));
        EXPECT_EQ(row.ready ? kScene : kOther, t.tuto.GetShownStep().nOwner);
        EXPECT_EQ(row.ready ? 0u : ELEMENT_TUTO, t.Item(kScene, 1)->m_nFlags & ELEMENT_TUTO);
    }
}

// Once the watched item becomes clickable a refresh shows its step; its end clears the mark.
TEST(Tutorial, AWaitingStepShowsOnceItsItemIsReady)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "c", "exit_click_item"));
    EXPECT_EQ(QS_FAIL, t.tuto.ShowNextStep());
    EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
    EXPECT_TRUE(t.Item(kScene, 2)->m_nFlags & ELEMENT_TUTO);

    t.Item(kScene, 2)->m_nFlags |= ELEMENT_CLICKABLE;
    ASSERT_EQ(QS_OK, t.tuto.ShowNextStep());
    const STutoRestriction r = t.tuto.GetRestriction();
    EXPECT_TRUE(r.bInForce);
    EXPECT_TRUE(r.Names(kScene, 2));
    EXPECT_TRUE(r.Allows(TUTO_ALLOW_CLICK));
    EXPECT_FALSE(t.tuto.RestrictsObject(kScene));  // still in its delay
    t.FramesUntilShown();
    EXPECT_TRUE(t.tuto.RestrictsObject(kScene));
    EXPECT_FALSE(t.tuto.RestrictsObject(kOther));

    t.tuto.RequestStepExit();
    t.FramesUntilIdle();
    EXPECT_EQ("done;tip;", t.Trace());
    EXPECT_FALSE(t.Item(kScene, 2)->m_nFlags & ELEMENT_TUTO);
}

// A script making the watched item clickable brings its step on screen.
TEST(Tutorial, MakingTheWatchedItemClickableShowsItsStep)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "c", "exit_click_item"));
    EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
    EXPECT_EQ(QS_OK, t.w.Object(kScene)->CallScriptFunction("ready", 0, false, nullptr, 0));
    EXPECT_EQ(TUTO_STATE_DELAY, t.tuto.GetState());
    EXPECT_EQ(2, t.tuto.GetShownStep().nItemElement);
}

// The step that ends is the one shown, even when an earlier active object holds a step that
// waits on its item.
TEST(Tutorial, TheShownStepIsTheOneThatEnds)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "a", "exit_click_item"));
    ASSERT_EQ(QS_OK, t.tuto.PushStep(t.w.Object(kOther), "top", "hint", "exit_click_out", 0.0f, "", "", "other", false,
                                     u"pushTuto", 0, 1));
    EXPECT_EQ(kOther, t.tuto.GetShownStep().nOwner);
    EXPECT_EQ(1, t.frame->m_nCurrentPosition);
    t.FramesUntilShown();
    EXPECT_TRUE(t.tuto.WaitsForClickOn(kOther));
    EXPECT_FALSE(t.tuto.WaitsForClickOn(kScene));

    t.tuto.RequestStepExit();
    t.FramesUntilIdle();
    EXPECT_EQ("other;hint;", t.Trace());
    EXPECT_EQ(1u, t.Steps(kScene));
    EXPECT_EQ(0u, t.Steps(kOther));
    EXPECT_TRUE(t.Item(kScene, 0)->m_nFlags & ELEMENT_TUTO);
}

// A step pushed at the head while another is shown takes its place; the first comes back after.
TEST(Tutorial, AStepPushedAtTheHeadIsShownNext)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip"));
    t.FramesUntilShown();
    ASSERT_EQ(QS_OK, t.Push(kScene, "more", "", 0.0f, "", "", "done", true));
    EXPECT_EQ(kTextBase + 2, t.tuto.GetShownStep().nText);
    t.tuto.RequestStepExit();
    t.FramesUntilIdle(40);
    EXPECT_EQ("done;more;", t.Trace());
    EXPECT_EQ(kTextBase + 0, t.tuto.GetShownStep().nText);
    EXPECT_NE(TUTO_STATE_IDLE, t.tuto.GetState());
}

// popTuto matches by text name, or "*" for every step; each removed step's function runs once,
// and a removed shown step leaves the screen for the next one.
TEST(Tutorial, PopByNameOrStar)
{
    struct Row {
        const char* name;
        const char* trace;
        uint32_t left;
    } rows[] = {
        {"*", "done;tip;done;hint;done;tip;", 0},
        {"", "done;tip;done;hint;done;tip;", 0},
        {"tip", "done;tip;done;tip;", 1},
        {"hint", "done;hint;", 2},
        {"nope", "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TutoWorld t;
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip"));
        ASSERT_EQ(QS_OK, t.Push(kScene, "hint"));
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip"));
        t.FramesUntilShown();
        EXPECT_EQ(QS_OK, t.tuto.PopSteps(t.w.Object(kScene), row.name));
        EXPECT_EQ(row.trace, t.Trace());
        EXPECT_EQ(row.left, t.Steps(kScene));
        t.FramesUntilIdle();
        if (row.left)
            t.FramesUntilShown();
        EXPECT_EQ(row.left ? TUTO_STATE_SHOWN : TUTO_STATE_IDLE, t.tuto.GetState());
        EXPECT_EQ("", t.Trace());
    }
}

// A step pushed without a function keeps no name: only the forms that match every step pop it.
TEST(Tutorial, AStepWithoutFunctionPopsOnlyWithStar)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "", "", ""));
    EXPECT_EQ(QS_OK, t.tuto.PopSteps(t.w.Object(kScene), "tip"));
    EXPECT_EQ(1u, t.Steps(kScene));
    EXPECT_EQ(QS_OK, t.tuto.PopSteps(t.w.Object(kScene), "*"));
    EXPECT_EQ(0u, t.Steps(kScene));
    EXPECT_EQ("", t.Trace());
}

// The prompt's first answer turns tutorials off: every pending function runs, the main script
// hears it, and later pushes do nothing. The second answer shows the step again at once.
TEST(Tutorial, PromptAnswers)
{
    {
        TutoWorld t;
        FiredCommands commands;
        commands.Attach(t, 3);
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "skippable"));
        ASSERT_EQ(QS_OK, t.Push(kOther, "hint", "", 0.0f, "", "", "other"));
        t.FramesUntilShown();
        ASSERT_EQ(QS_OK, t.tuto.OpenPrompt());
        EXPECT_TRUE(t.tuto.IsPromptShown());
        EXPECT_FALSE(t.tuto.GetPromptText()->IsEmpty());
        ASSERT_EQ(QS_OK, t.tuto.AnswerPrompt(TUTO_PROMPT_TURN_OFF));
        EXPECT_TRUE(t.tuto.IsOff());
        t.Frame();
        EXPECT_EQ("done;tip;other;hint;disabled;", t.Trace());
        EXPECT_EQ(std::vector<int32_t>({3}), commands.fired);
        EXPECT_EQ(0u, t.Steps(kScene) + t.Steps(kOther));
        EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
        EXPECT_EQ(QS_OK, t.Push(kScene, "tip"));
        EXPECT_EQ(0u, t.Steps(kScene));
    }
    {
        TutoWorld t;
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "skippable", 5.0f));
        t.FramesUntilShown();
        ASSERT_EQ(QS_OK, t.tuto.OpenPrompt());
        ASSERT_EQ(QS_OK, t.tuto.AnswerPrompt(TUTO_PROMPT_CONTINUE));
        EXPECT_FALSE(t.tuto.IsPromptShown());
        EXPECT_FALSE(t.tuto.IsOff());
        EXPECT_EQ(TUTO_STATE_SHOWN, t.tuto.GetState());
        EXPECT_EQ(1u, t.Steps(kScene));
        EXPECT_EQ("", t.Trace());
    }
}

// A refused push reports its fault and leaves the lists as they were.
TEST(Tutorial, PushRefusals)
{
    struct Row {
        const char* position;
        const char* text;
        const char* item;
        const char* itemOptions;
        const char* report;
    } rows[] = {
        {"default", "tip", "nope", "", "invalid item name \"nope\" in \"scene\""},
        {"left", "tip", "", "", "invalid position name \"left\" on \"tuto\""},
        {"default", "nope", "", "", "unrecognize popup name \"nope\""},
        {"default", "tip", "", "arrow_item", "you must specify an item name before use item parameters"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.report);
        TutoWorld t;
        EXPECT_EQ(QS_FAIL, t.tuto.PushStep(t.w.Object(kScene), row.position, row.text, "", 0.0f, row.item,
                                           row.itemOptions, "done", false, u"pushTuto", 0, 1));
        EXPECT_EQ(row.report, t.reports.Take());
        EXPECT_EQ(0u, t.Steps(kScene));
        EXPECT_EQ(TUTO_STATE_IDLE, t.tuto.GetState());
    }
    TutoWorld t;
    t.Item(kOther, 1)->m_nFlags = ELEMENT_DRAGGABLE;
    EXPECT_EQ(QS_OK, t.tuto.PushStep(t.w.Object(kScene), "top", "tip", "skippable,  exit_click_in, junk", 0.5f,
                                     "@other@y", "arrow_item,exit_drag_item", "done", false, u"pushTuto", 0, 1));
    const TutoStep& s = t.tuto.GetShownStep();
    EXPECT_EQ(kOther, s.nItemObject);
    EXPECT_EQ(1, s.nItemElement);
    EXPECT_EQ(1, s.nPosition);
    EXPECT_EQ(TUTO_EXIT_SKIPPABLE | TUTO_EXIT_CLICK_IN, s.nExitFlags);
    EXPECT_EQ(TUTO_ITEM_ARROW | TUTO_ITEM_EXIT_DRAG, s.nItemFlags);
    EXPECT_FLOAT_EQ(15.0f, s.fDelay);
    EXPECT_STREQ("tip", s.szPopup);
}

// ---------------------------------------------------------------------------------------------
// Profile chunk

namespace {

std::vector<uint8_t> SaveTuto(TutoWorld& t)
{
    return SaveOneChunk(TUTO_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(t.tuto.SaveToProfile(&doc, chunk));
    });
}

QSTATUS LoadTuto(TutoWorld& t, const std::vector<uint8_t>& bytes)
{
    LoadedChunk loaded(bytes);
    return loaded.chunk ? t.tuto.LoadFromProfile(loaded.chunk) : QS_FAIL;
}

// The saved chunk's data (after its header), and a chunk holding given data.
size_t HeaderSize()
{
    return SaveOneChunk(TUTO_CHUNK_ID, [](CChunkDocument&, CChunk*) { return true; }).size();
}

std::vector<uint8_t> ChunkWithData(const std::vector<uint8_t>& data)
{
    return SaveOneChunk(TUTO_CHUNK_ID, [&](CChunkDocument&, CChunk* chunk) {
        return data.empty() || chunk->Write(data.data(), 1, (uint32_t)data.size());
    });
}

// Offset in the chunk's data of the shown step's first field: after the off byte, the state,
// the timer and the three text records.
size_t StepOffset(TutoWorld& t)
{
    const std::vector<uint8_t> texts = SaveOneChunk(TUTO_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        for (CExtraDimTextString* text : {t.tuto.GetStepText(), t.tuto.GetSkipText(), t.tuto.GetPromptText()})
            if (QFailed(text->Save(&doc, chunk)))
                return false;
        return true;
    });
    return 9 + texts.size() - HeaderSize();
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

}  // namespace

// A shown step with its texts and command list comes back whole in another manager.
TEST(TutorialProfile, RoundTrip)
{
    std::vector<uint8_t> bytes;
    {
        TutoWorld t;
        FiredCommands commands;
        commands.Attach(t, 5);
        ASSERT_EQ(QS_OK, t.Push(kScene, "hint", "skippable,exit_click_out", 0.0f, "d", "exit_click_item,arrow_item"));
        t.Item(kScene, 3)->m_nFlags |= ELEMENT_CLICKABLE;
        ASSERT_EQ(QS_OK, t.tuto.ShowNextStep());
        t.FramesUntilShown();
        bytes = SaveTuto(t);
        ASSERT_FALSE(bytes.empty());
    }
    TutoWorld t;
    ASSERT_EQ(QS_OK, LoadTuto(t, bytes));
    EXPECT_EQ(TUTO_STATE_SHOWN, t.tuto.GetState());
    EXPECT_FLOAT_EQ(1.0f, t.tuto.GetTimer());
    const TutoStep& s = t.tuto.GetShownStep();
    EXPECT_EQ(kScene, s.nOwner);
    EXPECT_EQ(3, s.nItemElement);
    EXPECT_EQ(kTextBase + 1, s.nText);
    EXPECT_EQ(TUTO_EXIT_SKIPPABLE | TUTO_EXIT_CLICK_OUT, s.nExitFlags);
    EXPECT_EQ(TUTO_ITEM_EXIT_CLICK | TUTO_ITEM_ARROW, s.nItemFlags);
    EXPECT_STREQ("hint", s.szPopup);
    EXPECT_STREQ("done", s.szFunction);
    EXPECT_FALSE(t.tuto.GetStepText()->IsEmpty());
    EXPECT_EQ(1u, t.tuto.GetCommands()->GetCount());
    EXPECT_EQ(bytes, SaveTuto(t));
}

// An open prompt is closed before the save: the chunk holds the step shown again, tutorials on.
TEST(TutorialProfile, NeverHoldsAnOpenPrompt)
{
    TutoWorld t;
    ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "skippable"));
    t.FramesUntilShown();
    t.tuto.OpenPrompt();
    const std::vector<uint8_t> bytes = SaveTuto(t);
    EXPECT_FALSE(t.tuto.IsPromptShown());
    TutoWorld back;
    ASSERT_EQ(QS_OK, LoadTuto(back, bytes));
    EXPECT_FALSE(back.tuto.IsOff());
    EXPECT_EQ(kTextBase + 0, back.tuto.GetShownStep().nText);
    EXPECT_EQ(1u, t.Steps(kScene));
}

// A saved step naming what this world lacks is dropped with its bubble; broken records fail and
// leave the manager idle.
TEST(TutorialProfile, Mutations)
{
    std::vector<uint8_t> data;
    size_t step = 0;
    {
        TutoWorld t;
        ASSERT_EQ(QS_OK, t.Push(kScene, "tip", "", 0.0f, "b"));
        t.FramesUntilShown();
        const std::vector<uint8_t> bytes = SaveTuto(t);
        data.assign(bytes.begin() + (ptrdiff_t)HeaderSize(), bytes.end());
        step = StepOffset(t);
        ASSERT_LT(step + 32, data.size());
    }
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        QSTATUS status;
        bool kept;
    } rows[] = {
        {"unchanged", [](std::vector<uint8_t>&) {}, QS_OK, true},
        {"owner", [&](std::vector<uint8_t>& b) { PutWord(b, step, 3); }, QS_OK, false},
        {"item object", [&](std::vector<uint8_t>& b) { PutWord(b, step + 4, -1); }, QS_OK, false},
        {"element", [&](std::vector<uint8_t>& b) { PutWord(b, step + 8, 5); }, QS_OK, false},
        {"no element", [&](std::vector<uint8_t>& b) { PutWord(b, step + 8, -1); }, QS_OK, true},
        {"position", [&](std::vector<uint8_t>& b) { PutWord(b, step + 12, 2); }, QS_OK, false},
        {"text", [&](std::vector<uint8_t>& b) { PutWord(b, step + 16, kTextBase + 3); }, QS_OK, false},
        {"text below", [&](std::vector<uint8_t>& b) { PutWord(b, step + 16, kTextBase - 1); }, QS_OK,
         false},
        {"state", [](std::vector<uint8_t>& b) { PutWord(b, 1, 9); }, QS_FAIL, false},
        {"off", [](std::vector<uint8_t>& b) { b[0] = 2; }, QS_FAIL, false},
        {"short", [&](std::vector<uint8_t>& b) { b.resize(step + 10); }, QS_FAIL, false},
        {"no command list", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, QS_FAIL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> mutated = data;
        row.mutate(mutated);
        TutoWorld t;
        EXPECT_EQ(row.status, LoadTuto(t, ChunkWithData(mutated)));
        EXPECT_EQ(row.kept ? TUTO_STATE_SHOWN : TUTO_STATE_IDLE, t.tuto.GetState());
        EXPECT_EQ(row.kept ? kScene : -1, t.tuto.GetShownStep().nItemObject);
        EXPECT_EQ(row.kept, !t.tuto.GetStepText()->IsEmpty());
        EXPECT_FALSE(t.tuto.IsOff());
    }
}
