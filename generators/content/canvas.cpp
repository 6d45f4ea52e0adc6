// Float canvases, their conversion to 8-bit pixels, noise and random numbers.
#include "content/canvas.h"

Vec3 cosine_palette(float t, Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    // Each channel is a + b·cos(2π(c·t + d)). For example, with d = 0 and t = 0 a channel is a +
    // b, and with c = 1 it returns there at t = 1.
    return {a.x + b.x * portable::cos(2.0f * pi * (c.x * t + d.x)),
        a.y + b.y * portable::cos(2.0f * pi * (c.y * t + d.y)), a.z + b.z * portable::cos(2.0f * pi * (c.z * t + d.z))};
}

Canvas make_canvas(int width, int height)
{
    Canvas c;
    c.width = width;
    c.height = height;
    // Row-major, width × height pixels, all starting black.
    c.pixels.assign(size_t(width) * height, vec3(0.0f));
    return c;
}

static uint8_t to_byte(float display)
{
    // Clamps to [0, 1], scales and rounds half up. For example, 0.5 gives 128.0 and so 128, while
    // 1.0 gives 255.5, which is capped to 255.
    float v = clamp01(display) * 255.0f + 0.5f;
    return uint8_t(v >= 255.0f ? 255 : int(v));
}

uint32_t pack_pixel(Vec3 d)
{
    // Packs to 0x00RRGGBB; the top byte is always zero.
    return uint32_t(to_byte(d.x)) << 16 | uint32_t(to_byte(d.y)) << 8 | to_byte(d.z);
}

Vec3 unpack_pixel(uint32_t p)
{
    return {float(p >> 16 & 255) / 255.0f, float(p >> 8 & 255) / 255.0f, float(p & 255) / 255.0f};
}

// Keeps values below about 0.6 nearly linear and rolls highlights off smoothly toward 1.
static float compress_highlight(float v)
{
    if (v <= 0.6f)
        return v < 0.0f ? 0.0f : v;
    // Continuous at 0.6 and approaching 1 as v grows. For example, 1.0 gives over = 0.4 and a
    // result of 0.6 + 0.4·0.5 = 0.8.
    float over = v - 0.6f;
    return 0.6f + 0.4f * (over / (over + 0.4f));
}

static float to_display(float linear)
{
    // Raises the clamped value to 1/2.2. For example, 0.5 becomes about 0.73.
    return portable::pow(clamp01(linear), 1.0f / 2.2f);
}

Image tonemap_canvas(const Canvas& c, float exposure)
{
    Image out{c.width, c.height, std::vector<uint32_t>(c.pixels.size())};
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        Vec3 v = c.pixels[i] * exposure;
        // Compress on the brightest channel so saturated highlights keep their hue.
        float peak = std::fmax(v.x, std::fmax(v.y, v.z));
        if (peak > 0.6f)
            v = v * (compress_highlight(peak) / peak);
        out.pixels[i] = pack_pixel({to_display(v.x), to_display(v.y), to_display(v.z)});
    }
    return out;
}

Image convert_canvas(const Canvas& c)
{
    Image out{c.width, c.height, std::vector<uint32_t>(c.pixels.size())};
    for (size_t i = 0; i < c.pixels.size(); ++i)
        out.pixels[i] = pack_pixel(c.pixels[i]);
    return out;
}

Image shrink_image(const Image& src, int width, int height)
{
    Image out{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        // Each output pixel averages the source block [x0,x1) × [y0,y1). For example, shrinking
        // 640 wide to 320 gives output x = 3 the source columns 6 and 7.
        int y0 = y * src.height / height, y1 = (y + 1) * src.height / height;
        for (int x = 0; x < width; ++x) {
            int x0 = x * src.width / width, x1 = (x + 1) * src.width / width;
            Vec3 sum = vec3(0.0f);
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    sum += unpack_pixel(src.pixels[size_t(sy) * src.width + sx]);
            out.pixels[size_t(y) * width + x] = pack_pixel(sum / float((y1 - y0) * (x1 - x0)));
        }
    }
    return out;
}

uint32_t rng_next(Rng& r)
{
    // Steps the state by a fixed odd increment, mixes the result with shifts and multiplies, and
    // returns the top 32 bits.
    uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

float rng_float(Rng& r)
{
    // Takes the top 24 bits, which a float holds exactly, and scales by 2^-24 into [0, 1). The
    // largest input gives 16777215/16777216.
    return float(rng_next(r) >> 8) * (1.0f / 16777216.0f);
}
float rng_range(Rng& r, float lo, float hi)
{
    return lo + (hi - lo) * rng_float(r);
}

float rng_gauss(Rng& r)
{
    // This is the Box–Muller form. The 1e-7 keeps log away from zero, and only the cosine half is
    // used, so each normal value costs two draws.
    float u = rng_float(r) + 1e-7f, v = rng_float(r);
    return std::sqrt(-2.0f * portable::log(u)) * portable::cos(2.0f * pi * v);
}

float hash2(int x, int y, uint32_t seed)
{
    // Mixes the lattice coordinates and the seed into one word. The same (x, y, seed) always gives
    // the same value in [0, 1).
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h >> 8) * (1.0f / 16777216.0f);
}

float value_noise(float x, float y, uint32_t seed)
{
    // floor also steps negative inputs down. For example, x = -0.25 gives ix = -1 and tx = 0.75.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // Quintic fade: no visible grid lines in shaded terrain, unlike the cubic one.
    tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    float a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    float c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corner hashes. At tx = ty = 0.5 the quintic weight is 0.5, so the
    // result is the corners' mean.
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

float fbm(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + uint32_t(i) * 131u);
        norm += amp;
        // Rotate between octaves so the lattice directions do not line up.
        float nx = 1.6f * x - 1.2f * y, ny = 1.2f * x + 1.6f * y;
        x = nx + 17.3f;
        y = ny - 9.1f;
        amp *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the result in [0, 1). For example, with three
    // octaves the sum is divided by 0.875.
    return sum / norm;
}
