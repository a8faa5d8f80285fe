// A thrown item in the whole game world on the memory renderer: a quick drag of the sample
// scene's vase leaves a slide that slows down by the drag friction and stops, and the stop fires
// the scene's drag commands once; a slow release leaves the item where it was dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/motion/FadeItems.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/objects/ObjectItemAccess.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

const char* const kPackName = "HiddenObjects_full_Win32.HD.pak";
const char* const kSceneScript = "_raw.full.Win32/HiddenObjects_object_1.0.script";

// What the test's copy of the scene script adds: the vase becomes a throwable item, and a
// function counts the scene's drag events.
const char kThrowScript[] =
    "\nvar g_nDrags = 0;\n"
    "function MakeVaseThrowable()\n{\n"
    "    g_nDrags = 0;\n"
    "    onItemsClickNull(\"vase\");\n"
    "    setItemsDraggable(\"vase\", \"fade_velocity\", 0.0);\n"
    "    return 0;\n}\n"
    "function CountDrags()\n{\n"
    "    while (1) {\n"
    "        _waitForEvent(\"dragged\");\n"
    "        g_nDrags = g_nDrags + 1;\n"
    "    }\n"
    "    return 0;\n}\n";

// The sample data with the scene script above, made once per test program.
const std::string& ThrowRoot()
{
    static std::string root;
    if (!root.empty())
        return root;
    namespace fs = std::filesystem;
    const std::string folder = ScratchDir() + "throw";
    std::error_code ec;
    fs::remove_all(fs::u8path(folder), ec);
    fs::create_directories(fs::u8path(folder), ec);
    fs::copy(fs::u8path(SampleRoot() + "/Data_full_Win32"), fs::u8path(folder + "/Data_full_Win32"),
             fs::copy_options::recursive, ec);
    const std::string path = folder + "/Data_full_Win32/" + kPackName;
    std::vector<uint8_t> pack;
    PackEntries entries;
    if (ec || !ReadWholeFile(path, pack) || !ReadPackEntries(pack, entries))
        return root;
    CPackWriter writer;
    bool found = false;
    for (auto& e : entries) {
        if (e.first == kSceneScript) {
            e.second.insert(e.second.end(), kThrowScript, kThrowScript + sizeof(kThrowScript) - 1);
            found = true;
        }
        writer.Add(e.first, e.second.data(), e.second.size());
    }
    if (found && writer.WriteFile(path))
        root = folder;
    return root;
}

struct ThrowWorld {
    FakeClock clock;
    GameFixture f;
    CObjectsBase* scene = nullptr;
    int32_t vase = -1;

    static uint64_t Tick() { return FakeClock::s_frequency / 30; }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(Tick());
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    // The scene of the main script, its vase made throwable and the drag events counted.
    void Start()
    {
        f.root = ThrowRoot();
        ASSERT_FALSE(f.root.empty());
        // A new game: no save of the program's other worlds, and none of this one.
        f.appData = ScratchDir() + "throw_appdata";
        ASSERT_EQ(QS_OK, f.Start());
        f.world->GetSharedInfos()->m_bNoProfileSave = 1;
        auto current = [&] { return f.world->m_pObjectsManager ? f.world->m_pObjectsManager->m_pCurrent : nullptr; };
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        scene = current();
        ASSERT_NE(nullptr, scene);
        ASSERT_STREQ("scene", scene->m_pszName);
        ASSERT_NO_FATAL_FAILURE(Frames(40));   // the transition ends
        ASSERT_EQ(QS_OK, scene->CallScriptFunction("MakeVaseThrowable", 0, false, nullptr, 0));
        ASSERT_EQ(BRIXSCRIPT_WAIT, scene->CallScriptFunction("CountDrags", 0, false, nullptr, 0));
        vase = scene->FindElementIndex("vase");
        ASSERT_GE(vase, 0);
        ASSERT_NO_FATAL_FAILURE(Frames(2));
    }
    SElementInfo* Vase() const { return scene->GetElement((uint32_t)vase); }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    // Presses on the vase, moves the pointer by (dx, 0) a few times, each move taking some frame
    // ticks, and releases it there.
    void Drag(int moves, float dx, uint64_t ticksPerMove)
    {
        float x = Vase()->m_mWorldView.m[12], y = Vase()->m_mWorldView.m[13];
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        for (int i = 0; i < moves; i++) {
            clock.Advance(Tick() * ticksPerMove);
            Send(WORLDMSG_MOUSEMOVE, x += dx, y);
        }
        Send(WORLDMSG_LBUTTONUP, x, y);
    }
    uint32_t Drags() const
    {
        uint32_t n = 0;
        EXPECT_EQ(QS_OK, scene->m_pScript->GetLong("g_nDrags", &n, false));
        return n;
    }
    // The slide running on the vase, if any.
    const CFadeItemVelocity* Slide() const
    {
        const CFadeManager* fades = f.world->m_pFadeManager;
        return dynamic_cast<const CFadeItemVelocity*>(Vase()->m_hFade ? fades->GetFade(Vase()->m_hFade) : nullptr);
    }
};

}  // namespace

