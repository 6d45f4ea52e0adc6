// Picture decoding speed: the PCX decoder, and the JPEG loader beside the library's own plain
// decode of the same file, so the loader's overhead over the library shows in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../tests/support/jpeg_encode.h"
#include "../tests/support/pcx_encode.h"
#include "gfx/jpeg.h"
#include "gfx/pcx.h"

namespace {

constexpr int bench_width = 640;
constexpr int bench_height = 480;

std::vector<uint8_t> photo_pcx()
{
    const std::vector<uint8_t> samples = make_photo_samples(bench_width, bench_height);
    std::vector<uint32_t> pixels(size_t(bench_width) * bench_height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(samples[3 * i]) << 16 | uint32_t(samples[3 * i + 1]) << 8 |
                    samples[3 * i + 2];
    return encode_pcx(pixels, bench_width, bench_height);
}

std::vector<uint8_t> photo_jpeg()
{
    return encode_jpeg(make_photo_samples(bench_width, bench_height), bench_width, bench_height,
                       3, 90);
}

void BM_DecodePcx640x480(benchmark::State& state)
{
    const std::vector<uint8_t> file = photo_pcx();
    for (auto _ : state) {
        DecodedPicture picture;
        if (!decode_pcx(file.data(), file.size(), picture))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels);
        std::free(picture.pixels);
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_DecodePcx640x480)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg640x480Q90(benchmark::State& state)
{
    const std::vector<uint8_t> file = photo_jpeg();
    for (auto _ : state) {
        DecodedPicture picture;
        if (!decode_jpeg(file.data(), file.size(), picture))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels);
        std::free(picture.pixels);
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_DecodeJpeg640x480Q90)->Unit(benchmark::kMillisecond);

// The library alone: its own memory source, every line straight into an RGB buffer. With
// `fresh_buffer` the buffer is allocated per decode, as the loader must allocate its picture;
// otherwise it is reused, the library's best case.
void decode_plain_rgb(benchmark::State& state, bool fresh_buffer)
{
    const std::vector<uint8_t> file = photo_jpeg();
    const size_t rgb_size = size_t(bench_width) * bench_height * 3;
    uint8_t* reused = static_cast<uint8_t*>(std::malloc(rgb_size));
    std::vector<JSAMPROW> rows(bench_height);
    for (auto _ : state) {
        uint8_t* rgb = fresh_buffer ? static_cast<uint8_t*>(std::malloc(rgb_size)) : reused;
        for (int y = 0; y < bench_height; ++y)
            rows[size_t(y)] = rgb + size_t(y) * bench_width * 3;
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rgb);
        if (fresh_buffer)
            std::free(rgb);
    }
    std::free(reused);
}
BENCHMARK_CAPTURE(decode_plain_rgb, LibjpegPlainRgb640x480Q90, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_plain_rgb, LibjpegPlainRgbFreshBuffer640x480Q90, true)
    ->Unit(benchmark::kMillisecond);

} // namespace
