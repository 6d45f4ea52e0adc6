// "legnu": a fractal landscape of ridged mountains, snow and lakes under a late sky, drawn the
// voxel-landscape way: each screen column walks into a height map from near to far and fills
// whatever rises above what is drawn already. Rendered at twice the size and reduced.
#include <cmath>
#include <vector>

#include "content/pictures.h"

namespace {

// The map spans 512 world units per side: x runs from -256 to 255.5 and z from 0 to 511.5.
constexpr int map_size = 1024;      // height map samples per side
constexpr float map_spacing = 0.5f; // world units per sample
constexpr float water_level = 6.0f;
constexpr uint32_t terrain_seed = 1234;

struct HeightMap {
    // The samples are row-major, one row per z sample, map_size by map_size once built.
    std::vector<float> h;
};

// Ridged fractal: sharp crests where the noise crosses its middle, rounded valleys between.
float terrain_height(float x, float z)
{
    // Each octave's ridge is scaled by a weight taken from the previous octave, so fine ridges
    // grow mostly on crests. In the first octave, n = 0.25 gives ridge 0.5, squared to 0.25, and
    // the next weight is 0.4.
    float sum = 0.0f, amp = 1.0f, freq = 0.012f, weight = 1.0f;
    for (int i = 0; i < 7; ++i) {
        float n = value_noise(x * freq, z * freq, terrain_seed + uint32_t(i));
        float ridge = 1.0f - std::fabs(2.0f * n - 1.0f);
        ridge *= ridge * weight;
        weight = clamp01(ridge * 1.6f);
        sum += ridge * amp;
        amp *= 0.5f;
        freq *= 2.03f;
    }
    float broad = fbm(x * 0.004f, z * 0.004f, 3, terrain_seed + 99);
    // Broad noise scales the whole relief, and the -4 offset lets valley floors sink below
    // water_level to form lakes.
    return sum * 26.0f * (0.35f + broad) - 4.0f;
}

HeightMap build_height_map()
{
    HeightMap m;
    m.h.resize(size_t(map_size) * map_size);
    // Column i is shifted by half the map so x runs symmetric about zero, while z starts at zero.
    for (int j = 0; j < map_size; ++j)
        for (int i = 0; i < map_size; ++i)
            m.h[size_t(j) * map_size + i]
                = terrain_height((float(i) - map_size / 2) * map_spacing, float(j) * map_spacing);
    return m;
}

// This is a bilinear lookup; positions off the map are clamped to its edge, so the terrain there
// continues the border samples.
float sample(const HeightMap& m, float x, float z)
{
    float fx = x / map_spacing + map_size / 2, fz = z / map_spacing;
    if (fx < 0.0f)
        fx = 0.0f;
    if (fz < 0.0f)
        fz = 0.0f;
    // Clamping to map_size - 2 keeps p[map_size + 1] inside the vector; at the clamp, tx is zero.
    if (fx > map_size - 2)
        fx = map_size - 2;
    if (fz > map_size - 2)
        fz = map_size - 2;
    int ix = int(fx), iz = int(fz);
    float tx = fx - float(ix), tz = fz - float(iz);
    const float* p = &m.h[size_t(iz) * map_size + ix];
    return mix(mix(p[0], p[1], tx), mix(p[map_size], p[map_size + 1], tx), tz);
}

const Vec3 sun_dir = normalize({0.6f, 0.35f, 0.75f});

Vec3 sky(float up, float side)
{
    Vec3 horizon = {0.85f, 0.66f, 0.48f};
    Vec3 zenith = {0.06f, 0.17f, 0.5f};
    Vec3 col = mix(horizon, zenith, portable::pow(clamp01(up * 1.4f), 0.4f));
    // up and side are ray slopes per unit forward, so this is the view direction used for the sun
    // glow.
    Vec3 d = normalize({side, up, 1.0f});
    float sd = std::fmax(0.0f, dot(d, sun_dir));
    col += Vec3{1.0f, 0.7f, 0.4f} * (0.5f * portable::pow(sd, 10.0f));
    col += Vec3{1.0f, 0.9f, 0.7f} * (6.0f * smoothstep(0.9990f, 0.9995f, sd));
    // Dividing by up + 0.15 makes the clouds behave like a flat layer, squeezed toward the
    // horizon.
    float cloud = fbm(side / (up + 0.15f) * 2.0f, 1.0f / (up + 0.15f) * 3.0f, 6, 77);
    col = mix(col, Vec3{1.0f, 0.85f, 0.75f} * (0.6f + 0.6f * sd),
        0.7f * smoothstep(0.5f, 0.75f, cloud) * clamp01(up * 6.0f));
    return col;
}

} // namespace

