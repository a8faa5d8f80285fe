/*
 * Runs the sliding toolbox as a five-state machine and feeds it from a first-in, first-out queue
 * of script requests. QueueRequest stores a request and tries the head of the queue at once; if
 * the popup or the toolbox is busy, Update tries again later. ShowRequest gives the object its
 * role, runs its script events, opens it and registers the command that resumes a waiting script.
 * Load must come first, since requests are refused without its queue. The opener index links the
 * parts: it holds back the next toolbox request, decides whose render call draws the toolbox, and
 * survives an animated close until the slide ends.
 */
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"

#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Opening and closing last 10 ticks.
constexpr float TOOLBOX_SPEED = 0.1f;
// Saved bytes of a request without its texts: two bytes, four u32 and two empty records.
constexpr uint32_t TOOLBOX_REQUEST_MIN_SIZE = 26;

// A null text and an empty one count as equal.
bool SameText(const char* a, const char* b)
{
    return StrCompareA(a ? a : "", b ? b : "") == 0;
}

}  // namespace

ToolboxRequest::~ToolboxRequest()
{
    // Each request owns its two texts. Copying the struct copies only the pointers, so code that
    // copies a request must null the texts on one side, or both destructors would free them.
    QFREE(szTextOne);
    QFREE(szTextTwo);
}

CToolboxManager::CToolboxManager(WorldContext* context)
    : m_pContext(context),
      m_bMouseCaptured(0),
      m_nOpener(-1),
      m_nSecondIndex(-1),
      m_anKept{0, 0, 0, -1},
      m_nState(TOOLBOX_HIDDEN),
      m_fProgress(0.0f),
      m_szText(nullptr),
      m_plistRequests(nullptr),
      m_pCommands(nullptr)
{
}

CToolboxManager::~CToolboxManager()
{
    Release();
}

QSTATUS CToolboxManager::Load()
{
    // Lists that exist are kept, so a repeated Load creates only what is absent.
    if (!m_plistRequests)
        m_plistRequests = new (std::nothrow) CFIFOList();
    if (!m_pCommands)
        m_pCommands = new (std::nothrow) CCommandList(m_pContext);
    if (!m_plistRequests || !m_pCommands) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return m_pCommands->Load();
}

QSTATUS CToolboxManager::Release()
{
    // The list holds requests as plain integers and cannot free them, so they go first. Pointers
    // are nulled along the way because the destructor calls Release again.
    ClearRequests();
    delete m_plistRequests;
    m_plistRequests = nullptr;
    if (m_pCommands) {
        m_pCommands->Release();
        m_pCommands->Discard();
        m_pCommands = nullptr;
    }
    QFREE(m_szText);
    m_szText = nullptr;
    return QS_OK;
}

CObjectsBase* CToolboxManager::GetToolboxObject() const
{
    // Looked up by role at each use and not stored, because ShowRequest can give the role to
    // another object.
    return GetObject(m_services.objects ? m_services.objects->GetRoleObject(SCREEN_OBJECT_TOOLBOX) : -1);
}

