/*
 * Drives the life of the world's managers from one constant table, in which function templates
 * bound to a manager class and its slot in the world supply most of the load, update, render,
 * profile and release functions. WorldSteps holds the steps that need more than those templates,
 * such as changing the world state or using several managers at once. The row order is the load
 * order, while the phase and rank enums order the frame and the release. A lookup built on first
 * use maps phases and ranks to rows, and SyncManagerChunk finds its row by chunk id. The slots are
 * the shared state: a null slot means that the manager does not exist, and the template steps then
 * do nothing.
 */
#include "HiddenObjects/src.v3/world/WorldManagers.h"

#include <new>

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/Obstruction.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Borders.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/Loading.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/Chunk.h"

typedef CHiddenObjectsWorld W;

namespace {

// A screen or sound manager gets the world's services before it loads.
template <class T>
auto GiveServices(W& world, T* manager, int) -> decltype(manager->SetServices(world.GetScreenServices()))
{
    // This overload takes part only when the manager has a SetServices that accepts the screen
    // services. The literal 0 passed by MakeAndLoad is an int, so it is preferred here over the
    // long overload.
    manager->SetServices(world.GetScreenServices());
}
// Fallback for managers without a fitting SetServices: 0 must be converted to long to reach it, so
// it is chosen only when no int overload is viable. It deliberately does nothing, which lets
// MakeAndLoad treat all managers alike.
template <class T>
void GiveServices(W&, T*, long)
{
}
// The sound manager takes its own services type, derived from the screen services. Being an exact
// match for the pointer type, this plain function is preferred over both templates. It has to be
// declared before MakeAndLoad for the call there to find it reliably.
void GiveServices(W& world, CSurroundManager* manager, int)
{
    manager->SetServices(SoundServicesOf(world.GetScreenServices()));
}

// A manager of the world made with the world context and loaded with its own Load.
template <class T, T* CGameWorldBase::*Slot>
QSTATUS MakeAndLoad(W& world)
{
    // The constructor gets the world context and nothing else; managers that need more, such as
    // CProfileManager and CProgressBar, have a step of their own in WorldSteps.
    T* manager = new (std::nothrow) T(world.GetContext());
    // The services are handed over before MakeManager because that is where the manager loads. A
    // failed allocation is not reported here: the null goes on to MakeManager, whose status
    // becomes the result of the step.
    if (manager)
        GiveServices(world, manager, 0);
    return world.MakeManager(world.*Slot, manager);
}

// Gives the slot's content as the common base type, so that code walking the table can handle
// managers without knowing their class. The result is null before the load step has filled the
// slot and again after Release.
template <class T, T* CGameWorldBase::*Slot>
CManagedObject* ManagerOf(W& world)
{
    return world.*Slot;
}

// Safe to repeat on an empty slot, which is skipped. Release runs before the delete, while the
// object is still whole, and the slot is cleared last so that later Update, Render or Sync calls
// find null instead of a dangling pointer.
template <class T, T* CGameWorldBase::*Slot>
void Release(W& world)
{
    if (T* manager = world.*Slot) {
        manager->Release();
        delete manager;
        world.*Slot = nullptr;
    }
}

// The manager's own Update for its one phase.
template <class T, T* CGameWorldBase::*Slot>
void Update(W& world, WorldUpdatePhase, QSTATUS*)
{
    // Frames can run while the world is still loading, since a step with STEP_PROGRESS has a frame
    // before it, so the slot may still be null. The status argument is left untouched, and the
    // caller's value stands.
    if (T* manager = world.*Slot)
        manager->Update();
}

// The SaveManager and LoadManager overloads hide the differences between the managers' profile
// methods from Sync. By default saving needs the document as well as the chunk, while loading
// needs the chunk alone.
template <class M>
QSTATUS SaveManager(M* manager, CChunkDocument* document, CChunk* chunk)
{
    return manager->SaveToProfile(document, chunk);
}
// The sound manager saves from the chunk alone, so the document is dropped.
QSTATUS SaveManager(CSurroundManager* manager, CChunkDocument*, CChunk* chunk) { return manager->SaveToProfile(chunk); }
template <class M>
QSTATUS LoadManager(M* manager, CChunkDocument*, CChunk* chunk)
{
    return manager->LoadFromProfile(chunk);
}
// The script manager is the exception on the loading side and also wants the document.
QSTATUS LoadManager(CScriptManager* manager, CChunkDocument* document, CChunk* chunk)
{
    return manager->LoadFromProfile(document, chunk);
}

// The manager's chunk of the profile, written into the chunk made for it or read from it.
template <class T, T* CGameWorldBase::*Slot>
QSTATUS Sync(W& world, CChunkDocument* document, CChunk* chunk, bool saving)
{
    T* manager = world.*Slot;
    // With no manager there is nothing to save or restore, which counts as success so that the
    // rest of the profile still goes through.
    if (!manager)
        return QS_OK;
    // Both branches are compiled for each manager given a chunk, so such a class needs both
    // SaveToProfile and LoadFromProfile in a form that one of the overloads accepts.
    return saving ? SaveManager(manager, document, chunk) : LoadManager(manager, document, chunk);
}

template <class T, T* CGameWorldBase::*Slot>
void Render(W& world, WorldRenderPhase)
{
    if (T* manager = world.*Slot)
        manager->Render();
}

}  // namespace

