/*
 * Plays the game's short sounds from one growable table, in which clicks, object lists and
 * channels refer to an entry by index. Names enter through FindOrAddSound; requests and reference
 * changes only set fields of the entry, and PrepareAllSounds later acts on them by loading,
 * deleting or queuing for fade-out. A sound asked for therefore cannot be played until that pass
 * has run. SetServices has to come before PrepareForRun, which sizes the object records from the
 * object count, and Release returns everything to the empty state.
 */
#include "HiddenObjects/src.v3/sound/SurroundManager.h"

#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr const char16_t* SUBSTITUTE_SOUND = u"sounds/null.wav";
constexpr uint32_t DEBUG_TEXT_FLAGS = 0x110;  // right-aligned, with a shadow

// Appends a value to a growable array; false when memory runs out (the array is kept).
template <class T>
bool Append(T*& array, uint32_t& count, const T& value)
{
    T* grown = (T*)QREALLOC(array, sizeof(T) * (count + 1));
    if (!grown)
        return false;
    array = grown;
    array[count++] = value;
    return true;
}

}  // namespace

// A click index of -1 means no sound: GetSound answers NULL for it, so playing a click before
// PrepareForRun simply gives QS_FAIL.
CSurroundManager::CSurroundManager(WorldContext* context)
    : m_pContext(context),
      m_ppObjects(nullptr),
      m_nObjects(0),
      m_ppSounds(nullptr),
      m_nSounds(0),
      m_nNullClick(-1),
      m_nDefaultClick(-1),
      m_nNegativeClick(-1),
      m_nAbuseClick(-1),
      m_fVolume(1.0f)
{
}

// Release leaves null pointers and zero counts behind, so running it here after an explicit call
// finds nothing left to free.
CSurroundManager::~CSurroundManager() { Release(); }

// ---------------------------------------------------------------------------------------------
// Sound table

int32_t CSurroundManager::FindOrAddSound(const char* name)
{
    if (!name || !name[0])
        return -1;
    for (uint32_t i = 0; i < m_nSounds; i++)
        if (StrCompareA(m_ppSounds[i]->szName, name) == 0)
            return (int32_t)i;
    // Zeroed memory makes the new entry unreferenced, unrequested, in the waiting state and
    // without a sound object. Both allocations are tried before the test, so the single failure
    // branch frees whichever one succeeded.
    SurroundSound* sound = (SurroundSound*)QCALLOC(1, sizeof(SurroundSound));
    char* copy = StrDuplicateA(name);
    if (!sound || !copy || !Append(m_ppSounds, m_nSounds, sound)) {
        if (sound)
            QFREE(sound);
        if (copy)
            QFREE(copy);
        return -1;
    }
    sound->fLevel = 1.0f;
    sound->szName = copy;
    // Append has already raised the count, so the new entry is the last one: with 5 sounds before
    // the call, the index is 5.
    return (int32_t)m_nSounds - 1;
}

// Only counts down; the sound object itself goes in a later PrepareAllSounds. The test for zero
// matters because nRefs is unsigned: 0 minus 1 would wrap to 4294967295 and the sound would look
// referenced from then on.
void CSurroundManager::DropReference(SurroundSound* sound)
{
    if (sound && sound->nRefs > 0)
        sound->nRefs--;
}

int32_t CSurroundManager::RegisterSound(const char* name, bool alwaysLoaded)
{
    int32_t index = FindOrAddSound(name);
    if (index < 0)
        return -1;
    SurroundSound* sound = m_ppSounds[index];
    sound->nRefs++;
    // For a name already in the table, the latest caller's choice replaces the earlier one.
    sound->bAlwaysLoaded = alwaysLoaded ? 1 : 0;
    sound->nLoadState = SURROUND_LOAD_REQUESTED;
    // The pass covers the whole table, so -1 can also come from another sound that failed to load.
    return QFailed(PrepareAllSounds()) ? -1 : index;
}

QSTATUS CSurroundManager::ReleaseSound(int32_t index)
{
    DropReference(GetSound(index));
    return PrepareAllSounds();
}

