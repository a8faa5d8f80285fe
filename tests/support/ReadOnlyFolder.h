// A folder in which nothing can be created, renamed or removed, even by the superuser (the
// immutable attribute, else the write permission): for tests of failing saves.
#pragma once

#include <string>

class CReadOnlyFolder {
public:
    // folder: a Unix path (the Windows build runs under Wine, whose Z: drive is the root).
    explicit CReadOnlyFolder(const std::string& folder);
    ~CReadOnlyFolder();
    // False when the folder could not be locked on this machine (the test then has nothing to try).
    bool IsLocked() const { return m_bLocked; }

private:
    std::string m_folder;
    bool m_bLocked;
};

// Runs a Unix command line (program path first); its exit status, -1 when it could not start.
int RunUnixCommand(const std::string& commandLine);
