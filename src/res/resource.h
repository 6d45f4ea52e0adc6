// Named files read whole into memory: from the working directory, else from the archive.
#pragma once
#include <cstdint>

struct MemFile {
    uint8_t* data;     // the whole file; null after close (and when the archive vanished)
    uint32_t size;     // bytes at data; all ones after close
    uint32_t position; // next byte read_resource copies
    uint8_t is_open;   // 1 while open
};

// The file `name` from the working directory, else the archive member of that name (letter
// case aside, the last match wins), unpacked; fatal when it is in neither place, or when the
// member is damaged. An open, empty file when the archive has vanished since mounting.
MemFile open_resource(const char* name);

// Copies up to `count` bytes from the file's position to `destination`; returns how many.
// Fatal on a file that is not open.
uint32_t read_resource(MemFile& file, void* destination, uint32_t count);

// Releases the file's data and marks it closed; closing twice releases nothing.
void close_resource(MemFile& file);

// The index of the last directory entry named `name` (whole name, ASCII letter case aside), or
// -1 when there is none.
int32_t find_member(const char* name);

// Reads and unpacks directory entry `index` of the mounted archive into `destination`, which
// holds its unpacked_size bytes. False when the archive cannot be read or the member is damaged.
bool unpack_member(uint32_t index, uint8_t* destination);
