// The objects manager's change of the current object: the objects a scene uses, their events and
// draw order, the memory budget with its least-recently-used release, and what a change keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

// Shared by the hook and BudgetLog. It sits at file level because CaptureBudgetLine is installed
// as a plain function pointer and has no object to write to; BudgetLog empties it at its start, so
// what a test reads comes from that log's lifetime.
std::vector<std::string> g_budgetLines;

bool CaptureBudgetLine(uint32_t, const char16_t* line)
{
    const std::string text = QUtf16ToUtf8(line);
    // rfind with position 0 can match at the very start only, so this is a prefix test: lines from
    // other sources, or ones that merely mention the manager further on, are dropped.
    if (text.rfind("# CObjectsManager::", 0) == 0)
        g_budgetLines.push_back(text);
    return false;
}

// The budget's release lines while it lives.
struct BudgetLog {
    BudgetLog()
    {
        // Emptied before the hook goes in, so the lines of an earlier case in the same loop don't
        // show up in the next comparison.
        g_budgetLines.clear();
        g_pLogHook = CaptureBudgetLine;
        g_nObjectsManagerLog = 1;
    }
    ~BudgetLog()
    {
        // Both globals go to null and 0, not to the values they had before, so two logs must not
        // overlap. The tests declare the log after the Scene; it is destroyed first, and the
        // releases of the Scene's own teardown are not captured.
        g_pLogHook = nullptr;
        g_nObjectsManagerLog = 0;
    }
};

// An object whose model load fails a number of times with a status of the world.
class CFlakyObject : public CObjectsBase {
public:
    CFlakyObject(WorldContext* context, int32_t index) : CObjectsBase(context, OBJECT_KIND_EXPLORATION, index) {}
    // While failures is above 0, a call uses one up, leaves the status in the context and returns
    // plain QS_FAIL. The caller must read m_nLastError to tell a texture shortage from another
    // failure. With failures = 1 the first load fails and a retry reaches the real loader.
    QSTATUS LoadReleaseModel(int32_t index) override
    {
        if (failures > 0) {
            failures--;
            m_pContext->m_nLastError = status;
            return QS_FAIL;
        }
        return CObjectsBase::LoadReleaseModel(index);
    }
    // At 0 the object loads like its base class, so a test has to set the count before the load it
    // wants to fail.
    int failures = 0;
    QSTATUS status = QS_TEXTURENOTFOUND;
};

// Objects "o0", "o1" ... of the given kinds, each with one element, a model and a script step,
// owned by a manager that the objects tell of their loads and releases.
struct Scene {
    // Declared before the manager, which is built from its context; members are destroyed in
    // reverse, so the context also outlives the manager.
    ObjectWorld w;
    CObjectsManager manager{w.ctx.get()};

