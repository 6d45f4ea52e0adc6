// "trevosk": the group's logo. Thick bevelled letters filled with a sunset gradient and a
// chrome band, outlined and dropped onto a burst of light, mirrored in a dark floor.
#include <cmath>
#include <string>

#include "content/font.h"
#include "content/pictures.h"

namespace {

constexpr float logo_unit = 14.0f;
constexpr float logo_radius = 11.0f;
constexpr float bevel = 6.0f;
constexpr float logo_top = 150.0f;
constexpr float floor_y = logo_top + 6.0f * logo_unit + logo_radius + 14.0f; // where the mirror starts
constexpr float shadow_dx = 7.0f, shadow_dy = 9.0f;

struct Paint {
    Vec3 colour;
    float cover;
};

// The logo's own colour at (x, y), and how much of the pixel it covers.
Paint shade_logo(const DistanceField& f, int x, int y)
{
    float d = field_at(f, x, y);
    float outline = logo_radius + 2.5f;
    if (d > outline + 1.0f)
        return {vec3(0.0f), 0.0f};
    float cover = clamp01(outline + 0.5f - d);
    if (d > logo_radius)
        return {Vec3{0.02f, 0.01f, 0.03f}, cover}; // the dark outline
    float gx, gy;
    field_gradient(f, x, y, gx, gy);
    float g = std::sqrt(gx * gx + gy * gy) + 1e-6f;
    float in_bevel = smoothstep(logo_radius - bevel, logo_radius, d);
    Vec3 n = normalize({gx / g * in_bevel * 1.2f, gy / g * in_bevel * 1.2f, 1.0f});
    // Fill by height within the letters: gold at the top, through orange to a deep red.
    float v = clamp01((float(y) - (logo_top - logo_radius)) / (6.0f * logo_unit + 2.0f * logo_radius));
    Vec3 fill = v < 0.5f ? mix(Vec3{1.0f, 0.78f, 0.12f}, Vec3{0.95f, 0.22f, 0.01f}, v * 2.0f)
                         : mix(Vec3{0.95f, 0.22f, 0.01f}, Vec3{0.3f, 0.0f, 0.12f}, (v - 0.5f) * 2.0f);
    // A thin chrome band across the middle, the way logos were painted.
    float band = 1.0f - smoothstep(0.0f, 0.025f, std::fabs(v - 0.47f));
    fill = mix(fill, Vec3{1.0f, 1.0f, 1.0f}, band * 0.8f);
    const Vec3 light = normalize({-0.5f, -0.7f, 0.5f});
    float diffuse = 0.55f + 0.6f * dot(n, light);
    Vec3 half = normalize(light + Vec3{0, 0, 1});
    float spec = portable::pow(std::fmax(0.0f, dot(n, half)), 30.0f) * in_bevel;
    return {fill * diffuse + vec3(spec * 1.2f), cover};
}

} // namespace

Image draw_trevosk()
{
    Canvas c = make_canvas(picture_w, picture_h);
    const float cx = picture_w * 0.5f, cy = logo_top + 3.0f * logo_unit;
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            float dx = float(x) - cx, dy = float(y) - cy;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = portable::atan2(dy, dx);
            // A burst of rays behind the logo, softened so they do not alias.
            float rays = 0.5f + 0.5f * portable::cos(a * 18.0f);
            rays = smoothstep(0.3f, 0.9f, rays) * portable::exp(-r * 0.004f);
            Vec3 col = mix(Vec3{0.04f, 0.015f, 0.1f}, Vec3{0.0f, 0.0f, 0.01f}, clamp01(r / 420.0f));
            col += Vec3{0.12f, 0.04f, 0.25f} * (rays * 0.6f);
            col += Vec3{0.6f, 0.25f, 0.7f} * (0.45f * portable::exp(-r * 0.01f));
            canvas_at(c, x, y) = col;
        }

    const std::string name = "TREVOSK";
    float w = measure_text(name, logo_unit);
    DistanceField f = make_distance_field(picture_w, picture_h, 24.0f);
    draw_segments(f, layout_text(name, (picture_w - w) * 0.5f, logo_top, logo_unit));

    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3& px = canvas_at(c, x, y);
            if (float(y) < floor_y) {
                // Soft drop shadow from the field at an offset.
                int sx = x - int(shadow_dx), sy = y - int(shadow_dy);
                if (sx >= 0 && sy >= 0) {
                    float sd = field_at(f, sx, sy);
                    px = px
                        * (1.0f - 0.75f * (1.0f - smoothstep(logo_radius - 2.0f, logo_radius + 10.0f, sd)));
                }
                Paint p = shade_logo(f, x, y);
                px = mix(px, p.colour, p.cover);
            } else {
                // The floor mirrors the logo, darker and fading with distance from the edge.
                float depth = float(y) - floor_y;
                int my = int(floor_y - depth - 1.0f);
                Vec3 floor_col
                    = Vec3{0.02f, 0.01f, 0.05f} + Vec3{0.1f, 0.04f, 0.15f} * portable::exp(-depth * 0.03f);
                px = mix(px, floor_col, 0.85f);
                if (my >= 0) {
                    Paint p = shade_logo(f, x, my);
                    px = mix(px, p.colour * 0.35f, p.cover * portable::exp(-depth * 0.025f));
                }
            }
        }

    const std::string tag = "PIXELS . NOISE . CODE";
    float tw = measure_text(tag, 3.0f);
    DistanceField t = make_distance_field(picture_w, picture_h, 10.0f);
    draw_segments(t, layout_text(tag, (picture_w - tw) * 0.5f, 392.0f, 3.0f));
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            float e = field_at(t, x, y);
            canvas_at(c, x, y) += Vec3{1.0f, 0.75f, 0.4f} * (clamp01(1.6f - e) + 0.15f * portable::exp(-e * 0.6f));
        }
    return tonemap_canvas(c, 1.0f);
}
