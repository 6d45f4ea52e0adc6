// "nuvoel": a detail of the Mandelbrot set near the seahorse valley, coloured by the smooth
// escape count and shaded by the distance estimate so the filaments glow against the deep.
#include <cmath>

#include "content/pictures.h"

namespace {

constexpr int max_iterations = 450;
constexpr double centre_x = -0.7436447860;
constexpr double centre_y = 0.1318252536;
constexpr double view_height = 0.0058;

struct Escape {
    float smooth;   // fractional escape count; negative inside the set
    float distance; // estimated distance to the set, in view heights
};

Escape escape(double cx, double cy)
{
    double x = 0.0, y = 0.0, dx = 0.0, dy = 0.0;
    for (int i = 0; i < max_iterations; ++i) {
        // Derivative first: z' = 2 z z' + 1, for the distance estimate.
        double ndx = 2.0 * (x * dx - y * dy) + 1.0, ndy = 2.0 * (x * dy + y * dx);
        dx = ndx;
        dy = ndy;
        double nx = x * x - y * y + cx;
        y = 2.0 * x * y + cy;
        x = nx;
        double m2 = x * x + y * y;
        if (m2 > 1e8) {
            double m = std::sqrt(m2);
            float smooth = float(i + 1) - float(portable::log2(portable::log(m) / portable::log(1e4)));
            double dist = 0.5 * m * portable::log(m) / std::sqrt(dx * dx + dy * dy);
            return {smooth, float(dist / view_height)};
        }
    }
    return {-1.0f, 0.0f};
}

} // namespace

Image draw_nuvoel()
{
    Canvas c = make_canvas(picture_w, picture_h);
    const double step = view_height / picture_h;
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3 sum = vec3(0.0f);
            for (int s = 0; s < 4; ++s) {
                double px = centre_x + (double(x) + 0.25 + 0.5 * (s & 1) - picture_w * 0.5) * step;
                double py = centre_y - (double(y) + 0.25 + 0.5 * (s >> 1) - picture_h * 0.5) * step;
                Escape e = escape(px, py);
                if (e.smooth < 0.0f)
                    continue; // inside: black
                float t = portable::log(e.smooth) * 0.9f;
                Vec3 col = cosine_palette(
                    t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.1f, 0.2f});
                col = col * col;
                // Near the set the filaments brighten; far out the field darkens to navy.
                float near = portable::exp(-e.distance * 90.0f);
                col = mix(col * 0.35f, col * 1.3f + vec3(0.3f), near);
                sum += col;
            }
            canvas_at(c, x, y) = sum * 0.25f;
        }
    return tonemap_canvas(c, 1.0f);
}
