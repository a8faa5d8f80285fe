// Player profiles: a fixed number of slots, each with its own save file; the header listing of
// every slot for the menu, the current slot's play time, and the whole game state written into
// and read back from one chunk document per save.
#pragma once

#include <cstdint>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CParameters;
class CProfileObjects;
class CProfileServices;
class CPlayerNotices;
class CStream;

// Chunks of a profile file. The managers' own chunks take the ids their managers define.
enum : int32_t {
    PROFILE_CHUNK_VERSION = 10001,
    PROFILE_CHUNK_PROGRESS = 10002,
    PROFILE_CHUNK_IDENTIFIER = 10003,
    PROFILE_CHUNK_LANGUAGE = 10004,
    PROFILE_CHUNK_NAME = 10005,
    PROFILE_CHUNK_GAMES = 10006,
    PROFILE_CHUNK_PLAY_TIME = 10007,
    PROFILE_CHUNK_LAST_PLAYED = 10008,
    PROFILE_CHUNK_HOLD = 10009,
    PROFILE_CHUNK_CHAPTERS = 10010,
    PROFILE_CHUNK_OBJECT = 20000,
    PROFILE_CHUNK_ELEMENT = 20001,
    PROFILE_CHUNK_SCRIPT_GLOBALS = 30001,
    PROFILE_CHUNK_SCRIPT_FRAMES = 30002,
    PROFILE_CHUNK_SCRIPT_SYNCHRONIZED = 30003,
    PROFILE_CHUNK_OBJECTS_MANAGER = 40000,
};

// Most slots a game may ask for.
constexpr int32_t PROFILES_COUNT_MAX = 16;
// Longest profile name, in units.
constexpr uint32_t PROFILE_NAME_MAX = 259;
// Profile option: tutorials are enabled.
constexpr uint32_t PROFILE_OPTION_TUTORIAL = 0x1;
// Play time: game ticks in a minute.
constexpr uint32_t PROFILE_TICKS_PER_MINUTE = 1800;

// A play time. 255 in minutes or hours, or the largest float in ticks, mark a time never set.
struct ProfileTime {
    float fTicks;        // below one minute
    uint8_t nMinutes;    // 0-59
    uint8_t nHours;      // 0-23
    uint32_t nDays;
};

struct ProfileDate {
    uint8_t nSecond;
    uint8_t nMinute;
    uint8_t nHour;
    uint16_t nDay;
    uint16_t nMonth;     // 1-12
    uint16_t nYear;
};

struct ProfileRecord {
    uint8_t bExists;          // the slot holds a readable profile file
    char16_t* szName;         // NULL: none
    uint8_t bInProgress;      // a game was started and not finished
    uint8_t bChanged;         // saved only when set
    uint8_t bHasGameData;     // the save holds object chunks
    uint8_t bRestartMode;     // the saved state cannot be used: the game restarts at the chapter
    uint8_t bHold;            // the scripts of every object but the menu are held
    uint8_t bHoldSecond;
    uint32_t nOptions;        // PROFILE_OPTION_...
    uint32_t nGamesCompleted;
    uint32_t nScene;          // object index of the scene the game resumes at
    int32_t nChapter;         // -1: none
    uint8_t bChaptersFlag;    // the chapters manager's flag at the last save
    ProfileTime recordedTime; // noted when a game ends (not saved)
    ProfileTime playTime;
    ProfileDate lastPlayed;
};

// The slot count of the application parameters (PROFILES/PROFILES_COUNT): 1 to
// PROFILES_COUNT_MAX.
int32_t ProfileSlotCount(CParameters* params);

// A chapter carried by a restart status (0x80000003 with the chapter in bits 16-30), -1 for
// none.
int32_t ChapterOfRestartStatus(QSTATUS status);
inline bool IsRestartStatus(QSTATUS status)
{
    return ((uint32_t)status & 0xFFFFu) == 3 && QFailed(status);
}

class CProfileManager : public CRoot {
public:
    CProfileManager(WorldContext* context, int32_t currentIndex);
    ~CProfileManager() override;

