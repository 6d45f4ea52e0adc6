// syncoffsets: the picture-to-sound offsets in a recording of screen and sound made on one
// clock (bench/av_sync.sh). Each time the top half of the screen turns bright, the click
// nearest in time is its sound; the offset is the picture's time minus the click's, so positive
// means the picture comes after the sound. Jumps that light the whole screen are the show's;
// those that light only the top half are avflash's reference flashes, whose offset is the
// recording chain's own and is taken off the show's.
// Usage: syncoffsets FRAMES WIDTH HEIGHT FRAME_TIMES AUDIO AUDIO_PACKETS [FLASH_LATENESS]
//   FRAMES         raw 8-bit gray frames of WIDTH x HEIGHT, one after the other
//   FRAME_TIMES    one time in seconds a line, for each frame
//   AUDIO          raw signed 16-bit little-endian mono samples at 44.1 kHz
//   AUDIO_PACKETS  "seconds,bytes" a line: where each packet of AUDIO starts and its size
//   FLASH_LATENESS milliseconds a line, for each reference flash in turn: how long after its
//                  click was heard avflash's present returned (a busy machine may hold it up);
//                  taken off each flash's offset when there is one for every flash recorded
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double sample_rate = 44100;
constexpr double bright = 100;            // of 255: the show's dark end is below 25, its jump
                                          // and the flash well above 150
constexpr int loud = 3000;                // of 32767
constexpr double quiet_before_click = 0.1; // seconds of quiet that make a loud sample an onset
constexpr double pairing_window = 0.5;    // seconds either way

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "syncoffsets: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_bytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail(std::string("cannot open ") + path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), {});
}

struct Jump {
    double seconds;
    double uncertainty; // half the time between the grabs either side
    bool whole_screen;
};

