// Services of the system shell: the user's application-data folder and opening a link.
#pragma once

#include <cstddef>

// The user's roaming application-data folder: the "APPDATA" variable, else the shell's own
// folder. False (out empty) when neither is known or it does not fit in capacity units.
bool QGetAppDataFolderW(char16_t* out, size_t capacity);
// Opens a link with the shell's "open" verb, showing no error box and keeping no handle of what
// it starts. False when the shell refuses it.
bool QShellOpenW(const char16_t* target);
