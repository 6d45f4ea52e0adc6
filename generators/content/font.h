// The generator's own stroke font: glyphs are polylines on a 5 x 7 grid, drawn as round-capped
// strokes at any size, so text comes out smooth without any font file.
#pragma once
#include <string>
#include <vector>

struct Segment {
    float x0, y0, x1, y1;
};

// Lays `text` out with its top-left corner at (x, y), `unit` pixels per grid step; letters are
// drawn upper case. Returns the strokes' centre lines in pixel coordinates.
std::vector<Segment> layout_text(const std::string& text, float x, float y, float unit);
// Width in pixels that layout_text would take for `text` (grid units times `unit`).
float measure_text(const std::string& text, float unit);

// A distance field: per pixel, the distance in pixels to the nearest stroke centre line,
// computed only within `reach` pixels of a stroke (elsewhere it stays at `reach`).
struct DistanceField {
    int width = 0;
    int height = 0;
    float reach = 0.0f;
    std::vector<float> distance;
};

DistanceField make_distance_field(int width, int height, float reach);
void draw_segments(DistanceField& field, const std::vector<Segment>& segments);
inline float field_at(const DistanceField& f, int x, int y) { return f.distance[size_t(y) * f.width + x]; }

// Gradient of the field at (x, y) by central differences, in distance per pixel.
void field_gradient(const DistanceField& f, int x, int y, float& gx, float& gy);
