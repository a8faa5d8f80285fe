// The pieces that stand in the cells of a labyrinthe: the token the player moves, the goal, walls,
// sliding blocks, gates and the switches that open and close them. A piece knows its cells, how
// it lets others in and how it reacts to a move; the rules that walk the grid are the model's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

class CChunkSync;
class CLabyrintheModel;

enum : int32_t {
    PIECE_TOKEN = 1,
    PIECE_GOAL = 2,
    PIECE_WALL = 3,
    PIECE_BLOCK = 4,
    PIECE_GATE = 5,
    PIECE_SWITCH = 6,
};

// Event flags of a piece during a move.
enum : uint32_t {
    PIECE_EVENT_MOVED = 1,
    PIECE_EVENT_PUSHED = 2,
    PIECE_EVENT_PRESSED = 8,
    PIECE_EVENT_HELD = 16,
};

struct SLabyrintheCell {
    int32_t nColumn;
    int32_t nRow;
};

class CLabyrintheElement {
public:
    CLabyrintheElement(CLabyrintheModel* level, int32_t index, int32_t type) : m_pLevel(level), m_nIndex(index), m_nType(type) {}
    virtual ~CLabyrintheElement() {}

    // Reads the piece's words; QS_FAIL on an unknown item or mode.
    virtual QSTATUS Configure(const char* words) = 0;
    virtual bool CanEnter(const CLabyrintheElement* mover, bool noPush, int32_t direction) = 0;
    virtual bool CheckTrigger(const CLabyrintheElement* mover) { return false; }
    virtual void OnEventFlagsChanged(const CLabyrintheElement* mover) {}
    virtual void OnEntered(const CLabyrintheElement* mover, const SLabyrintheCell& cell, int32_t direction) {}
    virtual void OnLeft(const CLabyrintheElement* mover, const SLabyrintheCell& cell, int32_t direction) {}
    // The piece's own block of the saved record; read back, every value is checked against the
    // level (grid, items) before the piece takes it.
    virtual bool Sync(CChunkSync& s);
    virtual QSTATUS Reset();
    virtual void Update(float ticks) {}
    // The items the piece draws (-1 when unset).
    virtual int32_t GetItem(int which) const { return -1; }
    bool IsItemPiece() const { return m_nType != PIECE_GOAL && m_nType != PIECE_WALL; }

    bool HasCell(int32_t column, int32_t row) const;

    CLabyrintheModel* m_pLevel;
    int32_t m_nIndex;
    uint8_t m_cChar = 0;
    int32_t m_nType;
    std::vector<SLabyrintheCell> m_cells;
    int32_t m_nAnchor = -1;
    std::string m_sFunction;      // script function called after a move that moved it; may be empty
    uint8_t m_bMoved = 0;
    float m_fSlideX = 0.0f, m_fSlideY = 0.0f;   // cells the drawn piece still lags behind
    uint8_t m_bSliding = 0;
    uint32_t m_nPreviousEvents = 0, m_nCurrentEvents = 0;
    int32_t m_nWidthCells = 0, m_nHeightCells = 0;

protected:
    // Reads "char=" style words: the character after the prefix.
    static bool ReadChar(const std::string& word, const char* prefix, uint8_t* out);
};

class CLabyrintheGoal : public CLabyrintheElement {
public:
    CLabyrintheGoal(CLabyrintheModel* level, int32_t index) : CLabyrintheElement(level, index, PIECE_GOAL) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement*, bool, int32_t) override { return true; }
};

class CLabyrintheWall : public CLabyrintheElement {
public:
    CLabyrintheWall(CLabyrintheModel* level, int32_t index) : CLabyrintheElement(level, index, PIECE_WALL) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement*, bool, int32_t) override { return false; }
};

// A piece drawn with one or two items of the level object.
class CLabyrintheItemElement : public CLabyrintheElement {
public:
    using CLabyrintheElement::CLabyrintheElement;
    bool Sync(CChunkSync& s) override;
    QSTATUS Reset() override;
    void Update(float ticks) override;
    int32_t GetItem(int which) const override { return which == 0 ? m_nFirstItem : m_nSecondItem; }
    // Shows the first item (state false) or the second (state true); the opacities fade to it.
    void ShowState(bool second);

    int32_t m_nFirstItem = -1;
    uint8_t m_bFirstShown = 1;
    float m_fFirstOpacity = 1.0f;
    int32_t m_nSecondItem = -1;
    uint8_t m_bSecondShown = 0;
    float m_fSecondOpacity = 0.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    float m_fPositionX = 0.0f, m_fPositionY = 0.0f;
    uint32_t m_nReserved1 = 0;
    float m_fHalfWidth = 0.0f, m_fHalfHeight = 0.0f;
    uint32_t m_nReserved2 = 0;

protected:
    // The item named by "prefix=NAME"; false when the object has no such item.
    bool ReadItem(const std::string& word, const char* prefix, int32_t* out, bool* matched);
};

class CLabyrintheToken : public CLabyrintheItemElement {
public:
    CLabyrintheToken(CLabyrintheModel* level, int32_t index) : CLabyrintheItemElement(level, index, PIECE_TOKEN) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement*, bool, int32_t) override { return false; }
};

class CLabyrintheSlidingBlock : public CLabyrintheItemElement {
public:
    CLabyrintheSlidingBlock(CLabyrintheModel* level, int32_t index) : CLabyrintheItemElement(level, index, PIECE_BLOCK) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement* mover, bool noPush, int32_t direction) override;
    void OnEntered(const CLabyrintheElement* mover, const SLabyrintheCell& cell, int32_t direction) override;
    bool Sync(CChunkSync& s) override;

    uint8_t m_nAxisMask = 0;   // direction bits in which it may be pushed
};

class CLabyrintheGate : public CLabyrintheItemElement {
public:
    CLabyrintheGate(CLabyrintheModel* level, int32_t index) : CLabyrintheItemElement(level, index, PIECE_GATE) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement*, bool, int32_t) override { return m_bOpen != 0; }
    bool Sync(CChunkSync& s) override;
    QSTATUS Reset() override;

    uint8_t m_bOpen = 0;
    uint8_t m_bInitialOpen = 0;
};

class CLabyrintheSwitch : public CLabyrintheItemElement {
public:
    CLabyrintheSwitch(CLabyrintheModel* level, int32_t index, CLabyrintheGate* gate)
        : CLabyrintheItemElement(level, index, PIECE_SWITCH), m_pGate(gate) {}
    QSTATUS Configure(const char* words) override;
    bool CanEnter(const CLabyrintheElement*, bool, int32_t) override { return true; }
    bool CheckTrigger(const CLabyrintheElement* mover) override;
    void OnEventFlagsChanged(const CLabyrintheElement* mover) override;
    bool Sync(CChunkSync& s) override;
    QSTATUS Reset() override;

    uint8_t m_bToggle = 0;
    CLabyrintheGate* m_pGate;

private:
    bool IsCovered() const;
    void ApplyGate(bool open);
};

// A new piece of a type (1 to 6); a switch is linked to the gate given. NULL for another type or
// when memory runs out.
CLabyrintheElement* CreateLabyrinthePiece(CLabyrintheModel* level, int32_t type, int32_t index, CLabyrintheGate* gate);
