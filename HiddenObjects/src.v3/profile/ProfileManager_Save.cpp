// The profile document: the header chunks, then the game state (the game objects' chunks, their
// scripts' chunks and the managers' chunks). Each chunk is written and read by one routine.
#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "HiddenObjects/src.v3/profile/ProfileServices.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// A read compares the first version word with this and refuses the file as another game's when
// they differ. The same value opens the chapters chunk, where a difference leads to a restart
// instead. Changing it therefore makes ReadProfile refuse every earlier save.
constexpr uint32_t PROFILE_VERSION_WORD = 200;
// A save with another value here is still accepted as this game's, but ReadProfile answers with a
// restart status instead of loading its state.
constexpr uint32_t PROFILE_FORMAT_WORD = 272;
constexpr uint32_t PROFILE_ENGINE_WORD = 0x30065;
constexpr uint32_t PROFILE_CONSTRUCTION_WORD = 495;
// The stream lives in memory, grows as chunks are written and can be read back, which the snapshot
// in ReadProfile needs.
constexpr StreamFlags PROFILE_BUILD_FLAGS = STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE;

// Logs the caller's line and gives back the general failure. The context may be NULL; the log path
// is then NULL too.
QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n", "ProfileManager",
                        line);
}

// The fixed values of the header chunks: what a save writes, and what a read found.
struct ProfileHeader {
    // Exchanged in this order by SyncVersion. ReadProfile tests words 0, 1 and 4 of what was read.
    uint32_t anVersion[5] = {};   // 200, 272, 0x30065, 495, the first identification word
    uint8_t abVersion[2] = {};    // 1, 2
    // Both strings belong to the header and are freed by its destructor, so a value placed here
    // must be a heap copy and the header must not be copied.
    char* szIdentifier = nullptr;
    char* szLanguage = nullptr;
    uint32_t anChapters[2] = {};  // 200, the second identification word
    uint8_t bChaptersFlag = 0;
    // Limits of what a read may name.
    uint32_t nObjectCount = 0;
    // The limit SyncProgress gives for the chapter; it stays 0 in a world without a chapters
    // manager.
    uint32_t nChapterCount = 0;
    // Chunks a read found.
    bool bVersion = false;
    bool bIdentifier = false;
    // Set while loading, once the scene index has passed its check. It points into the document,
    // and ReadProfile hands it to the chapters manager after all chunks have been seen.
    CChunk* pProgress = nullptr;

    ~ProfileHeader()
    {
        QFREE(szIdentifier);
        QFREE(szLanguage);
    }
};

// One unset marker is enough to accept the whole time, whatever the other fields hold. Otherwise
// each part must be in range: 23 h, 59 min and 1799.5 ticks pass, while 1800 ticks fail because
// they would already be a minute. A NaN fails the comparisons and is refused.
bool ValidTime(const ProfileTime& t)
{
    if (t.nMinutes == 255 || t.nHours == 255 || t.fTicks == FLT_MAX)
        return true;
    return t.nMinutes < 60 && t.nHours < 24 && t.fTicks >= 0.0f && t.fTicks < (float)PROFILE_TICKS_PER_MINUTE;
}

// A narrow string of a header, replacing what a repeated chunk read before.
bool SyncHeaderString(CChunkSync& s, char*& text)
{
    // Freed only when loading. When saving, the text is the value about to be written.
    if (s.IsLoading()) {
        QFREE(text);
        text = nullptr;
    }
    return s.StringA(text, false);
}

// The same calls run for saving and loading, so their order is the file layout: adding, removing
// or swapping one changes the format in both directions. This holds for each Sync routine below.
bool SyncVersion(CChunkSync& s, ProfileRecord&, ProfileHeader& h)
{
    for (uint32_t& word : h.anVersion)
        s.U32(word);
    s.U8(h.abVersion[0]);
    s.U8(h.abVersion[1]);
    // Set only when all seven values went through; a version chunk cut short counts as no version
    // chunk.
    h.bVersion = s.Ok();
    return s.Ok();
}

bool SyncIdentifier(CChunkSync& s, ProfileRecord&, ProfileHeader& h)
{
    // The flag follows the last identifier chunk read, so a repeated one that fails clears it
    // again.
    h.bIdentifier = SyncHeaderString(s, h.szIdentifier);
    return h.bIdentifier;
}

