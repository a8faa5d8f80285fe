#include <gtest/gtest.h>

#include <cmath>

#include "QualtroUtils/EaseCurves.h"

TEST(EaseCurves, NamesAndLookup)
{
    const char* names[EASE_CURVE_COUNT] = {
        "linear", "inQuad", "outQuad", "inEaseOutQuad", "inCubic", "outCubic", "inEaseOutCubic",
        "inExpo", "outExpo", "inEaseOutExpo", "inCirc", "outCirc", "inEaseOutCirc", "inSin", "outSin",
        "inEaseOutSin", "outBounce", "inBounce", "inEaseOutBounce", "inBack", "outBack",
        "inEaseOutBack", "inElastic", "outElastic", "inEaseOutElastic"};
    for (int i = 0; i < EASE_CURVE_COUNT; i++) {
        EXPECT_STREQ(EaseCurveTable[i].m_szName, names[i]);
        EXPECT_EQ(FindEaseCurveIndex(names[i]), i);
        EXPECT_EQ(FindEaseCurve(names[i]), EaseCurveTable[i].m_pfnCurve);
    }
    EXPECT_EQ(FindEaseCurveIndex("none"), -1);
    EXPECT_EQ(FindEaseCurveIndex("Linear"), -1);
    EXPECT_EQ(FindEaseCurveIndex("outbounce"), -1);
    EXPECT_EQ(FindEaseCurveIndex("inQua"), -1);
    EXPECT_EQ(FindEaseCurveIndex(""), -1);
    EXPECT_EQ(FindEaseCurveIndex(nullptr), -1);
    EXPECT_EQ(FindEaseCurve("x"), nullptr);
    EXPECT_EQ(GetEaseCurve(25), nullptr);
    EXPECT_EQ(GetEaseCurve(-1), nullptr);
    EXPECT_EQ(GetEaseCurve(14), EaseOutSin);
}

TEST(EaseCurves, EndpointsAreZeroAndOne)
{
    for (int i = 0; i < EASE_CURVE_COUNT; i++) {
        EXPECT_NEAR(EaseCurveTable[i].m_pfnCurve(0.0f), 0.0f, 1e-5f) << EaseCurveTable[i].m_szName;
        EXPECT_NEAR(EaseCurveTable[i].m_pfnCurve(1.0f), 1.0f, 1e-5f) << EaseCurveTable[i].m_szName;
    }
    // Exact ends where the formulas special-case them.
    EXPECT_EQ(EaseInExpo(0.0f), 0.0f);
    EXPECT_EQ(EaseOutExpo(1.0f), 1.0f);
    for (auto f : {EaseInOutExpo, EaseInElastic, EaseOutElastic, EaseInOutElastic}) {
        EXPECT_EQ(f(0.0f), 0.0f);
        EXPECT_EQ(f(1.0f), 1.0f);
    }
}

TEST(EaseCurves, KnownValues)
{
    EXPECT_NEAR(EaseOutBounce(0.5f), 7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f, 1e-6f);
    EXPECT_NEAR(EaseOutBounce(0.5f), 0.765625f, 1e-5f);
    EXPECT_NEAR(EaseInOutQuad(0.25f), 0.125f, 1e-6f);
    EXPECT_NEAR(EaseInOutQuad(0.75f), 0.875f, 1e-6f);
    EXPECT_NEAR(EaseOutSin(0.5f), std::sin(3.14159265 / 4), 1e-6f);
    EXPECT_NEAR(EaseOutExpo(0.5f), 1.0f - std::pow(2.0f, -5.0f), 1e-6f);

    // inEaseOutBack: continuous at the middle, dips below 0 and overshoots above 1.
    EXPECT_NEAR(EaseInOutBack(0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(EaseInOutBack(0.49999f), 0.5f, 1e-3f);
    EXPECT_NEAR(EaseInOutBack(0.50001f), 0.5f, 1e-3f);
    EXPECT_NEAR(EaseInOutBack(0.24f), -0.1f, 0.01f);
    EXPECT_NEAR(EaseInOutBack(0.76f), 1.1f, 0.01f);
    EXPECT_LT(EaseInBack(0.2f), 0.0f);
    EXPECT_GT(EaseOutBack(0.8f), 1.0f);

    // Symmetric pairs.
    for (float t : {0.1f, 0.3f, 0.7f}) {
        EXPECT_NEAR(EaseInBounce(t), 1.0f - EaseOutBounce(1.0f - t), 1e-6f);
        EXPECT_NEAR(EaseInQuad(t) + EaseOutQuad(1.0f - t), 1.0f, 1e-5f);
        EXPECT_NEAR(EaseInCubic(t) + EaseOutCubic(1.0f - t), 1.0f, 1e-5f);
    }
}