TEST(ThrownItem, SlidesSlowsDownStopsAndFiresTheDragCommandsOnce)
{
    ThrowWorld w;
    ASSERT_NO_FATAL_FAILURE(w.Start());
    // The slide reaches the vase through the object model's access the world installed.
    ASSERT_EQ(GetObjectModelItemAccess(), GetItemAccess(w.f.world->GetContext()));
    const float restX = w.Vase()->m_mWorldView.m[12];
    // Four moves of 40 units to the left, two ticks each: 20 units a tick.
    w.Drag(4, -40.0f, 2);
    const CFadeItemVelocity* slide = w.Slide();
    ASSERT_NE(nullptr, slide);
    EXPECT_FLOAT_EQ(0.95f, slide->GetFriction());   // the drag inertia's slow-down
    // Started with the throw's velocity and advanced once at once.
    EXPECT_NEAR(-20.0f * 0.95f, slide->GetVelocity().x, 1e-3f);
    EXPECT_EQ(0.0f, slide->GetVelocity().y);
    EXPECT_NEAR(-160.0f - 20.0f, w.Vase()->m_vDragOffset.x, 1e-2f);
    EXPECT_EQ(0u, w.Drags());

    // Frame after frame the vase goes on to the left, each step the friction times the last.
    std::vector<float> offsets = {w.Vase()->m_vDragOffset.x};
    for (int frame = 0; frame < 200 && w.Slide(); frame++) {
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
        offsets.push_back(w.Vase()->m_vDragOffset.x);
        if (w.Slide()) {
            EXPECT_EQ(0u, w.Drags()) << frame;
        }
    }
    ASSERT_EQ(nullptr, w.Slide());
    EXPECT_EQ(0u, w.Vase()->m_hFade);
    ASSERT_GT(offsets.size(), 40u);
    // The first frame takes the ticks of the drag too; from the second on, one tick a frame.
    for (size_t i = 3; i + 2 < offsets.size(); i++) {
        const float before = offsets[i - 1] - offsets[i - 2], step = offsets[i] - offsets[i - 1];
        EXPECT_LT(step, 0.0f) << i;
        EXPECT_NEAR(0.95f, step / before, 1e-3f) << i;
    }
    // It stops once its speed is below 1: the last step is the first that friction brings below 1.
    const float last = offsets[offsets.size() - 2] - offsets[offsets.size() - 3];
    EXPECT_LE(1.0f, -last);
    EXPECT_GT(1.0f, -last * 0.95f);
    EXPECT_EQ(offsets[offsets.size() - 2], offsets.back());
    // It stays, and the drawn vase stands where it stopped.
    ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    EXPECT_EQ(offsets.back(), w.Vase()->m_vDragOffset.x);
    EXPECT_NEAR(restX + offsets.back(), w.Vase()->m_mWorldView.m[12], 0.5f);
    EXPECT_EQ(1u, w.Drags());
}

TEST(ThrownItem, ASlowReleaseDoesNotSlide)
{
    ThrowWorld w;
    ASSERT_NO_FATAL_FAILURE(w.Start());
    const float restX = w.Vase()->m_mWorldView.m[12];
    // Moves of 20 units are no throw, however quick.
    w.Drag(4, -20.0f, 1);
    ASSERT_NO_FATAL_FAILURE(w.Frames(10));
    EXPECT_EQ(nullptr, w.Slide());
    EXPECT_EQ(-80.0f, w.Vase()->m_vDragOffset.x);
    EXPECT_NEAR(restX - 80.0f, w.Vase()->m_mWorldView.m[12], 0.5f);
    EXPECT_EQ(1u, w.Drags());
}
