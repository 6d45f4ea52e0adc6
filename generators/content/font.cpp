// The stroke font's glyph table, text layout and the distance field the pictures shade text with.
#include "content/font.h"

#include <algorithm>
#include <cmath>

// Each glyph: strokes separated by spaces, each stroke a run of points written as two digits
// "xy" on the 5 x 7 grid (x 0..4 to the right, y 0..6 downward). Corners are cut by one step,
// which gives the font its rounded, technical look. A one-point stroke is a dot.
struct Glyph {
    char c;
    const char* strokes;
};

// find_glyph scans this table linearly and takes the first match. Characters with no entry here,
// space included, are not drawn and only move the pen on by space_width.
static constexpr Glyph glyphs[] = {
    {'A', "060110304146 0343"},
    {'B', "003041423303 334445360600"},
    {'C', "4130100105163645"},
    {'D', "00304145360600"},
    {'E', "40000646 0333"},
    {'F', "400006 0333"},
    {'G', "41301001051636454323"},
    {'H', "0006 4046 0343"},
    {'I', "1030 2026 1636"},
    {'J', "404536160504"},
    {'K', "0006 4004 2246"},
    {'L', "000646"},
    {'M', "0600234046"},
    {'N', "06004640"},
    {'O', "103041453616050110"},
    {'P', "06003041423303"},
    {'Q', "103041453616050110 2446"},
    {'R', "06003041423303 2346"},
    {'S', "413010010213334445361605"},
    {'T', "0040 2026"},
    {'U', "000516364540"},
    {'V', "0003264340"},
    {'W', "0006234640"},
    {'X', "0046 4006"},
    {'Y', "0023 4023 2326"},
    {'Z', "00400646"},
    {'0', "103041453616050110 4105"},
    {'1', "112026 1636"},
    {'2', "01103041420646"},
    {'3', "01103041423323 334445361605"},
    {'4', "300444 3036"},
    {'5', "4000023243453606"},
    {'6', "4130100105163645443303"},
    {'7', "00404126"},
    {'8', "103041423313020110 1304051636454433"},
    {'9', "0516364541301001021343"},
    {'.', "26"},
    {',', "2516"},
    {'!', "2024 26"},
    {'?', "01103041422324 26"},
    {'-', "1333"},
    {'+', "0343 2125"},
    {':', "22 25"},
    {'\'', "2021"},
    {'/', "4006"},
    {'(', "30212536"},
    {')', "10212516"},
};

// The gap is added only between two drawn glyphs, never before the first one.
constexpr float letter_gap = 2.0f;  // grid steps between two glyphs' outermost strokes
constexpr float space_width = 3.0f; // grid steps a space adds

