// The world the text fuzzers draw into: the memory renderer over an 800 x 600 virtual screen.
#pragma once

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/support/MemoryRenderer.h"

struct FuzzTextWorld {
    WorldContext ctx{};
    C3DMath math;
    CMemEngine* engine;
    FuzzTextWorld()
    {
        ctx.m_p3DMath = &math;
        ctx.m_nVirtualWidth = 800;
        ctx.m_nVirtualHeight = 600;
        engine = new CMemEngine(&ctx);
        ctx.m_p3DEngine = engine;
        engine->Load(nullptr);
    }
};
