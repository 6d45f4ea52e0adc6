// Screenshots: the frame on the screen as a numbered TGA file in the working folder.
#pragma once
#include <cstddef>
#include <cstdint>

// Numbers the screenshots of this run from 0; a file of an earlier run with the same number
// is replaced.
extern int32_t shot_counter;

// Formats the screenshot name for `counter`: "shot", the number right-aligned in four
// characters (blanks in front), ".tga".
void format_shot_name(char* name, size_t capacity, int32_t counter);

// Writes presented_frame (frame_width x frame_height) as "shot%4i.tga" numbered by
// shot_counter, then advances the counter, also when the file could not be written (that is
// said on the standard error stream; the show goes on).
void save_screenshot();