static const Glyph* find_glyph(char c)
{
    // Lower case folds to upper before the lookup, so "greets" finds the same glyphs as "GREETS".
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    for (const Glyph& g : glyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

// The glyph's strokes on its grid, shifted so its leftmost point is at x 0; returns its width.
static float glyph_segments(const Glyph& g, std::vector<Segment>& out)
{
    std::vector<Segment> segs;
    // The starting values are the grid's two extremes, so any point narrows them. A glyph whose
    // points all sit at one x, like '.', at "26", comes out with width 0.
    float min_x = 4.0f, max_x = 0.0f;
    const char* p = g.strokes;
    while (*p) {
        float px = -1.0f, py = 0.0f;
        bool first = true;
        while (*p && *p != ' ') {
            // Each point is two ASCII digits. For example, "0343" reads as (0,3) and then (4,3).
            float x = float(p[0] - '0'), y = float(p[1] - '0');
            p += 2;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            // A stroke with one point is one whose first point is followed by a space or the end.
            // It becomes a zero-length segment, which draw_segments shades as a round dot, so ':'
            // ("22 25") gives two dots.
            if (first && (*p == ' ' || *p == 0))
                segs.push_back({x, y, x, y});
            else if (!first)
                segs.push_back({px, py, x, y});
            px = x;
            py = y;
            first = false;
        }
        // Skips the spaces between strokes, so runs of several spaces cause no empty strokes.
        while (*p == ' ')
            ++p;
    }
    // Shifting by min_x lets glyphs sit flush on the pen. 'I' spans x 1..3, so it is moved to
    // start at 0 and has width 2.
    for (Segment& s : segs) {
        s.x0 -= min_x;
        s.x1 -= min_x;
        out.push_back(s);
    }
    return max_x - min_x;
}

// The pen advances in grid units, and a null `out` only measures. For example, "A B" lays out as A
// (width 4, pen 4), then the space (pen 7), then a letter gap (pen 9) before B is drawn at 9,
// ending at 13. No gap follows the last glyph.
static float layout_units(const std::string& text, float x, float y, float unit, std::vector<Segment>* out)
{
    float pen = 0.0f;
    bool any = false;
    for (char c : text) {
        const Glyph* g = find_glyph(c);
        if (!g) {
            pen += space_width;
            continue;
        }
        if (any)
            pen += letter_gap;
        std::vector<Segment> segs;
        float w = glyph_segments(*g, segs);
        if (out)
            for (const Segment& s : segs)
                out->push_back(
                    {x + (pen + s.x0) * unit, y + s.y0 * unit, x + (pen + s.x1) * unit, y + s.y1 * unit});
        pen += w;
        any = true;
    }
    return pen;
}

std::vector<Segment> layout_text(const std::string& text, float x, float y, float unit)
{
    std::vector<Segment> out;
    layout_units(text, x, y, unit, &out);
    return out;
}

float measure_text(const std::string& text, float unit)
{
    // This is measured at origin 0 and scaled by `unit`, so it matches the width layout_text spans
    // from its x.
    return layout_units(text, 0, 0, unit, nullptr) * unit;
}

DistanceField make_distance_field(int width, int height, float reach)
{
    DistanceField f;
    f.width = width;
    f.height = height;
    f.reach = reach;
    // Every pixel starts at `reach`, so pixels that no stroke comes near keep exactly that value.
    f.distance.assign(size_t(width) * height, reach);
    return f;
}

void draw_segments(DistanceField& f, const std::vector<Segment>& segments)
{
    for (const Segment& s : segments) {
        // Only the segment's bounding box, widened by reach and clamped to the field, is visited.
        // This keeps the cost per segment local.
        int x0 = std::max(0, int(std::floor(std::min(s.x0, s.x1) - f.reach)));
        int x1 = std::min(f.width - 1, int(std::ceil(std::max(s.x0, s.x1) + f.reach)));
        int y0 = std::max(0, int(std::floor(std::min(s.y0, s.y1) - f.reach)));
        int y1 = std::min(f.height - 1, int(std::ceil(std::max(s.y0, s.y1) + f.reach)));
        float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        float len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Pixel centres sit at +0.5.
                float px = float(x) + 0.5f - s.x0, py = float(y) + 0.5f - s.y0;
                // The projection onto the segment is clamped to its ends, and a zero-length
                // segment measures to its point. For example, segment (0,0)-(10,0) and pixel
                // (15,3): the centre (15.5,3.5) gives t 1.55, clamped to 1, so d is about 6.52
                // from (10,0).
                float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
                float ex = px - t * dx, ey = py - t * dy;
                float d = std::sqrt(ex * ex + ey * ey);
                float& slot = f.distance[size_t(y) * f.width + x];
                // Keeping the minimum unites overlapping strokes, so the order of the segments
                // does not change the field.
                if (d < slot)
                    slot = d;
            }
    }
}

void field_gradient(const DistanceField& f, int x, int y, float& gx, float& gy)
{
    // At the border the difference is one-sided, with divisor 1. Inside it spans two pixels and is
    // divided by 2.
    int xl = x > 0 ? x - 1 : x, xr = x + 1 < f.width ? x + 1 : x;
    int yu = y > 0 ? y - 1 : y, yd = y + 1 < f.height ? y + 1 : y;
    gx = (field_at(f, xr, y) - field_at(f, xl, y)) / float(xr - xl > 0 ? xr - xl : 1);
    gy = (field_at(f, x, yd) - field_at(f, x, yu)) / float(yd - yu > 0 ? yd - yu : 1);
}
