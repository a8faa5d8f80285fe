/*
 * Runs the play of a picture puzzle whose pieces are dragged, turned, placed on their home points
 * or joined into groups. Parameters come first: the piece count sizes the arrays, and the element
 * names and snap rows need that size. Scatter then deals the pieces out, and one gesture passes
 * through Press, Move and Release, linked by the piece marked as dragged and the last pointer
 * position. Two n by n tables record who is joined and who may join, and ranks from 0 to n - 1
 * decide what is drawn and picked on top. Sync writes and reads the whole state in one fixed field
 * order.
 */
#include "HiddenObjects/src.v3/levels/PuzzleModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// The z difference counts as well. Scatter sets a piece's current z to 0, so a home with another z
// lengthens every distance tested against the snap range.
float Length(const C3DVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

C3DVector Sub(const C3DVector& a, const C3DVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

C3DVector Add(const C3DVector& a, const C3DVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A draw of the generator scaled to [0, 1).
float Unit(const PuzzleRandom& random)
{
    return (float)((double)random() / 4294967296.0);
}

// A value must parse to exactly 1 to switch a flag on; "2" gives 0. Stored flags are therefore 0
// or 1, the range SyncFlag accepts.
uint8_t Flag(const char* value)
{
    return LevelParseInt(value) == 1 ? 1 : 0;
}

// Returns null only when memory runs out: a count of 0 still gets one element. The byte fill
// overwrites whatever a constructor of T has set, so T must be valid with all bytes zero.
template <class T>
std::unique_ptr<T[]> Zeroed(uint32_t count)
{
    std::unique_ptr<T[]> p(new (std::nothrow) T[count ? count : 1]);
    if (p)
        std::memset((void*)p.get(), 0, sizeof(T) * (count ? count : 1));
    return p;
}

}  // namespace

// Turns an offset by q quarter turns about the z axis, mapping (x, y) to (-y, x) each time: (10,
// 0) becomes (0, 10) for q = 1 and (-10, 0) for q = 2. Only the low two bits of q count, so 5 acts
// as 1.
C3DVector CPuzzleModel::RotateOffset(const C3DVector& v, uint32_t q)
{
    switch (q & 3) {
    case 1: return {-v.y, v.x, v.z};
    case 2: return {-v.x, -v.y, v.z};
    case 3: return {v.y, -v.x, v.z};
    default: return v;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

QSTATUS CPuzzleModel::AllocatePieces(uint32_t count)
{
    // The old pieces go before the new arrays are made, so running out of memory leaves an empty
    // model rather than the former puzzle.
    ClearPieces();
    const uint32_t cells = count * count;
    m_pPieces = Zeroed<SPuzzlePiece>(count);
    m_pJoined = Zeroed<uint8_t>(cells);
    m_pNeighbours = Zeroed<uint8_t>(cells);
    m_pSnapDefinition = Zeroed<uint8_t>(cells);
    if (!m_pPieces || !m_pJoined || !m_pNeighbours || !m_pSnapDefinition) {
        ClearPieces();
        return QS_OUTOFMEMORY;
    }
    // Marks each piece as having no element yet. Scatter refuses to start while one of them
    // remains.
    for (uint32_t i = 0; i < count; i++)
        m_pPieces[i].nElement = -1;
    m_nPieceCount = count;
    m_nSnapRows = 0;
    return QS_OK;
}

void CPuzzleModel::ClearPieces()
{
    m_pPieces.reset();
    m_pJoined.reset();
    m_pNeighbours.reset();
    m_pSnapDefinition.reset();
    m_nPieceCount = 0;
    m_vLastPointer = {0.0f, 0.0f, 0.0f};
}

// Piece i takes the element named by the prefix and its number counted from 1: "p" gives p_01,
// p_02 and so on. With no pieces yet the call does nothing, so the piece count has to be set
// first.
QSTATUS CPuzzleModel::SetPieceElements(const char* prefix, const SLevelParameterHost& host)
{
    if (m_nPieceCount == 0)
        return QS_HANDLED;
    // Every name is looked up first, so a refused prefix changes nothing.
    std::unique_ptr<int32_t[]> found(new (std::nothrow) int32_t[m_nPieceCount]);
    if (!found)
        return QS_OUTOFMEMORY;
    for (uint32_t i = 0; i < m_nPieceCount; i++) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "_%02u", i + 1);
        const std::string name = std::string(prefix) + suffix;
        found[i] = host.findElement(name.c_str());
        if (found[i] < 0) {
            host.report(u"unrecognize element %S", name.c_str());
            return QS_FAIL;
        }
    }
    for (uint32_t i = 0; i < m_nPieceCount; i++)
        m_pPieces[i].nElement = found[i];
    return QS_HANDLED;
}

// Marks the pieces that one row may snap to. Numbers in the list count from 1: with four pieces
// and a row length of 4, the list 2 and 4 in the third row sets cells 9 and 11 of the table.
QSTATUS CPuzzleModel::AddSnapRow(const char* list, const SLevelParameterHost& host)
{
    // Besides limiting the rows, this turns the call away while there are no pieces, when the
    // table pointer is null.
    if (m_nSnapRows < 0 || (uint32_t)m_nSnapRows >= m_nPieceCount) {
        host.report(u"too many rows of %S", "snap_piece");
        return QS_FAIL;
    }
    // The whole list is checked before the row is written.
    bool valid = true;
    LevelForEachToken(list, [&](const char* token, uint32_t) {
        const int32_t n = LevelParseInt(token);
        valid = valid && n >= 1 && n <= m_nSnapRowLength;
    });
    if (!valid) {
        host.report(u"invalid piece number in %S", list);
        return QS_FAIL;
    }
    uint8_t* row = &m_pSnapDefinition[(uint32_t)m_nSnapRows * (uint32_t)m_nSnapRowLength];
    LevelForEachToken(list, [&](const char* token, uint32_t) { row[LevelParseInt(token) - 1] = 1; });
    m_nSnapRows++;
    return QS_HANDLED;
}

// Applies one key and its value. A null or unknown key changes nothing and still returns
// QS_HANDLED. The order of keys matters, since a new piece count drops the element names and snap
// rows given before it.
QSTATUS CPuzzleModel::SetParameter(const char* key, const char* value, const SLevelParameterHost& host)
{
    if (!key)
        return QS_HANDLED;
    if (!value)
        value = "";
    if (std::strcmp(key, "puzzle_game_play") == 0) {
        const int32_t element = host.findElement(value);
        if (element < 0) {
            host.report(u"unrecognize element %S", value);
            return QS_FAIL;
        }
        m_nPlayElement = element;
        m_bFinished = 0;
    } else if (std::strcmp(key, "puzzle_number_element") == 0) {
        const int32_t n = LevelParseInt(value);
        // Zero and negative counts become a single piece.
        const uint32_t count = n > 0 ? (uint32_t)n : 1;
        if (count > MAX_PIECES) {
            host.report(u"too many pieces %S", value);
            return QS_FAIL;
        }
        // Another count while pieces exist makes the arrays anew at that size.
        if (!m_pPieces || count != m_nPieceCount) {
            const QSTATUS status = AllocatePieces(count);
            if (QFailed(status))
                return status;
        }
    } else if (std::strcmp(key, "puzzle_game_element") == 0) {
        return SetPieceElements(value, host);
    } else if (std::strcmp(key, "puzzle_rotate") == 0) {
        m_bRotate = Flag(value);
    } else if (std::strcmp(key, "puzzle_grid") == 0) {
        m_bGrid = Flag(value);
    } else if (std::strcmp(key, "puzzle_grid_row_col") == 0) {
        int32_t rows = 0, cols = 0;
        LevelParseSize(value, &rows, &cols);
        m_nGridRows = (uint8_t)rows < 2 ? 2 : (uint8_t)rows;
        m_nGridCols = (uint8_t)cols < 2 ? 2 : (uint8_t)cols;
    } else if (std::strcmp(key, "puzzle_snap_range") == 0) {
        const int32_t v = LevelParseInt(value);
        m_cSnapRange = v > 0 ? (uint8_t)v : 1;
    } else if (std::strcmp(key, "puzzle_random_count") == 0) {
        const int32_t v = LevelParseInt(value);
        m_cRandomCount = v > 0 ? (uint8_t)v : 1;
    } else if (std::strcmp(key, "puzzle_selected_color") == 0) {
        m_nSelectedColor = ParseHexColor(value, 0xFFFFFFFFu);
    } else if (std::strcmp(key, "puzzle_snap") == 0) {
        const int32_t v = LevelParseInt(value);
        // A row longer than the piece count could run past the n by n table. With both at 4, the
        // last row starts at cell 12 and ends at 15, the table's last cell.
        if (v > (int32_t)m_nPieceCount) {
            host.report(u"snap row longer than the pieces %S", value);
            return QS_FAIL;
        }
        m_nSnapRowLength = v < 0 ? 0 : v;
        // Rows are counted from the start again, so the following snap_piece lines fill the table
        // from its first cell.
        m_nSnapRows = 0;
    } else if (std::strcmp(key, "snap_piece") == 0) {
        return AddSnapRow(value, host);
    } else if (std::strcmp(key, "finish_snap") == 0) {
        m_bFinishSnap = Flag(value);
    }
    return QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Play

QSTATUS CPuzzleModel::Scatter(const SPuzzlePieceShape* shapes, const SPuzzleRect& screen, const PuzzleRandom& random)
{
    const uint32_t n = m_nPieceCount;
    if (!n || !shapes)
        return QS_FAIL;
    for (uint32_t j = 0; j < n; j++)
        if (m_pPieces[j].nElement < 0)
            return QS_FAIL;
    // The new layout is built in a copy, so a piece that finds no valid spot makes the call fail
    // with the current pieces untouched.
    std::unique_ptr<SPuzzlePiece[]> pieces(new (std::nothrow) SPuzzlePiece[n]);
    if (!pieces)
        return QS_OUTOFMEMORY;
    for (uint32_t j = 0; j < n; j++) {
        const SPuzzlePieceShape& shape = shapes[j];
        SPuzzlePiece p = m_pPieces[j];
        p.vHome = shape.vHome;
        // The centre is drawn from a range shrunk by half the piece's size: on a screen from 0 to
        // 1000, a half width of 50 gives 50 to 950, which keeps the whole unturned piece inside.
        const float x0 = screen.fLeft + shape.fHalfWidth, x1 = screen.fRight - shape.fHalfWidth;
        const float y0 = screen.fTop + shape.fHalfHeight, y1 = screen.fBottom - shape.fHalfHeight;
        // A piece that would start unturned within snap range of home is drawn again: its first
        // release would place it.
        bool away = false;
        for (uint32_t attempt = 0; attempt < SCATTER_TRIES && !away; attempt++) {
            const float r = Unit(random), r2 = Unit(random);
            p.vCurrent = {x0 + r * (x1 - x0), y0 + r2 * (y1 - y0), 0.0f};
            p.cRotation = m_bRotate ? (uint8_t)(3.0f * Unit(random)) : 0;
            // The largest draws round up to 1.0 when Unit narrows them to float, which would make
            // the turn 3. The starting turns are 0, 1 and 2.
            if (p.cRotation > 2)
                p.cRotation = 2;
            // The comparison mirrors SnapHome. A turned piece, or a game finished by joining,
            // cannot snap home, so any spot will do.
            away = m_bFinishSnap || p.cRotation != 0 || !(Length(Sub(p.vHome, p.vCurrent)) < (float)m_cSnapRange);
        }
        if (!away)
            return QS_FAIL;
        p.bPlaced = p.bJoined = p.bDragged = 0;
        p.nRank = (int32_t)j;
        p.fTravel = 0.0f;
        pieces[j] = p;
    }
    for (uint32_t j = 0; j < n; j++)
        m_pPieces[j] = pieces[j];
    std::memset(m_pJoined.get(), 0, (size_t)n * n);
    // Play widens the neighbour table as groups grow, so each game starts again from the snap
    // rows.
    std::memcpy(m_pNeighbours.get(), m_pSnapDefinition.get(), (size_t)n * n);
    m_bPaused = 0;
    m_bFinished = 0;
    m_bClick = 1;
    return QS_OK;
}

int32_t CPuzzleModel::DraggedPiece() const
{
    for (uint32_t i = 0; i < m_nPieceCount; i++)
        if (m_pPieces[i].bDragged)
            return (int32_t)i;
    return -1;
}

// Picks the topmost unplaced piece that hit accepts, marks it as dragged and raises it with its
// group. Marks from an earlier gesture are cleared first, so at most one piece is dragged. The
// pointer is stored even when nothing is taken.
bool CPuzzleModel::Press(const C3DVector& p, const std::function<bool(uint32_t)>& hit)
{
    const uint32_t n = m_nPieceCount;
    for (uint32_t i = 0; i < n; i++)
        m_pPieces[i].bDragged = 0;
    std::unique_ptr<uint32_t[]> order(new (std::nothrow) uint32_t[n ? n : 1]);
    bool taken = false;
    if (order) {
        DrawOrder(order.get());
        // Ranks from the top down; within a rank, pieces in order.
        for (uint32_t end = n; end > 0 && !taken;) {
            uint32_t start = end - 1;
            while (start > 0 && m_pPieces[order[start - 1]].nRank == m_pPieces[order[end - 1]].nRank)
                start--;
            for (uint32_t k = start; k < end && !taken; k++) {
                const uint32_t i = order[k];
                SPuzzlePiece& piece = m_pPieces[i];
                if (piece.bPlaced || !hit(i))
                    continue;
                piece.bDragged = 1;
                const int32_t rank = piece.nRank;
                // Closes the gap the raised piece leaves. Of ranks 0, 1, 2, 3, pressing the second
                // piece gives 0, 3, 1, 2. Joined pieces then share the top rank, so ranks need not
                // be distinct.
                for (uint32_t j = 0; j < n; j++)
                    if (m_pPieces[j].nRank > rank)
                        m_pPieces[j].nRank--;
                piece.nRank = (int32_t)n - 1;
                for (uint32_t j = 0; j < n; j++)
                    if (JoinedAt(i, j))
                        m_pPieces[j].nRank = (int32_t)n - 1;
                taken = true;
            }
            end = start;
        }
    }
    m_vLastPointer = {p.x, p.y, 0.0f};
    return taken;
}

// The offset between two homes is turned and added to the anchor's position. With homes (100, 100)
// and (160, 100), one quarter turn and the anchor at (300, 200), the other piece lands on (300,
// 260). This relies on a group sharing one rotation.
void CPuzzleModel::MoveGroupTo(uint32_t i, uint32_t anchor)
{
    // Every piece joined with i takes its place beside the anchor piece.
    const SPuzzlePiece& a = m_pPieces[anchor];
    for (uint32_t m = 0; m < m_nPieceCount; m++)
        if (m != anchor && JoinedAt(i, m)) {
            SPuzzlePiece& piece = m_pPieces[m];
            piece.vCurrent = Add(a.vCurrent, RotateOffset(Sub(piece.vHome, a.vHome), piece.cRotation));
        }
}

int32_t CPuzzleModel::Move(const C3DVector& p, const SPuzzleRect& screen)
{
    const int32_t dragged = DraggedPiece();
    const C3DVector d = {p.x - m_vLastPointer.x, p.y - m_vLastPointer.y, 0.0f};
    // Stored before the early return, so the next step is measured from here whether or not a
    // piece is dragged.
    m_vLastPointer = {p.x, p.y, 0.0f};
    if (dragged < 0)
        return -1;
    SPuzzlePiece& piece = m_pPieces[dragged];
    if (m_bRotate) {
        // Adds up the length of the path, not the distance from the press. With a snap range of
        // 20, more than 2 units of travel makes the gesture a drag, and Release then no longer
        // turns the piece.
        piece.fTravel += Length(d);
        if (piece.fTravel > (float)m_cSnapRange * 0.1f)
            m_bClick = 0;
    }
    // Only the dragged piece's centre is held on the screen; its group follows at fixed offsets
    // and may reach beyond the edge.
    piece.vCurrent.x = Clamp(piece.vCurrent.x + d.x, screen.fLeft, screen.fRight);
    piece.vCurrent.y = Clamp(piece.vCurrent.y + d.y, screen.fTop, screen.fBottom);
    MoveGroupTo((uint32_t)dragged, (uint32_t)dragged);
    return dragged;
}

// Places the piece and its whole group when the piece is unturned and closer to home than the snap
// range. A distance equal to the range does not snap. Games finished by joining never place
// pieces.
bool CPuzzleModel::SnapHome(uint32_t i)
{
    SPuzzlePiece& piece = m_pPieces[i];
    if (!(Length(Sub(piece.vHome, piece.vCurrent)) < (float)m_cSnapRange) || piece.cRotation != 0 || m_bFinishSnap)
        return false;
    // Lower ranks move up by one to free rank 0, so placed pieces lie beneath the loose ones:
    // ranks 0, 1, 2 and a placed 3 become 1, 2, 3 and 0.
    const int32_t rank = piece.nRank;
    for (uint32_t j = 0; j < m_nPieceCount; j++)
        if (m_pPieces[j].nRank < rank)
            m_pPieces[j].nRank++;
    piece.vCurrent = piece.vHome;
    piece.bDragged = 0;
    piece.bPlaced = 1;
    piece.bJoined = 0;
    piece.nRank = 0;
    for (uint32_t k = 0; k < m_nPieceCount; k++) {
        SPuzzlePiece& member = m_pPieces[k];
        if (k == i || !JoinedAt(i, k) || member.bPlaced)
            continue;
        member.vCurrent = member.vHome;
        member.bDragged = 0;
        member.bPlaced = 1;
        member.bJoined = 0;
        member.nRank = 0;
    }
    return true;
}

// Merges the groups of i and l and raises all members to the top rank. The first pass gives i and
// l the same partners, and the later loops spread these to every member. Neighbours are merged
// too: if 1 may snap to 0 and 2, and 0 only to 1, then once 1 joins 0, piece 0 may also snap to 2.
void CPuzzleModel::JoinGroups(uint32_t i, uint32_t l)
{
    const uint32_t n = m_nPieceCount;
    const int32_t top = (int32_t)n - 1;
    m_pPieces[l].nRank = top;
    for (uint32_t b = 0; b < n; b++)
        if (JoinedAt(l, b))
            m_pPieces[b].nRank = top;
    m_pPieces[i].bJoined = m_pPieces[l].bJoined = 1;
    JoinedAt(i, l) = JoinedAt(l, i) = 1;
    for (uint32_t b = 0; b < n; b++) {
        if (b != l && JoinedAt(i, b)) {
            JoinedAt(b, l) = JoinedAt(l, b) = 1;
            m_pPieces[b].nRank = top;
        }
        if (b != i && JoinedAt(l, b)) {
            JoinedAt(b, i) = JoinedAt(i, b) = 1;
            m_pPieces[b].nRank = top;
        }
    }
    // Close the relation: each member of a group is joined with every other member.
    for (uint32_t root : {i, l})
        for (uint32_t b = 0; b < n; b++)
            if (JoinedAt(root, b))
                for (uint32_t c = 0; c < n; c++)
                    if (c != b && JoinedAt(root, c))
                        JoinedAt(b, c) = JoinedAt(c, b) = 1;
    // The group may snap to any neighbour of its members.
    for (uint32_t root : {i, l})
        for (uint32_t c = 0; c < n; c++)
            if (NeighbourAt(root, c))
                for (uint32_t d = 0; d < n; d++)
                    if (NeighbourAt(root, d))
                        NeighbourAt(c, d) = NeighbourAt(d, c) = 1;
}

// Tries the allowed neighbours in piece order and takes the first that fits, not the nearest. Both
// pieces need the same rotation, as a group keeps its layout only when all its members are turned
// alike.
bool CPuzzleModel::SnapToNeighbour(uint32_t i)
{
    SPuzzlePiece& piece = m_pPieces[i];
    for (uint32_t l = 0; l < m_nPieceCount; l++) {
        const SPuzzlePiece& other = m_pPieces[l];
        if (l == i || JoinedAt(i, l) || !NeighbourAt(i, l) || other.cRotation != piece.cRotation)
            continue;
        // Where this piece belongs beside the other one, given where that one lies now.
        const C3DVector target = Add(other.vCurrent, RotateOffset(Sub(piece.vHome, other.vHome), piece.cRotation));
        if (!(Length(Sub(target, piece.vCurrent)) < (float)m_cSnapRange))
            continue;
        piece.vCurrent = target;
        // Row i still lists only the old group of i here, so those pieces move to l while l and
        // its own group stay where they are.
        MoveGroupTo(i, l);
        JoinGroups(i, l);
        return true;
    }
    return false;
}

// Ends the gesture. With rotation on, a press that hardly moved turns the piece; otherwise the
// piece tries its home first and then its neighbours. With nothing dragged, the result comes back
// as constructed.
SPuzzleRelease CPuzzleModel::Release()
{
    SPuzzleRelease result;
    const int32_t dragged = DraggedPiece();
    if (dragged < 0)
        return result;
    const uint32_t i = (uint32_t)dragged;
    SPuzzlePiece& piece = m_pPieces[i];
    result.nPiece = dragged;
    if (m_bClick && m_bRotate) {
        // The mask wraps the fourth quarter turn, so 3 goes to 0.
        piece.cRotation = (uint8_t)((piece.cRotation + 1) & 3);
        piece.fTravel = 0.0f;
        m_bClick = 1;
        for (uint32_t k = 0; k < m_nPieceCount; k++)
            if (k != i && JoinedAt(i, k)) {
                m_pPieces[k].cRotation = (uint8_t)((m_pPieces[k].cRotation + 1) & 3);
                m_pPieces[k].fTravel = 0.0f;
            }
        // The group's rotations are already advanced, so this swings the other members around the
        // pressed piece, which stays in place.
        MoveGroupTo(i, i);
        result.bTurned = true;
        result.bSolved = IsSolved();
    } else {
        piece.fTravel = 0.0f;
        m_bClick = 1;
        if (SnapHome(i)) {
            result.bPlaced = true;
            result.bSolved = IsSolved();
        } else if (SnapToNeighbour(i)) {
            result.bJoined = true;
            // Without the finish_snap rule a join places nothing, so only a join under that rule
            // can solve the puzzle.
            result.bSolved = m_bFinishSnap && IsSolved();
        }
    }
    if (result.bSolved)
        m_bFinished = 1;
    return result;
}

bool CPuzzleModel::IsSolved() const
{
    const uint32_t n = m_nPieceCount;
    if (m_bFinishSnap) {
        if (n == 1)
            return true;
        // Checking consecutive pairs is enough, because a group joins each member with every
        // other: with 0-1 and 1-2 joined, all three are in one group.
        for (uint32_t i = 0; i + 1 < n; i++)
            if (!m_pJoined[i * n + i + 1])
                return false;
        return n != 0;
    }
    for (uint32_t i = 0; i < n; i++)
        if (!m_pPieces[i].bPlaced)
            return false;
    return true;
}

// Writes piece indexes from the lowest rank to the highest; out needs room for every piece. Each
// rank must lie in 0 to n - 1, since it indexes the counters.
void CPuzzleModel::DrawOrder(uint32_t* out) const
{
    // Counting sort by rank, piece order kept within a rank.
    const uint32_t n = m_nPieceCount;
    if (!n)
        return;
    uint32_t counts[MAX_PIECES + 1];
    std::memset(counts, 0, sizeof(uint32_t) * (n + 1));
    for (uint32_t i = 0; i < n; i++)
        counts[(uint32_t)m_pPieces[i].nRank + 1]++;
    // Turns the counts into the first output slot of each rank. Ranks 1, 0, 1 give starts 0 and 1,
    // and the order 1, 0, 2.
    for (uint32_t r = 1; r <= n; r++)
        counts[r] += counts[r - 1];
    for (uint32_t i = 0; i < n; i++)
        out[counts[m_pPieces[i].nRank]++] = i;
}

// ---------------------------------------------------------------------------------------------
// Saved record

namespace {

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && s.Check(v <= 1);
}

bool SyncFinite(CChunkSync& s, float& v)
{
    return s.Float(v) && s.Check(std::isfinite(v));
}

bool SyncVector(CChunkSync& s, C3DVector& v)
{
    SyncFinite(s, v.x);
    SyncFinite(s, v.y);
    return SyncFinite(s, v.z);
}

bool SyncFlags(CChunkSync& s, uint8_t* cells, uint32_t count)
{
    if (!s.Bytes(cells, count))
        return false;
    for (uint32_t k = 0; k < count && s.IsLoading(); k++)
        if (cells[k] > 1)
            return s.Fail();
    return s.Ok();
}

// Two words, four single bytes, two vectors of 12 bytes and the travel: 8 + 4 + 24 + 4.
constexpr uint32_t PIECE_RECORD_SIZE = 40;

}  // namespace

// Reading and writing share these calls, so their order is the record's format. Most results are
// ignored in favour of the state kept in s, which is asked at the end. Reading fills this model
// directly, so a failed read can leave it partly changed.
bool CPuzzleModel::Sync(CChunkSync& s, uint32_t elementCount)
{
    s.Index(m_nPlayElement, elementCount);
    SyncFlag(s, m_bPaused);
    SyncFlag(s, m_bFinished);
    uint32_t n = m_nPieceCount;
    if (!s.Count(n, PIECE_RECORD_SIZE) || !s.Check(n <= elementCount && n <= MAX_PIECES))
        return false;
    // A record with no pieces ends here in both directions; the tables and settings below are not
    // part of it.
    if (n == 0) {
        if (s.IsLoading())
            ClearPieces();
        return s.Ok();
    }
    if (s.IsLoading()) {
        const QSTATUS status = AllocatePieces(n);
        if (status == QS_OUTOFMEMORY)
            return s.FailOutOfMemory();
    }
    for (uint32_t i = 0; i < n && s.Ok(); i++) {
        SPuzzlePiece& p = m_pPieces[i];
        s.Index(p.nElement, elementCount);
        s.I32(p.nRank);
        // DrawOrder uses the rank as an array index, so a value outside the piece count must not
        // get through.
        s.Check(p.nRank >= 0 && (uint32_t)p.nRank < n);
        s.U8(p.cRotation);
        s.Check(p.cRotation <= 3);
        SyncFlag(s, p.bDragged);
        SyncVector(s, p.vHome);
        SyncVector(s, p.vCurrent);
        SyncFlag(s, p.bPlaced);
        SyncFlag(s, p.bJoined);
        SyncFinite(s, p.fTravel);
    }
    SyncFlags(s, m_pJoined.get(), n * n);
    SyncFlags(s, m_pNeighbours.get(), n * n);
    SyncFlag(s, m_bClick);
    s.I32(m_nSnapRows);
    // AddSnapRow computes its table offset from the row number and the row length, so both are
    // held to the piece count.
    s.Check(m_nSnapRows >= 0 && (uint32_t)m_nSnapRows <= n);
    s.U32(m_nSelectedColor);
    s.U8(m_cRandomCount);
    s.U8(m_cSnapRange);
    SyncFlags(s, m_pSnapDefinition.get(), n * n);
    SyncFlag(s, m_bRotate);
    SyncFlag(s, m_bFinishSnap);
    SyncFlag(s, m_bGrid);
    s.I32(m_nGridRows);
    s.I32(m_nGridCols);
    s.I32(m_nSnapRowLength);
    s.Check(m_nSnapRowLength >= 0 && (uint32_t)m_nSnapRowLength <= n);
    // A group is symmetric and holds no piece with itself.
    for (uint32_t i = 0; i < n && s.IsLoading() && s.Ok(); i++)
        for (uint32_t j = 0; j < n; j++)
            s.Check(m_pJoined[i * n + j] == m_pJoined[j * n + i] && (i != j || !m_pJoined[i * n + i]));
    return s.Ok();
}
