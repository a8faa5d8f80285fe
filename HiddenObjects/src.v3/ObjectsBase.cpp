/*
 * Starts each object opaque and enabled but neither loaded nor shown, without a script, a name or
 * an extra text, and with chapter -1, which belongs to every chapter.
 */
#include "HiddenObjects/src.v3/ObjectsBase.h"

CObjectsBase::CObjectsBase(WorldContext* context, int32_t kind, int32_t objectIndex)
    : m_pContext(context),
      m_nKind(kind),
      m_nObjectIndex(objectIndex),
      m_nLevel(0),
      m_nChapter(-1),
      m_nElementCount(0),
      m_bInUse(0),
      m_bLoaded(0),
      m_bShown(0),
      m_bDisabled(0),
      m_bLocked(0),
      m_bQuickTransition(0),
      m_bZoomReset(1),
      m_bLaidOut(0),
      m_bAutoLoad(0),
      m_nDependencyMode(0),
      m_nFlags(0),
      m_nExtraTextId(-1),
      m_fAlpha(1.0f),
      m_pScript(nullptr)
{
    m_szName[0] = 0;
}
