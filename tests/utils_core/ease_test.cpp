/*
 * Checks the easing curves from three sides: the name and index lookups, selected values and
 * symmetries, and a comparison with closed forms computed in double precision. The reference
 * functions do not call the curves under test. The last test joins the two sets by name, looking
 * up each kReference entry with FindEaseCurve and evaluating both functions at the same points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QualtroUtils/EaseCurves.h"

TEST(EaseCurves, NamesAndLookup)
{
    // The order matters: a name's position is the index that FindEaseCurveIndex returns and
    // GetEaseCurve takes. "outSin" stands at position 14, so GetEaseCurve(14) must be EaseOutSin
    // below.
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
    // Lookup is exact: case counts, and the prefix "inQua" does not match "inQuad". Unknown, empty
    // and null names give -1 instead of a default curve.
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
    // The bare formula 1 - 2^(-10t) gives only about 0.99902 at t = 1, so an exact 1 needs the
    // special case.
    EXPECT_EQ(EaseOutExpo(1.0f), 1.0f);
    for (auto f : {EaseInOutExpo, EaseInElastic, EaseOutElastic, EaseInOutElastic}) {
        EXPECT_EQ(f(0.0f), 0.0f);
        EXPECT_EQ(f(1.0f), 1.0f);
    }
}

TEST(EaseCurves, KnownValues)
{
    // 0.5 lies between 1/2.75 and 2/2.75, so the second arc applies: 7.5625 * 0.0454545^2 + 0.75 =
    // 0.015625 + 0.75 = 0.765625.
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
    // With c = 1.70158 * 1.525 = 2.59491 and u = 0.48, the first half gives 0.2304 * (3.59491 *
    // 0.48 - 2.59491) / 2, about -0.1. t = 0.76 mirrors this to 1.1.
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

namespace {

// The curves in closed form, in double precision with the exact constants.
const double kPi = 3.14159265358979323846;
const double kBack = 1.70158;

// Since d * d equals n, the first arc reaches exactly 1 at t = 1/d. The later arcs also meet at 1,
// and the last one ends there at t = 1, so the pieces join without a jump.
double RefOutBounce(double t)
{
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d)
        return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
    if (t < 2.5 / d)
        return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
    return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}

// The quarter-period shift makes the sine -1 at x = 0, so the out form starts at 2^0 * -1 + 1 = 0.
double RefElastic(double x, double period)
{
    return std::sin((x - period / 4) * 2 * kPi / period);
}

struct RefCurve {
    const char* name;
    double (*f)(double);
};

const RefCurve kReference[EASE_CURVE_COUNT] = {
    {"linear", [](double t) { return t; }},
    {"inQuad", [](double t) { return t * t; }},
    {"outQuad", [](double t) { return 1 - (1 - t) * (1 - t); }},
    {"inEaseOutQuad", [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2) / 2; }},
    {"inCubic", [](double t) { return t * t * t; }},
    {"outCubic", [](double t) { return 1 - std::pow(1 - t, 3); }},
    {"inEaseOutCubic", [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; }},
    {"inExpo", [](double t) { return std::pow(2.0, 10 * t - 10); }},
    {"outExpo", [](double t) { return 1 - std::pow(2.0, -10 * t); }},
    {"inEaseOutExpo",
     [](double t) { return t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, 10 - 20 * t)) / 2; }},
    {"inCirc", [](double t) { return 1 - std::sqrt(1 - t * t); }},
    {"outCirc", [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
    {"inEaseOutCirc",
     [](double t) {
         return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(2 - 2 * t, 2)) + 1) / 2;
     }},
    {"inSin", [](double t) { return 1 - std::cos(t * kPi / 2); }},
    {"outSin", [](double t) { return std::sin(t * kPi / 2); }},
    {"inEaseOutSin", [](double t) { return (1 - std::cos(kPi * t)) / 2; }},
    {"outBounce", RefOutBounce},
    {"inBounce", [](double t) { return 1 - RefOutBounce(1 - t); }},
    {"inEaseOutBounce",
     [](double t) { return t < 0.5 ? (1 - RefOutBounce(1 - 2 * t)) / 2 : (1 + RefOutBounce(2 * t - 1)) / 2; }},
    {"inBack", [](double t) { return (kBack + 1) * t * t * t - kBack * t * t; }},
    {"outBack", [](double t) { return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2); }},
    {"inEaseOutBack",
     [](double t) {
         const double c = kBack * 1.525;
         double u = 2 * t;
         if (u < 1)
             return u * u * ((c + 1) * u - c) / 2;
         // The halves meet in the middle: u = 1 takes this branch, becomes -1 and gives (-(c + 1)
         // + c + 2) / 2 = 0.5.
         u -= 2;
         return (u * u * ((c + 1) * u + c) + 2) / 2;
     }},
    {"inElastic", [](double t) { return -std::pow(2.0, 10 * (t - 1)) * RefElastic(t - 1, 0.3); }},
    {"outElastic", [](double t) { return std::pow(2.0, -10 * t) * RefElastic(t, 0.3) + 1; }},
    {"inEaseOutElastic",
     [](double t) {
         double e = 2 * t - 1;
         return e < 0 ? -0.5 * std::pow(2.0, 10 * e) * RefElastic(e, 0.45)
                      : 0.5 * std::pow(2.0, -10 * e) * RefElastic(e, 0.45) + 1;
     }},
};

}  // namespace

TEST(EaseCurves, EveryCurveMatchesItsClosedForm)
{
    // The ends 0 and 1 are left out because the reference forms do not special-case them: inExpo
    // gives 2^-10 at t = 0, far outside the 2e-5 tolerance. 0.5 is included because the two-part
    // curves change branch there.
    const float points[] = {0.05f, 0.2f, 0.3f, 0.45f, 0.5f, 0.55f, 0.7f, 0.8f, 0.95f};
    for (const RefCurve& ref : kReference) {
        EaseCurveProc f = FindEaseCurve(ref.name);
        ASSERT_NE(f, nullptr) << ref.name;
        for (float t : points)
            EXPECT_NEAR(f(t), ref.f(t), 2e-5) << ref.name << " at " << t;
    }
}
