// The sample game's main script in a whole world on the memory renderer: it runs when the
// world has loaded, its built-in calls reach the trace log, and its wait ends on game time.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"

namespace {

struct TraceOn {
    TraceOn() { g_nWorldTraceLog = 1; }
    ~TraceOn() { g_nWorldTraceLog = 0; }
};

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(WorldScripts, SampleMainScriptRunsAtStartAndWakesAfterHalfASecond)
{
    TraceOn trace;
    FakeClock clock;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    clock.Advance(100000);
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    ASSERT_TRUE(f.world->IsLoadComplete());

    std::vector<std::string> lines = f.LogLines();
    EXPECT_TRUE(HasLine(lines, "# CScriptManager - main"));
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return std::regex_match(l, std::regex("# CScriptManager::randomLong\\(1, 6\\) = [1-6]"));
              }));
    EXPECT_TRUE(HasLine(lines, "# CScriptManager::_command(\"set_parameter\", \"default_fade_seconds\", \"0.5\")"));
    EXPECT_FLOAT_EQ(0.5f, f.world->GetSharedInfos()->m_fDefaultFadeSeconds);
    ASSERT_EQ(1u, f.world->m_pTimerManager->GetCount());

    // Frames of one tick each: main waits for 15 ticks of game time.
    const std::string woke = "# CScriptManager::_command(\"set_parameter\", \"default_fade_seconds\", \"0.25\")";
    int frames = 0;
    while (frames < 40 && !HasLine(f.LogLines(), woke)) {
        clock.Advance(100000);
        ASSERT_EQ(QS_OK, f.world->RunFrame());
        frames++;
    }
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 17);  // the frame after a script call does not count
    EXPECT_FLOAT_EQ(0.25f, f.world->GetSharedInfos()->m_fDefaultFadeSeconds);
    EXPECT_EQ(0u, f.world->m_pTimerManager->GetCount());
}
