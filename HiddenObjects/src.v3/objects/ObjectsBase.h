// Base of every game object: its items (elements), its drawn and collision models, the keyframe
// modifiers of the elements, its command lists and its script context.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/motion/ItemAccess.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"
#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
struct SharedInfos;
class C3DObject;
class C3DObjectModifier;
class C3DObjectRaw;
class CStream;
class CChunk;
class CChunkDocument;
class CExtraDimTextString;
class CExtraDimTextCounter;
struct STextRect;
struct SElementInfoFile;

// Object flag: the profile's play time is counted while the object is shown.
constexpr uint32_t OBJECT_FLAG_PLAYTIME = 0x200;
// Object flag: the flashlight follows the pointer while the object is current.
constexpr uint32_t OBJECT_FLAG_FLASHLIGHT = 0x2;

// Element flags.
enum : uint32_t {
    ELEMENT_HIDDEN = 0x1,
    ELEMENT_CLICKABLE = 0x2,
    ELEMENT_DRAGGABLE = 0x4,
    ELEMENT_DROPPABLE = 0x8,
    ELEMENT_DROP_TARGET = 0x10,
    ELEMENT_ROTABLE = 0x20,
    ELEMENT_LAYERED = 0x40,
    ELEMENT_LOCKED = 0x80,
    ELEMENT_HINTABLE = 0x100,
    ELEMENT_NO_ROLLOVER = 0x200,
    ELEMENT_TUTO = 0x400,
    ELEMENT_DRAG_RESET = 0x800,
    ELEMENT_CONSUMED = 0x10000000,
};

// Mode word of an element: looped drag and the strip directions.
enum : uint32_t { ELEMENT_MODE_LOOPED = 0x10, ELEMENT_MODE_STRIP_X = 0x20, ELEMENT_MODE_STRIP_Y = 0x40 };

// Element type flag words.
enum : uint16_t {
    ELEMTYPE_FULLSCREEN = 0x0001,
    ELEMTYPE_SCREEN = 0x0004,
    ELEMTYPE_SAFE = 0x0008,
    ELEMTYPE_DOCKED = 0x0010,
    ELEMTYPE_ANCHORED = 0x0100,
    ELEMTYPE_TOP = 0x0200,
    ELEMTYPE_BOTTOM = 0x0400,
    ELEMTYPE_LEFT = 0x0800,
    ELEMTYPE_RIGHT = 0x1000,
    ELEMTYPE_CENTRE = 0x2000,
};
constexpr int32_t ELEMENT_TYPE_COUNT = 30;
extern const uint16_t ElementTypeFlags[ELEMENT_TYPE_COUNT];
extern const uint8_t ElementZoneFollowsLayout[ELEMENT_TYPE_COUNT];
extern const uint8_t ElementScrollCorrection[ELEMENT_TYPE_COUNT];

// Modifier slots of an element.
enum {
    SLOT_SCALE = 0,
    SLOT_POSITION = 1,
    SLOT_ROTATION = 2,
    SLOT_ALPHA = 3,
    SLOT_COLOR = 4,
    SLOT_VERTEX_POSITION = 5,
    SLOT_VERTEX_TEXTURE = 6,
    ELEMENT_MODIFIER_SLOTS = 7,
};

// Draw pass state of an element.
enum { DRAWPASS_NONE = 0, DRAWPASS_VISIBLE = 1, DRAWPASS_SKIPPED = 2, DRAWPASS_DRAWN = 3 };

struct SNamedAnimation {
    int32_t nMode;
    uint8_t bByte;
    float fSeconds;       // play time of the range
    uint32_t nFirstFrame;
    uint32_t nLastFrame;
    char* pszName;
};

// Settings of an element's item effect.
struct SEffectParams {
    float fPeriod;   // seconds
    uint8_t bLow;    // lowest and highest alpha, 0..255
    uint8_t bHigh;
    float fAngle;    // degrees (scroll)
};

struct SObjectZone {
    int32_t nValue;
    uint8_t bByte;
    float x0, y0, x1, y1;
    char* pszName;
};

