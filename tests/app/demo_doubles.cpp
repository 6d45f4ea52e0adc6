// Doubles of the demo script's neighbours: archive, music, display, presentation and loaders.
#include "demo_doubles.h"

#include <cstdio>
#include <cstdlib>

#include "app/engine.h"

#include "display/display.h"
#include "display/present.h"
#include "gfx/jpeg.h"
#include "gfx/pcx.h"
#include "music/music.h"
#include "res/pak.h"

// Each call that receives a frame copies frame_pixels pixels from it, so a test can still inspect
// a frame after the show has reused or freed its buffer.
std::vector<ScriptedPosition> scripted_positions;
std::vector<PresentedFrame> presented_frames;
std::vector<std::string> double_calls;
int display_open_failures = 0;
int32_t double_picture_width = 640;
int32_t double_picture_height = 480;

bool music_ready = false;
uint32_t music_handle = 0;
uint32_t music_order = 0;
uint32_t music_row = 0;
const Pixel* presented_frame = nullptr;
// Index of the next scripted position that music_poll takes; reset_doubles puts it back to 0.
static size_t next_position = 0;

// Also on stderr, so a test can read the order of calls of a show that ended its process.
static void record(const std::string& call)
{
    // The call is echoed to stderr as well as stored because EXPECT_EXIT tests only see the output
    // of the child process.
    double_calls.push_back(call);
    std::fprintf(stderr, "[call] %s\n", call.c_str());
}

void reset_doubles()
{
    scripted_positions.clear();
    presented_frames.clear();
    double_calls.clear();
    display_open_failures = 0;
    double_picture_width = 640;
    double_picture_height = 480;
    next_position = 0;
    music_order = 0;
    music_row = 0;
}

Pixel picture_colour(const std::string& name)
{
    // Each byte of the name is XORed in and then multiplied, so different names give different
    // hashes and thus different colours.
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    // The mask keeps only the lowest and third bytes of the hash, so the middle and top bytes of
    // every painted colour are zero apart from the bits set here.
    return (hash & 0x00ff00ffu) | 0x00200040u; // red and blue differ by the fixed bits
}

void pak_mount(const char* name) { record(std::string("pak_mount ") + name); }
void music_init() { music_ready = true; }
void music_load(const char* name) { record(std::string("music_load ") + name); }
void music_start() { record("music_start"); }
void music_shutdown() { record("music_shutdown"); }

uint32_t music_poll()
{
    // Past the script's end the music stays where it ended, as a module does.
    if (next_position < scripted_positions.size())
        ++next_position;
    // With positions left, this takes the next one; past the end, next_position stays put and the
    // last one repeats. It needs at least one scripted position, because at() throws on an empty
    // script.
    const ScriptedPosition& p = scripted_positions.at(next_position - 1);
    music_order = p.order;
    music_row = p.row;
    return music_order;
}

bool display_open(int32_t width, int32_t height)
{
    // The mode is recorded before the scripted failure, so every attempt shows up in double_calls,
    // including failed ones.
    record(std::string("display_open ") + (fullscreen ? "fullscreen" : "window"));
    if (display_open_failures > 0) {
        --display_open_failures;
        return false;
    }
    frame_width = width;
    frame_height = height;
    // A real buffer is allocated and cleared, so the show composes into memory that can be read
    // back.
    frame_pixels = uint32_t(width * height);
    frame_buffer = alloc_pixels(width * height);
    fill_frame(frame_buffer, 0);
    return true;
}

void display_close() { record("display_close"); }

void present_frame(const Pixel* frame)
{
    presented_frame = frame;
    // The frame is stored with the position from before the poll below, which is the position it
    // was composed for. The poll then supplies the end test's position, which is the second of
    // each frame's two polls.
    presented_frames.push_back({music_order, music_row,
                                std::vector<Pixel>(frame, frame + frame_pixels)});
    music_poll();
}

static Pixel* painted_picture(const char* name)
{
    record(std::string("load ") + name);
    // The reported size comes from double_picture_width and double_picture_height, so a test can
    // make run_demo see a picture of the wrong size.
    picture_width = double_picture_width;
    picture_height = double_picture_height;
    const size_t count = size_t(picture_width) * size_t(picture_height);
    Pixel* picture = static_cast<Pixel*>(std::malloc(count * sizeof(Pixel)));
    // Every pixel gets the same colour, so a test only has to compare a frame's first and last
    // pixels.
    for (size_t i = 0; i < count; ++i)
        picture[i] = picture_colour(name);
    return picture;
}

Pixel* load_pcx(const char* name) { return painted_picture(name); }
Pixel* load_jpeg(const char* name) { return painted_picture(name); }
