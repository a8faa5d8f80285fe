// The sample data with faults in its scene's script: a group that does not exist and an endless
// loop at the end of OnStart, a call of a function that does not exist in OnRun, and a division
// by zero at the start of OnItemFound (each click of an item to find).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/sampledata/SampleData.h"

struct FaultySceneLines {
    int group = 0, loop = 0, missing = 0, division = 0;  // 1-based lines of the faults
};

// The scene script's name in the data, as reports give it.
inline std::string FaultySceneScriptName()
{
    return "_raw.full.Win32/HiddenObjects_object_" + std::to_string(kSampleSceneObject) + ".0.script";
}

namespace faultyscene {

// Puts add after the first occurrence of anchor; false when there is none.
inline bool InsertAfter(std::string& text, const std::string& anchor, const std::string& add)
{
    size_t at = text.find(anchor);
    if (at == std::string::npos)
        return false;
    text.insert(at + anchor.size(), add);
    return true;
}

inline int LineOf(const std::string& text, const std::string& what)
{
    size_t at = text.find(what);
    if (at == std::string::npos)
        return 0;
    int line = 1;
    for (size_t i = 0; i < at; i++)
        line += text[i] == '\n' ? 1 : 0;
    return line;
}

}  // namespace faultyscene

// Writes the sample sources with the faulty scene script under root/src and the data set from
// them into root.
inline bool BuildFaultySceneData(const std::string& root, FaultySceneLines* lines, std::string* error)
{
    namespace fs = std::filesystem;
    using namespace faultyscene;
    std::error_code ec;
    const fs::path src = fs::u8path(root + "/src");
    fs::remove_all(src, ec);
    fs::create_directories(fs::u8path(root), ec);
    fs::copy(fs::u8path(SampleDataSourceDir()), src, fs::copy_options::recursive, ec);
    if (ec) {
        *error = "cannot copy the sample sources: " + ec.message();
        return false;
    }
    const fs::path scene = src / "scripts" / "scene.brix";
    std::string text;
    {
        std::ifstream in(scene, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!InsertAfter(text, "\"OnGemDropped\", \"OnGemMissed\");\n",
                     "    setItemsHide(\"@GP@no_such_group\");\n    while (1) {\n    }\n") ||
        !InsertAfter(text, "function OnRun()\n{\n", "    undefinedFunction();\n") ||
        !InsertAfter(text, "function OnItemFound(item)\n{\n", "    var zero = 0;\n    g_nFound = 10 / zero;\n")) {
        *error = "the sample scene script changed";
        return false;
    }
    {
        std::ofstream out(scene, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            *error = "cannot write " + scene.u8string();
            return false;
        }
    }
    lines->group = LineOf(text, "setItemsHide(\"@GP@no_such_group\")");
    lines->loop = LineOf(text, "while (1)");
    lines->missing = LineOf(text, "undefinedFunction();");
    lines->division = LineOf(text, "g_nFound = 10 / zero;");
    return BuildSampleData(root, src.u8string(), error);
}
