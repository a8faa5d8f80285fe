// brixc: compiles a BrixScript source file (with its includes) to a module image, reports errors
// with file and line, lists the generated code and runs a function with a few host functions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsFile.h"

namespace {

// Runs a fixed sequence from the command line: create a context and module, register host
// functions, load the source, then do the optional link check, listing, image save and run. The
// variable rc carries the first failure, and every later stage tests it, so a source that does not
// compile is never listed, saved or run. The callbacks in the unnamed namespace serve the script
// while BrixScriptCall is active, and a wait comes back to main as a status that may be resumed.
// The exit code is 0 on success, 1 for a failed stage and 2 for bad usage.
const char* kUsage =
    "usage: brixc [options] SOURCE\n"
    "  -o FILE        write the compiled module image to FILE\n"
    "  --data FOLDER  folder that SOURCE and its includes are relative to (default: none)\n"
    "  --hosts FILE   register the host functions named in FILE (one per line, in order)\n"
    "                 instead of the built-in trace/print/ticks set\n"
    "  --check        check that every called function and extern variable exists\n"
    "  --list         print the instruction listing\n"
    "  --run NAME     run the top-level code, then function NAME ('-' for the top-level code only)\n"
    "  --arg VALUE    argument of --run (integer, number with a '.', or text); up to 6\n"
    "  --resume N     after a wait, resume the function up to N times (pending value 0)\n"
    "Host functions: trace(text) prints \"trace: text\"; print(value) prints the value;\n"
    "ticks() returns milliseconds since start; wait() waits (the script suspends).\n";

// Zero point for ticks(), set during static initialisation and so before main. The steady clock
// keeps the count from jumping when the system time is changed.
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

QSTATUS Trace(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
              uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t,
              uint32_t)
{
    // Script arguments are numbered from 1 here, which matches main, where slot 0 of the value
    // array is kept for the return value.
    const char* text = BrixScriptGetArgString(ctx, mod, stub, frame, 1);
    printf("trace: %s\n", text ? text : "");
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

// Finds out what it was given by trying the readers in turn: text first, then a float that is not
// zero, then an integer.
QSTATUS Print(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
              uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t,
              uint32_t)
{
    const char* text = BrixScriptGetArgString(ctx, mod, stub, frame, 1);
    if (text) {
        printf("%s\n", text);
        return BRIXSCRIPT_CONTINUE_NO_VALUE;
    }
    float f = BrixScriptGetArgFloat(ctx, mod, stub, frame, 1);
    uint32_t l = BrixScriptGetArgLong(ctx, mod, stub, frame, 1);
    // A float reading of exactly zero takes the integer branch. That branch prints unsigned, so
    // the bits 0xFFFFFFFF appear as 4294967295.
    if (f != 0.0f)
        printf("%f\n", (double)f);
    else
        printf("%u\n", l);
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

QSTATUS Ticks(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
              BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result, uint32_t,
              uint32_t)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
    // Both kind and value are filled in, and the return is BRIXSCRIPT_CONTINUE instead of the
    // no-value status the printing callbacks use.
    result->kind = BRIXSCRIPT_KIND_ULONG;
    // The count is cut to 32 bits, so it starts again from 0 after 4294967296 ms, about 49.7 days.
    result->value = (uint32_t)ms.count();
    return BRIXSCRIPT_CONTINUE;
}

QSTATUS Wait(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t last, BrixScriptValue*, uint32_t, uint32_t)
{
    printf("wait%s\n", last ? " (last statement)" : "");
    // This status travels out through BrixScriptCall, where main treats it as a suspended script
    // and not as an error, although other negative statuses count as failures.
    return BRIXSCRIPT_WAIT;
}

// Host functions named in a --hosts file: they trace their name and go on.
QSTATUS Named(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction* stub, BrixScriptFrame*, uint32_t,
              BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    // One callback stands behind all the names in the file, so the stub is the only way to tell
    // which of them was called.
    printf("host: %s\n", stub->name ? stub->name : "");
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

std::string LastError(BrixScriptContext* ctx)
{
    // The buffer starts out zeroed, so the text reads as empty if nothing is written into it, and
    // Fail then leaves out that line.
    std::vector<char16_t> buffer(8192);
    BrixScriptGetLastError(ctx, buffer.data(), buffer.size());
    return QUtf16ToUtf8(buffer.data());
}

// Prints the script error, if there is one, and then the failed stage with its status in hex. It
// returns 1 so that a caller can assign the result straight to rc.
int Fail(BrixScriptContext* ctx, const char* what, QSTATUS st)
{
    std::string text = LastError(ctx);
    if (!text.empty())
        fprintf(stderr, "%s\n", text.c_str());
    fprintf(stderr, "brixc: %s failed (0x%08x)\n", what, (unsigned)st);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string source, output, data, hosts, run;
    bool list = false, check = false;
    int resumes = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the word after an option and moves i past it, so the loop does not parse it again.
        // The word may begin with a dash, which "--run -" and "--arg -2.5" rely on. A missing
        // value ends the process with code 2.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s", kUsage);
                exit(2);
            }
            out = argv[++i];
        };
        if (a == "-o")
            next(output);
        else if (a == "--data")
            next(data);
        else if (a == "--hosts")
            next(hosts);
        else if (a == "--run")
            next(run);
        else if (a == "--arg") {
            std::string v;
            next(v);
            args.push_back(v);
        } else if (a == "--resume") {
            std::string v;
            next(v);
            // Text that is not a number gives 0, and with 0 or less the resume loop never runs.
            resumes = atoi(v.c_str());
        } else if (a == "--list")
            list = true;
        else if (a == "--check")
            check = true;
        else if (a == "-h" || a == "--help") {
            printf("%s", kUsage);
            return 0;
        } else if (!a.empty() && a[0] != '-' && source.empty())
            source = a;
        else {
            // A second source name ends up here as well as an unknown option, because the branch
            // above only accepts a name while source is still empty.
            fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (source.empty()) {
        fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // The limit comes from the type word built below: four bits for the return value and four for
    // each of six arguments fill bits 0 to 27, leaving the top four for the count.
    if (args.size() > 6) {
        fprintf(stderr, "brixc: at most 6 --arg values\n");
        return 2;
    }
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, NULL) : NULL;
    if (!mod) {
        fprintf(stderr, "brixc: out of memory\n");
        return 1;
    }
    if (!hosts.empty()) {
        FILE* f = QFileOpenA(hosts.c_str(), "rb");
        if (!f) {
            fprintf(stderr, "brixc: cannot open %s\n", hosts.c_str());
            return 1;
        }
        char line[512];
        while (fgets(line, sizeof(line), f)) {
            std::string name = line;
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
                name.pop_back();
            // Blank lines register nothing, so they do not take a place in the order of the host
            // functions.
            if (!name.empty())
                BrixScriptRegisterHostFunction(ctx, mod, name.c_str(), Named, 0, 0, 0, 0);
        }
        fclose(f);
    } else {
        BrixScriptRegisterHostFunction(ctx, mod, "trace", Trace, 0x10000004u, 0, 0, 0);
        BrixScriptRegisterHostFunction(ctx, mod, "print", Print, 0x10000000u, 0, 0, 0);
        BrixScriptRegisterHostFunction(ctx, mod, "ticks", Ticks, 0, 0, 0, 0);
        BrixScriptRegisterHostFunction(ctx, mod, "wait", Wait, 0, 0, 0, 0);
    }
    std::u16string folder = QUtf8ToUtf16(data);
    // "scripts" becomes "scripts/", while an empty folder stays empty, since adding a slash to it
    // would turn a relative source into a path from the root.
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder.push_back(u'/');
    QSTATUS st = BrixScriptLoadFromFile(ctx, mod, folder.c_str(), QUtf8ToUtf16(source).c_str());
    int rc = 0;
    if (st < 0)
        rc = Fail(ctx, "compile", st);
    if (!rc && check && (st = BrixScriptCheckLinks(ctx, mod)) < 0)
        rc = Fail(ctx, "link check", st);
    if (!rc && list) {
        char* text = BrixScriptListing(ctx, mod);
        if (text)
            fputs(text, stdout);
        BrixScriptFree(text);
    }
    if (!rc && !output.empty() && (st = BrixScriptSaveCompiled(ctx, mod, QUtf8ToUtf16(output).c_str())) < 0)
        rc = Fail(ctx, "writing the module image", st);
    if (!rc && !run.empty()) {
        // A null name runs the top-level code, which happens even when a function is named. A wait
        // here is no failure, and the named function is still called afterwards.
        st = BrixScriptCall(ctx, mod, NULL, false, 0, NULL, 0, -1);
        if (st < 0 && st != BRIXSCRIPT_WAIT)
            rc = Fail(ctx, "top-level code", st);
        if (!rc && run != "-") {
            // Slot 0 receives the return value printed at the end, and argument k goes into slot k
            // + 1.
            std::vector<uintptr_t> values(1 + args.size(), 0);
            // Text arguments are passed as pointers into these strings, so the vector must stay
            // unchanged until the last resume has finished.
            std::vector<std::string> texts = args;
            uint32_t type = BRIXSCRIPT_ARG_LONG;
            for (size_t k = 0; k < args.size(); ++k) {
                const std::string& v = args[k];
                uint32_t nibble;
                // The spelling picks the type: "2.5" goes in as float bits, "42" as an integer and
                // "hello" as a string pointer.
                if (!v.empty() && (isdigit((unsigned char)v[0]) || v[0] == '-') && v.find('.') != std::string::npos) {
                    nibble = BRIXSCRIPT_ARG_FLOAT;
                    values[k + 1] = BrixScriptFloatToBits((float)atof(v.c_str()));
                } else if (!v.empty() && isdigit((unsigned char)v[0])) {
                    nibble = BRIXSCRIPT_ARG_LONG;
                    values[k + 1] = (uint32_t)strtoul(v.c_str(), NULL, 10);
                } else {
                    nibble = BRIXSCRIPT_ARG_STRING;
                    values[k + 1] = (uintptr_t)texts[k].c_str();
                }
                // Each argument's type sits four bits above the one before. For the arguments 7
                // and "hi", bits 4 to 7 hold the long type, bits 8 to 11 the string type, and the
                // count put in the top bits is 3, as the return value is included.
                type |= nibble << (4 * (k + 1));
            }
            type |= (uint32_t)(args.size() + 1) << 28;
            auto t0 = std::chrono::steady_clock::now();
            // Taken after the top-level code has run, so the difference printed below covers only
            // the named function and its resumes.
            uint64_t n0 = ctx->instructionCount;
            st = BrixScriptCall(ctx, mod, run.c_str(), false, 0, values.data(), type, -1);
            // Stops as soon as the function finishes or fails, so "--resume 3" makes at most three
            // further calls. They reuse the same values and type word.
            for (int r = 0; r < resumes && st == BRIXSCRIPT_WAIT; ++r)
                st = BrixScriptCall(ctx, mod, run.c_str(), true, 0, values.data(), type, 0);
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (st < 0 && st != BRIXSCRIPT_WAIT)
                rc = Fail(ctx, "run", st);
            else
                printf("%s returned %u%s (%llu instructions, %.3f ms)\n", run.c_str(), (unsigned)values[0],
                       st == BRIXSCRIPT_WAIT ? ", waiting" : "",
                       (unsigned long long)(ctx->instructionCount - n0), secs * 1000.0);
        }
    }
    BrixScriptDestroyContext(ctx);
    return rc;
}