std::vector<Jump> picture_jumps(const std::vector<uint8_t>& frames, int width, int height,
                                const std::vector<double>& times)
{
    const size_t frame_size = size_t(width) * height;
    const size_t count = std::min(frames.size() / frame_size, times.size());
    std::vector<double> top(count), bottom(count);
    for (size_t f = 0; f < count; ++f) {
        const uint8_t* frame = frames.data() + f * frame_size;
        double sums[2] = {0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                sums[y < height / 2] += frame[size_t(y) * width + x];
        const double half = double(width) * (height / 2);
        top[f] = sums[1] / half;
        bottom[f] = sums[0] / (frame_size - half);
    }
    std::vector<Jump> jumps;
    for (size_t f = 1; f < count; ++f) {
        if (!(top[f] >= bright && top[f - 1] < bright))
            continue;
        // A frame grabbed while the show's was being drawn may hold its top half only.
        bool whole = false;
        for (size_t g = f; g < count && g < f + 4; ++g)
            whole = whole || bottom[g] >= bright;
        // The change happened between the two grabs.
        jumps.push_back({(times[f - 1] + times[f]) / 2, (times[f] - times[f - 1]) / 2, whole});
    }
    return jumps;
}

std::vector<double> click_onsets(const std::vector<uint8_t>& audio,
                                 const std::vector<std::pair<double, size_t>>& packets)
{
    std::vector<double> onsets;
    size_t byte = 0;
    double last_loud = -1e30;
    for (const auto& [start, size] : packets) {
        for (size_t b = 0; b + 1 < size && byte + b + 1 < audio.size(); b += 2) {
            const int value = int16_t(audio[byte + b] | audio[byte + b + 1] << 8);
            if (std::abs(value) < loud)
                continue;
            const double at = start + double(b / 2) / sample_rate;
            if (at - last_loud > quiet_before_click)
                onsets.push_back(at);
            last_loud = at;
        }
        byte += size;
    }
    return onsets;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void summary(const char* what, const std::vector<double>& offsets)
{
    if (offsets.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    std::printf("%s: %zu, median %+.1f ms, range %+.1f .. %+.1f ms\n", what, offsets.size(),
                median(offsets) * 1e3, *low * 1e3, *high * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: syncoffsets FRAMES WIDTH HEIGHT FRAME_TIMES AUDIO AUDIO_PACKETS "
                     "[FLASH_LATENESS]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width < 1 || height < 2 || width > 4096 || height > 4096)
        fail("the frame size is not a sensible one");

    std::vector<double> times;
    {
        std::ifstream file(argv[4]);
        if (!file)
            fail(std::string("cannot open ") + argv[4]);
        for (double t; file >> t;)
            times.push_back(t);
    }
    std::vector<std::pair<double, size_t>> packets;
    {
        std::ifstream file(argv[6]);
        if (!file)
            fail(std::string("cannot open ") + argv[6]);
        std::string line;
        while (std::getline(file, line)) {
            double start = 0;
            unsigned long size = 0;
            if (std::sscanf(line.c_str(), "%lf,%lu", &start, &size) == 2)
                packets.push_back({start, size_t(size)});
        }
    }
    std::vector<double> lateness; // seconds
    if (argc == 8) {
        std::ifstream file(argv[7]);
        if (!file)
            fail(std::string("cannot open ") + argv[7]);
        for (double ms; file >> ms;)
            lateness.push_back(ms / 1e3);
    }
    const std::vector<Jump> jumps = picture_jumps(read_bytes(argv[1]), width, height, times);
    const std::vector<double> onsets = click_onsets(read_bytes(argv[5]), packets);
    double longest_gap = 0;
    for (size_t f = 1; f < times.size(); ++f)
        longest_gap = std::max(longest_gap, times[f] - times[f - 1]);
    const double span = times.size() > 1 ? times.back() - times.front() : 0;
    std::printf("%zu frames (one every %.1f ms on average, the longest gap %.1f ms), %zu picture "
                "jumps, %zu clicks\n",
                times.size(), times.size() > 1 ? span / double(times.size() - 1) * 1e3 : 0,
                longest_gap * 1e3, jumps.size(), onsets.size());

    // Flashes before the show's first jump calibrate the start, those after its last the end.
    double first_show = 1e300, last_show = -1e300;
    size_t flash_count = 0;
    for (const Jump& jump : jumps)
        flash_count += !jump.whole_screen;
    // Matched by turn, so only when avflash reported every flash the recording holds.
    const bool late_known = !lateness.empty() && lateness.size() == flash_count;
    if (!lateness.empty() && !late_known)
        std::printf("%zu flash lateness figures for %zu flashes recorded: not used\n",
                    lateness.size(), flash_count);
    for (const Jump& jump : jumps)
        if (jump.whole_screen) {
            first_show = std::min(first_show, jump.seconds);
            last_show = std::max(last_show, jump.seconds);
        }
    std::vector<double> show, flash_before, flash_after;
    const double origin = jumps.empty() ? 0 : jumps.front().seconds;
    size_t flash_turn = 0;
    for (const Jump& jump : jumps) {
        double nearest = 1e300;
        for (double onset : onsets)
            if (std::fabs(jump.seconds - onset) < std::fabs(jump.seconds - nearest))
                nearest = onset;
        double offset = jump.seconds - nearest;
        const bool paired = std::fabs(offset) <= pairing_window;
        if (!jump.whole_screen && late_known)
            offset -= lateness[flash_turn++];
        if (paired)
            std::printf("  %8.3f s  %-5s %+7.1f ms (+- %.1f)\n", jump.seconds - origin,
                        jump.whole_screen ? "show" : "flash", offset * 1e3,
                        jump.uncertainty * 1e3);
        else
            std::printf("  %8.3f s  %-5s no click near\n", jump.seconds - origin,
                        jump.whole_screen ? "show" : "flash");
        if (!paired)
            continue;
        if (jump.whole_screen)
            show.push_back(offset);
        else if (jump.seconds < first_show)
            flash_before.push_back(offset);
        else if (jump.seconds > last_show)
            flash_after.push_back(offset);
    }
    std::vector<double> flashes = flash_before;
    flashes.insert(flashes.end(), flash_after.begin(), flash_after.end());
    summary("reference flashes before the show", flash_before);
    summary("reference flashes after the show", flash_after);
    summary(late_known ? "reference flashes, less their lateness (the chain's offset)"
                       : "reference flashes (the chain's offset)",
            flashes);
    summary("show, as recorded", show);
    if (flashes.empty() || show.empty()) {
        std::printf("RESULT: not measured (no reference flashes or no show jumps paired)\n");
        return 1;
    }
    const double chain = median(flashes);
    std::vector<double> corrected;
    for (double offset : show)
        corrected.push_back(offset - chain);
    summary("show, less the chain's offset", corrected);
    const auto [low, high] = std::minmax_element(corrected.begin(), corrected.end());
    std::printf("RESULT: picture after sound by %+.1f ms (median of %zu jumps, range %+.1f .. "
                "%+.1f ms); chain offset %+.1f ms from %zu flashes\n",
                median(corrected) * 1e3, corrected.size(), *low * 1e3, *high * 1e3, chain * 1e3,
                flashes.size());
    return 0;
}
