// The video file: H.264 (or lossless RGB H.264) and AAC or FLAC through FFmpeg's libraries,
// muxed into MP4 or Matroska. Any failure of the libraries ends the capture (capture_fail).
#pragma once
#include <cstdint>
#include <string>

#include "capture_plan/capture_plan.h"

// Opens `path` for the container and codecs `options` name. False, with `error` set, when the
// file cannot be made or an encoder will not open.
bool encoder_open(const CaptureOptions& options, const char* path, std::string& error);

// Makes the show's 640 x 480 picture (0x00RRGGBB, `pitch` bytes a row) the one the next frames
// show, scaled and placed in the video's frame.
void encoder_set_picture(const uint8_t* pixels, int32_t pitch);

// Writes the current picture as the next video frame.
void encoder_write_frame();

// Appends `frames` stereo samples, interleaved 32-bit floats, to the sound.
void encoder_write_samples(const float* samples, uint32_t frames);

// Flushes the encoders, writes the container's index and closes the file.
void encoder_close();

// Closes the file without finishing it, if open; safe in every state.
void encoder_abandon();

// Video frames written so far.
uint64_t encoder_frames();
