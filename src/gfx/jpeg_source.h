// The JPEG library's data source over a memory file: the library pulls the file in pieces.
#pragma once
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include "res/resource.h"

// The size of each piece handed to the library.
constexpr uint32_t memfile_buffer_size = 4096;

struct MemFileSource {
    jpeg_source_mgr pub; // first, so the library's source pointer is this record's address
    MemFile* file;       // read through read_resource
    JOCTET* buffer;      // memfile_buffer_size bytes, refilled from its start
    uint8_t first_fill;  // true until the first fill: no data then is an empty file, an error
};

// Makes `file` the source of `cinfo`. The record and buffer come from the object's permanent
// pool the first time and are reused afterwards; the callbacks are set every time.
void install_memfile_source(j_decompress_ptr cinfo, MemFile* file);
