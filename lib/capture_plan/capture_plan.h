// What a capture of the show is asked for and the arithmetic it rests on: the command line, the
// frame clock counted in samples, and where the picture sits in a frame of another size.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t capture_sample_rate = 44100;
constexpr int capture_default_fps = 60;
constexpr int capture_max_fps = 240;
constexpr int capture_default_quality = 18; // x264's CRF: clean on the show's fades
constexpr int capture_max_quality = 51;
constexpr int capture_min_side = 16;
constexpr int capture_max_side = 7680;

enum class CaptureContainer { mp4, mkv };

struct CaptureOptions {
    int fps = capture_default_fps;
    int width = 640;
    int height = 480;
    int quality = capture_default_quality;
    bool lossless = false;
    bool help = false; // --help: the usage, nothing else
    CaptureContainer container = CaptureContainer::mp4;
    std::string output;
};

extern const char* const capture_usage;

// Reads argv[1..argc-1]. False, with `error` saying why in a sentence, when the options or the
// OUTPUT's ending cannot be honoured.
bool parse_capture_options(int argc, const char* const* argv, CaptureOptions& options,
                           std::string& error);

// The first sample of video frame `frame`: frame x 44100 / fps rounded down, so that the frames'
// sample counts add up exactly, whatever the rate.
uint64_t frame_start_sample(uint64_t frame, int fps);

// How many frames start before `sample`: the frames a video of that many samples needs.
uint64_t frames_before_sample(uint64_t sample, int fps);

// The picture's place in a frame of width x height: as large as fits with the show's 4:3 kept,
// centred, with even sides and offsets (the chroma of 4:2:0 covers pixel pairs).
struct PicturePlace {
    int x, y, width, height;
    int factor; // the picture's pixels repeated factor x factor times; 0 when not a whole number
};
PicturePlace place_picture(int frame_width, int frame_height, int picture_width,
                           int picture_height);

// One frame of 0x00RRGGBB pixels (`pitch` bytes a row; even width and height) to 4:2:0 in
// studio-range BT.709: a luma sample for every pixel, one chroma pair for each 2 x 2 block, from
// the block's mean colour.
void convert_to_i420(const uint8_t* pixels, int pitch, int width, int height, uint8_t* luma,
                     int luma_pitch, uint8_t* blue_difference, int blue_pitch,
                     uint8_t* red_difference, int red_pitch);
