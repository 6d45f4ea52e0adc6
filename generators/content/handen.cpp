// "handen": the demo tunnel. Every pixel maps to an angle and a depth on the inside of a bending
// pipe lined with bevelled metal panels and strip lights, glowing toward its far end.
#include <cmath>

#include "content/pictures.h"

namespace {

constexpr float panels_around = 16.0f;

struct Surface {
    Vec3 colour;
    float glow;
};

// The wall at (around, along), both in panel units.
Surface wall(float around, float along)
{
    float u = fract(around), v = fract(along);
    int col = int(std::floor(around)), row = int(std::floor(along));
    float edge = std::fmin(std::fmin(u, 1.0f - u), std::fmin(v, 1.0f - v));
    // Bevel: bright on the upper-left rim, dark on the lower-right one.
    float bevel = smoothstep(0.0f, 0.08f, edge);
    float rim_light = (u < 0.08f || v < 0.08f) ? 0.8f : -0.5f;
    float grime = fbm(around * 3.0f, along * 3.0f, 4, 31);
    Vec3 metal = mix(Vec3{0.1f, 0.11f, 0.13f}, Vec3{0.3f, 0.3f, 0.34f}, grime);
    if (((col + row) & 3) == 0)
        metal = metal * Vec3{0.8f, 0.55f, 0.4f}; // a few rusty plates
    Vec3 colour = metal * (bevel + (1.0f - bevel) * (1.0f + rim_light));
    // Rivets at the panel corners.
    float du = std::fmin(u, 1.0f - u) - 0.14f, dv = std::fmin(v, 1.0f - v) - 0.14f;
    if (du * du + dv * dv < 0.0016f)
        colour = colour * 1.6f;
    float glow = 0.0f;
    // Every fourth ring of panels carries a light strip in its middle.
    if ((row & 3) == 0) {
        float strip = std::fabs(v - 0.5f);
        glow = (1.0f - smoothstep(0.03f, 0.06f, strip)) * ((col & 1) ? 1.0f : 0.7f);
    }
    return {colour, glow};
}

} // namespace

Image draw_handen()
{
    Canvas c = make_canvas(picture_w, picture_h);
    const Vec3 light_colour = {0.3f, 0.8f, 1.4f};
    const Vec3 end_colour = {1.4f, 1.1f, 0.8f};
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3 sum = vec3(0.0f);
            for (int s = 0; s < 4; ++s) {
                float px = float(x) + 0.25f + 0.5f * float(s & 1), py = float(y) + 0.25f + 0.5f * float(s >> 1);
                float dx = (px - picture_w * 0.5f) / (picture_h * 0.5f);
                float dy = (py - picture_h * 0.5f) / (picture_h * 0.5f);
                // The far end sits a little up and to the right of the centre.
                float ex = dx - 0.12f, ey = dy + 0.08f;
                float r = std::sqrt(ex * ex + ey * ey);
                float depth = 0.6f / (r + 1e-4f);
                float angle = portable::atan2(ey, ex) / (2.0f * pi) + 0.5f;
                Surface sf = wall(angle * panels_around, depth * 5.0f);
                // Each wall point is lit mostly by the nearest light ring, then fades with depth.
                float along = depth * 5.0f - 0.5f;
                float m = along - 4.0f * std::floor(along / 4.0f);
                float ring = std::fmin(m, 4.0f - m);
                float fall = portable::exp(-depth * 0.25f);
                Vec3 lit = vec3(0.12f) + light_colour * (0.9f * portable::exp(-ring * 1.4f))
                    + end_colour * (0.25f * portable::exp(-r * 4.0f));
                Vec3 col = sf.colour * lit * fall + light_colour * (sf.glow * (0.4f + 1.4f * fall));
                float haze = 1.0f - portable::exp(-depth * 0.35f);
                col = mix(col, Vec3{0.02f, 0.03f, 0.06f}, haze * 0.8f);
                // The far end burns bright.
                col += end_colour * (0.0025f / (r * r + 0.002f));
                sum += col;
            }
            float vx = float(x) / picture_w - 0.5f, vy = float(y) / picture_h - 0.5f;
            canvas_at(c, x, y) = sum * 0.25f * (1.0f - 0.6f * (vx * vx + vy * vy));
        }
    return tonemap_canvas(c, 1.0f);
}