struct SObjectMessage {
    char* pszText;
    int32_t nValueA;
    int32_t nValueB;
};

// Play position of one modifier kept over an unload.
struct SSavedModifier {
    uint32_t nRecord;
    float fTime;
};

struct SElementInfo {
    // Read from the element-info file in this order.
    uint8_t m_cKindByte;
    int32_t m_nIndex;
    int32_t m_nDrawOrder;
    uint8_t m_bAuxiliary;
    uint8_t m_bTextureFlag;
    uint8_t m_bPickable;
    uint8_t m_cInfoByte;
    uint8_t m_bTextureAnim;
    int32_t m_nType;
    int32_t m_nLockScreenRef;
    C3DColor m_nColorBase;
    SEffectParams* m_pEffectParams;
    int32_t m_nEffect;
    int32_t m_nLayer;
    int32_t m_nTextFormat;
    int32_t m_nTextZone;
    int32_t m_nHitElement;
    int32_t m_nHitZone;
    int32_t m_nHighlightElement;
    int32_t m_nHighlightZone;
    int32_t m_nZone;
    int32_t m_nInfoValue;
    char* m_pszName;
    SNamedPosition* m_pPositions;
    uint32_t m_nPositionCount;
    SNamedValue* m_pRotations;
    uint32_t m_nRotationCount;
    SNamedValue* m_pScales;
    uint32_t m_nScaleCount;
    SNamedAnimation* m_pAnimations;
    uint32_t m_nAnimationCount;
    uint32_t (*m_pExtra)[4];
    uint32_t m_nExtraCount;
    float m_rcBounds[4];
    float m_fWidth, m_fHeight, m_fDepth;
    C3DVector m_vPivot;
    C3DVector m_vAnchor;
    C3DVector m_vCentre;
    uint8_t m_bTextureLoop;

    // Run-time state.
    uint32_t m_nFlags;
    uint8_t m_bTransformDone;
    uint8_t m_bSkipMesh;
    uint8_t m_bNoPointer;
    int32_t m_nDrawOrderOverride;
    uint32_t m_nClickSound;
    uint8_t m_bLoadOnClick;
    uint32_t m_nMode;
    uint32_t m_hFade;
    float m_fAlpha;
    uint32_t m_hEffect;
    float m_fOpacityFactor;
    int32_t m_nDragPartner;
    int32_t m_nDrawInstead;
    uint32_t m_hDropTarget;
    uint32_t m_nDropRefs;
    uint32_t m_hPositionMove;
    C3DVector m_vPositionMove;
    float m_fSnap;
    int32_t m_nRotationStep;
    uint32_t m_hRotation;
    float m_fRotation;
    uint32_t m_nRotationWord;
    uint32_t m_hScale;
    float m_fScale;
    int32_t m_nCurrentPosition;
    int32_t m_nCurrentRotation;
    int32_t m_nCurrentScale;
    uint8_t m_bPositionMoving;
    uint8_t m_bRotating;
    uint8_t m_bScaling;
    uint8_t m_bAnimStopped;
    uint8_t m_bAnimInverted;
    uint8_t m_bAnimPaused;
    uint8_t m_bAnimResumed;
    int32_t m_nCurrentAnimation;
    SSavedModifier* m_pSavedModifiers;   // 7 entries while the model is unloaded
    C3DVector m_vDragOffset;
    float m_fTurnAngle;
    float m_fTurnFactor;
    uint32_t m_nLayerMask;
    float m_fElementBrightness;
    C3DVector m_vLayoutOffset;
    C3DVector m_vScreenOffset;
    int32_t m_nTextIndex;
    CExtraDimTextString* m_pText;
    int32_t m_nScore;
    int32_t m_nScoreParam;
    CExtraDimTextCounter* m_pScoreText;
    C3DColor m_nTextColor;
    uint8_t m_bTextColor;
    int32_t* m_pGroup;
    uint32_t m_nGroupCount;
    uint8_t m_bGroupFlag;
    uint8_t m_cAlpha;
    C3DColor m_nColor;
    C3DMatrix m_mWorld;
    C3DMatrix m_mWorldView;
    int32_t m_nDrawPass;
    uint8_t m_bAnimFinished;
    C3DVector m_vTextOffset;
};

