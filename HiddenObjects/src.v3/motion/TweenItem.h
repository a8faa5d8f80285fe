// Base of the timed changes that the fade, scaling and position managers run on one item of a game
// object (or on a whole object): started once, advanced once a frame until it reports its end, then
// stopped, which writes the final state and fires the attached command.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/CommandTable.h"
#include "HiddenObjects/src.v3/motion/ItemAccess.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunkSync;

// Element index of an item that targets a whole object (position items only).
constexpr int32_t WHOLE_OBJECT = -1;

// Speed (progress per second) of a duration: durations of 0, below 0 or not a number end at once.
float SpeedOfDuration(float seconds);

class CTweenItem : public CRoot {
public:
    CTweenItem(WorldContext* context, uint32_t kind, int32_t object, int32_t item, const CommandHandle* command);

    // Locks the attached command so that it cannot fire while the item runs.
    virtual QSTATUS Start();
    // Writes the final state and fires the attached command.
    virtual QSTATUS Stop() = 0;
    // Advances one frame; QS_FAIL once the item has finished (the manager then stops it).
    virtual QSTATUS Update() = 0;
    // Writes or reads the item's record (the manager syncs the kind before it).
    virtual bool Sync(CChunkSync& sync) = 0;

    uint32_t GetKind() const { return m_nKind; }
    int32_t GetObject() const { return m_nObject; }
    int32_t GetItem() const { return m_nItem; }
    bool IsFinished() const { return m_bFinished != 0; }
    const CommandHandle& GetCommand() const { return m_command; }

protected:
    // The target's fields; false when the object or item is gone (nothing is then written).
    bool Target(SItemFields* fields) const;
    // The target of this frame's advance; false when there is nothing to advance, with the
    // advance's result in status: QS_FAIL once finished, QS_OK when the target has just gone (the
    // item finishes).
    bool AdvanceTarget(SItemFields* fields, QSTATUS* status);
    // Progress of one frame at a speed: frame step x speed / 30.
    float FrameProgress(float speed) const;
    // Object index, item index and finished flag; a record naming no possible target fails.
    bool SyncTarget(CChunkSync& sync, bool wholeObjectAllowed);
    bool SyncCommand(CChunkSync& sync);
    // Unlocks and fires the attached command.
    void FireCommand();

    WorldContext* m_pContext;
    uint32_t m_nKind;
    int32_t m_nObject;
    int32_t m_nItem;
    uint8_t m_bFinished;
    CommandHandle m_command;
};
