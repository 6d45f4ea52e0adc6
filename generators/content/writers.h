// File formats the generator writes: the show's run-length PCX and a baseline JPEG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/canvas.h"

// 24-bit PCX: 128-byte header, then per line the red, green and blue planes run-length packed.
std::vector<uint8_t> encode_pcx(const Image& image);
// Baseline (sequential Huffman) JPEG through libjpeg at the given quality.
std::vector<uint8_t> encode_jpeg(const Image& image, int quality);
// Writes `bytes` to `path`; false when the file cannot be written.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