// Sets every field of an element record to its run-time default (the file part zeroed).
void ResetElementInfo(SElementInfo* element, int32_t index);
// Colour of "0x" followed by eight hexadecimal digits; any other text gives the default.
C3DColor ParseHexColor(const char* text, C3DColor def);

class CCommandObject : public CManagedObject {
public:
    // Runs a fired command; true when the handle leaves the list.
    virtual bool DispatchCommand(const CommandHandle* handle, int32_t event, int32_t objectIndex,
                                 int32_t element, int32_t argument) = 0;
};

class CObjectsBase : public CCommandObject {
public:
    CObjectsBase(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue = 0);
    ~CObjectsBase() override;

    // Managed object
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;

    bool DispatchCommand(const CommandHandle* handle, int32_t event, int32_t objectIndex, int32_t element,
                         int32_t argument) override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;

    // Item feedback of the pointer (ObjectsBase_Mouse)
    virtual QSTATUS OnElementClicked(int32_t index);
    virtual QSTATUS OnElementDragged(int32_t index);
    virtual QSTATUS ResetElementState(int32_t index);
    virtual QSTATUS OnElementTurned(int32_t index);

    // Commands (ObjectsBase_Command); the lists are made on first use.
    virtual QSTATUS AddElementClickedCommand(int32_t index, const CommandHandle* handle);
    virtual QSTATUS AddElementAnimationCommand(int32_t index, const CommandHandle* handle);
    virtual QSTATUS AddClickedCommand(const CommandHandle* handle);
    virtual QSTATUS AddDraggedCommand(const CommandHandle* handle);
    virtual QSTATUS AddTurnedCommand(const CommandHandle* handle);
    virtual QSTATUS AddLoadedCommand(const CommandHandle* handle);
    virtual QSTATUS PrepareElementSounds();
    // Fires the finish command once until Reset; true when it had fired already.
    virtual bool Finish(int32_t value);
    virtual QSTATUS Reset();

    // Hit tests (ObjectsBase_Pick); 0 on a hit, QS_FAIL on a miss. u and v may be NULL.
    virtual QSTATUS HitTestElement(float x, float y, int32_t index, C3DVector* hit, float radius, int32_t excluded,
                                   float* u, float* v);
    // The topmost item under the point, or the next one below the record's last hit.
    virtual QSTATUS PickElement(float x, float y, SPickRecord* record, float radius, int32_t excluded, float* u,
                                float* v);
    virtual QSTATUS HitTestPickedElement(float x, float y, const SPickRecord* record);
    QSTATUS PickSubObjectUV(C3DObject* collision, int32_t index, const C3DVector* local, float* u, float* v);
    bool HitTestElementRect(int32_t index, int32_t zone, const C3DVector* point);

