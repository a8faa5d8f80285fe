/*
 * Shared base of the running changes: it finds the target's fields, turns durations into progress
 * per frame, and locks, saves and fires the attached command. AdvanceTarget looks the target up
 * anew on each call and ends the change when it is gone.
 */
#include "HiddenObjects/src.v3/motion/TweenItem.h"

#include <cfloat>
#include <cmath>

#include "HiddenObjects/src.v3/core/ManagerCommands.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

// SyncCommand transfers the handle as raw bytes, so another size would change the saved layout.
static_assert(sizeof(CommandHandle) == 20, "a command handle is five 32-bit words");

float SpeedOfDuration(float seconds)
{
    // The negated test also catches NaN.
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return FLT_MAX;
    return 1.0f / seconds;
}

CTweenItem::CTweenItem(WorldContext* context, uint32_t kind, int32_t object, int32_t item,
                       const CommandHandle* command)
    : m_pContext(context),
      m_nKind(kind),
      m_nObject(object),
      m_nItem(item),
      m_bFinished(0),
      m_command(command ? *command : NoCommand())
{
}

QSTATUS CTweenItem::Start()
{
    LockManagedCommand(m_pContext, m_command);
    return QS_OK;
}

bool CTweenItem::Target(SItemFields* fields) const
{
    *fields = SItemFields{};
    CItemAccess* access = GetItemAccess(m_pContext);
    if (!access)
        return false;
    if (m_nItem == WHOLE_OBJECT)
        return access->GetObjectPosition(m_pContext, m_nObject, fields);
    return access->GetItem(m_pContext, m_nObject, m_nItem, fields);
}

// Losing the target still reports QS_OK once; later calls find the item finished and report
// QS_FAIL.
bool CTweenItem::AdvanceTarget(SItemFields* fields, QSTATUS* status)
{
    *status = m_bFinished ? QS_FAIL : QS_OK;
    if (m_bFinished)
        return false;
    if (!Target(fields)) {
        m_bFinished = 1;
        return false;
    }
    return true;
}

float CTweenItem::FrameProgress(float speed) const
{
    // A frame step counts thirtieths of a second: two seconds give speed 0.5, so a step of 1 adds
    // 1/60.
    return (float)m_pContext->m_dFrameStep * speed / 30.0f;
}

bool CTweenItem::SyncTarget(CChunkSync& sync, bool wholeObjectAllowed)
{
    sync.I32(m_nObject) && sync.Check(m_nObject >= 0);
    // The range check runs only after a successful transfer.
    sync.I32(m_nItem) && sync.Check(m_nItem >= 0 || (wholeObjectAllowed && m_nItem == WHOLE_OBJECT));
    return sync.U8(m_bFinished);
}

bool CTweenItem::SyncCommand(CChunkSync& sync)
{
    return sync.Bytes(&m_command, sizeof(m_command));
}

void CTweenItem::FireCommand()
{
    FireManagedCommand(m_pContext, m_command);
}
