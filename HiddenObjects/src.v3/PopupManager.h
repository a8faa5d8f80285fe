// Popups and narrator.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;

// The operations the game objects call; until the popups are built they show nothing, and an
// operation a script may wait on fails so that the script goes on.
class CPopupManager : public CManagedObject {
public:
    explicit CPopupManager(WorldContext* context) : m_pContext(context) {}
    bool IsPopupTextShown() const { return false; }
    bool IsPopupMessageShown() const { return false; }
    // A popup request is being shown or waits; the object whose message is shown (-1 none); the
    // label page shown (-1 none).
    bool IsPopupPending() const { return false; }
    int32_t GetPopupOwner() const { return -1; }
    int32_t GetLabelPage() const { return -1; }

    // The text of that extra-text name or popup index; QS_FAIL when there is none.
    QSTATUS ShowPopupTextByName(const char* name) { return QS_FAIL; }
    QSTATUS ShowPopupText(int32_t index) { return QS_FAIL; }
    // Common text i, on the narrator line when asked.
    QSTATUS ShowCommonPopupText(int32_t index, bool narrator) { return QS_FAIL; }
    // The message of an owner object, framed on one of its items.
    QSTATUS ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement) { return QS_FAIL; }
    QSTATUS HidePopupText(bool animated = true) { return QS_OK; }
    QSTATUS HidePopupMessage(bool animated = true) { return QS_OK; }
    void ClearNarratorText() {}
    void ClearLabelPages() {}
    QSTATUS LoadLabelPageTextures() { return QS_OK; }
    // After the labels object's model loads.
    QSTATUS BuildLabelTextureTable() { return QS_FAIL; }
    // Draws the message when the object is its owner.
    void RenderPopupMessage(int32_t objectIndex) {}
    // Fired with event 0 when the popup closes.
    QSTATUS AddCommand(const CommandHandle* handle) { return QS_FAIL; }

protected:
    WorldContext* m_pContext;
};
