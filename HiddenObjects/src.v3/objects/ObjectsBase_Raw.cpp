// The element-info file "%s_object_%d.raw": the object's name and budget values, every element's
// record, the name index, the clip zones, the named positions, the step table and the sounds.
// The file is read whole and checked before anything of the object is replaced.
#include <cstring>
#include <initializer_list>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Parses an element-info block into a temporary SElementInfoFile and swaps its contents into the
// object only once the whole block has passed its checks. ReadElementInfos finds the data by
// source, ReadElementInfosFromMemory runs the readers in file order, and CommitElementInfos takes
// over the pointers. SFieldReader carries the position and the first error through the readers, so
// later reads do nothing after a failure. Half-filled arrays stay attached to the temporary, and
// FreeElementInfoFile releases whatever was not taken over, after success and failure alike.
constexpr uint32_t ELEMENT_INFO_VERSION = 495;
constexpr uint32_t TEXT_SCRATCH_SIZE = 4096;

// Smallest sizes in the file, to bound every count by the bytes left.
constexpr uint64_t TEXT_MIN = 4;
// Three floats and the length field of an empty text, 16 bytes together. A claimed count of 1000
// positions is therefore refused unless 16000 bytes are left.
constexpr uint64_t POSITION_MIN = 12 + TEXT_MIN;
constexpr uint64_t VALUE_MIN = 4 + TEXT_MIN;
constexpr uint64_t ANIMATION_MIN = 4 + 1 + 4 + 4 + 4 + TEXT_MIN;
constexpr uint64_t EXTRA_SIZE = 16;
constexpr uint64_t ZONE_MIN = TEXT_MIN + 4 + 1 + 16;
// An element with its name, its first position, rotation and scale, and a name-index entry.
constexpr uint64_t ELEMENT_MIN = 1 + 4 + 4 + 4 * 13 + TEXT_MIN + 4 * 4 + 1 + 4 + 16 + 4 * 12 + 1 + POSITION_MIN +
                                 2 * VALUE_MIN + 4;

// Little-endian fields over a block; the first failure sticks.
struct SFieldReader {
    // The reader does not own the block, which must outlive it. Texts are copied out, so nothing
    // that was read points back into it.
    const uint8_t* p;
    uint64_t left;
    QSTATUS status = QS_OK;

