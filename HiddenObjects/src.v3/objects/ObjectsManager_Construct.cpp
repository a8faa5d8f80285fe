// The objects manager's construction: the scene construction file, the kind factory, the
// objects' first load and the lookups by name, by kind and by "@object@element".
#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/SceneChange.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "QualtroUtils/Dichotomy.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Builds the game's objects from the construction file: a version, three ids, the chapters, then a
// table of objects made by kind. Each object then loads its own data and element infos, and a
// sorted name index is built last, because it needs the names. The lookups use that index, or a
// plain search while there is none, and ResolveElementReference builds on them to turn a text into
// an object and an element.
constexpr uint16_t CONSTRUCTION_VERSION = 495;
// Kind, object index and construction value of each object.
constexpr uint64_t OBJECT_ENTRY_SIZE = 12;
// Longest object or element name of an element reference.
constexpr size_t REFERENCE_NAME_MAX = 255;

// Gives an empty name for a missing object or name, so strcmp never receives null. Index and
// search both use it and so agree on the order.
const char* ObjectName(const CObjectsBase* object)
{
    return object && object->m_pszName ? object->m_pszName : "";
}

// Why an object's element-info file could not be read: another version, a file that is not
// there, or a damaged one.
const char16_t* ElementInfoProblem(CObjectsBase* object, WorldContext* ctx, const char16_t* name, QSTATUS read)
{
    // Wrong data is known from the status. For the rest the file is opened once more: if that
    // works the file is there and must be damaged. After the close the pointer is only compared
    // with null.
    if (read == QS_INVALIDDATA)
        return CONSTRUCTION_CHANGED;
    QSTATUS status = QS_OK;
    CStream* stream = OpenObjectFile(ctx, object->Services()->GetObjectFileSource(), name, &status);
    CloseObjectFile(stream);
    return stream ? WORLD_DAMAGED_FILE : WORLD_MISSING_FILE;
}

}  // namespace

// The rows follow the order of the indices in the construction file: LoadObjects pairs value k
// with row k, so reordering the rows changes which object each member names.
const SpecialObjectRow SpecialObjectTable[SPECIAL_OBJECT_COUNT] = {
    {&CObjectsManager::m_nMenuObject, OBJECT_KIND_MENU},     {&CObjectsManager::m_nLabelsObject, OBJECT_KIND_LABELS},
    {&CObjectsManager::m_nPopupsObject, OBJECT_KIND_POPUPS}, {&CObjectsManager::m_nToolboxObject, OBJECT_KIND_TOOLBOX},
    {&CObjectsManager::m_nTutoObject, OBJECT_KIND_TUTO},     {&CObjectsManager::m_nHintObject, OBJECT_KIND_HINT},
    {&CObjectsManager::m_nEffectsObject, OBJECT_KIND_EFFECTS},
};

// -1 means the game has no such object and fits any valid row. Other indices must name an existing
// object of the row's kind.
bool CObjectsManager::FitsSpecialObject(uint32_t row, int32_t index) const
{
    const CObjectsBase* object = GetObject(index);
    return row < SPECIAL_OBJECT_COUNT &&
           (index == -1 || (object && object->m_nKind == SpecialObjectTable[row].nKind));
}

