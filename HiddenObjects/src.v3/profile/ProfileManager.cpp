// Profile slots: the records, the header listing, play time, the end of a game, renaming and
// deleting, and the save and load of a slot's file.
#include "HiddenObjects/src.v3/profile/ProfileManager.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/PlayerNotices.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "HiddenObjects/src.v3/profile/ProfileServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "HiddenObjects/src.v3/profile/SavePath.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Profile files larger than this are not read.
constexpr uint64_t PROFILE_FILE_MAX = 256u << 20;
// Flags of the memory streams a save is built in.
constexpr StreamFlags PROFILE_BUILD_FLAGS = STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE;

// Logs the line of the failing step and gives QS_FAIL. PROFILE_ERROR passes its own __LINE__, so
// the log tells the several failures of one method apart.
QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n", "ProfileManager",
                        line);
}
#define PROFILE_ERROR() Report(m_pContext, __LINE__)

// Does not free szName, so a caller whose record owns a name frees it first. Chapter -1 means
// none, since 0 is the first chapter.
void EmptyRecord(ProfileRecord* record)
{
    *record = ProfileRecord{};
    record->nChapter = -1;
}

// 255 in minutes or hours, or FLT_MAX in the ticks, marks a time never set. Counting in Update
// cannot produce 255, as it keeps minutes below 60 and hours below 24.
bool IsTimeSet(const ProfileTime& t)
{
    return t.nMinutes != 255 && t.nHours != 255 && t.fTicks != FLT_MAX;
}

// A time as a count of whole seconds, for comparisons (a time never set counts as none).
double TotalSeconds(const ProfileTime& t)
{
    if (!IsTimeSet(t))
        return -1.0;
    // One day, 2 hours and 3 minutes give (26 * 60 + 3) * 60 = 93780 seconds, to which the ticks
    // are added. The -1 of an unset time ranks below a time of zero.
    return (((double)t.nDays * 24.0 + t.nHours) * 60.0 + t.nMinutes) * 60.0 + t.fTicks / TIMER_TICKS_PER_SECOND;
}

// Missing and unreadable are kept apart because a missing file just means an empty slot, while
// LoadProfileHeader reports an unreadable one to the player.
enum ProfileFileRead { PROFILE_FILE_READ, PROFILE_FILE_MISSING, PROFILE_FILE_UNREADABLE };

// The whole file; without a file there, MISSING; a file (or folder) there that cannot be read,
// UNREADABLE with the system's reason.
ProfileFileRead ReadProfileFile(const char16_t* path, std::vector<uint8_t>& bytes, char16_t* reason = nullptr)
{
    bytes.clear();
    // Cleared so that an ENOENT seen below comes from this open and not from an earlier call.
    errno = 0;
    FILE* file = QFileOpenW(path, "rb");
    if (!file && errno == ENOENT)
        return PROFILE_FILE_MISSING;
    // A folder opens on some systems; its first read fails.
    bool ok = file && !(std::fgetc(file) == EOF && std::ferror(file)) && QFileSeek64(file, 0, SEEK_END);
    // A size of -1 stands for a failure so far; it does not fit either, which keeps the read below
    // from running.
    int64_t size = ok ? QFileTell64(file) : -1;
    bool fits = size >= 0 && (uint64_t)size <= PROFILE_FILE_MAX;
    ok = ok && fits && QFileSeek64(file, 0, SEEK_SET);
    if (ok) {
        bytes.resize((size_t)size);
        // An empty file counts as read, so callers test bytes.empty() themselves.
        ok = size == 0 || std::fread(bytes.data(), 1, (size_t)size, file) == (size_t)size;
    }
    // The reason is taken before fclose, which could overwrite the system's error. A file that is
    // too large has no system error and gets its own text.
    if (!ok && reason) {
        if (file && size > 0 && !fits)
            StrFormatW(reason, SAVE_REASON_SIZE, u"%s", u"larger than a profile can be");
        else
            QLastFileErrorText(reason, SAVE_REASON_SIZE);
    }
    if (file)
        std::fclose(file);
    if (!ok)
        bytes.clear();
    return ok ? PROFILE_FILE_READ : PROFILE_FILE_UNREADABLE;
}

