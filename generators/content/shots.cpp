// "shots": the other nine pictures as thumbnails in a 3 x 3 grid, framed, with a soft shadow.
#include <cmath>

#include "content/pictures.h"

namespace {

constexpr int thumb_w = 192, thumb_h = 144;          // 640 x 480 reduced by 10/3
// The 64 spare pixels split into four equal gaps: both margins and the two spaces between columns.
constexpr int gap_x = (picture_w - 3 * thumb_w) / 4; // 16
constexpr int gap_y = (picture_h - 3 * thumb_h) / 4; // 12
constexpr int shadow_offset = 5;

} // namespace

Image draw_shots(const Image* others[9])
{
    Canvas c = make_canvas(picture_w, picture_h);
    // Slate backdrop dimmed toward the corners, where the factor falls to 0.2, with a faint
    // 16-pixel checker.
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            float dx = float(x) / picture_w - 0.5f, dy = float(y) / picture_h - 0.5f;
            float checker = ((x / 16 + y / 16) & 1) ? 0.02f : 0.0f;
            canvas_at(c, x, y)
                = Vec3{0.16f, 0.17f, 0.22f} * (1.0f - 1.6f * (dx * dx + dy * dy)) + vec3(checker);
        }
    for (int i = 0; i < 9; ++i) {
        // Tiles go row by row: i = 4 sits at left 16 + 208 = 224, top 12 + 156 = 168.
        int left = gap_x + (i % 3) * (thumb_w + gap_x), top = gap_y + (i / 3) * (thumb_h + gap_y);
        // Each of the nine pointers must be non-null.
        Image thumb = shrink_image(*others[i], thumb_w, thumb_h);
        // Shadow: darken a blurred-edged box offset down and right.
        for (int y = top - 4; y < top + thumb_h + 12; ++y)
            for (int x = left - 4; x < left + thumb_w + 12; ++x) {
                // The last column's box ends at x 635 and the last row's at y 479, so this test
                // only matters if sizes or gaps change.
                if (x < 0 || y < 0 || x >= picture_w || y >= picture_h)
                    continue;
                float ex = std::fmax(
                    std::fmax(float(left + shadow_offset - x), float(x - (left + thumb_w + shadow_offset))),
                    0.0f);
                float ey = std::fmax(
                    std::fmax(float(top + shadow_offset - y), float(y - (top + thumb_h + shadow_offset))),
                    0.0f);
                // Distance outside the shifted shadow box: 0 inside gives darkening to 0.35, which
                // fades out by 6 pixels away.
                float d = std::sqrt(ex * ex + ey * ey);
                canvas_at(c, x, y) = canvas_at(c, x, y) * (0.35f + 0.65f * smoothstep(0.0f, 6.0f, d));
            }
        // The tile and its 2-pixel frame then cover the shadow beneath them.
        for (int y = -2; y < thumb_h + 2; ++y)
            for (int x = -2; x < thumb_w + 2; ++x) {
                bool frame = x < 0 || y < 0 || x >= thumb_w || y >= thumb_h;
                canvas_at(c, left + x, top + y)
                    = frame ? vec3(0.92f) : unpack_pixel(thumb.pixels[size_t(y) * thumb_w + x]);
            }
    }
    return convert_canvas(c);
}