    // Takes all n bytes or none. On failure the output stays untouched, which is why the callers
    // below preset their values to zero.
    bool Take(void* out, uint64_t n)
    {
        if (status != QS_OK)
            return false;
        if (n > left) {
            status = QS_FAIL;
            return false;
        }
        std::memcpy(out, p, (size_t)n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        Take(b, 4);
        // Assembling the value by shifts makes it independent of the machine's byte order: the
        // bytes EF 01 00 00 give 0x1EF, or 495.
        return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    }
    int32_t I32() { return (int32_t)U32(); }
    float F32()
    {
        const uint32_t bits = U32();
        float f;
        // Copies the bit pattern instead of converting the number, so the stored float comes back
        // exactly.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void Floats(float* out, int n)
    {
        for (int i = 0; i < n; i++)
            out[i] = F32();
    }
    // Keeps an earlier error if there is one and returns false in any case, so that a reader can
    // report and leave in one statement.
    bool Fail(QSTATUS s)
    {
        if (status == QS_OK)
            status = s;
        return false;
    }
    // A count whose items of at least itemMin bytes each fit in what is left.
    bool Count(uint32_t* out, uint64_t itemMin)
    {
        *out = U32();
        if (status != QS_OK)
            return false;
        // The product is formed in 64 bits, so a huge 32-bit count cannot wrap to a small size.
        // The check comes before the callers allocate, which keeps a corrupt count from requesting
        // far more memory than the block could fill. A refused count remains in the output.
        if ((uint64_t)*out * itemMin > left)
            return Fail(QS_INVALIDDATA);
        return true;
    }
    // A text of at most the scratch size; empty gives NULL when allowed, else "".
    bool Text(char** out, bool nullWhenEmpty)
    {
        *out = nullptr;
        const uint32_t length = U32();
        if (status != QS_OK)
            return false;
        // The length excludes a terminator; one is added to the copy. Both limits are tested
        // before allocating, so the Take below has its bytes.
        if (length > TEXT_SCRATCH_SIZE || length > left)
            return Fail(QS_INVALIDDATA);
        if (length == 0 && nullWhenEmpty)
            return true;
        // The caller owns the copy and releases it with QFREE.
        char* text = (char*)QALLOC((size_t)length + 1);
        if (!text)
            return Fail(QS_OUTOFMEMORY);
        Take(text, length);
        text[length] = 0;
        *out = text;
        return true;
    }
};

// Accepts -1 for none, or an index below count. With a count of 0, only -1 passes.
bool IsReference(int32_t value, uint32_t count)
{
    return value == -1 || (value >= 0 && (uint32_t)value < count);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Freeing

void FreeNamedPositions(SNamedPosition* positions, uint32_t count)
{
    // A NULL array is accepted with any count, because a failed read can leave a count without its
    // array.
    if (!positions)
        return;
    for (uint32_t i = 0; i < count; i++)
        QFREE(positions[i].pszName);
    QFREE(positions);
}

void FreeObjectZones(SObjectZone* zones, uint32_t count)
{
    if (!zones)
        return;
    for (uint32_t i = 0; i < count; i++)
        QFREE(zones[i].pszName);
    QFREE(zones);
}

static void FreeNamedValues(SNamedValue* values, uint32_t count)
{
    if (!values)
        return;
    for (uint32_t i = 0; i < count; i++)
        QFREE(values[i].pszName);
    QFREE(values);
}

void FreeSoundNames(CFIFOList* list)
{
    // Each pass frees the head's text and then unlinks it, so the walk starts again from the new
    // head until the list is empty. The stored values are owned text pointers.
    for (uintptr_t v = list->GetFirst(); v; v = list->GetFirst()) {
        QFREE((char*)v);
        list->RemoveCurrent();
    }
}

// Releases what an element owns and clears the pointers and their counts, while plain values such
// as type and bounds stay. With freeAnimations false, the animation array and its count are left
// in place.
void CObjectsBase::FreeElement(SElementInfo* e, bool freeAnimations)
{
    QFREE(e->m_pszName);
    QFREE(e->m_pEffectParams);
    FreeNamedPositions(e->m_pPositions, e->m_nPositionCount);
    FreeNamedValues(e->m_pRotations, e->m_nRotationCount);
    FreeNamedValues(e->m_pScales, e->m_nScaleCount);
    if (freeAnimations && e->m_pAnimations) {
        for (uint32_t i = 0; i < e->m_nAnimationCount; i++)
            QFREE(e->m_pAnimations[i].pszName);
        QFREE(e->m_pAnimations);
        e->m_pAnimations = nullptr;
        e->m_nAnimationCount = 0;
    }
    QFREE(e->m_pExtra);
    QFREE(e->m_pSavedModifiers);
    QFREE(e->m_pGroup);
    if (e->m_pText) {
        e->m_pText->Clear();
        delete e->m_pText;
    }
    if (e->m_pScoreText) {
        e->m_pScoreText->Clear();
        delete e->m_pScoreText;
    }
    e->m_pszName = nullptr;
    e->m_pEffectParams = nullptr;
    e->m_pPositions = nullptr;
    e->m_nPositionCount = 0;
    e->m_pRotations = nullptr;
    e->m_nRotationCount = 0;
    e->m_pScales = nullptr;
    e->m_nScaleCount = 0;
    e->m_pExtra = nullptr;
    e->m_nExtraCount = 0;
    e->m_pSavedModifiers = nullptr;
    e->m_pGroup = nullptr;
    e->m_nGroupCount = 0;
    e->m_pText = nullptr;
    e->m_pScoreText = nullptr;
}

// Frees the array itself as well as what its elements own, so the caller has to drop its pointer
// afterwards.
void CObjectsBase::FreeElements(SElementInfo* array, uint32_t count)
{
    if (!array)
        return;
    for (uint32_t i = 0; i < count; i++)
        FreeElement(GetElementInArray(array, i), true);
    QFREE(array);
}

// Stores a copy, so the caller keeps ownership of name and may free it at once. An empty name, a
// duplicate and an allocation failure are all reported as QS_FAIL.
QSTATUS CObjectsBase::AddUniqueSoundName(CFIFOList* list, const char* name)
{
    if (!name || !name[0])
        return QS_FAIL;
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext())
        if (StrCompareA((const char*)v, name) == 0)
            return QS_FAIL;
    char* copy = StrDuplicateA(name);
    if (!copy)
        return QS_FAIL;
    // Until the list has accepted the copy, it still belongs to this function.
    if (QFailed(list->AddTail((uintptr_t)copy))) {
        QFREE(copy);
        return QS_FAIL;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Reads the named positions of an element, each with its coordinates before its name. On failure
// the array may be partly filled and stays in the output for the caller's cleanup; the zeroed
// allocation keeps the unread names NULL.
bool ReadPositions(SFieldReader& r, SNamedPosition** out, uint32_t* count)
{
    if (!r.Count(count, POSITION_MIN))
        return false;
    if (*count == 0)
        return r.Fail(QS_INVALIDDATA);  // entry 0 is the base position
    *out = (SNamedPosition*)QCALLOC(*count, sizeof(SNamedPosition));
    if (!*out)
        return r.Fail(QS_OUTOFMEMORY);
    for (uint32_t i = 0; i < *count; i++) {
        SNamedPosition& p = (*out)[i];
        p.x = r.F32();
        p.y = r.F32();
        p.z = r.F32();
        if (!r.Text(&p.pszName, true))
            return false;
    }
    return r.status == QS_OK;
}

// Serves both rotations and scales, and leaves a partly filled array to the caller just as
// ReadPositions does.
bool ReadValues(SFieldReader& r, SNamedValue** out, uint32_t* count)
{
    if (!r.Count(count, VALUE_MIN))
        return false;
    if (*count == 0)
        return r.Fail(QS_INVALIDDATA);  // entry 0 is the base value
    *out = (SNamedValue*)QCALLOC(*count, sizeof(SNamedValue));
    if (!*out)
        return r.Fail(QS_OUTOFMEMORY);
    for (uint32_t i = 0; i < *count; i++) {
        (*out)[i].fValue = r.F32();
        if (!r.Text(&(*out)[i].pszName, true))
            return false;
    }
    return r.status == QS_OK;
}

bool ReadAnimations(SFieldReader& r, SElementInfo* e)
{
    if (!r.Count(&e->m_nAnimationCount, ANIMATION_MIN))
        return false;
    // Unlike positions, rotations and scales, animations have no required base entry, so an empty
    // list is valid.
    if (!e->m_nAnimationCount)
        return true;
    e->m_pAnimations = (SNamedAnimation*)QCALLOC(e->m_nAnimationCount, sizeof(SNamedAnimation));
    if (!e->m_pAnimations) {
        e->m_nAnimationCount = 0;
        return r.Fail(QS_OUTOFMEMORY);
    }
    for (uint32_t i = 0; i < e->m_nAnimationCount; i++) {
        SNamedAnimation& a = e->m_pAnimations[i];
        a.nMode = r.I32();
        a.bByte = r.U8();
        a.fSeconds = r.F32();
        a.nFirstFrame = r.U32();
        a.nLastFrame = r.U32();
        if (!r.Text(&a.pszName, true))
            return false;
    }
    return r.status == QS_OK;
}

// Fields of one element up to its name (the fixed head of the record).
bool ReadElementHead(SFieldReader& r, SElementInfo* e, uint32_t count)
{
    // The order of these reads is the file's layout; moving one shifts every field after it.
    e->m_cKindByte = r.U8();
    e->m_nDrawOrder = r.I32();
    e->m_bAuxiliary = r.U8();
    e->m_bTextureFlag = r.U8();
    e->m_bPickable = r.U8();
    e->m_cInfoByte = r.U8();
    e->m_nType = r.I32();
    e->m_nLockScreenRef = r.I32();
    e->m_nColorBase = r.U32();
    e->m_nEffect = r.I32();
    if (r.status != QS_OK)
        return false;
    // Type and effect must lie inside their enumerations before anything relies on them;
    // GetElementRect, for one, indexes tables by type. The element count is known by now, so
    // element references are checked in the same place.
    if (e->m_nType < 0 || e->m_nType >= ELEMENT_TYPE_COUNT || e->m_nEffect < 0 || e->m_nEffect >= EFFECT_KIND_COUNT ||
        !IsReference(e->m_nLockScreenRef, count) || !IsReference(e->m_nDrawOrder, count))
        return r.Fail(QS_INVALIDDATA);
    // These 10 bytes exist in the file only for an element with an effect, so ELEMENT_MIN does not
    // count them.
    if (e->m_nEffect != EFFECT_NONE) {
        e->m_pEffectParams = (SEffectParams*)QCALLOC(1, sizeof(SEffectParams));
        if (!e->m_pEffectParams)
            return r.Fail(QS_OUTOFMEMORY);
        e->m_pEffectParams->fPeriod = r.F32();
        e->m_pEffectParams->bLow = r.U8();
        e->m_pEffectParams->bHigh = r.U8();
        e->m_pEffectParams->fAngle = r.F32();
    }
    e->m_nLayer = r.I32();
    e->m_nTextFormat = r.I32();
    e->m_nTextZone = r.I32();
    e->m_nHitElement = r.I32();
    e->m_nHitZone = r.I32();
    e->m_nHighlightElement = r.I32();
    e->m_nHighlightZone = r.I32();
    e->m_nZone = r.I32();
    e->m_nInfoValue = r.I32();
    // A reference to the element itself reads as none.
    for (int32_t* ref : {&e->m_nHitElement, &e->m_nHighlightElement, &e->m_nInfoValue})
        if (*ref == e->m_nIndex)
            *ref = -1;
    if (r.status != QS_OK)
        return false;
    if (!IsReference(e->m_nHitElement, count) || !IsReference(e->m_nHighlightElement, count) ||
        !IsReference(e->m_nInfoValue, count))
        return r.Fail(QS_INVALIDDATA);
    return r.Text(&e->m_pszName, false);
}

bool ReadElement(SFieldReader& r, SElementInfo* e, uint32_t count)
{
    // The short-circuit chain keeps the file order and stops at the first part that fails.
    if (!ReadElementHead(r, e, count) || !ReadPositions(r, &e->m_pPositions, &e->m_nPositionCount) ||
        !ReadValues(r, &e->m_pRotations, &e->m_nRotationCount) || !ReadValues(r, &e->m_pScales, &e->m_nScaleCount) ||
        !ReadAnimations(r, e))
        return false;
    e->m_bTextureAnim = r.U8();
    if (!r.Count(&e->m_nExtraCount, EXTRA_SIZE))
        return false;
    if (e->m_nExtraCount) {
        e->m_pExtra = (uint32_t(*)[4])QCALLOC(e->m_nExtraCount, EXTRA_SIZE);
        if (!e->m_pExtra) {
            e->m_nExtraCount = 0;
            return r.Fail(QS_OUTOFMEMORY);
        }
        // Reading value by value goes through the byte-order handling of U32, which a block copy
        // would bypass.
        for (uint32_t i = 0; i < e->m_nExtraCount; i++)
            for (int k = 0; k < 4; k++)
                e->m_pExtra[i][k] = r.U32();
    }
    r.Floats(e->m_rcBounds, 4);
    e->m_fWidth = r.F32();
    e->m_fHeight = r.F32();
    e->m_fDepth = r.F32();
    // Each of these calls fills x, y and z through the address of x, so the three floats must stay
    // adjacent and in that order in the vector type.
    r.Floats(&e->m_vPivot.x, 3);
    r.Floats(&e->m_vAnchor.x, 3);
    r.Floats(&e->m_vCentre.x, 3);
    e->m_bTextureLoop = r.U8();
    return r.status == QS_OK;
}

bool ReadZones(SFieldReader& r, SElementInfoFile& f)
{
    if (!r.Count(&f.nZones, ZONE_MIN))
        return false;
    if (!f.nZones)
        return true;
    // Zeroed memory leaves the names of unread zones NULL if a text fails halfway through the
    // list.
    f.pZones = (SObjectZone*)QCALLOC(f.nZones, sizeof(SObjectZone));
    if (!f.pZones) {
        f.nZones = 0;
        return r.Fail(QS_OUTOFMEMORY);
    }
    for (uint32_t i = 0; i < f.nZones; i++) {
        SObjectZone& z = f.pZones[i];
        if (!r.Text(&z.pszName, false))
            return false;
        z.nValue = r.I32();
        z.bByte = r.U8();
        z.x0 = r.F32();
        z.y0 = r.F32();
        z.x1 = r.F32();
        z.y1 = r.F32();
    }
    return r.status == QS_OK;
}

bool ReadObjectPositions(SFieldReader& r, SElementInfoFile& f)
{
    // An object may have no positions at all, unlike an element. In these records the name comes
    // before the coordinates, the reverse of ReadPositions.
    if (!r.Count(&f.nPositions, POSITION_MIN))
        return false;
    if (!f.nPositions)
        return true;
    f.pPositions = (SNamedPosition*)QCALLOC(f.nPositions, sizeof(SNamedPosition));
    if (!f.pPositions) {
        f.nPositions = 0;
        return r.Fail(QS_OUTOFMEMORY);
    }
    for (uint32_t i = 0; i < f.nPositions; i++) {
        SNamedPosition& p = f.pPositions[i];
        if (!r.Text(&p.pszName, true))
            return false;
        p.x = r.F32();
        p.y = r.F32();
        p.z = r.F32();
    }
    return r.status == QS_OK;
}

// Zone fields can only be checked once the zones are read.
bool CheckZoneReferences(SFieldReader& r, const CObjectsBase* object, SElementInfoFile& f)
{
    for (uint32_t i = 0; i < f.nElements; i++) {
        const SElementInfo* e = object->GetElementInArray(f.pElements, i);
        if (!IsReference(e->m_nTextZone, f.nZones) || !IsReference(e->m_nHitZone, f.nZones) ||
            !IsReference(e->m_nHighlightZone, f.nZones) || !IsReference(e->m_nZone, f.nZones))
            return r.Fail(QS_INVALIDDATA);
    }
    return true;
}

// Reads what follows the elements. The zones must come before CheckZoneReferences, which needs
// their number to judge the zone fields the elements have already stored.
bool ReadTail(SFieldReader& r, const CObjectsBase* object, SElementInfoFile& f)
{
    uint32_t indexCount = 0;
    if (!r.Count(&indexCount, 4))
        return false;
    if (indexCount != f.nElements)  // the index has exactly one entry per element
        return r.Fail(QS_INVALIDDATA);
    // At least one entry is allocated, so an object without elements requests a non-zero size and
    // NULL can still mean that memory ran out.
    f.pNameIndex = (int32_t*)QCALLOC(f.nElements ? f.nElements : 1, sizeof(int32_t));
    if (!f.pNameIndex)
        return r.Fail(QS_OUTOFMEMORY);
    for (uint32_t i = 0; i < indexCount; i++) {
        f.pNameIndex[i] = r.I32();
        // -1 is not accepted here, in contrast to IsReference, because each index entry has to
        // name an element.
        if (r.status == QS_OK && (f.pNameIndex[i] < 0 || (uint32_t)f.pNameIndex[i] >= f.nElements))
            return r.Fail(QS_INVALIDDATA);
    }
    if (!ReadZones(r, f) || !CheckZoneReferences(r, object, f) || !ReadObjectPositions(r, f))
        return false;
    // One step is one byte, so the check on the count already ensures that the bytes taken below
    // are there.
    if (!r.Count(&f.nSteps, 1))
        return false;
    if (f.nSteps) {
        f.pSteps = (uint8_t*)QALLOC(f.nSteps);
        if (!f.pSteps)
            return r.Fail(QS_OUTOFMEMORY);
        r.Take(f.pSteps, f.nSteps);
    }
    uint32_t sounds = 0;
    if (!r.Count(&sounds, TEXT_MIN))
        return false;
    for (uint32_t i = 0; i < sounds; i++) {
        char* name = nullptr;
        if (!r.Text(&name, true))
            return false;
        // The list keeps its own copy, so the text read here is freed whether or not the name was
        // accepted.
        CObjectsBase::AddUniqueSoundName(&f.sounds, name);  // a refused name is skipped
        QFREE(name);
    }
    return r.status == QS_OK;
}

}  // namespace

// Replaces the object's element data from a block that stays the caller's. A read or check that
// fails before the commit leaves the object's existing data in place.
QSTATUS CObjectsBase::ReadElementInfosFromMemory(const void* data, uint64_t size)
{
    // NULL data is treated as an empty block whatever size says, so the version read fails and
    // QS_FAIL is returned.
    SFieldReader r{(const uint8_t*)data, data ? size : 0};
    WorldContext* ctx = m_pContext;
    const uint32_t version = r.U32();
    if (r.status != QS_OK)
        return QS_FAIL;
    // The version is compared before any other field, since the rest of the layout is only valid
    // for this one. A mismatch also leaves a message for the user in the context.
    if (version != ELEMENT_INFO_VERSION) {
        WorldCopyText(ctx->m_szLastError, WORLD_TEXT_SIZE, u"Invalid construction,\na new construction must be made");
        ctx->m_nLastError = QS_INVALIDDATA;
        return QS_INVALIDDATA;
    }
    SElementInfoFile f;
    f.bScrollCamera = r.U8();
    f.cTextureLevel = (int8_t)r.U8();
    f.nTextureCost = r.U32();
    // The result can be ignored here because the error sticks in the reader, and the next Count
    // then returns false.
    r.Text(&f.pszName, false);
    f.nLayerMin = r.I32();
    f.nLayerMax = r.I32();
    // An element takes at least 187 bytes, its index entry included, so the array allocated below
    // stays in proportion to the size of the block.
    if (r.Count(&f.nElements, ELEMENT_MIN)) {
        f.pElements = AllocateElements(f.nElements);
        if (!f.pElements)
            r.Fail(QS_OUTOFMEMORY);
    }
    for (uint32_t i = 0; r.status == QS_OK && i < f.nElements; i++) {
        SElementInfo* e = GetElementInArray(f.pElements, i);
        // Must run before ReadElement, which compares references with the element's own index.
        ResetElementInfo(e, (int32_t)i);
        ReadElement(r, e, f.nElements);
    }
    // The commit is reached only with every field read and every reference checked. Its own status
    // becomes the result.
    if (r.status == QS_OK && ReadTail(r, this, f))
        r.status = CommitElementInfos(&f);
    // Needed after a commit too: the pointers taken over are NULL by then, but the sound names
    // were only copied, and a step table or other leftover would leak.
    FreeElementInfoFile(this, &f);
    if (r.status == QS_OUTOFMEMORY)
        ctx->m_nLastError = QS_OUTOFMEMORY;
    return r.status;
}

void FreeElementInfoFile(CObjectsBase* object, SElementInfoFile* f)
{
    // The counts must still match the arrays at this point, since the names inside are freed by
    // count.
    object->FreeElements(f->pElements, f->nElements);
    f->pElements = nullptr;
    QFREE(f->pszName);
    QFREE(f->pNameIndex);
    FreeObjectZones(f->pZones, f->nZones);
    FreeNamedPositions(f->pPositions, f->nPositions);
    QFREE(f->pSteps);
    FreeSoundNames(&f->sounds);
    f->pszName = nullptr;
    f->pNameIndex = nullptr;
    f->pZones = nullptr;
    f->pPositions = nullptr;
    f->pSteps = nullptr;
}

// Hands over a pointer and clears its source, so that the cleanup of the temporary cannot free
// what the object now owns.
template <class T> static T* Take(T*& from)
{
    T* value = from;
    from = nullptr;
    return value;
}

// Moves the checked data into the object, freeing each old array before its pointer is replaced.
// The old counts are used for freeing before the new ones overwrite them.
QSTATUS CObjectsBase::CommitElementInfos(SElementInfoFile* f)
{
    // The command lists are released while the old elements still exist, and new ones are
    // allocated at the end, once the new elements are in place.
    ReleaseElementCommandLists();
    FreeElements(m_pElements, m_nElementCount);
    m_pElements = Take(f->pElements);
    m_nElementCount = f->nElements;
    m_bScrollCamera = f->bScrollCamera;
    m_cTextureLevel = f->cTextureLevel;
    m_nTextureCost = f->nTextureCost;
    QFREE(m_pszName);
    m_pszName = Take(f->pszName);
    m_nLayerMin = f->nLayerMin;
    m_nLayerMax = f->nLayerMax;
    QFREE(m_pNameIndex);
    m_pNameIndex = Take(f->pNameIndex);
    FreeObjectZones(m_pZones, m_nZoneCount);
    m_pZones = Take(f->pZones);
    m_nZoneCount = f->nZones;
    FreeNamedPositions(m_pPositions, m_nPositionCount);
    m_pPositions = Take(f->pPositions);
    m_nPositionCount = f->nPositions;
    // The selected position survives a reload if it still exists. With 3 new positions, index 2 is
    // kept and index 3 falls back to 0.
    if (m_nCurrentPosition < 0 || (uint32_t)m_nCurrentPosition >= m_nPositionCount)
        m_nCurrentPosition = 0;
    // An empty step table in the file leaves the object's present steps unchanged, unlike zones
    // and positions, which are replaced even by nothing.
    if (f->nSteps) {
        QFREE(m_pChapterSteps);
        m_pChapterSteps = Take(f->pSteps);
        m_nChapterStepCount = f->nSteps;
    }
    // Sounds are merged, not replaced: names already in the object's list are refused as
    // duplicates, and names from an earlier load remain.
    for (uintptr_t v = f->sounds.GetFirst(); v; v = f->sounds.GetNext())
        AddUniqueSoundName(&m_listSounds, (const char*)v);
    return AllocateElementCommandLists();
}

// Loads whatever is left in the stream from its current place into one buffer and parses that. The
// stream remains open and belongs to the caller.
QSTATUS CObjectsBase::ReadElementInfosFromStream(CStream* stream)
{
    const int64_t size = stream ? stream->GetBytesLeft() : -1;
    if (size < 0)
        return QS_FAIL;
    // An empty stream still gets one byte, so that NULL can only mean a failed allocation.
    uint8_t* bytes = (uint8_t*)QALLOC(size ? (size_t)size : 1);
    if (!bytes) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // With size 0 the read is skipped and the parser itself reports the missing version as
    // QS_FAIL.
    QSTATUS result = (size == 0 || stream->Read(bytes, 1, (uint32_t)size)) ? ReadElementInfosFromMemory(bytes, (uint64_t)size)
                                                                           : QS_FAIL;
    QFREE(bytes);
    return result;
}

QSTATUS CObjectsBase::ReadElementInfos(const char16_t* name)
{
    WorldContext* ctx = m_pContext;
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    const uint32_t source = services->GetObjectFileSource();
    // Source 1 needs no stream or buffer, because the parser works directly on the block and
    // copies what it keeps. The other sources go through OpenObjectFile.
    if (source == 1) {
        // A block in memory is read where it is.
        if (!ctx->m_pfnFindBuiltIn || QFailed(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn)))
            return QS_FAIL;
        return ReadElementInfosFromMemory(ctx->m_builtIn.pData, ctx->m_builtIn.nSize);
    }
    QSTATUS status = QS_OK;
    CStream* stream = OpenObjectFile(ctx, source, name, &status);
    if (!stream)
        return status;
    QSTATUS result = ReadElementInfosFromStream(stream);
    CloseObjectFile(stream);
    return result;
}

// Returns an open stream that the caller must end with CloseObjectFile, or NULL with the reason in
// status. Status starts as QS_FAIL, so a missing lookup function, an entry not found or a failed
// open need no handling of their own.
CStream* OpenObjectFile(WorldContext* ctx, uint32_t source, const char16_t* name, QSTATUS* status)
{
    *status = QS_FAIL;
    CStream* stream = nullptr;
    switch (source) {
    case 1:
        if (ctx->m_pfnFindBuiltIn && QSucceeded(ctx->m_pfnFindBuiltIn(name, &ctx->m_builtIn)))
            stream = new (std::nothrow) CStreamStatic(STREAM_READ, (void*)ctx->m_builtIn.pData, ctx->m_builtIn.nSize, 0);
        break;
    case 2:
        if (ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker)))
            stream = new (std::nothrow) CStreamPacker(STREAM_READ, &ctx->m_resPacker);
        break;
    case 4: {
        char16_t path[WORLD_TEXT_SIZE];
        const int n = StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", ctx->m_szDataFolder, name);
        // A path that did not fit the buffer has a formatted length different from the sum of its
        // parts. No stream is created then, so a cut-off path never opens some other file.
        if ((size_t)n == StrLengthW(ctx->m_szDataFolder) + StrLengthW(name))
            stream = new (std::nothrow) CStreamFile(STREAM_READ, path);
        break;
    }
    default:
        ctx->m_nLastError = QS_OUTOFMEMORY;
        *status = QS_OUTOFMEMORY;
        return nullptr;
    }
    // A stream that cannot be opened is disposed of here, so the caller never receives one in that
    // state.
    if (stream && QFailed(stream->Open())) {
        CloseObjectFile(stream);
        stream = nullptr;
    }
    if (stream)
        *status = QS_OK;
    return stream;
}

// Closes and deletes the stream, so the pointer is dead afterwards; NULL is ignored.
void CloseObjectFile(CStream* stream)
{
    if (!stream)
        return;
    stream->Close();
    delete stream;
}

// The output buffer must hold WORLD_TEXT_SIZE characters. Base name "level", index 3 and suffix
// ".raw" give "level_object_3.raw"; without shared infos the base is empty and the name starts at
// "_object_".
void FormatObjectFileName(char16_t* out, const WorldContext* ctx, int32_t objectIndex, const char16_t* suffix)
{
    const SharedInfos* s = ctx ? ctx->m_pSharedInfos : nullptr;
    StrFormatW(out, WORLD_TEXT_SIZE, u"%s_object_%d%s", s ? s->m_szBaseName : u"", objectIndex, suffix);
}
