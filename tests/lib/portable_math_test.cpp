// The portable transcendental functions: within a few units in the last place of the C library's
// over each function's range, exact where the answer is exact, and the C library's answers at
// the edges (zeros, infinities, NaN, signs).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "portablemath/portable_math.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

struct Sweep {
    const char* name;
    double (*portable_f)(double);
    double (*library_f)(double);
    double from, to;
    double tolerance; // relative, or absolute where the answer is below 1
};

double difference(double got, double want)
{
    if (got == want) // infinities too
        return 0.0;
    return std::fabs(got - want) / std::fmax(1.0, std::fabs(want));
}

// 200,001 arguments from `from` to `to`, with a pseudo-random offset so no grid lines up with
// the reductions' steps.
template <typename F> void sweep(double from, double to, F each)
{
    // The loop runs for i = 0..steps inclusive. The fixed seed makes every run test the same
    // arguments, so a failure reported at an argument reproduces.
    constexpr int steps = 200000;
    uint32_t noise = 12345;
    for (int i = 0; i <= steps; ++i) {
        // A linear congruential step on a 32-bit unsigned value, wrapping modulo 2^32.
        noise = noise * 1664525u + 1013904223u;
        // noise / 2^32 lies in [0, 1), so the jitter lies in [-0.5, 0.5) / steps. Each point moves
        // by at most half a grid step, and the sweep neither leaves gaps nor crosses its
        // neighbours.
        double jitter = (double(noise) / 4294967296.0 - 0.5) / steps;
        // Clamping to [0, 1] keeps the jittered ends from stepping outside the range. The first
        // and last points may therefore land exactly on `from` and `to`.
        double t = std::fmin(1.0, std::fmax(0.0, double(i) / steps + jitter));
        each(from + (to - from) * t);
    }
}

TEST(PortableMath, AgreesWithTheLibraryAcrossEachRange)
{
    // Tolerances are multiples of epsilon (2^-52), one unit in the last place at 1. Because
    // `difference` scales by |want| above 1, the same multiple applies at every magnitude.
    const double ulp = std::numeric_limits<double>::epsilon();
    const Sweep sweeps[] = {
        {"sin", portable::sin, [](double x) { return std::sin(x); }, -40.0, 40.0, 2 * ulp},
        {"sin far out", portable::sin, [](double x) { return std::sin(x); }, 1e4, 1e5, 2 * ulp},
        {"cos", portable::cos, [](double x) { return std::cos(x); }, -40.0, 40.0, 2 * ulp},
        {"exp", portable::exp, [](double x) { return std::exp(x); }, -700.0, 700.0, 4 * ulp},
        {"exp near 0", portable::exp, [](double x) { return std::exp(x); }, -1.0, 1.0, 2 * ulp},
        {"exp2", portable::exp2, [](double x) { return std::exp2(x); }, -1000.0, 1000.0, 4 * ulp},
        {"log", portable::log, [](double x) { return std::log(x); }, 1e-6, 1e6, 4 * ulp},
        {"log near 1", portable::log, [](double x) { return std::log(x); }, 0.5, 2.0, 4 * ulp},
        {"log2", portable::log2, [](double x) { return std::log2(x); }, 1e-6, 1e6, 4 * ulp},
    };
    // Only the worst difference and its argument are kept per row, so a failing row reports one
    // argument rather than thousands.
    for (const Sweep& s : sweeps) {
        double worst = 0.0, worst_at = 0.0;
        sweep(s.from, s.to, [&](double x) {
            double d = difference(s.portable_f(x), s.library_f(x));
            if (d > worst) {
                worst = d;
                worst_at = x;
            }
        });
        EXPECT_LE(worst, s.tolerance) << s.name << " at " << worst_at;
    }
}

TEST(PortableMath, TwoArgumentFunctionsAgreeWithTheLibrary)
{
    const double ulp = std::numeric_limits<double>::epsilon();
    double worst_atan2 = 0.0, worst_pow = 0.0;
    // atan2 around the whole circle at several radii; pow over bases and exponents of both signs.
    sweep(-4.0, 4.0, [&](double turn) {
        for (double radius : {1e-3, 1.0, 250.0}) {
            double y = radius * std::sin(turn * 3.14159), x = radius * std::cos(turn * 3.14159);
            worst_atan2 = std::fmax(worst_atan2, difference(portable::atan2(y, x), std::atan2(y, x)));
        }
    });
    sweep(0.0, 1.0, [&](double t) {
        // The base runs from 1e-3 to about 20. The exponent swings between -12 and 12 many times
        // over the sweep, so both signs meet small and large bases.
        double base = 1e-3 + t * 20.0, exponent = 12.0 * std::sin(t * 977.0);
        double want = std::pow(base, exponent);
        // This is plain relative error, not `difference`, because pow results such as 0.001^12 are
        // far below 1, where `difference` would measure absolute error and accept anything. `want`
        // is positive since the base is.
        worst_pow = std::fmax(worst_pow, std::fabs(portable::pow(base, exponent) - want) / want);
    });
    EXPECT_LE(worst_atan2, 4 * ulp);
    // pow goes through exp2(y log2 x): its error grows with |y log2 x|, here up to about 52.
    EXPECT_LE(worst_pow, 64 * ulp);
}

