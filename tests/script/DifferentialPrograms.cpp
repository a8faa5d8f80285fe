/*
 * Joins the three program lists into one that is built on the first call and kept, then searches
 * it by label.
 */
#include "tests/script/DifferentialPrograms.h"

const std::vector<DifferentialProgram>& DifferentialPrograms()
{
    static const std::vector<DifferentialProgram> kAll = [] {
        std::vector<DifferentialProgram> all;
        for (const auto* part : {&CallAndBlockPrograms(), &LoopPrograms(), &HostCallPrograms()})
            all.insert(all.end(), part->begin(), part->end());
        return all;
    }();
    return kAll;
}

const DifferentialProgram* FindDifferentialProgram(const std::string& label)
{
    // The first match wins; the pointer aims into the kept list.
    for (const DifferentialProgram& p : DifferentialPrograms())
        if (label == p.label)
            return &p;
    return nullptr;
}
