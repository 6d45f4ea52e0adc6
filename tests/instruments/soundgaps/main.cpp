// soundgaps WAV [--reference WAV] [--min-ms MS] [--list]: counts the gaps of silence in a
// recording, between its first and its last sound. An output that runs dry plays exact silence,
// which music seldom does for long; with the same music rendered straight to a file as the
// reference, a gap that the reference also has at the same time after its first sound is the
// music's own rest, and the others are counted apart as extra: the dropouts. The two are lined
// up where most of the recording's gaps fall on the reference's rests, so a click or a late start
// in the recording does not throw the comparison off.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Samples {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<float> values; // interleaved, -1..1
};

uint32_t read_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// 16-bit integer or 32-bit float PCM. A recorder stopped by a signal may leave the data chunk's
// length unwritten (0 or all ones): then the data runs to the end of the file.
bool read_wav(const char* path, Samples& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open it";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    uint16_t format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        uint64_t size = read_u32(chunk + 4);
        size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            format = read_u16(bytes.data() + body);
            out.channels = read_u16(bytes.data() + body + 2);
            out.rate = read_u32(bytes.data() + body + 4);
            bits = read_u16(bytes.data() + body + 14);
            if (format == 0xFFFE && size >= 26 && body + 26 <= bytes.size())
                format = read_u16(bytes.data() + body + 24); // the extensible format's subtype
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (size == 0 || body + size > bytes.size())
                size = bytes.size() - body;
            if (out.channels == 0 || out.rate == 0) {
                error = "no format before the data";
                return false;
            }
            if (format == 1 && bits == 16) {
                for (size_t i = 0; i + 2 <= size; i += 2)
                    out.values.push_back(int16_t(read_u16(bytes.data() + body + i)) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (size_t i = 0; i + 4 <= size; i += 4) {
                    uint32_t word = read_u32(bytes.data() + body + i);
                    float value;
                    std::memcpy(&value, &word, 4);
                    out.values.push_back(value);
                }
            } else {
                error = "neither 16-bit integer nor 32-bit float samples";
                return false;
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

struct Gap {
    double start; // seconds after the first sound
    double length;
};

struct Gaps {
    std::vector<Gap> gaps;
    double first_sound = 0; // seconds into the file
    double sound = 0;       // seconds from the first sound to the last
};

// Below one step of 16-bit samples counts as silence: a dropout is exact zeros, and a
// conversion to 16 bits on the way leaves the music's quietest moments at a step or more.
Gaps find_gaps(const Samples& wav, double min_ms)
{
    const float quiet = 1.0f / 32768;
    const size_t frames = wav.values.size() / wav.channels;
    auto silent = [&](size_t frame) {
        for (uint16_t c = 0; c < wav.channels; ++c)
            if (wav.values[frame * wav.channels + c] >= quiet ||
                wav.values[frame * wav.channels + c] <= -quiet)
                return false;
        return true;
    };
    size_t first = 0, last = frames;
    while (first < frames && silent(first))
        ++first;
    while (last > first && silent(last - 1))
        --last;
    Gaps found;
    found.first_sound = double(first) / wav.rate;
    found.sound = double(last - first) / wav.rate;
    const size_t min_frames = size_t(min_ms * wav.rate / 1000);
    for (size_t at = first; at < last;) {
        if (!silent(at)) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < last && silent(end))
            ++end;
        if (end - at >= min_frames)
            found.gaps.push_back({double(at - first) / wav.rate, double(end - at) / wav.rate});
        at = end;
    }
    return found;
}

bool load(const char* path, Samples& wav)
{
    std::string error;
    if (read_wav(path, wav, error))
        return true;
    std::fprintf(stderr, "soundgaps: %s: %s\n", path, error.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: soundgaps WAV [--reference WAV] [--min-ms MS] [--list]\n";
    const char* path = nullptr;
    const char* reference_path = nullptr;
    double min_ms = 5;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--min-ms") == 0 && i + 1 < argc)
            min_ms = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--reference") == 0 && i + 1 < argc)
            reference_path = argv[++i];
        else if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!path) {
        std::fputs(usage, stderr);
        return 2;
    }
    Samples wav, reference_wav;
    if (!load(path, wav) || (reference_path && !load(reference_path, reference_wav)))
        return 1;
    const Gaps found = find_gaps(wav, min_ms);
    Gaps reference;
    if (reference_path)
        reference = find_gaps(reference_wav, min_ms);
    // A rest of the music starts where the reference's does, give or take a recorder's jitter,
    // and lasts about as long: a dropout that falls on a rest makes it a dropout.
    const double same_place = 0.03;
    auto is_rest = [&](const Gap& gap, double shift) {
        for (const Gap& rest : reference.gaps)
            if (std::fabs(gap.start - shift - rest.start) < same_place &&
                gap.length < rest.length + same_place)
                return true;
        return false;
    };
    double shift = 0; // the recording's first sound against the reference's
    size_t best = 0;
    for (const Gap& gap : found.gaps)
        for (const Gap& rest : reference.gaps) {
            size_t matched = 0;
            for (const Gap& other : found.gaps)
                matched += is_rest(other, gap.start - rest.start);
            if (matched > best) {
                best = matched;
                shift = gap.start - rest.start;
            }
        }
    size_t extra = 0;
    double silence = 0;
    for (const Gap& gap : found.gaps) {
        const bool in_music = is_rest(gap, shift);
        extra += !in_music;
        silence += gap.length;
        if (list)
            std::printf("gap at %.3f s after the first sound, %.1f ms%s\n", gap.start,
                        1000 * gap.length, in_music || !reference_path ? "" : " (extra)");
    }
    std::printf("gaps %zu", found.gaps.size());
    if (reference_path)
        std::printf(" extra %zu", extra);
    std::printf(" silence %.3f s sound %.3f s from %.3f s\n", silence, found.sound,
                found.first_sound);
    return 0;
}
