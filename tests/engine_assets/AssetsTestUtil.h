// Small helpers shared by the asset tests.
#pragma once

#include <cstdio>
#include <string>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"

inline WorldContext* NewTestContext()
{
    WorldContext* ctx = new WorldContext();
    ctx->m_nRelativePathOffset = -1;
    ctx->m_dFrameStep = 1.0;
    return ctx;
}

inline void FreeTestContext(WorldContext* ctx) { delete ctx; }

inline std::u16string U16(const std::string& s) { return QUtf8ToUtf16(s); }

// A file name in the test's working folder, deleted at the end of the scope.
struct TempFile {
    explicit TempFile(const std::string& name) : path("i5_" + name) {}
    ~TempFile() { QFileDeleteA(path.c_str()); }
    std::string path;
};
