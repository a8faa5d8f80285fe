// Interface of the managers and toolbox objects driven by the world: load, release, relayout,
// per-frame update and render, pointer and gesture hooks. Every operation has a do-nothing default.
#pragma once

#include "QualtroUtils/UtilsTypes.h"

class CManagedObject : public CRoot {
public:
    ~CManagedObject() override {}

    virtual QSTATUS Load() { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }
    // Lays the object out again for the current screen size.
    virtual QSTATUS UpdateComponents() { return QS_OK; }
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual QSTATUS Reserved() { return QS_OK; }
    virtual QSTATUS Update() { return QS_OK; }
    virtual void Render() {}

    // Pointer hooks, positions in virtual units; QS_FAIL means not handled.
    virtual QSTATUS OnMouseDown(float x, float y, int flag) { return QS_FAIL; }
    virtual QSTATUS OnMouseMove(float x, float y, int flag) { return QS_FAIL; }
    virtual QSTATUS OnMouseUp(float x, float y, int flag) { return QS_FAIL; }
    virtual QSTATUS OnPinchEnd(float x, float y, int flag) { return QS_FAIL; }
    virtual QSTATUS OnPinch(float x1, float y1, float x2, float y2) { return QS_FAIL; }
    virtual void OnZoom(float step) {}
};
