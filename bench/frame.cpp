// The per-frame path over a 640 x 480 frame: each row converter, the fade, and the whole frame as
// the show makes it (copy, fade, convert), each also given as a multiple of one memcpy of the
// same frame measured in the same run ("x_memcpy").
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/convert.h"
#include "gfx/fade.h"
#include "gfx/frame.h"
#include "gfx/simd.h"

namespace {

constexpr int32_t width = 640, height = 480;
constexpr size_t frame_bytes = size_t(width) * height * sizeof(Pixel);
constexpr int fade_level = 100; // a darkening row; BM_fade also times 148, a row with a patch

struct Format {
    const char* name;
    ConvertRow convert;
    int32_t pitch;
    bool doubled;
};
const Format formats[] = {
    {"32", convert_row_32, width * 4, false},       {"24", convert_row_24, width * 3, false},
    {"565", convert_row_565, width * 2, false},     {"555", convert_row_555, width * 2, false},
    {"565x2", convert_row_565x2, width * 8, true},  {"555x2", convert_row_555x2, width * 8, true},
};
enum FormatIndex { f32, f24, f565, f555, f565x2, f555x2 };

struct Buffers {
    std::vector<Pixel> picture, frame;
    std::vector<uint8_t> surface;
};

Buffers& buffers()
{
    static Buffers b = [] {
        Buffers made;
        std::mt19937 random(1);
        made.picture.resize(size_t(width) * height);
        for (Pixel& p : made.picture)
            p = random() & 0x00FFFFFF;
        made.frame = made.picture;
        made.surface.resize(size_t(width) * 8 * height * 2);
        frame_width = width;
        frame_height = height;
        frame_pixels = uint32_t(width * height);
        build_fade_table();
        return made;
    }();
    return b;
}

// The conversion as presenting does it: row by row into the surface, doubled ones twice as high.
void convert_surface(const Format& format, const Pixel* frame, uint8_t* surface)
{
    lock_pitch = format.pitch;
    if (format.doubled) {
        draw_doubled(surface, 2 * height, frame, format.convert);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        format.convert(surface + size_t(y) * format.pitch, frame + size_t(y) * width, width * 4);
}

// The thread's processor time: the machine is shared, and time spent in other processes would
// otherwise land in one side of a ratio and not the other.
double thread_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double memcpy_seconds(int64_t turns)
{
    Buffers& b = buffers();
    const double start = thread_seconds();
    for (int64_t i = 0; i < turns; ++i) {
        std::memcpy(b.frame.data(), b.picture.data(), frame_bytes);
        benchmark::ClobberMemory();
    }
    return (thread_seconds() - start) / double(turns);
}

// Runs `body` as the benchmark's loop and reports its time per turn against memcpy's.
template <class Body>
void run_against_memcpy(benchmark::State& state, Body body)
{
    const double start = thread_seconds();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const double own = (thread_seconds() - start) / double(state.iterations());
    const double reference = memcpy_seconds(std::max<int64_t>(state.iterations(), 200));
    state.counters["x_memcpy"] = own / reference;
    state.counters["memcpy_us"] = reference * 1e6;
}

const char* const kernel_names[] = {"scalar", "sse2", "avx2", "avx512 vbmi"};

bool choose_kernel(benchmark::State& state, int64_t kernel, const char* format = nullptr)
{
    if (kernel > simd_best()) {
        state.SkipWithError("kernel not on this processor");
        return false;
    }
    simd_level = SimdLevel(kernel);
    state.SetLabel(std::string(format ? format : "") + (format ? " " : "") + kernel_names[kernel]);
    return true;
}

void BM_memcpy(benchmark::State& state)
{
    Buffers& b = buffers();
    run_against_memcpy(state, [&] { std::memcpy(b.frame.data(), b.picture.data(), frame_bytes); });
}
BENCHMARK(BM_memcpy);

void BM_convert(benchmark::State& state)
{
    Buffers& b = buffers();
    const Format& format = formats[state.range(0)];
    if (!choose_kernel(state, state.range(1), format.name))
        return;
    run_against_memcpy(state, [&] { convert_surface(format, b.picture.data(), b.surface.data()); });
    simd_level = simd_best();
}
BENCHMARK(BM_convert)
    ->ArgNames({"format", "kernel"})
    ->ArgsProduct({{f32, f24, f565, f555, f565x2, f555x2},
                   {simd_scalar, simd_sse2, simd_avx2, simd_vbmi}});

void BM_fade(benchmark::State& state)
{
    Buffers& b = buffers();
    if (!choose_kernel(state, state.range(0)))
        return;
    const int level = int(state.range(1));
    run_against_memcpy(state, [&] { copy_faded(b.frame.data(), b.picture.data(), level); });
    simd_level = simd_best();
}
BENCHMARK(BM_fade)
    ->ArgNames({"kernel", "level"})
    ->ArgsProduct({{simd_scalar, simd_sse2, simd_avx2, simd_vbmi}, {fade_level, 148}});

void BM_memcpy_then_apply_fade(benchmark::State& state)
{
    Buffers& b = buffers();
    run_against_memcpy(state, [&] {
        std::memcpy(b.frame.data(), b.picture.data(), frame_bytes);
        apply_fade(b.frame.data(), fade_level);
    });
}
BENCHMARK(BM_memcpy_then_apply_fade);

// The whole frame: memcpy + apply_fade + the plain converter, as the script and a naive
// presenter do it, against copy_faded + the converter with the kernel given.
void BM_show_frame_naive(benchmark::State& state)
{
    Buffers& b = buffers();
    const Format& format = formats[state.range(0)];
    state.SetLabel(format.name);
    simd_level = simd_scalar;
    run_against_memcpy(state, [&] {
        std::memcpy(b.frame.data(), b.picture.data(), frame_bytes);
        apply_fade(b.frame.data(), fade_level);
        convert_surface(format, b.frame.data(), b.surface.data());
    });
    simd_level = simd_best();
}
BENCHMARK(BM_show_frame_naive)->ArgNames({"format"})->Arg(f32)->Arg(f565);

void BM_show_frame(benchmark::State& state)
{
    Buffers& b = buffers();
    const Format& format = formats[state.range(0)];
    if (!choose_kernel(state, state.range(1), format.name))
        return;
    run_against_memcpy(state, [&] {
        copy_faded(b.frame.data(), b.picture.data(), fade_level);
        convert_surface(format, b.frame.data(), b.surface.data());
    });
    simd_level = simd_best();
}
BENCHMARK(BM_show_frame)
    ->ArgNames({"format", "kernel"})
    ->ArgsProduct({{f32, f565}, {simd_scalar, simd_sse2, simd_avx2, simd_vbmi}});

} // namespace
