// The toolbox that slides open over the scene: its opening and closing, the mouse while it is
// open, the queue of scripts' requests for the toolbox or a popup message, and the command list
// that resumes the waiting script when it closes.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CCommandList;
class CFIFOList;
class CObjectsBase;

// Profile chunks: the manager (mouse byte and command list), its state and its requests.
constexpr int32_t TOOLBOX_CHUNK_ID = 80000;
constexpr int32_t TOOLBOX_STATE_CHUNK_ID = 80001;
constexpr int32_t TOOLBOX_REQUESTS_CHUNK_ID = 80002;

// Request kinds.
enum : uint8_t {
    TOOLBOX_REQUEST_TOOLBOX = 0,
    TOOLBOX_REQUEST_POPUP_MESSAGE = 1,
};

// States, in the order a toolbox goes through them.
enum : int32_t {
    TOOLBOX_OPENING = 0,
    TOOLBOX_OPEN = 1,
    TOOLBOX_CLOSING = 2,
    TOOLBOX_CLOSED = 3,   // the last frame of the closing
    TOOLBOX_HIDDEN = 4,
};

// Answers of the toolbox object's tool hit test.
enum : int32_t {
    TOOLBOX_HIT_CLOSE = 3,
    TOOLBOX_HIT_TOOL = 4,
};

// What the toolbox manager drives of the toolbox object besides the game object's operations.
class CToolboxFrame {
public:
    virtual ~CToolboxFrame() {}
    // The object whose request opened the toolbox, and the request's value.
    virtual void SetToolboxOpener(int32_t opener, int32_t value) = 0;
    // 0 closed to 1 open, before each render.
    virtual void SetOpeningAmount(float amount) = 0;
    // TOOLBOX_HIT_CLOSE, TOOLBOX_HIT_TOOL, or anything else for nothing.
    virtual int32_t HitTestTool(float x, float y, int32_t button, int32_t flag) = 0;
};

struct ToolboxRequest {
    uint8_t nKind;
    int32_t nInterfaceObject;  // the popup or toolbox object to show
    int32_t nOpener;
    char* szTextOne;
    char* szTextTwo;
    int32_t nWaitTag;          // the waiting script's function, resumed when it closes
    int32_t nValue;            // handed to the toolbox object
    uint8_t bNoWait;

    ~ToolboxRequest();
};

class CToolboxManager : public CManagedObject {
public:
    explicit CToolboxManager(WorldContext* context);
    ~CToolboxManager() override;

    // What the manager reaches of the game, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    // Creates the command list and the request queue.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;

    // Draws the toolbox when that object opened it.
    virtual void RenderToolbox(int32_t objectIndex);
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    // A request of a script: QS_HANDLED with noWait (the script goes on), QS_WAIT without, and
    // QS_FAIL for a request already queued or one that cannot run.
    virtual QSTATUS QueueRequest(uint8_t kind, int32_t interfaceObject, int32_t opener, const char* textOne,
                                 const char* textTwo, int32_t waitTag, int32_t value, bool noWait);
    virtual void ClearRequests();
    // Shows the first request unless the popup or the toolbox is busy (0, the request waits). A
    // request that cannot be shown is deleted.
    virtual QSTATUS ProcessRequest();

    QSTATUS OpenToolbox(int32_t opener);
    // Closes the toolbox (at once unless animated) and fires the command list.
    QSTATUS CloseToolbox(bool animated);
    QSTATUS AddCommand(const CommandHandle* handle);

    // The toolbox shows over the scene (any state but hidden).
    bool IsOpen() const { return m_nState != TOOLBOX_HIDDEN; }
    int32_t GetState() const { return m_nState; }
    float GetProgress() const { return m_fProgress; }
    // The object that opened the toolbox, -1 when none.
    int32_t GetOpener() const { return m_nOpener; }
    uint32_t GetRequestCount() const;
    CCommandList* GetCommands() const { return m_pCommands; }

protected:
    // The state block, its requests and the chunk's own bytes, in both directions.
    bool SyncState(CChunkSync& sync);
    bool SyncRequests(CChunkSync& sync);
    // Back to hidden with no requests, without firing anything.
    void Reset();
    CObjectsBase* GetToolboxObject() const;
    CObjectsBase* GetObject(int32_t index) const;
    uint32_t ObjectCount() const { return m_services.scene ? (uint32_t)m_services.scene->GetObjectCount() : 0; }
    ToolboxRequest* FindRequest(const ToolboxRequest& request) const;
    // Shows one request (after the busy checks).
    QSTATUS ShowRequest(ToolboxRequest* request);

    WorldContext* m_pContext;
    SScreenServices m_services;
    uint8_t m_bMouseCaptured;
    int32_t m_nOpener;          // -1 when closed
    int32_t m_nSecondIndex;     // -1 when closed
    int32_t m_anKept[4];        // saved with the state for the toolbox object
    int32_t m_nState;
    float m_fProgress;          // opening amount
    char16_t* m_szText;         // freed when the toolbox opens
    CFIFOList* m_plistRequests;
    CCommandList* m_pCommands;
};
