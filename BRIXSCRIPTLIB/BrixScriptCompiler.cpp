// Statement compiler: source text to function, block, symbol and instruction records (the
// expressions are compiled in BrixScriptExpression.cpp).
#include <cstdlib>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptCompilerState.h"

namespace bscompile {

// Every message is placed at c.line, which BrixScriptCompileText sets before it compiles a
// statement, so a helper that finds an error deep inside an expression needs no position of its
// own.
QSTATUS Syntax(Compiler& c, const char16_t* fmt, const char* arg)
{
    return BsError(c.ctx, c.mod, BRIXSCRIPT_E_SYNTAX, c.file, c.line, fmt, arg);
}

QSTATUS OutOfMemory(Compiler& c) { return BsFail(c.ctx, BRIXSCRIPT_E_OUTOFMEMORY); }

// Cuts a statement into tokens (separators other than the blank are tokens of their own, a
// quoted text is one token).
void Tokenize(Compiler& c, const char* text, size_t len)
{
    // The tokens of the previous statement are overwritten here, so a pointer into c.tokens holds
    // only until the next Tokenize.
    c.count = 0;
    char* out = c.tokenText;
    size_t i = 0;
    while (i < len && c.count < kMaxTokens) {
        while (i < len && IsBlank(text[i]))
            ++i;
        if (i >= len)
            break;
        size_t start = i;
        // The token keeps its opening quote, and its closing one if there is one, so later steps
        // can tell a text from a word. A backslash has no special meaning here, and a text left
        // open runs to the end of the statement.
        if (text[i] == '"') {
            ++i;
            while (i < len && text[i] != '"')
                ++i;
            if (i < len)
                ++i;
        } else if (IsSeparator(text[i])) {
            ++i;
        } else {
            while (i < len && !IsSeparator(text[i]) && text[i] != '"')
                ++i;
        }
        c.tokens[c.count++] = out;
        memcpy(out, text + start, i - start);
        out += i - start;
        *out++ = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Emission

QSTATUS Emit(Compiler& c, BrixScriptBlock* b, uint32_t op, int32_t a, int32_t bb)
{
    // An operation without a handler in this context is refused while compiling, so it never gets
    // into a block.
    if (op >= BRIXSCRIPT_OPCODE_COUNT || !c.ctx->handlers[op])
        return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line, u"unsupported operation (%d)", (int)op);
    // Neighbouring pops in one block are folded into the earlier instruction: a pop of 1 followed
    // by a pop of 2 becomes one pop of 3. The folded instruction keeps the file and line of the
    // first pop.
    if (op == OP_POP && b->count > 0 && b->instructions[b->count - 1].opcode == OP_POP) {
        b->instructions[b->count - 1].a += a;
        return QS_OK;
    }
    BrixScriptInstruction ins = {op, a, bb, c.file, c.line};
    if (BsAppendInstruction(b, ins) < 0)
        return OutOfMemory(c);
    return QS_OK;
}

// OP_PUSH_VAR for a symbol, mirrored on the compile-time stack.
QSTATUS Push(Compiler& c, BrixScriptSymbol* sym, int32_t* slot)
{
    // The emitted push and the compile-time push must stay paired. Slot numbers taken from c.stack
    // become operands of later instructions, so a push on one side only would make those operands
    // name the wrong variable.
    QSTATUS st = Emit(c, OP_PUSH_VAR, (int32_t)sym->index, -1);
    if (st < 0)
        return st;
    return BrixScriptPushSymbol(c.ctx, c.mod, c.fn, c.stack, sym->index, false, c.file, c.line, slot);
}

// Counterpart of Push: emits the pop and takes the same n slots off the compile-time stack. A
// count of 0 emits nothing.
QSTATUS Pop(Compiler& c, uint32_t n)
{
    if (n == 0)
        return QS_OK;
    QSTATUS st = Emit(c, OP_POP, (int32_t)n, 0);
    if (st < 0)
        return st;
    if (BrixScriptPopSlots(c.stack, n) < 0)
        return BsError(c.ctx, c.mod, BRIXSCRIPT_E_INTERNAL, c.file, c.line,
                       u"internal error \"index_ret >= tab_variable_stack_current || index_in >= tab_variable_stack_current\"");
    return QS_OK;
}

QSTATUS NewSymbol(Compiler& c, uint8_t flags, const char* name, BrixScriptSymbol** out)
{
    *out = BsNewSymbol(c.fn, flags, name, c.file, c.line);
    return *out ? QS_OK : OutOfMemory(c);
}

// Pushes a symbol without a name. FindDeclared skips such symbols, so script text cannot refer to
// the temporary.
QSTATUS Temp(Compiler& c, BrixScriptSymbol** sym, int32_t* slot)
{
    QSTATUS st = NewSymbol(c, BRIXSCRIPT_SYM_DECLARED, NULL, sym);
    if (st < 0)
        return st;
    return Push(c, *sym, slot);
}

QSTATUS CheckVariableName(Compiler& c, const char* name)
{
    if (IsDigit(name[0]))
        return Syntax(c, u"the specified variable have a bad suffix number: \"%S\"", name);
    if (!StrIsIdentifierA(name))
        return Syntax(c, u"the specified variable must be declared in alphanumeric: \"%S\"", name);
    if (strlen(name) > kMaxName)
        return Syntax(c, u"the specified name is too long: \"%S\"", name);
    return QS_OK;
}

// A symbol declared (0x01) with that name in fn.
BrixScriptSymbol* FindDeclared(BrixScriptFunction* fn, const char* name)
{
    // The search runs from the newest symbol back, so of several symbols with one name the latest
    // is found. Hidden call variables carry the declared flag too and are matched here like the
    // others.
    for (uint32_t i = fn->symbolCount; i-- > 0;) {
        BrixScriptSymbol* s = fn->symbols[i];
        if ((s->flags & BRIXSCRIPT_SYM_DECLARED) && s->name && strcmp(s->name, name) == 0)
            return s;
    }
    return NULL;
}

// Hidden call variable "_%s_%d_" of the current function; a fresh one when the existing one is
// still in use by an enclosing call being compiled (f(f(1))).
QSTATUS HiddenVariable(Compiler& c, const char* callee, uint32_t position, BrixScriptSymbol** out)
{
    char name[BRIXSCRIPT_NAME_SIZE];
    if (!BsHiddenName(name, callee, position))
        return Syntax(c, u"the specified name is too long: \"%S\"", callee);
    // Only the newest hidden variable of that name is looked at. If it has no slot on the
    // compile-time stack, no call under way is using it and it is taken again, so repeated calls
    // do not add a symbol each time. If it has one, the search stops and a second symbol with the
    // same name is made.
    for (uint32_t i = c.fn->symbolCount; i-- > 0;) {
        BrixScriptSymbol* s = c.fn->symbols[i];
        if ((s->flags & BRIXSCRIPT_SYM_HIDDEN) && s->name && strcmp(s->name, name) == 0) {
            if (BsFindSlotOf(c.stack, s) >= 0)
                break;
            *out = s;
            return QS_OK;
        }
    }
    return NewSymbol(c, BRIXSCRIPT_SYM_DECLARED | BRIXSCRIPT_SYM_HIDDEN, name, out);
}

// Looks through the modules above mod, not mod itself, nearest first. The guard ends the walk
// after 1024 steps, so a parent chain that loops back on itself cannot hang the compiler.
bool ParentExportsVariable(BrixScriptModule* mod, const char* name)
{
    uint32_t guard = 0;
    for (BrixScriptModule* p = mod->parent; p && guard < 1024; p = p->parent, ++guard) {
        BrixScriptFunction* r = &p->root;
        for (uint32_t i = r->symbolCount; i-- > 0;)
            if ((r->symbols[i]->flags & BRIXSCRIPT_SYM_EXPORTED) && r->symbols[i]->name &&
                strcmp(r->symbols[i]->name, name) == 0)
                return true;
    }
    return false;
}

bool ParentExportsFunction(BrixScriptModule* mod, const char* name)
{
    uint32_t guard = 0;
    for (BrixScriptModule* p = mod->parent; p && guard < 1024; p = p->parent, ++guard)
        if (BsFindChild(&p->root, name, BRIXSCRIPT_FN_EXPORTED))
            return true;
    return false;
}

}  // namespace bscompile

namespace {

using namespace bscompile;

// ---------------------------------------------------------------------------------------------
// Statements

QSTATUS CompileStatementText(Compiler& c, const char* text, size_t len);

// Declares the variable at pos and pushes its slot, which stays on the stack after the statement.
// Without withInit, pos is left on the name, so For can compile "i = 0" from there as an ordinary
// assignment.
QSTATUS Declare(Compiler& c, uint32_t& pos, uint8_t flags, bool withInit)
{
    // pos is on the name.
    if (pos >= c.count)
        return Syntax(c, u"left operand must be l-value");
    const char* name = c.tokens[pos];
    if (!Is(c, pos + 1, "=") && !Is(c, pos + 1, ";"))
        return Syntax(c, u"left operand must be l-value");
    // Statements are also cut at braces, so "var x = 1 }" reaches this point with no ';' among its
    // tokens and is refused here.
    bool hasSemicolon = false;
    for (uint32_t i = 0; i < c.count; ++i)
        if (!strcmp(c.tokens[i], ";"))
            hasSemicolon = true;
    if (!hasSemicolon)
        return Syntax(c, u"the specified line must end with ';'");
    QSTATUS st = CheckVariableName(c, name);
    if (st < 0)
        return st;
    // The functions around c.fn are searched as well, so a local may not take the name of a global
    // that still carries the declared flag.
    for (BrixScriptFunction* f = c.fn; f; f = f->enclosing)
        if (FindDeclared(f, name))
            return BsError(c.ctx, c.mod, BRIXSCRIPT_E_REDECLARED, c.file, c.line,
                           u"the specified variable was initialized more than once: \"%S\"", name);
    BrixScriptSymbol* sym;
    int32_t slot;
    if ((st = NewSymbol(c, flags ? flags : (uint8_t)BRIXSCRIPT_SYM_DECLARED, name, &sym)) < 0)
        return st;
    if ((st = Push(c, sym, &slot)) < 0)
        return st;
    // The initializer is compiled as the assignment "name = value", starting again at the name.
    // With no target symbol CompileExpression leaves one result slot, and that slot is popped, not
    // the variable's own.
    if (withInit && Is(c, pos + 1, "=")) {
        if ((st = CompileExpression(c, pos, NULL)) < 0)
            return st;
        return Pop(c, 1);
    }
    return QS_OK;
}

// Compiles only the head of a function. It leaves c pointing at the new function, its root block
// and its own stack, so the statements that follow land in the body until CloseBlock meets the
// matching '}' and points c back at the module.
QSTATUS Function(Compiler& c, uint32_t pos, uint8_t flags)
{
    if (c.fn != &c.mod->root)
        return Syntax(c, u"the 'function' command cannot be used in a function");
    if (pos >= c.count)
        return Syntax(c, u"the specified function have a bad suffix number: \"%S\"", "");
    const char* name = c.tokens[pos];
    if (IsDigit(name[0]))
        return Syntax(c, u"the specified function have a bad suffix number: \"%S\"", name);
    if (strlen(name) > kMaxName)
        return Syntax(c, u"the specified name is too long: \"%S\"", name);
    // The defined bit is set in either case; of the flags gathered from the prefixes only the two
    // low bits are carried over.
    uint8_t fnFlags = (uint8_t)((flags & 0x03) ? (flags & 0x03) | BRIXSCRIPT_FN_DEFINED : BRIXSCRIPT_FN_DEFINED);
    BrixScriptFunction* root = &c.mod->root;
    // An entry still marked unresolved is turned into the defined function in place, so whatever
    // already refers to that record gets the body.
    BrixScriptFunction* fn = BsFindChild(root, name, BRIXSCRIPT_FN_UNRESOLVED);
    if (fn) {
        fn->flags = fnFlags;
    } else {
        BrixScriptFunction* body = BsFindChild(root, name, BRIXSCRIPT_FN_DEFINED);
        // Only a defined entry with a negative hostIndex blocks the name. With a hostIndex of 0 or
        // more, a new function record is made beside the existing one.
        if (body && body->hostIndex < 0)
            return BsError(c.ctx, c.mod, BRIXSCRIPT_E_HAS_BODY, c.file, c.line,
                           u"the specified function already has a body: \"%S\"", name);
        fn = BsNewFunction(root, name, fnFlags, c.mod);
        if (!fn)
            return OutOfMemory(c);
    }
    fn->file = c.file;
    fn->line = c.line;
    BsDropTo(&fn->compileStack, 0);
    c.fn = fn;
    c.block = &fn->root;
    c.stack = &fn->compileStack;
    QSTATUS st;
    // The return value is pushed first, on the emptied stack, and bound to position 0. OP_RETURN's
    // statement relies on this when it aliases its temporary to 0, so nothing may be pushed before
    // it.
    BrixScriptSymbol* ret;
    int32_t slot;
    if ((st = NewSymbol(c, BRIXSCRIPT_SYM_DECLARED, NULL, &ret)) < 0)
        return st;
    if ((st = Push(c, ret, &slot)) < 0)
        return st;
    if ((st = Emit(c, OP_BIND_PARAM, slot, 0)) < 0)
        return st;
    // Parameters are bound from position 1, after the return value. For "function f(a, b) {" a
    // gets position 1 and b position 2, and paramCount becomes 3 because it counts the return
    // value too.
    uint32_t position = 1;
    for (++pos; pos < c.count; ++pos) {
        const char* t = c.tokens[pos];
        // Punctuation and an optional "var" before a name are passed over; any other token is
        // taken as a parameter name and must pass CheckVariableName.
        if (!strcmp(t, "(") || !strcmp(t, ")") || !strcmp(t, ",") || !strcmp(t, "{") || !strcmp(t, "var"))
            continue;
        if ((st = CheckVariableName(c, t)) < 0)
            return st;
        BrixScriptSymbol* p;
        if ((st = NewSymbol(c, BRIXSCRIPT_SYM_DECLARED, t, &p)) < 0)
            return st;
        if ((st = Push(c, p, &slot)) < 0)
            return st;
        if ((st = Emit(c, OP_BIND_PARAM, slot, (int32_t)position++)) < 0)
            return st;
    }
    fn->paramCount = position;
    return QS_OK;
}

// Makes a block inside the current one and moves c.block into it. The entry depth is read before
// the block pushes anything, so dropping to it in CloseBlock removes just what the block added.
// The enter instruction is emitted before c.block changes, because it belongs to the enclosing
// block.
QSTATUS OpenBlock(Compiler& c, uint32_t kind, BrixScriptBlock** out)
{
    BrixScriptBlock* b = BsNewBlock(c.fn, kind, c.block);
    if (!b)
        return OutOfMemory(c);
    b->entryDepth = c.stack->used;
    QSTATUS st = Emit(c, OP_ENTER_BLOCK, c.fn->index, b->index);
    if (st < 0)
        return st;
    c.block = b;
    *out = b;
    return QS_OK;
}

// The condition is evaluated inside the block it guards: the block is entered first, the result
// goes into a temporary, and OP_LEAVE_IF_ZERO leaves again when it is zero. For a while block this
// places the test at the start of the instructions that each round runs.
QSTATUS Conditional(Compiler& c, uint32_t pos, uint32_t kind, const char16_t* missingParen)
{
    if (!Is(c, pos, "("))
        return Syntax(c, missingParen);
    BrixScriptBlock* b;
    QSTATUS st = OpenBlock(c, kind, &b);
    if (st < 0)
        return st;
    BrixScriptSymbol* t;
    int32_t slot;
    if ((st = Temp(c, &t, &slot)) < 0)
        return st;
    if ((st = CompileExpression(c, pos, t)) < 0)
        return st;
    if ((st = Emit(c, OP_LEAVE_IF_ZERO, slot, 0)) < 0)
        return st;
    // A while block drops the condition's slot at once, so its body starts at the entry depth. The
    // if kinds keep the slot until CloseBlock drops it.
    if (kind == BRIXSCRIPT_BLOCK_WHILE)
        return Pop(c, 1);
    return QS_OK;
}

// Builds two levels: a for block holding the condition and the entries of two plain blocks, the
// body and the increment. The start expression is compiled before the for block is opened, so it
// runs once, in the enclosing block.
QSTATUS For(Compiler& c, uint32_t pos)
{
    if (!Is(c, pos, "("))
        return Syntax(c, u"missing '(' after 'for' command");
    ++pos;
    QSTATUS st;
    uint32_t extra = 0;
    if (Is(c, pos, "var")) {
        ++pos;
        if ((st = Declare(c, pos, BRIXSCRIPT_SYM_DECLARED, false)) < 0)
            return st;
        extra = 1;
    }
    // The result slot of the start expression is not popped here. It lies below the for block's
    // entry depth and stays until popAfter removes it once the loop is closed.
    if ((st = CompileExpression(c, pos, NULL)) < 0)
        return st;
    if (!Is(c, pos, ";"))
        return Syntax(c, u"missing ';' before ')'");
    ++pos;
    BrixScriptBlock* f;
    if ((st = OpenBlock(c, BRIXSCRIPT_BLOCK_FOR, &f)) < 0)
        return st;
    BrixScriptSymbol* t;
    int32_t slot;
    if ((st = Temp(c, &t, &slot)) < 0)
        return st;
    if ((st = CompileExpression(c, pos, t)) < 0)
        return st;
    if ((st = Emit(c, OP_LEAVE_IF_ZERO, slot, 0)) < 0)
        return st;
    if ((st = Pop(c, 1)) < 0)
        return st;
    if (!Is(c, pos, ";"))
        return Syntax(c, u"missing ';' before ')'");
    ++pos;
    // The body's entry is emitted now, right after the condition. With the condition's slot
    // popped, the body and the increment both begin at the for block's own entry depth.
    BrixScriptBlock* body = BsNewBlock(c.fn, BRIXSCRIPT_BLOCK_PLAIN, f);
    if (!body)
        return OutOfMemory(c);
    body->entryDepth = c.stack->used;
    if ((st = Emit(c, f, OP_ENTER_BLOCK, c.fn->index, body->index)) < 0)
        return st;
    BrixScriptBlock* inc = BsNewBlock(c.fn, BRIXSCRIPT_BLOCK_PLAIN, f);
    if (!inc)
        return OutOfMemory(c);
    inc->entryDepth = c.stack->used;
    // The increment's text stands in the head, so it is compiled here, with c.block moved to it
    // for this one expression. Its enter instruction is held back until CloseBlock, which appends
    // it after the body's.
    c.block = inc;
    if ((st = CompileExpression(c, pos, NULL)) < 0)
        return st;
    if ((st = Pop(c, 1)) < 0)
        return st;
    // The increment block drops its slots when it ends: so must the compile-time stack.
    BsDropTo(c.stack, inc->entryDepth);
    f->incrementBlock = inc->index;
    // Slots to pop after the loop: one for the start expression's result and one more for a
    // variable declared in the head. "for (var i = 0; ..." gives 2, "for (i = 0; ..." gives 1.
    f->popAfter = 1 + extra;
    c.block = body;
    return QS_OK;
}

QSTATUS CloseBlock(Compiler& c)
{
    BrixScriptBlock* closing = c.block;
    // A for loop opened two blocks with one '{', so its '}' must close both. Blocks written inside
    // the body have the body as their enclosing block, not the for block, and close singly.
    if (closing->enclosing && closing->enclosing->kind == BRIXSCRIPT_BLOCK_FOR)
        closing = closing->enclosing;
    QSTATUS st;
    // Appended last to the for block, so the increment runs after the body. The block is passed
    // explicitly because c.block is still the body.
    if (closing->incrementBlock >= 0 &&
        (st = Emit(c, closing, OP_ENTER_BLOCK, c.fn->index, closing->incrementBlock)) < 0)
        return st;
    // Must come before the popAfter pop: this clears what the block itself added, and the slots
    // counted by popAfter lie beneath those.
    BsDropTo(c.stack, closing->entryDepth);
    // The '}' of a function's root block ends the function: its compile-time stack is released and
    // compilation returns to the module's root block and globals. In the module's own root there
    // is nothing left to close.
    if (closing == &c.fn->root) {
        if (c.fn == &c.mod->root)
            return Syntax(c, u"the '}' command are too many");
        BrixScriptDestroyStack(&c.fn->compileStack);
        c.fn = &c.mod->root;
        c.block = &c.fn->root;
        c.stack = &c.mod->globals;
    } else {
        c.block = closing->enclosing;
    }
    // c.block is the enclosing block by now, so the pop of the loop's leftover slots is emitted
    // after the loop and runs once, not in each round.
    if (closing->popAfter)
        return Pop(c, closing->popAfter);
    return QS_OK;
}

bool InLoop(const BrixScriptBlock* b)
{
    for (; b; b = b->enclosing)
        if (b->kind == BRIXSCRIPT_BLOCK_FOR || b->kind == BRIXSCRIPT_BLOCK_WHILE)
            return true;
    return false;
}

// Chooses the statement by its first token. The prefixes "export" and "synchronized" add their
// flags and call again on the next token, so they combine in either order; only the "var" and
// "function" statements read the flags.
QSTATUS CompileTokens(Compiler& c, uint32_t pos, uint8_t flags)
{
    if (pos >= c.count)
        return QS_OK;
    const char* k = c.tokens[pos];
    bool top = c.fn == &c.mod->root;
    QSTATUS st;
    if (!strcmp(k, "export")) {
        if (!top)
            return Syntax(c, u"the 'export' command cannot be used in a function");
        return CompileTokens(c, pos + 1, flags | BRIXSCRIPT_SYM_DECLARED | BRIXSCRIPT_SYM_EXPORTED);
    }
    if (!strcmp(k, "synchronized")) {
        if (!top)
            return Syntax(c, u"the 'synchronized' command cannot be used in a function");
        return CompileTokens(c, pos + 1, flags | BRIXSCRIPT_SYM_DECLARED | BRIXSCRIPT_SYM_SYNCHRONIZED);
    }
    if (!strcmp(k, "var")) {
        ++pos;
        return Declare(c, pos, flags, true);
    }
    if (!strcmp(k, "function"))
        return Function(c, pos + 1, flags);
    if (!strcmp(k, "if"))
        return Conditional(c, pos + 1, BRIXSCRIPT_BLOCK_IF, u"missing '(' after 'if' command");
    if (!strcmp(k, "else")) {
        // "else if" has to be tested before the plain "else", since both begin with the same
        // token.
        if (Is(c, pos + 1, "if"))
            return Conditional(c, pos + 2, BRIXSCRIPT_BLOCK_ELSE_IF, u"missing '(' after 'else if' command");
        BrixScriptBlock* b;
        return OpenBlock(c, BRIXSCRIPT_BLOCK_ELSE, &b);
    }
    if (!strcmp(k, "for"))
        return For(c, pos + 1);
    if (!strcmp(k, "while"))
        return Conditional(c, pos + 1, BRIXSCRIPT_BLOCK_WHILE, u"missing '(' after 'while' command");
    if (!strcmp(k, "break") || !strcmp(k, "continue")) {
        bool isBreak = k[0] == 'b';
        if (!InLoop(c.block))
            return Syntax(c, isBreak ? u"illegal 'break' command outside 'while' or 'for' blocks"
                                     : u"illegal 'continue' command outside 'while' or 'for' blocks");
        return Emit(c, isBreak ? OP_BREAK : OP_CONTINUE, -1, -1);
    }
    if (!strcmp(k, "return")) {
        BrixScriptSymbol* t;
        int32_t slot;
        // The temporary is aliased to 0, the return value's place, before the expression is
        // compiled with it as target. The order matters: the result is then written through the
        // alias and needs no copy before OP_RETURN.
        if ((st = Temp(c, &t, &slot)) < 0)
            return st;
        if ((st = Emit(c, OP_ALIAS, slot, 0)) < 0)
            return st;
        ++pos;
        if ((st = CompileExpression(c, pos, t)) < 0)
            return st;
        c.fn->hasReturn = 1;
        return Emit(c, OP_RETURN, 0, 0);
    }
    // Only a bare '{' gets here. The brace after an if, for, while or function head is part of
    // that head's statement.
    if (!strcmp(k, "{")) {
        BrixScriptBlock* b;
        return OpenBlock(c, BRIXSCRIPT_BLOCK_PLAIN, &b);
    }
    if (!strcmp(k, "}"))
        return CloseBlock(c);
    if ((st = CompileExpression(c, pos, NULL)) < 0)
        return st;
    return Pop(c, 1);
}

// First word of a statement (after blanks), as a token.
size_t FirstWord(const char* text, size_t len, size_t* start)
{
    // Needs no terminator, only len. The result is 0 when the text starts with a separator or a
    // quote, and *start counts from text, so callers looking past an earlier word must add its
    // offset.
    size_t i = 0;
    while (i < len && IsBlank(text[i]))
        ++i;
    *start = i;
    size_t j = i;
    while (j < len && !IsSeparator(text[j]) && text[j] != '"' && !IsBlank(text[j]))
        ++j;
    return j - i;
}

// Comparing the lengths first keeps a longer word such as "iffy" from matching "if".
bool WordIs(const char* text, size_t start, size_t n, const char* word)
{
    return n == strlen(word) && memcmp(text + start, word, n) == 0;
}

// A brace-less if / else if / while / for / else body: compiled as "head {", "rest", "}".
QSTATUS CompileStatementText(Compiler& c, const char* text, size_t len)
{
    size_t start;
    size_t n = FirstWord(text, len, &start);
    bool isElse = WordIs(text, start, n, "else");
    bool isElseIf = false;
    if (isElse) {
        size_t s2;
        size_t n2 = FirstWord(text + start + n, len - start - n, &s2);
        isElseIf = WordIs(text + start + n, s2, n2, "if");
    }
    bool head = WordIs(text, start, n, "if") || WordIs(text, start, n, "while") || WordIs(text, start, n, "for") ||
                isElseIf;
    // For "if (a) b = 1;" cut is 6, and the three pieces compiled are "if (a){ ", " b = 1;" and
    // "}". The first piece now holds a brace, so it is not split again; the middle one may itself
    // be a brace-less statement and is split in turn.
    if ((head || isElse) && !memchr(text, '{', len)) {
        size_t cut = 0;
        // An "else if" goes this way too, so the cut falls after its condition and not after the
        // word "else".
        if (head) {
            const char* open = (const char*)memchr(text, '(', len);
            if (open) {
                int depth = 0;
                // Counting depth finds the ')' that matches the first '('. In "if (f(a)) b;" the
                // ')' after a brings the depth to 1 and the next one to 0, so cut is 9. With no
                // match cut stays 0 and the text is compiled unsplit.
                for (size_t i = (size_t)(open - text); i < len; ++i) {
                    if (text[i] == '(')
                        ++depth;
                    else if (text[i] == ')' && --depth == 0) {
                        cut = i + 1;
                        break;
                    }
                }
            }
        } else {
            cut = start + n;
        }
        if (cut) {
            // Three bytes beyond the cut: '{', a blank and the terminator. The length passed on is
            // cut + 2, without the terminator.
            char* first = (char*)BS_ALLOC(cut + 3);
            if (!first)
                return OutOfMemory(c);
            memcpy(first, text, cut);
            memcpy(first + cut, "{ ", 3);
            QSTATUS st = CompileStatementText(c, first, cut + 2);
            BS_FREE(first);
            if (st < 0)
                return st;
            if ((st = CompileStatementText(c, text + cut, len - cut)) < 0)
                return st;
            return CompileStatementText(c, "}", 1);
        }
    }
    Tokenize(c, text, len);
    return CompileTokens(c, 0, 0);
}

}  // namespace

// Cuts the text into statements at ';', '{' and '}', keeps count of lines and compiles each
// statement as it is found, stopping at the first failure. Blocks and functions stay open from one
// statement to the next through c.
QSTATUS BrixScriptCompileText(BrixScriptContext* ctx, BrixScriptModule* mod, const char* text, size_t length,
                              uint32_t fileIndex, uint32_t lineBase)
{
    BsSettle(ctx);
    if (!ctx || !mod || (!text && length))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // Definitions may turn functions already listed into callable ones.
    BsDropFunctionSlots(mod);
    Compiler c;
    memset(&c, 0, sizeof(c));
    c.ctx = ctx;
    c.mod = mod;
    // Compilation starts in the module's root block with its globals as the stack, so texts
    // compiled one after another into a module add to the same block and see the globals declared
    // before.
    c.fn = &mod->root;
    c.block = &mod->root.root;
    c.stack = &mod->globals;
    c.file = fileIndex;
    c.lineBase = lineBase;
    // A statement of n characters gives at most n tokens, each with a terminator, so 2n bytes hold
    // them all: "a=1;" makes four tokens and takes 8 bytes.
    c.tokenText = (char*)BS_ALLOC(BRIXSCRIPT_STATEMENT_SIZE * 2 + 16);
    c.tokens = (char**)BS_ALLOC(kMaxTokens * sizeof(char*));
    char* statement = (char*)BS_ALLOC(BRIXSCRIPT_STATEMENT_SIZE);
    QSTATUS st = QS_OK;
    if (!c.tokenText || !c.tokens || !statement)
        st = BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    uint32_t line = 1;
    size_t begin = 0;
    bool paren = false;
    for (size_t i = 0; st >= 0 && i < length; ++i) {
        char ch = text[i];
        if (ch == '\n') {
            ++line;
            continue;
        }
        if (ch == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i < length && text[i] != '\n')
                ++i;
            begin = i;
            --i;  // the line feed is counted on the next turn
            continue;
        }
        if (ch == '/' && i + 1 < length && text[i + 1] == '*') {
            i += 2;
            while (i < length && !(text[i] == '*' && i + 1 < length && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    ++line;
                ++i;
            }
            i = i < length ? i + 1 : length;
            begin = i + 1 < length ? i + 1 : length;
            continue;
        }
        if (ch == '(')
            paren = true;
        else if (ch == ')')
            paren = false;
        bool end = (ch == ';' && !paren) || ch == '{' || ch == '}';
        if (!end)
            continue;
        while (begin < i && IsBlank(text[begin]))
            ++begin;  // blank lines before a statement do not count against its size
        size_t len = i + 1 - begin;
        c.line = line + lineBase;
        // Leaves room for the terminator, and for the "{ " that CompileStatementText may add to a
        // brace-less head, so the lengthened text still fits the token buffer.
        if (len + 3 > BRIXSCRIPT_STATEMENT_SIZE) {
            st = BsError(ctx, mod, BRIXSCRIPT_E_SYNTAX, c.file, c.line, u"the specified line is too long");
            break;
        }
        memcpy(statement, text + begin, len);
        statement[len] = 0;
        st = CompileStatementText(c, statement, len);
        begin = i + 1;
    }
    if (c.tokenText)
        BS_FREE(c.tokenText);
    if (c.tokens)
        BS_FREE(c.tokens);
    if (statement)
        BS_FREE(statement);
    // Only a full success sets the state. After a failure, what earlier statements added to the
    // module stays there, as nothing is rolled back here.
    if (st >= 0)
        mod->state = 1;
    return st;
}