TEST(PortableMath, FloatsRoundToTheNearestOrNextFloat)
{
    // The float overloads round a double result once: at most one float step from the library.
    double worst = 0.0;
    sweep(-20.0, 20.0, [&](double v) {
        // Adding 1e-3f keeps the log and pow arguments strictly positive even when x is 0.
        float x = float(v), positive = std::fabs(x) + 1e-3f;
        const float pairs[][2] = {
            {portable::sin(x), std::sin(x)},
            {portable::cos(x), std::cos(x)},
            {portable::exp(x), std::exp(x)},
            {portable::log(positive), std::log(positive)},
            {portable::pow(positive, 0.45f), std::pow(positive, 0.45f)},
            {portable::atan2(x, 1.5f), std::atan2(x, 1.5f)},
        };
        for (const auto& p : pairs) {
            // One float step at the library's answer is the gap to the next float toward +∞, so a
            // ratio of 1 means one step off.
            float step = std::fabs(std::nextafter(p[1], std::numeric_limits<float>::infinity()) - p[1]);
            worst = std::fmax(worst, std::fabs(double(p[0]) - double(p[1])) / step);
        }
    });
    EXPECT_LE(worst, 1.0);
}

TEST(PortableMath, ExactWhereTheAnswerIsExact)
{
    EXPECT_EQ(portable::sin(0.0), 0.0);
    EXPECT_EQ(portable::cos(0.0), 1.0);
    EXPECT_EQ(portable::exp(0.0), 1.0);
    EXPECT_EQ(portable::log(1.0), 0.0);
    EXPECT_EQ(portable::atan2(0.0, 1.0), 0.0);
    // Covers every power of two from the smallest subnormal 2^-1074 to 2^1023, which is 2098
    // values. ASSERT stops at the first wrong k instead of reporting hundreds.
    for (int k = -1074; k <= 1023; ++k) {
        double power = std::ldexp(1.0, k);
        ASSERT_EQ(portable::exp2(double(k)), power) << k;
        ASSERT_EQ(portable::log2(power), double(k)) << k;
    }
    EXPECT_EQ(portable::pow(2.0, 10.0), 1024.0);
    // A negative base with an integer exponent takes its sign from the exponent's parity: (-2)^3 =
    // -8, while (-2)^2 = 4.
    EXPECT_EQ(portable::pow(-2.0, 3.0), -8.0);
    EXPECT_EQ(portable::pow(-2.0, 2.0), 4.0);
    EXPECT_EQ(portable::pow(7.5, 0.0), 1.0);
    // One raised to any power is 1, even when the exponent is huge.
    EXPECT_EQ(portable::pow(1.0, 1e300), 1.0);
}

TEST(PortableMath, EdgesAsTheLibraryHasThem)
{
    struct Case {
        const char* name;
        double got, want;
    };
    // π comes from the library's atan2 and is the reference for the atan2 edge cases.
    const double pi = std::atan2(0.0, -1.0);
    const Case cases[] = {
        {"exp(-inf)", portable::exp(-inf), 0.0},
        {"exp(inf)", portable::exp(inf), inf},
        {"exp(800)", portable::exp(800.0), inf},
        {"exp(-800)", portable::exp(-800.0), 0.0},
        {"exp(-740) / 2^-1074, a subnormal", portable::exp(-740.0) / 4.9e-324, std::exp(-740.0) / 4.9e-324},
        {"exp2(1024)", portable::exp2(1024.0), inf},
        {"exp2(-1080)", portable::exp2(-1080.0), 0.0},
        {"log(0)", portable::log(0.0), -inf},
        {"log(inf)", portable::log(inf), inf},
        {"log(smallest subnormal)", portable::log(4.9e-324), std::log(4.9e-324)},
        {"log2(0)", portable::log2(0.0), -inf},
        {"pow(0, 2)", portable::pow(0.0, 2.0), 0.0},
        {"pow(0, -1)", portable::pow(0.0, -1.0), inf},
        {"pow(inf, 0.5)", portable::pow(inf, 0.5), inf},
        {"pow(inf, -0.5)", portable::pow(inf, -0.5), 0.0},
        {"atan2(+0, -0)", portable::atan2(0.0, -0.0), pi},
        {"atan2(-0, -0)", portable::atan2(-0.0, -0.0), -pi},
        {"atan2(1, 0)", portable::atan2(1.0, 0.0), pi / 2},
        {"atan2(-1, 0)", portable::atan2(-1.0, 0.0), -pi / 2},
        {"atan2(inf, inf)", portable::atan2(inf, inf), pi / 4},
        {"atan2(1, -inf)", portable::atan2(1.0, -inf), pi},
    };
    // An infinity compared with a finite value gives an infinite difference and fails, so this
    // single check covers both infinite and finite expectations.
    for (const Case& c : cases)
        EXPECT_LE(difference(c.got, c.want), 2 * std::numeric_limits<double>::epsilon()) << c.name;
    // -0.0 == 0.0, so `difference` cannot see the sign of a zero result. The sign bit needs its
    // own check.
    EXPECT_TRUE(std::signbit(portable::atan2(-0.0, 1.0)));

    // Covers NaN results: trigonometry of infinities, NaN passing through, logs of negatives, and
    // a negative base to a non-integer power.
    const double nans[] = {portable::sin(inf), portable::cos(-inf), portable::sin(nan_value),
        portable::exp(nan_value), portable::log(-1.0), portable::log2(-inf), portable::pow(-2.0, 0.5),
        portable::pow(nan_value, 2.0), portable::atan2(nan_value, 1.0)};
    // These are checked apart from `difference` because NaN compares unequal to everything,
    // including NaN.
    for (double v : nans)
        EXPECT_TRUE(std::isnan(v)) << v;
}

} // namespace
