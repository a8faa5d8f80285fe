#include "QualtroUtils/UtilsSaveFile.h"

#include <string>

#include "QualtroUtils/UtilsFile.h"

PFN_SAVEFILEFAULT g_pfnSaveFileFault = nullptr;

namespace {

bool Fails(SaveFileStep step)
{
    return g_pfnSaveFileFault && g_pfnSaveFileFault(step);
}

}  // namespace

QSTATUS QFileSaveW(const char16_t* path, const void* data, size_t size)
{
    if (!path || !path[0] || (size && !data))
        return QS_FAIL;
    std::u16string temporary = std::u16string(path) + u".tmp";
    FILE* file = Fails(SAVE_STEP_OPEN) ? nullptr : QFileOpenW(temporary.c_str(), "wb");
    if (!file)
        return QS_FAIL;
    // A failed write has written part of the bytes.
    bool written = Fails(SAVE_STEP_WRITE) ? (std::fwrite(data, 1, size / 2, file), false)
                                          : size == 0 || std::fwrite(data, 1, size, file) == size;
    written = written && !Fails(SAVE_STEP_FLUSH) && QFileFlushToDisk(file);
    written = std::fclose(file) == 0 && !Fails(SAVE_STEP_CLOSE) && written;
    if (!written || Fails(SAVE_STEP_REPLACE) || !QFileReplaceW(temporary.c_str(), path)) {
        QFileDeleteW(temporary.c_str());
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS QFileSaveTextW(const char16_t* path, const char* text, size_t length)
{
    if (length && !text)
        return QS_FAIL;
    std::string stored;
    stored.reserve(length + length / 16);
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            stored += '\r';
        stored += text[i];
    }
    return QFileSaveW(path, stored.data(), stored.size());
}