bool SyncLanguage(CChunkSync& s, ProfileRecord&, ProfileHeader& h)
{
    return SyncHeaderString(s, h.szLanguage);
}

bool SyncName(CChunkSync& s, ProfileRecord& r, ProfileHeader&)
{
    CChunk* chunk = s.GetChunk();
    if (!s.Ok())
        return false;
    // The name is written straight from the record; WriteProfile leaves this chunk out for an
    // empty name.
    if (s.IsSaving())
        return s.Check(chunk->WriteStringW(r.szName, true));
    // Read into a local first, so that a failed read or a name over the limit leaves the record's
    // name alone. A name of 259 units is kept, one of 260 is refused.
    char16_t* name = nullptr;
    if (!chunk->ReadStringW(&name, true) || StrLengthW(name) > PROFILE_NAME_MAX) {
        QFREE(name);
        return s.Fail();
    }
    // The old name may be freed only now that success is certain. ReadProfile passes a plain copy
    // of the record that shares this pointer, and it copies the result back only on success;
    // freeing earlier would leave the real record with a dangling name.
    QFREE(r.szName);
    r.szName = name;
    return true;
}

bool SyncTime(CChunkSync& s, ProfileTime& t)
{
    s.Float(t.fTicks);
    s.U8(t.nMinutes);
    s.U8(t.nHours);
    s.U32(t.nDays);
    // The range is checked when loading only; a save writes the time as it stands.
    return s.Check(s.IsSaving() || ValidTime(t));
}

bool SyncPlayTime(CChunkSync& s, ProfileRecord& r, ProfileHeader&)
{
    return SyncTime(s, r.playTime);
}

bool SyncLastPlayed(CChunkSync& s, ProfileRecord& r, ProfileHeader&)
{
    ProfileDate& d = r.lastPlayed;
    // The month takes one byte in the file but two in the record, so it passes through a local of
    // the file's width. Day and year keep their two bytes.
    uint8_t month = (uint8_t)d.nMonth;
    s.U8(d.nSecond);
    s.U8(d.nMinute);
    s.U8(d.nHour);
    s.Bytes(&d.nDay, 2);
    s.U8(month);
    s.Bytes(&d.nYear, 2);
    d.nMonth = month;
    return s.Ok();
}

bool SyncGames(CChunkSync& s, ProfileRecord& r, ProfileHeader&)
{
    s.U8(r.bInProgress);
    s.U32(r.nGamesCompleted);
    s.U32(r.nOptions);
    // Checked in both directions: a record whose flag is above 1 makes the save fail too.
    return s.Check(r.bInProgress <= 1);
}

bool SyncChapters(CChunkSync& s, ProfileRecord&, ProfileHeader& h)
{
    // These go to the header and not to the record, because ReadProfile must compare both words
    // before it decides whether the saved flag may be taken over.
    s.U32(h.anChapters[0]);
    s.U32(h.anChapters[1]);
    s.U8(h.bChaptersFlag);
    return s.Ok();
}

bool SyncProgress(CChunkSync& s, ProfileRecord& r, ProfileHeader& h)
{
    // When loading, the scene must name an existing object: with 40 objects, 39 passes and 40
    // fails the chunk. The chapters manager's own data follows these two values in the same chunk.
    s.U32(r.nScene);
    s.Index(r.nChapter, h.nChapterCount);
    // A world without objects yet indexes nothing with the scene.
    if (s.IsLoading() && s.Check(h.nObjectCount == 0 || r.nScene < h.nObjectCount))
        h.pProgress = s.GetChunk();
    return s.Ok();
}

bool SyncHold(CChunkSync& s, ProfileRecord& r, ProfileHeader&)
{
    s.U8(r.bHold);
    s.U8(r.bHoldSecond);
    return s.Ok();
}

// One routine per chunk id serves both directions, so a new header chunk needs one routine and one
// row.
struct HeaderChunkRow {
    int32_t nId;
    bool (*pfnSync)(CChunkSync& sync, ProfileRecord& record, ProfileHeader& header);
};