// Expands to two template arguments, the class and the pointer to its slot. The macros below each
// fill neighbouring fields of WorldManagerRow by position, so their order inside a row must follow
// the struct: load and manager, update pair, render pair, chunk pair, release pair.
#define SLOT(type, field) type, &CGameWorldBase::field
#define MANAGER(type, field) MakeAndLoad<SLOT(type, field)>, ManagerOf<SLOT(type, field)>
// Stands for NO_UPDATE followed by NO_RENDER, four fields in all; using it together with either of
// them would shift the remaining fields of the row.
#define NO_FRAME 0, nullptr, 0, nullptr
// Sets a single phase bit with the manager's own Update. A row that runs several phases, or
// something other than that Update, spells out the mask and the function instead.
#define UPDATES(phase, type, field) UpdateBit(phase), Update<SLOT(type, field)>
#define RENDERS(phase, type, field) RenderBit(phase), Render<SLOT(type, field)>
#define NO_UPDATE 0, nullptr
#define NO_RENDER 0, nullptr
#define NO_CHUNK 0, nullptr
#define CHUNK(id, type, field) id, Sync<SLOT(type, field)>
#define RELEASE(rank, type, field) rank, Release<SLOT(type, field)>

// Steps that are more than make-and-load, and the world's own frame steps.
struct WorldSteps {
    static QSTATUS LoadProfiles(W& w);
    // The one-line members adapt member functions of the world to the plain function pointers that
    // the table stores.
    static QSTATUS LoadStrings(W& w) { return w.LoadStringsStep(); }
    static QSTATUS LoadScreenshot(W& w);
    static QSTATUS LoadSplashscreens(W& w);
    static QSTATUS LoadProgressBar(W& w);
    static QSTATUS LoadMusic(W& w) { return w.LoadMusicStep(); }
    static QSTATUS LoadParticles(W& w) { return w.LoadParticlesStep(); }
    static QSTATUS LoadTouchScreen(W& w) { return w.LoadTouchScreenStep(); }
    static QSTATUS LoadConstruction(W& w);
    static QSTATUS LoadIdentifier(W& w) { return w.LoadIdentifierStep(); }
    static QSTATUS LoadExtraTexts(W& w);
    static QSTATUS PrepareSounds(W& w);
    static QSTATUS LoadModels(W& w) { return w.LoadModelsStep(); }
    static QSTATUS RunMain(W& w);

