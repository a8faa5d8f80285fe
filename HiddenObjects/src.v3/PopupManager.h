// Popups and narrator.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CPopupManager : public CManagedObject {
public:
    explicit CPopupManager(WorldContext* context) : m_pContext(context) {}
    bool IsPopupTextShown() const { return false; }
    bool IsPopupMessageShown() const { return false; }
    void HidePopupText() {}
    void HidePopupMessage() {}

protected:
    WorldContext* m_pContext;
};
