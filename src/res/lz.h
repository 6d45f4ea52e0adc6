// The archive members' LZ unpacker: literals and copies of earlier output, steered by control
// bits that travel in tag bytes between the data bytes.
#pragma once
#include <cstddef>
#include <cstdint>

// Unpacks the stream `source` (`packed_size` bytes) into `destination`, which it fills with
// exactly `unpacked_size` bytes. Returns false on a corrupt stream (one that runs out, overruns
// the output, copies from outside it, repeats an unset offset, overflows 32 bits, or ends
// early); it never reads or writes outside either buffer, even then.
bool lz_unpack(const uint8_t* source, size_t packed_size, uint8_t* destination, size_t unpacked_size);
