// A game killed while it saves its profile: the next start reads the old profile or the new one,
// never a broken one. The saving game is a child process that saves large profiles without end;
// it is killed at random moments.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/ProfileWorld.h"

namespace {

constexpr int32_t kSlot = 0;
constexpr size_t kPadding = 1u << 18;  // per object: a save of more than a megabyte

// Every object's state from one seed, large.
void SetLargeState(ProfileWorld& w, int seed)
{
    w.SetObjectState(seed);
    for (TestObjectState& o : w.objects.objects)
        o.state += std::string(kPadding, (char)('a' + seed % 26));
}

// The seed all objects' states come from, or -1 when they disagree.
int SeedOf(const ProfileWorld& w)
{
    int seed = -1;
    for (size_t i = 0; i < w.objects.objects.size(); i++) {
        const std::string& state = w.objects.objects[i].state;
        const std::string head = "object-state-";
        if (state.compare(0, head.size(), head) != 0)
            return -1;
        int value = std::atoi(state.c_str() + head.size());
        int s = (value - (int)i) / 100;
        if ((seed != -1 && s != seed) || state.size() <= kPadding ||
            state.back() != (char)('a' + s % 26))
            return -1;
        seed = s;
    }
    return seed;
}

// A disk whose flush takes a while, as most do: without it a fast disk leaves the temporary file
// for so short a time that no kill falls inside a save.
bool SlowFlush(SaveFileStep step)
{
    if (step == SAVE_STEP_FLUSH)
        usleep(20000);
    return false;
}

// The child: saves the profile again and again with new states until it is killed; a byte on
// the pipe tells the parent that the first save is done and the next one is under way.
[[noreturn]] void SaveWithoutEnd(const std::string& appData, int firstSeed, int ready)
{
    g_pfnSaveFileFault = SlowFlush;
    ProfileWorld w(appData);
    for (int seed = firstSeed;; seed++) {
        SetLargeState(w, seed);
        w.profiles->GetProfile(kSlot)->bChanged = 1;
        w.profiles->SaveProfile(kSlot);
        if (seed == firstSeed) {
            char byte = 1;
            (void)!write(ready, &byte, 1);
            close(ready);
        }
    }
}

}  // namespace

TEST(ProfileKills, AGameKilledWhileSavingLeavesTheOldOrTheNewProfile)
{
    const std::string appData = FreshAppData();
    {
        ProfileWorld w(appData);
        ASSERT_EQ(QS_OK, w.profiles->StartNewGame(kSlot, 0, 0));
        SetLargeState(w, 1);
        ASSERT_EQ(QS_OK, w.profiles->SaveProfile(kSlot));
    }
    std::mt19937 random(20261215);
    int lastSeed = 1, changes = 0, midSave = 0;
    // At least 30 kills, and more (up to 200) until one of them fell inside a save.
    const int kills = 30, maxKills = 200;
    for (int k = 0; k < kills || (midSave == 0 && k < maxKills); k++) {
        int pipeEnds[2];
        ASSERT_EQ(0, pipe(pipeEnds));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            SaveWithoutEnd(appData, 100 * (k + 1), pipeEnds[1]);
        }
        close(pipeEnds[1]);
        // The kill falls at a random moment of the saves that follow the first one, however
        // long the child took to start.
        char byte = 0;
        ASSERT_EQ(1, read(pipeEnds[0], &byte, 1)) << k;
        close(pipeEnds[0]);
        usleep((useconds_t)(random() % 100000));
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << k;

        ProfileWorld w(appData);
        // A temporary left behind: the kill fell inside a save.
        std::u16string temporary = w.FilePath(kSlot) + u".tmp";
        midSave += QFileExistsW(temporary.c_str()) ? 1 : 0;
        QFileDeleteW(temporary.c_str());
        const ProfileRecord* record = w.profiles->GetProfile(kSlot);
        ASSERT_TRUE(record->bExists) << k;
        ASSERT_FALSE(record->bRestartMode) << k;
        ASSERT_EQ(QS_OK, w.profiles->LoadProfile(kSlot, nullptr)) << k;
        int seed = SeedOf(w);
        // The profile before this run, or one this run saved.
        ASSERT_TRUE(seed == lastSeed || (seed >= 100 * (k + 1) && seed < 100 * (k + 2))) << k << ": " << seed;
        changes += seed != lastSeed;
        lastSeed = seed;
    }
    // Kills fell inside saves, and saves were done between kills.
    EXPECT_GT(midSave, 0);
    EXPECT_GT(changes, 0);
}

#else

TEST(ProfileKills, AGameKilledWhileSavingLeavesTheOldOrTheNewProfile)
{
    GTEST_SKIP() << "the program runs under Wine: its kills are tested on the native build";
}

#endif
