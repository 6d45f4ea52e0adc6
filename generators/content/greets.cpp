// "greets": greetings to befriended (invented) groups, over dimmed copper bars and stars.
#include <cmath>
#include <string>

#include "content/font.h"
#include "content/pictures.h"

namespace {

// Even indices go to the left column and odd ones to the right, two names per 40-pixel row.
constexpr const char* groups[] = {
    "SPROKKEL",
    "NOCTILUX",
    "VANTABLUR",
    "KOBALT VIER",
    "GRIMPIXEL",
    "ZINKWIT",
    "MOERASLICHT",
    "ORBITAL HAVER",
    "KNIPPERLICHT",
    "QUASIPOP",
    "FLUXWERK",
    "DE ZEVEN BITS",
};
constexpr int group_count = int(sizeof groups / sizeof groups[0]);
constexpr float name_unit = 3.6f;
// The radii are stroke half-widths in pixels, compared directly against the distance fields.
constexpr float name_radius = 1.6f;
constexpr float head_unit = 9.0f;
constexpr float head_radius = 4.5f;

// One copper bar: a bright core fading to its edges, in the bar's colour.
Vec3 copper(float y, float centre, Vec3 colour)
{
    // Bars are 14 pixels each side of their centre and contribute nothing beyond that.
    float t = std::fabs(y - centre) / 14.0f;
    if (t > 1.0f)
        return vec3(0.0f);
    // At the centre, s 1 gives the full colour plus 0.5 white. At 7 pixels, s 0.75 gives the
    // colour times 0.5625 and only about 0.03 white.
    float s = 1.0f - t * t;
    return colour * (s * s) + vec3(portable::pow(s, 12.0f) * 0.5f);
}

} // namespace

Image draw_greets()
{
    Canvas c = make_canvas(picture_w, picture_h);
    const Vec3 bar_colours[] = {{1.0f, 0.2f, 0.1f}, {1.0f, 0.6f, 0.05f}, {0.3f, 1.0f, 0.2f},
        {0.1f, 0.6f, 1.0f}, {0.5f, 0.2f, 1.0f}, {1.0f, 0.2f, 0.7f}};
    for (int y = 0; y < picture_h; ++y) {
        // Bars are horizontal, so each row is computed once and copied across.
        Vec3 row = mix(Vec3{0.0f, 0.0f, 0.04f}, Vec3{0.03f, 0.0f, 0.06f}, float(y) / picture_h);
        // The bars follow a sine, as if caught mid-swing.
        for (int b = 0; b < 6; ++b) {
            // The centres stay between y 50 and 450.
            float centre = 250.0f + 200.0f * portable::sin(float(b) * 1.1f + 0.3f);
            row += copper(float(y), centre, bar_colours[b]) * 0.35f;
        }
        for (int x = 0; x < picture_w; ++x)
            canvas_at(c, x, y) = row;
    }
    // The fixed seed makes the same 400 stars every run. Cubing the random value keeps most of
    // them faint.
    Rng rng{777};
    for (int i = 0; i < 400; ++i) {
        int x = int(rng_range(rng, 0, picture_w)), y = int(rng_range(rng, 0, picture_h));
        canvas_at(c, x, y) += vec3(portable::pow(rng_float(rng), 3.0f) * 0.9f);
    }

    // The heading's reach of 30 leaves room for its glow. The names need only their radius plus 3.
    DistanceField head = make_distance_field(picture_w, picture_h, 30.0f);
    const std::string heading = "GREETINGS";
    draw_segments(
        head, layout_text(heading, (picture_w - measure_text(heading, head_unit)) * 0.5f, 40.0f, head_unit));
    DistanceField names = make_distance_field(picture_w, picture_h, 8.0f);
    for (int i = 0; i < group_count; ++i) {
        float column_centre = (i & 1) ? picture_w * 0.73f : picture_w * 0.27f;
        // The last pair, indices 10 and 11, lands at y 350, above the closing line at 420.
        float y = 150.0f + float(i / 2) * 40.0f;
        draw_segments(names,
            layout_text(groups[i], column_centre - measure_text(groups[i], name_unit) * 0.5f, y, name_unit));
    }
    const std::string closing = "AND EVERYONE WE FORGOT";
    draw_segments(
        names, layout_text(closing, (picture_w - measure_text(closing, 3.0f)) * 0.5f, 420.0f, 3.0f));

    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3& px = canvas_at(c, x, y);
            float d = field_at(head, x, y);
            // Heading: a dark border, then the letters in an ice gradient with a glow.
            px = px * (0.3f + 0.7f * smoothstep(head_radius, head_radius + 6.0f, d));
            // The glow lights only outside the stroke and fades as exp(-0.15 per pixel).
            px += Vec3{0.2f, 0.5f, 1.0f}
                * (0.35f * portable::exp(-std::fmax(d - head_radius, 0.0f) * 0.15f)
                    * (d > head_radius ? 1.0f : 0.0f));
            // The ice gradient runs over the heading's height, from y 36 to 98.
            float v = clamp01((float(y) - 36.0f) / 62.0f);
            Vec3 ice = mix(Vec3{1.2f, 1.2f, 1.3f}, Vec3{0.1f, 0.45f, 1.0f}, v);
            // Coverage is full up to d 4 and zero from d 5, so the edge is one pixel wide.
            px = mix(px, ice, clamp01(head_radius + 0.5f - d));
            float e = field_at(names, x, y);
            px = px * (0.25f + 0.75f * smoothstep(name_radius, name_radius + 3.0f, e));
            float w = clamp01((float(y) - 140.0f) / 300.0f);
            Vec3 ink = mix(Vec3{1.2f, 1.1f, 0.7f}, Vec3{1.1f, 0.6f, 0.9f}, w);
            px = mix(px, ink, clamp01(name_radius + 0.5f - e));
        }
    // Tonemapping at exposure 1 compresses the ice and ink colours above 1.
    return tonemap_canvas(c, 1.0f);
}
