// Texts and paths of the application shell.
#pragma once

#include <cstdint>

struct ModuleSlots;

constexpr int32_t SHELL_VERSION_MAJOR = 3;
constexpr int32_t SHELL_VERSION_MINOR = 101;

#define SHELL_DATA_FOLDER u"Data_full_Win32\\"
#define SHELL_ERROR_TEXT u"An error occurred while loading.\n\nThe application will now exit."
#define SHELL_WARNING_TEXT u"The Data path is unreachable.\n\nThe application will now exit."

// "Error (v3,101)" or "Warning (v3,101)".
void BuildShellBoxCaption(bool warning, char16_t* out, uint32_t capacity);
// The error text, followed by "\n\n(" message ")" when the message is not empty.
void BuildShellErrorText(const char16_t* lastError, char16_t* out, uint32_t capacity);
// "<data>..\<app>.log"
void BuildShellLogPath(const char16_t* dataFolder, const char16_t* appName, char16_t* out, uint32_t capacity);
// "<data><app>_full_<platform><suffix>.pak"
void BuildShellPackPath(const char16_t* dataFolder, const char16_t* appName, const char16_t* platform,
                        const char16_t* suffix, char16_t* out, uint32_t capacity);
// Id of the registered renderer whose short name ("DX9", "GL") is key, in any case; the
// fallback id when key is NULL, empty or names no registered renderer.
uint32_t ShellRendererId(const ModuleSlots* slots, const char16_t* key, uint32_t fallback);