// The whole file, or false when it cannot be opened or read.
bool ReadWholeProfile(const char16_t* path, std::vector<uint8_t>& bytes)
{
    return ReadProfileFile(path, bytes) == PROFILE_FILE_READ;
}

}  // namespace

int32_t ProfileSlotCount(CParameters* params)
{
    int32_t count = params ? params->GetInt(u"PROFILES", u"PROFILES_COUNT", 1) : 1;
    // Clamped to 1 .. PROFILES_COUNT_MAX, so the record array has at least one slot whatever the
    // settings say.
    return count < 1 ? 1 : count > PROFILES_COUNT_MAX ? PROFILES_COUNT_MAX : count;
}

int32_t ChapterOfRestartStatus(QSTATUS status)
{
    // The chapter sits in bits 16 to 30, and the mask drops the sign bit: 0x80050000 gives 5. A
    // field of all ones, 0x7FFF, means no chapter.
    uint32_t chapter = ((uint32_t)status >> 16) & 0x7FFFu;
    return chapter == 0x7FFFu ? -1 : (int32_t)chapter;
}

CProfileManager::CProfileManager(WorldContext* context, int32_t currentIndex)
    : m_pContext(context),
      m_pRecords(nullptr),
      m_nCurrentProfile(currentIndex),
      m_nProfileCount(1),
      m_pObjects(nullptr),
      m_pWorldObjects(new (std::nothrow) CWorldProfileObjects(context)),
      m_pServices(GetProfileServices(context)),
      m_szRefusal{}
{
    // m_pObjects just borrows the object made above; the destructor deletes it through
    // m_pWorldObjects. If its allocation failed, Load reports it.
    m_pObjects = m_pWorldObjects;
}

CProfileManager::~CProfileManager()
{
    Release();
    delete m_pWorldObjects;
}