// In the order a save writes them.
const HeaderChunkRow HeaderChunkTable[] = {
    {PROFILE_CHUNK_VERSION, SyncVersion},     {PROFILE_CHUNK_IDENTIFIER, SyncIdentifier},
    {PROFILE_CHUNK_LANGUAGE, SyncLanguage},   {PROFILE_CHUNK_NAME, SyncName},
    {PROFILE_CHUNK_PLAY_TIME, SyncPlayTime},  {PROFILE_CHUNK_LAST_PLAYED, SyncLastPlayed},
    {PROFILE_CHUNK_GAMES, SyncGames},         {PROFILE_CHUNK_CHAPTERS, SyncChapters},
    {PROFILE_CHUNK_PROGRESS, SyncProgress},   {PROFILE_CHUNK_HOLD, SyncHold},
};

// NULL for an id that is no header chunk; ReadProfile's header pass steps over those, and the game
// state's chunks are handled later by ReadState.
const HeaderChunkRow* FindHeaderRow(int32_t id)
{
    for (const HeaderChunkRow& row : HeaderChunkTable)
        if (row.nId == id)
            return &row;
    return nullptr;
}

// Reading a chunk's data again from its start.
void RewindData(CChunk* chunk)
{
    // The header pass in ReadProfile has already read the kind and version words of object chunks.
    // Without going back, the next read would start behind them and take the name's bytes for the
    // kind.
    if (CStreamStatic* data = chunk->GetDataStream())
        data->Seek(0, STREAM_SEEK_SET);
}

// ---------------------------------------------------------------------------------------------
// Game state

// What the routines of the game state's chunks work with.
struct ProfileState {
    // The pointers are borrowed for the length of one save or load; nothing here is freed by it.
    CProfileServices* services;
    CProfileObjects* objects;
    CChunkDocument* document;
    // Used by SyncScripts when loading; WriteState passes -1 because saving loads no script.
    int32_t chapter;   // the profile's chapter, for the scripts it loads
};

// Saving: the chunk is NULL and the routine makes its own chunks in the document.
typedef QSTATUS (*PFN_SYNCSTATE)(ProfileState& state, CChunk* chunk, bool saving);

// One manager's chunk, through the world's row of that manager; a world without that manager saves
// no chunk and skips a saved one.
template <int32_t Id>
QSTATUS SyncManagerChunk(ProfileState& state, CChunk* chunk, bool saving)
{
    // The id is a template argument so that each manager gets a plain function whose address fits
    // in the table. Having no services counts as success, like having no such manager.
    return state.services ? state.services->SyncManagerChunk(Id, state.document, chunk, saving) : QS_OK;
}
// A row for a single id: first and last are the same.
#define MANAGER_ROW(id) {id, id, SyncManagerChunk<id>}

