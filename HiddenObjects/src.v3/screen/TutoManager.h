// Tutorial steps: a bubble (the tutorial frame object) at a named position with a localised
// text, an arrow towards one item, a skip caption and a close prompt. Scripts queue steps on
// their own object; each step ends on the condition the script chose, its function is called
// and the next step of any active object is shown.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"
#include "HiddenObjects/src.v3/objects/TutoStep.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CCommandList;
class CExtraDimTextString;
class CFIFOList;
class CObjectsBase;

constexpr int32_t TUTO_CHUNK_ID = 210000;

// What a saved step may name in this world: its objects and their elements, the tutorial
// object's named positions and the popup texts.
TutoStepLimits TutoStepLimitsOf(const SScreenServices& services);

// Pieces of the tutorial frame object, in its order. The first eleven are the frame drawn
// around the text; the text sits in the centre.
enum : int32_t {
    TUTO_PIECE_BACKGROUND = 0,
    TUTO_PIECE_TOP_LEFT,
    TUTO_PIECE_TOP,
    TUTO_PIECE_TOP_RIGHT,
    TUTO_PIECE_RIGHT,
    TUTO_PIECE_BOTTOM_RIGHT,
    TUTO_PIECE_BOTTOM,
    TUTO_PIECE_BOTTOM_LEFT,
    TUTO_PIECE_LEFT,
    TUTO_PIECE_CENTRE,
    TUTO_PIECE_CLOSE,
    TUTO_PIECE_ARROW,
    TUTO_PIECE_COUNT,
    TUTO_FRAME_PIECES = TUTO_PIECE_ARROW,
    TUTO_PIECE_TEXT = TUTO_PIECE_CENTRE,
};

// Answers of the close prompt.
enum : int32_t {
    TUTO_PROMPT_TURN_OFF = 1,
    TUTO_PROMPT_CONTINUE = 2
};

// What the tutorial manager reads of the tutorial frame object besides the game object.
class CTutoFrame {
public:
    virtual ~CTutoFrame() {}
    // Element index of a piece, -1 when unset.
    virtual int32_t GetFramePiece(int32_t piece) const = 0;
};

class CTutoManager : public CManagedObject {
public:
    explicit CTutoManager(WorldContext* context);
    ~CTutoManager() override;

    // What the tutorial reaches of the game, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    // Creates the three text blocks and the command list.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    // Ends the step whose fade-out finished and shows the next one.
    QSTATUS Update() override;

    // Per-object hooks of the objects manager's update and render.
    virtual void UpdateFade(int32_t objectIndex);
    virtual void RenderStep(int32_t objectIndex);
    // Hover tests and clicks of the tutorial frame object, in screen units.
    virtual QSTATUS OnMouseMoveInBubble(float x, float y, void* pick = nullptr);
    virtual QSTATUS OnClickInBubble(float x, float y, int32_t pointer = 0);
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    // A step of an owner object (at the head of its list when asked); the built-in name and
    // call position go with the error reports.
    virtual QSTATUS PushStep(CObjectsBase* owner, const char* position, const char* popup, const char* exitOptions,
                             float seconds, const char* item, const char* itemOptions, const char* function,
                             bool atHead, const char16_t* builtin, int32_t file, int32_t line);
    // Removes the owner's steps of that popup name (every step for NULL, "" or "*..."); the
    // last function call's status.
    virtual QSTATUS PopSteps(CObjectsBase* owner, const char* popup);
    // The awaited action happened: the current step fades out (at once while still delayed).
    virtual QSTATUS RequestStepExit();
    // Shows the first ready step of the active objects; QS_FAIL when there is none. A step
    // already shown stays as it is.
    virtual QSTATUS ShowNextStep();
    // Back to idle without a step (the current step finished first when asked and due).
    virtual void StopStep(bool finish);
    virtual QSTATUS LayoutStepText(const TutoStep& step);
    virtual QSTATUS LayoutPrompt();
    virtual QSTATUS LayoutSkipCaption();
    // First step of the first shown, loaded active object that has steps; NULL when none.
    virtual TutoStep* GetCurrentStep();
    // Removes the current step from its owner's list, calls its function and fires the command
    // list; QS_FAIL when the owner no longer holds it.
    virtual QSTATUS FinishStep();
    // Every step of every active object ends (functions called), then OnDisableTutorial.
    virtual QSTATUS ClearAllSteps();
    virtual void StartFadeIn();

