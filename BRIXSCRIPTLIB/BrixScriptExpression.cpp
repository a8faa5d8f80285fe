// Expression compiler: operands are taken strictly from left to right; parentheses are the only
// grouping.
#include <cstdlib>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptCompilerState.h"

namespace bscompile {

namespace {

// Turns the tokens of one expression into instructions in a single pass from left to right, with
// no operator precedence. An Expr holds the running state: an accumulator slot and the operator
// waiting for its right operand. CompileExpressionBody reads tokens, pushes each operand onto the
// variable stack and hands it to Apply, which emits the waiting operator. Groups and call
// arguments go back through CompileExpression with an Expr of their own, so the outer operator
// waits until the inner value is ready. For example, 1 + 2 * 3 compiles to ASSIGN 1, ADD 2, MUL 3
// and gives 9.
struct Expr {
    BrixScriptSymbol* acc;
    // Index of acc in c.stack, or -1 until the body has found or pushed it.
    int32_t accSlot;
    // Operator that the next operand will be combined with; it starts as OP_ASSIGN, so the first
    // operand simply fills the accumulator.
    uint32_t pending;
    // Set once an operand, call or group has been read; it tells var++ from the unsupported ++var.
    bool seen;
    BrixScriptSymbol* negSym;  // temporary receiving a negated operand after "= -"
    int32_t negSlot;
};

// Hidden variables, constants and unnamed temporaries serve one use and leave the stack once
// applied. Slots of ordinary named variables stay.
bool Poppable(const BrixScriptSymbol* s)
{
    return (s->flags & BRIXSCRIPT_SYM_HIDDEN) || s->constKind || !s->name;
}

// Combines the operand with the accumulator using the pending operator. The operand has to be on
// the stack already, because the instruction addresses both by slot.
QSTATUS Apply(Compiler& c, Expr& e, BrixScriptSymbol* sym, int32_t slot)
{
    QSTATUS st;
    // A negation is waiting, so the operand is first subtracted into the temporary, which then
    // takes the operand's place. For x = -5 this emits SUB temp, 5 and then ASSIGN acc, temp.
    if (e.negSlot >= 0 && slot != e.negSlot) {
        BrixScriptSymbol* nsym = e.negSym;
        int32_t n = e.negSlot;
        // Cleared before the recursive call, so that the call takes the plain path below and
        // negates only once.
        e.negSlot = -1;
        e.negSym = NULL;
        if ((uint32_t)n >= c.stack->used || (uint32_t)slot >= c.stack->used)
            return BsError(c.ctx, c.mod, BRIXSCRIPT_E_INTERNAL, c.file, c.line,
                           u"internal error \"index_ret >= tab_variable_stack_current || index_in >= tab_variable_stack_current\"");
        if ((st = Emit(c, OP_SUB, n, slot)) < 0)
            return st;
        // The operand was pushed after the temporary, so it has to go first; the recursive call
        // then handles the temporary.
        if (Poppable(sym) && (st = Pop(c, 1)) < 0)
            return st;
        return Apply(c, e, nsym, n);
    }
    if ((uint32_t)e.accSlot >= c.stack->used || (uint32_t)slot >= c.stack->used)
        return BsError(c.ctx, c.mod, BRIXSCRIPT_E_INTERNAL, c.file, c.line,
                       u"internal error \"index_ret >= tab_variable_stack_current || index_in >= tab_variable_stack_current\"");
    if ((st = Emit(c, e.pending, e.accSlot, slot)) < 0)
        return st;
    if (Poppable(sym) && (st = Pop(c, 1)) < 0)
        return st;
    // An operand that follows with no operator between overwrites the accumulator instead of
    // repeating the last operator.
    e.pending = OP_ASSIGN;
    return QS_OK;
}

// The symbol an operand token stands for (literal or name).
QSTATUS OperandSymbol(Compiler& c, const char* tok, BrixScriptSymbol** out)
{
    QSTATUS st;
    if (tok[0] == '"') {
        size_t len = strlen(tok);
        // Drops the closing quote only when there is one: both "ab" with its end quote (length 4)
        // and without it (length 3) give an inner length of 2.
        size_t inner = len >= 2 && tok[len - 1] == '"' ? len - 2 : len - 1;
        char* text = BrixScriptStrDup(tok + 1, inner ? inner : 0);
        if (!text)
            return OutOfMemory(c);
        // A length of 0 must give an empty text, whatever the duplicating call made of it.
        if (inner == 0)
            text[0] = 0;
        // The text belongs to this function until the symbol holds it in constValue, so a failure
        // here has to free it.
        if ((st = NewSymbol(c, BRIXSCRIPT_SYM_DECLARED, NULL, out)) < 0) {
            BS_FREE(text);
            return st;
        }
        (*out)->constKind = BRIXSCRIPT_KIND_STRING;
        (*out)->constValue = (uintptr_t)text;
        return QS_OK;
    }
    if (IsDigit(tok[0])) {
        if ((st = NewSymbol(c, BRIXSCRIPT_SYM_DECLARED, NULL, out)) < 0)
            return st;
        if (strchr(tok, '.')) {
            (*out)->constKind = BRIXSCRIPT_KIND_FLOAT;
            (*out)->constValue = BrixScriptFloatToBits((float)strtod(tok, NULL));
        } else {
            // Unsigned arithmetic wraps at 32 bits, so 4294967297 gives 1.
            uint32_t v = 0;
            for (const char* p = tok; IsDigit(*p); ++p)
                v = v * 10u + (uint32_t)(*p - '0');
            (*out)->constKind = BRIXSCRIPT_KIND_ULONG;
            (*out)->constValue = v;
        }
        return QS_OK;
    }
    // The search order decides shadowing: the function's own variables first, then the module's
    // top-level ones, then those exported by the parent.
    BrixScriptSymbol* s = FindDeclared(c.fn, tok);
    if (s) {
        *out = s;
        return QS_OK;
    }
    // Skipped while compiling the top-level code itself, whose variables the search above already
    // covers.
    if (c.fn != &c.mod->root && BsFindTopLevelSymbol(c.mod, tok) >= 0)
        return NewSymbol(c, BRIXSCRIPT_SYM_GLOBAL_REF, tok, out);
    if (ParentExportsVariable(c.mod, tok))
        return NewSymbol(c, BRIXSCRIPT_SYM_EXTERN, tok, out);
    return BsError(c.ctx, c.mod, BRIXSCRIPT_E_MISSING_VARIABLE, c.file, c.line,
                   u"the specified variable is missing: \"%S\"", tok);
}

QSTATUS CompileCall(Compiler& c, uint32_t& pos, Expr& e)
{
    const char* name = c.tokens[pos];
    QSTATUS st;
    // Only a direct call to itself is caught here, by comparing names.
    if (c.fn->name && strcmp(c.fn->name, name) == 0)
        return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line,
                       u"unsupported recursive operation on \"%S\"", name);
    if (strlen(name) > kMaxName)
        return Syntax(c, u"the specified name is too long: \"%S\"", name);
    // An earlier call from the same function left an unresolved reference, which is used again
    // instead of making a second one.
    BrixScriptFunction* callee = BsFindChild(c.fn, name, BRIXSCRIPT_FN_UNRESOLVED);
    if (!callee) {
        callee = BsFindChild(c.fn, name, BRIXSCRIPT_FN_DEFINED);
        if (callee && callee->hostIndex >= 0)
            callee = NULL;
    }
    if (!callee) {
        // A script function defined further out is not called directly: the calling function gets
        // its own unresolved reference to it.
        for (BrixScriptFunction* f = c.fn->enclosing; f; f = f->enclosing) {
            BrixScriptFunction* d = BsFindChild(f, name, BRIXSCRIPT_FN_DEFINED);
            if (d && d->hostIndex < 0) {
                callee = BsNewFunction(c.fn, name, BRIXSCRIPT_FN_UNRESOLVED, c.mod);
                if (!callee)
                    return OutOfMemory(c);
                break;
            }
        }
    }
    if (!callee) {
        // Host functions come after script functions, so a script definition in scope wins; the
        // nearest enclosing function that exports the name is taken.
        for (BrixScriptFunction* f = c.fn; f && !callee; f = f->enclosing) {
            BrixScriptFunction* h = BsFindChild(f, name, BRIXSCRIPT_FN_EXPORTED);
            if (h && h->hostIndex >= 0)
                callee = h;
        }
    }
    if (!callee) {
        uint8_t flags = ParentExportsFunction(c.mod, name) ? BRIXSCRIPT_FN_PARENT_REF : BRIXSCRIPT_FN_UNRESOLVED;
        callee = BsNewFunction(c.fn, name, flags, c.mod);
        if (!callee)
            return OutOfMemory(c);
    }
    if (!callee->path && callee->enclosing)
        return OutOfMemory(c);
    if (callee->enclosing == c.fn && !(callee->flags & BRIXSCRIPT_FN_DEFINED) && callee->hostIndex < 0 &&
        !callee->line) {
        // A new call reference: where it was first called.
        callee->file = c.file;
        callee->line = c.line;
    }

