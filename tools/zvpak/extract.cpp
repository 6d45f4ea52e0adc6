// zvpak extract: members unpacked into files, all of them or those named.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "res/pak.h"
#include "res/resource.h"
#include "zvpak/archive.h"
#include "zvpak/commands.h"

// Member names come from the archive, so they must not lead out of the target folder.
static bool safe_file_name(const char* name)
{
    // Rejects empty names, "." and "..", and any name with a forward or back slash. This keeps
    // folder / name a direct child of folder.
    return name[0] != 0 && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strchr(name, '/') && !std::strchr(name, '\\');
}

// Prints its own message and returns false on any failure. The member is unpacked before the file
// is opened, so a damaged member creates no file.
static bool extract_entry(const LoadedArchive& archive, uint32_t index, const std::filesystem::path& folder)
{
    const char* name = entries[index].name;
    if (!safe_file_name(name)) {
        std::fprintf(stderr, "zvpak: member name is not a plain file name [%s]\n", name);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!unpack_entry(archive, index, bytes)) {
        std::fprintf(stderr, "zvpak: corrupt archive member [%s]\n", name);
        return false;
    }
    // The "wb" mode replaces an existing file of that name.
    const std::string path = (folder / name).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "zvpak: cannot create [%s]\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write. Its own failure is reported too, since buffered data
    // may fail only when flushed.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "zvpak: cannot write [%s]\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// argv[0] is the archive. "-C DIR" may appear anywhere after it, and the last one wins. Every
// other argument is a member name.
int zvpak_extract(int argc, char** argv)
{
    if (argc < 1) {
        std::fputs("usage: zvpak extract ARCHIVE [-C DIR] [NAME...]\n", stderr);
        return zvpak_usage_error;
    }
    std::filesystem::path folder = ".";
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-C") == 0) {
            if (i + 1 >= argc) {
                std::fputs("zvpak: -C needs a folder\n", stderr);
                return zvpak_usage_error;
            }
            folder = argv[++i];
        } else {
            names.push_back(argv[i]);
        }
    }
    // The archive is read only after the arguments parse, so usage errors return 2 without
    // touching it. A bad archive ends the process here.
    const LoadedArchive archive = load_archive(argv[0]);
    std::error_code error;
    // A missing folder or one that cannot be checked is reported as not a folder; no exception is
    // thrown.
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "zvpak: not a folder [%s]\n", folder.string().c_str());
        return zvpak_failed;
    }
    // Failures are collected with &=, so one bad member does not stop the rest. The result is 1 if
    // any failed.
    bool all_done = true;
    if (names.empty()) {
        // Members are written in directory order. Two members with the same name write the same
        // path, so the later one's contents remain.
        for (uint32_t i = 0; i < entry_count; ++i)
            all_done &= extract_entry(archive, i, folder);
    } else {
        // The member the show would open under that name: the last match, letter case aside.
        for (const char* name : names) {
            // A negative index means no member has that name.
            const int32_t index = find_member(name);
            if (index < 0) {
                std::fprintf(stderr, "zvpak: file not found [%s]\n", name);
                all_done = false;
                continue;
            }
            all_done &= extract_entry(archive, uint32_t(index), folder);
        }
    }
    return all_done ? 0 : zvpak_failed;
}
