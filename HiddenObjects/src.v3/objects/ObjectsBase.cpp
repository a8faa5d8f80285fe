/*
 * Fixed tables describing the element types, the run-time defaults of an element record, and the
 * basic lookups on an object's element array. The constructor leaves an object empty and locked,
 * without elements, model or script, so until loading fills it the lookups answer with null, -1 or
 * a default. Other methods reach a record through GetElement, which checks the range, and names
 * are resolved to indices by a binary search in m_pNameIndex. That table and m_nElementCount must
 * therefore always describe the same element array.
 */
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// Indexed by m_nType. Types 17 to 29 repeat types 3 to 15 with ELEMTYPE_SAFE in place of
// ELEMTYPE_SCREEN, for example 0x0304 at 3 and 0x0308 at 17, so an edit to one half usually needs
// its twin.
const uint16_t ElementTypeFlags[ELEMENT_TYPE_COUNT] = {
    0x0000, 0x0001, 0x0002, 0x0304, 0x0504, 0x0904, 0x1104, 0x2104, 0x0b04, 0x1304,
    0x0d04, 0x1504, 0x2304, 0x2504, 0x2904, 0x3104, 0x0010, 0x0308, 0x0508, 0x0908,
    0x1108, 0x2108, 0x0b08, 0x1308, 0x0d08, 0x1508, 0x2308, 0x2508, 0x2908, 0x3108,
};

const uint8_t ElementZoneFollowsLayout[ELEMENT_TYPE_COUNT] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// Set for types 21, 28 and 29, the safe types that are centred without a top or bottom flag.
const uint8_t ElementScrollCorrection[ELEMENT_TYPE_COUNT] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1,
};

void ResetElementInfo(SElementInfo* e, int32_t index)
{
    // Pointers are overwritten without being freed, so a record that owns memory must be freed
    // before it is reset.
    std::memset(e, 0, sizeof(*e));
    e->m_nIndex = index;
    // Index-like fields need -1 for "none", since the zero left by memset is itself a usable
    // value.
    e->m_nDrawOrderOverride = -1;
    e->m_fAlpha = 1.0f;
    e->m_fOpacityFactor = 1.0f;
    e->m_nDragPartner = -1;
    e->m_nDrawInstead = -1;
    e->m_fTurnFactor = 1.0f;
    e->m_nLayerMask = 0xFFFFFFFFu;
    e->m_fElementBrightness = 1.0f;
    e->m_nTextIndex = -1;
    e->m_nScore = -1;
    e->m_nScoreParam = -1;
    e->m_nTextColor = 0xFFFFFFFFu;
    e->m_cAlpha = 255;
    e->m_nColor = 0xFFFFFFFFu;
    MatrixIdentity(&e->m_mWorld);
    MatrixIdentity(&e->m_mWorldView);
}

C3DColor ParseHexColor(const char* text, C3DColor def)
{
    if (!text || text[0] != '0' || text[1] != 'x')
        return def;
    C3DColor color = 0;
    for (int i = 2; i < 10; i++) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = (uint32_t)(c - '0');
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            digit = (uint32_t)(c - 55) & 0xF;
        else
            return def;  // also the NUL of a short text
        color = (color << 4) | digit;
    }
    return color;
}

// ---------------------------------------------------------------------------------------------
// Construction

CObjectsBase::CObjectsBase(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue)
    : m_pContext(context),
      m_nKind(kind),
      m_pType(nullptr),
      m_bModelLoaded(0),
      m_bScrollCamera(0),
      m_cTextureLevel(0),
      m_nTextureCost(0),
      m_nObjectIndex(objectIndex),
      m_nConstructValue(constructValue),
      m_bLaidOut(0),
      m_pszName(nullptr),
      m_bLevel(0),
      m_nMouseConfig(1),
      m_bShown(0),
      m_bWasShown(0),
      m_bLocked(1),
      m_bInUse(0),
      m_bBackground(0),
      m_nDependencyMode(0),
      m_nLayerMin(-1),
      m_nLayerMax(-1),
      m_pModel(nullptr),
      m_pCollision(nullptr),
      m_fOpacity(1.0f),
      m_pModifiers(nullptr),
      m_pElements(nullptr),
      m_nElementCount(0),
      m_nDraggedElement(-1),
      m_nTurnElement(-1),
      m_cDrawLayer(0),
      m_fBrightness(1.0f),
      m_pNameIndex(nullptr),
      m_pZones(nullptr),
      m_nZoneCount(0),
      m_pPositions(nullptr),
      m_hPositionMove(0),
      m_vPositionMove{0.0f, 0.0f, 0.0f},
      m_nPositionCount(0),
      m_nCurrentPosition(0),
      m_pChapterSteps(nullptr),
      m_nChapterStepCount(0),
      m_pScript(nullptr),
      m_nStartState(0),
      m_nLoadedStep(-1),
      m_cmdActivate{0, -1, 0, 0, 0},
      m_cmdFinish{0, -1, 0, 0, 0},
      m_bFinished(0),
      m_ppElementClicked(nullptr),
      m_ppElementAnimation(nullptr),
      m_pClickedList(nullptr),
      m_pDraggedList(nullptr),
      m_pTurnedList(nullptr),
      m_pLoadedList(nullptr),
      m_pEffects(nullptr),
      m_nObjectFlags(0),
      m_nLevel(0),
      m_nChapter(-1),
      m_bDisabled(0),
      m_bQuickTransition(0),
      m_bZoomReset(1),
      m_nExtraTextId(-1)
{
}