// Chunk 20000 per object (kind, state version, name, the object's state) with a 20001 child per
// element (name, the element's state). An object or element the scene lacks, or an object of
// another kind or state version, is skipped; a failing object or element stops the load.
QSTATUS SyncObjects(ProfileState& state, CChunk* chunk, bool saving)
{
    // Objects and elements are matched by name, not by position, so a save still fits after the
    // scene's objects have been reordered.
    CProfileObjects* objects = state.objects;
    if (saving) {
        for (int32_t i = 0; i < objects->GetCount(); i++) {
            CChunk* c = state.document->CreateChunk(PROFILE_CHUNK_OBJECT, nullptr);
            CChunkSync s(c, true);
            uint32_t kind = (uint32_t)objects->GetKind(i), version = objects->GetStateVersion((int32_t)kind);
            // The cast only suits StringA, which takes the same changeable pointer for reading and
            // writing.
            char* name = const_cast<char*>(objects->GetName(i));
            s.U32(kind);
            s.U32(version);
            if (!s.StringA(name, true) || QFailed(objects->SaveObject(i, state.document, c)))
                return QS_FAIL;
            for (uint32_t e = 0; e < objects->GetElementCount(i); e++) {
                // Created with the object's chunk as parent, so the reader meets it while walking
                // that object's children.
                CChunk* ec = state.document->CreateChunk(PROFILE_CHUNK_ELEMENT, c);
                CChunkSync es(ec, true);
                char* elementName = const_cast<char*>(objects->GetElementName(i, e));
                // The name must come before the element's state, since the reader needs it to find
                // the element the rest belongs to.
                if (!es.StringA(elementName, true) || QFailed(objects->SaveElement(i, state.document, ec, e)))
                    return QS_FAIL;
            }
        }
        return QS_OK;
    }

    RewindData(chunk);
    CChunkSync s(chunk, false);
    uint32_t kind = 0, version = 0;
    char* name = nullptr;
    s.U32(kind);
    s.U32(version);
    s.StringA(name, true);
    // The lookup is made only when kind, version and name were all read; the name is then freed
    // before any return.
    int32_t object = s.Ok() ? objects->FindObject(name) : -1;
    QFREE(name);
    if (!s.Ok())
        return QS_FAIL;
    // Success, not failure: skipping one object must not stop the load. In a normal load
    // ReadProfile has already turned a differing state version into a restart, so what this mostly
    // meets is an object that is gone or has changed kind.
    if (object < 0 || objects->GetKind(object) != (int32_t)kind ||
        objects->GetStateVersion((int32_t)kind) != version)
        return QS_OK;
    QSTATUS result = objects->LoadObject(object, chunk);
    // The object's own state is loaded before its elements. If that failed, the loop ends after
    // fetching the first child and no element is touched.
    for (CChunk* child = chunk->ReadFirstChild(); child && QSucceeded(result); child = chunk->ReadNextChild()) {
        // Other child chunks are passed over here; SaveObject is given the same parent chunk and
        // may place children of its own under it.
        if (child->GetId() != PROFILE_CHUNK_ELEMENT)
            continue;
        CChunkSync es(child, false);
        char* elementName = nullptr;
        if (!es.StringA(elementName, true))
            return QS_FAIL;
        int32_t element = objects->FindElement(object, elementName);
        QFREE(elementName);
        // An element the object no longer has leaves the result as it was, and the loop goes on.
        if (element >= 0)
            result = objects->LoadElement(object, child, (uint32_t)element);
    }
    return result;
}

typedef QSTATUS (CScriptBase::*PFN_SCRIPTSTATE)(CChunk* chunk);
// The save and load sides of one script chunk, called on the script that the chunk's index names.
struct ScriptChunkRow {
    int32_t nId;
    PFN_SCRIPTSTATE pfnSave;
    PFN_SCRIPTSTATE pfnLoad;
};
const ScriptChunkRow ScriptChunkTable[] = {
    {PROFILE_CHUNK_SCRIPT_GLOBALS, &CScriptBase::SaveGlobals, &CScriptBase::LoadGlobals},
    {PROFILE_CHUNK_SCRIPT_FRAMES, &CScriptBase::SaveFrames, &CScriptBase::LoadFrames},
    {PROFILE_CHUNK_SCRIPT_SYNCHRONIZED, &CScriptBase::SaveSynchronized, &CScriptBase::LoadSynchronized},
};

// Chunks 30001 to 30003: for every object whose script is loaded, its index and the script's
// globals, then frames, then synchronized data. Reading loads the object's script for the
// profile's chapter first.
QSTATUS SyncScripts(ProfileState& state, CChunk* chunk, bool saving)
{
    CProfileObjects* objects = state.objects;
    if (saving) {
        // The outer loop runs over the chunk kinds, so two loaded scripts give 30001, 30001,
        // 30002, 30002, 30003, 30003. As a load follows file order, the globals of all scripts are
        // back before the frames of the first one are read.
        for (const ScriptChunkRow& row : ScriptChunkTable) {
            for (int32_t i = 0; i < objects->GetCount(); i++) {
                // Objects without a loaded script write no chunk, so a load does not load scripts
                // for them either.
                CScriptBase* script = objects->GetLoadedScript(i);
                if (!script)
                    continue;
                CChunk* c = state.document->CreateChunk(row.nId, nullptr);
                CChunkSync s(c, true);
                if (!s.I32(i) || QFailed((script->*row.pfnSave)(c)))
                    return QS_FAIL;
            }
        }
        return QS_OK;
    }
    RewindData(chunk);
    CChunkSync s(chunk, false);
    int32_t index = -1;
    // Scripts are saved by position in the object list, unlike objects, which go by name. The
    // index must be checked before LoadScript uses it, and a negative one names no object.
    if (!s.Index(index, (uint32_t)objects->GetCount()) || index < 0 ||
        QFailed(objects->LoadScript(index, state.chapter)))
        return QS_FAIL;
    // Asked again after LoadScript because its success does not show that the object now has a
    // script; with none, the chunk cannot be applied and the load fails.
    CScriptBase* script = objects->GetLoadedScript(index);
    for (const ScriptChunkRow& row : ScriptChunkTable)
        if (row.nId == chunk->GetId())
            return script ? (script->*row.pfnLoad)(chunk) : QS_FAIL;
    return QS_OK;
}

