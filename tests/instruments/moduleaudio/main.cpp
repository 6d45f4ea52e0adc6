// moduleaudio: renders a module as the sound library plays it (the shared renderer, 44,100 Hz
// stereo) into raw 16-bit little-endian samples, for end-to-end tests of what the capture writes.
// Usage: moduleaudio MODULE OUT SAMPLES [CHUNK]
//   SAMPLES  stereo samples to render (past the module's end: silence)
//   CHUNK    samples per call to the renderer (735, a 60th of a second)
// Exit 0 when written, 1 when the module cannot be read or OUT written, 2 on bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/module_render.h"

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long long samples = argc >= 4 ? std::strtoll(argv[3], &end, 10) : -1;
    if (argc < 4 || argc > 5 || *end || samples < 0) {
        std::fprintf(stderr, "usage: moduleaudio MODULE OUT SAMPLES [CHUNK]\n");
        return 2;
    }
    const long chunk = argc == 5 ? std::strtol(argv[4], &end, 10) : 735;
    if (argc == 5 && (*end || chunk < 1 || chunk > 1 << 20)) {
        std::fprintf(stderr, "moduleaudio: CHUNK must be 1 to 1048576\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "moduleaudio: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!render_load(bytes.data(), uint32_t(bytes.size()), 44100) || !render_restart()) {
        std::fprintf(stderr, "moduleaudio: %s is no module\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<float> rendered(2 * size_t(chunk));
    std::vector<int16_t> converted(2 * size_t(chunk));
    for (long long done = 0; done < samples;) {
        const uint32_t count = uint32_t(samples - done < chunk ? samples - done : chunk);
        render_frames(rendered.data(), count);
        // 16 bits rounded to nearest, as FFmpeg converts floats.
        for (size_t i = 0; i < 2 * size_t(count); ++i) {
            const long value = std::lrintf(rendered[i] * 32768.0f);
            converted[i] = int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
        }
        std::fwrite(converted.data(), sizeof(int16_t), 2 * size_t(count), out);
        done += count;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