    // Drawing (ObjectsBase_Model)
    virtual void SetDrawLayer(uint8_t selection);
    virtual uint32_t DrawElements(int32_t layer, bool exact);
    virtual QSTATUS LayoutElement(int32_t index);
    virtual QSTATUS UpdateAndDrawElement(int32_t index, float opacity);
    virtual QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible);
    virtual QSTATUS DrawElement(int32_t index);
    // The element's shape marked in the stencil buffer, without colour or depth: draws made in
    // the engine's STENCIL_INSIDE mode then land only inside it (ObjectsBase_Highlight). False
    // when the renderer has no stencil.
    bool HighlightElement(int32_t index);
    // The stencil mode off and its marks cleared.
    virtual void ClearHighlight();
    // Pointer on items (ObjectsBase_Mouse); result is an SPickRecord (NULL: none wanted).
    virtual QSTATUS OnClick(float x, float y, int flag);
    virtual QSTATUS UpdateCursor(float x, float y, void* result);
    virtual bool IsModelLoaded() const { return m_bModelLoaded != 0; }
    virtual bool IsScriptLoaded() const;

    // Elements
    virtual SElementInfo* AllocateElements(uint32_t count);
    virtual SElementInfo* GetElement(uint32_t index) const;
    virtual SElementInfo* GetElementInArray(SElementInfo* array, uint32_t index) const;
    virtual int32_t GetDrawOrder(uint32_t position) const;

    // Click effects of the effects object, run by the objects manager after each active object.
    virtual void UpdateClickEffects(int32_t objectIndex) {}
    virtual void RenderClickEffects(int32_t objectIndex) {}
    // Drops the pending click effects (object change, profile load).
    virtual QSTATUS ClearClickEffects() { return QS_OK; }

    // Start steps; levels prepare and check their state here.
    virtual QSTATUS PrepareStart() { return QS_OK; }
    virtual QSTATUS PrepareRun() { return QS_OK; }
    virtual QSTATUS CheatStep(bool next);

    // Element texts
    virtual QSTATUS UpdateElementText(int32_t index, int32_t textIndex, uint32_t flag);
    // Counts the element's score text to value over seconds with an ease (-1 linear).
    virtual QSTATUS UpdateElementScore(int32_t index, int32_t ease, int32_t value, float seconds, uint32_t flag);
    virtual QSTATUS LayoutElementScore(int32_t index);
    virtual QSTATUS ReleaseElementTexts(int32_t index);

    // Loading (ObjectsBase_Load, ObjectsBase_Raw)
    virtual QSTATUS AutoLoadReleaseModel(int32_t objectIndex);
    virtual QSTATUS ReadElementInfos(const char16_t* name);
    virtual QSTATUS LoadReleaseModel(int32_t objectIndex);
    virtual QSTATUS ReleaseModel(bool force);
    virtual QSTATUS LoadReleaseSounds();
    virtual QSTATUS ReleaseSounds();
    virtual QSTATUS LoadReleaseParam(int32_t step, bool force);
    virtual QSTATUS ResetScript();
    virtual QSTATUS UpdateLayerRange();
    // Drops what the script left behind: command lists, timers, queued events, registered
    // functions (the built-ins stay).
    virtual QSTATUS ClearScriptState();
    virtual QSTATUS ResetScriptChecked();
    virtual QSTATUS LoadScript(int32_t step, bool force) { return LoadReleaseParam(step, force); }
    // Calls entry event of ObjectScriptEntryTable under its call tag.
    virtual QSTATUS CallScriptEvent(int32_t event);
    virtual QSTATUS CallScriptFunctionByIndex(int32_t index, uint32_t callTag, bool keep, const uintptr_t* values,
                                              uint32_t typeWord);
    virtual QSTATUS CallScriptFunction(const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                                       uint32_t typeWord);
    virtual void RefreshGlobalDim();
    virtual QSTATUS ReloadElementInfos();
    virtual QSTATUS ReloadScript();
    // Registers the object built-ins in table order; QS_FAIL at the first that fails.
    virtual QSTATUS RegisterScriptFunctions();
    // Command words of a class (QS_FAIL: not handled here). The base lets "reset" clear the
    // finished flag and handles no word itself.
    virtual QSTATUS ExecuteCommand(const char* word);
    // Keyword handlers of the built-ins setObjectParameters, getObjectParameters and
    // setObjectExtraRender; a class asks these first and handles its own words when they do not.
    virtual QSTATUS SetObjectParameters(ScriptCallRecord* call) { return QS_FAIL; }
    virtual QSTATUS GetObjectParameters(ScriptCallRecord* call) { return QS_FAIL; }
    virtual QSTATUS SetObjectExtraRender(ScriptCallRecord* call) { return QS_NOTHANDLED; }
    virtual QSTATUS UseElement(int32_t index) { return QS_FAIL; }

    // Profile state (ObjectsBase_Save): the object's own state with its command lists, messages,
    // item effects and tutorial entries, and one element's state with its modifiers. A class
    // adds its own state after the common state through SaveExtraToProfile and its override of
    // LoadFromProfile (base first); a failing SaveExtraToProfile fails the save.
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    virtual QSTATUS LoadElementFromProfile(CChunk* chunk, int32_t index);
    virtual QSTATUS SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index);
    virtual QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) { return QS_OK; }

    // Creates the object's script (child of the main script) and registers its built-ins.
    QSTATUS CreateScriptContext();

    // The element-info file from a stream or a block; nothing of the object changes on failure.
    QSTATUS ReadElementInfosFromStream(CStream* stream);
    QSTATUS ReadElementInfosFromMemory(const void* data, uint64_t size);
    QSTATUS LoadModelFile(C3DObject* model, const char16_t* name);
    QSTATUS LocaliseModelTextures(C3DObjectRaw* raw);
    // The drawn model has exactly one sub-object per element, the collision model at least as
    // many, and the parents form no cycle.
    QSTATUS CheckModels();
    void FreeElements(SElementInfo* array, uint32_t count);
    void FreeElement(SElementInfo* element, bool freeAnimations);
    static QSTATUS AddUniqueSoundName(CFIFOList* list, const char* name);
    QSTATUS AllocateElementCommandLists();
    void ReleaseElementCommandLists();
    void ReleaseCommandLists();
    // Empties the list of tutorial entries the object keeps.
    void FreeTutoEntries();

    // Modifiers (ObjectsBase_Modifiers)
    QSTATUS LoadModifiers(const char16_t* name);
    QSTATUS FreeModifiers(C3DObjectModifier** table, uint32_t count);
    uint32_t SetElementModifiersRange(int32_t index, uint32_t first, uint32_t end, float seconds, bool reset);
    void SetElementModifiersMode(int32_t index, int32_t mode, bool textureLoops, bool reverse, bool pause,
                                 bool rewind);
    void SetElementAnimationRandomSpeed(int32_t index);
    C3DObjectModifier* GetModifier(int32_t index, int slot) const;
    bool SetElementEffect(int32_t index, int32_t kind);
    // Starts the element's effect again when the effect list runs none for it (loaded model only).
    void RestartMissingEffect(int32_t index);

    // Messages and named positions (ObjectsBase_Messages)
    QSTATUS PostObjectMessage(char* text, int32_t valueA, int32_t valueB);
    void DeliverMessages();
    void FlushMessages();
    int32_t FindOrAddObjectPosition(const char* name);
    int32_t FindElementPosition(int32_t index, const char* name) const;
    bool IsOutsideElementZone(int32_t index, float x, float y);
    void WrapElementDragOffset(int32_t index);
    void SnapElementDragOffset(int32_t index);
    void RandomizeElementDragOffset(int32_t index, bool x, bool y, float margin);
    // Strip position of a looped drag in snap steps, counted modulo base; QS_FAIL without a snap
    // step or for a base below 1.
    QSTATUS GetElementDragSteps(int32_t index, bool vertical, int32_t base, int32_t* out) const;

    // Stop operations
    void StopObjectMove();
    void StopElementFade(int32_t index);
    void RemoveElementDragDrop(int32_t index);
    void StopElementMove(int32_t index);
    void StopElementRotation(int32_t index);
    void StopElementScale(int32_t index);

    // Drawing helpers and queries
    QSTATUS DrawOneElement(int32_t index, int32_t layer);
    void GetPosition(C3DVector* out) const;
    const C3DMatrix* GetViewMatrix() const;
    const C3DMatrix* GetElementViewMatrix(int32_t index) const;
    bool IsScreenElement(int32_t index) const;
    void GetElementPosition(C3DVector* out, int32_t index) const;
    void SetElementPosition(int32_t index, const C3DVector* position);
    void PlaceElementOnAnchor(int32_t index, int32_t target);
    void GetElementRect(float* out, int32_t index, int32_t zone, bool scroll) const;
    void ScreenToElementOffset(C3DVector* out, float x, float y, float depth, int32_t index);
    float GetDragRotationAngle(int32_t index, float x, float y);
    // The element's base scale (entry 0), 1 where a scale of 0 would divide.
    float GetElementBaseScale(int32_t index) const;
    // The score a change starts from: 0 while the element shows no score.
    int32_t GetElementScoreBase(int32_t index) const;
    virtual int32_t FindElementIndex(const char* name) const;

    bool IsLevel() const { return (m_nKind & OBJECT_KIND_LEVEL_BIT) != 0; }
    bool IsInterface() const { return (m_nKind & OBJECT_KIND_INTERFACE_BIT) != 0; }
    bool IsValidElement(int32_t index) const { return index >= 0 && (uint32_t)index < m_nElementCount; }
    CObjectServices* Services() const;
    CPointerServices* Pointer() const;
    SharedInfos* Shared() const;

    WorldContext* m_pContext;
    int32_t m_nKind;
    const ObjectTypeRecord* m_pType;
    uint8_t m_bModelLoaded;
    uint8_t m_bScrollCamera;
    int8_t m_cTextureLevel;
    uint32_t m_nTextureCost;
    int32_t m_nObjectIndex;
    int32_t m_nConstructValue;
    uint8_t m_bLaidOut;
    char* m_pszName;
    CFIFOList m_listSounds;
    uint8_t m_bLevel;
    int32_t m_nMouseConfig;
    uint8_t m_bShown;
    uint8_t m_bWasShown;
    uint8_t m_bLocked;
    uint8_t m_bInUse;
    uint8_t m_bBackground;
    int32_t m_nDependencyMode;
    int32_t m_nLayerMin;
    int32_t m_nLayerMax;
    C3DObject* m_pModel;
    C3DObject* m_pCollision;
    float m_fOpacity;
    C3DObjectModifier** m_pModifiers;
    SElementInfo* m_pElements;
    uint32_t m_nElementCount;
    int32_t m_nDraggedElement;
    int32_t m_nTurnElement;
    uint8_t m_cDrawLayer;
    float m_fBrightness;
    int32_t* m_pNameIndex;
    SObjectZone* m_pZones;
    uint32_t m_nZoneCount;
    SNamedPosition* m_pPositions;
    uint32_t m_hPositionMove;
    C3DVector m_vPositionMove;
    uint32_t m_nPositionCount;
    int32_t m_nCurrentPosition;
    uint8_t* m_pChapterSteps;
    uint32_t m_nChapterStepCount;
    CScriptBase* m_pScript;
    int32_t m_nStartState;
    int32_t m_nLoadedStep;
    CommandHandle m_cmdActivate;
    CommandHandle m_cmdFinish;
    uint8_t m_bFinished;
    CCommandList** m_ppElementClicked;
    CCommandList** m_ppElementAnimation;
    CCommandList* m_pClickedList;
    CCommandList* m_pDraggedList;
    CCommandList* m_pTurnedList;
    CCommandList* m_pLoadedList;
    CEffectManager* m_pEffects;
    uint32_t m_nObjectFlags;
    CFIFOList m_listTutoEntries;
    CFIFOList m_listMessages;

    // Fields the world reads, kept neutral by the object model.
    int32_t m_nLevel;
    int32_t m_nChapter;            // -1: every chapter
    uint8_t m_bDisabled;
    uint8_t m_bQuickTransition;
    uint8_t m_bZoomReset;
    int32_t m_nExtraTextId;        // -1: no text

protected:
    friend struct SElementInfoFile;
    // Takes over a file read whole and checked.
    QSTATUS CommitElementInfos(SElementInfoFile* file);
    // Highlight of one element or zone in the draw pass; drawn by the pointer code.
    virtual void HighlightElementIfChanged(int32_t index) {}
    virtual void HighlightZone(int32_t zone) {}
    // Developer outline of an element.
    void DrawOutline(int32_t index);
    // Element drawn in place of a dragged one, or the element itself.
    int32_t PrepareDraggedElement(int32_t index, bool* drawLast);
    bool IsDragged(int32_t index) const;
    void ApplyAnimations();
    // The range and play mode of the element's current named animation on its modifiers.
    void ApplyElementAnimation(int32_t index);
    void ReapplyEffects();
    void RestoreSavedModifiers(SElementInfo* element, int32_t index);
    QSTATUS DrawElementTexts(int32_t index, SElementInfo* element);
    // Rectangle of the element's texts: its text zone, or its own rectangle.
    STextRect ElementTextRect(int32_t index) const;
    void FreeNamedTables();
};