    // Slot count from the parameters; a current index outside the slots becomes -1.
    virtual QSTATUS Load();
    // Frees every name and the records.
    virtual QSTATUS Release();
    // One frame of the current profile's play time.
    virtual QSTATUS Update();
    // New records, filled from every slot's file header.
    virtual QSTATUS LoadProfiles();
    // One slot from its file's header (NULL path: the slot's standard path).
    virtual QSTATUS LoadProfileHeader(int32_t index, const char16_t* path);
    // Ends the slot's game: a game completed, the play time recorded, the date noted; saved when
    // asked.
    virtual QSTATUS EndGame(int32_t index, bool save);
    virtual QSTATUS HoldGame(int32_t index, bool save);
    // Empties the slot's file, then the record.
    virtual QSTATUS DeleteProfile(int32_t index);
    // The whole game state from the slot's file; a failure leaves the state as it was and puts
    // the slot in restart mode.
    virtual QSTATUS LoadProfile(int32_t index, const char16_t* path);
    // Writes the slot's file when it exists and changed; the record changes only once the file
    // is written.
    virtual QSTATUS SaveProfile(int32_t index, const char16_t* path = nullptr);
    virtual void SetCurrentProfile(int32_t index);
    virtual ProfileRecord* GetCurrentProfile();
    virtual ProfileRecord* GetProfile(int32_t index);
    // "(hh:mm:ss)": the play time of a game in progress or in restart mode, else the recorded
    // time. Returns the units written.
    virtual uint32_t FormatProfileTime(int32_t index, char16_t* out, uint32_t capacity);
    // No slot exists.
    virtual bool IsNoProfile();
    virtual bool CannotContinue(int32_t index);
    virtual bool CanRestart(int32_t index);
    // A name used by no other slot; the file, when it holds a save, is rewritten with it first.
    virtual QSTATUS RenameProfile(int32_t index, const char16_t* name);
    virtual QSTATUS ResetPlayTime(ProfileRecord* record);
    // The profile of a document into the record (and, unless headerOnly, into the world).
    virtual QSTATUS ReadProfile(ProfileRecord* record, CChunkDocument* document, bool headerOnly);
    virtual QSTATUS WriteProfile(ProfileRecord* record, CChunkDocument* document);

    // A new game in the slot at that chapter and scene: the slot exists, changed, in progress,
    // with its play time at zero.
    QSTATUS StartNewGame(int32_t index, int32_t chapter, uint32_t scene);
    // The header listing, once the chapters and objects are known.
    QSTATUS LoadAfterConstruction() { return LoadProfiles(); }
    int32_t GetCurrentIndex() const { return m_nCurrentProfile; }
    int32_t GetProfileCount() const { return m_nProfileCount; }
    // The current profile holds the game's script events.
    virtual bool IsCurrentProfileHeld() const;
    // The standard path of a slot's file (folders created when asked).
    QSTATUS GetProfilePath(int32_t index, bool createFolders, char16_t* out);
    // The objects a profile saves (the world's by default; not owned).
    void SetObjects(CProfileObjects* objects) { m_pObjects = objects ? objects : m_pWorldObjects; }
    CProfileObjects* GetObjects() const { return m_pObjects; }
    void SetServices(CProfileServices* services) { m_pServices = services; }

protected:
    friend class CProfileReader;

    // The record as a copy whose name is its own (NULL when out of memory with a name).
    static bool CopyRecord(const ProfileRecord& from, ProfileRecord* to);
    static void FreeRecord(ProfileRecord* record);
    // The saved form of a profile, in memory.
    QSTATUS BuildSave(ProfileRecord* record, CStream* out);
    // The game state's chunks (drag and drop, objects, scripts, managers) and their reader.
    QSTATUS WriteState(CChunkDocument* document);
    // The local date and time.
    virtual void ReadLocalDate(ProfileDate* date);
    // Where failures the game survives are told to the player (NULL: nowhere).
    CPlayerNotices* Notices() const;
    // Rewrites a saved file (its bytes) with the name chunk replaced.
    QSTATUS RenameInFile(const char16_t* path, std::vector<uint8_t>& bytes, const char16_t* name);
    // A read refused by a check: the check is noted (m_szRefusal) and the failure reported.
    QSTATUS Refuse(int line, const char* check, int32_t chunk);
    // A profile file the game could not use: a copy is kept beside it (KeepRefusedCopy), the log
    // names the check, and the player is told once. With
    // move the file itself goes, so that the slot starts empty.
    void KeepRefusedFile(const char16_t* path, const std::vector<uint8_t>& bytes, bool move);

    WorldContext* m_pContext;
    ProfileRecord* m_pRecords;
    int32_t m_nCurrentProfile;
    int32_t m_nProfileCount;
    CProfileObjects* m_pObjects;
    CProfileObjects* m_pWorldObjects;
    CProfileServices* m_pServices;  // the world's (from the shared block) unless others are given
    // The check that refused the last read ("" when none did).
    char m_szRefusal[96];
};
