// Built-in registration and dispatch, the global built-ins, and the waits of the built-ins.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/script/ScriptServices.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Reads the arguments by their codes into a call record, runs the handler and hands its result
// to the script engine. A text result reaches the script only with QS_HANDLED.
template <class Handler>
QSTATUS RunBuiltin(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
                   uint32_t user, BrixScriptTypeWord typeWord, uintptr_t script, uint8_t lastStatement,
                   BrixScriptValue* result, uint32_t file, uint32_t line, Handler handler)
{
    // Slots are pointer-sized so that one array holds integers, float bits and text pointers
    // alike; slots that are not read stay zero.
    uintptr_t args[SCRIPT_MAX_ARGS] = {};
    uint32_t count = BrixScriptTypeCount(typeWord);
    uint32_t n = 0;
    for (; n < count && n < SCRIPT_MAX_ARGS; n++) {
        uint32_t code = BrixScriptTypeNibble(typeWord, n);
        if (code == SCRIPT_ARG_INT) {
            // The engine counts arguments from 1 and the array from 0, hence n + 1.
            args[n] = BrixScriptGetArgLong(ctx, mod, stub, frame, n + 1);
        } else if (code == SCRIPT_ARG_FLOAT) {
            // The float is stored as its bit pattern, since converting it to an integer would lose
            // the fraction: 0.5 would arrive as 0.
            args[n] = BrixScriptFloatToBits(BrixScriptGetArgFloat(ctx, mod, stub, frame, n + 1));
        } else if (code == SCRIPT_ARG_TEXT) {
            const char* text = BrixScriptGetArgString(ctx, mod, stub, frame, n + 1);
            // A missing text ends the call before the handler runs, so handlers get non-null
            // pointers for the text arguments that were read.
            if (!text)
                return QS_FAIL;
            args[n] = (uintptr_t)text;
        } else {
            // An unknown code ends the reading, and n then counts just the arguments before it.
            break;
        }
    }
    ScriptCallRecord call = {};
    call.nFile = (int32_t)file;
    call.nLine = (int32_t)line;
    call.nFunctionIndex = (int32_t)user;
    call.pArgs = args;
    call.nArgCount = n;
    call.pModule = mod;
    call.pLibrary = ctx;
    call.pStub = stub;
    call.pFrame = frame;
    call.result.kind = BRIXSCRIPT_KIND_UNKNOWN;
    call.bLastStatement = lastStatement;
    call.pScript = (CScriptBase*)script;
    QSTATUS status = handler(&call);
    if (status != QS_HANDLED)
        call.ClearResult();
    // Kind and value are copied whatever the status, after the clearing above, so a failed or
    // waiting call does not hand over what its handler had set.
    result->kind = call.result.kind;
    result->value = call.result.value;
    return status;
}

// Host callback of the object built-ins: word 1 the object, word 2 its handler, word 3 the script.
QSTATUS BuiltinCallback(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                        BrixScriptFrame* frame, uint32_t user, BrixScriptTypeWord typeWord, uintptr_t word1,
                        uintptr_t word2, uintptr_t word3, uint8_t lastStatement, BrixScriptValue* result, uint32_t file,
                        uint32_t line)
{
    CObjectsBase* object = (CObjectsBase*)word1;
    // The word is cast back to the exact type RegisterBuiltin stored. The two callbacks use
    // different handler types, so each registration has to pair its handler with its own callback.
    PFN_OBJECTBUILTIN handler = reinterpret_cast<PFN_OBJECTBUILTIN>(word2);
    return RunBuiltin(ctx, mod, stub, frame, user, typeWord, word3, lastStatement, result, file, line,
                      [&](ScriptCallRecord* call) { return handler(object, call); });
}

