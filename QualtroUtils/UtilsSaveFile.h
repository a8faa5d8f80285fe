// The one writer of the files the game saves (options, profiles).
//
// The new content goes to a temporary file beside the old one ("<path>.tmp"), is flushed to the
// disk, and then replaces the old file in one step. Any failure leaves the old file exactly as it
// was and removes the temporary.
#pragma once

#include <cstddef>
#include <cstdio>

#include "QualtroUtils/UtilsTypes.h"

// Steps of a save, in their order.
enum SaveFileStep {
    SAVE_STEP_OPEN,
    SAVE_STEP_WRITE,
    SAVE_STEP_FLUSH,
    SAVE_STEP_CLOSE,
    SAVE_STEP_REPLACE,
    SAVE_STEP_COUNT,
};
// Called before each step; true makes the step fail (test seam, NULL by default).
typedef bool (*PFN_SAVEFILEFAULT)(SaveFileStep step);
extern PFN_SAVEFILEFAULT g_pfnSaveFileFault;

// Writes size bytes as the new content of path. QS_FAIL when anything fails.
QSTATUS QFileSaveW(const char16_t* path, const void* data, size_t size);
// Text whose line ends are stored as CR LF: every "\n" not already after a "\r" gets one.
QSTATUS QFileSaveTextW(const char16_t* path, const char* text, size_t length);

// Platform part: pushes an open file's written bytes to the disk; moves from over to, replacing
// to when it exists and returning only once the move is on the disk.
bool QFileFlushToDisk(FILE* file);
bool QFileReplaceW(const char16_t* from, const char16_t* to);
