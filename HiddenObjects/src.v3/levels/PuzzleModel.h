// Rules of the picture puzzle, apart from drawing: N pieces scattered at random (optionally
// turned by quarter turns), taken by a press, dragged, turned by a click, snapped home or to a
// neighbour (which joins both into a group that moves as one), the win test and the saved record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "HiddenObjects/src.v3/levels/LevelParameterHost.h"
#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;

struct SPuzzlePiece {
    int32_t nElement;     // element of the piece, -1 none
    int32_t nRank;        // draw rank, 0 bottom
    uint8_t cRotation;    // quarter turns 0..3
    uint8_t bDragged;     // taken by the current press
    C3DVector vHome;      // solved place (the element's pivot)
    C3DVector vCurrent;   // where the piece's pivot is now
    uint8_t bPlaced;      // snapped home; it cannot be taken again
    uint8_t bJoined;      // snapped to a neighbour
    float fTravel;        // pointer distance of the current press
};

// A piece's solved place and half size, given by the level at each reset.
struct SPuzzlePieceShape {
    C3DVector vHome;
    float fHalfWidth, fHalfHeight;
};

// Left, top, right, bottom in scene units.
struct SPuzzleRect {
    float fLeft, fTop, fRight, fBottom;
};

// What a release did.
struct SPuzzleRelease {
    int32_t nPiece = -1;   // the released piece, -1 when none was taken
    bool bTurned = false;
    bool bPlaced = false;
    bool bJoined = false;
    bool bSolved = false;   // the win test passed: the level finishes
};

typedef std::function<uint32_t()> PuzzleRandom;

class CPuzzleModel {
public:
    // Longest piece count: the three matrices hold N x N bytes each.
    static constexpr uint32_t MAX_PIECES = 1024;
    // Draws of one piece's place before the scatter gives up.
    static constexpr uint32_t SCATTER_TRIES = 64;

    // One setObjectParameters key: QS_HANDLED, or QS_FAIL / QS_OUTOFMEMORY after a report.
    QSTATUS SetParameter(const char* key, const char* value, const SLevelParameterHost& host);

    // Pieces and matrices freed, the parameters kept.
    void ClearPieces();
    // "reset": every piece scattered over screen from its shape (one per piece), the groups and
    // flags cleared. QS_FAIL (nothing changed) without pieces, with a piece without element, or
    // when a piece cannot be placed away from home in SCATTER_TRIES draws.
    QSTATUS Scatter(const SPuzzlePieceShape* shapes, const SPuzzleRect& screen, const PuzzleRandom& random);

    // A press at p (play-area space): the topmost unplaced piece for which hit answers true is
    // taken with its group and brought to the top. False when none was taken.
    bool Press(const C3DVector& p, const std::function<bool(uint32_t piece)>& hit);
    // The taken piece and its group follow the pointer, held to screen. Answers the piece moved,
    // -1 none.
    int32_t Move(const C3DVector& p, const SPuzzleRect& screen);
    // Turn on a click, else home snap, else neighbour snap; then the win test.
    SPuzzleRelease Release();
    bool IsSolved() const;

    // Piece indexes bottom to top (by rank, then piece order); out holds N entries.
    void DrawOrder(uint32_t* out) const;
    // v turned by q quarter turns in the screen plane.
    static C3DVector RotateOffset(const C3DVector& v, uint32_t q);

    // The saved record (both directions). Reading checks every value against elementCount and
    // the record's own counts; the caller reads into a fresh model and keeps it only on success.
    bool Sync(CChunkSync& s, uint32_t elementCount);

    uint32_t PieceCount() const { return m_nPieceCount; }
    SPuzzlePiece* Pieces() const { return m_pPieces.get(); }
    bool Joined(uint32_t i, uint32_t j) const { return m_pJoined[i * m_nPieceCount + j] != 0; }
    bool Neighbours(uint32_t i, uint32_t j) const { return m_pNeighbours[i * m_nPieceCount + j] != 0; }
    bool SnapDefined(uint32_t i, uint32_t j) const { return m_pSnapDefinition[i * m_nPieceCount + j] != 0; }
    // The piece taken by the current press, -1 none.
    int32_t DraggedPiece() const;

    int32_t m_nPlayElement = -1;
    uint8_t m_bPaused = 0;
    uint8_t m_bFinished = 0;
    uint8_t m_bClick = 1;
    int32_t m_nSnapRows = 0;
    C3DVector m_vLastPointer = {0.0f, 0.0f, 0.0f};
    uint32_t m_nSelectedColor = 0;
    uint8_t m_cRandomCount = 0;
    uint8_t m_cSnapRange = 0;
    uint8_t m_bRotate = 0;
    uint8_t m_bFinishSnap = 0;
    uint8_t m_bGrid = 0;
    int32_t m_nGridRows = 0, m_nGridCols = 0;
    int32_t m_nSnapRowLength = 0;

private:
    QSTATUS AllocatePieces(uint32_t count);
    void MoveGroupTo(uint32_t i, uint32_t anchor);
    bool SnapHome(uint32_t i);
    bool SnapToNeighbour(uint32_t i);
    void JoinGroups(uint32_t i, uint32_t l);
    uint8_t& JoinedAt(uint32_t i, uint32_t j) { return m_pJoined[i * m_nPieceCount + j]; }
    uint8_t& NeighbourAt(uint32_t i, uint32_t j) { return m_pNeighbours[i * m_nPieceCount + j]; }
    QSTATUS AddSnapRow(const char* list, const SLevelParameterHost& host);
    QSTATUS SetPieceElements(const char* prefix, const SLevelParameterHost& host);

    uint32_t m_nPieceCount = 0;
    std::unique_ptr<SPuzzlePiece[]> m_pPieces;
    std::unique_ptr<uint8_t[]> m_pJoined;
    std::unique_ptr<uint8_t[]> m_pNeighbours;
    std::unique_ptr<uint8_t[]> m_pSnapDefinition;
};
