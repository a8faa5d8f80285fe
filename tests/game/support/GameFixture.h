// A game world on the memory renderer over the sample data set.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"

class CParameters;

// The sample data set, built once per test program into its scratch folder.
const std::string& SampleRoot();

// A world that counts its option saves.
class CTestWorld : public CHiddenObjectsWorld {
public:
    QSTATUS SaveOptions() override
    {
        ++m_nSaves;
        return QS_OK;
    }
    int m_nSaves = 0;
};

struct GameFixture {
    CParameters* worldParams = nullptr;
    CParameters* appParams = nullptr;
    CTestWorld* world = nullptr;
    std::u16string dataFolder;
    std::u16string logPath;
    bool withAudio = false;  // the memory audio engine as the audio module
    std::string root;        // folder holding Data_full_Win32 (empty: the sample data)
    std::string appData;     // folder of the options and saves (empty: the program's shared one)

    // Creates the world, selects the memory renderer (registered under the given renderer id) and
    // runs the shell's start-up up to Load; the splash screens are skipped unless asked for.
    QSTATUS Start(uint32_t width = 1024, uint32_t height = 768, uint32_t rendererId = 7);
    bool showSplashscreens = false;  // else the start-up sequence is skipped as a developer would
    void Stop();
    // From the start to the first scene through the title as a player goes: play, then slot 0's
    // row when some slot is taken, then OK on the name. frame runs one frame (default: the
    // world's next frame). False when the title or the scene did not come.
    bool PlayFromTitle(const std::function<QSTATUS()>& frame = nullptr);
    ~GameFixture() { Stop(); }
    std::vector<std::string> LogLines() const;
};
