// Test host: a context with one module and host functions that record what scripts do.
#pragma once

#include <string>

#include "BRIXSCRIPTLIB/BrixScript.h"

// Host functions, registered in this order by ScriptHost:
//   trace(v)    appends v and ";" to the trace (ULONG as %u, FLOAT as %f, STRING as text)
//   wait()      waits (the result of the resumed call is the pending value)
//   value()     CONTINUE with ULONG 7;  novalue() CONTINUE without a value (the script sees 1)
//   text()      CONTINUE with the text "hi"
//   stopall()   stops every frame of its module, then CONTINUE;  reset() resets its module
//   stopwait()  stops every frame of its module, then WAIT
//   fail()      returns 0x80000001
struct ScriptHost {
    BrixScriptContext* ctx = nullptr;
    BrixScriptModule* mod = nullptr;
    std::string trace;
    int lastFlag = -1;  // last-statement flag seen by wait()

    ScriptHost();
    ~ScriptHost();
    void Register(BrixScriptModule* m);
    QSTATUS Load(const std::string& source);
    QSTATUS LoadImage(const uint8_t* data, size_t size);
    QSTATUS Call(const char* name, bool resume = false, int64_t pending = -1);
    std::string Error();  // last error text (UTF-8)
    std::string Listing();
};
