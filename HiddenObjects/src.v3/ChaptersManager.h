// Chapters of the game.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// A managed object that stores its world context and answers 0 both for the current chapter and
// for the count.
struct WorldContext;

class CChaptersManager : public CManagedObject {
public:
    explicit CChaptersManager(WorldContext* context) : m_pContext(context) {}
    int GetCurrentChapter() const { return 0; }
    int GetChapterCount() const { return 0; }

protected:
    WorldContext* m_pContext;
};
