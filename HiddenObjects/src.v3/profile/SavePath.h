// Paths of the per-user save files (options, profiles) under the application-data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "QualtroUtils/UtilsTypes.h"

// The folder word of every save folder.
extern const char16_t* const SAVE_FOLDER_WORD;
// Longest path, terminator included.
constexpr uint32_t SAVE_PATH_SIZE = 260;

// Reads the application-data folder (test seam; the shell's by default).
typedef bool (*PFN_APPDATAFOLDER)(char16_t* out, size_t capacity);
extern PFN_APPDATAFOLDER g_pfnAppDataFolder;

// "<application data>/<word> <application>\<application>.v3.<file>"; with createFolders the
// folder part is created (its '/' become '\'). A folder that cannot be created is not reported:
// the caller's open fails. QS_FAIL without an application-data folder or when the path does not
// fit in SAVE_PATH_SIZE units.
QSTATUS GetSaveFilePath(const char16_t* appName, const char16_t* fileName, bool createFolders,
                        const char16_t* folderWord, char16_t* out);
// Creates every folder of path (a drive letter is skipped, existing folders are fine); the
// path's '/' become '\' and it ends with '\' afterwards (it must have room for one more unit).
// QS_FAIL at the first folder that cannot be created.
QSTATUS CreateDirectoryPath(char16_t* path, uint32_t capacity);

struct SaveFileFailure;

// Refused copies of a save file kept beside it.
constexpr int32_t REFUSED_COPIES_KEPT = 3;
// Keeps data (a save file the game refused to read) as "<path>.refused.1", the copies made
// before moving one place back and the oldest beyond REFUSED_COPIES_KEPT going. copy gets the
// copy's path; failure says why it could not be written.
QSTATUS KeepRefusedCopy(const char16_t* path, const void* data, size_t size, std::u16string* copy,
                        SaveFileFailure* failure);