CObjectsBase* CToolboxManager::GetObject(int32_t index) const
{
    return m_services.scene ? m_services.scene->GetObject(index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Requests

uint32_t CToolboxManager::GetRequestCount() const
{
    return m_plistRequests ? m_plistRequests->GetCount() : 0;
}

void CToolboxManager::ClearRequests()
{
    if (!m_plistRequests)
        return;
    for (uintptr_t v = m_plistRequests->GetFirst(); v; v = m_plistRequests->GetNext())
        delete (ToolboxRequest*)v;
    m_plistRequests->RemoveAll();
}

ToolboxRequest* CToolboxManager::FindRequest(const ToolboxRequest& r) const
{
    for (uintptr_t v = m_plistRequests->GetFirst(); v; v = m_plistRequests->GetNext()) {
        ToolboxRequest* q = (ToolboxRequest*)v;
        // bNoWait is left out: the same request made once with waiting and once without is still a
        // duplicate.
        if (q->nKind == r.nKind && q->nInterfaceObject == r.nInterfaceObject && q->nOpener == r.nOpener &&
            q->nWaitTag == r.nWaitTag && q->nValue == r.nValue && SameText(q->szTextOne, r.szTextOne) &&
            SameText(q->szTextTwo, r.szTextTwo))
            return q;
    }
    return nullptr;
}

QSTATUS CToolboxManager::QueueRequest(uint8_t kind, int32_t interfaceObject, int32_t opener, const char* textOne,
                                      const char* textTwo, int32_t waitTag, int32_t value, bool noWait)
{
    if (!m_plistRequests)
        return QS_FAIL;
    ToolboxRequest probe = {kind, interfaceObject, opener, const_cast<char*>(textOne), const_cast<char*>(textTwo),
                            waitTag, value, (uint8_t)(noWait ? 1 : 0)};
    bool duplicate = FindRequest(probe) != nullptr;
    // The probe only borrowed the caller's texts for the search. Its destructor would free them on
    // return if they were not nulled here.
    probe.szTextOne = probe.szTextTwo = nullptr;
    if (duplicate)
        return QS_FAIL;
    ToolboxRequest* request = new (std::nothrow) ToolboxRequest(probe);
    if (!request)
        return QS_FAIL;
    // The copy starts with null texts and gets its own duplicates. When a step fails, deleting the
    // request frees whatever was duplicated so far.
    if ((textOne && !(request->szTextOne = StrDuplicateA(textOne))) ||
        (textTwo && !(request->szTextTwo = StrDuplicateA(textTwo))) ||
        QFailed(m_plistRequests->AddTail((uintptr_t)request))) {
        delete request;
        return QS_FAIL;
    }
    // The answer is the new request's own: shown, waiting behind another one, or failed (and
    // deleted) when it was first in line.
    bool first = m_plistRequests->GetCount() == 1;
    // ProcessRequest works on the head of the queue, so its failure concerns this request only
    // when it was alone. With one older request waiting, the count is 2, the older one is tried,
    // and even if that fails this call answers QS_WAIT or QS_HANDLED.
    if (QFailed(ProcessRequest()) && first)
        return QS_FAIL;
    return noWait ? QS_HANDLED : QS_WAIT;
}

QSTATUS CToolboxManager::ProcessRequest()
{
    ToolboxRequest* request = m_plistRequests ? (ToolboxRequest*)m_plistRequests->GetFirst() : nullptr;
    if (!request)
        return QS_OK;
    // Only the head is examined, so a popup message that has to wait also holds back a toolbox
    // request queued behind it.
    if (request->nKind == TOOLBOX_REQUEST_POPUP_MESSAGE) {
        if (m_services.popups && m_services.popups->IsPopupShown())
            return QS_OK;
    } else if (m_nOpener != -1) {
        return QS_OK;
    }
    // Out of the queue while it is shown, then deleted, whether it could be shown or not.
    m_plistRequests->Remove((uintptr_t)request);
    // ShowRequest runs script events. If one of them queues a request, ProcessRequest is entered
    // again, and it must not find this request still at the head.
    QSTATUS result = ShowRequest(request);
    delete request;
    return result;
}

QSTATUS CToolboxManager::ShowRequest(ToolboxRequest* request)
{
    IScreenObjects* objects = m_services.objects;
    CObjectsBase* shown = GetObject(request->nInterfaceObject);
    // Both objects must exist before a role is changed.
    if (!shown || !GetObject(request->nOpener))
        return QS_FAIL;
    bool popup = request->nKind == TOOLBOX_REQUEST_POPUP_MESSAGE;
    if (popup) {
        objects->SetRoleObject(SCREEN_OBJECT_POPUPS, request->nInterfaceObject);
    } else {
        // Role, opener and value are set before the restart and the script events, so that code
        // run by those already finds them in place.
        objects->SetRoleObject(SCREEN_OBJECT_TOOLBOX, request->nInterfaceObject);
        if (CToolboxFrame* frame = dynamic_cast<CToolboxFrame*>(shown))
            frame->SetToolboxOpener(request->nOpener, request->nValue);
    }
    if (QFailed(objects->RestartObject(request->nInterfaceObject)))
        return QS_FAIL;
    shown->CallScriptEvent(SCRIPT_ENTRY_FOCUS);
    shown->CallScriptEvent(SCRIPT_ENTRY_SHOW);
    if (popup) {
        if (!m_services.popups ||
            QFailed(m_services.popups->ShowPopupMessage(request->nOpener, request->szTextOne, request->szTextTwo)))
            return QS_FAIL;
    } else {
        OpenToolbox(request->nOpener);
    }
    if (request->bNoWait)
        return QS_OK;
    // The resume command is created only after the object is shown, so a request that failed
    // earlier leaves none behind.
    CommandHandle handle;
    IScreenCommands* commands = m_services.commands;
    if (!commands || QFailed(commands->AddResumeCommand(request->nOpener, request->nWaitTag, &handle)))
        return QS_FAIL;
    QSTATUS added = popup ? (m_services.popups ? m_services.popups->AddPopupCommand(&handle) : QS_FAIL)
                          : AddCommand(&handle);
    if (QFailed(added)) {
        // No list took the handle, so nothing would fire the command just added; it is withdrawn.
        commands->RemoveLastCommand();
        return QS_FAIL;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

QSTATUS CToolboxManager::OpenToolbox(int32_t opener)
{
    m_nOpener = -1;
    m_nSecondIndex = -1;
    QFREE(m_szText);
    m_szText = nullptr;
    m_nOpener = opener;
    // Reopening during the closing slide keeps the progress, so the toolbox turns round where it
    // stands: at 0.4 it opens on from 0.4. An opening slide just goes on, and the other states
    // start again at 0.
    if (m_nState == TOOLBOX_CLOSING) {
        m_nState = TOOLBOX_OPENING;
    } else if (m_nState != TOOLBOX_OPENING) {
        m_nState = TOOLBOX_OPENING;
        m_fProgress = 0.0f;
    }
    return QS_OK;
}

QSTATUS CToolboxManager::CloseToolbox(bool animated)
{
    CObjectsBase* toolbox = GetToolboxObject();
    if (m_nOpener != -1 && toolbox)
        toolbox->CallScriptEvent(SCRIPT_ENTRY_HIDE);
    // An animated close keeps the opener, because RenderToolbox draws only for that object and
    // must go on during the slide. Closing halfway through the opening starts from the current
    // amount, for instance from 0.6 down to 0.
    if (animated) {
        if (m_nState == TOOLBOX_OPENING) {
            m_nState = TOOLBOX_CLOSING;
        } else if (m_nState == TOOLBOX_OPEN) {
            m_nState = TOOLBOX_CLOSING;
            m_fProgress = 1.0f;
        }
    } else {
        m_nState = TOOLBOX_HIDDEN;
        m_nOpener = -1;
        m_nSecondIndex = -1;
        m_fProgress = 0.0f;
    }
    // With an animated close this fires while the toolbox is still sliding. A toolbox request made
    // by the resumed script stays queued, since the opener is still set.
    if (m_pCommands)
        m_pCommands->BurnCommands(COMMAND_EVENT_DONE, 0, 0, 0);
    if (CObjectsBase* level =
            GetObject(m_services.objects ? m_services.objects->GetRoleObject(SCREEN_OBJECT_LEVEL) : -1))
        level->RefreshGlobalDim();
    // Uses up the click, so code that reads the released button later in the frame does not act on
    // it too.
    m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
    return QS_OK;
}

QSTATUS CToolboxManager::AddCommand(const CommandHandle* handle)
{
    return m_pCommands ? m_pCommands->AddCommand(handle) : QS_FAIL;
}

QSTATUS CToolboxManager::Update()
{
    // A request that waited for the popup or the toolbox is tried again once nothing shows.
    if (m_nState == TOOLBOX_HIDDEN && GetRequestCount())
        ProcessRequest();
    CObjectsBase* toolbox = GetToolboxObject();
    if (!toolbox)
        return QS_OK;
    // Cleared first and set again below only if the toolbox is not hidden, so an object that has
    // just finished closing is not left marked as shown.
    toolbox->m_bShown = 0;
    float step = (float)m_pContext->m_dFrameStep * TOOLBOX_SPEED;
    switch (m_nState) {
    case TOOLBOX_OPENING:
        m_fProgress += step;
        // At four ticks per frame the step is 0.4 and the amount goes 0.4, 0.8, 1.2: the third
        // frame opens the toolbox and cuts the amount to 1. Exactly 1.0 does not yet change the
        // state.
        if (m_fProgress > 1.0f) {
            m_nState = TOOLBOX_OPEN;
            m_fProgress = 1.0f;
        }
        break;
    case TOOLBOX_OPEN:
        m_fProgress = 1.0f;
        break;
    case TOOLBOX_CLOSING:
        m_fProgress -= step;
        if (m_fProgress < 0.0f) {
            m_nState = TOOLBOX_CLOSED;
            m_fProgress = 0.0f;
            CloseToolbox(true);
        }
        break;
    case TOOLBOX_CLOSED:
        // The opener is given up one update after the slide ends. Only then can ProcessRequest
        // take a waiting toolbox request, which may set the state straight back to opening.
        m_nState = TOOLBOX_HIDDEN;
        m_nOpener = -1;
        m_nSecondIndex = -1;
        m_fProgress = 0.0f;
        ProcessRequest();
        break;
    default:
        break;
    }
    if (m_nState == TOOLBOX_HIDDEN)
        return QS_OK;
    // Fetched again because ProcessRequest may have moved the toolbox role to another object.
    toolbox = GetToolboxObject();
    if (!toolbox)
        return QS_OK;
    toolbox->Update();
    toolbox->m_bShown = 1;
    uint8_t* released = m_pContext->m_abKeyReleased;
    if (released[KEY_ESCAPE] || released[KEY_SPACE]) {
        released[KEY_ESCAPE] = 0;
        released[KEY_SPACE] = 0;
        CloseToolbox(true);
    }
    return QS_OK;
}

void CToolboxManager::RenderToolbox(int32_t objectIndex)
{
    CObjectsBase* toolbox = GetToolboxObject();
    if (m_nState == TOOLBOX_HIDDEN || objectIndex != m_nOpener || !toolbox)
        return;
    if (CToolboxFrame* frame = dynamic_cast<CToolboxFrame*>(toolbox))
        frame->SetOpeningAmount(m_fProgress);
    toolbox->Render();
}

// ---------------------------------------------------------------------------------------------
// Mouse

QSTATUS CToolboxManager::OnMouseDown(float x, float y, int flag)
{
    CObjectsBase* toolbox = GetToolboxObject();
    // Remembers that the toolbox took the press, so OnMouseUp sends it the matching release
    // without a hit test.
    m_bMouseCaptured = toolbox && QSucceeded(toolbox->OnMouseDown(x, y, flag)) ? 1 : 0;
    return m_bMouseCaptured ? QS_OK : QS_FAIL;
}

QSTATUS CToolboxManager::OnMouseMove(float x, float y, int flag)
{
    CObjectsBase* toolbox = GetToolboxObject();
    return toolbox ? toolbox->OnMouseMove(x, y, flag) : QS_FAIL;
}

QSTATUS CToolboxManager::OnMouseUp(float x, float y, int flag)
{
    CObjectsBase* toolbox = GetToolboxObject();
    if (m_bMouseCaptured) {
        m_bMouseCaptured = 0;
        return toolbox ? toolbox->OnMouseUp(x, y, flag) : QS_FAIL;
    }
    CToolboxFrame* frame = dynamic_cast<CToolboxFrame*>(toolbox);
    // Tools react only when the toolbox is fully open. During a slide the hit is 0, which matches
    // neither case and ends in the null click sound.
    int32_t hit = m_nState == TOOLBOX_OPEN && frame ? frame->HitTestTool(x, y, 0, flag) : 0;
    if (hit == TOOLBOX_HIT_CLOSE)
        return CloseToolbox(true);
    if (hit == TOOLBOX_HIT_TOOL && QSucceeded(toolbox->OnClick(x, y, flag)))
        return QS_OK;
    if (m_services.sounds)
        m_services.sounds->PlayNullClick();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Profile

void CToolboxManager::Reset()
{
    ClearRequests();
    m_nState = TOOLBOX_HIDDEN;
    m_nOpener = -1;
    m_nSecondIndex = -1;
    m_fProgress = 0.0f;
    m_bMouseCaptured = 0;
    QFREE(m_szText);
    m_szText = nullptr;
    const int32_t kept[4] = {0, 0, 0, -1};
    for (int i = 0; i < 4; i++)
        m_anKept[i] = kept[i];
    // The list object itself stays, because LoadFromProfile fills it again after a Reset.
    if (m_pCommands)
        m_pCommands->Release();
}

bool CToolboxManager::SyncState(CChunkSync& s)
{
    uint32_t objects = ObjectCount();
    // The same calls save and load, so their order is the stored format, and moving one makes
    // existing profiles unreadable. The range check at the end applies in both directions.
    s.Index(m_nOpener, objects);
    s.Index(m_nSecondIndex, objects);
    s.I32(m_nState);
    s.Float(m_fProgress);
    CChunk* chunk = s.GetChunk();
    if (s.IsSaving()) {
        s.Check(chunk->WriteStringW(m_szText, true));
    } else if (s.Ok()) {
        char16_t* text = nullptr;
        // The old text is freed only once the new one has been read, so a failed read leaves the
        // member valid.
        if (s.Check(chunk->ReadStringW(&text, true))) {
            QFREE(m_szText);
            m_szText = text;
        }
    }
    for (int32_t& word : m_anKept)
        s.I32(word);
    // An open toolbox has its opener; the opening amount stays between 0 and 1.
    return s.Check(m_nState >= TOOLBOX_OPENING && m_nState <= TOOLBOX_HIDDEN &&
                   (m_nState == TOOLBOX_HIDDEN || m_nOpener != -1) && m_fProgress >= 0.0f && m_fProgress <= 1.0f);
}

bool CToolboxManager::SyncRequests(CChunkSync& s)
{
    uint32_t objects = ObjectCount();
    uint32_t count = GetRequestCount();
    if (!s.Count(count, TOOLBOX_REQUEST_MIN_SIZE))
        return false;
    uintptr_t next = s.IsSaving() ? m_plistRequests->GetFirst() : 0;
    for (uint32_t i = 0; i < count; i++) {
        ToolboxRequest* saved = (ToolboxRequest*)next;
        ToolboxRequest read = {};
        // Saving works on the queued request, loading on the local one, whose destructor frees the
        // texts if the check below fails.
        ToolboxRequest& r = s.IsSaving() ? *saved : read;
        s.U8(r.nKind);
        s.Index(r.nInterfaceObject, objects);
        s.Index(r.nOpener, objects);
        s.I32(r.nWaitTag);
        s.I32(r.nValue);
        s.U8(r.bNoWait);
        s.StringA(r.szTextOne, true);
        s.StringA(r.szTextTwo, true);
        if (s.IsSaving()) {
            next = m_plistRequests->GetNext();
            continue;
        }
        if (!s.Check(r.nKind <= TOOLBOX_REQUEST_POPUP_MESSAGE && r.bNoWait <= 1 && r.nInterfaceObject >= 0 &&
                     r.nOpener >= 0))
            return false;
        ToolboxRequest* request = new (std::nothrow) ToolboxRequest(read);
        // The new request has taken over the text pointers, so the local one must let go of them
        // before it is destroyed.
        read.szTextOne = read.szTextTwo = nullptr;
        if (!request || QFailed(m_plistRequests->AddTail((uintptr_t)request))) {
            delete request;
            return s.FailOutOfMemory();
        }
    }
    return s.Ok();
}

QSTATUS CToolboxManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!m_pCommands || !m_plistRequests)
        return QS_FAIL;
    CChunkSync s(chunk, true);
    s.U8(m_bMouseCaptured);
    CChunk* state = document->CreateChunk(TOOLBOX_STATE_CHUNK_ID, chunk);
    CChunk* requests = document->CreateChunk(TOOLBOX_REQUESTS_CHUNK_ID, chunk);
    CChunkSync stateSync(state, true), requestsSync(requests, true);
    if (!s.Ok() || !SyncState(stateSync) || !SyncRequests(requestsSync))
        return QS_FAIL;
    return m_pCommands->SaveToProfile(document, chunk);
}

QSTATUS CToolboxManager::LoadFromProfile(CChunk* chunk)
{
    // What the toolbox held before the load goes without firing anything: its command list
    // names commands of the state being replaced.
    Reset();
    if (!m_pCommands || !m_plistRequests)
        return QS_FAIL;
    CChunkSync s(chunk, false);
    uint8_t captured = 0;
    bool ok = s.U8(captured) && s.Check(captured <= 1);
    // Children are recognised by id, so their order does not matter and other ids are passed over.
    for (CChunk* child = ok ? chunk->ReadFirstChild() : nullptr; child && ok; child = chunk->ReadNextChild()) {
        CChunkSync cs(child, false);
        if (child->GetId() == TOOLBOX_STATE_CHUNK_ID)
            ok = SyncState(cs);
        else if (child->GetId() == TOOLBOX_REQUESTS_CHUNK_ID)
            ok = SyncRequests(cs);
        // Each child has its own sync object, so running out of memory there must be carried over
        // to choose the result below.
        if (!ok && cs.OutOfMemory())
            s.FailOutOfMemory();
    }
    QSTATUS result = ok ? m_pCommands->LoadFromProfile(chunk) : (s.OutOfMemory() ? QS_OUTOFMEMORY : QS_FAIL);
    if (QFailed(result)) {
        // A load that fails partway leaves the toolbox hidden and empty, not half filled.
        Reset();
        return result;
    }
    // Set last, since Reset clears it and only a complete load may change it.
    m_bMouseCaptured = captured;
    return QS_OK;
}
