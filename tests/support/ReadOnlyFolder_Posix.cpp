/*
 * Runs the command through the shell, dropping its error output; a shell ended by a signal also
 * gives -1.
 */
#ifndef _WIN32
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "tests/support/ReadOnlyFolder.h"

int RunUnixCommand(const std::string& commandLine)
{
    int status = std::system((commandLine + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