QSTATUS CObjectsManager::LoadRelease()
{
    WorldContext* ctx = m_pContext;
    CManagedWorld* world = static_cast<CManagedWorld*>(ctx->m_pWorld);
    SharedInfos* shared = ctx->m_pSharedInfos;
    char16_t name[WORLD_TEXT_SIZE];
    uint32_t source = world->GetDataFileSource();
    // For sources 1 and 2 the name carries no folder; otherwise the data folder is put in front.
    if (source == 1 || source == 2)
        StrFormatW(name, WORLD_TEXT_SIZE, u"%s_construct.raw", shared->m_szBaseName);
    else
        StrFormatW(name, WORLD_TEXT_SIZE, u"%s%s_construct.raw", ctx->m_szDataFolder, shared->m_szBaseName);
    CStream* stream = world->OpenConstructionStream(name, CONSTRUCTION_VERSION, world->m_szAppNameNarrow, 1);
    if (!stream) {
        WriteLog(ctx->m_szLogPath, 0, u"# CGameWorldBase::LoadRelease failed! missing file \"%s\"\n", name);
        return QS_FAIL;
    }
    QSTATUS result = QS_OK;
    uint32_t version = 0;
    if (!stream->Read(&version, 4, 1)) {
        result = QS_FAIL;
    } else if (version != CONSTRUCTION_VERSION) {
        ctx->m_nLastError = QS_INVALIDDATA;
        result = QS_INVALIDDATA;
    } else if (!stream->Read(m_nConstructionIds, 4, 3)) {
        result = QS_FAIL;
    } else {
        // The chapters, then the objects, whose count the chapters' first scenes must stay below.
        CChapterAccess* chapters = Chapters();
        // Without a chapter manager the result fails here, which is why the CheckScenes line can
        // use the pointer untested. That check has to wait for LoadObjects, since the object count
        // comes after the chapters.
        result = chapters ? chapters->LoadChapters(stream) : QS_FAIL;
        if (QSucceeded(result))
            result = LoadObjects(stream);
        if (QSucceeded(result) && QFailed(chapters->CheckScenes((uint32_t)m_nObjectCount)))
            result = QS_INVALIDDATA;
        if (QSucceeded(result))
            result = PostLoadObjects();
        if (QSucceeded(result))
            result = BuildNameIndex();
    }
    stream->Close();
    delete stream;
    // A file read on the way (an object's element infos) names itself.
    if (QFailed(result) && result != QS_OUTOFMEMORY && !ctx->m_szLastError[0])
        WorldSetFileError(ctx, CONSTRUCTION_INVALID, name);
    // Callers see only success, QS_INVALIDDATA or QS_FAIL. Running out of memory is folded into
    // QS_FAIL and can be told apart by m_nLastError.
    if (QFailed(result) && result != QS_INVALIDDATA)
        result = QS_FAIL;
    return result;
}

QSTATUS CObjectsManager::LoadObjects(CStream* stream)
{
    ReleaseObjects();
    uint32_t count = 0;
    int32_t specials[SPECIAL_OBJECT_COUNT];
    if (!stream->Read(&count, 4, 1) || !stream->Read(specials, 4, SPECIAL_OBJECT_COUNT))
        return QS_FAIL;
    // The count is checked against the bytes left before memory is taken for it: 1000 objects need
    // 12000 bytes. The product is formed in 64 bits so that a huge count cannot wrap to a small
    // size.
    const int64_t left = stream->GetBytesLeft();
    if (left < 0 || (uint64_t)count * OBJECT_ENTRY_SIZE > (uint64_t)left)
        return QS_FAIL;
    if (count) {
        m_ppObjects = (CObjectsBase**)QCALLOC(count, sizeof(CObjectsBase*));
        if (!m_ppObjects) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t entry[3];
        if (!stream->Read(entry, 4, 3))
            return QS_FAIL;
        const ObjectTypeRecord* type = FindObjectType((int32_t)entry[0]);
        if (!type)
            return QS_FAIL;
        // Files and scripts name an object by its position and by its stored index alike.
        if (entry[1] != i)
            return QS_INVALIDDATA;
        CObjectsBase* object = CreateObject(type, (int32_t)i, (int32_t)entry[2]);
        if (!object) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        m_ppObjects[i] = object;
        // Raised object by object, so if a later entry fails the count covers just the objects
        // already made.
        m_nObjectCount = (int32_t)i + 1;
    }
    // All the special indices are checked before the first is stored, so a bad one leaves every
    // member as it was. The check needs the objects and therefore follows their creation.
    for (uint32_t k = 0; k < SPECIAL_OBJECT_COUNT; k++)
        if (!FitsSpecialObject(k, specials[k]))
            return QS_INVALIDDATA;
    for (uint32_t k = 0; k < SPECIAL_OBJECT_COUNT; k++)
        this->*SpecialObjectTable[k].pIndex = specials[k];
    return QS_OK;
}

CObjectsBase* CObjectsManager::CreateObject(const ObjectTypeRecord* type, int32_t objectIndex, int32_t constructValue)
{
    CObjectsManagerServices* services = WorldServices();
    return type && services ? services->CreateObject(type->m_nKind, objectIndex, constructValue) : nullptr;
}