// The derived part is already destroyed here, so a derived Release no longer runs; a class with
// its own resources must free them in its own destructor or earlier.
CObjectsBase::~CObjectsBase()
{
    // Release frees everything once; what an owner forgot to release goes here.
    CObjectsBase::Release();
}

CObjectServices* CObjectsBase::Services() const
{
    return GetObjectServices(m_pContext);
}

SharedInfos* CObjectsBase::Shared() const
{
    return m_pContext ? m_pContext->m_pSharedInfos : nullptr;
}

bool CObjectsBase::IsScriptLoaded() const
{
    return m_pScript && m_pScript->IsLoaded();
}

// ---------------------------------------------------------------------------------------------
// Elements

SElementInfo* CObjectsBase::AllocateElements(uint32_t count)
{
    // One record is allocated even for a count of 0, so null can only mean that memory ran out.
    // The records are zeroed, which differs from the defaults of ResetElementInfo.
    return (SElementInfo*)QCALLOC(count ? count : 1, sizeof(SElementInfo));
}

SElementInfo* CObjectsBase::GetElement(uint32_t index) const
{
    return (m_pElements && index < m_nElementCount) ? GetElementInArray(m_pElements, index) : nullptr;
}

// Steps by sizeof(SElementInfo); a class that allocates larger records must override this together
// with AllocateElements.
SElementInfo* CObjectsBase::GetElementInArray(SElementInfo* array, uint32_t index) const
{
    return array + index;
}

int32_t CObjectsBase::GetDrawOrder(uint32_t position) const
{
    const SElementInfo* e = GetElement(position);
    if (!e)
        return -1;
    return e->m_nDrawOrderOverride != -1 ? e->m_nDrawOrderOverride : e->m_nDrawOrder;
}

// Needs m_pNameIndex sorted in strcmp order, with unnamed elements first as empty strings;
// renaming an element without sorting again breaks the search. With 5 elements the probes start at
// 2, and a greater name goes on to 4, then perhaps 3. Among duplicate names, the first one probed
// wins.
int32_t CObjectsBase::FindElementIndex(const char* name) const
{
    if (!name || !name[0] || !m_pNameIndex || !m_nElementCount)
        return -1;
    uint32_t low = 0, high = m_nElementCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int32_t index = m_pNameIndex[middle];
        const SElementInfo* e = GetElement((uint32_t)index);
        const char* probe = (e && e->m_pszName) ? e->m_pszName : "";
        const int order = std::strcmp(name, probe);
        if (order == 0)
            return index;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return -1;
}

float CObjectsBase::GetElementBaseScale(int32_t index) const
{
    // A negative index becomes a huge unsigned number in the cast and fails GetElement's range
    // check.
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pScales || !e->m_nScaleCount || e->m_pScales[0].fValue == 0.0f)
        return 1.0f;
    return e->m_pScales[0].fValue;
}

bool CObjectsBase::IsScreenElement(int32_t index) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || e->m_nType < 0 || e->m_nType >= ELEMENT_TYPE_COUNT)
        return false;
    const uint16_t flags = ElementTypeFlags[e->m_nType];
    if (flags != 0 && !(flags & ELEMTYPE_SAFE))
        return true;
    // Reached by type 0 and the safe types; only type 0 can still count, in an interface other
    // than the menu.
    return e->m_nType == 0 && IsInterface() && m_nKind != OBJECT_KIND_MENU;
}
