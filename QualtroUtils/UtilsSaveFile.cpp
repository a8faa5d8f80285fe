/*
 * Saves a buffer by writing a temporary file and moving it over the target, with text line ends
 * converted first when asked. The steps run in a fixed order and a failed one rules out the
 * replacement, so the target is touched only by the last step. The first failure is the one
 * reported.
 */
#include "QualtroUtils/UtilsSaveFile.h"

#include <string>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

PFN_SAVEFILEFAULT g_pfnSaveFileFault = nullptr;

namespace {

bool Fails(SaveFileStep step)
{
    return g_pfnSaveFileFault && g_pfnSaveFileFault(step);
}

}  // namespace

QSTATUS QFileSaveW(const char16_t* path, const void* data, size_t size, SaveFileFailure* failure)
{
    // The reason is taken at once, before the clean-up calls can change the thread's error.
    auto fail = [failure](SaveFileStep step) {
        if (failure) {
            failure->step = step;
            QLastFileErrorText(failure->szReason, SAVE_REASON_SIZE);
        }
        return QS_FAIL;
    };
    if (!path || !path[0] || (size && !data)) {
        // No system call has failed yet, so a fixed text stands in for the system's reason.
        if (failure) {
            failure->step = SAVE_STEP_OPEN;
            StrFormatW(failure->szReason, SAVE_REASON_SIZE, u"%s", u"no path");
        }
        return QS_FAIL;
    }
    // The temporary shares the target's folder, so the final move normally stays on one volume.
    std::u16string temporary = std::u16string(path) + u".tmp";
    FILE* file = Fails(SAVE_STEP_OPEN) ? nullptr : QFileOpenW(temporary.c_str(), "wb");
    if (!file)
        return fail(SAVE_STEP_OPEN);
    // A failed write has written part of the bytes.
    QSTATUS result = QS_OK;
    if (Fails(SAVE_STEP_WRITE)) {
        result = fail(SAVE_STEP_WRITE);
        // An injected fault writes half the bytes, so the clean-up meets a partly filled file.
        std::fwrite(data, 1, size / 2, file);
    } else if (size && std::fwrite(data, 1, size, file) != size) {
        result = fail(SAVE_STEP_WRITE);
    } else if (Fails(SAVE_STEP_FLUSH) || !QFileFlushToDisk(file)) {
        result = fail(SAVE_STEP_FLUSH);
    }
    // fclose stands first in the condition so that it runs after an earlier failure too; the file
    // must be closed before it is replaced or deleted. QSucceeded keeps an earlier reason from
    // being overwritten.
    if ((std::fclose(file) != 0 || Fails(SAVE_STEP_CLOSE)) && QSucceeded(result))
        result = fail(SAVE_STEP_CLOSE);
    if (QSucceeded(result) && (Fails(SAVE_STEP_REPLACE) || !QFileReplaceW(temporary.c_str(), path)))
        result = fail(SAVE_STEP_REPLACE);
    if (QFailed(result))
        QFileDeleteW(temporary.c_str());
    return result;
}

QSTATUS QFileSaveTextW(const char16_t* path, const char* text, size_t length, SaveFileFailure* failure)
{
    if (length && !text)
        return QS_FAIL;
    std::string stored;
    // Room for one added CR per 16 characters; the string grows if there are more.
    stored.reserve(length + length / 16);
    for (size_t i = 0; i < length; i++) {
        // "a\nb" becomes "a\r\nb", while an existing "\r\n" stays as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            stored += '\r';
        stored += text[i];
    }
    return QFileSaveW(path, stored.data(), stored.size(), failure);
}