    static void UpdateZoom(W& w, WorldUpdatePhase, QSTATUS*) { w.UpdateZoomStep(); }
    // The one update step that writes the frame's status; the others ignore the pointer, so the
    // result of the screen's state machine is not overwritten by later phases.
    static void UpdateScreen(W& w, WorldUpdatePhase, QSTATUS* result) { *result = w.UpdateScreenStep(); }
    static void UpdateMusic(W& w, WorldUpdatePhase, QSTATUS*) { w.UpdateMusicStep(); }
    static void RenderScreen(W& w, WorldRenderPhase phase) { w.RenderScreenStep(phase); }
    static void RenderDeveloperText(W& w, WorldRenderPhase) { w.RenderDeveloperTextStep(); }
    static void RenderParticles(W& w, WorldRenderPhase phase);
    static void RenderShader(W& w, WorldRenderPhase phase);
    static void FireTimers(W& w, WorldRenderPhase);
    static void RenderSurroundDebug(W& w, WorldRenderPhase);
    static void RenderWhilePlaying(W& w, WorldRenderPhase phase);
    static void ReleaseLastHook(W& w) { w.ReleaseLastHookStep(); }
};

QSTATUS WorldSteps::LoadProfiles(W& w)
{
    // CProfileManager also takes the profile index from the shared infos, which MakeAndLoad cannot
    // supply.
    return w.MakeManager(w.m_pProfileManager,
                         new (std::nothrow) CProfileManager(w.GetContext(), w.GetSharedInfos()->m_nProfileIndex));
}

QSTATUS WorldSteps::LoadScreenshot(W& w)
{
    // The second call runs only if the screenshot loaded, and a failure of either leaves the world
    // state as it was.
    if (QFailed(w.LoadScreenshot()) || QFailed(w.AddComponent(w.m_pScreenshot)))
        return QS_FAIL;
    // Entering the splash state here is what makes the later CSplashscreens step ask for a first
    // splash, so the two rows must keep their order.
    w.SetState(WORLD_STATE_SPLASH);
    return QS_OK;
}

QSTATUS WorldSteps::LoadSplashscreens(W& w)
{
    if (QFailed(MakeAndLoad<SLOT(CSplashscreens, m_pSplashscreens)>(w)))
        return QS_FAIL;
    // A failing NextSplash is not a load error: the world moves straight on to loading and the
    // step still succeeds. In any other state no splash is requested and the state is kept.
    if (w.GetState() == WORLD_STATE_SPLASH && QFailed(w.m_pSplashscreens->NextSplash()))
        w.SetState(WORLD_STATE_LOAD_WORLD);
    return QS_OK;
}

QSTATUS WorldSteps::LoadProgressBar(W& w)
{
    // The bar is constructed with the loading manager's pointer, so the CLoading row has to come
    // before this one. The extra argument is also why the services are set by hand here, again
    // before MakeManager.
    CProgressBar* bar = new (std::nothrow) CProgressBar(w.GetContext(), w.m_pLoading);
    if (bar)
        bar->SetServices(w.GetScreenServices());
    return w.MakeManager(w.m_pProgressBar, bar);
}

QSTATUS WorldSteps::LoadConstruction(W& w)
{
    // LoadAfterConstruction runs only once LoadRelease has succeeded. Both managers are used
    // without a null test, so this step must stay behind the rows that create them.
    return QFailed(w.m_pObjectsManager->LoadRelease()) || QFailed(w.m_pProfileManager->LoadAfterConstruction())
               ? QS_FAIL
               : QS_OK;
}

QSTATUS WorldSteps::LoadExtraTexts(W& w)
{
    // A construction without objects has no extra texts.
    if (w.m_pObjectsManager->m_nObjectCount > 0)
        return w.m_pExtraTextManager->LoadExtraTexts();
    return QS_OK;
}

// Takes the sound volume from the shared infos and applies it before the manager prepares for the
// run. The slot is not tested, so the CSurroundManager row must come first.
QSTATUS WorldSteps::PrepareSounds(W& w)
{
    w.m_pSurroundManager->SetSoundVolume(w.GetSharedInfos()->m_fSoundsVolume);
    return w.m_pSurroundManager->PrepareForRun();
}

QSTATUS WorldSteps::RunMain(W& w)
{
    // Set before the script's main function runs, so that a state chosen during OnMain is not
    // overwritten afterwards.
    w.SetState(WORLD_STATE_IDLE);
    return w.m_pScriptManager->OnMain();
}

