// Sample data of the game objects: the element-info file of each object of the construction.
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

void AddObjectsSampleData(CPackWriter& pack, const std::string& appName, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); i++) {
        EIFile info;
        info.name = names[i];
        const std::vector<uint8_t> bytes = WriteElementInfo(info);
        pack.Add("_raw.full.Win32/" + appName + "_object_" + std::to_string(i) + ".raw", bytes.data(), bytes.size());
    }
}
