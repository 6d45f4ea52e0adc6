// "zoja": a liquid plasma. Sine plasma on a warped domain, two sets of rings interfering over it,
// coloured through a cosine palette and lit as if the height were a glossy surface.
#include <cmath>

#include "content/pictures.h"

namespace {

// Plasma height at (u, v): the warp makes the classic sine sum flow instead of tile.
float plasma_height(float u, float v)
{
    float wu = u + 0.35f * portable::sin(v * 2.1f + 0.4f) + 0.2f * portable::sin(v * 5.3f - u * 1.7f);
    float wv = v + 0.35f * portable::sin(u * 1.7f - 0.9f) + 0.2f * portable::sin(u * 4.1f + v * 2.3f);
    float h = portable::sin(wu * 3.1f + 0.5f) + portable::sin(wv * 2.7f - 1.1f) + portable::sin((wu + wv) * 2.2f)
        + portable::sin(std::sqrt((wu - 0.4f) * (wu - 0.4f) + (wv + 0.2f) * (wv + 0.2f)) * 6.5f);
    // Rings around two centres: where they meet they cancel and reinforce, the moire.
    float d1 = std::sqrt((u + 0.7f) * (u + 0.7f) + (v - 0.35f) * (v - 0.35f));
    float d2 = std::sqrt((u - 0.8f) * (u - 0.8f) + (v + 0.3f) * (v + 0.3f));
    float rings = portable::sin(d1 * 28.0f) * portable::sin(d2 * 28.0f);
    // The rings ebb away from their centres, leaving calm plasma between the two wave fields.
    rings *= portable::exp(-(d1 * d2) * 0.9f) * 1.6f;
    return h * 0.25f + rings * 0.09f;
}

} // namespace

Image draw_zoja()
{
    Canvas c = make_canvas(picture_w, picture_h);
    const Vec3 light = normalize({-0.5f, -0.6f, 0.65f});
    const float scale = 1.0f / (picture_h * 0.5f);
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3 sum = vec3(0.0f);
            for (int s = 0; s < 4; ++s) {
                float u = (float(x) + 0.25f + 0.5f * float(s & 1) - picture_w * 0.5f) * scale * 1.3f;
                float v = (float(y) + 0.25f + 0.5f * float(s >> 1) - picture_h * 0.5f) * scale * 1.3f;
                float h = plasma_height(u, v);
                float e = 0.002f;
                float hx = (plasma_height(u + e, v) - h) / e, hy = (plasma_height(u, v + e) - h) / e;
                Vec3 n = normalize({-hx * 0.08f, -hy * 0.08f, 1.0f});
                Vec3 base = cosine_palette(h * 0.9f + 0.1f * u, {0.5f, 0.45f, 0.5f}, {0.5f, 0.45f, 0.5f},
                    {1.0f, 1.0f, 1.0f}, {0.0f, 0.15f, 0.35f});
                float diffuse = 0.35f + 0.65f * std::fmax(0.0f, dot(n, light));
                Vec3 half = normalize(light + Vec3{0, 0, 1});
                float spec = portable::pow(std::fmax(0.0f, dot(n, half)), 60.0f);
                sum += base * base * diffuse + vec3(spec * 0.6f);
            }
            canvas_at(c, x, y) = sum * 0.25f;
        }
    return tonemap_canvas(c, 1.1f);
}