// Both ends of the range belong to it. SyncScripts covers three ids with one row, so a save calls
// it once and it writes all three kinds itself.
struct ProfileStateRow {
    int32_t nFirstId;
    int32_t nLastId;
    PFN_SYNCSTATE pfnSync;
};

// The game state's chunks in the order a save writes them; a manager that keeps nothing still
// writes its empty chunk.
const ProfileStateRow ProfileStateTable[] = {
    MANAGER_ROW(DRAGDROP_CHUNK_ID),
    {PROFILE_CHUNK_OBJECT, PROFILE_CHUNK_OBJECT, SyncObjects},
    MANAGER_ROW(PROFILE_CHUNK_OBJECTS_MANAGER),
    {PROFILE_CHUNK_SCRIPT_GLOBALS, PROFILE_CHUNK_SCRIPT_SYNCHRONIZED, SyncScripts},
    MANAGER_ROW(SCRIPT_CHUNK_ID),
    MANAGER_ROW(COMMAND_CHUNK_ID),
    MANAGER_ROW(POPUP_CHUNK_ID),
    MANAGER_ROW(TOOLBOX_CHUNK_ID),
    MANAGER_ROW(ROTATION_PROFILE_CHUNK),
    MANAGER_ROW(POSITION_PROFILE_CHUNK),
    MANAGER_ROW(SCALING_PROFILE_CHUNK),
    MANAGER_ROW(TIMER_CHUNK_ID),
    MANAGER_ROW(FADE_PROFILE_CHUNK),
    MANAGER_ROW(SHADER_PROFILE_CHUNK),
    MANAGER_ROW(SPLASH_PROFILE_CHUNK),
    MANAGER_ROW(PARTICULES_PROFILE_CHUNK),
    MANAGER_ROW((int32_t)SURROUND_CHUNK_ID),
    MANAGER_ROW(TUTO_CHUNK_ID),
    MANAGER_ROW(OBJECTIVES_CHUNK_ID),
    MANAGER_ROW(CURSORS_PROFILE_CHUNK),
};

// NULL for an id outside the ranges of all rows, which is how ReadState steps over the header
// chunks in the same list.
const ProfileStateRow* FindStateRow(int32_t id)
{
    for (const ProfileStateRow& row : ProfileStateTable)
        if (id >= row.nFirstId && id <= row.nLastId)
            return &row;
    return nullptr;
}

// The top-level chunks of a document read whole; false when its chunk tree is broken or any
// byte lies after its last chunk (a file cut inside a chunk).
bool ReadChunkTree(CChunkDocument* document, std::vector<CChunk*>& chunks)
{
    // A document without a first chunk counts as broken, so an empty file is refused.
    CChunk* first = document->ReadFirstChunk();
    if (!first || QFailed(document->LoadTree(first)))
        return false;
    CFIFOList* list = document->GetChunks();
    uint64_t covered = 0;
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext()) {
        chunks.push_back((CChunk*)v);
        // Top-level sizes are added up to be compared with the stream. Two chunks of 40 and 60
        // bytes cover a stream of 100; in one of 104, four bytes belong to no chunk and the
        // document is refused.
        covered += ((CChunk*)v)->GetSize();
    }
    // Measured from the start, so that the bytes left are the whole stream. The chunks put in the
    // list still belong to the document, which must outlive their use.
    CStream* stream = document->GetStream();
    return stream && stream->Seek(0, STREAM_SEEK_SET) && stream->GetBytesLeft() == (int64_t)covered;
}

