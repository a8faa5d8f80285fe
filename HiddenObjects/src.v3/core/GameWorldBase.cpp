/*
 * Computes how the design area is scaled and centred on the virtual screen, and holds the trace
 * flag.
 */
#include "HiddenObjects/src.v3/core/GameWorldBase.h"

#include <cmath>

uint32_t g_nWorldTraceLog = 0;

bool CGameWorldBase::ComputeDesignLayout(float W, float H, float DW, float DH, uint32_t halvings, bool keepBottom,
                                              SDesignLayout* layout, float* safeRect, float* overflow)
{
    // The share of the width that must stay visible: all of it for a 1024 x 768 design, otherwise
    // 15/16.
    float k = (DW == 1024.0f && DH == 768.0f) ? 1.0f : 0.9375f;
    int32_t dw = (int32_t)DW >> halvings, dh = (int32_t)DH >> halvings;
    int32_t minWidth = (int32_t)(dw * k), minHeight = (int32_t)(dh * 0.703125f);
    float sx = dw / DW, sy = dh / DH;
    float scaleX = sx, scaleY = sy;
    if (minHeight > 0 && H < minHeight) {
        scaleX = sx * H / minHeight;
        scaleY = sy * H / minHeight;
    }
    if (minWidth > 0 && W < minWidth) {
        scaleX = sx * W / minWidth;
        scaleY = sy * W / minWidth;
    }
    // Enlarges the design when it would leave bands above and below. For 1024 x 768 on 1920 x 1080
    // without halvings, the scale becomes 1.875, the height 1440 and the vertical offset -180.
    if (minWidth > 0 && (int32_t)(scaleY * DH) < H) {
        scaleX = sx * W / minWidth;
        scaleY = sy * W / minWidth;
    }
    float sw = scaleX * DW, sh = scaleY * DH;
    float offX = (W - sw) / 2.0f, offY = (H - sh) / 2.0f;
    if (keepBottom && sh > H)
        offY -= std::fmin((sh - H) / 2.0f, (H - 0.703125f * sh) / 2.0f);
    layout->fOffsetX = offX;
    layout->fOffsetY = offY;
    layout->fScaleX = scaleX;
    layout->fScaleY = scaleY;
    if (safeRect) {
        // Fixed values: the centred 1920 x 1080 part of a 2048 x 1536 area.
        safeRect[0] = 64.0f;
        safeRect[1] = 228.0f;
        safeRect[2] = 1984.0f;
        safeRect[3] = 1308.0f;
    }
    if (overflow) {
        overflow[0] = sw - W;
        overflow[1] = sh - H;
    }
    return true;
}