void WorldSteps::RenderParticles(W& w, WorldRenderPhase phase)
{
    // The two passes use complementary masks: the pulse pass selects PARTICLE_KIND_PULSE and the
    // other selects every remaining bit. No kind is therefore drawn twice, and other phases can be
    // drawn between the two passes.
    if (w.m_pParticules)
        w.m_pParticules->RenderLayers(phase == RENDER_PULSE_PARTICLES ? PARTICLE_KIND_PULSE : ~PARTICLE_KIND_PULSE);
}

void WorldSteps::RenderShader(W& w, WorldRenderPhase phase)
{
    if (!w.m_pShaderManager)
        return;
    // The row claims just the begin and end phases, so the else branch means RENDER_SHADER_END.
    // Giving the row a further phase bit would call EndFrame in that phase too.
    if (phase == RENDER_SHADER_BEGIN)
        w.m_pShaderManager->BeginFrame();
    else
        w.m_pShaderManager->EndFrame();
}

// Timer callbacks run in the render part of the frame, after the screen has been drawn and before
// the borders, whereas the manager's own Update belongs to the update phase UPDATE_TIMERS.
void WorldSteps::FireTimers(W& w, WorldRenderPhase)
{
    if (w.m_pTimerManager)
        w.m_pTimerManager->FireTimers();
}

void WorldSteps::RenderSurroundDebug(W& w, WorldRenderPhase)
{
    if (w.m_pSurroundManager)
        w.m_pSurroundManager->RenderDebug();
}

// The touch marks and the cursor are drawn over a scene being played only.
void WorldSteps::RenderWhilePlaying(W& w, WorldRenderPhase phase)
{
    if (w.GetSharedInfos()->m_bLoading || w.GetState() != WORLD_STATE_PLAYING)
        return;
    // The casts give both branches the common base type. Two rows share this function, one per
    // phase, so any phase other than RENDER_TOUCH_SCREEN means the cursor, which comes later in
    // the phase order and so lies on top.
    CManagedObject* overlay = phase == RENDER_TOUCH_SCREEN ? static_cast<CManagedObject*>(w.m_pTouchScreen)
                                                           : static_cast<CManagedObject*>(w.m_pCursors);
    if (overlay)
        overlay->Render();
}

