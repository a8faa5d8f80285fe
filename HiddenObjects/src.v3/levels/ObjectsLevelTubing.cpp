// The pipe mini-game level: life steps, the start script's parameters, commands and script
// events, the response callback and finish, and the record in the profile.
#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Creation and render flags of the tile object.
constexpr uint32_t TILE_CREATE_FLAGS = 0x28010;
constexpr uint32_t TILE_RENDER_FLAGS = 0x28C29;
// The response callback runs in every step of the script; its values are the result slot and the
// moving flag.
constexpr uint32_t CALLBACK_TAG = 0x0FFFFFFF;
constexpr uint32_t CALLBACK_TYPES = 0x20000011;

// A missing argument reads as an empty string, so the strcmp and atoi calls on the result never
// meet a null pointer.
const char* Text(const ScriptCallRecord* call, uint32_t i) { return call->ArgText(i) ? call->ArgText(i) : ""; }

// Narrows a status to QS_FAIL or QS_OK, so the finer codes of the wrapped call do not reach the
// caller. Where a code has to survive, as QS_OUTOFMEMORY in ExecuteCommand, it is returned before
// this is applied.
QSTATUS Mapped(QSTATUS status) { return QFailed(status) ? QS_FAIL : QS_OK; }

// "<columns>x<rows>"; both -1 unless the text gives both.
void ParseSizeXY(int32_t* out, const char* text)
{
    int a = 0, b = 0;
    // The count must be 2: "4x3" gives 4 and 3, while "4" gives a count of 1 and so -1 and -1.
    // Text after the second number is not looked at, and the range is left to the model.
    if (std::sscanf(text, "%dx%d", &a, &b) == 2) {
        out[0] = a;
        out[1] = b;
    } else {
        out[0] = out[1] = -1;
    }
}

struct TubingKeyRow {
    const char* szKey;
    QSTATUS (*pfnHandle)(CObjectsLevelTubing* level, ScriptCallRecord* call, const char* value);
};

// SetObjectParameters searches these rows from the top for an exact key. The handlers capture
// nothing, which is what lets each lambda be stored as a plain function pointer.
const TubingKeyRow TubingKeyTable[] = {
    {"tubing_first_item_name",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) { return l->SetItem(call, v, false); }},
    {"tubing_second_item_name",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) { return l->SetItem(call, v, true); }},
    {"tubing_game_type",
     [](CObjectsLevelTubing* l, ScriptCallRecord*, const char* v) {
         // Another word changes nothing and still succeeds; if the type was never set, PrepareRun
         // refuses to start the level.
         if (std::strcmp(v, "normal") == 0)
             l->Model().SetGameType(TUBING_TYPE_NORMAL);
         else if (std::strcmp(v, "timed") == 0)
             l->Model().SetGameType(TUBING_TYPE_TIMED);
         return QS_OK;
     }},
    {"tubing_ref_row_col",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         int32_t size[2];
         // Unreadable text arrives at the model as a size of -1 by -1, and the model's answer
         // decides whether the script sees an error.
         ParseSizeXY(size, v);
         return l->ReportModelError(call, u"setObjectParameters", l->Model().SetSheetSize(size[0], size[1]));
     }},
    {"tubing_add_ref_line",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         return l->ReportModelError(call, u"setObjectParameters", l->Model().AddSheetLine(v));
     }},
    {"tubing_set_ref_type",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         return l->ReportModelError(call, u"setObjectParameters", l->Model().SetSheetTypes(v));
     }},
    {"tubing_board_row_col",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         int32_t size[2];
         ParseSizeXY(size, v);
         return l->ReportModelError(call, u"setObjectParameters", l->Model().SetBoardSize(size[0], size[1]));
     }},
    {"tubing_add_board_line",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         return l->ReportModelError(call, u"setObjectParameters", l->Model().AddBoardLine(v));
     }},
    {"tubing_set_input_output_type",
     [](CObjectsLevelTubing* l, ScriptCallRecord* call, const char* v) {
         return l->ReportModelError(call, u"setObjectParameters", l->Model().SetEndSides(v));
     }},
    {"tubing_response_callback",
     [](CObjectsLevelTubing* l, ScriptCallRecord*, const char* v) { return l->SetCallback(v); }},
    {"tubing_selected_color",
     [](CObjectsLevelTubing* l, ScriptCallRecord*, const char* v) {
         l->Model().m_nSelectedColor = ParseHexColor(v, 0xFFFFFFFFu);
         return QS_OK;
     }},
};

}  // namespace

