// "klaar": a spiral galaxy of a few hundred thousand particles added up as light, with dust
// lanes, a glow around everything bright, and a nebula and stars behind it.
#include <cmath>
#include <vector>

#include "content/pictures.h"

namespace {

constexpr int particle_count = 260000;
constexpr int star_count = 1400;

// Each particle's light is shared among the four pixels around it, with weights that sum to one.
// For x = 10.25, y = 5.5, the pixels (10,5) and (10,6) each get 0.375 and (11,5) and (11,6) each
// get 0.125.
void splat(Canvas& c, float x, float y, Vec3 light)
{
    // Bilinear weights: particles land between pixels without a grid showing.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float tx = x - float(ix), ty = y - float(iy);
    // A point whose 2x2 footprint leaves the canvas is dropped whole, not partly added. This
    // includes a point in the last column or row.
    if (ix < 0 || iy < 0 || ix + 1 >= c.width || iy + 1 >= c.height)
        return;
    canvas_at(c, ix, iy) += light * ((1 - tx) * (1 - ty));
    canvas_at(c, ix + 1, iy) += light * (tx * (1 - ty));
    canvas_at(c, ix, iy + 1) += light * ((1 - tx) * ty);
    canvas_at(c, ix + 1, iy + 1) += light * (tx * ty);
}

// Separable Gaussian blur, the glow around the bright core and stars.
Canvas blur(const Canvas& src, float sigma)
{
    // The kernel reaches three sigmas each side: sigma 6 gives radius 18 and 37 taps, and sigma 24
    // gives radius 72 and 145 taps.
    int radius = int(std::ceil(sigma * 3.0f));
    std::vector<float> k(size_t(2 * radius + 1));
    float norm = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        norm += k[size_t(i + radius)] = portable::exp(-float(i * i) / (2 * sigma * sigma));
    // The taps sum to one, so the blur spreads light without adding or removing any.
    for (float& v : k)
        v /= norm;
    Canvas tmp = make_canvas(src.width, src.height), out = make_canvas(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            Vec3 s = vec3(0.0f);
            for (int i = -radius; i <= radius; ++i) {
                // Taps past the border reuse the border pixel.
                int xx = x + i < 0 ? 0 : (x + i >= src.width ? src.width - 1 : x + i);
                s += src.pixels[size_t(y) * src.width + xx] * k[size_t(i + radius)];
            }
            canvas_at(tmp, x, y) = s;
        }
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            Vec3 s = vec3(0.0f);
            for (int i = -radius; i <= radius; ++i) {
                int yy = y + i < 0 ? 0 : (y + i >= src.height ? src.height - 1 : y + i);
                s += tmp.pixels[size_t(yy) * src.width + x] * k[size_t(i + radius)];
            }
            canvas_at(out, x, y) = s;
        }
    return out;
}

} // namespace

Image draw_klaar()
{
    Canvas c = make_canvas(picture_w, picture_h);
    // Nebula behind: two tinted layers of noise.
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            // Both axes are divided by the height so the noise is not stretched sideways.
            float u = float(x) / picture_h, v = float(y) / picture_h;
            float a = fbm(u * 2.5f, v * 2.5f, 6, 3), b = fbm(u * 3.5f + 4.0f, v * 3.5f, 6, 4);
            canvas_at(c, x, y)
                = Vec3{0.05f, 0.01f, 0.08f} * (a * a * 3.0f) + Vec3{0.0f, 0.03f, 0.07f} * (b * b * 3.0f);
        }
    // Stars and particles draw from this one stream in turn, so changing star_count, or any draw,
    // moves every particle after it.
    Rng rng{20261212};
    for (int i = 0; i < star_count; ++i) {
        float x = rng_range(rng, 0, picture_w), y = rng_range(rng, 0, picture_h);
        // The sixth power keeps most stars faint: a draw of 0.5 gives about 0.11, and 0.9 gives
        // about 2.2.
        float m = portable::pow(rng_float(rng), 6.0f) * 4.0f + 0.05f;
        Vec3 tint = mix(Vec3{0.7f, 0.8f, 1.0f}, Vec3{1.0f, 0.8f, 0.6f}, rng_float(rng));
        splat(c, x, y, tint * m);
    }

    // The galaxy: two arms of log spirals, particles scattered across them, seen at a tilt.
    const float tilt = 0.95f, turn = 0.5f;
    const float cx = picture_w * 0.5f, cy = picture_h * 0.5f, scale = 330.0f;
    Canvas g = make_canvas(picture_w, picture_h);
    for (int i = 0; i < particle_count; ++i) {
        // The radius falls off roughly exponentially, and a draw of 0.5 gives about 0.18. The
        // 0.985 keeps the log argument at least 0.015, which caps r near 1.09, about 360 pixels at
        // this scale.
        float r = -portable::log(1.0f - rng_float(rng) * 0.985f) * 0.26f;
        int arm = int(rng_next(rng) & 1);
        // The angular scatter narrows outward, from 1.1 radians at the centre to 0.22 at r = 0.5,
        // so the arms sharpen away from the core.
        float spread = 0.55f / (r * 4.0f + 0.5f);
        float angle = float(arm) * pi + portable::log(r + 0.02f) * 3.0f + rng_gauss(rng) * spread;
        float px = r * portable::cos(angle) + rng_gauss(rng) * 0.02f;
        float py = r * portable::sin(angle) + rng_gauss(rng) * 0.02f;
        // The disc thickens toward the centre, where the exp term is largest.
        float pz = rng_gauss(rng) * 0.02f * portable::exp(-r * 2.0f);
        // Rotate in the plane, then tilt toward the viewer.
        float qx = px * portable::cos(turn) - py * portable::sin(turn), qy = px * portable::sin(turn) + py * portable::cos(turn);
        // The tilt squashes the vertical by cos 0.95, about 0.58, and shifts points by their
        // height; qx is untouched.
        float sy = qy * portable::cos(tilt) - pz * portable::sin(tilt);
        // Dust is looked up in the unrotated plane, so the lanes wind with the arms.
        float dust = fbm(px * 9.0f + 3.0f, py * 9.0f, 4, 11);
        // Dust above 0.65 cuts the light by up to 85 percent, but only from r of about 0.2
        // outward, which leaves the core unshaded.
        float lane = 1.0f - 0.85f * smoothstep(0.5f, 0.65f, dust) * smoothstep(0.05f, 0.2f, r);
        Vec3 colour = mix(Vec3{1.0f, 0.78f, 0.45f}, Vec3{0.45f, 0.65f, 1.0f}, smoothstep(0.02f, 0.35f, r));
        // rng_next is drawn for every particle before the radius test. About one in 64 particles
        // beyond r = 0.12 becomes a pink knot.
        if ((rng_next(rng) & 63) == 0 && r > 0.12f)
            colour = Vec3{1.0f, 0.35f, 0.55f} * 2.5f; // star-forming knots
        // Brightness is 0.105 at r = 0 and about 0.058 at r = 0.3.
        float brightness = (0.055f + 0.05f * portable::exp(-r * 10.0f)) * lane;
        splat(g, cx + qx * scale, cy + sy * scale, colour * brightness);
    }
    // A tight glow and a wide halo are added to the sharp particle layer, on top of the nebula and
    // stars.
    Canvas glow = blur(g, 6.0f);
    Canvas halo = blur(g, 24.0f);
    for (size_t i = 0; i < c.pixels.size(); ++i)
        c.pixels[i] += g.pixels[i] + glow.pixels[i] * 1.0f + halo.pixels[i] * 1.2f;
    return tonemap_canvas(c, 0.75f);
}