namespace {

// Moving a row changes the load order, and several steps depend on it: CLoading precedes
// CProgressBar, the managers precede LoadRelease, and OnMain closes the sequence. Update, render
// and release do not follow the row order but the enums, so a row may be moved without affecting
// them. A row with a chunk id must also have a manager function, because SyncManagerChunk calls it
// without a test. Rows marked LOAD_NONE have no load function.
const WorldManagerRow WorldManagerTable[] = {
    // Start-up screens
    {u"CProfileManager", LOAD_START, 0, WorldSteps::LoadProfiles, nullptr, NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_PROFILES, CProfileManager, m_pProfileManager)},
    {u"LoadStringsManager", LOAD_START, 0, WorldSteps::LoadStrings, nullptr, NO_FRAME, NO_CHUNK, RELEASE_NONE, nullptr},
    {u"LoadScreenshot", LOAD_START, 0, WorldSteps::LoadScreenshot, nullptr, NO_FRAME, NO_CHUNK, RELEASE_NONE, nullptr},
    {u"CSplashscreens", LOAD_START, STEP_COMPONENT, WorldSteps::LoadSplashscreens,
     ManagerOf<SLOT(CSplashscreens, m_pSplashscreens)>, NO_FRAME,
     CHUNK(SPLASH_PROFILE_CHUNK, CSplashscreens, m_pSplashscreens),
     RELEASE(RELEASE_SPLASH, CSplashscreens, m_pSplashscreens)},
    {u"CShaderManager", LOAD_START, 0, MANAGER(CShaderManager, m_pShaderManager), NO_UPDATE,
     RenderBit(RENDER_SHADER_BEGIN) | RenderBit(RENDER_SHADER_END), WorldSteps::RenderShader,
     CHUNK(SHADER_PROFILE_CHUNK, CShaderManager, m_pShaderManager),
     RELEASE(RELEASE_SHADER, CShaderManager, m_pShaderManager)},
    {u"CTransitions", LOAD_START, STEP_COMPONENT, MANAGER(CTransitions, m_pTransitions),
     UPDATES(UPDATE_TRANSITIONS, CTransitions, m_pTransitions),
     RENDERS(RENDER_TRANSITIONS, CTransitions, m_pTransitions), NO_CHUNK,
     RELEASE(RELEASE_TRANSITIONS, CTransitions, m_pTransitions)},
    {u"CLoading", LOAD_START, STEP_COMPONENT, MANAGER(CLoading, m_pLoading), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_LOADING, CLoading, m_pLoading)},
    {u"CProgressBar", LOAD_START, STEP_COMPONENT, WorldSteps::LoadProgressBar,
     ManagerOf<SLOT(CProgressBar, m_pProgressBar)>, NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_PROGRESS_BAR, CProgressBar, m_pProgressBar)},

    // The game's managers
    {u"CObjectsManager", LOAD_WORLD, STEP_COMPONENT, MANAGER(CObjectsManager, m_pObjectsManager),
     UpdateBit(UPDATE_ZOOM), WorldSteps::UpdateZoom, NO_RENDER,
     CHUNK(PROFILE_CHUNK_OBJECTS_MANAGER, CObjectsManager, m_pObjectsManager),
     RELEASE(RELEASE_OBJECTS, CObjectsManager, m_pObjectsManager)},
    {u"CTimerManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CTimerManager, m_pTimerManager),
     UPDATES(UPDATE_TIMERS, CTimerManager, m_pTimerManager), RenderBit(RENDER_TIMERS_FIRE), WorldSteps::FireTimers,
     CHUNK(TIMER_CHUNK_ID, CTimerManager, m_pTimerManager), RELEASE(RELEASE_TIMERS, CTimerManager, m_pTimerManager)},
    {u"CPositionManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CPositionManager, m_pPositionManager),
     UPDATES(UPDATE_POSITIONS, CPositionManager, m_pPositionManager), NO_RENDER,
     CHUNK(POSITION_PROFILE_CHUNK, CPositionManager, m_pPositionManager),
     RELEASE(RELEASE_POSITIONS, CPositionManager, m_pPositionManager)},
    {u"CRotationManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CRotationManager, m_pRotationManager),
     UPDATES(UPDATE_ROTATIONS, CRotationManager, m_pRotationManager), NO_RENDER,
     CHUNK(ROTATION_PROFILE_CHUNK, CRotationManager, m_pRotationManager),
     RELEASE(RELEASE_ROTATIONS, CRotationManager, m_pRotationManager)},
    {u"CScalingManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CScalingManager, m_pScalingManager),
     UPDATES(UPDATE_SCALINGS, CScalingManager, m_pScalingManager), NO_RENDER,
     CHUNK(SCALING_PROFILE_CHUNK, CScalingManager, m_pScalingManager),
     RELEASE(RELEASE_SCALINGS, CScalingManager, m_pScalingManager)},
    {u"CScriptManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CScriptManager, m_pScriptManager),
     UPDATES(UPDATE_SCRIPTS, CScriptManager, m_pScriptManager), NO_RENDER,
     CHUNK(SCRIPT_CHUNK_ID, CScriptManager, m_pScriptManager),
     RELEASE(RELEASE_SCRIPTS, CScriptManager, m_pScriptManager)},
    {u"CCommandManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CCommandManager, m_pCommandManager), NO_FRAME,
     CHUNK(COMMAND_CHUNK_ID, CCommandManager, m_pCommandManager),
     RELEASE(RELEASE_COMMANDS, CCommandManager, m_pCommandManager)},
    {u"CFadeManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CFadeManager, m_pFadeManager),
     UPDATES(UPDATE_FADES, CFadeManager, m_pFadeManager), NO_RENDER,
     CHUNK(FADE_PROFILE_CHUNK, CFadeManager, m_pFadeManager), RELEASE(RELEASE_FADES, CFadeManager, m_pFadeManager)},
    {u"CDragDropManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CDragDropManager, m_pDragDropManager),
     UPDATES(UPDATE_DRAG_DROP, CDragDropManager, m_pDragDropManager), NO_RENDER,
     CHUNK(DRAGDROP_CHUNK_ID, CDragDropManager, m_pDragDropManager),
     RELEASE(RELEASE_DRAG_DROP, CDragDropManager, m_pDragDropManager)},
    {u"CSurroundManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CSurroundManager, m_pSurroundManager),
     UPDATES(UPDATE_SURROUND, CSurroundManager, m_pSurroundManager), RenderBit(RENDER_SURROUND_DEBUG),
     WorldSteps::RenderSurroundDebug, CHUNK((int32_t)SURROUND_CHUNK_ID, CSurroundManager, m_pSurroundManager),
     RELEASE(RELEASE_SURROUND, CSurroundManager, m_pSurroundManager)},
    {u"CTutoManager", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CTutoManager, m_pTutoManager),
     UPDATES(UPDATE_TUTORIALS, CTutoManager, m_pTutoManager), RENDERS(RENDER_TUTORIALS, CTutoManager, m_pTutoManager),
     CHUNK(TUTO_CHUNK_ID, CTutoManager, m_pTutoManager), RELEASE(RELEASE_TUTORIALS, CTutoManager, m_pTutoManager)},
    {u"LoadMusicManager", LOAD_WORLD, STEP_PROGRESS | STEP_QUIET, WorldSteps::LoadMusic, nullptr,
     UpdateBit(UPDATE_MUSIC), WorldSteps::UpdateMusic, NO_RENDER, NO_CHUNK, RELEASE_NONE, nullptr},
    {u"CParticules", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, WorldSteps::LoadParticles,
     ManagerOf<SLOT(CParticules, m_pParticules)>, UPDATES(UPDATE_PARTICLES, CParticules, m_pParticules),
     RenderBit(RENDER_PULSE_PARTICLES) | RenderBit(RENDER_PARTICLES), WorldSteps::RenderParticles,
     CHUNK(PARTICULES_PROFILE_CHUNK, CParticules, m_pParticules),
     RELEASE(RELEASE_PARTICLES, CParticules, m_pParticules)},
    {u"CFlashlight", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CFlashlight, m_pFlashlight), NO_FRAME,
     NO_CHUNK, RELEASE(RELEASE_FLASHLIGHT, CFlashlight, m_pFlashlight)},
    {u"CBorders", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CBorders, m_pBorders),
     UPDATES(UPDATE_BORDERS, CBorders, m_pBorders), RENDERS(RENDER_BORDERS, CBorders, m_pBorders), NO_CHUNK,
     RELEASE(RELEASE_BORDERS, CBorders, m_pBorders)},
    {u"CAbuse", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CAbuse, m_pAbuse), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_ABUSE, CAbuse, m_pAbuse)},
    {u"CCursors", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CCursors, m_pCursors),
     UPDATES(UPDATE_CURSORS, CCursors, m_pCursors), RenderBit(RENDER_CURSORS), WorldSteps::RenderWhilePlaying,
     CHUNK(CURSORS_PROFILE_CHUNK, CCursors, m_pCursors), RELEASE(RELEASE_CURSORS, CCursors, m_pCursors)},
    {u"CTouchScreen", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, WorldSteps::LoadTouchScreen,
     ManagerOf<SLOT(CTouchScreen, m_pTouchScreen)>, UPDATES(UPDATE_TOUCH_SCREEN, CTouchScreen, m_pTouchScreen),
     RenderBit(RENDER_TOUCH_SCREEN), WorldSteps::RenderWhilePlaying, NO_CHUNK,
     RELEASE(RELEASE_TOUCH_SCREEN, CTouchScreen, m_pTouchScreen)},
    {u"CObstruction", LOAD_WORLD, STEP_PROGRESS, MANAGER(CObstruction, m_pObstruction), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_OBSTRUCTION, CObstruction, m_pObstruction)},
    {u"CExtraTextManager", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CExtraTextManager, m_pExtraTextManager),
     NO_FRAME, NO_CHUNK, RELEASE(RELEASE_EXTRA_TEXTS, CExtraTextManager, m_pExtraTextManager)},
    {u"CObjectiveManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CObjectiveManager, m_pObjectiveManager), NO_FRAME,
     CHUNK(OBJECTIVES_CHUNK_ID, CObjectiveManager, m_pObjectiveManager),
     RELEASE(RELEASE_OBJECTIVES, CObjectiveManager, m_pObjectiveManager)},
    {u"CChaptersManager", LOAD_WORLD, STEP_PROGRESS, MANAGER(CChaptersManager, m_pChaptersManager), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_CHAPTERS, CChaptersManager, m_pChaptersManager)},
    {u"LoadRelease", LOAD_WORLD, STEP_PROGRESS | STEP_QUIET, WorldSteps::LoadConstruction, nullptr, NO_FRAME, NO_CHUNK,
     RELEASE_NONE, nullptr},
    {u"LoadGroups", LOAD_WORLD, STEP_PROGRESS, MANAGER(CGroups, m_pGroups), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_GROUPS, CGroups, m_pGroups)},
    {u"CLabels", LOAD_WORLD, STEP_PROGRESS, MANAGER(CLabels, m_pLabels), NO_FRAME, NO_CHUNK,
     RELEASE(RELEASE_LABELS, CLabels, m_pLabels)},
    {u"CPopupManager", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CPopupManager, m_pPopupManager),
     UPDATES(UPDATE_POPUPS, CPopupManager, m_pPopupManager), RENDERS(RENDER_POPUPS, CPopupManager, m_pPopupManager),
     CHUNK(POPUP_CHUNK_ID, CPopupManager, m_pPopupManager), RELEASE(RELEASE_POPUPS, CPopupManager, m_pPopupManager)},
    {u"CToolboxManager", LOAD_WORLD, STEP_PROGRESS | STEP_COMPONENT, MANAGER(CToolboxManager, m_pToolboxManager),
     UPDATES(UPDATE_TOOLBOX, CToolboxManager, m_pToolboxManager),
     RENDERS(RENDER_TOOLBOX, CToolboxManager, m_pToolboxManager),
     CHUNK(TOOLBOX_CHUNK_ID, CToolboxManager, m_pToolboxManager),
     RELEASE(RELEASE_TOOLBOX, CToolboxManager, m_pToolboxManager)},
    {u"UniqueIdentifier", LOAD_WORLD, STEP_PROGRESS, WorldSteps::LoadIdentifier, nullptr, NO_FRAME, NO_CHUNK,
     RELEASE_NONE, nullptr},
    {u"CExtraTextManager datas", LOAD_WORLD, 0, WorldSteps::LoadExtraTexts, nullptr, NO_FRAME, NO_CHUNK, RELEASE_NONE,
     nullptr},
    {u"CSurroundManager::PrepareForRun", LOAD_WORLD, STEP_PROGRESS, WorldSteps::PrepareSounds, nullptr, NO_FRAME,
     NO_CHUNK, RELEASE_NONE, nullptr},
    {u"AutoLoadReleaseModel", LOAD_WORLD, STEP_PROGRESS | STEP_QUIET, WorldSteps::LoadModels, nullptr, NO_FRAME,
     NO_CHUNK, RELEASE_NONE, nullptr},
    {u"OnMain", LOAD_WORLD, STEP_PROGRESS, WorldSteps::RunMain, nullptr, NO_FRAME, NO_CHUNK, RELEASE_NONE, nullptr},

    // The world's own frame steps and its last hook
    {u"screen", LOAD_NONE, 0, nullptr, nullptr, UpdateBit(UPDATE_SCREEN), WorldSteps::UpdateScreen,
     RenderBit(RENDER_SCREEN) | RenderBit(RENDER_SPLASH_END), WorldSteps::RenderScreen, NO_CHUNK, RELEASE_NONE,
     nullptr},
    {u"developer text", LOAD_NONE, 0, nullptr, nullptr, NO_UPDATE, RenderBit(RENDER_DEVELOPER_TEXT),
     WorldSteps::RenderDeveloperText, NO_CHUNK, RELEASE_NONE, nullptr},
    {u"last hook", LOAD_NONE, 0, nullptr, nullptr, NO_FRAME, NO_CHUNK, RELEASE_LAST_HOOK, WorldSteps::ReleaseLastHook},
};

