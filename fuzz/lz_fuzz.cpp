// Fuzz entry for lz_unpack: the first 3 bytes give the unpacked size, the rest is the stream.
// The unpacker must agree with the byte-by-byte reading of the format on every input: the same
// verdict, and the same bytes when both accept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/support/lz_stream.h"
#include "res/lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t unpacked_size = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2] & 0x0F) << 16;
    const uint8_t* stream = data + 3;
    const size_t stream_size = size - 3;
    // An exact-size heap block, so the sanitizer sees any write past it.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(unpacked_size ? unpacked_size : 1));
    const bool ok = lz_unpack(stream, stream_size, out, unpacked_size);
    std::vector<uint8_t> expected;
    const bool expected_ok = lz_unpack_reference(stream, stream_size, expected, unpacked_size);
    if (ok != expected_ok)
        std::abort();
    if (ok && (expected.size() != unpacked_size || (unpacked_size && std::memcmp(out, expected.data(), unpacked_size) != 0)))
        std::abort();
    std::free(out);
    return 0;
}
