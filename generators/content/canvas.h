// Pictures as the content generator draws them: float colour, small vector maths, noise and a
// seeded random source, so every picture comes out byte for byte the same on every build. The
// transcendental functions are the portable ones, never the math library's: those differ in
// their last bit from one processor or C library to the next.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "portablemath/portable_math.h"

constexpr int picture_w = 640;
constexpr int picture_h = 480;
constexpr float pi = 3.14159265358979f;

struct Vec3 {
    float x, y, z;
};

inline Vec3 vec3(float v) { return {v, v, v}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3 operator/(Vec3 a, float s) { return a * (1.0f / s); }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) { return a * (1.0f / length(a)); }
inline Vec3 reflect(Vec3 d, Vec3 n) { return d - n * (2.0f * dot(d, n)); }

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float fract(float v) { return v - std::floor(v); }

// Cosine palette: a + b cos(2 pi (c t + d)), the usual compact way to a smooth colour ramp.
Vec3 cosine_palette(float t, Vec3 a, Vec3 b, Vec3 c, Vec3 d);

// A float picture in linear light, top row first.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Vec3> pixels;
};

// 8-bit result, 0x00RRGGBB per pixel, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Canvas make_canvas(int width, int height);
inline Vec3& canvas_at(Canvas& c, int x, int y) { return c.pixels[size_t(y) * c.width + x]; }

// Filmic-ish compression of values above 1, then display gamma; `exposure` scales first.
Image tonemap_canvas(const Canvas& c, float exposure);
// Plain clamp and gamma for pictures drawn in display space already.
Image convert_canvas(const Canvas& c);
// Box-filtered reduction of an image to `width` x `height` (any ratio).
Image shrink_image(const Image& src, int width, int height);
Vec3 unpack_pixel(uint32_t p); // display-space 0..1
uint32_t pack_pixel(Vec3 display);

// Deterministic random numbers (splitmix64).
struct Rng {
    uint64_t state;
};
uint32_t rng_next(Rng& r);
float rng_float(Rng& r);                     // [0, 1)
float rng_range(Rng& r, float lo, float hi); // [lo, hi)
float rng_gauss(Rng& r);                     // standard normal (Box-Muller)

// Lattice value noise in [0, 1] and its fractal sum, seeded.
float hash2(int x, int y, uint32_t seed);
float value_noise(float x, float y, uint32_t seed);
float fbm(float x, float y, int octaves, uint32_t seed);