// Computed from the array, so a new row is counted without further changes.
constexpr uint32_t ROW_COUNT = sizeof(WorldManagerTable) / sizeof(WorldManagerTable[0]);

// Which row runs each phase and each release rank, found once.
struct RowIndex {
    // Phases and ranks that no row names stay null, which the lookup functions pass on as "none".
    const WorldManagerRow* update[UPDATE_PHASE_COUNT] = {};
    const WorldManagerRow* render[RENDER_PHASE_COUNT] = {};
    // RELEASE_NONE is the last enumerator, so its value equals the number of real ranks and serves
    // as the array size.
    const WorldManagerRow* release[RELEASE_NONE] = {};
    RowIndex()
    {
        for (const WorldManagerRow& row : WorldManagerTable) {
            // Each bit position is a phase number. The same bits are used in the render loop,
            // where the shader row has bits 0 and 15 set, a mask of 0x8001, and so fills both
            // render[0] and render[15]. If two rows claimed one phase, the later row would
            // silently replace the earlier.
            for (uint32_t p = 0; p < UPDATE_PHASE_COUNT; p++)
                if (row.nUpdatePhases & (1u << p))
                    update[p] = &row;
            for (uint32_t p = 0; p < RENDER_PHASE_COUNT; p++)
                if (row.nRenderPhases & (1u << p))
                    render[p] = &row;
            // Without this test a row marked RELEASE_NONE would write one element past the end of
            // the array.
            if (row.eRelease != RELEASE_NONE)
                release[row.eRelease] = &row;
        }
    }
};

