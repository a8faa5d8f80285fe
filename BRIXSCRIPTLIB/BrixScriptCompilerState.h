// State of the statement and expression compiler, shared by its two halves.
#pragma once

#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace bscompile {

constexpr size_t kMaxName = 200;  // longest variable or function name
constexpr uint32_t kMaxTokens = BRIXSCRIPT_STATEMENT_SIZE;

struct Compiler {
    BrixScriptContext* ctx;
    BrixScriptModule* mod;
    BrixScriptFunction* fn;
    BrixScriptBlock* block;
    BrixScriptVariableStack* stack;
    uint32_t file;
    uint32_t lineBase;
    uint32_t line;  // line of the statement being compiled
    // Tokens of the statement being compiled.
    char* tokenText;  // token texts, each NUL-terminated
    char** tokens;
    uint32_t count;
    uint32_t nesting;  // expressions being compiled inside one another (groups, arguments)
};

// Deepest nesting of groups and call arguments in one expression: the compiler recurses on each.
constexpr uint32_t kMaxNesting = 200;

inline bool IsSeparator(char c)
{
    return c && strchr(" ,;!()[]<>{}^=+-*/|&", c) != NULL;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool Is(const Compiler& c, uint32_t pos, const char* text)
{
    return pos < c.count && strcmp(c.tokens[pos], text) == 0;
}

QSTATUS Syntax(Compiler& c, const char16_t* fmt, const char* arg = NULL);
QSTATUS OutOfMemory(Compiler& c);
QSTATUS Emit(Compiler& c, BrixScriptBlock* b, uint32_t op, int32_t a, int32_t bb);
inline QSTATUS Emit(Compiler& c, uint32_t op, int32_t a, int32_t b) { return Emit(c, c.block, op, a, b); }
QSTATUS Push(Compiler& c, BrixScriptSymbol* sym, int32_t* slot);
QSTATUS Pop(Compiler& c, uint32_t n);
QSTATUS NewSymbol(Compiler& c, uint8_t flags, const char* name, BrixScriptSymbol** out);
QSTATUS Temp(Compiler& c, BrixScriptSymbol** sym, int32_t* slot);
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
BrixScriptSymbol* FindDeclared(BrixScriptFunction* fn, const char* name);
QSTATUS HiddenVariable(Compiler& c, const char* callee, uint32_t position, BrixScriptSymbol** out);
bool ParentExportsVariable(BrixScriptModule* mod, const char* name);
bool ParentExportsFunction(BrixScriptModule* mod, const char* name);
// Compiles the expression at pos into acc (NULL: into a new temporary).
QSTATUS CompileExpression(Compiler& c, uint32_t& pos, BrixScriptSymbol* acc);

}  // namespace bscompile