    BrixScriptSymbol* ret;
    int32_t retSlot;
    // Position 0 is the hidden variable for the return value; arguments are numbered from 1.
    if ((st = HiddenVariable(c, name, 0, &ret)) < 0)
        return st;
    if ((st = Push(c, ret, &retSlot)) < 0)
        return st;
    if ((st = Emit(c, OP_LOAD_LONG, retSlot, 0)) < 0)
        return st;
    pos += 2;  // name and "("
    // Taken after the return slot is pushed, so that the cleanup below keeps that slot. With used
    // at 5 here and 8 after the arguments, 3 slots are popped.
    uint32_t depth = c.stack->used;
    if (!Is(c, pos, ")")) {
        for (uint32_t position = 1;; ++position) {
            BrixScriptSymbol* arg;
            int32_t argSlot;
            if ((st = HiddenVariable(c, name, position, &arg)) < 0)
                return st;
            // The argument needs its slot before its expression is compiled, because the body
            // looks up the accumulator on the stack and fails when it is missing.
            if ((st = Push(c, arg, &argSlot)) < 0)
                return st;
            if ((st = CompileExpression(c, pos, arg)) < 0)
                return st;
            if (Is(c, pos, ",")) {
                ++pos;
                continue;
            }
            break;
        }
    }
    if (Is(c, pos, ")"))
        ++pos;
    if (callee->hostIndex >= 0)
        st = Emit(c, OP_CALL_HOST, callee->index, callee->hostIndex);
    else
        st = Emit(c, OP_CALL_SCRIPT, callee->index, callee->flags);
    if (st < 0)
        return st;
    // Arguments and every reference slot pushed while computing them.
    if ((st = Pop(c, c.stack->used - depth)) < 0)
        return st;
    // The result now acts as an ordinary operand. In a + f(b) the ADD has waited in e while b was
    // compiled into its own Expr.
    return Apply(c, e, ret, retSlot);
}

// Looks ahead past a variable to see whether it is about to be changed. Operators arrive as single
// characters, so == is two tokens and must be told from a plain =.
bool IsAssignTarget(const Compiler& c, uint32_t pos)
{
    if (Is(c, pos, "="))
        return !Is(c, pos + 1, "=");
    if (Is(c, pos, "+") || Is(c, pos, "-") || Is(c, pos, "*") || Is(c, pos, "/")) {
        if (Is(c, pos + 1, "="))
            return true;
        if (Is(c, pos, "+") && Is(c, pos + 1, "+"))
            return true;
        if (Is(c, pos, "-") && Is(c, pos + 1, "-"))
            return true;
    }
    return false;
}

QSTATUS CompileExpressionBody(Compiler& c, uint32_t& pos, BrixScriptSymbol* acc);

}  // namespace