// Sets the number of slots, which LoadProfiles takes as the size of its array, so this has to run
// first. A current index outside the slots becomes -1, no profile.
QSTATUS CProfileManager::Load()
{
    m_nProfileCount = ProfileSlotCount(m_pContext ? m_pContext->m_pAppParams : nullptr);
    if (m_nCurrentProfile < -1 || m_nCurrentProfile >= m_nProfileCount)
        m_nCurrentProfile = -1;
    if (!m_pWorldObjects) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

// The records own their names, so these go before the array. Afterwards GetProfile gives null
// until LoadProfiles runs again.
QSTATUS CProfileManager::Release()
{
    if (m_pRecords) {
        for (int32_t i = 0; i < m_nProfileCount; i++)
            QFREE(m_pRecords[i].szName);
        QFREE(m_pRecords);
        m_pRecords = nullptr;
    }
    return QS_OK;
}

// Adds the frame's ticks to the play time of the current slot while its game is in progress, and
// marks the slot changed so that the next SaveProfile writes it.
QSTATUS CProfileManager::Update()
{
    ProfileRecord* record = GetCurrentProfile();
    if (!record || !record->bInProgress)
        return QS_OK;
    ProfileTime& t = record->playTime;
    // The range test is negated so that a NaN, which fails both comparisons, is reset too.
    if (!IsTimeSet(t) || !(t.fTicks >= 0.0f && t.fTicks < (float)PROFILE_TICKS_PER_MINUTE))
        ResetPlayTime(record);
    record->bChanged = 1;
    double step = m_pContext->m_dFrameStep;
    if (step > 0.0)
        t.fTicks += (float)step;
    // A loop, because one long step can span several minutes. At 23 hours and 59 minutes, one more
    // full minute gives 0 hours, 0 minutes and another day.
    while (t.fTicks >= (float)PROFILE_TICKS_PER_MINUTE) {
        t.fTicks -= (float)PROFILE_TICKS_PER_MINUTE;
        if (++t.nMinutes >= 60) {
            t.nMinutes = 0;
            if (++t.nHours >= 24) {
                t.nHours = 0;
                t.nDays++;
            }
        }
    }
    return QS_OK;
}

QSTATUS CProfileManager::LoadProfiles()
{
    Release();
    m_pRecords = (ProfileRecord*)QCALLOC((size_t)m_nProfileCount, sizeof(ProfileRecord));
    if (!m_pRecords) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    for (int32_t i = 0; i < m_nProfileCount; i++) {
        // The zeroed array has chapter 0 in its records, so they are set to -1 first. The status
        // of the header read is not used: one bad slot does not stop the others from being listed.
        EmptyRecord(&m_pRecords[i]);
        LoadProfileHeader(i, nullptr);
    }
    return QS_OK;
}

// Needs the records, since GetProfile refuses an index without them. Slot 0 gets the file name
// profile_full_0.sav.
QSTATUS CProfileManager::GetProfilePath(int32_t index, bool createFolders, char16_t* out)
{
    CManagedWorld* world = static_cast<CManagedWorld*>(m_pContext->m_pWorld);
    if (!world || !GetProfile(index))
        return QS_FAIL;
    char16_t file[64];
    StrFormatW(file, 64, u"profile_%s_%d.sav", u"full", index);
    return GetSaveFilePath(world->m_szAppName, file, createFolders, SAVE_FOLDER_WORD, out);
}

// Lists a slot from its file. ReadProfile fills a separate record, and its status decides what the
// slot becomes: existing after a good read or a restart status, existing in restart mode when the
// read failed but the chapter was already known, and empty otherwise. A missing or refused file
// still returns QS_OK, since the slot is usable either way.
QSTATUS CProfileManager::LoadProfileHeader(int32_t index, const char16_t* path)
{
    ProfileRecord* record = GetProfile(index);
    if (!record)
        return QS_FAIL;
    char16_t standard[SAVE_PATH_SIZE];
    if (!path && QSucceeded(GetProfilePath(index, false, standard)))
        path = standard;
    std::vector<uint8_t> bytes;
    // The slot is emptied before the file is looked at, so the early returns below leave it empty.
    QFREE(record->szName);
    EmptyRecord(record);
    char16_t reason[SAVE_REASON_SIZE] = {};
    ProfileFileRead read = path ? ReadProfileFile(path, bytes, reason) : PROFILE_FILE_MISSING;
    if (read == PROFILE_FILE_UNREADABLE) {
        // Nothing of it can be copied: the slot starts empty and the save reports what stops it.
        WriteLog(m_pContext->m_szLogPath, 1, u"Profile unreadable: \"%s\" (%s)\n", path, reason);
        if (CPlayerNotices* notices = Notices()) {
            char16_t text[1024];
            StrFormatW(text, 1024, u"The saved game could not be read:\n\n%s\n(%s)\n\nA new game starts.", path,
                       reason);
            notices->Give(NOTICE_PROFILE_REFUSED, text);
        }
    }
    // DeleteProfile leaves an empty file behind, so an empty file means a free slot just as a
    // missing one does.
    if (read != PROFILE_FILE_READ || bytes.empty())
        return QS_OK;

    CStreamStatic stream(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    if (QFailed(stream.Open()))
        return QS_FAIL;
    CChunkDocument document(&stream, 0);
    ProfileRecord header;
    EmptyRecord(&header);
    QSTATUS result = ReadProfile(&header, &document, true);
    // The document reads from the stream, so it is closed first.
    document.Close();
    stream.Close();
    if (IsRestartStatus(result)) {
        header.bExists = 1;
        int32_t chapter = ChapterOfRestartStatus(result);
        if (chapter != -1) {
            header.nChapter = chapter;
            header.bRestartMode = 1;
        }
    } else if (QSucceeded(result)) {
        header.bExists = 1;
    } else if (header.nChapter != -1) {
        header.bExists = 1;
        header.bRestartMode = 1;
    } else {
        QFREE(header.szName);
        EmptyRecord(&header);
    }
    // A slot left empty loses its file to the copy; one listed at its chapter keeps it until its
    // next save.
    if (QFailed(result) && !IsRestartStatus(result) && result != QS_OUTOFMEMORY)
        KeepRefusedFile(path, bytes, !header.bExists);
    *record = header;
    return result == QS_OUTOFMEMORY ? QS_OUTOFMEMORY : QS_OK;
}

void CProfileManager::ReadLocalDate(ProfileDate* date)
{
    std::time_t now = std::time(nullptr);
    std::tm local = {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    date->nSecond = (uint8_t)local.tm_sec;
    date->nMinute = (uint8_t)local.tm_min;
    date->nHour = (uint8_t)local.tm_hour;
    date->nDay = (uint16_t)local.tm_mday;
    // The tm fields count months from 0 and years from 1900: month 0 is stored as 1, and year 100
    // as 2000.
    date->nMonth = (uint16_t)(local.tm_mon + 1);
    date->nYear = (uint16_t)(local.tm_year + 1900);
}

// Closes a finished game: clearing bInProgress stops Update from counting, and the slot goes back
// to chapter 0 and its scene. Without a first chapter to ask, the slot keeps its last scene.
QSTATUS CProfileManager::EndGame(int32_t index, bool save)
{
    ProfileRecord* record = GetProfile(index);
    if (!record)
        return PROFILE_ERROR();
    record->bInProgress = 0;
    record->nChapter = 0;
    record->nGamesCompleted++;
    CChaptersManager* chapters = m_pServices ? m_pServices->GetChapters() : nullptr;
    const ChapterRow* first = chapters ? chapters->GetChapter(0) : nullptr;
    if (first)
        record->nScene = first->nSceneObject;
    bool longer = TotalSeconds(record->playTime) > TotalSeconds(record->recordedTime);
    record->recordedTime = record->playTime;
    if (longer)
        ResetPlayTime(record);
    ReadLocalDate(&record->lastPlayed);
    // The end of the game is saved even when no play time ran since the last save.
    record->bChanged = 1;
    if (save && QFailed(SaveProfile(index, nullptr)))
        return PROFILE_ERROR();
    return QS_OK;
}

QSTATUS CProfileManager::HoldGame(int32_t index, bool save)
{
    ProfileRecord* record = GetProfile(index);
    if (!record)
        return PROFILE_ERROR();
    record->bHold = 1;
    // SaveProfile writes nothing for an unchanged slot, so the mark is needed for the hold to
    // reach the file.
    record->bChanged = 1;
    if (save && QFailed(SaveProfile(index, nullptr)))
        return PROFILE_ERROR();
    return QS_OK;
}

// Sets the slot's fields in memory alone; the file is written by a later SaveProfile, which
// bExists and bChanged now let through. The slot's name is kept.
QSTATUS CProfileManager::StartNewGame(int32_t index, int32_t chapter, uint32_t scene)
{
    ProfileRecord* record = GetProfile(index);
    if (!record)
        return QS_FAIL;
    record->bExists = 1;
    record->bChanged = 1;
    record->bInProgress = 1;
    record->bRestartMode = 0;
    record->nChapter = chapter;
    record->nScene = scene;
    ResetPlayTime(record);
    return QS_OK;
}

QSTATUS CProfileManager::DeleteProfile(int32_t index)
{
    ProfileRecord* record = GetProfile(index);
    char16_t path[SAVE_PATH_SIZE];
    if (!record || QFailed(GetProfilePath(index, true, path)))
        return PROFILE_ERROR();
    // The slot is cleared once its file is empty; a file that could not be emptied keeps it.
    if (QFailed(QFileSaveW(path, nullptr, 0)))
        return PROFILE_ERROR();
    QFREE(record->szName);
    EmptyRecord(record);
    return QS_OK;
}

// Loads the game of a slot. ReadProfile works on a copy of the record, which replaces the slot's
// own when the read succeeds. When it fails, the copy is thrown away and the slot goes into
// restart mode, at the chapter named by a restart status if there is one.
QSTATUS CProfileManager::LoadProfile(int32_t index, const char16_t* path)
{
    ProfileRecord* record = GetProfile(index);
    char16_t standard[SAVE_PATH_SIZE];
    if (!record || (!path && QFailed(GetProfilePath(index, false, standard))))
        return PROFILE_ERROR();
    std::vector<uint8_t> bytes;
    if (!ReadWholeProfile(path ? path : standard, bytes) || bytes.empty()) {
        // Without a usable file the game cannot go on: restart mode makes CannotContinue answer
        // true.
        record->bRestartMode = 1;
        return PROFILE_ERROR();
    }
    CStreamStatic stream(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    if (QFailed(stream.Open()))
        return PROFILE_ERROR();
    ProfileRecord read;
    // The copy gets its own name text, so either record can be freed without touching the other.
    if (!CopyRecord(*record, &read)) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS result;
    {
        // The block ends the document's life before the stream it reads from is closed.
        CChunkDocument document(&stream, 0);
        result = ReadProfile(&read, &document, false);
    }
    stream.Close();
    if (QSucceeded(result)) {
        // The slot's old name is freed first; the assignment then hands over the name held by the
        // copy, which is therefore not freed here.
        FreeRecord(record);
        *record = read;
        return QS_OK;
    }
    FreeRecord(&read);
    // The slot goes on in restart mode and its next save replaces the file: a copy stays.
    if (!IsRestartStatus(result) && result != QS_OUTOFMEMORY)
        KeepRefusedFile(path ? path : standard, bytes, false);
    record->bRestartMode = 1;
    if (IsRestartStatus(result) && ChapterOfRestartStatus(result) != -1)
        record->nChapter = ChapterOfRestartStatus(result);
    return result;
}

// Stores the bytes already in memory as a separate copy, then logs the failed check and tells the
// player where the copy is. If no copy can be made, it logs that and returns before the original
// is deleted, so the content is not lost.
void CProfileManager::KeepRefusedFile(const char16_t* path, const std::vector<uint8_t>& bytes, bool move)
{
    const char* check = m_szRefusal[0] ? m_szRefusal : "unreadable";
    std::u16string kept;
    SaveFileFailure failure = {SAVE_STEP_OPEN, {}};
    if (QFailed(KeepRefusedCopy(path, bytes.data(), bytes.size(), &kept, &failure))) {
        WriteLog(m_pContext->m_szLogPath, 1, u"Profile refused: \"%s\" (%S); no copy could be kept: %s\n", path, check,
                 failure.szReason);
        return;
    }
    if (move)
        QFileDeleteW(path);
    WriteLog(m_pContext->m_szLogPath, 1, u"Profile refused: \"%s\" (%S); kept as \"%s\"\n", path, check, kept.c_str());
    if (CPlayerNotices* notices = Notices()) {
        char16_t text[1024];
        StrFormatW(text, 1024,
                   u"The saved game could not be read (%S).\n\nIt is kept as:\n%s\n\n%s", check, kept.c_str(),
                   move ? u"A new game starts." : u"The game can restart at the beginning of its chapter.");
        notices->Give(NOTICE_PROFILE_REFUSED, text);
    }
}

// WriteProfile fills the document and Save then writes it to the stream. A failing status of
// WriteProfile is passed on unchanged, so SaveProfile can tell a lack of memory from other errors.
QSTATUS CProfileManager::BuildSave(ProfileRecord* record, CStream* out)
{
    CChunkDocument document(out, 0);
    QSTATUS result = WriteProfile(record, &document);
    if (QSucceeded(result) && !document.Save())
        result = PROFILE_ERROR();
    return result;
}

// Builds the whole file in memory before the one on disk is replaced, so a failed build leaves the
// old save as it was. An unknown, empty or unchanged slot, or a world with saving switched off, is
// no error: it gives QS_OK and nothing is written.
QSTATUS CProfileManager::SaveProfile(int32_t index, const char16_t* path)
{
    ProfileRecord* record = GetProfile(index);
    const SharedInfos* shared = m_pContext->m_pWorld ? m_pContext->m_pSharedInfos : nullptr;
    if (!record || !record->bExists || !record->bChanged || (shared && shared->m_bNoProfileSave))
        return QS_OK;
    char16_t standard[SAVE_PATH_SIZE];
    SaveFileFailure failure = {SAVE_STEP_OPEN, {}};
    if (!path && QFailed(GetProfilePath(index, true, standard))) {
        StrFormatW(failure.szReason, SAVE_REASON_SIZE, u"%s", u"no save folder");
        ReportSaveFailure(m_pContext, NOTICE_PROFILE_SAVE, u"profile", u"", failure);
        return PROFILE_ERROR();
    }

    // The record written is a copy: nothing of the slot changes unless the file is replaced.
    ProfileRecord saved = *record;
    // The copy shares its name pointer with the slot, so it must not go through FreeRecord.
    if (CChaptersManager* chapters = m_pServices ? m_pServices->GetChapters() : nullptr)
        saved.bChaptersFlag = chapters->GetChapterFlag();
    CStreamStatic out(PROFILE_BUILD_FLAGS, nullptr, 0, 0);
    QSTATUS result = QFailed(out.Open()) ? PROFILE_ERROR() : BuildSave(&saved, &out);
    if (QSucceeded(result) && QFailed(QFileSaveW(path ? path : standard, out.GetBuffer(), out.GetSize(), &failure))) {
        ReportSaveFailure(m_pContext, NOTICE_PROFILE_SAVE, u"profile", path ? path : standard, failure);
        result = PROFILE_ERROR();
    }
    out.Close();
    if (QFailed(result))
        return result == QS_OUTOFMEMORY ? QS_OUTOFMEMORY : QS_FAIL;
    // Reached when the file has been written. After a failure bChanged is still set, so the next
    // call tries again.
    record->bChaptersFlag = saved.bChaptersFlag;
    record->bRestartMode = 0;
    record->bHasGameData = 1;
    record->bChanged = 0;
    return QS_OK;
}

void CProfileManager::SetCurrentProfile(int32_t index)
{
    m_nCurrentProfile = index >= 0 && index < m_nProfileCount ? index : -1;
}

// Null without a world or its shared block, so callers test the result before giving a notice.
CPlayerNotices* CProfileManager::Notices() const
{
    const SharedInfos* shared = m_pContext->m_pWorld ? m_pContext->m_pSharedInfos : nullptr;
    return shared ? shared->m_pNotices : nullptr;
}

ProfileRecord* CProfileManager::GetCurrentProfile()
{
    return GetProfile(m_nCurrentProfile);
}

// Holds the bounds check the other methods rely on: null before LoadProfiles, after Release and
// for an index outside the slots, including the -1 of no current profile.
ProfileRecord* CProfileManager::GetProfile(int32_t index)
{
    return m_pRecords && index >= 0 && index < m_nProfileCount ? &m_pRecords[index] : nullptr;
}

bool CProfileManager::IsCurrentProfileHeld() const
{
    return m_pRecords && m_nCurrentProfile >= 0 && m_nCurrentProfile < m_nProfileCount &&
           m_pRecords[m_nCurrentProfile].bHold;
}

uint32_t CProfileManager::FormatProfileTime(int32_t index, char16_t* out, uint32_t capacity)
{
    ProfileRecord* record = GetProfile(index);
    if (!record || !out || !capacity)
        return 0;
    // A game in progress or in restart mode shows its play time, others the recorded time. A time
    // never set shows as (00:00:00).
    bool running = record->bInProgress || record->bRestartMode;
    const ProfileTime& t = running ? record->playTime : record->recordedTime;
    uint32_t hours = 0, minutes = 0, seconds = 0;
    if (IsTimeSet(t)) {
        hours = t.nHours;
        minutes = t.nMinutes;
        // A game in progress shows the second it is in, so 59 full seconds become 60, which the
        // carry below turns into one more minute.
        seconds = (uint32_t)(t.fTicks / TIMER_TICKS_PER_SECOND) + (record->bInProgress ? 1 : 0);
    }
    minutes += seconds / 60;
    seconds %= 60;
    hours += minutes / 60;
    minutes %= 60;
    return (uint32_t)StrFormatW(out, capacity, u"(%02d:%02d:%02d)", (int)hours, (int)minutes, (int)seconds);
}

bool CProfileManager::IsNoProfile()
{
    // Records that are not loaded count as no profile.
    for (int32_t i = 0; m_pRecords && i < m_nProfileCount; i++)
        if (m_pRecords[i].bExists)
            return false;
    return true;
}

bool CProfileManager::CannotContinue(int32_t index)
{
    ProfileRecord* record = GetProfile(index);
    return !record || !record->bExists || !record->bInProgress || record->bRestartMode;
}

bool CProfileManager::CanRestart(int32_t index)
{
    ProfileRecord* record = GetProfile(index);
    // Restart mode also makes CannotContinue true, so a slot that can restart cannot be continued
    // at the same time.
    return record && record->bChaptersFlag && record->bInProgress && record->bRestartMode && record->nChapter != -1;
}

QSTATUS CProfileManager::ResetPlayTime(ProfileRecord* record)
{
    if (record)
        record->playTime = ProfileTime{};
    return QS_OK;
}

bool CProfileManager::CopyRecord(const ProfileRecord& from, ProfileRecord* to)
{
    *to = from;
    // Dropped before duplicating, so that a failed copy does not hold a name owned by the source.
    to->szName = nullptr;
    if (from.szName && !(to->szName = StrDuplicateW(from.szName)))
        return false;
    return true;
}

void CProfileManager::FreeRecord(ProfileRecord* record)
{
    QFREE(record->szName);
    record->szName = nullptr;
}

// Changes the name in the slot's file first and in the record last, so a failure on the way leaves
// the record with its old name. The file's other chunks are carried over, so progress not yet
// saved is not written along with the name.
QSTATUS CProfileManager::RenameProfile(int32_t index, const char16_t* name)
{
    ProfileRecord* record = GetProfile(index);
    if (!record || StrLengthW(name) > PROFILE_NAME_MAX)
        return PROFILE_ERROR();
    const char16_t* given = name ? name : u"";
    if (StrCompareW(record->szName ? record->szName : u"", given) == 0)
        return QS_OK;
    // An unnamed slot compares as the empty name, so clearing a name is refused while another
    // existing slot has none.
    for (int32_t i = 0; i < m_nProfileCount; i++)
        if (i != index && m_pRecords[i].bExists && StrCompareW(m_pRecords[i].szName ? m_pRecords[i].szName : u"",
                                                               given) == 0)
            return PROFILE_ERROR();
    // An empty name is stored as null. The copy is made before the file is written, so a lack of
    // memory cannot leave the new name in the file alone.
    char16_t* copy = given[0] ? StrDuplicateW(given) : nullptr;
    if (given[0] && !copy) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }

    // A slot whose file holds a save gets the new name in the file first.
    char16_t path[SAVE_PATH_SIZE];
    std::vector<uint8_t> bytes;
    if (QSucceeded(GetProfilePath(index, false, path)) && ReadWholeProfile(path, bytes) && !bytes.empty() &&
        QFailed(RenameInFile(path, bytes, given))) {
        QFREE(copy);
        return PROFILE_ERROR();
    }
    QFREE(record->szName);
    record->szName = copy;
    return QS_OK;
}

// Loads the file's chunks, gives the name chunk new content and writes the chunks one after
// another to a memory stream, which then replaces the file. Once a step fails, ok stays false and
// the later steps are skipped, so the file is not replaced.
QSTATUS CProfileManager::RenameInFile(const char16_t* path, std::vector<uint8_t>& bytes, const char16_t* name)
{
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    CStreamStatic out(PROFILE_BUILD_FLAGS, nullptr, 0, 0);
    if (QFailed(in.Open()) || QFailed(out.Open()))
        return QS_FAIL;
    bool ok;
    {
        CChunkDocument document(&in, 0);
        CChunk* first = document.ReadFirstChunk();
        ok = first && QSucceeded(document.LoadTree(first));
        CFIFOList* chunks = document.GetChunks();
        CChunk* named = nullptr;
        for (uintptr_t v = chunks->GetFirst(); ok && v && !named; v = chunks->GetNext())
            if (((CChunk*)v)->GetId() == PROFILE_CHUNK_NAME)
                named = (CChunk*)v;
        if (ok && !named) {
            // Until the list has taken it, the new chunk belongs to this function, which deletes
            // it when it cannot be added.
            named = new (std::nothrow) CChunk(PROFILE_CHUNK_NAME, nullptr, nullptr);
            ok = named && QSucceeded(chunks->AddTail((uintptr_t)named));
            if (!ok)
                delete named;
        }
        // The chunk comes from a stream opened for reading, so it is reopened with the build
        // flags, as a growing memory stream, before the name is written.
        ok = ok && QSucceeded(named->Close()) && QSucceeded(named->Open(PROFILE_BUILD_FLAGS, 0)) &&
             named->WriteStringW(name, true);
        for (uintptr_t v = chunks->GetFirst(); ok && v; v = chunks->GetNext()) {
            // The offset is taken afresh for each chunk, because a name of another length moves
            // the chunks after it.
            int64_t at = out.Tell();
            ok = at >= 0 && ((CChunk*)v)->Save(&out, (uint32_t)at);
        }
    }
    ok = ok && QSucceeded(QFileSaveW(path, out.GetBuffer(), out.GetSize()));
    out.Close();
    in.Close();
    return ok ? QS_OK : QS_FAIL;
}

// A missing context or shared block gives null, so EndGame and SaveProfile test m_pServices before
// asking for the chapters.
CProfileServices* GetProfileServices(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pProfileServices : nullptr;
}
