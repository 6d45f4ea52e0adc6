// The packer for the show's LZ format: streams that lz_unpack reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Packs `size` bytes into one LZ stream, end marker included, choosing the cheapest sequence of
// elements it finds (a cost-driven parse, not greedy). lz_unpack turns it back into the bytes.
std::vector<uint8_t> lz_pack(const uint8_t* data, size_t size);
