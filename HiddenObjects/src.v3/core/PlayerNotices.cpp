/*
 * Queues messages for the player and reports failed saves. Give accepts a kind once by its bit in
 * m_nGiven, and Take hands the texts out in the order they came; ReportSaveFailure writes the log
 * and feeds Give.
 */
#include "HiddenObjects/src.v3/core/PlayerNotices.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"

bool CPlayerNotices::Give(PlayerNotice kind, const std::u16string& text)
{
    // The range test comes first because WasGiven shifts by kind.
    if (kind >= NOTICE_COUNT || WasGiven(kind))
        return false;
    // The bit outlives Take, so a kind already shown is still refused; kind 2 sets mask 4.
    m_nGiven |= 1u << kind;
    m_pending.push_back(text);
    return true;
}

bool CPlayerNotices::Take(std::u16string& text)
{
    if (m_pending.empty())
        return false;
    text = m_pending.front();
    m_pending.pop_front();
    return true;
}

const char16_t* SaveStepName(uint32_t step)
{
    // Indexed by step, so the order must follow the step values.
    static const char16_t* const names[SAVE_STEP_COUNT] = {u"open", u"write", u"flush", u"close", u"replace"};
    return step < SAVE_STEP_COUNT ? names[step] : u"save";
}

void ReportSaveFailure(WorldContext* ctx, PlayerNotice kind, const char16_t* what, const char16_t* path,
                       const SaveFileFailure& failure)
{
    if (!ctx)
        return;
    // Logged before the notices are looked up, so repeated failures and runs without a notice
    // queue still leave a line.
    WriteLog(ctx->m_szLogPath, 1, u"Save failed: the %s could not be written to \"%s\" (%s: %s)\n", what,
             path ? path : u"", SaveStepName(failure.step), failure.szReason);
    CPlayerNotices* notices = ctx->m_pSharedInfos ? ctx->m_pSharedInfos->m_pNotices : nullptr;
    if (!notices)
        return;
    char16_t text[1024];
    StrFormatW(text, sizeof(text) / sizeof(text[0]),
               u"Your %s could not be saved:\n\n%s\n(%s)\n\nThe game goes on; the last save is kept.",
               kind == NOTICE_OPTIONS_SAVE ? u"options" : u"progress", path ? path : u"", failure.szReason);
    notices->Give(kind, text);
}
