// Rules of the concentric-rings level: rings that turn by whole divisions around the centre of a
// board, linked rings that follow them, a shuffle, clicks and drags, the animation that turns a
// ring's remaining offset off, and the win test. Nothing here draws: distances and drag angles
// come in the board's own coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

constexpr float WHEELS_TWO_PI = 6.28318530718f;
// Offset turned off per tick while a ring comes to rest.
constexpr float WHEELS_REST_SPEED = 0.075f;
// Largest angle a ring's saved total may hold (many turns; keeps the folds short).
constexpr float WHEELS_MAX_ANGLE = WHEELS_TWO_PI * 65536.0f;

enum : int32_t { WHEELS_GAME_NONE = 0, WHEELS_GAME_CLICK = 1, WHEELS_GAME_ROTATE = 2 };

// Random source of the shuffle: 32-bit outputs.
class CWheelsRandom {
public:
    virtual ~CWheelsRandom() {}
    virtual uint32_t Next() = 0;
};

struct SWheelRing {
    int32_t reserved = 0;
    float sign = 1.0f;         // multiplies the drawn angle: 1, 0 or -1
    float angleRatio = 1.0f;   // divides the turn handed on by a linked ring
    float offset = 0.0f;       // radians still to turn off before the ring rests on its division
    float dragSnap = 0.0f;     // the dragged angle in whole divisions
    float totalAngle = 0.0f;   // sum of the snapped drags; drives the locked rings it links
    uint8_t locked = 0;        // not playable: moves only as a linked ring
    int32_t divisions = 0;     // of a whole turn, at least 1 once set
    int32_t division = 0;
    int32_t endDivision = 0;
    float outer = 0.0f, inner = 0.0f;   // radii as fractions of the board's radius
    std::u16string texture;
    std::string name;
    std::vector<int32_t> links;   // rings that turn when this one turns

    float Step() const { return divisions > 0 ? WHEELS_TWO_PI / (float)divisions : WHEELS_TWO_PI; }
    // The angle the ring is drawn at.
    float DrawnAngle() const { return sign * ((float)division * Step() - offset); }
};

// Feedback of a pointer step.
enum WheelsSound : uint8_t { WHEELS_SOUND_NONE = 0, WHEELS_SOUND_CLICK = 1, WHEELS_SOUND_NULL = 2 };

class CWheelsBoard {
public:
    // Everything back to an empty level: no game type, no rings, nothing dragged.
    void Clear();

    // Appends a ring (sign 1, angle ratio 1); links already given stay.
    SWheelRing& AddRing();
    int32_t FindRing(const char* name) const;
    // Adds b to a's links unless it is there; false for an index out of range.
    bool Link(int32_t a, int32_t b);

    // Start of a game: every playable ring away from its end division, linked rings turned along.
    void Shuffle(CWheelsRandom* random);
    bool IsSolved() const;
    bool HasRings() const { return !rings.empty(); }
    // Takes input: rings, not solved, not paused.
    bool IsActive() const { return HasRings() && !solved && !paused; }

    // The first playable ring whose band holds the distance d from the board's centre.
    int32_t RingAtDistance(float d) const;
    // Click type: the ring and its linked rings step one division each.
    WheelsSound Click(int32_t ring);
    // Rotate type: a press on a ring starts a drag (false when none is under the point); each
    // move gives the angle swept since the press, seen from the centre, in [-pi, pi]; the
    // release folds the offsets onto divisions.
    bool Press(int32_t ring);
    void DragTo(float angle);
    WheelsSound Release();
    bool IsDragging() const { return draggedRing >= 0; }
    // Turns the offsets off; true when the rings came to rest solved on this step.
    bool Step(double ticks);

    // Ring helpers, also used by the shuffle and the release.
    void StepRing(SWheelRing& ring);
    void FoldOffset(SWheelRing& ring);
    float SnapAngle(const SWheelRing& ring, float angle) const;
    // The offset a ring receives when a linked ring turns by angle.
    float LinkedTurn(const SWheelRing& from, const SWheelRing& to, float angle) const;
    void ClearDrag();

    int32_t gameType = WHEELS_GAME_NONE;
    int32_t draggedRing = -1;
    float halfTurns = 0.0f;
    float lastDragAngle = 0.0f;
    float dragDirection = 0.0f;
    uint8_t halfFlag = 0;
    uint8_t paused = 0;
    uint8_t solved = 0;
    float radius = 0.0f;   // the board's radius, for the ring bands
    std::vector<SWheelRing> rings;
};
