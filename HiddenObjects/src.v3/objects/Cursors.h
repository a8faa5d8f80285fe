// The game's own animated mouse cursors, picked by name from the frames of one picture.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;
class CChunk;
class CChunkDocument;

// Profile chunk of the cursors (nothing is saved in it).
constexpr int32_t CURSORS_PROFILE_CHUNK = 190000;

struct CursorRecord {
    int32_t nOffsetX;       // hot spot
    int32_t nOffsetY;
    char16_t* szName;
    float fTicksPerFrame;
    int32_t nFirstFrame;    // 0-based, row by row
    int32_t nLastFrame;
};

class CCursors : public CManagedObject {
public:
    explicit CCursors(WorldContext* context)
        : m_pContext(context), m_pMesh(nullptr), m_fTimer(0.0f), m_nCurrent(0), m_nRequested(-1), m_nFrame(0),
          m_fSize(64.0f), m_nColumns(1), m_nRows(1), m_pCursors(nullptr), m_nCount(0) {}
    ~CCursors() override { Release(); }

    // Settings of section CURSORS, the frame mesh and its picture.
    QSTATUS Load() override;
    QSTATUS Release() override;
    // Frame quads and their texture coordinates.
    QSTATUS UpdateComponents() override;
    // Advances the animation and follows the mouse.
    QSTATUS Update() override;
    // Switches to a requested cursor (at its first frame), then draws the current frame.
    void Render() override;

    // NULL requests the first cursor; a name that no cursor has answers QS_FAIL and keeps the
    // current one. The request takes effect at the next render.
    QSTATUS SetCursor(const char16_t* name);
    // The cursor follows the mouse and the game: nothing of it is kept in the profile.
    QSTATUS LoadFromProfile(CChunk* chunk) { return QS_OK; }
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk) { return QS_OK; }
    // Hot spot of the current cursor (0, 0 without cursors).
    void GetHotSpot(int32_t* x, int32_t* y) const;

    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetFrame() const { return m_nFrame; }
    uint32_t GetCount() const { return m_nCount; }
    const CursorRecord* GetCursor(uint32_t index) const { return index < m_nCount ? &m_pCursors[index] : nullptr; }
    C3DObject* GetMesh() const { return m_pMesh; }

protected:
    WorldContext* m_pContext;
    C3DObject* m_pMesh;
    float m_fTimer;            // ticks in the current frame
    int32_t m_nCurrent;
    int32_t m_nRequested;      // -1: none
    int32_t m_nFrame;
    float m_fSize;
    uint32_t m_nColumns;
    uint32_t m_nRows;
    CursorRecord* m_pCursors;
    uint32_t m_nCount;
};
