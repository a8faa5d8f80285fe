// Scratch folder of a test program: created under the build tree on first use and removed with
// everything in it when the program's tests end, so no run leaves files behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "QualtroUtils/UtilsFile.h"

#ifdef _WIN32
#include <process.h>
#define QTEST_GETPID _getpid
#else
#include <unistd.h>
#define QTEST_GETPID getpid
#endif

// QUALTRO_BINARY_DIR/tests/scratch.<pid>/ (one folder per running program).
inline const std::string& ScratchDir()
{
    static const std::string dir = [] {
        std::string d = std::string(QUALTRO_BINARY_DIR) + "/tests/scratch." + std::to_string((long)QTEST_GETPID());
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::u8path(d), ec);
        return d + "/";
    }();
    return dir;
}

// Narrow path (the form WriteWholeFile and QFileOpenA take) and wide path of a scratch file.
inline std::string ScratchPath(const std::string& name)
{
    return ScratchDir() + name;
}

inline std::u16string ScratchPathW(const std::string& name)
{
    return QUtf8ToUtf16(ScratchPath(name));
}

class CScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(ScratchDir()), ec);
    }
};

inline ::testing::Environment* const g_pScratchCleanup =
    ::testing::AddGlobalTestEnvironment(new CScratchCleanup);