    // Writes the object table in memory and the files of its objects, then runs the manager's
    // loading steps in order: LoadObjects, PostLoadObjects, BuildNameIndex. No model is loaded
    // here; the tests do that through Load or a change.
    explicit Scene(const std::vector<uint32_t>& kinds, uint32_t cost = 100,
                   const std::vector<std::vector<uint8_t>>& steps = {})
    {
        // Set before the objects are loaded, so that their reports reach this manager.
        w.services.objectsManager = &manager;
        ByteWriter table;
        table.U32((uint32_t)kinds.size());
        // The menu, when there is one, is the special object it is.
        int32_t menu = -1;
        // Stops at the first menu and leaves -1 when there is none: kinds {257, 513} give 0, kinds
        // {513, 261} give -1.
        for (size_t i = 0; i < kinds.size() && menu < 0; i++)
            if (kinds[i] == OBJECT_KIND_MENU)
                menu = (int32_t)i;
        table.I32(menu);
        // The table holds seven special indices before its objects; the six after the menu are
        // unset. Dropping one would shift the reading of all that follows.
        for (int k = 1; k < 7; k++)
            table.I32(-1);
        for (size_t i = 0; i < kinds.size(); i++) {
            table.U32(kinds[i]);
            table.U32((uint32_t)i);
            table.U32(0);
            EIFile info;
            info.name = "o" + std::to_string(i);
            info.textureCost = cost;
            // Objects past the end of the given steps get the single step 1, so an empty list
            // gives them all the same script layout.
            info.steps = i < steps.size() ? steps[i] : std::vector<uint8_t>{1};
            EIElement element;
            element.name = "e";
            info.elements.push_back(element);
            w.PutObject((int32_t)i, info, ModelRecipe{1});
        }
        CStreamStatic stream(STREAM_READ, table.bytes.data(), (uint32_t)table.bytes.size(), 0);
        // EXPECT is used here because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(stream.Open(), QS_OK);
        EXPECT_EQ(manager.LoadObjects(&stream), QS_OK);
        stream.Close();
        EXPECT_EQ(manager.PostLoadObjects(), QS_OK);
        EXPECT_EQ(manager.BuildNameIndex(), QS_OK);
    }
    ~Scene()
    {
        // Released while the services still point at the manager, since the objects report their
        // releases to it. The pointer is cleared afterwards, before the manager itself is
        // destroyed.
        manager.Release();
        w.services.objectsManager = nullptr;
    }
    CObjectsBase* At(int32_t i) { return manager.GetObject(i); }
    // The order matters: the first object named becomes the least recently used, and so the first
    // candidate for release. A failing ASSERT leaves this helper, not the test that called it.
    void Load(const std::vector<int32_t>& order)
    {
        for (int32_t i : order)
            ASSERT_EQ(At(i)->LoadReleaseModel(i), QS_OK) << i;
    }
    // Only sets the mark that the script would set. It loads nothing, and objects marked earlier
    // stay marked.
    void Use(const std::vector<int32_t>& objects)
    {
        for (int32_t i : objects)
            At(i)->m_bInUse = 1;
    }
    // Makes an object of the table a flaky one.
    CFlakyObject* MakeFlaky(int32_t i)
    {
        // The replacement reads the files already written for this index, so its element and
        // script data match the object it replaces.
        CFlakyObject* flaky = new CFlakyObject(w.ctx.get(), i);
        EXPECT_EQ(flaky->Load(), QS_OK);
        EXPECT_EQ(flaky->ReadElementInfos(ObjectWorld::FileName(i, u".raw").c_str()), QS_OK);
        // The old object is released before it is deleted, and the manager then owns the new one.
        // Pointers from At(i) and fields set on the old object are lost, so a test sets costs and
        // flags on the returned object.
        manager.m_ppObjects[i]->Release();
        delete manager.m_ppObjects[i];
        manager.m_ppObjects[i] = flaky;
        return flaky;
    }
    // The result is in table order, whatever the order of loading or use.
    std::vector<int32_t> Loaded()
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < manager.m_nObjectCount; i++)
            if (At(i)->IsModelLoaded())
                out.push_back(i);
        return out;
    }
    std::vector<int32_t> Active()
    {
        std::vector<int32_t> out;
        CFIFOList* list = manager.GetActiveList();
        // The list keeps the position of the walk itself, and a value of 0 ends it, which no
        // stored object pointer can be. Head comes first, as in drawing.
        for (uintptr_t v = list->GetFirst(); v; v = list->GetNext())
            out.push_back(((CObjectsBase*)v)->m_nObjectIndex);
        return out;
    }
};

// Builds the exact text the budget logs, newline included. The mark is empty for the first pass
// and a star for the pass over optional dependencies, as in #
// CObjectsManager::OnReleaseTexturesMemory *"o3".
std::string Line(const char* pass, const char* mark, const char* name)
{
    return std::string("# CObjectsManager::") + pass + " " + mark + "\"" + name + "\"\n";
}

}  // namespace

