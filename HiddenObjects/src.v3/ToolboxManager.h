// Toolbox opened over the scene.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;

// Request kinds.
enum : int32_t {
    TOOLBOX_REQUEST_TOOLBOX = 0,
    TOOLBOX_REQUEST_POPUP_MESSAGE = 1,
};

// The operations the game objects call; until the toolbox is built nothing opens, and a request
// fails so that the waiting script goes on.
class CToolboxManager : public CManagedObject {
public:
    explicit CToolboxManager(WorldContext* context) : m_pContext(context) {}
    bool IsOpen() const { return false; }
    // The object that opened the toolbox, -1 when none.
    int32_t GetOpener() const { return -1; }

    // Queues a toolbox or popup-message request of a script: QS_HANDLED with noWait, QS_WAIT
    // without, QS_FAIL for a request already queued or one that cannot run.
    QSTATUS QueueRequest(int32_t kind, int32_t object, int32_t opener, const char* textOne, const char* textTwo,
                         int32_t waitTag, int32_t value, bool noWait)
    {
        return QS_FAIL;
    }
    // Closes the open toolbox and fires its command list (event 0).
    QSTATUS CloseToolbox(bool animated) { return QS_OK; }
    void RenderToolbox(int32_t objectIndex) {}
    QSTATUS AddCommand(const CommandHandle* handle) { return QS_FAIL; }

protected:
    WorldContext* m_pContext;
};
