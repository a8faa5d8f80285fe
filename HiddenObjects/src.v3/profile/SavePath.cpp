/*
 * Builds the paths of per-user save files, creates their folders and keeps numbered copies of
 * refused saves. GetSaveFilePath asks g_pfnAppDataFolder for the root, formats the folder, has
 * CreateDirectoryPath make it on request, then appends the file name. Text that does not fit is an
 * error, not a shortened path.
 */
#include "HiddenObjects/src.v3/profile/SavePath.h"

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsShell.h"
#include "QualtroUtils/UtilsString.h"

const char16_t* const SAVE_FOLDER_WORD = u"Zoveze Raravud";
PFN_APPDATAFOLDER g_pfnAppDataFolder = QGetAppDataFolderW;

namespace {

// Formats into out (capacity units); false, with out empty, when the text does not fit.
bool FormatFits(char16_t* out, uint32_t capacity, const char16_t* format, const char16_t* a, const char16_t* b,
                const char16_t* c)
{
    char16_t text[3 * SAVE_PATH_SIZE + 64];
    StrFormatW(text, sizeof(text) / sizeof(text[0]), format, a, b, c);
    size_t length = StrLengthW(text);
    // Text that fills the scratch buffer is refused too, since it may have been cut off. With a
    // capacity of 260 the longest accepted text is 259 units plus the terminator.
    bool fits = length < capacity && length + 1 < sizeof(text) / sizeof(text[0]);
    for (size_t i = 0; fits && i <= length; i++)
        out[i] = text[i];
    if (!fits && capacity)
        out[0] = 0;
    return fits;
}

}  // namespace

QSTATUS GetSaveFilePath(const char16_t* appName, const char16_t* fileName, bool createFolders,
                        const char16_t* folderWord, char16_t* out)
{
    if (!out)
        return QS_FAIL;
    // Emptied first, so the later failures leave an empty path.
    out[0] = 0;
    char16_t appData[SAVE_PATH_SIZE];
    if (!appName || !fileName || !g_pfnAppDataFolder || !g_pfnAppDataFolder(appData, SAVE_PATH_SIZE) || !appData[0])
        return QS_FAIL;
    char16_t folder[SAVE_PATH_SIZE + 1];
    if (!FormatFits(folder, SAVE_PATH_SIZE, u"%s/%s %s\\", appData, folderWord ? folderWord : u"", appName))
        return QS_FAIL;
    if (createFolders)
        CreateDirectoryPath(folder, SAVE_PATH_SIZE + 1);
    return FormatFits(out, SAVE_PATH_SIZE, u"%s%s.v3.%s", folder, appName, fileName) ? QS_OK : QS_FAIL;
}

QSTATUS CreateDirectoryPath(char16_t* path, uint32_t capacity)
{
    if (!path)
        return QS_FAIL;
    StrReplaceCharW(path, u'/', u'\\');
    size_t length = StrLengthW(path);
    if (length == 0 || path[length - 1] != u'\\') {
        if (length + 2 > capacity)
            return QS_FAIL;
        path[length++] = u'\\';
        path[length] = 0;
    }
    size_t start = 0;
    while (start < length && path[start] != u'\\')
        start++;
    // The drive root is not created. In "C:\A\B\" start moves from index 2 to 4, the separator
    // after "A", so the loop makes "C:\A\" and then "C:\A\B\", parents first.
    if (start > 0 && path[start - 1] == u':') {
        start++;
        while (start < length && path[start] != u'\\')
            start++;
    }
    for (size_t i = start; i < length; i++) {
        if (path[i] != u'\\')
            continue;
        char16_t saved = path[i + 1];
        path[i + 1] = 0;
        bool made = QCreateDirectoryW(path);
        // Restored before the result is tested, so the caller's path is whole even on failure.
        path[i + 1] = saved;
        if (!made)
            return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS KeepRefusedCopy(const char16_t* path, const void* data, size_t size, std::u16string* copy,
                        SaveFileFailure* failure)
{
    if (!path)
        return QS_FAIL;
    auto copyName = [path](int32_t n) {
        char16_t suffix[16];
        StrFormatW(suffix, 16, u".refused.%d", n);
        return std::u16string(path) + suffix;
    };
    QFileDeleteW(copyName(REFUSED_COPIES_KEPT).c_str());
    // Goes from the oldest down, so no copy overwrites one that has yet to move: with 3 kept, 3 is
    // deleted, 2 becomes 3 and 1 becomes 2, which frees 1 for the new data.
    for (int32_t n = REFUSED_COPIES_KEPT - 1; n >= 1; n--)
        if (QFileExistsW(copyName(n).c_str()))
            QFileReplaceW(copyName(n).c_str(), copyName(n + 1).c_str());
    // Set before the write, so the caller gets the path even when saving fails.
    if (copy)
        *copy = copyName(1);
    return QFileSaveW(copyName(1).c_str(), data, size, failure);
}
