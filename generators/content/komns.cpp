// "komns": a ray-traced still life of spheres on a checker floor in low evening sun. Everything
// is analytic (sphere and plane hits, soft shadows and occlusion from the spheres' geometry), so
// four rays per pixel cost well under a second.
#include <cmath>

#include "content/pictures.h"

namespace {

struct Sphere {
    Vec3 centre;
    float radius;
    Vec3 albedo;
    float mirror; // share of reflection at normal incidence
};

constexpr Sphere spheres[] = {
    {{0.0f, 1.2f, 0.6f}, 1.2f, {0.9f, 0.9f, 0.95f}, 0.85f},
    {{-2.4f, 0.7f, 0.0f}, 0.7f, {0.75f, 0.12f, 0.08f}, 0.04f},
    {{2.2f, 0.8f, -0.4f}, 0.8f, {0.1f, 0.25f, 0.7f}, 0.12f},
    {{-1.0f, 0.35f, -1.6f}, 0.35f, {0.95f, 0.7f, 0.2f}, 0.5f},
    {{1.1f, 0.3f, -2.0f}, 0.3f, {0.2f, 0.7f, 0.35f}, 0.06f},
    {{-3.6f, 1.0f, 3.5f}, 1.0f, {0.85f, 0.85f, 0.8f}, 0.02f},
    {{3.4f, 0.5f, 2.8f}, 0.5f, {0.9f, 0.45f, 0.7f}, 0.3f},
};

const Vec3 sun_dir = normalize({-0.42f, 0.2f, 1.0f});
constexpr Vec3 sun_colour = {4.0f, 2.6f, 1.4f};

float hit_sphere(Vec3 ro, Vec3 rd, const Sphere& s)
{
    Vec3 oc = ro - s.centre;
    float b = dot(oc, rd);
    float c = dot(oc, oc) - s.radius * s.radius;
    float h = b * b - c;
    if (h < 0.0f)
        return -1.0f;
    return -b - std::sqrt(h);
}

// Penumbra from how narrowly the shadow ray misses the sphere.
float sphere_shadow(Vec3 ro, Vec3 rd, const Sphere& s, float k)
{
    Vec3 oc = ro - s.centre;
    float b = dot(oc, rd);
    float c = dot(oc, oc) - s.radius * s.radius;
    float h = b * b - c;
    if (b > 0.0f)
        return 1.0f;
    return smoothstep(0.0f, 1.0f, h * k / b);
}

// How much of the sky the sphere hides from a surface point (small-solid-angle estimate).
float sphere_occlusion(Vec3 pos, Vec3 nor, const Sphere& s)
{
    Vec3 di = s.centre - pos;
    float l = length(di);
    float nl = dot(nor, di / l);
    float h = l / s.radius;
    return std::fmax(0.0f, nl) / (h * h);
}

Vec3 sky(Vec3 rd)
{
    float up = std::fmax(rd.y, 0.0f);
    Vec3 horizon = {1.0f, 0.38f, 0.1f};
    Vec3 zenith = {0.01f, 0.025f, 0.14f};
    Vec3 col = mix(horizon, zenith, portable::pow(up, 0.3f));
    float sd = std::fmax(0.0f, dot(rd, sun_dir));
    col += Vec3{1.0f, 0.6f, 0.3f} * (0.6f * portable::pow(sd, 12.0f));
    col += Vec3{1.0f, 0.8f, 0.5f} * (8.0f * smoothstep(0.9994f, 0.9997f, sd));
    // A few bands of high cloud lit from below.
    float band = fbm(rd.x / (rd.y + 0.12f) * 1.5f, rd.z / (rd.y + 0.12f) * 6.0f, 5, 7);
    col = mix(col, Vec3{1.1f, 0.55f, 0.35f}, 0.5f * smoothstep(0.55f, 0.8f, band) * (1.0f - up));
    return col;
}

Vec3 trace(Vec3 ro, Vec3 rd, int depth)
{
    float best = 1e9f;
    int which = -1;
    for (int i = 0; i < int(sizeof spheres / sizeof spheres[0]); ++i) {
        float t = hit_sphere(ro, rd, spheres[i]);
        if (t > 1e-3f && t < best) {
            best = t;
            which = i;
        }
    }
    bool floor = false;
    if (rd.y < 0.0f) {
        float t = -ro.y / rd.y;
        // Beyond a few hundred units the haze has swallowed the floor: leave such rays to the sky.
        if (t > 1e-3f && t < best && t < 500.0f) {
            best = t;
            which = -1;
            floor = true;
        }
    }
    if (which < 0 && !floor)
        return sky(rd);

    Vec3 pos = ro + rd * best;
    Vec3 nor;
    Vec3 albedo;
    float mirror;
    if (floor) {
        nor = {0.0f, 1.0f, 0.0f};
        bool odd = (int(std::floor(pos.x * 0.8f)) + int(std::floor(pos.z * 0.8f))) & 1;
        // Fade the checker out with distance; four rays per pixel cannot resolve it far away.
        float contrast = 1.0f - smoothstep(10.0f, 40.0f, best);
        float shade = mix(0.45f, odd ? 0.7f : 0.05f, contrast);
        albedo = Vec3{0.9f, 0.85f, 0.78f} * shade;
        mirror = 0.1f;
    } else {
        const Sphere& s = spheres[which];
        nor = normalize(pos - s.centre);
        albedo = s.albedo;
        mirror = s.mirror;
    }

    float shadow = 1.0f, occ = 0.0f;
    for (const Sphere& s : spheres) {
        if (!floor && &s == &spheres[which])
            continue;
        shadow = std::fmin(shadow, sphere_shadow(pos, sun_dir, s, 12.0f));
        occ += sphere_occlusion(pos, nor, s);
    }
    float ao = clamp01(1.0f - occ);
    float diffuse = std::fmax(0.0f, dot(nor, sun_dir)) * shadow;
    Vec3 sky_light = Vec3{0.22f, 0.26f, 0.45f} * ((0.5f + 0.5f * nor.y) * ao);
    Vec3 bounce = Vec3{0.5f, 0.3f, 0.18f} * (clamp01(-nor.y * 0.5f + 0.5f) * 0.3f * ao);
    Vec3 col = albedo * (sun_colour * diffuse + sky_light + bounce);
    Vec3 refl = reflect(rd, nor);
    float spec = portable::pow(std::fmax(0.0f, dot(refl, sun_dir)), 80.0f) * shadow;
    col += sun_colour * (spec * (0.2f + mirror));

    float cosi = std::fmax(0.0f, -dot(rd, nor));
    float fresnel = mirror + (1.0f - mirror) * portable::pow(1.0f - cosi, 5.0f) * (floor ? 0.5f : 0.8f);
    if (depth < 3)
        col = mix(col,
            trace(pos + nor * 1e-3f, refl, depth + 1) * (floor ? Vec3{1, 1, 1} : albedo * 0.3f + vec3(0.7f)),
            fresnel);

    // Haze toward the horizon, coloured like the sky there.
    float haze = 1.0f - portable::exp(-best * 0.022f);
    return mix(col, sky(Vec3{rd.x, 0.02f, rd.z}), haze);
}

} // namespace

