// Placeholder lookup until the archive lands: loose files in the working directory only.
#include "res/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/engine.h"

MemFile open_resource(const char* name)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        fatal_error("file not found [%s]", name);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    MemFile result{static_cast<uint8_t*>(std::malloc(size_t(length))), uint32_t(length), 0, 1};
    if (std::fread(result.data, 1, size_t(length), file) != size_t(length))
        result.size = 0;
    std::fclose(file);
    return result;
}

uint32_t read_resource(MemFile& file, void* destination, uint32_t count)
{
    if (file.is_open != 1)
        fatal_error("file not opened!");
    const uint32_t n = count < file.size - file.position ? count : file.size - file.position;
    std::memcpy(destination, file.data + file.position, n);
    file.position += n;
    return n;
}

void close_resource(MemFile& file)
{
    std::free(file.data);
    file.data = nullptr;
    file.size = 0xffffffffu;
    file.is_open = 0;
}