// Host callback of the global built-ins: word 1 the script manager.
QSTATUS GlobalBuiltinCallback(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                              BrixScriptFrame* frame, uint32_t user, BrixScriptTypeWord typeWord, uintptr_t word1,
                              uintptr_t word2, uintptr_t word3, uint8_t lastStatement, BrixScriptValue* result,
                              uint32_t file, uint32_t line)
{
    CScriptManager* manager = (CScriptManager*)word1;
    PFN_GLOBALBUILTIN handler = reinterpret_cast<PFN_GLOBALBUILTIN>(word2);
    return RunBuiltin(ctx, mod, stub, frame, user, typeWord, word3, lastStatement, result, file, line,
                      [&](ScriptCallRecord* call) { return handler(manager, call); });
}

// nCodes holds one hex digit per argument, the first argument in the lowest digit: 1 is an
// integer, 2 a float, 4 a text. 0x2444 thus reads three texts and then a float. These digits
// decide how RunBuiltin fetches the arguments, so they must agree with what the handler reads.
struct GlobalBuiltinRow {
    const char* szName;
    PFN_GLOBALBUILTIN pfnHandler;
    uint32_t nCodes;
    const char* szDeclaration;
};

QSTATUS GlobalSendObjectMessage(CScriptManager* m, ScriptCallRecord* c) { return m->OnSendObjectMessage(c); }
QSTATUS GlobalTrace(CScriptManager* m, ScriptCallRecord* c) { return m->OnTrace(c); }
QSTATUS GlobalRandomFloat(CScriptManager* m, ScriptCallRecord* c) { return m->OnRandomFloat(c); }
QSTATUS GlobalRandomLong(CScriptManager* m, ScriptCallRecord* c) { return m->OnRandomLong(c); }
QSTATUS GlobalCommand(CScriptManager* m, ScriptCallRecord* c) { return m->OnCommand(c); }
// The owner -1 stands for the main script, the same value RegisterGlobalBuiltins tests in
// m_nOwnerId.
QSTATUS GlobalWaitSeconds(CScriptManager* m, ScriptCallRecord* c) { return m->WaitSeconds(-1, c); }
QSTATUS GlobalTimerFunction(CScriptManager* m, ScriptCallRecord* c) { return m->StartTimerFunction(-1, c); }

// On every script. The signature texts go with the registration only (randomFloat's says int).
const GlobalBuiltinRow GlobalBuiltinTable[] = {
    {"qTRACE", GlobalTrace, 0x4, "int qTRACE(string str)"},
    {"qASSERT", GlobalTrace, 0x4, "int qASSERT(string str)"},
    {"randomFloat", GlobalRandomFloat, 0x22, "int randomFloat(int min, int max)"},
    {"randomLong", GlobalRandomLong, 0x11, "int randomLong(int min, int max)"},
    {"_command", GlobalCommand, 0x444, "int _command(string str, string str, string str)"},
    {"sendObjectMessage", GlobalSendObjectMessage, 0x1144,
     "int sendObjectMessage(string object, string message, int wParam, int lParam)"},
};

// The main script has no object: its timer built-ins are answered by the script manager.
const GlobalBuiltinRow MainScriptBuiltinTable[] = {
    {"onTimerFunction", GlobalTimerFunction, 0x2444,
     "int onTimerFunction(string function, string param, string type, float time)"},
    {"_waitSeconds", GlobalWaitSeconds, 0x2, "int _waitSeconds(float time)"},
};

// A delay a timer can count: finite and not negative.
bool IsScriptSeconds(const ScriptCallRecord* call, float seconds)
{
    // The comparison alone would stop NaN but let positive infinity through, so both tests are
    // needed. Zero passes.
    if (std::isfinite(seconds) && seconds >= 0.0f)
        return true;
    ReportScriptErrorIn(call->pScript, u"", call->nFile, call->nLine, u"invalid time", nullptr);
    return false;
}