// The budget is a quarter of the object count, rounded down: 115 / 4 gives 28, 116 / 4 gives 29.
TEST(ObjectBudget, AQuarterOfTheObjectsOfALargeGameStayLoaded)
{
    // Every object but the scene was loaded before; the scene's change keeps the budget.
    const struct {
        int32_t count;
        uint32_t budget;
    } cases[] = {{115, 28}, {116, 29}, {120, 30}};
    for (const auto& c : cases) {
        Scene s(std::vector<uint32_t>((size_t)c.count, OBJECT_KIND_EXPLORATION), 1);
        std::vector<int32_t> before;
        for (int32_t i = 0; i < 40; i++)
            before.push_back(i);
        s.Load(before);
        EXPECT_EQ(s.manager.GetObjectBudget(), c.budget) << c.count;
        // The scene is the last object, outside the 40 loaded before, so the change has to load a
        // 41st. With a budget of 28, o0 to o12 must go: 41 - 13 = 28.
        s.Use({c.count - 1});
        ASSERT_EQ(s.manager.PrepareObjects(c.count - 1, 0, 0), QS_OK) << c.count;
        EXPECT_EQ(s.manager.m_nLoadedCount, c.budget) << c.count;
        // The oldest went first: what stays are the last loaded and the scene.
        EXPECT_FALSE(s.At(40 - (int32_t)c.budget)->IsModelLoaded()) << c.count;
        // The first survivor: for a budget of 28 that is o13, and o13 to o39 plus the scene make
        // 28.
        EXPECT_TRUE(s.At(40 - (int32_t)c.budget + 1)->IsModelLoaded()) << c.count;
    }
}

// Loading in order makes o0 the oldest. The first pass takes objects out of use, o0 and then o2;
// the second takes o3, in use but optional. o1 and o4 are spared as auto-loaded, o5 as a required
// object in use. From 600, a target of 450 is reached at 400 after two releases.
TEST(ObjectBudget, LeastRecentlyUsedGoFirstThenOptionalDependencies)
{
    // o1 and o4 are auto-loaded (labels, tutorial frame); o3 and o4 are optional dependencies.
    const std::vector<uint32_t> kinds = {513, 258, 513, 513, 264, 513};
    const struct {
        const char* what;
        bool textures;
        int64_t target;
        std::vector<std::string> lines;
        std::vector<int32_t> loaded;
    } cases[] = {
        {"textures", true, 150,
         {Line("OnReleaseTexturesMemory", "", "o0"), Line("OnReleaseTexturesMemory", "", "o2"),
          Line("OnReleaseTexturesMemory", "*", "o3")},
         {1, 4, 5}},
        {"textures, reached in the first pass", true, 450,
         {Line("OnReleaseTexturesMemory", "", "o0"), Line("OnReleaseTexturesMemory", "", "o2")},
         {1, 3, 4, 5}},
        {"objects", false, 5, {Line("OnReleaseObjectsMemory", "", "o0")}, {1, 2, 3, 4, 5}},
        {"objects, down to nothing", false, 0,
         {Line("OnReleaseObjectsMemory", "", "o0"), Line("OnReleaseObjectsMemory", "", "o2"),
          Line("OnReleaseObjectsMemory", "*", "o3")},
         {1, 4, 5}},
    };
    for (const auto& c : cases) {
        Scene s(kinds);
        s.Load({0, 1, 2, 3, 4, 5});
        s.Use({3, 4, 5});
        s.At(3)->m_nDependencyMode = 1;
        s.At(4)->m_nDependencyMode = 1;
        ASSERT_EQ(s.manager.m_nTextureUsed, 600u);
        BudgetLog log;
        const QSTATUS result =
            c.textures ? s.manager.OnReleaseTexturesMemory(c.target) : s.manager.OnReleaseObjectsMemory(c.target);
        // The result is QS_OK even when the target can't be met: with a target of 150, the three
        // objects that may not go still hold 300.
        EXPECT_EQ(result, QS_OK) << c.what;
        EXPECT_EQ(g_budgetLines, c.lines) << c.what;
        EXPECT_EQ(s.Loaded(), c.loaded) << c.what;
        // The manager's running totals must agree with the objects really loaded, at 100 per
        // object.
        EXPECT_EQ(s.manager.m_nTextureUsed, 100u * c.loaded.size()) << c.what;
        EXPECT_EQ(s.manager.m_nLoadedCount, c.loaded.size()) << c.what;
    }
}

TEST(ObjectBudget, AUseMovesTheObjectToTheHeadOfTheLoadedList)
{
    Scene s({513, 513, 513});
    s.Load({0, 1, 2});
    // Released and loaded again, o0 becomes the most recently used although it was loaded first.
    // The release down to one object therefore takes o1, then o2, and leaves o0.
    ASSERT_EQ(s.At(0)->ReleaseModel(false), QS_OK);
    s.Load({0});
    BudgetLog log;
    EXPECT_EQ(s.manager.OnReleaseObjectsMemory(1), QS_OK);
    EXPECT_EQ(g_budgetLines, (std::vector<std::string>{Line("OnReleaseObjectsMemory", "", "o1"),
                                                       Line("OnReleaseObjectsMemory", "", "o2")}));
    // Released objects keep their place in the list, and the second load of o0 moved its entry
    // instead of adding another; otherwise this would not be 3.
    EXPECT_EQ(s.manager.m_listLoaded.GetCount(), 3);
}

