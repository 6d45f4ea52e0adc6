// zvpak preview: a picture decoded as the show decodes it, written as a TGA to look at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/demo.h"
#include "gfx/jpeg.h"
#include "gfx/pcx.h"
#include "gfx/tga.h"
#include "platform/fatal_error.h"
#include "res/pak.h"
#include "res/resource.h"
#include "zvpak/archive.h"
#include "zvpak/commands.h"

static constexpr const char* preview_usage =
    "usage: zvpak preview [--archive ARCHIVE] NAME OUT.tga\n";

// The show's rule for picking the decoder: a name ending in ".jpg" is a JPEG, anything else a
// PCX.
static bool names_jpeg(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 4 && std::strcmp(name + length - 4, ".jpg") == 0;
}

// The show's lookup: a plain file of that name in the working directory first, else the
// archive member (letter case aside, the last one of that name). Fatal when neither exists.
static std::vector<uint8_t> read_picture_file(const char* name, const char* archive_path)
{
    std::error_code error;
    if (!std::filesystem::is_directory(name, error)) {
        if (FILE* loose = std::fopen(name, "rb")) {
            std::fclose(loose);
            return read_whole_file(name);
        }
    }
    if (!archive_path)
        fatal_error("file not found [%s]", name);
    const LoadedArchive archive = load_archive(archive_path);
    const int32_t index = find_member(name);
    if (index < 0)
        fatal_error("file not found [%s]", name);
    std::vector<uint8_t> bytes;
    if (!unpack_entry(archive, uint32_t(index), bytes))
        fatal_error("corrupt archive member [%s]", name);
    return bytes;
}

int zvpak_preview(int argc, char** argv)
{
    const char* archive_path = nullptr;
    const char* operands[2] = {nullptr, nullptr};
    int operand_count = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc && !archive_path) {
            archive_path = argv[++i];
        } else if (argv[i][0] == '-' || operand_count == 2) {
            std::fputs(preview_usage, stderr);
            return zvpak_usage_error;
        } else {
            operands[operand_count++] = argv[i];
        }
    }
    if (operand_count != 2) {
        std::fputs(preview_usage, stderr);
        return zvpak_usage_error;
    }
    const char* name = operands[0];
    const char* out = operands[1];

    const std::vector<uint8_t> bytes = read_picture_file(name, archive_path);
    DecodedPicture picture;
    const bool decoded = names_jpeg(name) ? decode_jpeg(bytes.data(), bytes.size(), picture)
                                          : decode_pcx(bytes.data(), bytes.size(), picture);
    if (!decoded) {
        std::fprintf(stderr, "zvpak: cannot decode picture [%s]: %s\n", name, picture.problem);
        return zvpak_failed;
    }
    const bool written = write_tga(out, picture.pixels, picture.width, picture.height);
    std::free(picture.pixels);
    if (!written) {
        std::fprintf(stderr, "zvpak: cannot write [%s]\n", out);
        return zvpak_failed;
    }
    std::printf("%s: %d x %d, written to %s\n", name, picture.width, picture.height, out);
    // Worth knowing before a run: the show accepts no other size.
    if (picture.width != show_width || picture.height != show_height)
        std::printf("note: the show needs %d x %d and would refuse this picture\n", show_width,
                    show_height);
    return 0;
}
