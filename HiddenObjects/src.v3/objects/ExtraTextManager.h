// Extra (popup) texts of the construction ("groups/_popups_groups.raw"), each with its number,
// and the four small buttons drawn beside such texts.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

// Buttons of the button picture, one quarter each.
enum { EXTRA_BUTTON_TOP_RIGHT = 0, EXTRA_BUTTON_TOP_LEFT = 1, EXTRA_BUTTON_BOTTOM_LEFT = 2, EXTRA_BUTTON_BOTTOM_RIGHT = 3 };

class CExtraTextManager : public CManagedObject {
public:
    explicit CExtraTextManager(WorldContext* context)
        : m_pContext(context), m_bLoaded(0), m_nNextObjectId(-1), m_pButtons(nullptr), m_fButtonWidth(64.0f),
          m_fButtonHeight(64.0f), m_pObjects(GetSceneObjects(context)) {}
    ~CExtraTextManager() override { Release(); }
    // The scene's objects, whose texts the popup texts follow (the world's unless others are given).
    void SetObjects(CSceneObjects* objects) { m_pObjects = objects; }

    // The button mesh and its picture.
    QSTATUS Load() override;
    // Deletes the mesh, frees the texts.
    QSTATUS Release() override;

    // Reads the texts once the objects exist: QS_NOTREADY (stored as the last status) without
    // objects; a missing file gives an empty table.
    QSTATUS LoadExtraTexts();
    // Draws one button at (x, y, z) of the interface view; the state flag keeps the mesh's state
    // block (render flag 0x400) for this draw.
    void DrawButton(int32_t button, float x, float y, float z, uint32_t alpha, bool state);
    // Record number of the text of that exact name, or -1.
    int32_t FindExtraText(const char* name) const;

    const ExtraTextRecord* GetExtraText(int32_t record) const
    {
        return record >= 0 && (uint32_t)record < m_table.nCount ? &m_table.pRecords[record] : nullptr;
    }
    uint32_t GetCount() const { return m_table.nCount; }
    // One more than the largest id of the objects (the popup texts' numbers follow the objects'
    // own texts); -1 until the texts are read.
    int32_t GetNextObjectId() const { return m_nNextObjectId; }
    int32_t GetBaseIndex() const { return m_nNextObjectId < 0 ? 0 : m_nNextObjectId; }
    float GetButtonWidth() const { return m_fButtonWidth; }
    float GetButtonHeight() const { return m_fButtonHeight; }
    C3DObject* GetButtonMesh() const { return m_pButtons; }
    bool IsLoaded() const { return m_bLoaded != 0; }

protected:
    WorldContext* m_pContext;
    uint8_t m_bLoaded;
    GroupTable<ExtraTextRecord> m_table;
    int32_t m_nNextObjectId;
    C3DObject* m_pButtons;
    float m_fButtonWidth;
    float m_fButtonHeight;
    CSceneObjects* m_pObjects;
};
