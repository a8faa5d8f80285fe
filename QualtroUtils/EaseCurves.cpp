/*
 * Computes easing curves as plain functions of t and finds them by name or row number through one
 * constant table. A name lookup first becomes a row, and the row then becomes a function pointer,
 * so both routes share one range check. The functions keep no state and can be called in any
 * order.
 */
#include "QualtroUtils/EaseCurves.h"

#include <cmath>

#include "QualtroUtils/UtilsString.h"

float EaseLinear(float t) { return t; }
float EaseInQuad(float t) { return t * t; }
float EaseOutQuad(float t) { return -t * (t - 2.0f); }

float EaseInOutQuad(float t)
{
    float u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u;
    // Second half, an upside-down parabola that meets the first at 0.5. For t = 0.75, u is 1.5 and
    // the result is -0.5 * (0.5 * -1.5 - 1) = 0.875.
    return -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
}

float EaseInCubic(float t) { return t * t * t; }

float EaseOutCubic(float t)
{
    float v = t - 1.0f;
    return v * v * v + 1.0f;
}

float EaseInOutCubic(float t)
{
    float u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * u;
    u -= 2.0f;
    return 0.5f * (u * u * u + 2.0f);
}

float EaseInExpo(float t)
{
    // The power alone would give 2^-10, about 0.001, at t = 0, so the start is returned exactly.
    if (t == 0.0f)
        return 0.0f;
    return powf(2.0f, 10.0f * (t - 1.0f));
}

float EaseOutExpo(float t)
{
    if (t == 1.0f)
        return 1.0f;
    return 1.0f - powf(2.0f, -10.0f * t);
}

float EaseInOutExpo(float t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    // v runs from -1 to 1 and is 0 at the midpoint, where both halves give 0.5.
    float v = 2.0f * t - 1.0f;
    if (2.0f * t < 1.0f)
        return 0.5f * powf(2.0f, 10.0f * v);
    return 0.5f * (2.0f - powf(2.0f, -10.0f * v));
}

// A quarter circle: t = 0.6 gives 1 - 0.8 = 0.2. Beyond t = 1 the root gets a negative argument
// and the result is NaN.
float EaseInCirc(float t) { return -(sqrtf(1.0f - t * t) - 1.0f); }

float EaseOutCirc(float t)
{
    float v = t - 1.0f;
    return sqrtf(1.0f - v * v);
}

float EaseInOutCirc(float t)
{
    float u = 2.0f * t;
    if (u < 1.0f)
        return -0.5f * (sqrtf(1.0f - u * u) - 1.0f);
    u -= 2.0f;
    return 0.5f * (sqrtf(1.0f - u * u) + 1.0f);
}

float EaseInSin(float t) { return 1.0f - cosf(t * 1.5707964f); }
float EaseOutSin(float t) { return sinf(t * 1.5707964f); }
float EaseInOutSin(float t) { return -0.5f * (cosf(3.1415927f * t) - 1.0f); }

float EaseOutBounce(float t)
{
    // Four parabolas of equal steepness, each shifted to its own low point (0, 0.75, 0.9375,
    // 0.984375). Neighbours meet at 1 on the limits 4/11, 8/11 and 10/11, so limits, shifts and
    // offsets must change together. For t = 0.5 the second one gives 0.015625 + 0.75 = 0.765625.
    if (t < 0.36363637f)
        return 7.5625f * t * t;
    if (t < 0.72727275f) {
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 0.90909094f) {
        t -= 0.8181818f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

float EaseInBounce(float t) { return 1.0f - EaseOutBounce(1.0f - t); }

float EaseInOutBounce(float t)
{
    if (t < 0.5f)
        return 0.5f * EaseInBounce(2.0f * t);
    return 0.5f * (EaseOutBounce(2.0f * t - 1.0f) + 1.0f);
}

// Dips to about -0.1 near t = 0.42. The two factors differ by exactly 1, which makes the curve end
// at 1.
float EaseInBack(float t) { return t * t * (2.70158f * t - 1.70158f); }

float EaseOutBack(float t)
{
    float v = t - 1.0f;
    return v * v * (2.70158f * v + 1.70158f) + 1.0f;
}

float EaseInOutBack(float t)
{
    float u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * (3.5949094f * u - 2.5949094f);
    float w = u - 2.0f;
    return 0.5f * (w * w * (3.5949094f * w + 2.5949094f) + 2.0f);
}

float EaseInElastic(float t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    // The sine has a period of 0.3 and is shifted by a quarter of it, 0.075. At t = 0.5 the result
    // is -(2^-5 * 0.5) = -0.015625. The formula misses 0 by about 0.0005 at t = 0, hence the fixed
    // ends above.
    float d = t - 1.0f;
    return -(powf(2.0f, 10.0f * d) * sinf((d - 0.075f) * 20.94395f));
}

float EaseOutElastic(float t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    return powf(2.0f, -10.0f * t) * sinf((t - 0.075f) * 20.94395f) + 1.0f;
}

float EaseInOutElastic(float t)
{
    if (t == 0.0f)
        return 0.0f;
    if (2.0f * t == 2.0f)
        return 1.0f;
    // At e = 0 the sine is -1, so both branches give 0.5 and join without a jump.
    float e = 2.0f * t - 1.0f;
    float s = sinf((e - 0.1125f) * 13.962634f);
    if (2.0f * t < 1.0f)
        return -0.5f * s * powf(2.0f, 10.0f * e);
    return 0.5f * s * powf(2.0f, -10.0f * e) + 1.0f;
}

// The position of a row is the index callers get, so reordering rows changes what a kept index
// means.
const EaseCurve EaseCurveTable[EASE_CURVE_COUNT] = {
    {"linear", EaseLinear},
    {"inQuad", EaseInQuad},
    {"outQuad", EaseOutQuad},
    {"inEaseOutQuad", EaseInOutQuad},
    {"inCubic", EaseInCubic},
    {"outCubic", EaseOutCubic},
    {"inEaseOutCubic", EaseInOutCubic},
    {"inExpo", EaseInExpo},
    {"outExpo", EaseOutExpo},
    {"inEaseOutExpo", EaseInOutExpo},
    {"inCirc", EaseInCirc},
    {"outCirc", EaseOutCirc},
    {"inEaseOutCirc", EaseInOutCirc},
    {"inSin", EaseInSin},
    {"outSin", EaseOutSin},
    {"inEaseOutSin", EaseInOutSin},
    {"outBounce", EaseOutBounce},
    {"inBounce", EaseInBounce},
    {"inEaseOutBounce", EaseInOutBounce},
    {"inBack", EaseInBack},
    {"outBack", EaseOutBack},
    {"inEaseOutBack", EaseInOutBack},
    {"inElastic", EaseInElastic},
    {"outElastic", EaseOutElastic},
    {"inEaseOutElastic", EaseInOutElastic},
};

int FindEaseCurveIndex(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < EASE_CURVE_COUNT; i++)
        if (StrCompareA(EaseCurveTable[i].m_szName, name) == 0)
            return i;
    return -1;
}

EaseCurveProc FindEaseCurve(const char* name)
{
    // An unknown name arrives as -1, which GetEaseCurve turns into NULL.
    return GetEaseCurve(FindEaseCurveIndex(name));
}

EaseCurveProc GetEaseCurve(int index)
{
    if (index < 0 || index >= EASE_CURVE_COUNT)
        return nullptr;
    return EaseCurveTable[index].m_pfnCurve;
}
