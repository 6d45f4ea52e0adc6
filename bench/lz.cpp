// lz_unpack against memcpy and zlib's inflate on pictures of the show's kind (640x480 24-bit
// run-length PCX of plasma and photo-like content) and on the show's own data when the build
// has made it (data/ in the working folder, or ZV_DATA_DIR), where the byte-at-a-time reference
// reader runs too; plus the packer's speed and its size against deflate at level 9. Figures are
// bytes of unpacked output per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <zlib.h>

#include "../tests/support/lz_stream.h"
#include "../tests/support/pcx_like.h"
#include "lzpack/lz_pack.h"
#include "res/lz.h"

namespace {

// Keeps one input in three forms: the raw bytes, our LZ stream packed from them, and zlib's
// level-9 stream of the same bytes. Every ratio counter below divides these sizes.
struct Sample {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed;   // our LZ stream
    std::vector<uint8_t> deflated; // zlib stream at level 9
};

// Builds each picture kind's sample on first use and caches it in a function-local static. Plasma
// goes in slot 0 and every other kind in slot 1. Packing and deflating therefore happen once,
// outside every timed loop, however many benchmarks share the sample.
const Sample& sample(PictureKind kind)
{
    static Sample samples[2];
    Sample& s = samples[kind == PictureKind::plasma ? 0 : 1];
    if (s.raw.empty()) {
        s.raw = make_pcx_like(kind, 1);
        s.packed = lz_pack(s.raw.data(), s.raw.size());
        // compressBound gives the largest size level 9 can need. compress2 then overwrites `size`
        // with the bytes it actually wrote, and the second resize trims to that.
        uLongf size = compressBound(uLong(s.raw.size()));
        s.deflated.resize(size);
        compress2(s.deflated.data(), &size, s.raw.data(), uLong(s.raw.size()), 9);
        s.deflated.resize(size);
    }
    return s;
}

// Throughput counts unpacked bytes, iterations times raw size, whatever was read. For example,
// 230400 packed bytes from 921600 raw give a packed/raw of 0.25.
void report_sizes(benchmark::State& state, const Sample& s)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.raw.size()));
    state.counters["packed/raw"] = double(s.packed.size()) / double(s.raw.size());
    state.counters["packed/deflate9"] = double(s.packed.size()) / double(s.deflated.size());
}

