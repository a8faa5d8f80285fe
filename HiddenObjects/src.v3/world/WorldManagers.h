// The world's managers as one table: each row says how its manager is made and loaded, where it
// runs in the frame's update and render, which chunk of the profile holds its state and when it is
// released. The world's load, frame, save and release walk this table.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CHiddenObjectsWorld;
class CManagedObject;
class CChunkDocument;
class CChunk;

// The load sequence a row's step belongs to.
enum WorldLoadSequence : uint8_t {
    LOAD_NONE = 0,   // a frame step of the world: nothing to load
    LOAD_START = 1,  // CHiddenObjectsWorld::Load, for the start-up screens
    LOAD_WORLD = 2,  // CHiddenObjectsWorld::LoadWorld, every game manager
};

enum : uint8_t {
    STEP_PROGRESS = 0x1,   // one progress step and frame before the step
    STEP_COMPONENT = 0x2,  // the manager is laid out again at every relayout
    STEP_QUIET = 0x4,      // a failure leaves no "failed!" trace of the sequence
};

// The frame's update, in this order. A phase is run by the one row that names it.
enum WorldUpdatePhase : uint8_t {
    UPDATE_ZOOM,
    UPDATE_PARTICLES,
    UPDATE_SCRIPTS,
    UPDATE_SCREEN,  // the world's state machine, unless a two-phase transition runs
    UPDATE_BORDERS,
    UPDATE_TRANSITIONS,
    UPDATE_DRAG_DROP,
    UPDATE_FADES,
    UPDATE_TIMERS,
    UPDATE_SURROUND,
    UPDATE_POSITIONS,
    UPDATE_ROTATIONS,
    UPDATE_SCALINGS,
    UPDATE_POPUPS,
    UPDATE_TOOLBOX,
    UPDATE_TUTORIALS,
    UPDATE_MUSIC,
    UPDATE_TOUCH_SCREEN,
    UPDATE_CURSORS,
    UPDATE_PHASE_COUNT
};

// The frame's render, in this order.
enum WorldRenderPhase : uint8_t {
    RENDER_SHADER_BEGIN,
    RENDER_PULSE_PARTICLES,
    RENDER_SCREEN,           // the state's screen: progress bar, splash screen or scene
    RENDER_SPLASH_END,       // a splash screen that ended starts its transition
    RENDER_TIMERS_FIRE,      // timers whose time came call their functions
    RENDER_BORDERS,
    RENDER_PARTICLES,
    RENDER_POPUPS,
    RENDER_TOOLBOX,
    RENDER_TUTORIALS,
    RENDER_TRANSITIONS,
    RENDER_TOUCH_SCREEN,
    RENDER_CURSORS,
    RENDER_DEVELOPER_TEXT,
    RENDER_SURROUND_DEBUG,
    RENDER_SHADER_END,
    RENDER_PHASE_COUNT
};

constexpr uint32_t UpdateBit(WorldUpdatePhase phase) { return 1u << phase; }
constexpr uint32_t RenderBit(WorldRenderPhase phase) { return 1u << phase; }

// Releases at unload, in this order.
enum WorldReleaseRank : uint8_t {
    RELEASE_PROFILES,
    RELEASE_LAST_HOOK,  // the world's last hook and the component list
    RELEASE_FADES,
    RELEASE_SHADER,
    RELEASE_POSITIONS,
    RELEASE_ROTATIONS,
    RELEASE_SCALINGS,
    RELEASE_SURROUND,
    RELEASE_TUTORIALS,
    RELEASE_OBJECTS,
    RELEASE_EXTRA_TEXTS,
    RELEASE_OBJECTIVES,
    RELEASE_POPUPS,
    RELEASE_TOOLBOX,
    RELEASE_DRAG_DROP,
    RELEASE_CHAPTERS,
    RELEASE_SCRIPTS,
    RELEASE_COMMANDS,
    RELEASE_TIMERS,
    RELEASE_SPLASH,
    RELEASE_TRANSITIONS,
    RELEASE_PARTICLES,
    RELEASE_FLASHLIGHT,
    RELEASE_LOADING,
    RELEASE_BORDERS,
    RELEASE_ABUSE,
    RELEASE_TOUCH_SCREEN,
    RELEASE_CURSORS,
    RELEASE_PROGRESS_BAR,
    RELEASE_OBSTRUCTION,
    RELEASE_GROUPS,
    RELEASE_LABELS,
    RELEASE_NONE  // released by the managed world, or nothing to release
};

typedef QSTATUS (*PFN_WORLDSTEP)(CHiddenObjectsWorld& world);
typedef CManagedObject* (*PFN_WORLDMANAGER)(CHiddenObjectsWorld& world);
typedef void (*PFN_WORLDUPDATE)(CHiddenObjectsWorld& world, WorldUpdatePhase phase, QSTATUS* result);
typedef void (*PFN_WORLDRENDER)(CHiddenObjectsWorld& world, WorldRenderPhase phase);
typedef void (*PFN_WORLDRELEASE)(CHiddenObjectsWorld& world);
// Saving: the chunk is the one made for the manager. Loading: the chunk read.
typedef QSTATUS (*PFN_WORLDSYNC)(CHiddenObjectsWorld& world, CChunkDocument* document, CChunk* chunk, bool saving);

struct WorldManagerRow {
    const char16_t* szName;  // the traced load step
    WorldLoadSequence eSequence;
    uint8_t nFlags;              // STEP_...
    PFN_WORLDSTEP pfnLoad;       // makes and loads the manager (or runs the step)
    PFN_WORLDMANAGER pfnManager; // the manager once made (NULL for steps that own none)
    uint32_t nUpdatePhases;      // UpdateBit(...) of the phases the row runs
    PFN_WORLDUPDATE pfnUpdate;
    uint32_t nRenderPhases;      // RenderBit(...)
    PFN_WORLDRENDER pfnRender;
    int32_t nChunkId;            // its chunk in the profile, 0 for none
    PFN_WORLDSYNC pfnSync;
    WorldReleaseRank eRelease;
    PFN_WORLDRELEASE pfnRelease;
};

// The rows, in load order.
const WorldManagerRow* WorldManagerRows(uint32_t* count);
// The row that runs a phase, NULL for none.
const WorldManagerRow* WorldUpdateRow(WorldUpdatePhase phase);
const WorldManagerRow* WorldRenderRow(WorldRenderPhase phase);
// The row of a release rank, NULL for none.
const WorldManagerRow* WorldReleaseRow(WorldReleaseRank rank);
// The row whose manager saves a chunk id, NULL for none.
const WorldManagerRow* WorldChunkRow(int32_t chunkId);