// After a texture failure the budget drops to two thirds and the load is tried again. 900 gives
// 600: releasing o0 leaves 600, which with the scene's 100 is too much, so o1 goes too. Without a
// budget, two thirds of the 800 in use is 533, made even as 532. A budget of 0 can't shrink, so
// the failure stands.
TEST(ObjectBudget, ATextureFailureShrinksTheBudgetAndRetries)
{
    // Four old objects of 200 each are loaded; the scene (cost 100) fails its first load.
    const struct {
        const char* what;
        int32_t budget;
        QSTATUS status;
        int32_t dependencyMode;
        QSTATUS result;
        int32_t newBudget;
        std::vector<int32_t> loaded;
    } cases[] = {
        {"budget of 900", 900, QS_TEXTURENOTFOUND, 0, QS_OK, 600, {2, 3, 4}},
        {"no budget yet: two thirds of what is used, even", -1, QS_TEXTURENOTFOUND, 0, QS_OK, 532, {2, 3, 4}},
        {"another failure", 900, QS_FAIL, 0, QS_FAIL, 900, {0, 1, 2, 3}},
        {"budget spent", 0, QS_TEXTURENOTFOUND, 0, QS_FAIL, 0, {}},
        {"an optional dependency stays unloaded", 900, QS_FAIL, 1, QS_OK, 900, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Scene s({513, 513, 513, 513, 513, 257});
        for (int32_t i = 0; i < 4; i++)
            s.At(i)->m_nTextureCost = 200;
        CFlakyObject* flaky = s.MakeFlaky(4);
        flaky->m_nTextureCost = 100;
        flaky->failures = 1;
        flaky->status = c.status;
        s.Load({0, 1, 2, 3});
        s.manager.m_nTextureBudget = c.budget;
        // The menu is the target; the flaky object is its dependency.
        s.Use({4, 5});
        // The menu costs nothing here, so the sums concern the old objects and the flaky one
        // alone.
        s.At(5)->m_nTextureCost = 0;
        flaky->m_nDependencyMode = c.dependencyMode;
        BudgetLog log;
        EXPECT_EQ(s.manager.PrepareObjects(5, 0, 0), c.result) << c.what;
        EXPECT_EQ(s.manager.m_nTextureBudget, c.newBudget) << c.what;
        if (c.result == QS_OK) {
            // The table leaves out the menu, which is loaded whenever the change succeeds; in the
            // failing cases it is not.
            std::vector<int32_t> loaded = c.loaded;
            loaded.push_back(5);
            EXPECT_EQ(s.Loaded(), loaded) << c.what;
        } else {
            EXPECT_EQ(s.Loaded(), c.loaded) << c.what;
        }
        if (c.newBudget == 600) {
            EXPECT_EQ(g_budgetLines, (std::vector<std::string>{Line("OnReleaseTexturesMemory", "", "o0"),
                                                               Line("OnReleaseTexturesMemory", "", "o1")}));
        }
    }
}

// The popups and toolbox objects are unlocked by the change but get no focus or show event and
// stay hidden.
TEST(ObjectChange, ShowEventsSpareThePopupsAndToolbox)
{
    // A scene with the popups, toolbox and monitor objects; then the monitor leaves the scene.
    Scene s({513, 259, 260, 261});
    ASSERT_EQ(s.manager.ActivateObject(0, 0, nullptr), QS_OK);
    s.Use({1, 2, 3});
    s.w.services.events.clear();
    ASSERT_EQ(s.manager.PrepareObjects(0, 0, 0), QS_OK);
    EXPECT_EQ(s.w.services.events,
              (std::vector<std::string>{"0 OnFocus", "0 OnShow", "3 OnFocus", "3 OnShow"}));
    EXPECT_FALSE(s.At(1)->m_bShown);
    EXPECT_FALSE(s.At(2)->m_bShown);
    EXPECT_FALSE(s.At(1)->m_bLocked);

    ASSERT_EQ(s.manager.ActivateObject(0, 0, nullptr), QS_OK);
    // Marked after ActivateObject, which takes the active objects out of use. o3 is not named
    // again, so it is hidden and locked, while o0, still shown, gets its focus event without a
    // second OnShow.
    s.Use({1, 2});
    s.w.services.events.clear();
    ASSERT_EQ(s.manager.PrepareObjects(0, 0, 0), QS_OK);
    EXPECT_EQ(s.w.services.events, (std::vector<std::string>{"0 OnFocus", "3 OnHide"}));
    EXPECT_TRUE(s.At(3)->m_bLocked);
}

TEST(ObjectChange, ActivationAsksTheScriptForItsDependencies)
{
    Scene s({513, 261});
    s.Load({1});
    s.At(1)->m_bInUse = 1;
    // Put in by hand to stand as the active object of an earlier scene; the activation must empty
    // this list and lock the object.
    s.manager.m_listActive.AddTail((uintptr_t)s.At(1));
    s.w.services.events.clear();
    uint8_t needsLoading = 0;
    ASSERT_EQ(s.manager.ActivateObject(0, 0, &needsLoading), QS_OK);
    EXPECT_EQ(s.w.services.events, (std::vector<std::string>{"0 OnDepedencies"}));
    // It started at 0, so the 1 was written by the call: o0 has no model loaded yet. Callers that
    // don't need the answer pass null.
    EXPECT_EQ(needsLoading, 1);
    // What was active is out of use until the script names it again.
    EXPECT_FALSE(s.At(1)->m_bInUse);
    EXPECT_TRUE(s.At(1)->m_bLocked);
    EXPECT_TRUE(s.At(0)->m_bShown);
    EXPECT_FALSE(s.At(0)->m_bLocked);
    EXPECT_TRUE(s.manager.m_listActive.IsEmpty());

    // A failing script call must fail the activation, not leave a scene with no dependencies
    // named.
    s.w.services.failCall = true;
    EXPECT_EQ(s.manager.ActivateObject(0, 0, nullptr), QS_FAIL);
}

// Within a group the objects keep table order, except that the target moves to the group's end.
// Target o0 gives 2, 0 for the levels and then 1, 3; target o1 leaves the levels alone and gives
// 3, 1 for the interface.
TEST(ObjectChange, ActiveListDrawsLevelsFirstAndTheTargetLastInItsGroup)
{
    // Levels o0 and o2, interface objects o1 and o3.
    const struct {
        int32_t target;
        std::vector<int32_t> order;
    } cases[] = {{0, {2, 0, 1, 3}}, {2, {0, 2, 1, 3}}, {1, {0, 2, 3, 1}}, {3, {0, 2, 1, 3}}};
    for (const auto& c : cases) {
        Scene s({513, 261, 514, 265});
        s.Use({0, 1, 2, 3});
        ASSERT_EQ(s.manager.PrepareObjects(c.target, 0, 0), QS_OK) << c.target;
        EXPECT_EQ(s.Active(), c.order) << c.target;
        EXPECT_EQ(s.manager.m_pCurrent, s.At(c.target));
    }
}

// The last argument of 1 asks for the start. OnStart comes before an object's focus and show
// events, and OnRun waits until both objects have been started and shown.
TEST(ObjectChange, StartingRunsTheStartStepsOnce)
{
    Scene s({513, 261});
    s.Use({0, 1});
    s.w.services.events.clear();
    ASSERT_EQ(s.manager.PrepareObjects(0, 0, 1), QS_OK);
    EXPECT_EQ(s.w.services.events,
              (std::vector<std::string>{"0 OnStart", "0 OnFocus", "0 OnShow", "1 OnStart", "1 OnFocus", "1 OnShow",
                                        "0 OnRun", "1 OnRun"}));
    EXPECT_EQ(s.At(0)->m_nStartState, 2);
    EXPECT_EQ(s.manager.m_pLastLevel, s.At(0));
}

namespace {

// A world that holds the chapters manager the change reads; its own frames do nothing.
struct ChapterScene : Scene {
    std::unique_ptr<CHiddenObjectsWorld> world{new CHiddenObjectsWorld()};
    // The world's chapters, profiles and scene managers as the objects manager reaches them.
    CWorldSceneChange change{world.get()};

    ChapterScene(const std::vector<uint32_t>& kinds, const std::vector<std::vector<uint8_t>>& steps, bool chapterFlag)
        : Scene(kinds, 100, steps)
    {
        world->GetContext()->m_bIconic = 1;
        // The context must know the world before the chapters manager is built on it and before a
        // change is requested.
        w.ctx->m_pWorld = world.get();
        manager.SetSceneServices(&change, &change, &change, nullptr);
        world->m_pChaptersManager = new CChaptersManager(w.ctx.get());
        ByteWriter chapters;
        // The table is a count, then two words per chapter, the second being 0 or 1 here, and one
        // closing byte for the flag.
        chapters.U32(2);
        for (uint32_t first : {0u, 1u}) {
            chapters.U32(0xC0DE);
            chapters.U32(first);
        }
        chapters.U8(chapterFlag ? 1 : 0);
        CStreamStatic stream(STREAM_READ, chapters.bytes.data(), (uint32_t)chapters.bytes.size(), 0);
        EXPECT_EQ(stream.Open(), QS_OK);
        EXPECT_EQ(world->m_pChaptersManager->LoadChapters(&stream), QS_OK);
        stream.Close();
    }
    ~ChapterScene()
    {
        // Released here, while the world and its chapters still exist; the base destructor calls
        // Release again on the emptied manager. The world's pointers are then cleared, because the
        // context belongs to the base and outlives the world.
        manager.Release();
        world->m_pChaptersManager->Release();
        delete world->m_pChaptersManager;
        world->m_pChaptersManager = nullptr;
        w.ctx->m_pWorld = nullptr;
    }
};

}  // namespace

TEST(ObjectChange, WhatAChangeReloads)
{
    // o2 has a script of its own for chapter 1; o1 and o2 are out of the scene.
    const struct {
        const char* what;
        int32_t chapter;
        int32_t fromProfile;
        bool chapterFlag;
        bool reloaded[3];
    } cases[] = {
        {"same chapter", 0, 0, true, {false, false, false}},
        {"same chapter from a profile", 0, 1, true, {true, true, true}},
        {"next chapter: the objects whose step changes", 1, 0, true, {false, false, true}},
        {"next chapter of a table without the closing flag", 1, 0, false, {true, true, true}},
    };
    for (const auto& c : cases) {
        ChapterScene s({513, 513, 261}, {{1, 0}, {1, 0}, {1, 1}}, c.chapterFlag);
        CChaptersManager* chapters = s.world->m_pChaptersManager;
        ASSERT_EQ(chapters->SetCurrentChapter(0), QS_OK);
        for (int32_t i = 0; i < 3; i++) {
            ASSERT_EQ(s.At(i)->LoadScript(0, false), QS_OK);
            // A marker: reloading a script puts the start state back to 0, so an object still at 2
            // was kept.
            s.At(i)->m_nStartState = 2;
        }
        s.manager.RequestObjectChange(0, c.chapter, c.fromProfile);
        ASSERT_EQ(s.manager.ChangeObject(), QS_OK) << c.what;
        EXPECT_EQ(chapters->GetCurrentChapter(), c.chapter) << c.what;
        EXPECT_EQ(s.manager.m_pCurrent, s.At(0)) << c.what;
        // Starts at o1 because o0 is the target of the change. In the next chapter o1 has step 0,
        // no script of its own, and keeps its state; o2 has step 1 and is reloaded.
        for (int32_t i = 1; i < 3; i++)
            EXPECT_EQ(s.At(i)->m_nStartState, c.reloaded[i] ? 0 : 2) << c.what << " o" << i;
    }
}

TEST(ObjectChange, OnlyAChangeToTheCurrentObjectTakesTheShortcut)
{
    ChapterScene s({257, 513}, {}, true);
    ASSERT_EQ(s.world->m_pChaptersManager->SetCurrentChapter(0), QS_OK);
    s.Use({0});
    ASSERT_EQ(s.manager.PrepareObjects(0, 0, 0), QS_OK);
    const struct {
        const char* what;
        int32_t object, chapter;
        bool reshow;
    } cases[] = {
        {"the menu again", 0, -1, true},
        {"nothing named", -1, -1, true},
        {"the menu in its chapter", 0, 0, true},
        {"a scene loaded before", 1, -1, false},
        {"the menu in another chapter", 0, 1, false},
    };
    for (const auto& c : cases) {
        // -1 means that nothing is named. Cleared so that a case which names no object or chapter
        // doesn't see the request of the case before.
        s.manager.m_nPendingObject = s.manager.m_nPendingChapter = -1;
        s.manager.RequestObjectChange(c.object, c.chapter, 0);
        EXPECT_EQ(s.manager.IsReshowingCurrent(), c.reshow) << c.what;
        EXPECT_EQ(s.world->GetState(), WORLD_STATE_CHANGE_OBJECT) << c.what;
    }
}

TEST(ObjectChange, AChangeFromTheMenuToALoadedSceneShowsTheScene)
{
    // The world's change steps: the scene was loaded before, so nothing needs loading, yet the
    // change must not show the menu again.
    ChapterScene s({257, 513}, {}, true);
    // Lent to the world for its update steps. The manager is a member of the fixture, so the
    // pointer is taken back at the end of the test.
    s.world->m_pObjectsManager = &s.manager;
    ASSERT_EQ(s.world->m_pChaptersManager->SetCurrentChapter(0), QS_OK);
    s.Load({1});
    s.Use({0});
    ASSERT_EQ(s.manager.PrepareObjects(0, 0, 0), QS_OK);
    s.manager.RequestObjectChange(1, -1, 0);
    ASSERT_EQ(s.world->GetState(), WORLD_STATE_CHANGE_OBJECT);
    // The change takes two updates: this one moves on to the end state, and the next makes the
    // scene current and hides the menu.
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.world->GetState(), WORLD_STATE_CHANGE_OBJECT_END);
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.manager.m_pCurrent, s.At(1));
    EXPECT_TRUE(s.At(1)->m_bShown);
    EXPECT_FALSE(s.At(0)->m_bShown);
    s.world->m_pObjectsManager = nullptr;
}

