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

// Longest reason of a failed save, terminator included.
constexpr size_t SAVE_REASON_SIZE = 160;

// What made a save fail: the step and the system's words for it.
struct SaveFileFailure {
    SaveFileStep step;
    char16_t szReason[SAVE_REASON_SIZE];
};

// Writes size bytes as the new content of path. QS_FAIL when anything fails; failure (optional)
// then says where and why.
QSTATUS QFileSaveW(const char16_t* path, const void* data, size_t size, SaveFileFailure* failure = nullptr);
// Text whose line ends are stored as CR LF: every "\n" not already after a "\r" gets one.
QSTATUS QFileSaveTextW(const char16_t* path, const char* text, size_t length, SaveFileFailure* failure = nullptr);

// Platform part: pushes an open file's written bytes to the disk; moves from over to, replacing
// to when it exists and returning only once the move is on the disk.
bool QFileFlushToDisk(FILE* file);
bool QFileReplaceW(const char16_t* from, const char16_t* to);
// The system's words for the error of the file call that failed last on this thread.
void QLastFileErrorText(char16_t* out, size_t capacity);