// Without a sound object nothing is stored either, so an unprepared entry keeps its earlier level.
// With level 0.5 and a global volume of 0.4, the sound object gets 0.2.
void CSurroundManager::SetSoundLevel(SurroundSound* sound, float level)
{
    if (!sound || !sound->pSound)
        return;
    sound->fLevel = level;
    sound->pSound->SetVolume(level * m_fVolume);
}

// Entries not loaded yet are skipped by SetSoundLevel and pick up the new global volume when
// PrepareAllSounds sets their level.
void CSurroundManager::SetSoundVolume(float volume)
{
    m_fVolume = volume;
    for (uint32_t i = 0; i < m_nSounds; i++)
        SetSoundLevel(m_ppSounds[i], m_ppSounds[i]->fLevel);
}

// Does not load anything: an entry without a sound object gives QS_FAIL. The level goes back to 1
// first, so a sound left quiet by a fade is heard in full.
QSTATUS CSurroundManager::PlaySound(int32_t index)
{
    SurroundSound* sound = GetSound(index);
    if (!sound || !sound->pSound)
        return QS_FAIL;
    SetSoundLevel(sound, 1.0f);
    sound->pSound->Play();
    if (m_pContext->m_pTimerFactor)
        m_pContext->m_pTimerFactor->SkipNextFrame();
    return QS_OK;
}

QSTATUS CSurroundManager::SetClickSound(int32_t* click, const char* name)
{
    int32_t index = FindOrAddSound(name);
    if (index < 0)
        return QS_FAIL;
    // Leaving here keeps the count right when the same name is set twice; the click holds one
    // reference, not two.
    if (index == *click)
        return QS_OK;
    // On the first setting the old index is -1, GetSound gives NULL and DropReference ignores it.
    DropReference(GetSound(*click));
    *click = index;
    m_ppSounds[index]->nLoadState = SURROUND_LOAD_REQUESTED;
    m_ppSounds[index]->nRefs++;
    return QS_OK;
}

QSTATUS CSurroundManager::PrepareSound(int32_t index)
{
    if (SurroundSound* sound = GetSound(index)) {
        // The waiting state also keeps the sound off the fade-out list in PrepareAllSounds, even
        // when no shown object uses it.
        sound->nState = SURROUND_STATE_WAITING;
        sound->nLoadState = SURROUND_LOAD_REQUESTED;
    }
    return QS_OK;
}

