#include "tools/sampledata/SampleData.h"

#include "tools/packtools/PackTools.h"

void AddSampleScripts(CPackWriter& pack, const std::vector<uint8_t>& mainScript)
{
    // The name the script manager loads: the scene folder and the game's base name.
    pack.Add("_raw.full.Win32/HiddenObjects_main.script", mainScript.data(), mainScript.size());
}
