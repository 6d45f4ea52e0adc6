// Transcendental functions built from IEEE 754's exactly rounded operations alone (+, -, *, /
// and square root), so they give the same bits on every processor, compiler and C library. The
// math library's own versions differ in their last bit between implementations, and even
// between processors under one implementation (some pick fused multiply-add variants at run
// time); the generators of the show's data must compute the same bytes everywhere.
//
// Accurate to a few units in the last place of a double. The float overloads compute in double
// and round once, which almost always gives the correctly rounded float. Compile callers with
// -ffp-contract=off: a fused multiply-add rounds differently from the two operations it replaces.
#pragma once

namespace portable {

double sin(double x);
double cos(double x);
double exp(double x);
double exp2(double x);
double log(double x); // NaN below zero, minus infinity at zero
double log2(double x);
double pow(double x, double y);   // negative x only with a whole y
double atan2(double y, double x); // in [-pi, pi], by the signs of both

inline float sin(float x) { return float(sin(double(x))); }
inline float cos(float x) { return float(cos(double(x))); }
inline float exp(float x) { return float(exp(double(x))); }
inline float exp2(float x) { return float(exp2(double(x))); }
inline float log(float x) { return float(log(double(x))); }
inline float log2(float x) { return float(log2(double(x))); }
inline float pow(float x, float y) { return float(pow(double(x), double(y))); }
inline float atan2(float y, float x) { return float(atan2(double(y), double(x))); }

} // namespace portable
