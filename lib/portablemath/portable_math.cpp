// Each function reduces its argument to a small interval with exact or nearly exact steps and
// sums a truncated series there (Taylor's, or the arctangent's and inverse hyperbolic tangent's);
// the series are long enough that the first term left out is below a double's last place.
#include "portablemath/portable_math.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace portable {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

constexpr double pi = 0x1.921fb54442d18p+1;
constexpr double half_pi = 0x1.921fb54442d18p+0;
constexpr double quarter_pi = 0x1.921fb54442d18p-1;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
// pi / 2 in three parts of at most 33 bits: k times a part is exact for k below 2^20.
constexpr double half_pi_1 = 0x1.921fb544p+0;
constexpr double half_pi_2 = 0x1.0b4611a6p-34;
constexpr double half_pi_3 = 0x1.3198a2ep-69;
constexpr double ln2 = 0x1.62e42fefa39efp-1;
// ln 2 in a 32-bit head, whose multiples by an exponent are exact, and the rest.
constexpr double ln2_head = 0x1.62e42feep-1;
constexpr double ln2_tail = 0x1.a39ef35793c76p-33;
constexpr double inverse_ln2 = 0x1.71547652b82fep+0;
constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double tan_eighth_pi = 0x1.a827999fcef32p-2; // sqrt 2 - 1

// 1 / n!, exact up to the division: n! itself is exact in a double up to 18!.
constexpr double inverse_factorial(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return 1.0 / f;
}

// Series coefficients, highest power first, computed once by the compiler.
template <int Terms, typename Term>
constexpr std::array<double, Terms> coefficients(Term term)
{
    std::array<double, Terms> c{};
    for (int n = 0; n < Terms; ++n)
        c[size_t(Terms - 1 - n)] = term(n);
    return c;
}
constexpr double alternate(int n) { return (n & 1) ? -1.0 : 1.0; }
constexpr auto sin_series = coefficients<9>([](int n) { return alternate(n) * inverse_factorial(2 * n + 1); });
constexpr auto cos_series = coefficients<10>([](int n) { return alternate(n) * inverse_factorial(2 * n); });
constexpr auto exp_series = coefficients<14>([](int n) { return inverse_factorial(n); });
constexpr auto atanh_series = coefficients<12>([](int n) { return 1.0 / (2 * n + 1); });
constexpr auto atan_series = coefficients<12>([](int n) { return alternate(n) / (2 * n + 1); });

template <size_t Terms> double horner(const std::array<double, Terms>& c, double z)
{
    double p = 0.0;
#pragma GCC unroll 16
    for (double k : c)
        p = p * z + k;
    return p;
}

// v rounded to the nearest whole number (ties to even), for |v| below 2^51: adding 1.5 * 2^52
// leaves no bits below the units, and subtracting it again is exact. Unlike std::nearbyint it
// needs no rounding instruction of the processor's, nor a call into the C library.
double nearest_whole(double v)
{
    constexpr double shifter = 0x1.8p52;
    return (v + shifter) - shifter;
}

// 2^k for k in [-1022, 1023], straight from the exponent bits.
double power_of_two(int k)
{
    return std::bit_cast<double>(uint64_t(k + 1023) << 52);
}

// p * 2^k for k in [-1100, 2046], rounded once.
double scale(double p, int k)
{
    if (k > 1023)
        return p * power_of_two(1023) * power_of_two(k - 1023);
    if (k < -1022)
        return p * power_of_two(k + 1000) * power_of_two(-1000); // the first product is exact
    return p * power_of_two(k);
}

// sin r and cos r for |r| <= pi / 4 (a little more does no harm): Taylor to r^17 and r^18.
double sin_near_zero(double r)
{
    return r * horner(sin_series, r * r);
}

double cos_near_zero(double r)
{
    return horner(cos_series, r * r);
}

// x = k pi/2 + r with |r| <= pi / 4 (and a rounding); returns k mod 4. Beyond |x| of about
// 10^6 the reduction loses accuracy, and beyond 2^51 all of it, but never determinism.
int quarter_turns(double x, double& r)
{
    double k = nearest_whole(x * two_over_pi);
    r = ((x - k * half_pi_1) - k * half_pi_2) - k * half_pi_3;
    return int(k - 4.0 * nearest_whole(k * 0.25)) & 3; // the difference is small and whole
}

// e^r for |r| <= ln 2 / 2 (a little more does no harm): Taylor to r^13.
double exp_near_zero(double r)
{
    return horner(exp_series, r);
}

