/*
 * Locks a folder against writes while an object lives, and judges the lock by trying to create a
 * file rather than by exit statuses.
 */
#include "tests/support/ReadOnlyFolder.h"

#include <cstdio>

#include "QualtroUtils/UtilsFile.h"

namespace {

bool CanCreateIn(const std::string& folder)
{
    std::string probe = folder + "/.probe";
    FILE* f = QFileOpenA(probe.c_str(), "wb");
    if (!f)
        return false;
    std::fclose(f);
    QFileDeleteA(probe.c_str());
    return true;
}

}  // namespace

CReadOnlyFolder::CReadOnlyFolder(const std::string& folder) : m_folder(folder), m_bLocked(false)
{
    if (RunUnixCommand("/usr/bin/chattr +i \"" + folder + "\"") != 0)
        RunUnixCommand("/bin/chmod a-w \"" + folder + "\"");
    m_bLocked = !CanCreateIn(folder);
}

CReadOnlyFolder::~CReadOnlyFolder()
{
    // Both locks are undone, as the constructor keeps no note of which one it used.
    RunUnixCommand("/usr/bin/chattr -i \"" + m_folder + "\"");
    RunUnixCommand("/bin/chmod u+w \"" + m_folder + "\"");
}
