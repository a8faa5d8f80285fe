// Named easing curves: each maps progress t in [0, 1] to an eased value from 0 to 1 (back and
// elastic curves overshoot in between). Inputs outside [0, 1] are not clamped.
#pragma once

typedef float (*EaseCurveProc)(float t);

struct EaseCurve {
    const char* m_szName;
    EaseCurveProc m_pfnCurve;
};

constexpr int EASE_CURVE_COUNT = 25;

// Rows in order: linear, inQuad, outQuad, inEaseOutQuad, inCubic, outCubic, inEaseOutCubic,
// inExpo, outExpo, inEaseOutExpo, inCirc, outCirc, inEaseOutCirc, inSin, outSin, inEaseOutSin,
// outBounce, inBounce, inEaseOutBounce, inBack, outBack, inEaseOutBack, inElastic, outElastic,
// inEaseOutElastic.
extern const EaseCurve EaseCurveTable[EASE_CURVE_COUNT];

// Row of the curve with exactly this name (case-sensitive), -1 when absent.
int FindEaseCurveIndex(const char* name);
// The curve with exactly this name, NULL when absent.
EaseCurveProc FindEaseCurve(const char* name);
// The curve of a row, NULL when out of range.
EaseCurveProc GetEaseCurve(int index);

float EaseLinear(float t);
float EaseInQuad(float t);
float EaseOutQuad(float t);
float EaseInOutQuad(float t);
float EaseInCubic(float t);
float EaseOutCubic(float t);
float EaseInOutCubic(float t);
float EaseInExpo(float t);
float EaseOutExpo(float t);
float EaseInOutExpo(float t);
float EaseInCirc(float t);
float EaseOutCirc(float t);
float EaseInOutCirc(float t);
float EaseInSin(float t);
float EaseOutSin(float t);
float EaseInOutSin(float t);
float EaseOutBounce(float t);
float EaseInBounce(float t);
float EaseInOutBounce(float t);
float EaseInBack(float t);
float EaseOutBack(float t);
float EaseInOutBack(float t);
float EaseInElastic(float t);
float EaseOutElastic(float t);
float EaseInOutElastic(float t);