TEST(ObjectChange, AFailedRestartShowsTheMenuThenEndsTheGame)
{
    // The scene's change fails and nothing can restart the game (no profile): the menu comes.
    ChapterScene s({257, 513}, {}, true);
    s.world->m_pObjectsManager = &s.manager;
    s.w.services.failCall = true;
    s.manager.RequestObjectChange(1, 0, 0);
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.manager.m_nPendingObject, 0);
    // The two failed updates have left the menu, object 0, as the pending change. With script
    // calls working again, two more updates show it and end the recovery.
    s.w.services.failCall = false;
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.world->Update(), QS_OK);
    EXPECT_EQ(s.manager.m_pCurrent, s.At(0));
    EXPECT_EQ(s.manager.m_nRecovery, CObjectsManager::CHANGE_RECOVERY_NONE);

    s.world->m_pObjectsManager = nullptr;
}

TEST(ObjectChange, WhenTheMenuFailsTooTheGameEndsWithAMessage)
{
    // Scene, restart and menu all fail: the world's update fails instead of restarting again and
    // again.
    ChapterScene s({257, 513}, {}, true);
    s.world->m_pObjectsManager = &s.manager;
    s.w.ctx->m_szLastError[0] = 0;
    s.w.services.failCall = true;
    s.manager.RequestObjectChange(1, 0, 0);
    std::vector<int32_t> pending;
    QSTATUS result = QS_OK;
    // Stops at the first failed update; the limit of 10 keeps an endless chain of restarts from
    // hanging the test. The pending object is noted after the failing update as well.
    for (int frame = 0; frame < 10 && QSucceeded(result); frame++) {
        result = s.world->Update();
        pending.push_back(s.manager.m_nPendingObject);
    }
    EXPECT_EQ(result, QS_FAIL);
    // Two updates per change: the scene is pending after the first, the menu after the second, and
    // the fourth update fails for good.
    EXPECT_EQ(pending, (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_NE(s.w.ctx->m_szLastError[0], 0);
    s.world->m_pObjectsManager = nullptr;
}