Image draw_komns()
{
    Canvas c = make_canvas(picture_w, picture_h);
    Vec3 eye = {0.8f, 1.7f, -7.0f};
    Vec3 target = {-0.2f, 0.9f, 0.5f};
    Vec3 fw = normalize(target - eye);
    Vec3 right = normalize(cross({0, 1, 0}, fw));
    Vec3 up = cross(fw, right);
    float zoom = 1.6f;
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            Vec3 sum = vec3(0.0f);
            for (int s = 0; s < 4; ++s) {
                float px = (float(x) + 0.25f + 0.5f * float(s & 1) - picture_w * 0.5f) / (picture_h * 0.5f);
                float py = -(float(y) + 0.25f + 0.5f * float(s >> 1) - picture_h * 0.5f) / (picture_h * 0.5f);
                Vec3 rd = normalize(right * px + up * py + fw * zoom);
                sum += trace(eye, rd, 0);
            }
            Vec3 col = sum * 0.25f;
            // Vignette: darker corners lead the eye to the mirror sphere.
            float vx = float(x) / picture_w - 0.5f, vy = float(y) / picture_h - 0.5f;
            canvas_at(c, x, y) = col * (1.0f - 0.8f * (vx * vx + vy * vy));
        }
    return tonemap_canvas(c, 0.85f);
}