Image draw_legnu()
{
    // The scene is drawn at twice the size and shrunk at the end.
    const int w = picture_w * 2, h = picture_h * 2;
    HeightMap map = build_height_map();
    Canvas big = make_canvas(w, h);
    const float cam_x = 8.0f, cam_z = 4.0f;
    // The camera sits 14 units above the ground beneath it, but never below height 30.
    const float cam_y = sample(map, cam_x, cam_z) + 14.0f > 30.0f ? sample(map, cam_x, cam_z) + 14.0f : 30.0f;
    const float horizon = h * 0.38f;
    const float focal = w * 0.55f;
    const float far = 480.0f;
    const Vec3 fog_colour = {0.8f, 0.55f, 0.38f};

    for (int x = 0; x < w; ++x) {
        float side = (float(x) - w * 0.5f) / focal;
        // Rows from lowest down to the bottom are filled; when lowest reaches zero, the column is
        // done.
        float lowest = float(h); // first row not yet drawn from the bottom
        // Each step is 0.8 percent longer than the last, so the walk to 480 units takes about 550
        // samples: fine near the camera, coarse far away.
        float z = 1.0f, dz = 0.05f;
        while (z < far && lowest > 0.0f) {
            float wx = cam_x + side * z, wz = cam_z + z;
            float ground = sample(map, wx, wz);
            float top = std::fmax(ground, water_level);
            // This is the perspective projection. With cam_y at 30, terrain 40 high at z = 50
            // lands 0.2 focal rows above the horizon.
            float sy = horizon - (top - cam_y) * focal / z;
            // Terrain is drawn front to back, so a farther sample shows only where it rises above
            // the lowest drawn row.
            if (sy < lowest) {
                Vec3 col;
                if (ground < water_level) {
                    // Water: the sky it would mirror, darkened, with ripples breaking the reflection.
                    float ripple = fbm(wx * 0.6f, wz * 0.15f, 3, 5) - 0.5f;
                    // The mirrored sky is taken at the slope from the eye down to the water,
                    // jittered by ripples.
                    float up = (cam_y - water_level) / z + ripple * 0.05f;
                    col = sky(up, side) * 0.42f + Vec3{0.0f, 0.03f, 0.05f};
                    // Water shallower than 2.5 units blends toward the green shore colour.
                    float depth = clamp01((water_level - ground) * 0.4f);
                    col = mix(Vec3{0.2f, 0.25f, 0.15f}, col, depth);
                } else {
                    // Central differences over ±0.6 units; the 2e in the normal matches that
                    // spacing.
                    float e = 0.6f;
                    float gx = sample(map, wx + e, wz) - sample(map, wx - e, wz);
                    float gz = sample(map, wx, wz + e) - sample(map, wx, wz - e);
                    // Fine rock detail, too small for the height map, goes into the shading only.
                    float b0 = fbm(wx * 1.3f, wz * 1.3f, 3, 23);
                    float bx = fbm(wx * 1.3f + 0.05f, wz * 1.3f, 3, 23) - b0;
                    float bz = fbm(wx * 1.3f, wz * 1.3f + 0.05f, 3, 23) - b0;
                    // The bump strength fades with distance, to about 1.9 at z = 100.
                    float bump = 14.0f * portable::exp(-z * 0.02f);
                    Vec3 n = normalize({-gx - bx * bump, 2.0f * e, -gz - bz * bump});
                    float slope = n.y;
                    float detail = fbm(wx * 0.3f, wz * 0.3f, 3, 17);
                    Vec3 grass = mix(Vec3{0.16f, 0.3f, 0.08f}, Vec3{0.3f, 0.38f, 0.12f}, detail);
                    Vec3 rock = mix(Vec3{0.32f, 0.27f, 0.22f}, Vec3{0.5f, 0.45f, 0.4f}, detail);
                    Vec3 albedo = mix(rock, grass,
                        smoothstep(0.72f, 0.85f, slope) * (1.0f - smoothstep(18.0f, 28.0f, ground)));
                    // The snowline lies between 30 and 36 units and is shifted by detail noise.
                    // Snow appears only where n.y exceeds about 0.55.
                    float snow
                        = smoothstep(30.0f, 36.0f, ground + detail * 8.0f) * smoothstep(0.55f, 0.75f, slope);
                    albedo = mix(albedo, Vec3{0.95f, 0.95f, 1.0f}, snow);
                    // Within 1.2 units above the water, the ground turns to sand.
                    albedo = mix(Vec3{0.55f, 0.5f, 0.35f}, albedo,
                        smoothstep(water_level, water_level + 1.2f, ground));
                    float sun = std::fmax(0.0f, dot(n, sun_dir));
                    col = albedo
                        * (Vec3{2.6f, 2.0f, 1.4f} * sun + Vec3{0.06f, 0.08f, 0.15f} * (0.3f + 0.7f * n.y));
                }
                float fog = 1.0f - portable::exp(-z * 0.0045f);
                // Squaring the fog term keeps near ground clear: at z = 100, fog is 0.36 and the
                // blend is about 0.15.
                col = mix(col, fog_colour, fog * fog * 0.9f + fog * 0.1f);
                // A span reaching above the top is cut at row 0, which also ends this column's
                // walk.
                int y0 = sy < 0.0f ? 0 : int(sy);
                for (int y = y0; y < int(lowest); ++y)
                    canvas_at(big, x, y) = col;
                lowest = float(y0);
            }
            z += dz;
            dz *= 1.008f;
        }
        // Rows left unfilled above the terrain become sky. The haze is strongest at the horizon
        // and full below it, where up is clamped to zero.
        for (int y = 0; y < int(lowest); ++y) {
            float up = (horizon - float(y)) / focal;
            float haze = portable::exp(-std::fmax(up, 0.0f) * 12.0f);
            canvas_at(big, x, y) = mix(sky(up, side), fog_colour, haze * 0.6f);
        }
    }
    // Darker corners frame the valley.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The corners keep 55 percent of their light, since 1 - 0.9 * 0.5 = 0.55.
            float vx = float(x) / w - 0.5f, vy = float(y) / h - 0.5f;
            canvas_at(big, x, y) = canvas_at(big, x, y) * (1.0f - 0.9f * (vx * vx + vy * vy));
        }
    Image full = tonemap_canvas(big, 0.9f);
    return shrink_image(full, picture_w, picture_h);
}