    // Fired with event 0 whenever a step ends.
    QSTATUS AddCommand(const CommandHandle* handle);
    // The player's answer to the close prompt (TUTO_PROMPT_*).
    QSTATUS AnswerPrompt(int32_t answer);
    // Opens the close prompt over the step.
    QSTATUS OpenPrompt();

    // What the objects manager and the objects ask.
    // The current step's item restriction (in force while it is not exiting).
    STutoRestriction GetRestriction() const;
    // The restriction names this object and the bubble is on screen.
    bool RestrictsObject(int32_t objectIndex) const;
    // The shown step ends on any press (exit_click_out, or tutorials off).
    bool WaitsForAnyAction() const;
    // The same for a click anywhere on the step's item object.
    bool WaitsForClickOn(int32_t objectIndex) const;

    int32_t GetState() const { return (int32_t)m_nState; }
    float GetTimer() const { return m_fTimer; }
    bool IsOff() const { return m_bOff != 0; }
    void SetOff(bool off) { m_bOff = off ? 1 : 0; }
    bool IsPromptShown() const { return m_bPrompt != 0; }
    bool IsAdvancePending() const { return m_bAdvance != 0; }
    const TutoStep& GetShownStep() const { return m_current; }
    CCommandList* GetCommands() const { return m_pCommands; }
    CExtraDimTextString* GetStepText() const { return m_pStepText; }
    CExtraDimTextString* GetSkipText() const { return m_pSkipText; }
    CExtraDimTextString* GetPromptText() const { return m_pPromptText; }

protected:
    // The chunk's state, both ways.
    bool SyncProfile(CChunkSync& sync, CChunkDocument* document);
    // Back to idle with no step and empty texts, without calling or firing anything.
    void Reset();
    CObjectsBase* GetObject(int32_t index) const;
    CObjectsBase* GetFrameObject() const;
    CVessaFont* TextFont() const { return m_services.texts ? m_services.texts->GetMainFont() : nullptr; }
    // Element of a frame piece, -1 when the frame has none.
    int32_t GetFramePiece(int32_t piece) const;
    CFIFOList* GetActiveObjects() const;
    // Shown, loaded and not locked.
    static bool IsLive(const CObjectsBase* object);
    // The step's item can take the action its options wait for.
    bool IsItemReady(const TutoStep& step) const;
    // The step's function on its owner with (0, popup name); 0 without one.
    QSTATUS CallStepFunction(const TutoStep& step);
    void ClearWaitingBit();
    // The owner's list entry of the current step.
    TutoStep* FindCurrentInList(CFIFOList** list) const;
    // Fades the bubble out towards the next step.
    void LeaveState();
    void FireCommands();
    // The current step has an item object and this is it.
    bool IsStepObject(int32_t objectIndex) const;
    void SetFrameAlpha(float alpha);
    void DrawFrame(CObjectsBase* frame);
    void DrawArrow(CObjectsBase* frame);
    void DrawTexts(CObjectsBase* frame);
    // The point in the frame object's own space.
    void ToFrameSpace(CObjectsBase* frame, float x, float y, float* lx, float* ly) const;
    bool HitsClose(CObjectsBase* frame, float x, float y);
    void ReportStepError(CObjectsBase* owner, const char16_t* builtin, int32_t file, int32_t line, const char* format,
                         const char* first, const char* second);

    WorldContext* m_pContext;
    SScreenServices m_services;
    uint8_t m_bOff;     // the player turned the tutorials off
    uint8_t m_bPrompt;  // the close prompt replaces the step text
    uint32_t m_nState;
    float m_fTimer;      // remaining delay in the delay state, else the fade level
    uint8_t m_bAdvance;  // a fade-out ended: the step ends at the next update
    CExtraDimTextString* m_pStepText;
    CExtraDimTextString* m_pSkipText;
    CExtraDimTextString* m_pPromptText;
    TutoStep m_current;  // copy of the shown step; no item object when none
    CCommandList* m_pCommands;
    float m_fFadeSpeed;  // level per tick
};
