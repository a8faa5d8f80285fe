// Held frames: entering them for real, and showing them to a host function called while they are held.
#include "BRIXSCRIPTLIB/BrixScriptHeldFrames.h"

using namespace BsHold;

namespace {

// Links each held frame's caller to it and returns the outermost held frame; the links are taken
// down again as the frames are entered.
BrixScriptFrame* LinkHeldDown(HeldFrames& held)
{
    BsTableChanged();
    BrixScriptFrame* f = held.innermost;
    while (f->caller->held) {
        f->caller->child = f;
        f = f->caller;
    }
    return f;
}

}  // namespace

// Enters every held frame for real, outermost first; frame becomes the innermost one.
QSTATUS BsHold::EnterHeldFrames(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame)
{
    if (!held)
        return QS_OK;
    BrixScriptFrame* f = LinkHeldDown(held);
    BrixScriptFrame* caller = f->caller;
    while (f) {
        BrixScriptFrame* inner = f->child;
        f->child = NULL;
        bool own = HeldOwn(f);
        f->held = 0;
        if (IsHeldCall(f)) {
            BsEnterHeldCall(mod, f, caller, own);
            caller = f;
            f = inner;
            continue;
        }
        QSTATUS st = BsEnterHeldBlock(ctx, mod, f, caller, own);
        if (st < 0) {
            // The frames inside it end where they are held.
            for (BrixScriptFrame* x = inner; x;) {
                BrixScriptFrame* next = x->child;
                x->child = NULL;
                x = next;
            }
            while (inner && held)
                EndHeldFrame(mod, held);
            held.innermost = NULL;
            held.depth = 0;
            frame = caller;
            return st;
        }
        caller = f;
        f = inner;
    }
    held.innermost = NULL;
    held.depth = 0;
    frame = caller;
    return QS_OK;
}

namespace {

// A host function is only called with held frames to show when there are some.
void ShowHeldLinks(HeldFrames& held)
{
    BsTableChanged();
    BrixScriptFrame* f = held.innermost;
    uint32_t n = held.depth;
    do {
        f->caller->child = f;
        f->stack->users++;
        f->generation += HeldOwn(f);
        f = f->caller;
    } while (--n);
}

void HideHeldLinks(HeldFrames& held)
{
    BsTableChanged();
    BrixScriptFrame* f = held.innermost;
    uint32_t n = held.depth;
    do {
        f->caller->child = NULL;
        f->stack->users--;
        f->generation -= HeldOwn(f);
        f = f->caller;
    } while (--n);
}

}  // namespace

void BsShowHeldFrames(BrixScriptContext* ctx, BsHeldCall* call)
{
    ShowHeldLinks(*call->held);
    call->settled = QS_OK;
    ctx->heldCall = call;
}

void BsHideHeldFrames(BrixScriptContext* ctx, BsHeldCall* call)
{
    if (ctx->heldCall != call)
        return;
    ctx->heldCall = NULL;
    HideHeldLinks(*call->held);
}

QSTATUS BsCallHostFromHeldBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool own,
                                const BrixScriptInstruction* ins, bool* stillHeld)
{
    HeldFrames held;
    Push(held, frame, own);
    BsHeldCall call = {&held, mod, &frame, QS_OK};
    QSTATUS st = BsCallHost(ctx, mod, frame, ins, &call);
    *stillHeld = held.depth != 0;
    return call.settled < 0 ? call.settled : st;
}

QSTATUS BsEnterHeldBody(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool own)
{
    HeldFrames held;
    Push(held, frame, own);
    return EnterHeldFrames(ctx, mod, held, frame);
}

void BsSettleHeldCall(BrixScriptContext* ctx)
{
    BsHeldCall* call = ctx->heldCall;
    BsHideHeldFrames(ctx, call);
    call->settled = EnterHeldFrames(ctx, call->mod, *call->held, *call->frame);
}