QSTATUS CObjectsManager::PostLoadObjects()
{
    char16_t name[WORLD_TEXT_SIZE];
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        CObjectsBase* object = m_ppObjects[i];
        if (QFailed(object->Load()))
            return QS_FAIL;
        FormatObjectFileName(name, m_pContext, i, u".raw");
        QSTATUS read = object->ReadElementInfos(name);
        if (QFailed(read)) {
            if (read != QS_OUTOFMEMORY)
                WorldSetFileError(m_pContext, ElementInfoProblem(object, m_pContext, name, read), name);
            return QS_FAIL;
        }
        object->UpdateLayerRange();
    }
    // A second loop, so that components are updated only when every object has its element infos.
    for (int32_t i = 0; i < m_nObjectCount; i++)
        if (QFailed(m_ppObjects[i]->UpdateComponents()))
            return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsManager::BuildNameIndex()
{
    // The old index is dropped first, so a failure below leaves none and FindObjectIndex falls
    // back to the plain search. Without objects there is no index either.
    QFREE(m_pNameIndex);
    m_pNameIndex = nullptr;
    if (m_nObjectCount == 0)
        return QS_OK;
    CDichotomy names(m_pContext);
    for (int32_t i = 0; i < m_nObjectCount; i++)
        if (QFailed(names.Add(ObjectName(m_ppObjects[i]), i))) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    m_pNameIndex = names.Sort();
    if (!m_pNameIndex) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

int32_t CObjectsManager::FindObjectIndex(const char* name) const
{
    if (!name || !name[0] || m_nObjectCount <= 0)
        return -1;
    if (!m_pNameIndex) {
        // Objects placed by hand, before any index was built.
        for (int32_t i = 0; i < m_nObjectCount; i++)
            if (std::strcmp(ObjectName(m_ppObjects[i]), name) == 0)
                return i;
        return -1;
    }
    // Bisects the sorted positions. Among five names, the fourth is found by probes 2 and 3. A
    // name before the first probes 2, 1, 0 and one after the last 2, 3, 4; then the probe stops
    // moving and the result is -1. Among equal names, the one met first is returned.
    uint32_t low = 0, high = (uint32_t)m_nObjectCount, probe = high / 2;
    for (;;) {
        const int32_t index = m_pNameIndex[probe];
        const int order = std::strcmp(name, ObjectName(GetObject(index)));
        if (order == 0)
            return index;
        if (order < 0)
            high = probe;
        else
            low = probe;
        const uint32_t next = low + (high - low) / 2;
        if (next == probe)
            return -1;
        probe = next;
    }
}

// A null name matches any object of the kind; the lowest index wins.
int32_t CObjectsManager::FindObjectByKind(const char* name, int32_t kind) const
{
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        const CObjectsBase* object = m_ppObjects[i];
        if (object && object->m_nKind == kind && (!name || std::strcmp(ObjectName(object), name) == 0))
            return i;
    }
    return -1;
}

QSTATUS CObjectsManager::ResolveElementReference(const char* text, int32_t* objectIndex, int32_t* elementIndex) const
{
    *objectIndex = -1;
    *elementIndex = -1;
    // "@door@handle" splits into "door", length 4, and "handle". Only the first two signs count,
    // so a later one belongs to the element's name.
    const char* second = (text && text[0] == '@') ? std::strchr(text + 1, '@') : nullptr;
    if (!second)
        return QS_FAIL;
    const size_t length = (size_t)(second - text - 1);
    const char* element = second + 1;
    // The limit leaves room for the closing zero in the 256-byte buffer. An empty object name
    // passes here, but FindObjectIndex answers it with -1.
    if (length > REFERENCE_NAME_MAX || std::strlen(element) > REFERENCE_NAME_MAX)
        return QS_FAIL;
    char name[REFERENCE_NAME_MAX + 1];
    std::memcpy(name, text + 1, length);
    name[length] = 0;
    *objectIndex = FindObjectIndex(name);
    const CObjectsBase* object = GetObject(*objectIndex);
    if (!object)
        return QS_FAIL;
    *elementIndex = object->FindElementIndex(element);
    // If only the element is unknown the call fails with *objectIndex already set, so callers must
    // go by the status.
    return *elementIndex >= 0 ? QS_OK : QS_FAIL;
}