void lz_unpack_picture(benchmark::State& state, PictureKind kind)
{
    const Sample& s = sample(kind);
    // The output is allocated once, outside the loop, so only the unpacking is timed.
    std::vector<uint8_t> out(s.raw.size());
    for (auto _ : state) {
        // The verdict goes through DoNotOptimize so the call cannot be dropped as unused.
        const bool ok = lz_unpack(s.packed.data(), s.packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Only the last turn's output is checked. A mismatch marks the run as an error rather than
    // reporting a fast wrong result.
    if (out != s.raw)
        state.SkipWithError("unpacked bytes differ");
    report_sizes(state, s);
}

// The floor for the same byte count: no decoder can write its output faster than a plain copy.
void memcpy_picture(benchmark::State& state, PictureKind kind)
{
    const Sample& s = sample(kind);
    std::vector<uint8_t> out(s.raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.raw.data(), s.raw.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.raw.size()));
}

void inflate_picture(benchmark::State& state, PictureKind kind)
{
    const Sample& s = sample(kind);
    std::vector<uint8_t> out(s.raw.size());
    for (auto _ : state) {
        // Reset each turn, because uncompress replaces `size` with the bytes it produced.
        uLongf size = uLongf(out.size());
        const int result = uncompress(out.data(), &size, s.deflated.data(), uLong(s.deflated.size()));
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    if (out != s.raw)
        state.SkipWithError("inflated bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.raw.size()));
}

void lz_pack_picture(benchmark::State& state, PictureKind kind)
{
    const Sample& s = sample(kind);
    for (auto _ : state) {
        // Each turn builds and frees a fresh vector, so allocation counts in the packing time. The
        // sizes reported afterwards come from the cached sample, not from this output.
        std::vector<uint8_t> packed = lz_pack(s.raw.data(), s.raw.size());
        benchmark::DoNotOptimize(packed.data());
    }
    report_sizes(state, s);
}

// Every file of the show's data, each packed on its own as in the archive.
const std::vector<Sample>& show_data()
{
    static std::vector<Sample> files;
    static bool loaded = false;
    if (!loaded) {
        // Set before the folder is read, so a missing or empty folder is tried once. Every later
        // call returns the same list, possibly empty.
        loaded = true;
        const char* folder = std::getenv("ZV_DATA_DIR");
        std::error_code error;
        // The error_code overload leaves the iterator at its end when the folder cannot be opened,
        // instead of throwing. The list then stays empty and the benchmarks skip.
        for (const auto& entry : std::filesystem::directory_iterator(folder ? folder : "data", error)) {
            std::ifstream in(entry.path(), std::ios::binary);
            Sample s;
            s.raw.assign(std::istreambuf_iterator<char>(in), {});
            s.packed = lz_pack(s.raw.data(), s.raw.size());
            uLongf size = compressBound(uLong(s.raw.size()));
            s.deflated.resize(size);
            compress2(s.deflated.data(), &size, s.raw.data(), uLong(s.raw.size()), 9);
            s.deflated.resize(size);
            files.push_back(std::move(s));
        }
    }
    return files;
}

enum class Unpacker { lz_unpack, reference, inflate };

// The reference is the format read one bit and one byte at a time, as defined: the baseline
// that the fast loops are measured against.
void show_data_unpack(benchmark::State& state, Unpacker unpacker)
{
    const std::vector<Sample>& files = show_data();
    if (files.empty()) {
        state.SkipWithError("no show data (build the show, or set ZV_DATA_DIR)");
        return;
    }
    std::vector<uint8_t> out;
    std::vector<uint8_t> reference_out;
    // Sums are taken once, before timing. The deflate ratio is total packed over total deflated,
    // so large files weigh more than small ones.
    int64_t total = 0, packed = 0, deflated = 0;
    for (const Sample& s : files) {
        total += int64_t(s.raw.size());
        packed += int64_t(s.packed.size());
        deflated += int64_t(s.deflated.size());
    }
    for (auto _ : state) {
        for (const Sample& s : files) {
            // Sized per file. A vector keeps its capacity when it shrinks, so after the first turn
            // this reallocates only when a larger file follows.
            out.resize(s.raw.size());
            if (unpacker == Unpacker::inflate) {
                uLongf size = uLongf(out.size());
                benchmark::DoNotOptimize(uncompress(out.data(), &size, s.deflated.data(), uLong(s.deflated.size())));
            } else if (unpacker == Unpacker::reference) {
                reference_out.reserve(s.raw.size());
                benchmark::DoNotOptimize(
                    lz_unpack_reference(s.packed.data(), s.packed.size(), reference_out, s.raw.size()));
            } else {
                benchmark::DoNotOptimize(lz_unpack(s.packed.data(), s.packed.size(), out.data(), out.size()));
            }
            benchmark::ClobberMemory();
        }
    }
    // One turn unpacks every file, so each iteration counts the whole data set's raw bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
    state.counters["packed/deflate9"] = double(packed) / double(deflated);
}

// Reported in milliseconds because each turn covers all of the show's files.
BENCHMARK_CAPTURE(show_data_unpack, lz_unpack, Unpacker::lz_unpack)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(show_data_unpack, reference, Unpacker::reference)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(show_data_unpack, inflate, Unpacker::inflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lz_unpack_picture, plasma, PictureKind::plasma);
BENCHMARK_CAPTURE(memcpy_picture, plasma, PictureKind::plasma);
BENCHMARK_CAPTURE(inflate_picture, plasma, PictureKind::plasma);
BENCHMARK_CAPTURE(lz_unpack_picture, photo, PictureKind::photo);
BENCHMARK_CAPTURE(memcpy_picture, photo, PictureKind::photo);
BENCHMARK_CAPTURE(inflate_picture, photo, PictureKind::photo);
// Packing is slow, so it is timed over just two fixed iterations.
BENCHMARK_CAPTURE(lz_pack_picture, plasma, PictureKind::plasma)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(lz_pack_picture, photo, PictureKind::photo)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