// Reads the game state's chunks in file order; in restart mode only the scripts' synchronized
// data.
QSTATUS ReadState(ProfileState& state, const std::vector<CChunk*>& chunks, bool restart)
{
    // Applied in the order of the file, not of the table; the two agree because WriteState writes
    // by the table.
    for (CChunk* chunk : chunks) {
        int32_t id = chunk->GetId();
        if (restart && id != PROFILE_CHUNK_SCRIPT_SYNCHRONIZED)
            continue;
        // The two modes share no chunk: a normal load restores scripts from their globals and
        // frames and leaves the synchronized data for a restart.
        if (!restart && id == PROFILE_CHUNK_SCRIPT_SYNCHRONIZED)
            continue;
        const ProfileStateRow* row = FindStateRow(id);
        if (!row)
            continue;
        QSTATUS result = row->pfnSync(state, chunk, false);
        // Stops with the state partly replaced; putting it back is up to ReadProfile.
        if (QFailed(result))
            return result;
    }
    return QS_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

QSTATUS CProfileManager::WriteState(CChunkDocument* document)
{
    // The NULL chunk and the saving flag make each routine create its own top-level chunks. The
    // first failure ends the save, leaving a partly filled document.
    ProfileState state = {m_pServices, m_pObjects, document, -1};
    for (const ProfileStateRow& row : ProfileStateTable)
        if (QFailed(row.pfnSync(state, nullptr, true)))
            return Report(m_pContext, __LINE__);
    return QS_OK;
}

// Fills a header with the fixed values, sends it and the record through the header table, then
// adds the game state. Chunks are only created in the document here; the caller saves it.
QSTATUS CProfileManager::WriteProfile(ProfileRecord* record, CChunkDocument* document)
{
    CManagedWorld* world = static_cast<CManagedWorld*>(m_pContext->m_pWorld);
    if (!record || !document || !world || !m_pServices || !m_pObjects)
        return Report(m_pContext, __LINE__);
    CChaptersManager* chapters = m_pServices->GetChapters();
    ProfileHeader h;
    uint32_t firstId = 0, secondId = 0;
    m_pServices->GetConstructionIds(&firstId, &secondId);
    const uint32_t version[5] = {PROFILE_VERSION_WORD, PROFILE_FORMAT_WORD, PROFILE_ENGINE_WORD,
                                 PROFILE_CONSTRUCTION_WORD, firstId};
    // The order matches the indices ReadProfile compares: the first identification word is number
    // 4.
    std::memcpy(h.anVersion, version, sizeof(version));
    h.abVersion[0] = 1;
    h.abVersion[1] = 2;
    char identifier[64];
    world->UniqueIdentifier(identifier, sizeof(identifier));
    // Copied because the header's destructor frees it and the source is an array on the stack.
    h.szIdentifier = StrDuplicateA(identifier);
    // The strings manager decides the language when there is one, else the shared block does. A
    // number outside the language table is saved as an empty name.
    uint32_t language = world->m_pStringsManager ? world->m_pStringsManager->GetLanguage()
                                                 : (uint32_t)m_pContext->m_pSharedInfos->m_nLanguage;
    h.szLanguage = StrDuplicateWToA(language < LANGUAGE_COUNT ? LanguageTable[language].szName : u"");
    h.anChapters[0] = PROFILE_VERSION_WORD;
    h.anChapters[1] = secondId;
    h.bChaptersFlag = record->bChaptersFlag;
    // Reported apart from the general failure, and before any chunk has been created.
    if (!h.szIdentifier || !h.szLanguage) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }

    for (const HeaderChunkRow& row : HeaderChunkTable) {
        // A profile without a name has no name chunk.
        if (row.nId == PROFILE_CHUNK_NAME && StrLengthW(record->szName) == 0)
            continue;
        // A NULL parent makes it a top-level chunk, the kind ReadChunkTree collects.
        CChunk* chunk = document->CreateChunk(row.nId, nullptr);
        CChunkSync s(chunk, true);
        if (!row.pfnSync(s, *record, h))
            return Report(m_pContext, __LINE__);
        // Must follow the row's routine, so that the chapters manager's data lies behind the scene
        // and chapter in the progress chunk.
        if (row.nId == PROFILE_CHUNK_PROGRESS && chapters && QFailed(chapters->SaveToProfile(document, chunk)))
            return Report(m_pContext, __LINE__);
    }
    return WriteState(document);
}

// ---------------------------------------------------------------------------------------------
// Reading