const RowIndex& Index()
{
    // Built on the first call and kept for the rest of the program. The stored pointers remain
    // valid because the table itself has static storage.
    static const RowIndex index;
    return index;
}

}  // namespace

const WorldManagerRow* WorldManagerRows(uint32_t* count)
{
    // The count is optional; a caller may pass null.
    if (count)
        *count = ROW_COUNT;
    return WorldManagerTable;
}

const WorldManagerRow* WorldUpdateRow(WorldUpdatePhase phase)
{
    // The bound check keeps UPDATE_PHASE_COUNT and anything above it from reading outside the
    // array.
    return phase < UPDATE_PHASE_COUNT ? Index().update[phase] : nullptr;
}

const WorldManagerRow* WorldRenderRow(WorldRenderPhase phase)
{
    return phase < RENDER_PHASE_COUNT ? Index().render[phase] : nullptr;
}

const WorldManagerRow* WorldReleaseRow(WorldReleaseRank rank)
{
    // RELEASE_NONE is rejected here, so rows without a release step cannot be found by rank.
    return rank < RELEASE_NONE ? Index().release[rank] : nullptr;
}

const WorldManagerRow* WorldChunkRow(int32_t chunkId)
{
    // Rows without a chunk store 0, so looking up 0 would otherwise return the first of them,
    // whose manager and sync functions are null.
    if (chunkId == 0)
        return nullptr;
    for (const WorldManagerRow& row : WorldManagerTable)
        if (row.nChunkId == chunkId)
            return &row;
    return nullptr;
}

QSTATUS CHiddenObjectsWorld::SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving)
{
    const WorldManagerRow* row = WorldChunkRow(chunkId);
    // A chunk id that no row owns, or whose manager has not been made, is skipped as a success.
    // Testing this before the chunk is created keeps empty chunks out of a saved profile.
    if (!row || !row->pfnManager(*this))
        return QS_OK;
    // When saving, the caller's chunk argument is replaced by a new one from the document, which
    // must then not be null. When loading, the first operand is false, so nothing is created and
    // the chunk passed in is read.
    if (saving && !(chunk = document->CreateChunk(chunkId, nullptr)))
        return QS_FAIL;
    return row->pfnSync(*this, document, chunk, saving);
}
