#include "QualtroUtils/UtilsSaveFile.h"

#include <string>

#include "QualtroUtils/UtilsFile.h"

QSTATUS QFileSaveW(const char16_t* path, const void* data, size_t size)
{
    if (!path || !path[0] || (size && !data))
        return QS_FAIL;
    std::u16string temporary = std::u16string(path) + u".tmp";
    FILE* file = QFileOpenW(temporary.c_str(), "wb");
    if (!file)
        return QS_FAIL;
    bool written = (size == 0 || std::fwrite(data, 1, size, file) == size) && QFileFlushToDisk(file);
    written = std::fclose(file) == 0 && written;
    if (!written || !QFileReplaceW(temporary.c_str(), path)) {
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