QSTATUS CProfileManager::ReadProfile(ProfileRecord* record, CChunkDocument* document, bool headerOnly)
{
    // Runs in stages: chunk tree, header chunks, whose game it is, whether its content still fits,
    // then the game state. The world's state is replaced in the last stage only.
    CManagedWorld* world = static_cast<CManagedWorld*>(m_pContext->m_pWorld);
    if (!record || !document || !world || !m_pServices || !m_pObjects)
        return Report(m_pContext, __LINE__);
    CChaptersManager* chapters = m_pServices->GetChapters();
    uint32_t firstId = 0, secondId = 0;
    m_pServices->GetConstructionIds(&firstId, &secondId);
    // Restart mode keeps the record's chapter, skips the content checks and later loads only the
    // scripts' synchronized data.
    bool restart = record->bRestartMode != 0;
    // Dropped first because a profile without a name has no name chunk; the old name would
    // otherwise survive the read.
    QFREE(record->szName);
    record->szName = nullptr;
    // In restart mode the chapter the game restarts at stays.
    if (!restart)
        record->nChapter = -1;

    // Cleared so that a reason left by an earlier read is not taken for this one's.
    m_szRefusal[0] = 0;
    std::vector<CChunk*> chunks;
    if (!ReadChunkTree(document, chunks))
        return Refuse(__LINE__, "the chunk tree is broken", 0);

    // The header chunks, each read whole before anything is decided; a chunk that cannot be
    // read changes nothing of the record.
    ProfileHeader h;
    // Must be set before the loop, since SyncProgress checks the scene and chapter against these
    // counts.
    h.nObjectCount = (uint32_t)m_pObjects->GetCount();
    h.nChapterCount = chapters ? (uint32_t)chapters->GetChapterCount() : 0;
    int32_t broken = 0;  // the first chunk that could not be read
    bool otherKindVersion = false;
    // Goes through the whole list even after a broken chunk, so that a foreign file is recognised
    // as such wherever its version and identifier chunks lie.
    for (CChunk* chunk : chunks) {
        int32_t id = chunk->GetId();
        CChunkSync s(chunk, false);
        // Only kind and version are looked at here. One object of another state version is enough
        // to ask for a restart below; one of the current version marks the save as holding game
        // data.
        if (id == PROFILE_CHUNK_OBJECT && !restart) {
            uint32_t kind = 0, version = 0;
            if (!s.U32(kind) || !s.U32(version))
                broken = broken ? broken : id;
            else if (m_pObjects->GetStateVersion((int32_t)kind) != version)
                otherKindVersion = true;
            else
                record->bHasGameData = 1;
            continue;
        }
        const HeaderChunkRow* row = FindHeaderRow(id);
        if (!row || (restart && id == PROFILE_CHUNK_PROGRESS))
            continue;
        // A plain copy takes the changes, so a chunk that fails halfway leaves the record
        // untouched. The name pointer is shared by both, which works because SyncName frees the
        // old name on success only.
        ProfileRecord read = *record;
        if (row->pfnSync(s, read, h))
            *record = read;
        else
            broken = broken ? broken : id;
    }

    // A file that is not this game's: nothing of it is kept, not even its chapter.
    char identifier[64];
    world->UniqueIdentifier(identifier, sizeof(identifier));
    // The first test that applies gives the reason. These come before the broken chunk is
    // reported, so a file of another game with unreadable chunks is still refused as foreign.
    const char* foreign = !h.bVersion                                ? "no version chunk"
                          : h.anVersion[0] != PROFILE_VERSION_WORD   ? "the version word is not 200"
                          : !h.bIdentifier || !h.szIdentifier        ? "no identifier chunk"
                          : std::strcmp(h.szIdentifier, identifier)  ? "the identifier is another game's"
                                                                     : nullptr;
    if (foreign) {
        // Applies in restart mode too, where the chapter was kept until now.
        record->nChapter = -1;
        return Refuse(__LINE__, foreign, 0);
    }
    if (broken)
        return Refuse(__LINE__, "a chunk could not be read", broken);

    if (!restart) {
        // Content of another version: the game restarts at a chapter.
        QSTATUS content = QS_OK;
        // The chapters chunk is compared only when the manager's flag is set; otherwise its words
        // and saved flag are left aside.
        if (chapters && chapters->GetChapterFlag()) {
            if (h.anChapters[0] != PROFILE_VERSION_WORD ||
                h.anChapters[1] != secondId) {
                // With other chapters the saved chapter number may mean something else, so the
                // restart goes to chapter 0 and not to the saved one.
                record->bChaptersFlag = 0;
                record->nChapter = 0;
                content = ChapterRestartStatus(0);
            } else {
                record->bChaptersFlag = h.bChaptersFlag;
            }
        }
        // Skipped when a restart at chapter 0 is already decided, so the saved chapter cannot
        // replace it. Here the chapters themselves still fit, so the restart keeps the saved
        // chapter: for chapter 2 the status is 0x80020003.
        if (QSucceeded(content) &&
            (h.anVersion[1] != PROFILE_FORMAT_WORD ||
             h.anVersion[4] != firstId || otherKindVersion))
            content = ChapterRestartStatus(record->nChapter);
        // The chapters' data is examined last, once the version words and object versions agree. A
        // restart status from it is passed on as it is; another failure refuses the file.
        if (QSucceeded(content) && h.pProgress && chapters) {
            content = chapters->CheckProfile(h.pProgress);
            if (QFailed(content) && !IsRestartStatus(content))
                return Refuse(__LINE__, "the chapters' data does not fit", PROFILE_CHUNK_PROGRESS);
        }
        // A restart status counts as a failure, so this returns before the world is touched, with
        // the header values already in the record.
        if (QFailed(content)) {
            m_pContext->m_nLastError = content;
            return content;
        }
    }
    // The header listing has passed the same checks as a full load up to here, so both judge a
    // file's header alike.
    if (headerOnly)
        return QS_OK;

    // The game state, over the state the world has now: a load that fails puts that back.
    ProfileState state = {m_pServices, m_pObjects, nullptr, record->nChapter};
    // Holds the world's present state as a chunk document in memory, taken before the first chunk
    // of the file is applied.
    CStreamStatic snapshot(PROFILE_BUILD_FLAGS, nullptr, 0, 0);
    bool saved = QSucceeded(snapshot.Open());
    if (saved) {
        // The document lives in its own block, so it is gone before the stream is read or closed.
        CChunkDocument before(&snapshot, 0);
        saved = QSucceeded(WriteState(&before)) && before.Save();
    }
    // Without a complete snapshot a failed load could not be undone, so none is started.
    if (!saved) {
        snapshot.Close();
        return Report(m_pContext, __LINE__);
    }
    state.document = document;
    QSTATUS result = ReadState(state, chunks, restart);
    if (QFailed(result)) {
        // Reads over the snapshot's buffer, which is why the snapshot is closed only after this
        // stream.
        CStreamStatic back(STREAM_MEMORY | STREAM_READ, snapshot.GetBuffer(), snapshot.GetSize(), 0);
        std::vector<CChunk*> previous;
        if (QSucceeded(back.Open())) {
            CChunkDocument before(&back, 0);
            state.document = &before;
            // The old state's scripts belong to the chapter the world is in, not to the one named
            // by the file that failed.
            state.chapter = chapters ? chapters->GetCurrentChapter() : -1;
            if (snapshot.GetSize() && ReadChunkTree(&before, previous))
                ReadState(state, previous, false);
        }
        back.Close();
    }
    snapshot.Close();
    // Running out of memory says nothing about the file, so it is returned without noting a
    // refusal.
    if (QFailed(result))
        return result == QS_OUTOFMEMORY ? QS_OUTOFMEMORY : Refuse(__LINE__, "the game state could not be loaded", 0);
    return QS_OK;
}

// The text is cut to the size of m_szRefusal. A chunk of 0 means that no single chunk is to blame;
// with 10005 the text becomes "a chunk could not be read: chunk 10005".
QSTATUS CProfileManager::Refuse(int line, const char* check, int32_t chunk)
{
    if (chunk)
        StrFormatA(m_szRefusal, sizeof(m_szRefusal), "%s: chunk %d", check, chunk);
    else
        StrFormatA(m_szRefusal, sizeof(m_szRefusal), "%s", check);
    // Logs the line of the check that failed, handed in by the caller, not the line of this call.
    return Report(m_pContext, line);
}