QSTATUS CompileExpression(Compiler& c, uint32_t& pos, BrixScriptSymbol* acc)
{
    // The outermost expression counts as one level, so 200 levels are accepted and the next one is
    // refused before it can use more native stack.
    if (c.nesting >= kMaxNesting)
        return Syntax(c, u"the expression is nested too deeply");
    ++c.nesting;
    // The counter is raised and lowered around this one call, so every return inside the body,
    // errors included, leaves it balanced.
    QSTATUS st = CompileExpressionBody(c, pos, acc);
    --c.nesting;
    return st;
}

namespace {

QSTATUS CompileExpressionBody(Compiler& c, uint32_t& pos, BrixScriptSymbol* acc)
{
    QSTATUS st;
    Expr e = {acc, -1, OP_ASSIGN, false, NULL, -1};
    if (!acc) {
        if ((st = Temp(c, &e.acc, &e.accSlot)) < 0)
            return st;
    } else {
        // The caller must have pushed acc beforehand.
        e.accSlot = BsFindSlotOf(c.stack, acc);
        if (e.accSlot < 0)
            return BsError(c.ctx, c.mod, BRIXSCRIPT_E_INTERNAL, c.file, c.line,
                           u"internal error \"index_ret >= tab_variable_stack_current || index_in >= tab_variable_stack_current\"");
    }
    while (pos < c.count) {
        const char* t = c.tokens[pos];
        // These tokens are left for the caller, which needs them to tell the next argument from
        // the end of a call or group. An empty expression therefore emits no operator.
        if (!strcmp(t, ")") || !strcmp(t, ",") || !strcmp(t, ";") || !strcmp(t, "{"))
            break;
        char ch = t[0];
        // The test of ch matters because strchr also finds the terminating NUL, which would let an
        // empty token pass as an operator.
        if (ch && t[1] == 0 && strchr("*/+-<>=!&|^(", ch)) {
            switch (ch) {
            case '*':
            case '/':
                e.pending = ch == '*' ? OP_MUL : OP_DIV;
                ++pos;
                // In x *= 3 the alias to x was emitted when x was read, so the = carries nothing
                // more and is skipped.
                if (Is(c, pos, "="))
                    ++pos;
                break;
            case '+':
            case '-':
                if (Is(c, pos + 1, t)) {
                    if (!e.seen)
                        return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line,
                                       ch == '+' ? u"unsupported operator \"++var\", use \"var++\" instead"
                                                 : u"unsupported operator \"--var\", use \"var--\" instead");
                    pos += 2;
                    BrixScriptSymbol* one;
                    int32_t oneSlot;
                    // An increment is compiled as adding a temporary that holds 1, and a decrement
                    // as subtracting it.
                    if ((st = Temp(c, &one, &oneSlot)) < 0)
                        return st;
                    if ((st = Emit(c, OP_LOAD_LONG, oneSlot, 1)) < 0)
                        return st;
                    e.pending = ch == '+' ? OP_ADD : OP_SUB;
                    if ((st = Apply(c, e, one, oneSlot)) < 0)
                        return st;
                    break;
                }
                e.pending = ch == '+' ? OP_ADD : OP_SUB;
                ++pos;
                if (Is(c, pos, "="))
                    ++pos;
                break;
            case '<':
            case '>':
                if (Is(c, pos + 1, "=")) {
                    e.pending = ch == '<' ? OP_LE : OP_GE;
                    pos += 2;
                } else {
                    e.pending = ch == '<' ? OP_LT : OP_GT;
                    ++pos;
                }
                break;
            case '=':
                if (Is(c, pos + 1, "=")) {
                    e.pending = OP_EQ;
                    pos += 2;
                } else {
                    e.pending = OP_ASSIGN;
                    ++pos;
                }
                break;
            case '!':
                if (!Is(c, pos + 1, "="))
                    return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line, u"unsupported operator \"!\"");
                e.pending = OP_NE;
                pos += 2;
                break;
            case '&':
            case '|':
                if (!Is(c, pos + 1, t))
                    return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line,
                                   ch == '&' ? u"unsupported operator \"&\"" : u"unsupported operator \"|\"");
                // No jump is emitted, so the right operand is evaluated whatever the left one
                // gave. Without parentheses, a == 1 && b == 2 is read as ((a == 1) && b) == 2.
                e.pending = ch == '&' ? OP_AND : OP_OR;
                pos += 2;
                break;
            case '^':
                return BsError(c.ctx, c.mod, BRIXSCRIPT_E_UNSUPPORTED, c.file, c.line, u"unsupported operator \"^\"");
            case '(': {
                BrixScriptSymbol* g;
                int32_t gSlot;
                if ((st = Temp(c, &g, &gSlot)) < 0)
                    return st;
                ++pos;
                // The pending operator stays in e meanwhile: for 2 * (3 + 4) the group's temporary
                // receives 7 and MUL is applied afterwards, giving 14.
                if ((st = CompileExpression(c, pos, g)) < 0)
                    return st;
                if (Is(c, pos, ")"))
                    ++pos;
                e.seen = true;
                if ((st = Apply(c, e, g, gSlot)) < 0)
                    return st;
                break;
            }
            }
            continue;
        }
        // Operand.
        if (ch != '"' && !IsDigit(ch) && Is(c, pos + 1, "(")) {
            e.seen = true;
            if ((st = CompileCall(c, pos, e)) < 0)
                return st;
            continue;
        }
        BrixScriptSymbol* sym = NULL;
        int32_t slot = -1;
        if ((st = OperandSymbol(c, t, &sym)) < 0)
            return st;
        if ((st = Push(c, sym, &slot)) < 0)
            return st;
        e.seen = true;
        ++pos;
        if (IsAssignTarget(c, pos)) {
            // A target may lie above the accumulator only when it is an extern or global
            // reference.
            if (slot > e.accSlot && !(sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)))
                return BsError(c.ctx, c.mod, BRIXSCRIPT_E_INTERNAL, c.file, c.line,
                               u"internal error \"index_ret < _variable_index\"");
            // The target is not popped, because the alias refers to its slot while the rest of the
            // expression is applied.
            if ((st = Emit(c, OP_ALIAS, e.accSlot, slot)) < 0)
                return st;
            // Only a plain = is consumed here. For x += 2 the + stays for the operator switch,
            // which sets ADD and skips the =.
            if (Is(c, pos, "=")) {
                ++pos;
                e.pending = OP_ASSIGN;
                // After the alias the accumulator stands for x, so treating this minus as an
                // ordinary operator would compute x - 5 for x = -5. A separate temporary takes the
                // negation instead.
                if (pos < c.count && c.tokens[pos][0] == '-' && !Is(c, pos + 1, "-")) {
                    ++pos;
                    if ((st = Temp(c, &e.negSym, &e.negSlot)) < 0)
                        return st;
                }
            }
            continue;
        }
        if ((st = Apply(c, e, sym, slot)) < 0)
            return st;
    }
    if (e.negSlot >= 0) {
        // "x = -" with nothing after it: the temporary is applied as it is.
        BrixScriptSymbol* n = e.negSym;
        int32_t ns = e.negSlot;
        e.negSlot = -1;
        return Apply(c, e, n, ns);
    }
    return QS_OK;
}

}  // namespace

}  // namespace bscompile
