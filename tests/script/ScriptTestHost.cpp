/*
 * Sets up a script context with one module and gives its scripts host functions that record,
 * return values, wait, stop or fail. The constructor registers them with the host's own address as
 * their first word, and trace() and wait() cast it back to reach the host's fields, so the host
 * must stay at one address while scripts can run. A test loads source or an image, runs it with
 * Call, then reads the trace, Error or Listing.
 */
#include "tests/script/ScriptTestHost.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "QualtroUtils/UtilsFile.h"

namespace {

// Finds an argument by the hidden symbol that carries it: the first argument of trace is
// "_trace_1_". The search runs from the top of the stack down, so the newest match wins. Gives
// null when the argument was not passed.
const BrixScriptValue* Arg(BrixScriptFunction* stub, BrixScriptFrame* frame, uint32_t position)
{
    char name[300];
    snprintf(name, sizeof(name), "_%s_%u_", stub->name, position);
    BrixScriptVariableStack* s = frame->stack;
    for (uint32_t i = s->used; i-- > 0;) {
        const BrixScriptSymbol* d = s->slots[i].decl;
        if (d && d->name && (d->flags & BRIXSCRIPT_SYM_HIDDEN) && strcmp(d->name, name) == 0)
            return &s->slots[i];
    }
    return nullptr;
}

ScriptHost* HostOf(uintptr_t word) { return (ScriptHost*)word; }

#define HOST_ARGS                                                                                             \
    BrixScriptContext *ctx, BrixScriptModule *mod, BrixScriptFunction *stub, BrixScriptFrame *frame, uint32_t, \
        BrixScriptTypeWord, uintptr_t w1, uintptr_t, uintptr_t, uint8_t last, BrixScriptValue *result, uint32_t, uint32_t

QSTATUS Trace(HOST_ARGS)
{
    ScriptHost* h = HostOf(w1);
    const BrixScriptValue* v = Arg(stub, frame, 1);
    // The longest "%f" text of a finite float has 47 characters (sign, 39 digits, point, 6
    // decimals), so 64 is enough.
    char buf[64];
    if (!v)
        h->trace += "(none)";
    else if (v->kind == BRIXSCRIPT_KIND_ULONG) {
        snprintf(buf, sizeof(buf), "%u", (unsigned)v->value);
        h->trace += buf;
    } else if (v->kind == BRIXSCRIPT_KIND_FLOAT) {
        snprintf(buf, sizeof(buf), "%f", (double)BrixScriptBitsToFloat((uint32_t)v->value));
        h->trace += buf;
    } else if (v->kind == BRIXSCRIPT_KIND_STRING)
        h->trace += v->value ? (const char*)v->value : "(null)";
    else
        h->trace += "?";
    h->trace += ";";
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

QSTATUS Wait(HOST_ARGS)
{
    HostOf(w1)->lastFlag = last;
    return BRIXSCRIPT_WAIT;
}

QSTATUS Value(HOST_ARGS)
{
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = 7;
    return BRIXSCRIPT_CONTINUE;
}

// Leaves result untouched yet returns plain CONTINUE, unlike trace().
QSTATUS NoValue(HOST_ARGS) { return BRIXSCRIPT_CONTINUE; }

QSTATUS Text(HOST_ARGS)
{
    result->kind = BRIXSCRIPT_KIND_STRING;
    result->value = (uintptr_t)BrixScriptStrDup("hi");
    return BRIXSCRIPT_CONTINUE;
}

QSTATUS StopAll(HOST_ARGS)
{
    BrixScriptStop(ctx, mod, NULL);
    return BRIXSCRIPT_CONTINUE;
}

QSTATUS Reset(HOST_ARGS)
{
    BrixScriptResetModule(ctx, mod, false);
    return BRIXSCRIPT_CONTINUE;
}

// The stop comes first, so the wait is returned for a frame already told to stop.
QSTATUS StopWait(HOST_ARGS)
{
    BrixScriptStop(ctx, mod, NULL);
    return BRIXSCRIPT_WAIT;
}

QSTATUS Fail(HOST_ARGS) { return QS_FAIL; }

}  // namespace

ScriptHost::ScriptHost()
{
    ctx = BrixScriptCreateContext();
    mod = BrixScriptCreateModule(ctx, nullptr);
    Register(mod);
}

ScriptHost::~ScriptHost() { BrixScriptDestroyContext(ctx); }

// Takes the module as a parameter so that further modules of this context can share one trace.
void ScriptHost::Register(BrixScriptModule* m)
{
    uintptr_t self = (uintptr_t)this;
    BrixScriptRegisterHostFunction(ctx, m, "trace", Trace, 0x10000000, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "wait", Wait, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "value", Value, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "novalue", NoValue, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "text", Text, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "stopall", StopAll, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "reset", Reset, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "stopwait", StopWait, 0, self, 0, 0);
    BrixScriptRegisterHostFunction(ctx, m, "fail", Fail, 0, self, 0, 0);
}

QSTATUS ScriptHost::Load(const std::string& source)
{
    return BrixScriptLoadFromMemory(ctx, mod, source.data(), source.size());
}

QSTATUS ScriptHost::LoadImage(const uint8_t* data, size_t size)
{
    // The same loader call as for source: the bytes decide which of the two it is.
    return BrixScriptLoadFromMemory(ctx, mod, data, size);
}

QSTATUS ScriptHost::Call(const char* name, bool resume, int64_t pending)
{
    return BrixScriptCall(ctx, mod, name, resume, 0, nullptr, 0, pending);
}

std::string ScriptHost::Error()
{
    // The buffer starts zeroed, so the conversion finds a terminator even if nothing is written.
    std::vector<char16_t> buffer(8192);
    BrixScriptGetLastError(ctx, buffer.data(), buffer.size());
    return QUtf16ToUtf8(buffer.data());
}

std::string ScriptHost::Listing()
{
    char* text = BrixScriptListing(ctx, mod);
    std::string s = text ? text : "";
    BrixScriptFree(text);
    return s;
}
