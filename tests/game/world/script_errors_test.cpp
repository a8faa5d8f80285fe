// Faults of a scene's script in the sample game, through the real world on the memory renderer:
// an endless loop in OnStart, a group that does not exist, a call of a function that does not
// exist and a division by zero on a click are each logged once, with the script, the function and
// the line, and the game goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "tests/game/support/FaultySceneData.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"

namespace {

// The log lines that hold every one of the parts.
int CountLines(const std::vector<std::string>& lines, const std::vector<std::string>& parts)
{
    int n = 0;
    for (const std::string& line : lines) {
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        n += all ? 1 : 0;
    }
    return n;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

}  // namespace

TEST(ScriptErrors, EachFaultOfASceneScriptIsLoggedOnceAndTheGameGoesOn)
{
    const std::string root = ScratchDir() + "faulty_scene";
    FaultySceneLines at;
    std::string error;
    ASSERT_TRUE(BuildFaultySceneData(root, &at, &error)) << error;
    FakeClock clock;
    GameFixture f;
    f.root = root;
    f.appData = root + "/appdata";
    ASSERT_EQ(QS_OK, f.Start());
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            clock.Advance(FakeClock::s_frequency / 30);
            ASSERT_EQ(QS_OK, f.world->RunFrame()) << i;
        }
    };
    ASSERT_TRUE(f.PlayFromTitle([&] {
        frames(1);
        return QS_OK;
    }));
    CObjectsManager* objects = f.world->m_pObjectsManager;
    ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
    CObjectsBase* scene = objects->m_pCurrent;
    ASSERT_STREQ("scene", scene->m_pszName);
    ASSERT_NO_FATAL_FAILURE(frames(40));

    // Two clicks on items to find: the division by zero of OnItemFound fails twice.
    for (const char* item : {"book", "cup"}) {
        const SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(item));
        ASSERT_NE(nullptr, e) << item;
        const int32_t x = (int32_t)e->m_mWorldView.m[12], y = (int32_t)e->m_mWorldView.m[13];
        for (uint32_t message : {WORLDMSG_MOUSEMOVE, WORLDMSG_LBUTTONDOWN, WORLDMSG_LBUTTONUP}) {
            SWorldMessage m = {nullptr, message, 0, WorldMessagePair(x, y)};
            f.world->OnMessage(&m);
        }
        ASSERT_NO_FATAL_FAILURE(frames(10));
    }
    // The game goes on.
    ASSERT_NO_FATAL_FAILURE(frames(30));
    EXPECT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
    EXPECT_EQ(scene, objects->m_pCurrent);

    const std::vector<std::string> lines = f.LogLines();
    const std::string script = "(\"" + FaultySceneScriptName() + "\" : line=";
    auto line = [&](int n) { return script + std::to_string(n) + ")"; };
    EXPECT_EQ(1, CountLines(lines, {"# Script error! the call ran past 50000000 instructions in \"OnStart\" ",
                                    line(at.loop), " in the call of \"OnStart\""}))
        << Joined(lines);
    EXPECT_EQ(1, CountLines(lines, {"# Script error! setItemsHide: unrecognized group \"no_such_group\" ",
                                    line(at.group)}))
        << Joined(lines);
    EXPECT_EQ(1, CountLines(lines, {"# Script error! the specified function is missing: \"undefinedFunction\" ",
                                    line(at.missing), " in the call of \"OnRun\""}))
        << Joined(lines);
    // The click function that calls OnItemFound names the call.
    EXPECT_EQ(1, CountLines(lines, {"# Script error! unsupported operation ", line(at.division),
                                    " in the call of \"OnItemClicked\""}))
        << Joined(lines);
    EXPECT_EQ(4, CountLines(lines, {"# Script error! "})) << Joined(lines);
}