// x = 2^e m with m in [sqrt 1/2, sqrt 2]; returns ln m. x must be positive and finite.
double split_log(double x, int& e)
{
    e = 0;
    if (x < 0x1p-1022) { // subnormal: make it normal first
        x *= 0x1p54;
        e = -54;
    }
    uint64_t bits = std::bit_cast<uint64_t>(x);
    e += int(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m > sqrt2) {
        m *= 0.5;
        ++e;
    }
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172: the series to s^23.
    double f = m - 1.0; // exact
    double s = f / (2.0 + f);
    return 2.0 * s * horner(atanh_series, s * s);
}

// Both logarithms outside the positive finite numbers: NaN below zero, minus infinity at zero,
// infinity at infinity. False for the numbers split_log takes.
bool logarithm_edge(double x, double& answer)
{
    if (x != x || x < 0.0)
        answer = not_a_number;
    else if (x == 0.0)
        answer = -infinity;
    else if (x == infinity)
        answer = x;
    else
        return false;
    return true;
}

// atan t for |t| <= tan pi/8: the angle halved once, atan t = 2 atan(t / (1 + sqrt(1 + t^2))),
// leaves |u| <= 0.2, where the series to u^23 suffices.
double atan_near_zero(double t)
{
    double u = t / (1.0 + std::sqrt(1.0 + t * t));
    return 2.0 * u * horner(atan_series, u * u);
}

// atan t for t in [0, 1].
double atan_unit(double t)
{
    if (t <= tan_eighth_pi)
        return atan_near_zero(t);
    return quarter_pi + atan_near_zero((t - 1.0) / (t + 1.0));
}

} // namespace

double sin(double x)
{
    if (!(std::fabs(x) < infinity))
        return not_a_number;
    double r;
    switch (quarter_turns(x, r)) {
    case 0:
        return sin_near_zero(r);
    case 1:
        return cos_near_zero(r);
    case 2:
        return -sin_near_zero(r);
    default:
        return -cos_near_zero(r);
    }
}

double cos(double x)
{
    if (!(std::fabs(x) < infinity))
        return not_a_number;
    double r;
    switch (quarter_turns(x, r)) {
    case 0:
        return cos_near_zero(r);
    case 1:
        return -sin_near_zero(r);
    case 2:
        return -cos_near_zero(r);
    default:
        return sin_near_zero(r);
    }
}

double exp(double x)
{
    if (x != x)
        return x;
    if (x > 709.79)
        return infinity;
    if (x < -745.2)
        return 0.0;
    double k = nearest_whole(x * inverse_ln2);
    double r = (x - k * ln2_head) - k * ln2_tail;
    return scale(exp_near_zero(r), int(k));
}

double exp2(double x)
{
    if (x != x)
        return x;
    if (x >= 1024.0)
        return infinity;
    if (x < -1075.0)
        return 0.0;
    double k = nearest_whole(x);
    return scale(exp_near_zero((x - k) * ln2), int(k));
}

double log(double x)
{
    double edge;
    if (logarithm_edge(x, edge))
        return edge;
    int e;
    double ln_m = split_log(x, e);
    return e * ln2_head + (e * ln2_tail + ln_m);
}

double log2(double x)
{
    double edge;
    if (logarithm_edge(x, edge))
        return edge;
    int e;
    double ln_m = split_log(x, e);
    return e + ln_m * inverse_ln2; // exact for powers of two
}

double pow(double x, double y)
{
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (x != x || y != y)
        return not_a_number;
    if (x < 0.0) {
        if (std::floor(y) != y)
            return not_a_number;
        double magnitude = pow(-x, y);
        return std::fmod(y, 2.0) != 0.0 ? -magnitude : magnitude;
    }
    if (x == 0.0)
        return y > 0.0 ? 0.0 : infinity;
    if (x == infinity)
        return y > 0.0 ? infinity : 0.0;
    return exp2(y * log2(x));
}

double atan2(double y, double x)
{
    if (x != x || y != y)
        return not_a_number;
    double ax = std::fabs(x), ay = std::fabs(y), a;
    if (ax == infinity && ay == infinity)
        a = quarter_pi;
    else if (ay <= ax)
        a = ax == 0.0 ? 0.0 : atan_unit(ay / ax);
    else
        a = half_pi - atan_unit(ax / ay);
    if (std::signbit(x))
        a = pi - a;
    return std::signbit(y) ? -a : a;
}

} // namespace portable