// PrepareAllSounds sets bInUse but does not clear it, so without this call sounds of the previous
// scene would still count as used and would not fade out. Loaded sound objects are left alone.
QSTATUS CSurroundManager::ClearSoundFlags()
{
    for (uint32_t i = 0; i < m_nSounds; i++) {
        m_ppSounds[i]->nLoadState = SURROUND_LOAD_NONE;
        m_ppSounds[i]->bInUse = 0;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Objects' sounds

bool CSurroundManager::IsObjectActive(int32_t object) const
{
    CObjectsBase* o = m_services.objects ? m_services.objects->GetObject(object) : nullptr;
    return o && o->m_bShown && o->IsModelLoaded();
}

// Creates the record on first use, unlike GetObjectSounds, which only looks it up. NULL means an
// index out of range or no memory.
SurroundObjectSounds* CSurroundManager::ObjectRecord(int32_t object)
{
    if (object < 0 || (uint32_t)object >= m_nObjects)
        return nullptr;
    if (!m_ppObjects[object])
        m_ppObjects[object] = (SurroundObjectSounds*)QCALLOC(1, sizeof(SurroundObjectSounds));
    return m_ppObjects[object];
}

// Positions count from 1 so that 0 can report failure. With a list of 7 and 3, linking 3 answers
// 2, and linking 9 appends it and answers 3.
uint32_t CSurroundManager::LinkObjectSound(int32_t object, uint32_t sound)
{
    SurroundObjectSounds* record = ObjectRecord(object);
    if (!record)
        return 0;
    for (uint32_t i = 0; i < record->nSounds; i++)
        if (record->pSounds[i] == sound)
            return i + 1;
    return Append(record->pSounds, record->nSounds, sound) ? record->nSounds : 0;
}

QSTATUS CSurroundManager::AddObjectSound(int32_t object, const char* name)
{
    int32_t index = FindOrAddSound(name);
    if (index < 0 || LinkObjectSound(object, (uint32_t)index) == 0)
        return QS_FAIL;
    m_ppSounds[index]->nRefs++;
    m_ppSounds[index]->nLoadState = SURROUND_LOAD_REQUESTED;
    return QS_OK;
}

// Neither takes a reference nor asks for loading, so the returned position plays only once
// something else has had the sound prepared.
uint32_t CSurroundManager::AddObjectClickSound(int32_t object, const char* name)
{
    int32_t index = FindOrAddSound(name);
    return index < 0 ? 0 : LinkObjectSound(object, (uint32_t)index);
}

QSTATUS CSurroundManager::RequestObjectSounds(int32_t object)
{
    if (SurroundObjectSounds* record = GetObjectSounds(object))
        for (uint32_t i = 0; i < record->nSounds; i++)
            PrepareSound((int32_t)record->pSounds[i]);
    return QS_OK;
}

QSTATUS CSurroundManager::ReleaseObjectSounds(int32_t object)
{
    if (SurroundObjectSounds* record = GetObjectSounds(object))
        for (uint32_t i = 0; i < record->nSounds; i++)
            DropReference(GetSound((int32_t)record->pSounds[i]));
    return QS_OK;
}

QSTATUS CSurroundManager::PlayObjectSound(int32_t object, uint32_t position)
{
    SurroundObjectSounds* record = GetObjectSounds(object);
    // With 3 sounds, positions 1 to 3 are accepted and read slots 0 to 2; the failure value 0 of
    // LinkObjectSound is refused.
    if (!record || position < 1 || position > record->nSounds)
        return QS_FAIL;
    return PlaySound((int32_t)record->pSounds[position - 1]);
}

QSTATUS CSurroundManager::PlayObjectSoundByName(int32_t object, const char* name)
{
    SurroundObjectSounds* record = GetObjectSounds(object);
    for (uint32_t i = 0; record && name && i < record->nSounds; i++) {
        SurroundSound* sound = GetSound((int32_t)record->pSounds[i]);
        if (sound && StrCompareA(sound->szName, name) == 0)
            return PlaySound((int32_t)record->pSounds[i]);
    }
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Preparing and releasing

void CSurroundManager::StopSound(SurroundSound* sound)
{
    if (sound && sound->pSound)
        sound->pSound->Stop();
}

void CSurroundManager::DeleteSoundObject(SurroundSound* sound)
{
    if (!sound->pSound)
        return;
    // The sound is stopped before the engine deletes it, and the pointer is cleared so that later
    // calls see an unprepared entry.
    sound->pSound->Stop();
    if (CAudioEngine* audio = GetWorldAudioEngine(m_pContext))
        audio->DeleteAudioObject(sound->pSound);
    sound->pSound = nullptr;
}

QSTATUS CSurroundManager::LoadSoundObject(SurroundSound* sound)
{
    const char16_t* log = m_pContext->m_szLogPath;
    char16_t path[WORLD_TEXT_SIZE];
    // Nothing is put between the two parts, so the data folder has to end with its own separator.
    StrFormatW(path, WORLD_TEXT_SIZE, u"%s%S", m_pContext->m_szDataFolder, sound->szName);
    CAudioObject* object = sound->pSound;
    // Each file gets two attempts before it is given up.
    if (QSucceeded(object->LoadFromFile(path, false)) || QSucceeded(object->LoadFromFile(path, false)))
        return QS_OK;
    // The failed object is reset before the other file is tried on it. The missing path is logged
    // before the buffer is reused for the substitute.
    object->Stop();
    object->Release();
    WriteLog(log, 0, u"# CSurroundManager::PrepareAllSounds failed! \"%s\" is missing/badly formatted !!!\n", path);
    StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", m_pContext->m_szDataFolder, SUBSTITUTE_SOUND);
    WriteLog(log, 0, u"# CSurroundManager::PrepareAllSounds substituting \"%s\"\n", path);
    if (QSucceeded(object->LoadFromFile(path, false)) || QSucceeded(object->LoadFromFile(path, false)))
        return QS_OK;
    object->Stop();
    object->Release();
    WriteLog(log, 0, u"# CSurroundManager::PrepareAllSounds substitution failed! \"%s\" must be valid\n",
             SUBSTITUTE_SOUND);
    return QS_FAIL;
}

QSTATUS CSurroundManager::PrepareAllSounds()
{
    CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
    // Without an audio engine the game goes on silently: success is reported and requests stay
    // pending.
    if (!audio)
        return QS_OK;
    // The list is rebuilt below, so a sound that is in use again stops being faded out.
    m_listFadeOut.RemoveAll();

    // Sounds of the channels of the objects on screen are in use.
    for (uint32_t o = 0; o < m_nObjects; o++) {
        SurroundObjectSounds* record = m_ppObjects[o];
        if (!record || !IsObjectActive((int32_t)o))
            continue;
        for (uint32_t c = 0; c < record->nChannels; c++)
            if (SurroundSound* sound = GetSound((int32_t)record->pChannels[c].nSound))
                sound->bInUse = 1;
    }

    // What nothing references goes; what no shown object uses fades out.
    for (uint32_t i = 0; i < m_nSounds; i++) {
        SurroundSound* sound = m_ppSounds[i];
        // A pending request protects a sound even with no references. It becomes prepared below,
        // so with nRefs still 0 the next pass deletes it.
        if (!sound->pSound || sound->nLoadState == SURROUND_LOAD_REQUESTED)
            continue;
        if (sound->nRefs == 0)
            DeleteSoundObject(sound);
        else if (!sound->bInUse && sound->nState != SURROUND_STATE_WAITING)
            m_listFadeOut.AddTail((uintptr_t)sound);
    }

    // What is asked for or always kept is loaded.
    for (uint32_t i = 0; i < m_nSounds; i++) {
        SurroundSound* sound = m_ppSounds[i];
        if (!sound->bAlwaysLoaded && sound->nLoadState != SURROUND_LOAD_REQUESTED)
            continue;
        if (!sound->pSound)
            sound->pSound = audio->CreateAudioObject(AUDIO_FLAG_SHARE, 0);
        if (!sound->pSound) {
            WriteLog(m_pContext->m_szLogPath, 0, u"# CSurroundManager::PrepareAllSounds failed!\n");
            return QS_FAIL;
        }
        // A failure ends the pass at once; this sound and those after it keep their requests, so a
        // later call tries them again.
        if (!sound->pSound->IsLoaded() && QFailed(LoadSoundObject(sound)))
            return QS_FAIL;
        SetSoundLevel(sound, sound->fLevel);
        sound->pSound->SetLooping(sound->bLoop != 0);
        sound->nLoadState = SURROUND_LOAD_PREPARED;
    }
    return QS_OK;
}

QSTATUS CSurroundManager::PrepareForRun()
{
    WorldContext* ctx = m_pContext;
    FreeObjectRecords();
    uint32_t count = m_services.objects ? (uint32_t)m_services.objects->GetObjectCount() : 0;
    if (count) {
        m_ppObjects = (SurroundObjectSounds**)QCALLOC(count, sizeof(SurroundObjectSounds*));
        if (!m_ppObjects) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        // The count is set only after the allocation succeeded, so loops up to m_nObjects never
        // index a null array.
        m_nObjects = count;
    }
    // The member pointer lets one loop fill all four indexes. Only the abuse click may stay at -1.
    static const struct {
        const char16_t* key;
        const char16_t* def;
        int32_t CSurroundManager::*click;
        bool required;
    } clicks[] = {
        {u"NULL_CLICK_FILE_NAME", u"null_click.wav", &CSurroundManager::m_nNullClick, true},
        {u"DEFAULT_CLICK_FILE_NAME", u"default_click.wav", &CSurroundManager::m_nDefaultClick, true},
        {u"NEGATIVE_CLICK_FILE_NAME", u"negative_click.wav", &CSurroundManager::m_nNegativeClick, true},
        {u"ABUSE_CLICK_FILE_NAME", u"", &CSurroundManager::m_nAbuseClick, false},
    };
    for (const auto& c : clicks) {
        char name[WORLD_TEXT_SIZE];
        // Without application parameters the name stays empty, RegisterSound answers -1 and the
        // first required click ends the run with QS_FAIL.
        name[0] = 0;
        if (ctx->m_pAppParams) {
            ctx->m_pAppParams->GetString(u"SOUNDS", c.key, c.def, ctx->m_szScratchPath, WORLD_TEXT_SIZE);
            StrConvertWToA(ctx->m_szScratchPath, name);
        }
        this->*c.click = RegisterSound(name, true);
        if (c.required && this->*c.click < 0)
            return QS_FAIL;
    }
    return PrepareAllSounds();
}

void CSurroundManager::FreeObjectRecord(SurroundObjectSounds* record)
{
    if (!record)
        return;
    if (record->pSounds)
        QFREE(record->pSounds);
    if (record->pChannels)
        QFREE(record->pChannels);
    QFREE(record);
}

void CSurroundManager::FreeObjectRecords()
{
    for (uint32_t o = 0; o < m_nObjects; o++)
        FreeObjectRecord(m_ppObjects[o]);
    if (m_ppObjects)
        QFREE(m_ppObjects);
    m_ppObjects = nullptr;
    m_nObjects = 0;
}

void CSurroundManager::FreeSounds()
{
    for (uint32_t i = 0; i < m_nSounds; i++) {
        SurroundSound* sound = m_ppSounds[i];
        // Must come before the entry is freed, since it reads the sound object from it.
        DeleteSoundObject(sound);
        if (sound->szName)
            QFREE(sound->szName);
        QFREE(sound);
    }
    if (m_ppSounds)
        QFREE(m_ppSounds);
    m_ppSounds = nullptr;
    m_nSounds = 0;
}

QSTATUS CSurroundManager::Release()
{
    for (uintptr_t v = m_listFadeOut.GetFirst(); v; v = m_listFadeOut.GetNext()) {
        SurroundSound* sound = (SurroundSound*)v;
        sound->nState = SURROUND_STATE_WAITING;
        sound->fFade = 0.0f;
        SetSoundLevel(sound, 0.0f);
        StopSound(sound);
    }
    // The list holds pointers to table entries, so it is emptied before FreeSounds frees them.
    m_listFadeOut.RemoveAll();
    FreeObjectRecords();
    // The sound objects go back to the audio engine with their entries.
    FreeSounds();
    // The old indexes would otherwise name whatever sounds fill those slots next.
    m_nNullClick = m_nDefaultClick = m_nNegativeClick = m_nAbuseClick = -1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Debug text

void CSurroundManager::RenderDebug()
{
    IGameTexts* texts = m_services.texts;
    CVessaFont* font = texts ? texts->GetMainFont() : nullptr;
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    if (!font || !shared || !shared->m_bDeveloperMode || !shared->m_bShowLevelLine || !shared->m_bShowObjectText)
        return;
    // The strings table is fetched only when the charset is forced, so a non-null pointer doubles
    // as the flag for converting each line.
    CStringsManager* strings = texts->IsCharsetForced() ? texts->GetStrings() : nullptr;
    const STextStyle& info = shared->m_styleInfos;
    for (uint32_t o = 0; o < m_nObjects; o++) {
        SurroundObjectSounds* record = m_ppObjects[o];
        if (!record || !IsObjectActive((int32_t)o))
            continue;
        for (uint32_t c = 0; c < record->nChannels; c++) {
            SurroundSound* sound = GetSound((int32_t)record->pChannels[c].nSound);
            if (!sound)
                continue;
            char16_t line[WORLD_TEXT_SIZE];
            StrFormatW(line, WORLD_TEXT_SIZE, u"%S%s", GetFileNameA(sound->szName), sound->bLoop ? u"*" : u"");
            if (strings)
                strings->TextToSymbols(line);
            font->DrawText(line, shared->m_fDebugTextX, shared->m_fDebugTextY, 0.0f, DEBUG_TEXT_FLAGS, info.color,
                           info.fHeight, info.fHeight, nullptr, nullptr, 0);
            // The text position is shared, so each line moves it down for whatever is drawn next:
            // from 100 with height 20, two lines leave it at 140.
            shared->m_fDebugTextY += info.fHeight;
        }
    }
}