// A decimal integer with an optional sign and nothing else.
bool ParseInt(const char* text, int32_t* out)
{
    // strtoll skips leading blanks by itself, so a text such as " 5" has to be refused before the
    // call.
    if (!text || !*text || *text == ' ' || *text == '\t')
        return false;
    char* end = nullptr;
    // strtoll sets errno on a range error but does not reset it on success; a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    // Parsing into a wider type lets the range test see the true value: "3000000000" is read whole
    // and then refused instead of being cut to 32 bits. A text with trailing characters, like
    // "12x", leaves *end non-zero and is refused too.
    long long value = std::strtoll(text, &end, 10);
    if (errno || !end || *end || value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = (int32_t)value;
    return true;
}

// A finite decimal number and nothing else.
bool ParseFloat(const char* text, float* out)
{
    if (!text || !*text || *text == ' ' || *text == '\t')
        return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan", which the finite test refuses. The limit of 3.0e38 lies
    // just below the largest float, so the cast cannot overflow.
    if (errno || !end || *end || !std::isfinite(value) || std::fabs(value) > 3.0e38)
        return false;
    *out = (float)value;
    return true;
}

// A 1-based number of the script (0 counts as 1) as an index below count.
bool ParseOrdinal(const char* text, int32_t count, int32_t* index)
{
    int32_t n = 0;
    if (!ParseInt(text, &n))
        return false;
    // With a count of 3, "0" and "1" both give index 0, "3" gives 2, and "4" becomes 3 and is
    // refused. A count of 0 refuses every number.
    if (n != 0)
        n--;
    if (n < 0 || n >= count)
        return false;
    *index = n;
    return true;
}

// What a script command reaches: the scene's objects, the other managers and the shared block.
struct ScriptCommandScope {
    // The objects and the shared block may be null, so a command tests the ones it uses.
    CSceneObjects* objects;
    CScriptServices* services;
    SharedInfos* shared;
};

QSTATUS CommandLoadObject(const ScriptCommandScope& scope, const char* object, const char* chapterText)
{
    int32_t index = scope.objects ? scope.objects->FindObjectIndex(object) : -1;
    // Without services the count is 0 and ParseOrdinal refuses any number, which is what makes the
    // unguarded scope.services call below valid.
    int32_t chapters = scope.services ? scope.services->GetChapterCount() : 0;
    int32_t chapter = 0;
    if (index < 0 || !ParseOrdinal(chapterText, chapters, &chapter))
        return QS_FAIL;
    scope.services->RequestObjectChange(index, chapter);
    return QS_WAIT;
}

QSTATUS CommandLoadProfile(const ScriptCommandScope& scope, const char* profileText, const char*)
{
    int32_t profile = 0;
    // The order matters: services are tested before their count is read, and a game is started
    // only with an index inside that count.
    if (!scope.services || !ParseOrdinal(profileText, scope.services->GetProfileCount(), &profile) ||
        QFailed(scope.services->StartProfileGame(profile)))
        return QS_FAIL;
    return QS_WAIT;
}

QSTATUS CommandSetParameter(const ScriptCommandScope& scope, const char* name, const char* value)
{
    float seconds = 0.0f;
    // The value is parsed into a local first, so an unknown name or a bad number leaves the shared
    // setting as it was.
    if (!scope.shared || StrCompareA(name, "default_fade_seconds") != 0 || !ParseFloat(value, &seconds))
        return QS_FAIL;
    scope.shared->m_fDefaultFadeSeconds = seconds;
    return QS_HANDLED;
}

struct ScriptCommandRow {
    const char* szName;
    QSTATUS (*pfnRun)(const ScriptCommandScope& scope, const char* a, const char* b);
};

// OnCommand searches these rows by name and passes the same two texts to whichever matches; a new
// command needs only a function of this shape and a row.
const ScriptCommandRow ScriptCommandTable[] = {
    {"load_object", CommandLoadObject},
    {"load_profile", CommandLoadProfile},
    {"set_parameter", CommandSetParameter},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

QSTATUS CScriptManager::RegisterBuiltin(CScriptBase* script, const char* declaration, const char* name,
                                        CObjectsBase* object, PFN_OBJECTBUILTIN handler, uint32_t codes)
{
    // The object is kept as a bare address that BuiltinCallback casts back, so it has to outlive
    // the script's registration.
    return RegisterHost(script, declaration, name, (uintptr_t)object, reinterpret_cast<uintptr_t>(handler),
                        BuiltinCallback, codes);
}

QSTATUS CScriptManager::RegisterGlobalBuiltin(CScriptBase* script, const char* declaration, const char* name,
                                              PFN_GLOBALBUILTIN handler, uint32_t codes)
{
    return RegisterHost(script, declaration, name, (uintptr_t)this, reinterpret_cast<uintptr_t>(handler),
                        GlobalBuiltinCallback, codes);
}

// The script is host word 3, so that a call record names the script it runs in.
QSTATUS CScriptManager::RegisterHost(CScriptBase* script, const char* declaration, const char* name,
                                     uintptr_t host, uintptr_t handler, BrixScriptHostCallback callback,
                                     uint32_t codes)
{
    if (!script || !handler)
        return QS_FAIL;
    // Whatever failure the script returns is reduced to QS_FAIL, so callers learn that
    // registration failed but not why.
    return QFailed(script->RegisterHostFunction(name, declaration, host, handler, (uintptr_t)script, callback,
                                                ScriptTypeWord(codes)))
               ? QS_FAIL
               : QS_OK;
}

QSTATUS CScriptManager::RegisterGlobalBuiltins(CScriptBase* script)
{
    // The first failure stops the registration, and rows already registered are not taken back. A
    // null script is refused by RegisterHost on the first row, so the owner test below is reached
    // only with a valid one.
    for (const GlobalBuiltinRow& row : GlobalBuiltinTable)
        if (QFailed(RegisterGlobalBuiltin(script, row.szDeclaration, row.szName, row.pfnHandler, row.nCodes)))
            return QS_FAIL;
    if (script->m_nOwnerId != -1)
        return QS_OK;
    for (const GlobalBuiltinRow& row : MainScriptBuiltinTable)
        if (QFailed(RegisterGlobalBuiltin(script, row.szDeclaration, row.szName, row.pfnHandler, row.nCodes)))
            return QS_FAIL;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Global built-ins

QSTATUS CScriptManager::OnTrace(ScriptCallRecord*)
{
    // qTRACE and qASSERT both end here: the text is accepted and dropped, and no result is set.
    return QS_HANDLED;
}

QSTATUS CScriptManager::OnRandomFloat(ScriptCallRecord* call)
{
    // Both bounds were stored as float bits under code 0x22, so they have to be read with
    // ArgFloat; reading them as integers would yield the raw bits.
    float low = call->ArgFloat(0), high = call->ArgFloat(1);
    call->SetFloat((float)RandomToRange(RandomNext(m_pContext), low, high));
    return QS_HANDLED;
}

QSTATUS CScriptManager::OnRandomLong(ScriptCallRecord* call)
{
    int32_t low = call->ArgInt(0), high = call->ArgInt(1);
    // The value is kept in a local so that the script's result and the log line show the same
    // draw.
    int32_t value = RandomToRangeInt(RandomNext(m_pContext), low, high);
    call->SetInt(value);
    WriteLog(m_pContext->m_szLogPath, g_nWorldTraceLog, u"# CScriptManager::randomLong(%d, %d) = %d\n", low, high,
             value);
    return QS_HANDLED;
}

QSTATUS CScriptManager::OnCommand(ScriptCallRecord* call)
{
    const char* command = call->ArgText(0);
    const char* a = call->ArgText(1);
    const char* b = call->ArgText(2);
    // The log comes before the checks, so refused commands are recorded too. Null texts are
    // replaced because formatting a null string is undefined.
    WriteLog(m_pContext->m_szLogPath, g_nWorldTraceLog, u"# CScriptManager::_command(\"%S\", \"%S\", \"%S\")\n",
             command ? command : "", a ? a : "", b ? b : "");
    if (!m_pServices || !command)
        return QS_FAIL;
    const ScriptCommandScope scope = {m_pObjects, m_pServices, m_pContext->m_pSharedInfos};
    // The matching command's status goes back unchanged, so a QS_WAIT from load_object or
    // load_profile reaches the script engine.
    for (const ScriptCommandRow& row : ScriptCommandTable)
        if (StrCompareA(command, row.szName) == 0)
            return row.pfnRun(scope, a, b);
    return QS_FAIL;
}

QSTATUS CScriptManager::OnSendObjectMessage(ScriptCallRecord* call)
{
    CSceneObjects* objects = m_pObjects;
    CObjectsBase* object = objects ? objects->GetObject(objects->FindObjectIndex(call->ArgText(0))) : nullptr;
    // A missing scene or an unknown object name fails here, before a copy of the text is made.
    if (!object)
        return QS_FAIL;
    // The message is posted with its own copy, since the argument is text obtained from the script
    // engine for this call. The copy is handed to PostObjectMessage and not freed here.
    char* text = StrDuplicateA(call->ArgText(1));
    if (!text) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(object->PostObjectMessage(text, call->ArgInt(2), call->ArgInt(3))) ? QS_FAIL : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Waits

QSTATUS CScriptManager::BeginWait(int32_t owner, const ScriptCallRecord* call, int32_t eventCode,
                                  CommandHandle* handle)
{
    if (!m_pServices)
        return QS_FAIL;
    // The command carries the index of the calling built-in from the call record, next to the
    // owner and the event code; the handle is passed through for the caller.
    return m_pServices->AddCommand(owner, COMMAND_KIND_SCRIPT, COMMAND_ACTION_SCRIPT_EVENT, eventCode,
                                                call->nFunctionIndex, call->nFunctionIndex, 0, handle);
}

// This removes the last command, not a particular one, so it undoes a BeginWait only while no
// other command has been added since.
void CScriptManager::CancelWait()
{
    if (m_pServices)
        m_pServices->RemoveLastCommand();
}

QSTATUS CScriptManager::WaitSeconds(int32_t owner, ScriptCallRecord* call)
{
    float seconds = call->ArgFloat(0);
    if (!IsScriptSeconds(call, seconds))
        return QS_FAIL;
    // With no statement left to hold back, or no time to pass, the call ends at once without a
    // timer. The check above comes first, so an invalid time is reported even on a last statement.
    if (call->bLastStatement || seconds == 0.0f)
        return QS_HANDLED;
    CScriptServices* timers = m_pServices;
    // The script's call tag goes with the resume timer; a call without a script uses 0.
    uint32_t tag = call->pScript ? call->pScript->m_nCallTag : 0;
    if (!timers || QFailed(timers->AddTimer(nullptr, nullptr, TIMER_MODE_SINGLE_RESUME, tag, seconds, owner,
                                            call->nFunctionIndex)))
        return QS_FAIL;
    // A wait is reported only once the timer has been accepted; otherwise the script would be
    // suspended with no timer to resume it.
    return QS_WAIT;
}

QSTATUS CScriptManager::StartTimerFunction(int32_t owner, ScriptCallRecord* call)
{
    // Argument 3 is the time, the fourth in the onTimerFunction declaration. It is checked before
    // the timer is requested, so a bad time adds none.
    if (!IsScriptSeconds(call, call->ArgFloat(3)))
        return QS_FAIL;
    CScriptServices* timers = m_pServices;
    // Unlike WaitSeconds, this passes a time of zero on to the timer, and the call then returns as
    // handled, so the script runs on instead of waiting.
    if (!timers || QFailed(timers->AddTimer(call->ArgText(0), call->ArgText(1), GetTimerModeByName(call->ArgText(2)),
                                            SCRIPT_TAG_TIMER, call->ArgFloat(3), owner, call->nFunctionIndex)))
        return QS_FAIL;
    return QS_HANDLED;
}
