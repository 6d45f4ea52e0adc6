// The title picture: "ZELVORANT" in chrome tubes over a striped sun and a glowing perspective
// grid, with the group's credit beneath in neon.
#include <cmath>
#include <string>

#include "content/font.h"
#include "content/pictures.h"

namespace {

constexpr float horizon_y = 318.0f;
constexpr float title_unit = 11.0f; // pixels per font grid step
constexpr float tube_radius = 8.5f; // pixels
constexpr float credit_unit = 3.2f;
constexpr float credit_radius = 1.3f;

Vec3 backdrop(float x, float y)
{
    if (y < horizon_y) {
        float t = y / horizon_y;
        Vec3 col = mix(Vec3{0.01f, 0.0f, 0.04f}, Vec3{0.25f, 0.02f, 0.22f}, t * t);
        col = mix(col, Vec3{0.9f, 0.25f, 0.2f}, portable::pow(t, 10.0f));
        // The sun: a disc sitting on the horizon, yellow above, pink below, cut by widening gaps.
        float sx = x - 320.0f, sy = y - 250.0f;
        float d = std::sqrt(sx * sx + sy * sy);
        const float radius = 105.0f;
        if (d < radius + 1.0f) {
            float v = (y - (250.0f - radius)) / (2.0f * radius);
            Vec3 sun = mix(Vec3{1.6f, 1.2f, 0.25f}, Vec3{1.5f, 0.2f, 0.55f}, v);
            float cover = clamp01(radius + 0.5f - d);
            if (v > 0.45f) {
                float band = fract((v - 0.45f) * 11.0f);
                float gap = (v - 0.45f) * 0.9f;
                cover *= smoothstep(gap - 0.04f, gap + 0.04f, band);
            }
            col = mix(col, sun, cover);
        }
        col += Vec3{0.6f, 0.15f, 0.3f}
            * (0.6f * portable::exp(-std::fabs(d - radius) * 0.03f) * (d > radius ? 1.0f : 0.0f));
        return col;
    }
    // The floor: a grid seen in perspective, its lines a fixed fraction of a cell wide so they
    // thin out toward the horizon, fading into haze.
    float dy = y - horizon_y + 0.5f;
    float z = 60.0f / dy * 10.0f;
    float wx = (x - 320.0f) * z / 400.0f;
    float fx = std::fabs(fract(wx / 3.0f) - 0.5f) * 3.0f;
    float fz = std::fabs(fract(z / 3.0f + 0.2f) - 0.5f) * 3.0f;
    float width = 0.035f * z * 0.3f + 0.05f;
    float line = std::fmax(1.0f - smoothstep(0.0f, width, fx), 1.0f - smoothstep(0.0f, width * 1.5f, fz));
    float fade = portable::exp(-z * 0.012f);
    Vec3 floor_col = mix(Vec3{0.03f, 0.0f, 0.06f}, Vec3{0.3f, 0.05f, 0.25f}, 1.0f - fade);
    Vec3 glow = Vec3{1.2f, 0.2f, 1.0f} * (line * (0.3f + fade));
    return floor_col + glow;
}

// Chrome: a tube's surface mirrors a bright sky above a dark ground with a hot horizon line.
Vec3 chrome(Vec3 n)
{
    // Tilting the mirrored world a little gives the vertical strokes a gradient of their own.
    float up = -n.y * 0.85f - n.x * 0.4f + 0.12f;
    if (up > 0.0f)
        return mix(Vec3{1.4f, 1.3f, 1.4f}, Vec3{0.15f, 0.3f, 0.9f}, portable::pow(up, 0.6f));
    return mix(Vec3{1.5f, 0.7f, 0.25f}, Vec3{0.1f, 0.03f, 0.06f}, portable::pow(clamp01(-up * 1.5f), 0.6f));
}

} // namespace

Image draw_title()
{
    Canvas c = make_canvas(picture_w, picture_h);
    Rng rng{5551};
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3 sum = vec3(0.0f);
            for (int s = 0; s < 4; ++s)
                sum += backdrop(
                    float(x) + 0.25f + 0.5f * float(s & 1), float(y) + 0.25f + 0.5f * float(s >> 1));
            canvas_at(c, x, y) = sum * 0.25f;
        }
    for (int i = 0; i < 500; ++i) {
        int x = int(rng_range(rng, 0, picture_w)), y = int(rng_range(rng, 0, horizon_y * 0.8f));
        canvas_at(c, x, y) += vec3(portable::pow(rng_float(rng), 3.0f) * 0.8f);
    }

    const std::string title = "ZELVORANT";
    float tw = measure_text(title, title_unit);
    DistanceField big = make_distance_field(picture_w, picture_h, 40.0f);
    draw_segments(big, layout_text(title, (picture_w - tw) * 0.5f, 112.0f, title_unit));
    const std::string credit = "A TREVOSK PRODUCTION";
    float cw = measure_text(credit, credit_unit);
    DistanceField small = make_distance_field(picture_w, picture_h, 12.0f);
    draw_segments(small, layout_text(credit, (picture_w - cw) * 0.5f, 214.0f, credit_unit));

    const Vec3 light = normalize({-0.4f, -0.7f, 0.6f});
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3& px = canvas_at(c, x, y);
            float d = field_at(big, x, y);
            // Magenta halo behind the letters, then a dark rim that separates chrome from glow.
            px += Vec3{0.7f, 0.1f, 0.6f}
                * (0.8f * portable::exp(-std::fmax(d - tube_radius, 0.0f) * 0.12f)
                    * (d > tube_radius ? 1.0f : 0.0f));
            px = px * (0.25f + 0.75f * smoothstep(tube_radius, tube_radius + 3.0f, d));
            if (d < tube_radius + 0.5f) {
                float gx, gy;
                field_gradient(big, x, y, gx, gy);
                float g = std::sqrt(gx * gx + gy * gy) + 1e-6f;
                float t = clamp01(d / tube_radius);
                float nz = std::sqrt(std::fmax(0.0f, 1.0f - t * t));
                Vec3 n = normalize({gx / g * t, gy / g * t, nz + 1e-3f});
                Vec3 col = chrome(n);
                Vec3 half = normalize(light + Vec3{0, 0, 1});
                col += vec3(2.5f * portable::pow(std::fmax(0.0f, dot(n, half)), 50.0f));
                float cover = clamp01(tube_radius + 0.5f - d);
                px = mix(px, col, cover);
            }
            float e = field_at(small, x, y);
            px += Vec3{0.3f, 0.9f, 1.2f}
                * (clamp01(credit_radius + 0.5f - e) * 1.2f + 0.25f * portable::exp(-e * 0.5f));
        }
    return tonemap_canvas(c, 1.0f);
}