CObjectsLevelTubing::CObjectsLevelTubing(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsLevelBase(context, OBJECT_KIND_TUBING, objectIndex, constructValue)
{
    // The model draws its random numbers from the world's generator. The lambda keeps the context
    // pointer, so the context has to outlive the model.
    m_model.SetRandom([context] { return RandomNext(context); });
}

// Only the callback name is freed here. The tile object is given back in Release, because deleting
// it takes the engine.
CObjectsLevelTubing::~CObjectsLevelTubing() { QFREE(m_pszCallback); }

// ---------------------------------------------------------------------------------------------
// Life

QSTATUS CObjectsLevelTubing::Load()
{
    if (QFailed(CObjectsLevelBase::Load()))
        return QS_FAIL;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    // An object left from an earlier Load is kept, so loading twice does not create a second one.
    // Without an engine there is nothing to create it with and the load fails.
    if (!m_pTileObject && !(engine && (m_pTileObject = engine->CreateObject(TILE_CREATE_FLAGS, TILE_RENDER_FLAGS))))
        return QS_FAIL;
    m_bMeshBuilt = 0;
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::Release()
{
    // The object goes back to the engine that created it. The pointer is cleared afterwards so
    // that a second Release skips this step and a later Load creates a new object.
    if (m_pTileObject && m_pContext->m_p3DEngine)
        m_pContext->m_p3DEngine->DeleteObject(m_pTileObject);
    m_pTileObject = nullptr;
    m_bMeshBuilt = 0;
    QFREE(m_pszCallback);
    // Cleared because the destructor frees this pointer as well.
    m_pszCallback = nullptr;
    m_model.Clear();
    return CObjectsLevelBase::Release();
}

QSTATUS CObjectsLevelTubing::PrepareStart()
{
    // Returns the level to the state the start script's parameters expect: an empty model, no
    // items, no mesh. LoadFromProfile calls it too, before it reads a record.
    m_model.Clear();
    m_nFirstItem = m_nSecondItem = -1;
    m_bMeshBuilt = 0;
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::PrepareRun()
{
    // The script must have named both items and a game type. Index 0 is a valid item, which is why
    // the test is for negative values.
    if (m_nFirstItem < 0 || m_nSecondItem < 0 || m_model.m_nGameType == TUBING_TYPE_UNSET)
        return QS_FAIL;
    // This can succeed without building anything when the first item's model is not loaded yet;
    // DrawBoard then builds the mesh later.
    return BuildTileMesh();
}

QSTATUS CObjectsLevelTubing::ReleaseModel(bool force)
{
    // Only the geometry is dropped, the tile object itself stays. It was cut from the model that
    // is now going away, so the cleared flag makes the next draw cut it again.
    if (m_pTileObject)
        m_pTileObject->Release();
    m_bMeshBuilt = 0;
    return Mapped(CObjectsLevelBase::ReleaseModel(force));
}

QSTATUS CObjectsLevelTubing::CheatStep(bool next)
{
    // A paused game ignores the cheat but still reports success, unlike the "skip" event in
    // SetObjectExtraRender, which lifts the pause.
    if (m_model.m_bPaused)
        return QS_OK;
    CObjectsLevelBase::CheatStep(next);
    m_model.MarkSolved();
    Finish(1);
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::Update()
{
    const QSTATUS status = CObjectsLevelBase::Update();
    // The model advances whatever the base class answered; that answer is only kept as the return
    // value.
    HandleEvents(m_model.Step((float)m_pContext->m_dFrameStep));
    return status;
}

void CObjectsLevelTubing::HandleEvents(const STubingStepEvents& events)
{
    // In both event fields -1 means that nothing happened. The callback goes before the finish, so
    // the script receives the step's flag before the level ends.
    if (events.nCallback != -1 && m_pszCallback && m_pszCallback[0]) {
        const uintptr_t values[2] = {0, (uintptr_t)events.nCallback};
        CallScriptFunction(m_pszCallback, CALLBACK_TAG, false, values, CALLBACK_TYPES);
    }
    if (events.nFinish != -1)
        Finish(events.nFinish);
}

// ---------------------------------------------------------------------------------------------
// Commands and script events

QSTATUS CObjectsLevelTubing::ExecuteCommand(const char* word)
{
    if (std::strcmp(word, "reset") == 0) {
        Reset();
        const QSTATUS status = m_model.Reset();
        // Running out of memory is recorded in the context and returned unchanged; the other
        // results are narrowed by Mapped.
        if (status == QS_OUTOFMEMORY) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        return Mapped(status);
    }
    if (std::strcmp(word, "pause") == 0 || std::strcmp(word, "resume") == 0) {
        // The word is one of two at this point, so its first letter is enough to tell "pause" from
        // "resume".
        m_model.Pause(word[0] == 'p');
        return QS_OK;
    }
    if (std::strcmp(word, "finished") == 0) {
        if (m_model.m_nGameType != TUBING_TYPE_TIMED)
            return QS_FAIL;
        // When the model has no water to release, the level finishes at once with the result
        // already known. Otherwise the finish is left to the events of later steps. QS_WAIT is
        // returned in both cases.
        if (!m_model.ReleaseWater())
            Finish(m_model.m_bSuccess);
        return QS_WAIT;
    }
    return QS_FAIL;
}

QSTATUS CObjectsLevelTubing::SetObjectExtraRender(ScriptCallRecord* call)
{
    // Only QS_HANDLED from the base class ends the call; its other answers fall through to the
    // words of this level.
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    const char* name = Text(call, 0);
    const char* value = Text(call, 1);
    if (std::strcmp(name, "event") == 0) {
        if (std::strcmp(value, "skip") != 0)
            return QS_NOTHANDLED;
        m_model.MarkSolved();
        m_model.m_bPaused = 0;
        Finish(1);
        return QS_HANDLED;
    }
    const bool line = std::strcmp(name, "tubing_action_line") == 0;
    if (!line && std::strcmp(name, "tubing_action_row") != 0)
        return QS_NOTHANDLED;
    const int32_t number = std::atoi(value);
    // The script counts from 1, so "3" becomes index 2, and text that is no number becomes -1.
    // Mind the names: "tubing_action_line" turns a row of the model and "tubing_action_row" turns
    // a column.
    if (!(line ? m_model.TurnRow(number - 1) : m_model.TurnColumn(number - 1))) {
        ReportScriptError(this, u"setObjectExtraRender", call->nFile, call->nLine, 255,
                          line ? u"invalid line in \"tubing_action_line\"" : u"invalid row in \"tubing_action_row\"",
                          nullptr);
        return QS_FAIL;
    }
    return QS_NOTHANDLED;
}

// ---------------------------------------------------------------------------------------------
// Parameters

QSTATUS CObjectsLevelTubing::SetItem(ScriptCallRecord* call, const char* name, bool second)
{
    const int32_t index = FindElementIndex(name);
    // A wrong name leaves the index set by an earlier call in place.
    if (!IsValidElement(index)) {
        ReportScriptError(this, u"setObjectParameters", call->nFile, call->nLine, 255, u"unrecognize element %S", name);
        return QS_FAIL;
    }
    (second ? m_nSecondItem : m_nFirstItem) = index;
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::SetCallback(const char* name)
{
    // The copy is made before the old name is freed, so a failed allocation leaves the previous
    // callback working.
    char* copy = StrDuplicateA(name);
    if (!copy) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QFREE(m_pszCallback);
    m_pszCallback = copy;
    return QS_OK;
}

QSTATUS CObjectsLevelTubing::ReportModelError(ScriptCallRecord* call, const char16_t* builtin, QSTATUS status)
{
    // Shared exit of the handlers that call the model. Lack of memory is recorded in the context,
    // while other failures are shown as a script error with the model's own text and the script's
    // file and line. The status passes through unchanged.
    if (status == QS_OUTOFMEMORY)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    else if (QFailed(status))
        ReportScriptError(this, builtin, call->nFile, call->nLine, 255, m_model.Error(), nullptr);
    return status;
}

QSTATUS CObjectsLevelTubing::SetObjectParameters(ScriptCallRecord* call)
{
    const char* key = Text(call, 0);
    const char* value = Text(call, 1);
    QSTATUS status = QS_OK;
    for (const TubingKeyRow& row : TubingKeyTable)
        if (std::strcmp(key, row.szKey) == 0) {
            status = row.pfnHandle(this, call, value);
            break;
        }
    // Keys of no row are ignored.
    return QFailed(status) ? status : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Profile record

QSTATUS CObjectsLevelTubing::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)))
        return QS_FAIL;
    // The order of the fields is the record's format: first item, second item, callback, then the
    // model. LoadFromProfile has to read them in the same order, after the base class's part.
    CChunkSync s(chunk, true);
    s.I32(m_nFirstItem);
    s.I32(m_nSecondItem);
    s.StringA(m_pszCallback, false);
    return m_model.Sync(s) && s.Ok() ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsLevelTubing::LoadFromProfile(CChunk* chunk)
{
    PrepareStart();
    const QSTATUS base = CObjectsLevelBase::LoadFromProfile(chunk);
    if (QFailed(base))
        return QS_FAIL;
    CChunkSync s(chunk, false);
    // The fields are read into locals and handed to the level only when the whole record is good,
    // so after a failure both items remain -1.
    int32_t first = -1, second = -1;
    char* callback = nullptr;
    s.Index(first, m_nElementCount);
    s.Index(second, m_nElementCount);
    s.StringA(callback, false);
    if (s.Ok() && m_model.Sync(s)) {
        m_nFirstItem = first;
        m_nSecondItem = second;
        QFREE(m_pszCallback);
        m_pszCallback = callback;
        // The mesh depends on the sheet just read, so the next draw has to build it anew.
        m_bMeshBuilt = 0;
        return QS_OK;
    }
    // The level has not taken over this string yet, so the failing path must free it here.
    QFREE(callback);
    if (s.OutOfMemory()) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_FAIL;
}
