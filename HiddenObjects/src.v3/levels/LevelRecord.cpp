/*
 * Moves names between a level's record and std::string, and logs refused records.
 */
#include "HiddenObjects/src.v3/levels/LevelRecord.h"

#include "QualtroUtils/UtilsString.h"

bool SyncName(CChunkSync& s, std::string& name)
{
    // Saving lends the string's own buffer; loading starts from null and frees the text received
    // after copying it.
    char* text = s.IsSaving() ? const_cast<char*>(name.c_str()) : nullptr;
    if (!s.StringA(text, false))
        return false;
    if (s.IsLoading()) {
        name = text ? text : "";
        QFREE(text);
    }
    return true;
}

QSTATUS LevelRecordFailure(WorldContext* context, const char* routine, int line)
{
    return LogAndReturn(QS_FAIL, context ? context->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n", routine,
                        line);
}
