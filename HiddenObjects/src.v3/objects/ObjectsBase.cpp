#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

#include <cmath>
#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

const uint16_t ElementTypeFlags[ELEMENT_TYPE_COUNT] = {
    0x0000, 0x0001, 0x0002, 0x0304, 0x0504, 0x0904, 0x1104, 0x2104, 0x0b04, 0x1304,
    0x0d04, 0x1504, 0x2304, 0x2504, 0x2904, 0x3104, 0x0010, 0x0308, 0x0508, 0x0908,
    0x1108, 0x2108, 0x0b08, 0x1308, 0x0d08, 0x1508, 0x2308, 0x2508, 0x2908, 0x3108,
};

const uint8_t ElementZoneFollowsLayout[ELEMENT_TYPE_COUNT] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

const uint8_t ElementScrollCorrection[ELEMENT_TYPE_COUNT] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1,
};

void ResetElementInfo(SElementInfo* e, int32_t index)
{
    std::memset(e, 0, sizeof(*e));
    e->m_nIndex = index;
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
    return (SElementInfo*)QCALLOC(count ? count : 1, sizeof(SElementInfo));
}

SElementInfo* CObjectsBase::GetElement(uint32_t index) const
{
    return (m_pElements && index < m_nElementCount) ? GetElementInArray(m_pElements, index) : nullptr;
}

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
    return e->m_nType == 0 && IsInterface() && m_nKind != OBJECT_KIND_MENU;
}

// ---------------------------------------------------------------------------------------------
// Positions and matrices

void CObjectsBase::GetPosition(C3DVector* out) const
{
    C3DVector p = {0.0f, 0.0f, 0.0f};
    if (m_pPositions && m_nPositionCount) {
        p = {m_pPositions[0].x, m_pPositions[0].y, m_pPositions[0].z};
        if (m_nCurrentPosition > 0 && (uint32_t)m_nCurrentPosition < m_nPositionCount) {
            const SNamedPosition& c = m_pPositions[m_nCurrentPosition];
            p = {p.x + c.x, p.y + c.y, p.z + c.z};
        }
    }
    *out = {p.x + m_vPositionMove.x, p.y + m_vPositionMove.y, p.z + m_vPositionMove.z};
}

const C3DMatrix* CObjectsBase::GetViewMatrix() const
{
    const SharedInfos* s = Shared();
    if (IsInterface() && m_nKind != OBJECT_KIND_MENU) {
        if (m_nKind == OBJECT_KIND_POPUPS || m_nKind == OBJECT_KIND_TOOLBOX)
            return &s->m_matPopup;
        return &s->m_matInterface;
    }
    return m_bScrollCamera ? &s->m_matScrollScene : &s->m_matScene;
}

const C3DMatrix* CObjectsBase::GetElementViewMatrix(int32_t index) const
{
    return IsScreenElement(index) ? &Shared()->m_matInterface : GetViewMatrix();
}

void CObjectsBase::GetElementPosition(C3DVector* out, int32_t index) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    C3DVector p = {0.0f, 0.0f, 0.0f};
    if (e->m_pPositions && e->m_nPositionCount)
        p = {e->m_pPositions[0].x, e->m_pPositions[0].y, e->m_pPositions[0].z};
    p.x += e->m_vPivot.x + e->m_vScreenOffset.x;
    p.y += e->m_vPivot.y + e->m_vScreenOffset.y;
    p.z += e->m_vPivot.z + e->m_vScreenOffset.z;
    const SharedInfos* s = Shared();
    const bool scrolled = m_bScrollCamera && s && s->m_bScrolling;
    if (e->m_nType != 1 && !scrolled && m_pPositions && m_nPositionCount && !IsScreenElement(index)) {
        p.x += m_pPositions[0].x;
        p.y += m_pPositions[0].y;
        p.z += m_pPositions[0].z;
    }
    *out = p;
}

void CObjectsBase::SetElementPosition(int32_t index, const C3DVector* position)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pPositions || !e->m_nPositionCount)
        return;
    C3DVector now;
    GetElementPosition(&now, index);
    SNamedPosition& p = e->m_pPositions[0];
    p.x += position->x - now.x;
    p.y += position->y - now.y;
    p.z += position->z - now.z;
}

void CObjectsBase::PlaceElementOnAnchor(int32_t index, int32_t target)
{
    const SElementInfo* t = GetElement((uint32_t)target);
    if (!t || !GetElement((uint32_t)index))
        return;
    C3DVector p;
    GetElementPosition(&p, target);
    p.x += t->m_vAnchor.x - t->m_vPivot.x;
    p.y += t->m_vAnchor.y - t->m_vPivot.y;
    p.z += t->m_vAnchor.z - t->m_vPivot.z;
    SetElementPosition(index, &p);
}

void CObjectsBase::GetElementRect(float* out, int32_t index, int32_t zone, bool scroll) const
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    if (zone == -1 || !m_pZones || zone < 0 || (uint32_t)zone >= m_nZoneCount) {
        C3DVector p;
        GetElementPosition(&p, index);
        out[0] = p.x + e->m_rcBounds[0];
        out[1] = p.y + e->m_rcBounds[1];
        out[2] = p.x + e->m_rcBounds[2];
        out[3] = p.y + e->m_rcBounds[3];
        return;
    }
    const SObjectZone& z = m_pZones[zone];
    out[0] = z.x0;
    out[1] = z.y0;
    out[2] = z.x1;
    out[3] = z.y1;
    const bool known = e->m_nType >= 0 && e->m_nType < ELEMENT_TYPE_COUNT;
    if (known && ElementZoneFollowsLayout[e->m_nType]) {
        const float dx = e->m_vLayoutOffset.x - e->m_vScreenOffset.x;
        const float dy = e->m_vLayoutOffset.y - e->m_vScreenOffset.y;
        out[0] += dx;
        out[2] += dx;
        out[1] += dy;
        out[3] += dy;
    }
    const SharedInfos* s = Shared();
    if (scroll && known && ElementScrollCorrection[e->m_nType] && s) {
        out[1] -= s->m_fScrollOffsetY;
        out[3] -= s->m_fScrollOffsetY;
    }
}

void CObjectsBase::ScreenToElementOffset(C3DVector* out, float x, float y, float depth, int32_t index)
{
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix inverse;
    math->Inverse(&inverse, nullptr, GetElementViewMatrix(index));
    C3DVector local;
    math->TransformCoord(&local, x, y, depth, &inverse);
    C3DVector p;
    GetElementPosition(&p, index);
    *out = {local.x - p.x, local.y - p.y, local.z - p.z};
}

float CObjectsBase::GetDragRotationAngle(int32_t index, float x, float y)
{
    const float pi = 3.14159265358979f;
    C3DVector last, now;
    ScreenToElementOffset(&last, m_pContext->m_fPrevMouseX, m_pContext->m_fPrevMouseY, 0.0f, index);
    ScreenToElementOffset(&now, x, y, 0.0f, index);
    // The half-plane correction of the two atan angles is the difference of their full angles.
    float delta = std::atan2(now.y, now.x) - std::atan2(last.y, last.x);
    while (delta > pi)
        delta -= 2.0f * pi;
    while (delta < -pi)
        delta += 2.0f * pi;
    return delta;
}
